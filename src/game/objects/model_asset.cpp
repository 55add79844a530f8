// What an instance reads and writes of its loaded asset: the parts that carry attachment
// slots (their placement, position and directions), part transparency and material colours,
// the nodes, and the optional camera record. The asset is shared: a value written through
// one instance is seen by every instance of it.
#include "crash/crash.h"
#include "libs/math/math.h"
#include "objects/local.h"
#include "objects/objects.h"
#include "recomp/float_conv.h"
#include "memory/memory.h"

namespace game {

using namespace objects;

namespace {

uint32_t asset_of(uint8_t* rdram, uint32_t instance) { return mem_u32(rdram, instance + mem::model_instance::asset); }
// The result is 0 for an asset without a camera record, so callers test it before adding a field
// offset.
uint32_t camera_of(uint8_t* rdram, uint32_t instance) { return mem_u32(rdram, asset_of(rdram, instance) + mem::model_asset::camera); }
// The parts table holds 4-byte pointers to parts, not the parts themselves. The index is not
// compared with part_count here, so it has to be valid on entry.
uint32_t part_at(uint8_t* rdram, uint32_t instance, uint32_t index) {
    return mem_u32(rdram, mem_u32(rdram, asset_of(rdram, instance) + mem::model_asset::parts) + 4u * index);
}

// Index of the part that carries the slot, or -1 when the slot is out of range or unused.
int32_t slot_index(uint8_t* rdram, uint32_t instance, uint32_t slot) {
    // The slot is unsigned, so a negative number passed by the game arrives as a huge value and is
    // turned away by this one comparison.
    if (slot >= 8) return -1;
    return recomp::mem_s32(rdram, instance + mem::model_instance::slots + 4u * slot);
}

// The part that carries the slot; the game stops (naming `caller`) when there is none.
uint32_t slot_part(uint8_t* rdram, recomp_context* ctx, uint32_t instance, uint32_t slot, uint32_t caller) {
    const int32_t index = slot_index(rdram, instance, slot);
    // This has to come before the lookup: -1 as an unsigned index times 4 wraps to 0xFFFFFFFC,
    // which would read the word just before the parts table.
    if (index == -1) crash_from(rdram, ctx, caller);
    return part_at(rdram, instance, static_cast<uint32_t>(index));
}

// R = guRotateRPYF of the part's own rotation, each angle times the float at k_address.
void part_rotation(uint8_t* rdram, recomp_context* ctx, uint32_t out, uint32_t info, uint32_t k_address) {
    // guRotateRPYF takes degrees, so the float at k_address is what brings the stored angles to
    // that unit. The products are handed over as the bit patterns of floats.
    const float k = ld(rdram, k_address);
    const uint32_t rot = info + mem::model_part_info::rotation;
    call_game(rdram, ctx, guRotateRPYF,
              {out, float_word(ld(rdram, rot) * k), float_word(ld(rdram, rot + 4) * k),
               float_word(ld(rdram, rot + 8) * k)});
}

// Takes a uniform scale d out of the rotation part: a diagonal of 2, 2, 2 with d = 2 becomes 1, 1,
// 1. Row 3, the translation, and column 3 keep their values. d must not be zero.
void divide_upper3x3(uint8_t* rdram, uint32_t m, float d) {
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++) st(rdram, el4(m, r, c), ld(rdram, el4(m, r, c)) / d);
}

// What differs between the up and forward queries. angle_scale, length and zero are console
// addresses of the constants, read when the query runs; zero points to three consecutive words,
// one for each output component. caller is the function named if the game stops.
struct Direction {
    uint32_t caller, angle_scale, length, zero;
    int axis;  // 1: y, 2: z
};

// The slot part's local axis direction; exact zeros are replaced by the game's own values.
void slot_direction(uint8_t* rdram, recomp_context* ctx, const Direction& d) {
    const uint32_t i = abi::arg(rdram, ctx, 0), out = abi::arg(rdram, ctx, 1), slot = abi::arg(rdram, ctx, 2);
    const uint32_t part = slot_part(rdram, ctx, i, slot, d.caller);
    const uint32_t info = mem_u32(rdram, part + mem::model_part::info);
    StackFrame frame(ctx, 128);
    // Two 4x4 float matrices of 64 bytes fill the 128-byte frame: the part's own rotation, then
    // its product with the part's matrix.
    const uint32_t r = frame.base(), m = r + 64;
    part_rotation(rdram, ctx, r, info, d.angle_scale);
    call_game(rdram, ctx, MtxMul, {m, part + mem::model_part::matrix, r});
    // guMtxXFMF adds row 3 to what it transforms. Clearing it makes the result a direction;
    // otherwise the part's position would be mixed in.
    for (int c = 0; c < 3; c++) st(rdram, el4(m, 3, c), 0.0f);
    // With the part's scale divided out, the length of the result is left to the constant at
    // d.length.
    divide_upper3x3(rdram, m, ld(rdram, info + mem::model_part_info::scale));
    uint32_t v[3] = {0, 0, 0};
    // The float's bits are copied unconverted. Axis 1 gives the vector (0, length, 0) and axis 2
    // gives (0, 0, length).
    v[d.axis] = mem_u32(rdram, d.length);
    call_game(rdram, ctx, guMtxXFMF, {m, v[0], v[1], v[2], out, out + 4, out + 8});
    // Each component is replaced on its own, and the comparison also catches -0.0. A result of (0,
    // 5, 0) keeps its 5 and takes its x and z from the first and third words at d.zero.
    for (uint32_t c = 0; c < 3; c++)
        if (ld(rdram, out + 4 * c) == 0.0f) mem_u32(rdram, out + 4 * c) = mem_u32(rdram, d.zero + 4 * c);
    abi::ret(ctx, 1);
}

// A camera-record float: written only when the asset has a record.
void set_camera_field(uint8_t* rdram, recomp_context* ctx, uint32_t field) {
    const uint32_t camera = camera_of(rdram, abi::arg(rdram, ctx, 0));
    // The argument is stored as the word it arrived in, so a float keeps its exact bits.
    if (camera != 0) mem_u32(rdram, camera + field) = abi::arg(rdram, ctx, 1);
}

// A camera-record float, or the default when the asset has no record.
void get_camera_field(uint8_t* rdram, recomp_context* ctx, uint32_t field, float fallback) {
    const uint32_t camera = camera_of(rdram, abi::arg(rdram, ctx, 0));
    abi::ret_float(ctx, camera != 0 ? ld(rdram, camera + field) : fallback);
}

// (single-precision value) doubled in double precision, truncated, its low 16 bits stored.
void put_viewport(uint8_t* rdram, uint32_t a, float v) {
    // Results past the signed 16-bit range wrap: 16384.0 doubles to 32768 and is stored as -32768.
    // Fractions are cut toward zero, so 10.3 gives 20.
    recomp::mem_s16(rdram, a) = static_cast<int16_t>(recomp::trunc_w_d(static_cast<double>(v) * 2.0));
}

}  // namespace

