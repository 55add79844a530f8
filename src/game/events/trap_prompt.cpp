// The prompt of a trapped map object (a container or a trap object): a window telling how
// dangerous the trap is, with "disarm" and "leave". Disarming tests the party's skill against
// the trap's level: success makes the trap harmless and lets the object act when its message
// closes (the container opens, the trap object sets its flag); failure sets it off and hurts
// every living party member, never below 1 point.
#include "characters/characters.h"
#include "events/local.h"
#include "flags/flags.h"
#include "heap/heap.h"
#include "libs/memory/memory.h"
#include "libs/printf/printf.h"
#include "random/random.h"
#include "widgets/text_data.h"
#include "widgets/widget_call.h"
#include "widgets/widgets.h"
#include "memory/memory.h"

namespace game {

using namespace events;

namespace {

// The object whose prompt is in play, or 0. BuildTextListScreen stores it, the callbacks read it,
// and after a disarm it stays set until TrapMessageClose has let the object act.
uint32_t prompt_object(uint8_t* rdram) { return mem_u32(rdram, mem::trap_object); }
uint32_t trap_of(uint8_t* rdram, recomp_context* ctx, uint32_t object) {
    return abi::call(ObjectTrapRecord, rdram, ctx, object);
}
uint16_t object_kind(uint8_t* rdram, uint32_t object) { return mem_u16(rdram, object + mem::map_object::kind); }

// A trap record made harmless; its level before.
uint16_t spend_trap(uint8_t* rdram, uint32_t record) {
    if (record == 0) return 0;
    // Read before the level is cleared below, because TrapSprung still needs the old level to work
    // out the damage.
    const uint16_t level = mem_u16(rdram, record + mem::trap_record::level);
    mem_u16(rdram, record + mem::trap_record::state) = trap_spent;
    mem_u16(rdram, record + mem::trap_record::level) = 0;
    return level;
}

void put_colour(uint8_t* rdram, uint32_t at, const uint8_t (&c)[4]) {
    for (uint32_t k = 0; k < 4; k++) mem_u8(rdram, at + k) = c[k];
}

// A text label holding common text n, as an entry of the prompt window.
uint32_t prompt_entry(uint8_t* rdram, recomp_context* ctx, uint32_t window, uint32_t n, uint32_t callback) {
    const uint32_t text = common_text(rdram, n);
    const uint32_t label = abi::call(operator_new, rdram, ctx, mem::widget::size);
    abi::call(TextLabelInit, rdram, ctx, label, text, abi::call(strlen, rdram, ctx, text) + 1);
    // With callback 0 the label keeps what TextLabelInit gave it; the leave entry relies on this,
    // since it names no action of its own.
    if (callback != 0) mem_u32(rdram, label + mem::widget::a_callback) = callback;
    abi::call_at(rdram, ctx, fn::ScreenListAdd, {window, label});
    return label;
}

int32_t text_width(uint8_t* rdram, recomp_context* ctx, uint32_t text) {
    return static_cast<int32_t>(abi::call(FontTextWidth, rdram, ctx, mem_u32(rdram, mem::game_font_pointer), text, float_word(1.0f)));
}

}  // namespace

// The record lies inside the object, at an offset that depends on the kind, so writes through the
// result change the object itself. Other kinds give 0, which callers must test before reading.
GAME_FUNC(ObjectTrapRecord) {
    const uint32_t object = abi::a0(ctx);
    const uint16_t kind = object_kind(rdram, object);
    abi::ret(ctx, kind == kind_trap ? object + mem::map_object_exit::messages : kind == kind_container ? object + mem::map_object_container::messages : 0);
}

// An object of another kind has no trap record: its prompt reads level 0.
GAME_FUNC(BuildTextListScreen) {
    const uint32_t object = abi::a0(ctx);
    // Stored for the callbacks, which take the object from here and not from an argument.
    mem_u32(rdram, mem::trap_object) = object;
    const uint32_t record = trap_of(rdram, ctx, object);
    const uint16_t level = record == 0 ? 0 : mem_u16(rdram, record + mem::trap_record::level);
    // Levels 0 to 2 read as low, 3 to 5 as middle and 6 upward as high; level 5 fails the first
    // test, passes the second and gets the middle text.
    const uint32_t level_text = level < 3 ? text_level_low : level < 6 ? text_level_middle : text_level_high;
    // Formatted into the shared text buffer first, because the window layout below takes its text
    // from there.
    call_game(rdram, ctx, sprintf,
              {mem::text_buffer, common_text(rdram, text_trap_format), common_text(rdram, level_text)});

    StackFrame frame(ctx, 8);
    const uint32_t colour = frame.base();
    put_colour(rdram, colour, trap_window_colour);
    const uint32_t window = abi::call(operator_new, rdram, ctx, trap_window_size);
    abi::call_at(rdram, ctx, fn::ItemWindowLayout,
            {window, 2, mem::text_buffer, trap_window_width, colour, colour, 1, 10, 0});
    prompt_entry(rdram, ctx, window, text_disarm, fn::TrapTryDisarm);
    prompt_entry(rdram, ctx, window, text_leave, 0);
    abi::call_at(rdram, ctx, fn::CentreScreenWidgets, {window});
    abi::call(WidgetListAppend, rdram, ctx, windows_of(rdram), window);
}

// Action of the disarm entry. A nonzero check result means success and leads to TrapDisarmed, zero
// leads to TrapSprung; with no prompt object neither runs.
GAME_FUNC(TrapTryDisarm) {
    if (const uint32_t object = prompt_object(rdram); object != 0) {
        const uint32_t record = trap_of(rdram, ctx, object);
        const uint32_t level = record == 0 ? 0 : mem_u8(rdram, record + mem::trap_record::level_byte);
        if (abi::call_at(rdram, ctx, fn::MechanicCheckAtLeast, {party_of(rdram), level}) != 0)
            abi::call(TrapDisarmed, rdram, ctx);
        else
            abi::call(TrapSprung, rdram, ctx);
    }
    abi::ret(ctx, 0);
}

GAME_FUNC(TrapDisarmed) {
    StackFrame frame(ctx, 8);
    const uint32_t text_colour = frame.base(), box_colour = frame.base() + 4;
    put_colour(rdram, text_colour, trap_text_colour);
    put_colour(rdram, box_colour, trap_box_colour);
    const uint32_t box = abi::call_at(rdram, ctx, fn::NewTextWidget,
                                 {common_text(rdram, text_disarmed), trap_message_width, text_colour, box_colour});
    // Both buttons close the message through TrapMessageClose, which is where the object gets to
    // act and the prompt object is cleared.
    mem_u32(rdram, box + mem::widget::a_callback) = fn::TrapMessageClose;
    mem_u32(rdram, box + mem::widget::b_callback) = fn::TrapMessageClose;
    mem_u32(rdram, box + mem::field_message_box::word_30) = 0;
    mem_u32(rdram, box + mem::field_message_box::word_34) = 0;
    mem_u32(rdram, mem::map_object_message_box) = box;
    // The trap is spent now, but the prompt object is kept because TrapMessageClose still needs
    // it.
    if (const uint32_t object = prompt_object(rdram); object != 0) spend_trap(rdram, trap_of(rdram, ctx, object));
}

// A container's message closes plainly and its prompt is over at once; a trap object's
// message closing lets the object act.
GAME_FUNC(TrapSprung) {
    // Must not be 0: TrapTryDisarm calls this after it has found a prompt object, and another
    // caller has to ensure the same.
    const uint32_t object = prompt_object(rdram);
    const uint16_t level = spend_trap(rdram, trap_of(rdram, ctx, object));
    const uint16_t kind = object_kind(rdram, object);
    if (kind == kind_container) abi::call_at(rdram, ctx, fn::BreakContainer, {object, mem_u32(rdram, mem::current_map)});
    const uint32_t box = abi::call(TrapDamageParty, rdram, ctx, static_cast<uint32_t>(static_cast<int16_t>(level)),
                                   common_text(rdram, text_damage_heading));
    if (box == 0) return;
    const uint32_t close = kind == kind_trap ? fn::TrapMessageClose : fn::CloseFieldMessage;
    mem_u32(rdram, box + mem::widget::a_callback) = close;
    mem_u32(rdram, box + mem::widget::b_callback) = close;
    if (kind != kind_trap) mem_u32(rdram, mem::trap_object) = 0;
}

// Every living member takes (1d4) x level, at least 1 (a first roll times the level below 2
// deals 1), and keeps at least 1 point; the message lists each with the damage.
GAME_FUNC(TrapDamageParty) {
    const int32_t level = static_cast<int16_t>(abi::a0(ctx));
    const uint32_t heading = abi::a1(ctx);
    // One frame holds the line being written and two message buffers of equal size, which take
    // turns as the message grows.
    StackFrame frame(ctx, trap_line_size + 2 * trap_message_size);
    const uint32_t line = frame.base();
    uint32_t text = line + trap_line_size, spare = text + trap_message_size;
    // Starts empty so the box still gets a valid string when there is no heading and no member
    // adds a line.
    mem_u8(rdram, text) = 0;
    int32_t widest = 0;
    uint32_t lines = 0;
    if (heading != 0) {
        widgets::copy_text(rdram, text, trap_message_size, heading, widgets::Copy::plain);
        widest = text_width(rdram, ctx, heading);
        lines = 1;
    }
    const uint32_t party = party_of(rdram);
    for (uint32_t slot = 0; slot < mem::party::member_slots; slot++) {
        const uint32_t member = mem_u32(rdram, party + mem::party::members + 4 * slot);
        if (member == 0 || abi::call(IsDead, rdram, ctx, member) != 0) continue;
        // The first roll decides between 1 point and a second, separate roll that sets the damage.
        // At level 1 a first roll of 1 deals 1, while a 3 leads to a new roll of 1 to 4; at level
        // 3 a second roll of 2 deals 6. A level of 0 or less deals 1.
        const int32_t first = static_cast<int32_t>(abi::call(RollDice, rdram, ctx, 1, 4) & 0xFFFF);
        int32_t damage = 1;
        if (first * level >= 2)
            damage = static_cast<int16_t>(static_cast<int32_t>(abi::call(RollDice, rdram, ctx, 1, 4) & 0xFFFF) * level);
        const uint32_t stats = mem_u32(rdram, member + mem::character::stats);
        const int32_t now = static_cast<int32_t>(abi::call(GetStat, rdram, ctx, stats, stat_hit_points));
        // Damage that would reach 0 is cut to leave 1 point. With 10 points, damage 6 gives -6;
        // with 4 points it gives 1 - 4 = -3, though the message line still shows 6.
        const int32_t delta = damage < now ? -damage : 1 - now;
        abi::call(AddStatDelta, rdram, ctx, stats, stat_hit_points, static_cast<uint32_t>(delta));
        call_game(rdram, ctx, sprintf,
                  {line, common_text(rdram, text_damage_line), mem_u32(rdram, member + mem::character::name),
                   static_cast<uint32_t>(damage)});
        const int32_t w = text_width(rdram, ctx, line);
        if (w > widest) widest = w;
        if (lines == 0) {
            widgets::copy_text(rdram, text, trap_message_size, line, widgets::Copy::plain);
        } else {
            // Joins the text so far and the new line into the other buffer, since sprintf must not
            // write over a string it is reading; the two then swap roles.
            call_game(rdram, ctx, sprintf, {spare, mem::trap_join_format, text, line});
            const uint32_t joined = spare;
            spare = text;
            text = joined;
        }
        lines++;
    }
    const uint32_t v = trap_text_colour[0];
    // The box is sized from the widest line and the line count, so a heading and three hurt
    // members give four lines. The first text colour component fills three colour arguments.
    const uint32_t box = abi::call_at(rdram, ctx, fn::FinishTextWidget,
                                 {text, static_cast<uint32_t>(widest) + box_pad_x, lines * trap_line_height + box_pad_y, v,
                                  v, v, trap_text_colour[3], trap_box_colour[0], trap_box_colour[1], trap_box_colour[2],
                                  trap_box_colour[3], 1});
    mem_u32(rdram, mem::map_object_message_box) = box;
    if (box != 0) {
        mem_u32(rdram, box + mem::field_message_box::word_30) = 0;
        mem_u32(rdram, box + mem::field_message_box::word_34) = 0;
    }
    abi::ret(ctx, box);
}

// Button callback that gets the box as its second argument. It serves a disarmed trap of either
// kind and a trap object that has gone off.
GAME_FUNC(TrapMessageClose) {
    const uint32_t box = abi::a1(ctx);
    abi::call(WidgetSetState, rdram, ctx, box, state_closing);
    mem_u32(rdram, mem::map_object_message_box) = 0;
    if (const uint32_t object = prompt_object(rdram); object != 0) {
        if (object_kind(rdram, object) == kind_trap)
            abi::call_at(rdram, ctx, fn::SetGameFlag, {mem_u16(rdram, object + mem::map_object_exit::trap_flag), 1});
        // Called after the flag write, so the handler runs with that done, and before the prompt
        // object is cleared.
        abi::call_at(rdram, ctx, fn::CallObjectHandler, {object, handler_any_key, 0});
        mem_u32(rdram, mem::trap_object) = 0;
    }
    abi::ret(ctx, 0);
}

}  // namespace game
