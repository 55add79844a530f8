// The transforms of a drawn frame between two game frames: blends, the widescreen
// correction, the camera override, the world-side arrays and what is uploaded.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "float_checks.h"
#include "framebuffers/frame_interpolation.h"
#include "framebuffers/game_frame_pass.h"
#include "framebuffers/world_pass.h"
#include "game_frame_fixture.h"

namespace {

using namespace framebuffers_test;

constexpr float quarterTurn = 1.5707964f;

// Takes the matrix by value, so the caller's stays as it was. Scaling the x of each row is the
// same as multiplying by a diagonal (a, 1, 1, 1) on the right, which for the row vectors used here
// scales the projected x and leaves y, z and w alone.
Float4x4 scaledX(Float4x4 m, float a) {
    for (Float4& row : m.r) row.x *= a;
    return m;
}

// Fixture for blending between two game frames. A test fills frames through a builder and
// advance(), makes a context, runs the interpolation functions on it and then reads the arrays
// they left in the current workload. The context has to be made after the last advance(), because
// it picks up the current and previous frame at that moment.
class FrameInterpolation : public GameFrames {
protected:
    // The first weight drives the interp arrays and previousWeight the prevInterp arrays; 0 stands
    // for the previous game frame and 1 for the current one. Without withPrevious the context
    // carries a null previous frame, and there is nothing to blend with.
    InterpolationContext context(float weight, float previousWeight, float aspectScale = 1.0f, bool withPrevious = true) {
        return InterpolationContext{nullptr, slots(), current(), withPrevious ? &previous() : nullptr, weight,
                                    previousWeight, aspectScale};
    }

    // Gives the batch an uploader that records what it is handed.
    static RecordingUploader* recordInto(UploadBatch& batch) {
        auto made = std::make_unique<RecordingUploader>();
        // The raw pointer has to be taken before the move, which leaves made null. The batch owns
        // the recorder from then on, so the pointer is good only while the batch keeps its
        // uploader.
        RecordingUploader* recording = made.get();
        batch.setUploader(std::move(made));
        return recording;
    }

    // A frame with one perspective projection (view group `viewGroup`) and one world
    // transform drawn under it.
    uint32_t cameraFrame(const Float4x4& view, const Float4x4& projection, const Float4x4& world,
                         const MatrixGroup& viewGroup = group(automatic), const MatrixGroup& worldGroup = group(automatic)) {
        WorkloadBuilder b = next();
        const uint32_t x = b.addView(view, projection, viewGroup);
        b.addPair();
        b.addProjection(Projection::TypePerspective, x);
        // The index of this transform is not returned. The builder starts with a transform of its
        // own at index 0, so the tests find this one at index 1.
        const uint32_t t = b.addWorld(world, worldGroup);
        b.addDrawCall(t, t);
        // Asks for a match with the frame before. After a single call there is none to match, and
        // the record stays invalid, which the test of the raw upload relies on.
        advance();
        return x;
    }
};

// A group that asks for its position and rotation to be blended. The aspect value picks the
// widescreen correction: 0 decides by the view, 1 leaves it out and 2 applies it, as the case
// table further down shows.
MatrixGroup moving(uint8_t aspect = 0) {
    MatrixGroup g = group(automatic);
    g.position = 1;
    g.rotation = 1;
    g.aspect = aspect;
    return g;
}

TEST_F(FrameInterpolation, EqualWeightsMakeEveryPreviousArrayEqualItsCurrentOne) {
    cameraFrame(translation(0, 0, -5), perspective(1, 1), translation(0, 0, 0), moving(), moving());
    const uint32_t x = cameraFrame(translation(1, 0, -4), perspective(1.2f, 1), translation(2, 1, 0), moving(), moving());
    // Without a match the arrays would be plain copies, and the equalities below would hold
    // without any blend having run.
    ASSERT_TRUE(record().viewStates[x].matched);
    ASSERT_TRUE(record().worldStates[1].matched);

    // Equal weights have to give equal bits, not just close values, so the two sets of arrays must
    // be worked out by the same arithmetic.
    const InterpolationContext c = context(0.3f, 0.3f);
    interpolateProjections(c);
    interpolateWorldTransforms(c);
    const Workload& w = currentWorkload();
    for (size_t i = 0; i < w.viewTransforms.size(); i++) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(sameBits(w.prevInterpViewTransforms[i], w.interpViewTransforms[i]));
        EXPECT_TRUE(sameBits(w.prevInterpProjTransforms[i], w.interpProjTransforms[i]));
        EXPECT_TRUE(sameBits(w.prevInterpViewProjTransforms[i], w.interpViewProjTransforms[i]));
    }
    ASSERT_EQ(w.interpWorldTransforms.size(), w.worldTransforms.size());
    for (size_t i = 0; i < w.worldTransforms.size(); i++) {
        EXPECT_TRUE(sameBits(w.prevInterpWorldTransforms[i], w.interpWorldTransforms[i])) << i;
        // One without a match (the builder's first) is drawn where it stands.
        if (i >= record().worldStates.size() || !record().worldStates[i].matched) {
            EXPECT_TRUE(sameBits(w.interpWorldTransforms[i], asFloat4x4(w.worldTransforms[i]))) << i;
        }
    }
    // And the matched ones did move: 30% of the way.
    EXPECT_NEAR(w.interpWorldTransforms[1].m(12), 0.6f, 1e-5f);
    // Element 12 is the x of the last row, the translation. The view went from 0 to 1, so a weight
    // of 0.3 gives 0.3; the world transform went from 0 to 2 and gives 0.6.
    EXPECT_NEAR(w.interpViewTransforms[x].m(12), 0.3f, 1e-5f);
}

