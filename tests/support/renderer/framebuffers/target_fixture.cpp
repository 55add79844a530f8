/*
 * Keeps one command list open from set-up to teardown, so that tests can record GPU work straight
 * into it. Flushing ends the list, submits it, waits and opens it again, and texture read-back is
 * handed that same flush. The remaining functions make a test picture and move it in and out of a
 * memory image as console bytes.
 */
#include "target_fixture.h"

#include <cstring>

#include "render_to_ram.h"

namespace targettest {

void TargetTest::SetUp() {
    RhiTest::SetUp();
    // Without a device the worker stays null, which TearDown checks for.
    if (device_ == nullptr) return;
    worker = std::make_unique<Prism::RenderWorker>(device_, "Test", rhi::RenderCommandListType::DIRECT);
    worker->commandList->begin();
}

void TargetTest::TearDown() {
    if (worker) {
        // The list is still open here; its work is finished before the worker and then the base
        // fixture go.
        worker->commandList->end();
        worker->execute();
        worker->wait();
        worker.reset();
    }
    RhiTest::TearDown();
}

std::unique_ptr<Prism::ShaderLibrary> TargetTest::library(uint32_t samples, bool hardwareResolve, bool hdr) {
    auto lib = std::make_unique<Prism::ShaderLibrary>(hdr, hardwareResolve);
    lib->setupCommonShaders(interface_, device_);
    rhi::RenderMultisampling ms;
    ms.sampleCount = samples;
    lib->createPipelines(interface_, device_, ms);
    return lib;
}

void TargetTest::flush() {
    worker->commandList->end();
    worker->execute();
    worker->wait();
    worker->commandList->begin();
}

std::vector<uint32_t> TargetTest::read(rhi::RenderTexture* texture) {
    return rhitest::readTexels(device_, worker->commandList.get(), texture, [this] { flush(); });
}

std::unique_ptr<Prism::RenderWorker> TargetTest::recordingWorker() {
    auto w = std::make_unique<Prism::RenderWorker>(device_, "Recording", rhi::RenderCommandListType::DIRECT);
    w->commandList = std::make_unique<rhitest::RecordingCommandList>();
    return w;
}

rhitest::RecordingCommandList& TargetTest::recorded(Prism::RenderWorker& w) {
    // The cast is unchecked: it holds only for a worker made by recordingWorker.
    return static_cast<rhitest::RecordingCommandList&>(*w.commandList);
}

uint16_t picturePixel(uint32_t x, uint32_t y) {
    // Red and green repeat every 32 pixels, and blue and alpha vary the pattern: (33, 2) gives r
    // 1, g 2, b 1, a 1, or 0x0883. Blocks can still share a blue, as (96, 0) and (0, 32) both have
    // 3.
    const uint32_t r = x & 31, g = y & 31, b = ((x >> 5) + 3 * (y >> 5)) & 31, a = (x ^ y) & 1;
    return uint16_t(r << 11 | g << 6 | b << 1 | a);
}

uint32_t expandedTexel(uint16_t pixel) { return testkit::rgba8Of5551(pixel); }

void MemoryImage::writeConsole(uint32_t address, const std::vector<uint8_t>& data) {
    Prism::writeConsoleBytes(mutableSpan(), address, data.data(), uint32_t(data.size()));
}

std::vector<uint8_t> MemoryImage::readConsole(uint32_t address, uint32_t count) const {
    std::vector<uint8_t> out(count);
    Prism::readConsoleBytes(span(), address, out.data(), count);
    return out;
}

std::vector<uint8_t> pictureBytes(uint32_t width, uint32_t height) {
    std::vector<uint8_t> out;
    for (uint32_t y = 0; y < height; y++) {
        for (uint32_t x = 0; x < width; x++) {
            const uint16_t p = picturePixel(x, y);
            // High byte first, as the console stores it: 0x0883 becomes 08, 83.
            out.push_back(uint8_t(p >> 8));
            out.push_back(uint8_t(p));
        }
    }
    return out;
}

}  // namespace targettest
