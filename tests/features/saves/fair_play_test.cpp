// Fair play in play: the map's chart keys and the groups and containers kept for good, the
// healer rule, fair and honest prices, the better shops' stock put in and taken out, the
// settings page's sparkle and summary, the stats check, and the title and pause menus. Every
// hook is also fed pointers outside the game's memory.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "events/events.h"
#include "fair_fixture.h"
#include "hooks/hooks.h"

namespace {

using namespace fptest;
using morva::FairPlayRules;


// The chart's arguments: object, map, cell x and y, position byte, kind (and the count).
struct Chart {
    // The high four bits of the position byte move x and its low two bits move y, each less 1. The
    // two kinds used below are 5 for a group's entry and 1 for a container's.
    uint32_t object, map, x, y, position, kind;
};

// Drives the map hooks directly. A fight or an opened container is only remembered at first; the
// chart call that follows gives the place, and with it the key under which the group or container
// is kept.
class MapTest : public FairPlayTest {
protected:
    // The halfword at 0x1E and the word at 0x5C decide whether the group may be kept. Both
    // neighbours of the halfword hold non-zero values, so a hook reading 0x1C or 0x20 by mistake
    // would turn down even the plain group.
    uint32_t group(uint16_t middle_flags = 0, uint32_t conversation = 0) {
        const uint32_t g = game_alloc(0x60);
        kit::w16(g + 0x1C, 7);
        kit::w16(g + 0x1E, middle_flags);
        kit::w16(g + 0x20, 9);
        kit::w32(g + 0x5C, conversation);
        return g;
    }
    // The loot type sits at 0x3A. The 1 at 0x30 is a different field, and it keeps the record from
    // being all zeros when the loot type is 0.
    uint32_t container(uint16_t loot) {
        const uint32_t c = game_alloc(0x40);
        kit::w16(c + 0x30, 1);
        kit::w16(c + 0x3A, loot);
        return c;
    }
    // Must come before chart(): the hook notes whether this group may be kept, and the next chart
    // entry makes use of that note.
    static void fight(uint32_t g) { kit::call(game::morva_fair_fight, g, 12, 0x1234); }
    static void open(uint32_t c) { kit::call(game::morva_fair_container, c); }
    static void chart(const Chart& c, uint32_t count) {
        kit::call(game::morva_fair_chart, c.object, c.map, c.x, c.y, c.position, c.kind, count);
    }
    // 1 and v0 when the hook answered, else 0.
    static std::pair<uint32_t, uint32_t> still_empty(const Chart& c) {
        // The probe leaves in g_answer whether the hook took the question over. The result
        // register means something only in that case, so it is reported as 0 otherwise.
        const kit::CallResult r = kit::call(still_empty_probe, c.object, c.map, c.x, c.y, c.position, c.kind);
        return {g_answer, g_answer ? r.u32() : 0};
    }
    static std::pair<uint32_t, uint32_t> group_in_chart(const Chart& c) {
        const kit::CallResult r = kit::call(group_probe, c.object, c.map, c.x, c.y, c.position, c.kind);
        return {g_answer, g_answer ? r.u32() : 0};
    }
};

// The key is four bytes: object, map, x and y. In the first row 0x34 and 0x56 are the low bytes, x
// is 10 + 2 - 1 = 11 (0x0B) and y is 20 + 1 - 1 = 20 (0x14). In the last row x is 0xFE + 15 - 1 =
// 0x10C, cut to 0x0C, and y is 0x100 + 3 - 1 = 0x102, cut to 0x02.
TEST_F(MapTest, ChartKeysFollowTheKeyTable) {
    const struct {
        Chart c;
        uint32_t key;
    } cases[] = {
        // object low byte, map low byte, x + (b >> 4) - 1, y + (b & 3) - 1
        {{0x1234, 0x56, 10, 20, 0x21, 1}, 0x34560B14},
        {{0x1234, 0x56, 10, 20, 0x2D, 1}, 0x34560B14},  // bits 2 and 3 of b take no part
        {{0xFF34, 0x56, 10, 20, 0x21, 1}, 0x34560B14},  // object differing above its low byte
        {{0x01, 0x02, 0, 0, 0x00, 1}, 0x0102FFFF},      // below the cell wraps in 8 bits
        {{0xAB, 0x1CD, 0xFE, 0x100, 0xF3, 1}, 0xABCD0C02},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(hex8(t.key));
        EXPECT_EQ(morva::chart_object_key(t.c.object, t.c.map, t.c.x, t.c.y, static_cast<uint8_t>(t.c.position)), t.key);
    }
    // The chart hook builds the same key from the game's stack.
    morva::fair_play_rules() = only({&FairPlayRules::chests_stay_empty});
    // Without an opened container beforehand the chart call would have nothing to record.
    open(container(0));
    testing::internal::CaptureStdout();
    // Differs from the first row in the object's high byte and in bits 2 and 3 of the position, so
    // the hook must drop both to arrive at the same key. The count of 10 is what marks a container
    // as emptied.
    chart({0xFF34, 0x56, 10, 20, 0x2D, 1}, 10);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Fair play: container 34560b14 emptied for good\n");
    EXPECT_EQ(morva::fair_play_rules().containers_emptied, (std::set<uint32_t>{0x34560B14}));
}

// A group is kept when the rule is on and chosen, its middle flags and conversation are both zero,
// its record lies in the game's memory and the chart count is 3. Each row after the first breaks
// one of these conditions.
TEST_F(MapTest, GroupsBeatenStayBeatenOnlyWhenTheGameMayKeepThem) {
    const Chart place{0x0140, 3, 10, 20, 0x11, 5};
    // Comes to 0x40030A14: a position of 0x11 adds 1 and takes 1 away on both axes, so the cell
    // stays at 10, 20.
    const uint32_t key = morva::chart_object_key(0x0140, 3, 10, 20, 0x11);
    const struct {
        const char* what;
        FairPlayRules rules;
        uint16_t middle_flags;
        uint32_t conversation;
        bool valid_group;
        uint32_t count;
        bool kept;
    } cases[] = {
        {"a plain group, count 3", only({&FairPlayRules::fights_stay_won}), 0, 0, true, 3, true},
        {"a group with a conversation", only({&FairPlayRules::fights_stay_won}), 0, 0x80123450, true, 3, false},
        {"middle flags set", only({&FairPlayRules::fights_stay_won}), 1, 0, true, 3, false},
        {"count 2", only({&FairPlayRules::fights_stay_won}), 0, 0, true, 2, false},
        {"count 10", only({&FairPlayRules::fights_stay_won}), 0, 0, true, 10, false},
        {"rule off", only({&FairPlayRules::chests_stay_empty}), 0, 0, true, 3, false},
        {"rule on, not chosen", only({&FairPlayRules::fights_stay_won}, false), 0, 0, true, 3, false},
        {"group outside the game", only({&FairPlayRules::fights_stay_won}), 0, 0, false, 3, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Replacing the whole rules object also empties its sets, so a key kept by an earlier row
        // cannot make a later one pass.
        morva::fair_play_rules() = c.rules;
        // 0x80000200 looks like a console address but lies outside the range the hooks accept as
        // game data, so the group behind it must not be read.
        fight(c.valid_group ? group(c.middle_flags, c.conversation) : 0x80000200);
        testing::internal::CaptureStdout();
        chart(place, c.count);
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  c.kept ? "Fair play: group " + hex8(key) + " beaten for good\n" : "");
        EXPECT_EQ(morva::fair_play_rules().groups_beaten.contains(key), c.kept);
    }
}

TEST_F(MapTest, KeptGroupsAnswerTheChartQuestion) {
    morva::fair_play_rules() = only({&FairPlayRules::fights_stay_won});
    fight(group());
    // Spends the note left by the fight and puts key 0x40030A14 in the set, which the questions
    // below are checked against.
    chart({0x0140, 3, 10, 20, 0x11, 5}, 3);
    // The same object with other bits 2-3 and a high byte: one key.
    EXPECT_EQ(group_in_chart({0x7740, 3, 10, 20, 0x1D, 5}), std::make_pair(1u, 1u));
    // One cell further down gives y 21 and so another key. The hook then stays out of the way and
    // leaves the answer to the game.
    EXPECT_EQ(group_in_chart({0x0140, 3, 10, 21, 0x11, 5}).first, 0u) << "another cell";
    // Kind 1 asks about a container. Group and container keys are built alike, so the kind has to
    // be checked before the set is searched.
    EXPECT_EQ(group_in_chart({0x0140, 3, 10, 20, 0x11, 1}).first, 0u) << "not a group";
    // The flag was spent by the entry: a second entry records nothing more.
    testing::internal::CaptureStdout();
    // Object 0x50 makes a key that is not yet in the set. The silence therefore shows that no
    // fight was pending, and not merely that the group was known already.
    chart({0x0150, 3, 10, 20, 0x11, 5}, 3);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    // A second entry of the same group after another fight prints nothing and keeps the set.
    fight(group());
    testing::internal::CaptureStdout();
    // This time a fight is pending, but the key is already held. The line is printed for a new
    // key, so repeating a fight does not fill the log.
    chart({0x0140, 3, 10, 20, 0x11, 5}, 3);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(morva::fair_play_rules().groups_beaten.size(), 1u);
    // Rules that were not chosen (an older save) answer nothing, whatever the sets hold.
    morva::fair_play_rules().chosen = false;
    EXPECT_EQ(group_in_chart({0x0140, 3, 10, 20, 0x11, 5}).first, 0u);
    morva::fair_play_rules().chosen = true;
    morva::fair_play_rules().fights_stay_won = false;
    EXPECT_EQ(group_in_chart({0x0140, 3, 10, 20, 0x11, 5}).first, 0u);
}

// Loot types 4, 5 and 6 are the ones that may fill again; the others tried are kept, even 0xFFFF.
// The count must be 10 as well, so type 0 with 9 or 3 is not recorded.
TEST_F(MapTest, ChestsOfEveryLootTypeButPlantsStayEmpty) {
    const Chart place{0x0222, 4, 1, 2, 0x12, 1};
    const uint32_t key = morva::chart_object_key(0x0222, 4, 1, 2, 0x12);
    const struct {
        uint16_t loot;
        uint32_t count;
        bool kept;
    } cases[] = {{0, 10, true},  {1, 10, true},  {3, 10, true},  {7, 10, true}, {0xFFFF, 10, true},
                 {4, 10, false}, {5, 10, false}, {6, 10, false}, {0, 9, false}, {0, 3, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.loot) + " count " + std::to_string(c.count));
        // Fresh rules for each row, since all rows share one key and a kept one would hide a later
        // failure.
        morva::fair_play_rules() = only({&FairPlayRules::chests_stay_empty});
        open(container(c.loot));
        chart(place, c.count);
        EXPECT_EQ(morva::fair_play_rules().containers_emptied.contains(key), c.kept);
    }
    // A container outside the game's memory is no chest.
    morva::fair_play_rules() = only({&FairPlayRules::chests_stay_empty});
    // The address lies past the end of the memory the hooks accept. No loot type can be read from
    // it, so the chart entry after it must record nothing although the count is 10.
    open(0x80E6A000);
    chart(place, 10);
    EXPECT_TRUE(morva::fair_play_rules().containers_emptied.empty());
}

