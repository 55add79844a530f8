// The merchant screen, buying and selling with the quantity dialog, the party page and the
// training actions. The panels, rows and the party's item container are small doubles that
// answer the slots these methods ask; the widgets and texts are the game's.
#include <gtest/gtest.h>

#include "party_page_fixture.h"
#include "screens/hooks.h"

namespace kittest {
namespace {

// Where the doubles' tables and the flag doubles' bytes live (set in SetUp).
uint32_t kPanelVtable, kListVtable, kRowVtable, kItemsVtable, kFlags;
// These tables sit at fixed addresses, unlike the doubles' tables that SetUp allocates. The tests
// plant the game's own methods in them, and some expect a constructor to leave the same address in
// the widget it builds.
constexpr uint32_t kPageVtable = 0x800CF3D0, kMerchantVtable = 0x800D0738;

// The doubles keep their state in three maps: price_ by item id, highlighted_ by list address and
// held_ by item id. A test fills the maps, calls one of the game's methods, then checks the maps,
// the recorded calls and the words in memory. The party's container and the merchant's stock share
// one method table and therefore one held_, so a movement between the two is told apart by which
// call was recorded, not by held_ alone.
class TradeTest : public PartyPageTest {
protected:
    // The order matters. The base fixture comes first, each table gets its base slots before the
    // particular slots replace some of them, and the record is cleared last so that a test counts
    // only its own calls.
    void SetUp() override {
        PartyPageTest::SetUp();
        // A table entry takes 8 bytes, so 32 entries reach past slot 29, the highest one planted
        // here. The container's table has 16 entries for slots up to 13. A double for a higher
        // slot needs a larger allocation.
        kPanelVtable = kit::alloc(8 * 32, 8);
        kListVtable = kit::alloc(8 * 32, 8);
        kRowVtable = kit::alloc(8 * 32, 8);
        kItemsVtable = kit::alloc(8 * 16, 8);
        // One byte per flag, indexed by the flag's number masked to 12 bits. Flag 3611 is byte
        // 3611; flag 4096 would fall on byte 0 and share it with flag 0.
        kFlags = kit::alloc(0x1000, 8);
        // Panels: slot 5 update, slot 29 the price of an id; lists: slot 15 the highlighted row.
        plant_base_slots(kPanelVtable);
        plant_vtable(kPanelVtable, {{5, 0x80F71000}, {29, 0x80F71010}, {22, 0x80F71020}});
        rec().at(0x80F71000, "PanelUpdate", 1);
        // The id is cut to 16 bits before the lookup. An id without an entry in price_ answers 0,
        // since the map's operator[] inserts a zero, so a test that cares about the price must set
        // it first.
        rec().at(0x80F71010, "Price", 2, [this](uint8_t*, recomp_context* ctx) { return price_[kit::arg_u32(ctx, 1) & 0xFFFF]; });
        rec().at(0x80F71020, "PanelCDown", 1);
        plant_base_slots(kListVtable);
        plant_vtable(kListVtable, {{11, 0x80F71030}, {12, 0x80F71040}, {15, 0x80F71050}});
        rec().at(0x80F71030, "ListUp", 1);
        rec().at(0x80F71040, "ListDown", 1);
        // The key is the list's address, not the panel's. A list that was never given a row
        // answers 0, which is how the tests express an empty side.
        rec().at(0x80F71050, "Highlighted", 1, [this](uint8_t*, recomp_context* ctx) { return highlighted_[kit::arg_u32(ctx, 0)]; });
        plant_base_slots(kRowVtable);
        plant_vtable(kRowVtable, {{15, 0x80F71060}, {16, 0x80F71070}, {17, 0x80F71080}});
        // A row answers from its own words: the item record at +0x84, the member at +0x7C and the
        // quantity label at +0x80. The doubles hold no state for rows, so a test can change an
        // answer by writing the row.
        rec().at(0x80F71080, "RowItem", 1, [](uint8_t*, recomp_context* ctx) { return kit::r32(kit::arg_u32(ctx, 0) + 0x84); });
        rec().at(0x80F71060, "RowMember", 1, [](uint8_t*, recomp_context* ctx) { return kit::r32(kit::arg_u32(ctx, 0) + 0x7C); });
        rec().at(0x80F71070, "RowQuantity", 1, [](uint8_t*, recomp_context* ctx) { return kit::r32(kit::arg_u32(ctx, 0) + 0x80); });
        // The party's item container: slot 6 add, 7 remove, 10 place, 12 change, 13 quantity.
        const std::pair<uint32_t, uint32_t> slots[] = {{1, 0x80F71100}, {8, 0x80F71160}, {6, 0x80F71110}, {7, 0x80F71120}, {10, 0x80F71130},
                                                       {12, 0x80F71140}, {13, 0x80F71150}};
        // This table gets no base slots, so each entry is written whole: a zero halfword at its
        // start and the function's address at +4. Slot 13, for example, has its address at byte
        // 108. A slot outside this list has no double behind it.
        for (const auto& [s, f] : slots) {
            kit::w16(kItemsVtable + 8 * s, 0);
            kit::w32(kItemsVtable + 8 * s + 4, f);
        }
        rec().at(0x80F71100, "ContainerDestroy", 2);
        // A refusal answers 0 before held_ is touched. The count is cut to 8 bits, and no limit is
        // applied here, so a cap at 99 seen by a test comes from the caller and not from this
        // double.
        rec().at(0x80F71110, "ContainerAdd", 3, [this](uint8_t*, recomp_context* ctx) {
            if (refuse_) return 0u;
            held_[kit::arg_u32(ctx, 1) & 0xFFFF] += kit::arg_u32(ctx, 2) & 0xFF;
            return 1u;
        });
        // The subtraction is unsigned with no floor, so removing more than is held wraps to a huge
        // number, which a test's comparison then shows. An id lowered to 0 keeps its map entry and
        // still counts as held for HasId and ContainerPlace.
        rec().at(0x80F71120, "ContainerRemove", 3, [this](uint8_t*, recomp_context* ctx) {
            held_[kit::arg_u32(ctx, 1) & 0xFFFF] -= kit::arg_u32(ctx, 2) & 0xFF;
            return 0u;
        });
        // An item's place is simply the low byte of its id, so 0x0905 is at place 5, and an id not
        // held answers -1. Two held ids must not share a low byte, or they would share a place.
        rec().at(0x80F71130, "ContainerPlace", 2, [this](uint8_t*, recomp_context* ctx) {
            const uint32_t id = kit::arg_u32(ctx, 1) & 0xFFFF;
            return held_.count(id) ? id & 0xFF : 0xFFFFFFFFu;
        });
        // The change is recorded but held_ is left as it is; tests read the place and the signed
        // amount from the call's arguments.
        rec().at(0x80F71140, "ContainerChange", 3);
        // Quantities are added up, not ids, so five of one item count as 5. An id whose quantity
        // has dropped to 0 adds nothing, although its map entry remains.
        rec().at(0x80F71160, "ContainerCount", 1, [this](uint8_t*, recomp_context*) {
            uint32_t n = 0;
            for (const auto& [id, k] : held_) n += k;
            return n;
        });
        // The reverse of ContainerPlace: the first held id whose low byte equals the place answers
        // its quantity, in ascending order of id. A place with no item answers 0.
        rec().at(0x80F71150, "ContainerQuantity", 2, [this](uint8_t*, recomp_context* ctx) {
            for (const auto& [id, n] : held_)
                if ((id & 0xFF) == (kit::arg_u32(ctx, 1) & 0xFF)) return n;
            return 0u;
        });
        // Presence of the map entry decides, not its quantity. Tests therefore leave an id out of
        // held_ when none is meant to be held, rather than storing a 0.
        rec().at(0x80072DB0, "HasId", 2, [this](uint8_t*, recomp_context* ctx) { return held_.count(kit::arg_u32(ctx, 1) & 0xFFFF) ? 1u : 0u; });
        rec().at(0x8001FD5C, "GetGameFlag", 1, [](uint8_t*, recomp_context* ctx) { return kit::r8(kFlags + (kit::arg_u32(ctx, 0) & 0xFFF)); });
        // Writes the same bytes that GetGameFlag reads, so a flag set by one call of the game's
        // code is seen by the next one within a test.
        rec().at(0x8001FDA8, "SetGameFlag", 2, [](uint8_t*, recomp_context* ctx) {
            kit::w8(kFlags + (kit::arg_u32(ctx, 0) & 0xFFF), static_cast<uint8_t>(kit::arg_u32(ctx, 1)));
            return 0u;
        });
        const std::pair<uint32_t, const char*> recorded[] = {
            {0x80035C08, "AddRow"}, {0x80035E40, "ItemListSort"}, {0x80035E74, "ItemListSelectItem"},
            {0x800358F4, "ItemListTakeItem"}, {0x80028F20, "PanelLayoutEntries"}, {0x8003D208, "FocusColours"},
            {0x8003CFD8, "PriceLine"}, {0x80034CA0, "TextWindowInit"}, {0x80029270, "PanelSetHighlight"},
            {0x800309EC, "ListPanelAddArrows"}, {0x80048F40, "ScreenExit"}};
        // With own_trade_ set, the doubles for the focus colours and the price line are left out,
        // so the game's methods at those two addresses run. The others are recorded in either
        // case.
        for (const auto& [a, name] : recorded)
            if (!own_trade_ || (a != 0x8003D208 && a != 0x8003CFD8)) rec().at(a, name, 4);
        const uint32_t appraisal = kit::alloc_string("appraisal");
        rec().at(0x80078568, "Appraise", 3, [appraisal](uint8_t*, recomp_context*) { return appraisal; });
        // A plain widget group stands in for the dialog, enough for it to be put in the window
        // list. The item panel and the price are then checked from the recorded arguments. With
        // own_trade_ the game's constructor runs instead.
        if (!own_trade_)
            rec().at(0x8003C424, "QuantityDialogInit", 3, [](uint8_t*, recomp_context* ctx) {
                const uint32_t d = kit::arg_u32(ctx, 0);
                kit::call(game::WidgetGroupInit, d);
                return d;
            });
        kit::write_string(0x800D0810, "%u");
        kit::write_string(0x800D0658, "%u");
        // Each text reads as its own number, so a failed check names the text that was chosen:
        // "T523" is text 523.
        for (uint32_t k = 521; k <= 529; k++) set_text(k, "T" + std::to_string(k));
        set_text(552, "T552");
        set_text(510, "T510");
        set_text(497, "T497");
        rec().clear();
    }

