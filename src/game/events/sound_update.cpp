// The per-frame pass over the sound manager: every bound source is measured against the
// listener, faded, panned, given its sound item and started or re-started in the engine's
// slots, and released once faded out of range; voices whose lifetime runs out are freed.
// Sources sit on the loaded map's 3 x 3 block grid by their area code.
#include "assets/assets.h"
#include "events/local.h"
#include "objects/objects.h"
#include "queues/queues.h"
#include "random/random.h"
#include "memory/memory.h"

namespace game {

using namespace events;

namespace events {
// UpdateSoundSources drives the pass: the sources in use come first, then the voices. For a
// source, gain and pan are written into its play block, and UpdateSourceVoice then turns them into
// the engine's bytes, so the block has to be up to date before that call. The block also keeps the
// slot and handle that later updates and stops read back. The start_wanted flag links the steps: a
// due repeat or a release sets it, and starting a sound that does not loop uses it up. Area shifts
// recompute positions separately from this pass.
void stop_block_sound(uint8_t* rdram, recomp_context* ctx, uint32_t block) {
    abi::call(StopSoundSlot, rdram, ctx, mem_u8(rdram, block + mem::sound_play_block::slot), mem_u32(rdram, block + mem::sound_play_block::handle));
}
}  // namespace events

namespace {

// A level as the engine takes it: the truncation read as s16, held within 0..255.
uint32_t level_byte(double v) {
    // The s16 reading comes before the limits: 300 gives 255, but 40000 wraps to -25536 and gives
    // 0.
    const int16_t s = static_cast<int16_t>(recomp::trunc_w_d(v));
    return s < 0 ? 0u : s > 255 ? 255u : static_cast<uint32_t>(s);
}

// The next delay of a repeating sound, in ticks: (min + a random part of max - min) x REPEAT.
int16_t repeat_delay(uint8_t* rdram, recomp_context* ctx, uint32_t b) {
    const float lo = ld(rdram, b + mem::sound_play_block::repeat_min), hi = ld(rdram, b + mem::sound_play_block::repeat_max);
    const float r = call_f(rdram, ctx, RandomFloatScaled, {mem::random_state, float_word(hi - lo)});
    // The product has to fit an s16, since a wrapped, negative delay would count as run out on the
    // next pass.
    return static_cast<int16_t>(recomp::trunc_w_d(static_cast<double>(lo + r) * ld64(rdram, mem::repeat_ticks)));
}

// One source's pass. `step` is the fade of this pass, elapsed / FADE.
void update_source(uint8_t* rdram, recomp_context* ctx, uint32_t s, uint32_t point, int16_t elapsed, double step) {
    const uint32_t b = block_of(rdram, s);
    const float d = call_f(rdram, ctx, Vec3Distance, {s + mem::sound_source::position, point});
    const uint32_t range = mem_u32(rdram, owner_of(rdram, s) + mem::map_object::radius);
    if (d > word_float(range)) {
        // Out of range the gain falls by one step a pass: with 0.5 and a step of 0.2 it goes 0.3,
        // 0.1, then 0 by the clamp.
        if (ld(rdram, b + mem::sound_play_block::gain) > 0.0f) {
            float g = static_cast<float>(static_cast<double>(ld(rdram, b + mem::sound_play_block::gain)) - step);
            if (g < 0.0f) g = 0.0f;
            st(rdram, b + mem::sound_play_block::gain, g);
            abi::call(UpdateSourceVoice, rdram, ctx, s);
        }
        // The gain is read again after the store, so the item is released in the same pass that
        // reaches zero.
        if (ld(rdram, b + mem::sound_play_block::gain) <= 0.0f && mem_u32(rdram, s + mem::sound_source::item) != 0)
            abi::call(ReleaseSoundSourceItem, rdram, ctx, s);
        // The timer is not touched out of range; a delay goes on from where it stood once the
        // listener is back.
        return;
    }
    const uint16_t flags = play_flags(rdram, b);
    const float g = call_f(rdram, ctx, SoundDistanceGain, {s, range, mem::camera_rig});
    // A ramped source climbs by steps to gain_max whatever its distance, while any other takes the
    // distance gain at once. The distance gain is worked out for both because the pan below needs
    // it.
    if (flags & play_ramp) {
        const float gain = ld(rdram, b + mem::sound_play_block::gain), top = ld(rdram, mem::gain_max);
        if (gain < top) {
            const float up = static_cast<float>(static_cast<double>(gain) + step);
            st(rdram, b + mem::sound_play_block::gain, up > top ? top : up);
        }
    } else {
        st(rdram, b + mem::sound_play_block::gain, g);
    }
    if (!(flags & play_fixed_pan)) st(rdram, b + mem::sound_play_block::pan, call_f(rdram, ctx, SoundPanFromListener, {s, float_word(g), mem::camera_rig}));

    if (mem_u32(rdram, s + mem::sound_source::item) == 0) {
        // Without room the load is tried again next pass. The timer waits meanwhile, but the gain
        // above has already moved, so a ramped source may come in part way up.
        if (abi::call_at(rdram, ctx, fn::HeapHasRoomFor, {load_gate_sound}) == 0) return;
        abi::call(LoadSoundSourceItem, rdram, ctx, s);
    }
    int16_t timer = static_cast<int16_t>(mem_s16(rdram, s + mem::sound_source::timer) - elapsed);
    if (timer <= 0) {
        if (flags & play_repeat) {
            // The old sound is stopped first: while func_80090AEC answers nonzero for its slot and
            // handle, UpdateSourceVoice only adjusts it and never reaches the start.
            stop_block_sound(rdram, ctx, b);
            mem_u16(rdram, s + mem::sound_source::flags) |= start_wanted;
            timer = repeat_delay(rdram, ctx, b);
        } else {
            timer = 0;
        }
    }
    mem_s16(rdram, s + mem::sound_source::timer) = timer;
    // A delayed start holds the voice back until the timer is 0: without repeat, a timer of 10
    // with 4 elapsed a pass goes 6, 2, 0 and the sound starts on the third pass.
    if (!(mem_u16(rdram, s + mem::sound_source::flags) & delayed_start) || timer == 0) abi::call(UpdateSourceVoice, rdram, ctx, s);
}

}  // namespace

GAME_FUNC(UpdateSoundSources) {
    const uint32_t m = abi::a0(ctx), point = abi::a1(ctx);
    const int16_t elapsed = static_cast<int16_t>(abi::a2(ctx));
    for (uint32_t i = 0; i < mem::sound_manager_record::source_limit; i++) {
        const uint32_t s = source_at(rdram, m, i);
        if (!in_use(rdram, s)) continue;
        update_source(rdram, ctx, s, point, elapsed, static_cast<double>(elapsed) / ld64(rdram, mem::fade_ticks));
    }
    for (uint32_t i = 0; i < mem::sound_manager_record::voice_limit; i++) {
        const uint32_t v = voice_at(rdram, m, i);
        if (!voice_in_use(rdram, v)) continue;
        int16_t left = mem_s16(rdram, v + mem::sound_voice::lifetime);
        // Lifetimes from held_lifetime up are not counted down. A counted one of 5 with 2 elapsed
        // goes 3, 1, -1, and the voice is freed on the third pass.
        if (left < held_lifetime) {
            left = static_cast<int16_t>(left - elapsed);
            mem_s16(rdram, v + mem::sound_voice::lifetime) = left;
        }
        if (left > 0) continue;
        // The source is reached through the voice's record, so its key is cleared before the voice
        // is freed.
        if (const uint32_t s = mem_u32(rdram, v + mem::sound_voice::source); s != 0) mem_u32(rdram, s + mem::sound_source::key) = 0;
        abi::call(FreeSoundVoice, rdram, ctx, m, v);
    }
}

GAME_FUNC(UpdateSourceVoice) {
    const uint32_t s = abi::a0(ctx);
    const uint32_t item = mem_u32(rdram, s + mem::sound_source::item);
    if (item == 0) return;
    const uint32_t b = block_of(rdram, s);
    const double scale = ld64(rdram, mem::volume_scale);
    const float level = ld(rdram, b + mem::sound_play_block::volume) * ld(rdram, b + mem::sound_play_block::gain);
    const uint32_t loud = level_byte(static_cast<double>(level) * scale);
    const float place = ld(rdram, mem::pan_scale) * (ld(rdram, mem::pan_bias) + ld(rdram, b + mem::sound_play_block::pan));
    const uint32_t pan = level_byte(static_cast<double>(place) * scale);
    const uint16_t flags = play_flags(rdram, b);
    const float factor = ld(rdram, (flags & play_ambient) ? mem::ambient_volume : mem::effect_volume);
    // The mask wraps instead of limiting, so the factor must not exceed 1: a level of 200 at 0.5
    // gives 100, but at 1.5 it would give 300 and then 44.
    const uint32_t volume = static_cast<uint32_t>(recomp::trunc_w_s(static_cast<float>(static_cast<int32_t>(loud)) * factor)) & 0xFFu;

    const uint32_t slot = mem_u8(rdram, b + mem::sound_play_block::slot), handle = mem_u32(rdram, b + mem::sound_play_block::handle);
    if (abi::call(func_80090AEC, rdram, ctx, slot, handle) != 0) {
        abi::call(SetSoundDuration, rdram, ctx, slot, handle, unlimited_length);
        abi::call(SetSoundVolume, rdram, ctx, slot, handle, volume);
        abi::call(SetSoundPan, rdram, ctx, slot, handle, pan);
        return;
    }
    // A zero answer from the owner's handler leaves start_wanted set, so the start is asked for
    // again on the next update.
    if (abi::call_at(rdram, ctx, fn::CallObjectHandlerC, {owner_of(rdram, s), 0}) == 0) return;
    uint16_t source_flags = mem_u16(rdram, s + mem::sound_source::flags);
    if (!(source_flags & start_wanted)) return;
    source_flags &= static_cast<uint16_t>(~start_wanted);
    uint32_t loop = 0;
    // A looping sound keeps start_wanted, so it is started anew if the engine no longer holds it;
    // a one-shot stays silent until a repeat or a release sets the flag again.
    if (flags & play_loop) {
        source_flags |= start_wanted;
        loop = 1;
    }
    mem_u16(rdram, s + mem::sound_source::flags) = source_flags;
    // The slot and handle go in by address, unlike in the calls above, which take their values.
    call_game(rdram, ctx, DcmAddSound,
              {b + mem::sound_play_block::slot, b + mem::sound_play_block::handle, mem_u32(rdram, item + mem::sound_item::data) + sound_data_skip, volume, pan, loop, engine_length, 0});
}

GAME_FUNC(UpdateSoundSourcePosition) {
    const uint32_t s = abi::a0(ctx);
    // Copying the owner's position afresh keeps repeated calls from adding the offset twice. Only
    // the first and third coordinates shift: (10, 5, 20) with offsets 100 and 200 becomes (110, 5,
    // 220).
    abi::call(Vec3Copy, rdram, ctx, owner_of(rdram, s), s + mem::sound_source::position);
    StackFrame frame(ctx, 8);
    abi::call_at(rdram, ctx, fn::GetSectionOffset, {mem_u8(rdram, s + mem::sound_source::area), frame.base()});
    st(rdram, s + mem::sound_source::position, ld(rdram, s + mem::sound_source::position) + ld(rdram, frame.base()));
    st(rdram, s + mem::sound_source::position + 8, ld(rdram, s + mem::sound_source::position + 8) + ld(rdram, frame.base() + 4));
}

GAME_FUNC(ShiftSoundSourceAreas) {
    const uint32_t m = abi::a0(ctx);
    const uint32_t row = static_cast<uint32_t>(static_cast<int16_t>(abi::a1(ctx)));
    const uint32_t column = static_cast<uint32_t>(static_cast<int16_t>(abi::a2(ctx)));
    for (uint32_t i = 0; i < mem::sound_manager_record::source_limit; i++) {
        const uint32_t s = source_at(rdram, m, i);
        if (!in_use(rdram, s)) continue;
        // The new area code must be stored before the position is updated, which reads it back for
        // the section offset.
        mem_u8(rdram, s + mem::sound_source::area) =
            static_cast<uint8_t>(abi::call_at(rdram, ctx, fn::RebaseGridCode, {row, column, mem_u8(rdram, s + mem::sound_source::area)}));
        abi::call(UpdateSoundSourcePosition, rdram, ctx, s);
    }
}

// Sound ids come from map blocks, which asset overrides and mods supply: an id the cartridge's
// directory does not hold loads nothing, and the source stays silent.
GAME_FUNC(LoadSoundSourceItem) {
    const uint32_t s = abi::a0(ctx);
    // An item already held is kept; loading over it would lose the word by which it is released.
    if (mem_u32(rdram, s + mem::sound_source::item) != 0) return;
    const uint32_t id = mem_u32(rdram, block_of(rdram, s) + mem::sound_play_block::sound);
    if (id >= abi::call(GetAssetCount, rdram, ctx)) return;
    mem_u32(rdram, s + mem::sound_source::item) = abi::call(LoadBundleItemPlain, rdram, ctx, id);
}

GAME_FUNC(ReleaseSoundSourceItem) {
    const uint32_t s = abi::a0(ctx);
    if (mem_u32(rdram, s + mem::sound_source::item) == 0) return;
    const uint32_t b = block_of(rdram, s);
    // The sound is stopped before its data is queued for freeing, and while the block still holds
    // the slot and handle the stop needs.
    stop_block_sound(rdram, ctx, b);
    abi::call(QueueFree, rdram, ctx, mem::far_cells_free_queue, s + mem::sound_source::item, free_kind_sound, 0);
    mem_u8(rdram, b + mem::sound_play_block::slot) = 0;
    mem_u32(rdram, b + mem::sound_play_block::handle) = 0;
    // This lets the source start again when it is next in range and its item has been reloaded.
    mem_u16(rdram, s + mem::sound_source::flags) |= start_wanted;
}

}  // namespace game
