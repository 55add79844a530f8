// The game's side of the Controller Pak: each wrapper takes the controller lock around one
// library call, converts names between text and card character codes and narrows the code
// to a byte; and the controller queries that share the lock.
#include "memory/prelude.h"
#include "consoleos/controllers.h"
#include "controller/controller.h"
#include "libs/memory/memory.h"
#include "os/os.h"
#include "memory/memory.h"
#include "memory/records/libs.h"
#include "memory/records/pak_screens.h"

namespace game {
using recomp::mem_u16;
using recomp::mem_u32;
using recomp::mem_u8;
using namespace controller;
namespace cr = mem::controller_record;
namespace cs = consoleos::os_cont_status;
namespace ns = mem::note_state;
namespace ps = mem::pfs_state;

namespace {

// Card codes run from 0 to 65, so the character table is read at 66 places; a character not found
// there becomes code 15.
constexpr uint32_t last_code = 65, unknown_code = 15;

// One library call under the lock, with its code narrowed to a byte.
template <typename Body>
uint32_t locked(uint8_t* rdram, recomp_context* ctx, Body&& body) {
    // The lock holds a single message, so the body must not take it again or call a wrapper that
    // does.
    take_lock(rdram, ctx);
    const uint32_t code = body();
    release_lock(rdram, ctx);
    return code & 0xFF;
}

// The controller query into four status records at `status`.
void query_status(uint8_t* rdram, recomp_context* ctx, uint32_t status) {
    // The caller must already hold the lock, since the serial queue is shared. The order is fixed:
    // start the query, block until its completion message arrives, then copy the results out.
    abi::call_at(rdram, ctx, fn::osContStartQuery_recomp, {mem::controller_serial_queue});
    abi::call_at(rdram, ctx, fn::osRecvMesg_recomp, {mem::controller_serial_queue, 0, 1});
    abi::call_at(rdram, ctx, fn::osContGetQuery_recomp, {status});
}

// The three initialisers differ only in the library routine: each takes the serial queue, the
// channel's handle and the channel number, so the routine's address is passed in.
uint32_t init_with(uint8_t* rdram, recomp_context* ctx, uint32_t routine, uint32_t channel) {
    channel &= 0xFF;
    return locked(rdram, ctx,
                  [&] { return abi::call_at(rdram, ctx, routine, {mem::controller_serial_queue, pak_handle(rdram, channel), channel}); });
}

// Writes exactly count codes and no terminator. Places past the end of the text get 0: "AB" with a
// count of 4 gives two codes and then 0, 0, while a longer text is cut at count.
void codes_from_text(uint8_t* rdram, recomp_context* ctx, uint32_t out, uint32_t text, uint32_t count) {
    const uint32_t n = abi::call(game::strlen, rdram, ctx, text) & 0xFF;
    for (uint32_t i = 0; i < count; i++) {
        uint8_t code = 0;
        if (i < n) {
            const uint8_t c = mem_u8(rdram, text + i);
            code = unknown_code;
            // Linear search for the character; the first match wins, and without one the code
            // stays at unknown_code.
            for (uint32_t k = 0; k <= last_code; k++) {
                if (mem_u8(rdram, mem::pak_characters + k) == c) {
                    code = static_cast<uint8_t>(k);
                    break;
                }
            }
        }
        mem_u8(rdram, out + i) = code;
    }
}

void text_from_codes(uint8_t* rdram, uint32_t out, uint32_t codes, uint32_t count) {
    for (uint32_t i = 0; i < count; i++) {
        const uint8_t code = mem_u8(rdram, codes + i);
        // The bound keeps the lookup inside the table: code 65 is still looked up, 66 and above
        // show as an asterisk.
        mem_u8(rdram, out + i) = code <= last_code ? mem_u8(rdram, mem::pak_characters + code) : static_cast<uint8_t>('*');
    }
    // The terminator goes after the last character, so out needs count + 1 bytes.
    mem_u8(rdram, out + count) = 0;
}

}  // namespace

GAME_FUNC(IsControllerPresent) {
    const uint32_t channel = abi::a0(ctx) & 0xFF;
    StackFrame locals(ctx, 16);
    take_lock(rdram, ctx);
    query_status(rdram, ctx, locals.base());
    release_lock(rdram, ctx);
    // Only the no-response bit is tested, not the type, so whatever answers on the channel counts
    // as present. For channel 2 the error byte is at offset 11.
    abi::ret(ctx, (mem_u8(rdram, locals.base() + 4 * channel + 3) & 0x08) == 0 ? 1 : 0);
}

GAME_FUNC(PakInitFileSystem) { abi::ret(ctx, init_with(rdram, ctx, fn::osPfsInitPak, abi::a0(ctx))); }
GAME_FUNC(PakInitRumble) { abi::ret(ctx, init_with(rdram, ctx, fn::osMotorInit_recomp, abi::a0(ctx))); }
GAME_FUNC(PakInitTransfer) { abi::ret(ctx, init_with(rdram, ctx, fn::osGbpakInit, abi::a0(ctx))); }

// Tries the channel as a file-system pak first and probes for other accessories only on code 11.
// The lock is taken separately inside each step, so it must not be held around this call.
GAME_FUNC(OpenControllerPak) {
    const uint32_t channel = abi::a0(ctx) & 0xFF;
    uint32_t result = abi::call(game::PakInitFileSystem, rdram, ctx, channel);
    if (result == 11) {
        // The transfer probe runs only if the rumble one failed. If either gives 0 the result
        // stays 11; if both fail it becomes 10.
        if (abi::call(game::PakInitRumble, rdram, ctx, channel) != 0 &&
            abi::call(game::PakInitTransfer, rdram, ctx, channel) != 0)
            result = 10;
        // The probes were given the same handle, so the file-system set-up is run on it once more
        // at the end. Its code is dropped and the caller gets the one chosen above.
        abi::call(game::PakInitFileSystem, rdram, ctx, channel);
    }
    abi::ret(ctx, result);
}

GAME_FUNC(PakGetFreeBytes) {
    const uint32_t out = abi::a0(ctx), channel = abi::a1(ctx) & 0xFF;
    StackFrame locals(ctx, 8);
    const uint32_t code = locked(rdram, ctx, [&] {
        const uint32_t r = abi::call_at(rdram, ctx, fn::osPfsFreeBlocks, {pak_handle(rdram, channel), locals.base()});
        // Gives bytes, where PakGetFreePages gives pages; 123 free pages are 31488, which fits the
        // 16 bits.
        mem_u16(rdram, out) = r == 0 ? static_cast<uint16_t>(mem_u32(rdram, locals.base())) : 0;
        return r;
    });
    abi::ret(ctx, code);
}

namespace {
// Create or find: the name and extension converted to card codes, then one library call
// (address, the handle, the codes and the rest); the file number comes back as a byte.
void named_call(uint8_t* rdram, recomp_context* ctx, uint32_t routine, bool with_size) {
    const uint32_t out = abi::a0(ctx), name = abi::a1(ctx), ext = abi::a2(ctx);
    const uint32_t company = abi::a3(ctx) & 0xFFFF, game_code = abi::arg(rdram, ctx, 4);
    const uint32_t size = with_size ? abi::arg(rdram, ctx, 5) & 0xFFFF : 0;
    // The size, when present, takes stack argument 5 and pushes the channel to 6.
    const uint32_t channel = abi::arg(rdram, ctx, with_size ? 6 : 5) & 0xFF;
    StackFrame locals(ctx, 32);
    // The 32-byte frame holds 16 name codes at 0, 4 extension codes at 16 and the file number word
    // at 24.
    const uint32_t codes = locals.base(), ext_codes = locals.base() + 16, file = locals.base() + 24;
    const uint32_t code = locked(rdram, ctx, [&] {
        codes_from_text(rdram, ctx, codes, name, 16);
        codes_from_text(rdram, ctx, ext_codes, ext, 4);
        const uint32_t pfs = pak_handle(rdram, channel);
        const uint32_t r = with_size ? abi::call_at(rdram, ctx, routine, {pfs, company, game_code, codes, ext_codes, size, file})
                                     : abi::call_at(rdram, ctx, routine, {pfs, company, game_code, codes, ext_codes, file});
        // File number 0 can be a real file, so callers must check the returned code before using
        // this byte.
        mem_u8(rdram, out) = r == 0 ? static_cast<uint8_t>(mem_u32(rdram, file)) : 0;
        return r;
    });
    abi::ret(ctx, code);
}
}  // namespace

GAME_FUNC(PakCreateFile) { named_call(rdram, ctx, fn::osPfsAllocateFile, true); }
GAME_FUNC(PakFindFile) { named_call(rdram, ctx, fn::osPfsFindFile, false); }

GAME_FUNC(PakGetFileState) {
    const uint32_t out = abi::a0(ctx), channel = abi::a1(ctx) & 0xFF, file = abi::a2(ctx);
    StackFrame locals(ctx, 32);
    const uint32_t state = locals.base();  // size, game code, company code, extension, name
    const uint32_t code = locked(rdram, ctx, [&] {
        const uint32_t r = abi::call_at(rdram, ctx, fn::osPfsFileState, {pak_handle(rdram, channel), file, state});
        if (r != 0) {
            // On failure the whole 32-byte description is cleared, so no stale name or size is
            // left for the caller.
            abi::call_at(rdram, ctx, fn::memset, {out, 0, 32});
            return r;
        }
        mem_u16(rdram, out + ns::size_field) = static_cast<uint16_t>(mem_u32(rdram, state + ps::file_size));
        mem_u16(rdram, out + ns::company) = mem_u16(rdram, state + ps::company);
        mem_u32(rdram, out + ns::game_code) = mem_u32(rdram, state + ps::game);
        // Sixteen characters and a terminator, 17 bytes in all, are written here.
        text_from_codes(rdram, out + ns::name, state + ps::name, 16);
        text_from_codes(rdram, out + ns::extension, state + ps::ext, 4);
        mem_u8(rdram, out + ns::extension + 1) = 0;  // the extension is shown by its first character
        return r;
    });
    abi::ret(ctx, code);
}

namespace {
// The game passes the buffer first and the channel last, while the library wants the handle first
// and the buffer last. The flag picks the direction: 1 writes to the pak, 0 reads from it.
void read_write(uint8_t* rdram, recomp_context* ctx, uint32_t flag) {
    const uint32_t buffer = abi::a0(ctx), file = abi::a1(ctx) & 0xFF;
    const uint32_t offset = abi::a2(ctx) & 0xFFFF, count = abi::a3(ctx) & 0xFFFF;
    const uint32_t channel = abi::arg(rdram, ctx, 4) & 0xFF;
    abi::ret(ctx, locked(rdram, ctx, [&] {
                 return abi::call_at(rdram, ctx, fn::osPfsReadWriteFile,
                                     {pak_handle(rdram, channel), file, flag, offset, count, buffer});
             }));
}
}  // namespace

GAME_FUNC(PakWriteFile) { read_write(rdram, ctx, 1); }
GAME_FUNC(PakReadFile) { read_write(rdram, ctx, 0); }

GAME_FUNC(IsPakPlugged) {
    const uint32_t channel = abi::a0(ctx) & 0xFF;
    StackFrame locals(ctx, 8);
    const uint32_t pattern = locals.base();
    mem_u8(rdram, pattern) = 0;
    take_lock(rdram, ctx);
    const uint32_t r = abi::call(consoleos::pak_store().is_plug, rdram, ctx, mem::controller_serial_queue, pattern);
    release_lock(rdram, ctx);
    // The pattern has one bit per channel: 0x05 means channels 0 and 2, so channel 2 gives 0x05 >>
    // 2 = 1, whose low bit is set. A failed call reports no pak whatever the pattern holds.
    abi::ret(ctx, r == 0 && ((mem_u8(rdram, pattern) >> channel) & 1) != 0 ? 1 : 0);
}

GAME_FUNC(IsControllerPakReady) {
    const uint32_t channel = abi::a0(ctx) & 0xFF;
    StackFrame locals(ctx, 16);
    take_lock(rdram, ctx);
    query_status(rdram, ctx, locals.base());
    const uint32_t s = locals.base() + cs::size * channel;
    const bool standard = (mem_u8(rdram, s + cs::error) & 0x0C) == 0 && (mem_u16(rdram, s + cs::type) & 0x1F07) == 5;
    // This flag is whatever earlier library calls left in the handle; no pak call is made here. It
    // is read before the lock is released, together with the query's results.
    const bool broken = (mem_u32(rdram, pak_handle(rdram, channel) + mem::pfs_handle::status) & mem::pfs_handle::id_broken) != 0;
    release_lock(rdram, ctx);
    abi::ret(ctx, standard && broken ? 1 : 0);
}

GAME_FUNC(SetStickDeadZone) {
    // (f32 x, f32 y, u8 channel): the floats travel in f12 and f14, the channel in a2.
    const uint32_t record = mem_u32(rdram, mem::records) + cr::size * (abi::a2(ctx) & 0xFF);
    // The floats' raw bits are copied as words, so no conversion takes place.
    mem_u32(rdram, record + cr::dead_x) = ctx->fpr[12].u32.lo;
    mem_u32(rdram, record + cr::dead_y) = ctx->fpr[14].u32.lo;
}

// The two conversions work on memory alone and take no lock; the count is cut to a byte, so at
// most 255 characters are handled.
GAME_FUNC(PakTextFromCodes) { text_from_codes(rdram, abi::a0(ctx), abi::a1(ctx), abi::a2(ctx) & 0xFF); }

GAME_FUNC(PakCodesFromText) { codes_from_text(rdram, ctx, abi::a0(ctx), abi::a1(ctx), abi::a2(ctx) & 0xFF); }

}  // namespace game
