// The controller thread's set-up and poll on the runtime's queues, with the controller
// replacements served by doubles the way the runtime answers.
#include "game/engine_fixture.h"
#include "console.h"
#include "controller/controller.h"
#include "heap/heap.h"
#include "controller/hooks.h"
#include "libs/si/si.h"
#include "memory/memory.h"

namespace {
using namespace enginetest;
namespace ct = game::controller;

// Drives the controller code's set-up, poll and event calls against doubles placed at the
// addresses of the runtime's functions, and checks the events and the controller record left in
// console memory. A reading travels from poll() into g_pad, from there through the
// osContGetReadData double into the buffer the game passes, and comes back out as an event through
// take(). SetUp must have run the game's own set-up before a poll means anything, since that fills
// the record the polls work on. The later tests replace single doubles with a local recorder, and
// the last one runs the thread's main loop itself to count polls for each television type.
struct Pad {
    uint16_t buttons;
    int8_t x, y;
    uint8_t error;
};
Pad g_pad{};

class ControllerTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        kit::call(game::HeapInit, 0x80400000u, 0x100000u);
        // These settings fix the stick arithmetic of the tests: a raw value is divided by 80,
        // results under 0.1 count as rest, directions begin at 0.5 either way and the range ends
        // at 1.
        kit::wf32(game::mem::stick_scale, 80.0f);
        kit::wf32(game::mem::dead_zone, 0.1f);
        kit::wf32(game::mem::dir_high, 0.5f);
        kit::wf32(game::mem::dir_low, -0.5f);
        kit::wf32(game::mem::x_max, 1.0f);
        kit::wf32(game::mem::x_min, -1.0f);
        kit::wf32(game::mem::y_max, 1.0f);
        kit::wf32(game::mem::y_min, -1.0f);
        kit::w32(0x80000300, 1);
        g_pad = {};
        rec().at(0x800B4DB0, "osContSetCh", 1);
        rec().at(0x800B4AA0, "osContInit", 3);  // posts nothing, as the runtime's does
        rec().at(0x800C1BA8, "osScAddClient", 3);
        // The double posts the completion message at once, without blocking, so a wait on the
        // serial queue after the start finds a message and the poll can go on to read g_pad.
        rec().at(0x800B48C0, "osContStartReadData", 1, [](uint8_t*, recomp_context*) {
            kit::send(game::mem::controller_serial_queue, 1, false);
            return 0u;
        });
        rec().at(0x800B4948, "osContGetReadData", 1, [](uint8_t* rdram, recomp_context* ctx) {
            const uint32_t p = kit::arg_u32(ctx, 0);
            // Writes one status record field by field at its console offsets: buttons at 0, stick
            // at 2 and 3, error at 4. The accessors take care of the byte order of console memory,
            // which a plain copy of Pad would not.
            recomp::mem_u16(rdram, p) = g_pad.buttons;
            recomp::mem_s8(rdram, p + 2) = g_pad.x;
            recomp::mem_s8(rdram, p + 3) = g_pad.y;
            recomp::mem_u8(rdram, p + 4) = g_pad.error;
            return 0u;
        });
        kit::w32(game::mem::controller_scheduler, 0x800DAA00);
        kit::w8(game::mem::controller_count, 1);
        // Has to come last: the set-up hands the scheduler address and the controller count stored
        // just above to the runtime calls, and the first test checks both arguments.
        kit::on_game_thread([] { kit::call(game::func_80091420); });
    }
    void TearDown() override {
        // Hooks set by a test would otherwise stay in place and change the answers seen by the
        // next one.
        game::hooks::reset();
        EngineTest::TearDown();
    }
    static void poll(Pad p) {
        g_pad = p;
        kit::on_game_thread([] { kit::call(game::func_800915D8); });
    }
    // Takes the next event: its address, or 0.
    static uint32_t take() {
        uint32_t event = 0;
        kit::on_game_thread([&] {
            const uint32_t out = kit::alloc(4);
            // Only an answer of 1 means that an event address was written to out; with any other
            // answer the 0 stays and tells the caller the queue was empty.
            if (kit::call(game::GetControllerEvent, out, 0).u32() == 1) event = kit::r32(out);
        });
        return event;
    }
    static uint32_t record() { return kit::r32(game::mem::records); }
};

