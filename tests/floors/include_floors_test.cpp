// The floors hold: every source includes only its own floor and those the
// floor list in docs/architecture.md lets it use; and the check finds an
// include that points up or beside, naming the file and the include.
#include "include_floors.h"
#include "support/scratch_directory.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Runs the include checker over the real source tree, then over a small tree planted in a scratch
// directory. Both routes parse docs/architecture.md with ReadFloorList and hand the resulting
// floors, with the tree's root, to CheckIncludes, which returns the problems as texts. The planted
// tree passes as it stands, so a bad file added to it must account for the whole report. The last
// test feeds ReadFloorList short texts and compares the errors it gives.
std::string Lines(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += "\n  " + line;
    return text;
}

// An unreadable page comes back as a list with one error, so the caller's single check of errors
// covers it as well as a malformed list.
FloorList ProjectFloors()
{
    const auto page = ReadFile(std::filesystem::path(NOBELUNE_SOURCE_DIR) / "docs/architecture.md");
    if (!page)
        return { {}, { "docs/architecture.md cannot be read" } };
    return ReadFloorList(*page);
}

TEST(IncludeFloorsTest, EverySourceIncludesOnlyWhatItsFloorMayUse)
{
    const FloorList floors = ProjectFloors();
    // Stops the test here, since the result of CheckIncludes means nothing with a list that was
    // not fully read.
    ASSERT_TRUE(floors.errors.empty())
        << "the floor list of docs/architecture.md:" << Lines(floors.errors);
    const std::vector<std::string> problems = CheckIncludes(NOBELUNE_SOURCE_DIR, floors);
    EXPECT_TRUE(problems.empty()) << "includes the floor list does not allow:" << Lines(problems);
}

// A small tree with the program's kinds of floors.
class PlantedIncludeTest : public ScratchDirectoryTest {
protected:
    PlantedIncludeTest()
        : ScratchDirectoryTest("nobelune-floors")
    {
    }

    void SetUp() override
    {
        ScratchDirectoryTest::SetUp();
        for (const char* folder : { "docs", "bignum", "pi", "widgetsets/qt", "widgetsets/win32",
                 "form", "tests/support", "build/dev" })
            std::filesystem::create_directories(PathOf(folder));
        // No floor is called plain "widgetsets": the name in form's uses stands for the floors
        // beneath it, which lets form/form.cpp include widgetsets/qt/qt.h.
        Write("docs/architecture.md",
            "# Floors\n\n```floors\nbignum:\npi: bignum\nwidgetsets/qt:\nwidgetsets/win32:\n"
            "form: bignum pi widgetsets\ntests/support: pi\n```\n");
        Write("bignum/limbs.h", "#pragma once\n");
        Write("pi/series.h", "#pragma once\n#include \"bignum/limbs.h\"\n#include <vector>\n");
        // Neither include names a folder: series.h lies beside the file and generated_table.h is
        // nowhere in the tree, yet both must pass.
        Write("pi/series.cpp", "#include \"series.h\"\n#include \"generated_table.h\"\n");
        Write("widgetsets/qt/qt.h", "#pragma once\n");
        Write("widgetsets/win32/win32.h", "#pragma once\n");
        Write("form/form.cpp", "#include \"pi/series.h\"\n#include \"widgetsets/qt/qt.h\"\n");
        Write("tests/support/digits.h", "#include \"pi/series.h\"\n");
        // A build folder's copies are not sources.
        Write("build/dev/copy.cpp", "#include \"form/form.h\"\n");
    }

    std::vector<std::string> Check()
    {
        const FloorList floors = ReadFloorList(*Read("docs/architecture.md"));
        EXPECT_TRUE(floors.errors.empty()) << Lines(floors.errors);
        return CheckIncludes(Dir(), floors);
    }
};

