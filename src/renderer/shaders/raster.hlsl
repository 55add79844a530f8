// The raster program: the console's display processor (texturing, colour combiner, alpha
// compare, blender) for one draw call, as RasterVS and RasterPS. The entry files around it
// (raster_uber.hlsl, raster_specialized.hlsl) only decide where the five words of the draw
// (RenderParams: ccL, ccH, omL, omH, flags) come from: a structured buffer read at run time,
// or specialisation constants the driver folds away.
//
// Numeric model. Colours are integers 0..255 as on the console; the texture unit, combiner
// and blender below are integer or exact-float arithmetic, so a CPU model of the same
// equations (tests/support/raster_model) reproduces the output to the last bit except where
// the GPU's fixed-function hardware takes part (hardware samplers, the blend unit).
//
// What is exact:
//  - Tile addressing: shift, upper-left offset, clamp (to lr - ul), mirror and mask per axis,
//    on integer texel coordinates; raw TMEM texels decoded as the texture decode pass does.
//  - Texture rectangles: S and T at each console pixel in the console's fixed point (start
//    s10.5, step s5.10), the same at every output scale.
//  - Filters: point; three-point (the console's triangle filterMode) and bilinear with 5-bit
//    fractions after the half-texel offset; average (2 x 2 box). Copy mode samples points.
//  - Combiner: (A - B) x C + D per cycle, colour and alpha, every input code, with
//    C + (C >> 7) as the multiplier (255 acts as 1.0) and rounding to nearest.
//  - Blender: (P x A + M x B) / (A + B) per cycle on the top five bits of the alpha: A =
//    alpha >> 3, B = ((255 - alpha) >> 3) + 1 for 1 - A, 32 for one and memory alpha, 0 for
//    zero (so A + B = 32 for 1 - A), truncated as the blender's shift truncates. Memory colour
//    is carried as X + k x memory through both cycles and reaches the blend unit as source
//    X / (1 - k) with factor 1 - k (dual-source blending), which covers the fast paths of
//    draw flags bits 5 and 6 without special cases. Without FORCE_BL the last cycle passes P.
//  - Coverage: every pixel is fully covered; memory alpha receives the coverage in 1/255
//    steps (1/65535 with HDR targets): 7 (full coverage, flag set), or nothing when coverage
//    is added (wrap and save), which leaves the stored coverage modulo 8 unchanged.
//  - Noise (combiner input, alpha dither threshold, RGB noise dither) is an integer hash of
//    the target pixel, the frame count and a salt.
// What is approximated:
//  - A blend with the memory colour rounds in the GPU's blend unit, not by truncation.
//  - Memory alpha as a blender B input is 1.0; the stored alpha is coverage, not colour.
//  - Each combiner cycle is clamped to 0..255 (no 9-bit wrap); the first cycle's combined
//    inputs read 0.
//  - Hardware samplers (tile sampler bits) filter with the GPU's precision; a replacement with
//    its own mip maps (GPU tile flag) picks its level from the pixel's screen derivatives.
//  - LOD: the larger texel step of the two screen axes picks the tile and fraction; detail
//    and sharpen modes are not emulated.
//  - YUV conversion: R = Y + K0 V, G = Y + K1 U + K2 V, B = Y + K3 U (U, V centred, K / 128)
//    on (Y, U, V) held in red, green, blue.
//  - Chroma key: a pixel whose channels all lie within 1 / keyScale of keyCenter is dropped.
//  - RGB noise dither is added before the blend unit (the post-blend passes add it after).
//  - Decal draws pass where their depth is within 1/1024 of gBackgroundDepth.
#ifndef PRISM_RASTER_HLSL
#define PRISM_RASTER_HLSL

#include "raster_interfaces.h"

PRISM_PUSH_CONSTANTS(RasterParams);

