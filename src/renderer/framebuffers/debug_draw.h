#pragma once
// An immediate-mode 3D drawing context for debug overlays. Callers push drawing state
// (matrix, colour, alpha, size, sorting, layer, id) and append points, lines, triangles and
// text to per-layer lists; endFrame turns the lists into draw lists, ordering the primitives
// that asked for sorting back to front. The inspector brackets each of its frames with
// newFrame and endFrame, under its own frame mutex: the context has no lock.
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

#include "framebuffers/matrix_math.h"

namespace Prism {

// A growable array that grows by half again (at least 8 elements) when full and keeps its
// storage when emptied.
template <typename T>
class DebugDrawArray {
public:
    DebugDrawArray() = default;
    DebugDrawArray(const DebugDrawArray&) = delete;
    DebugDrawArray& operator=(const DebugDrawArray&) = delete;
    DebugDrawArray(DebugDrawArray&& other) noexcept { swap(other); }
    DebugDrawArray& operator=(DebugDrawArray&& other) noexcept {
        DebugDrawArray(std::move(other)).swap(*this);
        return *this;
    }
    ~DebugDrawArray() {
        clear();
        release(data_);
    }

    T* data() { return data_; }
    const T* data() const { return data_; }
    uint32_t count() const { return count_; }
    uint32_t capacity() const { return capacity_; }
    T& operator[](uint32_t i) { return data_[i]; }
    const T& operator[](uint32_t i) const { return data_[i]; }
    T& back() { return data_[count_ - 1]; }
    const T& back() const { return data_[count_ - 1]; }

    void push(T value) {
        if (count_ == capacity_) reallocate(grownCapacity(count_ + 1));
        new (data_ + count_) T(std::move(value));
        count_++;
    }
    void pop() {
        count_--;
        data_[count_].~T();
    }
    void clear() {
        if constexpr (!std::is_trivially_destructible_v<T>) {
            for (uint32_t i = 0; i < count_; i++) data_[i].~T();
        }
        count_ = 0;
    }
    // Exactly `capacity` elements of room (never less than the count).
    void reserveExactly(uint32_t capacity) {
        if (capacity > capacity_) reallocate(capacity);
    }
    void swap(DebugDrawArray& other) noexcept {
        std::swap(data_, other.data_);
        std::swap(count_, other.count_);
        std::swap(capacity_, other.capacity_);
    }

private:
    uint32_t grownCapacity(uint32_t needed) const {
        uint32_t capacity = capacity_ < 8 ? 8 : capacity_;
        while (capacity < needed) capacity += capacity / 2;
        return capacity;
    }
    void reallocate(uint32_t capacity) {
        T* fresh = static_cast<T*>(::operator new(sizeof(T) * capacity, std::align_val_t{alignof(T)}));
        for (uint32_t i = 0; i < count_; i++) {
            new (fresh + i) T(std::move(data_[i]));
            data_[i].~T();
        }
        release(data_);
        data_ = fresh;
        capacity_ = capacity;
    }
    static void release(T* p) {
        if (p) ::operator delete(p, std::align_val_t{alignof(T)});
    }

    T* data_ = nullptr;
    uint32_t count_ = 0;
    uint32_t capacity_ = 0;
};

struct DebugDrawVertex {
    float x = 0.0f, y = 0.0f, z = 0.0f;  // position
    float size = 0.0f;
    uint32_t color = 0;                  // 0xRRGGBBAA
};
using DebugDrawList = DebugDrawArray<DebugDrawVertex>;

enum DebugDrawPrimitive : uint32_t { DebugDrawTriangles = 0, DebugDrawLines = 1, DebugDrawPoints = 2 };

// One run of primitives of one type in one layer.
struct DebugDrawEntry {
    uint32_t layerId = 0;
    uint32_t primitiveType = 0;
    const DebugDrawVertex* vertices = nullptr;
    uint32_t vertexCount = 0;
};

struct DebugDrawTextRecord {
    float x = 0.0f, y = 0.0f, z = 0.0f;
    float size = 0.0f;
    uint32_t color = 0;
    uint32_t offset = 0;  // into the shared text data; the text is NUL-terminated there
    uint32_t length = 0;
};

struct DebugDrawTextEntry {
    uint32_t layerId = 0;
    const DebugDrawTextRecord* texts = nullptr;
    uint32_t textCount = 0;
    const char* textData = nullptr;
};

class DebugDrawContext {
public:
    static constexpr int keyCount = 5;
    static constexpr int planeCount = 6;

