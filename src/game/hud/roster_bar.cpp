// The party portrait bar along the bottom edge of the field view: four frames with the
// members' portraits, sliding up into view and down out of it 4 pixels a drawn frame. The
// edition may draw its own roster in its place.

#include "gfx/gfx.h"
#include "hud/hooks.h"
#include "hud/local.h"
#include "memory/memory.h"

namespace game {
namespace hud_roster {
namespace {

using namespace hud;

// The left edges are 38 pixels apart and are indexed by party slot.
constexpr float kFrameX[4] = {84.0f, 122.0f, 160.0f, 198.0f};
// A portrait sits 6 pixels right of and 6 below its frame's corner, so the first is at x 90. The
// drop is an integer because it is added to y before the conversion to float.
constexpr float kPortraitInset = 6.0f;
constexpr uint32_t kPortraitDrop = 6;

void scale_rgba(uint8_t* rdram, recomp_context* ctx, uint32_t from, uint32_t to, float factor) {
    abi::call(ScaleRgba, rdram, ctx, from, to, abi::float_bits(factor));
}
Tint tint_at(uint8_t* rdram, uint32_t a) {
    return {mem_u8(rdram, a + mem::rgba::red), mem_u8(rdram, a + mem::rgba::green), mem_u8(rdram, a + mem::rgba::blue), mem_u8(rdram, a + mem::rgba::alpha)};
}

}  // namespace
}  // namespace hud_roster

using namespace hud;
using namespace hud_roster;

// Each byte is read and written at the same offset before the next, so the source and target may
// be the same address, which DrawRosterSlots relies on. Alpha is scaled along with the colours.
GAME_FUNC(ScaleRgba) {
    const uint32_t from = abi::a0(ctx), to = abi::a1(ctx);
    const float factor = abi::arg_float_word(abi::a2(ctx));
    for (uint32_t i = 0; i < 4; i++)
        mem_u8(rdram, to + i) = colour_byte(static_cast<float>(mem_u8(rdram, from + i)) * factor);
}

// A smaller position is higher on the screen: direction 1 finishes at or above the shown position,
// 0 at or below the hidden one. Any other direction counts as done.
GAME_FUNC(IsRosterSlideDone) {
    const uint32_t direction = abi::a0(ctx);
    const uint16_t position = mem_u16(rdram, mem::hud_roster_position);
    uint32_t done = 1;
    if (direction == 1) done = position <= roster_shown ? 1 : 0;
    if (direction == 0) done = position >= roster_hidden ? 1 : 0;
    abi::ret(ctx, done);
}

GAME_FUNC(DrawRosterBar) {
    const uint32_t cursor = abi::a0(ctx), direction = abi::a1(ctx);
    StackFrame colours(ctx, 16);
    // The four colours are copied to the stack, and DrawRosterSlots receives the address of that
    // copy.
    for (uint32_t i = 0; i < 16; i += 4) mem_u32(rdram, colours.base() + i) = mem_u32(rdram, mem::hud_roster_colours + i);
    abi::call(DrawRosterSlots, rdram, ctx, cursor, direction, colours.base());
}

GAME_FUNC(DrawRosterSlots) {
    // When the hook takes over the drawing, the position is not stepped, so the slide stands still
    // meanwhile.
    if (hooks::hud::morva_party_roster(rdram, ctx) != 0) return;
    uint32_t cursor = abi::a0(ctx);
    const uint32_t direction = abi::a1(ctx), colours = abi::a2(ctx);

    // This is a reference into game memory, so the step carries over to the next draw and to
    // IsRosterSlideDone.
    uint16_t& position = mem_u16(rdram, mem::hud_roster_position);
    // The limit is tested before the step, so a position not a whole number of steps away can pass
    // it by less than one step. IsRosterSlideDone therefore compares with <= and >= rather than
    // for equality.
    if (direction == 1 && position > roster_shown) position = static_cast<uint16_t>(position - roster_step);
    else if (direction == 0 && position < roster_hidden) position = static_cast<uint16_t>(position + roster_step);
    const uint32_t y = position;

    cursor = begin_pictures(rdram, ctx, cursor);
    StackFrame scratch_frame(ctx, 8);
    const uint32_t scratch = scratch_frame.base();
    const float bright = f32_at(rdram, mem::fade_level);
    const float frame_scale = f32_at(rdram, mem::hud_roster_frame_scale);
    for (uint32_t slot = 0; slot < 4; slot++) {
        // Scaling into the scratch word leaves the caller's colours untouched.
        scale_rgba(rdram, ctx, colours + 4 * slot, scratch, bright);
        cursor = draw_picture(rdram, ctx, cursor, mem_u32(rdram, mem::hud_roster_frame), kFrameX[slot], static_cast<float>(y),
                              frame_scale, tint_at(rdram, scratch));
    }
    // The portraits' tint keeps the last frame colour's blue, already scaled once.
    mem_u8(rdram, scratch + mem::rgba::red) = 255;
    mem_u8(rdram, scratch + mem::rgba::green) = 255;
    mem_u8(rdram, scratch + mem::rgba::alpha) = 128;
    // This scales in place, so blue is dimmed a second time: at brightness 0.5, a blue of 200
    // became 100 above and becomes 50 here.
    scale_rgba(rdram, ctx, scratch, scratch, bright);
    const Tint tint = tint_at(rdram, scratch);
    const uint32_t party = mem_u32(rdram, mem::party_record);
    for (uint32_t slot = 0; slot < 4; slot++) {
        const uint32_t member = mem_u32(rdram, party + 4 * slot);
        // An empty slot still shows its frame, since the frames were drawn in the loop before.
        if (member == 0) continue;
        const uint32_t portrait = mem_u32(rdram, member + mem::character::portrait);
        if (portrait == 0) continue;
        cursor = draw_picture(rdram, ctx, cursor, portrait, kFrameX[slot] + kPortraitInset,
                              static_cast<float>(y + kPortraitDrop), f32_at(rdram, mem::hud_roster_portrait_scales + 4 * slot), tint);
    }
    abi::ret(ctx, cursor);
}

}  // namespace game
