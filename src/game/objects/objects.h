#pragma once
// 3D objects: the vector and matrix routines of the game's mathematics file and the model
// instances placed in the world.
//   geometry.h       float, vector and matrix helpers shared with the model code
//   local.h          the contact, cast-cell, material and particle helpers of this folder
//   vectors.cpp      element-wise vector routines, lengths, products, normalisation
//   vector_turns.cpp turning a ground-plane direction toward another, plane rotations,
//                    angles between two directions
//   products.cpp     4x4 and 3x3 products and the point and vector transforms
//   builders.cpp     inverses, cofactors, rotations from an axis, a rotation vector or three
//                    angles, row scaling, projection, conversions, FloatToByte
//   model_place.cpp  the instance and camera matrices of a ModelInstance, the look-at builder
//                    shared with the model nodes
//   model_state.cpp  flags, colour, fog, animation speed, links
//   model_lights.cpp the instance's own light table
//   model_asset.cpp  attachment slots, parts, nodes and the camera record of the asset
//   grid.cpp         the collision grid: cells of positions and squares, cell lookups, the
//                    swept-sphere casts RayCastCollision and SegmentHitsGrid
//   cast_memo.cpp    remembered line-of-sight answers, checked against memory each pass
//   contacts.cpp     sphere tests against a triangle's face, edges and corners
//   bodies.cpp       collision body, material and motion set-up, contact handlers
//   body_response.cpp bouncing off a surface, the per-cell contact pass over a cell's
//                    triangles, pushes between two bodies
//   body_moves.cpp   stepping a body through the grid, moving a body toward a point
//   camera.cpp       the camera record's own operations, the point movers, framing points
//   camera_steps.cpp the per-frame camera steps: follow, track, orbit and the mode dispatch
//   particle_pools.cpp the particle system: creation, the particle and emitter pools, chains,
//                    claiming and releasing emitters and particles
//   particle_fields.cpp the particle and emitter field setters, owner queries, the stubs
//   particle_step.cpp the per-frame pass over the emitters: delays, callbacks, bodies, lives,
//                    emission, the particle walk; a particle's move and its delta
//   particle_draw.cpp the particles' render state, depth mode, the shared quad and one
//                    particle's commands
//   effects.cpp      emitters described by a model's effect records: creation, emission,
//                    following the model
//
// Vectors are 2, 3 or 4 consecutive floats passed by console address; matrices are 16
// floats, row-major, used with row vectors (rows 0 to 2 the axes, row 3 the translation);
// 3x3 matrices are 9 floats. Copies take (source, destination); arithmetic takes the output
// first. The 4x4 products compute the third argument times the second; Mtx3Mul the second
// times the third.
#include <cstdint>

#include "memory/records/models.h"
#include "recomp/context.h"

