// The craft actions: laying on of hands (with the fair-play hook first), healing and
// restoring with herbs, brewing from a recipe, crafting an item, and the message box that
// shows their texts. Supplies are spent in the actions' order: a herb before the Stamina and
// fight refusals, recipe supplies before the Alchemist test, the old item before the level test.
#include <map>

#include "checks_fixture.h"
#include "characters/hooks.h"

namespace chartest {
namespace {

// These four addresses are made up for the tests: SetUp writes them into virtual tables, so a
// virtual call made by an action lands on a handler registered with rec(). kRemove and kFind serve
// the inventory's table, kScreenRefresh the screen's, and kDestroy the message box's.
constexpr uint32_t kRemove = 0x80F80010, kFind = 0x80F80020, kScreenRefresh = 0x80F80030, kDestroy = 0x80F80040;
// The recorder logs these under other names, and tests must ask for those: kTakeRows is
// "ShopScreenStep", kListRow "ShopPriceText", kSortList "ShopSelectEntry" and kPanel
// "PanelButtonUpdate".
constexpr uint32_t kTakeRows = 0x800358F4, kListRow = 0x80035C08, kSortList = 0x80035E40, kPanel = 0x80028F20;
constexpr uint32_t kNewTextWidget = 0x80044E34, kCombatMessage = 0x8005E604, kWindowRemove = 0x800AD3E4;
constexpr uint16_t kSpice = 0x0D01, kHerb = 0x0D02, kGem = 0x0D03;
// The text address the fair-play hook answers with. Tests compare only the pointer, so no string
// is planted there.
constexpr uint32_t kFairText = 0x80F82000;

// Runs the craft actions against a fake inventory and a fake inventory screen. The inventory is a
// map of quantities, so a test sets its supplies by writing `held_` and reads there what was
// spent, while calls to the screen are only recorded. No fight is set up by default; tests add one
// by writing the mode, focus and record addresses themselves.
class CraftingTest : public ChecksTest {
protected:
    void SetUp() override {
        ChecksTest::SetUp();
        // The party inventory: add (slot 6), remove (7) and find (10) over `held_`.
        const uint32_t vtable = kit::r32(inventory_);
        // A slot is 8 bytes wide with its function address in the second word, hence 8 × slot + 4:
        // slot 7 is at +60 and slot 10 at +84.
        kit::w32(vtable + 8 * 7 + 4, kRemove);
        kit::w32(vtable + 8 * 10 + 4, kFind);
        // Argument 0 is the container, 1 the item id and 2 the quantity. With `add_ok_` false it
        // answers 0 and leaves `held_` alone, as a full inventory would; otherwise the stack grows
        // without a cap.
        rec().at(kInventoryAdd, "InventoryAdd", 3, [this](uint8_t*, recomp_context* ctx) {
            if (!add_ok_) return 0u;
            held_[static_cast<uint16_t>(kit::arg_u32(ctx, 1))] += static_cast<int>(kit::arg_u32(ctx, 2));
            return 1u;
        });
        // All or nothing: a stack smaller than the request answers 0 and keeps what it has. An id
        // not yet in the map counts as 0, so a request for 1 of it is refused.
        rec().at(kRemove, "InventoryRemove", 3, [this](uint8_t*, recomp_context* ctx) {
            int& n = held_[static_cast<uint16_t>(kit::arg_u32(ctx, 1))];
            const int q = static_cast<int>(kit::arg_u32(ctx, 2));
            if (n < q) return 0u;
            n -= q;
            return 1u;
        });
        // Only held or not held matters here: 7 is an arbitrary valid index, the same for each id,
        // and 0xFFFFFFFF is the -1 of a failed search.
        rec().at(kFind, "InventoryFind", 2, [this](uint8_t*, recomp_context* ctx) {
            return held_[static_cast<uint16_t>(kit::arg_u32(ctx, 1))] > 0 ? 7u : 0xFFFFFFFFu;
        });
        // The actions read the supply ids from these three halfwords, so the ids can be any values
        // as long as the tests use the same constants. Their order, spice, herb, gem, is also the
        // order in which brewing spends them.
        kit::w16(0x800E29CC, kSpice);
        kit::w16(0x800E29CE, kHerb);
        kit::w16(0x800E29D0, kGem);
        // The inventory screen at the end of its chain, its refresh (slot 5) and panel.
        screen_ = kit::alloc(0xA0);
        panel_ = kit::alloc(16);
        const uint32_t c1 = kit::alloc(0x50), c2 = kit::alloc(8), c3 = kit::alloc(0x90), c4 = kit::alloc(0x98);
        // The screen is reached only by following five pointers from 0x800D9558, at +0x40, +0x04,
        // +0x88 and +0x94 of the objects between. Each block is allocated large enough for the
        // offset read from it; a new offset beyond that needs a larger block.
        kit::w32(0x800D9558, c1);
        kit::w32(c1 + 0x40, c2);
        kit::w32(c2 + 0x04, c3);
        kit::w32(c3 + 0x88, c4);
        kit::w32(c4 + 0x94, screen_);
        const uint32_t screen_vtable = kit::alloc(8 * 8);
        kit::w32(screen_vtable + 8 * 5 + 4, kScreenRefresh);
        kit::w32(screen_ + 0x78, screen_vtable);
        kit::w32(screen_ + 0x80, panel_);
        // No handler is given for these, so the calls are just recorded. The number is how many
        // arguments are kept, which fixes the length of the rows args_of returns.
        rec().at(kScreenRefresh, "ScreenRefresh", 1);
        rec().at(kTakeRows, "ShopScreenStep", 4);
        rec().at(kListRow, "ShopPriceText", 6);
        rec().at(kSortList, "ShopSelectEntry", 1);
        rec().at(kPanel, "PanelButtonUpdate", 1);
        // The first element is spelled std::pair to give the list its type; the other braces
        // convert to it. The formats are short test texts, but the order of their %s and %d has to
        // match the arguments the actions pass.
        for (auto [at, s] : {std::pair{0x6D0u, "empty"}, {0x6D4u, "fighting"}, {0x6D8u, "no effect by %s"},
                             {0x6DCu, "%s is unhurt"}, {0x6E0u, "%s healed %s by %d"}, {0x6F8u, "%s regains %s %d"},
                             {0x758u, "%s has full %s"}})
            plant_text(at, s);
        // Seven names, one for each stat index, so a message shows which index was used: stat 4
        // prints as "stat4".
        const uint32_t names = kit::alloc(4 * 7);
        for (uint32_t i = 0; i < 7; i++) kit::w32(names + 4 * i, kit::alloc_string("stat" + std::to_string(i)));
        kit::w32(0x800E2FE0, names);
        // 255 means no combatant is in focus. Any other value, together with mode 2 at 0x800D80C8,
        // makes the healing actions refuse.
        kit::w8(0x800D94CC, 255);
    }
    // What a refresh of the screen after its list changed records.
    std::vector<std::string> screen_calls() const {
        // Keeps the screen calls in the order they were made and drops the rest, so a test can
        // compare the whole refresh sequence without the inventory calls mixed into it.
        std::vector<std::string> out;
        for (const auto& n : rec_->names())
            if (n == "ShopScreenStep" || n == "ShopPriceText" || n == "ShopSelectEntry" || n == "ScreenRefresh" ||
                n == "PanelButtonUpdate")
                out.push_back(n);
        return out;
    }
    // Lowers only the current value of stat `i`; the persistent and base values stay. Index 3 is
    // Endurance, which takes hit points with it, and index 5 is Stamina.
    static void wound(uint32_t c, uint32_t i, uint8_t now) { kit::w8(kit::r32(c + game::mem::character::stats) + game::mem::stats_record::current + i, now); }
    static uint32_t hp(uint32_t c) { return kit::call(game::GetHP, c).u32(); }

