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
//
// The records these functions work on (the collision grid and bodies, the particle system,
// the camera, the model asset) are the memory map's: memory/records/collision.h, particles.h,
// camera.h and models.h.
#include <cstdint>

#include "memory/records/camera.h"
#include "memory/records/collision.h"
#include "memory/records/models.h"
#include "memory/records/particles.h"
#include "recomp/context.h"

namespace game {

namespace objects {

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
// same ends when every byte that cast read still holds what it held. Ends are remembered from
// their second question on, when it comes within a few thousand passes of the one before. Each
// answer compares the bytes of the cells its cast visits with memory at most once per pass, at
// its first question; begin_cast_pass starts a pass.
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
