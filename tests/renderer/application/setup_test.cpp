// The application's set-up on the shared test device (wrapped so a test can change what the
// device reports) and the test display: the window, the device lines, the choices taken from
// the configuration and the device, and every way set-up can fail.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "application/application.h"
#include "application/prism_application.h"
#include "application/setup_rules.h"
#include "gbi/interpreter.h"
#include "gbi/renderer_state.h"
#include "gpu/render_worker.h"
#include "platform/memory.h"
#include "queues/queue_shared_state.h"
#include "recording_device.h"
#include "rhi_fixture.h"
#include "shaders/shader_cache.h"
#include "shaders/shader_library.h"
#include "test_display.h"
#include "texture_cache/texture_cache.h"

namespace {

using namespace Prism;
using API = UserConfiguration::GraphicsAPI;
using Result = Application::SetupResult;

// The lines of set-up among what was printed (drivers and window systems print lines of
// their own).
std::string setupLines(const std::string& text) {
    // Walks the text line by line and joins the lines that begin with one of the known words, in
    // their original order, so a test can compare the result with one expected string.
    std::string out;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // The end lies one past the newline, so a kept line carries its own line break. A last
        // line without one ends at the text's size, which also ends the loop.
        end = end == std::string::npos ? text.size() : end + 1;
        const std::string line = text.substr(start, end - start);
        for (const char* prefix : {"Unable", "Metal", "Unknown", "Falling", "Failed"}) {
            // Searching backwards from position 0 can match only at the start of the line. No
            // prefix is the beginning of another, so a line is added at most once.
            if (line.rfind(prefix, 0) == 0) out += line;
        }
        start = end;
    }
    return out;
}

// The fixture owns what an application points to: its memory, the interrupt register and the list
// of requested interfaces. Tests keep the application in a local variable, so it is gone before
// these members are.
class SetupTest : public rhitest::RhiTest {
protected:
    void SetUp() override {
        MORVA_START_TEST_DISPLAY(video);
        RhiTest::SetUp();
    }

    // An application like the shell's (no files), on the shared device; `configure` changes
    // what the device reports.
    std::unique_ptr<Application> makeApplication(std::function<void(rhitest::RecordingDevice&)> configure = nullptr) {
        // The core holds raw pointers into the fixture's members, so the memory vector must not be
        // resized while an application uses it.
        ApplicationCore core;
        core.rdram = memory.data();
        core.rdramSize = uint32_t(memory.size());
        core.miInterruptRegister = &miRegister;
        // The last flag turns the configuration file on, as the configuration file test below
        // shows. Here it is off, so a user's saved settings cannot change a result.
        auto app = std::make_unique<Application>(core, ApplicationConfiguration{"prism", "", false, false});
        // Set-up asks this factory for its interface. The lambda keeps its own copy of `configure`
        // but uses the fixture through `this`, so the application must not outlive the fixture.
        app->interfaceFactory = [this, configure](API api) -> std::unique_ptr<rhi::RenderInterface> {
            // Recorded before the choice below, so refused requests are in the list as well and a
            // test can check the order of a fallback.
            requested.push_back(api);
            // A null interface plays the part of a graphics API that cannot be started. The
            // Direct3D 12 rows of the failure test count on it.
            if (api != API::Vulkan) return nullptr;
            auto wrapping = std::make_unique<rhitest::WrappingInterface>(interface_, device_);
            wrapping->configure = configure;
            return wrapping;
        };
        return app;
    }

    testdisplay::Video video;
    std::vector<uint8_t> memory = std::vector<uint8_t>(1 << 20);
    // Starts at zero, so a test can compare the whole register after one interrupt instead of
    // masking a bit.
    uint32_t miRegister = 0;
    std::vector<API> requested;
};

