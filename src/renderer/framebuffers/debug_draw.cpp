/*
 * Builds the vertex and text lists of a frame and turns them into draw entries. Each add call
 * bakes the tops of the state stacks into what it stores, so a later push or pop does not change
 * it. The entries made by endFrame point into the per-layer lists and the shared text instead of
 * copying them, so they can be relied on only until something is added or newFrame empties the
 * lists. newFrame leaves the stacks and the layer table alone: an unbalanced push carries over
 * into the next frame.
 */
#include "framebuffers/debug_draw.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace Prism {

DebugDrawContext* debugDrawContext = nullptr;

namespace {

constexpr uint32_t fnvOffsetBasis = 2166136261u;
constexpr uint32_t fnvPrime = 16777619u;

// Vertices per primitive of each type: triangles, lines, points.
constexpr uint32_t verticesPer[3] = {3, 2, 1};

// Sort record of one primitive: its mean squared distance from the eye and its first vertex in the
// list as it was filled. The pointer is usable only until sortLayer replaces that list.
struct SortKey {
    float key;
    const DebugDrawVertex* first;
};
static_assert(sizeof(SortKey) == 16);

// Farthest first; equal keys (and NaN ones) keep no particular order.
int compareFarthestFirst(const void* left, const void* right) {
    float a = static_cast<const SortKey*>(left)->key;
    float b = static_cast<const SortKey*>(right)->key;
    // qsort puts the left element first on a negative result, so the larger key has to return -1.
    if (a < b) return 1;
    if (a > b) return -1;
    return 0;
}

// Keeps the bottom value, so back() stays valid on a state stack however many pops are made; pop
// itself does not check for an empty array.
template <typename T>
void popAboveBase(DebugDrawArray<T>& stack) {
    if (stack.count() > 1) stack.pop();
}

}  // namespace

DebugDrawContext::DebugDrawContext() {
    // An infinite w fails the isfinite test in newFrame, which keeps the plane out of
    // activePlanes.
    for (Float4& plane : planes) plane = Float4(0.0f, 0.0f, 0.0f, INFINITY);
    hotDepth = FLT_MAX;
    matrixStack_.push(identityMatrix());
    colorStack_.push(0xFFFFFFFFu);
    alphaStack_.push(1.0f);
    sizeStack_.push(1.0f);
    sortingStack_.push(false);
    idStack_.push(fnvOffsetBasis);
    // Creates layer 0 and its lists at index 0, so primitives can be added before any other layer
    // is pushed.
    pushLayer(0);
}

// Runs on a press of a mode key, even if that mode is already set, and on the local toggle, so no
// id from before carries over.
void DebugDrawContext::resetInteraction() {
    hotId = 0;
    hotDepth = FLT_MAX;
    activeId = 0;
}

uint32_t DebugDrawContext::newFrame() {
    for (uint32_t i = 0; i < unsortedLists_.count(); i++) unsortedLists_[i].clear();
    for (uint32_t i = 0; i < sortedLists_.count(); i++) sortedLists_[i].clear();
    for (uint32_t i = 0; i < textLists_.count(); i++) textLists_[i].clear();
    drawLists_.clear();
    textDrawLists_.clear();
    textData_.clear();
    sorted_ = false;
    ended_ = false;

    float length = std::sqrt(viewDirection[0] * viewDirection[0] + viewDirection[1] * viewDirection[1] +
                             viewDirection[2] * viewDirection[2]);
    for (float& v : viewDirection) v = v / length;

    // The old state has to be saved before it is overwritten. A key held over two frames is then
    // set in both arrays and counts as pressed only in the first.
    std::memcpy(previousKeys, currentKeys, sizeof(currentKeys));
    std::memcpy(currentKeys, keys, sizeof(keys));

    activePlaneCount = 0;
    // Usable planes are packed at the front: if only planes 1 and 4 are finite, they land in slots
    // 0 and 1 and the count is 2.
    for (int i = excludeFirstPlane ? 1 : 0; i < planeCount; i++) {
        if (std::isfinite(planes[i].w)) activePlanes[activePlaneCount++] = planes[i];
    }

    auto pressed = [this](int key) { return currentKeys[key] != 0 && previousKeys[key] == 0; };
    if (pressed(4)) {
        gizmoMode = 0;
        resetInteraction();
    } else if (pressed(2)) {
        gizmoMode = 1;
        resetInteraction();
    } else if (pressed(3)) {
        gizmoMode = 2;
        resetInteraction();
    }
    if (pressed(1)) {
        localFlag ^= 1;
        resetInteraction();
    }
    return gizmoMode;
}

