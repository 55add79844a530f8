#pragma once
// The emulated geometry state of the signal processor as display-list commands see it:
// segment table, modelview and projection stacks, the combined matrix, the 256-slot vertex
// buffer, lights, look-at vectors, fog, viewports, geometry and other modes, texture
// settings, and the extended state used for frame interpolation (matrix groups, split
// matrices, per-vertex arrays). Command handlers call its operations; it appends the
// transformed geometry to the current workload and opens draw calls through the renderer
// state. Which file holds what:
//   rsp.cpp            construction, resets, segments, matrices
//   rsp_vertices.cpp   vertex loads, processing, view-projection records, modifyVertex
//   rsp_setters.cpp    lights, fog, texture, viewports, modes, images, branches, groups
//   rsp_triangles.cpp  triangle submission and the vertex depth test
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <iterator>

#include "common/fixed_rect.h"
#include "common/vector_types.h"
#include "framebuffers/matrix_math.h"
#include "gbi/display_list.h"
#include "records/console_records.h"

namespace Prism {

struct GBI;
struct FramebufferPair;
struct RendererState;
struct Workload;

// The twelve interpolation settings of a matrix group, in the record's order.
struct MatrixGroupSettings {
    uint8_t position, rotation, scale, skew, perspective, vertices, texcoords, tile, lookAt, order, aspect, editable;
};

// The quarter-pixel rectangle three screen positions cover: the corners' least x and y times
// four, and their greatest x and y rounded up to whole pixels times four, each converted to
// int32 toward zero, saturating; a corner that is not a number converts to 0.
FixedRect triangleScreenBounds(const float4& s0, const float4& s1, const float4& s2);

struct RSP {
    // Geometry-mode bits the vertex path tests (GeometryModeBit).
    static constexpr uint32_t geometryFog = GeometryFog;
    static constexpr uint32_t geometryLighting = GeometryLighting;
    static constexpr uint32_t geometryTextureGen = GeometryTextureGen;
    static constexpr uint32_t geometryTextureGenLinear = GeometryTextureGenLinear;
    static constexpr uint32_t geometryPointLighting = GeometryPointLighting;

    static constexpr uint32_t vertexSlots = 256;
    static constexpr uint32_t lightSlots = 8;

    enum class VertexFormat : uint8_t { Standard, PD, Extended };

    struct OtherMode {
        uint32_t low = 0;
        uint32_t high = 0;
    };

    // An extended per-vertex float array (0 positions, 1 position deltas).
    struct VertexArray {
        uint32_t address = 0;
        uint32_t referenceAddress = 0;
        uint8_t enabled = 0;
    };

    explicit RSP(RendererState* state);

    // Per-task reset.
    void reset();
    // Reset of the extended state (also after every submitted workload).
    void resetExtended();
    // Takes the near-clipping flag and the six constants of a command set.
    void setGBI(const GBI* gbi);

    // ---- segments
    // Segmented address to physical, 8-byte aligned in the 16 MB window (or, with extended
    // addressing and bit 31 set, the full 31-bit address).
    // Both are on every call and branch of a display list, so they are inline (defined in
    // gbi/renderer_state.h, which they read the extended-addressing override from).
    inline uint32_t fromSegmentedMasked(uint32_t address) const;
    // Segmented address to physical, unmasked.
    inline uint32_t fromSegmented(uint32_t address) const;
    // Indices above 15 cannot come from a command field and are refused.
    void setSegment(uint32_t index, uint32_t base);

    // ---- matrices
    void loadMatrix(uint32_t address, uint8_t parameters);
    void loadMatrixFloat(uint32_t address, uint8_t parameters);
    void applyMatrix(const Float4x4& matrix, uint32_t address, uint8_t parameters);
    void popMatrix(uint32_t count);
    void pushProjectionMatrix();
    void popProjectionMatrix();
    // Move-word into the modelview, the projection or the combined matrix.
    void modifyMatrix(uint16_t offset, uint32_t value);
    void forceMatrix(uint32_t address);
    void computeModelViewProj();
    void setModelViewProjChanged(uint8_t changed) { modelViewProjChanged = changed; }
    void loadViewSplitMatrix(uint32_t address);
    void loadProjSplitMatrix(uint32_t address);