// With a scale of 4/3, x scales of 1 and 2 first become 0.75 and 1.5, and the blend at 0.5 then
// gives 1.125. The expected matrices are built in that same order, because the comparison is by
// bits and scaling after the blend could round differently.
TEST_F(FrameInterpolation, AlwaysCorrectedAspectScalesBothProjectionsBeforeTheBlend) {
    const Float4x4 p0 = perspective(1.0f, 1.0f);
    const Float4x4 p1 = perspective(2.0f, 1.5f);
    const Float4x4 v0 = translation(0, 0, -5);
    const Float4x4 v1 = translation(2, 0, -5);
    cameraFrame(v0, p0, identityMatrix(), moving(2));
    const uint32_t x = cameraFrame(v1, p1, identityMatrix(), moving(2));
    // The state of this match also works out the expected views below, so the test checks which
    // matrices and weights go into the view blend, not the blend arithmetic itself.
    const TransformMatch& m = record().viewStates[x];
    ASSERT_TRUE(m.matched);
    ASSERT_TRUE(m.state.interpolateTranslation);

    const float aspect = 4.0f / 3.0f;
    // A reciprocal to multiply by, not a division by aspect for each element: the two can round
    // differently, and the results are compared bit for bit.
    const float a = 1.0f / aspect;
    interpolateProjections(context(0.5f, 0.25f, aspect));
    const Workload& w = currentWorkload();
    EXPECT_FLOAT_EQ(a, 0.75f);
    EXPECT_TRUE(sameBits(w.interpProjTransforms[x], lerpMatrix(scaledX(p0, a), scaledX(p1, a), 0.5f)));
    EXPECT_TRUE(sameBits(w.prevInterpProjTransforms[x], lerpMatrix(scaledX(p0, a), scaledX(p1, a), 0.25f)));
    // The view is blended, never scaled.
    EXPECT_TRUE(sameBits(w.interpViewTransforms[x], m.state.interpolate(0.5f, v0, v1, true)));
    EXPECT_TRUE(sameBits(w.prevInterpViewTransforms[x], m.state.interpolate(0.25f, v0, v1, true)));
    // The product is made from the blended view and the blended projection; blending the two
    // frames' products would give another matrix.
    EXPECT_TRUE(sameBits(w.interpViewProjTransforms[x], w.interpViewTransforms[x] * w.interpProjTransforms[x]));
}

TEST_F(FrameInterpolation, AutomaticAspectCorrectsOnlyFullWidthLandscapeNormalisedViews) {
    const FixedRect full(0, 0, 1280, 960);
    // The full width row is the baseline that automatic mode corrects, and each automatic row
    // after it departs from it in one respect: the scissor covers 960 of 1280, the viewport scale
    // is 120 instead of 160, the origin differs, or the area is taller than wide. The first row
    // has the other origin and is corrected all the same, and the second has the baseline's view
    // and is not, so there the mode alone decides.
    const struct Case {
        const char* name;
        uint8_t aspectMode;
        FixedRect scissor;
        FixedRect pairRect;
        float viewportScaleX;
        uint16_t origin;
        bool corrected;
    } cases[] = {
        {"always", 2, full, full, 160, 1024, true},
        {"never", 1, full, full, 160, 2048, false},
        {"automatic, full width", 0, full, full, 160, 2048, true},
        {"automatic, three quarters of the width", 0, FixedRect(0, 0, 960, 480), full, 160, 2048, false},
        {"automatic, viewport narrower than the pair", 0, full, full, 120, 2048, false},
        {"automatic, other normalisation", 0, full, full, 160, 1024, false},
        {"automatic, taller than wide", 0, FixedRect(0, 0, 400, 960), FixedRect(0, 0, 400, 960), 160, 2048, false},
    };
    const Float4x4 p = perspective(1.0f, 1.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WorkloadBuilder b = next();
        const uint32_t x = b.addView(translation(0, 0, -5), p, moving(c.aspectMode));
        b.w.viewports[x].scale.x = c.viewportScaleX;
        b.w.viewportOrigins[x] = c.origin;
        b.addPair().drawRect = c.pairRect;
        b.addProjection(Projection::TypePerspective, x).scissor = c.scissor;
        // Not matched with the case before, and the context has no previous frame either, so both
        // weights must yield the current projection and only the correction can change it.
        advance(false);
        interpolateProjections(context(1.0f, 1.0f, 16.0f / 9.0f, false));
        // Compared exactly, so the expected value is formed with the reciprocal as well. With a
        // scale of 16/9 an x scale of 1 becomes 0.5625.
        const float expected = c.corrected ? p.m(0) * (1.0f / (16.0f / 9.0f)) : p.m(0);
        EXPECT_EQ(currentWorkload().interpProjTransforms[x].m(0), expected);
        EXPECT_EQ(currentWorkload().prevInterpProjTransforms[x].m(0), expected);
        // The correction squeezes x alone; the y scale has to come through unchanged.
        EXPECT_EQ(currentWorkload().interpProjTransforms[x].m(5), p.m(5));
    }
}

