// LinkedWidget (the fading scroll arrows of a list, grid or pane) and RectWidget (a flat
// rectangle cut to the visible rectangle and faded).
#include "game/widgets/widget_fixture.h"
#include "memory/memory.h"

namespace widgettest {
namespace {

// Offset of the word holding the watched widget's address. It is the last word of the 128 bytes
// that arrows() allocates, so that allocation cannot shrink.
constexpr uint32_t kWatched = 0x7C;

// The helpers build widgets by calling the game's own functions and read the results back by field
// offset. Fading happens in the linked widget's update and drawing in its render, so the fade
// tests step update() and never render.
class LinkedWidgetTest : public WidgetTest {
protected:
    // Serves both as an arrow and as a list entry. The tests work with its size and position, so
    // the image number does not matter to them.
    static uint32_t block(uint16_t width, uint16_t height) {
        const uint32_t e = new_image_widget(0);
        kit::call(game::WidgetSetWidth, e, width);
        kit::call(game::WidgetSetHeight, e, height);
        return e;
    }
    // The height argument also decides about placement: 0xFFFF takes the height from the watched
    // widget's clip, while 0 leaves the arrows where they are, which suits the tests that look at
    // fading or drawing alone.
    static uint32_t arrows(uint32_t watched, uint32_t top, uint32_t bottom, uint32_t height) {
        return kit::call(game::LinkedWidgetInit, kit::call(game::operator_new, 128).u32(), watched, top, bottom, height)
            .u32();
    }
    // The class data is a separate record behind a pointer: the top arrow at +0, the bottom arrow
    // at +4 and the fade step as a byte at +8.
    static uint32_t data(uint32_t w) { return kit::r32(w + game::mem::widget::class_data); }
    static uint8_t alpha(uint32_t w) { return kit::r8(w + game::mem::widget::alpha); }
    static void update(uint32_t linked) { EXPECT_EQ(kit::call(fn::linked_update, linked).u32(), 0u); }

