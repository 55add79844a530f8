// Placing a ModelInstance: its instance matrix (+0x088) and the camera matrix (+0x0C8) that
// places the asset's camera node, and the look-at builder of the camera matrix. Rotations by
// three angles are built by the library's guRotateRPYF in a 64-byte local, whose upper 3x3
// (set forms) or whole product (rotate forms) is taken.
#include "libs/math/math.h"
#include "libs/memory/memory.h"
#include "objects/local.h"
#include "objects/objects.h"
#include "memory/memory.h"

namespace game {

using namespace objects;

namespace {

uint32_t matrix_of(uint8_t* rdram, recomp_context* ctx, uint32_t offset) { return abi::arg(rdram, ctx, 0) + offset; }

void copy_upper3x3(uint8_t* rdram, uint32_t from, uint32_t to) {
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++) mem_u32(rdram, el4(to, r, c)) = mem_u32(rdram, el4(from, r, c));
}

void set_translation(uint8_t* rdram, recomp_context* ctx, uint32_t m) {
    for (int c = 0; c < 3; c++) mem_u32(rdram, el4(m, 3, c)) = abi::arg(rdram, ctx, 1 + c);
}

void add_translation(uint8_t* rdram, recomp_context* ctx, uint32_t m) {
    for (int c = 0; c < 3; c++) st(rdram, el4(m, 3, c), ld(rdram, el4(m, 3, c)) + arg_f(rdram, ctx, 1 + c));
}

// A move along the matrix's own axes: (dx, dy, dz) times the upper 3x3, added to row 3.
void move_local(uint8_t* rdram, recomp_context* ctx, uint32_t m) {
    const float d[3] = {arg_f(rdram, ctx, 1), arg_f(rdram, ctx, 2), arg_f(rdram, ctx, 3)};
    float step[3];
    for (int c = 0; c < 3; c++)
        step[c] = (d[0] * ld(rdram, el4(m, 0, c)) + d[1] * ld(rdram, el4(m, 1, c))) + d[2] * ld(rdram, el4(m, 2, c));
    for (int c = 0; c < 3; c++) st(rdram, el4(m, 3, c), ld(rdram, el4(m, 3, c)) + step[c]);
}

// The first argument is the pitch and the second the roll of guRotateRPYF(r, p, h).
void rotation_rpy(uint8_t* rdram, recomp_context* ctx, uint32_t out, uint32_t a, uint32_t b, uint32_t c) {
    call_game(rdram, ctx, guRotateRPYF, {out, b, a, c});
}

void set_rotation(uint8_t* rdram, recomp_context* ctx, uint32_t m) {
    const uint32_t a = abi::arg(rdram, ctx, 1), b = abi::arg(rdram, ctx, 2), c = abi::arg(rdram, ctx, 3);
    StackFrame frame(ctx, 64);
    rotation_rpy(rdram, ctx, frame.base(), a, b, c);
    copy_upper3x3(rdram, frame.base(), m);
}

// m = m x R over all sixteen elements: the translation row turns too.
void rotate(uint8_t* rdram, recomp_context* ctx, uint32_t m) {
    const uint32_t a = abi::arg(rdram, ctx, 1), b = abi::arg(rdram, ctx, 2), c = abi::arg(rdram, ctx, 3);
    StackFrame frame(ctx, 128);
    const uint32_t copy = frame.base(), r = copy + 64;
    for (uint32_t i = 0; i < 16; i++) mem_u32(rdram, copy + 4 * i) = mem_u32(rdram, m + 4 * i);
    rotation_rpy(rdram, ctx, r, a, b, c);
    call_game(rdram, ctx, MtxMul, {m, r, copy});
}

}  // namespace

GAME_FUNC(ModelSetPosition) { set_translation(rdram, ctx, matrix_of(rdram, ctx, mem::model_instance::matrix)); }
GAME_FUNC(ModelAddPosition) { add_translation(rdram, ctx, matrix_of(rdram, ctx, mem::model_instance::matrix)); }
GAME_FUNC(ModelMoveLocal) { move_local(rdram, ctx, matrix_of(rdram, ctx, mem::model_instance::matrix)); }
GAME_FUNC(ModelSetRotation) { set_rotation(rdram, ctx, matrix_of(rdram, ctx, mem::model_instance::matrix)); }
GAME_FUNC(ModelRotate) { rotate(rdram, ctx, matrix_of(rdram, ctx, mem::model_instance::matrix)); }

