// The deferred free queue: an object that work queued for this frame may still use is handed
// over with a kind and a number of frames, and released by its kind's routine when the world's
// frame step has drained the queue that many times more.
#include "memory/prelude.h"
#include "assets/assets.h"
#include "crash/crash.h"
#include "gfx/gfx.h"
#include "heap/heap.h"
#include "models/models.h"
#include "queues/hooks.h"
#include "queues/queues.h"
#include "util/util.h"
#include "memory/memory.h"

namespace game {
namespace {

using namespace queues;
namespace free_entry = mem::free_queue_entry;
using recomp::mem_u16;
using recomp::mem_u32;

// Kind 6: the object's own destructor (class table entry +0x08), told to destroy and free.
void destroy_object(uint8_t* rdram, recomp_context* ctx, uint32_t object) {
    if (object != 0) class_call(rdram, ctx, object, free_object_class, fx_class::destroy, destroy_and_free);
}

void release(uint8_t* rdram, recomp_context* ctx, uint32_t object, uint16_t kind) {
    switch (kind) {
        case 0: abi::call(func_80096154, rdram, ctx, object); break;
        case 1: abi::call(func_8009605C, rdram, ctx, object); break;
        case 2: abi::call(ReleaseAnimationRecord, rdram, ctx, object); break;
        case 3: abi::call(func_80099544, rdram, ctx, object); break;
        case 4: abi::call(FreeBundleImage, rdram, ctx, object); break;
        case 5: abi::call(ReleaseTextItem, rdram, ctx, object); break;
        case 6: destroy_object(rdram, ctx, object); break;
        case 7: heap_free(rdram, ctx, object, mem::free_block_tag, 0); break;
        case 8: abi::call(ReleaseItemGroup, rdram, ctx, object); break;
        default: crash_from(rdram, ctx, fn::func_800CC1B4);
    }
}

}  // namespace

GAME_FUNC(InitFreeQueue) {
    const uint32_t queue = abi::a0(ctx);
    if (mem_u16(rdram, mem::free_guard) != 0) crash_from(rdram, ctx, fn::InitFreeQueue);
    mem_u16(rdram, mem::free_guard) = 1;
    mem_u16(rdram, queue + mem::free_queue::count) = 0;
    abi::call(memset, rdram, ctx, queue, 0, mem::free_queue::count);
}

GAME_FUNC(QueueFree) {
    const uint32_t queue = abi::a0(ctx), holder = abi::a1(ctx);
    const uint16_t kind = static_cast<uint16_t>(abi::a2(ctx)), frames = static_cast<uint16_t>(abi::a3(ctx));
    if (hooks::queues::queue_free(rdram, ctx, queue, holder, kind, frames)) return;
    const uint32_t count = mem_u16(rdram, queue + mem::free_queue::count);
    if (count >= free_capacity || kind >= free_kinds) crash_from(rdram, ctx, fn::QueueFree);
    const uint32_t entry = queue + free_entry::size * count;
    mem_u32(rdram, entry + free_entry::object) = mem_u32(rdram, holder);
    mem_u16(rdram, entry + free_entry::kind) = kind;
    mem_u16(rdram, entry + free_entry::frames) = frames;
    mem_u16(rdram, queue + mem::free_queue::count) = static_cast<uint16_t>(count + 1);
    mem_u32(rdram, holder) = 0;
}

// A release may hand further objects to the queue while it is drained (a destroyed window
// queues what it owned): those wait, unchanged, behind the entries this step kept.
GAME_FUNC(func_800CC1B4) {
    const uint32_t queue = abi::a0(ctx);
    const uint32_t n = mem_u16(rdram, queue + mem::free_queue::count);
    uint32_t kept = 0;
    auto keep = [&](uint32_t entry, uint16_t frames) {
        const uint32_t to = queue + free_entry::size * kept++;
        mem_u32(rdram, to + free_entry::object) = mem_u32(rdram, entry + free_entry::object);
        mem_u16(rdram, to + free_entry::kind) = mem_u16(rdram, entry + free_entry::kind);
        mem_u16(rdram, to + free_entry::frames) = frames;
    };
    for (uint32_t i = 0; i < n; i++) {
        const uint32_t entry = queue + free_entry::size * i;
        const uint16_t frames = mem_u16(rdram, entry + free_entry::frames);
        if (frames == 0)
            release(rdram, ctx, mem_u32(rdram, entry + free_entry::object), mem_u16(rdram, entry + free_entry::kind));
        else
            keep(entry, static_cast<uint16_t>(frames - 1));
    }
    for (uint32_t i = n; i < mem_u16(rdram, queue + mem::free_queue::count); i++)
        keep(queue + free_entry::size * i, mem_u16(rdram, queue + free_entry::size * i + free_entry::frames));
    mem_u16(rdram, queue + mem::free_queue::count) = static_cast<uint16_t>(kept);
}

}  // namespace game
