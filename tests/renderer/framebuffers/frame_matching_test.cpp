// The pairing of a game frame's world transforms, tiles and look-at records with the previous
// frame's, against a plain model of it: every pair of draw calls with equal keys, every pair
// of records they give, the transforms weighed, sorted nearest first and taken greedily. Random
// frames with many calls of one key, transforms repeated (equal distances), mirrored and
// degenerate ones, and with and without the previous frame's history.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "float_checks.h"
#include "framebuffers/game_frame_access.h"
#include "game_frame_fixture.h"

namespace {

using namespace framebuffers_test;

using PairList = std::vector<std::pair<uint32_t, uint32_t>>;

// What the model expects of one match of a workload with the previous one.
struct ExpectedMatch {
    std::vector<int64_t> worldPartner;  // per current transform: the previous one, or -1
    std::vector<bool> usedPreviousWorld;
    std::vector<int64_t> tilePartner;
    std::vector<bool> usedPreviousTiles;
    std::vector<int64_t> lookAtPartner;
    std::vector<bool> usedPreviousLookAts;
};

bool matchedByOrder(const MatrixGroup& g) { return g.id == automatic || (g.id != 0 && g.order == 1); }

struct CallFlags {
    bool order = false, tile = false, sameTexture = false;
};

CallFlags flagsOf(const Workload& w, const DrawCall& d) {
    CallFlags f;
    for (uint32_t t = d.firstWorldTransform(); t <= d.lastWorldTransform(); t++) {
        const MatrixGroup& g = worldGroupOf(w, t);
        f.order = f.order || matchedByOrder(g);
        f.tile = f.tile || g.tile != 0;
        f.sameTexture = f.sameTexture || g.tile == 2;
    }
    return f;
}

bool lookAtOf(const Workload& w, const DrawCall& d, uint32_t& index) {
    constexpr uint32_t both = RSP::geometryLighting | RSP::geometryTextureGen;
    if ((d.geometryMode & both) != both || d.stateIndex >= w.stateLookAtIndices.size()) return false;
    const uint32_t slot = w.stateLookAtIndices[d.stateIndex];
    if (slot >= w.lookAtSlots.size()) return false;
    index = w.lookAtSlots[slot] >> 2;
    return true;
}

bool sameLayout(const RDPTile& a, const RDPTile& b) {
    return a.fmt == b.fmt && a.siz == b.siz && a.stride == b.stride && a.masks == b.masks && a.maskt == b.maskt &&
           a.cms == b.cms && a.cmt == b.cmt && a.shifts == b.shifts && a.shiftt == b.shiftt;
}

// The plain model, for frames of one workload with one projection.
ExpectedMatch modelMatch(const Workload& cw, const Workload& pwk, const WorkloadInterpolation* history) {
    ExpectedMatch out;
    std::vector<bool> matched(cw.worldTransforms.size(), false);
    out.usedPreviousWorld.assign(pwk.worldTransforms.size(), false);
    out.worldPartner.assign(cw.worldTransforms.size(), -1);

    // Transforms named by an id (order 0) pair by that id first: the first of each id.
    auto firstById = [](const Workload& w) {
        std::vector<std::pair<uint32_t, uint32_t>> ids;
        for (uint32_t t = 0; t < w.worldTransforms.size(); t++) {
            const MatrixGroup& g = worldGroupOf(w, t);
            if (g.id == automatic || g.id == 0 || g.order != 0) continue;
            if (std::none_of(ids.begin(), ids.end(), [&](const auto& e) { return e.first == g.id; })) ids.emplace_back(g.id, t);
        }
        return ids;
    };
    // The previous workload's ids are the ones its own match collected (none when it was not
    // matched).
    for (const auto& [id, c] : firstById(cw)) {
        for (const auto& [otherId, p] : pwk.groupIdMap) {
            if (otherId != id || p >= pwk.worldTransforms.size()) continue;
            matched[c] = true;
            out.usedPreviousWorld[p] = true;
            out.worldPartner[c] = p;
        }
    }

    const Projection& cp = cw.fbPairs[0].projections[0];
    const Projection& pp = pwk.fbPairs[0].projections[0];
    std::set<std::pair<uint32_t, uint32_t>> world, tiles, lookAts;
    for (uint32_t i = 0; i < cp.drawCallCount; i++) {
        for (uint32_t j = 0; j < pp.drawCallCount; j++) {
            const DrawCall& d = cp.drawCalls[i];
            const DrawCall& e = pp.drawCalls[j];
            if (drawCallKey(cw, d) != drawCallKey(pwk, e)) continue;
            const CallFlags a = flagsOf(cw, d), b = flagsOf(pwk, e);
            const int dn = d.lastWorldTransform() - d.firstWorldTransform();
            const int en = e.lastWorldTransform() - e.firstWorldTransform();
            if (a.order && b.order && dn >= 0 && dn == en) {
                for (int k = 0; k <= dn; k++) {
                    const uint32_t c = d.firstWorldTransform() + k, p = e.firstWorldTransform() + k;
                    if (c >= cw.worldTransforms.size() || p >= pwk.worldTransforms.size()) continue;
                    const MatrixGroup& gc = worldGroupOf(cw, c);
                    if (gc.id == worldGroupOf(pwk, p).id && matchedByOrder(gc)) world.insert({c, p});
                }
            }
            if (a.tile && b.tile && d.tileCount == e.tileCount) {
                for (uint32_t k = 0; k < d.tileCount; k++) {
                    const uint32_t c = d.tileIndex + k, p = e.tileIndex + k;
                    if (c >= cw.rdpTiles.size() || p >= pwk.rdpTiles.size()) continue;
                    if (a.sameTexture && b.sameTexture && cw.drawCallTiles[c].textureHash != pwk.drawCallTiles[p].textureHash) {
                        continue;
                    }
                    tiles.insert({c, p});
                }
            }
            uint32_t c = 0, p = 0;
            if (lookAtOf(cw, d, c) && lookAtOf(pwk, e, p)) lookAts.insert({c, p});
        }
    }

    struct Candidate {
        uint32_t c, p;
        float distance;
    };
    std::vector<Candidate> candidates;
    const Float4x4 cvp = asFloat4x4(cw.viewProjTransforms[cp.index]);
    const Float4x4 pvp = asFloat4x4(pwk.viewProjTransforms[pp.index]);
    for (const auto& [c, p] : world) {
        const TransformInterpolationState* state =
            history != nullptr && p < history->worldStates.size() ? &history->worldStates[p].state : nullptr;
        const WorldTransformDistance r =
            worldTransformDistance(asFloat4x4(cw.worldTransforms[c]), cvp, asFloat4x4(pwk.worldTransforms[p]), pvp, state);
        if (!r.valid) continue;
        float distance = 0.0f;
        for (float part : {r.translation, r.rotation, r.screen}) {
            if (part < std::numeric_limits<float>::max()) distance += part;
        }
        candidates.push_back({c, p, distance});
    }
    // Nearest first, NaN last; equal distances (-0 and +0 among them) in the order of
    // (current, previous).
    std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& x, const Candidate& y) {
        return !std::isnan(x.distance) && (std::isnan(y.distance) || x.distance < y.distance);
    });
    for (const Candidate& k : candidates) {
        if (matched[k.c] || out.usedPreviousWorld[k.p]) continue;
        matched[k.c] = true;
        out.usedPreviousWorld[k.p] = true;
        out.worldPartner[k.c] = k.p;
    }

    out.tilePartner.assign(cw.rdpTiles.size(), -1);
    out.usedPreviousTiles.assign(pwk.rdpTiles.size(), false);
    for (const auto& [c, p] : tiles) {
        if (out.tilePartner[c] >= 0 || out.usedPreviousTiles[p] || !sameLayout(cw.rdpTiles[c], pwk.rdpTiles[p])) continue;
        out.tilePartner[c] = p;
        out.usedPreviousTiles[p] = true;
    }
    out.lookAtPartner.assign(cw.lookAts.size(), -1);
    out.usedPreviousLookAts.assign(pwk.lookAts.size(), false);
    for (const auto& [c, p] : lookAts) {
        if (c >= cw.lookAts.size() || p >= pwk.lookAts.size()) continue;
        if (out.lookAtPartner[c] >= 0 || out.usedPreviousLookAts[p]) continue;
        out.lookAtPartner[c] = p;
        out.usedPreviousLookAts[p] = true;
    }
    return out;
}

