/*
 * Runs the Controller Pak's repair, free-space and delete calls for one channel. Each finds the
 * channel's handle with pak_handle, holds the controller lock across its library calls and passes
 * the library's code back, 0 meaning success.
 */
#include "memory/prelude.h"
#include "controller/controller.h"
#include "memory/memory.h"
#include "memory/records/libs.h"

namespace game {
using recomp::mem_u16;
using recomp::mem_u32;
using recomp::mem_u8;
using namespace controller;
namespace cr = mem::controller_record;
namespace ps = mem::pfs_state;

namespace controller {
uint32_t pak_handle(uint8_t* rdram, uint32_t channel) {
    return mem_u32(rdram, mem::records) + cr::size * (channel & 0xFF) + cr::pfs;
}
}  // namespace controller

GAME_FUNC(PakCheck) {
    const uint32_t pfs = pak_handle(rdram, abi::a0(ctx));
    take_lock(rdram, ctx);
    const uint32_t status = abi::call_at(rdram, ctx, fn::osPfsRepairId, {pfs});
    release_lock(rdram, ctx);
    abi::ret(ctx, status & 0xFF);
}

GAME_FUNC(PakGetFreePages) {
    const uint32_t out = abi::a0(ctx), pfs = pak_handle(rdram, abi::a1(ctx));
    StackFrame locals(ctx, 8);
    mem_u32(rdram, locals.base()) = 0;
    take_lock(rdram, ctx);
    const uint32_t status = abi::call_at(rdram, ctx, fn::osPfsFreeBlocks, {pfs, locals.base()});
    release_lock(rdram, ctx);
    // The library reports free bytes and a page is 256 of them: 31488 bytes give 123 pages. A
    // failed call also gives 0, so only the status tells a full pak from an error.
    mem_u8(rdram, out) = status == 0 ? static_cast<uint8_t>(mem_u32(rdram, locals.base()) / 256u) : 0;
    abi::ret(ctx, status & 0xFF);
}

GAME_FUNC(PakDeleteFile) {
    const uint32_t pfs = pak_handle(rdram, abi::a0(ctx)), file = abi::a1(ctx);
    StackFrame locals(ctx, 32);
    const uint32_t state = locals.base();  // size, game code, company code, extension, name
    take_lock(rdram, ctx);
    // Deletion goes by company, game code, name and extension, not by file number, so the file's
    // state is read first, under the same lock.
    abi::call_at(rdram, ctx, fn::osPfsFileState, {pfs, file, state});
    const uint32_t status = abi::call_at(rdram, ctx, fn::osPfsDeleteFile,
                                         {pfs, mem_u16(rdram, state + ps::company), mem_u32(rdram, state + ps::game), state + ps::name, state + ps::ext});
    release_lock(rdram, ctx);
    abi::ret(ctx, status);
}

}  // namespace game
