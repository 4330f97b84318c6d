// The form's creation handler and the 終了 command.
#include "form/Unit1.h"

#include <cstdlib>

void TForm1::FormCreate(TObject* /*Sender*/)
{
    // The designed line "Memo1" is never seen.
    Memo1->Clear();
}

void TForm1::Button3Click(TObject* /*Sender*/)
{
    // Ends the process at once; every command has closed its files by now.
    std::exit(1);
}
