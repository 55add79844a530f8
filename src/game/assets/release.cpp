// The release pattern shared by every kind's release routine.
#include "assets/assets.h"
#include "memory/prelude.h"
#include "heap/heap.h"
#include "memory/memory.h"

namespace game::assets {

void release_item(uint8_t* rdram, recomp_context* ctx, uint32_t item, int kind, int data_offset, uint32_t tag,
                  ReleaseOwn own) {
    const uint32_t before = abi::call(func_8008E974, rdram, ctx);
    // The kind's own parts go first, while the item, its data and the holder count are still
    // intact.
    if (own) own(rdram, ctx, item);
    const int32_t id = recomp::mem_s32(rdram, item);
    // A private copy frees its data directly, or the whole item if there is no separate data; a
    // shared one only gives up its hold.
    if (id == -1)
        heap_free(rdram, ctx, data_offset < 0 ? item : recomp::mem_u32(rdram, item + static_cast<uint32_t>(data_offset)),
                  tag, 0);
    else
        abi::call(ReleaseBundleItem, rdram, ctx, static_cast<uint32_t>(id));
    // A separate header belongs to this holder alone, so it goes even when others keep the data.
    if (data_offset >= 0) heap_free(rdram, ctx, item, tag, 0);
    const uint32_t after = abi::call(func_8008E974, rdram, ctx);
    recomp::mem_u32(rdram, mem::stat_bytes + 4u * static_cast<uint32_t>(kind)) -= before - after;
    recomp::mem_u32(rdram, mem::stat_items + 4u * static_cast<uint32_t>(kind)) -= 1;
}

}  // namespace game::assets