GAME_FUNC(ModelSetRotationAxis) {
    const uint32_t m = matrix_of(rdram, ctx, mem::model_instance::matrix);
    call_game(rdram, ctx, MtxRotateAxisAngle, {m, abi::arg(rdram, ctx, 1), abi::arg(rdram, ctx, 2)});
}

// Upper 3x3 = upper 3x3 x R; the translation row stays where it is.
GAME_FUNC(ModelRotateAxis) {
    const uint32_t m = matrix_of(rdram, ctx, mem::model_instance::matrix), axis = abi::arg(rdram, ctx, 1), angle = abi::arg(rdram, ctx, 2);
    StackFrame frame(ctx, 128);
    const uint32_t r = frame.base(), copy = r + 64;
    call_game(rdram, ctx, MtxRotateAxisAngle, {r, axis, angle});
    for (uint32_t i = 0; i < 16; i++) mem_u32(rdram, copy + 4 * i) = mem_u32(rdram, m + 4 * i);
    call_game(rdram, ctx, MtxConcatRot, {m, r, copy});
}

GAME_FUNC(ModelSetScale) {
    const uint32_t i = abi::arg(rdram, ctx, 0), m = i + mem::model_instance::matrix;
    const uint32_t sx = abi::arg(rdram, ctx, 1), sy = abi::arg(rdram, ctx, 2), sz = abi::arg(rdram, ctx, 3);
    mem_u32(rdram, i + mem::model_instance::scale) = sx;
    mem_u32(rdram, i + mem::model_instance::scale + 4) = sy;
    mem_u32(rdram, i + mem::model_instance::scale + 8) = sz;
    for (int r = 0; r < 3; r++) call_game(rdram, ctx, guNormalize, {el4(m, r, 0), el4(m, r, 1), el4(m, r, 2)});
    call_game(rdram, ctx, MtxScaleRows, {m, sx, sy, sz});
}

// Multiplies the axis rows; the scale record keeps the last factors, not their product.
GAME_FUNC(ModelScale) {
    const uint32_t i = abi::arg(rdram, ctx, 0);
    const uint32_t sx = abi::arg(rdram, ctx, 1), sy = abi::arg(rdram, ctx, 2), sz = abi::arg(rdram, ctx, 3);
    mem_u32(rdram, i + mem::model_instance::scale) = sx;
    mem_u32(rdram, i + mem::model_instance::scale + 4) = sy;
    mem_u32(rdram, i + mem::model_instance::scale + 8) = sz;
    call_game(rdram, ctx, MtxScaleRows, {i + mem::model_instance::matrix, sx, sy, sz});
}

GAME_FUNC(ModelSetDirection) {
    const uint32_t m = matrix_of(rdram, ctx, mem::model_instance::matrix);
    const uint32_t x = abi::arg(rdram, ctx, 1), y = abi::arg(rdram, ctx, 2), z = abi::arg(rdram, ctx, 3), angle = abi::arg(rdram, ctx, 4);
    StackFrame frame(ctx, 64);
    call_game(rdram, ctx, guAlignF, {frame.base(), angle, x, y, z});
    copy_upper3x3(rdram, frame.base(), m);
}

GAME_FUNC(ModelSetMatrix) {
    call_game(rdram, ctx, memcpy, {matrix_of(rdram, ctx, mem::model_instance::matrix), abi::arg(rdram, ctx, 1), 64});
}

GAME_FUNC(ModelSetCameraPosition) { set_translation(rdram, ctx, matrix_of(rdram, ctx, mem::model_instance::camera_matrix)); }
GAME_FUNC(ModelAddCameraPosition) { add_translation(rdram, ctx, matrix_of(rdram, ctx, mem::model_instance::camera_matrix)); }
GAME_FUNC(ModelMoveCameraLocal) { move_local(rdram, ctx, matrix_of(rdram, ctx, mem::model_instance::camera_matrix)); }
GAME_FUNC(ModelSetCameraRotation) { set_rotation(rdram, ctx, matrix_of(rdram, ctx, mem::model_instance::camera_matrix)); }
GAME_FUNC(ModelRotateCamera) { rotate(rdram, ctx, matrix_of(rdram, ctx, mem::model_instance::camera_matrix)); }

