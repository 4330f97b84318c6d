// Form1 as the form description builds it, on the console widgetset: the
// controls, their places, texts, fonts and tab order, and the start-up state.
#include "app/console_session.h"
#include "pi/lengths.h"
#include "vcl/control_classes.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// One expected row per control. EveryControlStandsWhereItWasDesigned compares every field, so a
// row needs a value even where the control shows none.
struct ControlLayout {
    const char* name;
    const char* className;
    int left, top, width, height;
    // Empty for memos and the combo box, whose Caption must then be empty too.
    const char* caption; // buttons and labels
    // The labels have -1; the other controls count from 0 to 5 in creation order.
    int tabOrder;
    const char* fontName;
    int fontHeight;
};

// Every control of Form1, in the order the form creates them.
const ControlLayout Layout[] = {
    { "Label1", "TLabel", 456, 16, 58, 12, "求める桁数", -1, "ＭＳ Ｐゴシック", -12 },
    { "Label2", "TLabel", 480, 40, 33, 12, "Label2", -1, "ＭＳ Ｐゴシック", -12 },
    { "Button1", "TButton", 456, 88, 89, 41, "計算", 0, "ＭＳ Ｐゴシック", -12 },
    { "Memo1", "TMemo", 40, 16, 385, 417, "", 1, "ＭＳ 明朝", -16 },
    { "ComboBox1", "TComboBox", 456, 32, 89, 20, "", 2, "ＭＳ 明朝", -12 },
    { "Button2", "TButton", 456, 160, 89, 41, "記録", 3, "ＭＳ Ｐゴシック", -12 },
    { "Button3", "TButton", 456, 232, 89, 41, "終了", 4, "ＭＳ Ｐゴシック", -12 },
    { "Memo2", "TMemo", 456, 304, 89, 129, "", 5, "ＭＳ 明朝", -12 },
};

// Copies the strings into a vector so that one EXPECT_EQ compares the whole list, count and order
// included. An empty list gives an empty vector.
std::vector<AnsiString> LinesOf(const TStrings& strings)
{
    std::vector<AnsiString> lines;
    for (int i = 0; i < strings.Count(); ++i)
        lines.push_back(strings[i]);
    return lines;
}

class ConsoleFormTest : public testing::Test {
protected:
    // Must stay above the form member: members are initialised in declaration order, and the
    // reference is taken from the finished session. GoogleTest builds a new fixture for each test,
    // so changes one test makes to the form do not reach the next.
    ConsoleSession session { CommandContext {} };
    TForm1& form = session.Form();
};

TEST_F(ConsoleFormTest, TheFormIsTheDesignedWindow)
{
    EXPECT_EQ(form.Name, "Form1");
    EXPECT_EQ(form.Caption, "Nobelune");
    EXPECT_EQ(form.Left, 223);
    EXPECT_EQ(form.Top, 256);
    EXPECT_EQ(form.Width, 579);
    EXPECT_EQ(form.Height, 480);
    // The client area is smaller than the window by 579 - 571 = 8 across and 480 - 453 = 27 down.
    EXPECT_EQ(form.ClientWidth, 571);
    EXPECT_EQ(form.ClientHeight, 453);
    EXPECT_EQ(form.Color, TColor::clBtnFace);
    EXPECT_EQ(
        form.Font, (TFont { "ＭＳ Ｐゴシック", -12, SHIFTJIS_CHARSET, TColor::clWindowText }));
    EXPECT_EQ(form.PixelsPerInch, 96);
    EXPECT_EQ(form.TextHeight, 12);
    EXPECT_EQ(Application->MainForm, &form);
    EXPECT_EQ(form.Owner(), Application);
}

TEST_F(ConsoleFormTest, EveryControlStandsWhereItWasDesigned)
{
    // Stops the test on a wrong count, because the loop uses Layout's index on form.Controls and
    // would read past the end of a shorter list.
    ASSERT_EQ(form.Controls.size(), std::size(Layout));
    for (size_t i = 0; i < std::size(Layout); ++i) {
        const ControlLayout& expected = Layout[i];
        const TControl* control = form.Controls[i];
        SCOPED_TRACE(expected.name);
        EXPECT_EQ(control->Name, expected.name);
        // ClassOf gives null for a class outside the table, and the next line dereferences the
        // result.
        ASSERT_NE(ClassOf(*control), nullptr);
        EXPECT_EQ(ClassOf(*control)->name, expected.className);
        EXPECT_EQ(control->Left, expected.left);
        EXPECT_EQ(control->Top, expected.top);
        EXPECT_EQ(control->Width, expected.width);
        EXPECT_EQ(control->Height, expected.height);
        EXPECT_EQ(control->Caption, expected.caption);
        EXPECT_EQ(control->TabOrder, expected.tabOrder);
        // The font is read through EffectiveFont(), not from the control's Font property.
        EXPECT_EQ(control->EffectiveFont().Name, expected.fontName);
        EXPECT_EQ(control->EffectiveFont().Height, expected.fontHeight);
        EXPECT_EQ(control->EffectiveFont().Charset, SHIFTJIS_CHARSET);
        EXPECT_EQ(control->Parent, &form);
    }
}

