#include "widgetsets/win32/win32_widgetset.h"

#include "vcl/peer_registry.h"

#include <algorithm>
#include <map>
#include <string>
#include <tuple>
#include <vector>

// After the class library: windows.h defines its message box flags as macros
// of the same values, and MessageBox as a macro that would rename ours.
#include <windows.h>
#undef MessageBox

#include <commctrl.h>

namespace {

constexpr wchar_t FormClass[] = L"NobeluneForm";
// Control ids start above the dialog manager's IDOK and IDCANCEL.
constexpr int FirstControlId = 100;

// --- Texts ------------------------------------------------------------------

std::wstring Wide(const AnsiString& text)
{
    const std::string& bytes = text.Bytes();
    if (bytes.empty())
        return {};
    const int size = static_cast<int>(bytes.size());
    const int length = MultiByteToWideChar(932, 0, bytes.data(), size, nullptr, 0);
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(932, 0, bytes.data(), size, wide.data(), length);
    return wide;
}

AnsiString FromWide(const std::wstring& wide)
{
    if (wide.empty())
        return {};
    const int size = static_cast<int>(wide.size());
    const int length = WideCharToMultiByte(932, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(932, 0, wide.data(), size, bytes.data(), length, nullptr, nullptr);
    return AnsiString(std::move(bytes));
}

std::wstring WindowText(HWND window)
{
    std::wstring text(static_cast<size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<size_t>(GetWindowTextW(window, text.data(), int(text.size()))));
    return text;
}

// --- Layout -----------------------------------------------------------------

// The form's designed resolution against the screen's.
struct Scale {
    int screen = 96;
    int designed = 96;
    int operator()(int value) const { return MulDiv(value, screen, designed); }
    // A size on the screen at the designed resolution.
    int Back(int value) const { return MulDiv(value, designed, screen); }
};

// --- Fonts ------------------------------------------------------------------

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

// The class library's fonts at the sizes they are shown at, made once each
// and deleted with the widgetset.
class FontCache {
public:
    ~FontCache()
    {
        for (auto& [key, font] : fonts_)
            DeleteObject(font);
    }

    // `height`: the font's height in screen pixels; negative, as the class
    // library stores it, for the character height.
    HFONT Get(const TFont& font, int height)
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
    HFONT Get(const TFont& font, const Scale& scale) { return Get(font, scale(font.Height)); }
    // The font as the layout was designed with it.
    HFONT Designed(const TFont& font) { return Get(font, font.Height); }

private:
    const std::wstring& Face(const AnsiString& name)
    {
        auto found = faces_.find(name.Bytes());
        if (found == faces_.end())
            found = faces_.emplace(name.Bytes(), FaceFor(Wide(name))).first;
        return found->second;
    }

    std::map<std::tuple<std::string, int, int>, HFONT> fonts_;
    std::map<std::string, std::wstring> faces_;
};

COLORREF ColourOf(TColor color)
{
    switch (color) {
    case TColor::clWindow:
        return GetSysColor(COLOR_WINDOW);
    case TColor::clWindowText:
        return GetSysColor(COLOR_WINDOWTEXT);
    case TColor::clBtnFace:
        break;
    }
    return GetSysColor(COLOR_BTNFACE);
}

// --- Measuring texts --------------------------------------------------------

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

// The height of a line of text in `font`, as an edit control spaces them.
int LineHeight(HFONT font)
{
    return WithFont(font, [](HDC dc) {
        TEXTMETRICW metrics {};
        GetTextMetricsW(dc, &metrics);
        return int(metrics.tmHeight);
    });
}

// The room that `texts` take in `font`: the widest one's width, and one
// line's height, or with `stacked` as many lines as there are texts.
SIZE Needed(HFONT font, const std::vector<std::wstring>& texts, bool stacked)
{
    return WithFont(font, [&](HDC dc) {
        TEXTMETRICW metrics {};
        GetTextMetricsW(dc, &metrics);
        const int lines = stacked ? std::max<int>(1, int(texts.size())) : 1;
        SIZE need { 0, metrics.tmHeight * lines };
        for (const std::wstring& text : texts) {
            SIZE size {};
            GetTextExtentPoint32W(dc, text.c_str(), int(text.size()), &size);
            need.cx = std::max(need.cx, size.cx);
        }
        return need;
    });
}

// The room a control's window gives its text: an edit control's formatting
// rectangle, a combo box's field, a button's face inside its 3-D edge and
// focus rectangle.
SIZE RoomIn(HWND window)
{
    wchar_t name[32] {};
    GetClassNameW(window, name, 32);
    RECT area {};
    if (_wcsicmp(name, L"Edit") == 0) {
        SendMessageW(window, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&area));
    } else if (_wcsicmp(name, L"ComboBox") == 0) {
        COMBOBOXINFO info {};
        info.cbSize = sizeof info;
        GetComboBoxInfo(window, &info);
        area = info.rcItem;
    } else {
        GetClientRect(window, &area);
        InflateRect(&area, -(GetSystemMetrics(SM_CXEDGE) + 1), -(GetSystemMetrics(SM_CYEDGE) + 1));
    }
    return { area.right - area.left, area.bottom - area.top };
}

// --- Peers ------------------------------------------------------------------

struct FormContext;

// Every peer with a window of its own: it destroys the window with itself.
class WindowPeer : public ControlPeer {
public:
    explicit WindowPeer(HWND window)
        : window_(window)
    {
    }
    ~WindowPeer() override
    {
        if (window_ && IsWindow(window_))
            DestroyWindow(window_);
    }
    HWND Window() const { return window_; }
    // A WM_COMMAND notification from the control.
    virtual void Command(int /*code*/) { }

private:
    HWND window_;
};

// A label has no window: the form paints it, under every windowed control.
class LabelPeer : public ControlPeer { };

class ButtonPeer : public WindowPeer {
public:
    ButtonPeer(TButton& button, HWND window)
        : WindowPeer(window)
        , button_(button)
    {
    }
    void Command(int code) override
    {
        if (code == BN_CLICKED)
            Click();
    }
    // What a click does: the button's OnClick, with an Exception shown by the
    // application's default handling.
    void Click()
    {
        TButton& button = button_;
        Application->HandleEvent([&button] { button.Click(); });
    }

private:
    TButton& button_;
};

// A memo: lines the program adds are appended and painted at once; what the
// user types goes back into Lines.
class MemoPeer : public WindowPeer, public TStringsObserver {
public:
    MemoPeer(TMemo& memo, HWND window)
        : WindowPeer(window)
        , memo_(memo)
    {
        std::wstring text;
        for (int i = 0; i < memo.Lines->Count(); ++i)
            text += (i == 0 ? L"" : L"\r\n") + Wide(memo.Lines->Strings(i));
        SetText(text);
        memo.Lines->SetObserver(this);
    }
    ~MemoPeer() override { memo_.Lines->SetObserver(nullptr); }

