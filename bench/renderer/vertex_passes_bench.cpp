// The geometry passes and the framebuffer compare on the machine's Vulkan device, against
// outside anchors in the same run, ratios printed after the runs:
//   - rspProcess over 60,000 vertices lit by four lights each (recorded, submitted, waited
//     for) against the C++ reference of the pass over the same data on the processor;
//   - fbChangesClear and fbChangesCompare over a 320 x 240 16-bit framebuffer with 1% of its
//     texels changed against memcmp of the two images plus an empty submission round trip.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>
#include "gpu_context.h"
#include "ratio_reporter.h"
#include "shaders/descriptor_sets.h"
#include "shaders/shader_interfaces.h"
#include "shaders/shader_library.h"
#include "vertex_reference.h"

using namespace rhi;

namespace {

// Two device compute workloads are timed, each paired with a processor-side counterpart, and main
// turns each pair of timings into a ratio. A single Context, built on first use, holds the device,
// the pipelines and the generated vertices, so the device pass and the C++ loop read the same
// input. Each device benchmark creates its buffers and descriptor sets before the timed loop,
// which leaves recording, submission and waiting inside it. The Context outlives the benchmarks,
// and main releases its pipelines once the device is idle.
constexpr uint32_t kVertices = 60000;
constexpr uint32_t kFbW = 320, kFbH = 240;

// Fills the per-vertex arrays from a fixed seed, so every run times the same data. Arrays are
// flat: vertex v has three floats from 3v in pos and two from 2v in tc. The small tables its
// indices select from are filled after the loop.
vertexref::ProcessInputs vertexData() {
    vertexref::ProcessInputs in;
    uint32_t s = 2024;
    // Keeps the top 24 bits of the 32-bit state, which a float holds exactly, so the result is at
    // least 0 and below 1. The first call turns 2024 into 87935527 after wrapping; shifted by 8
    // that is 343498, which gives about 0.0205 and a first x of about -4.8. The draws sit in
    // braced lists, which evaluate left to right, so the sequence does not depend on the compiler.
    const auto next = [&s] { return float((s = s * 1664525u + 1013904223u) >> 8) / 16777216.0f; };
    for (uint32_t v = 0; v < kVertices; v++) {
        in.pos.insert(in.pos.end(), {next() * 10 - 5, next() * 10 - 5, next() * 10 + 2});
        in.vel.insert(in.vel.end(), {next() * 0.1f, next() * 0.1f, 0});
        in.tc.insert(in.tc.end(), {next() * 1024, next() * 1024});
        in.tcVel.insert(in.tcVel.end(), {0, 0});
        // These four bytes serve as both colour and normal: the device benchmark binds them once
        // as unsigned and once as signed, so 200 is read as 200 in one view and as -56 in the
        // other.
        in.normColors.insert(in.normColors.end(), {uint8_t(next() * 255), uint8_t(next() * 255), uint8_t(next() * 255), 255});
        in.viewProjIndices.push_back(0);
        // Cycles through the four world matrices pushed below; adding a larger index here needs a
        // longer world table.
        in.worldIndices.push_back(uint16_t(v % 4));
        in.fogIndices.push_back(uint16_t(v % 2));
        in.lightIndices.push_back(0);
        // With a start index of 0, a count of 4 makes each vertex use the whole light table, so
        // the table must keep at least four entries.
        in.lightCounts.push_back(4);
        in.lookAtIndices.push_back(uint16_t(v % 3 == 0 ? 1 : 0));
    }
    in.viewports = {{{160, 120, 0.5f}, {160, 120, 0.5f}}};
    in.fogs = {{200, -100}};
    in.lookAts = {{{0.6f, 0.8f, 0}, {0, 0.28f, -0.96f}}};
    in.lights = {{{0, 0.6f, 0.8f}, {0.5f, 0.25f, 0.125f}, {}, 0, 0, 0},
                 {{1, 2, 8}, {0.4f, 0.3f, 0.2f}, {}, 8, 200, 30},
                 {{-0.8f, 0, 0.6f}, {0.2f, 0.4f, 0.2f}, {}, 0, 0, 0},
                 {{}, {0.1f, 0.1f, 0.1f}, {}, 0, 0, 0}};
    Prism::float4x4 projection = Prism::float4x4::identity();
    // With row vectors, as the matrices here are laid out, these two entries make the output w
    // equal to the input z. Positions are generated with z from 2 to 12, which keeps the
    // perspective divide away from zero.
    projection.m[2][3] = 1.0f;
    projection.m[3][3] = 0.0f;
    in.viewProj = {projection};
    in.world = {Prism::float4x4::identity(), Prism::float4x4::identity(), Prism::float4x4::identity(), Prism::float4x4::identity()};
    return in;
}

// Shared state of the benchmarks. The vertices are built by the member initializer even when no
// device opens, which lets the reference loop run without one.
struct Context : bench::GpuContext {
    std::unique_ptr<Prism::ShaderLibrary> library;
    vertexref::ProcessInputs vertices = vertexData();

