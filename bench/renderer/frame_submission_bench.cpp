// The end of a frame on the machine's Vulkan device, each against its anchor in the same run:
// - RendererState::submitWorkload of an F3DEX2 frame of 2,000 draw calls and 20,000 triangles
//   (rendering to RAM off: draw calls finalized, draw data and transforms uploaded, the upload
//   list executed and waited for, the workload handed to the queue), graphics-thread time,
//   against memcpy of the frame's draw data plus the render interface's empty submission
//   round trip (begin, end, execute, wait).
// - The read-back part of rendering a 320 x 240 16-bit framebuffer to RAM (the encoding pass
//   into console pixels, its copy into a read-back buffer, execute, wait, and the write into
//   the memory image) against the render interface's bare copy of the same texture into a
//   read-back buffer plus memcpy of its bytes.
// Ratios are printed after the runs.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "command_set.h"
#include "console_words.h"
#include "framebuffers/framebuffer.h"
#include "framebuffers/render_target.h"
#include "framebuffers/workload.h"
#include "gbi/command_handlers.h"
#include "gbi/renderer_state.h"
#include "gpu/buffer_uploader.h"
#include "gpu/render_worker.h"
#include "prism_device.h"
#include "queues/workload_queue.h"
#include "ratio_reporter.h"
#include "rhi/vulkan.h"
#include "shaders/shader_library.h"

namespace {

using namespace Prism;

constexpr uint32_t memorySize = 4u << 20;
constexpr uint32_t drawCalls = 2'000, trianglesPerDraw = 10;
constexpr uint32_t listAt = 0x200000, assetsAt = 0x10000, verticesAt = 0x20000;

using Device = bench::PrismDevice;

// A display list of `drawCalls` draws: each loads 30 vertices, draws 10 triangles and changes
// the environment colour (which closes the draw call). No full sync: the benchmark submits.
struct Frame {
    explicit Frame(Device& d) {
        uint8_t* m = memory.data();
        using benchconsole::fixedMatrix;
        using benchconsole::half;
        fixedMatrix(m, assetsAt, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -100, 1});
        fixedMatrix(m, assetsAt + 0x40, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, -1, 0, 0, -2, 0});
        const int16_t viewport[8] = {640, 480, 511, 0, 640, 480, 511, 0};
        for (uint32_t i = 0; i < 8; i++) half(m, assetsAt + 0x80 + 2 * i, viewport[i]);
        for (uint32_t i = 0; i < 30; i++) {
            half(m, verticesAt + 16 * i, int16_t(i % 6 * 10 - 30));
            half(m, verticesAt + 16 * i + 2, int16_t(i / 6 * 10 - 25));
            for (uint32_t k = 0; k < 4; k++) m[(verticesAt + 16 * i + 12 + k) ^ 3u] = uint8_t(40 * k + i);
        }
        std::vector<uint32_t> list = {0xDB060018, assetsAt, 0xFF10013F, 0x00180000, 0xFE000000, 0x00140000,
                                      0xED000000, 0x005003C0, 0xDA380007, 0x06000040, 0xDC080008, 0x06000080,
                                      0xDA380003, 0x06000000};
        for (uint32_t draw = 0; draw < drawCalls; draw++) {
            list.insert(list.end(), {0x0101E03C, 0x06000000 + (verticesAt - assetsAt)});
            for (uint32_t t = 0; t < trianglesPerDraw; t += 2) {
                const uint32_t a = 3 * t, b = a + 1, c = a + 2;
                list.insert(list.end(), {0x06000000 | a << 17 | b << 9 | c << 1, (a + 3) << 17 | (b + 3) << 9 | (c + 3) << 1});
            }
            list.insert(list.end(), {0xFB000000, 0x10203000 + draw});
        }
        list.insert(list.end(), {0xDF000000, 0});
        std::memcpy(m + listAt, list.data(), list.size() * 4);

        benchconsole::installCommandSet(interpreter, state, gbi, GBIKindF3DEX2);

        emulator.framebuffer.renderToRAM = false;
        RendererState::External services;
        services.device = d.device.get();
        services.framebufferGraphicsWorker = d.worker.get();
        services.shaderLibrary = d.library.get();
        services.drawDataUploader = &drawData;
        services.transformsUploader = &transforms;
        services.workloadQueue = &queue;
        services.emulatorConfig = &emulator;
        state.setup(services);
    }
    void walk() {
        taskStartWith<F3DEX2::reset>(&state);
        interpreter.processDisplayLists(listAt, reinterpret_cast<DisplayListCursor>(memory.data() + listAt));
    }
    // Bytes of the draw data the frame uploads.
    static uint64_t drawDataBytes(const Workload& w) {
        return w.positions.size() * 4 + w.texcoords.size() * 4 + w.normColors.size() + w.viewProjIndices.size() * 2 +
               w.worldIndices.size() * 2 + w.fogIndices.size() * 2 + w.lightIndices.size() * 2 + w.lightCounts.size() +
               w.lookAtIndices.size() * 2 + w.faceIndices.size() * 4 + w.rdpParams.size() * sizeof(RDPParams) +
               w.worldTransforms.size() * 64 + w.viewProjTransforms.size() * 64;
    }

    std::vector<uint8_t> memory = std::vector<uint8_t>(memorySize);
    uint32_t mi = 0;
    RendererState state{memory.data(), &mi, [](RendererState*) {}, memorySize};
    Interpreter interpreter;
    GBI gbi;
    EmulatorConfiguration emulator;
    WorkloadQueue queue;  // no thread: the ring alone, its write slot reused once full
    BufferUploader drawData{Device::get().device.get()};
    BufferUploader transforms{Device::get().device.get()};
};

