// Model items (kind 5) with the parts they load: the set-up that turns stored indexes and ids
// into addresses and lays out the model's private block, the releases of models and meshes
// (kind 2), and the relocation of animation tables (kind 6).
#include "assets/assets.h"
#include "crash/crash.h"
#include "heap/heap.h"
#include "libs/math/math.h"
#include "libs/memory/memory.h"
#include "models/hooks.h"
#include "models/models.h"
#include "objects/geometry.h"
#include "util/util.h"
#include "memory/memory.h"

namespace game {

using namespace objects;

namespace {

using recomp::mem_s16;
using recomp::mem_s32;
using recomp::mem_u16;
using recomp::mem_u8;
namespace A = assets;

// Adds 7 and clears the low three bits, so 0x31 becomes 0x38 while 0x38 stays as it is.
constexpr uint32_t align8(uint32_t n) { return (n + 7u) & ~7u; }

// The mode is set again before each load, so no load depends on the mode an earlier one left
// behind.
uint32_t load(uint8_t* rdram, recomp_context* ctx, GameFunction mode, uint32_t id) {
    abi::call(mode, rdram, ctx);
    return abi::call(LoadBundleItem, rdram, ctx, id);
}

// The item addresses of a list of ids, loaded in the given mode in place of the ids.
void load_list(uint8_t* rdram, recomp_context* ctx, uint32_t model, uint32_t count_field, uint32_t list_field,
               GameFunction mode) {
    // The ids are overwritten in place, so this may run only once per list: a second run would
    // pass item addresses to the loader as ids. A count of zero or less loads nothing.
    const uint32_t list = mem_u32(rdram, model + list_field);
    for (int32_t i = 0; i < mem_s32(rdram, model + count_field); i++) {
        const uint32_t at = list + 4u * static_cast<uint32_t>(i);
        mem_u32(rdram, at) = load(rdram, ctx, mode, mem_u32(rdram, at));
    }
}

// Calls f with each value held in the list, not with the address of its slot. After load_list
// these values are item addresses, so the set-up uses this only on lists already loaded.
template <typename F>
void each_part(uint8_t* rdram, uint32_t model, uint32_t count_field, uint32_t list_field, F f) {
    const uint32_t list = mem_u32(rdram, model + list_field);
    for (int32_t i = 0; i < mem_s32(rdram, model + count_field); i++) f(mem_u32(rdram, list + 4u * static_cast<uint32_t>(i)));
}

// The index is not checked against the model's node count, so it has to be in range already.
uint32_t node_at(uint8_t* rdram, uint32_t model, uint32_t index) { return mem_u32(rdram, model + mem::model_asset::nodes) + mem::model_node::size * index; }

// A mesh whose materials use bit 0 or 1 of their first word gets its look-at and extra areas.
bool needs_extra_blocks(uint8_t* rdram, uint32_t data) {
    const uint32_t materials = mem_u32(rdram, data + mem::model_part_info::materials);
    for (int32_t i = 0; i < mem_s32(rdram, data + mem::model_part_info::material_count); i++)
        if (mem_u32(rdram, materials + mem::model_material::size * static_cast<uint32_t>(i) + mem::model_material::flags) & 3u) return true;
    return false;
}

// What a model owns besides its item: its parts, its private block and its entry array. A
// shared model gives them back only with its last holder: the other holders still use them.
void release_model_parts(uint8_t* rdram, recomp_context* ctx, uint32_t model) {
    // An id of -1 skips the holder count, and the parts are given back at once. For other ids the
    // caller's own hold is still counted here, so the last holder sees 1 and not 0.
    const int32_t id = mem_s32(rdram, model);
    if (id != -1 && A::holder_count(rdram, id) != 1) return;
    // The set-up turns the stored -1 of a model without a camera into 0, so 0 is the value to test
    // for here.
    const uint32_t camera = mem_u32(rdram, model + mem::model_asset::camera);
    if (camera != 0) abi::call(ReleaseAssetItem, rdram, ctx, camera);
    each_part(rdram, model, mem::model_asset::light_count, mem::model_asset::lights, [&](uint32_t p) { abi::call(func_80099930, rdram, ctx, p); });
    each_part(rdram, model, mem::model_asset::part_count, mem::model_asset::parts, [&](uint32_t p) { abi::call(func_800997E0, rdram, ctx, p); });
    each_part(rdram, model, mem::model_asset::texture_count, mem::model_asset::textures, [&](uint32_t p) { abi::call(func_80099544, rdram, ctx, p); });
    heap_free(rdram, ctx, mem_u32(rdram, model + mem::model_asset::private_block), mem::module_tag, 0);
    heap_free(rdram, ctx, mem_u32(rdram, model + mem::model_asset::entries), mem::module_tag, 0);
}

// The blocks array has one pointer per material, and its length is known only from the mesh's
// info. The pointers are freed before the array because they are read out of it. A mesh without
// the array skips the loop.
void release_mesh_blocks(uint8_t* rdram, recomp_context* ctx, uint32_t mesh) {
    const uint32_t blocks = mem_u32(rdram, mesh + mem::model_part::blocks);
    const int32_t n = mem_s32(rdram, mem_u32(rdram, mesh + mem::model_part::info) + mem::model_part_info::material_count);
    for (int32_t i = 0; blocks != 0 && i < n; i++)
        heap_free(rdram, ctx, mem_u32(rdram, blocks + 4u * static_cast<uint32_t>(i)), mem::module_tag, 0);
    heap_free(rdram, ctx, blocks, mem::module_tag, 0);
    heap_free(rdram, ctx, mem_u32(rdram, mesh + mem::model_part::marks), mem::module_tag, 0);
}

}  // namespace

// Works in two passes over one private block. The first resolves indexes and ids and adds up the
// size; the second walks nodes, camera, lights and meshes in the same order and hands out
// addresses from the block. A piece added to or resized in one pass needs the same change in the
// other, or later pieces run past the end.
GAME_FUNC(func_80099B6C) {
    const uint32_t model = abi::a0(ctx);
    // The hook runs before the first field is read, so whatever it changes in the model is what
    // the set-up works from.
    hooks::models::model_setup(rdram, ctx, model);

    const int32_t entries = mem_s32(rdram, model + mem::model_asset::entry_count);
    // With a count of 0 nothing is allocated and the field keeps its value, which
    // release_model_parts still passes to heap_free.
    if (entries != 0) {
        const uint32_t bytes = 8u * static_cast<uint32_t>(entries);
        const uint32_t array = heap_alloc(rdram, ctx, bytes, mem::module_tag, 0);
        mem_u32(rdram, model + mem::model_asset::entries) = array;
        if (array == 0) crash_from(rdram, ctx, fn::func_80099B6C);
        abi::call(memset, rdram, ctx, array, 0, bytes);
    }

    const uint32_t node_count = static_cast<uint32_t>(mem_s32(rdram, model + mem::model_asset::node_count));
    uint32_t size = mem::model_node_record::size * node_count;
    for (uint32_t i = 0; i < node_count; i++) {
        const uint32_t node = node_at(rdram, model, i), children = mem_u32(rdram, node + mem::model_node::children);
        // Each child slot holds a node index and is replaced by that node's address: index 2
        // becomes the nodes' base plus two node sizes. Like the lists of ids, this cannot be
        // repeated on the same model.
        for (uint32_t c = 0; c < mem_u8(rdram, node + mem::model_node::child_count); c++)
            mem_u32(rdram, children + 4 * c) = node_at(rdram, model, mem_u32(rdram, children + 4 * c));
    }

    if (mem_s32(rdram, model + mem::model_asset::camera) == -1) {
        mem_u32(rdram, model + mem::model_asset::camera) = 0;
    } else {
        mem_u32(rdram, model + mem::model_asset::camera) = load(rdram, ctx, SetBundleLoadPrivate, mem_u32(rdram, model + mem::model_asset::camera));
        size += 0x80;
    }
    load_list(rdram, ctx, model, mem::model_asset::light_count, mem::model_asset::lights, SetBundleLoadPrivate);
    size += 0x20u * static_cast<uint32_t>(mem_s32(rdram, model + mem::model_asset::light_count));

    // The parts have to be loaded before the sizing below, which reads each mesh's info.
    load_list(rdram, ctx, model, mem::model_asset::part_count, mem::model_asset::parts, SetBundleLoadShared);
    each_part(rdram, model, mem::model_asset::part_count, mem::model_asset::parts, [&](uint32_t mesh) {
        const uint32_t data = mem_u32(rdram, mesh + mem::model_part::info);
        // The running size is aligned before the copy is added: 0x94 with 3 vertices becomes 0x98
        // + 0x30 = 0xC8.
        if (mem_u32(rdram, data + mem::model_part_info::copies) != 0) size = align8(size) + 16u * mem_u32(rdram, data + mem::model_part_info::vertex_count);
        const bool extra = needs_extra_blocks(rdram, data);
        // All ones is only a marker that space is reserved; the second pass replaces each nonzero
        // marker with a real address, and 0 stays as "none".
        mem_u32(rdram, mesh + mem::model_part::look_at) = extra ? 0xFFFFFFFFu : 0;
        mem_u32(rdram, mesh + mem::model_part::extra) = extra ? 0xFFFFFFFFu : 0;
        // 0x40 for the look-at area and 0x20 for the extra one, as handed out below.
        if (extra) size += 0x60;
    });
    load_list(rdram, ctx, model, mem::model_asset::texture_count, mem::model_asset::textures, SetBundleLoadShared);

    // The size is final only here, after all the loads.
    const uint32_t block = heap_alloc(rdram, ctx, size, mem::module_tag, 0);
    mem_u32(rdram, model + mem::model_asset::private_block) = block;
    uint32_t at = block;
    for (uint32_t i = 0; i < node_count; i++) {
        mem_u32(rdram, node_at(rdram, model, i) + mem::model_node::record) = at;
        for (uint32_t off = 0; off < mem::model_node_record::accumulators_size; off += 4)
            mem_u32(rdram, at + mem::model_node_record::accumulators + off) = 0;
        // Two fixed-point matrices of 64 bytes each, back to back, both start as identity.
        abi::call(guMtxIdent, rdram, ctx, at + mem::model_node_record::buffers);
        abi::call(guMtxIdent, rdram, ctx, at + mem::model_node_record::buffers + 64);
        at += mem::model_node_record::size;
    }
    const uint32_t camera = mem_u32(rdram, model + mem::model_asset::camera);
    if (camera != 0) {
        mem_u32(rdram, camera + mem::model_camera::fixed) = at;
        at += 0x80;
    }
    each_part(rdram, model, mem::model_asset::light_count, mem::model_asset::lights, [&](uint32_t light) {
        mem_u32(rdram, light + mem::model_light::records) = at;
        at += 0x20;
    });
    each_part(rdram, model, mem::model_asset::part_count, mem::model_asset::parts, [&](uint32_t mesh) {
        const uint32_t data = mem_u32(rdram, mesh + mem::model_part::info);
        if (mem_u32(rdram, data + mem::model_part_info::copies) != 0) {
            // Aligns an address where the first pass aligned a size; the two paddings agree when
            // the block itself starts on a multiple of 8.
            at = align8(at);
            const uint32_t bytes = 16u * mem_u32(rdram, data + mem::model_part_info::vertex_count);
            abi::call(memcpy, rdram, ctx, at, mem_u32(rdram, data + mem::model_part_info::vertices), bytes);
            mem_u32(rdram, data + mem::model_part_info::vertex_count) = at;
            at += bytes;
        }
        if (mem_u32(rdram, mesh + mem::model_part::look_at) != 0) {
            mem_u32(rdram, mesh + mem::model_part::look_at) = at;
            at += 0x40;
        }
        if (mem_u32(rdram, mesh + mem::model_part::extra) != 0) {
            mem_u32(rdram, mesh + mem::model_part::extra) = at;
            at += 0x20;
        }
    });
    abi::ret(ctx, 0);
}

GAME_FUNC(func_80099F68) { A::release_item(rdram, ctx, abi::a0(ctx), 5, -1, mem::module_tag, release_model_parts); }
// release_model_parts calls this for each entry of a model's parts list.
GAME_FUNC(func_800997E0) { A::release_item(rdram, ctx, abi::a0(ctx), 2, mem::model_part::info, mem::module_tag, release_mesh_blocks); }

// Turns offsets from the table's start into addresses by adding the table's own address: 0x40 in a
// table at 0x80200000 becomes 0x80200040. It goes from the outer level inwards, since each level
// is reached through the pointer just relocated. A second run would add the base twice.
GAME_FUNC(func_8009A0F0) {
    namespace header = mem::animation_header;
    namespace desc = mem::channel_description;
    const uint32_t table = abi::a0(ctx);
    mem_u32(rdram, table + header::descriptions) += table;
    const uint32_t records = mem_u32(rdram, table + header::descriptions);
    for (int32_t i = 0; i < mem_s32(rdram, table + header::channel_count); i++) {
        const uint32_t r = records + desc::size * static_cast<uint32_t>(i);
        mem_u32(rdram, r + desc::headers) += table;
        const uint32_t subs = mem_u32(rdram, r + desc::headers);
        for (int32_t j = 0; j < mem_s32(rdram, r + desc::track_count); j++) {
            const uint32_t s = subs + mem::track_header::size * static_cast<uint32_t>(j);
            mem_u32(rdram, s + mem::track_header::first_key) += table;
            // There is no key count: the run ends at the first key whose step equals this one.
            // That key is relocated too, because the test follows the addition. With steps 0, 10,
            // 25 and a last step of 25, three keys are done. A track must therefore hold at least
            // one key, and one with that step.
            const int16_t last = mem_s16(rdram, s + mem::track_header::last_step);
            for (uint32_t key = mem_u32(rdram, s + mem::track_header::first_key);; key += mem::animation_key::size) {
                mem_u32(rdram, key + mem::animation_key::values) += table;
                if (mem_s16(rdram, key + mem::animation_key::step) == last) break;
            }
        }
    }
}

}  // namespace game