TEST_F(MapTest, KeptContainersAnswerAnEmptyChartEntry) {
    morva::fair_play_rules() = only({&FairPlayRules::chests_stay_empty});
    open(container(2));
    chart({0x0222, 4, 1, 2, 0x12, 1}, 10);
    // Garbage goes in first so that the zeros read back below can come only from the hook, which
    // must clear the 16 bytes each time it hands the entry out, as the game may have written
    // there.
    for (uint32_t k = 0; k < 16; k += 4) kit::w32(kEmptyEntry + k, 0xDEADBEEF);
    // The answer is the address of a blank entry and not 0. The game thus finds an entry for the
    // container, one with nothing in it.
    EXPECT_EQ(still_empty({0x0222, 4, 1, 2, 0x12, 1}), std::make_pair(1u, kEmptyEntry));
    EXPECT_EQ(kit::read_bytes(kEmptyEntry, 16), std::vector<uint8_t>(16, 0));
    EXPECT_EQ(still_empty({0x0222, 4, 1, 2, 0x12, 5}).first, 0u) << "a group's question";
    EXPECT_EQ(still_empty({0x0223, 4, 1, 2, 0x12, 1}).first, 0u) << "another container";
    morva::fair_play_rules().chosen = false;
    EXPECT_EQ(still_empty({0x0222, 4, 1, 2, 0x12, 1}).first, 0u) << "rules not chosen";
}

// Goes through the game's own chart functions and not the probes, so it also proves that the hooks
// are installed at the right functions and that questions they do not answer reach the original
// code.
TEST_F(MapTest, TheGamesChartAsksThroughTheInstalledHooks) {
    morva::install_save_hooks();
    // A default rules object counts as chosen and has both map rules on, so filling the two sets
    // is enough for the hooks to answer.
    morva::fair_play_rules() = FairPlayRules{};
    morva::fair_play_rules().groups_beaten = {morva::chart_object_key(0x40, 3, 10, 20, 0x11)};
    morva::fair_play_rules().containers_emptied = {morva::chart_object_key(0x22, 4, 1, 2, 0x12)};
    EXPECT_EQ(kit::call(game::ChartHasEntry, 0x40, 3, 10, 20, 0x11, 5).u32(), 1u);
    // The key for object 0x41 is not in the set, so the 0 comes from the game's function running
    // as usual.
    EXPECT_EQ(kit::call(game::ChartHasEntry, 0x41, 3, 10, 20, 0x11, 5).u32(), 0u) << "the game's empty chart";
    EXPECT_EQ(kit::call(game::FindChartEntry, 0x22, 4, 1, 2, 0x12, 1).u32(), kEmptyEntry);
    EXPECT_EQ(kit::call(game::FindChartEntry, 0x22, 4, 1, 2, 0x12, 5).u32(), 0u);
    // Installed hooks outlast the test body, so they are taken out here. The checks above are
    // EXPECTs, which do not leave the function on failure, so this line is still reached.
    game::hooks::reset();
}

// ---- Healing ----

class HealTest : public FairPlayTest {
protected:
    // The party is an array of four record pointers. Slots 0 and 1 are filled here; 2 and 3 are
    // left for the test that plants bad pointers. The base set-up runs first because the
    // allocations below need its fresh game memory.
    void SetUp() override {
        FairPlayTest::SetUp();
        morva::fair_play_rules() = only({&FairPlayRules::healer_rule});
        a = character(0x0201, "Aldra");
        b = character(0x0202, "Bren");
        party = game_alloc(16);
        kit::w32(party, a);
        kit::w32(party + 4, b);
    }
    // Lays out the two fields the healer rule needs: the id at offset 0, and at 4 a pointer to the
    // name shown in the refusal.
    uint32_t character(uint16_t id, const std::string& name) {
        const uint32_t c = game_alloc(16);
        kit::w16(c, id);
        kit::w32(c + 4, game_string(name));
        return c;
    }
    // 0 when the heal goes through, else the text shown.
    std::string heal(uint32_t healer_slot, uint32_t patient_slot) {
        const kit::CallResult r = kit::call(heal_probe, party, healer_slot, patient_slot);
        // When the hook lets the heal through there is no message, and whatever kMessage holds may
        // be left from an earlier refusal, so it is not read.
        if (g_answer == 0) return "0";
        EXPECT_EQ(r.u32(), kMessage);
        return kit::read_string(kMessage);
    }
    // The earlier heal ran from today's patient to today's healer, hence the crossed names in the
    // first half of the sentence.
    static std::string refused(const std::string& healer, const std::string& patient) {
        return patient + " healed " + healer + " since you last rested: " + healer + " can't lay hands on " + patient +
               " until you rest.";
    }
    uint32_t a = 0, b = 0, party = 0;
};

// Aldra heals Bren, so Bren may not heal Aldra until a rest. Slots 0x101 and 0x200 are cut to 1
// and 0, which makes the second call exactly that reverse heal. A refused heal is not counted, so
// Aldra can heal Bren again right after it.
TEST_F(HealTest, AHealerCannotHealBackUntilTheyRest) {
    EXPECT_EQ(heal(0, 1), "0");
    EXPECT_EQ(heal(0x101, 0x200), refused("Bren", "Aldra")) << "slots count by their low 8 bits";
    EXPECT_EQ(heal(0, 1), "0") << "the same heal again goes through";
    // Resting clears the counted heals, so the pair refused above now goes through.
    kit::call(game::morva_fair_rest);
    EXPECT_EQ(heal(1, 0), "0");
}

