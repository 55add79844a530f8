// Item rows and the item list panel: a row's parts and layout by quantity and member, its clip
// test, the fatal null item; the panel's rows from four full members and a container in the
// shown member's order, its room, the stock and chest cases, the empty list, finding, selecting
// and taking items, and the details window that C-down opens by the row's kind, driven through
// the window list to its end.
#include <gtest/gtest.h>

#include "game/screens/item_screens_fixture.h"

namespace kittest {
namespace {

// Calls the game's own row, panel and details functions on planted items and reads the resulting
// widgets back from game memory. The fixtures build on each other: the first makes single rows,
// the next fills a party and builds panels whose rows come from that party and a container, and
// the last opens a details window from a panel's highlighted row. They share a heap baseline taken
// once setup is done, so a leak check counts only what a test allocates afterwards. Globals such
// as the shown member and the stock container must be written before a panel is built, because its
// rows are made and ordered then.
class ItemRowTest : public ItemScreensTest {
protected:
    void SetUp() override {
        ItemScreensTest::SetUp();
        item_pictures({{0x0100, 500}, {0x0101, 501}, {0x0102, 502}, {0x0103, 503}, {0x0104, 504}, {0x0105, 505},
                       {0x0106, 506}, {0x0107, 507}, {0x0108, 508}, {0x0109, 509}, {0x0A01, 510}, {0x0A02, 511}});
        party(4);
        // Taken last, so the pictures and the party planted above are part of the baseline and do
        // not count as leaks.
        heap_start_ = heap_used();
    }
    static uint32_t row(uint32_t it, uint8_t quantity, uint8_t member) {
        // The init function builds the row in the 152 bytes just allocated and returns its
        // address. Quantity 0 means no quantity label and member 255 means a container row, which
        // has no portrait.
        return kit::call(game::ItemRowInit, kit::call(game::operator_new, 152).u32(), it, quantity, member).u32();
    }
    // The default clip runs from 100 to 200 vertically; the tests below choose their y values
    // against it.
    static void place_row(uint32_t r, int16_t x, int16_t y, int16_t top = 100, int16_t bottom = 200) {
        kit::call(game::WidgetSetPosition, r, static_cast<uint32_t>(x), static_cast<uint32_t>(y));
        kit::w16(r + game::mem::widget::clip_top, static_cast<uint16_t>(top));
        kit::w16(r + game::mem::widget::clip_left, 10);
        kit::w16(r + game::mem::widget::clip_right, 300);
        kit::w16(r + game::mem::widget::clip_bottom, static_cast<uint16_t>(bottom));
    }
    void destroy(uint32_t w) {
        // Destroys through the widget's own vtable, so the same helper serves rows and panels: the
        // function address is the second word of the entry at +8.
        kit::call(kit::r32(kit::r32(w + game::mem::widget::vtable) + 8 + 4), w, 3);
        EXPECT_EQ(leaked_after_drain(), 0u);
    }
};

TEST_F(ItemRowTest, PartsAndLayoutByQuantityAndMember) {
    // name_x is the name's offset from the row's x. It depends on the quantity label alone: 30
    // without one, 42 with one, whether or not there is a portrait.
    const struct {
        uint8_t quantity, member;
        int name_x;
        bool portrait, label;
    } cases[] = {{0, 255, 30, false, false}, {3, 255, 42, false, true}, {0, 1, 30, true, false}, {12, 2, 42, true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "quantity " << int(c.quantity) << " member " << int(c.member));
        const uint32_t it = item(0x0103, "Dagger");
        const uint32_t r = row(it, c.quantity, c.member);
        EXPECT_EQ(kit::r16(r + game::mem::widget::half_5e), 0x0103);
        EXPECT_EQ(kit::call(ifn::row_item, r).u32(), it);
        const uint32_t portrait = kit::call(ifn::row_portrait, r).u32();
        const uint32_t label = kit::call(ifn::row_quantity, r).u32();
        // Asserted rather than expected, because the checks below read through these addresses.
        ASSERT_EQ(portrait != 0, c.portrait) << "slot 15: 0 for a container row";
        ASSERT_EQ(label != 0, c.label);
        if (c.portrait) {
            // The same halfword serves each widget differently: the item id on the row, the member
            // on the portrait, the quantity on the label.
            EXPECT_EQ(kit::r16(portrait + game::mem::widget::half_5e), c.member);
            // For member 1 this is 300 + 256 + 1 = 557.
            EXPECT_EQ(id_of(kit::r32(portrait + game::mem::widget::image)), 300 + 0x100 + c.member) << "the member's own picture";
        }
        if (c.label) {
            EXPECT_EQ(kit::r16(label + game::mem::widget::half_5e), c.quantity);
            EXPECT_EQ(text_of(label), std::to_string(c.quantity));
        }
        EXPECT_EQ(id_of(kit::r32(kit::r32(r + 0x88) + game::mem::widget::image)), 503) << "the item's picture";
        place_row(r, 40, 120);
        // Position, clip and colour are set on the row alone; row_update then hands them on to the
        // parts, so it has to run before the parts are checked.
        kit::call(game::WidgetSetColour, r, 1, 2, 3, 4);
        kit::call(ifn::row_update, r);
        const uint32_t name = kit::r32(r + 0x90);
        EXPECT_EQ(text_of(name), "Dagger");
        EXPECT_EQ(kit::rs16(name + game::mem::widget::x), 40 + c.name_x);
        EXPECT_EQ(kit::rs16(r + 0x96), 180);
        // With the row at x 40 the portrait sits at 40, the picture at 53 and the label at 66. The
        // picture does not move left when the portrait is missing.
        EXPECT_EQ(kit::rs16(kit::r32(r + 0x88) + game::mem::widget::x), 53);
        EXPECT_EQ(kit::r8(name + game::mem::widget::red), 1) << "the name takes the row's colour";
        EXPECT_EQ(kit::r8(name + game::mem::widget::alpha), 4);
        if (c.portrait) { EXPECT_EQ(kit::rs16(portrait + game::mem::widget::x), 40); }
        if (c.label) { EXPECT_EQ(kit::rs16(label + game::mem::widget::x), 66); }
        EXPECT_EQ(kit::rs16(name + game::mem::widget::clip_top), 100) << "the row's clip";
        destroy(r);
    }
}

// Drawn while y < clip bottom and y + 28 > clip top.
TEST_F(ItemRowTest, DrawnOnlyInsideTheClip) {
    record_draws();
    const uint32_t r = row(item(0x0100), 2, 255);
    // With the clip at 100 to 200, y 72 ends exactly at 100 and is out, while 73 reaches 101 and
    // is in. At the bottom 199 is still in and 200 is out.
    const struct {
        int16_t y;
        bool drawn;
    } cases[] = {{72, false}, {73, true}, {150, true}, {199, true}, {200, false}};
    for (const auto& c : cases) {
        place_row(r, 40, c.y);
        // The render call returns the end of the draw commands, so an end equal to the start means
        // nothing was drawn.
        const uint32_t end = kit::call(ifn::row_render, r, kGfx, 0, 0, 320, 240).u32();
        EXPECT_EQ(end != kGfx, c.drawn) << "y " << c.y;
    }
    destroy(r);
}

TEST_F(ItemRowTest, AnIdWithoutAPictureMakesNoPictureAndANullItemStopsTheGame) {
    const uint32_t r = row(item(0x0305), 0, 255);
    EXPECT_EQ(kit::r32(r + 0x88), 0u) << "kind 3 has no picture: none is loaded";
    place_row(r, 40, 120);
    kit::call(ifn::row_update, r);
    // 40 + 30: the name keeps its usual place even when there is no picture beside it.
    EXPECT_EQ(kit::rs16(kit::r32(r + 0x90) + game::mem::widget::x), 70);
    destroy(r);
    // Allocated outside the guarded call, so the crash can only come from building the row with
    // item 0.
    const uint32_t mem = kit::call(game::operator_new, 152).u32();
    EXPECT_TRUE(kit::crashed([&] { kit::call(game::ItemRowInit, mem, 0, 0, 255); }).has_value());
}

class ItemListTest : public ItemRowTest {
protected:
    // Four members, each with a hand item, a pair and 17 listed items (two past the 15 shown).
    void full_party() {
        members_ = party(4);
        for (uint32_t k = 0; k < 4; k++) {
            std::vector<uint32_t> listed;
            // Each member gets a block of 0x20 ids, so 17 items never run into the next member's
            // and (id - 0x0200) % 0x20 gives the item's index back. Member 2, for example, holds
            // 0x0240 to 0x0250.
            for (uint32_t i = 0; i < 17; i++) listed.push_back(item(static_cast<uint16_t>(0x0200 + 0x20 * k + i)));
            carry(members_[k], item(static_cast<uint16_t>(0x0500 + k)),
                  {item(static_cast<uint16_t>(0x0600 + k)), item(static_cast<uint16_t>(0x0610 + k))}, listed);
        }
    }
    uint32_t panel(uint32_t container, uint32_t flag = 0) {
        return kit::call(game::ItemListPanelInit, kit::call(game::operator_new, 156).u32(), container, flag).u32();
    }
    static std::vector<int> members_of(uint32_t p) {
        std::vector<int> out;
        // Byte +0x81 of a row is its member, 255 for a container row.
        for (uint32_t r : rows_of(p)) out.push_back(kit::r8(r + 0x81));
        return out;
    }
    std::vector<Member> members_;
};

TEST_F(ItemListTest, FourFullMembersFromTheShownOneThenTheContainer) {
    full_party();
    kit::w8(kShown, 2);
    // Place 1 is empty: it counts towards the panel's room but makes no row. That gives room for
    // 76 and 75 rows, leaving one place free for the check at the end.
    const uint32_t c = container({{item(0x0A02), 5}, {0, 0}, {item(0x0A01), 0}, {item(0x0A03), 9}});
    const uint32_t p = panel(c);
    EXPECT_EQ(capacity_of(p), 18u * 4 + 4) << "room for 18 rows a member and every place";
    const auto rows = rows_of(p);
    ASSERT_EQ(rows.size(), 72u + 3);
    // Halfword +0x98 counts the member rows only; the three container rows are not in it.
    EXPECT_EQ(kit::r16(p + 0x98), 72u);
    std::vector<int> expected;
    // One hand item, a pair and 15 listed items make 18 rows a member.
    for (int k : {2, 3, 0, 1}) expected.insert(expected.end(), 18, k);
    expected.insert(expected.end(), 3, 255);
    EXPECT_EQ(members_of(p), expected) << "member 0 sorts as 4 with start 2";
    for (uint32_t r : rows) {
        const uint16_t id = kit::r16(r + game::mem::widget::half_5e);
        if (id >= 0x0200 && id < 0x0300) { EXPECT_LT((id - 0x0200) % 0x20, 15) << "only the first 15 listed items"; }
    }
    // Container rows: by id here, each with its place and quantity.
    const struct {
        uint16_t id;
        uint8_t place, quantity;
    } tail[] = {{0x0A01, 2, 0}, {0x0A02, 0, 5}, {0x0A03, 3, 9}};
    for (uint32_t i = 0; i < 3; i++) {
        // Container rows start after the 4 * 18 member rows. 0x0A01 sorts first here but still
        // carries 2, its place in the container, not its position in the list.
        const uint32_t r = rows[72 + i];
        EXPECT_EQ(kit::r16(r + game::mem::widget::half_5e), tail[i].id);
        EXPECT_EQ(kit::r8(r + game::mem::widget::byte_5c), tail[i].place);
        EXPECT_EQ(kit::r8(r + 0x80), tail[i].quantity);
    }
    // The list is full: one more row is refused, the member count unchanged, nothing leaked.
    const uint32_t before = heap_used();
    const uint32_t extra = item(0x0104);
    // The row is added for member 0, so the member count rises from 72 to 73; the refused call
    // after it must leave both counts alone.
    EXPECT_EQ(kit::call(game::ItemListAddRow, p, extra, 1, 0).u32(), 1u) << "the last free place";
    EXPECT_EQ(kit::call(game::ItemListAddRow, p, extra, 1, 0).u32(), 0u);
    EXPECT_EQ(kit::r16(p + 0x98), 73u);
    EXPECT_EQ(rows_of(p).size(), 76u);
    (void)before;
    EXPECT_NE(kit::r32(p + 0x7C), 0u) << "the party's panel has its caption";
    EXPECT_EQ(id_of(kit::r32(kit::r32(p + 0x7C) + game::mem::widget::image)), 235);
    // The leak check in here also covers the refused call: a row built and then dropped would show
    // up.
    destroy(p);
}

// The listed items come from the item list the character's word +0x28 points to, as many as
// its count says; an empty slot makes no row and each row keeps its slot.
TEST_F(ItemListTest, ListedItemsComeFromTheCharactersItemList) {
    members_ = party(1);
    carry(members_[0], 0, {}, {item(0x0201), 0, item(0x0202), item(0x0203)});
    // Four slots are planted and the count is cut to 3, so 0x0203 must not appear. Slot 1 is
    // empty, which leaves two rows, from slots 0 and 2.
    kit::w8(members_[0].list + 4, 3);  // the fourth is past the count
    const uint32_t p = panel(container({}));
    const auto rows = rows_of(p);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(kit::r16(p + 0x98), 2u);
    EXPECT_EQ(kit::r16(rows[0] + game::mem::widget::half_5e), 0x0201);
    EXPECT_EQ(kit::r8(rows[0] + game::mem::widget::byte_5c), 0);
    EXPECT_EQ(kit::r16(rows[1] + game::mem::widget::half_5e), 0x0202);
    EXPECT_EQ(kit::r8(rows[1] + game::mem::widget::byte_5c), 2);
    destroy(p);
}

TEST_F(ItemListTest, StockShowsQuantitiesOnlyForAChestAndAnEmptyListIsNotSorted) {
    full_party();
    for (const auto& [merchant, quantity] : {std::pair<uint16_t, uint8_t>{7, 0}, {0xFFFF, 4}}) {
        const uint32_t c = container({{item(0x0A01), 4}});
        // The stock word has to name the very container the panel is built over. The party is
        // full, so the single row expected below shows that its items are left out.
        kit::w32(kStock, c);
        kit::w16(kMerchant, merchant);
        const uint32_t p = panel(c);
        ASSERT_EQ(rows_of(p).size(), 1u) << "no member rows in the stock case";
        EXPECT_EQ(kit::r16(p + 0x98), 0u);
        EXPECT_EQ(kit::r8(rows_of(p)[0] + 0x80), quantity) << "merchant " << merchant;
        EXPECT_EQ(kit::r32(p + 0x7C), 0u) << "no caption";
        destroy(p);
    }
    // Drops the calls recorded for the two panels above, so a comparison found below could only
    // come from the empty one.
    rec().clear();
    const uint32_t empty = container({{0, 0}, {0, 0}});
    kit::w32(kStock, empty);
    const uint32_t p = panel(empty);
    EXPECT_TRUE(rows_of(p).empty());
    EXPECT_TRUE(rec().calls_of("CompareRows").empty());
    ItemListTest::destroy(p);
}

TEST_F(ItemListTest, FindSelectAndTake) {
    members_ = party(2);
    carry(members_[0], item(0x0100), {}, {item(0x0101)});
    carry(members_[1], item(0x0100), {}, {});
    const uint32_t c = container({{item(0x0102), 3}, {item(0x0101), 2}});
    kit::w8(kShown, 0);
    const uint32_t p = panel(c);
    // Rows: member 0: 0x0100, 0x0101; member 1: 0x0100; container: 0x0101, 0x0102.
    ASSERT_EQ(rows_of(p).size(), 5u);
    // The cases run in order on one panel. A found row takes the highlight, while a failed search
    // leaves it alone, so the last two still expect 1 from the third. 0x0102 is in the list, but
    // not as a row of member 1.
    const struct {
        uint16_t id;
        uint8_t member;
        uint32_t result, highlight;
    } takes[] = {{0x0100, 1, 0x7A, 2}, {0x0101, 255, 0x7A, 3}, {0x0101, 0, 0x7A, 1}, {0x0105, 255, 0, 1},
                 {0x0102, 1, 0, 1}};
    for (const auto& t : takes) {
        rec().clear();
        EXPECT_EQ(kit::call(game::ItemListTakeItem, p, t.id, 2, t.member).u32(), t.result) << t.id;
        EXPECT_EQ(highlight_of(p), t.highlight) << t.id;
        if (t.result != 0) { EXPECT_EQ(rec().calls_of("TakeQuantity")[0].args, (std::vector<uint32_t>{p, 2})); }
    }
    // Row 4 is the container's 0x0102. 0x0100 belongs only to members, so searching with 255 does
    // not find it.
    EXPECT_EQ(kit::call(game::ItemListSelectItem, p, 0x0102, 255).u32(), 1u);
    EXPECT_EQ(highlight_of(p), 4u);
    EXPECT_EQ(kit::call(game::ItemListSelectItem, p, 0x0100, 255).u32(), 0u) << "the member rows are not searched";
    destroy(p);
}

class ItemDetailsFromListTest : public ItemListTest {
protected:
    void SetUp() override {
        ItemListTest::SetUp();
        members_ = party(1);
        blocks_[0xB1FCEC70] = {"d0", "d1"};
        blocks_[0xB1FD1960] = {"p0"};
        kit::w16(0x800CF7A0, 0x0105);
        kit::w16(0x800CF7A2, 1);
    }
    // A panel holding one container row of the id, highlighted.
    uint32_t one_row(uint32_t it) {
        const uint32_t p = panel(container({{it, 1}}));
        // Taken again once the panel exists, so leaks can be checked while the panel is still
        // alive.
        heap_start_ = heap_used();
        return p;
    }
};

TEST_F(ItemDetailsFromListTest, CDownOpensTheWindowOfTheRowsKind) {
    const struct {
        uint16_t id;
        const char* builder;  // the item record's builder, or "" for the shown item itself
        const char* release;
        bool window;
    } cases[] = {{0x0105, "", "", true},
                 {0x1005, "", "", true},
                 {0x0505, "InitArmourItem", "ReleaseItem", true},
                 {0x0605, "InitArmourItem", "ReleaseItem", true},
                 {0x0705, "NewItemFromDatabase", "ReleaseItem", true},
                 {0x0C05, "InitItem", "DestroyItem", true},
                 {0x1205, "", "", false},
                 {0x0909, "", "", false}};  // the listed type-one id
    listed_id_ = 0x0909;
    // Gives the temporary record a +0x0C record of its own, whose release the leak check at the
    // end of each case covers.
    temp_0c_ = true;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.id);
        const uint32_t shown = item(c.id);
        const uint32_t shared = kit::alloc(8, 8);
        // The shown item gets its own +0x0C record. The temporary must not still point to it when
        // released, or the list's item would lose it.
        kit::w32(shown + 0x0C, shared);
        const uint32_t p = one_row(shown);
        rec().clear();
        EXPECT_EQ(kit::call(ifn::list_details, p).u32(), 0u);
        const auto list = windows();
        ASSERT_EQ(list.size(), c.window ? 1u : 0u);
        if (std::string(c.builder).empty()) {
            EXPECT_TRUE(rec().calls_of("InitItem").empty() && rec().calls_of("InitArmourItem").empty());
        } else {
            const auto built = rec().calls_of(c.builder);
            ASSERT_EQ(built.size(), 1u);
            EXPECT_EQ(built[0].args[1], c.id);
            const auto released = rec().calls_of(c.release);
            ASSERT_EQ(released.size(), 1u) << "the temporary record released";
            // The first argument is the record's address, so this ties the release to the record
            // that was built.
            EXPECT_EQ(released[0].args[0], built[0].args[0]);
            EXPECT_EQ(kit::r32(built[0].args[0] + 0x0C), 0u) << "the shown item's record is not released with it";
        }
        if (c.window) {
            EXPECT_EQ(kit::r16(list[0] + game::mem::widget::half_5e), c.id);
            EXPECT_EQ(kit::r32(list[0] + game::mem::widget::vtable), kDetailsVtable);
            // Taken off the window list before it is destroyed, so the list does not keep the
            // address of a freed window.
            kit::call(game::WidgetListRemove, window_list_, list[0]);
            kit::call(ifn::details_destroy, list[0], 3);
        }
        EXPECT_EQ(leaked_after_drain(), 0u) << "the temporary's own +0x0C record was freed";
        kit::call(ifn::list_destroy, p, 3);
        // Empties what is still waiting to be freed before the next case takes its baseline.
        drain();
    }
}

