// The paged menu: set-up per first page (wipe edges, model x, sound, animation; the quick and
// the mode-6 steps), a slide of exactly 320 in 32 frames with the model reaching the new page's
// x, page turns by screen kind, page and busy party page, A/B/Start refused while animating
// or sliding, the opening and closing wipes truncated in single precision, the closing fade,
// the held left/right rule of the options rows, the quick steps without a party page, and the
// destructor.
#include <string>
#include <vector>

#include "game/screens/title_fixture.h"
#include "hooks/hooks.h"
#include "hud/hud.h"
#include "screens/screens.h"

namespace kittest {
namespace {

constexpr uint32_t kMenuVtable = 0x800CF2E8, kSystemVtable = 0x800D0A48;
constexpr uint32_t kLoadModel = 0x800960E0, kSelectAnimation = 0x80096530, kAnimate = 0x800967A4;
constexpr uint32_t kDrawModel = 0x80096AE4, kReleaseModel = 0x80096154;
constexpr uint32_t kPartyPageInit = 0x80030030, kPartyBusy = 0x800304B4;
constexpr uint32_t kSystemOpen = 0x8003F594, kCalendarNew = 0x80040600;
constexpr uint32_t kPagedKind = 0x800D9550, kQuick = 0x800D9454, kGameMode = 0x800D80C8, kNoPages = 0x800D9588;
constexpr uint32_t kLeft = 0x800D9568, kRight = 0x800D956A, kFade = 0x800D9564;

uint32_t g_length = 40, g_busy = 0;

class PagedMenuTest : public TitleTest {
protected:
    void SetUp() override {
        TitleTest::SetUp();
        plant_base_slots(kMenuVtable);
        plant_vtable(kMenuVtable, {{1, 0x8002E4AC}, {2, fn::group_kind}, {5, 0x8002EE38}, {8, 0x8002EDB4},
                                   {10, 0x8002F088}});
        plant_base_slots(kSystemVtable);
        plant_vtable(kSystemVtable, {{1, fn::group_destroy}, {2, fn::group_kind}, {5, fn::group_update}});
        for (uint32_t p = 0; p < 3; p++) {
            kit::w16(0x800DE9C0 + 2 * p, static_cast<uint16_t>(0x500 + p));
            kit::wf32(0x800DE9C8 + 4 * p, -40.0f + 40.0f * static_cast<float>(p));
        }
        kit::wf32(0x800CF2C0, -44.0f);
        kit::wf32(0x800CF2C4, 44.0f);
        model_ = kit::alloc(0x40, 8);
        const uint32_t object = kit::alloc(0x200, 8), r1 = kit::alloc(8, 8), r2 = kit::alloc(0x24, 8);
        anim_ = kit::alloc(0x10, 8);
        kit::w32(model_ + 8, object);
        kit::w32(model_ + 0x1C, r1);
        kit::w32(r1 + 4, r2);
        kit::w32(r2 + 0x20, anim_);
        rec().at(kLoadModel, "LoadModelInstance", 2, [this](uint8_t*, recomp_context*) { return model_; });
        rec().at(kSelectAnimation, "SelectAnimation", 2, [this](uint8_t*, recomp_context* ctx) {
            kit::w16(model_ + 0x0C, static_cast<uint16_t>(kit::arg_u32(ctx, 1)));
            kit::w16(kit::r32(model_ + 8) + 0x1F8, 0);
            kit::w32(anim_ + 0x0C, g_length);
            return 0u;
        });
        rec().at(kAnimate, "AnimateModel", 2, [this](uint8_t*, recomp_context*) {
            const uint32_t o = kit::r32(model_ + 8);
            kit::w16(o + 0x1F8, static_cast<uint16_t>(kit::r16(o + 0x1F8) + 1));
            return 0u;
        });
        rec().at(kDrawModel, "DrawModel", 2, [](uint8_t*, recomp_context* ctx) { return kit::arg_u32(ctx, 0) + 8; });
        rec().at(kReleaseModel, "ReleaseModel", 1);
        for (uint32_t a : {0x8009E234u, 0x8009E3D8u, 0x8009E3FCu, 0x8009E3B4u, 0x8009E71Cu, 0x8009D960u,
                           0x8009DFB0u, 0x8009A814u})
            rec().at(a, "model " + std::to_string(a), 10, [](uint8_t*, recomp_context* ctx) { return kit::arg_u32(ctx, 0); });
        // The system menu's opener: the page record with the main list current.
        rec().at(kSystemOpen, "SystemOpen", 2, [](uint8_t*, recomp_context* ctx) {
            const uint32_t m = kit::arg_u32(ctx, 0), r = kit::alloc(28, 8);
            for (uint32_t i = 0; i < 28; i++) kit::w8(r + i, 0);
            kit::w32(m + game::mem::widget::class_data, r);
            const uint32_t main = new_group();
            add(m, main);
            kit::w32(r, main);
            kit::w32(r + 0x10, main);
            kit::w8(r + 0x18, static_cast<uint8_t>(kit::arg_u32(ctx, 1)));
            return 0u;
        });
        rec().at(kPartyPageInit, "PartyPageInit", 3, [](uint8_t*, recomp_context* ctx) {
            const uint32_t p = kit::call(game::WidgetGroupInit, kit::arg_u32(ctx, 0)).u32();
            const uint32_t screen = new_group();
            add(p, screen);
            kit::w32(p + 0x88, screen);
            kit::w32(p + 0x90, 0);
            return p;
        });
        rec().at(kPartyBusy, "PartyPageIsBusy", 1, [](uint8_t*, recomp_context*) { return g_busy; });
        rec().at(kCalendarNew, "CalendarNew", 1, [](uint8_t*, recomp_context* ctx) {
            const uint32_t p = kit::call(game::WidgetGroupInit, kit::arg_u32(ctx, 0)).u32();
            const uint32_t map = new_group();
            kit::w8(map + 0x86, 200);
            add(p, map);
            kit::w32(p + 0x7C, map);
            return p;
        });
        kit::w8(kPagedKind, 3);
        g_length = 40;
        g_busy = 0;
        rec().clear();
    }
    uint32_t open(uint8_t first) {
        const uint32_t m = kit::call(game::PagedMenuInit, kit::call(game::operator_new, 132).u32(), window_list_, first).u32();
        kit::w32(0x800D9558, m);
        return m;
    }
    static uint32_t data(uint32_t m) { return kit::r32(m + game::mem::widget::class_data); }
    static uint32_t page(uint32_t m, uint32_t n) { return kit::r32(data(m) + 0x0C + 4 * n); }
    static float model_x(uint32_t m) { return kit::rf32(data(m) + 0x2C); }
    std::vector<uint32_t> args_of(const std::string& name, size_t k) const {
        std::vector<uint32_t> out;
        for (const kit::Call& c : rec().calls_of(name)) out.push_back(c.args[k]);
        return out;
    }
    static std::pair<int, int> edges() { return {static_cast<int16_t>(kit::r16(kLeft)), static_cast<int16_t>(kit::r16(kRight))}; }
    void frame_to(uint32_t m, uint16_t f) { kit::w16(kit::r32(data(m) + 0x28) + 0x1F8, f); }
    uint32_t model_ = 0, anim_ = 0;
};

// Set-up per first page: edges, model x, sound, animation (0 when quick, with the quick
// opening step); pages side by side from the first; the mode-6 closing step; a first page
// above 2 stops the game.
TEST_F(PagedMenuTest, SetupByPage) {
    struct Case {
        uint8_t first;
        bool quick;
        uint8_t mode;
        std::pair<int, int> edges;
        float x;
        uint32_t sound, animation, open_step, close_step;
    } cases[] = {
        {0, false, 0, {320, 320}, -44.0f, 1869, 22, 0x8002F1D0, 0x8002F4D4},
        {1, false, 0, {160, 160}, 0.0f, 1869, 10, 0x8002F1D0, 0x8002F4D4},
        {2, false, 0, {0, -5}, 44.0f, 1870, 22, 0x8002F1D0, 0x8002F4D4},
        {1, true, 0, {160, 160}, 0.0f, 1869, 0, 0x8002F3DC, 0x8002F4D4},
        {1, true, 6, {160, 160}, 0.0f, 1869, 0, 0x8002F1D0, 0x8002F734},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int{c.first} * 100 + (c.quick ? 10 : 0) + c.mode);
        kit::w8(kQuick, c.quick ? 15 : 0);
        kit::w8(kGameMode, c.mode);
        rec().clear();
        const uint32_t m = open(c.first);
        EXPECT_EQ(edges(), c.edges);
        EXPECT_EQ(model_x(m), c.x);
        EXPECT_EQ(args_of("PlaySoundEffect", 1), std::vector<uint32_t>{c.sound});
        EXPECT_EQ(args_of("SelectAnimation", 1), std::vector<uint32_t>{c.animation});
        EXPECT_EQ(kit::r32(m + 0x00), c.open_step);
        EXPECT_EQ(kit::r32(m + 0x04), c.close_step);
        EXPECT_EQ(kit::r32(m + 0x24), 0x8002F7C4u);
        EXPECT_EQ(kit::r32(m + 0x28), 0x8002F948u);
        EXPECT_EQ(kit::r32(m + 0x7C), 1u);
        EXPECT_EQ(windows().back(), m);
        for (uint32_t n = 0; n < 3; n++) {
            EXPECT_EQ(kit::r8(page(m, n) + 0x5C), n);
            EXPECT_EQ(static_cast<int16_t>(kit::r16(page(m, n) + game::mem::widget::x)), 320 * (static_cast<int>(n) - c.first));
        }
        EXPECT_EQ(args_of("PartyPageInit", 2), std::vector<uint32_t>{0});  // kind 3: the first panel
        kit::call(game::WidgetListRemove, window_list_, m);
    }
    kit::w8(kQuick, 0);
    kit::w8(kGameMode, 0);
    EXPECT_TRUE(kit::crashed([&] { open(3); }).has_value());
    kit::w32(kNoPages, 1);
    const uint32_t m = open(0);
    EXPECT_EQ(page(m, 1), 0u);
    EXPECT_EQ(page(m, 2), 0u);
    kit::w32(kNoPages, 0);
}

// R slides every page -320 in 32 frames of 10, ending exactly on the target; the model's x
// arrives at page 1's; the shown backdrop takes the incoming picture; the slide flag clears the
// frame after. L goes back the same way.
TEST_F(PagedMenuTest, SlideEndsOnTheTarget) {
    const uint32_t m = open(0);
    const uint32_t d = data(m);
    kit::call(game::PagedMenuNextPage, 0, m);
    EXPECT_EQ(kit::r8(d + 0x20), 1);
    EXPECT_EQ(kit::r32(d + 0x4C), 1u);
    EXPECT_EQ(static_cast<int16_t>(kit::r16(d + 0x24)), -320);
    const uint32_t incoming_picture = kit::r32(kit::r32(d + 0x1C) + game::mem::widget::image);
    EXPECT_EQ(id_of(incoming_picture), 0x501);
    int frames = 0;
    while (kit::r16(d + 0x24) != 0 && frames < 100) {
        kit::call(game::func_8002EE38, m);
        frames++;
    }
    EXPECT_EQ(frames, 32);
    EXPECT_EQ(static_cast<int16_t>(kit::r16(page(m, 0) + game::mem::widget::x)), -320);
    EXPECT_EQ(static_cast<int16_t>(kit::r16(page(m, 1) + game::mem::widget::x)), 0);
    EXPECT_NEAR(model_x(m), 0.0f, 1e-4f);  // -44 to page 1's 0 in 32 equal steps
    EXPECT_EQ(kit::r32(kit::r32(d + 0x18) + game::mem::widget::image), incoming_picture);
    EXPECT_EQ(kit::r32(d + 0x4C), 1u);
    kit::call(game::func_8002EE38, m);
    EXPECT_EQ(kit::r32(d + 0x4C), 0u);
    EXPECT_EQ(model_x(m), 0.0f);
    kit::call(game::PagedMenuPrevPage, 0, m);
    for (int i = 0; i < 32; i++) kit::call(game::func_8002EE38, m);
    EXPECT_EQ(static_cast<int16_t>(kit::r16(page(m, 0) + game::mem::widget::x)), 0);
    EXPECT_EQ(args_of("PlaySoundEffect", 1), (std::vector<uint32_t>{1869, 1870, 1869}));
}

// Turns by screen kind, page, slide, busy party page and the system menu's sub-page.
TEST_F(PagedMenuTest, TurnsRefused) {
    struct Case {
        const char* name;
        uint8_t kind, first;
        bool next, busy, sub_page, no_pages;
        int shown_after;
    } cases[] = {
        {"kind 5", 5, 0, true, false, false, false, 0},    {"kind 7 R", 7, 0, true, false, false, false, 1},
        {"kind 3 R on 1", 3, 1, true, false, false, false, 1}, {"kind 7 R on 1", 7, 1, true, false, false, false, 2},
        {"R on 2", 7, 2, true, false, false, false, 2},     {"L on 0", 3, 0, false, false, false, false, 0},
        {"L on 1", 3, 1, false, false, false, false, 0},    {"L busy", 3, 1, false, true, false, false, 1},
        {"R sub-page", 3, 0, true, false, true, false, 0},  {"R one page", 3, 0, true, false, false, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kit::w8(kPagedKind, c.kind);
        const uint32_t m = open(c.first);
        g_busy = c.busy ? 1 : 0;
        kit::w32(kNoPages, c.no_pages ? 1 : 0);
        if (c.sub_page) kit::w32(kit::r32(page(m, 0) + game::mem::widget::class_data) + 0x10, new_group());
        kit::call(c.next ? game::PagedMenuNextPage : game::PagedMenuPrevPage, 0, m);
        EXPECT_EQ(kit::r8(data(m) + 0x20), c.shown_after);
        // While sliding nothing more turns.
        kit::call(game::PagedMenuPrevPage, 0, m);
        EXPECT_EQ(kit::r8(data(m) + 0x20), c.shown_after == c.first ? (c.first > 0 && !c.busy && (c.kind == 3 || c.kind == 7) ? c.first - 1 : c.first) : c.shown_after);
        kit::w32(kNoPages, 0);
        g_busy = 0;
        kit::call(game::WidgetListRemove, window_list_, m);
    }
}

// A, B and Start go to the page shown unless the model animates or a slide runs; B zeroes the
// answer's result, Start too except on page 2.
TEST_F(PagedMenuTest, ConfirmButtonsWaitForTheModel) {
    const uint32_t answer = new_group();
    struct Case {
        uint8_t first;
        uint16_t animation;
        bool sliding;
        ::GameFunction f;
        uint32_t want;
        uint16_t result_after;
        uint32_t sound;
    } cases[] = {
        {0, 0, false, game::func_8002FEF0, answer, 7, 1856}, {0, 0, false, game::func_8002FE5C, answer, 0, 1857},
        {0, 0, false, game::func_8002FF7C, answer, 0, 1857}, {2, 0, false, game::func_8002FF7C, answer, 7, 1857},
        {0, 22, false, game::func_8002FEF0, 0, 7, 0},        {0, 0, true, game::func_8002FE5C, 0, 7, 0},
    };
    for (const Case& c : cases) {
        const uint32_t m = open(c.first);
        kit::w32(page(m, c.first) + game::mem::widget::vtable, recording_class({15, 16, 20}, [answer](uint8_t*, recomp_context*) { return answer; }));
        kit::w16(model_ + 0x0C, c.animation);
        kit::w32(data(m) + 0x4C, c.sliding ? 1 : 0);
        kit::w16(answer + 0x5E, 7);
        rec().clear();
        EXPECT_EQ(kit::call(c.f, 0, m).u32(), c.want);
        EXPECT_EQ(kit::r16(answer + 0x5E), c.result_after);
        EXPECT_EQ(args_of("PlaySoundEffect", 1), c.sound ? std::vector<uint32_t>{c.sound} : std::vector<uint32_t>{});
        kit::call(game::WidgetListRemove, window_list_, m);
    }
}

// The opening wipe truncates toward zero in single precision; at the animation's end the
// edges open fully and the step answers 2. The closing wipe, then the fade +10 a frame (at once
// in modes 6 and 7) until 255 closes the menu.
TEST_F(PagedMenuTest, OpeningAndClosingWipes) {
    struct Open {
        uint8_t first;
        uint16_t frame;
        std::pair<int, int> edges;
    } opens[] = {{0, 8, {320, 320}}, {0, 9, {309, 320}}, {0, 22, {160, 320}}, {2, 7, {0, 6}}, {2, 16, {0, 107}},
                 {1, 37, {152, 168}}, {1, 41, {118, 202}}};
    g_length = 100;
    for (const Open& c : opens) {
        SCOPED_TRACE(c.first * 100 + c.frame);
        const uint32_t m = open(c.first);
        frame_to(m, c.frame);
        EXPECT_EQ(kit::call(game::func_8002F1D0, m).u32(), kit::r8(m + game::mem::widget::state));
        EXPECT_EQ(edges(), c.edges);
        kit::call(game::WidgetListRemove, window_list_, m);
    }
    g_length = 40;
    const uint32_t m = open(0);
    frame_to(m, 40);
    EXPECT_EQ(kit::call(game::func_8002F1D0, m).u32(), 2u);
    EXPECT_EQ(edges(), (std::pair<int, int>{0, 320}));
    kit::call(game::WidgetListRemove, window_list_, m);

    for (uint8_t mode : {0, 6, 7}) {
        SCOPED_TRACE(int{mode});
        kit::w8(kGameMode, mode);
        const uint32_t c = open(1);
        kit::call(game::WidgetListRemove, window_list_, c);
        kit::w8(c + game::mem::widget::state, 5);
        frame_to(c, 6);
        kit::call(game::func_8002F4D4, c);
        EXPECT_EQ(edges(), (std::pair<int, int>{61, 259}));
        for (uint32_t i = 0; i < 3; i++) kit::w8(kFade + i, 200);
        frame_to(c, 40);
        int frames = 0;
        while (kit::r8(c + game::mem::widget::state) != 6 && frames < 20) {
            kit::call(game::func_8002F4D4, c);
            frames++;
        }
        EXPECT_EQ(frames, mode == 0 ? 7 : 1);  // 210 ... 250, 255, then closed
        EXPECT_EQ(kit::r8(kFade + 2), 255);
    }
    kit::w8(kGameMode, 0);
}

// The quick steps fade the party page's screen by 60 a frame; without a party page (a menu of
// one page) they finish at once instead of reading through nothing.
TEST_F(PagedMenuTest, QuickStepsWithAndWithoutThePartyPage) {
    const uint32_t m = open(1);
    const uint32_t screen = kit::r32(page(m, 1) + 0x88);
    kit::w8(screen + game::mem::widget::alpha, 0);
    kit::w32(0x800DE9E0, 0);
    std::vector<int> seen;
    for (int i = 0; i < 6 && kit::r8(m + game::mem::widget::state) != 2; i++) {
        kit::call(game::func_8002F3DC, m);
        seen.push_back(kit::r8(screen + game::mem::widget::alpha));
    }
    EXPECT_EQ(seen, (std::vector<int>{60, 120, 180, 240, 255}));
    kit::w8(m + game::mem::widget::state, 5);
    seen.clear();
    for (int i = 0; i < 6 && kit::r8(m + game::mem::widget::state) != 6; i++) {
        kit::call(game::func_8002F734, m);
        seen.push_back(kit::r8(screen + game::mem::widget::alpha));
    }
    EXPECT_EQ(seen, (std::vector<int>{195, 135, 75, 15, 0}));
    kit::call(game::WidgetListRemove, window_list_, m);
    kit::w32(kNoPages, 1);
    const uint32_t one = open(0);
    kit::w32(0x800DE9E0, 0);
    EXPECT_EQ(kit::call(game::func_8002F3DC, one).u32(), 2u);
    kit::w8(one + game::mem::widget::state, 5);
    EXPECT_EQ(kit::call(game::func_8002F734, one).u32(), 6u);
    kit::w32(kNoPages, 0);
}

// Held left or right on page 0 reaches the options page's Left or Right while row 0 or 1 is
// highlighted and no control is open.
TEST_F(PagedMenuTest, HeldLeftRightRepeatsOptionRows) {
    const uint32_t m = open(0);
    const uint32_t options = widget_of(recording_class({13, 14}, [](uint8_t*, recomp_context*) { return 0x77u; }));
    const uint32_t rows = kit::alloc(0x34, 8);
    kit::w32(options + game::mem::widget::class_data, rows);
    kit::w32(kit::r32(page(m, 0) + game::mem::widget::class_data) + 0x08, options);
    kit::w32(m + 0x10, 0);  // the menu's own Left and Right callbacks answer nothing
    kit::w32(m + 0x14, 0);
    struct Case {
        uint32_t held;
        uint8_t row, open;
        uint32_t want;
        const char* slot;
    } cases[] = {{0x0200, 0, 0, 0x77, "slot 13"}, {0x10000, 1, 0, 0x77, "slot 13"}, {0x20000, 1, 0, 0x77, "slot 14"},
                 {0x0100, 2, 0, 0, ""},            {0x0100, 0, 1, 0, ""},            {0x0008, 0, 0, 0, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.held);
        kit::w8(rows + 0x20, c.row);
        kit::w8(rows + 0x28, c.open);
        rec().clear();
        const uint32_t event = kit::alloc(52, 8);
        kit::w32(event + 0x08, 0);
        kit::w32(event + 0x0C, c.held);
        EXPECT_EQ(kit::call(game::func_8002F088, m, event).u32(), c.want);
        if (*c.slot) { EXPECT_EQ(rec().calls_of(c.slot).size(), 1u); }
    }
}

// The destructor leaves the page shown for the next opening, releases the model and gives the
// heap back.
TEST_F(PagedMenuTest, DestroyGivesEverythingBack) {
    const uint32_t before = heap_used();
    const uint32_t m = open(2);
    kit::call(game::func_8002E4AC, m, 1);
    drain();
    EXPECT_EQ(kit::r8(0x800D955D), 2);
    EXPECT_EQ(rec().calls_of("ReleaseModel").size(), 1u);
    EXPECT_EQ(heap_used(), before);
    EXPECT_TRUE(windows().empty());
}

}  // namespace
}  // namespace kittest
