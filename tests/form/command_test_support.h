// The form on the console widgetset with an injected clock and a directory of
// its own per test, for the command tests.
#pragma once

#include "app/console_session.h"
#include "form/Unit1.h"
#include "form/command_context.h"
#include "support/records_text.h"
#include "support/reference_pi.h"
#include "support/scratch_directory.h"
#include "support/time_zone.h"
#include "widgetsets/console/console_widgetset.h"

#include <ctime>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

// A clock that gives scripted readings, one per call; the last reading of each
// list is repeated once the list is used up.
class ScriptedClock : public Clock {
public:
    std::vector<std::time_t> wallTimes { 920279107 }; // Mon Mar 01 09:05:07 1999 UTC
    std::vector<long long> monotonicSeconds { 1000 };
    int wallCalls = 0;
    int monotonicCalls = 0;

    std::time_t WallTime() override { return Next(wallTimes, wallCalls); }
    long long MonotonicSeconds() override { return Next(monotonicSeconds, monotonicCalls); }

    // A run that starts at `start` and ends its three rows after e1, e2 and
    // e3 seconds.
    void Run(long long start, long long e1, long long e2, long long e3)
    {
        monotonicSeconds = { start, start + e1, start + e2, start + e3 };
        monotonicCalls = 0;
    }

private:
    template <class T> static T Next(const std::vector<T>& values, int& calls)
    {
        const std::size_t i = static_cast<std::size_t>(calls++);
        return values.at(i < values.size() ? i : values.size() - 1);
    }
};

// The console widgetset, with a hook that runs when a box is shown (before it
// is recorded and "closed").
class HookedConsole : public ConsoleWidgetset {
public:
    using ConsoleWidgetset::ConsoleWidgetset;
    std::function<void(const AnsiString& text, int flags)> onBox;

    int MessageBox(const AnsiString& text, const AnsiString& caption, int flags) override
    {
        if (onBox)
            onBox(text, flags);
        return ConsoleWidgetset::MessageBox(text, caption, flags);
    }
};

// Each test: a fresh directory for the program's files, TZ set to UTC, and a
// ConsoleSession (Application + Form1, created the way the entry point
// creates them) on the hooked console widgetset, its form with the test's
// context: the scripted clock and the directory.
class CommandTest : public ScratchDirectoryTest {
protected:
    CommandTest()
        : ScratchDirectoryTest("nobelune-commands")
    {
    }

    void SetUp() override;
    void TearDown() override;

    TForm1& Form() const { return *Form1; }
    HookedConsole& Console() const { return *console_; }

    // Sets the local time zone for the date text (restored after the test).
    static void SetTimeZone(const char* tz) { ScopedTimeZone::Use(tz); }

    // Selects item `index` (-1: none) and clicks 計算 / 記録.
    void ClickCalculate(int index);
    void ClickRecords();

    // Memo1's lines, as Shift-JIS bytes.
    std::vector<std::string> Display() const;
    // The boxes shown so far.
    const std::vector<ShownBox>& Boxes() const { return console_->Boxes(); }

    // The context the form of SetUp is made with; a test changes a copy of it
    // and makes its form again with that.
    CommandContext TestContext();
    // Replaces the session with one whose form has `context`: a new display,
    // no boxes, nothing clicked yet.
    void MakeForm(CommandContext context);

    ScriptedClock clock;

private:
    std::optional<ScopedTimeZone> timeZone_;
    std::ostringstream out_;
    std::ostringstream err_;
    HookedConsole* console_ = nullptr;
    std::optional<ConsoleSession> session_;
};

// "-1" and CR LF ten times: a new "kiroku.dat".
extern const std::string NewRecordsFile;
