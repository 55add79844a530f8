// CharacterScreen: the tabbed block of the party page. One of up to four list panels (items,
// spells, skills, attributes) shows at a time in a fixed window; a switch slides the old one out
// and the new one in over 20 frames. After an experience award (screen kind 5) it also shows
// the award, the members who gained a level, the highlighted entry's cost and the shown
// member's unspent experience.
#include "characters/characters.h"
#include "libs/printf/printf.h"
#include "recomp/fatal.h"
#include "events/events.h"
#include "hud/hooks.h"
#include "hud/hud.h"
#include "screens/screens.h"
#include "screens/tabs_local.h"
#include "util/util.h"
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

// Keeps the panels in a packed children array but links only the shown one into the widget tree,
// joined by the one leaving during a slide. Setup builds the panels that suit the screen kind; a
// switch links the incoming panel, queues two timed effects on the panels' x and records the old
// panel as outgoing. The update advances those effects and unlinks the outgoing panel once they
// are done, and until then further switches are refused. Button methods act on the panel that the
// shown index names.
uint32_t cs_child(uint8_t* rdram, uint32_t self, uint32_t i) { return mem_u32(rdram, self + mem::character_screen::children + 4 * i); }

// The hooks get the screen in a0 and s3, as the patch points in the console code have it.
void cs_hook(uint8_t* rdram, recomp_context* ctx, const hooks::Hook<void(uint8_t*, recomp_context*)>& hook, uint32_t self) {
    SavedRegister s3(ctx, reg::s3, self);
    recomp::set_gpr32(ctx, reg::a0, self);
    hook(rdram, ctx);
}

// The box comes back unplaced and outside the widget tree, so the caller sets its position and
// adds it as a child. The cost and unspent lines start with a text of 0 and are filled by
// RefreshCharacterScreen.
uint32_t cs_box(uint8_t* rdram, recomp_context* ctx, uint32_t text, uint32_t size) {
    const uint32_t box = abi::call(TextBoxInit, rdram, ctx, abi::call(operator_new, rdram, ctx, mem::widget::size), text, size);
    call_game(rdram, ctx, virtual_slot(rdram, box, slot_set_colour).fn, {box, 130, 80, 80, 255});
    return box;
}

void cs_play(uint8_t* rdram, recomp_context* ctx, uint32_t id, float volume, uint32_t lifetime, uint32_t delay) {
    call_game(rdram, ctx, PlaySoundEffect, {mem::sound_manager, id, float_word(0.0f), float_word(volume), lifetime, delay});
}

// An entry that moves the s16 at `target` to `to` over the slide; the goal is read when the
// entry is made.
void cs_slide(uint8_t* rdram, recomp_context* ctx, uint32_t list, uint32_t target, int32_t to) {
    // InitTimedEffectA takes the address of the goal rather than its value, so the number has to
    // sit in game memory while the call runs.
    StackFrame goal(ctx, 8);
    mem_s16(rdram, goal.base()) = static_cast<int16_t>(to);
    const uint32_t effect = abi::call(operator_new, rdram, ctx, mem::timed_effect::size);
    call_game(rdram, ctx, InitTimedEffectA, {effect, target, goal.base(), mem::character_screen::slide_frames, mem::timing});
    abi::call(AddTimedEffect, rdram, ctx, list, effect);
}

// Panels are packed in the order they are added, so a tab index means different panels on
// different screen kinds: index 0 is items for kind 3 but spells for kind 5. The array has four
// places, and count must be zero before the first call.
void cs_add_panel(uint8_t* rdram, recomp_context* ctx, uint32_t self, uint32_t word, uint32_t panel) {
    mem_u32(rdram, self + word) = panel;
    const uint32_t n = mem_u8(rdram, self + mem::character_screen::count);
    mem_u32(rdram, self + mem::character_screen::children + 4 * n) = panel;
    mem_u8(rdram, self + mem::character_screen::count) = static_cast<uint8_t>(n + 1);
}

