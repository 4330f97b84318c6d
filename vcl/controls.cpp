/*
 * Implements the behaviour of controls that needs no window system: font inheritance, clicks,
 * selection, and a teardown that releases the peer before the state it may use.
 */
#include "vcl/controls.h"

#include "vcl/widgetset.h"

#include <vector>

TControl::TControl(TComponent* Owner)
    : TComponent(Owner)
{
}

TControl::~TControl()
{
    // The peer goes first: it may still refer to this control's state.
    peer_.reset();
    if (Parent)
        std::erase(Parent->Controls, this);
}

void TControl::SetPeer(std::unique_ptr<ControlPeer> peer)
{
    peer_ = std::move(peer);
}

const TFont& TControl::EffectiveFont() const
{
    if (ParentFont && Parent)
        return Parent->EffectiveFont();
    return Font;
}

void TButton::Click()
{
    if (OnClick)
        OnClick(this);
}

TLabel::TLabel(TComponent* Owner)
    : TControl(Owner)
{
}

TMemo::TMemo(TComponent* Owner)
    : TWinControl(Owner)
    , Lines(&lines_)
{
    Color = TColor::clWindow;
}

TMemo::~TMemo()
{
    // Nothing may observe the lines once the memo is going away.
    lines_.SetObserver(nullptr);
    // The base destructor would release the peer only after lines_ is gone, so it is done here.
    SetPeer(nullptr);
}

TComboBox::TComboBox(TComponent* Owner)
    : TWinControl(Owner)
    , Items(&items_)
{
    Color = TColor::clWindow;
}

TComboBox::~TComboBox()
{
    items_.SetObserver(nullptr);
    SetPeer(nullptr);
}

void TComboBox::SetItemIndex(int index)
{
    if (index < 0 || index >= Items->Count())
        index = -1;
    // Stored before the peer is told, so a peer that reads the index back gets the new one.
    itemIndex_ = index;
    if (ControlPeer* peer = Peer())
        peer->ItemIndexChanged(index);
}
