// ListWidget: its entries array, the pulsing highlight, stacking and scrolling the entries,
// the Up, Down and A callbacks through the default button handlers, drawing, and the two
// edition hooks at the start of its render and update.
#include "game/widgets/widget_fixture.h"
#include "widgets/hooks.h"
#include "memory/memory.h"

namespace widgettest {
namespace {

// ListData fields.
constexpr uint32_t kStep = 0x01, kPeriod = 0x0A, kCounter = 0x0B, kHighlightColour = 0x0C, kScroll = 0x12;
// Here kEntries holds the address of an array of 32-bit widget addresses. Capacity, highlight and
// count are 16-bit fields, while gap and layout are single bytes, so tests must write them with
// the matching width.
constexpr uint32_t kEntries = 0x18, kCapacity = 0x1C, kHighlight = 0x1E, kCount = 0x20, kGap = 0x22, kLayout = 0x23;

// Fixture for lists whose entries are text labels, blocks of a chosen size or recording doubles.
// The helpers read the list's data straight from console memory on every call, so they show the
// current state after an update or a button press, including states the game's own setters would
// not produce.
class ListWidgetTest : public WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        record_draws();
        FontDesc s;
        // Sixteen glyphs, each 5 wide.
        s.widths = std::vector<uint16_t>(16, 5);
        font_ = plant_font(s);
        // The planted character map runs over the widget globals: set them after it.
        kit::w32(game::mem::widget_font, font_);
        kit::wf32(game::mem::fade, 1.0f);
    }
    // The constructor returns the widget it was given, which lets creation and construction be
    // chained. A capacity of 0 is allowed and leaves the list without an array.
    static uint32_t make_list(uint16_t capacity) {
        return kit::call(game::ListWidgetInit, new_widget(), capacity).u32();
    }
    static uint32_t label(const char* text) {
        return kit::call(game::TextLabelInit, new_widget(), kit::alloc_string(text), 400).u32();
    }
    // An entry of the given size (an image widget without image).
    static uint32_t block(uint16_t width, uint16_t height) {
        // An image widget without an image starts at 32 x 32, so both sizes have to be set.
        const uint32_t e = new_image_widget(0);
        kit::call(game::WidgetSetWidth, e, width);
        kit::call(game::WidgetSetHeight, e, height);
        return e;
    }
    static uint32_t append(uint32_t list, uint32_t e) { return kit::call(game::ListAppend, list, e).u32(); }
    // The capacity equals the number of entries, so the list comes back full and a further append
    // would be refused.
    static uint32_t list_of(std::initializer_list<uint32_t> entries) {
        const uint32_t list = make_list(static_cast<uint16_t>(entries.size()));
        for (uint32_t e : entries) EXPECT_EQ(append(list, e), 1u);
        return list;
    }
    static void update(uint32_t list) { EXPECT_EQ(kit::call(fn::list_update, list).u32(), 0u); }
    // A destroy that keeps the widget's memory sets this pointer to 0, so the helpers built on it
    // must not be used after that.
    static uint32_t data(uint32_t list) { return kit::r32(list + game::mem::widget::class_data); }
    static uint16_t highlight(uint32_t list) { return kit::r16(data(list) + kHighlight); }
    static int16_t scroll(uint32_t list) { return kit::rs16(data(list) + kScroll); }
    // Reads the slot without checking it against the count, which lets tests look at vacated
    // slots. The index must stay below the capacity.
    static uint32_t entry(uint32_t list, uint32_t i) { return kit::r32(kit::r32(data(list) + kEntries) + 4 * i); }
    // Reads red, green, blue and alpha as one word, red in the top byte; 0xFFFFFFFF is opaque
    // white.
    static uint32_t colour(uint32_t w) { return kit::r32(w + game::mem::widget::red); }
    static uint32_t highlight_colour(uint32_t list) { return kit::r32(data(list) + kHighlightColour); }
    static uint32_t press(GameFunction handler, uint32_t list) { return kit::call(handler, list, 0, 0).u32(); }

