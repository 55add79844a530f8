// GridWidget and ScrollPane: the grid's wrapping cursor and its cell layout, the pane's
// scroll targets and its smooth scrolling, and what both do with the entries they own.
#include "game/widgets/widget_fixture.h"
#include "memory/memory.h"

namespace widgettest {
namespace {

// GridData fields.
constexpr uint32_t kGridCursor = 0x06, kGridGap = 0x08, kGridColumns = 0x0A, kGridCount = 0x0C;
// Read as a signed value: the update adds it to each entry's y, so -3 lifts every row three
// pixels.
constexpr uint32_t kGridOffset = 0x10;
// ScrollPaneData fields.
constexpr uint32_t kPaneStep = 0x00, kSecondNow = 0x02, kPaneScroll = 0x04, kSecondTarget = 0x06, kTarget = 0x08;
// These three are single bytes, unlike the grid's 16-bit cursor and count, so they need r8 and w8.
// A 16-bit write at 0x11 would run on into the count at 0x12.
constexpr uint32_t kPaneCursor = 0x11, kPaneCount = 0x12, kPaneGap = 0x13;

// Shared base for the grid and pane fixtures and for the tests that run over all owners. It plants
// a font for the text boxes used as entries and gives raw access to a widget's class data.
class EntriesTest : public WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        FontDesc s;
        s.widths = std::vector<uint16_t>(16, 5);
        const uint32_t font = plant_font(s);
        // The planted character map runs over the widget globals: set them after it.
        kit::w32(game::mem::widget_font, font);
        kit::wf32(game::mem::fade, 1.0f);
    }
    // An entry of the given size (an image widget without image).
    static uint32_t block(uint16_t width, uint16_t height) {
        const uint32_t e = new_image_widget(0);
        kit::call(game::WidgetSetWidth, e, width);
        kit::call(game::WidgetSetHeight, e, height);
        return e;
    }
    static uint32_t data(uint32_t w) { return kit::r32(w + game::mem::widget::class_data); }
    // Two loads: array_field is the offset in the class data where the array pointer sits, and the
    // entries behind it are 4-byte pointers. The index isn't checked, so callers stay below the
    // capacity, and an owner of capacity 0 has no array to read.
    static uint32_t slot(uint32_t w, uint32_t array_field, uint32_t i) { return kit::r32(kit::r32(data(w) + array_field) + 4 * i); }
};

class GridWidgetTest : public EntriesTest {
protected:
    // Capacity 0 is allowed and leaves the array pointer null. The grid starts with two columns,
    // so tests that want another layout write the column field afterwards.
    static uint32_t make_grid(uint16_t capacity) { return kit::call(game::GridWidgetInit, new_widget(), capacity).u32(); }
    // A grid of `count` entries (capacity `count`) and the entries.
    static uint32_t grid_of(uint32_t count, uint16_t columns, std::vector<uint32_t>& entries) {
        const uint32_t grid = make_grid(static_cast<uint16_t>(count));
        // Written straight into the class data, which lets a test set values such as 0 columns.
        kit::w16(data(grid) + kGridColumns, columns);
        for (uint32_t i = 0; i < count; i++) {
            entries.push_back(block(10, 12));
            // An append answers 1 when the grid took the entry. From then on the grid owns it, and
            // destroying the grid destroys the entry.
            EXPECT_EQ(kit::call(game::GridAppend, grid, entries.back()).u32(), 1u);
        }
        return grid;
    }
    static uint16_t cursor(uint32_t grid) { return kit::r16(data(grid) + kGridCursor); }
};

