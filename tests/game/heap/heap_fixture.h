#pragma once
#include <random>
#include <set>
#include <vector>

#include "heap/heap.h"
#include "heap_walk.h"
#include "kit.h"
#include "recorder.h"
#include "memory/memory.h"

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
        kit::write_string(game::mem::failure_format, "%d");
        init(kStart, kSize);
    }
    static void init(uint32_t start, uint32_t size) { kit::call(game::HeapInit, start, size); }
    static uint32_t alloc(uint32_t size) { return kit::call(game::HeapAlloc, size, 0x800D0000u, 7).u32(); }
    static void release(uint32_t p) { kit::call(game::HeapFree, p, 0x800D0000u, 9); }
    static uint32_t block_size(uint32_t p) { return kit::call(game::func_8008E944, p).u32(); }
    static uint32_t field(uint32_t a) { return kit::r32(a); }
    static std::string message() { return kit::read_string(game::mem::message, 256); }

    // The test kit's walk of every block against the heap record.
    static void expect_consistent() { EXPECT_TRUE(kit::heap_consistent()); }
};

}  // namespace heaptest
