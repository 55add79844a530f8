// Microcode identification: prefix hashes of the text and data segments against signature
// rows that the tests add (the shipped hashes belong to microcode images that are not here).
#include <xxhash.h>

#include <cstring>
#include <random>
#include <string>

#include "renderer/gbi/gbi_fixture.h"

namespace gbitest {
namespace {

using namespace Prism;

// Checks how a microcode is recognised from hashes of the leading bytes of its text and data
// segments, and what command table the lookup then hands back. The fixture fills both segments
// with repeatable random bytes, and the tests register rows holding hashes of those same bytes.
// Most tests go in the same order: change the database or the setup hooks, call makeInterpreter,
// then identify. The rest exercise row matching directly, the failure messages and the built-in
// tables.
constexpr uint32_t textAddress = 0x10000;
constexpr uint32_t dataAddress = 0x20000;

class IdentificationTest : public GbiTest {
protected:
    void SetUp() override {
        // The base setup comes first because the loop below writes into the memory image.
        GbiTest::SetUp();
        // Segments of pseudo-random bytes, different for text and data.
        std::mt19937 random(34);
        // 0x2000 bytes cover the longest prefix hashed in these tests, 0x18D0. The fixed seed
        // gives the same bytes on every run.
        for (uint32_t i = 0; i < 0x2000; i++) {
            memory[textAddress + i] = static_cast<uint8_t>(random());
            memory[dataAddress + i] = static_cast<uint8_t>(random());
        }
    }
    // Hashes the bytes as they lie in the host image, with no swap to console order, so a row
    // built from it matches only if the lookup hashes the same raw bytes.
    uint64_t prefixHash(uint32_t address, uint32_t size) const { return XXH3_64bits(memory.data() + address, size); }
    GBI* identify() { return interpreter->gbiManager.getGBIForRDRAM(memory.data(), textAddress, dataAddress, memorySize); }
};

TEST_F(IdentificationTest, StreamingDigestOfEveryRowSizeEqualsTheOneShotHashOfThatPrefix) {
    const uint32_t sizes[] = {0x390, 0x3F0, 0x410, 0x800, 0xFC0, 0x1188, 0x18D0};
    for (uint32_t target : sizes) {
        // Rows at every size, only the one at `target` carrying the true prefix hash.
        std::vector<MicrocodeSignature> table;
        // The other rows store their own size as the hash, a value the real digest will
        // practically never equal. For target 0x410 only index 2 can match, so a digest that is
        // wrong after an earlier partial read shows up as a different index.
        for (uint32_t size : sizes) table.push_back({size, size == target ? prefixHash(textAddress, size) : size, {}});
        EXPECT_EQ(GBIManager::matchSignature(table, memory.data() + textAddress, 0x2000),
                  static_cast<int>(std::find(std::begin(sizes), std::end(sizes), target) - std::begin(sizes)))
            << std::hex << target;
    }
}

TEST_F(IdentificationTest, TheLongestMatchingPrefixDecides) {
    database.addTextSignature(0x1390, prefixHash(textAddress, 0x1390), {"F3DEX2.fifo 2.08"});
    database.addTextSignature(0x18C0, prefixHash(textAddress, 0x18C0), {"S2DEX2.fifo 2.08"});
    // Both versions are listed here, so the data segment cannot settle the choice. Only the 0x18C0
    // text row winning over the 0x1390 one yields the S2DEX2 kind.
    database.addDataSignature(0x390, prefixHash(dataAddress, 0x390), {"S2DEX2.fifo 2.08", "F3DEX2.fifo 2.08"});
    makeInterpreter();
    GBI* gbi = identify();
    ASSERT_NE(gbi, nullptr);
    EXPECT_EQ(gbi->kind, GBIKindS2DEX2);
}

TEST_F(IdentificationTest, OfTwoTextCandidatesTheDataRowAlsoListsTheLaterWins) {
    struct Case {
        std::string_view first, second;
        uint8_t pointLighting;
    };
    // The text row's order is swapped between the cases while the data row's stays fixed. The
    // result follows the second text name: the plain version gives pointLighting 0, the POSLIGHT
    // one gives 1.
    const Case cases[] = {
        {"F3DEX2.fifo 2.08 (POSLIGHT)", "F3DEX2.fifo 2.08", 0},
        {"F3DEX2.fifo 2.08", "F3DEX2.fifo 2.08 (POSLIGHT)", 1},
    };
    for (const Case& c : cases) {
        // Starts again from the built-in rows, otherwise the previous case's row with the same
        // size and hash would still be present.
        database = GBIDatabase::builtIn();
        database.addTextSignature(0x1390, prefixHash(textAddress, 0x1390), {c.first, c.second});
        database.addDataSignature(0x420, prefixHash(dataAddress, 0x420), {"F3DEX2.fifo 2.08", "F3DEX2.fifo 2.08 (POSLIGHT)"});
        makeInterpreter();
        GBI* gbi = identify();
        ASSERT_NE(gbi, nullptr);
        EXPECT_EQ(gbi->kind, GBIKindF3DEX2);
        EXPECT_EQ(gbi->pointLighting, c.pointLighting) << c.second;
    }
}

TEST_F(IdentificationTest, FailuresPrintTheirLineExactly) {
    const std::string noMatch = "Unable to find a matching GBI in the current database. This game is not supported in HLE.\n";
    const std::string noShared =
        "Unable to find a GBI that is shared between the text and data segment. Is the GBI database configured "
        "incorrectly?\n";
    struct Case {
        const char* name;
        bool text, data;
        const char* dataVersion;
        std::string expected;
    };
    // One unknown segment is enough for the first message. The second needs a hit in both tables
    // whose version lists do not overlap.
    const Case cases[] = {
        {"neither segment known", false, false, "F3DEX2.fifo 2.08", noMatch},
        {"only the text known", true, false, "F3DEX2.fifo 2.08", noMatch},
        {"only the data known", false, true, "F3DEX2.fifo 2.08", noMatch},
        {"both known, no version in common", true, true, "S2DEX2.fifo 2.08", noShared},
    };
    for (const Case& c : cases) {
        database = GBIDatabase::builtIn();
        if (c.text) database.addTextSignature(0x1390, prefixHash(textAddress, 0x1390), {"F3DEX2.fifo 2.08"});
        if (c.data) database.addDataSignature(0x420, prefixHash(dataAddress, 0x420), {c.dataVersion});
        makeInterpreter();
        testing::internal::CaptureStderr();
        GBI* gbi = identify();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.expected) << c.name;
        EXPECT_EQ(gbi, nullptr) << c.name;
    }
}

// Writes console bytes (big-endian order) into the memory image, whose words are host order.
void plantConsoleBytes(std::vector<uint8_t>& memory, uint32_t address, const std::string& bytes) {
    // Flipping the low two address bits reverses the bytes within each 32-bit word: byte 0 of a
    // word lands at offset 3, byte 1 at offset 2. Working per byte lets a string start or end off
    // a word boundary.
    for (size_t i = 0; i < bytes.size(); i++) memory[(address + i) ^ 3u] = static_cast<uint8_t>(bytes[i]);
}

TEST_F(IdentificationTest, AnUnknownDataSegmentNamingItsVersionIsReportedWithItsSizes) {
    // Clears the random bytes so that the planted name and sizes are the only content in this
    // range.
    std::memset(memory.data() + dataAddress, 0, 0x800);
    plantConsoleBytes(memory, dataAddress + 0x200, std::string("RSP SW Version: F3DEX2.fifo 2.08 Yoshitaka Yasumoto 1999") + '\n');
    // The expected text size is this word plus the halfword planted after it plus one: 0x04001000
    // + 0x038F + 1 = 0x04001390. The upper 0x04 byte stays in the printed value.
    const uint32_t textWord = 0x04001000;
    // A whole word is copied in host order, so it needs no byte flipping, unlike the halfwords
    // below.
    std::memcpy(memory.data() + dataAddress + 0x410, &textWord, 4);
    plantConsoleBytes(memory, dataAddress + 0x414, std::string("\x03\x8F", 2));  // 0x038F
    plantConsoleBytes(memory, dataAddress + 0x380, std::string("\x04\x20", 2));  // 0x0420
    testing::internal::CaptureStderr();
    EXPECT_EQ(identify(), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Unable to find a matching GBI in the current database. This game is not supported in HLE.\n"
              "Detected name in data: RSP SW Version: F3DEX2.fifo 2.08 Yoshitaka Yasumoto 1999\n"
              "Detected text size is 0x4001390\n"
              "Estimated data size is 0x420\n");
}

TEST_F(IdentificationTest, AnAllOnesRowPrintsTheDigestAtItsSize) {
    // A hash of all ones acts as a request to print the digest computed at that row's size, in a
    // form that can be pasted into a table.
    database.addTextSignature(0x1000, ~0ull, {"F3DEX2.fifo 2.08"});
    makeInterpreter();
    char expected[64];
    std::snprintf(expected, sizeof(expected), "HASH: 0x%016llXULL SIZE: 0x1000\n",
                  static_cast<unsigned long long>(prefixHash(textAddress, 0x1000)));
    testing::internal::CaptureStdout();
    // Keeps the lookup's error output out of the test log; the digest line is expected on stdout.
    testing::internal::CaptureStderr();
    identify();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), expected);
}