ConstantBuffer<FrameParams> FrParams : register(b1, space0);
StructuredBuffer<RDPParams> instanceRDPParams : register(t2, space0);
StructuredBuffer<RDPTile> RDPTiles : register(t3, space0);
StructuredBuffer<GPUTile> GPUTiles : register(t4, space0);
StructuredBuffer<RenderIndices> instanceRenderIndices : register(t5, space0);
StructuredBuffer<RenderParams> DynamicRenderParams : register(t6, space0);
SamplerState gLinearWrapWrapSampler : register(s7, space0);
SamplerState gLinearWrapMirrorSampler : register(s8, space0);
SamplerState gLinearWrapClampSampler : register(s9, space0);
SamplerState gLinearMirrorWrapSampler : register(s10, space0);
SamplerState gLinearMirrorMirrorSampler : register(s11, space0);
SamplerState gLinearMirrorClampSampler : register(s12, space0);
SamplerState gLinearClampWrapSampler : register(s13, space0);
SamplerState gLinearClampMirrorSampler : register(s14, space0);
SamplerState gLinearClampClampSampler : register(s15, space0);
SamplerState gNearestWrapWrapSampler : register(s16, space0);
SamplerState gNearestWrapMirrorSampler : register(s17, space0);
SamplerState gNearestWrapClampSampler : register(s18, space0);
SamplerState gNearestMirrorWrapSampler : register(s19, space0);
SamplerState gNearestMirrorMirrorSampler : register(s20, space0);
SamplerState gNearestMirrorClampSampler : register(s21, space0);
SamplerState gNearestClampWrapSampler : register(s22, space0);
SamplerState gNearestClampMirrorSampler : register(s23, space0);
SamplerState gNearestClampClampSampler : register(s24, space0);
Texture2D<float4> gTextures[] : register(t0, space1);
Texture1D<uint> gTMEM[] : register(t0, space2);
ConstantBuffer<FramebufferParams> FbParams : register(b0, space3);
#ifdef RASTER_MULTISAMPLED
Texture2DMS<float> gBackgroundDepth : register(t2, space3);
#else
Texture2D<float> gBackgroundDepth : register(t2, space3);
#endif

static uint rasterTMEMIndex;
#define PRISM_TMEM_BYTE(a) (gTMEM[rasterTMEMIndex].Load(int2(int(a), 0)) & 255u)
#include "tmem_decode.hlsl"

// ---------------------------------------------------------------- helpers

uint rasterHash(uint x) {
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    x *= 0x846CA68Bu;
    x ^= x >> 16;
    return x;
}

// 0..255, different per target pixel, frame and salt.
uint rasterNoise(uint2 pixel, uint salt) {
    return rasterHash(pixel.x + rasterHash(pixel.y + rasterHash(FrParams.frameCount * 4u + salt))) & 255u;
}

int4 toInt255(float4 c) { return int4(floor(saturate(c) * 255.0 + 0.5)); }

uint bits(uint word, uint shift, uint width) { return (word >> shift) & ((1u << width) - 1u); }

// ---------------------------------------------------------------- vertex stage

void RasterVS(const RenderParams rp, in float4 iPosition, in float2 iUV, in float4 iColor, out float4 oPosition, out float2 oUV,
              out float4 oSmoothColor, out float4 oFlatColor) {
    RenderIndices indices = instanceRenderIndices[gConstants.renderIndex];
    float z = iPosition.z;
    if ((rp.omL & 4u) != 0u) {
        z = instanceRDPParams[indices.instanceIndex].primDepth.x;  // primitive depth
    }
    uint cycleType = bits(rp.omH, 20u, 2u);
    if (cycleType >= 2u) {
        z = 0.0;  // copy and fill never test depth
    }
    if ((rp.flags & DRAW_FLAG_RECTANGLE) != 0u) {
        // Rectangle corners are (-1..1) and placed by the screen transform.
        float2 ndc = iPosition.xy * gConstants.screenScale + gConstants.screenOffset;
        oPosition = float4(ndc, z, 1.0);
    } else {
        float w = iPosition.w;
        if (w == 0.0) {
            w = 0.000001;
        }
        float2 ndc = float2(iPosition.x / FbParams.resolution.x * 2.0 - 1.0, 1.0 - iPosition.y / FbParams.resolution.y * 2.0);
        ndc = ndc * gConstants.screenScale + gConstants.screenOffset;
        oPosition = float4(ndc * w, z * w, w);
    }
    oUV = iUV;
    oSmoothColor = iColor;
    oFlatColor = iColor;
}

// ---------------------------------------------------------------- texture unit

struct RasterTile {
    RDPTile rdp;
    GPUTile gpu;
};

// The draw flags repeat the addressing modes and sampler of the first two tiles (bits 9-16
// and 19-26) unless the tiles of a LOD chain differ (bit 7): taken from there, they are
// constants of a specialised shader and its addressing code folds away.
RasterTile rasterTile(RenderParams rp, RenderIndices indices, uint slot) {
    uint count = max(indices.rdpTileCount, 1u);
    uint i = indices.rdpTileIndex + min(slot, count - 1u);
    RasterTile t;
    t.rdp = RDPTiles[i];
    t.gpu = GPUTiles[i];
    if ((rp.flags & DRAW_FLAG_DYNAMIC_TILES) == 0u) {
        bool second = slot > 0u;
        t.rdp.cms = bits(rp.flags, second ? 13u : 9u, 2u);
        t.rdp.cmt = bits(rp.flags, second ? 15u : 11u, 2u);
        t.rdp.nativeSampler = bits(rp.flags, second ? 23u : 19u, 4u);
    }
    return t;
}

