// Feedback on the combat field: the actors of the marked target candidates pulse with a tint,
// a flat marker sits on the ground under the cursor, and the health colour runs from red to
// green over a character's hit points.
#include <cmath>

#include "characters/characters.h"
#include "combat/combat.h"
#include "combat_screens/local.h"
#include "heap/heap.h"
#include "models/models.h"
#include "objects/objects.h"
#include "memory/memory.h"

namespace game {

using namespace combat_screens;

namespace {

constexpr uint8_t marker_alpha = 64;
// Heights between which DrawCursorMarker looks for the ground, from above to below. Ground outside
// 50 to -10 is not found and the last known height is used.
constexpr float marker_top = 50.0f, marker_bottom = -10.0f;

uint32_t highlight_table(uint8_t* rdram) { return mem_u32(rdram, mem::highlights + mem::highlight_list::table); }
uint32_t highlight_count(uint8_t* rdram) { return mem_u32(rdram, mem::highlights + mem::highlight_list::count); }

}  // namespace

// Makes one entry per combat slot. The slot count is copied, so the update and the freeing keep to
// the size that was allocated. The entries start zeroed, which means unmarked.
GAME_FUNC(CreateTargetHighlights) {
    zero(rdram, mem::highlights, mem::highlight_list::size);
    const uint32_t count = mem_u8(rdram, record(rdram) + mem::combat_state::slot_count);
    mem_u32(rdram, mem::highlights + mem::highlight_list::count) = count;
    mem_u32(rdram, mem::highlights + mem::highlight_list::table) = alloc_zeroed(rdram, ctx, count * mem::target_highlight::size, mem::highlight_tag);
}

// Index i names the same combat slot in the marks, the highlight table, the actors and the
// combatants. A marked slot has its tint refreshed on every call; a slot that has just lost its
// mark has its tint ended once.
GAME_FUNC(UpdateTargetHighlights) {
    const uint32_t which = abi::a0(ctx) & 0xFFu, ticks = abi::a1(ctx), state = record(rdram);
    const uint32_t marks = (which == 0 ? reach_a(state) : reach_b(state)) + mem::reach_map::selected;
    const uint32_t table = highlight_table(rdram), count = highlight_count(rdram);
    Mapped start_tint(fn::ActorStartTint);
    for (uint32_t i = 0; i < count; i++) {
        const uint32_t e = table + mem::target_highlight::size * i, actor = actor_at(rdram, i);
        if (mem_u32(rdram, marks + 4 * i) != 0) {
            // Only a fresh mark resets the timer, so the pulse starts from sine 0 and then runs on
            // while the mark stays.
            if (mem_u8(rdram, e + mem::target_highlight::marked) == 0) {
                mem_u8(rdram, e + mem::target_highlight::marked) = 1;
                mem_u16(rdram, e + mem::target_highlight::timer) = 0;
            }
            const uint16_t timer = mem_u16(rdram, e + mem::target_highlight::timer);
            // The absolute value keeps v within 0 to 1 and turns both halves of the sine wave into
            // equal pulses.
            const float v = std::fabs(sin_of(rdram, ctx, static_cast<float>(timer) * f(rdram, mem::pulse_rate)));
            if (actor != 0) {
                mem_u32(rdram, e + mem::target_highlight::actor) = actor;
                // The callee takes words, so floats travel as their bit patterns: 1.0 goes as
                // 0x3F800000.
                start_tint(rdram, ctx, {actor, bits(1.0f), bits(v), bits(v), bits(v)});
            } else {
                mem_u32(rdram, e + mem::target_highlight::actor) = 0;
            }
            // The timer advances even when the slot has no actor, and wraps past 65535 to 0.
            mem_u16(rdram, e + mem::target_highlight::timer) = static_cast<uint16_t>(timer + ticks);
            continue;
        }
        if (mem_u8(rdram, e + mem::target_highlight::marked) != 1) continue;
        // Cleared before the tests below, so a combatant that is passed over there is not tried
        // again on the next call.
        mem_u8(rdram, e + mem::target_highlight::marked) = 0;
        const uint32_t c = combatant_at(rdram, state, i);
        // The null test must stay first, since both calls depend on c. A combatant that is gone,
        // has this flag or is dead does not get its tint ended from here.
        if (c == 0 || abi::call(CombatantFlagBit6, rdram, ctx, c) != 0 ||
            abi::call(IsDead, rdram, ctx, mem_u32(rdram, c + mem::combatant::character)) != 0)
            continue;
        mem_u32(rdram, e + mem::target_highlight::actor) = actor;
        if (actor != 0) at(rdram, ctx, fn::ActorEndTint, {actor, bits(0.0f)});
    }
}

GAME_FUNC(FreeTargetHighlights) {
    const uint32_t table = highlight_table(rdram);
    // The table is wiped while its address and count are still known; the list that holds both is
    // cleared last.
    zero(rdram, table, highlight_count(rdram) * mem::target_highlight::size);
    heap_free(rdram, ctx, table, mem::highlight_tag);
    zero(rdram, mem::highlights, mem::highlight_list::size);
}

// Forgets the model without freeing it, so a loaded one has to go through FreeCursorMarker first.
// The height starts at 0, or at that of the current combatant's actor if there is one, and serves
// as the fallback until a ray finds the ground.
GAME_FUNC(ResetCursorMarker) {
    mem_u32(rdram, mem::marker_model) = 0;
    store_f32(rdram, mem::marker_height, 0.0f);
    const uint32_t state = record(rdram);
    if (state == 0) return;
    const uint32_t cur = current_of(rdram, state);
    if (cur == 0) return;
    const uint32_t actor = actor_of(rdram, cur);
    // Copied as a raw word, which leaves the float's bits unchanged.
    if (actor != 0) mem_u32(rdram, mem::marker_height) = mem_u32(rdram, actor + mem::actor::position + 4);
}

// Rotation, position and scale are addresses of three float words, moved as raw bits. The model
// keeps what is set here, so all of it has to be in place before the draw call at the end, whose
// display list is returned.
GAME_FUNC(DrawPlacedModel) {
    const uint32_t dl = abi::a0(ctx), model = abi::a1(ctx), rotation = abi::a2(ctx), position = abi::a3(ctx);
    const uint32_t scale = abi::arg(rdram, ctx, 4), alpha = abi::arg(rdram, ctx, 5) & 0xFFu,
                   colour = abi::arg(rdram, ctx, 6);
    const auto triple = [rdram](uint32_t v, uint32_t k) { return mem_u32(rdram, v + 4 * k); };
    call_game(rdram, ctx, ModelSetRotation, {model, triple(rotation, 0), triple(rotation, 1), triple(rotation, 2)});
    call_game(rdram, ctx, ModelSetPosition, {model, triple(position, 0), triple(position, 1), triple(position, 2)});
    call_game(rdram, ctx, ModelSetScale, {model, triple(scale, 0), triple(scale, 1), triple(scale, 2)});
    // The colour comes as an RGBA word while the fog set-up reads the four bytes from memory:
    // it is handed the address of a copy (0 still means no colour of its own).
    StackFrame frame(ctx, 8);
    const uint32_t held = frame.base();
    mem_u32(rdram, held) = colour;
    at(rdram, ctx, fn::SetupModelFog, {model, alpha, 0, colour != 0 ? held : 0});
    abi::ret(ctx, abi::call(DrawModelInstance, rdram, ctx, dl, model));
}

GAME_FUNC(DrawCursorMarker) {
    const uint32_t dl = abi::a0(ctx), size = abi::a2(ctx) & 0xFFu, colour = abi::a3(ctx);
    // The model is loaded on the first draw and kept in marker_model until it is freed.
    if (mem_u32(rdram, mem::marker_model) == 0)
        mem_u32(rdram, mem::marker_model) = at(rdram, ctx, fn::SetupCombatModel, {marker_asset});
    const float s = f(rdram, mem::marker_spread) + static_cast<float>(size);
    const uint32_t state = record(rdram);
    const uint32_t cx = mem_u32(rdram, state + mem::combat_state::look_x), cy = mem_u32(rdram, state + mem::combat_state::look_x + 4);
    // Five vectors, 16 bytes apart: both ray ends, the hit point, the rotation and the scale.
    StackFrame frame(ctx, 80);
    const uint32_t top = frame.base(), bottom = top + 16, hit = top + 32, rotation = top + 48, scale = top + 64;
    call_game(rdram, ctx, Vec3Set, {top, cx, bits(marker_top), cy});
    call_game(rdram, ctx, Vec3Set, {bottom, cx, bits(marker_bottom), cy});
    const uint32_t ground = mem_u32(rdram, mem::terrain_record) + mem::terrain::collision;
    // Only the low 16 bits of the result count, and 0 means no ground was hit. The marker then
    // stays at the height of the last draw instead of jumping.
    if ((call_game(rdram, ctx, RayCastCollision, {ground, top, bottom, bits(1.0f), hit, 0, 0}) & 0xFFFFu) == 0)
        call_game(rdram, ctx, Vec3Set, {hit, cx, mem_u32(rdram, mem::marker_height), cy});
    call_game(rdram, ctx, Vec3Set, {rotation, 0, 0, 0});
    // The size widens the marker along both ground axes alike, while its thickness stays fixed.
    call_game(rdram, ctx, Vec3Set, {scale, bits(s), bits(f(rdram, mem::marker_depth)), bits(s)});
    const uint32_t out = call_game(rdram, ctx, DrawPlacedModel,
                                   {dl, mem_u32(rdram, mem::marker_model), rotation, hit, scale, marker_alpha, colour});
    // Remembered for the next miss; after a miss this writes the same height back.
    mem_u32(rdram, mem::marker_height) = mem_u32(rdram, hit + 4);
    abi::ret(ctx, out);
}

GAME_FUNC(FreeCursorMarker) {
    // The model is loaded only on the first draw, so there may be nothing to free.
    if (mem_u32(rdram, mem::marker_model) != 0) queue_free(rdram, ctx, mem::marker_model, 1);
}

GAME_FUNC(GetHealthColour) { health_colour(rdram, ctx); }

}  // namespace game
