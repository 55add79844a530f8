// Hostile command fields and random lists: nothing outside the usable memory image is read,
// TMEM replays write only TMEM, and inverted loads are dropped. Run under AddressSanitizer
// too (the memory image is exactly as large as the state is told, so a read past it is
// caught).
#include <cstring>
#include <functional>
#include <random>

#include "renderer/gbi/command_fixture.h"
#include "display_list_corpus.h"
#include "fuzz.h"

namespace gbitest {
namespace {

using namespace Prism;

class BadCommandTest : public CommandTest {
protected:
    void SetUp() override {
        CommandTest::SetUp();
        use(GBIKindF3DEX2);
        rdp().setColorImage(0, 2, 320, 0x100000);
    }
    // Replays every recorded load; the RDP members after TMEM must not change.
    void replayAll() {
        const ImageDescriptor texture = rdp().texture;
        TileDescriptor tiles[8];
        std::memcpy(tiles, rdp().tiles, sizeof(tiles));
        for (const LoadOperation& op : workload.loadOperations) rdp().replayLoad(op);
        EXPECT_EQ(std::memcmp(&texture, &rdp().texture, sizeof(texture)), 0);
        EXPECT_EQ(std::memcmp(tiles, rdp().tiles, sizeof(tiles)), 0);
    }
    void image(uint8_t siz, uint16_t width, uint32_t address) { rdp().setTextureImage(0, siz, width, address); }
    void tile(uint8_t index, uint8_t siz, uint16_t line, uint16_t tmem) {
        rdp().setTile(index, 0, siz, line, tmem, 0, 0, 0, 0, 0, 0, 0);
    }
};

TEST_F(BadCommandTest, HostileFieldsStayInsideTheImageAndTMEM) {
    struct Case {
        const char* name;
        std::function<void()> prepare;
        std::function<void()> act;
        size_t loads;  // loads recorded
    };
    auto none = [] {};
    const Case cases[] = {
        {"Load Tile with inverted t", [&] { image(2, 32, 0x10000); tile(0, 2, 8, 0); },
         [&] { rdp().loadTile(0, 0, 40, 60, 8); }, 0},
        {"Load Tile with inverted s", [&] { image(2, 32, 0x10000); tile(0, 2, 8, 0); },
         [&] { rdp().loadTile(0, 60, 0, 8, 40); }, 0},
        {"Load TLUT with inverted s", [&] { image(2, 32, 0x10000); tile(0, 0, 0, 256); },
         [&] { rdp().loadTLUT(0, 60, 0, 8, 0); }, 0},
        {"Load TLUT with inverted t", [&] { image(2, 32, 0x10000); tile(0, 0, 0, 256); },
         [&] { rdp().loadTLUT(0, 0, 40, 60, 8); }, 0},
        {"a palette running past TMEM", [&] { image(2, 1024, 0x10000); tile(0, 0, 511, 511); },
         [&] { rdp().loadTLUT(0, 0, 0, 1023 << 2, 1023 << 2); }, 1},
        {"tile 7 at tmem 511 with line 511", [&] { image(3, 4096, 0x10000); tile(7, 3, 511, 511); },
         [&] { rdp().loadTile(7, 0, 0, 4095, 4095); }, 1},
        {"Load Block wrapping TMEM", [&] { image(3, 64, 0x10000); tile(0, 3, 511, 511); },
         [&] { rdp().loadBlock(0, 0, 0, 2047, 4095); }, 1},
        {"a texture image on the last bytes of memory", [&] { image(2, 32, memorySize - 16); tile(0, 2, 8, 0); },
         [&] { rdp().loadTile(0, 0, 0, 31 << 2, 31 << 2); }, 1},
        {"a texture image past memory", [&] { image(2, 4096, 0x00FFFFF0); tile(0, 2, 8, 0); },
         [&] { rdp().loadTile(0, 0, 0, 4095, 4095); }, 1},
        {"a palette on the last bytes", [&] { image(2, 256, memorySize - 2); tile(0, 0, 0, 256); },
         [&] { rdp().loadTLUT(0, 0, 0, 255 << 2, 0); }, 1},
        {"move memory index 10 aiming at light 8", none, [&] { run({0xDC001E0A, 0x2000}); }, 0},
        {"a texture rectangle on the last command of memory", [&] { words(memorySize - 8, {0xE4190190, 0x00064064}); },
         [&] { interpreter->processDisplayLists(memorySize - 8, at(memorySize - 8)); }, 0},
        {"a raw triangle cut off by the end of memory", [&] { words(memorySize - 16, {0x0F000000, 0, 0, 0}); },
         [&] {
             interpreter->processRDPLists(memorySize - 16, memory.data() + memorySize - 16, memory.data() + memorySize);
         },
         0},
        {"an F3D forced matrix whose following commands leave memory",
         [&] {
             use(GBIKindF3D);
             words(memorySize - 16, {0x039E0000, 0x2000, 0xBC000002, 0x80000080});
         },
         [&] { interpreter->processDisplayLists(memorySize - 16, at(memorySize - 16)); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        workload.reset();
        use(GBIKindF3DEX2);
        std::memset(rsp().lights, 0x5A, sizeof(rsp().lights));
        c.prepare();
        state->drawAttributeChanges = 0;
        c.act();
        EXPECT_EQ(workload.loadOperations.size(), c.loads);
        // A dropped load raises no attribute.
        if (c.loads == 0) {
            EXPECT_EQ(state->drawAttributeChanges & (1u << DrawAttributeTexture), 0u);
        }
        replayAll();
        for (const auto& light : rsp().lights) EXPECT_EQ(light[0], 0x5A);
    }
    // The tile hash of a load on the last bytes cannot be taken.
    image(2, 32, memorySize - 16);
    uint64_t hash = 7;
    EXPECT_FALSE(rdp().hashTileLoad(0, 0, 0, 31 << 2, 31 << 2, 0, 2, 0, 0, hash));
    EXPECT_EQ(hash, 7u);
}

// Random F3DEX2 lists and raw RDP lists in the bounded image: every walk ends, and the
// recorded loads replay, without reading outside the image.
TEST_F(BadCommandTest, RandomListsEndAndStayInsideTheImage) {
    kit::Fuzz fuzz(3636, 60);
    std::mt19937& random = fuzz.rng;
    CorpusOptions list;
    list.memorySize = memorySize;
    list.opcodes = opcodesOf(gbi);
    CorpusOptions raw = list;
    raw.opcodes.clear();
    for (uint32_t op = 0x08; op <= 0x3F; op++) {
        if (state->rdp->rdpGBI->commands[op] != nullptr) raw.opcodes.push_back(static_cast<uint8_t>(op));
    }
    raw.magicOpcode = 0x20;  // raw lists meet the extended opcode only when it was switched on
    state->walkCommandBudget = 4096;
    for (int round = 0; round < fuzz.cases; round++) {
        SCOPED_TRACE(fuzz.at(round));
        workload.reset();
        for (uint32_t i = 0; i < 0x40000; i += 4) words(0x40000 + i, {static_cast<uint32_t>(random())});
        const uint32_t listAddress = 0x40000 + (random() % 0x30000 & ~7u);
        const std::vector<uint32_t> commands = randomCommands(random, 256, list);
        for (size_t i = 0; i < commands.size(); i++) words(listAddress + 4 * uint32_t(i), {commands[i]});
        rsp().setSegment(random() % 16, randomAddress(random, memorySize));
        interpreter->processDisplayLists(listAddress, at(listAddress));

        for (int part = 0; part < 4; part++) {
            const std::vector<uint32_t> rawCommands = randomCommands(random, 64, raw);
            const uint32_t rawAddress = 0x80000 + (random() % 0x70000 & ~7u);
            for (size_t i = 0; i < rawCommands.size(); i++) words(rawAddress + 4 * uint32_t(i), {rawCommands[i]});
            // Lists end anywhere: a command cut off is carried into the next list.
            const uint32_t length = static_cast<uint32_t>(random() % (rawCommands.size() * 4));
            interpreter->processRDPLists(rawAddress, memory.data() + rawAddress, memory.data() + rawAddress + length);
        }
        replayAll();
    }
}

}  // namespace
}  // namespace gbitest
