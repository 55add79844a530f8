/*
 * The tests run the game-facing controller, rumble and audio calls against a scripted host and
 * check what those calls write to console memory and what reaches the host. Every test gets a
 * fresh Host; the callbacks find it through g_host, hand out its scripted devices, readings and
 * queue length, and record polls, rumble switches, rates and sample buffers in it. A test scripts
 * the host first, then makes the call, then compares memory and log. Callbacks, sample rate and
 * the number of served ports are runtime state that outlives a call, so the fixture sets or resets
 * them around each test.
 */
#include <cmath>
#include <limits>
#include <map>

#include "console.h"
#include "consoleos/consoleos.h"
#include "kit.h"

namespace {

namespace st = consoleos::os_cont_status;
namespace pad = consoleos::os_cont_pad;
namespace pfs = consoleos::os_pfs;

// A scripted host: devices per port, readings per port, and a log of host calls.
struct Host {
    std::map<int, recomp::ControllerDeviceInfo> devices;
    struct Reading {
        uint16_t buttons;
        float x, y;
    };
    std::map<int, Reading> readings;
    std::vector<std::string> log;
    std::vector<std::vector<int16_t>> queued;
    uint32_t frames_remaining = 0;
};
// The callbacks dereference this without a check, so it must point at a live Host for as long as
// they are registered.
Host* g_host = nullptr;

recomp::InputCallbacks input_callbacks() {
    recomp::InputCallbacks c;
    c.poll_input = [] { g_host->log.push_back("poll"); };
    c.get_input = [](int i, uint16_t* buttons, float* x, float* y) {
        auto it = g_host->readings.find(i);
        // A port without a scripted reading reports failure and leaves the three outputs
        // untouched.
        if (it == g_host->readings.end()) return false;
        *buttons = it->second.buttons;
        *x = it->second.x;
        *y = it->second.y;
        return true;
    };
    c.set_rumble = [](int i, bool on) { g_host->log.push_back("rumble " + std::to_string(i) + (on ? " on" : " off")); };
    c.get_connected_device_info = [](int i) {
        auto it = g_host->devices.find(i);
        // A port missing from the map answers with a value-initialised record, which the init test
        // expects to count as nothing connected.
        return it == g_host->devices.end() ? recomp::ControllerDeviceInfo{} : it->second;
    };
    return c;
}

recomp::AudioCallbacks audio_callbacks() {
    recomp::AudioCallbacks c;
    // The count is in 16-bit samples, not bytes or stereo frames. The samples are copied here, so
    // a test can inspect them after the call has returned.
    c.queue_samples = [](int16_t* samples, uint32_t count) { g_host->queued.emplace_back(samples, samples + count); };
    c.get_frames_remaining = [] { return g_host->frames_remaining; };
    c.set_frequency = [](uint32_t rate) { g_host->log.push_back("frequency " + std::to_string(rate)); };
    return c;
}

class ControllersTest : public kit::RdramTest {
protected:
    void SetUp() override {
        kit::RdramTest::SetUp();
        g_host = &host_;
        consoleos::set_input_callbacks(input_callbacks());
        consoleos::set_audio_callbacks(audio_callbacks());
        // Puts the number of served ports at a known four; the read test lowers it to one on the
        // way.
        kit::call(game::osContSetCh_recomp, 4);
    }
    // The callbacks go first, since they use g_host. With no audio callback left, audio_preinit
    // then puts the sample rate back to 48000 without a host to hear it. The event is detached
    // because its queue lies in this test's console memory.
    void TearDown() override {
        consoleos::set_input_callbacks({});
        consoleos::set_audio_callbacks({});
        consoleos::audio_preinit();
        consoleos::drop_host_messages();
        kit::set_event(5, 0, 0);
        g_host = nullptr;
        kit::RdramTest::TearDown();
    }
    // Status records of four ports, each byte pre-filled with 0xEE to show what is written.
    uint32_t status_array() {
        const uint32_t a = kit::alloc(4 * st::size);
        for (uint32_t i = 0; i < 4 * st::size; i++) kit::w8(a + i, 0xEE);
        return a;
    }
    Host host_;
};

TEST_F(ControllersTest, InitReportsEachPortByItsDevice) {
    // Each pair is a device number followed by an accessory number. Ports 0 to 2 have a device, so
    // bits 0, 1 and 2 of the pattern are expected: 1 + 2 + 4 = 0x07.
    host_.devices = {{0, {1, 1}}, {1, {1, 0}}, {2, {3, 2}}};  // port 3 answers nothing connected
    const uint32_t pattern = kit::alloc(4);
    // Starting from all ones shows that the call replaces the byte: bits merged into the old value
    // would leave 0xFF.
    kit::w8(pattern, 0xFF);
    const uint32_t a = status_array();
    EXPECT_EQ(kit::call(game::osContInit_recomp, 0, pattern, a).s32(), 0);
    EXPECT_EQ(kit::r8(pattern), 0x07);
    struct Expect {
        uint16_t type;
        uint8_t status, error;
    };
    // Ports 0 and 1 hold the same device and differ in status by their accessory, 1 or 0. Device 3
    // on port 2 is present without an error but has type 0, and its accessory 2 still gives status
    // 1. The empty port gets error 8 alone; its type and status keep the 0xEE filling.
    const Expect expect[] = {{0x0005, 1, 0}, {0x0005, 0, 0}, {0x0000, 1, 0}, {0xEEEE, 0xEE, 8}};
    for (uint32_t i = 0; i < 4; i++) {
        EXPECT_EQ(kit::r16(a + i * 4 + st::type), expect[i].type) << "port " << i;
        EXPECT_EQ(kit::r8(a + i * 4 + st::status), expect[i].status) << "port " << i;
        EXPECT_EQ(kit::r8(a + i * 4 + st::error), expect[i].error) << "port " << i;
    }
}

TEST_F(ControllersTest, ShellDeviceReportAndNoCallbackAtAll) {
    host_.devices = {{0, {1, 1}}};  // what the shell answers
    const uint32_t pattern = kit::alloc(4);
    const uint32_t a = status_array();
    kit::call(game::osContInit_recomp, 0, pattern, a);
    EXPECT_EQ(kit::r8(pattern), 0x01);
    EXPECT_EQ(kit::r16(a + st::type), 0x0005);
    EXPECT_EQ(kit::r8(a + st::status), 1);
    for (uint32_t i = 0; i < 4; i++) EXPECT_EQ(kit::r8(a + i * 4 + st::error), i == 0 ? 0 : 8);

    // Without a device-info callback each port must look empty: pattern 0, error 8, and a type
    // field that is never written.
    consoleos::set_input_callbacks({});
    const uint32_t b = status_array();
    kit::call(game::osContInit_recomp, 0, pattern, b);
    EXPECT_EQ(kit::r8(pattern), 0x00);
    for (uint32_t i = 0; i < 4; i++) {
        EXPECT_EQ(kit::r8(b + i * 4 + st::error), 8);
        EXPECT_EQ(kit::r16(b + i * 4 + st::type), 0xEEEE);
    }
}

TEST_F(ControllersTest, StickConversionFollowsTheOctagonalGate) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float x, y;
        int8_t sx, sy;
    };
    // Along an axis the result is in proportion to 82, so 0.5 gives 41. On the diagonal that scale
    // would turn 0.7071 into about 58, but 69 is expected, and the corner (1, 1) gives the same
    // 69, so pushing further into the corner adds nothing. The signs follow the input.
    const Case cases[] = {
        {1, 0, 82, 0},         {0.7071068f, 0.7071068f, 69, 69}, {1, 1, 69, 69},   {0.5f, 0, 41, 0},
        {-1, -1, -69, -69},    {0, 1, 0, 82},                    {0, -1, 0, -82},  {-1, 0, -82, 0},
        {0, 0, 0, 0},
        // Out of range or not a number: clamped to -1..1 (NaN to 0) before the conversion.
        {nan, 0, 0, 0},        {nan, 1, 0, 82},                  {5, 0, 82, 0},    {-inf, 0, -82, 0},
        {3, 3, 69, 69},        {nan, nan, 0, 0},
    };
    for (const Case& c : cases) {
        // Each axis is cleaned on its own: with x not a number and y at 1, x becomes 0 and y still
        // reaches 82. The pair (3, 3) is first clamped to (1, 1) and so ends at 69, 69.
        const consoleos::StickValues v = consoleos::convert_stick(c.x, c.y);
        EXPECT_EQ(v.x, c.sx) << c.x << ", " << c.y;
        EXPECT_EQ(v.y, c.sy) << c.x << ", " << c.y;
    }
}

