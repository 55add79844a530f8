// Relocation, set-up and release handlers of kinds 0 to 4 and of models (kind 5).
#include "assets/assets.h"
#include "memory/prelude.h"
#include "heap/heap.h"
#include "libs/math/math.h"
#include "memory/memory.h"
#include "memory/records/engine.h"

namespace game {
namespace {

using recomp::mem_u32;
using recomp::mem_u8;
namespace A = assets;

void add_base(uint8_t* rdram, uint32_t at, uint32_t base) { mem_u32(rdram, at) += base; }
void add_base_if_set(uint8_t* rdram, uint32_t at, uint32_t base) {
    if (mem_u32(rdram, at) != 0) mem_u32(rdram, at) += base;
}

}  // namespace

GAME_FUNC(SetItemDataAddress) {
    mem_u32(rdram, abi::a0(ctx) + mem::asset_item::data) = abi::a1(ctx);
    abi::ret(ctx, 0);
}

GAME_FUNC(RelocateItemWords) {
    const uint32_t a = abi::a0(ctx);
    for (uint32_t off : {0x08u, 0x0Cu, 0x10u}) add_base_if_set(rdram, a + off, a);
    abi::ret(ctx, a);
}

GAME_FUNC(RelocateItemTables) {
    const uint32_t a = abi::a0(ctx);
    for (uint32_t off : {0x2Cu, 0x30u, 0x34u, 0x40u}) add_base(rdram, a + off, a);
    const uint32_t table = mem_u32(rdram, a + 0x2C);
    const uint32_t n = mem_u32(rdram, a + 0x04);
    for (uint32_t i = 0; i < n; i++) add_base(rdram, table + 4 * i, a);
    if (mem_u32(rdram, a + 0x3C) != 0) {
        add_base(rdram, a + 0x3C, a);
        const uint32_t rec = mem_u32(rdram, a + 0x3C);
        add_base(rdram, rec + 0x04, a);
        add_base(rdram, rec + 0x08, a);
        const uint32_t entries = mem_u32(rdram, rec + 0x08);
        const uint32_t count = mem_u32(rdram, rec + 0x00);
        for (uint32_t i = 0; i < count; i++)
            if (mem_u32(rdram, entries + 8 * i) > 1) add_base(rdram, entries + 8 * i + 4, a);
    }
}

GAME_FUNC(SetupAttachmentItem) {
    const uint32_t item = abi::a0(ctx), data = abi::a1(ctx);
    mem_u32(rdram, item + 0x08) = 0;
    mem_u32(rdram, item + 0x0C) = 0;
    mem_u32(rdram, item + 0x58) = data;
    const uint32_t n = mem_u32(rdram, data + 0x04);
    if (n == 0) {
        mem_u32(rdram, item + 0x50) = 0;
        mem_u32(rdram, item + 0x54) = 0;
    } else {
        const uint32_t flags = heap_alloc(rdram, ctx, n, mem::module_tag, 0);
        mem_u32(rdram, item + 0x54) = flags;
        const uint32_t blocks = heap_alloc(rdram, ctx, 4 * n, mem::module_tag, 0);
        mem_u32(rdram, item + 0x50) = blocks;
        for (uint32_t i = 0; i < n; i++) {
            mem_u32(rdram, blocks + 4 * i) = heap_alloc(rdram, ctx, 256, mem::module_tag, 0);
            mem_u8(rdram, flags + i) = 1;
        }
    }
    abi::call(guMtxIdentF, rdram, ctx, item + 0x10);
    abi::ret(ctx, 0);
}

GAME_FUNC(RelocateNodeArray) {
    const uint32_t a = abi::a0(ctx);
    mem_u32(rdram, a + 0x2C) = 0;
    mem_u32(rdram, a + 0x28) = a + 0x10 + mem_u32(rdram, a + 0x28);
}

GAME_FUNC(SetupBundle5Item) {
    const uint32_t a = abi::a0(ctx);
    const uint32_t base = a + 0x10;
    add_base_if_set(rdram, a + 0x28, base);
    const uint32_t nodes = mem_u32(rdram, a + 0x28);
    if (nodes != 0) {
        const uint32_t n = mem_u32(rdram, a + 0x10);
        for (uint32_t i = 0; i < n; i++) add_base(rdram, nodes + 64 * i + 0x04, base);
    }
    for (uint32_t off : {0x30u, 0x38u, 0x3Cu, 0x40u, 0x44u}) add_base_if_set(rdram, a + off, base);
    const uint32_t entries = mem_u32(rdram, a + 0x44);
    if (entries != 0) {
        const uint32_t n = mem_u32(rdram, a + 0x20);
        for (uint32_t i = 0; i < n; i++) add_base(rdram, entries + 24 * i + 0x10, base);
    }
    mem_u32(rdram, a + 0x04) = 0;
    add_base(rdram, a + 0x48, base);
    add_base(rdram, a + 0x4C, base);
}

GAME_FUNC(ReleaseAssetHandle) { A::release_item(rdram, ctx, abi::a0(ctx), 0, mem::asset_item::data, mem::module_tag); }
GAME_FUNC(ReleaseAssetItem) { A::release_item(rdram, ctx, abi::a0(ctx), 3, -1, mem::module_tag); }
GAME_FUNC(func_80099930) { A::release_item(rdram, ctx, abi::a0(ctx), 4, -1, mem::module_tag); }

}  // namespace game
