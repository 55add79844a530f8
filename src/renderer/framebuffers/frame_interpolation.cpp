/*
 * Places the views, projections, world transforms, texture tiles and look-at records of the
 * current game frame at a drawn moment between the previous game frame and this one, then hands
 * them to the uploader. The pairing in frame_matching.cpp must have run first, since its match
 * records tell which earlier element a current one continues. The interpolate functions write
 * results into the workloads, and the UploadBatch methods read them from there, so an upload must
 * follow its interpolation with the same context. Where nothing is matched, the current game
 * frame's own values stand in.
 */
#include "framebuffers/frame_interpolation.h"

#include <algorithm>

#include "common/fixed_rect.h"
#include "framebuffers/game_frame_access.h"
#include "gpu/render_worker.h"

namespace Prism {

namespace {

// Also used for world transforms that are uploaded as the workload recorded them, so float4x4 and
// Float4x4 must stay the same size.
constexpr uint32_t matrixStride = sizeof(Float4x4);

void copyMatrices(std::vector<Float4x4>& out, const std::vector<float4x4>& in) {
    out.resize(in.size());
    for (size_t i = 0; i < in.size(); i++) out[i] = asFloat4x4(in[i]);
}

// Multiplies the x lane of each row (m0, m4, m8, m12) by a: the horizontal scale of a
// projection.
Float4x4 scaleX(Float4x4 m, float a) {
    // Points are row vectors multiplied from the left, so the x lanes of the four rows together
    // make clip-space x. Scaling them narrows or widens the picture about its centre and leaves y,
    // z and w alone.
    for (Float4& row : m.r) row.x *= a;
    return m;
}

// The viewport of projection transform x in quarter pixels, from its scale, translation and
// clip ratios.
FixedRect viewportRect(const Workload& workload, uint32_t x) {
    // No bounds check here: the caller makes sure that x has a viewport and four clip ratios.
    const RSPViewport& vp = workload.viewports[x];
    // The ratios are read as signed numbers, four to a viewport, in the order x, y, x, y. With
    // scale.x 160, translate.x 160 and x ratios 1 and -1, the edges are (160 - 160) * 4 = 0 and
    // (160 + 160) * 4 = 1280 quarter pixels.
    const auto ratio = [&](uint32_t k) { return static_cast<float>(static_cast<int16_t>(workload.viewportClipRatios[x * 4 + k])); };
    const int32_t x0 = roundToInt32((vp.translate.x - ratio(0) * vp.scale.x) * 4.0f);
    const int32_t y0 = roundToInt32((vp.translate.y - ratio(1) * vp.scale.y) * 4.0f);
    const int32_t x1 = roundToInt32((vp.translate.x - ratio(2) * vp.scale.x) * 4.0f);
    const int32_t y1 = roundToInt32((vp.translate.y - ratio(3) * vp.scale.y) * 4.0f);
    // A negative scale or swapped ratios put the edges in reverse order, so they are sorted to
    // give a proper rectangle.
    return FixedRect(std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1));
}

// Horizontal correction of a projection for an output wider (or narrower) than the game's
// picture: always, never, or automatically for a full-width, landscape, unshifted viewport.
float aspectFactor(const InterpolationContext& context, const Workload& workload, const FramebufferPair& pair,
                   const Projection& projection, const MatrixGroup& group) {
    const uint32_t x = projection.index;
    // Aspect 2 forces the correction, any other non-zero value turns it off, and 0 goes on to the
    // automatic test. For a 16:9 output of a 4:3 game aspectScale is 4/3, so the factor is 0.75.
    if (group.aspect == 2) return 1.0f / context.aspectScale;
    if (group.aspect != 0) return 1.0f;
    FixedRect r = projection.scissor;
    // The index is widened before it is multiplied, so a large x cannot wrap around and pass the
    // test. The last of the four ratios has to exist.
    const bool hasViewport = x < workload.viewports.size() && size_t{x} * 4 + 3 < workload.viewportClipRatios.size();
    // For other projection types, or without a viewport, the scissor alone is judged.
    if ((projection.type == Projection::TypePerspective || projection.type == Projection::TypeOrthographic) && hasViewport) {
        r = r.intersection(viewportRect(workload, x));
    }
    const bool normalised = x < workload.viewportOrigins.size() && static_cast<int16_t>(workload.viewportOrigins[x]) == 2048;
    // The pair must draw nothing to the left or right of this rectangle. If the pair spans 0 to
    // 1280 and this view only 0 to 640, as in a side-by-side split screen, 1280 <= 640 fails and
    // the view keeps its shape.
    const bool spansPair = pair.drawRect.ulx >= r.ulx && pair.drawRect.lrx <= r.lrx;
    if (!r.isEmpty() && normalised && spansPair && r.height(true, true) < r.width(true, true)) {
        return 1.0f / context.aspectScale;
    }
    return 1.0f;
}

const TransformMatch* matchOf(const InterpolationContext& context, const Workload& workload,
                              const WorkloadInterpolation& w, uint32_t x) {
    // With an override or the free camera the drawn view is not the game's own, so blending it
    // with the game's previous view would mix two unrelated cameras.
    if (context.previous == nullptr || !w.valid || workload.cameraOverride || workload.debuggerView.freeCamera ||
        x >= w.viewStates.size()) {
        return nullptr;
    }
    const TransformMatch& m = w.viewStates[x];
    return m.matched ? &m : nullptr;
}

}  // namespace

