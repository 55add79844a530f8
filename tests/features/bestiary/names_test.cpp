// The creature name readers and the Sense Aura hook.
#include "bestiary_fixture.h"
#include "characters/hooks.h"

namespace {

using namespace btest;

TEST_F(BestiaryTest, NamesAreReadInTheSpellingOfTheGameData) {
    struct Case {
        std::string stored;
        std::string read;
    };
    // The respelling depends on case, so lowercase "lizard man sergeant" comes back unchanged.
    // Length is cut at 40 characters: 50 come back as 40, while exactly 40 stay whole.
    const Case cases[] = {
        {"Lizard Man Sergeant", "Lizard Man Sgt"},
        {"Lizard Man Sgt", "Lizard Man Sgt"},
        {"lizard man sergeant", "lizard man sergeant"},
        {"Chaos Sorcerer", "Chaos Sorceror"},
        {"Fire Lord", "Firelord"},
        {std::string(50, 'x'), std::string(40, 'x')},
        {std::string(40, 'y'), std::string(40, 'y')},
    };
    for (const Case& c : cases) EXPECT_EQ(morva::read_creature_name(kit::rdram(), creature(1, c.stored)), c.read) << c.stored;

    // A name pointer needs no alignment; records and pointers outside the game's memory read
    // as no name.
    const uint32_t odd = creature(1, "");
    const uint32_t unaligned = alloc(16) + 1;
    kit::write_string(unaligned, "Troll");
    kit::w32(odd + b::character_name, unaligned);
    EXPECT_EQ(morva::read_creature_name(kit::rdram(), odd), "Troll");
    kit::w32(odd + b::character_name, 0x80E6A000);
    EXPECT_EQ(morva::read_creature_name(kit::rdram(), odd), "");
    EXPECT_EQ(morva::read_creature_name(kit::rdram(), 0), "");
    // Two bytes past a valid record is a misaligned record address and gives no name, unlike the
    // odd name pointer above.
    EXPECT_EQ(morva::read_creature_name(kit::rdram(), creature(1, "Ogre") + 2), "");
}

TEST_F(BestiaryTest, ASergeantIsFoughtUnderTheKeptSpelling) {
    plant_fight({combatant(creature(9, "Lizard Man Sergeant")), combatant(creature(10, "Lizard Man Sgt"))}, 0);
    frame(2);
    EXPECT_EQ(morva::bestiary_kinds().size(), 1u);
    // Both spellings share one key, so the two enemies make fought 2 in a single meeting, with ids
    // 9 and 10 both kept.
    EXPECT_EQ(morva::bestiary_kinds().at("Lizard Man Sgt"), kind(2, 1, 0, 0, {9, 10}));
}

TEST_F(BestiaryTest, SenseAuraRaisesTheRankOfAKindFought) {
    morva::install_bestiary_hooks();
    ASSERT_EQ(game::hooks::characters::morva_bestiary_sense_aura.current(), &morva::morva_bestiary_sense_aura);
    struct Case {
        int32_t at;
        uint32_t rank;
        int32_t after;
    };
    // A level gives way only to a higher one: rank 3 leaves 5 alone, rank 7 lifts it to 7. Rank
    // 0x109 is stored as 9, not as 265.
    const Case cases[] = {{5, 3, 5}, {5, 7, 7}, {0, 0x109, 9}, {9, 9, 9}};
    const uint32_t k = combatant(creature(3, "Wyvern"));
    for (const Case& c : cases) {
        // No fight is planted here, so this puts the kind in the table; the hook would change
        // nothing for a kind that is absent.
        morva::bestiary_kind_entry("Wyvern").aura_level = c.at;
        recomp_context regs{};
        regs.gpr[reg::a0] = k;
        regs.gpr[reg::a1] = c.rank;
        const recomp_context before = regs;
        morva::morva_bestiary_sense_aura(kit::rdram(), &regs);
        EXPECT_EQ(morva::bestiary_kinds().at("Wyvern").aura_level, c.after) << c.at << " " << c.rank;
        // The hook must leave the whole register context as it found it, hence the byte
        // comparison.
        EXPECT_EQ(0, std::memcmp(&regs, &before, sizeof regs));
    }
}

TEST_F(BestiaryTest, SenseAuraOnAKindNeverFoughtChangesNothing) {
    morva::bestiary_kind_entry("Wolf").fought = 1;
    const morva::BestiaryTable before = morva::bestiary_kinds();
    // In turn: a named kind that was never fought, a character with an empty name, a null target
    // and a misaligned address. Wolf is in the table beforehand, so a stray change to an existing
    // kind would show as well as a new one.
    for (const uint32_t target : {combatant(creature(3, "Troll")), combatant(creature(3, "")), 0u, 0x80000403u}) {
        recomp_context regs{};
        regs.gpr[reg::a0] = target;
        regs.gpr[reg::a1] = 9;
        morva::morva_bestiary_sense_aura(kit::rdram(), &regs);
    }
    EXPECT_EQ(morva::bestiary_kinds(), before);
}

}  // namespace