    // A watched list-like widget of each kind, clip 30..220, holding two entries.
    struct Watched {
        const char* name;
        GameFunction init, append;
    };
    static constexpr Watched kWatchedKinds[3] = {{"list", game::ListWidgetInit, game::ListAppend},
                                                 {"grid", game::GridWidgetInit, game::GridAppend},
                                                 {"pane", game::ScrollPaneInit, game::ScrollPaneAppend}};
    // The append order matters: the top arrow depends on the upper edge of the first entry, the
    // bottom arrow on the lower edge of the last one.
    static uint32_t watched_of(const Watched& k, uint32_t first, uint32_t last) {
        const uint32_t w = kit::call(k.init, new_widget(), 4).u32();
        // WidgetSetClip takes top, left, right, bottom, so the visible band runs from y 30 to y
        // 220 across the full width.
        kit::call(game::WidgetSetClip, w, 30, 0, 320, 220);
        kit::call(k.append, w, first);
        kit::call(k.append, w, last);
        return w;
    }
};

TEST_F(LinkedWidgetTest, TheArrowsStandInAColumnLeftOfTheWatchedWidget) {
    struct Case {
        uint32_t height_arg;
        uint16_t height;
        bool placed;
    };
    // 0xFFFF gives the height of the watched clip, 220 - 30 = 190; 50 is taken as it stands; 0
    // gives a column without height, and then the arrows are not placed.
    const Case cases[] = {{0xFFFF, 190, true}, {50, 50, true}, {0, 0, false}};
    for (const Case& c : cases) {
        const uint32_t watched = kit::call(game::ScrollPaneInit, new_widget(), 2).u32();
        kit::call(game::WidgetSetPosition, watched, 100, 30);
        kit::call(game::WidgetSetClip, watched, 30, 100, 260, 220);
        const uint32_t top = block(12, 16), bottom = block(12, 16);
        // A non-zero alpha beforehand shows that the init itself resets the arrow to 0, which the
        // fade needs as its starting point.
        kit::w8(top + game::mem::widget::alpha, 77);
        const uint32_t linked = arrows(watched, top, bottom, c.height_arg);
        EXPECT_EQ(kit::r32(linked + game::mem::widget::vtable), linked_vtable);
        EXPECT_EQ(kit::call(fn::linked_kind, linked).u32(), 7u);
        EXPECT_EQ(kit::r8(linked + game::mem::widget::state), 1);
        EXPECT_EQ(kit::r32(linked + kWatched), watched);
        // The 20 is the alpha step of one update; the fade sequences in the next test follow from
        // it.
        EXPECT_EQ((std::vector<uint32_t>{kit::r32(data(linked)), kit::r32(data(linked) + 4), kit::r8(data(linked) + 8)}),
                  (std::vector<uint32_t>{top, bottom, 20}));
        // The column is as wide as an arrow and ends where the watched widget begins: 100 - 12 =
        // 88.
        EXPECT_EQ(kit::rs16(linked + game::mem::widget::x), 88);
        EXPECT_EQ(kit::rs16(linked + game::mem::widget::y), 30);
        EXPECT_EQ(kit::r16(linked + game::mem::widget::width), 12);
        EXPECT_EQ(kit::r16(linked + game::mem::widget::height), c.height) << c.height_arg;
        EXPECT_EQ(alpha(top), 0);
        EXPECT_EQ(alpha(bottom), 0);
        // The arrows are placed, and follow the column at every update, unless its height is 0.
        struct At {
            uint32_t x, y;
        };
        // The first round checks the placement made by the init, with no update yet. The second
        // moves the column, and the arrows follow once update() has run.
        for (At at : {At{88, 30}, At{70, 40}}) {
            if (at.x != 88) {
                kit::call(game::WidgetSetPosition, linked, at.x, at.y);
                update(linked);
            }
            if (c.placed) {
                // x and y are neighbouring halfwords, so one word read compares both: x in the
                // upper half, y in the lower.
                EXPECT_EQ(kit::r32(top + game::mem::widget::x), at.x << 16 | at.y) << c.height_arg;
                // The bottom arrow ends at the foot of the column: with y 30, height 190 and an
                // arrow 16 high it stands at 30 + 190 - 16 = 204.
                EXPECT_EQ(kit::r32(bottom + game::mem::widget::x), at.x << 16 | (at.y + c.height - 16)) << c.height_arg;
            } else {
                EXPECT_EQ(kit::r32(top + game::mem::widget::x), 144u << 16 | 104u);  // where the image widget began
                EXPECT_EQ(kit::r32(bottom + game::mem::widget::x), 144u << 16 | 104u);
            }
        }
        // The watched widget outlives the linked one and needs its own destroy call. The test
        // makes no such call for the two arrows, so the leak check relies on this one to release
        // them.
        kit::call(fn::linked_destroy, linked, 3);
        EXPECT_EQ(kit::r32(watched + game::mem::widget::vtable), pane_vtable);  // not its own
        kit::call(fn::pane_destroy, watched, 3);
    }
    EXPECT_EQ(leaked(), 0u);
}

TEST_F(LinkedWidgetTest, EachArrowFadesInWhileItsEndOfTheContentIsOutOfView) {
    for (const Watched& k : kWatchedKinds) {
        const uint32_t first = block(10, 20), last = block(10, 20);
        const uint32_t watched = watched_of(k, first, last);
        const uint32_t top = block(12, 16), bottom = block(12, 16);
        const uint32_t linked = arrows(watched, top, bottom, 0);
        // The fade runs only while the linked widget has alpha 255. The colour is handed on to the
        // arrows at an update, but their alpha stays the fade's own.
        kit::call(game::WidgetSetColour, linked, 1, 2, 3, 255);
        // Content beyond both edges: 20, 40, .. 240, then 255 at the 13th update.
        kit::call(game::WidgetSetPosition, first, 0, 29);
        // One pixel is enough on either side: the first entry starts at 29, above 30, and this one
        // ends at 201 + 20 = 221, below 220.
        kit::call(game::WidgetSetPosition, last, 0, 201);  // ends at 221
        for (int i = 1; i <= 14; i++) {
            update(linked);
            // Twelve steps reach 240; the thirteenth would give 260, which must stop at 255 and
            // not wrap to 4 in the byte. The fourteenth update shows that the value then holds.
            const uint8_t expected = i >= 13 ? 255 : static_cast<uint8_t>(20 * i);
            ASSERT_EQ(alpha(top), expected) << k.name << " update " << i;
            ASSERT_EQ(alpha(bottom), expected) << k.name << " update " << i;
        }
        EXPECT_EQ(kit::r32(top + game::mem::widget::red), 0x010203FFu);
        // Both ends in view (touching counts as in view): 235, 215, .. 15, then 0 at the 13th.
        kit::call(game::WidgetSetPosition, first, 0, 30);
        kit::call(game::WidgetSetPosition, last, 0, 200);
        for (int i = 1; i <= 13; i++) {
            update(linked);
            // Twelve steps down leave 255 - 240 = 15, and the thirteenth stops at 0 instead of
            // going below it.
            const uint8_t expected = i >= 13 ? 0 : static_cast<uint8_t>(255 - 20 * i);
            ASSERT_EQ(alpha(top), expected) << k.name << " update " << i;
            ASSERT_EQ(alpha(bottom), expected) << k.name << " update " << i;
        }
        // Only the top end out of view.
        kit::call(game::WidgetSetPosition, first, 0, 10);
        // The last entry still ends at 220, so this update moves one arrow and leaves the other at
        // 0: the two ends are judged separately.
        update(linked);
        EXPECT_EQ(alpha(top), 20) << k.name;
        EXPECT_EQ(alpha(bottom), 0) << k.name;
    }
}

TEST_F(LinkedWidgetTest, WithoutEntriesToWatchTheArrowsKeepTheirFadeState) {
    const uint32_t label = kit::call(game::TextLabelInit, new_widget(), kit::alloc_string("a"), 400).u32();
    const uint32_t empty = kit::call(game::ListWidgetInit, new_widget(), 3).u32();
    const uint32_t none = kit::call(game::GridWidgetInit, new_widget(), 0).u32();
    // Three ways to have no first and last entry: a widget that is no list, grid or pane, a list
    // nothing was appended to, and a grid set up with 0.
    for (uint32_t watched : {label, empty, none}) {
        const uint32_t top = block(12, 16), bottom = block(12, 16);
        const uint32_t linked = arrows(watched, top, bottom, 0);
        kit::w8(top + game::mem::widget::alpha, 100);
        kit::w8(bottom + game::mem::widget::alpha, 240);
        kit::call(game::WidgetSetColour, linked, 9, 8, 7, 255);
        update(linked);
        // The low byte is the alpha written above, 100 = 0x64 and 240 = 0xF0, so neither a fade
        // step nor the linked widget's 255 has replaced it.
        EXPECT_EQ(kit::r32(top + game::mem::widget::red), 0x09080764u);  // recoloured only
        EXPECT_EQ(kit::r32(bottom + game::mem::widget::red), 0x090807F0u);
    }
}

TEST_F(LinkedWidgetTest, BelowFullAlphaBothArrowsDropToZeroAndClimbBackAfter) {
    const uint32_t first = block(10, 20), last = block(10, 20);
    const uint32_t watched = watched_of(kWatchedKinds[0], first, last);
    kit::call(game::WidgetSetPosition, first, 0, 0);
    // The entry ends at 320 and the first one starts at 0, so both ends lie outside 30 to 220 and
    // both arrows would climb at every update here.
    kit::call(game::WidgetSetPosition, last, 0, 300);
    const uint32_t top = block(12, 16), bottom = block(12, 16);
    const uint32_t linked = arrows(watched, top, bottom, 0);
    for (int i = 0; i < 5; i++) update(linked);
    EXPECT_EQ(alpha(top), 100);
    // One below full is already enough to switch the fade off.
    kit::w8(linked + game::mem::widget::alpha, 254);
    update(linked);
    // The drop is immediate, from 100 to 0 in one update, not a step of 20.
    EXPECT_EQ(alpha(top), 0);
    EXPECT_EQ(alpha(bottom), 0);
    kit::w8(linked + game::mem::widget::alpha, 255);
    update(linked);
    // The climb starts again from 0; the 100 reached earlier is not remembered.
    EXPECT_EQ(alpha(top), 20);
    // The interface fade factor scales the alpha given (and so the state the next step starts from).
    kit::wf32(game::mem::fade, 0.5f);
    update(linked);
    EXPECT_EQ(alpha(top), 20);  // (20 + 20) x 0.5
}

TEST_F(LinkedWidgetTest, RenderDrawsTopArrowBottomArrowThenTheChildren) {
    const uint32_t table =
        recording_class({8}, [](uint8_t*, recomp_context* ctx) { return kit::arg_u32(ctx, 1) + 0x10; });
    const uint32_t watched = kit::call(game::ListWidgetInit, new_widget(), 1).u32();
    const uint32_t top = widget_of(table), bottom = widget_of(table), child = widget_of(table);
    const uint32_t linked = arrows(watched, top, bottom, 0);
    add(linked, child);
    // Three renders of 0x10 give 0x30. A call that was handed the original pointer, or whose
    // result was dropped, would make the sum smaller.
    EXPECT_EQ(kit::call(fn::linked_render, linked, kGfx, 1, 2, 3, 4).u32(), kGfx + 0x30);
    const auto calls = rec().calls_of("slot 8");
    ASSERT_EQ(calls.size(), 3u);
    const uint32_t order[3] = {top, bottom, child};
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(calls[i].args[0], order[i]);
        // The first two arguments are the widget and the display list pointer; the rest is the
        // clip, which must reach the arrows and the child unchanged.
        EXPECT_EQ((std::vector<uint32_t>(calls[i].args.begin() + 2, calls[i].args.end())),
                  (std::vector<uint32_t>{1, 2, 3, 4}));
    }
}

class RectWidgetTest : public WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        record_rects();
    }
    // The odd 51 and 255 in the colour make the rounding visible when the fade halves the
    // channels.
    static uint32_t rect_at(int16_t x, int16_t y, uint16_t width, uint16_t height) {
        const uint32_t r = kit::call(game::RectWidgetInitColour, new_widget(), 200, 100, 51, 255).u32();
        kit::call(game::WidgetSetPosition, r, static_cast<uint16_t>(x), static_cast<uint16_t>(y));
        kit::call(game::WidgetSetWidth, r, width);
        kit::call(game::WidgetSetHeight, r, height);
        return r;
    }
};

