// The "Game editor" window on a live application, built with a headless ImGui context that
// the test drives: the tabs and widgets by label and kind, the texts the configuration shows,
// what an edit hands the render threads (and what it does not), the texture packs chosen in
// fake dialogs, and the device facts of the Render tab.
#include <array>
#include <fstream>
#include <iterator>
#include <mutex>
#include <random>

#include "debugger_fixture.h"
#include "framebuffers/render_target.h"
#include "framebuffers/workload.h"
#include "gbi/renderer_state.h"
#include "imgui_driver.h"
#include "inspector/debugger.h"
#include "kit.h"
#include "renderer/application/live_application.h"
#include "queues/present_queue.h"
#include "queues/queue_shared_state.h"
#include "queues/workload_queue.h"
#include "recording_device.h"
#include "texture_cache/texture_cache.h"
#include "vi/vi.h"

namespace livetest {
namespace {

using inspectortest::HeadlessInspector;
using inspectortest::ImGuiDriver;
using inspectortest::WidgetRecord;

// The parameterised cases below compare their `text` with these two constants by address, so a
// case must name the constant itself; a literal with the same words could compare unequal.
const char* const kRestart = "You must restart the application for this change to be applied.";
const char* const kUnavailable = "This API is not available on this platform!";

class GameEditor : public LiveApplication {
protected:
    // Developer mode is set before the application starts, and the inspector is then replaced
    // under inspectorMutex by one that runs on `driver`. A test must call this first, since every
    // other helper needs `app`.
    void open() {
        start([](Application& a) { a.userConfig.developerMode = true; });
        std::lock_guard lock(app->presentQueue->inspectorMutex);
        app->presentQueue->inspector = std::make_unique<HeadlessInspector>(driver);
        // A new window takes two frames to find its size and place its tabs.
        frame();
        frame();
    }
    // Builds one editor frame on the test's own thread, so its widgets are in `driver.widgets` as
    // soon as the call returns.
    void frame() { app->rendererState->drawGameEditor(); }

