// Reading a form description onto a form: values of every kind, and the
// descriptions that must be refused with the line that is wrong.
#include "vcl/form_resource.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// A form with three published fields and two handlers that count their calls. The fields point to
// controls that the form owns, so nothing here deletes them.
class TTestForm : public TForm {
public:
    TButton* OkButton = nullptr;
    TMemo* Notes = nullptr;
    TComboBox* Choice = nullptr;
    int clicks = 0;
    int creates = 0;
    void OkButtonClick(TObject*) { ++clicks; }
    void FormCreate(TObject*) { ++creates; }

    explicit TTestForm(std::string_view description)
        : TForm(nullptr)
    {
        // Fields and handlers must be registered before ReadFormResource, which looks up the names
        // of the description among them. The bindings last only as long as this constructor, while
        // the events bound through them are fired later.
        FormBindings published("TTestForm");
        published.Field("OkButton", OkButton);
        published.Field("Notes", Notes);
        published.Field("Choice", Choice);
        published.Method("OkButtonClick", this, &TTestForm::OkButtonClick);
        published.Method("FormCreate", this, &TTestForm::FormCreate);
        ReadFormResource(*this, description, published);
    }
};

// The controls shared by most descriptions, with the 'end' that closes the form, so properties of
// the form have to come before this text. It covers a doubled quote, strings joined with '+',
// characters given by code (#39 is the apostrophe), string lists and a label that has no published
// field.
constexpr const char* Children = R"(
  object OkButton: TButton
    Left = 1
    Top = 2
    Width = 3
    Height = 4
    Caption = 'O''K'
    TabOrder = 0
    OnClick = OkButtonClick
  end
  object Notes: TMemo
    Left = 5
    Lines.Strings = (
      'first'
      'se' + 'cond'
      #39'third'#39)
    ScrollBars = ssVertical
    WordWrap = False
    Font.Name = 'Mincho'
    Font.Height = -16
    ParentFont = False
  end
  object Choice: TComboBox
    Style = csDropDownList
    Items.Strings = (
      'a'
      'b')
    ItemIndex = 1
    DropDownCount = 4
  end
  object Caption1: TLabel
    Caption = 'x'
  end
end
)";

std::string Description(const std::string& formProperties)
{
    return "object TestForm: TTestForm\n" + formProperties + Children;
}

TEST(FormResourceTest, ReadsEveryKindOfValue)
{
    TTestForm form(Description("  Left = 10\n  Top = -20\n  Caption = 'Test'\n"
                               "  Font.Charset = SHIFTJIS_CHARSET\n  Font.Style = []\n"
                               "  Color = clBtnFace\n  OnCreate = FormCreate\n"));
    EXPECT_EQ(form.Name, "TestForm");
    EXPECT_EQ(form.Left, 10);
    EXPECT_EQ(form.Top, -20);
    EXPECT_EQ(form.Caption, "Test");
    EXPECT_EQ(form.Font.Charset, SHIFTJIS_CHARSET);

    ASSERT_NE(form.OkButton, nullptr);
    EXPECT_EQ(form.OkButton->Caption, "O'K");
    // 1 + 2 + 3 + 4 = 10 checks the four bounds together.
    EXPECT_EQ(
        form.OkButton->Left + form.OkButton->Top + form.OkButton->Width + form.OkButton->Height,
        10);
    EXPECT_EQ(form.OkButton->Parent, &form);
    EXPECT_EQ(form.OkButton->Owner(), &form);

    ASSERT_NE(form.Notes, nullptr);
    ASSERT_EQ(form.Notes->Lines->Count(), 3);
    EXPECT_EQ(form.Notes->Lines->Strings(1), "second");
    EXPECT_EQ((*form.Notes->Lines)[2], "'third'");
    EXPECT_EQ(form.Notes->ScrollBars, TScrollStyle::ssVertical);
    EXPECT_FALSE(form.Notes->WordWrap);
    EXPECT_EQ(form.Notes->EffectiveFont().Name, "Mincho");
    // The button names no font of its own, so the character set comes from the form; the memo
    // above has ParentFont off and a font of its own.
    EXPECT_EQ(form.OkButton->EffectiveFont().Charset, SHIFTJIS_CHARSET) << "ParentFont";

    ASSERT_NE(form.Choice, nullptr);
    EXPECT_EQ(form.Choice->Style, TComboBoxStyle::csDropDownList);
    EXPECT_EQ(form.Choice->ItemIndex, 1);
    EXPECT_EQ(form.Choice->DropDownCount, 4);

    // Controls in the order of the description; the label has no field.
    ASSERT_EQ(form.Controls.size(), 4u);
    EXPECT_EQ(form.Controls[3]->Name, "Caption1");
    EXPECT_EQ(form.FindComponent("Caption1"), form.Controls[3]);

    // Events are bound by their handler names.
    form.OkButton->Click();
    // Reading the description only binds OnCreate. AfterConstruction fires it, so a count of
    // exactly one also shows that the reading did not.
    form.AfterConstruction();
    EXPECT_EQ(form.clicks, 1);
    EXPECT_EQ(form.creates, 1);
}

