// The kind descriptions and the facts measured from the game's entity records.
#include "bestiary_fixture.h"
#include "memory/memory.h"

namespace {

using namespace btest;

class FactsTest : public BestiaryTest {
protected:
    uint32_t records = 0;
    // Entities by index; LookupDatabaseIndex's double answers id - 0x200.
    void SetUp() override {
        BestiaryTest::SetUp();
        rec->at(0x8006CBF8, "LookupDatabaseIndex", 4,
                [](uint8_t*, recomp_context* c) { return static_cast<uint32_t>(c->gpr[reg::a0]) - 0x200u; });
        // C and D share the top level of 9, so that the choice between equals can be tested. Each
        // entity's index is its id less 0x200.
        const uint32_t table = plant_entities({{0x200, "A", 1}, {0x201, "B", 5}, {0x202, "C", 9}, {0x203, "D", 9}});
        records = kit::r32(table + b::et_entities);
    }
    uint32_t record(uint32_t index) const { return records + b::entity_size * index; }
    // A std::set holds the ids in ascending order without duplicates, so the first of several
    // records at one level is the one with the lowest id.
    b::KindFacts facts(std::set<uint16_t> ids) { return b::compute_kind_facts(kit::rdram(), &ctx, ids); }
};

TEST_F(FactsTest, TheLevelRangeAndTheFirstRecordOfTheHighestLevel) {
    // Record i gets the attributes 10 * i to 10 * i + 5. The expected 20 to 25 therefore name
    // record 2, C, and not D, which would give 30 to 35.
    for (uint32_t i = 0; i < 4; i++)
        for (uint32_t a = 0; a < 6; a++) kit::w8(record(i) + 0x39 + a, static_cast<uint8_t>(10 * i + a));
    // A marked register and a full copy of the context show that calling the game's lookup leaves
    // the caller's registers as they were.
    ctx.gpr[reg::s0] = 77;
    const recomp_context before = ctx;
    const b::KindFacts f = facts({0x201, 0x202, 0x203});
    EXPECT_TRUE(f.valid);
    EXPECT_EQ(f.level_min, 5);
    EXPECT_EQ(f.level_max, 9);
    EXPECT_EQ(std::vector<int32_t>(f.attributes, f.attributes + 6), (std::vector<int32_t>{20, 21, 22, 23, 24, 25}));
    EXPECT_EQ(0, std::memcmp(&ctx, &before, sizeof ctx));
    EXPECT_EQ(rec->calls_of("LookupDatabaseIndex")[0].args, (std::vector<uint32_t>{0x201, 0, 0, 0}));

    // Ids that lead to no record: not an entity id, an index past the table's count; and no ids.
    struct Case {
        std::set<uint16_t> ids;
        bool valid;
    };
    // Id 0x0204 gives index 4 in a table of 4, the first index out of range. In the last case it
    // stands beside a good id: one usable record is enough for valid facts.
    const Case cases[] = {{{}, false}, {{0x0301}, false}, {{0x0204}, false}, {{0x0204, 0x0200}, true}};
    for (const Case& c : cases) {
        const b::KindFacts g = facts(c.ids);
        EXPECT_EQ(g.valid, c.valid);
        // With no record read, the bounds keep their starting values of 1000 and 0, an empty
        // range. Callers must look at valid before they use them.
        if (!c.valid) { EXPECT_EQ(std::make_pair(g.level_min, g.level_max), std::make_pair(1000, 0)); }
    }
    // This address is not a multiple of 4, so it cannot be the table, and the facts must come back
    // invalid instead of being read through it.
    kit::w32(game::mem::entity_table, 0x80000402);
    EXPECT_FALSE(facts({0x201}).valid);
}

TEST_F(FactsTest, AttacksAndWeaknesses) {
    // One byte for each of eleven attacks. Five are nonzero but four names come back, so a nonzero
    // byte alone does not make an attack.
    const uint8_t attacks[11] = {1, 0, 255, 254, 0, 0, 0, 9, 0, 0, 1};
    for (uint32_t i = 0; i < 11; i++) kit::w8(record(1) + 0x2E + i, attacks[i]);
    const b::KindFacts f0 = facts({0x201});
    EXPECT_EQ(f0.attacks, (std::vector<std::string>{"Bite", "Hafted", "Sting", "Tusk"}));

    struct Case {
        uint8_t code;
        float factor;
        const char* label;  // nullptr: no row
        const char* value;
    };
    // The factor picks the label: 1 or more is a weakness, even at exactly 100%, between 0 and 1 a
    // resistance, and 0 or less an immunity, shown without a percentage. Codes 0 and 17 lie just
    // outside the known 1 to 16 and give no row.
    const Case cases[] = {
        {5, 1.5f, "Weak to", "Fire (takes 150%)"}, {16, 0.5f, "Resists", "Holy (takes 50%)"},
        {8, 0.0f, "Immune to", "Water"},           {1, 1.0f, "Weak to", "Earth (takes 100%)"},
        {13, -0.25f, "Immune to", "Chaos"},        {2, 0.994f, "Resists", "Solar (takes 99%)"},
        {0, 1.5f, nullptr, nullptr},               {17, 1.5f, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.code));
        kit::w8(record(1) + 0x63, c.code);
        kit::wf32(record(1) + 0x68, c.factor);
        // The second code and factor stay the same throughout. Their row must appear even when the
        // first pair gives none, so a skipped pair does not end the reading.
        kit::w8(record(1) + 0x64, 3);
        kit::wf32(record(1) + 0x6C, 2.0f);
        const b::KindFacts f = facts({0x201});
        std::vector<std::pair<std::string, std::string>> rows;
        for (const auto& w : f.weaknesses) rows.emplace_back(w.label, w.value);
        std::vector<std::pair<std::string, std::string>> expected;
        if (c.label) expected.emplace_back(c.label, c.value);
        expected.emplace_back("Weak to", "Physical (takes 200%)");
        EXPECT_EQ(rows, expected);
    }
}

