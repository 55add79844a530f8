// Rendering a frame's framebuffer pairs into the memory image on the graphics thread.
#include "gbi/renderer_state.h"

namespace Prism {

void RendererState::renderFrameToRAM() {
    // Until the framebuffer renderer records pairs here, the frame's data still reaches the GPU.
    recordWorkloadUploads();
}

}  // namespace Prism
