// The workload's GPU-written buffers on the test device (lavapipe in CI).
#include "rhi_fixture.h"

#include "framebuffers/workload.h"

namespace {

using namespace Prism;

class WorkloadGpuTest : public rhitest::RhiTest {};

TEST_F(WorkloadGpuTest, OutputBuffersGrowByHalfAgainTheNeedInWholeBlocks) {
    Workload w;
    const struct {
        uint32_t vertices;
        uint64_t capacity;
        bool replaced;
    } steps[] = {
        {1, 256, true},      // 24 bytes rounded up
        {100, 2560, true},   // 2400 rounded up
        {160, 2560, false},  // 2560 bytes needed: still fits
        {161, 4096, true},   // 3864 rounded up
        {10, 4096, false},
    };
    const rhi::RenderBuffer* previous = nullptr;
    for (const auto& s : steps) {
        w.worldIndices.assign(s.vertices, 0);
        w.ensureOutputBuffers(*device_);
        const OutputBuffer& out = w.outputBuffers[0];
        ASSERT_NE(out.buffer, nullptr);
        EXPECT_EQ(out.capacity, s.capacity) << s.vertices;
        EXPECT_EQ(out.buffer->getDesc().size, s.capacity) << s.vertices;
        EXPECT_EQ(out.buffer.get() != previous, s.replaced) << s.vertices;
        previous = out.buffer.get();
    }
    EXPECT_EQ(w.outputBuffers[1].capacity, 2048u);  // 8 x 161 x 1.5 rounded up
    EXPECT_EQ(w.outputBuffers[6].capacity, 0u);     // no depth-tested indices yet

    w.testZIndexCount = 300;
    w.ensureOutputBuffers(*device_);
    EXPECT_EQ(w.outputBuffers[6].capacity, 2048u);  // 4 x 300 x 1.5 rounded up
}

}  // namespace
