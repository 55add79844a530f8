#pragma once
// Record layouts of the particle system: the system itself (embedded in its owner's record;
// the world's at mem::entry_effects), its emitters and particles, and the emitter
// descriptors a model carries in its asset data. Field offsets, sizes and flag values.
#include <cstdint>

namespace game::mem {

// The particle system (0x3C8 bytes, embedded in its owner's record).
namespace particle_system {
inline constexpr uint32_t size = 0x3C8;
inline constexpr uint32_t particles = 0x000;       // word: particle_count + 1 particle records
inline constexpr uint32_t particle_free = 0x004;   // u16[386]: free-index stack of particles
inline constexpr uint32_t emitters = 0x308;        // word: emitter_slots particle_emitter records
inline constexpr uint32_t emitter_free = 0x30C;    // u16[16]: free-index stack of emitters
inline constexpr uint32_t texture_table = 0x32C;   // word: u32 texture item per entry, 0 none
inline constexpr uint32_t texture_count = 0x330;   // s16
inline constexpr uint32_t brightness = 0x334;      // f32: colour factor for drawing
inline constexpr uint32_t grid = 0x338;            // word: the collision_grid the bodies meet, 0 none
inline constexpr uint32_t particle_count = 0x33C;  // u16: particles that can be allocated
inline constexpr uint32_t particles_used = 0x33E;  // u16
inline constexpr uint32_t emitters_used = 0x340;   // u16
inline constexpr uint32_t billboard = 0x348;       // 2 x 64 bytes: fixed-point matrix per frame index
inline constexpr uint32_t max_particles = 384, emitter_slots = 16;
}  // namespace particle_system

// A particle emitter (528 bytes): slot i at [particle_system::emitters] + size * i. Between
// head and on_update the system leaves the record to the emitter's maker; the world's field
// effects and weather keep the fields named below there.
namespace particle_emitter {
inline constexpr uint32_t size = 528;
inline constexpr uint32_t id = 0x000;              // s16: slot index
inline constexpr uint32_t life = 0x002;            // s16: frames left
inline constexpr uint32_t delay = 0x004;           // s16: frames before it runs
inline constexpr uint32_t emit_countdown = 0x006;  // s16: frames to the next emission
inline constexpr uint32_t emit_period = 0x008;     // s16: the countdown's reload; below 0 emissions a frame
inline constexpr uint32_t texture = 0x00A;         // s16: index into the system's texture_table
inline constexpr uint32_t flags = 0x00C;           // u16
inline constexpr uint32_t floor_y = 0x010;         // f32: floor height for bouncing
inline constexpr uint32_t head = 0x014;            // word: the head particle, 0 while free
inline constexpr uint32_t spawn_life = 0x01A;      // s16: life of the particles its spawn callback makes
inline constexpr uint32_t base = 0x024;            // f32[3]: a rising emitter's base position
inline constexpr uint32_t spawn_offset = 0x030;    // f32[3]: spawn offset from the base or anchor
inline constexpr uint32_t above = 0x040;           // f32: a drifting emitter's floor above its base
inline constexpr uint32_t colour = 0x044;          // f32[4]: its particles' colour
inline constexpr uint32_t spawn_range = 0x054;     // f32: spawn radius; f32[4] colour step range
inline constexpr uint32_t on_update = 0x1B8;       // word: game function (system, emitter), 0 none
inline constexpr uint32_t on_emit = 0x1BC;         // word: game function (system, emitter), 0 none
inline constexpr uint32_t on_particle = 0x1C0;     // word: game function (system, emitter, particle)
inline constexpr uint32_t user = 0x1C4;            // word: the caller's (a descriptor emitter's emitter_desc)
inline constexpr uint32_t user2 = 0x1C8;           // word: the caller's
inline constexpr uint32_t owner = 0x1CC;           // word: matched by the release by owner
inline constexpr uint32_t sphere_body = 0x1D0;     // collision_body: the emitter's moving sphere
// Flags.
inline constexpr uint32_t in_use = 0x8000;
inline constexpr uint32_t floor_bounce = 0x4000;  // particles below floor_y bounce
inline constexpr uint32_t moves_body = 0x2000;    // sphere_body is stepped through the grid
inline constexpr uint32_t no_depth = 0x1000;      // drawn in the pass without depth buffering
inline constexpr uint32_t deferred = 0x0004;      // released once its particles let it
inline constexpr uint32_t zero_life = 0x0002;     // life set to 0 when it runs out
inline constexpr uint32_t release = 0x0001;       // released when its life runs out
inline constexpr uint32_t created = 0x8007;       // what EmitterCreate sets
}  // namespace particle_emitter

// A particle (416 bytes): particle i at [particle_system::particles] + size * i.
namespace particle {
inline constexpr uint32_t size = 416;
inline constexpr uint32_t id = 0x000;             // s16: pool index
inline constexpr uint32_t life = 0x002;           // s16: frames left
inline constexpr uint32_t target = 0x004;         // s16: the particle its delta goes to, -1 none
inline constexpr uint32_t next = 0x006;           // s16: next of the chain, -1 the end
inline constexpr uint32_t prev = 0x008;           // s16: previous of the chain, -1 none
inline constexpr uint32_t flags = 0x00A;          // u16
inline constexpr uint32_t position = 0x00C;       // f32[3]
inline constexpr uint32_t velocity = 0x018;       // f32[3]: position change per frame
inline constexpr uint32_t quad_size = 0x024;      // f32[2]: width, height
inline constexpr uint32_t colour = 0x02C;         // f32[4]
inline constexpr uint32_t delta = 0x03C;          // f32[4]: per-frame change of the groups its flags pick
inline constexpr uint32_t impact = 0x04C;         // f32[3]: a weather drop's predicted impact point
inline constexpr uint32_t closest = 0x058;        // f32: a weather drop's least squared distance to it
inline constexpr uint32_t scale_mtx = 0x060;      // 2 x 64 bytes: per frame index
inline constexpr uint32_t translate_mtx = 0x0E0;  // 2 x 64 bytes: per frame index
inline constexpr uint32_t orient_mtx = 0x160;     // 64 bytes: instead of the billboard (flag oriented)
// Flags.
inline constexpr uint32_t whole_chain = 0x8000;     // the delta goes to the chain from the head on
inline constexpr uint32_t fixed = 0x4000;           // as a target takes only the delta group
inline constexpr uint32_t delta_delta = 0x0800;     // delta groups: delta, quad_size, colour,
inline constexpr uint32_t delta_size = 0x0400;      // velocity, position
inline constexpr uint32_t delta_colour = 0x0200;
inline constexpr uint32_t delta_velocity = 0x0100;
inline constexpr uint32_t delta_position = 0x0080;
inline constexpr uint32_t own_multiplier = 0x0040;  // the delta's fourth component is its multiplier
inline constexpr uint32_t skip_draw = 0x0020;       // not drawn the next time
inline constexpr uint32_t visible = 0x0010;
inline constexpr uint32_t no_hold = 0x0008;         // does not hold back a deferred release
inline constexpr uint32_t oriented = 0x0004;        // drawn with orient_mtx
inline constexpr uint32_t hide_at_end = 0x0002;     // hidden and kept when its life runs out
inline constexpr uint32_t release_at_end = 0x0001;  // released when its life runs out
inline constexpr uint32_t fresh = 0x0031;           // what ParticleAlloc sets
inline constexpr uint32_t modifier = 0xC00A;        // a head's and a modifier's
}  // namespace particle

// An emitter descriptor (192 bytes, in a model's asset data).
namespace emitter_desc {
inline constexpr uint32_t size = 192;
inline constexpr uint32_t source_point = 0x00;     // u16: model slot bits 0-2, sub-model bits 7-8
inline constexpr uint32_t target_point = 0x02;     // u16: the same for the target
inline constexpr uint32_t animation = 0x04;        // u16: the animation id it belongs to
inline constexpr uint32_t emitter_life = 0x08;     // s16
inline constexpr uint32_t particle_life = 0x0A;    // s16
inline constexpr uint32_t delay = 0x0C;            // u16
inline constexpr uint32_t flags = 0x0E;            // u16
inline constexpr uint32_t body_speed = 0x10;       // f32: initial speed of the emitter's body
inline constexpr uint32_t emit_period = 0x14;      // s16: 0 no emission callback
inline constexpr uint32_t texture = 0x18;          // s16
inline constexpr uint32_t burst = 0x1A;            // u16: particles emitted at creation
inline constexpr uint32_t source_pos = 0x1C;       // f32[3]: set from the model every frame
inline constexpr uint32_t source_radius = 0x28;    // f32
inline constexpr uint32_t target_pos = 0x2C;       // f32[3]
inline constexpr uint32_t target_radius = 0x38;    // f32
inline constexpr uint32_t speed = 0x3C;            // f32: of the random part of the velocity
inline constexpr uint32_t accel = 0x44;            // f32[4]: the head's delta
inline constexpr uint32_t accel_change = 0x54;     // f32[4]: the change of the head's delta
inline constexpr uint32_t accel2 = 0x64;           // f32[4]: the second modifier's delta
inline constexpr uint32_t accel2_change = 0x74;    // f32[4]: its change
inline constexpr uint32_t base_dir = 0x84;         // f32[3]: base velocity direction
inline constexpr uint32_t base_speed = 0x90;       // f32
inline constexpr uint32_t size_min = 0x94, size_max = 0x98, size_end = 0x9C;           // f32 each
inline constexpr uint32_t colour_min = 0xA0, colour_max = 0xA4, colour_end = 0xA8;  // u8[4] each
// Flags.
inline constexpr uint32_t size_change = 0x8000, fade = 0x4000, homing = 0x2000, head_changes = 0x1000,
                          second = 0x0800, second_changes = 0x0400, moving_source = 0x0200,
                          from_animation = 0x0020, follow_up = 0x0010, source_shell = 0x0008,
                          target_shell = 0x0004, floor = 0x0001;
}  // namespace emitter_desc

}  // namespace game::mem