// Healer and patient are the same, so the counted pair is its own reverse and the second try is
// refused.
TEST_F(HealTest, ASelfHealCountsBothWays) {
    EXPECT_EQ(heal(0, 0), "0");
    EXPECT_EQ(heal(0, 0), refused("Aldra", "Aldra"));
}

TEST_F(HealTest, ALoadForgetsTheHealsCounted) {
    kit::TempDir dir;
    morva_saves_set_path(dir / "morva.mpk");
    // Stores the rules under save 0x42 before any heal, so that the load below has something to
    // bring back.
    morva::fair_play_save_record(0x42);
    EXPECT_EQ(heal(0, 1), "0");
    // Confirms that the heal was counted; without this, the final heal going through would prove
    // nothing.
    EXPECT_EQ(heal(1, 0), refused("Bren", "Aldra"));
    morva::fair_play_load_for_save(0x42);
    // The rule must have come back on with the load. Were it off, the last heal would pass for the
    // wrong reason, so the test stops here.
    ASSERT_TRUE(morva::fair_play_rules().healer_rule);
    EXPECT_EQ(heal(1, 0), "0");
}

TEST_F(HealTest, WithoutTheRuleEveryHealGoesThrough) {
    // Two ways for the rule to be out of play: switched off in chosen rules, and switched on in
    // rules that were not chosen.
    for (const FairPlayRules& rules : {only({}), only({&FairPlayRules::healer_rule}, false)}) {
        morva::fair_play_rules() = rules;
        EXPECT_EQ(heal(0, 1), "0");
        EXPECT_EQ(heal(1, 0), "0");
    }
}

TEST_F(HealTest, NamesAreCutAndPointersChecked) {
    kit::w32(b + 4, game_string("Bartholomew Quennith-Varr of Helm"));  // 33 bytes: 24 are read
    kit::w32(a + 4, 0x80E6A000);                                          // outside: no name
    EXPECT_EQ(heal(0, 1), "0");
    // Names cut at 24 bytes keep the message bounded. Aldra's name pointer is bad, so the name
    // comes out empty and the sentence begins with a space, yet the refusal still works, as it
    // goes by the characters and not by their names.
    EXPECT_EQ(heal(1, 0), refused("Bartholomew Quennith-Var", ""));
    // A record pointer outside the game's memory, or misaligned, leaves the game to heal.
    kit::w32(party + 8, 0x80000200);
    // Two bytes into Bren's record: inside the game's memory, but not on a word boundary.
    kit::w32(party + 12, b + 2);
    EXPECT_EQ(heal(2, 0), "0");
    // A bad patient is treated like the bad healer above: the pair cannot be known, so nothing is
    // refused.
    EXPECT_EQ(heal(1, 3), "0");
    // Now the party array itself is out of range. The same call, slot 1 healing slot 0, was
    // refused above, so going through shows that the array was not read.
    party = 0x9F000000;
    EXPECT_EQ(heal(1, 0), "0");
}

// ---- Prices ----

class PriceTest : public FairPlayTest {
protected:
    // The three ingredients are items 0x0111 to 0x0113 at 10, 20 and 30. A potion's item id is
    // 0x1000 plus its potion number, so 0x1003 is potion 3. The item 0x0203, at 100, stands for
    // ordinary goods.
    void SetUp() override {
        FairPlayTest::SetUp();
        morva::fair_play_rules() = only({&FairPlayRules::fair_trade_rule, &FairPlayRules::honest_alchemy});
        prices = {{0x0111, 10}, {0x0112, 20}, {0x0113, 30}, {0x0203, 100}, {0x1003, 7}};
        // Potions 5, 3 and 9 (no ingredients) among the 15 recipes.
        recipe(0, 5, 1, 1, 1);
        recipe(1, 3, 2, 1, 0);
        recipe(2, 3, 9, 9, 9);  // a later record of the same potion is not read
        recipe(3, 9, 0, 0, 0);
        // Fills the remaining records with potion numbers from 0x44 to 0x4E, which no test asks
        // for, so a search that runs on past the first four cannot match by chance.
        for (uint32_t r = 4; r < 15; r++) recipe(r, 0x40 + r, 1, 0, 0);
    }
    // Records are 7 bytes apart: the potion number, then the quantity of each of the three
    // ingredients. The last three bytes are not written here.
    static void recipe(uint32_t r, uint8_t potion, uint8_t q1, uint8_t q2, uint8_t q3) {
        const uint32_t at = kRecipes + 7 * r;
        kit::w8(at, potion);
        kit::w8(at + 1, q1);
        kit::w8(at + 2, q2);
        kit::w8(at + 3, q3);
    }
};

// The floor is (1 - f) x the item's price x 0.5, and the buyer pays the larger of the floor and
// the game's price. With f at -0.5 and a price of 100 it is 75, so 50 becomes 75 and 80 stays.
// With f at 3 the product is -100, which counts as 0. The game's price is cut to 16 bits first:
// 0x10000 + 50 is taken as 50.
TEST_F(PriceTest, BuyingIsNeverBelowWhatTheShopWouldPay) {
    const struct {
        const char* what;
        float f;
        uint32_t patch;
        uint32_t game;
        uint64_t now;
    } cases[] = {
        {"f -0.5: floor 1.5 x 100 x 0.5", -0.5f, 0, 50, 75},
        {"the game's price above the floor", -0.5f, 0, 80, 80},
        {"f 0.5: floor 25", 0.5f, 0, 20, 25},
        {"f 3: a negative floor is 0", 3.0f, 0, 10, 10},
        {"the Vantor Edition is never raised", -0.5f, 3, 50, 50},
        {"other variants are", -0.5f, 1, 50, 75},
        {"a price over 65535 is cut first", -0.5f, 0, 0x10000 + 50, 75},
        {"cut, then above the floor", 0.5f, 0, 0x10000 + 200, 200},
    };
    const uint32_t sword = item(0x0203);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Variant 3 is the Vantor Edition, which the floor leaves alone. Variant 1 is raised just
        // like the unpatched 0.
        g_variant = c.patch;
        kit::wf32(kPriceFactor, c.f);
        EXPECT_EQ(price(sword, false, c.game), c.now);
    }
    // Rule off, or not chosen: the game's price (cut to 16 bits).
    kit::wf32(kPriceFactor, -0.5f);
    g_variant = 0;
    // The first set has the other price rule on, which must not bring in the floor. The second has
    // the right rule, but not chosen.
    for (const FairPlayRules& rules : {only({&FairPlayRules::honest_alchemy}), only({&FairPlayRules::fair_trade_rule}, false)}) {
        morva::fair_play_rules() = rules;
        EXPECT_EQ(price(sword, false, 50), 50u);
    }
}

// Selling takes the smaller of the game's price and the cost of the ingredients. Potion 3 costs 2
// x 10 + 1 x 20 = 40, from its first record and not the later one with nines. A cost of 0, from a
// missing recipe or from zero quantities, means no limit; otherwise such potions would sell for
// nothing.
TEST_F(PriceTest, APotionSellsForNoMoreThanItsIngredients) {
    kit::wf32(kPriceFactor, -0.5f);
    const struct {
        const char* what;
        uint16_t id;
        uint32_t game;
        uint64_t now;
    } cases[] = {
        {"potion 3: 2 x 10 + 1 x 20", 0x1003, 60, 40},
        {"the game's price already lower", 0x1003, 30, 30},
        {"potion 5: 10 + 20 + 30", 0x1005, 0x10000 + 100, 60},
        {"no recipe: cost 0 leaves the price", 0x1007, 60, 60},
        {"ingredients of no cost", 0x1009, 60, 60},
        {"not a potion", 0x0203, 60, 60},
        {"not a potion, cut to 16 bits", 0x0203, 0x12345, 0x2345},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(price(item(c.id), true, c.game), c.now);
    }
    // The other price rule is on, so this also shows that the buying floor does not reach sales.
    morva::fair_play_rules() = only({&FairPlayRules::fair_trade_rule});
    EXPECT_EQ(price(item(0x1003), true, 60), 60u) << "rule off";
}