TEST_F(ControllersTest, ReadDataWritesGoodReadingsOfServedPortsOnly) {
    // Port 2 has no reading on purpose, between ports that have one, to show that a failed read
    // does not stop the ports after it.
    host_.readings = {{0, {0x9000, 1, 0}}, {1, {0x0020, -1, -1}}, {3, {0x0001, 0, 1}}};
    const uint32_t pads = kit::alloc(4 * pad::size);
    for (uint32_t i = 0; i < 4 * pad::size; i++) kit::w8(pads + i, 0xEE);
    kit::call(game::osContGetReadData_recomp, pads);
    EXPECT_EQ(kit::r16(pads + pad::buttons), 0x9000);
    EXPECT_EQ(kit::rs8(pads + pad::stick_x), 82);
    EXPECT_EQ(kit::rs8(pads + pad::stick_y), 0);
    EXPECT_EQ(kit::r8(pads + pad::error), 0);
    // The offsets 6, 12 and 18 are the starts of records 1, 2 and 3, at six bytes a record.
    EXPECT_EQ(kit::r16(pads + 6 + pad::buttons), 0x0020);
    EXPECT_EQ(kit::rs8(pads + 6 + pad::stick_x), -69);
    EXPECT_EQ(kit::r8(pads + 12 + pad::error), 0xEE);  // no reading: left as it was
    EXPECT_EQ(kit::rs8(pads + 18 + pad::stick_y), 82);

    // With one port served, only the first record is written.
    for (uint32_t i = 0; i < 4 * pad::size; i++) kit::w8(pads + i, 0xEE);
    kit::call(game::osContSetCh_recomp, 1);
    EXPECT_EQ(consoleos::controller_count(), 1u);
    kit::call(game::osContGetReadData_recomp, pads);
    EXPECT_EQ(kit::r16(pads + pad::buttons), 0x9000);
    // The loop starts behind the first record. Ports 1 and 3 still have readings in the script, so
    // untouched bytes here come from the port count and not from a failed read.
    for (uint32_t i = pad::size; i < 4 * pad::size; i++) EXPECT_EQ(kit::r8(pads + i), 0xEE) << i;
    kit::call(game::osContSetCh_recomp, 0x107);  // low byte 7: more than there are
    EXPECT_EQ(consoleos::controller_count(), 4u);
}

