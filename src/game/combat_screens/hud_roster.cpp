// The combat HUD's roster: one portrait per listed combatant, one frame slot per entry, and
// the events of the fight that move a portrait into a frame (entering), put an overlay over
// it (leaving, beaten, skipped) or let an arriving foe take the frame of one that is out.
#include "combat/combat.h"
#include "combat_screens/local.h"
#include "gfx/gfx.h"
#include "heap/heap.h"
#include "combat_screens/hooks.h"
#include "util/util.h"
#include "widgets/widget_call.h"
#include "widgets/widgets.h"
#include "memory/memory.h"

namespace game {

using namespace combat_screens;
using namespace combat_screens::hud;

namespace {

// Goes from combatant id to picture in two steps: the entity table gives the picture's number, and
// the bundle gives the image.
uint32_t roster_picture(uint8_t* rdram, recomp_context* ctx, uint32_t id) {
    const uint32_t picture = abi::call(GetIdImage, rdram, ctx, mem_u32(rdram, mem::entity_table), id & 0xFFFFu);
    return abi::call(LoadBundleImage, rdram, ctx, picture);
}

// Room for one more animation: a list that is full (or missing) runs none.
bool effects_have_room(uint8_t* rdram) {
    const uint32_t list = mem_u32(rdram, mem::hud_effects);
    // The missing list is ruled out first, since the two counts are read through its address.
    return list != 0 && mem_s32(rdram, list + mem::timed_effect_list::count) < mem_s32(rdram, list + mem::timed_effect_list::capacity);
}

// A ramp built in place (ShortLerpEffect on an s16, ByteLerpEffect on a u8). A list with no
// room would drop it and the field would never move: the field then takes its end value now.
void add_ramp(uint8_t* rdram, recomp_context* ctx, uint32_t cls, uint32_t field, float duration, float start,
              float end) {
    if (!effects_have_room(rdram)) {
        // The class also tells the field's width: the byte ramp writes one byte and the short ramp
        // two, so the class has to match the field or its neighbour is overwritten.
        if (cls == mem::class_byte_ramp)
            mem_u8(rdram, field) = float_byte(end);
        else
            mem_s16(rdram, field) = static_cast<int16_t>(recomp::trunc_w_s(end));
        return;
    }
    const uint32_t e = abi::call(operator_new, rdram, ctx, ramp_size);
    st(rdram, e + mem::timed_effect::elapsed, 0.0f);
    st(rdram, e + mem::timed_effect::duration, duration);
    mem_u32(rdram, e + mem::timed_effect::class_table) = cls;
    // The effect keeps the address of the field, so whatever holds the field must stay in place
    // while the ramp runs.
    mem_u32(rdram, e + mem::timed_effect::target) = field;
    st(rdram, e + mem::timed_effect::ramp_start, start);
    st(rdram, e + mem::timed_effect::ramp_end, end);
    abi::call(AddTimedEffect, rdram, ctx, mem_u32(rdram, mem::hud_effects), e);
}

// A curve toward the value of a goal field. A full list destroys it at once, which leaves the
// field at the goal; without a list the field takes the goal directly.
void add_curve(uint8_t* rdram, recomp_context* ctx, GameFunction init, uint32_t field, uint32_t goal, uint32_t table) {
    const uint32_t list = mem_u32(rdram, mem::hud_effects);
    if (list == 0) {
        mem_u16(rdram, field) = mem_u16(rdram, goal);
        return;
    }
    const uint32_t e = abi::call(operator_new, rdram, ctx, curve_size);
    // Unlike add_ramp, which passes start and end as numbers, this hands over the address of the
    // goal field.
    call_game(rdram, ctx, init, {e, field, goal, curve_frames, table});
    abi::call(AddTimedEffect, rdram, ctx, list, e);
}

// The four moves that take a widget to a slot's content box.
void glide(uint8_t* rdram, recomp_context* ctx, uint32_t w, uint32_t slot) {
    // The ramp starts from where the widget is now, so a widget sent elsewhere in mid-move carries
    // on from there without a jump.
    add_ramp(rdram, ctx, mem::class_short_ramp, w + mem::widget::x, ld(rdram, mem::hud_move_duration),
             static_cast<float>(mem_s16(rdram, w + mem::widget::x)), static_cast<float>(mem_s16(rdram, slot + mem::combat_hud_slot::x)));
    add_curve(rdram, ctx, InitTimedEffectA, w + mem::widget::y, slot + mem::combat_hud_slot::y, mem::hud_curve_move);
    add_curve(rdram, ctx, func_800CC9D0, w + mem::widget::width, slot + mem::combat_hud_slot::width, mem::timing);
    add_curve(rdram, ctx, func_800CC9D0, w + mem::widget::height, slot + mem::combat_hud_slot::height, mem::timing);
}

// Whether a widget already has a slot's content box.
bool in_box(uint8_t* rdram, uint32_t w, uint32_t slot) {
    return mem_s16(rdram, w + mem::widget::x) == mem_s16(rdram, slot + mem::combat_hud_slot::x) && mem_s16(rdram, w + mem::widget::y) == mem_s16(rdram, slot + mem::combat_hud_slot::y) &&
           mem_u16(rdram, w + mem::widget::width) == mem_u16(rdram, slot + mem::combat_hud_slot::width) &&
           mem_u16(rdram, w + mem::widget::height) == mem_u16(rdram, slot + mem::combat_hud_slot::height);
}

uint8_t state_of(uint8_t* rdram, uint32_t e) { return mem_u8(rdram, e + mem::combat_hud_entry::state); }

// The first entry for which `pick` holds, 0 when none.
template <typename Pick>
uint32_t find_entry(uint8_t* rdram, Pick pick) {
    // Goes in roster order, so among equal matches the lowest index wins. Callers treat 0 as no
    // match.
    for (uint32_t i = 0; i < count(rdram); i++) {
        const uint32_t e = entry_at(rdram, i);
        if (pick(e)) return e;
    }
    return 0;
}

void move_to(uint8_t* rdram, recomp_context* ctx, uint32_t s, uint32_t entry) {
    abi::call(CombatHudMoveToSlot, rdram, ctx, s, entry);
}

}  // namespace

// Makes an image widget with one extra word, `shown`, which HudImageRender checks before it draws.
// A parent of 0 leaves the new widget unattached.
GAME_FUNC(HudImageCreate) {
    const uint32_t parent = abi::a0(ctx), picture = abi::a1(ctx), x = abi::a2(ctx), y = abi::a3(ctx);
    const uint32_t shown = abi::arg(rdram, ctx, 4);
    const uint32_t w = abi::call(operator_new, rdram, ctx, mem::hud_image::size);
    abi::call(ImageWidgetInit, rdram, ctx, w, picture);
    // Written after ImageWidgetInit, so that the base set-up cannot replace the table of the
    // derived widget.
    mem_u32(rdram, w + mem::widget::vtable) = mem::hud_image_vtable;
    mem_u32(rdram, w + mem::hud_image::shown) = shown;
    abi::call(WidgetSetPosition, rdram, ctx, w, x, y);
    if (parent != 0) widgets::call_virtual(rdram, ctx, parent, widgets::slot_add_child, w);
    abi::ret(ctx, w);
}

// An id of 0 makes a portrait without a picture, which CombatHudEnter can fill in later. The state
// byte is not touched here.
GAME_FUNC(CombatHudInitEntry) {
    const uint32_t entry = abi::a0(ctx), id = abi::a1(ctx) & 0xFFFFu, party = abi::a3(ctx);
    const uint32_t picture = id != 0 ? roster_picture(rdram, ctx, id) : 0;
    // Portraits start at (160, 120) and stay there until a move to a slot glides them to a frame.
    const uint32_t portrait = call_game(rdram, ctx, HudImageCreate, {mem_u32(rdram, mem::field_busy_extra), picture, 160, 120, 1});
    mem_u32(rdram, entry + mem::combat_hud_entry::party) = party;
    mem_u32(rdram, entry + mem::combat_hud_entry::portrait) = portrait;
    mem_u16(rdram, entry + mem::combat_hud_entry::id) = static_cast<uint16_t>(id);
    mem_u8(rdram, entry + mem::combat_hud_entry::index) = not_entered;
    // This value is how CombatHudPlaceEntries recognises an entry that still needs a frame.
    mem_u8(rdram, entry + mem::combat_hud_entry::slot) = no_slot;
    abi::ret(ctx, 0);
}

// Fills slot k and makes its frame image. The frame sits at (x, y), while the slot stores the
// content box inside it, which portraits and overlays move to.
GAME_FUNC(CombatHudInitSlot) {
    const uint32_t k = abi::a0(ctx) & 0xFFFFu, parent = abi::a1(ctx);
    // The low halves are widened with their sign, so negative positions and offsets survive.
    const int32_t x = static_cast<int16_t>(abi::a2(ctx)), y = static_cast<int16_t>(abi::a3(ctx));
    const int32_t inset = static_cast<int16_t>(abi::arg(rdram, ctx, 4));
    const uint32_t picture = abi::arg(rdram, ctx, 5);
    const uint32_t width = abi::arg(rdram, ctx, 6) & 0xFFFFu, height = abi::arg(rdram, ctx, 7) & 0xFFFFu;
    const uint32_t side = abi::arg(rdram, ctx, 8);
    const int32_t extra = static_cast<int16_t>(abi::arg(rdram, ctx, 9));
    const uint32_t shown = abi::arg(rdram, ctx, 10);
    const uint32_t slot = slot_at(rdram, k);
    mem_u32(rdram, slot + mem::combat_hud_slot::free) = 1;
    // For the first party frame this gives 270 + 2 + 2 = 274, and 18 + 2 = 20 below. A big foe
    // frame has no extra: 21 + 2 = 23.
    mem_s16(rdram, slot + mem::combat_hud_slot::x) = static_cast<int16_t>(x + inset + extra);
    mem_s16(rdram, slot + mem::combat_hud_slot::y) = static_cast<int16_t>(y + inset);
    mem_u16(rdram, slot + mem::combat_hud_slot::width) = static_cast<uint16_t>(width);
    mem_u16(rdram, slot + mem::combat_hud_slot::height) = static_cast<uint16_t>(height);
    mem_u32(rdram, slot + mem::combat_hud_slot::side) = side;
    mem_u32(rdram, slot + mem::combat_hud_slot::reserved) = 0;
    const uint32_t image = abi::call(LoadBundleImage, rdram, ctx, picture);
    mem_u32(rdram, slot + mem::combat_hud_slot::frame) = call_game(rdram, ctx, HudImageCreate,
                                                {parent, image, static_cast<uint32_t>(x), static_cast<uint32_t>(y), shown});
    abi::ret(ctx, 0);
}

// Lays the slots out in a fixed order: party members, two reserved party slots, then foes. With 3
// members and 5 foes there are 10 slots: 0-2 party, 3-4 reserved, 5-9 foes. CombatHudFreeSlot
// searches in this order, so it also decides which frame is filled first.
GAME_FUNC(CombatHudMakeSlots) {
    const uint32_t parent = abi::a0(ctx), foes = abi::a1(ctx) & 0xFFu, members = abi::a2(ctx) & 0xFFu;
    const uint32_t n = (members + 2 + foes) & 0xFFu;
    const uint32_t array = call_game(rdram, ctx, HeapAlloc, {n * mem::combat_hud_slot::size, 0, 0});
    abi::call(memset, rdram, ctx, array, 0, n * mem::combat_hud_slot::size);
    // Stored before the first slot is made, because CombatHudInitSlot gets only an index and looks
    // its slot up through slot_at.
    mem_u32(rdram, mem::hud_slots) = array;
    uint32_t k = 0;
    int32_t y = 18;
    const auto make = [&](int32_t x, int32_t at_y, uint32_t inset, uint32_t picture, uint32_t w, uint32_t h,
                          uint32_t side, uint32_t extra, uint32_t shown) {
        call_game(rdram, ctx, CombatHudInitSlot,
                  {k++, parent, static_cast<uint32_t>(x), static_cast<uint32_t>(at_y), inset, picture, w, h, side,
                   extra, shown});
    };
    // Frames are 28 apart: 18, 46 and 74 for three members. y is not reset, so the reserved pair
    // continues below at 102 and 130.
    for (uint32_t i = 0; i < members; i++, y += 28) make(270, y, 2, picture_big_frame, 23, 23, side_party, 2, 1);
    for (uint32_t i = 0; i < 2; i++, y += 28) {
        make(270, y, 2, picture_big_frame, 23, 23, side_party, 2, 0);
        // k has already moved on, so k - 1 is the slot just made. The flag hides it from
        // CombatHudFreeSlot and keeps it for a combatant that was not listed; its frame stays
        // hidden until then.
        mem_u32(rdram, slot_at(rdram, k - 1) + mem::combat_hud_slot::reserved) = 1;
    }
    y = 18;
    // The first four foes get big frames and the others small ones in two columns. With 10 foes
    // the big ones end at y = 102, four small ones stand at x = 21 from y = 130 to 166, and the
    // last two at x = 35, y = 130 and 142.
    const uint32_t big = foes < 4 ? foes : 4;
    for (uint32_t i = 0; i < big; i++, y += 28) make(21, y, 2, picture_big_frame, 23, 23, side_foe, 0, 1);
    const uint32_t rest = foes - big, first_column = rest < 4 ? rest : 4;
    const int32_t small_top = y;
    for (uint32_t i = 0; i < first_column; i++, y += 12) make(21, y, 1, picture_small_frame, 11, 10, side_foe, 0, 1);
    y = small_top;
    // The second column takes all that remain, with no limit of its own.
    for (uint32_t i = first_column; i < rest; i++, y += 12) make(35, y, 1, picture_small_frame, 11, 10, side_foe, 0, 1);
    abi::ret(ctx, 0);
}

// Returns the first slot of the side that is neither taken nor reserved, else no_slot. It claims
// nothing: the slot stays free until CombatHudMoveToSlot takes it, so the two calls belong
// together.
GAME_FUNC(CombatHudFreeSlot) {
    const uint32_t side = abi::a0(ctx);
    for (uint32_t i = 0; i < count(rdram); i++) {
        const uint32_t s = slot_at(rdram, i);
        if (mem_u32(rdram, s + mem::combat_hud_slot::side) == side && mem_u32(rdram, s + mem::combat_hud_slot::free) != 0 &&
            mem_u32(rdram, s + mem::combat_hud_slot::reserved) == 0)
            return abi::ret(ctx, i);
    }
    abi::ret(ctx, no_slot);
}

// Claims the slot for the entry, shows its frame and starts the glide. The slot the entry held
// before is not marked free again.
GAME_FUNC(CombatHudMoveToSlot) {
    const uint32_t s = abi::a0(ctx) & 0xFFu, entry = abi::a1(ctx);
    // A slot index outside the roster names no slot: nothing moves.
    if (s >= count(rdram)) return abi::ret(ctx, 0);
    const uint32_t slot = slot_at(rdram, s);
    mem_u32(rdram, slot + mem::combat_hud_slot::free) = 0;
    mem_u8(rdram, entry + mem::combat_hud_entry::slot) = static_cast<uint8_t>(s);
    const uint32_t frame = mem_u32(rdram, slot + mem::combat_hud_slot::frame);
    if (frame != 0) mem_u32(rdram, frame + mem::hud_image::shown) = 1;
    // Ends the reservation, so the next combatant that was not listed gets the other reserved
    // slot.
    mem_u32(rdram, slot + mem::combat_hud_slot::reserved) = 0;
    // Both pictures get the same moves, so an overlay travels with its portrait. Either may be
    // missing.
    for (uint32_t field : {mem::combat_hud_entry::portrait, mem::combat_hud_entry::overlay}) {
        const uint32_t w = mem_u32(rdram, entry + field);
        if (w != 0) glide(rdram, ctx, w, slot);
    }
    abi::ret(ctx, 0);
}

// Gives a frame to listed entries that have none. Spare and already placed entries are passed
// over, so a second call does not move anyone who has a frame.
GAME_FUNC(CombatHudPlaceEntries) {
    for (uint32_t i = 0; i < count(rdram); i++) {
        const uint32_t e = entry_at(rdram, i);
        if (mem_u8(rdram, e + mem::combat_hud_entry::slot) != no_slot || state_of(rdram, e) == st_spare) continue;
        // The side is the party flag flipped: 1 asks for side 0 and 0 for side 1. The flag
        // therefore has to be exactly 0 or 1.
        const uint32_t s = abi::call(CombatHudFreeSlot, rdram, ctx, mem_u32(rdram, e + mem::combat_hud_entry::party) ^ 1u);
        // No frame left on its side: the entry stays where it is, unplaced.
        if (s == no_slot) continue;
        mem_u8(rdram, e + mem::combat_hud_entry::slot) = static_cast<uint8_t>(s);
        move_to(rdram, ctx, s, e);
    }
    abi::ret(ctx, 0);
}

// Brings a combatant onto the field. A listed one is found by id, any other takes over an entry;
// then it gets a reserved or free frame or, for a foe, the frame of one that is out.
GAME_FUNC(CombatHudEnter) {
    const uint32_t id = abi::a0(ctx) & 0xFFFFu, index = abi::a1(ctx) & 0xFFu;
    const bool foe = (abi::a2(ctx) & 0xFFu) != 0;
    const uint8_t state = foe ? st_foe : st_party;
    if (count(rdram) == 0) return abi::ret(ctx, 0);
    // Of two listed combatants with the same id, the first arrival takes the first entry. That
    // entry then stops waiting, so the second arrival finds the other one.
    uint32_t entry = find_entry(rdram, [&](uint32_t e) {
        return state_of(rdram, e) == st_waiting && mem_u16(rdram, e + mem::combat_hud_entry::id) == id;
    });
    if (entry == 0) {
        // A combatant that was not listed takes a spare entry, or the last one.
        entry = find_entry(rdram, [&](uint32_t e) { return state_of(rdram, e) == st_spare; });
        if (entry == 0) entry = entry_at(rdram, count(rdram) - 1);
        const uint32_t portrait = mem_u32(rdram, entry + mem::combat_hud_entry::portrait);
        const uint32_t picture = roster_picture(rdram, ctx, id);
        // The existing portrait is kept and only its image is replaced, so its place in the widget
        // tree does not change.
        if (portrait != 0) mem_u32(rdram, portrait + mem::widget::image) = picture;
        mem_u8(rdram, entry + mem::combat_hud_entry::state) = state;
        mem_u8(rdram, entry + mem::combat_hud_entry::index) = static_cast<uint8_t>(index);
        // Takes the first slot still reserved. There are two, and a move clears the flag, so a
        // third combatant that was not listed falls through to the ordinary search below.
        for (uint32_t i = 0; i < count(rdram); i++) {
            if (mem_u32(rdram, slot_at(rdram, i) + mem::combat_hud_slot::reserved) == 0) continue;
            move_to(rdram, ctx, i, entry);
            return abi::ret(ctx, 0);
        }
    }
    mem_u8(rdram, entry + mem::combat_hud_entry::state) = state;
    mem_u8(rdram, entry + mem::combat_hud_entry::index) = static_cast<uint8_t>(index);
    const uint32_t s = abi::call(CombatHudFreeSlot, rdram, ctx, foe ? side_foe : side_party);
    if (s != no_slot) {
        move_to(rdram, ctx, s, entry);
        return abi::ret(ctx, 0);
    }
    // No free frame: an arriving foe changes places with a foe that is out.
    if (!foe) return abi::ret(ctx, 0);
    const uint32_t out = find_entry(rdram, [&](uint32_t e) { return state_of(rdram, e) == st_foe_out; });
    if (out == 0) return abi::ret(ctx, 0);
    // Changing the state first keeps this foe from being picked for another exchange.
    mem_u8(rdram, out + mem::combat_hud_entry::state) = st_out;
    // Both slot numbers are read before either move, because a move overwrites the entry's slot.
    // With the arriving foe in slot 9 and the beaten one in slot 5, the latter goes to 9 and the
    // newcomer to 5.
    const uint32_t mine = mem_u8(rdram, entry + mem::combat_hud_entry::slot), theirs = mem_u8(rdram, out + mem::combat_hud_entry::slot);
    if (mine != no_slot) move_to(rdram, ctx, mine, out);
    move_to(rdram, ctx, theirs, entry);
    abi::ret(ctx, 0);
}

// The shared body of CombatHudLeave and CombatHudBeaten, which differ only in the last argument.
// It finds the combatant by index among those on the field, puts the overlay on and records the
// new state.
GAME_FUNC(CombatHudSetOut) {
    const uint32_t index = abi::a1(ctx) & 0xFFu, picture = abi::a2(ctx), beaten = abi::a3(ctx);
    const uint32_t entry = find_entry(rdram, [&](uint32_t e) {
        return mem_u8(rdram, e + mem::combat_hud_entry::index) == index && on_field(state_of(rdram, e));
    });
    // No combatant with that index on the field: nothing to mark.
    if (entry == 0) return abi::ret(ctx, 0);
    abi::call(CombatHudShowOut, rdram, ctx, entry, picture);
    if (state_of(rdram, entry) == st_foe) {
        // A foe gets a state of its own because CombatHudEnter looks for it when an arriving foe
        // needs a frame. A party member goes straight to st_out, and the beaten flag is not stored
        // for it.
        mem_u8(rdram, entry + mem::combat_hud_entry::state) = st_foe_out;
        mem_u32(rdram, entry + mem::combat_hud_entry::beaten) = beaten;
    } else {
        mem_u8(rdram, entry + mem::combat_hud_entry::state) = st_out;
    }
    abi::ret(ctx, 0);
}

GAME_FUNC(CombatHudLeave) {
    abi::call(CombatHudSetOut, rdram, ctx, abi::a0(ctx), abi::a1(ctx), picture_out, 0);
}

GAME_FUNC(CombatHudBeaten) {
    abi::call(CombatHudSetOut, rdram, ctx, abi::a0(ctx), abi::a1(ctx), picture_out, 1);
}

// For a listed combatant that never came onto the field. It is looked up by id because a waiting
// entry has not been given its index yet. It is marked beaten and gets the same overlay.
GAME_FUNC(CombatHudSkip) {
    const uint32_t id = abi::a0(ctx) & 0xFFFFu;
    const uint32_t entry = find_entry(rdram, [&](uint32_t e) {
        return state_of(rdram, e) == st_waiting && mem_u16(rdram, e + mem::combat_hud_entry::id) == id;
    });
    if (entry == 0) return abi::ret(ctx, 0);
    mem_u8(rdram, entry + mem::combat_hud_entry::state) = st_out;
    mem_u32(rdram, entry + mem::combat_hud_entry::beaten) = 1;
    abi::call(CombatHudShowOut, rdram, ctx, entry, picture_out);
}

// Lays a picture over the portrait as its child, with the portrait's present position and size,
// and fades it in. An entry without a portrait gets none.
GAME_FUNC(CombatHudShowOut) {
    const uint32_t entry = abi::a0(ctx), picture = abi::a1(ctx);
    const uint32_t p = mem_u32(rdram, entry + mem::combat_hud_entry::portrait);
    if (p == 0) return abi::ret(ctx, 0);
    const uint32_t image = abi::call(LoadBundleImage, rdram, ctx, picture);
    const uint32_t overlay =
        call_game(rdram, ctx, HudImageCreate,
                  {p, image, sext(mem_s16(rdram, p + mem::widget::x)), sext(mem_s16(rdram, p + mem::widget::y)), 1});
    // Kept in the entry so that a later CombatHudMoveToSlot moves the overlay along with the
    // portrait.
    mem_u32(rdram, entry + mem::combat_hud_entry::overlay) = overlay;
    abi::call(WidgetSetWidth, rdram, ctx, overlay, widgets::call_virtual(rdram, ctx, p, widgets::slot_get_width));
    abi::call(WidgetSetHeight, rdram, ctx, overlay, widgets::call_virtual(rdram, ctx, p, widgets::slot_get_height));
    // Must come before the ramp: when the effect list has no room, add_ramp writes the end value
    // at once, and a later 0 would leave the overlay invisible.
    mem_u8(rdram, overlay + mem::widget::alpha) = 0;
    add_ramp(rdram, ctx, mem::class_byte_ramp, overlay + mem::widget::alpha, ld(rdram, mem::hud_fade_duration), 0.0f,
             ld(rdram, mem::hud_fade_end));
    // A portrait still on its way to its frame would leave the overlay behind where the
    // portrait was: the overlay goes to the frame too.
    const uint32_t s = mem_u8(rdram, entry + mem::combat_hud_entry::slot);
    // The bound rules out an entry without a slot. An overlay that already has the frame's box is
    // left alone, which saves four needless effects.
    if (s < count(rdram) && !in_box(rdram, overlay, slot_at(rdram, s))) glide(rdram, ctx, overlay, slot_at(rdram, s));
    abi::ret(ctx, 0);
}

// The added `shown` word owns nothing, so the image widget's own clean-up is enough.
GAME_FUNC(HudImageDestroy) { abi::call(ImageWidgetDestroy, rdram, ctx, abi::a0(ctx), abi::a1(ctx)); }

GAME_FUNC(HudImageRender) {
    // The arguments are saved first, because the hook call below may change the registers they
    // came in.
    const uint32_t self = abi::a0(ctx), left = abi::a2(ctx), top = abi::a3(ctx);
    // Both hooks run even when the image is hidden; `shown` only decides whether the picture
    // between them is drawn. The display list passes through all three steps, and the last result
    // is returned.
    uint32_t gfx = hooks::combat_screens::morva_frame_edges_begin(rdram, ctx, self, abi::a1(ctx));
    if (mem_u32(rdram, self + mem::hud_image::shown) != 0) {
        // The image render reads the right and bottom edges from this call's own stack words.
        recomp::set_gpr32(ctx, reg::a0, self);
        recomp::set_gpr32(ctx, reg::a1, gfx);
        recomp::set_gpr32(ctx, reg::a2, left);
        recomp::set_gpr32(ctx, reg::a3, top);
        ImageWidgetRender(rdram, ctx);
        gfx = abi::v0(ctx);
    }
    abi::ret(ctx, hooks::combat_screens::morva_combat_frames(rdram, ctx, gfx));
}

}  // namespace game
