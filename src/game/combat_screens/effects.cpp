// Spell and potion effects: starting one (its models on caster and target, its marker, the
// sky flash, the grey tint, a spell's own action), ending one, and the per-frame update that
// releases the parts and records that are done.
#include "combat_screens/local.h"
#include "libs/math/math.h"
#include "recomp/sections.h"
#include "memory/memory.h"

namespace game {

using namespace combat_screens;

namespace {

// Keeps each running effect as a pooled record with references on two actors and up to three
// models: caster part, target part and marker. The start functions take a record, fill its parts
// and mark it in use at the very end. EndEffect frees no record; it asks for the end, and the
// per-frame update releases models, then references, then the record as they finish. The sky blend
// and flash level are shared by all effects, so a new flash restarts them for everyone.
void sky_blend(uint8_t* rdram, recomp_context* ctx, uint32_t target, uint32_t steps) {
    recomp::set_fpr_float(ctx, 12, ld(rdram, target));
    recomp::set_fpr_float(ctx, 14, ld(rdram, steps));
    recomp::get_function(fn::SetSkyBlend)(rdram, ctx);
}

// The start and EndEffect both use this test, so a target held for one of these rows is let go by
// the same rule.
bool holds_target(uint32_t id) { return id == row_hold_a || id == row_hold_b || id == row_hold_c; }
// A record of these rows outlives its models: the update keeps it until EndEffect has asked for
// its end.
bool moves_time(uint32_t id) { return id == row_dawn || id == row_dusk; }

int16_t field_s16(uint8_t* rdram, uint32_t record, uint32_t field) { return mem_s16(rdram, record + field); }
// Widens the signed 16-bit field with its sign, the form in which the calls below take part and
// reference indices.
uint32_t part_word(uint8_t* rdram, uint32_t record, uint32_t field) { return sext(field_s16(rdram, record, field)); }

// The answer is cut to 16 bits, the width of the record's part fields.
int16_t new_part(uint8_t* rdram, recomp_context* ctx, int16_t c, uint32_t id, uint8_t kind) {
    return static_cast<int16_t>(call_game(rdram, ctx, func_8008B81C, {sext(c), id, kind}));
}

// Takes an effect record with references on both actors; a full pool (of records or of
// references) refuses the start with nothing kept.
int32_t take_effect(uint8_t* rdram, recomp_context* ctx, uint32_t id, uint32_t first, uint32_t second) {
    const int32_t e = pool_take(rdram, effects_pool());
    if (e == none) return none;
    const uint32_t r = effect_at(rdram, e);
    // Clears what an earlier use of the record left. A stale end_requested would let a dawn or
    // dusk record go as soon as its models finish.
    mem_u32(rdram, r + mem::effect_record::flags) = 0;
    mem_u32(rdram, r + mem::effect_record::id) = id;
    const int16_t a = static_cast<int16_t>(call_game(rdram, ctx, EffectActorRefAcquire, {first}));
    const int16_t b = static_cast<int16_t>(call_game(rdram, ctx, EffectActorRefAcquire, {second}));
    // Both references are tried before this test, so either may be the one that failed. With a = 3
    // and b = none, reference 3 goes back first and then the record, and the caller sees none.
    if (a == none || b == none) {
        call_game(rdram, ctx, EffectActorRefRelease, {sext(a)});
        call_game(rdram, ctx, EffectActorRefRelease, {sext(b)});
        pool_give(rdram, effects_pool(), e);
        return none;
    }
    mem_s16(rdram, r + mem::effect_record::first) = a;
    mem_s16(rdram, r + mem::effect_record::second) = b;
    return e;
}

// A part is done when it is none, or when its model finished (then it is released).
bool part_done(uint8_t* rdram, recomp_context* ctx, uint32_t record, uint32_t field) {
    const int16_t b = field_s16(rdram, record, field);
    if (b == none) return true;
    // The model's flags are read after it is known to be in use. A false answer leaves the field
    // as it was, so the next update asks again.
    if (!model_in_use(rdram, b) || (mem_u32(rdram, model_at(rdram, b) + mem::effect_model::flags) & mem::effect_model::finished) == 0) return false;
    call_game(rdram, ctx, EffectModelRelease, {sext(b)});
    // Forgetting the index keeps the model from being released twice and makes later calls answer
    // true at once, which a dawn or dusk record relies on while it waits with no models left.
    mem_s16(rdram, record + field) = none;
    return true;
}

}  // namespace

// Sets both countdowns that EffectRecordsUpdate runs down: one until the sky is blended back, one
// during which the flash level climbs. A second flash overwrites them instead of adding to them.
GAME_FUNC(EffectFlashStart) {
    mem_u8(rdram, state(mem::effect_state_record::sky_active)) = 1;
    mem_s16(rdram, state(mem::effect_state_record::sky_restore)) = sky_restore_ticks;
    sky_blend(rdram, ctx, mem::flash_sky_target, mem::flash_sky_steps);
    mem_s16(rdram, state(mem::effect_state_record::flash_hold)) = flash_hold_ticks;
}

// Answers with the record's index as the handle for EndEffect, or no_handle when no record could
// be taken. The flash, the tints, the marker and the row's own action belong to the last branch; a
// failed or resisted spell gets a single model.
GAME_FUNC(StartSpellEffect) {
    const uint32_t caster = abi::arg(rdram, ctx, 0), target = abi::arg(rdram, ctx, 1), row = abi::arg(rdram, ctx, 2);
    const int32_t outcome = static_cast<int32_t>(abi::arg(rdram, ctx, 3));
    const int32_t e = take_effect(rdram, ctx, row, caster, target);
    if (e == none) return abi::ret(ctx, no_handle);
    const uint32_t r = effect_at(rdram, e);
    const int16_t first = field_s16(rdram, r, mem::effect_record::first), second = field_s16(rdram, r, mem::effect_record::second);
    if (outcome == outcome_failed) {
        mem_s16(rdram, r + mem::effect_record::caster_part) = new_part(rdram, ctx, first, row, kind_failed);
        // The pool hands out used records and take_effect does not touch the part fields, so an
        // unused part must be set to none. Otherwise part_done would wait for, or release, a model
        // of an earlier effect.
        mem_s16(rdram, r + mem::effect_record::target_part) = none;
        mem_s16(rdram, r + mem::effect_record::marker) = none;
        call_game(rdram, ctx, EffectModelLinkActors, {part_word(rdram, r, mem::effect_record::caster_part), sext(first), sext(second)});
    } else if (outcome == outcome_resisted) {
        mem_s16(rdram, r + mem::effect_record::caster_part) = none;
        mem_s16(rdram, r + mem::effect_record::target_part) = new_part(rdram, ctx, second, row, kind_resisted);
        mem_s16(rdram, r + mem::effect_record::marker) = none;
        // The actor that carries the model comes first and the other second, so the order is
        // swapped against a model on the caster.
        call_game(rdram, ctx, EffectModelLinkActors, {part_word(rdram, r, mem::effect_record::target_part), sext(second), sext(first)});
    } else {
        // Every outcome other than failed and resisted lands here.
        mem_s16(rdram, r + mem::effect_record::caster_part) = new_part(rdram, ctx, first, row, kind_caster);
        mem_s16(rdram, r + mem::effect_record::target_part) = new_part(rdram, ctx, second, row, kind_target);
        mem_s16(rdram, r + mem::effect_record::marker) = new_part(rdram, ctx, second, row, kind_spell_marker);
        call_game(rdram, ctx, EffectModelLinkActors, {part_word(rdram, r, mem::effect_record::caster_part), sext(first), sext(second)});
        call_game(rdram, ctx, EffectModelLinkActors, {part_word(rdram, r, mem::effect_record::target_part), sext(second), sext(first)});
        call_game(rdram, ctx, EffectMarkerRegister, {sext(second), part_word(rdram, r, mem::effect_record::marker)});
        call_game(rdram, ctx, EffectFlashStart, {});
        call_game(rdram, ctx, EffectActorTint, {sext(first)});
        call_game(rdram, ctx, EffectActorTint, {sext(second)});
        // Dawn moves the clock's target to 1.0 and dusk to 0.5, both with 60.0, the value
        // EndEffect also passes when it resets the offset.
        const uint32_t clock = mem_u32(rdram, mem::clock_record);
        if (row == row_dawn)
            abi::call_at(rdram, ctx, fn::SetTimeOffsetTarget, {clock, float_word(1.0f), float_word(60.0f), 0});
        else if (row == row_dusk)
            abi::call_at(rdram, ctx, fn::SetTimeOffsetTarget, {clock, float_word(0.5f), float_word(60.0f), 0});
        else if (holds_target(row))
            call_game(rdram, ctx, EffectActorHold, {sext(second)});
    }
    // Set last, for all three outcomes, so the record counts as in use once its parts are filled
    // in.
    mem_u32(rdram, r + mem::effect_record::flags) |= mem::effect_record::in_use;
    abi::ret(ctx, sext(e));
}

GAME_FUNC(StartPotionEffect) {
    const uint32_t actor = abi::arg(rdram, ctx, 0), kind = abi::arg(rdram, ctx, 1);
    // The same actor is passed twice and two references are taken, which matches the two releases
    // in EffectRecordsUpdate.
    const int32_t e = take_effect(rdram, ctx, kind, actor, actor);
    if (e == none) return abi::ret(ctx, no_handle);
    const uint32_t r = effect_at(rdram, e);
    const int16_t first = field_s16(rdram, r, mem::effect_record::first), second = field_s16(rdram, r, mem::effect_record::second);
    // A potion has no caster side; none lets the update pass on to the target part at once.
    mem_s16(rdram, r + mem::effect_record::caster_part) = none;
    mem_s16(rdram, r + mem::effect_record::target_part) = new_part(rdram, ctx, second, kind, kind_potion);
    mem_s16(rdram, r + mem::effect_record::marker) = new_part(rdram, ctx, second, kind, kind_potion_marker);
    call_game(rdram, ctx, EffectModelLinkActors, {part_word(rdram, r, mem::effect_record::target_part), sext(second), sext(first)});
    call_game(rdram, ctx, EffectMarkerRegister, {sext(second), part_word(rdram, r, mem::effect_record::marker)});
    mem_u32(rdram, r + mem::effect_record::flags) |= mem::effect_record::in_use;
    abi::ret(ctx, sext(e));
}

// Handles outside the pool (0xFFFF, the refused start's answer, among them) do nothing.
GAME_FUNC(EndEffect) {
    const uint32_t handle = abi::arg(rdram, ctx, 0);
    // The comparison is unsigned, so a negative handle becomes a huge number and is refused too.
    // The range is tested first, so no record outside the pool is looked at.
    if (handle >= static_cast<uint32_t>(effect_count) || !effect_in_use(rdram, static_cast<int32_t>(handle))) return;
    const uint32_t r = effect_at(rdram, static_cast<int32_t>(handle));
    const uint32_t id = mem_u32(rdram, r + mem::effect_record::id);
    // The target is let go at once, while the marker may still be playing its end.
    if (holds_target(id)) {
        call_game(rdram, ctx, EffectActorUnhold, {part_word(rdram, r, mem::effect_record::second)});
    } else if (moves_time(id)) {
        // Without this flag the update would keep the record and its two references for good.
        mem_u32(rdram, r + mem::effect_record::flags) |= mem::effect_record::end_requested;
        abi::call_at(rdram, ctx, fn::ResetTimeOffset, {mem_u32(rdram, mem::clock_record), float_word(60.0f)});
    }
    const int16_t marker = field_s16(rdram, r, mem::effect_record::marker);
    // The marker is asked to end, not released; part_done releases it when it reports finished.
    // The caster and target models run out by themselves.
    if (marker != none && model_in_use(rdram, marker)) mem_u32(rdram, model_at(rdram, marker) + mem::effect_model::flags) |= mem::effect_model::end;
}

GAME_FUNC(EffectRecordsUpdate) {
    const int16_t ticks = arg_s16(rdram, ctx, 0);
    if (mem_u8(rdram, state(mem::effect_state_record::sky_active)) != 0) {
        const int16_t restore = mem_s16(rdram, state(mem::effect_state_record::sky_restore));
        // The sky is blended back on the update after the counter has run out. From 5 with 2 ticks
        // a frame it goes 3, 1, -1, and the fourth update restores the sky.
        if (restore > 0) {
            mem_s16(rdram, state(mem::effect_state_record::sky_restore)) = static_cast<int16_t>(restore - ticks);
        } else {
            sky_blend(rdram, ctx, mem::restore_sky_target, mem::restore_sky_steps);
            mem_u8(rdram, state(mem::effect_state_record::sky_active)) = 0;
        }
    }
    int32_t level = mem_s32(rdram, mem::flash_level);
    const int16_t hold = mem_s16(rdram, state(mem::effect_state_record::flash_hold));
    // The level climbs to its top while the hold lasts, then falls back to 0.
    if (hold != 0) {
        level = level + ticks > flash_level_top ? flash_level_top : level + ticks;
        const int32_t left = hold - ticks;
        // The hold stops at exactly 0 because the test above is for nonzero: a hold of 2 less 3
        // ticks would otherwise stay at -1 and keep the level climbing.
        mem_s16(rdram, state(mem::effect_state_record::flash_hold)) = static_cast<int16_t>(left < 0 ? 0 : left);
    } else {
        level = level - ticks < 0 ? 0 : level - ticks;
    }
    mem_s32(rdram, mem::flash_level) = level;
    // Level 0 gives angle 0 and so a factor of 1; the factor follows the cosine as the level
    // rises.
    const float angle = ld(rdram, mem::flash_k2) * static_cast<float>(level) / ld(rdram, mem::flash_k1);
    st(rdram, state(mem::effect_state_record::flash_factor), call_float_fn(rdram, ctx, cosf, angle));
    for (int32_t e = 0; e < effect_count; e++) {
        if (!effect_in_use(rdram, e)) continue;
        const uint32_t r = effect_at(rdram, e);
        // The parts are asked in order, and each waits for the one before it: a target model that
        // finishes early is released when the caster part is done, and the marker comes last.
        const bool caster_done = part_done(rdram, ctx, r, mem::effect_record::caster_part);
        const bool target_done = caster_done && part_done(rdram, ctx, r, mem::effect_record::target_part);
        const bool all_done = target_done && part_done(rdram, ctx, r, mem::effect_record::marker);
        if (!all_done) continue;
        const uint32_t id = mem_u32(rdram, r + mem::effect_record::id);
        // With its models gone, a dawn or dusk record stays as the handle through which the time
        // change can be ended.
        if (moves_time(id) && (mem_u32(rdram, r + mem::effect_record::flags) & mem::effect_record::end_requested) == 0) continue;
        // The references are read from the record and given back while it is still held; the
        // record goes last.
        call_game(rdram, ctx, EffectActorRefRelease, {part_word(rdram, r, mem::effect_record::first)});
        call_game(rdram, ctx, EffectActorRefRelease, {part_word(rdram, r, mem::effect_record::second)});
        call_game(rdram, ctx, EffectRecordRelease, {sext(e)});
    }
}

// The models advance before the records are checked, so the check sees this frame's model state.
// The result is whatever the draw returns for gfx.
GAME_FUNC(EffectsFrame) {
    const uint32_t gfx = abi::arg(rdram, ctx, 0);
    const uint32_t ticks = sext(arg_s16(rdram, ctx, 1));
    call_game(rdram, ctx, EffectModelsUpdate, {ticks});
    call_game(rdram, ctx, EffectActorTintUpdate, {ticks});
    call_game(rdram, ctx, EffectRecordsUpdate, {ticks});
    abi::ret(ctx, call_game(rdram, ctx, EffectModelsDraw, {gfx}));
}

}  // namespace game
