// Placeholder bodies for the form's handlers whose commands are not in
// commands/ yet, so the program links while they are being written. The build
// compiles only those that commands/ does not define.
#include "app/Unit1.h"

#ifndef NOBELUNE_HAS_Button1Click
void TForm1::Button1Click(TObject*)
{
}
#endif
#ifndef NOBELUNE_HAS_Button2Click
void TForm1::Button2Click(TObject*)
{
}
#endif
#ifndef NOBELUNE_HAS_FormCreate
void TForm1::FormCreate(TObject*)
{
    Memo1->Clear();
}
#endif
#ifndef NOBELUNE_HAS_Button3Click
void TForm1::Button3Click(TObject*)
{
}
#endif
