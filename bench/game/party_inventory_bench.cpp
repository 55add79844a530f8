// Saving and loading a full party inventory (its 5612-bit form in the world's bit stream)
// against a plain C++ packer and unpacker of the same bits, least significant first, on host
// memory.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <vector>

#include "characters/characters.h"
#include "game/characters/container_tables.h"
#include "heap/heap.h"
#include "kit.h"
#include "game/characters/pending_doubles.h"
#include "ratio_reporter.h"
#include "recorder.h"
#include "memory/memory.h"

namespace {

namespace ch = game::characters;

constexpr uint32_t kHeapStart = 0x80300000, kHeapSize = 0x100000;
// The stream is 128 general slots of 8 + 28 bits, 80 counted ones of 8 and 13 unique ones of 28:
// 4608 + 640 + 364 = 5612 bits, or 702 bytes with the last one half used.
constexpr uint32_t kBits = 5612, kBytes = (kBits + 7) / 8;
constexpr uint16_t kFirstFlag = 2000;

// The same inventory on the host: what the save form holds of each entry.
struct HostStack {
    uint32_t quantity = 0, id = 0, charges = 0, modifier = 0;  // modifier: the 10-bit field
};
struct HostInventory {
    // The 31 flagged entries have no place here because they take no bits in the stream.
    std::array<HostStack, 128> general;
    std::array<uint32_t, 80> counted{};
    std::array<HostStack, 13> unique;
};

// Every flagged item is held.
void flag_held(uint8_t*, recomp_context* ctx) {
    // The argument is a 16-bit flag number, so the upper half of the register is dropped. Flags
    // 2000 to 2030 answer 1, the rest 0.
    const uint32_t flag = game::abi::a0(ctx) & 0xFFFFu;
    game::abi::ret(ctx, flag >= kFirstFlag && flag < kFirstFlag + 31u ? 1u : 0u);
}

// A full inventory in console memory (with the game's functions mapped and the world's item
// records stood in for while they are not built) and on the host.
struct Inventories {
    HostInventory host;
    uint32_t inventory = 0, cursor = 0;
    kit::Doubles doubles;
    Inventories() {
        kit::reset();
        kit::install_throwing_crash_check();
        kit::load_game_functions();
        // The heap must be ready before the modifiers are allocated from it further down.
        kit::call(game::HeapInit, kHeapStart, kHeapSize);
        chartest::plant_container_vtables();
        if (recomp::find_function(game::fn::WriteItem) == nullptr)
            doubles.at(game::fn::WriteItem, pending::write_item_stand_in);
        if (recomp::find_function(game::fn::ReadItem) == nullptr)
            doubles.at(game::fn::ReadItem, pending::read_item_stand_in);
        doubles.at(0x8001FD5C, flag_held);
        // Lists and flags; other-item rows without blocks of their own.
        for (uint16_t p = 0; p < 80; p++) kit::w16(game::mem::counted_ids + 2 * p, static_cast<uint16_t>(0x0D00 + p));
        for (uint16_t p = 0; p < 31; p++) {
            kit::w16(game::mem::flagged_ids + 2 * p, static_cast<uint16_t>(0x0E00 + p));
            kit::w16(game::mem::flag_held + 2 * p, static_cast<uint16_t>(kFirstFlag + p));
        }
        for (uint16_t p = 0; p < 13; p++) kit::w16(game::mem::unique_ids + 2 * p, static_cast<uint16_t>(0x0F00 + p));
        const uint32_t header = kit::alloc(28), row = kit::alloc(48);
        kit::w32(0x800E2980, header);
        kit::w32(header + 0x18, row);
        kit::w8(row + 0x21, 0xFF);
        kit::w8(row + 0x25, 0xFF);

        inventory = kit::call(game::NewPartyInventory, kit::alloc(game::mem::item_container::inventory_size)).u32();
        for (uint32_t i = 0; i < 128; i++) {
            HostStack& h = host.general[i];
            // Quantities run from 1 to 99 and are never 0, so each general slot writes its full
            // record.
            h = {1 + i % 99, 0x0900 + i, 0, 0};
            kit::call(game::PutEntryAt, inventory, i, h.id, h.quantity);
            if (i % 3 == 0) {
                // The amount runs from -50 to 49, wrapping in unsigned arithmetic, and is stored
                // plus 50 in the low 7 bits below the 3-bit code. For i = 3 the code is 3 and the
                // amount -47, which gives 3 * 128 + 3 = 387.
                const uint32_t code = i % 8, amount = i % 100 - 50;
                const uint32_t m = kit::call(game::HeapAlloc, 2, pending::kItemBonusTag, 0).u32();
                kit::call(game::SetItemModifier, m, code, amount);
                // General entries are 24 bytes each, after the 4-byte table pointer at the start
                // of the inventory. The modifier is attached once PutEntryAt has filled the slot.
                kit::w32(inventory + 4 + 24 * i + game::mem::item_base::modifier, m);
                h.modifier = code * 128 + ((amount + 50) & 0x7F);
            }
        }
        for (uint32_t p = 0; p < 80; p++) {
            host.counted[p] = 1 + (p * 7) % 99;
            // Slots are laid out by kind: general 0 to 127, counted 128 to 207, flagged 208 to 238
            // and unique 239 to 251.
            kit::call(game::PutEntryAt, inventory, 128 + p, 0x0D00 + p, host.counted[p]);
        }
        for (uint32_t p = 0; p < 31; p++) kit::call(game::PutEntryAt, inventory, 208 + p, 0x0E00 + p, 1);
        for (uint32_t p = 0; p < 13; p++) {
            host.unique[p] = {1, 0x0F00 + p, 0, 0};
            kit::call(game::PutEntryAt, inventory, 239 + p, 0x0F00 + p, 1);
        }
        // The cursor is two words: the buffer's address, then the position in bits, which
        // save_or_load() sets back to 0.
        cursor = kit::alloc(8);
        kit::w32(cursor, kit::alloc(kBytes + 8));
    }
};
Inventories& inventories() {
    static Inventories i;
    return i;
}

// Virtual slot 4 (load) or 5 (save) of the inventory, from the start of the stream.
void save_or_load(uint8_t* rdram, uint32_t inventory, uint32_t cursor, uint32_t slot) {
    recomp::mem_u32(rdram, cursor + 4) = 0;
    // The inventory's first word points to its virtual table, whose entries are 8 bytes with the
    // function address in the second word. Slot 5 is therefore read at offset 44.
    const uint32_t fn = recomp::mem_u32(rdram, recomp::mem_u32(rdram, inventory) + 8 * slot + 4);
    kit::call(fn, inventory, cursor);
}

// One iteration saves and loads back, so the inventory ends with the contents it began with and
// the next iteration does the same work.
void BM_GameInventorySaveLoad(benchmark::State& state) {
    Inventories& inv = inventories();
    uint8_t* rdram = kit::rdram();
    for (auto _ : state) {
        save_or_load(rdram, inv.inventory, inv.cursor, ch::slot::save);
        save_or_load(rdram, inv.inventory, inv.cursor, ch::slot::load);
        benchmark::DoNotOptimize(recomp::mem_u32(rdram, inv.inventory + game::mem::item_container::inventory_count));
    }
}
BENCHMARK(BM_GameInventorySaveLoad);

// The anchor: the same fields packed into bytes, least significant bit first, and back.
struct Packer {
    uint8_t* bytes;
    uint32_t n = 0;
    // Writes the low width bits of v from bit n on, clearing bits as well as setting them, so a
    // buffer can be reused without zeroing it. Writing 5 in 3 bits at n = 6 sets bit 6, clears bit
    // 7 and sets bit 0 of the next byte.
    void put(uint32_t v, uint32_t width) {
        for (uint32_t b = 0; b < width; b++, n++) {
            const uint8_t bit = static_cast<uint8_t>(1u << (n & 7));
            bytes[n >> 3] = static_cast<uint8_t>(((v >> b) & 1u) ? bytes[n >> 3] | bit : bytes[n >> 3] & ~bit);
        }
    }
    uint32_t get(uint32_t width) {
        uint32_t v = 0;
        for (uint32_t b = 0; b < width; b++, n++) v |= ((bytes[n >> 3] >> (n & 7)) & 1u) << b;
        return v;
    }
    // A record is 13 + 5 + 10 = 28 bits. The quantity is left out, which is why get_record() has
    // to be given it.
    void put_record(const HostStack& s) {
        put(s.id, 13);
        put(s.charges, 5);
        put(s.modifier, 10);
    }
    HostStack get_record(uint32_t quantity) {
        HostStack s;
        s.quantity = quantity;
        s.id = get(13);
        s.charges = get(5);
        s.modifier = get(10);
        return s;
    }
};

__attribute__((noinline)) void host_pack(const HostInventory& h, uint8_t* bytes) {
    Packer p{bytes};
    for (const HostStack& s : h.general) {
        p.put(s.quantity & 0xFF, 8);
        // An empty slot still takes up its 28 bits, unwritten, so later fields stay at fixed
        // positions. host_unpack() skips the same distance.
        if (s.quantity != 0)
            p.put_record(s);
        else
            p.n += 28;
    }
    for (uint32_t q : h.counted) p.put(q & 0xFF, 8);
    for (const HostStack& s : h.unique) p.put_record(s);
}

__attribute__((noinline)) void host_unpack(HostInventory& h, uint8_t* bytes) {
    Packer p{bytes};
    for (HostStack& s : h.general) {
        const uint32_t q = p.get(8);
        if (q != 0)
            s = p.get_record(q);
        else
            s = {}, p.n += 28;
    }
    for (uint32_t& q : h.counted) q = p.get(8);
    // Unique entries store no quantity, so 1 is supplied here.
    for (HostStack& s : h.unique) s = p.get_record(1);
}

void BM_HostInventoryPackUnpack(benchmark::State& state) {
    // Works on a copy, so unpacking never alters the shared inventory that agree() packs.
    HostInventory h = inventories().host;
    std::vector<uint8_t> bytes(kBytes, 0);
    for (auto _ : state) {
        host_pack(h, bytes.data());
        host_unpack(h, bytes.data());
        benchmark::DoNotOptimize(h.general[5].quantity);
    }
}
BENCHMARK(BM_HostInventoryPackUnpack);

// Both sides write the same bits, and the game's inventory loads back what it saved.
bool agree() {
    Inventories& inv = inventories();
    uint8_t* rdram = kit::rdram();
    std::vector<uint8_t> host(kBytes, 0);
    host_pack(inv.host, host.data());
    // The second round saves what the first load rebuilt, so anything lost in loading shows up as
    // a differing byte.
    for (int round = 0; round < 2; round++) {
        save_or_load(rdram, inv.inventory, inv.cursor, ch::slot::save);
        if (recomp::mem_u32(rdram, inv.cursor + 4) != kBits) return false;
        // The last byte holds only 4 bits of the stream but is compared whole, so its other bits
        // must match too; on the host they start at zero.
        for (uint32_t i = 0; i < kBytes; i++)
            if (recomp::mem_u8(rdram, recomp::mem_u32(rdram, inv.cursor) + i) != host[i]) return false;
        save_or_load(rdram, inv.inventory, inv.cursor, ch::slot::load);
        // All 128 + 80 + 31 + 13 entries must be counted after loading, the flagged ones included.
        if (recomp::mem_s32(rdram, inv.inventory + game::mem::item_container::inventory_count) != 252) return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    // Checked before any timing, since a ratio means nothing unless both sides produce the same
    // bits. This first use also builds the shared inventories.
    if (!agree()) {
        std::fprintf(stderr, "the game's inventory save and the host's packer disagree\n");
        return 1;
    }
    return bench::run_with_ratios(argc, argv,
                                  {{"party inventory save + load vs host packer:", "BM_GameInventorySaveLoad",
                                    "BM_HostInventoryPackUnpack"}});
}
