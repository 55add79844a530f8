// The smooth-scrolling list (wrapping highlight, glide, breathing colour, BlendColour), the
// list with greyed rows (skipping, wrapping, grey after update, the crash check on an empty
// word, the factory) and the self-closing window group (its count and its callback).
#include "game/hud/window_kit_fixture.h"

namespace kittest {
namespace {

constexpr uint32_t kSmoothVtable = 0x800CE910, kGreyVtable = 0x800CE9E0, kTimedVtable = 0x800CEB90;
constexpr uint32_t kRectRender = 0x800B3418;

// Shared fixture for the three widget kinds. The lists are built in emulated memory by the game's
// own constructors, and the tests read and write their fields through the offsets in game::mem, so
// the helpers below pass plain 32-bit addresses around.
class MenuListsTest : public WindowKitTest {
protected:
    // Each widget kind gets the common slots first and then its own entries for slots 1, 2, 5 and
    // 8, so the specific ones are those that stand. Slot 5 holds the per-frame update and slot 8
    // the render, which the tests also call directly by address.
    void SetUp() override {
        WindowKitTest::SetUp();
        plant_base_slots(kSmoothVtable);
        plant_vtable(kSmoothVtable, {{1, 0x800282F4}, {2, fn::list_kind}, {5, 0x80027C98}, {8, 0x8002809C}});
        plant_base_slots(kGreyVtable);
        plant_vtable(kGreyVtable, {{1, 0x80028814}, {2, fn::list_kind}, {5, 0x8002838C}, {8, fn::list_render}});
        plant_base_slots(kTimedVtable);
        plant_vtable(kTimedVtable, {{1, 0x80029344}, {2, fn::group_kind}, {5, 0x8002938C}, {8, fn::group_render}});
    }
    static uint32_t data(uint32_t list) { return kit::r32(list + game::mem::widget::class_data); }
    static uint16_t highlight(uint32_t list) { return kit::r16(data(list) + game::mem::list_data::highlight); }
    // Builds a list with a row array (second argument 8) and a clip of 0..50. With rows 20 high,
    // two fit whole and a third reaches 60, so longer lists have to scroll. Callers here append at
    // most five rows.
    static uint32_t smooth(uint32_t rows, uint16_t height = 20) {
        const uint32_t list = kit::call(game::SmoothListInit, kit::call(game::operator_new, 124).u32(), 8).u32();
        for (uint32_t i = 0; i < rows; i++) kit::call(game::ListAppend, list, rect_row(height));
        kit::w16(list + game::mem::widget::clip_top, 0);
        kit::w16(list + game::mem::widget::clip_bottom, 50);
        return list;
    }
    // Reads the four colour bytes as one word with red on top, so 10, 20, 30, 40 compares as
    // 0x0A141E28.
    static uint32_t rgba(uint32_t w) { return kit::r32(w + game::mem::widget::red); }
};

TEST_F(MenuListsTest, SmoothListHighlightWraps) {
    const uint32_t list = smooth(3);
    EXPECT_EQ(kit::r32(list + game::mem::widget::vtable), kSmoothVtable);
    // The two sequences run on the same list and the order matters: Up starts from highlight 0 and
    // ends on 2, and Down carries on from that 2, which is why its first expected value is 0.
    const std::pair<GameFunction, std::vector<int>> moves[] = {
        {game::func_80027BE0, {2, 1, 0, 2}},  // Up
        {game::func_80027C10, {0, 1, 2, 0}},  // Down
    };
    for (const auto& [fn, expected] : moves)
        for (int h : expected) {
            kit::call(fn, 0, list);
            EXPECT_EQ(highlight(list), h);
        }
    // With no rows there is no last index to wrap to. The highlight is an unsigned 16-bit field,
    // so a plain step up from 0 would read as 65535.
    const uint32_t empty = smooth(0);
    kit::call(game::func_80027BE0, 0, empty);
    kit::call(game::func_80027C10, 0, empty);
    EXPECT_EQ(highlight(empty), 0);
}

// A row below the clip sets the target once; the glide goes by 10 and stops on the target;
// a highlight moved mid-glide changes nothing until the glide is over.
TEST_F(MenuListsTest, SmoothListGlidesExactlyToTheTarget) {
    const uint32_t list = smooth(5);
    kit::w16(data(list) + game::mem::list_data::highlight, 4);  // rows 80..100, the clip ends at 50
    std::vector<int> current, target;
    for (int frame = 0; frame < 8; frame++) {
        // Moving the highlight back to row 0 at frame 2 leaves the target at -50 (clip end 50
        // minus row end 100) until frame 4 arrives there. Frame 5 then sets the target to 0 and
        // takes its first step, to -40, in the same update.
        if (frame == 2) kit::w16(data(list) + game::mem::list_data::highlight, 0);
        kit::call(game::func_80027C98, list);
        // The offsets are negative while the list is scrolled, so both are read as signed: 0x12 is
        // the current one, 0x16 the target.
        current.push_back(kit::rs16(data(list) + 0x12));
        target.push_back(kit::rs16(data(list) + 0x16));
    }
    EXPECT_EQ(current, (std::vector<int>{-10, -20, -30, -40, -50, -40, -30, -20}));
    EXPECT_EQ(target, (std::vector<int>{-50, -50, -50, -50, -50, 0, 0, 0}));
    EXPECT_EQ(kit::r16(list + game::mem::widget::height), 100);
    // No row array: height 0 and the pulse stands still.
    const uint32_t bare = kit::call(game::SmoothListInit, kit::call(game::operator_new, 124).u32(), 0).u32();
    // A nonzero period gives the pulse something to count towards, so a counter still at 0 shows
    // that the update left it alone.
    kit::w8(data(bare) + game::mem::list_data::pulse_period, 10);
    kit::call(game::func_80027C98, bare);
    EXPECT_EQ(kit::r16(bare + game::mem::widget::height), 0);
    EXPECT_EQ(kit::r8(data(bare) + game::mem::list_data::pulse_counter), 0);
}

// Counter 0 draws the highlighted row exactly in the start colour; its own colour is back
// after the frame; other rows draw in their own.
TEST_F(MenuListsTest, SmoothListRendersTheBreathingColour) {
    const uint32_t list = smooth(2);
    // Two reads are needed: the entries field holds the address of an array, and each word of that
    // array is the address of a row widget.
    const uint32_t row0 = kit::r32(kit::r32(data(list) + game::mem::list_data::entries)), row1 = kit::r32(kit::r32(data(list) + game::mem::list_data::entries) + 4);
    for (uint32_t r : {row0, row1}) kit::w32(r + game::mem::widget::red, 0xC8C8C8FF);
    const uint8_t start[4] = {10, 20, 30, 40};
    // The start colour sits on the even offsets 2, 4, 6 and 8; the other end of the pulse is
    // interleaved on the odd ones, hence the step of 2.
    for (uint32_t i = 0; i < 4; i++) kit::w8(data(list) + 0x02 + 2 * i, start[i]);
    kit::w8(data(list) + game::mem::list_data::pulse_period, 10);
    std::vector<std::pair<uint32_t, uint32_t>> drawn;
    rec().at(kRectRender, "RectRender", 2, [&](uint8_t*, recomp_context* ctx) {
        drawn.push_back({kit::arg_u32(ctx, 0), rgba(kit::arg_u32(ctx, 0))});
        return kit::arg_u32(ctx, 1);
    });
    // Counter 5 of period 10 is halfway between the start colour and 200, 200, 200, 255: 10 and
    // 200 give 105 (0x69), while 40 and 255 give 147.5, cut to 147 (0x93).
    for (const auto& [counter, colour] : std::vector<std::pair<uint8_t, uint32_t>>{{0, 0x0A141E28u}, {5, 0x696E7393u}}) {
        drawn.clear();
        kit::w8(data(list) + game::mem::list_data::pulse_counter, counter);
        kit::call(game::func_8002809C, list, 0x80200000, 0, 0, 320, 240);
        ASSERT_EQ(drawn.size(), 2u);
        EXPECT_EQ(drawn[0], std::make_pair(row0, colour)) << int(counter);
        EXPECT_EQ(drawn[1], std::make_pair(row1, 0xC8C8C8FFu));
        EXPECT_EQ(rgba(row0), 0xC8C8C8FFu);
    }
}

TEST_F(MenuListsTest, BlendColourTruncatesTowardZero) {
    const uint32_t out = kit::alloc(4, 4);
    struct Case {
        uint32_t a, b;
        float t;
        uint32_t result;
    } cases[] = {
        {0xFF000000, 0x64000000, 0.5f, 0xB2000000},  // 255 -> 100 at 0.5: 178
        {0x00FF10FF, 0xFF0010FF, 0.5f, 0x7F8010FF},
        {0x12345678, 0x9ABCDEF0, 0.0f, 0x12345678},
        {0x12345678, 0x9ABCDEF0, 1.0f, 0x9ABCDEF0},
    };
    for (const Case& c : cases) {
        // The float is passed as its raw bits, 0x3F000000 for 0.5, and the result is written
        // through the out address.
        kit::call(game::BlendColour, c.a, c.b, out, std::bit_cast<uint32_t>(c.t));
        EXPECT_EQ(kit::r32(out), c.result) << std::hex << c.a << " " << c.b;
    }
}

// Adds a builder for lists with unavailable rows; the vtables come from the parent fixture's
// SetUp.
class GreyListTest : public MenuListsTest {
protected:
    // A list from the factory, rows marked as given (1 unavailable).
    uint32_t make(const std::vector<uint8_t>& marks, uint32_t parent = 0) {
        const uint32_t grey = kit::alloc(8, 8) + 1;  // need not be word-aligned
        for (uint32_t i = 0; i < 4; i++) kit::w8(grey + i, static_cast<uint8_t>(90 + i));
        // After the parent and the 8 come the position 20, 30, the clip 20, 30, 200, 130, the list
        // colour 250, 240, 230, 220, the flag that keeps the pulse still, and the address of the
        // four grey bytes.
        const uint32_t list = kit::call(game::NewGreyList, parent, 8, 20, 30, 20, 30, 200, 130, 250, 240, 230, 220, 1, grey).u32();
        for (uint8_t m : marks) kit::call(game::GreyListAppend, list, rect_row(10), m);
        // A highlight colour unlike both the list colour and the grey lets the tests tell which of
        // the three a row has taken.
        kit::w32(data(list) + game::mem::list_data::highlight_colour, 0x01020304);
        return list;
    }
    static uint32_t row(uint32_t list, uint32_t i) { return kit::r32(kit::r32(data(list) + game::mem::list_data::entries) + 4 * i); }
};

TEST_F(GreyListTest, FactoryBuildsPlacesAndColours) {
    const uint32_t parent = kit::call(game::WidgetGroupInit, new_widget()).u32();
    const uint32_t list = make({0}, parent);
    EXPECT_EQ(kit::r32(list + game::mem::widget::vtable), kGreyVtable);
    // The grey bytes 90 to 93 read back as one word. Offset 0x7C is 124, just past the size
    // allocated for a smooth list.
    EXPECT_EQ(kit::r32(list + 0x7C), 0x5A5B5C5Du);
    EXPECT_EQ((std::array<int, 6>{kit::rs16(list + game::mem::widget::x), kit::rs16(list + game::mem::widget::y), kit::rs16(list + game::mem::widget::clip_left),
                                  kit::rs16(list + game::mem::widget::clip_top), kit::rs16(list + game::mem::widget::clip_right),
                                  kit::rs16(list + game::mem::widget::clip_bottom)}),
              (std::array<int, 6>{20, 30, 20, 30, 200, 130}));
    EXPECT_EQ(rgba(list), 0xFAF0E6DCu);
    EXPECT_EQ(kit::r32(list + game::mem::widget::parent), parent);
    // The flag: no pulse away from the list colour.
    for (uint32_t i = 0; i < 4; i++) EXPECT_EQ(kit::r8(data(list) + 2 + 2 * i), kit::r8(data(list) + 3 + 2 * i));
    EXPECT_EQ(kit::r32(make({0}) + game::mem::widget::parent), 0u);
}

TEST_F(GreyListTest, HighlightSkipsUnavailableRowsAndWraps) {
    // Only rows 0 and 2 can be chosen, so each call swaps between them in either direction: one
    // way skips row 1, the other wraps round the end.
    const uint32_t list = make({0, 1, 0});
    const std::pair<GameFunction, int> moves[] = {
        {game::func_80028690, 2}, {game::func_80028690, 0}, {game::func_8002866C, 2}, {game::func_8002866C, 0}};
    for (const auto& [fn, expected] : moves) {
        EXPECT_EQ(kit::call(fn, 0, list).u32(), 0u);
        EXPECT_EQ(highlight(list), expected);
        EXPECT_EQ(rgba(row(list, expected)), 0x01020304u);
    }
    // Only one row available: the highlight stays and takes the highlight colour again.
    const uint32_t lone = make({1, 0, 1});
    kit::w16(data(lone) + game::mem::list_data::highlight, 1);
    kit::call(game::func_80028690, 0, lone);
    EXPECT_EQ(highlight(lone), 1);
    EXPECT_EQ(rgba(row(lone, 1)), 0x01020304u);
    // All unavailable: stays; the first-available call gives 0.
    const uint32_t none = make({1, 1, 1});
    // Starting on 2 separates the two outcomes: a move that finds no available row keeps 2, while
    // the first-available call falls back to 0.
    kit::w16(data(none) + game::mem::list_data::highlight, 2);
    kit::call(game::func_8002866C, 0, none);
    EXPECT_EQ(highlight(none), 2);
    kit::call(game::func_800284BC, none);
    EXPECT_EQ(highlight(none), 0);
    kit::call(game::func_800284BC, list);
    EXPECT_EQ(highlight(list), 0);
    const uint32_t later = make({1, 1, 0});
    kit::call(game::func_800284BC, later);
    EXPECT_EQ(highlight(later), 2);
}

TEST_F(GreyListTest, UnavailableRowsAreGreyAfterEveryUpdate) {
    const uint32_t list = make({0, 1, 0});
    // The highlight is put on the unavailable row on purpose: the grey must win over the highlight
    // colour there.
    kit::w16(data(list) + game::mem::list_data::highlight, 1);
    for (int frame = 0; frame < 3; frame++) {
        kit::call(game::func_8002838C, list);
        EXPECT_EQ(rgba(row(list, 1)), 0x5A5B5C5Du);
        EXPECT_NE(rgba(row(list, 0)), 0x5A5B5C5Du);
    }
    // The width from the clip; the height the list widget's own update gives: its rows.
    EXPECT_EQ(kit::r16(list + game::mem::widget::width), 180);
    EXPECT_EQ(kit::r16(list + game::mem::widget::height), 30);
}

TEST_F(GreyListTest, EmptyWordBelowTheCountStopsTheGame) {
    const uint32_t list = make({0, 1, 0});
    // The count stays at 3 while the word for row 1 becomes 0. The move from highlight 0 reaches
    // that row and has to read it to learn whether it is available.
    kit::w32(kit::r32(data(list) + game::mem::list_data::entries) + 4, 0);
    EXPECT_TRUE(kit::crashed([&] { kit::call(game::func_80028690, 0, list); }).has_value());
}

TEST_F(MenuListsTest, TimedGroupClosesAfterItsCountAndCallsBack) {
    // The count is the number of updates that leave the group open; the next one closes it. So 60
    // closes on the 61st update and 0 on the very first.
    for (const auto& [count, open_updates] : std::vector<std::pair<uint32_t, int>>{{60, 60}, {0, 0}, {3, 3}}) {
        SCOPED_TRACE(count);
        const uint32_t g = kit::call(game::TimedGroupInit, kit::call(game::operator_new, 128).u32(), count, 0).u32();
        EXPECT_EQ(kit::r32(g + game::mem::widget::vtable), kTimedVtable);
        // No window list runs here to bring the group to its open state 3, so the test sets it by
        // hand. State 5 is the one the group gives itself when its count has run out.
        kit::w8(g + game::mem::widget::state, 3);
        for (int i = 0; i < open_updates; i++) {
            kit::call(game::func_8002938C, g);
            ASSERT_EQ(kit::r8(g + game::mem::widget::state), 3) << i;
        }
        kit::call(game::func_8002938C, g);
        EXPECT_EQ(kit::r8(g + game::mem::widget::state), 5);
    }
}

// The callback once, when the window list destroys the closed group, with its parent: 0 for a
// window of the list, the parent group for a child; a callback of 0 is silent.
TEST_F(MenuListsTest, TimedGroupCallbackRunsOnceAtDestruction) {
    constexpr uint32_t kCallback = 0x80123400;
    rec().at(kCallback, "Done", 2);
    const uint32_t g = kit::call(game::TimedGroupInit, kit::call(game::operator_new, 128).u32(), 2, kCallback).u32();
    kit::call(game::WidgetListAppend, window_list_, g);
    // The limit of 40 frames keeps a group that never leaves the list from hanging the test; the
    // check after the loop then reports it.
    for (int i = 0; i < 40 && !windows().empty(); i++) {
        list_update();
        drain();
        // While the group is still listed, even if already closing, the callback must not have
        // run.
        if (!windows().empty()) { EXPECT_TRUE(rec().calls_of("Done").empty()); }
    }
    EXPECT_TRUE(windows().empty());
    ASSERT_EQ(rec().calls_of("Done").size(), 1u);
    EXPECT_EQ(rec().calls_of("Done")[0].args, (std::vector<uint32_t>{0, g}));

    // Clearing the record makes the next count of 1 belong to the child alone.
    rec().clear();
    const uint32_t parent = kit::call(game::WidgetGroupInit, new_widget()).u32();
    const uint32_t child = kit::call(game::TimedGroupInit, kit::call(game::operator_new, 128).u32(), 0, kCallback).u32();
    kit::call(game::WidgetAddChild, parent, child);
    // The child is destroyed directly through its slot 1 function, without any update, so the
    // callback depends on destruction and not on the count reaching its end.
    kit::call(game::func_80029344, child, 3);
    ASSERT_EQ(rec().calls_of("Done").size(), 1u);
    EXPECT_EQ(rec().calls_of("Done")[0].args, (std::vector<uint32_t>{parent, child}));
    rec().clear();
    const uint32_t silent = kit::call(game::TimedGroupInit, kit::call(game::operator_new, 128).u32(), 0, 0).u32();
    kit::call(game::func_80029344, silent, 3);
    EXPECT_TRUE(rec().calls_of("Done").empty());
}

}  // namespace
}  // namespace kittest
