// Finalizing the draw calls of a workload when it is submitted: index starts, raster flags,
// shader descriptions, render parameters, materials and the lights of material presets.
#include "gbi/draw_call_finalize.h"

#include <algorithm>
#include <cstring>

#include "framebuffers/workload.h"
#include "gbi/draw_call_tiles.h"
#include "gbi/renderer_state.h"

namespace Prism {
namespace {

// The same number can mean different things in different inputs, so compare each constant only
// with the inputs named beside it: 3 is zero for A and B, while 0 is one minus A only for B.
constexpr uint32_t blendMemory = 1;  // P and M: memory colour
constexpr uint32_t alphaZero = 3;    // A: zero
constexpr uint32_t oneMinusA = 0;    // B: one minus A
constexpr uint32_t blendZero = 3;    // B: zero

// The texel-1 rule of the flags: in two-cycle draws the second cycle's texel 0 is the next
// level's texel 1.
bool readsTexel1(const CombinerCycles& cycles, uint32_t cycle) {
    if (cycle > 1) return false;
    // A one-cycle draw is described by the second cycle's inputs, so that is the only cycle looked
    // at. A two-cycle draw has its first cycle checked here and its second below, where the texel
    // numbers are swapped.
    const CombinerCycle& c = cycle == 0 ? cycles.second : cycles.first;
    auto alphaIs = [](const CombinerCycle& x, uint32_t v) {
        return x.alphaA == v || x.alphaB == v || x.alphaC == v || x.alphaD == v;
    };
    if (c.rawA == 2 || c.rawB == 2 || c.rawC == 2 || c.rawC == 9 || c.rawD == 2 || alphaIs(c, 2)) return true;
    if (cycle == 0) return false;
    const CombinerCycle& s = cycles.second;
    return s.rawA == 1 || s.rawB == 1 || s.c == 1 || s.c == 9 || s.rawD == 1 || alphaIs(s, 1);
}

// Slot 0 takes bits 9-12 for the clamp modes and 19-22 for the sampler; slot 1 takes 13-16 and
// 23-26. Bits are only ORed in, so the caller has to clear them first.
void fillTileSlot(uint32_t& flags, uint32_t slot, const interop::RDPTile& tile) {
    const uint32_t clampShift = 9 + 4 * slot;
    const uint32_t samplerShift = 19 + 4 * slot;
    flags |= (tile.cms & 3u) << clampShift;
    flags |= (tile.cmt & 3u) << (clampShift + 2);
    flags |= (tile.nativeSampler & 0xFu) << samplerShift;
}

// Counts by the live counters and not by array sizes, because the arrays keep entries beyond the
// live ones when they are reused.
size_t drawCallsOf(const Workload& w) {
    size_t draws = 0;
    for (uint32_t p = 0; p < w.fbPairCount; p++) {
        for (uint32_t j = 0; j < w.fbPairs[p].projectionCount; j++) draws += w.fbPairs[p].projections[j].drawCallCount;
    }
    return draws;
}

// Bits 9-16 and 19-26, exactly those fillTileSlot can write for slots 0 and 1; a change to its
// shifts has to be made here too.
constexpr uint32_t tileBitsMask = (0xFFu << 9) | (0xFFu << 19);

// The other-mode bits baseMaterial reads: the depth mode (decal) and depth compare and update.
constexpr uint32_t baseMaterialDepthBits = (3u << 10) | 0x30u;

}  // namespace

// Sorts a draw's blender by its P, A, M and B selectors, each two bits of the low word, with the
// second cycle's selector two bits below the first's. The result is 0, 0x20 or 0x40, ready to be
// ORed into the draw flags. nonStandard is written on every path and is true when the blend reads
// memory in a form none of the cases covers; the result is then 0.
uint32_t blenderClassification(uint64_t otherMode, bool& nonStandard) {
    nonStandard = false;
    const uint32_t low = static_cast<uint32_t>(otherMode);
    const uint32_t cycle = cycleTypeOf(otherMode);
    int32_t cycles = cycle == 0 ? 1 : cycle == 1 ? 2 : 0;
    // With bit 14 clear one cycle fewer is judged: a one-cycle draw has none left and returns 0,
    // and a two-cycle draw is judged by its first cycle alone.
    if ((low & (1u << 14)) == 0) cycles = std::max(cycles - 1, 0);
    if (cycles == 0) return 0;
    const uint32_t p0 = (low >> 30) & 3, a0 = (low >> 26) & 3, m0 = (low >> 22) & 3, b0 = (low >> 18) & 3;
    const uint32_t p1 = (low >> 28) & 3, a1 = (low >> 24) & 3, m1 = (low >> 20) & 3, b1 = (low >> 16) & 3;
    const bool mem0 = p0 == blendMemory || m0 == blendMemory;
    const bool simple0 = b0 == oneMinusA || b0 == blendZero || a0 == alphaZero;
    // A single judged cycle gives no flag. It is reported only when P or M is memory, A is not
    // zero and B is 1 or 2, the two values that are neither zero nor one minus A.
    if (cycles == 1) {
        nonStandard = mem0 && !simple0;
        return 0;
    }
    // The first cycle needs no special handling if one of its factors is zero, if P and M are the
    // same colour with factors that add up to one, or if it does not read memory.
    const bool harmless0 = b0 == blendZero || a0 == alphaZero || (m0 == p0 && b0 == oneMinusA) || !mem0;
    const bool memory1 = (m1 == blendMemory || p1 == blendMemory) && a1 != alphaZero && b1 != blendZero &&
                         b1 != oneMinusA;
    if (harmless0 && !memory1) return 0;
    // Both cycles mix input 0 with memory by the same A and its complement: both M at 1 and the
    // other six selectors at 0. This has to be tested before the looser form below, which would
    // also accept it and return 0x40.
    if (m0 == blendMemory && m1 == blendMemory && p0 == 0 && b0 == 0 && p1 == 0 && b1 == 0 && a0 == 0 && a1 == 0) {
        return 0x20;
    }
    // What passes is the form above with P0 and the A selectors loosened. With both M at 1 and P1,
    // B0 and B1 at 0, a draw with P0 = 0, A0 = 0 and A1 = 2 ends as 0x40.
    const bool bad = !(m0 == blendMemory && m1 == blendMemory) || b1 != oneMinusA || p0 == blendMemory || p1 != 0 ||
                     b0 != 0;
    if (bad) {
        nonStandard = true;
        return 0;
    }
    return 0x40;
}

namespace {

// The flags a draw's own state and the pass's inputs give, before its tiles are looked at.
struct StateFlags {
    uint32_t flags = 0;
    bool blenderMessage = false;
    // Kept apart from DrawFlagTextureLOD: the draw's own mode decides how withTiles treats its
    // tiles, even when the settings leave the flag off.
    bool lod = false;
};

// Whatever this reads from the draw has to be represented in StateKey as well. finalizeDrawCalls
// reuses the result for draws with an equal key, so a field read here but absent there would give
// a draw another draw's flags.
StateFlags stateFlags(const DrawCall& call, const DrawFlagInputs& in) {
    StateFlags state;
    uint32_t flags = 0;
    const uint32_t blender = blenderClassification(call.otherMode, state.blenderMessage);

    const uint32_t filterMode = (call.extendedFlags >> 1) & 3u;
    const uint32_t otherModeH = static_cast<uint32_t>(call.otherMode >> 32);
    bool linear;
    // Mode 2 is linear whatever the settings say. Mode 1 also lets the draw choose: bits 12-13 of
    // the high word equal to 2 give linear even with three-point filtering on. In the other modes
    // the setting alone decides.
    if (filterMode == 2) {
        linear = true;
    } else if (filterMode == 1) {
        linear = (otherModeH & 0x3000u) == 0x2000u || !in.threePointFiltering;
    } else {
        linear = !in.threePointFiltering;
    }
    const bool rectangle = in.projectionType == 3;
    if (linear) flags |= DrawFlagLinearFiltering;
    if (rectangle) flags |= DrawFlagRectangle;

    const uint32_t cycle = cycleTypeOf(call.otherMode);
    const CombinerCycles cycles(call.combine, cycle);
    if (combinerUsesTexel(cycles, cycle, 0, cycle == 0)) flags |= DrawFlagReadsTexel0;
    if (readsTexel1(cycles, cycle)) flags |= DrawFlagReadsTexel1;
    flags |= blender;
    if (in.usesHDR) flags |= DrawFlagUsesHDR;
    // Cut to two bits, the shift fills the top of the word: a shift of 2 sets 0x80000000.
    flags |= static_cast<uint32_t>(in.multisampleShift & 3) << 30;

    state.lod = textureLODOf(call.otherMode);
    // When the setting scales texture LOD, the draw's own LOD mode is enough; otherwise the draw
    // has to ask for it as well through bit 3 of its extended flags.
    if (in.textureLODScale ? state.lod : (state.lod && (call.extendedFlags & 8u) != 0)) flags |= DrawFlagTextureLOD;

    bool upscale = true;
    // Only rectangles under a setting other than All can lose upscaling. Bit 0 of the extended
    // flags keeps it for a single draw.
    if (rectangle && in.upscale2D != UserConfiguration::Upscale2D::All) {
        upscale = (call.extendedFlags & 1u) != 0;
        if (in.upscale2D == UserConfiguration::Upscale2D::ScaledOnly) {
            // 0xFC00 is -1024 in 16 bits, so a mirrored rectangle counts as unscaled too. Under
            // ScaledOnly one differing step is enough: S at 512 with T at 1024 is upscaled.
            auto unit = [](uint16_t step) { return step == 1024 || step == 0xFC00; };
            upscale = upscale || !unit(call.rectStepS) || !unit(call.rectStepT);
        }
    }
    if (upscale) flags |= DrawFlagUpscale;

    // The geometry mode is consulted only for projection types 1 and 2. Other draws get fixed
    // answers: no near clipping, smooth shading and no culling.
    if (in.projectionType == 1 || in.projectionType == 2) {
        if (call.noNearClipping) flags |= DrawFlagNoNearClipping;
        if (call.geometryMode & call.cullMask) flags |= DrawFlagCulling;
        if (call.geometryMode & call.smoothShadingMask) flags |= DrawFlagSmoothShading;
    } else {
        flags |= DrawFlagNoNearClipping | DrawFlagSmoothShading;
    }
    state.flags = flags;
    return state;
}

// Everything of a draw that stateFlags reads and that can differ between the draws of one
// pass (the other inputs are the pass's own): two draws with equal keys get equal state flags.
struct StateKey {
    uint64_t otherMode = 0;
    uint64_t combine = 0;
    uint32_t extendedFlags = 0;
    uint32_t projectionType = 0;
    uint16_t rectStepS = 0;
    uint16_t rectStepT = 0;
    uint8_t noNearClipping = 0;
    // This and smoothShading hold the outcome of the mask test instead of the geometry mode
    // itself, so draws that differ only in other geometry bits still share a key.
    bool culls = false;
    bool smoothShading = false;
    bool operator==(const StateKey&) const = default;
};

StateKey stateKeyOf(const DrawCall& call, uint32_t projectionType) {
    StateKey key;
    key.otherMode = call.otherMode;
    key.combine = call.combine;
    key.extendedFlags = call.extendedFlags;
    key.projectionType = projectionType;
    key.rectStepS = call.rectStepS;
    key.rectStepT = call.rectStepT;
    key.noNearClipping = call.noNearClipping;
    key.culls = (call.geometryMode & call.cullMask) != 0;
    key.smoothShading = (call.geometryMode & call.smoothShadingMask) != 0;
    return key;
}

// The last few states met, for draws that go back and forth between a few render states
// (textured and not, opaque and blended): a state met lately is not worked out again. Asked
// only when a draw's state differs from the draw's before, so kept out of the pass's loop.
class RecentStates {
public:
    // The key covers the projection type but none of the other inputs, so one object may serve
    // only calls whose remaining inputs stay the same, as they do within one finalizeDrawCalls.
    [[gnu::noinline]] StateFlags flagsOf(const DrawCall& call, const DrawFlagInputs& in) {
        const StateKey key = stateKeyOf(call, in.projectionType);
        for (uint32_t k = 0; k < count_; k++) {
            if (key == keys_[k]) return flags_[k];
        }
        const uint32_t slot = next_;
        // Slots are filled in turn and a hit does not change the order, so the fifth distinct
        // state replaces the first one stored, even if that was just used.
        next_ = (next_ + 1) % size;
        count_ = std::min(count_ + 1, size);
        keys_[slot] = key;
        flags_[slot] = stateFlags(call, in);
        return flags_[slot];
    }

private:
    static constexpr uint32_t size = 4;
    StateKey keys_[size];
    StateFlags flags_[size];
    // Bounds the search to filled slots; a default key in an unfilled one could equal a draw's
    // all-zero state and return empty flags.
    uint32_t count_ = 0;
    uint32_t next_ = 0;
};

// The state flags completed by the draw's tiles.
DrawFlagResult withTiles(const StateFlags& state, const DrawCallTile* tiles, const interop::RDPTile* gpuTiles,
                         uint32_t tileCount) {
    // Both tile pointers are read only below tileCount, so they may be null when it is zero. The
    // slot bits then stay clear.
    DrawFlagResult result;
    result.blenderMessage = state.blenderMessage;
    uint32_t flags = state.flags;
    for (uint32_t i = 0; i < tileCount; i++) {
        if (tiles[i].exceedsTMEM) flags |= DrawFlagExceedsTMEM;
        if (tiles[i].framebufferNeedsFlush && !tiles[i].fromFramebuffer) result.framebufferNeedsFlush = true;
    }

    // The slot bits are cleared before fillTileSlot ORs its own in, and they stay zero when the
    // tiles turn out to be dynamic.
    flags &= ~(tileBitsMask | DrawFlagDynamicTiles);
    if (tileCount > 0) {
        bool same = true;
        // Stays true for a draw without LOD or with a single tile, since there are no levels to
        // compare; such a draw is described by the fixed slot bits.
        if (state.lod && tileCount >= 2) {
            // The palette is not compared: levels may use different palettes of one format.
            for (uint32_t i = 1; i < tileCount && same; i++) {
                same = gpuTiles[i].cms == gpuTiles[0].cms && gpuTiles[i].cmt == gpuTiles[0].cmt &&
                       gpuTiles[i].fmt == gpuTiles[0].fmt && gpuTiles[i].siz == gpuTiles[0].siz;
            }
        }
        if (!same) {
            flags |= DrawFlagDynamicTiles;
        } else {
            fillTileSlot(flags, 0, gpuTiles[0]);
            // Only a draw without LOD and with at least two tiles has a second tile of its own to
            // describe. In the other cases tile 0 fills both slots: the levels of an LOD draw have
            // just been found alike.
            fillTileSlot(flags, 1, gpuTiles[(state.lod || tileCount < 2) ? 0 : 1]);
        }
    }
    result.flags = flags;
    return result;
}

}  // namespace

// Does for one draw, without any cache, the same two steps finalizeDrawCalls takes, so both ways
// have to give equal flags.
DrawFlagResult computeDrawFlags(const DrawCall& call, const DrawCallTile* tiles, const interop::RDPTile* gpuTiles,
                                uint32_t tileCount, const DrawFlagInputs& in) {
    return withTiles(stateFlags(call, in), tiles, gpuTiles, tileCount);
}

// Of the draw, this may read only the enabled attributes and the bits in baseMaterialDepthBits.
// finalizeMaterials compares just those to decide whether the previous result can be used again,
// so a further input has to join that comparison.
MaterialProperties baseMaterial(const DrawCall& call, bool materialBaseEnabled, float materialBaseValue) {
    MaterialProperties m;
    m.rspLightDiffuseMix = materialBaseEnabled ? materialBaseValue : 0.0f;
    m.reserved = 0;
    m.ignoreNormalFactor = 0.0f;
    m.uvDetailScale = 1.0f;
    m.reflectionFactor = 0.0f;
    m.reflectionFresnelFactor = 1.0f;
    m.roughnessFactor = 0.0f;
    m.refractionFactor = 0.0f;
    m.shadowCatcherFactor = 0.0f;
    m.specularColor = {0.5f, 0.5f, 0.5f};
    m.specularExponent = 5.0f;
    m.solidAlphaMultiplier = 1.0f;
    m.shadowAlphaMultiplier = 1.0f;
    m.depthOrderBias = 0.0f;
    m.depthDecalBias = 0.0f;
    m.shadowRayBias = 1.0f;
    m.selfLight = {0.0f, 0.0f, 0.0f};
    m.lightGroupMaskBits = 0xFFFFFFFFu;
    m.diffuseColorMix = {0.0f, 0.0f, 0.0f, 0.0f};
    m.enabledAttributes = call.material.enabledAttributes;
    const uint32_t low = static_cast<uint32_t>(call.otherMode);
    // The decal test comes first, so a decal draw that neither compares nor updates depth gets the
    // two biases and not the self light. A low word of 0xC00 is such a case.
    if (((low >> 10) & 3u) == 3u) {
        m.depthOrderBias = 0.02f;
        m.depthDecalBias = 0.02f;
    } else if ((low & 0x30u) == 0) {
        // A draw that neither compares nor updates depth is lit fully by itself and taken out of
        // all light groups.
        m.selfLight = {1.0f, 1.0f, 1.0f};
        m.lightGroupMaskBits = 0;
    }
    return m;
}

// Copies the fields whose bit is set in the source and leaves the rest of the target alone, its
// own enabledAttributes included. A source mask of 0x21 has bits 0 and 5, so it replaces
// ignoreNormalFactor and refractionFactor. The bit numbers do not follow the order of the lines,
// and bit 12 selects nothing here.
void applyMaterialOverrides(MaterialProperties& target, const MaterialProperties& source) {
    const uint32_t bits = source.enabledAttributes;
    auto on = [bits](uint32_t bit) { return ((bits >> bit) & 1u) != 0; };
    if (on(17)) target.rspLightDiffuseMix = source.rspLightDiffuseMix;
    if (on(0)) target.ignoreNormalFactor = source.ignoreNormalFactor;
    if (on(1)) target.uvDetailScale = source.uvDetailScale;
    if (on(2)) target.reflectionFactor = source.reflectionFactor;
    if (on(3)) target.reflectionFresnelFactor = source.reflectionFresnelFactor;
    if (on(4)) target.roughnessFactor = source.roughnessFactor;
    if (on(5)) target.refractionFactor = source.refractionFactor;
    if (on(6)) target.shadowCatcherFactor = source.shadowCatcherFactor;
    if (on(7)) target.specularColor = source.specularColor;
    if (on(8)) target.specularExponent = source.specularExponent;
    if (on(9)) target.solidAlphaMultiplier = source.solidAlphaMultiplier;
    if (on(10)) target.shadowAlphaMultiplier = source.shadowAlphaMultiplier;
    if (on(11)) target.depthOrderBias = source.depthOrderBias;
    if (on(18)) target.depthDecalBias = source.depthDecalBias;
    if (on(13)) target.shadowRayBias = source.shadowRayBias;
    if (on(14)) target.selfLight = source.selfLight;
    if (on(15)) target.lightGroupMaskBits = source.lightGroupMaskBits;
    if (on(16)) target.diffuseColorMix = source.diffuseColorMix;
}

namespace {

float tint(float channel, float amount) { return (channel - 1.0f) * amount + 1.0f; }

// A light of a lights preset placed at the draw: at its world translation, scaled, tinted
// by the draw's primitive and environment colours as the material asks.
SceneLight placeLight(const LightProperties& light, const PresetMaterial& material, const float3& translation,
                      const DrawCall& call) {
    SceneLight placed = light;
    const float scale = material.lightScale;
    // Only the light's own offset is scaled, not the translation: an offset of 3 at scale 2 beside
    // a translation of 10 ends at 16. The radius is scaled alike, so the light keeps its
    // proportions.
    placed.position = {translation.x + scale * light.position.x, translation.y + scale * light.position.y,
                       translation.z + scale * light.position.z};
    placed.attenuationRadius = light.attenuationRadius * scale;
    // Multiplies into the placed copy, so the primitive and environment tints compound when the
    // material asks for both, while the preset's own light is not changed.
    auto tintColours = [&placed](const float4& colour, float amount) {
        const float3 f{tint(colour.x, amount), tint(colour.y, amount), tint(colour.z, amount)};
        placed.diffuseColor = {placed.diffuseColor.x * f.x, placed.diffuseColor.y * f.y, placed.diffuseColor.z * f.z};
        placed.specularColor = {placed.specularColor.x * f.x, placed.specularColor.y * f.y,
                                placed.specularColor.z * f.z};
    };
    if (material.lightPrimColorTint > 0.0f) tintColours(call.primColor, material.lightPrimColorTint);
    // Alpha changes the light's reach and not its colour: an alpha of 0 at an amount of 1 brings
    // the radius to 0.
    if (material.lightPrimAlphaAttenuation > 0.0f) {
        placed.attenuationRadius *= tint(call.primColor.w, material.lightPrimAlphaAttenuation);
    }
    if (material.lightEnvColorTint > 0.0f) tintColours(call.envColor, material.lightEnvColorTint);
    if (material.lightEnvAlphaAttenuation > 0.0f) {
        placed.attenuationRadius *= tint(call.envColor.w, material.lightEnvAlphaAttenuation);
    }
    return placed;
}

}  // namespace

// Walks pairs, projections and draws in stored order and appends one parameter record and one
// shader description for each draw, so the two arrays stay in step. finalizeMaterials walks in the
// same order.
void RendererState::finalizeDrawCalls() {
    if (workload == nullptr) return;
    Workload& w = *workload;
    DrawFlagInputs in;
    if (ext.userConfig != nullptr) {
        in.threePointFiltering = ext.userConfig->threePointFiltering;
        in.upscale2D = ext.userConfig->upscale2D;
    }
    if (ext.enhancementConfig != nullptr) in.textureLODScale = ext.enhancementConfig->textureLOD.scale;
    in.usesHDR = shaderLibraryUsesHDR;
    in.multisampleShift = multisampleShift;
    const bool developer = ext.userConfig != nullptr && ext.userConfig->developerMode;

    const size_t draws = drawCallsOf(w);
    w.rdpParams.reserve(w.rdpParams.size() + draws);
    w.shaderDescriptions.reserve(w.shaderDescriptions.size() + draws);

    // Every draw of every pair is numbered again from the first: the triangles' indices and
    // the RDP vertices were appended in this very order, so the counts start at zero (starting
    // at the arrays' lengths would place every draw past the data).
    uint32_t index3D = 0;
    uint32_t indexOther = 0;
    RecentStates recent;
    StateKey lastKey;
    StateFlags lastState;
    bool haveState = false;
    for (uint32_t p = 0; p < w.fbPairCount; p++) {
        FramebufferPair& pair = w.fbPairs[p];
        for (uint32_t j = 0; j < pair.projectionCount; j++) {
            Projection& projection = pair.projections[j];
            // Set before the draws are visited, because both the state key and the flags take the
            // projection type from here.
            in.projectionType = projection.type;
            const bool threeD = projection.type == 1 || projection.type == 2;
            for (uint32_t c = 0; c < projection.drawCallCount; c++) {
                DrawCall& call = projection.drawCalls[c];
                call.reserved = 1;
                call.tag = 0;
                // The two kinds number their indices separately, so neither list has gaps where
                // the other kind was drawn. Two 3D draws of 2 and 4 triangles start at 0 and 6 and
                // leave the next start at 18, whatever rectangles lie between them.
                if (threeD) {
                    call.indexStart3D = index3D;
                    index3D += 3 * call.triangleCount;
                } else {
                    call.secondIndexStart = indexOther;
                    indexOther += 3 * call.triangleCount;
                }
                // Added in 64 bits so that a large index cannot wrap past the test. Tiles 10 to 12
                // need both arrays to hold at least 13 entries; if either is shorter, the draw is
                // treated as having no tiles.
                const uint64_t tileEnd = uint64_t{call.tileIndex} + call.tileCount;
                const uint32_t tileCount =
                    tileEnd <= w.drawCallTiles.size() && tileEnd <= w.rdpTiles.size() ? call.tileCount : 0;
                // Runs of draws share their render state: its flags are worked out once a run.
                const StateKey key = stateKeyOf(call, in.projectionType);
                // haveState covers the first draw, whose key might equal the default lastKey
                // although no flags have been worked out yet.
                if (!haveState || !(key == lastKey)) {
                    lastState = recent.flagsOf(call, in);
                    lastKey = key;
                    haveState = true;
                }
                // Done for every draw, as draws of equal state can still use different tiles.
                const DrawFlagResult flags = withTiles(lastState, tileCount ? &w.drawCallTiles[call.tileIndex] : nullptr,
                                                       tileCount ? &w.rdpTiles[call.tileIndex] : nullptr, tileCount);
                // The cached state carries the message mark too, so each draw of a run is reported
                // under its own call index.
                if (flags.blenderMessage && developer) {
                    w.messages.push_back({blenderMessageText, 2, call.callIndex});
                }
                // Only ever raised here: one such tile in one draw is enough for the whole pair.
                if (flags.framebufferNeedsFlush) pair.needsFlush = 1;
                ShaderDescription& description = call.shaderDescription;
                description.ccL = static_cast<uint32_t>(call.combine);
                description.ccH = static_cast<uint32_t>(call.combine >> 32);
                description.omL = static_cast<uint32_t>(call.otherMode);
                description.omH = static_cast<uint32_t>(call.otherMode >> 32);
                description.flags = flags.flags;
                // Draws of cycle type 3 are not submitted, but their description is still appended
                // below to keep the arrays in step.
                if (cycleTypeOf(call.otherMode) != 3 && shaderSubmission) shaderSubmission(description);

                RDPParams params{};
                params.primColor = call.primColor;
                params.primLOD = call.primLOD;
                params.primDepth = call.primDepth;
                params.envColor = call.envColor;
                params.fogColor = call.fogColor;
                params.blendColor = call.blendColor;
                std::memcpy(&params.keyCenter, &call.keyCenter, sizeof(params.keyCenter));
                std::memcpy(&params.keyScale, &call.keyScale, sizeof(params.keyScale));
                std::memcpy(params.convertK, call.convert, sizeof(params.convertK));
                w.rdpParams.push_back(params);
                w.shaderDescriptions.push_back(description);
            }
        }
    }
}

void RendererState::finalizeMaterials() {
    if (workload == nullptr) return;
    Workload& w = *workload;
    std::vector<uint32_t> matches;
    const size_t draws = drawCallsOf(w);
    w.materials.reserve(w.materials.size() + draws);
    // A draw's base material follows from its enabled attributes and its depth bits alone (the
    // pass's base mix is the same for all): a run of draws that share them takes the first's.
    MaterialProperties runBase;
    uint32_t runAttributes = 0;
    uint32_t runDepthBits = 0;
    bool haveRun = false;
    for (uint32_t p = 0; p < w.fbPairCount; p++) {
        FramebufferPair& pair = w.fbPairs[p];
        for (uint32_t j = 0; j < pair.projectionCount; j++) {
            Projection& projection = pair.projections[j];
            for (uint32_t c = 0; c < projection.drawCallCount; c++) {
                DrawCall& call = projection.drawCalls[c];
                // Other mode bits outside the mask do not end a run, since baseMaterial ignores
                // them.
                const uint32_t depthBits = static_cast<uint32_t>(call.otherMode) & baseMaterialDepthBits;
                if (!haveRun || call.material.enabledAttributes != runAttributes || depthBits != runDepthBits) {
                    runBase = baseMaterial(call, materialBaseEnabled != 0, materialBaseValue);
                    runAttributes = call.material.enabledAttributes;
                    runDepthBits = depthBits;
                    haveRun = true;
                }
                // Assigned before matching, so the matcher sees the base material and the
                // overrides start from it. They go into the draw's copy; writing them into runBase
                // would carry them over to the rest of the run.
                call.material = runBase;
                matches.clear();
                if (presetMatcher) presetMatcher(call, matches);
                // Presets are applied in the matcher's order, so where two set the same attribute
                // the later one wins. Indices outside the library are skipped.
                for (uint32_t materialIndex : matches) {
                    if (materialIndex >= presetLibrary.materials.size()) continue;
                    const PresetMaterial& preset = presetLibrary.materials[materialIndex];
                    applyMaterialOverrides(call.material, preset.description);
                    // Set before the light checks, so a preset without lights still decides it;
                    // with several matches the last one does.
                    call.interpolationEnabled = preset.interpolationEnabled ? 1 : 0;
                    if (preset.lightPresetName.empty()) continue;
                    const auto lights = lightsPresets.find(preset.lightPresetName);
                    if (lights == lightsPresets.end()) continue;
                    float3 translation{0.0f, 0.0f, 0.0f};
                    // The translation is the matrix's fourth row. If the draw's matrix index is
                    // out of range it stays zero, and the lights are placed around the world
                    // origin.
                    if (call.maxWorldMatrix < w.worldTransforms.size()) {
                        const float4x4& m = w.worldTransforms[call.maxWorldMatrix];
                        translation = {m.m[3][0], m.m[3][1], m.m[3][2]};
                    }
                    for (const auto& [name, entry] : lights->second.lights) {
                        if (!entry.enabled) continue;
                        // The lights belong to the projection but are placed per draw, so two
                        // draws that match one preset each add their own copies.
                        projection.addSceneLight(placeLight(entry.description, preset, translation, call));
                    }
                }
                w.materials.push_back(call.material);
            }
            // Comes after the projection's draws, so the estimated light follows the preset
            // lights. It is made once for each projection of type 1, from the samples gathered in
            // that projection alone.
            if (projection.type == 1 && projectionLightEnabled) {
                projection.addSceneLight(
                    estimateSceneLight(projection.lightSamples, projectionLightIntensity, projectionLightDistance));
            }
        }
    }
}

}  // namespace Prism
