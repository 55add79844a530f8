// The leader absorbing a combatant: statistic raises, level points, skills of the three groups,
// spells raised or added, the flag; a second run raises again.
#include <gtest/gtest.h>

#include <map>
#include <tuple>

#include "fight_fixture.h"

namespace combattest {
namespace {

using namespace fight;

// Runs the game's AbsorbCombatant on a prepared leader and donor and checks what it changes. SetUp
// replaces the skill and spell-append routines with host doubles, so skill levels and ranks live
// in maps while spells and level points stay in emulated memory. A test fills the maps through
// skill(), calls absorb(), then compares the recorded calls, the change list and the leader's
// memory. The change double writes its result back into the rank map, so a second absorb() in the
// same test starts from what the first one left.
inline constexpr uint32_t kGetLevel[3] = {0x8007A85C, 0x8007A884, 0x8007A8AC};
inline constexpr uint32_t kGetRank[3] = {0x8007A7EC, 0x8007A814, 0x8007A83C};
inline constexpr uint32_t kChange[3] = {0x8007A65C, 0x8007A688, 0x8007A6BC};
inline constexpr uint32_t kAppendSpell = 0x8007AD70;

// The skill code's doubles keep levels and ranks on the host, by skill record, group and skill.
class AbsorbTest : public FightTest {
protected:
    void SetUp() override {
        FightTest::SetUp();
        for (uint32_t g = 0; g < 3; g++) {
            const bool single = g == 2;
            // The single-skill group takes no skill argument, so its key uses index 0; the other
            // groups use the low byte of argument 1.
            const auto key = [single, g](recomp_context* ctx) {
                return std::make_tuple(kit::arg_u32(ctx, 0), g, single ? 0u : kit::arg_u32(ctx, 1) & 0xFF);
            };
            // Looking up an unset key yields 0, so a skill that a test never mentions reads as
            // level 0.
            rec().at(kGetLevel[g], "GetSkillLevel" + std::to_string(g), single ? 1 : 2,
                     [this, key](uint8_t*, recomp_context* ctx) { return levels_[key(ctx)]; });
            rec().at(kGetRank[g], "GetSkillRank" + std::to_string(g), single ? 1 : 2,
                     [this, key](uint8_t*, recomp_context* ctx) { return ranks_[key(ctx)]; });
            rec().at(kChange[g], "ChangeSkill" + std::to_string(g), single ? 2 : 3,
                     [this, key, single](uint8_t*, recomp_context* ctx) {
                         const auto k = key(ctx);
                         // The amount is widened from a signed byte before the unsigned add, so
                         // 0xFE would lower the rank by 2 through wraparound. It sits one argument
                         // earlier for the single-skill group.
                         ranks_[k] += static_cast<uint32_t>(static_cast<int8_t>(kit::arg_u32(ctx, single ? 1 : 2)));
                         changes_.push_back({std::get<1>(k), std::get<2>(k), kit::arg_u32(ctx, single ? 1 : 2) & 0xFF});
                         return 0u;
                     });
        }
        // Fills the first zero word in the list's pointer array, bounded by the count byte at +4;
        // a full list is left unchanged.
        rec().at(kAppendSpell, "AppendSpell", 3, [](uint8_t*, recomp_context* ctx) {
            const uint32_t list = kit::arg_u32(ctx, 0);
            for (uint32_t i = 0; i < kit::r8(list + 4); i++) {
                const uint32_t at = kit::r32(list) + 4 * i;
                if (kit::r32(at) != 0) continue;
                kit::w32(at, spell(static_cast<uint16_t>(kit::arg_u32(ctx, 1)), static_cast<uint8_t>(kit::arg_u32(ctx, 2))));
                break;
            }
            return 0u;
        });
        Creature hero;
        hero.spells = {{0x302, 9}, {0x303, 2}};
        leader_ = member(0x201, hero);
        kit::w32(leader_ + 0x14, kit::alloc(16));
        // Starting at 250 lets one absorb reach 255 and the next one wrap.
        kit::w8(kit::r32(leader_ + 0x14) + 2, 250);
        kit::w32(leader_ + 0x1C, kit::alloc(48));
        party({leader_});
        Creature beast;
        // The empty entry sits before 0x303, so the raise of 0x303 shows that the scan goes on
        // past a gap.
        beast.spells = {{0x301, 4}, {0x302, 9}, {0, 0}, {0x303, 7}};
        creatures_[entity(5)] = beast;
        const uint32_t c = heap_fighter(3, entity(5), 0x0032);
        donor_ = kit::r32(c + 0x40);
        fill_character(donor_, entity(5), beast);
        kit::w32(donor_ + 0x1C, kit::alloc(48));
    }
    void absorb() { kit::call(game::AbsorbCombatant, 3); }
    // Call before absorb(). The two skill records have separate addresses, which keeps donor and
    // leader apart in the maps; the leader's level is not set.
    void skill(uint32_t group, uint32_t i, uint32_t donor_level, uint32_t donor_rank, uint32_t leader_rank) {
        const uint32_t from = kit::r32(donor_ + 0x1C), to = kit::r32(leader_ + 0x1C);
        levels_[{from, group, i}] = donor_level;
        ranks_[{from, group, i}] = donor_rank;
        ranks_[{to, group, i}] = leader_rank;
    }
    // Skips null entries and gives 0 for a spell the leader lacks.
    uint32_t leader_rank(uint16_t id) const {
        const uint32_t list = kit::r32(leader_ + 0x2C);
        for (uint32_t i = 0; i < kit::r8(list + 4); i++) {
            const uint32_t e = kit::r32(kit::r32(list) + 4 * i);
            if (e != 0 && kit::r16(e) == id) return kit::r8(e + 0x14);
        }
        return 0;
    }

