/*
 * Sets up a small world in the game's memory where the skill, spell and attribute panels, the
 * character screen and the training screen can run on their own. SetUp fills the virtual tables
 * with addresses of game functions and of doubles, then installs lambdas that answer calls from
 * maps, flags and planted records. A test fills those, builds a party with members, creates a
 * panel or screen through the game's init function and calls its methods by address. The doubles
 * look at the fixture when they are called, so data has to be in place before the call that needs
 * it.
 */
#pragma once
// Fixture for the character screen, its tab panels, the training screen and the training
// offers: the item screens' fixture plus the classes' virtual tables planted where the game
// keeps them, and recording doubles, written from their documented rules, for what lives with
// other screens and the character records: the skill, spell and attribute rows and the panels'
// list builders, the skill, spell and statistic rules (ranks, prices, maxima, caps), experience
// and levels, the refusal message, the offer window's layout and list, and the gold rule.
#include <array>
#include <map>
#include <string>
#include <vector>

#include "hooks/hooks.h"
#include "game/screens/item_screens_fixture.h"

namespace kittest {

inline constexpr uint32_t kSkillsVtable = 0x800CFF50, kSkillRowVtable = 0x800CFE30;
inline constexpr uint32_t kSpellsVtable = 0x800D0180, kSpellRowVtable = 0x800D0058;
inline constexpr uint32_t kAttributesVtable = 0x800D0398, kAttributeRowVtable = 0x800D0298;
inline constexpr uint32_t kCharacterVtable = 0x800CF5B0, kTrainingVtable = 0x800CF688;
// kKind is a byte, while kTrainerSkills and kTrainerSpells hold pointers: to a skill record, and
// to a spell list of the shape spell_list makes. A trainer's panel takes its rows from them when
// it is built, so set them before its init.
inline constexpr uint32_t kKind = 0x800D9550, kTrainerSkills = 0x800D9574, kTrainerSpells = 0x800D956C;
inline constexpr uint32_t kAward = 0x800D94D0, kAwardFactor = 0x800CF5A8, kNoRowText = 0x800CF5AC;
inline constexpr uint32_t kNothingText = 0x800CF680, kGoldRule = 0x800D8166, kGoldRuleByte = 0x800E28D0;
inline constexpr uint32_t kMenuWord = 0x800D9558, kVolume = 0x800DA0E0;

namespace cfn {
// From here to the Doubles mark these are the functions under test. plant_classes puts them in the
// tables, and tests also call them straight by address with the object as first argument.
inline constexpr uint32_t skills_destroy = 0x80037880, skills_update = 0x800378E4, skills_a = 0x80037910,
                          skills_details = 0x80037994, skills_build = 0x800375E0, skill_offer = 0x80038034,
                          skill_price = 0x80037AC4;
inline constexpr uint32_t skill_row_destroy = 0x800371E0, skill_row_update = 0x8003723C, row_width = 0x800373B0,
                          skill_row_a = 0x800373E0;
inline constexpr uint32_t spells_destroy = 0x80038BAC, spells_update = 0x80038E4C, spells_a = 0x80038E78,
                          spells_details = 0x80038EA4, spell_offer = 0x8003945C, spell_price = 0x8003900C,
                          spell_row_update = 0x800388E4;
inline constexpr uint32_t attributes_destroy = 0x8003A1DC, attributes_update = 0x8003A4D4, attributes_a = 0x8003A7A4,
                          attributes_details = 0x8003A7D0, attribute_offer = 0x8003AAB8, attribute_row_destroy = 0x80039DCC,
                          attribute_row_width = 0x80039F98;
inline constexpr uint32_t cs_destroy = 0x80030B68, cs_update = 0x800314CC, alt_render = 0x80032288;
inline constexpr uint32_t cs_up = 0x80031950, cs_down = 0x800319A0, cs_next = 0x800319F0, cs_previous = 0x80031A10,
                          cs_a = 0x80031A30, cs_c_down = 0x80031ACC;
inline constexpr uint32_t tr_destroy = 0x80031B78, tr_update = 0x80032348, tr_kind = 0x8003264C;
inline constexpr uint32_t tr_up = 0x80032660, tr_down = 0x800326B8, tr_next = 0x80032710, tr_previous = 0x80032730,
                          tr_a = 0x80032750, tr_c_down = 0x800327FC;
// Doubles.
inline constexpr uint32_t skill_row_init = 0x80036E10, spells_init = 0x80038AE0, attributes_build = 0x8003A200;
// These addresses have nothing but a double behind them. plant_classes puts them in slots 25 and
// 28 to 30, and plant_doubles answers at the same constants, so the two have to stay in step.
inline constexpr uint32_t train_skill = 0x80F90000, train_spell = 0x80F90010, train_attribute = 0x80F90020;
inline constexpr uint32_t refresh_spells = 0x80F90030, refresh_attributes = 0x80F90040, second_price = 0x80F90050,
                          attribute_cost = 0x80F90060;
inline constexpr uint32_t new_text_widget = 0x80044E34, item_window_layout = 0x800457F4, screen_list_add = 0x80045F08,
                          centre = 0x80046488, gold_charged = 0x800391C0;
}  // namespace cfn

// The planted lambdas capture this, so they are valid only while the fixture lives, and TearDown
// resets the hooks before the base class is torn down. Skill data is keyed by the address of the
// skill record, which keeps a member's ranks apart from a trainer's.
class CharacterScreensTest : public ItemScreensTest {
protected:
    // The order matters: the hooks are reset before the rules and doubles go in, and the recorder
    // is cleared and the heap baseline read last, so that checks count what the test does and not
    // the set-up.
    void SetUp() override {
        ItemScreensTest::SetUp();
        plant_classes();
        game::hooks::reset();
        plant_rules();
        plant_doubles();
        kit::write_string(kNoRowText, "no row");
        kit::write_string(kNothingText, "-");
        kit::write_string(0x800D0370, "v");
        kit::write_string(0x800D0380, "w");
        kit::wf32(kAwardFactor, 1.0f);
        kit::wf32(kVolume, 0.5f);
        // Each text starts with its own key, so a formatted message shows which text was used: 502
        // filled with 3 and 40 reads "T502 3 40". The loops differ in the number and type of
        // values the format takes.
        for (uint32_t k : {491u, 494u, 495u, 520u}) set_text(k, "T" + std::to_string(k) + " %d");
        set_text(492, "T492 %s");
        for (uint32_t k : {502u, 504u, 516u, 518u}) set_text(k, "T" + std::to_string(k) + " %u %u");
        for (uint32_t k : {503u, 505u, 511u, 512u, 517u, 519u}) set_text(k, "T" + std::to_string(k) + " %u");
        rec().clear();
        heap_start_ = heap_used();
    }
    void TearDown() override {
        game::hooks::reset();
        ItemScreensTest::TearDown();
    }

