// The form unit: the main window's class. Its controls are built from the
// form's description (Unit1.dfm) and its handlers bound by name there; the
// handler bodies are the program's commands (calculate.cpp, records.cpp,
// form_events.cpp), which run with the context the form is made with.
#pragma once

#include "files/best_times.h"
#include "form/command_context.h"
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

    // The commands use `context`'s clock, directory and evaluation.
    TForm1(TComponent* Owner, CommandContext context);

    // The 計算 command for a long length (pi/lengths.h), which only the
    // console offers: the same run as for a selected length, but the records
    // are neither read nor written; any other number is refused as an empty
    // selection is.
    void CalculateLongLength(int digits);

    // How the last click of 計算 and of 記録 ended, for the code that made
    // the form.
    const CalculationReport& LastCalculation() const { return lastCalculation_; }
    const RecordsReport& LastRecords() const { return lastRecords_; }

private:
    // The run of 計算 from step 3 on, for `digits` decimals: the records'
    // slot `index` in `table`, or none (-1).
    void Calculate(int digits, int index, BestTimeTable* table, bool tableLoaded);

    const CommandContext context_;
    CalculationReport lastCalculation_;
    RecordsReport lastRecords_;
};

extern TForm1* Form1;
