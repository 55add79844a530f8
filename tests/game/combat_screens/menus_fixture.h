/*
 * Plants a small fight in the emulated memory so that the game's own menu routines can run through
 * kit::call and be checked by what they leave there. SetUp lays out records, texts, class tables
 * and the party, then installs doubles at the console addresses the menus call out to. The doubles
 * read the fixture's members at the moment they are called, so a test sets those members after
 * SetUp and before it opens a menu. A test then feeds events through frame() or a direct handler
 * call, and reads the outcome back from the open screen's list and from the recorded calls.
 * Derived fixtures change how rows and pictures are made by overriding three virtual functions.
 */
#pragma once
// Fixture for the combat quick menus: the widget layer's classes planted (widget fixture), a
// fight (combat record, combatants with their actors), a party of four characters with
// spells, worn items and the shared inventory, controller events through a scripted
// GetControllerEvent queue, and recording doubles for what the menus reach outside the
// combat screens. Doubles the behaviour depends on do what their owners describe:
//   ListScreenInit      a widget group with a real list widget at +0x7C (capacity given) at
//                       (100, 80), and nine frame pieces at +0x80..+0xA0
//   ScreenListAdd       appends the row to the screen's list
//   SchoolPicture       the school's picture from the fixture's table: found 1, else 0 and
//                       the word untouched
//   NewTextWidget       a plain widget with every button callback set, added to the window list
//   InitEntryList       a widget group; AddEntryToList adds the entry as a child (the
//                       picture test places it at its offset in the row)
//   GetItemImage        picture 5000 + the id's low byte
//   LoadBundleImage     an image item of the picture's width (396: 20, 13797: 14, else 16),
//                       16 high
// The screens' class tables are cartridge data: planted with the screens' destructors, the
// group's update and render, and an input slot that hands the event to the list's buttons.
#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "game/widgets/widget_fixture.h"
#include "combat_screens/combat_screens.h"
#include "hooks/hooks.h"
#include "memory/memory.h"

namespace menustest {

namespace cs = game::combat_screens;
namespace mn = game::combat_screens::menus;
namespace w = game::widgets;

// The sizes must cover the highest offset written below. For the record that is the fourth
// combatant pointer at 0x52D0 + 4 * 3 = 0x52DC, and for an event the held buttons at +12.
inline constexpr uint32_t kRecordSize = 0x5450, kCombatantSize = 0x90, kActorSize = 0x780, kEventSize = 52;
inline constexpr uint32_t kReachA = 0x4E64, kReachB = 0x4F0C;
// Buttons.
inline constexpr uint32_t A = 0x8000, B = 0x4000, C_UP = 0x8, C_DOWN = 0x4, D_DOWN = 0x0400;
// Console addresses doubled here.
inline constexpr uint32_t kScreenInit = 0x80045AF4, kScreenDestroy = 0x80045C5C, kSchoolPicture = 0x80045050,
                          kScreenListAdd = 0x80045F08, kCentre = 0x80046488, kNewTextWidget = 0x80044E34,
                          kItemImage = 0x80044F10, kInitEntryList = 0x8002B110, kAddEntry = 0x8002B668,
                          kDatabaseIndex = 0x8006CBF8, kCanUsePotion = 0x800603FC, kClearFlags = 0x8005F0B4,
                          kHealerMode = 0x800666D4, kHerbMode = 0x800666F0, kSelectItem = 0x8006670C,
                          kComputeReach = 0x80069264, kRefreshAttack = 0x800694A8, kRefreshAttackLook = 0x8006953C,
                          kRefreshSpell = 0x80069574, kSourceRecord = 0x80070CB4, kEndItemMode = 0x8006679C,
                          kSetCurrentActor = 0x80015E30, kGetEvent = 0x80092A44, kQueueFree = 0x800CC120,
                          kSkillLevel = 0x8007A85C, kCanHeal = 0x80071ED0, kCanHerb = 0x80071F38,
                          kKindValue = 0x8007AA50, kHasId = 0x80072DB0, kBeginImages = 0x8009A814;
// Fixture-only functions: the inventory's virtual slots and the screens' input slot.
inline constexpr uint32_t kInvCapacity = 0x80F81000, kInvEntry = 0x80F81010, kScreenInput = 0x80F81020;
// SetUp stores the window list's address in this word, and the NewTextWidget double appends to the
// same list, so game code and double share one list.
inline constexpr uint32_t kWindowListWord = 0x800D9690;
// Texts planted at the game's text addresses.
inline constexpr uint32_t kPotionNameTable = 0x80E10000;

class MenusTest : public widgettest::WidgetTest {
protected:
    // The order matters: record_ must exist before plant_party, because combatant() writes into
    // the pointer table inside it, and inventory_ and window_list_ must be set before a double
    // that uses them is called.
    void SetUp() override {
        WidgetTest::SetUp();
        kit::w32(game::mem::widget_font, widgettest::plant_font({6, 8, 4, 8, std::vector<uint16_t>(32, 5), 15, {1}}));
        record_image_release();
        record_ = kit::alloc(kRecordSize);
        kit::w32(game::mem::combat_record, record_);
        window_list_ = kit::alloc(8);
        kit::w32(kWindowListWord, window_list_);
        plant_texts();
        plant_classes();
        plant_party();
        install_doubles();
        kit::w8(game::mem::fight_state, 1);
    }