    // A slot is 8 bytes with the function word at +4, as destroy reads it: slot 1 is at 8 + 4 =
    // 12. The base slots go in first and the pairs after them, so that a class's own method is
    // what remains in a slot both of them fill.
    static void plant_classes() {
        plant_base_slots(kSkillsVtable);
        // Slot 25 holds the game's builder here, whereas the spells and attributes panels have a
        // recording refresh there. Slots 28 and 29 are doubles; the offer in 27 and the price in
        // 30 run the game's code.
        plant_vtable(kSkillsVtable, {{1, cfn::skills_destroy}, {2, kfn::list_panel_kind}, {5, cfn::skills_update},
                                     {8, kfn::children_render}, {11, kfn::list_panel_up}, {12, kfn::list_panel_down},
                                     {15, cfn::skills_a}, {22, cfn::skills_details}, {25, cfn::skills_build},
                                     {27, cfn::skill_offer}, {28, cfn::train_skill}, {29, cfn::second_price},
                                     {30, cfn::skill_price}});
        plant_base_slots(kSkillRowVtable);
        plant_vtable(kSkillRowVtable, {{1, cfn::skill_row_destroy}, {2, ifn::kind12}, {3, cfn::row_width}, {5, cfn::skill_row_update},
                                       {15, cfn::skill_row_a}});
        plant_base_slots(kSpellsVtable);
        plant_vtable(kSpellsVtable, {{1, cfn::spells_destroy}, {2, kfn::list_panel_kind}, {5, cfn::spells_update},
                                     {8, kfn::children_render}, {11, kfn::list_panel_up}, {12, kfn::list_panel_down},
                                     {15, cfn::spells_a}, {22, cfn::spells_details}, {25, cfn::refresh_spells},
                                     {27, cfn::spell_offer}, {28, cfn::train_spell}, {29, cfn::second_price},
                                     {30, cfn::spell_price}});
        plant_base_slots(kSpellRowVtable);
        // A spell row uses the skill row's A method. It has no destroy or width pair, so those
        // slots stay as plant_base_slots left them.
        plant_vtable(kSpellRowVtable, {{2, ifn::kind12}, {5, cfn::spell_row_update}, {15, cfn::skill_row_a}});
        plant_base_slots(kAttributesVtable);
        // Unlike in the two other panels, the price in slot 30 is a double, so a call through it
        // answers 60 plus its second argument.
        plant_vtable(kAttributesVtable, {{1, cfn::attributes_destroy}, {2, kfn::list_panel_kind},
                                         {5, cfn::attributes_update}, {8, kfn::children_render},
                                         {11, kfn::list_panel_up}, {12, kfn::list_panel_down}, {15, cfn::attributes_a},
                                         {22, cfn::attributes_details}, {25, cfn::refresh_attributes},
                                         {27, cfn::attribute_offer}, {28, cfn::train_attribute},
                                         {29, cfn::second_price}, {30, cfn::attribute_cost}});
        plant_base_slots(kAttributeRowVtable);
        plant_vtable(kAttributeRowVtable, {{1, cfn::attribute_row_destroy}, {2, ifn::kind12}, {3, cfn::attribute_row_width}});
        plant_base_slots(kCharacterVtable);
        // The character and training screens share alt_render in slot 8, so a change to that
        // function shows in both.
        plant_vtable(kCharacterVtable, {{1, cfn::cs_destroy}, {2, fn::group_kind}, {5, cfn::cs_update},
                                        {8, cfn::alt_render}, {11, cfn::cs_up}, {12, cfn::cs_down},
                                        {13, cfn::cs_previous}, {14, cfn::cs_next}, {15, cfn::cs_a},
                                        {22, cfn::cs_c_down}});
        plant_base_slots(kTrainingVtable);
        plant_vtable(kTrainingVtable, {{1, cfn::tr_destroy}, {2, cfn::tr_kind}, {5, cfn::tr_update},
                                       {8, cfn::alt_render}, {11, cfn::tr_up}, {12, cfn::tr_down},
                                       {13, cfn::tr_previous}, {14, cfn::tr_next}, {15, cfn::tr_a},
                                       {22, cfn::tr_c_down}});
    }