// Clamp (to the tile's extent) on the continuous coordinate; clamped values lose their
// fraction. Returns the coordinate to split into texel and fraction.
float clampAxis(float c, uint mode, uint maskWidth, float ul, float lr) {
    if ((mode & 2u) != 0u || maskWidth == 0u) {
        float limit = floor(max(lr - ul, 0.0) * 0.25);
        c = clamp(c, 0.0, limit);
    }
    return c;
}

// Mirror and mask on an integer texel index.
int wrapAxis(int i, uint mode, uint maskWidth) {
    if (maskWidth != 0u) {
        if ((mode & 1u) != 0u && (uint(i) & maskWidth) != 0u) {
            i = ~i;
        }
        i = int(uint(i) & (maskWidth - 1u));
    }
    return max(i, 0);
}

int4 fetchTexel(RasterTile t, int2 st, uint tlut) {
    uint s = uint(wrapAxis(st.x, t.rdp.cms, t.rdp.masks));
    uint u = uint(wrapAxis(st.y, t.rdp.cmt, t.rdp.maskt));
    if ((t.gpu.flags & GPU_TILE_FLAG_DECODED) != 0u) {
        if ((t.gpu.flags & GPU_TILE_FLAG_FRAMEBUFFER) != 0u) {
            uint2 shift = unpack(t.gpu.texelShift);
            uint2 mask = unpack(t.gpu.texelMask);
            s = (s >> shift.x) & mask.x;
            u = (u >> shift.y) & mask.y;
        }
        float3 dims = unpack(t.gpu.textureDimensions);
        int2 limit = max(int2(dims.xy) - 1, int2(0, 0));
        int2 p = clamp(int2(float2(s, u) * unpack(t.gpu.tcScale)), int2(0, 0), limit);
        return toInt255(gTextures[t.gpu.textureIndex].Load(int3(p, 0)));
    }
    rasterTMEMIndex = t.gpu.textureIndex;
    return int4(decodeTMEMTexel(t.rdp.fmt, t.rdp.siz, t.rdp.address, t.rdp.stride, tlut, t.rdp.palette, s, u));
}

// Images without mip maps read level 0; a replacement that brings its own mip maps reads them
// by the pixel's texel footprint (gradients in tile coordinates, zero for the level-0 read).
#define RASTER_SAMPLE(s) tex.SampleGrad(s, uv, gradX, gradY)
float4 nativeSample(RasterTile t, float2 coord, float2 coordDx, float2 coordDy, bool useLinear) {
    float3 dims = unpack(t.gpu.textureDimensions);
    float2 toUV = unpack(t.gpu.tcScale) / max(dims.xy, float2(1.0, 1.0));
    float2 uv = coord * toUV;
    bool mipmaps = (t.gpu.flags & GPU_TILE_FLAG_MIPMAPS) != 0u;
    float2 gradX = mipmaps ? coordDx * toUV : float2(0.0, 0.0);
    float2 gradY = mipmaps ? coordDy * toUV : float2(0.0, 0.0);
    Texture2D<float4> tex = gTextures[t.gpu.textureIndex];
    uint m = t.rdp.nativeSampler;
    if (useLinear) {
        switch (m) {
            case 1u: return RASTER_SAMPLE(gLinearWrapWrapSampler);
            case 2u: return RASTER_SAMPLE(gLinearWrapMirrorSampler);
            case 3u: return RASTER_SAMPLE(gLinearWrapClampSampler);
            case 4u: return RASTER_SAMPLE(gLinearMirrorWrapSampler);
            case 5u: return RASTER_SAMPLE(gLinearMirrorMirrorSampler);
            case 6u: return RASTER_SAMPLE(gLinearMirrorClampSampler);
            case 7u: return RASTER_SAMPLE(gLinearClampWrapSampler);
            case 8u: return RASTER_SAMPLE(gLinearClampMirrorSampler);
            default: return RASTER_SAMPLE(gLinearClampClampSampler);
        }
    }
    switch (m) {
        case 1u: return RASTER_SAMPLE(gNearestWrapWrapSampler);
        case 2u: return RASTER_SAMPLE(gNearestWrapMirrorSampler);
        case 3u: return RASTER_SAMPLE(gNearestWrapClampSampler);
        case 4u: return RASTER_SAMPLE(gNearestMirrorWrapSampler);
        case 5u: return RASTER_SAMPLE(gNearestMirrorMirrorSampler);
        case 6u: return RASTER_SAMPLE(gNearestMirrorClampSampler);
        case 7u: return RASTER_SAMPLE(gNearestClampWrapSampler);
        case 8u: return RASTER_SAMPLE(gNearestClampMirrorSampler);
        default: return RASTER_SAMPLE(gNearestClampClampSampler);
    }
}
#undef RASTER_SAMPLE