// Asking the game for a price is a call into its code, so the three prices are fetched together
// and kept. The second potion adds no calls: three in all for two costs.
TEST_F(PriceTest, IngredientPricesAreAskedOnceWhileTheFirstIsKnown) {
    EXPECT_EQ(morva::potion_ingredients_cost(kit::rdram(), &ctx, 5), 60u);
    EXPECT_EQ(morva::potion_ingredients_cost(kit::rdram(), &ctx, 3), 40u);
    const auto asked = calls("GetItemPrice");
    ASSERT_EQ(asked.size(), 3u);
    // Every question uses the same scratch record, rewritten with the next item id each time.
    // After the last one it still holds the third ingredient.
    for (const kit::Call& c : asked) EXPECT_EQ(c.args[0], 0x80F82100u);
    EXPECT_EQ(kit::r16(0x80F82100), 0x0113) << "the scratch record names each ingredient in turn";
    // A first price of 0 is asked again at the next use.
    morva::reset_native_saves();
    prices[0x0111] = 0;
    // Now 0 + 20 + 30 = 50. Because the first price is 0, the prices do not count as known, and
    // both costs ask for all three: 3 + 3 + 3 makes the nine calls below. The cost is still right,
    // it only takes more calls.
    EXPECT_EQ(morva::potion_ingredients_cost(kit::rdram(), &ctx, 5), 50u);
    EXPECT_EQ(morva::potion_ingredients_cost(kit::rdram(), &ctx, 5), 50u);
    EXPECT_EQ(calls("GetItemPrice").size(), 9u);
}

TEST_F(PriceTest, AnItemRecordOutsideTheGameChangesNothing) {
    kit::wf32(kPriceFactor, -0.5f);
    // In turn: null, below the accepted range, misaligned, and past its end.
    for (const uint32_t bad : {0u, 0x80000200u, 0x80600002u, 0x80E6A000u}) {
        // The price comes back whole, not cut to 16 bits as it is for a readable item: the hook
        // leaves before it touches the result.
        EXPECT_EQ(price(bad, false, 0x12345), 0x12345u);
        EXPECT_EQ(price(bad, true, 0x12345), 0x12345u);
    }
    EXPECT_TRUE(calls("GetItemPrice").empty());
}

// ---- Better shops ----

class ShopTest : public FairPlayTest {
protected:
    // 75 shops of 108 bytes make a table of 8100 bytes, the same size in the game's layout and in
    // the packed one, though the fields are arranged differently.
    static constexpr uint32_t kEntries = 75, kEntry = 108, kBytes = kEntries * kEntry;
    // Builds a shops record (the count in its first byte, the table's address at 4), the game's
    // own stock, and a better stock with the same shop ids. Matching ids are the condition for the
    // swap.
    void SetUp() override {
        FairPlayTest::SetUp();
        record = game_alloc(8);
        stock = game_alloc(kBytes);
        kit::w32(kShops, record);
        kit::w8(record, 75);
        kit::w32(record + 4, stock);
        fill_game_stock(stock);
        // The planted better stock: the same shop ids, shop 1 (0x0202) with one item, the
        // others items of their own.
        packed.assign(kBytes, 0);
        // A packed entry holds a little-endian shop id, 20 slots of five bytes (a two-byte item,
        // then three single bytes), and three more items from offset 102: 2 + 20 x 5 + 3 x 2 =
        // 108.
        for (uint32_t i = 0; i < kEntries; i++) {
            uint8_t* p = packed.data() + i * kEntry;
            const uint16_t shop = shop_id(i);
            p[0] = static_cast<uint8_t>(shop);
            p[1] = static_cast<uint8_t>(shop >> 8);
            for (uint32_t k = 0; k < 20; k++) {
                uint8_t* s = p + 2 + 5 * k;
                // Shop 1 has one item and empty slots after it, so a slip in the slot order shows
                // at once. In the other shops the item id depends on both shop and slot.
                const uint16_t it = i == 1 ? (k == 0 ? 0x0112 : 0) : static_cast<uint16_t>(0x0900 + i + k);
                s[0] = static_cast<uint8_t>(it);
                s[1] = static_cast<uint8_t>(it >> 8);
                // The first slot of shop 1 gets three different bytes, 100, 0 and 60, so that
                // mixing up the three columns would be noticed. All other slots carry 50, 2 and 1.
                const bool telling = i == 1 && k == 0;
                s[2] = telling ? 100 : 50;
                s[3] = telling ? 0 : 2;
                s[4] = telling ? 60 : 1;
            }
            for (uint32_t k = 20; k < 23; k++) {
                const uint16_t it = i == 1 ? 0 : static_cast<uint16_t>(0x0A00 + k);
                p[102 + 2 * (k - 20)] = static_cast<uint8_t>(it);
                p[103 + 2 * (k - 20)] = static_cast<uint8_t>(it >> 8);
            }
        }
        // No presence list is given with this table, and all its rows then count as held.
        morva::set_better_shops_table({packed.data(), nullptr});
        morva::fair_play_rules() = only({&FairPlayRules::better_shops});
    }
    static uint16_t shop_id(uint32_t i) { return static_cast<uint16_t>(0x0200 + 2 * i); }
    // The game's layout keeps columns: the shop id, 23 items from offset 2, then three runs of 20
    // bytes from 48, 68 and 88. The fill values vary with shop and slot, so a restored table can
    // be compared byte for byte.
    void fill_game_stock(uint32_t at) {
        for (uint32_t i = 0; i < kEntries; i++) {
            const uint32_t e = at + i * kEntry;
            kit::w16(e, shop_id(i));
            for (uint32_t k = 0; k < 23; k++) kit::w16(e + 2 + 2 * k, static_cast<uint16_t>(0x0500 + i * 23 + k));
            for (uint32_t k = 0; k < 60; k++) kit::w8(e + 48 + k, static_cast<uint8_t>(i + 3 * k));
        }
    }
    // Runs the step once and returns what it printed. An empty string means that the stock was
    // neither put in nor taken out.
    std::string step() {
        testing::internal::CaptureStdout();
        morva::better_shops_stock(kit::rdram());
        return testing::internal::GetCapturedStdout();
    }
    std::vector<uint8_t> game_stock(uint32_t at) const { return kit::read_bytes(at, kBytes); }

    uint32_t record = 0, stock = 0;
    std::vector<uint8_t> packed;
};

// Follows the packed rows into the game's columns. The five bytes of shop 0x0202's first slot land
// at 2 (the item), 48, 68 and 88. Empty slots keep their 50, 2 and 1 too. The last shop's last
// slot and last extra item guard the ends of the loops.
TEST_F(ShopTest, TheBetterStockGoesInOnTheUnpatchedGame) {
    EXPECT_EQ(step(), "Better shops: Vantor Edition's stock\n");
    const uint32_t e = stock + kEntry;  // shop 0x0202
    EXPECT_EQ(kit::r16(e), 0x0202);
    EXPECT_EQ(kit::r16(e + 2), 0x0112);
    EXPECT_EQ(kit::r8(e + 48), 100);
    EXPECT_EQ(kit::r8(e + 68), 0);
    EXPECT_EQ(kit::r8(e + 88), 60);
    for (uint32_t k = 1; k < 20; k++) {
        EXPECT_EQ(kit::r16(e + 2 + 2 * k), 0) << k;
        EXPECT_EQ(kit::r8(e + 48 + k), 50) << k;
        EXPECT_EQ(kit::r8(e + 68 + k), 2) << k;
        EXPECT_EQ(kit::r8(e + 88 + k), 1) << k;
    }
    for (uint32_t k = 20; k < 23; k++) EXPECT_EQ(kit::r16(e + 2 + 2 * k), 0) << k;
    const uint32_t last = stock + 74 * kEntry;
    EXPECT_EQ(kit::r16(last), shop_id(74));
    EXPECT_EQ(kit::r16(last + 2 + 2 * 19), 0x0900 + 74 + 19);
    EXPECT_EQ(kit::r8(last + 88 + 19), 1);
    EXPECT_EQ(kit::r16(last + 2 + 2 * 22), 0x0A00 + 22);
    EXPECT_TRUE(morva::better_shops_applied());
    EXPECT_EQ(step(), "") << "in place: nothing more";
}