    uint32_t font_ = 0;
};

TEST_F(ListWidgetTest, ANewListIsEmptyOpeningAndWiredToItsButtons) {
    const uint32_t list = new_widget();
    // Junk in every word makes sure that the zeros expected below are written by the constructor
    // and not left over from the allocation.
    for (uint32_t i = 0; i < game::mem::widget::size; i += 4) kit::w32(list + i, 0x5A5A5A5A);
    EXPECT_EQ(kit::call(game::ListWidgetInit, list, 3).u32(), list);
    EXPECT_EQ(kit::r32(list + game::mem::widget::vtable), 0x800D61A0u);
    EXPECT_EQ(kit::call(fn::list_kind, list).u32(), 8u);
    EXPECT_EQ(kit::r8(list + game::mem::widget::state), 1);
    EXPECT_EQ(kit::r32(list + game::mem::widget::x), 0u);
    EXPECT_EQ(kit::r16(list + game::mem::widget::height), 0);
    EXPECT_EQ(kit::rs16(list + game::mem::widget::clip_right), 320);
    EXPECT_EQ(kit::rs16(list + game::mem::widget::clip_bottom), 240);
    // These are the first seven words of the widget. The first two must be cleared; the other five
    // hold the default button callbacks.
    const uint32_t callbacks[7] = {0, 0, 0x800B0480, 0x800B0548, 0x800B061C, 0x800B0624, 0x800B062C};
    for (uint32_t i = 0; i < 7; i++) EXPECT_EQ(kit::r32(list + 4 * i), callbacks[i]) << i;
    const uint32_t d = data(list);
    // Byte 1 is the step, 1. Bytes 2 to 9 hold the pulse's two ends, 100 and 255, for each of the
    // four channels. Byte 10 is the period, 20, and byte 11 the counter, 0. The last four are the
    // starting highlight colour, 225 or 0xE1 per channel, which stays in place until the first
    // pulse.
    const std::vector<uint8_t> head = {10, 1, 100, 255, 100, 255, 100, 255, 100, 255, 20, 0, 225, 225, 225, 225};
    for (uint32_t i = 0; i < head.size(); i++) EXPECT_EQ(kit::r8(d + i), head[i]) << i;
    EXPECT_EQ(scroll(list), 0);
    EXPECT_EQ(kit::r16(d + kCapacity), 3);
    EXPECT_EQ(highlight(list), 0);
    EXPECT_EQ(kit::r16(d + kCount), 0);
    EXPECT_EQ(kit::r8(d + kGap), 0);
    EXPECT_EQ(kit::r8(d + kLayout), 1);
    for (uint32_t i = 0; i < 3; i++) EXPECT_EQ(entry(list, i), 0u);
    // With no capacity there is no array, and its address is 0.
    EXPECT_EQ(kit::r32(data(make_list(0)) + kEntries), 0u);
}

