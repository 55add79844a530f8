/*
 * Keeps waiting audio and graphics tasks in two linked lists and chooses which to start on the RSP
 * and RDP. A scheduling pass reads which processors are idle from the scheduler record, claims
 * them for tasks, then starts and records the choice. A task's state word holds its unfinished
 * stages, 2 for the RSP and 1 for the RDP. A done handler must clear its stage before asking for
 * completion, which reports to the client once both bits are gone.
 */
#include "memory/prelude.h"
#include "libs/sched/sched.h"
#include "os/os.h"
#include "memory/memory.h"

namespace game {
namespace osched = mem::os_sched;
namespace sctask = mem::sc_task;
using recomp::mem_u32;

namespace sched {
namespace {

// osViSwapBuffer takes effect at a vertical retrace, so the two framebuffers differ until then.
// schedule holds graphics back meanwhile, but not audio.
bool swap_pending(uint8_t* rdram, recomp_context* ctx) {
    return abi::call_at(rdram, ctx, fn::osViGetCurrentFramebuffer_recomp, {}) !=
           abi::call_at(rdram, ctx, fn::osViGetNextFramebuffer_recomp, {});
}

// The list must not be empty, because the successor is read through its head.
void pop(uint8_t* rdram, uint32_t sc, uint32_t head, uint32_t tail) {
    const uint32_t next = mem_u32(rdram, mem_u32(rdram, sc + head) + sctask::next);
    mem_u32(rdram, sc + head) = next;
    // append judges emptiness by the tail, so a stale tail would link the next task behind a
    // removed one and leave the head at 0.
    if (next == 0) mem_u32(rdram, sc + tail) = 0;
}

}  // namespace

uint32_t free_mask(uint8_t* rdram, uint32_t sc) {
    return (mem_u32(rdram, sc + osched::cur_rsp) == 0 ? 2u : 0u) | (mem_u32(rdram, sc + osched::cur_rdp) == 0 ? 1u : 0u);
}

// The task must not already be in a list: its next link is zeroed, which would cut off the tasks
// behind it.
void append(uint8_t* rdram, uint32_t sc, uint32_t task) {
    const bool audio = mem_u32(rdram, task + sctask::task) == 2;
    const uint32_t head = audio ? osched::audio_head : osched::gfx_head, tail = audio ? osched::audio_tail : osched::gfx_tail;
    if (audio) mem_u32(rdram, sc + osched::audio_pending) = 1;
    const uint32_t last = mem_u32(rdram, sc + tail);
    if (last != 0)
        mem_u32(rdram, last + sctask::next) = task;
    else
        mem_u32(rdram, sc + head) = task;
    mem_u32(rdram, sc + tail) = task;
    mem_u32(rdram, task + sctask::next) = 0;
    // Sets the stages still to run; flags of 0x67 give state 3, both processors.
    mem_u32(rdram, task + sctask::state) = mem_u32(rdram, task + sctask::flags) & 3u;
}

// A pass that claims a processor drops its bit from the mask and recurses on the rest, until a
// pass claims nothing. With mask 3, pending audio and a graphics head of flags 7 and state 1, the
// first pass gives sp the audio task and leaves 1, the second gives dp the graphics task and
// leaves 0. Slots that are not claimed keep the caller's values.
uint32_t schedule(uint8_t* rdram, recomp_context* ctx, uint32_t sc, uint32_t& sp, uint32_t& dp, uint32_t mask) {
    const uint32_t gfx = mem_u32(rdram, sc + osched::gfx_head);
    uint32_t left = mask;
    if (mem_u32(rdram, sc + osched::audio_pending) != 0 && (mask & 2u) != 0) {
        if (gfx != 0 && (mem_u32(rdram, gfx + sctask::flags) & 0x10u) != 0) {
            sp = gfx;
        } else {
            sp = mem_u32(rdram, sc + osched::audio_head);
            mem_u32(rdram, sc + osched::audio_pending) = 0;
            pop(rdram, sc, osched::audio_head, osched::audio_tail);
        }
        left &= ~2u;
    } else if (gfx != 0 && !swap_pending(rdram, ctx)) {
        const uint32_t state = mem_u32(rdram, gfx + sctask::state);
        switch (mem_u32(rdram, gfx + sctask::flags) & 7u) {
            case 3:
                // Such a task takes both processors together, so it waits while either is busy.
                if ((mask & 3u) == 3u) {
                    sp = gfx;
                    dp = gfx;
                    left &= ~3u;
                    pop(rdram, sc, osched::gfx_head, osched::gfx_tail);
                }
                break;
            case 2:
            case 6:
            case 7:
                // The task stays at the head during its RSP stage and is popped when the RDP is
                // handed to it, so later graphics tasks cannot overtake it. With flags 7, state 3
                // yields sp; once __scHandleRSP has made it 1, the next pass yields dp.
                if ((state & 2u) != 0 && (mask & 2u) != 0) {
                    sp = gfx;
                    left &= ~2u;
                } else if ((state & 2u) == 0 && (state & 1u) != 0 && (mask & 1u) != 0) {
                    dp = gfx;
                    left &= ~1u;
                    pop(rdram, sc, osched::gfx_head, osched::gfx_tail);
                }
                break;
            default: break;
        }
    }
    return left != mask ? schedule(rdram, ctx, sc, sp, dp, left) : left;
}

void exec(uint8_t* rdram, recomp_context* ctx, uint32_t sc, uint32_t sp, uint32_t dp) {
    if (sp != 0) {
        mem_u32(rdram, sp + sctask::state) &= ~0x30u;
        const uint64_t now = abi::call_at64(rdram, ctx, fn::osGetTime_recomp, {});
        recomp::store_u64(rdram, sp + sctask::start, now);
        abi::call_at(rdram, ctx, fn::osSpTaskStartGo_recomp, {sp + sctask::task});
        // The done message waits in the interrupt queue until __scMain receives again, so
        // recording the task after its start is early enough.
        mem_u32(rdram, sc + osched::cur_rsp) = sp;
        if (sp == dp) mem_u32(rdram, sc + osched::cur_rdp) = dp;
    }
    // No start call is made for a separate RDP stage; this word makes the RDP count as busy until
    // __scHandleRDP clears it.
    if (dp != 0 && dp != sp) mem_u32(rdram, sc + osched::cur_rdp) = dp;
}

void task_complete(uint8_t* rdram, recomp_context* ctx, uint32_t, uint32_t task) {
    // A task with both stages comes here twice, and the first call ends at this test.
    if ((mem_u32(rdram, task + sctask::state) & 3u) != 0) return;
    const uint64_t now = abi::call_at64(rdram, ctx, fn::osGetTime_recomp, {});
    recomp::store_u64(rdram, task + sctask::total,
                      recomp::load_u64(rdram, task + sctask::total) + (now - recomp::load_u64(rdram, task + sctask::start)));
    // The final 1 makes the send blocking, so a full client queue holds up the scheduler thread
    // here.
    abi::call_at(rdram, ctx, fn::osSendMesg_recomp,
                 {mem_u32(rdram, task + sctask::queue), mem_u32(rdram, task + sctask::message), 1});
    if (mem_u32(rdram, task + sctask::task) == 1 && (mem_u32(rdram, task + sctask::flags) & 0x60u) == 0x60u) {
        // Lifts the blanking set by osCreateScheduler just before the first finished frame is
        // swapped in.
        if (mem_u32(rdram, mem::first_swap) != 0) {
            abi::call_at(rdram, ctx, fn::osViBlack_recomp, {0});
            mem_u32(rdram, mem::first_swap) = 0;
        }
        abi::call_at(rdram, ctx, fn::osViSwapBuffer_recomp, {mem_u32(rdram, task + sctask::framebuffer)});
    }
}

void schedule_and_exec(uint8_t* rdram, recomp_context* ctx, uint32_t sc) {
    const uint32_t mask = free_mask(rdram, sc);
    uint32_t sp = 0, dp = 0;
    if (schedule(rdram, ctx, sc, sp, dp, mask) != mask) exec(rdram, ctx, sc, sp, dp);
}

}  // namespace sched

GAME_FUNC(__scTaskReady) {
    const uint32_t task = abi::a0(ctx);
    abi::ret(ctx, task != 0 && !sched::swap_pending(rdram, ctx) ? task : 0);
}
GAME_FUNC(__scTaskComplete) { sched::task_complete(rdram, ctx, abi::a0(ctx), abi::a1(ctx)); }
GAME_FUNC(__scAppendList) { sched::append(rdram, abi::a0(ctx), abi::a1(ctx)); }
GAME_FUNC(__scExec) { sched::exec(rdram, ctx, abi::a0(ctx), abi::a1(ctx), abi::a2(ctx)); }
GAME_FUNC(__scSchedule) {
    const uint32_t sc = abi::a0(ctx), sp_slot = abi::a1(ctx), dp_slot = abi::a2(ctx);
    uint32_t sp = mem_u32(rdram, sp_slot), dp = mem_u32(rdram, dp_slot);
    const uint32_t left = sched::schedule(rdram, ctx, sc, sp, dp, abi::a3(ctx));
    mem_u32(rdram, sp_slot) = sp;
    mem_u32(rdram, dp_slot) = dp;
    abi::ret(ctx, left);
}

}  // namespace game
