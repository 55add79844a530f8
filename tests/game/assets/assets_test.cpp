// Asset loading from a generated cartridge: items of every kind stored as is, LZO1X- and
// NRV2B-packed, loaded shared and private, relocated, set up and released; the per-kind
// statistics and the heap come back to where they started.
#include "assets/assets.h"
#include "assets/hooks.h"
#include "game/assets/cartridge.h"
#include "function_table.h"
#include "gfx/gfx.h"
#include "heap/heap.h"
#include "loader/loader.h"
#include "memory/memory.h"

namespace {

using namespace carttest;
namespace A = game::assets;

// SetUp registers the two host functions below at these addresses and writes them into the kind
// tables, so the loader reaches anim_relocate as kind 6's relocation and animated_setup as kind
// 7's set-up.
constexpr uint32_t kAnimRelocate = 0x80FF1000;   // the animation tables' relocation (models)
constexpr uint32_t kAnimatedSetup = 0x80FF1100;  // the animated model's set-up (models)
constexpr uint32_t kTag = game::mem::module_tag;

// Animation data: relocated in place (offsets from the data block).
void anim_relocate(uint8_t* rdram, recomp_context* ctx) {
    // Each pointer has to be made absolute before it is followed, so the walk goes from the
    // descriptor table to each channel's track headers, then to each key, then to the key's
    // values. For animation({{0x5}}) the offsets fixed are 0x10, 0x28, 0x38 and 0x40, in that
    // order.
    const uint32_t data = kit::arg_u32(ctx, 0);
    // Adds the base in place and keeps no mark that it did, so it must run exactly once on each
    // word; a second pass would add the base twice.
    auto fix = [&](uint32_t at) { recomp::mem_u32(rdram, at) += data; };
    fix(data + 8);
    const uint32_t descs = recomp::mem_u32(rdram, data + 8);
    for (int32_t i = 0; i < recomp::mem_s32(rdram, data + 4); i++) {
        const uint32_t d = descs + 24 * i;
        fix(d + 0x14);
        for (int32_t j = 0; j < recomp::mem_s32(rdram, d + 0x10); j++) {
            const uint32_t h = recomp::mem_u32(rdram, d + 0x14) + 16 * j;
            fix(h + 4);
            fix(recomp::mem_u32(rdram, h + 4) + 4);
        }
    }
}

// The animated model's set-up: a slot table and its first animation, loaded shared.
void animated_setup(uint8_t* rdram, recomp_context* ctx) {
    // Kind 7 has a 0x50-byte header, so block + 0x54 and block + 0x58 are the words at +4 and +8
    // of the model's own data: the slot count and the id of the first animation.
    const uint32_t block = kit::arg_u32(ctx, 0);
    const uint32_t n = recomp::mem_u32(rdram, block + 0x54);
    recomp::mem_u32(rdram, block + 0x18) = game::heap_alloc(rdram, ctx, 8 * n, kTag, 0);
    // Clears the six words from 0x38 to 0x4C before the first animation is stored, so that the
    // unused ones read as zero.
    for (uint32_t off = 0x38; off < 0x50; off += 4) recomp::mem_u32(rdram, block + off) = 0;
    const uint32_t anim = recomp::mem_u32(rdram, block + 0x58);
    // This is an ordinary shared load, so it adds a holder to the animation. The model has to give
    // that holder back when it is released, and the shared model test counts it.
    recomp::mem_u32(rdram, block + 0x38) = kit::call(game::LoadBundleItemPlain, anim).u32();
    recomp::mem_u32(rdram, block + 0x44) = anim;
    ctx->gpr[reg::v0] = 1;
}

// An animation: channels of (tracks of first-key masks); each key holds four values 1..4.
Bytes animation(const std::vector<std::vector<uint16_t>>& channels) {
    // All offsets count from the start of the block. After a 0x10-byte head come 24 bytes per
    // channel, then for each channel its 16-byte track headers followed by its 24-byte keys. For
    // {{0x5}, {0xF, 0x1}}, channel 0 has its header at 0x40 and its key at 0x50; channel 1 has
    // headers from 0x68 and keys at 0x88 and 0xA0; the block ends at 0xB8.
    Bytes b(0x10);
    const uint32_t n = static_cast<uint32_t>(channels.size());
    put32(b, 4, n);
    put32(b, 8, 0x10);
    uint32_t at = 0x10 + 24 * n;
    b.resize(at);
    for (uint32_t i = 0; i < n; i++) {
        const uint32_t d = 0x10 + 24 * i;
        // A marker that differs per channel, so a test can tell that a built record came from the
        // right descriptor.
        put32(b, d + 0x08, 0xC0DE0000 + i);
        put32(b, d + 0x10, static_cast<uint32_t>(channels[i].size()));
        put32(b, d + 0x14, at);
        const uint32_t headers = at;
        at += 16 * static_cast<uint32_t>(channels[i].size());
        b.resize(at);
        for (std::size_t j = 0; j < channels[i].size(); j++) {
            const uint32_t key = at;
            put32(b, headers + 16 * j + 4, key);
            put16(b, key + 2, channels[i][j]);
            put32(b, key + 4, key + 8);
            // The four words run from 0x3F800000 to 0x3F800003, all different and none zero, so a
            // test can see which packed value landed in which place and which places were left
            // empty.
            for (uint32_t v = 0; v < 4; v++) put32(b, key + 8 + 4 * v, 0x3F800000 + v);
            at += 24;
        }
    }
    b.resize(at);
    return b;
}

// Runs the game's asset code against a cartridge built by the test. A test adds its items, calls
// open_directory, loads and releases through the small helpers, and ends with expect_all_returned,
// which compares the heap with the level open_directory noted. SetUp fills the per-kind tables and
// routes RomRead to the double, and g_reads then shows which reads took place.
class AssetTest : public kit::RdramTest {
protected:
    Cartridge cart_;

