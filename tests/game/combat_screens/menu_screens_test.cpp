// The quick menus' list screens: the rows of the spell and item screens and their order, the
// remembered rows, and what each row does when the menu closes.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

#include "heap/heap.h"
#include "heap/hooks.h"
#include "menus_fixture.h"
#include "util/util.h"
#include "widgets/widget_call.h"
#include "widgets/widgets.h"
#include "memory/memory.h"
#include "widget_tree.h"

namespace menustest {
namespace {

struct Row {
    std::string text;
    uint32_t action, value, index, picture;  // picture 0: no picture entry
};

class MenuScreensTest : public MenusTest {
protected:
    // The rows of a screen, read back from its list.
    std::vector<Row> rows(uint32_t screen) {
        std::vector<Row> out;
        for (uint32_t i = 0; i < rows_in(screen); i++) {
            const uint32_t r = row(screen, i);
            const uint32_t first = kit::r32(r + game::mem::widget::first_child);
            const bool has_picture = first != kit::r32(r + game::mem::widget::last_child);
            out.push_back({row_text(r), row_action(r), row_value(r), row_index(r), has_picture ? picture_of(first) : 0});
        }
        return out;
    }
    // The picture each image entry was loaded from, by its image item.
    uint32_t picture_of(uint32_t image_widget) {
        const uint32_t image = kit::r32(image_widget + game::mem::widget::image);
        return loaded_.count(image) ? loaded_.at(image) : 0xDEAD;
    }
    void SetUp() override {
        MenusTest::SetUp();
        rec().at(widgettest::kLoadBundleImage, "LoadBundleImage", 1, [this](uint8_t*, recomp_context* ctx) {
            const uint32_t id = kit::arg_u32(ctx, 0);
            const uint32_t image = image_item(2, id == 396 ? 20 : id == 13797 ? 14 : 16, 16);
            loaded_[image] = id;
            return image;
        });
    }
    uint32_t open_spells() {
        kit::w8(game::mem::fight_state, 1);
        kit::call(game::OpenSpellMenu);
        return open_widget();
    }
    uint32_t open_items() {
        kit::w8(game::mem::fight_state, 1);
        kit::call(game::OpenItemMenu);
        return open_widget();
    }
    void close() { kit::call(game::CloseCombatMenu); }
    void expect_rows(uint32_t screen, const std::vector<Row>& want) {
        const std::vector<Row> got = rows(screen);
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < want.size(); i++) {
            SCOPED_TRACE(i);
            EXPECT_EQ(got[i].text, want[i].text);
            EXPECT_EQ(got[i].action, want[i].action);
            EXPECT_EQ(got[i].value, want[i].value);
            EXPECT_EQ(got[i].index, want[i].index);
            EXPECT_EQ(got[i].picture, want[i].picture);
        }
    }
    std::map<uint32_t, uint32_t> loaded_;
};

TEST_F(MenuScreensTest, SpellScreenSkillRowsFirstThenSpellsByNameWithSchoolPictures) {
    troubadour_ = healer_ = herb_ = 1;
    school_pictures_ = {{0, 700}, {1, 701}, {2, 702}};
    // List order differs from name order; one slot is empty; school 9 is not in the table.
    rec().at(widgettest::fn::set_colour, "WidgetSetColour", 5);
    set_spells(me(), {spell(1, "frost", 1), 0, spell(3, "blaze", 9), spell(4, "arc", 0), spell(5, "dusk", 2),
                      spell(6, "aaa", 9)});
    const uint32_t screen = open_spells();
    ASSERT_NE(screen, 0u);
    EXPECT_EQ(kit::r32(screen + 0x78), game::mem::menus_spell_screen_class);
    const std::vector<Row> want = {
        {"healer", game::fn::HealerRowChosen, 0, 0, 389},   {"herb", game::fn::HerbRowChosen, 0, 0, 389},
        {"song", game::fn::TroubadourRowChosen, 0, 0, 396}, {"aaa", game::fn::SpellRowChosen, 0, 5, 0},
        {"arc", game::fn::SpellRowChosen, 0, 3, 700},       {"blaze", game::fn::SpellRowChosen, 0, 2, 700},
        {"dusk", game::fn::SpellRowChosen, 0, 4, 702},      {"frost", game::fn::SpellRowChosen, 0, 0, 701}};
    expect_rows(screen, want);
    // Picture 396 is 20 wide: every label sits at 25, the pictures at 0; rows 3 apart.
    for (const kit::Call& c : rec().calls_of("AddEntryToList")) EXPECT_EQ(c.args[2], c.args[4] == 1 ? 25u : 0u);
    EXPECT_EQ(kit::r8(kit::r32(list_of(screen) + game::mem::widget::class_data) + 0x22), 3u);
    // Colours: skill rows blue, spells red; the arrows white.
    // (each row's colour as it joins the list; the list recolours its entries afterwards)
    std::map<uint32_t, std::vector<uint32_t>> set, colours;
    for (const kit::Call& c : rec().calls()) {
        if (c.name == "WidgetSetColour") set[c.args[0]] = {c.args[1], c.args[2], c.args[3], c.args[4]};
        if (c.name == "ScreenListAdd") colours[c.args[1]] = set[c.args[1]];
        if (c.name == "CentreScreenWidgets") set.clear();
    }
    colours[kit::r32(screen + 0xB0)] = set[kit::r32(screen + 0xB0)];
    for (uint32_t i = 0; i < 8; i++)
        EXPECT_EQ(colours[row(screen, i)], i < 3 ? (std::vector<uint32_t>{0, 128, 225, 225})
                                                 : (std::vector<uint32_t>{225, 80, 80, 225}));
    EXPECT_EQ(colours[kit::r32(screen + 0xB0)], (std::vector<uint32_t>{255, 255, 255, 255}));
    // The list screen: capacity 62, 120 wide, 55 high without expanded memory.
    const auto init = rec().calls_of("ListScreenInit");
    ASSERT_EQ(init.size(), 1u);
    EXPECT_EQ(init[0].args[1], 62u);
    EXPECT_EQ(init[0].args[2], 120u);
    EXPECT_EQ(init[0].args[3], 55u);
}

TEST_F(MenuScreensTest, ItemScreenPotionsThenWeaponShieldArmourAndWornSlots) {
    // Potion kinds 5 and 9 may be drunk; 5 is held twice (the later index wins); kinds 2, 16
    // and 17 are never offered, even when drinkable.
    drinkable_ = {2, 5, 9, 16, 17};
    for (auto [index, id] : {std::pair{3u, 0x1005}, {7u, 0x1009}, {9u, 0x1005}, {10u, 0x1002}, {11u, 0x1010},
                             {12u, 0x1011}, {13u, 0x0705}})
        hold(index, static_cast<uint16_t>(id));
    const uint32_t zap = spell(20, "zap"), ward = spell(21, "ward"), glow = spell(22, "glow"), mend = spell(23, "mend");
    set_weapon(me(), item(0x0702, 3, zap));
    set_armour(me(), item(0x0503, 1, ward), item(0x0604, 2, glow));
    set_worn(me(), 11, item(0x080B, 5, mend));
    set_worn(me(), 4, item(0x0804, 2, 0));     // charges but no spell: no row
    set_worn(me(), 5, item(0x0805, 0, mend));  // no charges left
    const uint32_t screen = open_items();
    ASSERT_NE(screen, 0u);
    EXPECT_EQ(kit::r32(screen + 0x78), game::mem::menus_item_screen_class);
    const std::vector<Row> want = {
        {"potion5", game::fn::PotionRowChosen, 0x1005, 9, 13797}, {"potion9", game::fn::PotionRowChosen, 0x1009, 7, 13797},
        {"zap", game::fn::ItemRowChosen, 4, 0, 5002},              {"glow", game::fn::ItemRowChosen, 3, 0, 5004},
        {"ward", game::fn::ItemRowChosen, 2, 0, 5003},             {"mend", game::fn::ItemRowChosen, 5, 11, 5011}};
    expect_rows(screen, want);
    // Picture 13797 is 14 wide: labels at 19.
    for (const kit::Call& c : rec().calls_of("AddEntryToList"))
        if (c.args[4] == 1) {
            EXPECT_EQ(c.args[2], 19u);
        }
    EXPECT_EQ(rec().calls_of("ListScreenInit").at(0).args[1], 32u);
}

TEST_F(MenuScreensTest, RememberedRowsPerMemberClampedAndReset) {
    kit::call(game::ResetCombatMenuRows);
    for (uint32_t i = 0; i < 4; i++) {
        EXPECT_EQ(kit::r8(game::mem::menus_last_spell_row + i), 0xFFu);
        EXPECT_EQ(kit::r8(game::mem::menus_last_item_row + i), 0xFFu);
    }
    set_spells(me(), {spell(1, "a"), spell(2, "b"), spell(3, "c")});
    set_spells(members_[1], {spell(4, "d"), spell(5, "e")});
    struct Case {
        uint8_t remembered;
        uint32_t highlighted;
    } cases[] = {{0xFF, 0}, {0, 0}, {1, 1}, {2, 2}, {5, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.remembered));
        kit::w8(game::mem::menus_last_spell_row, c.remembered);
        const uint32_t screen = open_spells();
        EXPECT_EQ(highlighted(screen), c.highlighted);
        close();
        // The row carried out is written back.
        EXPECT_EQ(kit::r8(game::mem::menus_last_spell_row), c.highlighted);
    }
    // The second member keeps its own row; the first's stays.
    kit::w8(game::mem::menus_last_spell_row, 2);
    kit::w8(game::mem::menus_last_spell_row + 1, 1);
    set_current(combatants_[1]);
    EXPECT_EQ(highlighted(open_spells()), 1u);
    close();
    EXPECT_EQ(kit::r8(game::mem::menus_last_spell_row), 2u);
    EXPECT_EQ(kit::r8(game::mem::menus_last_spell_row + 1), 1u);
    kit::call(game::ResetCombatMenuRows);
    for (uint32_t i = 0; i < 4; i++) EXPECT_EQ(kit::r8(game::mem::menus_last_spell_row + i), 0xFFu);
}