// Filter modes: 0 point, 1 three-point, 2 bilinear, 3 average. uvDx, uvDy: the texture
// coordinate's screen derivatives, taken where every pixel of the quad runs.
int4 sampleTile(RasterTile t, float2 uv, float2 uvDx, float2 uvDy, uint filterMode, uint tlut) {
    float2 tcScale = unpack(t.gpu.tcScale);
    float2 shift = float2(t.rdp.shifts, t.rdp.shiftt);
    float2 coord = uv * shift - float2(t.rdp.uls, t.rdp.ult) * 0.25 * unpack(t.gpu.ulScale) / tcScale;
    bool decoded = (t.gpu.flags & GPU_TILE_FLAG_DECODED) != 0u;
    bool replacement = decoded && (tcScale.x != 1.0 || tcScale.y != 1.0) && (t.gpu.flags & GPU_TILE_FLAG_FRAMEBUFFER) == 0u;
    if (decoded && (t.rdp.nativeSampler != 0u || replacement) && filterMode != 1u && filterMode != 3u) {
        if (filterMode == 0u) {
            coord = floor(coord) + 0.5;
        }
        return toInt255(nativeSample(t, coord, uvDx * shift, uvDy * shift, filterMode == 2u));
    }
    if (filterMode != 0u) {
        coord -= 0.5;  // the filters read between texel centres
    }
    coord.x = clampAxis(coord.x, t.rdp.cms, t.rdp.masks, t.rdp.uls, t.rdp.lrs);
    coord.y = clampAxis(coord.y, t.rdp.cmt, t.rdp.maskt, t.rdp.ult, t.rdp.lrt);
    float2 base = floor(coord);
    int2 i0 = int2(base);
    if (filterMode == 0u) {
        return fetchTexel(t, i0, tlut);
    }
    int2 f = int2(floor((coord - base) * 32.0));
    int4 t10 = fetchTexel(t, i0 + int2(1, 0), tlut);
    int4 t01 = fetchTexel(t, i0 + int2(0, 1), tlut);
    if (filterMode == 1u) {
        // Three-point: the triangle of the corner nearest the sample, three texels.
        bool upper = f.x + f.y < 32;
        int4 corner = fetchTexel(t, upper ? i0 : i0 + int2(1, 1), tlut);
        if (upper) {
            return corner + ((f.x * (t10 - corner) + f.y * (t01 - corner) + 16) >> 5);
        }
        return corner + (((32 - f.x) * (t01 - corner) + (32 - f.y) * (t10 - corner) + 16) >> 5);
    }
    int4 t00 = fetchTexel(t, i0, tlut);
    int4 t11 = fetchTexel(t, i0 + int2(1, 1), tlut);
    if (filterMode == 3u) {
        return (t00 + t10 + t01 + t11 + 2) >> 2;
    }
    return (t00 * ((32 - f.x) * (32 - f.y)) + t10 * (f.x * (32 - f.y)) + t01 * ((32 - f.x) * f.y) + t11 * (f.x * f.y) + 512) >> 10;
}

int4 convertYUV(int4 c, RDPParams p) {
    int u = c.g - 128;
    int v = c.b - 128;
    int y = c.r;
    int r = y + ((p.convertK[0] * v) >> 7);
    int g = y + ((p.convertK[1] * u + p.convertK[2] * v) >> 7);
    int b = y + ((p.convertK[3] * u) >> 7);
    return int4(clamp(int3(r, g, b), 0, 255), c.a);
}

// ---------------------------------------------------------------- combiner

struct CombinerInputs {
    int4 combined;
    int4 texel0;
    int4 texel1;
    int4 prim;
    int4 shade;
    int4 env;
    int3 keyCenter;
    int3 keyScale;
    int lodFraction;
    int primLodFraction;
    int noise;
    int k4;
    int k5;
};

// The inputs by canonical code, so a run-time code picks its input with one indexed read.
struct CombinerTable {
    int3 color[21];
    int alpha[10];
};

