#include <atomic>
#include <vector>

#include <concurrentqueue/blockingconcurrentqueue.h>

#include "consoleos/mesgqueue.h"
#include "thread_context.h"

namespace consoleos {
using namespace detail;

namespace {

// Many producers (timer, video interface, graphics, task, DMA threads); a counting
// semaphore inside wakes the idle loop. Created at static initialisation and never
// destroyed, so a host thread may post while the process ends.
moodycamel::BlockingConcurrentQueue<QueuedMessage>* const g_host_messages =
    new moodycamel::BlockingConcurrentQueue<QueuedMessage>();

std::atomic<uint8_t> g_retry_set{0};

// A failed allocation inside the queue drops the message.
inline void enqueue(const QueuedMessage& m) { (void)g_host_messages->enqueue(m); }

}  // namespace

void set_retry_flags(const std::array<bool, message_source_count>& flags) {
    uint8_t set = 0;
    for (int i = 0; i < message_source_count; i++)
        if (flags[i]) set |= static_cast<uint8_t>(1u << i);
    g_retry_set.store(set);
}

uint8_t retry_set() { return g_retry_set.load(); }

void post_host_message(uint32_t queue, uint32_t message, bool jam, MessageSource source) {
    const int s = static_cast<int>(source);
    const bool retry = s >= 0 && s < message_source_count && ((g_retry_set.load() >> s) & 1u);
    enqueue({queue, message, static_cast<uint8_t>(jam ? 1 : 0), static_cast<uint8_t>(retry ? 1 : 0)});
}

void detail::enqueue_host_message(const QueuedMessage& m) { enqueue(m); }

void deliver_host_messages(uint8_t* rdram) {
    QueuedMessage m;
    std::vector<QueuedMessage> retried;  // allocates only when a queue was full
    while (g_host_messages->try_dequeue(m)) {
        if (!deliver_message(rdram, m) && m.retry) retried.push_back(m);
    }
    for (const QueuedMessage& r : retried) enqueue(r);
}

void wait_and_deliver_host_message(uint8_t* rdram) {
    QueuedMessage m;
    g_host_messages->wait_dequeue(m);
    if (!deliver_message(rdram, m) && m.retry) enqueue(m);
}

void drop_host_messages() {
    QueuedMessage m;
    while (g_host_messages->try_dequeue(m)) {
    }
}

// A message for no queue: wakes the idle loop and is dropped on delivery.
void wake_host_message_waiter() { enqueue({0, 0, 0, 0}); }

}  // namespace consoleos
