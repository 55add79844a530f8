/*
 * Feeds packed stereo samples through the audio pipeline and checks the float window that comes
 * back: its length, scale, delay and which frames survive when much sound is already queued. The
 * rates are set first; process then refills the window and carries its last two frames into the
 * next call. The closing tests cover queue arithmetic, a retrace setting and a device that will
 * not open.
 */
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cmath>

#include "audio_output.h"
#include "kit.h"

namespace {
using morva::audio::Pipeline;

// Left goes in the upper 16 bits, right in the lower. The uint16_t casts stop a negative right
// sample from sign-extending over the left: frame(1, -1) is 0x0001FFFF.
uint32_t frame(int16_t left, int16_t right) {
    return (static_cast<uint32_t>(static_cast<uint16_t>(left)) << 16) | static_cast<uint16_t>(right);
}

class AudioPipelineTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { SDL_Init(0); }
    Pipeline p;
    std::vector<float> window;
};

TEST_F(AudioPipelineTest, EqualRatesQueueTheBufferTwoFramesLate) {
    ASSERT_TRUE(p.set_rates(44100, 44100));
    std::vector<uint32_t> in(735);
    for (std::size_t i = 0; i < in.size(); i++) in[i] = frame(static_cast<int16_t>(i), static_cast<int16_t>(-i));
    ASSERT_TRUE(p.process(in.data(), 1470, 0, false, 18, 6, window));
    ASSERT_EQ(window.size() * 4, 5880u);  // 735 frames
    // The window starts two frames into the converted data: two history frames (silence at
    // first), then all new frames but the last two.
    EXPECT_EQ(window[0], 0.0f);
    EXPECT_EQ(window[3], 0.0f);
    EXPECT_FLOAT_EQ(window[4], 0.0f / 65536);
    EXPECT_FLOAT_EQ(window[6], 1.0f / 65536);
    EXPECT_FLOAT_EQ(window[7], -1.0f / 65536);
    EXPECT_FLOAT_EQ(window[2 * 734], 732.0f / 65536);
    // The next buffer starts with the last two frames of this one.
    ASSERT_TRUE(p.process(in.data(), 1470, 0, false, 18, 6, window));
    EXPECT_FLOAT_EQ(window[0], 733.0f / 65536);
    EXPECT_FLOAT_EQ(window[2], 734.0f / 65536);
    EXPECT_FLOAT_EQ(window[4], 0.0f);
}

TEST_F(AudioPipelineTest, PlainConversionIsHalfScale) {
    ASSERT_TRUE(p.set_rates(44100, 44100));
    std::vector<uint32_t> in(4, frame(16384, -16384));
    ASSERT_TRUE(p.process(in.data(), 8, 0, false, 18, 6, window));
    ASSERT_EQ(window.size(), 8u);
    // Index 4 is the first float after the two silent history frames; 16384 / 65536 is 0.25.
    EXPECT_EQ(window[4], 0.25f);
    EXPECT_EQ(window[5], -0.25f);
}

TEST_F(AudioPipelineTest, EnhancedPeakComesOutSixtyFourFramesLaterLimited) {
    ASSERT_TRUE(p.set_rates(44100, 44100));
    std::vector<uint32_t> in(200, 0);
    // A lone loud frame in silence makes the delay measurable: input frame 0 is window frame 2, so
    // 64 frames later is window frame 66.
    in[0] = frame(32767, -32768);
    ASSERT_TRUE(p.process(in.data(), 400, 0, true, 18, 6, window));
    // Window frame k is input frame k - 2 (two frames of history first).
    float biggest = 0;
    int at = -1;
    for (std::size_t k = 0; k < window.size() / 2; k++) {
        const float m = std::max(std::fabs(window[2 * k]), std::fabs(window[2 * k + 1]));
        EXPECT_LE(m, 0.891f);
        if (m > biggest) biggest = m, at = static_cast<int>(k);
    }
    EXPECT_EQ(at - 2, 64);
    EXPECT_GT(biggest, 0.0f);
    for (int k = 0; k < 66; k++) EXPECT_EQ(window[2 * k], 0.0f) << "nothing is heard before the delay: " << k;
}