    // The table is written after WidgetGroupInit, so the double's table is the one that stays. The
    // panel's list hangs at +0x80 and starts with no highlighted row until highlight() gives it
    // one.
    uint32_t fake_panel() {
        const uint32_t p = kit::call(game::WidgetGroupInit, new_widget(0x9C)).u32();
        kit::w32(p + game::mem::widget::vtable, kPanelVtable);
        const uint32_t l = kit::call(game::WidgetGroupInit, new_widget()).u32();
        kit::w32(l + game::mem::widget::vtable, kListVtable);
        kit::w32(p + 0x80, l);
        return p;
    }
    // The quantity is the label's halfword, not its text, which is why "q" will do. The item
    // record at +0x84 is not set here; a test whose code asks slot 17 for the item needs pick() or
    // has to write that word itself.
    uint32_t row(uint16_t id, uint32_t member = 0, uint16_t quantity = 1, uint8_t place = 0) {
        const uint32_t r = kit::call(game::WidgetInit, new_widget(0x90)).u32();
        kit::w32(r + game::mem::widget::vtable, kRowVtable);
        kit::w16(r + game::mem::widget::half_5e, id);
        kit::w8(r + game::mem::widget::byte_5c, place);
        kit::w32(r + 0x7C, member);
        const uint32_t label = text_box("q");
        kit::w16(label + game::mem::widget::half_5e, quantity);
        kit::w32(r + 0x80, label);
        return r;
    }
    // Stores the row under the panel's list at +0x80, because the list is what the game asks.
    // Passing 0 for the row makes the side empty again.
    void highlight(uint32_t panel, uint32_t r) { highlighted_[kit::r32(panel + 0x80)] = r; }

    // The party (gold), its item container, the open paged menu's party page with a status
    // panel whose gold label has a 10-byte buffer, a character screen with the party's panel, a
    // merchant screen (merchant or container mode) with its two panels.
    struct World {
        // Addresses in the emulated memory, not owned objects. A test that calls world() again
        // gets new widgets, and the global words then point to those rather than to the earlier
        // ones.
        uint32_t page, screen, left, right, gold_label, stock;
    };
    // Gold goes into the party. `merchant` picks the mode byte at +0x8C (0 for a merchant, 1 for a
    // container), and `party_focused` picks which panel the focus word at +0x88 names. Each call
    // builds new panels, so their highlighted rows must be set after it.
    World world(uint32_t gold, bool merchant, bool party_focused) {
        members(2, 1000, gold);
        // The container is little more than its table pointer, since its contents live in held_.
        const uint32_t items = kit::alloc(8, 8);
        kit::w32(items, kItemsVtable);
        kit::w32(kit::r32(kParty) + 0x10, items);
        World w{};
        w.page = kit::call(game::WidgetGroupInit, new_widget(148)).u32();
        const uint32_t data = kit::alloc(8, 8), menu = kit::alloc(124, 8);
        // The page is found from a global word: kMenuWord names the menu, the menu's class data
        // names this block, and the word at +4 names the page. A break in this chain would leave
        // the code under test without a page to update.
        kit::w32(data + 4, w.page);
        kit::w32(menu + game::mem::widget::class_data, data);
        kit::w32(kMenuWord, menu);
        const uint32_t status = kit::call(game::WidgetGroupInit, new_widget(164)).u32();
        // Ten bytes hold nine characters and the terminator, so gold of ten digits loses its last
        // one in this label.
        w.gold_label = kit::call(game::TextBoxInit, new_widget(), kit::alloc_string("0"), 10).u32();
        kit::w32(status + 0x80, w.gold_label);
        kit::w32(w.page + 0x80, status);
        const uint32_t character = kit::call(game::WidgetGroupInit, new_widget(192)).u32();
        w.left = fake_panel();
        w.right = fake_panel();
        // The party's panel is one object reached two ways, from the character screen at +0x94 and
        // from the merchant screen at +0x84. A row added through either path is seen through both.
        kit::w32(character + 0x94, w.right);
        kit::w32(w.page + 0x88, character);
        w.screen = kit::call(game::WidgetGroupInit, new_widget(156)).u32();
        kit::w32(w.screen + 0x80, w.left);
        kit::w32(w.screen + 0x84, w.right);
        kit::w32(w.screen + 0x88, party_focused ? w.right : w.left);
        kit::w8(w.screen + 0x8C, merchant ? 0 : 1);
        kit::w32(w.page + 0x90, w.screen);
        w.stock = kit::alloc(8, 8);
        kit::w32(w.stock, kItemsVtable);
        // The stock has the same method table as the party's container. Calls on it land in the
        // same doubles, with the stock's address as first argument.
        kit::w32(kStock, w.stock);
        return w;
    }
    // Read through the party's pointer on each call, so it stays right after members() has been
    // called again.
    uint32_t gold() const { return kit::r32(kit::r32(kParty) + 0x14); }
    // The recorded argument is an address, and its text is read now, not when the refusal was
    // shown. Call this before anything can reuse that memory.
    std::vector<std::string> messages() {
        std::vector<std::string> out;
        for (const auto& c : rec().calls_of("Refuse")) out.push_back(kit::read_string(c.args[0]));
        return out;
    }