    // Skills: ranks of a skill record by code (group x 256 + index; 512 the third group);
    // -1 for a skill the member cannot learn. Experience and gold prices by code.
    struct SkillRules {
        // A code missing from the map counts as rank 0. The answer goes back as a 32-bit word, so
        // -1 arrives as 0xFFFFFFFF and must be read as signed.
        std::map<uint32_t, int32_t> rank;
        // The doubles read prices and the maxed flag with operator[], so an unset code costs 0 and
        // is not maxed, and the lookup adds the key.
        std::map<uint32_t, uint32_t> experience, gold;
        std::map<uint32_t, bool> maxed;
    };
    std::map<uint32_t, SkillRules> skills_;
    // Spells: records {u16 id at +0, rank +0x14, school +0x15, needs +0x1A} in lists
    // {array, u8 count}; the train cost is (rank + 1) x 100, the rank value (gold) rank x 10.
    uint32_t spell(uint16_t id, uint8_t rank, uint8_t school = 4, uint8_t needs = 0) {
        // A spell made with rank 2 costs (2 + 1) x 100 = 300 to train and has a rank value of 20.
        const uint32_t s = kit::alloc(40, 8);
        kit::w16(s, id);
        kit::w8(s + 0x14, rank);
        kit::w8(s + 0x15, school);
        kit::w8(s + 0x1A, needs);
        return s;
    }
    // The array has room for 16 pointers, so pass at most 16 spells. The list keeps the addresses,
    // not copies, so a later write to a spell record shows through the list.
    static uint32_t spell_list(const std::vector<uint32_t>& spells) {
        const uint32_t array = kit::alloc(4 * 16, 8), list = kit::alloc(8, 8);
        for (size_t i = 0; i < spells.size(); i++) kit::w32(array + 4 * static_cast<uint32_t>(i), spells[i]);
        kit::w32(list, array);
        kit::w8(list + 4, static_cast<uint8_t>(spells.size()));
        return list;
    }
    // The index is dropped for group 2, which has a single code: group 2 with index 5 gives 512,
    // while group 1 with index 10 gives 266. Callers mask the index to a byte first, since a
    // larger one would run into the group part.
    static uint32_t code_of(uint32_t group, uint32_t index) { return group == 2 ? 512 : group * 256 + index; }