// Two perspective projections are drawn in both frames and the override is switched on in the
// second. The overridden one must show the override's matrices, and the other must fall back to
// its current matrices although it has a previous frame to blend with.
TEST_F(FrameInterpolation, TheCameraOverrideReplacesItsPerspectiveGroupAndStopsInterpolation) {
    const Float4x4 overrideView = translation(7, 8, 9);
    const Float4x4 overrideProjection = perspective(3.0f, 2.0f);
    uint32_t x[2] = {};
    for (int frame = 0; frame < 2; frame++) {
        WorkloadBuilder b = next();
        x[0] = b.addView(translation(float(frame), 0, -5), perspective(1, 1), moving(2));
        x[1] = b.addView(translation(0, float(frame), -9), perspective(1, 1), moving(2));
        b.addPair();
        b.addProjection(Projection::TypePerspective, x[0]);
        b.addProjection(Projection::TypePerspective, x[1]);
        // Off in the first frame and on in the second, so the override begins between the two
        // frames being blended. Group index 1 stands for the second projection, x[1].
        b.w.cameraOverride = frame == 1;
        b.w.cameraOverrideGroup = 1;
        b.w.cameraOverrideView = plain(overrideView);
        b.w.cameraOverrideProjection = plain(overrideProjection);
        advance();
    }
    // The override names its target by group index, so the two projections have to land in
    // separate groups; in one shared group, index 1 would point at nothing.
    ASSERT_EQ(current().kind1Groups.size(), 2u);
    ASSERT_TRUE(current().anyCameraOverride(slots()));

    // The weights differ on purpose: if a blend still ran, the two sets of arrays would come out
    // different, and the comparisons at the end would notice.
    interpolateProjections(context(0.5f, 0.25f, 4.0f / 3.0f));
    const Workload& w = currentWorkload();
    EXPECT_TRUE(sameBits(w.interpViewTransforms[x[1]], overrideView));
    // The override's projection still gets the widescreen correction, since the group's aspect
    // mode is 2.
    EXPECT_TRUE(sameBits(w.interpProjTransforms[x[1]], scaledX(overrideProjection, 1.0f / (4.0f / 3.0f))));
    // Group 0 keeps its own camera, current and not blended.
    EXPECT_TRUE(sameBits(w.interpViewTransforms[x[0]], asFloat4x4(w.viewTransforms[x[0]])));
    for (uint32_t i : x) {
        EXPECT_TRUE(sameBits(w.prevInterpViewTransforms[i], w.interpViewTransforms[i])) << i;
        EXPECT_TRUE(sameBits(w.prevInterpProjTransforms[i], w.interpProjTransforms[i])) << i;
    }
}