TEST_F(ListWidgetTest, ThePulseSwingsTheHighlightColourBetweenItsEnds) {
    const uint32_t a = label("aa"), b = label("bb"), c = label("cc");
    const uint32_t list = list_of({a, b, c});
    // The counter runs 1 .. 19, turns, runs down to 0 and turns again.
    int counter = 0, step = 1;
    for (int frame = 0; frame < 45; frame++) {
        counter += step;
        // The test keeps its own model of the counter. It turns at 19, one short of the period of
        // 20, and the new direction takes effect in the next frame.
        if (counter == 0 || counter >= 19) step = -step;
        update(list);
        // The distance of 155 over 20 steps is 7.75, of which the whole 7 is used per step. Frame
        // 0 gives 107, and the peak at 19 is 100 + 133 = 233, so the upper end of 255 is not
        // reached.
        const uint32_t v = 100u + 7u * static_cast<uint32_t>(counter);
        ASSERT_EQ(highlight_colour(list), v << 24 | v << 16 | v << 8 | v) << "frame " << frame;
        // The highlighted entry gets the new colour in the same update that computes it, not one
        // frame later.
        EXPECT_EQ(colour(a), highlight_colour(list));
        EXPECT_EQ(colour(b), 0xFFFFFFFFu);  // the list's colour
    }
    EXPECT_EQ(counter, 7);  // 19 up, 19 down, 7 up
    // The highlight alpha is scaled by the list's alpha over 255.
    kit::w8(list + game::mem::widget::alpha, 128);
    update(list);  // counter 8: alpha 156 * 128 / 255
    // Alpha is the last byte of the colour. 156 * 128 / 255 is 78.3, truncated to 78.
    EXPECT_EQ(kit::r8(data(list) + kHighlightColour + 3), 78);
    // Drawn, the highlighted label takes the pulse colour (alpha faded once more by the label).
    rec().clear();
    kit::call(fn::list_render, list, kGfx, 0, 0, 320, 240);
    const auto d = draws();
    // Three labels of two glyphs make six draws: 0 and 1 belong to the highlighted entry, 2 is the
    // first glyph of the next.
    ASSERT_EQ(d.size(), 6u);
    EXPECT_EQ((std::vector<uint32_t>{d[0].r, d[0].g, d[0].b}), (std::vector<uint32_t>{156, 156, 156}));
    EXPECT_EQ(d[2].r, 255u);
}

TEST_F(ListWidgetTest, APeriodOfZeroHoldsThePulseStill) {
    const uint32_t list = list_of({label("aa"), label("bb")});
    kit::w8(data(list) + kPeriod, 0);
    update(list);
    // With the usual period one update would have moved the counter to 1.
    EXPECT_EQ(kit::r8(data(list) + kCounter), 0);
    EXPECT_EQ(kit::r8(data(list) + kStep), 1);
    // This is still the constructor's 225 per channel.
    EXPECT_EQ(highlight_colour(list), 0xE1E1E1E1u);
    EXPECT_EQ(colour(entry(list, 0)), 0xE1E1E1E1u);  // the entries are still laid out
    // One text line of 8 with no gap puts the second label at y 8.
    EXPECT_EQ(kit::rs16(entry(list, 1) + game::mem::widget::y), 8);
}

TEST_F(ListWidgetTest, UpAndDownMoveTheHighlightWrappingAtBothEndsAndAHandsItBack) {
    const uint32_t a = label("aa"), b = label("bb"), c = label("cc");
    const uint32_t list = list_of({a, b, c});
    // The update gives the entries their colours and fixes the pulse. The presses below do not
    // advance it, so one saved colour serves for all steps.
    update(list);
    const uint32_t hl = highlight_colour(list);
    struct Step {
        GameFunction handler;
        uint16_t highlight;
    };
    // Down goes 0, 1, 2 and wraps to 0; Up wraps back to 2, then 1. Left and Right leave the
    // highlight where it is.
    const Step steps[] = {{game::WidgetOnDown, 1}, {game::WidgetOnDown, 2}, {game::WidgetOnDown, 0},
                          {game::WidgetOnUp, 2},   {game::WidgetOnUp, 1},   {game::WidgetOnLeft, 1},
                          {game::WidgetOnRight, 1}};
    const uint32_t entries[3] = {a, b, c};
    for (const Step& s : steps) {
        EXPECT_EQ(press(s.handler, list), 0u);
        EXPECT_EQ(highlight(list), s.highlight);
        // Colours are checked straight after the press: the handler recolours the entries itself,
        // without waiting for an update.
        for (uint16_t i = 0; i < 3; i++)
            EXPECT_EQ(colour(entries[i]), i == s.highlight ? hl : 0xFFFFFFFFu) << "entry " << i;
    }
    EXPECT_EQ(press(game::WidgetOnA, list), b);

    // An empty list: nothing moves, A gives 0.
    const uint32_t empty = make_list(2);
    for (GameFunction h : {game::WidgetOnUp, game::WidgetOnDown, game::WidgetOnA}) EXPECT_EQ(press(h, empty), 0u);
    EXPECT_EQ(highlight(empty), 0);
    // One entry stays highlighted.
    const uint32_t one = list_of({label("aa")});
    press(game::WidgetOnDown, one);
    press(game::WidgetOnUp, one);
    EXPECT_EQ(highlight(one), 0);
}

