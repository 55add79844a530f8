#pragma once
// The renderer's emulation state: one per application, handed by the interpreter to every
// command handler. It owns the emulated RSP and RDP states, the draw call being gathered,
// the framebuffers, the presets and the profilers, and points at the application's services.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/profiling_timer.h"
#include "common/vector_types.h"
#include "config/user_configuration.h"
#include "framebuffers/framebuffer_manager.h"
#include "framebuffers/framebuffer_operation.h"
#include "framebuffers/framebuffer_texture_pool.h"
#include "framebuffers/render_target_manager.h"
#include "gbi/display_list.h"
#include "gbi/rdp.h"
#include "gbi/rsp.h"
#include "recomp/memory.h"
#include "records/draw_call.h"
#include "records/inspector_records.h"
#include "texture_cache/texture_dumper.h"
#include "texture_cache/texture_upload_target.h"
#include "vi/vi.h"

namespace rhi {
class RenderDevice;
class RenderSwapChain;
}  // namespace rhi

namespace Prism {

class Application;
class ApplicationWindow;
class BufferUploader;
class Interpreter;
class FrameTextureSource;
class FramebufferRenderer;
class PairRecorder;
class RasterPipelineSource;
class VertexProcessor;
class PresentQueue;
class RenderWorker;
class ShaderCache;
class ShaderLibrary;
class TextureCache;
class WorkloadQueue;
struct QueueSharedState;
struct Workload;

// A walk over display lists or raw RDP lists never runs more commands than this: a real
// frame has a few tens of thousands, so only a list that loops ends here.
inline constexpr uint32_t displayListCommandBudget = 1u << 22;
// Nested display-list calls deeper than this end the walk (the console's microcodes hold 10
// to 18 levels).
inline constexpr uint32_t displayListCallDepthLimit = 256;

// The framebuffers a framebuffer pair draws into and the rows it drew.
struct FramebufferPairTargets {
    Framebuffer* color = nullptr;
    Framebuffer* depth = nullptr;
    uint32_t colorRowStart = 0;
    uint32_t colorRowEnd = 0;
    uint32_t depthRowStart = 0;
    uint32_t depthRowEnd = 0;
};

// Rows and written width of a drawn rectangle of an image `imageWidth` pixels wide: the
// height is its bottom edge (rounded up); a one-row image is only as wide as what was drawn
// in it.
struct WrittenExtent {
    uint32_t width = 0;
    uint32_t height = 0;
};
WrittenExtent writtenExtent(const FixedRect& drawn, uint32_t imageWidth);

// The unified code (0 combined, 1 texel 0, 2 texel 1, 3 primitive, 4 shade, 5 environment,
// 6 LOD fraction, 7 primitive LOD fraction, 8 one, 9 zero) of alpha-combiner input `input`
// (0 A, 1 B, 2 C, 3 D) of one cycle of a combine word.
uint32_t alphaCombinerInput(uint32_t high, uint32_t low, uint32_t input, bool secondCycle);

struct RendererState {
    using CheckInterrupts = void (*)(RendererState* state);
    // Receives the workload a frame submission hands over.
    using WorkloadHandOver = void (*)(RendererState* state, Workload& workload);
    // Whether the texture replacements hold a texture of that hash.
    using ReplacementQuery = bool (*)(const RendererState* state, uint64_t hash);

    // The application's services the state reads, in the order `setup` receives them.
    struct External {
        Application* application = nullptr;
        ApplicationWindow* window = nullptr;
        Interpreter* interpreter = nullptr;
        rhi::RenderDevice* device = nullptr;
        rhi::RenderSwapChain* swapChain = nullptr;
        RenderWorker* framebufferGraphicsWorker = nullptr;
        ShaderLibrary* shaderLibrary = nullptr;
        BufferUploader* drawDataUploader = nullptr;
        BufferUploader* transformsUploader = nullptr;
        BufferUploader* tileParamsUploader = nullptr;
        WorkloadQueue* workloadQueue = nullptr;
        PresentQueue* presentQueue = nullptr;
        QueueSharedState* sharedQueueResources = nullptr;
        ShaderCache* shaderCache = nullptr;
        TextureCache* textureCache = nullptr;
        EmulatorConfiguration* emulatorConfig = nullptr;
        EnhancementConfiguration* enhancementConfig = nullptr;
        UserConfiguration* userConfig = nullptr;
        ProfilingTimer* displayListApplicationProfiler = nullptr;
        ProfilingTimer* screenUpdateApplicationProfiler = nullptr;
        UserConfiguration::GraphicsAPI graphicsAPI = UserConfiguration::GraphicsAPI::Automatic;
    };