// The debugger's free camera replaces the view and projection of every perspective projection
// (over the game's own override), never an orthographic one, and nothing is blended with the
// previous game frame while it is on.
TEST_F(FrameInterpolation, TheFreeCameraDrawsEveryPerspectiveProjectionAndStopsInterpolation) {
    const Float4x4 freeView = translation(-2, 1, -12);
    const Float4x4 freeProjection = perspective(1.5f, 0.5f);
    // This is an identity matrix. The projection counts as orthographic because of the type given
    // to addProjection below, not because of its elements.
    const Float4x4 ortho = translation(0, 0, 0);
    uint32_t x[3] = {};
    for (int frame = 0; frame < 2; frame++) {
        WorkloadBuilder b = next();
        x[0] = b.addView(translation(float(frame), 0, -5), perspective(1, 1), moving(2));
        x[1] = b.addView(translation(0, float(frame), -9), perspective(1, 1), moving(2));
        // The view moves by one in z between the frames, so a blended orthographic view would
        // differ from the current one.
        x[2] = b.addView(translation(0, 0, float(frame)), ortho, moving(2));
        b.addPair();
        b.addProjection(Projection::TypePerspective, x[0]);
        b.addProjection(Projection::TypePerspective, x[1]);
        b.addProjection(Projection::TypeOrthographic, x[2]);
        // The game's own override is on in the same frame and aims at x[1], so that projection
        // shows which of the two cameras wins.
        b.w.cameraOverride = frame == 1;
        b.w.cameraOverrideGroup = 1;
        b.w.cameraOverrideView = plain(translation(7, 8, 9));
        b.w.cameraOverrideProjection = plain(perspective(3.0f, 2.0f));
        b.w.debuggerView.freeCamera = frame == 1;
        b.w.debuggerView.cameraView = plain(freeView);
        b.w.debuggerView.cameraProjection = plain(freeProjection);
        advance();
    }
    // The same reciprocal for both perspective projections; the free camera's projection is
    // corrected like the game's own.
    const float a = 1.0f / (4.0f / 3.0f);
    interpolateProjections(context(0.5f, 0.25f, 4.0f / 3.0f));
    const Workload& w = currentWorkload();
    for (uint32_t i : {x[0], x[1]}) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(sameBits(w.interpViewTransforms[i], freeView));
        EXPECT_TRUE(sameBits(w.interpProjTransforms[i], scaledX(freeProjection, a)));
        EXPECT_TRUE(sameBits(w.interpViewProjTransforms[i], freeView * scaledX(freeProjection, a)));
    }
    // The orthographic projection keeps the frame's own matrices, not blended.
    EXPECT_TRUE(sameBits(w.interpViewTransforms[x[2]], asFloat4x4(w.viewTransforms[x[2]])));
    for (uint32_t i : x) {
        EXPECT_TRUE(sameBits(w.prevInterpViewTransforms[i], w.interpViewTransforms[i])) << i;
        EXPECT_TRUE(sameBits(w.prevInterpProjTransforms[i], w.interpProjTransforms[i])) << i;
    }
}

TEST_F(FrameInterpolation, AWorkloadWithoutAValidRecordUploadsItsRawWorldTransformsToBothBuffers) {
    cameraFrame(translation(0, 0, -5), perspective(1, 1), translation(1, 2, 3));
    ASSERT_FALSE(record().valid);
    UploadBatch batch;
    RecordingUploader* recording = recordInto(batch);

    // The weights are between 0 and 1, yet without a valid record they must have no effect on what
    // is uploaded.
    const InterpolationContext c = context(0.5f, 0.25f);
    interpolateWorldTransforms(c);
    // Has to follow the interpolation, which fills the array of normal transforms that this hands
    // over.
    batch.uploadWorldTransforms(c);
    const Workload& w = currentWorkload();
    EXPECT_TRUE(w.interpWorldTransforms.empty());
    ASSERT_EQ(w.normalTransforms.size(), w.worldTransforms.size());
    ASSERT_EQ(recording->submissions.size(), 1u);
    const std::vector<BufferUpload>& list = recording->submissions[0];
    ASSERT_EQ(list.size(), 3u);
    // With nothing blended, the raw transforms stand in for both the current and the previous
    // buffer. The normal transforms are still computed and have an array of their own.
    const void* sources[] = {w.worldTransforms.data(), w.worldTransforms.data(), w.normalTransforms.data()};
    const uint32_t slots[] = {Workload::SlotWorldTransforms, Workload::SlotPrevWorldTransforms, Workload::SlotNormalTransforms};
    for (size_t i = 0; i < 3; i++) {
        SCOPED_TRACE(i);
        // Compares addresses, not contents: an upload points into the workload's vectors, so those
        // must not be resized between the hand-over and the use of the list.
        EXPECT_EQ(list[i].data, sources[i]);
        EXPECT_EQ(list[i].target, &w.drawBuffers[slots[i]]);
        EXPECT_EQ(list[i].begin, 0u);
        EXPECT_EQ(list[i].end, w.worldTransforms.size());
        // A matrix of 16 floats of 4 bytes each.
        EXPECT_EQ(list[i].stride, 64u);
        EXPECT_EQ(list[i].bufferFlags, 4u);
        EXPECT_TRUE(list[i].formats.empty());
    }
}

