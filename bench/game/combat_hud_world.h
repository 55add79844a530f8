/*
 * Builds a fight in console memory, steps the game's HUD over it, and does matching arithmetic on
 * host arrays for comparison. Callers prepare the heap, install the doubles and set `Hud::ctx`
 * before `build_hud`, because the build already opens the HUD and runs frames through those
 * doubles. After that `hud_frame` can be repeated on the same state. `host_hud_frame` takes its
 * radar positions from the built `Hud`, while its hit points, reach marks and turn are constants
 * repeated by hand, so a change on one side has to be made on the other.
 */
#pragma once
// One frame of the combat HUD for the benchmarks: the callees of other areas as plain doubles
// (the drawing ones advance the display list and count), the HUD opened on a fight of 4 + 12
// with 64 actors on the radar, and the same frame's arithmetic on host arrays.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <random>
#include <vector>

#include "memory/prelude.h"
#include "combat_screens/combat_screens.h"
#include "heap/heap.h"
#include "game/combat_screens/hud_world.h"
#include "kit.h"
#include "queues/queues.h"
#include "recomp/memory.h"
#include "recorder.h"
#include "widget_bench_data.h"
#include "widgets/widgets.h"
#include "memory/memory.h"

namespace hudbench {

using namespace hudworld;

// Slots 0 to 3 are party members and 4 to 15 are foes; the loops below tell them apart by
// comparing the index with `kMembers`.
inline constexpr uint32_t kMembers = 4, kFoes = 12, kRadarActors = 64, kOnField = kMembers + kFoes;

// Running total that also includes the frames run by `build_hud`; nothing here sets it back to
// zero.
inline uint32_t g_drawn = 0;

inline void ret(recomp_context* ctx, uint32_t v) { recomp::set_gpr32(ctx, reg::v0, v); }
inline uint32_t a(recomp_context* ctx, int i) { return static_cast<uint32_t>(ctx->gpr[reg::a0 + i]); }

inline void nothing(uint8_t*, recomp_context* ctx) { ret(ctx, 0); }
// Writes no command; it only returns the list pointer moved on by 8 bytes, the size of one display
// list command, so 0x1000 becomes 0x1008.
inline void drawn(uint8_t*, recomp_context* ctx) {
    g_drawn++;
    ret(ctx, a(ctx, 0) + 8);
}
inline void picture(uint8_t*, recomp_context* ctx) { ret(ctx, widgetbench::plant_image(24, 24)); }
// Only the low byte of the second argument counts: 0x235 gives 1000 + 0x35 = 1053.
inline void picture_id(uint8_t*, recomp_context* ctx) { ret(ctx, 1000 + (a(ctx, 1) & 0xFF)); }
inline void screen_width(uint8_t*, recomp_context* ctx) { ret(ctx, 320); }
inline void screen_height(uint8_t*, recomp_context* ctx) { ret(ctx, 240); }
// 20 of 30 are also the values `HostHud` starts with, so both sides work on bars two thirds full.
inline void hit_points(uint8_t*, recomp_context* ctx) { ret(ctx, 20); }
inline void most_hit_points(uint8_t*, recomp_context* ctx) { ret(ctx, 30); }
inline void scale_rgba(uint8_t* rdram, recomp_context* ctx) {
    // The factor arrives as the bits of a float in an integer register, so it is reinterpreted,
    // not converted.
    const float s = game::abi::arg_float_word(a(ctx, 2));
    // Alpha is scaled like the colours. Each byte is read before its target is written, so source
    // and target may be the same address. Results are cut toward zero.
    for (uint32_t i = 0; i < 4; i++)
        recomp::mem_u8(rdram, a(ctx, 1) + i) =
            static_cast<uint8_t>(static_cast<int32_t>(static_cast<float>(recomp::mem_u8(rdram, a(ctx, 0) + i)) * s));
}
inline void backdrop(uint8_t* rdram, recomp_context* ctx) {
    // Read first, because the nested calls use the same context and may overwrite the argument
    // registers; for the same reason the result is set last.
    const uint32_t parent = a(ctx, 0);
    const uint32_t w = game::abi::call(game::operator_new, rdram, ctx, 0x7C);
    game::abi::call(game::WidgetInit, rdram, ctx, w);
    game::abi::call(game::WidgetAddChild, rdram, ctx, parent, w);
    ret(ctx, w);
}

// Has to run before `build_hud`, which already reaches these addresses.
inline void install_hud_doubles(kit::Doubles& doubles) {
    const std::pair<uint32_t, GameFunction> fakes[] = {
        {kLoadBundleImage, picture},   {kGetIdImage, picture_id},     {kReleaseImage, nothing},
        {kScaleRgba, scale_rgba},      {kHasBit4, nothing},           {kBackdrop, backdrop},
        {kGetHP, hit_points},          {kGetMaxHP, most_hit_points},  {kScreenWidth, screen_width},
        {kScreenHeight, screen_height}, {kBeginImage, drawn},         {kDrawTintedRect, drawn},
        {kDrawImageRegion, drawn},     {kFreeBundleImage, nothing}};
    for (const auto& [address, fn] : fakes) doubles.at(address, fn);
}

struct Hud {
    recomp_context* ctx = nullptr;
    // Start of the display list, zero until `build_hud` allocates it. Each frame is given this
    // same start, so the list is written over instead of growing.
    uint32_t dl = 0;
    // Actor i's x is at 2i and its z at 2i + 1: the host's copy of what is written into the actor
    // records.
    std::array<float, 2 * kRadarActors> positions{};
};

// The HUD's classes and data, a fight of 4 + 12 in `record` (combatants already there keep
// their records: their characters get the fight's ids), 64 radar actors, the HUD opened and
// every combatant entered, and 70 frames run (past the placement and the moves).
inline void build_hud(Hud& h, uint32_t record) {
    uint8_t* rdram = kit::rdram();
    recomp_context* ctx = h.ctx;
    widgetbench::plant_widget_classes();
    // The plain widget (the text frame's backdrop here).
    const uint32_t base[][2] = {{1, 0x800AD5CC}, {3, 0x800AD630}, {4, 0x800AD640}, {5, 0x800ADA64},
                                {6, 0x800ADC90}, {7, 0x800ADCDC}, {8, 0x800AD970}, {9, 0x800AD648}};
    for (const auto& [slot, fn] : base) vtable_entry(game::mem::base_vtable, slot, fn);
    widgetbench::plant_draw_data();
    plant_hud_classes(0x800AFB1C, 0x800AFAE4);
    plant_effect_classes();
    plant_hud_data();
    kit::wf32(kWidgetScale, 1.0f);
    // 0.8 and 0.6 form a unit pair (0.64 + 0.36 = 1), so the turn keeps distances;
    // `host_hud_frame` repeats both values.
    kit::wf32(kTurnC, 0.8f);
    kit::wf32(kTurnS, 0.6f);
    game::abi::call(game::InitFreeQueue, rdram, ctx, kFreeQueue);
    kit::w32(kWindowList, kit::alloc(8));
    kit::w32(kEntityTable, kit::alloc(16));

    // 24 bytes hold one 16-bit id for each of the 12 foes.
    const uint32_t ids = kit::alloc(24), party = kit::alloc(0x28);
    kit::w32(kRecord, record);
    kit::w32(record + 0x28, ids);
    kit::w32(kParty, party);
    kit::w8(party + 0x24, kMembers);
    for (uint32_t i = 0; i < kOnField; i++) {
        uint32_t c = kit::r32(record + 0x52D0 + 4 * i);
        if (c == 0) {
            c = kit::alloc(0x90);
            kit::w32(c + 0x40, kit::alloc(0x48));
            kit::w8(c + 0x20, static_cast<uint8_t>(i));
            kit::w32(record + 0x52D0 + 4 * i, c);
        }
        const uint32_t ch = kit::r32(c + 0x40);
        // Members get ids 0x201 to 0x204 and foes 0x235 to 0x240, so the two ranges never meet.
        kit::w16(ch, static_cast<uint16_t>(i < kMembers ? 0x201 + i : 0x231 + i));
        if (i < kMembers)
            kit::w32(party + 4 * i, ch);
        else
            kit::w16(ids + 2 * (i - kMembers), kit::r16(ch));
        // Marks slots 0, 3, 6, 9, 12 and 15, the same ones as `reach` in `HostHud`.
        if (i % 3 == 0) kit::w32(record + 0x4E64 + 4 * i, 1);
    }
    kit::w8(record + 1, kOnField);
    const uint32_t actors = kit::alloc(kRadarActors * kActorBytes);
    kit::w32(kActorRecords, actors);
    kit::w16(kActorCount, kRadarActors);
    kit::w16(kLeader, 0);
    // The fixed seed gives the same radar layout on each run, which keeps timings comparable.
    std::mt19937 rng(94);
    std::uniform_real_distribution<float> pos(-150.0f, 150.0f);
    for (uint32_t i = 0; i < kRadarActors; i++) {
        const uint32_t r = actors + kActorBytes * i;
        kit::w16(r + 2, 1);
        h.positions[2 * i] = pos(rng);
        h.positions[2 * i + 1] = pos(rng);
        kit::wf32(r + 0x68, h.positions[2 * i]);
        kit::wf32(r + 0x70, h.positions[2 * i + 1]);
        kit::w8(r + 0x70A, i < kMembers ? 1 : 0);
    }
    game::abi::call(game::CombatHudOpen, rdram, ctx);
    for (uint32_t i = 0; i < kOnField; i++) {
        const uint32_t ch = kit::r32(kit::r32(record + 0x52D0 + 4 * i) + 0x40);
        game::abi::call(game::CombatHudEnter, rdram, ctx, kit::r16(ch), i, i >= kMembers ? 1 : 0);
    }
    h.dl = kit::alloc(0x10000);
    for (int i = 0; i < 70; i++) game::abi::call(game::CombatHudFrame, rdram, ctx, h.dl, 1);
}

inline uint32_t hud_frame(Hud& h) { return game::abi::call(game::CombatHudFrame, kit::rdram(), h.ctx, h.dl, 1); }

// The same frame's arithmetic on host arrays, each drawn item handed to a host call.
struct HostItem {
    int32_t x0, y0, x1, y1;
    uint8_t r, g, b, a;
};

// Kept out of line so that each item costs a real call, as each drawing double does on the game's
// side.
inline __attribute__((noinline)) uint32_t host_item(std::vector<HostItem>& out, const HostItem& item) {
    out.push_back(item);
    return static_cast<uint32_t>(out.size());
}

// The host's fight: hit points, reach marks and frame colours.
struct HostHud {
    std::vector<HostItem> out;
    // The two entries past the combatants never get the reach colour.
    std::array<std::array<uint8_t, 4>, kOnField + 2> frames{};
    std::array<uint32_t, kOnField> hp{}, most{}, reach{};
    HostHud() {
        // A frame makes 33 + 64 + 32 = 129 items, so the buffer never reallocates while being
        // timed.
        out.reserve(256);
        for (uint32_t i = 0; i < kOnField; i++) hp[i] = 20, most[i] = 30, reach[i] = i % 3 == 0;
    }
};

// The host frame: the frame colours, each frame and portrait drawn, the radar dots, the
// hit-point bars, every item handed to a host call.
inline uint32_t host_hud_frame(HostHud& w, const Hud& h) {
    std::vector<HostItem>& out = w.out;
    auto& frames = w.frames;
    const auto& hp = w.hp;
    const auto& most = w.most;
    const auto& reach = w.reach;
    const float c = 0.8f, s = 0.6f;
    out.clear();
    // Frame colours, each frame and portrait drawn, the radar background.
    for (auto& f : frames) f = {0, 0, 0, 200};
    for (uint32_t i = 0; i < kOnField; i++)
        if (reach[i]) frames[i] = {0, 200, 0, 150};
    // 16 frames, 16 portraits and one background make 33 items; the index wraps at 18, so items 18
    // to 32 reuse colours 0 to 14.
    for (uint32_t i = 0; i < 2 * kOnField + 1; i++) {
        const auto& f = frames[i % frames.size()];
        host_item(out, {int32_t(i), 0, int32_t(i) + 23, 23, f[0], f[1], f[2], f[3]});
    }
    // Radar dots.
    const float lx = h.positions[0], lz = h.positions[1];
    for (uint32_t i = 0; i < kRadarActors; i++) {
        // Actor 0 gets red and green, the other members green alone, and the rest red alone.
        uint32_t r = i == 0 || i >= kMembers ? 150 : 0, g = i < kMembers ? 150 : 0;
        const float dx = h.positions[2 * i] - lx, dz = h.positions[2 * i + 1] - lz;
        // Turns the offset from actor 0 and scales it; actor 0 itself has offset zero and lands on
        // the centre, (274, 199).
        float vx = (c * dz - s * dx) * kK, vy = (c * dx + s * dz) * kK;
        const float len = std::sqrt(vx * vx + vy * vy);
        // A dot beyond the radius is pulled back to the rim in the same direction and dimmed to
        // half, 150 becoming 75.
        if (len > kR) {
            r >>= 1, g >>= 1;
            vx = vx / len * kR;
            vy = vy / len * kR;
        }
        // Screen y grows downward, so vy is subtracted.
        const int32_t px = 274 + static_cast<int32_t>(vx), py = 199 - static_cast<int32_t>(vy);
        host_item(out, {px, py, px + 2, py + 2, uint8_t(r), uint8_t(g), 0, 164});
    }
    // Hit-point bars.
    for (uint32_t i = 0; i < kOnField; i++) {
        // 20 * 255 / 30 = 170, which colours the bar red 85, green 170. A zero maximum gives 0
        // instead of dividing.
        uint32_t d = most[i] ? hp[i] * 255 / most[i] : 0;
        if (d > 255) d = 255;
        const float ratio = std::fmin(static_cast<float>(hp[i]) / static_cast<float>(most[i]), 1.0f);
        const int32_t filled = static_cast<int32_t>(ratio * 23.0f), x = 274 + 25, y = 20 + 28 * int32_t(i % 4);
        // With 20 of 30, `filled` is 15 (15.33 cut), so in the first row the bar runs from 28 to
        // 43. An empty bar still shows one pixel row.
        const int32_t bottom = y + 23, top = filled == 0 ? bottom - 1 : bottom - filled;
        // The black backing goes first so the coloured part lies over it.
        host_item(out, {x, y, x + 3, bottom, 0, 0, 0, 255});
        host_item(out, {x, top, x + 3, bottom, uint8_t(255 - d), uint8_t(d), 0, 255});
    }
    return static_cast<uint32_t>(out.size());
}

}  // namespace hudbench
