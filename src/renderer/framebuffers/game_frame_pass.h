#pragma once
// The work a drawn frame does on the data of its game frame before the workload's draws: blended
// tile coordinates, blended look-at directions, blended world transforms with the world-space
// vertex pass, and blended (and aspect-corrected) cameras. Each pass is prepared on the workload
// thread (the blending and the uploads' hand-over), then recorded with the frame's set-up: the
// uploads' copies before the vertex processing, the world-space pass after it.
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "framebuffers/frame_interpolation.h"
#include "framebuffers/framebuffer_renderer.h"
#include "framebuffers/world_pass.h"

namespace Prism {

// What the passes of one drawn frame add to its set-up recording.
struct GameFrameRecording {
    std::vector<BufferUploader*> uploaders;   // their copies are recorded before the vertex processing
    WorldProcessor* worldProcessor = nullptr;  // recorded after it
};

class GameFramePass {
public:
    enum Index : uint32_t { Tiles = 0, LookAts = 1, World = 2, Projections = 3, Count = 4 };

    virtual ~GameFramePass() = default;
    // Blends the pass's data for the drawn frame and hands its uploads over; `workload` is the
    // slot the frame draws.
    virtual void prepare(const InterpolationContext& context, uint32_t workload) = 0;
    // Adds what the frame's set-up must record; nothing when the preparation uploaded nothing.
    virtual void record(GameFrameRecording& recording) = 0;
};

using GameFramePasses = std::array<std::unique_ptr<GameFramePass>, GameFramePass::Count>;

// The passes over the queue's upload lists (tiles, look-at records, world transforms,
// view-projections, in that order) and its world-space vertex pass.
GameFramePasses makeGameFramePasses(UploadBatch (&batches)[4], WorldPass& worldPass);

// Whether the camera pass is needed although the output keeps the game's aspect and the previous
// game frame was not matched: some workload of the frame replaces a camera, or draws with the
// debugger's free camera.
bool projectionPassNeeded(const GameFrame& current, WorkloadSlots workloads);

// Which passes a drawn frame runs. The previous game frame's `matched` flag says whether its
// own blending ran; `flags` are the current frame's matching results.
std::array<bool, GameFramePass::Count> chooseGameFramePasses(float aspectScale, bool previousMatched, bool projectionNeeded,
                                                             const FrameMatchResult& flags);

}  // namespace Prism
