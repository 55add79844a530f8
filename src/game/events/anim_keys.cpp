// Sounds tied to frames of actor animations ("keys"). Each frame the actor update passes the
// actor, its animation, the frame and the frame count: mode keys (a row of three picked by the
// actor's sound kind and its last code), attack keys (a list per sound kind) and a one-shot
// sound queued on the actor are tried, each placed in the world by the actor's position.
#include "events/local.h"
#include "assets/assets.h"
#include "heap/heap.h"
#include "loader/loader.h"
#include "random/random.h"
#include "memory/memory.h"

namespace game {

using namespace events;

namespace {

// The frame a key sounds on: position / K of the frame count (f32), at least frame 1.
uint32_t key_frame(uint8_t* rdram, uint32_t key, uint32_t divisor, uint32_t bound, uint32_t count) {
    // If the divisor were 100, a position of 50 in a 30-frame animation would give frame 15.
    const float at = static_cast<float>(mem_u16(rdram, key + mem::sound_key::position)) / ld(rdram, divisor) *
                     static_cast<float>(count);
    const uint32_t kf = to_unsigned(at, ld(rdram, bound)) & 0xFFFFu;
    // A position that truncates to 0 would otherwise wait for frame 0; it sounds on frame 1
    // instead.
    return kf == 0 ? 1 : kf;
}

// The frame must be equal, not merely reached: a frame the caller skips loses its key, and a frame
// passed twice sounds it twice. The key's animation is one byte, so an animation number above 255
// matches no key.
bool sounds_now(uint8_t* rdram, uint32_t key, uint32_t divisor, uint32_t bound, uint32_t anim, uint32_t frame,
                uint32_t count) {
    return mem_u8(rdram, key + mem::sound_key::anim) == anim && key_frame(rdram, key, divisor, bound, count) == frame;
}

// A volume byte scaled by the sound-effect setting (f32).
uint32_t scaled_volume(uint8_t* rdram, uint32_t volume, uint32_t bound) {
    return to_unsigned(static_cast<float>(volume) * ld(rdram, mem::effect_volume), ld(rdram, bound)) & 0xFFu;
}

// Loads the sound into one of the actor's sound slots and starts it there.
void play_effect(uint8_t* rdram, recomp_context* ctx, uint32_t actor, uint32_t key, uint32_t kind, uint32_t number,
                 uint32_t volume, uint32_t pan) {
    // The sound is named in one of two ways: mode keys pass the key's address with number 0, while
    // attack and one-shot sounds pass key 0 with a sound number. The load comes first because the
    // slot it returns leads to the sample data.
    const uint32_t slot = abi::call_at(rdram, ctx, fn::ActorLoadSound, {actor, key, kind, number});
    const uint32_t data = mem_u32(rdram, mem_u32(rdram, slot + mem::actor_sound::item) + mem::sound_item::data) + sound_data_skip;
    call_game(rdram, ctx, DcmAddSound, {slot + mem::actor_sound::voice, slot + mem::actor_sound::handle, data, volume, pan, 0, unlimited_length, 0});
}

// Modes 1 and 2 share their rows and differ only in the volume factor the caller applies. The
// caller lets through modes 1 to 5, so the default case serves mode 5.
uint32_t mode_rows(uint32_t mode) {
    switch (mode) {
        case 1:
        case 2: return mem::mode_rows_12;
        case 3: return mem::mode_rows_3;
        case 4: return mem::mode_rows_4;
        default: return mem::mode_rows_5;
    }
}

}  // namespace

// Returns the block without storing it in mem::anim_table, where PlayAnimationSoundKeys looks for
// it.
GAME_FUNC(LoadAnimSoundTable) {
    const uint32_t block = heap_alloc(rdram, ctx, mem::anim_sound_table::size, mem::anim_table_tag, 0);
    call_game(rdram, ctx, RomRead, {block, anim_table_rom, mem::anim_sound_table::size, 1, mem::anim_table_rom_tag, anim_table_rom_line});
    // The three fields are replaced in place by the results of the call and are used as addresses
    // from then on, so this must run once for each block read.
    for (uint32_t off : {mem::anim_sound_table::kinds, mem::anim_sound_table::attack_keys, mem::anim_sound_table::key_lists})
        mem_u32(rdram, block + off) = abi::call(func_8009CFA8, rdram, ctx, block, mem_u32(rdram, block + off));
    abi::ret(ctx, block);
}

// A null block is ignored. The tag is the one the block was allocated with, and mem::anim_table is
// left as it is.
GAME_FUNC(FreeAnimSoundTable) {
    if (const uint32_t block = abi::a0(ctx); block != 0) heap_free(rdram, ctx, block, mem::anim_table_tag, 0);
}

// Works out one volume and pan from the actor's position, then tries the three sources in turn.
// Their results are not looked at, so a mode key, an attack key and the one-shot can all sound on
// the same frame.
GAME_FUNC(PlayAnimationSoundKeys) {
    const uint32_t actor = abi::a0(ctx), anim = abi::a1(ctx) & 0xFFFFu;
    const uint32_t frame = abi::a2(ctx) & 0xFFFFu, count = abi::a3(ctx) & 0xFFFFu;
    StackFrame f(ctx, mem::anim_keys_frame::size);
    const uint32_t sp = f.base();
    // The log hook is given only rdram and ctx, so these registers are how the call's values reach
    // it.
    SavedRegister s0(ctx, reg::s0, actor), s1(ctx, reg::s1, anim), s2(ctx, reg::s2, frame), s3(ctx, reg::s3, count);

    const uint32_t table = mem_u32(rdram, mem::anim_table);
    const uint32_t entry = mem_u32(rdram, table + mem::anim_sound_table::kinds) + mem::anim_sound_kind::size * mem_u16(rdram, actor + mem::actor::database_index);
    // Codes below 3 leave the last stored one in force, so the actor keeps the row of the latest
    // code of 3 or more.
    if (const uint16_t code = mem_u16(rdram, actor + mem::actor::surface); code >= 3) mem_u16(rdram, actor + mem::actor::last_surface) = code;
    abi::call_at(rdram, ctx, fn::ActorGetCentredPosition, {actor, sp + mem::anim_keys_frame::position});
    call_game(rdram, ctx, ComputeSoundVolumePan,
              {sp + mem::anim_keys_frame::position, float_word(key_range), mem::camera_rig, sp + mem::anim_keys_frame::volume, sp + mem::anim_keys_frame::pan});
    hooks::events::sfx_key_log(rdram, ctx);

    const uint32_t volume = mem_u8(rdram, sp + mem::anim_keys_frame::volume), pan = mem_u8(rdram, sp + mem::anim_keys_frame::pan);
    const uint32_t mode = mem_u16(rdram, entry + mem::anim_sound_kind::mode);
    // Leaving here skips all three sources. A queued one-shot is not cleared and can still sound
    // on a later call.
    if (volume == 0 || mode == 0) return;
    // The mode factors act on this copy alone; attack keys and the one-shot get the unreduced
    // volume.
    uint32_t v = volume;
    if (mode == 1) v = to_unsigned(static_cast<double>(volume) * ld64(rdram, mem::mode1_factor), ld64(rdram, mem::mode1_bound)) & 0xFFu;
    if (mode == 2) v = to_unsigned(static_cast<double>(volume) * ld64(rdram, mem::mode2_factor), ld64(rdram, mem::mode2_bound)) & 0xFFu;
    // A mode above 5 has no rows, but its attack keys and one-shot are still tried.
    if (v != 0 && mode <= 5) {
        // Rows lie one after another, row_length bytes each: with a length of 3, code 4 starts at
        // byte 12.
        const uint32_t row = mode_rows(mode) + row_length * mem_u16(rdram, actor + mem::actor::last_surface);
        call_game(rdram, ctx, PlayModeSoundKeys, {actor, mem::mode_keys, anim, frame, count, v, pan, row, row_length, effect_mode});
    }
    call_game(rdram, ctx, PlayAttackSoundKeys, {actor, table, entry, anim, frame, count, volume, pan});
    call_game(rdram, ctx, PlayPendingAnimSound, {actor, anim, frame, count, volume, pan});
}

GAME_FUNC(PlayModeSoundKeys) {
    const uint32_t actor = abi::arg(rdram, ctx, 0), table = abi::arg(rdram, ctx, 1);
    const uint32_t anim = abi::arg(rdram, ctx, 2) & 0xFFFFu, frame = abi::arg(rdram, ctx, 3) & 0xFFFFu;
    const uint32_t count = abi::arg(rdram, ctx, 4) & 0xFFFFu, volume = abi::arg(rdram, ctx, 5) & 0xFFu;
    const uint32_t pan = abi::arg(rdram, ctx, 6) & 0xFFu, row = abi::arg(rdram, ctx, 7);
    const uint32_t length = abi::arg(rdram, ctx, 8) & 0xFFu, kind = abi::arg(rdram, ctx, 9) & 0xFFFFu;
    const uint32_t v = scaled_volume(rdram, volume, mem::mode_volume_bound);
    if (v == 0) return;
    // The row holds one-byte indexes into the key table. The loop does not stop at a match, so
    // several keys can sound on one frame.
    for (uint32_t i = 0; i < length; i++) {
        const uint32_t key = table + mem::sound_key::size * mem_u8(rdram, row + i);
        if (!sounds_now(rdram, key, mem::mode_key_divisor, mem::mode_frame_bound, anim, frame, count)) continue;
        // Here a key without choices is silent, whereas for an attack key it means the weapon's
        // sound.
        if (mem_u8(rdram, key + mem::sound_key::choices) != 0) play_effect(rdram, ctx, actor, key, kind, 0, v, pan);
    }
}

// Returns 1 when a key matched or the scaled volume is 0, and 0 when no key matched.
GAME_FUNC(PlayAttackSoundKeys) {
    const uint32_t actor = abi::arg(rdram, ctx, 0), table = abi::arg(rdram, ctx, 1), entry = abi::arg(rdram, ctx, 2);
    const uint32_t anim = abi::arg(rdram, ctx, 3) & 0xFFFFu, frame = abi::arg(rdram, ctx, 4) & 0xFFFFu;
    const uint32_t count = abi::arg(rdram, ctx, 5) & 0xFFFFu, volume = abi::arg(rdram, ctx, 6) & 0xFFu;
    const uint32_t pan = abi::arg(rdram, ctx, 7) & 0xFFu;
    const uint32_t v = scaled_volume(rdram, volume, mem::attack_volume_bound);
    SavedRegister s1(ctx, reg::s1, v), s2(ctx, reg::s2, actor);
    recomp::set_gpr32(ctx, reg::t4, anim);
    recomp::set_gpr32(ctx, reg::t3, frame);
    recomp::set_gpr32(ctx, reg::t2, count);
    hooks::events::sfx_attack_log(rdram, ctx);
    if (v == 0) return abi::ret(ctx, 1);

    // The kind owns a run of the shared list of 16-bit key indexes: first 10 and count 3 read
    // entries 10 to 12, at bytes 20, 22 and 24.
    const uint32_t n = mem_u16(rdram, entry + mem::anim_sound_kind::count), first = mem_u16(rdram, entry + mem::anim_sound_kind::first);
    const uint32_t keys = mem_u32(rdram, table + mem::anim_sound_table::attack_keys), lists = mem_u32(rdram, table + mem::anim_sound_table::key_lists);
    for (uint32_t i = 0; i < n; i++) {
        const uint32_t key = keys + mem::sound_key::size * mem_u16(rdram, lists + 2 * (first + i));
        if (!sounds_now(rdram, key, mem::attack_key_divisor, mem::attack_frame_bound, anim, frame, count)) continue;
        const uint32_t choices = mem_u8(rdram, key + mem::sound_key::choices);
        // With choices, one of the key's sound bytes is drawn at random; with none, the actor's
        // weapon decides.
        const uint32_t sound = choices != 0
                                   ? mem_u8(rdram, key + mem::sound_key::sounds + abi::call(RandomBelow, rdram, ctx, mem::random_state, choices))
                                   : abi::call_at(rdram, ctx, fn::ActorWeaponSound, {actor, 0});
        // Puts the chosen sound in the return register for the hook that follows; the final result
        // of 1 overwrites it.
        abi::ret(ctx, sound);
        hooks::events::sfx_attack_match_log(rdram, ctx);
        // Sound 0 plays nothing, yet the key counts as matched and ends the search, so later keys
        // in the list are not tried.
        if (sound != 0) play_effect(rdram, ctx, actor, 0, effect_attack, sound, v, pan);
        return abi::ret(ctx, 1);
    }
    abi::ret(ctx, 0);
}

// The one-shot waits for its animation; the frame is not looked at.
GAME_FUNC(PlayPendingAnimSound) {
    const uint32_t actor = abi::arg(rdram, ctx, 0), anim = abi::arg(rdram, ctx, 1) & 0xFFFFu;
    const uint32_t volume = abi::arg(rdram, ctx, 4) & 0xFFu, pan = abi::arg(rdram, ctx, 5) & 0xFFu;
    const uint32_t waiting = mem_u16(rdram, actor + mem::actor::pending_anim);
    // 0 means nothing is queued, so a sound cannot be queued for animation 0.
    if (waiting == 0 || waiting != anim) return abi::ret(ctx, 0);
    play_effect(rdram, ctx, actor, 0, effect_one_shot, mem_u16(rdram, actor + mem::actor::pending_sound), volume, pan);
    // Cleared only after the sound number has been read for playing; without this the sound would
    // start again on each call with the same animation.
    mem_u16(rdram, actor + mem::actor::pending_anim) = 0;
    mem_u16(rdram, actor + mem::actor::pending_sound) = 0;
    abi::ret(ctx, 1);
}

}  // namespace game