// A random frame of one camera and many draw calls of few keys over transforms drawn from a
// small pool (so that equal transforms and equal distances are common), some of them
// mirrored or degenerate.
class RandomFrame {
public:
    RandomFrame(uint32_t seed, float scale) : rng_(seed), scale_(scale) {
        const float angles[] = {0.0f, 1.5707964f, 3.1415927f, 0.3f};
        for (int i = 0; i < 10; i++) {
            Float4x4 m = rotationY(angles[pick(4)]);
            const float size = pick(3) == 0 ? 2.0f : 1.0f;
            for (int r = 0; r < 3; r++) m.r[r] = m.r[r] * size;
            m.r[3] = Float4(scale_ * float(pick(4)), scale_ * float(pick(2)), scale_ * float(pick(4)), 1.0f);
            pool_.push_back(m);
        }
        // The odd ones: mirrored, a zero row, a denormal row, a far translation, a NaN and an
        // infinite element, and one a hair from another.
        Float4x4 m = pool_[0];
        m.r[0] = -m.r[0];
        pool_.push_back(m);
        m = pool_[1];
        m.r[1] = Float4();
        pool_.push_back(m);
        m = pool_[2];
        m.r[2] = Float4(1e-40f, 0.0f, 1e-40f, 0.0f);
        pool_.push_back(m);
        m = pool_[3];
        m.r[3] = Float4(3e30f, 0.0f, -3e30f, 1.0f);
        pool_.push_back(m);
        m = pool_[4];
        m.r[1].y = std::numeric_limits<float>::quiet_NaN();
        pool_.push_back(m);
        m = pool_[5];
        m.r[3].x = std::numeric_limits<float>::infinity();
        pool_.push_back(m);
        m = pool_[6];
        m.r[3].z += scale_ * 0.01f;
        pool_.push_back(m);
    }

