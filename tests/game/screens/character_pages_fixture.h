/*
 * Lets tests run the game's character pages against an emulated memory that SetUp fills with
 * virtual tables, format strings and doubles. A test fills the maps and plain fields at the end of
 * the class, builds records with members(), spell() or spell_list(), and then calls game code,
 * which gets those values back through the doubles. The three skill groups share one key, made by
 * code_of, across ranks, levels and limits. Values must be in place before a page is built, since
 * constructors read them. Hooks are reset at both ends of a test, and heap_start_ is taken last so
 * leak counts start from the finished setup.
 */
#pragma once
// Fixture for the character pages and widgets: the item screens' fixture plus the classes'
// virtual tables planted where the game keeps them, the formats and texts the rows read, and
// recording doubles, written from their documented rules, for the character records (skill
// ranks and levels, statistics, experience, hit points), the picture tables and what the
// training step refreshes.
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "hooks/hooks.h"
#include "game/screens/item_screens_fixture.h"

namespace kittest {

namespace pg {
// The tables from skill_row to effect_base are filled by plant_classes, apart from party_page; the
// later names are data words the game code reads.
inline constexpr uint32_t skill_row = 0x800CFE30, spell_page = 0x800D0180, spell_row = 0x800D0058;
inline constexpr uint32_t attributes_page = 0x800D0398, stat_row = 0x800D0298, selector = 0x800D04A0;
inline constexpr uint32_t summary = 0x800D0580, icons = 0x800D08A0, remove_effect = 0x800D09E8, effect_base = 0x800D0A10;
inline constexpr uint32_t party_page = 0x800CF3D0;
inline constexpr uint32_t kind = 0x800D9550, window = 0x800D9558, trainer_spells = 0x800D956C;
inline constexpr uint32_t skill_xp = 0x800DEA34, skill_gold = 0x800DEA30, bar_scale = 0x800D057C;
inline constexpr uint32_t hands_table = 0x800DEFB0, empty_pictures = 0x800DEA70, remove_duration = 0x800D09E0;
}  // namespace pg

class CharacterPagesTest : public ItemScreensTest {
protected:
    void SetUp() override {
        ItemScreensTest::SetUp();
        game::hooks::reset();
        plant_classes();
        // The second group's names are read from entry 283 onward, so index 3 of that group shows
        // text 286, "T286" in the row test.
        kit::w32(0x800E2FC4, texts_ + 4 * 283);
        kit::write_string(0x800CFE10, "Shield");
        // The letters in front of the numbers are the test's own, so an expected text also proves
        // which format was used: r for a rank, g and G for gold, s for a spell's rank, v for a
        // statistic, L for a level.
        kit::write_string(0x800CFE18, "r%d");
        kit::write_string(0x800CFE1C, "%d");
        kit::write_string(0x800CFE24, "+%d");
        kit::write_string(0x800CFF24, "g%u");
        kit::write_string(0x800D0050, "s%d");
        kit::write_string(0x800D0280, "v%d");
        kit::write_string(0x800D0284, "%d");
        kit::write_string(0x800D028C, "+%d");
        kit::write_string(0x800D0390, "%u");
        kit::write_string(0x800D0570, "L%d");
        kit::write_string(0x800D0574, "G%u");
        kit::write_string(0x800D0578, "%d");
        // One training step costs 30 experience and, off the training screen, 7 gold: 100 becomes
        // 70 and 500 becomes 493.
        kit::w32(pg::skill_xp, 30);
        kit::w32(pg::skill_gold, 7);
        plant_doubles();
        rec().clear();
        // Taken after everything above has allocated, so leaked_after_drain counts only what the
        // test itself leaves behind.
        heap_start_ = heap_used();
    }
    void TearDown() override {
        game::hooks::reset();
        ItemScreensTest::TearDown();
    }

