// The program with a stand-in game entry and the digest of a generated image, for
// end-to-end tests of the real start-up order. MORVA_TEST_DIGEST names the original
// variant's digest (hex); MORVA_TEST_ENTRY picks what the stand-in game does:
//   "wait"     marks game frames until the player quits
//   "quit"     quits at once, as the player closing the window would
//   "crash"    writes through a bad address
//   "overflow" recurses until the game thread's stack runs out
//   "freeze"   marks frames for half a second, stops for three seconds, then marks again
//   "vi-picture" shows the 320 x 240 RGBA5551 test pattern (tests/support/rhi) at 0x80200000
//              through the video interface, then marks frames until the player quits
//   "triangle" draws the frame of triangle_frame.h with a graphics task every game frame: an
//              F3DEX2 display list (a green fill, one shade-coloured triangle) into the
//              framebuffer the video interface shows; the microcode is known to the renderer
//              by a signature row this program adds
//   "fair-play" the fair-play rules screen opened over a stand-in title (a plain fill) and drawn
//              every game frame with the real menu kit into an F3DEX2 list of the same task as
//              "triangle"; the font is a placeholder whose glyphs are solid boxes of the text's
//              colour, the interface pictures solid rectangles of one colour each (fairplay_standin.h)
//   "overlay"  the triangle frame with the edition's overlay pass after it: the overscan
//              borders (when settings.json turns them on) and three built-in pictures
//              (overlay_pictures.h), appended to the frame's list and closed by the pass
//   "lookup", "fatal", "switch", "break", "task", "audio": one fatal exit each, raised on the
//              game thread while the runtime's threads run (an address with no function, the
//              edition's fatal error, a jump-table index out of range, a break instruction, a
//              signal-processor task of an unknown type, a sound rate the converter refuses)
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "consoleos/audio_interface.h"
#include "consoleos/events.h"
#include "consoleos/threads.h"
#include "consoleos/vi.h"
#include "platform/env.h"
#include "program.h"
#include "recomp/fatal.h"
#include "recomp/memory.h"
#include "recomp/runtime.h"
#include "recomp/sections.h"
#include "session.h"
#include "stack_overflow.h"
#include "rgba5551_pattern.h"
#include "console_records.h"
#include "gbi/gbi_manager.h"
#include "prism_context.h"
#include "triangle_frame.h"
#include "fairplay_standin.h"
#include "overlay/overlay.h"
#include "overlay_pictures.h"
#include "video/video.h"
#include <xxhash.h>
#include "memory/memory.h"

