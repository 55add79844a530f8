// The skill-item list: the items a party member can make from goods the party holds, one
// row per usable entry of the skill-item table.
#include "memory/prelude.h"
#include "heap/heap.h"
#include "party_menu/local.h"
#include "widgets/widgets.h"
#include "memory/memory.h"
#include "memory/records/databases.h"
#include "memory/records/text.h"

namespace game {

using namespace party_menu;

namespace {

constexpr uint32_t kCraftSkill = 4;
constexpr uint32_t kRefusalWidth = 150;
// Must stay a multiple of 4, since show_record_screen clears the record by words.
constexpr uint32_t kArmourRecordSize = 40;

// Position 3 lies 18 bytes into the table. Nothing checks the range here, so callers must keep to
// 0 through 4.
uint32_t entry_of(uint32_t position) { return mem::skill_items + skill_item_size * position; }
uint32_t item_record(uint8_t* rdram, uint32_t number) {
    return mem_u32(rdram, mem_u32(rdram, mem::misc_item_table) + mem::general_item_header::rows) + mem::general_item_row::size * number;
}
uint32_t armour_record(uint8_t* rdram, uint32_t number) {
    return mem_u32(rdram, mem_u32(rdram, mem::armour_table) + mem::armour_header::rows) + mem::armour_row::size * number;
}

// The party holds the entry's item and the member has the rank the entry asks in the
// crafting skill. An empty party slot can use nothing.
bool usable(uint8_t* rdram, recomp_context* ctx, uint32_t slot, uint32_t entry) {
    const uint32_t character = member(rdram, slot);
    if (character == 0) return false;
    const uint32_t inventory = mem_u32(rdram, party(rdram) + mem::party::inventory);
    // The table entry names a row of the item table, not an item id; the id is the first halfword
    // of that row.
    const uint32_t id = mem_u16(rdram, item_record(rdram, mem_u16(rdram, entry + si_item)));
    if (abi::call_at(rdram, ctx, fn::HasId, {inventory, id}) == 0) return false;
    const int32_t rank =
        static_cast<int32_t>(abi::call_at(rdram, ctx, fn::GetSkillRank, {mem_u32(rdram, character + mem::character::skills), kCraftSkill}));
    // A rank equal to the one asked is enough: an entry asking 3 accepts 3 and refuses 2. The
    // comparison is signed, so a negative rank fails every entry.
    return rank >= static_cast<int32_t>(mem_u8(rdram, entry + si_rank));
}

}  // namespace

GAME_FUNC(CanUseSkillItems) {
    const uint32_t slot = abi::a0(ctx) & 0xFFu;
    // Stops at the first usable entry. The constructor applies the same test to each entry, so a
    // list opened on a 1 from here has at least one row to show.
    for (uint32_t i = 0; i < skill_item_count; i++)
        if (usable(rdram, ctx, slot, entry_of(i))) {
            abi::ret(ctx, 1);
            return;
        }
    abi::ret(ctx, 0);
}

GAME_FUNC(OpenSkillItemList) {
    // Read before any call, because the calls below reuse the argument registers.
    const uint32_t slot = abi::a0(ctx) & 0xFFu;
    if (abi::call(CanUseSkillItems, rdram, ctx, slot) != 0) {
        // The list pointer at +0x80 is the window's last word: 0x80 + 4 = 132.
        const uint32_t window = abi::call(operator_new, rdram, ctx, 132);
        abi::call(func_80002A08, rdram, ctx, window, slot);
        show_window(rdram, ctx, window);
        return;
    }
    // The two colours are handed over by address.
    StackFrame colours(ctx, 8);
    // Two colours of four bytes each, side by side in the 8-byte frame. The frame lasts until the
    // function returns, so both addresses stay valid during the call that reads them.
    const uint32_t text_colour = colours.base(), box_colour = colours.base() + 4;
    for (uint32_t i = 0; i < 3; i++) {
        mem_u8(rdram, text_colour + i) = 225;
        mem_u8(rdram, box_colour + i) = 225;
    }
    mem_u8(rdram, text_colour + mem::rgba::alpha) = 255;
    mem_u8(rdram, box_colour + mem::rgba::alpha) = 150;
    abi::call_at(rdram, ctx, fn::NewTextWidget, {text(rdram, mem::main_texts::refusal), kRefusalWidth, text_colour, box_colour, 1});
}

GAME_FUNC(func_80002A08) {
    const uint32_t window = abi::a0(ctx), slot = abi::a1(ctx);
    abi::call_at(rdram, ctx, fn::PopupWindowInit, {window, slot});
    // Written after the base window's initialiser, so that this class's method table is the one
    // that remains.
    mem_u32(rdram, window + mem::widget::vtable) = mem::skill_item_vtable;
    build_frame(rdram, ctx, window, skill_item_count, mem::main_texts::item_title);
    const uint32_t list = mem_u32(rdram, window + mem::party_menu_window::list);
    for (uint32_t i = 0; i < skill_item_count; i++) {
        const uint32_t entry = entry_of(i);
        if (!usable(rdram, ctx, slot & 0xFFu, entry)) continue;
        // The row carries its table position, not its place in the list: if only entries 1 and 3
        // are usable, the two rows hold 1 and 3, and the handlers pass that straight to entry_of.
        // The text starts 2 bytes into the armour row, after the id.
        append_text_row(rdram, ctx, list, armour_record(rdram, mem_u8(rdram, entry + si_armour)) + 2, i);
    }
    abi::ret(ctx, window);
}

// A: the member makes the chosen entry's item.
GAME_FUNC(SkillItemListUse) {
    const uint32_t window = abi::a0(ctx);
    // Without a list the press only closes the window. An empty list also gives row 0, and then
    // nothing happens.
    const uint32_t row = close_without_list(rdram, ctx, window) ? 0 : selected_row(rdram, ctx, window);
    if (row != 0) {
        const uint32_t entry = entry_of(mem_u16(rdram, row + mem::widget::half_5e));
        // The armour row gives the id of what is made and the item row the id of what is used;
        // both are the first halfword of their row.
        const uint32_t made = mem_u16(rdram, armour_record(rdram, mem_u8(rdram, entry + si_armour)));
        const uint32_t used = mem_u16(rdram, item_record(rdram, mem_u16(rdram, entry + si_item)));
        const uint32_t result = abi::call_at(rdram, ctx, fn::MechanicCraftItem,
                                     {party(rdram), window_member(rdram, window), made, used, mem_u8(rdram, entry + si_argument)});
        // Only a result of exactly 1 counts as success; any other value shows the failure text.
        abi::call_at(rdram, ctx, fn::BuildTextBox,
             {window, text(rdram, result == 1 ? mem::main_texts::craft_done : mem::main_texts::craft_failed)});
    }
    abi::ret(ctx, 0);
}

// Details: the chosen entry's item shown on its own screen.
GAME_FUNC(SkillItemListShowCharacter) {
    const uint32_t window = abi::a0(ctx);
    // Unlike the A handler, this one leaves a window without a list open: the row is 0 and nothing
    // is done.
    const uint32_t row = selected_row(rdram, ctx, window);
    if (row != 0) {
        const uint32_t entry = entry_of(mem_u16(rdram, row + mem::widget::half_5e));
        constexpr RecordScreen kCharacterScreen{kArmourRecordSize, fn::InitArmourItem,
                                                fn::EquipmentDetailsScreen, fn::ReleaseItem};
        // The key is the id of the made armour, the same one SkillItemListUse passes on for
        // crafting, so the screen describes the product and not the goods used up.
        show_record_screen(rdram, ctx, kCharacterScreen,
                           mem_u16(rdram, armour_record(rdram, mem_u8(rdram, entry + si_armour))));
    }
    abi::ret(ctx, 0);
}

}  // namespace game