    // Slot 1 is the destructor that destroy_widget calls, slot 3 of a spell row gives its width,
    // slot 5 lays the widget out and slot 8 draws it. The addresses are those of the game
    // functions the tests also call by name.
    static void plant_classes() {
        const std::pair<uint32_t, std::vector<std::pair<uint32_t, uint32_t>>> classes[] = {
            {pg::skill_row, {{1, 0x800371E0}, {2, ifn::kind12}, {3, 0x800373B0}, {5, 0x8003723C}}},
            {pg::spell_page, {{1, 0x80038BAC}, {2, kfn::list_panel_kind}, {5, 0x80038E4C}, {8, kfn::children_render}}},
            {pg::spell_row, {{1, 0x80038888}, {2, ifn::kind12}, {3, 0x80038A9C}, {5, 0x800388E4}}},
            {pg::attributes_page, {{1, 0x8003A1DC}, {2, kfn::list_panel_kind}, {5, 0x8003A4D4}, {8, kfn::children_render}}},
            {pg::stat_row, {{1, 0x80039DCC}, {2, ifn::kind12}, {3, 0x80039F98}, {5, 0x80039E28}}},
            {pg::selector, {{1, 0x8003B374}, {2, fn::group_kind}, {5, 0x8003BA60}, {8, fn::group_render}}},
            {pg::summary, {{1, 0x8003BE0C}, {2, fn::group_kind}, {5, 0x8003C368}, {8, fn::group_render}}},
            {pg::icons, {{1, 0x8003E324}, {2, fn::group_kind}, {5, 0x8003E904}, {8, fn::group_render}}},
        };
        for (const auto& [table, slots] : classes) {
            // Base slots are planted before the class's own, which then replace some of them;
            // swapped, the class's functions would be lost.
            plant_base_slots(table);
            for (const auto& [slot, function] : slots) plant_vtable(table, {{slot, function}});
        }
        // Effects are not widgets and get no base slots. Slot 2 is their update, and slot 3 of the
        // base leads to the Apply double, so a test sees which fraction an update passes on.
        plant_vtable(pg::remove_effect, {{1, 0x8003F1DC}, {2, 0x8003F2E8}});
        plant_vtable(pg::effect_base, {{1, 0x8003F348}, {2, 0x8003F378}, {3, 0x80F91000}});
    }

    // The third group has one skill, so its index is dropped: (1, 3) gives 0x0103, while (2, 7)
    // and (2, 0) both give 0x0200. These are also the tags the rows carry.
    static uint32_t code_of(uint32_t group, uint32_t index) { return group == 2 ? 512 : group * 256 + index; }

