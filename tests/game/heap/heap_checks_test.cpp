// Every refusal of the heap stops the game through its crash check, naming the heap
// function as the caller and leaving the failure text in the record.
#include "heap_fixture.h"
#include "memory/memory.h"

namespace heaptest {
namespace {

constexpr uint32_t kAllocAddress = 0x8008E6B0;
constexpr uint32_t kFreeAddress = 0x8008E7EC;

// No block can meet these sizes: the free block holds kSize - 8 = 0xFFF8 bytes. 0xFFFFFFFF also
// probes overflow, since rounding it up to 8 wraps to 0 in 32 bits and adding 8 for header and
// footer gives only 8.
TEST_F(HeapTest, RequestThatNothingMeetsStops) {
    for (uint32_t size : {kSize, 0xFFFFFFF0u, 0xFFFFFFFFu}) {
        kit::w8(game::mem::message, 0);
        EXPECT_EQ(kit::crashed([&] { alloc(size); }), kAllocAddress) << size;
        EXPECT_EQ(message(), "386");
    }
    // A refused request must leave the heap as it was, still with its single free block.
    expect_consistent();
    EXPECT_EQ(field(game::mem::free_count), 1u);
}

TEST_F(HeapTest, FreeRefusesWhatIsNotABlockInUse) {
    const uint32_t p = alloc(32);
    alloc(8);
    struct Case {
        const char* what;
        uint32_t pointer;
        uint32_t header;  // planted at pointer - 4 when not 0
        uint32_t footer;  // planted at the block's end when not 0
        const char* number;
    };
    // The numbers show the order of the checks: first the pointer's alignment and range (441),
    // then the header's bits and size (468), then header against footer (485). In the last row the
    // header claims 48 bytes, so its footer belongs 44 bytes after the header, where 56 | 1
    // disagrees.
    const Case cases[] = {
        {"not 8-aligned", p + 4, 0, 0, "441"},
        {"below the heap", kStart - 8, 0, 0, "441"},
        {"beyond the heap", kStart + kSize + 8, 0, 0, "441"},
        {"header bit 1", p, 48 | 1 | 2, 0, "468"},
        {"header bit 2", p, 48 | 1 | 4, 0, "468"},
        {"header below 16", p, 8 | 1, 0, "468"},
        {"header beyond the heap size", p, (kSize + 8) | 1, 0, "468"},
        {"footer differs", p, 48 | 1, 56 | 1, "485"},
    };
    for (const Case& c : cases) {
        const uint32_t saved_header = kit::r32(p - 4), saved_footer = kit::r32(p - 4 + 44);
        if (c.header) kit::w32(c.pointer - 4, c.header);
        if (c.footer) kit::w32(p - 4 + 44, c.footer);
        kit::w8(game::mem::message, 0);
        EXPECT_EQ(kit::crashed([&] { release(c.pointer); }), kFreeAddress) << c.what;
        EXPECT_EQ(message(), c.number) << c.what;
        // Both words go back after each case, otherwise a planted tag would reach the next case
        // and the final walk.
        kit::w32(p - 4, saved_header);
        kit::w32(p - 4 + 44, saved_footer);
    }
    expect_consistent();
}

TEST_F(HeapTest, DoubleFreeStopsWith502) {
    const uint32_t p = alloc(32);
    alloc(8);
    release(p);
    EXPECT_EQ(kit::crashed([&] { release(p); }), kFreeAddress);
    EXPECT_EQ(message(), "502");
    release(0);  // a null pointer is never refused
}

// Each format replaces the fixture's plain %d, and the failure number stays 386, which is 0x182 in
// hex.
TEST_F(HeapTest, FailureTextFollowsTheGamesFormat) {
    const struct {
        const char* format;
        const char* text;
    } cases[] = {
        {"heap %05d!%%", "heap 00386!%"},
        {"E%.4d", "E0386"},
        {"E%ld", "E386"},
        {"E%#x", "E0x182"},
    };
    for (const auto& c : cases) {
        kit::write_string(game::mem::failure_format, c.format);
        EXPECT_TRUE(kit::crashed([&] { alloc(kSize); })) << c.format;
        EXPECT_EQ(message(), c.text) << c.format;
    }
}

TEST_F(HeapTest, BareStopNamesItself) {
    EXPECT_EQ(kit::crashed([&] { kit::call(game::func_8008EEC0); }), 0x8008EEC0u);
}

}  // namespace
}  // namespace heaptest