TEST_F(ListWidgetTest, EntriesStackDownFromTheListAndAreAlignedByTheLayoutFlags) {
    struct Case {
        uint8_t flags;
        int16_t x0, x1;  // of a 40-pixel and a 25-pixel wide entry, the list at x 100
    };
    // Bit 1 puts an entry's left edge on the list's x and wins over bit 2, as the 3 shows. Bit 2
    // alone puts the right edge there: 100 - 40 = 60 and 100 - 25 = 75. With neither bit the entry
    // is centred on x, half its width truncated: 100 - 20 = 80 and 100 - 12 = 88.
    const Case cases[] = {{1, 100, 100}, {2, 60, 75}, {3, 100, 100}, {4, 80, 88}, {0, 80, 88}, {8, 80, 88}};
    for (const Case& c : cases) {
        const uint32_t e0 = block(40, 10), e1 = block(25, 12);
        const uint32_t list = list_of({e0, e1});
        kit::call(game::WidgetSetPosition, list, 100, 50);
        kit::w8(data(list) + kGap, 3);
        kit::call(game::ListSetLayout, list, c.flags | 0x100);  // the low 8 bits only
        EXPECT_EQ(kit::r8(data(list) + kLayout), c.flags);
        // Flag 8 also scrolls the highlighted entry to the centre. Index 5 lies past the two
        // entries, so the y values below stay free of any scroll.
        if (c.flags & 8) kit::w16(data(list) + kHighlight, 5);  // nothing to centre
        update(list);
        EXPECT_EQ(kit::rs16(e0 + game::mem::widget::x), c.x0) << int(c.flags);
        EXPECT_EQ(kit::rs16(e1 + game::mem::widget::x), c.x1) << int(c.flags);
        EXPECT_EQ(kit::rs16(e0 + game::mem::widget::y), 50);
        // The second entry starts after the first and the gap, 50 + 10 + 3 = 63.
        EXPECT_EQ(kit::rs16(e1 + game::mem::widget::y), 63);
        // The gap counts between entries and not after the last one.
        EXPECT_EQ(kit::r16(list + game::mem::widget::height), 10 + 3 + 12);
    }
    // An empty list is 0 high less the gap, in 16 bits.
    const uint32_t empty = make_list(0);
    kit::w8(data(empty) + kGap, 4);
    update(empty);
    EXPECT_EQ(kit::r16(empty + game::mem::widget::height), 0xFFFC);
}