    void StringAdded(const TStrings& strings, int index) override
    {
        const std::wstring line = Wide(strings[index]);
        const bool empty = GetWindowTextLengthW(Window()) == 0;
        const std::wstring added = empty ? line : L"\r\n" + line;
        programChange_ = true;
        const LRESULT end = GetWindowTextLengthW(Window());
        SendMessageW(Window(), EM_SETSEL, WPARAM(end), LPARAM(end));
        SendMessageW(Window(), EM_REPLACESEL, FALSE, LPARAM(added.c_str()));
        programChange_ = false;
        // Painted now: the program does not return to the message loop while
        // it computes, and the user should see each line as it comes.
        UpdateWindow(Window());
    }
    void StringsCleared(const TStrings&) override
    {
        SetText(L"");
        UpdateWindow(Window());
    }
    void Command(int code) override
    {
        if (code == EN_CHANGE && !programChange_)
            TypedByUser();
    }

private:
    void SetText(const std::wstring& text)
    {
        programChange_ = true;
        SetWindowTextW(Window(), text.c_str());
        programChange_ = false;
    }

    void TypedByUser()
    {
        const std::wstring text = WindowText(Window());
        std::vector<AnsiString> lines;
        size_t start = 0;
        while (!text.empty()) {
            const size_t end = text.find(L"\r\n", start);
            lines.push_back(
                FromWide(text.substr(start, end == std::wstring::npos ? end : end - start)));
            if (end == std::wstring::npos)
                break;
            start = end + 2;
        }
        memo_.Lines->ReplaceFromWidgetset(std::move(lines));
    }

