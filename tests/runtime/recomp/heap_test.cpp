// The runtime heap: fragment sizes, merging back to one fragment, exhaustion, rejected
// releases, and random churn checked against the heap's invariants.
#include <map>
#include <random>

#include "kit.h"
#include "recomp/heap.h"

namespace {

// The fragment header as the heap lays it out (offsets from the heap's base).
struct Frag {
    // next and prev are offsets from the heap's base, and 0 ends the list in either direction.
    // size counts the 16 header bytes too, so the payload starts 16 bytes in.
    uint32_t next, prev, size;
    uint8_t used;
};

class HeapTest : public kit::RdramTest {
protected:
    static constexpr uint32_t kBase = 0x90000000;
    // 160 bytes of heap header leave a capacity of 0x10000, which is 32 times a power of two, so
    // an untouched heap is one fragment in bin 11.
    static constexpr uint32_t kSize = 0x10000 + 160;
    recomp::HeapHeader* make(uint32_t size = kSize) { return recomp::heap_init(rdram_ + (kBase - 0x80000000u), size); }
    Frag frag(recomp::HeapHeader* h, uint32_t offset) {
        Frag f;
        std::memcpy(&f, reinterpret_cast<uint8_t*>(h) + offset, sizeof f);
        return f;
    }
    // Walks the fragments in address order and the bins, checking every invariant.
    void check(recomp::HeapHeader* h) {
        // A failing ASSERT returns only from check itself; the calling test goes on unless it
        // wraps the call in ASSERT_NO_FATAL_FAILURE.
        uint32_t total = 0, used = 0, prev = 0;
        bool prev_free = false;
        std::map<uint32_t, uint32_t> free_sizes;
        for (uint32_t off = 160; off != 0;) {
            const Frag f = frag(h, off);
            ASSERT_EQ(f.prev, prev);
            ASSERT_EQ(f.size % 32, 0u);
            ASSERT_GE(f.size, 32u);
            if (!f.used) {
                ASSERT_FALSE(prev_free) << "two free neighbours at " << off;
                free_sizes[off] = f.size;
            } else {
                used += f.size;
            }
            prev_free = !f.used;
            total += f.size;
            prev = off;
            off = f.next;
        }
        ASSERT_EQ(total, h->capacity);
        ASSERT_EQ(used, h->allocated);
        std::size_t in_bins = 0;
        for (uint32_t bin = 0; bin < 32; bin++) {
            ASSERT_EQ(h->bins[bin] != 0, ((h->mask >> bin) & 1u) != 0) << bin;
            for (uint32_t off = h->bins[bin]; off != 0;) {
                ASSERT_TRUE(free_sizes.count(off)) << "bin " << bin << " holds a fragment that is not free";
                const uint32_t size = free_sizes[off];
                // Each bin spans one doubling of size: a free fragment of 96 bytes belongs in bin
                // 1, which takes 64 to 127. The 64-bit upper bound does not wrap for the high
                // bins.
                ASSERT_GE(size, 32u << bin);
                ASSERT_LT(size, 64ull << bin);
                in_bins++;
                uint32_t next;
                // A free fragment keeps its bin link in the first payload bytes, right after the
                // header; in a used one these bytes belong to the caller.
                std::memcpy(&next, reinterpret_cast<uint8_t*>(h) + off + 16, 4);
                off = next;
            }
        }
        ASSERT_EQ(in_bins, free_sizes.size()) << "every free fragment in exactly one bin";
    }
};

TEST_F(HeapTest, InitRefusesBadBasesAndSmallSizes) {
    EXPECT_EQ(recomp::heap_init(nullptr, kSize), nullptr);
    EXPECT_EQ(recomp::heap_init(rdram_ + 0x10000008, kSize), nullptr);
    // The heap header and one smallest fragment of 32 bytes make 192, so 191 is one byte short.
    EXPECT_EQ(make(191), nullptr);
    recomp::HeapHeader* h = make(192);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->capacity, 32u);
    h = make(kSize + 31);
    EXPECT_EQ(h->capacity, 0x10000u);
    EXPECT_EQ(h->mask, 1u << 11);  // 0x10000 / 32 = 2^11
    EXPECT_EQ(h->bins[11], 160u);
}

TEST_F(HeapTest, RequestsTakePowerOfTwoFragments) {
    recomp::HeapHeader* h = make();
    // The fragment is the request plus 16, rounded up to a power of two: 48 + 16 = 64 still fits
    // in 64, while 49 + 16 = 65 needs 128.
    const std::pair<uint32_t, uint32_t> cases[] = {{1, 32}, {16, 32}, {17, 64}, {48, 64}, {49, 128}, {1000, 1024}};
    for (auto [amount, fragment] : cases) {
        const uint32_t before = h->allocated;
        void* p = recomp::heap_block_alloc(h, amount);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(h->allocated - before, fragment) << amount;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
    }
    EXPECT_EQ(h->peak_request, 1000u);
    check(h);
}

