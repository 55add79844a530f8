/*
 * Runs the main thread: after set-up it blocks on one message queue and acts on the kind of each
 * message. A retrace builds a frame, in which the header, the logic, the debug text and the
 * overlay extend one display list, each handing its cursor to the next, before the list is
 * measured and sent as a task. A finished task updates the counters and the sun's visibility. The
 * local count of tasks in flight links the two, since a pending frame skip waits for it to reach
 * zero.
 */
#include "memory/prelude.h"
#include "crash/crash.h"
#include "frame/frame.h"
#include "heap/heap.h"
#include "frame/hooks.h"
#include "os/os.h"
#include "recomp/float_conv.h"
#include "video/video.h"
#include "memory/memory.h"
#include "memory/records/libs.h"
#include "memory/records/world.h"

namespace game {
using recomp::load_f32;
using recomp::mem_s16;
using recomp::mem_u16;
using recomp::mem_u32;
using recomp::mem_u8;

namespace {

// Marks the current stage in the shared text buffer, which the debug line and the overflow message
// also overwrite.
void phase(uint8_t* rdram, recomp_context* ctx, uint32_t format) {
    abi::call_at(rdram, ctx, fn::sprintf, {mem::text_buffer, format});
}

// One frame at a retrace. Returns true when a task was sent.
bool build_frame(uint8_t* rdram, recomp_context* ctx, uint16_t in_flight) {
    const uint16_t skip = mem_u16(rdram, mem::section_grid_frame_skip);
    // While a skip is pending, no new frame is built until the tasks already sent are done.
    if (skip != 0 && in_flight != 0) return false;
    if (abi::call(ApplyVideoModeChange, rdram, ctx) == 0) return false;
    phase(rdram, ctx, mem::fmt_phase_a);
    // The header starts writing at this same address, so cursor - start later gives the byte
    // length of the whole list.
    const uint32_t start = mem_u32(rdram, mem::gfx_dl_buffer + 4u * mem_u8(rdram, mem::gfx_frame_index));
    uint32_t cursor = abi::call(func_80005A34, rdram, ctx);
    phase(rdram, ctx, mem::fmt_phase_b);
    // A sent frame adds 1 here and 1 more when its task finishes. A skipped frame sends no task,
    // so the last one (skip 1) adds both here, while one with skip 2 or more adds just 1.
    mem_u32(rdram, mem::frame_counter) += skip == 1 ? 2u : 1u;
    cursor = abi::call(RunFrameLogic, rdram, ctx, cursor);

    const uint32_t record = mem_u32(rdram, mem::field_state);
    if (mem_u16(rdram, mem::debug_switch) != 0 && record != 0) {
        // The player actor's position, x and z.
        const double a = load_f32(rdram, record + mem::actor::position), b = load_f32(rdram, record + mem::actor::position + 8);
        // Variadic floats travel as doubles, so each is split into two 32-bit words, high half
        // first.
        uint64_t da, db;
        __builtin_memcpy(&da, &a, 8);
        __builtin_memcpy(&db, &b, 8);
        abi::call_at(rdram, ctx, fn::sprintf,
                     {mem::text_buffer, mem::fmt_debug, static_cast<uint32_t>(mem_s16(rdram, mem::section_grid_centre_x)),
                      static_cast<uint32_t>(mem_s16(rdram, mem::section_grid_centre_z)), static_cast<uint32_t>(da >> 32),
                      static_cast<uint32_t>(da), static_cast<uint32_t>(db >> 32), static_cast<uint32_t>(db)});
        cursor = abi::call_at(rdram, ctx, fn::func_80007598, {cursor, mem::text_buffer, 18, 212, 32, 32, 200, 255});
    }
    cursor = hooks::frame::frame_overlay(rdram, ctx, cursor);

    const uint32_t used = cursor - start;
    // The limit counts commands of 8 bytes: 12800 of them take 102400 bytes. A list of exactly
    // that length passes; one of 102408 bytes is reported as 1 over.
    uint32_t limit = mem_u16(rdram, mem::streaming_hold) != 0 ? 25600u : 12800u;
    limit = hooks::frame::command_limit(used, limit);
    if (used > limit * 8u) {
        abi::call_at(rdram, ctx, fn::sprintf, {mem::text_buffer, mem::fmt_overflow, used / 8u - limit});
        crash_from(rdram, ctx, fn::MainThreadLoop);
    }
    // The logic has already run for a skipped frame; its list is simply not sent.
    if (skip != 0) {
        mem_u16(rdram, mem::section_grid_frame_skip) = static_cast<uint16_t>(skip - 1);
        return false;
    }
    const uint32_t task = abi::call(BuildGfxTask, rdram, ctx, cursor, mem::frame_queue);
    // The final 1 makes the send block while the command queue is full.
    abi::call_at(rdram, ctx, fn::osSendMesg_recomp, {mem_u32(rdram, mem::command_queue), task, 1});
    return true;
}

// Whether the depth buffer is still clear at the HUD's probe point.
uint32_t probe(uint8_t* rdram, recomp_context* ctx) {
    float x = load_f32(rdram, mem::hud_sun_screen_x), y = load_f32(rdram, mem::hud_sun_screen_y);
    // Points on or outside the bounds give 0, and so does a NaN, because the test is for being
    // inside.
    if (!(x > 0.0f && x < load_f32(rdram, mem::probe_bound_x) && y > 0.0f && y < load_f32(rdram, mem::probe_bound_y)))
        return 0;
    const uint32_t width = mem_u16(rdram, mem::gfx_width), height = mem_u16(rdram, mem::gfx_height);
    // The point is in 320 by 240 units. The division is between integers, so a width of 640
    // doubles x and 320 leaves it alone.
    x = x * static_cast<float>(width / 320u);
    y = y * static_cast<float>(height / 240u);
    const uint32_t px = static_cast<uint32_t>(recomp::trunc_l_s(x)), py = static_cast<uint32_t>(recomp::trunc_l_s(y));
    const uint32_t depth = abi::call(func_8000693C, rdram, ctx);
    // Depth is 16 bits a pixel, row by row: at width 320, pixel (10, 2) is entry 650, byte offset
    // 1300.
    return mem_u16(rdram, depth + 2u * (width * py + px)) == 0xFFFC ? 1u : 0u;
}

}  // namespace

GAME_FUNC(func_80005A34) {
    const uint32_t i = mem_u8(rdram, mem::gfx_frame_index);
    uint32_t c = mem_u32(rdram, mem::gfx_dl_buffer + 4 * i);
    const uint32_t now = video::clock_us(rdram, ctx);
    // Both start times take the same clock reading, so they begin the frame equal.
    mem_u32(rdram, mem::gfx_frame_start_us) = now;
    mem_u32(rdram, mem::gfx_frame_start2_us) = now;
    const float k = load_f32(rdram, mem::scissor_scale);
    const uint32_t w = mem_u16(rdram, mem::gfx_width), h = mem_u16(rdram, mem::gfx_height);
    const uint32_t sw = static_cast<uint32_t>(recomp::trunc_w_s(static_cast<float>(w) * k));
    const uint32_t sh = static_cast<uint32_t>(recomp::trunc_w_s(static_cast<float>(h) * k));
    c = video::put(rdram, c, 0xDB060000u, 0);
    c = video::put(rdram, c, video::color_image_word(rdram, mem_u8(rdram, mem::gfx_depth)),
                   mem_u32(rdram, mem::gfx_frame_buffer + 4 * i));
    c = video::put(rdram, c, 0xFE000000u, mem_u32(rdram, mem::gfx_depth_buffer));
    // The scaled width goes in bits 12 to 23 and the height in the low 12. If the scale were 4,
    // 320 by 240 would give 0x5003C0.
    c = video::put(rdram, c, 0xED000000u, ((sw << 12) & 0xFFF000u) | (sh & 0xFFFu));
    c = video::put(rdram, c, 0xDB040004u, 3);
    c = video::put(rdram, c, 0xDB04000Cu, 3);
    // 0xFFFD is -3 in 16 bits, the opposite sign of the two clip ratios above.
    c = video::put(rdram, c, 0xDB040014u, 0xFFFD);
    c = video::put(rdram, c, 0xDB04001Cu, 0xFFFD);
    c = video::put(rdram, c, 0xDC080008u, mem::gfx_viewport);
    abi::ret(ctx, c);
}

GAME_FUNC(func_80006880) {
    const uint32_t task = mem_u32(rdram, abi::a0(ctx) + mem::gfx_message::task);
    const uint64_t total = recomp::load_u64(rdram, task + mem::sc_task::total);
    // Converts counter ticks to microseconds: 46875 ticks give 3000000 / 3000 = 1000. The product
    // is 64-bit, so it is narrowed only after the division.
    mem_u32(rdram, mem::gfx_task_us) = static_cast<uint32_t>((total * 64u) / 3000u);
    // This count in memory is separate from the loop's local one; both drop once per finished
    // task.
    mem_u8(rdram, mem::gfx_in_flight) = static_cast<uint8_t>(mem_u8(rdram, mem::gfx_in_flight) - 1);
}

GAME_FUNC(MainThreadLoop) {
    StackFrame locals(ctx, 8);
    const uint32_t slot = locals.base();
    const uint32_t buffer = heap_alloc(rdram, ctx, 32, mem::frame_tag, 0);
    mem_u32(rdram, mem::frame_queue_buffer) = buffer;
    // Eight messages of 4 bytes fill the 32-byte buffer.
    abi::call_at(rdram, ctx, fn::osCreateMesgQueue_recomp, {mem::frame_queue, buffer, 8});
    const uint32_t scheduler = mem_u32(rdram, mem::frame_scheduler);
    mem_u32(rdram, mem::command_queue) = abi::call_at(rdram, ctx, fn::osScGetCmdQ, {scheduler});
    InitMainThread(rdram, ctx);
    // Joining the scheduler's clients comes after set-up, so retraces do not pile up in the queue
    // meanwhile.
    abi::call_at(rdram, ctx, fn::osScAddClient, {scheduler, mem::frame_client, mem::frame_queue});
    uint16_t in_flight = 0;
    for (;;) {
        abi::call_at(rdram, ctx, fn::osRecvMesg_recomp, {mem::frame_queue, slot, 1});
        const uint32_t message = mem_u32(rdram, slot);
        switch (mem_s16(rdram, message)) {
            case 1:
                if (build_frame(rdram, ctx, in_flight)) in_flight++;
                break;
            case 2:
                in_flight--;
                abi::call(func_80006880, rdram, ctx, message);
                mem_u32(rdram, mem::frame_counter) += 1;
                // The probe waits for the finished task because it reads depth values that the
                // drawing leaves behind.
                mem_u32(rdram, mem::hud_sun_in_view) = probe(rdram, ctx);
                break;
            case 4: HandlePreNmi(rdram, ctx); break;
            default: break;
        }
    }
}

}  // namespace game