    TMemo& memo_;
    bool programChange_ = false;
};

// A combo box: the user's choice of an item sets ItemIndex; typing into the
// edit field leaves no item selected, and typed text never becomes an item.
class ComboBoxPeer : public WindowPeer, public TStringsObserver {
public:
    ComboBoxPeer(TComboBox& box, HWND window)
        : WindowPeer(window)
        , box_(box)
    {
        for (int i = 0; i < box.Items->Count(); ++i)
            SendMessageW(Window(), CB_ADDSTRING, 0, LPARAM(Wide(box.Items->Strings(i)).c_str()));
        SendMessageW(Window(), CB_SETCURSEL, WPARAM(box.GetItemIndex()), 0);
        if (box.GetItemIndex() < 0)
            SetWindowTextW(Window(), Wide(box.Text).c_str());
        box.Items->SetObserver(this);
    }
    ~ComboBoxPeer() override { box_.Items->SetObserver(nullptr); }

    void ItemIndexChanged(int index) override
    {
        SendMessageW(Window(), CB_SETCURSEL, WPARAM(index), 0);
    }
    void StringAdded(const TStrings& strings, int index) override
    {
        SendMessageW(Window(), CB_ADDSTRING, 0, LPARAM(Wide(strings[index]).c_str()));
    }
    void StringsCleared(const TStrings&) override
    {
        SendMessageW(Window(), CB_RESETCONTENT, 0, 0);
        box_.SelectionChanged(-1);
    }
    void Command(int code) override
    {
        if (code == CBN_SELCHANGE)
            box_.SelectionChanged(int(SendMessageW(Window(), CB_GETCURSEL, 0, 0)));
        else if (code == CBN_EDITCHANGE)
            box_.SelectionChanged(-1);
    }

private:
    TComboBox& box_;
};

// What the control makers need: the form's window, the scale, the fonts and
// the next free control id.
struct FormContext {
    HWND form;
    Scale scale;
    FontCache& fonts;
    int nextId;
    // The height each control's window was made with (a combo box's
    // includes its list).
    std::map<const TControl*, int> heights;
};

HWND MakeChild(const wchar_t* windowClass, const std::wstring& text, DWORD style, DWORD exStyle,
    const TControl& control, FormContext* context, int height)
{
    const Scale& s = context->scale;
    HWND window = CreateWindowExW(exStyle, windowClass, text.c_str(),
        WS_CHILD | WS_CLIPSIBLINGS | (control.Visible ? WS_VISIBLE : 0) | style, s(control.Left),
        s(control.Top), s(control.Width), height, context->form,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(context->nextId++)), GetModuleHandleW(nullptr),
        nullptr);
    SendMessageW(window, WM_SETFONT, WPARAM(context->fonts.Get(control.EffectiveFont(), s)), FALSE);
    context->heights[&control] = height;
    return window;
}

DWORD TabStop(const TControl& control)
{
    return control.TabOrder >= 0 ? WS_TABSTOP : 0;
}

std::unique_ptr<ControlPeer> CreateButton(TButton& button, FormContext* context)
{
    HWND window = MakeChild(L"BUTTON", Wide(button.Caption), BS_PUSHBUTTON | TabStop(button), 0,
        button, context, context->scale(button.Height));
    return std::make_unique<ButtonPeer>(button, window);
}

std::unique_ptr<ControlPeer> CreateLabel(TLabel&, FormContext*)
{
    return std::make_unique<LabelPeer>();
}

WNDPROC editProcedure = nullptr;

// A memo's edit control leaves Tab to the form, which moves the focus on,
// as the class library's memo does unless it wants tabs.
LRESULT CALLBACK MemoEditProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT result = CallWindowProcW(editProcedure, window, message, wParam, lParam);
    if (message == WM_GETDLGCODE) {
        const MSG* key = reinterpret_cast<const MSG*>(lParam);
        if (key && key->message == WM_KEYDOWN && key->wParam == VK_TAB)
            result &= ~(DLGC_WANTALLKEYS | DLGC_WANTTAB | DLGC_WANTMESSAGE);
    }
    return result;
}

