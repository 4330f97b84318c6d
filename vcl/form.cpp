#include "vcl/form.h"

#include "vcl/widgetset.h"

TForm::TForm(TComponent* Owner)
    : TWinControl(Owner)
{
}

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
