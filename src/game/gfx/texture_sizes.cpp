// Texture format sizes and mip-level dimensions.
#include "memory/prelude.h"
#include "crash/crash.h"
#include "gfx/gfx.h"
#include "memory/memory.h"

namespace game {

// Gives whole bytes per texel, or -1 for the half-byte formats 5 to 7, which TextureLevelBytes
// handles separately.
GAME_FUNC(func_80093748) {
    static constexpr int32_t kCodes[9] = {2, 2, 1, 1, 1, -1, -1, -1, 4};
    const int16_t format = static_cast<int16_t>(abi::a0(ctx));
    if (format < 0 || format > 8) crash_from(rdram, ctx, fn::func_80093748);
    abi::ret(ctx, static_cast<uint32_t>(kCodes[format]));
}

// Halves a side, rounding down to even except at 1: 32 gives 16, 6 gives 2, 1 gives 0.
GAME_FUNC(func_80093824) {
    const int32_t n = static_cast<int32_t>(abi::a0(ctx));
    const int32_t half = n >> 1;
    abi::ret(ctx, static_cast<uint32_t>((half != 1 && (n & 2)) ? half - 1 : half));
}

}  // namespace game
