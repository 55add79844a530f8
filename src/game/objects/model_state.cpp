// What steers the engine's update and drawing of a ModelInstance: the flags word, the colour
// multiplier, fog colour and range, animation speed and restart, the matrix-buffer byte and
// the links to a particle system and two attached instances.
#include "objects/local.h"
#include "objects/objects.h"
#include "memory/memory.h"

namespace game {

using namespace objects;

namespace {

// Sets or clears one bit of the flags word; the new word is the result.
void change_flag(uint8_t* rdram, recomp_context* ctx, uint32_t bit, bool set) {
    uint32_t& flags = mem_u32(rdram, abi::arg(rdram, ctx, 0) + mem::model_instance::flags);
    flags = set ? (flags | bit) : (flags & ~bit);
    abi::ret(ctx, flags);
}

int32_t clamp(int32_t v, int32_t hi) { return v < 0 ? 0 : (v > hi ? hi : v); }

}  // namespace

GAME_FUNC(ModelSetFlag4) { change_flag(rdram, ctx, 0x0004, true); }
GAME_FUNC(ModelClearFlag4) { change_flag(rdram, ctx, 0x0004, false); }
GAME_FUNC(ModelSetFlag8) { change_flag(rdram, ctx, 0x0008, true); }
GAME_FUNC(ModelClearFlag8) { change_flag(rdram, ctx, 0x0008, false); }
GAME_FUNC(ModelSetFlag10) { change_flag(rdram, ctx, 0x0010, true); }
GAME_FUNC(ModelClearFlag10) { change_flag(rdram, ctx, 0x0010, false); }
GAME_FUNC(ModelSetFlag20) { change_flag(rdram, ctx, 0x0020, true); }
GAME_FUNC(ModelClearFlag20) { change_flag(rdram, ctx, 0x0020, false); }
GAME_FUNC(ModelSetFlag40) { change_flag(rdram, ctx, 0x0040, true); }
GAME_FUNC(ModelClearFlag40) { change_flag(rdram, ctx, 0x0040, false); }
GAME_FUNC(ModelSetFlag80) { change_flag(rdram, ctx, 0x0080, true); }
GAME_FUNC(ModelClearFlag80) { change_flag(rdram, ctx, 0x0080, false); }
GAME_FUNC(ModelSetFlag100) { change_flag(rdram, ctx, 0x0100, true); }
GAME_FUNC(ModelClearFlag100) { change_flag(rdram, ctx, 0x0100, false); }
GAME_FUNC(ModelSetFlag200) { change_flag(rdram, ctx, 0x0200, true); }
GAME_FUNC(ModelClearFlag200) { change_flag(rdram, ctx, 0x0200, false); }
GAME_FUNC(ModelSetFlag4000) { change_flag(rdram, ctx, 0x4000, true); }
GAME_FUNC(ModelClearFlag4000) { change_flag(rdram, ctx, 0x4000, false); }

GAME_FUNC(ModelSetColour) {
    const uint32_t i = abi::arg(rdram, ctx, 0);
    for (int c = 0; c < 4; c++) {
        const float byte = static_cast<float>(abi::arg(rdram, ctx, 1 + c) & 0xFFu);
        st(rdram, i + mem::model_instance::colour + 4u * c, byte / ld(rdram, mem::objects_colour_scale));
    }
}

GAME_FUNC(ModelSetFogColour) {
    const uint32_t i = abi::arg(rdram, ctx, 0);
    for (int c = 0; c < 4; c++) {
        const int32_t v = clamp(static_cast<int32_t>(abi::arg(rdram, ctx, 1 + c)), 255);
        recomp::mem_u8(rdram, i + mem::model_instance::fog_colour + c) = static_cast<uint8_t>(v);
    }
}

// Start and end each within 0..1000; an empty range is opened downward (or to (0, 1) at 0).
// A start above the end is kept as given.
GAME_FUNC(ModelSetFogRange) {
    const uint32_t i = abi::arg(rdram, ctx, 0);
    int32_t s = clamp(static_cast<int32_t>(abi::arg(rdram, ctx, 1)), 1000);
    int32_t e = clamp(static_cast<int32_t>(abi::arg(rdram, ctx, 2)), 1000);
    if (s == e) {
        if (s == 0)
            e = 1;
        else
            s = s - 1;
    }
    recomp::mem_s32(rdram, i + mem::model_instance::fog_start) = s;
    recomp::mem_s32(rdram, i + mem::model_instance::fog_end) = e;
}

GAME_FUNC(ModelSetAnimationSpeed) {
    recomp::mem_u8(rdram, abi::arg(rdram, ctx, 0) + mem::model_instance::anim_steps) = static_cast<uint8_t>(abi::arg(rdram, ctx, 1));
}

GAME_FUNC(ModelRestartAnimation) {
    const uint32_t i = abi::arg(rdram, ctx, 0);
    recomp::mem_u16(rdram, i + mem::model_instance::frame) = 1;
    recomp::mem_u8(rdram, i + mem::model_instance::anim_steps) = 0;
    // The tracks' restart is the models' own (above this floor): through the function table.
    abi::call_at(rdram, ctx, fn::ResetModelAnimation, {i});
}

GAME_FUNC(ModelSetMatrixBuffer) {
    recomp::mem_u8(rdram, abi::arg(rdram, ctx, 0) + mem::model_instance::matrix_buffer) = static_cast<uint8_t>(abi::arg(rdram, ctx, 1) & 1u);
}

GAME_FUNC(ModelSetParticleSystem) { mem_u32(rdram, abi::arg(rdram, ctx, 0) + mem::model_instance::effects) = abi::arg(rdram, ctx, 1); }
GAME_FUNC(ModelSetSubModel1) { mem_u32(rdram, abi::arg(rdram, ctx, 0) + mem::model_instance::sub1) = abi::arg(rdram, ctx, 1); }
GAME_FUNC(ModelSetSubModel2) { mem_u32(rdram, abi::arg(rdram, ctx, 0) + mem::model_instance::sub2) = abi::arg(rdram, ctx, 1); }

}  // namespace game
