// Loading the eight tables of a world entry through the real RomRead and its loader thread
// (a cartridge-DMA double copies from the generated data files), their release, and damaged
// files: records past the total are not stored and nothing is written past the record array.
#include <algorithm>
#include <functional>
#include <random>

#include "audio/os_calls.h"
#include "console.h"
#include "consoleos/threads.h"
#include "game/combat/combat_fixture.h"
#include "fuzz.h"
#include "loader/loader.h"
#include "memory/memory.h"

namespace combattest {
namespace {

struct Transfer {
    uint32_t rom, count;
};
DataFiles* g_files = nullptr;
std::vector<Transfer> g_transfers;

// (io, priority, direction, cartridge address, destination, count, queue)
void cartridge_dma(uint8_t* rdram, recomp_context* ctx) {
    const uint32_t rom = game::abi::arg(rdram, ctx, 3), dst = game::abi::arg(rdram, ctx, 4);
    const uint32_t count = game::abi::arg(rdram, ctx, 5), queue = game::abi::arg(rdram, ctx, 6);
    g_transfers.push_back({rom, count});
    for (uint32_t i = 0; i < count; i++) kit::w8(dst + i, g_files->at(rom + i));
    kit::send(queue, 0, false);
    recomp::set_gpr32(ctx, reg::v0, 0);
}

std::string hex(uint32_t a) {
    char b[16];
    std::snprintf(b, sizeof b, "0x%08X", a);
    return b;
}

constexpr uint8_t kHeapGuard = 0xA5;
constexpr uint32_t kHeapGuardWindow = 0xC000;  // past the farthest record a damaged file could reach
constexpr uint32_t kWorldTag = 0x80F0FE00;

// One table as a loader sees it (the layout of its file and header).
struct Loader {
    const char* name;
    TableShape shape;
    uint32_t file, file_size, groups;  // groups: 0 plain, 2 the armour file's two
    GameFunction load, free;
};
const Loader kLoaders[] = {
    {"spell", kSpell, DataFiles::kSpellFile, 36, 6, game::LoadSpellTable, game::FreeSpellTable},
    {"weapon", kWeapon, DataFiles::kWeaponFile, 48, 11, game::LoadWeaponTable, game::FreeWeaponTable},
    {"other items", kMisc, DataFiles::kMiscFile, 44, 11, game::LoadMiscItemTable, game::FreeMiscItemTable},
    {"entity", kEntity, DataFiles::kEntityFile, 136, 7, game::LoadEntityTable, game::FreeEntityTable},
    {"armour", kArmour, DataFiles::kArmourFile, 48, 2, game::LoadArmourTable, game::FreeArmourTable},
    {"loot", kLoot, DataFiles::kLootFile, 56, 0, game::LoadLootTable, game::FreeLootTable},
    {"shop", kShop, DataFiles::kShopFile, 108, 0, game::LoadShopTable, game::FreeShopTable},
    {"figure", kFigure, DataFiles::kFigureFile, 24, 0, game::LoadFigureTable, game::FreeFigureTable},
};
const Loader& loader(const char* name) {
    for (const Loader& l : kLoaders)
        if (std::string(l.name) == name) return l;
    throw std::runtime_error(name);
}

// A file of `total` with these group sizes (armour: the two groups; plain: none), records
// made by `make`(index in the file).
Bytes file_of(const Loader& l, uint32_t total, const std::vector<uint32_t>& groups,
              const std::function<FileRecord(uint32_t)>& make) {
    FileWriter w;
    w.count(total);
    uint32_t n = 0;
    if (l.groups == 0) {
        for (uint32_t i = 0; i < total; i++) w.record(make(n++).b);
        return w.b;
    }
    for (uint32_t size : groups) {
        w.count(size);
        for (uint32_t i = 0; i < size; i++) w.record(make(n++).b);
    }
    return w.b;
}

// Where a table's file record keeps a u16 the reader stores as it is, and where the record
// has it: the id, or a loot record's u16 +0x16 (its records have no id).
struct IdField {
    uint32_t file, record;
};
IdField id_field(const Loader& l) {
    const std::string n = l.name;
    if (n == "entity") return {41, 0};
    if (n == "spell" || n == "armour") return {23, 0};
    if (n == "weapon") return {21, 0};
    if (n == "other items") return {20, 0};
    if (n == "figure") return {22, 0};
    if (n == "loot") return {20, 0x16};
    return {0, 0};  // shop
}

class LoadingTest : public DatabaseTest {
protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        g_files = &files_;
        g_transfers.clear();
        doubles_.at(game::fn::osPiStartDma_recomp, cartridge_dma);
    }
    void TearDown() override {
        g_files = nullptr;
        DatabaseTest::TearDown();
    }