// The query to make before asking for a slot's matrix, position or direction, since those stop the
// game on a missing slot while this answers 0, also for a slot number of 8 or more.
GAME_FUNC(ModelHasSlot) {
    const int32_t index = slot_index(rdram, abi::arg(rdram, ctx, 0), abi::arg(rdram, ctx, 1));
    abi::ret(ctx, index != -1 ? 1 : 0);
}

GAME_FUNC(ModelGetSlotMatrix) {
    const uint32_t i = abi::arg(rdram, ctx, 0), out = abi::arg(rdram, ctx, 1), slot = abi::arg(rdram, ctx, 2);
    const uint32_t part = slot_part(rdram, ctx, i, slot, fn::ModelGetSlotMatrix);
    const uint32_t info = mem_u32(rdram, part + mem::model_part::info);
    StackFrame frame(ctx, 192);
    // Three 64-byte matrices: the rotation, the translation, and their product, which is kept
    // apart so that no multiplication writes over one of its own inputs.
    const uint32_t r = frame.base(), t = r + 64, tmp = t + 64;
    part_rotation(rdram, ctx, r, info, mem::slot_angle_scale);
    call_game(rdram, ctx, guMtxIdentF, {t});
    // The translation goes into row 3 of an identity matrix, the row that guMtxXFMF adds to a
    // transformed point.
    for (int c = 0; c < 3; c++) mem_u32(rdram, el4(t, 3, c)) = mem_u32(rdram, info + mem::model_part_info::translation + 4u * c);
    call_game(rdram, ctx, guMtxIdentF, {out});
    call_game(rdram, ctx, MtxMul, {tmp, t, r});
    call_game(rdram, ctx, MtxMul, {out, part + mem::model_part::matrix, tmp});
    // The scale is divided out after the last product and from the 3x3 part alone. The translation
    // has its own factor, applied below, so moving this division before the products would change
    // the position too.
    divide_upper3x3(rdram, out, ld(rdram, info + mem::model_part_info::scale));
    const float k = ld(rdram, mem::slot_translation_scale);
    for (int c = 0; c < 3; c++) st(rdram, el4(out, 3, c), ld(rdram, el4(out, 3, c)) * k);
    abi::ret(ctx, 1);
}

