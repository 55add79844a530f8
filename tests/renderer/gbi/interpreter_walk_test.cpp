// Display-list and raw RDP walks under a test command set, microcode selection, and the
// walks' bounds on hostile lists.
#include <xxhash.h>

#include <chrono>
#include <cstring>
#include <random>

#include "fuzz.h"
#include "renderer/gbi/gbi_fixture.h"

namespace gbitest {
namespace {

using namespace Prism;

constexpr uint32_t endMark = 0xE0D0E0D0u;

class WalkTest : public GbiTest {};

TEST_F(WalkTest, CallsBranchesAndEnds) {
    struct Case {
        const char* name;
        std::vector<uint32_t> expected;
    };
    // List A at 0x1000 and list B at 0x2000; B records 20 then ends.
    words(0x2000, {command(opRecord), 20, command(opEnd), 0});
    const struct {
        const char* name;
        std::initializer_list<uint32_t> list;
        std::vector<uint32_t> expected;
    } cases[] = {
        {"an end first with an empty stack runs one handler", {command(opEnd), 0, command(opRecord), 1}, {endMark}},
        {"a call then an end resumes after the call",
         {command(opRecord), 1, command(opCall), 0x2000, command(opRecord), 2, command(opEnd), 0},
         {1, 20, endMark, 2, endMark}},
        {"a branch then an end leaves both lists",
         {command(opRecord), 1, command(opCall, 0x010000), 0x2000, command(opRecord), 2, command(opEnd), 0},
         {1, 20, endMark}},
    };
    for (const auto& c : cases) {
        recorded().clear();
        words(0x1000, c.list);
        walk(0x1000);
        EXPECT_EQ(recorded(), c.expected) << c.name;
        EXPECT_TRUE(state->displayListStack.empty()) << c.name;
    }
    EXPECT_EQ(state->displayListCount, 3u);
    EXPECT_EQ(state->displayListAddress, 0x1000u);
}

TEST_F(WalkTest, AHandlerlessOpcodeIsSkippedAsOneCommand) {
    words(0x1000, {command(0x77), 5, command(opRecord), 6, command(opEnd), 0});
    walk(0x1000);
    EXPECT_EQ(recorded(), (std::vector<uint32_t>{6, endMark}));
}

TEST_F(WalkTest, TheExtendedOpcodeHidesTheSetsOwnCommand) {
    static int extendedCalls;
    extendedCalls = 0;
    interpreter->extendedHandler = [](RendererState*, DisplayListCursor*) { extendedCalls++; };
    interpreter->extendedOpcode = opRecord;
    words(0x1000, {command(opRecord), 1, command(opEnd), 0});
    walk(0x1000);
    EXPECT_EQ(extendedCalls, 1);
    EXPECT_EQ(recorded(), (std::vector<uint32_t>{endMark}));
}

// Microcode selection through a database that knows one pair.
class SelectionTest : public GbiTest {
protected:
    static constexpr uint32_t text = 0x10000, data = 0x20000, otherText = 0x30000;
    static inline int taskResets = 0, loadResets = 0;