TEST_F(GridWidgetTest, ANewGridIsEmptyTwoColumnsWideAndWiredToItsButtons) {
    const uint32_t grid = new_widget();
    // Fills the widget with a non-zero pattern first, so the zeros expected below prove that the
    // init wrote those fields itself.
    for (uint32_t i = 0; i < game::mem::widget::size; i += 4) kit::w32(grid + i, 0x5A5A5A5A);
    EXPECT_EQ(kit::call(game::GridWidgetInit, grid, 4).u32(), grid);
    EXPECT_EQ(kit::r32(grid + game::mem::widget::vtable), grid_vtable);
    EXPECT_EQ(kit::call(fn::grid_kind, grid).u32(), 9u);
    EXPECT_EQ(kit::r8(grid + game::mem::widget::state), 1);
    // One 32-bit read covers both 16-bit coordinates, x in the upper half and y in the lower.
    EXPECT_EQ(kit::r32(grid + game::mem::widget::x), 0u);
    EXPECT_EQ(kit::r16(grid + game::mem::widget::height), 0);
    EXPECT_EQ(kit::r16(grid + game::mem::widget::width), 0);
    const uint32_t callbacks[5] = {0x800B0660, 0x800B06E0, 0x800B0758, 0x800B07CC, 0x800B0850};
    // The button handlers start 8 bytes into the widget, hence the fixed offset.
    for (uint32_t i = 0; i < 5; i++) EXPECT_EQ(kit::r32(grid + 8 + 4 * i), callbacks[i]) << i;
    const uint32_t d = data(grid);
    EXPECT_EQ(kit::r16(d + 0x04), 4);  // capacity
    EXPECT_EQ(cursor(grid), 0);
    EXPECT_EQ(kit::r16(d + kGridGap), 5);
    EXPECT_EQ(kit::r16(d + kGridColumns), 2);
    EXPECT_EQ(kit::r16(d + kGridCount), 0);
    EXPECT_EQ(kit::rs16(d + kGridOffset), 0);
    // All four slots up to the capacity must be cleared, although the count is still 0.
    for (uint32_t i = 0; i < 4; i++) EXPECT_EQ(slot(grid, 0, i), 0u);
    EXPECT_EQ(kit::r32(data(make_grid(0))), 0u);  // no array
}

TEST_F(GridWidgetTest, TheCursorWrapsInsideItsRowOrColumnAndHandsBackTheEntryUnderIt) {
    // Two columns, five entries: rows 0-1, 2-3, 4.
    struct Move {
        // One press: the cursor is set to `from`, the handler is called, and both the cursor and
        // the returned entry must match `to`.
        GameFunction handler;
        const char* name;
        uint16_t from, to;
    };
    // Column 0 holds entries 0, 2, 4 and column 1 holds 1, 3. Up from 0 therefore wraps to 4, but
    // Up from 1 wraps to 3, since there is no entry 5. Left from 2 wraps within its row to 3,
    // while Left and Right from 4 stay put because the short last row has one entry.
    const Move moves[] = {
        {game::WidgetOnUp, "Up", 0, 4},      {game::WidgetOnUp, "Up", 1, 3},       {game::WidgetOnUp, "Up", 2, 0},
        {game::WidgetOnDown, "Down", 3, 1},  {game::WidgetOnDown, "Down", 4, 0},   {game::WidgetOnDown, "Down", 1, 3},
        {game::WidgetOnLeft, "Left", 4, 4},  {game::WidgetOnLeft, "Left", 2, 3},   {game::WidgetOnLeft, "Left", 3, 2},
        {game::WidgetOnRight, "Right", 4, 4}, {game::WidgetOnRight, "Right", 1, 0}, {game::WidgetOnRight, "Right", 2, 3},
    };
    std::vector<uint32_t> entries;
    const uint32_t grid = grid_of(5, 2, entries);
    for (const Move& m : moves) {
        // Setting the cursor before each press keeps the cases independent of their order in the
        // table.
        kit::w16(data(grid) + kGridCursor, m.from);
        EXPECT_EQ(kit::call(m.handler, grid, 0, 0).u32(), entries[m.to]) << m.name << " from " << m.from;
        EXPECT_EQ(cursor(grid), m.to) << m.name << " from " << m.from;
    }
    // The last case, Right from 2, left the cursor on 3, so A must answer entry 3 without moving
    // it.
    EXPECT_EQ(kit::call(game::WidgetOnA, grid, 0, 0).u32(), entries[3]);

    // A single row: Up and Down keep the cursor but still answer the entry under it.
    std::vector<uint32_t> row;
    // Two entries in three columns leave the row short, so each column in use holds one entry and
    // vertical wrapping returns to the same place.
    const uint32_t single = grid_of(2, 3, row);
    kit::w16(data(single) + kGridCursor, 1);
    for (GameFunction h : {game::WidgetOnUp, game::WidgetOnDown}) {
        EXPECT_EQ(kit::call(h, single, 0, 0).u32(), row[1]);
        EXPECT_EQ(cursor(single), 1);
    }
    // An empty grid answers 0 and keeps its cursor.
    const uint32_t empty = make_grid(3);
    // Index 2 lies inside the capacity but past the count of 0. The handlers must neither answer
    // with an entry there nor pull the cursor back to 0.
    kit::w16(data(empty) + kGridCursor, 2);
    for (GameFunction h : {game::WidgetOnUp, game::WidgetOnDown, game::WidgetOnLeft, game::WidgetOnRight,
                           game::WidgetOnA}) {
        EXPECT_EQ(kit::call(h, empty, 0, 0).u32(), 0u);
        EXPECT_EQ(cursor(empty), 2);
    }
    // Capacity 0: no array, appends refused, A answers 0.
    const uint32_t none = make_grid(0);
    const uint32_t e = block(4, 4);
    EXPECT_EQ(kit::call(game::GridAppend, none, e).u32(), 0u);
    EXPECT_EQ(kit::call(game::WidgetOnA, none, 0, 0).u32(), 0u);
    // The refused entry still belongs to the test, so it has to be destroyed here.
    kit::call(game::WidgetDestroy, e, 3);
}

