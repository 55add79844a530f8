#pragma once
// The debugger as the game editor calls it. Its window's contents (the draw-call picker, free
// camera, pair tree and draw-call inspector) are not part of the renderer yet: these entry
// points keep the editor's calls in their places and do nothing.
#include <cstdint>

#include "records/inspector_records.h"

namespace Prism {

struct RendererState;
struct Workload;

struct Debugger {
    static void updateFreeCamera(RendererState& state, int32_t mouseX, int32_t mouseY, int32_t width, int32_t height);
    static void pickAt(RendererState& state, Workload& workload, float x, float y);
    // True when the user chose a draw call.
    static bool drawCallPopup(RendererState& state, Workload& workload);
    // True, with the key, when the user asked for a draw-call preset made from a draw call.
    static bool draw(RendererState& state, Workload& workload, DrawCallKey& presetRequest);
};

}  // namespace Prism
