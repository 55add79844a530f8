#pragma once
// The "Debugger" tab of the game editor and its mouse tools: the draw-call picker and the
// free camera that work on the game's picture, the statistics and highlight pass over the
// inspected workload, the framebuffer-pair tree with the picked-call popup, the contents of
// one draw call and its dumps (TMEM bytes, shader text).
#include <cstdint>
#include <string>
#include <vector>

#include "records/inspector_records.h"
#include "inspector/combiner_text.h"
#include "shaders/shader_description.h"

namespace Prism {

struct RendererState;
struct Workload;
class FramebufferManager;
class TextureCache;
struct VI;

// One call under the picked point, with its depth (smaller is nearer).
struct DrawCallCandidate {
    uint32_t pair = 0, projection = 0, call = 0;
    float depth = 0.0f;
};

// Every call of the workload that covers (x, y) in the frame's screen coordinates, in frame
// order, one candidate per call at most. Indices that leave their stream are skipped.
std::vector<DrawCallCandidate> findDrawCallsAt(const Workload& workload, float x, float y);
// The picker on a right click: with at least one call under the point, the picked calls
// become those calls, nearest first and each once, and the popup "##popupCallindices" opens.
// True when it opened.
bool pickDrawCalls(DebuggerState& state, const Workload& workload, float x, float y);

// The free camera's middle-button drag (pan, dolly with Left Ctrl, turn with Left Alt);
// `previous` always takes the mouse position.
void updateFreeCamera(DebuggerCamera& previous, DebuggerState& camera, int32_t mouseX, int32_t mouseY, int32_t displayWidth,
                      int32_t displayHeight);

// A highlight colour packed as the renderer's tint word 0xRRGGBBAA: each channel
// value x 255 clamped and rounded to nearest, an exact half down.
uint32_t packHighlightColor(float r, float g, float b, float a);
// The colours of a transform-group view: seeded by the transform (group -1) or by the group id.
uint32_t transformColor(uint32_t seed);
uint32_t groupColor(uint32_t seed);
uint32_t hoverColor();

struct FrameStats {
    uint32_t drawCalls = 0;
    uint32_t triangles = 0;
    uint32_t framebufferPairs = 0;
    uint32_t rdramSynchronizations = 0;
};
// The totals of the frame; also sets the viewed image address and rewrites every call's
// highlight colour (but the hovered call's) by the view switches.
FrameStats debuggerStatisticsPass(DebuggerState& state, Workload& workload);

// The texts of a pair, a projection ("Perspective #2") and a picked call.
std::string framebufferPairName(uint32_t pair);
std::string projectionName(const Workload& workload, uint32_t pair, uint32_t projection);

// The fill colour word as RGBA: four bytes on a 32-bit colour image (pixel size 3), else the
// low half as RGBA 5-5-5-1.
float4 decodeFillColor(uint32_t word, uint32_t colorSiz);
// The shift a replacement chosen for a call's tile declares: None for copy mode or point
// sampling, else Auto.
uint32_t replacementShift(uint32_t otherModeH);

struct WorkloadMessage;
// A click on a warning: the call it is about becomes the target of a jump.
void jumpToWarning(DebuggerState& state, const Workload& workload, const WorkloadMessage& warning);

// The popup of picked calls, drawn every inspector frame; true when a jump was asked for.
bool drawCallIndicesPopup(DebuggerState& state, Workload& workload);

// The HLSL text of a raster shader for a description.
struct RasterShaderText {
    std::string vertex;
    std::string pixel;
};
RasterShaderText rasterShaderText(const ShaderDescription& description);

// The window's contents. `createPreset` tells whether "Create draw call mod" filled `key`.
void drawDebugger(DebuggerState& state, const VI& vi, Workload& workload, FramebufferManager* framebufferManager,
                  TextureCache* textureCache, DrawCallKey& key, bool& createPreset);

// The decoded fields of the VI registers as the debugger lists them.

std::vector<TextLine> viRegisterLines(const VI& vi);

struct Debugger {
    static void updateFreeCamera(RendererState& state, int32_t mouseX, int32_t mouseY, int32_t width, int32_t height);
    static void pickAt(RendererState& state, Workload& workload, float x, float y);
    // True when the user chose a draw call.
    static bool drawCallPopup(RendererState& state, Workload& workload);
    // True, with the key, when the user asked for a draw-call preset made from a draw call.
    static bool draw(RendererState& state, Workload& workload, DrawCallKey& presetRequest);
};

}  // namespace Prism
