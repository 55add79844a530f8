/*
 * Builds in emulated memory the world that item screens read, so that tests can run the game's own
 * screen code against it. SetUp plants tables, texts, formats and recording doubles, then clears
 * the recorder and notes how much heap is in use. Several doubles read the fixture's fields when
 * they are called, so a test may fill texts, lookups and equipment values after SetUp; own_order_
 * is read during SetUp and must be set earlier. Parties, items and containers are built by helpers
 * that return their addresses, and other helpers follow the widgets' pointers to read back rows,
 * sizes and texts.
 */
#pragma once
// Fixture for the item pictures, item rows, item list panel and details windows: the window
// kit's fixture plus the classes' virtual tables planted where the game keeps them, a system
// text table ("T<k>"), the value formats, the picture tables, a party of members with items,
// container doubles, and recording doubles, written from their documented rules, for the
// services these screens call that live with other screens or databases: the item records'
// builders, the other-id and database lookups, the equipment values, the list comparisons,
// the take step, the cartridge text blocks and the sound effects.
#include <map>
#include <string>
#include <vector>

#include "game/hud/window_kit_fixture.h"
#include "crash/crash.h"
#include "hud/hud.h"
#include "screens/screens.h"

namespace kittest {

namespace S = game::screens;

inline constexpr uint32_t kItemRowVtable = 0x800CFD38, kItemListVtable = 0x800CFBF8;
inline constexpr uint32_t kDetailsVtable = 0x800CFA20, kTextWindowVtable = 0x800CFAF0;
inline constexpr uint32_t kSystemTexts = 0x800DA0D8, kFontWord = 0x800D968C;
inline constexpr uint32_t kNormalSheet = 0x800DA308, kAltSheet = 0x800DA310;
inline constexpr uint32_t kParty = 0x800D9684, kShown = 0x800DE9F0, kStock = 0x800D9578, kMerchant = 0x800D957C;
inline constexpr uint32_t kTextBuffer = 0x800DA104;
inline constexpr uint32_t kSpellDb = 0x800E2B30, kOtherDb = 0x800E2980;

// Doubles' addresses.
namespace dbl {
// SetUp registers recording doubles at these addresses, so a game call to one of them lands in the
// test's handler. The two comparisons and the take step are the exception when own_order_ is set.
inline constexpr uint32_t play_sound = 0x8004E150, load_texts = 0x80083450, free_texts = 0x800835C4;
inline constexpr uint32_t compare_rows = 0x8003504C, compare_items = 0x80034E50, take = 0x80035A24;
inline constexpr uint32_t listed_one = 0x8006CAB0, db_index = 0x8006CBF8, other_index = 0x8006CCF4;
inline constexpr uint32_t spell_key = 0x8006DAC0, id_image = 0x8006C2D4;
inline constexpr uint32_t init_item = 0x80073EB0, destroy_item = 0x80073F58, new_from_db = 0x8007B670;
inline constexpr uint32_t init_armour = 0x8006E060, release_item = 0x8006E0F0;
inline constexpr uint32_t shield_with = 0x800725C0, armour_with = 0x80072660;
}  // namespace dbl

// Class methods.
namespace ifn {
// SetUp puts no double on these addresses. plant_vtable_classes writes them into virtual table
// slots, so a virtual call from the game's code reaches the class's own method.
inline constexpr uint32_t row_destroy = 0x80036BD0, row_render = 0x80036BF4, row_update = 0x80036C5C;
inline constexpr uint32_t row_portrait = 0x80036DE4, row_quantity = 0x80036DEC, row_item = 0x80036DF4;
inline constexpr uint32_t kind12 = 0x80036DFC;
inline constexpr uint32_t list_destroy = 0x80035210, list_update = 0x8003575C, list_render = 0x80035724;
inline constexpr uint32_t list_details = 0x80036710;
inline constexpr uint32_t details_destroy = 0x80034C74, details_kind = 0x80034C90, details_update = 0x80034BB0;
inline constexpr uint32_t details_render = 0x80034AF0, details_input = 0x80034C18;
inline constexpr uint32_t text_window_destroy = 0x80034E2C;
}  // namespace ifn

class ItemScreensTest : public WindowKitTest {
protected:
    void SetUp() override {
        WindowKitTest::SetUp();
        kit::install_throwing_crash_check();
        kit::plant_printf_tables();
        plant_vtable_classes();
        kit::w32(kFontWord, font_);
        // The two sheet words get different values so that a test can tell from a drawn picture
        // which sheet was chosen.
        kit::w32(kNormalSheet, 0x5001);
        kit::w32(kAltSheet, 0x5002);
        plant_texts();
        plant_formats();
        kit::call(game::WidgetListInit, window_list_, font_);
        rec().at(dbl::play_sound, "PlaySoundEffect", 6);
        // The first argument is the key into blocks_, and an unknown key gives 0. A known one gets
        // a newly allocated array of string pointers on each call, with one spare word, so three
        // texts take 16 bytes and an empty block still has an allocation of 4.
        rec().at(dbl::load_texts, "LoadTextTable", 2, [this](uint8_t*, recomp_context* ctx) {
            const uint32_t block = kit::arg_u32(ctx, 0);
            const auto it = blocks_.find(block);
            if (it == blocks_.end()) return 0u;
            const uint32_t table = kit::alloc(4 * static_cast<uint32_t>(it->second.size()) + 4, 8);
            for (size_t i = 0; i < it->second.size(); i++)
                kit::w32(table + 4 * static_cast<uint32_t>(i), kit::alloc_string(it->second[i]));
            return table;
        });
        rec().at(dbl::free_texts, "FreeTextTable", 1);
        if (!own_order_) plant_order_doubles();
        // One id at a time counts as listed. The default of listed_id_ is 0xFFFFFFFF, which no
        // 16-bit id equals, so the answer is 0 until a test sets the field.
        rec().at(dbl::listed_one, "IsListedTypeOneId", 1,
                 [this](uint8_t*, recomp_context* ctx) { return kit::arg_u32(ctx, 0) == listed_id_ ? 1u : 0u; });
        rec().at(dbl::id_image, "GetIdImage", 2, [](uint8_t*, recomp_context* ctx) { return 300 + kit::arg_u32(ctx, 1); });
        // The key is cut to its low 16 bits, so 0x00020105 is looked up as 0x0105 and test entries
        // must use keys below 0x10000. An id without an entry gives 0, because the map's
        // operator[] inserts a zero.
        rec().at(dbl::other_index, "LookupOtherIdIndex", 1,
                 [this](uint8_t*, recomp_context* ctx) { return other_index_[kit::arg_u32(ctx, 0) & 0xFFFF]; });
        // The index is the low byte of the id: 0x0305 gives 5, and so does 0x0105. Tests that need
        // different records must therefore use ids that differ in that byte.
        rec().at(dbl::db_index, "LookupDatabaseIndex", 3, [](uint8_t*, recomp_context* ctx) { return kit::arg_u32(ctx, 0) & 0xFF; });
        rec().at(dbl::spell_key, "GetSpellPictureKey", 3, [](uint8_t*, recomp_context* ctx) { return kit::arg_u32(ctx, 1) & 0xFF; });
        // Three builders share one double, which fills the caller's record with the id at +0x00
        // and a name at +0x04. With temp_0c_ set, +0x0C receives 8 bytes from the game's own
        // HeapAlloc instead of 0. The doubles for ReleaseItem and DestroyItem have no handler that
        // would give this block back.
        for (const auto& [address, name] : {std::pair<uint32_t, const char*>{dbl::init_item, "InitItem"},
                                             {dbl::new_from_db, "NewItemFromDatabase"},
                                             {dbl::init_armour, "InitArmourItem"}})
            rec().at(address, name, 2, [this](uint8_t*, recomp_context* ctx) {
                const uint32_t temp = kit::arg_u32(ctx, 0);
                kit::w16(temp, static_cast<uint16_t>(kit::arg_u32(ctx, 1)));
                kit::w32(temp + 0x04, kit::alloc_string("temp"));
                kit::w32(temp + 0x0C, temp_0c_ ? kit::call(game::HeapAlloc, 8, 0, 0).u32() : 0);
                return 0u;
            });
        rec().at(dbl::release_item, "ReleaseItem", 1);
        rec().at(dbl::destroy_item, "DestroyItem", 1);
        // A second argument of 0 selects the first value of a pair, and a nonzero one selects the
        // second. With values_ = {3, 5, 10, 12}, the shield value goes from 3 to 5 and the armour
        // total from 10 to 12.
        rec().at(dbl::shield_with, "GetShieldValueWith", 2,
                 [this](uint8_t*, recomp_context* ctx) { return kit::arg_u32(ctx, 1) == 0 ? values_[0] : values_[1]; });
        rec().at(dbl::armour_with, "GetArmourTotalWith", 2,
                 [this](uint8_t*, recomp_context* ctx) { return kit::arg_u32(ctx, 1) == 0 ? values_[2] : values_[3]; });
        // Clearing comes after the last registration and game call, so tests see no calls made by
        // the setup. The heap mark is likewise taken last, which keeps setup allocations out of a
        // later comparison with heap_used().
        rec().clear();
        heap_start_ = heap_used();
    }