void DebugDrawContext::endFrame() {
    ended_ = true;
    for (uint32_t i = 0; i < unsortedLists_.count(); i++) {
        DebugDrawList& list = unsortedLists_[i];
        // The index holds both layer and type: list 7 is layer index 2 (7 / 3) and lines (7 % 3).
        // Unsorted runs of all layers come before any sorted run.
        if (list.count() != 0) drawLists_.push({layerIds_[i / 3], i % 3, list.data(), list.count()});
    }
    if (!sorted_) {
        // Layers follow the order in which they were first pushed, not the order of their ids.
        for (uint32_t layer = 0; layer < layerIds_.count(); layer++) sortLayer(layer);
        sorted_ = true;
    }
    for (uint32_t layer = 0; layer < textLists_.count(); layer++) {
        const auto& texts = textLists_[layer];
        // The text address is taken only now, because adding text during the frame can move the
        // buffer.
        if (texts.count() != 0) textDrawLists_.push({layerIds_[layer], texts.data(), texts.count(), textData_.data()});
    }
}

void DebugDrawContext::sortLayer(uint32_t layer) {
    // Scratch key arrays are kept across frames.
    static DebugDrawArray<SortKey> keys[3];
    const float eye[3] = {eyePosition[0], eyePosition[1], eyePosition[2]};

    for (uint32_t type = 0; type < 3; type++) {
        DebugDrawList& list = sortedLists_[layer * 3 + type];
        const uint32_t n = verticesPer[type];
        const uint32_t primitives = list.count() / n;
        keys[type].clear();
        for (uint32_t p = 0; p < primitives; p++) {
            const DebugDrawVertex* first = list.data() + p * n;
            float sum = 0.0f;
            for (uint32_t v = 0; v < n; v++) {
                float dx = first[v].x - eye[0], dy = first[v].y - eye[1], dz = first[v].z - eye[2];
                sum += dx * dx + dy * dy + dz * dz;
            }
            // Dividing by the vertex count makes the three types comparable in the merge below. A
            // line with ends at distances 1 and 3 gets (1 + 9) / 2 = 5.
            keys[type].push({sum / static_cast<float>(n), first});
        }
        // A single primitive needs no sorting, and an empty key array may still have a null data
        // pointer.
        if (primitives > 1) std::qsort(keys[type].data(), primitives, sizeof(SortKey), compareFarthestFirst);

        // The list in sorted order, in a new array.
        DebugDrawList rewritten;
        rewritten.reserveExactly(list.count() > 8 ? list.count() : 8);
        for (uint32_t p = 0; p < primitives; p++) {
            for (uint32_t v = 0; v < n; v++) rewritten.push(keys[type][p].first[v]);
        }
        // The assignment frees the old vertices, so the first pointers in the keys dangle from
        // here on; the merge reads only the key values.
        list = std::move(rewritten);
    }

    // Merge the three key orders into one back-to-front sequence, staying with the current
    // type on ties.
    const uint32_t layerId = layerIds_[layer];
    // Each cursor counts primitives, not vertices. With triangle keys 9 and 4 and a line key 6,
    // the merge emits a triangle, a line and a triangle as three entries; with a line key 2, both
    // triangles share one entry of 6 vertices.
    uint32_t cursor[3] = {0, 0, 0};
    auto exhausted = [&](uint32_t type) { return cursor[type] >= keys[type].count(); };
    uint32_t type = 0;
    while (!(exhausted(0) && exhausted(1) && exhausted(2))) {
        // Moves on to the next type that has primitives left; the loop condition guarantees that
        // there is one.
        if (exhausted(type)) {
            type = (type + 1) % 3;
            continue;
        }
        uint32_t best = type;
        for (uint32_t step = 1; step < 3; step++) {
            uint32_t other = (type + step) % 3;
            if (!exhausted(other) && keys[other][cursor[other]].key > keys[best][cursor[best]].key) best = other;
        }
        type = best;
        const uint32_t n = verticesPer[type];
        // Keys and rewritten list share one order, so the cursor finds the vertices, and
        // neighbours in the order are neighbours in memory.
        const DebugDrawVertex* vertices = sortedLists_[layer * 3 + type].data() + cursor[type] * n;
        // Extend the last run only when it is this layer's and type's and the primitive follows
        // it in memory: an unsorted run of the same layer and type must not swallow it.
        if (drawLists_.count() != 0) {
            DebugDrawEntry& last = drawLists_.back();
            if (last.layerId == layerId && last.primitiveType == type && last.vertices + last.vertexCount == vertices) {
                last.vertexCount += n;
                cursor[type]++;
                continue;
            }
        }
        drawLists_.push({layerId, type, vertices, n});
        cursor[type]++;
    }
}