    // ---- vertices
    void loadVertices(uint32_t address, uint32_t count, uint32_t first);
    void loadVerticesPD(uint32_t address, uint32_t count, uint32_t first);
    void loadVerticesEX(uint32_t address, uint32_t count, uint32_t first);
    // Record the slots [first, end) loaded from physical address `source`.
    void processVertices(uint32_t source, uint32_t first, uint32_t end);
    void processVerticesPD(uint32_t source, uint32_t first, uint32_t end);
    void processVerticesEX(uint32_t source, uint32_t first, uint32_t end);
    // Records the current view-projection (type 1 perspective, 2 orthographic) and registers
    // it with the current framebuffer pair.
    void addViewProjTransform(uint8_t type);
    void setVertexColorBase(uint32_t address);
    void setVertexArray(uint8_t enabled, uint32_t index, uint32_t address, uint32_t referenceAddress);
    // Changes one recorded vertex (kinds 16 colour, 20 texture coordinate, 24 screen x and y,
    // 28 screen z), copying it first when a triangle already uses it.
    void modifyVertex(uint16_t slot, uint16_t kind, uint32_t value);

    // ---- state setters
    void setLight(uint8_t index, uint32_t address);
    void setLightColor(uint8_t index, uint32_t color);
    void setNumLights(uint32_t count);
    void setLookAt(uint8_t which, uint32_t address);
    void setLookAtVectors(const float x[3], const float y[3]);
    void setFog(int16_t multiplier, int16_t offset);
    void setTexture(uint8_t tile, uint8_t level, uint8_t on, uint16_t scaleS, uint16_t scaleT);
    void setViewport(uint32_t address);
    void setViewportAligned(uint32_t address, uint16_t origin, int16_t offsetX, int16_t offsetY);
    void setViewportAlign(uint16_t origin, int16_t offsetX, int16_t offsetY);
    void pushViewport();
    void popViewport();
    void setClipRatio(uint8_t index, int16_t value);
    void setPerspectiveClipRatio(int32_t ratio);
    void setGeometryMode(uint32_t bits);
    void clearGeometryMode(uint32_t bits);
    void modifyGeometryMode(uint32_t keepMask, uint32_t bits);
    void pushGeometryMode();
    void popGeometryMode();
    void setOtherMode(uint32_t high, uint32_t low);
    void setOtherModeL(uint32_t length, uint32_t shift, uint32_t data);
    void setOtherModeH(uint32_t length, uint32_t shift, uint32_t data);
    void pushOtherMode();
    void popOtherMode();
    void setColorImage(uint8_t fmt, uint8_t siz, uint16_t width, uint32_t address);
    void setTextureImage(uint8_t fmt, uint8_t siz, uint16_t width, uint32_t address);
    void setDepthImage(uint32_t address);
    void setObjRenderMode(uint32_t mode);
    // Depth and w branches: a taken branch moves the cursor so that the walk's next step
    // lands on the target.
    void branchZ(uint32_t target, uint16_t slot, uint32_t depth, DisplayListCursor* cursor);
    void branchW(uint32_t target, uint16_t slot, uint32_t w, DisplayListCursor* cursor);
    void setForceBranch(bool enabled) { forceBranch = enabled ? 1 : 0; }
    void setNoNearClipping(uint8_t value);
    void matrixGroup(uint32_t id, bool push, bool projection, uint8_t mode, const MatrixGroupSettings& settings,
                     uint8_t editByAddressA, uint8_t editByAddressB);
    void popMatrixGroup(uint8_t count, bool projection);

