// The application's control entry points on a live application: the inspector on F1 (a
// recording inspector stands in for the real one), the function keys through the window's
// event filter, graphics tasks while the debugger is paused, publishing the configurations,
// and shutting every thread down.
#include <SDL.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <string>

#include "gbi/renderer_state.h"
#include "renderer/application/live_application.h"
#include "queues/inspector.h"
#include "queues/present_queue.h"
#include "queues/queue_shared_state.h"
#include "texture_cache/texture_cache.h"

namespace livetest {
namespace {

// Exercises a running application through its public entry points and checks what they leave
// behind in the present queue, the renderer state and the shared configuration. The Control
// fixture starts the application and installs a factory for the recording inspector, which writes
// into a log the fixture holds, so its counts can still be read after the inspector is gone. State
// that the application's threads share is touched only under its mutex or through an atomic. The
// last test ends the application itself and then looks for the thread it stopped.
struct InspectorLog {
    int made = 0;
    int destroyed = 0;
    int events = 0;
    std::filesystem::path layout;
};

class RecordingInspector : public Inspector {
public:
    explicit RecordingInspector(InspectorLog& log) : log_(log) { log_.made++; }
    ~RecordingInspector() override { log_.destroyed++; }
    // Takes mouse wheel events, lets everything else through.
    bool handleSdlEvent(SDL_Event* event) override {
        // Counted before the decision, so events that are let through show up in the log as well.
        log_.events++;
        return event->type == SDL_MOUSEWHEEL;
    }
    void draw(rhi::RenderCommandList*, const rhi::RenderFramebuffer*) override {}
    void setLayoutFile(const std::filesystem::path& path) override { log_.layout = path; }

private:
    InspectorLog& log_;
};

SDL_Event keyDown(SDL_Scancode code) {
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.keysym.scancode = code;
    return event;
}

class Control : public LiveApplication {
protected:
    // Both settings go in through the callback given to start. The factory captures the fixture,
    // so every inspector it makes reports to the same log.
    void startWith(bool developerMode) {
        start([&](Application& a) {
            a.userConfig.developerMode = developerMode;
            a.inspectorFactory = [this](Application&) { return std::make_unique<RecordingInspector>(log); };
        });
    }
    InspectorLog log;
};

TEST_F(Control, F1WithoutDeveloperModePrintsItsLineAndOpensNothing) {
    startWith(false);
    testing::internal::CaptureStdout();
    SDL_Event f1 = keyDown(SDL_SCANCODE_F1);
    // The key counts as consumed even though no inspector opens.
    EXPECT_TRUE(app->sdlEventFilter(&f1));
    // The whole captured output is compared, so any other line printed to stdout during the key
    // press fails the test too.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Inspector is not available: developer mode is not enabled in the configuration.\n");
    EXPECT_EQ(log.made, 0);
    EXPECT_EQ(app->presentQueue->inspector, nullptr);
    EXPECT_FALSE(app->inspectorShown);
}

TEST_F(Control, F1InDeveloperModeOpensThenClosesTheInspectorWhichSeesEventsFirst) {
    startWith(true);
    SDL_Event f1 = keyDown(SDL_SCANCODE_F1);
    EXPECT_TRUE(app->sdlEventFilter(&f1));
    ASSERT_NE(app->presentQueue->inspector, nullptr);
    EXPECT_EQ(log.made, 1);
    EXPECT_TRUE(app->inspectorShown);

    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    EXPECT_TRUE(app->sdlEventFilter(&wheel));   // the inspector took it
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    EXPECT_FALSE(app->sdlEventFilter(&motion));  // seen, not taken, not a key
    // The wheel and the motion make two. The F1 that opened the inspector is not among them,
    // because no inspector existed yet when it arrived.
    EXPECT_EQ(log.events, 2);

    EXPECT_TRUE(app->sdlEventFilter(&f1));       // passes the inspector, closes it
    EXPECT_EQ(app->presentQueue->inspector, nullptr);
    EXPECT_EQ(log.destroyed, 1);
}

TEST_F(Control, FunctionKeysAreConsumedAndToggleTheirFlags) {
    startWith(false);
    // F5 and A stand for keys the filter hands back. Developer mode is off here, so the consumed
    // keys do not depend on it.
    const struct {
        SDL_Scancode key;
        bool consumed;
    } keys[] = {{SDL_SCANCODE_F2, true}, {SDL_SCANCODE_F3, true}, {SDL_SCANCODE_F4, true}, {SDL_SCANCODE_F5, false},
                {SDL_SCANCODE_A, false}};
    for (const auto& k : keys) {
        SDL_Event event = keyDown(k.key);
        EXPECT_EQ(app->sdlEventFilter(&event), k.consumed) << SDL_GetScancodeName(k.key);
    }
    EXPECT_TRUE(app->presentQueue->rawFramebufferView);
    EXPECT_EQ(app->textureCache->developerToggle, 1);
    // Direct calls with 2 and 3 undo what the F2 and F3 events switched on, so event and call
    // share the same toggles.
    app->handleFunctionKey(2);
    app->handleFunctionKey(3);
    EXPECT_FALSE(app->presentQueue->rawFramebufferView);
    EXPECT_EQ(app->textureCache->developerToggle, 0);
    SDL_Event up = keyDown(SDL_SCANCODE_F3);
    // Same scancode as a consumed key, so only the event type can make the filter refuse it.
    up.type = SDL_KEYUP;
    EXPECT_FALSE(app->sdlEventFilter(&up));
}

TEST_F(Control, PausedTaskRaisesTheInterruptsWithoutDrawing) {
    startWith(true);
    app->rendererState->debuggerState.paused = true;
    const uint64_t lists = app->rendererState->displayListCount;
    // The HLE case expects one more bit, 0x21 against 0x20, and one more interrupt check.
    const struct {
        bool isHLE;
        uint32_t raised;
        int checks;
    } cases[] = {{true, 0x21, 2}, {false, 0x20, 1}};
    for (const auto& c : cases) {
        // Cleared for each case so that the values compared come from this call alone.
        miRegister = 0;
        interruptChecks = 0;
        app->processDisplayLists(memory.data(), 0x2000, 0, c.isHLE);
        EXPECT_EQ(miRegister, c.raised) << c.isHLE;
        EXPECT_EQ(interruptChecks, c.checks) << c.isHLE;
    }
    EXPECT_EQ(app->rendererState->displayListCount, lists);
}

TEST_F(Control, ConfigurationsArePublishedToTheThreads) {
    startWith(false);
    QueueSharedState& shared = *app->sharedQueueState;
    // The plain update runs first: the loop does not clear targetsResetRequested, and a request
    // left over from a reset would spoil the false case.
    for (bool reset : {false, true}) {
        {
            // Both flags start opposite to the expected result, so the update has to change each
            // of them. The inner scope gives the mutex back before updateUserConfig runs on this
            // same thread.
            std::lock_guard lock(shared.configMutex);
            shared.userConfigChanged = false;
            shared.userConfigApplied = true;
        }
        app->userConfig.resolutionMultiplier = reset ? 3.0 : 2.5;
        app->updateUserConfig(reset);
        std::lock_guard lock(shared.configMutex);
        EXPECT_TRUE(shared.userConfigChanged);
        EXPECT_EQ(shared.targetsResetRequested, reset);
        EXPECT_FALSE(shared.userConfigApplied);
        EXPECT_EQ(shared.userConfig.resolutionMultiplier, reset ? 3.0 : 2.5);
    }
    app->enhancementConfig.presentation.mode = EnhancementConfiguration::PresentationMode::PresentEarly;
    app->updateEnhancementConfig();
    std::lock_guard lock(shared.configMutex);
    EXPECT_EQ(shared.enhancementConfig.presentation.mode, EnhancementConfiguration::PresentationMode::PresentEarly);
}

TEST_F(Control, EndJoinsThePresentThread) {
    // Written by the observer and read by the test thread, hence atomic; 0 means the observer has
    // not run yet.
    std::atomic<pid_t> presentThread{0};
    start([&](Application& a) {
        a.presentObserver = [&](uint64_t, bool, bool, uint64_t) { presentThread = pid_t(syscall(SYS_gettid)); };
    });
    writePattern(0);
    setVI(pictureVI());
    app->updateScreen();
    app->presentQueue->waitForPresented(1);
    // The observer may report later than waitForPresented returns. The deadline turns a call that
    // never comes into a failed assertion instead of a hang.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (presentThread == 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    ASSERT_NE(presentThread.load(), 0);
    // Linux lists each live thread of the process as a directory here. The path is built before
    // end, while the thread still exists.
    const std::string task = "/proc/self/task/" + std::to_string(presentThread.load());
    // Finding the directory now proves the path is right, so its absence after end means the
    // thread has exited.
    EXPECT_TRUE(std::filesystem::exists(task));
    app->end();
    EXPECT_EQ(app->presentQueue, nullptr);
    EXPECT_FALSE(std::filesystem::exists(task));
}

}  // namespace
}  // namespace livetest
