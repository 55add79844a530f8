// The field's small effects on the particle system: a burst flying out from a point, a
// drifting emitter and a rising one with their spawn callbacks, the rising emitter a broken
// container leaves with a temporary map object following it, a row of twelve rising emitters,
// and the shift of every live particle when the map recentres.
#include "objects/objects.h"
#include "random/random.h"
#include "world/local.h"
#include "memory/memory.h"
#include "memory/records/lights.h"

namespace game {
namespace {

using namespace world;
namespace ob = objects;

// The game data these effects read, in one table: the camera code reads some of the same
// addresses with other roles, so a list found wrong against a cartridge is mended here alone.
struct FieldEffectData {
    uint32_t burst_step_w = mem::camera_look_angle;    // f32: template particle's fourth step word
    uint32_t burst_size = mem::camera_look_turn;      // f32: burst particle width and height
    uint32_t burst_object = mem::camera_look_tilt;    // f32: passed with the burst's map object
    uint32_t drift_size = mem::field_effect_drift_size;  // f32
    uint32_t drift_floor = mem::camera_look_pan;     // f64: the drift slot's limit below its base
    uint32_t drift_step_w = mem::camera_modifier_turn;    // f32
    uint32_t rising_size = mem::field_effect_rising_size;  // f32
    uint32_t rising_step_w = mem::camera_dead_zone;   // f32
    uint32_t rising_colour = mem::camera_run_threshold;   // f64: numerator of the colour change
    uint32_t object_colour = mem::camera_facing_least;   // f32: the broken container's colour
    uint32_t object_value = mem::camera_facing_neg;    // f32: passed with its map object
    uint32_t row_step = mem::camera_step_drop;        // f64: spacing of the row's emitters
    uint32_t row_size = mem::camera_axis_length;        // f32
    uint32_t row_k = mem::field_effect_row_k;  // f32
    uint32_t row_e = mem::camera_speed_a;           // f32
};
// The members hold addresses, not values, and are read through rdram at each use. The width
// matters: drift_floor, rising_colour and row_step are doubles and need ld64, the others are
// single floats.
constexpr FieldEffectData kData{};

// kDriftFade is -1/120 and belongs to kDriftLife: a channel starting at 0.6 loses 0.005 a frame
// and reaches 0 after 120 frames. Change one and the other has to follow.
constexpr float kDriftFade = -0.008333334f, kRisingStep = 0.00006f;
constexpr int16_t kDriftLife = 120, kObjectLife = 120, kRowLife = 90, kRowCount = 12;

uint32_t template_of(uint8_t* rdram, uint32_t slot) { return mem_u32(rdram, slot + mem::particle_emitter::head); }

// The template particle's flags and per-frame step.
void set_template(uint8_t* rdram, recomp_context* ctx, uint32_t slot, uint32_t y_step, uint32_t w_at) {
    // The two step arguments differ in kind: y_step is the bit pattern of a float, while w_at is
    // the address of one. The x and z steps are 0.
    const uint32_t t = template_of(rdram, slot);
    abi::call(ParticleSetFlags, rdram, ctx, t, mem::particle::delta_velocity);
    call_game(rdram, ctx, ParticleSetDelta, {t, 0, y_step, 0, mem_u32(rdram, w_at)});
}

// A modifier particle of the slot with these flags.
uint32_t modifier(uint8_t* rdram, recomp_context* ctx, uint32_t slot, uint32_t life, uint32_t flags) {
    // Callers pass the slot's own life, so the modifier is created with the same life as the
    // emitter. It comes back without its step, which the caller has to fill in.
    const uint32_t f = abi::call(ParticleSpawnModifier, rdram, ctx, mem::entry_effects, slot, life);
    abi::call(ParticleSetFlags, rdram, ctx, f, flags);
    return f;
}

// Writes as many consecutive floats as the list holds, so the target needs 12 bytes for three
// values and 16 for four.
void set_vec(uint8_t* rdram, uint32_t at, std::initializer_list<float> v) {
    uint32_t i = 0;
    for (const float f : v) st(rdram, at + 4 * i++, f);
}

}  // namespace

// Creates a slot without a spawn callback and puts all its particles into it at once. Life, image
// and count are cut to signed 16 bits; limit, step, least and most travel as raw float bits.
GAME_FUNC(SpawnParticleBurst) {
    const uint32_t position = abi::a0(ctx), limit = abi::a1(ctx), colour = abi::a2(ctx);
    const uint32_t life = s16_word(static_cast<int16_t>(abi::a3(ctx)));
    const uint32_t image = s16_word(static_cast<int16_t>(arg_word(rdram, ctx, 4)));
    const int16_t count = static_cast<int16_t>(arg_word(rdram, ctx, 5));
    const uint32_t least = arg_word(rdram, ctx, 6), most = arg_word(rdram, ctx, 7);
    const uint32_t step = arg_word(rdram, ctx, 8);
    const uint16_t object = static_cast<uint16_t>(arg_word(rdram, ctx, 9));

    const uint32_t slot = call_game(rdram, ctx, EmitterCreate, {mem::entry_effects, life, image, 0, 0, 0, 0, 0, 0});
    // When no slot is free the whole effect is dropped, including the map object that would have
    // been added at the end.
    if (slot == 0) return;
    abi::call(EmitterSetFloor, rdram, ctx, slot, limit);
    set_template(rdram, ctx, slot, step, kData.burst_step_w);
    // The colour falls to 0 over the life.
    const uint32_t f = modifier(rdram, ctx, slot, life, mem::particle::delta_colour);
    // The fade is built in place: copy the start colour, negate it, then scale it by the share of
    // one frame. To reach 0 at the end that share must be 1/life, so with a life of 420 a channel
    // at 0.84 changes by -0.002 a frame.
    abi::call(Vec4Copy, rdram, ctx, colour, f + mem::particle::delta);
    abi::call(Vec4Negate, rdram, ctx, f + mem::particle::delta);
    const float share = call_f(rdram, ctx, ParticleLifeStep, {f});
    abi::call(Vec4Scale, rdram, ctx, f + mem::particle::delta, float_word(share));

    const uint32_t size = mem_u32(rdram, kData.burst_size);
    // A count of 0 or less spawns nothing, though the slot and its modifier have been set up by
    // then.
    for (int16_t i = 0; i < count; i++) {
        const uint32_t p = abi::call(ParticleSpawn, rdram, ctx, mem::entry_effects, slot, life);
        abi::call(ParticleSetSize, rdram, ctx, p, size, size);
        abi::call(ParticleSetPosition, rdram, ctx, p, mem_u32(rdram, position), mem_u32(rdram, position + 4),
                  mem_u32(rdram, position + 8));
        call_game(rdram, ctx, ParticleSetColour,
                  {p, mem_u32(rdram, colour), mem_u32(rdram, colour + 4), mem_u32(rdram, colour + 8), mem_u32(rdram, colour + 12)});
        // The speed is drawn first and then used as the length of a random direction in space,
        // which is written straight into the particle's velocity.
        const float speed = call_f(rdram, ctx, RandomFloatBetween, {mem::random_state, least, most});
        call_game(rdram, ctx, RandomDirection3, {mem::random_state, p + mem::particle::velocity, float_word(speed)});
    }
    // The added map object has a life of 120 of its own, whatever the life of the burst.
    if (object != 0)
        abi::call_at(rdram, ctx, fn::LightAdd,
             {mem::entry_map_lights, 120, position, float_word(10.0f), 1, mem_u32(rdram, kData.burst_object), 0xFF800000u, 0});
}

// The colour and offset are copied into the slot, but the base is kept as an address.
// SpawnDriftParticle reads the position through it at each spawn, so the memory at `base` must
// stay valid while the emitter is alive.
GAME_FUNC(CreateDriftEmitter) {
    const uint32_t base = abi::a0(ctx), offset = abi::a1(ctx), colour = abi::a2(ctx), above = abi::a3(ctx);
    const uint32_t life = s16_word(static_cast<int16_t>(arg_word(rdram, ctx, 4)));
    const uint32_t image = s16_word(static_cast<int16_t>(arg_word(rdram, ctx, 5)));
    const uint32_t step = arg_word(rdram, ctx, 6);
    const uint32_t slot = call_game(rdram, ctx, EmitterCreate, {mem::entry_effects, life, image, 0, 0, fn::SpawnDriftParticle, 0, base, 0});
    // With every slot taken there is nothing to set up.
    if (slot == 0) return;
    // The lower limit starts a fixed distance below the base. The subtraction is done in double
    // and rounded once to float, because the distance is stored as a double.
    abi::call(EmitterSetFloor, rdram, ctx, slot,
              float_word(static_cast<float>(static_cast<double>(ld(rdram, base + 4)) - ld64(rdram, kData.drift_floor))));
    copy_words(rdram, colour, slot + mem::particle_emitter::colour, 16);
    copy_words(rdram, offset, slot + mem::particle_emitter::spawn_offset, 12);
    // Kept as a float relative to the base height; the spawn callback uses it to move the limit
    // down when the base sinks.
    mem_u32(rdram, slot + mem::particle_emitter::above) = above;
    set_template(rdram, ctx, slot, step, kData.drift_step_w);
    // The colour falls to 0 over 120 frames.
    const uint32_t f = modifier(rdram, ctx, slot, life, mem::particle::delta_colour);
    // The rate is tied to the 120 frames of a single particle, while the modifier itself is
    // created with the emitter's life.
    for (uint32_t i = 0; i < 16; i += 4) st(rdram, f + mem::particle::delta + i, ld(rdram, colour + i) * kDriftFade);
}

GAME_FUNC(SpawnDriftParticle) {
    const uint32_t s = abi::a0(ctx), slot = abi::a1(ctx);
    // An emitter with the moves_body flag spawns at its own body's position; otherwise the user
    // word is the address of the base given at creation.
    const uint32_t base = (mem_u16(rdram, slot + mem::particle_emitter::flags) & mem::particle_emitter::moves_body) != 0 ? slot + mem::particle_emitter::sphere_body + mem::collision_body::position
                                                                                       : mem_u32(rdram, slot + mem::particle_emitter::user);
    const uint32_t p = abi::call(ParticleSpawn, rdram, ctx, s, slot, s16_word(kDriftLife));
    const uint32_t size = mem_u32(rdram, kData.drift_size);
    abi::call(ParticleSetSize, rdram, ctx, p, size, size);
    for (uint32_t i = 0; i < 12; i += 4)
        st(rdram, p + mem::particle::position + i, ld(rdram, base + i) + ld(rdram, slot + mem::particle_emitter::spawn_offset + i));
    copy_words(rdram, slot + mem::particle_emitter::colour, p + mem::particle::colour, 16);
    const float speed = call_f(rdram, ctx, RandomFloatBetween, {mem::random_state, float_word(0.01f), float_word(0.02f)});
    call_game(rdram, ctx, RandomDirection3, {mem::random_state, p + mem::particle::velocity, float_word(speed)});
    // The world's drift vector is added to a random velocity of length 0.01 to 0.02, so the
    // particles scatter a little around a common movement.
    const uint32_t fall = mem_u32(rdram, mem::clock_record) + mem::world_clock::drift;
    for (uint32_t i = 0; i < 12; i += 4)
        st(rdram, p + mem::particle::velocity + i, ld(rdram, p + mem::particle::velocity + i) + ld(rdram, fall + i));
    // The limit only ever moves down here. With a base height of 10 and `above` at -3, a limit of
    // 8 becomes 7; if the base then rises to 12, the candidate 9 is ignored and the limit stays at
    // 7.
    const float top = ld(rdram, base + 4) + ld(rdram, slot + mem::particle_emitter::above);
    if (top < ld(rdram, slot + mem::particle_emitter::floor_y)) st(rdram, slot + mem::particle_emitter::floor_y, top);
}

// Returns the slot, or 0 if none was free. Particles are made later by SpawnRisingParticle from
// what is stored in the slot here, and particle_life must not be 0 because the steps below divide
// by it.
GAME_FUNC(CreateRisingEmitter) {
    const uint32_t position = abi::a0(ctx);
    const uint32_t life = s16_word(static_cast<int16_t>(abi::a1(ctx)));
    const uint32_t image = s16_word(static_cast<int16_t>(abi::a2(ctx)));
    const uint32_t period = s16_word(static_cast<int16_t>(abi::a3(ctx)));
    const int16_t particle_life = static_cast<int16_t>(arg_word(rdram, ctx, 4));
    const float size = word_float(arg_word(rdram, ctx, 5));
    const uint32_t colour_a = arg_word(rdram, ctx, 6), colour_b = arg_word(rdram, ctx, 7);
    const uint32_t range = arg_word(rdram, ctx, 8), vector = arg_word(rdram, ctx, 9);

    const uint32_t slot = call_game(rdram, ctx, EmitterCreate, {mem::entry_effects, life, image, period, 0, fn::SpawnRisingParticle, 0, 0, 0});
    if (slot == 0) return abi::ret(ctx, 0);
    // Everything the callback needs is copied, so callers may build these vectors in a stack frame
    // that is gone before the first spawn.
    copy_words(rdram, position, slot + mem::particle_emitter::base, 12);
    copy_words(rdram, colour_a, slot + mem::particle_emitter::colour, 16);
    copy_words(rdram, range, slot + mem::particle_emitter::spawn_range, 16);
    copy_words(rdram, vector, slot + mem::particle_emitter::spawn_offset, 12);
    mem_s16(rdram, slot + mem::particle_emitter::spawn_life) = particle_life;
    set_template(rdram, ctx, slot, float_word(kRisingStep), kData.rising_step_w);

    const float pl = static_cast<float>(particle_life);
    const uint32_t g = modifier(rdram, ctx, slot, life, mem::particle::delta_size);
    // The size step spreads `size` over one particle's life: 1.0 over 120 frames adds about 0.0083
    // a frame to the width, height and depth steps alike.
    const uint32_t s = float_word(size / pl);
    call_game(rdram, ctx, ParticleSetDelta, {g, s, s, s, 0});
    const uint32_t c = modifier(rdram, ctx, slot, life, mem::particle::delta_colour);
    // The step for a channel is (a - b) times the numerator divided by the particle life. The
    // numerator comes from game data, and its sign decides the direction: a negative one moves the
    // colour from a towards b.
    const float k = static_cast<float>(ld64(rdram, kData.rising_colour) / static_cast<double>(particle_life));
    for (uint32_t i = 0; i < 16; i += 4)
        st(rdram, c + mem::particle::delta + i, (ld(rdram, colour_a + i) - ld(rdram, colour_b + i)) * k);
    abi::ret(ctx, slot);
}

// Here spawn_offset is not an offset as in the drift emitter. Its x bounds the horizontal distance
// from the base, its y the height gained over a life, and its z the horizontal speed.
GAME_FUNC(SpawnRisingParticle) {
    const uint32_t s = abi::a0(ctx), slot = abi::a1(ctx);
    const int16_t life = mem_s16(rdram, slot + mem::particle_emitter::spawn_life);
    const uint32_t p = abi::call(ParticleSpawn, rdram, ctx, s, slot, s16_word(life));
    const uint32_t size = mem_u32(rdram, kData.rising_size);
    abi::call(ParticleSetSize, rdram, ctx, p, size, size);
    const uint32_t base = (mem_u16(rdram, slot + mem::particle_emitter::flags) & mem::particle_emitter::moves_body) != 0 ? slot + mem::particle_emitter::sphere_body + mem::collision_body::position : slot + mem::particle_emitter::base;

    // The map object that follows the emitter, while it lives: a temporary object of the light
    // table, alive while its handle is active.
    const uint32_t object = mem_u32(rdram, slot + mem::particle_emitter::user);
    // The follower is moved when a particle spawns, not by a step of its own. Once its handle is
    // no longer active the user word is cleared, so later spawns leave that object alone.
    if (object != 0) {
        if (mem_s16(rdram, mem_u32(rdram, object + mem::light_slot::handle) + mem::light_handle::active) != 0)
            copy_words(rdram, base, object + mem::map_object::position, 12);
        else
            mem_u32(rdram, slot + mem::particle_emitter::user) = 0;
    }

    StackFrame frame(ctx, 16);
    const uint32_t d = frame.base();
    const float pl = static_cast<float>(life);
    const float reach = call_f(rdram, ctx, RandomFloatScaled, {mem::random_state, mem_u32(rdram, slot + mem::particle_emitter::spawn_offset)});
    // RandomDirection fills two floats, which are used as x and z. The particles therefore start
    // spread out on a level plane at exactly the base height.
    call_game(rdram, ctx, RandomDirection, {mem::random_state, d, float_word(reach)});
    st(rdram, p + mem::particle::position, ld(rdram, base) + ld(rdram, d));
    mem_u32(rdram, p + mem::particle::position + 4) = mem_u32(rdram, base + 4);
    st(rdram, p + mem::particle::position + 8, ld(rdram, base + 8) + ld(rdram, d + 4));

    const float speed = call_f(rdram, ctx, RandomFloatScaled, {mem::random_state, mem_u32(rdram, slot + mem::particle_emitter::spawn_offset + 8)});
    call_game(rdram, ctx, RandomDirection, {mem::random_state, d, float_word(speed)});
    mem_u32(rdram, p + mem::particle::velocity) = mem_u32(rdram, d);
    mem_u32(rdram, p + mem::particle::velocity + 8) = mem_u32(rdram, d + 4);
    // The height is turned into a speed by dividing by the life: 0.4 over 120 frames is about
    // 0.0033 a frame, which is then scaled at random so that particles climb at different rates.
    const float rise = ld(rdram, slot + mem::particle_emitter::spawn_offset + 4) / pl;
    st(rdram, p + mem::particle::velocity + 4, call_f(rdram, ctx, RandomFloatScaled, {mem::random_state, float_word(rise)}));

    copy_words(rdram, slot + mem::particle_emitter::colour, p + mem::particle::colour, 16);
    for (uint32_t i = 0; i < 16; i += 4) {
        // Each colour channel gets a random step of its own, scaled from the range over the life.
        // A range of 0.2 and a life of 120 make that scale about 0.0017 a frame.
        const float most = ld(rdram, slot + mem::particle_emitter::spawn_range + i) / pl;
        st(rdram, p + mem::particle::delta + i, call_f(rdram, ctx, RandomFloatScaled, {mem::random_state, float_word(most)}));
    }
    // The particle names itself as the target, so its own colour step applies to it, in addition
    // to the modifier particles the emitter set up.
    mem_s16(rdram, p + mem::particle::target) = mem_s16(rdram, p + mem::particle::id);
    abi::call(ParticleSetFlags, rdram, ctx, p, mem::particle::delta_colour);
}

// Wraps CreateRisingEmitter with fixed colours and ranges and ties a temporary map object to the
// slot. With `moving` nonzero the source itself flies off; otherwise it stays at `position`.
GAME_FUNC(CreateObjectEmitter) {
    const uint32_t position = abi::a0(ctx), size = abi::a1(ctx);
    const uint32_t life = s16_word(static_cast<int16_t>(abi::a2(ctx)));
    const uint16_t moving = static_cast<uint16_t>(abi::a3(ctx));
    StackFrame frame(ctx, 72);
    // The frame holds four 16-byte areas and two floats at the end, 72 bytes in all. The area for
    // `vector` uses just its first 12 bytes.
    const uint32_t a = frame.base(), b = a + 16, range = a + 32, vector = a + 48, d = a + 64;
    const float c = ld(rdram, kData.object_colour);
    set_vec(rdram, a, {c, c, 0.0f, c});
    set_vec(rdram, b, {0.5f, 0.0f, 0.0f, 0.0f});
    set_vec(rdram, range, {0.2f, 0.1f, 0.0f, 0.0f});
    // In the order SpawnRisingParticle reads them: distance 0.05, height 0.4 and horizontal speed
    // 0.0025.
    set_vec(rdram, vector, {0.05f, 0.4f, 0.0025f});
    const uint32_t slot = call_game(rdram, ctx, CreateRisingEmitter,
                                    {position, life, 2, s16_word(-2), s16_word(kObjectLife), size, a, b, range, vector});
    if (slot == 0) return;
    if (moving != 0) {
        // With this flag the callback takes its base from the body instead of the stored position,
        // so the body has to be given the starting point here. It gets a horizontal speed of 0.036
        // in a random direction and 0.12 upwards.
        abi::call(EmitterSetFlags, rdram, ctx, slot, mem::particle_emitter::moves_body);
        copy_words(rdram, position, slot + mem::particle_emitter::sphere_body + mem::collision_body::position, 12);
        call_game(rdram, ctx, RandomDirection, {mem::random_state, d, float_word(0.036f)});
        mem_u32(rdram, slot + mem::particle_emitter::sphere_body + mem::collision_body::velocity) = mem_u32(rdram, d);
        st(rdram, slot + mem::particle_emitter::sphere_body + mem::collision_body::velocity + 4, 0.12f);
        mem_u32(rdram, slot + mem::particle_emitter::sphere_body + mem::collision_body::velocity + 8) = mem_u32(rdram, d + 4);
    }
    // CreateRisingEmitter left the user word at 0, which the callback takes as having no follower.
    // Storing the new object's address here is what makes it move along with the emitter.
    mem_u32(rdram, slot + mem::particle_emitter::user) =
        abi::call_at(rdram, ctx, fn::LightAdd,
             {mem::entry_map_lights, life & 0xFFFF, position, float_word(5.0f), 3, mem_u32(rdram, kData.object_value), 0x60000000u,
              0xFFFF0000u});
}

// Places twelve rising emitters on a level line. `direction` is two floats, x and z, and the
// height of `start` is kept throughout.
GAME_FUNC(CreateEmitterRow) {
    const uint32_t start = abi::a0(ctx), direction = abi::a1(ctx);
    const uint32_t life = s16_word(static_cast<int16_t>(abi::a2(ctx)));
    StackFrame frame(ctx, 76);
    const uint32_t pos = frame.base(), a = pos + 12, b = pos + 28, range = pos + 44, vector = pos + 60;
    // The start is copied because the loop moves the position along; the caller's vector stays
    // unchanged.
    copy_words(rdram, start, pos, 12);
    const float k = ld(rdram, kData.row_k), e = ld(rdram, kData.row_e);
    set_vec(rdram, a, {0.0f, k, 0.8f, k});
    set_vec(rdram, b, {e, 0.0f, e, 0.0f});
    set_vec(rdram, range, {0.6f, 0.3f, 0.2f, 0.0f});
    set_vec(rdram, vector, {0.5f, k, 0.0f});
    const double spacing = ld64(rdram, kData.row_step);
    for (int16_t i = 0; i < kRowCount; i++) {
        // The position moves before an emitter is created, so the first one stands one spacing
        // away from the start, and the subtraction runs the row against `direction`. With start x
        // 10, direction x 1 and a spacing of 0.5 the emitters stand at 9.5, 9.0 and so on down to
        // 4.0.
        st(rdram, pos, static_cast<float>(static_cast<double>(ld(rdram, pos)) - static_cast<double>(ld(rdram, direction)) * spacing));
        st(rdram, pos + 8,
           static_cast<float>(static_cast<double>(ld(rdram, pos + 8)) - static_cast<double>(ld(rdram, direction + 4)) * spacing));
        // The same buffers serve all twelve calls because the emitter copies them. The returned
        // slot is not looked at, so when slots run out the remaining emitters are simply left out.
        call_game(rdram, ctx, CreateRisingEmitter,
                  {pos, life, 0, 0, s16_word(kRowLife), mem_u32(rdram, kData.row_size), a, b, range, vector});
    }
}

// The camera code calls it; it does nothing.
GAME_FUNC(func_8001790C) {}

// Adds the three floats at `offset` to the position of each particle chained to a live emitter, so
// that the effects keep their place relative to the map.
GAME_FUNC(ShiftEffectParticles) {
    const uint32_t s = abi::a0(ctx), offset = abi::a1(ctx);
    const uint32_t slots = mem_u32(rdram, s + mem::particle_system::emitters), particles = mem_u32(rdram, s + mem::particle_system::particles);
    const uint32_t weather_slot = mem_u32(rdram, mem::exits_place_word);
    for (uint32_t i = 0; i < mem::particle_system::emitter_slots; i++) {
        const uint32_t e = slots + mem::particle_emitter::size * i;
        // Slots with no life left are passed over, so their chains are never followed.
        if (mem_s16(rdram, e + mem::particle_emitter::life) <= 0) continue;
        // The chain from the slot's template particle on.
        for (uint32_t p = mem_u32(rdram, e + mem::particle_emitter::head); p != 0;) {
            for (uint32_t k = 0; k < 12; k += 4) {
                st(rdram, p + mem::particle::position + k, ld(rdram, p + mem::particle::position + k) + ld(rdram, offset + k));
                // Particles of this one slot also carry an impact point in map coordinates. It has
                // to move by the same offset, or it would no longer match the shifted position.
                if (e == weather_slot)
                    st(rdram, p + mem::particle::impact + k, ld(rdram, p + mem::particle::impact + k) + ld(rdram, offset + k));
            }
            // Links are signed 16-bit indices into the particle array, with -1 as the end of the
            // chain. Index 3, for example, becomes the array's start plus three particle sizes.
            const int16_t next = mem_s16(rdram, p + mem::particle::next);
            p = next == -1 ? 0 : particles + mem::particle::size * static_cast<uint32_t>(static_cast<int32_t>(next));
        }
    }
}

}  // namespace game
