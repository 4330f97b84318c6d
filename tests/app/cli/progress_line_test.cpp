// The status lines on a terminal of any width: fitted to the columns the
// terminal has at each rewrite, so that none wraps and leaves a stale line.
#include "app/cli/progress_line.h"

#include <gtest/gtest.h>
#include <sstream>
#include <string>

namespace {

TEST(ProgressLineTest, TextIsCutToWholeCharactersOfItsColumns)
{
    const struct {
        const char* text;
        int columns;
        const char* fitted;
    } cases[] = {
        { "abc", 2, "ab" },
        { "abc", 3, "abc" },
        { "級数 1/18", 3, "級" },
        { "級数 1/18", 4, "級数" },
        { "級数 1/18", 6, "級数 1" },
        { "経過 … 0", 6, "経過 …" },
        { "abc", 0, "abc" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " in " + std::to_string(c.columns));
        EXPECT_EQ(FitToColumns(c.text, c.columns), c.fitted);
    }
    EXPECT_EQ(TextColumns("級数 1/18  42%"), 14);
}

// Each rewrite asks for the width again: a terminal resized during the run
// gets lines of its new width, the last column always left free.
TEST(ProgressLineTest, EachRewriteFitsTheTerminalAsItIsThen)
{
    SeriesProgress progress;
    progress.rowShares = { 1, 0.5, 0 };
    progress.shareDone = 0.42;
    const std::string full = ProgressLineText(progress, 12);
    ASSERT_EQ(full, "級数 1/57 1/239  42%  経過 (elapsed) 0:00:12  残り (left) 約 0:00:17");
    EXPECT_EQ(ProgressLineText(progress, 12, true), "1/57  42%  経過 0:00:12  残り 0:00:17");

    std::ostringstream out;
    int columns = 80;
    ProgressLine line(out, true, [&] { return columns; });
    const struct {
        int columns;
        std::string shown;
    } widths[] = {
        { 80, full },
        { 60, "1/57  42%  経過 0:00:12  残り 0:00:17" },
        { 40, "1/57  42%  経過 0:00:12  残り 0:00:17" },
        { 30, "1/57  42%  経過 0:00:12  残り" },
        { 0, full },
    };
    for (const auto& w : widths) {
        SCOPED_TRACE(w.columns);
        columns = w.columns;
        out.str("");
        line.Show(progress, 12);
        EXPECT_EQ(out.str(), "\r" + w.shown + "\x1b[K");
        if (w.columns > 0) {
            EXPECT_LT(TextColumns(w.shown), w.columns);
        }
    }
}

// The writing of the files goes on from the run's elapsed time, its time
// left at the writing's own pace; as the rest of the line, fitted to the
// terminal, and nothing before the delay nor off a terminal.
TEST(ProgressLineTest, WritingOfTheFilesShowsItsShareAtItsOwnPace)
{
    const std::string full
        = "pi.dat を書いています  50%  経過 (elapsed) 0:00:12  残り (left) 約 0:00:02";
    const std::string compact = "pi.dat  50%  経過 0:00:12  残り 0:00:02";
    ASSERT_EQ(WritingLineText(0.5, 12, 2), full);
    ASSERT_EQ(WritingLineText(0.5, 12, 2, true), compact);
    const struct {
        bool terminal;
        double elapsed;
        int columns;
        std::string shown;
    } cases[] = {
        { true, 12, 80, "\r" + full + "\x1b[K" },
        { true, 12, 50, "\r" + compact + "\x1b[K" },
        { true, ProgressLineDelaySeconds - 0.5, 80, "" },
        { false, 12, 80, "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.terminal) + " " + std::to_string(c.elapsed));
        std::ostringstream out;
        ProgressLine line(out, c.terminal, [&] { return c.columns; });
        line.ShowWriting(0.5, c.elapsed, 2);
        EXPECT_EQ(out.str(), c.shown);
    }
}

} // namespace
