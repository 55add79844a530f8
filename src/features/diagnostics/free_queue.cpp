// Three of the engine's limits moved into native code: the deferred free queue's length, the
// holder byte of loaded items, and the endless wait of the game's entry function.
#include <cstdio>
#include <unordered_map>
#include <vector>

#include "assets/assets.h"
#include "consoleos/threads.h"
#include "diagnostics/diagnostics.h"
#include "diagnostics/local.h"
#include "memory/bounds.h"
#include "platform/clock.h"
#include "queues/queues.h"
#include "recomp/runtime.h"
#include "memory/memory.h"

namespace morva {
namespace {

using recomp::mem_s8;
using recomp::mem_u16;
using recomp::mem_u32;

// Past this many entries a queue's further entries wait natively; the drain refills a queue
// up to drain_limit.
constexpr uint32_t keep_from = 240, drain_limit = 200;

// One call the game's queue had no room for: the queue's address, the item taken out of its
// holder, and the last two arguments, kept so the same call can be made later.
struct DeferredFree {
    uint32_t queue, item;
    uint16_t kind, argument;
};

struct GuardState {
    std::vector<DeferredFree> overflow;
    // Value of overflow.size() at the last printed line. Draining does not lower it, so a further
    // line needs a backlog more than 50 past it: 1, then 52, then 103.
    std::size_t logged = 0;
    bool draining = false;
    // Holds past 127 by item id. An entry exists only while its count is above zero.
    std::unordered_map<uint32_t, uint32_t> extra_holders;
    int holder_lines = 0;
};
GuardState& guards() {
    static GuardState s;
    return s;
}

uint32_t queue_count(uint8_t* rdram, uint32_t queue) { return mem_u16(rdram, queue + game::mem::free_queue::count); }
using diag::holder_slot;

}  // namespace

std::size_t free_queue_waiting() { return guards().overflow.size(); }

// True means the item was taken over here and its holder cleared; false leaves the request to the
// game's own queue.
bool free_queue_overflow(uint8_t* rdram, recomp_context*, uint32_t queue, uint32_t holder, uint16_t kind,
                         uint16_t argument) {
    GuardState& g = guards();
    if (heap_trace_enabled() && game::mem::valid_game_pointer(holder)) {
        const uint32_t item = mem_u32(rdram, holder);
        // Comes before the draining test, so requests made during a drain are recorded too. The
        // address is that of the size tag, the word before the item.
        if (game::mem::valid_game_pointer(item)) heap_trace_record('Q', item - 4, mem_u32(rdram, item - 4) & ~1u, nullptr);
    }
    if (g.draining) return false;
    // The item pointer may lie in the edition's memory above the game's.
    const bool holder_ok = (holder & 3u) == 0 && holder >= game::fn::GameBootEntry && holder < 0x81000000u;
    if (!game::mem::valid_game_pointer(queue) || !holder_ok || queue_count(rdram, queue) < keep_from) return false;
    g.overflow.push_back({queue, mem_u32(rdram, holder), kind, argument});
    // The overflow list now owns the item. Clearing the holder keeps the game from reaching it
    // through the old pointer.
    mem_u32(rdram, holder) = 0;
    const std::size_t n = g.overflow.size();
    if (g.logged == 0 || n > g.logged + 50) {
        g.logged = n;
        std::printf("Free queue full: %zu item(s) waiting to be freed\n", n);
        std::fflush(stdout);
    }
    return true;
}

void drain_free_queue_overflow(uint8_t* rdram, recomp_context* ctx) {
    GuardState& g = guards();
    // While this is set, free_queue_overflow turns every request down. Without it a handed-back
    // item could be pushed again, and pop_back below would remove the wrong entry.
    g.draining = true;
    while (!g.overflow.empty()) {
        const DeferredFree e = g.overflow.back();
        // Newest entries go first, and the drain ends at the first whose queue still holds 200 or
        // more. The gap up to 240 leaves the game room before items overflow again.
        if (queue_count(rdram, e.queue) >= drain_limit) break;
        // QueueFree takes the address of a holder, not the item, so the scratch word plays the
        // holder.
        mem_u32(rdram, game::mem::drain_scratch) = e.item;
        const recomp_context saved = *ctx;
        recomp::set_gpr32(ctx, reg::a0, e.queue);
        recomp::set_gpr32(ctx, reg::a1, game::mem::drain_scratch);
        recomp::set_gpr32(ctx, reg::a2, e.kind);
        recomp::set_gpr32(ctx, reg::a3, e.argument);
        game::QueueFree(rdram, ctx);
        *ctx = saved;
        g.overflow.pop_back();
    }
    g.draining = false;
}

// The byte stops at 127 and further holds are counted here: after 129 holds the byte is 127 and
// the native count 2. False leaves the hold to the byte.
bool bundle_hold(uint8_t* rdram, int32_t id) {
    const uint32_t item = static_cast<uint32_t>(id);
    if (mem_s8(rdram, holder_slot(rdram, item)) != 127) return false;
    GuardState& g = guards();
    if (g.extra_holders[item]++ > 0) return true;
    if (g.holder_lines < 5) {
        g.holder_lines++;
        std::printf("Bundle item %u has over 127 holders (counted past the game's byte)\n", item);
        std::fflush(stdout);
    }
    return true;
}

// Takes from the native count first. With a count of 2, two releases return true and the third
// returns false, so it falls to the game's byte.
bool bundle_release(uint8_t* rdram, int32_t id) {
    GuardState& g = guards();
    const uint32_t item = static_cast<uint32_t>(id);
    const auto found = g.extra_holders.find(item);
    if (found == g.extra_holders.end()) return false;
    // A byte below 127 means the game's count moved without us: the native count is dropped.
    if (mem_s8(rdram, holder_slot(rdram, item)) != 127) {
        g.extra_holders.erase(found);
        return false;
    }
    if (--found->second == 0) g.extra_holders.erase(found);
    return true;
}

// Polls every 20 ms and never returns: the throw is the only way out.
void wait_for_game_end(uint8_t*) {
    const auto quit = diagnostics_services().session.quitting;
    platform::Clock& clock = platform::clock();
    while (!(quit ? quit() : recomp::exit_requested()))
        clock.sleep_until(clock.now() + std::chrono::milliseconds(20));
    throw consoleos::thread_terminated();
}

void reset_guards() { guards() = GuardState{}; }

}  // namespace morva
