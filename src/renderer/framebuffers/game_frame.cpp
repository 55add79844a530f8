/*
 * Sorts the perspective and orthographic projections of a game frame's workloads into groups that
 * share target images and camera, and clears the records that matching against the previous frame
 * fills later. Building tests each projection against the groups found so far, then gives the
 * perspective ones their own workload's scene lights. Groups hold indices into the workload slots
 * rather than copies, so they are meaningful only while those slots keep the contents they were
 * built from.
 */
#include "framebuffers/game_frame.h"

#include "framebuffers/game_frame_access.h"

namespace Prism {

namespace {

const FramebufferPair& pairOf(WorkloadSlots workloads, const ProjectionRef& ref) {
    return workloads[ref.workloadId].fbPairs[ref.framebufferPairIndex];
}

bool usesDepth(const FramebufferPair& pair) { return pair.depthTested != 0 || pair.depthWritten == 1; }

}  // namespace

bool projectionsMatch(WorkloadSlots workloads, const ProjectionGroup& group, const ProjectionRef& ref) {
    const ProjectionRef& first = group.front();
    // Two projections of the same pair share its images by definition, so only references to
    // different pairs need the address and format tests.
    if (ref.workloadId != first.workloadId || ref.framebufferPairIndex != first.framebufferPairIndex) {
        const FramebufferPair& p = pairOf(workloads, first);
        const FramebufferPair& q = pairOf(workloads, ref);
        // A pair that neither tests nor writes depth can join whatever its depth address is,
        // because its depth image does not matter.
        if (usesDepth(p) && usesDepth(q) && p.depthAddress != q.depthAddress) return false;
        if (p.colorAddress != q.colorAddress || p.colorFmt != q.colorFmt || p.colorSiz != q.colorSiz ||
            p.colorWidth != q.colorWidth) {
            return false;
        }
    }
    const Workload& a = workloads[first.workloadId];
    const Workload& b = workloads[ref.workloadId];
    // These indices select the matrices within each projection's own workload, so x and y may
    // differ even when the cameras are identical.
    const uint32_t x = projectionOf(workloads, first).index;
    const uint32_t y = projectionOf(workloads, ref).index;
    // Written as "not greater" so that matrices with NaN elements still group.
    if (matrixDistance(asFloat4x4(a.viewTransforms[x]), asFloat4x4(b.viewTransforms[y])) > 1e-6f) return false;
    return !(matrixDistance(asFloat4x4(a.projTransforms[x]), asFloat4x4(b.projTransforms[y])) > 1e-6f);
}

void GameFrame::build(WorkloadSlots workloads, const uint32_t* ids, uint32_t count) {
    matched = false;
    // Only the flag is dropped: the key lists keep their storage, and the matching must gather
    // them again before they count as kept.
    for (std::vector<GroupKeys>& kind : groupKeys) {
        for (GroupKeys& keys : kind) keys.kept = false;
    }
    kind1Groups.clear();
    kind2Groups.clear();
    workloadIds.clear();
    for (uint32_t n = 0; n < count; n++) {
        // Every later loop indexes the four slots with these ids unchecked, so an id of 4 or more
        // must be stopped here.
        if (ids[n] < workloadSlotCount) workloadIds.push_back(ids[n]);
    }
    for (uint32_t id : workloadIds) {
        const Workload& workload = workloads[id];
        for (uint32_t j = 0; j < workload.fbPairCount; j++) {
            const FramebufferPair& pair = workload.fbPairs[j];
            for (uint32_t i = 0; i < pair.projectionCount; i++) {
                const uint32_t kind = pair.projections[i].type;
                if (kind != Projection::TypePerspective && kind != Projection::TypeOrthographic) continue;
                std::vector<ProjectionGroup>& groups = kind == Projection::TypePerspective ? kind1Groups : kind2Groups;
                const ProjectionRef ref{id, j, i};
                bool placed = false;
                // The first group that accepts the projection takes it, so groups stand in order
                // of first appearance. Cameras A, B, A give two groups: the first holds
                // projections 0 and 2, the second holds projection 1.
                for (ProjectionGroup& group : groups) {
                    if (projectionsMatch(workloads, group, ref)) {
                        group.push_back(ref);
                        placed = true;
                        break;
                    }
                }
                if (!placed) groups.push_back(ProjectionGroup{ref});
            }
        }
    }
    sceneSettings = PresetScene();
    // Every perspective projection gets the frame's scene lights.
    for (const ProjectionGroup& group : kind1Groups) {
        for (const ProjectionRef& ref : group) {
            // The reference leads back into the workload slot, so the lights land in the
            // projection itself.
            Projection& projection = workloads[ref.workloadId].fbPairs[ref.framebufferPairIndex].projections[ref.projectionIndex];
            for (const SceneLight& light : workloads[ref.workloadId].sceneLights) projection.addLight(light);
        }
    }
    // Four fresh records, on the storage of the last build.
    workloadInterpolations.resize(workloadSlotCount);
    for (WorkloadInterpolation& w : workloadInterpolations) {
        w.viewStates.clear();
        w.worldStates.clear();
        w.tileStates.clear();
        w.lookAtStates.clear();
        w.usedPreviousWorld.clear();
        w.usedPreviousTiles.clear();
        w.usedPreviousLookAts.clear();
        // Slot 0 is a real workload, so this value means nothing until valid is set.
        w.previousWorkloadId = 0;
        w.valid = false;
    }
}

bool GameFrame::anyCameraOverride(WorkloadSlots workloads) const {
    for (uint32_t id : workloadIds) {
        if (workloads[id].cameraOverride) return true;
    }
    return false;
}

}  // namespace Prism
