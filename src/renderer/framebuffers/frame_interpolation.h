#pragma once
// The transforms of one drawn frame between two game frames: views, projections (with the
// widescreen correction and the game's camera override) and world transforms at the drawn
// frame's position in time and at that of the frame drawn before it, and their uploads.
#include <cstdint>
#include <memory>
#include <vector>

#include "framebuffers/game_frame.h"
#include "gpu/buffer_uploader.h"

namespace Prism {

class RenderWorker;

// One drawn frame.
struct InterpolationContext {
    RenderWorker* worker = nullptr;  // receives the uploads
    WorkloadSlots workloads;
    GameFrame& current;
    const GameFrame* previous = nullptr;  // null: nothing is interpolated
    float weight = 1.0f;          // 0 the previous game frame, 1 the current one
    float previousWeight = 1.0f;  // the same for the frame drawn before this one
    float aspectScale = 1.0f;     // output aspect / the game's aspect
};

// A reusable upload list with its uploader. The workload queue keeps one each for tiles,
// look-at records, world transforms and view-projections.
class UploadBatch {
public:
    UploadBatch() = default;
    UploadBatch(const UploadBatch&) = delete;
    UploadBatch& operator=(const UploadBatch&) = delete;
    // The entries go before the uploader (member order).
    ~UploadBatch() = default;

    // A new uploader for the worker's device, destroying the one held before.
    void createUploader(RenderWorker* worker);
    // Takes the uploader, destroying the one held before.
    void setUploader(std::unique_ptr<BufferUploader> made) { uploader = std::move(made); }
    // The uploader first, then the entries; the batch is left without an uploader.
    void release();

    void uploadViewProjections(const InterpolationContext& context);
    void uploadWorldTransforms(const InterpolationContext& context);
    // interpTiles and interpLookAts of the workloads that were interpolated, each to its
    // workload's buffer; nothing is submitted when no workload was.
    void uploadTiles(const InterpolationContext& context);
    void uploadLookAts(const InterpolationContext& context);

    std::unique_ptr<BufferUploader> uploader;
    std::vector<BufferUpload> entries;

private:
    void submit(const InterpolationContext& context);
};

// Fills the six projection-side arrays of every workload of the current frame.
void interpolateProjections(const InterpolationContext& context);
// One projection group; `index` is its position in its own list (perspective and
// orthographic groups counted apart, from 0).
void interpolateProjectionGroup(const InterpolationContext& context, const ProjectionGroup& group, uint32_t index);
// Fills interpWorldTransforms, normalTransforms and prevInterpWorldTransforms of every workload
// of the current frame (only normalTransforms when nothing is interpolated).
void interpolateWorldTransforms(const InterpolationContext& context);
// Fills interpTiles of every workload of the current frame that has a match record: paired
// tiles move from their base (current coordinates less the offsets carried over) to their
// current coordinates by the weight; the others are copied.
void interpolateTiles(const InterpolationContext& context);
// Fills interpLookAts the same way: paired records move from current less their change to
// current by the weight.
void interpolateLookAts(const InterpolationContext& context);
// The current frame's workload `id` has a match record against the previous game frame.
bool isInterpolated(const InterpolationContext& context, uint32_t id);

}  // namespace Prism
