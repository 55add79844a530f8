#pragma once
#include <cstdint>
#include <vector>

namespace Prism {

// Measures a recurring piece of work and keeps the last `size` measurements (milliseconds)
// for the inspector's graphs and averages. No lock: its owner decides which thread uses it.
class ProfilingTimer {
public:
    explicit ProfilingTimer(uint32_t size);

    void start();
    // Adds the time since start to the accumulated sum, stops, and returns the sum.
    double elapsedMilliseconds();
    void clearAccumulated();
    // Logs the accumulated sum (which stays).
    void logAccumulated();
    void logValue(double milliseconds);
    // Logs the time since the previous log (about 0 on the first) and starts again.
    void log();

    uint32_t index() const { return index_; }
    uint32_t size() const { return static_cast<uint32_t>(history_.size()); }
    const double* values() const { return history_.data(); }
    // Mean over every slot, slots not written yet included.
    double average() const;

private:
    void push(double value);
    double elapsedSinceStart() const;

    std::vector<double> history_;
    uint32_t index_ = 0;
    double accumulated_ = 0.0;
    int64_t startTime_ = 0;  // 0: not running
};

}  // namespace Prism