GAME_FUNC(ModelGetSlotPosition) {
    const uint32_t i = abi::arg(rdram, ctx, 0), out = abi::arg(rdram, ctx, 1), slot = abi::arg(rdram, ctx, 2);
    // Tested before slot_part, which would otherwise read the slot table relative to address 0.
    if (i == 0) crash_from(rdram, ctx, fn::ModelGetSlotPosition);
    const uint32_t part = slot_part(rdram, ctx, i, slot, fn::ModelGetSlotPosition);
    // A valid slot index can still lead to a null entry in the parts table, and the part is read
    // through on the next line.
    if (part == 0) crash_from(rdram, ctx, fn::ModelGetSlotPosition);
    const uint32_t t = mem_u32(rdram, part + mem::model_part::info) + mem::model_part_info::translation;
    // The slot's own rotation is not needed here, because it turns about the slot's origin and
    // does not move it. Passing the translation through the part's matrix is enough; the result is
    // then scaled in place, by a constant separate from the one ModelGetSlotMatrix uses.
    call_game(rdram, ctx, guMtxXFMF,
              {part + mem::model_part::matrix, mem_u32(rdram, t), mem_u32(rdram, t + 4), mem_u32(rdram, t + 8), out, out + 4, out + 8});
    const float k = ld(rdram, mem::slot_position_scale);
    for (uint32_t c = 0; c < 3; c++) st(rdram, out + 4 * c, ld(rdram, out + 4 * c) * k);
    abi::ret(ctx, 1);
}

GAME_FUNC(ModelGetSlotUp) {
    slot_direction(rdram, ctx, {fn::ModelGetSlotUp, mem::slot_up_angle_scale, mem::slot_up_length, mem::slot_up_zero, 1});
}

GAME_FUNC(ModelGetSlotForward) {
    slot_direction(rdram, ctx,
                   {fn::ModelGetSlotForward, mem::slot_forward_angle_scale, mem::slot_forward_length, mem::slot_forward_zero, 2});
}

GAME_FUNC(ModelSetPartTransparency) {
    const uint32_t i = abi::arg(rdram, ctx, 0);
    const int32_t part = static_cast<int32_t>(abi::arg(rdram, ctx, 1));
    // A part number that is negative or not below part_count is ignored quietly, unlike a missing
    // slot, which stops the game. The comparison is signed so that -1 is caught by the first half.
    if (part < 0 || part >= recomp::mem_s32(rdram, asset_of(rdram, i) + mem::model_asset::part_count)) return;
    mem_u32(rdram, mem_u32(rdram, part_at(rdram, i, static_cast<uint32_t>(part)) + mem::model_part::info) + mem::model_part_info::transparency) =
        abi::arg(rdram, ctx, 2);
}

// Colour copied as words; transparency from alpha: the game's clear value at alpha 0.0,
// otherwise (its opaque value - alpha) in double precision.
GAME_FUNC(ModelSetPartMaterialColour) {
    const uint32_t i = abi::arg(rdram, ctx, 0), part = abi::arg(rdram, ctx, 1), material = abi::arg(rdram, ctx, 2),
                   rgba = abi::arg(rdram, ctx, 3);
    const uint32_t info = mem_u32(rdram, part_at(rdram, i, part) + mem::model_part::info);
    // Materials are records stored one after another, so the index is scaled by the record size,
    // whereas parts are reached through a table of pointers. Neither index is compared with a
    // count here; both must be valid.
    const uint32_t record = mem_u32(rdram, info + mem::model_part_info::materials) + mem::model_material::size * material;
    for (uint32_t c = 0; c < 3; c++) mem_u32(rdram, record + mem::model_material::colour + 4 * c) = mem_u32(rdram, rgba + 4 * c);
    const float alpha = ld(rdram, rgba + 12);
    // Transparency runs against alpha: the larger the alpha, the smaller the stored value. Alpha
    // -0.0 also compares equal to zero and takes the clear value.
    st(rdram, record + mem::model_material::transparency,
       alpha == 0.0f ? ld(rdram, mem::material_clear)
                     : static_cast<float>(ld64(rdram, mem::material_opaque) - static_cast<double>(alpha)));
}