    std::map<uint32_t, uint32_t> price_, highlighted_, held_;
    // While set, ContainerAdd answers 0 and leaves held_ unchanged.
    bool refuse_ = false;
    // left_ is the panel that the ItemListPanelInit double hands back, and raise_ is the amount
    // the RaiseStat double adds. Each is set by the test that installs the double using it.
    uint32_t left_ = 0, raise_ = 0;
    bool own_trade_ = false;  // set before SetUp: the status line, looks and dialog run as themselves
};

// One press of A on the merchant's side per case. A refusal must leave the gold and the party's
// rows alone and give exactly one message. A success must move the count, add one row, rewrite the
// gold label and refresh the price line once.
TEST_F(TradeTest, BuyingAndTakingRules) {
    struct Case {
        const char* name;
        bool merchant;
        uint32_t gold, price;
        uint32_t held;         // of the id before (0: none)
        uint16_t stack;        // the row's quantity
        bool refuse, no_row;
        std::string message;   // "" when it went through
        uint32_t moved;
        uint32_t gold_after;
    };
    // The edges are deliberate. Gold 9 against price 10 is refused while 10 against 10 leaves 0. A
    // pile holds at most 99, so taking 60 while holding 50 moves 99 - 50 = 49. In container mode
    // nothing is paid: with gold 5 and price 10 the stack of 7 still moves and the gold stays 5.
    const Case cases[] = {
        {"no row", true, 100, 10, 0, 1, false, true, "T522", 0, 100},
        {"gold below the price", true, 9, 10, 0, 1, false, false, "T523", 0, 9},
        {"gold equal to the price buys", true, 10, 10, 0, 1, false, false, "", 1, 0},
        {"holding 99", true, 100, 10, 99, 1, false, false, "T524", 0, 100},
        {"a refusing container", true, 100, 10, 0, 1, true, false, "T525", 0, 100},
        {"taking 60 while holding 50 moves 49", false, 100, 10, 50, 60, false, false, "", 49, 100},
        {"taking a stack", false, 5, 10, 0, 7, false, false, "", 7, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        rec().clear();
        held_.clear();
        refuse_ = c.refuse;
        const World w = world(c.gold, c.merchant, false);
        // The id is stored only when some are held. Writing a 0 would create the map entry, and
        // HasId would then claim the party has the item.
        if (c.held) held_[0x0905] = c.held;
        price_[0x0905] = c.price;
        // The row's place is 4, while ContainerPlace would answer 5 for this id. The later check
        // for 4 therefore shows that the stock is changed at the row's own place.
        const uint32_t r = row(0x0905, 0, c.stack, 4);
        highlight(w.left, c.no_row ? 0 : r);
        EXPECT_EQ(kit::call(game::MerchantScreenOnA, w.screen).u32(), 0u);
        if (!c.message.empty()) {
            EXPECT_EQ(messages(), std::vector<std::string>{c.message});
            EXPECT_TRUE(rec().calls_of("AddRow").empty());
            EXPECT_EQ(gold(), c.gold_after);
            if (c.held == 99) { EXPECT_TRUE(rec().calls_of("ContainerAdd").empty()) << "refused before the container is asked"; }
            // The checks below describe a completed trade, so a refused case ends here.
            continue;
        }
        EXPECT_TRUE(messages().empty());
        EXPECT_EQ(held_[0x0905], c.held + c.moved);
        const auto add = rec().calls_of("AddRow");
        ASSERT_EQ(add.size(), 1u);
        EXPECT_EQ(add[0].args[2], c.moved);
        EXPECT_EQ(gold(), c.gold_after);
        EXPECT_EQ(text_of(w.gold_label), std::to_string(c.gold_after));
        // A container's stock loses what was taken, and its row is lowered with it.
        if (!c.merchant) {
            const auto change = rec().calls_of("ContainerChange");
            ASSERT_EQ(change.size(), 1u);
            EXPECT_EQ(change[0].args[1], 4u);
            // The change is a negative amount in 32 bits: for 7 items taken the argument is
            // 0xFFFFFFF9, that is -7.
            EXPECT_EQ(change[0].args[2], 0u - c.moved);
            ASSERT_EQ(rec().calls_of("ItemListTakeItem").size(), 1u);
        }
        EXPECT_EQ(rec().calls_of("PriceLine").size(), 1u);
    }
}

// On the party's side A does not sell at once; it opens the dialog or refuses. The two refusals, a
// price below 2 and a row that belongs to a member, each have their own text for a merchant and
// for a container.
TEST_F(TradeTest, SellingRulesAndTheQuantityDialog) {
    struct Case {
        const char* name;
        bool merchant;
        uint32_t price, member;
        std::string message;
        uint32_t dialog_price;
    };
    // The last column is the price handed to the dialog. A merchant passes the item's price, 50; a
    // container passes 0, which the dialog takes as putting the item away rather than selling it.
    const Case cases[] = {
        {"price below 2 to a merchant", true, 1, 0, "T526", 0},
        {"price below 2 into a container", false, 1, 0, "T527", 0},
        {"a member's row to a merchant", true, 50, 0x1234, "T528", 0},
        {"a member's row into a container", false, 50, 0x1234, "T529", 0},
        {"the party's row to a merchant", true, 50, 0, "", 50},
        {"the party's row into a container: no price", false, 50, 0, "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        rec().clear();
        const World w = world(100, c.merchant, true);
        price_[0x0906] = c.price;
        highlight(w.right, row(0x0906, c.member, 3));
        kit::call(game::MerchantScreenOnA, w.screen);
        const auto dialogs = rec().calls_of("QuantityDialogInit");
        if (!c.message.empty()) {
            EXPECT_EQ(messages(), std::vector<std::string>{c.message});
            EXPECT_TRUE(dialogs.empty());
            continue;
        }
        ASSERT_EQ(dialogs.size(), 1u);
        EXPECT_EQ(dialogs[0].args[1], w.right);
        EXPECT_EQ(dialogs[0].args[2], c.dialog_price);
        // The word at +4 of the window list names its last window, so the new dialog is the one on
        // top.
        EXPECT_EQ(kit::r32(window_list_ + 4), dialogs[0].args[0]);  // the last window
    }
}

// The dialog is built by hand, so only its confirm method runs. Choosing 3 at a price of 25 takes
// the gold from 100 to 175 and the held count from 5 to 2. Choosing the heading, count 0, sells
// nothing but still closes the dialog and rewrites the label.
TEST_F(TradeTest, ConfirmingTheDialogSellsTheChosenCount) {
    for (uint32_t n : {0u, 3u}) {
        SCOPED_TRACE(n);
        rec().clear();
        const World w = world(100, true, true);
        held_[0x0906] = 5;
        const uint32_t dialog = kit::call(game::WidgetGroupInit, new_widget(0x90)).u32();
        kit::w16(dialog + game::mem::widget::half_5e, 0x0906);
        kit::w32(dialog + 0x88, 25);
        const uint32_t list = kit::call(game::WidgetGroupInit, new_widget()).u32();
        kit::w32(list + game::mem::widget::vtable, kListVtable);
        kit::w32(dialog + 0x84, list);
        const uint32_t entry = text_box(n == 0 ? "heading" : "3");
        // The count comes from this byte of the highlighted entry. The entry's text plays no part
        // in the sums checked below.
        kit::w8(entry + game::mem::widget::byte_5c, static_cast<uint8_t>(n));
        highlighted_[list] = entry;
        EXPECT_EQ(kit::call(game::func_8003C988, dialog).u32(), 0u);
        EXPECT_EQ(gold(), 100 + n * 25);
        EXPECT_EQ(held_[0x0906], 5 - n);
        EXPECT_EQ(rec().calls_of("ItemListTakeItem").size(), n ? 1u : 0u);
        EXPECT_EQ(text_of(w.gold_label), std::to_string(100 + n * 25));  // rewritten either way
        EXPECT_EQ(rec().calls_of("FocusColours").size(), 1u);
        EXPECT_EQ(kit::r8(dialog + game::mem::widget::state), 5);
    }
}

// Gold this large does not fit a signed 32-bit number, so the sum and the text must both be
// unsigned. 4000000000 - 10 = 3999999990 is stored in full, while the label's 10-byte buffer keeps
// the first nine digits and its terminator.
TEST_F(TradeTest, TenDigitGoldIsCutAtTheLabelsBuffer) {
    const World w = world(4000000000u, true, false);
    price_[0x0905] = 10;
    highlight(w.left, row(0x0905));
    kit::call(game::MerchantScreenOnA, w.screen);
    EXPECT_EQ(gold(), 3999999990u);
    EXPECT_EQ(text_of(w.gold_label), "399999999");
}

// The id's high byte is 0x10, which is 16. Both purchases go through, so two are held at the end,
// but the text window with T521 is built for the first alone.
TEST_F(TradeTest, TheKind16NoticeShowsOnce) {
    const World w = world(100, true, false);
    price_[0x1003] = 1;
    highlight(w.left, row(0x1003));
    kit::call(game::MerchantScreenOnA, w.screen);
    kit::call(game::MerchantScreenOnA, w.screen);
    const auto notices = rec().calls_of("TextWindowInit");
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(kit::read_string(notices[0].args[1]), "T521");
    EXPECT_EQ(held_[0x1003], 2u);
}

// Merchant number 0xFFFF selects container mode. The focus starts on the left panel when it has a
// highlighted row and on the party's panel otherwise. The sound needs container mode as well as a
// nonzero word at 0x800D9580: with a merchant and the word at 1 nothing is played.
TEST_F(TradeTest, MerchantScreenOpensOnTheSideWithGoods) {
    struct Case {
        const char* name;
        uint16_t merchant;
        bool goods;
        uint32_t opening;
        bool sound;
    };
    const Case cases[] = {{"a merchant with goods", 3, true, 1, false},
                          {"a merchant with nothing", 3, false, 1, false},
                          {"a container, count set", 0xFFFF, true, 2, true},
                          {"a container, count 0", 0xFFFF, true, 0, false}};
        rec().at(0x800350F8, "ItemListPanelInit", 3, [this](uint8_t*, recomp_context*) { return left_; });
        rec().at(0x8006CBF8, "LookupDatabaseIndex", 3, [](uint8_t*, recomp_context*) { return 1u; });
        // The factor is a float, so the double leaves it in the first floating-point register; the
        // 0 it returns is not the answer. A container expects a factor of 0.0 instead.
        rec().at(0x80076B34, "PriceFactor", 3, [](uint8_t*, recomp_context* ctx) {
            ctx->fpr[0].u32.lo = game::abi::float_bits(1.5f);
            return 0u;
        });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        rec().clear();
        World w = world(100, true, false);
        // A new left panel replaces the one from world(), because the constructor takes its left
        // panel from the ItemListPanelInit double. left_ has to be set before the constructor is
        // called.
        const uint32_t left = fake_panel();
        highlight(left, c.goods ? row(0x0101) : 0);
        left_ = left;
        const uint32_t entities = kit::alloc(0x200, 8), table = kit::alloc(0x20, 8);
        kit::w32(table + 0x10, entities);
        kit::w32(0x800E2830, table);
        kit::w32(0x800D9580, c.opening);
        // The hook is a lambda without captures, so it can reach this variable only because it is
        // static. A static keeps its value between cases, hence the separate reset to 0.
        static uint32_t noted = 0;
        noted = 0;
        game::hooks::set(game::hooks::screens::morva_note_merchant_screen, [](uint8_t*, recomp_context* ctx) { noted = static_cast<uint32_t>(ctx->gpr[reg::s0]); });
        const uint32_t s = kit::call(game::MerchantScreenInit, new_widget(156), w.right, c.merchant).u32();
        // The hook is taken out before the first check, so it cannot fire in the later calls or in
        // another test.
        game::hooks::reset();
        EXPECT_EQ(noted, s);
        EXPECT_EQ(kit::r32(s + game::mem::widget::vtable), kMerchantVtable);
        EXPECT_EQ(kit::r32(s + 0x88), c.goods ? left : w.right);
        EXPECT_EQ(kit::r8(s + 0x8C), c.merchant == 0xFFFF ? 1 : 0);
        EXPECT_FLOAT_EQ(kit::rf32(0x800DEA60), c.merchant == 0xFFFF ? 0.0f : 1.5f);
        EXPECT_EQ(sounds(), c.sound ? std::vector<std::string>{"1837"} : std::vector<std::string>{});
        EXPECT_EQ(kit::r16(left + game::mem::widget::clip_right), 157);
        const auto lights = rec().calls_of("PanelSetHighlight");
        // Two calls, one per list, with the left list's first. Red 68 marks the focused list and
        // 130 the other, so with goods on the left the first call carries 68.
        ASSERT_EQ(lights.size(), 2u);
        EXPECT_EQ(lights[0].args[0], kit::r32(left + 0x80));
        EXPECT_EQ(lights[0].args[1], c.goods ? 68u : 130u);  // the focused list pulses
        // The appraisal only for a merchant's goods.
        rec().clear();
        kit::call(game::func_8003DE10, s);
        EXPECT_EQ(rec().calls_of("Appraise").size(), c.merchant != 0xFFFF && c.goods ? 1u : 0u);
        // Closing deletes the container.
        kit::call(game::func_8003CAF0, s, 0);
        EXPECT_EQ(rec().calls_of("ContainerDestroy").size(), 1u);
        EXPECT_EQ(kit::r32(kStock), 0u);
    }
}

// The party page's children, by screen kind, with the constructors of the neighbours as doubles.
class PageTest : public PartyPageTest {
protected:
    // The neighbours' constructors become plain groups built in the memory they are handed, so the
    // page's own constructor can be judged by which child words it fills. The planted slots are
    // the game's methods for destroying, updating and drawing the page.
    void SetUp() override {
        PartyPageTest::SetUp();
        plant_base_slots(kPageVtable);
        plant_vtable(kPageVtable, {{1, 0x8003008C}, {2, fn::group_kind}, {5, 0x80030480}, {8, 0x80030430}});
        auto group = [](uint32_t size) {
            return [size](uint8_t*, recomp_context* ctx) { return kit::call(game::WidgetGroupInit, kit::arg_u32(ctx, 0)).u32(); };
        };
        rec().at(0x8003AD50, "CarouselInit", 4, group(200));
        rec().at(0x8003BB20, "StatusPanelInit", 2, group(164));
        rec().at(0x8003E220, "DollInit", 2, group(236));
        // The carousel is busy while its word at +0xC0 is nonzero, so a test can make it busy by
        // writing that word.
        rec().at(0x8003B3C4, "CarouselBusy", 1, [](uint8_t*, recomp_context* ctx) { return kit::r32(kit::arg_u32(ctx, 0) + 0xC0); });
        rec().at(0x8003CB68, "MerchantScreenInit", 3, group(156));
        for (const auto& [a, name] : std::vector<std::pair<uint32_t, const char*>>{
                 {0x8003B3CC, "CarouselSwitch"}, {0x8003BE5C, "RefreshCharacterPanel"}, {0x8003159C, "UpdateChildPanels"},
                 {0x80035DDC, "SortMemberRows"}, {0x8003E374, "EquipDollRefresh"}, {0x8003253C, "TrainingScreenSyncOwner"},
                 {0x80032088, "ScreenValueText"}, {0x800317E0, "RefreshCharacterScreen"}})
            rec().at(a, name, 2);
        rec().at(0x80092C4C, "FlushControllerInput", 1);
        items_ = container({});
        rec().clear();
    }
    uint32_t items_ = 0;
    // The kind and the party's container are written before PartyPageInit, since the constructor
    // chooses its children from the kind. members() has to run before this, because the container
    // hangs from the party.
    uint32_t page(uint8_t kind) {
        kit::w32(kit::r32(kParty) + 0x10, kit::r32(items_));
        kit::w8(kKind, kind);
        return kit::call(game::PartyPageInit, new_widget(148), 0, 0).u32();
    }
};

// The carousel, the status panel and the character screen exist for every kind tried. Kinds 3 and
// 7 add the doll with different pictures, 4 the training screen, 6 the merchant screen and 0
// nothing more.
TEST_F(PageTest, ChildrenByScreenKind) {
    struct Case {
        uint8_t kind;
        bool doll, training, merchant;
        uint16_t picture;
    };
    const Case cases[] = {{3, true, false, false, 14165}, {7, true, false, false, 14166}, {4, false, true, false, 0},
                          {6, false, false, true, 0}, {0, false, false, false, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.kind));
        members(2);
        kit::w8(kShown, 1);
        rec().clear();
        const uint32_t p = page(c.kind);
        EXPECT_EQ(kit::r32(p + game::mem::widget::vtable), kPageVtable);
        EXPECT_NE(kit::r32(p + 0x7C), 0u);
        EXPECT_NE(kit::r32(p + 0x80), 0u);
        EXPECT_NE(kit::r32(p + 0x88), 0u);
        EXPECT_EQ(kit::r32(p + 0x84) != 0, c.doll);
        EXPECT_EQ(kit::r32(p + 0x8C) != 0, c.training);
        EXPECT_EQ(kit::r32(p + 0x90) != 0, c.merchant);
        EXPECT_EQ(rec().calls_of("CarouselInit")[0].args[3], 1u);
        // The picture is found by its place, (126, 207), as the page keeps no word for it that
        // this test reads. If no child is there, `shown` stays 0, the value expected for kinds
        // without a picture.
        uint16_t shown = 0;
        for (uint32_t w : children(p))
            if (kit::r16(w + game::mem::widget::x) == 126 && kit::r16(w + game::mem::widget::y) == 207) {
                shown = id_of(kit::r32(w + game::mem::widget::image));
                EXPECT_EQ(kit::r8(w + game::mem::widget::red), 130);
            }
        EXPECT_EQ(shown, c.picture);
    }
}

// Slot i of the party is the word at 4 * i. With slot 2 emptied and shown index 2, the page steps
// down to 1. With slot 0 empty and index 0 there is nothing lower to step to, so the game stops,
// although slot 1 is still filled.
TEST_F(PageTest, AnEmptyCurrentSlotIsLowered) {
    members(3);
    kit::w32(kit::r32(kParty) + 8, 0);
    kit::w8(kShown, 2);
    page(0);
    EXPECT_EQ(kit::r8(kShown), 1);
    kit::w32(kit::r32(kParty), 0);
    kit::w8(kShown, 0);
    EXPECT_TRUE(kit::crashed([&] { page(0); }).has_value());
}

// While the word at 0x800DEAC0 is set, the update answers 3 and the render returns the display
// list pointer it was given, so no command is added. Clearing the word brings the normal update
// back.
TEST_F(PageTest, TheSaveSlotPageFreezesThePage) {
    members(2);
    const uint32_t p = page(0);
    const uint32_t gfx = kit::alloc(1024, 8);
    kit::w32(0x800DEAC0, 1);
    EXPECT_EQ(kit::call(game::func_80030480, p).u32(), 3u);
    EXPECT_EQ(kit::call(game::func_80030430, p, gfx, 0, 0, 320, 240).u32(), gfx);
    kit::w32(0x800DEAC0, 0);
    EXPECT_NE(kit::call(game::func_80030480, p).u32(), 3u);
}

// With three members the index wraps both ways: direction 1 goes from 0 to 2, and direction 0 goes
// from 2 back to 0. The queries CarouselBusy and Price are filtered out, because only the order of
// the refreshes is fixed here.
TEST_F(PageTest, AMemberChangeRefreshesEveryChildInOrder) {
    members(3);
    kit::w8(kShown, 0);
    const uint32_t p = page(3);
    rec().clear();
    kit::call(game::PartyPageChangeMember, p, 1);
    EXPECT_EQ(kit::r8(kShown), 2);
    std::vector<std::string> order;
    for (const auto& n : rec().names())
        if (n != "CarouselBusy" && n != "Price") order.push_back(n);
    EXPECT_EQ(order, (std::vector<std::string>{"CarouselSwitch", "RefreshCharacterPanel", "UpdateChildPanels",
                                                "SortMemberRows", "EquipDollRefresh", "RefreshCharacterScreen",
                                                "PlaySoundEffect"}));
    EXPECT_EQ(sounds(), std::vector<std::string>{"1849"});
    // The refresh gets the new member, slot 2 at +8 of the party, so the index must already have
    // changed when the refreshes run.
    EXPECT_EQ(rec().calls_of("RefreshCharacterPanel")[0].args[1], kit::r32(kit::r32(kParty) + 8));
    kit::call(game::PartyPageChangeMember, p, 0);
    EXPECT_EQ(kit::r8(kShown), 0);
}

// Kind 3 is used so that the doll exists as well. Any one running count blocks the change without
// a sound. A party of one is refused too, but there PartyPageIsBusy answers 0, so that refusal is
// a separate rule.
TEST_F(PageTest, MemberChangesRefusedWhileBusyOrAlone) {
    struct Case {
        const char* name;
        uint32_t field, offset;  // the page's child and its running count
        uint32_t party;
    };
    const Case cases[] = {{"carousel", 0x7C, 0xC0, 2}, {"status panel", 0x80, 0x98, 2}, {"doll", 0x84, 0x84, 2},
                          {"one member", 0, 0, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        members(c.party);
        kit::w8(kShown, 0);
        const uint32_t p = page(3);
        if (c.field) kit::w32(kit::r32(p + c.field) + c.offset, 1);
        rec().clear();
        kit::call(game::PartyPageChangeMember, p, 0);
        EXPECT_EQ(kit::r8(kShown), 0);
        EXPECT_TRUE(sounds().empty());
        EXPECT_EQ(kit::call(game::PartyPageIsBusy, p).u32(), c.field ? 1u : 0u);
    }
}

// With two members a step back from 0 wraps to 1. Kind 6 has the merchant screen, so the same call
// leaves the index at 0. The method answers 0 in both cases.
TEST_F(PageTest, PreviousMemberOnlyWithoutAMerchantScreen) {
    for (uint8_t kind : {0, 6}) {
        members(2);
        kit::w8(kShown, 0);
        const uint32_t p = page(kind);
        EXPECT_EQ(kit::call(game::func_8003E1F4, p).u32(), 0u);
        EXPECT_EQ(kit::r8(kShown), kind == 6 ? 0 : 1) << int(kind);
    }
}

using TrainingActionTest = TradeTest;

// A training costs 40 gold and 300 experience: 500 becomes 460 and 1000 becomes 700. Kind 5 leaves
// the gold at 500. A spell at rank 10 is refused with text 552 and costs no experience. The hint
// window appears only for a newly learned spell whose flag is still 0.
TEST_F(TrainingActionTest, SpellTraining) {
    struct Case {
        const char* name;
        uint8_t kind;
        int known_rank;  // -1: not known
        uint8_t flag;
        std::string message;
        bool hint;
    };
    rec().at(0x8007AD70, "AppendSpell", 3);
    rec().at(0x8003159C, "UpdateChildPanels", 2);
    rec().at(0x800317E0, "RefreshCharacterScreen", 1);
    const Case cases[] = {{"a new spell", 0, -1, 0, "", true},
                          {"a new spell, hint already shown", 0, -1, 1, "", false},
                          {"a rank more", 0, 3, 0, "", false},
                          {"maxed", 0, 10, 0, "T552", false},
                          {"kind 5: experience only", 5, 3, 0, "", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        rec().clear();
        World w = world(500, true, false);
        // This replaces the two-member party from world() with a single member. Later lines must
        // use m[0], not an address taken before this call.
        const auto m = members(1, 1000, 500);
        hp_[m[0]] = 1;
        max_hp_[m[0]] = 1;
        kit::w8(kKind, c.kind);
        kit::w8(kFlags + 3611 % 0x1000, c.flag);
        // A rank of -1 means the spell is not known, and is stored as 0 so that it does not become
        // 255. In that case the spell is built but not given to the member.
        const uint32_t sp = spell(0x0207, static_cast<uint8_t>(c.known_rank < 0 ? 0 : c.known_rank));
        give_spells(m[0], c.known_rank < 0 ? std::vector<uint32_t>{} : std::vector<uint32_t>{sp});
        kit::w32(0x800DEA40, 40);
        kit::w32(0x800DEA44, 300);
        kit::write_string(0x800D0154, "%u");
        const uint32_t status = status_panel();
        kit::w32(status + 0x80, w.gold_label);
        kit::w32(w.page + 0x80, status);
        kit::w32(w.page + 0x8C, 0);
        const uint32_t panel = fake_panel();
        kit::w8(panel + 0x88, 0);
        kit::call(game::SpellTrainingApply, panel, 0x0207, 0);
        // The unspent experience is at +8 of the block that the member's word at +0x14 names. It
        // starts at 1000.
        const uint32_t spend = kit::r32(kit::r32(m[0] + 0x14) + 8);
        if (!c.message.empty()) {
            EXPECT_EQ(messages(), std::vector<std::string>{c.message});
            EXPECT_EQ(spend, 1000u);
            continue;
        }
        EXPECT_EQ(spend, 700u);
        EXPECT_EQ(gold(), c.kind == 5 ? 500u : 460u);
        EXPECT_EQ(text_of(kit::r32(status + 0x80)), c.kind == 5 ? "500" : "460");
        EXPECT_EQ(rec().calls_of("AppendSpell").size(), c.known_rank < 0 ? 1u : 0u);
        // The rank goes up in the existing spell, so 3 becomes 4 and nothing is appended.
        if (c.known_rank >= 0) { EXPECT_EQ(kit::r8(sp + 0x14), c.known_rank + 1); }
        EXPECT_EQ(rec().calls_of("TextWindowInit").size(), c.hint ? 1u : 0u);
        EXPECT_EQ(kit::r8(kFlags + 3611 % 0x1000), c.known_rank < 0 ? 1 : c.flag);
    }
}

// Training pays from experience alone, 1000 - 250 = 750, and the gold stays at 500. It is charged
// only if the attribute really rose. At the cap, or when the raise adds nothing, text 510 is shown
// and the experience stays whole.
TEST_F(TrainingActionTest, AttributeTraining) {
    struct Case {
        const char* name;
        bool at_cap;
        uint32_t raise;  // what the raise adds (0: cut by the cap)
        bool charged;
    };
    rec().at(0x8007B5D0, "GetRawStat", 2, [](uint8_t*, recomp_context* ctx) { return kit::r32(kit::arg_u32(ctx, 0) + 4); });
    // Adds raise_ to the word that GetRawStat reads. With raise_ at 0 the value is the same before
    // and after, which is the sign of a raise cut off by the cap.
    rec().at(0x8007B358, "RaiseStat", 3, [this](uint8_t*, recomp_context* ctx) {
        kit::w32(kit::arg_u32(ctx, 0) + 4, kit::r32(kit::arg_u32(ctx, 0) + 4) + raise_);
        return 0u;
    });
    rec().at(0x8003BE5C, "RefreshCharacterPanel", 2);
    rec().at(0x8003159C, "UpdateChildPanels", 2);
    rec().at(0x800317E0, "RefreshCharacterScreen", 1);
    const Case cases[] = {{"raised", false, 1, true}, {"at the cap", true, 1, false}, {"cut by the cap", false, 0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        rec().clear();
        World w = world(500, true, false);
        const auto m = members(1, 1000, 500);
        kit::w32(kit::r32(m[0] + 0x18) + 4, 10);
        // Index 2 is the attribute passed to AttributeTrainingApply below; the two have to agree.
        stat_cap_[2] = c.at_cap;
        raise_ = c.raise;
        kit::w32(0x800DEA50, 250);
        const uint32_t panel = fake_panel();
        kit::w8(panel + 0x88, 0);
        kit::call(game::AttributeTrainingApply, panel, 0, 2);
        EXPECT_EQ(kit::r32(kit::r32(m[0] + 0x14) + 8), c.charged ? 750u : 1000u);
        EXPECT_EQ(messages(), c.charged ? std::vector<std::string>{} : std::vector<std::string>{"T510"});
        EXPECT_EQ(rec().calls_of("RefreshCharacterPanel").size(), c.charged ? 1u : 0u);
        EXPECT_EQ(gold(), 500u);
        (void)w;
    }
}

// The kind-6 page in the window list, driven by presses: A buys the merchant's highlighted
// item; with the focus then given to the party panel, A there opens the quantity dialog (a
// window of its own, on top); Down moves its list to the count 1 entry; A sells one. The page
// passes up, down and A on to the merchant screen; the dialog's constructor and its list
// movement are doubles until they land.
TEST_F(TradeTest, ScriptedBuyingAndSelling) {
    constexpr uint32_t kDialogVtable = 0x800D0660;
    constexpr uint32_t kActive = 3, kClosing = 5;
    World w = world(100, true, false);
    plant_base_slots(kPageVtable);
    plant_vtable(kPageVtable, {{1, 0x8003008C}, {2, fn::group_kind}, {5, 0x80030480}, {8, 0x80030430},
                               {11, 0x8003DF30}, {12, 0x8003DF70}, {15, 0x8003E0B0}});
    kit::w32(w.page + game::mem::widget::vtable, kPageVtable);
    kit::w32(w.page + 0x8C, 0);  // no training screen: the merchant screen answers
    plant_base_slots(kMerchantVtable);
    plant_vtable(kMerchantVtable, {{1, 0x8003CAF0}, {2, fn::group_kind}, {11, 0x8003D3D0}, {12, 0x8003D418},
                                   {15, 0x8003D7CC}});
    kit::w32(w.screen + game::mem::widget::vtable, kMerchantVtable);
    kit::w32(w.screen + 0x94, text_box("price"));
    // The dialog: its list's entries carry the counts 0 (the heading), 1 and 2.
    uint32_t dialog = 0;
    // The entries and `dialog` are captured by reference in the doubles below, so both must
    // outlive the presses made in this test.
    std::vector<uint32_t> entries;
    plant_base_slots(kDialogVtable);
    plant_vtable(kDialogVtable, {{1, 0x8003C400}, {2, fn::group_kind}, {12, 0x80F71200}, {15, 0x8003C988}});
    rec().at(0x8003C424, "QuantityDialogInit", 3, [&](uint8_t*, recomp_context* ctx) {
        dialog = kit::call(game::WidgetGroupInit, kit::arg_u32(ctx, 0)).u32();
        kit::w32(dialog + game::mem::widget::vtable, kDialogVtable);
        const uint32_t panel = kit::arg_u32(ctx, 1);
        // The dialog takes its item from the row highlighted in the panel it is given. A row must
        // be highlighted there before A is pressed.
        kit::w16(dialog + game::mem::widget::half_5e, kit::r16(highlighted_[kit::r32(panel + 0x80)] + game::mem::widget::half_5e));
        const uint32_t list = kit::call(game::WidgetGroupInit, new_widget()).u32();
        kit::w32(list + game::mem::widget::vtable, kListVtable);
        kit::w32(dialog + 0x84, list);
        kit::w32(dialog + 0x88, kit::arg_u32(ctx, 2));
        entries.clear();
        // The count goes into the row's place byte, the byte the confirm method reads as the
        // chosen number, so entry n stands for selling n.
        for (uint8_t n = 0; n < 3; n++) entries.push_back(row(0, 0, 1, n));
        highlighted_[list] = entries[0];
        return dialog;
    });
    rec().at(0x80F71200, "DialogDown", 1, [&](uint8_t*, recomp_context* ctx) {
        const uint32_t list = kit::r32(kit::arg_u32(ctx, 0) + 0x84);
        // Moves the highlight by one entry and stays put on the last. The break matters: without
        // it the entry just chosen would match in the next round, and one press would run to the
        // end of the list.
        for (size_t i = 0; i + 1 < entries.size(); i++)
            if (highlighted_[list] == entries[i]) {
                highlighted_[list] = entries[i + 1];
                break;
            }
        return 0u;
    });
    // The page joins the window list and is set active by hand, which spares the test the opening
    // frames before the first press.
    kit::call(game::WidgetListAppend, window_list_, w.page);
    kit::w8(w.page + game::mem::widget::state, kActive);
    price_[0x0905] = 30;
    price_[0x0A01] = 12;
    held_[0x0A01] = 2;
    highlight(w.left, row(0x0905, 0, 1, 4));
    const uint32_t mine = row(0x0A01, 0, 2, 1);
    highlight(w.right, mine);
    rec().clear();

    // A: one bought for 30.
    press(button::a);
    EXPECT_EQ(gold(), 70u);
    EXPECT_EQ(held_[0x0905], 1u);
    const auto added = rec().calls_of("AddRow");
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added[0].args[0], w.right);
    EXPECT_EQ(added[0].args[1], 0x0905u);
    EXPECT_EQ(added[0].args[2], 1u);
    EXPECT_EQ(text_of(w.gold_label), "70");
    // The party panel takes the focus.
    kit::call(game::func_8003D538, w.screen);
    EXPECT_EQ(kit::r32(w.screen + 0x88), w.right);
    // A: the dialog opens on top with the item's price; nothing sold yet.
    press(button::a);
    ASSERT_NE(dialog, 0u);
    EXPECT_EQ(windows().back(), dialog);
    EXPECT_EQ(kit::r32(dialog + 0x88), 12u);
    EXPECT_EQ(gold(), 70u);
    // The dialog needs some updates to become active before it is given presses. The limit of 30
    // keeps a dialog that never opens from hanging the test; the assertion after the loop then
    // reports it.
    for (int i = 0; i < 30 && kit::r8(dialog + game::mem::widget::state) != kActive; i++) list_update();
    ASSERT_EQ(kit::r8(dialog + game::mem::widget::state), kActive);
    // Down, A: one sold for 12, its row lowered, the gold label rewritten, the dialog closing.
    rec().clear();
    // The highlight starts on the heading, count 0, so one press moves it to count 1. The sale of
    // that one gives 70 + 12 = 82 gold.
    press(button::down);
    press(button::a);
    EXPECT_EQ(gold(), 82u);
    EXPECT_EQ(held_[0x0A01], 1u);
    const auto taken = rec().calls_of("ItemListTakeItem");
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].args[0], w.right);
    EXPECT_EQ(taken[0].args[1], 0x0A01u);
    EXPECT_EQ(taken[0].args[2], 1u);
    EXPECT_EQ(text_of(w.gold_label), "82");
    EXPECT_EQ(kit::r8(dialog + game::mem::widget::state), kClosing);
    EXPECT_TRUE(messages().empty());
    // A closing dialog stays listed for a while, so the list is updated until the page alone is
    // left or 30 updates have passed.
    for (int i = 0; i < 30 && windows().size() > 1; i++) list_update();
    EXPECT_EQ(windows(), std::vector<uint32_t>{w.page}) << "the closed dialog left the window list";
}

// The trade screen's own steps: the quantity dialog's options and layout, the focus, the
// status line and the leave request.
class TradeScreenTest : public TradeTest {
protected:
    // Set in the constructor because TradeTest::SetUp reads it to decide which doubles to install.
    // Setting it in this class's SetUp after the base call would be too late.
    TradeScreenTest() { own_trade_ = true; }
    void SetUp() override {
        TradeTest::SetUp();
        // These texts are formats the game fills in, so they need real conversions where the
        // others are plain markers: 471 takes the price and then the name, 472 the name alone.
        for (uint32_t k : {471u, 472u, 477u, 478u}) set_text(k, k == 471 ? "%u for %s?" : k == 472 ? "Put %s?" : "%u");
        for (uint32_t k : {473u, 474u, 475u, 476u, 479u, 480u, 485u, 486u, 487u, 530u, 531u, 532u})
            set_text(k, k == 530 ? "gold %u" : k == 531 ? "price %u" : "T" + std::to_string(k));
        kit::write_string(0x800D0730, "-");
        plant_base_slots(0x800D0660);
        plant_vtable(0x800D0660, {{1, fn::group_destroy}, {2, fn::group_kind}, {11, 0x8003C930}, {12, 0x8003C95C}});
        for (uint32_t i = 0; i < 5; i++) kit::w8(0x800D0650 + i, std::array<uint8_t, 5>{5, 10, 20, 0, 0}[i]);
        rec().clear();
    }
    // A highlighted party row of an item with a name.
    uint32_t pick(uint32_t panel, uint16_t id, uint8_t held) {
        // Adds what row() leaves out: an item record with the id at +0 and the name's address at
        // +4, reached through the row's word at +0x84. The dialog's question needs the name, and
        // its options need the held count.
        const uint32_t r = row(id);
        const uint32_t record = kit::alloc(16, 8);
        kit::w16(record, id);
        kit::w32(record + 4, kit::alloc_string("Herb"));
        kit::w32(r + 0x84, record);
        highlight(panel, r);
        held_[id] = held;
        return r;
    }
    // Reads the dialog's list as pairs of shown text and count byte, in the list's own order, so
    // one comparison covers the wording, the amounts and the sequence.
    static std::vector<std::pair<std::string, int>> options(uint32_t dialog) {
        const uint32_t data = kit::r32(kit::r32(dialog + 0x84) + game::mem::widget::class_data);
        std::vector<std::pair<std::string, int>> out;
        for (uint32_t i = 0; i < kit::r16(data + game::mem::list_data::count); i++) {
            const uint32_t o = kit::r32(kit::r32(data + game::mem::list_data::entries) + 4 * i);
            out.push_back({kit::read_string(kit::call(game::WidgetGetText, o).u32()), kit::r8(o + game::mem::widget::byte_5c)});
        }
        return out;
    }
};

// Amounts below the held count are offered, followed by the whole count. Holding 12 gives 5, 10
// and 12, and 20 is left out. Holding 10 gives 5 and 10, with 10 shown once, as the whole. Holding
// 1 gives a single entry with its own text. A price of 0 changes the question and the wording.
TEST_F(TradeScreenTest, QuantityDialogOptionsAndLayout) {
    const World w = world(100, true, true);
    using Options = std::vector<std::pair<std::string, int>>;
    const struct {
        uint8_t held;
        uint32_t price;
        std::string question;
        Options expected;
    } cases[] = {
        {12, 40, "40 for Herb?", {{"T473", 0}, {"5", 5}, {"10", 10}, {"T479", 12}}},
        {12, 0, "Put Herb?", {{"T474", 0}, {"5", 5}, {"10", 10}, {"T480", 12}}},
        {1, 40, "40 for Herb?", {{"T473", 0}, {"T475", 1}}},
        {10, 40, "40 for Herb?", {{"T473", 0}, {"5", 5}, {"T479", 10}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.held));
        pick(w.right, 0x1005, c.held);
        const uint32_t d = kit::call(game::func_8003C424, new_widget(0x90), w.right, c.price).u32();
        EXPECT_EQ(kit::r32(d + game::mem::widget::vtable), 0x800D0660u);
        EXPECT_EQ(kit::r32(d + 0x7C), w.right);
        EXPECT_EQ(kit::r32(d + 0x88), c.price);
        EXPECT_EQ(kit::r16(d + game::mem::widget::half_5e), 0x1005);
        EXPECT_EQ(kit::r8(d + game::mem::widget::byte_5c), 0x05) << "the item's index in the party's items";
        EXPECT_EQ(kit::r8(d + 0x8C), c.held);
        EXPECT_EQ(options(d), c.expected);
        const auto children = kit::widget_children(d);
        ASSERT_EQ(children.size(), 3u);
        const uint32_t frame = children[0], question = children[1], list = children[2];
        EXPECT_EQ(frame, kit::r32(d + 0x80));
        EXPECT_EQ(list, kit::r32(d + 0x84));
        EXPECT_EQ(kit::read_string(kit::call(game::WidgetGetText, question).u32()), c.question);
        const int th = height_of(question), lh = height_of(list);
        // Question and list are stacked with a gap of 8 and centred in 240 rows. Were they 16 and
        // 64 high, the total would be 88 and y 76; the list would start at 100, and the frame at
        // 72 with height 96, 4 rows beyond them at each end.
        const int total = th + lh + 8, y = (240 - total) / 2;
        EXPECT_EQ(kit::rs16(question + game::mem::widget::x), 80);
        EXPECT_EQ(kit::rs16(question + game::mem::widget::y), y);
        EXPECT_EQ(kit::rs16(list + game::mem::widget::x), 80);
        EXPECT_EQ(kit::rs16(list + game::mem::widget::y), y + th + 8);
        EXPECT_EQ(kit::rs16(frame + game::mem::widget::x), 80);
        EXPECT_EQ(kit::rs16(frame + game::mem::widget::y), y - 4);
        EXPECT_EQ(kit::r16(frame + game::mem::widget::width), 160u);
        EXPECT_EQ(kit::r16(frame + game::mem::widget::height), static_cast<uint32_t>(total + 8));
        rec().clear();
        kit::call(game::func_8003C930, d);
        kit::call(game::func_8003C95C, d);
        kit::call(fn::group_destroy, d, 3);
    }
}

// Neither list has a row at the start, so the first move finds an empty side and changes neither
// the focus nor the looks. Once the left list has a row, the same call succeeds.
TEST_F(TradeScreenTest, FocusAndStatusLine) {
    // A shop: moving to an empty other side does nothing.
    World w = world(100, true, true);
    kit::w32(w.screen + 0x94, kit::call(game::TextBoxInit, new_widget(), 0, 10).u32());
    EXPECT_EQ(kit::call(game::func_8003D460, w.screen).u32(), 0u);
    EXPECT_EQ(kit::r32(w.screen + 0x88), w.right);
    EXPECT_TRUE(rec().calls_of("PanelSetHighlight").empty());
    // With a row: the focus moves, the looks swap and the status line shows its price.
    const uint32_t r = row(0x0301);
    highlight(w.left, r);
    price_[0x0301] = 77;
    EXPECT_EQ(kit::call(game::func_8003D460, w.screen).u32(), 0u);
    EXPECT_EQ(kit::r32(w.screen + 0x88), w.left);
    const auto looks = rec().calls_of("PanelSetHighlight");
    ASSERT_EQ(looks.size(), 2u);
    // The newly focused left list gets 68, 42, 34 and the list losing the focus 130, 80, 80.
    EXPECT_EQ(looks[0].args, (std::vector<uint32_t>{kit::r32(w.left + 0x80), 68, 42, 34}));
    EXPECT_EQ(looks[1].args, (std::vector<uint32_t>{kit::r32(w.right + 0x80), 130, 80, 80}));
    EXPECT_EQ(text_of(kit::r32(w.screen + 0x94)), "price 77");
    highlight(w.left, 0);
    kit::call(game::func_8003CFD8, w.screen);
    EXPECT_EQ(text_of(kit::r32(w.screen + 0x94)), "-");
    // A container: its gold whichever side has the focus.
    kit::w8(w.screen + 0x8C, 1);
    // In container mode the line shows this word, 340, and not a row's price, even with a priced
    // row highlighted on the focused side.
    kit::w32(0x800D9580, 340);
    for (uint32_t focus : {w.left, w.right}) {
        kit::w32(w.screen + 0x88, focus);
        highlight(w.left, r);
        kit::call(game::func_8003CFD8, w.screen);
        EXPECT_EQ(text_of(kit::r32(w.screen + 0x94)), "gold 340");
    }
}

// The method answers the screen itself when leaving may go ahead, and 0 when the player has to
// stay or be asked. The question is put only for a container that still holds something.
TEST_F(TradeScreenTest, LeavingAContainer) {
    World w = world(100, true, true);
    EXPECT_EQ(kit::call(game::func_8003D614, w.screen).u32(), w.screen) << "a shop is left at once";
    kit::w8(w.screen + 0x8C, 1);
    EXPECT_EQ(kit::call(game::func_8003D614, w.screen).u32(), w.screen) << "an empty container too";
    held_[0x0301] = 1;
    // The double reads this variable by reference, so changing it later turns the same call from
    // asking the player into refusing.
    bool unlisted = true;
    rec().at(0x80072DE4, "HoldsNoListedItem", 1, [&unlisted](uint8_t*, recomp_context*) { return unlisted ? 1u : 0u; });
    rec().at(0x80044C80, "FinishTextWidget", 12);
    rec().clear();
    const auto before = windows();
    EXPECT_EQ(kit::call(game::func_8003D614, w.screen).u32(), 0u);
    ASSERT_EQ(windows().size(), before.size() + 1);
    const uint32_t ask = windows().back();
    ASSERT_EQ(rec().calls_of("OfferLayout").size(), 1u);
    EXPECT_EQ(rec().calls_of("OfferLayout")[0].args, (std::vector<uint32_t>{ask, 2, 0x800DA104, 150}));
    EXPECT_EQ(offers_.back(), "T485");
    EXPECT_EQ(rec().calls_of("CentreScreenWidgets").size(), 1u);
    std::vector<std::string> texts;
    std::vector<uint32_t> actions;
    for (uint32_t o : offer_entries_) {
        texts.push_back(text_of(o));
        actions.push_back(kit::r32(o + 0x18));
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"T487", "T486"}));
    // The word at +0x18 is the entry's action. T487 carries the method that leaves, while T486 has
    // 0, no action, so choosing it does not leave.
    EXPECT_EQ(actions, (std::vector<uint32_t>{0x8003D5F4, 0}));
    EXPECT_TRUE(rec().calls_of("FinishTextWidget").empty());
    // Text 487 leaves through the screen-mode exit.
    rec().clear();
    kit::call(0x8003D5F4, 0, offer_entries_.at(0));
    EXPECT_EQ(rec().calls_of("ScreenExit").size(), 1u);
    // A listed item: the player stays with text 532.
    unlisted = false;
    rec().clear();
    EXPECT_EQ(kit::call(game::func_8003D614, w.screen).u32(), 0u);
    ASSERT_EQ(rec().calls_of("FinishTextWidget").size(), 1u);
    const auto a = rec().calls_of("FinishTextWidget")[0].args;
    EXPECT_EQ(kit::read_string(a[0]), "T532");
    // The first argument is the address of the text and differs from run to run, so it is compared
    // as a string above, and the other eleven are compared as numbers.
    EXPECT_EQ((std::vector<uint32_t>(a.begin() + 1, a.end())),
              (std::vector<uint32_t>{155, 40, 255, 255, 255, 255, 50, 50, 50, 150, 1}));
}

}  // namespace
}  // namespace kittest
