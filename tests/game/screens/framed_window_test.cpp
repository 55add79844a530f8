// The framed menu window's own constructors, layout, buttons, destructor and close handler,
// the widening around the centre, and the loose picture and box makers.
#include <array>
#include <map>

#include "game/hud/window_kit_fixture.h"
#include "screens/screens.h"
#include "widgets/text_data.h"
#include "memory/memory.h"

namespace kittest {
namespace framed {

namespace S = game::screens;

constexpr uint32_t kEntryVtable = 0x80F00000, kEntryA = 0x80F01000;
constexpr uint32_t kGetItemImage = 0x80044F10, kGetIdImage = 0x8006C2D4, kEntities = 0x800E2830;

class FramedWindowTest : public WindowKitTest {
protected:
    void SetUp() override {
        WindowKitTest::SetUp();
        plant_vtable(kMenuWindowVtable, {{1, 0x80045C5C}, {2, fn::group_kind}, {5, fn::group_update},
                                         {8, 0x80045DD4}, {11, 0x80045EA8}, {15, 0x80045E7C}, {16, 0x80045E8C}});
        // A rectangle's table with a recorded A.
        const uint32_t sample = rect_row(1), rect_table = kit::r32(sample + game::mem::widget::vtable);
        for (uint32_t i = 0; i < 8 * 25; i += 4) kit::w32(kEntryVtable + i, kit::r32(rect_table + i));
        kit::call(fn::destroy, sample, 3);
        plant_vtable(kEntryVtable, {{15, kEntryA}});
        rec().at(kEntryA, "EntryA", 1);
        rec().at(kGetItemImage, "GetItemImage", 2, [](uint8_t*, recomp_context* ctx) {
            kit::w32(kit::arg_u32(ctx, 1), 0x1A0 + kit::arg_u32(ctx, 0));
            return 1u;
        });
        rec().at(kGetIdImage, "GetIdImage", 2, [](uint8_t*, recomp_context* ctx) { return 0x2B0 + kit::arg_u32(ctx, 1); });
        size_of(0x1C3, 8, 5);  // top edge
        size_of(0x1BC, 3, 4);  // top-left
        size_of(0x1BD, 9, 2);  // top-right
        kit::w32(game::mem::close_handler, 0x80012340);
        kit::w32(kEntities, 0x80ABC000);
        rec().clear();
    }
    static uint32_t rgba(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
        const uint32_t c = kit::alloc(4, 4);
        for (uint32_t i = 0; i < 4; i++) kit::w8(c + i, std::array<uint8_t, 4>{r, g, b, a}[i]);
        return c;
    }
    static uint32_t titled(uint16_t width, uint32_t b_closes, uint16_t gap, uint16_t margin, const char* title = "Items") {
        const uint32_t w = kit::call(game::operator_new, game::mem::menu_window::size).u32();
        const uint32_t args[] = {rgba(1, 2, 3, 4), rgba(5, 6, 7, 8), b_closes, gap, margin};
        return kit::call(game::ItemWindowLayout, w, 4, kit::alloc_string(title), width, args[0], args[1], args[2],
                         args[3], args[4])
            .u32();
    }
    static uint32_t field(uint32_t w, uint32_t f) { return kit::r32(w + f); }
    // An entry of the list whose A action is recorded.
    static uint32_t entry(uint32_t window) {
        const uint32_t e = rect_row(10);
        kit::w32(e + game::mem::widget::vtable, kEntryVtable);
        kit::call(game::ListAppend, field(window, game::mem::menu_window::list), e);
        return e;
    }
    void close(uint32_t window) {
        kit::call(game::func_80045640, window);
        EXPECT_EQ(leaked_after_drain(), 0u);
    }
};

// Width 151 counts as 150: x0 85, x1 235; the title at x0 clipped to x1, the list one pixel
// wider on each side; the close handler swapped and the old one kept, then put back.
TEST_F(FramedWindowTest, TitledWindowIsCentredAndSwapsTheCloseHandler) {
    const uint32_t w = titled(151, 1, 10, 8);
    EXPECT_EQ(kit::r32(w + game::mem::widget::vtable), kMenuWindowVtable);
    EXPECT_EQ(kit::r32(game::mem::saved_close_handler), 0x80012340u);
    EXPECT_EQ(kit::r32(game::mem::close_handler), 0x80045640u);
    const uint32_t title = field(w, game::mem::menu_window::title), list = field(w, game::mem::menu_window::list), centre = field(w, game::mem::menu_window::centre);
    EXPECT_EQ(kit::rs16(title + game::mem::widget::x), 85);
    EXPECT_EQ(kit::rs16(title + game::mem::widget::clip_right), 235);
    EXPECT_EQ(kit::r8(title + game::mem::widget::blue), 3);
    EXPECT_EQ((std::array<int, 3>{kit::rs16(list + game::mem::widget::x), kit::rs16(list + game::mem::widget::clip_left), kit::rs16(list + game::mem::widget::clip_right)}),
              (std::array<int, 3>{84, 84, 236}));
    EXPECT_EQ(kit::r8(list + game::mem::widget::green), 6);
    EXPECT_EQ(kit::rs16(centre + game::mem::widget::x), 85 - 8);
    EXPECT_EQ(kit::rs16(centre + game::mem::widget::x) + kit::r16(centre + game::mem::widget::width) - 1, 235 + 8);
    EXPECT_EQ(kit::r16(w + game::mem::menu_window::field_a8), 10u);
    EXPECT_EQ(kit::r16(w + game::mem::menu_window::margin), 8u);
    EXPECT_EQ(kit::r32(w + game::mem::menu_window::word_ac), 1u);
    kit::call(game::WidgetListAppend, window_list_, w);
    close(w);
    EXPECT_TRUE(windows().empty());
    EXPECT_EQ(kit::r32(game::mem::close_handler), 0x80012340u);
    EXPECT_EQ(kit::r32(game::mem::saved_close_handler), 0u);
}

// Title 12 high, gap 10, main 60 high, margin 8: content 82, E = 120 - (41 + 8) = 71; the
// title at 71..83, the main widget from 93 to 153, the frame from 63 to 161. Without a title
// the main widget starts at E and the gap is not counted.
TEST_F(FramedWindowTest, CentreScreenWidgetsPlacesContentAndFrame) {
    struct Case {
        bool title;
        int e, main_y, top, bottom;
    } cases[] = {{true, 71, 93, 63, 161}, {false, 82, 82, 74, 150}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        const uint32_t w = titled(100, 0, 10, 8);
        // Rectangles of known heights take the title's and the list's places (the built ones
        // stay children of the window and go with it).
        const uint32_t main = rect_row(60);
        add(w, main);
        kit::w16(main + game::mem::widget::clip_bottom, 240);
        kit::w32(w + game::mem::menu_window::list, main);
        if (c.title) {
            const uint32_t t = rect_row(12);
            add(w, t);
            kit::w32(w + game::mem::menu_window::title, t);
        } else {
            kit::w32(w + game::mem::menu_window::title, 0);
            kit::w16(w + game::mem::menu_window::field_a8, 0);
        }
        kit::call(game::CentreScreenWidgets, w);
        if (c.title) {
            const uint32_t t = field(w, game::mem::menu_window::title);
            EXPECT_EQ((std::array<int, 3>{kit::rs16(t + game::mem::widget::y), kit::rs16(t + game::mem::widget::clip_top), kit::rs16(t + game::mem::widget::clip_bottom)}),
                      (std::array<int, 3>{c.e, c.e, c.e + 12}));
        }
        EXPECT_EQ((std::array<int, 3>{kit::rs16(main + game::mem::widget::y), kit::rs16(main + game::mem::widget::clip_top), kit::rs16(main + game::mem::widget::clip_bottom)}),
                  (std::array<int, 3>{c.main_y, c.main_y, c.main_y + 60}));
        for (uint32_t f : {game::mem::menu_window::centre, game::mem::menu_window::left, game::mem::menu_window::right}) {
            EXPECT_EQ(kit::rs16(field(w, f) + game::mem::widget::y), c.top) << f;
            EXPECT_EQ(kit::r16(field(w, f) + game::mem::widget::height), c.bottom - c.top) << f;
        }
        // The upper pieces end just above the frame: their own heights above its top.
        for (uint32_t f : {game::mem::menu_window::top, game::mem::menu_window::top_left, game::mem::menu_window::top_right})
            EXPECT_EQ(kit::rs16(field(w, f) + game::mem::widget::y), c.top - kit::r16(field(w, f) + game::mem::widget::height)) << f;
        EXPECT_EQ(kit::r16(field(w, game::mem::menu_window::top) + game::mem::widget::height), 6u);
        for (uint32_t f : {game::mem::menu_window::bottom, game::mem::menu_window::bottom_left, game::mem::menu_window::bottom_right}) EXPECT_EQ(kit::rs16(field(w, f) + game::mem::widget::y), c.bottom);
        kit::call(game::WidgetListAppend, window_list_, w);
        close(w);
    }
}

// A marks the window 255 and returns it; B returns it (result 0) only when +0xac is set. The
// entry chosen with A acts once, from the destructor; a window left with B runs none. Up goes
// to the list.
TEST_F(FramedWindowTest, ButtonsAndTheChosenEntryRunningFromTheDestructor) {
    struct Case {
        uint32_t buttons, b_closes, returned_self, result, actions;
    } cases[] = {{button::a, 0, 1, 255, 1}, {button::b, 1, 1, 0, 0}, {button::b, 0, 0, 0x77, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.buttons);
        const uint32_t w = titled(120, c.b_closes, 4, 6);
        entry(w);
        const uint32_t chosen = entry(w);
        kit::call(game::SetListSelection, w, 1);
        kit::call(game::WidgetListAppend, window_list_, w);
        for (int i = 0; i < 10; i++) list_update();  // the window opens
        kit::w8(w + game::mem::widget::byte_5c, 0x77);
        rec().clear();
        EXPECT_EQ(press(c.buttons), c.returned_self ? w : 0u);
        EXPECT_EQ(kit::r8(w + game::mem::widget::byte_5c), c.result);
        EXPECT_TRUE(rec().calls_of("EntryA").empty());
        close(w);
        const auto runs = rec().calls_of("EntryA");
        ASSERT_EQ(runs.size(), c.actions);
        if (c.actions) { EXPECT_EQ(runs[0].args[0], chosen); }
    }
    const uint32_t w = titled(120, 0, 4, 6);
    entry(w);
    entry(w);
    kit::call(game::SetListSelection, w, 1);
    EXPECT_EQ(kit::call(game::func_80045EA8, w).u32(), 0u);
    EXPECT_EQ(kit::r16(kit::r32(field(w, game::mem::menu_window::list) + game::mem::widget::class_data) + game::mem::list_data::highlight), 0u);
    kit::call(game::WidgetListAppend, window_list_, w);
    close(w);
    kit::call(game::func_80045640, 0u);  // no window: nothing
}

// Widening by 11 (half 5): main widget, top and bottom edges and centre wider by 11 and moved
// 5 left; the left pieces 5 left, the right pieces 5 right.
TEST_F(FramedWindowTest, WideningAroundTheCentre) {
    const uint32_t w = titled(100, 0, 0, 4);
    std::map<uint32_t, std::array<int, 3>> before;
    for (uint32_t f : {game::mem::menu_window::list, game::mem::menu_window::top, game::mem::menu_window::bottom, game::mem::menu_window::centre, game::mem::menu_window::left, game::mem::menu_window::top_left, game::mem::menu_window::bottom_left, game::mem::menu_window::right,
                       game::mem::menu_window::top_right, game::mem::menu_window::bottom_right}) {
        const uint32_t p = field(w, f);
        before[f] = {kit::rs16(p + game::mem::widget::x), kit::rs16(p + game::mem::widget::clip_left), kit::rs16(p + game::mem::widget::clip_right)};
    }
    const uint32_t width_before = kit::call(fn::get_width, field(w, game::mem::menu_window::centre)).u32();
    kit::call(game::func_80046384, w, 11);
    for (uint32_t f : {game::mem::menu_window::list, game::mem::menu_window::top, game::mem::menu_window::bottom, game::mem::menu_window::centre}) {
        const uint32_t p = field(w, f);
        EXPECT_EQ(kit::rs16(p + game::mem::widget::x), before[f][0] - 5) << f;
        EXPECT_EQ(kit::rs16(p + game::mem::widget::clip_left), before[f][1] - 5) << f;
        EXPECT_EQ(kit::rs16(p + game::mem::widget::clip_right), before[f][2] + 5) << f;
    }
    EXPECT_EQ(kit::r16(field(w, game::mem::menu_window::centre) + game::mem::widget::width), width_before + 11);
    for (uint32_t f : {game::mem::menu_window::left, game::mem::menu_window::top_left, game::mem::menu_window::bottom_left}) EXPECT_EQ(kit::rs16(field(w, f) + game::mem::widget::x), before[f][0] - 5);
    for (uint32_t f : {game::mem::menu_window::right, game::mem::menu_window::top_right, game::mem::menu_window::bottom_right}) EXPECT_EQ(kit::rs16(field(w, f) + game::mem::widget::x), before[f][0] + 5);
    kit::call(game::WidgetListAppend, window_list_, w);
    close(w);
}

// An item's picture by kind (0 the item's, 1 the entity database's, others none); a picture
// over a rectangle one pixel wider and taller than x1 - x0, y1 - y0; a box of x1 - x0 by
// y1 - y0 clipped to the rectangle.
TEST_F(FramedWindowTest, PictureAndBoxMakers) {
    const uint32_t parent = new_group();
    struct Case {
        uint32_t item, kind;
        uint16_t picture;  // 0: no picture
        const char* lookup;
    } cases[] = {{7, 0, 0x1A7, "GetItemImage"}, {9, 1, 0x2B9, "GetIdImage"}, {9, 2, 0, nullptr}, {0, 0, 0, nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        rec().clear();
        const uint32_t wgt = kit::call(game::func_800452A0, parent, c.item, 30, 20, c.kind).u32();
        EXPECT_EQ(kit::r16(wgt + game::mem::widget::half_5e), c.item);
        EXPECT_EQ(kit::r16(wgt + game::mem::widget::width), 30u);
        EXPECT_EQ(kit::r16(wgt + game::mem::widget::height), 20u);
        EXPECT_EQ(kit::r32(wgt + game::mem::widget::parent), parent);
        EXPECT_EQ(id_of(kit::r32(wgt + game::mem::widget::image)), c.picture);
        EXPECT_EQ(rec().calls_of("LoadBundleImage").size(), c.picture ? 1u : 0u);
        if (c.lookup) { EXPECT_EQ(rec().calls_of(c.lookup).size(), 1u); }
        if (c.kind == 1) { EXPECT_EQ(rec().calls_of("GetIdImage")[0].args[0], 0x80ABC000u); }
    }
    const uint32_t pic = kit::call(game::func_80045394, parent, 0x1C3, 10, 20, 50, 30).u32();
    ASSERT_NE(pic, 0u);
    EXPECT_EQ((std::array<int, 4>{kit::rs16(pic + game::mem::widget::x), kit::rs16(pic + game::mem::widget::y), kit::r16(pic + game::mem::widget::width), kit::r16(pic + game::mem::widget::height)}),
              (std::array<int, 4>{10, 20, 41, 11}));
    EXPECT_EQ(id_of(kit::r32(pic + game::mem::widget::image)), 0x1C3);
    const uint32_t box = kit::call(game::func_80045484, parent, 10, 20, 50, 30, 1, 2, 3, 4).u32();
    EXPECT_EQ((std::array<int, 4>{kit::r16(box + game::mem::widget::width), kit::r16(box + game::mem::widget::height), kit::r8(box + game::mem::widget::red), kit::r8(box + game::mem::widget::alpha)}),
              (std::array<int, 4>{40, 10, 1, 4}));
    EXPECT_EQ((std::array<int, 4>{kit::rs16(box + game::mem::widget::clip_left), kit::rs16(box + game::mem::widget::clip_top), kit::rs16(box + game::mem::widget::clip_right),
                                  kit::rs16(box + game::mem::widget::clip_bottom)}),
              (std::array<int, 4>{10, 20, 50, 30}));
    kit::call(fn::group_destroy, parent, 3);
    EXPECT_EQ(leaked_after_drain(), 0u);
}

// Dialogs: 200 wide at x 60..260, or 150 wide moved beside the open in-game menu (110..260);
// the caller's close handler in force and the tag kept; B leaves them open; A on an entry
// closes the dialog and then runs the entry's action (none for action 0).
TEST_F(FramedWindowTest, DialogsAndTheirEntries) {
    constexpr uint32_t kInGameMenu = 0x800D9558, kHandler = 0x80F02000, kAction = 0x80F03000;
    rec().at(kAction, "Action", 2);
    struct Case {
        uint32_t menu;
        int x0, x1;
        uint32_t action;
    } cases[] = {{0, 60, 260, kAction}, {0x80E00000, 110, 260, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.menu);
        kit::w32(kInGameMenu, c.menu);
        const uint32_t w = kit::call(game::OpenMenuDialog, kHandler, window_list_, 3, kit::alloc_string("Save?"), 0x1234).u32();
        EXPECT_EQ(kit::r32(game::mem::close_handler), kHandler);
        EXPECT_EQ(kit::r32(game::mem::saved_close_handler), 0x80012340u);
        EXPECT_EQ(kit::r16(w + game::mem::widget::half_5e), 0x1234u);
        EXPECT_EQ(windows(), std::vector<uint32_t>{w});
        const uint32_t title = field(w, game::mem::menu_window::title);
        EXPECT_EQ(kit::rs16(title + game::mem::widget::x), c.x0);
        EXPECT_EQ(kit::rs16(title + game::mem::widget::clip_right), c.x1);
        EXPECT_EQ(kit::r8(title + game::mem::widget::red), 225);
        const uint32_t yes = kit::call(game::NewMenuLabel, kit::alloc_string("Yes"), c.action, 128).u32();
        kit::call(game::ScreenListAdd, w, yes);
        kit::call(game::CentreScreenWidgets, w);
        for (int i = 0; i < 10; i++) list_update();
        EXPECT_EQ(press(button::b), 0u);
        EXPECT_EQ(windows(), std::vector<uint32_t>{w});
        rec().clear();
        EXPECT_EQ(press(button::a), w);
        kit::call(game::func_80045640, w);  // what the input loop does with a returned window
        EXPECT_TRUE(windows().empty());
        EXPECT_EQ(kit::r32(game::mem::close_handler), 0x80012340u);
        const auto actions = rec().calls_of("Action");
        ASSERT_EQ(actions.size(), c.action ? 1u : 0u);
        if (c.action) { EXPECT_EQ(actions[0].args, (std::vector<uint32_t>{0, yes})); }
        EXPECT_EQ(leaked_after_drain(), 0u);
        kit::w32(game::mem::close_handler, 0x80012340);
    }
    kit::w32(kInGameMenu, 0);
}

// The text box's buffer fits its text (an empty one gets the widget layer's 2 bytes); a
// label's 128-byte buffer cuts a longer text; the top-level dialog goes to the game's list.
TEST_F(FramedWindowTest, TextBoxesLabelsAndTheTopLevelDialog) {
    const uint32_t parent = new_group();
    const struct {
        const char* text;
        uint32_t capacity;
    } boxes[] = {{"", 2}, {"Note 3", 7}};
    for (const auto& b : boxes) {
        const uint32_t box = kit::call(game::NewMenuTextBox, 0x1FF, 0x10007, kit::alloc_string(b.text), 0x80F04000).u32();
        add(parent, box);
        EXPECT_EQ(kit::r16(kit::r32(box + game::mem::widget::class_data) + game::mem::text_data::capacity), b.capacity) << b.text;
        EXPECT_EQ(kit::read_string(kit::r32(kit::r32(box + game::mem::widget::class_data) + game::mem::text_data::buffer)), b.text);
        EXPECT_EQ(kit::r8(box + game::mem::widget::byte_5c), 0xFFu);
        EXPECT_EQ(kit::r16(box + game::mem::widget::half_5e), 7u);
        EXPECT_EQ(kit::r32(box + 0x18), 0x80F04000u);
    }
    const std::string longer(200, 'n');
    const uint32_t label = kit::call(game::NewTaggedMenuLabel, 9, kit::alloc_string(longer.c_str()), 0).u32();
    add(parent, label);
    EXPECT_EQ(kit::read_string(kit::r32(kit::r32(label + game::mem::widget::class_data) + game::mem::text_data::buffer)), longer.substr(0, 127));
    EXPECT_EQ(kit::r16(label + game::mem::widget::half_5e), 9u);
    kit::call(fn::group_destroy, parent, 3);

    const uint32_t w = kit::call(game::OpenTopLevelDialog, 2, kit::alloc_string("Pak")).u32();
    EXPECT_EQ(windows(), std::vector<uint32_t>{w});
    EXPECT_EQ(kit::r32(game::mem::close_handler), 0x80045640u);
    EXPECT_EQ(kit::r16(w + game::mem::widget::half_5e), 0u);
    kit::call(game::func_80045640, w);
    EXPECT_EQ(leaked_after_drain(), 0u);
}

// The menu frame pass: every queued event of channel 0 goes to the open windows in the same
// frame, a returned window to the close handler (dropped when there is none); the ticks are
// the events handled, 1 to 6, kept as the frame step; the picture is cleared and the windows
// drawn through the display-list cursor; the result word is read after the input.
class FramePassTest : public FramedWindowTest {
protected:
    static constexpr uint32_t kGetEvent = 0x80092A44, kHandler = 0x80F05000;
    static constexpr uint32_t kFrameStep = 0x800D8094, kResult = 0x800E30F8, kDrawLayer = 0x8004FEB0;
    void SetUp() override {
        FramedWindowTest::SetUp();
        rec().at(kGetEvent, "GetControllerEvent", 2, [this](uint8_t*, recomp_context* ctx) {
            if (events_.empty() || kit::arg_u32(ctx, 1) != 0) return 0u;
            kit::w32(kit::arg_u32(ctx, 0), events_.front());
            events_.erase(events_.begin());
            return 1u;
        });
        rec().at(0x80006224, "FillRect", 5, [](uint8_t*, recomp_context* ctx) { return kit::arg_u32(ctx, 0) + 8; });
        rec().at(0x80005C24, "FillScreen", 9, [](uint8_t*, recomp_context* ctx) { return kit::arg_u32(ctx, 0) + 16; });
        rec().at(kDrawLayer, "DrawWindowLayer", 1, [](uint8_t*, recomp_context* ctx) { return kit::arg_u32(ctx, 0) + 32; });
        rec().at(kHandler, "CloseHandler", 1, [](uint8_t*, recomp_context*) {
            kit::w32(0x800E30F8, 7);
            return 0u;
        });
        kit::w32(kResult, 2);
    }
    void queue(uint32_t n, uint32_t buttons) {
        for (uint32_t i = 0; i < n; i++) {
            const uint32_t e = kit::alloc(52, 8);
            kit::w32(e + 0x08, buttons);
            kit::w32(e + 0x0C, buttons);
            events_.push_back(e);
        }
    }
    uint32_t open_window() {
        const uint32_t w = titled(120, 1, 4, 6);
        kit::call(game::WidgetListAppend, window_list_, w);
        for (int i = 0; i < 10; i++) list_update();
        kit::w32(game::mem::repeat_held, 0);
        return w;
    }
    std::vector<uint32_t> events_;
};

TEST_F(FramePassTest, EventsTicksAndTheCloseHandler) {
    struct Case {
        uint32_t events, handler;
        float step;
        uint32_t handled, result;
    } cases[] = {{10, kHandler, 6.0f, 10, 7}, {0, kHandler, 1.0f, 0, 2}, {3, kHandler, 3.0f, 3, 7}, {2, 0, 2.0f, 0, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.events);
        const uint32_t w = open_window();
        kit::w32(game::mem::close_handler, c.handler);
        kit::w32(kResult, 2);
        queue(c.events, button::b);
        const uint32_t cursor = kit::alloc(4, 4);
        kit::w32(cursor, 0x80400000);
        rec().clear();
        EXPECT_EQ(kit::call(game::GetScreenGlobal, cursor).u32(), c.result);
        EXPECT_EQ(rec().calls_of("CloseHandler").size(), c.handled);
        for (const auto& call : rec().calls_of("CloseHandler")) EXPECT_EQ(call.args[0], w);
        EXPECT_EQ(kit::rf32(kFrameStep), c.step);
        EXPECT_EQ(rec().calls_of("GetControllerEvent").size(), c.events + 1);
        // Each event's window reaches the handler before the next event is taken.
        std::vector<std::string> order;
        for (uint32_t i = 0; i < c.events; i++) {
            order.push_back("GetControllerEvent");
            if (i < c.handled) order.push_back("CloseHandler");
        }
        order.insert(order.end(), {"GetControllerEvent", "FillRect", "FillScreen", "DrawWindowLayer"});
        EXPECT_EQ(rec().names(), order);
        EXPECT_EQ(rec().calls_of("FillScreen").at(0).args, (std::vector<uint32_t>{0x80400008, 0, 0, 320, 240, 0, 0, 0, 0}));
        EXPECT_EQ(kit::r32(cursor), 0x80400000u + 8 + 16 + 32);
        EXPECT_EQ(windows(), std::vector<uint32_t>{w});  // the double leaves the window
        kit::w32(game::mem::close_handler, 0x80045640);
        close(w);
    }
}

// The game's own close handler takes the window away in the frame its button returned it.
TEST_F(FramePassTest, AReturnedWindowIsClosedInTheSameFrame) {
    const uint32_t w = open_window();
    entry(w);
    queue(1, button::a);
    queue(1, button::a);  // the second event finds no window
    const uint32_t cursor = kit::alloc(4, 4);
    rec().clear();
    EXPECT_EQ(kit::call(game::GetScreenGlobal, cursor).u32(), 2u);
    EXPECT_TRUE(windows().empty());
    EXPECT_EQ(rec().calls_of("EntryA").size(), 1u);
    EXPECT_EQ(kit::rf32(kFrameStep), 2.0f);
    EXPECT_EQ(leaked_after_drain(), 0u);
}

}  // namespace framed
}  // namespace kittest
