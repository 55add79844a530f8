// The audio manager's thread, set-up and per-retrace frame.
#include "audio/audio.h"
#include "audio/os_calls.h"
#include "crash/crash.h"
#include "heap/heap.h"
#include "libs/audio/audio.h"
#include "libs/memory/memory.h"

namespace game {

using recomp::mem_s16;
using recomp::mem_u16;
using recomp::mem_u32;
using recomp::mem_u8;

namespace audio_mgr {
uint32_t slot(uint8_t* rdram, uint32_t i) { return mem_u32(rdram, voices) + (i & 0xFFu) * voice_size; }

namespace {
uint32_t audio_heap_alloc(uint8_t* rdram, recomp_context* ctx, uint32_t size) {
    return call_game(rdram, ctx, alHeapAlloc, {0, 0, al_heap, 1, size});
}
}  // namespace
}  // namespace audio_mgr

using namespace audio_mgr;

GAME_FUNC(StartAudioThread) {
    const uint32_t sc = abi::a0(ctx), hz = abi::a1(ctx) & 0xFFFFu;
    const uint32_t priority = abi::a2(ctx) & 0xFFu, id = abi::a3(ctx) & 0xFFu;
    mem_u32(rdram, scheduler) = sc;
    mem_u16(rdram, rate) = static_cast<uint16_t>(hz);
    const uint32_t block = heap_alloc(rdram, ctx, stack_size, stack_tag, 105);
    mem_u32(rdram, stack) = block;
    os::call(rdram, ctx, os::osCreateThread, {thread, id, 0x8008FBBCu, 0, block + stack_size, priority});
    os::call(rdram, ctx, os::osStartThread, {thread});
}

GAME_FUNC(AudioInit) {
    const uint32_t block = heap_alloc(rdram, ctx, heap_size, stack_tag, 300);
    abi::call(bzero, rdram, ctx, block, heap_size);
    abi::call(alHeapInit, rdram, ctx, al_heap, block, heap_size);
    const uint32_t actual = os::call(rdram, ctx, os::ai_set_frequency, {mem_u16(rdram, rate)});

    {
        // ALSynConfig on the stack: virtual voices, physical voices, updates, (fx), DMA set-up,
        // heap, output rate, effect type.
        abi::StackFrame frame(ctx, 0x30);
        const uint32_t config = frame.base();
        for (uint32_t i = 0; i < 0x20; i += 4) mem_u32(rdram, config + i) = 0;
        mem_u32(rdram, config + 0x00) = 0;
        mem_u32(rdram, config + 0x04) = voice_count;
        mem_u32(rdram, config + 0x08) = 96;
        mem_u32(rdram, config + 0x10) = 0x80090010u;
        mem_u32(rdram, config + 0x14) = al_heap;
        mem_u32(rdram, config + 0x18) = actual;
        mem_u8(rdram, config + 0x1C) = 1;
        abi::call(alInit, rdram, ctx, synth, config);
    }

    mem_u32(rdram, player + 0x00) = 0;
    mem_u32(rdram, player + 0x04) = 0;
    mem_u32(rdram, player + 0x08) = 0x800900E4u;
    abi::call(alSynAddPlayer, rdram, ctx, synth, player);

    const uint32_t table = heap_alloc(rdram, ctx, voice_count * voice_size, stack_tag, 330);
    mem_u32(rdram, voices) = table;
    const uint32_t free_table = heap_alloc(rdram, ctx, voice_count, stack_tag, 331);
    mem_u32(rdram, free_voices) = free_table;
    for (uint32_t i = 0; i < voice_count; i++) {
        const uint32_t v = table + i * voice_size;
        {
            abi::StackFrame frame(ctx, 0x10);
            const uint32_t config = frame.base();
            mem_s16(rdram, config + 0x00) = 10;  // priority
            mem_s16(rdram, config + 0x02) = 0;   // effect bus
            mem_u8(rdram, config + 0x04) = 0;
            abi::call(alSynAllocVoice, rdram, ctx, synth, v, config);
        }
        mem_u32(rdram, v + v_loop) = audio_heap_alloc(rdram, ctx, 12);
        mem_u8(rdram, v + v_state) = 0;
        mem_u8(rdram, v + v_requests) = 0;
        mem_u8(rdram, free_table + i) = static_cast<uint8_t>(i);
    }
    mem_u8(rdram, voices_used) = 0;
    mem_u32(rdram, command_count) = 0;

    const uint32_t hz = mem_u16(rdram, rate);
    const uint32_t tv = mem_u32(rdram, tv_type);
    uint32_t per_frame;
    if (tv == 1 || tv == 2)
        per_frame = hz / 60 + 1;
    else if (tv == 0)
        per_frame = hz / 50 + 1;
    else
        crash_from(rdram, ctx, 0x8008FCD0);
    per_frame = (per_frame + 15u) & ~15u;
    mem_u16(rdram, nominal) = static_cast<uint16_t>(per_frame);
    mem_u16(rdram, minimum) = static_cast<uint16_t>(per_frame);
    mem_u16(rdram, maximum) = static_cast<uint16_t>(per_frame + 80);

    const uint32_t buffer_bytes = mem_u16(rdram, maximum) * 4u;
    for (uint32_t i = 0; i < 3; i++) mem_u32(rdram, buffers + 4 * i) = audio_heap_alloc(rdram, ctx, buffer_bytes);
    mem_u8(rdram, fill_index) = 0;
    mem_u8(rdram, play_index) = 255;
    const uint32_t pool = audio_heap_alloc(rdram, ctx, pool_size);
    mem_u32(rdram, pool_base) = pool;
    mem_u32(rdram, pool_cursor) = pool;
    mem_u32(rdram, command_list) = audio_heap_alloc(rdram, ctx, list_size);
    mem_u8(rdram, stopped) = 0;
}

GAME_FUNC(AudioThreadMain) {
    const uint32_t buf = heap_alloc(rdram, ctx, 16, stack_tag, 120);
    mem_u32(rdram, retrace_buf) = buf;
    os::call(rdram, ctx, os::osCreateMesgQueue, {retrace_q, buf, 4});
    os::call(rdram, ctx, os::osCreateMesgQueue, {done_q, done_buf, 1});
    mem_u32(rdram, command_q) = os::call(rdram, ctx, os::sc_get_cmd_q, {mem_u32(rdram, scheduler)});
    abi::call(AudioInit, rdram, ctx);
    mem_s16(rdram, done_msg) = 2;
    os::call(rdram, ctx, os::sc_add_client, {mem_u32(rdram, scheduler), client, retrace_q});

    abi::StackFrame frame(ctx, 0x20);
    const uint32_t message = frame.base() + 0x18;
    for (;;) {
        os::call(rdram, ctx, os::osRecvMesg, {retrace_q, message, os::block});
        const uint32_t m = mem_u32(rdram, message);
        if (mem_s16(rdram, m) != 1 || mem_u8(rdram, stopped) != 0) continue;
        const uint32_t end = abi::call(AudioFrameStep, rdram, ctx);
        if (end == 0 || end <= mem_u32(rdram, command_list)) continue;
        abi::call(BuildAudioTask, rdram, ctx, end);
        os::call(rdram, ctx, os::osSendMesg, {mem_u32(rdram, command_q), task, os::block});
        os::call(rdram, ctx, os::osRecvMesg, {done_q, 0, os::block});
    }
}

GAME_FUNC(AudioFrameStep) {
    const uint8_t play = mem_u8(rdram, play_index);
    if (play != 255)
        os::call(rdram, ctx, os::ai_set_next_buffer, {mem_u32(rdram, buffers + 4u * play), mem_u16(rdram, frame_samples) * 4u});
    mem_u32(rdram, pool_cursor) = mem_u32(rdram, pool_base);
    const uint32_t remaining = os::call(rdram, ctx, os::ai_get_length, {}) / 4u;

    // More queued than a frame gives a negative difference: the frame then gets the minimum
    // (a 16-bit wrap here would ask for far more samples than an output buffer holds).
    const int64_t wanted = ((static_cast<int64_t>(mem_u16(rdram, nominal)) - remaining) & ~int64_t{15}) + 80;
    const int64_t least = mem_u16(rdram, minimum), most = mem_u16(rdram, maximum);
    const uint32_t n = static_cast<uint32_t>(wanted < least ? least : wanted > most ? most : wanted);
    mem_u16(rdram, frame_samples) = static_cast<uint16_t>(n);

    mem_u32(rdram, command_count) = 0;
    const uint8_t fill = mem_u8(rdram, fill_index);
    const uint32_t end = abi::call(alAudioFrame, rdram, ctx, mem_u32(rdram, command_list), command_count,
                                   mem_u32(rdram, buffers + 4u * fill), n);
    if (static_cast<int32_t>(mem_u32(rdram, command_count)) >= static_cast<int32_t>(command_limit))
        crash_from(rdram, ctx, 0x800904BC);
    mem_u8(rdram, play_index) = fill;
    mem_u8(rdram, fill_index) = static_cast<uint8_t>((fill + 1u) % 3u);
    abi::ret(ctx, end);
}

GAME_FUNC(BuildAudioTask) {
    const uint32_t end = abi::a0(ctx);
    const uint32_t list = mem_u32(rdram, command_list);
    const uint32_t t = task + 0x10;
    mem_u32(rdram, task + 0x00) = 0;
    mem_u32(rdram, task + 0x08) = 2;
    mem_u32(rdram, t + 0x00) = 2;
    mem_u32(rdram, t + 0x04) = 0;
    mem_u32(rdram, t + 0x08) = boot_ucode;
    mem_u32(rdram, t + 0x0C) = 208;
    mem_u32(rdram, t + 0x10) = ucode;
    mem_u32(rdram, t + 0x18) = ucode_data;
    mem_u32(rdram, t + 0x1C) = 2048;
    mem_u32(rdram, t + 0x20) = 0;
    mem_u32(rdram, t + 0x24) = 0;
    mem_u32(rdram, t + 0x28) = 0;
    mem_u32(rdram, t + 0x2C) = 0;
    mem_u32(rdram, t + 0x30) = list;
    mem_u32(rdram, t + 0x34) = end - list;
    mem_u32(rdram, t + 0x38) = 0;
    mem_u32(rdram, t + 0x3C) = 0;
    mem_u32(rdram, task + 0x50) = done_q;
    mem_u32(rdram, task + 0x54) = done_msg;
}

GAME_FUNC(AudioDmaNew) { abi::ret(ctx, 0x8009001Cu); }

GAME_FUNC(func_8009001C) {
    const uint32_t samples = abi::a0(ctx), count = abi::a1(ctx), format = abi::a2(ctx);
    if (format != 2) {
        abi::ret(ctx, samples);
        return;
    }
    const uint32_t cursor = mem_u32(rdram, pool_cursor);
    if (count * 2u + (cursor - mem_u32(rdram, pool_base)) >= pool_size) crash_from(rdram, ctx, 0x8009001C);
    for (uint32_t i = 0; i < count; i++)
        mem_u16(rdram, cursor + 2 * i) = static_cast<uint16_t>(mem_u8(rdram, samples + i) << 8);
    mem_u32(rdram, pool_cursor) = ((cursor + 2 * count) & ~7u) + 8;
    abi::ret(ctx, cursor);
}

GAME_FUNC(AudioShutdown) {
    mem_u8(rdram, stopped) = 1;
    abi::call(alSynRemovePlayer, rdram, ctx, synth, player);
    abi::call(alClose, rdram, ctx, synth);
}

GAME_FUNC(AudioAddPlayer) { abi::call(alSynAddPlayer, rdram, ctx, synth, abi::a0(ctx)); }

GAME_FUNC(AudioGetFrameSamples) { abi::ret(ctx, mem_u16(rdram, frame_samples)); }
GAME_FUNC(func_80090664) { abi::ret(ctx, mem_u32(rdram, command_count)); }
GAME_FUNC(AudioGetDmaBytesUsed) { abi::ret(ctx, mem_u32(rdram, pool_cursor) - mem_u32(rdram, pool_base)); }
GAME_FUNC(VoiceGetFreeCount) { abi::ret(ctx, static_cast<uint8_t>(voice_count - mem_u8(rdram, voices_used))); }

}  // namespace game