TEST(KindDescriptions, TheTableAndItsLookup) {
    const auto rows = b::kind_descriptions();
    ASSERT_EQ(rows.size(), 113u);
    std::set<std::string> names;
    for (const auto& r : rows) names.insert(r.game_name);
    EXPECT_EQ(names.size(), 113u) << "no two rows of one name";

    // The lookup takes the game's own name, letter for letter. Neither another case nor the shown
    // name finds the row, so spellings such as "Chaos Sorceror" must stay in the table as they are
    // and be put right in display_name.
    const b::KindDescription* sgt = b::find_kind_description("Lizard Man Sgt");
    ASSERT_NE(sgt, nullptr);
    EXPECT_STREQ(sgt->display_name, "Lizard Man Sergeant");
    EXPECT_STREQ(sgt->group, "Lizard Men");
    EXPECT_EQ(b::find_kind_description("lizard man sgt"), nullptr);
    EXPECT_EQ(b::find_kind_description("Lizard Man Sergeant"), nullptr);
    EXPECT_STREQ(b::find_kind_description("Chaos Sorceror")->display_name, "Chaos Sorcerer");
    EXPECT_STREQ(b::find_kind_description("Firelord")->display_name, "Fire Lord");
    EXPECT_EQ(b::find_kind_description("Firelord")->person, 1u);
    EXPECT_EQ(b::find_kind_description("Lizard Man King")->person, 1u);
    EXPECT_EQ(b::find_kind_description("Goblin")->person, 0u);

    const std::pair<const char*, const char*> quoted[] = {
        {"Goblin Poisoner", "Throws poisoned darts. Keep your healer close."},
        {"Wolf", "A hunting animal that attacks in a pack. Moonlight makes it stronger."},
        {"Salamander", "A fire-living lizard that cannot be burned at all."},
        {"Lizard Man Boss", "Their chieftain."},
        {"Skeleton", "Blades barely mark it; a smashing weapon does far better."},
        {"Giant Golem", "A far larger one. Slow, with no weakness I know of."},
        {"Male Dryad", "Spirits of the wood, who guard it. They throw lightning and mirror your spells, and shrug off blows and magic."},
        {"Female Dryad", "Spirits of the wood, who guard it. They throw lightning and mirror your spells, and shrug off blows and magic."},
    };
    for (const auto& [name, text] : quoted) EXPECT_STREQ(b::find_kind_description(name)->description, text) << name;

    // Groups in table order, with their sizes.
    std::vector<std::pair<std::string, int>> groups;
    // A group starts whenever the name differs from the row before. A group split over two places
    // would be counted twice and break the expected 8, so its rows must stay together.
    for (const auto& r : rows) {
        if (groups.empty() || groups.back().first != r.group) groups.emplace_back(r.group, 0);
        groups.back().second++;
    }
    // An assertion, because the loop below indexes eight groups. The sizes add up to the 113 rows,
    // so a new row needs both numbers changed.
    ASSERT_EQ(groups.size(), 8u);
    const int sizes[] = {13, 18, 35, 4, 11, 7, 13, 12};
    for (std::size_t i = 0; i < 8; i++) EXPECT_EQ(groups[i].second, sizes[i]) << groups[i].first;
}

}  // namespace