    void plant_order_doubles() {
        // The arguments are item records themselves, and their ids at +0x00 decide the order. The
        // result 0xFFFFFFFF is -1 when read as signed.
        rec().at(dbl::compare_items, "CompareItems", 2, [](uint8_t*, recomp_context* ctx) {
            const uint16_t a = kit::r16(kit::arg_u32(ctx, 0)), b = kit::r16(kit::arg_u32(ctx, 1));
            return a < b ? 0xFFFFFFFFu : a > b ? 1u : 0u;
        });
        // The whole list: member rows first (in their own order), then container rows by id.
        rec().at(dbl::compare_rows, "CompareRows", 2, [](uint8_t*, recomp_context* ctx) {
            // Unlike CompareItems, the arguments here point to array entries that hold row
            // addresses, so one more read is needed to reach the rows. A byte of 255 at +0x81
            // marks a container row. Two member rows go to the game's comparison with the original
            // entry pointers, not the rows.
            const uint32_t x = kit::r32(kit::arg_u32(ctx, 0)), y = kit::r32(kit::arg_u32(ctx, 1));
            const bool mx = kit::r8(x + 0x81) != 255, my = kit::r8(y + 0x81) != 255;
            if (mx && my) return kit::call(game::ItemRowCompareMember, kit::arg_u32(ctx, 0), kit::arg_u32(ctx, 1)).u32();
            if (mx != my) return mx ? 0xFFFFFFFFu : 1u;
            const uint16_t a = kit::r16(x + game::mem::widget::half_5e), b = kit::r16(y + game::mem::widget::half_5e);
            return a < b ? 0xFFFFFFFFu : a > b ? 1u : 0u;
        });
        rec().at(dbl::take, "TakeQuantity", 2, [](uint8_t*, recomp_context*) { return 0x7Au; });
    }

