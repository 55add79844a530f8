// The item details card: picture, name and kind of the highlighted item, the numbers of its
// kind with the change against what the shown member wears, its spell, description, the item
// it would replace, its worth or shop price, and the pictures of everything the member wears.
#include <algorithm>
#include <cmath>

#include "front_end/front_end.h"
#include "local.h"
#include "memory/memory.h"
#include "memory/records/databases.h"

namespace morva::menus_hud {

namespace fe = front_end;

namespace {

// The kinds with a word run from 5 to 19, so the index is the kind less 5: kind 7 gives words[2],
// "Weapon", and kind 16 gives words[11], "Potion". Kinds outside that range fall back to "Item".
const char* kind_word(uint32_t kind) {
    static const char* const words[15] = {"Armour", "Shield", "Weapon", "Item",  "Helmet", "Cloak", "Gloves", "Ring",
                                          "Wand",   "Belt",   "Boots",  "Potion", "Scroll", "Key item", "Amulet"};
    return kind >= 5 && kind <= 19 ? words[kind - 5] : "Item";
}
// Indexed by the code byte of a stat bonus; draw_bonus_row turns away codes above 5 before it
// reads here.
const char* const stat_label_names[6] = {"Intelligence", "Willpower", "Dexterity", "Endurance", "Strength", "Stamina"};

// The item ids that have a description, by string index.
const std::vector<uint16_t>& description_ids() {
    // Built once, on the first call. An id's place in this vector is its string index, so the
    // order of the ranges is data: adding, dropping or sorting one shifts the text of every id
    // after it.
    static const std::vector<uint16_t> ids = [] {
        std::vector<uint16_t> v;
        auto range = [&](uint16_t a, uint16_t b) {
            // The counter is wider than the ids, so a range ending at 0xFFFF would still finish
            // instead of wrapping to 0.
            for (uint32_t i = a; i <= b; i++) v.push_back(static_cast<uint16_t>(i));
        };
        // These six ranges hold 15 ids and take indexes 0 to 14; 0x010E, for one, comes sixth and
        // gets index 5.
        range(0x0100, 0x0104), range(0x010E, 0x010E), range(0x0111, 0x0113), range(0x0119, 0x0119),
            range(0x011E, 0x011E), range(0x0121, 0x0124);
        // Index 15 is 0x1100. The gaps between ranges are ids without a text, and they use up no
        // index.
        range(0x1100, 0x1105), range(0x1107, 0x110A), range(0x110C, 0x1111), range(0x112E, 0x112E),
            range(0x1132, 0x1139), range(0x113B, 0x1140), range(0x1143, 0x114A), range(0x114C, 0x114E),
            range(0x1150, 0x115F);
        // 0x1307 stands before 0x1300 on purpose of the index: it gets 73, 0x1300 to 0x1306 get 74
        // to 80, and 0x1309 gets 81.
        range(0x1307, 0x1307), range(0x1300, 0x1306), range(0x1309, 0x1309);
        return v;
    }();
    return ids;
}

}  // namespace

// A linear search whose position is the answer. An id without a description gives -1, so the
// result must be checked before it indexes the text block.
int item_description_index(uint16_t id) {
    const auto& ids = description_ids();
    const auto it = std::find(ids.begin(), ids.end(), id);
    return it == ids.end() ? -1 : static_cast<int>(it - ids.begin());
}

// One shared object for the whole program, handed out by reference so that what a caller writes
// stays. draw_item_details reads it to choose between the worth line and the shop price.
ItemShopState& item_shop_state() {
    static ItemShopState s;
    return s;
}

// The plus sign is added for positive numbers alone: 5 gives "+5", -5 keeps the minus of
// to_string, and 0 gives a bare "0".
std::string signed_number_text(int32_t n) { return (n > 0 ? "+" : "") + std::to_string(n); }

// Draws one line, label on the left and value ending at page x 144, then moves r.y down by 9. A
// change other than 0 is drawn first, in brackets at the right edge, and pushes the value to its
// left. r.cursor is passed through each draw call and must be kept from one to the next.
void draw_detail_row(DetailRowCursor& r, const std::string& label, const std::string& value, int32_t colour,
                     int32_t change) {
    // Starting at 121, rows land on 121, 130, 139, 148, 157 and 166; a seventh, at 175, is
    // dropped. A dropped row leaves r.y alone, so the rows after it are dropped as well.
    if (r.y > 168) return;
    r.cursor = draw_page_text(r.rdram, r.ctx, r.cursor, label, 28, r.y, 0.55f, colour_label);
    const MenuPage& pg = menu_page();
    // The page's origin and scale give screen pixels, while draw_game_text is given units of a 320
    // by 240 screen, hence the division. On a 640 wide screen rx is 2, so with origin 40 and scale
    // 2 the right edge is (40 + 288) / 2 = 164.
    const float rx = static_cast<float>(fe::screen_width(r.rdram)) / 320.0f;
    const float ry = static_cast<float>(fe::screen_height(r.rdram)) / 240.0f;
    float end = (pg.origin_x + pg.scale_x * 144) / rx;
    const float y = (pg.origin_y + pg.scale_y * r.y) / ry;
    if (change != 0) {
        const std::string text = "(" + signed_number_text(change) + ")";
        r.cursor = fe::draw_game_text(r.rdram, r.ctx, r.cursor, text, end, y, 0.55f, change > 0 ? colour_better : colour_worse, pg.alpha,
                                      true, false);
        const uint32_t font = recomp::mem_u32(r.rdram, game::mem::game_font_pointer);
        // Makes room for the bracketed change: its measured width and a gap of 3, or a fixed 17
        // when there is no usable font to measure with.
        end -= game::mem::valid_game_pointer(font) ? fe::measure_game_text(r.rdram, r.ctx, font, text, 0.55f) + 3 : 17;
    }
    r.cursor = fe::draw_game_text(r.rdram, r.ctx, r.cursor, value, end, y, 0.55f, colour, pg.alpha, true, false);
    r.y += 9;
}

// Reads a bonus as two bytes in game memory, a code and a signed amount, and draws it as a detail
// row. Nothing is drawn for a code of 0xFF, an amount of 0, a code past the end of the label table
// in use, or an empty label.
void draw_bonus_row(DetailRowCursor& r, uint32_t pair, bool skills) {
    if (!in_game_range(pair) || !in_game_range(pair + mem::item_modifier::amount)) return;
    const uint8_t index = recomp::mem_u8(r.rdram, pair + mem::item_modifier::code);
    // The amount is a signed byte: 0xFE is -2 and is drawn in the colour for worse.
    const int8_t amount = static_cast<int8_t>(recomp::mem_u8(r.rdram, pair + mem::item_modifier::amount));
    if (index == 0xFF || amount == 0 || index > (skills ? 11 : 5)) return;
    const char* name = skills ? skill_labels[index] : stat_label_names[index];
    if (name == nullptr || name[0] == 0) return;
    draw_detail_row(r, name, signed_number_text(amount), amount > 0 ? colour_better : colour_worse, 0);
}

// Draws the card from top to bottom and returns the new cursor, or the one it was given when no
// usable item is highlighted or the page is fully transparent. Number rows and description share
// the space down to y 168; the lines below them have fixed positions, so a long item can't push
// them down.
uint32_t draw_item_details(uint8_t* rdram, recomp_context* ctx, uint32_t cursor, uint32_t list_screen) {
    const uint32_t entry = highlighted_entry(rdram, list_screen);
    const uint32_t item = word_at(rdram, entry, e_record);
    const MenuPage& pg = menu_page();
    if (entry == 0 || !game::mem::valid_game_pointer(item) || pg.alpha == 0) return cursor;
    const float rx = static_cast<float>(fe::screen_width(rdram)) / 320.0f;
    const float ry = static_cast<float>(fe::screen_height(rdram)) / 240.0f;
    auto u8 = [&](uint32_t a) { return recomp::mem_u8(rdram, a); };
    auto s8 = [&](uint32_t a) { return static_cast<int32_t>(static_cast<int8_t>(recomp::mem_u8(rdram, a))); };
    const uint16_t id = recomp::mem_u16(rdram, item);
    // The high byte of an id is its kind and the low byte its number within the kind: 0x0712 is
    // number 0x12 of kind 7, a weapon.
    const uint32_t kind = id >> 8;
    const bool worn = u8(entry + mem::item_row::member) != 0xFF;

    // Head: plate, picture, name.
    cursor = draw_card_panel(rdram, cursor);
    // White with the page's alpha in the low byte. Page pictures are drawn in sprite mode, while
    // game images and text need begin_game_image_mode again afterwards, so each such picture sits
    // between the two calls.
    cursor = fe::emit_sprite_mode(rdram, cursor, 0xFFFFFF00u | pg.alpha);
    cursor = draw_page_picture(rdram, cursor, "mc_iconplate", 24, 86, 52, 114);
    cursor = fe::begin_game_image_mode(rdram, ctx, cursor);
    // Fits a game image into a box of sw by sh and advances the captured cursor. An image without
    // width or height is skipped, which also keeps the scale divisions below from dividing by 0.
    auto picture_at = [&](uint32_t image, float x, float y, float sw, float sh) {
        if (!game::mem::valid_game_pointer(image)) return;
        const uint32_t w = recomp::mem_u16(rdram, image + mem::image_item::width),
                       h = recomp::mem_u16(rdram, image + mem::image_item::height);
        if (w == 0 || h == 0) return;
        // The order is fixed by game_draw_image_region: cursor, image, position, source corners,
        // scales, colour and alpha. Floats travel as their raw bits. A 32 wide image in a box of
        // 24 gets a scale of 0.75.
        const uint32_t words[14] = {cursor, image, float_bits(x), float_bits(y), 0, 0, w, h,
                                    float_bits(sw / static_cast<float>(w)), float_bits(sh / static_cast<float>(h)),
                                    255, 255, 255, pg.alpha};
        cursor = game_draw_image_region(rdram, ctx, words);
    };
    picture_at(item_picture(rdram, ctx, id), (pg.origin_x + pg.scale_x * 26) / rx, (pg.origin_y + pg.scale_y * 88) / ry,
               24 * pg.scale_x / rx, 24 * pg.scale_y / ry);
    const std::string name = game_string(rdram, recomp::mem_u32(rdram, item + mem::item_base::name), 60);
    cursor = draw_page_text(rdram, ctx, cursor, name.empty() ? "?" : name, 56, 90, 0.8f, colour_text);

    // Source: the table row for an unworn weapon or armour.
    bool looked_up = false;
    // Unworn armour, shields and weapons take most of their numbers from the table row of their
    // id; everything else is read from the item's own record. A row of 0 means the id was not
    // found, and then has_source turns the number rows off.
    uint32_t row = 0;
    if (!worn && (kind == 5 || kind == 6)) {
        looked_up = true;
        row = find_item_row(rdram, armour_table(rdram), id);
    } else if (!worn && kind == 7) {
        looked_up = true;
        row = find_item_row(rdram, weapon_table(rdram), id);
    }
    const bool has_source = looked_up ? row != 0 : true;

    std::string kind_line = kind_word(kind);
    if (kind == 7 && has_source) {
        const uint32_t cls = looked_up ? u8(row + mem::weapon_row::skill) : u8(item + mem::weapon_record::skill);
        const uint32_t names = recomp::mem_u32(rdram, game::mem::weapon_class_names);
        // The class byte comes from game data, so it is bounded before it indexes the array of
        // name pointers. If no name is found the line stays "Weapon".
        if (cls < 32 && game::mem::valid_game_pointer(names)) {
            const std::string c = game_string(rdram, recomp::mem_u32(rdram, names + 4 * cls), 60);
            if (!c.empty()) kind_line = c;
        }
    }
    if (worn) kind_line += ", worn";
    cursor = draw_page_text(rdram, ctx, cursor, kind_line, 56, 103, 0.5f, colour_label);

    // The comparison item the shown member wears.
    uint32_t member = 0;
    const uint8_t shown = u8(game::mem::shown_member);
    const uint32_t party = recomp::mem_u32(rdram, game::mem::party_record);
    if (shown < 4 && game::mem::valid_game_pointer(party)) member = word_at(rdram, party, mem::party::members + 4u * shown);
    if (!game::mem::valid_game_pointer(member)) member = 0;
    uint32_t compare = 0;
    if (member != 0) {
        // Armour and shield hang off the member's armour pair, the weapon off the member directly.
        // Other kinds have no comparison, so compare stays 0 for them.
        if (kind == 5 || kind == 6) compare = word_at(rdram, word_at(rdram, member, mem::character::armour),
                                                        kind == 5 ? mem::armour_pair::armour : mem::armour_pair::shield);
        if (kind == 7) compare = word_at(rdram, member, mem::character::weapon);
        // When the highlighted item is the very one being worn there is nothing to compare: no
        // changes are shown and no "Replaces" line.
        if (!game::mem::valid_game_pointer(compare) || compare == item) compare = 0;
    }
    // The new value less the worn one: 12 against 9 gives 3, shown as "(+3)". The offset is that
    // of a record, even when v came from a table row, since the worn item is a record. is_signed
    // must match how v was read: a worn byte 0xFD is -3 signed but 253 unsigned.
    auto change = [&](int32_t v, uint32_t off, bool is_signed) {
        if (compare == 0) return 0;
        return v - (is_signed ? s8(compare + off) : static_cast<int32_t>(u8(compare + off)));
    };

    // From here to the end of the number rows the live cursor is r.cursor; the local one is stale
    // until it is copied back.
    DetailRowCursor r{121, cursor, rdram, ctx};
    // A table row holds the skill code and amount as two adjacent bytes of its own, while a record
    // holds a pointer to such a pair, so the two cases are read differently.
    auto skill_bonus = [&] {
        if (looked_up) {
            if (row == 0) return;
            // Armour and weapon rows keep the skill modifier at the same place.
            static_assert(mem::armour_row::modifier2 == mem::weapon_row::modifier2);
            const uint8_t index = u8(row + mem::weapon_row::modifier2);
            const int32_t amount = s8(row + mem::weapon_row::modifier2 + 1);
            if (index <= 11 && amount != 0 && skill_labels[index][0] != 0)
                draw_detail_row(r, skill_labels[index], signed_number_text(amount), amount > 0 ? colour_better : colour_worse, 0);
            return;
        }
        draw_bonus_row(r, word_at(rdram, item, mem::item_record::modifier2), true);
    };
    if (has_source) {
        const uint32_t src = looked_up ? row : item;
        if (kind == 7) {
            // Rows and records keep the same number at different offsets, so the offset must be
            // chosen by the same flag that chose src.
            const int32_t strength = u8(src + (looked_up ? 0x19 : mem::weapon_record::strength));
            const int32_t hit = u8(src + (looked_up ? 0x1A : mem::weapon_record::hit_bonus)),
                          damage = u8(src + (looked_up ? 0x1B : mem::weapon_record::dice));
            if (strength != 0) draw_detail_row(r, game_label(rdram, 537, "Strength needed"), std::to_string(strength), colour_text, 0);
            draw_detail_row(r, game_label(rdram, 538, "Base hit"), std::to_string(hit), colour_text, change(hit, mem::weapon_record::hit_bonus, false));
            draw_detail_row(r, game_label(rdram, 539, "Damage"), std::to_string(damage), colour_text, change(damage, mem::weapon_record::dice, false));
            draw_bonus_row(r, word_at(rdram, item, mem::item_base::modifier), false);
            skill_bonus();
        } else if (kind == 5 || kind == 6) {
            const int32_t defence = u8(src + (looked_up ? 0x1B : mem::armour_record::shield_value)),
                          protection = u8(src + (looked_up ? 0x1C : mem::armour_record::protection));
            const int32_t dexterity = s8(src + (looked_up ? 0x1D : mem::armour_record::dexterity)),
                          stealth = s8(src + (looked_up ? 0x1F : mem::armour_record::stealth));
            draw_detail_row(r, game_label(rdram, 544, "Protection"), std::to_string(protection), colour_text,
                            change(protection, mem::armour_record::protection, false));
            if (kind == 6)
                draw_detail_row(r, game_label(rdram, 545, "Defence"), std::to_string(defence), colour_text,
                                change(defence, mem::armour_record::shield_value, false));
            draw_detail_row(r, game_label(rdram, 546, "Dexterity"), signed_number_text(dexterity),
                            dexterity < 0 ? colour_worse : colour_text, change(dexterity, mem::armour_record::dexterity, true));
            // The row is shown if either item has stealth, so that a loss is visible: 0 against a
            // worn 2 reads "0 (-2)".
            const int32_t worn_stealth = compare != 0 ? s8(compare + mem::armour_record::stealth) : 0;
            if (stealth != 0 || worn_stealth != 0)
                draw_detail_row(r, game_label(rdram, 547, "Stealth"), signed_number_text(stealth),
                                stealth < 0 ? colour_worse : colour_better, change(stealth, mem::armour_record::stealth, true));
            draw_bonus_row(r, word_at(rdram, item, mem::item_base::modifier), false);
            skill_bonus();
        } else if (id >= 0x0900 && id <= 0x0FFF) {
            // Kinds 9 to 15, helmet to boots. Both numbers are signed bytes and are shown as
            // bonuses, without a comparison.
            const int32_t damage = s8(item + mem::item_record::exp3), protection = s8(item + mem::item_record::exp2);
            if (damage != 0)
                draw_detail_row(r, game_label(rdram, 539, "Damage"), signed_number_text(damage), damage > 0 ? colour_better : colour_worse, 0);
            if (protection != 0)
                draw_detail_row(r, game_label(rdram, 544, "Protection"), signed_number_text(protection),
                                protection > 0 ? colour_better : colour_worse, 0);
            draw_bonus_row(r, word_at(rdram, item, mem::item_base::modifier), false);
            draw_bonus_row(r, word_at(rdram, item, mem::item_record::modifier2), true);
        } else if (kind == 19) {
            draw_bonus_row(r, word_at(rdram, item, mem::item_base::modifier), false);
        }
    }
    // The spell it carries.
    const uint32_t spell = recomp::mem_u32(rdram, item + mem::item_base::charge);
    if (game::mem::valid_game_pointer(spell)) {
        const uint32_t def = recomp::mem_u32(rdram, spell + mem::item_spell_charge::spell);
        // Two pointers are followed, from the item to its charge and from there to the spell, and
        // each is checked before it is read. Without a name no row is drawn.
        const std::string spell_name = game::mem::valid_game_pointer(def) ? game_string(rdram, recomp::mem_u32(rdram, def + mem::item_base::name), 60) : "";
        if (!spell_name.empty()) {
            if (kind == 13)
                draw_detail_row(r, game_label(rdram, 551, "Charges"), spell_name + " x" + std::to_string(u8(spell + mem::item_spell_charge::charges)), colour_text, 0);
            else
                draw_detail_row(r, "Casts", spell_name, colour_text, 0);
        }
    }
    // Takes the cursor back from the rows; without this, everything drawn next would start from
    // the point before them.
    cursor = r.cursor;
    // Description.
    std::string description;
    if (kind == 16) {
        // Potions are looked up by their number within the kind: id 0x1005 asks for 0x20005. Other
        // kinds go through the index of description_ids.
        description = game_description_text(rdram, ctx, 0x20000u | (id & 0xFFu));
    } else {
        const int index = item_description_index(id);
        const auto& texts = cached_text_block(rdram, ctx, item_description_block);
        // The block may hold fewer texts than there are indexes, so the upper bound is checked as
        // well as -1.
        if (index >= 0 && static_cast<std::size_t>(index) < texts.size()) description = texts[static_cast<std::size_t>(index)];
    }
    if (!description.empty()) {
        const float width = page_text_width(rdram, 28, 144);
        // The text continues where the rows stopped and obeys the same limit. After three rows r.y
        // is 148, which leaves lines at 148, 156 and 164.
        for (const std::string& line : fe::wrap_game_text(rdram, ctx, description, width, 0.55f)) {
            if (r.y > 168) break;
            cursor = draw_page_text(rdram, ctx, cursor, line, 28, r.y, 0.55f, colour_text);
            r.y += 8;
        }
    }
    // The item it would replace.
    if (compare != 0) {
        const std::string replaced = game_string(rdram, recomp::mem_u32(rdram, compare + mem::item_base::name), 60);
        if (!replaced.empty()) {
            cursor = draw_page_text(rdram, ctx, cursor, "Replaces", 28, 171, 0.5f, colour_label);
            cursor = draw_page_text(rdram, ctx, cursor, replaced, 144, 171, 0.5f, colour_text, true);
        }
    }
    // Worth or price.
    const ItemShopState& shop = item_shop_state();
    // A value of -2 means no shop price applies, and the item's own price is shown as its worth,
    // or nothing if that is 0.
    if (shop.value == -2) {
        const uint32_t worth = recomp::mem_u16(rdram, item + mem::item_base::price);
        if (worth != 0) cursor = draw_page_text(rdram, ctx, cursor, "Worth " + std::to_string(worth) + " g", 28, 181, 0.5f, colour_label);
    } else {
        cursor = draw_page_text(rdram, ctx, cursor, shop.buying ? "Price" : "Keeper pays", 28, 181, 0.55f, colour_label);
        // The limit differs by direction: when buying, 1 is a price, but when selling, an offer of
        // 1 or less reads "nothing".
        if (shop.value > (shop.buying ? 0 : 1)) {
            cursor = draw_page_text(rdram, ctx, cursor, std::to_string(shop.value), 135, 181, 0.6f, colour_text, true);
            cursor = fe::emit_sprite_mode(rdram, cursor, 0xFFFFFF00u | pg.alpha);
            cursor = draw_page_picture(rdram, cursor, "mk_coin", 135.5f, 178, 143.5f, 186);
            cursor = fe::begin_game_image_mode(rdram, ctx, cursor);
        } else {
            cursor = draw_page_text(rdram, ctx, cursor, "nothing", 144, 181, 0.6f, colour_text, true);
        }
    }
    // What the member wears.
    if (member != 0) {
        cursor = draw_page_text(rdram, ctx, cursor, "Wearing", 28, 194, 0.45f, colour_label);
        std::vector<uint16_t> ids;
        // An empty slot holds no usable pointer and is passed over, so the pictures close up
        // without gaps.
        auto add = [&](uint32_t p) {
            if (game::mem::valid_game_pointer(p)) ids.push_back(recomp::mem_u16(rdram, p));
        };
        const uint32_t equipment = word_at(rdram, member, mem::character::armour);
        if (game::mem::valid_game_pointer(equipment)) {
            add(recomp::mem_u32(rdram, equipment + mem::armour_pair::armour));
            add(recomp::mem_u32(rdram, equipment + mem::armour_pair::shield));
        }
        add(word_at(rdram, member, mem::character::weapon));
        const uint32_t more = word_at(rdram, word_at(rdram, member, mem::character::worn), mem::item_list_record::array);
        if (game::mem::valid_game_pointer(more))
            for (uint32_t i = 0; i < 12; i++) add(recomp::mem_u32(rdram, more + 4 * i));
        // The plate is optional art: without it the item pictures are still drawn, in the same
        // places.
        const bool plate = fe::ui_art_table().find && fe::ui_art_table().find("mc_wear") >= 0;
        // At most nine fit, in the order armour, shield, weapon, then the other worn slots. Boxes
        // are 10.6 wide and 11 apart, so the ninth spans 140.5 to 151.1.
        for (std::size_t l = 0; l < ids.size() && l < 9; l++) {
            const float x1 = 52.5f + 11.0f * static_cast<float>(l), x2 = 63.1f + 11.0f * static_cast<float>(l);
            if (plate) {
                cursor = fe::emit_sprite_mode(rdram, cursor, 0xFFFFFF00u | pg.alpha);
                cursor = draw_page_picture(rdram, cursor, "mc_wear", x1, 191.9f, x2, 202.5f);
                cursor = fe::begin_game_image_mode(rdram, ctx, cursor);
            }
            // Edges are rounded to whole screen pixels and a square of 84% of the box width is
            // centred inside. With left 100 and right 121, s is round(17.64) = 18 and the picture
            // starts at round(101.5) = 102. Dividing by rx and ry turns pixels back into units.
            const float left = std::roundf(pg.origin_x + pg.scale_x * x1), right = std::roundf(pg.origin_x + pg.scale_x * x2);
            const float top = std::roundf(pg.origin_y + pg.scale_y * 191.9f), bottom = std::roundf(pg.origin_y + pg.scale_y * 202.5f);
            const float s = std::roundf((right - left) * 0.84f);
            picture_at(item_picture(rdram, ctx, ids[l]), std::roundf(left + (right - left - s) / 2) / rx,
                       std::roundf(top + (bottom - top - s) / 2) / ry, s / rx, s / ry);
        }
    }
    return cursor;
}

}  // namespace morva::menus_hud
