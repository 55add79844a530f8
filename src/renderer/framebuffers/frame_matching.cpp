// Pairing the transforms, tiles, look-at records and vertices of one game frame with those
// they continue in the previous game frame.
#include <xxhash.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <optional>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/fixed_rect.h"
#include "framebuffers/game_frame.h"
#include "framebuffers/game_frame_access.h"
#include "gpu/buffer_uploader.h"

namespace Prism {

namespace {

constexpr uint32_t noGroup = 0;
constexpr uint32_t automaticGroup = 0xFFFFFFFFu;
constexpr float largestFloat = 3.4028235e38f;

// Bits of the value stored with each draw-call key.
constexpr uint64_t memberMask = 0x3FF;
constexpr uint32_t callShift = 10;
constexpr uint64_t callMask = 0xFFFFF;
constexpr uint64_t orderMatchable = 1ull << 30;
constexpr uint64_t tileMatchable = 1ull << 31;
constexpr uint64_t tileNeedsSameTexture = 1ull << 32;

struct DeltaFlags {
    bool positions = false;
    bool texcoords = false;
    bool any() const { return positions || texcoords; }
};

struct Candidate {
    uint32_t current;
    uint32_t previous;
    float distance;
};

// Draw-call keys with their references, gathered in order and then ordered by key, equal
// keys staying in the order they came: what a multimap gives, without a node per entry.
struct KeyMap {
    using Entry = std::pair<uint64_t, uint64_t>;
    std::vector<Entry> items;
    std::vector<Entry> spare;
    void clear() { items.clear(); }
    void emplace(uint64_t key, uint64_t ref) { items.emplace_back(key, ref); }
    void finish() {
        if (items.size() < 2) return;
        // A radix sort of the keys a byte at a time from the lowest: stable like the stable
        // sort, in a few passes over lists of hundreds of calls.
        spare.resize(items.size());
        for (uint32_t shift = 0; shift < 64; shift += 8) {
            uint32_t counts[256] = {};
            for (const Entry& e : items) counts[(e.first >> shift) & 0xFF]++;
            if (counts[(items[0].first >> shift) & 0xFF] == items.size()) continue;  // one digit: nothing moves
            uint32_t sum = 0;
            for (uint32_t& c : counts) {
                const uint32_t k = c;
                c = sum;
                sum += k;
            }
            for (const Entry& e : items) spare[counts[(e.first >> shift) & 0xFF]++] = e;
            items.swap(spare);
        }
    }
    auto begin() const { return items.begin(); }
    auto end() const { return items.end(); }
    std::pair<std::vector<Entry>::const_iterator, std::vector<Entry>::const_iterator> equal_range(uint64_t key) const {
        const auto first = std::lower_bound(items.begin(), items.end(), key, [](const Entry& e, uint64_t k) { return e.first < k; });
        auto last = first;
        while (last != items.end() && last->first == key) ++last;
        return {first, last};
    }
};
// (current index, previous index) pairs, gathered in any order and then sorted by the first
// index and then the second with duplicates dropped: an ordered set built in one pass.
struct PairSet {
    using Pair = std::pair<uint32_t, uint32_t>;
    std::vector<Pair> items;
    std::vector<uint32_t> starts;  // counting-sort scratch
    std::vector<Pair> sorted;
    void clear() { items.clear(); }
    void emplace(uint32_t current, uint32_t previous) { items.emplace_back(current, previous); }
    void finish() {
        // Draw calls in key order mostly give their pairs in order already.
        if (!std::is_sorted(items.begin(), items.end())) sortItems();
        items.erase(std::unique(items.begin(), items.end()), items.end());
    }
    auto begin() const { return items.begin(); }
    auto end() const { return items.end(); }

private:
    // The first indices are transform, tile or record indices, dense and bounded by the
    // workload's lists: a counting sort by the first index, then each (short) run of equal
    // first indices by the second. The order is the same as a full sort's; indices spread far
    // wider than the pairs go the comparison way.
    void sortItems() {
        uint32_t largest = 0;
        for (const Pair& pair : items) largest = std::max(largest, pair.first);
        if (size_t{largest} > 4 * items.size() + 4096) {
            std::sort(items.begin(), items.end());
            return;
        }
        starts.assign(size_t{largest} + 2, 0);
        for (const Pair& pair : items) starts[pair.first + 1]++;
        for (size_t i = 1; i < starts.size(); i++) starts[i] += starts[i - 1];
        sorted.resize(items.size());
        for (const Pair& pair : items) sorted[starts[pair.first]++] = pair;
        // starts[i] is now the end of first index i's run.
        uint32_t runStart = 0;
        for (size_t i = 0; i + 1 < starts.size(); i++) {
            const uint32_t runEnd = starts[i];
            if (runEnd - runStart > 1) std::sort(sorted.begin() + runStart, sorted.begin() + runEnd);
            runStart = runEnd;
        }
        items.swap(sorted);
    }
};

// Sorts `items` by a float each holds, ascending with NaN last, equal ones keeping their
// order (a stable sort with that order): a radix sort of the floats' bits, ordered as
// unsigned numbers.
template <typename T, typename Distance>
void sortByDistance(std::vector<T>& items, std::vector<T>& spare, std::vector<uint32_t>& keys, std::vector<uint32_t>& spareKeys,
                    Distance distanceOf) {
    const size_t n = items.size();
    keys.resize(n);
    for (size_t i = 0; i < n; i++) {
        // Adding zero makes -0 +0, which compares equal to it.
        const float d = distanceOf(items[i]) + 0.0f;
        uint32_t bits;
        std::memcpy(&bits, &d, 4);
        keys[i] = d != d ? 0xFFFFFFFFu : (bits >> 31) ? ~bits : bits | (1u << 31);
    }
    spare.resize(n);
    spareKeys.resize(n);
    constexpr uint32_t digitBits = 8, buckets = 1u << digitBits;
    uint32_t counts[buckets];
    for (uint32_t shift = 0; shift < 32; shift += digitBits) {
        std::fill(std::begin(counts), std::end(counts), 0u);
        for (size_t i = 0; i < n; i++) counts[(keys[i] >> shift) & (buckets - 1)]++;
        if (*std::max_element(std::begin(counts), std::end(counts)) == n) continue;  // one digit: nothing moves
        uint32_t sum = 0;
        for (uint32_t& c : counts) {
            const uint32_t k = c;
            c = sum;
            sum += k;
        }
        for (size_t i = 0; i < n; i++) {
            const uint32_t at = counts[(keys[i] >> shift) & (buckets - 1)]++;
            spare[at] = items[i];
            spareKeys[at] = keys[i];
        }
        items.swap(spare);
        keys.swap(spareKeys);
    }
}

// Scratch of the matching, one set per thread, cleared (never freed) before each use.
struct MatchScratch {
    std::array<std::optional<DeltaFlags>, GameFrame::workloadSlotCount> pendingDeltaUploads;
    std::vector<Candidate> groupCandidates;
    std::vector<Candidate> worldCandidates;
    std::vector<bool> usedCurrentGroups;
    std::vector<bool> usedPreviousGroups;
    KeyMap currentKeys;
    KeyMap previousKeys;
    PairSet worldPairs;
    PairSet tilePairs;
    PairSet lookAtPairs;
    std::vector<BufferUpload> uploads;
    std::vector<Candidate> spareCandidates;
    std::vector<uint32_t> keys;
    std::vector<uint32_t> spareKeys;
};

MatchScratch& scratch() {
    thread_local MatchScratch s;
    return s;
}

void addPending(uint32_t workloadId, DeltaFlags flags) {
    std::optional<DeltaFlags>& entry = scratch().pendingDeltaUploads[workloadId];
    if (!entry) entry = DeltaFlags{};
    entry->positions = entry->positions || flags.positions;
    entry->texcoords = entry->texcoords || flags.texcoords;
}

bool isOrderMatched(const MatrixGroup& g) {
    return g.id == automaticGroup || (g.id != noGroup && g.order == 1);
}

// Group hash and flags of a draw call's world transforms.
struct RangeSummary {
    uint32_t hash = 0;
    uint64_t flags = 0;
};

RangeSummary summarizeRange(const Workload& workload, const DrawCall& call) {
    RangeSummary s;
    const uint32_t first = call.firstWorldTransform();
    const uint32_t last = call.lastWorldTransform();
    for (uint32_t k = first; k <= last && last >= first; k++) {
        const MatrixGroup& g = worldGroupOf(workload, k);
        s.hash = (s.hash * 33u) ^ g.id;
        if (isOrderMatched(g)) s.flags |= orderMatchable;
        if (g.tile != 0) s.flags |= tileMatchable;
        if (g.tile == 2) s.flags |= tileNeedsSameTexture;
    }
    return s;
}

uint64_t keyOf(const DrawCall& call, uint32_t groupHash) {
    uint8_t record[28];
    const uint64_t combine = call.combine;
    const uint64_t otherMode = call.otherMode;
    const uint32_t words[3] = {call.geometryMode, call.triangleCount, groupHash};
    std::memcpy(record, &combine, 8);
    std::memcpy(record + 8, &otherMode, 8);
    std::memcpy(record + 16, words, 12);
    return XXH3_64bits(record, sizeof(record));
}

void collectDrawCallKeys(uint32_t memberIndex, const Workload& workload, const Projection& projection, KeyMap& keys) {
    for (uint32_t e = 0; e < projection.drawCallCount; e++) {
        const DrawCall& call = projection.drawCalls[e];
        const RangeSummary s = summarizeRange(workload, call);
        const uint64_t ref = (memberIndex & memberMask) | ((uint64_t{e} & callMask) << callShift) | s.flags;
        keys.emplace(keyOf(call, s.hash), ref);  // after any equal keys
    }
}

const DrawCall& drawCallOf(WorkloadSlots workloads, const ProjectionGroup& group, uint64_t ref) {
    const ProjectionRef& member = group[(ref & memberMask) % group.size()];
    return projectionOf(workloads, member).drawCalls[(ref >> callShift) & callMask];
}

// Of the upper 3x3: the cross and dot products read only the x, y and z lanes.
float determinant3(const Float4x4& m) { return dot3(m.r[0], cross3(m.r[1], m.r[2])); }

// A row's x, y and z over their length (the w lane is read by nothing after).
Float4 unitRow(const Float4& row) {
    const float length = std::sqrt((row.y * row.y + row.x * row.x) + row.z * row.z);
    return row / length;
}


Float4 projectPoint(const Float4& point, const Float4x4& viewProj) {
    const Float4 p = point * viewProj;
    return std::fabs(p.w) < 1e-6f ? p : p / p.w;
}

Float4 direction(const float3& v) { return Float4(v.x, v.y, v.z, 0.0f); }

// Whether two runs of `count` vertices hold the same bytes.
bool sameFloats(const std::vector<float>& a, uint32_t aBegin, const std::vector<float>& b, uint32_t bBegin, uint32_t count,
                uint32_t perVertex) {
    return count == 0 || std::memcmp(a.data() + size_t{aBegin} * perVertex, b.data() + size_t{bBegin} * perVertex,
                       size_t{count} * perVertex * sizeof(float)) == 0;
}

// Wrap-aware change of one texture coordinate: a step longer than half the wrap period is
// taken the short way round.
float wrappedDelta(float delta, float wrap) {
    if (std::fabs(delta) > 0.5f * wrap) delta -= static_cast<float>(roundToInt32(delta / wrap)) * wrap;
    return delta;
}

// Pairs world transform c of `current` with p of `previous` and writes the vertex deltas of
// its range.
void matchWorldTransform(Workload& current, const Workload& previous, WorkloadInterpolation& w,
                         const WorkloadInterpolation* pw, uint32_t c, uint32_t p, DeltaFlags& flags) {
    const MatrixGroup& g = worldGroupOf(current, c);
    TransformMatch& match = w.worldStates[c];
    if (pw != nullptr && p < pw->worldStates.size()) match.state = pw->worldStates[p].state;
    const Float4x4 prev = asFloat4x4(previous.worldTransforms[p]);
    const Float4x4 cur = asFloat4x4(current.worldTransforms[c]);
    match.state.updateTranslationMode(prev, cur, g.position);
    match.state.updateRotationModes(g.rotation, g.scale, g.skew);
    match.state.updatePerspectiveMode(g.perspective);
    match.state.pushTransform(cur, g.mode != 0);
    match.previousIndex = p;
    match.matched = true;
    w.usedPreviousWorld[p] = true;

    VertexRange cr = worldVertexRange(current, c);
    VertexRange pr = worldVertexRange(previous, p);
    // Ranges past the recorded positions are cut to what exists.
    cr.end = std::min<uint32_t>(cr.end, static_cast<uint32_t>(current.positions.size() / 3));
    cr.begin = std::min(cr.begin, cr.end);
    pr.end = std::min<uint32_t>(pr.end, static_cast<uint32_t>(previous.positions.size() / 3));
    pr.begin = std::min(pr.begin, pr.end);
    const uint32_t nc = cr.size();
    const uint32_t np = pr.size();
    if (nc != np) return;

    bool positionsSame = true;
    if (g.vertices != 0 || g.texcoords == 2) {
        positionsSame = sameFloats(current.positions, cr.begin, previous.positions, pr.begin, nc, 3);
    }
    if (g.vertices != 0 && !positionsSame) {
        if (current.positionDeltas.size() < size_t{cr.end} * 3) current.positionDeltas.resize(size_t{cr.end} * 3);
        float* __restrict out = current.positionDeltas.data() + size_t{cr.begin} * 3;
        const float* __restrict now = current.positions.data() + size_t{cr.begin} * 3;
        const float* __restrict before = previous.positions.data() + size_t{pr.begin} * 3;
        const size_t n = size_t{nc} * 3;
        size_t i = 0;
#if defined(__SSE2__)
        for (; i + 4 <= n; i += 4) _mm_storeu_ps(out + i, _mm_sub_ps(_mm_loadu_ps(now + i), _mm_loadu_ps(before + i)));
#endif
        for (; i < n; i++) out[i] = now[i] - before[i];
        flags.positions = true;
    }

    if (g.texcoords == 0) return;
    flags.texcoords = true;
    if (nc == 0 || (g.texcoords == 2 && !positionsSame)) return;
    if (current.texcoords.size() < size_t{cr.end} * 2 || previous.texcoords.size() < size_t{pr.end} * 2) return;
    if (sameFloats(current.texcoords, cr.begin, previous.texcoords, pr.begin, nc, 2)) return;
    if (current.texcoordDeltas.size() < size_t{cr.end} * 2) current.texcoordDeltas.resize(size_t{cr.end} * 2);
    const float wrapS = current.texcoordWrap.x;
    const float wrapT = current.texcoordWrap.y;
    uint32_t v = 0;
    const float* now = current.texcoords.data() + size_t{cr.begin} * 2;
    const float* before = previous.texcoords.data() + size_t{pr.begin} * 2;
    float* out = current.texcoordDeltas.data() + size_t{cr.begin} * 2;
#if defined(__SSE2__)
    // Two vertices at a time; a pair with a step longer than half a wrap period goes the
    // scalar way. A zero period (either sign) takes nothing off any step: the whole number of
    // periods is times zero.
    const __m128 half = _mm_setr_ps(0.5f * wrapS, 0.5f * wrapT, 0.5f * wrapS, 0.5f * wrapT);
    const __m128 wraps = _mm_cmpneq_ps(_mm_setr_ps(wrapS, wrapT, wrapS, wrapT), _mm_setzero_ps());
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    for (; v + 2 <= nc; v += 2) {
        const __m128 delta = _mm_sub_ps(_mm_loadu_ps(now + 2 * v), _mm_loadu_ps(before + 2 * v));
        if (_mm_movemask_ps(_mm_and_ps(_mm_cmpgt_ps(_mm_and_ps(delta, magnitude), half), wraps)) == 0) {
            _mm_storeu_ps(out + 2 * v, delta);
            continue;
        }
        for (uint32_t k = 2 * v; k < 2 * v + 4; k += 2) {
            out[k] = wrappedDelta(now[k] - before[k], wrapS);
            out[k + 1] = wrappedDelta(now[k + 1] - before[k + 1], wrapT);
        }
    }
#endif
    for (; v < nc; v++) {
        out[2 * v] = wrappedDelta(now[2 * v] - before[2 * v], wrapS);
        out[2 * v + 1] = wrappedDelta(now[2 * v + 1] - before[2 * v + 1], wrapT);
    }
}

const WorkloadInterpolation* historyOf(const GameFrame& previous, uint32_t workloadId) {
    if (!previous.matched || workloadId >= previous.workloadInterpolations.size()) return nullptr;
    const WorkloadInterpolation& record = previous.workloadInterpolations[workloadId];
    return record.valid ? &record : nullptr;
}

uint32_t lookAtIndexOf(const Workload& workload, const DrawCall& call, bool& found) {
    found = false;
    if (call.stateIndex >= workload.stateLookAtIndices.size()) return 0;
    const uint32_t slot = workload.stateLookAtIndices[call.stateIndex];
    if (slot >= workload.lookAtSlots.size()) return 0;
    found = true;
    return workload.lookAtSlots[slot] >> 2;
}

float tileCoordinate(const RDPTile& t, int k) { return t.*tileCoordinates[k]; }

bool sameTileLayout(const RDPTile& a, const RDPTile& b) {
    return a.fmt == b.fmt && a.siz == b.siz && a.stride == b.stride && a.masks == b.masks && a.maskt == b.maskt &&
           a.cms == b.cms && a.cmt == b.cmt && a.shifts == b.shifts && a.shiftt == b.shiftt;
}

// Follows a tile's texture scrolling from `previous` to `current`.
void matchTile(TileInterpolation& s, const RDPTile& current, const RDPTile& previous, bool& moved) {
    int32_t kc[4], lc[4];
    Float4 diff;
    for (int k = 0; k < 4; k++) {
        kc[k] = roundToInt32(tileCoordinate(current, k));
        lc[k] = roundToInt32(tileCoordinate(previous, k) + s.offset[k]);
        diff[k] = tileCoordinate(current, k) - tileCoordinate(previous, k);
    }
    const Float4 offsetsBefore = s.offset;
    for (int k = 0; k < 4; k++) {
        const bool isS = (k & 1) == 0;
        const int32_t wrap = isS ? current.masks : current.maskt;
        const int32_t clamp = isS ? current.cms : current.cmt;
        bool same = false;
        if (clamp == 0) {
            // Quarter texels; the magnitude of the period, so that the remainders are never negative.
            const int64_t period = std::abs(int64_t{wrap} * 4);
            if (period == 0) {
                same = kc[k] == lc[k];
            } else {
                same = ((kc[k] % period) + period) % period == ((lc[k] % period) + period) % period;
            }
        }
        s.base[k] = tileCoordinate(current, k) - offsetsBefore[k];
        // A NaN step passes as well: it cannot be told from a scroll.
        if (!same && !(std::fabs(diff[k]) >= 2.0f * static_cast<float>(wrap))) s.offset[k] = diff[k];
        if (diff[k] != 0.0f) moved = true;
    }
    s.valid = true;
}

void matchGroupLists(GameFrame& current, WorkloadSlots workloads, const GameFrame& previous,
                     const std::vector<ProjectionGroup>& currentGroups, const std::vector<ProjectionGroup>& previousGroups,
                     FrameMatchResult& result) {
    MatchScratch& s = scratch();
    s.groupCandidates.clear();
    for (uint32_t i = 0; i < currentGroups.size(); i++) {
        const ProjectionRef& c = currentGroups[i].front();
        const Workload& cw = workloads[c.workloadId];
        const uint32_t cx = projectionOf(workloads, c).index;
        for (uint32_t j = 0; j < previousGroups.size(); j++) {
            const ProjectionRef& p = previousGroups[j].front();
            const Workload& pw = workloads[p.workloadId];
            const uint32_t px = projectionOf(workloads, p).index;
            const float distance =
                matrixDistance(asFloat4x4(cw.projTransforms[cx]), asFloat4x4(pw.projTransforms[px])) +
                matrixDistance(asFloat4x4(cw.viewTransforms[cx]), asFloat4x4(pw.viewTransforms[px]));
            s.groupCandidates.push_back({i, j, distance});
        }
    }
    s.usedCurrentGroups.assign(currentGroups.size(), false);
    s.usedPreviousGroups.assign(previousGroups.size(), false);
    sortByDistance(s.groupCandidates, s.spareCandidates, s.keys, s.spareKeys, [](const Candidate& c) { return c.distance; });
    for (size_t n = 0; n < s.groupCandidates.size(); n++) {
        const Candidate c = s.groupCandidates[n];
        if (s.usedCurrentGroups[c.current] || s.usedPreviousGroups[c.previous]) continue;
        current.matchGroups(workloads, previous, currentGroups[c.current], previousGroups[c.previous], result);
        s.usedCurrentGroups[c.current] = true;
        s.usedPreviousGroups[c.previous] = true;
    }
}

}  // namespace

uint64_t drawCallKey(const Workload& workload, const DrawCall& drawCall) {
    return keyOf(drawCall, summarizeRange(workload, drawCall).hash);
}

void collectGroupedTransforms(Workload& workload) {
    workload.groupIdMap.clear();
    workload.ungroupedTransforms.clear();
    const uint32_t count = static_cast<uint32_t>(workload.worldTransforms.size());
    for (uint32_t t = 0; t < count; t++) {
        const MatrixGroup& g = worldGroupOf(workload, t);
        if (g.id == automaticGroup) continue;
        if (g.id == noGroup) {
            workload.ungroupedTransforms.push_back(t);
        } else if (g.order == 0) {
            workload.groupIdMap.emplace(g.id, t);  // a reused id keeps its first transform
        }
    }
}

WorldTransformDistance worldTransformDistance(const Float4x4& current, const Float4x4& currentViewProj,
                                              const Float4x4& previous, const Float4x4& previousViewProj,
                                              const TransformInterpolationState* previousState) {
    WorldTransformDistance d;
    // A mirrored transform (or a NaN determinant) is no continuation of the other.
    if (!(determinant3(previous) * determinant3(current) >= 0.0f)) return d;
    Float4 advanced = previous.r[3];
    if (previousState != nullptr) advanced = withXYZ(advanced, advanced + previousState->lastTranslationStep);
    d.translation = length3(current.r[3] - advanced);
    // The rows of both upper 3x3s normalised, compared row by row.
    float rotation = 0.0f;
    for (int row = 2; row >= 0; row--) rotation += 1.0f - dot3(unitRow(current.r[row]), unitRow(previous.r[row]));
    d.rotation = rotation;
    d.screen = length3(projectPoint(current.r[3], currentViewProj) - projectPoint(previous.r[3], previousViewProj));
    d.valid = true;
    return d;
}

FrameMatchResult GameFrame::matchPrevious(RenderWorker* worker, WorkloadSlots workloads, const GameFrame& previous,
                                          BufferUploader& uploader) {
    MatchScratch& s = scratch();
    FrameMatchResult result;
    matched = true;
    for (std::optional<DeltaFlags>& entry : s.pendingDeltaUploads) entry.reset();

    const size_t pairs = std::min(workloadIds.size(), previous.workloadIds.size());
    for (size_t i = 0; i < pairs; i++) {
        const uint32_t currentId = workloadIds[i];
        const uint32_t previousId = previous.workloadIds[i];
        Workload& c = workloads[currentId];
        const Workload& p = workloads[previousId];
        WorkloadInterpolation& w = workloadInterpolations[currentId];
        w.previousWorkloadId = previousId;
        w.valid = true;
        w.viewStates.assign(c.viewProjTransforms.size(), TransformMatch());
        w.worldStates.assign(c.worldTransforms.size(), TransformMatch());
        w.tileStates.assign(c.rdpTiles.size(), TileInterpolation());
        w.lookAtStates.assign(c.lookAts.size(), LookAtInterpolation());
        w.usedPreviousWorld.assign(p.worldTransforms.size(), false);
        w.usedPreviousTiles.assign(p.rdpTiles.size(), false);
        w.usedPreviousLookAts.assign(p.lookAts.size(), false);
        collectGroupedTransforms(c);
        const WorkloadInterpolation* pw = historyOf(previous, previousId);

        // Transforms the game named pair by id first, so that they win over every draw-call match.
        DeltaFlags flags;
        auto a = c.groupIdMap.begin();
        auto b = p.groupIdMap.begin();
        while (a != c.groupIdMap.end() && b != p.groupIdMap.end()) {
            if (a->first < b->first) {
                ++a;
            } else if (b->first < a->first) {
                ++b;
            } else {
                if (a->second < c.worldTransforms.size() && b->second < p.worldTransforms.size()) {
                    matchWorldTransform(c, p, w, pw, a->second, b->second, flags);
                }
                ++a;
                ++b;
            }
        }
        if (flags.any()) addPending(currentId, flags);
    }

    matchGroupLists(*this, workloads, previous, kind1Groups, previous.kind1Groups, result);
    matchGroupLists(*this, workloads, previous, kind2Groups, previous.kind2Groups, result);

    s.uploads.clear();
    for (uint32_t id = 0; id < workloadSlotCount; id++) {
        const std::optional<DeltaFlags>& entry = s.pendingDeltaUploads[id];
        if (!entry) continue;
        Workload& workload = workloads[id];
        auto add = [&](const std::vector<float>& data, uint32_t slot) {
            BufferUpload u;
            u.data = data.data();
            u.begin = 0;
            u.end = data.size();
            u.stride = sizeof(float);
            u.bufferFlags = rhi::RenderBufferFlag::FORMATTED;
            u.formats = {uint32_t(rhi::RenderFormat::R32_FLOAT)};
            u.target = &workload.drawBuffers[slot];
            s.uploads.push_back(std::move(u));
        };
        if (entry->positions) add(workload.positionDeltas, Workload::SlotPositionDeltas);
        if (entry->texcoords) add(workload.texcoordDeltas, Workload::SlotTexcoordDeltas);
    }
    // The entries of the map mark workloads whose deltas changed; none means nothing to send.
    bool any = false;
    for (const std::optional<DeltaFlags>& entry : s.pendingDeltaUploads) any = any || entry.has_value();
    if (any) {
        uploader.submit(worker, s.uploads);
        result.deltasUploaded = true;
    }
    return result;
}

void GameFrame::matchGroups(WorkloadSlots workloads, const GameFrame& previous, const ProjectionGroup& currentGroup,
                            const ProjectionGroup& previousGroup, FrameMatchResult& result) {
    if (currentGroup.empty() || previousGroup.empty()) return;
    MatchScratch& s = scratch();
    const ProjectionRef& cr = currentGroup.front();
    const ProjectionRef& pr = previousGroup.front();
    Workload& cw = workloads[cr.workloadId];
    const Workload& pwk = workloads[pr.workloadId];
    WorkloadInterpolation& w = workloadInterpolations[cr.workloadId];
    // A workload without a previous partner has no records to fill.
    if (!w.valid) return;
    const WorkloadInterpolation* pw = historyOf(previous, pr.workloadId);

    // View transforms: the members pair in order; a member whose transform is the one paired
    // before it takes the same match.
    s.currentKeys.clear();
    s.previousKeys.clear();
    std::optional<uint32_t> source;
    for (uint32_t k = 0; k < currentGroup.size(); k++) {
        const ProjectionRef& m = currentGroup[k];
        const Workload& mw = workloads[m.workloadId];
        const Projection& t = projectionOf(workloads, m);
        const uint32_t x = t.index;
        collectDrawCallKeys(k, mw, t, s.currentKeys);
        if (x >= w.viewStates.size()) continue;
        if (source) {
            w.viewStates[x] = w.viewStates[*source];
            continue;
        }
        if (k >= previousGroup.size()) continue;
        source = x;
        TransformMatch& match = w.viewStates[x];
        if (match.matched) continue;
        const ProjectionRef& pm = previousGroup[k];
        const Workload& pmw = workloads[pm.workloadId];
        const uint32_t px = projectionOf(workloads, pm).index;
        const MatrixGroup& g = viewGroupOf(mw, x);
        bool paired = false;
        uint8_t translation = g.position, rotation = g.rotation, scale = g.scale, skew = g.skew;
        bool decompose = g.mode != 0;
        if (g.id == automaticGroup) {
            paired = true;
            translation = rotation = scale = skew = InterpolationOn;
            decompose = false;
        } else if (g.id != noGroup) {
            paired = g.id == viewGroupOf(pmw, px).id;
        }
        if (!paired || px >= pmw.viewTransforms.size()) {
            match = TransformMatch();
            source.reset();
            continue;
        }
        const WorkloadInterpolation* history = historyOf(previous, pm.workloadId);
        if (history != nullptr && px < history->viewStates.size()) match.state = history->viewStates[px].state;
        const Float4x4 previousView = asFloat4x4(pmw.viewTransforms[px]);
        const Float4x4 currentView = asFloat4x4(mw.viewTransforms[x]);
        match.state.updateTranslationMode(previousView, currentView, translation);
        match.state.updateRotationModes(rotation, scale, skew);
        match.state.pushTransform(currentView, decompose);
        match.previousIndex = px;
        match.matched = true;
    }
    for (uint32_t k = 0; k < previousGroup.size(); k++) {
        const ProjectionRef& m = previousGroup[k];
        collectDrawCallKeys(k, workloads[m.workloadId], projectionOf(workloads, m), s.previousKeys);
    }

    s.currentKeys.finish();
    s.previousKeys.finish();
    // Draw calls with equal keys pair their transforms, tiles and look-at records.
    s.worldPairs.clear();
    s.tilePairs.clear();
    s.lookAtPairs.clear();
    for (const auto& [key, a] : s.currentKeys) {
        const auto range = s.previousKeys.equal_range(key);
        for (auto it = range.first; it != range.second; ++it) {
            const uint64_t b = it->second;
            const DrawCall& d = drawCallOf(workloads, currentGroup, a);
            const DrawCall& e = drawCallOf(workloads, previousGroup, b);
            if ((a & orderMatchable) && (b & orderMatchable) && d.lastWorldTransform() >= d.firstWorldTransform() &&
                d.lastWorldTransform() - d.firstWorldTransform() == e.lastWorldTransform() - e.firstWorldTransform() &&
                e.lastWorldTransform() >= e.firstWorldTransform()) {
                const uint32_t n = d.lastWorldTransform() - d.firstWorldTransform();
                for (uint32_t k = 0; k <= n; k++) {
                    const uint32_t c = d.firstWorldTransform() + k;
                    const uint32_t p = e.firstWorldTransform() + k;
                    if (c >= w.worldStates.size() || p >= w.usedPreviousWorld.size() ||
                        p >= pwk.worldTransforms.size()) {
                        continue;
                    }
                    const MatrixGroup& gc = worldGroupOf(cw, c);
                    const MatrixGroup& gp = worldGroupOf(pwk, p);
                    if (gc.id == gp.id && (gc.id == automaticGroup || (gc.id != noGroup && gc.order == 1))) {
                        s.worldPairs.emplace(c, p);
                    }
                }
            }
            if (d.tileCount == e.tileCount && d.tileCount != 0 && (a & tileMatchable) && (b & tileMatchable)) {
                const bool sameTexture = (a & tileNeedsSameTexture) && (b & tileNeedsSameTexture);
                for (uint32_t i = 0; i < d.tileCount; i++) {
                    const uint32_t c = d.tileIndex + i;
                    const uint32_t p = e.tileIndex + i;
                    if (c >= w.tileStates.size() || p >= w.usedPreviousTiles.size() || p >= pwk.rdpTiles.size()) {
                        continue;
                    }
                    if (sameTexture && (c >= cw.drawCallTiles.size() || p >= pwk.drawCallTiles.size() ||
                                        cw.drawCallTiles[c].textureHash != pwk.drawCallTiles[p].textureHash)) {
                        continue;
                    }
                    s.tilePairs.emplace(c, p);
                }
            }
            constexpr uint32_t lightingAndTexGen = GeometryLighting | GeometryTextureGen;
            if ((d.geometryMode & lightingAndTexGen) == lightingAndTexGen &&
                (e.geometryMode & lightingAndTexGen) == lightingAndTexGen) {
                bool foundC = false, foundP = false;
                const uint32_t c = lookAtIndexOf(cw, d, foundC);
                const uint32_t p = lookAtIndexOf(pwk, e, foundP);
                if (foundC && foundP) s.lookAtPairs.emplace(c, p);
            }
        }
    }

    s.worldPairs.finish();
    s.tilePairs.finish();
    s.lookAtPairs.finish();

    // World transforms, nearest first.
    s.worldCandidates.clear();
    const Float4x4 currentViewProj = asFloat4x4(cw.viewProjTransforms[projectionOf(workloads, cr).index]);
    const Float4x4 previousViewProj = asFloat4x4(pwk.viewProjTransforms[projectionOf(workloads, pr).index]);
    for (const auto& [c, p] : s.worldPairs) {
        const TransformInterpolationState* history =
            pw != nullptr && p < pw->worldStates.size() ? &pw->worldStates[p].state : nullptr;
        const WorldTransformDistance r = worldTransformDistance(
            asFloat4x4(cw.worldTransforms[c]), currentViewProj, asFloat4x4(pwk.worldTransforms[p]), previousViewProj, history);
        if (!r.valid) continue;
        float d = 0.0f;
        for (float part : {r.translation, r.rotation, r.screen}) {
            if (part < largestFloat) d += part;
        }
        s.worldCandidates.push_back({c, p, d});
    }
    sortByDistance(s.worldCandidates, s.spareCandidates, s.keys, s.spareKeys, [](const Candidate& c) { return c.distance; });
    DeltaFlags flags;
    for (const Candidate& candidate : s.worldCandidates) {
        if (w.worldStates[candidate.current].matched || w.usedPreviousWorld[candidate.previous]) continue;
        matchWorldTransform(cw, pwk, w, pw, candidate.current, candidate.previous, flags);
    }
    if (!s.worldCandidates.empty() && flags.any()) addPending(cr.workloadId, flags);

    // Tiles.
    for (const auto& [c, p] : s.tilePairs) {
        TileInterpolation& state = w.tileStates[c];
        if (state.valid || w.usedPreviousTiles[p]) continue;
        const RDPTile& k = cw.rdpTiles[c];
        const RDPTile& l = pwk.rdpTiles[p];
        if (!sameTileLayout(k, l)) continue;
        if (pw != nullptr && p < pw->tileStates.size()) state = pw->tileStates[p];
        matchTile(state, k, l, result.tilesMoved);
        w.usedPreviousTiles[p] = true;
    }

    // Look-at records.
    for (const auto& [c, p] : s.lookAtPairs) {
        if (c >= w.lookAtStates.size() || p >= w.usedPreviousLookAts.size() || p >= pwk.lookAts.size()) continue;
        LookAtInterpolation& state = w.lookAtStates[c];
        if (state.valid || w.usedPreviousLookAts[p]) continue;
        if (pw != nullptr && p < pw->lookAtStates.size()) state = pw->lookAtStates[p];
        state.valid = true;
        state.deltaX = direction(cw.lookAts[c].x) - direction(pwk.lookAts[p].x);
        state.deltaY = direction(cw.lookAts[c].y) - direction(pwk.lookAts[p].y);
        w.usedPreviousLookAts[p] = true;
        result.lookAtsMatched = true;
    }
}

}  // namespace Prism