TEST_F(IdentificationTest, TwoVersionsOfOneKindShareASlotAndItsPointLightingFollowsTheLast) {
    constexpr uint32_t secondText = 0x40000, secondData = 0x48000;
    // Copying from one byte further on gives a second pair of segments with different prefix
    // hashes. The copied lengths, 0x1400 and 0x800, exceed the 0x1390 and 0x420 bytes hashed
    // below.
    std::memcpy(memory.data() + secondText, memory.data() + textAddress + 1, 0x1400);
    std::memcpy(memory.data() + secondData, memory.data() + dataAddress + 1, 0x800);
    database.addTextSignature(0x1630, prefixHash(textAddress, 0x1630), {"F3DEX2.fifo 2.08 (POSLIGHT)"});
    database.addDataSignature(0x420, prefixHash(dataAddress, 0x420), {"F3DEX2.fifo 2.08 (POSLIGHT)"});
    database.addTextSignature(0x1390, prefixHash(secondText, 0x1390), {"F3DEX2.fifo 2.08"});
    database.addDataSignature(0x420, prefixHash(secondData, 0x420), {"F3DEX2.fifo 2.08"});
    makeInterpreter();
    GBIManager& manager = interpreter->gbiManager;
    GBI* first = manager.getGBIForRDRAM(memory.data(), textAddress, dataAddress, memorySize);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->pointLighting, 1);
    GBI* second = manager.getGBIForRDRAM(memory.data(), secondText, secondData, memorySize);
    EXPECT_EQ(second, first);
    EXPECT_EQ(second->pointLighting, 0);
    // Going back to the first microcode must set the flag again, since the shared slot still holds
    // the 0 left by the second.
    EXPECT_EQ(manager.getGBIForRDRAM(memory.data(), textAddress, dataAddress, memorySize)->pointLighting, 1);
}