    // ---- triangles
    // A triangle of vertex-buffer slots, as the triangle commands draw them. Within a walk, a
    // triangle that follows another of the same command or of the command right before it
    // finds the state it depends on as the earlier one left it, and skips the checks of that
    // state. A handler that draws triangles therefore changes no state after drawing them.
    void drawTriangle(uint32_t a, uint32_t b, uint32_t c);
    // The two triangles of one command, the first and then the second, as two drawTriangle
    // calls draw them.
    void drawTrianglePair(uint32_t a0, uint32_t b0, uint32_t c0, uint32_t a1, uint32_t b1, uint32_t c1);
    // drawTrianglePair of the slots in bits 17-23, 9-15 and 1-7 of each of a command's two
    // words (w0 the first triangle's, w1 the second's).
    void drawTrianglePairOfWords(uint32_t w0, uint32_t w1);
    // Within a walk, the command `first` and the commands right after it with its opcode, up to
    // `end`, each drawn as drawTrianglePairOfWords draws its words: the first under the command
    // serial as it stands, each later one counted in it first, as the walk would count it.
    // Returns the last command drawn.
    DisplayListCursor drawTrianglePairsOfCommands(DisplayListCursor first, DisplayListCursor end);
    // raw = false: a, b, c are vertex-buffer slots; raw = true: draw-data vertex indices.
    void drawIndexedTriangle(uint32_t a, uint32_t b, uint32_t c, bool raw);
    void vertexTestZ(uint8_t slot);
    void endVertexTestZ();

    // ---- small queries
    uint32_t geometryMode() const { return geometryModeStack[geometryModeStackSize - 1]; }
    // Directional lights of the current set that exist in the light buffer (the ambient
    // light follows them): the game's count bounded by the eight slots.
    uint32_t directionalLightCount() const;
    // 1 (perspective) when the top projection estimate has no w term and a real y scale,
    // else 2 (orthographic). Inline: every triangle asks.
    uint8_t projectionType() const {
        const Float4x4& p = projStack[projectionStackSize - 1];
        return (p.r[3].w == 0.0f && std::fabs(p.r[1].y) > 1e-6f) ? 1 : 2;
    }

    RendererState* state;
    Float4x4 modelViewStack[32];
    uint32_t modelViewSegmentedAddress[32] = {};
    uint32_t modelViewPhysicalAddress[32] = {};
    int32_t modelViewStackSize = 1;
    Float4x4 viewStack[16];
    Float4x4 projStack[16];
    Float4x4 viewProjStack[16];
    Float4x4 invViewProjStack[16];
    uint32_t projSegmentedAddress[16] = {};
    uint32_t projPhysicalAddress[16] = {};
    int32_t projectionStackSize = 1;
    uint16_t viewProjIndex = 0;
    uint16_t worldIndex = 0;
    uint16_t fogIndex = 0;
    uint16_t lightIndex = 0;
    uint16_t lookAtIndex = 0;
    uint8_t lightCount = 0;
    uint8_t projectionChanged = 0;
    uint8_t invViewProjValid = 0;
    uint8_t viewportChanged = 0;
    Float4x4 modelViewProj;
    uint8_t modelViewProjChanged = 0;
    uint8_t modelViewProjInserted = 0;
    int32_t projectionIndex = -1;
    RSPViewport viewportStack[16] = {};
    int32_t viewportStackSize = 1;
    int16_t clipRatios[4] = {1, 1, -1, -1};
    // Slots in the console's 16-byte layout, 32-bit words in host order.
    alignas(16) uint8_t vertices[vertexSlots][16] = {};
    uint32_t vertexIndices[vertexSlots] = {};
    // Whether a triangle used each slot's vertex since it was loaded: a byte a slot, so that a
    // triangle marks its three with plain stores (the bits of a bitset share words, and each
    // mark would read, change and write back the word the one before it just wrote).
    struct SlotFlags {
        uint8_t flags[vertexSlots] = {};
        bool test(size_t slot) const { return slot < vertexSlots && flags[slot] != 0; }
        void set(size_t slot) { flags[slot] = 1; }
        void reset(size_t slot) { flags[slot] = 0; }
        void reset() { std::fill(std::begin(flags), std::end(flags), uint8_t{0}); }
        size_t count() const { return static_cast<size_t>(std::count(std::begin(flags), std::end(flags), uint8_t{1})); }
    };
    SlotFlags vertexUsed;
    // Lights in their 16-byte console layout, 32-bit words in host order.
    uint8_t lights[lightSlots][16] = {};
    int32_t numLights = 0;
    uint32_t fogBase = 0;
    uint32_t lightsBase = 0;
    uint32_t lightsCount = 0;
    uint32_t lookAtBase = 0;
    uint32_t vertexColorBase = 0;
    uint8_t fogChanged = 1;
    uint8_t lightsChanged = 0;
    uint8_t lookAtChanged = 1;
    float3 lookAt[2];  // X then Y direction, unit length or zero
    OtherMode otherModeStack[16];
    int32_t otherModeStackSize = 1;
    uint32_t geometryModeStack[16] = {};
    int32_t geometryModeStackSize = 1;
    uint8_t textureTile = 0;
    uint8_t textureLevels = 0;
    uint8_t textureOn = 0;
    uint16_t textureScaleS = 0;  // 0x10000 would be 1.0
    uint16_t textureScaleT = 0;
    uint32_t objRenderMode = 0;
    // The S2DEX object area: the last object-load command's data, the four load status
    // words (by status id / 4) and the load byte (0x80, 0x81 after a texture load).
    uint8_t objData[256] = {};
    uint32_t objStatus[4] = {};
    uint8_t objLoadByte = 0x80;
    RSPFog fog;