namespace game {

namespace objects {

// Loaded model asset, part, part info, node and camera record fields.
inline constexpr uint32_t asset_part_count = 0x18, asset_nodes = 0x28, asset_camera = 0x34, asset_parts = 0x3C;
inline constexpr uint32_t part_matrix = 0x10, part_info = 0x58;
inline constexpr uint32_t info_transparency = 0x00, info_scale = 0x08, info_translation = 0x0C,
                          info_rotation = 0x18, info_materials = 0x40;
inline constexpr uint32_t node_angles = 0x10, node_position = 0x1C, node_size = 64;
inline constexpr uint32_t camera_field10 = 0x10, camera_fov = 0x14, camera_near = 0x18, camera_far = 0x1C,
                          camera_field20 = 0x20, camera_aspect = 0x24, camera_viewport = 0x28;

// CollisionGrid fields: cells over the ground plane (x, z), row-major.
inline constexpr uint32_t grid_origin_x = 0x00, grid_origin_z = 0x08, grid_cell_x = 0x0C, grid_cell_z = 0x10;
inline constexpr uint32_t grid_columns = 0x1C, grid_rows = 0x1E;  // u16
inline constexpr uint32_t grid_triangles = 0x3C, grid_cells = 0x48;
// CollisionCell (20 bytes): a list of u16 triangle indices.
inline constexpr uint32_t cell_list = 0x00, cell_count = 0x0C, cell_size = 20;
// CollisionTriangle (32 bytes).
inline constexpr uint32_t tri_v0 = 0x00, tri_v1 = 0x04, tri_v2 = 0x08, tri_normal = 0x0C, tri_profile = 0x18;
inline constexpr uint32_t tri_flags = 0x1C, tri_kind = 0x1E, tri_size = 32;  // u16 each
inline constexpr uint32_t tri_cast_skip = 0x0200;  // flag: passed over by bodies and casts that ask
// CollisionBody (64 bytes).
inline constexpr uint32_t body_radius = 0x00, body_position = 0x04, body_velocity = 0x10;
inline constexpr uint32_t body_flags = 0x1C, body_contacts = 0x1E;  // u16 each
inline constexpr uint32_t body_contact_normal = 0x20, body_contact_point = 0x2C;
inline constexpr uint32_t body_profile = 0x38, body_owner = 0x3C;
inline constexpr uint32_t body_no_handlers = 0x1000;  // flag
inline constexpr uint32_t body_left_world = 0x8000, body_no_collision = 0x4000;  // flags
inline constexpr uint32_t body_skip_flagged = 0x0200, body_not_pushed = 0x0001;  // flags
// PhysicsProfile, MotionParams, CollisionMaterial.
inline constexpr uint32_t profile_motion = 0x00, profile_material = 0x04;
inline constexpr uint32_t motion_accel1 = 0x00, motion_accel2 = 0x0C, motion_damping = 0x18;
inline constexpr uint32_t material_elasticity = 0x00, material_retention = 0x04, material_margin = 0x08;
inline constexpr uint32_t material_mask = 0x14;  // u16
inline constexpr uint32_t material_handler1 = 0x1C, material_handler2 = 0x20, material_handler4 = 0x24;

// Triangle flags read by the body pass.
inline constexpr uint32_t tri_not_solid = 0x0001, tri_takes_motion = 0x0002, tri_edges = 0x001C,
                          tri_corners = 0x00E0, tri_renormal = 0x0100, tri_global_handler = 0x1000,
                          tri_no_margin = 0x2000;

// ParticleSystem (0x3C8 bytes, embedded in its owner's record).
inline constexpr uint32_t sys_particles = 0x000, sys_particle_free = 0x004, sys_emitters = 0x308,
                          sys_emitter_free = 0x30C, sys_textures = 0x32C, sys_texture_count = 0x330,
                          sys_brightness = 0x334, sys_grid = 0x338, sys_particle_count = 0x33C,
                          sys_particles_used = 0x33E, sys_emitters_used = 0x340, sys_billboard = 0x348;
inline constexpr uint32_t max_particles = 384, emitter_slots = 16;
// ParticleEmitter (528 bytes).
inline constexpr uint32_t em_id = 0x000, em_life = 0x002, em_delay = 0x004, em_countdown = 0x006,
                          em_period = 0x008, em_texture = 0x00A, em_flags = 0x00C, em_floor = 0x010,
                          em_head = 0x014, em_on_update = 0x1B8, em_on_emit = 0x1BC,
                          em_on_particle = 0x1C0, em_user = 0x1C4, em_user2 = 0x1C8, em_owner = 0x1CC,
                          em_body = 0x1D0, emitter_size = 528;
inline constexpr uint32_t em_in_use = 0x8000, em_floor_bounce = 0x4000, em_moves_body = 0x2000,
                          em_no_depth = 0x1000, em_deferred = 0x0004, em_zero_life = 0x0002,
                          em_release = 0x0001, em_created = 0x8007;  // flags
// Particle (416 bytes).
inline constexpr uint32_t pt_id = 0x000, pt_life = 0x002, pt_target = 0x004, pt_next = 0x006, pt_prev = 0x008,
                          pt_flags = 0x00A, pt_position = 0x00C, pt_velocity = 0x018, pt_size = 0x024,
                          pt_colour = 0x02C, pt_delta = 0x03C, pt_scale_mtx = 0x060, pt_translate_mtx = 0x0E0,
                          pt_orient_mtx = 0x160, particle_size = 416;
inline constexpr uint32_t pt_whole_chain = 0x8000, pt_fixed = 0x4000, pt_delta_delta = 0x0800,
                          pt_delta_size = 0x0400, pt_delta_colour = 0x0200, pt_delta_velocity = 0x0100,
                          pt_delta_position = 0x0080, pt_own_multiplier = 0x0040, pt_skip_draw = 0x0020,
                          pt_visible = 0x0010, pt_no_hold = 0x0008, pt_oriented = 0x0004, pt_hide_at_end = 0x0002,
                          pt_release_at_end = 0x0001, pt_fresh = 0x0031, pt_modifier = 0xC00A;  // flags

// EmitterDesc (192 bytes, in a model's asset data).
inline constexpr uint32_t desc_source_point = 0x00, desc_target_point = 0x02, desc_animation = 0x04,
                          desc_emitter_life = 0x08, desc_particle_life = 0x0A, desc_delay = 0x0C,
                          desc_flags = 0x0E, desc_body_speed = 0x10, desc_period = 0x14, desc_texture = 0x18,
                          desc_burst = 0x1A, desc_source = 0x1C, desc_source_radius = 0x28, desc_target = 0x2C,
                          desc_target_radius = 0x38, desc_speed = 0x3C, desc_accel = 0x44,
                          desc_accel_change = 0x54, desc_accel2 = 0x64, desc_accel2_change = 0x74,
                          desc_base_dir = 0x84, desc_base_speed = 0x90, desc_size_min = 0x94,
                          desc_size_max = 0x98, desc_size_end = 0x9C, desc_colour_min = 0xA0,
                          desc_colour_max = 0xA4, desc_colour_end = 0xA8, desc_size = 192;
inline constexpr uint32_t desc_size_change = 0x8000, desc_fade = 0x4000, desc_homing = 0x2000,
                          desc_head_changes = 0x1000, desc_second = 0x0800, desc_second_changes = 0x0400,
                          desc_moving_source = 0x0200, desc_from_animation = 0x0020, desc_follow_up = 0x0010,
                          desc_source_shell = 0x0008, desc_target_shell = 0x0004, desc_floor = 0x0001;  // flags

// Camera fields (284 bytes).
inline constexpr uint32_t cam_eye = 0x00, cam_look_at = 0x0C, cam_eye_goal = 0x18, cam_look_goal = 0x24;
inline constexpr uint32_t cam_ground_forward = 0x30, cam_forward = 0x38;
inline constexpr uint32_t cam_previous_mode = 0x44, cam_mode = 0x46;  // u16
inline constexpr uint32_t cam_height = 0x48, cam_default_height = 0x4C, cam_lowest_height = 0x50,
                          cam_highest_height = 0x54, cam_yaw = 0x58;
inline constexpr uint32_t cam_distance = 0x5C, cam_default_distance = 0x60, cam_least_ground = 0x64;
inline constexpr uint32_t cam_distance_timer = 0x68, cam_orbit = 0x6A;  // u16
inline constexpr uint32_t cam_height_offset = 0x6C, cam_place = 0x70;
inline constexpr uint32_t cam_far = 0x7C, cam_far_limit = 0x7E, cam_settle = 0x80, cam_in_sight = 0x82,
                          cam_search = 0x84;  // 16-bit each
inline constexpr uint32_t cam_grid = 0x88, cam_material = 0xD8, cam_motion = 0x100, camera_size = 0x11C;

// The look-at builder of the instance camera and of the model nodes, with the game data each
// reads: the shortest usable side vector (f64), the side vector's normalisation numerator
// (f64), element [3][3], and the side vector kept from the last usable call (f32[3]).
struct LookAtData {
    uint32_t min_length, numerator, w, side;
};
// For a game function whose arguments 1 to 9 are the eye, target and up vectors (float bits):
// out rows 0 to 2 the side vector up x F, F x side and F = (eye - target) normalised, with 0
// in their fourth column; row 3 the eye.
void build_look_at(uint8_t* rdram, recomp_context* ctx, uint32_t out, const LookAtData& data);

// Line of sight with remembered answers (cast_memo.cpp): whether RayCastCollision(grid, from,
// to, radius, no hit point, no hit normal, no skip) hits, answered from an earlier cast of the
// same ends when every byte that cast read still holds what it held. The copy is compared
// with memory once per pass, at the pass's first question; begin_cast_pass starts a pass.
// Between two questions of one pass the caller writes none of the grid, the ends or the
// game data the casts read. While RayCastCollision or one of its callees has anything patched
// in its place, every question is a call.
void begin_cast_pass();
bool cast_blocked(uint8_t* rdram, recomp_context* ctx, uint32_t grid, uint32_t from, uint32_t to, uint32_t radius);
}  // namespace objects

// Vectors. Floats after a pointer travel as raw bits in the next argument word.
GAME_FUNC(Vec2Length);           // (v) -> f0
GAME_FUNC(Vec3Length);           // (v) -> f0
GAME_FUNC(Vec2Sub);              // (out, a, b)
GAME_FUNC(Vec3Sub);              // (out, a, b)
GAME_FUNC(Vec4Sub);              // (out, a, b)
GAME_FUNC(Vec2Add);              // (out, a, b)
GAME_FUNC(Vec3Add);              // (out, a, b)
GAME_FUNC(Vec2Distance);         // (p, q) -> f0
GAME_FUNC(Vec3Distance);         // (p, q) -> f0
GAME_FUNC(Vec2Dot);              // (a, b) -> f0
GAME_FUNC(Vec3Dot);              // (a, b) -> f0
GAME_FUNC(Vec3Cross);            // (out, a, b), each component stored as it is made
GAME_FUNC(Vec2Normalize);        // (v) -> f0 the divisor used
GAME_FUNC(Vec3Normalize);        // (v) -> f0
GAME_FUNC(Vec4Normalize);        // (v) -> f0
GAME_FUNC(TriangleNormal);       // (out, p0, p1, p2)
GAME_FUNC(Vec2ComputeA);         // (v, target, angle) -> 1 when v now points along target
GAME_FUNC(Vec3TurnTowardXZ);     // (v, target, angle) -> as Vec2ComputeA
GAME_FUNC(Vec2Rotate);           // (v, angle)
GAME_FUNC(Vec2RotateSinCos);     // (v, s, c)
GAME_FUNC(Vec3RotateY);          // (v, angle)
GAME_FUNC(Vec2Copy);             // (src, dst)
GAME_FUNC(Vec3Copy);             // (src, dst)
GAME_FUNC(Vec4Copy);             // (src, dst)
GAME_FUNC(Vec4Negate);           // (v)
GAME_FUNC(Vec2Scale);            // (v, k)
GAME_FUNC(Vec3Scale);            // (v, k)
GAME_FUNC(Vec4Scale);            // (v, k)
GAME_FUNC(Vec2Set);              // (v, x, y) -> v0 the y word; also at 0x8005F000
GAME_FUNC(Vec3Set);              // (v, x, y, z)
GAME_FUNC(Vec4Set);              // (v, a, b, c, d on the stack)
GAME_FUNC(Vec2AngleBetween);     // (p0, p1, p2) -> f0
GAME_FUNC(Vec2AngleSine);        // (p0, p1, p2) -> f0
GAME_FUNC(Vec2ComputeB);         // (p0, p1, p2) -> f0 = +s or -s
GAME_FUNC(Vec3TripleProduct);    // (a, b, c) -> f0
GAME_FUNC(Vec3Decompose);        // (v, n, par, perp)
GAME_FUNC(Vec3RemoveComponent);  // (n, v)

// Matrices.
GAME_FUNC(MtxInvertOrtho);          // (src, dst)
GAME_FUNC(Mtx3Cofactor);            // (m3, row, col) -> f0
GAME_FUNC(Mtx3Determinant);         // (m3) -> f0
GAME_FUNC(Mtx3Invert);              // (src, dst)
GAME_FUNC(MtxConcatAffine);         // (out, A, B)
GAME_FUNC(MtxConcatScaled);         // (out, A, B)
GAME_FUNC(MtxConcatRot);            // (out, A, B)
GAME_FUNC(MtxMul);                  // (out, A, B): out = B.A
GAME_FUNC(Mtx3FromTransposeMul);    // (out3, A4, B3)
GAME_FUNC(MtxTransformPoint);       // (out, A, p)
GAME_FUNC(MtxTransformVector);      // (out, A, v)
GAME_FUNC(func_800A2F04);           // empty
GAME_FUNC(func_800A2F0C);           // empty
GAME_FUNC(MtxFromFixed);            // (out, fixed)
GAME_FUNC(MtxRotateAxisAngle);      // (out, axis, angle): upper 3x3 only
GAME_FUNC(MtxFromRotationVector);   // (out, v)
GAME_FUNC(MtxFromEulerAngles);      // (out, a, b, c): upper 3x3 only
GAME_FUNC(MtxFromEulerAnglesFull);  // (out, a, b, c)
GAME_FUNC(MtxScaleRows);            // (m, sx, sy, sz)
GAME_FUNC(MtxNormalizeRows);        // (m)
GAME_FUNC(MtxProjectOntoPlane);     // (out, n, p, q)
GAME_FUNC(Mtx3Mul);                 // (out3, A3, B3): out = A.B
GAME_FUNC(Mtx3MulVec);              // (out, A3, v)
GAME_FUNC(MtxScaleAlongAxes);       // (m, s, e0, e1, e2 on the stack)
GAME_FUNC(MtxSetUpVector);          // (m, up)
GAME_FUNC(FloatToByte);             // (f12 x) -> v0
GAME_FUNC(MtxFromCubicTerms);       // (out, t)
GAME_FUNC(Mtx4TransformVec4);       // (out, A, v)

// Model instances: the instance is a0; floats after it travel as raw bits.
GAME_FUNC(ModelSetPosition);        // (i, x, y, z)
GAME_FUNC(ModelAddPosition);        // (i, dx, dy, dz)
GAME_FUNC(ModelMoveLocal);          // (i, dx, dy, dz) along the instance's own axes
GAME_FUNC(ModelSetRotation);        // (i, pitch, roll, heading) in degrees
GAME_FUNC(ModelRotate);             // (i, pitch, roll, heading)
GAME_FUNC(ModelSetRotationAxis);    // (i, axis, angle)
GAME_FUNC(ModelRotateAxis);         // (i, axis, angle)
GAME_FUNC(ModelSetScale);           // (i, sx, sy, sz)
GAME_FUNC(ModelScale);              // (i, sx, sy, sz)
GAME_FUNC(ModelSetDirection);       // (i, x, y, z, angle on the stack)
GAME_FUNC(ModelSetCameraPosition);  // (i, x, y, z)
GAME_FUNC(ModelAddCameraPosition);  // (i, dx, dy, dz)
GAME_FUNC(ModelMoveCameraLocal);    // (i, dx, dy, dz)
GAME_FUNC(ModelSetCameraRotation);  // (i, pitch, roll, heading)
GAME_FUNC(ModelRotateCamera);       // (i, pitch, roll, heading)
GAME_FUNC(ModelSetCameraMatrix);    // (i, m)
GAME_FUNC(ModelSetFlag40);          // (i) -> flags; also at 0x8009E444
GAME_FUNC(ModelClearFlag40);        // also at 0x8009E454
GAME_FUNC(ModelSetFlag80);          // also at 0x8009E468
GAME_FUNC(ModelClearFlag80);        // also at 0x8009E478
GAME_FUNC(ModelGetCameraNode);      // (i) -> node array or 0
GAME_FUNC(ModelLookAt);             // (i, eye xyz, target xyz, up xyz)
GAME_FUNC(ModelLookAtUpright);      // (i, eye xyz, target xyz)
GAME_FUNC(ModelSetFieldOfView);     // (i, f)
GAME_FUNC(ModelGetFieldOfView);     // (i) -> f0
GAME_FUNC(ModelSetClipRange);       // (i, near, far)
// The names the paged menu knows these by.
inline constexpr GameFunction ModelSetOrientation = ModelSetClipRange;
inline constexpr GameFunction ModelCompose = ModelLookAt;
GAME_FUNC(ModelGetFarClip);         // (i) -> f0
GAME_FUNC(ModelGetNearClip);        // (i) -> f0
GAME_FUNC(ModelSetCameraField10);   // (i, f)
GAME_FUNC(ModelGetCameraField10);   // (i) -> f0
GAME_FUNC(ModelSetAspect);          // (i, f)
GAME_FUNC(ModelGetAspect);          // (i) -> f0
GAME_FUNC(ModelSetViewport);        // (i, x0, y0, x1, y1 on the stack)
GAME_FUNC(ModelSetCameraField20);   // (i, f)
GAME_FUNC(ModelSetFlag4);
GAME_FUNC(ModelClearFlag4);
GAME_FUNC(ModelSetFlag8);
GAME_FUNC(ModelClearFlag8);
GAME_FUNC(ModelSetFlag10);
GAME_FUNC(ModelClearFlag10);
GAME_FUNC(ModelSetFlag20);
GAME_FUNC(ModelClearFlag20);
GAME_FUNC(ModelSetFlag200);
GAME_FUNC(ModelClearFlag200);
GAME_FUNC(ModelSetMatrixBuffer);    // (i, index)
GAME_FUNC(ModelRestartAnimation);   // (i)
GAME_FUNC(ModelSetAnimationSpeed);  // (i, u8 steps)
GAME_FUNC(ModelGetNode);            // (i, index) -> node
GAME_FUNC(ModelGetNodePosition);    // (i, out, node)
GAME_FUNC(ModelSetNodePosition);    // (i, in, node)
GAME_FUNC(ModelSetPartTransparency);  // (i, part, value)
GAME_FUNC(ModelSetFlag100);
GAME_FUNC(ModelClearFlag100);
GAME_FUNC(ModelSetFogColour);       // (i, r, g, b, alpha on the stack), each clamped to 0..255
GAME_FUNC(ModelSetFogRange);        // (i, start, end)
GAME_FUNC(ModelSetPartMaterialColour);  // (i, part, material, rgba)
GAME_FUNC(ModelSetFlag4000);
GAME_FUNC(ModelClearFlag4000);
GAME_FUNC(ModelSetColour);          // (i, r, g, b, alpha on the stack)
GAME_FUNC(ModelResetLights);        // (i)
GAME_FUNC(ModelSetLightCount);      // (i, u8 n)
GAME_FUNC(ColourMagnitudeSq);       // (r, g, b) -> r*r + g*g + b*b
GAME_FUNC(ModelAddLight);           // (i, -, dx, dy, dz, r, g, b, -, s16 first) -> entry or 0xFFFF
GAME_FUNC(ModelSetLightColour);     // (i, r, g, b): the ambient light
GAME_FUNC(ModelHasSlot);            // (i, slot) -> 0 or 1
GAME_FUNC(ModelGetSlotMatrix);      // (i, out, slot) -> 1
GAME_FUNC(ModelGetSlotPosition);    // (i, out, slot) -> 1
GAME_FUNC(ModelGetSlotUp);          // (i, out, slot) -> 1
GAME_FUNC(ModelGetSlotForward);     // (i, out, slot) -> 1
GAME_FUNC(ModelSetMatrix);          // (i, m)
GAME_FUNC(ModelSetParticleSystem);  // (i, system)
GAME_FUNC(ModelSetSubModel1);       // (i, instance)
GAME_FUNC(ModelSetSubModel2);       // (i, instance)
GAME_FUNC(ModelGetCameraVectors);   // (i, eye, target, up) -> 1, or 0 without nodes

// Collision grid. Cells are (column, row) over (x, z); s16 outputs are halfword addresses.
GAME_FUNC(GridCellRange);      // (grid, centre, extent, radius; col0, row0, col1, row1)
GAME_FUNC(GridCellAt);         // (grid, pos, col, row): (0, 0) outside the grid
GAME_FUNC(GridCellAtChecked);  // (grid, pos, col, row) -> 1 inside; the computed cell either way
GAME_FUNC(RayCastCollision);   // (grid, from, to, radius; hit point, hit normal, s16 skip) -> 1 on a hit
GAME_FUNC(SegmentHitsGrid);    // (grid, from, to, radius; hit point, hit normal) -> 1 on a hit
GAME_FUNC(GridGetCell);        // (grid, s16 col, s16 row) -> cell, coordinates clamped
GAME_FUNC(GridCellIndex);      // (grid, s16 col, s16 row) -> s16 index; out of range stops the game

// Sphere contact tests.
GAME_FUNC(TrianglePointInside);   // (point, tri) -> 1 inside or on the border
GAME_FUNC(BodySweepTriangle);     // (P, D, r, tri; out d1, out hit) -> 1 on a hit
GAME_FUNC(SphereSweepTriangle);   // (P, D, r, tri; out d1, out hit) -> 1 on a hit
GAME_FUNC(SphereSweepEdge);       // (body, r, A, B; out distance, out direction) -> 1 nearer than r
GAME_FUNC(SphereTouchPoint);      // (body, L, P, r; out gap, out direction, out point) -> 1 gap <= L
GAME_FUNC(SphereTouchPointFlat);  // as SphereTouchPoint in the ground plane

// Collision bodies, materials, motion parameters and contact handlers.
GAME_FUNC(BodyInit);                  // (body, radius, x, y; z, vx, vy, vz)
GAME_FUNC(MaterialInit);              // (material)
GAME_FUNC(MotionParamsInit);          // (motion)
GAME_FUNC(BodyAccelerate);            // (body, v): velocity += v
GAME_FUNC(BodyDecelerate);            // (body, v): velocity -= v
GAME_FUNC(SetGlobalContactHandler);   // (handler)
GAME_FUNC(BodySetHandler1);           // (body, handler)
GAME_FUNC(BodySetHandler2);           // (body, handler)
GAME_FUNC(BodySetHandler4);           // (body, handler)
GAME_FUNC(BodyCallHandler);           // (u16 kind 1, 2, 4 or 8, body, argument)

// Body response and movement.
GAME_FUNC(Vec3Reflect);          // (v, unit n): v turned off the surface, its speed kept
GAME_FUNC(Vec3AddScaled);        // (p, v, s): p += v * s
GAME_FUNC(BodySurfaceResponse);  // (body, surface profile, unit n) -> 1 when the elastic damping applied
GAME_FUNC(BodyCollideCell);      // (body, cell, triangle array) -> 1 when the body touched the cell
GAME_FUNC(BodyCollideBody);      // (A, B) -> 1 on contact; only A changes
GAME_FUNC(BodyCollideBodyFlat);  // (A, scale A, B, scale B; out centre distance) -> 1 on contact
GAME_FUNC(GridCellRangeBody);    // (grid, body, col0, row0; col1, row1)
GAME_FUNC(BodyStep);             // (grid, body, s16 steps)
GAME_FUNC(BodyMoveTo);           // (grid, body, target) -> 1 when it stopped short; target := where it ended

// The particle system: creation and pools.
GAME_FUNC(ParticleSystemCreate);   // (s, grid, s16 count, s16 texture count; s32* texture ids)
GAME_FUNC(ParticleSystemDestroy);  // (s)
GAME_FUNC(ParticlePoolInit);       // (s)
GAME_FUNC(ParticleInit);           // (p, s16 id)
GAME_FUNC(EmitterPoolInit);        // (s)
GAME_FUNC(EmitterInit);            // (e, s16 id)
GAME_FUNC(ParticleTexturesLoad);   // (s, s16 n, s32* ids)
GAME_FUNC(ParticleTexturesFree);   // (s)
GAME_FUNC(ParticleAlloc);          // (s, s16 life) -> particle (the spare when the pool is full)
GAME_FUNC(ParticleLink);           // (s, e, p) -> 1, or 0 when e has no head (p given back)
GAME_FUNC(ParticleUnlink);         // (s, p)
GAME_FUNC(ParticleSpawn);          // (s, e, s16 life) -> particle, linked after the head
GAME_FUNC(ParticleSpawnModifier);  // (s, e, s16 life) -> particle with the modifier flags
GAME_FUNC(ParticleRelease);        // (s, p)
GAME_FUNC(ParticleMoveToEmitter);  // (s, e, p)
GAME_FUNC(EmitterCreate);          // (s, life, texture, period; onUpdate, onEmit, onParticle, user, user2) -> e or 0
GAME_FUNC(EmitterRelease);         // (s, e): held while a deferred emitter keeps live particles
GAME_FUNC(EmitterReleaseNow);      // (s, e)
GAME_FUNC(EmittersReleaseLive);    // (s)
GAME_FUNC(EmittersReleaseOwned);   // (s, owner)
GAME_FUNC(EmittersOwnedBy);        // (s, owner) -> 0 or 1

// Particle and emitter fields; floats travel as raw bits.
GAME_FUNC(ParticleSetPosition);  // (p, x, y, z)
GAME_FUNC(ParticleSetVelocity);  // (p, x, y, z)
GAME_FUNC(ParticleSetSize);      // (p, w, h)
GAME_FUNC(ParticleSetColour);    // (p, r, g, b; a)
GAME_FUNC(ParticleSetDelta);     // (p, d0, d1, d2; d3)
GAME_FUNC(ParticleSetFlags);     // (p, bits)
GAME_FUNC(ParticleClearFlags);   // (p, u16 bits)
GAME_FUNC(EmitterSetFlags);      // (e, bits)
GAME_FUNC(EmitterClearFlags);    // (e, u16 bits)
GAME_FUNC(EmitterSetFloor);      // (e, floor y)
GAME_FUNC(EmitterClearFloor);    // (e)
GAME_FUNC(ParticleLifeStep);     // (p) -> f0
GAME_FUNC(func_800AA284);        // empty
GAME_FUNC(StubCallEmpty);        // calls func_800AA284 (1, 0xFFFF)
GAME_FUNC(func_800B3C04);        // empty
GAME_FUNC(func_800B3C0C);        // calls func_800B3C04 (1, 0xFFFF)

// The particle frame step and drawing.
GAME_FUNC(ParticlesUpdateDraw);  // (u32* dl, s, view, s16 frames; u16 frame index, u16 zpass)
GAME_FUNC(ParticleMove);         // (s, e, s16 index, dt)
GAME_FUNC(ParticleApplyDelta);   // (s, d, u16 flags, s16 first; dt)
GAME_FUNC(ParticlesBeginDraw);   // (dl, s, view, u16 frame index) -> dl + 0x80
GAME_FUNC(ParticlesDepthMode);   // (dl, u16 zpass, -) -> dl + 0x18
GAME_FUNC(VertexSet);            // (v, x, y, z; s16 flag, s16 s, s16 t, u8 r, g, b, a)
GAME_FUNC(ParticleDraw);         // (u32* dl, s, p, texture item; u16 frame index)

// Emitters from a model's effect records.
GAME_FUNC(EmitterSpawnFromDesc);  // (s, model, desc) -> e or 0
GAME_FUNC(EmitterEmitFromDesc);   // (s, e)
GAME_FUNC(EmitterFollowModel);    // (s, e)
GAME_FUNC(ModelSelectSubModel);   // (model, u16 selector) -> model

// The camera record.
GAME_FUNC(CameraInit);           // (camera, grid, eye, u16 mode)
GAME_FUNC(CameraSetEye);         // (camera, point): eye and eye goal
GAME_FUNC(CameraSetLookAt);      // (camera, point): look-at and look-at goal
GAME_FUNC(PlaceSetPosition);     // (camera, point)
GAME_FUNC(CameraSetMode);        // (camera, u16 mode)
GAME_FUNC(CameraRestoreMode);    // (camera)
GAME_FUNC(CameraUpdateForward);  // (camera)
GAME_FUNC(CameraResetHeight);    // (camera)
GAME_FUNC(CameraComputeEye);     // (camera, out)
GAME_FUNC(Vec3Approach);         // (p, q, k)
GAME_FUNC(Vec3MoveToward);       // (p, target, divisor, s16 steps; largest step)
GAME_FUNC(CameraFramePoints);    // (centre out, side out, point list, s16 count; view angle) -> f0
GAME_FUNC(func_800A765C);        // (camera): empty, the return mode's first call

// The camera steps; n is the s16 tick count.
GAME_FUNC(CameraUpdate);  // (camera, target, facing, n; u16 sight flag)
GAME_FUNC(CameraFollow);  // (camera, target, facing, n; u16 sight flag)
GAME_FUNC(CameraTrack);   // (camera, target, facing, n; k0..k9, u16 turn flag, u16 keep flag)
GAME_FUNC(CameraOrbit);   // (camera, -, n, ground distance; lowest, highest eye height)

// Other names the world and model code know the particle system's functions by.
inline constexpr auto& UpdateEffectSlots = ParticlesUpdateDraw;
inline constexpr auto& SpriteSlotA = ParticleSpawn;
inline constexpr auto& SpriteSlotB = EmitterCreate;
inline constexpr auto& SpriteSlotC = ParticleSpawnModifier;
inline constexpr auto& SpriteSlotRelease = EmitterReleaseNow;
inline constexpr auto& SpriteSlotFree = EmitterSetFloor;
inline constexpr auto& EffectSlotsRelease = EmittersReleaseOwned;

}  // namespace game