// Held C-down: the window fades in over five list passes; released, it fades out and the list
// frees it with its children.
TEST_F(ItemDetailsFromListTest, ScriptedHoldAndRelease) {
    const uint32_t p = one_row(item(0x0105));
    kit::call(ifn::list_details, p);
    ASSERT_EQ(windows().size(), 1u);
    const uint32_t window = windows()[0];
    std::vector<int> alphas;
    for (int i = 0; i < 5; i++) {
        list_update();
        alphas.push_back(kit::r8(window + game::mem::widget::alpha));
    }
    // Alpha rises by 60 a pass and stops at 255: the fifth step would be 300.
    EXPECT_EQ(alphas, (std::vector<int>{60, 120, 180, 240, 255}));
    list_update();
    EXPECT_EQ(kit::r8(window + game::mem::widget::state), 3) << "active";
    press(button::c_down);
    EXPECT_EQ(kit::r8(window + game::mem::widget::state), 3) << "held: stays";
    // Cleared while the button is still held, so the one sound counted below belongs to the
    // release.
    rec().clear();
    press(0);
    EXPECT_EQ(kit::r8(window + game::mem::widget::state), 5);
    ASSERT_EQ(rec().calls_of("PlaySoundEffect").size(), 1u);
    EXPECT_EQ(rec().calls_of("PlaySoundEffect")[0].args[1], 1870u);
    // The limit of ten passes makes a window that never closes fail the test instead of hanging
    // it.
    for (int i = 0; i < 10 && !windows().empty(); i++) list_update();
    EXPECT_TRUE(windows().empty());
    EXPECT_EQ(leaked_after_drain(), 0u);
    kit::call(ifn::list_destroy, p, 3);
}

}  // namespace
}  // namespace kittest
