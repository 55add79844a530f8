// The effect system's pools for one fight: 64 effect records, 128 model records and 16 actor
// references, each with a stack of free indices; the actor references' tint and hold, and
// the markers that take turns on the actors.
#include "combat_screens/local.h"
#include "heap/heap.h"
#include "objects/objects.h"
#include "memory/memory.h"

namespace game {

using namespace combat_screens;

namespace combat_screens {

// A full pool refuses: the stack holds no index past its last slot.
int32_t pool_take(uint8_t* rdram, const Pool& pool) {
    // The used count is also the stack position of the next free index: with 3 in use, entry 3 is
    // handed out and the count becomes 4.
    const uint16_t used = mem_u16(rdram, state(pool.used));
    if (used >= static_cast<uint32_t>(pool.capacity)) return none;
    const int16_t index = mem_s16(rdram, table(rdram, pool.stack) + 2u * used);
    mem_u16(rdram, state(pool.used)) = static_cast<uint16_t>(used + 1);
    return index;
}

// Zeroes the record, which also clears its in-use flag, and puts the index back on the stack. With
// 4 in use, the count drops to 3 and entry 3 receives the index, so the next take returns that
// same one. The index must be in use: giving it back twice would let two owners take it.
void pool_give(uint8_t* rdram, const Pool& pool, int32_t index) {
    const uint32_t record = table(rdram, pool.table) + pool.size * static_cast<uint32_t>(index);
    for (uint32_t i = 0; i < pool.size; i += 4) mem_u32(rdram, record + i) = 0;
    const uint16_t used = static_cast<uint16_t>(mem_u16(rdram, state(pool.used)) - 1);
    mem_u16(rdram, state(pool.used)) = used;
    mem_u16(rdram, table(rdram, pool.stack) + 2u * used) = static_cast<uint16_t>(index);
}

}  // namespace combat_screens

namespace {

constexpr Pool pools_in_order[3] = {effects_pool(), models_pool(), refs_pool()};

// Clears whole words, so a size that is not a multiple of 4 is rounded up: 6 bytes clear 8.
void clear_bytes(uint8_t* rdram, uint32_t at, uint32_t size) {
    for (uint32_t i = 0; i < size; i += 4) mem_u32(rdram, at + i) = 0;
}

// Takes the offset of a pointer field in the state record, not a block address, and frees with the
// tag EffectSystemInit allocated with.
void free_block(uint8_t* rdram, recomp_context* ctx, uint32_t field) {
    heap_free(rdram, ctx, table(rdram, field), mem::combat_screens_heap_tag, 0);
}

// The actor's lighting blends back from the tint over 30 ticks.
void untint(uint8_t* rdram, recomp_context* ctx, uint32_t actor) {
    abi::call_at(rdram, ctx, fn::ActorEndTint, {actor, float_word(30.0f)});
    const uint32_t instance = actor_instance(rdram, actor);
    // The counterpart of EffectActorTint, which clears this flag when the tint starts.
    if (instance != 0) call_game(rdram, ctx, ModelSetFlag100, {instance});
}

// Does not test whether the reference is in use; callers do that first, since a freed record holds
// 0 here.
uint32_t ref_actor(uint8_t* rdram, int32_t c) { return mem_u32(rdram, ref_at(rdram, c) + mem::effect_actor_ref::actor); }

// An actor without its animated model gets its model set loaded.
void ensure_actor_model(uint8_t* rdram, recomp_context* ctx, uint32_t actor) {
    if (mem_u32(rdram, actor + mem::actor::model) == 0)
        abi::call_at(rdram, ctx, fn::ActorSetModel, {actor, mem_u32(rdram, actor + mem::actor::asset)});
}

}  // namespace

// Must run before the pools are used: it zeroes the state, allocates the three tables and three
// index stacks, and fills the stacks.
GAME_FUNC(EffectSystemInit) {
    // Also sets the used counts and the marker count to 0, which pool_take and
    // EffectMarkerRegister start from.
    clear_bytes(rdram, mem::effect_state, mem::effect_state_record::size);
    // The order must match the six pointer fields that open the state record, since the loop below
    // stores block i at offset 4 * i. Stack entries are two bytes each, so 128 models need a
    // 256-byte stack.
    const uint32_t sizes[6] = {effect_count * mem::effect_record::size, model_count * mem::effect_model::size, ref_count * mem::effect_actor_ref::size,
                               2u * effect_count,          2u * model_count,          2u * ref_count};
    for (uint32_t i = 0; i < 6; i++) mem_u32(rdram, state(4 * i)) = heap_alloc(rdram, ctx, sizes[i], mem::combat_screens_heap_tag, 0);
    for (const Pool& pool : pools_in_order) {
        clear_bytes(rdram, table(rdram, pool.table), pool.size * static_cast<uint32_t>(pool.capacity));
        // Entry i holds i, so a fresh pool hands out 0, 1, 2 and so on.
        for (int32_t i = 0; i < pool.capacity; i++)
            mem_u16(rdram, table(rdram, pool.stack) + 2u * static_cast<uint32_t>(i)) = static_cast<uint16_t>(i);
    }
}

// Takes the system down in dependency order: drawables before the model table, then the actors,
// then the effects with lasting results. The blocks go back to the heap without the records being
// returned to their pools, so the system needs EffectSystemInit before it is used again.
GAME_FUNC(EffectSystemShutdown) {
    for (int32_t b = 0; b < model_count; b++) {
        const uint32_t m = model_at(rdram, b);
        if (!model_in_use(rdram, b) || mem_u32(rdram, m + mem::effect_model::drawable) == 0) continue;
        const uint8_t kind = mem_u8(rdram, m + mem::effect_model::kind);
        if (kind == kind_spell_marker || kind == kind_potion_marker) {
            queue_free(rdram, ctx, m + mem::effect_model::drawable, 1);
        } else {
            // The emitters are released while the model record can still lead to its instance.
            call_game(rdram, ctx, EffectModelReleaseSprites, {sext(b)});
            queue_free(rdram, ctx, m + mem::effect_model::drawable, 0);
        }
    }
    free_block(rdram, ctx, mem::effect_state_record::models);
    free_block(rdram, ctx, mem::effect_state_record::model_stack);
    for (int32_t c = 0; c < ref_count; c++) {
        // A detached actor is left alone, as its pointer is not to be followed any more.
        if (!ref_in_use(rdram, c) || (mem_u32(rdram, ref_at(rdram, c) + mem::effect_actor_ref::flags) & mem::effect_actor_ref::detached) != 0) continue;
        const uint32_t actor = ref_actor(rdram, c);
        untint(rdram, ctx, actor);
        // Cleared directly, whatever number of holds is still counted on the reference.
        mem_u8(rdram, actor + mem::actor::idle_static) = 0;
    }
    for (int32_t e = 0; e < effect_count; e++) {
        if (!effect_in_use(rdram, e)) continue;
        const uint32_t r = effect_at(rdram, e);
        const uint32_t id = mem_u32(rdram, r + mem::effect_record::id);
        // These three rows hold their second actor, so each such record still in use gives back
        // one hold.
        if (id == row_hold_a || id == row_hold_b || id == row_hold_c)
            call_game(rdram, ctx, EffectActorUnhold, {sext(mem_s16(rdram, r + mem::effect_record::second))});
        else if (id == row_dawn || id == row_dusk)
            abi::call_at(rdram, ctx, fn::ResetTimeOffset, {mem_u32(rdram, mem::clock_record), float_word(1.0f)});
    }
    // Freed only now, because EffectActorUnhold above still reads the references.
    free_block(rdram, ctx, mem::effect_state_record::refs);
    free_block(rdram, ctx, mem::effect_state_record::ref_stack);
    free_block(rdram, ctx, mem::effect_state_record::effects);
    free_block(rdram, ctx, mem::effect_state_record::effect_stack);
}

GAME_FUNC(EffectRecordRelease) {
    const int16_t e = arg_s16(rdram, ctx, 0);
    // The in-use test makes a repeated release harmless to the stack: the index is not pushed
    // twice.
    if (effect_in_use(rdram, e)) pool_give(rdram, effects_pool(), e);
}

// Keeps one reference per actor and counts its users. Two calls for the same actor return the same
// index with a count of 2, and it then takes two calls of EffectActorRefRelease to free it.
// Returns none when a new reference is needed and the pool is full.
GAME_FUNC(EffectActorRefAcquire) {
    const uint32_t actor = abi::arg(rdram, ctx, 0);
    for (int32_t c = 0; c < ref_count; c++) {
        if (!ref_in_use(rdram, c) || ref_actor(rdram, c) != actor) continue;
        ensure_actor_model(rdram, ctx, actor);
        const uint32_t r = ref_at(rdram, c);
        mem_s16(rdram, r + mem::effect_actor_ref::count) = static_cast<int16_t>(mem_s16(rdram, r + mem::effect_actor_ref::count) + 1);
        return abi::ret(ctx, sext(c));
    }
    // The model is ensured before the pool is asked, so the actor has it even when the answer is
    // none.
    ensure_actor_model(rdram, ctx, actor);
    const int32_t c = pool_take(rdram, refs_pool());
    if (c == none) return abi::ret(ctx, sext(none));
    const uint32_t r = ref_at(rdram, c);
    clear_bytes(rdram, r, mem::effect_actor_ref::size);
    mem_u32(rdram, r + mem::effect_actor_ref::flags) = mem::effect_actor_ref::in_use;
    mem_u32(rdram, r + mem::effect_actor_ref::actor) = actor;
    mem_s16(rdram, r + mem::effect_actor_ref::count) = 1;
    abi::ret(ctx, sext(c));
}

// No untint and no unhold: an actor whose reference goes keeps what it had.
GAME_FUNC(EffectActorRefRelease) {
    const int16_t c = arg_s16(rdram, ctx, 0);
    if (!ref_in_use(rdram, c)) return;
    const uint32_t r = ref_at(rdram, c);
    const int16_t count = static_cast<int16_t>(mem_s16(rdram, r + mem::effect_actor_ref::count) - 1);
    mem_s16(rdram, r + mem::effect_actor_ref::count) = count;
    // At the last release the whole record is zeroed, and the tint timer, hold count and marker
    // count go with it.
    if (count <= 0) pool_give(rdram, refs_pool(), c);
}

// Marks the reference so that models stop following the actor and shutdown leaves it untouched.
// The count is not lowered: holders still release it as usual. Stopping at the first match is
// enough, because EffectActorRefAcquire keeps one reference per actor.
GAME_FUNC(EffectActorDetach) {
    const uint32_t actor = abi::arg(rdram, ctx, 0);
    for (int32_t c = 0; c < ref_count; c++) {
        if (!ref_in_use(rdram, c) || ref_actor(rdram, c) != actor) continue;
        mem_u32(rdram, ref_at(rdram, c) + mem::effect_actor_ref::flags) |= mem::effect_actor_ref::detached;
        return;
    }
}

// The actor's light blends toward the grey over 30 ticks and stays for 150.
GAME_FUNC(EffectActorTint) {
    const int16_t c = arg_s16(rdram, ctx, 0);
    if (!ref_in_use(rdram, c)) return;
    const uint32_t r = ref_at(rdram, c);
    const uint32_t actor = mem_u32(rdram, r + mem::effect_actor_ref::actor);
    // Calling again while the tint runs restarts the timer rather than adding to it.
    mem_s16(rdram, r + mem::effect_actor_ref::tint) = tint_ticks;
    // Read as a raw word, since it goes straight into the call as the bits of the three colour
    // arguments.
    const uint32_t grey = mem_u32(rdram, mem::tint_grey);
    abi::call_at(rdram, ctx, fn::ActorStartTint, {actor, float_word(30.0f), grey, grey, grey});
    const uint32_t instance = actor_instance(rdram, actor);
    if (instance != 0) call_game(rdram, ctx, ModelClearFlag100, {instance});
    mem_u32(rdram, r + mem::effect_actor_ref::flags) |= mem::effect_actor_ref::tinted;
}

GAME_FUNC(EffectActorTintUpdate) {
    const int16_t ticks = arg_s16(rdram, ctx, 0);
    for (int32_t c = 0; c < ref_count; c++) {
        const uint32_t r = ref_at(rdram, c);
        if (!ref_in_use(rdram, c) || (mem_u32(rdram, r + mem::effect_actor_ref::flags) & mem::effect_actor_ref::tinted) == 0) continue;
        const int16_t timer = mem_s16(rdram, r + mem::effect_actor_ref::tint);
        // The timer is tested before it is lowered, so the tint ends one update after it runs out:
        // with 2 left and 3 ticks, -1 is stored now and the next update blends back.
        if (timer > 0) {
            mem_s16(rdram, r + mem::effect_actor_ref::tint) = static_cast<int16_t>(timer - ticks);
            continue;
        }
        untint(rdram, ctx, mem_u32(rdram, r + mem::effect_actor_ref::actor));
        // Without this the blend back would start again on each later update.
        mem_u32(rdram, r + mem::effect_actor_ref::flags) &= ~mem::effect_actor_ref::tinted;
    }
}

// Holds are counted, so overlapping effects can hold the same actor; each call needs its own
// EffectActorUnhold.
GAME_FUNC(EffectActorHold) {
    const int16_t c = arg_s16(rdram, ctx, 0);
    if (!ref_in_use(rdram, c)) return;
    const uint32_t r = ref_at(rdram, c);
    mem_s16(rdram, r + mem::effect_actor_ref::holds) = static_cast<int16_t>(mem_s16(rdram, r + mem::effect_actor_ref::holds) + 1);
    mem_u8(rdram, mem_u32(rdram, r + mem::effect_actor_ref::actor) + mem::actor::idle_static) = 1;
}

GAME_FUNC(EffectActorUnhold) {
    const int16_t c = arg_s16(rdram, ctx, 0);
    if (!ref_in_use(rdram, c)) return;
    const uint32_t r = ref_at(rdram, c);
    const int16_t holds = static_cast<int16_t>(mem_s16(rdram, r + mem::effect_actor_ref::holds) - 1);
    mem_s16(rdram, r + mem::effect_actor_ref::holds) = holds;
    // Of two holds, the first unhold leaves the count at 1 and the actor still; the second reaches
    // 0 and lets it move again.
    if (holds == 0) mem_u8(rdram, mem_u32(rdram, r + mem::effect_actor_ref::actor) + mem::actor::idle_static) = 0;
}

// One marker shows at a time: the first registered while none is counted starts showing.
GAME_FUNC(EffectMarkerRegister) {
    const int16_t c = arg_s16(rdram, ctx, 0), b = arg_s16(rdram, ctx, 1);
    // A failed model creation can be passed on directly: it changes no count.
    if (b == none) return;
    const uint16_t markers = static_cast<uint16_t>(mem_u16(rdram, state(mem::effect_state_record::markers)) + 1);
    mem_u16(rdram, state(mem::effect_state_record::markers)) = markers;
    // A reference index out of range skips only the per-actor count; the marker still counts in
    // the total.
    if (c >= 0 && c < ref_count) {
        const uint32_t r = ref_at(rdram, c);
        mem_s16(rdram, r + mem::effect_actor_ref::markers) = static_cast<int16_t>(mem_s16(rdram, r + mem::effect_actor_ref::markers) + 1);
    }
    // Later markers only raise the counts and get their turn when update_marker calls
    // EffectMarkerNext.
    if (markers == 1) call_game(rdram, ctx, EffectMarkerShow, {sext(b)});
}

// Only arms the marker: update_marker creates the model once the delay is over. An index not in
// use is ignored and leaves the timing untouched.
GAME_FUNC(EffectMarkerShow) {
    const int16_t b = arg_s16(rdram, ctx, 0);
    if (!model_in_use(rdram, b)) return;
    mem_u32(rdram, model_at(rdram, b) + mem::effect_model::flags) |= mem::effect_model::waiting;
    // Length and elapsed time live once in the shared state, which is enough because the markers
    // take turns; showing one restarts the clock.
    mem_s32(rdram, state(mem::effect_state_record::marker_length)) = marker_show_ticks;
    mem_s32(rdram, state(mem::effect_state_record::marker_elapsed)) = 0;
}

// The next actor after c0 that carries markers (c0 itself when none does), then the next of
// that actor's markers after the one it showed last (that one again when it has no other).
GAME_FUNC(EffectMarkerNext) {
    const int16_t c0 = arg_s16(rdram, ctx, 0);
    int32_t c = c0;
    for (int32_t step = 1; step < ref_count; step++) {
        // The second modulo keeps the index in range for a negative start: with 16 references, c0
        // = -5 and step 1 give -4, then 12. From 15 the search wraps to 0.
        const int32_t i = ((c0 + step) % ref_count + ref_count) % ref_count;
        if (ref_in_use(rdram, i) && mem_s16(rdram, ref_at(rdram, i) + mem::effect_actor_ref::markers) != 0) {
            c = i;
            break;
        }
    }
    if (c < 0 || c >= ref_count) return abi::ret(ctx, sext(none));
    const uint32_t r = ref_at(rdram, c);
    // A new reference starts with 0 here, so its first search begins at model 1 and reaches model
    // 0 only through the fallback below.
    const int16_t t = mem_s16(rdram, r + mem::effect_actor_ref::last_marker);
    for (int32_t step = 1; step < model_count; step++) {
        const int32_t b = ((t + step) % model_count + model_count) % model_count;
        if (!model_in_use(rdram, b)) continue;
        const uint32_t m = model_at(rdram, b);
        const uint8_t kind = mem_u8(rdram, m + mem::effect_model::kind);
        if (mem_s16(rdram, m + mem::effect_model::ref) != c || (kind != kind_spell_marker && kind != kind_potion_marker)) continue;
        // Remembered per actor, so its next turn continues from this marker instead of repeating
        // it.
        mem_s16(rdram, r + mem::effect_actor_ref::last_marker) = static_cast<int16_t>(b);
        return abi::ret(ctx, sext(b));
    }
    // No test that this model is still in use: EffectMarkerShow makes that check and ignores a
    // freed index.
    abi::ret(ctx, sext(t));
}

}  // namespace game