TEST_F(ShopTest, AnyShopIdDifferingLeavesTheStockAlone) {
    // The first, a middle and the last row, so a check that skips either end would be caught.
    for (const uint32_t i : {0u, 37u, 74u}) {
        SCOPED_TRACE(i);
        fill_game_stock(stock);
        kit::w16(stock + i * kEntry, 0x0999);
        const auto before = game_stock(stock);
        EXPECT_EQ(step(), "");
        // A second run must refuse again: a failed match must not leave the stock marked as in
        // place.
        EXPECT_EQ(step(), "");
        EXPECT_EQ(game_stock(stock), before);
        EXPECT_FALSE(morva::better_shops_applied());
    }
}

// The original bytes are kept when the better stock goes in and written back when the variant or
// the rule no longer allows it. The round trip is made twice, by variant and then by choice, so
// the kept copy must be good the second time too.
TEST_F(ShopTest, TheGamesOwnComesBackWhenTheVariantOrTheChoiceChanges) {
    const auto own = game_stock(stock);
    step();
    g_variant = 1;
    EXPECT_EQ(step(), "Better shops: the game's own\n");
    EXPECT_EQ(game_stock(stock), own);
    EXPECT_EQ(step(), "");
    g_variant = 0;
    EXPECT_EQ(step(), "Better shops: Vantor Edition's stock\n");
    morva::fair_play_rules().better_shops = false;
    EXPECT_EQ(step(), "Better shops: the game's own\n");
    EXPECT_EQ(game_stock(stock), own);
    morva::fair_play_rules() = only({&FairPlayRules::better_shops}, false);
    EXPECT_EQ(step(), "") << "not chosen, nothing in place";
}

// The step's lines go through standard output as it is set: unbuffered, as the program's log
// has it, each line is in the file when the step returns, and a process killed right after
// leaves it there; buffered, the lines wait in the stream (no write of their own per line)
// and come out whole and in order when it is flushed.
TEST_F(ShopTest, TheStepsLinesGoThroughStandardOutputAsItIsSet) {
    // What two steps print: variant 0 puts the stock in and variant 1 takes it out. Four steps
    // therefore give this text twice.
    const std::string lines = "Better shops: Vantor Edition's stock\nBetter shops: the game's own\n";
    struct Case {
        int mode;
        bool killed;
        std::string in_file_after_the_steps, out;
        int signal;
    };
    const Case cases[] = {
        {_IONBF, false, lines + lines, lines + lines, 0},
        {_IONBF, true, lines + lines, lines + lines, SIGKILL},
        {_IOFBF, false, "", lines + lines, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode == _IONBF ? (c.killed ? "unbuffered, killed" : "unbuffered") : "buffered");
        // Runs in a forked child, because changing the stream's buffering and killing the process
        // would otherwise hit the test program itself.
        const kit::ChildResult r = kit::run_forked([&] {
            // The buffer of 65536 bytes is far larger than the four lines, so in the buffered case
            // it cannot fill up and write early.
            std::setvbuf(stdout, nullptr, c.mode, 1 << 16);
            for (int i = 0; i < 4; i++) {
                g_variant = static_cast<uint32_t>(i % 2);
                morva::better_shops_stock(kit::rdram());
            }
            // Asks the file itself, through the descriptor, what has arrived. Going through the
            // stream would flush it and spoil the measurement. pread also leaves the file position
            // alone, so later output still lands at the end.
            struct stat st{};
            ::fstat(STDOUT_FILENO, &st);
            std::string in_file(static_cast<std::size_t>(st.st_size), '\0');
            ::pread(STDOUT_FILENO, in_file.data(), in_file.size(), 0);
            // Standard error carries the snapshot back to the parent, and is flushed at once
            // because nothing is flushed after a SIGKILL.
            std::fprintf(stderr, "%s", in_file.c_str());
            std::fflush(stderr);
            // SIGKILL cannot be caught and runs no exit handlers, so a line still waiting in the
            // stream would be lost here.
            if (c.killed) ::raise(SIGKILL);
        });
        EXPECT_EQ(r.err, c.in_file_after_the_steps);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.signal, c.signal);
    }
}

// The kept copy of the game's stock belongs to one table address. When the record points
// elsewhere, the copy has to be taken anew; otherwise the first table's bytes would be written
// over the second.
TEST_F(ShopTest, AMovedStockTableStartsAfresh) {
    step();
    const uint32_t moved = game_alloc(kBytes);
    fill_game_stock(moved);
    // The fill puts 0 in this byte, so 0xEE coming back proves that the copy was taken from the
    // moved table.
    kit::w8(moved + 48, 0xEE);  // told apart from the first table's
    const auto own = game_stock(moved);
    kit::w32(record + 4, moved);
    EXPECT_EQ(step(), "Better shops: Vantor Edition's stock\n");
    EXPECT_EQ(kit::r16(moved + kEntry + 2), 0x0112);
    g_variant = 2;
    EXPECT_EQ(step(), "Better shops: the game's own\n");
    EXPECT_EQ(game_stock(moved), own) << "the moved table's own bytes";
    // The shops' record gone: the state is forgotten, nothing written back.
    g_variant = 0;
    step();
    // With no record there is no table to restore to, so the step must drop its state in silence,
    // although the better stock was in place a moment ago.
    kit::w32(kShops, 0);
    EXPECT_EQ(step(), "");
    EXPECT_FALSE(morva::better_shops_applied());
}

TEST_F(ShopTest, ARecordThatIsNotTheShopsIsPassedOver) {
    const auto before = game_stock(stock);
    // A wrong shop count, a table below the accepted memory, and a misaligned one. Each must be
    // noticed before any entry is read or written.
    for (const auto& [count, at] : {std::pair<uint8_t, uint32_t>{74, stock}, {75, 0x80000200}, {75, stock + 2}}) {
        kit::w8(record, count);
        kit::w32(record + 4, at);
        EXPECT_EQ(step(), "");
    }
    EXPECT_EQ(game_stock(stock), before);
}

TEST_F(ShopTest, TheBuiltInStockHoldsTooFewShopsToApply) {
    // An empty table brings back the built-in one, which has a presence list because it does not
    // hold every shop.
    morva::set_better_shops_table({});
    const morva::BetterShopsTable t = morva::better_shops_table();
    ASSERT_NE(t.present, nullptr);
    // The telling row of shop 0x0202 as given: item 0x0112 with 100, 0, 60, then empty slots.
    bool found = false;
    for (uint32_t i = 0; i < kEntries; i++) {
        const uint8_t* p = t.packed + i * kEntry;
        // Ids are little-endian in the packed rows: bytes 0x02, 0x02 make 0x0202. Rows for other
        // shops are passed over.
        if ((p[0] | p[1] << 8) != 0x0202) continue;
        found = true;
        EXPECT_TRUE(t.present[i]);
        // The first ten bytes after the id are two slots: item 0x0112 with 100, 0 and 60, then
        // item 0 with 50, 2 and 1.
        EXPECT_EQ(std::vector<uint8_t>(p + 2, p + 12), (std::vector<uint8_t>{0x12, 0x01, 100, 0, 60, 0, 0, 50, 2, 1}));
    }
    EXPECT_TRUE(found);
    // Even a game table whose ids match every row held is refused: the others are missing.
    for (uint32_t i = 0; i < kEntries; i++) kit::w16(stock + i * kEntry, static_cast<uint16_t>(t.packed[i * kEntry] | t.packed[i * kEntry + 1] << 8));
    // Taken after the ids were copied over, so the comparison covers the table exactly as the step
    // saw it.
    const auto before = game_stock(stock);
    EXPECT_EQ(step(), "");
    EXPECT_EQ(game_stock(stock), before);
}

// ---- The settings page ----

class SettingsTest : public FairPlayTest {
protected:
    // Gathers the output of all choices in one string, so a test can show that the line about
    // turning on was printed once over several calls.
    void choose() {
        testing::internal::CaptureStdout();
        morva::fair_play_sparkle_choice(kit::rdram(), &ctx);
        printed += testing::internal::GetCapturedStdout();
    }
    // Checks all the arguments of the latest sound and returns its number. Comparing a[1] with
    // itself leaves the number to the caller, while the others must match. 0 means that no sound
    // was played.
    uint32_t last_sound() const {
        const auto played = calls("PlaySoundEffect");
        if (played.empty()) return 0;
        const auto& a = played.back().args;
        EXPECT_EQ(a, (std::vector<uint32_t>{kSoundManager, a[1], 0, kOne, 60, 0}));
        return a[1];
    }
    std::string printed;
};

