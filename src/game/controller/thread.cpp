/*
 * Polls the controllers in step with video retraces and turns every reading into an input event in
 * a per-controller ring. StartControllerThread stores the scheduler and the controller count
 * before it starts the thread, because the new thread's first step, func_80091420, sizes its
 * allocations from them. ControllerThreadMain then sleeps on the retrace queue and calls
 * func_800915D8 for a poll. The records, the previous buttons and the hold counters are state
 * carried from one poll to the next, and a poll holds the lock from the serial read to the last
 * stored event.
 */
#include <cmath>

#include "memory/prelude.h"
#include "consoleos/controllers.h"
#include "controller/controller.h"
#include "heap/heap.h"
#include "os/os.h"
#include "memory/memory.h"

namespace game {
using recomp::load_f32;
using recomp::mem_s8;
using recomp::mem_u16;
using recomp::mem_u32;
using recomp::mem_u8;
using namespace controller;
namespace cr = mem::controller_record;
namespace ie = mem::input_event;
namespace bt = mem::button;
namespace cp = consoleos::os_cont_pad;

namespace controller {
// The lock is a message queue with room for one message: a blocking send fills it, so a second
// taker sleeps until release_lock receives the message and empties the queue.
void take_lock(uint8_t* rdram, recomp_context* ctx) { abi::call_at(rdram, ctx, fn::osSendMesg_recomp, {mem::lock, 0, 1}); }
void release_lock(uint8_t* rdram, recomp_context* ctx) { abi::call_at(rdram, ctx, fn::osRecvMesg_recomp, {mem::lock, 0, 1}); }
}  // namespace controller

namespace {

// The bits of the hold counters in the order of the event's fields.
constexpr uint32_t kHoldBits[18] = {
    bt::up,   bt::down,   bt::left,   bt::right,   bt::stick_up, bt::stick_down, bt::stick_left, bt::stick_right,
    bt::c_up, bt::c_down, bt::c_left, bt::c_right, bt::start,    bt::a,          bt::b,          bt::z,
    bt::l,    bt::r};

void wait_serial(uint8_t* rdram, recomp_context* ctx) {
    abi::call_at(rdram, ctx, fn::osRecvMesg_recomp, {mem::controller_serial_queue, 0, 1});
}

// Scales a raw axis and limits it to min..max. The dead zone is tested last and strictly, so a
// value equal to `dead` still gives 0, while a value cut to a limit skips that test.
float stick(uint8_t* rdram, int8_t raw, uint32_t max, uint32_t min, float dead) {
    const float v = static_cast<float>(raw) / load_f32(rdram, mem::stick_scale);
    if (v > load_f32(rdram, max)) return load_f32(rdram, max);
    if (v < load_f32(rdram, min)) return load_f32(rdram, min);
    return std::fabs(v) > dead ? v : 0.0f;
}

}  // namespace

GAME_FUNC(StartControllerThread) {
    mem_u32(rdram, mem::controller_scheduler) = abi::a0(ctx);
    mem_u8(rdram, mem::controller_count) = static_cast<uint8_t>(abi::a1(ctx));
    const uint32_t priority = abi::a2(ctx) & 0xFF, id = abi::a3(ctx) & 0xFF;
    const uint32_t block = heap_alloc(rdram, ctx, 1096, mem::controller_tag, 0);
    mem_u32(rdram, mem::manager) = block;
    // Stacks grow downwards, so the thread gets the end of the 1096-byte block as its stack
    // pointer.
    abi::call_at(rdram, ctx, fn::osCreateThread_recomp, {mem::controller_thread, id, fn::ControllerThreadMain, 0, block + 1096, priority});
    abi::call_at(rdram, ctx, fn::osStartThread_recomp, {mem::controller_thread});
}

// Has to finish before the first poll, which uses the queues, records and rings made here.
GAME_FUNC(func_80091420) {
    const uint32_t buffer = heap_alloc(rdram, ctx, 32, mem::controller_tag, 0);
    mem_u32(rdram, mem::retrace_buffer) = buffer;
    // Eight messages of 4 bytes fill the 32-byte buffer.
    abi::call_at(rdram, ctx, fn::osCreateMesgQueue_recomp, {mem::retrace_queue, buffer, 8});
    abi::call_at(rdram, ctx, fn::osCreateMesgQueue_recomp, {mem::controller_serial_queue, mem::controller_serial_buffer, 1});
    abi::call_at(rdram, ctx, fn::osCreateMesgQueue_recomp, {mem::lock, mem::lock_buffer, 1});
    abi::call_at(rdram, ctx, fn::osSetEventMesg_recomp, {os::event_si, mem::controller_serial_queue, 1});
    const uint32_t n = mem_u8(rdram, mem::controller_count);
    const uint32_t recs = heap_alloc(rdram, ctx, n * cr::size, mem::controller_tag, 0);
    mem_u32(rdram, mem::records) = recs;
    for (uint32_t i = 0; i < n; i++) {
        const uint32_t r = recs + cr::size * i;
        mem_u32(rdram, r + cr::ring) = heap_alloc(rdram, ctx, ie::size * cr::ring_events, mem::controller_tag, 0);
        mem_u8(rdram, r + cr::read) = 0;
        mem_u32(rdram, r + cr::dead_x) = mem_u32(rdram, mem::dead_zone);
        mem_u32(rdram, r + cr::dead_y) = mem_u32(rdram, mem::dead_zone);
        // func_800915D8 advances this index before it stores, so the first event goes to slot (127
        // + 1) % ring_events.
        mem_u8(rdram, r + cr::write) = 127;
        mem_u8(rdram, r + cr::queued) = 0;
        mem_u8(rdram, r + cr::valid) = 0;
    }
    take_lock(rdram, ctx);
    release_lock(rdram, ctx);
    StackFrame locals(ctx, 24);
    // Four 4-byte status entries take the first 16 bytes; the presence bits follow them.
    const uint32_t status = locals.base(), presence = status + 16;
    abi::call_at(rdram, ctx, fn::osContSetCh_recomp, {n});
    abi::call_at(rdram, ctx, fn::osContInit_recomp, {mem::controller_serial_queue, presence, status});
    // The runtime's controller start answers at once and posts nothing to the serial queue:
    // waiting for a message there would stop this thread for good before it ever polls.
    // Take one if it came, never wait.
    abi::call_at(rdram, ctx, fn::osRecvMesg_recomp, {mem::controller_serial_queue, 0, 0});
    // Retrace messages can arrive from here on, so the retrace queue must already exist.
    abi::call_at(rdram, ctx, fn::osScAddClient, {mem_u32(rdram, mem::controller_scheduler), mem::controller_client, mem::retrace_queue});
    mem_u32(rdram, mem::poll_counter) = 0;
}

GAME_FUNC(func_800915D8) {
    StackFrame locals(ctx, 24);
    const uint32_t pads = locals.base();  // four 6-byte readings
    take_lock(rdram, ctx);
    // The order is fixed: start the transfer, sleep until the serial message says it is done, then
    // unpack the readings.
    abi::call_at(rdram, ctx, fn::osContStartReadData_recomp, {mem::controller_serial_queue});
    wait_serial(rdram, ctx);
    abi::call_at(rdram, ctx, fn::osContGetReadData_recomp, {pads});
    const uint32_t n = mem_u8(rdram, mem::controller_count);
    for (uint32_t i = 0; i < n; i++) {
        const uint32_t r = mem_u32(rdram, mem::records) + cr::size * i;
        // A full ring drops the reading until a consumer takes an event.
        if (mem_u8(rdram, r + cr::queued) >= cr::ring_events) continue;
        // Skipping a full ring also leaves the previous buttons and hold counters alone. A button
        // that went down meanwhile and is still down therefore counts as newly pressed in the next
        // stored event.
        const uint32_t w = (mem_u8(rdram, r + cr::write) + 1u) % cr::ring_events;
        mem_u8(rdram, r + cr::write) = static_cast<uint8_t>(w);
        const uint32_t e = mem_u32(rdram, r + cr::ring) + ie::size * w;
        const uint32_t pad = pads + cp::size * i;
        uint32_t buttons = 0;
        int8_t raw_x = 0, raw_y = 0;
        // With this error bit set the reading is ignored, but an event is still queued with no
        // buttons and a centred stick, which also resets the hold counters.
        if (mem_u8(rdram, pad + cp::error) & 0x08) {
            mem_u8(rdram, r + cr::valid) = 0;
        } else {
            mem_u8(rdram, r + cr::valid) = 1;
            buttons = mem_u16(rdram, pad + cp::buttons);
            raw_x = mem_s8(rdram, pad + cp::stick_x);
            raw_y = mem_s8(rdram, pad + cp::stick_y);
        }
        // The direction bits are decided on the scaled value before limits and dead zone, so a
        // stick inside its dead zone is still compared with dir_high and dir_low.
        const float vx = static_cast<float>(raw_x) / load_f32(rdram, mem::stick_scale);
        const float vy = static_cast<float>(raw_y) / load_f32(rdram, mem::stick_scale);
        recomp::store_f32(rdram, e + ie::stick_x, stick(rdram, raw_x, mem::x_max, mem::x_min, load_f32(rdram, r + cr::dead_x)));
        recomp::store_f32(rdram, e + ie::stick_y, stick(rdram, raw_y, mem::y_max, mem::y_min, load_f32(rdram, r + cr::dead_y)));
        const float high = load_f32(rdram, mem::dir_high), low = load_f32(rdram, mem::dir_low);
        if (vx >= high)
            buttons |= bt::stick_right;
        else if (vx <= low)
            buttons |= bt::stick_left;
        if (vy >= high)
            buttons |= bt::stick_up;
        else if (vy <= low)
            buttons |= bt::stick_down;
        mem_u32(rdram, e + ie::held) = buttons;
        // Only bits that were up in the last stored event remain: previous 0x3 and current 0x6
        // give 0x4. Stick directions count as buttons here, and `previous` may be replaced only
        // after this line.
        mem_u32(rdram, e + ie::pressed) = buttons & ~mem_u32(rdram, mem::previous + 4 * i);
        for (uint32_t k = 0; k < 18; k++) {
            // Each hold bit has 8 bytes, four 16-bit counters with one per controller: bit 2 of
            // controller 1 is at 8 * 2 + 2 * 1 = 18. A counter grows by one per stored event and
            // drops to 0 on release.
            uint16_t& hold = mem_u16(rdram, mem::hold_tables + 8 * k + 2 * i);
            hold = (buttons & kHoldBits[k]) ? static_cast<uint16_t>(hold + 1) : 0;
            mem_u16(rdram, e + ie::holds + 2 * k) = hold;
        }
        mem_u8(rdram, r + cr::queued) = static_cast<uint8_t>(mem_u8(rdram, r + cr::queued) + 1);
        mem_u32(rdram, mem::previous + 4 * i) = buttons;
    }
    release_lock(rdram, ctx);
}

GAME_FUNC(ControllerThreadMain) {
    func_80091420(rdram, ctx);
    StackFrame locals(ctx, 8);
    const uint32_t slot = locals.base();
    for (;;) {
        abi::call_at(rdram, ctx, fn::osRecvMesg_recomp, {mem::retrace_queue, slot, 1});
        // The message is the address of a structure whose first halfword tells its kind; other
        // kinds cause no poll.
        if (recomp::mem_s16(rdram, mem_u32(rdram, slot)) != 1) continue;
        func_800915D8(rdram, ctx);
        const bool pal = mem_u32(rdram, mem::tv_type) == 0;
        // On PAL the counter runs 1, 2, 3, 4, 0, and the 0 adds a second poll: five retraces make
        // six polls, so 50 make 60. Otherwise the counter still runs, modulo 6, but adds none.
        const uint32_t counter = (mem_u32(rdram, mem::poll_counter) + 1u) % (pal ? 5u : 6u);
        mem_u32(rdram, mem::poll_counter) = counter;
        // 50 retraces a second still give 60 polls.
        if (pal && counter == 0) func_800915D8(rdram, ctx);
    }
}

}  // namespace game
