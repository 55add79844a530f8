// The HUD minimap: easing, marker greys and fades, finding the current location and switching
// groups, the size switch, the drawing with its clipping, the release of the markers.
#include <gtest/gtest.h>

#include "game/hud/field_hud_fixture.h"
#include "maps/hooks.h"
#include "widgets/hooks.h"
#include "maps/maps.h"
#include "memory/memory.h"
#include "widget_tree.h"

namespace fieldhud {
namespace {

namespace mv = game::mem::map_view;
// Runs the minimap on a map view and a location table planted in console memory. Finding a
// location builds the marker list, picks the current marker and sets the scroll target; updating
// eases scroll and edges and changes the markers' grey, alpha and place; drawing walks background,
// old markers, shown markers and frame. The tests call these in that order and read the results
// from the map view, the markers and the recorded calls. Two tests also compare work done in place
// with the same work done through calls, down to registers and stack words.
constexpr uint32_t kMini = 0x800D9598, kTable = 0x80297000, kGfx = 0x80300000;

// One row of the location table, in the order of its seven halfwords. plant() writes them in this
// order, 14 bytes a row, so the visited mark is at +6 and the picture at +8.
struct Location {
    uint16_t area, sub, group, visited, picture, x, y;
};

class MinimapTest : public FieldHudTest {
protected:
    void SetUp() override {
        // Set before the base SetUp, so that the choice to run the real minimap is already made
        // when the fixture sets itself up.
        double_minimap_ = false;
        FieldHudTest::SetUp();
        game::hooks::reset();
        for (uint32_t i = 0; i < 0xB0; i += 4) kit::w32(kMini + i, 0);
        kit::w32(kMini + mv::shown, 1);
        kit::w32(kMini + mv::data, kTable);
        // The names mislead here: the field called frame holds the background, drawn first, and
        // the one called map holds the window's frame, drawn last.
        kit::w32(kMini + mv::frame, new_image_widget(image_item(0, 16, 16)));
        kit::w32(kMini + mv::map, new_image_widget(image_item(0, 16, 16)));
        // The window runs from 237 to 297 across and from 163 to 223 down, with its centre at
        // (267, 193).
        kit::w16(kMini + mv::anchor_x, 237);
        kit::w16(kMini + mv::anchor_y, 163);
        kit::w16(kMini + mv::width, 60);
        kit::w16(kMini + mv::height, 60);
        // The scroll and margin values differ between the small and large size, so an expected
        // number shows which set was used. Four steps make each step a quarter of the distance.
        const std::pair<uint32_t, float> k[] = {
            {game::mem::k_back_offset, 1.0f}, {game::mem::k_back_width, 2.0f},     {game::mem::k_back_height, 2.0f},
            {game::mem::k_frame_width, 0.0f}, {game::mem::k_frame_height, 0.0f},   {game::mem::k_scroll_steps, 4.0f},
            {game::mem::k_small_margin, 1.0f}, {game::mem::k_small_scroll_x, 5.0f}, {game::mem::k_small_scroll_y, 6.0f},
            {game::mem::k_large_scroll_x, 7.0f}, {game::mem::k_large_scroll_y, 8.0f}, {game::mem::k_large_margin, 2.0f},
            {game::mem::k_size_steps, 4.0f},
        };
        for (const auto& [a, v] : k) kit::wf32(a, v);
    }
    void TearDown() override {
        game::hooks::reset();
        FieldHudTest::TearDown();
    }
    // Writes the rows and then 14 zero bytes, the row that ends the table. With no rows, a search
    // finds the end at once.
    static void plant(std::initializer_list<Location> entries) {
        uint32_t e = kTable;
        for (const Location& l : entries) {
            const uint16_t v[7] = {l.area, l.sub, l.group, l.visited, l.picture, l.x, l.y};
            for (uint32_t i = 0; i < 7; i++) kit::w16(e + 2 * i, v[i]);
            e += 14;
        }
        for (uint32_t i = 0; i < 14; i++) kit::w8(e + i, 0);
    }
    static void find(uint32_t area, uint32_t sub) { kit::call(game::func_8004AF0C, kMini, area, sub); }
    // Runs one frame's update. The table at kTable has no boundary rule, so moving or standing
    // still does not start a new search and the marker lists stay as the test left them.
    static void update(float x = 0, float y = 0, float z = 0) {
        kit::call(game::func_8004A5A8, kMini, game::float_word(x), game::float_word(y), game::float_word(z));
    }
    static uint32_t w(uint32_t offset) { return kit::r32(kMini + offset); }
    static float f(uint32_t offset) { return kit::rf32(kMini + offset); }
    // Follows the next link at +0x4C until it is 0 and returns the markers in list order.
    static std::vector<uint32_t> list(uint32_t offset) {
        std::vector<uint32_t> out;
        for (uint32_t m = w(offset); m != 0; m = kit::r32(m + 0x4C)) out.push_back(m);
        return out;
    }
    static uint32_t index_of(uint32_t marker) { return kit::r8(marker + 0x5C); }
    // Red, green, blue and alpha are four bytes in a row from +0x58, so alpha alone is at +0x5B.
    static std::array<uint8_t, 4> colour(uint32_t m) {
        return {kit::r8(m + 0x58), kit::r8(m + 0x59), kit::r8(m + 0x5A), kit::r8(m + 0x5B)};
    }
};

TEST_F(MinimapTest, FindsTheLocationMakesItsMarkerAndCentresIt) {
    plant({{1, 1, 0, 0, 10, 100, 50}, {1, 2, 0, 0, 11, 120, 60}});
    find(1, 2);
    const auto shown = list(mv::icons);
    // Neither entry was visited before, and only the one just found gets a marker; the other stays
    // hidden.
    ASSERT_EQ(shown.size(), 1u);
    const uint32_t m = shown[0];
    EXPECT_EQ(w(mv::highlight), m);
    EXPECT_EQ(index_of(m), 1u);
    EXPECT_EQ(kit::r16(m + 0x5E), 11u);
    // A new marker starts with the current one's grey but alpha 0, and the updates then fade it
    // in.
    EXPECT_EQ(colour(m), (std::array<uint8_t, 4>{155, 155, 155, 0}));
    EXPECT_EQ(kit::r16(kTable + 14 + 6), 1u);  // now visited
    EXPECT_EQ(w(mv::ready), 1u);
    EXPECT_EQ(f(mv::entry_x), 120.0f);
    EXPECT_EQ(f(mv::entry_y), 60.0f);
    // Window centre minus the entry minus half the 16-pixel marker; the same group glides.
    EXPECT_EQ(f(mv::scroll_target), 237.0f + 30 - 120 - 8);
    // The targets are 139 and 125. Group 0 is also what the cleared map view holds, so no group
    // change takes place: the scroll stays at 0 and gets a step of 139 / 4 = 34.75.
    EXPECT_EQ(f(mv::scroll_target + 4), 163.0f + 30 - 60 - 8);
    EXPECT_EQ(f(mv::scroll), 0.0f);
    EXPECT_EQ(f(mv::scroll_step), (237.0f + 30 - 120 - 8) / 4);

    // Found again while current: nothing changes, not even its colour.
    kit::w8(m + 0x58, 200);
    kit::w8(m + 0x5B, 99);
    kit::w32(kMini + mv::ready, 0);
    find(1, 2);
    EXPECT_EQ(colour(m), (std::array<uint8_t, 4>{200, 155, 155, 99}));
    EXPECT_EQ(w(mv::ready), 0u);
    EXPECT_EQ(list(mv::icons).size(), 1u);
}

TEST_F(MinimapTest, NoEntryOfTheAreaLeavesNoCurrentMarkerAndNothingDrawn) {
    plant({});
    // A stale current marker and a set ready word, both of which the failed search must clear; the
    // drawing then returns its cursor unchanged.
    kit::w32(kMini + mv::highlight, 0x80299000);
    kit::w32(kMini + mv::ready, 1);
    find(1, 1);
    EXPECT_EQ(w(mv::highlight), 0u);
    EXPECT_EQ(w(mv::ready), 0u);
    EXPECT_EQ(kit::call(game::func_8004AD14, kMini, kGfx).u32(), kGfx);
    EXPECT_TRUE(rec().calls_of("BeginImageDrawing").empty());
}

TEST_F(MinimapTest, AnotherGroupReplacesTheMarkersAndJumpsTheScroll) {
    plant({{1, 1, 5, 0, 10, 100, 50}, {1, 3, 5, 1, 12, 110, 50}, {2, 1, 6, 0, 11, 40, 40}});
    find(1, 1);
    EXPECT_EQ(kit::r16(kMini + mv::page), 5u);
    const auto five = list(mv::icons);
    ASSERT_EQ(five.size(), 2u);  // the visited ones of the group, this entry now among them
    EXPECT_EQ(index_of(w(mv::highlight)), 0u);
    // The map view held group 0, so this is a change of group: the scroll is put straight at 159
    // and has no step left to glide.
    EXPECT_EQ(f(mv::scroll), 237.0f + 30 - 100 - 8);
    EXPECT_EQ(f(mv::scroll_step), 0.0f);

    find(2, 1);
    EXPECT_EQ(kit::r16(kMini + mv::page), 6u);
    // The whole list moves over as it is, with the same markers in the same order, and nothing is
    // freed yet.
    EXPECT_EQ(list(mv::old_icons), five);  // fading out
    ASSERT_EQ(list(mv::icons).size(), 1u);
    EXPECT_EQ(index_of(w(mv::highlight)), 2u);
    EXPECT_TRUE(queued().empty());

    // No update has run in between, so it is the second change of group, not a finished fade, that
    // frees them. Only one left group is kept at a time.
    find(1, 1);  // the group that faded out is freed now
    EXPECT_EQ(queued(), (std::vector<std::pair<uint32_t, uint32_t>>{{five[0], 6}, {five[1], 6}}));
}

// Each edge is a value followed by its target at +4 and its step at +8; the scroll keeps x and y
// pairs instead. Scroll goes 3, 6, 9, and with 1 left, less than the step of 3, lands on 10. The
// left edge goes 250, 245, 240, and with 3 left, less than 5, lands on 237, where it stays.
TEST_F(MinimapTest, EasingStepsUntilCloserThanAStepThenSnaps) {
    kit::wf32(kMini + mv::scroll_target, 10.0f);
    kit::wf32(kMini + mv::scroll_step, 3.0f);
    kit::wf32(kMini + mv::left, 250.0f);
    kit::wf32(kMini + mv::left + 4, 237.0f);
    kit::wf32(kMini + mv::left + 8, -5.0f);
    std::vector<float> scroll, left;
    for (int i = 0; i < 4; i++) {
        update();
        scroll.push_back(f(mv::scroll));
        left.push_back(f(mv::left));
    }
    EXPECT_EQ(scroll, (std::vector<float>{3, 6, 9, 10}));
    EXPECT_EQ(left, (std::vector<float>{245, 240, 237, 237}));
}

// The table is chosen around the points where the rule changes. A current marker above 165 darkens
// by 10; at 165 or below it brightens by 10 until its new alpha reaches 155, and then it is set to
// 155. So 165 with alpha 145 gives 155, but with alpha 144 gives 175. Its alpha rises by 10 up to
// 255. The others move by 10 towards grey 96 and alpha 128 from either side.
TEST_F(MinimapTest, MarkersGreyAndFadeByTheTableAndMoveWithTheScroll) {
    plant({{1, 1, 5, 1, 10, 100, 50}, {1, 3, 5, 1, 12, 110, 70}});
    find(1, 1);
    const uint32_t current = w(mv::highlight);
    // Picks the marker that is not current without relying on the order in which the search built
    // the list.
    const uint32_t other = list(mv::icons)[0] == current ? list(mv::icons)[1] : list(mv::icons)[0];
    struct Case {
        bool current;
        uint8_t r, a, g, na;
    } cases[] = {
        {true, 166, 100, 156, 110}, {true, 165, 145, 155, 155}, {true, 165, 144, 175, 154}, {true, 20, 244, 155, 254},
        {true, 20, 245, 155, 255}, {true, 20, 100, 30, 110},   {false, 107, 139, 97, 129}, {false, 106, 138, 96, 128}, {false, 86, 118, 96, 128},
        {false, 85, 117, 95, 127},
    };
    for (const Case& c : cases) {
        const uint32_t m = c.current ? current : other;
        kit::w8(m + 0x58, c.r);
        kit::w8(m + 0x5B, c.a);
        update();
        EXPECT_EQ(colour(m), (std::array<uint8_t, 4>{c.g, c.g, c.g, c.na})) << c.current << " " << +c.r << " " << +c.a;
    }
    kit::wf32(kMini + mv::scroll, 7.5f);
    kit::wf32(kMini + mv::scroll + 4, -2.5f);
    // The target equals the scroll, so the easing leaves it where it is and the places below come
    // from exactly 7.5 and -2.5.
    kit::wf32(kMini + mv::scroll_target, 7.5f);
    kit::wf32(kMini + mv::scroll_target + 4, -2.5f);
    update();
    // The fraction is dropped: 110 + 7.5 gives 117 and 70 - 2.5 gives 67.
    EXPECT_EQ(kit::rs16(other + 0x60), 117);
    EXPECT_EQ(kit::rs16(other + 0x62), 67);
    EXPECT_EQ(kit::rs16(current + 0x60), 107);
    EXPECT_EQ(kit::rs16(current + 0x62), 47);
}

TEST_F(MinimapTest, MarkersOfALeftGroupFadeOut) {
    plant({{1, 1, 5, 1, 10, 100, 50}, {1, 3, 5, 1, 12, 110, 70}, {2, 1, 6, 1, 11, 40, 40}});
    find(1, 1);
    find(2, 1);
    const auto old = list(mv::old_icons);
    ASSERT_EQ(old.size(), 2u);
    // Left markers lose 10 alpha a frame, so 50 becomes 40 and 10 reaches 0 exactly.
    kit::w8(old[0] + 0x5B, 50);
    kit::w8(old[1] + 0x5B, 10);
    update();
    EXPECT_EQ(kit::r8(old[0] + 0x5B), 40u);
    EXPECT_EQ(kit::r8(old[1] + 0x5B), 0u);
}

// Requests 0 and 1 ask for the small and large size and do nothing when it is already on, 2
// switches to the other size, and 7 applies the present one again. The snapshots cover 0x2C words,
// the 0xB0 bytes that SetUp clears, so a change to any field shows.
TEST_F(MinimapTest, SizeSwitchTogglesAndASameModeRequestChangesNothing) {
    plant({{1, 1, 5, 1, 10, 100, 50}});
    find(1, 1);
    kit::wf32(kMini + mv::left, 237.0f);
    kit::wf32(kMini + mv::top, 163.0f);
    kit::wf32(kMini + mv::right, 297.0f);
    kit::wf32(kMini + mv::bottom, 223.0f);
    kit::wf32(kMini + mv::right + 4, 297.0f);
    std::array<uint32_t, 0x2C> before{};
    for (uint32_t i = 0; i < before.size(); i++) before[i] = w(4 * i);

    kit::call(game::func_8004B6F0, kMini, 0);
    for (uint32_t i = 0; i < before.size(); i++) EXPECT_EQ(w(4 * i), before[i]) << 4 * i;

    kit::call(game::func_8004B6F0, kMini, 2);
    EXPECT_EQ(kit::r8(kMini + mv::style), 1u);
    EXPECT_EQ(kit::rs16(kMini + mv::anchor_x), 177);
    EXPECT_EQ(kit::rs16(kMini + mv::anchor_y), 52);
    EXPECT_EQ(kit::r16(kMini + mv::width), 120u);
    EXPECT_EQ(f(mv::left + 4), 177.0f);
    EXPECT_EQ(f(mv::top + 4), 52.0f);
    EXPECT_EQ(f(mv::bottom + 4), 172.0f);
    // 177 + 120 is 297, the small window's right edge as well, so the window grows to the left and
    // upwards while its right side stays put.
    EXPECT_EQ(f(mv::right + 4), 297.0f);
    EXPECT_EQ(f(mv::left + 8), (177.0f - 237.0f) / 4);
    // The large size uses its fixed scroll even though a marker is current; only the small size
    // centres on it.
    EXPECT_EQ(f(mv::scroll_target), 7.0f);
    EXPECT_EQ(f(mv::scale + 4), 2.0f);
    const std::array<uint32_t, 0x2C> large = [] {
        std::array<uint32_t, 0x2C> a{};
        for (uint32_t i = 0; i < a.size(); i++) a[i] = w(4 * i);
        return a;
    }();
    kit::call(game::func_8004B6F0, kMini, 1);
    for (uint32_t i = 0; i < large.size(); i++) EXPECT_EQ(w(4 * i), large[i]) << 4 * i;

    kit::call(game::func_8004B6F0, kMini, 2);
    EXPECT_EQ(kit::r8(kMini + mv::style), 0u);
    EXPECT_EQ(kit::rs16(kMini + mv::anchor_x), 237);
    EXPECT_EQ(kit::r16(kMini + mv::height), 60u);
    EXPECT_EQ(f(mv::bottom + 4), 223.0f);
    EXPECT_EQ(f(mv::scale + 4), 1.0f);
    EXPECT_EQ(f(mv::scroll_target), 237.0f + 30 - 100 - 8);  // centred on the current marker

    // With no current marker there is nothing to centre on, so the small size falls back to its
    // fixed scroll of 5 and 6.
    kit::w32(kMini + mv::highlight, 0);
    kit::call(game::func_8004B6F0, kMini, 7);  // re-applies the small mode
    EXPECT_EQ(kit::r8(kMini + mv::style), 0u);
    EXPECT_EQ(f(mv::scroll_target), 5.0f);
    EXPECT_EQ(f(mv::scroll_target + 4), 6.0f);
}

TEST_F(MinimapTest, DrawingClipsMarkersToTheGlidingEdgesNotTheBackgroundOrFrame) {
    plant({{1, 1, 5, 1, 10, 100, 50}, {1, 3, 5, 1, 12, 110, 70}, {2, 1, 6, 1, 11, 40, 40}});
    find(1, 1);
    find(2, 1);
    const uint32_t table = recording_class({8}, [](uint8_t*, recomp_context* ctx) { return kit::arg_u32(ctx, 1) + 8; });
    const uint32_t back = w(mv::frame), frame = w(mv::map);
    const auto old = list(mv::old_icons), shown = list(mv::icons);
    // The word at +0x78 is the object's class table. Replacing it sends the render slot of these
    // five objects to the recorder, whose double moves the list on by 8.
    for (uint32_t m : {back, frame, old[0], old[1], shown[0]}) kit::w32(m + 0x78, table);
    // Edges between whole pixels, as they are during a glide. The markers get them with the
    // fraction dropped: 200.7 becomes 200 and 221.9 becomes 221.
    kit::wf32(kMini + mv::left, 200.7f);
    kit::wf32(kMini + mv::top, 120.2f);
    kit::wf32(kMini + mv::right, 297.0f);
    kit::wf32(kMini + mv::bottom, 221.9f);
    kit::w16(game::mem::minimap_dirty, 3);
    // Static, because the hook is a lambda without captures and can still reach a static local.
    static uint32_t end_got;
    game::hooks::set(game::hooks::maps::morva_minimap_begin, [](uint8_t*, recomp_context* ctx) { ctx->gpr[reg::a1] += 16; });
    game::hooks::set(game::hooks::maps::morva_minimap_end, [](uint8_t*, recomp_context*, uint32_t cursor) {
        end_got = cursor;
        return cursor + 24;
    });
    // 16 from the begin hook, 8 from BeginImageDrawing, 8 for each of the five objects and 24 from
    // the end hook. The end hook itself is handed the cursor before its own 24.
    EXPECT_EQ(kit::call(game::func_8004AD14, kMini, kGfx).u32(), kGfx + 16 + 8 + 5 * 8 + 24);
    EXPECT_EQ(end_got, kGfx + 16 + 8 + 5 * 8);
    EXPECT_EQ(kit::r16(game::mem::minimap_dirty), 0u);
    const auto begin = rec().calls_of("BeginImageDrawing");
    ASSERT_EQ(begin.size(), 1u);
    EXPECT_EQ(begin[0].args, (std::vector<uint32_t>{kGfx + 16, 6, 320, 240}));
    const auto renders = rec().calls_of("slot 8");
    ASSERT_EQ(renders.size(), 5u);
    const std::vector<std::vector<uint32_t>> want = {
        {back, 0, 0, 320, 240}, {old[0], 200, 120, 297, 221}, {old[1], 200, 120, 297, 221},
        {shown[0], 200, 120, 297, 221}, {frame, 0, 0, 320, 240}};
    for (size_t i = 0; i < want.size(); i++) {
        const auto& a = renders[i].args;
        // Argument 1, the list cursor, is left out because it differs from object to object; the
        // rest is the object and its clip rectangle.
        EXPECT_EQ((std::vector<uint32_t>{a[0], a[2], a[3], a[4], a[5]}), want[i]) << i;
    }
}

// A marker class with a colour setter of its own: that setter is called for every marker, with
// one grey for the three colours, and the base class's is not worked in its place.
TEST_F(MinimapTest, AMarkerClassWithItsOwnColourSetterHasItCalled) {
    plant({{1, 1, 5, 1, 10, 100, 50}, {1, 3, 5, 1, 12, 110, 70}});
    find(1, 1);
    const std::vector<uint32_t> markers = list(mv::icons);
    ASSERT_EQ(markers.size(), 2u);
    const uint32_t table = recording_class({game::widgets::slot_set_colour});
    for (uint32_t m : markers) {
        kit::w32(m + 0x78, table);
        // The recorded setter writes no colour, so a byte still at 120 after the update shows that
        // nothing else wrote it.
        kit::w8(m + 0x58, 120);
    }
    update();
    const auto calls = rec().calls_of("slot 9");
    ASSERT_EQ(calls.size(), markers.size());
    for (size_t i = 0; i < calls.size(); i++) {
        const auto& a = calls[i].args;
        EXPECT_EQ(a[0], markers[i]);
        EXPECT_EQ(a[1], a[2]);
        EXPECT_EQ(a[1], a[3]);
        EXPECT_EQ(kit::r8(markers[i] + 0x58), 120) << "the base class's setter wrote the colour";
    }
}

// The markers' colour and place setters, and the pictures' drawing of no children, run in
// place while those functions are unpatched. Each one patched with a double doing its work is
// called instead, and the frame leaves the same console memory (markers, display list, the
// stack words below sp) and argument registers as the in-place run.
TEST_F(MinimapTest, SettersAndChildDrawingInPlaceLeaveWhatTheCallsLeave) {
    plant({{1, 1, 5, 1, 10, 100, 50}, {1, 3, 5, 1, 12, 110, 70}});
    find(1, 1);
    record_draws();
    // The window is opened to the whole 320 x 240 screen, so that both markers are drawn and none
    // is cut away.
    kit::wf32(kMini + mv::right, 320.0f);
    kit::wf32(kMini + mv::bottom, 240.0f);
    const std::vector<uint32_t> markers = list(mv::icons);
    ASSERT_EQ(markers.size(), 2u);
    struct Snapshot {
        std::vector<uint8_t> memory;
        std::vector<uint64_t> words;  // argument registers, v0, the drawing calls' arguments
        bool operator==(const Snapshot&) const = default;
    };
    // Runs one update and one drawing from the same starting state and collects what they leave.
    // The markers' grey, alpha and place are set back first, since a second frame would otherwise
    // start from the first one's results and the snapshots could not match.
    const auto frame = [&] {
        for (uint32_t m : markers) {
            kit::w8(m + 0x58, 120);
            kit::w8(m + 0x5B, 130);
            // One word covers both x at +0x60 and y at +0x62.
            kit::w32(m + 0x60, 0);
        }
        // The stack words below sp start cleared, so that only this frame's words are compared.
        const uint32_t sp = static_cast<uint32_t>(kit::last_context().gpr[reg::sp]);
        kit::write_bytes(sp - 0x400, std::vector<uint8_t>(0x400).data(), 0x400);
        Snapshot s;
        const auto keep = [&](uint32_t from, uint32_t size) {
            const std::vector<uint8_t> b = kit::read_bytes(from, size);
            s.memory.insert(s.memory.end(), b.begin(), b.end());
        };
        // Taken twice, after the update and after the drawing, because the second call overwrites
        // what the first left. Registers are kept at their full 64 bits, so a different upper half
        // counts as a difference too.
        const auto registers = [&] {
            const recomp_context& c = kit::last_context();
            for (int r : {reg::a0, reg::a1, reg::a2, reg::a3, reg::v0}) s.words.push_back(c.gpr[r]);
            keep(static_cast<uint32_t>(c.gpr[reg::sp]) - 0x100, 0x100);
        };
        // The recorder keeps the calls of earlier frames, so only those after this count belong to
        // the snapshot.
        const size_t drawn = rec().calls_of("DrawImageRegion").size();
        update();
        registers();
        s.words.push_back(kit::call(game::func_8004AD14, kMini, kGfx).v0);
        registers();
        for (uint32_t m : markers) keep(m, 0x7C);
        const auto draws = rec().calls_of("DrawImageRegion");
        for (size_t i = drawn; i < draws.size(); i++)
            s.words.insert(s.words.end(), draws[i].args.begin(), draws[i].args.end());
        return s;
    };
    static uint32_t calls;
    struct Case {
        const char* name;
        GameFunction original, stand_in;
        uint32_t calls;
    } cases[] = {
        {"WidgetSetColour", game::WidgetSetColour,
         [](uint8_t*, recomp_context* ctx) {
             calls++;
             kit::colour_widget_as_called(ctx);
         },
         2},
        {"WidgetSetPosition", game::WidgetSetPosition,
         [](uint8_t*, recomp_context* ctx) {
             calls++;
             kit::w16(kit::arg_u32(ctx, 0) + 0x60, static_cast<uint16_t>(kit::arg_u32(ctx, 1)));
             kit::w16(kit::arg_u32(ctx, 0) + 0x62, static_cast<uint16_t>(kit::arg_u32(ctx, 2)));
         },
         4},
        {"WidgetRenderChildren", game::WidgetRenderChildren,
         [](uint8_t*, recomp_context* ctx) {
             calls++;
             // Drawing no children adds nothing to the list, so the cursor goes back as it came
             // in.
             recomp::set_gpr32(ctx, reg::v0, kit::arg_u32(ctx, 1));
         },
         4},
    };
    // Taken before any function is replaced, so this is the run that does the work in place and
    // the measure for the others.
    const Snapshot in_place = frame();
    EXPECT_NE(kit::r8(markers[0] + 0x58), 120) << "the markers were greyed";
    EXPECT_EQ(rec().calls_of("DrawImageRegion").size(), 4u) << "the background, the frame and both markers drawn";
    for (const Case& c : cases) {
        calls = 0;
        // Lives for one pass of the loop, so only one function is replaced at a time and a
        // mismatch points to it.
        kit::Doubles doubles;
        doubles.replace(c.original, c.stand_in);
        EXPECT_TRUE(frame() == in_place) << c.name;
        EXPECT_EQ(calls, c.calls) << c.name;
    }
}

// Markers whose class renders with ImageWidgetRender are drawn in place of the call. Each case
// draws a frame so and again with the markers in a class whose render slot is a function that
// calls ImageWidgetRender, which the frame must call: both leave the same display list, drawing
// calls, stack words below sp and registers. Cases cut the picture on each side, leave it out,
// fade or tint it, give it a child, move the object the call gets off a word boundary (a slot
// delta of 2), and set the picture hook. The window's frame, drawn after the markers, renders
// through a stand-in that writes nothing, so that the stack words the last marker leaves are
// compared too. With ImageWidgetRender patched, the stand-in is called.
TEST_F(MinimapTest, MarkersDrawnInPlaceLeaveWhatTheirRenderCallsLeave) {
    plant({{1, 1, 5, 1, 10, 100, 50}, {1, 3, 5, 1, 12, 110, 70}});
    find(1, 1);
    record_draws();
    const std::vector<uint32_t> markers = list(mv::icons);
    ASSERT_EQ(markers.size(), 2u);
    // A 16 x 16 picture at an address whose low half, read as the bottom of a clip, lies below
    // the window: off a word boundary the picture word and the clip's bottom share two bytes.
    const uint32_t marker = markers[0], picture = kTable + 0x800;
    kit::w16(picture + 0x0A, 16);
    kit::w16(picture + 0x0C, 16);
    const uint32_t child = new_image_widget(image_item(0, 4, 4));
    // The high half is x = 0x78 and the low half y = 0x64.
    kit::w32(child + 0x60, 0x00780064);  // at 120, 100, inside the window
    constexpr uint32_t kWrapper = 0x80F80000;
    kit::Doubles wrapper;
    wrapper.at(kWrapper, [](uint8_t* rdram, recomp_context* ctx) { game::ImageWidgetRender(rdram, ctx); });
    constexpr uint32_t kQuiet = 0x80F80100;
    wrapper.at(kQuiet, [](uint8_t*, recomp_context* ctx) { recomp::set_gpr32(ctx, reg::v0, static_cast<uint32_t>(ctx->gpr[reg::a1])); });
    // A class table has 32 slots of 8 bytes: a halfword delta added to the object's address, and
    // the function's address at +4. The render function is slot 8, so its address is at 8 * 8 + 4.
    const uint32_t window_frame = kit::r32(kMini + mv::map), quiet_class = kit::alloc(8 * 32, 8);
    for (uint32_t i = 0; i < 8 * 32; i += 4) kit::w32(quiet_class + i, kit::r32(game::mem::image_vtable + i));
    kit::w32(quiet_class + 8 * 8 + 4, kQuiet);
    // A copy of the picture class with a render slot delta, rendering through the wrapper or not.
    const auto copy_class = [](int16_t delta, bool wrapped) {
        const uint32_t table = kit::alloc(8 * 32, 8);
        for (uint32_t i = 0; i < 8 * 32; i += 4) kit::w32(table + i, kit::r32(game::mem::image_vtable + i));
        kit::w16(table + 8 * 8, static_cast<uint16_t>(delta));
        if (wrapped) kit::w32(table + 8 * 8 + 4, kWrapper);
        return table;
    };
    using Hook = uint32_t (*)(uint8_t*, recomp_context*);
    // Returns 0, which lets the drawing go on with the changed alpha and left edge. The in-place
    // path therefore has to read both after the hook, not before.
    const Hook greying = [](uint8_t* rdram, recomp_context* ctx) -> uint32_t {
        recomp::mem_u8(rdram, static_cast<uint32_t>(ctx->gpr[reg::a0]) + 0x5B) = 77;
        recomp::set_gpr32(ctx, reg::a2, 125);  // and the rectangle's left moved in
        return 0;
    };
    // Returns 1, which says the hook has drawn the picture itself, and v0 is then taken as the new
    // end of the list. This is why its case expects no drawing calls.
    const Hook drawing = [](uint8_t*, recomp_context* ctx) -> uint32_t {
        recomp::set_gpr32(ctx, reg::v0, static_cast<uint32_t>(ctx->gpr[reg::a1]) + 100);
        return 1;
    };
    // Hooks that give every picture one colour and change the fade or the green bound before
    // each: a picture's tint is that of its own colour, fade and bounds, never the one before.
    const Hook halving = [](uint8_t* rdram, recomp_context* ctx) -> uint32_t {
        recomp::mem_u32(rdram, static_cast<uint32_t>(ctx->gpr[reg::a0]) + 0x58) = 0x80808080u;
        recomp::store_f32(rdram, game::mem::fade, recomp::load_f32(rdram, game::mem::fade) * 0.5f);
        return 0;
    };
    // Switches the green bound between 100 and 2147483648 from one picture to the next; the green
    // of 128 lies between the two.
    const Hook bounding = [](uint8_t* rdram, recomp_context* ctx) -> uint32_t {
        recomp::mem_u32(rdram, static_cast<uint32_t>(ctx->gpr[reg::a0]) + 0x58) = 0x80808080u;
        const uint32_t green = game::mem::image_thresholds + 4;
        recomp::store_f32(rdram, green, recomp::load_f32(rdram, green) == 100.0f ? 2147483648.0f : 100.0f);
        return 0;
    };
    constexpr float kBound = 2147483648.0f;
    // The window is 100 to 200 across and 80 to 180 down. A 16-wide picture at x = 92 loses 8
    // columns; at 84 it ends at 100, on the edge, and is not drawn, which leaves 2 calls. With a
    // child inside the window the count is 4, or 3 when the marker has no picture of its own.
    struct Case {
        const char* name;
        int16_t x, y;
        uint16_t width, height;
        uint8_t alpha;
        int16_t delta;
        float fade, green_bound;
        bool no_picture, with_child, own_clip;
        Hook hook;
        size_t draws;  // of the frame: the background, the other marker and this one
    } cases[] = {
        {"inside", 120, 100, 16, 16, 200, 0, 1.0f, kBound, false, false, false, nullptr, 3},
        {"cut on the left", 92, 100, 16, 16, 200, 0, 1.0f, kBound, false, false, false, nullptr, 3},
        {"cut at the top", 120, 75, 16, 16, 200, 0, 1.0f, kBound, false, false, false, nullptr, 3},
        {"cut on the right", 190, 100, 16, 16, 200, 0, 1.0f, kBound, false, false, false, nullptr, 3},
        {"cut at the bottom", 120, 171, 16, 16, 200, 0, 1.0f, kBound, false, false, false, nullptr, 3},
        {"stretched and cut on every side", 50, 40, 250, 200, 200, 0, 1.0f, kBound, false, false, false, nullptr, 3},
        {"its own clip, narrower", 120, 100, 16, 16, 200, 0, 1.0f, kBound, false, false, true, nullptr, 3},
        {"touching the left edge", 84, 100, 16, 16, 200, 0, 1.0f, kBound, false, false, false, nullptr, 2},
        {"outside", 300, 100, 16, 16, 200, 0, 1.0f, kBound, false, false, false, nullptr, 2},
        {"clear", 120, 100, 16, 16, 0, 0, 1.0f, kBound, false, false, false, nullptr, 2},
        {"faded, green past its bound", 120, 100, 16, 16, 200, 0, 0.5f, 20.0f, false, false, false, nullptr, 3},
        {"no picture, a child", 120, 100, 16, 16, 200, 0, 1.0f, kBound, true, true, false, nullptr, 3},
        {"a child", 120, 100, 16, 16, 200, 0, 1.0f, kBound, false, true, false, nullptr, 4},
        {"off a word boundary", 120, 100, 16, 16, 200, 2, 1.0f, kBound, false, false, false, nullptr, 3},
        {"a hook that greys and cuts", 120, 100, 16, 16, 200, 0, 1.0f, kBound, false, false, false, greying, 3},
        {"a hook that halves the fade", 120, 100, 16, 16, 200, 0, 1.0f, kBound, false, false, false, halving, 3},
        {"a hook that moves a bound", 120, 100, 16, 16, 200, 0, 1.0f, kBound, false, false, false, bounding, 3},
        {"a hook that draws", 120, 100, 16, 16, 200, 0, 1.0f, kBound, false, false, false, drawing, 0},
    };
    // The fields the picture reads, written at the object the call gets.
    const auto fields = [](uint32_t self, int16_t x, int16_t y, uint16_t width, uint16_t height, uint32_t colour,
                           uint32_t image, uint32_t first_child, bool own_clip) {
        for (uint32_t i = 0; i < 4; i++) kit::w8(self + 0x58 + i, static_cast<uint8_t>(colour >> (24 - 8 * i)));
        // Wide enough to cut nothing on this screen, so unless own_clip is set the window's edges
        // alone decide what is cut.
        const int16_t wide = 1000;
        const std::pair<uint32_t, int16_t> halves[] = {
            {0x60, x}, {0x62, y}, {0x64, own_clip ? int16_t{125} : int16_t{-wide}}, {0x66, own_clip ? int16_t{131} : wide},
            {0x68, own_clip ? int16_t{103} : int16_t{-wide}}, {0x6A, own_clip ? int16_t{109} : wide},
            {0x74, static_cast<int16_t>(width)}, {0x72, static_cast<int16_t>(height)}};
        for (const auto& [at, v] : halves) kit::w16(self + at, static_cast<uint16_t>(v));
        // Written after the halves on purpose: with a delta of 2 this word and the clip's bottom
        // share bytes, and the later write is the one that stands.
        kit::w32(self + 0x6C, image);
        kit::w32(self + 0x50, first_child);
    };
    struct Snapshot {
        std::vector<uint8_t> memory;
        std::vector<uint64_t> words;  // the list end, registers, the drawing calls' arguments
        bool operator==(const Snapshot&) const = default;
    };
    // Sets every input of the drawing again, since hooks and earlier cases change the fade, the
    // bound and the markers, then draws once and collects the results.
    const auto frame = [&](const Case& c, uint32_t table, bool quiet_frame = true) {
        kit::w32(window_frame + 0x78, quiet_frame ? quiet_class : game::mem::image_vtable);
        kit::wf32(kMini + mv::left, 100.0f);
        kit::wf32(kMini + mv::top, 80.0f);
        kit::wf32(kMini + mv::right, 200.0f);
        kit::wf32(kMini + mv::bottom, 180.0f);
        kit::wf32(game::mem::fade, c.fade);
        kit::wf32(game::mem::image_thresholds + 4, c.green_bound);
        for (uint32_t m : markers) kit::w32(m + 0x78, table);
        const uint32_t d = static_cast<uint32_t>(c.delta);
        // The delta is added here as the call adds it, so the fields lie where the render function
        // looks for them and not at the marker's own start.
        fields(markers[1] + d, 150, 120, 16, 16, 0x80808080u, picture, 0, false);  // the other marker
        fields(marker + d, c.x, c.y, c.width, c.height, 0xC8643200u | c.alpha, c.no_picture ? 0 : picture,
               c.with_child ? child : 0, c.own_clip);
        const uint32_t sp = static_cast<uint32_t>(kit::last_context().gpr[reg::sp]);
        kit::write_bytes(sp - 0x400, std::vector<uint8_t>(0x400).data(), 0x400);
        const size_t drawn = rec().calls_of("DrawImageRegion").size();
        Snapshot s;
        s.words.push_back(kit::call(game::func_8004AD14, kMini, kGfx).v0);
        const recomp_context& ctx = kit::last_context();
        for (int r : {reg::a0, reg::a1, reg::a2, reg::a3, reg::v0, reg::sp}) s.words.push_back(ctx.gpr[r]);
        s.memory = kit::read_bytes(sp - 0x400, 0x400);
        const auto draws = rec().calls_of("DrawImageRegion");
        // Lands at index 7, after the list end and six registers, which is where the check on the
        // number of draws reads it. Adding a register above would move it.
        s.words.push_back(draws.size() - drawn);
        for (size_t i = drawn; i < draws.size(); i++)
            s.words.insert(s.words.end(), draws[i].args.begin(), draws[i].args.end());
        return s;
    };
    for (const Case& c : cases) {
        game::hooks::Override hook(game::hooks::widgets::morva_image_widget_draw,
                                   c.hook != nullptr ? c.hook : game::hooks::widgets::morva_image_widget_draw.own());
        // The marker class keeps its usual render function here, so the frame may draw in place;
        // the second run differs only in going through the wrapper.
        const Snapshot in_place = frame(c, copy_class(c.delta, false));
        EXPECT_EQ(in_place.words[7], c.draws) << c.name;
        EXPECT_TRUE(frame(c, copy_class(c.delta, true)) == in_place) << c.name;
    }
    static uint32_t stand_ins;
    stand_ins = 0;
    kit::Doubles patched;
    patched.replace(game::ImageWidgetRender, [](uint8_t*, recomp_context* ctx) {
        stand_ins++;
        recomp::set_gpr32(ctx, reg::v0, static_cast<uint32_t>(ctx->gpr[reg::a1]));
    });
    // The window's frame goes back to the normal picture class for this run, so its call is
    // counted along with the other three.
    frame(cases[0], game::mem::image_vtable, false);
    EXPECT_EQ(stand_ins, 2u + 2u) << "the background, the frame and both markers";
}

// The old markers are queued before the shown ones, and both lists and the current marker are
// cleared, so nothing in the map view still points to an object waiting to be freed.
TEST_F(MinimapTest, ReleaseQueuesEveryMarkerAndEmptiesTheLists) {
    plant({{1, 1, 5, 1, 10, 100, 50}, {1, 3, 5, 1, 12, 110, 70}, {2, 1, 6, 1, 11, 40, 40}});
    find(1, 1);
    find(2, 1);
    const auto old = list(mv::old_icons), shown = list(mv::icons);
    EXPECT_EQ(kit::call(game::func_8004B530, kMini).u32(), 1u);
    EXPECT_EQ(queued(), (std::vector<std::pair<uint32_t, uint32_t>>{{old[0], 6}, {old[1], 6}, {shown[0], 6}}));
    EXPECT_EQ(w(mv::icons), 0u);
    EXPECT_EQ(w(mv::old_icons), 0u);
    EXPECT_EQ(w(mv::highlight), 0u);
}

}  // namespace
}  // namespace fieldhud
