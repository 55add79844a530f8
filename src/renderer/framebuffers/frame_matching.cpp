// Pairing the transforms, tiles, look-at records and vertices of one game frame with those
// they continue in the previous game frame.
#include <xxhash.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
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

// Draw-call keys with their references, gathered in order.
struct KeyMap {
    using Entry = std::pair<uint64_t, uint64_t>;
    std::vector<Entry> items;
    void clear() { items.clear(); }
    void emplace(uint64_t key, uint64_t ref) { items.emplace_back(key, ref); }
};

// The references of both frames' draw calls in runs of equal keys, each run in the order the
// calls came: the current frame's keys numbered as they first come (through a small
// open-addressed table; the keys are hashes already), the previous frame's calls under the
// same numbers, those of keys the current frame lacks left out. Run r of the current frame is
// currentRefs[currentStarts[r], currentStarts[r + 1]), likewise of the previous one.
struct KeyRuns {
    std::vector<uint64_t> tableKeys;
    std::vector<uint32_t> tableRuns;  // run number + 1; 0 for an empty place
    std::vector<uint32_t> runOf;
    std::vector<uint32_t> currentStarts, previousStarts, places;
    std::vector<uint64_t> currentRefs, previousRefs;
    uint32_t runs = 0;

    void build(const std::vector<KeyMap::Entry>& current, const std::vector<KeyMap::Entry>& previous) {
        size_t size = 16;
        while (size < 2 * current.size()) size *= 2;
        const size_t mask = size - 1;
        tableKeys.assign(size, 0);
        tableRuns.assign(size, 0u);
        runs = 0;
        auto place = [&](uint64_t key) {
            size_t h = static_cast<size_t>(key ^ (key >> 32)) & mask;
            while (tableRuns[h] != 0 && tableKeys[h] != key) h = (h + 1) & mask;
            return h;
        };
        runOf.resize(current.size());
        for (size_t i = 0; i < current.size(); i++) {
            const size_t h = place(current[i].first);
            if (tableRuns[h] == 0) {
                tableKeys[h] = current[i].first;
                tableRuns[h] = ++runs;
            }
            runOf[i] = tableRuns[h] - 1;
        }
        lay(current, currentStarts, currentRefs);
        runOf.resize(previous.size());
        for (size_t i = 0; i < previous.size(); i++) runOf[i] = tableRuns[place(previous[i].first)] - 1;  // ~0u: none
        lay(previous, previousStarts, previousRefs);
    }

private:
    // Counts the entries of each run, then places them run by run in the order they came.
    void lay(const std::vector<KeyMap::Entry>& keys, std::vector<uint32_t>& starts, std::vector<uint64_t>& refs) {
        starts.assign(size_t{runs} + 1, 0u);
        for (size_t i = 0; i < keys.size(); i++) {
            if (runOf[i] < runs) starts[runOf[i] + 1]++;
        }
        for (uint32_t r = 0; r < runs; r++) starts[r + 1] += starts[r];
        places.assign(starts.begin(), starts.end() - 1);
        refs.resize(starts[runs]);
        for (size_t i = 0; i < keys.size(); i++) {
            if (runOf[i] < runs) refs[places[runOf[i]]++] = keys[i].second;
        }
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

// A distance as an unsigned number in the order of the matching: ascending, -0 as +0, NaN last.
uint32_t distanceKey(float distance) {
    // Adding zero makes -0 +0, which compares equal to it.
    const float d = distance + 0.0f;
    uint32_t bits;
    std::memcpy(&bits, &d, 4);
    return d != d ? 0xFFFFFFFFu : (bits >> 31) ? ~bits : bits | (1u << 31);
}

// Sorts `items` by a float each holds, ascending with NaN last, equal ones keeping their
// order (a stable sort with that order): a radix sort of the floats' bits, ordered as
// unsigned numbers.
template <typename T, typename Distance>
void sortByDistance(std::vector<T>& items, std::vector<T>& spare, std::vector<uint32_t>& keys, std::vector<uint32_t>& spareKeys,
                    Distance distanceOf) {
    const size_t n = items.size();
    keys.resize(n);
    for (size_t i = 0; i < n; i++) keys[i] = distanceKey(distanceOf(items[i]));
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

// What worldTransformDistance reads of one transform of a pair, worked out once per transform
// rather than once per pair: the same operations on the same values, so the same bits.
struct TransformSide {
    Float4 point;     // the translation; of a previous transform, advanced by its last step
    Float4 units[3];  // the rows of the upper 3x3 over their lengths
    Float4 screen;    // the translation projected
    float determinant = 0.0f;
    // Every value finite, the point within 1e15 and each unit row of a length near 1: then
    // the distance of a pair of regular sides is at least their points' distance less a little
    // (see minimumDistance).
    bool regular = false;
    // Each unit row of a length near 1: the part of `regular` that a step of the point leaves.
    bool unitRows = false;
};

// The lanes by name: a lane picked by a loop index goes through memory, and these run for
// every transform of both frames.
bool nearPoint(const Float4& point) {
    const auto near = [](float coordinate) { return std::fabs(coordinate) <= 1e15f; };
    return near(point.x) && near(point.y) && near(point.z);
}
bool unitRows(const Float4 (&units)[3]) {
    const auto unit = [](const Float4& u) {
        const float n = dot3(u, u);  // NaN for a NaN lane
        return n >= 0.99f && n <= 1.01f;
    };
    return unit(units[0]) && unit(units[1]) && unit(units[2]);
}

TransformSide currentSide(const Float4x4& m, const Float4x4& viewProj) {
    TransformSide t;
    t.determinant = determinant3(m);
    t.point = m.r[3];
    for (int row = 0; row < 3; row++) t.units[row] = unitRow(m.r[row]);
    t.screen = projectPoint(m.r[3], viewProj);
    t.unitRows = unitRows(t.units);
    t.regular = t.unitRows && nearPoint(t.point);
    return t;
}

// Moves a side's point by `step` (x, y and z).
void advance(TransformSide& t, const Float4& step) {
    t.point = withXYZ(t.point, t.point + step);
    t.regular = t.unitRows && nearPoint(t.point);
}

// A side of the previous frame: its point advanced by the transform's last step.
TransformSide advancedSide(TransformSide t, const TransformInterpolationState* state) {
    if (state != nullptr) advance(t, state->lastTranslationStep);
    return t;
}

TransformSide previousSide(const Float4x4& m, const Float4x4& viewProj, const TransformInterpolationState* state) {
    return advancedSide(currentSide(m, viewProj), state);
}

bool sameBits(const Float4x4& a, const Float4x4& b) {
    simd::V4i same = std::bit_cast<simd::V4i>(a.r[0]) == std::bit_cast<simd::V4i>(b.r[0]);
    for (int row = 1; row < 4; row++) same &= std::bit_cast<simd::V4i>(a.r[row]) == std::bit_cast<simd::V4i>(b.r[row]);
#if defined(__SSE2__)
    // Every lane's mask at once rather than each taken out.
    return _mm_movemask_epi8(std::bit_cast<__m128i>(same)) == 0xFFFF;
#else
    return (same[0] & same[1] & same[2] & same[3]) != 0;
#endif
}

// The sides worked out for one frame's transforms while it was the current frame, kept for
// the next matching, where it is the previous frame (and where the current frame's transform
// at the same index may be the same). A side is a function of the transform and of the
// view-projection alone, so a kept side whose transform and view-projection have the same bits
// now is the side worked out again.
struct KeptSides {
    struct Entry {
        Float4x4 transform;
        TransformSide side;
        uint64_t viewProj = 0;  // the id of the view-projection it was worked out with; 0 none
    };
    struct ViewProj {
        uint64_t id;
        Float4x4 matrix;
    };
    std::vector<Entry> entries;  // by transform index
    std::vector<ViewProj> viewProjs;

    // The id of `matrix` among the kept view-projections, 0 when there is none. Ids are never
    // given twice, so an entry of a forgotten one matches nothing.
    uint64_t find(const Float4x4& matrix) const {
        for (const ViewProj& v : viewProjs) {
            if (sameBits(v.matrix, matrix)) return v.id;
        }
        return 0;
    }
    uint64_t add(const Float4x4& matrix, uint64_t& nextId) {
        if (const uint64_t id = find(matrix)) return id;
        if (viewProjs.size() >= 16) viewProjs.clear();
        viewProjs.push_back({nextId, matrix});
        return nextId++;
    }
};

// `translation` is length3(current.point - previous.point), which the caller may have at hand.
WorldTransformDistance sideDistance(const TransformSide& current, const TransformSide& previous, float translation) {
    WorldTransformDistance d;
    // A mirrored transform (or a NaN determinant) is no continuation of the other.
    if (!(previous.determinant * current.determinant >= 0.0f)) return d;
    d.translation = translation;
    // The rows of both upper 3x3s normalised, compared row by row.
    float rotation = 0.0f;
    for (int row = 2; row >= 0; row--) rotation += 1.0f - dot3(current.units[row], previous.units[row]);
    d.rotation = rotation;
    d.screen = length3(current.screen - previous.screen);
    d.valid = true;
    return d;
}

WorldTransformDistance sideDistance(const TransformSide& current, const TransformSide& previous) {
    return sideDistance(current, previous, length3(current.point - previous.point));
}

// The one number the greedy pairing orders candidates by: the parts that are below the
// largest float, summed.
float summedDistance(const WorldTransformDistance& r) {
    float d = 0.0f;
    for (float part : {r.translation, r.rotation, r.screen}) {
        if (part < largestFloat) d += part;
    }
    return d;
}

// A bound under the summed distance of any pair of regular sides whose points lie `gap` or
// more apart (along any axis), or whose translation part is `gap`. The translation part is
// the points' distance to within a few parts in ten million, each of the three rotation terms
// is 1 less a dot product of two vectors of length below 1.005, so above -0.0101 each, the
// screen part is never negative, and rounding a sum never takes it below the rounded sum of
// smaller parts. The bound leaves a wide margin on all of these.
double minimumDistance(double gap) { return gap * (1.0 - 1e-5) - 0.05; }

// The world transforms of the current and the previous frame that draw calls of equal keys
// pair, and the greedy choice among those pairs, nearest first. Draw calls of one key pair
// every current one with every previous one, so the pairs of transforms come in sets of all
// with all: the transforms at one place of equally long ranges of the calls of one key, in
// one group id (a `Clique` here). The choice is the same as taking every pair in the order of
// (distance, current, previous) and skipping those of which a side is taken already, without
// weighing every pair: each current transform's nearest free candidate is found once and
// taken in that order, the few whose candidate went to another first search again (a heap
// keeps them in order), and the search skips, through a bound, the previous transforms too
// far away along one axis to come first.
struct WorldPairing {
    // One world transform of a run of equally long ranges: (range length, place, group id).
    struct Slot {
        uint32_t length, place, id, transform;
        bool operator<(const Slot& o) const {
            if (length != o.length) return length < o.length;
            if (place != o.place) return place < o.place;
            if (id != o.id) return id < o.id;
            return transform < o.transform;
        }
        bool sameSet(const Slot& o) const { return length == o.length && place == o.place && id == o.id; }
    };
    // Previous transforms [begin, sortedEnd) are regular and, when more than searchedSize,
    // sorted by their point's coordinate on `axis`; [sortedEnd, end) are the others.
    struct Clique {
        uint32_t begin, sortedEnd, end;
        int axis;
        // Where the search starts: the sorted coordinates cut into as many equal spans as
        // there are, and the first member of each span in `spanStarts` (from the clique's
        // entry in `spanBases`), so that a point's place among them is found without a
        // binary search.
        uint32_t spans;
        float low;
        double scale;
        uint32_t spanOf(float coordinate) const {
            const double t = (double{coordinate} - low) * scale;
            return t >= double(spans) ? spans - 1 : t > 0.0 ? static_cast<uint32_t>(t) : 0u;
        }
    };
    struct Located {
        uint32_t previous;
        float coordinate;
    };
    // A current transform's best free candidate: (distance key, current) as one number, so
    // that its order is the order of the greedy choice.
    struct Choice {
        uint64_t order;
        float distance;
        uint32_t previous;
        uint32_t membersBegin, membersEnd;  // the current transform's cliques in `memberCliques`
    };

    // Cliques with at most this many regular previous transforms are weighed whole.
    static constexpr size_t searchedSize = 8;

    std::vector<Slot> currentSlots, previousSlots;
    std::vector<Clique> cliques;
    std::vector<uint32_t> previousMembers;
    std::vector<float> previousCoordinates;
    std::vector<Located> sorting, spareSorting;
    std::vector<uint32_t> sortKeys, spareSortKeys;
    std::vector<uint32_t> spanStarts;
    std::vector<uint32_t> spanBases;  // per clique, its first entry in spanStarts
    std::vector<uint32_t> irregular;
    std::vector<std::pair<uint32_t, uint32_t>> members;  // (current transform, clique)
    std::vector<uint32_t> memberCounts;                  // per current transform, then the end of its cliques
    std::vector<uint32_t> memberCliques;                 // the cliques of each current transform in turn
    std::vector<TransformSide> currentSides, previousSides;
    std::vector<uint32_t> currentStamps, previousStamps;
    uint32_t stamp = 0;
    std::vector<Choice> first, spareFirst;  // every transform's first choice, in order
    std::vector<Choice> heap;   // choices made again after their candidate was taken
    std::vector<Choice> taken;

    // Per workload slot; see KeptSides.
    std::array<KeptSides, GameFrame::workloadSlotCount> kept;
    uint64_t nextViewProjId = 1;
    KeptSides* keepCurrent = nullptr;
    const KeptSides* keptPrevious = nullptr;
    uint64_t currentViewProjId = 0, previousViewProjId = 0;
    // The id of the current view-projection among the previous workload's kept ones, 0 none.
    uint64_t currentInPreviousId = 0;

    // The sides of the current workload's transforms are kept under its slot; those of the
    // previous workload's are looked for under its own.
    void begin(uint32_t currentSlot, const Float4x4& currentViewProj, size_t currentCount, uint32_t previousSlot,
               const Float4x4& previousViewProj, size_t previousCount) {
        keptPrevious = &kept[previousSlot];
        previousViewProjId = keptPrevious->find(previousViewProj);
        currentInPreviousId = keptPrevious->find(currentViewProj);
        keepCurrent = &kept[currentSlot];
        currentViewProjId = keepCurrent->add(currentViewProj, nextViewProjId);
        if (keepCurrent->entries.size() < currentCount) keepCurrent->entries.resize(currentCount);
        cliques.clear();
        previousMembers.clear();
        previousCoordinates.clear();
        spanStarts.clear();
        spanBases.clear();
        members.clear();
        if (++stamp == 0) {  // wrapped: forget every old stamp
            std::fill(currentStamps.begin(), currentStamps.end(), 0u);
            std::fill(previousStamps.begin(), previousStamps.end(), 0u);
            stamp = 1;
        }
        if (currentSides.size() < currentCount) {
            currentSides.resize(currentCount);
            currentStamps.resize(currentCount, 0u);
        }
        if (previousSides.size() < previousCount) {
            previousSides.resize(previousCount);
            previousStamps.resize(previousCount, 0u);
        }
    }

    const TransformSide& currentOf(const Workload& cw, const Float4x4& viewProj, uint32_t c) {
        if (currentStamps[c] != stamp) {
            const Float4x4 m = asFloat4x4(cw.worldTransforms[c]);
            // Where the previous frame's transform at this index had the same bits and was
            // weighed under the same view-projection, its kept side is this one (most
            // transforms stand still from one frame to the next).
            const KeptSides::Entry* before = c < keptPrevious->entries.size() ? &keptPrevious->entries[c] : nullptr;
            if (before != nullptr && currentInPreviousId != 0 && before->viewProj == currentInPreviousId &&
                sameBits(before->transform, m)) {
                currentSides[c] = before->side;
            } else {
                currentSides[c] = currentSide(m, viewProj);
            }
            currentStamps[c] = stamp;
            KeptSides::Entry& entry = keepCurrent->entries[c];
            entry.transform = m;
            entry.side = currentSides[c];
            entry.viewProj = currentViewProjId;
        }
        return currentSides[c];
    }
    const TransformSide& previousOf(const Workload& pwk, const Float4x4& viewProj, const WorkloadInterpolation* pw,
                                    uint32_t p) {
        if (previousStamps[p] != stamp) {
            const TransformInterpolationState* history =
                pw != nullptr && p < pw->worldStates.size() ? &pw->worldStates[p].state : nullptr;
            const Float4x4 m = asFloat4x4(pwk.worldTransforms[p]);
            const KeptSides::Entry* entry = p < keptPrevious->entries.size() ? &keptPrevious->entries[p] : nullptr;
            if (entry != nullptr && previousViewProjId != 0 && entry->viewProj == previousViewProjId && sameBits(entry->transform, m)) {
                TransformSide& side = previousSides[p];
                side = entry->side;
                if (history != nullptr) advance(side, history->lastTranslationStep);
            } else {
                previousSides[p] = previousSide(m, viewProj, history);
            }
            previousStamps[p] = stamp;
        }
        return previousSides[p];
    }

    // Adds the sets of all with all that `currentSlots` and `previousSlots` (sorted) share.
    void addCliques(const Workload& cw, const Float4x4& currentViewProj, const Workload& pwk,
                    const Float4x4& previousViewProj, const WorkloadInterpolation* pw) {
        size_t i = 0, j = 0;
        while (i < currentSlots.size() && j < previousSlots.size()) {
            const Slot& a = currentSlots[i];
            const Slot& b = previousSlots[j];
            if (!a.sameSet(b)) {
                if (a < b) {
                    i++;
                } else {
                    j++;
                }
                continue;
            }
            size_t iEnd = i, jEnd = j;
            while (iEnd < currentSlots.size() && currentSlots[iEnd].sameSet(a)) iEnd++;
            while (jEnd < previousSlots.size() && previousSlots[jEnd].sameSet(b)) jEnd++;
            const uint32_t clique = static_cast<uint32_t>(cliques.size());
            for (size_t k = i; k < iEnd; k++) {
                const uint32_t c = currentSlots[k].transform;
                if (k > i && c == currentSlots[k - 1].transform) continue;
                currentOf(cw, currentViewProj, c);
                members.emplace_back(c, clique);
            }
            // The regular previous transforms in the order of their slots, then the others.
            Clique q;
            q.begin = static_cast<uint32_t>(previousMembers.size());
            irregular.clear();
            for (size_t k = j; k < jEnd; k++) {
                const uint32_t p = previousSlots[k].transform;
                if (k > j && p == previousSlots[k - 1].transform) continue;
                if (previousOf(pwk, previousViewProj, pw, p).regular) {
                    previousMembers.push_back(p);
                } else {
                    irregular.push_back(p);
                }
            }
            q.sortedEnd = static_cast<uint32_t>(previousMembers.size());
            // A few are weighed one by one (see best), in any order, and their coordinates
            // are never read: only a longer list is sorted along its widest axis.
            while (previousCoordinates.size() < previousMembers.size()) previousCoordinates.push_back(0.0f);
            q.axis = 0;
            q.spans = 0;
            q.low = 0.0f;
            q.scale = 0.0;
            const size_t base = spanStarts.size();
            if (q.sortedEnd - q.begin > searchedSize) {
                float low[3] = {largestFloat, largestFloat, largestFloat}, high[3] = {-largestFloat, -largestFloat, -largestFloat};
                for (uint32_t k = q.begin; k < q.sortedEnd; k++) {
                    const Float4& point = previousSides[previousMembers[k]].point;
                    for (int axis = 0; axis < 3; axis++) {
                        low[axis] = std::min(low[axis], point[axis]);
                        high[axis] = std::max(high[axis], point[axis]);
                    }
                }
                int axis = 0;
                for (int k = 1; k < 3; k++) {
                    if (high[k] - low[k] > high[axis] - low[axis]) axis = k;
                }
                q.axis = axis;
                sorting.clear();
                for (uint32_t k = q.begin; k < q.sortedEnd; k++) {
                    sorting.push_back({previousMembers[k], previousSides[previousMembers[k]].point[axis]});
                }
                sortByDistance(sorting, spareSorting, sortKeys, spareSortKeys, [](const Located& l) { return l.coordinate; });
                for (uint32_t k = q.begin; k < q.sortedEnd; k++) {
                    previousMembers[k] = sorting[k - q.begin].previous;
                    previousCoordinates[k] = sorting[k - q.begin].coordinate;
                }
                q.spans = q.sortedEnd - q.begin;
                q.low = sorting.front().coordinate;
                const double extent = double{sorting.back().coordinate} - q.low;
                q.scale = extent > 0.0 ? double(q.spans) / extent : 0.0;
                // spanStarts[base + s] is the first sorted member whose span is s or later;
                // the spans only grow along the sorted coordinates.
                spanStarts.resize(base + q.spans + 1, q.sortedEnd);
                uint32_t next = 0;
                for (uint32_t k = q.begin; k < q.sortedEnd; k++) {
                    const uint32_t span = q.spanOf(previousCoordinates[k]);
                    while (next <= span) spanStarts[base + next++] = k;
                }
            }
            spanBases.push_back(static_cast<uint32_t>(base));
            for (uint32_t p : irregular) {
                previousMembers.push_back(p);
                previousCoordinates.push_back(0.0f);  // unread: kept in step with the members
            }
            q.end = static_cast<uint32_t>(previousMembers.size());
            cliques.push_back(q);
            i = iEnd;
            j = jEnd;
        }
    }

    // The current transform's nearest free candidate over its cliques, if any is left.
    bool best(uint32_t c, uint32_t membersBegin, uint32_t membersEnd, const std::vector<bool>& used, Choice& out) const {
        const TransformSide& side = currentSides[c];
        uint64_t bestKey = uint64_t{1} << 32;  // above every key: none yet
        uint32_t bestPrevious = 0;
        double bestDistance = std::numeric_limits<double>::infinity();
        // Inline at each place it is asked: it runs for every candidate weighed.
        auto consider = [&](uint32_t p) __attribute__((always_inline)) {
            if (used[p]) return;
            const TransformSide& other = previousSides[p];
            // The translation part alone can show a regular pair too far to come first.
            const float translation = length3(side.point - other.point);
            if (side.regular && other.regular && minimumDistance(translation) > bestDistance) return;
            const WorldTransformDistance r = sideDistance(side, other, translation);
            if (!r.valid) return;
            const float d = summedDistance(r);
            const uint64_t key = distanceKey(d);
            if (key < bestKey || (key == bestKey && p < bestPrevious)) {
                bestKey = key;
                bestPrevious = p;
                bestDistance = d;
            }
        };
        for (uint32_t m = membersBegin; m < membersEnd; m++) {
            const uint32_t clique = memberCliques[m];
            const Clique& q = cliques[clique];
            if (!side.regular || q.sortedEnd - q.begin <= searchedSize) {
                for (uint32_t k = q.begin; k < q.end; k++) consider(previousMembers[k]);
                continue;
            }
            // Outwards from the current point along the axis, the nearer side first, until
            // even the nearer one is too far to beat the best so far: the distance of every
            // pair beyond is above it, so no tie with it either.
            // Any place to start at would give the same answer: the sides are searched in the
            // order of their coordinates either way.
            const float coordinate = side.point[q.axis];
            const double x = coordinate;
            const float* coordinates = previousCoordinates.data();
            const uint32_t span = q.spanOf(coordinate);
            int64_t high = spanStarts[spanBases[clique] + span];
            const int64_t spanEnd = spanStarts[spanBases[clique] + span + 1];
            while (high < spanEnd && coordinates[high] < coordinate) high++;
            int64_t low = high - 1;
            constexpr double none = std::numeric_limits<double>::infinity();
            // Each side's gap worked out again only when that side moves on.
            double lowGap = low >= int64_t{q.begin} ? x - coordinates[low] : none;
            double highGap = high < int64_t{q.sortedEnd} ? coordinates[high] - x : none;
            while (true) {
                const bool lower = lowGap <= highGap;
                const double gap = lower ? lowGap : highGap;
                if (gap == none || minimumDistance(gap) > bestDistance) break;
                if (lower) {
                    consider(previousMembers[low]);
                    low--;
                    lowGap = low >= int64_t{q.begin} ? x - coordinates[low] : none;
                } else {
                    consider(previousMembers[high]);
                    high++;
                    highGap = high < int64_t{q.sortedEnd} ? coordinates[high] - x : none;
                }
            }
            for (uint32_t k = q.sortedEnd; k < q.end; k++) consider(previousMembers[k]);
        }
        if (bestKey >> 32) return false;
        out.order = bestKey << 32 | c;
        out.distance = static_cast<float>(bestDistance);
        out.previous = bestPrevious;
        out.membersBegin = membersBegin;
        out.membersEnd = membersEnd;
        return true;
    }

    // The greedy choice: fills `taken` with the chosen pairs, in the order they are taken
    // unless `anyOrder`, and marks their previous transforms used.
    void choose(const std::vector<TransformMatch>& currentStates, std::vector<bool>& used, bool anyOrder) {
        // The cliques of each current transform together: counted, then placed.
        memberCounts.assign(currentStates.size() + 1, 0u);
        for (const auto& [c, clique] : members) memberCounts[c + 1]++;
        for (size_t c = 1; c < memberCounts.size(); c++) memberCounts[c] += memberCounts[c - 1];
        memberCliques.resize(members.size());
        for (const auto& [c, clique] : members) memberCliques[memberCounts[c]++] = clique;
        // memberCounts[c] is now the end of c's cliques, and memberCounts[c - 1] their start.
        // At most one choice per current transform, first and taken alike: both are sized for
        // all of them at once and cut to what was chosen, with no growth check per choice.
        first.resize(currentStates.size());
        heap.clear();
        size_t chosen = 0;
        uint32_t start = 0;
        for (uint32_t c = 0; c < currentStates.size(); c++) {
            const uint32_t end = memberCounts[c];
            if (end > start && !currentStates[c].matched && best(c, start, end, used, first[chosen])) chosen++;
            start = end;
        }
        first.resize(chosen);
        if (anyOrder) {
            // Every first choice's candidate was free when it was made; while no two share one,
            // none is taken before its own turn, none is made again, and all are taken.
            size_t k = 0;
            while (k < chosen && !used[first[k].previous]) used[first[k++].previous] = true;
            if (k == chosen) {
                taken.swap(first);
                return;
            }
            for (size_t j = 0; j < k; j++) used[first[j].previous] = false;
        }
        taken.resize(chosen);
        size_t takenCount = 0;
        // By distance, equal ones staying in the order of their current transforms.
        sortByDistance(first, spareFirst, sortKeys, spareSortKeys, [](const Choice& choice) { return choice.distance; });
        // The first choices in order, merged with those made again: a candidate taken since
        // a choice was made sends its transform to its next nearest free one, which comes no
        // earlier.
        auto later = [](const Choice& a, const Choice& b) { return a.order > b.order; };
        size_t next = 0;
        while (next < first.size() || !heap.empty()) {
            Choice choice;
            if (heap.empty() || (next < first.size() && first[next].order < heap.front().order)) {
                choice = first[next++];
            } else {
                std::pop_heap(heap.begin(), heap.end(), later);
                choice = heap.back();
                heap.pop_back();
            }
            if (used[choice.previous]) {
                Choice again;
                if (best(static_cast<uint32_t>(choice.order), choice.membersBegin, choice.membersEnd, used, again)) {
                    heap.push_back(again);
                    std::push_heap(heap.begin(), heap.end(), later);
                }
                continue;
            }
            used[choice.previous] = true;
            taken[takenCount++] = choice;
        }
        taken.resize(takenCount);
    }
};

// Splits of matched transforms taken together, four at a time, once a run of matches is
// made: each slot is written before anything reads the state that holds it.
struct PendingSplits {
    std::vector<Float4x4> matrices;
    std::vector<DecomposedTransform*> slots;
    void add(const Float4x4& m, DecomposedTransform& slot) {
        matrices.push_back(m);
        slots.push_back(&slot);
    }
    void finish() {
        decomposeEach(matrices.data(), matrices.size(), slots.data());
        matrices.clear();
        slots.clear();
    }
};

// Scratch of the matching, one set per thread, cleared (never freed) before each use.
struct MatchScratch {
    std::array<std::optional<DeltaFlags>, GameFrame::workloadSlotCount> pendingDeltaUploads;
    std::vector<Candidate> groupCandidates;
    std::vector<bool> usedCurrentGroups;
    std::vector<bool> usedPreviousGroups;
    KeyMap currentKeys;
    KeyMap previousKeys;
    std::vector<uint64_t> members;
    PairSet tilePairs;
    PairSet lookAtPairs;
    std::vector<BufferUpload> uploads;
    std::vector<Candidate> spareCandidates;
    std::vector<uint32_t> keys;
    std::vector<uint32_t> spareKeys;
    WorldPairing world;
    KeyRuns keyRuns;
    std::vector<std::pair<uint64_t, const DrawCall*>> currentTileCalls;
    std::vector<std::pair<uint64_t, const DrawCall*>> previousTileCalls;
    std::vector<uint32_t> currentLookAts;
    std::vector<uint32_t> previousLookAts;
    PendingSplits splits;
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
    // worldGroupOf, with what it reads of the workload read once for the range.
    static const MatrixGroup defaultGroup;
    const size_t count = workload.worldTransforms.size();
    const uint32_t* const indices = workload.worldGroupIndices.data();
    const size_t offset = count - std::min(count, workload.worldGroupIndices.size());
    const MatrixGroup* const groups = workload.matrixGroups.data();
    const size_t groupCount = workload.matrixGroups.size();
    for (uint32_t k = first; k <= last && last >= first; k++) {
        const uint32_t index = k >= offset && k < count ? indices[k - offset] : 0u;
        const MatrixGroup& g = index < groupCount ? groups[index] : defaultGroup;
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

// Where `group` stands among `frame`'s groups: its kind (0 perspective, 1 orthographic) and
// index; false when it is none of them.
bool placeOf(const GameFrame& frame, const ProjectionGroup& group, uint32_t& kind, size_t& index) {
    for (uint32_t k = 0; k < 2; k++) {
        const std::vector<ProjectionGroup>& groups = k == 0 ? frame.kind1Groups : frame.kind2Groups;
        for (size_t i = 0; i < groups.size(); i++) {
            if (&groups[i] != &group) continue;
            kind = k;
            index = i;
            return true;
        }
    }
    return false;
}

// What a group's members are: the number of each one's workload and its draw-call count.
void describeMembers(WorkloadSlots workloads, const ProjectionGroup& group, std::vector<uint64_t>& out) {
    out.clear();
    for (const ProjectionRef& m : group) {
        out.push_back(workloads[m.workloadId].id);
        out.push_back(projectionOf(workloads, m).drawCallCount);
    }
}

const DrawCall& drawCallOf(WorkloadSlots workloads, const ProjectionGroup& group, uint64_t ref) {
    // The member index is below the group's size but for a stray reference: no division then.
    const uint64_t m = ref & memberMask;
    const ProjectionRef& member = group[m < group.size() ? m : m % group.size()];
    return projectionOf(workloads, member).drawCalls[(ref >> callShift) & callMask];
}

Float4 direction(const float3& v) { return Float4(v.x, v.y, v.z, 0.0f); }

// Whether two runs of `count` vertices hold the same bytes.
bool sameFloats(const VertexArray<float>& a, uint32_t aBegin, const VertexArray<float>& b, uint32_t bBegin, uint32_t count,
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
// its range. With `splits`, the split of the current transform is left to it.
void matchWorldTransform(Workload& current, const Workload& previous, WorkloadInterpolation& w,
                         const WorkloadInterpolation* pw, uint32_t c, uint32_t p, DeltaFlags& flags,
                         PendingSplits* splits = nullptr) {
    const MatrixGroup& g = worldGroupOf(current, c);
    TransformMatch& match = w.worldStates[c];
    const TransformMatch* history = pw != nullptr && p < pw->worldStates.size() ? &pw->worldStates[p] : nullptr;
    if (history != nullptr) match.state.continueFrom(history->state);
    const Float4x4 prev = asFloat4x4(previous.worldTransforms[p]);
    const Float4x4 cur = asFloat4x4(current.worldTransforms[c]);
    match.state.updateTranslationMode(prev, cur, g.position);
    match.state.updateRotationModes(g.rotation, g.scale, g.skew);
    match.state.updatePerspectiveMode(g.perspective);
    if (g.mode != 0 && history != nullptr && history->matched && history->state.decomposed && sameBits(prev, cur)) {
        // The previous frame's own match pushed the split of the previous transform last; a
        // transform that stood still has the same split.
        match.state.pushSplit(match.state.slots[match.state.newest]);
    } else if (g.mode != 0 && splits != nullptr) {
        splits->add(cur, match.state.pushUnsplit());
    } else {
        match.state.pushTransform(cur, g.mode != 0);
    }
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
        if (current.positionDeltas.size() < size_t{cr.end} * 3) current.positionDeltas.resize(size_t{cr.end} * 3, 0.0f);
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
    if (current.texcoordDeltas.size() < size_t{cr.end} * 2) current.texcoordDeltas.resize(size_t{cr.end} * 2, 0.0f);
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
    return sideDistance(currentSide(current, currentViewProj), previousSide(previous, previousViewProj, previousState));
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
        auto add = [&](const VertexArray<float>& data, uint32_t slot) {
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
    // The previous frame's keys as its own matching gathered them, while its members are what
    // they were then; gathered here otherwise.
    const std::vector<KeyMap::Entry>* previousKeys = nullptr;
    uint32_t kind = 0;
    size_t index = 0;
    if (placeOf(previous, previousGroup, kind, index) && index < previous.groupKeys[kind].size() &&
        previous.groupKeys[kind][index].kept) {
        describeMembers(workloads, previousGroup, s.members);
        if (s.members == previous.groupKeys[kind][index].members) previousKeys = &previous.groupKeys[kind][index].items;
    }
    if (previousKeys == nullptr) {
        for (uint32_t k = 0; k < previousGroup.size(); k++) {
            const ProjectionRef& m = previousGroup[k];
            collectDrawCallKeys(k, workloads[m.workloadId], projectionOf(workloads, m), s.previousKeys);
        }
        previousKeys = &s.previousKeys.items;
    }

    // Draw calls with equal keys pair their transforms, tiles and look-at records.
    KeyRuns& runs = s.keyRuns;
    runs.build(s.currentKeys.items, *previousKeys);
    // This frame's keys are the next frame's previous ones (the scratch takes the storage they
    // leave).
    if (placeOf(*this, currentGroup, kind, index)) {
        std::vector<GroupKeys>& kept = groupKeys[kind];
        if (kept.size() <= index) kept.resize(index + 1);
        GroupKeys& keys = kept[index];
        keys.items.swap(s.currentKeys.items);
        describeMembers(workloads, currentGroup, keys.members);
        keys.kept = true;
    }
    WorldPairing& world = s.world;
    const Float4x4 currentViewProj = asFloat4x4(cw.viewProjTransforms[projectionOf(workloads, cr).index]);
    const Float4x4 previousViewProj = asFloat4x4(pwk.viewProjTransforms[projectionOf(workloads, pr).index]);
    world.begin(cr.workloadId, currentViewProj, cw.worldTransforms.size(), pr.workloadId, previousViewProj,
                pwk.worldTransforms.size());
    s.tilePairs.clear();
    s.lookAtPairs.clear();
    constexpr uint32_t lightingAndTexGen = GeometryLighting | GeometryTextureGen;
    // The bounds of the transform indices the calls name, read once (none of the arrays
    // changes size here).
    const size_t currentWorldCount = w.worldStates.size();
    const size_t previousWorldCount = std::min(w.usedPreviousWorld.size(), pwk.worldTransforms.size());
    for (uint32_t run = 0; run < runs.runs; run++) {
        const uint64_t* const a = runs.currentRefs.data() + runs.currentStarts[run];
        const uint64_t* const aEnd = runs.currentRefs.data() + runs.currentStarts[run + 1];
        const uint64_t* const b = runs.previousRefs.data() + runs.previousStarts[run];
        const uint64_t* const bEnd = runs.previousRefs.data() + runs.previousStarts[run + 1];
        if (a == aEnd || b == bEnd) continue;

        // One pass over each side's calls. World transforms: a current one and a previous one
        // at the same place of equally long ranges of order-matched draw calls pair when their
        // group ids agree (and the current one is matched by order). Tiles: calls with as many
        // tiles pair them in order. Look-at records: every lit, texture-generating call's
        // record with every other's.
        world.currentSlots.clear();
        world.previousSlots.clear();
        s.currentTileCalls.clear();
        s.previousTileCalls.clear();
        s.currentLookAts.clear();
        s.previousLookAts.clear();
        for (const uint64_t* it = a; it != aEnd; ++it) {
            const uint64_t ref = *it;
            const DrawCall& d = drawCallOf(workloads, currentGroup, ref);
            if ((ref & orderMatchable) && d.lastWorldTransform() >= d.firstWorldTransform()) {
                const uint32_t n = d.lastWorldTransform() - d.firstWorldTransform();
                for (uint32_t k = 0; k <= n; k++) {
                    const uint32_t c = d.firstWorldTransform() + k;
                    if (c >= currentWorldCount) continue;
                    const MatrixGroup& gc = worldGroupOf(cw, c);
                    if (gc.id == automaticGroup || (gc.id != noGroup && gc.order == 1)) world.currentSlots.push_back({n, k, gc.id, c});
                }
            }
            if ((ref & tileMatchable) && d.tileCount != 0) s.currentTileCalls.push_back({ref, &d});
            if ((d.geometryMode & lightingAndTexGen) == lightingAndTexGen) {
                bool found = false;
                const uint32_t c = lookAtIndexOf(cw, d, found);
                if (found) s.currentLookAts.push_back(c);
            }
        }
        if (world.currentSlots.empty() && s.currentTileCalls.empty() && s.currentLookAts.empty()) continue;
        for (const uint64_t* it = b; it != bEnd; ++it) {
            const uint64_t ref = *it;
            const DrawCall& e = drawCallOf(workloads, previousGroup, ref);
            if (!world.currentSlots.empty() && (ref & orderMatchable) && e.lastWorldTransform() >= e.firstWorldTransform()) {
                const uint32_t n = e.lastWorldTransform() - e.firstWorldTransform();
                for (uint32_t k = 0; k <= n; k++) {
                    const uint32_t p = e.firstWorldTransform() + k;
                    if (p >= previousWorldCount) continue;
                    world.previousSlots.push_back({n, k, worldGroupOf(pwk, p).id, p});
                }
            }
            if (!s.currentTileCalls.empty() && (ref & tileMatchable) && e.tileCount != 0) s.previousTileCalls.push_back({ref, &e});
            if (!s.currentLookAts.empty() && (e.geometryMode & lightingAndTexGen) == lightingAndTexGen) {
                bool found = false;
                const uint32_t p = lookAtIndexOf(pwk, e, found);
                if (found) s.previousLookAts.push_back(p);
            }
        }

        if (!world.previousSlots.empty()) {
            // Mostly in order already: calls one after the other over their own transforms.
            if (!std::is_sorted(world.currentSlots.begin(), world.currentSlots.end())) {
                std::sort(world.currentSlots.begin(), world.currentSlots.end());
            }
            if (!std::is_sorted(world.previousSlots.begin(), world.previousSlots.end())) {
                std::sort(world.previousSlots.begin(), world.previousSlots.end());
            }
            world.addCliques(cw, currentViewProj, pwk, previousViewProj, pw);
        }

        // Tiles, and when both calls want it, only tiles of the same texture.
        for (const auto& [ra, d] : s.currentTileCalls) {
            for (const auto& [rb, e] : s.previousTileCalls) {
                if (d->tileCount != e->tileCount) continue;
                const bool sameTexture = (ra & tileNeedsSameTexture) && (rb & tileNeedsSameTexture);
                for (uint32_t i = 0; i < d->tileCount; i++) {
                    const uint32_t c = d->tileIndex + i;
                    const uint32_t p = e->tileIndex + i;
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
        }

        if (!s.previousLookAts.empty()) {
            std::sort(s.currentLookAts.begin(), s.currentLookAts.end());
            s.currentLookAts.erase(std::unique(s.currentLookAts.begin(), s.currentLookAts.end()), s.currentLookAts.end());
            std::sort(s.previousLookAts.begin(), s.previousLookAts.end());
            s.previousLookAts.erase(std::unique(s.previousLookAts.begin(), s.previousLookAts.end()), s.previousLookAts.end());
            for (uint32_t c : s.currentLookAts) {
                for (uint32_t p : s.previousLookAts) s.lookAtPairs.emplace(c, p);
            }
        }
    }
    s.tilePairs.finish();
    s.lookAtPairs.finish();

    // World transforms, nearest first. Pairs write the vertex deltas of their current
    // transform's range, and only those; ranges in the order of their transforms are apart,
    // so then the order the pairs are written in shows nowhere.
    world.choose(w.worldStates, w.usedPreviousWorld, std::is_sorted(cw.worldVertexStarts.begin(), cw.worldVertexStarts.end()));
    DeltaFlags flags;
    for (const WorldPairing::Choice& choice : world.taken) {
        matchWorldTransform(cw, pwk, w, pw, static_cast<uint32_t>(choice.order), choice.previous, flags, &s.splits);
    }
    s.splits.finish();
    if (flags.any()) addPending(cr.workloadId, flags);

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