TEST_F(ListWidgetTest, TheHighlightedEntryIsScrolledIntoViewAtTheNextUpdate) {
    struct Case {
        const char* what;
        bool centre;
        int16_t list_y, clip_top, clip_bottom;
        std::vector<uint16_t> heights;
        uint16_t highlight;
        int16_t scroll;
    };
    // In the first row the entry's middle is 130 + 21 / 2 = 140, and -20 brings it to 120. In the
    // second it spans 50 to 112 against a clip bottom of 100, giving -12. In the third it starts
    // at 20 under a clip top of 25, giving 5. In the last it ends at 80, inside the clip, so
    // nothing moves.
    const Case cases[] = {
        {"centred: 21 high at y 130, list at 120", true, 120, 0, 240, {10, 21}, 1, -20},
        {"bottom 12 below the clip", false, 0, 0, 100, {50, 62}, 1, -12},
        {"top 5 above the clip", false, 20, 25, 240, {30}, 0, 5},
        {"inside the clip", false, 20, 0, 240, {30, 30}, 1, 0},
    };
    for (const Case& c : cases) {
        const uint32_t list = make_list(static_cast<uint16_t>(c.heights.size()));
        std::vector<uint32_t> entries;
        for (uint16_t h : c.heights) {
            entries.push_back(block(10, h));
            append(list, entries.back());
        }
        kit::call(game::WidgetSetPosition, list, 0, c.list_y);
        kit::call(game::WidgetSetClip, list, c.clip_top, 0, 320, c.clip_bottom);
        if (c.centre) kit::call(game::ListSetLayout, list, 1 | 8);
        kit::w16(data(list) + kHighlight, c.highlight);
        // The first update places the entries with the old scroll of 0 and then works out the new
        // one, so the entry has not moved yet. The second update applies it.
        update(list);
        EXPECT_EQ(scroll(list), c.scroll) << c.what;
        const uint32_t e = entries[c.highlight];
        const int16_t before = kit::rs16(e + game::mem::widget::y);
        update(list);
        EXPECT_EQ(kit::rs16(e + game::mem::widget::y), before + c.scroll) << c.what;
        EXPECT_EQ(scroll(list), c.scroll) << c.what;               // in view now: no further move
        EXPECT_EQ(kit::rs16(e + game::mem::widget::clip_bottom), c.clip_bottom);  // entries clip with the list's clip
    }
}

TEST_F(ListWidgetTest, TextBoxEntriesWrapInTheListsClipAndAShadowShowsOnlyWhenNotHighlighted) {
    const uint32_t s0 = kit::call(game::ShadowTextBoxInit, new_widget(), kit::alloc_string("aa"), 400).u32();
    const uint32_t s1 = kit::call(game::ShadowTextBoxInit, new_widget(), kit::alloc_string("bb"), 400).u32();
    const uint32_t list = list_of({s0, s1});
    // The clip changes after the entries were appended, so the wrap bounds checked below must come
    // from the update. The arguments are top, left, right, bottom, which makes 30 and 200 the left
    // and right edges.
    kit::call(game::WidgetSetClip, list, 0, 30, 200, 240);
    auto shadow_on = [](uint32_t e) { return kit::r32(kit::r32(e + game::mem::widget::class_data) + 0x1C); };
    auto wrap = [](uint32_t e) {
        const uint32_t d = kit::r32(e + game::mem::widget::class_data);
        return std::make_pair(kit::rs16(d + 0x10), kit::rs16(d + 0x12));
    };
    update(list);
    EXPECT_EQ(shadow_on(s0), 0u);
    EXPECT_EQ(shadow_on(s1), 1u);
    EXPECT_EQ(wrap(s1), std::make_pair(int16_t{30}, int16_t{200}));
    press(game::WidgetOnDown, list);
    // The shadow follows the highlight once the list has been updated after the press.
    update(list);
    EXPECT_EQ(shadow_on(s0), 1u);
    EXPECT_EQ(shadow_on(s1), 0u);
}

TEST_F(ListWidgetTest, AppendTakesTheListsClipAndRefusesWhenFullOrWithoutAnArray) {
    const uint32_t table = recording_class({2, 5}, [](uint8_t*, recomp_context*) { return 4u; });
    const uint32_t list = make_list(2);
    kit::call(game::WidgetSetClip, list, 5, 6, 7, 8);
    const uint32_t a = widget_of(table), b = widget_of(table), c = widget_of(table);
    EXPECT_EQ(append(list, a), 1u);
    EXPECT_EQ(kit::rs16(a + game::mem::widget::clip_top), 5);
    EXPECT_EQ(kit::rs16(a + game::mem::widget::clip_left), 6);
    EXPECT_EQ(kit::rs16(a + game::mem::widget::clip_right), 7);
    EXPECT_EQ(kit::rs16(a + game::mem::widget::clip_bottom), 8);
    EXPECT_EQ(rec().calls_of("slot 5").size(), 1u);  // the entry is updated
    EXPECT_EQ(append(list, b), 1u);
    rec().clear();
    EXPECT_EQ(append(list, c), 0u);
    EXPECT_EQ(kit::r16(data(list) + kCount), 2);
    // A refused entry keeps its own clip, here still the default right edge of 320, and is not
    // updated either.
    EXPECT_EQ(kit::rs16(c + game::mem::widget::clip_right), 320);
    EXPECT_TRUE(rec().calls_of("slot 5").empty());
    const uint32_t none = make_list(0);
    EXPECT_EQ(append(none, c), 0u);
    EXPECT_EQ(kit::r16(data(none) + kCount), 0);
    EXPECT_TRUE(rec().calls_of("slot 5").empty());
}