    // Values set by extended commands for one frame; reset after every submitted workload.
    struct FrameOverrides {
        float4 framePosition{8092.0f, 8092.0f, 0.0f, 0.0f};
        uint16_t frameRateOverride = 0xFFFF;  // 0xFFFF: the rate measured from the video interface
        uint8_t renderToRAMOverride = 0xFF;   // 0xFF: the configuration; 0 off; other on
        uint8_t vertexTestCounting = 0;
        float ditherNoiseStrength = 1.0f;
        uint8_t extendedAddressing = 0;
        uint8_t frameFlag = 0;

        void reset() { *this = FrameOverrides(); }
    };

    // `rdramSize` is the usable part of the memory image: nothing past it is ever read.
    RendererState(uint8_t* rdram, uint32_t* miInterruptRegister, CheckInterrupts checkInterrupts,
                  uint32_t rdramSize = recomp::rdram_usable_size);
    RendererState(const RendererState&) = delete;
    RendererState& operator=(const RendererState&) = delete;
    ~RendererState();

    void setup(const External& services);
    // log2 of a sample count that is a power of two up to 8; otherwise `previous`.
    static int32_t multisampleShiftFor(uint32_t sampleCount, int32_t previous);

    void startCpuProfiler();
    double endCpuProfiler();

    // Interrupts of the console's MIPS interface.
    void raiseDPInterrupt();
    void raiseSPInterrupt();

    // The call stack and the memory checks below run on every display-list call, branch
    // and end, so their common paths are inline; only the refusals are out of line.

    // The display-list call stack. A push beyond the depth limit is refused and ends the walk.
    bool pushReturnAddress(DisplayListCursor command) {
        if (__builtin_expect(displayListStack.size() >= displayListCallDepthLimit, 0)) return refuseDeepCall();
        if (__builtin_expect(displayListStack.size() == displayListStack.capacity(), 0)) return pushGrowing(command);
        displayListStack.push_back(command);
        return true;
    }
    // The last pushed command, or null when the stack is empty.
    DisplayListCursor popReturnAddress() {
        if (displayListStack.empty()) return nullptr;
        DisplayListCursor command = displayListStack.back();
        displayListStack.pop_back();
        return command;
    }
    // Host pointer of `size` bytes at physical `address`, or null (and the walk ends, with
    // one line on standard error) when they are not all inside the usable memory image.
    uint8_t* rdramPointer(uint32_t address, uint32_t size = 8) {
        uint8_t* bytes = rdramBytes(address, size);
        if (__builtin_expect(bytes == nullptr, 0)) refuseRead(address, size);
        return bytes;
    }
    // The same without ending the walk: for data reads that are dropped when they would leave
    // the image.
    uint8_t* rdramBytes(uint32_t address, uint32_t size) const {
        if (address > rdramSize || size > rdramSize - address) return nullptr;
        return rdram + address;
    }
    // Where a handler leaves the cursor to jump to `address`: one command before it, so that
    // the walk's step lands on it. Null (the walk ends) outside the memory image.
    DisplayListCursor jumpCursor(uint32_t address) {
        const uint8_t* target = rdramPointer(address, 8);
        if (target == nullptr) return nullptr;
        return reinterpret_cast<DisplayListCursor>(target) - 2;
    }
    // Ends the current walk after the running command, with one line on standard error.
    void stopWalk(const char* reason);
    // Moves a handler's cursor onto the command that follows (a command that consumes
    // following words). False, with the cursor null and the walk ended, when that command
    // is not inside the memory image.
    bool nextCommand(DisplayListCursor* cursor);

    void setRefreshRate(uint16_t rate);
    void setRenderToRAMOverride(uint8_t value);
    void setDitherNoiseStrength(float strength);
    void setExtendedAddressing(bool enabled);
    void setFramePosition(int32_t a, int32_t b);
    void setExtendedOpcode(uint8_t opcode);
    void disableExtended() { setExtendedOpcode(0); }

    // A screen update: decides whether anything visible changed (registers, a framebuffer the
    // CPU wrote into, the shown picture's bytes) and queues a present entry only then. With
    // fromPresentEarly (the frame submission of the present-early mode) an entry is always
    // queued and the register history is left alone. While the debugger is paused, every
    // update presents the last frame again.
    void updateScreen(const VI& vi, bool fromPresentEarly);
    // Rebuilds the render-target set-up for the user configuration's sample count.
    void updateMultisampling();
    // Builds the inspector's "Game editor" window for this frame when the inspector is open,
    // and hands its edits to the render threads (the inspector's floor holds it).
    void drawGameEditor();

