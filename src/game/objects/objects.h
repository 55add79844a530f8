#pragma once
// 3D objects: the vector and matrix routines of the game's mathematics file and the model
// instances placed in the world.
//   local.h          argument, float and call helpers shared by this folder's files
//   vectors.cpp      element-wise vector routines, lengths, products, normalisation
//   vector_turns.cpp turning a ground-plane direction toward another, plane rotations,
//                    angles between two directions
//   products.cpp     4x4 and 3x3 products and the point and vector transforms
//   builders.cpp     inverses, cofactors, rotations from an axis, a rotation vector or three
//                    angles, row scaling, projection, conversions, FloatToByte
//   model_place.cpp  the instance and camera matrices of a ModelInstance, the look-at builder
//   model_state.cpp  flags, colour, fog, animation speed, links
//   model_lights.cpp the instance's own light table
//   model_asset.cpp  attachment slots, parts, nodes and the camera record of the asset
//
// Vectors are 2, 3 or 4 consecutive floats passed by console address; matrices are 16
// floats, row-major, used with row vectors (rows 0 to 2 the axes, row 3 the translation);
// 3x3 matrices are 9 floats. Copies take (source, destination); arithmetic takes the output
// first. The 4x4 products compute the third argument times the second; Mtx3Mul the second
// times the third.
#include <cstdint>

#include "recomp/context.h"

