// Lists of running timed effects, and the step every effect class shares: elapsed time grows
// by the ticks (capped at the duration) and the effect applies its progress.
#include "memory/prelude.h"
#include "heap/heap.h"
#include "queues/queues.h"
#include "util/util.h"
#include "memory/memory.h"
#include "memory/records/widgets.h"

namespace game {

namespace queues {
// Keeps running effects in a fixed array of slots and drives them through their class tables.
// class_call adds a table entry's signed delta to the object's address before calling its
// function, so the callee gets the adjusted object. Setup must come first, since it allocates and
// clears the slots; after that, adding an effect hands it to the list, and updates step it until
// it is finished, then destroy it. A zero slot is free, and the count is adjusted as slots fill
// and empty.
uint32_t class_call(uint8_t* rdram, recomp_context* ctx, uint32_t object, uint32_t class_field, uint32_t entry,
                    uint32_t x1) {
    const uint32_t at = recomp::mem_u32(rdram, object + class_field) + entry;
    const uint32_t self =
        object + static_cast<uint32_t>(static_cast<int32_t>(recomp::mem_s16(rdram, at + mem::virtual_entry::delta)));
    return abi::call(recomp::get_function(recomp::mem_u32(rdram, at + mem::virtual_entry::function)), rdram, ctx,
                     self, x1);
}
}  // namespace queues

namespace {

using namespace queues;
using recomp::load_f32;
using recomp::load_f64;
using recomp::mem_s32;
using recomp::mem_u32;
using recomp::store_f32;

uint32_t effect_call(uint8_t* rdram, recomp_context* ctx, uint32_t effect, uint32_t entry, uint32_t x1) {
    return class_call(rdram, ctx, effect, fx::class_table, entry, x1);
}

// Returns the address of slot i, not the effect in it; callers read or write through it.
uint32_t slot_at(uint8_t* rdram, uint32_t list, uint32_t i) { return mem_u32(rdram, list + fx_list::slots) + 4 * i; }

// Ticks are unsigned: a count read as negative gets the wrap constant back before it becomes
// a single-precision number.
void step(uint8_t* rdram, recomp_context* ctx, uint32_t wrap) {
    const uint32_t e = abi::a0(ctx), ticks = abi::a1(ctx);
    const float duration = load_f32(rdram, e + fx::duration);
    // This also catches a duration of zero, which would otherwise reach the division below.
    if (duration <= load_f32(rdram, e + fx::elapsed)) {
        abi::ret(ctx, 1);
        return;
    }
    double t = static_cast<double>(static_cast<int32_t>(ticks));
    if (static_cast<int32_t>(ticks) < 0) t = t + load_f64(rdram, wrap);
    float elapsed = load_f32(rdram, e + fx::elapsed) + static_cast<float>(t);
    // The cap makes the last progress exactly 1: with duration 10, elapsed 8 and 5 ticks, 13
    // becomes 10.
    if (duration < elapsed) elapsed = duration;
    store_f32(rdram, e + fx::elapsed, elapsed);
    effect_call(rdram, ctx, e, fx_class::apply, abi::float_bits(elapsed / duration));
    // The step that reaches the end still returns 0; the next call returns 1 without applying.
    abi::ret(ctx, 0);
}

}  // namespace

GAME_FUNC(func_800CC5A0) { abi::ret(ctx, abi::call(operator_new, rdram, ctx, abi::a0(ctx))); }

GAME_FUNC(InitTimedEffectList) {
    const uint32_t list = abi::a0(ctx);
    const int32_t slots = static_cast<int32_t>(abi::a1(ctx));
    mem_u32(rdram, list) = 0;
    mem_u32(rdram, list + fx_list::count) = 0;
    mem_s32(rdram, list + fx_list::capacity) = slots;
    const uint32_t bytes = 4u * static_cast<uint32_t>(slots);
    const uint32_t array = abi::call(func_800CC5A0, rdram, ctx, bytes);
    mem_u32(rdram, list + fx_list::slots) = array;
    // Adding and clearing both take zero as a free slot, so the new array must be cleared before
    // use.
    abi::call(memset, rdram, ctx, array, 0, bytes);
    abi::ret(ctx, list);
}

GAME_FUNC(ClearTimedEffects) {
    const uint32_t list = abi::a0(ctx);
    for (uint32_t i = 0; i < mem_u32(rdram, list + fx_list::capacity); i++) {
        const uint32_t e = mem_u32(rdram, slot_at(rdram, list, i));
        if (e == 0) continue;
        effect_call(rdram, ctx, e, fx_class::destroy, destroy_and_free);
        // Emptying the slot stops a later pass from destroying the freed effect again.
        mem_u32(rdram, slot_at(rdram, list, i)) = 0;
    }
    mem_u32(rdram, list + fx_list::count) = 0;
}

GAME_FUNC(DestroyTimedEffectList) {
    const uint32_t list = abi::a0(ctx), flags = abi::a1(ctx);
    // Effects go first, because they are reached through the slot array freed next.
    abi::call(ClearTimedEffects, rdram, ctx, list);
    abi::call(operator_delete, rdram, ctx, mem_u32(rdram, list + fx_list::slots));
    mem_u32(rdram, list + fx_list::slots) = 0;
    if (flags & 1u) abi::call(operator_delete, rdram, ctx, list);
}

// A list with no free slot cannot run the effect: it is destroyed at once (a curve leaves its
// target at the end value) rather than left without an owner.
GAME_FUNC(AddTimedEffect) {
    const uint32_t list = abi::a0(ctx), effect = abi::a1(ctx);
    const uint32_t capacity = mem_u32(rdram, list + fx_list::capacity);
    for (uint32_t i = 0; i < capacity; i++) {
        if (mem_u32(rdram, slot_at(rdram, list, i)) != 0) continue;
        mem_u32(rdram, slot_at(rdram, list, i)) = effect;
        mem_u32(rdram, list + fx_list::count) += 1;
        return;
    }
    if (effect != 0) effect_call(rdram, ctx, effect, fx_class::destroy, destroy_and_free);
}

GAME_FUNC(UpdateTimedEffects) {
    const uint32_t list = abi::a0(ctx), ticks = abi::a1(ctx);
    for (uint32_t i = 0; i < mem_u32(rdram, list + fx_list::capacity); i++) {
        const uint32_t e = mem_u32(rdram, slot_at(rdram, list, i));
        if (e == 0) continue;
        // A finished effect is removed one update after its last step: with duration 10 and 5
        // ticks each time, updates one and two step it and the third destroys it.
        if (load_f32(rdram, e + fx::duration) <= load_f32(rdram, e + fx::elapsed)) {
            effect_call(rdram, ctx, e, fx_class::destroy, destroy_and_free);
            mem_u32(rdram, slot_at(rdram, list, i)) = 0;
            mem_u32(rdram, list + fx_list::count) -= 1;
        } else {
            effect_call(rdram, ctx, e, fx_class::step, ticks);
        }
    }
}

// Both variants run the same step and differ only in where the wrap constant is loaded from.
GAME_FUNC(StepTimedEffect) { step(rdram, ctx, mem::ticks_wrap); }
GAME_FUNC(func_800CCD70) { step(rdram, ctx, mem::curve_ticks_wrap); }

}  // namespace game
