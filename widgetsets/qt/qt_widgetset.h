// The form as a real window, with Qt 6 Widgets. Controls stand at their
// designed positions within the window's client area; the class library's
// fonts are drawn with the nearest fonts installed (the Japanese "ＭＳ" faces
// with IPA's); system colours follow the desktop's palette.
//
// A calculation runs on the window's own thread and handles no input until it
// returns; every line added to a memo is painted at once all the same.
#pragma once

#include "vcl/widgetset.h"

#include <functional>
#include <memory>

class QApplication;
class QMessageBox;
class QWidget;

class QtWidgetset : public Widgetset {
public:
    // Uses the running QApplication, or starts one with argc and argv (which
    // must outlive the widgetset). `iconXpm`, when given, is the window and
    // program icon in XPM form.
    QtWidgetset(int& argc, char** argv, const char* const* iconXpm = nullptr);
    ~QtWidgetset() override;

    // Whether a window system is there to connect to (a display, or a Qt
    // platform chosen in the environment).
    static bool DisplayAvailable();

    void Initialize(const TApplication& application) override;
    void CreatePeers(TForm& form) override;
    void Run(TForm& mainForm) override;
    int MessageBox(const AnsiString& text, const AnsiString& caption, int flags) override;

    // For tests: called with every message box once it is shown, inside its
    // modal loop; the box is closed with OK afterwards if it is still open.
    using BoxShownHook = std::function<void(QMessageBox& box)>;
    void SetBoxShownHook(BoxShownHook hook);

    // The widget that shows `control`, once the form's peers exist.
    static QWidget* WidgetOf(const TControl& control);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
