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

namespace game {

namespace world {
void queue_free(uint8_t* rdram, recomp_context* ctx, uint32_t where, uint32_t kind, uint32_t argument) {
    abi::call(QueueFree, rdram, ctx, free_queue, where, kind, argument);
}
}  // namespace world

namespace {

using namespace world;
namespace ac = world::actor;

constexpr uint32_t kInitActorTable = 0x80011E2C, kFreeActorTable = 0x80011FA8, kSpawnActor = 0x80014598;
constexpr uint32_t kDespawnActor = 0x800146E0, kActorReleaseModels = 0x80014978;
constexpr float kBodySize = 0.5f;

uint32_t table_word(uint8_t* rdram, uint32_t off) { return word(rdram, ac::table + off); }
int16_t& table_half(uint8_t* rdram, uint32_t off) { return shalf(rdram, ac::table + off); }

// Runs `step` on every record 0..capacity-1.
template <typename Step>
void each_record(uint8_t* rdram, Step step) {
    const int32_t capacity = table_half(rdram, ac::t_capacity);
    for (int32_t i = 0; i < capacity; i++) step(actor_at(rdram, static_cast<uint32_t>(i)));
}

}  // namespace

GAME_FUNC(InitActorTable) {
    const uint32_t rig = abi::a0(ctx);
    const int16_t capacity = static_cast<int16_t>(abi::a1(ctx));
    const uint32_t texture = abi::a2(ctx);
    if (half(rdram, ac::table + ac::t_exists) != 0 || capacity > ac::most) crash_from(rdram, ctx, kInitActorTable);
    zero_words(rdram, ac::table, ac::table_size);
    half(rdram, ac::table + ac::t_exists) = 1;
    table_half(rdram, ac::t_capacity) = capacity;
    uint32_t array = 0;
    if (capacity != 0) {
        const uint32_t bytes = ac::size * static_cast<uint32_t>(capacity);
        array = abi::call(HeapAlloc, rdram, ctx, bytes, ac::table_tag, 0);
        zero_words(rdram, array, bytes);
    }
    word(rdram, ac::table + ac::t_array) = array;
    table_half(rdram, ac::t_current) = -1;
    word(rdram, ac::table + ac::t_rig) = rig;
    table_half(rdram, ac::t_count) = 0;
    word(rdram, ac::table + ac::t_draw) = word(rdram, ac::distance_default);
    word(rdram, ac::table + ac::t_update) = word(rdram, ac::distance_default);
    for (int32_t i = 0; i < capacity; i++) {
        table_half(rdram, ac::t_free + 2 * static_cast<uint32_t>(i)) = static_cast<int16_t>(i);
        abi::call(InitActor, rdram, ctx, actor_at(rdram, static_cast<uint32_t>(i)), static_cast<uint32_t>(i));
    }
    if (texture != 0) word(rdram, ac::table + ac::t_shadow) = abi::call(LoadBundleItem, rdram, ctx, texture);
    word(rdram, ac::table + ac::t_keys) = abi::call(LoadAnimSoundTable, rdram, ctx);
}

GAME_FUNC(FreeActorTable) {
    if (half(rdram, ac::table + ac::t_exists) == 0) crash_from(rdram, ctx, kFreeActorTable);
    half(rdram, ac::table + ac::t_exists) = 0;
    abi::call(DespawnAllActors, rdram, ctx);
    for (uint32_t off : {ac::t_shadow, ac::t_item})
        if (table_word(rdram, off) != 0) queue_free(rdram, ctx, ac::table + off, 3, 0);
    abi::call(FreeAnimSoundTable, rdram, ctx, table_word(rdram, ac::t_keys));
    word(rdram, ac::table + ac::t_keys) = 0;
    if (table_word(rdram, ac::t_array) != 0)
        abi::call(HeapFree, rdram, ctx, table_word(rdram, ac::t_array), ac::table_tag, 0);
}

GAME_FUNC(InitActor) {
    const uint32_t a = abi::a0(ctx);
    const int16_t index = static_cast<int16_t>(abi::a1(ctx));
    const uint32_t c = word(rdram, ac::unit);
    zero_words(rdram, a, ac::size);
    byte(rdram, a + ac::alpha) = 255;
    shalf(rdram, a + ac::anim_done_2) = 1;
    shalf(rdram, a + ac::index) = index;
    word(rdram, a + ac::asset) = static_cast<uint32_t>(ac::no_asset);
    word(rdram, a + ac::next_asset) = static_cast<uint32_t>(ac::no_asset);
    for (uint32_t off : {ac::anim, ac::anim_done, ac::anim_done_1}) half(rdram, a + off) = 0;
    byte(rdram, a + ac::code) = grid::centre_code;
    actor_flags(rdram, a) = 0;
    for (uint32_t off : {ac::scale, ac::facing + 4, ac::facing}) word(rdram, a + off) = c;

    call(rdram, ctx, ac::clear_move_record, {a + ac::control});
    abi::call(ActorStop, rdram, ctx, a);
    abi::call(ActorClearFlags, rdram, ctx, a, ac::f_control);

    word(rdram, a + ac::companion_smoothed) = 0;
    word(rdram, a + ac::companion_smoothed + 4) = 0;
    word(rdram, a + ac::companion_smoothed + 8) = c;
    copy_words(rdram, a + ac::companion_smoothed, a + ac::companion_target, 12);

    call_game(rdram, ctx, BodyInit, {a + ac::body, float_word(kBodySize), 0, 0, 0, 0, 0, 0});
    abi::call(MaterialInit, rdram, ctx, a + ac::material);
    abi::call(MotionParamsInit, rdram, ctx, a + ac::motion);

    word(rdram, a + ac::force_second) = a + ac::material;
    word(rdram, a + ac::body_forces) = a + ac::force_list;
    word(rdram, a + ac::force_list) = a + ac::motion;
    const uint32_t five[5] = {0, c, 0, 0, 0};
    for (uint32_t k = 0; k < 5; k++) word(rdram, a + ac::material + 4 * k) = five[k];
    word(rdram, a + ac::motion_damping) = word(rdram, ac::motion_value);
    word(rdram, a + ac::body_owner) = a;

    half(rdram, a + ac::field_758) = 153;
    half(rdram, a + ac::timing_id) = static_cast<uint16_t>(character_type + byte(rdram, first_character));
    word(rdram, a + ac::companion_parameter) = word(rdram, ac::companion_value);
    for (uint32_t k = 0; k < 3; k++) word(rdram, a + ac::tint_colour + 4 * k) = c;
    st(rdram, a + ac::tint_blend, 0.0f);
    st(rdram, a + ac::tint_rate, 0.0f);
    byte(rdram, a + ac::hold_last) = 0;
}

GAME_FUNC(SpawnActor) {
    const uint32_t size = recomp::fpr_word(ctx, 12), x = recomp::fpr_word(ctx, 14);
    const uint32_t y = abi::a2(ctx), z = abi::a3(ctx), asset = arg_word(rdram, ctx, 4);
    const int16_t count = table_half(rdram, ac::t_count);
    if (count >= table_half(rdram, ac::t_capacity)) crash_from(rdram, ctx, kSpawnActor);
    const int16_t i = table_half(rdram, ac::t_free + 2 * static_cast<uint32_t>(count));
    table_half(rdram, ac::t_count) = static_cast<int16_t>(count + 1);
    const uint32_t a = actor_at(rdram, static_cast<uint32_t>(static_cast<uint16_t>(i)));
    abi::call(InitActor, rdram, ctx, a, s16_word(shalf(rdram, a + ac::index)));
    shalf(rdram, a + ac::in_use) = 1;
    word(rdram, a + ac::height) = size;
    word(rdram, a + ac::spawn_size) = size;
    st(rdram, a + ac::effective_size, word_float(size) * ld(rdram, a + ac::scale));
    word(rdram, a + ac::position) = x;
    word(rdram, a + ac::position + 4) = y;
    word(rdram, a + ac::position + 8) = z;
    word(rdram, a + ac::asset) = asset;
    if (static_cast<int32_t>(asset) == ac::leader_asset) {
        copy_words(rdram, a + ac::position, ac::trail_newer, 12);
        copy_words(rdram, a + ac::position, ac::trail_older, 12);
        for (uint32_t pair : {ac::trail_newer_pair, ac::trail_older_pair}) {
            half(rdram, pair) = half(rdram, grid::centre_x);
            half(rdram, pair + 2) = half(rdram, grid::centre_z);
        }
    }
    abi::ret(ctx, a);
}

GAME_FUNC(DespawnActor) {
    const uint32_t a = abi::a0(ctx);
    const int16_t count = table_half(rdram, ac::t_count);
    if (count < 1) crash_from(rdram, ctx, kDespawnActor);
    table_half(rdram, ac::t_count) = static_cast<int16_t>(count - 1);
    table_half(rdram, ac::t_free + 2 * static_cast<uint32_t>(count - 1)) = shalf(rdram, a + ac::index);
    abi::call(ActorReleaseModels, rdram, ctx, a);
    abi::call(ActorReleaseSounds, rdram, ctx, a);
    shalf(rdram, a + ac::in_use) = 0;
    half(rdram, a + ac::body_flags) |= ac::body_off;
}

GAME_FUNC(DespawnAllActors) {
    each_record(rdram, [&](uint32_t a) {
        if (shalf(rdram, a + ac::in_use) != 0) abi::call(DespawnActor, rdram, ctx, a);
    });
}

GAME_FUNC(ActorReleaseModels) {
    const uint32_t a = abi::a0(ctx);
    if (static_cast<int32_t>(word(rdram, a + ac::asset)) == ac::no_asset) crash_from(rdram, ctx, kActorReleaseModels);
    call(rdram, ctx, ac::drop_screen_refs, {a});
    if (word(rdram, a + ac::model) != 0) {
        const uint32_t instance = word(rdram, word(rdram, a + ac::model) + models::anim_instance);
        abi::call(EffectSlotsRelease, rdram, ctx, ac::model_context, instance);
        queue_free(rdram, ctx, a + ac::model, 0, 0);
    }
    if (word(rdram, a + ac::companion) != 0) queue_free(rdram, ctx, a + ac::companion, 1, 0);
    word(rdram, a + ac::asset) = static_cast<uint32_t>(ac::no_asset);
    abi::call(ActorReleaseSlotInstances, rdram, ctx, a);
}

GAME_FUNC(ActorUnloadResources) {
    const uint32_t a = abi::a0(ctx);
    if (shalf(rdram, a + ac::in_use) == 0) return;
    const uint32_t asset = word(rdram, a + ac::asset);
    abi::call(ActorReleaseModels, rdram, ctx, a);
    word(rdram, a + ac::asset) = asset;
    abi::call(ActorReleaseSounds, rdram, ctx, a);
}

GAME_FUNC(UnloadAllActorResources) {
    each_record(rdram, [&](uint32_t a) { abi::call(ActorUnloadResources, rdram, ctx, a); });
}

GAME_FUNC(ActorSetFlags) {
    const uint32_t a = abi::a0(ctx);
    actor_flags(rdram, a) |= static_cast<uint16_t>(abi::a1(ctx));
    abi::ret(ctx, actor_flags(rdram, a));
}

GAME_FUNC(ActorClearFlags) {
    const uint32_t a = abi::a0(ctx);
    actor_flags(rdram, a) &= static_cast<uint16_t>(~abi::a1(ctx));
    abi::ret(ctx, actor_flags(rdram, a));
}

GAME_FUNC(ClearAllActorsHidden) {
    each_record(rdram, [&](uint32_t a) { abi::call(ActorClearFlags, rdram, ctx, a, ac::f_scene_hidden); });
}

}  // namespace game