// Needs the award to be in each member's total already. A running y stacks the award line and the
// level lines below the title, while the cost and unspent lines have places of their own that do
// not depend on how many members rose.
void cs_award_texts(uint8_t* rdram, recomp_context* ctx, uint32_t self) {
    placed_image(rdram, ctx, self, 228, 5, 60);
    mem_u32(rdram, self + mem::character_screen::frame) = placed_image(rdram, ctx, self, 226, 0, 58);
    const uint32_t title = placed_image(rdram, ctx, self, 239, 0, 0);
    const int32_t width = static_cast<uint16_t>(call_virtual(rdram, ctx, title, slot_get_width));
    const int32_t height = static_cast<int32_t>(widget_height(rdram, ctx, title));
    // Centres the title on x 90 with its bottom edge at y 88: a title 40 wide and 20 high goes to
    // 70, 68.
    abi::call(WidgetSetPosition, rdram, ctx, title, s16_word(90 - (width >> 1)), s16_word(88 - height));
    int32_t y = mem_s16(rdram, title + mem::widget::y) + static_cast<int32_t>(widget_height(rdram, ctx, title)) + 4;

    const uint32_t award = mem_u32(rdram, mem::fight_reward);
    float amount = static_cast<float>(static_cast<int32_t>(award));
    // The conversion above is signed, so an award with the top bit set comes out negative, and
    // adding 2 to the 32nd restores its unsigned value: 0x80000000 gives -2147483648, then
    // 2147483648.
    if (static_cast<int32_t>(award) < 0) amount = amount + 4294967296.0f;
    const float scaled = amount * ld(rdram, mem::character_screen_award_factor);
    call_game(rdram, ctx, sprintf, {mem::text_buffer, tab_text(rdram, 491), static_cast<uint32_t>(recomp::trunc_w_s(scaled))});
    const uint32_t line = cs_box(rdram, ctx, mem::text_buffer, 400);
    abi::call(WidgetSetPosition, rdram, ctx, line, 20, s16_word(y));
    abi::call(WidgetSetTextSpan, rdram, ctx, line, 20, 150);
    call_virtual(rdram, ctx, self, slot_add_child, line);
    y += static_cast<int32_t>(widget_height(rdram, ctx, line)) + 4;

    // The member lines are built under the alternate sheet; the normal one is selected again after
    // the loop, before the cost and unspent boxes are made.
    select_sheet(rdram, ctx, mem::hud_alternate_sheet);
    const uint32_t p = mem_u32(rdram, mem::party_record);
    bool gained = false;
    for (uint32_t i = 0; i < mem_u8(rdram, p + mem::party::member_count); i++) {
        const uint32_t member = mem_u32(rdram, p + 4 * i);
        if (member == 0) continue;
        // Takes the award off for a moment to learn the level before it, then puts it back.
        // Unsigned wrap makes the negative: for 300 it adds 0xFFFFFED4, so a total of 1000 goes to
        // 700 and then returns to 1000. Nothing may leave the loop between the two calls, or the
        // member loses the experience.
        abi::call(AddTotalExperience, rdram, ctx, member, 0u - award);
        const uint32_t before = abi::call(GetLevel, rdram, ctx, member) & 0xFFFFu;
        abi::call(AddTotalExperience, rdram, ctx, member, award);
        const uint32_t after = abi::call(GetLevel, rdram, ctx, member) & 0xFFFFu;
        // A member who rose several levels at once still gets a single line.
        if (before >= after) continue;
        call_game(rdram, ctx, sprintf, {mem::text_buffer, tab_text(rdram, 492), mem_u32(rdram, member + mem::character::name)});
        const uint32_t box = cs_box(rdram, ctx, mem::text_buffer, 400);
        abi::call(WidgetSetPosition, rdram, ctx, box, 20, s16_word(y));
        abi::call(WidgetSetTextSpan, rdram, ctx, box, 20, 155);
        call_virtual(rdram, ctx, self, slot_add_child, box);
        y += static_cast<int32_t>(widget_height(rdram, ctx, box));
        gained = true;
    }
    // One sound plays however many members rose. The volume word is passed as stored, so it must
    // already hold float bits.
    if (gained)
        call_game(rdram, ctx, PlaySoundEffect,
                  {mem::sound_manager, mem::character_screen::level_sound, float_word(0.0f), mem_u32(rdram, mem::effect_volume), 300, 60});
    select_sheet(rdram, ctx, mem::hud_normal_sheet);

    const uint32_t cost = cs_box(rdram, ctx, 0, 20);
    mem_u32(rdram, self + mem::character_screen::cost_line) = cost;
    // The cost line ends at y 197 and the unspent line starts there: a height of 12 puts them at
    // 185 and 197.
    abi::call(WidgetSetPosition, rdram, ctx, cost, 20, s16_word(197 - static_cast<int32_t>(widget_height(rdram, ctx, cost))));
    call_virtual(rdram, ctx, self, slot_add_child, cost);
    const uint32_t unspent = cs_box(rdram, ctx, 0, 20);
    mem_u32(rdram, self + mem::character_screen::unspent_line) = unspent;
    abi::call(WidgetSetPosition, rdram, ctx, unspent, 20,
              s16_word(mem_s16(rdram, cost + mem::widget::y) + static_cast<int32_t>(widget_height(rdram, ctx, cost))));
    call_virtual(rdram, ctx, self, slot_add_child, unspent);
}

}  // namespace