TEST_F(ControllerTest, SetUpFinishesWithoutASerialMessageAndRegisters) {
    EXPECT_EQ(rec().calls_of("osScAddClient").at(0).args,
              (std::vector<uint32_t>{0x800DAA00, game::mem::controller_client, game::mem::retrace_queue}));
    EXPECT_EQ(rec().calls_of("osContSetCh").at(0).args[0], 1u);
    // 127 is the last index of the 128-entry ring, so a write position that moves on before
    // storing begins at slot 0.
    EXPECT_EQ(kit::r8(record() + game::mem::controller_record::write), 127);
    EXPECT_EQ(kit::rf32(record() + game::mem::controller_record::dead_x), 0.1f);
}

TEST_F(ControllerTest, HoldCountersCountPollsAndResetOnRelease) {
    // Nothing is taken between the polls, so the four readings queue up and are examined
    // afterwards in the order they were made.
    for (int i = 0; i < 3; i++) poll({0x8000, 0, 0, 0});
    poll({0x0000, 0, 0, 0});
    const uint32_t a_field = game::mem::input_event::holds + 2 * 13;  // Start, A, B, ... : A is the 14th counter
    std::vector<uint32_t> holds, pressed;
    for (int i = 0; i < 4; i++) {
        const uint32_t e = take();
        ASSERT_NE(e, 0u);
        holds.push_back(kit::r16(e + a_field));
        pressed.push_back(kit::r32(e + game::mem::input_event::pressed));
    }
    // The counter includes the poll of the press itself, giving 1, 2, 3, and falls to 0 on
    // release. The pressed bits mark only the change, so 0x8000 shows in the first event alone.
    EXPECT_EQ(holds, (std::vector<uint32_t>{1, 2, 3, 0}));
    EXPECT_EQ(pressed, (std::vector<uint32_t>{0x8000, 0, 0, 0}));
    EXPECT_EQ(take(), 0u);
}

TEST_F(ControllerTest, StickNormalisedClampedWithDeadZoneAndDirections) {
    // 40 / 80 is exactly 0.5 and already sets a direction, so the limits are inclusive. 4 / 80 =
    // 0.05 falls in the dead zone, 127 / 80 = 1.5875 is cut to 1, and -20 / 80 = -0.25 passes the
    // dead zone unreduced but is too small for a direction.
    const struct {
        int8_t x, y;
        float ex, ey;
        uint32_t dirs;
    } cases[] = {{40, -40, 0.5f, -0.5f, game::mem::button::stick_right | game::mem::button::stick_down},
                 {4, 0, 0.0f, 0.0f, 0},                                   // inside the dead zone
                 {127, -128, 1.0f, -1.0f, game::mem::button::stick_right | game::mem::button::stick_down},  // clamped
                 {-20, 20, -0.25f, 0.25f, 0}};
    for (const auto& c : cases) {
        poll({0x0001, c.x, c.y, 0});
        const uint32_t e = take();
        ASSERT_NE(e, 0u);
        EXPECT_EQ(kit::rf32(e + game::mem::input_event::stick_x), c.ex) << int(c.x);
        EXPECT_EQ(kit::rf32(e + game::mem::input_event::stick_y), c.ey) << int(c.y);
        // The stick directions share the held word with the real buttons, so bit 0x0001 must
        // survive beside them.
        EXPECT_EQ(kit::r32(e + game::mem::input_event::held), 0x0001u | c.dirs) << int(c.x);
    }
}

