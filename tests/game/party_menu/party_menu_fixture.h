#pragma once
// Fixture for the party menu's windows: the widget classes of the game (heap, virtual tables)
// with a party of four characters, a party inventory object whose virtual slots 10 and 13
// answer from a host table, the text table at 0x800DA0D8 (each text says its offset), the
// game tables the windows read, the game's pop-up windows and message boxes (with a font and
// the sound manager), and doubles for the routines of areas not built here: the widget
// factories and list helpers behave as the game's (real list widgets and labels are made),
// the character queries answer from host tables, the screens and actions are recorded;
// armour items are built by the game's own InitArmourItem over the character code's item
// set-up and release doubles (game/combat/item_doubles.h).
#include <array>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "game/combat/item_doubles.h"
#include "game/widgets/widget_fixture.h"
#include "events/events.h"
#include "hooks/hooks.h"
#include "party_menu/party_menu.h"
#include "memory/memory.h"
#include "memory/records/text.h"

namespace partytest {

namespace pm = game::party_menu;

inline constexpr uint32_t kArmourNumbers = 0x800E0C50;  // the armour table's id-number list

// Console addresses of the doubles' routines.
namespace at {
inline constexpr uint32_t popup_contents = 0x800336A0, finish_text_widget = 0x80044C80, refresh_panel = 0x8003BE5C;
inline constexpr uint32_t area_offset = 0x800118C8, load_gate = 0x80009D60;
inline constexpr uint32_t new_text_widget = 0x80044E34, selected_entry = 0x800B2194, pulse = 0x800B22E4;
inline constexpr uint32_t add_text_label = 0x800B2BC8, add_list = 0x800B31A4;
inline constexpr uint32_t init_entry_list = 0x8002B110, add_entry = 0x8002B668;
inline constexpr uint32_t item_details = 0x80032A64, equipment_details = 0x8003414C;
inline constexpr uint32_t id_image = 0x8006C2D4;
inline constexpr uint32_t max_hp = 0x8006E8D4, hp = 0x8006E93C, is_dead = 0x8006EA54;
inline constexpr uint32_t item_setup = 0x80072860, free_item = 0x800728D8, has_id = 0x80072DB0;
inline constexpr uint32_t lay_hands = 0x80077778, heal = 0x8007798C, restore = 0x80077C10, brew = 0x80077E98;
inline constexpr uint32_t craft = 0x80079880, skill_rank = 0x8007A7EC, skill_level = 0x8007A85C;
inline constexpr uint32_t load_image = 0x8009A7E8;
inline constexpr uint32_t inventory_find = 0x80F80000, inventory_quantity = 0x80F80010;
inline constexpr uint32_t popup_vtable = 0x800D2280;
}  // namespace at

// The fixture's title labels measure this much.
inline constexpr uint16_t kTitleWidth = 40, kTitleHeight = 10;

class PartyMenuTest : public widgettest::WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        kit::plant_printf_tables();
        record_image_release();
        window_list_ = kit::alloc(8);
        kit::w32(game::mem::window_list, window_list_);
        plant_window_vtables();
        plant_texts();
        plant_party();
        plant_tables();
        install_doubles();
        // The game's font for the message boxes, and the sound manager their confirm plays on.
        kit::w32(kBoxFont, widgettest::plant_font({6, 8, 4, 8, std::vector<uint16_t>(32, 5), 15, {1}}));
        kit::call(game::InitSoundManager, game::mem::sound_manager);
    }

    // Each window class: the base slots, the group's destructor through the shared body and
    // the group's kind.
    void plant_window_vtables() {
        for (uint32_t t : {at::popup_vtable, game::mem::skill_item_vtable, game::mem::skill_level_vtable, game::mem::party_menu_vtable}) {
            plant_base_slots(t);
            plant_vtable(t, {{1, 0x80002E30}, {2, widgettest::fn::group_kind}, {8, widgettest::fn::group_render}});
        }
    }

    // Text i of the table is "T+0x<i>".
    static std::string text_name(uint32_t offset) {
        char b[16];
        std::snprintf(b, sizeof b, "T+0x%X", offset);
        return b;
    }
    void plant_texts() {
        const uint32_t table = kit::alloc(0x800);
        for (uint32_t off = 0x700; off < 0x760; off += 4) {
            const uint32_t s = kit::alloc_string(off == game::mem::main_texts::hit_points ? "%d/%d" : text_name(off));
            kit::w32(table + off, s);
            texts_[off] = s;
        }
        kit::w32(game::mem::text_table, table);
    }
    uint32_t text(uint32_t offset) const { return texts_.at(offset); }

    // Party: four characters (ids 0x0201..0x0204, names "Aren", "Bel", "Cora", "Dun"), each
    // with a skill record of ranks (+0x00) and levels (+0x18), and the inventory object.
    void plant_party() {
        party_ = kit::alloc(0x24);
        const char* names[4] = {"Aren", "Bel", "Cora", "Dun"};
        for (uint32_t i = 0; i < 4; i++) {
            const uint32_t c = kit::alloc(72);
            kit::w16(c + 0x00, static_cast<uint16_t>(0x0201 + i));
            kit::w32(c + 0x04, kit::alloc_string(names[i]));
            kit::w32(c + 0x1C, kit::alloc(48));
            characters_[i] = c;
            kit::w32(party_ + 4 * i, c);
            hit_points_[c] = {static_cast<uint32_t>(10 + i), static_cast<uint32_t>(20 + i)};
        }
        inventory_ = kit::alloc(16);
        const uint32_t table = kit::alloc(8 * 16);
        plant_vtable(table, {{10, at::inventory_find}, {13, at::inventory_quantity}});
        kit::w32(inventory_, table);
        kit::w32(party_ + 0x10, inventory_);
        kit::w32(game::mem::party_record, party_);
    }
    void set_rank(uint32_t slot, uint32_t skill, int8_t rank) {
        kit::w8(kit::r32(characters_[slot] + 0x1C) + skill, static_cast<uint8_t>(rank));
    }
    void set_level(uint32_t slot, uint32_t skill, uint8_t level) {
        kit::w8(kit::r32(characters_[slot] + 0x1C) + 0x18 + skill, level);
    }
    void empty_slot(uint32_t slot) { kit::w32(party_ + 4 * slot, 0); }

    // Game tables: items 0..4 with ids 0x0501.., armour rows 0..7 with ids 0x0601.. (numbers
    // 1..8 in the armour list), names "Armour k", item bytes +0x1B..+0x1F of 10 + k, 20 + k,
    // -k, 30 + k, 40 + k, a pair, no carried spell and an effect of kind 3; the goods ids at
    // positions 30..32, skill-level names by id, six statistic names.
    void plant_tables() {
        const uint32_t items = kit::alloc(48 * 8), item_db = kit::alloc(0x20);
        for (uint32_t i = 0; i < 8; i++) kit::w16(items + 48 * i, static_cast<uint16_t>(0x0501 + i));
        kit::w32(item_db + 0x18, items);
        kit::w32(game::mem::misc_item_table, item_db);
        const uint32_t rows = kit::alloc(52 * 8), armour_db = kit::alloc(0x10);
        for (uint32_t i = 0; i < 8; i++) {
            kit::w16(rows + 52 * i, static_cast<uint16_t>(0x0601 + i));
            kit::write_string(rows + 52 * i + 2, "Armour " + std::to_string(i));
            const uint32_t row = rows + 52 * i;
            kit::w8(row + 0x1B, static_cast<uint8_t>(10 + i));
            kit::w8(row + 0x1C, static_cast<uint8_t>(20 + i));
            kit::w8(row + 0x1D, static_cast<uint8_t>(-static_cast<int>(i)));
            kit::w8(row + 0x1E, static_cast<uint8_t>(30 + i));
            kit::w8(row + 0x1F, static_cast<uint8_t>(40 + i));
            kit::w8(row + 0x26, static_cast<uint8_t>(i));
            kit::w8(row + 0x2B, 0xFF);
            kit::w8(row + 0x2D, 3);
            kit::wf32(row + 0x30, 1.5f);
            kit::w8(kArmourNumbers + i, static_cast<uint8_t>(1 + i));
        }
        kit::w8(armour_db + 0x02, 8);
        kit::w32(armour_db + 0x04, rows);
        kit::w32(game::mem::armour_table, armour_db);
        for (uint32_t k = 0; k < 40; k++) kit::w16(game::mem::misc_item_ids + 2 * k, static_cast<uint16_t>(0x0900 + k));
        const uint32_t level_names = kit::alloc(4 * 256);
        for (uint32_t id = 0; id < 256; id++) kit::w32(level_names + 4 * id, kit::alloc_string("Potion " + std::to_string(id)));
        kit::w32(game::mem::potion_names, level_names);
        const uint32_t stat_names = kit::alloc(4 * 6);
        for (uint32_t i = 0; i < 6; i++) kit::w32(stat_names + 4 * i, kit::alloc_string("Stat " + std::to_string(i)));
        kit::w32(game::mem::stat_names, stat_names);
        kit::w32(game::mem::entity_table, 0x80E00000);
    }
    // Skill-item entry i: item number, armour row, action argument, minimum rank.
    static void skill_item(uint32_t i, uint16_t item, uint8_t armour, uint8_t argument, uint8_t rank) {
        const uint32_t e = game::mem::skill_items + 6 * i;
        kit::w16(e, item);
        kit::w8(e + 2, armour);
        kit::w8(e + 3, argument);
        kit::w8(e + 4, rank);
    }
    // Skill-level entry i: id, goods counts (bytes 1..3) and minimum level.
    static void skill_level(uint32_t i, uint8_t id, std::array<uint8_t, 3> goods, uint8_t level) {
        const uint32_t e = game::mem::skill_levels + 7 * i;
        kit::w8(e, id);
        for (uint32_t k = 0; k < 3; k++) kit::w8(e + 1 + k, goods[k]);
        kit::w8(e + 4, level);
    }

    void install_doubles() {
        // The pop-up windows and their message boxes are the game's own: what they reach of
        // the HUD and the message screens is recorded, the box a plain widget on the heap.
        rec().at(at::popup_contents, "PopupContents", 1);
        rec().at(at::finish_text_widget, "FinishTextWidget", 12, [this](uint8_t*, recomp_context*) {
            boxes_.push_back(kit::call(game::WidgetInit, new_widget()).u32());
            return boxes_.back();
        });
        rec().at(at::refresh_panel, "RefreshCharacterPanel", 2);
        // What the sound manager asks of the world when the confirm sound plays.
        rec().at(at::area_offset, "AreaOffset", 2, [](uint8_t*, recomp_context* ctx) {
            kit::wf32(kit::arg_u32(ctx, 1), 0.0f);
            kit::wf32(kit::arg_u32(ctx, 1) + 4, 0.0f);
            return 0u;
        });
        rec().at(at::load_gate, "LoadGate", 1);
        rec().at(at::new_text_widget, "NewTextWidget", 5, [this](uint8_t*, recomp_context* ctx) {
            refusal_colours_ = {kit::r32(kit::arg_u32(ctx, 2)), kit::r32(kit::arg_u32(ctx, 3))};
            return 0u;
        });
        rec().at(at::selected_entry, "WidgetGetSelectedEntry", 1, [](uint8_t*, recomp_context* ctx) {
            const uint32_t data = kit::r32(kit::arg_u32(ctx, 0) + game::mem::widget::class_data);
            const uint32_t entries = kit::r32(data + 0x18);
            return entries == 0 ? 0u : kit::r32(entries + 4u * kit::r16(data + 0x1E));
        });
        rec().at(at::pulse, "ListSetHighlightPulse", 10);
        rec().at(at::add_text_label, "WidgetAddTextLabel", 8, [](uint8_t*, recomp_context* ctx) {
            const uint32_t label = kit::call(game::WidgetInit, new_widget()).u32();
            kit::w16(label + game::mem::widget::width, kTitleWidth);
            kit::w16(label + game::mem::widget::height, kTitleHeight);
            kit::call(game::WidgetSetPosition, label, kit::arg_u32(ctx, 2), kit::arg_u32(ctx, 3));
            add(kit::arg_u32(ctx, 0), label);
            return label;
        });
        rec().at(at::add_list, "WidgetAddList", 13, [](uint8_t*, recomp_context* ctx) {
            const uint32_t list = kit::call(game::ListWidgetInit, new_widget(), kit::arg_u32(ctx, 1)).u32();
            kit::call(game::WidgetSetPosition, list, kit::arg_u32(ctx, 2), kit::arg_u32(ctx, 3));
            add(kit::arg_u32(ctx, 0), list);
            return list;
        });
        // Entry lists keep their entries as children, so that destroying a row frees them.
        rec().at(at::init_entry_list, "InitEntryList", 2,
                 [](uint8_t*, recomp_context* ctx) { return kit::call(game::WidgetInit, kit::arg_u32(ctx, 0)).u32(); });
        rec().at(at::add_entry, "AddEntryToList", 5, [](uint8_t*, recomp_context* ctx) {
            add(kit::arg_u32(ctx, 0), kit::arg_u32(ctx, 1));
            return kit::arg_u32(ctx, 4);
        });
        const auto screen = [](uint8_t*, recomp_context* ctx) { return kit::call(game::WidgetInit, kit::arg_u32(ctx, 0)).u32(); };
        rec().at(at::item_details, "ItemDetailsScreen", 2, screen);
        rec().at(at::equipment_details, "EquipmentDetailsScreen", 2, screen);
        itemdoubles::install(rec());
        rec().at(at::item_setup, "ItemKindSetup", 2);
        rec().at(at::free_item, "FreeItemBuffers", 1);
        rec().at(at::id_image, "GetIdImage", 2, [](uint8_t*, recomp_context* ctx) { return 1000 + kit::arg_u32(ctx, 1); });
        rec().at(at::load_image, "LoadBundleImage", 1, [](uint8_t*, recomp_context*) { return image_item(2, 25, 25); });
        rec().at(at::hp, "GetHP", 1, [this](uint8_t*, recomp_context* ctx) { return hit_points_.at(kit::arg_u32(ctx, 0)).first; });
        rec().at(at::max_hp, "GetMaxHP", 1,
                 [this](uint8_t*, recomp_context* ctx) { return hit_points_.at(kit::arg_u32(ctx, 0)).second; });
        rec().at(at::is_dead, "IsDead", 1,
                 [this](uint8_t*, recomp_context* ctx) { return dead_.count(kit::arg_u32(ctx, 0)) ? 1u : 0u; });
        rec().at(at::has_id, "HasId", 2, [this](uint8_t*, recomp_context* ctx) {
            EXPECT_EQ(kit::arg_u32(ctx, 0), inventory_);
            return held_.count(static_cast<uint16_t>(kit::arg_u32(ctx, 1))) ? 1u : 0u;
        });
        // The inventory: slot 10 answers the id itself as its index, slot 13 its quantity.
        rec().at(at::inventory_find, "InventoryFind", 2, [this](uint8_t*, recomp_context* ctx) {
            EXPECT_EQ(kit::arg_u32(ctx, 0), inventory_);
            const uint16_t id = static_cast<uint16_t>(kit::arg_u32(ctx, 1));
            return held_.count(id) ? static_cast<uint32_t>(id) : 0xFFFFFFFFu;
        });
        rec().at(at::inventory_quantity, "InventoryQuantity", 2, [this](uint8_t*, recomp_context* ctx) {
            return static_cast<uint32_t>(held_.at(static_cast<uint16_t>(kit::arg_u32(ctx, 1))));
        });
        rec().at(at::skill_rank, "GetSkillRank", 2, [](uint8_t*, recomp_context* ctx) {
            return static_cast<uint32_t>(kit::rs8(kit::arg_u32(ctx, 0) + kit::arg_u32(ctx, 1)));
        });
        rec().at(at::skill_level, "GetSkillLevel", 2,
                 [](uint8_t*, recomp_context* ctx) { return static_cast<uint32_t>(kit::r8(kit::arg_u32(ctx, 0) + 0x18 + kit::arg_u32(ctx, 1))); });
        for (auto [address, name] : {std::pair{at::lay_hands, "LayHands"}, {at::heal, "HealWithHerb"},
                                     {at::restore, "RestoreStatWithHerb"}})
            if (!(real_lay_hands_ && address == at::lay_hands))
                rec().at(address, name, 4, [](uint8_t*, recomp_context*) { return kReply; });
        rec().at(at::brew, "BrewPotion", 3, [this](uint8_t*, recomp_context*) { return brew_result_; });
        rec().at(at::craft, "MechanicCraftItem", 5, [this](uint8_t*, recomp_context*) { return craft_result_; });
    }

    // Reads of the made widgets.
    static uint32_t list_of(uint32_t window) { return kit::r32(window + game::mem::party_menu_window::list); }
    static uint32_t list_count(uint32_t list) { return kit::r16(kit::r32(list + game::mem::widget::class_data) + 0x20); }
    static uint32_t row_at(uint32_t list, uint32_t i) {
        return kit::r32(kit::r32(kit::r32(list + game::mem::widget::class_data) + 0x18) + 4 * i);
    }
    static void select(uint32_t list, uint16_t i) { kit::w16(kit::r32(list + game::mem::widget::class_data) + 0x1E, i); }
    static std::string label_text(uint32_t label) { return kit::read_string(kit::r32(kit::r32(label + game::mem::widget::class_data))); }
    static std::vector<uint32_t> children(uint32_t widget) {
        std::vector<uint32_t> out;
        for (uint32_t c = kit::r32(widget + game::mem::widget::first_child); c != 0; c = kit::r32(c + game::mem::widget::next)) out.push_back(c);
        return out;
    }
    // The texts and values of a list's rows.
    struct Row {
        std::string text;
        uint16_t value;
        bool operator==(const Row&) const = default;
    };
    static std::vector<Row> rows(uint32_t list) {
        std::vector<Row> out;
        for (uint32_t i = 0; i < list_count(list); i++) {
            const uint32_t r = row_at(list, i);
            out.push_back({label_text(r), kit::r16(r + game::mem::widget::half_5e)});
        }
        return out;
    }
    // Windows in the main window list, first to last.
    std::vector<uint32_t> windows() const {
        std::vector<uint32_t> out;
        for (uint32_t c = kit::r32(window_list_); c != 0; c = kit::r32(c + game::mem::widget::next)) out.push_back(c);
        return out;
    }
    std::vector<uint32_t> args_of(const std::string& name, std::size_t i = 0) const {
        const auto calls = rec_->calls_of(name);
        if (i >= calls.size()) return {};
        return calls[i].args;
    }
    std::size_t count_of(const std::string& name) const { return rec_->calls_of(name).size(); }
    // The message boxes shown since the last clear: {owner, text} of each.
    std::vector<std::vector<uint32_t>> boxes_shown() const {
        const auto calls = rec_->calls_of("FinishTextWidget");
        std::vector<std::vector<uint32_t>> out;
        for (std::size_t i = 0; i < calls.size(); i++) {
            const uint32_t box = boxes_.at(boxes_.size() - calls.size() + i);
            out.push_back({kit::r32(box + 0x40), calls[i].args.at(0)});
        }
        return out;
    }
    // A window confirmed: its confirm sound is playing and it closes.
    static bool confirmed(uint32_t window) {
        bool sound = false;
        for (uint32_t i = 0; i < game::mem::sound_manager_record::voice_limit; i++) {
            const uint32_t v = game::events::voice_at(kit::rdram(), game::mem::sound_manager, i);
            namespace e = game::events;
            if (kit::r16(v + game::mem::sound_voice::in_use) != 0 && kit::r32(v + game::mem::sound_voice::emitter + game::mem::map_object::data + game::mem::sound_play_block::sound) == 1870) sound = true;
        }
        return sound && kit::r8(window + game::mem::widget::state) == 5;
    }

    static constexpr uint32_t kReply = 0x80E10000;
    uint32_t window_list_ = 0, party_ = 0, inventory_ = 0;
    uint32_t characters_[4] = {};
    std::map<uint32_t, uint32_t> texts_;
    std::map<uint32_t, std::pair<uint32_t, uint32_t>> hit_points_;
    std::set<uint32_t> dead_;
    std::map<uint16_t, int32_t> held_;  // item id -> quantity
    std::vector<uint32_t> refusal_colours_;
    uint32_t brew_result_ = 1, craft_result_ = 1;
    bool real_lay_hands_ = false;  // the character code's own LayHands, no double
    std::vector<uint32_t> boxes_;
    static constexpr uint32_t kBoxFont = 0x800D968C;
};

}  // namespace partytest