// The order matters: Setup adds a child through the vtable, so the table must be this class's by
// then, and the effect list must be ready before a switch can queue a slide. Only the low byte of
// `first`, the tab to open on, is used.
GAME_FUNC(CharacterScreenInit) {
    const uint32_t self = abi::a0(ctx), companion = abi::a1(ctx), first = abi::a2(ctx) & 0xFFu;
    abi::call(WidgetGroupInit, rdram, ctx, self);
    mem_u32(rdram, self + mem::widget::vtable) = mem::character_screen_vtable;
    abi::call(InitTimedEffectList, rdram, ctx, self + mem::character_screen::effects, 8);
    abi::call(CharacterScreenSetup, rdram, ctx, self, companion, first);
    abi::ret(ctx, self);
}

GAME_FUNC(CharacterScreenSetup) {
    const uint32_t self = abi::a0(ctx), companion = abi::a1(ctx), first = abi::a2(ctx) & 0xFFu;
    cs_hook(rdram, ctx, hooks::hud::morva_note_character_screen, self);
    mem_u8(rdram, self + mem::character_screen::shown) = static_cast<uint8_t>(first);
    // cs_add_panel uses count as its write index, so it has to start from 0.
    mem_u8(rdram, self + mem::character_screen::count) = 0;
    for (uint32_t w : {mem::character_screen::items, mem::character_screen::spells, mem::character_screen::skills, mem::character_screen::attributes, mem::character_screen::outgoing}) mem_u32(rdram, self + w) = 0;
    mem_u8(rdram, self + mem::character_screen::member) = mem_u8(rdram, mem::shown_member);
    for (uint32_t i = 0; i < 4; i++) mem_u32(rdram, self + mem::character_screen::children + 4 * i) = 0;

    // The kind decides the tabs: 3 and 7 get all four, 6 gets only items, 4 gets spells and
    // skills, and any other kind, 5 included, gets spells, skills and attributes.
    const uint32_t kind = mem_u8(rdram, mem::screen_kind);
    const bool items = kind == 3 || kind == 7 || kind == 6;
    const bool spells_skills = kind != 6;
    const bool attributes = kind != 6 && kind != 4;
    if (items)
        cs_add_panel(rdram, ctx, self, mem::character_screen::items,
                     abi::call(ItemListPanelInit, rdram, ctx, abi::call(operator_new, rdram, ctx, mem::item_list::size),
                               mem_u32(rdram, mem::party_record) + mem::party::inventory, companion));
    if (spells_skills) {
        cs_add_panel(rdram, ctx, self, mem::character_screen::spells,
                     abi::call_at(rdram, ctx, fn::func_80038AE0, {abi::call(operator_new, rdram, ctx, mem::spells_panel::panel_size), 0}));
        cs_add_panel(rdram, ctx, self, mem::character_screen::skills,
                     abi::call(SkillsPanelInit, rdram, ctx, abi::call(operator_new, rdram, ctx, mem::skills_panel::panel_size), 0));
    }
    if (attributes)
        cs_add_panel(rdram, ctx, self, mem::character_screen::attributes,
                     abi::call(AttributesPanelInit, rdram, ctx, abi::call(operator_new, rdram, ctx, mem::attributes_panel::panel_size)));

    const uint32_t n = mem_u8(rdram, self + mem::character_screen::count);
    // Holds the requested tab to the last panel: tab 3 on kind 4, which has two panels, becomes 1.
    // Each kind adds at least one panel, so n - 1 does not drop below 0.
    if (mem_u8(rdram, self + mem::character_screen::shown) >= n) mem_u8(rdram, self + mem::character_screen::shown) = static_cast<uint8_t>(n - 1);
    const uint32_t shown = mem_u8(rdram, self + mem::character_screen::shown);
    abi::call(WidgetSetPosition, rdram, ctx, cs_child(rdram, self, shown), 160, 101);
    // Only the shown panel becomes a child; the rest wait in the array until a switch adds them.
    call_virtual(rdram, ctx, self, slot_add_child, cs_child(rdram, self, shown));
    for (uint32_t i = 0; i < n; i++) {
        const uint32_t c = cs_child(rdram, self, i);
        if (c == 0) continue;
        // This is 140, one window width, to the left of the resting x of 160.
        if (i != shown) abi::call(WidgetSetPosition, rdram, ctx, c, 20, 101);
        // Each panel is clipped to the same window, x 160 to 300 and y 101 to 205, so while two
        // panels slide only the parts inside it appear.
        mem_s16(rdram, c + mem::widget::clip_left) = 160;
        mem_s16(rdram, c + mem::widget::clip_right) = 300;
        mem_s16(rdram, c + mem::widget::clip_top) = 101;
        mem_s16(rdram, c + mem::widget::clip_bottom) = 205;
        // Hidden panels need this call too, since the screen's own update reaches only its
        // children.
        call_virtual(rdram, ctx, c, slot_update);
        abi::call(PanelLayoutEntries, rdram, ctx, mem_u32(rdram, c + mem::list_panel::list));
    }
    // Cleared before cs_award_texts fills them. On other kinds they stay 0, and
    // RefreshCharacterScreen returns before using them.
    for (uint32_t w : {mem::character_screen::frame, mem::character_screen::cost_line, mem::character_screen::unspent_line}) mem_u32(rdram, self + w) = 0;
    if (kind == 5) {
        cs_award_texts(rdram, ctx, self);
        abi::call(RefreshCharacterScreen, rdram, ctx, self);
    }
}