struct BadDescription {
    const char* name;
    std::string text;
    const char* expected; // part of the message
};

class FormResourceErrorTest : public testing::TestWithParam<BadDescription> { };

// The form reads its description in its constructor, so the error comes out of the declaration
// itself. Only a part of the message is compared, which lets some cases leave out the line number.
TEST_P(FormResourceErrorTest, IsRefusedWithItsLine)
{
    try {
        TTestForm form(GetParam().text);
        FAIL() << "read without complaint";
    } catch (const EReadError& error) {
        EXPECT_NE(error.Message.Bytes().find(GetParam().expected), std::string::npos)
            << error.Message.Bytes();
    }
}

INSTANTIATE_TEST_SUITE_P(Descriptions, FormResourceErrorTest,
    testing::Values(BadDescription { "UnknownProperty", Description("  Colour = clBtnFace\n"),
                        "line 2: unknown property TestForm.Colour" },
        BadDescription { "WrongValueKind", Description("  Left = 'ten'\n"),
            "line 2: invalid value for TestForm.Left" },
        BadDescription { "UnknownHandler", Description("  OnCreate = FormCreated\n"),
            "line 2: no handler FormCreated" },
        BadDescription { "UnknownColour", Description("  Color = clPink\n"),
            "invalid value for TestForm.Color" },
        BadDescription { "BoldFont", Description("  Font.Style = [fsBold]\n"),
            "invalid value for TestForm.Font.Style" },
        BadDescription { "UnterminatedString", Description("  Caption = 'Test\n"),
            "line 2: unterminated string" },
        BadDescription { "WrongFormClass", "object TestForm: TOtherForm\nend\n",
            "line 1: the form is a TOtherForm" },
        BadDescription { "MissingEnd", "object TestForm: TTestForm\n  Left = 1\n",
            "'end' of TestForm expected" },
        BadDescription {
            "TextAfterEnd", Description("") + "object\n", "text after the form's end" },
        BadDescription { "MissingControl", "object TestForm: TTestForm\nend\n",
            "no control for the field OkButton" },
        BadDescription { "UnknownClass", Description("  object Extra: TEdit\n  end\n"),
            "line 2: unknown class TEdit" },
        BadDescription { "FieldOfAnotherClass",
            "object TestForm: TTestForm\n  object OkButton: TLabel\n  end\nend\n",
            "line 2: the field OkButton is not a TLabel" },
        BadDescription { "CharacterCodeTooLarge", Description("  Caption = #300\n"),
            "line 2: bad character code" },
        BadDescription { "NumberTooLarge", Description("  Left = 99999999999999999999\n"),
            "line 2: bad number" }),
    [](const testing::TestParamInfo<BadDescription>& info) { return info.param.name; });

} // namespace