// The first choice only asks. After 5 s the request has lapsed, so the second asks again; the
// third comes exactly 4 s later, which still counts, and turns the sparkle on. Further choices
// change nothing and play another sound. That makes five choices and five sounds.
TEST_F(SettingsTest, TheSparkleTakesTwoChoicesWithinFourSeconds) {
    morva::fair_play_rules() = only({&FairPlayRules::healer_rule});
    choose();
    EXPECT_EQ(notice(), "Choose it again: on for good, and no Keen Eye");
    EXPECT_EQ(notice_ms_left(), 4000);
    EXPECT_EQ(last_sound(), 1856u);
    EXPECT_FALSE(morva::fair_sparkle_on());
    clock.advance(5s);
    choose();
    EXPECT_EQ(notice(), "Choose it again: on for good, and no Keen Eye") << "too late: asked again";
    EXPECT_FALSE(morva::fair_sparkle_on());
    // Counted from the second request and not the first, which by now is 9 s old.
    clock.advance(4s);  // at most four seconds after the last ask
    choose();
    EXPECT_EQ(notice(), "The treasure sparkle is on for this game");
    EXPECT_EQ(notice_ms_left(), 3000);
    EXPECT_EQ(last_sound(), 1856u);
    EXPECT_TRUE(morva::fair_sparkle_on());
    EXPECT_EQ(printed, "Fair play: the treasure sparkle turned on\n");
    for (int i = 0; i < 2; i++) {
        clock.advance(1s);
        choose();
        EXPECT_EQ(notice(), "The treasure sparkle stays on for this game");
        EXPECT_EQ(notice_ms_left(), 3000);
        EXPECT_EQ(last_sound(), 1857u);
    }
    EXPECT_EQ(calls("PlaySoundEffect").size(), 5u);
}

TEST_F(SettingsTest, JustOverFourSecondsAsksAgain) {
    choose();
    // One nanosecond past the limit, the counterpart of the exact 4 s accepted in the test above.
    clock.advance(4s + 1ns);
    choose();
    EXPECT_FALSE(morva::fair_sparkle_on());
    clock.advance(1s);
    choose();
    EXPECT_TRUE(morva::fair_sparkle_on()) << "the second ask starts the window again";
}

