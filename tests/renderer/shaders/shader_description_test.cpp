// The key of a specialised raster shader and its HLSL statements.
#include <gtest/gtest.h>
#include <xxhash.h>

#include "records/draw_call.h"

namespace {

using Prism::ShaderDescription;

// The initialisers follow field order (ccL, ccH, omL, omH, flags) but the text puts omL and omH
// first; the distinct values 1 to 5 make a mix-up visible. The row of set bits shows that each
// word prints as unsigned, 4294967295 and not -1.
TEST(ShaderDescription, RenderParamsSourceAssignsTheWordsInTheShadersOrder) {
    struct Row {
        ShaderDescription d;
        const char* text;
    };
    const Row rows[] = {
        {{1, 2, 3, 4, 5}, "RenderParams rp;rp.omL = 3U;rp.omH = 4U;rp.ccL = 1U;rp.ccH = 2U;rp.flags = 5;"},
        {{0, 0, 0, 0, 0}, "RenderParams rp;rp.omL = 0U;rp.omH = 0U;rp.ccL = 0U;rp.ccH = 0U;rp.flags = 0;"},
        {{~0u, ~0u, ~0u, ~0u, ~0u},
         "RenderParams rp;rp.omL = 4294967295U;rp.omH = 4294967295U;rp.ccL = 4294967295U;rp.ccH = 4294967295U;rp.flags = 4294967295;"},
    };
    for (const Row& row : rows) EXPECT_EQ(row.d.renderParamsSource(), row.text);
}

TEST(ShaderDescription, HashIsXXH3OfTheTwentyLittleEndianBytesInFieldOrder) {
    const ShaderDescription d{0x11223344u, 0x55667788u, 0x99AABBCCu, 0xDDEEFF00u, 0x0F0E0D0Cu};
    // Each word is laid out low byte first, so 0x11223344 becomes 44 33 22 11. Five words make 20
    // bytes with no padding between them.
    const uint8_t bytes[20] = {0x44, 0x33, 0x22, 0x11, 0x88, 0x77, 0x66, 0x55, 0xCC, 0xBB,
                               0xAA, 0x99, 0x00, 0xFF, 0xEE, 0xDD, 0x0C, 0x0D, 0x0E, 0x0F};
    EXPECT_EQ(d.hash(), XXH3_64bits(bytes, sizeof(bytes)));
    // Swapping ccL and omL makes another key; equal descriptions share one.
    const ShaderDescription swapped{d.omL, d.ccH, d.ccL, d.omH, d.flags};
    EXPECT_NE(d.hash(), swapped.hash());
    EXPECT_EQ(d.hash(), (ShaderDescription{d}).hash());
}

}  // namespace
