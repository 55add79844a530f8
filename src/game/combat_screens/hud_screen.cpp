// The combat HUD screen: opened when a fight starts, stepped and drawn once a frame, closed at
// its end. It builds the roster, the radar and the panel, colours every frame by its
// combatant's state, draws a hit-point bar beside each combatant on the field and hands the
// display list to the edition's turn-order strip last.
#include "characters/characters.h"
#include "combat_screens/local.h"
#include "events/events.h"
#include "gfx/gfx.h"
#include "heap/heap.h"
#include "combat_screens/hooks.h"
#include "util/util.h"
#include "video/video.h"
#include "widgets/widget_call.h"
#include "widgets/widgets.h"
#include "memory/memory.h"

namespace game {

using namespace combat_screens;
using namespace combat_screens::hud;

namespace {

constexpr uint32_t group_size = 124, effect_list_size = 16, image_mode = 6, bar_width = 3;

// widgets::set_colour of the roster's frames for one pass over them: every frame of the pass
// (all of one class, as a rule) asks its class's setter, so the setter's function is looked up
// through one cache and WidgetSetColour's patch asked once for the pass.
class FrameColours {
public:
    FrameColours() : as_built_(abi::unpatched(WidgetSetColour)) {}
    // The index is not checked against the roster, so callers keep it below count(); a slot whose
    // frame word is 0 is passed over.
    void set(uint8_t* rdram, recomp_context* ctx, uint32_t slot_index, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
        const uint32_t frame = mem_u32(rdram, slot_at(rdram, slot_index) + mem::combat_hud_slot::frame);
        if (frame == 0) return;
        const widgets::Bound slot = widgets::virtual_slot(rdram, frame, widgets::slot_set_colour, setters_);
        // The body runs directly only when the looked-up setter is WidgetSetColour itself and was
        // unpatched when the pass began. Any other class's setter, or a patched one, goes through
        // the full game call so that it still takes effect.
        if (slot.fn != WidgetSetColour || !as_built_) {
            call_game(rdram, ctx, slot.fn, {slot.self, r, g, b, a});
            return;
        }
        widgets::set_colour_as_built(rdram, ctx, slot.self, r, g, b, a);
    }

private:
    widgets::FunctionCache setters_;
    bool as_built_;
};

// Reads one word of an array inside the combat record, indexed by combatant: i = 3 reads the word
// 12 bytes past base.
uint32_t list_word(uint8_t* rdram, uint32_t state, uint32_t base, uint32_t i) {
    return mem_u32(rdram, state + base + 4 * i);
}

}  // namespace

// Sets up in dependency order: the widget group first because the radar and the slots are given
// it, then the roster size because it bounds the array and the fill, and the effect list last.
// Placing the entries is left to the first CombatHudFrame, through hud_first_frame.
GAME_FUNC(CombatHudOpen) {
    // The fill below resumes from this byte in game memory, so a value left by an earlier fight
    // would start the roster part way along.
    mem_u8(rdram, mem::hud_fill_index) = 0;
    const uint32_t g = abi::call(WidgetGroupInit, rdram, ctx, abi::call(operator_new, rdram, ctx, group_size));
    mem_u32(rdram, mem::field_busy_extra) = g;
    abi::call(WidgetListAppend, rdram, ctx, mem_u32(rdram, mem::window_list), g);
    const uint32_t radar = abi::call(CombatRadarInit, rdram, ctx, abi::call(operator_new, rdram, ctx, mem::combat_radar::size));
    widgets::call_virtual(rdram, ctx, g, widgets::slot_add_child, radar);

    const uint32_t the_party = mem_u32(rdram, mem::party_record);
    const uint32_t members = the_party != 0 ? mem_u8(rdram, the_party + mem::party::member_count) : 0;
    const uint32_t state = record(rdram), ids = state != 0 ? mem_u32(rdram, state + mem::combat_state::encounter) : 0;
    // The 2 extra entries are the spares added between party and foes. Three members and four foes
    // give 3 + 2 + 4 = 9.
    uint32_t size = members + 2, foes = 0;
    for (uint32_t i = 0; ids != 0 && i < foe_id_count; i++)
        if (mem_s16(rdram, ids + 2 * i) != 0) size++, foes++;
    // The size is kept in one byte; cutting it here makes the allocation, the memset and the fill
    // limit agree with what count() later reads.
    size &= 0xFFu;
    mem_u8(rdram, mem::hud_roster_size) = static_cast<uint8_t>(size);
    const uint32_t array = call_game(rdram, ctx, HeapAlloc, {size * mem::combat_hud_entry::size, 0, 0});
    mem_u32(rdram, mem::hud_entries) = array;
    abi::call(CombatHudMakeSlots, rdram, ctx, g, foes, members);
    // Must come before the first fill, which it would otherwise erase. Entries never filled stay
    // all zero, which reads as st_waiting.
    abi::call(memset, rdram, ctx, array, 0, size * mem::combat_hud_entry::size);

    // Entries are filled in roster order; a party that lists more members than it counts
    // stops at the end of the roster.
    const auto fill = [&](uint32_t id, uint32_t party_side) {
        const uint8_t k = mem_u8(rdram, mem::hud_fill_index);
        // With size 9 the index runs 0 to 8 and a tenth call returns 0 without touching memory
        // past the array.
        if (k >= size) return 0u;
        const uint32_t e = entry_at(rdram, k);
        abi::call(CombatHudInitEntry, rdram, ctx, e, id, k, party_side);
        // Advanced only after CombatHudInitEntry returns, so during that call the index still
        // names the entry being filled.
        mem_u8(rdram, mem::hud_fill_index) = static_cast<uint8_t>(k + 1);
        return e;
    };
    for (uint32_t i = 0; the_party != 0 && i < party_slots; i++) {
        const uint32_t member = mem_u32(rdram, the_party + 4 * i);
        if (member != 0 && mem_u16(rdram, member) != 0) fill(mem_u16(rdram, member), 1);
    }
    // The spares sit after the party and before the foes: with three members listed they are
    // entries 3 and 4, and the foes start at 5. Their state is written after the initialiser so
    // that st_spare is the value that stays.
    for (uint32_t i = 0; i < 2; i++) {
        const uint32_t e = fill(0, 1);
        if (e != 0) mem_u8(rdram, e + mem::combat_hud_entry::state) = st_spare;
    }
    // Skips the same zero ids that the count above skipped, so gaps in the encounter close up: ids
    // 12, 0, 7 fill two neighbouring entries.
    for (uint32_t i = 0; ids != 0 && i < foe_id_count; i++) {
        const uint16_t id = mem_u16(rdram, ids + 2 * i);
        if (id != 0) fill(id, 0);
    }
    abi::call(CombatPanelOpen, rdram, ctx);
    const uint32_t list = abi::call(operator_new, rdram, ctx, effect_list_size);
    abi::call(InitTimedEffectList, rdram, ctx, list, effect_capacity);
    mem_u32(rdram, mem::hud_effects) = list;
    mem_u32(rdram, mem::hud_first_frame) = 1;
}

// Each owned word is tested before its release and zeroed afterwards, so a second close finds
// nothing left to free there.
GAME_FUNC(CombatHudClose) {
    const uint32_t list = mem_u32(rdram, mem::hud_effects);
    if (list != 0) {
        abi::call(DestroyTimedEffectList, rdram, ctx, list, queues::destroy_and_free);
        mem_u32(rdram, mem::hud_effects) = 0;
    }
    abi::call(CombatPanelClose, rdram, ctx);
    // Portraits are reached through the entries, so they are released while the array still exists
    // and the roster size is still set.
    if (mem_u32(rdram, mem::hud_entries) != 0)
        for (uint32_t i = 0; i < count(rdram); i++) at(rdram, ctx, fn::ReleaseImageAt6C, {mem_u32(rdram, entry_at(rdram, i) + mem::combat_hud_entry::portrait)});
    for (uint32_t array : {mem::hud_entries, mem::hud_slots}) {
        if (mem_u32(rdram, array) == 0) continue;
        call_game(rdram, ctx, HeapFree, {mem_u32(rdram, array), 0, 0});
        mem_u32(rdram, array) = 0;
    }
    const uint32_t g = mem_u32(rdram, mem::field_busy_extra);
    if (g != 0) {
        // The group leaves the window list before it is queued for freeing, so the list does not
        // keep a pointer to it.
        abi::call(WidgetListRemove, rdram, ctx, mem_u32(rdram, mem::window_list), g);
        // Takes the address of the word, not the group: the queue clears the word itself, which is
        // why no zero is stored here.
        abi::call(QueueFree, rdram, ctx, mem::far_cells_free_queue, mem::field_busy_extra, 6, 0);
    }
    // Cleared last because count() reads it in the portrait loop above. From here on, loops over
    // the roster run zero times.
    mem_u8(rdram, mem::hud_roster_size) = 0;
}

GAME_FUNC(CombatHudFrame) {
    const uint32_t gfx = abi::a0(ctx), frames = abi::a1(ctx);
    st(rdram, mem::fade, ld(rdram, mem::fade_level));
    // Runs once per opening, ahead of the effect step and the drawing, so both work on placed
    // entries.
    if (mem_u32(rdram, mem::hud_first_frame) != 0) {
        mem_u32(rdram, mem::hud_first_frame) = 0;
        abi::call(CombatHudPlaceEntries, rdram, ctx);
    }
    abi::call(CombatHudStepEffects, rdram, ctx, frames);
    abi::ret(ctx, abi::call(CombatHudDraw, rdram, ctx, gfx, frames));
}

// Only the low byte of the frame count is used, so 0x102 steps 2 frames. Without a list the call
// does nothing.
GAME_FUNC(CombatHudStepEffects) {
    const uint32_t list = mem_u32(rdram, mem::hud_effects);
    if (list != 0) abi::call(UpdateTimedEffects, rdram, ctx, list, abi::a0(ctx) & 0xFFu);
}

// The display list pointer is threaded through: each drawing call returns the new end, and
// dropping one result would let the next call overwrite its commands. The bars come after the
// window layer and so are drawn over it.
GAME_FUNC(CombatHudDraw) {
    uint32_t gfx = abi::a0(ctx);
    const uint32_t frames = abi::a1(ctx) & 0xFFu;
    const uint32_t width = abi::call(GetScreenWidth, rdram, ctx), height = abi::call(GetScreenHeight, rdram, ctx);
    gfx = abi::call(BeginImageDrawing, rdram, ctx, gfx, image_mode, width, height);
    abi::call(CombatHudColourFrames, rdram, ctx);
    gfx = abi::call(CombatPanelDraw, rdram, ctx, gfx, frames);
    gfx = abi::call(DrawWindowLayer, rdram, ctx, gfx);
    gfx = abi::call(CombatHudDrawHpBars, rdram, ctx, gfx, frames);
    abi::ret(ctx, hooks::combat_screens::morva_turn_order(rdram, ctx, gfx));
}

// Each pass overwrites the colours of the one before, so the order is the priority: black base,
// then beaten marks, then the tints for combatants on the field.
GAME_FUNC(CombatHudColourFrames) {
    abi::call(CombatHudClearFrames, rdram, ctx);
    abi::call(CombatHudMarkBeaten, rdram, ctx);
    abi::call(CombatHudTintFrames, rdram, ctx);
}

// Walks slots, not entries, so a slot that no entry points to is reset as well.
GAME_FUNC(CombatHudClearFrames) {
    FrameColours colours;
    for (uint32_t i = 0; i < count(rdram); i++) colours.set(rdram, ctx, i, 0, 0, 0, 200);
}

GAME_FUNC(CombatHudMarkBeaten) {
    FrameColours colours;
    for (uint32_t i = 0; i < count(rdram); i++) {
        const uint32_t e = entry_at(rdram, i);
        const uint8_t s = mem_u8(rdram, e + mem::combat_hud_entry::slot);
        // The entry's state is not looked at: a beaten combatant is marked for as long as its
        // entry holds a valid slot.
        if (mem_u32(rdram, e + mem::combat_hud_entry::beaten) != 0 && s != no_slot && s < count(rdram))
            colours.set(rdram, ctx, s, 200, 164, 0, 255);
    }
}

// Later colours win within one entry. A combatant in both reaches with marks_a set during
// mode_attack_aim goes from green to red to bright green (0, 255, 0, 255), and that last one
// shows.
GAME_FUNC(CombatHudTintFrames) {
    const uint32_t state = record(rdram);
    if (state == 0) return;
    const uint8_t m = mode(rdram);
    Mapped ready(fn::HasBit4AndReady);
    FrameColours colours;
    for (uint32_t n = 0; n < count(rdram); n++) {
        const uint32_t e = entry_at(rdram, n);
        const uint8_t s = mem_u8(rdram, e + mem::combat_hud_entry::slot);
        if (!on_field(mem_u8(rdram, e + mem::combat_hud_entry::state)) || s == no_slot || s >= count(rdram)) continue;
        // Three indices are in play: n walks the roster, s picks the frame to colour, and i picks
        // the combatant and its words in the reach and mark arrays.
        const uint32_t i = mem_u8(rdram, e + mem::combat_hud_entry::index), c = combatant_at(rdram, state, i);
        // The tests run left to right, so the ready routine is not called with a zero ai pointer.
        if (c != 0 && mem_u32(rdram, c + mem::combatant::ai) != 0 &&
            ready(rdram, ctx, {mem_u32(rdram, c + mem::combatant::ai)}) != 0)
            colours.set(rdram, ctx, s, 200, 164, 0, 255);
        const bool reach_a = list_word(rdram, state, mem::combat_state::weapon_reach, i) != 0;
        const bool reach_b = list_word(rdram, state, mem::combat_state::spell_reach, i) != 0;
        if (reach_a) colours.set(rdram, ctx, s, 0, 200, 0, 150);
        if (reach_b) colours.set(rdram, ctx, s, 200, 0, 0, 150);
        if (reach_a && list_word(rdram, state, mem::combat_state::marks_a, i) != 0 && (m == mode_attack_aim || m == mode_attack_target))
            colours.set(rdram, ctx, s, 0, 255, 0, 255);
        if (reach_b && list_word(rdram, state, mem::combat_state::marks_b, i) != 0 && (m == mode_spell_target || m == mode_area_aim))
            colours.set(rdram, ctx, s, 255, 0, 0, 255);
    }
}

GAME_FUNC(CombatHudDrawHpBars) {
    uint32_t gfx = abi::a0(ctx);
    // A nonzero answer from the hook means the game's own bars are skipped and the display list
    // goes back unchanged.
    if (hooks::combat_screens::morva_redrawn_combat_bars(rdram, ctx) != 0) return abi::ret(ctx, gfx);
    const uint32_t state = record(rdram);
    if (state == 0) return abi::ret(ctx, gfx);
    // The first offset is for the party, the second for foes. Sums are cut to 16 signed bits, so
    // an offset of 65533 acts as -3: x = 100 gives 97.
    const uint16_t offsets[2] = {mem_u16(rdram, mem::hud_bar_offsets), mem_u16(rdram, mem::hud_bar_offsets + 2)};
    // The colour routines write through console addresses, so both four-byte colours live on the
    // game's stack: the health colour, then its faded copy.
    StackFrame frame(ctx, 8);
    const uint32_t colour = frame.base(), scaled = colour + 4;
    const bool health_direct = abi::unpatched(GetHealthColour);
    Mapped scale_rgba(fn::ScaleRgba);
    for (uint32_t n = 0; n < count(rdram); n++) {
        const uint32_t e = entry_at(rdram, n);
        const uint8_t st_now = mem_u8(rdram, e + mem::combat_hud_entry::state), s = mem_u8(rdram, e + mem::combat_hud_entry::slot);
        // The count fits in a byte and is at most 255, so this comparison also rejects no_slot.
        if (!on_field(st_now) || s >= count(rdram)) continue;
        const uint32_t c = combatant_at(rdram, state, mem_u8(rdram, e + mem::combat_hud_entry::index));
        const uint32_t character = c != 0 ? mem_u32(rdram, c + mem::combatant::character) : 0;
        if (character == 0) continue;
        if (health_direct) {
            // health_colour reads its arguments from the registers, so they are set just before
            // it, for every combatant.
            abi::set_args(ctx, colour, character);
            health_colour(rdram, ctx);
        } else {
            abi::call(GetHealthColour, rdram, ctx, colour, character);
        }
        scale_rgba(rdram, ctx, {colour, scaled, bits(ld(rdram, mem::fade_level))});
        const uint32_t slot = slot_at(rdram, s);
        const int16_t x = static_cast<int16_t>(mem_s16(rdram, slot + mem::combat_hud_slot::x) + offsets[st_now == st_party ? 0 : 1]);
        const int16_t y = mem_s16(rdram, slot + mem::combat_hud_slot::y), h = mem_s16(rdram, slot + mem::combat_hud_slot::height);
        const int32_t hp = static_cast<int32_t>(abi::call(GetHP, rdram, ctx, character));
        const int32_t most = static_cast<int32_t>(abi::call(GetMaxHP, rdram, ctx, character));
        // No hit points to have reads as none left: the one-row bar, without dividing by 0.
        float ratio = most != 0 ? static_cast<float>(hp) / static_cast<float>(most) : 0.0f;
        // Caps the bar when hit points exceed the maximum; there is no matching lower cap.
        const float limit = ld(rdram, mem::hud_ratio_limit);
        if (ratio > limit) ratio = limit;
        // Truncates to whole rows. With 10 of 40 hit points, a height of 32 and the limit not
        // reached, 8 rows are filled: for y = 50 the bar spans 74 to 82. With 1 of 100 the result
        // is 0 and the single row 81 to 82 is drawn.
        const int32_t filled = recomp::trunc_w_s(ratio * static_cast<float>(h));
        const int32_t bottom = y + h;
        const int32_t top = filled == 0 ? bottom - 1 : bottom - filled;
        gfx = hooks::combat_screens::morva_bar_edges_begin(rdram, ctx, gfx, x);
        // The full-height black rectangle goes first as the background; the coloured part then
        // covers it from the bottom up. Both use alpha 255, so the alpha of the scaled colour is
        // not used.
        gfx = call_game(rdram, ctx, DrawTintedRect,
                        {gfx, sext(x), sext(y), sext(x + bar_width), sext(bottom), 0, 0, 0, 255});
        gfx = call_game(rdram, ctx, DrawTintedRect,
                        {gfx, sext(x), sext(top), sext(x + bar_width), sext(bottom), mem_u8(rdram, scaled),
                         mem_u8(rdram, scaled + 1), mem_u8(rdram, scaled + 2), 255});
        gfx = hooks::combat_screens::morva_bar_edges_end(rdram, ctx, gfx);
    }
    abi::ret(ctx, gfx);
}

}  // namespace game