    // The shell's frame for a picture the game shows without drawing it: a 320 x 240 16-bit
    // colour image at `address` filled with the fill colour, submitted (no interrupt). The
    // milliseconds the display-list profiler measured.
    double renderDummyWorkload(uint32_t address);
    // Ends the frame: closes the last draw call and framebuffer pair, copies the frame's
    // overrides into the workload, prepares its GPU data, renders it into the memory image when
    // rendering to RAM is on, hands it over and resets the per-frame state.
    void submitWorkload();
    // The frame's override, else the emulator configuration.
    bool renderToRAMEnabled() const;
    bool hasTextureReplacement(uint64_t hash) const {
        return replacementQuery != nullptr && replacementQuery(this, hash);
    }

    // S2DEX background commands wrap their drawing in a capture.
    void beginDrawCallCapture(DisplayListCursor command);
    void endDrawCallCapture();

    // The colour and depth framebuffers of pair `pairIndex` of the current workload and the
    // rows it drew; false when it drew nothing.
    bool prepareFramebufferPair(uint32_t pairIndex, FramebufferPairTargets& targets);

    // Marks a draw attribute (`DrawAttribute` bit) as changed.
    void setDrawAttribute(uint32_t bit) { drawAttributeChanges |= 1u << (bit & 31u); }
    // Flushes when any attribute is marked; true when it did. Callers then update the
    // draw call's attributes.
    bool flushIfChanged();
    // Copies every marked attribute into the pending draw call and clears the marks.
    void updateDrawAttributes();
    // Snapshots the RDP tiles the pending draw call samples into the workload (after a
    // change of combine, other mode or texture).
    void setupDrawCallTiles();
    // At submission: index starts, flags, shader descriptions (handed to the shader cache)
    // and render parameters of every draw call of the workload.
    void finalizeDrawCalls();
    // At submission: every draw's material record, with the presets that match it and
    // their lights, and the projections' estimated scene lights.
    void finalizeMaterials();
    // Closes the pending draw call into the current framebuffer pair.
    void flush();
    // Closes the current framebuffer pair (reason 1 the next pair samples its colour image,
    // 2 its depth image, 3 colour image changed, 4 depth image changed, 5 frame submitted)
    // and registers what it drew with the framebuffer manager.
    void submitFramebufferPair(uint32_t reason);
    // Brings memory-image changes of known framebuffers into the workload before a list.
    void beginProcessing();

    // The workload being filled (the workload queue's write slot).
    Workload* currentWorkload() const { return workload; }
    void setCurrentWorkload(Workload* w) { workload = w; }

    uint8_t* rdram;
    uint32_t* miInterruptRegister;
    CheckInterrupts checkInterrupts;
    std::unique_ptr<RSP> rsp;
    std::unique_ptr<RDP> rdp;
    // The texture hashes handed to the texture cache and those dumped: each texture-memory
    // image is queued for upload once until the cache evicts it.
    TextureDumper textureHashes;
    FramebufferManager framebufferManager;
    uint64_t frameIndex = 0;
    std::vector<uint64_t> pendingTextureCacheEvents;
    DrawCall drawCall;
    uint32_t drawAttributeChanges = 0;
    DrawCallCapture drawCallCapture;
    uint8_t lightsActive = 0;
    std::vector<FramebufferOperation> pendingFramebufferOperations;
    std::vector<uint32_t> pendingDiscards;
    std::vector<Framebuffer*> screenUpdateFramebuffers;
    std::vector<Framebuffer*> changedFramebuffers;
    float projectionLightIntensity = 1.5f;
    float projectionLightDistance = 25000.0f;
    uint8_t projectionLightEnabled = 0;
    uint8_t materialBaseEnabled = 0;
    float materialBaseValue = 1.0f;
    uint32_t framebufferPairTag = 0;
    uint64_t framebufferPairTagHash = 0;
    uint8_t framebufferChangesPending = 1;
    uint32_t lastWorkloadIndex = 0;
    VI lastVI;
    uint64_t lastScreenHash = 0;
    uint32_t viRepeatCount = 0;
    VIHistory viHistory;
    PresetLibrary presetLibrary;
    std::map<std::string, PresetLights> lightsPresets;
    std::map<std::string, PresetMaterial> materialPresets;
    std::map<std::string, PresetScene> scenePresets;
    PresetInspector presetInspector;
    NamedPresetInspector materialPresetInspector;
    NamedPresetInspector lightsPresetInspector;
    NamedPresetInspector scenePresetInspector;
    DebuggerCamera debuggerCamera;
    DebuggerState debuggerState;
    std::stringstream textStream;
    ProfilingTimer displayListProfiler{120};
    ProfilingTimer screenUpdateProfiler{120};
    ProfilingTimer viChangeProfiler{120};
    std::filesystem::path textureDumpPath;
    // The host's pictures for game textures, asked once per new texture hash; may be empty.
    DynamicReplacementCallback dynamicReplacementCallback;
    uint8_t userConfigurationDirty = 0;
    uint64_t workloadCounter = 0;
    uint64_t presentCounter = 0;
    uint32_t readbackCounter = 0;
    int32_t multisampleShift = 0;
    External ext;
    FrameOverrides frameOverrides;

