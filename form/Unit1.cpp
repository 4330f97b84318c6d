#include "form/Unit1.h"

#include "vcl/form_resource.h"

#include <string_view>
#include <utility>

// The form's description (Unit1.dfm), built into the program.
std::string_view Unit1Resource();

TForm1* Form1 = nullptr;

TForm1::TForm1(TComponent* Owner, CommandContext context)
    : TForm(Owner)
    , context_(std::move(context))
{
    // What the description names, by name: the eight controls and the four
    // handlers.
    FormBindings published("TForm1");
    published.Field("Button1", Button1);
    published.Field("Memo1", Memo1);
    published.Field("ComboBox1", ComboBox1);
    published.Field("Label1", Label1);
    published.Field("Button2", Button2);
    published.Field("Button3", Button3);
    published.Field("Label2", Label2);
    published.Field("Memo2", Memo2);
    published.Method("Button1Click", this, &TForm1::Button1Click);
    published.Method("FormCreate", this, &TForm1::FormCreate);
    published.Method("Button3Click", this, &TForm1::Button3Click);
    published.Method("Button2Click", this, &TForm1::Button2Click);
    ReadFormResource(*this, Unit1Resource(), published);
}
