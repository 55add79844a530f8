// The application's entry points after set-up: graphics tasks, screen updates, configuration
// changes, and the window events it looks at first (the inspector, F1 to F4).
#include <SDL2/SDL.h>

#include <cstdio>

#include "application/prism_application.h"
#include "common/file_dialog.h"
#include "framebuffers/render_target_manager.h"
#include "gbi/interpreter.h"
#include "gbi/renderer_state.h"
#include "queues/inspector.h"
#include "queues/present_queue.h"
#include "queues/queue_shared_state.h"
#include "queues/workload_queue.h"
#include "shaders/raster_shader_uber.h"
#include "shaders/shader_cache.h"
#include "shaders/shader_library.h"
#include "texture_cache/texture_cache.h"

namespace Prism {

// Also false before a renderer state exists, so callers need no null check of their own for this
// question.
bool Application::debuggerPaused() const { return rendererState && rendererState->debuggerState.paused; }

// Handles both kinds of graphics task and needs an existing rendererState. In the HLE case the
// lists are interpreted first and the SP interrupt is raised after them; the RDP case raises none
// here. An end of 0 means that no end is known and is passed on as a null pointer, not as the
// start of memory.
void Application::processDisplayLists(uint8_t* memory, uint32_t start, uint32_t end, bool isHLE) {
    if (debuggerPaused()) {
        // The game waits for these; nothing is drawn while the debugger holds the frame.
        rendererState->raiseDPInterrupt();
        if (isHLE) rendererState->raiseSPInterrupt();
    } else if (isHLE) {
        displayListProfiler.log();
        interpreter->processDisplayLists(start, reinterpret_cast<DisplayListCursor>(memory + start));
        rendererState->raiseSPInterrupt();
    } else {
        interpreter->processRDPLists(start, memory + start, end != 0 ? memory + end : nullptr);
    }
    // A changed configuration is saved only once it has been marked as applied, a mark that
    // updateUserConfig takes back with each new change. The flag is copied under the lock and the
    // saving done after it, so no thread waits for configMutex during the save.
    if (rendererState->userConfigurationDirty && sharedQueueState) {
        bool applied = false;
        {
            std::lock_guard lock(sharedQueueState->configMutex);
            applied = sharedQueueState->userConfigApplied;
        }
        if (applied) {
            saveConfiguration();
            rendererState->userConfigurationDirty = 0;
        }
    }
}

// Takes a snapshot of the fourteen VI registers and passes it on by value. The order of
// viRegisters must match the assignments below.
void Application::updateScreen() {
    if (appWindow) appWindow->installSdlEventFilter();
    screenUpdateProfiler.log();
    uint32_t r[14];
    // A register the host did not supply reads as 0.
    for (int i = 0; i < 14; i++) r[i] = core.viRegisters[i] != nullptr ? *core.viRegisters[i] : 0;
    VI vi;
    vi.status = r[0];
    // The masks keep only the bits that count in each register: 24 for the origin, 12 for the
    // width, 10 for the line values. An origin of 0x80200000 becomes 0x200000.
    vi.origin = r[1] & 0xFFFFFFu;
    vi.width = r[2] & 0xFFFu;
    vi.vIntr = r[3] & 0x3FFu;
    vi.vCurrent = r[4] & 0x3FFu;
    vi.burst = r[5];
    vi.vSync = r[6] & 0x3FFu;
    vi.hSync = r[7];
    vi.leap = r[8];
    vi.hStart = r[9];
    vi.vStart = r[10];
    vi.vBurst = r[11];
    vi.xScale = r[12];
    vi.yScale = r[13];
    if (rendererState) rendererState->updateScreen(vi, false);
}

// Hands the configuration over in one locked step, so a reader holding configMutex sees the values
// and their flags together. Clearing userConfigApplied holds back the save in processDisplayLists
// until the new values are in use.
void Application::updateUserConfig(bool resetTargets) {
    if (!sharedQueueState) return;
    std::lock_guard lock(sharedQueueState->configMutex);
    sharedQueueState->userConfig = userConfig;
    sharedQueueState->userConfigChanged = true;
    sharedQueueState->targetsResetRequested = resetTargets;
    sharedQueueState->userConfigApplied = false;
}

void Application::updateEnhancementConfig() {
    if (!sharedQueueState) return;
    std::lock_guard lock(sharedQueueState->configMutex);
    sharedQueueState->enhancementConfig = enhancementConfig;
}

// Replaces everything that depends on the sample count, so the order is strict: drain both queues,
// rebuild shaders and pipelines, then drop the render targets. Does nothing on a device without
// sample locations.
void Application::updateMultisampling() {
    if (!device || !device->getCapabilities().sampleLocations) return;
    // Both queues first catch up with the current counters, and are then waited for until neither
    // is in the middle of work. Pipelines and targets still in use would otherwise be replaced
    // under them.
    if (workloadQueue) workloadQueue->waitForProcessed(rendererState->workloadCounter);
    if (presentQueue) presentQueue->waitForPresented(rendererState->presentCounter);
    if (workloadQueue) workloadQueue->waitWhileProcessing();
    if (presentQueue) presentQueue->waitWhilePresenting();
    const rhi::RenderMultisampling description = makeMultisampling(userConfig.msaaSampleCount(), true);
    // Shader work in progress is cancelled and the cache emptied before the pipelines are made
    // anew, since its entries were built for the old sample count. The same description then goes
    // to the library, the cache and the target manager, which must agree.
    if (shaderCache) {
        shaderCache->cancelAndWait();
        shaderCache->clear();
    }
    shaderLibrary->createPipelines(renderInterface.get(), device.get(), description);
    if (shaderCache) shaderCache->setup(device.get(), renderInterface->getCapabilities().shaderFormat, shaderLibrary.get(), description);
    choices.multisampling = description;
    {
        // The stop flags are set under the mutex so that a thread about to wait on the condition
        // cannot miss them.
        std::lock_guard lock(sharedQueueState->interpolationMutex);
        sharedQueueState->interpolationRecords[0].stop = true;
        sharedQueueState->interpolationRecords[1].stop = true;
        sharedQueueState->interpolationCondition.notify_all();
    }
    {
        // Targets are destroyed before the new description is set, so none with the old sample
        // count is left to be used with the new pipelines.
        std::lock_guard lock(sharedQueueState->managerMutex);
        sharedQueueState->renderTargetManager.destroyAll();
        sharedQueueState->renderTargetManager.setMultisampling(description);
    }
    if (workloadQueue) workloadQueue->resetTargets();
    rendererState->updateMultisampling();
    if (shaderCache && shaderCache->getUberShader() != nullptr) shaderCache->getUberShader()->waitForPipelines();
}

// Returns true when the event has been used up. The inspector gets each event first, except while
// a file dialog is open, so a key it takes never reaches the function keys.
bool Application::sdlEventFilter(SDL_Event* event) {
    if (userConfig.developerMode && presentQueue && rendererState && !fileDialogOpen) {
        // The lock must end with this block. F1 below leads to handleFunctionKey, which locks
        // inspectorMutex again and would block itself on a plain mutex.
        std::lock_guard lock(presentQueue->inspectorMutex);
        if (presentQueue->inspector && presentQueue->inspector->handleSdlEvent(event)) return true;
    }
    if (event->type != SDL_KEYDOWN) return false;
    switch (event->key.keysym.scancode) {
        case SDL_SCANCODE_F1: handleFunctionKey(0); return true;
        case SDL_SCANCODE_F2: handleFunctionKey(1); return true;
        case SDL_SCANCODE_F3: handleFunctionKey(2); return true;
        case SDL_SCANCODE_F4: handleFunctionKey(3); return true;
        default: return false;
    }
}

bool Application::windowMessageFilter(uint32_t message, uint64_t wParam, int64_t) {
    // The Win32 messages (WM_KEYDOWN and the virtual keys of F1 to F4) reach here only where
    // the window system sends them.
    if (message != 0x100 || wParam < 112 || wParam > 115) return false;
    // Maps 112 to 115 onto keys 0 to 3; 114, for example, is F3 and gives key 2.
    handleFunctionKey(uint32_t(wParam - 112));
    return true;
}

// Keys count from 0, so F1 is 0 and F4 is 3. F2 has no action, yet the event filters still report
// it as handled.
void Application::handleFunctionKey(uint32_t key) {
    switch (key) {
        case 0: {
            if (!userConfig.developerMode) {
                std::printf("Inspector is not available: developer mode is not enabled in the configuration.\n");
                std::fflush(stdout);
                return;
            }
            if (!presentQueue) return;
            // The inspector is created and destroyed under this mutex because sdlEventFilter uses
            // it under the same one. Pressing F1 again removes the object instead of hiding it.
            std::lock_guard lock(presentQueue->inspectorMutex);
            if (presentQueue->inspector) {
                presentQueue->inspector.reset();
            } else if (inspectorFactory) {
                presentQueue->inspector = inspectorFactory(*this);
                if (presentQueue->inspector && !paths.isEmpty()) presentQueue->inspector->setLayoutFile(paths.imguiPath);
                inspectorShown = true;
            }
            return;
        }
        case 1: return;
        case 2:
            if (presentQueue) presentQueue->rawFramebufferView = !presentQueue->rawFramebufferView;
            return;
        case 3:
            // Flips the lowest bit only, so the toggle goes between 0 and 1.
            if (textureCache) textureCache->developerToggle ^= 1;
            return;
        default: return;
    }
}

}  // namespace Prism
