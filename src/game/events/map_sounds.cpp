// The sound objects of map blocks. A block's objects get sources when it loads, keyed by the
// block; they are stopped by key when it unloads, or all at once on a map change. An ambient
// sound survives a map change: its playing engine sound moves into a detached voice with two
// ticks to live, which the next block's object with the same sound id takes over.
#include "events/local.h"
#include "memory/memory.h"

namespace game {

using namespace events;

namespace {

// Detach, then free: what every stop does to one source.
void stop_source(uint8_t* rdram, recomp_context* ctx, uint32_t m, uint32_t s) {
    abi::call(DetachSoundSource, rdram, ctx, m, s);
    abi::call(FreeSoundSource, rdram, ctx, m, s);
}

// Whether a sound object may start now: the memory it asks for and the quiet state.
bool may_start(uint8_t* rdram, uint32_t object) {
    const bool large = mem_u16(rdram, mem::streaming_hold) != 0;
    if (mem_u16(rdram, mem::entry_world_kind) == 2) {
        if (play_flags(rdram, object + mem::map_object::data) & play_ambient) return false;
        if (!large) return false;
    }
    const uint16_t flags = mem_u16(rdram, object + mem::map_object::flags);
    if ((flags & needs_large_memory) && !large) return false;
    if ((flags & needs_small_memory) && large) return false;
    return true;
}

}  // namespace

GAME_FUNC(events::StopAllSounds) {
    const uint32_t m = abi::a0(ctx);
    const bool keep = static_cast<uint16_t>(abi::a1(ctx)) != 0;
    abi::call(StopSoundVoices, rdram, ctx, m, 1);
    for (uint32_t i = 0; i < mem::sound_manager_record::source_limit; i++) {
        const uint32_t s = source_at(rdram, m, i);
        if (keep && mem_u32(rdram, s + mem::sound_source::key) == detached_key) continue;
        stop_source(rdram, ctx, m, s);
    }
}

GAME_FUNC(StopSoundsOfKey) {
    const uint32_t m = abi::a0(ctx), key = abi::a1(ctx);
    for (uint32_t i = 0; i < mem::sound_manager_record::source_limit; i++) {
        const uint32_t s = source_at(rdram, m, i);
        if (mem_u32(rdram, s + mem::sound_source::key) == key) stop_source(rdram, ctx, m, s);
    }
}

// With every voice busy there is none to carry the sound: nothing is done, and the sound
// ends with its source.
GAME_FUNC(DetachSoundSource) {
    const uint32_t m = abi::a0(ctx), s = abi::a1(ctx);
    // The key first: a source not in use has key 0 and no play block to look at.
    if (mem_u32(rdram, s + mem::sound_source::key) == 0) return;
    const uint32_t b = block_of(rdram, s);
    if (!(play_flags(rdram, b) & play_ambient)) return;
    const uint32_t v = call_game(rdram, ctx, PlaySoundEffect,
                                 {m, mem_u32(rdram, b + mem::sound_play_block::sound), mem_u32(rdram, b + mem::sound_play_block::pan), mem_u32(rdram, b + mem::sound_play_block::gain), 1, 0});
    if (v == 0) return;
    mem_s16(rdram, v + mem::sound_voice::lifetime) = detached_lifetime;
    const uint32_t vs = mem_u32(rdram, v + mem::sound_voice::source);
    mem_u32(rdram, vs + mem::sound_source::key) = detached_key;
    const uint32_t owner = owner_of(rdram, s);
    for (uint32_t off = 0; off < mem::map_object::size; off += 4) mem_u32(rdram, v + mem::sound_voice::emitter + off) = mem_u32(rdram, owner + off);
    mem_u32(rdram, vs + mem::sound_source::item) = mem_u32(rdram, s + mem::sound_source::item);
    abi::call(UpdateSoundSourcePosition, rdram, ctx, vs);
    mem_u8(rdram, b + mem::sound_play_block::slot) = 0;
    mem_u32(rdram, b + mem::sound_play_block::handle) = 0;
    mem_u32(rdram, s + mem::sound_source::item) = 0;
}

// An object that finds every source bound is skipped.
GAME_FUNC(StartMapSoundObjects) {
    const uint32_t m = abi::a0(ctx), map = abi::a1(ctx), key = abi::a2(ctx), area = abi::a3(ctx) & 0xFFu;
    const uint32_t n = mem_u16(rdram, map + mem::section_record::object_count), objects = mem_u32(rdram, map + mem::section_record::objects);
    for (uint32_t i = 0; i < n; i++) {
        const uint32_t o = objects + mem::map_object::size * i;
        if (mem_u16(rdram, o + mem::map_object::kind) != kind_sound || !may_start(rdram, o)) continue;
        const uint32_t s = abi::call(AllocSoundSource, rdram, ctx, m, o, key, area);
        if (s == 0) continue;
        const uint32_t v = abi::call(FindDetachedVoice, rdram, ctx, m, mem_u16(rdram, o + mem::map_object::data + mem::sound_play_block::sound_low));
        if (v == 0) continue;
        // The object's source carries on the detached voice's sound without a restart.
        const uint32_t vs = mem_u32(rdram, v + mem::sound_voice::source), vb = v + mem::sound_voice::emitter + mem::map_object::data, b = o + mem::map_object::data;
        mem_u32(rdram, s + mem::sound_source::item) = mem_u32(rdram, vs + mem::sound_source::item);
        mem_u8(rdram, b + mem::sound_play_block::slot) = mem_u8(rdram, vb + mem::sound_play_block::slot);
        mem_u32(rdram, b + mem::sound_play_block::gain) = mem_u32(rdram, vb + mem::sound_play_block::gain);
        mem_u32(rdram, b + mem::sound_play_block::handle) = mem_u32(rdram, vb + mem::sound_play_block::handle);
        mem_u32(rdram, b + mem::sound_play_block::pan) = mem_u32(rdram, vb + mem::sound_play_block::pan);
        mem_s16(rdram, s + mem::sound_source::timer) = take_over_timer;
        mem_u32(rdram, vs + mem::sound_source::item) = 0;
        mem_u32(rdram, vb + mem::sound_play_block::handle) = 0;
        mem_u8(rdram, vb + mem::sound_play_block::slot) = 0;
        abi::call(FreeSoundVoice, rdram, ctx, m, v);
    }
}

}  // namespace game
