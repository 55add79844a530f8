// AI turns on random arenas: random blocked cells and heights, paths, focus slots and exits;
// every walk ends on the grid and on a cell the combatant may stand on, path indexes stay
// below the diagonal and the record's guard bytes hold. And seeded fights that replay
// bit-identically.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <tuple>

#include "ai_turn_fixture.h"
#include "game/objects/collision_fixture.h"
#include "fuzz.h"

namespace combattest {
namespace {

class AiTurnFuzzTest : public AiTurnTest {
protected:
    // Set in the constructor, so the setting already holds when a case first calls restart().
    AiTurnFuzzTest() { prepare_double_ = false; }
};

// All choices come from the one generator in fuzz.rng, so an added or moved r() call changes the
// rest of the sequence and with it the later arenas.
TEST_F(AiTurnFuzzTest, RandomArenasAndPaths) {
    kit::Fuzz fuzz(0x90A1u, 150);
    for (int i = 0; i < fuzz.cases; i++) {
        SCOPED_TRACE(fuzz.at(i));
        restart();
        std::mt19937& r = fuzz.rng;
        const uint32_t w = 4 + r() % 20, h = 4 + r() % 20;
        make_grid(w, h);
        // Half of these writes block a cell with 0x80 and the rest give it a height from 0 to 4.
        // Cells may repeat, so at most a fifth of the arena changes.
        for (uint32_t k = 0; k < w * h / 5; k++) ground(r() % w, r() % h, static_cast<uint8_t>(r() % 2 ? 0x80 : r() % 5));
        // Redraws until the cell byte is 0, neither blocked, raised nor occupied. It ends even on
        // the smallest arena: 4 x 4 has 16 cells, at most 3 are changed above and at most 3
        // walkers stand there when the last one is placed.
        const auto free_cell = [&] {
            for (;;) {
                const int x = static_cast<int>(r() % w), y = static_cast<int>(r() % h);
                if (cell(static_cast<uint32_t>(x), static_cast<uint32_t>(y)) == 0) return std::make_pair(x, y);
            }
        };
        const auto [ax, ay] = free_cell();
        const uint32_t c = walker(0, ax, ay, r() % 2 == 0);
        for (uint32_t s = 1; s < 4; s++) {
            const auto [x, y] = free_cell();
            walker(s, x, y, r() % 2 == 0);
        }
        const uint32_t a = make_ai(c, static_cast<uint8_t>(r() % 16));
        // A third of the cases have no focus (255). The others name a slot from 0 to 29, though
        // only 0 to 3 are filled, so empty slots are tried as well.
        kit::w8(turn::kFocusSlot, static_cast<uint8_t>(r() % 3 == 0 ? 255 : r() % 30));
        if (r() % 2) exit_at(r() % 8, static_cast<float>(r() % w), static_cast<float>(r() % h));
        kit::w8(a + 0x08, static_cast<uint8_t>(r() % 11));
        kit::w8(a + 0x09, static_cast<uint8_t>(r() % 2));
        // The flight countdown runs from 0 to 5, one past the 4 that StartFlight sets, and is
        // drawn apart from the fleeing bit, so mismatched pairs occur too.
        kit::w32(a + 0x18, r() % 6);
        const uint8_t diagonal = kit::r8(grid_ + 0x4E26);
        // A planned path of random cells, or one from the path finder.
        if (r() % 2) {
            std::vector<std::pair<int, int>> path;
            for (uint32_t k = 0, n = 1 + r() % 6; k < n; k++)
                path.push_back({static_cast<int>(r() % w), static_cast<int>(r() % h)});
            // The waypoints are not checked first: they may be blocked, repeated or outside the
            // movement circle, and the walk has to cope with each.
            plan(a, path);
            turn_start(c, static_cast<float>(ax), static_cast<float>(ay));
            kit::call(game::FollowPlannedPath, a);
            // Within this turn's movement circle (a cut rounds to a cell next to it).
            const uint32_t d = kit::call(game::GridDistance, ax, ay, static_cast<uint32_t>(kit::rf32(c)),
                                         static_cast<uint32_t>(kit::rf32(c + 4))).u32();
            EXPECT_LE(d, kit::r8(c + 0x21) + 1u);
        } else {
            kit::call(game::RunAiTurn, a);
        }
        const float x = kit::rf32(c), y = kit::rf32(c + 4);
        EXPECT_TRUE(x >= 0 && y >= 0 && x < static_cast<float>(w) && y < static_cast<float>(h)) << x << ", " << y;
        // Read as signed because 0xFF stands for no index: it passes here as -1, while as 255 it
        // would break the bound.
        EXPECT_LE(kit::rs8(a + 0x12), static_cast<int>(diagonal));
        EXPECT_LE(kit::r8(a + 0x13), diagonal);
        EXPECT_TRUE(record_guards_kept());
        // The grid's storage is 100 x 100 and cells outside w x h hold kGuard, so a write past the
        // arena shows up here. ASSERT stops at the first damaged cell instead of reporting
        // thousands.
        for (uint32_t gx = 0; gx < 100; gx++)
            for (uint32_t gy = 0; gy < 100; gy++)
                if (gx >= w || gy >= h) { ASSERT_EQ(cell(gx, gy), kGuard) << gx << ", " << gy; }
    }
}

// Three AI combatants on a 12 x 12 arena, 20 turns each with a morale test first: what each
// turn leaves (cells, targets, action sources, flags) from one seed of the dice.
class SeededFightTest : public AiTurnTest {
protected:
    SeededFightTest() {
        prepare_double_ = false;
        real_rays_ = true;
    }
    using Trace = std::vector<std::tuple<uint32_t, uint32_t, int, uint32_t, uint32_t>>;

