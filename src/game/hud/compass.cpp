// The compass at the lower right of the field view: a frame and four direction letters that
// move round it as the view turns, each fading as it goes to the back of the dial. The
// constants are the game's.
#include "gfx/gfx.h"
#include "hud/hooks.h"
#include "hud/local.h"
#include "objects/objects.h"
#include "memory/memory.h"

namespace game {
namespace hud_compass {
namespace {

using namespace hud;

namespace cr = mem::compass_record;

float kc(uint8_t* rdram, uint32_t address) { return f32_at(rdram, address); }

}  // namespace
}  // namespace hud_compass

using namespace hud;
using namespace hud_compass;

GAME_FUNC(DrawCompass) {
    const uint32_t facing = abi::a1(ctx);
    uint32_t cursor = begin_hud_element(rdram, ctx, abi::a0(ctx), 1);
    const uint32_t record = mem_u32(rdram, mem::hud_compass_record);
    const float bright = f32_at(rdram, mem::fade_level);

    const Tint frame = scaled_colour(rdram, mem::hud_compass_constants, bright);
    const float k = kc(rdram, mem::compass_scale);
    cursor = draw_picture(rdram, ctx, cursor, mem_u32(rdram, record + cr::frame), 241.0f, 169.0f, k, frame);

    // The facing projected on the two axes, scaled by k.
    float dx = 0.0f, dy = 0.0f;
    {
        StackFrame axes(ctx, 16);
        const uint32_t ax = axes.base(), ay = axes.base() + 8;
        recomp::store_f32(rdram, ax, k);
        recomp::store_f32(rdram, ax + 4, 0.0f);
        recomp::store_f32(rdram, ay, 0.0f);
        recomp::store_f32(rdram, ay + 4, k);
        abi::call(Vec2Dot, rdram, ctx, facing, ax);
        dx = abi::f0(ctx);
        abi::call(Vec2Dot, rdram, ctx, facing, ay);
        dy = abi::f0(ctx);
    }
    const float L = kc(rdram, mem::compass_axis_long), O = kc(rdram, mem::compass_axis_short);
    const float P = dx * L, Q = dx * O, R = dy * L, S = dy * O;

    Tint letter = scaled_rgb(rdram, mem::compass_letter_colour, bright, 0);
    struct Letter {
        uint32_t slot;
        float x, y, scale, alpha;
    };
    const Letter letters[4] = {
        {cr::letters, kc(rdram, mem::compass_letter0_x) - P - kc(rdram, mem::compass_letter0_half),
         R + kc(rdram, mem::compass_letter0_y) - kc(rdram, mem::compass_letter0_half),
         kc(rdram, mem::compass_letter0_scale), kc(rdram, mem::compass_letter0_alpha) - S},
        {cr::letters + 4, P + kc(rdram, mem::compass_letter1_x) - kc(rdram, mem::compass_letter1_half),
         kc(rdram, mem::compass_letter1_y) - R - kc(rdram, mem::compass_letter1_half),
         kc(rdram, mem::compass_letter1_scale), S + kc(rdram, mem::compass_letter1_alpha)},
        {cr::letters + 8, R + kc(rdram, mem::compass_letter2_x) - kc(rdram, mem::compass_letter2_half),
         P + kc(rdram, mem::compass_letter2_y) - kc(rdram, mem::compass_letter2_half),
         kc(rdram, mem::compass_letter2_scale), kc(rdram, mem::compass_letter2_alpha) - Q},
        {cr::letters + 12, kc(rdram, mem::compass_letter3_x) - R - kc(rdram, mem::compass_letter3_half),
         kc(rdram, mem::compass_letter3_y) - P - kc(rdram, mem::compass_letter3_half),
         kc(rdram, mem::compass_letter3_scale), Q + kc(rdram, mem::compass_letter3_alpha)},
    };
    // Every letter is drawn, also when it has faded out entirely.
    for (const Letter& l : letters) {
        letter.a = colour_byte(l.alpha * bright);
        cursor = draw_picture(rdram, ctx, cursor, mem_u32(rdram, record + l.slot), l.x, l.y, l.scale, letter);
    }
    abi::ret(ctx, hooks::hud::morva_hud_edges_end(rdram, ctx, cursor));
}

}  // namespace game