// Runs set-up with the default configuration, then follows its results outwards: the printed
// device lines, the window and swap chain, the links between the created objects, and last an
// interrupt raised through the finished renderer state.
TEST_F(SetupTest, OwnWindowSetUpOnTheDevice) {
    auto app = makeApplication();
    testing::internal::CaptureStdout();
    const Result result = app->setup(0);
    // The capture is ended before the first assertion, since a failing ASSERT returns at once and
    // would leave standard output redirected.
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_EQ(result, Result::Success) << setupResultName(result);

    const rhi::RenderDeviceDescription& d = device_->getDescription();
    // The longest driver line takes 18 characters of text, 16 hex digits, a newline and the
    // terminator, 36 in all, so 64 is enough for both.
    char vendor[64], driver[64];
    // The digits' case is part of the expected text: the vendor is printed in upper case, as
    // 0x10DE, and the driver version below in lower case, as 0x200000000f19be.
    std::snprintf(vendor, sizeof(vendor), "Device Vendor: 0x%X\n", d.vendor);
    std::snprintf(driver, sizeof(driver), "Driver Version: 0x%llx\n", static_cast<unsigned long long>(d.driverVersion));
    EXPECT_NE(out.find("Device Name: " + d.name + "\n"), std::string::npos) << out;
    EXPECT_NE(out.find(vendor), std::string::npos) << out;
    EXPECT_NE(out.find(driver), std::string::npos) << out;
    // Comparing the whole list also shows that no second interface was asked for after the first
    // one succeeded.
    EXPECT_EQ(requested, std::vector<API>{API::Vulkan}) << "Automatic is Vulkan";
    EXPECT_EQ(app->createdGraphicsAPI, API::Vulkan);

    // Centred on the test display, whatever its size, once the X server has placed it.
    SDL_Rect bounds{};
    ASSERT_EQ(SDL_GetDisplayBounds(0, &bounds), 0) << SDL_GetError();
    // The 1280 by 720 window leaves equal room on both sides: on a 1920 by 1080 display at the
    // origin it belongs at 320, 180. The display's own origin is added because it need not be
    // zero.
    const int centreX = bounds.x + (bounds.w - 1280) / 2, centreY = bounds.y + (bounds.h - 720) / 2;
    int x = 0, y = 0;
    // The window system may move the window some time after its creation, so events are pumped
    // while the position is read again. The last position read stays in x and y for the checks
    // that follow.
    testdisplay::pumpUntil([&] {
        SDL_GetWindowPosition(app->appWindow->sdlWindow, &x, &y);
        return x == centreX && y == centreY;
    });
    EXPECT_EQ(x, centreX);
    EXPECT_EQ(y, centreY);
    ASSERT_NE(app->swapChain, nullptr);
    EXPECT_EQ(app->sharedQueueState->swapChainWidth, 1280u);
    EXPECT_EQ(app->sharedQueueState->swapChainHeight, 720u);
    EXPECT_TRUE(app->sharedQueueState->swapChainSizeChanged);
    EXPECT_EQ(app->sharedQueueState->displayRefreshRate, app->appWindow->getRefreshRate());

    // Everything is handed on: the interpreter drives the renderer state, which knows the
    // application's objects and the raw command table.
    EXPECT_EQ(app->interpreter->state, app->rendererState.get());
    EXPECT_EQ(app->rendererState->ext.application, app.get());
    EXPECT_EQ(app->rendererState->ext.framebufferGraphicsWorker, app->framebufferGraphicsWorker.get());
    EXPECT_EQ(app->rendererState->ext.drawDataUploader, app->drawDataUploader.get());
    EXPECT_EQ(app->rendererState->ext.sharedQueueResources, app->sharedQueueState.get());
    EXPECT_EQ(app->rendererState->rdp->rdpGBI, app->interpreter->gbiManager.getRDPGBI());
    EXPECT_EQ(app->textureCopyWorker->commandQueue->getType(), rhi::RenderCommandListType::COPY);
    EXPECT_EQ(app->presentGraphicsWorker->name, "Present Graphics");
    EXPECT_NE(app->shaderLibrary->fbChangesFull.pipeline, nullptr) << "the library is built";
    EXPECT_EQ(app->shaderCache->shaderLibrary, app->shaderLibrary.get());
    EXPECT_EQ(app->textureCache->directWorker, app->textureDirectWorker.get());

    // The interrupts of the renderer state reach the host.
    static int checks = 0;
    // The counter is static, so the lambda needs no capture and can convert to a plain function
    // pointer. It is assigned after set-up, which means the renderer state has to reach the hook
    // through the application's core when the interrupt is raised.
    app->core.checkInterrupts = [] { checks++; };
    app->rendererState->raiseDPInterrupt();
    // The register began at zero, so equality demands that bit 5 is set and no other bit is
    // touched.
    EXPECT_EQ(miRegister, 0x20u);
    EXPECT_EQ(checks, 1);
}

