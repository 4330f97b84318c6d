/*
 * Computes a form's layout from plain numbers, with no window calls. Designed rectangles are
 * scaled to the screen, GrowthToFit turns measured texts into extra pixels, and FitLayout lets
 * that growth push neighbouring controls and enlarge the client area. Which controls are
 * neighbours is judged on the designed rectangles, while growth and shifts are in screen pixels.
 */
#include "vcl/layout.h"

#include <algorithm>
#include <cstdint>
#include <numeric>

std::vector<TControl*> TabOrderOf(const TWinControl& parent)
{
    std::vector<TControl*> order;
    for (TControl* control : parent.Controls)
        if (control->TabOrder >= 0)
            order.push_back(control);
    std::stable_sort(order.begin(), order.end(),
        [](const TControl* a, const TControl* b) { return a->TabOrder < b->TabOrder; });
    return order;
}

TSize DesignedClientSize(const TForm& form)
{
    return { form.ClientWidth > 0 ? form.ClientWidth : form.Width,
        form.ClientHeight > 0 ? form.ClientHeight : form.Height };
}

int DesignedPixelsPerInch(const TForm& form)
{
    return form.PixelsPerInch > 0 ? form.PixelsPerInch : 96;
}

int TScaling::Rounded(int value, int multiplier, int divisor)
{
    if (divisor <= 0)
        return value;
    // Formed in 64 bits, as the product of two ints can overflow 32. From 96 to 120, 2 gives (240
    // + 48) / 96 = 3, and -2 gives -3.
    const std::int64_t product = std::int64_t(value) * multiplier;
    const std::int64_t half = divisor / 2;
    return int((product >= 0 ? product + half : product - half) / divisor);
}

TRect TScaling::operator()(const TRect& designed) const
{
    const int left = (*this)(designed.Left);
    const int top = (*this)(designed.Top);
    // The width is scaled, not the right edge, so equal widths stay equal wherever they stand.
    // From 96 to 120, Left 2 and Width 2 give edges 3 and 6, though 4 alone scales to 5.
    return { left, top, left + (*this)(designed.Width()), top + (*this)(designed.Height()) };
}

TRect DesignedRect(const TControl& control)
{
    return { control.Left, control.Top, control.Left + control.Width,
        control.Top + control.Height };
}

TSize GrowthToFit(const TTextFit& fit, const TScaling& scaling)
{
    // From 96 to 120, a box 75 wide becomes 94; with a Room of 84 the frame takes 10, or 8 scaled
    // back, which leaves 67 of the designed box. A text needing 66 there and 87 on the screen
    // grows the control by 3; one needing 70 there does not.
    const TSize designedRoom { fit.DesignedBox.cx - scaling.Back(fit.Box.cx - fit.Room.cx),
        fit.DesignedBox.cy - scaling.Back(fit.Box.cy - fit.Room.cy) };
    TSize grow;
    if (fit.DesignedNeed.cx <= designedRoom.cx && fit.Need.cx > fit.Room.cx)
        grow.cx = fit.Need.cx - fit.Room.cx;
    if (fit.DesignedNeed.cy <= designedRoom.cy && fit.Need.cy > fit.Room.cy)
        grow.cy = fit.Need.cy - fit.Room.cy;
    return grow;
}

TFittedLayout FitLayout(
    const std::vector<TControlFit>& controls, TSize designedClient, const TScaling& scaling)
{
    const size_t count = controls.size();
    std::vector<TPlacement> placed(count);
    for (size_t i = 0; i < count; ++i)
        placed[i].Growth = controls[i].Growth;
    const auto designed = [&controls](size_t i) -> const TRect& { return controls[i].Designed; };

    // Only widths are levelled, each to the largest in its column; updating in place cannot exceed
    // that.
    for (size_t i = 0; i < count; ++i)
        for (size_t j = 0; j < count; ++j)
            if (designed(j).Left == designed(i).Left && designed(j).Width() == designed(i).Width())
                placed[i].Growth.cx = std::max(placed[i].Growth.cx, placed[j].Growth.cx);

    // The controls from left to right, and then from top to bottom: each is
    // pushed by those before it, which are pushed already.
    std::vector<size_t> byLeft(count);
    std::iota(byLeft.begin(), byLeft.end(), size_t(0));
    std::stable_sort(byLeft.begin(), byLeft.end(),
        [&](size_t a, size_t b) { return designed(a).Left < designed(b).Left; });
    for (size_t i = 0; i < count; ++i)
        for (size_t j = 0; j < i; ++j) {
            const TRect &a = designed(byLeft[j]), &c = designed(byLeft[i]);
            // The furthest push counts, not the sum of all. In a row where A grows by 4 and B by
            // 2, B shifts by 4 and C beyond it by 6.
            if (a.Right <= c.Left && a.Top < c.Bottom && c.Top < a.Bottom)
                placed[byLeft[i]].Shift.x = std::max(placed[byLeft[i]].Shift.x,
                    placed[byLeft[j]].Shift.x + placed[byLeft[j]].Growth.cx);
        }
    std::vector<size_t> byTop = byLeft;
    std::stable_sort(byTop.begin(), byTop.end(),
        [&](size_t a, size_t b) { return designed(a).Top < designed(b).Top; });
    for (size_t i = 0; i < count; ++i)
        for (size_t j = 0; j < i; ++j) {
            const TRect &a = designed(byTop[j]), &c = designed(byTop[i]);
            if (a.Bottom <= c.Top && a.Left < c.Right && c.Left < a.Right)
                placed[byTop[i]].Shift.y = std::max(placed[byTop[i]].Shift.y,
                    placed[byTop[j]].Shift.y + placed[byTop[j]].Growth.cy);
        }

    TFittedLayout layout { {}, { scaling(designedClient.cx), scaling(designedClient.cy) } };
    for (size_t i = 0; i < count; ++i) {
        const TRect& d = designed(i);
        TPlacement& p = placed[i];
        const TRect scaled = scaling(d);
        p.Box = { scaled.Left + p.Shift.x, scaled.Top + p.Shift.y,
            scaled.Right + p.Shift.x + p.Growth.cx, scaled.Bottom + p.Shift.y + p.Growth.cy };
        // Controls that neither moved nor grew are skipped, so rounding alone cannot enlarge the
        // client area. With a client of 300 scaled to 375, a control whose right edge goes from
        // 280 to 350 and is shifted by 4 ends at 354; its margin of 20, scaled to 25, makes the
        // client 379.
        if (p.Shift.x + p.Growth.cx > 0)
            layout.ClientSize.cx = std::max(layout.ClientSize.cx,
                p.Box.Right + scaling(std::max(0, designedClient.cx - d.Right)));
        if (p.Shift.y + p.Growth.cy > 0)
            layout.ClientSize.cy = std::max(layout.ClientSize.cy,
                p.Box.Bottom + scaling(std::max(0, designedClient.cy - d.Bottom)));
    }
    // Still in the caller's order, because the sorts only arranged indices.
    layout.Placements = std::move(placed);
    return layout;
}
