// The options window: its layout on the title and in play with the edition's hooks' registers,
// the cursor skipping the value entry, the sliders' track and fill, the pulse by its formula,
// the party panel overlay's cross-fade by 60 with A and Start, and the destructor.
#include <string>

#include "screens/hooks.h"
#include "game/screens/screens_kit_fixture.h"

namespace kittest {
namespace {

inline constexpr uint32_t kOptVt = 0x800D0CB8;
inline constexpr uint32_t kPlaySoundFx = 0x8004E150, kFlush = 0x80092C4C;
inline constexpr uint32_t kNameInit = 0x8002CE10, kNameSet = 0x8002D298;
inline constexpr uint32_t kTextTableWord = 0x800DA0D8, kPartyWord = 0x800D9684;

uint32_t g_rows_s4 = 0, g_box_s3 = 0, g_box_s4 = 0;
std::vector<std::string> g_hook_order;
void rows_fix(uint8_t*, recomp_context* ctx) {
    g_rows_s4 = static_cast<uint32_t>(ctx->gpr[reg::s4]);
    g_hook_order.push_back("rows");
}
void box_layout(uint8_t*, recomp_context* ctx) {
    g_box_s3 = static_cast<uint32_t>(ctx->gpr[reg::s3]);
    g_box_s4 = static_cast<uint32_t>(ctx->gpr[reg::s4]);
    g_hook_order.push_back("box");
}

class OptionsWindowTest : public ScreensTest {
protected:
    void SetUp() override {
        ScreensTest::SetUp();
        game::hooks::reset();
        plant_base_slots(kOptVt);
        plant_vtable(kOptVt, {{1, 0x8004119C}, {2, fn::group_kind}, {5, 0x80041F00}, {8, 0x800419C8}});
        const uint32_t table = kit::alloc(4 * 200, 8);
        kit::w32(kTextTableWord, table);
        for (uint32_t k = 163; k <= 171; k++) {
            const uint32_t t = kit::alloc(16, 8);
            kit::write_string(t, "t" + std::to_string(k));
            kit::w32(table + 4 * k, t);
        }
        for (uint32_t m = 0; m < 2; m++) {
            const uint32_t t = kit::alloc(16, 8);
            kit::write_string(t, m == 0 ? "normal" : "wide");
            kit::w32(0x800D7EB0 + 4 * m, t);
        }
        kit::w8(0x800D9688, 1);
        kit::w16(0x800D7EA4, 1);
        size_of(215, 100, 6);
        size_of(253, 80, 20);
        const uint32_t party = kit::alloc(8, 8), member = kit::alloc(8, 8);
        kit::w32(kPartyWord, party);
        kit::w32(party, member);
        kit::w32(member + 4, 0x80123450);
        rec().at(kPlaySoundFx, "PlaySoundEffect", 6);
        rec().at(kFlush, "FlushControllerInput", 1);
        rec().at(kNameInit, "NameEntryInit", 3, [](uint8_t*, recomp_context* ctx) {
            return kit::call(game::WidgetGroupInit, kit::arg_u32(ctx, 0)).u32();
        });
        rec().at(kNameSet, "NameEntrySetName", 2);
        record_draws();
        rec().clear();
    }
    void TearDown() override {
        game::hooks::reset();
        ScreensTest::TearDown();
    }
    uint32_t window(bool in_play) {
        const uint32_t w = kit::call(game::WidgetGroupInit, kit::call(game::operator_new, 0x84).u32()).u32();
        kit::w32(w + game::mem::widget::vtable, kOptVt);
        kit::call(game::func_80041264, w, in_play ? 1 : 0);
        return w;
    }
    static uint32_t data(uint32_t w) { return kit::r32(w + game::mem::widget::class_data); }
    static uint32_t entry(uint32_t w, uint32_t i) { return kit::r32(data(w) + 0x0C + 4 * i); }
    static std::array<int, 2> at(uint32_t w) {
        return {static_cast<int16_t>(kit::r16(w + game::mem::widget::x)), static_cast<int16_t>(kit::r16(w + game::mem::widget::y))};
    }
    static std::array<int, 4> colour(uint32_t w) {
        return {kit::r8(w + game::mem::widget::red), kit::r8(w + game::mem::widget::green), kit::r8(w + game::mem::widget::blue), kit::r8(w + game::mem::widget::alpha)};
    }
    static uint32_t render(uint32_t w) { return kit::call(game::func_800419C8, w, 0x80500000, 0, 0, 320, 240).u32(); }
    uint32_t overlay_of(uint32_t w) const { return kit::r32(data(w) + 0x24); }
};

// Layout: the header centred, headings at x 72, entries at 88, each row below the last by its
// height (text height 8 here) plus the gaps, the sliders' height under the two volume entries;
// in play from y 40 with heading 3 and entry 3, on the title from 50 without them. The hooks
// run in order with the window in s4 (and the record in s3).
TEST_F(OptionsWindowTest, LayoutOnTheTitleAndInPlay) {
    game::hooks::set(game::hooks::screens::morva_menu_rows_fix, rows_fix);
    game::hooks::set(game::hooks::screens::morva_title_box_layout, box_layout);
    for (const bool in_play : {false, true}) {
        SCOPED_TRACE(in_play);
        g_hook_order.clear();
        const uint32_t w = window(in_play);
        const uint32_t d = data(w);
        const int y0 = in_play ? 40 : 50;
        const int th = static_cast<int>(kit::call(game::TextBoxGetHeight, kit::r32(d + 0x00)).u32());
        EXPECT_EQ(at(kit::r32(d + 0x1C)), (std::array<int, 2>{120, y0}));
        int y = y0 + 20 + 10;
        EXPECT_EQ(at(kit::r32(d + 0x00)), (std::array<int, 2>{72, y}));
        y += th + 4;
        EXPECT_EQ(at(entry(w, 0)), (std::array<int, 2>{88, y}));
        y += th + 6 + 4;
        EXPECT_EQ(at(entry(w, 1)), (std::array<int, 2>{88, y}));
        y += th + 6 + 4;
        EXPECT_EQ(at(kit::r32(d + 0x04)), (std::array<int, 2>{72, y}));
        y += th + 2;
        EXPECT_EQ(at(entry(w, 2)), (std::array<int, 2>{88, y}));
        EXPECT_EQ(kit::read_string(kit::call(game::WidgetGetText, entry(w, 2)).u32()), "wide");
        y += th + 4;
        const uint8_t a = in_play ? 130 : 225;
        const uint8_t b0 = in_play ? 103 : 225;
        EXPECT_EQ(colour(entry(w, 0)), (std::array<int, 4>{a, in_play ? 80 : 225, in_play ? 80 : 225, 255}));
        EXPECT_EQ(colour(kit::r32(d + 0x00)), (std::array<int, 4>{b0, in_play ? 70 : 225, in_play ? 60 : 225, 255}));
        EXPECT_EQ(kit::r8(d + 0x33), 20);
        EXPECT_EQ(kit::r8(d + 0x2C), 255);
        EXPECT_EQ(kit::r8(d + 0x30), 0);
        if (in_play) {
            EXPECT_EQ(at(kit::r32(d + 0x08)), (std::array<int, 2>{72, y}));
            EXPECT_EQ(at(entry(w, 3)), (std::array<int, 2>{88, y + th + 2}));
        } else {
            EXPECT_EQ(kit::r32(d + 0x08), 0u);
            EXPECT_EQ(entry(w, 3), 0u);
        }
        const uint32_t cb[7] = {0x800424BC, 0x80042578, 0x800421D8, 0x80042330, 0x800426DC, 0x80042678, 0x80042754};
        for (uint32_t i = 0; i < 7; i++) EXPECT_EQ(kit::r32(w + 0x08 + 4 * i), cb[i]) << i;
        EXPECT_EQ(kit::r32(w + 0x7C) != 0 && kit::r32(w + 0x80) != 0, true);
        EXPECT_EQ(g_hook_order, (std::vector<std::string>{"rows", "box"}));
        EXPECT_EQ(g_rows_s4, w);
        EXPECT_EQ(g_box_s3, d);
        EXPECT_EQ(g_box_s4, w);
    }
    // A setting that may not change shows its value in grey.
    kit::w16(0x800D7EA4, 0);
    EXPECT_EQ(colour(entry(window(true), 2)), (std::array<int, 4>{96, 96, 96, 255}));
}

// Down skips the value entry: on the title from 1 it stays 1, in play 1 goes to 3 and up from
// 3 comes back to 1; the left entry gets colour A again.
TEST_F(OptionsWindowTest, CursorSkipsTheValueEntry) {
    struct Case {
        bool in_play;
        uint8_t from, after_down;
    } cases[] = {{false, 0, 1}, {false, 1, 1}, {true, 0, 1}, {true, 1, 3}, {true, 3, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.in_play << " " << int(c.from));
        const uint32_t w = window(c.in_play);
        kit::w8(data(w) + 0x20, c.from);
        kit::w8(entry(w, c.from) + game::mem::widget::red, 1);
        EXPECT_EQ(kit::call(game::func_80042578, 0, w).u32(), 0u);
        EXPECT_EQ(kit::r8(data(w) + 0x20), c.after_down);
        if (c.from < 3) { EXPECT_EQ(kit::r8(entry(w, c.from) + game::mem::widget::red), c.in_play ? 130 : 225); }
    }
    const uint32_t w = window(true);
    kit::w8(data(w) + 0x20, 3);
    kit::call(game::func_800424BC, 0, w);
    EXPECT_EQ(kit::r8(data(w) + 0x20), 1);
}

// The sliders: each drawn twice under its entry, first as a grey track at a quarter of the
// window's alpha, then in colour A clipped to the value's share of the picture's width; the
// clip edge is put back.
TEST_F(OptionsWindowTest, SliderTrackAndFill) {
    struct Draw {
        int x, y, clip_right;
        std::array<int, 4> colour;
    };
    std::vector<Draw> draws;
    const uint32_t cls = recording_class({8}, [&draws](uint8_t*, recomp_context* ctx) {
        const uint32_t p = kit::arg_u32(ctx, 0);
        draws.push_back({static_cast<int16_t>(kit::r16(p + game::mem::widget::x)), static_cast<int16_t>(kit::r16(p + game::mem::widget::y)),
                         static_cast<int16_t>(kit::r16(p + game::mem::widget::clip_right)),
                         {kit::r8(p + game::mem::widget::red), kit::r8(p + game::mem::widget::green), kit::r8(p + game::mem::widget::blue), kit::r8(p + game::mem::widget::alpha)}});
        return kit::arg_u32(ctx, 1);
    });
    for (const auto& [v0, v1] : {std::pair{0.0f, 1.0f}, {0.5f, 0.25f}}) {
        SCOPED_TRACE(v0);
        const uint32_t w = window(true);
        kit::call(game::WidgetSetAlphaTree, w, 200);
        for (uint32_t o : {0x7Cu, 0x80u}) {
            kit::w32(kit::r32(w + o) + game::mem::widget::vtable, cls);
            kit::call(game::WidgetSetPosition, kit::r32(w + o), 0, 0);
        }
        kit::wf32(0x800DA0E0, v0);
        kit::wf32(0x800DA0E4, v1);
        const int16_t clip0 = static_cast<int16_t>(kit::r16(kit::r32(w + 0x7C) + game::mem::widget::clip_right));
        draws.clear();
        render(w);
        ASSERT_EQ(draws.size(), 4u);
        const float values[2] = {v0, v1};
        for (uint32_t i = 0; i < 2; i++) {
            const auto e = at(entry(w, i));
            const int eh = kit::call(game::TextBoxGetHeight, entry(w, i)).u32();
            EXPECT_EQ(draws[2 * i].x, e[0]);
            EXPECT_EQ(draws[2 * i].y, e[1] + eh);
            EXPECT_EQ(draws[2 * i].colour, (std::array<int, 4>{100, 100, 100, 50}));
            EXPECT_EQ(draws[2 * i + 1].colour, (std::array<int, 4>{130, 80, 80, 200}));
            EXPECT_EQ(draws[2 * i + 1].clip_right, e[0] + static_cast<int>(values[i] * 100));
        }
        EXPECT_EQ(static_cast<int16_t>(kit::r16(kit::r32(w + 0x7C) + game::mem::widget::clip_right)), clip0);
    }
}

// The pulse: value = A + ((B - A) / steps) x step per channel with truncating division, the
// window taking red, green and blue; the cursor's entry gets it with the alpha only while the
// window is opaque; the step turns at 20 and at 0.
TEST_F(OptionsWindowTest, PulseByItsFormula) {
    const uint32_t w = window(true);
    kit::call(game::WidgetSetAlphaTree, w, 255);
    const uint32_t e = entry(w, 0);
    for (int step = 0; step < 20; step++) {
        render(w);
        // A (130, 80, 80, 255), B (103, 70, 60, 0): shares -1, 0, -1, -12.
        EXPECT_EQ(colour(e), (std::array<int, 4>{130 - step, 80, 80 - step, 255 - 12 * step})) << step;
        EXPECT_EQ(kit::r8(w + game::mem::widget::red), 130 - step);
    }
    EXPECT_EQ(kit::r8(data(w) + 0x31), 20);
    EXPECT_EQ(static_cast<int8_t>(kit::r8(data(w) + 0x32)), -1);
    render(w);
    EXPECT_EQ(colour(e)[0], 110);
    EXPECT_EQ(kit::r8(data(w) + 0x31), 19);
    kit::call(game::WidgetSetAlphaTree, w, 254);
    render(w);
    EXPECT_EQ(kit::r8(e + game::mem::widget::alpha), 0) << "no pulse alpha unless the window is opaque";
}

// The overlay: A on entry 3 opens the party panel at the window's place; each update fades it
// in by 60 and the window out by 60; every button then goes to it; its A or Start answering
// non-zero hides it, it fades out by 60 and is deleted at 0 while the window comes back.
TEST_F(OptionsWindowTest, OverlayCrossFade) {
    const uint32_t w = window(true);
    kit::call(game::WidgetSetAlphaTree, w, 255);
    kit::call(game::WidgetSetPosition, w, 25, 0);
    kit::w8(data(w) + 0x20, 1);
    kit::call(game::func_800426DC, 0, w);
    EXPECT_EQ(overlay_of(w), 0u) << "A opens the overlay only on entry 3";
    EXPECT_EQ(kit::call(game::func_80042754, 0, w).u32(), w) << "Start with the overlay hidden: done";
    kit::w8(data(w) + 0x20, 3);
    kit::call(game::func_800426DC, 0, w);
    const uint32_t o = overlay_of(w);
    ASSERT_NE(o, 0u);
    EXPECT_EQ(at(o), (std::array<int, 2>{25, 0}));
    EXPECT_EQ(rec_->calls_of("NameEntryInit")[0].args[1], 0x80123450u);
    std::vector<std::array<int, 2>> seen;
    for (int i = 0; i < 6; i++) {
        kit::call(game::func_80041F00, w);
        seen.push_back({kit::r8(o + game::mem::widget::alpha), kit::r8(w + game::mem::widget::alpha)});
    }
    EXPECT_EQ(seen, (std::vector<std::array<int, 2>>{{60, 195}, {120, 135}, {180, 75}, {240, 15}, {255, 0}, {255, 0}}));
    // Buttons go to the overlay: a recording class answering 1 to A.
    const uint32_t cls = recording_class({12, 15, 20}, [](uint8_t*, recomp_context*) { return 1u; });
    const uint32_t real = kit::r32(o + game::mem::widget::vtable);
    kit::w32(o + game::mem::widget::vtable, cls);
    EXPECT_EQ(kit::call(game::func_80042578, 0, w).u32(), 1u);
    EXPECT_EQ(kit::r8(data(w) + 0x20), 3);
    EXPECT_EQ(kit::call(game::func_80042754, 0, w).u32(), 0u);
    EXPECT_EQ(kit::r8(data(w) + 0x28), 0);
    kit::w32(o + game::mem::widget::vtable, real);
    seen.clear();
    for (int i = 0; i < 6; i++) {
        kit::call(game::func_80041F00, w);
        seen.push_back({overlay_of(w) != 0 ? kit::r8(o + game::mem::widget::alpha) : -1, kit::r8(w + game::mem::widget::alpha)});
    }
    EXPECT_EQ(seen, (std::vector<std::array<int, 2>>{{195, 60}, {135, 120}, {75, 180}, {15, 240}, {0, 255}, {-1, 255}}));
    // Shown again: a new panel.
    kit::call(game::func_80042124, w);
    EXPECT_EQ(rec_->calls_of("NameEntryInit").size(), 2u);
    kit::call(game::func_80042124, w);
    EXPECT_EQ(rec_->calls_of("NameEntrySetName").size(), 1u) << "an existing overlay is refreshed";
}

// The destructor deletes the overlay, the record and both slider pictures and leaves the
// heap as it was before the window was built.
TEST_F(OptionsWindowTest, DestructorFreesEverything) {
    const uint32_t before = heap_used();
    const uint32_t w = window(true);
    kit::call(game::func_80042124, w);
    kit::call(game::func_8004119C, w, 1);
    EXPECT_EQ(heap_used(), before);
}

}  // namespace
}  // namespace kittest
