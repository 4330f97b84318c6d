/*
 * Builds and tears down the form that the command tests drive, and reduces clicks and display
 * lines to simple calls and strings. SetUp makes a first session from TestContext; a test can call
 * MakeForm again with a changed context, which replaces session and console together.
 */
#include "command_test_support.h"

#include <utility>

const std::string NewRecordsFile = RecordsText({ -1, -1, -1, -1, -1, -1, -1, -1, -1, -1 });

void CommandTest::SetUp()
{
    ScratchDirectoryTest::SetUp();
    // A fatal failure in the base SetUp leaves only that function, so it must be checked for here.
    if (HasFatalFailure())
        return;

    timeZone_.emplace("UTC0");
    MakeForm(TestContext());
}

void CommandTest::TearDown()
{
    // The session goes first, while its time zone and directory are still in place.
    session_.reset();
    timeZone_.reset();
    ScratchDirectoryTest::TearDown();
}

CommandContext CommandTest::TestContext()
{
    CommandContext context;
    context.clock = &clock;
    context.directory = Dir();
    return context;
}

void CommandTest::MakeForm(CommandContext context)
{
    // One session at a time: the old one clears Application and Form1 first.
    session_.reset();
    auto widgetset = std::make_unique<HookedConsole>(out_, err_);
    // Taken before the move, which hands ownership to the session; the pointer is good only as
    // long as that session lives.
    console_ = widgetset.get();
    session_.emplace(std::move(widgetset), std::move(context));
}

void CommandTest::ClickCalculate(int index)
{
    Form().ComboBox1->ItemIndex = index;
    Form().Button1->Click();
}

void CommandTest::ClickRecords()
{
    Form().Button2->Click();
}

std::vector<std::string> CommandTest::Display() const
{
    std::vector<std::string> lines;
    for (int i = 0; i < Form().Memo1->Lines->Count(); ++i)
        lines.push_back(Form().Memo1->Lines->Strings(i).Bytes());
    return lines;
}