    void plant_texts() {
        // Naming std::pair in the first element fixes the list's element type; the plain braces
        // after it could not be deduced on their own.
        for (auto [at, text] : {std::pair{game::mem::menus_healer_text, "healer"}, {game::mem::menus_herb_text, "herb"},
                                {game::mem::menus_troubadour_text, "song"}, {game::mem::menus_no_item_text, "no items"},
                                {game::mem::menus_no_spell_text, "no spells"}})
            kit::write_string(at, text);
        // The game's word points to a table of 17 string pointers, so a test can rename one potion
        // by replacing a single entry: kind 6 is the word at kPotionNameTable + 24.
        kit::w32(game::mem::potion_names, kPotionNameTable);
        for (uint32_t k = 0; k < 17; k++)
            kit::w32(kPotionNameTable + 4 * k, kit::alloc_string("potion" + std::to_string(k)));
    }

    void plant_classes() {
        rec().at(kScreenInput, "ScreenInput", 2, [](uint8_t*, recomp_context* ctx) {
            const uint32_t list = kit::r32(kit::arg_u32(ctx, 0) + 0x7C);
            return kit::call(game::WidgetDispatchButton, list, kit::arg_u32(ctx, 1)).u32();
        });
        // The two screens share their slots except for slot 1, the destructor. The base slots go
        // in first so that the slots named here replace them.
        for (auto [table, destroy] : {std::pair{game::mem::menus_spell_screen_class, 0x80088F90u}, {game::mem::menus_item_screen_class, 0x800895A0u}}) {
            plant_base_slots(table);
            plant_vtable(table, {{1, destroy}, {2, widgettest::fn::group_kind}, {5, widgettest::fn::group_update},
                                 {8, widgettest::fn::group_render}, {10, kScreenInput}});
        }
    }

