// The combat description box beside the game's combat menu: the highlighted choice's own
// description, word-wrapped once per choice and width, with the ingredient or pack count and
// the stamina cost below it.
#include <array>
#include <cmath>

#include "fixes/fixes.h"
#include "front_end/front_end.h"
#include "local.h"
#include "recomp/sections.h"
#include "memory/memory.h"

namespace morva::menus_hud {

namespace fe = morva::front_end;

namespace {

// The kept block runs from 0x04 up to 0x24 in the font record. The colour word at 0x1C lies inside
// it, so putting the block back also restores the colour.
constexpr uint32_t kDescFontState = 0x04, kDescFontSize = 0x20, kDescColour = 0x1C;
constexpr float kDescScale = 0.72f;
constexpr int kIconIdleFrames = 7;

// key and width say what lines was made for, and both have to match before it is used again. icon
// is an image loaded by the game and held here until release_icon gives it back; icon_id is the
// item it belongs to.
struct DescriptionState {
    std::vector<std::string> lines;
    uint32_t key = 0;
    float width = 0;
    uint16_t icon_id = 0;
    uint32_t icon = 0;
    int frames_without_menu = 0;
} g_desc;

// Tested on each pointer read from game memory before it is followed, as a menu or record may be
// absent in a given frame.
bool usable(uint32_t p) { return game::mem::valid_game_pointer(p); }
uint32_t rd32(uint8_t* rdram, uint32_t a) { return recomp::mem_u32(rdram, a); }

// Without a setting function the descriptions are on.
bool descriptions_on() {
    const MenusHudServices& s = menus_hud_services();
    return s.settings.combat_descriptions ? s.settings.combat_descriptions() : true;
}

// The description key of the highlighted entry, 0 for none.
uint32_t description_key(uint8_t* rdram, uint32_t entry, uint32_t character) {
    // The row's callback tells what kind of row it is. The word beside it holds an index in the
    // top byte and a value in the low half: 0x03001005 is index 3 and value 0x1005.
    const uint32_t action = rd32(rdram, entry + mem::widget::a_callback), word = rd32(rdram, entry + mem::widget::byte_5c);
    const uint32_t top = word >> 24, value = word & 0xFFFFu;
    switch (action) {
        // A key has its kind in the high half and an id in the low half: 1 for a spell, 2 for a
        // potion, 3 for an item's spell, 4 for the fixed rows. The drawing code splits it again.
        // Here the id is the first halfword of the spell record, so spell 7 gives 0x10007.
        case game::fn::SpellRowChosen: {
            const uint32_t list = rd32(rdram, character + mem::character::spells);
            if (!usable(list)) return 0;
            const uint32_t array = rd32(rdram, list + mem::spell_list::array), count = recomp::mem_u8(rdram, list + mem::spell_list::count);
            if (!usable(array) || top >= count) return 0;
            const uint32_t spell = rd32(rdram, array + 4 * top);
            return usable(spell) ? 0x10000u + recomp::mem_u16(rdram, spell) : 0;
        }
        case game::fn::PotionRowChosen:
            // The value has to be 0x1000 to 0x1010: 0x1005 becomes key 0x20005, and the drawing
            // code adds 0x1000 again to get the item.
            return (value >> 8) == 0x10 && (value & 0xFFu) <= 16 ? 0x20000u + (value & 0xFFu) : 0;
        case game::fn::ItemRowChosen: {
            uint32_t item = 0;
            // The value names the place the item is used from: 2 armour, 3 shield, 4 weapon, 5 a
            // worn item, for which the top byte is the index, at most 11.
            if (value == 2 || value == 3) {
                const uint32_t equipment = rd32(rdram, character + mem::character::armour);
                if (!usable(equipment)) return 0;
                item = rd32(rdram, equipment + (value == 2 ? mem::armour_pair::armour : mem::armour_pair::shield));
            } else if (value == 4) {
                item = rd32(rdram, character + mem::character::weapon);
            } else if (value == 5) {
                const uint32_t holder = rd32(rdram, character + mem::character::worn);
                if (!usable(holder) || top > 11) return 0;
                const uint32_t array = rd32(rdram, holder + mem::item_list_record::array);
                if (!usable(array)) return 0;
                item = rd32(rdram, array + 4 * top);
            }
            if (!usable(item)) return 0;
            // An item is described by the spell it holds, found through its charge record. An item
            // without one has no description.
            const uint32_t r = rd32(rdram, item + mem::item_base::charge);
            if (!usable(r)) return 0;
            const uint32_t s = rd32(rdram, r + mem::item_spell_charge::spell);
            return usable(s) ? 0x30000u + recomp::mem_u16(rdram, s) : 0;
        }
        case game::fn::HealerRowChosen: return 0x40000;
        case game::fn::HerbRowChosen: return 0x40001;
        case game::fn::TroubadourRowChosen: return 0x40002;
        default: return 0;
    }
}

// One width the box measures in: the kit's advance at 0.62 for every character, the sum
// widened by 1.1612904.
float measure_description(uint8_t* rdram, recomp_context* ctx, uint32_t font, const std::string& text) {
    // The factor below is 0.72 / 0.62: the text is measured at 0.62 but drawn at kDescScale. A sum
    // of 100 counts as about 116. The width depends on the selected sheet, so the caller selects
    // that first.
    int32_t sum = 0;
    for (char c : text) {
        recomp::mem_u8(rdram, game::mem::char_cell) = static_cast<uint8_t>(c);
        recomp::mem_u8(rdram, game::mem::char_cell + 1) = 0;
        const int32_t w = static_cast<int32_t>(fe::game_call_at(rdram, ctx, game::fn::FontTextWidth, {font, game::mem::char_cell, float_word(1.0f), 0}));
        sum += fe::char_advance(w, 0.62f);
    }
    return 1.1612904f * static_cast<float>(sum);
}

// The font record is a valid game pointer, word-aligned: its state moves a word at a time.
struct KeptDescFont {
    static_assert(kDescFontState % 4 == 0 && kDescFontSize % 4 == 0);
    uint8_t* rdram;
    uint32_t font;
    uint32_t words[kDescFontSize / 4];
    // Copies the state when made and writes it back at the end of the scope, on whatever path that
    // is left. It has to be made before the sheet is selected or the colour is changed.
    KeptDescFont(uint8_t* r, uint32_t f) : rdram(r), font(f) {
        for (uint32_t i = 0; i < kDescFontSize / 4; i++) words[i] = recomp::mem_u32(rdram, font + kDescFontState + 4 * i);
    }
    ~KeptDescFont() {
        for (uint32_t i = 0; i < kDescFontSize / 4; i++) recomp::mem_u32(rdram, font + kDescFontState + 4 * i) = words[i];
    }
};

// Clears the id together with the image, so the next request loads afresh even for the same item.
void release_icon(uint8_t* rdram, recomp_context* ctx) {
    if (usable(g_desc.icon)) fe::game_call_at(rdram, ctx, game::fn::FreeBundleImage, {g_desc.icon});
    g_desc.icon = 0;
    g_desc.icon_id = 0;
}

// A frame without the combat menu: after seven of them the icon goes back to the game's heap.
uint32_t no_box(uint8_t* rdram, recomp_context* ctx, uint32_t cursor, bool menu_gone) {
    // Counts only while an icon is held and no menu was measured. A menu that is up but shows no
    // description leaves the count as it is.
    if (menu_gone && g_desc.icon != 0 && ++g_desc.frames_without_menu >= kIconIdleFrames) release_icon(rdram, ctx);
    return cursor;
}

// Writes the words one after another and returns the address behind the last. The caller has to go
// on from there, or the next command overwrites these.
uint32_t put_words(uint8_t* rdram, uint32_t c, std::initializer_list<uint32_t> words) {
    for (uint32_t w : words) {
        recomp::mem_u32(rdram, c) = w;
        c += 4;
    }
    return c;
}

}  // namespace

// Places one finished word and empties it for the next. Spaces in a row reach this with an empty
// word and change nothing. A single word wider than the box is not split; it gets a line of its
// own.
void wrap_description_word(uint8_t* rdram, recomp_context* ctx, std::string& word, std::string& line,
                           std::vector<std::string>& lines, uint32_t font, float width) {
    if (word.empty()) return;
    if (line.empty()) {
        line = word;
    } else {
        std::string candidate = line + " " + word;
        // The whole line with the new word is measured, the space included. A candidate exactly as
        // wide as the box still fits.
        if (measure_description(rdram, ctx, font, candidate) > width) {
            lines.push_back(line);
            line = word;
        } else {
            line = std::move(candidate);
        }
    }
    word.clear();
}

// Asks the game's own inventory object through its table of virtual functions. Any missing record
// on the way counts as none carried.
int32_t pack_item_count(uint8_t* rdram, recomp_context* ctx, uint32_t item) {
    const uint32_t party = rd32(rdram, game::mem::party_record);
    if (!usable(party)) return 0;
    const uint32_t inventory = rd32(rdram, party + mem::party::inventory);
    if (!usable(inventory)) return 0;
    const uint32_t table = rd32(rdram, inventory + mem::item_container::vtable);
    if (table == 0 || !usable(table)) return 0;
    auto op = [&](uint32_t n, uint32_t& self) -> GameFunction {
        // A table entry holds a signed 16-bit adjustment for the object's address as well as the
        // function. It has to be sign-extended: 0xFFF8 moves the address back by 8.
        const int16_t adjust = static_cast<int16_t>(recomp::mem_u16(rdram, table + mem::virtual_entry::size * n + mem::virtual_entry::delta));
        self = inventory + static_cast<uint32_t>(static_cast<int32_t>(adjust));
        return recomp::find_function(rd32(rdram, table + mem::virtual_entry::size * n + mem::virtual_entry::function));
    };
    // Entry 10 turns an item id into a slot, negative when it is not carried; entry 13 turns the
    // slot into a count. Each call needs its own adjusted object address.
    uint32_t self_find = 0, self_count = 0;
    const GameFunction find = op(10, self_find), count = op(13, self_count);
    // A table word that names no function counts as nothing carried.
    if (!find || !count) return 0;
    const int32_t slot = static_cast<int32_t>(fe::game_call(rdram, ctx, find, {self_find, item & 0xFFFFu}));
    if (slot < 0) return 0;
    return static_cast<int32_t>(fe::game_call(rdram, ctx, count, {self_count, static_cast<uint32_t>(slot) & 0x7FFFFFFFu}));
}

// Holds one image at a time: the old one is released before another is loaded. The caller does not
// own the result and must not free it.
uint32_t combat_icon_image(uint8_t* rdram, recomp_context* ctx, uint16_t item) {
    g_desc.frames_without_menu = 0;
    // A load that gave nothing usable is not taken as cached, so it is tried again at the next
    // call.
    if (item == g_desc.icon_id && usable(g_desc.icon)) return g_desc.icon;
    release_icon(rdram, ctx);
    g_desc.icon_id = item;
    // Zeroed first, so that a picture left from an earlier call is not taken for this item's.
    recomp::mem_u32(rdram, game::mem::picture_scratch) = 0;
    fe::game_call_at(rdram, ctx, game::fn::GetItemImage, {item, game::mem::picture_scratch});
    const uint32_t picture = rd32(rdram, game::mem::picture_scratch);
    if (picture == 0) return 0;
    g_desc.icon = fe::game_call_at(rdram, ctx, game::fn::LoadBundleImage, {picture});
    return g_desc.icon;
}

const std::vector<std::string>& combat_description_lines() { return g_desc.lines; }
uint32_t combat_icon_cached() { return g_desc.icon; }

// Only forgets the state and makes no game call; freeing the image is done by release_icon, which
// needs the game's memory and context.
void reset_description_box() { g_desc = {}; }

uint32_t draw_combat_description(uint8_t* rdram, recomp_context* ctx, uint32_t cursor) {
    // 1. Only in a frame in which the game drew (and measured) its combat menu.
    const CombatMenuBox box = take_combat_menu_measurement();
    // The noted menu also has to be the widget the game has open now, because its entries are
    // followed below.
    const uint32_t font = rd32(rdram, game::mem::game_font_pointer), menu = noted_combat_menu();
    if (!box.known || !descriptions_on() || !usable(font) || !usable(menu) || menu != rd32(rdram, game::mem::menus_open_widget))
        return no_box(rdram, ctx, cursor, !box.known);
    g_desc.frames_without_menu = 0;
    // 2. The highlighted entry and the acting character.
    const uint32_t list_widget = rd32(rdram, menu + mem::menu_window::list);
    if (!usable(list_widget)) return cursor;
    const uint32_t data = rd32(rdram, list_widget + mem::widget::class_data);
    if (!usable(data)) return cursor;
    const uint32_t entries = rd32(rdram, data + mem::list_data::entries);
    // An empty list has count 0, so this check rejects it as well.
    const uint32_t highlight = recomp::mem_u16(rdram, data + mem::list_data::highlight),
                   count = recomp::mem_u16(rdram, data + mem::list_data::count);
    if (!usable(entries) || highlight >= count) return cursor;
    const uint32_t entry = rd32(rdram, entries + 4 * highlight);
    const uint32_t record = rd32(rdram, game::mem::combat_record);
    if (!usable(entry) || !usable(record)) return cursor;
    const uint32_t acting = rd32(rdram, record + game::mem::combat_state::current);
    if (!usable(acting)) return cursor;
    const uint32_t character = rd32(rdram, acting + game::mem::combatant::character);
    if (!usable(character)) return cursor;
    const uint32_t key = description_key(rdram, entry, character);
    // Rows without a description leave the list as it was.
    if (key == 0) return cursor;

    // 3, 4. The margin of a wide picture and the room beside the menu.
    const float m = std::max(0.0f, (hud_aspect() * 240.0f - 320.0f) / 2.0f);
    // The box starts 3 units right of the menu. The room runs to 4 units before the edge of the
    // wide picture.
    const float left = static_cast<float>(box.x + box.width + 3);
    const float room = m + 320.0f - 4.0f - left;
    // At 16:9 the margin is about 53.3. A menu at x 200, 80 wide, leaves about 86, so the text
    // wraps at 200 and goes above the menu. A menu at x 20, 100 wide, leaves about 246, and the
    // text stands beside it at 140.
    const float wrap = room >= 140.0f ? 140.0f : 200.0f;

    // 5. The lines, made again only for another choice or width.
    if (key != g_desc.key || wrap != g_desc.width) {
        // Noted before the text is fetched, so a choice whose text is empty is not asked for again
        // each frame.
        g_desc.key = key;
        g_desc.width = wrap;
        g_desc.lines.clear();
        const std::string text = game_description_text(rdram, ctx, key);
        const KeptDescFont kept(rdram, font);
        // Widths belong to a sheet, so the one used for drawing is selected before any word is
        // measured.
        fe::game_call_at(rdram, ctx, game::fn::FontSelectSheet, {font, fe::text_sheet});
        std::string word, line;
        for (char c : text) {
            if (c != ' ' && c != '\n') {
                word += c;
                continue;
            }
            wrap_description_word(rdram, ctx, word, line, g_desc.lines, font, wrap);
            // A newline ends the line, but an empty one is not stored: two newlines in a row leave
            // no blank row.
            if (c == '\n' && !line.empty()) {
                g_desc.lines.push_back(line);
                line.clear();
            }
        }
        // The last word has no space or newline after it, so it and the line it ends on are stored
        // here.
        wrap_description_word(rdram, ctx, word, line, g_desc.lines, font, wrap);
        if (!line.empty()) g_desc.lines.push_back(line);
    }
    // 6.
    if (g_desc.lines.empty()) return cursor;

    // 7. The summary lines.
    const uint32_t kind = key >> 16;
    // Kept between frames (the box is drawn on the game thread): a frame writes them again
    // in their own storage.
    static std::string a, b;
    // Emptied each frame, as being empty later means that the line is neither drawn nor counted in
    // the height.
    a.clear();
    b.clear();
    uint32_t icon_item = 0;
    uint32_t spell_record = 0;
    if (kind == 1) {
        const uint32_t table = rd32(rdram, game::mem::spell_table);
        const uint32_t spell_id = key & 0xFFFFu;
        // The header holds the row count and a word that points to the rows.
        const uint32_t rows = usable(table) ? rd32(rdram, table + mem::spell_header::rows) : 0;
        if (usable(rows)) {
            const uint32_t count = recomp::mem_u8(rdram, table + mem::spell_header::count);
            // The rows are searched by id, and the first match ends the search. A spell without a
            // row, or with an ingredient outside 1 to 3, has no line a and no picture.
            for (uint32_t r = 0; r < count; r++) {
                const uint32_t row = rows + mem::spell_row::size * r;
                if (recomp::mem_u16(rdram, row) != spell_id) continue;
                const uint32_t ingredient = recomp::mem_u8(rdram, row + mem::spell_row::ingredient);
                if (ingredient >= 1 && ingredient <= 3) {
                    static const char* const names[3] = {"Spice", "Herb", "Gemstone"};
                    // Ingredients 1 to 3 are items 273 to 275, so Herb is 274, the same item as in
                    // the herb row below.
                    icon_item = 272 + ingredient;
                    a.append(names[ingredient - 1]).append("   1 / ").append(std::to_string(pack_item_count(rdram, ctx, icon_item)));
                }
                break;
            }
        }
        // The cost comes from the character's own spell record. The index was checked against the
        // list's count when the key was made earlier in this call.
        const uint32_t list = rd32(rdram, character + mem::character::spells);
        const uint32_t top = rd32(rdram, entry + mem::widget::byte_5c) >> 24;
        if (usable(list) && usable(rd32(rdram, list + mem::spell_list::array)))
            spell_record = rd32(rdram, rd32(rdram, list + mem::spell_list::array) + 4 * top);
    } else if (key == 0x40001) {
        icon_item = 274;
        a.append("Herb   1 / ").append(std::to_string(pack_item_count(rdram, ctx, 274)));
    } else if (kind == 2) {
        // Turns the key back into the item id: 0x20005 is item 0x1005.
        icon_item = 0x1000u + (key & 0xFFu);
        a.append("In your pack: ").append(std::to_string(pack_item_count(rdram, ctx, icon_item)));
    }
    const uint32_t stats = rd32(rdram, character + mem::character::stats);
    if (usable(stats)) {
        const int32_t stamina = std::max(0, static_cast<int32_t>(fe::game_call_at(rdram, ctx, game::fn::GetStat, {stats, 5})));
        // -1 means that no cost applies, as for potions and item spells, and line b then stays
        // empty.
        int32_t cost = -1;
        const char* suffix = "";
        if (key == 0x40000) {
            cost = 3;
        } else if (key == 0x40002) {
            cost = 1;
            suffix = " a round";
        } else if (key == 0x40001) {
            const uint32_t skills = rd32(rdram, character + mem::character::skills);
            // Each skill level takes one off, down to 1: level 3 costs 2, and level 4 or more
            // costs 1.
            if (usable(skills))
                cost = std::max(1, 5 - static_cast<int32_t>(fe::game_call_at(rdram, ctx, game::fn::GetSkillLevel, {skills, 2})));
        } else if (kind == 1 && usable(spell_record)) {
            const int32_t rank = static_cast<int32_t>(fe::game_call_at(rdram, ctx, game::fn::GetEffectiveRank, {character, spell_record}));
            // The effective rank lowers the spell's cost, but not below 1: cost 10 at rank 3 is 7.
            cost = std::max(1, static_cast<int32_t>(recomp::mem_u8(rdram, spell_record + game::mem::spell_record::cost)) - rank);
        }
        // The cost stands before the stamina the character has, as in "Stamina   1 a round / 24".
        if (cost >= 0) b.append("Stamina   ").append(std::to_string(cost)).append(suffix).append(" / ").append(std::to_string(stamina));
    }

    // 8, 9. Height and place.
    const float n = static_cast<float>(g_desc.lines.size());
    // 8 units a line, plus 20 for both summary lines, 12 for a alone or 11 for b alone. Three
    // lines with both make 44.
    const float height = 8.0f * n + (!a.empty() && !b.empty() ? 20.0f : !a.empty() ? 12.0f : !b.empty() ? 11.0f : 0.0f);
    float x = 0, y = 0;
    if (room >= 140.0f) {
        x = left;
        // Centred on the menu's height. Text taller than the menu starts at the menu's top instead
        // of above it.
        y = static_cast<float>(box.y) + std::max(0.0f, (static_cast<float>(box.height) - height) / 2.0f);
    } else {
        // Above the menu and centred on it, but kept 4 units inside both edges of the wide
        // picture. At 16:9, a menu at x 200, 80 wide, has its centre at 240, so the text starts at
        // 140, left of the limit of about 169.
        const float rightmost = m + 316.0f - wrap;
        const float centred = static_cast<float>(box.x) + static_cast<float>(box.width) / 2.0f - wrap / 2.0f;
        x = rightmost < centred ? rightmost : std::max(centred, 4.0f - m);
        // The text ends 3 units above the menu, but never starts higher than 28: a menu at y 150
        // with text 44 high gives 103.
        y = std::max(28.0f, static_cast<float>(box.y) - 3.0f - height);
    }
    // Up to here x counts from the left edge of the centred 320-unit picture; adding the margin
    // makes it count from the left edge of the wide one.
    const float x0 = m + x;

    // 10 - 14. Prologue, the shadow pass and the main pass.
    const uint32_t sw = fe::screen_width(rdram), sh = fe::screen_height(rdram);
    uint32_t c = put_words(rdram, cursor,
                           {0xE0525464u, 0x10000064u, 0x64000005u, 0x01000000u, 0x00000000u, 0x000003C0u, 0x64000006u, 0, 0, 0});
    c = fe::begin_game_image_mode(rdram, ctx, c);
    {
        // The scope ends after both passes, so the font is back to the game's state before the
        // picture and the epilogue are added.
        const KeptDescFont kept(rdram, font);
        fe::game_call_at(rdram, ctx, game::fn::FontSelectSheet, {font, fe::text_sheet});
        // Line b moves down by 10 when line a is there, and takes nearly its place when it is not.
        const float a_y = y + 8.0f * n + 3.5f, b_y = y + 8.0f * n + (a.empty() ? 3.0f : 13.0f);
        // Both passes draw the same texts in one font state (only the colour word, which
        // changes no width, differs): each character's advance is taken once, from the kit's
        // widths kept for this state, rather than asked again in every run.
        std::array<int32_t, 256> advances;
        // The table starts without values, so each text that the passes draw has to go through
        // this call first.
        for (const std::string& line : g_desc.lines) fe::game_text_advances(rdram, ctx, font, kDescScale, line, advances);
        fe::game_text_advances(rdram, ctx, font, kDescScale, a, advances);
        fe::game_text_advances(rdram, ctx, font, kDescScale, b, advances);
        auto pass = [&](uint32_t line_colour, uint32_t a_colour, uint32_t b_colour) {
            for (std::size_t i = 0; i < g_desc.lines.size(); i++) {
                // The colour word is set anew for each text, since the three kinds of line differ
                // in the main pass.
                recomp::mem_u32(rdram, font + kDescColour) = line_colour;
                fe::draw_game_text_run(rdram, ctx, font, c, g_desc.lines[i], x0, y + 8.0f * static_cast<float>(i), kDescScale,
                                       advances);
            }
            if (!a.empty()) {
                recomp::mem_u32(rdram, font + kDescColour) = a_colour;
                fe::draw_game_text_run(rdram, ctx, font, c, a, x0 + 12.0f, a_y, kDescScale, advances);
            }
            if (!b.empty()) {
                recomp::mem_u32(rdram, font + kDescColour) = b_colour;
                fe::draw_game_text_run(rdram, ctx, font, c, b, x0 + 12.0f, b_y, kDescScale, advances);
            }
        };
        c = put_words(rdram, c, {0x64000006u, 0, 0x00020002u, 0x00020002u});
        // The shadow goes into the list first, so that the text lies over it. One dark colour
        // serves all its lines.
        pass(0x000000E0u, 0x000000E0u, 0x000000E0u);
        c = put_words(rdram, c, {0x64000006u, 0, 0, 0});
        pass(0xF2E6C8FFu, 0xD8B070FFu, 0x8EC5FFFFu);
    }
    // 15. The item's picture at the start of line A, 9 by 9 units.
    if (!a.empty() && icon_item != 0) {
        // Text a starts 12 units in, which leaves 3 units between it and the picture.
        const uint32_t image = combat_icon_image(rdram, ctx, static_cast<uint16_t>(icon_item));
        if (usable(image)) {
            const uint32_t w = recomp::mem_u16(rdram, image + mem::image_item::width),
                           h = recomp::mem_u16(rdram, image + mem::image_item::height);
            // An image with no width or height is skipped, as the scale divides by both: a 32
            // pixel side is drawn at 9 / 32 = 0.28125.
            if (w != 0 && h != 0)
                c = fe::game_call_at(rdram, ctx, game::fn::DrawImageRegion,
                                     {c, image, float_word(x0), float_word(y + 8.0f * n + 2.0f), 0, 0, w, h,
                                      float_word(9.0f / static_cast<float>(w)), float_word(9.0f / static_cast<float>(h)),
                                      255, 255, 255, 255});
        }
    }
    // 16. Epilogue: alignment off, the scissor over the whole screen.
    c = put_words(rdram, c, {0x64000006u, 0x00800800u, 0, 0, 0xED000000u, (sw & 0x3FFu) << 14 | (sh & 0x3FFu) << 2});
    // Leaves the list in the image mode; the caller has to go on from the cursor returned here.
    return fe::begin_game_image_mode(rdram, ctx, c);
}

}  // namespace morva::menus_hud
