// PanelWidget and ListPanel: the pulse of the current row, scrolling it into view, the Up and
// Down wrap, an index left past the rows, the panel's alpha pushed into its rows, the
// edition's hook taking the drawing, the refused row past the capacity and a pulse never set;
// the list panel's id search and its per-frame layout. Each test ends with the heap as it
// began.
#include "game/hud/window_kit_fixture.h"

#include "widgets/hooks.h"

namespace kittest {
namespace {

struct Rgba {
    int r, g, b, a;
    bool operator==(const Rgba&) const = default;
    friend std::ostream& operator<<(std::ostream& o, const Rgba& c) {
        return o << "(" << c.r << ", " << c.g << ", " << c.b << ", " << c.a << ")";
    }
};
Rgba colour_of(uint32_t w) { return {kit::r8(w + game::mem::widget::red), kit::r8(w + game::mem::widget::green), kit::r8(w + game::mem::widget::blue), kit::r8(w + game::mem::widget::alpha)}; }

class PanelTest : public WindowKitTest {
protected:
    // A panel at (x, y) clipped to (left, top)-(right, bottom) holding `rows` rows of
    // `height` pixels, laid out.
    uint32_t panel(uint32_t capacity, uint32_t rows, uint16_t height = 10, int16_t y = 100, int16_t clip_top = 100,
                   int16_t clip_bottom = 140) {
        const uint32_t p = kit::call(game::NewPanelWidget, new_widget(), capacity).u32();
        kit::call(game::WidgetSetPosition, p, 30, y);
        kit::w16(p + game::mem::widget::clip_left, 30);
        kit::w16(p + game::mem::widget::clip_right, 200);
        kit::w16(p + game::mem::widget::clip_top, static_cast<uint16_t>(clip_top));
        kit::w16(p + game::mem::widget::clip_bottom, static_cast<uint16_t>(clip_bottom));
        kit::call(game::WidgetSetColour, p, 130, 80, 80, 255);
        for (uint32_t i = 0; i < rows; i++) {
            const uint32_t r = rect_row(height);
            rows_.push_back(r);
            EXPECT_EQ(kit::call(game::PanelAppendEntry, p, r).u32(), 1u);
        }
        return p;
    }
    static uint32_t data(uint32_t p) { return kit::r32(p + game::mem::widget::class_data); }
    static uint32_t current(uint32_t p) { return kit::r16(data(p) + game::mem::list_data::highlight); }
    static void set_current(uint32_t p, uint16_t i) { kit::w16(data(p) + game::mem::list_data::highlight, i); }
    static int16_t scroll(uint32_t p) { return kit::rs16(data(p) + game::mem::list_data::scroll); }
    static void update(uint32_t p) { kit::call(kfn::panel_update, p); }
    static void set_pulse(uint32_t p, Rgba from, Rgba to, uint32_t period) {
        kit::call(game::PanelSetHighlight, p, from.r, from.g, from.b, from.a, to.r, to.g, to.b, to.a, period);
    }
    void destroy(uint32_t p) {
        kit::call(kfn::panel_destroy, p, 3);
        EXPECT_EQ(leaked_after_drain(), 0u) << "the panel, its rows, row array and list data all go";
    }
    std::vector<uint32_t> rows_;
};

// The counter runs 0, 1 .. 19 and back down to 0, one step an update; each channel lies
// trunc((end - start) / 20) x counter from the start, the alpha scaled by the panel's alpha
// over K (255 here); at counter 0 the highlight is exactly the start colour.
TEST_F(PanelTest, PulseOfPeriod20RunsUpAndBackWithTheStartColourExactlyAtZero) {
    const uint32_t p = panel(4, 3);
    const Rgba from{10, 200, 0, 255}, to{255, 100, 7, 0};
    set_pulse(p, from, to, 20);
    auto expected = [&](int c, int panel_alpha) {
        const int v = (to.a - from.a) / 20 * c + from.a;
        return Rgba{uint8_t((to.r - from.r) / 20 * c + from.r), uint8_t((to.g - from.g) / 20 * c + from.g),
                    uint8_t((to.b - from.b) / 20 * c + from.b), uint8_t(int(float(panel_alpha) / 255.0f * float(v)))};
    };
    const struct {
        int updates, counter;
    } cases[] = {{1, 1}, {18, 18}, {19, 19}, {20, 18}, {37, 1}, {38, 0}};
    int done = 0;
    for (const auto& c : cases) {
        while (done < c.updates) {
            update(p);
            done++;
        }
        EXPECT_EQ(kit::r8(data(p) + game::mem::list_data::pulse_counter), c.counter) << "after " << c.updates << " updates";
        EXPECT_EQ(colour_of(rows_[0]), expected(c.counter, 255)) << "after " << c.updates << " updates";
    }
    EXPECT_EQ(colour_of(rows_[0]), from) << "counter 0 gives the start colour itself";
    // The highlight's alpha follows the panel's own alpha.
    kit::w8(p + game::mem::widget::alpha, 128);
    update(p);  // counter 1
    EXPECT_EQ(colour_of(rows_[0]), expected(1, 128));
    destroy(p);
}

// A current row below the clip scrolls up until its bottom meets the clip bottom; one above
// the clip top scrolls down until its top meets it. Every row is placed one row height apart
// from the panel's y plus the scroll, in the panel's colour but the current one.
TEST_F(PanelTest, LayoutScrollsTheCurrentRowIntoViewBothWays) {
    const uint32_t p = panel(10, 10);  // y 100, clip 100..140, rows 10 high
    set_pulse(p, {1, 2, 3, 255}, {1, 2, 3, 255}, 1);
    set_current(p, 6);
    kit::call(game::PanelLayoutEntries, p);
    EXPECT_EQ(scroll(p), -30) << "row 6 spans 160..170: up by 30";
    for (uint32_t i = 0; i < 10; i++) {
        EXPECT_EQ(kit::rs16(rows_[i] + game::mem::widget::y), 100 - 30 + 10 * int(i)) << "row " << i;
        EXPECT_EQ(kit::rs16(rows_[i] + game::mem::widget::x), 30);
        EXPECT_EQ(kit::rs16(rows_[i] + game::mem::widget::clip_bottom), 140) << "the panel's clip copied into every row";
        EXPECT_EQ(colour_of(rows_[i]), (i == 6 ? Rgba{1, 2, 3, 255} : Rgba{130, 80, 80, 255})) << "row " << i;
    }
    set_current(p, 1);
    kit::call(game::PanelLayoutEntries, p);
    EXPECT_EQ(scroll(p), -10) << "row 1 at 80 comes down to the clip top at 100";
    EXPECT_EQ(kit::rs16(rows_[1] + game::mem::widget::y), 100);
    // A row already in view leaves the scroll alone.
    set_current(p, 3);
    kit::call(game::PanelLayoutEntries, p);
    EXPECT_EQ(scroll(p), -10);
    destroy(p);
}

// Up on row 0 goes to the last row and Down on the last to row 0; with one row both keep it.
// The panel's A answers the current row, and its height is the count times row 0's height.
TEST_F(PanelTest, UpAndDownWrapAndAAnswersTheCurrentRow) {
    const uint32_t p = panel(5, 3, 12);
    const struct {
        uint32_t slot;
        uint16_t from, to;
    } cases[] = {{kfn::panel_up, 0, 2}, {kfn::panel_up, 2, 1}, {kfn::panel_down, 2, 0}, {kfn::panel_down, 0, 1}};
    for (const auto& c : cases) {
        set_current(p, c.from);
        EXPECT_EQ(kit::call(c.slot, p).u32(), 0u);
        EXPECT_EQ(current(p), c.to) << (c.slot == kfn::panel_up ? "Up" : "Down") << " from " << c.from;
    }
    EXPECT_EQ(kit::call(kfn::panel_a, p).u32(), rows_[1]);
    EXPECT_EQ(kit::call(kfn::panel_height, p).u32(), 36u);
    destroy(p);
    rows_.clear();
    const uint32_t one = panel(1, 1);
    for (uint32_t slot : {kfn::panel_up, kfn::panel_down}) {
        kit::call(slot, one);
        EXPECT_EQ(current(one), 0u);
    }
    destroy(one);
}

// A screen that left the index past the rows: the next update moves it to the last row, and
// Up from there (no row at the index) only lays out.
TEST_F(PanelTest, AnIndexPastTheCountBecomesTheLastRow) {
    const uint32_t p = panel(8, 3);
    set_pulse(p, {9, 9, 9, 255}, {9, 9, 9, 255}, 1);
    set_current(p, 6);
    update(p);
    EXPECT_EQ(current(p), 2u);
    EXPECT_EQ(colour_of(rows_[2]), (Rgba{9, 9, 9, 255}));
    set_current(p, 5);
    kit::call(kfn::panel_up, p);
    EXPECT_EQ(current(p), 2u) << "the layout measures the last row";
    set_current(p, 200);  // past the row array itself
    EXPECT_EQ(kit::call(kfn::panel_a, p).u32(), 0u);
    kit::call(kfn::panel_down, p);
    EXPECT_EQ(current(p), 2u);
    destroy(p);
}

// The rows follow the panel sideways: the update realigns those in view (x and clip left)
// when the current row's x differs from the panel's; rows wholly outside keep their place.
TEST_F(PanelTest, MovingThePanelSidewaysRealignsTheRowsInView) {
    const uint32_t p = panel(10, 10);  // clip 100..140: rows 0..3 in view, row 4 at 140
    set_pulse(p, {1, 1, 1, 255}, {1, 1, 1, 255}, 1);
    kit::call(game::PanelLayoutEntries, p);
    kit::w16(p + game::mem::widget::x, 50);
    kit::w16(p + game::mem::widget::clip_left, 50);
    update(p);
    for (uint32_t i = 0; i < 10; i++)
        EXPECT_EQ(kit::rs16(rows_[i] + game::mem::widget::x), i <= 4 ? 50 : 30) << "row " << i << " (y 140 is still drawn: clip bottom < y stops)";
    destroy(p);
}

// Drawing: with the panel's alpha at 255 the rows keep their own; any other alpha is pushed
// into every row before it is drawn. When the edition's hook claims the panel nothing is drawn.
uint32_t g_claim = 0;
uint32_t claim_panel(uint8_t*, recomp_context*) { return g_claim; }

TEST_F(PanelTest, PanelAlphaIsPushedIntoTheRowsAndTheHookCanTakeTheDrawing) {
    record_rects();
    const uint32_t p = panel(3, 2);
    set_pulse(p, {200, 0, 0, 255}, {200, 0, 0, 255}, 1);
    kit::call(game::PanelLayoutEntries, p);
    kit::call(game::WidgetSetColour, rows_[1], 1, 2, 3, 77);
    const uint32_t child = rect_row(4);
    add(p, child);
    auto render = [&] { return kit::call(kfn::panel_render, p, kGfx, 0, 0, 320, 240).u32(); };
    EXPECT_EQ(render(), kGfx + 3 * 8) << "two rows and the child";
    EXPECT_EQ(rects()[1].a, 77u) << "alpha 255 leaves the row's own";
    kit::w8(p + game::mem::widget::alpha, 100);
    rec().clear();
    render();
    for (const auto& r : rects()) EXPECT_NE(r.a, 77u);
    EXPECT_EQ(kit::r8(rows_[0] + game::mem::widget::alpha), 100);
    EXPECT_EQ(kit::r8(rows_[1] + game::mem::widget::alpha), 100);
    game::hooks::set(game::hooks::widgets::morva_list_entry_in_tab, claim_panel);
    g_claim = 1;
    rec().clear();
    EXPECT_EQ(render(), kGfx);
    EXPECT_TRUE(rects().empty()) << "neither rows nor children";
    g_claim = 0;
    EXPECT_EQ(render(), kGfx + 3 * 8);
    destroy(p);
}

// The row past the capacity is refused (the row array holds only the capacity); a panel made
// with capacity 0 has no array and takes none. A panel whose pulse was never set holds it
// (period 0) instead of dividing by zero, from cleared fields.
TEST_F(PanelTest, RowPastTheCapacityIsRefusedAndAnUnsetPulseHolds) {
    const uint32_t p = panel(2, 2);
    const uint32_t extra = rect_row(10);
    EXPECT_EQ(kit::call(game::PanelAppendEntry, p, extra).u32(), 0u);
    EXPECT_EQ(kit::r16(data(p) + game::mem::list_data::count), 2u);
    const uint32_t empty = kit::call(game::NewPanelWidget, new_widget(), 0).u32();
    EXPECT_EQ(kit::r32(data(empty) + game::mem::list_data::entries), 0u);
    EXPECT_EQ(kit::call(game::PanelAppendEntry, empty, extra).u32(), 0u);
    EXPECT_EQ(kit::call(kfn::panel_height, empty).u32(), 0u);
    EXPECT_EQ(kit::call(kfn::panel_a, empty).u32(), 0u);
    update(empty);
    // A panel with room but no rows yet: nothing is laid out, moved, answered or drawn.
    const uint32_t unfilled = panel(3, 0);
    set_pulse(unfilled, {1, 1, 1, 1}, {2, 2, 2, 2}, 4);
    for (uint32_t slot : {kfn::panel_update, kfn::panel_up, kfn::panel_down}) {
        kit::call(slot, unfilled);
        EXPECT_EQ(current(unfilled), 0u);
    }
    kit::call(game::PanelLayoutEntries, unfilled);
    kit::call(game::func_80028D80, unfilled);
    EXPECT_EQ(kit::r8(data(unfilled) + game::mem::list_data::pulse_counter), 0u) << "no pulse without rows";
    EXPECT_EQ(kit::call(kfn::panel_a, unfilled).u32(), 0u);
    EXPECT_EQ(kit::call(kfn::panel_height, unfilled).u32(), 0u);
    EXPECT_EQ(kit::call(kfn::panel_render, unfilled, kGfx, 0, 0, 320, 240).u32(), kGfx);
    kit::call(kfn::panel_destroy, unfilled, 3);
    for (uint32_t i : {game::mem::list_data::pulse_period, game::mem::list_data::pulse_counter, game::mem::list_data::highlight_colour, game::mem::list_data::highlight_colour + 3u, 0x02u, 0x09u})
        EXPECT_EQ(kit::r8(data(p) + i), 0u) << "ListData +" << i;
    EXPECT_EQ(kit::r8(data(p) + game::mem::list_data::pulse_step), 1u);
    update(p);
    update(p);
    EXPECT_EQ(kit::r8(data(p) + game::mem::list_data::pulse_counter), 0u) << "held";
    kit::call(fn::destroy, extra, 3);
    kit::call(kfn::panel_destroy, empty, 3);
    destroy(p);
}

// ListPanel: the first row carrying the id is highlighted with the found pulse; a miss (or an
// empty list) answers 0 with the plain pulse of period 1.
class ListPanelTest : public PanelTest {};

TEST_F(ListPanelTest, SelectByIdFirstRowWinsAndAMissGetsThePlainPulse) {
    const uint32_t lp = kit::call(game::ListPanelInit, kit::call(game::operator_new, 144).u32()).u32();
    EXPECT_EQ(kit::r32(lp + game::mem::widget::vtable), kListPanelVtable);
    const uint32_t list = panel(6, 4);
    kit::w32(lp + 0x80, list);
    const uint16_t ids[] = {7, 9, 9, 3};
    for (uint32_t i = 0; i < 4; i++) kit::w16(rows_[i] + game::mem::widget::half_5e, ids[i]);
    auto pulse = [&] {
        std::vector<int> v;
        for (uint32_t i = 0; i < 8; i++) v.push_back(kit::r8(data(list) + 2 + i));
        v.push_back(kit::r8(data(list) + game::mem::list_data::pulse_period));
        return v;
    };
    EXPECT_EQ(kit::call(game::ListPanelSelectById, lp, 9).u32(), rows_[1]);
    EXPECT_EQ(current(list), 1u);
    EXPECT_EQ(pulse(), (std::vector<int>{68, 151, 42, 141, 34, 191, 255, 255, 20}));
    EXPECT_EQ(kit::call(game::ListPanelSelectById, lp, 0x10009).u32(), rows_[1]) << "the id is 16 bits";
    EXPECT_EQ(kit::call(game::ListPanelSelectById, lp, 5).u32(), 0u);
    EXPECT_EQ(current(list), 1u) << "a miss leaves the highlight";
    EXPECT_EQ(pulse(), (std::vector<int>{130, 130, 80, 80, 80, 80, 255, 255, 1}));
    // Up and Down reach the list.
    kit::call(kfn::list_panel_down, lp);
    EXPECT_EQ(current(list), 2u);
    kit::call(kfn::list_panel_up, lp);
    kit::call(kfn::list_panel_up, lp);
    EXPECT_EQ(current(list), 0u);
    kit::call(game::WidgetAddChild, lp, list);
    kit::call(kfn::list_panel_destroy, lp, 3);
    EXPECT_EQ(leaked_after_drain(), 0u);
}

// The layout: the list at the panel's place in its colour and clip; the caption centred on
// x + 70 with its clip from the panel's left + 10; the arrows 15 in from the list's clip
// width at the list's y - 13. A panel without caption or arrows lays out only its list.
TEST_F(ListPanelTest, LayoutKeepsListCaptionAndArrowsOnThePanel) {
    size_of(0x38D0, 9, 7);
    size_of(0x38CF, 9, 7);
    const uint32_t lp = kit::call(game::ListPanelInit, kit::call(game::operator_new, 144).u32()).u32();
    const uint32_t list = panel(4, 2);
    kit::w32(lp + 0x80, list);
    kit::call(game::WidgetAddChild, lp, list);
    kit::call(game::ListPanelUpdate, lp);  // no caption, no arrows
    kit::call(game::WidgetSetPosition, lp, 40, 60);
    kit::call(game::WidgetSetColour, lp, 11, 22, 33, 200);
    for (auto [f, v] : {std::pair{game::mem::widget::clip_left, 35}, {game::mem::widget::clip_right, 235}, {game::mem::widget::clip_top, 50}, {game::mem::widget::clip_bottom, 190}})
        kit::w16(lp + f, v);
    const uint32_t caption = rect_row(12, 51);
    kit::w32(lp + 0x7C, caption);
    kit::call(game::WidgetAddChild, lp, caption);
    kit::call(game::ListPanelAddArrows, lp);
    const uint32_t pair = kit::r32(lp + 0x84);
    ASSERT_NE(pair, 0u);
    EXPECT_EQ(kit::widget_children(list), std::vector<uint32_t>{pair}) << "the pair is the list's child";
    kit::call(game::ListPanelUpdate, lp);
    EXPECT_EQ(kit::rs16(list + game::mem::widget::x), 40);
    EXPECT_EQ(kit::rs16(list + game::mem::widget::y), 60);
    EXPECT_EQ(colour_of(list), (Rgba{11, 22, 33, 200}));
    EXPECT_EQ(kit::rs16(list + game::mem::widget::clip_left), 35);
    EXPECT_EQ(kit::rs16(list + game::mem::widget::clip_bottom), 190);
    EXPECT_EQ(kit::rs16(caption + game::mem::widget::x), 40 + 70 - 25);
    EXPECT_EQ(kit::rs16(caption + game::mem::widget::clip_left), 45);
    EXPECT_EQ(kit::rs16(caption + game::mem::widget::clip_right), 235);
    const uint32_t left = kit::r32(kit::r32(pair + game::mem::widget::class_data)), right = kit::r32(kit::r32(pair + game::mem::widget::class_data) + 4);
    EXPECT_EQ(id_of(kit::r32(left + game::mem::widget::image)), 0x38D0);
    EXPECT_EQ(id_of(kit::r32(right + game::mem::widget::image)), 0x38CF);
    EXPECT_EQ(kit::rs16(left + game::mem::widget::x), 55);
    EXPECT_EQ(kit::rs16(left + game::mem::widget::y), 47);
    EXPECT_EQ(kit::rs16(right + game::mem::widget::x), 40 + (235 - 35) - 15) << "the list's clip width, not its own width";
    EXPECT_EQ(kit::rs16(right + game::mem::widget::y), 47);
    EXPECT_EQ(kit::rs16(right + game::mem::widget::clip_left), 35);
    EXPECT_EQ(kit::rs16(right + game::mem::widget::clip_right), 235);
    kit::call(kfn::list_panel_destroy, lp, 3);
    EXPECT_EQ(leaked_after_drain(), 0u);
}

}  // namespace
}  // namespace kittest
