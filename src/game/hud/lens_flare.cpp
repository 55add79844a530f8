// The sun's lens flare: eight sprites strung along the line from a fixed screen point through
// the sun's screen position, fading in and out over a few frames, and the glare value it
// leaves for other code while the sun is near that point.
#include "hud/local.h"
#include "objects/objects.h"
#include "memory/memory.h"

namespace game {

using namespace hud;

namespace {

// The image array, the load loop, the free loop and the draw loop all run over these eight
// elements, so the game's element table must hold that many records.
constexpr uint32_t kElements = 8, kElementSize = mem::flare_element::size;
// Counted per call of DrawLensFlare: from 0 the fade reaches 50 in five calls and falls back in
// five.
constexpr uint32_t kFadeStep = 10, kFadeFull = 50;

uint32_t element(uint32_t e) { return mem::hud_flare_elements + kElementSize * e; }

}  // namespace

// The image array is cleared as it is made: an element of a kind without an image keeps an
// empty slot, which is neither drawn nor queued.
GAME_FUNC(LoadLensFlare) {
    // One 4-byte slot per element, 32 bytes in all, in the order of the element table.
    const uint32_t array = call_game(rdram, ctx, HeapAlloc, {kElements * 4, mem::hud_flare_tag, 0});
    mem_u32(rdram, mem::hud_flare_images) = array;
    mem_u32(rdram, mem::hud_sun_in_view) = 0;
    for (uint32_t e = 0; e < kElements; e++) mem_u32(rdram, array + 4 * e) = 0;
    for (uint32_t e = 0; e < kElements; e++) {
        // Kind 1 takes picture 403, kinds 0 and 2 take 402. The load is made for each element, so
        // each filled slot is released on its own in FreeLensFlare.
        const uint32_t kind = mem_u8(rdram, element(e) + mem::flare_element::kind);
        if (kind == 1) mem_u32(rdram, array + 4 * e) = load_image(rdram, ctx, 403);
        else if (kind == 0 || kind == 2) mem_u32(rdram, array + 4 * e) = load_image(rdram, ctx, 402);
    }
    // With the fade at 0 and the sun out of view, DrawLensFlare emits nothing until the sun is
    // first seen.
    mem_u8(rdram, mem::hud_flare_fade) = 0;
    mem_u32(rdram, mem::hud_sun_screen_x) = mem_u32(rdram, mem::hud_flare_start);
    mem_u32(rdram, mem::hud_sun_screen_y) = mem_u32(rdram, mem::hud_flare_start);
}

GAME_FUNC(FreeLensFlare) {
    const uint32_t array = mem_u32(rdram, mem::hud_flare_images);
    if (array == 0) return;
    // The pictures are queued before the array is freed, as their addresses are kept in its slots.
    for (uint32_t e = 0; e < kElements; e++) queue_picture(rdram, ctx, array + 4 * e);
    call_game(rdram, ctx, HeapFree, {array, mem::hud_flare_tag, 0});
}

GAME_FUNC(DrawLensFlare) {
    uint32_t gfx = abi::a0(ctx);
    // Set ahead of the early returns, so each of them hands the incoming cursor back unchanged.
    abi::ret(ctx, gfx);
    // Cleared on every call before any exit, so a glare from an earlier frame does not linger.
    st(rdram, mem::hud_glare, 0.0f);
    if (mem_u16(rdram, mem::sky_state) != 3) return;
    const float sx = ld(rdram, mem::hud_sun_screen_x), sy = ld(rdram, mem::hud_sun_screen_y);
    const float low = ld(rdram, mem::hud_f_low);
    // The bounds are strict: a sun exactly on an edge counts as hidden.
    const bool visible = mem_u32(rdram, mem::hud_sun_in_view) != 0 && low < sx && sx < ld(rdram, mem::hud_f_high_x) && low < sy &&
                         sy < ld(rdram, mem::hud_f_high_y);
    uint32_t fade = mem_u8(rdram, mem::hud_flare_fade);
    if (visible) {
        if (fade < kFadeFull) fade = fade + kFadeStep > kFadeFull ? kFadeFull : fade + kFadeStep;
    } else {
        if (fade == 0) return;
        // The test against 11 sends 1 to 10 straight to 0, which keeps the unsigned subtraction
        // from wrapping; 11 becomes 1.
        fade = fade < kFadeStep + 1 ? 0 : fade - kFadeStep;
    }
    mem_u8(rdram, mem::hud_flare_fade) = static_cast<uint8_t>(fade);
    if (fade == 0) return;

    const float fx = ld(rdram, mem::hud_f_fixed_x), fy = ld(rdram, mem::hud_f_fixed_y);
    const float dx = sx - fx, dy = sy - fy;
    float len;
    {
        // Vec2Length reads its vector from console memory, so both floats go into a temporary
        // stack frame and the length is picked up from float register 0.
        StackFrame frame(ctx, 8);
        st(rdram, frame.base(), dx);
        st(rdram, frame.base() + 4, dy);
        call_game(rdram, ctx, Vec2Length, {frame.base()});
        len = recomp::fpr_float(ctx, 0);
    }
    const double one = ld64(rdram, mem::hud_f_one), full = ld64(rdram, mem::hud_f_sky_full);
    // With one at 1 this reduces to light / full: for a full of 200 and a light of 50, 1 - 150 /
    // 200 = 0.25.
    const float k = static_cast<float>(one - (full - static_cast<double>(mem_u8(rdram, mem::drawing_light_a))) / full);
    const float strength = static_cast<float>(fade) * k;
    const float near = ld(rdram, mem::hud_f_near);
    // The glare is strongest with the sun on the fixed point and shrinks linearly as len nears the
    // limit; beyond it the 0 stored above stands.
    if (!(len > near)) {
        const double q = static_cast<double>(len / near);
        st(rdram, mem::hud_glare, static_cast<float>((one - q) * static_cast<double>(k) * ld64(rdram, mem::hud_f_glare_k) *
                                            static_cast<double>(fade) / ld64(rdram, mem::hud_f_glare_div)));
    }
    gfx = begin_pictures(rdram, ctx, gfx);
    const uint32_t array = mem_u32(rdram, mem::hud_flare_images);
    // The fraction is dropped: a fade of 50 and a k of 0.25 give 12.5, so alpha 12.
    const uint32_t alpha = to_unsigned(strength) & 0xFFu;
    for (uint32_t e = 0; e < kElements; e++) {
        // Sprites grow with the sun's distance from the fixed point, up to a cap that is the same
        // for each element.
        float g = len / ld(rdram, mem::hud_f_grow);
        if (static_cast<double>(g) > ld64(rdram, mem::hud_f_grow_most)) g = ld(rdram, mem::hud_f_grow_cap);
        const uint32_t el = element(e);
        const float s = ld(rdram, el + mem::flare_element::scale) * g;
        const float pos = ld(rdram, el + mem::flare_element::position);
        // Position 0 lies on the fixed point, 1 on the sun, and a negative one on the far side.
        // With fx 160, dx 40 and position 0.5, cx is 180.
        const float cx = fx + dx * pos, cy = fy + dy * pos;
        const uint32_t image = mem_u32(rdram, array + 4 * e);
        if (image == 0) continue;
        // Halved as integers, so an odd width of 33 gives 16.
        const float w = static_cast<float>(image_width(rdram, image) / 2), h = static_cast<float>(image_height(rdram, image) / 2);
        if (!(static_cast<double>(s) > ld64(rdram, mem::hud_f_least_size))) continue;
        // Stepping back by half the scaled size centres the sprite on (cx, cy).
        gfx = draw_image(rdram, ctx, gfx, image, cx - w * s, cy - h * s, s, mem_u8(rdram, el + mem::flare_element::red),
                         mem_u8(rdram, el + mem::flare_element::green), mem_u8(rdram, el + mem::flare_element::blue), alpha);
    }
    abi::ret(ctx, gfx);
}

}  // namespace game