TEST_F(MenuScreensTest, ClosingRunsTheHighlightedRowOnceAndLetsTheScreenGo) {
    healer_ = 1;
    set_spells(me(), {spell(1, "a")});
    const uint32_t screen = open_spells();
    kit::w16(kit::r32(list_of(screen) + game::mem::widget::class_data) + 0x1E, 1);  // the spell
    rec().clear();
    close();
    // The spell row's action: source 1, index 0, then the spell's target choice.
    EXPECT_EQ(count("GetSourceRecord"), 1u);
    EXPECT_EQ(count("SetHealerMode"), 0u);
    EXPECT_EQ(kit::r8(me() + 0x3D), 1u);
    EXPECT_EQ(kit::r8(game::mem::menus_last_spell_row), 1u);
    EXPECT_EQ(kit::r8(screen + 0x5C), 0u);
    EXPECT_EQ(kit::r32(screen + 0xB0), 0u);  // the arrows went to the free queue
    ASSERT_EQ(count("QueueFree"), 1u);
    EXPECT_EQ(rec().calls_of("QueueFree")[0].args[0], game::mem::far_cells_free_queue);
    EXPECT_EQ(rec().calls_of("QueueFree")[0].args[2], 6u);
    ASSERT_EQ(count("ListScreenDestroy"), 1u);
    EXPECT_EQ(rec().calls_of("ListScreenDestroy")[0].args[1], 3u);
    EXPECT_EQ(open_widget(), 0u);
}