TEST_F(ListWidgetTest, RemoveClosesTheGapAndLeavesTheHighlightIndex) {
    const uint32_t a = label("aa"), b = label("bb"), c = label("cc");
    const uint32_t list = list_of({a, b, c});
    kit::w16(data(list) + kHighlight, 2);
    EXPECT_EQ(kit::call(game::ListRemove, list, b).u32(), 1u);
    // The entry after the removed one moves down a slot, and the slot it leaves is set to 0.
    EXPECT_EQ((std::vector<uint32_t>{entry(list, 0), entry(list, 1), entry(list, 2)}),
              (std::vector<uint32_t>{a, c, 0}));
    EXPECT_EQ(kit::r16(data(list) + kCount), 2);
    // Index 2 was the last of three entries and now equals the count, so it points at no entry.
    // Remove does not pull it back.
    EXPECT_EQ(highlight(list), 2);
    // Removing a widget that is no longer in the list answers 0.
    EXPECT_EQ(kit::call(game::ListRemove, list, b).u32(), 0u);
    // The highlight past the end: nothing drawn highlighted, Up and Down do nothing.
    update(list);
    EXPECT_EQ(colour(a), 0xFFFFFFFFu);
    EXPECT_EQ(colour(c), 0xFFFFFFFFu);
    // There is no wrap from an index past the end: the highlight stays at 2 until something else
    // sets it.
    press(game::WidgetOnUp, list);
    EXPECT_EQ(highlight(list), 2);
    EXPECT_EQ(kit::call(game::ListRemove, make_list(1), a).u32(), 0u);
    kit::call(game::WidgetDestroy, b, 3);  // no longer the list's
}

TEST_F(ListWidgetTest, RenderDrawsTheEntriesThenTheChildrenWithTheRectangleGiven) {
    const uint32_t table =
        recording_class({2, 8}, [](uint8_t*, recomp_context* ctx) { return kit::arg_u32(ctx, 1) + 0x10; });
    const uint32_t e0 = widget_of(table), e1 = widget_of(table), child = widget_of(table);
    const uint32_t list = list_of({e0, e1});
    // Children are kept apart from entries: this one is added as to any widget and takes no slot
    // in the array, which is already full.
    add(list, child);
    rec().clear();
    // Three draws of 0x10 each, every one starting where the last ended, give 0x30.
    EXPECT_EQ(kit::call(fn::list_render, list, kGfx, 1, 2, 3, 4).u32(), kGfx + 0x30);
    const auto calls = rec().calls_of("slot 8");
    ASSERT_EQ(calls.size(), 3u);
    const uint32_t order[3] = {e0, e1, child};
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(calls[i].args[0], order[i]);
        // The first two arguments are the widget and the write position; the rectangle follows and
        // is passed on unchanged.
        EXPECT_EQ((std::vector<uint32_t>(calls[i].args.begin() + 2, calls[i].args.end())),
                  (std::vector<uint32_t>{1, 2, 3, 4}));
    }
}

uint32_t g_tab_args[4];
// Records the list, the write position, left and right: the last pick skips argument 3, the top,
// and takes argument 4. Answering 1 claims the list as drawn.
uint32_t list_in_tab(uint8_t* rdram, recomp_context* ctx) {
    for (int i = 0; i < 4; i++) g_tab_args[i] = game::abi::arg(rdram, ctx, i == 3 ? 4 : i);
    recomp::set_gpr32(ctx, reg::a1, 0);  // whatever it does with the registers, the end given comes back
    return 1;
}

