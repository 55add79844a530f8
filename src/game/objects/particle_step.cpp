// The particle system's frame step: one pass over the sixteen emitter slots of the pass's
// depth mode with their delays, callbacks, moving bodies, textures, lives and emission, and
// the walk along each running emitter's chain that moves, draws and retires its particles;
// the move of one particle with the floor bounce, and the delta it hands to its targets.
#include <cstdlib>

#include "memory/prelude.h"
#include "crash/crash.h"
#include "gfx/gfx.h"
#include "objects/local.h"
#include "objects/objects.h"
#include "memory/memory.h"

namespace game {

using namespace objects;

namespace {

// Adds dt x d[i] x m to `n` floats of the target's field.
void add_scaled(uint8_t* rdram, uint32_t field, uint32_t d, uint32_t n, float dt, float m) {
    for (uint32_t i = 0; i < 4 * n; i += 4) st(rdram, field + i, ld(rdram, field + i) + dt * ld(rdram, d + i) * m);
}

void clamp_floor(uint8_t* rdram, uint32_t field, uint32_t n) {
    for (uint32_t i = 0; i < 4 * n; i += 4)
        if (ld(rdram, field + i) < 0.0f) st(rdram, field + i, 0.0f);
}

// The emission of one running frame: when the countdown has run out it is reloaded, and a
// negative period means that many emissions in this frame.
void emit(uint8_t* rdram, recomp_context* ctx, uint32_t s, uint32_t e, int16_t frames) {
    int16_t& countdown = half_s(rdram, e + mem::particle_emitter::emit_countdown);
    if (countdown >= 1) {
        countdown = static_cast<int16_t>(countdown - frames);
        return;
    }
    countdown = half_s(rdram, e + mem::particle_emitter::emit_period);
    if (half_s(rdram, e + mem::particle_emitter::emit_period) >= 0) {
        abi::call_at(rdram, ctx, mem_u32(rdram, e + mem::particle_emitter::on_emit), {s, e});
        return;
    }
    int32_t calls = 0;
    do {
        abi::call_at(rdram, ctx, mem_u32(rdram, e + mem::particle_emitter::on_emit), {s, e});
        calls++;
    } while (calls < std::abs(static_cast<int32_t>(half_s(rdram, e + mem::particle_emitter::emit_period))));
}

// The walk along the emitter's chain from its head. Particles spawned by `onParticle`
// during the walk sit right after the head and wait for the next frame.
void walk(uint8_t* rdram, recomp_context* ctx, uint32_t s, uint32_t e, int16_t frames, uint32_t item, uint32_t dl,
          uint16_t frame_index) {
    const uint32_t head = mem_u32(rdram, e + mem::particle_emitter::head);
    if (head == 0) crash_from(rdram, ctx, fn::ParticlesUpdateDraw);
    const float dt = static_cast<float>(frames);
    for (int16_t k = half_s(rdram, head + mem::particle::id); k != -1;) {
        if (k < 0 || k > static_cast<int32_t>(half_u(rdram, s + mem::particle_system::particle_count)))
            crash_from(rdram, ctx, fn::ParticlesUpdateDraw);
        const uint32_t p = particle_at(rdram, s, k);
        int16_t& life = half_s(rdram, p + mem::particle::life);
        if (life >= 0) {
            life = static_cast<int16_t>(life - frames);
            call_game(rdram, ctx, ParticleMove, {s, e, s16_word(k), float_word(dt)});
            const uint16_t flags = half_u(rdram, p + mem::particle::flags);
            if ((flags & mem::particle::visible) != 0 && life > 0) {
                if ((flags & mem::particle::skip_draw) == 0)
                    call_game(rdram, ctx, ParticleDraw, {dl, s, p, item, frame_index});
                else
                    call_game(rdram, ctx, ParticleClearFlags, {p, mem::particle::skip_draw});
            }
        }
        const int16_t next = half_s(rdram, p + mem::particle::next);
        if (life < 1) {
            if ((half_u(rdram, p + mem::particle::flags) & mem::particle::hide_at_end) != 0) {
                call_game(rdram, ctx, ParticleClearFlags, {p, mem::particle::visible});
                life = 0;
            }
            if ((half_u(rdram, p + mem::particle::flags) & mem::particle::release_at_end) != 0) call_game(rdram, ctx, ParticleRelease, {s, p});
        } else if (half_s(rdram, p + mem::particle::id) != half_s(rdram, head + mem::particle::id) && mem_u32(rdram, e + mem::particle_emitter::on_particle) != 0) {
            abi::call_at(rdram, ctx, mem_u32(rdram, e + mem::particle_emitter::on_particle), {s, e, p});
        }
        k = next;
    }
}

// Steps 5 to 11 of a running emitter; gives whether its life is still above 0.
bool run(uint8_t* rdram, recomp_context* ctx, uint32_t s, uint32_t e, int16_t frames, uint32_t dl,
         uint16_t frame_index) {
    if (mem_u32(rdram, e + mem::particle_emitter::on_update) != 0) abi::call_at(rdram, ctx, mem_u32(rdram, e + mem::particle_emitter::on_update), {s, e});
    const uint32_t grid = mem_u32(rdram, s + mem::particle_system::grid);
    if ((half_u(rdram, e + mem::particle_emitter::flags) & mem::particle_emitter::moves_body) != 0 && grid != 0)
        call_game(rdram, ctx, BodyStep, {grid, e + mem::particle_emitter::sphere_body, s16_word(frames)});
    const int16_t texture = half_s(rdram, e + mem::particle_emitter::texture);
    const uint32_t item = mem_u32(rdram, mem_u32(rdram, s + mem::particle_system::texture_table) + 4u * s16_word(texture));
    if (item == 0) crash_from(rdram, ctx, fn::ParticlesUpdateDraw);
    mem_u32(rdram, dl) = call_game(rdram, ctx, PrepareMeshTextures, {mem_u32(rdram, dl), item, 0});
    mem_u32(rdram, dl) = call_game(rdram, ctx, LoadTexture, {mem_u32(rdram, dl), item, 0});
    int16_t& life = half_s(rdram, e + mem::particle_emitter::life);
    life = static_cast<int16_t>(life - frames);
    if (mem_u32(rdram, e + mem::particle_emitter::on_emit) != 0 && life > 0) emit(rdram, ctx, s, e, frames);
    walk(rdram, ctx, s, e, frames, item, dl, frame_index);
    return half_s(rdram, e + mem::particle_emitter::life) > 0;
}

}  // namespace

// Emitters flagged 0x1000 belong to the pass without depth buffering (zpass 0), the others
// to the depth-buffered one. The render state goes out once, at the first slot of the pass
// that is past its delay; a pass with none appends nothing.
GAME_FUNC(ParticlesUpdateDraw) {
    const uint32_t dlp = abi::arg(rdram, ctx, 0), s = abi::arg(rdram, ctx, 1), view = abi::arg(rdram, ctx, 2);
    const int16_t frames = static_cast<int16_t>(abi::arg(rdram, ctx, 3));
    const uint16_t frame_index = static_cast<uint16_t>(abi::arg(rdram, ctx, 4));
    const uint16_t zpass = static_cast<uint16_t>(abi::arg(rdram, ctx, 5));
    StackFrame frame(ctx, 8);
    const uint32_t dl = frame.base();
    mem_u32(rdram, dl) = mem_u32(rdram, dlp);
    bool begun = false;
    for (uint32_t i = 0; i < mem::particle_system::emitter_slots; i++) {
        const uint32_t e = emitter_at(rdram, s, i);
        const uint16_t flags = half_u(rdram, e + mem::particle_emitter::flags);
        if ((flags & mem::particle_emitter::in_use) == 0) continue;
        if ((zpass == 0) != ((flags & mem::particle_emitter::no_depth) != 0)) continue;
        int16_t& delay = half_s(rdram, e + mem::particle_emitter::delay);
        if (delay > 0) {
            delay = static_cast<int16_t>(delay - frames);
            if (delay < 0) delay = 0;
            continue;
        }
        if (!begun) {
            begun = true;
            mem_u32(rdram, dl) = call_game(rdram, ctx, ParticlesBeginDraw, {mem_u32(rdram, dl), s, view, frame_index});
            mem_u32(rdram, dl) = call_game(rdram, ctx, ParticlesDepthMode, {mem_u32(rdram, dl), zpass, frame_index & 0xFFu});
        }
        if (half_s(rdram, e + mem::particle_emitter::life) >= 0 && run(rdram, ctx, s, e, frames, dl, frame_index)) continue;
        // Run out: the life stays at 0, and the release is tried again every frame until a
        // deferred emitter lets go.
        if ((half_u(rdram, e + mem::particle_emitter::flags) & mem::particle_emitter::zero_life) != 0) half_s(rdram, e + mem::particle_emitter::life) = 0;
        if ((half_u(rdram, e + mem::particle_emitter::flags) & mem::particle_emitter::release) != 0) call_game(rdram, ctx, EmitterRelease, {s, e});
    }
    mem_u32(rdram, dlp) = mem_u32(rdram, dl);
}

// The floor bounce takes the velocity before this step back off the new height (not scaled
// by dt) and damps the velocity in double precision.
GAME_FUNC(ParticleMove) {
    const uint32_t s = abi::arg(rdram, ctx, 0), e = abi::arg(rdram, ctx, 1);
    const int16_t index = static_cast<int16_t>(abi::arg(rdram, ctx, 2));
    const uint32_t dt_bits = abi::arg(rdram, ctx, 3);
    const float dt = word_float(dt_bits);
    const uint32_t p = particle_at(rdram, s, index);
    const uint32_t pos = p + mem::particle::position, vel = p + mem::particle::velocity;
    for (uint32_t i = 0; i < 12; i += 4) st(rdram, pos + i, ld(rdram, pos + i) + ld(rdram, vel + i) * dt);
    if ((half_u(rdram, e + mem::particle_emitter::flags) & mem::particle_emitter::floor_bounce) != 0 && ld(rdram, e + mem::particle_emitter::floor_y) > ld(rdram, pos + 4)) {
        st(rdram, pos + 4, ld(rdram, pos + 4) - ld(rdram, vel + 4));
        const double xz = ld64(rdram, mem::bounce_xz), y = ld64(rdram, mem::bounce_y);
        st(rdram, vel, static_cast<float>(static_cast<double>(ld(rdram, vel)) * xz));
        st(rdram, vel + 4, static_cast<float>(static_cast<double>(ld(rdram, vel + 4)) * y));
        st(rdram, vel + 8, static_cast<float>(static_cast<double>(ld(rdram, vel + 8)) * xz));
    }
    const uint16_t flags = half_u(rdram, p + mem::particle::flags);
    int16_t first = half_s(rdram, p + mem::particle::target);
    if ((flags & mem::particle::whole_chain) != 0)
        first = half_s(rdram, mem_u32(rdram, e + mem::particle_emitter::head) + mem::particle::id);
    else if (first == -1)
        return;
    call_game(rdram, ctx, ParticleApplyDelta, {s, p + mem::particle::delta, flags, s16_word(first), dt_bits});
}

// With flag 0x8000 every particle of the chain from `first` on is a target (the owner of d
// among them); otherwise `first` alone. A fixed target takes only the delta group.
GAME_FUNC(ParticleApplyDelta) {
    const uint32_t s = abi::arg(rdram, ctx, 0), d = abi::arg(rdram, ctx, 1);
    const uint16_t flags = static_cast<uint16_t>(abi::arg(rdram, ctx, 2));
    int16_t t = static_cast<int16_t>(abi::arg(rdram, ctx, 3));
    const float dt = arg_f(rdram, ctx, 4);
    while (t != -1) {
        const uint32_t p = particle_at(rdram, s, t);
        const int16_t next = (flags & mem::particle::whole_chain) != 0 ? half_s(rdram, p + mem::particle::next) : int16_t{-1};
        const float m = (flags & mem::particle::own_multiplier) != 0 ? ld(rdram, d + 12) : ld(rdram, mem::delta_multiplier);
        if ((flags & mem::particle::delta_delta) != 0) add_scaled(rdram, p + mem::particle::delta, d, 4, dt, m);
        if ((half_u(rdram, p + mem::particle::flags) & mem::particle::fixed) == 0) {
            if ((flags & mem::particle::delta_position) != 0) add_scaled(rdram, p + mem::particle::position, d, 3, dt, m);
            if ((flags & mem::particle::delta_velocity) != 0) add_scaled(rdram, p + mem::particle::velocity, d, 3, dt, m);
            if ((flags & mem::particle::delta_colour) != 0) {
                add_scaled(rdram, p + mem::particle::colour, d, 4, dt, m);
                const float ceiling = ld(rdram, mem::colour_ceiling);
                for (uint32_t i = 0; i < 16; i += 4)
                    if (ld(rdram, p + mem::particle::colour + i) > ceiling) st(rdram, p + mem::particle::colour + i, ceiling);
                clamp_floor(rdram, p + mem::particle::colour, 4);
            }
            if ((flags & mem::particle::delta_size) != 0) {
                add_scaled(rdram, p + mem::particle::quad_size, d, 2, dt, m);
                clamp_floor(rdram, p + mem::particle::quad_size, 2);
            }
        }
        t = next;
    }
}

}  // namespace game
