// The party menu: its options, the party sub-lists (empty slots and the dead left out, slot
// numbers kept, the member list without the window's own member), the member rows, the
// rebuild that leaves no freed widget in the window, the actions the rows run when chosen
// through the A button, the close handler, and the shared destructor.
#include "party_menu_fixture.h"
#include "memory/memory.h"

namespace partytest {
namespace {

class PartyScreenTest : public PartyMenuTest {
protected:
    // The open party menu for the member in `slot`.
    uint32_t open(uint32_t slot) {
        const uint32_t window = kit::call(game::OpenPartyMenu, slot).u32();
        EXPECT_EQ(kit::r32(game::mem::open_party_menu), window);
        return window;
    }
    // The A button on the window: its selected row acts.
    void press_a(uint32_t window, uint16_t row) {
        select(list_of(window), row);
        EXPECT_EQ(kit::call(game::MenuActivateSelected, window).u32(), 0u);
    }
    // Member rows are entry lists: their value and callback.
    struct MemberRow {
        uint16_t value;
        uint32_t callback;
        bool operator==(const MemberRow&) const = default;
    };
    static std::vector<MemberRow> member_rows(uint32_t list) {
        std::vector<MemberRow> out;
        for (uint32_t i = 0; i < list_count(list); i++) {
            const uint32_t r = row_at(list, i);
            out.push_back({kit::r16(r + game::mem::widget::half_5e), kit::r32(r + game::mem::widget::a_callback)});
        }
        return out;
    }
};

TEST_F(PartyScreenTest, OpeningShowsTheThreeOptions) {
    const uint32_t window = open(2);
    EXPECT_EQ(windows(), std::vector<uint32_t>{window});
    EXPECT_EQ(kit::r32(window + game::mem::widget::vtable), game::mem::party_menu_vtable);
    EXPECT_EQ(kit::r32(window + game::mem::party_menu_window::member), 2u);
    EXPECT_EQ(kit::r32(window + game::mem::party_menu_window::title), children(window).at(0));
    EXPECT_EQ(args_of("WidgetAddTextLabel").at(1), text(0x744));
    EXPECT_EQ(args_of("WidgetAddList").at(1), 3u);
    const uint32_t list = list_of(window);
    EXPECT_EQ(rows(list), (std::vector<Row>{{"T+0x748", 0}, {"T+0x74C", 0}, {"T+0x750", 0}}));
    const uint32_t callbacks[3] = {0x800034EC, 0x80003514, 0x8000353C};
    for (uint32_t i = 0; i < 3; i++) EXPECT_EQ(kit::r32(row_at(list, i) + game::mem::widget::a_callback), callbacks[i]) << i;
}

TEST_F(PartyScreenTest, PartyListsSkipEmptySlotsAndTheDead) {
    // Slot 0 is the window's member, slot 1 empty, slot 2 dead, slot 3 alive.
    empty_slot(1);
    dead_.insert(characters_[2]);
    struct Case {
        const char* what;
        GameFunction build;
        uint32_t title, size;
        std::vector<MemberRow> rows;
    };
    const Case cases[] = {
        {"members", game::MemberListInit, 0x748, 4, {{3, 0x80003564}}},
        {"actions", game::func_80003AB8, 0x74C, 4, {{0, 0x8000358C}, {3, 0x8000358C}}},
        {"statistics", game::func_80003C84, 0x750, 4, {{0, 0x800035B4}, {3, 0x800035B4}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const uint32_t window = open(0);
        rec().clear();
        kit::call(c.build, window, 0x80E30000u);
        EXPECT_EQ(args_of("WidgetAddTextLabel").at(1), text(c.title));
        EXPECT_EQ(args_of("WidgetAddList").at(1), c.size);
        EXPECT_EQ(member_rows(list_of(window)), c.rows);
        EXPECT_EQ(kit::r32(window + game::mem::party_menu_window::title), children(window).at(0));
    }
    // The member list of another member shows slot 0.
    const uint32_t window = open(3);
    kit::call(game::MemberListInit, window, 0);
    EXPECT_EQ(member_rows(list_of(window)), (std::vector<MemberRow>{{0, 0x80003564}}));
}

TEST_F(PartyScreenTest, MemberRowHoldsPictureNameAndHitPoints) {
    // A party list of slots 0 and 1 with room for the new row.
    const uint32_t window = open(0);
    empty_slot(2);
    empty_slot(3);
    kit::call(game::func_80003AB8, window, 0);
    rec().clear();
    kit::call(game::func_80003E50, window, characters_[1], 0x10001, 0x8000358C);
    EXPECT_EQ(list_count(list_of(window)), 3u);
    EXPECT_EQ(args_of("InitEntryList").at(1), 3u);
    const uint32_t row = args_of("InitEntryList").at(0);
    EXPECT_EQ(member_rows(list_of(window)).back(), (MemberRow{1, 0x8000358C}));
    EXPECT_EQ(args_of("GetIdImage"), (std::vector<uint32_t>{0x80E00000, 0x0202}));
    EXPECT_EQ(args_of("LoadBundleImage"), std::vector<uint32_t>{1000 + 0x0202});
    ASSERT_EQ(count_of("AddEntryToList"), 3u);
    const auto picture = args_of("AddEntryToList", 0), name = args_of("AddEntryToList", 1),
               hit_points = args_of("AddEntryToList", 2);
    EXPECT_EQ(picture[0], row);
    EXPECT_EQ(kit::r16(picture[1] + game::mem::widget::width), 25u);
    EXPECT_EQ(kit::r16(picture[1] + game::mem::widget::height), 25u);
    EXPECT_EQ(std::vector<uint32_t>(picture.begin() + 2, picture.end()), (std::vector<uint32_t>{0, 0, 0}));
    EXPECT_EQ(label_text(name[1]), "Bel");
    EXPECT_EQ(std::vector<uint32_t>(name.begin() + 2, name.end()), (std::vector<uint32_t>{30, 0, 1}));
    EXPECT_EQ(label_text(hit_points[1]), "11/21");
    EXPECT_EQ(std::vector<uint32_t>(hit_points.begin() + 2, hit_points.end()), (std::vector<uint32_t>{30, 12, 1}));

    // No character, no row.
    rec().clear();
    kit::call(game::func_80003E50, window, 0, 2, 0x8000358C);
    EXPECT_TRUE(rec().calls().empty());
}

// Rebuilding removes the old title and list from the window before freeing them: the window
// keeps only live widgets, and destroying it frees everything exactly once.
TEST_F(PartyScreenTest, RebuildingLeavesNoFreedWidgetInTheWindow) {
    const uint32_t before = leaked();
    const uint32_t window = open(1);
    kit::call(game::MemberListInit, window, 0);
    kit::call(game::StringListInit, window, 2);
    const uint32_t title = kit::r32(window + game::mem::party_menu_window::title), list = list_of(window);
    EXPECT_NE(title, 0u);
    EXPECT_EQ(list_count(list), 6u);
    EXPECT_EQ(rec().calls_of("WidgetAddTextLabel").size(), 3u);  // a title per build
    EXPECT_EQ(children(window), (std::vector<uint32_t>{title, list}));
    EXPECT_EQ(kit::r32(title + game::mem::widget::parent), window);

    kit::call(game::MenuReleaseWidgets, window);
    EXPECT_EQ(kit::r32(window + game::mem::party_menu_window::title), 0u);
    EXPECT_EQ(list_of(window), 0u);
    EXPECT_TRUE(children(window).empty());
    kit::call(game::MenuReleaseWidgets, window);  // nothing left to release

    kit::call(game::StringListInit, window, 2);
    kit::w32(window_list_, 0);
    const auto crash = kit::crashed([&] { kit::call(game::func_80002E30, window, 3); });
    EXPECT_FALSE(crash.has_value());
    EXPECT_EQ(leaked(), before);
}

// The Lay Hands row reaches the character code's own LayHands: the healer pays 3 Stamina,
// the patient's statistics take 2 × Healer level + 5, and the box shows its text.
class PartyScreenLayHandsTest : public PartyScreenTest {
protected:
    PartyScreenLayHandsTest() { real_lay_hands_ = true; }
    // A statistics record: {Int .. level} as base and current, with the current values given.
    uint32_t give_stats(uint32_t slot, const std::array<uint8_t, 7>& base, const std::array<uint8_t, 7>& now) {
        const uint32_t s = kit::alloc(28);
        for (uint32_t i = 0; i < 7; i++) {
            kit::w8(s + i, base[i]);
            kit::w8(s + 0x07 + i, now[i]);
            kit::w8(s + 0x0E + i, base[i]);
            kit::w8(s + 0x15 + i, now[i]);
        }
        kit::w32(characters_[slot] + 0x18, s);
        return s;
    }
};

TEST_F(PartyScreenLayHandsTest, TheRowHealsThroughTheRealAction) {
    for (uint32_t i = 0; i < 7; i++) {
        kit::w32(0x800E2FE4 + 4 * i, 255);
        kit::w32(0x800E3000 + 4 * i, 255);
    }
    rec().at(0x8001F9B0, "FlagsFromPartyEvent", 1);
    const uint32_t table = kit::r32(game::mem::text_table);
    kit::w32(table + 0x6D8, kit::alloc_string("%s cannot help"));
    kit::w32(table + 0x6DC, kit::alloc_string("%s is unhurt"));
    const uint32_t healer = give_stats(1, {10, 0, 10, 10, 5, 5, 5}, {10, 0, 10, 10, 5, 5, 5});
    const uint32_t patient = give_stats(3, {10, 0, 10, 10, 5, 5, 5}, {10, 0, 10, 1, 5, 5, 5});
    set_level(1, 2, 2);
    uint32_t window = open(1);
    press_a(window, 0);
    press_a(window, 2);  // member 3
    EXPECT_EQ(kit::r8(healer + 0x15 + 5), 2u);  // 3 Stamina paid
    EXPECT_EQ(kit::r8(patient + 0x15 + 3) + kit::r8(patient + 0x15 + 5) + kit::r8(patient + 0x15 + 6), 11u + 9u);
    EXPECT_EQ(boxes_shown(), (std::vector<std::vector<uint32_t>>{{window, 0x800DA104}}));
    // The fixture's hit points did not move, so the text is the no-effect one.
    EXPECT_EQ(kit::read_string(0x800DA104), "Bel cannot help");
    // Too little Stamina now: refused, the patient untouched.
    rec().clear();
    window = open(1);
    press_a(window, 0);
    press_a(window, 2);
    EXPECT_EQ(kit::r8(healer + 0x15 + 5), 2u);
    EXPECT_EQ(kit::r8(patient + 0x15 + 3), 10u);
    EXPECT_EQ(kit::read_string(0x800DA104), "Bel cannot help");
}

TEST_F(PartyScreenTest, ChosenRowsRunTheMembersActions) {
    // Option 1, then member 3: lay hands (healer 1, patient 3).
    uint32_t window = open(1);
    press_a(window, 0);
    EXPECT_EQ(member_rows(list_of(window)), (std::vector<MemberRow>{{0, 0x80003564}, {2, 0x80003564}, {3, 0x80003564}}));
    rec().clear();
    press_a(window, 2);
    EXPECT_EQ(args_of("LayHands"), (std::vector<uint32_t>{party_, 1, 3, 0}));
    EXPECT_EQ(boxes_shown(), (std::vector<std::vector<uint32_t>>{{window, kReply}}));

    // Option 2, then member 0: heal with a herb.
    window = open(1);
    press_a(window, 1);
    rec().clear();
    press_a(window, 0);
    EXPECT_EQ(args_of("HealWithHerb"), (std::vector<uint32_t>{party_, 1, 0, 0}));
    EXPECT_EQ(boxes_shown(), (std::vector<std::vector<uint32_t>>{{window, kReply}}));

    // Option 3, then member 2, then statistic 4: restore statistic 4 of member 2.
    window = open(1);
    press_a(window, 2);
    press_a(window, 2);
    const uint32_t list = list_of(window);
    ASSERT_EQ(list_count(list), 6u);
    EXPECT_EQ(args_of("WidgetAddTextLabel", 2).at(1), text(0x750));
    EXPECT_EQ(args_of("WidgetAddList", 2).at(1), 7u);
    for (uint32_t i = 0; i < 6; i++) {
        const uint32_t r = row_at(list, i);
        EXPECT_EQ(label_text(r), "Stat " + std::to_string(i));
        EXPECT_EQ(kit::r16(r + game::mem::widget::half_5e), i);
        EXPECT_EQ(kit::r8(r + game::mem::widget::byte_5c), 2u);
        EXPECT_EQ(kit::r32(r + game::mem::widget::a_callback), 0x800035DCu);
    }
    rec().clear();
    press_a(window, 4);
    EXPECT_EQ(args_of("RestoreStatWithHerb"), (std::vector<uint32_t>{party_, 1, 2, 4}));
    EXPECT_EQ(boxes_shown(), (std::vector<std::vector<uint32_t>>{{window, kReply}}));
}

TEST_F(PartyScreenTest, ActivateWithoutListOrSelectionAndClose) {
    const uint32_t bare = kit::call(game::WidgetGroupInit, kit::call(game::operator_new, 136).u32()).u32();
    kit::w32(bare + game::mem::party_menu_window::list, 0);
    kit::call(game::MenuActivateSelected, bare);
    EXPECT_EQ(kit::r8(bare + game::mem::widget::state), 5u);

    // The member list of a member alone in the party is empty.
    const uint32_t window = open(0);
    for (uint32_t slot = 1; slot < 4; slot++) empty_slot(slot);
    kit::call(game::MemberListInit, window, 0);
    ASSERT_EQ(list_count(list_of(window)), 0u);
    rec().clear();
    kit::call(game::MenuActivateSelected, window);
    EXPECT_EQ(rec().names(), std::vector<std::string>{"WidgetGetSelectedEntry"});
    EXPECT_EQ(kit::r8(window + game::mem::widget::state), 1u);

    rec().clear();
    EXPECT_EQ(kit::call(game::func_800038C4, window).u32(), 0u);
    EXPECT_EQ(kit::r32(game::mem::open_party_menu), 0u);
    EXPECT_TRUE(confirmed(window));
}

// One destructor body serves eight window classes.
TEST_F(PartyScreenTest, SharedDestructor) {
    for (uint32_t address : {0x80002E30u, 0x80003484u, 0x8000445Cu, 0x8002C04Cu, 0x80030AD8u, 0x80034C74u, 0x80034E2Cu,
                             0x80056038u})
        EXPECT_EQ(recomp::get_function(address), game::func_80002E30) << std::hex << address;
    const uint32_t before = leaked();
    const uint32_t window = open(0);
    kit::w32(window_list_, 0);
    kit::call(0x80003484u, window, 3);
    EXPECT_EQ(leaked(), before);
}

}  // namespace
}  // namespace partytest
