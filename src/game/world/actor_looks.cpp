// What an actor looks and sounds like: its model and animation set, the party leader's
// companion model, three attachment slots hung on attach points of the model, two sound
// entries used in turn, a scale change over time, a colour tint that fades in and out, and the
// fade-out that ends in despawning.
#include "assets/assets.h"
#include "audio/audio.h"
#include "libs/printf/printf.h"
#include "models/models.h"
#include "objects/objects.h"
#include "random/random.h"
#include "world/local.h"
#include "memory/memory.h"
#include "memory/records/events.h"

namespace game {
namespace {

using namespace world;
namespace ac = world::actor;

// Every model instance an actor shows: drawn with its own lights (four), opaque white.
void set_up_instance(uint8_t* rdram, recomp_context* ctx, uint32_t instance) {
    abi::call(ModelSetFlag40, rdram, ctx, instance);
    abi::call(ModelSetFlag4, rdram, ctx, instance);
    abi::call(ModelSetFlag100, rdram, ctx, instance);
    call_game(rdram, ctx, ModelSetColour, {instance, 255, 255, 255, 255});
    abi::call(ModelResetLights, rdram, ctx, instance);
    abi::call(ModelSetLightCount, rdram, ctx, instance, 4);
}

// Slot `s` of the actor; a slot past the third stops the game (`caller` names the routine).
uint32_t slot_entry(uint8_t* rdram, recomp_context* ctx, uint32_t a, uint32_t s, uint32_t caller) {
    // The index is unsigned, so a negative argument arrives as a huge number and is refused by the
    // same test.
    if (s >= mem::actor::slot_count) crash_from(rdram, ctx, caller);
    return a + mem::actor::slots + mem::actor_slot::size * s;
}

// Gives 0 while no model is loaded, so callers test the result before handing it to a model
// routine.
uint32_t drawn_instance(uint8_t* rdram, uint32_t a) {
    const uint32_t model = mem_u32(rdram, a + mem::actor::model);
    return model == 0 ? 0 : mem_u32(rdram, model + mem::animated_model::instance);
}

// Sets the scale being approached and the change per tick the update applies; with no ticks
// the factor is set at once.
void head_for_scale(uint8_t* rdram, uint32_t a, float target, float ticks, uint16_t in_force) {
    st(rdram, a + mem::actor::scale_target, target);
    // Cleared first, so a change with no ticks leaves no step behind from an earlier one.
    st(rdram, a + mem::actor::scale_step, 0.0f);
    mem_u16(rdram, a + mem::actor::scale_active) = in_force;
    // The remaining distance is spread over the ticks: from 1.0 to 1.5 in 10 ticks gives 0.05 a
    // tick, and shrinking gives a negative step. Zero or negative ticks take the other branch,
    // which also keeps the division away from zero.
    if (ticks > 0.0f)
        st(rdram, a + mem::actor::scale_step, (target - ld(rdram, a + mem::actor::scale)) / ticks);
    else
        st(rdram, a + mem::actor::scale, target);
}

}  // namespace

// When HeapHasRoomFor answers 0 the asset field keeps its old value, so a later call with the same
// asset tries again instead of leaving at the first test.
GAME_FUNC(ActorSetModel) {
    const uint32_t a = abi::a0(ctx);
    const int32_t asset = static_cast<int32_t>(abi::a1(ctx));
    const int32_t current = static_cast<int32_t>(mem_u32(rdram, a + mem::actor::asset));
    if (asset == current && mem_u32(rdram, a + mem::actor::model) != 0) return;
    if (abi::call(HeapHasRoomFor, rdram, ctx, 0) == 0) return;
    const bool leader = asset == ac::leader_asset;
    mem_u8(rdram, a + mem::actor::no_fall_check) = leader ? 1 : 0;
    // queue_free gets the address of the model field, not the pointer in it, so this must run
    // before the new pointer is stored in the same place.
    if (current != ac::no_asset && mem_u32(rdram, a + mem::actor::model) != 0) queue_free(rdram, ctx, a + mem::actor::model, 0, 0);
    // Created only when the leader's asset is set and the field is still empty. Later model
    // changes leave the companion alone, so switching back to the leader reuses it.
    if (mem_u32(rdram, a + mem::actor::companion) == 0 && leader) {
        const uint32_t companion = abi::call(CreateModelInstance, rdram, ctx, mem_u32(rdram, mem::actor_companion_item));
        mem_u32(rdram, a + mem::actor::companion) = companion;
        set_up_instance(rdram, ctx, companion);
    }
    const uint32_t model = abi::call(LoadModelInstance, rdram, ctx, static_cast<uint32_t>(asset), mem::entry_effects);
    mem_u32(rdram, a + mem::actor::model) = model;
    mem_u32(rdram, a + mem::actor::asset) = static_cast<uint32_t>(asset);
    // Flags, colour and lights belong to the drawn instance inside the model record. Each load
    // brings a new record, so the set-up is repeated here every time.
    const uint32_t instance = mem_u32(rdram, model + mem::animated_model::instance);
    abi::call(ModelSetParticleSystem, rdram, ctx, instance, mem::entry_effects);
    set_up_instance(rdram, ctx, instance);
}

// A slot index past the third stops the game as the other impossible states do: the record
// has three slots and the next bytes belong to other fields.
GAME_FUNC(ActorSetSlot) {
    const uint32_t a = abi::a0(ctx), s = abi::a1(ctx), item = abi::a2(ctx);
    const uint32_t e = slot_entry(rdram, ctx, a, s, fn::ActorSetSlot);
    // Released while the slot still holds its old item, because ReleaseSlotInstance skips a slot
    // whose item is 0. Storing a new item of 0 first would leave the old instance behind.
    abi::call(ReleaseSlotInstance, rdram, ctx, e);
    mem_u32(rdram, e + mem::actor_slot::item) = item;
    // The table holds one 16-bit default per slot, so slot 2 reads at offset 4. This replaces a
    // point chosen earlier, so ActorSetSlotAttachPoint has to be called after ActorSetSlot.
    mem_u16(rdram, e + mem::actor_slot::point) = mem_u16(rdram, mem::actor_default_points + 2 * s);
}

GAME_FUNC(ActorReleaseSlot) {
    const uint32_t e = slot_entry(rdram, ctx, abi::a0(ctx), abi::a1(ctx), fn::ActorReleaseSlot);
    abi::call(ReleaseSlotInstance, rdram, ctx, e);
    // Cleared only after the release, which needs the item to be nonzero. The attach point is left
    // as it was.
    mem_u32(rdram, e + mem::actor_slot::item) = 0;
}

GAME_FUNC(ActorSetSlotAttachPoint) {
    const uint32_t a = abi::a0(ctx), s = abi::a1(ctx);
    // Cut to 16 bits before the range test, so the value tested is exactly the value stored.
    const uint16_t point = static_cast<uint16_t>(abi::a2(ctx));
    if (point >= ac::attach_points) {
        call_game(rdram, ctx, sprintf, {mem::text_buffer, mem::actor_point_format, abi::a3(ctx), arg_word(rdram, ctx, 4)});
        crash_from(rdram, ctx, fn::ActorSetSlotAttachPoint);
    }
    mem_u16(rdram, a + mem::actor::slots + mem::actor_slot::size * s + mem::actor_slot::point) = point;
}

// Queues the instance for freeing but keeps the item number, so the slot still records what it
// carries. ActorReleaseSlot is the routine that forgets the item too.
GAME_FUNC(ReleaseSlotInstance) {
    const uint32_t e = abi::a0(ctx);
    if (mem_u32(rdram, e + mem::actor_slot::item) != 0 && mem_u32(rdram, e + mem::actor_slot::instance) != 0)
        queue_free(rdram, ctx, e + mem::actor_slot::instance, 1, 1);
}

GAME_FUNC(ActorReleaseSlotInstances) {
    const uint32_t a = abi::a0(ctx);
    for (uint32_t s = 0; s < mem::actor::slot_count; s++)
        abi::call(ReleaseSlotInstance, rdram, ctx, a + mem::actor::slots + mem::actor_slot::size * s);
}

GAME_FUNC(ActorLoadSound) {
    const uint32_t a = abi::a0(ctx), key = abi::a1(ctx), kind = abi::a2(ctx), index = abi::a3(ctx);
    uint32_t r = 0;
    // The draw comes before the kind is looked at, so kinds 1 and 2 also make it when the index is
    // 0 and a key is given. Otherwise r stays 0, and kind 0 takes the key's first sound.
    if (index == 0 && key != 0) r = abi::call(RandomBelowSigned, rdram, ctx, mem::random_state, mem_u8(rdram, key + mem::sound_key::choices));
    uint32_t id = 0;
    switch (kind) {
        // Two lookups: the key's byte number r is itself an index into a table of words, so a byte
        // of 5 reads the word at offset 20.
        case 0: id = mem_u32(rdram, mem::actor_key_sounds + 4 * mem_u8(rdram, key + mem::sound_key::sounds + r)); break;
        case 1: id = mem_u32(rdram, mem::actor_sounds_b + 4 * index); break;
        case 2: id = mem_u32(rdram, mem::actor_sounds_c + 4 * index); break;
        default: crash_from(rdram, ctx, fn::ActorLoadSound);
    }
    const uint32_t item = abi::call(LoadBundleItemPlain, rdram, ctx, id);
    // Flips between 0 and 1, so the sound loaded just before stays in its entry while the new one
    // takes the other. A third load replaces the first.
    const uint16_t entry = static_cast<uint16_t>((mem_u16(rdram, a + mem::actor::sound_last) + 1) & 1);
    mem_u16(rdram, a + mem::actor::sound_last) = entry;
    // Must come before the new item is stored, since the release works on whatever item the entry
    // holds.
    abi::call(ActorReleaseSound, rdram, ctx, a, entry);
    const uint32_t e = a + mem::actor::sounds + mem::actor_sound::size * entry;
    mem_u32(rdram, e + mem::actor_sound::item) = item;
    abi::ret(ctx, e);
}

GAME_FUNC(ActorReleaseSound) {
    // The mask keeps the index inside the two entries.
    const uint32_t e = abi::a0(ctx) + mem::actor::sounds + mem::actor_sound::size * (abi::a1(ctx) & 1);
    if (mem_u32(rdram, e + mem::actor_sound::item) == 0) return;
    // The voice is stopped before its data is queued for freeing, so it is not left playing from
    // memory about to be released.
    abi::call(StopSoundSlot, rdram, ctx, mem_u8(rdram, e + mem::actor_sound::voice), mem_u32(rdram, e + mem::actor_sound::handle));
    queue_free(rdram, ctx, e + mem::actor_sound::item, 8, 0);
    mem_u8(rdram, e + mem::actor_sound::voice) = 0;
    mem_u32(rdram, e + mem::actor_sound::handle) = 0;
}

GAME_FUNC(ActorReleaseSounds) {
    const uint32_t a = abi::a0(ctx);
    abi::call(ActorReleaseSound, rdram, ctx, a, 0);
    abi::call(ActorReleaseSound, rdram, ctx, a, 1);
}

GAME_FUNC(ActorModelSetFlag100) {
    const uint32_t instance = drawn_instance(rdram, abi::a0(ctx));
    if (instance != 0) abi::call(ModelSetFlag100, rdram, ctx, instance);
}

GAME_FUNC(ActorModelClearFlag100) {
    const uint32_t instance = drawn_instance(rdram, abi::a0(ctx));
    if (instance != 0) abi::call(ModelClearFlag100, rdram, ctx, instance);
}

GAME_FUNC(ActorChangeScale) {
    const uint32_t a = abi::a0(ctx);
    // Saved only when no change is in force and no step is left. Going from 1.0 to 2.0 and then to
    // 3.0 keeps 1.0 as the saved scale, and a change begun during the way back does not save a
    // halfway value.
    if (mem_u16(rdram, a + mem::actor::scale_active) == 0 && ld(rdram, a + mem::actor::scale_step) == 0.0f)
        mem_u32(rdram, a + mem::actor::scale_saved) = mem_u32(rdram, a + mem::actor::scale);
    head_for_scale(rdram, a, word_float(abi::a1(ctx)), word_float(abi::a2(ctx)), 1);
}

GAME_FUNC(ActorRestoreScale) {
    const uint32_t a = abi::a0(ctx);
    if (mem_u16(rdram, a + mem::actor::scale_active) == 0) return;
    // The active mark drops at once, while the step may still be running, so a second restore does
    // nothing. The step test in ActorChangeScale protects the saved scale meanwhile.
    head_for_scale(rdram, a, ld(rdram, a + mem::actor::scale_saved), word_float(abi::a1(ctx)), 0);
}

GAME_FUNC(ActorStartTint) {
    const uint32_t a = abi::a0(ctx);
    const float ticks = word_float(abi::a1(ctx));
    mem_u32(rdram, a + mem::actor::tint_colour) = abi::a2(ctx);
    mem_u32(rdram, a + mem::actor::tint_colour + 4) = abi::a3(ctx);
    mem_u32(rdram, a + mem::actor::tint_colour + 8) = arg_word(rdram, ctx, 4);
    // A rate per tick: doubling the ticks halves it. The ticks must not be zero for the rate to be
    // finite.
    st(rdram, a + mem::actor::tint_rate, static_cast<float>(ld64(rdram, mem::actor_tint_rise) / static_cast<double>(ticks)));
}

GAME_FUNC(ActorEndTint) {
    const uint32_t a = abi::a0(ctx);
    const float ticks = word_float(abi::a1(ctx));
    // Only the rate changes, with the sign turned round; the colour stays, so the tint fades out
    // in the colour it had.
    st(rdram, a + mem::actor::tint_rate, static_cast<float>(-ld64(rdram, mem::actor_tint_fall) / static_cast<double>(ticks)));
}

GAME_FUNC(ActorStartFadeOut) {
    const uint32_t a = abi::a0(ctx);
    actor_flags(rdram, a) |= mem::actor::flag_fading;
    // Calling this again during a fade starts the countdown over.
    mem_s16(rdram, a + mem::actor::fade_timer) = static_cast<int16_t>(ac::fade_ticks);
}

GAME_FUNC(ActorHasListedAsset) {
    const int32_t asset = static_cast<int32_t>(mem_u32(rdram, abi::a0(ctx) + mem::actor::asset));
    uint32_t listed = 0;
    // The list ends at a 0 or after listed_most entries, so a full list needs no closing 0. The
    // ids are unsigned 16-bit values, so a negative asset cannot match.
    for (uint32_t i = 0; i < ac::listed_most; i++) {
        const uint16_t id = mem_u16(rdram, mem::actor_listed_assets + 2 * i);
        if (id == 0) break;
        if (asset == static_cast<int32_t>(id)) {
            listed = 1;
            break;
        }
    }
    abi::ret(ctx, listed);
}

GAME_FUNC(ActorIsIdleStatic) {
    const uint32_t a = abi::a0(ctx);
    abi::ret(ctx, mem_u8(rdram, a + mem::actor::idle_static) != 0 && mem_u16(rdram, a + mem::actor::anim) == 0 &&
                          mem_u16(rdram, a + mem::actor::anim_begun) == 0
                      ? 1
                      : 0);
}

}  // namespace game