    // The base slots must be planted first, since the second call overrides some of them with the
    // class's own methods; in the reverse order the shared entries could replace these.
    static void plant_vtable_classes() {
        plant_base_slots(kItemRowVtable);
        plant_vtable(kItemRowVtable, {{1, ifn::row_destroy}, {2, ifn::kind12}, {5, ifn::row_update}, {8, ifn::row_render},
                                      {15, ifn::row_portrait}, {16, ifn::row_quantity}, {17, ifn::row_item}});
        plant_base_slots(kItemListVtable);
        plant_vtable(kItemListVtable, {{1, ifn::list_destroy}, {2, ifn::kind12}, {5, ifn::list_update},
                                       {8, ifn::list_render}, {11, kfn::list_panel_up}, {12, kfn::list_panel_down},
                                       {22, ifn::list_details}});
        plant_base_slots(kDetailsVtable);
        plant_vtable(kDetailsVtable, {{1, ifn::details_destroy}, {2, ifn::details_kind}, {5, ifn::details_update},
                                      {8, ifn::details_render}, {10, ifn::details_input}});
        plant_base_slots(kTextWindowVtable);
        plant_vtable(kTextWindowVtable, {{1, ifn::text_window_destroy}, {2, ifn::details_kind}, {5, fn::group_update},
                                         {8, fn::group_render}});
    }

    // System texts "T<k>"; the three words that point into the array.
    void plant_texts() {
        texts_ = kit::alloc(4 * 600, 8);
        for (uint32_t k = 0; k < 600; k++) kit::w32(texts_ + 4 * k, kit::alloc_string("T" + std::to_string(k)));
        kit::w32(kSystemTexts, texts_);
        // These words point at slots of the array, not at strings, so a later set_text on such a
        // slot is seen through them too. A string pointer copied out before the change still leads
        // to the old text.
        kit::w32(0x800E0C00, texts_ + 4 * 241);
        kit::w32(0x800E2FC0, texts_ + 4 * 271);
        kit::w32(0x800E2FE0, texts_ + 4 * 303);
    }
    void set_text(uint32_t k, const std::string& s) { kit::w32(texts_ + 4 * k, kit::alloc_string(s)); }
    static void plant_formats() {
        // The strings sit close together at fixed addresses, so a changed format must fit before
        // the next one: "%u" has 4 bytes including its terminator. The different prefixes let a
        // test tell which format produced a text.
        kit::write_string(0x800CF9E4, "%u");
        kit::write_string(0x800CF9E8, "+%d");
        kit::write_string(0x800CF9F0, "=%d");
        kit::write_string(0x800CF9F8, "%.1f");
        kit::write_string(0x800CFA08, "a%d");
        kit::write_string(0x800CFA10, "b%d");
        kit::write_string(0x800CFA18, "x%d");
        kit::write_string(0x800CFD30, "%d");
        kit::write_string(0x800D0FE0, "no picture %04x");
    }

