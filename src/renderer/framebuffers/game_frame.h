#pragma once
// The renderer's view of one frame of the game, for drawing frames between two game frames:
// the frame's workloads, their 3-D projections sorted into groups of identical cameras, and one
// interpolation record per workload slot that the matching against the previous game frame
// fills.
//
// Everything here belongs to the workload thread alone and takes no lock.
#include <bit>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "framebuffers/matrix_math.h"
#include "framebuffers/transform_interpolation.h"
#include "framebuffers/workload.h"
#include "records/inspector_records.h"

namespace Prism {

class BufferUploader;
class RenderWorker;

// The workload queue's four workload slots, indexed by workload id.
using WorkloadSlots = std::span<Workload, 4>;

inline Float4x4 asFloat4x4(const float4x4& m) { return std::bit_cast<Float4x4>(m); }

// One projection of one framebuffer pair of one workload.
struct ProjectionRef {
    uint32_t workloadId = 0;
    uint32_t framebufferPairIndex = 0;
    uint32_t projectionIndex = 0;
};

// Never empty; its first member stands for the whole group in every test.
using ProjectionGroup = std::vector<ProjectionRef>;

// One transform of the current frame and the transform it continues in the previous one.
struct TransformMatch {
    TransformInterpolationState state;
    uint32_t previousIndex = 0;
    bool matched = false;
};

// Texture scrolling of one tile, in quarter texels (upper-left S, T, lower-right S, T).
struct TileInterpolation {
    Float4 offset;  // the last step between two game frames
    Float4 base;    // the current coordinates less the offsets carried over from before
    bool valid = false;
};

// Change of the two look-at directions since the previous game frame (w 0).
struct LookAtInterpolation {
    Float4 deltaX;
    Float4 deltaY;
    bool valid = false;
};

struct WorkloadInterpolation {
    std::vector<TransformMatch> viewStates;   // per projection transform
    std::vector<TransformMatch> worldStates;  // per world transform
    std::vector<TileInterpolation> tileStates;
    std::vector<LookAtInterpolation> lookAtStates;
    // Per record of the matched previous workload: already paired.
    std::vector<bool> usedPreviousWorld;
    std::vector<bool> usedPreviousTiles;
    std::vector<bool> usedPreviousLookAts;
    uint32_t previousWorkloadId = 0;
    bool valid = false;  // filled for the current frame against a previous workload
};

// What the matching reports to the frame's drawing.
struct FrameMatchResult {
    bool deltasUploaded = false;
    bool tilesMoved = false;
    bool lookAtsMatched = false;
};

struct GameFrame {
    static constexpr uint32_t workloadSlotCount = 4;

    // Rebuilds the frame from `count` workload ids (each 0 to 3). Ids outside the slots are
    // dropped.
    void build(WorkloadSlots workloads, const uint32_t* ids, uint32_t count);
    // Some workload of the frame has its camera override set (first one found ends the search).
    bool anyCameraOverride(WorkloadSlots workloads) const;
    // Pairs this frame's transforms, tiles and look-at records with those of `previous`,
    // writes the vertex deltas of the moved geometry and hands the changed delta arrays to
    // `uploader`. Marks this frame matched.
    FrameMatchResult matchPrevious(RenderWorker* worker, WorkloadSlots workloads, const GameFrame& previous,
                                   BufferUploader& uploader);
    // Pairs the transforms, tiles and look-at records of two paired projection groups.
    void matchGroups(WorkloadSlots workloads, const GameFrame& previous, const ProjectionGroup& currentGroup,
                     const ProjectionGroup& previousGroup, FrameMatchResult& result);

    PresetScene sceneSettings;
    std::vector<WorkloadInterpolation> workloadInterpolations;  // four after a build, by workload id
    std::vector<ProjectionGroup> kind1Groups;  // perspective projections
    std::vector<ProjectionGroup> kind2Groups;  // orthographic projections
    std::vector<uint32_t> workloadIds;
    bool matched = false;  // the matching against the previous frame has run

    // The draw-call keys of a group as this frame's matching gathered them, for the matching
    // of the next frame, to which they are the previous frame's: each frame's keys are worked
    // out once. `members` says what the group's members were then (workload number and
    // draw-call count of each); the keys serve only while they are still that.
    struct GroupKeys {
        bool kept = false;
        std::vector<std::pair<uint64_t, uint64_t>> items;  // (key, reference), as gathered
        std::vector<uint64_t> members;
    };
    std::vector<GroupKeys> groupKeys[2];  // by kind: perspective, orthographic; by group
};

// True when `ref` belongs in `group`: same target images when they come from different
// pairs (depth compared only when both pairs use depth), and view and projection each within
// 1e-6 in summed absolute difference of those of the group's first member.
bool projectionsMatch(WorkloadSlots workloads, const ProjectionGroup& group, const ProjectionRef& ref);

// Rebuilds the workload's groupIdMap (first transform of each game-given id matched by id)
// and ungroupedTransforms (transforms in group 0).
void collectGroupedTransforms(Workload& workload);

// How far a world transform moved between two game frames; all components the largest float
// and not valid when one of the two is mirrored against the other.
struct WorldTransformDistance {
    float translation = 3.4028235e38f;
    float rotation = 3.4028235e38f;
    float screen = 3.4028235e38f;
    bool valid = false;
};
WorldTransformDistance worldTransformDistance(const Float4x4& current, const Float4x4& currentViewProj,
                                              const Float4x4& previous, const Float4x4& previousViewProj,
                                              const TransformInterpolationState* previousState);

// The 64-bit key of a draw call's render state and of the group ids of its world transforms,
// under which draw calls of two frames are paired.
uint64_t drawCallKey(const Workload& workload, const DrawCall& drawCall);

}  // namespace Prism
