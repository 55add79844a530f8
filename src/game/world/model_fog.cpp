// Every model drawn in the world gets the map's fog and, when asked, a colour lit by the sky;
// the combat screens' models are made with the flags they need.
#include "models/models.h"
#include "objects/objects.h"
#include "world/local.h"
#include "memory/memory.h"

namespace game {
namespace {

using namespace world;
using namespace world::drawing;

// The colour bytes scaled by the screen's brightness, through the map screen's helper.
void scale_by_brightness(uint8_t* rdram, recomp_context* ctx, uint32_t rgba) {
    abi::call_at(rdram, ctx, fn::ScaleRgbaInPlace, {rgba, mem_u32(rdram, mem::fade_level)});
}

}  // namespace

GAME_FUNC(SetupModelFog) {
    const uint32_t model = abi::a0(ctx), alpha = abi::a1(ctx) & 0xFFu, sky_lit = abi::a2(ctx), colour = abi::a3(ctx);
    abi::call(ModelSetFlag40, rdram, ctx, model);
    const float fog = mem_u32(rdram, mem::scene_running) != 0 ? 0.0f : ld(rdram, mem::hud_daylight);
    const int16_t v = static_cast<int16_t>(recomp::trunc_w_s(fog * ld(rdram, mem::drawing_fog_scale)));
    abi::call(ModelSetFogRange, rdram, ctx, model, static_cast<uint32_t>(fog_near - v), static_cast<uint32_t>(fog_far));
    call_game(rdram, ctx, ModelSetFogColour,
              {model, mem_u8(rdram, mem::drawing_fog_colour), mem_u8(rdram, mem::drawing_fog_colour + 1), mem_u8(rdram, mem::drawing_fog_colour + 2),
               mem_u8(rdram, mem::drawing_fog_colour + 3)});
    if (sky_lit != 0 && colour == 0) {
        call_game(rdram, ctx, ModelSetColour,
                  {model, mem_u8(rdram, mem::drawing_light_a), mem_u8(rdram, mem::drawing_light_a + 1), mem_u8(rdram, mem::drawing_light_a + 2), alpha});
        return;
    }
    if (colour == 0) return;
    // The caller's bytes stay as they are: a copy is lit and scaled.
    StackFrame frame(ctx, 8);
    const uint32_t c = frame.base();
    for (uint32_t k = 0; k < 4; k++) mem_u8(rdram, c + k) = mem_u8(rdram, colour + k);
    if (sky_lit != 0)
        for (uint32_t k = 0; k < 3; k++)
            mem_u8(rdram, c + k) = static_cast<uint8_t>((mem_u8(rdram, colour + k) + mem_u8(rdram, mem::drawing_light_a + k)) / 2);
    scale_by_brightness(rdram, ctx, c);
    call_game(rdram, ctx, ModelSetColour, {model, mem_u8(rdram, c), mem_u8(rdram, c + 1), mem_u8(rdram, c + 2), alpha});
}

GAME_FUNC(SetupCombatModel) {
    const uint32_t model = call_game(rdram, ctx, CreateModelInstance, {abi::a0(ctx), abi::a1(ctx), abi::a2(ctx), abi::a3(ctx)});
    abi::call(ModelSetFlag4, rdram, ctx, model);
    abi::call(ModelSetFlag40, rdram, ctx, model);
    abi::call(ModelSetFlag100, rdram, ctx, model);
    abi::ret(ctx, model);
}

}  // namespace game