TEST_F(FrameInterpolation, ADecomposedQuarterTurnBlendsToAnEighthAtHalfWeight) {
    MatrixGroup turning = moving();
    // Mode 1 makes the match split the matrices into rotation, scale and the rest, and blend those
    // parts; the decomposed flag asserted below confirms it.
    turning.mode = 1;
    const Float4x4 turned = rotationY(quarterTurn);
    // The first match has no history yet; the second blends between two decompositions.
    for (const Float4x4& m : {identityMatrix(), identityMatrix(), turned}) {
        cameraFrame(translation(0, 0, -5), perspective(1, 1), m, moving(), turning);
    }
    ASSERT_TRUE(record().worldStates[1].matched);
    ASSERT_TRUE(record().worldStates[1].state.decomposed);

    UploadBatch batch;
    RecordingUploader* recording = recordInto(batch);
    // Halfway for the current arrays and weight 0 for the previous ones, which must therefore
    // reproduce the untouched previous transform, the identity.
    const InterpolationContext c = context(0.5f, 0.0f);
    interpolateWorldTransforms(c);
    batch.uploadWorldTransforms(c);
    const Workload& w = currentWorkload();
    // Half of a quarter turn is an eighth. Blending the elements instead would leave 0.5 in two
    // lanes of the first row, a length of about 0.71 and not 1.
    EXPECT_TRUE(near(w.interpWorldTransforms[1], rotationY(quarterTurn / 2), 1e-5f));
    EXPECT_TRUE(near(w.prevInterpWorldTransforms[1], identityMatrix(), 1e-5f));
    // A rotation is its own inverse transpose.
    EXPECT_TRUE(near(w.normalTransforms[1], w.interpWorldTransforms[1], 1e-5f));
    // A matrix blend would have shrunk the axes instead.
    EXPECT_NEAR(std::sqrt(dot3(w.interpWorldTransforms[1].r[0], w.interpWorldTransforms[1].r[0])), 1.0f, 1e-5f);

    ASSERT_EQ(recording->submissions.size(), 1u);
    const std::vector<BufferUpload>& list = recording->submissions[0];
    ASSERT_EQ(list.size(), 3u);
    // With a valid match the first two uploads come from the blended arrays and no longer from the
    // raw transforms, in the same order of current, previous and normals.
    EXPECT_EQ(list[0].data, w.interpWorldTransforms.data());
    EXPECT_EQ(list[1].data, w.prevInterpWorldTransforms.data());
    EXPECT_EQ(list[2].data, w.normalTransforms.data());
}

// Seven turning transforms, each drawn on its own: their blends are taken four at a time and
// the last three alone, and every one is the blend its own state gives, whatever batch it fell in.
TEST_F(FrameInterpolation, EveryDecomposedTransformGetsItsOwnStatesBlend) {
    MatrixGroup turning = moving();
    turning.mode = 1;
    constexpr int count = 7;
    std::vector<uint32_t> transforms;
    // Three frames are needed: the second is the first one matched and has no history, and the
    // third can blend between two splits.
    for (int frame = 0; frame < 3; frame++) {
        WorkloadBuilder b = next();
        const uint32_t x = b.addView(translation(0, 0, -5), perspective(1, 1), moving());
        b.addPair();
        b.addProjection(Projection::TypePerspective, x);
        // Starts over each frame, so that after the loop the list holds the current frame's
        // indices.
        transforms.clear();
        for (int k = 0; k < count; k++) {
            // Each transform turns at a speed of its own and stands 10 units from its neighbour,
            // so the nearest candidate is its own earlier self. For k = 2 in frame 2 the angle is
            // 0.2 * 3 * 2 = 1.2 and the position is (20, 2, 0).
            const Float4x4 m = rotationY(0.2f * float(k + 1) * float(frame)) * translation(10.0f * float(k), float(frame), 0);
            transforms.push_back(b.addWorld(m, turning));
            b.addDrawCall(transforms.back(), transforms.back());
        }
        advance();
    }
    const InterpolationContext c = context(0.5f, 0.25f);
    interpolateWorldTransforms(c);
    const Workload& w = currentWorkload();
    const Workload& before = slot(previous().workloadIds[0]);
    for (const uint32_t t : transforms) {
        SCOPED_TRACE(testing::Message() << "transform " << t);
        const TransformMatch& match = record().worldStates[t];
        ASSERT_TRUE(match.matched);
        // Makes sure the blend of split parts is what gets compared; with a plain matrix blend the
        // test would miss the path it is about.
        ASSERT_TRUE(match.state.blendsSplits());
        Float4x4 expected0, expected1;
        // The previous matrix is looked up by the match's previousIndex in the previous workload,
        // not by t. The call fills expected0 for weight 0.5 and expected1 for 0.25.
        match.state.interpolateTwice(0.5f, 0.25f, asFloat4x4(before.worldTransforms[match.previousIndex]),
                                     asFloat4x4(w.worldTransforms[t]), true, expected0, expected1);
        // Equal to the bit, so working out several blends together may not change the rounding of
        // any one of them.
        EXPECT_TRUE(sameBits(w.interpWorldTransforms[t], expected0));
        EXPECT_TRUE(sameBits(w.prevInterpWorldTransforms[t], expected1));
    }
}

