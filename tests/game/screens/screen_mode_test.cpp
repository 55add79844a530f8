// The screen mode: window-list passes by the frame's events, a window result by screen kind
// (and none while a close handler is installed), the step's kinds and results, kind 12 holding
// while the paged menu is on top and entering the next kind after (6 reopening it), the system
// menu's choices, and leaving with or without a backdrop.
#include <string>
#include <vector>

#include "controller_rings.h"
#include "game/screens/title_fixture.h"

namespace kittest {
namespace {

constexpr uint32_t kDrawBackdrop = 0x800484CC, kBackdropFaded = 0x8004847C;
constexpr uint32_t kOpenScreen = 0x800483B0, kLeaveHandler = 0x80048F40, kUpdateSources = 0x8004ECA0;
constexpr uint32_t kFreeSavePicture = 0x8001A448, kLoadMapSection = 0x8000B05C, kStopAll = 0x8004E738;
constexpr uint32_t kClose = 0x8002E9D0, kPagedMenuInit = 0x8002E450;
constexpr uint32_t kKind = 0x800D9550, kMain = 0x800D9558, kNextKind = 0x800DF030, kNextPage = 0x800DF031;
constexpr uint32_t kMode = 0x800D80C8, kReopen = 0x800DF038, kBackdrop = 0x800D9560, kHandler = 0x800DE9A0;

class ScreenModeTest : public TitleTest {
protected:
    void SetUp() override {
        TitleTest::SetUp();
        rings::plant();
        rec().at(kDrawBackdrop, "DrawBackdrop", 2, [](uint8_t*, recomp_context* ctx) { return kit::arg_u32(ctx, 0); });
        rec().at(kBackdropFaded, "BackdropFaded", 0, [](uint8_t*, recomp_context*) { return 1u; });
        rec().at(kOpenScreen, "OpenScreen", 0);
        rec().at(kLeaveHandler, "LeaveHandler", 1);
        rec().at(kUpdateSources, "UpdateSoundSources", 3);
        rec().at(kFreeSavePicture, "FreeSavePicture", 0);
        rec().at(kLoadMapSection, "LoadMapSection", 2);
        rec().at(kStopAll, "StopAllSounds", 2);
        rec().at(kClose, "ScreenPlayAnimSound", 1);
        rec().at(kPagedMenuInit, "PagedMenuInit", 3, [](uint8_t*, recomp_context* ctx) {
            const uint32_t m = kit::call(game::WidgetGroupInit, kit::arg_u32(ctx, 0)).u32();
            kit::call(game::WidgetListAppend, kit::arg_u32(ctx, 1), m);
            return m;
        });
        gfx_ = kit::alloc(0x4000, 8);
        dl_ = kit::alloc(8, 8);
        rec().clear();
    }
    uint32_t step() {
        kit::w32(dl_, gfx_);
        return kit::call(game::ScreenModeStep, dl_).u32() & 0xFFu;
    }
    // A window on top that answers every event with `r` (0: takes nothing).
    uint32_t answering_window(uint32_t r) {
        const uint32_t w = widget_of(recording_class({10}, [r](uint8_t*, recomp_context*) { return r; }));
        kit::w8(w + game::mem::widget::state, 3);
        kit::call(game::WidgetListAppend, window_list_, w);
        return w;
    }
    // Events through controller 0's ring, taken by the game's own GetControllerEvent.
    static void queue_events(uint32_t n, uint32_t buttons = 0) {
        for (uint32_t i = 0; i < n; i++) rings::queue(buttons);
    }
    uint32_t gfx_ = 0, dl_ = 0;
};

// No events: one pass; seven: six; the count is also the float 0x800D8094.
TEST_F(ScreenModeTest, PassesByEvents) {
    kit::w8(kKind, 3);
    for (auto [events, passes] : {std::pair<uint32_t, uint32_t>{0, 1}, {1, 1}, {4, 4}, {7, 6}}) {
        queue_events(events);
        EXPECT_EQ(kit::call(game::ScreenModeInput).u32(), passes) << events;
        EXPECT_EQ(rings::queued(), 0u);  // every event taken, the seventh too
        EXPECT_EQ(kit::rf32(0x800D8094), static_cast<float>(passes));
    }
}

// The top window gets each event itself, with its buttons, in the ring's order.
TEST_F(ScreenModeTest, WindowGetsTheEvents) {
    static std::vector<uint32_t> seen;
    seen.clear();
    const uint32_t w = widget_of(recording_class({10}, [](uint8_t*, recomp_context* ctx) {
        seen.push_back(kit::r32(kit::arg_u32(ctx, 1) + 0x08));
        return 0u;
    }));
    kit::w8(w + game::mem::widget::state, 3);
    kit::call(game::WidgetListAppend, window_list_, w);
    kit::w8(kKind, 3);
    for (uint32_t b : {button::a, button::r, button::b}) rings::queue(b);
    EXPECT_EQ(kit::call(game::ScreenModeInput).u32(), 3u);
    EXPECT_EQ(seen, (std::vector<uint32_t>{button::a, button::r, button::b}));
}

// A window's result by screen kind; with a close handler the kind stays.
TEST_F(ScreenModeTest, ResultByKind) {
    struct Case {
        uint8_t kind;
        bool handler;
        uint8_t kind_after, next_kind, next_page;
        const char* call;
    } cases[] = {
        {3, false, 12, 9, 40, "ScreenPlayAnimSound"}, {4, false, 12, 10, 3, "ScreenPlayAnimSound"},
        {5, false, 12, 6, 40, "ScreenPlayAnimSound"}, {6, false, 12, 0xEE, 40, "LeaveHandler"},
        {7, false, 12, 10, 22, "ScreenPlayAnimSound"}, {8, false, 8, 0xEE, 40, ""},
        {3, true, 3, 0xEE, 0xEE, "Handler"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int{c.kind} * 10 + c.handler);
        kit::call(game::WidgetListInit, window_list_, font_);
        const uint32_t r = new_group();
        kit::w16(r + game::mem::widget::half_5e, 2);
        answering_window(r);
        kit::w8(kKind, c.kind);
        kit::w8(kNextKind, 0xEE);
        kit::w8(kNextPage, 0xEE);
        kit::w8(0x800D8164, 40);
        kit::w8(kMode, 3);
        kit::w32(kHandler, c.handler ? 0x80F70000u : 0);
        rec().at(0x80F70000u, "Handler", 1);
        rec().clear();
        queue_events(1);
        EXPECT_EQ(kit::call(game::ScreenModeInput).u32(), 1u);
        EXPECT_EQ(kit::r8(kKind), c.kind_after);
        EXPECT_EQ(kit::r8(kNextKind), c.next_kind);
        EXPECT_EQ(kit::r8(kNextPage), c.next_page);
        if (*c.call) {
            ASSERT_EQ(rec().calls_of(c.call).size(), 1u);
            if (std::string(c.call) != "ScreenPlayAnimSound") { EXPECT_EQ(rec().calls_of(c.call)[0].args[0], r); }
        }
        if (c.kind == 5) {
            EXPECT_EQ(kit::r8(0x800D9454), 15);
            EXPECT_EQ(kit::r8(kMode), 7);
        }
        if (c.kind_after == 12) { EXPECT_EQ(kit::r32(0x800D9554), r); }
    }
    kit::w32(kHandler, 0);
}

// The step's result by kind; the kinds that end the mode leave on the same frame (no backdrop:
// nothing queued, the save picture freed and the world put back) and raise the re-open flag.
TEST_F(ScreenModeTest, StepByKind) {
    struct Case {
        uint8_t kind;
        uint32_t result;
        bool leaves, draws;
    } cases[] = {{0, 0, true, false},  {1, 3, false, false}, {3, 3, false, true},  {7, 3, false, true},
                 {8, 1, true, false},  {9, 2, true, false},  {10, 1, true, false}, {11, 1, true, false},
                 {13, 14, true, false}, {14, 3, false, true}, {15, 3, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int{c.kind});
        kit::w8(kKind, c.kind);
        kit::w8(kMode, 3);
        kit::w8(kReopen, 0);
        kit::w32(kBackdrop, 0);
        rec().clear();
        EXPECT_EQ(step(), c.result);
        EXPECT_EQ(rec().calls_of("FreeSavePicture").size(), c.leaves ? 1u : 0u);
        EXPECT_EQ(rec().calls_of("LoadMapSection").size(), c.leaves ? 1u : 0u);
        EXPECT_EQ(kit::r8(kReopen), c.leaves ? 1 : 0);
        EXPECT_EQ(kit::r8(0x800DF039), 0);
        EXPECT_EQ(rec().calls_of("DrawBackdrop").size(), c.draws ? 1u : 0u);
        EXPECT_EQ(rec().calls_of("UpdateSoundSources").size(), 1u);
    }
    // A backdrop is queued for freeing, its pixel buffer first.
    kit::w8(kKind, 8);
    kit::w8(kReopen, 0);
    const uint32_t pending = kit::r16(0x800D96B0 + 0x800);
    kit::w32(kBackdrop, kit::alloc(0x18, 8));
    step();
    EXPECT_EQ(kit::r16(0x800D96B0 + 0x800), pending + 2);
    kit::w32(kBackdrop, 0);
}

// Kind 12: the paged menu on top keeps drawing; gone, the next kind is entered (6 opens a new
// paged menu on page 1 and draws it the same frame; another kind draws nothing).
// The sound sources hear from the listener's place: the three words at +0x68 of the object
// in 0x800D8130, or the origin without one.
TEST_F(ScreenModeTest, SoundSourcesHearFromTheListener) {
    std::vector<uint32_t> heard;
    rec().at(kUpdateSources, "UpdateSoundSources", 3, [&heard](uint8_t*, recomp_context* ctx) {
        const uint32_t at = kit::arg_u32(ctx, 1);
        heard = {kit::r32(at), kit::r32(at + 4), kit::r32(at + 8)};
        return 0u;
    });
    kit::w8(kKind, 3);
    const uint32_t object = kit::alloc(0x80, 8);
    for (uint32_t i = 0; i < 4; i++) kit::w32(object + 0x68 + 4 * i, 0x41000000u + i);
    kit::w32(0x800D8130, object);
    step();
    EXPECT_EQ(heard, (std::vector<uint32_t>{0x41000000u, 0x41000001u, 0x41000002u}));
    kit::w32(0x800D8130, 0);
    step();
    EXPECT_EQ(heard, (std::vector<uint32_t>{0, 0, 0}));
}

TEST_F(ScreenModeTest, ClosingKind) {
    const uint32_t menu = answering_window(0);
    kit::w32(kMain, menu);
    kit::w8(kKind, 12);
    kit::w8(kMode, 3);
    kit::w8(kNextKind, 6);
    kit::w8(kNextPage, 5);
    EXPECT_EQ(step(), 3u);
    EXPECT_EQ(kit::r8(kKind), 12);
    EXPECT_EQ(rec().calls_of("DrawBackdrop").size(), 1u);
    kit::call(game::WidgetListRemove, window_list_, menu);
    rec().clear();
    EXPECT_EQ(step(), 6u);
    EXPECT_EQ(kit::r8(kKind), 6);
    EXPECT_EQ(kit::r8(0x800D8164), 5);
    ASSERT_EQ(rec().calls_of("PagedMenuInit").size(), 1u);
    EXPECT_EQ(rec().calls_of("PagedMenuInit")[0].args[2], 1u);
    EXPECT_EQ(kit::r32(kMain), windows().back());
    EXPECT_EQ(rec().calls_of("DrawBackdrop").size(), 1u);
    kit::call(game::WidgetListInit, window_list_, font_);
    kit::w8(kKind, 12);
    kit::w8(kNextKind, 9);
    rec().clear();
    EXPECT_EQ(step(), 7u);  // the mode byte written 7 is this step's result
    EXPECT_EQ(kit::r8(kKind), 9);
    EXPECT_EQ(kit::r32(kMain), 0u);
    EXPECT_TRUE(rec().calls_of("DrawBackdrop").empty());
}

// The system menu's choices: next kind and page, then the paged menu closes.
TEST_F(ScreenModeTest, Choices) {
    struct Case {
        uint32_t choice;
        uint8_t kind, page;
    } cases[] = {{0, 10, 3}, {1, 8, 17}, {2, 10, 22}, {3, 11, 18}, {4, 10, 4}, {5, 10, 25}, {6, 10, 3}, {0x10001, 8, 17}};
    for (const Case& c : cases) {
        rec().clear();
        kit::call(game::func_80048E64, c.choice);
        EXPECT_EQ(kit::r8(kNextKind), c.kind) << c.choice;
        EXPECT_EQ(kit::r8(kNextPage), c.page) << c.choice;
        EXPECT_EQ(rec().calls_of("ScreenPlayAnimSound").size(), 1u);
    }
}

}  // namespace
}  // namespace kittest