    // The game has one function per skill group for each rule, so the loops plant one lambda at
    // each address. It carries its group and joins it with the index argument to get the code used
    // in the maps.
    void plant_rules() {
        const auto rank_of = [this](uint32_t record, uint32_t code) {
            // Looking up with find leaves the rank map as the test set it; at most an empty entry
            // for an unknown record is added.
            const auto& r = skills_[record].rank;
            const auto it = r.find(code);
            return it != r.end() ? it->second : 0;
        };
        const std::pair<uint32_t, uint32_t> rank_fns[3] = {{0x8007A7EC, 0}, {0x8007A814, 1}, {0x8007A83C, 2}};
        // C++17 does not allow a structured binding to be captured by name, so the group is copied
        // in with an initialiser. A reference would not do either, because the local table is gone
        // by the time the game calls.
        for (const auto& [address, group] : rank_fns)
            rec().at(address, "SkillRank", 2, [rank_of, group = group](uint8_t*, recomp_context* ctx) {
                return static_cast<uint32_t>(rank_of(kit::arg_u32(ctx, 0), code_of(group, kit::arg_u32(ctx, 1) & 0xFF)));
            });
        const std::pair<uint32_t, uint32_t> xp_fns[3] = {{0x8007A3D8, 0}, {0x8007A44C, 1}, {0x8007A4D8, 2}};
        for (const auto& [address, group] : xp_fns)
            rec().at(address, "SkillXpCost", 2, [this, group = group](uint8_t*, recomp_context* ctx) {
                return skills_[kit::arg_u32(ctx, 0)].experience[code_of(group, kit::arg_u32(ctx, 1) & 0xFF)];
            });
        const std::pair<uint32_t, uint32_t> gold_fns[3] = {{0x8007A520, 0}, {0x8007A544, 1}, {0x8007A568, 2}};
        for (const auto& [address, group] : gold_fns)
            rec().at(address, "SkillTrainCost", 2, [this, group = group](uint8_t*, recomp_context* ctx) {
                return skills_[kit::arg_u32(ctx, 0)].gold[code_of(group, kit::arg_u32(ctx, 1) & 0xFF)];
            });
        const std::pair<uint32_t, uint32_t> max_fns[3] = {{0x8007A8CC, 0}, {0x8007A8E4, 1}, {0x8007A8FC, 2}};
        for (const auto& [address, group] : max_fns)
            rec().at(address, "SkillMaxed", 2, [this, group = group](uint8_t*, recomp_context* ctx) {
                return skills_[kit::arg_u32(ctx, 0)].maxed[code_of(group, kit::arg_u32(ctx, 1) & 0xFF)] ? 1u : 0u;
            });
        rec().at(0x8007AA00, "GetSpellTrainCost", 1,
                 [](uint8_t*, recomp_context* ctx) { return (kit::r8(kit::arg_u32(ctx, 0) + 0x14) + 1u) * 100u; });
        rec().at(0x8007AA28, "GetSpellRankValue", 1,
                 [](uint8_t*, recomp_context* ctx) { return kit::r8(kit::arg_u32(ctx, 0) + 0x14) * 10u; });
        // Rank 10 is the ceiling: rank 9 still answers 0 and can be trained once more.
        rec().at(0x8007AB34, "IsSpellMaxed", 1,
                 [](uint8_t*, recomp_context* ctx) { return kit::r8(kit::arg_u32(ctx, 0) + 0x14) >= 10 ? 1u : 0u; });
        // Compares the halfword at +0 of each record with the low 16 bits of the second argument.
        // The first match wins if an id occurs twice. The index byte is written on a match only,
        // so after an answer of 0 the caller's byte still has its old value.
        rec().at(0x8007AEE0, "FindIdInList", 3, [](uint8_t*, recomp_context* ctx) {
            const uint32_t list = kit::arg_u32(ctx, 0);
            for (uint32_t i = 0; i < kit::r8(list + 4); i++)
                if (kit::r16(kit::r32(kit::r32(list) + 4 * i)) == (kit::arg_u32(ctx, 1) & 0xFFFF)) {
                    kit::w8(kit::arg_u32(ctx, 2), static_cast<uint8_t>(i));
                    return 1u;
                }
            return 0u;
        });
        // The first argument plays no part, so a cost or cap set for an attribute index holds for
        // every member. An index that was not set costs 0 and is below its cap.
        rec().at(0x8007B528, "GetStatRaiseCost", 2,
                 [this](uint8_t*, recomp_context* ctx) { return stat_cost_[kit::arg_u32(ctx, 1) & 0xFF]; });
        rec().at(0x8007B5A4, "IsStatAtCap", 2,
                 [this](uint8_t*, recomp_context* ctx) { return stat_cap_[kit::arg_u32(ctx, 1) & 0xFF] ? 1u : 0u; });
        // Experience: the total at +4 of the member's experience record; a level every 1000.
        rec().at(0x800715AC, "AddTotalExperience", 2, [](uint8_t*, recomp_context* ctx) {
            // Only the total at +4 grows; the experience to spend at +8 is left alone. The level
            // is not stored but worked out from the total, so 2500 gives level 2 and 999 gives
            // level 0.
            const uint32_t xp = kit::r32(kit::arg_u32(ctx, 0) + 0x14);
            kit::w32(xp + 4, kit::r32(xp + 4) + kit::arg_u32(ctx, 1));
            return 0u;
        });
        rec().at(0x800717A4, "GetLevel", 1,
                 [](uint8_t*, recomp_context* ctx) { return kit::r32(kit::r32(kit::arg_u32(ctx, 0) + 0x14) + 4) / 1000u; });
    }