    uint8_t noNearClipping = 0;
    uint32_t cullBothMask = 0;
    uint32_t cullFrontValue = 0;
    uint32_t matrixProjectionBit = 0;
    uint32_t matrixLoadBit = 0;
    uint32_t matrixPushBit = 0;
    uint32_t smoothShadingMask = 0;

    uint32_t segments[16] = {};
    uint16_t viewportOrigin = 2048;  // 2048: none
    int16_t viewportOffsetX = 0;
    int16_t viewportOffsetY = 0;
    uint16_t viewportOriginStack[16] = {};
    uint8_t vertexTestState = 0;  // 0 none, 1 testing a vertex, 2 ending a test
    uint32_t vertexTestIndex = 0;

    MatrixGroup modelViewGroups[256];
    int32_t modelViewGroupStackSize = 1;
    uint8_t modelViewGroupChanged = 0;
    uint32_t modelViewGroupIndex = 0;
    MatrixGroup projGroups[256];
    int32_t projGroupStackSize = 1;
    uint8_t projGroupChanged = 0;
    uint32_t projGroupIndex = 0;

    // Split matrices: A (view), B (projection), C = A x B; the first three rows of C
    // transform directions.
    Float4x4 viewSplitMatrix;
    Float4x4 projSplitMatrix;
    Float4x4 splitMatrix;
    Float4 splitDirections[3];
    Float4x4 invViewSplitMatrix;
    Float4x4 invProjSplitMatrix;
    Float4x4 invSplitMatrix;
    VertexArray vertexArrays[2];
    uint8_t forceBranch = 0;

private:
    // Host pointer of `size` bytes at physical `address`, or null when they leave the usable
    // memory image (the read is then dropped).
    const uint8_t* memory(uint32_t address, uint32_t size) const;
    bool readFixedMatrix(uint32_t address, Float4x4& out) const;
    bool readFloatMatrix(uint32_t address, Float4x4& out) const;
    void updateSplitMatrix();
    // The common part of the three vertex loads after the slots are filled.
    void processVertexRange(uint32_t source, uint32_t first, uint32_t end, VertexFormat format);
    void recordWorldTransform();
    void recordLights(uint32_t geometry);
    void recordVertices(uint32_t source, uint32_t first, uint32_t end, VertexFormat format);
    // Draw-data index of a slot's vertex, or -1 when the slot holds none of this workload.
    int64_t recordedVertex(uint32_t slot) const;
    // The top viewport's clip rectangle (its clip ratios, in quarter pixels) within the top
    // scissor: what a triangle's covered rectangle is clipped to. Kept for the inputs it was
    // worked out from, compared bit for bit, since they change far less often than triangles
    // come.
    const FixedRect& viewportClipWithin(const FixedRect& scissor);
    const FixedRect& workOutViewportClip(const FixedRect& scissor);
    struct ClipInputs {
        RSPViewport viewport;
        int16_t ratios[4] = {};
        FixedRect scissor;
    };
    ClipInputs clipInputs;
    FixedRect clipWithinScissor;
    bool clipKnown = false;
    // What the triangles of one run share (see drawTriangle): set by a triangle that went
    // through every state check, and good while the walk's command serial stays within one of
    // `serial`.
    struct TriangleRun {
        uint64_t serial = 0;  // the command of the run's last triangle; 0: no run
        Workload* workload = nullptr;
        uint32_t geometry = 0;
        bool checked = false;  // the last full triangle went through the state checks
        // The top scissor is not null, `pair`'s drawn rectangle covers it, clipWithinScissor is
        // the run's clip rectangle and `depthUpdate` the other mode's depth-update bit.
        bool clipReady = false;
        bool depthUpdate = false;
        bool coveredAlready = false;  // set with clipReady: see screenExtent
        FramebufferPair* pair = nullptr;
    };
    TriangleRun triangleRun;
    // The least and greatest screen x and y of the current workload's screen positions
    // [0, folded), taken in at the start of each run: a triangle's drawn bounds lie within the
    // bounds of these, so a run that finds them (within its clip rectangle) covered by the
    // pair's drawn rectangles already can grow neither, and skips working out each triangle's.
    struct ScreenExtent {
        const Workload* workload = nullptr;
        size_t folded = 0;
        float4 least, greatest;
        bool notNumber = false;  // an x or y taken in was not a number: no extent
        // The last answer and what it was worked out from: the least and greatest x and y bit
        // for bit, the clip rectangle, the pair's rectangles and the depth-update bit. Most runs
        // add vertices within the extent and find all of it as the run before did.
        bool answered = false, answer = false, depthUpdate = false;
        uint32_t extentBits[4] = {};
        FixedRect clip, color, depth;
    };
    ScreenExtent screenExtent;
    // Takes in the screen positions recorded since the last call (or all of them, for another
    // workload or one that was emptied), then tells whether the run's triangles cannot grow
    // `pair`'s colour rectangle nor, when they update depth, its depth rectangle.
    bool runGrowsNoRectangle(const Workload& d, const FramebufferPair& pair);
    // runGrowsNoRectangle's answer worked out from the extent as it stands.
    bool extentCovered(const ScreenExtent& e, const FramebufferPair& pair) const;
    // A screen position changed in place: its new x and y join the extent.
    void extendScreenExtent(const float4& position);
    // The part of a triangle after the state checks: corners in draw-data indices, not yet
    // swapped for culling; a, b, c the slots to mark used, unless raw.
    // drawTriangle's body, inline in both entry points.
    void drawTriangleOfCommand(uint32_t a, uint32_t b, uint32_t c);
    // The step of a pair within a covered run, its six slots given by slot(0) to slot(5).
    template <typename Slots>
    bool drawCoveredPair(const Slots& slot);
    // drawCoveredPair of the words of each of the `n` commands from `c` on, the first under the
    // command serial as it stands and each later one under the next, up to the first it would
    // refuse, and also where the draw call has tiles, whose reach it widens once for all: the
    // commands' serials counted, returns how many it drew.
    size_t drawCoveredPairs(DisplayListCursor c, size_t n);
    size_t takeCoveredPairs(bool swap, bool tiles, DisplayListCursor c, size_t n, const Workload& d,
                            std::vector<uint32_t>& faces, uint32_t& least, uint32_t& most);
    // drawTrianglePair past its covered-run path: out of line, so that path keeps a small frame.
    void drawTrianglePairChecked(uint32_t a0, uint32_t b0, uint32_t c0, uint32_t a1, uint32_t b1, uint32_t c1);
    void drawTrianglePairCheckedOfWords(uint32_t w0, uint32_t w1);
    void drawCheckedTriangle(Workload& d, uint32_t geometry, uint32_t (&corners)[3], uint32_t a, uint32_t b, uint32_t c,
                             bool raw);
    void branchIf(bool taken, uint32_t target, DisplayListCursor* cursor);
    bool forcedBranch() const;
};

}  // namespace Prism