    void build(WorkloadBuilder b) {
        addCamera(b);
        b.w.lookAts = {RSPLookAt{{1, 0, 0}, {0, 1, 0}}, RSPLookAt{{0, 0, 1}, {0, 1, 0}}, RSPLookAt{{1, 1, 0}, {0, 0, 1}}};
        b.w.stateLookAtIndices = {0, 1, 2, 5};
        b.w.lookAtSlots = {0, 1 << 2, 2 << 2};
        const uint32_t calls = 20 + pick(40);
        for (uint32_t i = 0; i < calls; i++) {
            const uint32_t length = pick(10) < 7 ? 1 : 1 + pick(3);
            uint32_t first = static_cast<uint32_t>(b.w.worldTransforms.size());
            if (first >= length && pick(8) == 0) {
                first -= length;  // over transforms an earlier call drew with
            } else {
                for (uint32_t k = 0; k < length; k++) b.addWorld(transform(), groupOf());
            }
            DrawCall& d = b.addDrawCall(first, first + length - 1, 1 + pick(2));
            if (pick(4) == 0) {
                d.tileIndex = static_cast<uint32_t>(b.w.rdpTiles.size());
                d.tileCount = 1 + pick(2);
                for (uint32_t k = 0; k < d.tileCount; k++) {
                    addTile(b, 4.0f * float(pick(3)), 1 + pick(2));
                    if (pick(3) == 0) b.w.rdpTiles.back().masks = 16;
                }
            }
            if (pick(5) == 0) {
                d.geometryMode = RSP::geometryLighting | RSP::geometryTextureGen;
                d.stateIndex = pick(5);
            }
        }
    }

private:
    uint32_t pick(uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(rng_); }
    Float4x4 transform() { return pool_[pick(10) < 8 ? pick(10) : pick(static_cast<uint32_t>(pool_.size()))]; }
    MatrixGroup groupOf() {
        MatrixGroup g = group(automatic);
        switch (pick(10)) {
            case 0: g = group(5, 1); break;  // matched by order under an id
            case 1: g = group(6, 1); break;
            case 2: g = group(7 + pick(2), 0); break;  // matched by id
            case 3: g = group(0); break;  // never matched
            default: break;
        }
        g.tile = static_cast<uint8_t>(pick(3));
        return g;
    }