int familySetups = 0;
void markRDPCommands(GBI& gbi, bool microcodePositions) {
    // 28 opcodes fill the range up to 0xFF from 0xE4, or up to 0x3F from 0x24. The two starts
    // differ only in the top two bits, as 0xE4 & 0x3F is 0x24.
    const uint32_t first = microcodePositions ? 0xE4 : 0x24;
    for (uint32_t op = first; op < first + 28; op++) gbi.commands[op] = recordHandler;
}
void markFamily(GBI& gbi) {
    familySetups++;
    gbi.commands[0x01] = recordHandler;
    // Overlaps the first RDP opcode on purpose, so the surviving handler reveals which setup ran
    // last.
    gbi.commands[0xE4] = endHandler;
}

TEST_F(IdentificationTest, AKindZeroVersionGetsOnlyTheRDPCommands) {
    sets.setupRDPCommands = markRDPCommands;
    for (auto& setup : sets.setupFamily) setup = markFamily;
    database.addTextSignature(0x1390, prefixHash(textAddress, 0x1390), {"F3DTEX/A 1.23"});
    database.addDataSignature(0x420, prefixHash(dataAddress, 0x420), {"F3DTEX/A 1.23"});
    makeInterpreter();
    // Reset after makeInterpreter so that only setups triggered by the lookup are counted.
    familySetups = 0;

    GBI* gbi = identify();
    ASSERT_NE(gbi, nullptr);
    EXPECT_EQ(gbi, &interpreter->gbiManager.gbis[0]);
    // Opcode 0x01 must stay null too, which shows that no family hook touched the table.
    for (uint32_t op = 0; op < 256; op++) EXPECT_EQ(gbi->commands[op] != nullptr, op >= 0xE4) << op;
    EXPECT_EQ(familySetups, 0);
}