TEST_F(GridWidgetTest, AGridOfZeroColumnsKeepsItsCursorAndPlacesNothing) {
    std::vector<uint32_t> entries;
    // A cell's row and column are the index divided by the column count and the remainder. With 0
    // columns neither exists, so the handlers and the update need a path that doesn't divide.
    const uint32_t grid = grid_of(3, 0, entries);
    kit::w16(data(grid) + kGridCursor, 1);
    for (GameFunction h : {game::WidgetOnUp, game::WidgetOnDown, game::WidgetOnLeft, game::WidgetOnRight}) {
        EXPECT_EQ(kit::call(h, grid, 0, 0).u32(), entries[1]);
        EXPECT_EQ(cursor(grid), 1);
    }
    // Gives each entry a recognisable position, so an update that placed anything would show up.
    // The word read back holds x = 7 in its upper half and y = 9 in its lower.
    for (uint32_t e : entries) kit::call(game::WidgetSetPosition, e, 7, 9);
    EXPECT_EQ(kit::call(fn::grid_update, grid).u32(), 0u);
    for (uint32_t e : entries) EXPECT_EQ(kit::r32(e + game::mem::widget::x), 0x00070009u);
}

TEST_F(GridWidgetTest, TheUpdatePlacesColoursAndClipsEveryEntryInItsCell) {
    const uint32_t grid = make_grid(8);
    kit::w16(data(grid) + kGridColumns, 4);
    kit::call(game::WidgetSetPosition, grid, 20, 40);
    // The arguments run top, left, right, bottom: the clip spans 20 to 300 across and 30 to 200
    // down.
    kit::call(game::WidgetSetClip, grid, 30, 20, 300, 200);
    kit::call(game::WidgetSetColour, grid, 10, 20, 30, 40);
    std::vector<uint32_t> entries;
    // The different heights show which entry sets the row height. With 12 from entry 0 and a gap
    // of 5 the rows are 17 apart; taking the tallest entry would give 35.
    for (int i = 0; i < 6; i++) entries.push_back(block(10, i == 0 ? 12 : 30));  // rows: entry 0's height
    // A text box wraps its text in the grid's clip; an entry's own update runs on append only.
    entries.push_back(kit::call(game::TextBoxInit, new_widget(), kit::alloc_string("ab"), 400).u32());
    // This entry records calls to its slots 2 and 5. Slot 5 is its update, so the log tells
    // whether the grid ran it on append, on its own update, or both.
    entries.push_back(widget_of(recording_class({2, 5}, [](uint8_t*, recomp_context*) { return 4u; })));
    for (uint32_t e : entries) EXPECT_EQ(kit::call(game::GridAppend, grid, e).u32(), 1u);
    EXPECT_EQ(kit::call(fn::grid_update, grid).u32(), 0u);
    // The append and the grid's update have both happened by now, and one call in total means the
    // second didn't run the entry's update again.
    EXPECT_EQ(rec().calls_of("slot 5").size(), 1u);
    // Cells 70 pixels apart (280 / 4), rows 12 + 5 high.
    for (uint32_t i = 0; i < entries.size(); i++) {
        // The cell width comes from the clip, (300 - 20) / 4 = 70, while the origin is the grid's
        // own position. Entry 5 is in column 1 of row 1, so it lands at 20 + 70 = 90 and 40 + 17 =
        // 57.
        EXPECT_EQ(kit::rs16(entries[i] + game::mem::widget::x), 20 + 70 * static_cast<int>(i % 4)) << i;
        EXPECT_EQ(kit::rs16(entries[i] + game::mem::widget::y), 40 + 17 * static_cast<int>(i / 4)) << i;
        // The grid's four colour bytes 10, 20, 30, 40 read as one word, so this checks red through
        // alpha at once.
        EXPECT_EQ(kit::r32(entries[i] + game::mem::widget::red), 0x0A141E28u) << i;
        EXPECT_EQ(kit::rs16(entries[i] + game::mem::widget::clip_left), 20);
        EXPECT_EQ(kit::rs16(entries[i] + game::mem::widget::clip_bottom), 200);
    }
    EXPECT_EQ(kit::rs16(entries[5] + game::mem::widget::x), 90);
    EXPECT_EQ(kit::rs16(entries[5] + game::mem::widget::y), 57);
    // The text box keeps its wrap limits in its own class data at 0x10 and 0x12. They must follow
    // the grid's clip, left 20 and right 300.
    const uint32_t box_data = data(entries[6]);
    EXPECT_EQ(kit::rs16(box_data + 0x10), 20);
    EXPECT_EQ(kit::rs16(box_data + 0x12), 300);
    // The gap and the row offset.
    kit::w16(data(grid) + kGridGap, 0);
    // Without a gap the row pitch is just 12, and the offset shifts the whole layout: entry 5 ends
    // up at 40 - 3 + 12 = 49.
    kit::w16(data(grid) + kGridOffset, static_cast<uint16_t>(-3));
    kit::call(fn::grid_update, grid);
    EXPECT_EQ(kit::rs16(entries[5] + game::mem::widget::y), 40 - 3 + 12);
    // The count stays at 8, so the destroy meets a null slot and has to pass over it.
    kit::w32(kit::r32(data(grid)) + 4 * 7, 0);  // the fixture entry is not on the heap
    kit::call(fn::grid_destroy, grid, 3);
    EXPECT_EQ(leaked(), 0u);
}