    // A spell record: id 0x300 + n, its name, school and ingredient kind.
    static uint32_t spell(uint8_t n, const std::string& name, uint8_t school = 0, uint8_t ingredient = 0) {
        // The id's low byte is n, which is also what the LookupDatabaseIndex double answers for
        // that id. The ingredient byte at +0x1D comes back through the GetKindValue double as
        // 0x800 plus the byte, so ingredient 5 answers 0x805.
        const uint32_t r = kit::alloc(36);
        kit::w16(r, static_cast<uint16_t>(0x300 + n));
        kit::w32(r + 4, kit::alloc_string(name));
        kit::w8(r + 0x15, school);
        kit::w8(r + 0x1D, ingredient);
        return r;
    }
    // An item of `id` with a spell charge of `charges` (no charge record when `charges` < 0).
    static uint32_t item(uint16_t id, int charges, uint32_t charged_spell) {
        const uint32_t it = kit::alloc(36);
        kit::w16(it, id);
        // Zero charges still plant a charge record with a count of 0, which is a different case
        // from having no record. The count is kept in one byte, so 256 would be stored as 0.
        if (charges >= 0) {
            const uint32_t charge = kit::alloc(8);
            kit::w32(charge, charged_spell);
            kit::w8(charge + 4, static_cast<uint8_t>(charges));
            kit::w32(it + 0x10, charge);
        }
        return it;
    }
    // Allocates the sub-records that the setters below follow without a null check, so they need a
    // character built here. Worn items sit behind two pointers: +0x28 leads to a small record
    // whose first word leads to an array of 12 item words.
    static uint32_t new_character(uint16_t id) {
        const uint32_t c = kit::alloc(0x48);
        kit::w16(c, id);
        kit::w32(c + 0x1C, kit::alloc(48));
        kit::w32(c + 0x20, kit::alloc(8));
        const uint32_t worn = kit::alloc(8);
        kit::w32(worn, kit::alloc(4 * 12));
        kit::w32(c + 0x28, worn);
        kit::w32(c + 0x2C, kit::alloc(8));
        return c;
    }
    // The character's spell list: `slots` entries (an array of that many words).
    static void set_spells(uint32_t c, const std::vector<uint32_t>& spells) {
        const uint32_t list = kit::r32(c + 0x2C);
        // One word more than needed, so that an empty list still gets an array of its own. Zero
        // words in `spells` are kept as empty entries and counted as slots.
        const uint32_t array = kit::alloc(4 * static_cast<uint32_t>(spells.size() + 1));
        for (uint32_t i = 0; i < spells.size(); i++) kit::w32(array + 4 * i, spells[i]);
        kit::w32(list, array);
        // The slot count is one byte: 255 is the longest list that can be planted, and 256 entries
        // would read as none.
        kit::w8(list + 4, static_cast<uint8_t>(spells.size()));
    }
    // The slot must be 0 to 11, the size of the array new_character allocates; nothing checks it
    // here.
    static void set_worn(uint32_t c, uint32_t slot, uint32_t it) { kit::w32(kit::r32(kit::r32(c + 0x28)) + 4 * slot, it); }
    static void set_weapon(uint32_t c, uint32_t it) { kit::w32(c + 0x24, it); }
    static void set_armour(uint32_t c, uint32_t armour, uint32_t shield) {
        kit::w32(kit::r32(c + 0x20), armour);
        kit::w32(kit::r32(c + 0x20) + 4, shield);
    }

    void plant_party() {
        party_ = kit::alloc(40);
        kit::w32(game::mem::party_record, party_);
        inventory_ = kit::alloc(16);
        // The inventory's first word is its class table, so virtual calls through slots 9 and 11
        // land on the InventoryCapacity and InventoryEntry doubles.
        const uint32_t table = kit::alloc(8 * 14);
        plant_vtable(table, {{9, kInvCapacity}, {11, kInvEntry}});
        kit::w32(inventory_, table);
        kit::w32(party_ + 0x10, inventory_);
        for (uint32_t i = 0; i < 4; i++) {
            members_[i] = new_character(static_cast<uint16_t>(0x200 + i));
            kit::w32(party_ + 4 * i, members_[i]);
            combatants_[i] = combatant(static_cast<uint8_t>(i), members_[i]);
        }
        kit::w8(party_ + 0x24, 4);
        // The first combatant acts, which makes me() the character of the current combatant until
        // a test calls set_current.
        set_current(combatants_[0]);
        clock_ = kit::alloc(8);
        kit::w32(game::mem::clock_record, clock_);
    }
    // Makes the combatant reachable by index from both the fight record and the actor table, and
    // gives it an actor. The index must be below 4, the size of actors_, and record_ must already
    // be allocated.
    uint32_t combatant(uint8_t index, uint32_t character) {
        const uint32_t c = kit::alloc(kCombatantSize);
        kit::w8(c + 0x20, index);
        kit::w32(c + 0x40, character);
        kit::w32(record_ + 0x52D0 + 4 * index, c);
        actors_[index] = kit::alloc(kActorSize);
        kit::w16(actors_[index] + 0x14, 7);
        kit::w32(game::mem::combat_actor_table + 4 * index, actors_[index]);
        return c;
    }
    // Moves the fight's current combatant but not me(), which stays the first member; a test that
    // switches has to set up members_[i] for the new one.
    void set_current(uint32_t c) { kit::w32(record_ + 0x2C, c); }
    uint32_t me() const { return members_[0]; }
    // Inventory entries: index -> item id.
    void hold(uint32_t index, uint16_t id) {
        // Holding at an index again replaces the entry. Indexes must stay below 252, the capacity
        // the double reports.
        const uint32_t e = kit::alloc(24);
        kit::w16(e, id);
        inventory_entries_[index] = e;
    }