TEST_F(HeapTest, FreeingInAnyOrderMergesBackToOneFragment) {
    // With the blocks in address order, these cover a release with no free neighbour, with one on
    // a single side, and with one on both. In {0, 2, 1}, block 1 goes last and joins the free
    // space before and after it.
    const int orders[][3] = {{1, 0, 2}, {0, 1, 2}, {2, 1, 0}, {0, 2, 1}};
    for (const auto& order : orders) {
        recomp::HeapHeader* h = make();
        void* blocks[3] = {recomp::heap_block_alloc(h, 100), recomp::heap_block_alloc(h, 200),
                           recomp::heap_block_alloc(h, 300)};
        for (int i : order) {
            recomp::heap_block_free(h, blocks[i]);
            check(h);
        }
        EXPECT_EQ(h->allocated, 0u);
        EXPECT_EQ(h->mask, 1u << 11);
        EXPECT_EQ(h->bins[11], 160u);
        EXPECT_EQ(frag(h, 160).size, h->capacity);
        // The peak outlives the releases: 100 + 16, 200 + 16 and 300 + 16 round up to 128, 256 and
        // 512.
        EXPECT_EQ(h->peak_allocated, 128u + 256u + 512u);
    }
}

TEST_F(HeapTest, ExhaustionAndZeroRequests) {
    recomp::HeapHeader* h = make();
    EXPECT_EQ(recomp::heap_block_alloc(h, 0), nullptr);
    EXPECT_EQ(h->out_of_memory, 0u);
    // With its 16-byte header this request is one byte over the capacity, while capacity - 16
    // below fills it exactly.
    EXPECT_EQ(recomp::heap_block_alloc(h, h->capacity - 15), nullptr);
    EXPECT_EQ(h->out_of_memory, 1u);
    EXPECT_NE(recomp::heap_block_alloc(h, h->capacity - 16), nullptr) << "the whole heap in one block";
    EXPECT_EQ(recomp::heap_block_alloc(h, 1), nullptr);
    EXPECT_EQ(h->out_of_memory, 2u);

    h = make();
    int blocks = 0;
    while (recomp::heap_block_alloc(h, 100) != nullptr) blocks++;
    // 100 + 16 rounds up to 128, giving 512 blocks with nothing left over; the call that ended the
    // loop accounts for the one failure.
    EXPECT_EQ(blocks, 0x10000 / 128);
    EXPECT_EQ(h->out_of_memory, 1u);
    check(h);
}

TEST_F(HeapTest, ReleasesOfBlocksNotInUseAreRefused) {
    recomp::HeapHeader* h = make();
    uint8_t* a = static_cast<uint8_t*>(recomp::heap_block_alloc(h, 40));
    // This block stays in use, so allocated stands at 64 rather than 0 and a wrong subtraction
    // would show.
    recomp::heap_block_alloc(h, 40);
    recomp::heap_block_free(h, a);
    const uint32_t allocated = h->allocated;
    // In turn: a block already released, a pointer inside its payload, one into the heap's own
    // header, and one past the heap's end.
    for (uint8_t* bad : {a, a + 8, reinterpret_cast<uint8_t*>(h) + 4, reinterpret_cast<uint8_t*>(h) + kSize + 64}) {
        testing::internal::CaptureStderr();
        recomp::heap_block_free(h, bad);
        EXPECT_NE(testing::internal::GetCapturedStderr().find("not a block in use"), std::string::npos);
        EXPECT_EQ(h->allocated, allocated);
        check(h);
    }
}

TEST_F(HeapTest, RandomChurnKeepsEveryInvariant) {
    recomp::HeapHeader* h = make(0x40000 + 160);
    std::mt19937 rng(7);
    std::vector<std::pair<uint8_t*, uint32_t>> live;
    for (int step = 0; step < 4000; step++) {
        // About two steps in three allocate, so the heap tends to fill; a request that finds no
        // room returns null and adds nothing to live.
        if (live.empty() || rng() % 3 != 0) {
            const uint32_t amount = 1 + rng() % (rng() % 8 == 0 ? 20000 : 300);
            if (auto* p = static_cast<uint8_t*>(recomp::heap_block_alloc(h, amount))) {
                std::memset(p, 0xC5, amount);  // payloads never overlap headers
                live.emplace_back(p, amount);
            }
        } else {
            const std::size_t i = rng() % live.size();
            recomp::heap_block_free(h, live[i].first);
            live[i] = live.back();
            live.pop_back();
        }
        if (step % 100 == 0) { ASSERT_NO_FATAL_FAILURE(check(h)); }
    }
    for (auto& [p, n] : live) recomp::heap_block_free(h, p);
    check(h);
    EXPECT_EQ(h->allocated, 0u);
    EXPECT_EQ(frag(h, 160).size, h->capacity);
}

TEST_F(HeapTest, RuntimeHeapAboveTheModAreaAndItsExports) {
    testing::internal::CaptureStdout();
    recomp::init_recomp_heap(rdram_, 0x81000000);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Initializing recomp heap at offset 0x01000000 with size 0x1F000000\n");
    testing::internal::CaptureStdout();
    // The start is rounded up to 16 bytes, 0x81012345 to 0x81012350, and the heap ends at offset
    // 0x20000000: 0x20000000 - 0x01012350 = 0x1EFEDCB0.
    recomp::init_recomp_heap(rdram_, 0x81012345);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Initializing recomp heap at offset 0x01012350 with size 0x1EFEDCB0\n");
    const uint32_t a = kit::call(game::recomp_alloc, 64).u32();
    EXPECT_EQ(a, 0x81012350u + 160 + 16);
    kit::w32(a, 0x12345678);  // usable console memory
    const uint32_t b = kit::call(game::recomp_alloc, 64).u32();
    EXPECT_NE(a, b);
    kit::call(game::recomp_free, a);
    kit::call(game::recomp_free, 0);
    EXPECT_EQ(kit::call(game::recomp_alloc, 64).u32(), a) << "the freed block is reused";
    EXPECT_EQ(kit::call(game::recomp_alloc, 0x7FFFFFFF).u32(), 0u);
}

}  // namespace
