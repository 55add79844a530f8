// The end of a frame: the last draw call and framebuffer pair are closed, the frame's
// overrides go into the workload, the workload is handed over and the per-frame state of
// the extended commands starts again.
#include "framebuffers/workload.h"
#include "gbi/draw_call_tiles.h"
#include "gbi/renderer_state.h"

namespace Prism {

void RendererState::submitWorkload() {
    flush();
    submitFramebufferPair(5);
    if (workload != nullptr) {
        if (!pendingFramebufferOperations.empty() || !pendingDiscards.empty()) {
            // Operations still pending need a pair to carry them, even in a frame that drew
            // nothing.
            if (workload->fbPairCount == 0) {
                const ImageDescriptor& color = rdp->colorImage;
                workload->addEntry(color.address, color.fmt, color.siz, color.width, rdp->depthImageAddress);
            }
            FramebufferPair& last = workload->fbPairs[workload->fbPairCount - 1];
            last.framebufferOperations.insert(last.framebufferOperations.end(), pendingFramebufferOperations.begin(),
                                              pendingFramebufferOperations.end());
            last.discardAddresses.insert(last.discardAddresses.end(), pendingDiscards.begin(), pendingDiscards.end());
            pendingFramebufferOperations.clear();
            pendingDiscards.clear();
        }
        validateDrawCallTiles(*workload, ext.userConfig != nullptr && ext.userConfig->developerMode);
        finalizeDrawCalls();
        finalizeMaterials();
        workload->ditherNoiseStrength = frameOverrides.ditherNoiseStrength;
        workload->framePosition = frameOverrides.framePosition;
        if (workloadHandOver != nullptr) {
            workloadHandOver(this, *workload);
            // The hand-over leaves the next slot current; it starts empty and numbered.
            if (workload != nullptr) workload->resetWithId(frameIndex);
        }
    }
    frameIndex++;
    disableExtended();
    frameOverrides.reset();
    rsp->resetExtended();
    rdp->resetExtended();
}

}  // namespace Prism
