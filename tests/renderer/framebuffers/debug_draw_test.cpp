/*
 * Drives a debug-draw context through whole frames and checks what endFrame leaves in its draw
 * lists. Each test calls newFrame, changes state with push and pop calls, adds primitives, ends
 * the frame and then reads the lists back. The helpers place primitives at a known squared
 * distance from the origin and reduce the lists to layer, type and vertex count, so sorting and
 * run merging can be compared as plain values. Further tests set input fields such as keys, planes
 * and view direction, which newFrame takes in at its start.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "framebuffers/debug_draw.h"

namespace {

using namespace Prism;

// (layer id, primitive type, vertex count) of each draw list entry.
struct DrawRun {
    // Types are numbered 0 for triangles, 1 for lines and 2 for points, so a primitive has 3 -
    // type vertices.
    uint32_t layer, type, count;
    bool operator==(const DrawRun&) const = default;
};
void PrintTo(const DrawRun& r, std::ostream* os) { *os << "{layer " << r.layer << ", type " << r.type << ", " << r.count << "}"; }

// Keeps the order of the lists, as that order is what most callers check; vertex data has to be
// read from the context itself.
std::vector<DrawRun> runs(const DebugDrawContext& context) {
    std::vector<DrawRun> out;
    const auto& lists = context.drawLists();
    for (uint32_t i = 0; i < lists.count(); i++) out.push_back({lists[i].layerId, lists[i].primitiveType, lists[i].vertexCount});
    return out;
}

// A triangle whose three corners all lie at squared distance d2 from the origin.
void triangleAt(DebugDrawContext& context, float d2) {
    // The root undoes the squaring in the sort key: d2 = 9 puts each corner at distance 3, and the
    // mean of the three squared distances is 9 again.
    float d = std::sqrt(d2);
    context.addTriangle(Float4(d, 0.0f, 0.0f, 0.0f), Float4(0.0f, d, 0.0f, 0.0f), Float4(0.0f, 0.0f, d, 0.0f));
}
void lineAt(DebugDrawContext& context, float d2) {
    // The two ends lie on opposite sides of the origin. Their midpoint is the origin itself, so a
    // key taken from the midpoint would be 0 and not d2.
    float d = std::sqrt(d2);
    context.addLine(Float4(d, 0.0f, 0.0f, 0.0f), Float4(-d, 0.0f, 0.0f, 0.0f));
}
void pointAt(DebugDrawContext& context, float d2) { context.addPoint(Float4(0.0f, std::sqrt(d2), 0.0f, 0.0f)); }

TEST(DebugDraw, EmptyFrameHasNoLists) {
    DebugDrawContext context;
    context.newFrame();
    context.endFrame();
    EXPECT_TRUE(context.ended());
    EXPECT_EQ(context.drawLists().count(), 0u);
    EXPECT_EQ(context.textDrawLists().count(), 0u);
}

TEST(DebugDraw, SortedPrimitivesComeFarthestFirst) {
    struct Case {
        const char* name;
        void (*draw)(DebugDrawContext&);
        std::vector<DrawRun> expected;
    } cases[] = {
        {"two triangles, one run",
         [](DebugDrawContext& c) {
             // Neighbours of the same type after sorting share one entry, hence a single run of 6
             // vertices although the far triangle was added last.
             triangleAt(c, 4.0f);
             triangleAt(c, 9.0f);
         },
         {{0, 0, 6}}},
        {"tie keeps the triangle first",
         [](DebugDrawContext& c) {
             // The line is added first and still comes second, so equal keys are ordered by type
             // and not by the order of the calls.
             lineAt(c, 9.0f);
             triangleAt(c, 9.0f);
         },
         {{0, 0, 3}, {0, 1, 2}}},
        {"three points, one run",
         [](DebugDrawContext& c) {
             pointAt(c, 1.0f);
             pointAt(c, 25.0f);
             pointAt(c, 4.0f);
         },
         {{0, 2, 3}}},
        {"types interleave back to front",
         [](DebugDrawContext& c) {
             // Sorted keys are 16 (line), 9 (triangle), 4 (point) and 1 (triangle). The point lies
             // between the two triangles, so they can't be merged and four entries result.
             triangleAt(c, 9.0f);
             triangleAt(c, 1.0f);
             lineAt(c, 16.0f);
             pointAt(c, 4.0f);
         },
         {{0, 1, 2}, {0, 0, 3}, {0, 2, 1}, {0, 0, 3}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DebugDrawContext context;
        context.newFrame();
        // Sorting is part of the pushed state and applies to primitives added after this call, so
        // it has to come before the draw function.
        context.pushSorting(true);
        c.draw(context);
        context.endFrame();
        EXPECT_EQ(runs(context), c.expected);
        // Within each run the vertices are in the sorted order: keys never grow.
        float previous = std::numeric_limits<float>::infinity();
        // previous is carried over from one entry to the next, so the check covers the order
        // across runs as well as inside each of them.
        for (uint32_t i = 0; i < context.drawLists().count(); i++) {
            const DebugDrawEntry& e = context.drawLists()[i];
            // For example type 1, a line, gives 2, and p then steps from line to line.
            uint32_t n = 3 - e.primitiveType;
            for (uint32_t p = 0; p < e.vertexCount; p += n) {
                float key = 0.0f;
                for (uint32_t v = 0; v < n; v++) {
                    const DebugDrawVertex& x = e.vertices[p + v];
                    key += x.x * x.x + x.y * x.y + x.z * x.z;
                }
                // Divided by the vertex count so that triangles, lines and points can be compared
                // on one scale. The distances used are squares of whole numbers, which keeps the
                // keys exact.
                key /= static_cast<float>(n);
                EXPECT_LE(key, previous);
                previous = key;
            }
        }
    }
}

TEST(DebugDraw, UnsortedRunsStayApartFromSortedOnes) {
    DebugDrawContext context;
    context.newFrame();
    pointAt(context, 1.0f);  // unsorted
    context.pushSorting(true);
    pointAt(context, 4.0f);
    pointAt(context, 9.0f);
    context.popSorting();
    context.endFrame();
    // The sorted points of the same layer and type are not counted into the unsorted run:
    // they live in another list.
    ASSERT_EQ(runs(context), (std::vector<DrawRun>{{0, 2, 1}, {0, 2, 2}}));
    EXPECT_EQ(context.drawLists()[0].vertices[0].y, 1.0f);
    // The farther point, at squared distance 9, has y = 3 and comes before the one at 4 with y =
    // 2, although it was added later.
    EXPECT_EQ(context.drawLists()[1].vertices[0].y, 3.0f);
    EXPECT_EQ(context.drawLists()[1].vertices[1].y, 2.0f);
}

TEST(DebugDraw, LayersAreMadeOnceAndListedInOrder) {
    DebugDrawContext context;
    EXPECT_EQ(context.layerCount(), 1u);
    context.newFrame();
    context.pushLayer(5);
    // The second push of id 5 finds the existing layer, so the count stays at 2, but the stack
    // still grows. That is why the first pop below leaves layer 5 current and only the second
    // returns to the base.
    context.pushLayer(5);
    EXPECT_EQ(context.layerCount(), 2u);
    EXPECT_EQ(context.currentLayerIndex(), 1u);
    lineAt(context, 1.0f);
    context.popLayer();
    EXPECT_EQ(context.currentLayerIndex(), 1u);
    context.popLayer();
    EXPECT_EQ(context.currentLayerIndex(), 0u);
    context.popLayer();  // the base layer stays
    EXPECT_EQ(context.currentLayerIndex(), 0u);
    // Drawn after the line yet listed before it: the lists follow the layers and not the time of
    // the call.
    triangleAt(context, 1.0f);
    context.pushLayer(5);
    context.addText(Float4(), "five");
    context.endFrame();
    EXPECT_EQ(runs(context), (std::vector<DrawRun>{{0, 0, 3}, {5, 1, 2}}));
    ASSERT_EQ(context.textDrawLists().count(), 1u);
    const DebugDrawTextEntry& text = context.textDrawLists()[0];
    EXPECT_EQ(text.layerId, 5u);
    ASSERT_EQ(text.textCount, 1u);
    // Texts of a layer share one character buffer and are found by offset. The string there is
    // zero-terminated, and the terminator is not counted in the length of 4.
    EXPECT_STREQ(text.textData + text.texts[0].offset, "five");
    EXPECT_EQ(text.texts[0].length, 4u);

    // The next frame starts empty, on the same storage.
    const DebugDrawVertex* storage = context.drawLists()[0].vertices;
    context.newFrame();
    context.endFrame();
    EXPECT_EQ(context.drawLists().count(), 0u);
    EXPECT_EQ(context.textDrawLists().count(), 0u);
    context.newFrame();
    // Id 0 is the base layer, so this push finds it again instead of making a new one; otherwise
    // the vertices would sit in other storage than before.
    context.pushLayer(0);
    triangleAt(context, 1.0f);
    context.endFrame();
    // Equal addresses show that a new frame resets the counts and reuses the buffer. Pointers kept
    // from an earlier frame therefore see the new frame's vertices.
    EXPECT_EQ(context.drawLists()[0].vertices, storage);
}

TEST(DebugDraw, VerticesTakeTheDrawingState) {
    DebugDrawContext context;
    context.newFrame();
    const uint32_t basisId = context.currentId();
    EXPECT_EQ(basisId, 2166136261u);
    context.pushId(7);
    EXPECT_NE(context.currentId(), basisId);
    context.popId();
    // One pop more than pushes: the bottom entry can't be removed, so an unbalanced caller gets
    // the starting id back and not an empty stack.
    context.popId();  // the basis stays
    EXPECT_EQ(context.currentId(), basisId);

    context.pushMatrix(translationMatrix(Float4(1.0f, 2.0f, 3.0f, 0.0f)));
    context.pushSize(4.0f);
    context.pushColor(0x11223380u);
    context.pushAlpha(0.5f);
    // Matrix, size, colour and alpha are applied when the point is added, so the pops that follow
    // don't change it.
    context.addPoint(Float4());
    context.popMatrix();
    context.popSize();
    context.popColor();
    context.popAlpha();
    context.popAlpha();  // never below the base
    context.addPoint(Float4(1.0f, 1.0f, 1.0f, 0.0f));
    context.endFrame();
    // Both points share a run despite their different state, because position, size and colour are
    // stored in each vertex.
    ASSERT_EQ(runs(context), (std::vector<DrawRun>{{0, 2, 2}}));
    const DebugDrawVertex* v = context.drawLists()[0].vertices;
    EXPECT_EQ(v[0].x, 1.0f);
    EXPECT_EQ(v[0].y, 2.0f);
    EXPECT_EQ(v[0].z, 3.0f);
    EXPECT_EQ(v[0].size, 4.0f);
    // Alpha is the lowest byte: 0x80 is 128, times 0.5 gives 64, or 0x40. The colour bytes are
    // left as they were.
    EXPECT_EQ(v[0].color, 0x11223340u);
    EXPECT_EQ(v[1].x, 1.0f);
    EXPECT_EQ(v[1].size, 1.0f);
    EXPECT_EQ(v[1].color, 0xFFFFFFFFu);
}

TEST(DebugDraw, GizmoKeysActOnPresses) {
    // One call of newFrame: the keys held down during it, then the mode and local flag expected
    // afterwards, and whether the interaction fields must have been cleared.
    struct Frame {
        uint8_t keys[5];
        uint32_t mode;
        uint8_t local;
        bool interactionReset;
    };
    struct Case {
        const char* name;
        std::vector<Frame> frames;
    } cases[] = {
        {"key 2 held for two frames", {{{0, 0, 1, 0, 0}, 1, 0, true}, {{0, 0, 1, 0, 0}, 1, 0, false}}},
        {"keys 4 and 2 together", {{{0, 0, 1, 0, 1}, 0, 0, true}}},
        {"key 3, released, key 3", {{{0, 0, 0, 1, 0}, 2, 0, true}, {{0, 0, 0, 0, 0}, 2, 0, false},
                                    {{0, 0, 0, 1, 0}, 2, 0, true}}},
        {"key 1 toggles once per press", {{{0, 1, 0, 0, 0}, 0, 1, true}, {{0, 1, 0, 0, 0}, 0, 1, false},
                                          {{0, 0, 0, 0, 0}, 0, 1, false}, {{0, 1, 0, 0, 0}, 0, 0, true}}},
        {"key 0 does nothing", {{{1, 0, 0, 0, 0}, 0, 0, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Made once per case and kept for all its frames, because a press is recognised by
        // comparing with the keys of the frame before.
        DebugDrawContext context;
        int n = 0;
        for (const Frame& f : c.frames) {
            SCOPED_TRACE(n++);
            // Set again before each frame; otherwise values cleared by an earlier press would hide
            // whether the current frame cleared them.
            context.hotId = 42;
            context.activeId = 43;
            context.hotDepth = 1.0f;
            // Keys have to be in place before newFrame, which compares them and returns the
            // resulting mode.
            std::memcpy(context.keys, f.keys, sizeof(f.keys));
            EXPECT_EQ(context.newFrame(), f.mode);
            EXPECT_EQ(context.gizmoMode, f.mode);
            EXPECT_EQ(context.localFlag, f.local);
            EXPECT_EQ(context.hotId, f.interactionReset ? 0u : 42u);
            EXPECT_EQ(context.activeId, f.interactionReset ? 0u : 43u);
            EXPECT_EQ(context.hotDepth, f.interactionReset ? std::numeric_limits<float>::max() : 1.0f);
        }
    }
}

TEST(DebugDraw, ActivePlanes) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    DebugDrawContext context;
    context.newFrame();
    EXPECT_EQ(context.activePlaneCount, 0u);  // all off at first

    struct Case {
        const char* name;
        // A plane is switched off by an infinite or NaN w. The remaining ones are packed to the
        // front in their original order, so {inf, -inf, 2, nan, 4, 5} leaves 2, 4 and 5.
        float w[6];
        bool exclude;
        std::vector<float> active;  // the w of each active plane, in order
    } cases[] = {
        {"all finite", {0, 1, 2, 3, 4, 5}, false, {0, 1, 2, 3, 4, 5}},
        {"first excluded", {0, 1, 2, 3, 4, 5}, true, {1, 2, 3, 4, 5}},
        {"infinities and NaN off", {inf, -inf, 2, nan, 4, 5}, false, {2, 4, 5}},
        {"excluded first already off", {inf, 1, 2, 3, 4, 5}, true, {1, 2, 3, 4, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int i = 0; i < 6; i++) context.planes[i] = Float4(0.0f, 1.0f, 0.0f, c.w[i]);
        // Excludes the plane at index 0, not the first active one: in the last case plane 0 is
        // already off, and plane 1 still stays active.
        context.excludeFirstPlane = c.exclude;
        context.newFrame();
        // Must stop the test on a mismatch, as the loop below would otherwise index past one of
        // the two lists.
        ASSERT_EQ(context.activePlaneCount, c.active.size());
        for (size_t i = 0; i < c.active.size(); i++) EXPECT_EQ(context.activePlanes[i].w, c.active[i]);
    }
}

TEST(DebugDraw, ViewDirectionIsNormalised) {
    DebugDrawContext context;
    // 3 and -4 give a length of 5, hence 0.6 and -0.8. This relies on the untouched middle
    // component starting at zero.
    context.viewDirection[0] = 3.0f;
    context.viewDirection[2] = -4.0f;
    context.newFrame();
    EXPECT_FLOAT_EQ(context.viewDirection[0], 0.6f);
    EXPECT_FLOAT_EQ(context.viewDirection[2], -0.8f);
}

}  // namespace
