// Field setters of particles and emitters (floats arrive as raw bits in the argument words
// after the record), the per-frame share of a particle's life, and two stubs that call an
// empty function.
#include "objects/local.h"
#include "objects/objects.h"
#include "memory/memory.h"

namespace game {

using namespace objects;

namespace {

// Stores argument words 1..n at the record's field, one word each.
void set_words(uint8_t* rdram, recomp_context* ctx, uint32_t field, uint32_t n) {
    const uint32_t record = abi::arg(rdram, ctx, 0);
    for (uint32_t i = 0; i < n; i++) mem_u32(rdram, record + field + 4 * i) = abi::arg(rdram, ctx, 1 + static_cast<int>(i));
}

void or_flags(uint8_t* rdram, recomp_context* ctx, uint32_t field) {
    half_u(rdram, abi::arg(rdram, ctx, 0) + field) |= static_cast<uint16_t>(abi::arg(rdram, ctx, 1));
}
void clear_flags(uint8_t* rdram, recomp_context* ctx, uint32_t field) {
    half_u(rdram, abi::arg(rdram, ctx, 0) + field) &= static_cast<uint16_t>(~abi::arg(rdram, ctx, 1));
}

}  // namespace

GAME_FUNC(ParticleSetPosition) { set_words(rdram, ctx, mem::particle::position, 3); }
GAME_FUNC(ParticleSetVelocity) { set_words(rdram, ctx, mem::particle::velocity, 3); }
GAME_FUNC(ParticleSetSize) { set_words(rdram, ctx, mem::particle::quad_size, 2); }
GAME_FUNC(ParticleSetColour) { set_words(rdram, ctx, mem::particle::colour, 4); }
GAME_FUNC(ParticleSetDelta) { set_words(rdram, ctx, mem::particle::delta, 4); }
GAME_FUNC(ParticleSetFlags) { or_flags(rdram, ctx, mem::particle::flags); }
GAME_FUNC(ParticleClearFlags) { clear_flags(rdram, ctx, mem::particle::flags); }
GAME_FUNC(EmitterSetFlags) { or_flags(rdram, ctx, mem::particle_emitter::flags); }
GAME_FUNC(EmitterClearFlags) { clear_flags(rdram, ctx, mem::particle_emitter::flags); }

GAME_FUNC(EmitterSetFloor) {
    const uint32_t e = abi::arg(rdram, ctx, 0);
    mem_u32(rdram, e + mem::particle_emitter::floor_y) = abi::arg(rdram, ctx, 1);
    call_game(rdram, ctx, EmitterSetFlags, {e, mem::particle_emitter::floor_bounce});
}

GAME_FUNC(EmitterClearFloor) { call_game(rdram, ctx, EmitterClearFlags, {abi::arg(rdram, ctx, 0), mem::particle_emitter::floor_bounce}); }

// The share of a change spread over the particle's remaining frames.
GAME_FUNC(ParticleLifeStep) {
    const int32_t life = half_s(rdram, abi::arg(rdram, ctx, 0) + mem::particle::life);
    abi::ret_float(ctx, ld(rdram, mem::life_step_numerator) / static_cast<float>(life - 1));
}

GAME_FUNC(func_800AA284) {}

GAME_FUNC(StubCallEmpty) { call_game(rdram, ctx, func_800AA284, {1, 0xFFFF}); }

// The same pair stands again at the end of the code.
GAME_FUNC(func_800B3C04) {}

GAME_FUNC(func_800B3C0C) { call_game(rdram, ctx, func_800B3C04, {1, 0xFFFF}); }

}  // namespace game