// Panels are taken out of the tree first and then destroyed through the children array, which also
// holds the hidden ones, so WidgetGroupDestroy does not meet them a second time. The award boxes
// are still children at that point and are left to it.
GAME_FUNC(func_80030B68) {
    const uint32_t self = abi::a0(ctx), flags = abi::a1(ctx);
    cs_hook(rdram, ctx, hooks::hud::morva_list_fix_entry_state, self);
    mem_u32(rdram, self + mem::widget::vtable) = mem::character_screen_vtable;
    if (mem_u32(rdram, self + mem::character_screen::outgoing) != 0) {
        abi::call(WidgetRemoveChild, rdram, ctx, self, mem_u32(rdram, self + mem::character_screen::outgoing));
        mem_u32(rdram, self + mem::character_screen::outgoing) = 0;
    }
    abi::call(WidgetRemoveChild, rdram, ctx, self, cs_child(rdram, self, mem_u8(rdram, self + mem::character_screen::shown)));
    for (uint32_t i = 0; i < mem_u8(rdram, self + mem::character_screen::count) && i < 4; i++)
        if (const uint32_t c = cs_child(rdram, self, i); c != 0) call_virtual(rdram, ctx, c, slot_destructor, 3);
    // The list lies inside the screen's own memory and gets 2, where the separately allocated
    // panels get 3.
    abi::call(DestroyTimedEffectList, rdram, ctx, self + mem::character_screen::effects, 2);
    abi::call(WidgetGroupDestroy, rdram, ctx, self, flags);
}

GAME_FUNC(func_800314CC) {
    const uint32_t self = abi::a0(ctx);
    select_sheet(rdram, ctx, mem::hud_alternate_sheet);
    abi::call(UpdateTimedEffects, rdram, ctx, self + mem::character_screen::effects, 1);
    // Nothing running while a panel is still marked outgoing means the slide has ended. The panel
    // is unlinked before the children update but not destroyed: it stays in the children array for
    // a later switch.
    if (mem_u32(rdram, self + mem::character_screen::running) == 0 && mem_u32(rdram, self + mem::character_screen::outgoing) != 0) {
        call_virtual(rdram, ctx, self, slot_remove_child, mem_u32(rdram, self + mem::character_screen::outgoing));
        mem_u32(rdram, self + mem::character_screen::outgoing) = 0;
    }
    const uint32_t result = abi::call(WidgetUpdateChildren, rdram, ctx, self);
    select_sheet(rdram, ctx, mem::hud_normal_sheet);
    abi::ret(ctx, result);
}

