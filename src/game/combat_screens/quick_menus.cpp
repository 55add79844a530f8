// The combat quick menus: while the field is in free move or choosing a target, holding
// C-down shows the spell menu and holding C-up the item menu; letting go closes the menu and
// carries out its highlighted row. What the menus offer is decided here; a notice box stands
// in when there is nothing to offer. The combat frame updates and draws an open list screen.
#include "characters/characters.h"
#include "combat_screens/local.h"
#include "gfx/gfx.h"
#include "combat_screens/hooks.h"
#include "util/util.h"
#include "video/video.h"
#include "widgets/widget_call.h"
#include "widgets/widgets.h"
#include "memory/memory.h"

namespace game {

using namespace combat_screens;
using namespace combat_screens::menus;

namespace {

// Turns C button events into one open menu, kept in menus_open_widget, which input, ticking,
// drawing and closing all read. can_Combat_C_vert filters by combat mode, and
// OpenCombatMenuByButton picks the opener. The opener has the Find functions fill tables in a
// temporary stack frame and hands those to the menu's constructor, or puts up a notice if they
// found nothing. CloseCombatMenu returns to free mode and clears the global. Ticking and drawing
// here leave out a menu that has joined the window list.
constexpr uint32_t notice_width = 150, closing_state = 5, deleting = 3;
constexpr uint32_t potion_kind = 16, first_offered_potion = 4;

uint32_t open_menu(uint8_t* rdram) { return mem_u32(rdram, mem::menus_open_widget); }

bool in_window_list(uint8_t* rdram, recomp_context* ctx, uint32_t w) {
    return abi::call(IsInWindowList, rdram, ctx, mem_u32(rdram, mem::window_list), w) != 0;
}

// A list screen of ours: open and not handed to the window list.
uint32_t own_screen(uint8_t* rdram, recomp_context* ctx) {
    // The answer 0 covers both no menu at all and a menu in the window list, so callers need a
    // single test.
    const uint32_t w = open_menu(rdram);
    return w != 0 && !in_window_list(rdram, ctx, w) ? w : 0;
}

// The acting actor stops idling while a menu is open.
void still_actor(uint8_t* rdram) {
    // There may be no acting combatant, or one without an actor; either way nothing is written.
    const uint32_t c = acting_combatant(rdram);
    const uint32_t actor = c == 0 ? 0 : actor_of(rdram, c);
    if (actor != 0) mem_u16(rdram, actor + mem::actor::anim) = 0;
}

// What both openers share: the note, free move, the mode; then the screen or the notice.
template <typename Build>
void open_with(uint8_t* rdram, recomp_context* ctx, uint32_t items, uint8_t menu_mode, uint32_t notice, Build build) {
    // The hook is told twice: here with screen 0, before anything is built, and again below with
    // the real screen if there is one.
    hooks::combat_screens::morva_note_combat_menu(rdram, 0, items);
    abi::call(CloseTargetChoice, rdram, ctx);
    // Set after CloseTargetChoice, so the menu's mode replaces whatever mode that call leaves.
    set_mode(rdram, menu_mode);
    const uint32_t screen = build();
    if (screen == 0) {
        // The notice takes the same global as a real menu, so letting go of the button closes it
        // by the same path.
        mem_u32(rdram, mem::menus_open_widget) = abi::call(NewCombatMenuNotice, rdram, ctx, notice);
    } else {
        hooks::combat_screens::morva_note_combat_menu(rdram, screen, items);
        mem_u32(rdram, mem::menus_open_widget) = screen;
        // A new screen gets one update at once, before its first tick or draw.
        widgets::call_virtual(rdram, ctx, screen, widgets::slot_update);
    }
    still_actor(rdram);
}

// The input of an open menu; the menu closes on the first event without its C button.
void menu_input(uint8_t* rdram, recomp_context* ctx, uint32_t button) {
    const uint32_t event = abi::a0(ctx), w = open_menu(rdram);
    // The menu sees the event before the button test below, so the event that reports the release
    // still reaches it while it is open.
    if (w != 0) widgets::call_virtual(rdram, ctx, w, widgets::slot_handle_input, event);
    // Held and pressed are joined, so a button that shows only as pressed in this event also keeps
    // the menu open.
    if (((mem_u32(rdram, event + mem::input_event::held) | mem_u32(rdram, event + mem::input_event::pressed)) & button) == 0)
        abi::call(CloseCombatMenu, rdram, ctx);
}

// Virtual slot `slot` of a game object (its table at +0), one argument after the object.
uint32_t object_call(uint8_t* rdram, recomp_context* ctx, uint32_t object, uint32_t slot, uint32_t x1) {
    const uint32_t entry = mem_u32(rdram, object + mem::item_container::vtable) + mem::virtual_entry::size * slot;
    // The entry's delta is a signed 16-bit value, widened with its sign before it is added: a
    // delta of -8 passes object - 8 as the object.
    const uint32_t self = object + static_cast<uint32_t>(static_cast<int32_t>(mem_s16(rdram, entry + mem::virtual_entry::delta)));
    return abi::call(recomp::get_function(mem_u32(rdram, entry + mem::virtual_entry::function)), rdram, ctx, self, x1);
}

uint32_t has_charges(uint8_t* rdram, recomp_context* ctx, uint32_t item) {
    return abi::call(ItemHasCharges, rdram, ctx, item);
}

}  // namespace

// Answers 1 if a menu or notice was opened. In a mode not listed the event is left alone and the
// answer is 0.
GAME_FUNC(can_Combat_C_vert) {
    switch (mode(rdram)) {
        case 1: case 9: case 10: case 11: case 18: case 25:
            abi::ret(ctx, abi::call(OpenCombatMenuByButton, rdram, ctx, abi::a0(ctx)));
            return;
        default:
            abi::ret(ctx, 0);
    }
}

// Reads the pressed bits and not the held ones, so holding a button does not open the menu again.
// C-up is tested first, so with both pressed the item menu wins.
GAME_FUNC(OpenCombatMenuByButton) {
    const uint32_t pressed = mem_u32(rdram, abi::a0(ctx) + mem::input_event::pressed);
    if ((pressed & mem::button::c_up) != 0) {
        abi::call(OpenItemMenu, rdram, ctx);
    } else if ((pressed & mem::button::c_down) != 0) {
        abi::call(OpenSpellMenu, rdram, ctx);
    } else {
        abi::ret(ctx, 0);
        return;
    }
    abi::ret(ctx, 1);
}

GAME_FUNC(OpenItemMenu) {
    open_with(rdram, ctx, 1, mode_items, mem::menus_no_item_text, [&]() -> uint32_t {
        // One frame holds three tables in a row: a word for each potion kind, three flag words for
        // weapon, armour and shield, then a byte for each worn slot. With 17 kinds the flags start
        // at byte 68 and the worn bytes at 80. The frame ends with this lambda, so the addresses
        // are good only until NewItemMenu returns.
        StackFrame frame(ctx, 4 * potion_kinds + 12 + worn_slots);
        const uint32_t potions = frame.base(), flags = potions + 4 * potion_kinds, worn = flags + 12;
        const uint32_t any_potion = abi::call(FindUsablePotions, rdram, ctx, potions);
        const uint32_t any_item = abi::call(FindChargedItems, rdram, ctx, flags, flags + 4, flags + 8, worn);
        // Both searches have run by now, so both tables are filled even if only one found
        // something. One find is enough to open the menu.
        if (any_potion != 1 && any_item != 1) return 0;
        return call_game(rdram, ctx, NewItemMenu,
                         {mem_u32(rdram, flags), mem_u32(rdram, flags + 4), mem_u32(rdram, flags + 8), worn, potions});
    });
}

GAME_FUNC(OpenSpellMenu) {
    open_with(rdram, ctx, 0, mode_spells, mem::menus_no_spell_text, [&]() -> uint32_t {
        // The three skill words come first, at bytes 0, 4 and 8, and the spell flags follow from
        // byte 12, one byte for each list position.
        StackFrame frame(ctx, 12 + spell_flags);
        const uint32_t skills = frame.base(), spells = skills + 12;
        const uint32_t any_skill = abi::call(FindSkillActions, rdram, ctx, skills, skills + 4, skills + 8);
        const uint32_t any_spell = abi::call(FindCastableSpells, rdram, ctx, spells);
        if (any_skill != 1 && any_spell != 1) return 0;
        return abi::call(NewSpellMenu, rdram, ctx, spells, mem_u32(rdram, skills), mem_u32(rdram, skills + 4),
                         mem_u32(rdram, skills + 8));
    });
}

// Tied to C-down, the button that opens the spell menu; C-up alone does not keep it open.
GAME_FUNC(func_80087CE8) { menu_input(rdram, ctx, mem::button::c_down); }
GAME_FUNC(func_80087D48) { menu_input(rdram, ctx, mem::button::c_up); }

// Also runs with no menu open, and then only resets the mode. A menu in the window list is put
// into its closing state and left there; one outside it is destroyed here. The global is cleared
// either way, so this code loses hold of the menu at once.
GAME_FUNC(CloseCombatMenu) {
    set_mode(rdram, mode_free);
    const uint32_t w = open_menu(rdram);
    if (w != 0 && in_window_list(rdram, ctx, w))
        abi::call(WidgetSetState, rdram, ctx, w, closing_state);
    else if (w != 0)
        widgets::call_virtual(rdram, ctx, w, widgets::slot_destructor, deleting);
    mem_u32(rdram, mem::menus_open_widget) = 0;
}

GAME_FUNC(IsInWindowList) {
    const uint32_t list = abi::a0(ctx), w = abi::a1(ctx);
    uint32_t found = 0;
    // A list address of 0 counts as an empty list. The walk ends at the first match or at the end
    // of the chain, and a widget of 0 is never found.
    for (uint32_t p = list == 0 ? 0 : mem_u32(rdram, list + mem::widget_list::first); p != 0 && found == 0;
         p = mem_u32(rdram, p + mem::widget::next))
        found = p == w ? 1 : 0;
    abi::ret(ctx, found);
}

GAME_FUNC(CombatMenuTick) {
    // Only the low 16 bits of the tick count are used, with one update for each tick.
    const uint32_t n = abi::a0(ctx) & 0xFFFFu;
    const uint32_t w = own_screen(rdram, ctx);
    if (w == 0) return;
    for (uint32_t i = 0; i < n; i++) widgets::call_virtual(rdram, ctx, w, widgets::slot_update);
}

GAME_FUNC(CombatMenuDraw) {
    uint32_t gfx = abi::a0(ctx);
    // The hint hook runs on every draw, whether or not a menu is open.
    hooks::combat_screens::morva_combat_menu_hint(rdram, ctx);
    const uint32_t w = own_screen(rdram, ctx);
    if (w != 0) {
        const uint32_t width = abi::call(GetScreenWidth, rdram, ctx), height = abi::call(GetScreenHeight, rdram, ctx);
        // The drawing setup is added to the display list ahead of the menu's own commands. Each
        // call returns the new end of the list, which the next one continues from.
        gfx = abi::call(BeginImageDrawing, rdram, ctx, gfx, 6, width, height);
        widgets::RenderCalls calls(rdram, ctx, {0, 0, 320, 240});
        gfx = calls.render(w, gfx);
    }
    abi::ret(ctx, gfx);
}

// A potion kind past the table's 17 has no entry to write: never offered.
GAME_FUNC(FindUsablePotions) {
    const uint32_t table = abi::a0(ctx);
    // Each entry will hold an inventory slot number. Slot 0 is a real slot, so -1 marks a kind
    // that is not offered.
    for (uint32_t i = 0; i < potion_kinds; i++) mem_s32(rdram, table + 4 * i) = -1;
    const uint32_t p = mem_u32(rdram, mem::party_record);
    const uint32_t inv = p == 0 ? 0 : mem_u32(rdram, p + mem::party::inventory);
    uint32_t found = 0;
    if (inv != 0) {
        const uint32_t n = object_call(rdram, ctx, inv, characters::slot::capacity, 0);
        // Runs over the capacity and not over a count of items, so empty slots turn up and are
        // skipped as 0.
        for (uint32_t i = 0; i < n; i++) {
            const uint32_t e = object_call(rdram, ctx, inv, characters::slot::entry, i);
            if (e == 0) continue;
            const uint32_t id = mem_u16(rdram, e);
            // The high byte of an id gives its item type: 0x1005 has 0x10, which is 16, and passes
            // as a potion.
            if ((id >> 8) != potion_kind) continue;
            const uint32_t kind = abi::call_at(rdram, ctx, fn::LookupDatabaseIndex, {id, 0, 0}) & 0xFFu;
            // Kinds 4 to 15 go on to the check of whether the acting combatant can use them.
            if (kind < first_offered_potion || kind >= potion_kind) continue;
            if (abi::call_at(rdram, ctx, fn::CombatantCanUsePotion, {acting_combatant(rdram), kind}) == 0) continue;
            // A later slot overwrites an earlier one: with the same kind in slots 2 and 7, the
            // menu gets 7.
            mem_s32(rdram, table + 4 * kind) = static_cast<int32_t>(i);
            found = 1;
        }
    }
    abi::ret(ctx, found);
}

// An item of 0 or one without a charge record answers 0, so callers can pass empty equipment slots
// straight in.
GAME_FUNC(ItemHasCharges) {
    const uint32_t item = abi::a0(ctx);
    const uint32_t charge = item == 0 ? 0 : mem_u32(rdram, item + mem::item_base::charge);
    abi::ret(ctx, charge != 0 && mem_u8(rdram, charge + mem::item_spell_charge::charges) != 0 ? 1 : 0);
}

GAME_FUNC(FindChargedItems) {
    const uint32_t w = abi::a0(ctx), a = abi::a1(ctx), s = abi::a2(ctx), worn = abi::a3(ctx);
    const uint32_t c = acting_character(rdram);
    // The outputs are cleared before the character is tested, so with no acting character the
    // caller still reads zeros and not old stack contents.
    mem_u32(rdram, w) = 0;
    mem_u32(rdram, a) = 0;
    mem_u32(rdram, s) = 0;
    for (uint32_t i = 0; i < worn_slots; i++) mem_u8(rdram, worn + i) = 0;
    uint32_t any = 0;
    if (c != 0) {
        const uint32_t pair = mem_u32(rdram, c + mem::character::armour);
        mem_u32(rdram, w) = has_charges(rdram, ctx, mem_u32(rdram, c + mem::character::weapon));
        // Without an armour pair, 0 is passed on and ItemHasCharges answers 0 for both armour and
        // shield.
        mem_u32(rdram, a) = has_charges(rdram, ctx, pair == 0 ? 0 : mem_u32(rdram, pair + mem::armour_pair::armour));
        mem_u32(rdram, s) = has_charges(rdram, ctx, pair == 0 ? 0 : mem_u32(rdram, pair + mem::armour_pair::shield));
        any = mem_u32(rdram, w) | mem_u32(rdram, a) | mem_u32(rdram, s);
        // Every slot of the array, whatever the list's count says.
        const uint32_t list = mem_u32(rdram, c + mem::character::worn);
        const uint32_t array = list == 0 ? 0 : mem_u32(rdram, list + mem::item_list_record::array);
        for (uint32_t i = 0; i < worn_slots && array != 0; i++) {
            const uint32_t has = has_charges(rdram, ctx, mem_u32(rdram, array + 4 * i));
            // The flag keeps the item's position in the worn array, so empty or spent slots leave
            // zeros between the others.
            mem_u8(rdram, worn + i) = static_cast<uint8_t>(has);
            any |= has;
        }
    }
    abi::ret(ctx, any != 0 ? 1 : 0);
}

// Writes three separate 0 or 1 flags, which OpenSpellMenu passes on in the same order, and answers
// 1 if at least one is set. With no acting character all three stay 0.
GAME_FUNC(FindSkillActions) {
    const uint32_t t = abi::a0(ctx), h = abi::a1(ctx), g = abi::a2(ctx);
    const uint32_t c = acting_character(rdram);
    mem_u32(rdram, t) = 0;
    mem_u32(rdram, h) = 0;
    mem_u32(rdram, g) = 0;
    if (c != 0) {
        mem_u32(rdram, t) = abi::call(GetSkillLevel, rdram, ctx, mem_u32(rdram, c + mem::character::skills), 9) != 0;
        mem_u32(rdram, h) = abi::call(CanUseHealing, rdram, ctx, c) != 0;
        mem_u32(rdram, g) = abi::call(CanUseHerbs, rdram, ctx, c) != 0;
    }
    abi::ret(ctx, (mem_u32(rdram, t) | mem_u32(rdram, h) | mem_u32(rdram, g)) != 0 ? 1 : 0);
}

// Positions past the 59 flags (a damaged save's longer list) are never offered.
GAME_FUNC(FindCastableSpells) {
    const uint32_t flags = abi::a0(ctx);
    for (uint32_t i = 0; i < spell_flags; i++) mem_u8(rdram, flags + i) = 0;
    const uint32_t c = acting_character(rdram);
    const uint32_t list = c == 0 ? 0 : mem_u32(rdram, c + mem::character::spells);
    const uint32_t p = mem_u32(rdram, mem::party_record);
    const uint32_t inv = p == 0 ? 0 : mem_u32(rdram, p + mem::party::inventory);
    const uint32_t clock_at = mem_u32(rdram, mem::clock_record);
    // Without a clock record it counts as not night, and no spell is hidden for the hour.
    const bool at_night = clock_at != 0 && mem_u8(rdram, clock_at + mem::world_clock::phase) == night;
    uint32_t any = 0;
    if (list != 0) {
        const uint32_t array = mem_u32(rdram, list + mem::spell_list::array);
        const uint32_t count = mem_u8(rdram, list + mem::spell_list::count);
        // Bounded both by the list's own count and by the size of the flag table, whichever is
        // smaller.
        for (uint32_t i = 0; i < count && i < spell_flags; i++) {
            const uint32_t r = mem_u32(rdram, array + 4 * i);
            if (r == 0) continue;
            if (mem_u8(rdram, r + mem::spell_record::ingredient) != 0) {
                const uint32_t ingredient = abi::call(GetKindValue, rdram, ctx, r);
                // A spell that needs an ingredient is left out if the party lacks it or there is
                // no inventory to search. Spells with an ingredient byte of 0 skip this test.
                if (inv == 0 || abi::call(HasId, rdram, ctx, inv, ingredient) == 0) continue;
            }
            // The night test comes first, so the database lookup is made only at night.
            if (at_night &&
                (abi::call_at(rdram, ctx, fn::LookupDatabaseIndex, {mem_u16(rdram, r + mem::item_base::id), 0, 0}) & 0xFFu) ==
                    night_hidden_spell)
                continue;
            // Flag i stands for position i in the character's spell list, not for a spell id, so
            // the menu must read it against the same list.
            mem_u8(rdram, flags + i) = 1;
            any = 1;
        }
    }
    abi::ret(ctx, any);
}

GAME_FUNC(NewCombatMenuNotice) {
    const uint32_t text = abi::a0(ctx);
    StackFrame frame(ctx, 8);
    const uint32_t fg = frame.base(), bg = frame.base() + 4;
    // The first four bytes are the foreground colour and the last four the background, written in
    // one run because bg lies directly after fg.
    const uint8_t colours[8] = {225, 225, 225, 255, 50, 50, 50, 150};
    for (uint32_t i = 0; i < 8; i++) mem_u8(rdram, fg + i) = colours[i];
    const uint32_t box = abi::call_at(rdram, ctx, fn::NewTextWidget, {text, notice_width, fg, bg, 1});
    // If no box was made, 0 is returned and open_with stores it, which the rest of this code reads
    // as no open menu.
    if (box != 0)
        for (uint32_t field : {0x18u, 0x1Cu, 0x30u, 0x34u}) mem_u32(rdram, box + field) = 0;
    abi::ret(ctx, box);
}

}  // namespace game
