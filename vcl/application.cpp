/*
 * Passes the application's work on to its one widgetset, which makes the peers, runs the main form
 * and shows the boxes. Exceptions caught around an event handler end in that same box call.
 */
#include "vcl/application.h"

#include "vcl/widgetset.h"

#include <new>

TApplication* Application = nullptr;

TApplication::TApplication(std::unique_ptr<Widgetset> widgetset)
    : TComponent(nullptr)
    , widgetset_(std::move(widgetset))
{
}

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

// Exceptions of other types pass through to the caller.
void TApplication::HandleEvent(const std::function<void()>& action)
{
    try {
        action();
    } catch (const Exception& e) {
        ShowException(e);
    } catch (const std::bad_alloc&) {
        ShowException(EOutOfMemory());
    }
}