    void SetUp() override {
        GbiTest::SetUp();
        std::mt19937 random(7);
        for (uint32_t i = 0; i < 0x2000; i++) {
            memory[text + i] = static_cast<uint8_t>(random());
            memory[data + i] = static_cast<uint8_t>(random());
            memory[otherText + i] = static_cast<uint8_t>(random());
        }
        database.addTextSignature(0x1390, XXH3_64bits(memory.data() + text, 0x1390), {"F3DEX2.fifo 2.08"});
        database.addDataSignature(0x420, XXH3_64bits(memory.data() + data, 0x420), {"F3DEX2.fifo 2.08"});
        // An all-ones row prints a line per lookup, which counts them.
        database.addTextSignature(0x100, ~0ull, {"F3DEX2.fifo 2.08"});
        sets.setupFamily[GBIKindF3DEX2] = [](GBI& gbi) {
            setupTestCommands(gbi);
            gbi.resetFromTask = [](RendererState*) { taskResets++; };
            gbi.resetFromLoad = [](RendererState*) { loadResets++; };
        };
        makeInterpreter();
        taskResets = loadResets = 0;
    }
    static int lines(const std::string& text, const std::string& start) {
        int n = 0;
        for (size_t at = text.find(start); at != std::string::npos; at = text.find(start, at + 1)) n++;
        return n;
    }
};

TEST_F(SelectionTest, TheSamePairIsLookedUpOnceYetAMidListLoadStillFlushesAndResets) {
    testing::internal::CaptureStdout();
    interpreter->loadUCodeGBI(0x80000000u | text, data, true);
    ASSERT_NE(interpreter->currentGBI, nullptr);
    EXPECT_EQ(interpreter->currentGBI->kind, GBIKindF3DEX2);
    EXPECT_EQ(interpreter->lastTextAddress, text);
    EXPECT_EQ(state->rsp->noNearClipping, 0);

    workload.addEntry(0x100000, 0, 2, 320, 0);
    workload.fbPairs[0].addProjection(0, Projection::TypePerspective);
    state->drawCall.triangleCount = 2;
    interpreter->loadUCodeGBI(text, data, false);
    EXPECT_EQ(lines(testing::internal::GetCapturedStdout(), "HASH: "), 1);
    EXPECT_EQ(taskResets, 1);
    EXPECT_EQ(loadResets, 1);
    EXPECT_EQ(state->drawCall.triangleCount, 0u);
    EXPECT_EQ(workload.drawCallCount, 1u);
    EXPECT_EQ(workload.fbPairs[0].projections[0].drawCalls[0].triangleCount, 2u);
}

TEST_F(SelectionTest, AFailedPairIsNotLookedUpAgainAndItsListsAreSkipped) {
    words(0x1000, {command(opRecord), 1, command(opEnd), 0});
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    for (int frame = 0; frame < 3; frame++) {
        interpreter->loadUCodeGBI(otherText, data, true);
        interpreter->processDisplayLists(0x1000, at(0x1000));
    }
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(lines(out, "HASH: "), 1);
    EXPECT_EQ(lines(err, "Unable to find a matching GBI"), 1);
    EXPECT_EQ(lines(err, "Display list: no command set for the microcode at text 0x030000, data 0x020000"), 1) << err;
    EXPECT_TRUE(recorded().empty());
    // Each skipped list raises the interrupt its full sync would have.
    EXPECT_EQ(miInterrupt, 0x20u);
    EXPECT_EQ(interruptChecks, 3);

    // Another pair is looked up again; a known one brings the lists back.
    testing::internal::CaptureStdout();
    interpreter->loadUCodeGBI(text, data, true);
    EXPECT_EQ(lines(testing::internal::GetCapturedStdout(), "HASH: "), 1);
    interpreter->processDisplayLists(0x1000, at(0x1000));
    EXPECT_EQ(recorded(), (std::vector<uint32_t>{1, endMark}));

    // Each unknown pair has its own line.
    testing::internal::CaptureStderr();
    for (uint32_t unknown : {otherText, otherText + 0x800}) {
        interpreter->loadUCodeGBI(unknown, data, true);
        interpreter->processDisplayLists(0x1000, at(0x1000));
        interpreter->processDisplayLists(0x1000, at(0x1000));
    }
    EXPECT_EQ(lines(testing::internal::GetCapturedStderr(), "Display list: no command set"), 2);
}

// Raw RDP lists: a recording handler per opcode of the raw set.
class RawTest : public GbiTest {
protected:
    struct Seen {
        uint32_t op;
        std::vector<uint32_t> words;
    };
    static inline std::vector<Seen> seen;
    static void rawHandler(RendererState* s, DisplayListCursor* cursor) {
        const uint32_t op = opcodeOf(*cursor) & 0x3F;
        const uint32_t units = s->rdp->commandWords[op];
        seen.push_back({op, std::vector<uint32_t>(*cursor, *cursor + units * 2)});
    }
    void SetUp() override {
        GbiTest::SetUp();
        seen.clear();
        sets.setupRDPCommands = [](GBI& gbi, bool microcodePositions) {
            for (uint32_t op = 0; op < 64; op++) gbi.commands[op + (microcodePositions ? 0xC0 : 0)] = rawHandler;
        };
        makeInterpreter();
    }
    void rawList(uint32_t address, uint32_t bytes) {
        interpreter->processRDPLists(address, memory.data() + address, memory.data() + address + bytes);
    }
};

TEST_F(RawTest, ATriangleSplitOverThreeListsRunsOnceThenTheRestOfTheThird) {
    // A 32-byte triangle (0x08: four units) at 0x1000, followed by a fill colour (0x37).
    words(0x1000, {0x08000000u, 0x11111111u, 2, 3, 4, 5, 6, 7, 0x37000000u, 0xFF00FF00u});
    rawList(0x1000, 8);
    EXPECT_EQ(state->rdp->partialBytes, 8u);
    EXPECT_EQ(state->rdp->partialMissing, 24u);
    rawList(0x1008, 16);
    EXPECT_EQ(state->rdp->partialMissing, 8u);
    EXPECT_TRUE(seen.empty());
    rawList(0x1018, 16);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].op, 0x08u);
    EXPECT_EQ(seen[0].words, (std::vector<uint32_t>{0x08000000u, 0x11111111u, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(seen[1].op, 0x37u);
    EXPECT_EQ(state->rdp->partialMissing, 0u);
}

TEST_F(RawTest, ATextureRectangleSplitAfterEightBytesIsCompletedByTheNextList) {
    words(0x1000, {0x24000000u | 0x0A00A0u, 0x00014028u, 0x00200040u, 0x04000400u, 0x27000000u, 0});
    rawList(0x1000, 8);
    EXPECT_TRUE(seen.empty());
    rawList(0x1008, 16);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].words, (std::vector<uint32_t>{0x240A00A0u, 0x00014028u, 0x00200040u, 0x04000400u}));
    EXPECT_EQ(seen[1].op, 0x27u);
}

TEST_F(RawTest, TheExtendedOpcodeCatchesRawCommandsOnlyBelow0x40) {
    static int extendedCalls;
    interpreter->extendedHandler = [](RendererState*, DisplayListCursor*) { extendedCalls++; };
    // A command whose opcode byte is 0x64 is raw 0x24 (a 16-byte texture rectangle).
    words(0x1000, {0x64000000u, 0, 0x64000000u, 0});
    const struct {
        uint8_t extended;
        int extendedCalls;
        size_t rawCommands;
    } cases[] = {{0x64, 0, 1}, {0xE4, 0, 1}, {0x24, 2, 0}};
    for (const auto& c : cases) {
        extendedCalls = 0;
        seen.clear();
        interpreter->extendedOpcode = c.extended;
        rawList(0x1000, 16);
        // As an extended command each 8-byte unit counts as one.
        EXPECT_EQ(extendedCalls, c.extendedCalls) << int(c.extended);
        EXPECT_EQ(seen.size(), c.rawCommands) << int(c.extended);
    }
}

TEST_F(RawTest, AListOutsideTheMemoryImageIsNotRead) {
    testing::internal::CaptureStderr();
    interpreter->processRDPLists(memorySize - 8, memory.data() + memorySize - 8, memory.data() + memorySize + 8);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("outside the memory image"), std::string::npos);
    EXPECT_TRUE(seen.empty());
    interpreter->processRDPLists(0, memory.data(), nullptr);  // a null end is an empty list
    EXPECT_TRUE(seen.empty());
}