void interpolateProjections(const InterpolationContext& context) {
    // Every array is sized and filled with the game's own matrices before a group is handled.
    // Transforms that no group reaches, or that the group pass skips, keep these copies, and the
    // group pass checks its index against the sizes set here.
    for (uint32_t id : context.current.workloadIds) {
        Workload& w = context.workloads[id];
        copyMatrices(w.interpViewTransforms, w.viewTransforms);
        copyMatrices(w.interpProjTransforms, w.projTransforms);
        copyMatrices(w.interpViewProjTransforms, w.viewProjTransforms);
        copyMatrices(w.prevInterpViewTransforms, w.viewTransforms);
        copyMatrices(w.prevInterpProjTransforms, w.projTransforms);
        copyMatrices(w.prevInterpViewProjTransforms, w.viewProjTransforms);
    }
    for (uint32_t i = 0; i < context.current.kind1Groups.size(); i++) {
        interpolateProjectionGroup(context, context.current.kind1Groups[i], i);
    }
    for (uint32_t i = 0; i < context.current.kind2Groups.size(); i++) {
        interpolateProjectionGroup(context, context.current.kind2Groups[i], i);
    }
}

void interpolateProjectionGroup(const InterpolationContext& context, const ProjectionGroup& group, uint32_t index) {
    for (const ProjectionRef& ref : group) {
        Workload& k = context.workloads[ref.workloadId];
        const FramebufferPair& pair = k.fbPairs[ref.framebufferPairIndex];
        const Projection& t = pair.projections[ref.projectionIndex];
        const uint32_t x = t.index;
        // A skipped projection keeps the plain copy, without aspect correction.
        if (t.scissor.isNull() || x >= k.interpViewTransforms.size()) continue;
        const WorkloadInterpolation& w = context.current.workloadInterpolations[ref.workloadId];
        const TransformMatch* match = matchOf(context, k, w, x);
        const float a = aspectFactor(context, k, pair, t, viewGroupOf(k, x));

        // The start is the recorded matrix and not the interpolated array, so a transform that
        // several members share is worked out afresh and the aspect factor is not applied twice.
        Float4x4 view = asFloat4x4(k.viewTransforms[x]);
        Float4x4 projection = asFloat4x4(k.projTransforms[x]);
        // The index counts within one list, so the type test is needed too: an orthographic group
        // can have the same number.
        if (k.cameraOverride && t.type == Projection::TypePerspective && k.cameraOverrideGroup == index) {
            view = asFloat4x4(k.cameraOverrideView);
            projection = asFloat4x4(k.cameraOverrideProjection);
        }
        // The debugger's free camera looks at every perspective projection, over the game's
        // own camera and any override.
        if (k.debuggerView.freeCamera && t.type == Projection::TypePerspective) {
            view = asFloat4x4(k.debuggerView.cameraView);
            projection = asFloat4x4(k.debuggerView.cameraProjection);
        }
        // Done after the camera replacements, so that they are corrected as well.
        projection = scaleX(projection, a);

        // Without a match both moments get the same matrices, so the camera shows no motion
        // between the two drawn frames.
        Float4x4 previousView = view;
        Float4x4 previousProjection = projection;
        if (match != nullptr) {
            const Workload& p = context.workloads[w.previousWorkloadId];
            const Float4x4 oldView = asFloat4x4(p.viewTransforms[match->previousIndex]);
            // The old projection takes the current factor too, so that the blend does not change
            // the width. With an x scale of 2 in both frames and a factor of 0.75, both ends are
            // 1.5; an uncorrected old one would give 1.75 at weight 0.5.
            const Float4x4 oldProjection = scaleX(asFloat4x4(p.projTransforms[match->previousIndex]), a);
            // A copy, because view is also an output of the call below.
            const Float4x4 currentView = view;
            match->state.interpolateTwice(context.weight, context.previousWeight, oldView, currentView, true, view, previousView);
            // When the match interpolates neither translation nor rotation, the current projection
            // is used as it is at both moments.
            if (match->state.interpolateTranslation || match->state.interpolateRotation) {
                const Float4x4 currentProjection = projection;
                projection = lerpMatrix(oldProjection, currentProjection, context.weight);
                previousProjection = lerpMatrix(oldProjection, currentProjection, context.previousWeight);
            }
        }
        k.interpViewTransforms[x] = view;
        k.interpProjTransforms[x] = projection;
        // The product is made from the blended factors, so the three arrays agree with one
        // another. View comes first because points are row vectors.
        k.interpViewProjTransforms[x] = view * projection;
        k.prevInterpViewTransforms[x] = previousView;
        k.prevInterpProjTransforms[x] = previousProjection;
        k.prevInterpViewProjTransforms[x] = previousView * previousProjection;
    }
}

