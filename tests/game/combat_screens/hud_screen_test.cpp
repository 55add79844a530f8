// The combat HUD screen: its life from opening to closing, the frame colours, the hit-point
// bars and the order of its drawing.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "hud_fixture.h"
#include "combat_screens/hooks.h"
#include "widget_tree.h"

namespace hudtest {
namespace {

using TR = HudTest::TintedRect;
using RGBA = std::array<uint8_t, 4>;

class HudScreenTest : public HudTest {
protected:
    // A party of 4 and 12 foes; combatants 0..3 the members, 4..15 the foes, all on the field.
    void fight() {
        make_party(4);
        make_foes(12);
        for (uint32_t i = 0; i < 4; i++) combatants_[i] = combatant(static_cast<uint8_t>(i), members_[i]);
        for (uint32_t k = 0; k < 12; k++)
            combatants_[4 + k] = combatant(static_cast<uint8_t>(4 + k), character(static_cast<uint16_t>(0x231 + k)));
        open();
        for (uint32_t i = 0; i < 4; i++) enter(static_cast<uint16_t>(0x201 + i), static_cast<uint8_t>(i), false);
        for (uint32_t k = 0; k < 12; k++) enter(static_cast<uint16_t>(0x231 + k), static_cast<uint8_t>(4 + k), true);
    }
    static uint32_t character_of(uint32_t c) { return kit::r32(c + 0x40); }
    // The bars drawn by the last frame: the DrawTintedRect calls after the radar's dots.
    std::vector<TR> bars() {
        std::vector<TR> out;
        for (const TR& r : rects())
            if (r.x1 - r.x0 == 3) out.push_back(r);
        return out;
    }
    uint32_t combatants_[16] = {};
};

TEST_F(HudScreenTest, OpeningSixtyFramesAndClosingLeaveTheHeapAsItWas) {
    const uint32_t before = leaked();
    fight();
    ASSERT_NE(kit::r32(kGroup), 0u);
    const uint32_t group = kit::r32(kGroup), windows = kit::r32(kWindowList);
    EXPECT_EQ(kit::r32(windows), group);  // on the window list
    EXPECT_EQ(kit::r32(kFirstFrame), 1u);
    ASSERT_NE(kit::r32(kPanel), 0u);
    ASSERT_NE(kit::r32(kEffects), 0u);
    EXPECT_EQ(kit::r32(kit::r32(kEffects) + game::mem::timed_effect_list::capacity), 64u);
    for (int i = 0; i < 60; i++) frame(1 + i % 3);
    EXPECT_EQ(kit::r32(kFirstFrame), 0u);
    close();
    EXPECT_EQ(kit::r32(kGroup), 0u);
    EXPECT_EQ(kit::r32(kEntries), 0u);
    EXPECT_EQ(kit::r32(kSlots), 0u);
    EXPECT_EQ(kit::r32(kEffects), 0u);
    EXPECT_EQ(kit::r32(kPanel), 0u);
    EXPECT_EQ(kit::r8(kRosterSize), 0u);
    EXPECT_EQ(kit::r32(windows), 0u);
    // Queued: the panel's two pictures and the sixteen portraits' (kind 4), then the group
    // (kind 6), which takes the frames, portraits, overlays and the radar with it.
    const uint32_t n = kit::r16(kFreeQueue + 0x800);
    ASSERT_EQ(n, 19u);
    for (uint32_t i = 0; i < 18; i++) EXPECT_EQ(kit::r16(kFreeQueue + 8 * i + 4), 4u) << i;
    EXPECT_EQ(kit::r32(kFreeQueue + 8 * 18), group);
    EXPECT_EQ(kit::r16(kFreeQueue + 8 * 18 + 4), 6u);
    drain();
    EXPECT_EQ(leaked(), before);
    // Every picture loaded for the HUD was given back.
    std::set<uint32_t> loaded, released;
    for (const auto& [item, id] : pictures_) loaded.insert(item);
    for (uint32_t item : released_images()) released.insert(item);
    EXPECT_EQ(loaded, released);
}

TEST_F(HudScreenTest, FrameColoursFollowTheirPrecedence) {
    struct Case {
        const char* what;
        uint8_t mode;
        bool ready, a, b, marks_a, marks_b;
        RGBA want;
    } cases[] = {
        {"nothing", 1, false, false, false, false, false, {0, 0, 0, 200}},
        {"computer ready", 1, true, false, false, false, false, {200, 164, 0, 255}},
        {"reach A", 1, true, true, false, false, false, {0, 200, 0, 150}},
        {"reach B over A", 1, false, true, true, false, false, {200, 0, 0, 150}},
        {"A marked, mode 18", 18, false, true, false, true, false, {0, 255, 0, 255}},
        {"A marked, mode 9", 9, false, true, false, true, false, {0, 255, 0, 255}},
        {"A marked, mode 10", 10, false, true, false, true, false, {0, 200, 0, 150}},
        {"A mark without A", 18, false, false, false, true, false, {0, 0, 0, 200}},
        {"B marked, mode 10", 10, false, false, true, false, true, {255, 0, 0, 255}},
        {"B marked, mode 11", 11, false, false, true, false, true, {255, 0, 0, 255}},
        {"B marked, mode 18", 18, false, false, true, false, true, {200, 0, 0, 150}},
        {"both marked, mode 11", 11, false, true, true, true, true, {255, 0, 0, 255}},
        {"both marked, mode 9", 9, false, true, true, true, true, {0, 255, 0, 255}},
    };
    fight();
    frame(1);
    const uint32_t foe = 6 + 2;  // entry of the third foe, combatant index 6
    const uint32_t s = slot_of(foe), ai = kit::r32(combatants_[6] + 0x44);
    const uint32_t computer = kit::alloc(0x20);
    kit::w32(combatants_[6] + 0x44, computer);
    (void)ai;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kit::w8(kFieldMode, c.mode);
        ready_.clear();
        if (c.ready) ready_[computer] = true;
        kit::w32(record_ + 0x4E64 + 4 * 6, c.a);
        kit::w32(record_ + 0x4F0C + 4 * 6, c.b);
        kit::w32(record_ + 0x4EAC + 4 * 6, c.marks_a);
        kit::w32(record_ + 0x4F54 + 4 * 6, c.marks_b);
        kit::call(game::CombatHudColourFrames);
        EXPECT_EQ(colour_of(frame_widget(s)), c.want);
        EXPECT_EQ(colour_of(frame_widget(slot_of(foe + 1))), (RGBA{0, 0, 0, 200}));
    }
    // Out or waiting entries stay dark unless beaten, which makes them gold whatever the words.
    kit::call(game::CombatHudLeave, 0x233, 6);
    kit::call(game::CombatHudColourFrames);
    EXPECT_EQ(colour_of(frame_widget(s)), (RGBA{0, 0, 0, 200}));
    kit::call(game::CombatHudBeaten, 0x234, 7);
    kit::call(game::CombatHudColourFrames);
    EXPECT_EQ(colour_of(frame_widget(slot_of(foe + 1))), (RGBA{200, 164, 0, 255}));
}

// The frames are coloured in place while their class's setter is WidgetSetColour as built. A
// double in its place doing what it does is called for every colouring, and the frames'
// colours, the argument registers and the words below the stack pointer come out the same; a
// frame whose class has a setter of its own has that one called, with the same words.
TEST_F(HudScreenTest, FrameColoursSetInPlaceAsTheCallSetsThem) {
    fight();
    frame(1);
    kit::w8(kFieldMode, 11);
    for (uint32_t i : {5u, 6u, 9u}) kit::w32(record_ + 0x4F0C + 4 * i, 1);  // reach B
    kit::w32(record_ + 0x4F54 + 4 * 6, 1);                                    // B marked
    kit::w32(record_ + 0x4E64 + 4 * 7, 1);                                    // reach A
    kit::call(game::CombatHudBeaten, 0x236, 10);
    const auto run = [&] {
        for (uint32_t s = 0; s < roster(); s++) {
            const uint32_t w = frame_widget(s);
            if (w != 0) kit::w32(w + 0x58, 0x01020304);
        }
        kit::call(game::CombatHudColourFrames);
        std::vector<uint64_t> words;
        for (uint32_t s = 0; s < roster(); s++) {
            const uint32_t w = frame_widget(s);
            words.push_back(w != 0 ? kit::r32(w + 0x58) : 0);
        }
        // What the last colouring leaves: the gold of the one beaten entry ends its pass.
        kit::call(game::CombatHudMarkBeaten);
        const recomp_context& last = kit::last_context();
        for (int r : {reg::a0, reg::a1, reg::a2, reg::a3}) words.push_back(last.gpr[r]);
        const uint32_t sp = static_cast<uint32_t>(last.gpr[reg::sp]);
        for (uint32_t k = 4; k <= 32; k += 4) words.push_back(kit::r32(sp - k));
        return words;
    };
    const auto in_place = run();
    static uint32_t calls;
    calls = 0;
    std::vector<uint64_t> called;
    {
        kit::Doubles doubles;
        doubles.replace(game::WidgetSetColour, [](uint8_t*, recomp_context* ctx) {
            calls++;
            kit::colour_widget_as_called(ctx);
        });
        called = run();
    }
    EXPECT_EQ(calls, roster() + 7u);  // every frame cleared; beaten twice, three reach B, one marked, one reach A
    EXPECT_EQ(in_place, called);
    EXPECT_EQ(in_place.at(slot_of(6 + 2)), 0xFF0000FFu);  // the marked foe

    // One frame of a class whose setter is its own: its table copied, slot 9 pointing elsewhere.
    constexpr uint32_t kOwnSetter = 0x80F10100;
    rec().at(kOwnSetter, "OwnSetter", 5);
    const uint32_t w = frame_widget(slot_of(6 + 2)), table = kit::r32(w + game::mem::widget::vtable);
    const uint32_t copy = kit::alloc(8 * 12);
    for (uint32_t k = 0; k < 8 * 12; k += 4) kit::w32(copy + k, kit::r32(table + k));
    kit::w32(copy + 8 * 9 + 4, kOwnSetter);
    kit::w32(w + game::mem::widget::vtable, copy);
    rec().clear();
    const auto own = run();
    const auto setter_calls = rec().calls_of("OwnSetter");
    ASSERT_EQ(setter_calls.size(), 3u);  // cleared, in reach B, then marked
    EXPECT_EQ(setter_calls[2].args, (std::vector<uint32_t>{w, 255, 0, 0, 255}));
    EXPECT_EQ(own.at(slot_of(6 + 2)), 0x01020304u);  // its setter does nothing
    EXPECT_EQ(colour_of(w), (RGBA{1, 2, 3, 4}));
    // The frames before and after it keep the class's own colouring.
    for (uint32_t s = 0; s < roster(); s++) {
        if (s != slot_of(6 + 2)) {
            EXPECT_EQ(own.at(s), in_place.at(s)) << s;
        }
    }
}

TEST_F(HudScreenTest, BarsFillTheirBoxByHitPoints) {
    fight();
    frame(1);
    struct Case {
        const char* what;
        uint32_t combatant;  // index
        uint32_t hp, most;
        float scale;
    } cases[] = {{"member, full", 0, 30, 30, 1.0f},   {"member, half", 1, 15, 30, 1.0f},
                 {"member, none", 2, 0, 30, 1.0f},    {"foe, full", 4, 40, 40, 1.0f},
                 {"small foe, full", 9, 12, 12, 1.0f}, {"small foe, a third", 10, 4, 12, 0.5f},
                 {"second column, none", 13, 0, 9, 1.0f}, {"no hit points to have", 14, 0, 0, 1.0f},
                 {"more than most", 3, 50, 30, 1.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        hp_[character_of(combatants_[c.combatant])] = {c.hp, c.most};
        kit::wf32(kGameScale, c.scale);
        rec().clear();
        frame(0);
        const uint32_t e = c.combatant < 4 ? c.combatant : c.combatant + 2;
        const uint32_t s = slot_of(e);
        const Box b = content_box(s);
        const int32_t x = c.combatant < 4 ? b.x + kPartyOffset : b.x - 5;
        float ratio = c.most == 0 ? 0.0f : static_cast<float>(c.hp) / static_cast<float>(c.most);
        if (ratio > 1.0f) ratio = 1.0f;
        const int32_t filled = static_cast<int32_t>(ratio * static_cast<float>(b.h));
        const int32_t bottom = b.y + b.h, top = filled == 0 ? bottom - 1 : bottom - filled;
        uint32_t d = c.most == 0 ? 0 : c.hp * 255 / c.most;
        if (d > 255) d = 255;
        const auto sc = [&](uint32_t v) { return static_cast<uint32_t>(static_cast<float>(v) * c.scale); };
        const auto drawn = bars();
        ASSERT_EQ(drawn.size(), 32u);  // two per combatant on the field, in roster order
        const size_t k = 2 * (c.combatant < 4 ? c.combatant : c.combatant);
        EXPECT_EQ(drawn[k], (TR{uint32_t(x), uint32_t(b.y), uint32_t(x + 3), uint32_t(bottom), 0, 0, 0, 255}));
        EXPECT_EQ(drawn[k + 1],
                  (TR{uint32_t(x), uint32_t(top), uint32_t(x + 3), uint32_t(bottom), sc(255 - d), sc(d), 0, 255}));
        hp_[character_of(combatants_[c.combatant])] = {30, 30};
    }
}

// The bars' colours are worked out in place while GetHealthColour is unpatched. A double in its
// place doing what it does is called for every bar, and the calls made (their words), the bars,
// the registers and the words below the stack pointer come out the same.
TEST_F(HudScreenTest, BarColoursWorkedInPlaceAsTheCallWorksThemOut) {
    fight();
    frame(1);
    hp_[character_of(combatants_[1])] = {15, 30};
    hp_[character_of(combatants_[14])] = {0, 0};
    const auto run = [&] {
        rec().clear();
        const uint32_t sp = static_cast<uint32_t>(kit::last_context().gpr[reg::sp]);
        kit::write_bytes(sp - 0x100, std::vector<uint8_t>(0x100).data(), 0x100);
        frame(0);
        std::vector<uint64_t> words;
        for (const kit::Call& call : rec().calls()) {
            words.push_back(std::hash<std::string>{}(call.name));
            words.insert(words.end(), call.args.begin(), call.args.end());
        }
        for (const TR& r : bars()) words.insert(words.end(), {r.x0, r.y0, r.x1, r.y1, r.r, r.g, r.b, r.a});
        const recomp_context& last = kit::last_context();
        for (int r : {reg::a0, reg::a1, reg::a2, reg::a3, reg::v0, reg::sp}) words.push_back(last.gpr[r]);
        for (uint32_t k = 4; k <= 0x100; k += 4) words.push_back(kit::r32(sp - k));
        return words;
    };
    const auto in_place = run();
    static uint32_t calls;
    calls = 0;
    std::vector<uint64_t> called;
    {
        kit::Doubles doubles;
        doubles.replace(game::GetHealthColour, [](uint8_t* rdram, recomp_context* ctx) {
            calls++;
            const uint32_t out = kit::arg_u32(ctx, 0), ch = kit::arg_u32(ctx, 1);
            const auto ask = [&](uint32_t address) {
                for (int r = reg::a0; r <= reg::a3; r++) recomp::set_gpr32(ctx, r, r == reg::a0 ? ch : 0);
                recomp::get_function(address)(rdram, ctx);
                return static_cast<int32_t>(ctx->gpr[reg::v0]);
            };
            const int32_t most = ask(kGetMaxHP), hp = ask(kGetHP);
            const int32_t d = most == 0 ? 0 : std::min(static_cast<int32_t>(static_cast<uint32_t>(hp) * 255u) / most, 255);
            const uint8_t colour[4] = {static_cast<uint8_t>(255 - d), static_cast<uint8_t>(d), 0, 200};
            for (uint32_t i = 0; i < 4; i++) kit::w8(out + i, colour[i]);
            recomp::set_gpr32(ctx, reg::v0, out);
        });
        called = run();
    }
    EXPECT_EQ(calls, 16u);
    EXPECT_EQ(in_place, called);
}

TEST_F(HudScreenTest, OnlyCombatantsOnTheFieldGetBars) {
    fight();
    frame(1);
    kit::call(game::CombatHudLeave, 0x202, 1);
    kit::call(game::CombatHudBeaten, 0x231, 4);
    rec().clear();
    frame(0);
    EXPECT_EQ(bars().size(), 28u);
}

uint32_t g_turn_order_at = 0, g_redrawn = 0, g_bar_begins = 0, g_bar_ends = 0;

TEST_F(HudScreenTest, TheEditionsBarsSwitchOffOnlyTheBarsAndTheTurnOrderComesLast) {
    fight();
    game::hooks::set(game::hooks::combat_screens::morva_redrawn_combat_bars, [](uint8_t*, recomp_context*) { return g_redrawn; });
    game::hooks::set(game::hooks::combat_screens::morva_turn_order, [](uint8_t*, recomp_context*, uint32_t cursor) {
        g_turn_order_at = cursor;
        return cursor + 0x40;
    });
    game::hooks::set(game::hooks::combat_screens::morva_bar_edges_begin, [](uint8_t*, recomp_context*, uint32_t cursor, int32_t) {
        g_bar_begins++;
        return cursor;
    });
    game::hooks::set(game::hooks::combat_screens::morva_bar_edges_end, [](uint8_t*, recomp_context*, uint32_t cursor) {
        g_bar_ends++;
        return cursor;
    });
    kit::w16(kActorCount, 3);
    for (uint32_t i = 0; i < 3; i++) kit::w16(actors_ + kActorBytes * i + 2, 1);
    kit::w32(record_ + 0x2C, combatants_[0]);
    for (uint32_t redrawn : {0u, 1u}) {
        SCOPED_TRACE(redrawn);
        g_redrawn = redrawn;
        g_bar_begins = g_bar_ends = 0;
        rec().clear();
        const uint32_t end = frame(1);
        const auto all = rects();
        EXPECT_EQ(bars().size(), redrawn ? 0u : 32u);
        EXPECT_EQ(all.size() - bars().size(), 3u);  // the radar's dots either way
        EXPECT_EQ(rec().calls_of("PanelRender").size(), 1u);
        EXPECT_FALSE(rec().calls_of("DrawImageRegion").empty());  // frames and portraits
        EXPECT_EQ(g_bar_begins, redrawn ? 0u : 16u);
        EXPECT_EQ(g_bar_ends, g_bar_begins);
        // The image drawing starts where the frame's list does; the strip gets the list after
        // everything else and its pointer is the frame's result.
        const auto begins = rec().calls_of("BeginImageDrawing");
        ASSERT_FALSE(begins.empty());
        EXPECT_EQ(begins[0].args, (std::vector<uint32_t>{kGfx, 6, 320, 240}));
        const auto calls = rec().calls();
        uint32_t last = 0;
        for (const kit::Call& c : calls)
            if (c.name == "DrawTintedRect" || c.name == "DrawImageRegion" || c.name == "PanelRender" ||
                c.name == "BeginImageDrawing")
                last = c.args[c.name == "PanelRender" ? 1 : 0] + 8;
        EXPECT_EQ(g_turn_order_at, last);
        EXPECT_EQ(end, last + 0x40);
    }
}

TEST_F(HudScreenTest, FramesZeroDrawsWithoutAdvancing) {
    fight();
    frame(1);  // placed, one step taken
    const Box moving = box_of_widget(portrait(0));
    const float elapsed = kit::rf32(kit::r32(kit::r32(kEffects) + game::mem::timed_effect_list::slots));
    rec().clear();
    frame(0);
    EXPECT_EQ(box_of_widget(portrait(0)), moving);
    EXPECT_EQ(kit::rf32(kit::r32(kit::r32(kEffects) + game::mem::timed_effect_list::slots)), elapsed);
    EXPECT_EQ(rec().calls_of("PanelUpdate").size(), 0u);
    EXPECT_EQ(rec().calls_of("PanelRender").size(), 0u);  // no current combatant yet
    kit::w32(record_ + 0x2C, combatants_[0]);
    rec().clear();
    frame(0);
    EXPECT_EQ(rec().calls_of("PanelRender").size(), 1u);
    EXPECT_EQ(rec().calls_of("PanelUpdate").size(), 0u);
    EXPECT_EQ(bars().size(), 32u);
    // The widget layer's colour scale follows the game's every frame.
    kit::wf32(kGameScale, 0.25f);
    frame(0);
    EXPECT_EQ(kit::rf32(kWidgetScale), 0.25f);
}

}  // namespace
}  // namespace hudtest