TEST_F(FrameInterpolation, ViewProjectionsUploadOneEntryPerWorkload) {
    const uint32_t x = cameraFrame(translation(0, 0, -5), perspective(1, 1), identityMatrix());
    UploadBatch batch;
    RecordingUploader* recording = recordInto(batch);
    // No previous frame is given, so the current matrices are used; a scale of 2 then halves the x
    // scale of 1 to the 0.5 expected below.
    const InterpolationContext c = context(1.0f, 1.0f, 2.0f, false);
    interpolateProjections(c);
    batch.uploadViewProjections(c);
    const Workload& w = currentWorkload();
    ASSERT_EQ(recording->submissions.size(), 1u);
    const std::vector<BufferUpload>& list = recording->submissions[0];
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].data, w.interpViewProjTransforms.data());
    // The range covers the raw array's full count, including the builder's own first entry, which
    // no projection draws with.
    EXPECT_EQ(list[0].end, w.viewProjTransforms.size());
    EXPECT_EQ(list[0].stride, 64u);
    EXPECT_EQ(list[0].bufferFlags, 4u);
    EXPECT_EQ(list[0].target, &w.drawBuffers[Workload::SlotViewProjTransforms]);
    // The uploaded product carries the correction; the transform that is not drawn is copied.
    EXPECT_EQ(w.interpViewProjTransforms[x].m(0), 0.5f);
    EXPECT_TRUE(sameBits(w.interpViewProjTransforms[0], asFloat4x4(w.viewProjTransforms[0])));

    // The recorder belongs to the batch, so what it recorded is read before this point; recording
    // and list are not to be used after it.
    batch.release();
    EXPECT_EQ(batch.uploader, nullptr);
    EXPECT_TRUE(batch.entries.empty());
}

// ---------------------------------------------------------------- bad input

TEST_F(FrameInterpolation, NonFiniteAndSingularTransformsGoThroughWithoutATrap) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    Float4x4 singular = identityMatrix();
    // Zeroes the middle of the diagonal and with it the whole y row, so the matrix has no inverse.
    singular.m(5) = 0.0f;
    Float4x4 nanWorld = translation(nan, 0, 0);
    Float4x4 infView = translation(0, inf, -5);
    Float4x4 nanProjection = perspective(nan, 1);
    MatrixGroup everything = moving(0);
    // Turns on the vertex, texture coordinate and tile interpolation as well, so the bad values
    // below reach those paths too.
    everything.vertices = 1;
    everything.texcoords = 1;
    everything.tile = 1;
    // Odd frames have the infinite view and the NaN world transform, and frame 2 has the NaN
    // projection. Over four frames the world transform is thus bad once as the previous side and
    // twice as the current one.
    for (int frame = 0; frame < 4; frame++) {
        SCOPED_TRACE(frame);
        WorkloadBuilder b = next();
        const uint32_t x = b.addView(frame % 2 ? infView : translation(0, 0, -5), frame == 2 ? nanProjection : perspective(1, 1),
                                     moving(0));
        b.addPair();
        b.addProjection(Projection::TypePerspective, x);
        // The default wrap (0, 0) stays: coordinates are never wrapped.
        const uint32_t t0 = b.addWorld(frame % 2 ? nanWorld : identityMatrix(), everything, 3, {nan, inf, 1}, float(frame), 0);
        b.addWorld(singular, everything, 2, {1, 2, 3}, 0.5f * frame, 0);
        // One draw call spans both transforms, the changing one and the singular one.
        DrawCall& d = b.addDrawCall(t0, t0 + 1);
        d.tileCount = 1;
        RDPTile tile{};
        tile.masks = frame >= 2 ? 0x7FFFFFFF : 0;  // a zero period, then the largest
        tile.uls = frame == 1 ? nan : inf;
        // Beyond the range of a signed 32-bit integer, which ends near 2.147e9, so a direct
        // conversion to one would overflow.
        tile.lrs = 3e9f;
        b.w.rdpTiles.push_back(tile);
        b.w.drawCallTiles.push_back(DrawCallTile());
        advance();

        // A scale of 0 makes the reciprocal used by the correction infinite. The first frame is
        // given no previous frame, so that path meets the bad input as well.
        InterpolationContext c = context(0.5f, 0.25f, 0.0f, frame > 0);
        interpolateProjections(c);
        interpolateWorldTransforms(c);
        UploadBatch batch;
        batch.uploadViewProjections(c);  // no uploader: nothing is handed over
        batch.uploadWorldTransforms(c);
        EXPECT_EQ(currentWorkload().normalTransforms.size(), 3u);
        // Index 2 is the singular transform, after the builder's own and t0. It has no inverse, so
        // its normal transform comes out non-finite and is passed on that way.
        EXPECT_FALSE(std::isfinite(currentWorkload().normalTransforms[2].m(0)));
    }
    EXPECT_TRUE(record().valid);
    // Frames 2 and 3 have the same mask, so the tile still pairs in the last frame although its
    // coordinates are infinite.
    EXPECT_TRUE(record().tileStates[0].valid);
    // There are two deltas per vertex and t0 has three vertices, so index 6 is the S of the
    // singular transform's first vertex. It was 0.5 * 2 = 1 in frame 2 and 0.5 * 3 = 1.5 in frame
    // 3.
    EXPECT_EQ(currentWorkload().texcoordDeltas[6], 1.5f - 1.0f);
}

}  // namespace