    // The game has a separate function per group for each question about a skill. One loop gives
    // all three the same double, with the group fixed in the captured code.
    void plant_doubles() {
        const uint32_t rank_fns[3] = {0x8007A7EC, 0x8007A814, 0x8007A83C}, level_fns[3] = {0x8007A85C, 0x8007A884, 0x8007A8AC};
        const uint32_t max_fns[3] = {0x8007A8CC, 0x8007A8E4, 0x8007A8FC}, change_fns[3] = {0x8007A65C, 0x8007A688, 0x8007A6BC};
        const uint32_t price_fns[3] = {0x8007A520, 0x8007A544, 0x8007A568};
        for (uint32_t g = 0; g < 3; g++) {
            // Functions of the third group do not get a usable index, so their second argument is
            // not read.
            const auto code = [g](recomp_context* ctx) { return code_of(g, g == 2 ? 0 : kit::arg_u32(ctx, 1) & 0xFF); };
            // Looking up a missing key in these maps inserts zero, so a skill the test never set
            // has rank 0, level 0 and is not at its limit.
            rec().at(rank_fns[g], "SkillRank", 2, [this, code](uint8_t*, recomp_context* ctx) { return static_cast<uint32_t>(rank_[code(ctx)]); });
            rec().at(level_fns[g], "SkillLevel", 2, [this, code](uint8_t*, recomp_context* ctx) { return static_cast<uint32_t>(level_[code(ctx)]); });
            rec().at(max_fns[g], "SkillMaxed", 2, [this, code](uint8_t*, recomp_context* ctx) { return maxed_[code(ctx)] ? 1u : 0u; });
            rec().at(change_fns[g], "ChangeSkill", 3, [this, code](uint8_t*, recomp_context* ctx) {
                // With stuck_ set the call is recorded but the rank stays, as for a refused
                // change, so the caller has to compare ranks before it charges.
                if (!stuck_) rank_[code(ctx)] += 1;
                return 0u;
            });
            // The price carries the skill's code, so a result names the function and index that
            // produced it: 0x0104 is 260 and costs 1260.
            rec().at(price_fns[g], "SkillPrice", 2, [code](uint8_t*, recomp_context* ctx) { return 1000u + code(ctx); });
        }
        rec().at(0x8007A6EC, "AdjustSkillLevel", 3);
        // Picture tables: a skill's, the hands badges', the schools', a spell's three.
        rec().at(0x80045234, "SkillPicture", 2, [this](uint8_t*, recomp_context* ctx) { return answer(skill_pictures_, ctx); });
        rec().at(0x80044FE8, "HandsPicture", 2, [this](uint8_t*, recomp_context* ctx) { return answer(hands_pictures_, ctx); });
        rec().at(0x80045050, "SchoolPicture", 2, [this](uint8_t*, recomp_context* ctx) { return answer(school_pictures_, ctx); });
        rec().at(0x80045148, "SpellPictures", 4, [](uint8_t*, recomp_context* ctx) {
            const uint32_t id = kit::arg_u32(ctx, 0) & 0xFFFF;
            // A spell gets id % 4 pictures and the remaining out words are left untouched, so the
            // caller must clear them first. Id 6 gets two, 660 and 661.
            for (uint32_t k = 0; k < 3; k++)
                if (k < id % 4) kit::w32(kit::arg_u32(ctx, 1 + static_cast<int>(k)), 600 + 10 * id + k);
            return 1u;
        });
        rec().at(0x8007B5D0, "GetRawStat", 2, [this](uint8_t*, recomp_context* ctx) { return raw_[kit::arg_u32(ctx, 1) & 0xFF]; });
        rec().at(0x8007B5FC, "GetStatModifier", 2,
                 [this](uint8_t*, recomp_context* ctx) { return static_cast<uint32_t>(modifier_[kit::arg_u32(ctx, 1) & 0xFF]); });
        rec().at(0x800717E8, "GetNextLevelThreshold", 1, [this](uint8_t*, recomp_context*) { return next_level_; });
        rec().at(0x8007B5A4, "IsStatAtCap", 2, [this](uint8_t*, recomp_context* ctx) { return cap_[kit::arg_u32(ctx, 1) & 0xFF] ? 1u : 0u; });
        rec().at(0x8007B528, "GetStatRaiseCost", 2, [](uint8_t*, recomp_context* ctx) { return 50u + (kit::arg_u32(ctx, 1) & 0xFF); });
        rec().at(0x8006E93C, "GetHP", 1, [this](uint8_t*, recomp_context*) { return hp_; });
        rec().at(0x8006E8D4, "GetMaxHP", 1, [this](uint8_t*, recomp_context*) { return max_hp_; });
        rec().at(0x800717A4, "GetLevel", 1, [](uint8_t*, recomp_context*) { return 12u; });
        // These redraw whole screens, while the training tests hand over panels that are bare
        // addresses with nothing behind them. Recording two arguments in their place keeps the
        // game from reading there and lets tests check who was refreshed.
        for (const auto& [address, name] :
             {std::pair<uint32_t, const char*>{0x8003159C, "UpdateChildPanels"}, {0x800317E0, "RefreshCharacterScreen"},
              {0x8003253C, "TrainingScreenSyncOwner"}, {0x80032088, "ScreenValueText"},
              {0x8003BE5C, "RefreshCharacterPanel"}, {0x8003E374, "EquipDollRefresh"},
              {0x8003054C, "PartyPageChangeMember"}})
            rec().at(address, name, 2);
        rec().at(0x80F91000, "Apply", 2);
    }
    // A picture table's answer: found, the picture in the out word; missed, the word untouched.
    static uint32_t answer(const std::map<uint32_t, uint32_t>& table, recomp_context* ctx) {
        const auto it = table.find(kit::arg_u32(ctx, 0) & 0xFFFF);
        if (it == table.end()) return 0u;
        kit::w32(kit::arg_u32(ctx, 1), it->second);
        return 1u;
    }