    static Context& get() {
        static Context c = [] {
            Context c;
            // On failure the library stays null, so the device benchmarks test the device before
            // they touch a pipeline.
            if (!c.open()) return c;
            c.library = std::make_unique<Prism::ShaderLibrary>(false, false);
            c.library->createFixedPipelines(c.interface.get(), c.device.get());
            return c;
        }();
        return c;
    }

    // Creates an upload buffer holding a copy of the values, so the vector need not outlive the
    // call. The size is at least 16 bytes: the single 8-byte fog entry gets a 16-byte buffer, of
    // which only the first 8 are written.
    template <typename T>
    std::unique_ptr<RenderBuffer> buffer(const std::vector<T>& values, uint32_t flags) {
        auto b = device->createBuffer(RenderBufferDesc::UploadBuffer(std::max<size_t>(values.size() * sizeof(T), 16), flags));
        std::memcpy(b->map(), values.data(), values.size() * sizeof(T));
        b->unmap();
        return b;
    }
};

void BM_RspProcessOnDevice(benchmark::State& state) {
    Context& c = Context::get();
    if (!c.device) return state.SkipWithError("no Vulkan device");
    const vertexref::ProcessInputs& in = c.vertices;
    // The descriptor set refers to these buffers and views without the code handing over
    // ownership, so both vectors must live until the last submission has finished. Views are
    // declared after the buffers and are therefore destroyed before them.
    std::vector<std::unique_ptr<RenderBuffer>> keep;
    std::vector<std::unique_ptr<RenderBufferFormattedView>> views;
    Prism::RSPProcessDescriptorSet set(c.device.get());
    RenderDescriptorSet* s = set.descriptorSet.get();
    // Uploads one array and binds it through a typed view. The format describes a single scalar,
    // not a whole vertex, so it must match the element type of the array.
    const auto formatted = [&](uint32_t binding, auto& values, RenderFormat format) {
        keep.push_back(c.buffer(values, RenderBufferFlag::FORMATTED));
        views.push_back(keep.back()->createBufferFormattedView(format));
        s->setBuffer(binding, keep.back().get(), 0, 0, views.back().get());
    };
    // The stride must equal the size of the C++ element, because the buffer is filled by a plain
    // memcpy and the shader steps through it by this many bytes.
    const auto structured = [&](uint32_t binding, auto& values, uint32_t stride) {
        keep.push_back(c.buffer(values, RenderBufferFlag::STORAGE));
        s->setBuffer(binding, keep.back().get(), 0, stride);
    };
    formatted(set.srcPos, in.pos, RenderFormat::R32_FLOAT);
    formatted(set.srcVel, in.vel, RenderFormat::R32_FLOAT);
    formatted(set.srcTc, in.tc, RenderFormat::R32_FLOAT);
    formatted(set.srcTcVel, in.tcVel, RenderFormat::R32_FLOAT);
    formatted(set.srcCol, in.normColors, RenderFormat::R8_UINT);
    formatted(set.srcNorm, in.normColors, RenderFormat::R8_SINT);
    formatted(set.srcViewProjIndices, in.viewProjIndices, RenderFormat::R16_UINT);
    formatted(set.srcWorldIndices, in.worldIndices, RenderFormat::R16_UINT);
    formatted(set.srcFogIndices, in.fogIndices, RenderFormat::R16_UINT);
    formatted(set.srcLightIndices, in.lightIndices, RenderFormat::R16_UINT);
    formatted(set.srcLightCounts, in.lightCounts, RenderFormat::R8_UINT);
    formatted(set.srcLookAtIndices, in.lookAtIndices, RenderFormat::R16_UINT);
    structured(set.rspViewportVector, in.viewports, 24);
    structured(set.rspFogVector, in.fogs, 8);
    structured(set.rspLightVector, in.lights, 48);
    structured(set.rspLookAtVector, in.lookAts, 24);
    structured(set.viewProjTransforms, in.viewProj, 64);
    structured(set.worldTransforms, in.world, 64);
    constexpr uint32_t outputFlags = RenderBufferFlag::STORAGE | RenderBufferFlag::UNORDERED_ACCESS;
    // Results stay on the device and are not read back, so the timing has no download in it. Sizes
    // follow the strides bound below: 60,000 positions of 16 bytes take 960,000 bytes.
    auto dstPos = c.device->createBuffer(RenderBufferDesc::DefaultBuffer(kVertices * 16, outputFlags));
    auto dstTc = c.device->createBuffer(RenderBufferDesc::DefaultBuffer(kVertices * 8, outputFlags));
    auto dstCol = c.device->createBuffer(RenderBufferDesc::DefaultBuffer(kVertices * 16, outputFlags));
    s->setBuffer(set.dstPos, dstPos.get(), 0, 16);
    s->setBuffer(set.dstTc, dstTc.get(), 0, 8);
    s->setBuffer(set.dstCol, dstCol.get(), 0, 16);
    // The last value, 0.5, is also what the reference loop passes to processVertex; change both
    // together or the two sides compute different things.
    const Prism::interop::RSPProcessCB cb{0, kVertices, 0.0f, 0.5f};
    const Prism::PipelineEntry& entry = c.library->rspProcess;
    for (auto _ : state) {
        c.list->begin();
        c.list->setPipeline(entry.pipeline.get());
        c.list->setComputePipelineLayout(entry.layout.get());
        c.list->setComputeDescriptorSet(s, 0);
        c.list->setComputePushConstants(0, &cb, 0, sizeof(cb));
        // Rounds up so that a partly filled last group still runs: 60,063 / 64 gives 938 groups,
        // or 60,032 slots for 60,000 vertices. Plain division would give 937 and leave the last 32
        // vertices out.
        c.list->dispatch((kVertices + 63) / 64, 1, 1);
        // The wait also lets the next iteration record into the same list, which must not be in
        // use by the device at that point.
        c.submitAndWait();
    }
}
// Wall-clock time is needed because the calling thread mostly waits while the device works, and
// processor time would miss that.
BENCHMARK(BM_RspProcessOnDevice)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(bench::repetitions(5))->ReportAggregatesOnly();

void BM_RspProcessReferenceLoop(benchmark::State& state) {
    Context& c = Context::get();
    std::vector<vertexref::ProcessedVertex> out(kVertices);
    for (auto _ : state) {
        for (uint32_t v = 0; v < kVertices; v++) out[v] = vertexref::processVertex(c.vertices, v, 0.5f);
        // Nothing else reads the results, so this keeps the compiler from removing the loop.
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_RspProcessReferenceLoop)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(bench::repetitions(5))->ReportAggregatesOnly();

// Two 320 x 240 16-bit images (one word per texel, as the compare reads them), 1% apart.
struct Framebuffers {
    std::vector<uint32_t> before, after;
    Framebuffers() : before(kFbW * kFbH), after(kFbW * kFbH) {
        // Takes the upper 16 bits of the wrapped product, so each word stays within 0 to 65535;
        // texel 1 becomes 0x9E37.
        for (uint32_t i = 0; i < before.size(); i++) before[i] = after[i] = (i * 2654435761u) >> 16;
        // Flipping one bit guarantees a difference whatever the value was. Indices 0, 100 and so
        // on up to 76,700 give 768 changed texels out of 76,800.
        for (uint32_t i = 0; i < after.size(); i += 100) after[i] ^= 0x0100;
    }
};

void BM_FramebufferCompareOnDevice(benchmark::State& state) {
    Context& c = Context::get();
    if (!c.device) return state.SkipWithError("no Vulkan device");
    const Framebuffers images;
    auto next = c.buffer(images.after, RenderBufferFlag::FORMATTED), cur = c.buffer(images.before, RenderBufferFlag::FORMATTED);
    auto nextView = next->createBufferFormattedView(RenderFormat::R32_UINT), curView = cur->createBufferFormattedView(RenderFormat::R32_UINT);
    auto count = c.device->createBuffer(RenderBufferDesc::DefaultBuffer(4, RenderBufferFlag::STORAGE | RenderBufferFlag::UNORDERED_ACCESS));
    const auto image = [&](RenderFormat format) {
        return c.device->createTexture(RenderTextureDesc::Texture2D(kFbW, kFbH, 1, format, RenderTextureFlag::UNORDERED_ACCESS));
    };
    auto color = image(RenderFormat::R32G32B32A32_FLOAT), depth = image(RenderFormat::R32G32B32A32_FLOAT), mask = image(RenderFormat::R32_UINT);
    Prism::FbChangesClearDescriptorSet clearSet(c.device.get());
    clearSet.descriptorSet->setBuffer(clearSet.gOutputCount, count.get(), 4, 4);
    Prism::FbChangesInputDescriptorSet input(c.device.get());
    input.descriptorSet->setBuffer(input.gNewInput, next.get(), 0, 0, nextView.get());
    input.descriptorSet->setBuffer(input.gCurInput, cur.get(), 0, 0, curView.get());
    input.descriptorSet->setBuffer(input.gOutputCount, count.get(), 4, 4);
    Prism::FbChangesOutputDescriptorSet output(c.device.get());
    output.descriptorSet->setTexture(output.gOutputChangeColor, color.get(), RenderTextureLayout::GENERAL);
    output.descriptorSet->setTexture(output.gOutputChangeDepth, depth.get(), RenderTextureLayout::GENERAL);
    output.descriptorSet->setTexture(output.gOutputChangeBoolean, mask.get(), RenderTextureLayout::GENERAL);
    const Prism::interop::FbCommonCB cb{{0, 0}, {kFbW, kFbH}, 0, 2, 0, 0, 0};
    const Prism::PipelineEntry& clear = c.library->fbChangesClear;
    const Prism::PipelineEntry& compare = c.library->fbChangesCompare;
    // The descriptors name the GENERAL layout, so the textures must be in it before the compare
    // pass writes them as storage images.
    const RenderTextureBarrier general[] = {{color.get(), RenderTextureLayout::GENERAL},
                                            {depth.get(), RenderTextureLayout::GENERAL},
                                            {mask.get(), RenderTextureLayout::GENERAL}};
    for (auto _ : state) {
        c.list->begin();
        c.list->barriers(RenderBarrierStage::COMPUTE, nullptr, 0, general, 3);
        c.list->setPipeline(clear.pipeline.get());
        c.list->setComputePipelineLayout(clear.layout.get());
        c.list->setComputeDescriptorSet(clearSet.descriptorSet.get(), 0);
        c.list->dispatch(1, 1, 1);
        // Both passes bind the count buffer, so the clear's write must be finished and visible
        // before the compare uses it.
        c.list->barriers(RenderBarrierStage::COMPUTE, RenderBufferBarrier{count.get(), RenderBufferAccess::UNORDERED_ACCESS});
        c.list->setPipeline(compare.pipeline.get());
        c.list->setComputePipelineLayout(compare.layout.get());
        c.list->setComputeDescriptorSet(input.descriptorSet.get(), 0);
        c.list->setComputeDescriptorSet(output.descriptorSet.get(), 1);
        c.list->setComputePushConstants(0, &cb, 0, sizeof(cb));
        // One group per 8 x 8 block, 40 by 30 here. The division is exact only for multiples of 8;
        // other sizes would need rounding up to cover the edges.
        c.list->dispatch(kFbW / 8, kFbH / 8, 1);
        c.submitAndWait();
    }
}
BENCHMARK(BM_FramebufferCompareOnDevice)->Unit(benchmark::kMicrosecond)->UseRealTime()->Repetitions(bench::repetitions(5))->ReportAggregatesOnly();

void BM_MemcmpAndEmptySubmission(benchmark::State& state) {
    Context& c = Context::get();
    if (!c.device) return state.SkipWithError("no Vulkan device");
    const Framebuffers images;
    for (auto _ : state) {
        // The images as 16-bit words: what a processor-side compare would read.
        benchmark::DoNotOptimize(std::memcmp(images.before.data(), images.after.data(), kFbW * kFbH * 2));
        // A list with no commands still pays for recording, submission and waiting, the fixed cost
        // that the device side carries too.
        c.list->begin();
        c.submitAndWait();
    }
}
BENCHMARK(BM_MemcmpAndEmptySubmission)->Unit(benchmark::kMicrosecond)->UseRealTime()->Repetitions(bench::repetitions(5))->ReportAggregatesOnly();

}  // namespace

int main(int argc, char** argv) {
    // The names must match the registered benchmark functions, since they identify the two sides
    // of each ratio. The result is held so that the cleanup can run before returning.
    const int result = bench::run_with_ratios(
        argc, argv,
        {{"rspProcess vs C++ reference loop:", "BM_RspProcessOnDevice", "BM_RspProcessReferenceLoop"},
         {"320x240 compare vs memcmp + empty submit:", "BM_FramebufferCompareOnDevice", "BM_MemcmpAndEmptySubmission"}});
    Context& c = Context::get();
    // Pipelines must not be destroyed while the device may still use them, so the wait comes
    // before the library is released.
    if (c.device) c.device->waitIdle();
    c.library.reset();
    return result;
}
