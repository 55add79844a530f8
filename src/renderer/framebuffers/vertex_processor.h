#pragma once
// The console's vertex transform, lighting, fog and texture-coordinate generation on the GPU:
// binds the workload's untransformed vertices and the matrices, lights, fogs, look-ats and
// viewports current for each, and records the compute pass that writes the first three output
// buffers (screen positions, texture coordinates, colours) the triangle draws read; then the
// optional pass that applies the recorded position modifications. Incremental: each setup
// covers only the vertices added since the output buffers' used counts were last reset.
#include <cstdint>
#include <memory>

#include "shaders/shader_interfaces.h"

namespace rhi {
class RenderDevice;
}

namespace Prism {

class RenderWorker;
class ShaderLibrary;
class RSPProcessDescriptorSet;
class RSPModifyDescriptorSet;
struct OutputBuffer;
struct UploadTarget;
struct Workload;

class VertexProcessor {
public:
    explicit VertexProcessor(rhi::RenderDevice* device);
    ~VertexProcessor();
    VertexProcessor(const VertexProcessor&) = delete;
    VertexProcessor& operator=(const VertexProcessor&) = delete;

    // Takes the vertices added since the used counts of output buffers 1-3 were reset,
    // advances those counts and writes both sets' bindings. The draw data is the workload's
    // arrays; drawBuffers and outputBuffers its GPU buffers.
    void setup(const Workload& drawData, UploadTarget* drawBuffers, OutputBuffer* outputBuffers, float prevFrameWeight,
               float curFrameWeight);
    // Records the vertex pass (when there are new vertices) and the modification pass (when
    // there are modifications), each between barriers on the buffers it writes.
    void recordProcess(RenderWorker* worker, ShaderLibrary* library, OutputBuffer* outputBuffers);

    interop::RSPProcessCB processParams{};
    interop::RSPModifyCB modifyParams{};
    std::unique_ptr<RSPProcessDescriptorSet> processSet;
    std::unique_ptr<RSPModifyDescriptorSet> modifySet;
};

}  // namespace Prism