    // What the walks keep.
    uint32_t rdramSize;
    std::vector<DisplayListCursor> displayListStack;
    uint32_t displayListAddress = 0;
    uint64_t displayListCount = 0;
    uint32_t walkCommandBudget = displayListCommandBudget;
    bool walkStopped = false;  // the walk in progress ends after the running command
    // Set when the walk in progress must look again at what it holds in registers: it was
    // stopped, or a command changed the command set or the extended opcode.
    bool walkInterrupted = false;
    // The display-list walk counts every command it hands to a handler, from 1, while
    // `walking`: the signal processor's triangles tell by it that nothing but triangles came
    // between two of them (see RSP::drawTriangle).
    uint64_t commandSerial = 0;
    bool walking = false;
    // While walking, the end of the commands the walk may still run from the running one on
    // (within the memory image and the budget); null otherwise. A handler may take the commands
    // after its own up to there: it counts each in `commandSerial`, leaves the cursor on the
    // last it took and sets `walkTookCommands`, and the walk goes on after it as if it had run
    // them one by one.
    DisplayListCursor walkRunEnd = nullptr;
    bool walkTookCommands = false;
    // The words the microcodes' RDP half commands store for the command after them.
    uint32_t rdpHalf1 = 0;
    uint32_t rdpHalf2 = 0;
    // Where each finalized draw's shader description goes (the shader cache); none: nowhere.
    std::function<void(const ShaderDescription&)> shaderSubmission;
    // The material indices (into `presetLibrary.materials`) of the draw-call presets that
    // match a draw; none: no preset matches. Made with the state: the library's answer for
    // the draw's key.
    std::function<void(const DrawCall&, std::vector<uint32_t>&)> presetMatcher;
    // The shader library renders to HDR targets.
    bool shaderLibraryUsesHDR = false;
    // Loads in the workload when the tiles were last set up.
    uint32_t tileSetupLoadCount = 0;
    // Called with every submitted workload before it goes to the workload queue (the
    // inspector's recorder and tests); the queue in `ext` takes it after.
    WorkloadHandOver workloadHandOver = nullptr;
    // Shows the framebuffer of that video-interface state at once (the screen update); none:
    // frames are presented at the next screen update only.
    using EarlyPresent = void (*)(RendererState* state, const VI& vi);
    EarlyPresent earlyPresent = nullptr;
    // The texture cache's replacement lookup; none: no replacements.
    ReplacementQuery replacementQuery = nullptr;

    // Rendering to RAM: the frame's pairs are drawn here, into targets of this state's own, at
    // native size.
    struct PairTargets {
        TargetFramebufferDescription description;
        RenderTarget* color = nullptr;
        RenderTarget* depth = nullptr;  // none: the pair has no depth image
        FramebufferPairTargets framebuffers;
        uint32_t neededWidth = 0;
        uint32_t neededHeight = 0;
    };
    // What one frame's rendering to RAM keeps between its batches.
    struct RenderToRAMFrame {
        uint64_t loadCursor = 0;  // next load operation to replay
        uint64_t tileCursor = 0;  // next draw-call tile to load
        uint32_t tilesUploaded = 0;
        uint32_t renderedPairs = 0;
        uint32_t recordIndex = 0;
        bool firstRender = true;
        bool textureCacheLocked = false;  // released by the frame submission
        std::set<RenderTarget*> resized;
        std::vector<std::pair<RenderTarget*, RenderTarget*>> recorded;  // colour, depth
    };
    // Replays the pair's texture-memory loads, hands each tile's texture-memory image to the
    // texture cache and gives each framebuffer tile that reads a framebuffer through another
    // format the reinterpreted copy it samples.
    void loadFramebufferPairTextures(Workload& w, uint32_t pairIndex);
    // Renders every pair of the current workload on the framebuffer graphics worker and writes
    // what it drew back into the memory image (step of the frame submission).
    void renderFrameToRAM();
    // Draws pairs renderedPairs .. upTo - 1 and writes them back into the memory image.
    void renderFramebufferPairs(uint32_t upTo);
    // The pair's targets and the size both must have; false when the pair draws nothing.
    bool preparePairTargets(uint32_t pairIndex, PairTargets& out);
    // With `check`, grows each recorded depth target to its colour target; then forgets the
    // cached GPU framebuffers of every grown target.
    void resizeRecordedTargets(bool check);