TEST_F(ControllersTest, StartCallsPollAndPostTheSerialMessage) {
    const uint32_t q = kit::mesg_queue(4);
    kit::set_event(5, q, 0x55);
    // The queue calls are made on a game thread, and the receives do not block, so a missing
    // message fails the test instead of hanging it.
    kit::on_game_thread([&] {
        EXPECT_EQ(kit::call(game::osContStartReadData_recomp, q).s32(), 0);
        EXPECT_EQ(kit::call(game::osContStartQuery_recomp, q).s32(), 0);
        EXPECT_EQ(kit::recv(q, false).message, 0x55u);  // delivered at the next queue call
        EXPECT_EQ(kit::recv(q, false).message, 0x55u);
        // The third receive finds nothing, so each start call posted exactly one message.
        EXPECT_EQ(kit::recv(q, false).result, -1);
    });
    // Two start calls leave one entry, so one of the two does not poll the host.
    EXPECT_EQ(host_.log, std::vector<std::string>{"poll"});
}

TEST_F(ControllersTest, MotorInitAnswersByDeviceAndAccessory) {
    struct Case {
        std::optional<recomp::ControllerDeviceInfo> device;  // nothing: no device-info callback
        uint32_t result, status;
    };
    // Device 1 with accessory 1 is the one success: result 0 and status 8. Without an accessory
    // the result is 1, with accessory 2 it is 11, and another device, or no callback to ask, gives
    // 4. Each failure leaves status 0.
    const Case cases[] = {
        {recomp::ControllerDeviceInfo{1, 1}, 0, 8}, {recomp::ControllerDeviceInfo{1, 0}, 1, 0},
        {recomp::ControllerDeviceInfo{1, 2}, 11, 0}, {recomp::ControllerDeviceInfo{0, 1}, 4, 0},
        {recomp::ControllerDeviceInfo{2, 1}, 4, 0}, {std::nullopt, 4, 0},
    };
    for (const Case& c : cases) {
        recomp::InputCallbacks cb = input_callbacks();
        if (!c.device) cb.get_connected_device_info = nullptr;
        consoleos::set_input_callbacks(cb);
        host_.devices = {{2, c.device.value_or(recomp::ControllerDeviceInfo{})}};
        const uint32_t rec = kit::alloc(0x68);
        // The filling of ones shows that a failed init also writes the status, clearing it to 0.
        kit::w32(rec + pfs::status, 0xFFFFFFFF);
        EXPECT_EQ(kit::call(game::osMotorInit_recomp, 0x80123450, rec, 2).u32(), c.result);
        EXPECT_EQ(kit::r32(rec + pfs::status), c.status);
        // Queue, channel and bank are expected in every case, so the record is filled in even when
        // the accessory is refused.
        EXPECT_EQ(kit::r32(rec + pfs::queue), 0x80123450u);
        EXPECT_EQ(kit::r32(rec + pfs::channel), 2u);
        EXPECT_EQ(kit::r8(rec + pfs::active_bank), 0xFF);
    }
}

