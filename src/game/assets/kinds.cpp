// Handlers of kinds 6 (animation), 7 (animated model), 9 (resource), 10, 11, 12 (item
// group), 13 (text) and 14.
#include "assets/assets.h"
#include "memory/prelude.h"
#include "heap/heap.h"
#include "util/util.h"
#include "memory/memory.h"
#include "memory/records/dialog.h"
#include "memory/records/engine.h"
#include "memory/records/events.h"

namespace game {
namespace {

using recomp::mem_s16;
using recomp::mem_s32;
using recomp::mem_u16;
using recomp::mem_u32;
namespace A = assets;

void make_absolute(uint8_t* rdram, uint32_t at, uint32_t base) { mem_u32(rdram, at) += base; }

// Kind 6's own blocks: the value block, each channel's track array and the channel array.
// The value block is the first track's value slot; a record without tracks has none, and a
// channel without tracks has no track array, so nothing is read through a missing array.
void free_animation_blocks(uint8_t* rdram, recomp_context* ctx, uint32_t record) {
    const uint32_t channels = mem_u32(rdram, record + 0x14);
    const uint32_t data = mem_u32(rdram, record + 0x20);
    const int32_t n = mem_s32(rdram, data + 0x04);
    uint32_t values = 0;
    for (int32_t i = 0; channels != 0 && i < n && values == 0; i++) {
        const uint32_t ch = channels + 24u * static_cast<uint32_t>(i);
        const uint32_t tracks = mem_u32(rdram, ch + 0x0C);
        if (tracks != 0 && mem_s32(rdram, mem_u32(rdram, ch) + 0x10) > 0) values = mem_u32(rdram, tracks + 0x08);
    }
    heap_free(rdram, ctx, values, mem::module_tag, 0);
    for (int32_t i = 0; channels != 0 && i < n; i++)
        heap_free(rdram, ctx, mem_u32(rdram, channels + 24u * static_cast<uint32_t>(i) + 0x0C), mem::module_tag, 0);
    heap_free(rdram, ctx, channels, mem::module_tag, 0);
}

// The cached animation records belong to the model's one block: they go with the block, when
// the last holder lets go (or with a private copy).
void free_animated_model_parts(uint8_t* rdram, recomp_context* ctx, uint32_t block) {
    const int32_t id = mem_s32(rdram, block);
    if (id != -1 && A::holder_count(rdram, id) != 1) return;
    for (uint32_t off : {0x38u, 0x3Cu, 0x40u}) {
        const uint32_t rec = mem_u32(rdram, block + off);
        if (rec != 0) abi::call(FreeAnimationRecord, rdram, ctx, rec);
    }
    heap_free(rdram, ctx, mem_u32(rdram, block + 0x18), mem::module_tag, 0);
}

void release_group_members(uint8_t* rdram, recomp_context* ctx, uint32_t record) {
    const int32_t id = mem_s32(rdram, record);
    if (id != -1 && A::holder_count(rdram, id) != 1) return;
    const uint32_t data = mem_u32(rdram, record + mem::asset_item::data);
    const uint32_t members = mem_u32(rdram, data + mem::item_group_data::members);
    const uint32_t n = mem_u32(rdram, data + mem::item_group_data::count);
    for (uint32_t i = 0; i < n; i++) abi::call(ReleaseKind11Item, rdram, ctx, mem_u32(rdram, members + 4 * i));
}

void free_text_words(uint8_t* rdram, recomp_context* ctx, uint32_t record) {
    const uint32_t words = mem_u32(rdram, record + mem::text_item_record::words);
    if (words != 0) heap_free(rdram, ctx, words, mem::text_tag, 0);
}

}  // namespace

GAME_FUNC(BuildAnimationRecord) {
    const uint32_t record = abi::a0(ctx), data = abi::a1(ctx);
    mem_u32(rdram, record + 0x20) = data;
    mem_u32(rdram, record + 0x18) = 0;
    mem_u32(rdram, record + 0x1C) = mem_u32(rdram, mem::animation_record_default);
    const int32_t n = mem_s32(rdram, data + 0x04);
    const uint32_t channels = heap_alloc(rdram, ctx, 24u * static_cast<uint32_t>(n), mem::module_tag, 0);
    mem_u32(rdram, record + 0x14) = channels;
    const uint32_t descriptions = mem_u32(rdram, data + 0x08);
    uint32_t total = 0;
    for (int32_t i = 0; i < n; i++) {
        const uint32_t ch = channels + 24u * static_cast<uint32_t>(i);
        const uint32_t d = descriptions + 24u * static_cast<uint32_t>(i);
        mem_u32(rdram, ch + 0x00) = d;
        mem_u32(rdram, ch + 0x04) = 0;
        mem_u32(rdram, ch + 0x08) = 0;
        const int32_t m = mem_s32(rdram, d + 0x10);
        const uint32_t tracks = heap_alloc(rdram, ctx, 16u * static_cast<uint32_t>(m), mem::module_tag, 0);
        mem_u32(rdram, ch + 0x0C) = tracks;
        mem_u32(rdram, ch + 0x10) = mem_u32(rdram, d + 0x08);
        const uint32_t headers = mem_u32(rdram, d + 0x14);
        for (int32_t j = 0; j < m; j++) {
            const uint32_t t = tracks + 16u * static_cast<uint32_t>(j);
            const uint32_t h = headers + 16u * static_cast<uint32_t>(j);
            mem_u32(rdram, t + 0x00) = h;
            mem_u16(rdram, t + 0x0C) = 1;
            mem_u32(rdram, t + 0x04) = mem_u32(rdram, h + 0x04);
            total += 16;
        }
    }
    uint32_t values = heap_alloc(rdram, ctx, total, mem::module_tag, 0);
    for (int32_t i = 0; i < n; i++) {
        const uint32_t ch = channels + 24u * static_cast<uint32_t>(i);
        const int32_t m = mem_s32(rdram, mem_u32(rdram, ch) + 0x10);
        const uint32_t tracks = mem_u32(rdram, ch + 0x0C);
        for (int32_t j = 0; j < m; j++) {
            const uint32_t t = tracks + 16u * static_cast<uint32_t>(j);
            mem_u32(rdram, t + 0x08) = values;
            const uint32_t key = mem_u32(rdram, t + 0x04);
            int32_t mask = mem_s16(rdram, key + 0x02);
            uint32_t p = mem_u32(rdram, key + 0x04);
            for (uint32_t c = 0; c < 4; c++) {
                if (mask & 1) {
                    mem_u32(rdram, values + 4 * c) = mem_u32(rdram, p);
                    p += 4;
                } else {
                    mem_u32(rdram, values + 4 * c) = 0;
                }
                mask >>= 1;
            }
            values += 16;
        }
    }
    mem_u32(rdram, record + 0x0C) = 0;
    mem_u32(rdram, record + 0x10) = 0;
    abi::ret(ctx, 0);
}

GAME_FUNC(FreeAnimationRecord) {
    A::release_item(rdram, ctx, abi::a0(ctx), 6, 0x20, mem::module_tag, free_animation_blocks);
}

GAME_FUNC(RelocateAnimatedModel) {
    const uint32_t base = abi::a0(ctx) + 0x50;
    const int32_t n = mem_s32(rdram, base + 0x04);
    for (int32_t i = 0; i < n; i++) make_absolute(rdram, base + 0x14 + 12u * static_cast<uint32_t>(i), base);
}

GAME_FUNC(FreeAnimatedModel) {
    A::release_item(rdram, ctx, abi::a0(ctx), 7, -1, mem::module_tag, free_animated_model_parts);
}

GAME_FUNC(SetAnimationSlotCount) {
    const uint8_t n = static_cast<uint8_t>(abi::a0(ctx));
    recomp::mem_u8(rdram, mem::slot_count) = n;
    abi::ret(ctx, n);
}

GAME_FUNC(func_8009CFA8) { abi::ret(ctx, abi::a0(ctx) + abi::a1(ctx)); }

GAME_FUNC(RelocateResourceData) {
    const uint32_t base = abi::a0(ctx) + 0x08;
    auto sum = [&](uint32_t x, uint32_t y) { return abi::call(func_8009CFA8, rdram, ctx, x, y); };
    for (uint32_t off : {0x2Cu, 0x30u, 0x34u, 0x3Cu, 0x38u, 0x40u, 0x44u, 0x48u})
        mem_u32(rdram, base + off) = sum(base, mem_u32(rdram, base + off));
    const uint32_t recs32 = mem_u32(rdram, base + 0x3C);
    for (uint32_t i = 0, n = mem_u16(rdram, base + 0x24); i < n; i++)
        for (uint32_t off : {0x00u, 0x04u, 0x08u})
            mem_u32(rdram, recs32 + 32 * i + off) = sum(mem_u32(rdram, base + 0x38), mem_u32(rdram, recs32 + 32 * i + off));
    const uint32_t recs20 = mem_u32(rdram, base + 0x48);
    for (uint32_t i = 0, n = mem_u16(rdram, base + 0x2A); i < n; i++) {
        const uint32_t r = recs20 + 20 * i;
        mem_u32(rdram, r + 0x00) = sum(mem_u32(rdram, base + 0x2C), mem_u32(rdram, r + 0x00));
        mem_u32(rdram, r + 0x04) = sum(mem_u32(rdram, base + 0x30), mem_u32(rdram, r + 0x04));
        mem_u32(rdram, r + 0x08) = sum(mem_u32(rdram, base + 0x34), mem_u32(rdram, r + 0x08));
    }
}

GAME_FUNC(FreeResourceItem) { A::release_item(rdram, ctx, abi::a0(ctx), 9, -1, mem::resource_tag); }
GAME_FUNC(FreeBundleResource) { abi::call(FreeResourceItem, rdram, ctx, abi::a0(ctx)); }
GAME_FUNC(FreeKind10Item) { A::release_item(rdram, ctx, abi::a0(ctx), 10, -1, mem::kind10_tag); }
GAME_FUNC(ReleaseKind10Item) { abi::call(FreeKind10Item, rdram, ctx, abi::a0(ctx)); }

GAME_FUNC(RelocateKind11Data) { make_absolute(rdram, abi::a0(ctx) + 0x0C, abi::a0(ctx)); }
GAME_FUNC(func_8009D59C) { A::release_item(rdram, ctx, abi::a0(ctx), 11, mem::asset_item::data, mem::kind11_tag); }
GAME_FUNC(ReleaseKind11Item) { abi::call(func_8009D59C, rdram, ctx, abi::a0(ctx)); }

GAME_FUNC(InitItemGroupData) {
    const uint32_t data = abi::a0(ctx);
    namespace group = mem::item_group_data;
    for (uint32_t off : {group::members, group::entries, group::extra}) make_absolute(rdram, data + off, data);
    const uint32_t list = mem_u32(rdram, data + group::members);
    const uint32_t entries = mem_u32(rdram, data + group::entries);
    for (uint32_t i = 0; i < mem_u32(rdram, data + group::count); i++) {
        const uint32_t member = abi::call(LoadBundleItemPlain, rdram, ctx, mem_u32(rdram, list + 4 * i));
        mem_u32(rdram, list + 4 * i) = member;
        mem_u32(rdram, entries + group::entry_size * i) = mem_u32(rdram, member + mem::asset_item::data);
    }
}

GAME_FUNC(func_8009D2EC) {
    A::release_item(rdram, ctx, abi::a0(ctx), 12, mem::asset_item::data, mem::kind12_tag, release_group_members);
}
GAME_FUNC(ReleaseItemGroup) { abi::call(func_8009D2EC, rdram, ctx, abi::a0(ctx)); }

GAME_FUNC(InitTextRecord) {
    const uint32_t record = abi::a0(ctx), data = abi::a1(ctx);
    mem_u32(rdram, record + mem::text_item_record::data) = data;
    const uint32_t n = recomp::mem_u8(rdram, data + mem::dialog_tree::table_count);
    if (n == 0) {
        mem_u32(rdram, record + mem::text_item_record::words) = 0;
    } else {
        const uint32_t words = heap_alloc(rdram, ctx, 4 * n, mem::text_tag, 0);
        abi::call(memset, rdram, ctx, words, 0, 4 * n);
        mem_u32(rdram, record + mem::text_item_record::words) = words;
    }
    abi::ret(ctx, 0);
}

GAME_FUNC(RelocateTextData) {
    const uint32_t data = abi::a0(ctx);
    for (uint32_t off : {mem::dialog_tree::nodes, mem::dialog_tree::table, mem::dialog_tree::text_base})
        make_absolute(rdram, data + off, data);
}

GAME_FUNC(FreeTextItem) { A::release_item(rdram, ctx, abi::a0(ctx), 13, mem::text_item_record::data, mem::text_tag, free_text_words); }
GAME_FUNC(ReleaseTextItem) { abi::call(FreeTextItem, rdram, ctx, abi::a0(ctx)); }

GAME_FUNC(RelocateKind14Data) {
    const uint32_t data = abi::a0(ctx);
    for (uint32_t off : {0x08u, 0x0Cu}) make_absolute(rdram, data + off, data);
}

GAME_FUNC(FreeKind14Item) { A::release_item(rdram, ctx, abi::a0(ctx), 14, mem::asset_item::data, mem::kind14_tag); }
GAME_FUNC(ReleaseKind14Item) { abi::call(FreeKind14Item, rdram, ctx, abi::a0(ctx)); }

}  // namespace game
