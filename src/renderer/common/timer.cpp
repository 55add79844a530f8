/*
 * Reads the platform's clock as whole nanoseconds and derives elapsed microseconds from it by
 * integer division.
 */
#include "common/timer.h"

#include "platform/clock.h"

namespace Prism {

int64_t Timer::current() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(platform::clock().now().time_since_epoch()).count();
}

int64_t Timer::deltaMicroseconds(int64_t t) { return (current() - t) / 1000; }

}  // namespace Prism
