// The debugger's picker, free camera, statistics and highlight pass, and the helpers the
// window's parts share.
#include "inspector/debugger.h"

#include <imgui.h>
#include <SDL2/SDL_scancode.h>

#include <algorithm>
#include <cmath>

#include "framebuffers/matrix_math.h"
#include "framebuffers/workload.h"
#include "gbi/renderer_state.h"

namespace Prism {

namespace {

// Vectors are rows in this file, so the product applies `a` first and `b` second. Swapping the
// arguments would turn a move in view space into one in world space.
float4x4 multiplied(const float4x4& a, const float4x4& b) {
    float4x4 r;
    for (int i = 0; i < 4; i++) {
        for (int j = 0; j < 4; j++) {
            float sum = 0.0f;
            for (int k = 0; k < 4; k++) sum += a.m[i][k] * b.m[k][j];
            r.m[i][j] = sum;
        }
    }
    return r;
}

float4x4 translation(float x, float y, float z) {
    float4x4 t = float4x4::identity();
    // With row vectors the offset belongs in the fourth row.
    t.m[3][0] = x;
    t.m[3][1] = y;
    t.m[3][2] = z;
    return t;
}

// The general inverse, or `fallback` when the matrix has none.
float4x4 inverted(const float4x4& m, const float4x4& fallback) {
    float e[16];
    // Elements are copied row by row, so element 6 is m[1][2], and the result is read back in the
    // same order.
    for (int i = 0; i < 16; i++) e[i] = m.m[i / 4][i % 4];
    Float4x4 out;
    // A matrix without an inverse changes nothing for callers that pass their current value as the
    // fallback.
    if (!invertMatrix(Float4x4::fromElements(e), out)) return fallback;
    float4x4 r;
    for (int i = 0; i < 16; i++) r.m[i / 4][i % 4] = out.m(i);
    return r;
}

// r1 and r2 of the generator x = x * 1664525 + 1013904223 started at `seed`.
void seededPair(uint32_t seed, float& r1, float& r2) {
    uint32_t x = seed * 1664525u + 1013904223u;
    // The low 24 bits fit a float exactly and the division puts them in [0, 1): seed 0 gives about
    // 0.433. Unsigned wraparound is part of the generator. The pair depends on the seed alone, so
    // a colour stays the same from frame to frame.
    r1 = float(x & 0xFFFFFFu) / 16777216.0f;
    x = x * 1664525u + 1013904223u;
    r2 = float(x & 0xFFFFFFu) / 16777216.0f;
}

bool is3DProjection(uint32_t type) { return type == Projection::TypePerspective || type == Projection::TypeOrthographic; }

// The interpolated depth of (px, py) in the triangle A, B, C, when the point lies inside.
inline bool depthInTriangle(float ax, float ay, float az, float bx, float by, float bz, float cx, float cy, float cz, float px, float py,
                            float& depth) {
    // Twice the signed area of the triangle. Dividing by it cancels the winding, so triangles
    // facing either way can be hit. With A (0,0), B (4,0) and C (0,4) it is 16, and the point
    // (1,1) gets u = v = 0.25, the weights of B and C.
    const float d = (cx - bx) * ay - cx * by + (by - cy) * ax + bx * cy;
    const float u = (cx * ay - cy * ax + (cy - ay) * px + (ax - cx) * py) / d;
    const float v = (by * ax - bx * ay + (ay - by) * px + (bx - ax) * py) / d;
    depth = az + u * (bz - az) + v * (cz - az);
    // Edges count as inside. A triangle with no area divides by zero, and the resulting infinity
    // or NaN fails these comparisons. `depth` is written even on a miss, so it may be used only
    // after a true result.
    return u >= 0.0f && v >= 0.0f && u + v <= 1.0f && depth >= 0.0f && depth <= 1.0f;
}

bool keyHeld(int scancode) {
    const ImGuiIO& io = ImGui::GetIO();
    // KeysDown is indexed by SDL scancode here, which relies on the ImGui backend filling it that
    // way.
    return scancode >= 0 && scancode < int(IM_ARRAYSIZE(io.KeysDown)) && io.KeysDown[scancode];
}

// The floor of a camera value: what a zero or non-finite result gives.
float atLeast(float value, float floor) { return std::isfinite(value) && value >= floor ? value : floor; }

}  // namespace

// Visits pairs, projections and calls in submission order and adds a call at most once. Positions
// come from three places: the call's own rectangle, indexed screen positions for 3D projections,
// and the raw vertex array for the remaining types. A smaller depth means nearer.
std::vector<DrawCallCandidate> findDrawCallsAt(const Workload& w, float x, float y) {
    std::vector<DrawCallCandidate> found;
    // Rectangles are compared in quarter pixels, so x = 10.3 becomes 41.
    const int64_t x4 = std::llround(double(x) * 4.0), y4 = std::llround(double(y) * 4.0);
    // Position of the call within the whole workload. It advances in the loop header, so the
    // `continue` statements below still count their call.
    uint32_t n = 0;
    // Stored counts may differ from the vector sizes; the smaller one bounds each loop.
    const uint32_t pairs = std::min<uint32_t>(w.fbPairCount, uint32_t(w.fbPairs.size()));
    for (uint32_t p = 0; p < pairs; p++) {
        const FramebufferPair& pair = w.fbPairs[p];
        const uint32_t projections = std::min<uint32_t>(pair.projectionCount, uint32_t(pair.projections.size()));
        for (uint32_t j = 0; j < projections; j++) {
            const Projection& projection = pair.projections[j];
            const uint32_t calls = std::min<uint32_t>(projection.drawCallCount, uint32_t(projection.drawCalls.size()));
            for (uint32_t c = 0; c < calls; c++, n++) {
                const DrawCall& call = projection.drawCalls[c];
                if (projection.type == Projection::TypeRectangle) {
                    const FixedRect& r = call.rect;
                    if (r.lrx >= r.ulx && r.lry >= r.uly && x4 >= r.ulx && x4 <= r.lrx && y4 >= r.uly && y4 <= r.lry) {
                        // A rectangle has no depth of its own, so its place in the order stands
                        // in: of 10 calls, number 2 gets 0.8 and number 7 gets 0.3, which puts the
                        // later one in front.
                        const float total = float(w.drawCallCount);
                        found.push_back({p, j, c, 1.0f - float(n) / total});
                    }
                    continue;
                }
                float depth = 0.0f;
                if (is3DProjection(projection.type)) {
                    // Face indices inside their stream; each corner's vertex tested against the positions.
                    const uint64_t first = call.indexStart3D;
                    // Testing `first` before subtracting keeps the unsigned difference from
                    // wrapping. With 100 indices and a start of 94, six remain and at most two
                    // triangles are tested.
                    const uint64_t faces = first < w.faceIndices.size() ? w.faceIndices.size() - first : 0;
                    const uint64_t triangles = std::min<uint64_t>(call.triangleCount, faces / 3);
                    // The offset is applied only when it lies inside the array, since merely
                    // forming a pointer far beyond the end is undefined.
                    const uint32_t* index = w.faceIndices.data() + (faces != 0 ? first : 0);
                    const float4* screen = w.screenPositions.data();
                    const size_t vertices = w.screenPositions.size();
                    for (uint64_t t = 0; t < triangles; t++, index += 3) {
                        // A triangle with a corner outside the positions is skipped, and the rest
                        // of the call is still tested.
                        if (index[0] >= vertices || index[1] >= vertices || index[2] >= vertices) continue;
                        const float4 &a = screen[index[0]], &b = screen[index[1]], &cc = screen[index[2]];
                        if (depthInTriangle(a.x, a.y, a.z, b.x, b.y, b.z, cc.x, cc.y, cc.z, x, y, depth)) {
                            found.push_back({p, j, c, depth});
                            // The first triangle hit supplies the depth, which need not be the
                            // nearest one in the call.
                            break;
                        }
                    }
                    continue;
                }
                // Raw vertices: four floats each, x, y, z first.
                const uint64_t first = call.secondIndexStart;
                const uint64_t rawVertices = w.rdpPositions.size() / 4;
                const uint64_t available = first < rawVertices ? rawVertices - first : 0;
                const uint64_t triangles = std::min<uint64_t>(call.triangleCount, available / 3);
                const float* v = w.rdpPositions.data() + (available != 0 ? first * 4 : 0);
                for (uint64_t t = 0; t < triangles; t++, v += 12) {
                    if (depthInTriangle(v[0], v[1], v[2], v[4], v[5], v[6], v[8], v[9], v[10], x, y, depth)) {
                        found.push_back({p, j, c, depth});
                        break;
                    }
                }
            }
        }
    }
    return found;
}

// A miss returns before anything is touched, so the earlier picks remain. On a hit the list is
// replaced, nearest call first.
bool pickDrawCalls(DebuggerState& state, const Workload& workload, float x, float y) {
    std::vector<DrawCallCandidate> found = findDrawCallsAt(workload, x, y);
    if (found.empty()) return false;
    state.pickedCalls.clear();
    // Calls of equal depth keep their submission order because the sort is stable.
    std::stable_sort(found.begin(), found.end(), [](const DrawCallCandidate& a, const DrawCallCandidate& b) { return a.depth < b.depth; });
    for (const DrawCallCandidate& c : found) {
        const PickedCall picked{c.pair, c.projection, c.call};
        if (std::find(state.pickedCalls.begin(), state.pickedCalls.end(), picked) == state.pickedCalls.end()) {
            state.pickedCalls.push_back(picked);
        }
    }
    // This only marks the popup as open. ImGui draws it where a popup with the same id is begun,
    // so the id must match there.
    ImGui::OpenPopup("##popupCallindices");
    return true;
}

// Dragging with the middle button moves the view: with left Ctrl along its depth axis, with left
// Alt by turning it, otherwise sideways and up or down. `camera` and `inverseCamera` are updated
// together, so code that changes one must derive the other.
void updateFreeCamera(DebuggerCamera& previous, DebuggerState& camera, int32_t mouseX, int32_t mouseY, int32_t displayWidth,
                      int32_t displayHeight) {
    const bool down = ImGui::IsMouseDown(ImGuiMouseButton_Middle);
    if (camera.freeCamera && !ImGui::GetIO().WantCaptureMouse && down) {
        // Speed follows the depth range: dragging across the full width moves the view by a fifth
        // of the distance between the planes.
        const float s = (camera.farPlane - camera.nearPlane) / 5.0f;
        // Movement is a fraction of the display, so it does not depend on resolution. The display
        // size must not be zero during a drag.
        const float ex = float(mouseX - previous.previousMouse[0]) / float(displayWidth);
        const float ey = float(mouseY - previous.previousMouse[1]) / float(displayHeight);
        if (keyHeld(SDL_SCANCODE_LCTRL)) {
            camera.camera = multiplied(camera.camera, translation(0.0f, 0.0f, s * (ex + ey)));
            camera.inverseCamera = inverted(camera.camera, camera.inverseCamera);
        } else if (keyHeld(SDL_SCANCODE_LALT)) {
            // A drag across the whole display turns the camera by 5 radians.
            const float ay = 5.0f * ex, ax = 5.0f * ey;
            float4x4 ry = float4x4::identity(), rx = float4x4::identity(), r = float4x4::identity();
            ry.m[0][0] = std::cos(ay);
            ry.m[0][2] = std::sin(ay);
            ry.m[2][0] = -std::sin(ay);
            ry.m[2][2] = std::cos(ay);
            rx.m[1][1] = std::cos(ax);
            rx.m[1][2] = -std::sin(ax);
            rx.m[2][1] = std::sin(ax);
            rx.m[2][2] = std::cos(ax);
            // Only the upper 3x3 part is taken and written back. The fourth row of the inverse is
            // the camera's position, so the camera turns on the spot.
            for (int i = 0; i < 3; i++) {
                for (int k = 0; k < 3; k++) r.m[i][k] = camera.inverseCamera.m[i][k];
            }
            // The pitch comes first and acts about the camera's own x axis; the yaw comes last and
            // acts about the world's y axis, so sideways drags do not roll the horizon.
            const float4x4 turned = multiplied(multiplied(rx, r), ry);
            for (int i = 0; i < 3; i++) {
                for (int k = 0; k < 3; k++) camera.inverseCamera.m[i][k] = turned.m[i][k];
            }
            // Here the inverse is the edited matrix and the view is derived from it, the reverse
            // of the other two branches.
            camera.camera = inverted(camera.inverseCamera, camera.camera);
        } else {
            // Mouse y grows downwards, hence the minus sign.
            camera.camera = multiplied(camera.camera, translation(s * ex, -s * ey, 0.0f));
            camera.inverseCamera = inverted(camera.camera, camera.inverseCamera);
        }
    }
    // Stored on each call, dragging or not. Otherwise the first frame of a drag would jump by the
    // distance covered since the last one.
    previous.previousMouse[0] = mouseX;
    previous.previousMouse[1] = mouseY;
    previous.previousMouse[2] = displayWidth;
    previous.previousMouse[3] = displayHeight;
}

void DebuggerState::setCameraFromProjection(const Workload& workload, uint32_t pair, uint32_t projection) {
    // An unknown pair or projection, or a missing transform below, leaves the current camera as it
    // was.
    if (pair >= workload.fbPairs.size() || projection >= workload.fbPairs[pair].projections.size()) return;
    const uint32_t t = workload.fbPairs[pair].projections[projection].index;
    if (t >= workload.viewTransforms.size() || t >= workload.projTransforms.size()) return;
    freeCamera = true;
    cameraControl = 0.0f;
    camera = workload.viewTransforms[t];
    inverseCamera = inverted(camera, float4x4());
    cameraProjection = workload.projTransforms[t];
    const float* e = &cameraProjection.m[0][0];
    // Solves for the distances where clip z equals -w (near) and w (far). With e[10] = -2, e[11] =
    // -1, e[14] = -3 and e[15] = 0, near is -3 / -3 = 1 and far is -3 / -1 = 3. Zero divisors and
    // unusable results give the small floor values.
    nearPlane = (e[10] + e[11]) == 0.0f ? 0.00001f : atLeast((e[14] + e[15]) / (e[10] + e[11]), 0.00001f);
    farPlane = (e[10] - e[11]) == 0.0f ? 0.0001f : atLeast((e[14] - e[15]) / (e[10] - e[11]), 0.0001f);
    // Vertical angle in radians: e[5] = 1 with e[11] = -1 gives about 1.57. An orthographic matrix
    // has e[11] = 0, so it ends at the floor of 0.01.
    fieldOfView = e[5] == 0.0f ? 0.01f : atLeast(2.0f * std::atan(-e[11] / e[5]), 0.01f);
}

uint32_t packHighlightColor(float r, float g, float b, float a) {
    const float channels[4] = {r, g, b, a};
    uint32_t word = 0;
    for (int i = 0; i < 4; i++) {
        const float v = std::clamp(channels[i] * 255.0f, 0.0f, 255.0f);
        // Nearest, an exact half down.
        const uint32_t byte = uint32_t(std::ceil(v - 0.5f));
        // Red lands in the top byte and alpha in the lowest. An alpha of 0.5 is 127.5, which
        // rounds down to 0x7F.
        word |= byte << (24 - 8 * i);
    }
    return word;
}

// Blue dominates here and red in groupColor, so colours seeded by a matrix and by a group id stay
// apart on screen.
uint32_t transformColor(uint32_t seed) {
    float r1 = 0.0f, r2 = 0.0f;
    seededPair(seed, r1, r2);
    return packHighlightColor(0.0f, 0.25f * r2, 0.25f + 0.75f * r1, 0.5f);
}

uint32_t groupColor(uint32_t seed) {
    float r1 = 0.0f, r2 = 0.0f;
    seededPair(seed, r1, r2);
    return packHighlightColor(0.25f + 0.75f * r2, 0.25f * r1, 0.0f, 0.5f);
}

// Packs to 0xFF00FF7F.
uint32_t hoverColor() { return packHighlightColor(1.0f, 0.0f, 1.0f, 0.5f); }

// Gathers the frame's counts and, in the same walk, rewrites the highlight tag of each visited
// call except the hovered one.
FrameStats debuggerStatisticsPass(DebuggerState& state, Workload& w) {
    FrameStats stats;
    const uint32_t pairs = std::min<uint32_t>(w.fbPairCount, uint32_t(w.fbPairs.size()));
    stats.framebufferPairs = pairs;
    const uint32_t grey = packHighlightColor(0.25f, 0.25f, 0.25f, 0.5f);
    for (uint32_t p = 0; p < pairs; p++) {
        FramebufferPair& pair = w.fbPairs[p];
        // A negative selection means none, so the sign is checked before the cast to unsigned.
        if (state.selectedFramebufferPair >= 0 && uint32_t(state.selectedFramebufferPair) == p) {
            state.highlightedFramebufferAddress = state.viewDepthBuffer ? pair.depthAddress : pair.colorAddress;
        }
        // The last pair counts as a synchronization even without needsFlush, and only once if it
        // has both.
        if (p + 1 == pairs || pair.needsFlush != 0) stats.rdramSynchronizations++;
        const uint32_t projections = std::min<uint32_t>(pair.projectionCount, uint32_t(pair.projections.size()));
        for (uint32_t j = 0; j < projections; j++) {
            Projection& projection = pair.projections[j];
            const uint32_t calls = std::min<uint32_t>(projection.drawCallCount, uint32_t(projection.drawCalls.size()));
            stats.drawCalls += projection.drawCallCount;
            for (uint32_t k = 0; k < calls; k++) {
                DrawCall& call = projection.drawCalls[k];
                stats.triangles += call.triangleCount;
                // The hovered call has already been counted; skipping the rest keeps whatever tag
                // it holds.
                if (state.hovered && state.hoveredCall == PickedCall{p, j, k}) continue;
                uint32_t color = 0;
                if (state.viewNativeSamplers) {
                    uint32_t native = 0;
                    // The end is computed in 64 bits so that a large tileIndex cannot wrap. Tiles
                    // outside the array count as not native.
                    for (uint64_t t = call.tileIndex; t < uint64_t(call.tileIndex) + call.tileCount; t++) {
                        if (t < w.rdpTiles.size() && w.rdpTiles[t].nativeSampler != 0) native++;
                    }
                    // Grey means no tiles, green all native, red none and blue a mixture: two
                    // native tiles out of three give blue.
                    if (call.tileCount == 0) color = grey;
                    else if (native == call.tileCount) color = packHighlightColor(0.25f, 0.75f, 0.25f, 0.5f);
                    else if (native == 0) color = packHighlightColor(0.75f, 0.25f, 0.25f, 0.5f);
                    else color = packHighlightColor(0.25f, 0.25f, 0.75f, 0.5f);
                } else if (state.viewTransformGroups && (projection.type == Projection::TypePerspective ||
                                                         projection.type == Projection::TypeOrthographic)) {
                    const uint32_t t = call.minWorldMatrix;
                    // The matrix index leads to a group index and that to the group. If either
                    // lies out of range the colour stays 0.
                    if (t < w.worldGroupIndices.size() && w.worldGroupIndices[t] < w.matrixGroups.size()) {
                        const uint32_t g = w.matrixGroups[w.worldGroupIndices[t]].id;
                        // Id 0xFFFFFFFF is coloured by matrix index and id 0 is grey. Other ids
                        // seed the colour themselves, so calls in one group match.
                        color = g == 0xFFFFFFFFu ? transformColor(t) : g == 0 ? grey : groupColor(g);
                    }
                }
                // With neither view on, this writes 0 and clears the tag of an earlier frame.
                call.tag = color;
            }
        }
    }
    return stats;
}

std::string framebufferPairName(uint32_t pair) { return "Framebuffers #" + std::to_string(pair); }

std::string projectionName(const Workload& w, uint32_t pair, uint32_t projection) {
    static const char* const names[5] = {"Unknown", "Perspective", "Orthographic", "Rectangle", "Triangle"};
    // Type 0 doubles as the answer for a pair or projection that does not exist, so a stale
    // selection still gets a name.
    uint32_t type = 0;
    if (pair < w.fbPairs.size() && projection < w.fbPairs[pair].projections.size()) type = w.fbPairs[pair].projections[projection].type;
    return std::string(type < 5 ? names[type] : "Unknown") + " #" + std::to_string(projection);
}

RasterShaderText rasterShaderText(const ShaderDescription& description) {
    // The raster programs are built from the shared raster sources, specialised on the
    // description's words through the `rp` record the entry points read.
    RasterShaderText text;
    // The same source goes into both entry points ahead of the raster call, because that call
    // takes `rp` as its first argument.
    const std::string params = description.renderParamsSource();
    text.vertex = "#include \"RasterVS.hlsl\"\n\nvoid VSMain(in uint vertexIndex : SV_VertexID, out float4 vertexPosition : SV_POSITION, "
                  "out float2 vertexUV : TEXCOORD0, out float4 vertexSmoothColor : COLOR0, out nointerpolation float4 "
                  "vertexFlatColor : COLOR1) {\n    " +
                  params + "\n    RasterVS(rp, vertexIndex, vertexPosition, vertexUV, vertexSmoothColor, vertexFlatColor);\n}\n";
    // The inputs repeat the vertex outputs with the same semantics, and the flat colour is
    // nointerpolation on both sides. A change to one signature has to be made in the other.
    text.pixel = "#include \"RasterPS.hlsl\"\n\nvoid PSMain(in float4 vertexPosition : SV_POSITION, in float2 vertexUV : TEXCOORD0, "
                 "in float4 vertexSmoothColor : COLOR0, in nointerpolation float4 vertexFlatColor : COLOR1, out float4 resultColor "
                 ": SV_TARGET0, out float4 resultAlpha : SV_TARGET1) {\n    " +
                 params + "\n    RasterPS(rp, vertexPosition, vertexUV, vertexSmoothColor, vertexFlatColor, resultColor, resultAlpha);\n}\n";
    return text;
}

void Debugger::updateFreeCamera(RendererState& state, int32_t mouseX, int32_t mouseY, int32_t width, int32_t height) {
    // The namespace is needed: inside the class the member of the same name hides the free
    // function.
    Prism::updateFreeCamera(state.debuggerCamera, state.debuggerState, mouseX, mouseY, width, height);
}

void Debugger::pickAt(RendererState& state, Workload& workload, float x, float y) { pickDrawCalls(state.debuggerState, workload, x, y); }

bool Debugger::drawCallPopup(RendererState& state, Workload& workload) { return drawCallIndicesPopup(state.debuggerState, workload); }

bool Debugger::draw(RendererState& state, Workload& workload, DrawCallKey& presetRequest) {
    bool create = false;
    drawDebugger(state.debuggerState, state.lastVI, workload, &state.framebufferManager, state.ext.textureCache, presetRequest, create);
    return create;
}

}  // namespace Prism