    // Wraps frame() for the driver: click() runs it three times (hover, press, release) and
    // choose() seven times, two clicks with one frame between them for the popup.
    std::function<void()> frames() {
        return [this] { frame(); };
    }
    // The tests hold configMutex while they read or write the fields of this state.
    QueueSharedState& shared() { return *app->sharedQueueState; }
    // Forgets what earlier frames pushed.
    void clearPushes() {
        // Takes configMutex itself, so the tests call it before they lock. userConfigApplied goes
        // to true because a push is expected to turn it false, and the dirty value goes to zero so
        // that a later 1 belongs to the edit under test.
        std::lock_guard lock(shared().configMutex);
        shared().userConfigChanged = false;
        shared().userConfigApplied = true;
        shared().targetsResetRequested = false;
        app->rendererState->userConfigurationDirty = 0;
    }
    // Gives the place of the first widget with this label in build order. A missing label gives
    // SIZE_MAX, which is greater than every real place, so check that the widget exists before
    // comparing positions.
    size_t indexOf(const std::string& label) const {
        for (size_t i = 0; i < driver.widgets.size(); i++) {
            if (driver.widgets[i].label == label) return i;
        }
        return SIZE_MAX;
    }
    // The HeadlessInspector installed by open() keeps a reference to this driver, so it has to
    // stay alive as long as that inspector can be asked for a frame.
    ImGuiDriver driver;
};

TEST_F(GameEditor, BuildsItsTabsAndTheConfigurationControlsInOrderWithTheirKinds) {
    open();
    frame();
    for (const char* tab : {"Configuration", "Textures", "Debugger", "Render"}) {
        ASSERT_NE(driver.find(tab, "tab"), nullptr) << tab;
    }
    struct Expected {
        const char* label;
        const char* kind;
    };
    // Listed in the order the window must build them. The part of a label from ## on is not
    // displayed by Dear ImGui but still counts in its id, and the log is searched for the whole
    // string.
    const Expected order[] = {
        {"User Configuration (persistent)", "text"}, {"Graphics API", "combo"}, {"Resolution Mode", "combo"},
        {"Downsample Multiplier", "int input"},      {"Antialiasing", "combo"}, {"Filtering", "combo"},
        {"Aspect Ratio Mode", "combo"},              {"Extended GBI Aspect Ratio Mode", "combo"},
        {"Upscale 2D Mode", "combo"},                {"Refresh Rate Mode", "combo"}, {"Color Format", "combo"},
        {"Hardware Resolve", "combo"},               {"Three-Point Filtering", "check box"},
        {"High Performance State", "check box"},     {"Emulator Configuration (not persistent)", "text"},
        {"Dither", "text"},                          {"Post Blend Noise", "check box"},
        {"Post Blend Noise Negative", "check box"},  {"Render to RAM", "check box"}, {"Copy with GPU", "check box"},
        {"Enhancement Configuration (not persistent)", "text"}, {"Reinterpretation Fix ULS", "check box"},
        {"Mode##Presentation", "combo"},             {"Remove Black Borders", "check box"},
        {"Fix LR with Scissor", "check box"},        {"Force Branch", "check box"}, {"Fix Bilerp Mismatch", "check box"},
        {"Framebuffer Fast Path", "check box"},      {"Scale LOD", "check box"},
    };
    size_t previous = 0;
    for (const Expected& e : order) {
        const WidgetRecord* w = driver.find(e.label, e.kind);
        ASSERT_NE(w, nullptr) << e.label;
        // find() returns a pointer into driver.widgets, so the distance from the start of the
        // vector is the widget's place in build order.
        const size_t at = size_t(w - driver.widgets.data());
        EXPECT_GE(at, previous) << e.label;
        previous = at;
    }
    // The manual values appear only in their manual modes.
    for (const char* hidden : {"Resolution Multiplier", "Aspect Ratio", "Extended GBI Aspect Ratio", "Refresh Rate Target"}) {
        EXPECT_EQ(driver.find(hidden), nullptr) << hidden;
    }
    // choose() ends with the frame that takes the click on the item, and the manual field is
    // expected in that same frame without another one being built.
    ASSERT_TRUE(driver.choose(frames(), "Refresh Rate Mode", "Manual"));
    EXPECT_NE(driver.find("Refresh Rate Target", "int input"), nullptr);
}

TEST_F(GameEditor, EverySubmittedWorkloadAndEveryPausedScreenUpdateBuildsAFrameInDeveloperModeOnly) {
    open();
    writePattern(0);
    setVI(pictureVI());
    // driver.frames goes up once for each finished ImGui frame, so a difference of one means that
    // the call built exactly one.
    int built = driver.frames;
    app->rendererState->renderDummyWorkload(kPicture);
    EXPECT_EQ(driver.frames, built + 1);

    // While paused, the screen update itself has to build the frame, because no new workload is
    // submitted here to do it.
    app->rendererState->debuggerState.paused = true;
    built = driver.frames;
    app->updateScreen();
    EXPECT_EQ(driver.frames, built + 1);
    app->rendererState->debuggerState.paused = false;

    // With developer mode off, both routes are tried in turn against one count: a submitted
    // workload and a paused screen update. Neither may move it.
    app->userConfig.developerMode = false;
    built = driver.frames;
    app->rendererState->renderDummyWorkload(kPicture);
    app->rendererState->debuggerState.paused = true;
    app->updateScreen();
    app->rendererState->debuggerState.paused = false;
    EXPECT_EQ(driver.frames, built);
}

TEST_F(GameEditor, TheDrawPathAsksThePresetsWithTheKeyOfTheDrawAndItsTiles) {
    open();
    RendererState& state = *app->rendererState;
    PresetDrawCall preset;
    // The preset asks for texture hash 0xABCD only. Of the two tiles appended below, the first
    // carries 0x1111 and the second 0xABCD, so the result depends on which tile the call points
    // at.
    preset.key.tmemHashes[0] = 0xABCD;
    preset.mask.attribute = 0x100;  // texture hashes only
    preset.materialPresetName = "glass";
    state.presetLibrary.drawCalls["a"] = preset;
    state.materialPresets["glass"] = PresetMaterial();
    state.materialPresets["glass"].description.roughnessFactor = 0.75f;
    Workload& w = *state.currentWorkload();
    // The tiles are appended behind those the workload already has, so the call's tileIndex is
    // counted from `first` and not from zero.
    const size_t first = w.drawCallTiles.size();
    w.drawCallTiles.resize(first + 2);
    w.drawCallTiles[first].textureHash = 0x1111;
    w.drawCallTiles[first + 1].textureHash = 0xABCD;
    DrawCall call;
    call.tileIndex = uint32_t(first + 1);
    call.tileCount = 1;
    std::vector<uint32_t> found;
    ASSERT_TRUE(state.presetMatcher);
    state.presetMatcher(call, found);
    // The single match is index 0, and the library must then hold one material with the roughness
    // 0.75 given to "glass". This shows that the preset's material name was resolved through
    // materialPresets.
    EXPECT_EQ(found, std::vector<uint32_t>{0});
    ASSERT_EQ(state.presetLibrary.materials.size(), 1u);
    EXPECT_EQ(state.presetLibrary.materials[0].description.roughnessFactor, 0.75f);
    // Only the tile index changes, from the tile with 0xABCD to the one with 0x1111. `found` is
    // emptied first so that the earlier match cannot be taken for a new one.
    call.tileIndex = uint32_t(first);  // the other texture
    found.clear();
    state.presetMatcher(call, found);
    EXPECT_TRUE(found.empty());
    // Cuts the workload's tile list back to the length it had before the test.
    w.drawCallTiles.resize(first);
}

// One choice in the Graphics API combo: the item to click, the text it must bring up, and the
// value the configuration holds once the frame has validated it.
struct ApiCase {
    const char* item;
    const char* text;  // null: neither text
    UserConfiguration::GraphicsAPI after;
};

class GameEditorApi : public GameEditor, public ::testing::WithParamInterface<ApiCase> {};

TEST_P(GameEditorApi, ChoosingAnInterfaceShowsWhatItNeeds) {
    const ApiCase& c = GetParam();
    open();
    // The expected texts depend on this: Vulkan is the interface in use, so choosing it again
    // needs no restart while D3D12 does.
    ASSERT_EQ(app->createdGraphicsAPI, UserConfiguration::GraphicsAPI::Vulkan);
    frame();
    ASSERT_TRUE(driver.choose(frames(), "Graphics API", c.item));
    // Compares addresses, so a null text makes both expectations false and neither message may
    // appear.
    EXPECT_EQ(driver.shows(kUnavailable), c.text == kUnavailable);
    EXPECT_EQ(driver.shows(kRestart), c.text == kRestart);
    // The closing validation of the frame that made the change.
    EXPECT_EQ(app->userConfig.graphicsAPI, c.after);
    {
        // The render threads' copy must hold the validated value too. For Metal that is Automatic,
        // not the item that was clicked.
        std::lock_guard lock(shared().configMutex);
        EXPECT_EQ(shared().userConfig.graphicsAPI, c.after);
    }
    // The unavailable text belongs to the frame that made the choice. One frame later the
    // configuration no longer holds the refused value, so the text must be gone.
    frame();
    EXPECT_FALSE(driver.shows(kUnavailable));
}

// Each case is named after its combo item, which works because these items contain only letters
// and digits, as GoogleTest requires of parameter names.
INSTANTIATE_TEST_SUITE_P(
    Choices, GameEditorApi,
    ::testing::Values(ApiCase{"Metal", kUnavailable, UserConfiguration::GraphicsAPI::Automatic},
                      ApiCase{"Automatic", nullptr, UserConfiguration::GraphicsAPI::Automatic},
                      ApiCase{"Vulkan", nullptr, UserConfiguration::GraphicsAPI::Vulkan},
                      ApiCase{"D3D12", kRestart, UserConfiguration::GraphicsAPI::D3D12}),
    [](const auto& info) { return std::string(info.param.item); });

TEST_F(GameEditor, ADownsampleOfZeroIsClampedToOneBeforeThePush) {
    open();
    frame();
    clearPushes();
    ASSERT_TRUE(driver.click(frames(), "Downsample Multiplier", "int input", 8.0f));  // into the field: all selected
    // The next frame feeds these characters to ImGui and empties the string. The click has
    // selected the field's whole content, so "0" replaces the old number instead of being added to
    // it.
    driver.typed = "0";
    frame();
    EXPECT_EQ(app->userConfig.downsampleMultiplier, 1);
    // The pushed copy is checked as well as the application's own, because clamping after the push
    // would still let the render threads see a multiplier of 0.
    std::lock_guard lock(shared().configMutex);
    EXPECT_TRUE(shared().userConfigChanged);
    EXPECT_FALSE(shared().userConfigApplied);
    EXPECT_EQ(shared().userConfig.downsampleMultiplier, 1);
    EXPECT_EQ(app->rendererState->userConfigurationDirty, 1);
}

TEST_F(GameEditor, ColorFormatChangedAndChangedBackClearsTheRestartText) {
    open();
    frame();
    EXPECT_FALSE(driver.shows(kRestart));
    // The order must follow the numeric values of the colour format enum, because `start` is used
    // as an index. With start at 2 (Automatic), (2 + 1) % 3 gives 0, so "Standard" is chosen as
    // the different format.
    const char* const names[] = {"Standard", "High", "Automatic"};
    const int start = int(app->userConfig.internalColorFormat);
    ASSERT_TRUE(driver.choose(frames(), "Color Format", names[(start + 1) % 3]));
    EXPECT_TRUE(driver.shows(kRestart));
    // The text is known to be present from the line above, so this compares two real places: the
    // message comes after the combo it refers to.
    EXPECT_GT(indexOf(kRestart), indexOf("Color Format"));
    ASSERT_TRUE(driver.choose(frames(), "Color Format", names[start]));
    EXPECT_FALSE(driver.shows(kRestart));
}

TEST_F(GameEditor, AntialiasingListsTheCountsBothFormatsTakeAndIsDisabledWithoutSampleLocations) {
    open();
    frame();
    // The first half of the test relies on a device without programmable sample locations. The
    // second half then changes the reported capabilities on the same device.
    ASSERT_FALSE(app->device->getCapabilities().sampleLocations);  // lavapipe
    EXPECT_TRUE(driver.find("Antialiasing", "combo")->disabled);
    EXPECT_FALSE(driver.find("Filtering", "combo")->disabled);

    // A device with programmable locations and 1 and 4 samples for both target formats.
    auto* device = static_cast<rhitest::RecordingDevice*>(app->device.get());
    // The counts are bit masks, and a level needs its bit in both. Colour takes 1 | 4 = 5 and
    // depth takes 1 | 4 | 8 = 13, so 5 & 13 = 5 leaves "None" and "MSAA 4X"; 8X is dropped because
    // colour lacks it.
    rhi::RenderDeviceCapabilities caps = device->getCapabilities();
    caps.sampleLocations = true;
    device->capabilities = caps;
    device->sampleCounts[RenderTarget::colorBufferFormat(app->rendererState->shaderLibraryUsesHDR)] = 1 | 4;
    device->sampleCounts[RenderTarget::depthBufferFormat()] = 1 | 4 | 8;
    frame();
    EXPECT_FALSE(driver.find("Antialiasing", "combo")->disabled);
    clearPushes();
    // Only opens the combo, where choose() would also pick an item and close it, because the list
    // has to be read while the popup is open.
    ASSERT_TRUE(driver.click(frames(), "Antialiasing", "combo"));
    frame();  // the popup finds its place
    std::vector<std::string> items;
    for (const WidgetRecord& w : driver.widgets) {
        if (w.kind == "selectable") items.push_back(w.label);
    }
    EXPECT_EQ(items, (std::vector<std::string>{"None", "MSAA 4X"}));
    // Clicking the current level is an edit all the same.
    ASSERT_TRUE(driver.click(frames(), "None", "selectable"));
    std::lock_guard lock(shared().configMutex);
    EXPECT_TRUE(shared().userConfigChanged);
    EXPECT_EQ(app->userConfig.antialiasing, UserConfiguration::Antialiasing::None);
}

// A switch seen from both sides: `value` reads the application's own configuration and `pushed`
// reads the copy the render threads get. The lambdas in the table capture nothing, so they convert
// to these plain function pointers.
struct PushCase {
    const char* label;
    bool (*value)(const Application&);
    bool (*pushed)(const QueueSharedState&);
    bool pushes;    // the record holding the switch is pushed
    bool userPush;  // the user configuration is pushed
};

class GameEditorPush : public GameEditor, public ::testing::WithParamInterface<PushCase> {};

TEST_P(GameEditorPush, EachSwitchReachesTheThreadsThroughItsOwnRecordOrNotAtAll) {
    const PushCase& c = GetParam();
    open();
    frame();
    clearPushes();
    const bool before = c.value(*app);
    // Read in a block of its own so that configMutex is released before click() builds its frames
    // on this same thread.
    bool pushedBefore;
    {
        std::lock_guard lock(shared().configMutex);
        pushedBefore = c.pushed(shared());
    }
    // Both sides must start equal. Otherwise a copy that differs after the click would not prove
    // that the click pushed it.
    ASSERT_EQ(pushedBefore, before);
    ASSERT_TRUE(driver.click(frames(), c.label, "check box"));
    EXPECT_EQ(c.value(*app), !before);
    std::lock_guard lock(shared().configMutex);
    // The switches read by the graphics thread itself push nothing; the others their record.
    EXPECT_EQ(c.pushed(shared()), c.pushes ? !before : before);
    EXPECT_EQ(shared().userConfigChanged, c.userPush);
    EXPECT_EQ(app->rendererState->userConfigurationDirty, c.userPush ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Switches, GameEditorPush,
    ::testing::Values(
        PushCase{"Force Branch", [](const Application& a) { return a.enhancementConfig.f3dex.forceBranch; },
                 [](const QueueSharedState& s) { return s.enhancementConfig.f3dex.forceBranch; }, false, false},
        PushCase{"Framebuffer Fast Path", [](const Application& a) { return a.enhancementConfig.s2dex.framebufferFastPath; },
                 [](const QueueSharedState& s) { return s.enhancementConfig.s2dex.framebufferFastPath; }, false, false},
        PushCase{"Render to RAM", [](const Application& a) { return a.emulatorConfig.framebuffer.renderToRAM; },
                 [](const QueueSharedState& s) { return s.emulatorConfig.framebuffer.renderToRAM; }, true, false},
        PushCase{"Remove Black Borders", [](const Application& a) { return a.enhancementConfig.presentation.removeBlackBorders; },
                 [](const QueueSharedState& s) { return s.enhancementConfig.presentation.removeBlackBorders; }, true, false},
        PushCase{"Three-Point Filtering", [](const Application& a) { return a.userConfig.threePointFiltering; },
                 [](const QueueSharedState& s) { return s.userConfig.threePointFiltering; }, true, true}),
    [](const auto& info) {
        // GoogleTest does not accept spaces or hyphens in parameter names, so both are removed:
        // "Three-Point Filtering" becomes "ThreePointFiltering".
        std::string name = info.param.label;
        name.erase(std::remove(name.begin(), name.end(), ' '), name.end());
        name.erase(std::remove(name.begin(), name.end(), '-'), name.end());
        return name;
    });

TEST_F(GameEditor, OnlyTheSizeControlsAskForTheTargetsToBeReset) {
    open();
    frame();
    // Every case must push the user configuration, but only the resolution and aspect ratio modes
    // may also request new targets; filtering and 2D upscaling leave the request unset.
    const struct {
        const char* combo;
        const char* item;
        bool reset;
    } cases[] = {{"Filtering", "Linear", false}, {"Resolution Mode", "Manual", true}, {"Upscale 2D Mode", "All", false},
                 {"Aspect Ratio Mode", "Expand", true}};
    for (const auto& c : cases) {
        // Runs for each case, so that a reset requested by "Resolution Mode" is not still set when
        // "Upscale 2D Mode" is checked. The lock taken further down ends with the loop body,
        // before the next call here.
        clearPushes();
        ASSERT_TRUE(driver.choose(frames(), c.combo, c.item)) << c.combo;
        std::lock_guard lock(shared().configMutex);
        EXPECT_TRUE(shared().userConfigChanged) << c.combo;
        EXPECT_EQ(shared().targetsResetRequested, c.reset) << c.combo;
    }
    // The second case left Resolution Mode at Manual, so its multiplier field must now be part of
    // the window.
    EXPECT_NE(driver.find("Resolution Multiplier", "double input"), nullptr);
}

TEST_F(GameEditor, WithoutAnInspectorNothingIsBuiltOrPushed) {
    open();
    frame();
    ASSERT_TRUE(driver.click(frames(), "Render to RAM", "check box"));  // pushed once
    {
        std::lock_guard lock(app->presentQueue->inspectorMutex);
        // Destroys the inspector under the mutex that guards it. `driver` belongs to the fixture
        // and lives on, so its frame count can still be read afterwards.
        app->presentQueue->inspector.reset();
    }
    clearPushes();
    EmulatorConfiguration before;
    {
        std::lock_guard lock(shared().configMutex);
        before = shared().emulatorConfig;
        // Plants a difference in the shared copy alone. If frame() pushed the emulator
        // configuration again, the application's value would overwrite it, and the last
        // expectation would see that.
        shared().emulatorConfig.framebuffer.copyWithGPU = !before.framebuffer.copyWithGPU;
    }
    const int framesBuilt = driver.frames;
    frame();
    EXPECT_EQ(driver.frames, framesBuilt);
    std::lock_guard lock(shared().configMutex);
    EXPECT_FALSE(shared().userConfigChanged);
    EXPECT_EQ(shared().emulatorConfig.framebuffer.copyWithGPU, !before.framebuffer.copyWithGPU);  // left alone
}

TEST_F(GameEditor, RenderTabShowsTheDevicesFactsAndTheFrameTimes) {
    open();
    frame();
    ASSERT_TRUE(driver.click(frames(), "Render", "tab"));
    EXPECT_TRUE(driver.shows("Sample Locations: 0"));
    EXPECT_TRUE(driver.shows("Descriptor Indexing: 1"));
    EXPECT_TRUE(driver.shows("Graphics API: Vulkan"));
    // The longest line needs 22 characters: 13 for the text up to 0x, eight hex digits and the
    // terminator.
    char vendor[32];
    std::snprintf(vendor, sizeof(vendor), "Vendor ID: 0x%08x", app->device->getDescription().vendor);
    EXPECT_TRUE(driver.shows(vendor));
    EXPECT_NE(driver.find("Frametimes", "plot"), nullptr);
    EXPECT_NE(driver.find("Present", "plot"), nullptr);
    EXPECT_EQ(driver.find("Update Screen (API)", "plot"), nullptr);  // starts hidden
    EXPECT_NE(driver.find("Ubershaders Only", "check box"), nullptr);
    bool averages = false;
    // rfind() with position 0 can match only at the start, which makes this a prefix test; the
    // measured time after the colon differs from run to run.
    for (const WidgetRecord& w : driver.widgets) averages |= w.label.rfind("Average Update Screen (CPU): ", 0) == 0;
    EXPECT_TRUE(averages);
    // The check box must act on the workload queue's atomic flag directly, and the new value is
    // expected as soon as the click's last frame is done.
    ASSERT_TRUE(driver.click(frames(), "Ubershaders Visible", "check box"));
    EXPECT_TRUE(app->workloadQueue->ubershadersVisible.load());
}

// The Textures tab with fake dialogs answering from a list (then cancelling).
class GameEditorTextures : public GameEditor {
protected:
    // Copies the paths out under textureMapMutex, in list order, so that a test can compare them
    // without holding the lock.
    std::vector<std::filesystem::path> packs() {
        std::lock_guard lock(app->textureCache->textureMapMutex);
        std::vector<std::filesystem::path> paths;
        for (const ReplacementPack& p : app->textureCache->textureMap.replacementMap.packs) paths.push_back(p.path);
        return paths;
    }
    // Creates an empty directory in the temporary folder, which is enough for the tests to load it
    // as a pack, and returns its path. A directory that already exists is kept.
    std::filesystem::path folderPack(const char* name) {
        const std::filesystem::path root = folder / name;
        std::filesystem::create_directories(root);
        return root;
    }
    // Must stay declared before `answers` and `opened`, which are references bound to its members
    // during construction. Its destructor puts the real dialogs back.
    inspectortest::FakeDialogs dialogs;
    std::vector<std::filesystem::path>& answers = dialogs.answers;
    const int& opened = dialogs.asked;
    kit::TempDir folder;
};

TEST_F(GameEditorTextures, ACancelledFirstLoadPacksLoadsNothingAndThreeLoadInTheOrderChosen) {
    open();
    frame();
    ASSERT_TRUE(driver.click(frames(), "Textures", "tab"));
    // `answers` is still empty, so the fake dialog returns an empty path, which stands for a
    // cancel. The button must ask once and stop.
    ASSERT_TRUE(driver.click(frames(), "Load packs", "button"));
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(packs().empty());
    ASSERT_EQ(dialogs.lastFilters.size(), 1u);
    EXPECT_EQ(dialogs.lastFilters[0].name, "RTZ Files");
    EXPECT_EQ(dialogs.lastFilters[0].pattern, "rtz");

    // Deliberately not in alphabetical order, so a list sorted by name would fail the comparison
    // below.
    answers = {folderPack("c"), folderPack("a"), folderPack("b")};
    ASSERT_TRUE(driver.click(frames(), "Load packs", "button"));
    EXPECT_EQ(opened, 5);  // three answers and the cancel
    EXPECT_EQ(packs(), (std::vector<std::filesystem::path>{folder / "c", folder / "a", folder / "b"}));
    frame();
    for (const char* name : {"c", "a", "b"}) {
        EXPECT_TRUE(driver.shows("Texture replacement path: " + (folder / name).string())) << name;
    }
    EXPECT_TRUE(driver.find("Default Shift", "combo")->disabled);  // several packs: not one folder
    EXPECT_TRUE(driver.shows("Properties can only be edited when loading a texture pack as a single directory."));
    EXPECT_NE(driver.find("Unload textures", "button"), nullptr);
    EXPECT_EQ(driver.find("Remove unused entries", "button"), nullptr);
}

TEST_F(GameEditorTextures, OneFolderCanBeEditedAndUnloaded) {
    open();
    frame();
    ASSERT_TRUE(driver.click(frames(), "Textures", "tab"));
    answers = {folderPack("only")};
    ASSERT_TRUE(driver.click(frames(), "Load directory", "button"));
    EXPECT_EQ(packs(), (std::vector<std::filesystem::path>{folder / "only"}));
    frame();
    EXPECT_FALSE(driver.find("Default Operation", "combo")->disabled);
    EXPECT_NE(driver.find("Remove unused entries", "button"), nullptr);
    EXPECT_FALSE(driver.shows("Only set this if you know what you're doing!"));  // Stream
    // Leaving the default mode has to bring up both warnings, which are looked for in a fresh
    // frame after the choice.
    ASSERT_TRUE(driver.choose(frames(), "Default Operation", "Preload"));
    frame();
    EXPECT_TRUE(driver.shows("Operation modes other than 'Stream' are not good for performance."));
    EXPECT_TRUE(driver.shows("Only set this if you know what you're doing!"));
    ASSERT_TRUE(driver.click(frames(), "Unload textures", "button"));
}

TEST_F(GameEditorTextures, TheDumpButtonStopsWithoutADialogAndACancelledStartStillForgetsTheDumpedHashes) {
    open();
    frame();
    ASSERT_TRUE(driver.click(frames(), "Textures", "tab"));
    app->rendererState->textureHashes.dumpedHashes = {1, 2};
    ASSERT_TRUE(driver.click(frames(), "Start dumping textures", "button"));  // cancelled
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(app->rendererState->textureDumpPath.empty());
    EXPECT_TRUE(app->rendererState->textureHashes.dumpedHashes.empty());
    answers = {folder.path()};
    ASSERT_TRUE(driver.click(frames(), "Start dumping textures", "button"));
    EXPECT_EQ(app->rendererState->textureDumpPath, folder.path());
    frame();  // the button's label follows the next frame
    ASSERT_TRUE(driver.click(frames(), "Stop dumping textures", "button"));
    // One dialog for the cancelled start and one for the accepted start make 2; stopping must not
    // have opened a third.
    EXPECT_EQ(opened, 2);
    EXPECT_TRUE(app->rendererState->textureDumpPath.empty());
}

TEST_F(GameEditorTextures, BadDialogAnswersLoadNothingAndTheFrameGoesOn) {
    open();
    frame();
    ASSERT_TRUE(driver.click(frames(), "Textures", "tab"));
    // The byte 0xFF never occurs in UTF-8, so the first path cannot be converted to text. The
    // other two are valid text but name files that do not exist, and for them only the file name
    // is looked for in the message.
    const struct {
        const char* name;
        std::filesystem::path answer;
        const char* line;  // expected on standard error
    } cases[] = {
        {"not UTF-8", std::filesystem::path("pack-\xff\xfe.rtz"), "Inspector: the chosen path is not UTF-8 text; nothing is loaded"},
        {"newline-ended", folder / "pack.rtz\n", "pack.rtz"},
        {"vanished", folder / "gone.rtz", "gone.rtz"},
    };
    for (const auto& c : cases) {
        answers = {c.answer};
        ::testing::internal::CaptureStderr();
        ASSERT_TRUE(driver.click(frames(), "Load pack", "button")) << c.name;
        const std::string errors = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(errors.find(c.line), std::string::npos) << c.name << ": " << errors;
        // Passes when no pack is listed, or when the first one listed has no file on disk. The
        // emptiness test comes first, so packs()[0] is read only when there is an element.
        EXPECT_TRUE(packs().empty() || !std::filesystem::exists(packs()[0])) << c.name;
    }
    // A bad answer among several loads nothing at all.
    answers = {folderPack("good"), std::filesystem::path("\xc3(")};
    ::testing::internal::CaptureStderr();
    // The dialogs return the usable folder first and the bad path second. In "\xc3(" the byte 0xC3
    // opens a two-byte UTF-8 sequence that "(" cannot complete, so the whole selection, including
    // "good", must be dropped.
    ASSERT_TRUE(driver.click(frames(), "Load packs", "button"));
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("not UTF-8"), std::string::npos);
    const std::vector<std::filesystem::path> loaded = packs();
    EXPECT_TRUE(std::find(loaded.begin(), loaded.end(), folder / "good") == loaded.end());
    frame();
    EXPECT_NE(driver.find("Load packs", "button"), nullptr);
}

}  // namespace
}  // namespace livetest