    std::mt19937 rng_;
    float scale_;
    std::vector<Float4x4> pool_;
};

TEST_F(GameFrames, MatchingPairsWhatThePlainModelPairs) {
    uint32_t compared = 0, worldPairs = 0, tilePairs = 0, lookAtPairs = 0;
    for (uint32_t trial = 0; trial < 200; trial++) {
        const float scales[] = {0.01f, 1.0f, 300.0f};
        RandomFrame frame(trial, scales[trial % 3]);
        // The second frame of a trial is matched without history, the later ones with it.
        for (uint32_t f = 0; f < 4; f++) {
            frame.build(next());
            advance(f > 0);
            if (f == 0) continue;
            const uint32_t previousId = previous().workloadIds[0];
            const WorkloadInterpolation& before = previous().workloadInterpolations[previousId];
            const ExpectedMatch expected =
                modelMatch(currentWorkload(), slot(previousId), previous().matched && before.valid ? &before : nullptr);
            const WorkloadInterpolation& r = record();
            SCOPED_TRACE(testing::Message() << "trial " << trial << ", frame " << f);
            ASSERT_EQ(r.worldStates.size(), expected.worldPartner.size());
            for (size_t c = 0; c < r.worldStates.size(); c++) {
                const int64_t got = r.worldStates[c].matched ? int64_t{r.worldStates[c].previousIndex} : -1;
                ASSERT_EQ(got, expected.worldPartner[c]) << "world transform " << c;
                worldPairs += got >= 0;
            }
            EXPECT_EQ(r.usedPreviousWorld, expected.usedPreviousWorld);
            ASSERT_EQ(r.tileStates.size(), expected.tilePartner.size());
            for (size_t c = 0; c < r.tileStates.size(); c++) {
                ASSERT_EQ(r.tileStates[c].valid, expected.tilePartner[c] >= 0) << "tile " << c;
                tilePairs += r.tileStates[c].valid;
            }
            EXPECT_EQ(r.usedPreviousTiles, expected.usedPreviousTiles);
            ASSERT_EQ(r.lookAtStates.size(), expected.lookAtPartner.size());
            for (size_t c = 0; c < r.lookAtStates.size(); c++) {
                ASSERT_EQ(r.lookAtStates[c].valid, expected.lookAtPartner[c] >= 0) << "look-at " << c;
                if (expected.lookAtPartner[c] < 0) continue;
                const RSPLookAt& now = currentWorkload().lookAts[c];
                const RSPLookAt& then = slot(previousId).lookAts[size_t(expected.lookAtPartner[c])];
                EXPECT_EQ(r.lookAtStates[c].deltaX.x, now.x.x - then.x.x);
                EXPECT_EQ(r.lookAtStates[c].deltaY.z, now.y.z - then.y.z);
                lookAtPairs++;
            }
            EXPECT_EQ(r.usedPreviousLookAts, expected.usedPreviousLookAts);
            compared++;
        }
    }
    // The frames gave the matching something to do on every side.
    EXPECT_EQ(compared, 600u);
    EXPECT_GT(worldPairs, 5000u);
    EXPECT_GT(tilePairs, 300u);
    EXPECT_GT(lookAtPairs, 100u);
}

// What one match gave a workload, for comparing two matches of the same frames.
struct MatchOutcome {
    std::vector<int64_t> worldPartner;
    std::vector<bool> usedPreviousWorld;
    std::vector<bool> tileValid;
    std::vector<bool> usedPreviousTiles;
    std::vector<bool> lookAtValid;
    bool operator==(const MatchOutcome&) const = default;
};