// Busy lasts until the update that unlinks the outgoing panel. With no such panel the raw
// `running` word is returned, so callers should test for non-zero rather than for 1.
GAME_FUNC(CharacterScreenIsBusy) {
    const uint32_t self = abi::a0(ctx);
    abi::ret(ctx, mem_u32(rdram, self + mem::character_screen::outgoing) != 0 ? 1u : mem_u32(rdram, self + mem::character_screen::running));
}

// Refreshes the hidden panels as well as the shown one, so a later switch does not bring in a
// panel still filled for the previous member. The experience code word also calls it after its
// gift.
GAME_FUNC(UpdateChildPanels) {
    const uint32_t self = abi::a0(ctx), member = abi::a1(ctx) & 0xFFu;
    cs_hook(rdram, ctx, hooks::hud::morva_list_fix_entry_state, self);
    mem_u8(rdram, self + mem::character_screen::member) = static_cast<uint8_t>(member);
    for (uint32_t i = 0; i < mem_u8(rdram, self + mem::character_screen::count) && i < 4; i++)
        if (const uint32_t c = cs_child(rdram, self, i); c != 0) call_virtual(rdram, ctx, c, mem::character_screen::slot_refresh, c);
}

// Starts a slide and returns at once; func_800314CC carries it through. A press during a slide is
// dropped without a sound. With a single panel the target equals the current one, so nothing
// moves, but the lines are still refreshed and the sound plays.
GAME_FUNC(CharacterScreenSwitchPanel) {
    const uint32_t self = abi::a0(ctx), direction = abi::a1(ctx) & 0xFFu;
    cs_hook(rdram, ctx, hooks::hud::morva_tabs_hide_fourth, self);
    if (abi::call(CharacterScreenIsBusy, rdram, ctx, self) != 0) return;
    const uint32_t n = mem_u8(rdram, self + mem::character_screen::count), c = mem_u8(rdram, self + mem::character_screen::shown);
    // Guards the remainder below against a zero divisor, with a break as a MIPS division check
    // raises.
    if (n == 0) {
        recomp::do_break(fn::CharacterScreenSwitchPanel);
    }
    // Adding n keeps the unsigned sum from passing below 0: on three panels, direction 1 from 0
    // gives (0 + 3 - 1) % 3 = 2, and direction 0 from 2 wraps to 0.
    const uint32_t target = direction == 0 ? (c + n + 1) % n : (c + n - 1) % n;
    const int32_t shift = direction == 0 ? 140 : -140;
    if (target != c) {
        const uint32_t in = cs_child(rdram, self, target), out = cs_child(rdram, self, c);
        // Direction 0 moves both panels right: the new one starts at 20 and ends at 160 while the
        // old one goes from 160 to 300. Direction 1 mirrors this, in from 300 and out to 20.
        mem_s16(rdram, in + mem::widget::x) = static_cast<int16_t>(160 - shift);
        cs_slide(rdram, ctx, self + mem::character_screen::effects, in + mem::widget::x, mem_s16(rdram, out + mem::widget::x));
        cs_slide(rdram, ctx, self + mem::character_screen::effects, out + mem::widget::x, mem_s16(rdram, out + mem::widget::x) + shift);
        call_virtual(rdram, ctx, self, slot_add_child, in);
        // Makes the screen busy until the slide ends and tells the update which child to remove.
        mem_u32(rdram, self + mem::character_screen::outgoing) = out;
        mem_u8(rdram, self + mem::character_screen::shown) = static_cast<uint8_t>(target);
    }
    // Has to follow the change of `shown`, because the highlighted row is read from the panel that
    // index names.
    abi::call(RefreshCharacterScreen, rdram, ctx, self);
    cs_play(rdram, ctx, mem::character_screen::switch_sound, 1.0f, 30, 0);
}

