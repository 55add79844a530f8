// The movement ring: up to 20 marker models on the ground around the walking combatant,
// showing how far it may still go; placed with vertical probes of the ground (moved at random
// when they miss) and heights borrowed from the neighbours where no ground was found.
#include <cstring>

#include "combat/combat.h"
#include "combat_screens/local.h"
#include "heap/heap.h"
#include "models/models.h"
#include "objects/objects.h"
#include "queues/queues.h"
#include "random/random.h"
#include "util/util.h"
#include "memory/memory.h"

namespace game {

using namespace combat_screens;

namespace combat_screens {

uint32_t alloc_zeroed(uint8_t* rdram, recomp_context* ctx, uint32_t size, uint32_t tag) {
    const uint32_t block = abi::call(HeapAlloc, rdram, ctx, size, tag, 0);
    abi::call(memset, rdram, ctx, block, 0, size);
    return block;
}
void heap_free(uint8_t* rdram, recomp_context* ctx, uint32_t block, uint32_t tag) {
    abi::call(HeapFree, rdram, ctx, block, tag, 0);
}

void make_pool(uint8_t* rdram, recomp_context* ctx, uint32_t pool_at, uint32_t stack_at, uint32_t pool_bytes,
               uint32_t slots, uint32_t tag) {
    mem_u32(rdram, pool_at) = alloc_zeroed(rdram, ctx, pool_bytes, tag);
    const uint32_t stack = abi::call(HeapAlloc, rdram, ctx, slots, tag, 0);
    mem_u32(rdram, stack_at) = stack;
    for (uint32_t i = 0; i < slots; i++) mem_u8(rdram, stack + i) = static_cast<uint8_t>(i);
}

void free_pool(uint8_t* rdram, recomp_context* ctx, uint32_t pool_at, uint32_t stack_at, uint32_t pool_bytes,
               uint32_t slots, uint32_t tag) {
    const uint32_t pool = mem_u32(rdram, pool_at), stack = mem_u32(rdram, stack_at);
    abi::call(memset, rdram, ctx, pool, 0, pool_bytes);
    heap_free(rdram, ctx, pool, tag);
    abi::call(memset, rdram, ctx, stack, 0, slots);
    heap_free(rdram, ctx, stack, tag);
}

}  // namespace combat_screens

namespace {

// Game data of the ring.
constexpr uint8_t state_hidden = 0, state_placed = 1, state_no_ground = 128;
constexpr int32_t most_shown_ticks = 60;
constexpr uint32_t last_attempt = 4;

uint32_t ring_entry(uint8_t* rdram, uint32_t i) { return mem_u32(rdram, mem::ring_table) + mem::ring_entry::size * i; }

// Vec3Set(v, x, y, z) as the probe's callee: while it runs as built its three words are written
// in place, else it is called. Only the words: the argument registers the call would leave are
// set anew by the ray cast that always comes next.
void set_vec3(uint8_t* rdram, recomp_context* ctx, bool in_place, uint32_t v, uint32_t x, uint32_t y, uint32_t z) {
    if (!in_place) {
        abi::call(Vec3Set, rdram, ctx, v, x, y, z);
        return;
    }
    mem_u32(rdram, v) = x;
    mem_u32(rdram, v + 4) = y;
    mem_u32(rdram, v + 8) = z;
}

// The probe's ray cast: the seven words call_game would place (a0..a3, then sp + 16..24 of a
// 28-byte frame), written one by one. Gives v0.
uint32_t cast_probe(uint8_t* rdram, recomp_context* ctx, uint32_t owner, uint32_t radius_bits) {
    StackFrame frame(ctx, 4u * 7u);
    abi::set_args(ctx, owner, mem::probe_start, mem::probe_end, radius_bits);
    mem_u32(rdram, frame.base() + 16) = mem::probe_hit;
    mem_u32(rdram, frame.base() + 20) = mem::probe_normal;
    mem_u32(rdram, frame.base() + 24) = 1;
    RayCastCollision(rdram, ctx);
    return abi::v0(ctx);
}

}  // namespace

GAME_FUNC(CreateMoveRing) {
    const uint32_t table = abi::call(HeapAlloc, rdram, ctx, mem::ring_entry::count * mem::ring_entry::size, mem::ring_tag, 0);
    mem_u32(rdram, mem::ring_table) = table;
    for (uint32_t i = 0; i < mem::ring_entry::count; i++) {
        const uint32_t e = table + mem::ring_entry::size * i;
        mem_u32(rdram, e + mem::ring_entry::model) = at(rdram, ctx, fn::SetupCombatModel, {ring_marker_asset});
        store_f32(rdram, e + mem::ring_entry::alpha, 0.0f);
        mem_u32(rdram, e + mem::ring_entry::shown) = 0;
        mem_u8(rdram, e + mem::ring_entry::state) = state_hidden;
    }
    mem_u32(rdram, mem::ring_ground) = mem_u32(rdram, mem::terrain_record) + mem::terrain::collision;
}

GAME_FUNC(FreeMoveRing) {
    const uint32_t table = mem_u32(rdram, mem::ring_table);
    for (uint32_t i = 0; i < mem::ring_entry::count; i++) queue_free(rdram, ctx, table + mem::ring_entry::size * i + mem::ring_entry::model, 1);
    abi::call(memset, rdram, ctx, table, 0, mem::ring_entry::count * mem::ring_entry::size);
    heap_free(rdram, ctx, table, mem::ring_tag);
    mem_u32(rdram, mem::ring_table) = 0;
}

GAME_FUNC(MoveRingPointCount) {
    const float r = recomp::fpr_float(ctx, 12);
    abi::ret(ctx, r <= f(rdram, mem::few_radius) ? 6 : r <= f(rdram, mem::some_radius) ? 16 : 20);
}

namespace {

// The point set where a probe hit: the hit pushed out along the normal by the radius, lifted.
[[gnu::always_inline]] inline void set_on_ground(uint8_t* rdram, uint32_t p, float radius) {
    store_f32(rdram, p, f(rdram, mem::probe_hit) + radius * f(rdram, mem::probe_normal));
    const float rise = f(rdram, mem::probe_hit + 4) + radius * f(rdram, mem::probe_normal + 4);
    store_f32(rdram, p + 4, static_cast<float>(static_cast<double>(rise) + recomp::load_f64(rdram, mem::probe_lift)));
    store_f32(rdram, p + 8, f(rdram, mem::probe_hit + 8) + radius * f(rdram, mem::probe_normal + 8));
}

// The probe's rays after a miss by the ray of `attempt`: moved at random around the point
// (px, pz) and cast again, up to the last attempt. Gives the answer.
[[gnu::noinline]] uint32_t probe_again(uint8_t* rdram, recomp_context* ctx, uint32_t owner, uint32_t p,
                                       uint32_t radius_bits, uint32_t attempt, bool set_in_place, float px, float pz) {
    for (;;) {
        if (attempt >= last_attempt) return 0;
        abi::call(RandomFloatScaled, rdram, ctx, mem::random_state, bits(6.2831855f));
        const float angle = abi::f0(ctx);
        abi::call(RandomFloatScaled, rdram, ctx, mem::random_state, bits(0.25f));
        const float d = abi::f0(ctx);
        const float bias = f(rdram, mem::jitter_bias), scale = f(rdram, mem::jitter_scale);
        const float dx = (sin_of(rdram, ctx, angle) + bias) * scale * d;
        const float dz = (cos_of(rdram, ctx, angle) + bias) * scale * d;
        const float x = px + dx, z = pz + dz;
        set_vec3(rdram, ctx, set_in_place, mem::probe_start, bits(x), mem_u32(rdram, mem::probe_start + 4), bits(z));
        set_vec3(rdram, ctx, set_in_place, mem::probe_end, bits(x), mem_u32(rdram, mem::probe_end + 4), bits(z));
        attempt++;
        if ((cast_probe(rdram, ctx, owner, radius_bits) & 0xFFFFu) != 0) {
            set_on_ground(rdram, p, abi::arg_float_word(radius_bits));
            return 1;
        }
    }
}

// ProbeGroundPoint(owner, p, radius, attempt) without its call: the answer, which the function
// puts in v0. Every marker of every ring placement probes: the ray's ends are set in place while
// Vec3Set runs as built (`set_in_place`); the first ray is cast here, the retries elsewhere.
[[gnu::always_inline]] inline uint32_t probe_ground(uint8_t* rdram, recomp_context* ctx, uint32_t owner, uint32_t p,
                                                    uint32_t radius_bits, uint32_t attempt, bool set_in_place) {
    const float px = f(rdram, p), pz = f(rdram, p + 8);
    if (attempt == 0) {
        set_vec3(rdram, ctx, set_in_place, mem::probe_start, bits(px), mem_u32(rdram, mem::probe_top), bits(pz));
        set_vec3(rdram, ctx, set_in_place, mem::probe_end, bits(px), mem_u32(rdram, mem::probe_bottom), bits(pz));
    }
    if ((cast_probe(rdram, ctx, owner, radius_bits) & 0xFFFFu) != 0) {
        set_on_ground(rdram, p, abi::arg_float_word(radius_bits));
        return 1;
    }
    return probe_again(rdram, ctx, owner, p, radius_bits, attempt, set_in_place, px, pz);
}

}  // namespace

GAME_FUNC(ProbeGroundPoint) {
    abi::ret(ctx, probe_ground(rdram, ctx, abi::a0(ctx), abi::a1(ctx), abi::a2(ctx), abi::a3(ctx) & 0xFFFFu,
                               abi::unpatched(Vec3Set)));
}

namespace {

// PlaceMoveRing's markers around (cx, cz) at radius r, the direction turned by (cs, sn) after
// each; markers from `count` on hidden. The probed point is at console address p, reached
// through one host pointer (three aligned words of the caller's frame). `InPlace`: both
// ProbeGroundPoint and Vec3Set run as built (asked once for the ring), so the probe is worked
// out here with no test of either left in the loop; else `probe_in_place` and `set_in_place`
// say which.
template <bool InPlace>
[[gnu::always_inline]] inline void place_markers(uint8_t* rdram, recomp_context* ctx, uint32_t actor, uint32_t count, float r,
                                                 float cs, float sn, float cx, float cz, uint32_t p, uint32_t owner,
                                                 bool probe_in_place, bool set_in_place) {
    uint32_t* const point = &mem_u32(rdram, p);
    const auto put = [point](int k, float v) { std::memcpy(&point[k], &v, 4); };
    for (uint32_t i = 0; i < mem::ring_entry::count; i++) {
        const uint32_t e = ring_entry(rdram, i);
        if (i >= count) {
            mem_u8(rdram, e + mem::ring_entry::state) = state_hidden;
            continue;
        }
        const float dx = f(rdram, mem::ring_direction), dz = f(rdram, mem::ring_direction + 4);
        put(0, cx + r * dx);
        put(1, 0.0f);
        put(2, cz + r * dz);
        uint8_t placed = state_placed;
        uint32_t found;
        if (InPlace || probe_in_place) {
            found = probe_ground(rdram, ctx, owner, p, bits(0.5f), 0, InPlace || set_in_place);
            abi::ret(ctx, found);
        } else {
            found = abi::call(ProbeGroundPoint, rdram, ctx, owner, p, bits(0.5f), 0);
        }
        mem_u32(rdram, e + mem::ring_entry::position) = point[0];
        if (found != 0) {
            mem_u32(rdram, e + mem::ring_entry::position + 4) = point[1];
        } else {
            mem_u32(rdram, e + mem::ring_entry::position + 4) = mem_u32(rdram, actor + mem::actor::position + 4);
            placed = state_no_ground;
        }
        mem_u32(rdram, e + mem::ring_entry::position + 8) = point[2];
        store_f32(rdram, e + mem::ring_entry::alpha, 0.0f);
        mem_u32(rdram, e + mem::ring_entry::shown) = 0;
        mem_u8(rdram, e + mem::ring_entry::state) = placed;
        store_f32(rdram, mem::ring_direction, cs * dx - sn * dz);
        store_f32(rdram, mem::ring_direction + 4, sn * dx + cs * dz);
    }
}

}  // namespace

GAME_FUNC(PlaceMoveRing) {
    const uint32_t c = abi::a0(ctx), actor = actor_of(rdram, c);
    at(rdram, ctx, fn::CombatantTurnStep, {c});
    const float size = f(rdram, actor + mem::actor::effective_size);
    float r = static_cast<float>(mem_u8(rdram, c + mem::combatant::moves)) + size;
    if (mem_u32(rdram, c + mem::combatant::ai) != 0) r = r + size;
    recomp::set_fpr_float(ctx, 12, r);
    MoveRingPointCount(rdram, ctx);
    const uint32_t count = abi::v0(ctx);
    const float a = f(rdram, mem::turn_factor) * (f(rdram, mem::turn_numerator) / static_cast<float>(count));
    const float cs = cos_of(rdram, ctx, a), sn = sin_of(rdram, ctx, a);
    const float centre_x = f(rdram, c + mem::combatant::turn_x), centre_z = f(rdram, c + mem::combatant::turn_x + 4);
    StackFrame frame(ctx, 16);
    const uint32_t p = frame.base();
    const uint32_t owner = mem_u32(rdram, mem::ring_ground);
    // Each marker's probe is worked out here while ProbeGroundPoint runs as built: the argument
    // registers the call would set are set anew by the probe's own callees before any reads them.
    const bool probe_in_place = abi::unpatched(ProbeGroundPoint), set_in_place = abi::unpatched(Vec3Set);
    if (probe_in_place && set_in_place)
        place_markers<true>(rdram, ctx, actor, count, r, cs, sn, centre_x, centre_z, p, owner, true, true);
    else
        place_markers<false>(rdram, ctx, actor, count, r, cs, sn, centre_x, centre_z, p, owner, probe_in_place, set_in_place);
    const float share = f(rdram, mem::fill_share);
    // The table's address is read again only after a write: the markers that found ground are
    // passed over without one.
    uint32_t table = mem_u32(rdram, mem::ring_table);
    for (uint32_t i = 0; i < count; i++) {
        const uint32_t e = table + mem::ring_entry::size * i;
        if (mem_u8(rdram, e + mem::ring_entry::state) != state_no_ground) continue;
        const uint32_t prev = ring_entry(rdram, (i + count - 1) % count), next = ring_entry(rdram, (i + 1) % count);
        const float py = f(rdram, prev + mem::ring_entry::position + 4), ny = f(rdram, next + mem::ring_entry::position + 4);
        store_f32(rdram, e + mem::ring_entry::position + 4, py + (ny - py) * share);
        mem_u8(rdram, e + mem::ring_entry::state) = state_placed;
        table = mem_u32(rdram, mem::ring_table);
    }
}

GAME_FUNC(StepCombatantMove) {
    const uint32_t c = abi::a0(ctx), actor = abi::a1(ctx);
    if (mem_u8(rdram, c + mem::combatant::moves) == 1) return;
    if (mem_u8(rdram, mem::fight_marked_a) == 255 || at(rdram, ctx, fn::IsNearMarkedCombatant, {c}) == 0) return;
    at(rdram, ctx, fn::CombatantTurnStep, {c});
    at(rdram, ctx, fn::ActorSetTarget,
       {actor, actor + mem::actor::position, bits(static_cast<float>(mem_u8(rdram, c + mem::combatant::moves)))});
    const uint32_t kept_x = mem_u32(rdram, c + mem::combatant::turn_x), kept_z = mem_u32(rdram, c + mem::combatant::turn_x + 4);
    abi::call(Vec2Set2, rdram, ctx, c, mem_u32(rdram, actor + mem::actor::position), mem_u32(rdram, actor + mem::actor::position + 8));
    abi::call(PlaceMoveRing, rdram, ctx, c);
    abi::call(Vec2Set2, rdram, ctx, c, kept_x, kept_z);
}

namespace {

// FadeInRingMarker's body for entry `e`: the marker brought to the shown alpha, counting the
// ticks it has been shown (at most 60).
[[gnu::always_inline]] inline void fade_in_marker(uint8_t* rdram, uint32_t e, uint32_t ticks) {
    const float shown = f(rdram, mem::shown_alpha);
    if (!(f(rdram, e + mem::ring_entry::alpha) < shown)) return;
    store_f32(rdram, e + mem::ring_entry::alpha, shown);
    const int32_t t = mem_s32(rdram, e + mem::ring_entry::shown) + static_cast<int32_t>(ticks);
    mem_s32(rdram, e + mem::ring_entry::shown) = t < most_shown_ticks ? t : most_shown_ticks;
}

// DrawRingMarker's body for entry `e` onto `dl`, with v0 set to the display list's end as the
// function leaves it. `fog` is SetupModelFog as the function table maps it.
[[gnu::always_inline]] inline uint32_t draw_marker(uint8_t* rdram, recomp_context* ctx, uint32_t dl, uint32_t e, Mapped& fog) {
    const uint32_t model = mem_u32(rdram, e + mem::ring_entry::model);
    abi::call(ModelSetPosition, rdram, ctx, model, mem_u32(rdram, e + mem::ring_entry::position), mem_u32(rdram, e + mem::ring_entry::position + 4),
              mem_u32(rdram, e + mem::ring_entry::position + 8));
    const uint32_t alpha = to_unsigned(f(rdram, e + mem::ring_entry::alpha) * f(rdram, mem::alpha_scale)) & 0xFFu;
    fog(rdram, ctx, {model, alpha, 1, 0});
    const uint32_t end = abi::call(DrawModelInstance, rdram, ctx, dl, model);
    abi::ret(ctx, end);
    return end;
}

}  // namespace

GAME_FUNC(FadeInRingMarker) { fade_in_marker(rdram, abi::a0(ctx), abi::a1(ctx) & 0xFFFFu); }

GAME_FUNC(DrawRingMarker) {
    Mapped fog(fn::SetupModelFog);
    draw_marker(rdram, ctx, abi::a0(ctx), abi::a1(ctx), fog);
}

GAME_FUNC(DrawMoveRing) {
    uint32_t dl = abi::a0(ctx);
    const uint32_t ticks = abi::a1(ctx);
    // Every shown marker of every frame is faded and drawn: while both routines run as built
    // their bodies run here. The argument registers their calls would set are all set anew by
    // ModelSetPosition's call before anything reads them.
    const bool in_place = abi::unpatched({FadeInRingMarker, DrawRingMarker});
    Mapped fog(fn::SetupModelFog);
    for (uint32_t i = 0; i < mem::ring_entry::count; i++) {
        const uint32_t e = ring_entry(rdram, i);
        if (mem_u8(rdram, e + mem::ring_entry::state) == state_hidden) continue;
        if (in_place) {
            fade_in_marker(rdram, e, ticks & 0xFFFFu);
            dl = draw_marker(rdram, ctx, dl, e, fog);
            continue;
        }
        abi::call(FadeInRingMarker, rdram, ctx, e, ticks);
        dl = abi::call(DrawRingMarker, rdram, ctx, dl, e);
    }
    abi::ret(ctx, dl);
}

}  // namespace game
