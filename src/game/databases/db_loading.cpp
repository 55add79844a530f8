// Loading the database tables from their cartridge files when the world is entered: count
// fields and records, each a blocking read through the loader thread, the records converted
// one at a time by the table's reader straight into the heap array.
//
// Grouped files: the total, then per group its size and its records (the header keeps each
// group's size and first index). The armour file: the total, then two groups. Plain files:
// the count and the records. Count bytes are trusted and a record index wraps at 256; a
// record whose index is past the total (groups that add up to more than the total) is not
// stored, as the record array holds only the total.
#include "memory/prelude.h"
#include "databases/databases.h"
#include "heap/heap.h"
#include "loader/loader.h"
#include "memory/memory.h"

namespace game {

using namespace databases;

namespace {

constexpr uint32_t count_line = 36;

// A load in progress: the table's header and the loader's u32 file offset (in its frame).
struct Load {
    uint8_t* rdram;
    recomp_context* ctx;
    const Table& t;
    uint32_t header, offset_at;

    // The first byte of the next count field, stored at header + at.
    uint32_t count(uint32_t at) const {
        abi::call(ReadRomCountByte, rdram, ctx, t.file, header + at, offset_at);
        return mem_u8(rdram, header + at);
    }
    void allocate(uint32_t total) const {
        mem_u32(rdram, header + t.records_at) = heap_alloc(rdram, ctx, total * t.size, t.heap_tag, 0);
    }
    // `n` records from index k on, read or (index-only loads) skipped; gives the next index.
    uint32_t records(uint32_t k, uint32_t n, uint32_t total, bool read) const {
        for (uint32_t j = 0; j < n; j++) {
            if (read && k < total)
                abi::call(t.reader, rdram, ctx, header, k, offset_at);
            else
                mem_u32(rdram, offset_at) += t.file_size;
            k = (k + 1) & 0xFFu;
        }
        return k;
    }
};

constexpr uint32_t frame_size = 0x20, offset_slot = 0x18;

void load_grouped(uint8_t* rdram, recomp_context* ctx, const Table& t, bool read) {
    StackFrame locals(ctx, frame_size);
    const Load l{rdram, ctx, t, abi::a0(ctx), locals.base() + offset_slot};
    mem_u32(rdram, l.offset_at) = 0;
    const uint32_t total = l.count(0);
    l.allocate(total);
    uint32_t k = 0;
    for (uint32_t g = 0; g < t.groups; g++) {
        const uint32_t size = l.count(1 + g);
        // An empty group's first index is the next group's.
        mem_u8(rdram, l.header + t.first_at + g) = static_cast<uint8_t>(k);
        k = l.records(k, size, total, read);
    }
}

void load_armour(uint8_t* rdram, recomp_context* ctx, bool read) {
    StackFrame locals(ctx, frame_size);
    const Load l{rdram, ctx, armour, abi::a0(ctx), locals.base() + offset_slot};
    mem_u32(rdram, l.offset_at) = 0;
    const uint32_t total = l.count(mem::armour_header::count);
    l.allocate(total);
    const uint32_t k = l.records(0, l.count(mem::armour_header::first_count), total, read);
    l.records(k, l.count(mem::armour_header::second_count), total, read);
}

void load_plain(uint8_t* rdram, recomp_context* ctx, const Table& t, bool read) {
    StackFrame locals(ctx, frame_size);
    const Load l{rdram, ctx, t, abi::a0(ctx), locals.base() + offset_slot};
    mem_u32(rdram, l.offset_at) = 0;
    const uint32_t count = l.count(0);
    l.allocate(count);
    l.records(0, count, count, read);
}

void free_records(uint8_t* rdram, recomp_context* ctx, const Table& t) {
    heap_free(rdram, ctx, records_of(rdram, t, abi::a0(ctx)), t.heap_tag, 0);
}

// Reads record k again from file offset `offset`.
void reread(uint8_t* rdram, recomp_context* ctx, const Table& t, uint32_t header, uint32_t k, uint32_t offset) {
    StackFrame locals(ctx, frame_size);
    const uint32_t offset_at = locals.base() + offset_slot;
    mem_u32(rdram, offset_at) = offset;
    abi::call(t.reader, rdram, ctx, header, k, offset_at);
}

}  // namespace

GAME_FUNC(ReadRomCountByte) {
    const uint32_t base = abi::a0(ctx), out = abi::a1(ctx), offset_at = abi::a2(ctx);
    StackFrame locals(ctx, 0x20);
    const uint32_t buffer = locals.base() + 0x18;
    call_game(rdram, ctx, RomRead, {buffer, base + mem_u32(rdram, offset_at), 4, 1, mem::count_tag, count_line});
    mem_u8(rdram, out) = mem_u8(rdram, buffer);
    mem_u32(rdram, offset_at) += 4;
}

GAME_FUNC(LoadEntityTable) { load_grouped(rdram, ctx, entity, true); }
GAME_FUNC(LoadSpellTable) { load_grouped(rdram, ctx, spell, true); }
GAME_FUNC(LoadWeaponTable) { load_grouped(rdram, ctx, weapon, true); }
GAME_FUNC(LoadMiscItemTable) { load_grouped(rdram, ctx, misc_item, true); }
GAME_FUNC(LoadArmourTable) { load_armour(rdram, ctx, true); }
GAME_FUNC(LoadLootTable) { load_plain(rdram, ctx, loot, true); }
GAME_FUNC(LoadShopTable) { load_plain(rdram, ctx, shop, true); }
GAME_FUNC(LoadFigureTable) { load_plain(rdram, ctx, figure, true); }

GAME_FUNC(FreeEntityTable) { free_records(rdram, ctx, entity); }
GAME_FUNC(FreeSpellTable) { free_records(rdram, ctx, spell); }
GAME_FUNC(FreeWeaponTable) { free_records(rdram, ctx, weapon); }
GAME_FUNC(FreeMiscItemTable) { free_records(rdram, ctx, misc_item); }
GAME_FUNC(FreeArmourTable) { free_records(rdram, ctx, armour); }
GAME_FUNC(FreeLootTable) { free_records(rdram, ctx, loot); }
GAME_FUNC(FreeShopTable) { free_records(rdram, ctx, shop); }
GAME_FUNC(FreeFigureTable) { free_records(rdram, ctx, figure); }

// The counts and first indexes without the records; the array is left as the heap gives it.
GAME_FUNC(IndexEntityTable) { load_grouped(rdram, ctx, entity, false); }
GAME_FUNC(IndexSpellTable) { load_grouped(rdram, ctx, spell, false); }
GAME_FUNC(IndexWeaponTable) { load_grouped(rdram, ctx, weapon, false); }
GAME_FUNC(IndexMiscItemTable) { load_grouped(rdram, ctx, misc_item, false); }
GAME_FUNC(IndexArmourTable) { load_armour(rdram, ctx, false); }
GAME_FUNC(IndexLootTable) { load_plain(rdram, ctx, loot, false); }
GAME_FUNC(IndexShopTable) { load_plain(rdram, ctx, shop, false); }
GAME_FUNC(IndexFigureTable) { load_plain(rdram, ctx, figure, false); }

// The record of an armour id read again: the second group's records lie one count field
// further into the file.
GAME_FUNC(ReloadArmourRecord) {
    const uint32_t header = abi::a0(ctx), number = abi::a1(ctx) & 0xFFu;
    const uint32_t total = mem_u8(rdram, header + mem::armour_header::count);
    if (total == 0) return;
    const uint32_t k = abi::call(FindIdNumber, rdram, ctx, mem::armour_numbers, total, number);
    if (k == 0xFFFFFFFFu) return;
    const uint32_t offset = 8 + armour.file_size * k + (k >= mem_u8(rdram, header + mem::armour_header::first_count) ? 4 : 0);
    reread(rdram, ctx, armour, header, k, offset);
}

GAME_FUNC(ReloadLootRecord) {
    const uint32_t header = abi::a0(ctx), number = abi::a1(ctx) & 0xFFFFu;
    const uint32_t count = mem_u8(rdram, header);
    for (uint32_t k = 0; k < count; k++) {
        if (mem_u8(rdram, mem::loot_numbers + k) == number) {
            reread(rdram, ctx, loot, header, k, 4 + loot.file_size * k);
            return;
        }
    }
}

}  // namespace game
