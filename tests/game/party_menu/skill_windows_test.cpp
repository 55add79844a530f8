// The skill-item and skill-level windows: which rows they list, their frame, the refusal
// when nothing can be made, the goods tests, the answer texts, and what their confirm and
// details presses run (an empty list does nothing).
#include "party_menu_fixture.h"
#include "party_menu/hooks.h"
#include "memory/memory.h"

namespace partytest {
namespace {

class SkillWindowsTest : public PartyMenuTest {
protected:
    void SetUp() override {
        PartyMenuTest::SetUp();
        // Items 0..4 (ids 0x0501..0x0505) make armour rows 3..7; minimum ranks 0, 2, 5, 3, 1.
        const uint8_t ranks[5] = {0, 2, 5, 3, 1};
        for (uint32_t i = 0; i < 5; i++)
            skill_item(i, static_cast<uint16_t>(i), static_cast<uint8_t>(3 + i), static_cast<uint8_t>(40 + i), ranks[i]);
        // Potions id 2 + 2i, needing goods (i, 0, 1) and level i.
        for (uint32_t i = 0; i < 15; i++)
            skill_level(i, static_cast<uint8_t>(2 + 2 * i), {static_cast<uint8_t>(i), 0, 1}, static_cast<uint8_t>(i));
    }
    uint32_t open_skill_items(uint32_t slot) {
        kit::call(game::OpenSkillItemList, slot);
        const auto w = windows();
        return w.empty() ? 0 : w.back();
    }
    // A window of the given class as its creator makes it, with its list selecting row i.
    uint32_t skill_level_window(uint32_t slot) { return kit::call(game::func_80002E50, slot).u32(); }
};

TEST_F(SkillWindowsTest, SkillItemListShowsTheEntriesThePartyCanMake) {
    struct Case {
        const char* what;
        std::vector<uint16_t> held;  // item ids
        int8_t rank;
        std::vector<Row> rows;
    };
    const Case cases[] = {
        {"all goods, rank 3", {0x0501, 0x0502, 0x0503, 0x0504, 0x0505}, 3,
         {{"Armour 3", 0}, {"Armour 4", 1}, {"Armour 6", 3}, {"Armour 7", 4}}},
        {"two goods, rank 10", {0x0502, 0x0503}, 10, {{"Armour 4", 1}, {"Armour 5", 2}}},
        {"all goods, skill not available", {0x0501, 0x0502, 0x0503, 0x0504, 0x0505}, -1, {}},
        {"no goods", {}, 10, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        held_.clear();
        for (uint16_t id : c.held) held_[id] = 1;
        set_rank(1, 4, c.rank);
        rec().clear();
        const uint32_t window = kit::alloc(132);
        EXPECT_EQ(kit::call(game::func_80002A08, window, 1).u32(), window);
        EXPECT_EQ(kit::r32(window + game::mem::widget::vtable), game::mem::skill_item_vtable);
        EXPECT_EQ(kit::r32(window + game::mem::party_menu_window::member), 1u);
        EXPECT_EQ(rows(list_of(window)), c.rows);
        EXPECT_EQ(kit::call(game::CanUseSkillItems, 1).u32(), c.rows.empty() ? 0u : 1u);
    }
}

TEST_F(SkillWindowsTest, OpeningBuildsTheFrameOrShowsTheRefusal) {
    held_[0x0501] = 1;
    set_rank(0, 4, 0);
    const uint32_t window = open_skill_items(0);
    ASSERT_NE(window, 0u);
    EXPECT_EQ(windows(), std::vector<uint32_t>{window});
    EXPECT_EQ(args_of("PopupContents"), std::vector<uint32_t>{window});
    EXPECT_EQ(kit::r32(window + game::mem::party_menu_window::member), 0u);
    // Title at (23, 70) centred on x 93; list under it to x 163, 117 high; the pulse.
    const uint32_t title = children(window).at(0), list = list_of(window);
    EXPECT_EQ(args_of("WidgetAddTextLabel"), (std::vector<uint32_t>{window, text(0x738), 23, 70, 130, 80, 80, 255}));
    EXPECT_EQ(kit::rs16(title + game::mem::widget::x), 93 - kTitleWidth / 2);
    EXPECT_EQ(kit::rs16(title + game::mem::widget::y), 70);
    EXPECT_EQ(args_of("WidgetAddList"), (std::vector<uint32_t>{window, 5, 23, 80, 23, 80, 163, 197, 130, 80, 80, 255, 0}));
    EXPECT_EQ(args_of("ListSetHighlightPulse"), (std::vector<uint32_t>{list, 68, 42, 34, 255, 151, 141, 191, 255, 20}));
    EXPECT_EQ(children(window), (std::vector<uint32_t>{title, list}));
    EXPECT_EQ(count_of("NewTextWidget"), 0u);

    // Nothing to make: no window, the refusal text in white on a half-clear box.
    rec().clear();
    held_.clear();
    EXPECT_EQ(open_skill_items(2), window);
    EXPECT_EQ(count_of("PopupContents"), 0u);
    const auto refusal = args_of("NewTextWidget");
    ASSERT_EQ(refusal.size(), 5u);
    EXPECT_EQ(refusal[0], text(0x734));
    EXPECT_EQ(refusal[1], 150u);
    EXPECT_EQ(refusal[4], 1u);
    EXPECT_EQ(refusal_colours_, (std::vector<uint32_t>{0xE1E1E1FF, 0xE1E1E196}));
}

TEST_F(SkillWindowsTest, SkillLevelListHoldsThePotionsAtOrBelowTheLevel) {
    struct Case {
        uint8_t level;
        std::vector<Row> rows;
    };
    const Case cases[] = {
        {0, {{"Potion 2", 0}}},
        {2, {{"Potion 2", 0}, {"Potion 4", 1}, {"Potion 6", 2}}},
        {15, {}},  // filled below: all fifteen
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.level));
        set_level(2, 0, c.level);
        const uint32_t window = skill_level_window(2);
        EXPECT_EQ(kit::r32(window + game::mem::widget::vtable), game::mem::skill_level_vtable);
        EXPECT_EQ(windows().back(), window);
        if (c.level == 15)
            EXPECT_EQ(list_count(list_of(window)), 15u);
        else
            EXPECT_EQ(rows(list_of(window)), c.rows);
    }
    // No entry open to a level below every minimum.
    for (uint32_t i = 0; i < 15; i++) kit::w8(game::mem::skill_levels + 7 * i + 4, static_cast<uint8_t>(3 + i));
    set_level(2, 0, 2);
    EXPECT_EQ(list_count(list_of(skill_level_window(2))), 0u);
    const auto frame = args_of("WidgetAddList", 3);
    ASSERT_FALSE(frame.empty());
    EXPECT_EQ(frame[1], 15u);
    EXPECT_EQ(args_of("WidgetAddTextLabel", 3).at(1), text(0x718));
}

TEST_F(SkillWindowsTest, GoodsTests) {
    held_ = {{0x0900 + 30, 2}, {0x0900 + 31, 5}};
    struct Case {
        uint32_t count, position, result;
    };
    const Case cases[] = {
        {0, 32, 1},   // nothing needed: true even though not held
        {1, 32, 0},   // not held
        {3, 30, 0},   // 2 held
        {2, 30, 1},   // exactly enough
        {0x105, 31, 1},  // the count is a byte: 5
    };
    for (const Case& c : cases)
        EXPECT_EQ(kit::call(game::PartyHasGoods, c.count, c.position).u32(), c.result) << c.count << " of " << c.position;
    held_.clear();
    EXPECT_EQ(kit::call(game::PartyHasGoods, 0, 30).u32(), 1u);

    // HasEntryGoods asks bytes 3, 2, 1 against positions 32, 31, 30 and stops at the first lack.
    const uint32_t entry = kit::alloc(8);
    const uint8_t needs[4] = {0, 1, 1, 1};
    kit::write_bytes(entry, needs, 4);
    held_ = {{0x0900 + 30, 1}, {0x0900 + 31, 1}, {0x0900 + 32, 1}};
    rec().clear();
    EXPECT_EQ(kit::call(game::HasEntryGoods, entry).u32(), 1u);
    std::vector<uint32_t> asked;
    for (const auto& c : rec().calls_of("InventoryFind")) asked.push_back(c.args[1]);
    EXPECT_EQ(asked, (std::vector<uint32_t>{0x0900 + 32, 0x0900 + 31, 0x0900 + 30}));
    held_.erase(0x0900 + 32);
    rec().clear();
    EXPECT_EQ(kit::call(game::HasEntryGoods, entry).u32(), 0u);
    EXPECT_EQ(count_of("InventoryFind"), 1u);
}

TEST_F(SkillWindowsTest, TablesLookupsAndAnswerTexts) {
    EXPECT_EQ(kit::call(game::FindSkillLevelEntry, 2).u32(), game::mem::skill_levels);
    EXPECT_EQ(kit::call(game::FindSkillLevelEntry, 30).u32(), game::mem::skill_levels + 7 * 14);
    EXPECT_EQ(kit::call(game::FindSkillLevelEntry, 0x10A).u32(), game::mem::skill_levels + 7 * 4);  // the id is a byte
    EXPECT_EQ(kit::call(game::FindSkillLevelEntry, 3).u32(), 0u);

    struct Case {
        GameFunction f;
        bool second;  // the value is the second argument
        uint32_t value, offset;
    };
    const Case cases[] = {
        {game::PickGoodsLabel, true, 0, 0x730},  {game::PickGoodsLabel, true, 3, 0x730},
        {game::PickGoodsLabel, true, 4, 0x724},  {game::PickGoodsLabel, true, 0x103, 0x730},
        {game::func_800033C4, false, 3, 0x728},  {game::func_800033C4, false, 4, 0x71C},
        {game::func_80003404, false, 0, 0x72C},  {game::func_80003404, false, 255, 0x720},
    };
    for (const Case& c : cases) {
        const uint32_t got = c.second ? kit::call(c.f, 0x80E20000u, c.value).u32() : kit::call(c.f, c.value).u32();
        EXPECT_EQ(got, text(c.offset)) << std::hex << c.value << " wants " << c.offset;
    }
}

// The confirm press of the skill-level list: the potion of row 0 (id 2, needs goods 0, 0, 1).
TEST_F(SkillWindowsTest, BrewConfirm) {
    std::vector<uint32_t> hook_results;
    static std::vector<uint32_t>* results;
    results = &hook_results;
    game::hooks::set(game::hooks::party_menu::morva_ach_potion_brewed, [](uint8_t*, recomp_context* ctx) { results->push_back(static_cast<uint32_t>(ctx->gpr[reg::v0])); });
    set_level(3, 0, 15);
    struct Case {
        const char* what;
        bool goods;
        int32_t potions;  // held of id 0x1002; -1 none
        uint32_t brewed;  // BrewPotion's answer
        bool brews;
        uint32_t text;
    };
    const Case cases[] = {
        {"goods missing", false, -1, 1, false, 0x730},
        {"made", true, -1, 1, true, 0x72C},
        {"not made", true, -1, 0, true, 0x728},
        {"98 held", true, 98, 1, true, 0x72C},
        {"99 held: full", true, 99, 1, false, 0x728},
        {"150 held", true, 150, 1, false, 0x728},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        held_.clear();
        if (c.goods) held_ = {{0x0900 + 32, 1}};
        if (c.potions >= 0) held_[0x1002] = c.potions;
        brew_result_ = c.brewed;
        hook_results.clear();
        const uint32_t window = skill_level_window(3);
        rec().clear();
        EXPECT_EQ(kit::call(game::func_800031F4, window).u32(), 0u);
        EXPECT_EQ(boxes_shown(), (std::vector<std::vector<uint32_t>>{{window, text(c.text)}}));
        if (c.brews) {
            EXPECT_EQ(args_of("BrewPotion"), (std::vector<uint32_t>{party_, 3, 2}));
            EXPECT_EQ(hook_results, std::vector<uint32_t>{c.brewed});
        } else {
            EXPECT_EQ(count_of("BrewPotion"), 0u);
            EXPECT_TRUE(hook_results.empty());
        }
    }

    // An id from 4 up answers with the other texts.
    held_ = {{0x0900 + 30, 9}, {0x0900 + 31, 9}, {0x0900 + 32, 9}, {0x1008, 99}};
    const uint32_t window = skill_level_window(3);
    select(list_of(window), 3);  // id 8
    rec().clear();
    kit::call(game::func_800031F4, window);
    EXPECT_EQ(boxes_shown().at(0).at(1), text(0x71C));
}

TEST_F(SkillWindowsTest, PressesOnAnEmptyListOrNoListDoNothingOrClose) {
    held_ = {{0x0900 + 30, 9}, {0x0900 + 31, 9}, {0x0900 + 32, 9}, {0x0501, 1}};
    set_rank(0, 4, 10);
    const GameFunction presses[] = {game::func_800031F4, game::func_80003344, game::SkillItemListUse,
                                    game::SkillItemListShowCharacter};
    for (GameFunction press : presses) {
        // An empty list: a window whose member may make nothing.
        set_level(1, 0, 0);
        for (uint32_t i = 0; i < 15; i++) kit::w8(game::mem::skill_levels + 7 * i + 4, 20);
        const uint32_t window = skill_level_window(1);
        ASSERT_EQ(list_count(list_of(window)), 0u);
        const std::size_t shown = windows().size();
        rec().clear();
        EXPECT_EQ(kit::call(press, window).u32(), 0u);
        EXPECT_EQ(rec().names(), std::vector<std::string>{"WidgetGetSelectedEntry"});
        EXPECT_EQ(windows().size(), shown);
        EXPECT_EQ(kit::r8(window + game::mem::widget::state), 1u);
    }
    // Without a list the confirm presses close the window; the details presses do nothing.
    for (GameFunction press : presses) {
        const uint32_t window = kit::call(game::WidgetGroupInit, kit::call(game::operator_new, 132).u32()).u32();
        kit::w32(window + game::mem::party_menu_window::list, 0);
        rec().clear();
        kit::call(press, window);
        const bool closes = press == game::func_800031F4 || press == game::SkillItemListUse;
        EXPECT_EQ(kit::r8(window + game::mem::widget::state), closes ? 5u : 1u);
        EXPECT_TRUE(rec().calls().empty());
    }
}

TEST_F(SkillWindowsTest, DetailsAndCraftingOfTheSelectedRow) {
    // Potion details: a cleared temporary item of id 0x1000 | id, shown on its own screen.
    set_level(0, 0, 15);
    const uint32_t levels = skill_level_window(0);
    select(list_of(levels), 2);  // id 6
    rec().clear();
    kit::call(game::func_80003344, levels);
    EXPECT_EQ(rec().names(), (std::vector<std::string>{"WidgetGetSelectedEntry", "ItemKindSetup", "ItemDetailsScreen",
                                                       "FreeItemBuffers"}));
    const uint32_t item = args_of("ItemKindSetup").at(0);
    EXPECT_EQ(args_of("ItemKindSetup").at(1), 0x1006u);
    EXPECT_EQ(args_of("ItemDetailsScreen").at(1), item);
    EXPECT_EQ(args_of("FreeItemBuffers").at(0), item);
    EXPECT_EQ(windows().back(), args_of("ItemDetailsScreen").at(0));

    // Crafting: row of entry 3 (item 0x0504, armour row 6 id 0x0607, argument 43).
    held_ = {{0x0501, 1}, {0x0504, 1}};
    set_rank(2, 4, 3);
    const uint32_t items = open_skill_items(2);
    ASSERT_EQ(rows(list_of(items)), (std::vector<Row>{{"Armour 3", 0}, {"Armour 6", 3}}));
    select(list_of(items), 1);
    for (uint32_t result : {1u, 0u}) {
        craft_result_ = result;
        rec().clear();
        kit::call(game::SkillItemListUse, items);
        EXPECT_EQ(args_of("MechanicCraftItem"), (std::vector<uint32_t>{party_, 2, 0x0607, 0x0504, 43}));
        EXPECT_EQ(boxes_shown(), (std::vector<std::vector<uint32_t>>{{items, text(result ? 0x740 : 0x73C)}}));
    }
    // Details: a real armour item of row 6 on the stack, shown, then released; closing the
    // screen gives the heap back all it took.
    rec().clear();
    const uint32_t before = leaked();
    kit::call(game::SkillItemListShowCharacter, items);
    EXPECT_EQ(rec().names(), (std::vector<std::string>{"WidgetGetSelectedEntry", "InitItem",
                                                       "EquipmentDetailsScreen", "DestroyItem"}));
    const uint32_t record = args_of("InitItem").at(0);
    EXPECT_EQ(args_of("InitItem").at(1), 0x0607u);
    EXPECT_EQ(args_of("EquipmentDetailsScreen").at(1), record);
    EXPECT_EQ(args_of("DestroyItem").at(0), record);
    EXPECT_EQ(kit::r16(record), 0x0607u);
    EXPECT_EQ(kit::read_bytes(record + 0x24, 4), (std::vector<uint8_t>{16, 26, 0xFA, 46}));
    EXPECT_EQ(kit::r8(record + 0x17), 36);
    const uint32_t screen = args_of("EquipmentDetailsScreen").at(0);
    EXPECT_EQ(windows().back(), screen);
    kit::call(game::WidgetListRemove, window_list_, screen);
    kit::call(game::WidgetDestroy, screen, 1u);
    EXPECT_EQ(leaked(), before);
}

}  // namespace
}  // namespace partytest
