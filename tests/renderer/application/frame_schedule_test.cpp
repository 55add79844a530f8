// Frame scheduling between game frames and the output parameters of a workload.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "queues/frame_schedule.h"
#include "queues/output_parameters.h"

namespace {

using namespace Prism;

// Checks the arithmetic that decides how many frames a workload draws, at which blend weights, and
// at which scale, aspect and rate. The scheduler keeps tick counts from one workload to the next:
// begin opens a workload and gives its frame count, then nextWeights is called once for each frame
// drawn. Frames that are not drawn have to be reported with stopWith, and a late present is noted
// before the next begin. The output parameter tests keep no such state; each runs a table of
// inputs through a function and compares the results.
FrameScheduleInput interpolated(uint32_t gameRate, uint32_t targetRate) {
    FrameScheduleInput input;
    input.gameRate = gameRate;
    input.targetRate = targetRate;
    // Without a VI pair the scheduler draws a single frame, so this has to be set for any input
    // that should interpolate.
    input.viPairFound = true;
    return input;
}

TEST(FrameScheduleTest, TwentyToSixtyDrawsThreeFramesWithThirdWeights) {
    FrameScheduler scheduler;
    // 60 / 20 is exactly 3, so no remainder carries over and each workload must repeat the same
    // weights.
    for (int workload = 0; workload < 3; workload++) {
        const FrameSchedule schedule = scheduler.begin(interpolated(20, 60));
        ASSERT_EQ(schedule.frames, 3u);
        EXPECT_TRUE(schedule.interpolating);
        // While interpolating, a frame lasts one output period, not one game period.
        EXPECT_FLOAT_EQ(schedule.frameTime, 1.0f / 60.0f);
        // Each frame's w0 is the w1 of the frame before it, and the last one ends at 1, where the
        // next workload takes over at 0.
        const float expected[3][2] = {{0.0f, 1.0f / 3.0f}, {1.0f / 3.0f, 2.0f / 3.0f}, {2.0f / 3.0f, 1.0f}};
        for (int r = 0; r < 3; r++) {
            const FrameWeights w = scheduler.nextWeights();
            EXPECT_FLOAT_EQ(w.w0, expected[r][0]) << "workload " << workload << " frame " << r;
            EXPECT_FLOAT_EQ(w.w1, expected[r][1]) << "workload " << workload << " frame " << r;
        }
    }
}

TEST(FrameScheduleTest, ThirtyTo144AlternatesFourAndFiveFrames) {
    FrameScheduler scheduler;
    uint32_t total = 0;
    std::vector<uint32_t> counts;
    for (int workload = 0; workload < 30; workload++) {
        const FrameSchedule schedule = scheduler.begin(interpolated(30, 144));
        counts.push_back(schedule.frames);
        total += schedule.frames;
        // Weights are taken for every scheduled frame, because the scheduler counts frames as
        // drawn through these calls.
        for (uint32_t r = 0; r < schedule.frames; r++) {
            const FrameWeights w = scheduler.nextWeights();
            // The interval may not run backwards or leave the workload, even where a frame does
            // not line up with a game frame.
            EXPECT_LE(w.w0, w.w1);
            EXPECT_GE(w.w0, 0.0f);
            EXPECT_LE(w.w1, 1.0f);
        }
    }
    for (uint32_t c : counts) EXPECT_TRUE(c == 4 || c == 5) << c;
    // 144 / 30 = 4.8 frames per game frame on average: over 30 game frames exactly 144.
    EXPECT_EQ(total, 144u);
    // Counts of 4 or 5 that add up to 144 over 30 workloads can only be 24 fives and 6 fours, so
    // fours must occur.
    EXPECT_NE(std::count(counts.begin(), counts.end(), 4u), 0);
}

TEST(FrameScheduleTest, RatesThatDoNotInterpolateDrawOneFrame) {
    struct Case {
        const char* name;
        FrameScheduleInput input;
        float frameTime;
    };
    // This input and the next two start from rates that would give three frames and change one
    // flag, so that flag alone explains the single frame.
    FrameScheduleInput paused = interpolated(20, 60);
    paused.pausedRepeat = true;
    FrameScheduleInput noVI = interpolated(20, 60);
    noVI.viPairFound = false;
    FrameScheduleInput reset = interpolated(20, 60);
    reset.interpolationReset = true;
    // With one frame the time follows the game rate, even when the output is slower: 60 to 30
    // still gives 1/60. A game rate of 0 falls back to 1/30.
    const Case cases[] = {
        {"equal rates", interpolated(60, 60), 1.0f / 60.0f},
        {"output slower than the game", interpolated(60, 30), 1.0f / 60.0f},
        {"the game's own rate", interpolated(20, 0), 1.0f / 20.0f},
        {"unknown game rate", interpolated(0, 60), 1.0f / 30.0f},
        {"unknown game rate, own output rate", interpolated(0, 0), 1.0f / 30.0f},
        {"paused repeat", paused, 1.0f / 20.0f},
        {"no VI pair", noVI, 1.0f / 20.0f},
        {"interpolation reset", reset, 1.0f / 20.0f},
    };
    for (const Case& c : cases) {
        // Each case gets its own scheduler, stopped in the middle of a workload, so a break has
        // old ticks to clear.
        FrameScheduler scheduler;
        scheduler.begin(interpolated(20, 60));  // ticks left over from interpolating
        scheduler.nextWeights();
        const FrameSchedule schedule = scheduler.begin(c.input);
        EXPECT_EQ(schedule.frames, 1u) << c.name;
        EXPECT_FALSE(schedule.interpolating) << c.name;
        EXPECT_FLOAT_EQ(schedule.frameTime, c.frameTime) << c.name;
        // The cases with a target rate of 0 are left out; the tick counts are not checked for
        // them.
        if (c.input.targetRate != 0) {
            // A break in the interpolation starts it from nothing.
            EXPECT_EQ(scheduler.accumulated, 0u) << c.name;
            EXPECT_EQ(scheduler.consumed, 0u) << c.name;
        }
    }
}

TEST(FrameScheduleTest, AStopConsumesTheUndrawnFramesAndTheNextWorkloadStartsOnTime) {
    FrameScheduler scheduler;
    ASSERT_EQ(scheduler.begin(interpolated(20, 60)).frames, 3u);
    scheduler.nextWeights();  // frame 0 drawn, then a newer workload arrives
    // Two of the three frames were never drawn. Reporting them uses up their ticks, so the next
    // workload gets 3 frames again, not 5, and begins at weight 0.
    scheduler.stopWith(2);
    const FrameSchedule next = scheduler.begin(interpolated(20, 60));
    EXPECT_EQ(next.frames, 3u);
    const FrameWeights first = scheduler.nextWeights();
    EXPECT_FLOAT_EQ(first.w0, 0.0f);
    EXPECT_FLOAT_EQ(first.w1, 1.0f / 3.0f);
}

TEST(FrameScheduleTest, ALaggingPresentDropsOneFrameOnceAndARateChangeRestarts) {
    FrameScheduler scheduler;
    scheduler.begin(interpolated(20, 60));
    for (int r = 0; r < 3; r++) scheduler.nextWeights();
    // The note comes after all three frames are drawn, so the shorter count that follows is due to
    // the lag alone.
    scheduler.notePresentLagged();
    const FrameSchedule lagged = scheduler.begin(interpolated(20, 60));
    EXPECT_EQ(lagged.frames, 2u);
    // begin clears the note, which is why a single lag costs a single frame.
    EXPECT_FALSE(scheduler.presentLagged);
    // The dropped frame's ticks are gone: the next frame drawn is the second of the three.
    const FrameWeights w = scheduler.nextWeights();
    EXPECT_FLOAT_EQ(w.w0, 1.0f / 3.0f);
    // Draws the last of the two frames, so the workload is complete before the rates change.
    scheduler.nextWeights();

    // A new rate pair starts the counts again.
    const FrameSchedule changed = scheduler.begin(interpolated(30, 60));
    EXPECT_EQ(changed.frames, 2u);
    // One workload at the new rates accounts for 60 ticks, enough for 2 frames at 30 to 60. Ticks
    // kept from the old pair would not leave this count.
    EXPECT_EQ(scheduler.accumulated, 60u);
    EXPECT_EQ(scheduler.lastGameRate, 30u);
}

// --- output parameters ---

struct OutputCase {
    const char* name;
    // The tables fill it as picture width and height, window width and height, then display rate.
    OutputSurface surface;
    UserConfiguration::Resolution resolution;
    double multiplier;
    int32_t downsample;
    float scaleX, scaleY;
};

TEST(OutputParametersTest, ResolutionScaleByMode) {
    using R = UserConfiguration::Resolution;
    // The window fit divides window lines by picture lines and keeps the fraction: 1080 / 240 =
    // 4.5. With 45 lines raised to 60 it is 1080 / 60 = 18, and with 4320 lowered to 2160 it is
    // 2160 / 240 = 9. A 120-line window would give 0.5 and is raised to 1. The multiplier counts
    // only in the manual case; the original mode ignores its 3.0.
    const OutputCase cases[] = {
        {"integer scale of 240 lines in 1080", {320, 240, 1920, 1080, 60}, R::WindowIntegerScale, 2.0, 1, 4.5f, 4.5f},
        {"45 lines count as 60", {320, 45, 1920, 1080, 60}, R::WindowIntegerScale, 2.0, 1, 18.0f, 18.0f},
        {"a 4320-line swap chain counts as 2160", {320, 240, 7680, 4320, 60}, R::WindowIntegerScale, 2.0, 1, 9.0f, 9.0f},
        {"downsampling multiplies the fit", {320, 240, 1920, 1080, 60}, R::WindowIntegerScale, 2.0, 2, 9.0f, 9.0f},
        {"never below 1", {320, 240, 320, 120, 60}, R::WindowIntegerScale, 2.0, 1, 1.0f, 1.0f},
        {"no swap chain yet", {320, 240, 0, 0, 60}, R::WindowIntegerScale, 2.0, 1, 1.0f, 1.0f},
        {"manual", {320, 240, 1920, 1080, 60}, R::Manual, 3.0, 1, 3.0f, 3.0f},
        {"original", {320, 240, 1920, 1080, 60}, R::Original, 3.0, 1, 1.0f, 1.0f},
        {"no picture: 240 lines", {0, 0, 1920, 1080, 60}, R::WindowIntegerScale, 2.0, 1, 4.5f, 4.5f},
    };
    for (const OutputCase& c : cases) {
        UserConfiguration user;
        user.resolution = c.resolution;
        user.resolutionMultiplier = c.multiplier;
        user.downsampleMultiplier = c.downsample;
        const WorkloadOutputParameters out = computeOutputParameters(c.surface, user, EmulatorConfiguration());
        // The aspect settings stay at their defaults, and both scales are expected to be equal in
        // each case.
        EXPECT_FLOAT_EQ(out.resolutionScale[0], c.scaleX) << c.name;
        EXPECT_FLOAT_EQ(out.resolutionScale[1], c.scaleY) << c.name;
        EXPECT_EQ(out.downsampleMultiplier, static_cast<uint32_t>(c.downsample)) << c.name;
    }
}

TEST(OutputParametersTest, AspectRules) {
    using A = UserConfiguration::AspectRatio;
    struct Case {
        const char* name;
        OutputSurface surface;
        A aspect;
        // Set to 2.0 in every case, but only the manual aspect makes use of it.
        double aspectTarget;
        A extAspect;
        double extTarget;
        // The last value is the share of the added width that the extended aspect covers, from 0
        // for none to 1 for all.
        float gameAspect, targetAspect, extended;
    };
    const float wide = 1920.0f / 1080.0f;
    const float ultra = 2560.0f / 1080.0f;
    // Expanding takes the window's aspect unless it is narrower than the game's: 640 / 960 is
    // about 0.67, so 4:3 stays. The partial case gives (1.778 - 1.333) / (2.370 - 1.333), about
    // 0.43. An extended aspect of 3.0 is cut to 1, and one of 1.0, below 4:3, gives 0.
    const Case cases[] = {
        {"original", {320, 240, 1920, 1080, 0}, A::Original, 2.0, A::Original, 2.0, 4.0f / 3.0f, 4.0f / 3.0f, 0.0f},
        {"no picture height: 4:3", {320, 0, 1920, 1080, 0}, A::Original, 2.0, A::Original, 2.0, 4.0f / 3.0f, 4.0f / 3.0f, 0.0f},
        {"manual", {320, 240, 1920, 1080, 0}, A::Manual, 2.0, A::Original, 2.0, 4.0f / 3.0f, 2.0f, 0.0f},
        {"expand to the window", {320, 240, 1920, 1080, 0}, A::Expand, 2.0, A::Expand, 2.0, 4.0f / 3.0f, wide, 1.0f},
        {"expand never narrows", {320, 240, 640, 960, 0}, A::Expand, 2.0, A::Original, 2.0, 4.0f / 3.0f, 4.0f / 3.0f, 0.0f},
        {"expand without a window", {320, 240, 0, 0, 0}, A::Expand, 2.0, A::Original, 2.0, 4.0f / 3.0f, 4.0f / 3.0f, 0.0f},
        {"extended to part of the width", {320, 240, 2560, 1080, 0}, A::Expand, 2.0, A::Manual, wide, 4.0f / 3.0f, ultra,
         (wide - 4.0f / 3.0f) / (ultra - 4.0f / 3.0f)},
        {"extended beyond the target: all of it", {320, 240, 1920, 1080, 0}, A::Expand, 2.0, A::Manual, 3.0, 4.0f / 3.0f, wide, 1.0f},
        {"extended narrower than the game: none", {320, 240, 1920, 1080, 0}, A::Expand, 2.0, A::Manual, 1.0, 4.0f / 3.0f, wide, 0.0f},
        {"extended without a window: none", {320, 240, 0, 0, 0}, A::Manual, 2.0, A::Manual, 1.9, 4.0f / 3.0f, 2.0f, 0.0f},
    };
    for (const Case& c : cases) {
        UserConfiguration user;
        // The original resolution has a base scale of 1, which leaves the aspect change as the
        // only thing in the horizontal scale.
        user.resolution = UserConfiguration::Resolution::Original;
        user.aspectRatio = c.aspect;
        user.aspectTarget = c.aspectTarget;
        user.extAspectRatio = c.extAspect;
        user.extAspectTarget = c.extTarget;
        const WorkloadOutputParameters out = computeOutputParameters(c.surface, user, EmulatorConfiguration());
        EXPECT_FLOAT_EQ(out.gameAspect, c.gameAspect) << c.name;
        EXPECT_FLOAT_EQ(out.targetAspect, c.targetAspect) << c.name;
        EXPECT_FLOAT_EQ(out.aspectScale, c.targetAspect / c.gameAspect) << c.name;
        EXPECT_FLOAT_EQ(out.extendedAspectPercentage, c.extended) << c.name;
        // The horizontal scale carries the aspect change.
        EXPECT_FLOAT_EQ(out.resolutionScale[0], out.aspectScale) << c.name;
        EXPECT_FLOAT_EQ(out.resolutionScale[1], 1.0f) << c.name;
    }
}

TEST(OutputParametersTest, TargetRateAndDitherFlags) {
    using Rate = UserConfiguration::RefreshRate;
    struct Case {
        Rate mode;
        int32_t manual;
        uint32_t display;
        uint32_t expected;
    };
    // A manual rate is capped by the display: 240 on a 144 display becomes 144, while 120 stays. A
    // display rate of 0 sets no cap, so 240 is kept. The original mode gives 0, which the
    // scheduler treats as the game's own rate.
    const Case cases[] = {
        {Rate::Original, 120, 144, 0}, {Rate::Display, 120, 144, 144}, {Rate::Display, 120, 0, 0},
        {Rate::Manual, 120, 144, 120}, {Rate::Manual, 240, 144, 144}, {Rate::Manual, 240, 0, 240},
    };
    for (const Case& c : cases) {
        UserConfiguration user;
        user.refreshRate = c.mode;
        user.refreshRateTarget = c.manual;
        EmulatorConfiguration emulator;
        // The two flags get opposite values, so mixing them up on the way to the output would
        // show.
        emulator.dither.postBlendNoise = false;
        emulator.dither.postBlendNoiseNegative = true;
        const WorkloadOutputParameters out = computeOutputParameters({320, 240, 1920, 1080, c.display}, user, emulator);
        EXPECT_EQ(out.targetRate, c.expected) << static_cast<int>(c.mode) << " " << c.manual << " " << c.display;
        EXPECT_FALSE(out.postBlendNoise);
        EXPECT_TRUE(out.postBlendNoiseNegative);
    }
}

TEST(OutputParametersTest, TallPairsAreDrawnAtHalfAVerticalScaleOfTwoOrMore) {
    struct Case {
        const char* name;
        float scaleX, scaleY;
        uint32_t downsample;
        uint32_t pairHeight, pictureHeight;
        float x, y;
        uint32_t expectedDownsample;
    };
    // The limit is one and a half times the picture height: 360 / 240 reaches it, 359 does not. A
    // missing picture height counts as 240. At the limit both scales are halved, 6 by 4 becoming 3
    // by 2, and the downsampling goes from 2 to 1. Halving 1.5 would give 0.75, which is raised to
    // 1, and a downsampling of 1 stays 1.
    const Case cases[] = {
        {"picture height", 6.0f, 4.0f, 2, 240, 240, 6.0f, 4.0f, 2},
        {"just below half again", 6.0f, 4.0f, 2, 359, 240, 6.0f, 4.0f, 2},
        {"half again as tall", 6.0f, 4.0f, 2, 360, 240, 3.0f, 2.0f, 1},
        {"no picture: 360 lines", 6.0f, 4.0f, 1, 360, 0, 3.0f, 2.0f, 1},
        {"vertical scale below 2 stays", 3.0f, 1.5f, 1, 480, 240, 3.0f, 1.5f, 1},
        {"never below 1", 1.5f, 2.0f, 1, 480, 240, 1.0f, 1.0f, 1},
    };
    for (const Case& c : cases) {
        // Only the two scales and the downsampling are filled in; the pair and picture heights are
        // passed separately.
        WorkloadOutputParameters out;
        out.resolutionScale[0] = c.scaleX;
        out.resolutionScale[1] = c.scaleY;
        out.downsampleMultiplier = c.downsample;
        const PairScale s = pairScaleFor(out, c.pairHeight, c.pictureHeight);
        EXPECT_FLOAT_EQ(s.x, c.x) << c.name;
        EXPECT_FLOAT_EQ(s.y, c.y) << c.name;
        EXPECT_EQ(s.downsampleMultiplier, c.expectedDownsample) << c.name;
    }
}

}  // namespace
