#include "app/program.h"

#include "form/command_texts.h"

void SetProgramIdentity(TApplication& application)
{
    application.Title = BoxCaption;
    application.ProgramName = "nobelune";
    // The desktop's Japanese message font.
    application.MessageFont.Name = "ＭＳ Ｐゴシック";
    application.MessageFont.Height = -12;
    application.MessageFont.Charset = SHIFTJIS_CHARSET;
}
