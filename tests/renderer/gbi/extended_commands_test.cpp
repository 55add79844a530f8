// The renderer's own display-list commands: switching them on with the magic no-op, the
// words the game side emits, and the commands that consume following words.
#include <cstring>

#include "renderer/gbi/command_fixture.h"

namespace gbitest {
namespace {

using namespace Prism;

class ExtendedTest : public CommandTest {
protected:
    void SetUp() override {
        CommandTest::SetUp();
        use(GBIKindF3DEX2);
    }
    static constexpr uint32_t magic = 0xE0525464;  // the F3DEX2 no-op with the magic word
};

TEST_F(ExtendedTest, TheFortyBytesTheGameEmitsEnableTheCommandsAndSetTheAlignment) {
    rdp().setColorImage(0, 2, 320, 0x100000);
    run({magic, 0x10000064,                  // extended commands at opcode 0x64
         0x64000005, 0x01000000, 0, 0x3C0,   // aligned scissor
         0x64000006, 0x00400400, 0xFB000000, 0xFB000000});  // rectangle alignment
    EXPECT_EQ(interpreter->extendedOpcode, 0x64);
    EXPECT_EQ(rdp().scissorMode[0], 0);
    EXPECT_EQ(rdp().scissorOriginLeft[0], 0);
    EXPECT_EQ(rdp().scissorOriginRight[0], 0x400);
    // (0, 0)-(0, 0x3C0), the right edge moved by the full width: 320 x 1024 >> 8 = 1280.
    EXPECT_EQ(rdp().topScissor(), FixedRect(0, 0, 1280, 0x3C0));
    const AlignmentRecord& a = rdp().rectAlign;
    EXPECT_EQ(a.originLeft, 0x400);
    EXPECT_EQ(a.originRight, 0x400);
    EXPECT_EQ(a.offsetLeft, -1280);
    EXPECT_EQ(a.offsetTop, 0);
    EXPECT_EQ(a.offsetRight, -1280);
    EXPECT_EQ(a.offsetBottom, 0);

    run({0x64000006, 0, 0, 0});
    EXPECT_EQ(rdp().rectAlign.originLeft, 0);
    EXPECT_EQ(rdp().rectAlign.originRight, 0);
    EXPECT_EQ(rdp().rectAlign.offsetLeft, 0);
    EXPECT_EQ(rdp().rectAlign.maxX, INT32_MAX);
}

TEST_F(ExtendedTest, TheSwitchCommandsOperations) {
    // op 0 writes 1 at the segmented address; op 1 with 0 leaves the commands off.
    rsp().setSegment(6, 0x20000);
    run({magic, 0x06000010});
    uint32_t written;
    std::memcpy(&written, memory.data() + 0x20010, 4);
    EXPECT_EQ(written, 1u);
    run({magic, 0x10000000});
    EXPECT_EQ(interpreter->extendedOpcode, 0);
    // A plain no-op or an unknown op changes nothing.
    run({0xE0000000, 0x10000064, magic, 0x50000064});
    EXPECT_EQ(interpreter->extendedOpcode, 0);
    // op 2 switches them off again.
    run({magic, 0x10000064, magic, 0x20000000});
    EXPECT_EQ(interpreter->extendedOpcode, 0);

    // op 3 calls: the end of the called list returns after the switch command.
    words(0x9000, {0xDB020000, 24, 0xDF000000, 0});
    run({magic, 0x30009000, 0xDB060018, 0x00123450});
    EXPECT_EQ(rsp().numLights, 1);
    EXPECT_EQ(rsp().segments[6], 0x00123450u);
    // op 4 branches: the end there ends the walk.
    run({magic, 0x40009000, 0xDB060018, 0x00555550});
    EXPECT_EQ(rsp().segments[6], 0x00123450u);
}

TEST_F(ExtendedTest, TheExtendedOpcodeComesBeforeTheSetsOwnCommand) {
    // 0xDB is move word in F3DEX2; with the extended opcode 0xDB it is the dispatcher.
    run({magic, 0x100000DB, 0xDB000009, 0x0000001E});  // id 9: refresh rate 30
    EXPECT_EQ(state->frameOverrides.frameRateOverride, 30);
    EXPECT_EQ(rsp().numLights, 0);
    // Ids above 52 are ignored.
    run({0xDB000035, 0x12345678});
    EXPECT_EQ(state->frameOverrides.frameRateOverride, 30);
}

TEST_F(ExtendedTest, AlignedRectanglesTakeFlipFromBitSevenInsideTheLeftOrigin) {
    // The rectangle (0, 0)-(16, 8) pixels, its left edge moved by the origin (320 x origin
    // >> 8 quarter pixels: 22 for 18, 2 for 2), s = t = 0 and one texel per pixel: flipped,
    // s spans the height and t the width.
    struct Case {
        uint32_t w1;
        uint16_t originLeft;
        float s1, t1;
    };
    const Case cases[] = {
        {0x00000090, 0x12, 8.0f, 10.0f},  // bit 7 set: flipped; 10 whole pixels wide
        {0x00000010, 0x02, 15.0f, 8.0f},  // bit 7 clear: not flipped; 15 pixels wide
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.w1);
        workload.reset();
        buildScene();
        run({magic, 0x10000064, 0x64000002, c.w1, 0x00000000, 0x00400020, 0, 0x04000400});
        ASSERT_EQ(workload.rdpTexcoords.size(), 12u);
        EXPECT_EQ(workload.rdpTexcoords[6], c.s1);
        EXPECT_EQ(workload.rdpTexcoords[7], c.t1);
        EXPECT_EQ(state->drawCall.rectOriginLeft, c.originLeft);
        EXPECT_EQ(state->drawCall.rectOriginRight, 0);
    }
}

TEST_F(ExtendedTest, CommandsWithFollowingWordsAndStackPairs) {
    run({magic, 0x10000064});
    // Id 8: scissor alignment with unsigned clamps; id 50: frame position in quarter pixels.
    run({0x64000008, 0x00002000, 0x00040008, 0xFFF0FFF8, 0x00010002, 0x01400F00, 0x64000032, 0xFFFC0008});
    const AlignmentRecord& s = rdp().scissorAlign;
    EXPECT_EQ(s.originLeft, 0x000);
    EXPECT_EQ(s.originRight, 0x002);
    EXPECT_EQ(s.offsetLeft, 4);
    EXPECT_EQ(s.offsetBottom, -8);
    EXPECT_EQ(s.minX, 1);
    EXPECT_EQ(s.minY, 2);
    EXPECT_EQ(s.maxX, 0x140);
    EXPECT_EQ(s.maxY, 0xF00);
    EXPECT_EQ(state->frameOverrides.framePosition.x, -1.0f);
    EXPECT_EQ(state->frameOverrides.framePosition.y, 2.0f);

    // Push, change, pop of the combine stack; id 52 sets the frame flag.
    rdp().setCombine(0x1111);
    run({0x6400001B, 0, 0xFC000000, 0x2222, 0x6400001C, 0, 0x64000034, 0});
    EXPECT_EQ(rdp().topCombine(), 0x1111u);
    EXPECT_EQ(state->frameOverrides.frameFlag, 1);

    // Id 12: a matrix group pushed with its settings from w2.
    run({0x6400000C, 0x000000AB, (1u << 0) | (3u << 3) | (1u << 19), 0});
    EXPECT_EQ(rsp().modelViewGroupStackSize, 2);
    EXPECT_EQ(rsp().modelViewGroups[1].id, 0xABu);
    EXPECT_EQ(rsp().modelViewGroups[1].position, 3);
    EXPECT_EQ(rsp().modelViewGroups[1].editable, 1);
}

TEST_F(ExtendedTest, VertexArrayIndicesPastTheTwoArraysAreRefused) {
    run({magic, 0x10000064});
    for (uint32_t index = 0; index < 16; index++) {
        SCOPED_TRACE(index);
        const RSP::VertexArray before[2] = {rsp().vertexArrays[0], rsp().vertexArrays[1]};
        run({0x64000031, 1u | (index << 1), 0x00001000, 0x00002000});
        for (uint32_t i = 0; i < 2; i++) {
            const bool changed = rsp().vertexArrays[i].enabled != before[i].enabled;
            EXPECT_EQ(changed, i == index && index < 2) << i;
        }
        rsp().vertexArrays[0] = RSP::VertexArray();
        rsp().vertexArrays[1] = RSP::VertexArray();
    }
}

TEST_F(ExtendedTest, AFollowingWordOutsideTheImageEndsTheWalk) {
    run({magic, 0x10000064});
    // The last command of the image consumes a following word that is not there.
    const uint32_t last = memorySize - 8;
    words(last, {0x64000006, 0x00400400});
    interpreter->processDisplayLists(last, at(last));
    EXPECT_TRUE(state->walkStopped);
    EXPECT_EQ(rdp().rectAlign.originLeft, 2048);
}

}  // namespace
}  // namespace gbitest
