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
#include "memory/records/map_objects.h"
#include "memory/records/collision.h"
#include "memory/records/models.h"

namespace game {
namespace {

using recomp::mem_s16;
using recomp::mem_s32;
using recomp::mem_u16;
using recomp::mem_u32;
namespace A = assets;

// Turns the offset stored at `at` into an address by adding `base` to it in place. Nothing marks a
// field as done, so a second run would add the base twice; a stored zero becomes `base` itself.
void make_absolute(uint8_t* rdram, uint32_t at, uint32_t base) { mem_u32(rdram, at) += base; }

// Kind 6's own blocks: the value block, each channel's track array and the channel array.
// The value block is the first track's value slot; a record without tracks has none, and a
// channel without tracks has no track array, so nothing is read through a missing array.
void free_animation_blocks(uint8_t* rdram, recomp_context* ctx, uint32_t record) {
    namespace channel = mem::animation_channel;
    const uint32_t channels = mem_u32(rdram, record + mem::animation_record::channels);
    const uint32_t data = mem_u32(rdram, record + mem::animation_record::header);
    // The channel count lives in the animation data, not in the record, so this must run while the
    // data is still allocated. release_item calls it before it lets the data go.
    const int32_t n = mem_s32(rdram, data + mem::animation_header::channel_count);
    uint32_t values = 0;
    // Looks for the first channel that has a track. BuildAnimationRecord hands out slots of one
    // block in channel and track order, so only that track's `values` is the address the heap gave
    // out; later tracks point into the middle of the block.
    for (int32_t i = 0; channels != 0 && i < n && values == 0; i++) {
        const uint32_t ch = channels + channel::size * static_cast<uint32_t>(i);
        const uint32_t tracks = mem_u32(rdram, ch + channel::tracks);
        if (tracks != 0 && mem_s32(rdram, mem_u32(rdram, ch + channel::description) + mem::channel_description::track_count) > 0)
            values = mem_u32(rdram, tracks + mem::animation_track::values);
    }
    // The address was fetched from a track above, so the track arrays can go next, and the channel
    // array, which holds their addresses, has to go last.
    heap_free(rdram, ctx, values, mem::module_tag, 0);
    for (int32_t i = 0; channels != 0 && i < n; i++)
        heap_free(rdram, ctx, mem_u32(rdram, channels + channel::size * static_cast<uint32_t>(i) + channel::tracks), mem::module_tag, 0);
    heap_free(rdram, ctx, channels, mem::module_tag, 0);
}

// The cached animation records belong to the model's one block: they go with the block, when
// the last holder lets go (or with a private copy).
void free_animated_model_parts(uint8_t* rdram, recomp_context* ctx, uint32_t block) {
    // Id -1 marks a private copy, which has just one owner. For a shared block the count is read
    // before release_item lowers it, so 1 means that the caller is the last holder; with more
    // holders the parts must stay, since they all use the same block.
    const int32_t id = mem_s32(rdram, block);
    if (id != -1 && A::holder_count(rdram, id) != 1) return;
    for (uint32_t k = 0; k < 3; k++) {
        // A cache word may be zero when no record was built for it. FreeAnimationRecord runs the
        // whole release for kind 6, so the record's own blocks, its hold on the animation data and
        // its statistics go with it.
        const uint32_t rec = mem_u32(rdram, block + mem::animated_model::cache_records + 4 * k);
        if (rec != 0) abi::call(FreeAnimationRecord, rdram, ctx, rec);
    }
    heap_free(rdram, ctx, mem_u32(rdram, block + mem::animated_model::slots), mem::module_tag, 0);
}

// InitItemGroupData took one hold on each member for the group data as a whole, not one per holder
// of the group. The members are therefore released once, by the last holder or by a private copy;
// doing it on every release would take away holds that others rely on.
void release_group_members(uint8_t* rdram, recomp_context* ctx, uint32_t record) {
    const int32_t id = mem_s32(rdram, record);
    if (id != -1 && A::holder_count(rdram, id) != 1) return;
    // The member list lies inside the group's data, so it has to be walked before that data is
    // released.
    const uint32_t data = mem_u32(rdram, record + mem::asset_item::data);
    const uint32_t members = mem_u32(rdram, data + mem::item_group_data::members);
    const uint32_t n = mem_u32(rdram, data + mem::item_group_data::count);
    for (uint32_t i = 0; i < n; i++) abi::call(ReleaseKind11Item, rdram, ctx, mem_u32(rdram, members + 4 * i));
}

// The words belong to one record, even when several records share the same text data, so there is
// no holder check here. InitTextRecord stores zero when the table is empty, and then there is
// nothing to free.
void free_text_words(uint8_t* rdram, recomp_context* ctx, uint32_t record) {
    const uint32_t words = mem_u32(rdram, record + mem::text_item_record::words);
    if (words != 0) heap_free(rdram, ctx, words, mem::text_tag, 0);
}

}  // namespace

// Builds the run-time side of an animation over its data: a channel array, a track array per
// channel and one block with 16 bytes of values per track. It takes two passes, because the size
// of the value block is known only after every track has been counted. With two channels of 3 and
// 2 tracks the block has 80 bytes, and the second channel's first track starts at byte 48.
// free_animation_blocks depends on this layout.
GAME_FUNC(BuildAnimationRecord) {
    namespace rec = mem::animation_record;
    namespace channel = mem::animation_channel;
    namespace desc = mem::channel_description;
    namespace track = mem::animation_track;
    const uint32_t record = abi::a0(ctx), data = abi::a1(ctx);
    mem_u32(rdram, record + rec::header) = data;
    mem_u32(rdram, record + rec::flags) = 0;
    mem_u32(rdram, record + rec::weight) = mem_u32(rdram, mem::animation_record_default);
    const int32_t n = mem_s32(rdram, data + mem::animation_header::channel_count);
    const uint32_t channels = heap_alloc(rdram, ctx, channel::size * static_cast<uint32_t>(n), mem::module_tag, 0);
    mem_u32(rdram, record + rec::channels) = channels;
    const uint32_t descriptions = mem_u32(rdram, data + mem::animation_header::descriptions);
    uint32_t total = 0;
    for (int32_t i = 0; i < n; i++) {
        const uint32_t ch = channels + channel::size * static_cast<uint32_t>(i);
        const uint32_t d = descriptions + desc::size * static_cast<uint32_t>(i);
        // The channel keeps the address of its description, and the second pass and the release
        // routine read the track count through it. The animation data must outlive the record.
        mem_u32(rdram, ch + channel::description) = d;
        mem_u32(rdram, ch + channel::word04) = 0;
        mem_u32(rdram, ch + channel::word08) = 0;
        const int32_t m = mem_s32(rdram, d + desc::track_count);
        const uint32_t tracks = heap_alloc(rdram, ctx, track::size * static_cast<uint32_t>(m), mem::module_tag, 0);
        mem_u32(rdram, ch + channel::tracks) = tracks;
        mem_u32(rdram, ch + channel::target) = mem_u32(rdram, d + desc::initial_target);
        const uint32_t headers = mem_u32(rdram, d + desc::headers);
        for (int32_t j = 0; j < m; j++) {
            const uint32_t t = tracks + track::size * static_cast<uint32_t>(j);
            const uint32_t h = headers + mem::track_header::size * static_cast<uint32_t>(j);
            mem_u32(rdram, t + track::header) = h;
            // Each track starts on its first key with the counter at 1; the second pass reads that
            // key to fill the track's starting values.
            mem_u16(rdram, t + track::counter) = 1;
            mem_u32(rdram, t + track::key) = mem_u32(rdram, h + mem::track_header::first_key);
            // Room for four 32-bit values per track, whether or not its key supplies all four.
            total += 16;
        }
    }
    uint32_t values = heap_alloc(rdram, ctx, total, mem::module_tag, 0);
    for (int32_t i = 0; i < n; i++) {
        const uint32_t ch = channels + channel::size * static_cast<uint32_t>(i);
        const int32_t m = mem_s32(rdram, mem_u32(rdram, ch + channel::description) + desc::track_count);
        const uint32_t tracks = mem_u32(rdram, ch + channel::tracks);
        for (int32_t j = 0; j < m; j++) {
            const uint32_t t = tracks + track::size * static_cast<uint32_t>(j);
            // Tracks get consecutive slots of the one block, so they must never be freed one by
            // one.
            mem_u32(rdram, t + track::values) = values;
            const uint32_t key = mem_u32(rdram, t + track::key);
            // The low four bits of the mask tell which values the key stores; the stored ones are
            // packed without gaps. With mask 5 and packed words a, b the slot becomes a, 0, b, 0:
            // `p` moves on only for a set bit.
            int32_t mask = mem_s16(rdram, key + mem::animation_key::mask);
            uint32_t p = mem_u32(rdram, key + mem::animation_key::values);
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
    // A new record starts outside any list, with both links zero.
    mem_u32(rdram, record + rec::next) = 0;
    mem_u32(rdram, record + rec::previous) = 0;
    abi::ret(ctx, 0);
}

// The record and its animation data are separate blocks, so the offset of the data pointer is
// passed: release_item drops the data by its id and then frees the record.
GAME_FUNC(FreeAnimationRecord) {
    A::release_item(rdram, ctx, abi::a0(ctx), 6, mem::animation_record::header, mem::module_tag, free_animation_blocks);
}

// Makes the address in each slot's branch list absolute. The stored offsets count from the model's
// data, which follows the header in the same block, and not from the start of the block.
GAME_FUNC(RelocateAnimatedModel) {
    namespace model = mem::animated_model;
    const uint32_t block = abi::a0(ctx), base = block + model::data;
    const int32_t n = mem_s32(rdram, block + model::slot_count);
    for (int32_t i = 0; i < n; i++)
        make_absolute(rdram, block + model::branches + mem::branch_list::size * static_cast<uint32_t>(i) + mem::branch_list::entries, base);
}

// The offset -1 says that header and data are one block. The block is then freed once, either
// directly for a private copy or by ReleaseBundleItem when the last holder leaves.
GAME_FUNC(FreeAnimatedModel) {
    A::release_item(rdram, ctx, abi::a0(ctx), 7, -1, mem::module_tag, free_animated_model_parts);
}

// Only the low byte of the argument is kept, and the stored byte is also what is returned: 0x103
// stores and returns 3.
GAME_FUNC(SetAnimationSlotCount) {
    const uint8_t n = static_cast<uint8_t>(abi::a0(ctx));
    recomp::mem_u8(rdram, mem::slot_count) = n;
    abi::ret(ctx, n);
}

// Adds an offset to a base address; RelocateResourceData does all its sums through it. A zero
// offset gives the base and not a null address.
GAME_FUNC(func_8009CFA8) { abi::ret(ctx, abi::a0(ctx) + abi::a1(ctx)); }

// The resource's body, a map section's record laid out as a collision grid.
GAME_FUNC(RelocateResourceData) {
    namespace grid = mem::collision_grid;
    namespace section = mem::section_record;
    namespace triangle = mem::collision_triangle;
    namespace cell = mem::collision_cell;
    // The offsets in the resource count from its body, which lies behind the item header.
    const uint32_t base = abi::a0(ctx) + mem::resource_item::body;
    auto sum = [&](uint32_t x, uint32_t y) { return abi::call(func_8009CFA8, rdram, ctx, x, y); };
    // These eight table offsets go first, because both loops below read the triangle, vertex, cell
    // and list addresses back from the body and need them absolute.
    for (uint32_t off : {grid::triangle_lists, grid::pool30, grid::object_lists, section::parts, grid::vertices, grid::table40,
                         section::objects, grid::cells})
        mem_u32(rdram, base + off) = sum(base, mem_u32(rdram, base + off));
    const uint32_t triangles = mem_u32(rdram, base + section::parts);
    // Vertex references are byte offsets into the vertex table, not into the body: a `v0` of 0x30
    // becomes the vertex table's address plus 0x30.
    for (uint32_t i = 0, n = mem_u16(rdram, base + section::part_count); i < n; i++)
        for (uint32_t off : {triangle::v0, triangle::v1, triangle::v2})
            mem_u32(rdram, triangles + triangle::size * i + off) =
                sum(mem_u32(rdram, base + grid::vertices), mem_u32(rdram, triangles + triangle::size * i + off));
    const uint32_t cells = mem_u32(rdram, base + grid::cells);
    // The three offsets of a cell each count from a different table, so each is added to that
    // table's address, which is already absolute here.
    for (uint32_t i = 0, n = mem_u16(rdram, base + grid::cell_count); i < n; i++) {
        const uint32_t r = cells + cell::size * i;
        mem_u32(rdram, r + cell::triangles) = sum(mem_u32(rdram, base + grid::triangle_lists), mem_u32(rdram, r + cell::triangles));
        mem_u32(rdram, r + cell::word04) = sum(mem_u32(rdram, base + grid::pool30), mem_u32(rdram, r + cell::word04));
        mem_u32(rdram, r + cell::objects) = sum(mem_u32(rdram, base + grid::object_lists), mem_u32(rdram, r + cell::objects));
    }
}

// Header and body share one block, hence -1; there is no separate data pointer to follow and no
// block of its own to free first.
GAME_FUNC(FreeResourceItem) { A::release_item(rdram, ctx, abi::a0(ctx), 9, -1, mem::resource_tag); }
GAME_FUNC(FreeBundleResource) { abi::call(FreeResourceItem, rdram, ctx, abi::a0(ctx)); }
GAME_FUNC(FreeKind10Item) { A::release_item(rdram, ctx, abi::a0(ctx), 10, -1, mem::kind10_tag); }
GAME_FUNC(ReleaseKind10Item) { abi::call(FreeKind10Item, rdram, ctx, abi::a0(ctx)); }

// The table offset counts from the start of the data, so the data's address serves both to find
// the field and as its base.
GAME_FUNC(RelocateKind11Data) { make_absolute(rdram, abi::a0(ctx) + mem::member_item_data::table, abi::a0(ctx)); }
// Kind 11 keeps its data apart from the item: the item is freed on each release, the data when its
// last holder goes.
GAME_FUNC(func_8009D59C) { A::release_item(rdram, ctx, abi::a0(ctx), 11, mem::asset_item::data, mem::kind11_tag); }
GAME_FUNC(ReleaseKind11Item) { abi::call(func_8009D59C, rdram, ctx, abi::a0(ctx)); }

// Makes the group's offsets absolute, then loads the members. The member list holds ids on entry
// and item addresses afterwards, so this may run only once on the same data; a second run would
// take addresses for ids. release_group_members expects the addresses.
GAME_FUNC(InitItemGroupData) {
    const uint32_t data = abi::a0(ctx);
    namespace group = mem::item_group_data;
    for (uint32_t off : {group::members, group::entries, group::extra}) make_absolute(rdram, data + off, data);
    const uint32_t list = mem_u32(rdram, data + group::members);
    const uint32_t entries = mem_u32(rdram, data + group::entries);
    for (uint32_t i = 0; i < mem_u32(rdram, data + group::count); i++) {
        // Loads the member as shared, which sets the global load mode to shared as well.
        // LoadBundleItem has already taken its own copy of the mode when a handler gets here.
        const uint32_t member = abi::call(LoadBundleItemPlain, rdram, ctx, mem_u32(rdram, list + 4 * i));
        mem_u32(rdram, list + 4 * i) = member;
        // Puts the member's data address in the first word of its entry, so the data can be
        // reached without going through the item. The address stays valid as long as the group
        // keeps its hold on the member.
        mem_u32(rdram, entries + group::entry_size * i) = mem_u32(rdram, member + mem::asset_item::data);
    }
}

// The members are released through the callback, ahead of the group's data, because their
// addresses are stored in that data.
GAME_FUNC(func_8009D2EC) {
    A::release_item(rdram, ctx, abi::a0(ctx), 12, mem::asset_item::data, mem::kind12_tag, release_group_members);
}
GAME_FUNC(ReleaseItemGroup) { abi::call(func_8009D2EC, rdram, ctx, abi::a0(ctx)); }

// Gives each text record its own zeroed array with one word per table entry. The count is a single
// byte, so the array has at most 255 words, or 1020 bytes; a count of zero stores a null address,
// which free_text_words checks.
GAME_FUNC(InitTextRecord) {
    const uint32_t record = abi::a0(ctx), data = abi::a1(ctx);
    mem_u32(rdram, record + mem::text_item_record::data) = data;
    const uint32_t n = recomp::mem_u8(rdram, data + mem::dialog_tree::table_count);
    if (n == 0) {
        mem_u32(rdram, record + mem::text_item_record::words) = 0;
    } else {
        const uint32_t words = heap_alloc(rdram, ctx, 4 * n, mem::text_tag, 0);
        // Cleared explicitly, so that every word starts at zero whatever the heap block held
        // before.
        abi::call(memset, rdram, ctx, words, 0, 4 * n);
        mem_u32(rdram, record + mem::text_item_record::words) = words;
    }
    abi::ret(ctx, 0);
}

// All three offsets count from the start of the text data and become addresses in place, once per
// loaded copy.
GAME_FUNC(RelocateTextData) {
    const uint32_t data = abi::a0(ctx);
    for (uint32_t off : {mem::dialog_tree::nodes, mem::dialog_tree::table, mem::dialog_tree::text_base})
        make_absolute(rdram, data + off, data);
}

// The record's words go first through the callback, then the hold on the text data, then the
// record itself.
GAME_FUNC(FreeTextItem) { A::release_item(rdram, ctx, abi::a0(ctx), 13, mem::text_item_record::data, mem::text_tag, free_text_words); }
GAME_FUNC(ReleaseTextItem) { abi::call(FreeTextItem, rdram, ctx, abi::a0(ctx)); }

// Both offsets count from the start of the data.
GAME_FUNC(RelocateKind14Data) {
    const uint32_t data = abi::a0(ctx);
    for (uint32_t off : {mem::kind14_data::first, mem::kind14_data::second}) make_absolute(rdram, data + off, data);
}

GAME_FUNC(FreeKind14Item) { A::release_item(rdram, ctx, abi::a0(ctx), 14, mem::asset_item::data, mem::kind14_tag); }
GAME_FUNC(ReleaseKind14Item) { abi::call(FreeKind14Item, rdram, ctx, abi::a0(ctx)); }

}  // namespace game
