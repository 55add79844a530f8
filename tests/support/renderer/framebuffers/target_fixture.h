#pragma once
// GPU tests of framebuffers and render targets: a render worker of their own on the shared
// test device, shader libraries for a sample count, texture read-back, and console pictures
// placed in a small memory image the way the emulated memory holds them.
#include <cstdint>
#include <memory>
#include <vector>

#include "framebuffers/console_bytes.h"
#include "gpu/render_worker.h"
#include "recording_command_list.h"
#include "rhi_fixture.h"
#include "shaders/shader_library.h"

namespace targettest {

class TargetTest : public rhitest::RhiTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // A library with every pipeline built for `samples` samples (no custom locations).
    std::unique_ptr<Prism::ShaderLibrary> library(uint32_t samples = 1, bool hardwareResolve = true, bool hdr = false);
    // Ends, submits and waits for the worker's list, then begins it again.
    void flush();
    // A 2D texture of 8-bit RGBA texels (one u32 each, red in the low byte); flushes first.
    std::vector<uint32_t> read(rhi::RenderTexture* texture);
    // A worker whose command list records instead of drawing (for checking what a pass records).
    std::unique_ptr<Prism::RenderWorker> recordingWorker();
    static rhitest::RecordingCommandList& recorded(Prism::RenderWorker& worker);

    std::unique_ptr<Prism::RenderWorker> worker;
};

// RGBA 5-5-5-1 texel of a test picture at (x, y).
uint16_t picturePixel(uint32_t x, uint32_t y);
// The 8-bit RGBA texel the GPU holds for a 16-bit pixel (red in the low byte).
uint32_t expandedTexel(uint16_t pixel);

// A memory image (32-bit words in host order) holding console bytes.
struct MemoryImage {
    explicit MemoryImage(uint32_t size) : bytes(size, 0) {}
    void writeConsole(uint32_t address, const std::vector<uint8_t>& data);
    std::vector<uint8_t> readConsole(uint32_t address, uint32_t count) const;
    Prism::MemorySpan span() const { return {bytes.data(), 0, uint32_t(bytes.size())}; }
    Prism::MutableMemorySpan mutableSpan() { return {bytes.data(), 0, uint32_t(bytes.size())}; }
    std::vector<uint8_t> bytes;
};

// Big-endian 16-bit pixels of a width x height picture.
std::vector<uint8_t> pictureBytes(uint32_t width, uint32_t height);

}  // namespace targettest
