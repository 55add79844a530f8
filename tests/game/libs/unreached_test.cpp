// The library routines no game path reaches: each is in the function table at its address;
// those that answer give the console's answer, and those that do nothing change no byte of
// the game's memory.
#include <cstring>
#include <vector>

#include "kit.h"
#include "libs/unreached/unreached.h"
#include "recorder.h"
#include "memory/memory.h"

namespace {

// Pairs console addresses with the host functions expected there, and one list of these pairs
// drives two checks: that a lookup by address gives the expected function, and that a call leaves
// the console's memory byte for byte as it was. Routines that return a value stay out of the list
// and have their results compared one by one. The fixture loads the game's functions before each
// test.
struct Routine {
    uint32_t address;
    GameFunction function;
};

// Addresses are unique here but functions are not: 0x800B611C shares func_800B60E0, and 0x800B6568
// shares func_800B64F4.
const Routine kQuiet[] = {
    {0x800B5E90, game::func_800B5E90}, {0x800B5EC4, game::func_800B5EC4}, {0x800B5EF0, game::func_800B5EF0},
    {0x800B5F24, game::func_800B5F24}, {0x800B5F5C, game::func_800B5F5C}, {0x800B5F90, game::func_800B5F90},
    {0x800B60E0, game::func_800B60E0}, {0x800B611C, game::func_800B60E0}, {0x800B6158, game::func_800B6158},
    {0x800B6230, game::func_800B6230}, {0x800B63A8, game::func_800B63A8}, {0x800B63E4, game::func_800B63E4},
    {0x800B64F4, game::func_800B64F4}, {0x800B6568, game::func_800B64F4}, {0x800B65DC, game::func_800B65DC},
    {0x800B66C4, game::func_800B66C4}, {0x800B6854, game::func_800B6854}, {0x800B691C, game::func_800B691C},
    {0x800B698C, game::func_800B698C}, {0x800B6BA8, game::func_800B6BA8}, {0x800B6CA4, game::func_800B6CA4},
    {0x800B6E04, game::func_800B6E04}, {0x800B7054, game::osCreatePiManager}, {0x800B713C, game::func_800B713C},
    {0x800B71F0, game::func_800B71F0}, {0x800B73F8, game::func_800B73F8}, {0x800B7478, game::func_800B7478},
    {0x800B7590, game::func_800B7590}, {0x800B76A8, game::func_800B76A8}, {0x800B7788, game::func_800B7788},
    {0x800B7904, game::func_800B7904}, {0x800B7A7C, game::func_800B7A7C}, {0x800B7CB0, game::func_800B7CB0},
    {0x800B95AC, game::func_800B95AC}, {0x800B9690, game::func_800B9690}, {0x800BD0D0, game::func_800BD0D0},
    {0x800BDC3C, game::func_800BDC3C}, {0x800BE790, game::func_800BE790}, {0x800BEA3C, game::func_800BEA3C},
    {0x800C0CF0, game::func_800C0CF0},
};

class UnreachedTest : public kit::RdramTest {
protected:
    void SetUp() override {
        kit::RdramTest::SetUp();
        kit::load_game_functions();
    }
};

TEST_F(UnreachedTest, EveryRoutineIsInTheTable) {
    for (const Routine& r : kQuiet) EXPECT_EQ(recomp::get_function(r.address), r.function) << std::hex << r.address;
    // The three routines with a result are looked up separately, as they are not in kQuiet.
    EXPECT_EQ(recomp::get_function(0x800B7034), game::func_800B7034);
    EXPECT_EQ(recomp::get_function(0x800B9680), game::__osGetSR);
    EXPECT_EQ(recomp::get_function(0x800BF5C0), game::func_800BF5C0);
}

TEST_F(UnreachedTest, QuietRoutinesChangeNoByte) {
    // The game's memory with a pattern, the arguments pointing into it.
    constexpr uint32_t kBase = 0x80000000u, kSize = 0x800000u;
    // The multiplier is odd, so the product modulo 2^32 differs for every aligned word and is
    // never 0: clearing a word, or copying one over another, shows up.
    for (uint32_t a = kBase; a < kBase + kSize; a += 4) kit::w32(a, a * 2654435761u);
    // One snapshot serves the whole loop, because each routine must leave memory equal to it
    // before the next one runs.
    const std::vector<uint8_t> before = kit::read_bytes(kBase, kSize);
    for (const Routine& r : kQuiet) {
        kit::call(r.address, 0x80100000u, 0x80200000u, 64, 1);
        const std::vector<uint8_t> after = kit::read_bytes(kBase, kSize);
        // Stops at the first mismatch: the stray write would stay in memory and make every later
        // routine fail too.
        ASSERT_TRUE(after == before) << std::hex << r.address;
    }
}

TEST_F(UnreachedTest, AnsweringRoutines) {
    struct Case {
        const char* text;
        uint32_t length;
    };
    // The expected length counts the terminating zero, so "abc" gives 4.
    for (const Case& c : {Case{"", 1}, Case{"abc", 4}, Case{"host.io", 8}})
        EXPECT_EQ(kit::call(0x800B7034u, kit::alloc_string(c.text)).u32(), c.length) << c.text;

    kit::w32(game::mem::link_word, 0xCAFE1234);
    EXPECT_EQ(kit::call(0x800BF5C0u).u32(), 0xCAFE1234u);

    // Built by hand because the answer comes from the context's status field, which must be set
    // before the call.
    recomp_context ctx;
    recomp::init_context(&ctx);
    ctx.status = 0x2400FF01;
    game::__osGetSR(kit::rdram(), &ctx);
    EXPECT_EQ(static_cast<uint32_t>(ctx.gpr[reg::v0]), 0x2400FF01u);
}

}  // namespace
