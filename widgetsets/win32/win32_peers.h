// The control peers of the Win32 widgetset: buttons, memos and combo boxes as
// the system's BUTTON, EDIT and COMBOBOX windows, labels painted on the form.
// Each peer answers for its control: the texts it was designed to show
// whole, how much it must grow to show them in the screen's font, where it is
// placed, what it paints itself, and what its notifications and Enter do.
#pragma once

#include "widgetsets/win32/win32_fonts.h"

#include <vector>

// Control ids start above the dialog manager's IDOK and IDCANCEL.
inline constexpr int FirstControlId = 100;

// A colour of the class library in the system's palette.
COLORREF ColourOf(TColor color);

// Every control's peer on this widgetset.
class Win32Peer : public ControlPeer {
public:
    explicit Win32Peer(const TControl& control)
        : control_(control)
    {
    }

    // The control's own window; null for a label, which the form paints.
    virtual HWND Window() const { return nullptr; }

    // How much wider and taller the control must be than its scaled design so
    // that the texts it was designed to show whole fit in the screen's font.
    TSize Growth(FontCache& fonts, const TScaling& scaling) const;
    // Puts the control where the fitting placed it.
    virtual void Place(const TPlacement& placement) = 0;
    // Paints on the form's device context what the form draws of the control:
    // a label's text. A control with a window of its own paints itself.
    virtual void Paint(HDC /*dc*/, FontCache& /*fonts*/, const TScaling& /*scaling*/) const { }

    // A WM_COMMAND notification from the control's window. True when it ran
    // one of the program's handlers (a click).
    virtual bool Command(int /*code*/) { return false; }
    // Enter, while the control has the focus: true when it ran a handler (a
    // button is pressed).
    virtual bool Enter() { return false; }

protected:
    // The texts the control was designed to show whole: its caption, unless
    // it holds lines or items.
    virtual std::vector<std::wstring> DesignedTexts() const { return { Wide(control_.Caption) }; }
    // Whether those texts stand one under another (a memo's lines) rather
    // than each alone in the same line.
    virtual bool Stacked() const { return false; }
    // The control's outer size on the screen, and the part of it its text is
    // shown in.
    virtual TSize Box(const TScaling& scaling) const = 0;
    virtual TSize Room(const TScaling& scaling) const = 0;

    const TControl& control_;
};

// What the peers are made with: the form's window, the scaling, the form's
// fonts and the next free control id.
struct PeerContext {
    HWND form;
    TScaling scaling;
    FontCache& fonts;
    int nextId = FirstControlId;
};

// Gives `control` its peer; false, and no peer, for a control class this
// widgetset does not show.
bool MakePeer(TControl& control, PeerContext& context);

// The peer of a control on a form of this widgetset, or null when it has
// none.
inline Win32Peer* PeerOf(const TControl& control)
{
    return dynamic_cast<Win32Peer*>(control.Peer());
}
