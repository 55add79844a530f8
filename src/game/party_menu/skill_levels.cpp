// The skill-level list: the potions a party member's level in skill 0 allows, made from
// goods the party holds.
#include "memory/prelude.h"
#include "heap/heap.h"
#include "party_menu/hooks.h"
#include "party_menu/local.h"
#include "widgets/widgets.h"
#include "memory/memory.h"
#include "memory/records/characters.h"
#include "memory/records/text.h"

namespace game {

using namespace party_menu;

namespace {

// Builds a popup window listing the potions a member's level allows and answers two actions on it,
// brewing and showing details. The entries at mem::skill_levels tie the steps together: setup
// turns the entries within the member's level into rows, and the handlers turn the selected row
// back into an entry by its table position. Brewing first checks the three goods counts in that
// entry, then the potion's stack, and the outcome picks the text shown in a text box.
constexpr uint32_t kLevelSkill = 0;
constexpr uint32_t kItemRecordSize = 24;

uint32_t level_entry_of(uint32_t position) { return mem::skill_levels + mem::skill_level_entry::size * position; }

// One of two texts by a row id: `low` below 4, else `high`.
uint32_t answer_text(uint8_t* rdram, uint32_t n, uint32_t low, uint32_t high) {
    // Only the low byte of n counts, so 3 and 0x103 give `low` while 4 gives `high`.
    return text(rdram, (n & 0xFFu) < 4 ? low : high);
}

}  // namespace

GAME_FUNC(func_80002E50) {
    const uint32_t slot = abi::a0(ctx) & 0xFFu;  // read before operator new takes the registers
    const uint32_t window = abi::call(operator_new, rdram, ctx, 132);
    abi::call(SkillLevelListInit, rdram, ctx, window, slot);
    show_window(rdram, ctx, window);
    abi::ret(ctx, window);
}

// Scans the table in order for the low byte of the argument and returns the address of the first
// matching entry, or 0 when none matches.
GAME_FUNC(FindSkillLevelEntry) {
    const uint8_t id = static_cast<uint8_t>(abi::a0(ctx));
    for (uint32_t i = 0; i < mem::skill_level_entry::count; i++)
        if (mem_u8(rdram, level_entry_of(i) + mem::skill_level_entry::id) == id) {
            abi::ret(ctx, level_entry_of(i));
            return;
        }
    abi::ret(ctx, 0);
}

GAME_FUNC(PartyHasGoods) {
    const int32_t count = static_cast<int32_t>(abi::a0(ctx) & 0xFFu);
    const uint32_t position = abi::a1(ctx) & 0xFFFFu;
    // A need of zero is met without looking at the inventory, so an entry can leave a goods kind
    // unused.
    if (count == 0) {
        abi::ret(ctx, 1);
        return;
    }
    const uint32_t index = inventory_find(rdram, ctx, mem_u16(rdram, mem::misc_item_ids + 2u * position));
    abi::ret(ctx, index != not_found && inventory_quantity(rdram, ctx, index) >= count ? 1 : 0);
}

GAME_FUNC(HasEntryGoods) {
    const uint32_t entry = abi::a0(ctx);
    // An entry with bytes 1, 2 and 3 holding 2, 0 and 1 needs two of goods 30, none of 31 and one
    // of 32. The loop stops at the first shortage, starting from byte 3.
    constexpr uint32_t kNeeds[3][2] = {{3, 32}, {2, 31}, {1, 30}};  // entry byte, goods position
    for (const auto& need : kNeeds)
        if (abi::call(PartyHasGoods, rdram, ctx, mem_u8(rdram, entry + need[0]), need[1]) == 0) {
            abi::ret(ctx, 0);
            return;
        }
    abi::ret(ctx, 1);
}

GAME_FUNC(SkillLevelListInit) {
    const uint32_t window = abi::a0(ctx), slot = abi::a1(ctx);
    abi::call_at(rdram, ctx, fn::PopupWindowInit, {window, slot});
    mem_u32(rdram, window + mem::widget::vtable) = mem::skill_level_vtable;
    build_frame(rdram, ctx, window, mem::skill_level_entry::count, mem::main_texts::level_title);
    // An empty slot yields 0 here, and the window is still returned with its frame but without
    // potion rows.
    const uint32_t character = member(rdram, slot & 0xFFu);
    if (character != 0) {
        const int32_t level = static_cast<int32_t>(
            abi::call_at(rdram, ctx, fn::GetSkillLevel, {mem_u32(rdram, character + mem::character::skills), kLevelSkill}));
        const uint32_t list = mem_u32(rdram, window + mem::party_menu_window::list);
        const uint32_t names = mem_u32(rdram, mem::potion_names);
        for (uint32_t i = 0; i < mem::skill_level_entry::count; i++) {
            const uint32_t entry = level_entry_of(i);
            // The bound is inclusive: level 3 admits a least_level of 3 and skips 4. The
            // comparison is signed, so a negative level admits nothing.
            if (static_cast<int32_t>(mem_u8(rdram, entry + mem::skill_level_entry::least_level)) > level) continue;
            // The row gets the table position i, not its place in the list, since skipped entries
            // make the two differ.
            append_text_row(rdram, ctx, list, mem_u32(rdram, names + 4u * mem_u8(rdram, entry + mem::skill_level_entry::id)), i);
        }
    }
    abi::ret(ctx, window);
}

// A: brew the chosen potion when the goods are there and the stack is not full.
GAME_FUNC(func_800031F4) {
    const uint32_t window = abi::a0(ctx);
    const uint32_t row = close_without_list(rdram, ctx, window) ? 0 : selected_row(rdram, ctx, window);
    if (row != 0) {
        const uint32_t entry = level_entry_of(mem_u8(rdram, row + mem::widget::half_5e + 1));
        const uint32_t id = mem_u8(rdram, entry + mem::skill_level_entry::id);
        uint32_t answer;
        if (abi::call(HasEntryGoods, rdram, ctx, entry) == 0) {
            answer = abi::call(PickGoodsLabel, rdram, ctx, window, id);
        } else {
            const uint32_t index = inventory_find(rdram, ctx, potion_kind | id);
            const bool full = index != not_found && inventory_quantity(rdram, ctx, index) >= stack_limit;
            uint32_t made = 0;
            if (!full) {
                made = abi::call_at(rdram, ctx, fn::BrewPotion, {party(rdram), window_member(rdram, window), id});
                hooks::party_menu::morva_ach_potion_brewed(rdram, ctx);
            }
            // Only a result of exactly 1 gives the success text; a full stack leaves made at 0 and
            // shares the failure text.
            answer = abi::call(made == 1 ? func_80003404 : func_800033C4, rdram, ctx, id);
        }
        abi::call_at(rdram, ctx, fn::BuildTextBox, {window, answer});
    }
    abi::ret(ctx, 0);
}

// Details: the chosen potion's description.
GAME_FUNC(func_80003344) {
    const uint32_t window = abi::a0(ctx);
    const uint32_t row = selected_row(rdram, ctx, window);
    if (row != 0) {
        const uint32_t entry = level_entry_of(mem_u8(rdram, row + mem::widget::half_5e + 1));
        constexpr RecordScreen kItemScreen{kItemRecordSize, fn::ItemKindSetup, fn::ItemDetailsScreen,
                                           fn::FreeItemBuffers};
        show_record_screen(rdram, ctx, kItemScreen, potion_kind | mem_u8(rdram, entry + mem::skill_level_entry::id));
    }
    abi::ret(ctx, 0);
}

GAME_FUNC(func_800033C4) { abi::ret(ctx, answer_text(rdram, abi::a0(ctx), mem::main_texts::level_failed_first, mem::main_texts::level_failed)); }
GAME_FUNC(func_80003404) { abi::ret(ctx, answer_text(rdram, abi::a0(ctx), mem::main_texts::level_done_first, mem::main_texts::level_done)); }
// Takes the id from the second argument, since the first is the window; the two answers above take
// it from the first.
GAME_FUNC(PickGoodsLabel) { abi::ret(ctx, answer_text(rdram, abi::a1(ctx), mem::main_texts::level_no_goods_first, mem::main_texts::level_no_goods)); }

}  // namespace game