    // Runs `body` on a console thread once the loader thread runs.
    void with_loader(const std::function<void()>& body) {
        kit::ConsoleGame game;
        const uint32_t idle = game.create_idle();
        const uint32_t first = game.create(2, 8, [&](uint8_t*, recomp_context*) {
            kit::call(game::osStartThread_recomp, idle);
            kit::call(game::StartLoaderThread, 9u, 3u);
            body();
            game.done();
        });
        game.start_first(first);
        ASSERT_TRUE(game.wait(std::chrono::seconds(120)));
        game.finish();
    }

    // The transfers of a file (those starting within its first `span` bytes).
    static std::vector<Transfer> transfers_of(uint32_t file, uint32_t span) {
        std::vector<Transfer> out;
        for (const Transfer& t : g_transfers)
            if (t.rom >= file && t.rom < file + span) out.push_back(t);
        return out;
    }

    // The guard in every free heap block past its links (the first kHeapGuardWindow bytes).
    void guard_free_blocks() {
        guarded_.clear();
        for (uint32_t b = kit::r32(game::mem::free_head); b != 0; b = kit::r32(b + 8)) {
            const uint32_t end = std::min(b + (kit::r32(b) & ~1u) - 4, b + 12 + kHeapGuardWindow);
            for (uint32_t a = b + 12; a < end; a++) kit::w8(a, kHeapGuard);
            guarded_.push_back({b + 12, end});
        }
    }
    // The guard still holds where it was put, in the padding of the record array `records`
    // past `used` bytes and in every free block past its links.
    ::testing::AssertionResult guard_intact(uint32_t records, uint32_t used) const {
        auto check = [&](uint32_t from, uint32_t to) -> std::optional<uint32_t> {
            for (auto [lo, hi] : guarded_)
                for (uint32_t a = std::max(from, lo); a < std::min(to, hi); a++)
                    if (kit::r8(a) != kHeapGuard) return a;
            return std::nullopt;
        };
        if (records != 0) {
            const uint32_t block = records - 4, end = block + (kit::r32(block) & ~1u) - 4;
            if (auto a = check(std::max(records + used, block + 12), end))
                return ::testing::AssertionFailure() << "written past the records at " << hex(*a);
        }
        for (uint32_t b = kit::r32(game::mem::free_head); b != 0; b = kit::r32(b + 8)) {
            if (auto a = check(b + 12, b + (kit::r32(b) & ~1u) - 4))
                return ::testing::AssertionFailure() << "written into a free block at " << hex(*a);
        }
        return ::testing::AssertionSuccess();
    }

