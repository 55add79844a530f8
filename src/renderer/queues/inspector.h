#pragma once
// The developer inspector as the application drives it: it sees window events first and draws
// over each presented frame. The application makes one with its factory when F1 opens it in
// developer mode and drops it when F1 closes it.
#include <filesystem>

#include "rhi/rhi.h"

union SDL_Event;

namespace Prism {

class Inspector {
public:
    virtual ~Inspector() = default;
    // True when the inspector consumed the event.
    virtual bool handleSdlEvent(SDL_Event* event) = 0;
    // Draws into the swap-chain framebuffer the list has set.
    virtual void draw(rhi::RenderCommandList* list, const rhi::RenderFramebuffer* framebuffer) = 0;
    // Where it keeps its window layout (prism-imgui.ini).
    virtual void setLayoutFile(const std::filesystem::path& path) = 0;
    // Frame the building of the inspector's windows on the graphics thread; draw waits until
    // a frame begun is ended.
    virtual void startFrame() {}
    virtual void endFrame() {}
};

}  // namespace Prism
