// Text tables from a generated cartridge block on the real heap: the layout of the table and
// its texts, independent loads, the order of the frees, the main text table's words, and
// seeded bad blocks that must stay inside the two heap blocks.
#include <algorithm>
#include <string>
#include <vector>

#include "assets/assets.h"
#include "game/assets/cartridge.h"
#include "fuzz.h"
#include "heap/heap.h"
#include "heap/hooks.h"
#include "heap_walk.h"
#include "kit.h"
#include "loader/loader.h"
#include "text/text.h"
#include "memory/memory.h"

namespace {

using namespace carttest;
namespace T = game::text;

constexpr uint32_t kHeap = 0x80200000, kHeapSize = 0x80000;
constexpr uint32_t kBlockOffset = 0x40000;  // where the test puts its block on the cartridge

std::vector<uint32_t> g_frees;
std::vector<uint32_t> g_allocs;
void record_free(uint8_t*, recomp_context* ctx) { g_frees.push_back(static_cast<uint32_t>(ctx->gpr[reg::a0])); }
void record_alloc(uint8_t*, recomp_context* ctx) { g_allocs.push_back(static_cast<uint32_t>(ctx->gpr[reg::a0])); }

class TextTableTest : public kit::RdramTest {
protected:
    Cartridge cart_;

    void SetUp() override {
        kit::RdramTest::SetUp();
        kit::write_string(game::mem::failure_format, "%d");
        kit::call(game::HeapInit, kHeap, kHeapSize);
        for (uint32_t i = 0; i < T::key_size; i++) kit::w8(game::mem::base_key + i, static_cast<uint8_t>(37 * i + 11));
        g_cart = &cart_;
        g_reads.clear();
        g_frees.clear();
        doubles_.replace(game::RomRead, rom_read_double);
    }
    void TearDown() override {
        game::hooks::reset();
        kit::RdramTest::TearDown();
    }