void interpolateWorldTransforms(const InterpolationContext& context) {
    for (uint32_t id : context.current.workloadIds) {
        Workload& k = context.workloads[id];
        const WorkloadInterpolation& w = context.current.workloadInterpolations[id];
        const size_t n = k.worldTransforms.size();
        // Every element is written below: sized once, no growth check per transform.
        k.normalTransforms.resize(n);
        // The interpolated arrays stay empty here; uploadWorldTransforms makes the same test and
        // sends worldTransforms in their place.
        if (!isInterpolated(context, id)) {
            k.interpWorldTransforms.clear();
            k.prevInterpWorldTransforms.clear();
            inverseTransposeEach(k.worldTransforms.data(), n, k.normalTransforms.data());
            continue;
        }
        // Both arrays get their final size before the loop, because out0 and out1 hold pointers
        // into them that a later resize would break.
        k.interpWorldTransforms.resize(n);
        k.prevInterpWorldTransforms.resize(n);
        const Workload& p = context.workloads[w.previousWorkloadId];
        // States that blend their splits wait for three more and are blended four at a time.
        const TransformInterpolationState* states[4];
        Float4x4* out0[4];
        Float4x4* out1[4];
        size_t waiting = 0;
        for (size_t i = 0; i < n; i++) {
            const Float4x4 cur = asFloat4x4(k.worldTransforms[i]);
            const TransformMatch* match = i < w.worldStates.size() && w.worldStates[i].matched ? &w.worldStates[i] : nullptr;
            if (match != nullptr && match->previousIndex < p.worldTransforms.size()) {
                // These states carry the splits they blend, so the previous matrix is not fetched
                // for them.
                if (match->state.blendsSplits()) {
                    states[waiting] = &match->state;
                    out0[waiting] = &k.interpWorldTransforms[i];
                    out1[waiting] = &k.prevInterpWorldTransforms[i];
                    if (++waiting == 4) {
                        interpolateSplitsTwice(states, 4, context.weight, context.previousWeight, true, out0, out1);
                        waiting = 0;
                    }
                    // The outputs of this transform are not written yet; they are filled when its
                    // batch is blended.
                    continue;
                }
                const Float4x4 prev = asFloat4x4(p.worldTransforms[match->previousIndex]);
                match->state.interpolateTwice(context.weight, context.previousWeight, prev, cur, true,
                                              k.interpWorldTransforms[i], k.prevInterpWorldTransforms[i]);
            } else {
                // New or unmatched transforms appear at their current place in both arrays, so
                // they show no motion.
                k.interpWorldTransforms[i] = cur;
                k.prevInterpWorldTransforms[i] = cur;
            }
        }
        // Blends the zero to three states left over: of six, four go inside the loop and two here.
        // It has to come before the normals, which read the finished matrices.
        interpolateSplitsTwice(states, waiting, context.weight, context.previousWeight, true, out0, out1);
        // Normals follow the drawn frame's transforms (the current one where none is matched),
        // taken together once all are blended.
        inverseTransposeEach(k.interpWorldTransforms.data(), n, k.normalTransforms.data());
    }
}