std::unique_ptr<ControlPeer> CreateMemo(TMemo& memo, FormContext* context)
{
    DWORD style = ES_MULTILINE | ES_WANTRETURN | ES_AUTOVSCROLL | ES_LEFT | TabStop(memo);
    if (memo.ReadOnly)
        style |= ES_READONLY;
    // Without ES_AUTOHSCROLL the lines wrap at the control's width.
    if (!memo.WordWrap)
        style |= ES_AUTOHSCROLL;
    if (memo.ScrollBars == TScrollStyle::ssVertical || memo.ScrollBars == TScrollStyle::ssBoth)
        style |= WS_VSCROLL;
    if (memo.ScrollBars == TScrollStyle::ssHorizontal || memo.ScrollBars == TScrollStyle::ssBoth)
        style |= WS_HSCROLL;
    HWND window = MakeChild(
        L"EDIT", L"", style, WS_EX_CLIENTEDGE, memo, context, context->scale(memo.Height));
    WNDPROC original = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(MemoEditProcedure)));
    if (!editProcedure)
        editProcedure = original;
    return std::make_unique<MemoPeer>(memo, window);
}

std::unique_ptr<ControlPeer> CreateComboBox(TComboBox& box, FormContext* context)
{
    const Scale& s = context->scale;
    // Items as high as the font's lines where the designed font fitted the
    // designed item height.
    int itemHeight = s(box.ItemHeight);
    const TFont& font = box.EffectiveFont();
    if (LineHeight(context->fonts.Designed(font)) <= box.ItemHeight)
        itemHeight = std::max(itemHeight, LineHeight(context->fonts.Get(font, s)));
    const DWORD kind = box.Style == TComboBoxStyle::csDropDown ? CBS_DROPDOWN : CBS_DROPDOWNLIST;
    // The window's height includes its list: DropDownCount items under the
    // field, and the list's border.
    const int listHeight = box.DropDownCount * itemHeight + 2;
    HWND window = MakeChild(L"COMBOBOX", L"",
        kind | WS_VSCROLL | CBS_AUTOHSCROLL | (box.Sorted ? CBS_SORT : 0) | TabStop(box), 0, box,
        context, s(box.Height) + listHeight);
    SendMessageW(window, CB_SETITEMHEIGHT, 0, itemHeight);
    // Version 6 of the common controls sizes the list by this count (30 unless
    // told) and not by the window's height.
    SendMessageW(window, CB_SETMINVISIBLE, WPARAM(box.DropDownCount), 0);
    // The closed box stands Height pixels high, its borders included.
    RECT closed {};
    GetWindowRect(window, &closed);
    const LRESULT field = SendMessageW(window, CB_GETITEMHEIGHT, WPARAM(-1), 0);
    const int frame = int(closed.bottom - closed.top) - int(field);
    if (field > 0 && frame > 0 && frame < s(box.Height))
        SendMessageW(window, CB_SETITEMHEIGHT, WPARAM(-1), s(box.Height) - frame);
    return std::make_unique<ComboBoxPeer>(box, window);
}

// The controls this widgetset shows.
const PeerRegistry<FormContext*>& Peers()
{
    static const PeerRegistry<FormContext*> peers = PeerRegistry<FormContext*>()
                                                        .Add<TButton>(CreateButton)
                                                        .Add<TLabel>(CreateLabel)
                                                        .Add<TMemo>(CreateMemo)
                                                        .Add<TComboBox>(CreateComboBox);
    return peers;
}

// Drops the keyboard and mouse input that waited while a handler ran.
void DropWaitingInput()
{
    MSG message;
    while (PeekMessageW(&message, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE)) { }
    while (PeekMessageW(&message, nullptr, WM_MOUSEFIRST, WM_MOUSELAST, PM_REMOVE)) { }
}

// The form's window and what it draws itself.
class FormPeer : public WindowPeer {
public:
    FormPeer(TForm& form, HWND window, Scale scale, std::unique_ptr<FontCache> fonts)
        : WindowPeer(window)
        , form_(form)
        , scale_(scale)
        , fonts_(std::move(fonts))
        , background_(CreateSolidBrush(ColourOf(form.Color)))
    {
    }
    ~FormPeer() override
    {
        // The controls' windows go before the form's.
        for (TControl* control : form_.Controls)
            control->SetPeer(nullptr);
        DeleteObject(background_);
    }

    TForm& Form() const { return form_; }
    FontCache& Fonts() const { return *fonts_; }
    const Scale& Scaling() const { return scale_; }
    HWND savedFocus = nullptr;
    // Where each label is drawn, in the client area.
    std::map<const TControl*, RECT> labelBoxes;
    // The windows that take the focus, in the tab order.
    std::vector<HWND> tabOrder;