TEST_F(MenuScreensTest, RowActions) {
    const uint32_t area = kit::alloc(36), single = kit::alloc(36);
    kit::w8(area + 0x20, 0x10);
    set_spells(me(), {spell(1, "a"), spell(2, "b")});
    struct Case {
        const char* name;
        uint32_t action, value, index, source;
        uint8_t mode;
        std::vector<std::string> calls;  // in order
    } cases[] = {
        {"single spell", game::fn::SpellRowChosen, 0, 1, single, 10, {"GetSourceRecord", "RefreshSpellTargets"}},
        {"area spell", game::fn::SpellRowChosen, 0, 1, area, 11, {"GetSourceRecord"}},
        {"weapon charge", game::fn::ItemRowChosen, 4, 0, single, 10, {"GetSourceRecord", "RefreshSpellTargets"}},
        {"worn charge", game::fn::ItemRowChosen, 5, 7, area, 11, {"GetSourceRecord"}},
        {"potion", game::fn::PotionRowChosen, 0x1006, 40, 0, 9, {"SelectCombatItem", "RefreshAttackTargetsAndLook"}},
        {"healer", game::fn::HealerRowChosen, 0, 0, 0, 9,
         {"CombatantClearFlags", "CombatantClearFlags", "SetHealerMode", "RefreshAttackTargets"}},
        {"herb", game::fn::HerbRowChosen, 0, 0, 0, 9,
         {"CombatantClearFlags", "CombatantClearFlags", "SetHerbMode", "RefreshAttackTargets"}},
        {"troubadour", game::fn::TroubadourRowChosen, 0, 0, 0, 25, {"ComputeCombatantReach"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        source_ = c.source;
        kit::w8(me() + 0x3D, 0);
        kit::w8(me() + 0x3E, 0);
        set_mode(1);
        rec().clear();
        const uint32_t r = kit::alloc(136);
        kit::w16(r + 0x5E, static_cast<uint16_t>(c.value));
        kit::w8(r + 0x5C, static_cast<uint8_t>(c.index));
        EXPECT_EQ(kit::call(c.action, 0u, r).u32(), 0u);
        EXPECT_EQ(mode(), c.mode);
        std::vector<std::string> names;
        for (const std::string& n : rec().names())
            if (n != "CombatantClearFlags" || c.mode == 9) names.push_back(n);
        EXPECT_EQ(names, c.calls);
        if (c.action == game::fn::SpellRowChosen || c.action == game::fn::ItemRowChosen) {
            EXPECT_EQ(kit::r8(me() + 0x3D), c.action == game::fn::SpellRowChosen ? 1u : c.value);
            EXPECT_EQ(kit::r8(me() + 0x3E), c.index);
        }
        if (c.action == game::fn::PotionRowChosen) {
            const auto a = rec().calls_of("SelectCombatItem").at(0).args;
            EXPECT_EQ(a, (std::vector<uint32_t>{combatants_[0], 0x1006, 40}));
            EXPECT_EQ(rec().calls_of("RefreshAttackTargetsAndLook").at(0).args[0], record_ + kReachA);
        }
        if (c.action == game::fn::HealerRowChosen || c.action == game::fn::HerbRowChosen) {
            const auto cl = rec().calls_of("CombatantClearFlags");
            EXPECT_EQ(cl.at(0).args[1], 0x100u);
            EXPECT_EQ(cl.at(1).args[1], 0x200u);
        }
    }
    // A spell row whose list entry has gone does nothing.
    set_spells(me(), {spell(1, "a"), 0});
    set_mode(1);
    rec().clear();
    const uint32_t r = kit::alloc(136);
    kit::w8(r + 0x5C, 1);
    kit::call(game::fn::SpellRowChosen, 0u, r);
    EXPECT_EQ(mode(), 1u);
    EXPECT_EQ(count("GetSourceRecord"), 0u);
}

// Faults mended: a combatant outside the party has no remembered row (R[-1] would be the byte
// before the array); an empty list has no row to carry out.
TEST_F(MenuScreensTest, OutsideThePartyNothingIsRememberedOrRestored) {
    set_spells(me(), {spell(1, "a"), spell(2, "b")});
    kit::call(game::ResetCombatMenuRows);
    kit::w8(game::mem::menus_last_spell_row - 1, 0x5A);
    kit::w8(game::mem::menus_last_spell_row - 1 + 0x10, 0x5B);  // before the item rows
    const uint32_t stranger = new_character(0x2FF);
    set_spells(stranger, {spell(1, "a"), spell(2, "b")});
    set_current(combatant(5, stranger));
    const uint32_t screen = open_spells();
    EXPECT_EQ(highlighted(screen), 0u);
    kit::w16(kit::r32(list_of(screen) + game::mem::widget::class_data) + 0x1E, 1);
    close();
    EXPECT_EQ(kit::r8(game::mem::menus_last_spell_row - 1), 0x5Au);
    EXPECT_EQ(kit::r8(game::mem::menus_last_spell_row - 1 + 0x10), 0x5Bu);
    for (uint32_t i = 0; i < 4; i++) EXPECT_EQ(kit::r8(game::mem::menus_last_spell_row + i), 0xFFu);
    EXPECT_EQ(kit::r32(game::mem::party_record), party_);
    EXPECT_EQ(kit::call(game::PartySlotOf, stranger).s32(), -1);
    EXPECT_EQ(kit::call(game::PartySlotOf, 0u).s32(), -1);
    EXPECT_EQ(kit::call(game::PartySlotOf, members_[3]).s32(), 3);
    // Without a Party record nobody is a member: there is no party list to read.
    kit::w32(game::mem::party_record, 0);
    EXPECT_EQ(kit::call(game::PartySlotOf, me()).s32(), -1);
}

TEST_F(MenuScreensTest, ClosingAnEmptyScreenChoosesNothing) {
    set_worn(me(), 2, item(0x0802, 4, 0));  // offered (charges) but no spell: no row
    kit::w8(game::mem::menus_last_item_row, 3);
    const uint32_t screen = open_items();
    ASSERT_NE(screen, 0u);
    EXPECT_EQ(rows_in(screen), 0u);
    rec().clear();
    close();
    EXPECT_EQ(mode(), 1u);
    EXPECT_EQ(count("GetSourceRecord") + count("SelectCombatItem"), 0u);
    EXPECT_EQ(count("ListScreenDestroy"), 1u);
}

// The sort compares the spell names in place while CompareSpellNames and StringCompare run as
// built; with StringCompare doubled it calls them. Both must give the same rows, for names
// where the game's rule differs from byte order (a name that ends right after a differing
// pair, prefixes), twins whose order the random pivots decide, one name shared by two
// spells, and names that first differ or end at each of their first five bytes.
TEST_F(MenuScreensTest, SpellOrderIsTheSameWhetherNamesAreComparedInPlaceOrByCalls) {
    const std::vector<std::vector<std::string>> sets = {
        {"b", "ac", "ab", "a", "abc", "ba", "c", "bb"},
        {"dusk", "dusk", "dawn", "dusk", "dust", "du", "d", "dusk"},
        {"frost", "blaze", "arc", "aaa", "zeal", "mend", "ward", "hex", "aura", "bolt", "calm", "fury"},
        {"abcd", "abce", "abc", "abcde", "abcdf", "abd", "", "ab", "abcdx", "a", "abcd", "xyzw", "xyzv", "xyw", "xyzwv", "xy"},
        // Names of one to six bytes, bytes above 127, last bytes deciding between equal lengths.
        {"\xe9", "e\xe9", "ez", "e", "eze", "\xe9" "a", "zzzz", "zzzy", "zzz", "zzzzz", "zzzya", "z\xff", "zz\x01", "zzz\x80zz",
         "q", "qa", "qb", "r", "aq", "bq", "qqqqa", "qqqqb", "qqqa", "qqqb"},
    };
    for (const auto& names : sets) {
        std::vector<uint32_t> spells;
        for (uint32_t i = 0; i < names.size(); i++) spells.push_back(spell(static_cast<uint8_t>(i + 1), names[i]));
        kit::w32(spells[1] + 4, kit::r32(spells[0] + 4));  // the second spell shares the first one's name
        set_spells(me(), spells);
        const auto order = [&] {
            std::vector<std::string> out;
            const uint32_t screen = open_spells();
            for (const Row& r : rows(screen)) out.push_back(r.text + "#" + std::to_string(r.index));
            close();
            return out;
        };
        const uint32_t generator = kit::r32(game::mem::generator);
        const std::vector<std::string> in_place = order();
        const uint32_t after = kit::r32(game::mem::generator);
        kit::w32(game::mem::generator, generator);
        kit::Doubles called;
        called.replace(game::StringCompare, [](uint8_t* rdram, recomp_context* ctx) {
            recomp::set_gpr32(ctx, reg::v0,
                              static_cast<uint32_t>(game::string_compare(rdram, kit::arg_u32(ctx, 0), kit::arg_u32(ctx, 1))));
        });
        EXPECT_EQ(order(), in_place) << names[0];
        EXPECT_EQ(kit::r32(game::mem::generator), after) << names[0];
        EXPECT_EQ(in_place.size(), names.size()) << names[0];
    }
}


// Copies of four base steps, doubled in their places so that every call the rows make is made.
void widget_init_copy(uint8_t* rdram, recomp_context* ctx) {
    game::widgets::init_widget_fields(rdram, kit::arg_u32(ctx, 0));
    recomp::set_gpr32(ctx, reg::v0, kit::arg_u32(ctx, 0));
}
void set_colour_copy(uint8_t*, recomp_context* ctx) { kit::colour_widget_as_called(ctx); }
void update_children_copy(uint8_t* rdram, recomp_context* ctx) {
    for (uint32_t c = kit::r32(kit::arg_u32(ctx, 0) + game::mem::widget::first_child); c != 0; c = kit::r32(c + game::mem::widget::next)) {
        const game::widgets::Bound b = game::widgets::virtual_slot(rdram, c, game::widgets::slot_update);
        game::abi::call(b.fn, rdram, ctx, b.self);
    }
    recomp::set_gpr32(ctx, reg::v0, 0);
}
void get_width_copy(uint8_t*, recomp_context* ctx) {
    recomp::set_gpr32(ctx, reg::v0, kit::r16(kit::arg_u32(ctx, 0) + game::mem::widget::width));
}
void measure_row_copy(uint8_t* rdram, recomp_context* ctx) {
    const game::widgets::Bound b = game::widgets::virtual_slot(rdram, kit::arg_u32(ctx, 0), game::widgets::slot_get_width);
    const uint32_t own = game::abi::call(b.fn, rdram, ctx, b.self) & 0xFFFFu, width = kit::arg_u32(ctx, 1) & 0xFFFFu;
    recomp::set_gpr32(ctx, reg::v0, own > width ? own : width);
}
void wrapped_height_copy(uint8_t* rdram, recomp_context* ctx) {
    const int32_t h = game::widgets::wrapped_text_height(
        rdram, kit::arg_u32(ctx, 0), kit::arg_u32(ctx, 1), static_cast<int32_t>(kit::arg_u32(ctx, 2)),
        static_cast<int32_t>(kit::arg_u32(ctx, 3)), game::abi::arg_float_word(game::abi::arg(rdram, ctx, 4)),
        game::abi::arg_float_word(game::abi::arg(rdram, ctx, 5)));
    recomp::set_gpr32(ctx, reg::v0, static_cast<uint32_t>(h));
}

// What a heap hook sees at each allocation (a0..a3, v0, sp); the first label's text record
// request (16 bytes, v0 the label WidgetInit answered) also gives that label a child.
std::vector<std::array<uint64_t, 6>> g_seen;
uint32_t g_child = 0;
void seeing_hook(uint8_t* rdram, recomp_context* ctx) {
    const auto& r = ctx->gpr;
    g_seen.push_back({r[reg::a0], r[reg::a1], r[reg::a2], r[reg::a3], r[reg::v0], r[reg::sp]});
    const uint32_t label = static_cast<uint32_t>(r[reg::v0]);
    if (g_child == 0 || r[reg::a0] != 16 || label < widgettest::kHeap || label >= widgettest::kHeap + widgettest::kHeapSize) return;
    recomp::mem_u32(rdram, label + game::mem::widget::first_child) = g_child;
    recomp::mem_u32(rdram, label + game::mem::widget::last_child) = g_child;
    recomp::mem_u32(rdram, g_child + game::mem::widget::parent) = label;
    g_child = 0;
}

class MenuRowsTest : public MenusTest {
protected:
    // Pictures made before either build, so that both find them at the same addresses.
    uint32_t bundle_image(uint32_t id) override {
        auto it = images_.find(id);
        if (it == images_.end()) {
            EXPECT_FALSE(frozen_) << "picture " << id << " made during a build";
            it = images_.emplace(id, image_item(2, picture_width(id), 16)).first;
        }
        return it->second;
    }
    // Console memory a build may touch: globals and the heap, the fixture's records, the stack.
    struct Region {
        uint32_t from, to;
    };
    std::vector<Region> regions() const {
        return {{0x80000000u, 0x80400000u}, {kit::fixture_base, top_}, {kit::stack_top - 0x10000, kit::stack_top}};
    }
    std::vector<std::vector<uint8_t>> take() const {
        std::vector<std::vector<uint8_t>> out;
        for (const Region& r : regions()) {
            const uint8_t* p = kit::rdram() + recomp::rdram_offset(r.from);
            out.emplace_back(p, p + (r.to - r.from));
        }
        return out;
    }
    void put(const std::vector<std::vector<uint8_t>>& m) const {
        const std::vector<Region> rs = regions();
        for (size_t i = 0; i < rs.size(); i++) std::memcpy(kit::rdram() + recomp::rdram_offset(rs[i].from), m[i].data(), m[i].size());
    }
    struct Build {
        std::optional<uint32_t> crash;
        std::vector<std::vector<uint8_t>> memory;
        std::vector<uint64_t> registers;
        std::vector<std::string> calls;
        std::vector<std::array<uint64_t, 6>> seen;
    };
    Build build() {
        Build b;
        const size_t first = rec().calls().size();
        b.crash = kit::crashed([&] { open_spells(); });
        b.memory = take();
        const recomp_context& ctx = kit::last_context();
        b.registers.assign(std::begin(ctx.gpr), std::end(ctx.gpr));
        const std::vector<kit::Call> calls = rec().calls();
        for (size_t i = first; i < calls.size(); i++) {
            std::string c = calls[i].name;
            for (uint32_t a : calls[i].args) c += " " + std::to_string(a);
            b.calls.push_back(c);
        }
        b.seen = std::move(g_seen);
        g_seen.clear();
        return b;
    }
    // Leaves one free block of `left` bytes: every other free block taken whole, the largest cut.
    void fill_heap(uint32_t left) {
        std::vector<uint32_t> sizes;
        for (uint32_t b = kit::r32(game::mem::free_head); b != 0; b = kit::r32(b + 8)) sizes.push_back(kit::r32(b) & ~1u);
        std::sort(sizes.begin(), sizes.end());
        for (size_t i = 0; i + 1 < sizes.size(); i++) kit::call(game::HeapAlloc, sizes[i] - 8, 0, 0);
        kit::call(game::HeapAlloc, sizes.back() - left - 8, 0, 0);
    }
    uint32_t open_spells() {
        kit::w8(game::mem::fight_state, 1);
        kit::call(game::OpenSpellMenu);
        return open_widget();
    }
    std::map<uint32_t, uint32_t> images_;
    bool frozen_ = false;
    uint32_t top_ = 0;
};

// The rows are built in place of the calls the row builder, NewMenuRow, TextLabelInit,
// ImageWidgetInit, MeasureMenuRow, the labels' measuring and the list's update make by name
// while those run as built; with WidgetInit, WidgetSetColour, WidgetUpdateChildren,
// WidgetGetWidth, FontWrappedTextHeight and MeasureMenuRow doubled by copies of themselves,
// every call is made. Both must leave the same console memory, registers, calls of the areas
// above and heap-hook views: for no spell (the skill row alone), one and many (with and without
// school pictures); names
// of no byte and names whose length + 1 fills or overflows the label's 16-bit buffer size; a
// heap hook that sees each allocation's registers and gives the first label a child; a heap that
// runs out while the rows are made.
TEST_F(MenuRowsTest, RowsBuiltInPlaceLeaveWhatTheCallsLeave) {
    std::vector<std::string> many;
    for (uint32_t i = 0; i < 59; i++) many.push_back(std::string(1 + i % 13, static_cast<char>('a' + (i * 7) % 26)) + "x");
    many[5] = "";
    many[9] = many[10];
    struct Case {
        const char* what;
        std::vector<std::string> names;
        bool hook, full_heap;
    };
    const Case cases[] = {
        {"no spell", {}, false, false},
        {"one spell", {"frost"}, false, false},
        {"59 spells", many, false, false},
        {"names at the buffer size's limits", {std::string(65534, 'q'), "", std::string(65535, 'r'), "ab"}, false, false},
        {"a heap hook", {"mend", "arc", "blaze"}, true, false},
        {"a heap that runs out", many, false, true},
    };
    school_pictures_ = {{0, 700}, {1, 701}, {2, 702}};
    troubadour_ = 1;  // a skill row first, so that a character without spells has a screen too
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint32_t> spells;
        for (uint32_t i = 0; i < c.names.size(); i++)
            spells.push_back(spell(static_cast<uint8_t>(i + 1), c.names[i], static_cast<uint8_t>(i % 4)));
        set_spells(me(), spells);
        for (uint32_t id : {mn::picture_troubadour, mn::picture_up, mn::picture_down, 700u, 701u, 702u}) bundle_image(id);
        const uint32_t child = kit::call(game::WidgetInit, kit::alloc(game::mem::widget::size)).u32();
        if (c.full_heap) fill_heap(2000);
        top_ = kit::alloc(4);
        frozen_ = true;
        const auto before = take();

        if (c.hook) game::hooks::set(game::hooks::heap::alloc_begin, seeing_hook);
        g_child = c.hook ? child : 0;
        const Build in_place = build();
        put(before);
        g_child = c.hook ? child : 0;
        static uint32_t copies = 0;
        copies = 0;
        Build calls;
        {
            kit::Doubles plain;
            plain.replace(game::WidgetInit, [](uint8_t* rdram, recomp_context* ctx) {
                copies++;
                widget_init_copy(rdram, ctx);
            });
            plain.replace(game::WidgetSetColour, set_colour_copy);
            plain.replace(game::WidgetUpdateChildren, update_children_copy);
            plain.replace(game::WidgetGetWidth, get_width_copy);
            plain.replace(game::FontWrappedTextHeight, wrapped_height_copy);
            plain.replace(game::MeasureMenuRow, measure_row_copy);
            calls = build();
        }
        game::hooks::reset();
        frozen_ = false;

        EXPECT_GT(copies, 0u);
        EXPECT_EQ(in_place.crash.has_value(), c.full_heap);
        EXPECT_EQ(in_place.crash, calls.crash);
        for (size_t i = 0; i < in_place.memory.size(); i++) {
            const auto& x = in_place.memory[i];
            const auto& y = calls.memory[i];
            const auto d = std::mismatch(x.begin(), x.end(), y.begin());
            EXPECT_TRUE(d.first == x.end()) << "first difference at 0x" << std::hex
                                            << regions()[i].from + static_cast<uint32_t>(d.first - x.begin());
        }
        if (!c.full_heap) {
            EXPECT_EQ(in_place.registers, calls.registers);
        }
        EXPECT_EQ(in_place.calls, calls.calls);
        EXPECT_EQ(in_place.seen, calls.seen);
        EXPECT_EQ(in_place.seen.empty(), !c.hook);
        if (c.full_heap) continue;
        ASSERT_NE(open_widget(), 0u);
        EXPECT_EQ(rows_in(open_widget()), c.names.size() + 1);
        kit::call(game::CloseCombatMenu);
    }
}

}  // namespace
}  // namespace menustest