TEST_F(SetupTest, ChoicesFollowTheConfigurationAndTheDevice) {
    // Each row gives the buffering, antialiasing, thread count and video memory that go in, and
    // the values set-up must derive from them. With 16 threads, for example, 8 compile shaders, 14
    // build uber shaders and 4 stream textures; 3 threads give one of each.
    const struct {
        const char* name;
        UserConfiguration::DisplayBuffering buffering;
        UserConfiguration::Antialiasing antialiasing, granted;
        uint32_t threads;
        uint64_t videoMemory;
        uint32_t shaderThreads;
        int32_t uberThreads;
        uint32_t streamWorkers;
        uint64_t budget;
        uint32_t swapChainTextures;
        // Has a default so that the rows for devices with their own memory can leave it out.
        bool hostMemoryDevice = false;
    } cases[] = {
        {"triple buffering, 8x on a device whose depth takes 4x, 3 threads, 600 MiB", UserConfiguration::DisplayBuffering::Triple,
         UserConfiguration::Antialiasing::MSAA8X, UserConfiguration::Antialiasing::None, 3, 600ull << 20, 1, 1, 1, 512ull << 20, 3},
        {"double buffering, 4x, 16 threads, 3 GiB", UserConfiguration::DisplayBuffering::Double, UserConfiguration::Antialiasing::MSAA4X,
         UserConfiguration::Antialiasing::MSAA4X, 16, 3ull << 30, 8, 14, 4, 2ull << 30, 2},
        {"a device in the host's memory reporting 1 TiB", UserConfiguration::DisplayBuffering::Double,
         UserConfiguration::Antialiasing::None, UserConfiguration::Antialiasing::None, 4, 1ull << 40, 2, 2, 1, (1ull << 40) * 2 / 3, 2,
         true},
    };
    // The host's memory differs between machines, so this expected value is worked out at run
    // time.
    const uint64_t hostShare = platform::physical_memory_bytes() / 16;
    // With a share of zero the expected minimum would be zero, while the rule falls back to the
    // whole pool when the host's memory is unknown.
    ASSERT_GT(hostShare, 0u);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Capturing the row by reference is enough: the table outlives the application, which is
        // destroyed at the end of each pass.
        auto app = makeApplication([&c](rhitest::RecordingDevice& device) {
            // Each bit of a mask stands for one sample count: 0xF allows 1, 2, 4 and 8 samples,
            // 0x7 only up to 4. Colour and depth must both support a level, so 8x is refused on
            // this device and 4x is granted.
            device.sampleCounts[rhi::RenderFormat::R8G8B8A8_UNORM] = 0xF;
            device.sampleCounts[rhi::RenderFormat::D32_FLOAT] = 0x7;
            // Starts from the real device's description, so that just the memory size and the
            // memory kind are made up.
            rhi::RenderDeviceDescription description = device.inner()->getDescription();
            description.dedicatedVideoMemory = c.videoMemory;
            description.memoryIsHostMemory = c.hostMemoryDevice;
            device.description = description;
        });
        // The configuration and the thread count have to be in place before set-up, which takes
        // its choices from them.
        app->userConfig.displayBuffering = c.buffering;
        app->userConfig.antialiasing = c.antialiasing;
        // Standard colour rules out HDR whatever the device prefers, so the rows do not depend on
        // the machine's device in this respect.
        app->userConfig.internalColorFormat = UserConfiguration::InternalColorFormat::Standard;
        // Replaces the machine's own thread count, which would make the expected worker counts
        // vary.
        app->threadsAvailable = c.threads;
        testing::internal::CaptureStdout();
        ASSERT_EQ(app->setup(0), Result::Success);
        testing::internal::GetCapturedStdout();

        // Set-up writes the granted level back into the user configuration. The first row asks for
        // 8x and ends with none; it is not lowered to 4x.
        EXPECT_EQ(app->userConfig.antialiasing, c.granted);
        EXPECT_EQ(app->choices.swapChainTextureCount, c.swapChainTextures);
        ASSERT_NE(app->swapChain, nullptr);
        EXPECT_GE(app->swapChain->getTextureCount(), c.swapChainTextures) << "the presentation engine may need more";
        EXPECT_EQ(app->shaderCache->threadCount, c.shaderThreads);
        EXPECT_EQ(int32_t(app->shaderCache->uberThreadCount), c.uberThreads);
        EXPECT_EQ(app->textureCache->streamWorkerCount, c.streamWorkers);
        // The call fills three values, but only the limit is checked. It is two thirds of the
        // video memory and at least 512 MiB: 600 MiB would give 400 and is raised to 512, while 3
        // GiB gives 2 GiB.
        uint64_t used = 0, cached = 0, limit = 0;
        app->textureCache->getTexturePoolStats(used, cached, limit);
        EXPECT_EQ(limit, c.budget);
        // Preloads: the pool alone, or at most a sixteenth of the host's memory on a device in it.
        const uint64_t preloads = c.hostMemoryDevice ? std::min(c.budget, hostShare) : c.budget;
        // In the last row the pool is two thirds of 1 TiB, about 683 GiB, so on a host with 16 GiB
        // the sixteenth decides and preloads get 1 GiB.
        EXPECT_EQ(app->choices.preloadMemoryBudget, preloads);
        EXPECT_EQ(app->textureCache->preloadLimitBytes, preloads);
        // Without programmable sample locations the targets stay single-sampled.
        EXPECT_EQ(app->choices.multisampling.sampleCount, 1u);
        // Render targets and the pipelines drawing into them must agree on the sample count, so
        // the same choice has to reach both the target manager and the shader cache. This holds
        // even in the second row, where 4x was granted.
        EXPECT_EQ(app->sharedQueueState->renderTargetManager.multisampling.sampleCount, 1u);
        EXPECT_EQ(app->shaderCache->multisampling.sampleCount, 1u);
    }
}

