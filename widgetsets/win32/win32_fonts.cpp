#include "widgetsets/win32/win32_fonts.h"

#include <algorithm>

namespace {

int CALLBACK FontFound(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found)
{
    *reinterpret_cast<bool*>(found) = true;
    return 0;
}

// Whether the system has a font family of this name (in any of its names:
// "IPAMincho" and "IPA明朝" are the same family).
bool FontExists(HDC dc, const std::wstring& face)
{
    LOGFONTW wanted {};
    wanted.lfCharSet = DEFAULT_CHARSET;
    face.copy(wanted.lfFaceName, LF_FACESIZE - 1);
    bool found = false;
    EnumFontFamiliesExW(dc, &wanted, FontFound, reinterpret_cast<LPARAM>(&found), 0);
    return found;
}

enum class FontKind { Other, Gothic, Mincho };

// The Japanese faces of Windows by their Japanese and English names.
FontKind KindOf(const std::wstring& face)
{
    static const std::pair<const wchar_t*, FontKind> known[] = {
        { L"ＭＳ Ｐゴシック", FontKind::Gothic },
        { L"MS PGothic", FontKind::Gothic },
        { L"ＭＳ ゴシック", FontKind::Gothic },
        { L"MS Gothic", FontKind::Gothic },
        { L"MS UI Gothic", FontKind::Gothic },
        { L"ＭＳ 明朝", FontKind::Mincho },
        { L"MS Mincho", FontKind::Mincho },
        { L"ＭＳ Ｐ明朝", FontKind::Mincho },
        { L"MS PMincho", FontKind::Mincho },
    };
    for (const auto& [name, kind] : known)
        if (face == name)
            return kind;
    return FontKind::Other;
}

// The nearest fonts of the same kind, best first: the face under its English
// name, the Japanese fonts of newer Windows, then free fonts a user may have
// installed.
const std::vector<std::wstring>& StandIns(FontKind kind)
{
    static const std::vector<std::wstring> gothic { L"MS PGothic", L"Yu Gothic UI", L"游ゴシック",
        L"Yu Gothic", L"Meiryo UI", L"メイリオ", L"Meiryo", L"MS UI Gothic", L"IPAPGothic",
        L"IPAexGothic", L"Noto Sans CJK JP", L"IPAGothic" };
    // ＭＳ 明朝 has fixed-pitch letters and digits: the fixed-pitch IPAMincho
    // before the proportional free ones.
    static const std::vector<std::wstring> mincho { L"MS Mincho", L"游明朝", L"Yu Mincho",
        L"IPAMincho", L"IPAexMincho", L"IPAPMincho", L"Noto Serif CJK JP" };
    static const std::vector<std::wstring> none;
    return kind == FontKind::Gothic ? gothic : kind == FontKind::Mincho ? mincho : none;
}

// The system's own user-interface font: the message font, or the stock GUI
// font's face.
std::wstring SystemFace()
{
    NONCLIENTMETRICSW metrics {};
    metrics.cbSize = sizeof metrics;
    if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)
        && metrics.lfMessageFont.lfFaceName[0])
        return metrics.lfMessageFont.lfFaceName;
    LOGFONTW gui {};
    GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof gui, &gui);
    return gui.lfFaceName;
}

// The face a control is drawn with: the named one where the system has it;
// for a missing Japanese face the first stand-in of its kind the system has,
// or else the system's user-interface font (with the Shift-JIS character set
// the font mapper gives it Japanese letters); any other missing face is left
// to the font mapper.
std::wstring FaceFor(const std::wstring& name)
{
    HDC screen = GetDC(nullptr);
    std::wstring face = name;
    const FontKind kind = KindOf(name);
    if (kind != FontKind::Other && !FontExists(screen, name)) {
        const auto& standIns = StandIns(kind);
        const auto found = std::find_if(standIns.begin(), standIns.end(),
            [screen](const std::wstring& standIn) { return FontExists(screen, standIn); });
        face = found != standIns.end() ? *found : SystemFace();
    }
    ReleaseDC(nullptr, screen);
    return face;
}

// Runs `measure(dc)` on a screen device context with `font` selected.
template <typename Measure> auto WithFont(HFONT font, Measure measure)
{
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font);
    auto result = measure(dc);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    return result;
}

} // namespace

FontCache::~FontCache()
{
    for (auto& [key, font] : fonts_)
        DeleteObject(font);
}

HFONT FontCache::Get(const TFont& font, int height)
{
    const auto key = std::make_tuple(font.Name.Bytes(), height, int(font.Charset));
    auto found = fonts_.find(key);
    if (found != fonts_.end())
        return found->second;
    HFONT made = CreateFontW(height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, font.Charset,
        OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
        Face(font.Name).c_str());
    fonts_[key] = made;
    return made;
}

const std::wstring& FontCache::Face(const AnsiString& name)
{
    auto found = faces_.find(name.Bytes());
    if (found == faces_.end())
        found = faces_.emplace(name.Bytes(), FaceFor(Wide(name))).first;
    return found->second;
}

int LineHeight(HFONT font)
{
    return WithFont(font, [](HDC dc) {
        TEXTMETRICW metrics {};
        GetTextMetricsW(dc, &metrics);
        return int(metrics.tmHeight);
    });
}

TSize Needed(HFONT font, const std::vector<std::wstring>& texts, bool stacked)
{
    return WithFont(font, [&](HDC dc) {
        TEXTMETRICW metrics {};
        GetTextMetricsW(dc, &metrics);
        const int lines = stacked ? std::max<int>(1, int(texts.size())) : 1;
        TSize need { 0, int(metrics.tmHeight) * lines };
        for (const std::wstring& text : texts) {
            SIZE size {};
            GetTextExtentPoint32W(dc, text.c_str(), int(text.size()), &size);
            need.cx = std::max(need.cx, int(size.cx));
        }
        return need;
    });
}
