// One side of an item list (the party's items, a merchant's stock, a container's contents):
// the order of its rows, the price of the highlighted row, taking units off it, adding items,
// sorting the member rows, and the action button on the party's list (taking an item off,
// using, reading or equipping it).
#include <utility>

#include "memory/prelude.h"
#include "screens/hooks.h"
#include "hud/hud.h"
#include "libs/printf/printf.h"
#include "queues/queues.h"
#include "recomp/float_conv.h"
#include "screens/screens.h"
#include "text/text.h"
#include "util/util.h"
#include "widgets/list_data.h"
#include "widgets/sort.h"
#include "widgets/widget_call.h"
#include "widgets/widgets.h"
#include "memory/memory.h"
#include "memory/records/databases.h"
#include "memory/records/widgets.h"

namespace game {

using namespace screens;
using namespace widgets;
using recomp::mem_u16;
using recomp::mem_u32;
using recomp::mem_u8;

namespace screens {

// Result codes map to texts from number 95 on, so code 4 gives text 99. Returns 0 when the table
// is missing or the text lies past its end, and refuse() then shows nothing.
uint32_t main_result_text(uint8_t* rdram, uint32_t code) {
    const uint32_t table = mem_u32(rdram, mem::text_table);
    if (table == 0) return 0;
    // The count sits big-endian three bytes before the first text.
    const uint32_t first = mem_u32(rdram, table);
    const uint32_t count = (static_cast<uint32_t>(mem_u8(rdram, first - 3)) << 8) | mem_u8(rdram, first - 2);
    // The first test guards the sum in the second: a code near the top of 32 bits would wrap, as
    // 0xFFFFFFFF + 95 gives 94, and pass as a low index.
    if (code >= count || 95u + code >= count) return 0;
    return mem_u32(rdram, table + 4u * (95u + code));
}

}  // namespace screens

namespace {

// These helpers walk from the side to its panel and list data anew on each call. A count or entry
// read after rows were added or removed is therefore current, while a value kept in a local is
// not.
uint32_t panel_of(uint8_t* rdram, uint32_t side) { return mem_u32(rdram, side + mem::item_list::list); }
uint32_t data(uint8_t* rdram, uint32_t side) { return data_of(rdram, panel_of(rdram, side)); }
uint32_t count_of(uint8_t* rdram, uint32_t side) { return mem_u16(rdram, data(rdram, side) + mem::list_data::count); }
uint32_t highlight_of(uint8_t* rdram, uint32_t side) { return mem_u16(rdram, data(rdram, side) + mem::list_data::highlight); }
uint32_t entries_of(uint8_t* rdram, uint32_t side) { return mem_u32(rdram, data(rdram, side) + mem::list_data::entries); }
// Entries are 4-byte row pointers. The index is not checked, so callers keep it below the count.
uint32_t entry_at(uint8_t* rdram, uint32_t side, uint32_t i) { return mem_u32(rdram, entries_of(rdram, side) + 4 * i); }

// The highlighted row: the list panel's slot 15.
uint32_t highlighted(uint8_t* rdram, recomp_context* ctx, uint32_t side) {
    return call_virtual(rdram, ctx, panel_of(rdram, side), 15);
}

// An inventory object's virtual call: its table word is at +0x00.
uint32_t owner_call(uint8_t* rdram, recomp_context* ctx, uint32_t owner, uint32_t slot, uint32_t x1) {
    const uint32_t entry = mem_u32(rdram, owner) + mem::virtual_entry::size * slot;
    // The adjustment is signed: 0xFFF8 moves the object pointer back by 8. It has to be applied
    // before the call, since the function expects the adjusted object.
    const uint32_t self = owner + static_cast<uint32_t>(static_cast<int32_t>(recomp::mem_s16(rdram, entry + mem::virtual_entry::delta)));
    return abi::call(recomp::get_function(mem_u32(rdram, entry + mem::virtual_entry::function)), rdram, ctx, self, x1);
}
// Slots of the inventory's table: the index for an item id (0xFFFFFFFF when it is not held), the
// record at an index, and the number held at an index.
constexpr uint32_t kIndexOf = 10, kRecordAt = 11, kHeldAt = 13;

// A number written with a game format into a stack buffer, then given to the quantity text.
void set_quantity_text(uint8_t* rdram, recomp_context* ctx, uint32_t text, uint32_t format, uint32_t q) {
    StackFrame buffer(ctx, 16);
    call_game(rdram, ctx, sprintf, {buffer.base(), format, q});
    abi::call(ListWidgetRefreshEntry, rdram, ctx, text, buffer.base(), 1);
}

// The same virtual slot of two rows: rows of one class share the entry, so its function is
// looked up once (the sort compares many pairs of rows of the one class).
std::pair<uint32_t, uint32_t> slot_of_both(uint8_t* rdram, recomp_context* ctx, uint32_t a, uint32_t b, uint32_t slot) {
    const Bound ba = virtual_slot(rdram, a, slot);
    const uint32_t x = abi::call(ba.fn, rdram, ctx, ba.self);
    // Rows with different tables may have different functions in the slot, so the second then gets
    // a full lookup of its own.
    if (mem_u32(rdram, b + mem::widget::vtable) != mem_u32(rdram, a + mem::widget::vtable)) return {x, call_virtual(rdram, ctx, b, slot)};
    // The difference is the adjustment already found for the first row. With a at 0x1000 and its
    // object at 0x1008, a row b at 0x2000 is called with 0x2008.
    return {x, abi::call(ba.fn, rdram, ctx, b + (ba.self - a))};
}

// Signed comparison results travel as words.
uint32_t order_word(int32_t v) { return static_cast<uint32_t>(v); }

// Float to an unsigned word as the game converts it: at or above the bound, the bound comes
// off first and bit 31 goes on.
uint32_t to_word(uint8_t* rdram, float v, uint32_t bound_at) {
    return to_unsigned(v, recomp::load_f32(rdram, bound_at));
}

}  // namespace

// Orders two item records by kind, the high byte of the first half-word, and records of one kind
// by name. Kinds rank by their place in the zero-ended kind_order table, not by their numeric
// value.
GAME_FUNC(func_80034E50) {
    const uint32_t a = abi::a0(ctx), b = abi::a1(ctx);
    const uint32_t ka = mem_u16(rdram, a) >> 8, kb = mem_u16(rdram, b) >> 8;
    if (ka == kb) {
        abi::ret(ctx, abi::call(StringCompare, rdram, ctx, mem_u32(rdram, a + mem::item_base::name), mem_u32(rdram, b + mem::item_base::name)));
        return;
    }
    if (mem_u16(rdram, mem::kind_order) == 0) {
        abi::ret(ctx, 1);
        return;
    }
    // 0xFFFF stands for "not found", so a kind absent from the table ranks after a listed one.
    // With the order 5, 7, 6, kind 7 gets place 1 and kind 6 place 2, and the result is -1.
    uint32_t ia = 0xFFFF, ib = 0xFFFF;
    for (uint32_t i = 0;; i++) {
        const uint32_t k = mem_u16(rdram, mem::kind_order + 2 * i);
        if (ia == 0xFFFF && k == ka) ia = i;
        if (ib == 0xFFFF && k == kb) ib = i;
        // Looks one entry ahead so that the closing zero is not itself compared. The first entry
        // was tested for zero above, which makes this enough to stay inside the table.
        if (mem_u16(rdram, mem::kind_order + 2 * (i + 1)) == 0 || (ia != 0xFFFF && ib != 0xFFFF)) break;
    }
    abi::ret(ctx, ia < ib ? order_word(-1) : 1u);
}

// The arguments are addresses of entries in the row array, as a sort passes them, so each is read
// once to reach the row and then asked for its item record.
GAME_FUNC(func_80034F00) {
    const auto [ra, rb] = slot_of_both(rdram, ctx, mem_u32(rdram, abi::a0(ctx)), mem_u32(rdram, abi::a1(ctx)), mem::item_row::slot_item);
    abi::ret(ctx, abi::call(func_80034E50, rdram, ctx, ra, rb));
}

// Puts rows with a portrait before rows without one. Two member rows are compared by member, two
// plain rows by item. The member rows thus form a block at the front, which func_80035DDC depends
// on when it sorts just that many entries. Both inner comparisons get the entry addresses, not the
// rows.
GAME_FUNC(func_8003504C) {
    const uint32_t pa = abi::a0(ctx), pb = abi::a1(ctx);
    const auto [ma, mb] = slot_of_both(rdram, ctx, mem_u32(rdram, pa), mem_u32(rdram, pb), mem::item_row::slot_portrait);
    if (ma != 0 && mb != 0) {
        abi::ret(ctx, abi::call(ItemRowCompareMember, rdram, ctx, pa, pb));
    } else if (ma != 0 || mb != 0) {
        abi::ret(ctx, ma != 0 ? order_word(-1) : 1u);
    } else {
        abi::ret(ctx, abi::call(func_80034F00, rdram, ctx, pa, pb));
    }
}

// Returns the price of one unit of the highlighted item, or 0 when no row is highlighted; in that
// case the record in priced stays as it was.
GAME_FUNC(func_800357A0) {
    const uint32_t side = abi::a0(ctx);
    const uint32_t entry = highlighted(rdram, ctx, side);
    if (entry == 0) {
        abi::ret(ctx, 0);
        return;
    }
    // A side showing anything other than the shop's stock is taken to be selling.
    const bool selling = mem_u32(rdram, side + mem::item_list::container) != mem_u32(rdram, mem::shop_stock);
    const uint32_t record = call_virtual(rdram, ctx, entry, mem::item_row::slot_item);
    const float base = static_cast<float>(mem_u16(rdram, record + mem::item_base::price));
    const float f = recomp::load_f32(rdram, mem::price_factor);
    uint32_t price;
    if (selling) {
        // The factor works in opposite directions: selling multiplies the base by (sell_c0 - f),
        // while buying adds f times the base. With a base of 100 and f = 0.25, buying costs 125.
        // The float steps stay separate because their order decides the rounding.
        float p = recomp::load_f32(rdram, mem::sell_c0) - f;
        p = base * p;
        p = p * recomp::load_f32(rdram, mem::sell_c1);
        price = to_word(rdram, p, mem::sell_bound);
    } else {
        float p = f * base;
        p = p + base;
        price = to_word(rdram, p, mem::buy_bound);
    }
    // The price is cut to 16 bits before the hook sees it; what the hook returns is not cut again.
    price &= 0xFFFFu;
    {
        // The hook works on registers: s0 tells selling from buying, a0 holds the record, and v1
        // carries the price in and out. s0 is borrowed for this block only, so the caller's value
        // has to survive it.
        SavedRegister s0(ctx, reg::s0, selling ? 1u : 0u);
        recomp::set_gpr32(ctx, reg::a0, record);
        recomp::set_gpr32(ctx, reg::v1, price);
        hooks::screens::morva_fair_price(rdram, ctx);
        price = static_cast<uint32_t>(ctx->gpr[reg::v1]);
    }
    // Remembers which record the last price belongs to.
    mem_u32(rdram, side + mem::item_list::priced) = record;
    abi::ret(ctx, price);
}

// Takes n units off the highlighted row and drops the row when none are left. It changes the list
// alone, not the inventory behind it. The row must exist and have a quantity label, as both are
// used unchecked. The result is 1 on each path, including n = 0.
GAME_FUNC(func_80035A24) {
    const uint32_t side = abi::a0(ctx), n = abi::a1(ctx) & 0xFFu;
    abi::ret(ctx, 1);
    if (n == 0) return;
    const uint32_t h = highlight_of(rdram, side);
    const uint32_t entry = entry_at(rdram, side, h);
    const uint32_t text = call_virtual(rdram, ctx, entry, mem::item_row::slot_quantity);
    uint32_t q = mem_u16(rdram, text + mem::widget::half_5e);
    // Stops at zero instead of wrapping: 5 less 2 leaves 3, while 3 less 5 leaves 0 and removes
    // the row.
    q = q < n ? 0 : q - n;
    mem_u16(rdram, text + mem::widget::half_5e) = static_cast<uint16_t>(q);
    if (q != 0) {
        set_quantity_text(rdram, ctx, text, mem::take_format, q);
        abi::ret(ctx, 1);
        return;
    }
    // member_rows is the length of the front block, so it must shrink with it; otherwise the
    // member sort would take in a plain row.
    if (call_virtual(rdram, ctx, entry, mem::item_row::slot_portrait) != 0)
        mem_u16(rdram, side + mem::item_list::member_rows) = static_cast<uint16_t>(mem_u16(rdram, side + mem::item_list::member_rows) - 1);
    const uint32_t entries = entries_of(rdram, side);
    // Queued before the shift below, because the cell at h is about to be overwritten with the
    // next row's pointer.
    abi::call(QueueFree, rdram, ctx, mem::far_cells_free_queue, entries + 4 * h, 6, 0);
    const uint32_t count = count_of(rdram, side);
    // Closes the gap: with 5 rows and h = 1, rows 2 to 4 move to 1 to 3 and the count becomes 4.
    // The highlight number does not change, so it then names the row that followed.
    for (uint32_t i = h + 1; i < count; i++) mem_u32(rdram, entries + 4 * (i - 1)) = mem_u32(rdram, entries + 4 * i);
    mem_u16(rdram, data(rdram, side) + mem::list_data::count) = static_cast<uint16_t>(count - 1);
    abi::ret(ctx, 1);
}

// Brings the rows in line with a change already made: the container must hold the item, or the
// member must have it equipped, before this call. Returns 0 when the container does not hold the
// id, otherwise 1.
GAME_FUNC(ItemSideAddItem) {
    const uint32_t side = abi::a0(ctx), n = abi::a2(ctx) & 0xFFu, member = abi::a3(ctx) & 0xFFu;
    const uint16_t id = static_cast<uint16_t>(abi::a1(ctx));
    uint32_t record;
    if (member == mem::item_row::no_member) {
        const uint32_t owner = mem_u32(rdram, side + mem::item_list::container);
        const uint32_t index = owner_call(rdram, ctx, owner, kIndexOf, id);
        if (index == 0xFFFFFFFFu) {
            abi::ret(ctx, 0);
            return;
        }
        record = owner_call(rdram, ctx, owner, kRecordAt, index);
        const uint32_t held = owner_call(rdram, ctx, owner, kHeldAt, index);
        // With more than one held there may already be a row, which is set to the full number held
        // and not raised by n: if 3 are held it shows 3. With one held, or when no row matches, a
        // new row is added.
        if (static_cast<int32_t>(held) > 1) {
            // Searches from the end because member rows stand at the front of a sorted list. An
            // equipped item with the same id is then met after the container's own row. The loop
            // form also copes with an empty list.
            for (uint32_t i = count_of(rdram, side); i-- > 0;) {
                const uint32_t entry = entry_at(rdram, side, i);
                if (mem_u16(rdram, call_virtual(rdram, ctx, entry, mem::item_row::slot_item)) != id) continue;
                const uint32_t text = call_virtual(rdram, ctx, entry, mem::item_row::slot_quantity);
                set_quantity_text(rdram, ctx, text, mem::add_format, held);
                mem_u16(rdram, text + mem::widget::half_5e) = static_cast<uint16_t>(held);
                abi::ret(ctx, 1);
                return;
            }
        }
    } else {
        // An equipped item is looked up on the character, since it need not be in the container
        // any more.
        const uint32_t character = mem_u32(rdram, mem_u32(rdram, mem::party_record) + 4 * member);
        record = abi::call_at(rdram, ctx, fn::FindEquippedItem, {character, id});
    }
    abi::call(ItemListAddRow, rdram, ctx, side, record, n, member);
    abi::ret(ctx, 1);
}

GAME_FUNC(func_80035DDC) {
    const uint32_t side = abi::a0(ctx);
    // Sorts only the front block of member rows, whose length is member_rows; plain rows keep
    // their order. The update and panel call follow even when there is nothing to sort, so
    // positions match the array.
    const uint32_t equipped = mem_u16(rdram, side + mem::item_list::member_rows);
    if (equipped != 0) call_game(rdram, ctx, SortArray, {entries_of(rdram, side), equipped, 4, fn::ItemRowCompareMember});
    call_virtual(rdram, ctx, side, slot_update);
    abi::call(PanelButtonUpdate, rdram, ctx, panel_of(rdram, side));
}

// The row's width is taken from its clip, wrapped to 16 bits: edges at 40 and 200 give 160.
GAME_FUNC(func_80036DC8) {
    const uint32_t entry = abi::a0(ctx);
    abi::ret(ctx, static_cast<uint16_t>(mem_u16(rdram, entry + mem::widget::clip_right) - mem_u16(rdram, entry + mem::widget::clip_left)));
}

}  // namespace game