    // The builders replaced here still make real widgets through the game's init functions and
    // fill the offsets that the update, A and destroy methods read. A changed offset in one of
    // those methods therefore needs the same change here.
    void plant_doubles() {
        // Skill row: icon (first group), rank label (+0x5E the rank), name; 14 high.
        rec().at(cfn::skill_row_init, "SkillRowInit", 4, [this](uint8_t*, recomp_context* ctx) {
            const uint32_t row = kit::arg_u32(ctx, 0), record = kit::arg_u32(ctx, 1);
            const uint32_t index = kit::arg_u32(ctx, 2) & 0xFF, group = kit::arg_u32(ctx, 3) & 0xFF;
            // The base init runs before the table is written, as a base constructor does before
            // the derived class sets its own table.
            kit::call(game::WidgetInit, row);
            kit::w32(row + game::mem::widget::vtable, kSkillRowVtable);
            kit::call(game::WidgetSetHeight, row, 14);
            kit::w32(row + 0x7C, record);
            // The code goes into the halfword that codes_of reads and the bare index into the
            // byte. Group 1 with index 10 gives code 266, byte 10 and the name "deedk", because
            // 266 % 16 is 10.
            const uint32_t code = code_of(group, index);
            kit::w16(row + game::mem::widget::half_5e, static_cast<uint16_t>(code));
            kit::w8(row + game::mem::widget::byte_5c, static_cast<uint8_t>(index));
            // For the third group the panel passes the rank itself as the index, so there is
            // nothing to look up.
            const int32_t rank = group == 2 ? static_cast<int32_t>(index) : skills_[record].rank[code];
            // A 0 at +0x80 or +0x88 means that the row has no icon or no difference label, so
            // readers of these fields must test for it.
            kit::w32(row + 0x80, group == 0 ? child(row, kit::call(game::ImageWidgetInit, new_widget(),
                                                                   picture(static_cast<uint16_t>(400 + index))).u32())
                                            : 0);
            const uint32_t label = child(row, text_label("bade"));
            kit::call(game::WidgetSetColour, label, 20, 40, 200, 255);
            kit::w16(label + game::mem::widget::half_5e, static_cast<uint16_t>(rank));
            kit::w32(row + 0x84, label);
            // The flag is read while the row is built, so a test sets difference_ before it makes
            // the panel.
            kit::w32(row + 0x88, difference_ ? child(row, text_label("plus")) : 0);
            kit::w32(row + 0x8C, child(row, text_box(std::string("deed") + static_cast<char>('a' + code % 16))));
            return row;
        });
        // Spells panel: the member's list (character +0x2C) or the trainer's, a row a spell.
        rec().at(cfn::spells_init, "SpellsPanelInit", 2, [this](uint8_t*, recomp_context* ctx) {
            const uint32_t self = kit::arg_u32(ctx, 0), trainer = kit::arg_u32(ctx, 1);
            kit::call(game::ListPanelInit, self);
            kit::w32(self + game::mem::widget::vtable, kSpellsVtable);
            kit::w32(self + 0x8C, trainer);
            kit::w8(self + 0x88, kit::r8(kShown));
            const uint32_t list = kit::call(game::NewPanelWidget, new_widget(), 16).u32();
            kit::w32(self + 0x80, list);
            kit::call(game::WidgetAddChild, self, list);
            // A trainer argument other than 0 takes the list from kTrainerSpells. Otherwise the
            // path goes from kParty to the pointer at 4 x kShown and on to the list at its +0x2C.
            // A null list leaves the panel without rows.
            const uint32_t source = trainer != 0 ? kit::r32(kTrainerSpells)
                                                 : kit::r32(kit::r32(kit::r32(kParty) + 4 * kit::r8(kShown)) + 0x2C);
            for (uint32_t i = 0; source != 0 && i < kit::r8(source + 4); i++) {
                const uint32_t s = kit::r32(kit::r32(source) + 4 * i);
                const uint32_t row = new_widget(152);  // fields up to +0x96
                kit::call(game::WidgetInit, row);
                kit::w32(row + game::mem::widget::vtable, kSpellRowVtable);
                // Clears the words from 0x7C to 0x94, the whole part behind the base widget. The
                // picture at +0x84 thus stays null until a test adds one.
                for (uint32_t o = 0x7C; o < 0x98; o += 4) kit::w32(row + o, 0);
                kit::call(game::WidgetSetHeight, row, 14);
                kit::w16(row + game::mem::widget::half_5e, kit::r16(s));
                kit::w32(row + 0x7C, s);
                const uint32_t label = child(row, text_box("r"));
                kit::w16(label + game::mem::widget::half_5e, kit::r8(s + 0x14));
                kit::w32(row + 0x8C, label);
                kit::w32(row + 0x90, child(row, text_box("P" + std::to_string(kit::r16(s)))));
                kit::call(game::PanelAppendEntry, list, row);
            }
            return self;
        });
        // Attributes list: one row an attribute (u8 +0x5C the index); the values filled in.
        rec().at(cfn::attributes_build, "AttributesBuild", 1, [this](uint8_t*, recomp_context* ctx) {
            // Builds the list at +0x80 and nothing else. The labels and values from +0x8C to +0xA0
            // are made by the panel's own init, which reaches this double for its rows.
            const uint32_t self = kit::arg_u32(ctx, 0);
            const uint32_t list = kit::call(game::NewPanelWidget, new_widget(), 8).u32();
            kit::w32(self + 0x80, list);
            kit::call(game::WidgetAddChild, self, list);
            // With the default of three rows the index bytes run from 0 to 2 and the halfwords
            // from 0x100 to 0x102.
            for (uint32_t i = 0; i < attribute_rows_; i++) {
                const uint32_t row = new_widget(144);
                kit::call(game::WidgetInit, row);
                kit::w32(row + game::mem::widget::vtable, kAttributeRowVtable);
                kit::call(game::WidgetSetHeight, row, 14);
                kit::w8(row + game::mem::widget::byte_5c, static_cast<uint8_t>(i));
                kit::w16(row + game::mem::widget::half_5e, static_cast<uint16_t>(0x100 + i));
                kit::w32(row + 0x8C, child(row, text_box("A" + std::to_string(i))));
                kit::call(game::PanelAppendEntry, list, row);
            }
            return 0u;
        });
        // Both refresh doubles record under the name RefreshPanel, so a test tells them apart by
        // the panel in the arguments. The training doubles have separate names.
        for (const auto& [address, name] :
             {std::pair<uint32_t, const char*>{cfn::train_skill, "TrainSkill"}, {cfn::train_spell, "TrainSpell"},
              {cfn::train_attribute, "TrainAttribute"}, {cfn::refresh_spells, "RefreshPanel"},
              {cfn::refresh_attributes, "RefreshPanel"}})
            rec().at(address, name, 3);
        // The second price and the attribute cost have different bases, so a result shows which
        // slot answered and for which argument: 7002 is the second price for 2, and 62 is the
        // attribute cost for 2.
        rec().at(cfn::second_price, "SecondPrice", 2, [](uint8_t*, recomp_context* ctx) { return 7000u + kit::arg_u32(ctx, 1); });
        rec().at(cfn::attribute_cost, "AttributeCost", 2, [](uint8_t*, recomp_context* ctx) { return 60u + kit::arg_u32(ctx, 1); });
        // The caller gets a null widget back; the text of the refusal is kept in refusals_ for the
        // test.
        rec().at(cfn::new_text_widget, "Refuse", 5, [this](uint8_t*, recomp_context* ctx) {
            refusals_.push_back(kit::read_string(kit::arg_u32(ctx, 0)));
            return 0u;
        });
        // Starts a new offer: its text is added to offers_, but the entries of the offer before
        // are dropped. The object still gets the game's group init, so that entries can be
        // attached to it.
        rec().at(cfn::item_window_layout, "OfferLayout", 4, [this](uint8_t*, recomp_context* ctx) {
            offers_.push_back(kit::read_string(kit::arg_u32(ctx, 2)));
            offer_entries_.clear();
            return kit::call(game::WidgetGroupInit, kit::arg_u32(ctx, 0)).u32();
        });
        // Besides noting the entry, this attaches it as a child, so it belongs to the window's
        // widget tree like one added by the game.
        rec().at(cfn::screen_list_add, "ScreenListAdd", 2, [this](uint8_t*, recomp_context* ctx) {
            offer_entries_.push_back(kit::arg_u32(ctx, 1));
            kit::call(game::WidgetAddChild, kit::arg_u32(ctx, 0), kit::arg_u32(ctx, 1));
            return 1u;
        });
        rec().at(cfn::centre, "CentreScreenWidgets", 1);
        // The flag is read at each call, so a test may switch the gold rule after the screen has
        // been built.
        rec().at(cfn::gold_charged, "GoldCharged", 0, [this](uint8_t*, recomp_context*) { return gold_charged_ ? 1u : 0u; });
    }