void BM_SubmitWorkload(benchmark::State& st) {
    Device& d = Device::get();
    if (!d.device) return st.SkipWithError("no Vulkan device");
    Frame frame(d);
    // The first frames make the buffers of the ring's slots; the steady state is measured.
    for (uint32_t i = 0; i < WorkloadQueue::slotCount; i++) {
        frame.walk();
        frame.state.submitWorkload();
    }
    uint64_t calls = 0;
    for (auto _ : st) {
        st.PauseTiming();
        frame.walk();
        calls = frame.state.currentWorkload()->drawCallCount;
        st.ResumeTiming();
        frame.state.submitWorkload();
    }
    st.counters["drawCalls"] = double(calls);
}

void BM_MemcpyAndEmptySubmission(benchmark::State& st) {
    Device& d = Device::get();
    if (!d.device) return st.SkipWithError("no Vulkan device");
    Frame frame(d);
    frame.walk();
    const uint64_t bytes = Frame::drawDataBytes(*frame.state.currentWorkload());
    std::vector<uint8_t> source(bytes, 0x5A), destination(bytes);
    for (auto _ : st) {
        std::memcpy(destination.data(), source.data(), bytes);
        benchmark::DoNotOptimize(destination.data());
        d.worker->commandList->begin();
        d.worker->commandList->end();
        d.worker->execute();
        d.worker->wait();
    }
    st.counters["bytes"] = double(bytes);
}

constexpr uint32_t kWidth = 320, kHeight = 240, kAddress = 0x100000;

// Makes the target's texture and clears it to opaque black.
void clearedTarget(Device& d, RenderTarget& target) {
    d.worker->commandList->begin();
    target.resize(d.worker.get(), kWidth, kHeight);
    target.clearColorTarget(d.worker.get());
    d.worker->commandList->end();
    d.worker->execute();
    d.worker->wait();
}

// The read-back part of rendering to RAM: encode, copy out, wait, write into the memory image.
void BM_RenderToRAMReadback(benchmark::State& st) {
    Device& d = Device::get();
    if (!d.device) return st.SkipWithError("no Vulkan device");
    std::vector<uint8_t> memory(kAddress + kWidth * kHeight * 2 + 0x1000);
    Framebuffer fb;
    fb.addressStart = kAddress;
    fb.width = kWidth;
    fb.height = kHeight;
    fb.siz = 2;
    fb.addDitherCounts(0, 0, 0, 1);
    RenderTarget target(kAddress, RenderTarget::Color, {}, false);
    clearedTarget(d, target);
    uint32_t index = 0;
    for (auto _ : st) {
        d.worker->commandList->begin();
        fb.queueReadback(d.worker.get(), &target, kWidth, 0, kHeight, 0, index++, *d.library);
        d.worker->commandList->end();
        d.worker->execute();
        d.worker->wait();
        fb.writeReadbackToRAM({memory.data(), 0, uint32_t(memory.size())}, kWidth, 0, kHeight);
        fb.transfer.reset();
    }
}

// The anchor: the bare copy of the target's texture into a read-back buffer, then memcpy.
void BM_BareCopyAndMemcpy(benchmark::State& st) {
    Device& d = Device::get();
    if (!d.device) return st.SkipWithError("no Vulkan device");
    RenderTarget target(kAddress, RenderTarget::Color, {}, false);
    clearedTarget(d, target);
    const uint64_t bytes = uint64_t(kWidth) * kHeight * 4;
    auto readback = d.device->createBuffer(rhi::RenderBufferDesc::ReadbackBuffer(bytes));
    std::vector<uint8_t> memory(bytes);
    rhi::RenderTexture* texture = target.texture.get();
    for (auto _ : st) {
        rhi::RenderCommandList* list = d.worker->commandList.get();
        list->begin();
        list->barriers(rhi::RenderBarrierStage::COPY, rhi::RenderTextureBarrier{texture, rhi::RenderTextureLayout::COPY_SOURCE});
        list->copyTextureRegion(rhi::RenderTextureCopyLocation::PlacedFootprint(readback.get(), target.format, kWidth, kHeight, 1, kWidth),
                                rhi::RenderTextureCopyLocation::Subresource(texture));
        list->barriers(rhi::RenderBarrierStage::GRAPHICS, rhi::RenderTextureBarrier{texture, rhi::RenderTextureLayout::COLOR_WRITE});
        list->end();
        d.worker->execute();
        d.worker->wait();
        std::memcpy(memory.data(), readback->map(), bytes);
        readback->unmap();
        benchmark::DoNotOptimize(memory.data());
    }
}

}  // namespace

BENCHMARK(BM_SubmitWorkload)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_MemcpyAndEmptySubmission)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_RenderToRAMReadback)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_BareCopyAndMemcpy)->Unit(benchmark::kMicrosecond)->UseRealTime();

int main(int argc, char** argv) {
    return bench::run_with_ratios(
        argc, argv,
        {{"submitWorkload / memcpy + empty submission", "BM_SubmitWorkload", "BM_MemcpyAndEmptySubmission"},
         {"render-to-RAM read-back / bare copy + memcpy", "BM_RenderToRAMReadback", "BM_BareCopyAndMemcpy"}});
}
