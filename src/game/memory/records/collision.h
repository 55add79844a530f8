#pragma once
// Record layouts of the collision world: the grid of cells over the ground plane with its
// triangles, the moving spheres tested against them, and the profiles, motion parameters and
// materials bodies and triangles share by pointer. A map section's section_record
// (memory/records/map_objects.h) is laid out as a grid, its section parts are the grid's
// triangles; the camera, the actors and the particle emitters embed a body. Field offsets,
// sizes and flag values.
#include <cstdint>

namespace game::mem {

// The collision grid (the fields read; a section_record is one): cells over the ground plane
// (x, z), row-major, cell (column, row) at index row x columns + column.
namespace collision_grid {
inline constexpr uint32_t origin_x = 0x00;   // f32: world x of column 0's left edge
inline constexpr uint32_t origin_z = 0x08;   // f32: world z of row 0's edge
inline constexpr uint32_t cell_x = 0x0C;     // f32: cell size along x
inline constexpr uint32_t cell_z = 0x10;     // f32: cell size along z
inline constexpr uint32_t columns = 0x1C;    // u16: cells along x
inline constexpr uint32_t rows = 0x1E;       // u16: cells along z
inline constexpr uint32_t triangles = 0x3C;  // word: the collision_triangle array
inline constexpr uint32_t cells = 0x48;      // word: the collision_cell array
// What its loading relocates (stored as offsets from the record): the pools the triangles and
// cells point into and the cells' count (the triangles' count is section_record::part_count).
inline constexpr uint32_t cell_count = 0x2A;      // u16: collision_cell records
inline constexpr uint32_t triangle_lists = 0x2C;  // word: the u16 pool of the cells' triangle lists
inline constexpr uint32_t pool30 = 0x30;          // word: the pool of the cells' word04
inline constexpr uint32_t object_lists = 0x34;    // word: the u16 pool of the cells' object lists
inline constexpr uint32_t vertices = 0x38;        // word: the f32[3] pool of the triangles' vertices
inline constexpr uint32_t table40 = 0x40;         // word: relocated at load
}  // namespace collision_grid

// A cell of the grid (20 bytes): the triangles that touch it and, in a map section, the map
// objects that matter to a viewer standing in it.
namespace collision_cell {
inline constexpr uint32_t size = 20;
inline constexpr uint32_t triangles = 0x00;       // word: u16 triangle indices
inline constexpr uint32_t word04 = 0x04;          // word: into the grid's pool30
inline constexpr uint32_t objects = 0x08;         // word: u16 map object indices (a section's cells)
inline constexpr uint32_t triangle_count = 0x0C;  // u16
inline constexpr uint32_t object_count = 0x10;    // u16
}  // namespace collision_cell

// A collision triangle (32 bytes; a map section's section part).
namespace collision_triangle {
inline constexpr uint32_t size = 32;
inline constexpr uint32_t v0 = 0x00, v1 = 0x04, v2 = 0x08;  // word each: the vertices' f32[3]
inline constexpr uint32_t normal = 0x0C;                    // f32[3]: unit normal of the front face
inline constexpr uint32_t profile = 0x18;                   // word: the surface's physics_profile
inline constexpr uint32_t surface_index = 0x1A;  // u16: the stored surface kind, before profile is set over it
inline constexpr uint32_t flags = 0x1C;          // u16
inline constexpr uint32_t kind = 0x1E;           // u16: the low five bits the surface kind
// Flags.
inline constexpr uint32_t not_solid = 0x0001;       // touched, never bounced off
inline constexpr uint32_t takes_motion = 0x0002;    // the body takes the surface's motion_params
inline constexpr uint32_t edges = 0x001C;           // the three edges are tested
inline constexpr uint32_t corners = 0x00E0;         // the three corners are tested
inline constexpr uint32_t renormal = 0x0100;        // the normal is recomputed before a body test
inline constexpr uint32_t cast_skip = 0x0200;       // passed over by bodies and casts that ask
inline constexpr uint32_t global_handler = 0x1000;  // contact calls the global handler
inline constexpr uint32_t no_margin = 0x2000;       // no material margin
}  // namespace collision_triangle

// A collision body (64 bytes, embedded in its owner's record): a moving sphere.
namespace collision_body {
inline constexpr uint32_t size = 64;
inline constexpr uint32_t radius = 0x00;          // f32
inline constexpr uint32_t position = 0x04;        // f32[3]
inline constexpr uint32_t velocity = 0x10;        // f32[3]: displacement per sub-step
inline constexpr uint32_t flags = 0x1C;           // u16
inline constexpr uint32_t contacts = 0x1E;        // u16: cells touched in the last step
inline constexpr uint32_t contact_normal = 0x20;  // f32[3]: of the last contact
inline constexpr uint32_t contact_point = 0x2C;   // f32[3]: of the last contact
inline constexpr uint32_t profile = 0x38;         // word: its physics_profile
inline constexpr uint32_t owner = 0x3C;           // word: an actor, a particle emitter
// Flags.
inline constexpr uint32_t left_world = 0x8000;    // left the world box, moves no more
inline constexpr uint32_t no_collision = 0x4000;  // moves without a collision pass
inline constexpr uint32_t no_handlers = 0x1000;   // contact handlers are not called
inline constexpr uint32_t skip_flagged = 0x0200;  // triangles flagged cast_skip are ignored
inline constexpr uint32_t not_pushed = 0x0001;    // not pushed by another body
}  // namespace collision_body

// A physics profile (8 bytes), pointed to by bodies and triangles.
namespace physics_profile {
inline constexpr uint32_t motion = 0x00;    // word: its motion_params
inline constexpr uint32_t material = 0x04;  // word: its collision_material
}  // namespace physics_profile

// Motion parameters (28 bytes), applied every sub-step.
namespace motion_params {
inline constexpr uint32_t size = 0x1C;
inline constexpr uint32_t accel1 = 0x00;   // f32[3]: added to the velocity
inline constexpr uint32_t accel2 = 0x0C;   // f32[3]: added after the first
inline constexpr uint32_t damping = 0x18;  // f32: multiplied into the velocity
}  // namespace motion_params

// A collision material (40 bytes).
namespace collision_material {
inline constexpr uint32_t size = 0x28;
inline constexpr uint32_t elasticity = 0x00;    // f32: share of the normal speed a bounce keeps
inline constexpr uint32_t retention = 0x04;     // f32: scales the velocity on every contact
inline constexpr uint32_t margin = 0x08;        // f32: added to the radius in the face test
inline constexpr uint32_t handler_mask = 0x14;  // u16: bit 1, 2, 4 the handlers of those kinds
inline constexpr uint32_t handler1 = 0x1C;      // word: game function of kind 1
inline constexpr uint32_t handler2 = 0x20;      // word: of kind 2
inline constexpr uint32_t handler4 = 0x24;      // word: of kind 4
}  // namespace collision_material

}  // namespace game::mem
