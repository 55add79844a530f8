// The two slots of a weather effect: drops falling from an area near the camera's aim point,
// each aimed once at the ground below its path and turned into a splash where it meets it,
// and a splash slot that for rain also puts splashes on random ground points nearby.
#include "libs/math/math.h"
#include "objects/objects.h"
#include "random/random.h"
#include "world/local.h"
#include "memory/memory.h"

namespace game {
namespace {

using namespace world;
using namespace world::weather;
namespace ob = objects;

constexpr float kLeastReach = 0.01f, kRayRadius = 0.1f, kLift = 0.05f, kSplashGrowth = 3.0f;
// The fade is a 120th of the colour per frame, and kMissY is the height of the aim point for drops
// that meet no ground.
constexpr float kSplashFade = -0.008333334f, kMissY = -1000.0f;

uint32_t map_record(uint8_t* rdram) { return mem_u32(rdram, mem::current_map); }

// A random point in the horizontal disc of radius `reach` round the slot's spawn centre, at
// the centre's height: into x, y, z (and the offset drawn into the 8 bytes after them).
void spawn_point(uint8_t* rdram, recomp_context* ctx, uint32_t drop, float reach, uint32_t at) {
    // The distance is drawn first and then given a direction, so an even draw puts more points
    // near the centre than at the rim.
    const float r = call_f(rdram, ctx, RandomFloatBetween, {mem::random_state, float_word(kLeastReach), float_word(reach)});
    call_game(rdram, ctx, RandomDirection, {mem::random_state, at + 12, float_word(r)});
    // The anchor's address is kept in the slot and read at each spawn, so the area moves along
    // with the aim point. Drops already falling are not shifted.
    const uint32_t anchor = mem_u32(rdram, drop + mem::particle_emitter::user), offset = drop + mem::particle_emitter::spawn_offset;
    st(rdram, at, ld(rdram, anchor) + ld(rdram, offset) + ld(rdram, at + 12));
    st(rdram, at + 4, ld(rdram, anchor + 4) + ld(rdram, offset + 4));
    st(rdram, at + 8, ld(rdram, anchor + 8) + ld(rdram, offset + 8) + ld(rdram, at + 16));
}

uint32_t ray(uint8_t* rdram, recomp_context* ctx, uint32_t from, uint32_t to, uint32_t hit, uint32_t normal,
             uint32_t skip) {
    // A non-zero answer means a hit. `normal` may be 0 when the caller needs only the point, as
    // SpawnWeatherDrop does.
    return call_game(rdram, ctx, RayCastCollision, {map_record(rdram), from, to, float_word(kRayRadius), hit, normal, skip});
}

// The drop slot's colour, changing by a step each frame.
void colour_as_drop(uint8_t* rdram, recomp_context* ctx, uint32_t p, uint32_t drop) {
    const uint32_t c = drop + mem::particle_emitter::colour;
    call_game(rdram, ctx, ParticleSetColour,
              {p, mem_u32(rdram, c), mem_u32(rdram, c + 4), mem_u32(rdram, c + 8), mem_u32(rdram, c + 12)});
    abi::call(ParticleSetFlags, rdram, ctx, p, mem::particle::delta_colour);
}

}  // namespace

GAME_FUNC(CreateWeatherEmitter) {
    // The arguments are all read before the first call, because calls made through ctx use the
    // same registers.
    const uint32_t anchor = abi::a0(ctx), offset = abi::a1(ctx), colour = abi::a2(ctx);
    const uint32_t drop_image = abi::a3(ctx), splash_image = arg_word(rdram, ctx, 4);
    const uint32_t splash_spawn = arg_word(rdram, ctx, 5);
    const uint32_t s = mem::entry_effects;
    // The splash slot is made first because the drop slot takes it as its user2; the link back is
    // added once both exist.
    const uint32_t splash = call_game(rdram, ctx, EmitterCreate, {s, s16_word(slot_life), splash_image, 0, 0, splash_spawn, 0, 0, 0});
    if (splash == 0) return abi::ret(ctx, 0);
    const uint32_t growth = mem_u32(rdram, mem::weather_splash_growth);
    const uint32_t splash_record = mem_u32(rdram, splash + mem::particle_emitter::head);
    call_game(rdram, ctx, ParticleSetDelta, {splash_record, growth, growth, growth, 0});
    abi::call(ParticleSetFlags, rdram, ctx, splash_record, mem::particle::delta_size);
    const uint32_t drop = call_game(rdram, ctx, EmitterCreate,
                                    {s, s16_word(slot_life), drop_image, 0, 0, fn::SpawnWeatherDrop, fn::UpdateWeatherDrop, anchor, splash});
    if (drop == 0) {
        // Without a drop slot the splash slot is given back, so the answer 0 leaves nothing behind
        // and UpdateWeather can simply try again.
        abi::call(EmitterReleaseNow, rdram, ctx, s, splash);
        return abi::ret(ctx, 0);
    }
    mem_u32(rdram, splash + mem::particle_emitter::user2) = drop;
    copy_words(rdram, colour, drop + mem::particle_emitter::colour, 16);
    copy_words(rdram, offset, drop + mem::particle_emitter::spawn_offset, 12);
    // The slot's own record holds the fall vector in `delta`, marked as a change of position. In
    // the single particles the same field holds the change of colour, so the flags decide what it
    // means.
    abi::call(ParticleSetFlags, rdram, ctx, mem_u32(rdram, drop + mem::particle_emitter::head), mem::particle::delta_position);
    abi::ret(ctx, drop);
}

GAME_FUNC(SpawnWeatherDrop) {
    const uint32_t table = abi::a0(ctx), drop = abi::a1(ctx);
    const int16_t life = mem_s16(rdram, drop + mem::particle_emitter::spawn_life);
    const uint32_t p = abi::call(ParticleSpawn, rdram, ctx, table, drop, s16_word(life));
    const uint32_t size = mem_u32(rdram, mem::weather_drop_size);
    abi::call(ParticleSetSize, rdram, ctx, p, size, size);

    StackFrame frame(ctx, 56);
    // spawn_point fills 20 bytes, the point and the drawn offset, so `end` must not start before
    // pos + 20.
    const uint32_t pos = frame.base(), end = pos + 20, hit = pos + 32;
    spawn_point(rdram, ctx, drop, ld(rdram, drop + mem::particle_emitter::spawn_range), pos);
    abi::call(ParticleSetPosition, rdram, ctx, p, mem_u32(rdram, pos), mem_u32(rdram, pos + 4), mem_u32(rdram, pos + 8));
    // The drop's path over its life: each frame it moves by the slot's fall vector.
    const uint32_t fall = mem_u32(rdram, drop + mem::particle_emitter::head) + mem::particle::delta;
    // With a fall of -0.5 per frame and a life of 40, the end lies 20 below the start. The fall
    // vector is set anew each frame, so the aimed point is an estimate, and UpdateWeatherDrop
    // looks for the ground again.
    for (uint32_t i = 0; i < 12; i += 4)
        st(rdram, end + i, ld(rdram, pos + i) + ld(rdram, fall + i) * static_cast<float>(life));
    if (ray(rdram, ctx, pos, end, hit, 0, 1) != 0) {
        copy_words(rdram, hit, p + mem::particle::impact, 12);
        mem_u32(rdram, p + mem::particle::closest) = mem_u32(rdram, mem::weather_closest_hit);
    } else {
        // The aim point lies far below, so a falling drop keeps getting closer to it. At height 50
        // above the origin it is 1050 away, 1102500 squared; the starting value of `closest` has
        // to be larger than that, or the ground test runs from the first frame.
        st(rdram, p + mem::particle::impact, 0.0f);
        st(rdram, p + mem::particle::impact + 4, kMissY);
        st(rdram, p + mem::particle::impact + 8, 0.0f);
        mem_u32(rdram, p + mem::particle::closest) = mem_u32(rdram, mem::weather_closest_miss);
    }
    colour_as_drop(rdram, ctx, p, drop);
    // Dividing by the life spreads the change evenly: over its whole life a drop changes by
    // weather_drop_fade times its starting colour, however long it lives. A life of 0 must not get
    // here.
    const float k = static_cast<float>(ld64(rdram, mem::weather_drop_fade) / static_cast<double>(life));
    for (uint32_t i = 0; i < 16; i += 4) st(rdram, p + mem::particle::delta + i, ld(rdram, p + mem::particle::colour + i) * k);
}

// Once a drop stops getting closer to its aimed point, a short vertical test under it decides
// whether it has reached the ground; without ground it falls on and is tested again.
GAME_FUNC(UpdateWeatherDrop) {
    const uint32_t table = abi::a0(ctx), drop = abi::a1(ctx), p = abi::a2(ctx);
    const float dx = ld(rdram, p + mem::particle::position) - ld(rdram, p + mem::particle::impact);
    const float dy = ld(rdram, p + mem::particle::position + 4) - ld(rdram, p + mem::particle::impact + 4);
    const float dz = ld(rdram, p + mem::particle::position + 8) - ld(rdram, p + mem::particle::impact + 8);
    // The distance stays squared, so the starting values of `closest` are squares too. If it runs
    // 9, 4, 1 and then 2, the first three are stored and the fourth starts the ground test.
    const float dd = (dx * dx + dy * dy) + dz * dz;
    if (dd < ld(rdram, p + mem::particle::closest)) {
        st(rdram, p + mem::particle::closest, dd);
        return;
    }
    StackFrame frame(ctx, 48);
    const uint32_t top = frame.base(), bottom = top + 12, hit = top + 24, normal = top + 36;
    const float h = ld(rdram, mem::weather_impact_half);
    // Both ends start at the drop's position and are moved by h up and down, so the test covers a
    // height of 2h.
    copy_words(rdram, p + mem::particle::position, top, 12);
    copy_words(rdram, p + mem::particle::position, bottom, 12);
    st(rdram, top + 4, ld(rdram, top + 4) + h);
    st(rdram, bottom + 4, ld(rdram, bottom + 4) - h);
    if (ray(rdram, ctx, top, bottom, hit, normal, 1) == 0) return;
    const uint32_t q = call_game(rdram, ctx, ParticleMoveToEmitter, {table, mem_u32(rdram, drop + mem::particle_emitter::user2), p});
    // `q` only tells whether the move worked; the splash is made from the particle itself. If the
    // move failed, the drop stays a drop.
    if (q != 0) call_game(rdram, ctx, MakeWeatherSplash, {p, hit, normal});
}

GAME_FUNC(SpawnWeatherSplash) {
    const uint32_t table = abi::a0(ctx), splash = abi::a1(ctx);
    // The splash slot has no spawn area of its own, so centre and range are read from the drop
    // slot through the link back.
    const uint32_t drop = mem_u32(rdram, splash + mem::particle_emitter::user2);
    StackFrame frame(ctx, 68);
    const uint32_t top = frame.base(), bottom = top + 20, hit = top + 32, normal = top + 44;
    const float v = ld(rdram, mem::weather_splash_half);
    spawn_point(rdram, ctx, drop, ld(rdram, mem::weather_splash_reach) * ld(rdram, drop + mem::particle_emitter::spawn_range), top);
    // The point is copied before top's height is changed, so both ends keep the same x and z and
    // the ray is vertical.
    copy_words(rdram, top, bottom, 12);
    const float y = ld(rdram, top + 4);
    st(rdram, top + 4, y + v);
    st(rdram, bottom + 4, y - v);
    // The ground is looked for before a particle is taken, so a point without ground costs none.
    if (ray(rdram, ctx, top, bottom, hit, normal, 0) == 0) return;
    const uint32_t p = abi::call(ParticleSpawn, rdram, ctx, table, splash, splash_life);
    const uint32_t size = mem_u32(rdram, mem::weather_splash_size);
    abi::call(ParticleSetSize, rdram, ctx, p, size, size);
    colour_as_drop(rdram, ctx, p, drop);
    call_game(rdram, ctx, MakeWeatherSplash, {p, hit, normal});
}

// The splash lies on the surface, facing along its normal, and fades out over its life.
GAME_FUNC(MakeWeatherSplash) {
    const uint32_t p = abi::a0(ctx), point = abi::a1(ctx), normal = abi::a2(ctx);
    abi::call(ParticleSetFlags, rdram, ctx, p, mem::particle::oriented);
    // The bias on x keeps a normal that points straight up, (0, 1, 0), from having no horizontal
    // part at all, which would leave guAlign without a defined direction to turn to.
    call_game(rdram, ctx, guAlign,
              {p + mem::particle::orient_mtx, float_word(0.0f), float_word(ld(rdram, normal) + ld(rdram, mem::weather_normal_bias)),
               mem_u32(rdram, normal + 4), mem_u32(rdram, normal + 8)});
    // The quad is lifted by 0.05 along the normal, so it does not lie in the same plane as the
    // ground: on level ground at height 2 it sits at 2.05.
    for (uint32_t i = 0; i < 12; i += 4)
        st(rdram, p + mem::particle::position + i, ld(rdram, point + i) + kLift * ld(rdram, normal + i));
    abi::call(Vec2Scale, rdram, ctx, p + mem::particle::quad_size, float_word(kSplashGrowth));
    // The fade is taken from the present colour, so a drop that has already faded goes on from
    // there, and its old colour step is overwritten. A component of 240 loses 2 per frame.
    abi::call(Vec4Copy, rdram, ctx, p + mem::particle::colour, p + mem::particle::delta);
    abi::call(Vec4Scale, rdram, ctx, p + mem::particle::delta, float_word(kSplashFade));
    // A drop that became a splash still has the rest of its old life, so the life is set anew.
    mem_s16(rdram, p + mem::particle::life) = splash_life;
}

}  // namespace game
