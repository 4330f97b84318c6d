// The form's window on the Win32 widgetset: its window class and procedure,
// the order in which Tab and the arrow keys move the focus, the fitting of
// the controls and the window to the screen's fonts, and keeping the window
// on the screen.
#pragma once

#include "widgetsets/win32/win32_peers.h"

#include <memory>
#include <vector>

// Registers the window class of the forms, with the program's icons (null:
// the system's default icon).
void RegisterFormClass(HICON icon, HICON smallIcon);

// The form's peer: its window, with the fonts its controls are drawn in.
class FormPeer : public ControlPeer {
public:
    // Makes the form's window, not shown yet, its client area the designed
    // one at `scaling` (the frame the system draws goes around it).
    FormPeer(TForm& form, const TScaling& scaling);
    ~FormPeer() override;

    HWND Window() const { return window_; }
    FontCache& Fonts() const { return *fonts_; }
    // The control that has the focus when the window is active.
    HWND SavedFocus() const { return savedFocus_; }

    // Once the controls have their peers: puts their windows in the tab order
    // (the dialog manager moves the focus in the order of the windows) and
    // gives the first of them the focus.
    void SetTabOrder();
    // Widens and heightens the controls whose texts need it at the screen's
    // resolution, moves the controls they push, makes the client area large
    // enough for them with the designed margins (FitLayout) and keeps the
    // window on the screen.
    void FitToFonts();

    // An arrow key on a control that does not use arrows itself moves the
    // focus to the next (right, down) or previous (left, up) control in the
    // tab order, as on the class library's forms. True when it did.
    bool MoveFocusByArrow(const MSG& message);

    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);

private:
    Win32Peer* PeerWith(HWND window) const;
    void PaintControls();

    TForm& form_;
    TScaling scale_;
    HWND window_;
    std::unique_ptr<FontCache> fonts_;
    HBRUSH background_;
    HWND savedFocus_ = nullptr;
    // The windows that take the focus, in the tab order.
    std::vector<HWND> tabOrder_;
};
