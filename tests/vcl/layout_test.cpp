// The layout rules of the class library: the scaling, the tab order, the
// designed client size, and the fitting of a form to the fonts of a screen,
// with the sizes that the Win32 widgetset measured of the program's form
// under Wine at each display scaling its window test drives.
#include "vcl/layout.h"
#include "vcl/vcl.h"

#include <array>
#include <gtest/gtest.h>
#include <ostream>
#include <vector>

// How a failure shows the layout's values.
void PrintTo(const TRect& r, std::ostream* out)
{
    *out << "{ " << r.Left << ", " << r.Top << ", " << r.Right << ", " << r.Bottom << " }";
}
void PrintTo(const TSize& s, std::ostream* out)
{
    *out << s.cx << " x " << s.cy;
}
void PrintTo(const TPoint& p, std::ostream* out)
{
    *out << "(" << p.x << ", " << p.y << ")";
}

namespace {

struct Scaled {
    int value;
    int screen;
    int designed;
    int expected;
};

TEST(ScalingTest, RoundsToTheNearestPixelWithHalvesAwayFromZero)
{
    const Scaled cases[] = {
        { 571, 144, 96, 857 }, // 856.5
        { 453, 144, 96, 680 }, // 679.5
        { 89, 116, 96, 108 }, // 107.5
        { 571, 116, 96, 690 }, // 689.96
        { 385, 116, 96, 465 }, // 465.2
        { -12, 116, 96, -15 }, // a character height, -14.5
        { -12, 120, 96, -15 }, { 0, 192, 96, 0 }, { 27, 96, 116, 22 }, // back: 22.3
        { 29, 96, 116, 24 }, // back: 24.0
    };
    for (const Scaled& c : cases)
        EXPECT_EQ((TScaling { c.screen, c.designed }(c.value)), c.expected)
            << c.value << " * " << c.screen << " / " << c.designed;
    EXPECT_EQ((TScaling { 116, 96 }.Back(27)), 22);
    // A rectangle keeps its scaled size wherever it starts.
    EXPECT_EQ((TScaling { 116, 96 }(TRect { 456, 304, 545, 433 })), (TRect { 551, 367, 659, 523 }));
}

TEST(TabOrderTest, FollowsTabOrderThenCreationAndLeavesOutControlsThatTakeNoFocus)
{
    // Enough controls that an unstable sort would reorder those of one
    // TabOrder.
    TForm form(nullptr);
    std::vector<TControl*> byOrder[3];
    for (int i = 0; i < 40; ++i) {
        auto* button = new TButton(&form);
        button->TabOrder = i % 4 == 3 ? -1 : 2 - i % 4;
        button->Parent = &form;
        form.Controls.push_back(button);
        if (button->TabOrder >= 0)
            byOrder[button->TabOrder].push_back(button);
    }
    std::vector<TControl*> expected;
    for (const auto& controls : byOrder)
        expected.insert(expected.end(), controls.begin(), controls.end());
    EXPECT_EQ(TabOrderOf(form), expected);
    EXPECT_TRUE(TabOrderOf(TForm(nullptr)).empty());
}

TEST(DesignedClientSizeTest, IsTheClientSizeOrWhereNoneIsGivenTheFormsSize)
{
    TForm form(nullptr);
    form.Width = 579;
    form.Height = 480;
    EXPECT_EQ(DesignedClientSize(form), (TSize { 579, 480 }));
    form.ClientWidth = 571;
    EXPECT_EQ(DesignedClientSize(form), (TSize { 571, 480 }));
    form.ClientHeight = 453;
    EXPECT_EQ(DesignedClientSize(form), (TSize { 571, 453 }));

    EXPECT_EQ(DesignedPixelsPerInch(form), 96);
    form.PixelsPerInch = 120;
    EXPECT_EQ(DesignedPixelsPerInch(form), 120);
    form.PixelsPerInch = 0;
    EXPECT_EQ(DesignedPixelsPerInch(form), 96);
}

struct GrowthCase {
    const char* name;
    int dpi;
    TTextFit fit;
    TSize expected;
};

class GrowthToFitTest : public testing::TestWithParam<GrowthCase> { };

TEST_P(GrowthToFitTest, GrowsByWhatTheScaledTextLacksIfItFittedAsDesigned)
{
    EXPECT_EQ(GrowthToFit(GetParam().fit, TScaling { GetParam().dpi, 96 }), GetParam().expected);
}

// { DesignedBox, DesignedNeed, Box, Room, Need }
INSTANTIATE_TEST_SUITE_P(Rules, GrowthToFitTest,
    testing::Values(GrowthCase { "ScaledTextFits", 144,
                        { { 89, 41 }, { 24, 13 }, { 134, 62 }, { 128, 56 }, { 36, 20 } }, {} },
        GrowthCase { "WiderAndTaller", 116,
            { { 89, 41 }, { 80, 30 }, { 108, 50 }, { 100, 44 }, { 104, 46 } }, { 4, 2 } },
        // The formula note at 116 dpi: its widest line in the scaled mincho.
        GrowthCase { "FormulaNote", 116,
            { { 89, 129 }, { 78, 112 }, { 108, 156 }, { 102, 144 }, { 104, 128 } }, { 2, 0 } },
        // 求める桁数 at 116 dpi: a line higher than the designed label already.
        GrowthCase { "OnlyWhatFittedAsDesigned", 116,
            { { 58, 12 }, { 58, 13 }, { 70, 15 }, { 70, 15 }, { 72, 16 } }, { 2, 0 } },
        GrowthCase { "NothingThatDidNotFit", 116,
            { { 33, 12 }, { 38, 13 }, { 40, 15 }, { 40, 15 }, { 47, 16 } }, {} },
        // A frame of 10 pixels at 116 dpi is 8 of the designed box: 81 are
        // left for the text.
        GrowthCase { "FrameTakenFromTheDesignedBox", 116,
            { { 89, 20 }, { 81, 12 }, { 108, 24 }, { 98, 24 }, { 100, 12 } }, { 2, 0 } },
        GrowthCase { "TextWiderThanTheDesignedRoom", 116,
            { { 89, 20 }, { 82, 12 }, { 108, 24 }, { 98, 24 }, { 100, 12 } }, {} }),
    [](const testing::TestParamInfo<GrowthCase>& info) { return info.param.name; });

// The program's form (form/Unit1.dfm): its controls in the order they are
// created, where they were designed and the designed client size.
enum Control { Label1, Label2, Button1, Memo1, ComboBox1, Button2, Button3, Memo2, ControlCount };
constexpr TRect Designed[ControlCount] = { { 456, 16, 514, 28 }, { 480, 40, 513, 52 },
    { 456, 88, 545, 129 }, { 40, 16, 425, 433 }, { 456, 32, 545, 52 }, { 456, 160, 545, 201 },
    { 456, 232, 545, 273 }, { 456, 304, 545, 433 } };
constexpr TSize DesignedClient { 571, 453 };
// The right-hand column: the selector, the buttons and the formula note.
constexpr Control Column[] = { ComboBox1, Button1, Button2, Button3, Memo2 };

// What the Win32 widgetset measured of each control under Wine with the IPA
// fonts: its texts in the designed font, its box and the room for its text
// on the screen, its texts in the font at the screen's size; and how the
// window placed them.
struct Measured {
    TSize DesignedNeed;
    TSize Box;
    TSize Room;
    TSize Need;
};

struct ScreenCase {
    const char* name;
    int dpi;
    std::array<Measured, ControlCount> controls;
    std::array<TSize, ControlCount> growth;
    TSize client;
};

std::vector<TControlFit> FitsOf(const ScreenCase& screen, const TScaling& scaling)
{
    std::vector<TControlFit> fits;
    for (int c = 0; c < ControlCount; ++c) {
        const Measured& m = screen.controls[c];
        const TTextFit fit { { Designed[c].Width(), Designed[c].Height() }, m.DesignedNeed, m.Box,
            m.Room, m.Need };
        fits.push_back({ Designed[c], GrowthToFit(fit, scaling) });
    }
    return fits;
}

class FormFittingTest : public testing::TestWithParam<ScreenCase> { };

TEST_P(FormFittingTest, PlacesTheControlsWhereTheWindowUnderWineShowedThem)
{
    const ScreenCase& screen = GetParam();
    const TScaling scaling { screen.dpi, 96 };
    const TFittedLayout layout = FitLayout(FitsOf(screen, scaling), DesignedClient, scaling);

    ASSERT_EQ(layout.Placements.size(), size_t(ControlCount));
    for (int c = 0; c < ControlCount; ++c) {
        const TPlacement& p = layout.Placements[c];
        const TRect scaled = scaling(Designed[c]);
        const TSize grow = screen.growth[c];
        EXPECT_EQ(p.Growth, grow) << "control " << c;
        EXPECT_EQ(p.Shift, TPoint {}) << "control " << c;
        EXPECT_EQ(p.Box,
            (TRect { scaled.Left, scaled.Top, scaled.Right + grow.cx, scaled.Bottom + grow.cy }))
            << "control " << c;
        EXPECT_EQ(p.Moved(), grow != TSize {}) << "control " << c;
    }
    EXPECT_EQ(layout.ClientSize, screen.client);
}

// What the window test checks of the window at every scaling.
TEST_P(FormFittingTest, KeepsTheColumnOneAndEveryControlInsideTheClientArea)
{
    const ScreenCase& screen = GetParam();
    const TScaling scaling { screen.dpi, 96 };
    const TFittedLayout layout = FitLayout(FitsOf(screen, scaling), DesignedClient, scaling);

    EXPECT_GE(layout.ClientSize.cx, scaling(DesignedClient.cx));
    EXPECT_GE(layout.ClientSize.cy, scaling(DesignedClient.cy));
    for (const TPlacement& p : layout.Placements) {
        EXPECT_GE(p.Box.Left, 0);
        EXPECT_GE(p.Box.Top, 0);
        EXPECT_LE(p.Box.Right, layout.ClientSize.cx);
        EXPECT_LE(p.Box.Bottom, layout.ClientSize.cy);
    }
    const TRect& first = layout.Placements[Column[0]].Box;
    for (Control c : Column) {
        EXPECT_EQ(layout.Placements[c].Box.Left, first.Left) << "control " << c;
        EXPECT_EQ(layout.Placements[c].Box.Width(), first.Width()) << "control " << c;
    }
}

// At 116 dpi the formula note's widest line needs 2 pixels more than its
// scaled box gives; the column and the form grow with it.
INSTANTIATE_TEST_SUITE_P(Wine, FormFittingTest,
    testing::Values(ScreenCase { "96dpi", 96,
                        { {
                            { { 58, 13 }, { 58, 12 }, { 58, 12 }, { 58, 13 } }, // Label1
                            { { 38, 13 }, { 33, 12 }, { 33, 12 }, { 38, 13 } }, // Label2
                            { { 24, 13 }, { 89, 41 }, { 83, 35 }, { 24, 13 } }, // Button1
                            { { 40, 18 }, { 385, 417 }, { 379, 396 }, { 40, 18 } }, // Memo1
                            { { 48, 14 }, { 89, 22 }, { 66, 16 }, { 48, 14 } }, // ComboBox1
                            { { 24, 13 }, { 89, 41 }, { 83, 35 }, { 24, 13 } }, // Button2
                            { { 24, 13 }, { 89, 41 }, { 83, 35 }, { 24, 13 } }, // Button3
                            { { 78, 112 }, { 89, 129 }, { 83, 112 }, { 78, 112 } }, // Memo2
                        } },
                        {}, { 571, 453 } },
        ScreenCase { "120dpi", 120,
            { {
                { { 58, 13 }, { 73, 15 }, { 73, 15 }, { 72, 16 } }, // Label1
                { { 38, 13 }, { 41, 15 }, { 41, 15 }, { 47, 16 } }, // Label2
                { { 24, 13 }, { 111, 51 }, { 105, 45 }, { 30, 16 } }, // Button1
                { { 40, 18 }, { 481, 521 }, { 475, 506 }, { 50, 22 } }, // Memo1
                { { 48, 14 }, { 111, 27 }, { 84, 21 }, { 64, 16 } }, // ComboBox1
                { { 24, 13 }, { 111, 51 }, { 105, 45 }, { 30, 16 } }, // Button2
                { { 24, 13 }, { 111, 51 }, { 105, 45 }, { 30, 16 } }, // Button3
                { { 78, 112 }, { 111, 161 }, { 105, 144 }, { 104, 128 } }, // Memo2
            } },
            {}, { 714, 566 } },
        ScreenCase { "144dpi", 144,
            { {
                { { 58, 13 }, { 87, 18 }, { 87, 18 }, { 86, 20 } }, // Label1
                { { 38, 13 }, { 50, 18 }, { 50, 18 }, { 56, 20 } }, // Label2
                { { 24, 13 }, { 134, 62 }, { 128, 56 }, { 36, 20 } }, // Button1
                { { 40, 18 }, { 578, 626 }, { 572, 598 }, { 60, 26 } }, // Memo1
                { { 48, 14 }, { 134, 32 }, { 102, 26 }, { 72, 20 } }, // ComboBox1
                { { 24, 13 }, { 134, 62 }, { 128, 56 }, { 36, 20 } }, // Button2
                { { 24, 13 }, { 134, 62 }, { 128, 56 }, { 36, 20 } }, // Button3
                { { 78, 112 }, { 134, 194 }, { 128, 180 }, { 117, 160 } }, // Memo2
            } },
            {}, { 857, 680 } },
        ScreenCase { "168dpi", 168,
            { {
                { { 58, 13 }, { 102, 21 }, { 102, 21 }, { 100, 22 } }, // Label1
                { { 38, 13 }, { 58, 21 }, { 58, 21 }, { 67, 22 } }, // Label2
                { { 24, 13 }, { 156, 72 }, { 150, 66 }, { 42, 22 } }, // Button1
                { { 40, 18 }, { 674, 730 }, { 668, 713 }, { 70, 31 } }, // Memo1
                { { 48, 14 }, { 156, 37 }, { 120, 31 }, { 88, 23 } }, // ComboBox1
                { { 24, 13 }, { 156, 72 }, { 150, 66 }, { 42, 22 } }, // Button2
                { { 24, 13 }, { 156, 72 }, { 150, 66 }, { 42, 22 } }, // Button3
                { { 78, 112 }, { 156, 226 }, { 150, 207 }, { 143, 184 } }, // Memo2
            } },
            {}, { 999, 793 } },
        ScreenCase { "192dpi", 192,
            { {
                { { 58, 13 }, { 116, 24 }, { 116, 24 }, { 115, 26 } }, // Label1
                { { 38, 13 }, { 66, 24 }, { 66, 24 }, { 76, 26 } }, // Label2
                { { 24, 13 }, { 178, 82 }, { 172, 76 }, { 48, 26 } }, // Button1
                { { 40, 18 }, { 770, 834 }, { 764, 805 }, { 80, 35 } }, // Memo1
                { { 48, 14 }, { 178, 42 }, { 138, 36 }, { 96, 26 } }, // ComboBox1
                { { 24, 13 }, { 178, 82 }, { 172, 76 }, { 48, 26 } }, // Button2
                { { 24, 13 }, { 178, 82 }, { 172, 76 }, { 48, 26 } }, // Button3
                { { 78, 112 }, { 178, 258 }, { 172, 234 }, { 156, 208 } }, // Memo2
            } },
            {}, { 1142, 906 } },
        ScreenCase { "116dpi", 116,
            { {
                { { 58, 13 }, { 70, 15 }, { 70, 15 }, { 72, 16 } }, // Label1
                { { 38, 13 }, { 40, 15 }, { 40, 15 }, { 47, 16 } }, // Label2
                { { 24, 13 }, { 108, 50 }, { 102, 44 }, { 30, 16 } }, // Button1
                { { 40, 18 }, { 465, 504 }, { 459, 483 }, { 50, 21 } }, // Memo1
                { { 48, 14 }, { 108, 26 }, { 81, 20 }, { 64, 16 } }, // ComboBox1
                { { 24, 13 }, { 108, 50 }, { 102, 44 }, { 30, 16 } }, // Button2
                { { 24, 13 }, { 108, 50 }, { 102, 44 }, { 30, 16 } }, // Button3
                { { 78, 112 }, { 108, 156 }, { 102, 144 }, { 104, 128 } }, // Memo2
            } },
            { { { 2, 0 }, {}, { 2, 0 }, {}, { 2, 0 }, { 2, 0 }, { 2, 0 }, { 2, 0 } } },
            { 692, 547 } }),
    [](const testing::TestParamInfo<ScreenCase>& info) { return info.param.name; });

// The program's form at `dpi` with the growth of some of its controls.
TFittedLayout FitFormWith(int dpi, std::vector<std::pair<Control, TSize>> growth)
{
    std::vector<TControlFit> fits;
    for (const TRect& designed : Designed)
        fits.push_back({ designed, {} });
    for (const auto& [control, grow] : growth)
        fits[control].Growth = grow;
    return FitLayout(fits, DesignedClient, TScaling { dpi, 96 });
}

TEST(FitLayoutTest, AWiderDisplayPushesTheColumnAndTheForm)
{
    for (int dpi : { 96, 144 }) {
        const TScaling s { dpi, 96 };
        const TFittedLayout layout = FitFormWith(dpi, { { Memo1, { 7, 0 } } });
        EXPECT_EQ(layout.Placements[Memo1].Box,
            (TRect { s(40), s(16), s(40) + s(385) + 7, s(16) + s(417) }));
        // Everything right of the display, the labels too, moves by as much.
        for (Control c : { Label1, Label2, Button1, ComboBox1, Button2, Button3, Memo2 }) {
            EXPECT_EQ(layout.Placements[c].Shift, (TPoint { 7, 0 })) << dpi << " control " << c;
            EXPECT_EQ(layout.Placements[c].Box.Left, s(Designed[c].Left) + 7)
                << dpi << " control " << c;
            EXPECT_TRUE(layout.Placements[c].Moved());
        }
        // The designed margin stays right of the column.
        EXPECT_EQ(layout.ClientSize, (TSize { s(456) + 7 + s(89) + s(571 - 545), s(453) }));
    }
}

TEST(FitLayoutTest, ATallerButtonPushesTheControlsBelowItAndTheForm)
{
    const TFittedLayout layout = FitFormWith(96, { { Button1, { 0, 6 } } });
    for (Control c : { Button2, Button3, Memo2 })
        EXPECT_EQ(layout.Placements[c].Shift, (TPoint { 0, 6 })) << "control " << c;
    // Beside it or above it nothing moves.
    for (Control c : { Label1, Label2, Memo1, ComboBox1 })
        EXPECT_FALSE(layout.Placements[c].Moved()) << "control " << c;
    EXPECT_EQ(layout.Placements[Button1].Box, (TRect { 456, 88, 545, 135 }));
    EXPECT_EQ(layout.Placements[Memo2].Box, (TRect { 456, 310, 545, 439 }));
    EXPECT_EQ(layout.ClientSize, (TSize { 571, 459 }));
}

TEST(FitLayoutTest, ColumnsGrowAsOneAndPushesAddUp)
{
    const std::vector<TControlFit> fits {
        // Three in a row, the first two touching.
        { { 10, 10, 30, 20 }, { 3, 0 } },
        { { 30, 10, 50, 20 }, { 2, 0 } },
        { { 70, 10, 90, 20 }, {} },
        // Under the first, of its left edge and width: its column.
        { { 10, 30, 30, 40 }, {} },
        // Below the row and right of the column but not beside it: not
        // pushed; of the second's left edge but not its width.
        { { 30, 50, 48, 60 }, { 2, 0 } },
    };
    const TFittedLayout layout = FitLayout(fits, { 100, 70 }, TScaling {});
    EXPECT_EQ(layout.Placements[0].Box, (TRect { 10, 10, 33, 20 }));
    EXPECT_EQ(layout.Placements[1].Box, (TRect { 33, 10, 55, 20 }));
    EXPECT_EQ(layout.Placements[2].Box, (TRect { 75, 10, 95, 20 }));
    EXPECT_EQ(layout.Placements[3].Box, (TRect { 10, 30, 33, 40 }));
    EXPECT_EQ(layout.Placements[4].Box, (TRect { 30, 50, 50, 60 }));
    // The designed margin of 10 right of the third, which only moved.
    EXPECT_EQ(layout.ClientSize, (TSize { 105, 70 }));
}

TEST(FitLayoutTest, ATouchingNeighbourIsPushedAsWell)
{
    const std::vector<TControlFit> fits {
        { { 0, 0, 10, 10 }, { 2, 3 } },
        { { 10, 0, 20, 10 }, {} },
        { { 0, 10, 10, 20 }, {} },
    };
    const TFittedLayout layout = FitLayout(fits, { 30, 25 }, TScaling { 192, 96 });
    EXPECT_EQ(layout.Placements[1].Box, (TRect { 22, 0, 42, 20 }));
    // Below the first, and of its column: it grows across as the first does.
    EXPECT_EQ(layout.Placements[2].Box, (TRect { 0, 23, 22, 43 }));
    EXPECT_EQ(layout.ClientSize, (TSize { 62, 53 }));
}

TEST(FitLayoutTest, AControlThatOnlyMovesKeepsItsMarginToo)
{
    // At 116 dpi the rounding of the pushed controls' sizes and margins
    // makes them reach further than the one that grew.
    const std::vector<TControlFit> fits {
        { { 0, 0, 5, 5 }, { 1, 1 } },
        { { 5, 0, 13, 5 }, {} },
        { { 0, 5, 5, 13 }, {} },
    };
    const TFittedLayout layout = FitLayout(fits, { 30, 30 }, TScaling { 116, 96 });
    EXPECT_EQ(layout.Placements[1].Box, (TRect { 7, 0, 17, 6 }));
    EXPECT_EQ(layout.Placements[2].Box, (TRect { 0, 7, 7, 17 }));
    EXPECT_EQ(layout.ClientSize, (TSize { 38, 38 }));
}

TEST(FitLayoutTest, AFormWhoseControlsKeepTheirPlaceKeepsItsScaledSize)
{
    const TFittedLayout layout = FitFormWith(168, {});
    for (const TPlacement& p : layout.Placements)
        EXPECT_FALSE(p.Moved());
    EXPECT_EQ(layout.ClientSize, (TSize { 999, 793 }));
    EXPECT_TRUE(FitLayout({}, DesignedClient, TScaling { 120, 96 }).Placements.empty());
}

} // namespace
