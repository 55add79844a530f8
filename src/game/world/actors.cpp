// The actor table: one pool of 1920-byte records made when a map is entered, a stack of free
// indices, spawning and despawning records, releasing and reloading what a record has loaded,
// and its flag bits.
#include "assets/assets.h"
#include "events/events.h"
#include "heap/heap.h"
#include "models/models.h"
#include "objects/objects.h"
#include "queues/queues.h"
#include "world/local.h"
#include "memory/memory.h"

namespace game {

namespace world {
// `where` is the address of the word that holds the pointer, not the pointer itself; callers pass
// the field's address inside a record or the table.
void queue_free(uint8_t* rdram, recomp_context* ctx, uint32_t where, uint32_t kind, uint32_t argument) {
    abi::call(QueueFree, rdram, ctx, mem::far_cells_free_queue, where, kind, argument);
}
}  // namespace world

namespace {

using namespace world;
namespace ac = world::actor;

constexpr float kBodySize = 0.5f;

uint32_t table_word(uint8_t* rdram, uint32_t off) { return mem_u32(rdram, mem::world_actor_table + off); }
int16_t& table_half(uint8_t* rdram, uint32_t off) { return mem_s16(rdram, mem::world_actor_table + off); }

// Runs `step` on every record 0..capacity-1.
template <typename Step>
void each_record(uint8_t* rdram, Step step) {
    // Free records are visited too, so a step that needs a live actor has to test in_use itself.
    const int32_t capacity = table_half(rdram, mem::actor_table::capacity);
    for (int32_t i = 0; i < capacity; i++) step(actor_at(rdram, static_cast<uint32_t>(i)));
}

}  // namespace

// Builds the table once per map: clears it, allocates the records, fills the free stack and loads
// the shared shadow and sound data. A second call without FreeActorTable, or a capacity above the
// table's limit, ends in crash_from.
GAME_FUNC(InitActorTable) {
    const uint32_t rig = abi::a0(ctx);
    const int16_t capacity = static_cast<int16_t>(abi::a1(ctx));
    const uint32_t texture = abi::a2(ctx);
    if (mem_u16(rdram, mem::world_actor_table + mem::actor_table::exists) != 0 || capacity > mem::actor_table::most) crash_from(rdram, ctx, fn::InitActorTable);
    zero_words(rdram, mem::world_actor_table, mem::actor_table::size);
    mem_u16(rdram, mem::world_actor_table + mem::actor_table::exists) = 1;
    table_half(rdram, mem::actor_table::capacity) = capacity;
    uint32_t array = 0;
    // A capacity of 0 leaves the array null. SpawnActor then stops at its capacity test before it
    // touches a record.
    if (capacity != 0) {
        const uint32_t bytes = mem::actor::size * static_cast<uint32_t>(capacity);
        array = abi::call(HeapAlloc, rdram, ctx, bytes, mem::actor_table_tag, 0);
        zero_words(rdram, array, bytes);
    }
    mem_u32(rdram, mem::world_actor_table + mem::actor_table::array) = array;
    // -1 means no current actor, which step_camera takes as the sign to frame points instead.
    table_half(rdram, mem::actor_table::current) = -1;
    mem_u32(rdram, mem::world_actor_table + mem::actor_table::rig) = rig;
    table_half(rdram, mem::actor_table::count) = 0;
    mem_u32(rdram, mem::world_actor_table + mem::actor_table::draw_distance) = mem_u32(rdram, mem::actor_distance_default);
    mem_u32(rdram, mem::world_actor_table + mem::actor_table::update_distance) = mem_u32(rdram, mem::actor_distance_default);
    for (int32_t i = 0; i < capacity; i++) {
        // The stack starts as 0, 1, 2 and so on. count is both the number of live actors and the
        // position of the next free index, so entries from count upwards are the free ones.
        table_half(rdram, mem::actor_table::free_stack + 2 * static_cast<uint32_t>(i)) = static_cast<int16_t>(i);
        abi::call(InitActor, rdram, ctx, actor_at(rdram, static_cast<uint32_t>(i)), static_cast<uint32_t>(i));
    }
    // Without a texture the shadow word stays zero from the clearing above, and FreeActorTable
    // then has nothing to queue for it.
    if (texture != 0) mem_u32(rdram, mem::world_actor_table + mem::actor_table::shadow) = abi::call(LoadBundleItem, rdram, ctx, texture);
    mem_u32(rdram, mem::world_actor_table + mem::actor_table::sound_keys) = abi::call(LoadAnimSoundTable, rdram, ctx);
}

// Takes the table down in the reverse sense: actors first, then the shared data, and the record
// array last, because despawning still reads and writes the records.
GAME_FUNC(FreeActorTable) {
    if (mem_u16(rdram, mem::world_actor_table + mem::actor_table::exists) == 0) crash_from(rdram, ctx, fn::FreeActorTable);
    mem_u16(rdram, mem::world_actor_table + mem::actor_table::exists) = 0;
    abi::call(DespawnAllActors, rdram, ctx);
    for (uint32_t off : {mem::actor_table::shadow, mem::actor_table::item})
        if (table_word(rdram, off) != 0) queue_free(rdram, ctx, mem::world_actor_table + off, 3, 0);
    abi::call(FreeAnimSoundTable, rdram, ctx, table_word(rdram, mem::actor_table::sound_keys));
    mem_u32(rdram, mem::world_actor_table + mem::actor_table::sound_keys) = 0;
    if (table_word(rdram, mem::actor_table::array) != 0)
        abi::call(HeapFree, rdram, ctx, table_word(rdram, mem::actor_table::array), mem::actor_table_tag, 0);
}

// Clears the whole record, its index included, so the caller must pass the index in. It makes a
// default actor in the centre section with no asset and no control; SpawnActor fills in the rest.
GAME_FUNC(InitActor) {
    const uint32_t a = abi::a0(ctx);
    const int16_t index = static_cast<int16_t>(abi::a1(ctx));
    const uint32_t c = mem_u32(rdram, mem::actor_unit);
    zero_words(rdram, a, mem::actor::size);
    mem_u8(rdram, a + mem::actor::alpha) = 255;
    // The other animation fields start at 0. This 1 keeps a new actor from counting as resting in
    // UpdateActors until a first finished animation has shifted the history.
    mem_s16(rdram, a + mem::actor::anim_done_2) = 1;
    mem_s16(rdram, a + mem::actor::index) = index;
    mem_u32(rdram, a + mem::actor::asset) = static_cast<uint32_t>(ac::no_asset);
    mem_u32(rdram, a + mem::actor::next_asset) = static_cast<uint32_t>(ac::no_asset);
    for (uint32_t off : {mem::actor::anim, mem::actor::anim_done, mem::actor::anim_done_1}) mem_u16(rdram, a + off) = 0;
    mem_u8(rdram, a + mem::actor::code) = grid::centre_code;
    actor_flags(rdram, a) = 0;
    for (uint32_t off : {mem::actor::scale, mem::actor::facing + 4, mem::actor::facing}) mem_u32(rdram, a + off) = c;

    abi::call_at(rdram, ctx, fn::ClearMoveRecord, {a + mem::actor::control});
    abi::call(ActorStop, rdram, ctx, a);
    abi::call(ActorClearFlags, rdram, ctx, a, mem::actor::flag_control);

    mem_u32(rdram, a + mem::actor::companion_smoothed) = 0;
    mem_u32(rdram, a + mem::actor::companion_smoothed + 4) = 0;
    mem_u32(rdram, a + mem::actor::companion_smoothed + 8) = c;
    // The smoothed and target values start out equal, so there is no difference to smooth away at
    // first.
    copy_words(rdram, a + mem::actor::companion_smoothed, a + mem::actor::companion_target, 12);

    call_game(rdram, ctx, BodyInit, {a + mem::actor::body, float_word(kBodySize), 0, 0, 0, 0, 0, 0});
    abi::call(MaterialInit, rdram, ctx, a + mem::actor::material);
    abi::call(MotionParamsInit, rdram, ctx, a + mem::actor::motion);

    // These words point into this same record, from the body to its force list and from there to
    // the motion and material blocks. A byte copy of the record to another place would still point
    // at the old one.
    mem_u32(rdram, a + mem::actor::force_second) = a + mem::actor::material;
    mem_u32(rdram, a + mem::actor::body_forces) = a + mem::actor::force_list;
    mem_u32(rdram, a + mem::actor::force_list) = a + mem::actor::motion;
    const uint32_t five[5] = {0, c, 0, 0, 0};
    // Replaces the first five words of what MaterialInit set up, so this has to stay after that
    // call.
    for (uint32_t k = 0; k < 5; k++) mem_u32(rdram, a + mem::actor::material + 4 * k) = five[k];
    mem_u32(rdram, a + mem::actor::motion_damping) = mem_u32(rdram, mem::actor_motion_value);
    mem_u32(rdram, a + mem::actor::body_owner) = a;

    mem_u16(rdram, a + mem::actor::database_index) = 153;
    // The default id, built from the first character's number; animation_tick uses it to look up
    // the key frame's fraction.
    mem_u16(rdram, a + mem::actor::timing_id) = static_cast<uint16_t>(character_type + mem_u8(rdram, mem::first_character));
    mem_u32(rdram, a + mem::actor::companion_parameter) = mem_u32(rdram, mem::actor_companion_value);
    for (uint32_t k = 0; k < 3; k++) mem_u32(rdram, a + mem::actor::tint_colour + 4 * k) = c;
    st(rdram, a + mem::actor::tint_blend, 0.0f);
    st(rdram, a + mem::actor::tint_rate, 0.0f);
    mem_u8(rdram, a + mem::actor::hold_last) = 0;
}

// Size and x arrive in float registers 12 and 14, y and z in integer registers and the asset on
// the stack, as the MIPS calling convention lays out such a mix. They are handled as raw words, so
// storing them converts nothing.
GAME_FUNC(SpawnActor) {
    const uint32_t size = recomp::fpr_word(ctx, 12), x = recomp::fpr_word(ctx, 14);
    const uint32_t y = abi::a2(ctx), z = abi::a3(ctx), asset = arg_word(rdram, ctx, 4);
    const int16_t count = table_half(rdram, mem::actor_table::count);
    // A full table is fatal, not reported to the caller, so there has to be room before the call.
    if (count >= table_half(rdram, mem::actor_table::capacity)) crash_from(rdram, ctx, fn::SpawnActor);
    // Pops the entry at count. In a fresh table with two live actors this is entry 2, holding
    // index 2, and count becomes 3.
    const int16_t i = table_half(rdram, mem::actor_table::free_stack + 2 * static_cast<uint32_t>(count));
    table_half(rdram, mem::actor_table::count) = static_cast<int16_t>(count + 1);
    const uint32_t a = actor_at(rdram, static_cast<uint32_t>(static_cast<uint16_t>(i)));
    // The record's own index is read before InitActor clears it, and is passed back in. The fields
    // below must be written after this call or they would be wiped.
    abi::call(InitActor, rdram, ctx, a, s16_word(mem_s16(rdram, a + mem::actor::index)));
    mem_s16(rdram, a + mem::actor::in_use) = 1;
    mem_u32(rdram, a + mem::actor::height) = size;
    mem_u32(rdram, a + mem::actor::spawn_size) = size;
    st(rdram, a + mem::actor::effective_size, word_float(size) * ld(rdram, a + mem::actor::scale));
    mem_u32(rdram, a + mem::actor::position) = x;
    mem_u32(rdram, a + mem::actor::position + 4) = y;
    mem_u32(rdram, a + mem::actor::position + 8) = z;
    mem_u32(rdram, a + mem::actor::asset) = asset;
    if (static_cast<int32_t>(asset) == ac::leader_asset) {
        // Both trail points start at the spawn position with the current centre section, so a
        // leader that falls before recording any ground still has a place to return to.
        copy_words(rdram, a + mem::actor::position, mem::actor_trail_newer, 12);
        copy_words(rdram, a + mem::actor::position, mem::actor_trail_older, 12);
        for (uint32_t pair : {mem::actor_trail_newer_pair, mem::actor_trail_older_pair}) {
            mem_u16(rdram, pair) = mem_u16(rdram, mem::section_grid_centre_x);
            mem_u16(rdram, pair + 2) = mem_u16(rdram, mem::section_grid_centre_z);
        }
    }
    abi::ret(ctx, a);
}

// Pushes the index back and releases models and sounds. With three live actors, freeing index 0
// writes 0 to entry 2 and lowers count to 2, so the next spawn takes index 0 again. The flags are
// kept, which lets a fading record finish its fade in UpdateActors.
GAME_FUNC(DespawnActor) {
    const uint32_t a = abi::a0(ctx);
    const int16_t count = table_half(rdram, mem::actor_table::count);
    if (count < 1) crash_from(rdram, ctx, fn::DespawnActor);
    table_half(rdram, mem::actor_table::count) = static_cast<int16_t>(count - 1);
    table_half(rdram, mem::actor_table::free_stack + 2 * static_cast<uint32_t>(count - 1)) = mem_s16(rdram, a + mem::actor::index);
    // The asset must still be set here, since ActorReleaseModels crashes on no_asset.
    abi::call(ActorReleaseModels, rdram, ctx, a);
    abi::call(ActorReleaseSounds, rdram, ctx, a);
    mem_s16(rdram, a + mem::actor::in_use) = 0;
    mem_u16(rdram, a + mem::actor::body_flags) |= ac::body_off;
}

GAME_FUNC(DespawnAllActors) {
    each_record(rdram, [&](uint32_t a) {
        // The test keeps free indices from being pushed a second time.
        if (mem_s16(rdram, a + mem::actor::in_use) != 0) abi::call(DespawnActor, rdram, ctx, a);
    });
}

// Detaches effects, queues the model and companion for freeing and marks the record as having no
// asset. A second call without a new asset therefore crashes, and callers that want the model back
// must save the asset first.
GAME_FUNC(ActorReleaseModels) {
    const uint32_t a = abi::a0(ctx);
    if (static_cast<int32_t>(mem_u32(rdram, a + mem::actor::asset)) == ac::no_asset) crash_from(rdram, ctx, fn::ActorReleaseModels);
    abi::call_at(rdram, ctx, fn::DetachActorEffects, {a});
    if (mem_u32(rdram, a + mem::actor::model) != 0) {
        // The instance is read and its effect slots released before the model that leads to it is
        // queued for freeing.
        const uint32_t instance = mem_u32(rdram, mem_u32(rdram, a + mem::actor::model) + mem::animated_model::instance);
        abi::call(EffectSlotsRelease, rdram, ctx, mem::entry_effects, instance);
        queue_free(rdram, ctx, a + mem::actor::model, 0, 0);
    }
    if (mem_u32(rdram, a + mem::actor::companion) != 0) queue_free(rdram, ctx, a + mem::actor::companion, 1, 0);
    mem_u32(rdram, a + mem::actor::asset) = static_cast<uint32_t>(ac::no_asset);
    abi::call(ActorReleaseSlotInstances, rdram, ctx, a);
}

GAME_FUNC(ActorUnloadResources) {
    const uint32_t a = abi::a0(ctx);
    if (mem_s16(rdram, a + mem::actor::in_use) == 0) return;
    const uint32_t asset = mem_u32(rdram, a + mem::actor::asset);
    abi::call(ActorReleaseModels, rdram, ctx, a);
    // The asset goes back into the record, which stays in use, so UpdateActors can load the model
    // again once the actor is in range.
    mem_u32(rdram, a + mem::actor::asset) = asset;
    abi::call(ActorReleaseSounds, rdram, ctx, a);
}

GAME_FUNC(UnloadAllActorResources) {
    each_record(rdram, [&](uint32_t a) { abi::call(ActorUnloadResources, rdram, ctx, a); });
}

GAME_FUNC(ActorSetFlags) {
    const uint32_t a = abi::a0(ctx);
    // Only the low 16 bits of the argument count, as the flags are a 16-bit field. The new flags
    // are returned.
    actor_flags(rdram, a) |= static_cast<uint16_t>(abi::a1(ctx));
    abi::ret(ctx, actor_flags(rdram, a));
}

GAME_FUNC(ActorClearFlags) {
    const uint32_t a = abi::a0(ctx);
    // Clears the bits that are set in the argument and returns what is left.
    actor_flags(rdram, a) &= static_cast<uint16_t>(~abi::a1(ctx));
    abi::ret(ctx, actor_flags(rdram, a));
}

GAME_FUNC(ClearAllActorsHidden) {
    // Free records are changed as well, which does no harm to later spawns because InitActor
    // zeroes the flags anyway.
    each_record(rdram, [&](uint32_t a) { abi::call(ActorClearFlags, rdram, ctx, a, mem::actor::flag_scene_hidden); });
}

}  // namespace game
