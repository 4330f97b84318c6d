// The form as a native Windows window, made with the wide Win32 API: the form
// is a top-level window, its controls are the system's BUTTON, EDIT and
// COMBOBOX windows, labels are drawn on the form itself. Every Shift-JIS text
// is converted with code page 932 to UTF-16, so the window is right on any
// Windows, not only on a Japanese one. The layout is scaled from the form's
// designed resolution to the screen's.
//
// Its rooms: win32_texts.h (the texts as UTF-16), win32_fonts (the fonts and
// their stand-ins), win32_peers (the controls), win32_form (the form's
// window); this one starts the widgetset, gives a form its peers, runs the
// message loop and shows the message boxes.
//
// A calculation runs on the window's own thread: every line added to a memo
// is painted at once, and input that arrives while a handler runs is
// dropped when it returns, so the window takes none meanwhile.
#pragma once

#include "vcl/widgetset.h"

#include <memory>

class Win32Widgetset : public Widgetset {
public:
    // `iconResource`: the id of the program's icon among the executable's
    // resources, 0 for the system's default icon.
    explicit Win32Widgetset(int iconResource = 0);
    ~Win32Widgetset() override;

    void Initialize(const TApplication& application) override;
    void CreatePeers(TForm& form) override;
    void Run(TForm& mainForm) override;
    int MessageBox(const AnsiString& text, const AnsiString& caption, int flags) override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