    // An arrow key on a control that does not use arrows itself moves the
    // focus to the next (right, down) or previous (left, up) control in the
    // tab order, as on the class library's forms. True when it did.
    bool MoveFocusByArrow(const MSG& message)
    {
        HWND focus = GetFocus();
        if (message.message != WM_KEYDOWN || !focus || tabOrder.empty())
            return false;
        const bool forward = message.wParam == VK_RIGHT || message.wParam == VK_DOWN;
        if (!forward && message.wParam != VK_LEFT && message.wParam != VK_UP)
            return false;
        MSG key = message;
        const LRESULT wants = SendMessageW(focus, WM_GETDLGCODE, key.wParam, LPARAM(&key));
        if (wants & (DLGC_WANTARROWS | DLGC_WANTALLKEYS))
            return false;
        const auto at = std::find(tabOrder.begin(), tabOrder.end(), focus);
        if (at == tabOrder.end())
            return false;
        const size_t count = tabOrder.size();
        size_t index = size_t(at - tabOrder.begin());
        for (size_t step = 1; step < count; ++step) {
            index = (index + (forward ? 1 : count - 1)) % count;
            HWND next = tabOrder[index];
            if (IsWindowVisible(next) && IsWindowEnabled(next)) {
                SetFocus(next);
                break;
            }
        }
        return true;
    }

    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam)
    {
        switch (message) {
        case WM_ERASEBKGND: {
            RECT area;
            GetClientRect(Window(), &area);
            FillRect(reinterpret_cast<HDC>(wParam), &area, background_);
            return 1;
        }
        case WM_PAINT:
            PaintLabels();
            return 0;
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLORBTN:
            // Buttons and read-only fields on the form's own colour.
            SetBkColor(reinterpret_cast<HDC>(wParam), ColourOf(form_.Color));
            return reinterpret_cast<LRESULT>(background_);
        case WM_COMMAND: {
            const int id = LOWORD(wParam);
            if (id == IDOK && lParam == 0) {
                // Enter, sent by the dialog manager: it presses the focused button.
                if (ButtonPeer* button = ButtonWith(GetFocus()))
                    Pressed(*button);
                return 0;
            }
            if (WindowPeer* peer = PeerWith(reinterpret_cast<HWND>(lParam))) {
                if (auto* button = dynamic_cast<ButtonPeer*>(peer);
                    button && HIWORD(wParam) == BN_CLICKED)
                    Pressed(*button);
                else
                    peer->Command(HIWORD(wParam));
            }
            return 0;
        }
        case WM_ACTIVATE:
            // The focus leaves with the window (to a message box, another
            // program) and comes back to the same control.
            if (LOWORD(wParam) == WA_INACTIVE) {
                savedFocus = GetFocus();
            } else if (savedFocus && IsWindow(savedFocus)) {
                SetFocus(savedFocus);
                return 0;
            }
            break;
        case WM_CLOSE:
            DestroyWindow(Window());
            return 0;
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
        }
        return DefWindowProcW(Window(), message, wParam, lParam);
    }

private:
    void Pressed(ButtonPeer& button)
    {
        button.Click();
        DropWaitingInput();
    }

    WindowPeer* PeerWith(HWND window) const
    {
        if (!window)
            return nullptr;
        for (TControl* control : form_.Controls)
            if (auto* peer = dynamic_cast<WindowPeer*>(control->Peer());
                peer && peer->Window() == window)
                return peer;
        return nullptr;
    }
    ButtonPeer* ButtonWith(HWND window) const
    {
        return dynamic_cast<ButtonPeer*>(PeerWith(window));
    }

    void PaintLabels()
    {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(Window(), &paint);
        SetBkMode(dc, TRANSPARENT);
        for (TControl* control : form_.Controls) {
            if (!dynamic_cast<TLabel*>(control) || !control->Visible)
                continue;
            HGDIOBJ old = SelectObject(dc, fonts_->Get(control->EffectiveFont(), scale_));
            SetTextColor(dc, ColourOf(control->EffectiveFont().Color));
            const auto box = labelBoxes.find(control);
            RECT area = box != labelBoxes.end()
                ? box->second
                : RECT { scale_(control->Left), scale_(control->Top),
                      scale_(control->Left + control->Width),
                      scale_(control->Top + control->Height) };
            const std::wstring text = Wide(control->Caption);
            DrawTextW(dc, text.c_str(), int(text.size()), &area,
                DT_LEFT | DT_TOP | DT_NOPREFIX | DT_NOCLIP);
            SelectObject(dc, old);
        }
        EndPaint(Window(), &paint);
    }

    TForm& form_;
    Scale scale_;
    std::unique_ptr<FontCache> fonts_;
    HBRUSH background_;
};

