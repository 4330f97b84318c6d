// The form: a window of controls, built from its description.
#pragma once

#include "vcl/controls.h"

class TForm : public TWinControl {
public:
    explicit TForm(TComponent* Owner);
    ~TForm() override;

    // Left, Top, Width and Height are the window's outer position and size;
    // ClientWidth and ClientHeight the area the controls are placed in.
    int ClientWidth = 0;
    int ClientHeight = 0;
    // The screen resolution and text height the layout was designed at.
    int PixelsPerInch = 96;
    int TextHeight = 12;
    TNotifyEvent OnCreate;

    // Runs OnCreate; the application calls it once the constructor finished.
    void AfterConstruction();
};
