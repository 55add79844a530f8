// The least body of PrepareMeshTextures, which the particle system calls, until the model
// display-list code takes its place: the texture's prebuilt display list or its upload, and
// the record noted as the current texture. The texel and palette animation is not done here.
#include "abi.h"
#include "gfx/gfx.h"
#include "models/models.h"
#include "recomp/memory.h"

namespace game {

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
