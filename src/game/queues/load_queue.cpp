// The asset load queue: requests to load an asset id into a word, carried out by the main
// thread once per frame. Immediate requests run at the next run; deferred ones run one at a
// time, only in runs that loaded nothing else, with a cool-down of three runs between loads.
#include "assets/assets.h"
#include "memory/prelude.h"
#include "crash/crash.h"
#include "gfx/gfx.h"
#include "models/models.h"
#include "queues/queues.h"
#include "util/util.h"
#include "memory/memory.h"

namespace game {
namespace {

using namespace queues;
using recomp::mem_u16;
using recomp::mem_u32;
using recomp::mem_u8;

// Collects load requests in a fixed array and carries them out in batches. Queueing appends an
// entry and zeroes its destination word; processing runs the entries without a deferred mark, or
// all of them on a flush, and otherwise may run one deferred entry before packing the rest to the
// front. The deferred byte therefore also tells which entries still wait, since running an entry
// clears it. A global cool-down counter, restarted by each request run, spaces out the deferred
// ones.
uint32_t entry_at(uint32_t queue, uint32_t i) { return queue + mem::asset_load_entry::size * i; }

// Runs one request and marks it done.
void run_entry(uint8_t* rdram, recomp_context* ctx, uint32_t entry) {
    abi::call(RunAssetLoad, rdram, ctx, entry);
    mem_u8(rdram, entry + mem::asset_load_entry::deferred) = 0;
    // Immediate and flushed requests restart the cool-down too, so they also hold back deferred
    // ones.
    mem_u16(rdram, mem::load_cooldown) = load_cooldown_runs;
}

}  // namespace

GAME_FUNC(InitAssetLoadQueue) {
    const uint32_t queue = abi::a0(ctx);
    mem_u16(rdram, queue + mem::asset_load_queue::count) = 0;
    abi::call(memset, rdram, ctx, queue, 0, load_capacity * mem::asset_load_entry::size);
}

GAME_FUNC(QueueAssetLoad) {
    const uint32_t queue = abi::a0(ctx), destination = abi::a1(ctx), extra = abi::a2(ctx), id = abi::a3(ctx);
    const uint16_t type = static_cast<uint16_t>(abi::arg(rdram, ctx, 4));
    const uint8_t deferred = static_cast<uint8_t>(abi::arg(rdram, ctx, 5));
    const uint32_t n = mem_u16(rdram, queue + mem::asset_load_queue::count);
    mem_u16(rdram, queue + mem::asset_load_queue::count) = static_cast<uint16_t>(n + 1);
    // The test is on the raised count, so at most load_capacity - 1 requests are accepted at once.
    if (n + 1 >= load_capacity || type >= load_types) crash_from(rdram, ctx, fn::QueueAssetLoad);
    const uint32_t entry = entry_at(queue, n);
    mem_u32(rdram, entry + mem::asset_load_entry::id) = id;
    // Zero marks the asset as not loaded yet. The word must stay valid until the request runs,
    // since the result is written through this address.
    mem_u32(rdram, destination) = 0;
    mem_u32(rdram, entry + mem::asset_load_entry::extra) = extra;
    mem_u32(rdram, entry + mem::asset_load_entry::destination) = destination;
    mem_u8(rdram, entry + mem::asset_load_entry::deferred) = deferred;
    mem_u16(rdram, entry + mem::asset_load_entry::type) = type;
}

GAME_FUNC(RunAssetLoad) {
    const uint32_t entry = abi::a0(ctx);
    const uint32_t id = mem_u32(rdram, entry + mem::asset_load_entry::id);
    // A request with id 0 loads nothing and leaves its destination word as it is.
    if (id == 0) return;
    uint32_t item = 0;
    switch (mem_u16(rdram, entry + mem::asset_load_entry::type)) {
        case 0: item = abi::call(LoadModelInstance, rdram, ctx, id, mem_u32(rdram, entry + mem::asset_load_entry::extra)); break;
        case 1: item = abi::call(CreateModelInstance, rdram, ctx, id); break;
        case 2:
        case 8: item = abi::call(LoadBundleItemPlain, rdram, ctx, id); break;
        case 3: item = abi::call(LoadBundleItem, rdram, ctx, id); break;
        case 4: item = abi::call(LoadBundleImage, rdram, ctx, id); break;
        case 5: item = abi::call(LoadTextItem, rdram, ctx, id); break;
        default: crash_from(rdram, ctx, fn::RunAssetLoad);  // 6, 7 and unknown types load nothing
    }
    mem_u32(rdram, mem_u32(rdram, entry + mem::asset_load_entry::destination)) = item;
}

GAME_FUNC(ProcessAssetLoadQueue) {
    const uint32_t queue = abi::a0(ctx), flush = abi::a1(ctx);
    const uint32_t n = mem_u16(rdram, queue + mem::asset_load_queue::count);
    // Counts down on empty runs as well, because this comes before the early return.
    if (mem_u16(rdram, mem::load_cooldown) != 0) mem_u16(rdram, mem::load_cooldown) -= 1;
    if (n == 0) return;
    // Zeroed here and counted up again by the packing loop, which uses it as the next free slot.
    mem_u16(rdram, queue + mem::asset_load_queue::count) = 0;

    uint32_t loads = 0;
    for (uint32_t i = 0; i < n; i++) {
        const uint32_t entry = entry_at(queue, i);
        if (flush != 0 || mem_u8(rdram, entry + mem::asset_load_entry::deferred) == 0) {
            run_entry(rdram, ctx, entry);
            loads++;
        }
    }
    // With an immediate A and deferred B and C queued and a cool-down of 3, run 1 loads A, run 4
    // loads B and run 7 loads C.
    if (loads == 0 && mem_u16(rdram, mem::load_cooldown) == 0) {
        for (uint32_t i = 0; i < n; i++) {
            const uint32_t entry = entry_at(queue, i);
            if (mem_u8(rdram, entry + mem::asset_load_entry::deferred) != 0) {
                run_entry(rdram, ctx, entry);
                break;
            }
        }
    }

    // The requests still waiting move to the front in their order.
    for (uint32_t i = 0; i < n; i++) {
        const uint32_t from = entry_at(queue, i);
        if (mem_u8(rdram, from + mem::asset_load_entry::deferred) == 0) continue;
        // The slot never passes i, so a move can't overwrite an entry not yet examined. If entry 0
        // is done and entries 1 and 2 wait, they move to 0 and 1.
        const uint32_t slot = mem_u16(rdram, queue + mem::asset_load_queue::count);
        mem_u16(rdram, queue + mem::asset_load_queue::count) = static_cast<uint16_t>(slot + 1);
        if (slot == i) continue;
        const uint32_t to = entry_at(queue, slot);
        for (uint32_t w = 0; w < mem::asset_load_entry::size; w += 4) mem_u32(rdram, to + w) = mem_u32(rdram, from + w);
        mem_u8(rdram, from + mem::asset_load_entry::deferred) = 0;
    }
}

}  // namespace game
