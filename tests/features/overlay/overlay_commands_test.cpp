// The overlay's command sequences as the renderer's display-list interpreter reads them: the
// edge prologue switches the extended commands on and anchors rectangles to the right edge,
// the epilogue puts alignment and scissor back, and a picture's rectangle sets up its tiles.
#include <vector>

#include "renderer/gbi/command_fixture.h"
#include "kit.h"
#include "overlay/overlay.h"
#include "video/video.h"
#include "memory/memory.h"

namespace gbitest {
namespace {

using namespace Prism;

class OverlayCommandsTest : public CommandTest {
protected:
    void SetUp() override {
        CommandTest::SetUp();
        use(GBIKindF3DEX2);
        rdp().setColorImage(0, 2, 320, 0x100000);
        kit::reset();
        recomp::mem_u16(kit::rdram(), game::mem::gfx_width) = 320;
        recomp::mem_u16(kit::rdram(), game::mem::gfx_height) = 240;
    }
    // Runs what `emit` appends in console memory, copied into the interpreter's memory image.
    template <typename Emit>
    void run_emitted(Emit emit) {
        constexpr uint32_t at = 0x80300000;
        const uint32_t end = emit(kit::rdram(), at);
        uint32_t to = listAt;
        for (uint32_t a = at; a < end; a += 4, to += 4) words(to, {recomp::mem_u32(kit::rdram(), a)});
        words(to, {uint32_t(endOpcode) << 24, 0});
        interpreter->processDisplayLists(listAt, this->at(listAt));
    }
};

TEST_F(OverlayCommandsTest, PrologueRectangleAndEpilogue) {
    run_emitted([](uint8_t* rdram, uint32_t c) { return morva::edge_prologue(rdram, c, true); });
    EXPECT_EQ(interpreter->extendedOpcode, 0x64);
    EXPECT_EQ(rdp().scissorOriginRight[0], 0x400);
    EXPECT_EQ(rdp().rectAlign.originLeft, 0x400);
    EXPECT_EQ(rdp().rectAlign.originRight, 0x400);
    EXPECT_EQ(rdp().rectAlign.offsetLeft, -1280);

    run_emitted([](uint8_t* rdram, uint32_t c) { return morva::edge_prologue(rdram, c, false); });
    EXPECT_EQ(rdp().rectAlign.originLeft, 0);
    EXPECT_EQ(rdp().rectAlign.originRight, 0);

    run_emitted([](uint8_t* rdram, uint32_t c) {
        return morva::emit_textured_rect(rdram, c, 0x80F00000, 20, 12, -5.0f, 10.0f, 2.0f, 2.0f);
    });
    const TileDescriptor& t0 = rdp().tiles[0];
    EXPECT_EQ(t0.siz, 2);
    EXPECT_EQ(t0.line, 5);
    EXPECT_EQ(t0.lrs, 19 * 4);
    EXPECT_EQ(t0.lrt, 11 * 4);

    run_emitted([](uint8_t* rdram, uint32_t c) { return morva::edge_epilogue(rdram, c); });
    EXPECT_EQ(rdp().rectAlign.originLeft, 0x800);
    EXPECT_EQ(rdp().rectAlign.originRight, 0x800);
    EXPECT_EQ(rdp().topScissor(), FixedRect(0, 0, 320 * 4, 240 * 4));
}

}  // namespace
}  // namespace gbitest
