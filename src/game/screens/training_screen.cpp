// TrainingScreen: in screen kind 4, beside the character screen (its owner), a trainer's spells
// and skills in two tab panels, with three lines under them: the highlighted entry's experience
// price for the shown member, the member's unspent experience and a second price. It keeps the
// owner's highlight on the entry highlighted here; A makes the offer through the owner's panel.
#include "characters/characters.h"
#include "recomp/fatal.h"
#include "hud/hud.h"
#include "screens/screens.h"
#include "screens/tabs_local.h"
#include "widgets/list_data.h"
#include "memory/memory.h"
#include "gfx/gfx.h"
#include "heap/heap.h"
#include "queues/queues.h"
#include "widgets/widget_call.h"
#include "widgets/widgets.h"

namespace game {

using namespace screens;
using namespace widgets;
using namespace screens::tabs;

namespace {

// The panels are an array of 4-byte pointers, and i has to stay below the count kept by
// tr_add_panel.
uint32_t tr_panel(uint8_t* rdram, uint32_t self, uint32_t i) { return mem_u32(rdram, self + mem::training_screen::panels + 4 * i); }
uint32_t tr_shown(uint8_t* rdram, uint32_t self) { return tr_panel(rdram, self, mem_u8(rdram, self + mem::training_screen::shown)); }
// Gives the character screen's shown tab, whatever it is at the time of the call. Prices are asked
// of it and the highlight is mirrored in it, so callers fetch it anew each time.
uint32_t owner_panel(uint8_t* rdram, uint32_t self) {
    const uint32_t owner = mem_u32(rdram, self + mem::training_screen::owner);
    return mem_u32(rdram, owner + mem::character_screen::children + 4u * mem_u8(rdram, owner + mem::character_screen::shown));
}

// Creates one text line, stores it in the given word of the screen and adds it as a child. It
// returns the box so that the next line can be placed from its position and height.
uint32_t tr_line(uint8_t* rdram, recomp_context* ctx, uint32_t self, uint32_t word, int32_t y) {
    const uint32_t box = abi::call(TextBoxInit, rdram, ctx, abi::call(operator_new, rdram, ctx, mem::widget::size), 0, 20);
    call_game(rdram, ctx, virtual_slot(rdram, box, slot_set_colour).fn, {box, 130, 80, 80, 255});
    mem_u32(rdram, self + word) = box;
    abi::call(WidgetSetPosition, rdram, ctx, box, 30, s16_word(y));
    call_virtual(rdram, ctx, self, slot_add_child, box);
    return box;
}

// Records the panel twice, under its own word and at the next place of the array. The order of
// calls therefore fixes the tab numbers: spells 0, skills 1.
void tr_add_panel(uint8_t* rdram, recomp_context* ctx, uint32_t self, uint32_t word, uint32_t panel) {
    mem_u32(rdram, self + word) = panel;
    const uint32_t n = mem_u8(rdram, self + mem::training_screen::count);
    mem_u32(rdram, self + mem::training_screen::panels + 4 * n) = panel;
    mem_u8(rdram, self + mem::training_screen::count) = static_cast<uint8_t>(n + 1);
    call_virtual(rdram, ctx, self, slot_add_child, panel);
}

// Starts moving a 16-bit coordinate at the address target to the value to. The movement itself
// happens over later updates, when TrainingScreenUpdate runs the effect list.
void tr_slide(uint8_t* rdram, recomp_context* ctx, uint32_t list, uint32_t target, int32_t to) {
    StackFrame goal(ctx, 8);
    mem_s16(rdram, goal.base()) = static_cast<int16_t>(to);
    const uint32_t effect = abi::call(operator_new, rdram, ctx, mem::timed_effect::size);
    call_game(rdram, ctx, InitTimedEffectA, {effect, target, goal.base(), mem::character_screen::slide_frames, mem::timing});
    abi::call(AddTimedEffect, rdram, ctx, list, effect);
}

}  // namespace

GAME_FUNC(TrainingScreenInit) {
    const uint32_t self = abi::a0(ctx), owner = abi::a1(ctx), first = abi::a2(ctx) & 0xFFu;
    abi::call(WidgetGroupInit, rdram, ctx, self);
    // The table has to be in place before TrainingScreenBuild, which adds children through the
    // screen's own virtual slot. The effect list is likewise ready before the build.
    mem_u32(rdram, self + mem::widget::vtable) = mem::training_screen_vtable;
    abi::call(InitTimedEffectList, rdram, ctx, self + mem::training_screen::effects, 4);
    abi::call(TrainingScreenBuild, rdram, ctx, self, owner, first);
    abi::ret(ctx, self);
}

GAME_FUNC(TrainingScreenBuild) {
    const uint32_t self = abi::a0(ctx);
    mem_u32(rdram, self + mem::training_screen::owner) = abi::a1(ctx);
    mem_u8(rdram, self + mem::training_screen::shown) = static_cast<uint8_t>(abi::a2(ctx));
    // tr_add_panel uses the count as its next index, so it must start from 0.
    mem_u8(rdram, self + mem::training_screen::count) = 0;
    mem_u8(rdram, self + mem::training_screen::member) = mem_u8(rdram, mem::shown_member);
    placed_image(rdram, ctx, self, 228, 5, 60);
    mem_u32(rdram, self + mem::training_screen::frame) = placed_image(rdram, ctx, self, 226, 0, 58);
    const uint32_t title = placed_image(rdram, ctx, self, 239, 0, 0);
    const int32_t width = static_cast<uint16_t>(call_virtual(rdram, ctx, title, slot_get_width));
    // Centres the title on x = 90 and rests its lower edge on y = 86. A title 61 wide and 20 high
    // goes to x = 90 - 30 = 60 and y = 66.
    abi::call(WidgetSetPosition, rdram, ctx, title, s16_word(90 - (width >> 1)),
              s16_word(86 - static_cast<int32_t>(widget_height(rdram, ctx, title))));
    tr_add_panel(rdram, ctx, self, mem::training_screen::spells,
                 abi::call_at(rdram, ctx, fn::func_80038AE0, {abi::call(operator_new, rdram, ctx, mem::spells_panel::panel_size), 1}));
    tr_add_panel(rdram, ctx, self, mem::training_screen::skills,
                 abi::call(SkillsPanelInit, rdram, ctx, abi::call(operator_new, rdram, ctx, mem::skills_panel::panel_size), 1));
    const uint32_t n = mem_u8(rdram, self + mem::training_screen::count);
    // A requested tab outside the array falls back to the first one: with two panels, 2 becomes 0.
    if (mem_u8(rdram, self + mem::training_screen::shown) >= n) mem_u8(rdram, self + mem::training_screen::shown) = 0;
    const uint32_t shown = mem_u8(rdram, self + mem::training_screen::shown);
    abi::call(WidgetSetPosition, rdram, ctx, tr_panel(rdram, self, shown), 20, 88);
    for (uint32_t i = 0; i < n; i++) {
        const uint32_t p = tr_panel(rdram, self, i);
        // Hidden panels wait at -120, which is 140 left of the shown position 20, the same
        // distance TrainingScreenSwitchPanel slides them.
        if (i != shown) abi::call(WidgetSetPosition, rdram, ctx, p, s16_word(-120), 88);
        // Shown and waiting panels get the same clip edges, 20 to 157 across and 88 to 166 down,
        // so a sliding panel is cut off at the edges of the tab area.
        mem_s16(rdram, p + mem::widget::clip_left) = 20;
        mem_s16(rdram, p + mem::widget::clip_right) = 157;
        mem_s16(rdram, p + mem::widget::clip_top) = 88;
        mem_s16(rdram, p + mem::widget::clip_bottom) = 166;
        call_virtual(rdram, ctx, p, slot_update);
        abi::call(PanelLayoutEntries, rdram, ctx, mem_u32(rdram, p + mem::list_panel::list));
    }
    const uint32_t cost = tr_line(rdram, ctx, self, mem::training_screen::cost_line, 169);
    // Each line starts where the one above ends. If the lines are 12 high, they stand at 169, 181
    // and 193.
    const uint32_t unspent = tr_line(rdram, ctx, self, mem::training_screen::unspent_line,
                                     mem_s16(rdram, cost + mem::widget::y) + static_cast<int32_t>(widget_height(rdram, ctx, cost)));
    tr_line(rdram, ctx, self, mem::training_screen::price_line, mem_s16(rdram, unspent + mem::widget::y) + static_cast<int32_t>(widget_height(rdram, ctx, unspent)));
    // Filling in the texts comes last, because it needs the three lines, the panels and the owner
    // to be set.
    abi::call(ScreenValueText, rdram, ctx, self);
}

// Rewrites all three lines from the highlighted row and the shown member. It has to be called
// after anything that changes the row, the tab or the balance, as nothing here watches for such
// changes.
GAME_FUNC(ScreenValueText) {
    const uint32_t self = abi::a0(ctx);
    const uint32_t panel = tr_shown(rdram, self);
    const uint32_t row = call_virtual(rdram, ctx, panel, mem::character_screen::slot_a, panel);
    mem_u8(rdram, self + mem::training_screen::member) = mem_u8(rdram, mem::shown_member);
    const uint32_t cost_line = mem_u32(rdram, self + mem::training_screen::cost_line), price_line = mem_u32(rdram, self + mem::training_screen::price_line);
    if (row != 0) {
        const uint32_t id = mem_u16(rdram, row + mem::widget::half_5e);
        const uint32_t owner = owner_panel(rdram, self);
        // The id comes from this screen's row, but the owner's shown tab prices it. Both shown
        // tabs must therefore deal in the same kind of id.
        const uint32_t cost = call_virtual(rdram, ctx, owner, mem::character_screen::slot_cost, id, owner);
        const uint32_t price = call_virtual(rdram, ctx, owner, 29, id, owner);
        // All ones is the price functions' answer for an entry at its maximum or without a price,
        // so it selects a text without a number.
        if (cost == 0xFFFFFFFFu)
            hud::format_box_text(rdram, ctx, cost_line, tab_text(rdram, 493), {});
        else
            hud::format_box_text(rdram, ctx, cost_line, tab_text(rdram, 494), {cost});
        // The second price is blanked when the trader id is 0x200 combined with the rule byte: a
        // byte of 0x15 matches trader 0x215.
        if (mem_u16(rdram, mem::trader_id) == (0x200u | mem_u8(rdram, mem::gold_rule_byte)))
            hud::format_box_text(rdram, ctx, price_line, mem::training_screen_nothing_text, {});
        else
            hud::format_box_text(rdram, ctx, price_line, tab_text(rdram, 520), {price});
    } else {
        hud::format_box_text(rdram, ctx, cost_line, mem::training_screen_nothing_text, {});
        hud::format_box_text(rdram, ctx, price_line, mem::training_screen_nothing_text, {});
    }
    // The party record begins with the member pointers, 4 bytes each, so member 2 is read from
    // offset 8.
    const uint32_t member = mem_u32(rdram, mem_u32(rdram, mem::party_record) + 4u * mem_u8(rdram, self + mem::training_screen::member));
    hud::format_box_text(rdram, ctx, mem_u32(rdram, self + mem::training_screen::unspent_line), tab_text(rdram, 495),
                         {mem_u32(rdram, mem_u32(rdram, member + mem::character::experience) + mem::experience_record::spendable)});
}

// The alternate sheet is selected only while the children update and the normal one is put back
// afterwards. The effects run first, so the children are updated at their new positions.
GAME_FUNC(TrainingScreenUpdate) {
    const uint32_t self = abi::a0(ctx);
    select_sheet(rdram, ctx, mem::hud_alternate_sheet);
    abi::call(UpdateTimedEffects, rdram, ctx, self + mem::training_screen::effects, 1);
    // The result is kept in a local because another call follows before it can be returned.
    const uint32_t result = abi::call(WidgetUpdateChildren, rdram, ctx, self);
    select_sheet(rdram, ctx, mem::hud_normal_sheet);
    abi::ret(ctx, result);
}

// TrainingScreenSwitchPanel ignores a request while this word is nonzero.
GAME_FUNC(TrainingScreenIsBusy) { abi::ret(ctx, mem_u32(rdram, abi::a0(ctx) + mem::training_screen::running)); }

// Renews only the stored member index. The lines keep their old text until ScreenValueText runs.
GAME_FUNC(func_800323C4) { mem_u8(rdram, abi::a0(ctx) + mem::training_screen::member) = mem_u8(rdram, mem::shown_member); }

// Slides the next panel in for direction 0 and the previous one for any other value, wrapping at
// both ends, then brings the lines and the owner's highlight into step.
GAME_FUNC(TrainingScreenSwitchPanel) {
    const uint32_t self = abi::a0(ctx), direction = abi::a1(ctx) & 0xFFu;
    if (abi::call(TrainingScreenIsBusy, rdram, ctx, self) != 0) return;
    const uint32_t n = mem_u8(rdram, self + mem::training_screen::count), c = mem_u8(rdram, self + mem::training_screen::shown);
    // Stops here on an empty array, since the remainder by n below would divide by zero.
    if (n == 0) recomp::do_break(fn::TrainingScreenSwitchPanel);
    // Adding n keeps the unsigned sum from going below zero: with n = 2 and c = 0, going back
    // gives (0 + 2 - 1) % 2 = 1. With two panels both directions reach the same one and differ
    // only in the side it enters from.
    const uint32_t target = direction == 0 ? (c + n + 1) % n : (c + n - 1) % n;
    const int32_t shift = direction == 0 ? 140 : -140;
    const uint32_t in = tr_panel(rdram, self, target), out = tr_panel(rdram, self, c);
    // For direction 0 the new panel starts at 20 - 140 = -120 and moves to 20, while the old one
    // moves from 20 to 160. The other direction mirrors this, starting at 160 and pushing the old
    // panel to -120.
    mem_s16(rdram, in + mem::widget::x) = static_cast<int16_t>(20 - shift);
    tr_slide(rdram, ctx, self + mem::training_screen::effects, in + mem::widget::x, mem_s16(rdram, out + mem::widget::x));
    tr_slide(rdram, ctx, self + mem::training_screen::effects, out + mem::widget::x, mem_s16(rdram, out + mem::widget::x) + shift);
    // The index changes at once and not at the end of the slide, because the two calls below work
    // on the shown panel.
    mem_u8(rdram, self + mem::training_screen::shown) = static_cast<uint8_t>(target);
    abi::call(ScreenValueText, rdram, ctx, self);
    abi::call(TrainingScreenSyncOwner, rdram, ctx, self);
}

// Makes the owner's tab select the id highlighted here. The owner's current row gets its colour
// set again first, while it can still be reached as the highlighted one.
GAME_FUNC(TrainingScreenSyncOwner) {
    const uint32_t self = abi::a0(ctx);
    const uint32_t owner = owner_panel(rdram, self), mine = tr_shown(rdram, self);
    const uint32_t owner_list = mem_u32(rdram, owner + mem::list_panel::list);
    if (const uint32_t h = call_virtual(rdram, ctx, owner_list, 15, owner_list); h != 0) {
        call_game(rdram, ctx, virtual_slot(rdram, h, slot_set_colour).fn, {h, 130, 80, 80, 255});
        call_virtual(rdram, ctx, h, slot_update);
    }
    const uint32_t data = data_of(rdram, mem_u32(rdram, mine + mem::list_panel::list));
    // This value stands for no entry. It is passed on when the list is empty, since the highlight
    // index would then point at nothing.
    uint32_t id = 0xFFFF;
    if (mem_u16(rdram, data + mem::list_data::count) != 0) {
        const uint32_t row = mem_u32(rdram, mem_u32(rdram, data + mem::list_data::entries) + 4u * mem_u16(rdram, data + mem::list_data::highlight));
        id = mem_u16(rdram, row + mem::widget::half_5e);
    }
    abi::call(ListPanelSelectById, rdram, ctx, owner, id);
}

// Slot 11 of the shown panel runs first, because the sync and the lines read the highlight as that
// call leaves it.
GAME_FUNC(func_80032660) {
    const uint32_t self = abi::a0(ctx), panel = tr_shown(rdram, self);
    call_virtual(rdram, ctx, panel, 11, panel);
    abi::call(TrainingScreenSyncOwner, rdram, ctx, self);
    abi::call(ScreenValueText, rdram, ctx, self);
    abi::ret(ctx, 0);
}

// The counterpart for slot 12, with the same order of calls for the same reason.
GAME_FUNC(func_800326B8) {
    const uint32_t self = abi::a0(ctx), panel = tr_shown(rdram, self);
    call_virtual(rdram, ctx, panel, 12, panel);
    abi::call(TrainingScreenSyncOwner, rdram, ctx, self);
    abi::call(ScreenValueText, rdram, ctx, self);
    abi::ret(ctx, 0);
}

GAME_FUNC(func_80032710) {
    abi::call(TrainingScreenSwitchPanel, rdram, ctx, abi::a0(ctx), 0);
    abi::ret(ctx, 0);
}

GAME_FUNC(func_80032730) {
    abi::call(TrainingScreenSwitchPanel, rdram, ctx, abi::a0(ctx), 1);
    abi::ret(ctx, 0);
}

// A row without a rank widget gives no limit to offer up to: no offer is made.
GAME_FUNC(func_80032750) {
    // Takes the highlighted row and asks the character screen's shown tab to make the offer. That
    // tab is reached from the main window, by the same path TrainingConfirm takes, and not through
    // the stored owner.
    const uint32_t self = abi::a0(ctx), panel = tr_shown(rdram, self);
    abi::ret(ctx, 0);
    const uint32_t row = call_virtual(rdram, ctx, panel, mem::character_screen::slot_a, panel);
    if (row == 0) return;
    const uint32_t page = mem_u32(rdram, mem_u32(rdram, mem_u32(rdram, mem::smode_main_window) + mem::widget::class_data) + mem::paged_menu::party_page);
    const uint32_t screen = mem_u32(rdram, page + mem::party_page::character);
    const uint32_t target = mem_u32(rdram, screen + mem::character_screen::children + 4u * mem_u8(rdram, screen + mem::character_screen::shown));
    const uint32_t rank = call_virtual(rdram, ctx, row, 15, row);
    if (rank == 0) return;
    // The rank widget's number becomes the offer's limit. With a 5 there, SkillTrainingOffer
    // refuses a member whose rank is already 5 or more.
    call_virtual(rdram, ctx, target, mem::character_screen::slot_offer, mem_u16(rdram, row + mem::widget::half_5e), mem_u16(rdram, rank + mem::widget::half_5e));
    abi::ret(ctx, 0);
}

GAME_FUNC(func_800327FC) {
    const uint32_t panel = tr_shown(rdram, abi::a0(ctx));
    call_virtual(rdram, ctx, panel, 22, panel);
    abi::ret(ctx, 0);
}

// Also releases the trainer's skill and spell lists, which are globals and not fields of the
// screen, so they must not be used once it is gone.
GAME_FUNC(TrainingScreenDestroy) {
    const uint32_t self = abi::a0(ctx), flags = abi::a1(ctx);
    mem_u32(rdram, self + mem::widget::vtable) = mem::training_screen_vtable;
    if (const uint32_t skills = mem_u32(rdram, mem::trainer_skills); skills != 0) {
        abi::call(operator_delete, rdram, ctx, skills);
        // Clearing the pointer keeps a second destruction from freeing the list again.
        mem_u32(rdram, mem::trainer_skills) = 0;
    }
    if (const uint32_t spells = mem_u32(rdram, mem::trainer_spells); spells != 0) {
        // The entries are freed while the list that points to them still exists.
        abi::call(FreeSpellEntries, rdram, ctx, spells);
        abi::call(operator_delete, rdram, ctx, spells);
        // spell_in treats a zero list as holding nothing, so a later spell lookup finds no entry
        // instead of reading freed memory.
        mem_u32(rdram, mem::trainer_spells) = 0;
    }
    abi::call(DestroyTimedEffectList, rdram, ctx, self + mem::training_screen::effects, 2);
    // The base part goes last, after the screen's own effect list, and receives the caller's flags
    // unchanged.
    abi::call(WidgetGroupDestroy, rdram, ctx, self, flags);
}

}  // namespace game