MatchOutcome outcomeOf(const WorkloadInterpolation& r) {
    MatchOutcome o;
    for (const TransformMatch& m : r.worldStates) o.worldPartner.push_back(m.matched ? int64_t{m.previousIndex} : -1);
    o.usedPreviousWorld = r.usedPreviousWorld;
    for (const TileInterpolation& t : r.tileStates) o.tileValid.push_back(t.valid);
    o.usedPreviousTiles = r.usedPreviousTiles;
    for (const LookAtInterpolation& l : r.lookAtStates) o.lookAtValid.push_back(l.valid);
    return o;
}

// The previous frame's draw-call keys, kept from its own match, pair exactly what keys worked
// out afresh pair; when its workload changed since (another call, or submitted again under a
// new number with other render states) they are worked out afresh.
TEST_F(GameFrames, KeysKeptFromThePreviousMatchPairWhatFreshKeysPair) {
    enum Change { None, CallAdded, SubmittedAgain };
    const struct {
        const char* name;
        Change change;
    } cases[] = {{"as matched", None}, {"a call added", CallAdded}, {"submitted again", SubmittedAgain}};
    uint32_t differingFromUnchanged = 0, worldPairs = 0;
    for (const auto& c : cases) {
        for (uint32_t trial = 0; trial < 40; trial++) {
            SCOPED_TRACE(testing::Message() << c.name << ", trial " << trial);
            RandomFrame frame(1000 + trial, 1.0f);
            for (uint32_t f = 0; f < 3; f++) {
                frame.build(next());
                advance(f > 0);
            }
            const uint32_t previousId = previous().workloadIds[0];
            const MatchOutcome unchanged = outcomeOf(record());
            Workload& before = slot(previousId);
            if (c.change == CallAdded) {
                WorkloadBuilder{before}.addDrawCall(0, 0, 1);
            } else if (c.change == SubmittedAgain) {
                before.id = 7;
                for (uint32_t j = 0; j < before.fbPairs[0].projectionCount; j++) {
                    Projection& p = before.fbPairs[0].projections[j];
                    for (uint32_t k = 0; k < p.drawCallCount; k++) p.drawCalls[k].combine = 0x5678;
                }
            }
            current().matchPrevious(nullptr, slots(), previous(), uploader);
            const MatchOutcome kept = outcomeOf(record());
            for (std::vector<GameFrame::GroupKeys>& kind : previous().groupKeys) {
                for (GameFrame::GroupKeys& keys : kind) keys.kept = false;
            }
            current().matchPrevious(nullptr, slots(), previous(), uploader);
            const MatchOutcome fresh = outcomeOf(record());
            ASSERT_EQ(kept, fresh);
            differingFromUnchanged += !(fresh == unchanged);
            for (int64_t partner : fresh.worldPartner) worldPairs += partner >= 0;
        }
    }
    // The changes changed what pairs, and the frames paired plenty.
    EXPECT_GT(differingFromUnchanged, 40u);
    EXPECT_GT(worldPairs, 1000u);
}

// Draw calls whose transform range runs past the last transform their workload holds: only
// transforms that exist on both sides are paired, whichever side the range outruns.
TEST_F(GameFrames, DrawCallRangesPastTheLastTransformPairOnlyTransformsThatExist) {
    const struct {
        uint32_t previousTransforms, currentTransforms;
    } cases[] = {{2, 3}, {3, 2}, {2, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.previousTransforms << " transforms, then " << c.currentTransforms);
        uint32_t previousCount = 0;
        for (const bool isCurrent : {false, true}) {
            const uint32_t transforms = isCurrent ? c.currentTransforms : c.previousTransforms;
            WorkloadBuilder b = next();
            const uint32_t x = b.addView(translation(0, 0, -5), perspective(1, 1));
            b.addPair();
            b.addProjection(Projection::TypePerspective, x);
            uint32_t first = 0;
            for (uint32_t t = 0; t < transforms; t++) {
                const uint32_t i = b.addWorld(translation(float(t), 0, 0), group(automatic));
                if (t == 0) first = i;
            }
            b.addDrawCall(first, first + 2);  // three transforms, whether or not there are
            if (!isCurrent) previousCount = static_cast<uint32_t>(b.w.worldTransforms.size());
            advance(isCurrent);
        }
        size_t paired = 0;
        for (const auto& state : record().worldStates) {
            if (!state.matched) continue;
            EXPECT_LT(state.previousIndex, previousCount);
            paired++;
        }
        EXPECT_EQ(paired, std::min(c.previousTransforms, c.currentTransforms));
        // The next case starts from a frame that is not matched.
        next();
        advance(false);
    }
}

