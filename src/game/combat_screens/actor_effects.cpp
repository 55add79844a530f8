// One-shot effect models on actors: a small pool of animated models shown at an actor,
// following it while it moves, playing their animation once and releasing themselves one
// update after they finished; and the forwarders into the combat effect system.
#include "combat_screens/local.h"
#include "crash/crash.h"
#include "models/models.h"
#include "objects/objects.h"
#include "memory/memory.h"

namespace game {

using namespace combat_screens;

namespace {

// An entry is free (0), live, or live and finished. The finished bit is set in one update and
// acted on in the next.
constexpr uint32_t effect_live = 0x1, effect_finished = 0x2;
constexpr uint32_t effect_animation = 5;
// Creating and freeing the pool must both use this same size.
constexpr uint32_t effect_pool_bytes = mem::actor_effect::count * mem::actor_effect::size;

// The ModelSet calls and the emitters work on this inner object, while animating and drawing take
// the outer instance. Mixing up the two addresses would read the wrong record.
uint32_t object_of(uint8_t* rdram, uint32_t instance) { return mem_u32(rdram, instance + mem::animated_model::instance); }
// Follows the current animation slot to its animation record and header. No pointer on the way is
// tested, so an animation must be selected first.
int32_t last_frame(uint8_t* rdram, uint32_t instance) {
    const uint32_t player = mem_u32(rdram, mem_u32(rdram, instance + mem::animated_model::current) + mem::animation_slot::animation);
    return mem_s32(rdram, mem_u32(rdram, player + mem::animation_record::header) + mem::animation_header::length);
}
// With a length of 20, frame 19 still plays and frame 20 has ended.
bool still_playing(uint8_t* rdram, uint32_t instance) {
    return instance_frame(rdram, object_of(rdram, instance)) < last_frame(rdram, instance);
}

// ctx is handed on untouched, so the caller's arguments reach the target and its result comes back
// the same way.
void forward(uint8_t* rdram, recomp_context* ctx, uint32_t address) { recomp::get_function(address)(rdram, ctx); }

}  // namespace

GAME_FUNC(CreateActorEffectPool) {
    zero(rdram, mem::effect_pool, mem::actor_effect_pool::size);
    make_pool(rdram, ctx, mem::effect_pool, mem::effect_pool + mem::actor_effect_pool::stack, effect_pool_bytes, mem::actor_effect::count, mem::effect_tag);
    mem_u8(rdram, mem::effect_pool + mem::actor_effect_pool::live) = 0;
}

GAME_FUNC(ActorEffectModelId) {
    const uint32_t kind = abi::a0(ctx);
    abi::ret(ctx, kind == 0 ? 7421 : kind == 1 ? 7139 : 0);
}

// Takes a slot, fills the entry, loads the model and starts its animation.
GAME_FUNC(SpawnActorEffect) {
    const uint32_t actor = abi::a0(ctx), kind = abi::a1(ctx);
    // A null actor or a full pool ends in the crash handler, before a slot is taken from a stack
    // that has none left.
    if (actor == 0 || mem_u8(rdram, mem::effect_pool + mem::actor_effect_pool::live) >= mem::actor_effect::count) crash_from(rdram, ctx, fn::SpawnActorEffect);
    const uint32_t id = abi::call(ActorEffectModelId, rdram, ctx, kind);
    const uint32_t slot = take_slot(rdram, mem_u32(rdram, mem::effect_pool + mem::actor_effect_pool::stack), mem::effect_pool + mem::actor_effect_pool::live);
    const uint32_t e = mem_u32(rdram, mem::effect_pool + mem::actor_effect_pool::table) + mem::actor_effect::size * slot;
    mem_u32(rdram, e + mem::actor_effect::flags) = 0;
    mem_u32(rdram, e + mem::actor_effect::actor) = actor;
    abi::call(Vec3Copy, rdram, ctx, actor + mem::actor::position, e + mem::actor_effect::position);
    const uint32_t instance = abi::call(LoadModelInstance, rdram, ctx, id, mem::entry_effects);
    mem_u32(rdram, e + mem::actor_effect::model) = instance;
    // The actor's model must exist by now, since its inner object is linked into the effect's
    // model below.
    if (mem_u32(rdram, actor + mem::actor::model) == 0)
        at(rdram, ctx, fn::ActorSetModel, {actor, mem_u32(rdram, actor + mem::actor::asset)});
    const uint32_t o = object_of(rdram, instance);
    abi::call(ModelSetFlag40, rdram, ctx, o);
    abi::call(ModelSetFlag4, rdram, ctx, o);
    call_game(rdram, ctx, ModelSetColour, {o, 255, 255, 255, 255});
    mem_u32(rdram, o + mem::model_instance::effects) = mem::entry_effects;
    mem_u32(rdram, o + mem::model_instance::sub1) = object_of(rdram, mem_u32(rdram, actor + mem::actor::model));
    mem_u32(rdram, o + mem::model_instance::sub2) = 0;
    abi::call(SelectAnimation, rdram, ctx, instance, effect_animation);
    // Set last, so that the update, detach and free loops pass over the entry until it is
    // complete.
    mem_u32(rdram, e + mem::actor_effect::flags) |= effect_live;
}

// The display list position goes in as the first argument, moves on with each model drawn, and is
// returned for the caller to go on from.
GAME_FUNC(UpdateActorEffects) {
    uint32_t dl = abi::a0(ctx);
    const uint32_t ticks = abi::a1(ctx), pool = mem_u32(rdram, mem::effect_pool + mem::actor_effect_pool::table);
    for (uint32_t slot = 0; slot < mem::actor_effect::count; slot++) {
        const uint32_t e = pool + mem::actor_effect::size * slot;
        const uint32_t flags = mem_u32(rdram, e + mem::actor_effect::flags);
        if ((flags & effect_live) == 0) continue;
        const uint32_t instance = mem_u32(rdram, e + mem::actor_effect::model);
        if ((flags & effect_finished) != 0) {
            // The emitters are found by the object's address, so they are released before the
            // model is queued for freeing. The entry is wiped only after queue_free has been given
            // its model field.
            abi::call(EmittersReleaseOwned, rdram, ctx, mem::entry_effects, object_of(rdram, instance));
            queue_free(rdram, ctx, e + mem::actor_effect::model, 0);
            zero(rdram, e, mem::actor_effect::size);
            give_slot(rdram, mem_u32(rdram, mem::effect_pool + mem::actor_effect_pool::stack), mem::effect_pool + mem::actor_effect_pool::live, slot);
            continue;
        }
        const uint32_t actor = mem_u32(rdram, e + mem::actor_effect::actor);
        // A detached effect has actor 0 and stays at the last position copied.
        if (actor != 0) abi::call(Vec3Copy, rdram, ctx, actor + mem::actor::position, e + mem::actor_effect::position);
        // The end is tested at each tick, so a large tick count does not drive the animation past
        // its last frame.
        for (uint32_t t = 0; t < ticks; t++)
            if (still_playing(rdram, instance)) abi::call(AnimateModelWithMotion, rdram, ctx, instance);
        const uint32_t o = object_of(rdram, instance);
        // Tested again after the ticks: the update in which the animation ends no longer draws the
        // model. The entry then keeps its slot until no emitter belongs to its object, and only
        // then is marked finished.
        if (still_playing(rdram, instance)) {
            call_game(rdram, ctx, ModelSetPosition,
                      {o, mem_u32(rdram, e + mem::actor_effect::position), mem_u32(rdram, e + mem::actor_effect::position + 4), mem_u32(rdram, e + mem::actor_effect::position + 8)});
            dl = abi::call(DrawModelInstanceAt, rdram, ctx, dl, instance);
        } else if (abi::call(EmittersOwnedBy, rdram, ctx, mem_u32(rdram, o + mem::model_instance::effects), o) == 0) {
            mem_u32(rdram, e + mem::actor_effect::flags) = flags | effect_finished;
        }
    }
    abi::ret(ctx, dl);
}

// Clears just the actor pointer, so the effect plays out where it is. It has to run before the
// actor's memory is reused, because UpdateActorEffects reads the position through that pointer.
GAME_FUNC(DetachActorEffects) {
    const uint32_t actor = abi::a0(ctx), pool = mem_u32(rdram, mem::effect_pool + mem::actor_effect_pool::table);
    // The table pointer is 0 after FreeActorEffectPool, so a late call does nothing.
    if (pool == 0) return;
    for (uint32_t slot = 0; slot < mem::actor_effect::count; slot++) {
        const uint32_t e = pool + mem::actor_effect::size * slot;
        if ((mem_u32(rdram, e + mem::actor_effect::flags) & effect_live) != 0 && mem_u32(rdram, e + mem::actor_effect::actor) == actor)
            mem_u32(rdram, e + mem::actor_effect::actor) = 0;
    }
}

GAME_FUNC(FreeActorEffectPool) {
    const uint32_t pool = mem_u32(rdram, mem::effect_pool + mem::actor_effect_pool::table);
    for (uint32_t slot = 0; slot < mem::actor_effect::count; slot++) {
        const uint32_t e = pool + mem::actor_effect::size * slot;
        // Models are queued while the table can still be read; free_pool then gives up the table
        // itself.
        if ((mem_u32(rdram, e + mem::actor_effect::flags) & effect_live) != 0) queue_free(rdram, ctx, e + mem::actor_effect::model, 0);
    }
    free_pool(rdram, ctx, mem::effect_pool, mem::effect_pool + mem::actor_effect_pool::stack, effect_pool_bytes, mem::actor_effect::count, mem::effect_tag);
    zero(rdram, mem::effect_pool, mem::actor_effect_pool::size);
}

// This and the two functions below add no checks of their own; any test of the arguments is up to
// the target.
GAME_FUNC(func_8008AA28) { forward(rdram, ctx, fn::StartPotionEffect); }
GAME_FUNC(func_8008AA4C) { forward(rdram, ctx, fn::EndEffect); }
GAME_FUNC(func_8008AA68) { forward(rdram, ctx, fn::EffectActorDetach); }

}  // namespace game
