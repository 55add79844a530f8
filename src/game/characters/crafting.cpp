// The party's craft actions: laying on of hands, healing and restoring with herbs, brewing a
// potion from a recipe and turning one item into another. Each checks its preconditions, pays
// its supplies and Stamina, rolls where it has a roll, keeps the inventory screen's list in
// step with the party inventory and gives back an outcome text (a table text or the message
// buffer, which the next action overwrites). Supplies are spent in the order the actions take
// them: a herb before the Stamina and fight refusals, recipe supplies before the Alchemist test,
// the old item before the level test.
#include <algorithm>

#include "characters/local.h"
#include "characters/hooks.h"
#include "libs/printf/printf.h"
#include "widgets/widget_call.h"
#include "widgets/widgets.h"
#include "memory/memory.h"
#include "memory/records/hud.h"
#include "memory/records/text.h"

namespace game {

using namespace characters;

namespace {

// An outcome text formatted into the message buffer; gives the buffer.
template <typename... Values>
uint32_t formatted(uint8_t* rdram, recomp_context* ctx, uint32_t offset, Values... values) {
    // Each value goes to sprintf as one 32-bit word: a name as its address in game memory, a gain
    // as a plain number. The values must match the text's placeholders in count and order.
    call_game(rdram, ctx, sprintf, {mem::text_buffer, game_text(rdram, offset), static_cast<uint32_t>(values)...});
    return mem::text_buffer;
}

// Both parts are needed: in combat mode with the marked byte at no_focus the healing actions are
// not refused.
bool in_fight_with_focus(uint8_t* rdram) {
    return mem_u8(rdram, mem::game_mode) == mode_combat && mem_u8(rdram, mem::fight_marked_a) != no_focus;
}

// The inventory list screen of the open menu.
uint32_t inventory_screen(uint8_t* rdram) {
    // Each field is an offset whose stored pointer is the base of the next step. No link is tested
    // for 0 on the way, so callers need the menu open with the whole chain in place.
    uint32_t at = mem_u32(rdram, mem::smode_main_window);
    for (const uint32_t field : inventory_chain) at = mem_u32(rdram, at + field);
    return at;
}
// The screen's selection, its refresh and its panel, after its list changed.
void settle_screen(uint8_t* rdram, recomp_context* ctx, uint32_t screen) {
    // The sort comes first so that the refresh and the panel layout work on the final order.
    // Callers run this once, after their last change to the rows.
    abi::call_at(rdram, ctx, fn::ItemListSort, {screen});
    widgets::call_virtual(rdram, ctx, screen, screen_refresh_slot);
    abi::call_at(rdram, ctx, fn::PanelLayoutEntries, {mem_u32(rdram, screen + mem::list_panel::list)});
}
// Changes only the rows the screen shows. The inventory itself is charged through take_from or its
// remove slot, and an action needs both to keep the two in step.
void take_rows(uint8_t* rdram, recomp_context* ctx, uint32_t screen, uint32_t id, uint32_t count) {
    abi::call_at(rdram, ctx, fn::ItemListTakeItem, {screen, id, count, party_stock});
}

// The party inventory's remove and add (1 done, 0 not).
bool take_from(uint8_t* rdram, recomp_context* ctx, uint32_t party, uint32_t id, uint32_t count) {
    return vcall(rdram, ctx, inventory_of(rdram, party), slot::remove, {id, count}) != 0;
}
uint32_t herb(uint8_t* rdram) { return mem_u16(rdram, mem::herb_id); }

// Signed, so that the healing actions can subtract an earlier reading from a later one to get the
// gain.
int32_t hp_of(uint8_t* rdram, recomp_context* ctx, uint32_t c) {
    return static_cast<int32_t>(abi::call(GetHP, rdram, ctx, c));
}
bool at_full_health(uint8_t* rdram, recomp_context* ctx, uint32_t c) {
    return abi::call(GetHP, rdram, ctx, c) == abi::call(GetMaxHP, rdram, ctx, c);
}

}  // namespace

// In a fight the text goes to the combat messages (and nowhere without a fight record);
// elsewhere it opens a message box that either of its buttons closes.
GAME_FUNC(ShowGameMessage) {
    const uint32_t text = abi::a0(ctx);
    if (mem_u8(rdram, mem::game_mode) == mode_combat) {
        const uint32_t fight = the_fight(rdram);
        if (fight != 0) abi::call_at(rdram, ctx, fn::ShowCombatMessage, {fight, text, 0});
        return;
    }
    // Both colours must lie in game memory because the widget call takes them by address: bytes 0
    // to 3 hold the text colour, bytes 4 to 7 the box colour. The frame lasts until the function
    // returns, so it outlives the call.
    StackFrame colours(ctx, 8);
    for (uint32_t i = 0; i < 4; i++) {
        mem_u8(rdram, colours.base() + i) = box_text_colour[i];
        mem_u8(rdram, colours.base() + 4 + i) = box_colour[i];
    }
    const uint32_t box =
        abi::call_at(rdram, ctx, fn::NewTextWidget, {text, box_width, colours.base(), colours.base() + 4, box_flag});
    mem_u32(rdram, box + mem::widget::a_callback) = fn::CloseGameMessage;
    mem_u32(rdram, box + mem::widget::b_callback) = fn::CloseGameMessage;
    mem_u32(rdram, box + mem::widget::c_up_callback) = 0;
    mem_u32(rdram, box + mem::widget::c_down_callback) = 0;
    // A non-zero word here records the open box; CloseGameMessage sets it back to 0.
    mem_u32(rdram, mem::field_busy_extra) = box;
}

// A button callback: the box to close arrives as the second argument and is not read back from
// field_busy_extra.
GAME_FUNC(CloseGameMessage) {
    const uint32_t box = abi::a1(ctx);
    mem_u32(rdram, mem::field_busy_extra) = 0;
    // The box leaves the window list before its destructor runs, so the list never keeps a pointer
    // to a destroyed widget.
    abi::call(WidgetListRemove, rdram, ctx, mem_u32(rdram, mem::window_list), box);
    if (box != 0) widgets::call_virtual(rdram, ctx, box, widgets::slot_destructor, 3);
    abi::ret(ctx, 0);
}

// No dice: 3 Stamina heals 2 per Healer level and 5 more, as far as the patient's bases
// allow. The fair-play rule may answer first with its own text.
GAME_FUNC(LayHands) {
    // A non-zero answer means the hook has already set the return value, so nothing may be written
    // to it here.
    if (hooks::characters::morva_fair_heal(rdram, ctx) != 0) return;
    const uint32_t party = abi::a0(ctx);
    const uint32_t healer = member_in(rdram, party, abi::a1(ctx) & 0xFFu);
    const uint32_t patient = member_in(rdram, party, abi::a2(ctx) & 0xFFu);
    if (healer == 0 || patient == 0) return abi::ret(ctx, game_text(rdram, mem::main_texts::empty_slot));
    // Read before the heal, so that the text can report what was really gained and not what was
    // asked for.
    const int32_t hp = hp_of(rdram, ctx, patient);
    if (at_full_health(rdram, ctx, patient))
        return abi::ret(ctx, formatted(rdram, ctx, mem::main_texts::unhurt, name_of(rdram, patient)));
    // None of the refusals up to and including the Stamina test has cost the healer anything;
    // payment starts at TakeDamageRest.
    if (in_fight_with_focus(rdram)) return abi::ret(ctx, game_text(rdram, mem::main_texts::fighting));
    const int32_t level = skill_of(rdram, ctx, healer, skill::healer);
    if (stat_of(rdram, ctx, healer, stamina) < static_cast<int32_t>(lay_hands_cost))
        return abi::ret(ctx, formatted(rdram, ctx, mem::main_texts::no_effect, name_of(rdram, healer)));
    abi::call(TakeDamageRest, rdram, ctx, healer, lay_hands_cost);
    // A level 4 healer asks for 2 * 4 + 5 = 13. If the patient only goes from 20 to 28, the gain
    // below is 8 and that is the number shown.
    abi::call(HealHitPoints, rdram, ctx, patient, static_cast<uint32_t>(2 * level + 5));
    const int32_t gain = static_cast<int16_t>(hp_of(rdram, ctx, patient) - hp);
    if (gain > 0)
        formatted(rdram, ctx, mem::main_texts::healed, name_of(rdram, healer), name_of(rdram, patient), static_cast<uint32_t>(gain));
    else
        formatted(rdram, ctx, mem::main_texts::no_effect, name_of(rdram, healer));
    abi::ret(ctx, mem::text_buffer);
}

// Refusals come back as texts just like successes, so whatever LayHands answers is shown.
GAME_FUNC(LayHandsAndShow) {
    abi::call(ShowGameMessage, rdram, ctx, abi::call(LayHands, rdram, ctx, abi::a0(ctx), abi::a1(ctx), abi::a2(ctx)));
}

// Brings the list in line after one herb has left the inventory. It does not touch the inventory,
// so the caller must have removed the herb already, and the menu must be open.
GAME_FUNC(RefreshHerbRow) {
    const uint32_t screen = inventory_screen(rdram);
    take_rows(rdram, ctx, screen, herb(rdram), 1);
    settle_screen(rdram, ctx, screen);
}

// Heals by a roll, paid for with one herb and Stamina. The empty slot and full health refusals
// come before the herb is taken and so cost nothing.
GAME_FUNC(HealWithHerb) {
    const uint32_t party = abi::a0(ctx);
    const uint32_t healer = member_in(rdram, party, abi::a1(ctx) & 0xFFu);
    const uint32_t patient = member_in(rdram, party, abi::a2(ctx) & 0xFFu);
    if (healer == 0 || patient == 0) return abi::ret(ctx, game_text(rdram, mem::main_texts::empty_slot));
    const int32_t level = skill_of(rdram, ctx, healer, skill::healer);
    const int32_t cost = cost_above_one(5, level);
    const int32_t hp = hp_of(rdram, ctx, patient);
    if (at_full_health(rdram, ctx, patient))
        return abi::ret(ctx, formatted(rdram, ctx, mem::main_texts::unhurt, name_of(rdram, patient)));
    // The removal doubles as the test for having a herb: a 0 from the inventory ends the action
    // before any Stamina is spent.
    if (!take_from(rdram, ctx, party, herb(rdram), 1))
        return abi::ret(ctx, formatted(rdram, ctx, mem::main_texts::no_effect, name_of(rdram, healer)));
    // The refresh walks the open menu's pointers, so it is left out while a fight record exists.
    if (the_fight(rdram) == 0) abi::call(RefreshHerbRow, rdram, ctx);
    if (stat_of(rdram, ctx, healer, stamina) < cost)
        return abi::ret(ctx, formatted(rdram, ctx, mem::main_texts::no_effect, name_of(rdram, healer)));
    if (in_fight_with_focus(rdram)) return abi::ret(ctx, game_text(rdram, mem::main_texts::fighting));
    abi::call(TakeDamageRest, rdram, ctx, healer, static_cast<uint32_t>(cost));
    // Intelligence 15 and Healer 3 give 4 * 15 + 11 * 3 = 93. The chance is not capped, and from
    // 101 up no d100 roll can fail.
    const int32_t chance =
        static_cast<int16_t>(4 * stat_of(rdram, ctx, healer, intelligence) + 11 * level);
    const int32_t roll = roll_d100(rdram, ctx);
    // The failure text is written first and stays in the buffer unless a real gain overwrites it,
    // so the return below fits both outcomes.
    formatted(rdram, ctx, mem::main_texts::no_effect, name_of(rdram, healer));
    // A roll equal to the chance fails, so the margin handed to success_level is at least 1. With
    // chance 93 and roll 40 it is 53.
    if (roll < chance) {
        const uint32_t success = success_level(rdram, ctx, chance - roll);
        abi::call(HealHitPoints, rdram, ctx, patient, 4 * success);
        const int32_t gain = static_cast<int16_t>(hp_of(rdram, ctx, patient) - hp);
        if (gain != 0)
            formatted(rdram, ctx, mem::main_texts::healed, name_of(rdram, healer), name_of(rdram, patient), static_cast<uint32_t>(gain));
    }
    abi::ret(ctx, mem::text_buffer);
}

GAME_FUNC(HealWithHerbAndShow) {
    abi::call(ShowGameMessage, rdram, ctx,
              abi::call(HealWithHerb, rdram, ctx, abi::a0(ctx), abi::a1(ctx), abi::a2(ctx)));
}

// Raises a lowered statistic back towards its base; never above it. No fight refusal here.
GAME_FUNC(RestoreStatWithHerb) {
    const uint32_t party = abi::a0(ctx), i = abi::a3(ctx) & 0xFFu;
    const uint32_t healer = member_in(rdram, party, abi::a1(ctx) & 0xFFu);
    const uint32_t patient = member_in(rdram, party, abi::a2(ctx) & 0xFFu);
    if (healer == 0 || patient == 0) return abi::ret(ctx, game_text(rdram, mem::main_texts::empty_slot));
    const uint32_t stats = stats_of(rdram, patient);
    // Two reads: the first gives the address of the table, the second the 4-byte name pointer at
    // index i, so statistic 2 is read at table + 8.
    const uint32_t stat_name = mem_u32(rdram, mem_u32(rdram, mem::stat_names) + 4 * i);
    // Tested before the herb is taken, so asking for a statistic that is not reduced costs
    // nothing.
    if (abi::call(IsStatReduced, rdram, ctx, stats, i) == 0)
        return abi::ret(ctx, formatted(rdram, ctx, mem::main_texts::not_lowered, name_of(rdram, patient), stat_name));
    const int32_t level = skill_of(rdram, ctx, healer, skill::healer);
    // Healer 4 pays 11 Stamina; from level 15 on the cost stays at 0 instead of turning negative.
    const int32_t cost = std::max(0, 15 - level);
    if (!take_from(rdram, ctx, party, herb(rdram), 1))
        return abi::ret(ctx, formatted(rdram, ctx, mem::main_texts::no_effect, name_of(rdram, healer)));
    // There is no fight test here as in HealWithHerb, so this action needs the inventory screen
    // whenever it gets this far.
    abi::call(RefreshHerbRow, rdram, ctx);
    if (stat_of(rdram, ctx, healer, stamina) < cost)
        return abi::ret(ctx, formatted(rdram, ctx, mem::main_texts::no_effect, name_of(rdram, healer)));
    abi::call(TakeDamageRest, rdram, ctx, healer, static_cast<uint32_t>(cost));
    const int32_t chance = static_cast<int16_t>(2 * stat_of(rdram, ctx, healer, intelligence) + 5 * level);
    const int32_t roll = roll_d100(rdram, ctx);
    formatted(rdram, ctx, mem::main_texts::no_effect, name_of(rdram, healer));
    if (roll < chance) {
        int32_t amount = 2 * static_cast<int32_t>(success_level(rdram, ctx, chance - roll));
        const int32_t cur = stat(rdram, ctx, stats, i), base = base_stat(rdram, ctx, stats, i);
        // With base 20, current 17 and an amount of 6, the sum 23 would pass the base, so the
        // amount becomes 3.
        if (base < cur + amount) amount = base - cur;
        add_delta(rdram, ctx, stats, i, static_cast<uint32_t>(amount));
        // Read back from the statistic, so the text tells the change that took place even if it
        // differs from the amount asked for.
        const int32_t gain = stat(rdram, ctx, stats, i) - cur;
        if (gain > 0)
            formatted(rdram, ctx, mem::main_texts::stat_restored, name_of(rdram, patient), stat_name, static_cast<uint32_t>(gain));
    }
    abi::ret(ctx, mem::text_buffer);
}

// Gives a number and not a text: 0 for every failure, otherwise what the inventory's add returned.
GAME_FUNC(BrewPotion) {
    const uint32_t party = abi::a0(ctx), slot = abi::a1(ctx) & 0xFFu, potion = abi::a2(ctx) & 0xFFu;
    const uint32_t recipe = abi::call_at(rdram, ctx, fn::FindSkillLevelEntry, {potion});
    if (recipe == 0) return abi::ret(ctx, 0);
    const uint32_t screen = inventory_screen(rdram);
    // The order must match the recipe's three supply bytes: byte k is the count of the item whose
    // id is read from entry k.
    constexpr uint32_t kSupplies[3] = {mem::ingredient_ids, mem::herb_id, mem::gem_id};
    for (uint32_t k = 0; k < 3; k++)
        take_rows(rdram, ctx, screen, mem_u16(rdram, kSupplies[k]), mem_u8(rdram, recipe + mem::skill_level_entry::supplies + k));
    for (uint32_t k = 0; k < 3; k++) {
        const uint32_t count = mem_u8(rdram, recipe + mem::skill_level_entry::supplies + k);
        // A count of 0 is skipped, so a recipe may do without a kind. The first kind that cannot
        // be removed ends the brewing, and kinds already taken are not given back.
        if (count != 0 && !take_from(rdram, ctx, party, mem_u16(rdram, kSupplies[k]), count)) return abi::ret(ctx, 0);
    }
    // The slot must be occupied: the member is used below without a test for 0.
    const uint32_t m = member_in(rdram, party, slot);
    const int32_t level = skill_of(rdram, ctx, m, skill::alchemist);
    if (level < static_cast<int32_t>(mem_u8(rdram, recipe + mem::skill_level_entry::least_level))) return abi::ret(ctx, 0);
    // Intelligence 15 and Alchemist 3 give 3 * 15 + 6 * 3 = 63, so rolls up to 62 pass this test.
    const int32_t chance = static_cast<uint16_t>(3 * stat_of(rdram, ctx, m, intelligence) + 6 * level);
    const int32_t roll = roll_d100(rdram, ctx);
    if (roll >= chance) return abi::ret(ctx, 0);
    // A roll under the chance is not enough: the success level of its margin must also reach the
    // recipe's minimum.
    if (success_level(rdram, ctx, chance - roll) < mem_u8(rdram, recipe + mem::skill_level_entry::least_success)) return abi::ret(ctx, 0);
    const uint32_t id = potion_id_base | potion;
    const uint32_t added = vcall(rdram, ctx, inventory_of(rdram, party), slot::add, {id, 1});
    // The row is added only once the inventory has accepted the potion, so the list never shows
    // one the party did not get.
    if (added != 0) {
        abi::call_at(rdram, ctx, fn::ItemSideAddItem, {screen, id, 1, party_stock, mem::potion_row_tag, potion_row_line});
        settle_screen(rdram, ctx, screen);
    }
    abi::ret(ctx, added);
}

// The Mechanic check runs (and may be paid for) before anything else; the old item is used
// up whatever its result.
GAME_FUNC(MechanicCraftItem) {
    const uint32_t party = abi::a0(ctx), slot = abi::a1(ctx) & 0xFFu;
    const uint32_t made = abi::a2(ctx) & 0xFFFFu, used = abi::a3(ctx) & 0xFFFFu;
    // The fifth argument, read with abi::arg because a0 to a3 hold only the first four.
    const uint32_t least = abi::arg(rdram, ctx, 4) & 0xFFu;
    const uint32_t level = abi::call(MechanicCheck, rdram, ctx, party, slot);
    const uint32_t inventory = inventory_of(rdram, party);
    // Without the old item the craft stops before the inventory or the screen is changed.
    if (vcall(rdram, ctx, inventory, slot::find, {used}) == 0xFFFFFFFFu) return abi::ret(ctx, 0);
    vcall(rdram, ctx, inventory, slot::remove, {used, 1});
    const uint32_t screen = inventory_screen(rdram);
    take_rows(rdram, ctx, screen, used, 1);
    uint32_t result = 0;
    // With a least level of 2, a check result of 1 uses up the old item and makes nothing, while 2
    // or more makes the new one.
    if (level >= least) {
        vcall(rdram, ctx, inventory, slot::add, {made, 1});
        abi::call_at(rdram, ctx, fn::ItemSideAddItem, {screen, made, 1, party_stock, mem::potion_row_tag, craft_row_line});
        result = 1;
    }
    // Runs after a failure too, because the old item's row has left the list either way.
    settle_screen(rdram, ctx, screen);
    abi::ret(ctx, result);
}

}  // namespace game
