// The "Game editor" window: the user, emulator and enhancement configurations edited while
// the game runs, the texture packs and dumping, the debugger, and the frame times and device
// facts. Built on the graphics thread once per submitted workload (and per screen update while
// the debugger holds the game), only while the inspector is open.
#include <imgui.h>

#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "application/prism_application.h"
#include "framebuffers/render_target.h"
#include "gbi/renderer_state.h"
#include "inspector/debugger.h"
#include "inspector/editor_widgets.h"
#include "queues/application_window.h"
#include "queues/inspector.h"
#include "queues/present_queue.h"
#include "queues/queue_shared_state.h"
#include "queues/workload_queue.h"
#include "shaders/shader_cache.h"
#include "shaders/shader_library.h"
#include "texture_cache/texture_cache.h"
#include "vi/video_interface_pass.h"

namespace Prism {

namespace {

using User = UserConfiguration;

// The internal colour format in force when the window was first built; 3: not yet.
int32_t colorFormatAtStart = 3;

const char* const kRestartText = "You must restart the application for this change to be applied.";

// Gathered while the tabs are built and read by drawGameEditor once the frame has ended.
// sizeChanged is only raised together with userChanged, and is only passed on in that case.
struct EditorFlags {
    bool userChanged = false;
    bool sizeChanged = false;
    bool emulatorChanged = false;
    bool enhancementChanged = false;
};

// `changed` also sets the flags named.
void mark(bool changed, bool& a, bool* b = nullptr) {
    // Flags are raised here and never cleared, so an untouched widget cannot undo what an earlier
    // one in the same frame reported.
    if (!changed) return;
    a = true;
    if (b != nullptr) *b = true;
}

void heading(const char* title) {
    ImGui::NewLine();
    ImGui::Separator();
    editor::text("%s", title);
    ImGui::Separator();
}

// Tells whether both the colour and the depth format can be used at this level. With no device to
// ask, only None is on offer.
bool sampleCountSupported(const RendererState& state, User::Antialiasing level) {
    const rhi::RenderDevice* device = state.ext.device;
    if (device == nullptr) return level == User::Antialiasing::None;
    const uint32_t count = User::sampleCountFor(level);
    const uint32_t color = device->getSampleCountsSupported(RenderTarget::colorBufferFormat(state.shaderLibraryUsesHDR));
    const uint32_t depth = device->getSampleCountsSupported(RenderTarget::depthBufferFormat());
    // The count is tested as a bit in each mask. If the level's count is 4, a colour mask of 7 and
    // a depth mask of 3 give 4 and 0, so the level is left out.
    return (color & count) != 0 && (depth & count) != 0;
}

// Built by hand because editor::combo lists all its items, while this list skips the levels the
// device cannot do. The configured level still shows as the preview even when the list leaves it
// out.
void antialiasingCombo(RendererState& state, User& user, EditorFlags& flags) {
    static const char* const names[] = {"None", "MSAA 2X", "MSAA 4X", "MSAA 8X"};
    const int32_t current = int32_t(user.antialiasing);
    const bool locations = state.ext.device != nullptr && state.ext.device->getCapabilities().sampleLocations;
    // Without sample locations the combo is greyed out, not hidden. beginCombo reads this state
    // for its log record, so the scope has to open first.
    ImGui::BeginDisabled(!locations);
    if (editor::beginCombo("Antialiasing", current >= 0 && current < 4 ? names[current] : "")) {
        for (int32_t level = 0; level < 4; level++) {
            if (!sampleCountSupported(state, User::Antialiasing(level))) continue;
            const bool selected = level == current;
            if (ImGui::Selectable(names[level], selected)) {
                // Only the user flag is raised here. drawGameEditor notices a new sample count by
                // comparing it with the one it took before the tabs were built.
                user.antialiasing = User::Antialiasing(level);
                flags.userChanged = true;
            }
            editor::logItem(names[level], "selectable");
            if (selected) ImGui::SetItemDefaultFocus();
        }
        ImGui::EndCombo();
    }
    ImGui::EndDisabled();
}

// Edits the three configuration records in place and raises flags; drawGameEditor copies the
// records to the queues afterwards. It also checks the three pointers, which are used here without
// a test.
void configurationTab(RendererState& state, EditorFlags& f) {
    User& user = *state.ext.userConfig;
    heading("User Configuration (persistent)");
    static const char* const apis[] = {"D3D12", "Vulkan", "Metal", "Automatic"};
    mark(editor::comboOf("Graphics API", &user.graphicsAPI, apis), f.userChanged);
    const User::GraphicsAPI created = state.ext.application != nullptr ? state.ext.application->createdGraphicsAPI : state.ext.graphicsAPI;
    // The choice is compared after it is resolved, so "Automatic" asks for no restart when it
    // resolves to the API already running. A choice the platform lacks gets its own note and never
    // the restart one.
    if (!User::isGraphicsAPISupported(user.graphicsAPI)) {
        editor::text("This API is not available on this platform!");
    } else if (User::resolveGraphicsAPI(user.graphicsAPI) != created) {
        editor::text("%s", kRestartText);
    }
    static const char* const resolutions[] = {"Original", "Window Integer Scale", "Manual"};
    // Also raises sizeChanged, which ends up as a request to reset the render targets. The
    // multiplier and the main aspect ratio do the same.
    mark(editor::comboOf("Resolution Mode", &user.resolution, resolutions), f.userChanged, &f.sizeChanged);
    // Read after the combo has written the mode, so the multiplier appears in the same frame in
    // which Manual is picked.
    if (user.resolution == User::Resolution::Manual) {
        mark(editor::inputDouble("Resolution Multiplier", &user.resolutionMultiplier), f.userChanged, &f.sizeChanged);
    }
    // The number stands as typed until validate runs after the frame. pickUnderMouse reads it
    // before that and therefore takes zero or less as 1.
    mark(editor::inputInt("Downsample Multiplier", &user.downsampleMultiplier, 1, 100), f.userChanged);
    antialiasingCombo(state, user, f);
    static const char* const filters[] = {"Nearest", "Linear", "Pixel Scaling"};
    mark(editor::comboOf("Filtering", &user.filtering, filters), f.userChanged);
    static const char* const aspects[] = {"Original", "Expand", "Manual"};
    mark(editor::comboOf("Aspect Ratio Mode", &user.aspectRatio, aspects), f.userChanged, &f.sizeChanged);
    if (user.aspectRatio == User::AspectRatio::Manual) {
        mark(editor::inputDouble("Aspect Ratio", &user.aspectTarget), f.userChanged, &f.sizeChanged);
    }
    // Shares its names with the main aspect ratio but raises only userChanged, so a change here
    // asks for no target reset.
    mark(editor::comboOf("Extended GBI Aspect Ratio Mode", &user.extAspectRatio, aspects), f.userChanged);
    if (user.extAspectRatio == User::AspectRatio::Manual) {
        mark(editor::inputDouble("Extended GBI Aspect Ratio", &user.extAspectTarget), f.userChanged);
    }
    static const char* const upscales[] = {"Original", "Scaled Only", "All"};
    mark(editor::comboOf("Upscale 2D Mode", &user.upscale2D, upscales), f.userChanged);
    static const char* const rates[] = {"Original", "Display", "Manual"};
    mark(editor::comboOf("Refresh Rate Mode", &user.refreshRate, rates), f.userChanged);
    if (user.refreshRate == User::RefreshRate::Manual) {
        mark(editor::inputInt("Refresh Rate Target", &user.refreshRateTarget, 1, 100), f.userChanged);
    }
    // Has to come before the combo, which may change the format in this very frame. If the first
    // format seen is 0, picking 1 brings up the restart note and going back to 0 removes it. The
    // start value 3 lies outside the three choices, 0 to 2.
    if (colorFormatAtStart == 3) colorFormatAtStart = int32_t(user.internalColorFormat);
    static const char* const formats[] = {"Standard", "High", "Automatic"};
    mark(editor::comboOf("Color Format", &user.internalColorFormat, formats), f.userChanged);
    if (int32_t(user.internalColorFormat) != colorFormatAtStart) editor::text("%s", kRestartText);
    static const char* const resolves[] = {"Disabled", "Enabled", "Automatic"};
    if (editor::comboOf("Hardware Resolve", &user.hardwareResolve, resolves)) {
        f.userChanged = true;
        if (state.ext.shaderLibrary != nullptr) {
            // Goes to the shader library at once, besides the flag that publishes the
            // configuration. Both "Enabled" and "Automatic" count as on.
            state.ext.shaderLibrary->usesHardwareResolve = user.hardwareResolve != User::HardwareResolve::Disabled;
        }
    }
    mark(editor::checkbox("Three-Point Filtering", &user.threePointFiltering), f.userChanged);
    mark(editor::checkbox("High Performance State", &user.idleWorkActive), f.userChanged);

    // Edits to this record and to the enhancement record below are handed to the queues without
    // setting userConfigurationDirty, which only user configuration changes do.
    EmulatorConfiguration& emulator = *state.ext.emulatorConfig;
    heading("Emulator Configuration (not persistent)");
    editor::text("Dither");
    ImGui::Indent();
    mark(editor::checkbox("Post Blend Noise", &emulator.dither.postBlendNoise), f.emulatorChanged);
    mark(editor::checkbox("Post Blend Noise Negative", &emulator.dither.postBlendNoiseNegative), f.emulatorChanged);
    ImGui::Unindent();
    editor::text("Framebuffer");
    ImGui::Indent();
    mark(editor::checkbox("Render to RAM", &emulator.framebuffer.renderToRAM), f.emulatorChanged);
    mark(editor::checkbox("Copy with GPU", &emulator.framebuffer.copyWithGPU), f.emulatorChanged);
    ImGui::Unindent();

    EnhancementConfiguration& enhancement = *state.ext.enhancementConfig;
    heading("Enhancement Configuration (not persistent)");
    editor::text("Framebuffer");
    ImGui::Indent();
    // The switches that set no flag are read by the graphics thread from this record itself.
    editor::checkbox("Reinterpretation Fix ULS", &enhancement.framebuffer.reinterpretationFixULS);
    ImGui::Unindent();
    editor::text("Presentation");
    ImGui::Indent();
    static const char* const modes[] = {"Console", "Skip Buffering", "Present Early"};
    // ImGui shows only "Mode" and uses the whole string as the identifier. The widget log also
    // gets the whole string, so a search by label must include the suffix.
    mark(editor::comboOf("Mode##Presentation", &enhancement.presentation.mode, modes), f.enhancementChanged);
    mark(editor::checkbox("Remove Black Borders", &enhancement.presentation.removeBlackBorders), f.enhancementChanged);
    ImGui::Unindent();
    editor::text("Rect");
    ImGui::Indent();
    mark(editor::checkbox("Fix LR with Scissor", &enhancement.rect.fixRectLR), f.enhancementChanged);
    ImGui::Unindent();
    editor::text("F3DEX");
    ImGui::Indent();
    editor::checkbox("Force Branch", &enhancement.f3dex.forceBranch);
    ImGui::Unindent();
    editor::text("S2DEX");
    ImGui::Indent();
    editor::checkbox("Fix Bilerp Mismatch", &enhancement.s2dex.fixBilerpMismatch);
    editor::checkbox("Framebuffer Fast Path", &enhancement.s2dex.framebufferFastPath);
    ImGui::Unindent();
    editor::text("Textures");
    ImGui::Indent();
    mark(editor::checkbox("Scale LOD", &enhancement.textureLOD.scale), f.enhancementChanged);
    ImGui::Unindent();
}

// Every file (or folder) the dialog gives until the user cancels; empty, with one line, when an
// answer is not UTF-8 text (nothing is loaded then).
std::vector<ReplacementPack> collectSources(const std::function<std::filesystem::path()>& ask) {
    std::vector<ReplacementPack> sources;
    for (;;) {
        const std::filesystem::path chosen = ask();
        // Cancelling ends the list but keeps what was chosen so far; cancelling the first dialog
        // gives an empty list.
        if (chosen.empty()) return sources;
        const std::optional<std::filesystem::path> checked = editor::checkedDialogPath(chosen);
        // Drops the paths already accepted too: two good choices followed by a bad one load
        // nothing, since the caller skips an empty list.
        if (!checked) return {};
        sources.push_back(ReplacementPack{*checked, std::string()});
    }
}

// Loads one pack or folder. A cancelled dialog and a path that fails the check both leave the
// cache as it was.
void loadOne(TextureCache& cache, const std::filesystem::path& chosen) {
    if (chosen.empty()) return;
    const std::optional<std::filesystem::path> checked = editor::checkedDialogPath(chosen);
    if (checked) cache.loadReplacementPack(ReplacementPack{*checked, std::string()});
}

void texturesTab(RendererState& state) {
    TextureCache* cache = state.ext.textureCache;
    if (cache == nullptr) return;
    std::vector<std::string> sources;
    bool singleDirectory = false;
    int32_t defaultShift = 0, defaultOperation = 0;
    {
        // The lock is held only while the values are copied. The widgets below work on the copies,
        // and the dialogs, which may stay open for long, do not keep other users of the texture
        // map waiting.
        std::lock_guard lock(cache->textureMapMutex);
        const ReplacementMap& map = cache->textureMap.replacementMap;
        for (const ReplacementPack& pack : map.packs) sources.push_back(pack.path.string());
        singleDirectory = map.singleDirectory;
        defaultShift = int32_t(map.database.configuration.defaultShift);
        defaultOperation = int32_t(map.database.configuration.defaultOperation);
    }
    for (const std::string& source : sources) editor::text("Texture replacement path: %s", source.c_str());
    if (!sources.empty()) {
        // The defaults stay visible but cannot be edited unless a single directory is loaded. The
        // scope also covers the two lines of advice, which are greyed with the combos.
        ImGui::BeginDisabled(!singleDirectory);
        static const char* const shifts[] = {"None", "Half"};
        // The combo changes only the local copy; the setter carries the choice to the cache.
        // Clicking the current item counts as a click and calls the setter again.
        if (editor::combo("Default Shift", &defaultShift, shifts, 2)) cache->setReplacementDefaultShift(uint32_t(defaultShift));
        static const char* const operations[] = {"Preload", "Stream", "Stall"};
        if (editor::combo("Default Operation", &defaultOperation, operations, 3)) {
            cache->setReplacementDefaultOperation(uint32_t(defaultOperation));
        }
        // Tests the local copy, so the advice follows a new choice in the same frame.
        if (defaultOperation != int32_t(ReplacementOperation::Stream)) {
            editor::text("Operation modes other than 'Stream' are not good for performance.");
            editor::text("Only set this if you know what you're doing!");
        }
        ImGui::EndDisabled();
        if (!singleDirectory) editor::text("Properties can only be edited when loading a texture pack as a single directory.");
    }
    // A negative height makes ImGui leave that much room at the bottom: the empty child fills the
    // tab down to 64 pixels, which are kept for the buttons that follow.
    ImGui::BeginChild("##textureReplacements", ImVec2(0.0f, -64.0f));
    ImGui::EndChild();

    const std::vector<FileFilter> packFilter{FileFilter{"RTZ Files", "rtz"}};
    // The answers are kept and acted on only after the whole row is built, so a dialog does not
    // interrupt it. The chain below then carries out at most one of them.
    const bool loadPack = editor::button("Load pack");
    ImGui::SameLine();
    const bool loadDirectory = editor::button("Load directory");
    ImGui::SameLine();
    const bool saveDirectory = editor::button("Save directory");
    ImGui::SameLine();
    // A dump path that is not empty is what marks dumping as running; there is no separate switch.
    // Stopping therefore just clears the path.
    const bool dumping = !state.textureDumpPath.empty();
    const bool dump = editor::button(dumping ? "Stop dumping textures" : "Start dumping textures");
    editor::Dialogs& dialogs = editor::dialogs();
    if (loadPack) {
        loadOne(*cache, dialogs.openFile(packFilter));
    } else if (loadDirectory) {
        loadOne(*cache, dialogs.pickFolder());
    } else if (saveDirectory) {
        cache->saveReplacementDatabase();
    } else if (dump) {
        if (dumping) {
            state.textureDumpPath.clear();
        } else {
            const std::filesystem::path folder = dialogs.pickFolder();
            const std::optional<std::filesystem::path> checked =
                folder.empty() ? std::optional<std::filesystem::path>() : editor::checkedDialogPath(folder);
            // A cancelled dialog or a rejected path leaves this empty, so dumping stays off and
            // the button goes on offering to start.
            state.textureDumpPath = checked ? *checked : std::filesystem::path();
            // Runs on each attempt to start, even a cancelled one. Stopping leaves the hashes in
            // place.
            state.textureHashes.dumpedHashes.clear();
        }
    }
    // Uses the state copied at the top of the tab, so a load made by the buttons above shows in
    // this row from the next frame.
    if (singleDirectory) {
        ImGui::SameLine();
        if (editor::button("Remove unused entries")) cache->removeUnusedReplacementEntries();
    }
    if (!sources.empty()) {
        ImGui::SameLine();
        if (editor::button("Unload textures")) cache->clearReplacements();
    }
    const bool loadPacks = editor::button("Load packs");
    ImGui::SameLine();
    const bool loadDirectories = editor::button("Load directories");
    std::vector<ReplacementPack> chosen;
    if (loadPacks) {
        chosen = collectSources([&] { return dialogs.openFile(packFilter); });
    } else if (loadDirectories) {
        chosen = collectSources([&] { return dialogs.pickFolder(); });
    }
    // The whole list goes to the cache in one call. It is empty when neither button was pressed,
    // when the first dialog was cancelled and when a path was rejected.
    if (!chosen.empty()) cache->loadReplacementPacks(chosen);
}

// One row of the frame time display. The format must take two doubles, milliseconds and then
// frames per second, and the timer must not be null because renderTab reads it without a test.
struct ProfilerLine {
    const char* label;
    const char* averageFormat;
    const ProfilingTimer* timer;
};

void renderTab(RendererState& state) {
    // Rows whose queue or timer is missing all point to this one, so the loops below need no null
    // checks.
    static const ProfilingTimer none{1};
    auto timer = [&](const ProfilingTimer* t) { return t != nullptr ? t : &none; };
    PresentQueue* present = state.ext.presentQueue;
    WorkloadQueue* workloads = state.ext.workloadQueue;
    // The position in this table is also the index into the shown switches, and the plot loop runs
    // to a fixed ten. A row added or moved here needs the same change in both.
    const ProfilerLine lines[] = {
        {"Present", "Average Present (OS): %fms (%.1f FPS)\n", timer(present ? &present->presentProfiler : nullptr)},
        {"Renderer (CPU)", "Average Renderer (CPU): %fms (%.1f FPS)\n", timer(workloads ? &workloads->renderProfiler : nullptr)},
        {"Renderer (GPU)", "Average Renderer (GPU): %fms (%.1f FPS)\n", timer(workloads ? &workloads->gpuProfiler : nullptr)},
        {"Matching", "Average Matching (CPU): %fms (%.1f FPS)\n", timer(workloads ? &workloads->interpolationProfiler : nullptr)},
        {"Workload", "Average Workload: %fms (%.1f FPS)\n", timer(workloads ? &workloads->workloadProfiler : nullptr)},
        {"Display List (API)", "Average Display List (API): %fms (%.1f FPS)\n", timer(state.ext.displayListApplicationProfiler)},
        {"Display List (CPU)", "Average Display List (CPU): %fms (%.1f FPS)\n", &state.displayListProfiler},
        {"Update Screen (API)", "Average Update Screen (API): %fms (%.1f FPS)\n", timer(state.ext.screenUpdateApplicationProfiler)},
        {"Update Screen (VI Changed)", "Average Update Screen (VI Changed): %fms (%.1f FPS)\n", &state.viChangeProfiler},
        {"Update Screen (CPU)", "Average Update Screen (CPU): %fms (%.1f FPS)\n", &state.screenUpdateProfiler},
    };
    // One plot per line on a common axis of 0 to 20 ms; "Update Screen (API)" starts hidden.
    static bool shown[10] = {true, true, true, true, true, true, true, false, true, true};
    const bool plotShown = ImGui::CollapsingHeader("Frametimes", ImGuiTreeNodeFlags_DefaultOpen);
    editor::logItem("Frametimes", "plot");
    if (plotShown) {
        const float width = ImGui::GetContentRegionAvail().x;
        for (int i = 0; i < 10; i++) {
            // The suffix keeps the check box's identifier apart from the plot's, which uses the
            // bare label. "Present##shown" is displayed as "Present".
            std::string toggle = std::string(lines[i].label) + "##shown";
            editor::checkbox(toggle.c_str(), &shown[i]);
            // Hides only the plot; the average of a hidden row is still printed below.
            if (!shown[i]) continue;
            const ProfilingTimer& t = *lines[i].timer;
            // PlotLines wants floats, so the getter converts each double as it is read. The
            // timer's index is passed as the offset, from which ImGui reads round the buffer: with
            // a size of 4 and an index of 2 the order is 2, 3, 0, 1. The const_cast only satisfies
            // the void pointer parameter; the getter casts back to const.
            ImGui::PlotLines(lines[i].label, [](void* data, int idx) { return float(static_cast<const double*>(data)[idx]); },
                             const_cast<double*>(t.values()), int(t.size()), int(t.index()), "ms", 0.0f, 20.0f,
                             ImVec2(width * 0.6f, 40.0f));
            editor::logItem(lines[i].label, "plot");
        }
        for (const ProfilerLine& line : lines) {
            const double average = line.timer->average();
            // The rate comes from the average time: 16 ms gives 1000 / 16, shown as 62.5 FPS.
            editor::text(line.averageFormat, average, 1000.0 / average);
        }
        ImGui::NewLine();
        if (state.ext.textureCache != nullptr) {
            uint64_t used = 0, cached = 0, limit = 0;
            // Fills the three totals by reference. They are divided by 1048576 for display, so
            // 52428800 reads as 50.0 MB. The stream time is divided by 1000, so 1500 reads as 1.5
            // ms.
            state.ext.textureCache->poolStatistics(used, cached, limit);
            editor::text("Texture Pool Used: %.1f MB\n", double(used) / 1048576.0);
            editor::text("Texture Pool Cached: %.1f MB\n", double(cached) / 1048576.0);
            editor::text("Texture Pool Limit: %1.f MB\n", double(limit) / 1048576.0);
            editor::text("Average Texture Stream: %fms\n", double(state.ext.textureCache->averageStreamTime()) / 1000.0);
        }
    }
    ImGui::NewLine();
    editor::text("Specialized Shaders: %u", state.ext.shaderCache != nullptr ? state.ext.shaderCache->specializedShaderCount() : 0u);
    ImGui::NewLine();
    if (workloads != nullptr) {
        // The check box needs a plain bool to point at, so the switch is loaded into a local,
        // edited and stored back. The store happens each frame, clicked or not.
        bool only = workloads->ubershadersOnly.load();
        editor::checkbox("Ubershaders Only", &only);
        workloads->ubershadersOnly.store(only);
        bool visible = workloads->ubershadersVisible.load();
        editor::checkbox("Ubershaders Visible", &visible);
        workloads->ubershadersVisible.store(visible);
    }
    ImGui::NewLine();
    const User::GraphicsAPI created = state.ext.application != nullptr ? state.ext.application->createdGraphicsAPI : state.ext.graphicsAPI;
    // Names the API that was created, which may differ from the one chosen in the Configuration
    // tab until a restart.
    switch (created) {
        case User::GraphicsAPI::D3D12: editor::text("Graphics API: D3D12"); break;
        case User::GraphicsAPI::Vulkan: editor::text("Graphics API: Vulkan"); break;
        case User::GraphicsAPI::Metal: editor::text("Graphics API: Metal"); break;
        default: editor::text("Graphics API: Unknown"); break;
    }
    if (state.ext.window != nullptr) editor::text("Display Refresh Rate (OS): %d\n", int(state.ext.window->getRefreshRate()));
    const rhi::RenderDevice* device = state.ext.device;
    // The rest of the tab describes the device, so lines that do not need one belong above this
    // return.
    if (device == nullptr) return;
    const rhi::RenderDeviceCapabilities& caps = device->getCapabilities();
    const rhi::RenderDeviceDescription& description = device->getDescription();
    if (caps.displayTiming && state.ext.swapChain != nullptr) {
        editor::text("Display Refresh Rate (RHI): %d\n", int(state.ext.swapChain->getRefreshRate()));
    }
    editor::text("Vendor ID: 0x%08x", description.vendor);
    // The cast matches the argument to %llx whatever 64-bit type the description uses.
    editor::text("Driver Version: 0x%016llx", static_cast<unsigned long long>(description.driverVersion));
    editor::text("Raytracing: %d", int(caps.raytracing));
    editor::text("Raytracing State Update: %d", int(caps.raytracingStateUpdate));
    editor::text("Sample Locations: %d", int(caps.sampleLocations));
    editor::text("Descriptor Indexing: %d", int(caps.descriptorIndexing));
    editor::text("Scalar Block Layout: %d", int(caps.scalarBlockLayout));
    editor::text("Sampler Mirror Clamp To Edge: %d", int(caps.samplerMirrorClampToEdge));
    editor::text("Present Wait: %d", int(caps.presentWait));
    editor::text("Display Timing: %d", int(caps.displayTiming));
    editor::text("Prefer HDR: %d", int(caps.preferHDR));
}

// Right-click picking: the mouse position in the view of the picture the window shows.
void pickUnderMouse(RendererState& state, Workload& workload) {
    const ImGuiIO& io = ImGui::GetIO();
    // Only a fresh click counts, not a held button, and clicks that ImGui wants for its own
    // windows are left to it.
    if (!ImGui::IsMouseClicked(ImGuiMouseButton_Right, false) || io.WantCaptureMouse) return;
    if (state.ext.sharedQueueResources == nullptr || state.ext.swapChain == nullptr) return;
    float scale[2] = {1.0f, 1.0f};
    bool removeBlackBorders = false;
    {
        // Takes the scale and the border switch from the shared record, under its lock. Edits made
        // in the window this frame are copied there only after the picking.
        std::lock_guard lock(state.ext.sharedQueueResources->configMutex);
        scale[0] = state.ext.sharedQueueResources->resolutionScale[0];
        scale[1] = state.ext.sharedQueueResources->resolutionScale[1];
        removeBlackBorders = state.ext.sharedQueueResources->enhancementConfig.presentation.removeBlackBorders;
    }
    const int32_t downsample = state.ext.userConfig->downsampleMultiplier;
    const VideoInterfacePlacement placement = VideoInterfacePass::computeViewport(
        state.ext.swapChain->getWidth(), state.ext.swapChain->getHeight(), state.lastVI, float4{scale[0], scale[1], 1.0f, 1.0f},
        uint32_t(downsample > 0 ? downsample : 1), removeBlackBorders);
    const VI::Size view = state.lastVI.viewRectangle();
    const rhi::RenderViewport& v = placement.viewport;
    // Each of these values is a divisor below, directly or halved, so an empty viewport or a zero
    // scale ends the pick.
    if (v.width <= 0.0f || v.height <= 0.0f || scale[1] == 0.0f) return;
    // Maps the mouse to -1 at the viewport's left edge, 0 at its centre and 1 at its right edge.
    // With x = 100, a width of 800 and the mouse at 700, this is (700 - 500) / 400 = 0.5. A click
    // outside the viewport goes beyond that range and is not clamped.
    float nx = (io.MousePos.x - (v.x + v.width / 2.0f)) / (v.width / 2.0f);
    const float ny = (io.MousePos.y - (v.y + v.height / 2.0f)) / (v.height / 2.0f);
    // Corrects for a horizontal scale that differs from the vertical one; the centre stays at 0.
    // With scales 4 and 3, 0.5 becomes 0.667, and in a view 320 wide the pick lands at 1.667 *
    // 160, about 266.7. With equal scales it would be 240.
    nx *= scale[0] / scale[1];
    Debugger::pickAt(state, workload, (nx + 1.0f) * float(view.width) / 2.0f, (ny + 1.0f) * float(view.height) / 2.0f);
}

}  // namespace

// Builds one frame of the window while holding the inspector's lock, then releases it and passes
// the edits on. The pointers tested first are used without further checks by the tabs.
void RendererState::drawGameEditor() {
    PresentQueue* presentQueue = ext.presentQueue;
    if (presentQueue == nullptr || ext.userConfig == nullptr || ext.emulatorConfig == nullptr || ext.enhancementConfig == nullptr) return;
    // pickUnderMouse takes configMutex while this lock is held. Code that needs both must take
    // them in that order, or two threads can block each other.
    std::unique_lock inspectorLock(presentQueue->inspectorMutex);
    Inspector* inspector = presentQueue->inspector.get();
    if (inspector == nullptr) return;

    EditorFlags flags;
    // Must be read before the Configuration tab is built, since the antialiasing combo edits the
    // configuration in place.
    const uint32_t samplesBefore = ext.userConfig->msaaSampleCount();
    // With a workload queue, the entry at lastWorkloadIndex is inspected; otherwise the state's
    // own workload, which may be null. That is why the debugger and the picker test it.
    Workload* current = ext.workloadQueue != nullptr ? &ext.workloadQueue->workloads[lastWorkloadIndex] : workload;
    // Each started frame has to reach endFrame, so no return may be added between the two.
    inspector->startFrame();
    // inspectorShown works as a one-time signal: it is cleared here, and the free camera is
    // switched off once for each time it is raised.
    if (ext.application != nullptr && ext.application->inspectorShown) {
        debuggerState.freeCamera = false;
        ext.application->inspectorShown = false;
    }
    const ImGuiIO& io = ImGui::GetIO();
    if (debuggerState.freeCamera) {
        Debugger::updateFreeCamera(*this, int32_t(io.MousePos.x), int32_t(io.MousePos.y), int32_t(io.DisplaySize.x),
                                   int32_t(io.DisplaySize.y));
    }
    // A call chosen in the picker's popup (last frame) brings the Debugger tab forward.
    const bool selectDebugger = debuggerState.jumpRequested;

    // ImGui requires End even when Begin returns false for a collapsed window, so it stands
    // outside the block. The tab bar and tab item ends belong only to calls that returned true.
    if (ImGui::Begin("Game editor", nullptr, 0)) {
        if (ImGui::BeginTabBar("##tabs", 0)) {
            if (editor::beginTab("Configuration", false)) {
                configurationTab(*this, flags);
                ImGui::EndTabItem();
            }
            if (editor::beginTab("Textures", false)) {
                texturesTab(*this);
                ImGui::EndTabItem();
            }
            if (editor::beginTab("Debugger", selectDebugger)) {
                DrawCallKey request;
                // The key is read only when draw returns true, and then tells the preset inspector
                // which draw call to load from.
                if (current != nullptr && Debugger::draw(*this, *current, request)) presetInspector.loadFromDrawCall(request);
                ImGui::EndTabItem();
            }
            if (editor::beginTab("Render", false)) {
                renderTab(*this);
                ImGui::EndTabItem();
            }
            ImGui::EndTabBar();
        }
    }
    ImGui::End();
    // The picker and its popup come after the editor window: a popup that is not open drops
    // the placement asked for the next window, which must reach the editor window.
    if (current != nullptr) {
        pickUnderMouse(*this, *current);
        Debugger::drawCallPopup(*this, *current);
    }
    inspector->endFrame();
    // The inspector is not used from here on, so its lock is not kept through the multisampling
    // update or the wait for configMutex.
    inspectorLock.unlock();

    // Compares sample counts instead of the user flag: other edits, or picking the level already
    // set, leave the count equal and cause no update.
    if (ext.userConfig->msaaSampleCount() != samplesBefore && ext.application != nullptr) ext.application->updateMultisampling();
    QueueSharedState* shared = ext.sharedQueueResources;
    if (flags.userChanged) {
        userConfigurationDirty = 1;
        // Runs before the copy below, so the queues receive the validated values. Both this and
        // the dirty mark also happen when there is no shared queue state.
        ext.userConfig->validate();
    }
    if (shared == nullptr) return;
    std::lock_guard lock(shared->configMutex);
    // The record and its flags change under one lock, so a reader holding it cannot see the new
    // configuration without the flags that belong to it.
    if (flags.userChanged) {
        shared->userConfig = *ext.userConfig;
        shared->userConfigChanged = true;
        shared->targetsResetRequested = flags.sizeChanged;
        shared->userConfigApplied = false;
    }
    // Copies the whole record, so a switch that raises no flag, such as "Force Branch", reaches
    // the shared copy only along with the next flagged enhancement edit.
    if (flags.enhancementChanged) shared->enhancementConfig = *ext.enhancementConfig;
    if (flags.emulatorChanged) shared->emulatorConfig = *ext.emulatorConfig;
}

}  // namespace Prism