// Adds the pane's helpers. The pane keeps a current offset and a target: button presses set the
// target, and each update moves the current offset a step closer.
class ScrollPaneTest : public EntriesTest {
protected:
    static uint32_t make_pane(uint32_t capacity) { return kit::call(game::ScrollPaneInit, new_widget(), capacity).u32(); }
    // A pane at (64, 30) with the clip 64..245 x 30..220 (the journal's) holding blocks of
    // these heights.
    static uint32_t pane_of(std::initializer_list<uint16_t> heights, std::vector<uint32_t>& entries) {
        // The capacity equals the number of blocks, so the pane is full once it's built.
        const uint32_t pane = make_pane(static_cast<uint32_t>(heights.size()));
        kit::call(game::WidgetSetPosition, pane, 64, 30);
        kit::call(game::WidgetSetClip, pane, 30, 64, 245, 220);
        for (uint16_t h : heights) {
            entries.push_back(block(100, h));
            EXPECT_EQ(kit::call(game::ScrollPaneAppend, pane, entries.back()).u32(), 1u);
        }
        return pane;
    }
    static void update(uint32_t pane) { EXPECT_EQ(kit::call(fn::pane_update, pane).u32(), 0u); }
    static int16_t now(uint32_t pane) { return kit::rs16(data(pane) + kPaneScroll); }
    static int16_t target(uint32_t pane) { return kit::rs16(data(pane) + kTarget); }
    static uint8_t cursor(uint32_t pane) { return kit::r8(data(pane) + kPaneCursor); }
    static uint32_t down(uint32_t pane) { return kit::call(game::WidgetOnDown, pane, 0, 0).u32(); }
    static uint32_t up(uint32_t pane) { return kit::call(game::WidgetOnUp, pane, 0, 0).u32(); }
    // Presses are ignored while the offset is moving, so tests call this between them. The limit
    // of 100 updates keeps a pane that fails to reach its target from hanging the test; at step 5
    // it covers 500 pixels, more than any scroll here needs.
    static void settle(uint32_t pane) {
        for (int i = 0; i < 100 && now(pane) != target(pane); i++) update(pane);
        update(pane);  // the entries follow the offset one update later
    }
};

