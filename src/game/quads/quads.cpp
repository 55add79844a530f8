// The textured quads that the world's actor drawing and the combat screens place, align and
// scale in 3D: a fixed sequence of drawing-mode commands, then the quad's textures and
// geometry.
#include "memory/prelude.h"
#include "gfx/gfx.h"
#include "quads/quads.h"
#include "memory/memory.h"

namespace game {

// A call of the static list (pushed), the geometry mode with shading and lighting (and the
// depth buffer with bit 0), the depth source (the primitive's depth, or the pixel's with bit
// 0) and the render mode (the second one with bit 2).
GAME_FUNC(QuadDrawModes) {
    uint32_t gfx = abi::a0(ctx);
    const uint32_t flags = abi::a1(ctx) & 0xFFu;
    const bool depth = (flags & 1u) != 0, second = (flags & 4u) != 0;
    append_command(rdram, gfx, 0xDE000000u, mem::quad_modes_list);
    append_command(rdram, gfx, 0xD9FFFFFFu, depth ? 0x00200005u : 0x00200004u);
    append_command(rdram, gfx, 0xE2001D00u, depth ? 0u : 4u);
    append_command(rdram, gfx, 0xE200001Cu, second ? 0x552230u : 0x504A50u);
    abi::ret(ctx, gfx);
}

GAME_FUNC(func_8004CE10) {
    uint32_t gfx = arg_word(rdram, ctx, 0);
    const uint32_t quad = arg_word(rdram, ctx, 1), b = arg_word(rdram, ctx, 2), c = arg_word(rdram, ctx, 3);
    const uint32_t d = arg_word(rdram, ctx, 4), flags = arg_word(rdram, ctx, 5);
    gfx = call_game(rdram, ctx, QuadDrawModes, {gfx, flags});
    gfx = abi::call_at(rdram, ctx, fn::func_8004C438, {gfx, quad});
    gfx = abi::call_at(rdram, ctx, fn::DrawMarkerQuad, {gfx, quad, b, c, d});
    abi::ret(ctx, gfx);
}

}  // namespace game
