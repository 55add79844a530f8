// Item list sides with their own row order: the kind list and names, member rows first and by
// member from the current one; the highlighted row's price in both directions with the
// fair-price hook's registers; taking units off a row and adding items to a side.
#include <gtest/gtest.h>

#include "hooks/hooks.h"
#include "item_screens_fixture.h"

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
        kit::w16(kit::r32(kit::r32(side + 0x80) + wf::class_data) + ld::highlight, static_cast<uint16_t>(i));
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
    game::hooks::Hooks h = game::hooks::get();
    h.morva_fair_price = price_probe;
    game::hooks::set(h);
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
    const uint32_t entries = kit::r32(kit::r32(kit::r32(side + 0x80) + wf::class_data) + ld::entries);
    rec().clear();
    EXPECT_EQ(kit::call(game::func_80035A24, side, 3).u32(), 1u);
    ASSERT_EQ(rec().calls_of("QueueFree").size(), 1u);
    EXPECT_EQ(rec().calls_of("QueueFree")[0].args, (std::vector<uint32_t>{kFreeQueue, entries, 6, 0}));
    ASSERT_EQ(rows_of(side).size(), 2u);
    EXPECT_EQ(kit::r16(rows_of(side)[0] + wf::half_5e), 0x0302);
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
    EXPECT_EQ(kit::r16(last + wf::half_5e), 2);
    EXPECT_EQ(text_of(kit::call(ifn::row_quantity, rows[rows.size() - 2]).u32()), "1");
    // An item the owner does not hold: 0, nothing added.
    EXPECT_EQ(kit::call(game::ItemSideAddItem, side, 0x0399, 1, 255).u32(), 0u);
    EXPECT_EQ(rows_of(side).size(), rows.size());
}

}  // namespace
}  // namespace kittest