bool isInterpolated(const InterpolationContext& context, uint32_t id) {
    // The bounds test must stay ahead of the element access.
    return context.previous != nullptr && id < context.current.workloadInterpolations.size() &&
           context.current.workloadInterpolations[id].valid;
}

namespace {

// Calls f(workload, its match record) for each workload of the current frame that has one.
template <typename F>
void forEachInterpolated(const InterpolationContext& context, F&& f) {
    for (uint32_t id : context.current.workloadIds) {
        if (isInterpolated(context, id)) f(context.workloads[id], context.current.workloadInterpolations[id]);
    }
}

}  // namespace

void interpolateTiles(const InterpolationContext& context) {
    forEachInterpolated(context, [&](Workload& k, const WorkloadInterpolation& w) {
        // The full copy brings over the fields that are not blended, and leaves tiles without a
        // valid state at their current values.
        k.interpTiles.assign(k.rdpTiles.begin(), k.rdpTiles.end());
        for (size_t i = 0; i < k.interpTiles.size() && i < w.tileStates.size(); i++) {
            const TileInterpolation& state = w.tileStates[i];
            if (!state.valid) continue;
            for (int c = 0; c < 4; c++) {
                const float base = state.base[c];
                // With a current coordinate of 14 and a carried offset of 4 the base is 10; weight
                // 0.25 gives 11 and weight 1 gives 14 again.
                k.interpTiles[i].*tileCoordinates[c] = base + (k.rdpTiles[i].*tileCoordinates[c] - base) * context.weight;
            }
        }
    });
}

void interpolateLookAts(const InterpolationContext& context) {
    // The share of the change still to come: at weight 0.75 a component of 1.0 that changed by 0.4
    // is drawn at 1.0 - 0.25 * 0.4 = 0.9.
    const float back = 1.0f - context.weight;
    const auto blend = [back](const float3& current, const Float4& delta) {
        return float3{current.x - back * delta.x, current.y - back * delta.y, current.z - back * delta.z};
    };
    forEachInterpolated(context, [&](Workload& k, const WorkloadInterpolation& w) {
        k.interpLookAts.assign(k.lookAts.begin(), k.lookAts.end());
        for (size_t i = 0; i < k.interpLookAts.size() && i < w.lookAtStates.size(); i++) {
            const LookAtInterpolation& state = w.lookAtStates[i];
            if (!state.valid) continue;
            k.interpLookAts[i].x = blend(k.lookAts[i].x, state.deltaX);
            k.interpLookAts[i].y = blend(k.lookAts[i].y, state.deltaY);
        }
    });
}

