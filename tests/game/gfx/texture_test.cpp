// Texture uploads, tile descriptors, material state and scrolling as exact words, worked out
// by hand from the command formats.
#include <vector>

#include "assets/assets.h"
#include "gfx/gfx.h"
#include "heap/heap.h"
#include "kit.h"
#include "memory/memory.h"

namespace {

using Words = std::vector<uint32_t>;

// Builds texture items in console memory, runs the upload, tile and material routines on them and
// reads back the commands or texels. Each list starts at kList, so a test reads what it needs
// before the next call overwrites it.
class TextureTest : public kit::RdramTest {
protected:
    static constexpr uint32_t kList = 0x80400000;
    static Words list(uint32_t from, uint32_t end) {
        Words w;
        for (uint32_t a = from; a < end; a += 4) w.push_back(kit::r32(a));
        return w;
    }
    // A texture item over a header: format, flags, size, last mip level.
    static uint32_t texture(int16_t format, uint16_t flags, uint8_t w, uint8_t h, int8_t last) {
        // The header holds the format and flags as halfwords, then width, height and last level as
        // single bytes, so a side cannot pass 255. Texel and palette addresses follow at 0x0C and
        // 0x10. The item reaches it through the pointer at its own offset 0x10.
        const uint32_t header = kit::alloc(0x14);
        kit::w16(header, static_cast<uint16_t>(format));
        kit::w16(header + 2, flags);
        kit::w8(header + 4, w);
        kit::w8(header + 5, h);
        kit::w8(header + 6, static_cast<uint8_t>(last));
        kit::w32(header + 0x0C, 0x80200000);
        kit::w32(header + 0x10, 0x80201000);
        const uint32_t item = kit::alloc(0x14);
        kit::w32(item + 0x10, header);
        return item;
    }
};

TEST_F(TextureTest, Rgba16ThirtyTwoSquareUploadAndTile) {
    const uint32_t item = texture(0, 0, 32, 32, 0);
    uint32_t end = kit::call(game::BuildTextureUpload, kList, item).u32();
    // Segments 11 and 12 are pointed at the texels and the palette, and the load then uses the
    // segment address 0x0B000000. The block count is stored less one: 32 * 32 texels give 1024
    // words, hence 0x3FF.
    EXPECT_EQ(list(kList, end), (Words{0xE7000000, 0, 0xE8000000, 0, 0xDB06002C, 0x00200000, 0xDB060030, 0x00201000,
                                       0xFD100000, 0x0B000000, 0xF5100000, 0x07000000, 0xE6000000, 0, 0xF3000000,
                                       0x073FF000, 0xE7000000, 0, 0xE3001001, 0}));
    // The last argument is the material. With 0 there is none, and the tile clamps both ways.
    end = kit::call(game::LoadTexture, kList, item, 0).u32();
    // line 8, clamp (2) both ways, mask 5, shift 0; size (31, 31) in 10.2
    EXPECT_EQ(list(kList, end), (Words{0xE7000000, 0, 0xE8000000, 0, 0xE3000D01, 0, 0xE3000F00, 0, 0xF5101000,
                                       0x00094250, 0xF2000000, 0x0007C07C}));
}

TEST_F(TextureTest, PaletteFormatsAndTheLoadBlockLimit) {
    const uint32_t ci4 = texture(5, 0, 16, 16, 0);  // 128 bytes: 64 16-bit words
    uint32_t end = kit::call(game::BuildTextureUpload, kList, ci4).u32();
    // Skips the two syncs and two segment commands, 32 bytes that do not depend on the format.
    const Words w = list(kList + 32, end);
    EXPECT_EQ(w, (Words{0xFD100000, 0x0B000000, 0xF5100000, 0x07000000, 0xE6000000, 0, 0xF3000000, 0x0703F000,
                        0xE7000000, 0, 0xE3001001, 0x8000, 0xFD100000, 0x0C000000, 0xE8000000, 0, 0xF5000100,
                        0x07000000, 0xE6000000, 0, 0xF0000000, 0x0703C000, 0xE7000000, 0}));
    const uint32_t ci8 = texture(2, 0, 32, 32, 0);
    end = kit::call(game::BuildTextureUpload, kList, ci8).u32();
    // The palette load is the last command but one, and its count is also stored less one: 0xFF
    // for 256 entries here, 0x0F for the 16 of the 4-bit format.
    EXPECT_EQ(kit::r32(end - 12), 0x073FC000u);
    EXPECT_EQ(kit::r32(kList + 60), 0x071FF000u);  // 1024 bytes: 512 words
    const uint32_t big = texture(0, 0, 64, 64, 0);  // 8192 bytes
    kit::call(game::BuildTextureUpload, kList, big);
    // 8192 bytes would be 4096 words, but the count is held at 0x7FF, that is 2048 words or 4096
    // bytes, as much as texture memory holds.
    EXPECT_EQ(kit::r32(kList + 60), 0x077FF000u);
    const uint32_t rgba32 = texture(8, 0, 16, 16, 0);  // 1024 bytes, counted in 32-bit words
    kit::call(game::BuildTextureUpload, kList, rgba32);
    EXPECT_EQ(kit::r32(kList + 32), 0xFD180000u);
    EXPECT_EQ(kit::r32(kList + 40), 0xF5180000u);
    // 1024 bytes / 4 = 256, stored as 0xFF.
    EXPECT_EQ(kit::r32(kList + 60), 0x070FF000u);
    // Formats run from 0 to 8, so 9 is the first one refused.
    const uint32_t bad = texture(9, 0, 16, 16, 0);
    EXPECT_TRUE(kit::crashed([&] { kit::call(game::BuildTextureUpload, kList, bad); }).has_value());
}

TEST_F(TextureTest, MipLevelsAndMaterialWrapModes) {
    const uint32_t item = texture(3, 0x40, 32, 16, 2);  // IA8 with three levels, detail texture
    const uint32_t material = kit::alloc_words({0x1000 | 0x4000});  // S repeats mirrored; T clamps
    const uint32_t end = kit::call(game::LoadTexture, kList, item, material).u32();
    const Words w = list(kList, end);
    // Four setup commands take 8 words, and each level adds a tile and its size, 4 words.
    ASSERT_EQ(w.size(), 8u + 3 * 4);
    EXPECT_EQ(w[5], 0x40000u);  // detail
    EXPECT_EQ(w[7], 0x10000u);  // level of detail on
    // level l: (w, h) = (32, 16), (16, 8), (8, 4); line = w / 8; tmem grows by h * line.
    const uint32_t sizes[3][3] = {{32, 16, 0}, {16, 8, 64}, {8, 4, 80}};
    for (uint32_t l = 0; l < 3; l++) {
        const uint32_t sw = sizes[l][0], sh = sizes[l][1], tmem = sizes[l][2];
        const uint32_t log_w = 5 - l, log_h = 4 - l;
        EXPECT_EQ(w[8 + 4 * l], 0xF5680000u | (sw / 8) << 9 | tmem) << l;
        EXPECT_EQ(w[9 + 4 * l], l << 24 | 2u << 18 | log_h << 14 | l << 10 | 1u << 8 | log_w << 4 | l) << l;
        EXPECT_EQ(w[11 + 4 * l], l << 24 | ((sw - 1) * 4) << 12 | (sh - 1) * 4) << l;
    }
}

TEST_F(TextureTest, SizesAndLogarithms) {
    // Columns are width, height, bytes a texel and the expected size; -1 stands for half a byte.
    // Rows are padded to 8 bytes: 2 texels of 2 bytes take 8, not 4, so 8 rows make 64.
    const int32_t bytes[][4] = {{32, 32, 2, 2048}, {2, 8, 2, 64}, {16, 16, -1, 128}, {8, 3, -1, 24}, {4, 4, 4, 64}};
    for (const auto& b : bytes) EXPECT_EQ(kit::call(game::TextureLevelBytes, b[0], b[1], b[2]).s32(), b[3]);
    // Zero and negative values have no logarithm and give -1.
    const int32_t logs[][2] = {{0, -1}, {1, 0}, {2, 1}, {32, 5}, {-4, -1}};
    for (const auto& l : logs) EXPECT_EQ(kit::call(game::TextureLog2, l[0]).s32(), l[1]) << l[0];
    // The result is the difference of the logarithms, 6 - 3 = 3.
    EXPECT_EQ(kit::call(game::TextureShiftLog2, 64, 8).s32(), 3);
}

TEST_F(TextureTest, MaterialState) {
    const uint32_t item = texture(0, 0, 32, 32, 0);
    const uint32_t material = kit::alloc_words({0x4 | 0x10 | 0x80});
    // Gives each word of the 96-byte draw state its own value, so that the copy kept after
    // emitting can be recognised by its last word. It has to run before the material and texture
    // are set, or it would overwrite them.
    for (uint32_t i = 0; i < 96; i += 4) kit::w32(game::mem::emit_instance + i, 0x100 + i);
    kit::w32(game::mem::emit_material, material);  // both inside the draw state
    kit::w32(game::mem::emit_texture, 0);
    uint32_t end = kit::call(game::EmitMaterialState, kList).u32();
    // untextured: combine, then geometry 0x5 | 0x400 | 0x200000 | 0x20000 (lit? flag 8 clear)
    EXPECT_EQ(list(kList, end), (Words{0xFCFFFE03, 0xFF0E79FF, 0xD9000000, 0, 0xD9FFFFFF, 0x00220405, 0xE3000A01,
                                       0x100000}));
    EXPECT_EQ(kit::r32(game::mem::gfx_emitted_state + 92), 0x100u + 92);

    kit::w32(game::mem::emit_texture, item);
    end = kit::call(game::EmitMaterialState, kList).u32();
    const Words w = list(kList, end);
    EXPECT_EQ(w[0], 0xD7000002u);
    EXPECT_EQ(w[1], 0x80008000u);
    EXPECT_EQ(w[2], 0xE3001201u);
    EXPECT_EQ(w[3], 0u);  // point sampling
    EXPECT_EQ(w[4], 0xFC127E03u);
    EXPECT_EQ(w[5], 0xFF0FF3FFu);
    // Texture scale, filter and combiner take 6 words, the single-level tile setup 12, and the
    // geometry and cycle commands 6.
    EXPECT_EQ(w.size(), 6u + 12 + 6);

    kit::w32(material, 0x1 | 0x2 | 0x8 | 0x200);  // environment mapping, unlit, no depth
    end = kit::call(game::EmitMaterialState, kList).u32();
    // Environment mapping replaces the fixed 0x8000 scale with one taken from the texture size: 32
    // * 64 = 2048 in each half of the word.
    EXPECT_EQ(kit::r32(kList + 4), 32u << 22 | 32u << 6);
    // The depth bit 0x1 and the lighting bit 0x20000 are gone, and the two texture generation bits
    // have come in.
    EXPECT_EQ(kit::r32(end - 12), 0x4u | 0x40000 | 0x80000);
    EXPECT_TRUE(kit::crashed([&] { kit::call(game::EmitMaterialState, 0); }).has_value());
}

TEST_F(TextureTest, ScrollingMovesLevelZeroIntoTheOtherBuffer) {
    const uint32_t item = texture(0, 0x200, 8, 2, 0);
    const uint32_t header = kit::r32(item + 0x10);
    const uint32_t a = kit::alloc(32), b = kit::alloc(32);
    // The item owns two buffers, and the header points at the one that is read. Each texel holds
    // its own index, so a moved texel shows where it came from.
    kit::w32(item + 8, a);
    kit::w32(item + 12, b);
    kit::w32(header + 0x0C, a);
    for (uint32_t i = 0; i < 16; i++) kit::w16(a + 2 * i, static_cast<uint16_t>(i));
    // A scroll of 0 still copies, which fills b with the texels in their old places.
    kit::call(game::ScrollTexture16, item, 0);
    for (uint32_t i = 0; i < 16; i++) EXPECT_EQ(kit::r16(b + 2 * i), i);
    kit::call(game::ScrollTexture16, item, 1);
    // even row: texel x comes from x - 1 (mod 8); odd row: the same with the word swap kept
    const uint16_t row0[8] = {7, 0, 1, 2, 3, 4, 5, 6};
    for (uint32_t x = 0; x < 8; x++) EXPECT_EQ(kit::r16(b + 2 * x), row0[x]) << x;
    // Odd rows are stored with their 32-bit halves swapped, so texel x sits at x ^ 2. For x = 0
    // the target is slot 2, and its source, texel 7, sits in slot 5: the value is 8 + 5 = 13.
    for (uint32_t x = 0; x < 8; x++)
        EXPECT_EQ(kit::r16(b + 2 * (8 + (x ^ 2))), 8 + (((x + 7) % 8) ^ 2)) << x;
}

TEST_F(TextureTest, PrivateBufferTexturesLeaveTheSharedTables) {
    kit::write_string(game::mem::failure_format, "%d");
    kit::call(game::HeapInit, 0x80200000u, 0x100000u);
    const uint32_t loaded = kit::alloc(16), holders = kit::alloc(8);
    kit::w32(game::mem::loaded_table, loaded);
    kit::w32(game::mem::holder_table, holders);
    // Index 2 is a word at 4 * 2 in the loaded table and a byte at 2 in the holder table. The
    // item's first word names that index.
    kit::w32(loaded + 8, 0x80123450);
    kit::w8(holders + 2, 1);
    const uint32_t item = texture(0, 0x100, 4, 2, 0);
    const uint32_t header = kit::r32(item + 0x10);
    const uint32_t texels = kit::alloc(16);
    for (uint32_t i = 0; i < 16; i++) kit::w8(texels + i, static_cast<uint8_t>(i * 3));
    kit::w32(header + 0x0C, texels);
    kit::w32(item, 2);
    EXPECT_EQ(kit::call(game::SetupTextureItem, item, header).u32(), 0u);
    EXPECT_EQ(kit::r32(item + 8), texels);
    const uint32_t copy = kit::r32(item + 12);
    // The second buffer must be a separate block with the same bytes, since scrolling reads one
    // and writes the other.
    EXPECT_NE(copy, texels);
    EXPECT_EQ(kit::read_bytes(copy, 16), kit::read_bytes(texels, 16));
    // The item gives up its shared entry: its index becomes -1, the table entry is cleared and the
    // holder count falls from 1 to 0, so a later lookup does not find texels that this item
    // changes.
    EXPECT_EQ(kit::rs32(item), -1);
    EXPECT_EQ(kit::r32(loaded + 8), 0u);
    EXPECT_EQ(kit::r8(holders + 2), 0u);

    // Without flag 0x100 no copy is made, and both buffer fields hold the header's texel address.
    const uint32_t plain = texture(4, 0, 4, 2, 0);
    kit::call(game::SetupTextureItem, plain, kit::r32(plain + 0x10));
    EXPECT_EQ(kit::r32(plain + 8), 0x80200000u);
    EXPECT_EQ(kit::r32(plain + 12), 0x80200000u);
}

}  // namespace
