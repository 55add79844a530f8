// The details windows of items (by kind: the description, the property lines, the comparison
// rows of equipment), of spells, of skills and of attributes. Each builds a details window in
// the 128 bytes its caller allocated and gives it back for the window list.
#include "characters/characters.h"
#include "combat/combat.h"
#include "hud/details_local.h"
#include "memory/memory.h"

namespace game {

using namespace hud;

namespace {

// Ties an id lookup to a text block: description_index searches `count` rows from the address
// `rows`, and the index it finds picks a text from the block that add_description loads with
// `block` and `size`. Both halves have to belong together, because the index means nothing in
// another block.
struct DescriptionTable {
    uint32_t rows, count, block, size;
};
constexpr DescriptionTable kPotionTexts{mem::potion_description_rows, 16, 0xB1FD1960, 0xA80};
constexpr DescriptionTable kItemTexts{mem::item_description_rows, 83, 0xB1FCEC70, 0xED0};
constexpr DescriptionTable kSpellTexts{mem::spell_description_rows, 56, 0xB1FCFE30, 0x13A0};
// Skills and attributes have no id rows, so only the block and its size are kept; their screens
// work out the text index themselves.
constexpr uint32_t kSkillBlock = 0xB1FD11D0, kSkillBlockSize = 0x790;
constexpr uint32_t kAttributeBlock = 0xB1FCFB40, kAttributeBlockSize = 0x2F0;
// Bounds the read from mem::skill_texts in SkillDetailsScreen: low bytes 0 to 10 are looked up, 11
// and above give kNoText.
constexpr uint32_t kSkillTextCount = 11;

// Lies outside the 16-bit range, so no index read from a table row can be mistaken for it.
constexpr uint32_t kNoText = 0xFFFFFFFFu;

// The text index of a {u16 id, u16 text} table's row for the id, searched within the table's
// rows; kNoText when the id is missing.
uint32_t description_index(uint8_t* rdram, const DescriptionTable& t, uint16_t id) {
    // Each row takes 4 bytes, the id at +0 and the text at +2. The scan needs no sorted order, and
    // with a duplicate id the first row wins.
    for (uint32_t i = 0; i < t.count; i++)
        if (mem_u16(rdram, t.rows + 4 * i) == id) return mem_u16(rdram, t.rows + 4 * i + 2);
    return kNoText;
}

// Leaves the alternate font sheet selected on return, so that the boxes a screen builds next are
// created and measured with it. Each screen therefore has to finish with end_window.
void begin_window(uint8_t* rdram, recomp_context* ctx, uint32_t window, uint16_t id) {
    abi::call(WidgetGroupInit, rdram, ctx, window);
    // Written after WidgetGroupInit so that this table is the one that stays, and before
    // DetailsWindowBegin, whose frame pictures are added through the window's vtable.
    mem_u32(rdram, window + mem::widget::vtable) = mem::details_window_vtable;
    select_sheet(rdram, ctx, mem::hud_alternate_sheet);
    abi::call(DetailsWindowBegin, rdram, ctx, window);
    // DetailsAddHeader reads the id back from here to find the picture, so it has to be stored
    // before any header is added.
    mem_u16(rdram, window + mem::widget::half_5e) = id;
}

// Puts the normal sheet back for the rest of the game's text and sets the screen's return value.
// It has to be reached on every path, which is why no screen returns early after begin_window.
void end_window(uint8_t* rdram, recomp_context* ctx, uint32_t window) {
    select_sheet(rdram, ctx, mem::hud_normal_sheet);
    abi::ret(ctx, window);
}

// The description: text `index` of a cartridge text block, wrapped inside the window. A missing
// text shows an empty line.
void add_description(uint8_t* rdram, recomp_context* ctx, uint32_t window, uint32_t block, uint32_t size, uint32_t index) {
    // A zeroed word on the game's stack serves as the empty text when there is no index; nothing
    // is loaded or freed in that case.
    StackFrame local(ctx, 8);
    mem_u32(rdram, local.base()) = 0;
    uint32_t table = 0, text = local.base();
    if (index != kNoText) {
        table = abi::call_at(rdram, ctx, fn::LoadTextTable, {block, size});
        // The loaded table starts with one 4-byte text address per index, so index 3 is read at
        // table + 12. Callers have to pass kNoText or an index that the block holds.
        text = mem_u32(rdram, table + 4 * index);
    }
    const uint32_t box = abi::call(DetailsAddLabel, rdram, ctx, window, text);
    // The span comes before the height query because wrapping decides how many lines the box has,
    // and the cursor must move past all of them.
    abi::call(WidgetSetTextSpan, rdram, ctx, box, s16_word(mem_s16(rdram, window + mem::widget::x)), mem::details_window::right);
    advance(rdram, window, height_of(rdram, ctx, box));
    // Freed only now because `text` points to data of the loaded table while the box is built and
    // measured.
    if (index != kNoText) abi::call_at(rdram, ctx, fn::FreeTextTable, {table});
}

// Does not move the cursor, so a value added next lands on the same line and value_line then moves
// past both.
void system_label(uint8_t* rdram, recomp_context* ctx, uint32_t window, uint32_t text_index) {
    abi::call(DetailsAddLabel, rdram, ctx, window, system_text(rdram, text_index));
}

// A label with a value formatted by one format for values above 0 and another for the rest.
void number_row(uint8_t* rdram, recomp_context* ctx, uint32_t window, uint32_t text_index, uint32_t format,
                 uint32_t value) {
    system_label(rdram, ctx, window, text_index);
    StackFrame local(ctx, 256);
    call_game(rdram, ctx, sprintf, {local.base(), format, value});
    value_line(rdram, ctx, window, local.base());
}
// Zero takes the minus format, the same choice signed_row makes for the property lines.
uint32_t sign_format_of(int32_t v) { return v > 0 ? mem::hud_fmt_plus : mem::hud_fmt_minus; }

// The 48-byte row of the other-id table.
uint32_t other_id_row(uint8_t* rdram, recomp_context* ctx, uint16_t id) {
    // Two steps lead to the row: the global holds the address of a header, and the header holds
    // the address of the rows. With 48-byte rows, index 3 is 144 bytes into them.
    const uint32_t n = abi::call(LookupOtherIdIndex, rdram, ctx, id) & 0xFFFFu;
    return mem_u32(rdram, mem_u32(rdram, mem::misc_item_table) + mem::general_item_header::rows) + mem::general_item_row::size * n;
}

// The party record begins with 4-byte member addresses, indexed by the shown member's byte. A
// result of 0 means there is nobody to compare with, and EquipmentDetailsScreen then leaves the
// comparison out.
uint32_t shown_member_record(uint8_t* rdram) {
    return mem_u32(rdram, mem_u32(rdram, mem::party_record) + 4u * mem_u8(rdram, mem::shown_member));
}

// One comparison row laid out upward from the cursor: the value with the item (green when it
// rises, red when it falls), the value now, the label.
void comparison_row(uint8_t* rdram, recomp_context* ctx, uint32_t window, GameFunction value_of, uint32_t member, uint16_t id,
                uint32_t label_index) {
    // The same function is asked twice: id 0 gives the value as it stands, the item's id gives the
    // value with that item.
    const int32_t before = static_cast<int32_t>(abi::call(value_of, rdram, ctx, member, 0));
    const int32_t after = static_cast<int32_t>(abi::call(value_of, rdram, ctx, member, id));
    StackFrame local(ctx, 256);
    call_game(rdram, ctx, sprintf, {local.base(), mem::hud_fmt_after, static_cast<uint32_t>(after)});
    const uint32_t after_box = new_text_box(rdram, ctx, local.base(), mem::details_window::box_size);
    // The negated height wraps in the 16-bit cursor and so moves it up: from 150 with a height of
    // 12 it becomes 138.
    advance(rdram, window, static_cast<uint32_t>(-static_cast<int32_t>(height_of(rdram, ctx, after_box))));
    // Read after the move and shared by all three boxes. The cursor stays at the top of this row,
    // so the next call stacks its row above.
    const int32_t y = mem_u16(rdram, window + mem::details_window::cursor);
    // This is the left edge of the new value and also where the old value ends. With the edge at
    // 149, a new value 20 wide starts at 129 and an old one 15 wide at 114.
    const int32_t right = mem::details_window::right - static_cast<int32_t>(width_of(rdram, ctx, after_box));
    place(rdram, ctx, after_box, right, y);
    abi::call(WidgetAddChild, rdram, ctx, window, after_box);
    if (before < after)
        widgets::set_colour(rdram, ctx, after_box, 0, 128, 0, 255);
    else if (after < before)
        widgets::set_colour(rdram, ctx, after_box, 128, 0, 0, 255);
    else
        text_colour(rdram, ctx, after_box);
    call_game(rdram, ctx, sprintf, {local.base(), mem::hud_fmt_before, static_cast<uint32_t>(before)});
    const uint32_t before_box = new_text_box(rdram, ctx, local.base(), mem::details_window::box_size);
    text_colour(rdram, ctx, before_box);
    place(rdram, ctx, before_box, right - static_cast<int32_t>(width_of(rdram, ctx, before_box)), y);
    abi::call(WidgetAddChild, rdram, ctx, window, before_box);
    const uint32_t label_box = new_text_box(rdram, ctx, system_text(rdram, label_index), mem::details_window::box_size);
    text_colour(rdram, ctx, label_box);
    place(rdram, ctx, label_box, mem_s16(rdram, window + mem::widget::x), y);
    abi::call(WidgetAddChild, rdram, ctx, window, label_box);
}

// The item's id is the first halfword of its record. begin_window has to come first because the
// header takes its picture from the id stored in the window and its position from the cursor.
void begin_item_window(uint8_t* rdram, recomp_context* ctx, uint32_t window, uint32_t item) {
    begin_window(rdram, ctx, window, mem_u16(rdram, item));
    abi::call(DetailsAddHeader, rdram, ctx, window, mem_u32(rdram, item + mem::item_base::name));
}

// Passes the raw byte or address on without a test; whether a zero drops the line is decided
// inside `f`.
void add_line(uint8_t* rdram, recomp_context* ctx, GameFunction f, uint32_t window, uint32_t value) {
    abi::call(f, rdram, ctx, window, value);
}

}  // namespace

// The high byte of the id steers the screen: 0x1003 gives 16 and uses the potion texts, while
// 0x1105 gives 17, uses the item texts and also gets a rank line.
GAME_FUNC(ItemDetailsScreen) {
    const uint32_t window = abi::a0(ctx), item = abi::a1(ctx);
    begin_item_window(rdram, ctx, window, item);
    const uint16_t id = mem_u16(rdram, item);
    const DescriptionTable& t = (id >> 8) == 16 ? kPotionTexts : kItemTexts;
    add_description(rdram, ctx, window, t.block, t.size, description_index(rdram, t, id));
    if ((id >> 8) == 17) {
        // Jumps to a fixed line, so the rank stands at the same height however long the
        // description above it is.
        mem_u16(rdram, window + mem::details_window::cursor) = mem::details_window::number_line;
        // The item's row holds the number of a spell, and that spell's row holds the rank to show.
        // System text 533 is itself the sprintf format, so it has to take one number.
        const uint32_t r = mem_u8(rdram, other_id_row(rdram, ctx, id) + mem::general_item_row::spell);
        const uint32_t rank = mem_u8(rdram, mem_u32(rdram, mem_u32(rdram, mem::spell_table) + mem::spell_header::rows) + mem::spell_row::size * r + mem::spell_row::min_rank);
        call_game(rdram, ctx, sprintf, {mem::text_buffer, system_text(rdram, 533), rank});
        abi::call(DetailsAddLabel, rdram, ctx, window, mem::text_buffer);
    }
    end_window(rdram, ctx, window);
}

// Adds the property lines downward from the header, then fills the bottom of the window upward
// with the comparison rows.
GAME_FUNC(EquipmentDetailsScreen) {
    const uint32_t window = abi::a0(ctx), item = abi::a1(ctx);
    begin_item_window(rdram, ctx, window, item);
    const uint16_t id = mem_u16(rdram, item);
    add_line(rdram, ctx, func_800339C8, window, mem_u8(rdram, item + mem::item_base::requirement));
    number_row(rdram, ctx, window, 544, mem::hud_fmt_byte, mem_u8(rdram, item + mem::armour_record::protection));
    // Only ids whose high byte is 6 get this line, such as 0x0602.
    if ((id >> 8) == 6) number_row(rdram, ctx, window, 545, mem::hud_fmt_byte, mem_u8(rdram, item + mem::armour_record::shield_value));
    for (const auto& [text, at] : {std::pair<uint32_t, uint32_t>{546, mem::armour_record::dexterity}, {547, mem::armour_record::stealth}}) {
        // The byte is signed: 0xFE becomes -2, takes the minus format and is sign-extended for
        // sprintf. Unlike the lines added below, these two also appear when the value is zero.
        const int32_t v = static_cast<int8_t>(mem_u8(rdram, item + at));
        number_row(rdram, ctx, window, text, sign_format_of(v), static_cast<uint32_t>(v));
    }
    add_line(rdram, ctx, func_80033C18, window, mem_u32(rdram, item + mem::item_base::modifier));
    add_line(rdram, ctx, func_80033CF0, window, mem_u32(rdram, item + mem::item_record::modifier2));
    add_line(rdram, ctx, func_80033D98, window, mem_u32(rdram, item + mem::item_record::effect));
    add_line(rdram, ctx, func_80033E70, window, mem_u32(rdram, item + mem::item_base::charge));
    add_line(rdram, ctx, func_80033F24, window, mem_u32(rdram, item + mem::item_record::factor));
    const uint32_t member = shown_member_record(rdram);
    if (member != 0) {
        // The rows grow upward from here, so the first call gives the bottom row and the second
        // stands above it.
        mem_u16(rdram, window + mem::details_window::cursor) = mem::details_window::comparison_bottom;
        comparison_row(rdram, ctx, window, GetShieldValueWith, member, id, 548);
        comparison_row(rdram, ctx, window, GetArmourTotalWith, member, id, 549);
    }
    end_window(rdram, ctx, window);
}

// Shows property lines only, with no description text and no comparison rows. The order of the
// calls is the order of the lines on screen.
GAME_FUNC(func_8003402C) {
    const uint32_t window = abi::a0(ctx), item = abi::a1(ctx);
    begin_item_window(rdram, ctx, window, item);
    // The skill names are consecutive system texts starting at 283, so a skill byte of 2 shows
    // text 285.
    add_line(rdram, ctx, func_80033960, window, system_text(rdram, 283 + mem_u8(rdram, item + mem::weapon_record::skill)));
    add_line(rdram, ctx, func_800339C8, window, mem_u8(rdram, item + mem::item_base::requirement));
    add_line(rdram, ctx, func_80033AA0, window, mem_u8(rdram, item + mem::item_record::strength));
    // This line and the next are drawn even for zero, while the strength line before them is
    // dropped by func_80033AA0 when its byte is zero.
    add_line(rdram, ctx, func_80033B20, window, mem_u8(rdram, item + mem::weapon_record::hit_bonus));
    add_line(rdram, ctx, func_80033B9C, window, mem_u8(rdram, item + mem::weapon_record::dice));
    add_line(rdram, ctx, func_80033C18, window, mem_u32(rdram, item + mem::item_base::modifier));
    add_line(rdram, ctx, func_80033CF0, window, mem_u32(rdram, item + mem::item_record::modifier2));
    add_line(rdram, ctx, func_80033D98, window, mem_u32(rdram, item + mem::item_record::effect));
    add_line(rdram, ctx, func_80033E70, window, mem_u32(rdram, item + mem::item_base::charge));
    add_line(rdram, ctx, func_80033F24, window, mem_u32(rdram, item + mem::item_record::factor));
    end_window(rdram, ctx, window);
}

GAME_FUNC(func_80034830) {
    const uint32_t window = abi::a0(ctx), item = abi::a1(ctx);
    begin_item_window(rdram, ctx, window, item);
    add_line(rdram, ctx, func_800339C8, window, mem_u8(rdram, item + mem::item_base::requirement));
    number_row(rdram, ctx, window, 550, mem::hud_fmt_byte, mem_u8(rdram, item + mem::item_record::bytes + 2));
    add_line(rdram, ctx, func_80033AA0, window, mem_u8(rdram, item + mem::item_record::strength));
    // These bytes are taken as unsigned, so every value other than zero gets the plus format and
    // zero gets the minus format.
    for (const auto& [text, at] : {std::pair<uint32_t, uint32_t>{539, mem::item_record::exp3}, {544, mem::item_record::exp2}}) {
        const uint32_t v = mem_u8(rdram, item + at);
        number_row(rdram, ctx, window, text, v != 0 ? mem::hud_fmt_plus : mem::hud_fmt_minus, v);
    }
    add_line(rdram, ctx, func_80033C18, window, mem_u32(rdram, item + mem::item_base::modifier));
    add_line(rdram, ctx, func_80033CF0, window, mem_u32(rdram, item + mem::item_record::modifier2));
    add_line(rdram, ctx, func_80033D98, window, mem_u32(rdram, item + mem::item_record::effect));
    add_line(rdram, ctx, func_80033E70, window, mem_u32(rdram, item + mem::item_base::charge));
    // The address is tested before the charges are read through it. The count appears only for
    // records whose first byte is 13 and only while charges remain.
    const uint32_t spell = mem_u32(rdram, item + mem::item_base::charge);
    if (mem_u8(rdram, item) == 13 && spell != 0 && mem_u8(rdram, spell + mem::item_spell_charge::charges) != 0)
        number_row(rdram, ctx, window, 551, mem::hud_fmt_count, mem_u8(rdram, spell + mem::item_spell_charge::charges));
    add_line(rdram, ctx, func_80033F24, window, mem_u32(rdram, item + mem::item_record::factor));
    end_window(rdram, ctx, window);
}

// Builds its own header instead of calling DetailsAddHeader, because the picture comes from the
// third result of func_80045148 and not from GetItemImage.
GAME_FUNC(SpellDetailsScreen) {
    const uint32_t window = abi::a0(ctx), spell = abi::a1(ctx);
    const uint16_t id = mem_u16(rdram, spell);
    begin_window(rdram, ctx, window, id);
    const int32_t x = mem_s16(rdram, window + mem::widget::x);
    // One frame serves the whole function: 128 bytes for texts, then room for three picture words.
    // Both parts are used again for the ingredient line.
    StackFrame local(ctx, 128 + 16);
    const uint32_t buffer = local.base(), pictures = local.base() + 128;
    // Cleared first so that a result the call leaves unwritten counts as no picture.
    for (uint32_t i = 0; i < 3; i++) mem_u32(rdram, pictures + 4 * i) = 0;
    abi::call(func_80045148, rdram, ctx, id, pictures, pictures + 4, pictures + 8);
    // A spell without a picture of its own gets no picture widget; its name starts the line.
    const uint32_t picture = mem_u32(rdram, pictures + 8);
    if (picture != 0) {
        const uint32_t w = new_picture_widget(rdram, ctx, picture);
        place(rdram, ctx, w, x, mem_u16(rdram, window + mem::details_window::cursor));
        abi::call(WidgetAddChild, rdram, ctx, window, w);
        advance(rdram, window, height_of(rdram, ctx, w) + 2);
        const uint32_t name = abi::call(DetailsAddLabel, rdram, ctx, window, mem_u32(rdram, spell + mem::item_base::name));
        // The name was added at the moved cursor and is now put beside the picture with its foot
        // on the cursor. From 60, a picture 32 high moves the cursor to 94, and a name 12 high
        // then starts at 82.
        place(rdram, ctx, name, x + static_cast<int32_t>(width_of(rdram, ctx, w)) + 2,
              static_cast<int32_t>(mem_u16(rdram, window + mem::details_window::cursor)) - static_cast<int32_t>(height_of(rdram, ctx, name)));
    } else {
        const uint32_t name = abi::call(DetailsAddLabel, rdram, ctx, window, mem_u32(rdram, spell + mem::item_base::name));
        advance(rdram, window, height_of(rdram, ctx, name));
    }
    advance(rdram, window, 4);
    add_description(rdram, ctx, window, kSpellTexts.block, kSpellTexts.size, description_index(rdram, kSpellTexts, id));
    const uint32_t rank = mem_u8(rdram, spell + mem::spell_record::min_rank);
    if (rank != 0) {
        mem_u16(rdram, window + mem::details_window::cursor) = mem::details_window::number_line;
        call_game(rdram, ctx, sprintf, {buffer, system_text(rdram, 533), rank});
        abi::call(DetailsAddLabel, rdram, ctx, window, buffer);
    }
    const uint32_t selector = mem_u8(rdram, spell + mem::spell_record::ingredient);
    if (selector != 0) {
        // Selector 1 takes the first id, 2 the second and any other nonzero value the third.
        const uint16_t id2 = mem_u16(rdram, mem::ingredient_ids + 2 * (selector == 1 ? 0 : selector == 2 ? 1 : 2));
        abi::call(CopyString, rdram, ctx, buffer, system_text(rdram, 534));
        // Built before it is placed because its height decides the line: it goes one text height
        // below the rank's line, and that line stays empty when the spell has no rank.
        const uint32_t box = new_text_box(rdram, ctx, buffer, mem::details_window::box_size);
        const uint32_t h = height_of(rdram, ctx, box);
        mem_u16(rdram, window + mem::details_window::cursor) = static_cast<uint16_t>(mem::details_window::number_line + h);
        const int32_t y = mem_u16(rdram, window + mem::details_window::cursor);
        text_colour(rdram, ctx, box);
        place(rdram, ctx, box, x, y);
        abi::call(WidgetAddChild, rdram, ctx, window, box);
        // Running left edge of what follows the label; it moves on only if the ingredient has a
        // picture.
        int32_t name_x = x + static_cast<int32_t>(width_of(rdram, ctx, box));
        // The word may still hold a spell picture from func_80045148, which would be drawn here if
        // GetItemImage wrote nothing.
        mem_u32(rdram, pictures) = 0;
        abi::call(GetItemImage, rdram, ctx, id2, pictures);
        if (mem_u32(rdram, pictures) != 0) {
            const uint32_t w = new_picture_widget(rdram, ctx, mem_u32(rdram, pictures));
            place(rdram, ctx, w, name_x, y);
            // Fits the picture to the text line: a label 12 high gives a picture of 10 by 10. The
            // width is asked for after this, so the name follows the resized picture.
            abi::call(WidgetSetWidth, rdram, ctx, w, (h - 2) & 0xFFFFu);
            abi::call(WidgetSetHeight, rdram, ctx, w, (h - 2) & 0xFFFFu);
            abi::call(WidgetAddChild, rdram, ctx, window, w);
            name_x += static_cast<int32_t>(width_of(rdram, ctx, w));
        }
        // The name is stored inside the row from byte 2 on, so its address is passed directly
        // instead of being loaded from a pointer.
        const uint32_t name2 = new_text_box(rdram, ctx, other_id_row(rdram, ctx, id2) + 2, mem::details_window::box_size);
        text_colour(rdram, ctx, name2);
        place(rdram, ctx, name2, name_x + 2, y);
        abi::call(WidgetAddChild, rdram, ctx, window, name2);
    }
    end_window(rdram, ctx, window);
}

// Works from the id in the third argument alone; no record is read. The high byte picks the way to
// the text index: 0x0104 is kind 1 with low byte 4, so its index is the halfword at skill_texts +
// 8.
GAME_FUNC(SkillDetailsScreen) {
    const uint32_t window = abi::a0(ctx);
    const uint16_t id = static_cast<uint16_t>(abi::a2(ctx));
    begin_window(rdram, ctx, window, id);
    const uint32_t kind = id >> 8, low = id & 0xFFu;
    // Kinds other than 0, 1 and 2 keep this value and show text 0 of the block.
    uint32_t index = 0;
    if (kind == 0)
        index = low;
    else if (kind == 1)
        index = low < kSkillTextCount ? mem_u16(rdram, mem::skill_texts + 2 * low) : kNoText;
    else if (kind == 2)
        index = 17;
    add_description(rdram, ctx, window, kSkillBlock, kSkillBlockSize, index);
    end_window(rdram, ctx, window);
}

// The third argument is both the window's id and the text index. Cut to 16 bits, it can never
// equal kNoText, so the block is always loaded.
GAME_FUNC(AttributeDetailsScreen) {
    const uint32_t window = abi::a0(ctx);
    const uint16_t index = static_cast<uint16_t>(abi::a2(ctx));
    begin_window(rdram, ctx, window, index);
    add_description(rdram, ctx, window, kAttributeBlock, kAttributeBlockSize, index);
    end_window(rdram, ctx, window);
}

}  // namespace game