    // Unpacked data: u16 count, then each text with its zero, scrambled with the tables' pair.
    static Bytes data_of(const std::vector<std::string>& texts) {
        Bytes d;
        put16(d, 0, static_cast<uint16_t>(texts.size()));
        for (const std::string& t : texts) {
            const uint32_t n = static_cast<uint32_t>(t.size()) + 1;
            const uint32_t scratch = kit::alloc(n + 8);
            kit::write_bytes(scratch, t.data(), n - 1);
            kit::w8(scratch + n - 1, 0);
            kit::call(game::ScrambleText, scratch, T::table_select_a, T::table_select_b, n);
            d.push_back(static_cast<uint8_t>(n));
            const auto bytes = kit::read_bytes(scratch, n);
            d.insert(d.end(), bytes.begin(), bytes.end());
        }
        return d;
    }
    // Puts {u16 length, stream} at the cartridge offset and gives back its even stored size.
    uint32_t put_block(uint32_t offset, uint16_t length, const Bytes& stream) {
        if (cart_.rom.size() < offset + stream.size() + 16) cart_.rom.resize(offset + stream.size() + 16);
        put16(cart_.rom, offset, length);
        std::copy(stream.begin(), stream.end(), cart_.rom.begin() + offset + 2);
        return (static_cast<uint32_t>(stream.size()) + 2 + 1) & ~1u;
    }
    uint32_t put_texts(uint32_t offset, const std::vector<std::string>& texts) {
        const Bytes d = data_of(texts);
        return put_block(offset, static_cast<uint16_t>(d.size()), lzo_pack(d));
    }
    static uint32_t load(uint32_t offset, uint32_t size) {
        return kit::call(game::LoadTextTable, Cartridge::kBus + offset, size).u32();
    }
    static std::string text(uint32_t table, uint32_t i) { return kit::read_string(kit::r32(table + 4 * i), 300); }
    static uint32_t used() { return kit::r32(game::mem::bytes_used); }
};

TEST_F(TextTableTest, TextsAreRestoredInPlaceBehindTheirLengthBytes) {
    const std::vector<std::string> texts = {"Sword", "\\x41", "", std::string(200, 'w')};
    const uint32_t size = put_texts(kBlockOffset, texts);
    const uint32_t table = load(kBlockOffset, size);
    ASSERT_NE(table, 0u);
    const uint32_t data = kit::r32(table) - 3;
    EXPECT_EQ(kit::r16(data), 4u);
    EXPECT_EQ(kit::r32(game::mem::bytes_used) > 0, true);
    EXPECT_EQ(text(table, 0), "Sword");
    // The escape becomes its byte in place; the length byte keeps the stored length.
    EXPECT_EQ(kit::r8(kit::r32(table + 4)), 'A');
    EXPECT_EQ(kit::r8(kit::r32(table + 4) - 1), 5u);
    EXPECT_EQ(text(table, 2), "");
    EXPECT_EQ(text(table, 3), texts[3]);
    EXPECT_EQ(kit::r32(table + 12), kit::r32(table + 8) + 2);
    // The header, then the whole block, both from the block's address.
    ASSERT_EQ(g_reads.size(), 2u);
    EXPECT_EQ(g_reads[0].address, Cartridge::kBus + kBlockOffset);
    EXPECT_EQ(g_reads[0].length, T::table_header_size);
    EXPECT_EQ(g_reads[1].length, size);
    EXPECT_TRUE(kit::heap_consistent());
}

TEST_F(TextTableTest, TwoLoadsAreIndependentAndFreeDataThenArray) {
    const uint32_t size = put_texts(kBlockOffset, {"one", "two"});
    const uint32_t before = used();
    const uint32_t a = load(kBlockOffset, size), b = load(kBlockOffset, size);
    ASSERT_NE(a, b);
    EXPECT_NE(kit::r32(a), kit::r32(b));
    game::hooks::set(game::hooks::heap::free, record_free);
    const uint32_t data_a = kit::r32(a) - 3;
    kit::call(game::FreeTextTable, a);
    EXPECT_EQ(g_frees, (std::vector<uint32_t>{data_a, a}));
    EXPECT_EQ(text(b, 0), "one");
    EXPECT_EQ(text(b, 1), "two");
    kit::call(game::FreeTextTable, b);
    EXPECT_EQ(used(), before);
    EXPECT_TRUE(kit::heap_consistent());
}

// A bad block: the table keeps only the entries that lie whole in the unpacked data, and
// always has one element through which its data block is freed.
TEST_F(TextTableTest, BadBlocksKeepTheEntriesThatFit) {
    const Bytes good = data_of({"alpha", "beta", "gamma"});
    // Packed as a run of literals and then a match for the repeated bytes of the third entry,
    // which unpacks only while the header's length holds it.
    Bytes tail = data_of({"alpha", "beta"});
    put16(tail, 0, 3);
    tail.push_back(60);
    tail.insert(tail.end(), 60, 'q');
    struct Case {
        const char* name;
        Bytes data;
        int32_t header;  // the header's length, or -1 for the data's own
        uint32_t texts;  // entries the table keeps
    };
    Bytes count_high = good, entry_long = good, zero_count = good, zero_length = good;
    put16(count_high, 0, 900);
    entry_long[15] = 200;  // gamma's length runs past the data
    put16(zero_count, 0, 0);
    zero_length[9] = 0;  // beta's length 0 ends the walk
    const Case cases[] = {
        {"as stored", good, -1, 3},
        {"count past the data", count_high, -1, 3},
        {"entry past the data", entry_long, -1, 2},
        {"count 0", zero_count, -1, 0},
        {"entry of length 0", zero_length, -1, 1},
        {"header ends inside the last entry", tail, 30, 2},
        {"header holds the last entry", tail, -1, 3},
        {"header ends inside the first run", good, 10, 0},
        {"header of 0", good, 0, 0},
        {"header longer than the data", good, 4000, 3},
    };
    game::hooks::set(game::hooks::heap::alloc_begin, record_alloc);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t before = used();
        const uint16_t header = static_cast<uint16_t>(c.header < 0 ? c.data.size() : c.header);
        const uint32_t size = put_block(kBlockOffset, header, lzo_pack(c.data));
        g_allocs.clear();
        const uint32_t table = load(kBlockOffset, size);
        // The data block (one byte at least), the packed copy, the array of the entries kept.
        ASSERT_EQ(g_allocs.size(), 3u);
        EXPECT_EQ(g_allocs[0], std::max<uint32_t>(header, 1));
        EXPECT_EQ(g_allocs[2], 4 * std::max<uint32_t>(c.texts, 1));
        if (c.texts > 0) { EXPECT_EQ(text(table, 0), "alpha"); }
        if (c.texts > 1) { EXPECT_EQ(text(table, 1), "beta"); }
        kit::call(game::FreeTextTable, table);
        EXPECT_EQ(used(), before);
        EXPECT_TRUE(kit::heap_consistent());
    }
}

