// The layout rules of a form that hold on any window system: the order in
// which Tab moves the focus, the client size the form was designed with, the
// scaling from the designed resolution to the screen's, and the fitting of
// the controls to the fonts a screen shows them in. A widgetset measures
// (how large its texts are, how much room its controls give them) and places
// its windows; what follows from the measures is decided here.
#pragma once

#include "vcl/form.h"

#include <vector>

struct TPoint {
    int x = 0;
    int y = 0;
    bool operator==(const TPoint&) const = default;
};

struct TSize {
    int cx = 0;
    int cy = 0;
    bool operator==(const TSize&) const = default;
};

// A rectangle by its edges: Right and Bottom lie just outside it.
struct TRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
    int Width() const { return Right - Left; }
    int Height() const { return Bottom - Top; }
    bool operator==(const TRect&) const = default;
};

// The controls of `parent` that take the focus (TabOrder 0 and up), in the
// order Tab moves it: by TabOrder, controls of the same TabOrder in the order
// they were created.
std::vector<TControl*> TabOrderOf(const TWinControl& parent);

// The size of the area the form's controls are placed in, as designed: its
// ClientWidth and ClientHeight, or where they are not given its Width and
// Height.
TSize DesignedClientSize(const TForm& form);

// The resolution the form's layout was designed at: its PixelsPerInch, or
// 96 where it gives none.
int DesignedPixelsPerInch(const TForm& form);

// Sizes and positions from the form's designed resolution to the screen's:
// value * Screen / Designed, rounded to the nearest pixel and halves away
// from zero (as Windows' MulDiv rounds).
struct TScaling {
    int Screen = 96;
    int Designed = 96;
    int operator()(int value) const { return Rounded(value, Screen, Designed); }
    // A size on the screen, back at the designed resolution.
    int Back(int value) const { return Rounded(value, Designed, Screen); }
    TRect operator()(const TRect& designed) const;

private:
    static int Rounded(int value, int multiplier, int divisor);
};

// The designed rectangle of a control in its parent's client area.
TRect DesignedRect(const TControl& control);

// What a widgetset measured of one control's texts: the room they need and
// the room the control gives them, at the designed resolution in the designed
// font and on the screen in the scaled font.
struct TTextFit {
    TSize DesignedBox; // the control's designed Width and Height
    TSize DesignedNeed; // its texts in the font at its designed size
    TSize Box; // its outer size on the screen
    TSize Room; // the part of Box its texts are shown in
    TSize Need; // its texts in the font at the screen's size
};

// How much wider and taller a control must be than its box on the screen so
// that every text that fits its designed box in the designed font also fits
// in the scaled font. Sizes are rounded one by one, and glyph widths by the
// font, so a text can need a few pixels more than the scaled box. What the
// control's frame, margins and buttons take of its box on the screen is
// taken, scaled back, from its designed box too; a text that did not fit as
// designed does not make it grow.
TSize GrowthToFit(const TTextFit& fit, const TScaling& scaling);

// One control as the fitting takes it: where it was designed, and how much
// its box on the screen must grow for its texts (GrowthToFit).
struct TControlFit {
    TRect Designed;
    TSize Growth;
};

// Where one control is placed on the screen.
struct TPlacement {
    TRect Box;
    TSize Growth; // as given, or as much as its column grows
    TPoint Shift; // how far the controls that grow before it push it
    // Whether it stands elsewhere or is larger than its scaled design.
    bool Moved() const { return Growth != TSize {} || Shift != TPoint {}; }
};

struct TFittedLayout {
    std::vector<TPlacement> Placements; // in the order of the controls given
    TSize ClientSize;
};

// Places the controls at their scaled designed rectangles, grown by what
// their texts need. A column of controls of one designed left edge and width
// grows as its widest need; a control is pushed right (down) by the growth of
// those wholly left of (above) it that overlap it across (along), and the
// client area grows enough to keep the designed margin right of and below
// every control that moved or grew.
TFittedLayout FitLayout(
    const std::vector<TControlFit>& controls, TSize designedClient, const TScaling& scaling);