    // Picture tables: {key, picture} entries at `table`, the count word after its room.
    static void plant_pictures(uint32_t table, uint32_t count_word, std::initializer_list<std::pair<uint16_t, uint16_t>> e) {
        uint32_t i = 0;
        for (const auto& [key, picture] : e) {
            kit::w16(table + 4 * i, key);
            kit::w16(table + 4 * i + 2, picture);
            i++;
        }
        kit::w32(count_word, i);
    }
    static void item_pictures(std::initializer_list<std::pair<uint16_t, uint16_t>> e) {
        // The count word lies 0x478 bytes after the table, which leaves room for 286 entries of 4
        // bytes. A second call writes from the start again and sets the new count, so older
        // entries beyond it stay in memory but are not counted.
        plant_pictures(0x800DEB00, 0x800DEF78, e);
    }

    // An item record (52 bytes) with an id and a name.
    static uint32_t item(uint16_t id, const std::string& name = "") {
        const uint32_t it = kit::alloc(52, 8);
        kit::w16(it, id);
        // An empty name becomes "I" and the id in decimal, so item(0x10) is named "I16".
        kit::w32(it + 0x04, kit::alloc_string(name.empty() ? "I" + std::to_string(id) : name));
        return it;
    }

    // The party: `n` members, each with a 48-byte character record (id 0x100 + k) whose word
    // +0x28 points to its item list {array, u8 count}, the array with room for 20 pointers.
    struct Member {
        uint32_t record, pair, array, list;
    };
    std::vector<Member> party(uint32_t n) {
        // Member pointers start at +0x00 and the count byte is at +0x24, so at most 9 members fit;
        // a tenth pointer would overlap the count.
        const uint32_t p = kit::alloc(40, 8);
        kit::w32(kParty, p);
        kit::w8(p + 0x24, static_cast<uint8_t>(n));
        std::vector<Member> out;
        for (uint32_t k = 0; k < n; k++) {
            Member m{kit::alloc(48, 8), kit::alloc(8, 8), kit::alloc(80, 8), kit::alloc(8, 8)};
            kit::w16(m.record, static_cast<uint16_t>(0x100 + k));
            kit::w32(m.record + 0x20, m.pair);
            kit::w32(m.list, m.array);
            kit::w32(m.record + 0x28, m.list);
            kit::w32(p + 4 * k, m.record);
            out.push_back(m);
        }
        return out;
    }
    // Sets what a member holds; sizes are not checked, so pass at most 2 items in `pair` and 20 in
    // `listed`. A shorter `pair` leaves the remaining word as it was, while `hand` and the list
    // count are written on every call.
    static void carry(const Member& m, uint32_t hand, const std::vector<uint32_t>& pair, const std::vector<uint32_t>& listed) {
        kit::w32(m.record + 0x24, hand);
        for (size_t i = 0; i < pair.size(); i++) kit::w32(m.pair + 4 * static_cast<uint32_t>(i), pair[i]);
        for (size_t i = 0; i < listed.size(); i++) kit::w32(m.array + 4 * static_cast<uint32_t>(i), listed[i]);
        kit::w8(m.list + 4, static_cast<uint8_t>(listed.size()));
    }