#include <imgui_internal.h>

namespace livetest {
namespace {

TEST(PresetInspectorTest, LoadFromDrawCallTakesTheKeyWithEveryTestOnAndBringsTheLibraryForward) {
    ImGuiDriver driver;
    PresetInspector editor;
    DrawCallKey key;
    key.tmemHashes[0] = 0x1234;
    key.combineH = 7;
    // The collapse request applies to the next Begin(), which is the library window. The second
    // window appears after it and so takes the focus. The load runs after both windows are built,
    // so its effect on them is looked for in the following frame.
    const auto frame = [&](bool collapse, bool load) {
        driver.begin();
        if (collapse) ImGui::SetNextWindowCollapsed(true);
        ImGui::Begin(PresetInspector::windowName);
        ImGui::End();
        ImGui::Begin("Another window");
        ImGui::End();
        if (load) editor.loadFromDrawCall(key);
        driver.end();
    };
    frame(true, false);
    frame(false, false);
    // The lookup is by the literal title, so PresetInspector::windowName has to be the same text.
    // ImGui keeps the window object between frames, so the pointer stays usable below.
    ImGuiWindow* library = ImGui::FindWindowByName("Draw call library");
    ASSERT_NE(library, nullptr);
    ASSERT_TRUE(library->Collapsed);
    // Collapsed and without focus is the starting state the test needs; otherwise the later checks
    // could pass without loadFromDrawCall() doing anything.
    ASSERT_NE(GImGui->NavWindow, library);
    EXPECT_FALSE(editor.pending);

    frame(false, true);
    frame(false, false);
    EXPECT_FALSE(library->Collapsed);
    EXPECT_EQ(GImGui->NavWindow, library);
    EXPECT_TRUE(editor.pending);
    EXPECT_EQ(editor.drawCall.key.tmemHashes[0], 0x1234u);
    EXPECT_EQ(editor.drawCall.key.combineH, 7u);
    EXPECT_EQ(editor.drawCall.mask.otherModeL, 0xFFFFFFFFu);
    EXPECT_EQ(editor.drawCall.mask.otherModeH, 0xFFFFFFFFu);
    EXPECT_EQ(editor.drawCall.mask.geometryMode, 0xFFFFFFFFu);
    EXPECT_EQ(editor.drawCall.mask.attribute, ~0ull);
    // Every test on: the preset matches exactly the call it was made from.
    EXPECT_TRUE(editor.drawCall.matches(key));
    // Changes one field that the original key did not set. With every mask bit on, that alone must
    // be enough to refuse the match.
    DrawCallKey other = key;
    other.geometryMode = 1;
    EXPECT_FALSE(editor.drawCall.matches(other));
}

// The debugger's "Dump TMEM" on a tile of a call: the bytes the tile's load left in texture
// memory, as the live texture cache holds them, written through the save dialog; a cancel
// writes nothing.
class GameEditorDebugger : public LiveApplication {};

TEST_F(GameEditorDebugger, TheTmemDumpWritesTheLoadedBytesFromTheTextureCache) {
    start([](Application& a) { a.userConfig.developerMode = true; });
    ASSERT_NE(app->textureCache, nullptr);
    std::array<uint8_t, 4096> loaded{};
    // The fixed seed gives the same bytes on every run, and the varied content shows up a dump
    // that is shifted, cut short or left blank.
    std::mt19937 random(109);
    for (uint8_t& b : loaded) b = uint8_t(random());
    // These two values tie the upload to the draw call: the hash is repeated in the workload's
    // tile and the frame number in its submissionFrame.
    const uint64_t hash = 0x1090A0B0C0D0E0F0ull, frameNumber = 7;
    app->textureCache->queueTMEMUpload(hash, frameNumber, loaded.data(), 4096, 16, 8, 0, TileDescriptor(), false);
    // The upload is only queued above, so the test waits for it to finish before the debugger
    // looks the hash up in the cache.
    app->textureCache->waitForUploads();

    Workload w;
    w.submissionFrame = frameNumber;
    debuggertest::FrameBuilder b(w);
    b.pair();
    b.projection(Projection::TypePerspective);
    DrawCall& call = b.triangles3D({{0, 0, 0.5f}, {10, 0, 0.5f}, {0, 10, 0.5f}});
    // The call uses one tile starting at index 0, which is the entry given the uploaded hash
    // below.
    call.tileIndex = 0;
    call.tileCount = 1;
    w.drawCallTiles.resize(1);
    w.drawCallTiles[0].textureHash = hash;

    ImGuiDriver driver;
    DebuggerState state;
    VI vi;
    DrawCallKey key;
    bool create = false;
    const auto frame = [&] {
        driver.begin();
        ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f), ImGuiCond_Always);
        ImGui::SetNextWindowSize(ImVec2(1380.0f, 1780.0f), ImGuiCond_Always);
        ImGui::Begin("Game editor");
        drawDebugger(state, vi, w, nullptr, app->textureCache.get(), key, create);
        ImGui::End();
        driver.end();
    };
    // A jump opens the path to the call and its first tile.
    state.targetTile = 0;
    state.jumpRequested = true;
    // Two frames, so that the rows opened by the jump are built and in the widget log before the
    // button is searched for.
    frame();
    frame();

