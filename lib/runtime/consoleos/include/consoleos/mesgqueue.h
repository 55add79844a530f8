#pragma once
#include <array>
#include <cstdint>

#include "recomp/context.h"

// Message queues in rdram, and the one path by which host threads reach them: the
// host-message queue, emptied by the running console thread at its next queue call or by
// the idle loop.
namespace consoleos {

// OSMesgQueue, the console's message queue record (console offsets, 32-bit words).
namespace os_mesg_queue {
inline constexpr uint32_t receivers = 0x00;  // wait list of threads blocked in receive
inline constexpr uint32_t senders = 0x04;    // wait list of threads blocked in send/jam
inline constexpr uint32_t valid_count = 0x08;
inline constexpr uint32_t first = 0x0C;
inline constexpr uint32_t count = 0x10;  // capacity
inline constexpr uint32_t array = 0x14;  // console address of `count` message words
}  // namespace os_mesg_queue

// Where a host message comes from; each source has its own retry-when-full flag.
enum class MessageSource : int {
    timer = 0,
    sp_done = 1,
    serial = 2,
    audio = 3,
    retrace = 4,
    cart_dma = 5,
    dp_done = 6,
};
inline constexpr int message_source_count = 7;

// A message posted from a host thread.
struct QueuedMessage {
    uint32_t queue;
    uint32_t message;
    uint8_t jam;    // 1: deliver as a jam
    uint8_t retry;  // 1: try again later when the queue is full
};

// Packs the start record's seven retry-when-full flags (flag i for source i), once at start.
void set_retry_flags(const std::array<bool, message_source_count>& flags);
// The packed set, bit i for source i.
uint8_t retry_set();

// From any thread: queues a message for a console queue; its retry flag is the source's.
// Never blocks.
void post_host_message(uint32_t queue, uint32_t message, bool jam, MessageSource source);
// On a console thread: delivers every host message available now.
void deliver_host_messages(uint8_t* rdram);
// On the idle thread: waits for one host message and delivers it.
void wait_and_deliver_host_message(uint8_t* rdram);
// Drops every waiting host message (end of a run).
void drop_host_messages();
// Wakes a thread waiting in wait_and_deliver_host_message without delivering anything.
void wake_host_message_waiter();

}  // namespace consoleos

namespace game {
GAME_FUNC(osCreateMesgQueue_recomp);  // queue, array, count
GAME_FUNC(osSendMesg_recomp);         // queue, message, flag (1 = block) -> 0 / -1 full
GAME_FUNC(osJamMesg_recomp);          // queue, message, flag (1 = block) -> 0 / -1 full
GAME_FUNC(osRecvMesg_recomp);         // queue, message pointer (0 = discard), flag -> 0 / -1 empty
}  // namespace game