    // A party of n members: id 0x100 + k, name "M<k>", an experience record (+0x14: school +1,
    // total +4, to spend +8, flags +0x0C), statistics (+0x18), skills (+0x1C), carried items
    // (+0x20 pair, +0x24 held, +0x28 equipment with its twelve words), a spell list (+0x2C).
    std::vector<uint32_t> members(uint32_t n, uint32_t gold = 500) {
        // Member pointers start at +0, gold is at +0x14 and the count at +0x24, so a sixth pointer
        // would land on the gold.
        const uint32_t p = kit::alloc(40, 8);
        kit::w32(kParty, p);
        kit::w8(p + 0x24, static_cast<uint8_t>(n));
        kit::w32(p + 0x14, gold);
        std::vector<uint32_t> out;
        for (uint32_t k = 0; k < n; k++) {
            const uint32_t m = kit::alloc(64, 8), xp = kit::alloc(16, 8), equipment = kit::alloc(8, 8);
            kit::w16(m, static_cast<uint16_t>(0x100 + k));
            kit::w32(m + 4, kit::alloc_string("M" + std::to_string(k)));
            kit::w32(m + 0x14, xp);
            // With next_level_ at 3000 this total leaves 1000 to the next level, the third figure
            // of the attributes page.
            kit::w32(xp + 4, 2000);
            kit::w32(xp + 8, 100);
            kit::w32(m + 0x18, kit::alloc(16, 8));
            kit::w32(m + 0x1C, kit::alloc(16, 8));
            kit::w32(m + 0x20, kit::alloc(8, 8));
            kit::w32(equipment, kit::alloc(48, 8));
            kit::w32(m + 0x28, equipment);
            kit::w32(p + 4 * k, m);
            out.push_back(m);
        }
        return out;
    }
    static uint32_t spell(uint16_t id, uint8_t rank) {
        const uint32_t s = kit::alloc(24, 8);
        kit::w16(s, id);
        kit::w32(s + 4, kit::alloc_string("S" + std::to_string(id)));
        kit::w8(s + 0x14, rank);
        return s;
    }
    static uint32_t spell_list(const std::vector<uint32_t>& spells) {
        // The array has room for 64 pointers, and a zero entry is an empty slot that still counts
        // in the length byte. Tests shorten a list by lowering that byte alone.
        const uint32_t array = kit::alloc(4 * 64, 8), list = kit::alloc(8, 8);
        for (size_t i = 0; i < spells.size(); i++) kit::w32(array + 4 * static_cast<uint32_t>(i), spells[i]);
        kit::w32(list, array);
        kit::w8(list + 4, static_cast<uint8_t>(spells.size()));
        return list;
    }
    static uint32_t new_widget(uint32_t size = 124) { return kit::call(game::operator_new, size).u32(); }
    static uint32_t text_box(const std::string& s) {
        // The capacity is the text's length plus its terminator, so the starting text sets how
        // much a later one may hold: ten characters make a box of 11 bytes.
        return kit::call(game::TextBoxInit, new_widget(), kit::alloc_string(s), static_cast<uint32_t>(s.size() + 1)).u32();
    }
    // A table entry is 8 bytes with the function in its second word, so slot 1 is found at 8 * 1 +
    // 4.
    static void destroy_widget(uint32_t w) { kit::call(kit::r32(kit::r32(w + game::mem::widget::vtable) + 8 + 4), w, 3); }
    // Doubles record arguments as 32-bit words, so an expected float is compared by its bits.
    static uint32_t float_bits(float f) {
        uint32_t u;
        std::memcpy(&u, &f, 4);
        return u;
    }
    static std::vector<uint32_t> children(uint32_t w) { return kit::widget_children(w); }
    static bool has_child(uint32_t w, uint32_t c) {
        for (uint32_t x : children(w))
            if (x == c) return true;
        return false;
    }
    static std::pair<int16_t, int16_t> pos(uint32_t w) {
        // Positions are signed 16-bit values; without the casts a place left of the screen would
        // read as a large positive number.
        return {static_cast<int16_t>(kit::r16(w + game::mem::widget::x)), static_cast<int16_t>(kit::r16(w + game::mem::widget::y))};
    }
    static std::vector<uint8_t> colour(uint32_t w) {
        return {kit::r8(w + game::mem::widget::red), kit::r8(w + game::mem::widget::green), kit::r8(w + game::mem::widget::blue), kit::r8(w + game::mem::widget::alpha)};
    }

    // Ranks, levels and maxed_ are keyed by code_of, raw_, modifier_ and cap_ by statistic number,
    // and the picture maps by the key the game looks up.
    std::map<uint32_t, int32_t> rank_, level_;
    std::map<uint32_t, bool> maxed_, cap_;
    std::map<uint32_t, uint32_t> skill_pictures_, hands_pictures_, school_pictures_, raw_;
    std::map<uint32_t, int32_t> modifier_;
    bool stuck_ = false;
    uint32_t next_level_ = 3000, hp_ = 10, max_hp_ = 10;
};

}  // namespace kittest
