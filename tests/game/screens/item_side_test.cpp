// Item list sides with their own row order: the kind list and names, member rows first and by
// member from the current one; the highlighted row's price in both directions with the
// fair-price hook's registers; taking units off a row and adding items to a side.
#include <gtest/gtest.h>

#include "screens/hooks.h"
#include "game/screens/item_screens_fixture.h"

namespace kittest {
namespace {

constexpr uint32_t kKindOrder = 0x800DEA00, kFactor = 0x800DEA60;
constexpr uint32_t kC0 = 0x800CFBD0, kC1 = 0x800CFBD4, kSellBound = 0x800CFBD8, kBuyBound = 0x800CFBE8;

struct HookSeen {
    uint32_t a0, s0, v1;
    int calls;
} g_seen;

void price_probe(uint8_t*, recomp_context* ctx) {
    g_seen = {static_cast<uint32_t>(ctx->gpr[reg::a0]), static_cast<uint32_t>(ctx->gpr[reg::s0]),
              static_cast<uint32_t>(ctx->gpr[reg::v1]), g_seen.calls + 1};
    ctx->gpr[reg::v1] = static_cast<uint32_t>(ctx->gpr[reg::v1]) + 1;  // the hook's answer is the price
}

class ItemSideTest : public ItemScreensTest {
protected:
    ItemSideTest() { own_order_ = true; }
    void SetUp() override {
        ItemScreensTest::SetUp();
        kit::write_string(0x800CFBEC, "%d");
        kit::write_string(0x800CFBF0, "%d");
        kit::wf32(kSellBound, 2147483648.0f);
        kit::wf32(kBuyBound, 2147483648.0f);
        rec().at(0x800CC120, "QueueFree", 4, [](uint8_t*, recomp_context*) { return 1u; });
    }
    void TearDown() override {
        game::hooks::reset();
        ItemScreensTest::TearDown();
    }
    static void kind_order(const std::vector<uint16_t>& kinds) {
        uint32_t i = 0;
        for (uint16_t k : kinds) kit::w16(kKindOrder + 2 * i++, k);
        kit::w16(kKindOrder + 2 * i, 0);
    }
    static uint32_t row(uint32_t it, uint8_t quantity, uint8_t member) {
        return kit::call(game::ItemRowInit, kit::call(game::operator_new, 152).u32(), it, quantity, member).u32();
    }
    // The order of two rows as the sort sees them: the addresses of two array words.
    static int32_t order(uint32_t a, uint32_t b) {
        const uint32_t pair = kit::alloc(8, 8);
        kit::w32(pair, a);
        kit::w32(pair + 4, b);
        return static_cast<int32_t>(kit::call(game::func_8003504C, pair, pair + 4).u32());
    }
    uint32_t side_over(uint32_t c) {
        return kit::call(game::ItemListPanelInit, kit::call(game::operator_new, 0x9C).u32(), c, 0).u32();
    }
    static void set_highlight(uint32_t side, uint32_t i) {
        kit::w16(kit::r32(kit::r32(side + 0x80) + game::mem::widget::class_data) + game::mem::list_data::highlight, static_cast<uint16_t>(i));
    }
};

TEST_F(ItemSideTest, RowOrder) {
    party(4);
    kit::w8(kShown, 2);
    const uint32_t sword = item(0x0301, "Sword"), axe = item(0x0302, "Axe"), ring = item(0x0901, "Ring"),
                   cloak = item(0x0501, "Cloak"), ab = item(0x0303, "Ab"), ad = item(0x0304, "Ad");
    struct Case {
        const char* what;
        std::vector<uint16_t> kinds;
        uint32_t a, b;
        int32_t expected;
    } cases[] = {
        {"kinds by their place in the list", {5, 3}, cloak, sword, -1},
        {"the later kind after", {5, 3}, sword, cloak, 1},
        {"an unlisted kind after a listed one", {5, 3}, ring, sword, 1},
        {"a listed kind before an unlisted one", {5, 3}, sword, ring, -1},
        {"an empty list", {}, sword, cloak, 1},
        {"an empty list either way", {}, cloak, sword, 1},
        {"one kind: by name", {5, 3}, axe, sword, -1},
        {"one kind: the name comparison's answer", {5, 3}, ad, ab, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kind_order(c.kinds);
        EXPECT_EQ(static_cast<int32_t>(kit::call(game::func_80034E50, c.a, c.b).u32()), c.expected);
        EXPECT_EQ(order(row(c.a, 1, 255), row(c.b, 1, 255)), c.expected) << "two pooled rows";
    }
    kind_order({9, 5, 3});
    // Equipped before pooled, whatever the kinds.
    EXPECT_EQ(order(row(sword, 1, 0), row(ring, 1, 255)), -1);
    EXPECT_EQ(order(row(ring, 1, 255), row(sword, 1, 0)), 1);
    // Equipped rows by member, members below the current one (2) counting 4 more.
    EXPECT_EQ(order(row(sword, 1, 2), row(sword, 1, 3)), -1);
    EXPECT_EQ(order(row(sword, 1, 0), row(sword, 1, 3)), 1);
    EXPECT_EQ(order(row(sword, 1, 1), row(sword, 1, 0)), 1);
    // One member's rows by their items.
    EXPECT_EQ(order(row(ring, 1, 1), row(sword, 1, 1)), -1);
}

TEST_F(ItemSideTest, PriceBothWaysThroughTheHook) {
    party(1);
    game::hooks::set(game::hooks::screens::morva_fair_price, price_probe);
    kit::wf32(kC0, 1.0f);
    kit::wf32(kC1, 0.5f);
    struct Case {
        const char* what;
        bool selling;
        uint16_t base;
        float factor;
        uint32_t game_price;
    } cases[] = {
        {"buying adds the factor", false, 100, 0.25f, 125},
        {"selling by the two constants", true, 100, 0.25f, 37},
        {"a price of 70000 keeps its low 16 bits", false, 56000, 0.25f, 4464},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const uint32_t sword = item(0x0301, "Sword");
        kit::w16(sword + 0x0A, c.base);
        const uint32_t goods = container({{sword, 1}});
        kit::w32(kStock, c.selling ? container({}) : goods);
        kit::wf32(kFactor, c.factor);
        const uint32_t side = side_over(goods);
        g_seen = {};
        EXPECT_EQ(kit::call(game::func_800357A0, side).u32(), c.game_price + 1) << "the hook's v1 is the price";
        EXPECT_EQ(g_seen.calls, 1);
        EXPECT_EQ(g_seen.a0, sword);
        EXPECT_EQ(g_seen.s0, c.selling ? 1u : 0u);
        EXPECT_EQ(g_seen.v1, c.game_price);
        EXPECT_EQ(kit::r32(side + 0x8C), sword);
    }
    // Without a highlighted row: 0 and no hook.
    kit::w32(kStock, 0);
    const uint32_t empty = side_over(container({}));
    g_seen = {};
    EXPECT_EQ(kit::call(game::func_800357A0, empty).u32(), 0u);
    EXPECT_EQ(g_seen.calls, 0);
}

TEST_F(ItemSideTest, TakingAndAddingUnits) {
    party(1);
    kind_order({3});
    const uint32_t apple = item(0x0301, "Apple"), bread = item(0x0302, "Bread"), corn = item(0x0303, "Corn");
    const uint32_t c = container({{apple, 2}, {bread, 1}, {corn, 2}});
    const uint32_t side = side_over(c);
    ASSERT_EQ(rows_of(side).size(), 3u);
    const uint32_t first = rows_of(side)[0];
    // One of two: the row stays and shows 1.
    set_highlight(side, 0);
    EXPECT_EQ(kit::call(game::func_80035A24, side, 1).u32(), 1u);
    EXPECT_EQ(text_of(kit::call(ifn::row_quantity, first).u32()), "1");
    // Three of what is left: the row goes on the free queue as a widget, the rest move down and
    // the highlight stays where it was.
    set_highlight(side, 0);
    const uint32_t entries = kit::r32(kit::r32(kit::r32(side + 0x80) + game::mem::widget::class_data) + game::mem::list_data::entries);
    rec().clear();
    EXPECT_EQ(kit::call(game::func_80035A24, side, 3).u32(), 1u);
    ASSERT_EQ(rec().calls_of("QueueFree").size(), 1u);
    EXPECT_EQ(rec().calls_of("QueueFree")[0].args, (std::vector<uint32_t>{kFreeQueue, entries, 6, 0}));
    ASSERT_EQ(rows_of(side).size(), 2u);
    EXPECT_EQ(kit::r16(rows_of(side)[0] + game::mem::widget::half_5e), 0x0302);
    EXPECT_EQ(highlight_of(side), 0u);
    set_highlight(side, 1);
    kit::call(game::func_80035A24, side, 5);
    EXPECT_EQ(rows_of(side).size(), 1u);
    EXPECT_EQ(highlight_of(side), 1u) << "one past the last row, as the game leaves it";

    // Held once: a new row even beside one of the same item.
    EXPECT_EQ(kit::call(game::ItemSideAddItem, side, 0x0302, 1, 255).u32(), 1u);
    EXPECT_EQ(rows_of(side).size(), 2u);
    // Held twice: the last row of the item (searching from the end) shows the count.
    places_[0][2].second = 2;
    kit::call(game::ItemListAddRow, side, corn, 1, 255);
    kit::call(game::ItemListAddRow, side, corn, 1, 255);
    const auto rows = rows_of(side);
    EXPECT_EQ(kit::call(game::ItemSideAddItem, side, 0x0303, 1, 255).u32(), 1u);
    EXPECT_EQ(rows_of(side).size(), rows.size());
    const uint32_t last = kit::call(ifn::row_quantity, rows.back()).u32();
    EXPECT_EQ(text_of(last), "2");
    EXPECT_EQ(kit::r16(last + game::mem::widget::half_5e), 2);
    EXPECT_EQ(text_of(kit::call(ifn::row_quantity, rows[rows.size() - 2]).u32()), "1");
    // An item the owner does not hold: 0, nothing added.
    EXPECT_EQ(kit::call(game::ItemSideAddItem, side, 0x0399, 1, 255).u32(), 0u);
    EXPECT_EQ(rows_of(side).size(), rows.size());
}

// The action button on the party's list. The character rules are doubles that change the
// inventory as the game's would; the panels the refresh reaches are recorded.
class ItemActionTest : public ItemSideTest {
protected:
    void SetUp() override {
        ItemSideTest::SetUp();
        members_ = party(2);
        kit::w32(members_[0].record + 4, kit::alloc_string("Ada"));
        kit::w32(members_[1].record + 4, kit::alloc_string("Bo"));
        kind_order({3, 5, 7, 16});
        plant_main_count(600);
        set_text(554, "%s stays with %s");
        kit::w32(kItemDb, kit::alloc(0x20, 8));
        const uint32_t block = kit::alloc(0xD80, 8);
        kit::write_string(block + 0xD6A, "Blade");
        kit::w32(kit::r32(kItemDb) + 0x18, block);
        // The open window's screen record: member panel +0x80, member strip +0x88.
        const uint32_t window = kit::alloc(0x80, 8), data = kit::alloc(8, 8);
        screen_ = kit::alloc(0x90, 8);
        kit::w32(window + game::mem::widget::class_data, data);
        kit::w32(data + 4, screen_);
        kit::w32(screen_ + 0x80, 0x80E70000);
        kit::w32(screen_ + 0x88, 0x80E70100);
        kit::w32(kCurrentWindow, window);
        rec().at(0x80044E34, "Refuse", 5, [](uint8_t*, recomp_context*) { return 0u; });
        rec().at(0x80044C80, "FinishTextWidget", 12);
        for (const auto& [a, name] : {std::pair<uint32_t, const char*>{0x8003E374, "EquipDollRefresh"},
                                      {0x8003BE5C, "RefreshCharacterPanel"}, {0x8003159C, "UpdateChildPanels"},
                                      {0x80076140, "UnequipArmour"}, {0x80076278, "UnequipShield"},
                                      {0x80074678, "WornSlotOf"}, {0x80076558, "UnequipWorn"},
                                      {0x800753F0, "QueueCombatUse"}, {0x8006FE34, "UsePotion"}})
            rec().at(a, name, 4, [this](uint8_t*, recomp_context*) { return answer_; });
        rec().at(0x800763B0, "UnequipWeapon", 2, [this](uint8_t*, recomp_context*) {
            if (answer_ == 0) give_back(taken_off_);
            return answer_;
        });
        rec().at(0x80072028, "FindEquippedItem", 2, [this](uint8_t*, recomp_context* ctx) {
            return records_.at(kit::arg_u32(ctx, 1) & 0xFFFF);
        });
        // Equipping: the item leaves the inventory, the one given up (if any) comes back.
        rec().at(0x800754E0, "EquipFromInventory", 4, [this](uint8_t*, recomp_context* ctx) {
            if (answer_ != 0) return answer_;
            auto& places = places_[next_container_ - 1];
            places[kit::arg_u32(ctx, 2)].second--;
            if (given_ != 0) {
                kit::w16(kit::arg_u32(ctx, 3), given_);
                give_back(given_);
            }
            return 0u;
        });
        rec().clear();
    }
    void give_back(uint16_t id) {
        for (auto& p : places_[next_container_ - 1])
            if (kit::r16(p.first) == id) {
                p.second++;
                return;
            }
        places_[next_container_ - 1].push_back({records_.at(id), 1});
    }
    // The main text table's count, kept before its first text as the loader leaves it.
    void plant_main_count(uint32_t count) {
        const uint32_t block = kit::alloc(16, 8);
        kit::w8(block, static_cast<uint8_t>(count >> 8));
        kit::w8(block + 1, static_cast<uint8_t>(count));
        kit::w8(block + 2, 2);
        kit::write_string(block + 3, "T0");
        kit::w32(texts_, block + 3);
    }
    uint32_t record(uint16_t id, const std::string& name) {
        const uint32_t r = item(id, name);
        records_[id] = r;
        return r;
    }
    uint32_t side_of(uint32_t c) {
        return kit::call(game::ItemListPanelInit, kit::call(game::operator_new, 0x9C).u32(), c, kDoll).u32();
    }
    uint32_t act(uint32_t side) {
        kit::w32(kOneAction, 0);
        return kit::call(game::func_80035FA0, side).u32();
    }
    uint32_t index_of_row(uint32_t side, uint16_t id, bool equipped) {
        const auto rows = rows_of(side);
        for (uint32_t i = 0; i < rows.size(); i++)
            if (kit::r16(rows[i] + game::mem::widget::half_5e) == id && (kit::r8(rows[i] + 0x81) != 255) == equipped) return i;
        return 0xFFFF;
    }
    std::vector<std::string> refusals() {
        std::vector<std::string> out;
        for (const auto& c : rec().calls_of("Refuse")) out.push_back(kit::read_string(c.args[0]));
        return out;
    }
    static constexpr uint32_t kItemDb = 0x800E2B80, kCurrentWindow = 0x800D9558, kOneAction = 0x800DEA20;
    static constexpr uint32_t kScreenKind = 0x800D9550, kCombatState = 0x800D9454, kDoll = 0x80E70200;
    std::vector<Member> members_;
    std::map<uint32_t, uint32_t> records_;
    uint32_t answer_ = 0, screen_ = 0;
    uint16_t given_ = 0, taken_off_ = 0;
};

TEST_F(ItemActionTest, OneActionAFrameAndCombatTurns) {
    const uint32_t sword = record(0x0301, "Sword");
    carry(members_[0], sword, {}, {});
    const uint32_t side = side_of(container({{record(0x0501, "Mail"), 1}}));
    ASSERT_EQ(rows_of(side).size(), 2u);
    set_highlight(side, index_of_row(side, 0x0301, true));
    answer_ = 5;  // the rule refuses: nothing changes, the refresh runs
    EXPECT_EQ(act(side), 0u);
    EXPECT_EQ(rec().calls_of("WornSlotOf").size(), 1u);
    EXPECT_EQ(rec().calls_of("EquipDollRefresh").at(0).args, (std::vector<uint32_t>{kDoll, members_[0].record, 0, 0}));
    EXPECT_EQ(rec().calls_of("UpdateChildPanels").at(0).args[0], 0x80E70100u);
    rec().clear();
    EXPECT_EQ(kit::call(game::func_80035FA0, side).u32(), 0u);
    EXPECT_TRUE(rec().calls().empty()) << "a second action in the same frame does nothing";

    // In combat only the acting member acts: member 1 acts, the page shows member 0.
    kit::w8(kScreenKind, 3);
    const uint32_t fight = kit::alloc(0x30, 8), acting = kit::alloc(0x24, 8);
    kit::w32(0x800E0BF0, fight);
    kit::w32(fight + 0x2C, acting);
    kit::w8(acting + 0x20, 1);
    kit::w8(kShown, 0);
    for (const auto& [equipped, text] : {std::pair<bool, const char*>{true, "T490"}, {false, "T489"}}) {
        rec().clear();
        set_highlight(side, index_of_row(side, equipped ? 0x0301 : 0x0501, equipped));
        EXPECT_EQ(act(side), 0u);
        EXPECT_EQ(refusals(), std::vector<std::string>{text});
        EXPECT_TRUE(rec().calls_of("EquipDollRefresh").empty());
    }
    // The acting member's own row goes through.
    kit::w8(acting + 0x20, 0);
    rec().clear();
    set_highlight(side, index_of_row(side, 0x0301, true));
    act(side);
    EXPECT_TRUE(refusals().empty());
    EXPECT_EQ(rec().calls_of("WornSlotOf").size(), 1u);
}

TEST_F(ItemActionTest, TakingOffItems) {
    const uint32_t blade = record(0x0701, "Blade");
    carry(members_[0], blade, {}, {});
    const uint32_t c = container({});
    taken_off_ = 0x0701;
    const uint32_t side = side_of(c);
    // The particular character keeps its kind-7 item: text 554, nothing changes.
    kit::w16(members_[0].record, 0x205);
    kit::w8(0x800E28D0, 5);
    set_highlight(side, index_of_row(side, 0x0701, true));
    act(side);
    EXPECT_EQ(refusals(), std::vector<std::string>{"Blade stays with Ada"});
    EXPECT_TRUE(rec().calls_of("UnequipWeapon").empty());
    EXPECT_EQ(rows_of(side).size(), 1u);
    // Anyone else takes it off: back among the pooled rows.
    kit::w16(members_[0].record, 0x100);
    rec().clear();
    act(side);
    EXPECT_EQ(rec().calls_of("UnequipWeapon").at(0).args, (std::vector<uint32_t>{kit::r32(kParty), 0}));
    ASSERT_EQ(rows_of(side).size(), 1u);
    EXPECT_EQ(kit::r8(rows_of(side)[0] + 0x81), 255) << "the row is pooled now";
    EXPECT_EQ(kit::r16(side + 0x98), 0u);
}

TEST_F(ItemActionTest, EquippingOverAnItemSendsItBackAndTheHighlightFollows) {
    const uint32_t sword = record(0x0301, "Sword"), axe = record(0x0302, "Axe");
    carry(members_[0], sword, {}, {});
    const uint32_t side = side_of(container({{axe, 2}}));
    ASSERT_EQ(rows_of(side).size(), 2u);
    const uint32_t h = index_of_row(side, 0x0302, false);
    set_highlight(side, h);
    given_ = 0x0301;
    act(side);
    ASSERT_EQ(rec().calls_of("EquipFromInventory").size(), 1u);
    EXPECT_EQ(rec().calls_of("EquipFromInventory")[0].args[1], 0u);
    // The axe is worn, one axe and the sword are pooled; the member row comes first.
    const auto rows = rows_of(side);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(index_of_row(side, 0x0302, true), 0u);
    EXPECT_NE(index_of_row(side, 0x0301, false), 0xFFFFu);
    EXPECT_EQ(index_of_row(side, 0x0301, true), 0xFFFFu);
    EXPECT_EQ(kit::r16(side + 0x98), 1u);
    EXPECT_EQ(highlight_of(side), h) << "the next row holds the sword: the highlight stays";
    // Nothing given up: the new member row pushes the pooled axe down, and the highlight
    // moves onto it.
    carry(members_[0], 0, {}, {});
    given_ = 0;
    const uint32_t plain = side_of(container({{axe, 2}}));
    set_highlight(plain, 0);
    act(plain);
    ASSERT_EQ(rows_of(plain).size(), 2u);
    EXPECT_EQ(index_of_row(plain, 0x0302, true), 0u);
    EXPECT_EQ(highlight_of(plain), 1u) << "onto the next row of the same item";
}

TEST_F(ItemActionTest, ReadingInAFight) {
    const uint32_t c = container({{record(0x1004, "Tome"), 1}, {record(0x1002, "Leaf"), 1}});
    const uint32_t side = side_of(c);
    kit::w8(kCombatState, 14);
    set_highlight(side, index_of_row(side, 0x1004, false));
    act(side);
    ASSERT_EQ(rec().calls_of("FinishTextWidget").size(), 1u);
    const auto a = rec().calls_of("FinishTextWidget")[0].args;
    EXPECT_EQ(kit::read_string(a[0]), "T488");
    EXPECT_EQ((std::vector<uint32_t>(a.begin() + 1, a.end())),
              (std::vector<uint32_t>{200, 64, 255, 255, 255, 255, 50, 50, 50, 150, 1}));
    EXPECT_TRUE(rec().calls_of("QueueCombatUse").empty());
    rec().clear();
    set_highlight(side, index_of_row(side, 0x1002, false));
    act(side);
    EXPECT_EQ(rec().calls_of("QueueCombatUse").size(), 1u);
    EXPECT_EQ(rows_of(side).size(), 2u) << "queued, not used yet";
}

// Result codes of item handlers from the cartridge, the asset folder or mods: a code whose
// text lies past the main table's count shows nothing.
TEST_F(ItemActionTest, ResultCodesPastTheTextTable) {
    const uint32_t c = container({{record(0x0302, "Axe"), 1}});
    plant_main_count(150);
    const struct {
        uint32_t code;
        std::vector<std::string> shown;
    } cases[] = {{1, {"T96"}}, {54, {"T149"}}, {55, {}}, {200, {}}, {0xFFFFFFFF, {}}, {0xFFFFFFA1, {}}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.code);
        const uint32_t side = side_of(c);
        rec().clear();
        answer_ = k.code;
        set_highlight(side, 0);
        act(side);
        EXPECT_EQ(refusals(), k.shown);
        EXPECT_EQ(rows_of(side).size(), 1u);
    }
    answer_ = 0;
    const uint32_t side = side_of(c);
    act(side);
    EXPECT_EQ(index_of_row(side, 0x0302, true), 0u) << "code 0 equips";
}

}  // namespace
}  // namespace kittest
