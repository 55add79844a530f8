// RomRead until the loader thread exists: copies straight from the booted cartridge image and
// returns as a waiting read would. The alignment rules are the loader's.
#include "abi.h"
#include "crash/crash.h"
#include "loader/loader.h"
#include "recomp/games.h"
#include "recomp/memory.h"

namespace game {

GAME_FUNC(RomRead) {
    const uint32_t dst = abi::a0(ctx), address = abi::a1(ctx), length = abi::a2(ctx);
    if ((dst & 7u) != 0 || (address & 1u) != 0 || (length & 1u) != 0) crash_from(rdram, ctx, 0x80092EF4);
    const std::vector<uint8_t>& rom = recomp::rom_image();
    const uint32_t offset = (address & 0x1FFFFFFFu) - 0x10000000u;
    for (uint32_t i = 0; i < length; i++) {
        const uint64_t at = static_cast<uint64_t>(offset) + i;
        recomp::mem_u8(rdram, dst + i) = at < rom.size() ? rom[at] : 0;
    }
    abi::ret(ctx, 0);
}

}  // namespace game