    RenderTargetManager renderTargetManager;
    std::unique_ptr<TargetFramebufferCache> targetFramebufferCache;
    std::unique_ptr<RenderTarget> dummyDepthTarget;
    FramebufferTexturePool framebufferTexturePool;
    // Draws the pairs' draw calls; none: pairs get their targets, memory rows and read-backs
    // but no draws. `setup` points it at `ownRecorder` when the application has a shader cache.
    PairRecorder* pairRecorder = nullptr;
    std::unique_ptr<FramebufferRenderer> framebufferRenderer;
    std::unique_ptr<VertexProcessor> vertexProcessor;
    std::unique_ptr<RasterPipelineSource> ownPipelines;
    std::unique_ptr<FrameTextureSource> ownTextures;
    // The texture cache's palette copies for reinterpreted framebuffers; none without a cache.
    PaletteTextureSource* paletteTextures = nullptr;
    std::unique_ptr<PairRecorder> ownRecorder;
    RenderToRAMFrame ramFrame;
    // Command lists executed by rendering to RAM since the state was made.
    uint32_t renderToRAMBatches = 0;

private:
    // The refused push (false) and read: each ends the walk with one line.
    bool refuseDeepCall();
    // A push that needs a larger stack (true).
    bool pushGrowing(DisplayListCursor command);
    void refuseRead(uint32_t address, uint32_t size);
    // Records a GPU write of `writtenWidth` pixels by the framebuffer's height.
    void registerFramebufferWrite(Framebuffer& framebuffer, uint32_t writtenWidth, uint8_t fmt, uint64_t timestamp);
    // The frame's draw data and transforms to their uploaders; the next ranges begin.
    void prepareWorkloadData(Workload& w);
    // Without rendering to RAM: the uploads recorded, executed and waited for.
    void recordWorkloadUploads();
    void beginRenderToRAMBatch();
    // Keeps the first `rows` rows of a framebuffer's memory image in the workload under the
    // pair's index, once a frame (again when more rows are needed), for the workload thread's
    // targets, which start from memory.
    void keepFramebufferImage(const Framebuffer& framebuffer, uint32_t pairIndex, uint32_t rows);
    // Loads the rows of the framebuffer's memory image its target does not hold yet; true when
    // rows were drawn into the target.
    bool syncRowsFromRAM(Workload& w, Framebuffer& framebuffer, RenderTarget& target, uint32_t kind, uint32_t fmt,
                         uint32_t pairIndex);

    Workload* workload = nullptr;
    // Bytes of each framebuffer (by address) kept in the workload this frame.
    std::unordered_map<uint32_t, uint32_t> framebufferImagesKept;
};

// The VI history entry (0 to 2) whose framebuffer the workload drew last, or -1: pairs are
// walked from the last, each colour address once (at its last pair), blend-colour rectangles
// passed over; the first pair drawing a framebuffer of one of the entries decides.
int32_t presentEarlyHistoryIndex(const Workload& workload, const VIHistory& history);

inline uint32_t RSP::fromSegmented(uint32_t address) const {
    if ((address >> 31) && state->frameOverrides.extendedAddressing) return address;
    return (address & 0x00FFFFFFu) + segments[(address >> 24) & 0xFu];
}

inline uint32_t RSP::fromSegmentedMasked(uint32_t address) const {
    const uint32_t p = fromSegmented(address);
    if ((p >> 31) && state->frameOverrides.extendedAddressing) return p & 0x7FFFFFFFu;
    return p & 0x00FFFFF8u;
}

}  // namespace Prism
