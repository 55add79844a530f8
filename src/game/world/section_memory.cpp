// Releasing map sections and watching the heap. The heap is small and fragments as sections,
// actors and objects come and go: when it has too many free blocks for its largest one, or a
// neighbour's model was refused, the grid's models are dropped (the records stay) and the
// actors' models loaded again, so that the free memory becomes one block; the section ring
// streams the models back.
#include "assets/assets.h"
#include "events/events.h"
#include "heap/heap.h"
#include "world/hooks.h"
#include "queues/queues.h"
#include "world/local.h"
#include "memory/memory.h"

namespace game {
namespace {

using namespace world;
using namespace world::grid;

constexpr uint16_t kFreeRecord = 0, kFreeInstance = 1;

void queue_free(uint8_t* rdram, recomp_context* ctx, uint32_t holder, uint16_t kind) {
    abi::call(QueueFree, rdram, ctx, mem::far_cells_free_queue, holder, kind, 0);
}

// The heap's free-block count, free bytes and largest free block, the last two as floats.
struct HeapState {
    uint32_t blocks;
    float free, largest;
};
HeapState heap_state(uint8_t* rdram, recomp_context* ctx) {
    HeapState h;
    h.blocks = abi::call(HeapGetCount, rdram, ctx);
    h.free = static_cast<float>(abi::call(HeapGetFree, rdram, ctx));
    h.largest = static_cast<float>(abi::call(HeapLargestFree, rdram, ctx));
    return h;
}

// Counts a cooldown down by one call; true while it still runs.
bool cooling(uint8_t* rdram, uint32_t cooldown) {
    if (mem_u16(rdram, cooldown) != 0) mem_u16(rdram, cooldown) -= 1;
    return mem_u16(rdram, cooldown) != 0;
}

void release_grid(uint8_t* rdram, recomp_context* ctx) {
    for (uint32_t k = 0; k < mem::map_section_slot::count; k++) abi::call(FreeMapSection, rdram, ctx, mem::section_grid_slots + mem::map_section_slot::size * k, 1, 0);
}

}  // namespace

GAME_FUNC(FreeMapSection) {
    const uint32_t slot = abi::a0(ctx), use_queue = abi::a1(ctx), keep = abi::a2(ctx);
    if (use_queue != 0) {
        if (mem_u32(rdram, slot + mem::map_section_slot::ground) != 0) {
            queue_free(rdram, ctx, slot + mem::map_section_slot::ground, kFreeInstance);
            mem_u8(rdram, slot + mem::map_section_slot::state) |= ground_unplaced;
        }
        if (mem_u32(rdram, slot + mem::map_section_slot::second) != 0) {
            queue_free(rdram, ctx, slot + mem::map_section_slot::second, kFreeInstance);
            mem_u8(rdram, slot + mem::map_section_slot::state) |= second_unplaced;
        }
    }
    const uint32_t item = mem_u32(rdram, slot + mem::map_section_slot::item);
    if (item != 0) {
        const uint32_t record = item + record_offset, serial = mem_u32(rdram, slot + mem::map_section_slot::serial);
        if (keep == 0) {
            abi::call_at(rdram, ctx, fn::ReleaseSectionGroups, {mem::map_object_groups, serial});
            abi::call(StopSoundsOfKey, rdram, ctx, mem::sound_manager, serial);
        }
        // The props' own models go whatever is kept: they are made again when drawn.
        for (uint32_t i = 0, n = mem_u16(rdram, record + mem::section_record::object_count); i < n; i++) {
            const uint32_t object = object_at(rdram, record, i);
            if (mem_u16(rdram, object + mem::map_object::kind) != mem::map_object::kind_model) continue;
            const uint16_t kind = (mem_u16(rdram, object + mem::map_object_model::prop_flags) & mem::map_object_model::animated) ? kFreeRecord : kFreeInstance;
            for (uint32_t k = 0; k < mem_u16(rdram, object + mem::map_object_model::count); k++) {
                const uint32_t holder = object + mem::map_object_model::instance + mem::map_object_model::entry_size * k;
                if (mem_u32(rdram, holder) != 0) queue_free(rdram, ctx, holder, kind);
            }
        }
        if (keep == 0) {
            abi::call(FreeBundleResource, rdram, ctx, item);
            mem_u32(rdram, slot + mem::map_section_slot::item) = 0;
        }
    }
    if (keep == 0)
        for (uint32_t field : {mem::map_section_slot::ground_id, mem::map_section_slot::record_id, mem::map_section_slot::second_id}) mem_u32(rdram, slot + field) = 0;
}

GAME_FUNC(FreeAllMapSections) { release_grid(rdram, ctx); }

// No caller in the game. Its console body also hands the grid's own addresses (not heap
// blocks) to HeapFree, which would stop the game: only the release is kept.
GAME_FUNC(ReleaseSectionGrid) { release_grid(rdram, ctx); }

GAME_FUNC(FlushMapMemory) {
    hooks::world::morva_flush_far_props(rdram, ctx);
    mem_u16(rdram, mem::section_grid_flush_cooldown) = flush_quiet;
    mem_u16(rdram, mem::section_grid_flush_request) = 1;
    // A second flush before the field view has run again would find nothing to gain.
    if (mem_u32(rdram, mem::section_grid_flush_stamp) == mem_u32(rdram, mem::section_grid_view_stamp)) crash_from(rdram, ctx, fn::FlushMapMemory);
    mem_u32(rdram, mem::section_grid_flush_stamp) = mem_u32(rdram, mem::frame_counter);
    // The centre and two corners keep their models; every slot keeps its record and ids.
    for (uint32_t x = 0; x < 3; x++)
        for (uint32_t z = 0; z < 3; z++) abi::call(FreeMapSection, rdram, ctx, slot_at(x, z), x == z ? 0 : 1, 1);
    abi::call_at(rdram, ctx, fn::UnloadAllActorResources, {});
}

GAME_FUNC(CheckMapHeap) {
    const HeapState h = heap_state(rdram, ctx);
    const float ratio = h.largest / h.free;
    if (mem_u16(rdram, mem::section_grid_flush_cooldown) != 0) {
        mem_u16(rdram, mem::section_grid_flush_cooldown) -= 1;
        abi::ret(ctx, 0);
        return;
    }
    const bool quiet = cooling(rdram, mem::section_grid_trigger_cooldown);
    bool trigger = false;
    if (mem_u16(rdram, mem::streaming_hold) == 0 && !quiet) {
        trigger = (mem_s16(rdram, mem::section_grid_map_id) == 0 && h.blocks >= fragmented_blocks &&
                   static_cast<double>(ratio) < ld64(rdram, mem::section_grid_ratio_limit)) ||
                  mem_u16(rdram, mem::section_grid_heap_short) != 0;
    }
    if (trigger) {
        mem_u16(rdram, mem::section_grid_heap_short) = 0;
        mem_u16(rdram, mem::section_grid_flush_request) = 1;
        mem_u16(rdram, mem::section_grid_trigger_cooldown) = trigger_quiet;
        mem_u16(rdram, mem::section_grid_frame_skip) = skip_frames;
    }
    abi::ret(ctx, trigger ? 1 : 0);
}

GAME_FUNC(CheckFightHeap) {
    const HeapState h = heap_state(rdram, ctx);
    const bool quiet = cooling(rdram, mem::section_grid_fight_cooldown);
    if (mem_u16(rdram, mem::streaming_hold) != 0 || quiet || h.blocks < fragmented_blocks ||
        !(h.free > ld(rdram, mem::section_grid_fight_free_limit)) || !(h.largest < ld(rdram, mem::section_grid_fight_block_limit))) {
        abi::ret(ctx, 0);
        return;
    }
    mem_u16(rdram, mem::section_grid_fight_cooldown) = trigger_quiet;
    mem_u16(rdram, mem::section_grid_frame_skip) = skip_frames;
    abi::call_at(rdram, ctx, fn::UnloadAllActorResources, {});
    abi::ret(ctx, 1);
}

}  // namespace game