GAME_FUNC(ModelGetNode) {
    const uint32_t i = abi::arg(rdram, ctx, 0), index = abi::arg(rdram, ctx, 1);
    // The answer is an address inside the shared node array, not a copy, and the index is not
    // checked against a count.
    abi::ret(ctx, mem_u32(rdram, asset_of(rdram, i) + mem::model_asset::nodes) + mem::model_node::size * index);
}

GAME_FUNC(ModelGetNodePosition) {
    const uint32_t i = abi::arg(rdram, ctx, 0), out = abi::arg(rdram, ctx, 1), index = abi::arg(rdram, ctx, 2);
    const uint32_t node = mem_u32(rdram, asset_of(rdram, i) + mem::model_asset::nodes) + mem::model_node::size * index;
    for (uint32_t c = 0; c < 3; c++) mem_u32(rdram, out + 4 * c) = mem_u32(rdram, node + mem::model_node::position + 4 * c);
}

GAME_FUNC(ModelSetNodePosition) {
    const uint32_t i = abi::arg(rdram, ctx, 0), in = abi::arg(rdram, ctx, 1), index = abi::arg(rdram, ctx, 2);
    const uint32_t node = mem_u32(rdram, asset_of(rdram, i) + mem::model_asset::nodes) + mem::model_node::size * index;
    // Writing node 0 also moves the eye that ModelGetCameraVectors reports, as both use this
    // position field.
    for (uint32_t c = 0; c < 3; c++) mem_u32(rdram, node + mem::model_node::position + 4 * c) = mem_u32(rdram, in + 4 * c);
}

GAME_FUNC(ModelGetCameraNode) {
    const uint32_t asset = asset_of(rdram, abi::arg(rdram, ctx, 0));
    // The camera record decides whether there is an answer, but the answer is the node array's
    // address, which is that of node 0.
    abi::ret(ctx, mem_u32(rdram, asset + mem::model_asset::camera) != 0 ? mem_u32(rdram, asset + mem::model_asset::nodes) : 0);
}

// Node 0's eye, a target one camera length ahead along its pitch and roll, and its up
// direction turned by its heading. Only the node array is required, not the camera record.
GAME_FUNC(ModelGetCameraVectors) {
    const uint32_t i = abi::arg(rdram, ctx, 0), eye = abi::arg(rdram, ctx, 1), target = abi::arg(rdram, ctx, 2),
                   up = abi::arg(rdram, ctx, 3);
    const uint32_t node = mem_u32(rdram, asset_of(rdram, i) + mem::model_asset::nodes);
    // On this path the eye, target and up outputs are left unwritten, so the caller has to look at
    // the returned 0 before using them.
    if (node == 0) {
        abi::ret(ctx, 0);
        return;
    }
    for (uint32_t c = 0; c < 3; c++) mem_u32(rdram, eye + 4 * c) = mem_u32(rdram, node + mem::model_node::position + 4 * c);
    // The same length serves both vectors, so up comes out with length k and is a unit vector only
    // if k is 1.
    const uint32_t k = mem_u32(rdram, mem::camera_vector_length);
    StackFrame frame(ctx, 96);
    const uint32_t r = frame.base(), v = r + 64, d = v + 16;
    // The second stored angle goes in as the roll about x and the first as the pitch about y. They
    // are passed without a scale factor, so they are already in degrees, unlike the slot
    // rotations.
    call_game(rdram, ctx, guRotateRPYF, {r, mem_u32(rdram, node + mem::model_node::angles + 4), mem_u32(rdram, node + mem::model_node::angles), 0});
    mem_u32(rdram, v) = 0;
    mem_u32(rdram, v + 4) = 0;
    mem_u32(rdram, v + 8) = k;
    call_game(rdram, ctx, MtxTransformVector, {d, r, v});
    // The view runs along the negative local z axis, hence the subtraction. With zero angles d is
    // (0, 0, k), so an eye at (1, 2, 3) looks at (1, 2, 3 - k).
    for (uint32_t c = 0; c < 3; c++) st(rdram, target + 4 * c, ld(rdram, eye + 4 * c) - ld(rdram, d + 4 * c));
    // The matrix is rebuilt from the third angle alone, so up is not tilted by the two angles that
    // aim the target.
    call_game(rdram, ctx, guRotateRPYF, {r, 0, 0, mem_u32(rdram, node + mem::model_node::angles + 8)});
    // x is still 0 from above, so these two stores turn (0, 0, k) into (0, k, 0).
    mem_u32(rdram, v + 4) = k;
    mem_u32(rdram, v + 8) = 0;
    call_game(rdram, ctx, MtxTransformVector, {up, r, v});
    abi::ret(ctx, 1);
}

