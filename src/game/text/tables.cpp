// Text tables. A block is read from the cartridge, unpacked into its data block and its texts
// restored in place; the table points at each text, one byte past its length byte.
//
// The block comes from the cartridge or an asset override, so nothing in it is trusted: the
// unpacking is bounded by the header's length, the count is cut to the entries that lie
// whole inside what was unpacked (an entry of length 0, which cannot hold its zero, ends the
// walk), a text without its zero gets one in its last byte, and a table of no texts still has
// one element pointing into its data block, so that FreeTextTable finds the block again.
#include "memory/prelude.h"
#include "assets/assets.h"
#include "heap/heap.h"
#include "loader/loader.h"
#include "text/text.h"
#include "memory/memory.h"

namespace game {
namespace {

using recomp::mem_u16;
using recomp::mem_u32;
using recomp::mem_u8;

constexpr uint32_t kTextOffset = 3;  // count (2) and the first length byte

void rom_read(uint8_t* rdram, recomp_context* ctx, uint32_t dst, uint32_t address, uint32_t size) {
    call_game(rdram, ctx, RomRead, {dst, address, size, 1, mem::table_tag, 0});
}

// The number of entries that lie whole inside the `produced` bytes of data, at most `count`.
uint32_t entries_that_fit(uint8_t* rdram, uint32_t data, uint32_t produced, uint32_t count) {
    uint32_t cursor = 2, n = 0;
    while (n < count && cursor < produced) {
        const uint32_t length = mem_u8(rdram, data + cursor);
        if (length == 0 || length > produced - cursor - 1) break;
        cursor += length + 1;
        n++;
    }
    return n;
}

}  // namespace

GAME_FUNC(LoadTextTable) {
    const uint32_t address = abi::a0(ctx), size = abi::a1(ctx);
    uint32_t unpacked_length;
    {
        StackFrame frame(ctx, text::table_header_size);
        rom_read(rdram, ctx, frame.base(), address, text::table_header_size);
        unpacked_length = mem_u16(rdram, frame.base());
    }
    // A block of at least one byte, so that even an empty table has a data block to free.
    const uint32_t data = heap_alloc(rdram, ctx, unpacked_length > 0 ? unpacked_length : 1, mem::table_tag, 0);
    const uint32_t packed = heap_alloc(rdram, ctx, size, mem::table_tag, 0);
    unpack::Result r{0, 0};
    if (packed != 0) {
        rom_read(rdram, ctx, packed, address, size);
        // The stream is what follows the 2-byte header inside the copy.
        r = unpack::lzo1x(rdram, packed + 2, size > 2 ? size - 2 : 0, data, unpacked_length);
    }
    heap_free(rdram, ctx, packed, mem::table_tag, 0);

    const uint32_t produced = r.out_len < unpacked_length ? r.out_len : unpacked_length;
    const uint32_t count = produced >= 2 ? mem_u16(rdram, data) : 0;
    const uint32_t n = entries_that_fit(rdram, data, produced, count);
    const uint32_t table = heap_alloc(rdram, ctx, 4 * (n > 0 ? n : 1), mem::table_tag, 0);
    mem_u32(rdram, table) = data + kTextOffset;
    uint32_t cursor = data + 2;
    for (uint32_t i = 0; i < n; i++) {
        const uint32_t length = mem_u8(rdram, cursor), text_at = cursor + 1;
        mem_u32(rdram, table + 4 * i) = text_at;
        abi::call(UnscrambleText, rdram, ctx, text_at, text::table_select_a, text::table_select_b, length);
        bool ended = false;
        for (uint32_t k = 0; k < length && !ended; k++) ended = mem_u8(rdram, text_at + k) == 0;
        if (!ended) mem_u8(rdram, text_at + length - 1) = 0;
        abi::call(UnescapeText, rdram, ctx, text_at);
        cursor += length + 1;
    }
    abi::ret(ctx, table);
}

GAME_FUNC(FreeTextTable) {
    const uint32_t table = abi::a0(ctx);
    heap_free(rdram, ctx, mem_u32(rdram, table) - kTextOffset, mem::table_tag, 0);
    heap_free(rdram, ctx, table, mem::table_tag, 0);
}

GAME_FUNC(LoadTextScreen) {
    const uint32_t table =
        abi::call(LoadTextTable, rdram, ctx, text::main_table_rom, text::main_table_end - text::main_table_rom);
    mem_u32(rdram, mem::text_table) = table;
    mem_u32(rdram, mem::main_table_copy) = table;
    for (const text::TextGroup& g : text::main_groups) mem_u32(rdram, g.word) = table + 4 * g.first;
}

GAME_FUNC(func_8008374C) {
    const uint32_t table = mem_u32(rdram, mem::text_table);
    if (table == 0) return;
    abi::call(FreeTextTable, rdram, ctx, table);
    for (const uint32_t word : {mem::main_table_copy, mem::text_table, mem::texts_88, mem::texts_95})
        mem_u32(rdram, word) = 0;
}

}  // namespace game