TEST_F(ListWidgetTest, AListTheEditionDrawsInATabIsNotDrawnAtAll) {
    game::hooks::set(game::hooks::widgets::morva_list_entry_in_tab, list_in_tab);
    const uint32_t table =
        recording_class({2, 8}, [](uint8_t*, recomp_context* ctx) { return kit::arg_u32(ctx, 1) + 0x10; });
    const uint32_t list = list_of({label("aa"), widget_of(table)});
    add(list, widget_of(table));
    rec().clear();
    // The position returned is the one passed in, although the hook has overwritten a1. This
    // differs from the image widget's hook, whose v0 is used as the result.
    EXPECT_EQ(kit::call(fn::list_render, list, kGfx, 1, 2, 300, 4).u32(), kGfx);
    // Neither the entries nor the added child are reached.
    EXPECT_TRUE(rec().calls().empty());
    EXPECT_EQ((std::vector<uint32_t>(g_tab_args, g_tab_args + 4)), (std::vector<uint32_t>{list, kGfx, 1, 300}));
}

uint32_t g_x_seen = 0;
// Notes the x of entry 0 and then sets the highlight to index 2. The offsets 0x18 and 0x1E are
// kEntries and kHighlight. It follows the array without checks, so the list must hold at least
// three entries.
void hover_to_last(uint8_t* rdram, recomp_context* ctx) {
    const uint32_t list = static_cast<uint32_t>(ctx->gpr[reg::a0]);
    const uint32_t d = recomp::mem_u32(rdram, list + game::mem::widget::class_data);
    g_x_seen =
        static_cast<uint16_t>(recomp::mem_s16(rdram, recomp::mem_u32(rdram, recomp::mem_u32(rdram, d + 0x18)) + game::mem::widget::x));
    recomp::mem_u16(rdram, d + 0x1E) = 2;
}

TEST_F(ListWidgetTest, ThePointerHookRunsFirstInAnUpdate) {
    game::hooks::set(game::hooks::widgets::morva_list_hover, hover_to_last);
    const uint32_t a = label("aa"), b = label("bb"), c = label("cc");
    const uint32_t list = list_of({a, b, c});
    // 999 is a marker that the layout overwrites, so seeing it in the hook proves that the hook
    // came before the placement.
    kit::w16(a + game::mem::widget::x, 999);
    update(list);
    EXPECT_EQ(g_x_seen, 999u);  // before the entries were placed
    // The highlight chosen by the hook already counts in the same update.
    EXPECT_EQ(colour(c), highlight_colour(list));
    EXPECT_EQ(colour(a), 0xFFFFFFFFu);
}

TEST_F(ListWidgetTest, DestroyingAListDestroysItsEntriesAndFreesItsArray) {
    uint32_t list = list_of({label("aa"), label("bb"), label("cc")});
    add(list, label("child"));
    // With 3 the widget's own memory is released too, so the list must not be read afterwards. The
    // leak check then covers the entries, their array, the child and the list.
    kit::call(fn::list_destroy, list, 3);
    EXPECT_EQ(leaked(), 0u);
    list = list_of({label("aa")});
    // With 2 the contents are torn down but the widget's memory stays, which is why its fields can
    // still be read below and why it is deleted separately.
    kit::call(fn::list_destroy, list, 2);
    EXPECT_EQ(kit::r32(list + game::mem::widget::class_data), 0u);
    EXPECT_EQ(kit::r32(list + game::mem::widget::vtable), game::mem::base_vtable);
    kit::call(game::operator_delete, list);
    // A list without an array must also be destroyed cleanly, with no entries to walk and an array
    // address of 0.
    kit::call(fn::list_destroy, make_list(0), 3);
    EXPECT_EQ(leaked(), 0u);
}

}  // namespace
}  // namespace widgettest
