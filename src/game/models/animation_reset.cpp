// Restarting a model's animation: the least body until the animation code of this folder
// takes its place. It restarts the frame counter and hands each channel of every linked
// animation record to the channel reset at 0x80096E60.
#include "abi.h"
#include "models/models.h"
#include "recomp/memory.h"
#include "recomp/sections.h"

namespace game {

GAME_FUNC(ResetModelAnimation) {
    const uint32_t instance = abi::a0(ctx);
    recomp::mem_u16(rdram, instance + 0x1F8) = 1;
    for (uint32_t record = recomp::mem_u32(rdram, instance + 0x004); record != 0;
         record = recomp::mem_u32(rdram, record + 0x10)) {
        const uint32_t channels = recomp::mem_u32(rdram, record + 0x14);
        const int32_t count = recomp::mem_s32(rdram, recomp::mem_u32(rdram, record + 0x20) + 0x4);
        for (int32_t j = 0; j < count; j++)
            abi::call_at(rdram, ctx, models::reset_channel_tracks, {channels + 24u * static_cast<uint32_t>(j)});
    }
}

}  // namespace game
