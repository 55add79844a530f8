#include <cstdio>
#include <fstream>
#include <random>

#include "heap/heap.h"
#include "kit.h"
#include "platform/cpu.h"
#include "save/save.h"
#include "memory/memory.h"

namespace {

namespace c = game::crc;

class CrcTest : public kit::RdramTest {
protected:
    void SetUp() override {
        kit::RdramTest::SetUp();
        kit::call(game::HeapInit, 0x80200000u, 0x20000u);
        kit::call(game::BuildCrcTable);
    }
    static uint32_t block_of(const std::vector<uint8_t>& bytes) {
        const uint32_t a = kit::alloc(static_cast<uint32_t>(bytes.size()) + 4);
        kit::write_bytes(a, bytes.data(), bytes.size());
        return a;
    }
    static uint32_t words(uint32_t block, uint32_t size) { return kit::call(game::Crc32Words, block, size).u32(); }
};

TEST_F(CrcTest, TableEntries) {
    const uint32_t table = kit::r32(game::mem::crc_table_pointer);
    ASSERT_NE(table, 0u);
    struct Case {
        uint32_t i, entry;
    };
    for (const Case e : {Case{0, 0}, Case{1, 0x04C11DB7}, Case{0x80, 0x690CE0EE}, Case{0xFF, 0xB1F740B4}}) {
        EXPECT_EQ(kit::call(game::CrcTableEntry, e.i).u32(), e.entry);
        EXPECT_EQ(kit::r32(table + 4 * e.i), e.entry);
    }
    EXPECT_EQ(kit::call(game::CrcTableEntry, 0x101u).u32(), 0x04C11DB7u);  // the index is a byte
}

TEST_F(CrcTest, TableIsBuiltOnceAndFreedOnce) {
    const uint32_t table = kit::r32(game::mem::crc_table_pointer);
    EXPECT_EQ(kit::call(game::func_8008E944, table).u32(), 1032u);
    const uint32_t used = kit::r32(game::mem::used_count);
    kit::call(game::BuildCrcTable);
    EXPECT_EQ(kit::r32(game::mem::crc_table_pointer), table);
    EXPECT_EQ(kit::r32(game::mem::used_count), used);
    kit::call(game::FreeCrcTable);
    EXPECT_EQ(kit::r32(game::mem::crc_table_pointer), 0u);
    EXPECT_EQ(kit::r32(game::mem::used_count), used - 1);
    kit::call(game::FreeCrcTable);  // a second free would stop the game; it must do nothing
    EXPECT_EQ(kit::r32(game::mem::used_count), used - 1);
}

TEST_F(CrcTest, RegisterTakesTheBytesInAndTheLastWordAugments) {
    EXPECT_EQ(words(block_of({'a', 'b', 'c', 0}), 4), 0x61626300u);
    EXPECT_EQ(words(block_of({'a', 'b', 'c', 'd', 0, 0, 0, 0}), 8), 0x05B711CFu);
    EXPECT_EQ(words(block_of({'a', 'b', 'c', 'd', 0x05, 0xB7, 0x11, 0xCF}), 8), 0u);
    const uint32_t b = block_of({'a', 'b', 'c', 'd', 1, 2, 3, 4, 9, 9, 9});
    EXPECT_EQ(words(b, 11), words(b, 8));
    for (uint32_t size : {0u, 1u, 3u}) EXPECT_EQ(words(b, size), 0u);
}

TEST_F(CrcTest, NullBlockOrMissingTableStops) {
    EXPECT_EQ(kit::crashed([] { words(0, 8); }), 0x800CBB00u);
    kit::call(game::FreeCrcTable);
    const uint32_t b = block_of({1, 2, 3, 4});
    EXPECT_EQ(kit::crashed([&] { words(b, 4); }), 0x800CBB00u);
}

TEST_F(CrcTest, SealedSaveBufferVerifiesAndAnyChangeBreaksIt) {
    std::mt19937 rng(3);
    std::vector<uint8_t> bytes(0x1C00);
    for (auto& x : bytes) x = static_cast<uint8_t>(rng());
    const uint32_t save = block_of(bytes);
    kit::call(game::SealBufferCrc, save, 0x1C00u);
    const uint32_t seal = kit::r32(save + 0x1BFC);
    EXPECT_EQ(kit::call(game::VerifyBufferCrc, save, 0x1C00u).u32(), 1u);
    EXPECT_EQ(kit::r32(save + 0x1BFC), seal - 8);  // the check leaves the word lowered
    EXPECT_EQ(kit::call(game::VerifyBufferCrc, save, 0x1C00u).u32(), 0u);

    for (uint32_t offset : {0u, 1u, 0x1000u, 0x1BFBu, 0x1BFCu, 0x1BFFu}) {
        kit::w32(save + 0x1BFC, seal);
        kit::w8(save + offset, static_cast<uint8_t>(kit::r8(save + offset) ^ 0x10));
        EXPECT_EQ(kit::call(game::VerifyBufferCrc, save, 0x1C00u).u32(), 0u) << offset;
        kit::w8(save + offset, static_cast<uint8_t>(kit::r8(save + offset) ^ 0x10));
    }
}

// A length that is not a multiple of 4: the CRC covers the whole words only, the seal goes into
// the last whole word (not the last four bytes), and the bytes after it, inside the block and
// beyond, are never written.
TEST_F(CrcTest, OddSizedBlockIsSealedInItsLastWholeWord) {
    std::mt19937 rng(5);
    struct Case {
        uint32_t size, seal_at;
    };
    for (const Case c : {Case{0x1C02, 0x1BFC}, Case{0x1C01, 0x1BFC}, Case{0x1C03, 0x1BFC}, Case{7, 0}}) {
        SCOPED_TRACE(c.size);
        std::vector<uint8_t> bytes(c.size + 8);
        for (auto& x : bytes) x = static_cast<uint8_t>(rng());
        const uint32_t block = block_of(bytes);
        kit::call(game::SealBufferCrc, block, c.size);

        std::vector<uint8_t> expected = bytes;
        for (uint32_t i = 0; i < 4; i++) expected[c.seal_at + i] = 0;
        const uint32_t zeroed = block_of(expected);
        const uint32_t seal = words(zeroed, c.size & ~3u) + 8;
        EXPECT_EQ(kit::r32(block + c.seal_at), seal);
        for (uint32_t i = 0; i < 4; i++) expected[c.seal_at + i] = static_cast<uint8_t>(seal >> (24 - 8 * i));
        EXPECT_TRUE(kit::read_bytes(block, expected.size()) == expected) << "only the seal word changes";

        EXPECT_EQ(kit::call(game::VerifyBufferCrc, block, c.size).u32(), 1u);
        EXPECT_EQ(kit::r32(block + c.seal_at), seal - 8);
        EXPECT_TRUE(kit::read_bytes(block + c.seal_at + 4, expected.size() - c.seal_at - 4) ==
                    std::vector<uint8_t>(expected.begin() + c.seal_at + 4, expected.end()));
    }
}

// The faster routes against the game's loop over random words, lengths around every step size
// and the folding threshold, and every word offset within a cache line.
TEST_F(CrcTest, FastRoutesAgreeWithTheGamesLoop) {
    std::mt19937 rng(21);
    const uint32_t area = kit::alloc(0x10000 + 64);
    std::vector<uint32_t> lengths;
    for (uint32_t n = 0; n <= 80; n++) lengths.push_back(n);
    for (uint32_t n : {127u, 128u, 129u, 255u, 1793u, 0x4000u - 16}) lengths.push_back(n);
    for (uint32_t n : lengths) {
        const uint32_t block = area + 4 * (rng() % 16);
        for (uint32_t i = 0; i < n; i++) kit::w32(block + 4 * i, static_cast<uint32_t>(rng()));
        const uint32_t* w = &recomp::mem_u32(kit::rdram(), block);
        const uint32_t want = c::words_plain(c::standard_table(), w, n);
        EXPECT_EQ(c::words_sliced(w, n), want) << n;
        if (platform::cpu_features().pclmul) {
            EXPECT_EQ(c::words_folded(w, n), want) << n;
        }
        EXPECT_EQ(words(block, 4 * n + static_cast<uint32_t>(rng() % 4)), want) << n;
    }
}

// A table changed after BuildCrcTable is still the one used: the faster routes stand aside.
TEST_F(CrcTest, ChangedTableIsStillUsed) {
    const uint32_t table = kit::r32(game::mem::crc_table_pointer);
    std::vector<uint8_t> bytes(1024);
    for (size_t i = 0; i < bytes.size(); i++) bytes[i] = static_cast<uint8_t>(i * 37 + i / 7);
    const uint32_t b = block_of(bytes);
    const uint32_t standard = words(b, 1024);
    for (uint32_t i = 0x10; i < 0x20; i++) kit::w32(table + 4 * i, kit::r32(table + 4 * i) ^ 0x100);
    const uint32_t changed = words(b, 1024);
    EXPECT_NE(changed, standard);
    EXPECT_EQ(changed, c::words_plain(&recomp::mem_u32(kit::rdram(), table), &recomp::mem_u32(kit::rdram(), b), 256));
}

// A block shorter than a word has no seal: checking it accepts it (its remainder is 0), and
// neither routine writes anything outside the block.
TEST_F(CrcTest, BlocksWithoutAWholeWordAreLeftAlone) {
    const uint32_t guard = kit::alloc_words({0x11111111, 0x22222222});
    const uint32_t block = guard + 4;
    kit::call(game::SealBufferCrc, block, 3u);
    EXPECT_EQ(kit::call(game::VerifyBufferCrc, block, 3u).u32(), 1u);
    EXPECT_EQ(kit::r32(guard), 0x11111111u);
    EXPECT_EQ(kit::r32(block), 0x22222222u);
}

// coreutils cksum uses the same polynomial, most significant bit first, register starting
// at 0: it runs the data and then its length (low byte first, as few bytes as needed)
// through the CRC and complements the result. The game's routine over the same bytes with
// a zero word appended gives that CRC before the complement.
TEST_F(CrcTest, AgreesWithCksum) {
    std::mt19937 rng(11);
    std::vector<uint8_t> data(255);
    for (auto& x : data) x = static_cast<uint8_t>(rng());
    const std::string path = ::testing::TempDir() + "crc_cksum_input.bin";
    {
        std::ofstream f(path, std::ios::binary);
        f.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    }
    FILE* p = popen(("cksum " + path).c_str(), "r");
    ASSERT_NE(p, nullptr);
    unsigned long expected = 0;
    ASSERT_EQ(std::fscanf(p, "%lu", &expected), 1);
    pclose(p);
    std::remove(path.c_str());

    std::vector<uint8_t> stream = data;
    stream.push_back(0xFF);  // the length, 255, in one byte
    stream.insert(stream.end(), 4, 0);
    const uint32_t b = block_of(stream);
    EXPECT_EQ(~words(b, static_cast<uint32_t>(stream.size())), static_cast<uint32_t>(expected));
}

}  // namespace
