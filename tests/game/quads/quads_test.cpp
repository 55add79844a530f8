// The drawing modes of the textured quads: the four commands by flag bits, and the quad entry
// point handing on to the textures and the geometry.
#include <gtest/gtest.h>

#include "game/engine_fixture.h"
#include "quads/quads.h"
#include "memory/memory.h"

namespace quadtest {
namespace {

using enginetest::Commands;

class QuadsTest : public enginetest::EngineTest {};

// Bit 0 selects geometry 0x00200005 together with depth source 0, and bit 2 selects render mode
// 0x552230, independently of each other.
TEST_F(QuadsTest, TheFourCommandsByFlags) {
    struct Case {
        uint32_t flags, geometry, depth_source, render_mode;
    };
    // The last case, 0x1FA, sets many bits but neither bit 0 nor bit 2, so it must give the same
    // commands as flags 0.
    for (const Case c : {Case{0, 0x00200004, 4, 0x504A50}, Case{5, 0x00200005, 0, 0x552230},
                         Case{2, 0x00200004, 4, 0x504A50}, Case{1, 0x00200005, 0, 0x504A50},
                         Case{4, 0x00200004, 4, 0x552230}, Case{0x1FA, 0x00200004, 4, 0x504A50}}) {
        SCOPED_TRACE(c.flags);
        const uint32_t gfx = 0x80400000;
        // Four commands of 8 bytes each put the returned pointer 32 further on.
        EXPECT_EQ(kit::call(game::QuadDrawModes, gfx, c.flags).u32(), gfx + 32);
        EXPECT_EQ(enginetest::commands(gfx, 4), (Commands{{0xDE000000, 0x800DFCC0},
                                                          {0xD9FFFFFF, c.geometry},
                                                          {0xE2001D00, c.depth_source},
                                                          {0xE200001C, c.render_mode}}));
    }
}

TEST_F(QuadsTest, TheQuadEntryPointChainsModesTexturesAndGeometry) {
    // The doubles advance by different amounts, 16 and 24, so the sum below holds only if each
    // stage starts from the pointer the last one returned.
    rec().at(game::fn::func_8004C438, "QuadTextures", 2, [](uint8_t*, recomp_context* ctx) { return kit::arg_u32(ctx, 0) + 16; });
    rec().at(game::fn::DrawMarkerQuad, "QuadGeometry", 5, [](uint8_t*, recomp_context* ctx) { return kit::arg_u32(ctx, 0) + 24; });
    const uint32_t gfx = 0x80400000;
    EXPECT_EQ(kit::call(game::func_8004CE10, gfx, 0x80500000, 11, 22, 33, 5).u32(), gfx + 32 + 16 + 24);
    // Offset 12 is the second word of the second command; its value shows that the final argument,
    // 5, arrived as the flags.
    EXPECT_EQ(kit::r32(gfx + 12), 0x00200005u);
    ASSERT_EQ(rec().calls().size(), 2u);
    EXPECT_EQ(rec().calls()[0].args, (std::vector<uint32_t>{gfx + 32, 0x80500000}));
    EXPECT_EQ(rec().calls()[1].args, (std::vector<uint32_t>{gfx + 48, 0x80500000, 11, 22, 33}));
}

}  // namespace
}  // namespace quadtest