    // Quantity by item id, shared by the three inventory handlers and the tests.
    std::map<uint16_t, int> held_;
    bool add_ok_ = true;
    uint32_t screen_ = 0, panel_ = 0;
};

// Healer in slot 0 (Int 10, Stamina 3, Healer level given), patient in slot 2 missing 20 hit
// points of Endurance.
TEST_F(CraftingTest, LayHandsPaysThreeAndHealsTwoPerLevelAndFive) {
    struct Case {
        int32_t healer_level, stamina;
        uint32_t gain;  // 0: refused for Stamina
    };
    // The gain is 2 × level + 5, limited to the 20 points missing: level 0 gives 5, level 3 gives
    // 11, and level 15 would give 35 but stops at 20. Stamina 3 is just enough and 2 is refused.
    for (const Case& c : {Case{0, 3, 5}, Case{3, 3, 11}, Case{15, 9, 20}, Case{0, 2, 0}}) {
        SCOPED_TRACE(c.healer_level * 100 + c.stamina);
        // Both members are made again in each round, so neither Stamina nor wounds carry over from
        // the case before.
        const uint32_t healer = member(0, {10, 0, 10, 10, 5, c.stamina, 5}, {{2, c.healer_level}});
        const uint32_t patient = member(2, {10, 0, 10, 30, 5, 5, 5});
        wound(patient, 3, 10);
        const uint32_t before = hp(patient);
        const uint32_t text = kit::call(game::LayHands, party_, 0, 2).u32();
        EXPECT_EQ(text, kMessageBuffer);
        EXPECT_EQ(hp(patient), before + c.gain);
        if (c.gain != 0) {
            EXPECT_EQ(stamina(healer), static_cast<uint32_t>(c.stamina - 3));
            EXPECT_EQ(buffer(), "member0 healed member2 by " + std::to_string(c.gain));
        } else {
            EXPECT_EQ(stamina(healer), 2u);
            EXPECT_EQ(buffer(), "no effect by member0");
        }
    }
    // With exactly 3 Stamina once only.
    const uint32_t healer = member(0, {10, 0, 10, 10, 5, 3, 5});
    const uint32_t patient = member(2, {10, 0, 10, 30, 5, 5, 5});
    wound(patient, 3, 10);
    kit::call(game::LayHands, party_, 0, 2);
    const uint32_t after = hp(patient);
    kit::call(game::LayHands, party_, 0, 2);
    EXPECT_EQ(hp(patient), after);
    EXPECT_EQ(stamina(healer), 0u);
    EXPECT_EQ(buffer(), "no effect by member0");
    // Laying on of hands is fixed in cost and amount: not one roll was drawn in the whole test.
    EXPECT_EQ(rolls_made(), 0u);
}

TEST_F(CraftingTest, LayHandsRefusals) {
    const uint32_t healer = member(0, {10, 0, 10, 10, 5, 9, 5});
    const uint32_t patient = member(2, {10, 0, 10, 30, 5, 5, 5});
    // Fixed texts are returned at their own address, while texts with names in them are written to
    // kMessageBuffer. The returned pointer therefore tells which kind of answer was given.
    EXPECT_EQ(kit::call(game::LayHands, party_, 0, 1).u32(), text(0x6D0));  // empty patient slot
    EXPECT_EQ(kit::call(game::LayHands, party_, 3, 2).u32(), text(0x6D0));  // empty healer slot
    EXPECT_EQ(kit::call(game::LayHands, party_, 0, 2).u32(), kMessageBuffer);  // at full health
    EXPECT_EQ(buffer(), "member2 is unhurt");
    EXPECT_EQ(stamina(healer), 9u);
    wound(patient, 3, 10);
    // Mode 2 is a fight, and it refuses only while 0x800D94CC names a combatant. Both are set
    // here; below, the focus alone goes back to 255 and the same call heals for 3 Stamina, 9 to 6.
    kit::w8(0x800D80C8, 2);
    kit::w8(0x800D94CC, 1);
    EXPECT_EQ(kit::call(game::LayHands, party_, 0, 2).u32(), text(0x6D4));  // fighting
    EXPECT_EQ(stamina(healer), 9u);
    kit::w8(0x800D94CC, 255);  // a fight without a combatant in focus heals
    EXPECT_EQ(kit::call(game::LayHands, party_, 0, 2).u32(), kMessageBuffer);
    EXPECT_EQ(stamina(healer), 6u);
}

TEST_F(CraftingTest, FairPlayHookAnswersFirst) {
    const uint32_t healer = member(0, {10, 0, 10, 10, 5, 9, 5});
    const uint32_t patient = member(2, {10, 0, 10, 30, 5, 5, 5});
    wound(patient, 3, 10);
    kit::write_string(kMessageBuffer, "untouched");
    // Static, so the hook's lambda can reach it without a capture. It outlives the test, hence the
    // clear before use.
    static std::vector<uint32_t> seen;
    seen.clear();
    // Answer 1 means the hook has handled the call: its v0 becomes the result and the healing is
    // skipped, so hit points, Stamina and the message buffer must stay as they were.
    game::hooks::set(game::hooks::characters::morva_fair_heal, [](uint8_t*, recomp_context* ctx) -> uint32_t {
        seen = {static_cast<uint32_t>(ctx->gpr[reg::a0]), static_cast<uint32_t>(ctx->gpr[reg::a1]),
                static_cast<uint32_t>(ctx->gpr[reg::a2])};
        recomp::set_gpr32(ctx, reg::v0, kFairText);
        return 1;
    });
    const uint32_t before = hp(patient);
    EXPECT_EQ(kit::call(game::LayHands, party_, 0, 2).u32(), kFairText);
    EXPECT_EQ(seen, (std::vector<uint32_t>{party_, 0, 2}));
    EXPECT_EQ(hp(patient), before);
    EXPECT_EQ(stamina(healer), 9u);
    EXPECT_EQ(buffer(), "untouched");
    // A hook that lets the healing run (answer 0) changes nothing of it.
    game::hooks::set(game::hooks::characters::morva_fair_heal, [](uint8_t*, recomp_context*) -> uint32_t { return 0; });
    EXPECT_EQ(kit::call(game::LayHands, party_, 0, 2).u32(), kMessageBuffer);
    EXPECT_EQ(stamina(healer), 6u);
}

TEST_F(CraftingTest, HealWithHerbSpendsTheHerbFirst) {
    held_[kHerb] = 3;
    // Healer 4: cost 1; Stamina 0 refuses after the herb is gone.
    const uint32_t healer = member(0, {10, 0, 10, 10, 5, 0, 5}, {{2, 4}});
    const uint32_t patient = member(2, {10, 0, 10, 30, 5, 5, 5});
    wound(patient, 3, 10);
    EXPECT_EQ(kit::call(game::HealWithHerb, party_, 0, 2).u32(), kMessageBuffer);
    EXPECT_EQ(buffer(), "no effect by member0");
    EXPECT_EQ(held_[kHerb], 2);
    // No "ShopPriceText" in the sequence: that call goes with an item gained, and here one is only
    // spent. The herb's row leaves the list even though the healing was refused.
    EXPECT_EQ(screen_calls(), (std::vector<std::string>{"ShopScreenStep", "ShopSelectEntry", "ScreenRefresh", "PanelButtonUpdate"}));
    EXPECT_EQ(args_of("ShopScreenStep"), (std::vector<std::vector<uint32_t>>{{screen_, kHerb, 1, 255}}));
    EXPECT_EQ(args_of("PanelButtonUpdate"), (std::vector<std::vector<uint32_t>>{{panel_}}));
    // In a fight with a combatant in focus: refused after the herb; the screen is left alone
    // while a fight record exists.
    wound(healer, 5, 4);
    kit::w8(0x800D80C8, 2);
    kit::w8(0x800D94CC, 0);
    // A nonzero fight record is what keeps the screen from being refreshed. The recorder is
    // cleared next, so the calls of the first healing don't count.
    kit::w32(0x800E0BF0, kit::alloc(16));
    rec().clear();
    EXPECT_EQ(kit::call(game::HealWithHerb, party_, 0, 2).u32(), text(0x6D4));
    EXPECT_EQ(held_[kHerb], 1);
    EXPECT_EQ(stamina(healer), 4u);
    EXPECT_TRUE(screen_calls().empty());
    // Outside: chance 4 × 10 + 11 × 4 = 84; roll 83: level 1, 4 hit points; cost 1.
    kit::w8(0x800D80C8, 0);
    // The roll has to be below the chance: 84 - 83 leaves a margin of 1, which is level 1, and
    // each level heals 4.
    script_rolls({83});
    const uint32_t before = hp(patient);
    EXPECT_EQ(kit::call(game::HealWithHerb, party_, 0, 2).u32(), kMessageBuffer);
    EXPECT_EQ(hp(patient), before + 4);
    EXPECT_EQ(stamina(healer), 3u);
    EXPECT_EQ(buffer(), "member0 healed member2 by 4");
    EXPECT_EQ(held_[kHerb], 0);
    // No herb left: refused, nothing paid.
    EXPECT_EQ(kit::call(game::HealWithHerb, party_, 0, 2).u32(), kMessageBuffer);
    EXPECT_EQ(buffer(), "no effect by member0");
    EXPECT_EQ(stamina(healer), 3u);
}

TEST_F(CraftingTest, HealWithHerbCostsAndRolls) {
    // The cases sit on the edges: at level 0 the chance is 40, so roll 40 fails and 39 heals 4; at
    // level 3 it is 73 and roll 73 fails. Level 9 would cost 5 - 9, raised to 1, and its healing
    // stops at the 20 points missing. A failed roll still costs the Stamina.
    struct Case {
        int32_t level, roll;
        uint32_t cost, healed;
    };
    // Int 10: chance 40 + 11 × level; cost 5 − level (at least 1).
    for (const Case& c : {Case{0, 40, 5, 0}, Case{0, 39, 5, 4}, Case{1, 46, 4, 4 * level(5)}, Case{3, 73, 2, 0},
                          Case{9, 1, 1, 20}}) {
        SCOPED_TRACE(c.level * 1000 + c.roll);
        // Each round spends its herb, so the supply is set again.
        held_[kHerb] = 1;
        const uint32_t healer = member(0, {10, 0, 10, 10, 5, 9, 5}, {{2, c.level}});
        const uint32_t patient = member(2, {10, 0, 10, 30, 5, 5, 5});
        wound(patient, 3, 10);
        script_rolls({c.roll});
        const uint32_t before = hp(patient);
        kit::call(game::HealWithHerb, party_, 0, 2);
        EXPECT_EQ(stamina(healer), 9 - c.cost);
        EXPECT_EQ(hp(patient), before + c.healed);
        EXPECT_EQ(buffer(), c.healed ? "member0 healed member2 by " + std::to_string(c.healed) : "no effect by member0");
    }
    // At full health neither herb nor Stamina goes.
    held_[kHerb] = 1;
    const uint32_t healer = member(0, {10, 0, 10, 10, 5, 9, 5});
    member(2, {10, 0, 10, 30, 5, 5, 5});
    kit::call(game::HealWithHerb, party_, 0, 2);
    EXPECT_EQ(buffer(), "member2 is unhurt");
    EXPECT_EQ(held_[kHerb], 1);
    EXPECT_EQ(stamina(healer), 9u);
    EXPECT_EQ(kit::call(game::HealWithHerb, party_, 1, 2).u32(), text(0x6D0));
}

TEST_F(CraftingTest, RestoreStatWithHerbStopsAtTheBase) {
    held_[kHerb] = 5;
    const uint32_t healer = member(0, {10, 0, 10, 10, 5, 20, 5}, {{2, 15}});
    const uint32_t patient = member(2, {10, 0, 10, 30, 12, 5, 5});
    const uint32_t s = kit::r32(patient + game::mem::character::stats);
    // Not lowered: named, nothing spent.
    EXPECT_EQ(kit::call(game::RestoreStatWithHerb, party_, 0, 2, 4).u32(), kMessageBuffer);
    EXPECT_EQ(buffer(), "member2 has full stat4");
    EXPECT_EQ(held_[kHerb], 5);
    // Strength lowered to 7 of 12. Healer 15 costs 0; chance 2 × 10 + 75 = 95; roll 1: level
    // level(94) = 19, amount 38, stopped at the base: 5.
    kit::w8(s + game::mem::stats_record::persistent + 4, 7);
    // The persistent value is lowered along with the current one, while the base stays at 12; that
    // base is where the restoring stops.
    kit::w8(s + game::mem::stats_record::current + 4, 7);
    kit::w8(0x800D80C8, 2);  // no fight refusal in this action
    kit::w8(0x800D94CC, 0);
    script_rolls({1});
    EXPECT_EQ(kit::call(game::RestoreStatWithHerb, party_, 0, 2, 4).u32(), kMessageBuffer);
    EXPECT_EQ(stat_now(patient, 4), 12);
    EXPECT_EQ(buffer(), "member2 regains stat4 5");
    EXPECT_EQ(stamina(healer), 20u);
    EXPECT_EQ(held_[kHerb], 4);
    EXPECT_EQ(args_of("ShopScreenStep").size(), 1u);  // the row goes even in a fight
    // Level 2: cost 13, chance 20 + 10 = 30; roll 25: margin 5, amount 2 × level(5).
    const uint32_t weak = member(1, {10, 0, 10, 10, 5, 20, 5}, {{2, 2}});
    kit::w8(s + game::mem::stats_record::persistent + 4, 7);
    kit::w8(s + game::mem::stats_record::current + 4, 7);
    // Only 25 is used. The 30 is left for the next call, which has 7 Stamina against a cost of 13
    // and is refused before rolling, so one scripted roll must remain at the end.
    script_rolls({25, 30});
    kit::call(game::RestoreStatWithHerb, party_, 1, 2, 4);
    EXPECT_EQ(stat_now(patient, 4), static_cast<int32_t>(7 + 2 * level(5)));
    EXPECT_EQ(stamina(weak), 7u);
    // Too little Stamina now: the herb goes, nothing else.
    kit::call(game::RestoreStatWithHerb, party_, 1, 2, 4);
    EXPECT_EQ(buffer(), "no effect by member1");
    EXPECT_EQ(held_[kHerb], 2);
    EXPECT_EQ(stamina(weak), 7u);
    EXPECT_EQ(rolls_.size(), 1u);
}

// Adds a recipe table to the crafting setup. Potion 4 is the one the tests brew, and they change
// its supplies and limits between calls.
class BrewingTest : public CraftingTest {
protected:
    // Recipe of potion 4: spice, herb, gem counts, least level, least success.
    static void recipe(uint8_t spice, uint8_t herb, uint8_t gem, uint8_t least_level, uint8_t least_success) {
        // Recipes are rows of 7 bytes and this is the third, at +14. The two rows before it are
        // given potion number 9, so the search has to step past rows that don't match.
        const uint32_t r = 0x800D7960 + 7 * 2;
        for (uint32_t i = 0; i < 7; i++) kit::w8(r + i, 0);
        kit::w8(0x800D7960, 9);
        kit::w8(0x800D7960 + 7, 9);
        kit::w8(r, 4);
        kit::w8(r + 1, spice);
        kit::w8(r + 2, herb);
        kit::w8(r + 3, gem);
        kit::w8(r + 4, least_level);
        kit::w8(r + 6, least_success);
    }
};

TEST_F(BrewingTest, SuppliesGoBeforeTheTests) {
    // Alchemist 2, Int 10: chance 30 + 12 = 42.
    const uint32_t m = member(1, {10, 0, 10, 10, 5, 9, 5}, {{0, 2}});
    recipe(1, 2, 0, 3, 1);
    held_ = {{kSpice, 1}, {kHerb, 5}};
    EXPECT_EQ(kit::call(game::BrewPotion, party_, 1, 4).u32(), 0u);  // level 2 below 3
    EXPECT_EQ(held_[kSpice], 0);
    EXPECT_EQ(held_[kHerb], 3);
    // The screen is told about all three supplies, the gem with a quantity of 0, but the inventory
    // is asked to remove only those the recipe needs.
    EXPECT_EQ(args_of("ShopScreenStep"), (std::vector<std::vector<uint32_t>>{
                                              {screen_, kSpice, 1, 255}, {screen_, kHerb, 2, 255}, {screen_, kGem, 0, 255}}));
    EXPECT_EQ(args_of("InventoryRemove"), (std::vector<std::vector<uint32_t>>{{inventory_, kSpice, 1}, {inventory_, kHerb, 2}}));
    EXPECT_EQ(rolls_made(), 0u);
    // A missing supply stops at once; the ones before it stay spent.
    recipe(1, 2, 1, 0, 1);
    // One herb where two are needed: the spice before it is already spent, and the gem after it is
    // never reached.
    held_ = {{kSpice, 1}, {kHerb, 1}, {kGem, 1}};
    EXPECT_EQ(kit::call(game::BrewPotion, party_, 1, 4).u32(), 0u);
    EXPECT_EQ(held_[kSpice], 0);
    EXPECT_EQ(held_[kGem], 1);
    EXPECT_EQ(rolls_made(), 0u);
    // No recipe for the number.
    EXPECT_EQ(kit::call(game::BrewPotion, party_, 1, 5).u32(), 0u);
    EXPECT_EQ(stamina(m), 9u);
}

TEST_F(BrewingTest, RollAndTheLeastSuccess) {
    member(1, {10, 0, 10, 10, 5, 9, 5}, {{0, 2}});  // chance 42
    recipe(0, 0, 0, 0, 3);                          // spends nothing and still rolls
    // Against chance 42 the three scripted rolls leave margins of 0, 9 and 10. The first fails
    // outright, the second reaches level 2 and only the third reaches the least success of 3.
    script_rolls({42, 33, 32});
    EXPECT_EQ(kit::call(game::BrewPotion, party_, 1, 4).u32(), 0u);  // roll = chance
    EXPECT_EQ(kit::call(game::BrewPotion, party_, 1, 4).u32(), 0u);  // margin 9: level 2 < 3
    EXPECT_TRUE(args_of("InventoryRemove").empty());
    rec().clear();
    EXPECT_EQ(kit::call(game::BrewPotion, party_, 1, 4).u32(), 1u);  // margin 10: level 3
    // The item id is the potion number added to 0x1000, so potion 4 arrives as 0x1004.
    EXPECT_EQ(held_[0x1004], 1);
    EXPECT_EQ(args_of("ShopPriceText"), (std::vector<std::vector<uint32_t>>{{screen_, 0x1004, 1, 255, 0x800D37BC, 2763}}));
    EXPECT_EQ(screen_calls(), (std::vector<std::string>{"ShopScreenStep", "ShopScreenStep", "ShopScreenStep", "ShopPriceText",
                                                        "ShopSelectEntry", "ScreenRefresh", "PanelButtonUpdate"}));
    // A full inventory loses the potion.
    add_ok_ = false;
    rec().clear();
    // Roll 1 leaves a margin of 41, well past the least success, so only the refused add can make
    // this brew answer 0.
    script_rolls({1});
    EXPECT_EQ(kit::call(game::BrewPotion, party_, 1, 4).u32(), 0u);
    EXPECT_TRUE(args_of("ShopPriceText").empty());
}

TEST_F(CraftingTest, MechanicCraftItem) {
    // MechanicCheck: Int 10, Dex 12, Mechanic 4: chance 84, cost 1.
    const uint32_t m = member(2, {10, 0, 12, 10, 5, 9, 5}, {{4, 4}});
    // The new item's id comes before the old one's: 0x0C05 is made out of 0x0C04.
    const auto craft = [&](uint32_t least) {
        return kit::call(game::MechanicCraftItem, party_, 2, 0x0C05, 0x0C04, least).u32();
    };
    held_[0x0C04] = 3;
    // Two rolls equal to the chance of 84, which fail, then a 1 that succeeds with margin 83.
    script_rolls({84, 84, 1});
    EXPECT_EQ(craft(0), 1u);  // least 0: given on a failed check
    EXPECT_EQ(held_[0x0C04], 2);
    EXPECT_EQ(held_[0x0C05], 1);
    EXPECT_EQ(args_of("ShopPriceText").back(), (std::vector<uint32_t>{screen_, 0x0C05, 1, 255, 0x800D37BC, 4406}));
    EXPECT_EQ(craft(1), 0u);  // failed: the old item is spent all the same
    EXPECT_EQ(held_[0x0C04], 1);
    EXPECT_EQ(held_[0x0C05], 1);
    // Still 9 after two failed checks: the Mechanic check takes its Stamina only when it succeeds.
    EXPECT_EQ(stamina(m), 9u);
    // The least level asked for is exactly the one margin 83 gives, so reaching it is enough.
    EXPECT_EQ(craft(level(83)), 1u);  // margin 83, paid 1
    EXPECT_EQ(stamina(m), 8u);
    EXPECT_EQ(held_[0x0C04], 0);
    EXPECT_EQ(held_[0x0C05], 2);
    // Without the old item: 0, after the check has rolled and been paid for.
    script_rolls({1});
    rec().clear();
    EXPECT_EQ(craft(0), 0u);
    // The check succeeded and took its point, 8 to 7, before the missing item was noticed.
    EXPECT_EQ(stamina(m), 7u);
    EXPECT_TRUE(args_of("ShopScreenStep").empty());
}

// Gives the message code a prepared box in place of a new widget, so tests can read the fields
// written to it and call its callbacks. Destroying is only recorded, so the same box serves again
// in the next round.
class MessageBoxTest : public CraftingTest {
protected:
    void SetUp() override {
        CraftingTest::SetUp();
        box_ = kit::alloc(0x80);
        const uint32_t vtable = kit::alloc(8 * 4);
        // Slot 1, the destructor, at 8 × 1 + 4.
        kit::w32(vtable + 8 + 4, kDestroy);
        kit::w32(box_ + 0x78, vtable);
        // Nonzero filler, so the zeros expected later at +0x30 and +0x34 must have been written by
        // the message code.
        kit::w32(box_ + 0x30, 0x12345678);
        kit::w32(box_ + 0x34, 0x12345678);
        // The colours are passed by pointer, so their first and last bytes are copied while the
        // call is running rather than read from the recorded arguments afterwards.
        rec().at(kNewTextWidget, "NewTextWidget", 5, [this](uint8_t*, recomp_context* ctx) {
            colours_ = {kit::r8(kit::arg_u32(ctx, 2)), kit::r8(kit::arg_u32(ctx, 2) + 3), kit::r8(kit::arg_u32(ctx, 3)),
                        kit::r8(kit::arg_u32(ctx, 3) + 3)};
            return box_;
        });
        rec().at(kCombatMessage, "ShowCombatMessage", 3);
        rec().at(kWindowRemove, "WidgetListRemove", 2);
        rec().at(kDestroy, "Destroy", 2);
        // The window list the box must be unlinked from; it comes back as the first argument of
        // "WidgetListRemove".
        kit::w32(0x800D9690, 0x80F90000);
    }
    uint32_t box_ = 0;
    std::vector<uint32_t> colours_;
};

TEST_F(MessageBoxTest, InAFightOrABox) {
    const uint32_t text = kit::alloc_string("hello");
    kit::w8(0x800D80C8, 2);
    kit::call(game::ShowGameMessage, text);  // a fight without its record: nothing
    EXPECT_TRUE(rec().names().empty());
    const uint32_t fight = kit::alloc(16);
    kit::w32(0x800E0BF0, fight);
    kit::call(game::ShowGameMessage, text);
    EXPECT_EQ(args_of("ShowCombatMessage"), (std::vector<std::vector<uint32_t>>{{fight, text, 0}}));
    EXPECT_TRUE(args_of("NewTextWidget").empty());

    kit::w8(0x800D80C8, 1);
    // Mode 1 is not a fight, so a box is made. Each round opens one and closes it through a
    // different button, reading the callback's address from the box as a button press would.
    for (uint32_t callback : {0x18u, 0x1Cu}) {
        rec().clear();
        kit::call(game::ShowGameMessage, text);
        ASSERT_EQ(args_of("NewTextWidget").size(), 1u);
        const auto a = args_of("NewTextWidget")[0];
        EXPECT_EQ(a[0], text);
        EXPECT_EQ(a[1], 150u);
        EXPECT_EQ(a[4], 1u);
        EXPECT_EQ(colours_, (std::vector<uint32_t>{225, 255, 50, 150}));
        // 0x800DE9A4 holds the open box. Closing must set it back to 0, which also leaves the
        // state the last call of this test needs: no box to destroy.
        EXPECT_EQ(kit::r32(0x800DE9A4), box_);
        EXPECT_EQ(kit::r32(box_ + 0x18), 0x8007766Cu);
        EXPECT_EQ(kit::r32(box_ + 0x1C), 0x8007766Cu);
        EXPECT_EQ(kit::r32(box_ + 0x30), 0u);
        EXPECT_EQ(kit::r32(box_ + 0x34), 0u);
        // Either button's callback frees the box.
        EXPECT_EQ(kit::call(kit::r32(box_ + callback), 0, box_).u32(), 0u);
        EXPECT_EQ(kit::r32(0x800DE9A4), 0u);
        EXPECT_EQ(args_of("WidgetListRemove"), (std::vector<std::vector<uint32_t>>{{0x80F90000, box_}}));
        EXPECT_EQ(args_of("Destroy"), (std::vector<std::vector<uint32_t>>{{box_, 3}}));
    }
    rec().clear();
    kit::call(game::CloseGameMessage, 0, 0);  // no box: unlinked, nothing destroyed
    EXPECT_TRUE(args_of("Destroy").empty());
}

TEST_F(MessageBoxTest, TheWrappersShowTheirText) {
    member(0, {10, 0, 10, 10, 5, 9, 5});
    member(2, {10, 0, 10, 30, 5, 5, 5});
    kit::call(game::LayHandsAndShow, party_, 0, 2);
    EXPECT_EQ(args_of("NewTextWidget").at(0).at(0), kMessageBuffer);
    EXPECT_EQ(buffer(), "member2 is unhurt");
    // Slot 1 is empty, so this shows a fixed text at its own address, whereas the call before
    // showed the message buffer. The recorder isn't cleared between them, so this box is entry 1.
    kit::call(game::HealWithHerbAndShow, party_, 0, 1);
    EXPECT_EQ(args_of("NewTextWidget").at(1).at(0), text(0x6D0));
}

}  // namespace
}  // namespace chartest