TEST_F(ScrollPaneTest, ANewPaneIsEmptyAtRestAndWiredToItsButtons) {
    const uint32_t pane = new_widget();
    for (uint32_t i = 0; i < game::mem::widget::size; i += 4) kit::w32(pane + i, 0x5A5A5A5A);
    // Created before the init so that the pane's class data and array come from this heap. Since
    // fresh blocks hold garbage, the zeros below must have been written.
    GuardedHeap heap(rec());  // blocks full of garbage
    // 0x103 cut to its low byte is 3, which the capacity byte at 0x10 and the 12-byte array (3
    // slots of 4 bytes) confirm below.
    EXPECT_EQ(kit::call(game::ScrollPaneInit, pane, 0x103).u32(), pane);  // the capacity is 8-bit
    EXPECT_EQ(kit::r32(pane + game::mem::widget::vtable), pane_vtable);
    EXPECT_EQ(kit::call(fn::pane_kind, pane).u32(), 11u);
    EXPECT_EQ(kit::r8(pane + game::mem::widget::state), 1);
    EXPECT_EQ(kit::r32(pane + game::mem::widget::x), 0u);
    EXPECT_EQ(kit::r16(pane + game::mem::widget::height), 0);
    EXPECT_EQ(kit::r16(pane + game::mem::widget::width), 0);
    const uint32_t callbacks[7] = {0, 0, 0x800B0F78, 0x800B0E50, 0x800B100C, 0x800B1014, 0x800B101C};
    // Read from offset 0, so the two words ahead of the handlers are checked as cleared too.
    for (uint32_t i = 0; i < 7; i++) EXPECT_EQ(kit::r32(pane + 4 * i), callbacks[i]) << i;
    const uint32_t d = data(pane);
    const std::vector<uint32_t> bytes = {5, 32, 0, 0, 0, 0, 0, 0, 0, 0};  // step .. scroll target, both pairs at rest
    for (uint32_t i = 0; i < bytes.size(); i++) EXPECT_EQ(kit::r8(d + i), bytes[i]) << i;
    EXPECT_EQ(kit::r8(d + 0x10), 3);
    EXPECT_EQ(cursor(pane), 0);
    EXPECT_EQ(kit::r8(d + kPaneCount), 0);
    EXPECT_EQ(kit::r8(d + kPaneGap), 0);
    ASSERT_NE(heap.find(kit::r32(d + 0x0C)), nullptr);
    EXPECT_EQ(heap.find(kit::r32(d + 0x0C))->size, 12u);
    for (uint32_t i = 0; i < 3; i++) EXPECT_EQ(slot(pane, 0x0C, i), 0u);
    // A hands the pane back; Left and Right do nothing.
    EXPECT_EQ(kit::call(game::WidgetOnA, pane, 0, 0).u32(), pane);
    EXPECT_EQ(kit::call(game::WidgetOnLeft, pane, 0, 0).u32(), 0u);
    EXPECT_EQ(kit::call(game::WidgetOnRight, pane, 0, 0).u32(), 0u);
}

TEST_F(ScrollPaneTest, TheUpdateStacksTheEntriesAndHandsThemThePanesAlpha) {
    const uint32_t pane = make_pane(3);
    kit::call(game::WidgetSetPosition, pane, 64, 30);
    kit::call(game::WidgetSetClip, pane, 30, 64, 245, 220);
    const uint32_t box = kit::call(game::TextBoxInit, new_widget(), kit::alloc_string("ab"), 400).u32();
    const std::vector<uint32_t> entries = {block(100, 10), block(100, 20), box};
    for (uint32_t e : entries) ASSERT_EQ(kit::call(game::ScrollPaneAppend, pane, e).u32(), 1u);
    // With a gap of 3 the tops fall at 30, then 30 + 10 + 3 = 43, then 43 + 20 + 3 = 66.
    kit::w8(data(pane) + kPaneGap, 3);
    kit::w8(pane + game::mem::widget::alpha, 128);
    for (uint32_t e : entries) EXPECT_EQ(kit::r8(e + game::mem::widget::alpha), 0) << "hidden until placed";
    update(pane);
    const int16_t ys[3] = {30, 43, 66};
    for (uint32_t i = 0; i < 3; i++) {
        EXPECT_EQ(kit::rs16(entries[i] + game::mem::widget::x), 64);
        EXPECT_EQ(kit::rs16(entries[i] + game::mem::widget::y), ys[i]);
        EXPECT_EQ(kit::r8(entries[i] + game::mem::widget::alpha), 128);
        EXPECT_EQ(kit::rs16(entries[i] + game::mem::widget::clip_right), 245);
    }
    EXPECT_EQ(kit::rs16(data(box) + 0x10), 64);  // the text box wraps in the clip
    EXPECT_EQ(kit::rs16(data(box) + 0x12), 245);
    // The height runs from the pane's top at 30 to the bottom of the last entry, with no gap added
    // after it.
    EXPECT_EQ(kit::r16(pane + game::mem::widget::height), 66 + kit::r16(box + game::mem::widget::height) - 30);
    // The entries are placed with the offset as it was before this update's step.
    kit::w16(data(pane) + kTarget, static_cast<uint16_t>(-40));
    update(pane);
    EXPECT_EQ(kit::rs16(entries[0] + game::mem::widget::y), 30);
    EXPECT_EQ(now(pane), -5);
    update(pane);
    EXPECT_EQ(kit::rs16(entries[0] + game::mem::widget::y), 25);
}

