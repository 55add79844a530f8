// The sound manager: 82 positional sources and 16 voices, each array with a stack of free
// indices. Allocation takes the index at the stack position equal to the count and counts up;
// freeing counts down and puts the index back at the new count.
#include "crash/crash.h"
#include "events/local.h"
#include "heap/heap.h"
#include "libs/memory/memory.h"
#include "memory/memory.h"

namespace game {

namespace events {
// The result is an address in game memory, computed as the array's start plus i records. The index
// is not checked, so it must lie below source_limit, and the array must already be allocated by
// InitSoundManager.
uint32_t source_at(uint8_t* rdram, uint32_t m, uint32_t i) { return mem_u32(rdram, m + mem::sound_manager_record::sources) + mem::sound_source::size * i; }
uint32_t voice_at(uint8_t* rdram, uint32_t m, uint32_t i) { return mem_u32(rdram, m + mem::sound_manager_record::voices) + mem::sound_voice::size * i; }
}  // namespace events

using namespace events;

namespace {

void zero(uint8_t* rdram, recomp_context* ctx, uint32_t at, uint32_t size) { abi::call(bzero, rdram, ctx, at, size); }

// The source a voice holds (0 when it holds none).
uint32_t voice_source(uint8_t* rdram, uint32_t voice) { return mem_u32(rdram, voice + mem::sound_voice::source); }

}  // namespace

// Builds both pools with every slot free. The manager is cleared first, since the array pointers
// and the free stacks are then written into it. With the counts at 0 and each stack holding 0, 1,
// 2 and so on, the first allocation gets slot 0.
GAME_FUNC(InitSoundManager) {
    const uint32_t m = abi::a0(ctx);
    zero(rdram, ctx, m, mem::sound_manager_record::size);
    mem_u16(rdram, m + mem::sound_manager_record::ready) = 1;
    const uint32_t sources = heap_alloc(rdram, ctx, mem::sound_manager_record::source_limit * mem::sound_source::size, mem::events_heap_tag, 0);
    const uint32_t voices = heap_alloc(rdram, ctx, mem::sound_manager_record::voice_limit * mem::sound_voice::size, mem::events_heap_tag, 0);
    mem_u32(rdram, m + mem::sound_manager_record::sources) = sources;
    mem_u32(rdram, m + mem::sound_manager_record::voices) = voices;
    zero(rdram, ctx, sources, mem::sound_manager_record::source_limit * mem::sound_source::size);
    zero(rdram, ctx, voices, mem::sound_manager_record::voice_limit * mem::sound_voice::size);
    // Each record stores its own slot number, because the free functions receive only the record's
    // address and read from it the number to put back on the stack.
    for (uint32_t i = 0; i < mem::sound_manager_record::source_limit; i++) {
        mem_u16(rdram, sources + mem::sound_source::size * i + mem::sound_source::index) = static_cast<uint16_t>(i);
        mem_u16(rdram, m + mem::sound_manager_record::free_sources + 2 * i) = static_cast<uint16_t>(i);
    }
    for (uint32_t i = 0; i < mem::sound_manager_record::voice_limit; i++) {
        mem_u16(rdram, voices + mem::sound_voice::size * i + mem::sound_voice::index) = static_cast<uint16_t>(i);
        mem_u16(rdram, m + mem::sound_manager_record::free_voices + 2 * i) = static_cast<uint16_t>(i);
    }
    mem_u16(rdram, m + mem::sound_manager_record::source_count) = 0;
    mem_u16(rdram, m + mem::sound_manager_record::voice_count) = 0;
}

// The voices and sounds are stopped while the arrays still exist, since stopping walks the voice
// records and reads the sources they hold. Passing 0 to StopSoundVoices keeps no voice, detached
// ones included. Only then are the arrays freed and their pointers cleared.
GAME_FUNC(FreeSoundManager) {
    const uint32_t m = abi::a0(ctx);
    mem_u16(rdram, m + mem::sound_manager_record::ready) = 0;
    abi::call(StopSoundVoices, rdram, ctx, m, 0);
    abi::call(events::StopAllSounds, rdram, ctx, m, 0);
    heap_free(rdram, ctx, mem_u32(rdram, m + mem::sound_manager_record::sources), mem::events_heap_tag, 0);
    heap_free(rdram, ctx, mem_u32(rdram, m + mem::sound_manager_record::voices), mem::events_heap_tag, 0);
    mem_u32(rdram, m + mem::sound_manager_record::sources) = 0;
    mem_u32(rdram, m + mem::sound_manager_record::voices) = 0;
    mem_u16(rdram, m + mem::sound_manager_record::source_count) = 0;
    mem_u16(rdram, m + mem::sound_manager_record::voice_count) = 0;
}

// With every source in use there is none to give: 0, and nothing is touched.
GAME_FUNC(AllocSoundSource) {
    const uint32_t m = abi::a0(ctx), owner = abi::a1(ctx), key = abi::a2(ctx);
    const uint8_t area = static_cast<uint8_t>(abi::a3(ctx));
    const uint32_t count = mem_u16(rdram, m + mem::sound_manager_record::source_count);
    if (count >= mem::sound_manager_record::source_limit) return abi::ret(ctx, 0);
    // Entries from position count upward are the free slots. For example, with slots 0, 1 and 2
    // taken, freeing slot 0 lowers the count to 2 and writes 0 at position 2, so the next
    // allocation gets slot 0 again.
    const uint32_t i = mem_u16(rdram, m + mem::sound_manager_record::free_sources + 2 * count);
    mem_u16(rdram, m + mem::sound_manager_record::source_count) = static_cast<uint16_t>(count + 1);
    const uint32_t s = source_at(rdram, m, i);
    zero(rdram, ctx, s, mem::sound_source::size);
    mem_u16(rdram, s + mem::sound_source::index) = static_cast<uint16_t>(i);

    // The play block lies inside the owner, and the two sides are linked: the source keeps the
    // block's address and the block keeps the source's index. The owner must therefore stay in
    // place for as long as the source is in use.
    const uint32_t b = owner + mem::map_object::data;
    mem_u32(rdram, s + mem::sound_source::owner) = owner;
    mem_u8(rdram, s + mem::sound_source::in_use) = 1;
    mem_u16(rdram, s + mem::sound_source::flags) = start_wanted;
    mem_u32(rdram, s + mem::sound_source::key) = key;
    mem_u8(rdram, s + mem::sound_source::area) = area;
    mem_u32(rdram, s + mem::sound_source::block) = b;
    mem_u8(rdram, b + mem::sound_play_block::slot) = 0;
    mem_u16(rdram, b + mem::sound_play_block::source) = static_cast<uint16_t>(i);
    mem_u32(rdram, b + mem::sound_play_block::handle) = 0;
    // Gain starts silent and pan starts from the block's pan0, so whatever the owner had in these
    // two fields before is lost. A caller with its own values must write them after this call.
    st(rdram, b + mem::sound_play_block::gain, 0.0f);
    mem_u32(rdram, b + mem::sound_play_block::pan) = mem_u32(rdram, b + mem::sound_play_block::pan0);
    abi::call(UpdateSoundSourcePosition, rdram, ctx, s);
    abi::ret(ctx, s);
}

GAME_FUNC(FreeSoundSource) {
    const uint32_t m = abi::a0(ctx), s = abi::a1(ctx);
    // A repeated free stops here; otherwise the count would drop twice and the same slot would sit
    // on the stack twice, to be given to two owners.
    if (!in_use(rdram, s)) return;
    abi::call(ReleaseSoundSourceItem, rdram, ctx, s);
    const uint16_t count = static_cast<uint16_t>(mem_u16(rdram, m + mem::sound_manager_record::source_count) - 1);
    mem_u16(rdram, m + mem::sound_manager_record::source_count) = count;
    // The index is read before the record is cleared and written back afterwards, so a free record
    // still knows its slot.
    const uint16_t i = mem_u16(rdram, s + mem::sound_source::index);
    mem_u16(rdram, m + mem::sound_manager_record::free_sources + 2u * count) = i;
    zero(rdram, ctx, s, mem::sound_source::size);
    mem_u16(rdram, s + mem::sound_source::index) = i;
}

// Starts a sound that has no map object of its own: a voice supplies one, its emitter, which
// becomes the owner of a newly allocated source. Returns the voice, or 0 when either the voices or
// the sources have run out.
GAME_FUNC(PlaySoundEffect) {
    const uint32_t m = abi::arg(rdram, ctx, 0), id = abi::arg(rdram, ctx, 1);
    const uint32_t pan = abi::arg(rdram, ctx, 2), volume = abi::arg(rdram, ctx, 3);
    const int16_t lifetime = static_cast<int16_t>(abi::arg(rdram, ctx, 4));
    const int16_t delay = static_cast<int16_t>(abi::arg(rdram, ctx, 5));
    hooks::events::sfx_play_log(rdram, ctx);
    const uint32_t count = mem_u16(rdram, m + mem::sound_manager_record::voice_count);
    if (count >= mem::sound_manager_record::voice_limit) return abi::ret(ctx, 0);
    const uint32_t i = mem_u16(rdram, m + mem::sound_manager_record::free_voices + 2 * count);
    mem_u16(rdram, m + mem::sound_manager_record::voice_count) = static_cast<uint16_t>(count + 1);
    const uint32_t v = voice_at(rdram, m, i);
    // Only the emitter is cleared, not the whole voice, so the slot index that FreeSoundVoice puts
    // back on the stack survives.
    zero(rdram, ctx, v + mem::sound_voice::emitter, mem::map_object::size);

    const uint32_t e = v + mem::sound_voice::emitter, b = e + mem::map_object::data;
    mem_u16(rdram, e + mem::map_object::kind) = kind_sound;
    mem_u16(rdram, e + mem::map_object::presence) = 1;
    mem_u32(rdram, b + mem::sound_play_block::sound) = id;
    st(rdram, b + mem::sound_play_block::pan0, 0.0f);
    mem_u32(rdram, b + mem::sound_play_block::volume) = mem_u32(rdram, mem::effect_volume);
    mem_u16(rdram, b + mem::sound_play_block::flags) = play_ramp | play_fixed_pan;
    mem_u32(rdram, e + mem::map_object::radius) = mem_u32(rdram, mem::effect_range);
    // Must be set before the source is requested: if that fails, FreeSoundVoice ignores a voice
    // not in use, and the raised count would never come down.
    mem_u16(rdram, v + mem::sound_voice::in_use) = 1;
    mem_s16(rdram, v + mem::sound_voice::lifetime) = lifetime;

    const uint32_t s = abi::call(AllocSoundSource, rdram, ctx, m, e, 0, 0);
    mem_u32(rdram, v + mem::sound_voice::source) = s;
    if (s == 0) {
        // Every source is bound: the voice goes back unused.
        abi::call(FreeSoundVoice, rdram, ctx, m, v);
        return abi::ret(ctx, 0);
    }
    // Written after AllocSoundSource because that call resets both fields. The arguments are
    // copied as raw words, so they must already hold float bits.
    mem_u32(rdram, b + mem::sound_play_block::gain) = volume;
    mem_u32(rdram, b + mem::sound_play_block::pan) = pan;
    // The voice's lifetime includes the wait: a lifetime of 30 with a delay of 10 stores 40 in the
    // voice and 10 in the source's timer. The flag is added with OR so that start_wanted, set by
    // the allocation, stays.
    if (delay != 0) {
        mem_s16(rdram, v + mem::sound_voice::lifetime) = static_cast<int16_t>(lifetime + delay);
        mem_s16(rdram, s + mem::sound_source::timer) = delay;
        mem_u16(rdram, s + mem::sound_source::flags) |= delayed_start;
    }
    abi::ret(ctx, v);
}

GAME_FUNC(FreeSoundVoice) {
    const uint32_t m = abi::a0(ctx), v = abi::a1(ctx);
    if (!voice_in_use(rdram, v)) return;
    const uint32_t count = mem_u16(rdram, m + mem::sound_manager_record::voice_count);
    // A voice in use while the count is 0 means the records and the count disagree. The manager's
    // address goes into a0 before crash_from is called.
    if (count == 0) {
        recomp::set_gpr32(ctx, reg::a0, m);
        crash_from(rdram, ctx, fn::FreeSoundVoice);
    }
    mem_u16(rdram, m + mem::sound_manager_record::voice_count) = static_cast<uint16_t>(count - 1);
    mem_u16(rdram, m + mem::sound_manager_record::free_voices + 2 * (count - 1)) = mem_u16(rdram, v + mem::sound_voice::index);
    // The source goes with its voice, since its owner and block addresses point into the voice's
    // emitter. A voice whose allocation of a source failed holds 0 and skips this.
    if (const uint32_t s = voice_source(rdram, v); s != 0) abi::call(FreeSoundSource, rdram, ctx, m, s);
    mem_u32(rdram, v + mem::sound_voice::source) = 0;
    mem_u16(rdram, v + mem::sound_voice::in_use) = 0;
    mem_s16(rdram, v + mem::sound_voice::lifetime) = 0;
}

// Frees the voices in all slots, or, when the low 16 bits of the second argument are not 0, spares
// those whose source has detached_key and gives them detached_lifetime instead. Every slot is
// visited because used ones need not be contiguous; FreeSoundVoice passes over the unused.
GAME_FUNC(StopSoundVoices) {
    const uint32_t m = abi::a0(ctx);
    const bool keep = static_cast<uint16_t>(abi::a1(ctx)) != 0;
    for (uint32_t i = 0; i < mem::sound_manager_record::voice_limit; i++) {
        const uint32_t v = voice_at(rdram, m, i), s = voice_source(rdram, v);
        if (keep && s != 0 && mem_u32(rdram, s + mem::sound_source::key) == detached_key)
            mem_s16(rdram, v + mem::sound_voice::lifetime) = detached_lifetime;
        else
            abi::call(FreeSoundVoice, rdram, ctx, m, v);
    }
}

// Returns the lowest-numbered voice in use that has a detached source and plays the given sound,
// or 0. The id is cut to 16 bits before the comparison.
GAME_FUNC(FindDetachedVoice) {
    const uint32_t m = abi::a0(ctx), id = static_cast<uint16_t>(abi::a1(ctx));
    for (uint32_t i = 0; i < mem::sound_manager_record::voice_limit; i++) {
        const uint32_t v = voice_at(rdram, m, i), s = voice_source(rdram, v);
        // The test for a missing source comes before its key is read, as the key's address is
        // computed from s.
        if (!voice_in_use(rdram, v) || s == 0 || mem_u32(rdram, s + mem::sound_source::key) != detached_key) continue;
        if (mem_u32(rdram, v + mem::sound_voice::emitter + mem::map_object::data + mem::sound_play_block::sound) == id) return abi::ret(ctx, v);
    }
    abi::ret(ctx, 0);
}

// Gives every detached voice in use held_lifetime, replacing whatever lifetime was left. Unlike
// StopSoundVoices it frees nothing, and other voices keep their lifetimes.
GAME_FUNC(HoldDetachedVoices) {
    const uint32_t m = abi::a0(ctx);
    for (uint32_t i = 0; i < mem::sound_manager_record::voice_limit; i++) {
        const uint32_t v = voice_at(rdram, m, i), s = voice_source(rdram, v);
        if (voice_in_use(rdram, v) && s != 0 && mem_u32(rdram, s + mem::sound_source::key) == detached_key)
            mem_s16(rdram, v + mem::sound_voice::lifetime) = held_lifetime;
    }
}

}  // namespace game