LRESULT CALLBACK FormProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* peer = reinterpret_cast<FormPeer*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!peer)
        return DefWindowProcW(window, message, wParam, lParam);
    return peer->Handle(message, wParam, lParam);
}

// Moves a window left and up as far as it takes to lie wholly in the work
// area of its monitor, but not beyond the area's left and top edges: the
// designed position scaled to a large resolution can put the form's lower
// controls below the screen's edge.
void KeepOnScreen(HWND window)
{
    RECT outer {};
    GetWindowRect(window, &outer);
    MONITORINFO monitor {};
    monitor.cbSize = sizeof monitor;
    if (!GetMonitorInfoW(MonitorFromRect(&outer, MONITOR_DEFAULTTONEAREST), &monitor))
        return;
    const RECT& area = monitor.rcWork;
    const LONG left
        = std::max(area.left, std::min(outer.left, area.right - (outer.right - outer.left)));
    const LONG top
        = std::max(area.top, std::min(outer.top, area.bottom - (outer.bottom - outer.top)));
    if (left != outer.left || top != outer.top)
        SetWindowPos(window, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// --- Fitting the layout to the fonts -----------------------------------------

// The texts a control was designed to show whole: a memo's lines, a combo
// box's items, a button's or label's caption.
std::vector<std::wstring> DesignedTexts(const TControl& control)
{
    const TStrings* strings = nullptr;
    if (const auto* memo = dynamic_cast<const TMemo*>(&control))
        strings = memo->Lines;
    else if (const auto* box = dynamic_cast<const TComboBox*>(&control))
        strings = box->Items;
    if (!strings)
        return { Wide(control.Caption) };
    std::vector<std::wstring> texts;
    for (int i = 0; i < strings->Count(); ++i)
        texts.push_back(Wide(strings->Strings(i)));
    return texts;
}

// One control's place: designed, and as shown.
struct Placement {
    TControl* control;
    HWND window; // null for a label
    SIZE grow {}; // what the scaled box lacks for the scaled texts
    POINT shift {}; // how far growing controls before it push it
};

// How much wider and taller a control must be than its scaled box so that
// every text that fits the designed box in the designed font also fits in
// the scaled font. Sizes are rounded one by one, and glyph widths by the
// font, so a text can need a few pixels more than the scaled box.
SIZE Growth(const TControl& control, HWND window, FontCache& fonts, const Scale& scale)
{
    const std::vector<std::wstring> texts = DesignedTexts(control);
    const bool stacked = dynamic_cast<const TMemo*>(&control) != nullptr;
    const TFont& font = control.EffectiveFont();
    const SIZE designedNeed = Needed(fonts.Designed(font), texts, stacked);
    const SIZE need = Needed(fonts.Get(font, scale), texts, stacked);
    SIZE designedRoom { control.Width, control.Height };
    SIZE room { scale(control.Width), scale(control.Height) };
    if (window) {
        // The window's frame, margins and arrow button take their part of
        // the box at either resolution.
        RECT box {};
        GetWindowRect(window, &box);
        room = RoomIn(window);
        designedRoom.cx -= scale.Back(box.right - box.left - room.cx);
        designedRoom.cy -= scale.Back(box.bottom - box.top - room.cy);
    }
    SIZE grow {};
    if (designedNeed.cx <= designedRoom.cx && need.cx > room.cx)
        grow.cx = need.cx - room.cx;
    if (designedNeed.cy <= designedRoom.cy && need.cy > room.cy)
        grow.cy = need.cy - room.cy;
    return grow;
}

// Widens and heightens the controls whose texts need it, moves the controls
// right of and below them by as much, and makes the form's client area
// large enough for them with the designed margins. A column of controls of
// one left edge and width grows as one.
void FitToFonts(TForm& form, FormPeer& peer, FormContext& context)
{
    const Scale& s = context.scale;
    std::vector<Placement> placements;
    for (TControl* control : form.Controls) {
        if (!control->Peer())
            continue;
        auto* windowed = dynamic_cast<WindowPeer*>(control->Peer());
        HWND window = windowed ? windowed->Window() : nullptr;
        placements.push_back(
            { control, window, Growth(*control, window, context.fonts, s), POINT {} });
    }
    for (Placement& p : placements)
        for (const Placement& q : placements)
            if (q.control->Left == p.control->Left && q.control->Width == p.control->Width)
                p.grow.cx = std::max(p.grow.cx, q.grow.cx);

    const auto right = [](const TControl* c) { return c->Left + c->Width; };
    const auto bottom = [](const TControl* c) { return c->Top + c->Height; };
    // A control is pushed by those wholly before it that overlap it across.
    auto byLeft = placements;
    std::stable_sort(byLeft.begin(), byLeft.end(),
        [](const Placement& a, const Placement& b) { return a.control->Left < b.control->Left; });
    for (size_t i = 0; i < byLeft.size(); ++i)
        for (size_t j = 0; j < i; ++j) {
            const TControl *a = byLeft[j].control, *c = byLeft[i].control;
            if (right(a) <= c->Left && a->Top < bottom(c) && c->Top < bottom(a))
                byLeft[i].shift.x
                    = std::max(byLeft[i].shift.x, byLeft[j].shift.x + byLeft[j].grow.cx);
        }
    auto byTop = byLeft;
    std::stable_sort(byTop.begin(), byTop.end(),
        [](const Placement& a, const Placement& b) { return a.control->Top < b.control->Top; });
    for (size_t i = 0; i < byTop.size(); ++i)
        for (size_t j = 0; j < i; ++j) {
            const TControl *a = byTop[j].control, *c = byTop[i].control;
            if (bottom(a) <= c->Top && a->Left < right(c) && c->Left < right(a))
                byTop[i].shift.y = std::max(byTop[i].shift.y, byTop[j].shift.y + byTop[j].grow.cy);
        }

    const int designedWidth = form.ClientWidth > 0 ? form.ClientWidth : form.Width;
    const int designedHeight = form.ClientHeight > 0 ? form.ClientHeight : form.Height;
    int clientWidth = s(designedWidth);
    int clientHeight = s(designedHeight);
    for (const Placement& p : byTop) {
        const TControl& c = *p.control;
        const RECT box { s(c.Left) + p.shift.x, s(c.Top) + p.shift.y,
            s(c.Left) + p.shift.x + s(c.Width) + p.grow.cx,
            s(c.Top) + p.shift.y + s(c.Height) + p.grow.cy };
        if (p.shift.x + p.grow.cx > 0)
            clientWidth
                = std::max(clientWidth, int(box.right) + s(std::max(0, designedWidth - right(&c))));
        if (p.shift.y + p.grow.cy > 0)
            clientHeight = std::max(
                clientHeight, int(box.bottom) + s(std::max(0, designedHeight - bottom(&c))));
        if (!p.window) {
            peer.labelBoxes[&c] = box;
        } else if (p.shift.x || p.shift.y || p.grow.cx || p.grow.cy) {
            // A combo box's window height is that of its list as well.
            const int height = context.heights[&c] + p.grow.cy;
            SetWindowPos(p.window, nullptr, box.left, box.top, box.right - box.left, height,
                SWP_NOZORDER | SWP_NOACTIVATE);
        }
    }
    if (clientWidth != s(designedWidth) || clientHeight != s(designedHeight)) {
        RECT outer { 0, 0, clientWidth, clientHeight };
        AdjustWindowRectEx(&outer, DWORD(GetWindowLongW(peer.Window(), GWL_STYLE)), FALSE,
            DWORD(GetWindowLongW(peer.Window(), GWL_EXSTYLE)));
        SetWindowPos(peer.Window(), nullptr, 0, 0, outer.right - outer.left,
            outer.bottom - outer.top, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    KeepOnScreen(peer.Window());
}

} // namespace

struct Win32Widgetset::Impl {
    int iconResource = 0;
    HICON icon = nullptr;
    HICON smallIcon = nullptr;
    HWND mainWindow = nullptr;
};

Win32Widgetset::Win32Widgetset(int iconResource)
    : impl_(std::make_unique<Impl>())
{
    impl_->iconResource = iconResource;
}

Win32Widgetset::~Win32Widgetset() = default;

void Win32Widgetset::Initialize(const TApplication&)
{
    // Lines added during a long calculation keep being painted even though
    // the window answers no input meanwhile.
    DisableProcessWindowsGhosting();
    HINSTANCE instance = GetModuleHandleW(nullptr);
    if (impl_->iconResource != 0) {
        const wchar_t* name = MAKEINTRESOURCEW(impl_->iconResource);
        impl_->icon = static_cast<HICON>(LoadImageW(instance, name, IMAGE_ICON,
            GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON), LR_DEFAULTCOLOR));
        impl_->smallIcon = static_cast<HICON>(LoadImageW(instance, name, IMAGE_ICON,
            GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR));
    }
    WNDCLASSEXW windowClass {};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = FormProcedure;
    windowClass.hInstance = instance;
    windowClass.hIcon = impl_->icon ? impl_->icon : LoadIconW(nullptr, IDI_APPLICATION);
    windowClass.hIconSm = impl_->smallIcon;
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.lpszClassName = FormClass;
    RegisterClassExW(&windowClass);
}

void Win32Widgetset::CreatePeers(TForm& form)
{
    Scale scale;
    HDC screen = GetDC(nullptr);
    scale.screen = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    scale.designed = form.PixelsPerInch > 0 ? form.PixelsPerInch : 96;

    // The client area is the designed one; the frame the system draws goes
    // around it (with the classic 4-pixel frame: the designed outer size).
    const DWORD style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
    const DWORD exStyle = WS_EX_CONTROLPARENT;
    RECT outer { 0, 0, scale(form.ClientWidth > 0 ? form.ClientWidth : form.Width),
        scale(form.ClientHeight > 0 ? form.ClientHeight : form.Height) };
    AdjustWindowRectEx(&outer, style, FALSE, exStyle);
    HWND window = CreateWindowExW(exStyle, FormClass, Wide(form.Caption).c_str(), style,
        scale(form.Left), scale(form.Top), outer.right - outer.left, outer.bottom - outer.top,
        nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    auto fonts = std::make_unique<FontCache>();
    auto peer = std::make_unique<FormPeer>(form, window, scale, std::move(fonts));
    FormPeer& formPeer = *peer;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(peer.get()));
    form.SetPeer(std::move(peer));

    FormContext context { window, scale, formPeer.Fonts(), FirstControlId, {} };
    std::vector<std::pair<int, HWND>> tabStops;
    for (TControl* control : form.Controls) {
        if (!Peers().MakePeer(*control, &context))
            continue;
        if (auto* child = dynamic_cast<WindowPeer*>(control->Peer());
            child && control->TabOrder >= 0)
            tabStops.emplace_back(control->TabOrder, child->Window());
    }
    // The dialog manager moves the focus in the order of the windows, so
    // they are put in the tab order.
    std::stable_sort(tabStops.begin(), tabStops.end(),
        [](const auto& a, const auto& b) { return a.first < b.first; });
    HWND after = HWND_TOP;
    for (const auto& [order, child] : tabStops) {
        SetWindowPos(child, after, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        after = child;
    }
    for (const auto& [order, child] : tabStops)
        formPeer.tabOrder.push_back(child);
    if (!tabStops.empty())
        formPeer.savedFocus = tabStops.front().second;
    FitToFonts(form, formPeer, context);
}

void Win32Widgetset::Run(TForm& mainForm)
{
    auto* peer = dynamic_cast<FormPeer*>(mainForm.Peer());
    if (!peer)
        return;
    HWND window = peer->Window();
    impl_->mainWindow = window;
    ShowWindow(window, SW_SHOWNORMAL);
    UpdateWindow(window);
    if (peer->savedFocus)
        SetFocus(peer->savedFocus);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (IsWindow(window) && peer->MoveFocusByArrow(message))
            continue;
        // Tab, Shift+Tab, Enter and Space as in a dialog.
        if (IsWindow(window) && IsDialogMessageW(window, &message))
            continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    impl_->mainWindow = nullptr;
}

int Win32Widgetset::MessageBox(const AnsiString& text, const AnsiString& caption, int flags)
{
    // Owned by the form, so the form takes no input while the box is open.
    HWND owner = impl_->mainWindow && IsWindow(impl_->mainWindow) ? impl_->mainWindow : nullptr;
    MessageBoxW(owner, Wide(text).c_str(), Wide(caption).c_str(), UINT(flags) | MB_SETFOREGROUND);
    return IDOK;
}

void* Win32Widgetset::WindowOf(const TControl& control)
{
    const auto* peer = dynamic_cast<const WindowPeer*>(control.Peer());
    return peer ? peer->Window() : nullptr;
}