TEST_F(SetupTest, FailuresEndWithTheirLine) {
    // The expected requests tell how far set-up got: an empty list means the configured interface
    // was rejected before the factory was called.
    const struct {
        const char* name;
        API api;
        bool interfaceWithoutDevices;
        Result result;
        const char* errors;
        std::vector<API> requested;
    } cases[] = {
        {"Metal", API::Metal, false, Result::GraphicsApiUnsupported,
         "Metal is not supported on this platform. Please select a different Graphics API.\n", {}},
        {"an unknown interface", API(7), false, Result::GraphicsApiUnsupported, "Unknown Graphics API specified in configuration.\n", {}},
        {"Direct3D 12", API::D3D12, false, Result::GraphicsApiInitFailed, "Unable to initialize graphics API.\n", {API::D3D12}},
        {"Vulkan without a device", API::Vulkan, true, Result::NoCompatibleDevice, "Unable to find compatible graphics device.\n", {API::Vulkan}},
        {"Automatic without a Vulkan device", API::Automatic, true, Result::GraphicsApiInitFailed,
         "Unable to initialize a Vulkan device. Falling back to D3D12.\nUnable to initialize graphics API.\n", {API::Vulkan, API::D3D12}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // One fixture serves all rows, so the requests of the previous row have to be dropped.
        requested.clear();
        auto app = makeApplication();
        // Here the Vulkan interface exists but offers no device. Chosen explicitly, that ends
        // set-up with its own result; under Automatic it leads on to Direct3D 12, whose null
        // interface gives the final failure.
        if (c.interfaceWithoutDevices) {
            app->interfaceFactory = [this](API api) -> std::unique_ptr<rhi::RenderInterface> {
                requested.push_back(api);
                if (api != API::Vulkan) return nullptr;
                return std::make_unique<rhitest::FormatInterface>(rhi::RenderShaderFormat::SPIRV);
            };
        }
        app->userConfig.graphicsAPI = c.api;
        testing::internal::CaptureStderr();
        const Result result = app->setup(0);
        // Only the filtered lines are compared, but as one whole string, so their order matters
        // and an additional line of set-up fails the test.
        const std::string errors = setupLines(testing::internal::GetCapturedStderr());
        EXPECT_EQ(result, c.result) << setupResultName(result);
        EXPECT_EQ(errors, c.errors);
        EXPECT_EQ(requested, c.requested);
        // A failed set-up must leave no device behind, including after the fallback.
        EXPECT_EQ(app->device, nullptr);
    }
}

TEST(VendorRules, WorkaroundsApplyOnlyToDirect3D12) {
    using Resolve = UserConfiguration::HardwareResolve;
    using Format = UserConfiguration::InternalColorFormat;
    // Many rows sit in pairs on either side of a driver limit. Automatic resolve on NVIDIA is on
    // at 32.0.15.6589 and off from 6590, unless the user enabled it; the Intel workaround applies
    // at 31.0.101.2115 and no longer at 2116.
    const struct {
        const char* name;
        // The configured and the created interface are separate inputs because a rule can depend
        // on both: NVIDIA 30.0.14.7514 needs the workaround when Direct3D 12 came from Automatic,
        // but not when the user chose it.
        API configured, created;
        Resolve resolve;
        Format format;
        uint32_t vendor;
        uint64_t driver;
        const char* device;
        // Matters in the RX 7 rows. The workaround is expected there with automatic colour and a
        // device preferring HDR; standard colour, no such preference or an RX 6 name each turns it
        // off.
        bool hdr;
        // The two expected results. A user's Disabled holds on Vulkan too, as the last row shows,
        // though the driver rules do not apply there.
        bool hardwareResolve, vulkan;
    } cases[] = {
        {"Intel 31.0.101.2115", API::D3D12, API::D3D12, Resolve::Automatic, Format::Automatic, 0x8086, driverVersion(31, 0, 101, 2115), "", false, true, true},
        {"Intel 31.0.101.2116", API::D3D12, API::D3D12, Resolve::Automatic, Format::Automatic, 0x8086, driverVersion(31, 0, 101, 2116), "", false, true, false},
        {"NVIDIA 32.0.15.6589", API::D3D12, API::D3D12, Resolve::Automatic, Format::Automatic, 0x10DE, driverVersion(32, 0, 15, 6589), "", false, true, false},
        {"NVIDIA 32.0.15.6590", API::D3D12, API::D3D12, Resolve::Automatic, Format::Automatic, 0x10DE, driverVersion(32, 0, 15, 6590), "", false, false, false},
        {"NVIDIA 32.0.15.6590 enabled", API::D3D12, API::D3D12, Resolve::Enabled, Format::Automatic, 0x10DE, driverVersion(32, 0, 15, 6590), "", false, true, false},
        {"NVIDIA disabled", API::D3D12, API::D3D12, Resolve::Disabled, Format::Automatic, 0x10DE, driverVersion(20, 0, 0, 0), "", false, false, false},
        {"NVIDIA 30.0.14.7514, automatic API", API::Automatic, API::D3D12, Resolve::Automatic, Format::Automatic, 0x10DE, driverVersion(30, 0, 14, 7514), "", false, true, true},
        {"NVIDIA 30.0.14.7514, D3D12 chosen", API::D3D12, API::D3D12, Resolve::Automatic, Format::Automatic, 0x10DE, driverVersion(30, 0, 14, 7514), "", false, true, false},
        {"NVIDIA 30.0.14.7515, automatic API", API::Automatic, API::D3D12, Resolve::Automatic, Format::Automatic, 0x10DE, driverVersion(30, 0, 14, 7515), "", false, true, false},
        {"AMD 24.20.11016.4", API::D3D12, API::D3D12, Resolve::Automatic, Format::Standard, 0x1002, driverVersion(24, 20, 11016, 4), "", false, true, true},
        {"AMD RX 7 preferring HDR", API::Automatic, API::D3D12, Resolve::Automatic, Format::Automatic, 0x1002, driverVersion(31, 0, 0, 0), "AMD Radeon RX 7900 XT", true, true, true},
        {"AMD RX 7 (TM) preferring HDR", API::Automatic, API::D3D12, Resolve::Automatic, Format::Automatic, 0x1002, driverVersion(31, 0, 0, 0), "AMD Radeon(TM) RX 7600", true, true, true},
        {"AMD RX 7, standard colour", API::Automatic, API::D3D12, Resolve::Automatic, Format::Standard, 0x1002, driverVersion(31, 0, 0, 0), "AMD Radeon RX 7900 XT", true, true, false},
        {"AMD RX 7 not preferring HDR", API::Automatic, API::D3D12, Resolve::Automatic, Format::Automatic, 0x1002, driverVersion(31, 0, 0, 0), "AMD Radeon RX 7900 XT", false, true, false},
        {"AMD RX 6", API::Automatic, API::D3D12, Resolve::Automatic, Format::Automatic, 0x1002, driverVersion(31, 0, 0, 0), "AMD Radeon RX 6800", true, true, false},
        {"Intel on Vulkan", API::Vulkan, API::Vulkan, Resolve::Automatic, Format::Automatic, 0x8086, driverVersion(1, 0, 0, 0), "", false, true, false},
        {"NVIDIA on Vulkan", API::Automatic, API::Vulkan, Resolve::Automatic, Format::Automatic, 0x10DE, driverVersion(40, 0, 0, 0), "", false, true, false},
        {"disabled on Vulkan", API::Vulkan, API::Vulkan, Resolve::Disabled, Format::Automatic, 0x10DE, 0, "", false, false, false},
    };
    for (const auto& c : cases) {
        VendorRuleInput in;
        in.configuredAPI = c.configured;
        in.createdAPI = c.created;
        in.hardwareResolve = c.resolve;
        in.internalColorFormat = c.format;
        in.vendor = c.vendor;
        in.driverVersion = c.driver;
        in.deviceName = c.device;
        in.prefersHDR = c.hdr;
        const VendorRuleResult r = applyVendorRules(in);
        EXPECT_EQ(r.useHardwareResolve, c.hardwareResolve) << c.name;
        EXPECT_EQ(r.vulkanWorkaround, c.vulkan) << c.name;
    }
    // Each of the four parts takes 16 bits with the first at the top: 32, 0, 15 and 6590 become
    // 0x0020, 0x0000, 0x000F and 0x19BE. Plain integer comparison therefore orders versions
    // correctly.
    EXPECT_EQ(driverVersion(32, 0, 15, 6590), 0x200000000F19BEull);
    EXPECT_EQ(driverVersion(24, 20, 11016, 5), 0x1800142B080005ull);
}

TEST(SetupRules, SmallDecisions) {
    EXPECT_EQ(swapChainTextureCount(UserConfiguration::DisplayBuffering::Triple), 3u);
    EXPECT_EQ(swapChainTextureCount(UserConfiguration::DisplayBuffering::Double), 2u);
    // An explicit High wins even when the device does not prefer HDR; only Automatic follows the
    // device.
    EXPECT_TRUE(chooseHDR(UserConfiguration::InternalColorFormat::High, false));
    EXPECT_TRUE(chooseHDR(UserConfiguration::InternalColorFormat::Automatic, true));
    EXPECT_FALSE(chooseHDR(UserConfiguration::InternalColorFormat::Automatic, false));
    EXPECT_FALSE(chooseHDR(UserConfiguration::InternalColorFormat::Standard, true));
    EXPECT_EQ(supportedAntialiasing(UserConfiguration::Antialiasing::MSAA8X, 0xF, 0x7), UserConfiguration::Antialiasing::None);
    EXPECT_EQ(supportedAntialiasing(UserConfiguration::Antialiasing::MSAA4X, 0xF, 0x7), UserConfiguration::Antialiasing::MSAA4X);
    EXPECT_EQ(supportedAntialiasing(UserConfiguration::Antialiasing::None, 0x1, 0x1), UserConfiguration::Antialiasing::None);
    // Zero is what the standard library reports when the number of threads is unknown. Every kind
    // of worker must still get one thread, or its work would never be done.
    const ThreadCounts zero = threadCountsFor(0);
    EXPECT_EQ(zero.shaderCompilers, 1u);
    EXPECT_EQ(zero.uberShaderBuilders, 1);
    EXPECT_EQ(zero.textureStreamers, 1u);
    EXPECT_EQ(threadCountsFor(4).uberShaderBuilders, 2);
    // A device reporting no video memory still gets the 512 MiB floor.
    EXPECT_EQ(textureMemoryBudget(0), 512ull << 20);
}

TEST(SetupRules, TextureStreamWorkersAndPoolLimit) {
    // One streamer for every four hardware threads, rounded down but at least one: 7 threads still
    // give 1, 8 give 2 and 12 give 3.
    const struct {
        uint32_t hardwareThreads, streamWorkers;
    } threadCases[] = {{1, 1}, {3, 1}, {4, 1}, {7, 1}, {8, 2}, {12, 3}};
    for (const auto& c : threadCases) {
        EXPECT_EQ(threadCountsFor(c.hardwareThreads).textureStreamers, c.streamWorkers) << c.hardwareThreads << " threads";
    }
    // The cases close in on the point where two thirds of the video memory reaches the floor: 768
    // MiB gives exactly 512 MiB, and 769 MiB is already just above it.
    const struct {
        uint64_t videoMemory, limit;
    } memoryCases[] = {
        {600ull << 20, 512ull << 20},  // two thirds is 400 MiB: the floor holds
        {3ull << 30, 2ull << 30},
        {768ull << 20, 512ull << 20},  // exactly the floor
        {769ull << 20, (769ull << 20) * 2 / 3},
    };
    for (const auto& c : memoryCases) {
        EXPECT_EQ(textureMemoryBudget(c.videoMemory), c.limit) << c.videoMemory << " bytes";
    }
}

// Preloads keep within the pool, and on a device working in the host's memory within a
// sixteenth of that memory as well.
TEST(SetupRules, PreloadsOfADeviceInTheHostsMemoryKeepToAShareOfIt) {
    // In the first row a sixteenth of 8 GiB would be 512 MiB, yet the full 2 GiB pool is expected,
    // because the share counts only for a device in the host's memory. With the host's memory
    // unknown the pool is again the only limit.
    const struct {
        const char* name;
        uint64_t pool;
        bool hostMemoryDevice;
        uint64_t hostMemory, budget;
    } cases[] = {
        {"a device with memory of its own", 2ull << 30, false, 8ull << 30, 2ull << 30},
        {"in the host's memory: a sixteenth of 16 GiB", 10ull << 30, true, 16ull << 30, 1ull << 30},
        {"in the host's memory: the pool is smaller", 512ull << 20, true, 16ull << 30, 512ull << 20},
        {"in the host's memory: exactly the pool", 1ull << 30, true, 16ull << 30, 1ull << 30},
        {"host memory unknown", 10ull << 30, true, 0, 10ull << 30},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(preloadMemoryBudget(c.pool, c.hostMemoryDevice, c.hostMemory), c.budget) << c.name;
    }
}

// The configuration file through the application: off in the shell's form, read and written
// in a data folder when a host asks for it.
TEST(ApplicationConfigurationFile, LoadAndSaveOnlyWhenTheFileIsOn) {
    // The process id keeps test runs going on at the same time out of each other's folders.
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("prism-app-config-" + std::to_string(::getpid()));
    // Process ids are reused, so a folder left by an earlier run is removed first; its file would
    // upset the checks for a missing one.
    std::filesystem::remove_all(folder);
    {
        Application off({}, ApplicationConfiguration{"prism", folder, false, false});
        EXPECT_TRUE(std::filesystem::is_directory(folder)) << "the data folder is made at construction";
        // Both calls report false although the folder exists, so it is the flag and not the folder
        // that decides.
        EXPECT_FALSE(off.saveConfiguration());
        EXPECT_FALSE(off.loadConfiguration());
        EXPECT_FALSE(std::filesystem::exists(folder / "prism.json"));
    }
    {
        // Uses a folder of its own below the first, and the block ends this application before
        // another one reads the file.
        Application on({}, ApplicationConfiguration{"prism", folder / "nested", false, true});
        EXPECT_FALSE(on.loadConfiguration()) << "no file yet";
        on.userConfig.refreshRateTarget = 144;
        // Far out of range on purpose. Saving it still succeeds; the value is corrected when the
        // file is read back.
        on.userConfig.downsampleMultiplier = 999;
        EXPECT_TRUE(on.saveConfiguration());
        EXPECT_EQ(on.paths.userConfigPath, folder / "nested" / "prism.json");
    }
    {
        // A new application starts from the defaults, so the 144 found below can only have come
        // from the file.
        Application again({}, ApplicationConfiguration{"prism", folder / "nested", false, true});
        EXPECT_TRUE(again.loadConfiguration());
        EXPECT_EQ(again.userConfig.refreshRateTarget, 144);
        EXPECT_LT(again.userConfig.downsampleMultiplier, 999) << "what was read is validated";
    }
    // The checks above are all EXPECTs, which do not end the test, so the folder is removed even
    // after a failed one.
    std::filesystem::remove_all(folder);
}

}  // namespace
