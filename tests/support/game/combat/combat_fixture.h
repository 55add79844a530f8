#pragma once
// Fixture for the game databases: console memory with the game's function table (the engine
// fixture's, with its recording doubles) and heap,
// tables planted where the game keeps them (header, global, id-number list, records: values
// the tests choose), scripted dice, and the cartridge's data files as one generated image that
// a RomRead double or a cartridge-DMA double serves.
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "game/assets/cartridge.h"
#include "game/engine_fixture.h"
#include "combat/combat.h"
#include "heap/heap.h"
#include "kit.h"
#include "recorder.h"
#include "memory/memory.h"

namespace combattest {

using carttest::Bytes;

// Where a table lives: its global, header size, the count byte the lookups read, the
// id-number list, the header's record-array word and the record size.
struct TableShape {
    uint32_t global, header_size, count_at, list, records_at, size;
};
inline constexpr TableShape kEntity{0x800E2830, 20, 0, 0x800E2840, 0x10, 128};
inline constexpr TableShape kSpell{0x800E2B30, 20, 0, 0x800E2B40, 0x10, 38};
inline constexpr TableShape kArmour{0x800E0C40, 8, 2, 0x800E0C50, 0x04, 52};
inline constexpr TableShape kWeapon{0x800E2B80, 28, 0, 0x800E2B90, 0x18, 52};
inline constexpr TableShape kLoot{0x800E0CA0, 8, 0, 0x800E0CB0, 0x04, 58};
inline constexpr TableShape kFigure{0x800E0CF0, 8, 0, 0x800E0D00, 0x04, 26};
inline constexpr TableShape kMisc{0x800E2980, 28, 0, 0x800E2990, 0x18, 48};  // its list: u16 whole ids
inline constexpr TableShape kShop{0x800E2B20, 8, 0, 0, 0x04, 108};

inline constexpr uint32_t kHeap = 0x80300000, kHeapSize = 0x100000;
inline constexpr uint32_t kRomRead = 0x80092EF4, kRollDice = 0x800085E0, kRandomInRange = 0x800085B0;

// The data files of the cartridge, from the first file's base on (unwritten bytes read 0).
struct DataFiles {
    static constexpr uint32_t kBase = 0xB1FC0000, kSize = 0x18000;
    static constexpr uint32_t kEntityFile = 0xB1FC2BB0, kWeaponFile = 0xB1FCA140, kArmourFile = 0xB1FCB520;
    static constexpr uint32_t kSpellFile = 0xB1FCC1F0, kMiscFile = 0xB1FCCA60, kLootFile = 0xB1FD23E0;
    static constexpr uint32_t kShopFile = 0xB1FD31B0, kFigureFile = 0xB1FD5160;
    Bytes rom = Bytes(kSize);
    uint32_t cut = kSize;  // bytes from here on read as 0 (a truncated image)

    // Bytes past the image are left out.
    void put(uint32_t bus, const Bytes& bytes) {
        for (std::size_t i = 0; i < bytes.size() && bus - kBase + i < rom.size(); i++) rom[bus - kBase + i] = bytes[i];
    }
    uint8_t at(uint32_t bus) const {
        const uint32_t o = bus - kBase;
        return o < cut && o < rom.size() ? rom[o] : 0;
    }
};

// A data file written field by field: count fields ({n, 0, 0, 0}) and records.
struct FileWriter {
    Bytes b;
    FileWriter& count(uint32_t n) {
        carttest::put32(b, b.size(), n << 24);
        return *this;
    }
    FileWriter& record(const Bytes& r) {
        b.insert(b.end(), r.begin(), r.end());
        return *this;
    }
};

// A file record of `size` bytes: byte i is `seed` + 7i (never 0 for the seeds used), with
// little-endian u16 fields put by le().
struct FileRecord {
    Bytes b;
    FileRecord(uint32_t size, uint8_t seed) : b(size) {
        for (uint32_t i = 0; i < size; i++) {
            b[i] = static_cast<uint8_t>(seed + 7 * i);
            if (b[i] == 0) b[i] = 0x5A;
        }
    }
    FileRecord& le(uint32_t at, uint16_t v) {
        b[at] = static_cast<uint8_t>(v);
        b[at + 1] = static_cast<uint8_t>(v >> 8);
        return *this;
    }
    FileRecord& set(uint32_t at, uint8_t v) {
        b[at] = v;
        return *this;
    }
    uint32_t f(uint32_t i) const { return b[i]; }
};

// Scripted dice: each RollDice and RandomInRange call takes the next answer of its script.
struct Dice {
    std::deque<uint32_t> rolls, ranges;
    void install(kit::Recorder& rec) {
        rec.at(kRollDice, "RollDice", 2, [this](uint8_t*, recomp_context*) { return next(rolls, "RollDice"); });
        rec.at(kRandomInRange, "RandomInRange", 2,
               [this](uint8_t*, recomp_context*) { return next(ranges, "RandomInRange"); });
    }

private:
    static uint32_t next(std::deque<uint32_t>& script, const char* what) {
        if (script.empty()) {
            ADD_FAILURE() << what << " called past its script";
            return 0;
        }
        const uint32_t v = script.front();
        script.pop_front();
        return v;
    }
};

class DatabaseTest : public enginetest::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        kit::call(game::HeapInit, kHeap, kHeapSize);
    }

    // A table whose list holds `numbers` (its count the list's length, `count` when given),
    // with zeroed records; gives the record array.
    static uint32_t plant(const TableShape& s, const std::vector<uint8_t>& numbers, int count = -1) {
        const uint32_t n = count < 0 ? static_cast<uint32_t>(numbers.size()) : static_cast<uint32_t>(count);
        const uint32_t header = kit::alloc(s.header_size);
        kit::w32(s.global, header);
        kit::w8(header + s.count_at, static_cast<uint8_t>(n));
        for (std::size_t i = 0; i < numbers.size(); i++) kit::w8(s.list + static_cast<uint32_t>(i), numbers[i]);
        const uint32_t records = kit::alloc((numbers.size() + 1) * s.size);
        kit::w32(header + s.records_at, records);
        return records;
    }
    // The other-item table: its whole-id list.
    static uint32_t plant_misc(const std::vector<uint16_t>& ids, int count = -1) {
        const uint32_t header = kit::alloc(kMisc.header_size);
        kit::w32(kMisc.global, header);
        kit::w8(header, static_cast<uint8_t>(count < 0 ? ids.size() : static_cast<std::size_t>(count)));
        for (std::size_t i = 0; i < ids.size(); i++) kit::w16(kMisc.list + 2 * static_cast<uint32_t>(i), ids[i]);
        const uint32_t records = kit::alloc((ids.size() + 1) * kMisc.size);
        kit::w32(header + kMisc.records_at, records);
        return records;
    }
    // The spell table with records of these ids (list numbers their low bytes).
    static uint32_t plant_spells(const std::vector<uint16_t>& ids) {
        std::vector<uint8_t> numbers;
        for (uint16_t id : ids) numbers.push_back(static_cast<uint8_t>(id));
        const uint32_t records = plant(kSpell, numbers);
        for (std::size_t i = 0; i < ids.size(); i++) kit::w16(records + kSpell.size * static_cast<uint32_t>(i), ids[i]);
        return records;
    }
    static uint32_t heap_used() { return kit::r32(game::mem::bytes_used); }
    static uint32_t heap_blocks_used() { return kit::r32(game::mem::used_count); }
};

}  // namespace combattest
