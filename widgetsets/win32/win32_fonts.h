// The fonts of the Win32 widgetset: the class library's fonts made as the
// system's at the sizes they are shown at, with the nearest Japanese face of
// the same kind standing in where the system lacks the named one, and the
// room texts take in them.
#pragma once

#include "vcl/layout.h"
#include "widgetsets/win32/win32_texts.h"

#include <map>
#include <string>
#include <tuple>
#include <vector>

// The class library's fonts at the sizes they are shown at, made once each
// and deleted with the cache.
class FontCache {
public:
    FontCache() = default;
    FontCache(const FontCache&) = delete;
    FontCache& operator=(const FontCache&) = delete;
    ~FontCache();

    // `height`: the font's height in screen pixels; negative, as the class
    // library stores it, for the character height.
    HFONT Get(const TFont& font, int height);
    HFONT Get(const TFont& font, const TScaling& scaling)
    {
        return Get(font, scaling(font.Height));
    }
    // The font as the layout was designed with it.
    HFONT Designed(const TFont& font) { return Get(font, font.Height); }

private:
    const std::wstring& Face(const AnsiString& name);

    std::map<std::tuple<std::string, int, int>, HFONT> fonts_;
    std::map<std::string, std::wstring> faces_;
};

// The height of a line of text in `font`, as an edit control spaces them.
int LineHeight(HFONT font);

// The room that `texts` take in `font`: the widest one's width, and one
// line's height, or with `stacked` as many lines as there are texts.
TSize Needed(HFONT font, const std::vector<std::wstring>& texts, bool stacked);
