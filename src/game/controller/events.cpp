/*
 * Hands queued input events to callers and reports what is plugged into a channel.
 * GetControllerEvent pops one entry from the channel's ring, and FlushControllerInput repeats that
 * until the ring is empty. The two status queries share one helper, which asks the controllers
 * afresh over the serial queue. Ring fields, the valid byte and the serial queue are touched here
 * only while the lock is held.
 */
#include "memory/prelude.h"
#include "consoleos/controllers.h"
#include "controller/controller.h"
#include "controller/hooks.h"
#include "os/os.h"
#include "memory/memory.h"

namespace game {
using recomp::mem_u16;
using recomp::mem_u32;
using recomp::mem_u8;
using namespace controller;
namespace cr = mem::controller_record;
namespace ie = mem::input_event;

namespace {

uint32_t record_of(uint8_t* rdram, uint32_t channel) { return mem_u32(rdram, mem::records) + cr::size * (channel & 0xFF); }

// Queries the controllers under the lock; returns the channel's 4-byte status record address
// in `status` (a frame of the caller's).
uint32_t query(uint8_t* rdram, recomp_context* ctx, uint32_t status, uint32_t channel) {
    take_lock(rdram, ctx);
    abi::call_at(rdram, ctx, fn::osContStartQuery_recomp, {mem::controller_serial_queue});
    // The blocking receive waits for the query's completion message, so the records are not
    // fetched before the reply is in.
    abi::call_at(rdram, ctx, fn::osRecvMesg_recomp, {mem::controller_serial_queue, 0, 1});
    abi::call_at(rdram, ctx, fn::osContGetQuery_recomp, {status});
    release_lock(rdram, ctx);
    const uint32_t s = status + consoleos::os_cont_status::size * (channel & 0xFF);
    // Type bits outside the mask do not count: 0x8005 masks to 5 and passes, 0x0001 masks to 1 and
    // fails.
    const bool ok = (mem_u8(rdram, s + consoleos::os_cont_status::error) & 0x0C) == 0 &&
                    (mem_u16(rdram, s + consoleos::os_cont_status::type) & 0x1F07) == 5;
    return ok ? 1u : 0u;
}

}  // namespace

GAME_FUNC(GetControllerEvent) {
    const uint32_t out = abi::a0(ctx), channel = abi::a1(ctx) & 0xFF;
    hooks::controller::input_begin(rdram, channel);
    take_lock(rdram, ctx);
    const uint32_t r = record_of(rdram, channel);
    uint32_t result = 0;
    if (mem_u8(rdram, r + cr::queued) != 0) {
        const uint32_t read = mem_u8(rdram, r + cr::read);
        // The caller gets the slot's address in the ring, not a copy; an empty ring leaves out
        // unwritten.
        mem_u32(rdram, out) = mem_u32(rdram, r + cr::ring) + ie::size * read;
        // Wraps at the ring's end: with 128 entries, 127 is followed by 0.
        mem_u8(rdram, r + cr::read) = static_cast<uint8_t>((read + 1) % cr::ring_events);
        mem_u8(rdram, r + cr::queued) = static_cast<uint8_t>(mem_u8(rdram, r + cr::queued) - 1);
        result = 1;
    }
    release_lock(rdram, ctx);
    abi::ret(ctx, hooks::controller::input_end(rdram, out, result));
}

GAME_FUNC(FlushControllerInput) {
    const uint32_t channel = abi::a0(ctx) & 0xFF;
    StackFrame locals(ctx, 8);
    // Each pass takes and drops the lock itself, so an event queued meanwhile is discarded and
    // counted too.
    uint16_t n = 0;
    while (abi::call(GetControllerEvent, rdram, ctx, locals.base(), channel) != 0) n++;
    abi::ret(ctx, n);
}

GAME_FUNC(func_80091E4C) {
    const uint32_t channel = abi::a0(ctx);
    take_lock(rdram, ctx);
    const uint32_t valid = mem_u8(rdram, record_of(rdram, channel) + cr::valid);
    release_lock(rdram, ctx);
    abi::ret(ctx, valid);
}

GAME_FUNC(IsControllerConnected) {
    StackFrame locals(ctx, 16);
    abi::ret(ctx, query(rdram, ctx, locals.base(), abi::a0(ctx)));
}

GAME_FUNC(GetControllerPakStatus) {
    const uint32_t channel = abi::a0(ctx) & 0xFF, out = abi::a1(ctx);
    StackFrame locals(ctx, 16);
    const uint32_t result = query(rdram, ctx, locals.base(), channel);
    // Written whether or not the query passed; for channel 1 this is byte 6.
    mem_u8(rdram, out) = mem_u8(rdram, locals.base() + 4 * channel + 2);
    abi::ret(ctx, result);
}

}  // namespace game
