#include "memory/prelude.h"
#include "libs/si/si.h"
#include "os/os.h"
#include "memory/memory.h"

namespace game {
using recomp::mem_u32;

GAME_FUNC(__osSiCreateAccessQueue) {
    mem_u32(rdram, mem::serial_created) = 1;
    abi::call_at(rdram, ctx, fn::osCreateMesgQueue_recomp, {mem::libs_serial_queue, mem::libs_serial_buffer, 1});
    abi::call_at(rdram, ctx, fn::osSendMesg_recomp, {mem::libs_serial_queue, 0, 0});
}

GAME_FUNC(__osSiGetAccess) {
    if (mem_u32(rdram, mem::serial_created) == 0) __osSiCreateAccessQueue(rdram, ctx);
    StackFrame locals(ctx, 8);
    abi::call_at(rdram, ctx, fn::osRecvMesg_recomp, {mem::libs_serial_queue, locals.base(), 1});
}

GAME_FUNC(__osSiRelAccess) { abi::call_at(rdram, ctx, fn::osSendMesg_recomp, {mem::libs_serial_queue, 0, 0}); }

GAME_FUNC(osAfterPreNMI) {
    // The library's step sets the signal processor's program counter, which the runtime does
    // not model.
    abi::ret(ctx, 0);
}

// The cartridge interface's registers lie outside the memory this system backs: both calls
// answer as a busy interface would and touch nothing.
GAME_FUNC(osPiRawReadIo) { abi::ret(ctx, 0xFFFFFFFFu); }
GAME_FUNC(osPiRawWriteIo) { abi::ret(ctx, 0xFFFFFFFFu); }

}  // namespace game
