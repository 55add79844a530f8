// The machine's physical memory, as the kernel counts it in /proc/meminfo.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "platform/memory.h"

namespace {

TEST(PlatformMemory, PhysicalMemoryIsWhatTheKernelCounts) {
    std::ifstream meminfo("/proc/meminfo");
    uint64_t kib = 0;
    for (std::string line; std::getline(meminfo, line);)
        if (line.rfind("MemTotal:", 0) == 0) kib = std::stoull(line.substr(9));
    ASSERT_GT(kib, 0u);
    EXPECT_EQ(platform::physical_memory_bytes() >> 10, kib);
}

}  // namespace
