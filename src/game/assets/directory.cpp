// The asset directory on the cartridge: its header, entries and the tables made at boot.
#include "assets/assets.h"
#include "memory/prelude.h"
#include "crash/crash.h"
#include "heap/heap.h"
#include "loader/loader.h"
#include "util/util.h"
#include "memory/memory.h"
#include "memory/records/engine.h"

namespace game {
namespace {

using recomp::mem_s16;
using recomp::mem_u32;

// Reads the numbered asset directory from the cartridge and sets up the tables the loader keeps
// per id. InitAssetDirectory must run first: it stores the directory address that read_entry
// starts from, the count, and the loaded-item table that GetLoadedAsset indexes. Type and entry
// queries go back to the cartridge on each call, through read_entry, while the count and loaded
// items come from game memory.
void rom_read(uint8_t* rdram, recomp_context* ctx, uint32_t dst, uint32_t address, uint32_t length, uint32_t line) {
    call_game(rdram, ctx, RomRead, {dst, address, length, 1, mem::rom_tag, line});
}

// Reads the directory header and, for an id inside it, the entry into `buffer`: its type, or -1.
int32_t read_entry(uint8_t* rdram, recomp_context* ctx, uint32_t buffer, int32_t id, uint32_t header_line,
                   uint32_t entry_line) {
    // The header lands in a frame on the console stack, since RomRead is given a game address to
    // write to.
    StackFrame frame(ctx, 16);
    const uint32_t dir = mem_u32(rdram, mem::directory);
    rom_read(rdram, ctx, frame.base(), dir, 8, header_line);
    const uint32_t count = mem_u32(rdram, frame.base() + mem::asset_directory::count);
    // With a count of 10, id 9 is read and id 10 gives -1. In that case the buffer is left as it
    // was.
    if (id < 0 || static_cast<uint32_t>(id) >= count) return -1;
    rom_read(rdram, ctx, buffer, dir + mem::asset_directory::entries + mem::asset_dir_entry::size * static_cast<uint32_t>(id),
             mem::asset_dir_entry::size, entry_line);
    return mem_s16(rdram, buffer + mem::asset_dir_entry::kind);
}

}  // namespace

GAME_FUNC(InitAssetDirectory) {
    // Taken out first: the calls below reuse the argument registers.
    const uint32_t dir = abi::a0(ctx), base = abi::a1(ctx);
    mem_u32(rdram, mem::data_base) = base;
    mem_u32(rdram, mem::directory) = dir;
    uint32_t count;
    {
        StackFrame frame(ctx, 16);
        rom_read(rdram, ctx, frame.base(), dir, 8, 252);
        count = mem_u32(rdram, frame.base() + mem::asset_directory::count);
    }
    mem_u32(rdram, mem::assets_count) = count;
    // One word per id here and one byte per id for the holders: 100 assets take 400 and 100 bytes.
    const uint32_t loaded = heap_alloc(rdram, ctx, count * 4, mem::module_tag, 0);
    const uint32_t holders = heap_alloc(rdram, ctx, count, mem::module_tag, 0);
    // Cleared so that an id not yet loaded reads as 0 in GetLoadedAsset.
    abi::call(memset, rdram, ctx, loaded, 0, count * 4);
    abi::call(memset, rdram, ctx, holders, 0, count);
    mem_u32(rdram, mem::loaded_table) = loaded;
    mem_u32(rdram, mem::holder_table) = holders;
    for (int k = 0; k < assets::kinds; k++) {
        mem_u32(rdram, mem::stat_bytes + 4u * k) = 0;
        mem_u32(rdram, mem::stat_items + 4u * k) = 0;
    }
}

GAME_FUNC(GetAssetCount) { abi::ret(ctx, mem_u32(rdram, mem::assets_count)); }

GAME_FUNC(GetAssetType) {
    const int32_t id = static_cast<int32_t>(abi::a0(ctx));
    // Scratch room for the entry, of which just the type is given back.
    StackFrame frame(ctx, 16);
    abi::ret(ctx, static_cast<uint32_t>(read_entry(rdram, ctx, frame.base(), id, 446, 454)));
}

GAME_FUNC(ReadAssetEntry) {
    const uint32_t buffer = abi::a0(ctx);
    const int32_t id = static_cast<int32_t>(abi::a1(ctx));
    // The buffer must be 8-byte aligned; an address ending in 4 stops the game here, before any
    // read.
    if (buffer & 7u) crash_from(rdram, ctx, fn::ReadAssetEntry);
    abi::ret(ctx, static_cast<uint32_t>(read_entry(rdram, ctx, buffer, id, 476, 488)));
}

GAME_FUNC(GetLoadedAsset) {
    // The id is used as a plain index, so it has to be below the asset count.
    const uint32_t id = abi::a0(ctx);
    abi::ret(ctx, mem_u32(rdram, mem_u32(rdram, mem::loaded_table) + 4 * id));
}

}  // namespace game