void DebugDrawContext::pushMatrix(const Float4x4& m) { matrixStack_.push(m); }
void DebugDrawContext::popMatrix() { popAboveBase(matrixStack_); }
void DebugDrawContext::pushColor(uint32_t rgba) { colorStack_.push(rgba); }
void DebugDrawContext::popColor() { popAboveBase(colorStack_); }
void DebugDrawContext::pushAlpha(float alpha) { alphaStack_.push(alpha); }
void DebugDrawContext::popAlpha() { popAboveBase(alphaStack_); }
void DebugDrawContext::pushSize(float size) { sizeStack_.push(size); }
void DebugDrawContext::popSize() { popAboveBase(sizeStack_); }
void DebugDrawContext::pushSorting(bool enabled) { sortingStack_.push(enabled); }
void DebugDrawContext::popSorting() { popAboveBase(sortingStack_); }

// The hash starts from the current top, so the same id under different parents gives different
// results. Bytes are folded lowest first, and all four are used even for small ids.
void DebugDrawContext::pushId(uint32_t id) {
    uint32_t hash = idStack_.back();
    for (int i = 0; i < 4; i++) {
        hash ^= (id >> (i * 8)) & 0xFFu;
        hash *= fnvPrime;
    }
    idStack_.push(hash);
}
void DebugDrawContext::popId() { popAboveBase(idStack_); }

void DebugDrawContext::pushLayer(uint32_t layerId) {
    uint32_t index = 0;
    while (index < layerIds_.count() && layerIds_[index] != layerId) index++;
    if (index == layerIds_.count()) {
        layerIds_.push(layerId);
        // Three lists per layer in both arrays keep layer index * 3 + type valid. Layers are not
        // removed from the table, so an index stays good.
        for (int type = 0; type < 3; type++) {
            unsortedLists_.push(DebugDrawList());
            sortedLists_.push(DebugDrawList());
        }
        textLists_.push(DebugDrawArray<DebugDrawTextRecord>());
    }
    currentLayer_ = index;
    layerStack_.push(layerId);
}

void DebugDrawContext::popLayer() {
    if (layerStack_.count() <= 1) return;
    layerStack_.pop();
    uint32_t top = layerStack_.back();
    // pushLayer adds an id only when it is absent, so exactly one entry matches.
    for (uint32_t index = 0; index < layerIds_.count(); index++) {
        if (layerIds_[index] == top) currentLayer_ = index;
    }
}

DebugDrawVertex DebugDrawContext::makeVertex(const Float4& p) const {
    // The caller's w is ignored and taken as 1.
    Float4 position = Float4(p.x, p.y, p.z, 1.0f) * matrixStack_.back();
    uint32_t color = colorStack_.back();
    // Scaled alpha byte, clamped; a NaN alpha gives 0.
    float alpha = static_cast<float>(color & 0xFFu) * alphaStack_.back();
    if (!(alpha > 0.0f)) alpha = 0.0f;
    // Without this limit a value such as 256 would spill into the blue byte. The fraction is cut
    // off: alpha byte 0x80 (128) scaled by 0.5 gives 64, or 0x40.
    if (alpha > 255.0f) alpha = 255.0f;
    return {position.x, position.y, position.z, sizeStack_.back(), (color & 0xFFFFFF00u) | static_cast<uint32_t>(alpha)};
}

void DebugDrawContext::addPrimitive(uint32_t type, const Float4* points, uint32_t n) {
    auto& lists = sortingStack_.back() ? sortedLists_ : unsortedLists_;
    DebugDrawList& list = lists[currentLayer_ * 3 + type];
    // Vertices are added in whole primitives, which lets sortLayer divide the list's count by the
    // vertices per primitive.
    for (uint32_t i = 0; i < n; i++) list.push(makeVertex(points[i]));
}

void DebugDrawContext::addTriangle(const Float4& a, const Float4& b, const Float4& c) {
    const Float4 points[3] = {a, b, c};
    addPrimitive(DebugDrawTriangles, points, 3);
}

void DebugDrawContext::addLine(const Float4& a, const Float4& b) {
    const Float4 points[2] = {a, b};
    addPrimitive(DebugDrawLines, points, 2);
}

void DebugDrawContext::addPoint(const Float4& p) { addPrimitive(DebugDrawPoints, &p, 1); }

void DebugDrawContext::addText(const Float4& position, const char* text) {
    DebugDrawVertex anchor = makeVertex(position);
    uint32_t length = static_cast<uint32_t>(std::strlen(text));
    // An offset stays right when the buffer grows and moves, where a pointer would not. Text goes
    // to the current layer whatever the sorting state is.
    uint32_t offset = textData_.count();
    for (uint32_t i = 0; i < length; i++) textData_.push(text[i]);
    textData_.push('\0');
    textLists_[currentLayer_].push({anchor.x, anchor.y, anchor.z, anchor.size, anchor.color, offset, length});
}

}  // namespace Prism