// Rewrites the cost and unspent lines from the current state. Other kinds leave at once, because
// those boxes are made only for kind 5.
GAME_FUNC(RefreshCharacterScreen) {
    const uint32_t self = abi::a0(ctx);
    if (mem_u8(rdram, mem::screen_kind) != 5) return;
    const uint32_t panel = cs_child(rdram, self, mem_u8(rdram, self + mem::character_screen::shown));
    const uint32_t cost_line = mem_u32(rdram, self + mem::character_screen::cost_line);
    const uint32_t row = call_virtual(rdram, ctx, panel, mem::character_screen::slot_a, panel);
    if (row == 0) {
        hud::format_box_text(rdram, ctx, cost_line, mem::character_screen_no_row_text, {});
    } else {
        const uint32_t cost = call_virtual(rdram, ctx, panel, mem::character_screen::slot_cost, mem_u16(rdram, row + mem::widget::half_5e), panel);
        // All ones is the panel's answer for an entry with no cost to print, so a text without a
        // number is shown instead.
        if (cost == 0xFFFFFFFFu)
            hud::format_box_text(rdram, ctx, cost_line, tab_text(rdram, 493), {});
        else
            hud::format_box_text(rdram, ctx, cost_line, tab_text(rdram, 494), {cost});
    }
    // Taken afresh from the global, so the unspent line follows a change of shown member even if
    // UpdateChildPanels has not run.
    mem_u8(rdram, self + mem::character_screen::member) = mem_u8(rdram, mem::shown_member);
    const uint32_t member = mem_u32(rdram, mem_u32(rdram, mem::party_record) + 4u * mem_u8(rdram, self + mem::character_screen::member));
    hud::format_box_text(rdram, ctx, mem_u32(rdram, self + mem::character_screen::unspent_line), tab_text(rdram, 495),
                         {mem_u32(rdram, mem_u32(rdram, member + mem::character::experience) + mem::experience_record::spendable)});
}

}  // namespace game

namespace game {

using namespace screens;
using namespace widgets;

// The button methods: Up, Down and C-down go to the shown panel, left and right switch panels;
// A makes a training offer only after an experience award (kind 5), with no rank limit.
namespace {
// `shown` changes as soon as a switch starts, so during a slide the buttons already act on the
// incoming panel.
uint32_t cs_shown_panel(uint8_t* rdram, uint32_t self) {
    return mem_u32(rdram, self + mem::character_screen::children + 4u * mem_u8(rdram, self + mem::character_screen::shown));
}
}  // namespace

GAME_FUNC(func_80031950) {
    const uint32_t self = abi::a0(ctx), panel = cs_shown_panel(rdram, self);
    call_virtual(rdram, ctx, panel, 11, panel);
    // The panel may now highlight another row, so the cost line is worked out again.
    abi::call(RefreshCharacterScreen, rdram, ctx, self);
    abi::ret(ctx, 0);
}

GAME_FUNC(func_800319A0) {
    const uint32_t self = abi::a0(ctx), panel = cs_shown_panel(rdram, self);
    call_virtual(rdram, ctx, panel, 12, panel);
    abi::call(RefreshCharacterScreen, rdram, ctx, self);
    abi::ret(ctx, 0);
}

// Direction 0 goes to the next index, with the new panel entering from the left.
GAME_FUNC(func_800319F0) {
    abi::call(CharacterScreenSwitchPanel, rdram, ctx, abi::a0(ctx), 0);
    abi::ret(ctx, 0);
}

// Direction 1 goes to the previous index, with the new panel entering from the right.
GAME_FUNC(func_80031A10) {
    abi::call(CharacterScreenSwitchPanel, rdram, ctx, abi::a0(ctx), 1);
    abi::ret(ctx, 0);
}

GAME_FUNC(func_80031A30) {
    const uint32_t self = abi::a0(ctx), panel = cs_shown_panel(rdram, self);
    const uint32_t row = call_virtual(rdram, ctx, panel, mem::character_screen::slot_a, panel);
    // With no highlighted row there is no entry to offer. The half_5e passed on is the same value
    // that RefreshCharacterScreen uses to ask for the cost.
    if (row != 0 && mem_u8(rdram, mem::screen_kind) == 5)
        call_virtual(rdram, ctx, panel, mem::character_screen::slot_offer, mem_u16(rdram, row + mem::widget::half_5e), 255);
    abi::ret(ctx, 0);
}

// Unlike the methods for slots 11 and 12, this one does not refresh the award lines afterwards.
GAME_FUNC(func_80031ACC) {
    const uint32_t panel = cs_shown_panel(rdram, abi::a0(ctx));
    call_virtual(rdram, ctx, panel, 22, panel);
    abi::ret(ctx, 0);
}

}  // namespace game