TEST_F(RawTest, TheLowThreeAddressBitsAreIgnoredAsTheCommandRegistersDo) {
    words(0x1000, {0x37000000u, 1, 0x38000000u, 2, 0x39000000u, 3});
    // [0x1003, 0x1015) covers whole commands at 0x1000 and 0x1008 only.
    interpreter->processRDPLists(0x1003, memory.data() + 0x1003, memory.data() + 0x1015);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].op, 0x37u);
    EXPECT_EQ(seen[1].op, 0x38u);
    EXPECT_EQ(state->rdp->partialBytes, 0u);
}

// Lists that would never end or that leave memory end with one line each.
TEST_F(WalkTest, HostileListsEndWithOneLine) {
    constexpr uint32_t list = 0x4000;
    struct Case {
        const char* name;
        std::vector<uint32_t> words;
        bool extendedAddressing;
        const char* line;
    };
    std::vector<uint32_t> nested;
    for (uint32_t i = 0; i < 10000; i++) {
        nested.push_back(command(opCall));
        nested.push_back(list + (i + 1) * 8);
    }
    nested.push_back(command(opEnd));
    nested.push_back(0);
    const Case cases[] = {
        {"self-call", {command(opCall), list}, false, "nests its calls too deeply"},
        {"self-branch", {command(opCall, 0x010000), list}, false, "runs past its command budget"},
        {"jump to 0x7FFFFFF8 with extended addressing", {command(opCall, 0x010000), 0xFFFFFFF8u}, true,
         "reads 0x8 bytes at 0x7FFFFFF8, outside the memory image"},
        {"10,000 nested calls", nested, false, "nests its calls too deeply"},
        {"a list running off the end of memory", {}, false, "leaves the memory image"},
    };
    state->walkCommandBudget = 200000;
    for (const Case& c : cases) {
        std::fill(memory.begin(), memory.end(), 0);
        recorded().clear();
        for (size_t i = 0; i < c.words.size(); i++) words(list + uint32_t(i) * 4, {c.words[i]});
        state->setExtendedAddressing(c.extendedAddressing);
        testing::internal::CaptureStderr();
        walk(list);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find(c.line), std::string::npos) << c.name << ": " << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << c.name << ": " << err;
    }
    // The next walk starts with no calls pending.
    state->setExtendedAddressing(false);
    words(0x100, {command(opRecord), 9, command(opEnd), 0});
    recorded().clear();
    walk(0x100);
    EXPECT_EQ(recorded(), (std::vector<uint32_t>{9, endMark}));
}