GAME_FUNC(ModelSetFieldOfView) { set_camera_field(rdram, ctx, mem::model_camera::fov); }
// The default is read from console memory at the time of the call, so a change to that constant
// shows in later answers for assets without a camera record.
GAME_FUNC(ModelGetFieldOfView) { get_camera_field(rdram, ctx, mem::model_camera::fov, ld(rdram, mem::default_fov)); }
GAME_FUNC(ModelGetNearClip) { get_camera_field(rdram, ctx, mem::model_camera::near, ld(rdram, mem::default_near)); }
GAME_FUNC(ModelGetFarClip) { get_camera_field(rdram, ctx, mem::model_camera::far, ld(rdram, mem::default_far)); }
GAME_FUNC(ModelSetAspect) { set_camera_field(rdram, ctx, mem::model_camera::aspect); }
GAME_FUNC(ModelGetAspect) { get_camera_field(rdram, ctx, mem::model_camera::aspect, ld(rdram, mem::default_aspect)); }
GAME_FUNC(ModelSetCameraField10) { set_camera_field(rdram, ctx, mem::model_camera::field10); }
GAME_FUNC(ModelGetCameraField10) { get_camera_field(rdram, ctx, mem::model_camera::field10, 0.0f); }
GAME_FUNC(ModelSetCameraField20) { set_camera_field(rdram, ctx, mem::model_camera::field20); }

GAME_FUNC(ModelSetClipRange) {
    const uint32_t camera = camera_of(rdram, abi::arg(rdram, ctx, 0));
    if (camera == 0) return;
    // Both distances are stored as given, with no check of their order; ModelGetNearClip and
    // ModelGetFarClip read these same fields.
    mem_u32(rdram, camera + mem::model_camera::near) = abi::arg(rdram, ctx, 1);
    mem_u32(rdram, camera + mem::model_camera::far) = abi::arg(rdram, ctx, 2);
}

// The console's viewport, in quarter pixels, from a screen rectangle: scale = half the size
// and translation = the centre, each times four.
GAME_FUNC(ModelSetViewport) {
    const uint32_t camera = camera_of(rdram, abi::arg(rdram, ctx, 0));
    if (camera == 0) return;
    const float x0 = arg_f(rdram, ctx, 1), y0 = arg_f(rdram, ctx, 2), x1 = arg_f(rdram, ctx, 3),
                y1 = arg_f(rdram, ctx, 4);
    // The viewport is a separate structure reached through the camera record, so its pointer must
    // be set whenever the record exists.
    const uint32_t vp = mem_u32(rdram, camera + mem::model_camera::viewport);
    // Half of a size times four is the size doubled, which is what put_viewport does. For x from 0
    // to 320 the scale is 320 * 2 = 640, or 160 pixels in quarters.
    put_viewport(rdram, vp, x1 - x0);
    put_viewport(rdram, vp + 2, y1 - y0);
    // The sum of the edges is twice the centre, so the same doubling applies: 100 and 300 give
    // 800, the centre 200 times four. The translation starts 8 bytes in, and the depth halfwords
    // of both groups are left as they were.
    put_viewport(rdram, vp + 8, x0 + x1);
    put_viewport(rdram, vp + 10, y0 + y1);
}

}  // namespace game