CombinerTable combinerTable(CombinerInputs c) {
    CombinerTable t;
    t.color[0] = c.combined.rgb;
    t.color[1] = c.texel0.rgb;
    t.color[2] = c.texel1.rgb;
    t.color[3] = c.prim.rgb;
    t.color[4] = c.shade.rgb;
    t.color[5] = c.env.rgb;
    t.color[6] = c.keyCenter;
    t.color[7] = c.keyScale;
    t.color[8] = int3(c.combined.a, c.combined.a, c.combined.a);
    t.color[9] = int3(c.texel0.a, c.texel0.a, c.texel0.a);
    t.color[10] = int3(c.texel1.a, c.texel1.a, c.texel1.a);
    t.color[11] = int3(c.prim.a, c.prim.a, c.prim.a);
    t.color[12] = int3(c.shade.a, c.shade.a, c.shade.a);
    t.color[13] = int3(c.env.a, c.env.a, c.env.a);
    t.color[14] = int3(c.lodFraction, c.lodFraction, c.lodFraction);
    t.color[15] = int3(c.primLodFraction, c.primLodFraction, c.primLodFraction);
    t.color[16] = int3(c.noise, c.noise, c.noise);
    t.color[17] = int3(c.k4, c.k4, c.k4);
    t.color[18] = int3(c.k5, c.k5, c.k5);
    t.color[19] = int3(255, 255, 255);
    t.color[20] = int3(0, 0, 0);
    t.alpha[0] = c.combined.a;
    t.alpha[1] = c.texel0.a;
    t.alpha[2] = c.texel1.a;
    t.alpha[3] = c.prim.a;
    t.alpha[4] = c.shade.a;
    t.alpha[5] = c.env.a;
    t.alpha[6] = c.lodFraction;
    t.alpha[7] = c.primLodFraction;
    t.alpha[8] = 255;
    t.alpha[9] = 0;
    return t;
}

uint mapColorA(uint raw) { return raw <= 5u ? raw : (raw == 6u ? 19u : (raw == 7u ? 16u : 20u)); }
uint mapColorB(uint raw) { return raw <= 5u ? raw : (raw == 6u ? 6u : (raw == 7u ? 17u : 20u)); }
uint mapColorC(uint raw) { return raw <= 5u ? raw : (raw <= 14u ? raw + 1u : (raw == 15u ? 18u : 20u)); }
uint mapColorD(uint raw) { return raw <= 5u ? raw : (raw == 6u ? 19u : 20u); }
uint mapAlphaABD(uint raw) { return raw <= 5u ? raw : (raw == 6u ? 8u : 9u); }
uint mapAlphaC(uint raw) { return raw == 0u ? 6u : (raw <= 5u ? raw : (raw == 6u ? 7u : 9u)); }

int combineTerm(int a, int b, int c, int d) {
    return clamp((((a - b) * (c + (c >> 7)) + 128) >> 8) + d, 0, 255);
}

// One cycle. second: the second cycle's fields (also the fields of one-cycle mode).
int4 combineCycle(RenderParams rp, CombinerInputs c, bool second) {
    uint a, b, cc, d, aa, ab, ac, ad;
    if (second) {
        a = bits(rp.ccL, 5u, 4u); cc = bits(rp.ccL, 0u, 5u);
        b = bits(rp.ccH, 24u, 4u); d = bits(rp.ccH, 6u, 3u);
        aa = bits(rp.ccH, 21u, 3u); ac = bits(rp.ccH, 18u, 3u); ab = bits(rp.ccH, 3u, 3u); ad = bits(rp.ccH, 0u, 3u);
    } else {
        a = bits(rp.ccL, 20u, 4u); cc = bits(rp.ccL, 15u, 5u);
        b = bits(rp.ccH, 28u, 4u); d = bits(rp.ccH, 15u, 3u);
        aa = bits(rp.ccL, 12u, 3u); ac = bits(rp.ccL, 9u, 3u); ab = bits(rp.ccH, 12u, 3u); ad = bits(rp.ccH, 9u, 3u);
    }
    CombinerTable t = combinerTable(c);
    int3 va = t.color[mapColorA(a)];
    int3 vb = t.color[mapColorB(b)];
    int3 vc = t.color[mapColorC(cc)];
    int3 vd = t.color[mapColorD(d)];
    int4 r;
    r.r = combineTerm(va.r, vb.r, vc.r, vd.r);
    r.g = combineTerm(va.g, vb.g, vc.g, vd.g);
    r.b = combineTerm(va.b, vb.b, vc.b, vd.b);
    r.a = combineTerm(t.alpha[mapAlphaABD(aa)], t.alpha[mapAlphaABD(ab)], t.alpha[mapAlphaC(ac)], t.alpha[mapAlphaABD(ad)]);
    return r;
}

// ---------------------------------------------------------------- blender

// A colour that may still contain the memory colour: value = x + k x memory.
struct BlendValue {
    float3 x;
    float k;
};

BlendValue blendValue(float3 x, float k) {
    BlendValue v;
    v.x = x;
    v.k = k;
    return v;
}

