// The console widgetset: display lines and boxes as UTF-8 on the right
// stream, at once, and recorded for the caller.
#include "vcl/vcl.h"
#include "widgetsets/console/console_widgetset.h"

#include <gtest/gtest.h>
#include <sstream>
#include <string>

namespace {

// A u8 literal is an array of char8_t, which std::string does not take, so its bytes are passed on
// unchanged as char. Expected stream contents go through here; the plain literals given to the
// memo and the boxes are Shift-JIS.
std::string Utf8(const char8_t* text)
{
    return reinterpret_cast<const char*>(text);
}

// A form with one memo that has a designed line, built by hand.
class ConsoleWidgetsetTest : public testing::Test {
protected:
    ConsoleWidgetsetTest()
    {
        // The raw pointer is kept because the application takes over the widgetset on the next
        // line, and the tests still need Boxes().
        auto widgetset = std::make_unique<ConsoleWidgetset>(out, err);
        console = widgetset.get();
        application = std::make_unique<TApplication>(std::move(widgetset));
        application->Title = "円周率";
        previous = Application;
        Application = application.get();
        form = new TForm(application.get());
        memo = new TMemo(form);
        memo->Parent = form;
        form->Controls.push_back(memo);
        memo->Lines->Add("Memo1");
        // Called by hand because the form does not come from CreateForm. "Memo1" was added before
        // this call, so it counts as part of the design and must not reach the stream.
        console->CreatePeers(*form);
    }
    // Runs before the members are destroyed, so the global no longer points to the application
    // when that goes and takes the form and memo with it.
    ~ConsoleWidgetsetTest() override { Application = previous; }

    // Both streams are declared before the application, so they are destroyed after it and outlive
    // the widgetset that was given them.
    std::ostringstream out;
    std::ostringstream err;
    ConsoleWidgetset* console = nullptr;
    std::unique_ptr<TApplication> application;
    TApplication* previous = nullptr;
    TForm* form = nullptr;
    TMemo* memo = nullptr;
};

TEST_F(ConsoleWidgetsetTest, WritesEachAddedLineAtOnceAsUtf8)
{
    EXPECT_EQ(out.str(), "") << "lines of the design are not shown";
    memo->Clear();
    memo->Lines->Add("計算開始日時：Mon Mar 01 09:05:07 1999 ");
    EXPECT_EQ(out.str(), Utf8(u8"計算開始日時：Mon Mar 01 09:05:07 1999 \n"));
    memo->Lines->Add("   0時間 00分 31秒     １８の除算を終了。");
    EXPECT_EQ(out.str(),
        Utf8(u8"計算開始日時：Mon Mar 01 09:05:07 1999 \n"
             u8"   0時間 00分 31秒     １８の除算を終了。\n"));
    // The lines stay in the memo as Shift-JIS bytes.
    ASSERT_EQ(memo->Lines->Count(), 2);
    EXPECT_EQ(memo->Lines->Strings(0), "計算開始日時：Mon Mar 01 09:05:07 1999 ");
    // Length counts bytes: the seven full-width characters take 2 each, 14 in all, and the ASCII
    // date with its trailing space takes 25. As UTF-8 the prefix alone would take 21.
    EXPECT_EQ(memo->Lines->Strings(0).Length(), 14 + 25);
    EXPECT_EQ(err.str(), "");
}

struct BoxCase {
    const char* name;
    int flags;
    bool toErrorStream;
};

class ConsoleBoxTest : public ConsoleWidgetsetTest, public testing::WithParamInterface<BoxCase> { };

TEST_P(ConsoleBoxTest, WritesTheTextToItsStreamAndRecordsTheBox)
{
    int result = Application->MessageBox("計算が終了しました。", "円周率", GetParam().flags);
    EXPECT_EQ(result, IDOK);
    std::string line = Utf8(u8"計算が終了しました。\n");
    // One stream gets the text and the other stays empty. The caption is only recorded, never
    // written.
    EXPECT_EQ(err.str(), GetParam().toErrorStream ? line : "");
    EXPECT_EQ(out.str(), GetParam().toErrorStream ? "" : line);
    ASSERT_EQ(console->Boxes().size(), 1u);
    EXPECT_EQ(console->Boxes()[0].Text, "計算が終了しました。");
    EXPECT_EQ(console->Boxes()[0].Caption, "円周率");
    EXPECT_EQ(console->Boxes()[0].Flags, GetParam().flags);
}

INSTANTIATE_TEST_SUITE_P(Flags, ConsoleBoxTest,
    testing::Values(BoxCase { "Ok", MB_OK, false }, BoxCase { "Warning", MB_ICONWARNING, true },
        BoxCase { "Error", MB_ICONERROR, true },
        BoxCase { "Information", MB_ICONINFORMATION, false }),
    [](const testing::TestParamInfo<BoxCase>& info) { return info.param.name; });

TEST_F(ConsoleWidgetsetTest, ShowsAnExceptionOfAHandlerAndGoesOn)
{
    bool after = false;
    Application->HandleEvent([] { throw Exception("ファイルを開けません。"); });
    // std::bad_alloc is not an Exception; HandleEvent catches it separately and shows an
    // EOutOfMemory in its place, which gives the second box.
    Application->HandleEvent([] { throw std::bad_alloc(); });
    Application->HandleEvent([&after] { after = true; });
    EXPECT_TRUE(after);
    ASSERT_EQ(console->Boxes().size(), 2u);
    EXPECT_EQ(console->Boxes()[0].Text, "ファイルを開けません。");
    EXPECT_EQ(console->Boxes()[0].Caption, "円周率");
    // ShowException passes MB_OK | MB_ICONERROR, 0x10; masking with 0xF0 leaves just the icon
    // bits.
    EXPECT_EQ(console->Boxes()[0].Flags & MB_ICONMASK, MB_ICONERROR);
    EXPECT_EQ(console->Boxes()[1].Text, EOutOfMemory().Message);
    EXPECT_EQ(err.str(), Utf8(u8"ファイルを開けません。\nメモリが不足しています。\n"));
}

} // namespace