    // Hands the child back so that a widget can be made, attached and stored in its parent's field
    // in one expression.
    uint32_t child(uint32_t parent, uint32_t w) {
        kit::call(game::WidgetAddChild, parent, w);
        return w;
    }
    // 124 is 0x7C, the offset where the derived classes' own fields begin. A class with more
    // fields needs a larger size: a spell row, whose last word is at +0x94, takes 152.
    static uint32_t new_widget(uint32_t size = 124) { return kit::call(game::operator_new, size).u32(); }
    // The rows' rank and difference labels draw at their x.
    static uint32_t text_label(const std::string& s) {
        // The length passed counts the terminator, hence size + 1.
        const uint32_t l = kit::call(game::TextLabelInit, new_widget(), kit::alloc_string(s), static_cast<uint32_t>(s.size() + 1)).u32();
        kit::call(game::WidgetSetTextSpan, l, 0, 640);
        return l;
    }
    static uint32_t text_box(const std::string& s) {
        return kit::call(game::TextBoxInit, new_widget(), kit::alloc_string(s), static_cast<uint32_t>(s.size() + 1)).u32();
    }

    // A party of n members, each with an experience record (+0x14: u8 school +1, total +4,
    // to spend +8), a statistics record (+0x18), a skill record (+0x1C), no carried items and
    // an empty spell list (word +0x2C); the party's gold at +0x14.
    std::vector<uint32_t> members(uint32_t n, uint32_t spend = 1000, uint32_t gold = 1000) {
        // Member pointers start at +0 and the gold lies at +0x14, so n can be at most 5; a sixth
        // pointer would overwrite the gold.
        const uint32_t p = kit::alloc(40, 8);
        kit::w32(kParty, p);
        kit::w8(p + 0x24, static_cast<uint8_t>(n));
        kit::w32(p + 0x14, gold);
        std::vector<uint32_t> out;
        for (uint32_t k = 0; k < n; k++) {
            const uint32_t m = kit::alloc(64, 8), xp = kit::alloc(16, 8);
            kit::w32(m + 4, kit::alloc_string("M" + std::to_string(k)));
            kit::w32(m + 0x14, xp);
            kit::w32(xp + 8, spend);
            kit::w32(m + 0x18, kit::alloc(16, 8));
            kit::w32(m + 0x1C, kit::alloc(16, 8));
            kit::w32(m + 0x28, kit::alloc(64, 8));  // carried items: none
            kit::w32(m + 0x2C, spell_list({}));
            kit::w32(p + 4 * k, m);
            out.push_back(m);
        }
        return out;
    }
    // Replaces the member's list. Rows are made when the panel is built, so call this before the
    // panel's init.
    static void give_spells(uint32_t member, const std::vector<uint32_t>& spells) {
        kit::w32(member + 0x2C, spell_list(spells));
    }

