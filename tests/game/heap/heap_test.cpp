/*
 * Runs the game's heap functions on a freshly laid out 64 KiB heap and compares the results with
 * the record the heap keeps in game memory. Blocks carry their size in a header and a footer, with
 * the low bit set while in use, and a pointer handed out lies 4 bytes past its header. Allocation
 * and release change the tags, the free list and the counters together, so many tests end with a
 * walk of all blocks against the record. Other tests plant words in the record or in raw memory to
 * watch one function alone.
 */
#include "heap_fixture.h"
#include "memory/memory.h"

namespace heaptest {
namespace {

// The 8 bytes in use are two markers of 4 bytes, one at each end, so the free block begins at
// start + 4 and spans 0xD2E140 - 8 = 0xD2E138 bytes. The markers count as used blocks, hence 3
// blocks with 2 in use.
TEST_F(HeapTest, InitLaysOutMarkersAndOneFreeBlock) {
    init(0x8013BEC0, 0xD2E140);
    EXPECT_EQ(field(game::mem::heap_record), 0x8013BEC0u);
    EXPECT_EQ(field(game::mem::size), 0xD2E140u);
    EXPECT_EQ(field(game::mem::bytes_used), 8u);
    EXPECT_EQ(field(game::mem::bytes_free), 0xD2E138u);
    EXPECT_EQ(field(game::mem::block_count), 3u);
    EXPECT_EQ(field(game::mem::used_count), 2u);
    EXPECT_EQ(field(game::mem::free_count), 1u);
    EXPECT_EQ(field(game::mem::free_head), 0x8013BEC4u);
    EXPECT_EQ(field(game::mem::free_tail), 0x8013BEC4u);
    EXPECT_EQ(kit::r8(game::mem::largest_stale), 0u);
    expect_consistent();
}

// The start rounds up to 8 and loses 5 bytes, leaving 0x1001 - 5 = 0xFFC, which rounds down to
// 0xFF8.
TEST_F(HeapTest, InitAlignsAnOddStartAndSize) {
    init(0x80300003, 0x1001);
    EXPECT_EQ(field(game::mem::heap_record), 0x80300008u);
    EXPECT_EQ(field(game::mem::size), 0xFF8u);
    expect_consistent();
}

TEST_F(HeapTest, RequestsTakeTheirSizeRoundedUpPlusHeaderAndFooter) {
    struct Case {
        uint32_t request, taken;
    };
    // A request of 9 rounds up to 16 and gains 4 bytes each for header and footer, making 24.
    // Requests of 1 and 8 both end at 16, the smallest block.
    for (const Case c : {Case{1, 16}, Case{8, 16}, Case{9, 24}, Case{16, 24}, Case{100, 112}}) {
        const uint32_t before = field(game::mem::bytes_used);
        const uint32_t p = alloc(c.request);
        EXPECT_EQ(p % 8, 0u);
        EXPECT_EQ(block_size(p), c.taken) << c.request;
        EXPECT_EQ(field(game::mem::bytes_used) - before, c.taken) << c.request;
        EXPECT_EQ(kit::r32(p - 4), c.taken | 1u);
    }
    // A request for nothing returns a null pointer and does not stop the game.
    EXPECT_EQ(alloc(0), 0u);
    EXPECT_EQ(kit::r8(game::mem::largest_stale), 1u);
    expect_consistent();
}

// Free blocks of 112, 48 and 24 bytes separated by used ones.
class BestFitTest : public HeapTest {
protected:
    void SetUp() override {
        HeapTest::SetUp();
        // The alloc(8) after each block stays in use, so the three released blocks cannot merge
        // with each other or with the large free block behind them.
        a_ = alloc(100), alloc(8), b_ = alloc(40), alloc(8), c_ = alloc(16), alloc(8);
        release(a_), release(b_), release(c_);
    }
    uint32_t a_ = 0, b_ = 0, c_ = 0;
};

TEST_F(BestFitTest, TakesTheSmallestBlockThatLeavesAUsableRest) {
    // need 16: the 24-byte block would leave 8 bytes and is passed over; 48 is the best fit.
    const uint32_t p = alloc(8);
    // Splitting the 48-byte block leaves 32 bytes, enough for a block of its own. The 112-byte
    // block would do as well but is a looser fit.
    EXPECT_EQ(p, b_);
    expect_consistent();
}

TEST_F(BestFitTest, ExactFitWinsAtOnce) {
    EXPECT_EQ(alloc(16), c_);  // need 24 = the 24-byte block
    EXPECT_EQ(alloc(40), b_);  // need 48 = the 48-byte block, taken whole
    expect_consistent();
}

TEST_F(HeapTest, FreeingNeighboursLeavesOneFreeBlock) {
    const uint32_t a = alloc(32), b = alloc(32), c = alloc(32);
    release(a);
    release(c);  // merges with the big free block behind it
    // One is the block at a, the other is c joined with the rest of the heap; b still separates
    // them.
    EXPECT_EQ(field(game::mem::free_count), 2u);
    release(b);  // merges both ways
    EXPECT_EQ(field(game::mem::free_count), 1u);
    EXPECT_EQ(field(game::mem::block_count), 3u);
    EXPECT_EQ(field(game::mem::bytes_free), kSize - 8);
    // The merged block starts at the header of its lowest part, 4 bytes before the pointer a.
    EXPECT_EQ(field(game::mem::free_head), a - 4);
    expect_consistent();
}

TEST_F(HeapTest, MixedAllocationsAndFreesKeepTheRecordConsistent) {
    // The fixed seed gives the same sequence on each run, so a failure can be repeated.
    std::mt19937 rng(12345);
    std::vector<uint32_t> live;
    for (int i = 0; i < 2000; i++) {
        // Between 8 and 200 blocks stay live once the list has filled. The largest block takes 304
        // + 8 = 312 bytes, so 200 of them need 62400, below the 65528 bytes free after init.
        if (live.size() < 8 || (rng() % 3 != 0 && live.size() < 200)) {
            live.push_back(alloc(1 + rng() % 300));
        } else {
            const std::size_t k = rng() % live.size();
            release(live[k]);
            live.erase(live.begin() + static_cast<long>(k));
        }
        if (i % 97 == 0) expect_consistent();
    }
    for (uint32_t p : live) release(p);
    expect_consistent();
    // With everything released, merging must have removed each split made along the way.
    EXPECT_EQ(field(game::mem::free_count), 1u);
    EXPECT_EQ(field(game::mem::bytes_free), kSize - 8);
}

TEST_F(HeapTest, QueriesReadTheRecord) {
    alloc(40);
    const uint32_t p = alloc(8);
    alloc(8);
    release(p);
    EXPECT_EQ(kit::call(game::func_8008E968).u32(), kSize);
    EXPECT_EQ(kit::call(game::func_8008E974).u32(), field(game::mem::bytes_used));
    EXPECT_EQ(kit::call(game::HeapGetFree).u32(), field(game::mem::bytes_free));
    // The 6 blocks are two end markers, two allocations still in use, the released hole between
    // them and the free rest. The first four are the used count and the last two the free count.
    EXPECT_EQ(kit::call(game::HeapGetBlockCount).u32(), 6u);
    EXPECT_EQ(kit::call(game::func_8008E998).u32(), 4u);
    EXPECT_EQ(kit::call(game::HeapGetCount).u32(), 2u);
    EXPECT_EQ(field(game::mem::bytes_used) + field(game::mem::bytes_free), kSize);
}

TEST_F(HeapTest, LargestFreeIsCachedUntilTheFreeListChanges) {
    const uint32_t whole = kSize - 8;
    kit::w8(game::mem::largest_stale, 1);
    EXPECT_EQ(kit::call(game::HeapLargestFree).u32(), whole);
    EXPECT_EQ(kit::r8(game::mem::largest_stale), 0u);
    // A planted cache value is believed while the flag is clear: no walk.
    kit::w32(game::mem::largest_free, 1234);
    EXPECT_EQ(kit::call(game::HeapLargestFree).u32(), 1234u);
    alloc(8);
    // The allocation took 16 bytes and marked the cache stale, so this query walks the list again
    // and drops the planted 1234.
    EXPECT_EQ(kit::call(game::HeapLargestFree).u32(), whole - 16);
    // The uncached walk leaves cache and flag alone.
    kit::w32(game::mem::largest_free, 77);
    alloc(8);
    EXPECT_EQ(kit::call(game::HeapFindLargestFree).u32(), whole - 32);
    EXPECT_EQ(field(game::mem::largest_free), 77u);
    // The flag was set by the alloc(8) above; the uncached walk does not clear it.
    EXPECT_EQ(kit::r8(game::mem::largest_stale), 1u);
}

TEST_F(HeapTest, LargestFreeOfAnEmptyListIsZero) {
    kit::w32(game::mem::free_head, 0);
    kit::w32(game::mem::largest_free, 99);
    kit::w8(game::mem::largest_stale, 1);
    EXPECT_EQ(kit::call(game::HeapLargestFree).u32(), 0u);
    // The zero is stored as the new cached value, over the planted 99.
    EXPECT_EQ(field(game::mem::largest_free), 0u);
    EXPECT_EQ(kit::r8(game::mem::largest_stale), 0u);
}

TEST_F(HeapTest, FreeListPrimitives) {
    // Emptying head and tail detaches the heap's own free block, so the list holds just the two
    // blocks pushed here.
    kit::w32(game::mem::free_head, 0);
    kit::w32(game::mem::free_tail, 0);
    const uint32_t a = kit::alloc(16), b = kit::alloc(16);
    kit::call(game::HeapPushFreeBlock, a);
    EXPECT_EQ(field(game::mem::free_head), a);
    EXPECT_EQ(field(game::mem::free_tail), a);
    kit::call(game::HeapPushFreeBlock, b);
    EXPECT_EQ(field(game::mem::free_head), b);
    // The word at +4 links a block to its neighbour on the head side. Pushing b in front of a
    // fills it in, and unlinking b must clear it again.
    EXPECT_EQ(kit::r32(a + 4), b);
    kit::call(game::HeapUnlinkFreeBlock, b);
    EXPECT_EQ(field(game::mem::free_head), a);
    EXPECT_EQ(kit::r32(a + 4), 0u);
    kit::call(game::HeapUnlinkFreeBlock, a);
    EXPECT_EQ(field(game::mem::free_head), 0u);
    EXPECT_EQ(field(game::mem::free_tail), 0u);
}

TEST_F(HeapTest, BlockTagsAndFieldAccessors) {
    const uint32_t b = kit::alloc(64);
    kit::call(game::HeapSetBlockTags, b, 0x31u);
    EXPECT_EQ(kit::r32(b), 0x31u);
    // The tag 0x31 is size 48 with the in-use bit. The footer is the last word of the block, at 48
    // - 4 = 0x2C, so the low bit must be left out when finding it.
    EXPECT_EQ(kit::r32(b + 0x2C), 0x31u);
    EXPECT_EQ(kit::call(game::HeapGetBlockFooter, b).u32(), 0x31u);
    kit::call(game::func_8008EDF8, b, 0x20u);
    // Here the place comes from the size passed in, 0x20 - 4 = 0x1C, and not from the header,
    // which still says 48.
    EXPECT_EQ(kit::r32(b + 0x1C), 0x20u);
    kit::call(game::SetField00, b, 1u), kit::call(game::SetField04, b, 2u), kit::call(game::SetField08, b, 3u);
    EXPECT_EQ(kit::call(game::GetField00, b).u32(), 1u);
    EXPECT_EQ(kit::call(game::GetField04, b).u32(), 2u);
    EXPECT_EQ(kit::call(game::GetField08, b).u32(), 3u);
}

uint32_t g_seen[3];
// Stands in for the allocator: it records the first three arguments and returns a fixed address,
// so the test sees both what operator_new passes on and that it returns the result unchanged.
GAME_FUNC(SpyAlloc) {
    for (int i = 0; i < 3; i++) g_seen[i] = kit::arg_u32(ctx, i);
    recomp::set_gpr32(ctx, reg::v0, 0x80201238);
}

TEST_F(HeapTest, OperatorNewAndDeletePassTheirTagAndLineZero) {
    EXPECT_EQ(kit::call(game::operator_new, 0).u32(), 0u);
    kit::call(game::operator_delete, 0);  // nothing to free
    const uint32_t p = kit::call(game::operator_new, 24).u32();
    EXPECT_EQ(block_size(p), 32u);
    kit::call(game::operator_delete, p);
    expect_consistent();
    EXPECT_EQ(field(game::mem::free_count), 1u);

    // The replacement comes last because the checks above need the real allocator to make and
    // release a block.
    doubles_.replace(game::HeapAlloc, SpyAlloc);
    EXPECT_EQ(kit::call(game::operator_new, 5).u32(), 0x80201238u);
    EXPECT_EQ(g_seen[0], 5u);
    EXPECT_EQ(g_seen[1], game::mem::new_delete_tag);
    EXPECT_EQ(g_seen[2], 0u);
}

TEST_F(HeapTest, NativeWrappersGoThroughTheGameFunctions) {
    recomp_context ctx{};
    const uint32_t p = game::heap_alloc(rdram_, &ctx, 10, 0, 0);
    EXPECT_EQ(block_size(p), 24u);
    game::heap_free(rdram_, &ctx, p, 0, 0);
    EXPECT_EQ(field(game::mem::free_count), 1u);
}

}  // namespace
}  // namespace heaptest
