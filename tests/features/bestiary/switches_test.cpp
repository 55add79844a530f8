// The bestiary's switches, each read once per run: every case runs in a child of a parent
// that never reads them.
#include <cstdio>

#include "bestiary_fixture.h"

namespace {

using namespace btest;

// The table as one line per kind: name fought meetings aura max_hp and the ids.
std::string listed() {
    std::string out;
    for (const auto& [name, k] : morva::bestiary_kinds()) {
        out += name + " " + std::to_string(k.fought) + " " + std::to_string(k.meetings) + " " +
               std::to_string(k.aura_level) + " " + std::to_string(k.max_hp);
        // Ids print in decimal, so 0x301 appears as 769 in the expected text.
        for (uint16_t id : k.ids) out += " " + std::to_string(id);
        out += "\n";
    }
    return out;
}

TEST_F(BestiaryTest, TheTestFillTakesTheRowsTheGameDataNames) {
    const kit::ChildResult r = kit::run_forked([&] {
        kit::ScopedEnv on("MORVA_BESTIARY_TEST", "1");
        kit::ScopedEnv meetings("MORVA_BESTIARY_TEST_MEETINGS", nullptr);
        kit::ScopedEnv aura("MORVA_BESTIARY_TEST_AURA", nullptr);
        // Neither name matches: "Goblins" has a letter too many and "wyvern" differs in case, so
        // names are compared exactly.
        plant_entities({{0x301, "Goblins", 3}, {0x302, "wyvern", 2}});
        // A fight frame does not fill the table. The field frame after it tries, finds no matching
        // row and leaves the fill open for data that comes later.
        frame(2);
        std::printf("fight: %zu\n", morva::bestiary_kinds().size());
        frame(1);
        std::printf("no row matches: %zu\n", morva::bestiary_kinds().size());
        // The two Goblin rows become one kind with both ids. Hit points here fit 20 + 8 × level:
        // Goblin at its higher level 5 gives 60, Wolf at level 0 gives 20 and Wyvern at level 2
        // gives 36.
        plant_entities({{0x301, "Goblin", 3}, {0x305, "Goblin", 5}, {0x302, "Wyvern", 2}, {0x303, "Wolf", 0}});
        frame(1);
        std::printf("%s", listed().c_str());
        frame(1);
        std::printf("not again: %zu\n", morva::bestiary_kinds().size());
        // The two numbers are looked up for every row.
        morva::bestiary_kinds().clear();
        kit::ScopedEnv m("MORVA_BESTIARY_TEST_MEETINGS", "2");
        kit::ScopedEnv a("MORVA_BESTIARY_TEST_AURA", "4");
        // With the table emptied the next field frame fills it again. The two numbers now replace
        // meetings and aura for each kind, while fought and hit points stay as they were: Wyvern
        // goes from 3 1 9 36 to 3 2 4 36.
        frame(1);
        std::printf("%s", listed().c_str());
    });
    EXPECT_EQ(r.out,
              "fight: 0\n"
              "no row matches: 0\n"
              "Goblin 12 6 0 60 769 773\n"
              "Wolf 7 3 0 20 771\n"
              "Wyvern 3 1 9 36 770\n"
              "not again: 3\n"
              "Goblin 12 2 4 60 769 773\n"
              "Wolf 7 2 4 20 771\n"
              "Wyvern 3 2 4 36 770\n");
}

TEST_F(BestiaryTest, TheLogTellsEachEnemyCountedAndEachSenseAura) {
    const kit::ChildResult r = kit::run_forked([&] {
        kit::ScopedEnv log("MORVA_BESTIARY_LOG", "1");
        const uint32_t wolf = combatant(creature(0x310, "Wolf"));
        plant_fight({wolf, combatant(creature(0x311, "Wolf"))}, 0);
        frame(2);
        recomp_context regs{};
        regs.gpr[reg::a0] = wolf;
        regs.gpr[reg::a1] = 5;
        morva::morva_bestiary_sense_aura(kit::rdram(), &regs);
        // Only the target changes; the hook keeps the registers, so a1 still holds level 5. Troll
        // was never fought, yet the cast is logged and marked as not in the book.
        regs.gpr[reg::a0] = combatant(creature(0x320, "Troll"));
        morva::morva_bestiary_sense_aura(kit::rdram(), &regs);
    });
    EXPECT_EQ(r.out,
              "Bestiary: Wolf fought 1 (id 0310)\n"
              "Bestiary: Wolf fought 2 (id 0311)\n"
              "Bestiary: Sense Aura level 5 on Wolf (in the book)\n"
              "Bestiary: Sense Aura level 5 on Troll (not in the book)\n");
}

TEST_F(BestiaryTest, TheWholeTestFillTakesEveryDescribedKindOfTheData) {
    // Stands in for the game's lookup by turning an id into a row index: 0x200, 0x201 and 0x202
    // give 0, 1 and 2.
    rec->at(0x8006CBF8, "LookupDatabaseIndex", 4,
            [](uint8_t*, recomp_context* c) { return static_cast<uint32_t>(c->gpr[reg::a0]) - 0x200u; });
    const kit::ChildResult r = kit::run_forked([&] {
        kit::ScopedEnv on("MORVA_BESTIARY_TEST", "1");
        kit::ScopedEnv all("MORVA_BESTIARY_TEST_ALL", "1");
        kit::ScopedEnv log("MORVA_BESTIARY_LOG", "1");
        kit::ScopedEnv meetings("MORVA_BESTIARY_TEST_MEETINGS", nullptr);
        const uint32_t table = plant_entities({{0x200, "Wolf", 2}, {0x201, "Dust Devil", 4}, {0x202, "Nobody", 6}});
        // Steps to the third entity row, Nobody, whose raw fields are set by hand so that the
        // facts line has something to tell.
        const uint32_t nobody = kit::r32(table + b::et_entities) + 2 * b::entity_size;
        kit::w8(nobody + 0x2E + 3, 1);
        kit::w8(nobody + 0x63, 5);
        // The factor is printed as a percentage, so 1.5 becomes "takes 150%"; the 7 stored at
        // +0x17 below comes out as category 7.
        kit::wf32(nobody + 0x68, 1.5f);
        kit::w8(nobody + 0x17, 7);
        frame(1);
        std::printf("%s", listed().c_str());
    });
    // Nobody is missing because its row is not described; it appears in the log alone.
    EXPECT_EQ(r.out,
              "Dust Devil 5 5 0 52 513\n"
              "Wolf 7 3 0 36 512\n");
    // These table lines go to the error stream, unlike the "Bestiary:" lines, which go to standard
    // output.
    EXPECT_EQ(r.err,
              "BestiaryTable: id 512 name 'Wolf' level 2 category 0 described 1\n"
              "BestiaryTable: id 513 name 'Dust Devil' level 4 category 0 described 1\n"
              "BestiaryTable: id 514 name 'Nobody' level 6 category 7 described 0\n"
              "BestiaryFacts: 'Nobody' level 6 stats 0 0 0 0 0 0 attacks Hafted resists [Weak to Fire (takes 150%)]\n");
}

}  // namespace
