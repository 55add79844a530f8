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
// transform has none. Inline, with the vertex range below: the matching asks for every pair.
inline const MatrixGroup& recordedGroup(const Workload& workload, const std::vector<uint32_t>& groupIndices,
                                        size_t transformCount, uint32_t transform) {
    static const MatrixGroup defaultGroup;
    // The lists are appended for each transform recorded after the reset entries, so they line
    // up with the end of the transform list; a reset entry belongs to the default record 0.
    const size_t first = transformCount - std::min(transformCount, groupIndices.size());
    uint32_t index = 0;
    if (transform >= first && transform < transformCount) index = groupIndices[transform - first];
    return index < workload.matrixGroups.size() ? workload.matrixGroups[index] : defaultGroup;
}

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
inline VertexRange worldVertexRange(const Workload& workload, uint32_t transform) {
    const size_t transformCount = workload.worldTransforms.size();
    const size_t first = transformCount - std::min(transformCount, workload.worldVertexStarts.size());
    const uint32_t vertexCount = static_cast<uint32_t>(workload.worldIndices.size());
    if (transform < first || transform >= transformCount) return {};
    const size_t i = transform - first;
    uint32_t begin = workload.worldVertexStarts[i];
    uint32_t end = i + 1 < workload.worldVertexStarts.size() ? workload.worldVertexStarts[i + 1] : vertexCount;
    end = std::min(end, vertexCount);
    begin = std::min(begin, end);
    return {begin, end};
}

}  // namespace Prism