namespace game {

namespace objects {
// Game data read by the vector routines.
inline constexpr uint32_t vec2_min_divisor = 0x800D5710;  // f32
inline constexpr uint32_t vec3_min_divisor = 0x800D5714;  // f32
inline constexpr uint32_t vec4_min_divisor = 0x800D5718;  // f32
inline constexpr uint32_t turn_full_angle = 0x800D571C;   // f32, the second candidate's base
inline constexpr uint32_t rotate_angle_scale = 0x800D5720;
inline constexpr uint32_t angle_between_c1 = 0x800D5724, angle_between_c2 = 0x800D5728;
inline constexpr uint32_t angle_sine_k = 0x800D572C;
inline constexpr uint32_t turn_sign_c1 = 0x800D5730, turn_sign_c2 = 0x800D5734, turn_sign_k = 0x800D5738;
inline constexpr uint32_t turn_sign_scale = 0x800D573C;

// Game data read by the matrix routines.
inline constexpr uint32_t invert_ortho_numerator = 0x800D5740;  // f64
inline constexpr uint32_t invert_ortho_w = 0x800D5748;          // f32
inline constexpr uint32_t invert3_min_det = 0x800D5750;         // f64
inline constexpr uint32_t invert3_numerator = 0x800D5758;       // f64
inline constexpr uint32_t concat_affine_w = 0x800D5760;         // f32
inline constexpr uint32_t concat_scaled_w = 0x800D5764;         // f32
inline constexpr uint32_t fixed_to_float = 0x800D5768;          // f32
inline constexpr uint32_t axis_angle_half = 0x800D576C;         // f32
inline constexpr uint32_t rotation_vector_w = 0x800D5770;       // f32
inline constexpr uint32_t euler_angle_scale = 0x800D5774;       // f32
inline constexpr uint32_t euler_full_w = 0x800D5778;            // f32
inline constexpr uint32_t normalize_rows_numerator = 0x800D5780;  // f64
inline constexpr uint32_t float_byte_threshold = 0x800D5788;    // f64
inline constexpr uint32_t float_byte_clamp = 0x800D5790;        // f32
inline constexpr uint32_t cubic_factor = 0x800D5794;            // f32
inline constexpr uint32_t cubic_element3 = 0x800D5798;          // word

// ModelInstance fields.
inline constexpr uint32_t inst_asset = 0x000;
inline constexpr uint32_t inst_animation = 0x004;
inline constexpr uint32_t inst_matrix = 0x088;
inline constexpr uint32_t inst_camera_matrix = 0x0C8;
inline constexpr uint32_t inst_scale = 0x1C8;
inline constexpr uint32_t inst_slots = 0x1D4;
inline constexpr uint32_t inst_flags = 0x1F4;
inline constexpr uint32_t inst_frame = 0x1F8;        // u16
inline constexpr uint32_t inst_anim_steps = 0x1FA;   // u8
inline constexpr uint32_t inst_matrix_buffer = 0x1FB;  // u8
inline constexpr uint32_t inst_colour = 0x1FC;       // f32[4]
inline constexpr uint32_t inst_fog_start = 0x20C, inst_fog_end = 0x210;
inline constexpr uint32_t inst_fog_colour = 0x214;   // u8[4]
inline constexpr uint32_t inst_lights = 0x218;       // 7 lights of 16 bytes
inline constexpr uint32_t inst_ambient = 0x288;
inline constexpr uint32_t inst_light_limit = 0x298, inst_lights_used = 0x29C;
inline constexpr uint32_t inst_particles = 0x2A0, inst_sub1 = 0x2A4, inst_sub2 = 0x2A8;

// Loaded model asset, part, part info, node and camera record fields.
inline constexpr uint32_t asset_part_count = 0x18, asset_nodes = 0x28, asset_camera = 0x34, asset_parts = 0x3C;
inline constexpr uint32_t part_matrix = 0x10, part_info = 0x58;
inline constexpr uint32_t info_transparency = 0x00, info_scale = 0x08, info_translation = 0x0C,
                          info_rotation = 0x18, info_materials = 0x40;
inline constexpr uint32_t node_angles = 0x10, node_position = 0x1C, node_size = 64;
inline constexpr uint32_t camera_field10 = 0x10, camera_fov = 0x14, camera_near = 0x18, camera_far = 0x1C,
                          camera_field20 = 0x20, camera_aspect = 0x24, camera_viewport = 0x28;

// Game data read by the model instance functions.
inline constexpr uint32_t look_at_min_length = 0x800D5650;  // f64
inline constexpr uint32_t look_at_numerator = 0x800D5658;   // f64
inline constexpr uint32_t look_at_w = 0x800D5660;           // f32
inline constexpr uint32_t look_at_up_y = 0x800D5664;        // f32
inline constexpr uint32_t look_at_right = 0x800E4A00;       // f32[3], kept between calls
inline constexpr uint32_t default_fov = 0x800D5668, default_far = 0x800D566C, default_near = 0x800D5670,
                          default_aspect = 0x800D5674;
inline constexpr uint32_t material_clear = 0x800D5678;      // f32
inline constexpr uint32_t material_opaque = 0x800D5680;     // f64
inline constexpr uint32_t colour_scale = 0x800D5688;        // f32
inline constexpr uint32_t light_dir_x = 0x800D568C, light_bound_x = 0x800D5690;
inline constexpr uint32_t light_dir_y = 0x800D5694, light_bound_y = 0x800D5698;
inline constexpr uint32_t light_dir_z = 0x800D569C, light_bound_z = 0x800D56A0;
inline constexpr uint32_t slot_angle_scale = 0x800D56A4, slot_translation_scale = 0x800D56A8;
inline constexpr uint32_t slot_position_scale = 0x800D56AC;
inline constexpr uint32_t slot_up_angle_scale = 0x800D56B0, slot_up_length = 0x800D56B4,
                          slot_up_zero = 0x800D56B8;  // f32[3]
inline constexpr uint32_t slot_forward_angle_scale = 0x800D56C4, slot_forward_length = 0x800D56C8,
                          slot_forward_zero = 0x800D56CC;  // f32[3]
inline constexpr uint32_t camera_vector_length = 0x800D56D8;

// Console addresses that stop the game when a light count or slot is out of range.
inline constexpr uint32_t set_light_count_address = 0x8009E7D0;
inline constexpr uint32_t get_slot_matrix_address = 0x8009EB10;
inline constexpr uint32_t get_slot_position_address = 0x8009ECD0;
inline constexpr uint32_t get_slot_up_address = 0x8009EDD0;
inline constexpr uint32_t get_slot_forward_address = 0x8009EFCC;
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

}  // namespace game
