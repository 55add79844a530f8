/*
 * Sets up the scheduler, keeps its client list and runs its thread. Creation routes the RSP, RDP,
 * retrace and pre-NMI events to one interrupt queue, which the thread empties one message at a
 * time. Tasks sent to the command queue join the lists at a retrace; a done message ends one stage
 * of the running task, completes the task if nothing is left, and schedules again. Clients are
 * chained through their first word.
 */
#include "memory/prelude.h"
#include "libs/sched/sched.h"
#include "os/os.h"
#include "memory/memory.h"

namespace game {
namespace osched = mem::os_sched;
namespace sctask = mem::sc_task;
using recomp::mem_s16;
using recomp::mem_u16;
using recomp::mem_u32;
using namespace sched;

GAME_FUNC(osCreateScheduler) {
    const uint32_t sc = abi::a0(ctx), stack = abi::a1(ctx), priority = abi::a2(ctx), mode = abi::a3(ctx) & 0xFF;
    // The fifth argument comes from the stack, and like mode it is cut to its low byte.
    const uint32_t retraces = abi::arg(rdram, ctx, 4) & 0xFF;
    mem_s16(rdram, sc + osched::retrace_msg) = 1;
    for (uint32_t f : {osched::cur_rsp, osched::cur_rdp, osched::clients, osched::retrace_count, osched::audio_head,
                       osched::gfx_head, osched::audio_tail, osched::gfx_tail})
        mem_u32(rdram, sc + f) = 0;
    // Clients are sent the address of this halfword, not its value, so the scheduler record must
    // stay in place while they use it.
    mem_s16(rdram, sc + osched::prenmi_msg) = 4;
    abi::call_at(rdram, ctx, fn::osCreateMesgQueue_recomp, {sc + osched::interrupt_q, sc + osched::interrupt_buf, 8});
    abi::call_at(rdram, ctx, fn::osCreateMesgQueue_recomp, {sc + osched::command_q, sc + osched::command_buf, 8});
    // Mode entries are 80 bytes apart, so mode 2 selects the one at offset 160.
    abi::call_at(rdram, ctx, fn::osViSetMode_recomp, {mem::vi_modes + 80 * mode});
    abi::call_at(rdram, ctx, fn::osViBlack_recomp, {1});
    abi::call_at(rdram, ctx, fn::osSetEventMesg_recomp, {os::event_sp, sc + osched::interrupt_q, msg_rsp_done});
    abi::call_at(rdram, ctx, fn::osSetEventMesg_recomp, {os::event_dp, sc + osched::interrupt_q, msg_rdp_done});
    abi::call_at(rdram, ctx, fn::osSetEventMesg_recomp, {os::event_prenmi, sc + osched::interrupt_q, msg_prenmi});
    abi::call_at(rdram, ctx, fn::osViSetEvent_recomp, {sc + osched::interrupt_q, msg_retrace, retraces});
    // The thread comes last because it may run as soon as it is started, and it needs the queues
    // and events in place.
    abi::call_at(rdram, ctx, fn::osCreateThread_recomp, {sc + osched::thread, 4, fn::__scMain, sc, stack, priority});
    abi::call_at(rdram, ctx, fn::osStartThread_recomp, {sc + osched::thread});
}

// Links the client in at the front, so the newest one is messaged first. Adding a client that is
// already linked would close the chain into a loop, and the walks over it would never end.
GAME_FUNC(osScAddClient) {
    const uint32_t sc = abi::a0(ctx), client = abi::a1(ctx);
    mem_u32(rdram, client + mem::sc_client::queue) = abi::a2(ctx);
    mem_u32(rdram, client) = mem_u32(rdram, sc + osched::clients);
    mem_u32(rdram, sc + osched::clients) = client;
}

GAME_FUNC(osScRemoveClient) {
    const uint32_t sc = abi::a0(ctx), client = abi::a1(ctx);
    uint32_t prev = 0;
    for (uint32_t c = mem_u32(rdram, sc + osched::clients); c != 0; prev = c, c = mem_u32(rdram, c)) {
        // continue still runs the loop's step, which moves prev and c on together. A client that
        // is not found leaves the list unchanged.
        if (c != client) continue;
        if (prev == 0)
            mem_u32(rdram, sc + osched::clients) = mem_u32(rdram, c);
        else
            mem_u32(rdram, prev) = mem_u32(rdram, c);
        return;
    }
}

// The queue lies inside the scheduler record and holds 8 messages; it is drained at each retrace,
// so blocking senders wait once it is full.
GAME_FUNC(osScGetCmdQ) { abi::ret(ctx, abi::a0(ctx) + osched::command_q); }

GAME_FUNC(__scMain) {
    const uint32_t sc = abi::a0(ctx);
    StackFrame locals(ctx, 8);
    const uint32_t slot = locals.base();
    for (;;) {
        // The 1 makes the receive blocking, so the thread sleeps until an event arrives.
        abi::call_at(rdram, ctx, fn::osRecvMesg_recomp, {sc + osched::interrupt_q, slot, 1});
        switch (mem_u32(rdram, slot)) {
            case msg_retrace: abi::call(__scHandleRetrace, rdram, ctx, sc); break;
            case msg_rsp_done: abi::call(__scHandleRSP, rdram, ctx, sc); break;
            case msg_rdp_done: abi::call(__scHandleRDP, rdram, ctx, sc); break;
            case msg_prenmi:
                for (uint32_t c = mem_u32(rdram, sc + osched::clients); c != 0; c = mem_u32(rdram, c))
                    abi::call_at(rdram, ctx, fn::osSendMesg_recomp, {mem_u32(rdram, c + mem::sc_client::queue), sc + osched::prenmi_msg, 0});
                break;
            default: break;
        }
    }
}

GAME_FUNC(__scHandleRetrace) {
    const uint32_t sc = abi::a0(ctx);
    mem_u32(rdram, sc + osched::retrace_count) += 1;
    {
        StackFrame locals(ctx, 8);
        const uint32_t slot = locals.base();
        // A receive with flag 0 returns -1 on an empty queue, which ends the drain. Doing this
        // before scheduling lets tasks that have just arrived start at this same retrace.
        while (static_cast<int32_t>(abi::call_at(rdram, ctx, fn::osRecvMesg_recomp, {sc + osched::command_q, slot, 0})) != -1)
            append(rdram, sc, mem_u32(rdram, slot));
    }
    // With audio waiting and the RSP busy, nothing is scheduled at this retrace; the audio gets
    // its chance when __scHandleRSP schedules again.
    if (mem_u32(rdram, sc + osched::audio_pending) != 0 && mem_u32(rdram, sc + osched::cur_rsp) != 0)
        abi::call(__scYield, rdram, ctx, sc);
    else
        schedule_and_exec(rdram, ctx, sc);
    // A client whose queue is full loses this retrace; the scheduler never waits for one.
    for (uint32_t c = mem_u32(rdram, sc + osched::clients); c != 0; c = mem_u32(rdram, c))
        abi::call_at(rdram, ctx, fn::osSendMesg_recomp, {mem_u32(rdram, c + mem::sc_client::queue), sc, 0});
}

// Expects a task in cur_rsp, since its state is changed without a null test.
GAME_FUNC(__scHandleRSP) {
    const uint32_t sc = abi::a0(ctx);
    const uint32_t task = mem_u32(rdram, sc + osched::cur_rsp);
    // Must be cleared before scheduling, or free_mask would still count the RSP as busy.
    mem_u32(rdram, sc + osched::cur_rsp) = 0;
    // A yield request is never honoured here: every task runs to its end on the RSP.
    mem_u32(rdram, task + sctask::state) &= ~2u;
    task_complete(rdram, ctx, sc, task);
    schedule_and_exec(rdram, ctx, sc);
}

GAME_FUNC(__scHandleRDP) {
    const uint32_t sc = abi::a0(ctx);
    const uint32_t task = mem_u32(rdram, sc + osched::cur_rdp);
    mem_u32(rdram, sc + osched::cur_rdp) = 0;
    // For a task that ran on both processors, whichever done message comes second brings the low
    // state bits to 0 and lets task_complete report it.
    mem_u32(rdram, task + sctask::state) &= ~1u;
    task_complete(rdram, ctx, sc, task);
    schedule_and_exec(rdram, ctx, sc);
}

// Only marks a type 1 task in its state word and sends nothing to the RSP; exec clears the mark at
// the next start. The caller must make sure that cur_rsp is not 0.
GAME_FUNC(__scYield) {
    const uint32_t task = mem_u32(rdram, abi::a0(ctx) + osched::cur_rsp);
    if (mem_u32(rdram, task + sctask::task) == 1) mem_u32(rdram, task + sctask::state) |= 0x10u;
}

}  // namespace game