// A previous frame's transforms are weighed with that frame's own camera, also where its slot
// held the same transforms under another camera when it was last matched. Two previous points
// lie as far from the current one, one along each camera's line of sight: the one the camera
// looks along is nearer on screen and is taken.
TEST_F(GameFrames, PreviousTransformsAreWeighedWithTheirFramesOwnCamera) {
    const Float4x4 alongZ = translation(0, 0, 1), alongX = translation(1, 0, 0), origin = translation(0, 0, 0);
    const Float4x4 lookingAlongZ = translation(0, 0, -5);
    const Float4x4 lookingAlongX = rotationY(1.5707964f) * translation(0, 0, -5);
    // Fills the next slot; gives the indices of the transforms.
    auto fill = [&](const Float4x4& view, const std::vector<Float4x4>& transforms) {
        WorkloadBuilder b = next();
        const uint32_t x = b.addView(view, perspective(1, 1));
        b.addPair();
        b.addProjection(Projection::TypePerspective, x);
        std::vector<uint32_t> indices;
        for (const Float4x4& m : transforms) {
            indices.push_back(b.addWorld(m, group(automatic)));
            b.addDrawCall(indices.back(), indices.back());
        }
        return indices;
    };
    const struct {
        Float4x4 before, now;
        uint32_t partner;
    } cases[] = {{lookingAlongZ, lookingAlongX, 1}, {lookingAlongX, lookingAlongZ, 0}};
    for (const auto& c : cases) {
        // Slot 1 matched under the first camera, then filled again with the same transforms
        // under the second one and not matched; slot 2 is matched against it.
        fill(c.before, {alongZ, alongX});
        advance(false);
        fill(c.before, {alongZ, alongX});
        advance();
        for (int k = 0; k < 3; k++) {
            fill(c.before, {origin});
            advance(false);
        }
        const std::vector<uint32_t> previous = fill(c.now, {alongZ, alongX});
        advance(false);
        const uint32_t current = fill(c.now, {origin})[0];
        advance();
        ASSERT_EQ(currentId(), 2u);
        ASSERT_LT(current, record().worldStates.size());
        EXPECT_TRUE(record().worldStates[current].matched);
        EXPECT_EQ(record().worldStates[current].previousIndex, previous[c.partner]);
        fill(c.now, {origin});  // the next case starts at slot 0 again
        advance(false);
    }
}

// A current transform is weighed with the current camera, also where the previous frame held
// the same transform at the same index and weighed it under its own camera. The current point
// (1, 0, 0) has two candidates two units away: (3, 0, 0), which lies where it does on screen
// under the current camera (three times the previous one's scale), and (1, 0, 2), nearer
// to where it lies under the previous camera.
TEST_F(GameFrames, ATransformThatStoodStillIsWeighedWithTheCurrentCamera) {
    const struct {
        float scale;  // of the current camera
        uint32_t partner;
    } cases[] = {{3.0f, 0}, {1.0f, 1}};
    // Fills the next slot: the point (1, 0, 0) drawn with a one-triangle call under a camera
    // of `scale`, and `others` drawn with two-triangle calls; gives the transforms' indices.
    auto fill = [&](float scale, uint32_t pointTriangles, const std::vector<Float4x4>& others) {
        WorkloadBuilder b = next();
        const uint32_t x = b.addView(translation(0, 0, -5), perspective(scale, scale));
        b.addPair();
        b.addProjection(Projection::TypePerspective, x);
        std::vector<uint32_t> indices{b.addWorld(translation(1, 0, 0), group(automatic))};
        b.addDrawCall(indices[0], indices[0], pointTriangles);
        for (const Float4x4& m : others) {
            indices.push_back(b.addWorld(m, group(automatic)));
            b.addDrawCall(indices.back(), indices.back(), 2);
        }
        return indices;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "current camera scale " << c.scale);
        // The previous frame is matched with one before it, which weighs its point (the
        // one-triangle calls pair) under the previous camera and keeps that side.
        fill(1.0f, 1, {});
        advance(false);
        const std::vector<uint32_t> previous = fill(1.0f, 1, {translation(3, 0, 0), translation(1, 0, 2)});
        advance();
        const uint32_t point = fill(c.scale, 2, {})[0];
        advance();
        ASSERT_TRUE(record().worldStates[point].matched);
        EXPECT_EQ(record().worldStates[point].previousIndex, previous[1 + c.partner]);
    }
}