namespace game {
namespace {

void raise_fatal(const std::string& mode, uint8_t* rdram, recomp_context* ctx) {
    if (mode == "lookup") recomp::get_function(0x80000402);
    if (mode == "fatal") morva::fatal_error("Stand-in stop %d", 7);
    if (mode == "switch") recomp::switch_error("func_8007FDF8", 0x8007FE00, 0x800D1230);
    if (mode == "break") recomp::do_break(0x80012340);
    if (mode == "task") {
        constexpr uint32_t task = 0x80300000;
        for (uint32_t i = 0; i < 64; i += 4) recomp::mem_u32(rdram, task + i) = 0;
        recomp::mem_u32(rdram, task) = 3;  // neither graphics nor audio
        recomp::mem_u32(rdram, task + 16) = 0x80123450;  // ucode
        recomp::set_gpr32(ctx, reg::a0, task);
        osSpTaskStartGo_recomp(rdram, ctx);
    }
    if (mode == "audio") {
        recomp::set_gpr32(ctx, reg::a0, 0);
        osAiSetFrequency_recomp(rdram, ctx);
    }
}

constexpr uint32_t kPictureAddress = 0x80200000;

// The console's low-resolution 16-bit mode without gamma, and the video interface pointed at
// the framebuffer at `framebuffer`.
void show_framebuffer(uint8_t* rdram, recomp_context* ctx, uint32_t framebuffer) {
    constexpr uint32_t mode = 0x80300000;
    const uint32_t words[20] = {2,     0x3116, 320,        0x03E52239, 0x20D,      0xC15, 0x0C150C15,
                                0x006C02EC, 0x200, 0, 0x280, 0x400, 0x002501FF, 0x000E0204,
                                2,     0x280,  0x400,      0x002501FF, 0x000E0204, 2};
    for (uint32_t i = 0; i < 20; i++) recomp::mem_u32(rdram, mode + i * 4) = words[i];
    recomp::set_gpr32(ctx, reg::a0, mode);
    osViSetMode_recomp(rdram, ctx);
    recomp::set_gpr32(ctx, reg::a0, 0);
    osViBlack_recomp(rdram, ctx);
    recomp::set_gpr32(ctx, reg::a0, framebuffer);
    osViSwapBuffer_recomp(rdram, ctx);
}

// A pattern in a framebuffer no display list draws, shown through the video interface.
void show_vi_picture(uint8_t* rdram, recomp_context* ctx) {
    for (uint32_t y = 0; y < rgba5551::height; y++) {
        for (uint32_t x = 0; x < rgba5551::width; x++) {
            recomp::mem_u16(rdram, kPictureAddress + (y * rgba5551::width + x) * 2) = rgba5551::texel(x, y);
        }
    }
    show_framebuffer(rdram, ctx, kPictureAddress);
}

// The stand-in microcode: text and data words no real microcode has, the same in every run.
std::vector<uint32_t> microcode_words(uint32_t bytes, uint32_t seed) {
    std::vector<uint32_t> words(bytes / 4);
    for (uint32_t& w : words) {
        seed = seed * 1664525u + 1013904223u;
        w = seed;
    }
    return words;
}
constexpr uint32_t kTextBytes = 0x1000, kDataBytes = 0x800, kTextSeed = 52, kDataSeed = 53;

// The shipped signature rows and the stand-in microcode's, as F3DEX2 (the memory image keeps
// words in host order, which is what the rows hash).
void add_microcode_rows() {
    static Prism::GBIDatabase rows = Prism::GBIDatabase::builtIn();
    const std::vector<uint32_t> text = microcode_words(kTextBytes, kTextSeed);
    const std::vector<uint32_t> data = microcode_words(kDataBytes, kDataSeed);
    rows.addTextSignature(kTextBytes, XXH3_64bits(text.data(), kTextBytes), {"F3DEX2.fifo 2.08"});
    rows.addDataSignature(kDataBytes, XXH3_64bits(data.data(), kDataBytes), {"F3DEX2.fifo 2.08"});
    morva::set_microcode_database(&rows);
}

// The microcode, the frame's assets and display list, and the graphics task that draws it.
void build_triangle_task(uint8_t* rdram) {
    using namespace triangle_frame;
    uint8_t* memory = rdram;  // console records at physical addresses
    const std::vector<uint32_t> text = microcode_words(kTextBytes, kTextSeed);
    const std::vector<uint32_t> data = microcode_words(kDataBytes, kDataSeed);
    for (size_t i = 0; i < text.size(); i++) recomp::mem_u32(rdram, 0x80000000u | (kText + 4 * uint32_t(i))) = text[i];
    for (size_t i = 0; i < data.size(); i++) recomp::mem_u32(rdram, 0x80000000u | (kData + 4 * uint32_t(i))) = data[i];
    endFrame(memory, writeFrame(memory, kLayout));

    constexpr uint32_t task = 0x80000000u | kTask;
    for (uint32_t i = 0; i < 64; i += 4) recomp::mem_u32(rdram, task + i) = 0;
    recomp::mem_u32(rdram, task) = 1;  // graphics
    recomp::mem_u32(rdram, task + 16) = 0x80000000u | kText;
    recomp::mem_u32(rdram, task + 20) = kTextBytes;
    recomp::mem_u32(rdram, task + 24) = 0x80000000u | kData;
    recomp::mem_u32(rdram, task + 28) = kDataBytes;
    recomp::mem_u32(rdram, task + 48) = 0x80000000u | kList;
    recomp::mem_u32(rdram, task + 52) = kListBytes;
}

// The three pictures, in sprite mode with point sampling so that each texel keeps its pixel.
uint32_t draw_three_pictures(uint8_t* rdram, recomp_context*, uint32_t c) {
    morva::upload_ui_art(rdram);
    c = morva::emit_sprite_mode(rdram, c, 0xFFFFFFFF);
    recomp::mem_u32(rdram, c - 8 * 5 + 4) = 0;  // bilinear filtering off
    for (const overlay_pictures::Picture& p : overlay_pictures::kPictures)
        c = morva::draw_ui_art(rdram, c, morva::ui_art_index(p.name), p.x, p.y, 1.0f, 1.0f);
    return c;
}

// The triangle frame, then the overlay pass where the game would run it: the graphics record
// names the list's buffer, and the task takes the list up to the pass's close.
void build_overlay_task(uint8_t* rdram, recomp_context* ctx) {
    using namespace triangle_frame;
    build_triangle_task(rdram);
    recomp::mem_u32(rdram, game::mem::gfx_dl_buffer) = 0x80000000u | kList;
    recomp::mem_u8(rdram, game::mem::gfx_frame_index) = 0;
    recomp::mem_u32(rdram, game::mem::gfx_dl_size) = 409600;
    recomp::mem_u16(rdram, game::mem::gfx_width) = 320;
    recomp::mem_u16(rdram, game::mem::gfx_height) = 240;
    morva::overlay_pieces().draw_notices = draw_three_pictures;
    const uint32_t end = morva::draw_frame_overlay(rdram, ctx, 0x80000000u | (kList + 17 * 8));
    recomp::mem_u32(rdram, 0x80000000u | (kTask + 52)) = end - (0x80000000u | kList);
}

void start_triangle_task(uint8_t* rdram, recomp_context* ctx) {
    recomp::set_gpr32(ctx, reg::a0, 0x80000000u | triangle_frame::kTask);
    osSpTaskStartGo_recomp(rdram, ctx);
}

}  // namespace

GAME_FUNC(test_standin_entry) {
    const auto mode = platform::env_switch("MORVA_TEST_ENTRY").value_or("wait");
    if (mode == "crash") *reinterpret_cast<volatile uint32_t*>(16) = 1;
    if (mode == "overflow") kit::overflow_stack();
    if (mode == "quit") {
        morva::quitting = true;
        recomp::quit();
    }
    raise_fatal(mode, rdram, ctx);
    if (mode == "vi-picture") show_vi_picture(rdram, ctx);
    if (mode == "overlay") {
        build_overlay_task(rdram, ctx);
        show_framebuffer(rdram, ctx, 0x80000000u | triangle_frame::kColorImage);
    }
    if (mode == "triangle" || mode == "fair-play") {
        build_triangle_task(rdram);
        show_framebuffer(rdram, ctx, 0x80000000u | triangle_frame::kColorImage);
    }
    if (mode == "fair-play") fairplay_standin::open(rdram, ctx);
    const auto start = std::chrono::steady_clock::now();
    while (!morva::quitting.load()) {
        const auto t = std::chrono::steady_clock::now() - start;
        const bool marking = mode != "freeze" || t < std::chrono::milliseconds(500) || t > std::chrono::milliseconds(3500);
        if (marking) morva::mark_game_frame("test game");
        // A texel no check samples changes every frame: the picture is presented again and
        // again, so a window that covered it on the test display does not leave it stale.
        if (mode == "vi-picture") recomp::mem_u16(rdram, kPictureAddress + (201 * 320 + 1) * 2) ^= 0x0800;
        // A frame drawn every game frame is presented every game frame, as the game's would be.
        if (mode == "triangle" || mode == "overlay") start_triangle_task(rdram, ctx);
        if (mode == "fair-play") {
            fairplay_standin::draw_frame(rdram, ctx, 0x80000000u | triangle_frame::kTask);
            start_triangle_task(rdram, ctx);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    throw consoleos::thread_terminated();
}
}  // namespace game

int main(int argc, char** argv) {
    morva::ProgramOptions options;
    options.entry = game::test_standin_entry;
    const std::string entry = platform::env_switch("MORVA_TEST_ENTRY").value_or("");
    if (entry == "triangle" || entry == "fair-play" || entry == "overlay") game::add_microcode_rows();
    if (const char* d = std::getenv("MORVA_TEST_DIGEST")) options.digests[0] = std::strtoull(d, nullptr, 16);
    if (const char* ms = std::getenv("MORVA_TEST_FREEZE_MS")) {
        morva::WatchdogTiming t;
        t.freeze_ms = std::atoll(ms);
        t.poll_ms = 100;
        t.resume_ms = 100;
        t.audio_wait_ms = 200;
        morva::set_watchdog_timing(t);
    }
    return morva::run_program(argc, argv, options);
}