    struct Change {
        // The amount is the raw byte, so a negative change would appear as 128 or more.
        uint32_t group, skill, amount;
        bool operator==(const Change&) const = default;
    };
    std::map<std::tuple<uint32_t, uint32_t, uint32_t>, uint32_t> levels_, ranks_;
    std::vector<Change> changes_;
    uint32_t leader_ = 0, donor_ = 0;
};

TEST_F(AbsorbTest, StatisticsLevelPointsAndTheFlag) {
    absorb();
    const uint32_t stats = kit::r32(leader_ + 0x18);
    std::vector<std::vector<uint32_t>> raises;
    for (const auto& c : rec().calls_of("RaiseStat")) raises.push_back({c.args[1], c.args[2]});
    EXPECT_EQ(raises, (std::vector<std::vector<uint32_t>>{{4, 6}, {0, 3}, {1, 3}, {3, 3}, {5, 10}}));
    for (const auto& c : rec().calls_of("RaiseStat")) EXPECT_EQ(c.args[0], stats);
    EXPECT_EQ(kit::r8(kit::r32(leader_ + 0x14) + 2), 255);
    EXPECT_EQ(flags_, (std::vector<std::pair<uint32_t, uint32_t>>{{566, 1}}));
    absorb();
    // 255 + 5 = 260, which leaves 4 in a byte.
    EXPECT_EQ(kit::r8(kit::r32(leader_ + 0x14) + 2), 4) << "the level points add as a byte";
}

TEST_F(AbsorbTest, NobodyToAbsorbInAnEmptyOrForeignSlot) {
    for (int slot : {2, -1, 18}) {
        // Drops the calls recorded by SetUp or the previous slot, so each slot must leave the
        // record empty by itself.
        rec().clear();
        kit::call(game::AbsorbCombatant, slot);
        EXPECT_TRUE(rec().calls().empty()) << slot;
        EXPECT_TRUE(flags_.empty()) << slot;
    }
}

TEST_F(AbsorbTest, SkillsRiseToTheDonorsRankOrByTwo) {
    skill(0, 0, 1, 3, 5);    // below the leader: 2
    skill(0, 1, 1, 8, 5);    // above: the difference
    skill(0, 2, 0, 9, 1);    // the donor lacks it
    skill(0, 11, 1, 5, 5);   // the last of the first group, equal: 2
    // 200 - 5 = 195, which is -61 as a signed byte.
    skill(0, 3, 1, 200, 5);  // the difference as a signed byte is negative: 2
    skill(1, 0, 1, 8, 5);
    // A positive difference of 1 is used as it is, not lifted to 2.
    skill(1, 10, 1, 1, 0);
    skill(2, 0, 0, 4, 1);    // the third group's test is the opposite one
    absorb();
    // Changes come out by group and then by rising skill index, whatever order the skills were set
    // in: skill 3 precedes 11.
    EXPECT_EQ(changes_, (std::vector<Change>{{0, 0, 2}, {0, 1, 3}, {0, 3, 2}, {0, 11, 2}, {1, 0, 3}, {1, 10, 1}, {2, 0, 3}}));
    changes_.clear();
    // A nonzero donor level shuts out the third group, so it is missing from the second run's
    // list.
    levels_[{kit::r32(donor_ + 0x1C), 2, 0}] = 1;
    absorb();
    // The second run raises again from the ranks the first left.
    EXPECT_EQ(changes_, (std::vector<Change>{{0, 0, 2}, {0, 1, 2}, {0, 3, 2}, {0, 11, 2}, {1, 0, 2}, {1, 10, 2}}));
}

TEST_F(AbsorbTest, SpellsAreRaisedUpToTenOrAddedAtTheDonorsRank) {
    absorb();
    const auto added = rec().calls_of("AppendSpell");
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added[0].args, (std::vector<uint32_t>{kit::r32(leader_ + 0x2C), 0x301, 4}));
    EXPECT_EQ(leader_rank(0x301), 4u);
    // Both ranks are 9, so the raise of 2 would give 11 and stops at 10.
    EXPECT_EQ(leader_rank(0x302), 10u);
    EXPECT_EQ(leader_rank(0x303), 7u);
    absorb();
    // The count covers both runs: 0x301 is now known, so it rises from 4 to 6 and is not appended
    // again.
    EXPECT_EQ(rec().calls_of("AppendSpell").size(), 1u);
    EXPECT_EQ(leader_rank(0x301), 6u);
    EXPECT_EQ(leader_rank(0x302), 10u);
    EXPECT_EQ(leader_rank(0x303), 9u);
}

}  // namespace
}  // namespace combattest
