// The fade track of a cinematic: a run of 8-byte events, each for one shot at a time within
// it (in units of two frames), that fades the whole screen to or from a colour and holds it.
// Events fire in order: one whose time passed within its shot without firing blocks the
// ones after it.
#include "events/local.h"
#include "gfx/gfx.h"
#include "video/video.h"
#include "memory/memory.h"

namespace game {

using namespace events;

namespace {

// Frames of a fade of length m and of its hold o: short fades (m below 5) count both twice,
// longer ones are four frames shorter and hold 64 frames longer.
uint32_t fade_frames(uint32_t m) { return m < 5 ? 2 * m : 2 * m - 4; }
uint32_t hold_frames(uint32_t m, uint32_t o) { return m < 5 ? 2 * o : 2 * o + 64; }

void set_colour(uint8_t* rdram, uint8_t r, uint8_t g, uint8_t b) {
    mem_u8(rdram, mem::fade_red) = r;
    mem_u8(rdram, mem::fade_green) = g;
    mem_u8(rdram, mem::fade_blue) = b;
}

}  // namespace

GAME_FUNC(ResetCinematicFade) {
    const uint32_t n = abi::a0(ctx) & 0xFFFF;
    set_colour(rdram, 0, 0, 0);
    mem_u8(rdram, mem::fade_alpha) = 0;
    st(rdram, mem::fade_amount, 0.0f);
    st(rdram, mem::fade_step, 0.0f);
    mem_u16(rdram, mem::fade_left) = 0;
    mem_u16(rdram, mem::shot_time) = 0;
    mem_u16(rdram, mem::shot_count) = 0;
    mem_u32(rdram, mem::fade_next) = mem_u32(rdram, mem::fade_tracks + 4 * n);
}

GAME_FUNC(CinematicCountShot) {
    const uint16_t count = static_cast<uint16_t>(mem_u16(rdram, mem::shot_count) + 1);
    mem_u16(rdram, mem::shot_count) = count;
    mem_u16(rdram, mem::shot_time) = 0;
    abi::ret(ctx, count);
}

// An event fires when it belongs to the current shot and its time lies in the frames this
// call covers, both ends included; the frames after it count twice toward the fade. While
// frames of a fade or hold are left, the level moves by its step per frame and the overlay is
// drawn over the whole screen in the colour with the level's alpha.
GAME_FUNC(DrawCinematicFade) {
    uint32_t list = abi::a0(ctx);
    uint32_t n = abi::a1(ctx) & 0xFFFF;
    const uint32_t old = mem_u16(rdram, mem::shot_time);
    const uint32_t now = (old + n) & 0xFFFF;
    mem_u16(rdram, mem::shot_time) = static_cast<uint16_t>(now);
    const uint32_t ev = mem_u32(rdram, mem::fade_next);
    const uint32_t at = 2u * mem_u16(rdram, ev + mem::fade_event::time);
    if (mem_u8(rdram, ev + mem::fade_event::shot) == mem_u16(rdram, mem::shot_count) && at >= old && at <= now) {
        const uint32_t m = mem_u16(rdram, ev + mem::fade_event::length);
        const uint32_t f = fade_frames(m), h = hold_frames(m, mem_u16(rdram, ev + mem::fade_event::hold));
        mem_u16(rdram, mem::fade_left) = static_cast<uint16_t>(f + h);
        n = (now - at + n) & 0xFFFF;
        float step = static_cast<float>(ld64(rdram, mem::fade_step_span) / static_cast<double>(static_cast<int32_t>(f)));
        switch (mem_u8(rdram, ev + mem::fade_event::kind)) {
            case fade_white:
                set_colour(rdram, 255, 255, 255);
                st(rdram, mem::fade_amount, 0.0f);
                break;
            case fade_black:
                set_colour(rdram, 0, 0, 0);
                st(rdram, mem::fade_amount, 0.0f);
                break;
            case fade_red_kind:
                set_colour(rdram, 255, 0, 0);
                st(rdram, mem::fade_amount, 0.0f);
                break;
            case fade_clear:
                step = -step;
                mem_u32(rdram, mem::fade_amount) = mem_u32(rdram, mem::fade_clear_from);
                break;
            default: break;  // retimes only
        }
        st(rdram, mem::fade_step, step);
        mem_u32(rdram, mem::fade_next) = ev + mem::fade_event::size;
    }
    if (mem_u16(rdram, mem::fade_left) != 0) {
        const int16_t left = static_cast<int16_t>(mem_u16(rdram, mem::fade_left) - n);
        mem_u16(rdram, mem::fade_left) = static_cast<uint16_t>(left < 0 ? 0 : left);
        float level = ld(rdram, mem::fade_amount) + ld(rdram, mem::fade_step) * static_cast<float>(n);
        const float top = ld(rdram, mem::fade_max);
        if (level < 0.0f) level = 0.0f;
        if (level > top) level = top;
        st(rdram, mem::fade_amount, level);
        const uint8_t alpha =
            static_cast<uint8_t>(to_unsigned(level * ld(rdram, mem::fade_alpha_scale), ld(rdram, mem::fade_alpha_bound)));
        mem_u8(rdram, mem::fade_alpha) = alpha;
        if (alpha != 0) {
            const uint32_t width = abi::call(GetScreenWidth, rdram, ctx), height = abi::call(GetScreenHeight, rdram, ctx);
            list = abi::call(BeginImageDrawing, rdram, ctx, list, image_mode_full, width, height);
            list = call_game(rdram, ctx, DrawTintedRect,
                             {list, 0, 0, screen_width, screen_height, mem_u8(rdram, mem::fade_red), mem_u8(rdram, mem::fade_green),
                              mem_u8(rdram, mem::fade_blue), alpha});
        }
    }
    abi::ret(ctx, list);
}

}  // namespace game