TEST_F(IdentificationTest, AFamilySlotGetsTheRDPCommandsThenItsOwnOnce) {
    sets.setupRDPCommands = markRDPCommands;
    for (auto& setup : sets.setupFamily) setup = markFamily;
    database.addTextSignature(0x1390, prefixHash(textAddress, 0x1390), {"F3DEX2.fifo 2.08"});
    database.addDataSignature(0x420, prefixHash(dataAddress, 0x420), {"F3DEX2.fifo 2.08"});
    makeInterpreter();
    familySetups = 0;

    GBI* gbi = identify();
    ASSERT_NE(gbi, nullptr);
    EXPECT_EQ(gbi->kind, GBIKindF3DEX2);
    EXPECT_EQ(gbi->commands[0xE4], endHandler);     // the family's entry over the RDP one
    EXPECT_EQ(gbi->commands[0xE5], recordHandler);  // an RDP entry the family kept
    // A repeated lookup returns the same slot without running the family setup again, so the count
    // stays at 1.
    EXPECT_EQ(identify(), gbi);
    EXPECT_EQ(familySetups, 1);

    // The raw-RDP set holds the handlers at their 6-bit opcodes.
    GBI* raw = interpreter->gbiManager.getRDPGBI();
    EXPECT_EQ(raw->kind, GBIKindRDP);
    EXPECT_NE(raw->commands[0x24], nullptr);
    EXPECT_EQ(raw->commands[0xE4], nullptr);
}

TEST(GBIDatabase, ShippedRowsAreSortedBySizeAndNameKnownVersions) {
    const GBIDatabase& db = GBIDatabase::builtIn();
    for (const auto* table : {&db.textSignatures(), &db.dataSignatures()}) {
        ASSERT_FALSE(table->empty());
        // Equal neighbours are allowed, because several rows can share a prefix size.
        for (size_t i = 1; i < table->size(); i++) EXPECT_LE((*table)[i - 1].size, (*table)[i].size);
        for (const MicrocodeSignature& row : *table) EXPECT_FALSE(row.candidates.empty());
    }
    EXPECT_EQ(GBIDatabase::descriptions().size(), 110u);
    EXPECT_EQ(GBIDatabase::findDescription("F3DZEX2.NoN.fifo 2.08J")->kind, GBIKindF3DZEX2);
    EXPECT_EQ(GBIDatabase::findDescription("F3DZEX2.NoN.fifo 2.08J")->pointLighting, 1);
    EXPECT_EQ(GBIDatabase::findDescription("no such version"), nullptr);
    // An unknown name is rejected when the row is added, whereas findDescription reports it with a
    // null pointer.
    EXPECT_THROW(GBIDatabase().addTextSignature(0x100, 1, {"no such version"}), std::invalid_argument);
}

}  // namespace
}  // namespace gbitest
