// Random arenas and line-ups: the spacing rule and the striking cells' scores against the host
// reference; and every builder and scorer on damaged line-ups (footprints up to 5, movement up
// to 13, fighters on the edges), which keep the list within its capacity and put the
// combatant, the grid and reach map 1 back exactly.
#include <random>

#include "ai_fixture.h"
#include "fuzz.h"
#include "host_ai.h"

namespace combattest {
namespace {

// Builds each random arena twice, as the game's grid, record and combatants and as a HostAi, then
// runs the game's list builders and scorers on it. arena() gives slot i and h.f[i] the same
// fighter, and fighter 0, always alive and not hostile, is the one the AI record is made for, so
// arena() has to run before make_ai(slot(0)). One test compares scores with the host model. The
// other has no expected scores and checks list bounds, restored state and heap use.
class AiFuzzTest : public AiTest {
protected:
    // A random arena of w x h with some blocked cells and heights 0..3, and a line-up.
    HostAi arena(std::mt19937& rng, int max_size, int max_moves, bool edges) {
        // Draws come from the caller's generator, so adding, dropping or reordering a pick changes
        // the arenas a seed gives.
        auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
        HostAi h;
        const int w = pick(6, 16), ht = pick(6, 16);
        make_grid(static_cast<uint32_t>(w), static_cast<uint32_t>(ht));
        for (int x = 0; x < w; x++)
            for (int y = 0; y < ht; y++) {
                uint8_t v = static_cast<uint8_t>(pick(0, 3));
                if (pick(0, 9) == 0) v |= 0x80;
                set_cell(static_cast<uint32_t>(x), static_cast<uint32_t>(y), v);
            }
        const int n = pick(2, 7);
        for (int i = 0; i < n; i++) {
            HostFighter f;
            if (edges && pick(0, 1) == 0) {
                // With w = 10 this gives column 0, 1, 8 or 9. Neither branch keeps a footprint
                // inside the arena or away from blocked cells and other fighters.
                f.x = pick(0, 1) == 0 ? pick(0, 1) : w - 1 - pick(0, 1);
                f.y = pick(0, ht - 1);
            } else {
                f.x = pick(0, w - 1);
                f.y = pick(0, ht - 1);
            }
            f.size = pick(1, max_size);
            f.hostile = i == 0 ? false : pick(0, 1) == 1;
            f.alive = i == 0 || pick(0, 5) != 0;
            f.range = pick(0, 12);
            // A fighter with range 0 is never given a ranged item, so ranged_item implies a range
            // of at least 1.
            f.ranged_item = f.range != 0 && pick(0, 1) == 1;
            f.fraction = static_cast<float>(pick(0, 130)) / 100.0f;
            h.f.push_back(f);
        }
        h.moves = pick(0, max_moves);
        for (std::size_t i = 0; i < h.f.size(); i++) {
            const HostFighter& f = h.f[i];
            const uint32_t c = place(static_cast<uint32_t>(i), f.x, f.y, f.hostile, static_cast<uint8_t>(f.range),
                                     static_cast<uint8_t>(f.size));
            if (!f.alive) fall(c);
            // Clears the range byte of the item the character holds, to agree with ranged_item in
            // the host line-up. Fighter 0 keeps the item as place() made it.
            if (i != 0 && !f.ranged_item) kit::w8(kit::r32(kit::r32(c + 0x40) + 0x24) + 0x27, 0);
            fraction_[kit::r32(c + 0x40)] = f.fraction;
            allowance_[c] = static_cast<uint8_t>(pick(0, 6));
        }
        h.field.width = w;
        h.field.height = ht;
        // The host field is copied from the grid only now, so it includes whatever placing and
        // felling the fighters wrote there.
        for (int x = 0; x < w; x++)
            for (int y = 0; y < ht; y++) h.field.at(x, y) = cell(static_cast<uint32_t>(x), static_cast<uint32_t>(y));
        facing_cells_.clear();
        // Six draws into a set: duplicates collapse, so fewer than six cells may be facing ones.
        for (int k = 0; k < 6; k++) facing_cells_.insert({pick(0, w - 1), pick(0, ht - 1)});
        return h;
    }
    uint32_t slot(uint32_t i) const { return kit::r32(record_ + 0x52D0 + 4 * i); }
};

TEST_F(AiFuzzTest, SpacingAndStrikingScoresMatchTheHostReference) {
    kit::Fuzz fuzz(0x89A1, 150);
    for (int i = 0; i < fuzz.cases; i++) {
        SCOPED_TRACE(fuzz.at(i));
        restart();
        HostAi h = arena(fuzz.rng, 2, 4, false);
        const uint32_t a = make_ai(slot(0), static_cast<uint8_t>(h.moves));
        const int radius = std::uniform_int_distribution<int>(0, 3)(fuzz.rng);
        // ScoreAttackPositions takes no radius argument, so the record has to hold the same value
        // that the host calls below receive.
        kit::w8(record_ + 0x12, static_cast<uint8_t>(radius));
        for (int x = 0; x < h.field.width; x += 3)
            for (int y = 0; y < h.field.height; y += 2)
                for (uint32_t flag : {0u, 1u}) {
                    // Spreads the starting scores over the byte range without using the generator:
                    // cell (6, 4) gives 222 + 44 = 266, which wraps to 10.
                    const uint32_t s = static_cast<uint32_t>((x * 37 + y * 11) & 0xFF);
                    ASSERT_EQ(kit::call(game::AdjustForNearbyAllies, a, x, y, s, flag, radius).u32(),
                              h.adjust(x, y, s, flag != 0, radius))
                        << "cell (" << x << ", " << y << ") flag " << flag;
                }
        kit::call(game::ListLiveEnemies, a);
        // Copied before scoring, because the scorer rewrites the entries in place and the host
        // needs the cells they started from.
        const std::vector<Entry> listed = entries();
        kit::call(game::ScoreAttackPositions, a);
        ASSERT_EQ(count(), listed.size());
        for (uint32_t e = 0; e < count(); e++) {
            // Turns the listed combatant's address back into its slot number, which is also its
            // index in the host line-up. The search has no bound and relies on each listed
            // combatant being in the slot table.
            int t = 0;
            while (slot(static_cast<uint32_t>(t)) != listed[e].combatant) t++;
            const auto [score, cell] = h.best_strike(
                t, 0, {static_cast<int>(listed[e].x), static_cast<int>(listed[e].y)}, radius, ai::kWoundK1, ai::kWoundK2,
                [&](int x, int y) { return facing_cells_.count({x, y}) != 0; });
            EXPECT_EQ(entry(e), (Entry{score, static_cast<uint32_t>(cell.x), static_cast<uint32_t>(cell.y), 0,
                                       listed[e].combatant}))
                << "target slot " << t;
        }
    }
}

TEST_F(AiFuzzTest, DamagedLineUpsStayWithinTheListAndLeaveTheFieldAsFound) {
    kit::Fuzz fuzz(0x89B2, 120);
    for (int i = 0; i < fuzz.cases; i++) {
        SCOPED_TRACE(fuzz.at(i));
        restart();
        HostAi h = arena(fuzz.rng, 5, 13, true);
        const uint32_t a = make_ai(slot(0), static_cast<uint8_t>(h.moves));
        kit::w8(record_ + 0x12, static_cast<uint8_t>(std::uniform_int_distribution<int>(0, 4)(fuzz.rng)));
        // Taken before the first builder runs, so the candidate list counts as new heap use until
        // it is freed at the end of the case.
        const uint32_t blocks = heap_blocks_used(), used = heap_used();
        const Snapshot before = snapshot(slot(0));
        const auto check = [&](const char* what, bool direction_moves) {
            SCOPED_TRACE(what);
            // A count above the capacity would send the loops below past the array. The assertion
            // leaves only this lambda, so the test still goes on to the next builder.
            ASSERT_LE(count(), capacity());
            // Entries past the count were never written: the array came zeroed.
            for (uint32_t e = count(); e < capacity(); e++) EXPECT_EQ(entry(e), (Entry{0, 0, 0, 0, 0})) << e;
            for (uint32_t e = 0; e < count(); e++) {
                EXPECT_LT(entry(e).x, 100u);
                EXPECT_LT(entry(e).y, 100u);
            }
            Snapshot after = snapshot(slot(0));
            // Scoring attack positions may leave byte +0x14 changed. It is masked for that check
            // alone, and the rest of the snapshot must still match.
            if (direction_moves) after.combatant[0x14] = before.combatant[0x14];
            EXPECT_TRUE(after == before);
        };
        kit::call(game::ListAttackCells, a);
        check("attack cells", false);
        kit::call(game::ScoreAttackPositions, a);
        check("attack positions", true);
        // Puts the byte back by hand, as the checks that follow compare it without the mask.
        kit::w8(slot(0) + 0x14, before.combatant[0x14]);
        kit::call(game::ListSafeCellsPerTarget, a);
        check("safe cells", false);
        kit::call(game::ScoreByDistance, a, 1);
        check("by distance", false);
        kit::call(game::ListLiveEnemies, a);
        kit::call(game::PickCellAwayFromEnemies, a);
        check("away", false);
        // Block count and byte total must both return to their values from before the first
        // builder, so a list left behind by any of the calls above would show here.
        kit::call(game::FreeCandidateList);
        EXPECT_EQ(heap_blocks_used(), blocks);
        EXPECT_EQ(heap_used(), used);
    }
}

}  // namespace
}  // namespace combattest