TEST_F(ControllerTest, NoResponseGivesAnEmptyInvalidEvent) {
    // The reading carries full buttons and a deflected stick next to the error, which proves that
    // an errored reading's data is discarded and not passed on.
    poll({0xFFFF, 50, 50, 0x08});
    const uint32_t e = take();
    EXPECT_EQ(kit::r32(e + game::mem::input_event::held), 0u);
    EXPECT_EQ(kit::rf32(e + game::mem::input_event::stick_x), 0.0f);
    EXPECT_EQ(kit::r8(record() + game::mem::controller_record::valid), 0);
    poll({0, 0, 0, 0});
    EXPECT_EQ(kit::r8(record() + game::mem::controller_record::valid), 1);
}

TEST_F(ControllerTest, FullRingDropsReadingsUntilOneIsTaken) {
    // Each reading carries its own number as buttons, so an event tells which poll it came from.
    // Polls 128 and 129 find the ring full.
    for (int i = 0; i < 130; i++) poll({static_cast<uint16_t>(i), 0, 0, 0});
    EXPECT_EQ(kit::r8(record() + game::mem::controller_record::queued), 128);
    // Reading 0 is still there, so a full ring refuses new readings; had it overwritten old ones,
    // the oldest would now be 2.
    EXPECT_EQ(kit::r32(take() + game::mem::input_event::held), 0u);  // the oldest
    poll({0x0200, 0, 0, 0});
    uint32_t n = 0;
    kit::on_game_thread([&] { n = kit::call(game::FlushControllerInput, 0).u32(); });
    // 128 - 1 taken + 1 new poll = 128, which shows that the freed slot was used again. The flush
    // answers with the number it removed, hence 0 the second time.
    EXPECT_EQ(n, 128u);
    kit::on_game_thread([&] { n = kit::call(game::FlushControllerInput, 0).u32(); });
    EXPECT_EQ(n, 0u);
}

TEST_F(ControllerTest, EventHookSeesChannelAndDecidesTheAnswer) {
    // Static, so that the hook can write it without a capture; 99 is no channel used here and
    // shows whether the hook ran.
    static uint32_t seen_channel = 99;
    game::hooks::set(game::hooks::controller::input_begin, [](uint8_t*, uint32_t ch) { seen_channel = ch; });
    game::hooks::set(game::hooks::controller::input_end, [](uint8_t*, uint32_t, uint32_t result) { return result + 10; });
    uint32_t r = 0;
    kit::on_game_thread([&] { r = kit::call(game::GetControllerEvent, kit::alloc(4), 0).u32(); });
    EXPECT_EQ(seen_channel, 0u);
    // No poll was made, so the plain answer is 0, and the end hook's return value of 0 + 10
    // replaces it.
    EXPECT_EQ(r, 10u);
}

TEST_F(ControllerTest, ConnectionQueryReadsTheStatusRecord) {
    // Either error value means not connected, whatever the type says. In the type, bit 8 spoils
    // the match (0x0105) while bits 4 to 7 are ignored (0x00F5).
    struct Case {
        uint16_t type;
        uint8_t status, error;
        uint32_t connected;
    } cases[] = {{5, 1, 0, 1}, {5, 0, 0x08, 0}, {5, 0, 0x04, 0}, {0x0100 | 5, 0, 0, 0}, {0x00F5, 0, 0, 1}};
    for (const Case& c : cases) {
        kit::Recorder r;
        r.at(0x800B4820, "osContStartQuery", 1, [](uint8_t*, recomp_context*) {
            kit::send(game::mem::controller_serial_queue, 1, false);
            return 0u;
        });
        r.at(0x800B48A0, "osContGetQuery", 1, [c](uint8_t* rdram, recomp_context* ctx) {
            const uint32_t s = kit::arg_u32(ctx, 0);
            recomp::mem_u16(rdram, s) = c.type;
            recomp::mem_u8(rdram, s + 2) = c.status;
            recomp::mem_u8(rdram, s + 3) = c.error;
            return 0u;
        });
        // Both start at 9, a value no row expects, so a result that was never written fails the
        // check.
        uint32_t connected = 9, pak = 9;
        kit::on_game_thread([&] {
            connected = kit::call(game::IsControllerConnected, 0).u32();
            const uint32_t out = kit::alloc(4);
            kit::call(game::GetControllerPakStatus, 0, out);
            pak = kit::r8(out);
        });
        EXPECT_EQ(connected, c.connected) << std::hex << c.type << " " << int(c.error);
        EXPECT_EQ(pak, c.status);
    }
}