GAME_FUNC(ModelSetCameraMatrix) {
    const uint32_t m = matrix_of(rdram, ctx, mem::model_instance::camera_matrix), src = abi::arg(rdram, ctx, 1);
    for (uint32_t i = 0; i < 16; i++) mem_u32(rdram, m + 4 * i) = mem_u32(rdram, src + 4 * i);
}

namespace objects {

void build_look_at(uint8_t* rdram, recomp_context* ctx, uint32_t m, const LookAtData& data) {
    uint32_t eye[3], target[3];
    float up[3];
    for (int c = 0; c < 3; c++) {
        eye[c] = abi::arg(rdram, ctx, 1 + c);
        target[c] = abi::arg(rdram, ctx, 4 + c);
        up[c] = arg_f(rdram, ctx, 7 + c);
    }
    StackFrame frame(ctx, 48);
    const uint32_t v = frame.base(), r = v + 16, u = v + 32;
    for (int c = 0; c < 3; c++) st(rdram, v + 4u * c, word_float(eye[c]) - word_float(target[c]));
    call_game(rdram, ctx, guNormalize, {v, v + 4, v + 8});
    const float vx = ld(rdram, v), vy = ld(rdram, v + 4), vz = ld(rdram, v + 8);
    float rv[3] = {up[1] * vz - up[2] * vy, up[2] * vx - up[0] * vz, up[0] * vy - up[1] * vx};
    const float length = sqrt_f(rdram, ctx, (rv[0] * rv[0] + rv[1] * rv[1]) + rv[2] * rv[2]);
    if (static_cast<double>(length) < ld64(rdram, data.min_length)) {
        for (int c = 0; c < 3; c++) rv[c] = ld(rdram, data.side + 4u * c);
    } else {
        const float s = static_cast<float>(ld64(rdram, data.numerator) / static_cast<double>(length));
        for (int c = 0; c < 3; c++) {
            rv[c] = rv[c] * s;
            st(rdram, data.side + 4u * c, rv[c]);
        }
    }
    for (int c = 0; c < 3; c++) st(rdram, r + 4u * c, rv[c]);
    call_game(rdram, ctx, Vec3Cross, {u, v, r});
    for (int c = 0; c < 3; c++) {
        st(rdram, el4(m, 0, c), rv[c]);
        mem_u32(rdram, el4(m, 1, c)) = mem_u32(rdram, u + 4u * c);
        mem_u32(rdram, el4(m, 2, c)) = mem_u32(rdram, v + 4u * c);
        mem_u32(rdram, el4(m, 3, c)) = eye[c];
    }
    for (int row = 0; row < 3; row++) st(rdram, el4(m, row, 3), 0.0f);
    mem_u32(rdram, el4(m, 3, 3)) = mem_u32(rdram, data.w);
}

}  // namespace objects

// The camera matrix of an object at the eye whose z axis points away from the target. An up
// vector along the view leaves no right vector: the one of the last call that had one
// (kept at 0x800E4A00 for every instance) is used again.
GAME_FUNC(ModelLookAt) {
    build_look_at(rdram, ctx, matrix_of(rdram, ctx, mem::model_instance::camera_matrix),
                  {mem::look_at_min_length, mem::look_at_numerator, mem::objects_look_at_w, mem::look_at_right});
}

GAME_FUNC(ModelLookAtUpright) {
    const uint32_t up_y = mem_u32(rdram, mem::look_at_up_y);
    call_game(rdram, ctx, ModelLookAt,
              {abi::arg(rdram, ctx, 0), abi::arg(rdram, ctx, 1), abi::arg(rdram, ctx, 2), abi::arg(rdram, ctx, 3), abi::arg(rdram, ctx, 4),
               abi::arg(rdram, ctx, 5), abi::arg(rdram, ctx, 6), 0, up_y, 0});
}

}  // namespace game