// Rules that are on but have no effect in the running variant are left out. The Vantor Edition
// drops both Trade and Shops, another patched variant only Shops. The sparkle is added at the end
// even when no rule is in play or the rules were not chosen.
TEST_F(SettingsTest, TheSummaryNamesTheRulesInPlay) {
    FairPlayRules all = only({&FairPlayRules::healer_rule, &FairPlayRules::fair_trade_rule, &FairPlayRules::honest_alchemy,
                              &FairPlayRules::fights_stay_won, &FairPlayRules::chests_stay_empty, &FairPlayRules::better_shops});
    FairPlayRules older = only({}, false);
    FairPlayRules older_sparkle = older;
    older_sparkle.treasure_sparkle = true;
    FairPlayRules all_sparkle = all;
    all_sparkle.treasure_sparkle = true;
    const struct {
        const char* what;
        FairPlayRules rules;
        uint32_t patch;
        const char* text;
    } cases[] = {
        {"an older game", older, 0, "Fair play: none (an older game)"},
        {"an older game with the sparkle", older_sparkle, 0, "Fair play: none (an older game) + sparkle"},
        {"chosen, all off", only({}), 0, "Fair play: none"},
        {"a new game's rules", FairPlayRules{}, 0, "Fair play: Healer, Trade, Alchemy, Stay won, Chests"},
        {"all", all, 0, "Fair play: Healer, Trade, Alchemy, Stay won, Chests, Shops"},
        {"all with the sparkle", all_sparkle, 0, "Fair play: Healer, Trade, Alchemy, Stay won, Chests, Shops + sparkle"},
        {"the Vantor Edition", all, 3, "Fair play: Healer, Alchemy, Stay won, Chests"},
        {"another patched variant", all, 1, "Fair play: Healer, Trade, Alchemy, Stay won, Chests"},
        {"sparkle only", only({&FairPlayRules::treasure_sparkle}), 0, "Fair play: none + sparkle"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        morva::fair_play_rules() = c.rules;
        g_variant = c.patch;
        morva::fair_play_summary(kit::rdram(), &ctx);
        EXPECT_EQ(notice(), c.text);
        EXPECT_EQ(notice_ms_left(), 6000);
        EXPECT_EQ(last_sound(), 1856u);
    }
}

// ---- The stats check ----

class StatsTest : public FairPlayTest {
protected:
    // Sets up what the check needs before it looks at anyone: the field mode, a party of up to
    // four pointers, and a character table whose first byte gives its 8 entries and whose word at
    // 0x10 points to them, 128 bytes each.
    void SetUp() override {
        FairPlayTest::SetUp();
        kit::w8(0x800D80C8, 1);  // in the field
        party = game_alloc(16);
        kit::w32(0x800D9684, party);
        table = game_alloc(16);
        entries = game_alloc(128 * 8);
        kit::w32(0x800E2830, table);
        kit::w8(table, 8);
        kit::w32(table + 0x10, entries);
    }
    // A member with game id `id` at party slot `slot`, its data at `index`; raw, adjustment,
    // base and current values of every statistic as given.
    uint32_t member(uint32_t slot, uint16_t id, uint32_t index, uint8_t raw, uint8_t adjust, uint8_t base, uint8_t current) {
        const uint32_t m = game_alloc(0x20), stats = game_alloc(28);
        kit::w16(m, id);
        kit::w32(m + 0x18, stats);
        // The 28 bytes are four runs of seven: raw values at 0, adjustments at 7, base values at
        // 14 and current values at 21, so one statistic's four values lie seven apart.
        for (uint32_t s = 0; s < 7; s++) {
            kit::w8(stats + s, raw);
            kit::w8(stats + 7 + s, adjust);
            kit::w8(stats + 14 + s, base);
            kit::w8(stats + 21 + s, current);
        }
        kit::w32(party + 4 * slot, m);
        // The game id and the table index are separate numbers; the fixture uses this map to
        // answer the check's lookup of one from the other.
        indexes[id] = index;
        return stats;
    }
    // The statistics of a table entry start at 0x39, one byte each.
    void data(uint32_t index, uint32_t stat, uint8_t value) { kit::w8(entries + 128 * index + 0x39 + stat, value); }
    std::string check() {
        testing::internal::CaptureStdout();
        morva::check_party_stats(kit::rdram(), &ctx);
        return testing::internal::GetCapturedStdout();
    }
    static std::vector<uint8_t> values(uint32_t stats) { return kit::read_bytes(stats, 28); }
    uint32_t party = 0, table = 0, entries = 0;
};

// Five bits hold at most 31, so 35 was saved as 35 - 32 = 3. The repair adds 32 to raw and base.
// Adjustment and current follow only if they lie closer to 3 than to 35: 3 does, 20 does not (17
// against 15), and 19 is 16 from both and stays.
TEST_F(StatsTest, AStatisticCutToFiveBitsComesBack) {
    const uint32_t one = member(0, 0x0201, 2, 3, 3, 10, 3);
    const uint32_t two = member(1, 0x0203, 2, 3, 20, 10, 19);
    data(2, 2, 35);
    EXPECT_EQ(check(),
              "Stats: stat 2 of party member 0 was 3 in the save (5 bits): 35 again\n"
              "Stats: stat 2 of party member 1 was 3 in the save (5 bits): 35 again\n");
    EXPECT_EQ(kit::r8(one + 2), 35);
    EXPECT_EQ(kit::r8(one + 14 + 2), 42) << "base + 32";
    EXPECT_EQ(kit::r8(one + 7 + 2), 35) << "an adjustment of 3 followed the raw value";
    EXPECT_EQ(kit::r8(one + 21 + 2), 35);
    EXPECT_EQ(kit::r8(two + 7 + 2), 20) << "20 lies closer to 35";
    EXPECT_EQ(kit::r8(two + 21 + 2), 19) << "19 lies halfway: left";
    EXPECT_EQ(kit::r8(one + 1), 3) << "statistic 1 has no loss in the data";
    // A full check runs after this wait. It finds nothing because the raw value is now above 31.
    clock.advance(2s);
    EXPECT_EQ(check(), "") << "repaired once";
}

// A repair needs a raw value below 32, table data of 32 or more, one of the statistics 0, 1, 2 or
// 4, an id whose high byte is 2, and an index within the table. Raw 31 with data 63 and raw 0 with
// data 32 are the two edges.
TEST_F(StatsTest, OnlyTheCheckedStatisticsOfCharactersAreTouched) {
    const struct {
        const char* what;
        uint16_t id;
        uint32_t index;
        uint8_t raw;
        uint8_t data_value;
        uint32_t stat;
        bool repaired;
    } cases[] = {
        {"statistic 0", 0x0201, 1, 3, 35, 0, true},
        {"statistic 4", 0x0201, 1, 31, 63, 4, true},
        {"statistic 3", 0x0201, 1, 3, 35, 3, false},
        {"statistic 5", 0x0201, 1, 3, 35, 5, false},
        {"statistic 6", 0x0201, 1, 3, 35, 6, false},
        {"raw 32", 0x0201, 1, 32, 40, 0, false},
        {"data 31", 0x0201, 1, 3, 31, 0, false},
        {"data 32", 0x0201, 1, 0, 32, 1, true},
        {"not a character (type 3)", 0x0301, 1, 3, 35, 0, false},
        {"not a character (type 1)", 0x01FF, 1, 3, 35, 0, false},
        {"index past the data", 0x0201, 8, 3, 35, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        clock.advance(1s);
        // Clears the entry for this row, so data from an earlier one cannot cause a repair in
        // another statistic. Index 8 is taken modulo 8 to keep the test's own writes inside the
        // allocated table.
        for (uint32_t s = 0; s < 7; s++) data(c.index % 8, s, 0);
        const uint32_t stats = member(0, c.id, c.index, c.raw, 0, 0, 0);
        data(c.index % 8, c.stat, c.data_value);
        check();
        EXPECT_EQ(kit::r8(stats + c.stat), c.repaired ? c.raw + 32 : c.raw);
        for (uint32_t s = 0; s < 7; s++) {
            if (s == c.stat) continue;
            EXPECT_EQ(kit::r8(stats + s), c.raw) << s;
        }
    }
}

// Repairs wait until the mode byte is 1 and no title screen exists. The data is set up so that a
// repair is due throughout, which the last check proves by making it.
TEST_F(StatsTest, NothingOutsideTheField) {
    const uint32_t stats = member(0, 0x0201, 1, 3, 0, 0, 0);
    data(1, 0, 35);
    const auto before = values(stats);
    for (const uint8_t mode : {0, 2, 3, 6, 12, 15}) {
        clock.advance(1s);
        kit::w8(0x800D80C8, mode);
        check();
    }
    kit::w8(0x800D80C8, 1);
    // Any aligned pointer into the game's memory here counts as the title screen; the misaligned
    // one below does not.
    kit::w32(0x800D9590, 0x80400000);  // the title screen
    clock.advance(1s);
    check();
    EXPECT_EQ(values(stats), before);
    kit::w32(0x800D9590, 0x80400002);  // no pointer: not the title screen
    clock.advance(1s);
    check();
    EXPECT_EQ(kit::r8(stats), 35);
}

// Four members with three losses each make 12 repairs, of which 8 are printed. The data says 40,
// yet 3 becomes 35: the repair adds 32 and does not copy the table's value.
TEST_F(StatsTest, OnceASecondAndEightLinesARun) {
    std::vector<uint32_t> stats;
    for (uint32_t slot = 0; slot < 4; slot++) stats.push_back(member(slot, static_cast<uint16_t>(0x0201 + slot), slot, 3, 0, 0, 0));
    for (uint32_t i = 0; i < 4; i++)
        for (const uint32_t s : {0u, 1u, 2u}) data(i, s, 40);
    // 12 repairs: the first 8 are told (members 0 and 1 whole, then member 2's first two).
    std::string expected;
    int told = 0;
    for (uint32_t m = 0; m < 3; m++)
        for (const int st : {0, 1, 2})
            if (told++ < 8)
                expected += "Stats: stat " + std::to_string(st) + " of party member " + std::to_string(m) +
                            " was 3 in the save (5 bits): 35 again\n";
    EXPECT_EQ(check(), expected);
    // The last printed line is about member 2's statistic 1, so statistic 2 of members 2 and 3
    // shows that the unprinted repairs were made as well.
    for (uint32_t m = 0; m < 4; m++) EXPECT_EQ(kit::r8(stats[m] + 2), 35) << m;
    // Losses found within the second wait for the next check; later repairs are silent.
    kit::w8(stats[0] + 4, 3);
    data(0, 4, 50);
    // One millisecond short of the second, so the check does not look at all. The single
    // millisecond added below is enough for it to run.
    clock.advance(999ms);
    EXPECT_EQ(check(), "");
    EXPECT_EQ(kit::r8(stats[0] + 4), 3);
    // The repair is made, but the limit of eight lines is for the whole run and was used up by the
    // first check.
    clock.advance(1ms);
    EXPECT_EQ(check(), "");
    EXPECT_EQ(kit::r8(stats[0] + 4), 35);
}

TEST_F(StatsTest, PointersOutsideTheGameAreNotFollowed) {
    const uint32_t stats = member(0, 0x0201, 1, 3, 0, 0, 0);
    data(1, 0, 35);
    const auto before = values(stats);
    const uint32_t m = kit::r32(party);
    const struct {
        uint32_t at, bad;
    } cases[] = {{0x800D9684, 0x80000000}, {0x800E2830, 0x80E6A000}, {table + 0x10, 0x9F000000},
                 {party, m + 1},           {m + 0x18, 0}};
    // Breaks one link at a time on the way to the statistics: the party, the table, its entries,
    // the member and the member's values. Each is mended before the next, so every row tests its
    // own link alone.
    for (const auto& c : cases) {
        SCOPED_TRACE(hex8(c.at));
        const uint32_t good = kit::r32(c.at);
        kit::w32(c.at, c.bad);
        clock.advance(1s);
        check();
        EXPECT_EQ(values(stats), before);
        kit::w32(c.at, good);
    }
}

// ---- The title and pause menus ----

uint32_t g_menu = 0, g_a3 = 0;
// The hook works on registers and not on normal arguments: the menu comes in v1, and the box's
// size in a3 is changed in place. The probe sets both and copies a3 back out for the test to read.
void box_probe(uint8_t* rdram, recomp_context* ctx) {
    recomp::set_gpr32(ctx, reg::v1, g_menu);
    recomp::set_gpr32(ctx, reg::a3, g_a3);
    game::morva_title_menu_box(rdram, ctx);
    g_a3 = static_cast<uint32_t>(ctx->gpr[reg::a3]);
}

class MenuTest : public FairPlayTest {
protected:
    // A list at y 100 with `own` entries of the game's, each child at y 40 + 19 k.
    uint32_t list(int own) {
        // A widget is 124 bytes, with its y at 0x62 and a pointer to its list data at 0x40.
        const uint32_t l = game_alloc(124), d = game_alloc(0x40);
        kit::w32(l + 0x40, d);
        kit::w16(l + 0x62, 100);
        for (int k = 0; k < own; k++) {
            const uint32_t w = game_alloc(124);
            kit::w16(w + 0x62, static_cast<uint16_t>(40 + 19 * k));
            // The children are linked in by the game's own function, so the list has the shape
            // that the hook and children() expect.
            kit::call(0x800B0324u, l, w);
        }
        // Forgets the calls made while building, so that a test counts only those of the hook.
        rec->clear();
        return l;
    }
    // Walks the child list in order: the first child is at 0x50 of the list, each next one at 0x4C
    // of the child.
    static std::vector<uint32_t> children(uint32_t l) {
        std::vector<uint32_t> out;
        for (uint32_t w = kit::r32(l + 0x50); w != 0; w = kit::r32(w + 0x4C)) out.push_back(w);
        return out;
    }
    // The captions appended, in order.
    std::vector<std::string> appended() const {
        std::vector<std::string> out;
        for (const kit::Call& c : calls("TextLabelInit")) {
            EXPECT_EQ(c.args[2], 400u);
            out.push_back(kit::read_string(c.args[1]));
        }
        return out;
    }
    static void entries(uint32_t l) {
        // The hook takes the list from register s1, which the probe fills from this variable.
        g_s1 = l;
        kit::call(entries_probe);
    }
};

TEST_F(MenuTest, TheEditionsEntriesFollowTheGamesAndTheMenuStaysCentred) {
    // With a running version set the Updates entry is included. The tests below leave it unset and
    // get four new entries where this one gets five.
    g_running_version = "1.4.0";
    const uint32_t l = list(2);
    entries(l);
    EXPECT_EQ(appended(), (std::vector<std::string>{"Display", "Controls", "Achievements", "Updates", "Quit Game"}));
    // Each caption lies at its own address.
    const auto labels = calls("TextLabelInit");
    EXPECT_EQ(labels[0].args[1], 0x80F81820u);
    EXPECT_EQ(labels[1].args[1], 0x80F811C0u);
    EXPECT_EQ(labels[2].args[1], 0x80F811E0u);
    EXPECT_EQ(labels[3].args[1], 0x80F81800u);
    EXPECT_EQ(labels[4].args[1], 0x80F811A0u);
    // The Controls widget is the first one taken, the Display one the second.
    const auto made = calls("operator_new");
    ASSERT_EQ(made.size(), 5u);
    // Widgets are taken in one order and labelled in another: Controls is taken first, but Display
    // stands above it in the menu.
    EXPECT_EQ(labels[0].args[0], labels[1].args[0] + 128);
    // Seven entries: up by (7 x 19 - 57) / 2 = 38.
    EXPECT_EQ(kit::r16(l + 0x62), 62);
    const auto kids = children(l);
    ASSERT_EQ(kids.size(), 7u);
    EXPECT_EQ(kit::rs16(kids[0] + 0x62), 40 - 38);
    EXPECT_EQ(kit::rs16(kids[1] + 0x62), 59 - 38);
    EXPECT_EQ(kit::rs16(kids[2] + 0x62), -38) << "the new entries at 0 move too";
}

// The shift is (19 x entries - 57) / 2, rounded down. Four own entries and four new make 152 - 57
// = 95, so 47. With ten own, children 0 to 8 move, while the tenth stays at 40 + 19 x 9 = 211 and
// the new ones at 0.
TEST_F(MenuTest, OnlyTheFirstNineChildrenMoveAndHalvesRoundDown) {
    const struct {
        int own;
        int moved;
    } cases[] = {{4, 47}, {10, 104}, {0, 9}};  // with 4 more: 8 entries 95 / 2, 14 209 / 2, 4 19 / 2
    for (const auto& c : cases) {
        SCOPED_TRACE(c.own);
        const uint32_t l = list(c.own);
        entries(l);
        const auto kids = children(l);
        const int moved = c.moved;
        EXPECT_EQ(kit::rs16(l + 0x62), 100 - moved);
        for (size_t k = 0; k < kids.size(); k++) {
            const int16_t start = k < static_cast<size_t>(c.own) ? static_cast<int16_t>(40 + 19 * k) : 0;
            EXPECT_EQ(kit::rs16(kids[k] + 0x62), k < 9 ? start - moved : start) << k;
        }
    }
}

// Widgets are taken in the order Controls, Display, Achievements, Quit Game, which is how each
// answer list picks the one that fails. A missing Controls gives up the whole addition, a missing
// Display only itself, and a missing Quit Game also leaves the menu unmoved.
TEST_F(MenuTest, WidgetsTheGameCannotGiveAreLeftOut) {
    // No Controls widget: nothing at all.
    uint32_t l = list(2);
    new_answers = {0};
    entries(l);
    EXPECT_TRUE(appended().empty());
    EXPECT_EQ(kit::r16(l + 0x62), 100);
    // No Display widget (misaligned): the others still come.
    l = list(2);
    new_answers = {game_alloc(124), 0x80600002};
    entries(l);
    EXPECT_EQ(appended(), (std::vector<std::string>{"Controls", "Achievements", "Quit Game"}));
    // No Quit Game widget: the menu is not moved.
    l = list(2);
    new_answers = {game_alloc(124), game_alloc(124), game_alloc(124), 0x80E6A000};
    entries(l);
    EXPECT_EQ(appended(), (std::vector<std::string>{"Display", "Controls", "Achievements"}));
    EXPECT_EQ(kit::r16(l + 0x62), 100);
    // No list: nothing taken.
    rec->clear();
    entries(0x80000000);
    EXPECT_TRUE(calls("operator_new").empty());
}

// The box's height is the upper half of a3 and the entry count a halfword at 0x20 of the list
// data. Seven entries give 200 + (7 - 3) x 19 = 276. A grown box has its lower half cleared, while
// with three entries or fewer the whole register, 0x1234 included, stays as it was.
TEST_F(MenuTest, TheBoxGrowsNineteenPerEntryBeyondThree) {
    const auto menu_with = [this](uint16_t n) {
        const uint32_t m = game_alloc(124), d = game_alloc(0x40);
        kit::w32(m + 0x40, d);
        kit::w16(d + 0x20, n);
        return m;
    };
    const struct {
        uint32_t menu;
        uint32_t a3;
    } cases[] = {
        {menu_with(7), (200u + 76u) << 16}, {menu_with(4), 219u << 16}, {menu_with(3), 200u << 16 | 0x1234},
        {menu_with(0), 200u << 16 | 0x1234}, {0x80000000, 200u << 16 | 0x1234},
    };
    for (const auto& c : cases) {
        g_menu = c.menu;
        g_a3 = 200u << 16 | 0x1234;
        kit::call(box_probe);
        EXPECT_EQ(g_a3, c.a3) << hex8(c.menu);
        // The menu is remembered whether or not the box grew, even when the pointer is outside the
        // game's memory.
        EXPECT_EQ(morva::title_menu(), c.menu);
    }
    // A menu without list data is remembered and not grown.
    const uint32_t bare = game_alloc(124);
    g_menu = bare;
    g_a3 = 200u << 16 | 0x1234;
    kit::call(box_probe);
    EXPECT_EQ(g_a3, 200u << 16 | 0x1234);
    EXPECT_EQ(morva::title_menu(), bare);
}

// The caption is reached by five links: pause menu, list data, entry array, entry, text, and then
// the buffer. Index 2 picks the word at array + 8. The longest caption here takes 14 bytes with
// its end, which fits the 16 of the buffer.
TEST_F(MenuTest, TheQuitCaptionIsRewrittenInPlace) {
    const uint32_t pause = game_alloc(124), d = game_alloc(0x40), array = game_alloc(16), entry = game_alloc(124),
                   text = game_alloc(16), buffer = game_alloc(16);
    kit::w32(pause + 0x40, d);
    kit::w32(d + 0x18, array);
    kit::w32(array + 8, entry);
    kit::w32(entry + 0x40, text);
    kit::w32(text, buffer);
    kit::write_string(buffer, "Quit");
    morva::set_quit_entry_text(kit::rdram(), "Really Quit?");
    EXPECT_EQ(kit::read_string(buffer), "Quit") << "before the pause menu exists";
    morva::set_pause_quit_entry(pause, 2);
    morva::set_quit_entry_text(kit::rdram(), "Quit to Title");
    EXPECT_EQ(kit::read_string(buffer), "Quit to Title");
    morva::set_quit_entry_text(kit::rdram(), "Really Quit?");
    EXPECT_EQ(kit::read_string(buffer), "Really Quit?");
    // A broken link anywhere, or a negative index, changes nothing.
    const struct {
        uint32_t at, bad;
    } links[] = {{pause + 0x40, 0x80000000}, {d + 0x18, 0x80E6A000}, {array + 8, entry + 2}, {entry + 0x40, 0}, {text, 0x9F000000}};
    // Each link is broken alone and mended afterwards. The caption asked for differs from the one
    // in place, so a write that got through would show.
    for (const auto& l : links) {
        const uint32_t good = kit::r32(l.at);
        kit::w32(l.at, l.bad);
        morva::set_quit_entry_text(kit::rdram(), "Quit to Title");
        EXPECT_EQ(kit::read_string(buffer), "Really Quit?") << hex8(l.at);
        kit::w32(l.at, good);
    }
    // The index is checked on its own here: every link is whole again, and only the -1 stops the
    // change.
    morva::set_pause_quit_entry(pause, -1);
    morva::set_quit_entry_text(kit::rdram(), "Quit to Title");
    EXPECT_EQ(kit::read_string(buffer), "Really Quit?");
}

}  // namespace