TEST_F(RectWidgetTest, ANewRectangleIsASquareInTheMiddleOfTheScreen) {
    const uint32_t r = new_widget();
    // The fill makes a field that the init leaves unset stand out, since freshly allocated memory
    // might happen to hold the expected value.
    for (uint32_t i = 0; i < game::mem::widget::size; i += 4) kit::w32(r + i, 0x5A5A5A5A);
    EXPECT_EQ(kit::call(game::RectWidgetInit, r).u32(), r);
    EXPECT_EQ(kit::r32(r + game::mem::widget::vtable), rect_vtable);
    EXPECT_EQ(kit::call(fn::rect_kind, r).u32(), 5u);
    EXPECT_EQ(kit::r32(r + game::mem::widget::red), 0x000000FAu);  // black, alpha 250
    // The square is 32 wide and high on a 320 by 240 screen: (320 - 32) / 2 = 144 and (240 - 32) /
    // 2 = 104.
    EXPECT_EQ(kit::r32(r + game::mem::widget::x), 144u << 16 | 104u);
    EXPECT_EQ(kit::r16(r + game::mem::widget::width), 32);
    EXPECT_EQ(kit::r16(r + game::mem::widget::height), 32);
    EXPECT_EQ(kit::r8(r + game::mem::widget::state), 1);
    EXPECT_EQ(kit::r32(r + game::mem::widget::class_data), 0u);
    const uint32_t c = kit::call(game::RectWidgetInitColour, new_widget(), 1, 2, 3, 4).u32();
    EXPECT_EQ(kit::r32(c + game::mem::widget::red), 0x01020304u);
    EXPECT_EQ(kit::r32(c + game::mem::widget::x), 144u << 16 | 104u);
    // Its update is the children's.
    const uint32_t child = widget_of(recording_class({5}));
    add(c, child);
    EXPECT_EQ(kit::call(fn::rect_update, c).u32(), 0u);
    EXPECT_EQ(rec().calls_of("slot 5").size(), 1u);
    // The child's class was made for slot 5 alone, so the child is taken off before the rectangle
    // is destroyed.
    kit::call(game::WidgetRemoveChild, c, child);
    kit::call(fn::rect_destroy, r, 3);
    kit::call(fn::rect_destroy, c, 3);
    EXPECT_EQ(leaked(), 0u);
}