    void SetUp() override {
        kit::RdramTest::SetUp();
        recomp::register_code_sections(game::code_section(), 1, game::total_section_count);
        recomp::clear_function_map();
        recomp::load_code_sections(game::code_rom_offset, game::mem::game_code_start, game::code_size);
        kit::write_string(game::mem::failure_format, "%d");
        kit::call(game::HeapInit, 0x80200000u, 0x200000u);
        // Both globals outlive a single test, so every SetUp points g_cart at its own cartridge
        // and drops the reads left by the test before.
        g_cart = &cart_;
        g_reads.clear();
        doubles_.replace(game::RomRead, rom_read_double);
        doubles_.at(kAnimRelocate, anim_relocate);
        doubles_.at(kAnimatedSetup, animated_setup);
        // One row per kind: the relocation function, the set-up function and the header size. A
        // zero function means the kind has no such step. The header size is what the tests add to
        // reach the data of a one-block item: 0x10 for kind 3, 0x50 for kind 7, 8 for kinds 8, 9
        // and 10.
        const struct {
            int kind;
            uint32_t relocate, setup, header;
        } kinds[] = {
            {0, 0, 0x8009931C, 0x0C},          {3, 0x80099400, 0, 0x10},          {4, 0, 0, 0x10},
            {6, kAnimRelocate, 0x8009A1A0, 0x24}, {7, 0x8009A4E0, kAnimatedSetup, 0x50},
            {8, 0x8009A718, 0, 0x08},          {9, 0x8009CFB0, 0, 0x08},          {10, 0, 0, 0x08},
            {11, 0x8009D580, 0x8009D590, 0x0C}, {12, 0x8009D230, 0x8009D2E0, 0x0C},
            {13, 0x8009D704, 0x8009D690, 0x14}, {14, 0x8009D84C, 0x8009D840, 0x0C},
        };
        // Each table holds one word per kind, so kind 7's entries lie 0x1C bytes into their
        // tables. The statistics are indexed in the same way, which is why tests write + 12 for
        // kind 3 and + 32 for kind 8.
        for (const auto& k : kinds) {
            kit::w32(game::mem::relocate_table + 4 * k.kind, k.relocate);
            kit::w32(game::mem::setup_table + 4 * k.kind, k.setup);
            kit::w32(game::mem::header_sizes + 4 * k.kind, k.header);
        }
        // The animation record test expects this same word at +0x1C of the record it loads.
        kit::w32(0x800D5518, 0x3F000000);
    }
    void TearDown() override {
        // The hooks are global and some tests install ones with their own static state; left in
        // place, they would run during the next test's loads.
        game::hooks::reset();
        kit::RdramTest::TearDown();
    }
    void open_directory() {
        // The heap level is taken after the directory is set up, so what the directory itself
        // allocates is not counted as a leak. The reads made while opening are dropped, so a test
        // sees only those of its own loads.
        kit::call(game::InitAssetDirectory, Cartridge::kDirectory, Cartridge::kDataBase);
        start_bytes_ = in_use();
        g_reads.clear();
    }
    static uint32_t in_use() { return kit::r32(game::mem::bytes_used); }
    static uint32_t shared(int32_t id) { return kit::call(game::LoadBundleItemPlain, id).u32(); }
    static uint32_t private_copy(int32_t id) {
        // Private loading is asked for by a separate call right before the load. The copy carries
        // -1 in place of its id and leaves the holder count and the loaded table as they were.
        kit::call(game::SetBundleLoadPrivate);
        return kit::call(game::LoadBundleItem, id).u32();
    }
    static int32_t holders(int32_t id) { return kit::call(game::GetBundleHolderCount, id).s32(); }
    // For a one-block item this is the item itself; for a two-block item it is the shared data
    // block and not the caller's record. It is 0 once the last holder has gone.
    static uint32_t table(int32_t id) { return kit::call(game::GetLoadedAsset, id).u32(); }
    void expect_all_returned() {
        for (int k = 0; k < A::kinds; k++) {
            // The statistics are read as signed, so one release too many shows up as a negative
            // count instead of a huge one.
            EXPECT_EQ(kit::rs32(game::mem::stat_bytes + 4 * k), 0) << "bytes of kind " << k;
            EXPECT_EQ(kit::rs32(game::mem::stat_items + 4 * k), 0) << "items of kind " << k;
        }
        EXPECT_EQ(in_use(), start_bytes_);
    }
    uint32_t start_bytes_ = 0;
};

Bytes pattern(std::size_t n, uint8_t seed) {
    Bytes b(n);
    // Repeatable data: every 13th byte keeps the full range up to 250, the others are divided by 3
    // and stay at 83 or below. With seed 9 the bytes begin 9, 5, 7, and byte 13 is 100.
    for (std::size_t i = 0; i < n; i++) b[i] = static_cast<uint8_t>((i * 7 + seed) % 251 / (i % 13 == 0 ? 1 : 3));
    return b;
}

TEST_F(AssetTest, OneBlockItemsLoadSharedAndPrivateInEveryPacking) {
    Bytes data = pattern(3000, 9);
    put32(data, 0, 0x20);  // an offset the relocation makes absolute
    // The same data goes in three times, with packing 0, 1 and 2, so the checks in the loop hold
    // for each and only the path that reads the data differs.
    const int32_t ids[3] = {cart_.add(3, data, 0), cart_.add(3, data, 1), cart_.add(3, data, 2)};
    const int32_t odd = cart_.add(3, data, 5);
    open_directory();
    // The line number passed to RomRead shows which call did the reading: 541 is the directory
    // entry, and these three are the data read for packing 0, 1 and 2.
    const uint32_t lines[3] = {373, 387, 411};
    for (int p = 0; p < 3; p++) {
        SCOPED_TRACE(p);
        g_reads.clear();
        const uint32_t a = shared(ids[p]);
        ASSERT_EQ(g_reads.size(), 2u);
        EXPECT_EQ(g_reads[0].line, 541u);
        // The directory starts with 8 bytes, followed by 16-byte entries, so id 2 is read from
        // kDirectory + 0x28.
        EXPECT_EQ(g_reads[0].address, Cartridge::kDirectory + 8 + 16u * ids[p]);
        EXPECT_EQ(g_reads[1].line, lines[p]);
        const uint32_t b = shared(ids[p]);
        EXPECT_EQ(a, b);
        EXPECT_EQ(holders(ids[p]), 2);
        EXPECT_EQ(table(ids[p]), a);
        EXPECT_EQ(kit::rs32(a), ids[p]);
        EXPECT_EQ(kit::r32(a + 4), 0u);
        // Kind 3's offsets count from the start of the item, not of its data: the 0x20 stored in
        // the first data word becomes a + 0x20, although the data begins at a + 0x10.
        EXPECT_EQ(kit::r32(a + 0x10), a + 0x20);
        Bytes got = kit::read_bytes(a + 0x10, data.size());
        // The first four bytes are left out because relocation has changed them.
        EXPECT_TRUE(std::equal(got.begin() + 4, got.end(), data.begin() + 4));

        const uint32_t c = private_copy(ids[p]);
        EXPECT_NE(c, a);
        EXPECT_EQ(kit::rs32(c), -1);
        EXPECT_EQ(holders(ids[p]), 2);
        EXPECT_EQ(table(ids[p]), a);
        // The item statistic counts loads, not blocks: two shared loads of one block and one
        // private copy make 3.
        EXPECT_EQ(kit::rs32(game::mem::stat_items + 12), 3);

        kit::call(game::ReleaseAssetItem, c);
        // a and b are the same address, so this release and the one of a below each give back one
        // holder; the block goes with the second.
        kit::call(game::ReleaseAssetItem, b);
        EXPECT_EQ(holders(ids[p]), 1);
        kit::call(game::ReleaseAssetItem, a);
        EXPECT_EQ(holders(ids[p]), 0);
        EXPECT_EQ(table(ids[p]), 0u);
        expect_all_returned();
    }
    // An unknown packing leaves the zeroed block as it was.
    const uint32_t z = shared(odd);
    EXPECT_EQ(kit::read_bytes(z + 0x10, data.size()), Bytes(data.size(), 0));
    kit::call(game::func_80099930, z);  // kind 4's release follows the same pattern
    // The release books the item under kind 4 though it was loaded as kind 3, so kind 4 drops to
    // -1 and kind 3 keeps its 1. That is why this test does not end with expect_all_returned.
    EXPECT_EQ(kit::rs32(game::mem::stat_items + 16), -1);
    EXPECT_EQ(kit::rs32(game::mem::stat_items + 12), 1);
}

TEST_F(AssetTest, TwoBlockItemsShareOneDataBlock) {
    Bytes text(0x30);
    put32(text, 0, 0x20);
    put32(text, 4, 0x24);
    put32(text, 8, 0x28);
    text[0x13] = 3;
    const int32_t t = cart_.add(13, text, 1);
    Bytes other(0x18);
    put32(other, 8, 0x10);
    put32(other, 12, 0x14);
    const int32_t k14 = cart_.add(14, other, 2);
    const int32_t handle = cart_.add(0, pattern(40, 1));
    open_directory();

    const uint32_t r1 = kit::call(game::LoadTextItem, t).u32(), r2 = kit::call(game::LoadTextItem, t).u32();
    // Each load gets a record of its own, and both records point to one data block. The holder
    // count belongs to that block.
    EXPECT_NE(r1, r2);
    EXPECT_EQ(holders(t), 2);
    const uint32_t data = kit::r32(r1 + 0x10);
    EXPECT_EQ(kit::r32(r2 + 0x10), data);
    EXPECT_EQ(table(t), data);
    // Two loads, but one relocation: had the second load relocated the block again, the base would
    // be in this word twice.
    EXPECT_EQ(kit::r32(data), data + 0x20);
    EXPECT_EQ(kit::r32(data + 8), data + 0x28);
    EXPECT_NE(kit::r32(r1 + 8), 0u);
    // The block at +8 belongs to one record, so the two holders do not share what is kept there.
    EXPECT_NE(kit::r32(r1 + 8), kit::r32(r2 + 8));
    EXPECT_EQ(kit::read_bytes(kit::r32(r1 + 8), 12), Bytes(12, 0));

    const uint32_t o = shared(k14);
    EXPECT_EQ(kit::r32(kit::r32(o + 8) + 12), kit::r32(o + 8) + 0x14);
    const uint32_t h = private_copy(handle);
    EXPECT_EQ(kit::rs32(h), -1);
    EXPECT_EQ(table(handle), 0u);

    const uint32_t before = in_use();
    const int32_t held = kit::rs32(game::mem::stat_bytes + 0);
    EXPECT_GT(held, 40 + 16);  // the 40 data bytes and the 16-byte record, with their tags
    kit::call(game::ReleaseAssetHandle, h);
    // This is the only kind 0 item loaded, so its byte statistic must equal exactly what the heap
    // gets back.
    EXPECT_EQ(static_cast<int32_t>(before - in_use()), held);
    EXPECT_EQ(kit::rs32(game::mem::stat_bytes + 0), 0);
    EXPECT_EQ(kit::rs32(game::mem::stat_items + 0), 0);
    kit::call(game::ReleaseTextItem, r1);
    EXPECT_EQ(holders(t), 1);
    EXPECT_EQ(kit::r32(kit::r32(r2 + 0x10)), data + 0x20);  // still there for the other holder
    kit::call(game::ReleaseTextItem, r2);
    kit::call(game::ReleaseKind14Item, o);
    expect_all_returned();
}

TEST_F(AssetTest, ItemGroupsLoadTheirMembersOnce) {
    Bytes member(0x10);
    put32(member, 12, 0x08);
    const int32_t m0 = cart_.add(11, member), m1 = cart_.add(11, member, 1);
    Bytes group(0x50);
    // The group has its id list at 0x20, a count of 2 at 0x0C, and 16-byte rows from 0x28 to 0x48,
    // one for each member.
    put32(group, 0x00, 0x20);
    put32(group, 0x0C, 2);
    put32(group, 0x18, 0x28);
    put32(group, 0x1C, 0x48);
    put32(group, 0x20, static_cast<uint32_t>(m0));
    put32(group, 0x24, static_cast<uint32_t>(m1));
    const int32_t g = cart_.add(12, group, 2);
    open_directory();

    const uint32_t a = shared(g), b = shared(g);
    EXPECT_EQ(holders(m0), 1);
    EXPECT_EQ(holders(m1), 1);
    const uint32_t data = kit::r32(a + 8);
    // Loading replaces each id in the list with the member's record, whose word at +8 is the data
    // block. The same block address goes into the first word of the member's row, at 0x28 and
    // 0x38.
    const uint32_t rec0 = kit::r32(data + 0x20);
    EXPECT_EQ(kit::r32(rec0 + 8), table(m0));
    EXPECT_EQ(kit::r32(data + 0x28), table(m0));
    EXPECT_EQ(kit::r32(data + 0x38), table(m1));
    EXPECT_EQ(kit::r32(table(m1) + 12), table(m1) + 8);
    kit::call(game::ReleaseItemGroup, a);
    // The members were loaded once for the group's data, not once per holder of the group, so they
    // are released only with the last holder.
    EXPECT_EQ(holders(m0), 1);
    EXPECT_EQ(holders(g), 1);
    kit::call(game::ReleaseItemGroup, b);
    EXPECT_EQ(holders(m0), 0);
    EXPECT_EQ(holders(m1), 0);
    expect_all_returned();
}

TEST_F(AssetTest, ImagesAndResourcesArePrivateCopies) {
    Bytes image(0x50);
    put16(image, 0, 4);  // colour index, 8-bit
    put16(image, 2, 8);
    put16(image, 4, 2);
    put32(image, 8, 0x10);
    put32(image, 12, 0x30);
    const int32_t img = cart_.add(8, image, 1);
    Bytes plain = image;
    put16(plain, 0, 5);
    const int32_t img5 = cart_.add(8, plain);
    Bytes res(0xE0);
    put16(res, 0x24, 1);
    put16(res, 0x2A, 1);
    // These eight offsets fill the words from 0x2C to 0x48. The records at 0x90 and 0xC0 hold
    // offsets that count from other tables: the 4 at 0x90 becomes base + 0x80 + 4, and the 8 at
    // 0xC4 becomes base + 0x60 + 8.
    const uint32_t offs[8] = {0x50, 0x60, 0x70, 0x80, 0x90, 0xA0, 0xB0, 0xC0};
    for (uint32_t i = 0; i < 8; i++) put32(res, 0x2C + 4 * i, offs[i]);
    put32(res, 0x90, 4);      // 32-byte record: relative to the table at +0x38
    put32(res, 0xC0 + 4, 8);  // 20-byte record word +4: relative to the table at +0x30
    const int32_t r = cart_.add(9, res, 2);
    open_directory();

    const uint32_t a = kit::call(game::LoadBundleImage, img).u32(), b = kit::call(game::LoadBundleImage, img).u32();
    EXPECT_NE(a, b);
    EXPECT_EQ(kit::rs32(a), -1);
    EXPECT_EQ(holders(img), 0);
    // An image's offsets count from its data, which starts 8 bytes into the item; a + 0x10 is
    // therefore the data word at +8.
    EXPECT_EQ(kit::r32(a + 0x10), a + 8 + 0x10);
    EXPECT_EQ(kit::r32(a + 0x14), a + 8 + 0x30);
    const uint32_t c = kit::call(game::LoadBundleImage, img5).u32();
    // The file holds 0x10 in this word for both images, but with 5 in the first halfword it is
    // cleared instead of relocated.
    EXPECT_EQ(kit::r32(c + 0x10), 0u);
    EXPECT_EQ(kit::rs32(game::mem::stat_items + 32), 3);
    kit::call(game::FreeBundleImage, a);
    EXPECT_EQ(kit::rs32(game::mem::stat_items + 32), 2);
    kit::call(0x8009CB54u, b);  // the second entry of the same release
    kit::call(game::FreeBundleImage, c);

    const uint32_t item = kit::call(game::LoadBundleResource, r).u32();
    const uint32_t base = item + 8;
    EXPECT_EQ(kit::r32(base + 0x3C), base + 0x90);
    EXPECT_EQ(kit::r32(base + 0x90), base + 0x80 + 4);
    EXPECT_EQ(kit::r32(base + 0xC4), base + 0x60 + 8);
    kit::call(game::FreeBundleResource, item);
    expect_all_returned();
}

TEST_F(AssetTest, AnimationRecordsFromTheirChannels) {
    const int32_t full = cart_.add(6, animation({{0x5}, {0xF, 0x1}}), 1);
    const int32_t none = cart_.add(6, animation({}));
    const int32_t first_empty = cart_.add(6, animation({{}, {0x3}}), 2);
    open_directory();

    const uint32_t rec = private_copy(full);
    const uint32_t channels = kit::r32(rec + 0x14);
    EXPECT_EQ(kit::r32(rec + 0x1C), 0x3F000000u);
    EXPECT_EQ(kit::r32(channels + 0x10), 0xC0DE0000u);
    const uint32_t values = kit::r32(kit::r32(channels + 0x0C) + 8);
    // The mask says which of the four places have a value, and the packed values are used up in
    // order. Mask 0b0101 has bits 0 and 2, so places 0 and 2 take the first and second value and
    // the others become 0.
    const uint32_t want0[4] = {0x3F800000, 0, 0x3F800001, 0};  // mask 0b0101
    for (uint32_t i = 0; i < 4; i++) EXPECT_EQ(kit::r32(values + 4 * i), want0[i]);
    const uint32_t track2 = kit::r32(channels + 24 + 0x0C) + 16;
    // The values of all tracks lie in one array, 16 bytes per track across the channels: channel
    // 0's track is at 0, channel 1's tracks are at 16 and 32.
    EXPECT_EQ(kit::r32(track2 + 8), values + 32);
    EXPECT_EQ(kit::r16(track2 + 12), 1u);
    kit::call(game::FreeAnimationRecord, rec);

    // No channels at all, or a first channel without tracks: the release frees what there
    // is and reads nothing through a missing array.
    for (int32_t id : {none, first_empty}) {
        const uint32_t r = private_copy(id);
        kit::call(game::FreeAnimationRecord, r);
    }
    expect_all_returned();
}

TEST_F(AssetTest, SharedAnimatedModelReleasesItsCachedRecordsWithTheLastHolder) {
    const int32_t anim = cart_.add(6, animation({{0x1}}));
    Bytes model(0x20);
    put32(model, 0x04, 1);
    put32(model, 0x08, static_cast<uint32_t>(anim));
    put32(model, 0x14, 0x18);
    const int32_t m = cart_.add(7, model, 1);
    open_directory();

    const uint32_t a = shared(m), b = shared(m);
    EXPECT_EQ(a, b);
    // A model's offsets count from its data, which follows the 0x50-byte header.
    EXPECT_EQ(kit::r32(a + 0x50 + 0x14), a + 0x50 + 0x18);
    const uint32_t cached = kit::r32(a + 0x38);
    EXPECT_EQ(holders(anim), 1);
    kit::call(game::FreeAnimatedModel, a);
    EXPECT_EQ(holders(m), 1);
    EXPECT_EQ(holders(anim), 1);  // the other holder's cached record stays
    EXPECT_EQ(kit::r32(b + 0x38), cached);
    // The first channel still points to its descriptor, 0x10 into the animation's data block, so
    // neither the record nor the data went with the first release.
    EXPECT_EQ(kit::r32(kit::r32(cached + 0x14)), kit::r32(cached + 0x20) + 0x10);
    kit::call(game::FreeAnimatedModel, b);
    EXPECT_EQ(holders(m), 0);
    EXPECT_EQ(holders(anim), 0);
    expect_all_returned();

    // A private model still loads its first animation as shared, so this checks that releasing the
    // copy gives that holder back too.
    const uint32_t p = private_copy(m);
    kit::call(game::FreeAnimatedModel, p);
    expect_all_returned();
    EXPECT_EQ(kit::call(game::SetAnimationSlotCount, 3).u32(), 3u);
    EXPECT_EQ(kit::r8(game::mem::slot_count), 3u);
}

TEST_F(AssetTest, DirectoryLookupsAndBadIds) {
    const int32_t id = cart_.add(14, Bytes(0x18));
    open_directory();
    EXPECT_EQ(kit::call(game::GetAssetCount).u32(), 1u);
    // The directory has one item, so 1 is the first id past its end. Asking for the type of a bad
    // id still reads an entry and answers -1, while loading it must stop the game.
    for (int32_t bad : {1, -1}) {
        g_reads.clear();
        EXPECT_EQ(kit::call(game::GetAssetType, bad).s32(), -1);
        ASSERT_EQ(g_reads.size(), 1u);
        EXPECT_EQ(g_reads[0].line, 446u);
        EXPECT_TRUE(kit::crashed([&] { shared(bad); }).has_value());
    }
    EXPECT_EQ(kit::call(game::GetAssetType, id).s32(), 14);
    const uint32_t buffer = kit::alloc(16, 8);
    EXPECT_EQ(kit::call(game::ReadAssetEntry, buffer, id).s32(), 14);
    EXPECT_EQ(kit::r32(buffer + 8), 0x18u);
    // Differs from the good call above only in its destination, which is now 4 bytes off the
    // 8-byte boundary.
    EXPECT_TRUE(kit::crashed([&] { kit::call(game::ReadAssetEntry, buffer + 4, id); }).has_value());
    g_reads.clear();
    EXPECT_TRUE(kit::crashed([&] { shared(5); }).has_value());
    EXPECT_TRUE(g_reads.empty());
    // Releasing an item that was never loaded, or an id far outside the directory, is answered
    // with 0 and does not stop the game.
    EXPECT_EQ(kit::call(game::ReleaseBundleItem, id).u32(), 0u);
    EXPECT_EQ(kit::call(game::ReleaseBundleItem, 1000).u32(), 0u);
    EXPECT_EQ(kit::call(game::LoadAssetFirstWord, id).u32(), 0u);
}

// A packed item whose stream says more than the directory's unpacked length stops at the
// end of its block: the heap around it stays whole.
TEST_F(AssetTest, DamagedPackedItemsStayInsideTheirBlock) {
    // The last argument is the unpacked length written in the directory: 1000 bytes, while the
    // stream unpacks to 4000.
    const int32_t lzo = cart_.add(3, pattern(4000, 3), 1, 1000);
    const int32_t nrv = cart_.add(3, pattern(4000, 3), 2, 1000);
    open_directory();
    for (int32_t id : {lzo, nrv}) {
        const uint32_t a = shared(id);
        // An allocation made after unpacking, then both frees, put the heap to work around the
        // item, where bytes written past its end would do their damage.
        const uint32_t guard = kit::call(game::HeapAlloc, 64u, kTag, 0).u32();
        kit::call(game::ReleaseAssetItem, a);
        kit::call(game::HeapFree, guard, kTag, 0);
    }
    expect_all_returned();
}

TEST_F(AssetTest, HoldersPastTheCountByteAreCountedByTheHook) {
    // Static, so that the hooks below can reach it without a capture. It keeps its value between
    // runs of the test, hence the reset.
    static int extra;
    extra = 0;
    game::hooks::set(game::hooks::assets::extra_holder, [](uint8_t* rdram, int32_t id) {
        // The holder count is a signed byte that ends at 127. Returning true takes the new holder
        // over and leaves the byte alone; returning false lets the game count it.
        if (recomp::mem_s8(rdram, recomp::mem_u32(rdram, game::mem::holder_table) + id) != 127) return false;
        extra++;
        return true;
    });
    game::hooks::set(game::hooks::assets::drop_extra_holder, [](uint8_t* rdram, int32_t id) {
        // The count is also 127 when there are no extra holders, so extra has to be tested too;
        // otherwise the byte would never go down again.
        if (extra == 0 || recomp::mem_s8(rdram, recomp::mem_u32(rdram, game::mem::holder_table) + id) != 127) return false;
        extra--;
        return true;
    });
    const int32_t id = cart_.add(13, Bytes(0x20));
    open_directory();
    std::vector<uint32_t> records;
    // The byte takes the first 127 loads and the hook the last 3. On the way back the first three
    // releases use up the extra ones, and only the fourth brings the byte to 126.
    for (int i = 0; i < 130; i++) records.push_back(shared(id));
    EXPECT_EQ(holders(id), 127);
    EXPECT_EQ(extra, 3);
    for (int i = 0; i < 3; i++) kit::call(game::FreeTextItem, records[static_cast<std::size_t>(i)]);
    EXPECT_EQ(holders(id), 127);
    EXPECT_EQ(extra, 0);
    kit::call(game::FreeTextItem, records[3]);
    EXPECT_EQ(holders(id), 126);
    for (std::size_t i = 4; i < records.size(); i++) kit::call(game::FreeTextItem, records[i]);
    EXPECT_EQ(holders(id), 0);
    expect_all_returned();
}

// The edition's hook points: the entry and end of every load, the directory entry (whose
// unpacked length a loose file may replace), the data read, and the help-book text hook.
TEST_F(AssetTest, EditionHooksSeeEveryLoad) {
    static std::vector<std::string> seen;
    seen.clear();
    game::hooks::set(game::hooks::assets::load_entry,
                     [](uint8_t*, recomp_context*, int32_t id) { seen.push_back("entry " + std::to_string(id)); });
    game::hooks::set(game::hooks::assets::entry_read, [](uint8_t* rdram, int32_t id, uint32_t entry) {
        seen.push_back("directory " + std::to_string(id));
        // The hook runs before the block is allocated, so the new length decides both the block's
        // size and the length passed to read_data.
        recomp::mem_u32(rdram, entry + 8) = 0x18;  // a loose file of 24 bytes
    });
    game::hooks::set(game::hooks::assets::read_data, [](uint8_t* rdram, uint32_t dst, uint32_t length) {
        seen.push_back("read " + std::to_string(length));
        for (uint32_t i = 0; i < length; i++) recomp::mem_u8(rdram, dst + i) = 0x5A;
        // Returning true means the data is already in place: the cartridge is not read and nothing
        // is unpacked, though the item is listed with packing 1.
        return true;
    });
    game::hooks::set(game::hooks::assets::load_end,
                     [](uint8_t*, recomp_context*, int32_t id, uint32_t) { seen.push_back("end " + std::to_string(id)); });
    game::hooks::set(game::hooks::assets::text_loaded,
                     [](uint8_t*, recomp_context*, int32_t id, uint32_t) { seen.push_back("text " + std::to_string(id)); });
    const int32_t id = cart_.add(10, Bytes(8, 1), 1);
    open_directory();
    const uint32_t item = kit::call(game::LoadTextItem, id).u32();
    EXPECT_EQ(seen, (std::vector<std::string>{"entry 0", "directory 0", "read 24", "end 0", "text 0"}));
    EXPECT_EQ(kit::read_bytes(item + 8, 24), Bytes(24, 0x5A));
    EXPECT_EQ(g_reads.size(), 1u);  // the directory entry only
    kit::call(game::ReleaseKind10Item, item);
    expect_all_returned();
}

TEST_F(AssetTest, ModelAndAttachmentHandlers) {
    // Bundle5: offsets from the data start (item + 0x10); optional words that are 0 stay 0.
    const uint32_t item = kit::alloc(0x200);
    const uint32_t base = item + 0x10;
    kit::w32(item + 0x10, 1);     // one node
    kit::w32(item + 0x20, 1);     // one 24-byte entry
    kit::w32(item + 0x28, 0x100);
    kit::w32(item + 0x44, 0x180);
    kit::w32(item + 0x48, 0x10);
    // Unlike the optional words, this one is relocated even when it is 0, and comes out as base.
    kit::w32(item + 0x4C, 0);
    kit::w32(base + 0x100 + 4, 0x140);
    kit::w32(base + 0x180 + 0x10, 0x20);
    kit::w32(item + 0x04, 99);
    kit::call(game::SetupBundle5Item, item);
    EXPECT_EQ(kit::r32(item + 0x28), base + 0x100);
    EXPECT_EQ(kit::r32(base + 0x104), base + 0x140);
    EXPECT_EQ(kit::r32(base + 0x190), base + 0x20);
    for (uint32_t off : {0x30u, 0x38u, 0x3Cu, 0x40u}) EXPECT_EQ(kit::r32(item + off), 0u) << off;
    EXPECT_EQ(kit::r32(item + 0x48), base + 0x10);
    EXPECT_EQ(kit::r32(item + 0x4C), base);
    // The 99 written above must be cleared by the set-up.
    EXPECT_EQ(kit::r32(item + 0x04), 0u);

    open_directory();
    const uint32_t att = kit::alloc(0x60), data = kit::alloc_words({0, 2});
    kit::call(game::SetupAttachmentItem, att, data);
    EXPECT_EQ(kit::r32(att + 0x58), data);
    EXPECT_EQ(kit::r8(kit::r32(att + 0x54) + 1), 1u);
    EXPECT_NE(kit::r32(kit::r32(att + 0x50) + 4), 0u);
    EXPECT_EQ(kit::rf32(att + 0x10), 1.0f);
    EXPECT_EQ(kit::rf32(att + 0x14), 0.0f);

    const uint32_t nodes = kit::alloc(0x40);
    kit::w32(nodes + 0x28, 0x30);
    kit::w32(nodes + 0x2C, 7);
    kit::call(game::RelocateNodeArray, nodes);
    // The stored 0x30 becomes nodes + 0x40, so the array's offsets count from 0x10 bytes past its
    // start. The word after it is cleared whatever it held.
    EXPECT_EQ(kit::r32(nodes + 0x28), nodes + 0x40);
    EXPECT_EQ(kit::r32(nodes + 0x2C), 0u);
    const uint32_t tables = kit::alloc(0x80);
    // Pairs of offset and word. In the 8-byte rows at 0x70 the first word decides about the
    // second: after a 2, the 0x24 becomes tables + 0x24; after a 1, the 0x28 stays as it is.
    const uint32_t tw[][2] = {{0x04, 2},    {0x2C, 0x50}, {0x30, 4},    {0x34, 8},    {0x40, 0xC},  {0x3C, 0x60},
                              {0x50, 0x10}, {0x54, 0x14}, {0x60, 2},    {0x64, 0x20}, {0x68, 0x70}, {0x70, 2},
                              {0x74, 0x24}, {0x78, 1},    {0x7C, 0x28}};
    for (const auto& w : tw) kit::w32(tables + w[0], w[1]);
    kit::call(game::RelocateItemTables, tables);
    const uint32_t want[][2] = {{0x2C, tables + 0x50}, {0x30, tables + 4},    {0x40, tables + 0xC},
                                {0x50, tables + 0x10}, {0x54, tables + 0x14}, {0x3C, tables + 0x60},
                                {0x64, tables + 0x20}, {0x68, tables + 0x70}, {0x74, tables + 0x24},
                                {0x7C, 0x28}};
    for (const auto& w : want) EXPECT_EQ(kit::r32(tables + w[0]), w[1]) << std::hex << w[0];
    const uint32_t word = kit::alloc_words({0x10});
    EXPECT_EQ(kit::call(game::func_8009930C, word).u32(), word + 0x10);
}

}  // namespace