TEST_F(ControllersTest, MotorAccessNeedsAnInitialisedRumbleAccessory) {
    host_.devices = {{0, {1, 1}}};
    const uint32_t rec = kit::alloc(0x68);
    EXPECT_EQ(kit::call(game::__osMotorAccess_recomp, rec, 1).u32(), 5u);  // status 0
    EXPECT_TRUE(host_.log.empty());
    // The later calls depend on the status this init leaves in the record, so a failure stops the
    // test here.
    ASSERT_EQ(kit::call(game::osMotorInit_recomp, 0, rec, 0).u32(), 0u);
    // 7 switches the motor on just as 1 would: the flag counts as on when it is not zero. The port
    // in the log comes from the record, as the call is given none.
    EXPECT_EQ(kit::call(game::__osMotorAccess_recomp, rec, 7).u32(), 0u);
    EXPECT_EQ(kit::call(game::__osMotorAccess_recomp, rec, 0).u32(), 0u);
    EXPECT_EQ(host_.log, (std::vector<std::string>{"rumble 0 on", "rumble 0 off"}));
}

using AudioInterfaceTest = ControllersTest;

TEST_F(AudioInterfaceTest, BuffersReachTheHostAsSamples) {
    // One retrace of sound at 44100 Hz: 44100 / 60 = 735 frames, times two channels, times two
    // bytes, is 2940 bytes.
    const uint32_t buf = kit::alloc(2940, 8);
    for (uint32_t i = 0; i < 2940 / 2; i++) kit::w16(buf + 2 * i, static_cast<uint16_t>(i * 3));
    // One byte is less than a sample, so the call succeeds but nothing is queued.
    EXPECT_EQ(kit::call(game::osAiSetNextBuffer_recomp, buf, 1).s32(), 0);
    EXPECT_TRUE(host_.queued.empty());
    EXPECT_EQ(kit::call(game::osAiSetNextBuffer_recomp, buf, 2940).s32(), 0);
    ASSERT_EQ(host_.queued.size(), 1u);
    ASSERT_EQ(host_.queued[0].size(), 1470u);  // 735 stereo frames
    // The host reads rdram's own layout: the samples of each word swapped in pairs.
    for (uint32_t i = 0; i < 1470; i++) EXPECT_EQ(static_cast<uint16_t>(host_.queued[0][i]), kit::r16(buf + 2 * (i ^ 1))) << i;
    // A buffer beyond console memory is dropped, never read.
    EXPECT_EQ(kit::call(game::osAiSetNextBuffer_recomp, 0x9FFFFF00u + 0x100, 2940).s32(), 0);
    // The address before was 0x9FFFFF00 + 0x100 = 0xA0000000, and this one lies below 0x80000000.
    // Both calls still return 0, so the queue size is what shows the drop.
    EXPECT_EQ(kit::call(game::osAiSetNextBuffer_recomp, 0x00001000u, 2940).s32(), 0);
    EXPECT_EQ(host_.queued.size(), 1u);
}

TEST_F(AudioInterfaceTest, LengthIsWhatStaysQueuedBeyondOneRetrace) {
    EXPECT_EQ(kit::call(game::osAiSetFrequency_recomp, 44100).u32(), 44100u);
    EXPECT_EQ(consoleos::sample_rate(), 44100u);
    EXPECT_EQ(host_.log, std::vector<std::string>{"frequency 44100"});
    struct Case {
        uint32_t frames, bytes;
    };
    // The bytes are frames times four, less 735, which is 44100 / 60, and never below zero. 2000
    // frames give 8000 - 735 = 7265, 184 give 736 - 735 = 1, and 183 give 732, which ends at 0.
    for (Case c : {Case{2000, 7265}, Case{184, 1}, Case{183, 0}, Case{0, 0}}) {
        host_.frames_remaining = c.frames;
        EXPECT_EQ(kit::call(game::osAiGetLength_recomp).u32(), c.bytes) << c.frames;
    }
    consoleos::set_audio_callbacks({});
    // With no callback to ask, the queue counts as 100 bytes. At 44100 Hz the 735 taken off exceed
    // that, so the result stops at 0 instead of wrapping.
    EXPECT_EQ(kit::call(game::osAiGetLength_recomp).u32(), 0u);  // 100 bytes, less 735
    kit::call(game::osAiSetFrequency_recomp, 3000);              // 50 a retrace
    // 3000 / 60 = 50, and 100 - 50 leaves 50.
    EXPECT_EQ(kit::call(game::osAiGetLength_recomp).u32(), 50u);
    // The callbacks must be back before audio_preinit, or the host would not be told the 48000
    // checked below.
    consoleos::set_audio_callbacks(audio_callbacks());
    consoleos::audio_preinit();
    EXPECT_EQ(consoleos::sample_rate(), 48000u);
    EXPECT_EQ(host_.log.back(), "frequency 48000");
}

}  // namespace