    static uint32_t skills_panel(uint32_t trainer = 0) {
        return kit::call(game::SkillsPanelInit, new_widget(144), trainer).u32();
    }
    // The kind is written before the init so that the screen is built for it. It stays set
    // afterwards, and the A methods look at it on later presses.
    static uint32_t character_screen(uint8_t kind, uint8_t first = 0) {
        kit::w8(kKind, kind);
        return kit::call(game::CharacterScreenInit, new_widget(192), 0, first).u32();
    }
    // Goes through the object's own table, so the destroy method of its actual class runs. Do not
    // use w afterwards.
    static void destroy(uint32_t w) { kit::call(kit::r32(kit::r32(w + game::mem::widget::vtable) + 8 + 4), w, 3); }
    // In list order, gives the code for skill rows, the spell id for spell rows and 0x100 plus the
    // index for attribute rows.
    static std::vector<uint32_t> codes_of(uint32_t panel) {
        std::vector<uint32_t> out;
        for (uint32_t r : rows_of(panel)) out.push_back(kit::r16(r + game::mem::widget::half_5e));
        return out;
    }
    // Gives the second argument of each recorded sound call as decimal text, in call order.
    std::vector<std::string> sounds() {
        std::vector<std::string> out;
        for (const auto& c : rec().calls_of("PlaySoundEffect")) out.push_back(std::to_string(c.args[1]));
        return out;
    }

    // Keyed by attribute index, the low byte of the rule's second argument.
    std::map<uint32_t, uint32_t> stat_cost_;
    std::map<uint32_t, bool> stat_cap_;
    std::vector<std::string> refusals_, offers_;
    // Holds the entries of the latest offer only, while offers_ and refusals_ grow over the whole
    // test.
    std::vector<uint32_t> offer_entries_;
    uint32_t attribute_rows_ = 3;
    bool gold_charged_ = true, difference_ = false;
};

}  // namespace kittest