    // A container object: places of {item, quantity}, its virtual table at +0x00 with slots 8
    // (occupied), 9 (places), 11 (item at) and 13 (quantity at).
    uint32_t container(const std::vector<std::pair<uint32_t, uint8_t>>& places) {
        places_[next_container_] = places;
        const uint32_t id = next_container_++;
        const uint32_t table = kit::alloc(8 * 16, 8);
        // Each container has its own 0x100 bytes of addresses with slots 0x10 apart, so the
        // doubles of two containers do not collide: slot 11 of container 2 is at 0x80F802B0. The
        // handlers know their container by the captured id, not by the object passed to them, and
        // read places_ at call time, so a test can change the contents later.
        const uint32_t base = 0x80F80000u + 0x100u * id;
        auto slot = [&](uint32_t s, const char* name, std::function<uint32_t(uint32_t)> f) {
            rec().at(base + 0x10 * s, name, 2, [f](uint8_t*, recomp_context* ctx) { return f(kit::arg_u32(ctx, 1)); });
            kit::w16(table + 8 * s, 0);
            kit::w32(table + 8 * s + 4, base + 0x10 * s);
        };
        // Counts places that hold an item, while slot 9 also counts empty ones: {A, 2}, {0, 0},
        // {B, 1} gives 2 here and 3 there.
        slot(8, "Occupied", [this, id](uint32_t) {
            uint32_t n = 0;
            for (const auto& p : places_[id]) n += p.first != 0;
            return n;
        });
        slot(9, "Places", [this, id](uint32_t) { return static_cast<uint32_t>(places_[id].size()); });
        // Finds the first occupied place whose item has the wanted id, comparing 16 bits, and
        // gives 0xFFFFFFFF when there is none.
        slot(10, "IndexOf", [this, id](uint32_t wanted) {
            for (uint32_t p = 0; p < places_[id].size(); p++)
                if (places_[id][p].first != 0 && kit::r16(places_[id][p].first) == (wanted & 0xFFFFu)) return p;
            return 0xFFFFFFFFu;
        });
        slot(11, "ItemAt", [this, id](uint32_t p) { return p < places_[id].size() ? places_[id][p].first : 0u; });
        slot(13, "QuantityAt", [this, id](uint32_t p) { return p < places_[id].size() ? places_[id][p].second : 0u; });
        const uint32_t c = kit::alloc(16, 8);
        kit::w32(c, table);
        return c;
    }

    // Rows of a list panel, in order.
    static std::vector<uint32_t> rows_of(uint32_t panel) {
        // The panel's word at +0x80 is its list widget, whose class data holds the count and the
        // entry array. The panel must already have built that list.
        const uint32_t data = kit::r32(kit::r32(panel + 0x80) + game::mem::widget::class_data);
        std::vector<uint32_t> out;
        for (uint32_t i = 0; i < kit::r16(data + game::mem::list_data::count); i++) out.push_back(kit::r32(kit::r32(data + game::mem::list_data::entries) + 4 * i));
        return out;
    }
    static uint32_t capacity_of(uint32_t panel) {
        return kit::r16(kit::r32(kit::r32(panel + 0x80) + game::mem::widget::class_data) + game::mem::list_data::capacity);
    }
    static uint32_t highlight_of(uint32_t panel) {
        return kit::r16(kit::r32(kit::r32(panel + 0x80) + game::mem::widget::class_data) + game::mem::list_data::highlight);
    }
    static uint16_t text_height(uint32_t box) { return static_cast<uint16_t>(kit::call(0x800AE548, box).u32()); }
    // Asks the widget through slot 3 of its virtual table, as height_of does through slot 4, so a
    // class's own override answers. An entry is 8 bytes with the function address in its second
    // word, hence the + 4.
    static uint16_t width_of(uint32_t w) {
        return static_cast<uint16_t>(kit::call(kit::r32(kit::r32(w + game::mem::widget::vtable) + 8 * 3 + 4), w).u32());
    }
    static uint16_t height_of(uint32_t w) {
        return static_cast<uint16_t>(kit::call(kit::r32(kit::r32(w + game::mem::widget::vtable) + 8 * 4 + 4), w).u32());
    }
    // The text a text box holds (0 for other widgets).
    static std::string text_of(uint32_t w) {
        const uint32_t t = kit::call(game::WidgetGetText, w).u32();
        return t != 0 ? kit::read_string(t) : std::string();
    }
    // Children of a window holding texts, by their text.
    static uint32_t child_with_text(uint32_t window, const std::string& s) {
        for (uint32_t c : kit::widget_children(window))
            if (text_of(c) == s) return c;
        return 0;
    }
    // Children without text are skipped, so a position in the result is not a child index.
    static std::vector<std::string> texts_of(uint32_t window) {
        std::vector<std::string> out;
        for (uint32_t c : kit::widget_children(window))
            if (!text_of(c).empty()) out.push_back(text_of(c));
        return out;
    }
    // A details window record on the heap, as the screens allocate it.
    static uint32_t new_window() { return kit::call(game::operator_new, 128).u32(); }

    uint32_t texts_ = 0;
    std::map<uint32_t, std::vector<std::string>> blocks_;
    std::map<uint32_t, std::vector<std::pair<uint32_t, uint8_t>>> places_;
    std::map<uint32_t, uint32_t> other_index_;
    uint32_t next_container_ = 0;
    uint32_t listed_id_ = 0xFFFFFFFF;
    bool temp_0c_ = false;
    bool own_order_ = false;  // set before SetUp: the row order and the take step run as themselves
    uint32_t values_[4] = {0, 0, 0, 0};
};

}  // namespace kittest