// A row too small to square (its length rounds to 0) gives unit lanes of infinity, a rotation
// part of minus infinity against a row of positive lanes, and so the nearest distance of all:
// the search must weigh such a transform wherever it lies, not skip it as too far away. Ten
// candidates in one set, enough to be searched; the tiny one far along the widest axis.
TEST_F(GameFrames, ATransformWithARowTooSmallToNormaliseIsWeighedWhereverItLies) {
    const float third = 1.0f / std::sqrt(3.0f);
    for (int row = 0; row < 3; row++) {
        SCOPED_TRACE(testing::Message() << "tiny row " << row);
        auto with = [&](Float4x4 m, float value) {
            m.r[row] = Float4(value, value, value, 0.0f);
            return m;
        };
        // Fills the next slot; gives the transforms' indices.
        auto fill = [&](const std::vector<Float4x4>& transforms) {
            WorkloadBuilder b = next();
            addCamera(b);
            std::vector<uint32_t> indices;
            for (const Float4x4& m : transforms) {
                indices.push_back(b.addWorld(m, group(automatic)));
                b.addDrawCall(indices.back(), indices.back(), 2);
            }
            return indices;
        };
        std::vector<Float4x4> candidates;
        for (int i = 0; i < 9; i++) candidates.push_back(with(translation(0.1f * float(i), 0, 0), third));
        candidates.push_back(with(translation(1000, 0, 0), 1e-30f));
        const uint32_t tiny = fill(candidates).back();
        advance(false);
        const uint32_t c = fill({with(translation(0, 0, 0), third)})[0];
        advance();
        const ExpectedMatch expected = modelMatch(currentWorkload(), slot(previous().workloadIds[0]), nullptr);
        ASSERT_EQ(expected.worldPartner.at(c), int64_t{tiny});
        ASSERT_TRUE(record().worldStates[c].matched);
        EXPECT_EQ(record().worldStates[c].previousIndex, tiny);
    }
}

// Pairs write the vertex deltas of their current transform's range in the order they are
// taken, nearest first. Where vertex starts out of order make two ranges overlap, the shared
// vertices keep the farther pair's deltas; where they do not, each range has its own pair's
// (none for a range of another length than its partner's).
TEST_F(GameFrames, OverlappingVertexRangesKeepTheDeltasOfTheLastPairTaken) {
    const struct {
        bool overlap;
        float deltas[6];  // x of each current vertex
    } cases[] = {{true, {-1, -1, -1, -1, -5, -5}}, {false, {-1, -1, -1, -1, 0, 0}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.overlap ? "starts out of order" : "starts in order");
        MatrixGroup g = group(automatic);
        g.vertices = 1;
        // The previous frame: the farther partner (one unit off, four vertices at x = 1) with
        // one key, the nearer one (in place, four vertices at x = 5) with another.
        WorkloadBuilder before = next();
        addCamera(before);
        const uint32_t far = before.addWorld(translation(1, 0, 0), g, 4, {1, 0, 0});
        before.addDrawCall(far, far, 1);
        const uint32_t near = before.addWorld(translation(10, 0, 0), g, 4, {5, 0, 0});
        before.addDrawCall(near, near, 3);
        advance(false);
        // The current frame, all vertices at x = 0: transform a over vertices [0, 4), b over
        // none, c over [4, 6), or over [2, 6) when its start is moved back before b's.
        WorkloadBuilder b = next();
        addCamera(b);
        const uint32_t a = b.addWorld(translation(0, 0, 0), g, 4, {0, 0, 0});
        b.addDrawCall(a, a, 1);
        b.addWorld(translation(5, 0, 0), g);
        const uint32_t last = b.addWorld(translation(10, 0, 0), g, 2, {0, 0, 0});
        b.addDrawCall(last, last, 3);
        if (c.overlap) b.w.worldVertexStarts.back() = 2;
        advance();
        ASSERT_TRUE(record().worldStates[a].matched);
        ASSERT_TRUE(record().worldStates[last].matched);
        const auto& deltas = currentWorkload().positionDeltas;
        ASSERT_EQ(deltas.size(), 18u);
        for (uint32_t v = 0; v < 6; v++) EXPECT_EQ(deltas[v * 3], c.deltas[v]) << "vertex " << v;
    }
}