    // Builds the whole fight anew, so two runs with one seed must not depend on anything the first
    // left behind.
    Trace run(uint32_t seed) {
        restart();
        make_grid(12, 12);
        objtest::HostGrid g(12, 12);
        // A flat floor at height 0.5 under the full 12 x 12 arena, listed in the cells of the host
        // grid; its built header is then copied word by word into the terrain record.
        for (const objtest::HostTriangle& t : objtest::quad({0, 0.5f, 0}, {12, 0.5f, 0}, {12, 0.5f, 12}, {0, 0.5f, 12}, {0, 1, 0}))
            g.list_everywhere(g.add(t));
        const uint32_t built = g.build();
        for (uint32_t i = 0; i < 0x50; i += 4) kit::w32(terrain_ + 8 + i, kit::r32(built + i));
        for (uint32_t x = 4; x < 8; x++) ground(x, 6, 0x80);
        std::mt19937 dice(seed);
        // Two values from 0 to 5 plus 2 give sums from 2 to 12. The rolls are queued before the
        // fight, so a turn that takes one more roll shifts those that follow.
        for (int k = 0; k < 200; k++) dice_.rolls.push_back(2 + dice() % 6 + dice() % 6);
        const int cells[3][2] = {{1, 1}, {10, 2}, {5, 10}};
        std::vector<uint32_t> ais;
        for (uint32_t s = 0; s < 3; s++) {
            const uint32_t c = walker(s, cells[s][0], cells[s][1], s != 0, 3);
            const uint32_t a = make_ai(c, 3);
            kit::w8(a + 0x06, 7);
            kit::w8(a + 0x08, static_cast<uint8_t>(s == 0 ? 0 : s == 1 ? 2 : 6));
            ais.push_back(a);
        }
        kit::w8(record_ + 0x05, 2), kit::w8(record_ + 0x06, 1);
        kit::w8(record_ + 0x03, 1), kit::w8(record_ + 0x04, 1);
        kit::w8(record_ + 0x10, 1);
        kit::w32(record_ + 0x0C, 0);
        kit::w32(record_ + turnai::kCanFlee, 1);
        exit_at(0, 11.0f, 11.0f);
        Trace trace;
        for (int turn = 0; turn < 20; turn++)
            for (uint32_t a : ais) {
                const uint32_t c = kit::r32(a + 0x14);
                // Bit 0x40 marks a combatant that has left the fight. It adds no further entries,
                // so the trace may be shorter than 3 x 20.
                if ((kit::r16(c + 0x2C) & 0x40) != 0) continue;
                kit::w8(c + 0x21, 3);
                // OR keeps bit 0, so a combatant that began to flee in an earlier turn is still
                // fleeing in this one.
                kit::w8(a + 0x09, static_cast<uint8_t>(kit::r8(a + 0x09) | 0x02));
                kit::call(game::CombatantMoraleCheck, c, 1);
                kit::call(game::RunAiTurn, a);
                const uint32_t ch = character_of(c);
                // The position is stored as the raw bits of its floats, so even a difference in
                // the last bit makes the traces unequal.
                trace.emplace_back(kit::r32(c), kit::r32(c + 4), kit::rs8(a + 0x05),
                                   static_cast<uint32_t>(kit::r8(ch + 0x3D)) << 8 | kit::r8(ch + 0x3E), kit::r16(c + 0x2C));
            }
        return trace;
    }
};

TEST_F(SeededFightTest, ReplaysBitIdentically) {
    for (uint32_t seed : {1u, 77u, 4242u}) {
        SCOPED_TRACE(seed);
        const Trace first = run(seed);
        const Trace second = run(seed);
        ASSERT_EQ(first.size(), second.size());
        EXPECT_EQ(first, second);
        // Two empty traces would compare equal, so this makes sure that turns were really played.
        EXPECT_FALSE(first.empty());
    }
}

}  // namespace
}  // namespace combattest