TEST_F(ScrollPaneTest, TheOffsetStepsTowardItsTargetAndStopsOnIt) {
    struct Case {
        uint8_t step;
        int16_t target;
        std::vector<int16_t> offsets;
    };
    // The last step is shortened so that it can't overshoot: at step 7 the offset goes from -35 to
    // -40, not -42, and from 7 to 12, not 14. The repeated final value shows that it then stays
    // there.
    const Case cases[] = {
        {5, -40, {-5, -10, -15, -20, -25, -30, -35, -40, -40}},
        {7, -40, {-7, -14, -21, -28, -35, -40, -40}},
        {7, 12, {7, 12, 12}},
        {5, 0, {0}},
    };
    for (const Case& c : cases) {
        std::vector<uint32_t> entries;
        const uint32_t pane = pane_of({10}, entries);
        kit::call(game::WidgetSetScrollStep, pane, c.step);
        kit::w16(data(pane) + kTarget, static_cast<uint16_t>(c.target));
        // The second pair uses the same step, so given the same target it must match the first at
        // each update.
        kit::w16(data(pane) + kSecondTarget, static_cast<uint16_t>(c.target));  // the second pair alike
        for (int16_t expected : c.offsets) {
            update(pane);
            EXPECT_EQ(now(pane), expected) << int(c.step) << " to " << c.target;
            EXPECT_EQ(kit::rs16(data(pane) + kSecondNow), expected);
        }
    }
}

TEST_F(ScrollPaneTest, DownAndUpBringTheNextEntryOutOfViewToTheClipsEdge) {
    std::vector<uint32_t> entries;
    const uint32_t pane = pane_of({100, 150, 150}, entries);  // 400 high in a clip 190 high
    // The handlers work from the positions and height stored by the last update, so a pane needs
    // one update before its first press. Here the entries span 30 to 130, 130 to 280 and 280 to
    // 430.
    update(pane);
    EXPECT_EQ(kit::r16(pane + game::mem::widget::height), 400);
    EXPECT_EQ(down(pane), 0u);  // entry 1 ends at 280: 60 below the clip
    EXPECT_EQ(cursor(pane), 1);
    EXPECT_EQ(target(pane), -60);
    // One step puts the offset at -5 with the target at -60, so the pane counts as moving and both
    // presses must leave cursor and target alone.
    update(pane);
    down(pane);  // still moving: nothing
    up(pane);
    EXPECT_EQ(cursor(pane), 1);
    EXPECT_EQ(target(pane), -60);
    settle(pane);
    // With the offset at -60 the last entry ends 150 below the clip's bottom at 220, so the target
    // is -60 - 150 = -210.
    down(pane);  // entry 2 ends at 370: the content's end reaches the clip's bottom
    EXPECT_EQ(target(pane), -210);
    settle(pane);
    down(pane);  // nothing left below
    EXPECT_EQ(cursor(pane), 2);
    EXPECT_EQ(target(pane), -210);
    // At offset -210 entry 1 sits at 130 - 210 = -80, which is 110 above the clip's top at 30.
    // Going up aligns tops instead of bottoms, so the target is -210 + 110 = -100.
    EXPECT_EQ(up(pane), 0u);  // entry 1 starts 110 above the clip
    EXPECT_EQ(cursor(pane), 1);
    EXPECT_EQ(target(pane), -100);
    settle(pane);
    up(pane);
    EXPECT_EQ(cursor(pane), 0);
    EXPECT_EQ(target(pane), 0);
    settle(pane);
    up(pane);
    EXPECT_EQ(target(pane), 0);

    // Content that fits: one press walks the cursor past every entry in view, to the last one
    // and back to the first, without scrolling.
    std::vector<uint32_t> small;
    // 150 pixels of content in a clip 190 high, so there is nothing to scroll to.
    const uint32_t fits = pane_of({50, 50, 50}, small);
    update(fits);
    down(fits);
    EXPECT_EQ(cursor(fits), 2);
    EXPECT_EQ(target(fits), 0);
    up(fits);
    EXPECT_EQ(cursor(fits), 0);
    EXPECT_EQ(target(fits), 0);
}