TEST_F(ControllerTest, PakFreePagesUnderTheLock) {
    kit::Recorder r;
    r.at(game::fn::osPfsFreeBlocks, "osPfsFreeBlocks", 2, [](uint8_t*, recomp_context* ctx) {
        // 25855 bytes are one short of 101 pages of 256, so the expected 100 shows that a partial
        // page is not counted.
        kit::w32(kit::arg_u32(ctx, 1), 100 * 256 + 255);
        return 0u;
    });
    uint32_t status = 9;
    const uint32_t out = kit::alloc(4);
    kit::on_game_thread([&] { status = kit::call(game::PakGetFreePages, out, 0).u32(); });
    EXPECT_EQ(status, 0u);
    EXPECT_EQ(kit::r8(out), 100);
    EXPECT_EQ(r.calls().at(0).args[0], record() + game::mem::controller_record::pfs);
}

using SerialLockTest = EngineTest;

TEST_F(SerialLockTest, TokenIsCreatedOnFirstUseAndNeverDoubles) {
    kit::on_game_thread([] {
        kit::call(game::__osSiGetAccess);
        EXPECT_EQ(kit::r32(game::mem::serial_created), 1u);
        // The word at offset 8 of a message queue is its count of waiting messages: 0 while the
        // token is held, 1 when it is back.
        EXPECT_EQ(kit::r32(game::mem::libs_serial_queue + 8), 0u);  // token out
        kit::call(game::__osSiRelAccess);
        kit::call(game::__osSiGetAccess);  // returns at once
        kit::call(game::__osSiRelAccess);
        kit::call(game::__osSiRelAccess);  // no matching get: the full queue refuses it
        EXPECT_EQ(kit::r32(game::mem::libs_serial_queue + 8), 1u);
        EXPECT_EQ(kit::call(game::osAfterPreNMI).u32(), 0u);
    });
}

}  // namespace

namespace {
// Thrown by the receive double, as the thread's loop has no end of its own; a separate type keeps
// the catch from hiding other exceptions.
struct LoopEnd {};

class PollRateTest : public enginetest::EngineTest {};

// Retraces a second become 60 polls a second: once a retrace on NTSC, and on PAL a second
// poll at every fifth retrace.
TEST_F(PollRateTest, PalPollsTwiceOnEveryFifthRetrace) {
    // Ten retraces give 10 polls for type 1, and 10 + 10 / 5 = 12 for type 0.
    for (auto [tv, polls] : {std::pair{1u, 10u}, {0u, 12u}}) {
        kit::reset();
        kit::Recorder r;
        kit::w32(0x80000300, tv);
        const uint32_t retrace = kit::alloc(8);
        kit::w16(retrace, 1);
        int left = 10;
        r.at(0x80091420, "setup", 0);
        r.at(0x800915D8, "poll", 0);
        // Hands out the same retrace message ten times and throws on the eleventh receive, by
        // which time the tenth retrace has been fully handled.
        r.at(0x800BE860, "osRecvMesg", 3, [&](uint8_t*, recomp_context* ctx) -> uint32_t {
            if (left-- == 0) throw LoopEnd{};
            kit::w32(kit::arg_u32(ctx, 1), retrace);
            return 0;
        });
        try {
            kit::call(game::ControllerThreadMain, 0);
        } catch (const LoopEnd&) {
        }
        EXPECT_EQ(r.calls_of("poll").size(), polls) << "tv " << tv;
    }
}
}  // namespace
