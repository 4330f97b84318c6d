/*
 * Implements the ownership, state and event handling of the controls, and passes everything
 * visible to a widgetset. Changes made by the program go to a peer or a strings observer if one is
 * attached. Destruction order is the delicate part: components delete what they own, while peers
 * and parents must outlive whatever still refers to them.
 */
#include "platform/vcl.h"

#include "platform/widgetset.h"

#include <algorithm>
#include <new>

TApplication* Application = nullptr;

EOutOfMemory::EOutOfMemory()
    : Exception("メモリが不足しています。")
{
}

// --- TComponent -------------------------------------------------------------

TComponent::TComponent(TComponent* Owner)
    : owner_(Owner)
{
    if (owner_)
        owner_->components_.push_back(this);
}

TComponent::~TComponent()
{
    // The child is unlinked before it is deleted, so its destructor does not search this list.
    // Reading back() anew each time allows for a child that deletes its siblings.
    while (!components_.empty()) {
        TComponent* newest = components_.back();
        components_.pop_back();
        newest->owner_ = nullptr;
        delete newest;
    }
    if (owner_)
        std::erase(owner_->components_, this);
}

TComponent* TComponent::FindComponent(const AnsiString& name) const
{
    for (TComponent* c : components_)
        if (c->Name == name)
            return c;
    return nullptr;
}

// --- TStrings ---------------------------------------------------------------

int TStrings::Add(const AnsiString& text)
{
    lines_.push_back(text);
    int index = Count() - 1;
    if (observer_)
        observer_->StringAdded(*this, index);
    return index;
}

void TStrings::Clear()
{
    lines_.clear();
    if (observer_)
        observer_->StringsCleared(*this);
}

AnsiString TStrings::Text() const
{
    std::string text;
    for (const AnsiString& line : lines_) {
        text += line.Bytes();
        text += "\r\n";
    }
    return AnsiString(std::move(text));
}

// --- Controls ---------------------------------------------------------------

TControl::TControl(TComponent* Owner)
    : TComponent(Owner)
{
}

TControl::~TControl()
{
    // The peer goes first: it may still refer to this control's state.
    peer_.reset();
    // The parent must still be alive here, with its Controls list intact.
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
    // Waiting for ~TControl to drop the peer would be too late, because lines_ is destroyed before
    // that runs.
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
    // With three items, 3 and -5 both become -1, and the peer is told the corrected index.
    if (index < 0 || index >= Items->Count())
        index = -1;
    itemIndex_ = index;
    if (ControlPeer* peer = Peer())
        peer->ItemIndexChanged(index);
}

// --- TForm ------------------------------------------------------------------

TForm::TForm(TComponent* Owner)
    : TWinControl(Owner)
{
}

// Leaving the children to ~TComponent would be too late: their destructors erase them from
// Controls, which is gone by then. Each delete also shortens the component list, so the loop ends.
TForm::~TForm()
{
    // Controls go before the form's own peer, which holds their widgets.
    while (ComponentCount() > 0)
        delete Components(ComponentCount() - 1);
    SetPeer(nullptr);
}

void TForm::AfterConstruction()
{
    if (OnCreate)
        OnCreate(this);
}

// --- TApplication -----------------------------------------------------------

TApplication::TApplication(std::unique_ptr<Widgetset> widgetset)
    : TComponent(nullptr)
    , widgetset_(std::move(widgetset))
{
}

// widgetset_ is destroyed before ~TComponent runs, so the forms have to be deleted in this body.
TApplication::~TApplication()
{
    // Forms (and their peers) go while the widgetset still exists.
    while (ComponentCount() > 0)
        delete Components(ComponentCount() - 1);
    MainForm = nullptr;
}

void TApplication::Initialize()
{
    widgetset_->Initialize(*this);
}

void TApplication::FormCreated(TForm& form)
{
    widgetset_->CreatePeers(form);
}

void TApplication::Run()
{
    if (MainForm)
        widgetset_->Run(*MainForm);
}

int TApplication::MessageBox(const char* text, const char* caption, int flags)
{
    return widgetset_->MessageBox(AnsiString(text), AnsiString(caption), flags);
}

void TApplication::ShowException(const Exception& E)
{
    widgetset_->MessageBox(E.Message, Title, MB_OK | MB_ICONERROR);
}

void TApplication::HandleEvent(const std::function<void()>& action)
{
    // Exceptions of other types pass through to the caller.
    try {
        action();
    } catch (const Exception& e) {
        ShowException(e);
    } catch (const std::bad_alloc&) {
        ShowException(EOutOfMemory());
    }
}