    void install_doubles() {
        rec().at(kScreenInit, "ListScreenInit", 6, [this](uint8_t*, recomp_context* ctx) {
            const uint32_t self = kit::call(game::WidgetGroupInit, kit::arg_u32(ctx, 0)).u32();
            const uint32_t list = kit::call(game::ListWidgetInit, new_widget(), kit::arg_u32(ctx, 1)).u32();
            kit::call(game::WidgetSetPosition, list, 100, 80);
            // The fourth argument is the visible height. With 55 the clip ends at 135, so rows 16
            // high placed 19 apart at 80, 99 and 118 fit (the last ends at 134) and a fourth at
            // 137 does not.
            kit::w16(list + game::mem::widget::clip_bottom, 80 + kit::arg_u32(ctx, 3));
            add(self, list);
            kit::w32(self + 0x7C, list);
            // The frame pieces are stored in the screen but not added as its children, unlike the
            // list.
            for (uint32_t i = 0; i < 9; i++) kit::w32(self + 0x80 + 4 * i, new_widget());
            return self;
        });
        rec().at(kScreenDestroy, "ListScreenDestroy", 2);
        rec().at(kScreenListAdd, "ScreenListAdd", 2, [](uint8_t*, recomp_context* ctx) {
            return kit::call(game::ListAppend, kit::r32(kit::arg_u32(ctx, 0) + 0x7C), kit::arg_u32(ctx, 1)).u32();
        });
        rec().at(kCentre, "CentreScreenWidgets", 1);
        rec().at(kSchoolPicture, "SchoolPicture", 2, [this](uint8_t*, recomp_context* ctx) {
            // The table starts empty, so without entries from the test no school has a picture.
            const auto it = school_pictures_.find(kit::arg_u32(ctx, 0));
            if (it == school_pictures_.end()) return 0u;
            kit::w32(kit::arg_u32(ctx, 1), it->second);
            return 1u;
        });
        rec().at(kNewTextWidget, "NewTextWidget", 5, [this](uint8_t*, recomp_context* ctx) {
            const uint32_t box = kit::call(game::WidgetInit, new_widget()).u32();
            // Fills the 14 callback words from +8 to +0x3C with one non-zero address, so that a
            // callback the menu changes or clears can be told from an untouched one.
            for (uint32_t i = 0; i < 14; i++) kit::w32(box + 8 + 4 * i, 0x80F81100);
            // The colours are read through the caller's pointers during the call, because that
            // memory may be reused afterwards. A later notice replaces them.
            notice_colours_ = {kit::r32(kit::arg_u32(ctx, 2)), kit::r32(kit::arg_u32(ctx, 3))};
            kit::call(game::WidgetListAppend, window_list_, box);
            return box;
        });
        rec().at(kItemImage, "GetItemImage", 2, [](uint8_t*, recomp_context* ctx) {
            // Item 0x0142 gets picture 5000 + 0x42 = 5066. The range ends at 5255, clear of the
            // two ids to which picture_width gives special widths.
            kit::w32(kit::arg_u32(ctx, 1), 5000 + (kit::arg_u32(ctx, 0) & 0xFF));
            return 1u;
        });
        // This double and the next two call virtual functions through `this`, so a derived
        // fixture's versions are used although the doubles are installed by the base SetUp.
        rec().at(kInitEntryList, "InitEntryList", 2,
                 [this](uint8_t*, recomp_context* ctx) { return entry_list(kit::arg_u32(ctx, 0)); });
        rec().at(kAddEntry, "AddEntryToList", 5, [this](uint8_t*, recomp_context* ctx) {
            // The offsets arrive as 32-bit arguments; the cast to int16_t keeps negative ones
            // negative.
            add_to_row(kit::arg_u32(ctx, 0), kit::arg_u32(ctx, 1), static_cast<int16_t>(kit::arg_u32(ctx, 2)),
                       static_cast<int16_t>(kit::arg_u32(ctx, 3)));
            return 1u;
        });
        rec().at(widgettest::kLoadBundleImage, "LoadBundleImage", 1,
                 [this](uint8_t*, recomp_context* ctx) { return bundle_image(kit::arg_u32(ctx, 0)); });
        // The fight's routines.
        rec().at(kDatabaseIndex, "LookupDatabaseIndex", 3,
                 [](uint8_t*, recomp_context* ctx) { return kit::arg_u32(ctx, 0) & 0xFF; });
        rec().at(kCanUsePotion, "CanUsePotion", 2, [this](uint8_t*, recomp_context* ctx) {
            // Matches the second argument as given. The picture test puts 6 in drinkable_ for the
            // held id 0x1006, whose low byte is 6.
            return drinkable_.count(kit::arg_u32(ctx, 1)) ? 1u : 0u;
        });
        // These have no body: the calls are recorded for count(), and a test that needs their
        // effect on the fight has to plant it.
        for (auto [a, name] : {std::pair{kClearFlags, "CombatantClearFlags"}, {kHealerMode, "SetHealerMode"},
                               {kHerbMode, "SetHerbMode"}, {kComputeReach, "ComputeCombatantReach"},
                               {kRefreshAttack, "RefreshAttackTargets"}, {kRefreshAttackLook, "RefreshAttackTargetsAndLook"},
                               {kRefreshSpell, "RefreshSpellTargets"}, {kEndItemMode, "EndItemMode"},
                               {kSetCurrentActor, "SetCurrentActor"}})
            rec().at(a, name, 2);
        rec().at(kSelectItem, "SelectCombatItem", 3);
        rec().at(kSourceRecord, "GetSourceRecord", 1, [this](uint8_t*, recomp_context*) { return source_; });
        // Clears the word the second argument points to, so the pointer kept there reads as null
        // as soon as the call returns.
        rec().at(kQueueFree, "QueueFree", 4, [](uint8_t*, recomp_context* ctx) {
            kit::w32(kit::arg_u32(ctx, 1), 0);
            return 0u;
        });
        rec().at(kGetEvent, "GetControllerEvent", 2, [this](uint8_t*, recomp_context* ctx) {
            // An empty queue answers 0 and leaves the caller's word as it was.
            if (events_.empty()) return 0u;
            kit::w32(kit::arg_u32(ctx, 0), events_.front());
            events_.pop_front();
            return 1u;
        });
        // The characters' answers.
        rec().at(kSkillLevel, "GetSkillLevel", 2, [this](uint8_t*, recomp_context*) { return troubadour_; });
        rec().at(kCanHeal, "CanUseHealing", 1, [this](uint8_t*, recomp_context*) { return healer_; });
        rec().at(kCanHerb, "CanUseHerbs", 1, [this](uint8_t*, recomp_context*) { return herb_; });
        rec().at(kKindValue, "GetKindValue", 1,
                 [](uint8_t*, recomp_context* ctx) { return 0x800u + kit::r8(kit::arg_u32(ctx, 0) + 0x1D); });
        rec().at(kHasId, "HasId", 2, [this](uint8_t*, recomp_context* ctx) {
            EXPECT_EQ(kit::arg_u32(ctx, 0), inventory_);
            // The id is cut to 16 bits before the lookup, so held_ids_ must hold plain 16-bit ids.
            return held_ids_.count(kit::arg_u32(ctx, 1) & 0xFFFF) ? 1u : 0u;
        });
        rec().at(kInvCapacity, "InventoryCapacity", 1, [](uint8_t*, recomp_context*) { return 252u; });
        rec().at(kInvEntry, "InventoryEntry", 2, [this](uint8_t*, recomp_context* ctx) {
            const auto it = inventory_entries_.find(kit::arg_u32(ctx, 1));
            // An index nothing was held at answers 0, an empty place.
            return it == inventory_entries_.end() ? 0u : it->second;
        });
    }