    DebugDrawContext();

    // Application inputs, written by the caller before newFrame.
    uint8_t keys[keyCount] = {};
    float eyePosition[3] = {};
    float viewDirection[3] = {};
    Float4 planes[planeCount];     // a plane whose w is not finite is off (all off at first)
    bool excludeFirstPlane = false;

    // Interaction state.
    uint8_t localFlag = 0;
    uint32_t gizmoMode = 0;  // 0, 1 or 2
    uint32_t hotId = 0;
    float hotDepth = 0.0f;
    uint32_t activeId = 0;

    // Per-frame derived state.
    uint8_t currentKeys[keyCount] = {};
    uint8_t previousKeys[keyCount] = {};
    Float4 activePlanes[planeCount];
    uint32_t activePlaneCount = 0;

    // Empties every list and output, takes the key states and planes, and acts on the gizmo
    // keys pressed this frame (key 4: mode 0, else key 2: mode 1, else key 3: mode 2; key 1
    // toggles local). Returns the gizmo mode.
    uint32_t newFrame();
    // Lists to draw lists: the unsorted ones as they are, then per layer the sorted ones
    // farthest first, runs of one type merged; then the text lists.
    void endFrame();

    // Drawing state. Each stack starts with one value (identity, 0xFFFFFFFF, 1, 1, off, the
    // FNV-1a basis, layer 0) that popping never removes.
    void pushMatrix(const Float4x4& m);
    void popMatrix();
    void pushColor(uint32_t rgba);
    void popColor();
    void pushAlpha(float alpha);
    void popAlpha();
    void pushSize(float size);
    void popSize();
    void pushSorting(bool enabled);
    void popSorting();
    // The top id folded with `id`'s bytes (FNV-1a).
    void pushId(uint32_t id);
    void popId();
    // An id already in the layer table becomes current again; a new one gets its lists.
    void pushLayer(uint32_t layerId);
    void popLayer();

    // Positions go through the top matrix; the vertices take the top size, and the top colour
    // with its alpha byte scaled by the top alpha. With sorting on they go to the layer's
    // sorted lists.
    void addTriangle(const Float4& a, const Float4& b, const Float4& c);
    void addLine(const Float4& a, const Float4& b);
    void addPoint(const Float4& p);
    void addText(const Float4& position, const char* text);

    uint32_t layerCount() const { return layerIds_.count(); }
    uint32_t currentLayerIndex() const { return currentLayer_; }
    uint32_t currentId() const { return idStack_.back(); }
    const DebugDrawArray<DebugDrawEntry>& drawLists() const { return drawLists_; }
    const DebugDrawArray<DebugDrawTextEntry>& textDrawLists() const { return textDrawLists_; }
    bool ended() const { return ended_; }

private:
    void resetInteraction();
    DebugDrawVertex makeVertex(const Float4& p) const;
    void addPrimitive(uint32_t type, const Float4* points, uint32_t n);
    void sortLayer(uint32_t layer);

    DebugDrawArray<Float4x4> matrixStack_;
    DebugDrawArray<uint32_t> colorStack_;
    DebugDrawArray<float> alphaStack_;
    DebugDrawArray<float> sizeStack_;
    DebugDrawArray<bool> sortingStack_;
    DebugDrawArray<uint32_t> idStack_;
    DebugDrawArray<uint32_t> layerStack_;

    DebugDrawArray<uint32_t> layerIds_;
    uint32_t currentLayer_ = 0;
    DebugDrawArray<DebugDrawList> unsortedLists_;  // layer index * 3 + primitive type
    DebugDrawArray<DebugDrawList> sortedLists_;
    DebugDrawArray<DebugDrawArray<DebugDrawTextRecord>> textLists_;  // one per layer

    DebugDrawArray<DebugDrawEntry> drawLists_;
    DebugDrawArray<DebugDrawTextEntry> textDrawLists_;
    DebugDrawArray<char> textData_;
    bool sorted_ = false;
    bool ended_ = false;
};

// The program's single context (made at start-up, destroyed at exit); null until then.
extern DebugDrawContext* debugDrawContext;

}  // namespace Prism