TEST_F(ConsoleFormTest, FieldsPointAtTheirControls)
{
    // Compares pointers, so two fields swapped between controls of the same type would fail here.
    EXPECT_EQ(form.Button1, form.FindComponent("Button1"));
    EXPECT_EQ(form.Memo1, form.FindComponent("Memo1"));
    EXPECT_EQ(form.ComboBox1, form.FindComponent("ComboBox1"));
    EXPECT_EQ(form.Label1, form.FindComponent("Label1"));
    EXPECT_EQ(form.Button2, form.FindComponent("Button2"));
    EXPECT_EQ(form.Button3, form.FindComponent("Button3"));
    EXPECT_EQ(form.Label2, form.FindComponent("Label2"));
    EXPECT_EQ(form.Memo2, form.FindComponent("Memo2"));
    // Shows only that a handler is set, not which one; calling the handlers is left out of this
    // test.
    EXPECT_TRUE(form.Button1->OnClick);
    EXPECT_TRUE(form.Button2->OnClick);
    EXPECT_TRUE(form.Button3->OnClick);
    EXPECT_TRUE(form.OnCreate);
}

TEST_F(ConsoleFormTest, StartsWithAnEmptyDisplayAndNoSelection)
{
    // FormCreate removed the designed line "Memo1" before anything was shown.
    EXPECT_TRUE(session.DisplayLines().empty());
    EXPECT_EQ(session.Output(), "");
    EXPECT_EQ(session.Errors(), "");
    EXPECT_TRUE(session.Boxes().empty());
    EXPECT_EQ(form.ComboBox1->ItemIndex, -1);
    EXPECT_EQ(form.ComboBox1->Text, "");
}

TEST_F(ConsoleFormTest, TheSelectorHoldsTheTenLengths)
{
    // Item i shows, in eight columns, the length the 計算 command computes
    // for it: "   10000" ... "  100000".
    std::vector<AnsiString> items;
    // The expected items come from LengthDigits, so the selector's list and the table of lengths
    // cannot drift apart unnoticed. For 100000, "%8d" puts two spaces before the six digits.
    for (int index = 0; index < LengthCount; ++index) {
        char item[16];
        std::snprintf(item, sizeof item, "%8d", LengthDigits(index));
        items.push_back(item);
    }
    // Pins the first item to a literal, as a wrong value from LengthDigits could otherwise appear
    // on both sides of the next comparison.
    EXPECT_EQ(items.front(), "   10000");
    EXPECT_EQ(LinesOf(*form.ComboBox1->Items), items);
    EXPECT_EQ(form.ComboBox1->Style, TComboBoxStyle::csDropDown);
    EXPECT_EQ(form.ComboBox1->DropDownCount, 8);
    EXPECT_EQ(form.ComboBox1->ItemHeight, 12);
    EXPECT_FALSE(form.ComboBox1->Sorted);

    form.ComboBox1->ItemIndex = LengthCount - 1;
    EXPECT_EQ(form.ComboBox1->ItemIndex, LengthCount - 1);
    // Leaves a valid selection in place, so the -1 expected at the end must come from the
    // out-of-range assignment and not from the start-up state.
    form.ComboBox1->ItemIndex = 0;
    EXPECT_EQ(form.ComboBox1->ItemIndex, 0);
    // Beyond the list: no selection, as on the desktop.
    form.ComboBox1->ItemIndex = LengthCount;
    EXPECT_EQ(form.ComboBox1->ItemIndex, -1);
}

TEST_F(ConsoleFormTest, TheFormulaNoteHoldsItsEightLines)
{
    // Leading and trailing spaces are part of the expected text, as in the last line.
    const std::vector<AnsiString> lines = { "ガウスの公式", "π=", "  48*T(1/18)", " +32*T(1/57)",
        " -20*T(1/239)", "(Tはtan-1)", "を利用して", "計算します " };
    EXPECT_EQ(LinesOf(*form.Memo2->Lines), lines);
    // Spells out the bytes, which checks the encoding of the literals above as well as the memo.
    // The "=" is no hex digit, so it ends the \xCE escape.
    EXPECT_EQ(form.Memo2->Lines->Strings(1), "\x83\xCE=") << "the Shift-JIS Greek pi";
    for (const TMemo* memo : { form.Memo1, form.Memo2 }) {
        EXPECT_EQ(memo->ScrollBars, TScrollStyle::ssNone);
        EXPECT_TRUE(memo->WordWrap);
        EXPECT_FALSE(memo->ReadOnly);
    }
}

TEST_F(ConsoleFormTest, TheLabelUnderTheSelectorLiesWhollyInsideIt)
{
    const TControl& label = *form.Label2;
    const TControl& box = *form.ComboBox1;
    // The label spans 480 to 513 across and 40 to 52 down, the box 456 to 545 and 32 to 52. Their
    // bottom edges meet at 52, so the comparisons have to allow equality.
    EXPECT_GE(label.Left, box.Left);
    EXPECT_GE(label.Top, box.Top);
    EXPECT_LE(label.Left + label.Width, box.Left + box.Width);
    EXPECT_LE(label.Top + label.Height, box.Top + box.Height);
}

TEST(ConsoleSessionTest, SessionsComeAndGo)
{
    // The second round shows that a session can start after another has ended, and that its output
    // holds only its own line.
    for (int i = 0; i < 2; ++i) {
        ConsoleSession session { CommandContext {} };
        EXPECT_EQ(Application->MainForm, Form1);
        session.Form().Memo1->Lines->Add("一");
        // Expected in UTF-8 with a line feed, the form in which the session reports a line added
        // to Memo1.
        EXPECT_EQ(session.Output(), reinterpret_cast<const char*>(u8"一\n"));
    }
    // Each session ends with its round of the loop, and by then both globals must be null again.
    EXPECT_EQ(Application, nullptr);
    EXPECT_EQ(Form1, nullptr);
}

} // namespace
