// The audio manager's thread, set-up and per-retrace frame.
#include "audio/audio.h"
#include "audio/os_calls.h"
#include "crash/crash.h"
#include "heap/heap.h"
#include "libs/audio/audio.h"
#include "libs/memory/memory.h"
#include "memory/memory.h"
#include "memory/records/libs.h"

namespace game {

using recomp::mem_s16;
using recomp::mem_u16;
using recomp::mem_u32;
using recomp::mem_u8;

namespace audio_mgr {
// The index is cut to its low byte but not checked against voice_count, so callers must pass 0 to
// 31. The table address is read again on each call and is valid once AudioInit has stored it.
uint32_t slot(uint8_t* rdram, uint32_t i) { return mem_u32(rdram, mem::voices) + (i & 0xFFu) * mem::voice_slot::size; }

namespace {
// Takes one block from the libaudio heap that AudioInit sets up. That heap cannot free a single
// block, so whatever is taken here lasts as long as the heap itself.
uint32_t audio_heap_alloc(uint8_t* rdram, recomp_context* ctx, uint32_t size) {
    return call_game(rdram, ctx, alHeapAlloc, {0, 0, mem::al_heap, 1, size});
}
}  // namespace
}  // namespace audio_mgr

using namespace audio_mgr;

// Stores the scheduler and the output rate before the thread exists, because AudioThreadMain and
// AudioInit read them from memory and get no arguments.
GAME_FUNC(StartAudioThread) {
    const uint32_t sc = abi::a0(ctx), hz = abi::a1(ctx) & 0xFFFFu;
    const uint32_t priority = abi::a2(ctx) & 0xFFu, id = abi::a3(ctx) & 0xFFu;
    mem_u32(rdram, mem::audio_mgr_scheduler) = sc;
    mem_u16(rdram, mem::rate) = static_cast<uint16_t>(hz);
    const uint32_t block = heap_alloc(rdram, ctx, stack_size, mem::stack_tag, 105);
    mem_u32(rdram, mem::audio_mgr_stack) = block;
    // The stack grows downwards, so the thread is given the address just past the end of the
    // block.
    abi::call_at(rdram, ctx, fn::osCreateThread_recomp, {mem::audio_mgr_thread, id, fn::AudioThreadMain, 0, block + stack_size, priority});
    abi::call_at(rdram, ctx, fn::osStartThread_recomp, {mem::audio_mgr_thread});
}

// The order matters: the heap must exist before alInit, the synthesiser before the player and the
// voices, and the frame sizes before the output buffers.
GAME_FUNC(AudioInit) {
    const uint32_t block = heap_alloc(rdram, ctx, heap_size, mem::stack_tag, 300);
    abi::call(bzero, rdram, ctx, block, heap_size);
    abi::call(alHeapInit, rdram, ctx, mem::al_heap, block, heap_size);
    // The call returns the rate the hardware really runs at. The synthesiser is configured with
    // that rate, while the frame sizes further down use the requested one.
    const uint32_t actual = abi::call_at(rdram, ctx, fn::osAiSetFrequency_recomp, {mem_u16(rdram, mem::rate)});

    {
        // ALSynConfig on the stack: virtual voices, physical voices, updates, (fx), DMA set-up,
        // heap, output rate, effect type.
        StackFrame frame(ctx, 0x30);
        const uint32_t config = frame.base();
        // Stack memory holds old data, so the fields not set below are cleared first.
        for (uint32_t i = 0; i < 0x20; i += 4) mem_u32(rdram, config + i) = 0;
        mem_u32(rdram, config + mem::al_syn_config::max_vvoices) = 0;
        mem_u32(rdram, config + mem::al_syn_config::max_pvoices) = voice_count;
        mem_u32(rdram, config + mem::al_syn_config::max_updates) = 96;
        mem_u32(rdram, config + mem::al_syn_config::dma_proc) = fn::AudioDmaNew;
        mem_u32(rdram, config + mem::al_syn_config::heap) = mem::al_heap;
        mem_u32(rdram, config + mem::al_syn_config::output_rate) = actual;
        mem_u8(rdram, config + mem::al_syn_config::fx_type) = 1;
        abi::call(alInit, rdram, ctx, mem::synth, config);
    }

    // The voice player, at the start of the manager record.
    mem_u32(rdram, mem::audio_mgr_record + mem::al_player::next) = 0;
    mem_u32(rdram, mem::audio_mgr_record + mem::al_player::client_data) = 0;
    mem_u32(rdram, mem::audio_mgr_record + mem::al_player::handler) = fn::func_800900E4;
    abi::call(alSynAddPlayer, rdram, ctx, mem::synth, mem::audio_mgr_record);

    const uint32_t table = heap_alloc(rdram, ctx, voice_count * mem::voice_slot::size, mem::stack_tag, 330);
    mem_u32(rdram, mem::voices) = table;
    const uint32_t free_table = heap_alloc(rdram, ctx, voice_count, mem::stack_tag, 331);
    mem_u32(rdram, mem::free_voices) = free_table;
    // A slot begins with the library's voice object, so the slot address goes straight to
    // alSynAllocVoice. The free table ends up holding 0 to 31 once each, which with voices_used at
    // 0 means that all voices are free.
    for (uint32_t i = 0; i < voice_count; i++) {
        const uint32_t v = table + i * mem::voice_slot::size;
        {
            StackFrame frame(ctx, 0x10);
            const uint32_t config = frame.base();
            mem_s16(rdram, config + mem::al_voice_config::priority) = 10;
            mem_s16(rdram, config + mem::al_voice_config::fx_bus) = 0;
            mem_u8(rdram, config + mem::al_voice_config::unity) = 0;
            abi::call(alSynAllocVoice, rdram, ctx, mem::synth, v, config);
        }
        mem_u32(rdram, v + mem::voice_slot::loop) = audio_heap_alloc(rdram, ctx, mem::al_adpcm_loop::size);
        mem_u8(rdram, v + mem::voice_slot::state) = 0;
        mem_u8(rdram, v + mem::voice_slot::requests) = 0;
        mem_u8(rdram, free_table + i) = static_cast<uint8_t>(i);
    }
    mem_u8(rdram, mem::voices_used) = 0;
    mem_u32(rdram, mem::command_count) = 0;

    const uint32_t hz = mem_u16(rdram, mem::rate);
    const uint32_t tv = mem_u32(rdram, mem::tv_type);
    uint32_t per_frame;
    // TV types 1 (NTSC) and 2 (MPAL) have 60 retraces a second and type 0 (PAL) has 50. The added
    // 1 makes up for the fraction lost in the division.
    if (tv == 1 || tv == 2)
        per_frame = hz / 60 + 1;
    else if (tv == 0)
        per_frame = hz / 50 + 1;
    else
        crash_from(rdram, ctx, fn::AudioInit);
    // Rounds up to a multiple of 16 samples. At 22050 Hz and 60 retraces, 22050 / 60 + 1 = 368
    // stays 368, and the maximum becomes 448; at 50 retraces 442 becomes 448.
    per_frame = (per_frame + 15u) & ~15u;
    mem_u16(rdram, mem::nominal) = static_cast<uint16_t>(per_frame);
    mem_u16(rdram, mem::minimum) = static_cast<uint16_t>(per_frame);
    mem_u16(rdram, mem::maximum) = static_cast<uint16_t>(per_frame + 80);

    // A sample is a 16-bit left and right pair, four bytes, and each buffer is sized for the
    // longest frame.
    const uint32_t buffer_bytes = mem_u16(rdram, mem::maximum) * 4u;
    for (uint32_t i = 0; i < 3; i++) mem_u32(rdram, mem::buffers + 4 * i) = audio_heap_alloc(rdram, ctx, buffer_bytes);
    mem_u8(rdram, mem::fill_index) = 0;
    // 255 marks that no buffer has been filled yet, so the first AudioFrameStep queues nothing for
    // output.
    mem_u8(rdram, mem::play_index) = 255;
    const uint32_t pool = audio_heap_alloc(rdram, ctx, pool_size);
    mem_u32(rdram, mem::pool_base) = pool;
    mem_u32(rdram, mem::pool_cursor) = pool;
    mem_u32(rdram, mem::command_list) = audio_heap_alloc(rdram, ctx, list_size);
    mem_u8(rdram, mem::stopped) = 0;
}

// Sets up the queues and the audio state, then builds at most one frame for each retrace message.
// One task is in flight at a time, which lets the task record and the command list be reused.
GAME_FUNC(AudioThreadMain) {
    const uint32_t buf = heap_alloc(rdram, ctx, 16, mem::stack_tag, 120);
    mem_u32(rdram, mem::retrace_buf) = buf;
    abi::call_at(rdram, ctx, fn::osCreateMesgQueue_recomp, {mem::retrace_q, buf, 4});
    abi::call_at(rdram, ctx, fn::osCreateMesgQueue_recomp, {mem::done_q, mem::done_buf, 1});
    mem_u32(rdram, mem::command_q) = abi::call_at(rdram, ctx, fn::osScGetCmdQ, {mem_u32(rdram, mem::audio_mgr_scheduler)});
    abi::call(AudioInit, rdram, ctx);
    mem_s16(rdram, mem::done_msg) = 2;
    // Joining the scheduler's clients comes after AudioInit, so no retrace messages pile up in the
    // four-entry queue during set-up.
    abi::call_at(rdram, ctx, fn::osScAddClient, {mem_u32(rdram, mem::audio_mgr_scheduler), mem::audio_mgr_client, mem::retrace_q});

    StackFrame frame(ctx, 0x20);
    const uint32_t message = frame.base() + 0x18;
    for (;;) {
        abi::call_at(rdram, ctx, fn::osRecvMesg_recomp, {mem::retrace_q, message, os::block});
        const uint32_t m = mem_u32(rdram, message);
        // A message is the address of a record whose first halfword is its type, and type 1 starts
        // a frame. After AudioShutdown messages are still taken from the queue, but no frame is
        // built.
        if (mem_s16(rdram, m) != 1 || mem_u8(rdram, mem::stopped) != 0) continue;
        const uint32_t end = abi::call(AudioFrameStep, rdram, ctx);
        if (end == 0 || end <= mem_u32(rdram, mem::command_list)) continue;
        abi::call(BuildAudioTask, rdram, ctx, end);
        abi::call_at(rdram, ctx, fn::osSendMesg_recomp, {mem_u32(rdram, mem::command_q), mem::task, os::block});
        // Waits for the task to finish before the next frame overwrites its commands and pool
        // samples. The message itself is not needed, hence the null address.
        abi::call_at(rdram, ctx, fn::osRecvMesg_recomp, {mem::done_q, 0, os::block});
    }
}

// Queues the buffer filled by the previous call, then fills the next one. The queued length must
// be read from frame_samples before this call stores its own count there.
GAME_FUNC(AudioFrameStep) {
    const uint8_t play = mem_u8(rdram, mem::play_index);
    if (play != 255)
        abi::call_at(rdram, ctx, fn::osAiSetNextBuffer_recomp, {mem_u32(rdram, mem::buffers + 4u * play), mem_u16(rdram, mem::frame_samples) * 4u});
    // Empties the sample pool before alAudioFrame, which calls func_8009001C to fill it again.
    mem_u32(rdram, mem::pool_cursor) = mem_u32(rdram, mem::pool_base);
    const uint32_t remaining = abi::call_at(rdram, ctx, fn::osAiGetLength_recomp, {}) / 4u;

    // More queued than a frame gives a negative difference: the frame then gets the minimum
    // (a 16-bit wrap here would ask for far more samples than an output buffer holds).
    const int64_t wanted = ((static_cast<int64_t>(mem_u16(rdram, mem::nominal)) - remaining) & ~int64_t{15}) + 80;
    // With nominal 368 and 32 samples left to play, wanted is 336 + 80 = 416; with none left it is
    // 448, and with 100 left it is 336, raised to the minimum of 368.
    const int64_t least = mem_u16(rdram, mem::minimum), most = mem_u16(rdram, mem::maximum);
    const uint32_t n = static_cast<uint32_t>(wanted < least ? least : wanted > most ? most : wanted);
    mem_u16(rdram, mem::frame_samples) = static_cast<uint16_t>(n);

    mem_u32(rdram, mem::command_count) = 0;
    const uint8_t fill = mem_u8(rdram, mem::fill_index);
    const uint32_t end = abi::call(alAudioFrame, rdram, ctx, mem_u32(rdram, mem::command_list), mem::command_count,
                                   mem_u32(rdram, mem::buffers + 4u * fill), n);
    // The list has room for 2048 commands of 8 bytes, and a count that reaches this limit stops
    // the game.
    if (static_cast<int32_t>(mem_u32(rdram, mem::command_count)) >= static_cast<int32_t>(command_limit))
        crash_from(rdram, ctx, fn::AudioFrameStep);
    // The buffer just filled is queued by the next call, and filling moves on through 0, 1, 2 and
    // back to 0.
    mem_u8(rdram, mem::play_index) = fill;
    mem_u8(rdram, mem::fill_index) = static_cast<uint8_t>((fill + 1u) % 3u);
    abi::ret(ctx, end);
}

// Fills the single task record for the list from command_list up to end. The caller has already
// ruled out an empty list.
GAME_FUNC(BuildAudioTask) {
    const uint32_t end = abi::a0(ctx);
    const uint32_t list = mem_u32(rdram, mem::command_list);
    const uint32_t t = mem::task + mem::sc_task::task;
    mem_u32(rdram, mem::task + mem::sc_task::next) = 0;
    mem_u32(rdram, mem::task + mem::sc_task::flags) = 2;
    mem_u32(rdram, t + mem::os_task::type) = 2;
    mem_u32(rdram, t + mem::os_task::flags) = 0;
    mem_u32(rdram, t + mem::os_task::ucode_boot) = mem::boot_ucode;
    mem_u32(rdram, t + mem::os_task::ucode_boot_size) = 208;
    mem_u32(rdram, t + mem::os_task::ucode) = mem::ucode;
    mem_u32(rdram, t + mem::os_task::ucode_data) = mem::ucode_data;
    mem_u32(rdram, t + mem::os_task::ucode_data_size) = 2048;
    mem_u32(rdram, t + mem::os_task::dram_stack) = 0;
    mem_u32(rdram, t + mem::os_task::dram_stack_size) = 0;
    mem_u32(rdram, t + mem::os_task::output_buff) = 0;
    mem_u32(rdram, t + mem::os_task::output_buff_size) = 0;
    mem_u32(rdram, t + mem::os_task::data_ptr) = list;
    mem_u32(rdram, t + mem::os_task::data_size) = end - list;
    mem_u32(rdram, t + mem::os_task::yield_data_ptr) = 0;
    mem_u32(rdram, t + mem::os_task::yield_data_size) = 0;
    mem_u32(rdram, mem::task + mem::sc_task::queue) = mem::done_q;
    // The scheduler posts this address to done_q when the task ends, which wakes AudioThreadMain.
    mem_u32(rdram, mem::task + mem::sc_task::message) = mem::done_msg;
}

GAME_FUNC(AudioDmaNew) { abi::ret(ctx, fn::func_8009001C); }

// Format 2 samples are widened into the pool, and others are used where they lie. A returned pool
// address holds good until the next AudioFrameStep rewinds the cursor.
GAME_FUNC(func_8009001C) {
    const uint32_t samples = abi::a0(ctx), count = abi::a1(ctx), format = abi::a2(ctx);
    if (format != 2) {
        abi::ret(ctx, samples);
        return;
    }
    const uint32_t cursor = mem_u32(rdram, mem::pool_cursor);
    if (count * 2u + (cursor - mem_u32(rdram, mem::pool_base)) >= pool_size) crash_from(rdram, ctx, fn::func_8009001C);
    // The byte becomes the high half, which keeps its sign: 0x7F gives 0x7F00 and 0x80 gives
    // 0x8000.
    for (uint32_t i = 0; i < count; i++)
        mem_u16(rdram, cursor + 2 * i) = static_cast<uint16_t>(mem_u8(rdram, samples + i) << 8);
    // Moves to the next multiple of 8, adding a full 8 when already on one: from 0x100, both 4 and
    // 5 samples lead to 0x110.
    mem_u32(rdram, mem::pool_cursor) = ((cursor + 2 * count) & ~7u) + 8;
    abi::ret(ctx, cursor);
}

// The flag is set first so that the audio thread starts no new frame while the player and the
// synthesiser are taken down.
GAME_FUNC(AudioShutdown) {
    mem_u8(rdram, mem::stopped) = 1;
    abi::call(alSynRemovePlayer, rdram, ctx, mem::synth, mem::audio_mgr_record);
    abi::call(alClose, rdram, ctx, mem::synth);
}

GAME_FUNC(AudioAddPlayer) { abi::call(alSynAddPlayer, rdram, ctx, mem::synth, abi::a0(ctx)); }

GAME_FUNC(AudioGetFrameSamples) { abi::ret(ctx, mem_u16(rdram, mem::frame_samples)); }
GAME_FUNC(func_80090664) { abi::ret(ctx, mem_u32(rdram, mem::command_count)); }
// Includes the rounding between blocks, so a load of 5 samples counts as 16 bytes.
GAME_FUNC(AudioGetDmaBytesUsed) { abi::ret(ctx, mem_u32(rdram, mem::pool_cursor) - mem_u32(rdram, mem::pool_base)); }
GAME_FUNC(VoiceGetFreeCount) { abi::ret(ctx, static_cast<uint8_t>(voice_count - mem_u8(rdram, mem::voices_used))); }

}  // namespace game
