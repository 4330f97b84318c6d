// The form unit: the main window's class. Its controls are built from the
// form's description (Unit1.dfm) and its handlers bound by name there; the
// handler bodies are the program's commands (calculate.cpp, records.cpp,
// form_events.cpp).
#pragma once

#include "vcl/vcl.h"

class TForm1 : public TForm {
public:
    TButton* Button1 = nullptr;
    TMemo* Memo1 = nullptr;
    TComboBox* ComboBox1 = nullptr;
    TLabel* Label1 = nullptr;
    TButton* Button2 = nullptr;
    TButton* Button3 = nullptr;
    TLabel* Label2 = nullptr;
    TMemo* Memo2 = nullptr;
    void Button1Click(TObject* Sender);
    void FormCreate(TObject* Sender);
    void Button3Click(TObject* Sender);
    void Button2Click(TObject* Sender);

    TForm1(TComponent* Owner);
};

extern TForm1* Form1;