    std::vector<std::pair<uint32_t, uint32_t>> guarded_;
    DataFiles files_;
};

// File records of the world-entry test: ids of the table's type, spell references.
FileRecord spell_record(uint32_t n) { return FileRecord(36, static_cast<uint8_t>(0x10 + n)).le(23, 0x0301 + n); }

TEST_F(LoadingTest, WorldEntryLoadsTheEightTablesAndItsExitFreesThem) {
    // Spell: 4 records in groups 2, 1, 0, 1, 0, 0.
    files_.put(DataFiles::kSpellFile, file_of(loader("spell"), 4, {2, 1, 0, 1, 0, 0}, spell_record));
    // Weapons: 3 records in groups 1, 0, 0, 2; each refers to spells 0x0303 and 0x0304.
    files_.put(DataFiles::kWeaponFile,
               file_of(loader("weapon"), 3, {1, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0}, [](uint32_t n) {
                   return FileRecord(48, static_cast<uint8_t>(0x20 + n)).le(21, 0x0701 + n).le(39, 0x0303).le(43, 0x0304);
               }));
    files_.put(DataFiles::kMiscFile,
               file_of(loader("other items"), 2, {1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}, [](uint32_t n) {
                   return FileRecord(44, static_cast<uint8_t>(0x30 + n)).le(20, 0x0901 + n).le(35, 0x0302).le(39, 0);
               }));
    // Entities: 5 records in groups 2, 1, 0, 0, 2, 0, 0 (group 3 empty).
    files_.put(DataFiles::kEntityFile, file_of(loader("entity"), 5, {2, 1, 0, 0, 2, 0, 0}, [](uint32_t n) {
                   return FileRecord(136, static_cast<uint8_t>(0x40 + n)).le(41, 0x0201 + n);
               }));
    // Armour: groups of 3 and 2; the spell of record k is spell k + 1 (0x0305 for record 4: none).
    files_.put(DataFiles::kArmourFile, file_of(loader("armour"), 5, {3, 2}, [](uint32_t n) {
                   return FileRecord(48, static_cast<uint8_t>(0x50 + n)).le(23, 0x0501 + n).le(43, 0x0301 + n);
               }));
    files_.put(DataFiles::kLootFile, file_of(loader("loot"), 0, {}, nullptr));
    files_.put(DataFiles::kShopFile, file_of(loader("shop"), 2, {}, [](uint32_t n) {
                   return FileRecord(108, static_cast<uint8_t>(0x60 + n)).le(0, 0x4000 + n);
               }));
    files_.put(DataFiles::kFigureFile, file_of(loader("figure"), 3, {}, [](uint32_t n) {
                   return FileRecord(24, static_cast<uint8_t>(0x70 + n)).le(22, 0x1401 + n);
               }));

    uint32_t used_before = 0, bytes_before = 0;
    with_loader([&] {
        used_before = heap_blocks_used();
        bytes_before = heap_used();
        // The world's load: the headers, then the loads in its order, spell first.
        for (const Loader& l : kLoaders) kit::w32(l.shape.global, kit::call(game::HeapAlloc, l.shape.header_size, kWorldTag, 0u).u32());
        for (const Loader& l : kLoaders) kit::call(l.load, kit::r32(l.shape.global));
    });

    const auto header = [](const TableShape& s) { return kit::r32(s.global); };
    const auto record = [&](const TableShape& s, uint32_t k) { return kit::r32(header(s) + s.records_at) + k * s.size; };
    // Counts and first indexes (an empty group's first index is the next group's).
    EXPECT_EQ(kit::read_bytes(header(kSpell), 13),
              (std::vector<uint8_t>{4, 2, 1, 0, 1, 0, 0, 0, 2, 3, 3, 4, 4}));
    EXPECT_EQ(kit::read_bytes(header(kEntity), 15),
              (std::vector<uint8_t>{5, 2, 1, 0, 0, 2, 0, 0, 0, 2, 3, 3, 3, 5, 5}));
    EXPECT_EQ(kit::read_bytes(header(kWeapon), 23),
              (std::vector<uint8_t>{3, 1, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 3, 3, 3, 3, 3, 3, 3}));
    EXPECT_EQ(kit::read_bytes(header(kArmour), 3), (std::vector<uint8_t>{3, 2, 5}));
    EXPECT_EQ(kit::r8(header(kLoot)), 0);
    EXPECT_EQ(kit::r32(header(kLoot) + 4), 0u);  // a zero-size array
    EXPECT_EQ(kit::r8(header(kShop)), 2);
    EXPECT_EQ(kit::r8(header(kFigure)), 3);
    for (uint32_t k = 0; k < 4; k++) EXPECT_EQ(kit::r16(record(kSpell, k)), 0x0301 + k);
    for (uint32_t k = 0; k < 5; k++) EXPECT_EQ(kit::r16(record(kEntity, k)), 0x0201 + k);
    for (uint32_t k = 0; k < 3; k++) EXPECT_EQ(kit::r16(record(kFigure, k)), 0x1401 + k);
    EXPECT_EQ(kit::r16(record(kShop, 1)), 0x4001u);
    EXPECT_EQ(kit::r16(record(kMisc, 1)), 0x0902u);
    // Spell references resolve over the spell records loaded first.
    EXPECT_EQ(kit::r8(record(kWeapon, 2) + 0x28), 2);
    EXPECT_EQ(kit::r8(record(kWeapon, 2) + 0x2B), 3);
    EXPECT_EQ(kit::r8(record(kMisc, 0) + 0x25), 1);
    EXPECT_EQ(kit::r8(record(kMisc, 0) + 0x28), 0xFF);
    for (uint32_t k = 0; k < 5; k++) EXPECT_EQ(kit::r8(record(kArmour, k) + 0x2B), k < 4 ? k : 0xFF) << k;
    // The second armour group's first record is record 3, read from 8 + 3 * 48 + 4.
    EXPECT_EQ(kit::r16(record(kArmour, 3)), 0x0504u);
    const auto armour_reads = transfers_of(DataFiles::kArmourFile, 0x400);
    const std::vector<uint32_t> armour_offsets{0, 4, 8, 56, 104, 152, 156, 204};
    ASSERT_EQ(armour_reads.size(), armour_offsets.size());
    for (std::size_t i = 0; i < armour_reads.size(); i++) EXPECT_EQ(armour_reads[i].rom - DataFiles::kArmourFile, armour_offsets[i]);
    // The loot file's count is its only read; every read is a count field or one record.
    const auto loot_reads = transfers_of(DataFiles::kLootFile, 0x400);
    ASSERT_EQ(loot_reads.size(), 1u);
    EXPECT_EQ(loot_reads[0].count, 4u);
    EXPECT_EQ(g_transfers.size(), (1 + 6 + 4) + (1 + 11 + 3) + (1 + 11 + 2) + (1 + 7 + 5) + (3 + 5) + 1 + (1 + 2) + (1 + 3));

    // The world's exit: each free function, then the header; the free functions keep it.
    const uint32_t spell_array = kit::r32(header(kSpell) + 0x10);
    for (auto l = std::rbegin(kLoaders); l != std::rend(kLoaders); ++l) {
        const uint32_t h = header(l->shape);
        const auto kept = kit::read_bytes(h, l->shape.header_size);
        kit::call(l->free, h);
        EXPECT_EQ(kit::read_bytes(h, l->shape.header_size), kept) << l->name;
        kit::call(game::HeapFree, h, kWorldTag, 0u);
    }
    EXPECT_EQ(kit::r32(header(kSpell) + 0x10), spell_array);  // the globals keep the freed headers
    EXPECT_EQ(heap_blocks_used(), used_before);
    EXPECT_EQ(heap_used(), bytes_before);
}

TEST_F(LoadingTest, DamagedFilesStoreNothingPastTheTotal) {
    plant_spells({0x0301, 0x0302});
    // Record k of a file holds 0x100 + k; `holds` lists (record, value) after the load.
    struct Case {
        const char* what;
        const char* table;
        uint32_t total;
        std::vector<uint32_t> groups;
        uint32_t cut;  // 0: the whole file
        std::vector<std::pair<uint32_t, uint16_t>> holds;
    } cases[] = {
        {"groups past the total", "spell", 2, {2, 3, 0, 0, 0, 0}, 0, {{0, 0x100}, {1, 0x101}}},
        {"armour groups past the total", "armour", 1, {1, 2}, 0, {{0, 0x100}}},
        // Index 255 is past the total; the index after it wraps to 0.
        {"255 records and two past them", "entity", 255, {255, 2, 0, 0, 0, 0, 0}, 0,
         {{0, 0x200}, {1, 0x101}, {254, 0x1FE}}},
        {"a full plain file", "figure", 255, {}, 0, {{0, 0x100}, {254, 0x1FE}}},
        {"a file cut short", "weapon", 9, {3, 6, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 4 + 4 + 3 * 48 + 4 + 20,
         {{2, 0x102}, {3, 0}, {8, 0}}},  // the id of a cut record reads 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Loader& l = loader(c.table);
        const IdField field = id_field(l);
        files_ = DataFiles{};
        files_.put(l.file, file_of(l, c.total, c.groups, [&](uint32_t n) {
                       return FileRecord(l.file_size, static_cast<uint8_t>(n)).le(field.file, static_cast<uint16_t>(0x100 + n));
                   }));
        if (c.cut != 0) files_.cut = l.file - DataFiles::kBase + c.cut;
        const uint32_t header = kit::alloc(l.shape.header_size);
        with_loader([&] {
            const uint32_t used = heap_used();
            guard_free_blocks();
            kit::call(l.load, header);
            const uint32_t records = kit::r32(header + l.shape.records_at);
            ASSERT_NE(records, 0u);
            EXPECT_TRUE(guard_intact(records, c.total * l.shape.size));
            for (auto [k, value] : c.holds) EXPECT_EQ(kit::r16(records + k * l.shape.size + field.record), value) << k;
            kit::call(l.free, header);
            EXPECT_EQ(heap_used(), used);
        });
    }
}

// Random files of every table: totals, group sizes that may add up past the total or wrap
// past 256, random record bytes, images cut anywhere.
TEST_F(LoadingTest, FuzzedFilesKeepEveryWriteInsideTheRecordArray) {
    plant_spells({0x0301, 0x0302, 0x0303});
    kit::Fuzz fuzz(79143, 48);
    with_loader([&] {
        for (int i = 0; i < fuzz.cases; i++) {
            SCOPED_TRACE(fuzz.at(i));
            const Loader& l = kLoaders[fuzz.rng() % std::size(kLoaders)];
            const uint32_t total = fuzz.rng() % 256;
            std::vector<uint32_t> groups(l.groups);
            const uint32_t largest = fuzz.rng() % 4 == 0 ? 256 : 24;
            for (uint32_t& g : groups) g = fuzz.rng() % largest;
            const Bytes file = file_of(l, total, groups, [&](uint32_t) {
                FileRecord r(l.file_size, 0);
                for (uint8_t& b : r.b) b = static_cast<uint8_t>(fuzz.rng());
                return r;
            });
            files_ = DataFiles{};
            files_.put(l.file, file);
            if (fuzz.rng() % 4 == 0) files_.cut = l.file - DataFiles::kBase + fuzz.rng() % file.size();
            const uint32_t header = kit::alloc(l.shape.header_size);
            const uint32_t used = heap_used(), blocks = heap_blocks_used();
            guard_free_blocks();
            kit::call(l.load, header);
            EXPECT_TRUE(guard_intact(kit::r32(header + l.shape.records_at), total * l.shape.size)) << l.name;
            kit::call(l.free, header);
            EXPECT_EQ(heap_used(), used);
            EXPECT_EQ(heap_blocks_used(), blocks);
        }
    });
}

}  // namespace
}  // namespace combattest
