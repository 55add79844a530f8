/*
 * Builds a small fight in console memory, runs one frame of the game's combat field code on it,
 * and runs matching arithmetic on host arrays for comparison. A caller sets the Field's context,
 * installs the doubles, calls build_field once and then field_frame as often as it likes; the
 * doubles must come first because build_field already calls game functions. Each frame refills the
 * shared event queue, which the event double empties, and passes the display list address from one
 * drawing call to the next. The host side keeps its own state in HostField, and its constants
 * repeat those written by build_field.
 */
#pragma once
// One frame of the combat field for the benchmarks: the callees of other areas as plain doubles
// (the drawing ones advance the display list and count, the ground probe finds flat ground),
// the field's game data and fight, the frame itself, and the same arithmetic on host arrays.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <deque>

#include "memory/prelude.h"
#include "combat_screens/combat_screens.h"
#include "heap/heap.h"
#include "kit.h"
#include "objects/objects.h"
#include "recomp/memory.h"
#include "recorder.h"
#include "memory/memory.h"

namespace fieldbench {

namespace cs = game::combat_screens;

inline constexpr uint32_t kHeap = 0x80300000, kHeapSize = 0x100000;
inline constexpr uint32_t kFighters = 18, kEvents = 6, kNumbers = 16, kEffects = 8, kRing = 20;
inline constexpr uint32_t kRecordSize = 0x5450;
inline constexpr uint32_t kActorSize = 0x780;
inline constexpr float kPi = 3.14159274f;

inline uint8_t* mem() { return kit::rdram(); }
// Counts calls of the drawing doubles over all frames; nothing here resets it, so a caller can
// tell from 0 that no drawing was reached.
inline uint32_t g_drawn = 0;
// Addresses of events in console memory: field_frame adds at the back and next_event takes from
// the front. Any left over would be read in the following frame.
inline std::deque<uint32_t> g_events;

inline void ret(recomp_context* ctx, uint32_t v) { recomp::set_gpr32(ctx, reg::v0, v); }
// Argument i from its register, for i from 0 to 3 only; later arguments are on the stack, as
// flat_ground reads them.
inline uint32_t a(recomp_context* ctx, int i) { return static_cast<uint32_t>(ctx->gpr[reg::a0 + i]); }

inline void nothing(uint8_t*, recomp_context* ctx) { ret(ctx, 0); }
inline void one(uint8_t*, recomp_context* ctx) { ret(ctx, 1); }
inline void drawn(uint8_t*, recomp_context* ctx) {
    // Nothing is written to the display list. The result is the first argument plus 8, the size of
    // one display list command, so the caller goes on as if one had been added.
    g_drawn++;
    ret(ctx, a(ctx, 0) + 8);
}
inline void next_event(uint8_t* rdram, recomp_context* ctx) {
    // The 0 ends a caller's polling loop; the output word is left untouched in that case.
    if (g_events.empty()) return ret(ctx, 0);
    recomp::mem_u32(rdram, a(ctx, 0)) = g_events.front();
    g_events.pop_front();
    ret(ctx, 1);
}
// Flat ground at height 0, facing up (the hit point, and the normal when asked for).
inline void flat_ground(uint8_t* rdram, recomp_context* ctx) {
    // Reads the start point from the second argument, and the two output addresses from the fifth
    // and sixth, on the stack at sp + 16 and sp + 20. A start of (12, 100, 10) gives the hit (12,
    // 0, 10); the segment's end is ignored, so the probe cannot miss.
    const uint32_t from = a(ctx, 1), hit = recomp::mem_u32(rdram, static_cast<uint32_t>(ctx->gpr[reg::sp]) + 16),
                   normal = recomp::mem_u32(rdram, static_cast<uint32_t>(ctx->gpr[reg::sp]) + 20);
    recomp::store_f32(rdram, hit, recomp::load_f32(rdram, from));
    recomp::store_f32(rdram, hit + 4, 0.0f);
    recomp::store_f32(rdram, hit + 8, recomp::load_f32(rdram, from + 8));
    if (normal != 0) {  // the camera's probe asks no normal
        recomp::store_f32(rdram, normal, 0.0f);
        recomp::store_f32(rdram, normal + 4, 1.0f);
        recomp::store_f32(rdram, normal + 8, 0.0f);
    }
    ret(ctx, 1);
}
inline void clear_selection(uint8_t* rdram, recomp_context* ctx) {
    // Clears the same words, from offset 0x48 on, that build_field sets as marks in the block at
    // record + 0x4E64. No return value is set.
    for (uint32_t i = 0; i < kFighters; i++) recomp::mem_u32(rdram, a(ctx, 0) + 0x48 + 4 * i) = 0;
    recomp::mem_u8(rdram, a(ctx, 0) + 0xA4) = 0;
}
inline void new_object(uint8_t*, recomp_context* ctx) { ret(ctx, kit::alloc(0x300)); }
// An animated model whose animation never ends.
inline void new_instance(uint8_t*, recomp_context* ctx) {
    // Links the blocks as a chain: instance + 0x1C to state, state + 4 to player, player + 0x20 to
    // anim. The last holds the largest signed 32-bit number. The object at instance + 8 is the one
    // animate follows.
    const uint32_t i = kit::alloc(0x40), state = kit::alloc(8), player = kit::alloc(0x30), anim = kit::alloc(0x10);
    kit::w32(i + 8, kit::alloc(0x300));
    kit::w32(i + 0x1C, state);
    kit::w32(state + 4, player);
    kit::w32(player + 0x20, anim);
    kit::w32(anim + 0xC, 0x7FFFFFFF);
    ret(ctx, i);
}
inline void digit_picture(uint8_t*, recomp_context* ctx) {
    const uint32_t asset = kit::alloc(0x20);
    kit::w32(asset + 0x1C, kit::alloc(256));
    ret(ctx, asset);
}
inline void id_height(uint8_t*, recomp_context* ctx) { recomp::set_fpr_float(ctx, 0, 1.0f); }
inline void animate(uint8_t* rdram, recomp_context* ctx) {
    // Follows the pointer at offset 8, as new_instance lays it out, and adds one to a 16-bit
    // counter that wraps from 65535 to 0.
    const uint32_t o = recomp::mem_u32(rdram, a(ctx, 0) + 8);
    recomp::mem_u16(rdram, o + 0x1F8) = static_cast<uint16_t>(recomp::mem_u16(rdram, o + 0x1F8) + 1);
}

// The caller sets ctx before build_field, which fills in the rest. The other members are console
// addresses, not host pointers, and me is the first combatant's record.
struct Field {
    recomp_context* ctx = nullptr;
    uint32_t record = 0, me = 0, events[kEvents] = {}, dl = 0;
};

// The field's callees of other areas as doubles.
inline void install_field_doubles(kit::Doubles& doubles) {
    // Keyed by the address of the function replaced, so an entry has to change if its function
    // moves.
    const std::pair<uint32_t, GameFunction> fakes[] = {
        {0x80087C8C, nothing},      {0x80092A44, next_event},   {0x80014FEC, nothing},  {0x8005F784, nothing},
        {0x80023F34, one},          {0x8005F29C, nothing},      {0x80015BD4, nothing},  {0x800A42E8, flat_ground},
        {0x8000C298, nothing},      {0x80097244, drawn},        {0x80096AE4, drawn},    {0x8004C350, drawn},
        {0x8004C438, drawn},        {0x8004C4A4, drawn},        {0x8001371C, nothing},  {0x80013774, nothing},
        {0x8006EA54, nothing},      {0x80069040, clear_selection}, {0x8000C258, new_object},
        {0x800960E0, new_instance}, {0x80096530, nothing},      {0x80096570, animate},  {0x800AA210, one},
        {0x80098D14, digit_picture}, {0x8006C634, id_height},   {0x800147E8, nothing}};
    for (const auto& [address, fn] : fakes) doubles.at(address, fn);
}

// The field's game data, a fight of `fighters` combatants (every other one marked) with their
// actors at `actors` (records of 0x780 bytes), the ring, the highlights, 16 numbers and 8
// actor effects made. The combat record is the caller's.
inline void build_field(Field& f, uint32_t record, uint32_t fighters, uint32_t actors) {
    Field* s = &f;
    uint8_t* rdram = mem();
    kit::wf32(game::mem::vec2_min_divisor, 1e-6f);
    kit::wf32(game::mem::vec3_min_divisor, 1e-6f);
    kit::wf32(0x800D52E8, 2.3283064e-10f);
    // Ring data: six markers up to radius 3, sixteen to 6, twenty beyond.
    kit::wf32(0x800D43A0, 100.0f);
    // The host code repeats several of the numbers set in this block as literals, among them the
    // limits 3 and 6, the 0.5 radius, 0.2, 120 and 255. Change both sides together, or the two
    // frames stop doing the same work.
    kit::wf32(0x800D43A4, -100.0f);
    kit::wf32(0x800D43B4, 1.0f);
    kit::wf32(0x800D43BC, 2 * kPi);
    kit::wf32(0x800D43C0, 1.0f);
    kit::wf32(0x800D43C4, 0.5f);
    kit::wf32(0x800D43C8, 3.0f);
    kit::wf32(0x800D43CC, 6.0f);
    kit::wf32(0x800D43D0, 1.0f);
    kit::wf32(0x800D43D4, 255.0f);
    kit::wf32(game::mem::ring_direction, 1.0f);
    kit::wf32(0x800D4A54, 0.2f);
    for (uint32_t k : {0x800D4A74u, 0x800D4A78u, 0x800D4A80u, 0x800D4A88u, 0x800D4A8Cu, 0x800D4A94u, 0x800D4AB0u,
                       0x800D4AB4u})
        kit::wf32(k, 0.5f);
    kit::wf32(0x800D4AA0, 120.0f);
    kit::wf32(0x800D4AA4, kPi);
    kit::wf32(0x800D4AA8, 255.0f);
    kit::w32(game::mem::terrain_record, kit::alloc(16));
    const uint32_t view = kit::alloc(0x40);
    kit::wf32(view + 0x34, 1.0f);
    kit::w32(game::mem::field_rig_pointer, view);

    s->record = record;
    // The game functions called at the end take no record as an argument, so this pointer and the
    // tables below have to be filled before them.
    kit::w32(game::mem::combat_record, s->record);
    kit::w8(s->record + 1, static_cast<uint8_t>(fighters));
    kit::w8(s->record + 0x3C + 0x4E22, 40);
    kit::w8(s->record + 0x3C + 0x4E23, 40);
    for (uint32_t i = 0; i < fighters; i++) {
        // Combatant records are allocated here, but the actors lie in the caller's block, which
        // must hold fighters times 0x780 bytes: 34,560 for 18.
        const uint32_t c = kit::alloc(0x90), actor = actors + kActorSize * i;
        kit::wf32(c, 10.0f + i);
        kit::wf32(c + 4, 10.0f);
        kit::w8(c + 0x20, static_cast<uint8_t>(i));
        kit::w8(c + 0x21, 5);
        kit::w32(c + 0x40, kit::alloc(0x48));
        // The actor repeats the position just given to the combatant: number 3 stands at 13 and 10
        // in both. HostFieldWorld uses the same row.
        kit::wf32(actor + 0x68, 10.0f + i);
        kit::wf32(actor + 0x70, 10.0f);
        kit::wf32(actor + 0x34, 0.5f);
        kit::w32(actor + 4, kit::alloc(0x10));
        kit::w32(kit::r32(actor + 4) + 8, kit::alloc(0x300));
        kit::w32(game::mem::combat_actor_table + 4 * i, actor);
        kit::w32(s->record + 0x52D0 + 4 * i, c);
        // Even numbers are marked, so 18 combatants give nine marks: 0, 2 and so on to 16.
        if (i % 2 == 0) kit::w32(s->record + 0x4E64 + 0x48 + 4 * i, 1);
    }
    // Read back from the table filled by the loop above, so it must come after it.
    s->me = kit::r32(s->record + 0x52D0);
    kit::w32(s->record + 0x2C, s->me);
    for (uint32_t i = 0; i < kEvents; i++) {
        s->events[i] = kit::alloc(52);
        kit::wf32(s->events[i], 0.5f);
    }
    // Each frame starts again at this address, so the list does not grow from frame to frame.
    s->dl = kit::alloc(0x10000);
    recomp_context* ctx = s->ctx;
    // The ring, highlights and pools are created before the numbers and effects that go into them.
    game::abi::call(game::CreateMoveRing, rdram, ctx);
    game::abi::call(game::CreateTargetHighlights, rdram, ctx);
    game::abi::call(game::CreateFloatingNumbers, rdram, ctx);
    game::abi::call(game::CreateActorEffectPool, rdram, ctx);
    // Uses the first 16 entries of the actor table, so the fight needs at least 16 combatants. The
    // flag alternates, as the sign does in the host's loop, and the amounts run from 100 to 115.
    for (uint32_t i = 0; i < kNumbers; i++)
        game::abi::call(game::ShowFloatingNumber, rdram, ctx, kit::r32(game::mem::combat_actor_table + 4 * i), i & 1, 100 + i);
    for (uint32_t i = 0; i < kEffects; i++)
        game::abi::call(game::SpawnActorEffect, rdram, ctx, kit::r32(game::mem::combat_actor_table + 4 * i), i & 1);
}

// One field frame: six stick events in free move, the ring drawn, the highlights, the
// numbers (kept in their rise) and the actor effects drawn; the display list's end.
inline uint32_t field_frame(Field& f) {
    uint8_t* rdram = mem();
    recomp::mem_u8(rdram, game::mem::fight_state) = 1;
    for (uint32_t e : f.events) g_events.push_back(e);
    const uint32_t pool = kit::r32(game::mem::numbers + game::mem::number_state::pool);
    // Ages are put back to 30 before each frame, so the numbers never run out and each frame draws
    // all 16 at the same point of their rise.
    for (uint32_t i = 0; i < kNumbers; i++) recomp::mem_s32(rdram, pool + game::mem::floating_number::size * i + game::mem::floating_number::age) = 30;
    // The tick count returned here drives the ring and the highlights; the host frame uses kEvents
    // in its place.
    const uint32_t ticks = game::abi::call(game::HandleCombatFieldInput, rdram, f.ctx);
    uint32_t dl = game::abi::call(game::DrawMoveRing, rdram, f.ctx, f.dl, ticks);
    // Takes no display list, so its result is dropped and dl passes on unchanged to the numbers.
    game::abi::call(game::UpdateTargetHighlights, rdram, f.ctx, 0, ticks);
    dl = game::abi::call(game::DrawFloatingNumbers, rdram, f.ctx, dl, 1);
    return game::abi::call(game::UpdateActorEffects, rdram, f.ctx, dl, 1);
}

// The same arithmetic on host arrays.
struct HostField {
    // A unit vector that place_ring turns and leaves for the next call. Like the timers and frame
    // counters, it lives on between frames.
    float ring_dir[2] = {1.0f, 0.0f};
    std::array<std::array<float, 3>, kRing> ring{};
    std::array<float, kRing> alpha{};
    std::array<uint16_t, kFighters> timer{};
    std::array<float, kFighters> tint{};
    std::array<std::array<float, 3>, kNumbers> number_pos{};
    std::array<float, kNumbers> number_scale{};
    std::array<uint8_t, kNumbers> number_alpha{};
    std::array<std::array<float, 3>, kEffects> effect_pos{};
    std::array<uint32_t, kEffects> frame{};
};

inline __attribute__((noinline)) uint32_t host_draw(uint32_t dl, const float* where) {
    // Together with noinline, this makes the compiler treat the drawn item as used, so the work
    // that produced it is not removed.
    benchmark::DoNotOptimize(where);
    return dl + 8;
}

// The ground under a vertical segment, as the game's double answers: flat at height 0.
inline __attribute__((noinline)) bool host_ground(const float* from, float* hit, float* normal) {
    hit[0] = from[0];
    hit[1] = 0.0f;
    hit[2] = from[2];
    normal[0] = 0.0f;
    normal[1] = 1.0f;
    normal[2] = 0.0f;
    return true;
}

inline void place_ring(HostField& h, float cx, float cz, float r) {
    // Both limits are inclusive: 3.0 still gives 6 markers and 6.0 gives 16. The frame's radius of
    // 5.5 gives 16, a step of 22.5 degrees.
    const uint32_t n = r <= 3.0f ? 6 : r <= 6.0f ? 16 : 20;
    const float step = 1.0f * (2 * kPi / static_cast<float>(n)), cs = std::cos(step), sn = std::sin(step);
    const float radius = 0.5f;
    const double lift = 0.0;
    for (uint32_t i = 0; i < n; i++) {
        const float x = cx + r * h.ring_dir[0], z = cz + r * h.ring_dir[1];
        const float from[3] = {x, 100.0f, z};
        float hit[3], normal[3];
        if (host_ground(from, hit, normal))
            h.ring[i] = {hit[0] + radius * normal[0],
                         static_cast<float>(static_cast<double>(hit[1] + radius * normal[1]) + lift),
                         hit[2] + radius * normal[2]};
        h.alpha[i] = 0.0f;
        // Both old components are needed for both new ones, so they are copied before the first is
        // overwritten. With 6 markers, (1, 0) turns by 60 degrees to (0.5, 0.866). After n turns
        // the direction is back at its start, apart from rounding.
        const float dx = h.ring_dir[0], dz = h.ring_dir[1];
        h.ring_dir[0] = cs * dx - sn * dz;
        h.ring_dir[1] = sn * dx + cs * dz;
    }
}

// The host frame: six ring placements, the ring's markers, the marked combatants' tints, the
// numbers and the effects, each drawn item handed to a host call; `actors` holds `fighters`
// positions.
inline uint32_t host_field_frame(HostField& h, const std::array<uint32_t, kFighters>& marked,
                                 const std::array<std::array<float, 3>, kFighters>& actors, uint32_t fighters) {
    const float camera[3] = {0, 0, 0};
    for (uint32_t e = 0; e < kEvents; e++) place_ring(h, actors[0][0], actors[0][2], 5.0f + 0.5f);
    // Starting from 0, the result is 8 times the number of draws: 20 markers, two for each of 16
    // numbers and 8 effects make 60, so 480.
    uint32_t dl = 0;
    for (uint32_t i = 0; i < kRing; i++) {
        if (h.alpha[i] < 1.0f) h.alpha[i] = 1.0f;
        benchmark::DoNotOptimize(static_cast<uint32_t>(h.alpha[i] * 255.0f) & 0xFF);
        dl = host_draw(dl, h.ring[i].data());
    }
    for (uint32_t i = 0; i < fighters; i++) {
        if (!marked[i]) continue;
        // The tint swings between 0 and 1: timer 0 gives 0, and the next frame's timer of 6 gives
        // |sin 1.2|, about 0.93. The timer wraps at 65,536.
        h.tint[i] = std::fabs(std::sin(h.timer[i] * 0.2f));
        h.timer[i] = static_cast<uint16_t>(h.timer[i] + kEvents);
    }
    for (uint32_t i = 0; i < kNumbers; i++) {
        // At age 30 of 120 the sine is 0.707, positive for even numbers and negative for odd. The
        // alpha below is then 255 - 180 = 75 for even and 0 + 180 = 180 for odd, both within a
        // byte.
        const float o = (i & 1 ? -1.0f : 1.0f) * std::sin(kPi * 30.0f / 120.0f);
        h.number_alpha[i] = static_cast<uint8_t>((i & 1 ? 0 : 255) - static_cast<int32_t>(255.0f * o));
        const float p[3] = {actors[i][0], actors[i][1] + o * 0.5f * h.number_scale[i], actors[i][2]};
        float d[3] = {p[0] - camera[0], p[1] - camera[1], p[2] - camera[2]};
        // There is no test for zero length: the camera is at the origin and HostFieldWorld puts
        // the actors at x of 10 or more.
        const float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        for (float& v : d) v /= len;
        dl = host_draw(dl, d);
        dl = host_draw(dl, p);
    }
    for (uint32_t i = 0; i < kEffects; i++) {
        h.effect_pos[i] = actors[i];
        h.frame[i]++;
        dl = host_draw(dl, h.effect_pos[i].data());
    }
    return dl;
}

// The host's fight: every other combatant marked, the actors in a row.
struct HostFieldWorld {
    HostField h;
    std::array<uint32_t, kFighters> marked{};
    std::array<std::array<float, 3>, kFighters> actors{};
    HostFieldWorld() {
        // Repeats the marks and positions build_field gives the game's fight, so both sides work
        // on the same combatants.
        for (uint32_t i = 0; i < kFighters; i += 2) marked[i] = 1;
        for (uint32_t i = 0; i < kFighters; i++) actors[i] = {10.0f + i, 0.0f, 10.0f};
    }
};

}  // namespace fieldbench
