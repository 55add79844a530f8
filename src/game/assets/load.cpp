// LoadBundleItem: entry, read, unpack, relocate and set up, shared by holder counts.
#include <cstring>

#include "assets/assets.h"
#include "assets/hooks.h"
#include "memory/prelude.h"
#include "crash/crash.h"
#include "heap/heap.h"
#include "loader/loader.h"
#include "recomp/sections.h"
#include "memory/memory.h"
#include "memory/records/engine.h"

namespace game {
namespace {

using recomp::mem_s32;
using recomp::mem_s8;
using recomp::mem_u32;
using recomp::mem_u8;
namespace A = assets;

// Sampled before and after a load; the difference is what the load adds to its kind's byte
// statistics.
uint32_t bytes_in_use(uint8_t* rdram, recomp_context* ctx) { return abi::call(func_8008E974, rdram, ctx); }

// One 4-byte address per id here, one count byte per id in the holder table. Neither function
// checks the range, so the id must have passed valid_id or come from a loaded item.
uint32_t loaded_slot(uint8_t* rdram, int32_t id) { return mem_u32(rdram, mem::loaded_table) + 4u * static_cast<uint32_t>(id); }
uint32_t holder_slot(uint8_t* rdram, int32_t id) { return mem_u32(rdram, mem::holder_table) + static_cast<uint32_t>(id); }
bool valid_id(uint8_t* rdram, int32_t id) { return id >= 0 && static_cast<uint32_t>(id) < mem_u32(rdram, mem::assets_count); }

// Calls the kind's handler from one of the two tables; an empty slot means the kind has none.
void run_handler(uint8_t* rdram, recomp_context* ctx, uint32_t table, int kind, uint32_t x0, uint32_t x1) {
    // The kind must already be below the table size. The table holds console addresses, which are
    // turned into callable functions before the call.
    const uint32_t f = mem_u32(rdram, table + 4u * static_cast<uint32_t>(kind));
    if (f != 0) abi::call(recomp::get_function(f), rdram, ctx, x0, x1);
}

// Another shared holder: the count byte rises unless the edition counts past 127 itself.
void add_holder(uint8_t* rdram, int32_t id) {
    // The count is a signed byte: a 128th holder would turn 127 into -128, which ReleaseBundleItem
    // takes for no holders at all. When the hook returns true the byte is left alone.
    if (hooks::assets::extra_holder(rdram, id)) return;
    mem_s8(rdram, holder_slot(rdram, id)) = static_cast<int8_t>(mem_s8(rdram, holder_slot(rdram, id)) + 1);
}

// Clears console bytes [at, at + n): whole words at once where the range covers them (a
// word's four bytes are the same host bytes in either order).
void zero_bytes(uint8_t* rdram, uint32_t at, uint32_t n) {
    // Single bytes up to the next word boundary, then whole words, then the rest. With an address
    // ending in 2 and n = 9 that is 2 bytes, one word and 3 bytes.
    uint32_t i = 0;
    for (; i < n && ((at + i) & 3) != 0; i++) mem_u8(rdram, at + i) = 0;
    const uint32_t words = (n - i) / 4;
    if (words != 0) std::memset(&mem_u32(rdram, at + i), 0, 4u * words);
    for (i += 4 * words; i < n; i++) mem_u8(rdram, at + i) = 0;
}

void read_data(uint8_t* rdram, recomp_context* ctx, const uint32_t entry, uint32_t dst) {
    namespace dir = mem::asset_dir_entry;
    // Directory entries store offsets from the start of the bundle's data, so the base is added to
    // get the ROM address.
    const uint32_t address = mem_u32(rdram, mem::data_base) + mem_u32(rdram, entry + dir::offset);
    call_game(rdram, ctx, ReadBundleData,
              {address, mem_u32(rdram, entry + dir::stored), dst, mem_u32(rdram, entry + dir::unpacked),
               static_cast<uint32_t>(static_cast<int32_t>(recomp::mem_s16(rdram, entry + dir::packing)))});
}

}  // namespace

namespace assets {

// Reads the signed count byte with no range check, so the id must be valid.
int32_t holder_count(uint8_t* rdram, int32_t id) { return mem_s8(rdram, holder_slot(rdram, id)); }

uint32_t load_item(uint8_t* rdram, recomp_context* ctx, int32_t id) {
    return abi::call(LoadBundleItem, rdram, ctx, static_cast<uint32_t>(id));
}

// The load mode is global and LoadBundleItem does not reset it, so it is set just before the load;
// the mode stays shared afterwards.
uint32_t load_shared(uint8_t* rdram, recomp_context* ctx, int32_t id) {
    mem_s32(rdram, mem::load_mode) = 0;
    return load_item(rdram, ctx, id);
}

}  // namespace assets

// The mode holds for every later load until something sets it again, not just for the next one.
GAME_FUNC(SetBundleLoadPrivate) {
    mem_s32(rdram, mem::load_mode) = 1;
    abi::ret(ctx, 1);
}

GAME_FUNC(SetBundleLoadShared) {
    mem_s32(rdram, mem::load_mode) = 0;
    abi::ret(ctx, 0);
}

// Loads by id in one of two layouts. A single-block kind keeps header and data together, and all
// shared holders get the same address. Other kinds give each caller a new header and share only
// the data behind it. In shared mode the loaded and holder tables decide whether the ROM is read
// at all.
GAME_FUNC(LoadBundleItem) {
    const int32_t id = static_cast<int32_t>(abi::a0(ctx));
    hooks::assets::load_entry(rdram, ctx, id);
    const uint32_t before = bytes_in_use(rdram, ctx);
    if (!valid_id(rdram, id)) crash_from(rdram, ctx, fn::LoadBundleItem);

    // The directory entry is read into a temporary frame on the console stack, since RomRead needs
    // a console address to write to.
    StackFrame frame(ctx, mem::asset_dir_entry::size);
    const uint32_t entry = frame.base();
    call_game(rdram, ctx, RomRead,
              {entry,
               mem_u32(rdram, mem::directory) + mem::asset_directory::entries + mem::asset_dir_entry::size * static_cast<uint32_t>(id),
               mem::asset_dir_entry::size, 1, mem::rom_tag, 541});
    // Runs before any field of the entry is used, so a change made to it here decides the kind,
    // sizes and packing below.
    hooks::assets::entry_read(rdram, id, entry);
    // Read as unsigned, so the upper bound is the only check needed.
    const int kind = recomp::mem_u16(rdram, entry + mem::asset_dir_entry::kind);
    // The kind picks handlers from 15-entry tables: anything else cannot be loaded.
    if (kind >= A::kinds) crash_from(rdram, ctx, fn::LoadBundleItem);
    const uint32_t unpacked = mem_u32(rdram, entry + mem::asset_dir_entry::unpacked);
    const uint32_t header = mem_u32(rdram, mem::header_sizes + 4u * static_cast<uint32_t>(kind));
    // Taken once, before any handler runs: a handler may load other items, as InitItemGroupData
    // does, and thereby change the global mode in the middle of this load.
    const bool shared = mem_s32(rdram, mem::load_mode) == 0;
    // The id in the item's first word tells release_item how to let go: -1 for a private copy,
    // otherwise the id whose holder count must fall.
    const uint32_t word0 = shared ? static_cast<uint32_t>(id) : 0xFFFFFFFFu;

    uint32_t item;
    if (A::single_block(kind)) {
        // A block that is already loaded is handed out as it is. Its offsets are absolute by now,
        // so the handlers must not run on it again.
        if (shared && mem_s8(rdram, holder_slot(rdram, id)) != 0) {
            item = mem_u32(rdram, loaded_slot(rdram, id));
            add_holder(rdram, id);
        } else {
            item = heap_alloc(rdram, ctx, header + unpacked, mem::module_tag, 0);
            // Clears the header too, so fields that no handler sets start at zero.
            zero_bytes(rdram, item, header + unpacked);
            read_data(rdram, ctx, entry, item + header);
            mem_u32(rdram, item + mem::asset_item::id) = word0;
            mem_u32(rdram, item + mem::asset_item::zero) = 0;
            // Relocation comes before setup, so that setup can follow the addresses in the data.
            // For this layout both handlers get the whole block.
            run_handler(rdram, ctx, mem::relocate_table, kind, item, 0);
            run_handler(rdram, ctx, mem::setup_table, kind, item, 0);
            if (shared) {
                // For a single block the table keeps the item's address; in the other layout it
                // keeps the data's address. Either way it is the block that ReleaseBundleItem
                // frees.
                mem_u32(rdram, loaded_slot(rdram, id)) = item;
                mem_s8(rdram, holder_slot(rdram, id)) = 1;
            }
        }
    } else {
        // Allocated even when the data is already loaded, because each holder has its own header
        // and frees it in release_item.
        item = heap_alloc(rdram, ctx, header + 4, mem::module_tag, 0);
        uint32_t data;
        if (shared && mem_s8(rdram, holder_slot(rdram, id)) != 0) {
            data = mem_u32(rdram, loaded_slot(rdram, id));
            add_holder(rdram, id);
        } else {
            data = heap_alloc(rdram, ctx, unpacked, mem::module_tag, 0);
            read_data(rdram, ctx, entry, data);
            // Runs only on freshly read data; holders that come later find the addresses already
            // absolute.
            run_handler(rdram, ctx, mem::relocate_table, kind, data, 0);
            if (shared) {
                mem_u32(rdram, loaded_slot(rdram, id)) = data;
                mem_s8(rdram, holder_slot(rdram, id)) = 1;
            }
        }
        mem_u32(rdram, item + mem::asset_item::id) = word0;
        mem_u32(rdram, item + mem::asset_item::zero) = 0;
        // Unlike relocation, setup runs on every load here, because the header is new each time
        // even when the data is shared.
        run_handler(rdram, ctx, mem::setup_table, kind, item, data);
    }

    // Sampled ahead of the end hook, so memory taken by the hook is not counted for this kind.
    const uint32_t after = bytes_in_use(rdram, ctx);
    hooks::assets::load_end(rdram, ctx, id, item);
    mem_u32(rdram, mem::stat_bytes + 4u * kind) += after - before;
    mem_u32(rdram, mem::stat_items + 4u * kind) += 1;
    abi::ret(ctx, item);
}

GAME_FUNC(LoadBundleItemPlain) {
    const int32_t id = static_cast<int32_t>(abi::a0(ctx));
    abi::ret(ctx, A::load_shared(rdram, ctx, id));
}

GAME_FUNC(LoadTextItem) {
    const int32_t id = static_cast<int32_t>(abi::a0(ctx));
    const uint32_t item = A::load_shared(rdram, ctx, id);
    hooks::assets::text_loaded(rdram, ctx, id, item);
    abi::ret(ctx, item);
}

// Gives the caller a copy of its own with id -1, and leaves the load mode private for the loads
// that follow.
GAME_FUNC(LoadBundleResource) {
    const int32_t id = static_cast<int32_t>(abi::a0(ctx));
    abi::call(SetBundleLoadPrivate, rdram, ctx);
    abi::ret(ctx, A::load_item(rdram, ctx, id));
}

// Follows the item to its data and returns the first word there, so it suits kinds whose header
// keeps a data address.
GAME_FUNC(LoadAssetFirstWord) {
    const int32_t id = static_cast<int32_t>(abi::a0(ctx));
    const uint32_t item = A::load_shared(rdram, ctx, id);
    abi::ret(ctx, mem_u32(rdram, mem_u32(rdram, item + mem::asset_item::data)));
}

// Packing 0 reads straight into the destination; 1 (LZO1X) and 2 (NRV2B) read the stored bytes
// into a temporary buffer and unpack from there. A hook that returns true has supplied the data,
// and the ROM is not read.
GAME_FUNC(ReadBundleData) {
    const uint32_t address = abi::a0(ctx), stored = abi::a1(ctx), dst = abi::a2(ctx), unpacked = abi::a3(ctx);
    const int16_t packing = static_cast<int16_t>(abi::arg(rdram, ctx, 4));
    if (hooks::assets::read_data(rdram, dst, unpacked)) {
        abi::ret(ctx, 1);
        return;
    }
    if (packing == 0) {
        call_game(rdram, ctx, RomRead, {dst, address, stored, 1, mem::rom_tag, 373});
    } else if (packing == 1 || packing == 2) {
        const uint32_t buffer = heap_alloc(rdram, ctx, stored, mem::module_tag, 0);
        call_game(rdram, ctx, RomRead, {buffer, address, stored, 1, mem::rom_tag, packing == 1 ? 387u : 411u});
        // The destination holds exactly the unpacked length: a damaged stream stops there.
        if (packing == 1)
            unpack::lzo1x(rdram, buffer, stored, dst, unpacked);
        else
            unpack::nrv2b(rdram, buffer, stored, dst, unpacked);
        heap_free(rdram, ctx, buffer, mem::module_tag, 0);
    }
    abi::ret(ctx, 1);
}

GAME_FUNC(GetBundleHolderCount) {
    abi::ret(ctx, static_cast<uint32_t>(A::holder_count(rdram, static_cast<int32_t>(abi::a0(ctx)))));
}

// An id outside the directory has no holders: nothing is read or written for it.
GAME_FUNC(ReleaseBundleItem) {
    const int32_t id = static_cast<int32_t>(abi::a0(ctx));
    // Mirrors add_holder: holders counted outside the byte are dropped first, and the byte stays
    // as it is.
    if (hooks::assets::drop_extra_holder(rdram, id)) {
        abi::ret(ctx, 0);
        return;
    }
    // The id is checked first, because the count lookup has no range check of its own.
    if (!valid_id(rdram, id) || mem_s8(rdram, holder_slot(rdram, id)) <= 0) {
        abi::ret(ctx, 0);
        return;
    }
    const int8_t left = static_cast<int8_t>(mem_s8(rdram, holder_slot(rdram, id)) - 1);
    mem_s8(rdram, holder_slot(rdram, id)) = left;
    if (left != 0) {
        abi::ret(ctx, 0);
        return;
    }
    // Frees the block and clears its slot when the count reaches zero. The result is 1 only here;
    // while other holders remain it is 0.
    heap_free(rdram, ctx, mem_u32(rdram, loaded_slot(rdram, id)), mem::module_tag, 0);
    mem_u32(rdram, loaded_slot(rdram, id)) = 0;
    abi::ret(ctx, 1);
}

// Turns a word that holds an offset from its own address into an address: 0x20 stored at
// 0x80100000 becomes 0x80100020.
GAME_FUNC(func_8009930C) {
    const uint32_t a = abi::a0(ctx);
    const uint32_t v = mem_u32(rdram, a) + a;
    mem_u32(rdram, a) = v;
    abi::ret(ctx, v);
}

}  // namespace game
