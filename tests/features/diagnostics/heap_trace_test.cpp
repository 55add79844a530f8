// The heap trace, on for the whole program (the switch is read once, at the first hook): the
// events the hooks record, the ring's window, the watched window around a model, and the one
// report a run with its stack lines and heap-trace.txt.
#include <cstdlib>
#include <regex>
#include <sstream>

#include "diag_fixture.h"
#include "fixes/fixes.h"
#include "libs/memory/memory.h"
#include "util/util.h"

namespace {

using namespace diagtest;

// This initialiser runs before the tests start, and so before one of them can make a hook read the
// switch. Setting the variable in SetUp could come too late, as an earlier test in the program may
// already have run a hook.
const bool kTraceOn = [] {
    setenv("MORVA_HEAP_TRACE", "1", 1);
    return true;
}();

const morva::HeapTraceStack kNoStack{};

// The report's event lines ("  frame ..."), and whether every other line after the first is a
// stack line.
struct Parsed {
    std::vector<std::string> events;
    int stack_lines = 0;
    bool only_stack_lines = true;
};
Parsed parse(const std::string& report) {
    Parsed p;
    std::istringstream in(report);
    std::string line;
    std::getline(in, line);
    const std::regex stack("      (\\S+\\(\\+0x[0-9a-f]+\\)|\\?) \\[0x[0-9a-f]+\\]");
    while (std::getline(in, line)) {
        if (line.rfind("  frame ", 0) == 0) {
            p.events.push_back(line);
        } else if (std::regex_match(line, stack)) {
            p.stack_lines++;
        } else {
            p.only_stack_lines = false;
        }
    }
    return p;
}

// The address is padded to eight hex digits and the size is bare hex: frame 0, kind M, address
// 0x80100100 and size 0x100 give "  frame 0 M 80100100 size 100".
std::string event_line(uint32_t frame, char kind, uint32_t address, uint32_t size) {
    char text[64];
    std::snprintf(text, sizeof text, "  frame %u %c %08x size %x", frame, kind, address, size);
    return text;
}

class HeapTraceTest : public DiagTest {
protected:
    std::string report(const char* label, int object, int slot, uint32_t model) {
        return morva::heap_trace_report(kit::rdram(), label, object, slot, model);
    }
};

// A, Q and F events name the block, which starts four bytes before the pointer, with its whole
// size: (0x100 + 15) & ~7 is 0x108. M and Z events keep the address and length of the call.
// QueueFree only records Q here; the F comes from the separate heap_free, which is also why the
// report says FREE.
TEST_F(HeapTraceTest, TheHooksRecordAllocFillsQueuedFreeAndFree) {
    ASSERT_TRUE(kTraceOn && morva::heap_trace_enabled());
    const uint32_t b = block(0x100);
    const uint32_t bytes = (0x100 + 15) & ~7u;  // the heap's block for 0x100 bytes
    kit::call(game::memset, b, 0xAB, 0x100);
    kit::call(game::bzero, b + 0x10, 8);
    kit::w32(0x80102000, b);
    kit::call(game::QueueFree, 0x80100000, 0x80102000, 7, 0);
    game::heap_free(kit::rdram(), &ctx_, b, 0, 0);
    const std::string r = report("a test", 1, 2, b);
    const uint32_t tag = kit::r32(b - 4);
    char first[256];
    std::snprintf(first, sizeof first,
                  "frame 0: a test, voxel 1 model 2: model %08x (block %08x, size tag %08x, FREE), Bundle5 pointer %08x\n", b,
                  b - 4, tag, kit::r32(b));
    // Were there no newline, npos + 1 would wrap to 0 and an empty string would be compared, so
    // the check would still fail.
    EXPECT_EQ(r.substr(0, r.find('\n') + 1), first);
    const Parsed p = parse(r);
    EXPECT_EQ(p.events, (std::vector<std::string>{event_line(0, 'A', b - 4, bytes), event_line(0, 'M', b, 0x100),
                                                   event_line(0, 'Z', b + 0x10, 8), event_line(0, 'Q', b - 4, bytes),
                                                   event_line(0, 'F', b - 4, bytes)}));
    EXPECT_TRUE(p.only_stack_lines) << r;
    EXPECT_GE(p.stack_lines, 5);
    EXPECT_NE(r.find("      test_features_heap_trace(+0x"), std::string::npos) << r;
}

TEST_F(HeapTraceTest, AQueuedFreeOutsideGameMemoryRecordsNothing) {
    constexpr uint32_t kModel = 0x80100100;
    kit::w32(kModel - 4, 0x101);
    for (uint32_t holder : {0u, 0x80E6A000u, 0x80102002u}) {
        SCOPED_TRACE(holder);
        EXPECT_FALSE(morva::free_queue_overflow(kit::rdram(), &ctx_, 0x80100000, holder, 7, 0));
    }
    kit::w32(0x80102000, 0x80E6A004);  // a valid pointer to an item outside game memory
    EXPECT_FALSE(morva::free_queue_overflow(kit::rdram(), &ctx_, 0x80100000, 0x80102000, 7, 0));
    // A known event at the end shows that recording works and that the report looks at this model,
    // so the list is not merely empty for want of input.
    morva::heap_trace_record('M', kModel, 4, &kNoStack);
    EXPECT_EQ(parse(report("q", 0, 0, kModel)).events, std::vector<std::string>{event_line(0, 'M', kModel, 4)});
}

// Each record has its own number as its size, 1 to 262154, so a line tells which record it came
// from. The last ten overwrote the first ten, which leaves size 11 as the oldest. The address
// stays at the model so that the report's window leaves none out.
TEST_F(HeapTraceTest, TheRingKeepsTheNewest262144OldestFirst) {
    constexpr uint32_t kModel = 0x80100100;
    kit::w32(kModel - 4, 0x101);
    const uint32_t total = 262144 + 10;
    for (uint32_t i = 0; i < total; i++) morva::heap_trace_record('M', kModel, i + 1, &kNoStack);
    const Parsed p = parse(report("ring", 0, 0, kModel));
    ASSERT_EQ(p.events.size(), 262144u);
    EXPECT_EQ(p.events.front(), event_line(0, 'M', kModel, 11));
    EXPECT_EQ(p.events.back(), event_line(0, 'M', kModel, total));
    EXPECT_EQ(p.stack_lines, 0);
}

// The window runs from 0x44 before the model to 0x3C past its watched size, end not included. That
// size is the tag without bit 0, but at least 0x120: tag 0x101 gives 0x120 and an end of
// 0x8010025C, tag 0x201 gives 0x200 and an end of 0x8010033C.
TEST_F(HeapTraceTest, TheWatchedWindowAroundAModel) {
    constexpr uint32_t kModel = 0x80100100;
    const uint32_t start = kModel - 0x44;
    const struct {
        uint32_t tag, end;
    } tags[] = {
        {0x101, kModel + 0x120 + 0x3C},  // under 0x121: 0x120 watched
        {0x080, kModel + 0x120 + 0x3C},
        {0x121, kModel + 0x120 + 0x3C},  // 0x121 with bit 0 cleared
        {0x201, kModel + 0x200 + 0x3C},
        {0x200, kModel + 0x200 + 0x3C},
    };
    for (const auto& t : tags) {
        SCOPED_TRACE(t.tag);
        morva::reset_heap_trace();
        kit::w32(kModel - 4, t.tag);
        // An event of size 0 counts as four bytes: from start - 4 it stops just short of the
        // window, from start - 3 it reaches one byte in. The last event begins before the window
        // and ends after it, so neither of its ends lies inside.
        const struct {
            uint32_t address, size;
            bool touches;
        } events[] = {
            {start - 4, 4, false}, {start - 4, 5, true}, {start - 4, 0, false}, {start - 3, 0, true},
            {start - 1, 0, true},  {start - 1, 1, true},  {t.end - 1, 1, true},  {t.end, 1, false},
            {t.end - 4, 0, true},  {0x80000000, 0x00200000, true},
        };
        std::vector<std::string> expected;
        for (const auto& e : events) {
            morva::heap_trace_record('Z', e.address, e.size, &kNoStack);
            if (e.touches) expected.push_back(event_line(0, 'Z', e.address, e.size));
        }
        EXPECT_EQ(parse(report("w", 0, 0, kModel)).events, expected);
    }
}

class HeapReportTest : public HeapTraceTest {
protected:
    static constexpr uint32_t kCell = 0x80110000, kObjects = 0x80111000;
    // Three objects: one of another kind (its bad model is not looked at), one with a good
    // model, one whose second model lies in a freed block.
    void plant_cell(uint32_t good, uint32_t freed) {
        kit::w32(good, 0x80120000);  // a good model's data pointer (its "Bundle5 pointer")
        // A cell has its object count at +0x30 and its object list at +0x4C. Objects are 108 bytes
        // apart, with a kind at +0x16, a model count at +0x68 and model pointers 12 bytes apart
        // from +0x30 on.
        kit::w32(kCell + 0x4C, kObjects);
        kit::w16(kCell + 0x30, 3);
        kit::w16(kObjects + 0x16, 4);
        kit::w16(kObjects + 0x68, 1);
        kit::w32(kObjects + 0x30, freed);
        const uint32_t o1 = kObjects + 108, o2 = kObjects + 216;
        kit::w16(o1 + 0x68, 3);
        kit::w32(o1 + 0x30, good);
        kit::w32(o1 + 0x3C, good);
        kit::w32(o1 + 0x48, good);
        kit::w16(o2 + 0x68, 2);
        kit::w32(o2 + 0x3C, freed);
        kit::w32(o2 + 0x48, 0x80E6A004);  // a third slot is not looked at with a count of 2
    }
};

TEST_F(HeapReportTest, OneReportARunOnStandardOutputAndInHeapTraceTxt) {
    const uint32_t good = block(0x40), freed = block(0x40), other = block(0x40);
    game::heap_free(kit::rdram(), &ctx_, freed, 0, 0);
    plant_cell(good, freed);
    // Cell entries are 32 bytes apart, so this is entry 3, the number the report prints as the
    // game cell.
    kit::w32(0x800D8174 + 32 * 3, kCell);
    testing::internal::CaptureStdout();
    // The step moves the frame number to 1 before it reports, so the report is headed frame 1
    // while its events still carry frame 0.
    morva::heap_trace_frame_step(kit::rdram());
    const std::string out = testing::internal::GetCapturedStdout();
    char first[256];
    std::snprintf(first, sizeof first,
                  "frame 1: game cell 3, voxel 2 model 1: model %08x (block %08x, size tag %08x, FREE), Bundle5 pointer "
                  "%08x\n",
                  freed, freed - 4, kit::r32(freed - 4), kit::r32(freed));
    ASSERT_EQ(out.substr(0, out.find('\n') + 1), first);
    const Parsed p = parse(out);
    // Blocks of 0x48 bytes side by side: the window (0x44 before, 0x120 + 0x3C after) takes in
    // both neighbours.
    EXPECT_EQ(p.events, (std::vector<std::string>{event_line(0, 'A', good - 4, 0x48), event_line(0, 'A', freed - 4, 0x48),
                                                   event_line(0, 'A', other - 4, 0x48), event_line(0, 'F', freed - 4, 0x48)}));
    EXPECT_TRUE(p.only_stack_lines);
    EXPECT_EQ(kit::read_file(dir_ / "heap-trace.txt"), out);
    EXPECT_TRUE(morva::heap_trace_dumped());

    // A second bad model later in the run: no second report, recording goes on.
    game::heap_free(kit::rdram(), &ctx_, good, 0, 0);
    // The good block is now freed too and the cell sits in entry 0 as well, so the step has bad
    // models to find; the report already made keeps it quiet.
    kit::w32(0x800D8174, kCell);
    testing::internal::CaptureStdout();
    morva::heap_trace_frame_step(kit::rdram());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(kit::read_file(dir_ / "heap-trace.txt"), out);
}

// The third slot of the last object still holds a pointer outside game memory. That nothing is
// reported shows that the object's model count of 2 ends the search before it.
TEST_F(HeapReportTest, GoodModelsMakeNoReport) {
    const uint32_t good = block(0x40);
    plant_cell(good, good);
    kit::w16(kObjects + 0x16, 4);
    kit::w32(0x800D8174, kCell);
    testing::internal::CaptureStdout();
    morva::heap_trace_frame_step(kit::rdram());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_FALSE(morva::heap_trace_dumped());
}

// The heap is set up afresh for each test, so block addresses repeat. Without the reset, an
// address already reported by an earlier test could stay silent here.
TEST_F(HeapReportTest, AModelInUseWithoutItsDataIsReported) {
    morva::reset_fixes();  // the damaged models reported so far this run
    const uint32_t good = block(0x40);
    plant_cell(good, good);
    kit::w16(kObjects + 0x16, 4);
    kit::w32(good, 0);  // in use, but its data pointer lost
    kit::w32(0x800D8174, kCell);
    testing::internal::CaptureStdout();
    morva::heap_trace_frame_step(kit::rdram());
    const std::string out = testing::internal::GetCapturedStdout();
    char first[200];
    std::snprintf(first, sizeof first, "Skipped a damaged prop model at %08x (its Bundle5 pointer 00000000)\n", good);
    EXPECT_EQ(out.substr(0, out.find('\n') + 1), first);
    EXPECT_TRUE(morva::heap_trace_dumped());
}

// The first pointer is outside game memory: its type cannot be read and prints as -1, and no heap
// report is made. The second is a real block whose type 9 is refused, so the heap report follows,
// with -1 for the voxel and model since no cell was searched.
TEST_F(HeapReportTest, ADamagedTextureIsReportedWhenItsPointerIsValid) {
    constexpr uint32_t kMesh = 0x80100000;
    const uint32_t bad = 0x80E6A000;
    kit::w32(kMesh + 0x10, bad);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(game::morva_mesh_texture_check(kit::rdram(), 0, kMesh));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Skipped a damaged texture at 80e6a000 (mesh 80100000, type -1)\n");
    EXPECT_FALSE(morva::heap_trace_dumped());

    const uint32_t tex = block(0x20);
    kit::w16(tex, 9);
    kit::w32(kMesh + 0x10, tex);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(game::morva_mesh_texture_check(kit::rdram(), 0, kMesh));
    const std::string out = testing::internal::GetCapturedStdout();
    char head[256];
    std::snprintf(head, sizeof head,
                  "Skipped a damaged texture at %08x (mesh 80100000, type 9)\n"
                  "frame 0: a damaged texture, voxel -1 model -1: model %08x (block %08x, size tag %08x, in use), "
                  "Bundle5 pointer %08x\n",
                  tex, tex, tex - 4, kit::r32(tex - 4), kit::r32(tex));
    EXPECT_EQ(out.substr(0, std::strlen(head)), head);
    EXPECT_TRUE(morva::heap_trace_dumped());
}

}  // namespace