BlendValue blendColorInput(uint code, BlendValue combined, RDPParams p) {
    switch (code) {
        case 0u: return combined;
        case 1u: return blendValue(float3(0.0, 0.0, 0.0), 1.0);
        case 2u: return blendValue(float3(toInt255(p.blendColor).rgb), 0.0);
        default: return blendValue(float3(toInt255(p.fogColor).rgb), 0.0);
    }
}

// cycle 0: fields P 30-31, A 26-27, M 22-23, B 18-19; cycle 1: 28-29, 24-25, 20-21, 16-17.
BlendValue blendCycle(uint omL, uint cycle, bool full, BlendValue combined, int combinedAlpha, int shadeAlpha, RDPParams p) {
    uint shift = cycle == 0u ? 2u : 0u;
    uint selP = bits(omL, 28u + shift, 2u);
    uint selA = bits(omL, 24u + shift, 2u);
    uint selM = bits(omL, 20u + shift, 2u);
    uint selB = bits(omL, 16u + shift, 2u);
    BlendValue vp = blendColorInput(selP, combined, p);
    if (!full) {
        return vp;
    }
    BlendValue vm = blendColorInput(selM, combined, p);
    int alpha = selA == 0u ? combinedAlpha : (selA == 1u ? toInt255(p.fogColor).a : (selA == 2u ? shadeAlpha : 0));
    int a = alpha >> 3;
    int b = selB == 0u ? ((255 - alpha) >> 3) + 1 : (selB == 3u ? 0 : 32);
    if (a + b == 0) {
        return vp;
    }
    if (vp.k == 0.0 && vm.k == 0.0) {
        // Whole colours, truncated as the blender's shift truncates.
        return blendValue(float3((int3(vp.x) * a + int3(vm.x) * b) / (a + b)), 0.0);
    }
    float fa = float(a);
    float fb = float(b);
    float sum = float(a + b);
    return blendValue((vp.x * fa + vm.x * fb) / sum, (vp.k * fa + vm.k * fb) / sum);
}

// Whether the blend unit takes the memory colour (the pipeline's dual-source blending).
bool rasterReadsMemory(uint omL, uint omH) {
    uint cycleType = bits(omH, 20u, 2u);
    if (cycleType >= 2u) {
        return false;
    }
    bool forceBlend = (omL & 0x4000u) != 0u;
    if (cycleType == 1u) {
        uint p2 = bits(omL, 28u, 2u), a2 = bits(omL, 24u, 2u), m2 = bits(omL, 20u, 2u), b2 = bits(omL, 16u, 2u);
        bool second = forceBlend ? ((p2 == 1u && a2 != 3u) || (m2 == 1u && b2 != 3u)) : p2 == 1u;
        if (second) {
            return true;
        }
    } else if (!forceBlend) {
        return bits(omL, 30u, 2u) == 1u;
    }
    uint p1 = bits(omL, 30u, 2u), a1 = bits(omL, 26u, 2u), m1 = bits(omL, 22u, 2u), b1 = bits(omL, 18u, 2u);
    return (p1 == 1u && a1 != 3u) || (m1 == 1u && b1 != 3u);
}

// ---------------------------------------------------------------- pixel stage

// A texture rectangle steps S and T in exact fixed point: s10.5 at its first pixel and s5.10
// per pixel, so at every console pixel both are whole multiples of 1/1024 texel, and the texel
// is the floor of that value. The interpolated coordinate comes within a rounding error of
// it; snapping to the 1/1024 grid gives the console's value exactly, also where it lies on a
// texel boundary. The value is taken at the console pixel (the rectangle's geometry places the
// first pixel's upper-left corner on the start coordinate), so at any output scale a console
// pixel reads the texels the console reads. Upscaled rectangles add the target pixel's offset
// inside its console pixel, on the same exact steps.
float2 rectangleCoordinate(RenderParams rp, float2 position, float2 uv, float2 uvDx, float2 uvDy) {
    float2 scale = FbParams.resolutionScale;
    float2 native = floor((position - 0.5) / scale);
    float2 delta = native * scale + 0.5 - position;  // to the console pixel's first target pixel
    float2 atPixel = round((uv + uvDx * delta.x + uvDy * delta.y) * 1024.0) * (1.0 / 1024.0);
    if ((rp.flags & DRAW_FLAG_UPSCALE) == 0u) {
        return atPixel;
    }
    float2 stepX = round(uvDx * scale.x * 1024.0) * (1.0 / 1024.0);
    float2 stepY = round(uvDy * scale.y * 1024.0) * (1.0 / 1024.0);
    float2 inside = -delta / scale;
    return atPixel + stepX * inside.x + stepY * inside.y;
}

