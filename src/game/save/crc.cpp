#include <cstring>

#include "memory/prelude.h"
#include "crash/crash.h"
#include "heap/heap.h"
#include "platform/cpu.h"
#include "save/save.h"
#include "memory/memory.h"

namespace game {
namespace crc {
namespace {

uint32_t entry(uint32_t i) { return standard_table()[i & 0xFFu]; }

// The address of the block's last whole word; a block shorter than a word has none.
bool last_word(uint32_t block, uint32_t size, uint32_t* address) {
    if (size < 4) return false;
    *address = block + (size & ~3u) - 4;
    return true;
}
}  // namespace

uint32_t words(uint8_t* rdram, recomp_context* ctx, uint32_t block, uint32_t size) {
    const uint32_t table = recomp::mem_u32(rdram, mem::crc_table_pointer);
    if (block == 0 || table == 0) crash_from(rdram, ctx, fn::Crc32Words);
    // The table is read where the game keeps it; its host offset is fixed for the whole run.
    const uint32_t* t = &recomp::mem_u32(rdram, table);
    const uint32_t n = size >> 2;
    if (n == 0) return 0;
    const uint32_t* w = &recomp::mem_u32(rdram, block);
    // The faster routes stand in for the table only while it holds what BuildCrcTable wrote,
    // and read whole words only where the console could.
    if (n < 8 || (block & 3u) != 0 || (table & 3u) != 0 || std::memcmp(t, standard_table(), 1024) != 0)
        return words_plain(t, w, n);
    static const bool folded = platform::cpu_features().pclmul;
    return folded ? words_folded(w, n) : words_sliced(w, n);
}

}  // namespace crc

using abi::a0;
using abi::a1;

GAME_FUNC(CrcTableEntry) { abi::ret(ctx, crc::entry(a0(ctx))); }

GAME_FUNC(Crc32Words) { abi::ret(ctx, crc::words(rdram, ctx, a0(ctx), a1(ctx))); }

GAME_FUNC(BuildCrcTable) {
    if (recomp::mem_u32(rdram, mem::crc_table_pointer) != 0) return;
    const uint32_t table = heap_alloc(rdram, ctx, 1024, mem::crc_table_tag, 0);
    for (uint32_t i = 0; i < 256; i++) recomp::mem_u32(rdram, table + 4 * i) = crc::entry(i);
    recomp::mem_u32(rdram, mem::crc_table_pointer) = table;
}

GAME_FUNC(FreeCrcTable) {
    const uint32_t table = recomp::mem_u32(rdram, mem::crc_table_pointer);
    if (table == 0) return;
    heap_free(rdram, ctx, table, mem::crc_table_tag, 0);
    recomp::mem_u32(rdram, mem::crc_table_pointer) = 0;
}

// The seal makes the whole block divisible by the polynomial; it carries an offset of 8.
GAME_FUNC(SealBufferCrc) {
    const uint32_t block = a0(ctx), size = a1(ctx);
    uint32_t last = 0;
    const bool has_word = crc::last_word(block, size, &last);
    if (has_word) recomp::mem_u32(rdram, last) = 0;
    const uint32_t c = crc::words(rdram, ctx, block, size);
    if (has_word) recomp::mem_u32(rdram, last) = c + 8;
}

GAME_FUNC(VerifyBufferCrc) {
    const uint32_t block = a0(ctx), size = a1(ctx);
    uint32_t last = 0;
    if (crc::last_word(block, size, &last)) recomp::mem_u32(rdram, last) -= 8;
    abi::ret(ctx, crc::words(rdram, ctx, block, size) == 0 ? 1u : 0u);
}

}  // namespace game