// The image ends 4 KiB before the fixture's buffer, and the buffer past it holds a record
// command: a walk that ran a command lying past the image's end would record its word. The
// last whole command of the image still runs, reached straight or by a jump.
TEST_F(WalkTest, TheLastCommandOfTheImageRunsAndNothingPastItIsRead) {
    const uint32_t end = memorySize - 0x1000;
    state->rdramSize = end;
    constexpr uint32_t pastEnd = 0xBAD;
    words(end, {command(opRecord), pastEnd, command(opRecord), pastEnd});
    words(end - 16, {command(opRecord), 1, command(opRecord), 2});
    const struct {
        const char* name;
        uint32_t start;
        std::vector<uint32_t> expected;
        const char* line;
    } cases[] = {
        {"a list running to the last 8 bytes", end - 16, {1, 2}, "leaves the memory image"},
        {"a branch to the last command", 0x100, {2}, "leaves the memory image"},
        {"a branch to the end of the image", 0x200, {}, "outside the memory image"},
    };
    words(0x100, {command(opCall, 0x010000), end - 8});
    words(0x200, {command(opCall, 0x010000), end});
    for (const auto& c : cases) {
        recorded().clear();
        testing::internal::CaptureStderr();
        walk(c.start);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(recorded(), c.expected) << c.name;
        EXPECT_NE(err.find(c.line), std::string::npos) << c.name << ": " << err;
        EXPECT_TRUE(state->walkStopped) << c.name;
    }
}

// Random words: every walk ends and nothing outside the memory image is read (the image is a
// heap block of its own, so AddressSanitizer sees any read past it). Standard error is left
// alone so that a sanitizer's report reaches the test's output.
TEST_F(WalkTest, RandomListsAlwaysEnd) {
    kit::Fuzz fuzz(3434, 60);
    std::mt19937& random = fuzz.rng;
    state->walkCommandBudget = 50000;
    interpreter->extendedHandler = [](RendererState* s, DisplayListCursor* cursor) {
        // A hostile extended command: jumps anywhere in a 16 MB window.
        *cursor = s->jumpCursor((*cursor)[1] & 0xFFFFF8u);
    };
    const uint8_t ops[] = {opRecord, opCall, opEnd, 0x55, 0x64};
    int stopped = 0;
    for (int n = 0; n < fuzz.cases; n++) {
        SCOPED_TRACE(fuzz.at(n));
        for (uint32_t i = 0; i < memorySize; i += 8) {
            const uint32_t op = ops[random() % std::size(ops)];
            // Targets mostly inside the image, some segmented, some far outside.
            uint32_t target = random() % (memorySize + 0x1000);
            if (random() % 8 == 0) target |= 0x80000000u | (random() << 24);
            words(i, {command(op, random()), target});
        }
        interpreter->extendedOpcode = (n % 2) ? 0x64 : 0;
        state->setExtendedAddressing(n % 3 == 0);
        walk((random() % memorySize) & ~7u);
        stopped += state->walkStopped;
        EXPECT_LE(state->displayListStack.size(), displayListCallDepthLimit);
        // Raw lists of any length and alignment, commands cut off between them.
        for (uint32_t k = 0; k < 4; k++) {
            const uint32_t a = random() % memorySize;
            const uint32_t b = a + (random() % 512);
            interpreter->processRDPLists(a, memory.data() + a, memory.data() + std::min(b, memorySize));
            EXPECT_LE(state->rdp->partialBytes + state->rdp->partialMissing, 8u * 22u);
        }
    }
    // Some of the walks were cut short by the bounds, and still every one returned.
    EXPECT_GT(stopped, 0) << "seed " << fuzz.seed << ", " << fuzz.cases << " cases";
}

}  // namespace
}  // namespace gbitest
