// Relocation, set-up and release handlers of kinds 0 to 4 and of models (kind 5).
#include "assets/assets.h"
#include "memory/prelude.h"
#include "heap/heap.h"
#include "libs/math/math.h"
#include "memory/memory.h"
#include "memory/records/engine.h"
#include "memory/records/models.h"
#include "memory/records/gfx.h"

namespace game {
namespace {

using recomp::mem_u32;
using recomp::mem_u8;
namespace A = assets;

// Turns the offsets stored in freshly loaded asset data into game addresses, sets up the records
// over that data, and hands finished items to the shared release routine. Relocation adds a base
// to words in place, so it must run exactly once per loaded block; a second pass would add the
// base again. A table's own address has to be relocated before the entries behind it can be
// reached, which fixes the order of steps in the larger handlers.
void add_base(uint8_t* rdram, uint32_t at, uint32_t base) { mem_u32(rdram, at) += base; }
void add_base_if_set(uint8_t* rdram, uint32_t at, uint32_t base) {
    // Zero means the table is absent and must stay zero: adding the base would make it look like a
    // valid address.
    if (mem_u32(rdram, at) != 0) mem_u32(rdram, at) += base;
}

}  // namespace

GAME_FUNC(SetItemDataAddress) {
    mem_u32(rdram, abi::a0(ctx) + mem::asset_item::data) = abi::a1(ctx);
    abi::ret(ctx, 0);
}

// The texture data of a texture (kind 1).
GAME_FUNC(RelocateItemWords) {
    const uint32_t a = abi::a0(ctx);
    // Offsets count from the start of the data: with the data at 0x80200000, a word of 0x40
    // becomes 0x80200040 and a word of 0 stays 0.
    for (uint32_t off : {mem::texture_data::prebuilt, mem::texture_data::shown, mem::texture_data::palette}) add_base_if_set(rdram, a + off, a);
    abi::ret(ctx, a);
}

// The mesh data of a part (kind 2).
GAME_FUNC(RelocateItemTables) {
    namespace info = mem::model_part_info;
    namespace table = mem::part_vertex_table;
    const uint32_t a = abi::a0(ctx);
    // These four are relocated without a test for zero, so an offset of 0 becomes the address of
    // the data itself.
    for (uint32_t off : {info::lists, info::segment14, info::vertices, info::materials}) add_base(rdram, a + off, a);
    const uint32_t lists = mem_u32(rdram, a + info::lists);
    const uint32_t n = mem_u32(rdram, a + info::material_count);
    // The list table holds offsets as well, one per material, counted from the start of the data
    // and not from the table.
    for (uint32_t i = 0; i < n; i++) add_base(rdram, lists + 4 * i, a);
    // The copies table is optional; when its word is 0 there is nothing further to relocate.
    if (mem_u32(rdram, a + info::copies) != 0) {
        add_base(rdram, a + info::copies, a);
        const uint32_t rec = mem_u32(rdram, a + info::copies);
        add_base(rdram, rec + table::word04, a);
        add_base(rdram, rec + table::entries, a);
        const uint32_t entries = mem_u32(rdram, rec + table::entries);
        const uint32_t count = mem_u32(rdram, rec + table::count);
        for (uint32_t i = 0; i < count; i++) {
            const uint32_t e = entries + table::entry_size * i;
            // Just the entries of kind 2 and above have their address word relocated; for kinds 0
            // and 1 it is left as stored.
            if (mem_u32(rdram, e + table::entry_kind) > 1) add_base(rdram, e + table::entry_address, a);
        }
    }
}

// The part record (kind 2) over its mesh data.
GAME_FUNC(SetupAttachmentItem) {
    namespace part = mem::model_part;
    // Kept in locals because the heap and matrix calls below overwrite the argument registers.
    const uint32_t item = abi::a0(ctx), data = abi::a1(ctx);
    mem_u32(rdram, item + part::look_at) = 0;
    mem_u32(rdram, item + part::extra) = 0;
    mem_u32(rdram, item + part::info) = data;
    const uint32_t n = mem_u32(rdram, data + mem::model_part_info::material_count);
    // With no materials nothing is allocated, and both words are zeroed so the record holds no
    // stray addresses.
    if (n == 0) {
        mem_u32(rdram, item + part::blocks) = 0;
        mem_u32(rdram, item + part::marks) = 0;
    } else {
        // For 3 materials this makes a 3-byte mark array, a 12-byte pointer table and, in the
        // loop, three blocks of 256 bytes. Each mark starts at 1.
        const uint32_t flags = heap_alloc(rdram, ctx, n, mem::module_tag, 0);
        mem_u32(rdram, item + part::marks) = flags;
        const uint32_t blocks = heap_alloc(rdram, ctx, 4 * n, mem::module_tag, 0);
        mem_u32(rdram, item + part::blocks) = blocks;
        for (uint32_t i = 0; i < n; i++) {
            mem_u32(rdram, blocks + 4 * i) = heap_alloc(rdram, ctx, 256, mem::module_tag, 0);
            mem_u8(rdram, flags + i) = 1;
        }
    }
    // The part's matrix starts as the identity.
    abi::call(guMtxIdentF, rdram, ctx, item + part::matrix);
    abi::ret(ctx, 0);
}

// The camera item (kind 3): its fixed-point matrices are given by the model's set-up.
GAME_FUNC(RelocateNodeArray) {
    namespace camera = mem::model_camera;
    const uint32_t a = abi::a0(ctx);
    mem_u32(rdram, a + camera::fixed) = 0;
    // The viewport's offset counts from the camera's data area, not from the start of the item, so
    // both are added.
    mem_u32(rdram, a + camera::viewport) = a + camera::data + mem_u32(rdram, a + camera::viewport);
}

GAME_FUNC(SetupBundle5Item) {
    namespace model = mem::model_asset;
    const uint32_t a = abi::a0(ctx);
    // Offsets in a model count from its program field rather than from the item's start, so this
    // base serves for each relocation below.
    const uint32_t base = a + model::program;
    add_base_if_set(rdram, a + model::nodes, base);
    // Read again after relocation: the loop needs the address, and 0 still means there are no
    // nodes.
    const uint32_t nodes = mem_u32(rdram, a + model::nodes);
    if (nodes != 0) {
        const uint32_t n = mem_u32(rdram, a + model::node_count);
        // Each node's children word is relocated whatever its value, unlike the optional tables of
        // the model itself.
        for (uint32_t i = 0; i < n; i++) add_base(rdram, nodes + mem::model_node::size * i + mem::model_node::children, base);
    }
    for (uint32_t off : {model::table30, model::lights, model::parts, model::textures, model::entry_records})
        add_base_if_set(rdram, a + off, base);
    // The loop above has already relocated this word, so the records can be reached through it.
    const uint32_t entries = mem_u32(rdram, a + model::entry_records);
    if (entries != 0) {
        const uint32_t n = mem_u32(rdram, a + model::entry_count);
        for (uint32_t i = 0; i < n; i++) add_base(rdram, entries + mem::model_entry::size * i + mem::model_entry::address, base);
    }
    mem_u32(rdram, a + mem::asset_item::zero) = 0;
    // Commands and effects are relocated without a zero test, so unlike the tables above they
    // cannot be marked absent by 0.
    add_base(rdram, a + model::commands, base);
    add_base(rdram, a + model::effects, base);
}

// Kind 0 is a record with a separate data block, so the data word's offset is passed for
// release_item to find it.
GAME_FUNC(ReleaseAssetHandle) { A::release_item(rdram, ctx, abi::a0(ctx), 0, mem::asset_item::data, mem::module_tag); }
// Kind 3 is a single block, header and data together; -1 says there is no second block to free.
GAME_FUNC(ReleaseAssetItem) { A::release_item(rdram, ctx, abi::a0(ctx), 3, -1, mem::module_tag); }
GAME_FUNC(func_80099930) { A::release_item(rdram, ctx, abi::a0(ctx), 4, -1, mem::module_tag); }

}  // namespace game
