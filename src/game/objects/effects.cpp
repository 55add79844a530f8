// Emitters described by a model's effect records (192-byte descriptors in its asset data):
// creating one with its head and modifier particles and its first burst, emitting one
// particle around the source with its colour, size, homing and fade, following the model's
// slots every frame, and choosing the model or one of its two attached models.
#include "crash/crash.h"
#include "objects/local.h"
#include "objects/objects.h"
#include "random/random.h"
#include "memory/memory.h"

namespace game {

using namespace objects;

namespace {

void set_delta(uint8_t* rdram, recomp_context* ctx, uint32_t p, uint32_t d) {
    call_game(rdram, ctx, ParticleSetDelta,
              {p, mem_u32(rdram, d), mem_u32(rdram, d + 4), mem_u32(rdram, d + 8), mem_u32(rdram, d + 12)});
}

// A hidden particle whose delta changes the delta of `target` over time.
void spawn_changer(uint8_t* rdram, recomp_context* ctx, uint32_t s, uint32_t e, uint32_t life, uint32_t target,
                   uint32_t delta, uint32_t scale) {
    const uint32_t q = call_game(rdram, ctx, ParticleSpawn, {s, e, life});
    call_game(rdram, ctx, ParticleSetFlags, {q, mem::particle::delta_delta});
    call_game(rdram, ctx, ParticleClearFlags, {q, mem::particle::visible});
    half_s(rdram, q + mem::particle::target) = half_s(rdram, target + mem::particle::id);
    set_delta(rdram, ctx, q, delta);
    call_game(rdram, ctx, Vec3Scale, {q + mem::particle::delta, mem_u32(rdram, scale)});
}

// A random point on (`shell`) or within a sphere of `radius` around the origin, into out.
void random_offset(uint8_t* rdram, recomp_context* ctx, uint32_t out, uint32_t radius, bool shell) {
    uint32_t length = radius;
    if (!shell) length = float_word(call_f(rdram, ctx, RandomFloatBetween, {mem::particle_random, 0, radius}));
    call_game(rdram, ctx, RandomDirection3, {mem::particle_random, out, length});
}

// A particle whose delta changes the velocity of every particle of the chain (the head, or
// the second modifier), and with `changes` a hidden one that changes that delta in turn.
void velocity_modifier(uint8_t* rdram, recomp_context* ctx, uint32_t s, uint32_t e, uint32_t life, uint32_t p,
                       uint32_t delta, uint32_t change, uint32_t scale, bool changes) {
    call_game(rdram, ctx, ParticleSetFlags, {p, mem::particle::delta_velocity | mem::particle::own_multiplier});
    set_delta(rdram, ctx, p, delta);
    call_game(rdram, ctx, Vec3Scale, {p + mem::particle::delta, mem_u32(rdram, scale)});
    if (changes) spawn_changer(rdram, ctx, s, e, life, p, change, scale);
}

uint32_t select_model(uint8_t* rdram, recomp_context* ctx, uint32_t model, uint16_t point) {
    return call_game(rdram, ctx, ModelSelectSubModel, {model, (point >> 7) & 3u});
}

}  // namespace

// Nothing is created for a descriptor without emitter or particle life, or when the emitter
// table or the particle pool is full. New particles go right after the head, so the chain
// reads the head, then the particles in reverse order of creation.
GAME_FUNC(EmitterSpawnFromDesc) {
    const uint32_t s = abi::arg(rdram, ctx, 0), model = abi::arg(rdram, ctx, 1), d = abi::arg(rdram, ctx, 2);
    const int16_t emitter_life = half_s(rdram, d + mem::emitter_desc::emitter_life);
    const int16_t particle_life = half_s(rdram, d + mem::emitter_desc::particle_life);
    if (emitter_life < 1 || particle_life < 1) return abi::ret(ctx, 0);
    const uint32_t life = s16_word(emitter_life);
    const uint32_t e = call_game(rdram, ctx, EmitterCreate,
                                 {s, life, s16_word(half_s(rdram, d + mem::emitter_desc::texture)), s16_word(half_s(rdram, d + mem::emitter_desc::emit_period)),
                                  fn::EmitterFollowModel, 0, 0, d, 0});
    if (e == 0) return abi::ret(ctx, 0);
    mem_u32(rdram, e + mem::particle_emitter::owner) = model;
    if (half_s(rdram, d + mem::emitter_desc::emit_period) != 0) mem_u32(rdram, e + mem::particle_emitter::on_emit) = fn::EmitterEmitFromDesc;
    half_u(rdram, e + mem::particle_emitter::delay) = half_u(rdram, d + mem::emitter_desc::delay);
    const uint16_t flags = half_u(rdram, d + mem::emitter_desc::flags);
    if ((flags & mem::emitter_desc::floor) != 0) call_game(rdram, ctx, EmitterSetFloor, {e, 0});

    velocity_modifier(rdram, ctx, s, e, life, mem_u32(rdram, e + mem::particle_emitter::head), d + mem::emitter_desc::accel, d + mem::emitter_desc::accel_change,
                      mem::accel_scale, (flags & mem::emitter_desc::head_changes) != 0);
    if ((flags & mem::emitter_desc::second) != 0) {
        const uint32_t m = call_game(rdram, ctx, ParticleSpawnModifier, {s, e, life});
        velocity_modifier(rdram, ctx, s, e, life, m, d + mem::emitter_desc::accel2, d + mem::emitter_desc::accel2_change, mem::accel2_scale,
                          (flags & mem::emitter_desc::second_changes) != 0);
    }
    if ((flags & mem::emitter_desc::size_change) != 0) {
        const uint32_t m = call_game(rdram, ctx, ParticleSpawnModifier, {s, e, life});
        call_game(rdram, ctx, ParticleSetFlags, {m, mem::particle::delta_size});
        const uint32_t r = float_word((ld(rdram, d + mem::emitter_desc::size_end) - ld(rdram, d + mem::emitter_desc::size_min)) /
                                      static_cast<float>(particle_life));
        call_game(rdram, ctx, ParticleSetDelta, {m, r, r, r, 0});
    }
    if ((flags & mem::emitter_desc::moving_source) != 0) {
        // The body starts at the source, moving away from the target.
        const uint32_t position = e + mem::particle_emitter::sphere_body + mem::collision_body::position, velocity = e + mem::particle_emitter::sphere_body + mem::collision_body::velocity;
        call_game(rdram, ctx, EmitterSetFlags, {e, mem::particle_emitter::moves_body});
        call_game(rdram, ctx, Vec3Copy, {d + mem::emitter_desc::source_pos, position});
        call_game(rdram, ctx, Vec3Sub, {velocity, d + mem::emitter_desc::source_pos, d + mem::emitter_desc::target_pos});
        call_game(rdram, ctx, Vec3Normalize, {velocity});
        const float speed = static_cast<float>(static_cast<double>(ld(rdram, d + mem::emitter_desc::body_speed)) *
                                               ld64(rdram, mem::body_speed_factor));
        call_game(rdram, ctx, Vec3Scale, {velocity, float_word(speed)});
    }
    call_game(rdram, ctx, EmitterFollowModel, {s, e});
    for (uint32_t n = 0; n < half_u(rdram, d + mem::emitter_desc::burst); n++) call_game(rdram, ctx, EmitterEmitFromDesc, {s, e});
    abi::ret(ctx, e);
}

GAME_FUNC(EmitterEmitFromDesc) {
    const uint32_t s = abi::arg(rdram, ctx, 0), e = abi::arg(rdram, ctx, 1);
    const uint32_t d = mem_u32(rdram, e + mem::particle_emitter::user);
    const uint16_t flags = half_u(rdram, d + mem::emitter_desc::flags);
    const uint32_t p =
        call_game(rdram, ctx, ParticleSpawn, {s, e, s16_word(half_s(rdram, d + mem::emitter_desc::particle_life))});
    StackFrame frame(ctx, 32);
    const uint32_t offset = frame.base(), temp = offset + 16;
    const uint32_t position = p + mem::particle::position, velocity = p + mem::particle::velocity;

    random_offset(rdram, ctx, offset, mem_u32(rdram, d + mem::emitter_desc::source_radius), (flags & mem::emitter_desc::source_shell) != 0);
    const uint32_t source = (flags & mem::emitter_desc::moving_source) != 0 ? e + mem::particle_emitter::sphere_body + mem::collision_body::position : d + mem::emitter_desc::source_pos;
    call_game(rdram, ctx, Vec3Add, {position, offset, source});

    call_game(rdram, ctx, RandomDirection3, {mem::particle_random, velocity, mem_u32(rdram, d + mem::emitter_desc::speed)});
    const float base_speed = ld(rdram, d + mem::emitter_desc::base_speed);
    for (uint32_t i = 0; i < 12; i += 4) st(rdram, temp + i, ld(rdram, d + mem::emitter_desc::base_dir + i) * base_speed);
    call_game(rdram, ctx, Vec3Add, {velocity, velocity, temp});
    call_game(rdram, ctx, Vec3Scale, {velocity, 0x3BC49BA6u});  // 0.006

    const uint32_t size = float_word(call_f(rdram, ctx, RandomFloatBetween,
                                            {mem::particle_random, mem_u32(rdram, d + mem::emitter_desc::size_min), mem_u32(rdram, d + mem::emitter_desc::size_max)}));
    call_game(rdram, ctx, ParticleSetSize, {p, size, size});

    const double divisor = ld64(rdram, mem::colour_divisor);
    for (uint32_t i = 0; i < 4; i++) {
        const float lo = static_cast<float>(recomp::mem_u8(rdram, d + mem::emitter_desc::colour_min + i) / divisor);
        const float hi = static_cast<float>(recomp::mem_u8(rdram, d + mem::emitter_desc::colour_max + i) / divisor);
        st(rdram, p + mem::particle::colour + 4 * i,
           call_f(rdram, ctx, RandomFloatBetween, {mem::particle_random, float_word(lo), float_word(hi)}));
    }

    if ((flags & mem::emitter_desc::homing) != 0) {
        // Toward a point near the target, reached over the particle's life; added after the
        // scaling of the random part.
        random_offset(rdram, ctx, offset, mem_u32(rdram, d + mem::emitter_desc::target_radius), (flags & mem::emitter_desc::target_shell) != 0);
        call_game(rdram, ctx, Vec3Add, {offset, offset, d + mem::emitter_desc::target_pos});
        call_game(rdram, ctx, Vec3Sub, {offset, offset, position});
        const float k = static_cast<float>(ld64(rdram, mem::homing_numerator) / static_cast<double>(half_s(rdram, p + mem::particle::life)));
        call_game(rdram, ctx, Vec3Scale, {offset, float_word(k)});
        call_game(rdram, ctx, Vec3Add, {velocity, velocity, offset});
    }
    if ((flags & mem::emitter_desc::fade) != 0) {
        // A colour delta toward the end colour spread over the particle's life, on itself.
        const double end_divisor = ld64(rdram, mem::end_colour_divisor);
        for (uint32_t i = 0; i < 4; i++)
            st(rdram, temp + 4 * i, static_cast<float>(recomp::mem_u8(rdram, d + mem::emitter_desc::colour_end + i) / end_divisor));
        call_game(rdram, ctx, Vec4Sub, {p + mem::particle::delta, temp, p + mem::particle::colour});
        const float k = static_cast<float>(ld64(rdram, mem::fade_numerator) / static_cast<double>(half_s(rdram, p + mem::particle::life)));
        call_game(rdram, ctx, Vec4Scale, {p + mem::particle::delta, float_word(k)});
        half_s(rdram, p + mem::particle::target) = half_s(rdram, p + mem::particle::id);
        call_game(rdram, ctx, ParticleSetFlags, {p, mem::particle::delta_colour});
    }
}

// The emitter's onUpdate: the source (and with their flags the base direction and the
// target) taken from the model's slots.
GAME_FUNC(EmitterFollowModel) {
    const uint32_t e = abi::arg(rdram, ctx, 1);
    const uint32_t d = mem_u32(rdram, e + mem::particle_emitter::user), owner = mem_u32(rdram, e + mem::particle_emitter::owner);
    if (owner == 0) crash_from(rdram, ctx, fn::EmitterFollowModel);
    const uint16_t flags = half_u(rdram, d + mem::emitter_desc::flags);
    const uint16_t source = half_u(rdram, d + mem::emitter_desc::source_point);
    const uint32_t m = select_model(rdram, ctx, owner, source);
    call_game(rdram, ctx, ModelGetSlotPosition, {m, d + mem::emitter_desc::source_pos, source & 7u});
    if ((flags & mem::emitter_desc::follow_up) != 0) call_game(rdram, ctx, ModelGetSlotUp, {m, d + mem::emitter_desc::base_dir, source & 7u});
    if ((flags & mem::emitter_desc::homing) != 0) {
        const uint16_t target = half_u(rdram, d + mem::emitter_desc::target_point);
        call_game(rdram, ctx, ModelGetSlotPosition, {select_model(rdram, ctx, owner, target), d + mem::emitter_desc::target_pos, target & 7u});
    }
}

// 0 the model itself, 1 and 2 its attached models; any other selector, or no model, stops.
GAME_FUNC(ModelSelectSubModel) {
    const uint32_t model = abi::arg(rdram, ctx, 0);
    uint32_t chosen;
    switch (abi::arg(rdram, ctx, 1) & 0xFFFFu) {
        case 0: chosen = model; break;
        case 1: chosen = mem_u32(rdram, model + mem::model_instance::sub1); break;
        case 2: chosen = mem_u32(rdram, model + mem::model_instance::sub2); break;
        default: crash_from(rdram, ctx, fn::ModelSelectSubModel);
    }
    if (chosen == 0) crash_from(rdram, ctx, fn::ModelSelectSubModel);
    abi::ret(ctx, chosen);
}

}  // namespace game
