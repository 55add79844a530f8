// The node pass: every node's world matrix from a root transform. A model with a camera has
// it on its first node, from which the instance's camera, view and projection matrices come;
// the leading nodes sit directly under the root; the rest are reached through the roots of
// their hierarchies. Node flags say which path computed a node this pass: 0x2 the camera or
// a leading node, 0x10 the hierarchy walk.
#include <algorithm>
#include <cstring>

#include "libs/math/math.h"
#include "models/local.h"
#include "models/models.h"
#include "objects/geometry.h"
#include "objects/objects.h"
#include "memory/memory.h"

namespace game {

using namespace objects;
using namespace models;

namespace {

using recomp::mem_s32;
using recomp::mem_u16;
using recomp::mem_u8;

uint32_t data_of(uint8_t* rdram, uint32_t node) { return mem_u32(rdram, node + mem::model_node::record); }

void copy_matrix(uint8_t* rdram, uint32_t from, uint32_t to) {
    if (!overlaps(from, 64, to, 64)) {
        std::memcpy(&recomp::mem_u32(rdram, to), &recomp::mem_u32(rdram, from), 64);
        return;
    }
    for (uint32_t i = 0; i < 16; i++) mem_u32(rdram, to + 4 * i) = mem_u32(rdram, from + 4 * i);
}

template <typename F>
void each_node(uint8_t* rdram, uint32_t instance, F f) {
    const uint32_t model = mem_u32(rdram, instance + mem::model_instance::asset);
    const uint32_t nodes = mem_u32(rdram, model + mem::model_asset::nodes);
    for (int32_t i = 0; i < mem_s32(rdram, model + mem::model_asset::node_count); i++) f(nodes + mem::model_node::size * static_cast<uint32_t>(i));
}

void walk(uint8_t* rdram, recomp_context* ctx, const NodeCalls& calls, uint32_t node, uint32_t parent, TrigConstants& trig,
          bool& held);

// func_80095350(node, parent): in place while it is not patched. `trig` and `held` are the
// pass's constants of sinf and cosf as UpdateModelNodeMatrices keeps them: read once and held
// from node to node while nothing written in between overlaps them.
void call_walk(uint8_t* rdram, recomp_context* ctx, const NodeCalls& calls, uint32_t node, uint32_t parent,
               TrigConstants& trig, bool& held) {
    if (!calls.walk) {
        abi::call(func_80095350, rdram, ctx, node, parent);
        held = false;
        return;
    }
    abi::set_args(ctx, node, parent);
    walk(rdram, ctx, calls, node, parent, trig, held);
}

// The hierarchy walk from `node` under the matrix at `parent`.
void walk(uint8_t* rdram, recomp_context* ctx, const NodeCalls& calls, uint32_t node, uint32_t parent, TrigConstants& trig,
          bool& held) {
    StackFrame frame(ctx, 64);
    const uint32_t w = frame.base();
    auto keep_if_apart = [&](uint32_t at, uint32_t size) {
        if (overlaps(at, size, trig_constants_first, trig_constants_size)) held = false;
    };
    // The node's record is read after the product, as the calls have it: before it only where
    // neither the local matrix nor the product is written over it.
    const uint32_t record = node + mem::model_node::record;
    bool in_one_go = false;
    if (!overlaps(mem::node_scratch, 64, record, 4) && !overlaps(w, 64, record, 4)) {
        const uint32_t dst = data_of(rdram, node) + mem::model_node_record::world;
        if (!held && calls.kind0_world && mem_u8(rdram, node + mem::model_node::kind) == 0) trig = load_trig_constants(rdram), held = true;
        in_one_go = calls.kind0_world_matrix(rdram, ctx, node, parent, w, dst, held ? &trig : nullptr);
        if (in_one_go) {
            keep_if_apart(mem::node_scratch, 64);
            keep_if_apart(w, 64);
            keep_if_apart(dst, 64);
        }
    }
    if (!in_one_go) {
        calls.local_matrix(rdram, ctx, node, mem::node_scratch);
        calls.combine(rdram, ctx, w, parent, mem::node_scratch);
        calls.scale_rows(rdram, ctx, w, data_of(rdram, node) + mem::model_node_record::world);
        held = false;
    }
    mem_u16(rdram, node) = static_cast<uint16_t>((mem_u16(rdram, node) & ~0x12u) | mem::model_node::walked);
    keep_if_apart(node, 4);
    const uint32_t children = mem_u32(rdram, node + mem::model_node::children);
    for (uint32_t c = 0; c < mem_u8(rdram, node + mem::model_node::child_count); c++)
        call_walk(rdram, ctx, calls, mem_u32(rdram, children + 4 * c), w, trig, held);
}

// The camera node's world matrix into w, by flags 0x8 and 0x10; `scratch` holds 64 bytes.
void camera_world(uint8_t* rdram, recomp_context* ctx, const NodeCalls& calls, uint32_t instance, uint32_t node,
                  uint32_t root, uint32_t w, uint32_t scratch) {
    const uint32_t flags = mem_u32(rdram, instance + mem::model_instance::flags) & 0x18u;
    const uint32_t placed = instance + mem::model_instance::camera_matrix;
    if (flags == 0) {
        calls.local_matrix(rdram, ctx, node, mem::node_scratch);
        calls.combine(rdram, ctx, w, root, mem::node_scratch);
    } else if (flags == 0x10) {
        calls.local_matrix(rdram, ctx, node, placed);
        calls.unit_rows(rdram, ctx, placed, w);
    } else if (flags == 0x08) {
        calls.unit_rows(rdram, ctx, placed, scratch);
        calls.local_matrix(rdram, ctx, node, mem::node_scratch);
        calls.combine(rdram, ctx, w, mem::node_scratch, scratch);
    } else {
        calls.unit_rows(rdram, ctx, placed, w);
    }
}

// The camera: its node's matrices, the instance's camera, inverse, view and perspective
// matrices, and the camera's fixed-point projection for the buffer being written.
void camera_pass(uint8_t* rdram, recomp_context* ctx, const NodeCalls& calls, uint32_t instance, uint32_t camera,
                 uint32_t node, uint32_t root) {
    StackFrame frame(ctx, 128);
    const uint32_t w = frame.base(), scratch = w + 64;
    camera_world(rdram, ctx, calls, instance, node, root, w, scratch);
    const uint32_t data = data_of(rdram, node);
    calls.scale_rows(rdram, ctx, w, data + mem::model_node_record::world);
    copy_matrix(rdram, data + mem::model_node_record::world, data + mem::model_node_record::direct);
    copy_matrix(rdram, data + mem::model_node_record::direct, instance + mem::model_instance::camera_matrix);
    call_game(rdram, ctx, MtxInvertOrtho, {data + mem::model_node_record::world, instance + mem::model_instance::camera_inverse});
    const float scale = ld(rdram, mem::camera_scale);
    for (int c = 0; c < 3; c++) st(rdram, el4(data + mem::model_node_record::direct, 3, c), ld(rdram, el4(data + mem::model_node_record::direct, 3, c)) * scale);
    call_game(rdram, ctx, MtxInvertOrtho, {data + mem::model_node_record::direct, instance + mem::model_instance::view});
    mem_u16(rdram, node) |= mem::model_node::matrix_ready;

    const uint32_t parity = parity_of(rdram, instance);
    const uint32_t perspective = instance + mem::model_instance::perspective;
    call_game(rdram, ctx, guPerspectiveF,
              {perspective, camera + mem::model_camera::norms + 2 * parity, mem_u32(rdram, camera + mem::model_camera::fov), mem_u32(rdram, camera + mem::model_camera::aspect),
               float_word(ld(rdram, camera + mem::model_camera::near) * scale), float_word(ld(rdram, camera + mem::model_camera::far) * scale),
               mem_u32(rdram, mem::perspective_scale)});
    call_game(rdram, ctx, MtxMul, {w, perspective, instance + mem::model_instance::view});
    const uint32_t fixed = mem_u32(rdram, camera + mem::model_camera::fixed) + 64 * parity;
    const bool alone = mem_u32(rdram, instance + mem::model_instance::flags) & 0x4000u;
    abi::call(guMtxF2L, rdram, ctx, alone ? perspective : w, fixed);
}

}  // namespace

GAME_FUNC(UpdateModelNodeMatrices) {
    const uint32_t instance = abi::a0(ctx), root_in = abi::a1(ctx);
    const NodeCalls calls;
    StackFrame frame(ctx, 128);
    const uint32_t root = frame.base(), w = root + 64;
    copy_matrix(rdram, root_in, root);
    calls.unit_rows(rdram, ctx, root, root);

    const uint32_t model = mem_u32(rdram, instance + mem::model_instance::asset);
    const uint32_t nodes = mem_u32(rdram, model + mem::model_asset::nodes);
    const int32_t count = mem_s32(rdram, model + mem::model_asset::node_count);
    const uint32_t flags = mem_u32(rdram, instance + mem::model_instance::flags);
    int32_t next = 0;
    const uint32_t camera = mem_u32(rdram, model + mem::model_asset::camera);
    if (camera != 0) {
        if (!(flags & 0x40u)) camera_pass(rdram, ctx, calls, instance, camera, nodes, root);
        next = 1;
    }
    const int32_t leading = mem_s32(rdram, model + mem::model_asset::light_count) - 1;
    // The constants of sinf and cosf, read for the first kind-0 node done in one go and held
    // for the next ones while nothing written in between overlaps them (a node's calls made
    // one by one may write anything).
    TrigConstants trig;
    bool held = false;
    auto keep_if_apart = [&](uint32_t at, uint32_t size) {
        if (overlaps(at, size, trig_constants_first, trig_constants_size)) held = false;
    };
    const int32_t stop = leading > 0 && next < count ? next + std::min(leading, count - next) : next;
    for (; next < stop; next++) {
        if (!(flags & 0x20u)) {
            next = calls.leading_kind0_nodes(rdram, ctx, nodes, next, stop, root, w, trig, held);
            if (next == stop) break;
        }
        const uint32_t node = nodes + mem::model_node::size * static_cast<uint32_t>(next);
        const uint32_t data = data_of(rdram, node);
        const uint32_t direct = data + mem::model_node_record::direct;
        if (flags & 0x20u) {
            calls.local_matrix(rdram, ctx, node, mem::node_scratch);
            calls.scale_rows(rdram, ctx, mem::node_scratch, direct);
            held = false;
        } else {
            if (!held && calls.kind0_world) trig = load_trig_constants(rdram), held = true;
            if (calls.kind0_world_matrix(rdram, ctx, node, root, w, direct, held ? &trig : nullptr)) {
                keep_if_apart(mem::node_scratch, 64);
                keep_if_apart(w, 64);
                keep_if_apart(direct, 64);
            } else {
                calls.local_matrix(rdram, ctx, node, mem::node_scratch);
                calls.combine(rdram, ctx, w, root, mem::node_scratch);
                calls.scale_rows(rdram, ctx, w, direct);
                held = false;
            }
        }
        copy_matrix(rdram, direct, data + mem::model_node_record::world);
        mem_u16(rdram, node) |= mem::model_node::matrix_ready;
        keep_if_apart(data + mem::model_node_record::world, 64);
        keep_if_apart(node, 4);
    }
    for (; next < count; next++) {
        const uint32_t node = nodes + mem::model_node::size * static_cast<uint32_t>(next);
        if (mem_u16(rdram, node) & mem::model_node::hierarchy_root) call_walk(rdram, ctx, calls, node, root, trig, held);
    }
}

GAME_FUNC(func_80095350) {
    TrigConstants trig;
    bool held = false;
    walk(rdram, ctx, NodeCalls(), abi::a0(ctx), abi::a1(ctx), trig, held);
}

GAME_FUNC(func_800953EC) {
    const uint32_t instance = abi::a0(ctx);
    if (mem_u32(rdram, instance + mem::model_instance::flags) & 0x4u)
        copy_matrix(rdram, instance + mem::model_instance::matrix, mem::root_matrix);
    else
        abi::call(guMtxIdentF, rdram, ctx, mem::root_matrix);
    abi::call(UpdateModelNodeMatrices, rdram, ctx, instance, mem::root_matrix);
    mem_u8(rdram, instance + mem::model_instance::ready) = 1;
}

GAME_FUNC(func_80095488) {
    const uint32_t instance = abi::a0(ctx), parent = abi::a1(ctx);
    if (mem_u32(rdram, instance + mem::model_instance::flags) & 0x4u)
        call_game(rdram, ctx, MtxConcatAffine, {mem::placed_root, parent, instance + mem::model_instance::matrix});
    else
        copy_matrix(rdram, parent, mem::placed_root);
    abi::call(UpdateModelNodeMatrices, rdram, ctx, instance, mem::placed_root);
}

GAME_FUNC(ConvertNodeMatrices) {
    const uint32_t instance = abi::a0(ctx);
    const uint32_t parity = parity_of(rdram, instance);
    const bool in_place = abi::unpatched(guMtxF2L);
    // In place, the argument registers are set once, at the end, to what the last call leaves.
    bool converted = false;
    uint32_t from = 0, to = 0;
    each_node(rdram, instance, [&](uint32_t node) {
        if (!(mem_u16(rdram, node) & mem::model_node::matrix_ready)) return;
        const uint32_t data = data_of(rdram, node);
        from = data + mem::model_node_record::direct, to = data + 64 * parity;
        if (!in_place) {
            abi::call(guMtxF2L, rdram, ctx, from, to);
            return;
        }
        mtx_f2l(rdram, from, to);
        converted = true;
    });
    if (converted) abi::set_args(ctx, from, to);
}

GAME_FUNC(OffsetModelNodes) {
    const uint32_t instance = abi::a0(ctx), offset = abi::a1(ctx);
    const float k = ld(rdram, mem::offset_scale);
    each_node(rdram, instance, [&](uint32_t node) {
        if (!(mem_u16(rdram, node) & mem::model_node::matrix_ready)) return;
        const uint32_t data = data_of(rdram, node);
        for (int c = 0; c < 3; c++) {
            const float d = ld(rdram, offset + 4u * c);
            st(rdram, el4(data + mem::model_node_record::world, 3, c), ld(rdram, el4(data + mem::model_node_record::world, 3, c)) + d);
            st(rdram, el4(data + mem::model_node_record::direct, 3, c), ld(rdram, el4(data + mem::model_node_record::direct, 3, c)) + d * k);
        }
    });
}

GAME_FUNC(UpdateNodeDeltas) {
    each_node(rdram, abi::a0(ctx), [&](uint32_t node) {
        const uint32_t data = data_of(rdram, node);
        for (uint32_t c = 0; c < 3; c++)
            st(rdram, data + mem::model_node_record::delta + 4 * c,
               ld(rdram, data + mem::model_node_record::position + 4 * c) - ld(rdram, data + mem::model_node_record::reference + 4 * c));
    });
}

}  // namespace game