// ---------------------------------------------------------------- tiles and look-at records

namespace {

// Adds tile scrolling to the frame helpers. Its tests run the tile and look-at interpolation
// directly on the last frame built and read interpTiles and interpLookAts, or follow those arrays
// into the uploads.
class TileAndLookAtInterpolation : public FrameInterpolation {
protected:
    // Game frames of one workload with one scrolling tile at the given upper-left S values;
    // the first starts without history (it is not matched), the last is the current one.
    void scroll(const std::vector<float>& uls) {
        bool first = true;
        for (float s : uls) {
            WorkloadBuilder b = next();
            addScrollingTileDraw(b, s);
            // Leaving the first frame unmatched cuts the sequence off from whatever frames came
            // before, so one case of a test cannot lend its history to the next.
            advance(!first);
            first = false;
        }
    }
};

TEST_F(TileAndLookAtInterpolation, TilesBlendFromTheirBaseToTheirCurrentCoordinates) {
    struct Case {
        const char* name;
        std::vector<float> uls;
        float from;  // upper-left S at weight 0
    } cases[] = {
        // No history: the offsets are 0 and the tile stays at its current place.
        {"first pairing", {0, 12}, 12},
        // The offsets hold the last step: previous to current.
        {"steady scroll", {0, 12, 24}, 12},
        // A jump past twice the wrap period keeps the offsets of the frame before: from
        // current less 12, not from the raw previous 36.25.
        {"wrapped", {0, 12, 24, 36.25f, 136.25f}, 124.25f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scroll(c.uls);
        const float to = c.uls.back();
        for (float weight : {0.0f, 0.25f, 1.0f}) {
            SCOPED_TRACE(weight);
            // Runs three times over the same frame, so each result has to come from the match and
            // the current tile and not build on the previous result.
            interpolateTiles(context(weight, 0.0f));
            const Workload& w = currentWorkload();
            ASSERT_EQ(w.interpTiles.size(), 1u);
            const RDPTile& tile = w.interpTiles[0];
            // In the steady scroll, weight 0.25 gives 12 + (24 - 12) * 0.25 = 15. The lower right
            // S stays 124 above it, so the tile moves without changing size.
            EXPECT_FLOAT_EQ(tile.uls, c.from + (to - c.from) * weight);
            EXPECT_FLOAT_EQ(tile.lrs, c.from + 124 + (to - c.from) * weight);
            EXPECT_EQ(tile.ult, 8.0f);
            EXPECT_EQ(tile.lrt, 132.0f);
            EXPECT_EQ(tile.masks, 32u) << "the rest of the record is the current tile's";
        }
        // Reads what the loop's last weight left behind, so 1 has to stay last in the list. The
        // comparison is exact: the blend may not end a rounding error away from the current tile.
        EXPECT_EQ(currentWorkload().interpTiles[0].uls, to) << "weight 1 is the current tile";
    }
}

TEST_F(TileAndLookAtInterpolation, LookAtsArePreviousAtZeroAndCurrentAtOne) {
    const float3 xs[2] = {{1, 0, 0}, {0.5f, 0.5f, 0}};
    const float3 ys[2] = {{0, 1, 0}, {0, 0.75f, 0.25f}};
    // The same in both frames, and stored as record 0 ahead of the record the draw uses, which is
    // why the blended one is read at index 1.
    const float3 unpaired{0.25f, 0.5f, 0.75f};
    for (int frame = 0; frame < 2; frame++) {
        WorkloadBuilder b = next();
        addLookAtDraw(b, RSPLookAt{xs[frame], ys[frame]}, RSPLookAt{unpaired, unpaired});
        advance();
    }
    // The blend goes lane by lane and is not normalised: halfway between (1, 0, 0) and (0.5, 0.5,
    // 0) lies (0.75, 0.25, 0), which is shorter than 1.
    const struct {
        float weight;
        float3 x, y;
    } cases[] = {
        {0.0f, xs[0], ys[0]},
        {0.5f, {0.75f, 0.25f, 0}, {0, 0.875f, 0.125f}},
        {1.0f, xs[1], ys[1]},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.weight);
        interpolateLookAts(context(c.weight, 0.0f));
        const Workload& w = currentWorkload();
        ASSERT_EQ(w.interpLookAts.size(), 2u);
        const RSPLookAt& got = w.interpLookAts[1];
        EXPECT_FLOAT_EQ(got.x.x, c.x.x);
        EXPECT_FLOAT_EQ(got.x.y, c.x.y);
        EXPECT_FLOAT_EQ(got.x.z, c.x.z);
        EXPECT_FLOAT_EQ(got.y.x, c.y.x);
        EXPECT_FLOAT_EQ(got.y.y, c.y.y);
        EXPECT_FLOAT_EQ(got.y.z, c.y.z);
        EXPECT_EQ(w.interpLookAts[0].x.z, unpaired.z) << "an unpaired record is copied";
    }
}

TEST_F(TileAndLookAtInterpolation, UploadsGoToTheTileAndLookAtBuffersOnlyForInterpolatedWorkloads) {
    scroll({0, 12, 24});
    Workload& w = currentWorkload();
    // Put in after the match, so these records have no partner; the upload below must carry all
    // three nevertheless.
    w.lookAts = {RSPLookAt{}, RSPLookAt{}, RSPLookAt{}};
    UploadBatch tiles, lookAts;
    RecordingUploader* tileRecording = recordInto(tiles);
    RecordingUploader* lookAtRecording = recordInto(lookAts);

    // Without a previous frame no workload qualifies: nothing is computed or submitted.
    const InterpolationContext alone = context(0.5f, 0.0f, 1.0f, false);
    // Emptied first, so that anything found in the array afterwards could only have come from the
    // call below.
    w.interpTiles.clear();
    interpolateTiles(alone);
    interpolateLookAts(alone);
    tiles.uploadTiles(alone);
    lookAts.uploadLookAts(alone);
    EXPECT_TRUE(w.interpTiles.empty());
    EXPECT_TRUE(tileRecording->submissions.empty());
    EXPECT_TRUE(lookAtRecording->submissions.empty());

    const InterpolationContext c = context(0.5f, 0.0f);
    interpolateTiles(c);
    interpolateLookAts(c);
    tiles.uploadTiles(c);
    lookAts.uploadLookAts(c);
    // The stride is the size of one record in bytes; a look-at record is two vectors of three
    // floats, 2 * 12 = 24.
    const struct {
        RecordingUploader* recording;
        const void* data;
        uint64_t count, stride;
        uint32_t slot;
    } cases[] = {
        {tileRecording, w.interpTiles.data(), 1, 64, Workload::SlotRDPTiles},
        {lookAtRecording, w.interpLookAts.data(), 3, 24, Workload::SlotLookAts},
    };
    for (const auto& e : cases) {
        SCOPED_TRACE(e.slot);
        ASSERT_EQ(e.recording->submissions.size(), 1u);
        ASSERT_EQ(e.recording->submissions[0].size(), 1u);
        const BufferUpload& u = e.recording->submissions[0][0];
        EXPECT_EQ(u.data, e.data);
        EXPECT_EQ(u.begin, 0u);
        EXPECT_EQ(u.end, e.count);
        EXPECT_EQ(u.stride, e.stride);
        EXPECT_EQ(u.bufferFlags, 4u);
        EXPECT_TRUE(u.formats.empty());
        EXPECT_EQ(u.target, &w.drawBuffers[e.slot]);
    }
}

// The passes a drawn frame runs each go through an upload list of their own (tiles, look-at
// records, world transforms, view-projections): a frame whose tiles and look-at records both
// blend hands over two uploads, neither in place of the other.
TEST_F(TileAndLookAtInterpolation, TheFramesTileAndLookAtPassesUploadThroughTheirOwnLists) {
    scroll({0, 12, 24});
    Workload& w = currentWorkload();
    w.lookAts = {RSPLookAt{}, RSPLookAt{}};
    UploadBatch batches[4];
    RecordingUploader* recordings[4];
    // Each batch gets a recorder of its own, so an upload that went through the wrong list shows
    // up under the wrong index.
    for (int i = 0; i < 4; i++) recordings[i] = recordInto(batches[i]);
    WorldPass worldPass;
    GameFramePasses passes = makeGameFramePasses(batches, worldPass);
    const InterpolationContext c = context(0.5f, 0.0f);
    GameFrameRecording recording;
    // Each pass is prepared before it is recorded. The world and view-projection passes are left
    // out, so their recorders must still be empty at the end.
    for (GameFramePass::Index index : {GameFramePass::Tiles, GameFramePass::LookAts}) {
        passes[index]->prepare(c, 0);
        passes[index]->record(recording);
    }
    // The uploaders must appear in the order the passes were recorded, tiles before look-at
    // records.
    EXPECT_EQ(recording.uploaders, (std::vector<BufferUploader*>{recordings[0], recordings[1]}));
    // The addresses are read after the passes have run, because the interpolation sizes these
    // vectors and may move their storage.
    const void* expected[2] = {w.interpTiles.data(), w.interpLookAts.data()};
    for (int i = 0; i < 2; i++) {
        ASSERT_EQ(recordings[i]->submissions.size(), 1u) << i;
        ASSERT_EQ(recordings[i]->submissions[0].size(), 1u) << i;
        EXPECT_EQ(recordings[i]->submissions[0][0].data, expected[i]) << i;
    }
    EXPECT_TRUE(recordings[2]->submissions.empty());
    EXPECT_TRUE(recordings[3]->submissions.empty());
}

}  // namespace
