#pragma once
// How many frames the workload thread draws for one game frame, and where in time each of
// them lies. When the output runs faster than the game, target-rate ticks accumulate per game
// frame and every game-rate's worth of them is one drawn frame; the frames between two game
// frames get interpolation weights from the ticks not yet consumed.
//
// Pure bookkeeping: the workload thread owns one scheduler and feeds it one workload at a time.
#include <cstdint>

namespace Prism {

struct FrameScheduleInput {
    uint32_t gameRate = 0;    // the workload's game frame rate; 0 unknown
    uint32_t targetRate = 0;  // output frame rate; 0 the game's own
    bool pausedRepeat = false;
    bool viPairFound = false;
    bool interpolationReset = false;
};

struct FrameSchedule {
    uint32_t frames = 1;
    bool interpolating = false;
    float frameTime = 1.0f / 30.0f;  // seconds per drawn frame
};

struct FrameWeights {
    float w0 = 0.0f;  // position of the frame drawn before, 0 the previous game frame, 1 this one
    float w1 = 1.0f;  // position of this frame
};

class FrameScheduler {
public:
    // The schedule of the next workload.
    FrameSchedule begin(const FrameScheduleInput& input);
    // The weights of the next drawn frame of an interpolated workload; consumes one game-rate's
    // worth of ticks.
    FrameWeights nextWeights();
    // A frame left out: its ticks are consumed without drawing.
    void skipFrame() { consumed += gameRate_; }
    // Drawing stopped with `remaining` frames undrawn; their ticks are consumed.
    void stopWith(uint32_t remaining) { consumed += static_cast<uint64_t>(remaining) * gameRate_; }
    // The present thread fell behind: the next workload with two frames or more drops one.
    void notePresentLagged() { presentLagged = true; }

    uint64_t accumulated = 0;
    uint64_t consumed = 0;
    uint32_t lastGameRate = 0;
    uint32_t lastTargetRate = 0;
    bool presentLagged = false;

private:
    float weightAt() const;
    uint32_t gameRate_ = 0;
    uint32_t targetRate_ = 0;
};

}  // namespace Prism
