#include "command_test_support.h"

const std::string NewRecordsFile = RecordsText({ -1, -1, -1, -1, -1, -1, -1, -1, -1, -1 });

void CommandTest::SetUp()
{
    ScratchDirectoryTest::SetUp();
    if (HasFatalFailure())
        return;

    timeZone_.emplace("UTC0");

    CommandEnvironment environment;
    environment.clock = &clock;
    environment.directory = Dir();
    environment_ = std::make_unique<ScopedCommandEnvironment>(environment);
    ResetCommandReports();

    auto widgetset = std::make_unique<HookedConsole>(out_, err_);
    console_ = widgetset.get();
    session_.emplace(std::move(widgetset));
}

void CommandTest::TearDown()
{
    session_.reset();
    environment_.reset();
    timeZone_.reset();
    ScratchDirectoryTest::TearDown();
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