    // The doubles of the row widgets and of the bundle pictures; the picture test gives them
    // places and pixels.
    virtual uint32_t entry_list(uint32_t self) { return kit::call(game::WidgetGroupInit, self).u32(); }
    // Drops the offsets but keeps the order in which entries are added; row_text relies on the
    // label coming last.
    virtual void add_to_row(uint32_t row, uint32_t entry, int16_t, int16_t) { add(row, entry); }
    virtual uint32_t bundle_image(uint32_t id) { return image_item(2, picture_width(id), 16); }
    static uint16_t picture_width(uint32_t id) { return id == 396 ? 20 : id == 13797 ? 14 : 16; }

    // Pressed and held buttons are separate masks; a press that is still down needs the button in
    // both, as in event(C_DOWN, C_DOWN).
    uint32_t event(uint32_t pressed, uint32_t held) {
        const uint32_t e = kit::alloc(kEventSize);
        kit::w32(e + 8, pressed);
        kit::w32(e + 12, held);
        return e;
    }
    // One frame of the field with these events.
    void frame(std::initializer_list<uint32_t> events) {
        // The events are queued before the single input call, and those it does not take stay for
        // the next frame. An empty list runs a frame with no new event.
        for (uint32_t e : events) events_.push_back(e);
        kit::call(game::HandleCombatFieldInput);
    }
    uint8_t mode() const { return kit::r8(game::mem::fight_state); }
    void set_mode(uint8_t m) { kit::w8(game::mem::fight_state, m); }
    static uint32_t open_widget() { return kit::r32(game::mem::menus_open_widget); }
    static uint32_t list_of(uint32_t screen) { return kit::r32(screen + 0x7C); }
    static uint32_t rows_in(uint32_t screen) { return kit::r16(kit::r32(list_of(screen) + game::mem::widget::class_data) + 0x20); }
    // Goes from the list to its class data, then to the row array at +0x18. The index is not
    // checked, so compare it with rows_in first.
    static uint32_t row(uint32_t screen, uint32_t i) {
        return kit::r32(kit::r32(kit::r32(list_of(screen) + game::mem::widget::class_data) + 0x18) + 4 * i);
    }
    // Returns an index to pass to row(), not the row's address.
    static uint32_t highlighted(uint32_t screen) {
        return kit::r16(kit::r32(list_of(screen) + game::mem::widget::class_data) + 0x1E);
    }
    // The text of a row's label (its last child).
    static std::string row_text(uint32_t r) {
        const uint32_t label = kit::r32(r + game::mem::widget::last_child);
        return kit::read_string(kit::call(game::WidgetGetText, label).u32());
    }
    // This word lies among the button callbacks that start at +8, at index (0x18 - 8) / 4 = 4.
    static uint32_t row_action(uint32_t r) { return kit::r32(r + 0x18); }
    static uint32_t row_index(uint32_t r) { return kit::r8(r + 0x5C); }
    static uint32_t row_value(uint32_t r) { return kit::r16(r + 0x5E); }
    // Counts from the last rec().clear(); a test that loops over cases has to clear between them.
    size_t count(const std::string& name) const { return rec_->calls_of(name).size(); }

    // Addresses in the emulated memory, not host pointers. source_ stays 0 unless a test sets it,
    // so GetSourceRecord answers null by default.
    uint32_t record_ = 0, window_list_ = 0, party_ = 0, inventory_ = 0, clock_ = 0, source_ = 0;
    uint32_t members_[4] = {}, combatants_[4] = {}, actors_[4] = {};
    // The doubles return these whatever their arguments, so the answer is the same for each party
    // member and, for troubadour_, for any skill asked about.
    uint32_t troubadour_ = 0, healer_ = 0, herb_ = 0;
    std::set<uint32_t> drinkable_, held_ids_;
    std::map<uint32_t, uint32_t> inventory_entries_, school_pictures_;
    std::vector<uint32_t> notice_colours_;
    std::deque<uint32_t> events_;
};

}  // namespace menustest