TEST_F(RectWidgetTest, TheBoxIsCutToTheVisibleRectangleAndTheChildrenAlwaysFollow) {
    using Cut = std::vector<TintedRect>;
    struct Case {
        const char* what;
        int16_t x, y;
        uint16_t width, height;
        w::Rect given;
        float fade;
        uint8_t alpha;
        Cut drawn;
    };
    const Cut none;
    // Touching counts as visible, and a cut box keeps at least one pixel: x 0 with width 50
    // against a clip starting at 50 gives 50 to 51, and height 0 at y 10 gives 10 to 11. The fade
    // scales the colours as well as the alpha and cuts off the fraction: at 0.5, 51 becomes 25 and
    // 255 becomes 127.
    const Case cases[] = {
        {"whole", 10, 10, 100, 50, {0, 0, 320, 240}, 1.0f, 255, {{10, 10, 110, 60, 200, 100, 51, 255}}},
        {"parent clip", 10, 10, 100, 50, {50, 0, 80, 240}, 1.0f, 255, {{50, 10, 80, 60, 200, 100, 51, 255}}},
        {"touching at x + width", 0, 10, 50, 50, {50, 0, 80, 240}, 1.0f, 255, {{50, 10, 51, 60, 200, 100, 51, 255}}},
        {"touching at y + height", 10, 0, 50, 20, {0, 20, 320, 240}, 1.0f, 255, {{10, 20, 60, 21, 200, 100, 51, 255}}},
        {"no height", 10, 10, 50, 0, {0, 0, 320, 240}, 1.0f, 255, {{10, 10, 60, 11, 200, 100, 51, 255}}},
        {"right of the clip", 90, 10, 50, 50, {0, 0, 80, 240}, 1.0f, 255, none},
        {"below the clip", 10, 250, 50, 50, {0, 0, 320, 240}, 1.0f, 255, none},
        {"fade 0", 10, 10, 100, 50, {0, 0, 320, 240}, 0.0f, 255, none},
        {"alpha 0", 10, 10, 100, 50, {0, 0, 320, 240}, 1.0f, 0, none},
        {"fade 0.5", 10, 10, 100, 50, {0, 0, 320, 240}, 0.5f, 255, {{10, 10, 110, 60, 100, 50, 25, 127}}},
    };
    for (const Case& c : cases) {
        rec().clear();
        const uint32_t r = rect_at(c.x, c.y, c.width, c.height);
        kit::w8(r + game::mem::widget::alpha, c.alpha);
        kit::wf32(game::mem::fade, c.fade);
        const uint32_t child = widget_of(recording_class({8}, [](uint8_t*, recomp_context* ctx) {
            return kit::arg_u32(ctx, 1) + 0x100;
        }));
        add(r, child);
        const uint32_t end = kit::call(fn::rect_render, r, kGfx, c.given.left, c.given.top, c.given.right,
                                       c.given.bottom)
                                 .u32();
        EXPECT_EQ(rects(), c.drawn) << c.what;
        // A drawn box moves the display list pointer on by 8 and the child by 0x100, so a hidden
        // box ends at 0x100 and a drawn one at 0x108.
        EXPECT_EQ(end, kGfx + 8 * c.drawn.size() + 0x100) << c.what;
        const auto children = rec().calls_of("slot 8");
        // A box that is out of view or faded out does not hide its children: the child is rendered
        // in those cases too.
        ASSERT_EQ(children.size(), 1u) << c.what;
        // The child gets the rectangle that was passed in, not the box cut from it. The values are
        // compared as 16-bit numbers because that is the width of a coordinate.
        EXPECT_EQ((std::vector<int16_t>{static_cast<int16_t>(children[0].args[2]),
                                        static_cast<int16_t>(children[0].args[3]),
                                        static_cast<int16_t>(children[0].args[4]),
                                        static_cast<int16_t>(children[0].args[5])}),
                  (std::vector<int16_t>{c.given.left, c.given.top, c.given.right, c.given.bottom}))
            << c.what;
    }
    // The rectangle's own clip cuts it too.
    rec().clear();
    kit::wf32(game::mem::fade, 1.0f);
    const uint32_t r = rect_at(10, 10, 100, 50);
    // The order is top, left, right, bottom here, unlike the left, top, right, bottom of the
    // render call. The box 10, 10 to 110, 60 is therefore cut to x 30 to 60 and y 20 to 40.
    kit::call(game::WidgetSetClip, r, 20, 30, 60, 40);
    kit::call(fn::rect_render, r, kGfx, 0, 0, 320, 240);
    EXPECT_EQ(rects(), (std::vector<TintedRect>{{30, 20, 60, 40, 200, 100, 51, 255}}));
}

TEST_F(RectWidgetTest, EachChannelIsConvertedWithItsOwnBound) {
    // A channel at or above its bound has the bound taken off and bit 31 set: the low byte
    // is what remains.
    kit::wf32(data::rect_bounds + 4, 64.0f);  // green
    const uint32_t r = rect_at(0, 0, 10, 10);
    kit::call(fn::rect_render, r, kGfx, 0, 0, 320, 240);
    // Green 100 is over its bound of 64 and leaves 100 - 64 = 36 in the low byte. The other
    // channels come through unchanged, so the word at +4 acts on green alone.
    EXPECT_EQ(rects(), (std::vector<TintedRect>{{0, 0, 10, 10, 200, 36, 51, 255}}));
}

}  // namespace
}  // namespace widgettest
