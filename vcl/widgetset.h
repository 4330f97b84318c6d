// The interface between the class library (vcl.h) and a widgetset that shows
// its forms: the Qt window or the console.
#pragma once

#include "vcl/vcl.h"

// The widgetset's side of one control. The control owns it.
class ControlPeer {
public:
    virtual ~ControlPeer() = default;
    // The program selected an item of a combo box (TComboBox::SetItemIndex).
    virtual void ItemIndexChanged(int /*index*/) { }
};

class Widgetset {
public:
    virtual ~Widgetset() = default;
    // TApplication::Initialize: `application` carries the program's name and
    // box font.
    virtual void Initialize(const TApplication& /*application*/) { }
    // Called once a form's description has been read: gives the form and each
    // of its controls a peer. Lines and items present now are the controls'
    // initial contents; later changes arrive through TStringsObserver.
    virtual void CreatePeers(TForm& form) = 0;
    // Shows `mainForm` and handles input until it is closed.
    virtual void Run(TForm& mainForm) = 0;
    // Shows a modal box and returns the button that closed it.
    virtual int MessageBox(const AnsiString& text, const AnsiString& caption, int flags) = 0;
};
