/*
 * Turns a game rate and an output rate into a number of drawn frames and their blend positions, by
 * counting ticks. begin adds one target rate of ticks per workload and divides what is pending by
 * the game rate; nextWeights then spends one game rate of ticks per drawn frame. Both work on the
 * same running totals, so begin has to come first for each workload.
 */
#include "queues/frame_schedule.h"

#include <algorithm>

namespace Prism {

FrameSchedule FrameScheduler::begin(const FrameScheduleInput& input) {
    gameRate_ = input.gameRate;
    targetRate_ = input.targetRate;
    FrameSchedule schedule;
    if (input.targetRate == 0) {
        schedule.frameTime = input.gameRate == 0 ? 1.0f / 30.0f : 1.0f / static_cast<float>(input.gameRate);
        return schedule;
    }
    if (input.gameRate == 0 || input.pausedRepeat || input.targetRate <= input.gameRate || !input.viPairFound ||
        input.interpolationReset) {
        accumulated = 0;
        consumed = 0;
        lastGameRate = input.gameRate;
        lastTargetRate = input.targetRate;
        schedule.frameTime = input.gameRate == 0 ? 1.0f / 30.0f : 1.0f / static_cast<float>(input.gameRate);
        return schedule;
    }
    if (input.gameRate != lastGameRate || input.targetRate != lastTargetRate) {
        accumulated = 0;
        consumed = 0;
        lastGameRate = input.gameRate;
        lastTargetRate = input.targetRate;
    }
    // At 20 to 50 Hz the first workload has 50 ticks pending and gets 2 frames; once those have
    // spent 40, the next has 60 pending and gets 3.
    accumulated += input.targetRate;
    // Ticks consumed never run ahead of those accumulated except by the frames of one game
    // frame; the difference is taken signed all the same.
    const int64_t pending = static_cast<int64_t>(accumulated - consumed);
    schedule.frames = pending <= 0 ? 0 : static_cast<uint32_t>(pending / input.gameRate);
    schedule.frameTime = 1.0f / static_cast<float>(input.targetRate);
    schedule.interpolating = true;
    if (schedule.frames >= 2 && presentLagged) {
        // One frame is dropped to let the present thread catch up.
        consumed += input.gameRate;
        schedule.frames -= 1;
        presentLagged = false;
    }
    return schedule;
}

float FrameScheduler::weightAt() const {
    // After begin at 20 to 60 Hz this gives 0, then 1/3, 2/3 and 1 as each frame spends 20 ticks.
    // targetRate_ must not be 0 here.
    const int64_t ticks = static_cast<int64_t>(consumed) - static_cast<int64_t>(accumulated) + targetRate_;
    const float w = static_cast<float>(ticks) / static_cast<float>(targetRate_);
    return std::clamp(w, 0.0f, 1.0f);
}

FrameWeights FrameScheduler::nextWeights() {
    FrameWeights weights;
    weights.w0 = weightAt();
    consumed += gameRate_;
    weights.w1 = weightAt();
    return weights;
}

}  // namespace Prism
