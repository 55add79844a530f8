// The pass in the game's own frame loop: the list the game hands to the graphics task ends at
// the pass's close, with the overlay's drawing before it.
#include <deque>

#include "game/engine_fixture.h"
#include "game/frame/frame_world.h"
#include "frame/frame.h"
#include "heap/heap.h"
#include "hooks/hooks.h"
#include "overlay/overlay.h"
#include "saves/saves.h"
#include "video/video.h"
#include "memory/memory.h"

namespace {
namespace gfx = game::gfx;
namespace fr = game::frame;

// Carries no data: the osRecvMesg double throws it when the script runs dry. The call to
// MainThreadLoop is not expected to return, so unwinding through it is how the test gets control
// back.
struct LoopEnd {};
bool borders_on() { return true; }

class OverlayLoopTest : public enginetest::EngineTest {
protected:
    static constexpr uint32_t kDl0 = 0x80300000, kDl1 = 0x80380000;
    // Message addresses the osRecvMesg double hands out, front first, one per call. A test fills
    // it before calling the loop, and its length sets how many messages the loop gets.
    std::deque<uint32_t> script_;

    void SetUp() override {
        EngineTest::SetUp();
        morva::reset_overlay();
        frametest::plant_frame_world(kDl0, kDl1);
        kit::w32(game::mem::gfx_dl_size, 409600);
        fake_sprintf();
        rec().at(0x800B9140, "osGetTime", 0);
        rec().at(0x800B4F60, "osCreateMesgQueue", 3);
        rec().at(0x800C1C90, "osScGetCmdQ", 1, [](uint8_t*, recomp_context*) { return 0x800DAA78u; });
        rec().at(0x800C1BA8, "osScAddClient", 3);
        rec().at(0x8001AC7C, "InitMainThread", 0);
        rec().at(0x8001AF14, "HandlePreNmi", 0);
        rec().at(0x800C25C0, "osSendMesg", 3);
        // Plays the part of the game's own drawing: it returns the list cursor it was given moved
        // on by 80 bytes without writing them. The offsets checked in the test count on that
        // length.
        rec().at(0x8001AE30, "RunFrameLogic", 1, [](uint8_t*, recomp_context* ctx) { return kit::arg_u32(ctx, 0) + 80; });
        rec().at(0x800BE860, "osRecvMesg", 3, [this](uint8_t*, recomp_context* ctx) -> uint32_t {
            if (script_.empty()) throw LoopEnd{};
            kit::w32(kit::arg_u32(ctx, 1), script_.front());
            script_.pop_front();
            return 0;
        });
        morva::OverlayServices services;
        services.settings.overscan_borders = borders_on;
        morva::set_overlay_services(services);
        morva::install_overlay_hooks();
    }
    void TearDown() override {
        game::hooks::reset();
        morva::set_overlay_services({});
        morva::reset_overlay();
        EngineTest::TearDown();
    }
};

TEST_F(OverlayLoopTest, TheGamesListEndsAtThePassesClose) {
    // One message is enough for one pass of the loop, so one task is sent and the frame counter
    // ends at 1. The second receive finds the script empty and throws.
    const uint32_t retrace = kit::alloc(8);
    kit::w16(retrace, 1);
    script_ = {retrace};
    try {
        kit::call(game::MainThreadLoop, 0);
        FAIL() << "the loop returned";
    } catch (const LoopEnd&) {
    }
    ASSERT_EQ(rec().calls_of("osSendMesg").size(), 1u);
    // Header, the game's 80 bytes, the borders (64) and the close (16).
    const uint32_t borders = kDl0 + 72 + 80;
    EXPECT_EQ(kit::r32(borders + 8), 0xE3000A01u);
    EXPECT_EQ(enginetest::commands(borders + 64, 2), (enginetest::Commands{{0xE9000000, 0}, {0xDF000000, 0}}));
    // The size stored in the task must cover the pass's commands too: 72 + 80 + 64 + 16 = 232
    // bytes. A size taken before the overlay drew would stop at 152 and cut off the borders and
    // the close.
    EXPECT_EQ(kit::r32(game::mem::gfx_tasks + 0x44), 72u + 80 + 64 + 16);
    EXPECT_EQ(morva::overlay_state().frame_count, 1u);
}

}  // namespace
