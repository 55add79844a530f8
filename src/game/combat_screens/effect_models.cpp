// One model of an effect: created by kind on an actor reference, linked to the two actors'
// models, kept on its actor each frame, played once (kinds 0-4) or shown in turn with the
// other markers (kinds 5 and 6), drawn, and released.
#include "boot/boot.h"
#include "combat/combat.h"
#include "combat_screens/local.h"
#include "crash/crash.h"
#include "heap/heap.h"
#include "libs/math/math.h"
#include "models/models.h"
#include "objects/objects.h"
#include "recomp/fatal.h"
#include "memory/memory.h"

namespace game {

using namespace combat_screens;

namespace combat_screens {

// Runs for every model every frame: the position's three words are copied in place.
void place_on_actor(uint8_t* rdram, recomp_context* ctx, uint32_t model, uint32_t actor) {
    mem_u32(rdram, model + mem::effect_model::base) = mem_u32(rdram, actor + mem::actor::position);
    mem_u32(rdram, model + mem::effect_model::base + 8) = mem_u32(rdram, actor + mem::actor::position + 8);
    // Height is subtracted and the raise added: y 10, height 2 and raise 3 give 11. The raise must
    // therefore be stored in the model before this runs.
    const float y = ld(rdram, actor + mem::actor::position + 4) - ld(rdram, actor + mem::actor::height);
    st(rdram, model + mem::effect_model::base + 4, y + ld(rdram, model + mem::effect_model::raise));
    const uint32_t instance = actor_instance(rdram, actor);
    // Fills attach, the point where update_marker draws; the played kinds use base instead. For an
    // actor without a model instance, attach keeps its earlier value.
    if (instance != 0) call_game(rdram, ctx, ModelGetSlotPosition, {instance, model + mem::effect_model::attach, 3});
}

}  // namespace combat_screens

namespace {

// Separates two lifetimes. A marker's drawable is a bare model instance, made when its turn comes
// and 0 between turns; for the other kinds it is an animated model loaded at creation, whose
// instance has to be fetched through instance_of.
bool is_marker(uint8_t kind) { return kind == kind_spell_marker || kind == kind_potion_marker; }

// The asset, heap bytes and raise of a kind's model for an effect id.
struct KindModel {
    // -1 means there is no model, and func_8008B81C then refuses to create a record.
    int32_t asset;
    // Signed, because it is compared with the signed result of HeapLargestFree.
    int32_t bytes;
    bool raised;
};

// Asks the catalogue function that belongs to the kind. Each lookup returns the asset and writes
// the byte count through out, a scratch word in guest memory. The kind must already be checked,
// since the default branch takes whatever is left as a potion marker.
KindModel model_of_kind(uint8_t* rdram, recomp_context* ctx, uint32_t id, uint8_t kind) {
    StackFrame frame(ctx, 8);
    const uint32_t out = frame.base();
    mem_u32(rdram, out) = 0;
    auto looked_up = [&](GameFunction lookup) { return static_cast<int32_t>(call_game(rdram, ctx, lookup, {id, out})); };
    auto bytes = [&] { return static_cast<int32_t>(mem_u32(rdram, out)); };
    switch (kind) {
        case kind_caster: {
            // The lookup has to run before bytes(), because it is what fills out.
            const int32_t asset = looked_up(SpellCasterModel);
            return {asset, bytes(), call_game(rdram, ctx, ReturnZero, {id}) != 0};
        }
        case kind_target: {
            const int32_t asset = looked_up(SpellTargetModel);
            return {asset, bytes(), call_game(rdram, ctx, SpellModelRaised, {id}) != 0};
        }
        case kind_potion: {
            const int32_t asset = looked_up(PotionModel);
            return {asset, bytes(), false};
        }
        // The fixed assets state a need of 0 bytes, so a heap with nothing free does not stop them
        // at the size check.
        case kind_failed: return {failed_asset, 0, false};
        case kind_resisted: return {resisted_asset, 0, false};
        case kind_spell_marker: {
            // The size stays 0 for markers, so update_marker creates the model as soon as the
            // largest free block is above 0.
            const int32_t asset = looked_up(SpellMarkerModel);
            return {asset, 0, call_game(rdram, ctx, SpellModelRaised, {id}) != 0};
        }
        default: return {looked_up(PotionMarkerModel), 0, false};
    }
}

// The frame count of the animation an animated model plays.
int32_t animation_frames(uint8_t* rdram, uint32_t animated) {
    // Follows the current slot to its animation record, then to that record's header, which holds
    // the length. An animation must be current on the model, since no pointer is tested on the
    // way.
    const uint32_t slot = mem_u32(rdram, animated + mem::animated_model::current);
    const uint32_t header = mem_u32(rdram, mem_u32(rdram, slot + mem::animation_slot::animation) + mem::animation_record::header);
    return mem_s32(rdram, header + mem::animation_header::length);
}

// One grey value fills the three colour channels, so callers vary only brightness and alpha.
void set_model_colour(uint8_t* rdram, recomp_context* ctx, uint32_t instance, uint8_t grey, uint8_t alpha) {
    call_game(rdram, ctx, ModelSetColour, {instance, grey, grey, grey, alpha});
}

// Kinds 0-4: the animation once through, then waiting for the model's sprite slots.
void update_played(uint8_t* rdram, recomp_context* ctx, uint32_t m, int16_t ticks) {
    const uint32_t animated = mem_u32(rdram, m + mem::effect_model::drawable);
    const uint32_t instance = instance_of(rdram, animated);
    // The animation is chosen on the first update after creation, and clearing the flag keeps
    // later updates from choosing it again.
    if ((mem_u32(rdram, m + mem::effect_model::flags) & mem::effect_model::select) != 0) {
        call_game(rdram, ctx, SelectAnimation, {animated, 5});
        mem_u32(rdram, m + mem::effect_model::flags) &= ~mem::effect_model::select;
    }
    // The frame is tested again before each tick, so a large tick count makes no further step once
    // the animation has reached its length.
    for (int32_t i = 0; i < ticks; i++)
        if (instance_frame(rdram, instance) < animation_frames(rdram, animated))
            call_game(rdram, ctx, AnimateModelWithMotion, {animated});
    if (instance_frame(rdram, instance) < animation_frames(rdram, animated)) {
        call_game(rdram, ctx, ModelSetPosition,
             {instance, mem_u32(rdram, m + mem::effect_model::base), mem_u32(rdram, m + mem::effect_model::base + 4), mem_u32(rdram, m + mem::effect_model::base + 8)});
        set_model_colour(rdram, ctx, instance, light_grey(rdram), 255);
    } else if (call_game(rdram, ctx, EmittersOwnedBy, {mem_u32(rdram, instance + mem::model_instance::effects), instance}) == 0) {
        // Reached only when the animation is over and no emitter is still owned by this instance,
        // so particles it left in flight keep the record alive.
        mem_u32(rdram, m + mem::effect_model::flags) |= mem::effect_model::finished;
    }
}

// Kinds 5 and 6: waiting for the delay, shown for the showing length (paused while the
// flash holds), then handing over to the next marker.
void update_marker(uint8_t* rdram, recomp_context* ctx, uint32_t m, int16_t ticks) {
    // The flags are worked on in a local copy and stored back once, before the handover to the
    // next marker.
    uint32_t flags = mem_u32(rdram, m + mem::effect_model::flags);
    if ((flags & mem::effect_model::waiting) != 0) {
        const uint8_t delay = mem_u8(rdram, mem::marker_delay);
        // The delay is one byte shared by the markers. It falls by 1 per update of the waiting
        // marker, whatever ticks is, and is reloaded below for the next one in turn.
        if (delay != 0) {
            mem_u8(rdram, mem::marker_delay) = static_cast<uint8_t>(delay - 1);
        } else {
            uint32_t drawable = 0;
            // If the heap has no room, drawable stays 0 but the marker still becomes shown: its
            // turn runs its full length with nothing drawn, and the rotation goes on.
            if (static_cast<int32_t>(call_game(rdram, ctx, HeapLargestFree, {})) > mem_s32(rdram, m + mem::effect_model::bytes)) {
                drawable = call_game(rdram, ctx, CreateModelInstance, {mem_u32(rdram, m + mem::effect_model::asset)});
                call_game(rdram, ctx, ModelSetFlag40, {drawable});
                call_game(rdram, ctx, ModelSetFlag4, {drawable});
            }
            mem_u32(rdram, m + mem::effect_model::drawable) = drawable;
            flags = (flags & ~mem::effect_model::waiting) | mem::effect_model::shown;
            mem_u8(rdram, mem::marker_delay) = marker_delay_frames;
        }
    }
    // Not an else of the waiting branch: a marker whose delay has just run out also gets its
    // position and colour in this same update, before it can be drawn.
    if ((flags & mem::effect_model::shown) != 0) {
        if (mem_s16(rdram, state(mem::effect_state_record::flash_hold)) == 0)
            mem_s32(rdram, state(mem::effect_state_record::marker_elapsed)) += ticks;
        const int32_t elapsed = mem_s32(rdram, state(mem::effect_state_record::marker_elapsed));
        const int32_t length = mem_s32(rdram, state(mem::effect_state_record::marker_length));
        const uint32_t drawable = mem_u32(rdram, m + mem::effect_model::drawable);
        // Besides ending the turn, this keeps the division below from a zero length, as elapsed
        // starts at 0 and a length of 0 goes to the other branch.
        if (elapsed < length) {
            if (drawable != 0) {
                // The phase grows evenly over the turn: at 15 of 60 ticks it is a quarter of
                // marker_phase. Its sine drives the alpha, so the marker starts from alpha 0.
                const float phase = ld(rdram, mem::marker_phase) * static_cast<float>(elapsed) / static_cast<float>(length);
                const float s = call_float_fn(rdram, ctx, sinf, phase);
                call_game(rdram, ctx, ModelSetPosition,
                     {drawable, mem_u32(rdram, m + mem::effect_model::attach), mem_u32(rdram, m + mem::effect_model::attach + 4),
                      mem_u32(rdram, m + mem::effect_model::attach + 8)});
                const float alpha = s * ld(rdram, mem::combat_screens_colour_scale) * ld(rdram, state(mem::effect_state_record::flash_factor));
                set_model_colour(rdram, ctx, drawable, light_grey(rdram), float_byte(alpha));
            }
        } else {
            flags = (flags & ~(mem::effect_model::shown | mem::effect_model::show_done)) | mem::effect_model::show_done;
        }
    }
    // Must be stored before the handover. When this is the only marker, EffectMarkerNext returns
    // this same model and EffectMarkerShow sets waiting on it; storing the local copy afterwards
    // would wipe that out.
    mem_u32(rdram, m + mem::effect_model::flags) = flags;
    if ((flags & mem::effect_model::show_done) != 0) {
        if (mem_u32(rdram, m + mem::effect_model::drawable) != 0) queue_free(rdram, ctx, m + mem::effect_model::drawable, 1);
        // A zero drawable tells the drawing and release code that this marker has no model until
        // its next turn.
        mem_u32(rdram, m + mem::effect_model::drawable) = 0;
        mem_u32(rdram, m + mem::effect_model::flags) &= ~mem::effect_model::show_done;
        const uint32_t next = call_game(rdram, ctx, EffectMarkerNext, {sext(mem_s16(rdram, m + mem::effect_model::ref))});
        call_game(rdram, ctx, EffectMarkerShow, {next});
    }
    // Read again, because the handover may have changed this model's flags in memory.
    flags = mem_u32(rdram, m + mem::effect_model::flags);
    // A request to end lets a turn in progress run out: finished is set only once the marker is no
    // longer shown.
    if ((flags & mem::effect_model::end) != 0 && (flags & mem::effect_model::shown) == 0)
        mem_u32(rdram, m + mem::effect_model::flags) = (flags & ~(mem::effect_model::end | mem::effect_model::shown)) | mem::effect_model::finished;
}

}  // namespace

// Creates a model record of the given kind on actor reference c and returns its index, or none.
// The refusals come before the load, so a failed call leaves nothing to undo. It does not raise
// the reference's count: the caller's reference must outlive the model, as EffectModelsUpdate
// crashes on a model whose reference is gone.
GAME_FUNC(func_8008B81C) {
    const int16_t c = arg_s16(rdram, ctx, 0);
    const uint32_t id = abi::arg(rdram, ctx, 1);
    const uint8_t kind = static_cast<uint8_t>(abi::arg(rdram, ctx, 2));
    if (kind > kind_potion_marker) recomp::switch_error("func_8008B81C", mem::kind_switch_jump, mem::kind_switch_table);
    const KindModel km = model_of_kind(rdram, ctx, id, kind);
    // A block of exactly the needed size is accepted here, while update_marker asks for more than
    // the stated size.
    if (static_cast<int32_t>(call_game(rdram, ctx, HeapLargestFree, {})) < km.bytes) return abi::ret(ctx, sext(none));
    if (km.asset == -1 || !ref_in_use(rdram, c)) return abi::ret(ctx, sext(none));
    const int32_t b = pool_take(rdram, models_pool());
    if (b == none) return abi::ret(ctx, sext(none));
    const uint32_t m = model_at(rdram, b);
    const uint32_t actor = mem_u32(rdram, ref_at(rdram, c) + mem::effect_actor_ref::actor);
    mem_u32(rdram, m + mem::effect_model::flags) = 0;
    mem_s16(rdram, m + mem::effect_model::ref) = c;
    // The played kinds load their model now. Markers hold only a record until EffectMarkerShow
    // gives them a turn, so waiting markers take no model memory.
    if (!is_marker(kind)) {
        const uint32_t animated = call_game(rdram, ctx, LoadModelInstance, {static_cast<uint32_t>(km.asset), mem::entry_effects});
        mem_u32(rdram, m + mem::effect_model::drawable) = animated;
        call_game(rdram, ctx, ModelSetFlag40, {instance_of(rdram, animated)});
        call_game(rdram, ctx, ModelSetFlag4, {instance_of(rdram, animated)});
        mem_u32(rdram, m + mem::effect_model::flags) |= mem::effect_model::select;
    } else {
        mem_u32(rdram, m + mem::effect_model::drawable) = 0;
    }
    mem_s32(rdram, m + mem::effect_model::asset) = km.asset;
    mem_s32(rdram, m + mem::effect_model::bytes) = km.bytes;
    // Raised kinds are lifted by the height looked up for the actor's id; the others get 0, so the
    // sum in place_on_actor works for both.
    st(rdram, m + mem::effect_model::raise,
       km.raised ? call_f(rdram, ctx, GetIdHeight, {mem_u32(rdram, mem::entity_table), mem_u16(rdram, actor + mem::actor::timing_id)})
                 : 0.0f);
    // Needs the raise stored just above, and gives the model a position before its first update.
    place_on_actor(rdram, ctx, m, actor);
    mem_u8(rdram, m + mem::effect_model::kind) = kind;
    // Added with an OR so that the select flag set above survives for update_played.
    mem_u32(rdram, m + mem::effect_model::flags) |= mem::effect_model::in_use;
    abi::ret(ctx, sext(b));
}

// Ties a loaded model to the models of its own actor and the other one. An index not in use, or a
// model with no drawable yet, is ignored.
GAME_FUNC(EffectModelLinkActors) {
    const int16_t b = arg_s16(rdram, ctx, 0), own = arg_s16(rdram, ctx, 1), other = arg_s16(rdram, ctx, 2);
    if (!model_in_use(rdram, b)) return;
    const uint32_t drawable = mem_u32(rdram, model_at(rdram, b) + mem::effect_model::drawable);
    if (drawable == 0) return;
    const uint32_t instance = instance_of(rdram, drawable);
    auto actor_model_of = [&](int16_t c) {
        // A reference that is not in use gives 0, so an effect with only one actor can still be
        // linked.
        return ref_in_use(rdram, c) ? actor_instance(rdram, mem_u32(rdram, ref_at(rdram, c) + mem::effect_actor_ref::actor)) : 0u;
    };
    // update_played later reads this field back to ask whether emitters owned by the instance
    // remain.
    mem_u32(rdram, instance + mem::model_instance::effects) = mem::entry_effects;
    mem_u32(rdram, instance + mem::model_instance::sub1) = actor_model_of(own);
    mem_u32(rdram, instance + mem::model_instance::sub2) = actor_model_of(other);
}

GAME_FUNC(EffectModelReleaseSprites) {
    const int16_t b = arg_s16(rdram, ctx, 0);
    if (!model_in_use(rdram, b)) return;
    const uint32_t m = model_at(rdram, b);
    // Markers stop here: their drawable may be 0 and is not an animated model, so instance_of does
    // not apply to it.
    if (is_marker(mem_u8(rdram, m + mem::effect_model::kind))) return;
    call_game(rdram, ctx, EmittersReleaseOwned, {mem::entry_effects, instance_of(rdram, mem_u32(rdram, m + mem::effect_model::drawable))});
}

// Moves each model in use onto its actor, then advances it by its kind. Placement comes first
// because both update functions read the position it writes.
GAME_FUNC(EffectModelsUpdate) {
    const int16_t ticks = arg_s16(rdram, ctx, 0);
    for (int32_t b = 0; b < model_count; b++) {
        if (!model_in_use(rdram, b)) continue;
        const uint32_t m = model_at(rdram, b);
        const int16_t c = mem_s16(rdram, m + mem::effect_model::ref);
        // A model keeps only the index of its reference, so a released reference would leave it
        // following a stale actor pointer; the game stops instead.
        if (!ref_in_use(rdram, c)) crash_from(rdram, ctx, fn::EffectModelsUpdate);
        const uint32_t r = ref_at(rdram, c);
        // Once the actor is detached its pointer is no longer followed. The model stays at its
        // last position and still plays to its end.
        if ((mem_u32(rdram, r + mem::effect_actor_ref::flags) & mem::effect_actor_ref::detached) == 0) place_on_actor(rdram, ctx, m, mem_u32(rdram, r + mem::effect_actor_ref::actor));
        if (is_marker(mem_u8(rdram, m + mem::effect_model::kind)))
            update_marker(rdram, ctx, m, ticks);
        else
            update_played(rdram, ctx, m, ticks);
    }
}

// Threads the display list pointer through the draw calls: each returns the pointer the next one
// starts from, and the last value goes back to the caller.
GAME_FUNC(EffectModelsDraw) {
    uint32_t gfx = abi::arg(rdram, ctx, 0);
    for (int32_t b = 0; b < model_count; b++) {
        if (!model_in_use(rdram, b)) continue;
        const uint32_t m = model_at(rdram, b);
        const uint32_t drawable = mem_u32(rdram, m + mem::effect_model::drawable);
        if (!is_marker(mem_u8(rdram, m + mem::effect_model::kind)))
            gfx = call_game(rdram, ctx, DrawModelInstanceAt, {gfx, drawable});
        else if ((mem_u32(rdram, m + mem::effect_model::flags) & mem::effect_model::shown) != 0 && drawable != 0)
            gfx = call_game(rdram, ctx, DrawModelInstance, {gfx, drawable});
    }
    abi::ret(ctx, gfx);
}

// Undoes the marker counts or the emitters, queues the drawable to be freed, and returns the
// record to the pool. A second release of the same index does nothing while the record is still
// free.
GAME_FUNC(EffectModelRelease) {
    const int16_t b = arg_s16(rdram, ctx, 0);
    if (!model_in_use(rdram, b)) return;
    const uint32_t m = model_at(rdram, b);
    if (is_marker(mem_u8(rdram, m + mem::effect_model::kind))) {
        mem_u16(rdram, state(mem::effect_state_record::markers)) = static_cast<uint16_t>(mem_u16(rdram, state(mem::effect_state_record::markers)) - 1);
        const int16_t c = mem_s16(rdram, m + mem::effect_model::ref);
        // The same range test as in EffectMarkerRegister, so the per-actor count goes down for the
        // references it could have gone up for.
        if (c >= 0 && c < ref_count) {
            const uint32_t r = ref_at(rdram, c);
            mem_s16(rdram, r + mem::effect_actor_ref::markers) = static_cast<int16_t>(mem_s16(rdram, r + mem::effect_actor_ref::markers) - 1);
        }
        if (mem_u32(rdram, m + mem::effect_model::drawable) != 0) queue_free(rdram, ctx, m + mem::effect_model::drawable, 1);
    } else {
        // Emitters go first, while the drawable still leads to the instance that owns them.
        call_game(rdram, ctx, EffectModelReleaseSprites, {sext(b)});
        queue_free(rdram, ctx, m + mem::effect_model::drawable, 0);
    }
    // Has to be last: it zeroes the record, and the steps above still read the kind, reference and
    // drawable from it.
    pool_give(rdram, models_pool(), b);
}

}  // namespace game