TEST_F(TextTableTest, FuzzedBlocksStayInsideTheirHeapBlocks) {
    kit::Fuzz fuzz(124, 400);
    std::uniform_int_distribution<int> byte(0, 255), small(0, 40);
    const uint32_t before = used();
    game::hooks::set(game::hooks::heap::alloc_begin, record_alloc);
    for (int i = 0; i < fuzz.cases; i++) {
        SCOPED_TRACE(fuzz.at(i));
        std::vector<std::string> texts(small(fuzz.rng) % 12);
        for (std::string& t : texts) t.assign(small(fuzz.rng), static_cast<char>('a' + byte(fuzz.rng) % 26));
        Bytes d = data_of(texts);
        const int kind = byte(fuzz.rng) % 5;
        if (kind == 1) put16(d, 0, static_cast<uint16_t>(byte(fuzz.rng) * 256 + byte(fuzz.rng)));
        if (kind == 2 && d.size() > 2) d[2 + byte(fuzz.rng) % (d.size() - 2)] = static_cast<uint8_t>(byte(fuzz.rng));
        Bytes stream = lzo_pack(d);
        if (kind == 3) stream.resize(stream.size() * (byte(fuzz.rng) % 100) / 100);
        if (kind == 4)
            for (int k = 0; k < 4 && !stream.empty(); k++) stream[byte(fuzz.rng) % stream.size()] = static_cast<uint8_t>(byte(fuzz.rng));
        int32_t header = static_cast<int32_t>(d.size());
        if (byte(fuzz.rng) % 3 == 0) header = byte(fuzz.rng) * (byte(fuzz.rng) % 2 ? 1 : 16);
        const uint32_t size = put_block(kBlockOffset, static_cast<uint16_t>(header), stream);
        g_allocs.clear();
        const uint32_t table = load(kBlockOffset, size);
        // The data block, the packed copy, then the array of the entries kept (one at least).
        ASSERT_EQ(g_allocs.size(), 3u);
        const uint32_t kept = g_allocs[2] / 4;
        const uint32_t data = kit::r32(table) - 3;
        const uint32_t data_end = data + kit::call(game::func_8008E944, data).u32();
        for (uint32_t e = 0; e < kept; e++) {
            const uint32_t at = kit::r32(table + 4 * e), length = kit::r8(at - 1);
            // A table of no entries still has its one element at the data block.
            if (kept == 1 && (length == 0 || at + length > data_end)) break;
            if (e > 0) { ASSERT_EQ(at, kit::r32(table + 4 * (e - 1)) + kit::r8(kit::r32(table + 4 * (e - 1)) - 1) + 1); }
            ASSERT_GE(at, data + 3);
            ASSERT_LE(at + length, data_end);
            ASSERT_LT(kit::read_string(at, length + 1).size(), length);  // its zero inside its bytes
        }
        kit::call(game::FreeTextTable, table);
        ASSERT_TRUE(kit::heap_consistent());
        ASSERT_EQ(used(), before);
    }
}

// The main text table: its words, the release's order, and a release with none loaded.
TEST_F(TextTableTest, MainTableWordsAndRelease) {
    std::vector<std::string> texts(400);
    for (uint32_t i = 0; i < texts.size(); i++) texts[i] = "t" + std::to_string(i);
    const uint32_t size = put_texts(T::main_table_rom - Cartridge::kBus, texts);
    ASSERT_LE(size, T::main_table_end - T::main_table_rom);
    // The load reads the table's whole stretch of the cartridge, past the packed block's end.
    if (cart_.rom.size() < T::main_table_end - Cartridge::kBus) cart_.rom.resize(T::main_table_end - Cartridge::kBus);
    for (int round = 0; round < 2; round++) {
        SCOPED_TRACE(round);
        kit::call(game::LoadTextScreen);
        const uint32_t table = kit::r32(game::mem::text_table);
        ASSERT_NE(table, 0u);
        EXPECT_EQ(g_reads.back().length, 10288u);
        EXPECT_EQ(kit::r32(game::mem::main_table_copy), table);
        for (const T::TextGroup& g : T::main_groups) EXPECT_EQ(kit::r32(g.word), table + 4 * g.first) << std::hex << g.word;
        EXPECT_EQ(text(kit::r32(0x800E2E90), 0), "t95");
        kit::call(game::func_8008374C);
        for (uint32_t w : {game::mem::main_table_copy, game::mem::text_table, 0x800E2E94u, 0x800E2E90u}) EXPECT_EQ(kit::r32(w), 0u);
        EXPECT_EQ(kit::r32(0x800E0BF4), table + 4 * 234);  // the other group words keep their values
        EXPECT_TRUE(kit::heap_consistent());
    }
    const uint32_t before = used();
    kit::w32(0x800E0BF4, 0x1234);
    game::hooks::set(game::hooks::heap::free, record_free);
    kit::call(game::func_8008374C);
    EXPECT_TRUE(g_frees.empty());
    EXPECT_EQ(kit::r32(0x800E0BF4), 0x1234u);
    EXPECT_EQ(used(), before);
}

}  // namespace