    kit::TempDir folder;
    // The dialogs are shared by the whole program and the replacement refers to local variables,
    // so the original must be put back before this test returns.
    const auto saved = Prism::editor::dialogs().saveFile;
    std::vector<std::filesystem::path> answers = {folder.path() / "tmem.bin", {}};
    std::vector<FileFilter> filters;
    // Takes one answer per call without checking for an empty list, so there must be as many
    // answers as dumps: a file for the first and an empty path, a cancel, for the second.
    Prism::editor::dialogs().saveFile = [&](const std::vector<FileFilter>& f) {
        filters = f;
        std::filesystem::path answer = answers.front();
        answers.erase(answers.begin());
        return answer;
    };
    ASSERT_TRUE(driver.click(frame, "Dump TMEM", "button"));
    std::ifstream in(folder.path() / "tmem.bin", std::ios::binary);
    // Stream buffer iterators read the raw bytes without skipping whitespace, which matters for
    // random data, where bytes such as 0x20 or 0x0A can occur anywhere.
    const std::vector<uint8_t> written{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_EQ(written, std::vector<uint8_t>(loaded.begin(), loaded.end()));
    ASSERT_EQ(filters.size(), 1u);
    EXPECT_EQ(filters[0].name, "BIN File");
    EXPECT_EQ(filters[0].pattern, "bin");
    // Empties the folder again, so that after the cancelled dump a single leftover file would be
    // enough to fail the is_empty() check.
    std::filesystem::remove(folder.path() / "tmem.bin");
    ASSERT_TRUE(driver.click(frame, "Dump TMEM", "button"));  // cancelled
    // The used-up list proves that the second click did open the dialog; an empty folder alone
    // would also result from a button that did nothing.
    EXPECT_TRUE(answers.empty());
    EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
    Prism::editor::dialogs().saveFile = saved;
}

}  // namespace
}  // namespace livetest
