// The rasteriser's registers, stacks, image addresses and scissor alignment.
#include "renderer/gbi/rsp_fixture.h"

namespace gbitest {
namespace {

using namespace Prism;

using RdpTest = RspTest;

TEST_F(RdpTest, ResetGivesTheWholeAddressableScissor) {
    // Mode, rectangle and combine stack are all moved off their starting values first, so the
    // checks below can only pass if reset really restores them.
    rdp().setScissor(1, 4, 8, 12, 16);
    rdp().pushCombine();
    rdp().reset();
    // Scissor edges are in quarter pixels: 8192 is 2048 pixels.
    EXPECT_EQ(rdp().topScissor(), FixedRect(0, 0, 8192, 8192));
    EXPECT_FALSE(rdp().topScissor().isEmpty());
    EXPECT_EQ(rdp().scissorMode[0], 0);
    EXPECT_EQ(rdp().combineStackSize, 1);
    // 2048 means no origin: movedFromOrigin(100, 2048), checked further down, returns its input
    // unchanged.
    EXPECT_EQ(rdp().scissorOriginLeft[0], 2048);
    EXPECT_EQ(rdp().scissorAlign.maxX, INT32_MAX);
}

TEST_F(RdpTest, StacksStopAtSixteenLevelsAndOneLevel) {
    struct Stack {
        const char* name;
        void (*push)(RDP&);
        void (*pop)(RDP&);
        // A pointer to member lets one loop read the level count of every stack in the table.
        const int32_t RDP::*size;
        // A bit number, not a mask: the checks shift 1 by it.
        uint32_t attribute;
    } stacks[] = {
        {"combine", [](RDP& r) { r.pushCombine(); }, [](RDP& r) { r.popCombine(); }, &RDP::combineStackSize,
         DrawAttributeCombine},
        {"environment", [](RDP& r) { r.pushEnvColor(); }, [](RDP& r) { r.popEnvColor(); }, &RDP::envColorStackSize,
         DrawAttributeEnvColor},
        {"primitive", [](RDP& r) { r.pushPrimColor(); }, [](RDP& r) { r.popPrimColor(); }, &RDP::primColorStackSize,
         DrawAttributePrimColor},
        {"blend", [](RDP& r) { r.pushBlendColor(); }, [](RDP& r) { r.popBlendColor(); }, &RDP::blendColorStackSize,
         DrawAttributeBlendColor},
        {"fog", [](RDP& r) { r.pushFogColor(); }, [](RDP& r) { r.popFogColor(); }, &RDP::fogColorStackSize,
         DrawAttributeFogColor},
        {"fill", [](RDP& r) { r.pushFillColor(); }, [](RDP& r) { r.popFillColor(); }, &RDP::fillColorStackSize,
         DrawAttributeFillColor},
        {"scissor", [](RDP& r) { r.pushScissor(); }, [](RDP& r) { r.popScissor(); }, &RDP::scissorStackSize,
         DrawAttributeScissor},
    };
    for (const Stack& s : stacks) {
        SCOPED_TRACE(s.name);
        // The previous stack's pops left their bit set.
        state->drawAttributeChanges = 0;
        // Four pushes more than fit; they must be dropped without moving the size past 16.
        for (int i = 0; i < 20; i++) s.push(rdp());
        EXPECT_EQ(rdp().*s.size, 16);
        EXPECT_EQ(state->drawAttributeChanges, 0u);  // pushes mark nothing
        // Fifteen pops take 16 levels to 1. Had the four refused pushes been counted, 5 would
        // remain.
        for (int i = 0; i < 15; i++) s.pop(rdp());
        EXPECT_EQ(rdp().*s.size, 1);
        EXPECT_EQ(state->drawAttributeChanges, 1u << s.attribute);
        // Cleared again so that the next check sees only the pop at the bottom level, which must
        // neither empty the stack nor mark a change.
        state->drawAttributeChanges = 0;
        s.pop(rdp());
        EXPECT_EQ(rdp().*s.size, 1);
        EXPECT_EQ(state->drawAttributeChanges, 0u);
    }

    // A pushed level starts as a copy of the one below and pops back to it.
    rdp().setPrimColor(64, 8, 0x80808080);
    // 64 / 256 and 8 / 32 both come to 0.25, the value expected in x and y of the LOD.
    rdp().pushPrimColor();
    EXPECT_EQ(rdp().topPrimLOD().x, 0.25f);
    // Overwrites only the pushed level; the pop must bring back the earlier colour and LOD
    // together.
    rdp().setPrimColor(0, 0, 0xFFFFFFFF);
    rdp().popPrimColor();
    EXPECT_EQ(rdp().topPrimColor().x, 128 / 255.0f);
    EXPECT_EQ(rdp().topPrimLOD().y, 0.25f);
}

TEST_F(RdpTest, ImageAddressesKeepBit24OnlyWithExtendedAddressing) {
    // The extended flag alone does not keep bit 24. 0x81100000 keeps it and becomes 0x01100000,
    // while 0x01100000 and 0x7F123456, whose top bit is clear, lose it even with the flag on.
    struct Case {
        uint32_t address;
        bool extended;
        uint32_t expected;
    } cases[] = {
        {0x81100000, false, 0x00100000}, {0x81100000, true, 0x01100000},
        {0x01100000, false, 0x00100000}, {0x01100000, true, 0x00100000},
        {0x7F123456, true, 0x00123456},
    };
    for (const Case& c : cases) {
        state->setExtendedAddressing(c.extended);
        rdp().setColorImage(0, 2, 320, c.address);
        rdp().setDepthImage(c.address);
        rdp().setTextureImage(0, 2, 32, c.address);
        EXPECT_EQ(rdp().colorImage.address, c.expected) << std::hex << c.address << c.extended;
        EXPECT_EQ(rdp().depthImageAddress, c.expected);
        EXPECT_EQ(rdp().texture.address, c.expected);
    }
    // Through the geometry state the address is translated by its segment first.
    state->setExtendedAddressing(false);
    // The address's second-highest hex digit picks segment 2, and its offset 0x10 is added to the
    // base: 0x00200000 + 0x10.
    rsp().setSegment(2, 0x00200000);
    rsp().setColorImage(0, 2, 320, 0x02000010);
    EXPECT_EQ(rdp().colorImage.address, 0x00200010u);
}

TEST_F(RdpTest, OnlyARealChangeOfColourOrDepthImageOpensANewPair) {
    rdp().setColorImage(0, 2, 320, 0x100000);
    // Cleared by hand, so that the repeated call is judged alone.
    rdp().colorImageChanged = false;
    rdp().setColorImage(0, 2, 320, 0x100000);
    EXPECT_FALSE(rdp().colorImageChanged);
    // One pixel of width is enough, with the same address and format.
    rdp().setColorImage(0, 2, 321, 0x100000);
    EXPECT_TRUE(rdp().colorImageChanged);
    // No depth image was set before in this test, so address 0 must count as no change.
    rdp().setDepthImage(0);
    EXPECT_FALSE(rdp().depthImageChanged);
}

TEST_F(RdpTest, ScissorsAlignToTheImageAndClampToTheBounds) {
    // The 320-pixel width is what the right-hand origins below are measured against.
    rdp().setColorImage(0, 2, 320, 0x100000);
    AlignmentRecord bounded;
    bounded.minX = 0;
    bounded.minY = 0;
    bounded.maxX = 400;
    // Below the scissor's 240 there is nothing to cut, so only maxX shows in the result.
    bounded.maxY = 300;
    AlignmentRecord crossed;
    // The minimum is applied before the maximum: 0 and 800 become 500 and 800, then both are cut
    // to 100. The other order would give 500.
    crossed.minX = 500;
    crossed.maxX = 100;
    AlignmentRecord right;
    right.originRight = 1024;  // the image's full width: 320 pixels, 1280 quarter pixels
    right.offsetRight = -8;
    right.offsetTop = 4;
    struct Case {
        const char* name;
        AlignmentRecord align;
        FixedRect expected;
    } cases[] = {
        {"bounds cut the right edge", bounded, FixedRect(0, 0, 400, 240)},
        {"crossed bounds give every x the upper bound", crossed, FixedRect(100, 0, 100, 240)},
        {"right edge from the image's right side", right, FixedRect(0, 4, 800 + 1280 - 8, 240)},
        {"no alignment", AlignmentRecord(), FixedRect(0, 0, 800, 240)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rdp().setScissorAlign(c.align);
        rdp().setScissor(2, 0, 0, 800, 240);
        EXPECT_EQ(rdp().topScissor(), c.expected);
        EXPECT_EQ(rdp().scissorMode[0], 2);
        EXPECT_EQ(rdp().scissorOriginRight[0], c.align.originRight);
        // The record stored above is still in force, so an equal result also shows that the two
        // are not added up: the third case would otherwise move its top edge by 4 twice, to 8.
        rdp().setScissorAligned(1, 0, 0, 800, 240, c.align);
        EXPECT_EQ(rdp().topScissor(), c.expected);
    }
    // Extended alignment never outlives the frame.
    rdp().resetExtended();
    EXPECT_EQ(rdp().scissorAlign.originRight, 2048);
    // 512 of 1024 is half the image's width: 1280 / 2 = 640 quarter pixels. The colour image must
    // still be set for this.
    EXPECT_EQ(rdp().movedFromOrigin(100, 512), 100 + 640);
    EXPECT_EQ(rdp().movedFromOrigin(100, 2048), 100);
}

TEST_F(RdpTest, ColourRegistersConvertEachChannelExactly) {
    // The bytes run red, green, blue, alpha from the top: 0x01, 0xFF, 0x7F, 0x00. The floats are
    // compared without tolerance, so the rounding must match too.
    rdp().setEnvColor(0x01FF7F00);
    EXPECT_EQ(rdp().topEnvColor().x, 1 / 255.0f);
    EXPECT_EQ(rdp().topEnvColor().y, 1.0f);
    EXPECT_EQ(rdp().topEnvColor().z, 127 / 255.0f);
    EXPECT_EQ(rdp().topEnvColor().w, 0.0f);
    // A marker value in a component that setPrimColor must leave alone.
    rdp().primLOD[0].z = 9.0f;
    rdp().setPrimColor(255, 31, 0);
    EXPECT_EQ(rdp().topPrimLOD().z, 9.0f);  // only x and y are the LOD's
    rdp().setPrimDepth(0xFFFF, 0xFFFF);
    // Depth loses its top bit, 0xFFFF becoming 32767, while y keeps all sixteen. The products with
    // a reciprocal are spelled out because a plain quotient could round differently.
    EXPECT_EQ(rdp().topPrimDepth().x, 32767 * (1.0f / 32767.0f));
    EXPECT_EQ(rdp().topPrimDepth().y, 65535 * (1.0f / 65535.0f));
    rdp().setKeyGB(255, 0, 0, 0, 255, 0);
    EXPECT_EQ(rdp().keyCenter.y, 1.0f);
    EXPECT_EQ(rdp().keyScale.z, 1.0f);
    EXPECT_EQ(rdp().keyCenter.x, 0.0f);  // red untouched
    // The last six arguments all differ, so swapped fields would show: cms takes the second of
    // them and shifts the last.
    rdp().setTile(3, 2, 1, 4, 256, 5, 1, 2, 3, 4, 5, 6);
    rdp().setTileSize(3, 0, 0, 124, 60);
    EXPECT_EQ(rdp().tiles[3].tmem, 256);
    EXPECT_EQ(rdp().tiles[3].cms, 2);
    EXPECT_EQ(rdp().tiles[3].shifts, 6);
    EXPECT_EQ(rdp().tiles[3].lrs, 124);
    rdp().setTileHashOverride(2, 0xABCDEF);
    rdp().setTileHashOverride(8, 1);  // no tile 8: refused
    EXPECT_EQ(rdp().tileHashOverride[2], 0xABCDEFu);
    // Zero is the value that stands for no override.
    rdp().clearTileHashOverride(2);
    EXPECT_EQ(rdp().tileHashOverride[2], 0u);
}

}  // namespace
}  // namespace gbitest
