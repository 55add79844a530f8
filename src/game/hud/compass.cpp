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
    const float k = kc(rdram, 0x800CE404);
    cursor = draw_picture(rdram, ctx, cursor, mem_u32(rdram, record + cr_frame), 241.0f, 169.0f, k, frame);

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
    const float L = kc(rdram, 0x800CE408), O = kc(rdram, 0x800CE40C);
    const float P = dx * L, Q = dx * O, R = dy * L, S = dy * O;

    Tint letter = scaled_rgb(rdram, 0x800CE410, bright, 0);
    struct Letter {
        uint32_t slot;
        float x, y, scale, alpha;
    };
    const Letter letters[4] = {
        {cr_letters, kc(rdram, 0x800CE42C) - P - kc(rdram, 0x800CE430), R + kc(rdram, 0x800CE434) - kc(rdram, 0x800CE430),
         kc(rdram, 0x800CE43C), kc(rdram, 0x800CE428) - S},
        {cr_letters + 4, P + kc(rdram, 0x800CE444) - kc(rdram, 0x800CE44C), kc(rdram, 0x800CE448) - R - kc(rdram, 0x800CE44C),
         kc(rdram, 0x800CE454), S + kc(rdram, 0x800CE440)},
        {cr_letters + 8, R + kc(rdram, 0x800CE45C) - kc(rdram, 0x800CE464), P + kc(rdram, 0x800CE460) - kc(rdram, 0x800CE464),
         kc(rdram, 0x800CE46C), kc(rdram, 0x800CE458) - Q},
        {cr_letters + 12, kc(rdram, 0x800CE474) - R - kc(rdram, 0x800CE47C), kc(rdram, 0x800CE478) - P - kc(rdram, 0x800CE47C),
         kc(rdram, 0x800CE484), Q + kc(rdram, 0x800CE470)},
    };
    // Every letter is drawn, also when it has faded out entirely.
    for (const Letter& l : letters) {
        letter.a = colour_byte(l.alpha * bright);
        cursor = draw_picture(rdram, ctx, cursor, mem_u32(rdram, record + l.slot), l.x, l.y, l.scale, letter);
    }
    abi::ret(ctx, hooks::hud::morva_hud_edges_end(rdram, ctx, cursor));
}

}  // namespace game