bool alphaPasses(int alpha, int threshold) {
    return threshold == 0 ? alpha > 0 : alpha >= threshold;
}

// ubershader: the caller is the ubershader (tinted when FrParams.viewUbershaders is set).
bool RasterPS(const RenderParams rp, float4 vertexPosition, float2 vertexUV, float4 vertexSmoothColor, float4 vertexFlatColor, bool ubershader,
              out float4 resultColor, out float4 resultAlpha) {
    resultColor = float4(0.0, 0.0, 0.0, 0.0);
    resultAlpha = float4(0.0, 0.0, 0.0, 1.0);  // the blend unit keeps none of the memory colour
    RenderIndices indices = instanceRenderIndices[gConstants.renderIndex];
    RDPParams p = instanceRDPParams[indices.instanceIndex];
    uint2 pixel = uint2(max(vertexPosition.xy, float2(0.0, 0.0)));
    uint cycleType = bits(rp.omH, 20u, 2u);
    uint tlut = rp.omH & 0xC000u;
    bool hdr = (rp.flags & DRAW_FLAG_USES_HDR) != 0u;
    float coverageRange = hdr ? 65535.0 : 255.0;
    bool cvgAdd = (rp.omL & 0x100u) != 0u;

    if (cycleType == 3u) {
        return true;  // fill draws are clears; nothing reaches here with meaning
    }

    float2 uv = vertexUV;
    float2 uvDx = ddx(vertexUV);
    float2 uvDy = ddy(vertexUV);
    if ((rp.flags & DRAW_FLAG_RECTANGLE) != 0u) {
        uv = rectangleCoordinate(rp, vertexPosition.xy, vertexUV, uvDx, uvDy);
    }

    if (cycleType == 2u) {
        int4 texel = sampleTile(rasterTile(rp, indices, 0u), uv, uvDx, uvDy, 0u, tlut);
        if ((rp.omL & 1u) != 0u && texel.a < 128) {
            return false;
        }
        resultColor = float4(float3(texel.rgb) / 255.0, (texel.a >= 128 ? 7.0 : 0.0) / coverageRange);
        return true;
    }

    // Texture unit.
    uint filterBits = bits(rp.omH, 12u, 2u);
    uint filterMode = 0u;
    if (filterBits >= 2u) {
        filterMode = filterBits == 3u ? 3u : (((rp.flags & DRAW_FLAG_LINEAR_FILTERING) != 0u) ? 2u : 1u);
    }
    uint tile0 = 0u;
    uint tile1 = 1u;
    int lodFraction = 0;
    if ((rp.flags & DRAW_FLAG_TEXTURE_LOD) != 0u && indices.rdpTileCount > 1u) {
        float2 dx = ddx(vertexUV) / FbParams.resolutionScale.x;
        float2 dy = ddy(vertexUV) / FbParams.resolutionScale.y;
        float lod = max(max(abs(dx.x), abs(dx.y)), max(abs(dy.x), abs(dy.y)));
        if (lod >= 1.0) {
            uint level = min(uint(floor(log2(lod))), indices.rdpTileCount - 1u);
            tile0 = level;
            tile1 = level + 1u;
            lodFraction = int(floor(saturate(lod / exp2(float(level)) - 1.0) * 255.0));
        }
    }
    int4 texel0 = int4(0, 0, 0, 0);
    int4 texel1 = int4(0, 0, 0, 0);
    if ((rp.flags & DRAW_FLAG_READS_TEXEL0) != 0u || (rp.flags & DRAW_FLAG_READS_TEXEL1) != 0u) {
        texel0 = sampleTile(rasterTile(rp, indices, tile0), uv, uvDx, uvDy, filterMode, tlut);
    }
    if ((rp.flags & DRAW_FLAG_READS_TEXEL1) != 0u) {
        texel1 = sampleTile(rasterTile(rp, indices, tile1), uv, uvDx, uvDy, filterMode, tlut);
    }
    uint textConv = bits(rp.omH, 9u, 3u);
    if (textConv == 0u || textConv == 5u) {
        texel0 = convertYUV(texel0, p);
        texel1 = convertYUV(texel1, p);
    }

    // Combiner.
    CombinerInputs c;
    c.combined = int4(0, 0, 0, 0);
    c.texel0 = texel0;
    c.texel1 = texel1;
    c.prim = toInt255(p.primColor);
    c.shade = toInt255((rp.flags & DRAW_FLAG_SMOOTH_SHADING) != 0u ? vertexSmoothColor : vertexFlatColor);
    c.env = toInt255(p.envColor);
    float3 keyCenter = unpack(p.keyCenter);
    float3 keyScale = unpack(p.keyScale);
    c.keyCenter = toInt255(float4(keyCenter, 0.0)).rgb;
    c.keyScale = toInt255(float4(keyScale, 0.0)).rgb;
    c.lodFraction = lodFraction;
    c.primLodFraction = toInt255(float4(p.primLOD.x, 0.0, 0.0, 0.0)).r;
    // Noise is colour input A code 7 of either cycle.
    bool noiseUsed = bits(rp.ccL, 20u, 4u) == 7u || bits(rp.ccL, 5u, 4u) == 7u;
    c.noise = noiseUsed ? int(rasterNoise(pixel, 0u)) : 0;
    c.k4 = p.convertK[4];
    c.k5 = p.convertK[5];
    int4 combined;
    if (cycleType == 1u) {
        c.combined = combineCycle(rp, c, false);
        // The second cycle sees the texels swapped: its texel 0 is texel 1.
        c.texel0 = texel1;
        c.texel1 = texel0;
        combined = combineCycle(rp, c, true);
    } else {
        combined = combineCycle(rp, c, true);
    }

    // Chroma key.
    if ((rp.omH & 0x100u) != 0u) {
        float3 distance = abs(float3(combined.rgb) / 255.0 - keyCenter) * keyScale;
        if (all(distance < float3(1.0, 1.0, 1.0))) {
            return false;
        }
    }

    // Coverage (every pixel fully covered).
    int coverage = 8;
    if ((rp.omL & 0x1000u) != 0u) {
        coverage = (combined.a * 8 + 128) >> 8;  // coverage times alpha
        if (coverage == 0) {
            return false;
        }
    }

    // Alpha compare.
    if ((rp.omL & 1u) != 0u) {
        int threshold = ((rp.omL & 2u) != 0u) ? int(rasterNoise(pixel, 1u)) : toInt255(p.blendColor).a;
        if (!alphaPasses(combined.a, threshold)) {
            return false;
        }
    }

    // Decal: only where the surface already drawn lies at the same depth.
    if (bits(rp.omL, 10u, 2u) == 3u) {
#ifdef RASTER_MULTISAMPLED
        float background = gBackgroundDepth.Load(int2(pixel), 0);
#else
        float background = gBackgroundDepth.Load(int3(int2(pixel), 0));
#endif
        if (abs(vertexPosition.z - background) > 1.0 / 1024.0) {
            return false;
        }
    }

    // Blender.
    int blendAlpha = ((rp.omL & 0x2000u) != 0u) ? min(coverage * 32, 255) : combined.a;
    bool forceBlend = (rp.omL & 0x4000u) != 0u;
    BlendValue value = blendValue(float3(combined.rgb), 0.0);
    if (cycleType == 1u) {
        value = blendCycle(rp.omL, 0u, true, value, blendAlpha, c.shade.a, p);
        value = blendCycle(rp.omL, 1u, forceBlend, value, blendAlpha, c.shade.a, p);
    } else {
        value = blendCycle(rp.omL, 0u, forceBlend, value, blendAlpha, c.shade.a, p);
    }
    bool readsMemory = rasterReadsMemory(rp.omL, rp.omH);
    float keep = readsMemory ? saturate(1.0 - value.k) : 1.0;
    float3 source = keep > 0.0 ? value.x / keep : float3(0.0, 0.0, 0.0);

    // Tints of the inspector.
    if (indices.highlightColor != 0u) {
        float3 highlight = float3((indices.highlightColor >> 24) & 255u, (indices.highlightColor >> 16) & 255u, (indices.highlightColor >> 8) & 255u);
        float weight = float(indices.highlightColor & 255u) / 255.0;
        source = source * (1.0 - weight) + highlight * weight;
    }
    if (ubershader && FrParams.viewUbershaders != 0u) {
        source = (source + float3(255.0, 0.0, 255.0)) * 0.5;
    }

    // RGB noise dither.
    if (bits(rp.omH, 6u, 2u) == 2u) {
        float noise = float(rasterNoise(pixel, 2u) & 7u) - 3.5;
        source = source + noise * FrParams.ditherNoiseStrength;
    }

    // Coverage is kept modulo 8: a fully covered pixel adds nothing to the stored coverage.
    float alpha = (cvgAdd ? float(coverage & 7) : float(max(coverage, 1) - 1)) / coverageRange;
    resultColor = float4(clamp(source, 0.0, 255.0) / 255.0, alpha);
    resultAlpha = float4(0.0, 0.0, 0.0, keep);
    return true;
}

#endif  // PRISM_RASTER_HLSL
