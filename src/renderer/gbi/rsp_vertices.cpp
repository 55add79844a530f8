// Vertex loads: the slots are filled from console memory and, in the same step, everything
// the GPU needs to draw them is appended to the workload's draw data. Transforms, lights,
// fog and look-at vectors are recorded once per change and shared by index.
#include <algorithm>
#include <bit>
#include <cstring>
#include <type_traits>

#include "framebuffers/workload.h"
#include "gbi/console_memory.h"
#include "gbi/interpreter.h"
#include "gbi/renderer_state.h"
#include "gbi/rsp.h"

namespace Prism {
namespace {

inline float4 toPlain(const Float4& v) { return std::bit_cast<float4>(v); }
inline float4x4 toPlain(const Float4x4& m) { return std::bit_cast<float4x4>(m); }
inline float3 xyz(const Float4& v) { return {v.x, v.y, v.z}; }

// A direction through the split matrix's direction rows (first three components).
inline Float4 splitDirection(const Float4 (&rows)[3], float x, float y, float z) {
    return (rows[0] * x + rows[1] * y) + rows[2] * z;
}

constexpr uint32_t strideOf(RSP::VertexFormat format) {
    return format == RSP::VertexFormat::PD ? 12u : format == RSP::VertexFormat::Extended ? 24u : 16u;
}

// Grows a vector by `n` elements and returns a pointer to the first new one: zeros, or for a
// per-vertex array whatever its storage held, for the caller to write.
template <typename T, typename A>
T* grow(std::vector<T, A>& v, size_t n) {
    const size_t at = v.size();
    v.resize(at + n);
    return v.data() + at;
}

// Appends `n` copies of a value: sixteen bytes to a store from one register, the last sixteen
// stored again from the end (every element starts on the same place of the pattern, as the
// pattern's length is a whole number of elements); under sixteen bytes, by halves.
template <typename T, typename A>
void appendFilled(std::vector<T, A>& v, size_t n, T value) {
    static_assert(sizeof(T) <= 4 && std::is_trivially_copyable_v<T>);
    uint8_t* out = reinterpret_cast<uint8_t*>(grow(v, n));
    T copies[8 / sizeof(T)];
    std::fill_n(copies, 8 / sizeof(T), value);
    uint64_t pattern;
    std::memcpy(&pattern, copies, 8);
    const size_t bytes = n * sizeof(T);
    if (bytes >= 16) {
        using Wide = uint64_t __attribute__((vector_size(16)));
        const Wide wide = {pattern, pattern};
        uint8_t* const last = out + (bytes - 16);
        for (; out < last; out += 16) std::memcpy(out, &wide, 16);
        std::memcpy(last, &wide, 16);
        return;
    }
    // What is left is a whole number of elements under sixteen bytes, and every part starts on one.
    if (bytes & 8) {
        std::memcpy(out, &pattern, 8);
        out += 8;
    }
    if (bytes & 4) {
        std::memcpy(out, &pattern, 4);
        out += 4;
    }
    if (bytes & 2) {
        std::memcpy(out, &pattern, 2);
        out += 2;
    }
    if (bytes & 1) std::memcpy(out, &pattern, 1);
}

// A vertex slot's four words in host order; the console halves are the words' high and low
// halves, the high one first.
using Words = simd::V4i;
inline Words slotWords(const uint8_t* slot) {
    Words w;
    std::memcpy(&w, slot, 16);
    return w;
}
// The slot's halves 0-3 (x, y, z and the flag) in `first` and 4-7 (s, t and two unused) in
// `second`, each sign-extended.
struct SlotHalves {
    simd::V4i first, second;
};
inline SlotHalves slotHalves(Words w) {
    const Words low = w << 16;
    return {__builtin_shuffle(w, low, Words{0, 4, 1, 5}) >> 16, __builtin_shuffle(w, low, Words{2, 6, 3, 7}) >> 16};
}

// a * b and a * c, each row of a split into its four lanes once for both products; every
// element worked out as the matrix product works it out.
inline void multiplyBoth(const Float4x4& a, const Float4x4& b, const Float4x4& c, Float4x4& ab, Float4x4& ac) {
    for (int i = 0; i < 4; i++) {
        const Float4 x = Float4::splat(a.r[i].x), y = Float4::splat(a.r[i].y);
        const Float4 z = Float4::splat(a.r[i].z), w = Float4::splat(a.r[i].w);
        ab.r[i] = ((b.r[0] * x + b.r[1] * y) + b.r[2] * z) + b.r[3] * w;
        ac.r[i] = ((c.r[0] * x + c.r[1] * y) + c.r[2] * z) + c.r[3] * w;
    }
}

}  // namespace

// ---------------------------------------------------------------- loaders

void RSP::loadVertices(uint32_t address, uint32_t count, uint32_t first) {
    if (first >= vertexSlots || uint64_t{first} + count > vertexSlots) return;
    const uint32_t p = fromSegmentedMasked(address);
    // memory()'s read, inline (see readFixedMatrix).
    const uint8_t* source = state->rdramBytes(p, count * 16u);
    if (source == nullptr) return;
    std::memcpy(vertices[first], source, count * 16u);
    processVertices(p, first, first + count);
}

void RSP::loadVerticesPD(uint32_t address, uint32_t count, uint32_t first) {
    if (first >= vertexSlots || uint64_t{first} + count > vertexSlots) return;
    const uint32_t p = fromSegmented(address) & 0x00FFFFFCu;
    if (memory(p, count * 12u) == nullptr) return;
    const uint8_t* image = state->rdram;  // console addresses index the image from its base
    for (uint32_t i = 0; i < count; i++) {
        const uint32_t at = p + 12u * i;
        uint8_t* slot = vertices[first + i];
        std::memset(slot, 0, 16);
        for (uint32_t k : {0u, 2u, 4u, 8u, 10u}) setConsoleHalf(slot, k, consoleHalf(image, at + k));
        // The colour comes from the table at the colour base, by the vertex's byte offset;
        // a colour outside the memory image is left black.
        const uint32_t color = vertexColorBase + consoleByte(image, at + 7);
        const uint32_t wordStart = color & ~3u;
        if (memory(wordStart, ((color + 4u + 3u) & ~3u) - wordStart) != nullptr) {
            for (uint32_t k = 0; k < 4; k++) slot[(12u + k) ^ 3u] = consoleByte(image, color + k);
        }
    }
    processVerticesPD(p, first, first + count);
}

void RSP::loadVerticesEX(uint32_t address, uint32_t count, uint32_t first) {
    if (first >= vertexSlots || uint64_t{first} + count > vertexSlots) return;
    const uint32_t p = fromSegmentedMasked(address);
    const uint8_t* source = memory(p, count * 24u);
    if (source == nullptr) return;
    Workload* d = state->currentWorkload();
    if (d == nullptr) return;
    float* deltas = grow(d->positionDeltas, size_t{count} * 3);
    float* texcoordDeltas = grow(d->texcoordDeltas, size_t{count} * 2);
    for (uint32_t i = 0; i < count; i++) {
        const uint8_t* v = source + 24u * i;
        for (uint32_t k = 0; k < 3; k++) {
            const int32_t a = consoleHalf(v, 2 * k);
            const int32_t b = consoleHalf(v, 16 + 2 * k);
            deltas[3 * i + k] = static_cast<float>(a - b);
        }
        texcoordDeltas[2 * i] = texcoordDeltas[2 * i + 1] = 0.0f;
        std::memcpy(vertices[first + i], v, 16);
    }
    processVerticesEX(p, first, first + count);
}

void RSP::processVertices(uint32_t source, uint32_t first, uint32_t end) {
    processVertexRange(source, first, end, VertexFormat::Standard);
}
void RSP::processVerticesPD(uint32_t source, uint32_t first, uint32_t end) {
    processVertexRange(source, first, end, VertexFormat::PD);
}
void RSP::processVerticesEX(uint32_t source, uint32_t first, uint32_t end) {
    processVertexRange(source, first, end, VertexFormat::Extended);
}

// ---------------------------------------------------------------- processing

void RSP::processVertexRange(uint32_t source, uint32_t first, uint32_t end, VertexFormat format) {
    Workload* d = state->currentWorkload();
    if (d == nullptr || first > end || end > vertexSlots) return;

    if (modelViewGroupChanged) {
        modelViewGroupIndex = static_cast<uint32_t>(d->matrixGroups.size());
        d->matrixGroups.push_back(modelViewGroups[modelViewGroupStackSize - 1]);
        modelViewGroupChanged = 0;
    }
    recordWorldTransform();
    if (projectionIndex < 0 || projectionChanged || viewportChanged) {
        state->flush();
        addViewProjTransform(projectionType());
    }

    const uint32_t g = geometryMode();
    if (g & geometryLighting) {
        recordLights(g);
        lightIndex = static_cast<uint16_t>(lightsBase);
        lightCount = static_cast<uint8_t>(lightsCount);
    } else {
        lightIndex = 0;
        lightCount = 0;
    }

    if (g & geometryFog) {
        if (fogChanged) {
            fogBase = static_cast<uint32_t>(d->fogs.size());
            d->fogs.push_back(fog);
            fogChanged = 0;
        }
        fogIndex = static_cast<uint16_t>(fogBase + 1);
    } else {
        fogIndex = 0;
    }

    const bool textureGen = (g & geometryLighting) && (g & geometryTextureGen);
    if (textureGen) {
        if (lookAtChanged) {
            lookAtBase = static_cast<uint32_t>(d->lookAts.size());
            RSPLookAt record;
            record.x = xyz(splitDirection(splitDirections, lookAt[0].x, lookAt[0].y, lookAt[0].z));
            record.y = xyz(splitDirection(splitDirections, lookAt[1].x, lookAt[1].y, lookAt[1].z));
            d->lookAts.push_back(record);
            lookAtChanged = 0;
        }
        lookAtIndex = static_cast<uint16_t>(lookAtBase * 4 + ((g & geometryTextureGenLinear) ? 2 : 0) + 1);
    } else {
        lookAtIndex = 0;
    }

    recordVertices(source, first, end, format);
}

void RSP::recordWorldTransform() {
    Workload* d = state->currentWorkload();
    const int32_t t = modelViewStackSize - 1;
    const int32_t v = projectionStackSize - 1;
    Float4x4 world;
    if (modelViewProjChanged) {
        Float4x4 combined;
        multiplyBoth(modelViewStack[t], viewProjStack[v], splitMatrix, combined, world);
        modelViewProj = combined;
        modelViewProjChanged = 0;
        modelViewProjInserted = 0;
    } else if (modelViewProjInserted) {
        // The game wrote the combined matrix itself: the world transform is what remains of it
        // after the projection is taken out.
        modelViewProjInserted = 0;
        if (!invViewProjValid) {
            if (!invertMatrix(viewProjStack[v], invViewProjStack[v])) invViewProjStack[v] = identityMatrix();
            invViewProjValid = 1;
        }
        world = (modelViewProj * invViewProjStack[v]) * splitMatrix;
    } else {
        return;
    }
    worldIndex = static_cast<uint16_t>(d->worldTransforms.size());
    d->worldTransforms.push_back(toPlain(world));
    d->transformsByAddress.insert({modelViewPhysicalAddress[t], static_cast<uint32_t>(d->worldGroupIndices.size())});
    d->worldGroupIndices.push_back(modelViewGroupIndex);
    d->worldSegmentedAddresses.push_back(modelViewSegmentedAddress[t]);
    d->worldPhysicalAddresses.push_back(modelViewPhysicalAddress[t]);
    d->worldVertexStarts.push_back(static_cast<uint32_t>(d->worldIndices.size()));
}

void RSP::recordLights(uint32_t g) {
    if (!lightsChanged) return;
    Workload* d = state->currentWorkload();
    const GBI* gbi = state->ext.interpreter != nullptr ? state->ext.interpreter->currentGBI : nullptr;
    const bool point = (g & geometryPointLighting) && gbi != nullptr && gbi->pointLighting;
    // The game's count plus the ambient light, bounded by the eight light slots.
    const uint32_t directional = directionalLightCount();
    lightsBase = static_cast<uint32_t>(d->lights.size());
    lightsCount = directional + 1;
    RSPLight* out = grow(d->lights, lightsCount);
    for (uint32_t i = 0; i <= directional; i++) {
        const uint8_t* light = lights[i];
        RSPLight& r = out[i];
        r.col = {consoleByte(light, 0) / 255.0f, consoleByte(light, 1) / 255.0f, consoleByte(light, 2) / 255.0f};
        r.colc = {consoleByte(light, 4) / 255.0f, consoleByte(light, 5) / 255.0f, consoleByte(light, 6) / 255.0f};
        if (point && consoleByte(light, 3) != 0) {
            r.posDir = {static_cast<float>(consoleHalf(light, 8)), static_cast<float>(consoleHalf(light, 10)),
                        static_cast<float>(consoleHalf(light, 12))};
            r.kc = consoleByte(light, 3);
            r.kl = consoleByte(light, 7);
            r.kq = consoleByte(light, 14);
        } else {
            const float dx = static_cast<int8_t>(consoleByte(light, 8));
            const float dy = static_cast<int8_t>(consoleByte(light, 9));
            const float dz = static_cast<int8_t>(consoleByte(light, 10));
            r.posDir = xyz(splitDirection(splitDirections, dx, dy, dz));
            r.kc = r.kl = r.kq = 0;
        }
    }
    state->setDrawAttribute(DrawAttributeLights);
    lightsChanged = 0;
}

// Flattened: the growth of its thirteen arrays, each a few vertices long, is inline.
[[gnu::flatten]] void RSP::recordVertices(uint32_t source, uint32_t first, uint32_t end, VertexFormat format) {
    Workload* d = state->currentWorkload();
    const uint32_t count = end - first;
    const size_t n0 = d->worldIndices.size();
    const uint32_t g = geometryMode();
    // The first vertex of an emptied workload: the screen extent starts over, also when the
    // workload refills past what it had taken in before the next run looks.
    if (n0 == 0 && screenExtent.workload == d) screenExtent = ScreenExtent{};

    // Each array grows once and its new elements are written in place: made first on the
    // stack and copied, they would be read back right after their stores, before those
    // reached memory, and every copy would wait for them.
    float* positions = grow(d->positions, size_t{count} * 3);
    uint8_t* colors = grow(d->normColors, size_t{count} * 4);
    float4* transformed = grow(d->transformedPositions, count);
    float4* screen = grow(d->screenPositions, count);
    float* texcoords = grow(d->texcoords, size_t{count} * 2);
    appendFilled(d->viewProjIndices, count, viewProjIndex);
    appendFilled(d->worldIndices, count, worldIndex);
    appendFilled(d->fogIndices, count, fogIndex);
    appendFilled(d->lightIndices, count, lightIndex);
    appendFilled(d->lightCounts, count, lightCount);
    appendFilled(d->lookAtIndices, count, lookAtIndex);
    if (format != VertexFormat::Extended) {
        // No second position.
        appendFilled(d->positionDeltas, size_t{count} * 3, 0.0f);
        appendFilled(d->texcoordDeltas, size_t{count} * 2, 0.0f);
    }

    // Transform and viewport mapping, four wide.
    const RSPViewport& viewport = viewportStack[viewportStackSize - 1];
    // Made in registers: built lane by lane in memory and read back whole, they would wait
    // on the two halves' stores at every load.
    const Float4 scale = Float4::fromVector(simd::V4{viewport.scale.x, -viewport.scale.y, viewport.scale.z, 0.0f});
    const Float4 translate =
        Float4::fromVector(simd::V4{viewport.translate.x, viewport.translate.y, viewport.translate.z, 0.0f});
    auto transform = [&](uint32_t i, float x, float y, float z) {
        const Float4 q = Float4(x, y, z, 1.0f) * modelViewProj;
        transformed[i] = toPlain(q);
        // w made +0 in the register.
        screen[i] = toPlain(xyzOnly((q / q.w) * scale + translate));
    };
    // An extended position array replaces the positions before the transform reads them.
    const bool positionArray = vertexArrays[0].enabled != 0;
    const bool textureGen = (g & geometryLighting) && (g & geometryTextureGen);
    const simd::V4 scales = {static_cast<float>(textureScaleS), static_cast<float>(textureScaleT), 0.0f, 0.0f};
    uint32_t* indices = vertexIndices + first;
    uint8_t* used = vertexUsed.flags + first;
    // One loop for each pair of choices that hold for the whole load: a vertex then costs only
    // its own work, and the registers the choices would keep go to the vertex.
    auto fill = [&](auto transformNow, auto generated) {
        const uint8_t* v = vertices[first];
        float* position = positions;
        uint8_t* color = colors;
        float* texcoord = texcoords;
        for (uint32_t i = 0; i < count; i++, v += 16, position += 3, color += 4, texcoord += 2) {
            const SlotHalves h = slotHalves(slotWords(v));
            const simd::V4 p = __builtin_convertvector(h.first, simd::V4);
            std::memcpy(position, &p, 8);
            position[2] = p[2];
            // The four colour bytes in console order: the host-order word byte-swapped.
            uint32_t rgba;
            std::memcpy(&rgba, v + 12, 4);
            rgba = __builtin_bswap32(rgba);
            std::memcpy(color, &rgba, 4);
            indices[i] = static_cast<uint32_t>(n0 + i);
            used[i] = 0;
            if constexpr (decltype(transformNow)::value) transform(i, p[0], p[1], p[2]);
            if constexpr (decltype(generated)::value) {
                // The shader generates the coordinates from the look-at vectors and these scales.
                texcoord[0] = textureScaleS;
                texcoord[1] = textureScaleT;
            } else {
                // s10.5 times a 0.16 scale, by 2^-21. Both factors are exact floats, so their
                // float product is the whole-number product rounded once; a zero product made +0
                // by the added zero, as a whole number has no sign of zero; then scaled by a
                // power of two, which commutes with the rounding.
                const simd::V4 st = (__builtin_convertvector(h.second, simd::V4) * scales + 0.0f) * 0x1p-21f;
                std::memcpy(texcoord, &st, 8);
            }
        }
    };
    using Yes = std::true_type;
    using No = std::false_type;
    if (!positionArray) {
        textureGen ? fill(Yes{}, Yes{}) : fill(Yes{}, No{});
    } else {
        textureGen ? fill(No{}, Yes{}) : fill(No{}, No{});
    }

    // Extended per-vertex arrays replace positions or deltas with floats from memory.
    const uint32_t stride = strideOf(format);
    for (uint32_t k = 0; k < 2; k++) {
        if (!vertexArrays[k].enabled) continue;
        const uint32_t base = fromSegmentedMasked(vertexArrays[k].address);
        const uint32_t reference = fromSegmentedMasked(vertexArrays[k].referenceAddress);
        const uint32_t j = ((source - reference) / stride) * 3u;
        float* target = (k == 0 ? d->positions.data() : d->positionDeltas.data()) + n0 * 3;
        for (uint32_t m = 0; m < count; m++) {
            const uint8_t* floats = memory(base + 4u * (j + 3u * m), 12);
            if (floats != nullptr) std::memcpy(target + 3 * m, floats, 12);
        }
    }
    if (positionArray) {
        const float* p = d->positions.data() + n0 * 3;
        for (uint32_t i = 0; i < count; i++) transform(i, p[3 * i], p[3 * i + 1], p[3 * i + 2]);
    }
}

void RSP::addViewProjTransform(uint8_t type) {
    Workload* d = state->currentWorkload();
    if (d == nullptr) return;
    if (projGroupChanged) {
        projGroupIndex = static_cast<uint32_t>(d->matrixGroups.size());
        d->matrixGroups.push_back(projGroups[projGroupStackSize - 1]);
        projGroupChanged = 0;
    }
    if (projectionChanged || viewportChanged) {
        const int32_t top = projectionStackSize - 1;
        viewProjIndex = static_cast<uint16_t>(d->viewTransforms.size());
        d->transformsByAddress.insert({projPhysicalAddress[top], static_cast<uint32_t>(d->viewProjGroupIndices.size())});
        d->viewTransforms.push_back(toPlain(invViewSplitMatrix * viewStack[top]));
        d->projTransforms.push_back(toPlain(invProjSplitMatrix * projStack[top]));
        d->viewProjTransforms.push_back(toPlain(invSplitMatrix * viewProjStack[top]));
        d->viewProjGroupIndices.push_back(projGroupIndex);
        d->viewports.push_back(viewportStack[viewportStackSize - 1]);
        d->viewportOrigins.push_back(viewportOriginStack[viewportStackSize - 1]);
        for (int16_t r : clipRatios) d->viewportClipRatios.push_back(static_cast<uint16_t>(r));
        projectionChanged = 0;
        viewportChanged = 0;
    }
    projectionIndex = static_cast<int32_t>(d->fbPairs[d->currentIndex()].addProjection(viewProjIndex, type));
}

void RSP::setVertexColorBase(uint32_t address) { vertexColorBase = fromSegmentedMasked(address); }

void RSP::setVertexArray(uint8_t enabled, uint32_t index, uint32_t address, uint32_t referenceAddress) {
    if (index > 1) return;
    vertexArrays[index] = VertexArray{address, referenceAddress, enabled};
}

int64_t RSP::recordedVertex(uint32_t slot) const {
    const Workload* d = state->currentWorkload();
    if (d == nullptr || slot >= vertexSlots || vertexIndices[slot] >= d->worldIndices.size()) return -1;
    return vertexIndices[slot];
}

namespace {

// Appends a copy of the `per` elements of vertex n at the end of a per-vertex array.
template <typename T>
void appendCopy(VertexArray<T>& v, size_t n, size_t per) {
    const size_t at = v.size();
    if ((n + 1) * per > at) return;
    v.resize(at + per);
    std::memcpy(v.data() + at, v.data() + n * per, per * sizeof(T));
}

}  // namespace

// Flattened. The slot's lookup is recordedVertex's, written out here: in position-independent
// code a member another module could replace is called, not inlined, even by the flattening,
// and a walk changes thousands of vertices a frame.
[[gnu::flatten]] void RSP::modifyVertex(uint16_t slot, uint16_t kind, uint32_t value) {
    Workload* d = state->currentWorkload();
    if (d == nullptr || slot >= vertexSlots || vertexIndices[slot] >= d->worldIndices.size()) return;
    size_t n = vertexIndices[slot];
    if (vertexUsed.test(slot)) {
        // A triangle already uses the vertex: change a copy so that triangle keeps its look.
        const size_t copy = d->worldIndices.size();
        appendCopy(d->positions, n, 3);
        appendCopy(d->positionDeltas, n, 3);
        appendCopy(d->normColors, n, 4);
        appendCopy(d->texcoords, n, 2);
        appendCopy(d->texcoordDeltas, n, 2);
        appendCopy(d->viewProjIndices, n, 1);
        appendCopy(d->worldIndices, n, 1);
        appendCopy(d->fogIndices, n, 1);
        appendCopy(d->lightIndices, n, 1);
        appendCopy(d->lookAtIndices, n, 1);
        appendCopy(d->lightCounts, n, 1);
        appendCopy(d->transformedPositions, n, 1);
        appendCopy(d->screenPositions, n, 1);
        vertexIndices[slot] = static_cast<uint32_t>(copy);
        vertexUsed.reset(slot);
        n = copy;
    }
    switch (kind) {
    case 16: {
        // The word's bytes from the most significant, as a vertex load takes them.
        const uint32_t rgba = __builtin_bswap32(value);
        std::memcpy(d->normColors.data() + 4 * n, &rgba, 4);
        d->fogIndices[n] = 0;
        d->lightIndices[n] = 0;
        d->lightCounts[n] = 0;
        break;
    }
    case 20:
        d->texcoords[2 * n] = static_cast<int16_t>(value >> 16) / 32.0f;
        d->texcoords[2 * n + 1] = static_cast<int16_t>(value & 0xFFFFu) / 32.0f;
        d->lookAtIndices[n] = 0;
        break;
    case 24:
        d->modifyPositions.push_back(static_cast<uint32_t>(2 * n));
        d->modifyPositions.push_back(value);
        d->screenPositions[n].x = static_cast<int16_t>(value >> 16) / 4.0f;
        d->screenPositions[n].y = static_cast<int16_t>(value & 0xFFFFu) / 4.0f;
        // Changed in place: the extent may have taken in its old place already.
        if (screenExtent.workload == d) extendScreenExtent(d->screenPositions[n]);
        break;
    case 28:
        d->modifyPositions.push_back(static_cast<uint32_t>(2 * n + 1));
        d->modifyPositions.push_back(value);
        d->screenPositions[n].z = static_cast<float>(value) / 65536.0f;
        break;
    default: break;
    }
}

}  // namespace Prism
