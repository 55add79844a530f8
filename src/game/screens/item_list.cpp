// ItemListPanel: the scrolling list of items of the character and merchant screens. Member
// rows (what each party member carries, shown member first) come ahead of container rows (the
// party's shared container, a merchant's stock or a chest). The panel builds and sorts its
// rows, finds, selects and takes items off them and opens the highlighted item's details.
#include <atomic>
#include <cstdio>

#include "memory/prelude.h"
#include "characters/characters.h"
#include "combat/combat.h"
#include "gfx/gfx.h"
#include "heap/heap.h"
#include "hud/hud.h"
#include "screens/screens.h"
#include "widgets/list_data.h"
#include "widgets/sort.h"
#include "widgets/widget_call.h"
#include "widgets/widgets.h"
#include "memory/memory.h"

namespace game {

using namespace screens;
using namespace widgets;
using recomp::mem_s16;
using recomp::mem_u16;
using recomp::mem_u32;
using recomp::mem_u8;

namespace {

// A container object: its virtual table word is at +0x00.
uint32_t container_call(uint8_t* rdram, recomp_context* ctx, uint32_t container, uint32_t slot, uint32_t x1 = 0) {
    // An entry is 8 bytes, a signed object offset and then the function address, so slot 11 lies
    // 88 bytes into the table.
    const uint32_t entry = mem_u32(rdram, container) + 8u * slot;
    const uint32_t self = container + static_cast<uint32_t>(static_cast<int32_t>(mem_s16(rdram, entry)));
    return abi::call(recomp::get_function(mem_u32(rdram, entry + 4)), rdram, ctx, self, x1);
}
// Slots of the container's table: how many places are occupied, how many there are, the item at a
// place (0 for an empty one) and its quantity.
constexpr uint32_t kOccupied = 8, kPlaces = 9, kItemAt = 11, kQuantityAt = 13;

uint32_t list_of(uint8_t* rdram, uint32_t self) { return mem_u32(rdram, self + mem::item_list::list); }
uint32_t rows_data(uint8_t* rdram, uint32_t self) { return data_of(rdram, list_of(rdram, self)); }
uint32_t row_count(uint8_t* rdram, uint32_t self) { return mem_u16(rdram, rows_data(rdram, self) + mem::list_data::count); }
// No range check is made, so i has to be below row_count.
uint32_t row_at(uint8_t* rdram, uint32_t self, uint32_t i) {
    return mem_u32(rdram, mem_u32(rdram, rows_data(rdram, self) + mem::list_data::entries) + 4 * i);
}

// A new row appended to the list; a row the list has no room for is destroyed and 0 returned.
uint32_t append_row(uint8_t* rdram, recomp_context* ctx, uint32_t self, uint32_t item, uint32_t quantity, uint32_t member) {
    // The row is built before the list is asked for room, and once accepted it belongs to the
    // list. The quantity is cut to one byte, so 256 is passed as 0.
    const uint32_t row = abi::call(ItemRowInit, rdram, ctx, abi::call(operator_new, rdram, ctx, mem::item_row::size), item,
                                   quantity & 0xFFu, member & 0xFFu);
    if (abi::call(PanelAppendEntry, rdram, ctx, list_of(rdram, self), row) != 0) return row;
    call_virtual(rdram, ctx, row, slot_destructor, 3);
    return 0;
}

void set_highlight(uint8_t* rdram, uint32_t self, uint32_t i) {
    mem_u16(rdram, rows_data(rdram, self) + mem::list_data::highlight) = static_cast<uint16_t>(i);
}

// The member index a member row's portrait carries (slot 15), or -1 without a portrait.
int32_t member_of(uint8_t* rdram, recomp_context* ctx, uint32_t row) {
    const uint32_t portrait = call_virtual(rdram, ctx, row, mem::item_row::slot_portrait);
    return portrait != 0 ? static_cast<int32_t>(mem_u16(rdram, portrait + mem::widget::half_5e)) : -1;
}

void sort_rows(uint8_t* rdram, recomp_context* ctx, uint32_t self) {
    const uint32_t n = row_count(rdram, self);
    if (n == 0) return;
    // Row pointers are sorted, 4 bytes each, and the rows themselves stay where they are.
    // member_rows is used as an index into this array, so the comparison has to leave member rows
    // ahead of container rows.
    call_game(rdram, ctx, SortArray, {mem_u32(rdram, rows_data(rdram, self) + mem::list_data::entries), n, 4, fn::func_8003504C});
}

void member_rows(uint8_t* rdram, recomp_context* ctx, uint32_t self) {
    const uint32_t p = mem_u32(rdram, mem::party_record);
    const uint32_t count = mem_u8(rdram, p + mem::party::member_count);
    if (count == 0) return;  // the game's modulo would trap on 0
    for (uint32_t g = 0; g < count; g++) {
        // Starts at the shown member and wraps round: with member 2 shown out of 3 the order is 2,
        // 0, 1.
        const uint32_t k = (mem_u8(rdram, self + mem::item_list::member) + g) % count;
        const uint32_t c = mem_u32(rdram, p + 4 * k);
        if (c == 0) continue;
        if (const uint32_t item = mem_u32(rdram, c + mem::character::weapon); item != 0) append_row(rdram, ctx, self, item, 1, k);
        // The armour field points to a pair of item pointers, and either may be 0.
        if (const uint32_t pair = mem_u32(rdram, c + mem::character::armour); pair != 0) {
            for (uint32_t at : {0u, 4u})
                if (const uint32_t item = mem_u32(rdram, pair + at); item != 0) append_row(rdram, ctx, self, item, 1, k);
        }
        const uint32_t worn = mem_u32(rdram, c + mem::character::worn);
        const uint32_t array = mem_u32(rdram, worn + mem::item_list_record::array),
                       listed = mem_u8(rdram, worn + mem::item_list_record::count);
        // The cap matters because ItemListBuild sizes the list for no more than this many per
        // member.
        for (uint32_t i = 0; i < mem::item_list::listed_most && i < listed; i++) {
            const uint32_t item = mem_u32(rdram, array + 4 * i);
            if (item == 0) continue;
            // byte_5c keeps the item's index in the worn array; a refused row comes back as 0 and
            // gets no mark.
            if (const uint32_t row = append_row(rdram, ctx, self, item, 1, k); row != 0)
                mem_u8(rdram, row + mem::widget::byte_5c) = static_cast<uint8_t>(i);
        }
    }
}

void container_rows(uint8_t* rdram, recomp_context* ctx, uint32_t self, bool stock) {
    const uint32_t container = mem_u32(rdram, self + mem::item_list::container);
    // Works in two passes: the first notes the numbers of the filled places, the second makes a
    // row for each. With places 1 and 3 filled, the buffer holds 1, 3.
    const uint32_t n = container_call(rdram, ctx, container, kOccupied);
    const uint32_t places = container_call(rdram, ctx, container, kPlaces);
    const uint32_t buffer = abi::call(HeapAlloc, rdram, ctx, 2 * n, mem::list_buffer_tag, 0);
    // The buffer holds as many places as the container says are occupied; more occupied
    // places than that would be written past it.
    uint32_t stored = 0;
    for (uint32_t p = 0; p < places && stored < n; p++)
        if (container_call(rdram, ctx, container, kItemAt, p) != 0) mem_u16(rdram, buffer + 2 * stored++) = static_cast<uint16_t>(p);
    const bool chest = mem_u16(rdram, mem::shop_merchant) == 0xFFFF;
    for (uint32_t i = 0; i < stored; i++) {
        const uint32_t p = mem_u16(rdram, buffer + 2 * i);
        const uint32_t item = container_call(rdram, ctx, container, kItemAt, p);
        if (item == 0) continue;
        uint32_t quantity = container_call(rdram, ctx, container, kQuantityAt, p) & 0xFFu;
        // A merchant's stock is listed with quantity 0, while a chest, marked by shop_merchant at
        // 0xFFFF, keeps its real counts.
        if (stock && !chest) quantity = 0;
        // The place number goes into byte_5c, so a row can be traced back to its place in the
        // container after sorting.
        if (const uint32_t row = append_row(rdram, ctx, self, item, quantity, mem::item_row::no_member); row != 0)
            mem_u8(rdram, row + mem::widget::byte_5c) = static_cast<uint8_t>(p);
    }
    abi::call(HeapFree, rdram, ctx, buffer, mem::list_buffer_tag, 0);
}

// The temporary item takes the shown item's +0x0C record (its own is freed) and the charge
// count at byte +4 of its +0x10 record.
void copy_step(uint8_t* rdram, recomp_context* ctx, uint32_t temp, uint32_t shown, bool always) {
    // Gives a fresh copy what the real item carries. With always false the record is taken over
    // only if the copy had one of its own. Afterwards both items can point to the same record, so
    // the caller has to clear the copy's pointer before releasing it; the charge count is copied
    // by value and needs no such step.
    const uint32_t own = mem_u32(rdram, temp + mem::item_base::modifier);
    if (own != 0) abi::call(HeapFree, rdram, ctx, own, mem::details_tag, 0);
    if (own != 0 || always) mem_u32(rdram, temp + mem::item_base::modifier) = mem_u32(rdram, shown + mem::item_base::modifier);
    const uint32_t spell = mem_u32(rdram, temp + mem::item_base::charge), shown_spell = mem_u32(rdram, shown + mem::item_base::charge);
    if (spell != 0 && shown_spell != 0) mem_u8(rdram, spell + mem::item_spell_charge::charges) = mem_u8(rdram, shown_spell + mem::item_spell_charge::charges);
}

uint32_t new_window(uint8_t* rdram, recomp_context* ctx) { return abi::call(operator_new, rdram, ctx, mem::details_window::size); }

}  // namespace

GAME_FUNC(ItemListPanelInit) {
    const uint32_t self = abi::a0(ctx), container = abi::a1(ctx), flag = abi::a2(ctx);
    abi::call(ListPanelInit, rdram, ctx, self);
    mem_u32(rdram, self + mem::widget::vtable) = mem::item_list_vtable;
    mem_u32(rdram, self + mem::item_list::container) = container;
    mem_u32(rdram, self + mem::item_list::flag) = flag;
    mem_u8(rdram, self + mem::item_list::member) = mem_u8(rdram, mem::shown_member);
    call_game(rdram, ctx, WidgetSetColour, {self, 130, 80, 80, 255});
    // The shop's stock gets no caption picture; another container gets one of two, chosen by the
    // flag and by whether shop_merchant is 0xFFFF.
    if (container != mem_u32(rdram, mem::shop_stock)) {
        const uint32_t picture = flag != 0 || mem_u16(rdram, mem::shop_merchant) == 0xFFFF ? 233 : 235;
        const uint32_t w = abi::call(operator_new, rdram, ctx, mem::widget::size);
        const uint32_t image = abi::call(LoadBundleImage, rdram, ctx, picture);
        const uint32_t caption = abi::call(ImageWidgetInit, rdram, ctx, w, image);
        mem_u32(rdram, self + mem::item_list::caption) = caption;
        abi::call(WidgetSetPosition, rdram, ctx, caption, 158, 81);
        abi::call(WidgetAddChild, rdram, ctx, self, caption);
    }
    // Has to be 0 before the build, which takes a list already there as built and just lays it out
    // again.
    mem_u32(rdram, self + mem::item_list::list) = 0;
    abi::call(ItemListBuild, rdram, ctx, self);
    abi::call(func_8003575C, rdram, ctx, self);
    abi::ret(ctx, self);
}

// The list and the caption were added as children, so nothing but the group is torn down here.
GAME_FUNC(func_80035210) {
    const uint32_t self = abi::a0(ctx);
    mem_u32(rdram, self + mem::widget::vtable) = mem::item_list_vtable;
    abi::call(WidgetGroupDestroy, rdram, ctx, self, abi::a1(ctx));
}

GAME_FUNC(ItemListBuild) {
    const uint32_t self = abi::a0(ctx);
    // Taken anew on each call, also when the list exists and is merely laid out; its rows are not
    // rebuilt then.
    mem_u8(rdram, self + mem::item_list::member) = mem_u8(rdram, mem::shown_member);
    if (list_of(rdram, self) != 0) {
        abi::call(PanelLayoutEntries, rdram, ctx, list_of(rdram, self));
        return;
    }
    mem_u32(rdram, self + mem::item_list::priced) = 0;
    const uint32_t container = mem_u32(rdram, self + mem::item_list::container);
    const bool stock = container == mem_u32(rdram, mem::shop_stock);
    // Room for every row a member can bring (one at +0x24, two through +0x20, fifteen listed)
    // and every place of the container.
    const uint32_t members = mem_u8(rdram, mem_u32(rdram, mem::party_record) + mem::party::member_count);
    // With 18 rows a member, a party of 2 and a container of 30 places make room for 36 + 30 = 66
    // rows.
    const uint32_t capacity = mem::item_list::rows_per_member * members + container_call(rdram, ctx, container, kPlaces);
    const uint32_t list =
        abi::call(NewPanelWidget, rdram, ctx, abi::call(operator_new, rdram, ctx, mem::widget::size), capacity & 0xFFFFu);
    mem_u32(rdram, self + mem::item_list::list) = list;
    call_game(rdram, ctx, PanelSetHighlight, {list, 68, 42, 34, 255, 151, 141, 191, 255, 20});
    call_virtual(rdram, ctx, self, slot_add_child, list);
    abi::call(ListPanelAddArrows, rdram, ctx, self);
    // Member rows go in first and their number is noted before the container rows follow.
    // ItemListTakeItem and ItemListSelectItem use that number as the border between the two; for
    // the shop's stock it is 0.
    if (!stock) member_rows(rdram, ctx, self);
    mem_u16(rdram, self + mem::item_list::member_rows) = static_cast<uint16_t>(row_count(rdram, self));
    container_rows(rdram, ctx, self, stock);
    if (row_count(rdram, self) != 0) {
        // The layout comes after the sort, so it works on the rows in their final order. An empty
        // list skips these three steps.
        sort_rows(rdram, ctx, self);
        call_virtual(rdram, ctx, self, slot_update);
        abi::call(PanelLayoutEntries, rdram, ctx, list);
    }
}

GAME_FUNC(func_8003575C) {
    const uint32_t self = abi::a0(ctx);
    abi::call(ListPanelUpdate, rdram, ctx, self);
    abi::call(WidgetUpdateChildren, rdram, ctx, self);
}

// Member rows in party order from the shown member on; rows of one member by their items.
GAME_FUNC(ItemRowCompareMember) {
    // The arguments are addresses of row pointers, as they lie in the sorted array, so one more
    // read gives the rows.
    const uint32_t x = mem_u32(rdram, abi::a0(ctx)), y = mem_u32(rdram, abi::a1(ctx));
    int32_t mx = member_of(rdram, ctx, x), my = member_of(rdram, ctx, y);
    if (mx == my) {
        const uint32_t ix = call_virtual(rdram, ctx, x, mem::item_row::slot_item), iy = call_virtual(rdram, ctx, y, mem::item_row::slot_item);
        abi::ret(ctx, abi::call_at(rdram, ctx, fn::func_80034E50, {ix, iy}));
        return;
    }
    const int32_t first = mem_u8(rdram, mem::shown_member);
    // Members before the shown one are moved behind the rest: with member 2 shown, 0 and 1 count
    // as 4 and 5, giving 2, 3, 0, 1.
    if (mx < first) mx += 4;
    if (my < first) my += 4;
    // Two different members cannot tie, so there is no 0 answer here.
    abi::ret(ctx, mx < my ? 0xFFFFFFFFu : 1u);
}

// A row the list has no room for is refused: 0, and the member count stays.
GAME_FUNC(ItemListAddRow) {
    // The row is appended at the very end, while the member count goes up at once. Until
    // ItemListSort has run, a new member row can lie behind container rows, outside the range in
    // which it is looked for.
    const uint32_t self = abi::a0(ctx), member = abi::a3(ctx) & 0xFFu;
    if (append_row(rdram, ctx, self, abi::a1(ctx), abi::a2(ctx), member) == 0) {
        // The message is printed once per run; the atomic exchange lets a single caller through
        // even with several threads.
        static std::atomic<bool> told{false};
        if (!told.exchange(true)) std::printf("Item list: a row past the list's room was refused\n");
        abi::ret(ctx, 0);
        return;
    }
    if (member != mem::item_row::no_member)
        mem_u16(rdram, self + mem::item_list::member_rows) = static_cast<uint16_t>(mem_u16(rdram, self + mem::item_list::member_rows) + 1);
    abi::ret(ctx, 1);
}

GAME_FUNC(ItemListTakeItem) {
    const uint32_t self = abi::a0(ctx), quantity = abi::a2(ctx) & 0xFFu;
    const uint16_t id = static_cast<uint16_t>(abi::a1(ctx));
    const uint32_t member = abi::a3(ctx) & 0xFFu;
    const uint32_t split = mem_u16(rdram, self + mem::item_list::member_rows), count = row_count(rdram, self);
    // With 5 member rows out of 12, a member's item is looked for in rows 0 to 4 and a container's
    // in rows 5 to 11.
    const uint32_t from = member == mem::item_row::no_member ? split : 0, to = member == mem::item_row::no_member ? count : split;
    for (uint32_t i = from; i < to; i++) {
        const uint32_t row = row_at(rdram, self, i);
        if (mem_u16(rdram, row + mem::widget::half_5e) != id) continue;
        // Several members can carry the same item, so the id alone does not settle whose row it
        // is.
        if (member != mem::item_row::no_member && member_of(rdram, ctx, row) != static_cast<int32_t>(member)) continue;
        // The call below is passed just the panel and the quantity, so the highlight has to be on
        // the row beforehand. If nothing matches, the old highlight stays.
        set_highlight(rdram, self, i);
        abi::ret(ctx, abi::call_at(rdram, ctx, fn::func_80035A24, {self, quantity}));
        return;
    }
    abi::ret(ctx, 0);
}

GAME_FUNC(ItemListSort) { sort_rows(rdram, ctx, abi::a0(ctx)); }

GAME_FUNC(ItemListSelectItem) {
    const uint32_t self = abi::a0(ctx), which = abi::a2(ctx) & 0xFFu;
    const uint16_t id = static_cast<uint16_t>(abi::a1(ctx));
    const uint32_t split = mem_u16(rdram, self + mem::item_list::member_rows), count = row_count(rdram, self);
    // A which of 255 searches the container rows and matches by id alone; other values search the
    // member rows, where the half_5e of the row's quantity widget has to match as well.
    const uint32_t from = which == 255 ? split : 0, to = which == 255 ? count : split;
    for (uint32_t i = from; i < to; i++) {
        const uint32_t row = row_at(rdram, self, i);
        if (mem_u16(rdram, row + mem::widget::half_5e) != id) continue;
        if (which != 255) {
            const uint32_t label = call_virtual(rdram, ctx, row, mem::item_row::slot_quantity);
            if (label == 0 || mem_u16(rdram, label + mem::widget::half_5e) != which) continue;
        }
        set_highlight(rdram, self, i);
        abi::ret(ctx, 1);
        return;
    }
    abi::ret(ctx, 0);
}

GAME_FUNC(func_80036710) {
    const uint32_t self = abi::a0(ctx);
    // Set first, so the early returns below answer 0 as well.
    abi::ret(ctx, 0);
    const uint32_t list = list_of(rdram, self);
    if (list == 0) return;
    const uint32_t highlight = mem_u16(rdram, rows_data(rdram, self) + mem::list_data::highlight);
    // Covers an empty list too, since no highlight is below a count of 0.
    if (highlight >= row_count(rdram, self)) return;
    const uint32_t row = row_at(rdram, self, highlight);
    if (row == 0) return;
    const uint32_t item = call_virtual(rdram, ctx, row, mem::item_row::slot_item);
    const uint16_t id = mem_u16(rdram, item);
    // The type is the id's high byte: 0x0712 is type 7.
    const uint32_t kind = id >> 8;
    if (kind == 18 || abi::call(IsListedTypeOneId, rdram, ctx, id) != 0) {
        abi::ret(ctx, 0);
        return;
    }
    // The copy lives on the game's stack for this call and starts as zeros, so the pointers that
    // copy_step tests are 0 unless the item's init sets them.
    StackFrame local(ctx, 64);
    const uint32_t temp = local.base();
    for (uint32_t i = 0; i < 64; i += 4) mem_u32(rdram, temp + i) = 0;
    uint32_t window = 0;
    if (kind == 7) {
        abi::call(NewItemFromDatabase, rdram, ctx, temp, id);
        copy_step(rdram, ctx, temp, item, false);
        window = abi::call(func_8003402C, rdram, ctx, new_window(rdram, ctx), temp);
        // After copy_step this pointer can be the shown item's record. Clearing it keeps
        // ReleaseItem from freeing a record that the shown item still uses; the other branches
        // that make a copy do the same.
        mem_u32(rdram, temp + mem::item_base::modifier) = 0;
        abi::call(ReleaseItem, rdram, ctx, temp);
    } else if (kind == 1 || kind == 16 || kind == 17) {
        // These types are shown from the real item, so there is no copy to release.
        window = abi::call(ItemDetailsScreen, rdram, ctx, new_window(rdram, ctx), item);
    } else if (kind == 5 || kind == 6) {
        abi::call(InitArmourItem, rdram, ctx, temp, id);
        // Passing true makes the copy take over the shown item's record even if it had none
        // itself.
        copy_step(rdram, ctx, temp, item, true);
        window = abi::call(EquipmentDetailsScreen, rdram, ctx, new_window(rdram, ctx), temp);
        mem_u32(rdram, temp + mem::item_base::modifier) = 0;
        abi::call(ReleaseItem, rdram, ctx, temp);
    } else {
        // The remaining types land here, and DestroyItem ends the copy that InitItem set up.
        abi::call(InitItem, rdram, ctx, temp, id);
        copy_step(rdram, ctx, temp, item, false);
        window = abi::call(func_80034830, rdram, ctx, new_window(rdram, ctx), temp);
        mem_u32(rdram, temp + mem::item_base::modifier) = 0;
        abi::call(DestroyItem, rdram, ctx, temp);
    }
    // The window goes on the window list and outlives this call, unlike the copy it was built
    // from.
    if (window != 0) abi::call(WidgetListAppend, rdram, ctx, mem_u32(rdram, mem::window_list), window);
    abi::ret(ctx, 0);
}

}  // namespace game