TEST_F(ScrollPaneTest, TargetsStopAtTheEndsOfTheContent) {
    // Clip 30..220, content 400 high: the lowest target is 190 - 400 = -210. The second entry
    // has grown by 20 since the last update: a Down would need -230.
    std::vector<uint32_t> entries;
    const uint32_t pane = pane_of({200, 200}, entries);
    update(pane);
    // No update follows, so the pane's stored height stays 400 while the entry now ends at 230 +
    // 220 = 450. That is 230 below the clip's bottom, and the limit taken from the stored height
    // cuts the target to -210.
    kit::call(game::WidgetSetHeight, entries[1], 220);
    down(pane);
    EXPECT_EQ(target(pane), -210);
    // At rest at -20 with the first entry 20 above the clip's top edge: the target stays at 0.
    kit::w16(data(pane) + kPaneScroll, static_cast<uint16_t>(-20));
    kit::w16(data(pane) + kTarget, static_cast<uint16_t>(-20));
    // Bringing an entry from y = -10 down to the clip's top at 30 would take the target to -20 +
    // 40 = 20. Positive offsets would leave empty space above the content, so it is held at 0.
    kit::call(game::WidgetSetPosition, entries[0], 64, -10);
    up(pane);
    EXPECT_EQ(cursor(pane), 0);
    EXPECT_EQ(target(pane), 0);
}

TEST_F(ScrollPaneTest, AppendedEntriesTakeTheClipAndStayHiddenUntilPlaced) {
    const uint32_t pane = make_pane(1);
    kit::call(game::WidgetSetClip, pane, 5, 6, 7, 8);
    const uint32_t table = recording_class({2, 5}, [](uint8_t*, recomp_context*) { return 4u; });
    const uint32_t a = widget_of(table), b = widget_of(table);
    EXPECT_EQ(kit::call(game::ScrollPaneAppend, pane, a).u32(), 1u);
    // Each word packs two edges: left 6 with right 7, then top 5 with bottom 8.
    EXPECT_EQ(kit::r32(a + game::mem::widget::clip_left), 0x00060007u);
    EXPECT_EQ(kit::r32(a + game::mem::widget::clip_top), 0x00050008u);
    EXPECT_EQ(kit::r8(a + game::mem::widget::alpha), 0);
    EXPECT_TRUE(rec().calls_of("slot 5").empty());  // its own update is not run
    EXPECT_EQ(kit::call(game::ScrollPaneAppend, pane, b).u32(), 0u);  // full
    // A refused append must not touch the entry: had it been hidden like an accepted one, its
    // alpha would read 0.
    EXPECT_EQ(kit::r8(b + game::mem::widget::alpha), 255);
    EXPECT_EQ(kit::call(game::ScrollPaneAppend, make_pane(0), b).u32(), 0u);
}

// What the grid and the pane (and the list) do alike with the entries they own.
struct Owner {
    const char* name;
    GameFunction init, append, remove;
    uint32_t render, destroy;
    uint32_t array, count, cursor;
    bool byte_fields;
};
const Owner kOwners[] = {
    {"grid", game::GridWidgetInit, game::GridAppend, game::GridRemove, fn::grid_render, fn::grid_destroy, 0x00,
     kGridCount, kGridCursor, false},
    {"pane", game::ScrollPaneInit, game::ScrollPaneAppend, game::ScrollPaneRemove, fn::pane_render,
     fn::pane_destroy, 0x0C, kPaneCount, kPaneCursor, true},
    {"list", game::ListWidgetInit, game::ListAppend, game::ListRemove, fn::list_render, fn::list_destroy, 0x18, 0x20,
     0x1E, false},
};

// The cursor is put on the last of three entries before the first one is removed. It stays at 2
// although the count drops to 2, so code that removes entries must not assume that the cursor
// still points at one.
TEST_F(EntriesTest, RemovingAnEntryClosesTheGapAndLeavesTheCursor) {
    for (const Owner& o : kOwners) {
        const uint32_t owner = kit::call(o.init, new_widget(), 4).u32();
        const uint32_t a = block(1, 1), b = block(1, 1), c = block(1, 1);
        for (uint32_t e : {a, b, c}) kit::call(o.append, owner, e);
        auto count = [&] { return o.byte_fields ? kit::r8(data(owner) + o.count) : kit::r16(data(owner) + o.count); };
        if (o.byte_fields)
            kit::w8(data(owner) + o.cursor, 2);
        else
            kit::w16(data(owner) + o.cursor, 2);
        EXPECT_EQ(kit::call(o.remove, owner, a).u32(), 1u) << o.name;
        // The later entries move down one slot in order, and the vacated last slot is cleared so
        // that no stale pointer to c remains.
        EXPECT_EQ((std::vector<uint32_t>{slot(owner, o.array, 0), slot(owner, o.array, 1), slot(owner, o.array, 2)}),
                  (std::vector<uint32_t>{b, c, 0}))
            << o.name;
        EXPECT_EQ(count(), 2u) << o.name;
        EXPECT_EQ(o.byte_fields ? kit::r8(data(owner) + o.cursor) : kit::r16(data(owner) + o.cursor), 2u) << o.name;
        // The entry is already gone, so a second removal answers 0 and must not lower the count
        // again.
        EXPECT_EQ(kit::call(o.remove, owner, a).u32(), 0u) << o.name;
        EXPECT_EQ(count(), 2u) << o.name;
        kit::call(o.destroy, owner, 3);
        EXPECT_EQ(kit::r32(a + game::mem::widget::vtable), game::mem::image_vtable) << o.name << ": not destroyed with its old owner";
        // Removal hands the entry back to the caller, who has to destroy it; without this the leak
        // check below would count it.
        kit::call(game::ImageWidgetDestroy, a, 3);
        EXPECT_EQ(leaked(), 0u) << o.name;
    }
}

