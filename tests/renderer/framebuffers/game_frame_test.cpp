// Game frames: how projections are grouped, and how a frame's transforms, tiles, look-at
// records and vertices are paired with those of the previous game frame.
#include <gtest/gtest.h>

#include <cmath>

#include "game_frame_fixture.h"

namespace {

using namespace framebuffers_test;

// ---------------------------------------------------------------- grouping

TEST_F(GameFrames, AWorkloadWithoutPairsAddsOnlyItsId) {
    // next() only empties the slot and hands out its builder; the frame counter moves in
    // advance(). So next() must come first, and current() and record() refer to this frame only
    // after advance().
    next();
    // Passing false stops after build(). Groups and ids come from the build alone, so the grouping
    // tests need no previous frame.
    advance(false);
    EXPECT_EQ(current().workloadIds, std::vector<uint32_t>{0});
    EXPECT_TRUE(current().kind1Groups.empty());
    EXPECT_TRUE(current().kind2Groups.empty());
    // One record per workload slot, not per workload in the frame. record() indexes this list by
    // slot id, so it must have four entries even when a frame holds a single workload.
    EXPECT_EQ(current().workloadInterpolations.size(), 4u);
    EXPECT_FALSE(current().matched);
}

// Two pairs with one perspective projection each form one group or two depending on what differs
// between them. The matrix tolerance is on the summed difference: 5e-7 in each of two elements
// still shares a group, 2e-6 in a single element does not.
TEST_F(GameFrames, TwoPairsShareAGroupOnlyOnTheSameImagesAndNearlyEqualMatrices) {
    struct Case {
        const char* name;
        uint32_t color2;
        uint16_t width2;
        bool depth1, depth2;
        // The depth image separates two pairs only when both of them test depth; if one does not,
        // its depth address is ignored and the pairs stay together.
        uint32_t depthAddress2;
        bool inView;      // the change is in the view, else in the projection
        float change[2];  // added to elements 1 and 2
        size_t groups;
    } cases[] = {
        {"identical", 0x100000, 320, false, false, 0x200000, false, {0, 0}, 1},
        {"1e-6 in sum, projection", 0x100000, 320, false, false, 0x200000, false, {5e-7f, 5e-7f}, 1},
        {"1e-6 in sum, view", 0x100000, 320, false, false, 0x200000, true, {5e-7f, 5e-7f}, 1},
        {"2e-6 in one projection element", 0x100000, 320, false, false, 0x200000, false, {2e-6f, 0}, 2},
        {"2e-6 in one view element", 0x100000, 320, false, false, 0x200000, true, {2e-6f, 0}, 2},
        {"other colour image", 0x180000, 320, false, false, 0x200000, false, {0, 0}, 2},
        {"other colour width", 0x100000, 640, false, false, 0x200000, false, {0, 0}, 2},
        {"both use depth, other depth image", 0x100000, 320, true, true, 0x280000, false, {0, 0}, 2},
        {"only one uses depth, other depth image", 0x100000, 320, true, false, 0x280000, false, {0, 0}, 1},
        {"both use depth, same depth image", 0x100000, 320, true, true, 0x200000, false, {0, 0}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WorkloadBuilder b = next();
        const Float4x4 view = translation(0, 0, -5);
        const Float4x4 projection = perspective(1.0f, 1.3f);
        Float4x4 view2 = view, projection2 = projection;
        // Exactly one of the two copies is altered, so a split can be put down to the view or to
        // the projection alone.
        Float4x4& changed = c.inView ? view2 : projection2;
        // Elements 1 and 2 are zero in both matrices, so the tiny change is stored almost exactly.
        // Added to an element near 1, where floats are about 1.2e-7 apart, 5e-7 would be rounded
        // noticeably.
        changed.m(1) += c.change[0];
        changed.m(2) += c.change[1];
        const uint32_t x1 = b.addView(view, projection);
        const uint32_t x2 = b.addView(view2, projection2);
        b.addPair(0x100000, 0x200000, c.depth1);
        b.addProjection(Projection::TypePerspective, x1);
        // addPair() may resize the pair array, so a pair is modified through its reference before
        // another one is added. The first pair needs no change and its reference is not kept.
        FramebufferPair& second = b.addPair(c.color2, c.depthAddress2, c.depth2);
        second.colorWidth = c.width2;
        b.addProjection(Projection::TypePerspective, x2);
        advance(false);
        EXPECT_EQ(current().kind1Groups.size(), c.groups);
    }
}

// Groups are listed by their first member. Projections 0 and 5 use the same view and form the
// first group although 4 lies between them; 4 has another view and comes second. Untyped and
// rectangle projections end up in no group.
TEST_F(GameFrames, GroupsKeepFirstComeOrderAndOnlyTheTwo3DKindsAreGrouped) {
    WorkloadBuilder b = next();
    const uint32_t a = b.addView(translation(0, 0, -5), perspective(1, 1));
    const uint32_t other = b.addView(translation(3, 0, -5), perspective(1, 1));
    b.addPair();
    b.addProjection(Projection::TypePerspective, a);     // 0
    b.addProjection(Projection::TypeNone, a);            // 1
    b.addProjection(Projection::TypeRectangle, a);       // 2
    // It uses the same view index as projection 0, yet goes to the second list: the kind of
    // projection is decided before the matrices are compared.
    b.addProjection(Projection::TypeOrthographic, a);    // 3
    b.addProjection(Projection::TypePerspective, other); // 4
    b.addProjection(Projection::TypePerspective, a);     // 5
    SceneLight light;
    light.groupBits = 7;
    // The lights must be in the workload before advance(), because the build hands them to the
    // projections.
    b.w.sceneLights = {light, light};
    advance(false);

    const auto indices = [](const ProjectionGroup& g) {
        std::vector<uint32_t> out;
        for (const ProjectionRef& r : g) out.push_back(r.projectionIndex);
        return out;
    };
    ASSERT_EQ(current().kind1Groups.size(), 2u);
    EXPECT_EQ(indices(current().kind1Groups[0]), (std::vector<uint32_t>{0, 5}));
    EXPECT_EQ(indices(current().kind1Groups[1]), (std::vector<uint32_t>{4}));
    ASSERT_EQ(current().kind2Groups.size(), 1u);
    EXPECT_EQ(indices(current().kind2Groups[0]), (std::vector<uint32_t>{3}));
    // Every perspective projection gets the workload's scene lights; the others none.
    const FramebufferPair& pair = currentWorkload().fbPairs[0];
    // The count is asserted, not just expected, because the last check reads sceneLights[1] and
    // needs two entries.
    for (uint32_t i : {0u, 4u, 5u}) ASSERT_EQ(pair.projections[i].sceneLightCount, 2u) << i;
    for (uint32_t i : {1u, 2u, 3u}) EXPECT_EQ(pair.projections[i].sceneLightCount, 0u) << i;
    EXPECT_EQ(pair.projections[0].sceneLights[1].groupBits, 7u);
}

// Runs two frames so that a valid record exists, then builds the same game frame again and checks
// that nothing of the old match survives.
TEST_F(GameFrames, ABuildLeavesFourInvalidRecordsAndTheCameraOverrideIsFound) {
    for (int frame = 0; frame < 2; frame++) {
        WorkloadBuilder b = next();
        b.addPair();
        b.addProjection(Projection::TypePerspective, b.addView(translation(0, 0, -5), perspective(1, 1)));
        advance();
    }
    ASSERT_TRUE(record().valid);
    EXPECT_TRUE(current().matched);
    EXPECT_FALSE(current().anyCameraOverride(slots()));
    // The flag is raised after the build and the match, and is still found: anyCameraOverride()
    // reads the workloads when it is called and does not rely on a value kept from the build.
    currentWorkload().cameraOverride = true;
    EXPECT_TRUE(current().anyCameraOverride(slots()));

    const uint32_t id = currentId();
    // build() is called directly here, so the frame counter stays put and current() is still the
    // same game frame, now holding leftovers from its match that the build has to clear.
    current().build(slots(), &id, 1);
    EXPECT_FALSE(current().matched);
    ASSERT_EQ(current().workloadInterpolations.size(), 4u);
    for (const WorkloadInterpolation& w : current().workloadInterpolations) {
        EXPECT_FALSE(w.valid);
        EXPECT_TRUE(w.viewStates.empty());
        EXPECT_TRUE(w.worldStates.empty());
    }
}

// ---------------------------------------------------------------- projection groups

TEST_F(GameFrames, OneGroupEachPairsWhateverTheDistance) {
    // The two cameras are thousands of units apart and their projections differ widely. With one
    // perspective group on either side there is no choice to make, so distance does not prevent
    // the pair.
    const Float4x4 views[2] = {translation(0, 0, -5), translation(5000, -300, 20)};
    const Float4x4 projections[2] = {perspective(1, 1), perspective(0.1f, 9)};
    uint32_t x[2];
    for (int frame = 0; frame < 2; frame++) {
        WorkloadBuilder b = next();
        b.addView(translation(1, 1, 1), perspective(2, 2));  // not drawn: shifts the index
        x[frame] = b.addView(views[frame], projections[frame]);
        b.addPair();
        b.addProjection(Projection::TypePerspective, x[frame]);
        advance();
    }
    const TransformMatch& m = record().viewStates[x[1]];
    EXPECT_TRUE(m.matched);
    EXPECT_EQ(m.previousIndex, x[0]);
    // View 1 is identical in both frames but no projection uses it. Views are paired through the
    // projections that draw with them, so it stays unmatched.
    EXPECT_FALSE(record().viewStates[1].matched);
}

// The previous frame has one group and the current one has two with the same matrices, both moved
// by 1 in Y. The previous group can be continued once only, and the tie goes to the group that
// came first.
TEST_F(GameFrames, OfTwoGroupsAtEqualDistanceTheFirstWinsTheOtherStaysUnpaired) {
    WorkloadBuilder b = next();
    b.addPair();
    b.addProjection(Projection::TypePerspective, b.addView(translation(0, 0, -5), perspective(1, 1)));
    advance();

    WorkloadBuilder c = next();
    const uint32_t first = c.addView(translation(0, 1, -5), perspective(1, 1));
    const uint32_t second = c.addView(translation(0, 1, -5), perspective(1, 1));
    c.addPair(0x100000);
    c.addProjection(Projection::TypePerspective, first);
    c.addPair(0x300000);  // another image: a group of its own
    c.addProjection(Projection::TypePerspective, second);
    advance();
    ASSERT_EQ(current().kind1Groups.size(), 2u);
    EXPECT_TRUE(record().viewStates[first].matched);
    EXPECT_FALSE(record().viewStates[second].matched);
}

// Even with a single projection group on either side, the group ids of the view transforms have a
// say: id 0 does not pair although both frames carry it, and two game ids pair only when equal.
TEST_F(GameFrames, ViewTransformsPairByTheirGroupIds) {
    struct Case {
        const char* name;
        uint32_t previousId, currentId;
        bool matched;
    } cases[] = {
        {"automatic", automatic, automatic, true},
        {"no group", 0, 0, false},
        {"same game id", 12, 12, true},
        {"other game id", 12, 13, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint32_t x = 0;
        // The frame counter runs on from case to case, so the first frame here is matched against
        // the previous case's last one. Only the second frame's result is checked.
        for (uint32_t id : {c.previousId, c.currentId}) {
            WorkloadBuilder b = next();
            x = b.addView(translation(0, 0, -5), perspective(1, 1), group(id));
            b.addPair();
            b.addProjection(Projection::TypePerspective, x);
            advance();
        }
        EXPECT_EQ(record().viewStates[x].matched, c.matched);
    }
}

// ---------------------------------------------------------------- world transforms

TEST_F(GameFrames, WorldTransformsPairByIdOrThroughDrawCalls) {
    // Order 0 makes a game id pair by the id itself, while order 1 sends it through the draw
    // calls. That is why id 9 pairs with unequal keys at order 0 and fails with them at order 1.
    struct Case {
        const char* name;
        uint32_t id;
        uint8_t order;
        bool equalKeys;
        bool matched;
    } cases[] = {
        {"no group never pairs", 0, 0, true, false},
        {"automatic pairs through equal keys", automatic, 1, true, true},
        {"automatic with other keys", automatic, 1, false, false},
        {"game id by id", 9, 0, false, true},
        {"game id by draw calls, equal keys", 9, 1, true, true},
        {"game id by draw calls, other keys", 9, 1, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Two frames alike, then the one under test. A pair by id looks in the id map of the
        // previous workload, which is filled when that workload is itself matched, so two frames
        // would not be enough at the start.
        for (int frame : {0, 0, 1}) {
            WorkloadBuilder b = next();
            addCamera(b);
            const uint32_t t = b.addWorld(translation(float(frame), 0, 0), group(c.id, c.order));
            // A different triangle count is enough to give the draw call another key. It changes
            // in the last frame only, so the pair before it does not depend on this.
            b.addDrawCall(t, t, frame == 1 && !c.equalKeys ? 2 : 1);
            advance();
        }
        // Index 1 is the transform added above; index 0 is the identity that a reset workload
        // starts with, which must stay unmatched.
        EXPECT_EQ(record().worldStates[1].matched, c.matched);
        if (c.matched) {
            EXPECT_EQ(record().worldStates[1].previousIndex, 1u);
        }
        EXPECT_FALSE(record().worldStates[0].matched);
    }
}

// Transforms 1 and 2 both carry id 5. The map keeps the lower index, so 1 continues 1 and the
// second holder of the id gets no partner. No draw call is needed, as the pair is made by id.
TEST_F(GameFrames, AReusedIdPairsItsLowerTransform) {
    for (int frame = 0; frame < 3; frame++) {
        WorkloadBuilder b = next();
        addCamera(b);
        b.addWorld(translation(0, 0, 0), group(5));
        b.addWorld(translation(1, 0, 0), group(5));
        advance();
    }
    EXPECT_EQ(currentWorkload().groupIdMap.at(5), 1u);
    EXPECT_TRUE(record().worldStates[1].matched);
    EXPECT_FALSE(record().worldStates[2].matched);
    // This list is indexed by the previous frame's transforms, unlike worldStates, which is
    // indexed by the current ones.
    EXPECT_TRUE(record().usedPreviousWorld[1]);
    EXPECT_FALSE(record().usedPreviousWorld[2]);
}

// A change of handedness cannot be expressed as a turn, so the distance between the two transforms
// is invalid and the draw-call path drops the candidate. The path by id pairs them regardless.
TEST_F(GameFrames, AMirroredTransformPairsByIdOnly) {
    struct Case {
        const char* name;
        uint32_t id;
        uint8_t order;
        bool matched;
    } cases[] = {
        {"through draw calls", automatic, 1, false},
        {"by id", 3, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The sign flips in the third frame only, and the draw calls keep equal keys, so mirroring
        // is the one thing that can keep the transforms apart.
        for (float sign : {1.0f, 1.0f, -1.0f}) {
            WorkloadBuilder b = next();
            addCamera(b);
            Float4x4 m = identityMatrix();
            m.m(0) = sign;
            const uint32_t t = b.addWorld(m, group(c.id, c.order));
            b.addDrawCall(t, t);
            advance();
        }
        EXPECT_EQ(record().worldStates[1].matched, c.matched);
    }
}

TEST_F(GameFrames, DrawCallsOverTransformRangesOfOtherLengthsPairNothing) {
    // Ids (0, automatic) and (automatic) hash alike, so the two draw calls share a key.
    for (int frame = 0; frame < 2; frame++) {
        WorkloadBuilder b = next();
        addCamera(b);
        if (frame == 0) {
            b.addWorld(identityMatrix(), group(0));
            b.addWorld(identityMatrix(), group(automatic));
            // This call spans transforms 1 to 2, the next frame's call only 1 to 1. Partners are
            // found by position within the range, so ranges of different length offer none.
            b.addDrawCall(1, 2);
        } else {
            b.addWorld(identityMatrix(), group(automatic));
            b.addDrawCall(1, 1);
        }
        advance();
    }
    // Confirms the premise: without equal keys the transforms would stay unpaired for another
    // reason and the loop below would prove nothing. Both frames can still be read because they
    // sit in different slots.
    EXPECT_EQ(drawCallKey(slot(0), slot(0).fbPairs[0].projections[0].drawCalls[0]),
              drawCallKey(slot(1), slot(1).fbPairs[0].projections[0].drawCalls[0]));
    for (const TransformMatch& m : record().worldStates) EXPECT_FALSE(m.matched);
}

TEST_F(GameFrames, OfTwoCandidatesTheNearerPreviousTransformIsTaken) {
    // Two automatic transforms drawn by two draw calls with equal keys: each current transform
    // could continue either previous one, and takes the one it is nearest to.
    const float xs[2][2] = {{0, 10}, {10.5f, 0.5f}};
    for (int frame = 0; frame < 2; frame++) {
        WorkloadBuilder b = next();
        addCamera(b);
        for (float x : xs[frame]) {
            const uint32_t t = b.addWorld(translation(x, 0, 0), group(automatic));
            b.addDrawCall(t, t);
        }
        advance();
    }
    // Current transform 1 is at 10.5, which is 10.5 away from previous 1 (at 0) and 0.5 from
    // previous 2 (at 10), so it takes 2. Current 2 at 0.5 takes previous 1 in the same way.
    EXPECT_EQ(record().worldStates[1].previousIndex, 2u);
    EXPECT_EQ(record().worldStates[2].previousIndex, 1u);
}

TEST_F(GameFrames, DrawCallsPairByKeyWhateverOrderTheyCameIn) {
    // Twelve transforms, each drawn by a call of its own triangle count (its own key); the
    // previous frame drew them in the opposite order. Each pairs with the one of its key.
    constexpr uint32_t count = 12;
    for (int frame = 0; frame < 2; frame++) {
        WorkloadBuilder b = next();
        addCamera(b);
        for (uint32_t i = 0; i < count; i++) {
            const uint32_t key = frame == 0 ? count - 1 - i : i;
            // Neighbouring positions are only 0.01 apart, so the transforms are told apart by
            // their draw-call keys and not by any large distance.
            const uint32_t t = b.addWorld(translation(float(key) * 0.01f, 0, 0), group(automatic));
            b.addDrawCall(t, t).triangleCount = 10 + 3 * key;
        }
        advance();
    }
    for (uint32_t i = 0; i < count; i++) {
        SCOPED_TRACE(i);
        const TransformMatch& m = record().worldStates[1 + i];
        EXPECT_TRUE(m.matched);
        // Key i was drawn at place 11 - i in the previous frame, and the leading identity adds
        // one: 1 + 11 - i = 12 - i. For i = 0 that is transform 12, for i = 11 transform 1.
        EXPECT_EQ(m.previousIndex, count - i);
    }
}

TEST_F(GameFrames, OfTwoPreviousTransformsAtEqualDistanceTheLowerIsTaken) {
    // The previous frame drew its transforms on either side of the current one, the higher
    // first: the tie goes to the lower index all the same.
    for (int frame = 0; frame < 2; frame++) {
        WorkloadBuilder b = next();
        addCamera(b);
        if (frame == 0) {
            const uint32_t left = b.addWorld(translation(-1, 0, 0), group(automatic));
            const uint32_t right = b.addWorld(translation(1, 0, 0), group(automatic));
            // Transform 2 is drawn before transform 1, so taking the first candidate met would
            // give 2. Both lie at distance 1 from the current transform, and the expected result
            // is 1.
            b.addDrawCall(right, right);
            b.addDrawCall(left, left);
        } else {
            const uint32_t t = b.addWorld(translation(0, 0, 0), group(automatic));
            b.addDrawCall(t, t);
        }
        advance();
    }
    EXPECT_TRUE(record().worldStates[1].matched);
    EXPECT_EQ(record().worldStates[1].previousIndex, 1u);
}

// ---------------------------------------------------------------- vertices

TEST_F(GameFrames, VertexDeltasFollowTheGroupModes) {
    // Vertex mode 0 turns position deltas off. Texture coordinate mode 1 always gives deltas, 2
    // gives them only while the positions are unmoved, and 0 gives none.
    struct Case {
        const char* name;
        bool moved;
        uint8_t vertexMode, texcoordMode;
        bool positionDeltas, texcoordDeltas;
    } cases[] = {
        {"unmoved, texcoords while unmoved", false, 1, 2, false, true},
        {"moved, texcoords while unmoved", true, 1, 2, true, false},
        {"moved, texcoords always", true, 1, 1, true, true},
        {"moved, vertices off", true, 0, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int frame : {0, 0, 1}) {
            WorkloadBuilder b = next();
            addCamera(b);
            MatrixGroup g = group(4);
            g.vertices = c.vertexMode;
            g.texcoords = c.texcoordMode;
            // The transform stays the identity throughout, so movement here means changed vertex
            // positions. 0.25 is exact in binary, so 1.25 - 1 can be compared for equality.
            const float shift = c.moved && frame == 1 ? 0.25f : 0.0f;
            // The three floats repeat for each vertex, so all three vertices shift in X alone.
            // Element 8 below is the Z of the last vertex and stays zero; texture element 4 is the
            // S of that vertex, stepping from 0.1 to 0.2.
            b.addWorld(identityMatrix(), g, 3, {1 + shift, 2, 3}, 0.1f * float(frame + 1), 0.5f);
            advance();
            if (frame == 0) uploader.submissions.clear();  // only the last frame's match counts
        }
        const Workload& w = currentWorkload();
        EXPECT_EQ(w.positionDeltas[0], c.positionDeltas ? 0.25f : 0.0f);
        EXPECT_EQ(w.positionDeltas[8], 0.0f);
        EXPECT_FLOAT_EQ(w.texcoordDeltas[4], c.texcoordDeltas ? 0.1f : 0.0f);

        // The uploads: one entry per delta array whose flag is up.
        const bool any = c.positionDeltas || c.texcoordMode != 0;
        ASSERT_EQ(uploader.submissions.size(), any ? 1u : 0u);
        if (!any) continue;
        const std::vector<BufferUpload>& list = uploader.submissions[0];
        ASSERT_EQ(list.size(), size_t(c.positionDeltas) + size_t(c.texcoordMode != 0));
        for (const BufferUpload& u : list) {
            // The order of the two uploads is left open, so each is recognised by the array it
            // points to.
            const bool positions = u.data == w.positionDeltas.data();
            EXPECT_EQ(u.target, &w.drawBuffers[positions ? Workload::SlotPositionDeltas : Workload::SlotTexcoordDeltas]);
            EXPECT_EQ(u.begin, 0u);
            // The range counts single floats, not vertices or bytes, and covers the whole array;
            // the stride is the four bytes of one float.
            EXPECT_EQ(u.end, positions ? w.positionDeltas.size() : w.texcoordDeltas.size());
            EXPECT_EQ(u.stride, 4u);
            EXPECT_EQ(u.bufferFlags, 16u);
            EXPECT_EQ(u.formats, std::vector<uint32_t>{34});
        }
    }
}

TEST_F(GameFrames, TextureCoordinatesTakeTheShortWayRoundTheWrap) {
    // S and T each against their own period: a step longer than half the period loses a
    // whole number of periods, rounded half away from zero.
    struct Case {
        const char* name;
        float wrapS, wrapT;
        float s[3], t[3];  // the coordinates of three frames
        // For wrap 1 the step is 0.05 - 0.95 = -0.9. That is over half the period and rounds to -1
        // periods, and taking those off leaves -0.9 + 1 = 0.1. Without a wrap, -0.9 stays.
        float deltaS, deltaT;
    } cases[] = {
        {"wrap 1", 1.0f, 1.0f, {0.95f, 0.95f, 0.05f}, {0.5f, 0.5f, 0.5f}, 0.05f - 0.95f + 1.0f, 0.0f},
        {"no wrap", 0.0f, 0.0f, {0.95f, 0.95f, 0.05f}, {0.5f, 0.5f, 0.5f}, 0.05f - 0.95f, 0.0f},
        // 0.9 is over half of S's period but not of T's: S wraps, T moves straight on.
        {"S period 1, T period 4, S crosses", 1.0f, 4.0f, {0.95f, 0.95f, 0.05f}, {0.5f, 0.5f, 1.5f}, 0.1f, 1.0f},
        // T falls 3.25 across its wrap: 4 - 3.25 forward, where S's period would give -0.25.
        {"S period 1, T period 4, T crosses", 1.0f, 4.0f, {0.25f, 0.25f, 0.5f}, {3.5f, 3.5f, 0.25f}, 0.25f, 0.75f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int frame = 0; frame < 3; frame++) {
            WorkloadBuilder b = next();
            addCamera(b);
            // The period belongs to the workload, so it is set again for each frame after next()
            // has emptied the slot.
            b.w.texcoordWrap = {c.wrapS, c.wrapT};
            MatrixGroup g = group(4);
            g.texcoords = 1;
            b.addWorld(identityMatrix(), g, 2, {}, c.s[frame], c.t[frame]);
            advance();
        }
        // S has a tolerance because 0.95 and 0.05 have no exact binary form. The T values are all
        // binary fractions, so their deltas are compared exactly.
        EXPECT_NEAR(currentWorkload().texcoordDeltas[0], c.deltaS, 1e-6f);
        EXPECT_EQ(currentWorkload().texcoordDeltas[1], c.deltaT);
    }
}

// Vertex 2 steps 0.75 and becomes -0.25, vertex 3 steps -0.75 and becomes 0.25. Vertices 4 and 5
// step exactly half a period, which is not longer than half, and keep -0.5 and 0.5. The odd count
// leaves the ninth vertex without a partner.
TEST_F(GameFrames, EachVertexOfALongRunTakesItsOwnWayRoundTheWrap) {
    // Nine vertices, taken two at a time where they can be: each one's step alone decides
    // whether it loses a period, whatever its neighbours do. S has period 1, T none (a zero
    // period takes nothing off, however long the step).
    const float s0[9] = {0.0f, 0.25f, 0.0f, 0.0f, 0.5f, 0.0f, 0.25f, 0.0f, 0.0f};
    const float s1[9] = {0.25f, 0.0f, 0.75f, -0.75f, 0.0f, 0.5f, 0.5f, 0.875f, 0.125f};
    const float deltaS[9] = {0.25f, -0.25f, -0.25f, 0.25f, -0.5f, 0.5f, 0.25f, -0.125f, 0.125f};
    // The earlier T is zero throughout, so these values are also the expected deltas, even the
    // step of 7.
    const float t1[9] = {3.0f, 0.0f, -2.5f, 0.5f, 0.0f, 7.0f, -0.75f, 0.0f, 1.0f};
    for (int frame = 0; frame < 3; frame++) {
        WorkloadBuilder b = next();
        addCamera(b);
        b.w.texcoordWrap = {1.0f, 0.0f};
        MatrixGroup g = group(4);
        g.texcoords = 1;
        b.addWorld(identityMatrix(), g, 9);
        // Overwrites the zeros that addWorld() stored. S and T alternate, so vertex v owns
        // elements 2v and 2v + 1.
        for (uint32_t v = 0; v < 9; v++) {
            b.w.texcoords[2 * v] = frame == 2 ? s1[v] : s0[v];
            b.w.texcoords[2 * v + 1] = frame == 2 ? t1[v] : 0.0f;
        }
        advance();
    }
    for (uint32_t v = 0; v < 9; v++) {
        SCOPED_TRACE(v);
        EXPECT_EQ(currentWorkload().texcoordDeltas[2 * v], deltaS[v]);
        EXPECT_EQ(currentWorkload().texcoordDeltas[2 * v + 1], t1[v]);
    }
}

TEST_F(GameFrames, NoDeltasNoUpload) {
    for (int frame = 0; frame < 3; frame++) {
        WorkloadBuilder b = next();
        addCamera(b);
        b.addWorld(identityMatrix(), group(4), 3);
        advance();
    }
    // The transform did find its partner, so the missing upload comes from there being nothing to
    // move and not from a failed match.
    EXPECT_TRUE(record().worldStates[1].matched);
    EXPECT_TRUE(uploader.submissions.empty());
}

// ---------------------------------------------------------------- tiles and look-at records

TEST_F(GameFrames, AScrollingTileKeepsItsStepAndIgnoresAJump) {
    // 3 texels a frame on a 32-texel repeating tile (period 128 quarter texels), a step that
    // rounds to the same place (kept at 12), then a jump of 100 quarter texels.
    const float uls[] = {0, 12, 24, 36.25f, 136.25f};
    // The step expected after each frame. Going from 24 to 36.25 is 12.25, which rounds to the 12
    // already held; the jump to 136.25 is not taken as scrolling and leaves 12 in place.
    const float offsets[] = {0, 12, 12, 12, 12};
    for (int frame = 0; frame < 5; frame++) {
        SCOPED_TRACE(frame);
        WorkloadBuilder b = next();
        addScrollingTileDraw(b, uls[frame]);
        const FrameMatchResult r = advance();
        if (frame == 0) continue;
        const TileInterpolation& s = record().tileStates[0];
        ASSERT_TRUE(s.valid);
        EXPECT_EQ(s.offset.x, offsets[frame]);
        EXPECT_EQ(s.offset.y, 0.0f);
        // Both S edges move together because addTile() derives the lower right from the upper
        // left. T is fixed, hence the zero offset in Y.
        EXPECT_EQ(s.offset.z, offsets[frame]);
        // The base is the current position less the step held before this frame: 12 - 0 = 12, then
        // 24 - 12 = 12, then 36.25 - 12 = 24.25, and after the jump 136.25 - 12 = 124.25.
        EXPECT_EQ(s.base.x, uls[frame] - offsets[frame - 1]);
        EXPECT_TRUE(r.tilesMoved);
    }
}

// Mode 0 pairs no tiles, 1 pairs them whatever the texture, and 2 asks for equal texture hashes.
// Modes aside, the tile's layout has to agree: a changed cms prevents the pair even with the same
// texture.
TEST_F(GameFrames, TilesPairOnlyWhenTheirGroupsAskAndTexturesAgreeWhereRequired) {
    struct Case {
        const char* name;
        uint8_t tileMode;
        bool sameTexture;
        bool sameLayout;
        bool paired;
    } cases[] = {
        {"off", 0, true, true, false},
        {"on, other texture", 1, false, true, true},
        {"same texture only, same texture", 2, true, true, true},
        {"same texture only, other texture", 2, false, true, false},
        {"on, other clamp", 1, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int frame = 0; frame < 2; frame++) {
            WorkloadBuilder b = next();
            addCamera(b);
            MatrixGroup g = group(automatic, 1);
            g.tile = c.tileMode;
            const uint32_t t = b.addWorld(identityMatrix(), g);
            DrawCall& d = b.addDrawCall(t, t);
            d.tileCount = 1;
            // The tile moves by 4 quarter texels, one texel, between the frames, a small step that
            // is no obstacle to pairing.
            addTile(b, 4.0f * frame, frame == 1 && !c.sameTexture ? 0xCD : 0xAB);
            if (frame == 1 && !c.sameLayout) b.w.rdpTiles[0].cms = 2;
            advance();
        }
        EXPECT_EQ(record().tileStates[0].valid, c.paired);
    }
}

TEST_F(GameFrames, LookAtRecordsOfLitTexGenDrawsPairWithTheirChange) {
    const float3 xs[2] = {{1, 0, 0}, {0.5f, 0.5f, 0}};
    const float3 ys[2] = {{0, 1, 0}, {0, 0.75f, 0.25f}};
    for (int frame = 0; frame < 2; frame++) {
        WorkloadBuilder b = next();
        addLookAtDraw(b, RSPLookAt{xs[frame], ys[frame]});
        const FrameMatchResult r = advance();
        if (frame == 1) {
            EXPECT_TRUE(r.lookAtsMatched);
        }
    }
    const LookAtInterpolation& s = record().lookAtStates[1];
    ASSERT_TRUE(s.valid);
    // Record 0 is the same in both frames, but no draw call's state leads to it, so it is not
    // paired. Records are reached through the draw calls' state indices.
    EXPECT_FALSE(record().lookAtStates[0].valid);
    // The change is current minus previous: 0.5 - 1 = -0.5 in X and 0.5 - 0 = 0.5 in Y. All inputs
    // are binary fractions, so exact comparison works.
    EXPECT_EQ(s.deltaX.x, -0.5f);
    EXPECT_EQ(s.deltaX.y, 0.5f);
    EXPECT_EQ(s.deltaY.y, -0.25f);
    EXPECT_EQ(s.deltaY.z, 0.25f);
    EXPECT_EQ(s.deltaY.w, 0.0f);
}

// ---------------------------------------------------------------- distance

TEST(WorldTransformDistance, MeasuresMovementTurnAndScreenShift) {
    const Float4x4 vp = identityMatrix();
    // The current transform and its view-projection come first, then the previous pair. The move
    // is a 3-4-5 triangle, and with an identity view-projection the shift on screen equals the one
    // in the world.
    const WorldTransformDistance moved = worldTransformDistance(translation(3, 4, 0), vp, identityMatrix(), vp, nullptr);
    ASSERT_TRUE(moved.valid);
    EXPECT_FLOAT_EQ(moved.translation, 5.0f);
    EXPECT_FLOAT_EQ(moved.rotation, 0.0f);
    EXPECT_FLOAT_EQ(moved.screen, 5.0f);

    // The previous step carries the old position forward.
    TransformInterpolationState state;
    state.lastTranslationStep = Float4(3, 4, 0, 0);
    // The old position 0 plus the last step (3, 4) lands exactly on the new one. A transform
    // moving steadily is therefore at distance zero from its own past, however fast it goes.
    EXPECT_FLOAT_EQ(worldTransformDistance(translation(3, 4, 0), vp, identityMatrix(), vp, &state).translation, 0.0f);

    const WorldTransformDistance turned = worldTransformDistance(rotationY(1.5707964f), vp, identityMatrix(), vp, nullptr);
    // The measure is not an angle: a quarter turn about Y, which leaves the Y axis in place and
    // turns X and Z square to their old directions, gives 2.
    EXPECT_NEAR(turned.rotation, 2.0f, 1e-6f);

    Float4x4 mirrored = identityMatrix();
    mirrored.m(5) = -1.0f;
    const WorldTransformDistance none = worldTransformDistance(mirrored, vp, identityMatrix(), vp, nullptr);
    EXPECT_FALSE(none.valid);
    // An invalid distance holds the largest finite float, so it also ranks behind ordinary
    // distances when only the number is compared.
    EXPECT_EQ(none.translation, 3.4028235e38f);
}

}  // namespace
