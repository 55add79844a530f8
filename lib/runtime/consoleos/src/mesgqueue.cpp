/*
 * Implements the console's message queues as ring buffers in console memory, with blocking and
 * non-blocking send, jam and receive. Calls on game threads first deliver waiting host messages
 * and then work on the ring directly; sends and jams from other threads become host messages
 * instead. A full or empty queue parks a blocking caller in a wait list ordered by priority, and a
 * successful send or receive makes the first waiter of the opposite side runnable.
 */
#include "consoleos/mesgqueue.h"

#include "consoleos/run_queue.h"
#include "thread_context.h"

namespace consoleos {
using namespace detail;
using recomp::mem_s32;
using recomp::mem_u32;
namespace q = os_mesg_queue;

namespace {

// Stores a message by the send arithmetic (after the newest) or the jam arithmetic (before
// the oldest) and counts it. The queue has room.
void store_message(uint8_t* rdram, uint32_t queue, uint32_t message, bool jam) {
    const int32_t count = mem_s32(rdram, queue + q::count);
    int32_t& first = mem_s32(rdram, queue + q::first);
    int32_t& valid = mem_s32(rdram, queue + q::valid_count);
    int32_t slot;
    if (jam) {
        // Adding count before the remainder keeps the index from going negative: with count 8 and
        // first 0 the message lands in slot 7.
        first = (first + count - 1) % count;
        slot = first;
    } else {
        // With count 8, first 6 and valid 3, slots 6, 7 and 0 are taken, so the message goes to
        // slot 1.
        slot = (first + valid) % count;
    }
    mem_u32(rdram, mem_u32(rdram, queue + q::array) + 4u * static_cast<uint32_t>(slot)) = message;
    valid++;
}

// Also true for a queue whose count is 0, which keeps store_message from dividing by zero.
inline bool is_full(uint8_t* rdram, uint32_t queue) {
    return mem_s32(rdram, queue + q::valid_count) >= mem_s32(rdram, queue + q::count);
}

// Makes the first thread of a wait list runnable.
inline void wake_first(uint8_t* rdram, uint32_t head) {
    if (!is_empty(rdram, head)) schedule_thread(rdram, pop_head(rdram, head));
}

void send(uint8_t* rdram, recomp_context* ctx, bool jam) {
    const uint32_t queue = static_cast<uint32_t>(ctx->gpr[reg::a0]);
    const uint32_t message = static_cast<uint32_t>(ctx->gpr[reg::a1]);
    const bool block = static_cast<int32_t>(ctx->gpr[reg::a2]) == 1;
    if (!t_is_game_thread) {
        // The last 0 means no retry: if the queue is full on delivery the message is dropped,
        // though the sender has already been told 0, even when it asked to block.
        enqueue_host_message({queue, message, static_cast<uint8_t>(jam ? 1 : 0), 0});
        ctx->gpr[reg::v0] = 0;
        return;
    }
    deliver_host_messages(rdram);
    int32_t result = 0;
    // Tested again after each wake-up, because another thread may have taken the freed slot before
    // this one ran.
    while (is_full(rdram, queue)) {
        if (!block) {
            result = -1;
            break;
        }
        insert_by_priority(rdram, queue + q::senders, t_current_thread);
        yield_to_next(rdram, queue);
    }
    if (result == 0) {
        store_message(rdram, queue, message, jam);
        wake_first(rdram, queue + q::receivers);
    }
    check_preemption(rdram);
    recomp::set_gpr32(ctx, reg::v0, static_cast<uint32_t>(result));
}

}  // namespace

bool detail::deliver_message(uint8_t* rdram, const QueuedMessage& m) {
    if (m.queue == 0 || is_full(rdram, m.queue)) return false;
    store_message(rdram, m.queue, m.message, m.jam != 0);
    wake_first(rdram, m.queue + q::receivers);
    return true;
}

}  // namespace consoleos

namespace game {
using namespace consoleos;
using namespace consoleos::detail;
namespace q = consoleos::os_mesg_queue;

GAME_FUNC(osCreateMesgQueue_recomp) {
    const uint32_t queue = static_cast<uint32_t>(ctx->gpr[reg::a0]);
    mem_u32(rdram, queue + q::receivers) = 0;
    mem_u32(rdram, queue + q::senders) = 0;
    mem_u32(rdram, queue + q::valid_count) = 0;
    mem_u32(rdram, queue + q::first) = 0;
    mem_u32(rdram, queue + q::count) = static_cast<uint32_t>(ctx->gpr[reg::a2]);
    mem_u32(rdram, queue + q::array) = static_cast<uint32_t>(ctx->gpr[reg::a1]);
}

GAME_FUNC(osSendMesg_recomp) { send(rdram, ctx, false); }
GAME_FUNC(osJamMesg_recomp) { send(rdram, ctx, true); }

GAME_FUNC(osRecvMesg_recomp) {
    const uint32_t queue = static_cast<uint32_t>(ctx->gpr[reg::a0]);
    const uint32_t out = static_cast<uint32_t>(ctx->gpr[reg::a1]);
    const bool block = static_cast<int32_t>(ctx->gpr[reg::a2]) == 1;
    deliver_host_messages(rdram);
    int32_t result = 0;
    while (mem_s32(rdram, queue + q::valid_count) == 0) {
        if (!block) {
            result = -1;
            break;
        }
        insert_by_priority(rdram, queue + q::receivers, t_current_thread);
        yield_to_next(rdram, queue);
    }
    if (result == 0) {
        int32_t& first = mem_s32(rdram, queue + q::first);
        const uint32_t slot = mem_u32(rdram, queue + q::array) + 4u * static_cast<uint32_t>(first);
        // A null destination discards the message but still frees its slot.
        if (out != 0) mem_u32(rdram, out) = mem_u32(rdram, slot);
        first = (first + 1) % mem_s32(rdram, queue + q::count);
        mem_s32(rdram, queue + q::valid_count) -= 1;
        wake_first(rdram, queue + q::senders);
    }
    check_preemption(rdram);
    recomp::set_gpr32(ctx, reg::v0, static_cast<uint32_t>(result));
}

}  // namespace game
