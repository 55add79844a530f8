// Fair play's switches, each read once per run: every case runs in a child of a parent that
// never reads them.
#include <cmath>
#include <cstring>

#include "fair_fixture.h"

namespace {

using namespace fptest;
using morva::FairPlayRules;

// Runs the fair play hooks with one environment switch set at a time and checks what they print
// and answer. Each run is a forked child that sets the variable before its first hook call, builds
// its records in game memory, calls the hooks through the fixture's probes and prints the results.
// The parent compares the child's whole output, so an extra or missing line fails too. Rules,
// prices and memory changed in a child stay there.
class FairSwitchTest : public FairPlayTest {};

// The cases fit a buying floor of base * (1 - f) / 2, with the higher of floor and asked price
// winning: f = -0.5 gives 100 * 1.5 / 2 = 75 over 40, and f = -2 gives 150. Where the floor is
// unusable the asked 40 stands.
TEST_F(FairSwitchTest, TheTestPriceFactorIsADecimalNumberOrZero) {
    const struct {
        const char* value;
        uint32_t price;  // base 100, the game asking 40
        float f;         // stored at the game's factor
    } cases[] = {
        {"-0.5", 75, -0.5f},
        {"  -0.5xyz", 75, -0.5f},
        {"abc", 50, 0.0f},
        {"", 50, 0.0f},
        {"0x10", 50, 0.0f},                         // "0", then no more
        {"nan", 50, 0.0f},                          // no decimal digits
        {"1e40", 40, INFINITY},                     // 1 - inf: a negative floor, 0
        {"-1e40", 40, INFINITY * -1.0f},            // an infinite floor: the conversion's marker
        {"-2e", 150, -2.0f},                        // an exponent without digits is not read: -2
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        const kit::ChildResult r = kit::run_forked([&] {
            kit::ScopedEnv env("MORVA_FAIR_TEST_F", c.value);
            morva::fair_play_rules() = only({&FairPlayRules::fair_trade_rule});
            prices[0x0203] = 100;
            // Differs from the factor in every case, so the value printed below must come from the
            // switch; text without a number stores 0 here.
            kit::wf32(kPriceFactor, 0.25f);
            // The hook answers in 64-bit v1; only the low word is the price.
            const uint32_t p = static_cast<uint32_t>(price(item(0x0203), false, 40));
            uint32_t bits;
            const float f = kit::rf32(kPriceFactor);
            // The factor is compared by its bits, which tells infinities and the sign of zero
            // apart exactly.
            std::memcpy(&bits, &f, 4);
            std::printf("%u %08x\n", p, bits);
        });
        uint32_t want;
        std::memcpy(&want, &c.f, 4);
        EXPECT_EQ(r.out, std::to_string(c.price) + " " + hex8(want) + "\n");
    }
}

// The same call is made twice: the first answers 0 and lets the heal through, the second answers 1
// and leaves its reason at kMessage.
TEST_F(FairSwitchTest, TheHealTestRefusesARepeat) {
    const kit::ChildResult r = kit::run_forked([&] {
        kit::ScopedEnv env("MORVA_FAIR_TEST_HEAL", "1");
        morva::fair_play_rules() = only({&FairPlayRules::healer_rule});
        // The party is an array of record pointers. A record holds its id at 0 and a pointer to
        // its name at 4, which the message uses.
        const uint32_t party = game_alloc(8);
        for (uint32_t k = 0; k < 2; k++) {
            const uint32_t c = game_alloc(16);
            kit::w16(c, static_cast<uint16_t>(0x0201 + k));
            kit::w32(c + 4, game_string(k == 0 ? "Aldra" : "Bren"));
            kit::w32(party + 4 * k, c);
        }
        for (int i = 0; i < 2; i++) {
            kit::call(heal_probe, party, 0, 1);
            // The message is read only after a refusal; before one, nothing has been written there
            // for this test.
            std::printf("%u %s\n", g_answer, g_answer ? kit::read_string(kMessage).c_str() : "");
        }
        // Resting forgets the heals, so the same call is let through again.
        kit::call(game::morva_fair_rest);
        kit::call(heal_probe, party, 0, 1);
        std::printf("%u\n", g_answer);
    });
    EXPECT_EQ(r.out,
              "0 \n"
              "1 Bren healed Aldra since you last rested: Aldra can't lay hands on Bren until you rest.\n"
              "0\n");
}

TEST_F(FairSwitchTest, TheFairLogTellsWhatTheHooksSee) {
    const kit::ChildResult r = kit::run_forked([&] {
        kit::ScopedEnv env("MORVA_FAIR_LOG", "1");
        morva::fair_play_rules() = FairPlayRules{};
        const uint32_t g = game_alloc(0x60);
        kit::w16(g + 0x1C, 7);
        kit::w16(g + 0x20, 9);
        // Only the low 16 bits of the voxel are told: 0x12345 prints as 0x2345, 9029.
        kit::call(game::morva_fair_fight, g, 0, 0x12345);
        // The conversation pointer sits at 0x5C. With it set, the line no longer ends in "(kept
        // once won)".
        kit::w32(g + 0x5C, 0x80123450);
        kit::call(game::morva_fair_fight, g, 0, 5);
        kit::call(game::morva_fair_fight, 0x80000200, 0, 5);  // no record: no line
        const uint32_t c = game_alloc(0x40);
        kit::w16(c + 0x30, 1);
        kit::w16(c + 0x3A, 5);
        kit::call(game::morva_fair_container, c);
        // The same record with loot type 0 is told as a chest, where 5 was a plant.
        kit::w16(c + 0x3A, 0);
        kit::call(game::morva_fair_container, c);
        // Wide arguments are cut before printing: 0x10203 becomes voxel 515 and 0x104 becomes map
        // 4. This chart call also brings the "emptied for good" line.
        kit::call(game::morva_fair_chart, 0x10203, 0x104, 5, 6, 0x2A, 1, 10);
        kit::call(group_probe, 0x10203, 0x104, 5, 6, 0x2A, 5);
        // The log stops telling of still-empty containers after 40 lines, so 45 calls leave 40. If
        // the type 5 calls counted as well, the limit would be reached after 20 rounds.
        for (int i = 0; i < 45; i++) {
            kit::call(still_empty_probe, 0x0203, 4, 5, 6, 0x2A, 5);  // other kinds: neither told nor counted
            kit::call(still_empty_probe, 0x0203, 4, 5, 6, 0x2A, 1);
        }
        // Prices, told whatever the rules.
        prices = {{0x0111, 10}, {0x0112, 20}, {0x0113, 30}, {0x1003, 7}, {0x0203, 100}};
        kit::w8(0x800D7960, 3);
        kit::w8(0x800D7961, 2);
        kit::w8(0x800D7962, 1);
        kit::wf32(kPriceFactor, -0.5f);
        // Sold under the default rules: the game's 60 comes down to 40, the figure given for the
        // ingredients.
        price(item(0x1003), true, 60);
        morva::fair_play_rules() = only({});
        // With every rule off the price stays put, though f = -0.5 would set a floor of 75. The
        // log shows the low half of 0x10032, which is 50.
        price(item(0x0203), false, 0x10032);
    });
    std::string expected =
        "Fair play: a fight, group flags 7 0 9, conversation 0, voxel 9029 (kept once won)\n"
        "Fair play: a fight, group flags 7 0 9, conversation 80123450, voxel 5\n"
        "Fair play: a container opened, opened flag 1, loot type 5 (a plant)\n"
        "Fair play: a container opened, opened flag 1, loot type 0 (a chest)\n"
        "Fair play: voxel chart: voxel 515 map 4 cell 5,6 bcd 2a type 1 count 10\n"
        "Fair play: container 03040607 emptied for good\n"
        "Fair play: a group appears? voxel 515 map 4 cell 5,6 bcd 2a type 5\n";
    for (int i = 0; i < 40; i++) expected += "Fair play: a container still empty? voxel 515 map 4 cell 5,6 bcd 2a\n";
    expected +=
        "Fair play: item 1003 sold, f -0.50, base 7, game 60, now 40, ingredients 40\n"
        "Fair play: item 0203 bought, f -0.50, base 100, game 50, now 50\n";
    EXPECT_EQ(r.out, expected);
}

TEST_F(FairSwitchTest, TheBetterShopsTestAppliesWhateverTheRules) {
    const kit::ChildResult r = kit::run_forked([&] {
        kit::ScopedEnv env("MORVA_BETTER_SHOPS_TEST", "");
        // 75 shops of 108 bytes each. The packed table is little-endian: the shop's number in the
        // first halfword, then its slots from byte 2.
        std::vector<uint8_t> packed(75 * 108, 0);
        // The game's side: the word at 0x800E2B20 points to a record with the shop count at 0 and
        // the address of the stock at 4.
        const uint32_t record = game_alloc(8), stock = game_alloc(75 * 108);
        kit::w32(0x800E2B20, record);
        kit::w8(record, 75);
        kit::w32(record + 4, stock);
        for (uint32_t i = 0; i < 75; i++) {
            packed[i * 108] = static_cast<uint8_t>(i);
            packed[i * 108 + 2] = 0x77;  // slot 0: item 0x0077
            // The shops carry the same numbers as in the packed table, but their slots do not hold
            // 0x0077 yet.
            kit::w16(stock + i * 108, static_cast<uint16_t>(i));
        }
        morva::set_better_shops_table({packed.data(), nullptr});
        // No game chosen and no rule on, so only the switch can bring the new stock in.
        morva::fair_play_rules() = only({}, false);
        g_variant = 3;
        morva::better_shops_stock(kit::rdram());
        // The second call must print nothing: the expected output has the stock line once.
        morva::better_shops_stock(kit::rdram());
        // Slot 0 of the last shop, which shows that the replacement runs through all 75 records.
        std::printf("%04x\n", kit::r16(stock + 74 * 108 + 2));
        morva::fair_play_rules() = FairPlayRules{};
        // The summary goes to the on-screen notice rather than to the output, hence the print
        // below.
        morva::fair_play_summary(kit::rdram(), &ctx);
        std::printf("%s\n", notice().c_str());
    });
    EXPECT_EQ(r.out,
              "Better shops: Vantor Edition's stock\n"
              "0077\n"
              "Fair play: Healer, Alchemy, Stay won, Chests, Shops\n");
}

// The cases fit a rise of half of 19 units for each entry beyond three, rounded down: 7 entries
// give 4 * 19 / 2 = 38, and 4 entries give 9. The list and its first child move by the same
// amount. "0abc" reads as 0 and hides Achievements.
TEST_F(FairSwitchTest, TheTitleMenuWithoutAchievementsOrUpdates) {
    const struct {
        const char* achievements;
        int own;
        const char* out;
    } cases[] = {
        {"0", 4, "Display,Controls,Quit Game, 62 2\n"},    // 7 entries: up 38
        {"0", 0, "Display,Controls,Quit Game, 100 0\n"},   // 3 entries: nothing moves
        {"0abc", 0, "Display,Controls,Quit Game, 100 0\n"},
        {"1", 0, "Display,Controls,Achievements,Quit Game, 91 -9\n"},
        {"", 0, "Display,Controls,Achievements,Quit Game, 91 -9\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.achievements) + " " + std::to_string(c.own));
        const kit::ChildResult r = kit::run_forked([&] {
            kit::ScopedEnv env("MORVA_ACHIEVEMENTS", c.achievements);
            // The list keeps its data record at 0x40 and its height on screen at 0x62; the append
            // double counts in the data record and links children from 0x50.
            const uint32_t l = game_alloc(124), d = game_alloc(0x40);
            kit::w32(l + 0x40, d);
            kit::w16(l + 0x62, 100);
            for (int k = 0; k < c.own; k++) {
                const uint32_t w = game_alloc(124);
                kit::w16(w + 0x62, 40);
                // Called by address, so the recorder's ListAppend double links the entry as the
                // game's list would.
                kit::call(0x800B0324u, l, w);
            }
            // Drops the calls made while building the list, leaving only the hook's own.
            rec->clear();
            g_s1 = l;
            kit::call(entries_probe);
            for (const kit::Call& t : calls("TextLabelInit")) std::printf("%s,", kit::read_string(t.args[1]).c_str());
            // Read as signed, since a first child at 0 moves up to -9.
            std::printf(" %d %d\n", kit::rs16(l + 0x62), kit::rs16(kit::r32(l + 0x50) + 0x62));
        });
        // The first child: the game's own at 40, or the new Display entry at 0.
        EXPECT_EQ(r.out, c.out);
    }
}

// Keys are hexadecimal, with or without 0x and with leading spaces allowed. "zz", "-" and empty
// items are passed over, and so is 100000000, which needs more than 32 bits. What remains is
// listed in ascending order.
TEST_F(FairSwitchTest, TheLootedTestFillsTheNewGamesContainersPassingOverJunk) {
    const kit::ChildResult r = kit::run_forked([&] {
        kit::ScopedEnv env("MORVA_FAIR_TEST_LOOTED", "5,zz,,7fffffff,100000000, 3,0x1A,-,");
        FairPlayRules chosen;
        // A key planted in the chosen rules; its absence from the list shows that a new game
        // starts from the switch's keys alone.
        chosen.containers_emptied = {0x99};  // the screen's choice holds no keys
        morva::fair_play_start_new_game(chosen);
        std::printf("%s\n", morva::fair_play_key_list_text(morva::fair_play_rules().containers_emptied).c_str());
    });
    EXPECT_EQ(r.out, "Fair play: new game, rules 1110110\n3,5,1a,7fffffff\n");
}

}  // namespace
