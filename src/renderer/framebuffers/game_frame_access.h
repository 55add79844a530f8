#pragma once
// Look-ups into a workload that the game-frame code shares: projections by reference, the
// transform group of a world or projection transform, and a world transform's vertex range.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "framebuffers/game_frame.h"

namespace Prism {

// A tile's four coordinates in quarter texels, in matching order: upper-left S, T, lower-right S, T.
inline constexpr float RDPTile::*tileCoordinates[4] = {&RDPTile::uls, &RDPTile::ult, &RDPTile::lrs, &RDPTile::lrt};

inline const Projection& projectionOf(WorkloadSlots workloads, const ProjectionRef& ref) {
    return workloads[ref.workloadId].fbPairs[ref.framebufferPairIndex].projections[ref.projectionIndex];
}

// The group record of transform `transform` through a list of group indices recorded one per
// transform (worldGroupIndices or viewProjGroupIndices); the default record when the
// transform has none.
const MatrixGroup& recordedGroup(const Workload& workload, const std::vector<uint32_t>& groupIndices, size_t transformCount,
                                 uint32_t transform);

inline const MatrixGroup& worldGroupOf(const Workload& workload, uint32_t transform) {
    return recordedGroup(workload, workload.worldGroupIndices, workload.worldTransforms.size(), transform);
}
inline const MatrixGroup& viewGroupOf(const Workload& workload, uint32_t transform) {
    return recordedGroup(workload, workload.viewProjGroupIndices, workload.viewProjTransforms.size(), transform);
}

// Vertices [begin, end) that world transform `transform` moves: from its first vertex to the
// next transform's first vertex, or to the vertex count for the last one. Empty for a
// transform without a recorded first vertex.
struct VertexRange {
    uint32_t begin = 0;
    uint32_t end = 0;
    uint32_t size() const { return end - begin; }
};
VertexRange worldVertexRange(const Workload& workload, uint32_t transform);

}  // namespace Prism