void UploadBatch::createUploader(RenderWorker* worker) { setUploader(std::make_unique<BufferUploader>(worker->device)); }

void UploadBatch::release() {
    uploader.reset();
    entries = {};
}

void UploadBatch::submit(const InterpolationContext& context) {
    // Without an uploader, before one is set or after release, the gathered list is simply not
    // sent.
    if (uploader) uploader->submit(context.worker, entries);
}

namespace {

// Elements [0, count) of an array to a structured buffer.
BufferUpload wholeUpload(const void* data, size_t count, uint64_t stride, UploadTarget& target) {
    BufferUpload u;
    // Only the pointer is stored, so the array must not be resized or freed while the entry is in
    // use.
    u.data = data;
    u.begin = 0;
    u.end = count;
    u.stride = stride;
    u.bufferFlags = rhi::RenderBufferFlag::STORAGE;
    u.target = &target;
    return u;
}

BufferUpload matrixUpload(const void* data, size_t count, UploadTarget& target) {
    return wholeUpload(data, count, matrixStride, target);
}

}  // namespace

void UploadBatch::uploadViewProjections(const InterpolationContext& context) {
    entries.clear();
    for (uint32_t id : context.current.workloadIds) {
        Workload& k = context.workloads[id];
        // The count comes from the source array; it fits because interpolateProjections gave the
        // interpolated array the same size.
        entries.push_back(matrixUpload(k.interpViewProjTransforms.data(), k.viewProjTransforms.size(),
                                       k.drawBuffers[Workload::SlotViewProjTransforms]));
    }
    submit(context);
}

void UploadBatch::uploadWorldTransforms(const InterpolationContext& context) {
    entries.clear();
    for (uint32_t id : context.current.workloadIds) {
        Workload& k = context.workloads[id];
        const size_t n = k.worldTransforms.size();
        const bool interpolated = isInterpolated(context, id);
        const void* first = interpolated ? static_cast<const void*>(k.interpWorldTransforms.data()) : k.worldTransforms.data();
        // Without interpolation both slots receive the current transforms, so the previous ones
        // equal the current ones and nothing seems to move.
        const void* second = interpolated ? static_cast<const void*>(k.prevInterpWorldTransforms.data()) : k.worldTransforms.data();
        entries.push_back(matrixUpload(first, n, k.drawBuffers[Workload::SlotWorldTransforms]));
        entries.push_back(matrixUpload(second, n, k.drawBuffers[Workload::SlotPrevWorldTransforms]));
        entries.push_back(matrixUpload(k.normalTransforms.data(), n, k.drawBuffers[Workload::SlotNormalTransforms]));
    }
    submit(context);
}

void UploadBatch::uploadTiles(const InterpolationContext& context) {
    entries.clear();
    // Workloads without a match record add no entry, so their tile buffer is not written from
    // here.
    forEachInterpolated(context, [&](Workload& k, const WorkloadInterpolation&) {
        entries.push_back(wholeUpload(k.interpTiles.data(), k.rdpTiles.size(), sizeof(RDPTile), k.drawBuffers[Workload::SlotRDPTiles]));
    });
    if (!entries.empty()) submit(context);
}

void UploadBatch::uploadLookAts(const InterpolationContext& context) {
    entries.clear();
    forEachInterpolated(context, [&](Workload& k, const WorkloadInterpolation&) {
        entries.push_back(wholeUpload(k.interpLookAts.data(), k.lookAts.size(), sizeof(RSPLookAt), k.drawBuffers[Workload::SlotLookAts]));
    });
    if (!entries.empty()) submit(context);
}

}  // namespace Prism
