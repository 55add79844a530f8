// Memory layout, the mode-change gate, the fill helpers and the graphics tasks.
#include "game/engine_fixture.h"
#include "heap/heap.h"
#include "video/hooks.h"
#include "video/video.h"
#include "memory/memory.h"

namespace {
using namespace enginetest;
namespace gfx = game::gfx;

// Gives the video tests a ready screen state in game memory. Hooks outlive a single call, so they
// are cleared after each test, before the base fixture is torn down; one left set would change the
// results of the next test.
class VideoTest : public EngineTest {
protected:
    void TearDown() override {
        game::hooks::reset();
        EngineTest::TearDown();
    }
    // A current screen of w x h at `depth` bits with the frame buffers and depth buffer set.
    static void screen(uint16_t w, uint16_t h, uint8_t depth = 16) {
        kit::w16(game::mem::gfx_width, w);
        kit::w16(game::mem::gfx_height, h);
        // The request equals the current mode, so no mode change is pending until a test alters
        // one of these fields.
        kit::w16(game::mem::gfx_req_width, w);
        kit::w16(game::mem::gfx_req_height, h);
        kit::w8(game::mem::gfx_depth, depth);
        kit::w8(game::mem::gfx_req_depth, depth);
        kit::w32(game::mem::gfx_frame_buffer, 0x80600000);
        kit::w32(game::mem::gfx_frame_buffer + 4, 0x80700000);
        kit::w32(game::mem::gfx_depth_buffer, 0x800F0EC0);
        // Every scale divisor of the game's data: 320 across, 240 down.
        for (uint32_t a : {game::mem::gfx_fill_screen_w0, game::mem::gfx_fill_mode_w0, game::mem::gfx_fill_rgba_w0, game::mem::gfx_fill_depth_w0}) kit::wf32(a, 320.0f);
        // Rectangles are given in 320 x 240 units and scaled by screen size over divisor: 640 /
        // 320 = 2 on a double-size screen, 1 on the normal one.
        for (uint32_t a : {game::mem::gfx_fill_screen_h0, game::mem::gfx_fill_mode_h0, game::mem::gfx_fill_rgba_h0, game::mem::gfx_fill_depth_h0}) kit::wf32(a, 240.0f);
    }
};

TEST_F(VideoTest, MemoryRecordFor8MiBRaisedTo15AndFor4MiB) {
    struct Case {
        uint32_t reported;
        bool hook;
        uint32_t after, heap, heap_size, fb0, fb1, buffer;
        uint16_t large;
    };
    // The program's end, 0x80000400 + 0xF0AA0 = 0x800F0EA0, is rounded up to a multiple of 64,
    // giving 0x800F0EC0. One buffer's space follows it, then the heap, which runs up to two frame
    // buffers at the top of memory. For 15 MiB that is 0x80F00000 - 2 x 307200 = 0x80E6A000, and
    // the heap size is the distance from 0x8013BEC0 to there.
    const Case cases[] = {
        // 8 MiB reported, the edition's hook makes it 15 MiB.
        {0x800000, true, 0x800F0EC0, 0x8013BEC0, 0xD2E140, 0x80E6A000, 0x80EB5000, 307200, 1},
        // Exactly 4 MiB, no hook: small buffers, no large-memory flag.
        {0x400000, false, 0x800F0EC0, 0x800F0EC0 + 153600, 0x80400000 - 2 * 153600 - (0x800F0EC0 + 153600),
         0x80400000 - 2 * 153600, 0x80400000 - 153600, 153600, 0},
    };
    for (const Case& c : cases) {
        kit::reset();
        kit::Recorder r;
        const uint32_t reported = c.reported;
        // This double stands in for the system's memory size query and is the only source of the
        // reported size.
        r.at(0x800B90A0, "osGetMemSize", 0, [reported](uint8_t*, recomp_context*) { return reported; });
        game::hooks::reset();
        // The hook only ever raises the size: 0x800000 becomes 0xF00000, and anything larger than
        // 15 MiB passes unchanged.
        if (c.hook) game::hooks::set(game::hooks::video::memory_size, [](uint32_t s) { return s > 0xF00000u ? s : 0xF00000u; });
        kit::call(game::SetupMemory, 0x80000400u, 0xF0AA0u);
        EXPECT_EQ(kit::r32(game::mem::memlayout_record), 0x80000400u);
        EXPECT_EQ(kit::r32(game::mem::after_program), c.after);
        EXPECT_EQ(kit::r32(game::mem::heap_start), c.heap);
        EXPECT_EQ(kit::r32(game::mem::heap_size), c.heap_size);
        EXPECT_EQ(kit::r32(game::mem::frame_buffer0), c.fb0);
        EXPECT_EQ(kit::r32(game::mem::frame_buffer1), c.fb1);
        EXPECT_EQ(kit::r32(game::mem::buffer_size), c.buffer);
        EXPECT_EQ(kit::r32(game::mem::fb_size), c.buffer);
        EXPECT_EQ(kit::r32(game::mem::program_size), 0xF0AA0u);
        EXPECT_EQ(kit::r16(game::mem::streaming_hold), c.large);
    }
}

// ApplyVideoModeChange returns 1 when a new frame may start. The allowance depends on whether the
// requested mode differs from the current one: up to one frame may be in flight without a change,
// none with one.
TEST_F(VideoTest, ModeChangeGateWaitsForFramesInFlight) {
    screen(320, 240);
    rec().at(0x800C8630, "swap", 1);
    rec().at(0x800C8470, "set_mode", 1);
    rec().at(0x800C84C0, "features", 1);
    // Same mode: a frame may start while fewer than two are in flight.
    for (uint8_t n : {0, 1, 2}) {
        kit::w8(game::mem::gfx_in_flight, n);
        EXPECT_EQ(kit::call(game::ApplyVideoModeChange).u32(), n < 2 ? 1u : 0u) << int(n);
    }
    EXPECT_TRUE(rec().calls().empty());
    // A pending request with one frame in flight: refused, nothing changes.
    kit::w16(game::mem::gfx_req_width, 512);
    // One frame in flight was acceptable a moment ago; only the pending width change makes it a
    // reason to refuse.
    kit::w8(game::mem::gfx_in_flight, 1);
    EXPECT_EQ(kit::call(game::ApplyVideoModeChange).u32(), 0u);
    EXPECT_EQ(kit::r16(game::mem::gfx_width), 320);
    EXPECT_TRUE(rec().calls().empty());
    // With none in flight the video set-up runs and the request becomes current.
    kit::w8(game::mem::gfx_in_flight, 0);
    // The set-up reads the TV type from this word, and type 1 is one it has modes for.
    kit::w32(0x80000300, 1);
    EXPECT_EQ(kit::call(game::ApplyVideoModeChange).u32(), 1u);
    EXPECT_EQ(kit::r16(game::mem::gfx_width), 512);
    EXPECT_EQ(rec().names(), (std::vector<std::string>{"swap", "set_mode", "features"}));
    // A width of 512 uses the custom mode record instead of one of the fixed records that the
    // 320-wide screen selects.
    EXPECT_EQ(rec().calls_of("set_mode")[0].args[0], game::mem::gfx_custom_mode);
    EXPECT_EQ(rec().calls_of("features")[0].args[0], 0x62u);
    // Viewport scale and translation: (512 x 2, 240 x 2, 511, 0).
    for (uint32_t half : {0u, 8u}) {
        // Scale and translation are in quarter pixels and measure half the screen, so 512 / 2 x 4
        // = 1024 and 240 / 2 x 4 = 480. The two halves of the viewport are 8 bytes apart and hold
        // the same values.
        EXPECT_EQ(kit::rs16(game::mem::gfx_viewport + half), 1024);
        EXPECT_EQ(kit::rs16(game::mem::gfx_viewport + half + 2), 480);
        EXPECT_EQ(kit::rs16(game::mem::gfx_viewport + half + 4), 511);
    }
}

// Calls the set-up directly, without the gate. For each known TV type the 32-bit record lies 0x140
// bytes after the 16-bit one.
TEST_F(VideoTest, SetupChoosesTheVideoModeByTvTypeAndDepth) {
    screen(320, 240);
    rec().at(0x800C8630, "swap", 1);
    rec().at(0x800C8470, "set_mode", 1);
    rec().at(0x800C84C0, "features", 1);
    const struct {
        uint32_t tv;
        uint8_t depth;
        uint32_t mode;  // 0: none set
    } cases[] = {{1, 16, 0x800E5380}, {1, 32, 0x800E54C0}, {0, 16, 0x800E57E0},
                 {0, 32, 0x800E5920}, {2, 16, 0x800E5C40}, {2, 32, 0x800E5D80}, {3, 16, 0}};
    for (const auto& c : cases) {
        // Dropping the earlier calls matters for type 3: a set_mode left over from the case before
        // would look like a mode being chosen.
        rec().clear();
        kit::w32(0x80000300, c.tv);
        kit::w8(game::mem::gfx_req_depth, c.depth);
        kit::call(game::func_800058B0);
        const auto modes = rec().calls_of("set_mode");
        if (c.mode == 0)
            EXPECT_TRUE(modes.empty());
        else
            EXPECT_EQ(modes.at(0).args[0], c.mode) << c.tv << " " << int(c.depth);
        // The requested depth becomes current even for type 3, where no mode is set.
        EXPECT_EQ(kit::r8(game::mem::gfx_depth), c.depth);
    }
}

TEST_F(VideoTest, ScreenModeRequestsAlwaysGive320x240x16) {
    // The arguments have no influence on the request: the first case differs from the result in
    // width, the second in depth alone and the third in all three.
    for (auto [w, h, d] : {std::tuple{512, 240, 16}, {320, 240, 32}, {640, 480, 32}}) {
        kit::call(game::SetScreenMode, w, h, d);
        EXPECT_EQ(kit::r16(game::mem::gfx_req_width), 320);
        EXPECT_EQ(kit::r16(game::mem::gfx_req_height), 240);
        EXPECT_EQ(kit::r8(game::mem::gfx_req_depth), 16);
    }
}

// Golden words: the fill-mode helpers' commands as the encoding defines them.
TEST_F(VideoTest, FillHelpersWriteTheirCommandWords) {
    screen(320, 240);
    const uint32_t dl = kit::alloc(256);
    // Each helper returns the address just past its output, so calls can be chained; three
    // commands of 8 bytes make 24.
    EXPECT_EQ(kit::call(game::func_80005FBC, dl).u32(), dl + 24);
    EXPECT_EQ(commands(dl, 3), (Commands{{0xE7000000, 0}, {0xE3000A01, 0x00300000}, {0xE200001C, 0}}));
    // This helper clears the 0x00300000 bits that func_80005FBC set, which takes the pipeline out
    // of fill mode again.
    EXPECT_EQ(kit::call(game::func_800061D8, dl).u32(), dl + 24);
    EXPECT_EQ(commands(dl, 3), (Commands{{0xE7000000, 0}, {0xE3000A01, 0}, {0xE200001C, 0x00552078}}));

    // Rectangle (10, 20)-(100, 50), colour (255, 128, 64, 1) at 16 bits:
    // c = 0xF800 | 0x400 | 0x10 | 1 = 0xFC11; lower right (99, 49), upper left (10, 20).
    EXPECT_EQ(kit::call(game::func_80006004, dl, 10, 20, 100, 50, 255, 128, 64, 1).u32(), dl + 24);
    // Corners are in quarter pixels, x from bit 12 and y from bit 0, and the lower right is
    // inclusive. So 99 x 4 = 0x18C and 49 x 4 = 0xC4 give 0xF618C0C4. A 16-bit colour appears
    // twice because one fill word covers two pixels.
    EXPECT_EQ(commands(dl, 3), (Commands{{0xE7000000, 0},
                                         {0xF7000000, 0xFC11FC11},
                                         {0xF6000000 | (99u << 14) | (49u * 4), (10u << 14) | (20u << 2)}}));
    kit::w8(game::mem::gfx_depth, 32);
    kit::call(game::func_80006004, dl, 0, 0, 0, 0, 0x12, 0x34, 0x56, 0x78);
    // Corners at 0 encode as 0, colour packs 8-8-8-8.
    EXPECT_EQ(commands(dl, 3)[1], std::make_pair(0xF7000000u, 0x12345678u));
    // The one-pixel step back for the inclusive corner must not be taken from 0, since -1 would
    // spill set bits over the rest of the command.
    EXPECT_EQ(commands(dl, 3)[2], std::make_pair(0xF6000000u, 0u));
    kit::w8(game::mem::gfx_depth, 16);

    // This one takes a fill word that is already packed and writes it unchanged. It emits the
    // three mode commands of func_80005FBC itself, so the caller need not set fill mode first.
    EXPECT_EQ(kit::call(game::func_80005E2C, dl, 0, 0, 320, 240, 0xDEADBEEFu).u32(), dl + 40);
    EXPECT_EQ(commands(dl, 5), (Commands{{0xE7000000, 0},
                                         {0xE3000A01, 0x00300000},
                                         {0xE200001C, 0},
                                         {0xF7000000, 0xDEADBEEF},
                                         {0xF6000000 | (319u << 14) | (239u * 4), 0}}));
}

TEST_F(VideoTest, FillRectClearsTheDepthBufferOnADoubleSizeScreen) {
    screen(640, 480);
    // Frame index 1 means the second frame buffer, 0x80700000, is the one drawn to, and the last
    // command must name it.
    kit::w8(game::mem::gfx_frame_index, 1);
    const uint32_t dl = kit::alloc(256);
    EXPECT_EQ(kit::call(game::FillRect, dl, 0, 0, 320, 240).u32(), dl + 64);
    // The colour image is pointed at the depth buffer, filled, and then pointed back at the frame
    // buffer. Without the last command, later drawing would land in the depth buffer. The second
    // sync lets the fill finish before the switch. Scaling by 2 turns the corner (320, 240) into
    // (640, 480), or (639, 479) inclusive.
    EXPECT_EQ(commands(dl, 8), (Commands{{0xE7000000, 0},
                                         {0xE3000A01, 0x00300000},
                                         {0xE200001C, 0},
                                         {0xFF100000 | 639, 0x800F0EC0},
                                         {0xF7000000, 0xFFFCFFFC},
                                         {0xF6000000 | (639u << 14) | (479u * 4), 0},
                                         {0xE7000000, 0},
                                         {0xFF100000 | 639, 0x80700000}}));
}

TEST_F(VideoTest, FillScreenWholeScreenAndDepths) {
    screen(320, 240);
    const uint32_t dl = kit::alloc(64);
    EXPECT_EQ(kit::call(game::FillScreen, dl, 0, 0, 320, 240, 0xFF, 0x0F, 0x08, 1).u32(), dl + 40);
    // 5-5-5-1 from the top five bits: 0xF800 | 0x0040 | 0x0002 | 1 = 0xF843.
    EXPECT_EQ(commands(dl, 5), (Commands{{0xE7000000, 0},
                                         {0xE3000A01, 0x00300000},
                                         {0xE200001C, 0},
                                         {0xF7000000, 0xF843F843},
                                         {0xF64FC3BC, 0}}));
    kit::w8(game::mem::gfx_depth, 32);
    // At 32 bits the four channels fill one word unreduced, so even values below 8, which the
    // 16-bit packing would drop to 0, survive.
    kit::call(game::FillScreen, dl, 0, 0, 320, 240, 1, 2, 3, 4);
    EXPECT_EQ(commands(dl, 5)[3], std::make_pair(0xF7000000u, 0x01020304u));
}

TEST_F(VideoTest, GfxTasksAlternateBuffersAndMessages) {
    screen(320, 240);
    kit::w32(game::mem::gfx_dl_buffer, 0x80300000);
    kit::w32(game::mem::gfx_dl_buffer + 4, 0x80340000);
    kit::w32(game::mem::gfx_sp_stack, 0x80380000);
    kit::w32(game::mem::gfx_yield, 0x80381000);
    kit::w32(game::mem::gfx_rdp_output, 0x80382000);
    const uint32_t queue = 0x800DAE70;
    // Three builds go through both buffers and come back to the first, which shows that its task
    // record is filled in again.
    for (int n = 0; n < 3; n++) {
        const uint32_t i = n % 2;
        const uint32_t buffer = i ? 0x80340000 : 0x80300000;
        const uint32_t end = buffer + (n == 2 ? 409600 : 0x100);
        const uint32_t t = kit::call(game::BuildGfxTask, end, queue).u32();
        // The rest of the loop reads through t, so a wrong address has to end the test here.
        ASSERT_EQ(t, game::mem::gfx_tasks + 104 * i);
        // A record is 26 words, or 104 bytes. The parts that follow the frame index are the frame
        // buffer, the list's start and length, and the message. The RDP output area is given by
        // its start and end, whereas the stack and yield areas are given by start and size.
        const uint32_t expect[26] = {0, 0, 0x63, i ? 0x80700000u : 0x80600000u, 1, 0, 0x80000470, 208, 0x80001360,
                                     4096, 0x800D7520, 2048, 0x80380000, 1024, 0x80382000, 0x80383000, buffer,
                                     end - buffer, 0x80381000, 3072, queue, game::mem::gfx_messages + 8 * i, 0, 0, 0, 0};
        for (uint32_t w = 0; w < 26; w++) EXPECT_EQ(kit::r32(t + 4 * w), expect[w]) << "task " << n << " word " << w;
        EXPECT_EQ(kit::r32(game::mem::gfx_messages + 8 * i + 4), t);
        // Building a task flips the index, so the next list and frame buffer are the other pair.
        EXPECT_EQ(kit::r8(game::mem::gfx_frame_index), i ^ 1);
        // The builder only counts up. This is the same counter ApplyVideoModeChange checks before
        // it lets a frame start.
        EXPECT_EQ(kit::r8(game::mem::gfx_in_flight), n + 1);
    }
}

TEST_F(VideoTest, SetupDisplayListsBuildsTheRecordAndFont) {
    kit::w32(0x800E3D90, 0);
    // The heap has to exist first, because SetupDisplayLists takes its display list buffers from
    // it.
    kit::call(game::HeapInit, 0x80200000u, 0x200000u);
    kit::w32(game::mem::memory_size, 0xF00000);
    kit::w32(game::mem::after_program, 0x800F0EC0);
    kit::w32(game::mem::frame_buffer0, 0x80E6A000);
    kit::w32(game::mem::frame_buffer1, 0x80EB5000);
    kit::w32(game::mem::buffer_size, 307200);
    kit::w32(game::mem::fb_size, 307200);
    kit::w32(0x80000300, 1);
    // Each source word carries its own offset, so a word in the custom record shows whether it was
    // copied, as 0x1004 at offset 4, or replaced.
    for (uint32_t i = 0; i < 80; i += 4) kit::w32(0x800E5380 + i, 0x1000 + i);
    // Glyph 0 ('!' is glyph 1): row 0 with bits 8..1 patterns.
    kit::w8(0x800D7B80 + 8 * 1 + 0, 0xAA);  // bits 7, 5, 3, 1: pixels 1, 3, 5, 7
    kit::w8(0x800D7B80 + 8 * 1 + 1, 0x01);  // bit 0 is never shown
    rec().at(0x800C8630, "swap", 1);
    rec().at(0x800C8470, "set_mode", 1);
    rec().at(0x800C84C0, "features", 1);
    // The hook receives the default size of 204800 and doubles it. Any other input returns 1, so a
    // wrong default would show in gfx_dl_size.
    game::hooks::set(game::hooks::video::display_list_size, [](uint32_t s) { return s == 204800u ? 409600u : 1u; });
    kit::call(game::SetupDisplayLists, 0x800DAA00u);
    EXPECT_EQ(kit::r32(game::mem::gfx_record), 0x800DAA00u);
    EXPECT_EQ(kit::r32(game::mem::gfx_dl_size), 409600u);
    EXPECT_EQ(kit::r32(game::mem::gfx_dl_buffer + 4) - kit::r32(game::mem::gfx_dl_buffer), 409600u + 8);  // heap blocks side by side
    EXPECT_EQ(kit::r32(game::mem::gfx_frame_buffer), 0x80E6A000u);
    EXPECT_EQ(kit::r32(game::mem::gfx_depth_buffer), 0x800F0EC0u);
    EXPECT_EQ(kit::r16(game::mem::gfx_messages), 2);
    EXPECT_EQ(kit::r16(game::mem::gfx_messages + 8), 2);
    EXPECT_EQ(kit::r32(game::mem::gfx_custom_mode + 0x04), 0x1004u);
    EXPECT_EQ(kit::r32(game::mem::gfx_custom_mode + 0x08), 512u);
    // The horizontal scale is 512 / 640 in 1/1024ths: 819.2, cut to 819 = 0x333. The 1024 checked
    // next is one line of 512 pixels at 2 bytes.
    EXPECT_EQ(kit::r32(game::mem::gfx_custom_mode + 0x20), 0x333u);
    EXPECT_EQ(kit::r32(game::mem::gfx_custom_mode + 0x28), 1024u);
    // The font is expanded to 4 bits a pixel, so a glyph of 8 x 8 takes 32 bytes and glyph 1
    // starts at offset 32. Pixel p comes from bit 8 - p: pixel 0 has no bit and stays 0, and pixel
    // 1 takes bit 7, which makes the first byte 0x0F.
    const uint32_t font = kit::r32(game::mem::gfx_font);
    EXPECT_EQ(kit::r8(font + 32), 0x0Fu);     // pixels 0, 1 of glyph 1 row 0
    EXPECT_EQ(kit::r8(font + 33), 0x0Fu);
    EXPECT_EQ(kit::r32(font + 36), 0u);       // row 1: bit 0 not shown
    EXPECT_EQ(kit::r32(kit::r32(game::mem::gfx_white) + 60), 0xFFFFFFFFu);
    EXPECT_EQ(kit::r16(game::mem::gfx_width), 320);
    EXPECT_EQ(kit::r8(game::mem::gfx_depth), 16);
    // A TV type the game does not know stops it.
    kit::w32(0x80000300, 3);
    // Here an unknown TV type is fatal, while func_800058B0 with the same type merely sets no
    // mode.
    EXPECT_TRUE(kit::crashed([] { kit::call(game::SetupDisplayLists, 0x800DAA00u); }).has_value());
}

}  // namespace
