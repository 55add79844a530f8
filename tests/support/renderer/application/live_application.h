#pragma once
// An application like the shell's (no files) set up on the shared test device with its own
// window on the test display, its video-interface registers in the fixture, and the picture
// it presents read back from the window.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "application/prism_application.h"
#include "queues/application_window.h"
#include "recording_device.h"
#include "rgba5551_pattern.h"
#include "rhi_fixture.h"
#include "test_display.h"
#include "vi/vi.h"
#include "vi/video_interface_pass.h"
#include "vi_picture.h"
#include "window_capture.h"

namespace livetest {

using namespace Prism;

constexpr uint32_t kPicture = 0x100000;

inline VI pictureVI() { return kit::lowResolutionVI(kPicture); }

inline uint16_t patternTexel(uint32_t x, uint32_t y, uint32_t seed) { return rgba5551::texel(x, y, seed); }
inline uint32_t rgbaOf5551(uint16_t c) { return rgba5551::rgba(c); }

class LiveApplication : public rhitest::RhiTest {
protected:
    void SetUp() override {
        MORVA_START_TEST_DISPLAY(video);
        RhiTest::SetUp();
    }
    void TearDown() override {
        app.reset();
        if (video.started()) RhiTest::TearDown();
        video.stop();
    }

    // Sets up the application; `configure` runs before set-up.
    void start(const std::function<void(Application&)>& configure = nullptr) {
        ApplicationCore core;
        core.rdram = memory.data();
        core.rdramSize = uint32_t(memory.size());
        core.miInterruptRegister = &miRegister;
        for (int i = 0; i < 14; i++) core.viRegisters[i] = &viRegisters[i];
        core.checkInterrupts = &countInterrupt;
        interruptChecks = 0;
        app = std::make_unique<Application>(core, ApplicationConfiguration{"prism", "", false, false});
        app->interfaceFactory = [this](UserConfiguration::GraphicsAPI api) -> std::unique_ptr<rhi::RenderInterface> {
            if (api != UserConfiguration::GraphicsAPI::Vulkan) return nullptr;
            return std::make_unique<rhitest::WrappingInterface>(interface_, device_);
        };
        app->userConfig.filtering = UserConfiguration::Filtering::Nearest;
        if (configure) configure(*app);
        ASSERT_EQ(app->setup(0), Application::SetupResult::Success);
    }

    void setVI(const VI& vi) {
        const uint32_t r[14] = {vi.status, vi.origin, vi.width, vi.vIntr, vi.vCurrent, vi.burst, vi.vSync,
                                vi.hSync, vi.leap, vi.hStart, vi.vStart, vi.vBurst, vi.xScale, vi.yScale};
        std::memcpy(viRegisters, r, sizeof(r));
    }
    void writePattern(uint32_t seed) {
        for (uint32_t y = 0; y < 240; y++) {
            for (uint32_t x = 0; x < 320; x++) {
                const uint16_t c = patternTexel(x, y, seed);
                std::memcpy(&memory[(kPicture + (y * 320 + x) * 2) ^ 2], &c, 2);
            }
        }
    }

    // Where the picture of pictureVI() lands in the window.
    rhi::RenderViewport pictureViewport() const {
        return VideoInterfacePass::computeViewport(app->swapChain->getWidth(), app->swapChain->getHeight(), pictureVI(),
                                                   float4{1.0f, 1.0f, 1.0f, 1.0f}, 1, true)
            .viewport;
    }
    rhi::RenderWindow window() const { return app->appWindow->renderWindow(); }
    // `refresh` makes the application present again (other tests' windows may have covered
    // this one on the shared display). A present waits for pipelines the software device builds
    // slowly on a busy machine: the picture may take minutes to come.
    rhitest::WindowPicture capture(const std::function<bool(const rhitest::WindowPicture&)>& ready,
                                   const std::function<void()>& refresh) {
        const rhi::RenderWindow w = window();
        return rhitest::captureWindowWhen(w.display, uint64_t(w.window), ready, 240000, refresh);
    }
    // Where source texel (sx, sy) of a 320 x 240 picture lands in the window.
    struct Point {
        uint32_t x, y;
    };
    Point windowPoint(const rhi::RenderViewport& v, uint32_t sx, uint32_t sy) const {
        return {uint32_t(v.x + (sx + 0.5f) * v.width / 320.0f), uint32_t(v.y + (sy + 0.5f) * v.height / 240.0f)};
    }
    // Pixels of the picture's texel grid (every 8th texel, block centres) that differ from the
    // pattern of `seed`.
    int patternMismatches(const rhitest::WindowPicture& picture, const rhi::RenderViewport& v, uint32_t seed) const {
        int bad = 0;
        for (uint32_t sy = 4; sy < 240; sy += 8) {
            for (uint32_t sx = 4; sx < 320; sx += 8) {
                const Point p = windowPoint(v, sx, sy);
                if (p.x >= picture.width || p.y >= picture.height) return -1;
                if (!rhitest::near(picture.at(p.x, p.y), rgbaOf5551(patternTexel(sx, sy, seed)), 2)) bad++;
            }
        }
        return bad;
    }

    static void countInterrupt() { interruptChecks++; }
    static inline int interruptChecks = 0;
    testdisplay::Video video;
    std::vector<uint8_t> memory = std::vector<uint8_t>(4u << 20);
    uint32_t miRegister = 0;
    uint32_t viRegisters[14] = {};
    std::unique_ptr<Application> app;
};

}  // namespace livetest
