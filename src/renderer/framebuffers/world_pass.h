#pragma once
// The world-space vertex pass of a workload: the vertices the workload gained since its last
// pass, transformed by the drawn frame's world transforms (and the previous drawn frame's, for
// motion) on the GPU. One pass object serves every workload in turn: prepare, then record.
#include <cstdint>
#include <memory>

namespace rhi {
class RenderDevice;
}

namespace Prism {

class RenderWorker;
class RSPWorldDescriptorSet;
class ShaderLibrary;
struct Workload;

class WorldPass {
public:
    WorldPass();
    WorldPass(const WorldPass&) = delete;
    WorldPass& operator=(const WorldPass&) = delete;
    ~WorldPass();

    // A new descriptor set for the device, destroying the one held before.
    void resetDescriptorSet(rhi::RenderDevice* device);
    void releaseDescriptorSet();

    // Takes the vertices past the workload's world outputs' running offset (the three offsets
    // advance together, here), the weights of the drawn frame and the one before it, and binds
    // the workload's inputs, transforms and outputs.
    void prepare(Workload& workload, float weight, float previousWeight);
    // Records the pass into the worker's list after barriers into compute writes, and the
    // barriers back to shader reads after it; records nothing when there is no new vertex.
    void record(RenderWorker* worker, const ShaderLibrary& library, Workload& workload);

    // The pass's push constants, laid out as the shader's RSPWorldCB.
    uint32_t vertexStart = 0;
    uint32_t vertexCount = 0;
    float prevFrameWeight = 0.0f;
    float curFrameWeight = 0.0f;
    std::unique_ptr<RSPWorldDescriptorSet> descriptorSet;
};

}  // namespace Prism