TEST_F(PlantedIncludeTest, ATreeThatKeepsToItsFloorsPasses)
{
    // This also proves that build/dev is skipped, because a scanned copy.cpp would be reported as
    // lying on no floor.
    EXPECT_EQ(Check(), std::vector<std::string> {});
}

TEST_F(PlantedIncludeTest, AnIncludeUpOrBesideIsNamedWithItsFileAndLine)
{
    struct Planted {
        const char* file;
        const char* text;
        std::string reported;
    };
    // Reports drop the spaces around the # but keep the path as written. Dots are resolved before
    // the floor is chosen: "support/../../form/form.cpp", taken from tests/, leads to
    // form/form.cpp and so to the floor form.
    const Planted cases[] = {
        { "bignum/up.cpp", "// the limbs\n#include \"pi/series.h\"\n",
            "bignum/up.cpp:2: #include \"pi/series.h\" (bignum -> pi)" },
        { "pi/angle.cpp", "#include <form/form.cpp>\n",
            "pi/angle.cpp:1: #include <form/form.cpp> (pi -> form)" },
        { "pi/relative.cpp", "  #  include \"../form/form.cpp\"\n",
            "pi/relative.cpp:1: #include \"../form/form.cpp\" (pi -> form)" },
        { "widgetsets/qt/beside.cpp", "#include \"widgetsets/win32/win32.h\"\n",
            "widgetsets/qt/beside.cpp:1: #include \"widgetsets/win32/win32.h\" (widgetsets/qt -> "
            "widgetsets/win32)" },
        // A header of a floor that does not exist yet still names its floor.
        { "pi/missing.h", "#include \"form/commands.h\"\n",
            "pi/missing.h:1: #include \"form/commands.h\" (pi -> form)" },
        { "tests/support/up.h", "#include \"support/../../form/form.cpp\"\n",
            "tests/support/up.h:1: #include \"support/../../form/form.cpp\" (tests/support -> "
            "form)" },
        { "tools/stray.cpp", "#include \"pi/series.h\"\n",
            "tools/stray.cpp lies on no floor of the list, and includes \"pi/series.h\"" },
    };
    for (const Planted& planted : cases) {
        // Needed for tools, which SetUp does not make; for the other cases the folder already
        // exists and nothing happens.
        std::filesystem::create_directories(PathOf(planted.file).parent_path());
        Write(planted.file, planted.text);
        // Compares the whole vector, so a second report, or one about a good file, fails too.
        EXPECT_EQ(Check(), std::vector<std::string> { planted.reported }) << planted.file;
        // Without this the file's report would turn up again in the next case.
        std::filesystem::remove(PathOf(planted.file));
    }
}

TEST(FloorListTest, AListThatCannotBeUsedSaysWhy)
{
    EXPECT_EQ(
        ReadFloorList("no list here\n").errors, std::vector<std::string> { "no ```floors block" });
    EXPECT_EQ(ReadFloorList("```floors\npi: bignum\n").errors,
        std::vector<std::string> { "the ```floors block does not end" });
    EXPECT_EQ(ReadFloorList("```floors\nbignum:\npi: bignum\npi: bignum\n```\n").errors,
        std::vector<std::string> { "floor pi is listed twice" });
    EXPECT_EQ(ReadFloorList("```floors\npi: bignum\n```\n").errors,
        std::vector<std::string> { "pi uses bignum, which holds no floor of the list" });
    EXPECT_EQ(ReadFloorList("```floors\npi bignum\n```\n").errors,
        std::vector<std::string> { "not a floor and its uses: \"pi bignum\"" });
    // Text around the block, a blank line inside it and extra spaces after the colon are all
    // accepted: "pi:   bignum" yields just "bignum".
    const FloorList list = ReadFloorList("text\n```floors\nbignum:\n\npi:   bignum\n```\nmore\n");
    EXPECT_TRUE(list.errors.empty());
    EXPECT_EQ(list.uses.at("pi"), std::vector<std::string> { "bignum" });
}

} // namespace
