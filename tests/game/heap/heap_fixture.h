#pragma once
#include <random>
#include <set>
#include <vector>

#include "heap/heap.h"
#include "kit.h"
#include "recorder.h"

namespace heaptest {

namespace h = game::heap;

// A heap at a fixed place, with the game's failure format planted.
class HeapTest : public kit::RdramTest {
protected:
    static constexpr uint32_t kStart = 0x80200000;
    static constexpr uint32_t kSize = 0x10000;
    void SetUp() override {
        kit::RdramTest::SetUp();
        // The failure text comes from the game's sprintf.
        kit::load_game_functions();
        kit::plant_printf_tables();
        kit::write_string(h::failure_format, "%d");
        init(kStart, kSize);
    }
    static void init(uint32_t start, uint32_t size) { kit::call(game::HeapInit, start, size); }
    static uint32_t alloc(uint32_t size) { return kit::call(game::HeapAlloc, size, 0x800D0000u, 7).u32(); }
    static void release(uint32_t p) { kit::call(game::HeapFree, p, 0x800D0000u, 9); }
    static uint32_t block_size(uint32_t p) { return kit::call(game::func_8008E944, p).u32(); }
    static uint32_t field(uint32_t a) { return kit::r32(a); }
    static std::string message() { return kit::read_string(h::message, 256); }

    // Walks every block from the first end marker to the last and checks the record against
    // what it finds: tags agree, no two free blocks touch, the free list holds exactly the
    // free blocks (linked both ways), and every counter matches.
    static void expect_consistent() {
        const uint32_t start = field(h::start), size = field(h::size);
        ASSERT_EQ(kit::r32(start), 5u);
        ASSERT_EQ(kit::r32(start + size - 4), 5u);
        uint32_t blocks = 2, used = 2, free_blocks = 0, used_bytes = 8, free_bytes = 0;
        std::set<uint32_t> free_set;
        bool last_free = false;
        for (uint32_t b = start + 4; b < start + size - 4;) {
            const uint32_t w = kit::r32(b);
            const uint32_t s = w & ~1u;
            ASSERT_GE(s, 16u) << std::hex << b;
            ASSERT_EQ(kit::r32(b + s - 4), w) << std::hex << "footer of " << b;
            blocks++;
            if (w & 1u) {
                used++;
                used_bytes += s;
                last_free = false;
            } else {
                ASSERT_FALSE(last_free) << "two free blocks touch at " << std::hex << b;
                free_blocks++;
                free_bytes += s;
                free_set.insert(b);
                last_free = true;
            }
            b += s;
        }
        EXPECT_EQ(field(h::block_count), blocks);
        EXPECT_EQ(field(h::used_count), used);
        EXPECT_EQ(field(h::free_count), free_blocks);
        EXPECT_EQ(field(h::bytes_used), used_bytes);
        EXPECT_EQ(field(h::bytes_free), free_bytes);
        std::set<uint32_t> listed;
        uint32_t prev = 0;
        for (uint32_t b = field(h::free_head); b != 0; b = kit::r32(b + 8)) {
            EXPECT_EQ(kit::r32(b + 4), prev);
            EXPECT_TRUE(listed.insert(b).second);
            prev = b;
        }
        EXPECT_EQ(field(h::free_tail), prev);
        EXPECT_EQ(listed, free_set);
    }
};

}  // namespace heaptest