TEST_F(EntriesTest, RenderDrawsTheEntriesThenTheChildrenWithTheRectangleGiven) {
    const uint32_t table =
        recording_class({8}, [](uint8_t*, recomp_context* ctx) { return kit::arg_u32(ctx, 1) + 0x10; });
    for (const Owner& o : kOwners) {
        const uint32_t owner = kit::call(o.init, new_widget(), 3).u32();
        const uint32_t e0 = widget_of(table), e1 = widget_of(table), child = widget_of(table);
        kit::call(o.append, owner, e0);
        kit::call(o.append, owner, e1);
        add(owner, child);
        // Drops the calls logged for the previous owner, so the count of three below belongs to
        // this one alone.
        rec().clear();
        EXPECT_EQ(kit::call(o.render, owner, kGfx, 1, 2, 3, 4).u32(), kGfx + 0x30) << o.name;
        const auto calls = rec().calls_of("slot 8");
        ASSERT_EQ(calls.size(), 3u) << o.name;
        const uint32_t order[3] = {e0, e1, child};
        for (int i = 0; i < 3; i++) {
            EXPECT_EQ(calls[i].args[0], order[i]) << o.name;
            // The first two recorded arguments are the widget and the drawing pointer; the
            // rectangle starts at the third.
            EXPECT_EQ((std::vector<uint32_t>(calls[i].args.begin() + 2, calls[i].args.end())),
                      (std::vector<uint32_t>{1, 2, 3, 4}))
                << o.name;
        }
        // With no entries and no children nothing is drawn, so the pointer must come back
        // unchanged.
        EXPECT_EQ(kit::call(o.render, kit::call(o.init, new_widget(), 0).u32(), kGfx, 0, 0, 320, 240).u32(), kGfx);
    }
}

TEST_F(EntriesTest, DestroyingTheOwnerDestroysItsEntriesAndFreesItsArray) {
    // Set up before any owner exists, so the live count covers each block allocated in the loop
    // and can be compared with 0 exactly.
    GuardedHeap heap(rec());
    for (const Owner& o : kOwners) {
        uint32_t owner = kit::call(o.init, new_widget(), 3).u32();
        // Text boxes carry class data besides the widget block, so freeing the entry blocks
        // without running their destroy would leave live blocks behind.
        for (const char* t : {"ab", "cd"})
            kit::call(o.append, owner, kit::call(game::TextBoxInit, new_widget(), kit::alloc_string(t), 400).u32());
        // A child hangs on the widget itself and not in the entry array, so this checks that the
        // owner's destroy releases both kinds.
        add(owner, new_group());
        kit::call(o.destroy, owner, 3);
        EXPECT_EQ(heap.live(), 0u) << o.name;
        EXPECT_TRUE(heap.guards_intact()) << o.name;
        // Flags 2 keep the owner itself, back in the base class.
        owner = kit::call(o.init, new_widget(), 0).u32();
        kit::call(o.destroy, owner, 2);
        EXPECT_EQ(kit::r32(owner + game::mem::widget::class_data), 0u) << o.name;
        EXPECT_EQ(kit::r32(owner + game::mem::widget::vtable), game::mem::base_vtable) << o.name;
        // The one live block is the owner. Its class data is already freed and its pointer
        // cleared, so the raw delete that follows is enough to bring the count to 0.
        EXPECT_EQ(heap.live(), 1u) << o.name;
        kit::call(game::operator_delete, owner);
        EXPECT_EQ(heap.live(), 0u) << o.name;
    }
}

}  // namespace
}  // namespace widgettest
