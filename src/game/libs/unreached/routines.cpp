// The bodies of the unreached library routines. Those that would reach hardware this
// system does not have do nothing: the cartridge bus, the debug interface and the
// signal processor's registers are not in console memory, the runtime ends the program on
// any change of the status register's interrupt bits, and the host-I/O server is never
// started.
#include "memory/prelude.h"
#include "libs/unreached/unreached.h"
#include "recomp/memory.h"
#include "recomp/sections.h"
#include "memory/memory.h"

namespace game {

GAME_FUNC(func_800B7034) {
    const uint32_t text = abi::a0(ctx);
    uint32_t n = 0;
    while (recomp::mem_u8(rdram, text + n) != 0) n++;
    abi::ret(ctx, n + 1);
}

GAME_FUNC(__osGetSR) { abi::ret(ctx, static_cast<uint32_t>(recomp::cop0_status_read(ctx))); }

GAME_FUNC(func_800BF5C0) { abi::ret(ctx, recomp::mem_u32(rdram, mem::link_word)); }

#define UNREACHED(name) \
    GAME_FUNC(name) {}
UNREACHED(func_800B5E90)
UNREACHED(func_800B5EC4)
UNREACHED(func_800B5EF0)
UNREACHED(func_800B5F24)
UNREACHED(func_800B5F5C)
UNREACHED(func_800B5F90)
UNREACHED(func_800B60E0)
UNREACHED(func_800B6158)
UNREACHED(func_800B6230)
UNREACHED(func_800B63A8)
UNREACHED(func_800B63E4)
UNREACHED(func_800B64F4)
UNREACHED(func_800B65DC)
UNREACHED(func_800B66C4)
UNREACHED(func_800B6854)
UNREACHED(func_800B691C)
UNREACHED(func_800B698C)
UNREACHED(func_800B6BA8)
UNREACHED(func_800B6CA4)
UNREACHED(func_800B6E04)
UNREACHED(osCreatePiManager)
UNREACHED(func_800B713C)
UNREACHED(func_800B71F0)
UNREACHED(func_800B73F8)
UNREACHED(func_800B7478)
UNREACHED(func_800B7590)
UNREACHED(func_800B76A8)
UNREACHED(func_800B7788)
UNREACHED(func_800B7904)
UNREACHED(func_800B7A7C)
UNREACHED(func_800B7CB0)
UNREACHED(func_800B95AC)
UNREACHED(func_800B9690)
UNREACHED(func_800BD0D0)
UNREACHED(func_800BDC3C)
UNREACHED(func_800BE790)
UNREACHED(func_800BEA3C)
UNREACHED(func_800C0CF0)
#undef UNREACHED

}  // namespace game
