// The dice: ranges in either order, bounds that draw nothing, sums of several dice, and
// success levels searched from the top of an unordered threshold table.
#include "game/world/world_fixture.h"
#include "memory/memory.h"

namespace worldtest {
namespace {

// The game's generator: the next state, and a draw in [lo, hi] from it.
uint32_t next_state(uint32_t s) { return s * 1664525u + 1013904223u; }
uint32_t draw(uint32_t next, uint32_t lo, uint32_t hi) {
    return lo + static_cast<uint32_t>((static_cast<uint64_t>(next) * (hi - lo + 1)) >> 32);
}

class DiceTest : public WorldTest {
protected:
    static uint32_t state() { return kit::r32(game::mem::random_state); }
    static void seed(uint32_t s) { kit::w32(game::mem::random_state, s); }
};

TEST_F(DiceTest, RandomInRangeDrawsBetweenTheBoundsInEitherOrder) {
    struct Case {
        uint32_t a, b, lo, hi;
        int draws;
    };
    const Case cases[] = {
        {7, 7, 7, 7, 0},                    // equal bounds draw nothing
        {10, 3, 3, 10, 1},                  // reversed bounds
        {3, 10, 3, 10, 1},
        {0xFFFFFFF0u, 5, 5, 0xFFFFFFF0u, 1},  // bounds compared unsigned
    };
    for (const Case& c : cases) {
        for (uint32_t s : {1u, 0x12345678u, 0xFFFFFFFFu}) {
            seed(s);
            const uint32_t got = kit::call(game::RandomInRange, c.a, c.b).u32();
            const uint32_t expected = c.draws == 0 ? c.a : draw(next_state(s), c.lo, c.hi);
            EXPECT_EQ(got, expected) << c.a << ".." << c.b << " seed " << s;
            EXPECT_EQ(state(), c.draws == 0 ? s : next_state(s)) << c.a << ".." << c.b;
        }
    }
    // The whole unsigned range wraps the span to 0: the low bound, and nothing is drawn.
    seed(99);
    EXPECT_EQ(kit::call(game::RandomInRange, 0u, 0xFFFFFFFFu).u32(), 0u);
    EXPECT_EQ(state(), 99u);
}

TEST_F(DiceTest, RollDiceSumsOneDrawPerDie) {
    struct Case {
        uint32_t dice, sides;  // as passed; only the low bytes count
        uint32_t used_dice, used_sides;
    };
    const Case cases[] = {{0, 6, 0, 0}, {3, 6, 3, 6}, {1, 100, 1, 100}, {0x103, 0x206, 3, 6}, {2, 0, 2, 0}, {4, 1, 4, 1}};
    for (const Case& c : cases) {
        const uint32_t s0 = 0xCAFEF00Du;
        seed(s0);
        uint32_t s = s0, sum = 0;
        for (uint32_t i = 0; i < c.used_dice; i++) {
            if (c.used_sides == 1) {
                sum += 1;  // a one-sided die draws nothing
                continue;
            }
            s = next_state(s);
            // Sides 0 ask for 1..0, which is drawn as 0..1.
            sum += c.used_sides == 0 ? draw(s, 0, 1) : draw(s, 1, c.used_sides);
        }
        EXPECT_EQ(kit::call(game::RollDice, c.dice, c.sides).u32(), sum & 0xFFFF) << c.dice << "d" << c.sides;
        EXPECT_EQ(state(), s) << c.dice << "d" << c.sides;
    }
    seed(5);
    for (int i = 0; i < 200; i++) {
        const uint32_t r = kit::call(game::RollDice, 3, 6).u32();
        EXPECT_GE(r, 3u);
        EXPECT_LE(r, 18u);
    }
}

TEST_F(DiceTest, SuccessLevelIsTheHighestThresholdReached) {
    // Level L's threshold: unordered, with a repeat and one above every signed 16-bit margin.
    const uint16_t thresholds[21] = {0,  5,  10, 15, 60, 25, 30, 35, 40, 45, 50,
                                     55, 20, 65, 70, 70, 80, 85, 90, 95, 40000};
    for (uint32_t i = 0; i < 21; i++) kit::w16(game::mem::success_thresholds + 2 * i, thresholds[i]);
    struct Case {
        int32_t margin;
        uint32_t level;
    };
    const Case cases[] = {
        {-1, 1},      // below threshold 0
        {-32768, 1},  // negative margins never reach a threshold above 0
        {0, 1},       // reaches threshold 0 only
        {4, 1},
        {5, 2},
        {20, 13},     // level 13's threshold is 20: it outranks levels 4 and 5
        {59, 13},
        {60, 13},     // reaches level 5's 60 as well, but level 13 is higher
        {65, 14},
        {70, 16},     // the later of two equal thresholds
        {95, 20},
        {32767, 20},  // 40000 compared as a positive number is never reached
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kit::call(game::GetSuccessLevel, static_cast<uint32_t>(c.margin) & 0xFFFFu).u32(), c.level)
            << c.margin;
    }
    // Only the low 16 bits of a0 count, as a signed number.
    EXPECT_EQ(kit::call(game::GetSuccessLevel, 0x0001FFFFu).u32(), 1u);
}

}  // namespace
}  // namespace worldtest