TEST_F(AudioPipelineTest, CatchUpKeepsEveryNthFrame) {
    ASSERT_TRUE(p.set_rates(44100, 44100));
    std::vector<uint32_t> in(735);
    for (std::size_t i = 0; i < in.size(); i++) in[i] = frame(static_cast<int16_t>(i), 0);
    struct Case {
        uint64_t queued_ms;
        std::size_t frames;
        int step;
    };
    // The step follows the queue length: 735 / 2 gives 367 and 735 / 4 gives 183, both rounded
    // down. With step 4, window frame 10 is full-window frame 40, or input 38.
    const Case cases[] = {{150, 367, 2}, {250, 183, 4}, {50, 735, 1}};
    for (const auto& c : cases) {
        // Each case needs a new pipeline, since history from the case before would shift into its
        // first frames.
        Pipeline q;
        ASSERT_TRUE(q.set_rates(44100, 44100));
        // Eight bytes per stereo float frame: 150 ms is 6615 frames, or 52920 bytes.
        const uint64_t queued = c.queued_ms * 44100 / 1000 * 8;
        ASSERT_TRUE(q.process(in.data(), 1470, queued, false, 18, 6, window));
        EXPECT_EQ(window.size() / 2, c.frames) << c.queued_ms;
        // Frame j is frame j * step of the full window (full window frame k = input k - 2).
        EXPECT_FLOAT_EQ(window[2 * 10], static_cast<float>(10 * c.step - 2) / 65536) << c.queued_ms;
    }
}

TEST_F(AudioPipelineTest, ResamplingChangesTheLength) {
    ASSERT_TRUE(p.set_rates(32000, 44100));
    std::vector<uint32_t> in(533, frame(1000, 1000));
    ASSERT_TRUE(p.process(in.data(), 1066, 0, false, 18, 6, window));
    const double expected = 1074.0 * 44100 / 32000 - 5 * 2;  // (count + 8) floats resampled, minus the margin
    EXPECT_NEAR(static_cast<double>(window.size()), expected, 16);
}

TEST_F(AudioPipelineTest, FramesRemainingKeepsTheReserve) {
    ASSERT_TRUE(p.set_rates(44100, 44100));
    const uint64_t hundred_ms = 4410 * 8;
    // 4410 queued frames less a reserve of 3 * 735 leave 2205, but the answer stops at 735. Below
    // that it is the plain difference: 80 bytes over the reserve are 10 frames.
    EXPECT_EQ(p.frames_remaining(hundred_ms, 3), 735u);
    EXPECT_EQ(p.frames_remaining(735 * 8 * 3, 3), 0u);
    EXPECT_EQ(p.frames_remaining(735 * 8 * 3 + 80, 3), 10u);
    EXPECT_EQ(p.frames_remaining(0, 0), 0u);
    // No setting means 3; numbers are held to 0 through 4, and text that is no number counts as 0.
    EXPECT_EQ(morva::audio::ahead_retraces(nullptr), 3);
    EXPECT_EQ(morva::audio::ahead_retraces("10"), 4);
    EXPECT_EQ(morva::audio::ahead_retraces("-2"), 0);
    EXPECT_EQ(morva::audio::ahead_retraces("abc"), 0);
    EXPECT_EQ(morva::audio::ahead_retraces("2"), 2);
}

}  // namespace

namespace {

TEST(AudioDeviceTest, ADeviceThatCannotOpenEndsWithTheMessage) {
    // Runs in a child process because the failure ends the process, and so the driver override
    // stays out of the other tests.
    auto r = kit::run_forked([] {
        setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
        morva::audio::open_device(44100);
    });
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err.rfind("SDL error opening audio device: ", 0), 0u) << r.err;
}

}  // namespace