// Every matched transform's newest split is the split of its own transform and the one before
// it that of its partner, bit for bit, frame after frame: while it stands still (the split of
// the frame before is its own too), after a step of one last bit, after only the sign of a
// zero changed, after trading places with the other transform, and around a frame whose group
// splits nothing.
TEST_F(GameFrames, EachMatchedTransformHoldsTheSplitsOfItsOwnAndItsPartnersTransform) {
    Float4x4 a = rotationY(0.3f) * translation(1.0f, 2.0f, 3.0f);
    a.r[0].y = 0.0f;
    Float4x4 nudged = a;
    nudged.r[3].x = std::nextafter(a.r[3].x, 10.0f);
    Float4x4 negativeZero = nudged;
    negativeZero.r[0].y = -0.0f;
    const Float4x4 b = rotationY(1.1f) * translation(1.5f, 2.0f, 3.0f);
    const struct {
        Float4x4 first, second;
        uint8_t mode;
    } frames[] = {{a, b, 1},       {a, b, 1}, {a, b, 1}, {nudged, b, 1}, {negativeZero, b, 1},
                  {b, negativeZero, 1}, {b, negativeZero, 0}, {b, negativeZero, 1}, {b, negativeZero, 1}};
    const auto split = [](const Workload& w, uint32_t t) { return DecomposedTransform(asFloat4x4(w.worldTransforms[t])); };
    const auto same = [](const DecomposedTransform& got, const DecomposedTransform& expected) {
        return sameBits(got.rotation, expected.rotation) && sameBits(got.scale, expected.scale) &&
               sameBits(got.skew, expected.skew) && sameBits(got.translation, expected.translation) &&
               sameBits(got.perspective, expected.perspective) && got.flipped == expected.flipped &&
               got.valid == expected.valid;
    };
    for (size_t f = 0; f < std::size(frames); f++) {
        WorkloadBuilder builder = next();
        addCamera(builder);
        MatrixGroup g = group(automatic);
        g.mode = frames[f].mode;
        // The pair three times over, far apart: the splits of one frame's matches are taken
        // four at a time, the last two alone.
        std::vector<uint32_t> transforms;
        for (int copy = 0; copy < 3; copy++) {
            for (Float4x4 m : {frames[f].first, frames[f].second}) {
                m.r[3].z += 10.0f * float(copy);
                transforms.push_back(builder.addWorld(m, g));
                builder.addDrawCall(transforms.back(), transforms.back());
            }
        }
        advance();
        if (f == 0) continue;
        SCOPED_TRACE(testing::Message() << "frame " << f);
        const Workload& before = slot(previous().workloadIds[0]);
        for (const uint32_t c : transforms) {
            const TransformMatch& match = record().worldStates[c];
            ASSERT_TRUE(match.matched);
            const TransformInterpolationState& state = match.state;
            EXPECT_EQ(state.decomposed, frames[f].mode != 0);
            EXPECT_TRUE(same(state.slots[state.newest], frames[f].mode != 0 ? split(currentWorkload(), c) : DecomposedTransform()))
                << "transform " << c;
            // From the third frame on the older split is the history's newest one.
            if (f >= 2 && frames[f - 1].mode != 0) {
                EXPECT_TRUE(same(state.slots[state.newest ^ 1], split(before, match.previousIndex))) << "transform " << c;
            }
        }
    }
}

}  // namespace
