// The least bodies of two routines the particle system calls, until this folder's model
// item and display-list code takes their place: the release of a kind-1 (texture) item and
// the preparation of a mesh texture, without its texel and palette animation.
#include "abi.h"
#include "assets/assets.h"
#include "gfx/gfx.h"
#include "heap/heap.h"
#include "models/models.h"
#include "recomp/memory.h"

namespace game {

namespace {

// The texture's separately allocated buffer copy, when its data says it has one.
void free_buffer_copy(uint8_t* rdram, recomp_context* ctx, uint32_t item) {
    const uint32_t data = recomp::mem_u32(rdram, item + 0x10);
    if ((recomp::mem_u16(rdram, data + 2) & 0x100) != 0 && recomp::mem_u16(rdram, data) < 2)
        heap_free(rdram, ctx, recomp::mem_u32(rdram, item + 0x0C), assets::module_tag, 0);
}

}  // namespace

GAME_FUNC(FreeBundleItem) {
    assets::release_item(rdram, ctx, abi::a0(ctx), 1, 0x10, assets::module_tag, free_buffer_copy);
}

GAME_FUNC(PrepareMeshTextures) {
    const uint32_t gfx = abi::a0(ctx), item = abi::a1(ctx);
    const uint32_t data = recomp::mem_u32(rdram, item + 0x10);
    const uint32_t list = recomp::mem_u32(rdram, data + 8);
    uint32_t end = gfx;
    if (list != 0) {
        recomp::mem_u32(rdram, end) = 0xDE000000;
        recomp::mem_u32(rdram, end + 4) = abi::call_at(rdram, ctx, models::virtual_to_physical, {list});
        end += 8;
    } else {
        end = abi::call(BuildTextureUpload, rdram, ctx, gfx, item);
    }
    recomp::mem_u32(rdram, models::current_texture) = item;
    abi::ret(ctx, end);
}

}  // namespace game