namespace game {

namespace {

// Direct indexes into the main text table, used through main_text(). The offset of 95 applies to
// result codes only.
constexpr uint32_t text_wrong_member = 489, text_not_wearer = 490, text_cannot_read = 488, text_held_fast = 554;

// Uses the low byte of the member number. The pointer may be zero for an empty place, so a caller
// that reads through it needs a filled one.
uint32_t party_member(uint8_t* rdram, uint32_t m) { return mem_u32(rdram, mem_u32(rdram, mem::party_record) + 4 * (m & 0xFFu)); }

// A refusal: the text in a grey box of the window list; a missing text shows nothing.
void refuse(uint8_t* rdram, recomp_context* ctx, uint32_t text) {
    if (text == 0) return;
    StackFrame colours(ctx, 8);
    // Two colours of four bytes each, passed as separate pointers: a light opaque one, then a dark
    // one with 150 as its last byte.
    const uint8_t c[8] = {225, 225, 225, 255, 50, 50, 50, 150};
    for (uint32_t i = 0; i < 8; i++) mem_u8(rdram, colours.base() + i) = c[i];
    call_game(rdram, ctx, NewTextWidget, {text, 150, colours.base(), colours.base() + 4, 1});
}
// Has no range check, unlike main_result_text(), so it is for known text numbers with the table
// loaded.
uint32_t main_text(uint8_t* rdram, uint32_t k) { return mem_u32(rdram, mem_u32(rdram, mem::text_table) + 4 * k); }

// Works on whatever row is highlighted at that moment, so it has to run before a sort can move the
// row.
void take_one(uint8_t* rdram, recomp_context* ctx, uint32_t side) { abi::call(func_80035A24, rdram, ctx, side, 1); }

}  // namespace

namespace {

// A row with a portrait is worn by a member and is taken off; a plain row is used, read or
// equipped according to its kind. The game state changes first and the rows follow. Refusals
// return early and skip the panel refresh at the end.
void item_action(uint8_t* rdram, recomp_context* ctx, uint32_t side) {
    const uint32_t entry = highlighted(rdram, ctx, side);
    if (entry == 0) return;
    // One action per setting of this flag. Nothing here clears it, so a refused action leaves it
    // set as well.
    if (mem_u32(rdram, mem::action_taken) != 0) return;
    mem_u32(rdram, mem::action_taken) = 1;
    const uint32_t portrait = call_virtual(rdram, ctx, entry, mem::item_row::slot_portrait);
    const uint32_t m = mem_u8(rdram, side + mem::item_list::member);
    const uint32_t character = party_member(rdram, m);
    const uint32_t party_record = mem_u32(rdram, mem::party_record);
    // On this screen only the combatant whose turn it is may act. A worn item is checked against
    // its wearer, a plain one against the member being shown.
    if (mem_u8(rdram, mem::screen_kind) == 3) {
        const uint32_t acting = mem_u8(rdram, mem_u32(rdram, mem_u32(rdram, mem::combat_record) + mem::combat_state::current) + mem::combatant::actor_slot);
        if (portrait != 0 && (mem_u16(rdram, portrait + mem::widget::half_5e) & 0xFFu) != acting) {
            refuse(rdram, ctx, main_text(rdram, text_not_wearer));
            return;
        }
        if (portrait == 0 && mem_u8(rdram, mem::shown_member) != acting) {
            refuse(rdram, ctx, main_text(rdram, text_wrong_member));
            return;
        }
    }
    const uint32_t record = call_virtual(rdram, ctx, entry, mem::item_row::slot_item);
    // The id, like the kind below, is copied out now because take_one() may queue this row for
    // freeing while both are still needed.
    const uint16_t id = mem_u16(rdram, entry + mem::widget::half_5e);
    const uint32_t k = mem_u16(rdram, record) >> 8;
    if (portrait != 0) {
        const uint32_t p = mem_u16(rdram, portrait + mem::widget::half_5e) & 0xFFu;
        const uint32_t wearer = party_member(rdram, p);
        uint32_t r;
        if (k == 5) {
            r = abi::call_at(rdram, ctx, fn::UnequipArmour, {party_record, p});
        } else if (k == 7) {
            // A weapon cannot be taken off by the one character whose id is 0x200 plus this byte:
            // a byte of 7 means id 0x207. The message is put together from a format, the weapon
            // table's text and the wearer's name.
            if (wearer != 0 && mem_u16(rdram, wearer) == 0x200u + mem_u8(rdram, mem::gold_rule_byte)) {
                const uint32_t item_texts = mem_u32(rdram, mem_u32(rdram, mem::weapon_table) + mem::weapon_header::rows);
                call_game(rdram, ctx, sprintf,
                          {mem::message_buffer, main_text(rdram, text_held_fast), item_texts + mem::weapon_row::held_fast_text, mem_u32(rdram, wearer + mem::character::name)});
                refuse(rdram, ctx, mem::message_buffer);
                return;
            }
            r = abi::call_at(rdram, ctx, fn::UnequipWeapon, {party_record, p});
        } else if (k == 6) {
            r = abi::call_at(rdram, ctx, fn::UnequipShield, {party_record, p});
        } else {
            // Other worn items are removed by slot, so the id is first turned into its place in
            // the wearer's worn list.
            const uint32_t s = abi::call_at(rdram, ctx, fn::ItemListIndexOf, {mem_u32(rdram, wearer + mem::character::worn), id}) & 0xFFu;
            r = abi::call_at(rdram, ctx, fn::UnequipWornItem, {party_record, p, s});
        }
        // Zero means success. The item is back in the inventory by now, so its plain row can be
        // added; then the highlighted member row goes, and the sort comes last because it would
        // move the highlight onto another row.
        if (r == 0) {
            abi::call(ItemSideAddItem, rdram, ctx, side, id, 1, mem::item_row::no_member);
            take_one(rdram, ctx, side);
            abi::call(ItemListSort, rdram, ctx, side);
        }
    } else {
        // Looked up before anything is used or equipped, while the item is still in the container.
        const uint32_t index = owner_call(rdram, ctx, mem_u32(rdram, side + mem::item_list::container), kIndexOf, id);
        const bool fighting = mem_u8(rdram, mem::fight_state) == 14;
        bool equip = false;
        if (k == 17 && !fighting) {
            // Outside a fight this kind just loses a unit on success: no member row is added, and
            // a failure shows no message. During a fight it takes the common equip path below.
            if (abi::call_at(rdram, ctx, fn::EquipFromInventory, {party_record, m, index, 0}) == 0) take_one(rdram, ctx, side);
        } else if (k == 17) {
            equip = true;
        } else if (k == 16 && fighting) {
            // In a fight, a database index of 3 is accepted and 4 is refused.
            if (static_cast<int32_t>(abi::call_at(rdram, ctx, fn::LookupDatabaseIndex, {id, 0, 0})) > 3) {
                call_game(rdram, ctx, FinishTextWidget,
                          {main_text(rdram, text_cannot_read), 200, 64, 255, 255, 255, 255, 50, 50, 50, 150, 1});
                return;
            }
            // The use is only queued, so no unit comes off the row here.
            const uint32_t r = call_game(rdram, ctx, recomp::get_function(fn::QueueCombatItemUse), {party_record, character, m, id, 0, 0});
            if (r != 0) {
                refuse(rdram, ctx, main_result_text(rdram, r));
                return;
            }
        } else if (k == 16) {
            // The result runs the other way from the equip calls: 0 is failure, with the reason
            // left in the message buffer.
            if (abi::call_at(rdram, ctx, fn::UsePotion, {character, index, id & 0xFFu, mem::message_buffer}) == 0) {
                refuse(rdram, ctx, mem::message_buffer);
                return;
            }
            take_one(rdram, ctx, side);
        } else {
            equip = true;
        }
        if (equip) {
            StackFrame given(ctx, 8);
            // Receives the id of an item the new one replaced. It is cleared first so that 0
            // reliably means nothing was replaced.
            mem_u16(rdram, given.base()) = 0;
            const uint32_t r = abi::call_at(rdram, ctx, fn::EquipFromInventory, {party_record, m, index, given.base()});
            if (r != 0) {
                refuse(rdram, ctx, main_result_text(rdram, r));
                return;
            }
            // Kept because the steps below remove, add and sort rows, after which the position has
            // to be set again.
            uint32_t h = highlight_of(rdram, side);
            take_one(rdram, ctx, side);
            if (const uint16_t g = mem_u16(rdram, given.base()); g != 0) {
                // The replaced item needs two changes: a unit among the plain rows, and its old
                // row taken away from member m.
                abi::call(ItemSideAddItem, rdram, ctx, side, g, 1, mem::item_row::no_member);
                abi::call(ItemListTakeItem, rdram, ctx, side, g, 1, m);
            }
            abi::call(ItemSideAddItem, rdram, ctx, side, id, 1, m);
            abi::call(ItemListSort, rdram, ctx, side);
            const uint32_t count = count_of(rdram, side);
            // Keeps the highlight on the rest of a stack. Equipping one of 3 from row 4 adds a
            // member row in front, so the remaining 2 stand at row 5 and the highlight follows. If
            // a replaced item's member row went away, the shifts cancel and h stays.
            if (h + 1 < count) {
                const uint32_t next = entry_at(rdram, side, h + 1);
                if (next != 0 && mem_u16(rdram, next + mem::widget::half_5e) == id) h++;
            }
            mem_u16(rdram, data(rdram, side) + mem::list_data::highlight) = static_cast<uint16_t>(h);
        }
    }
    // Reached after a completed action, and also when taking an item off failed without a message.
    // The list is laid out first, then the doll and the party page's two panels are refreshed for
    // the shown member.
    call_virtual(rdram, ctx, side, slot_update);
    abi::call(PanelButtonUpdate, rdram, ctx, panel_of(rdram, side));
    abi::call_at(rdram, ctx, fn::EquipDollRefresh, {mem_u32(rdram, side + mem::item_list::flag), character});
    const uint32_t screen = mem_u32(rdram, data_of(rdram, mem_u32(rdram, mem::smode_main_window)) + mem::paged_menu::party_page);
    abi::call_at(rdram, ctx, fn::RefreshCharacterPanel, {mem_u32(rdram, screen + mem::party_page::status), character});
    abi::call_at(rdram, ctx, fn::UpdateChildPanels, {mem_u32(rdram, screen + mem::party_page::character), m});
}

}  // namespace

// The action leaves from many places without a result, so this wrapper gives 0 for all of them.
GAME_FUNC(func_80035FA0) {
    item_action(rdram, ctx, abi::a0(ctx));
    abi::ret(ctx, 0);
}

}  // namespace game
