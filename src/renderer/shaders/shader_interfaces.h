// The constant blocks and structured elements the shader library's shaders read, written once
// for both sides: C++ (namespace Prism::interop) fills them, HLSL declares them from this very
// text, so the two cannot drift. All fields are 32-bit, little-endian, packed at the offsets
// asserted at the end (C++) and checked in the compiled SPIR-V by the tests.
//
// Push-constant blocks (names ending in CB) sit at offset 0 of the pipeline's one push-constant
// range and are bound as `gConstants` (PRISM_PUSH_CONSTANTS). RaytracingParams is a constant
// buffer bound as `RtParams`. Matrices are 4x4 floats in the shader language's default
// column-major packing, 16 bytes a column.
//
// A three-component vector inside a push-constant block or a structured element is written
// packed_float3 / packed_int3: the compiler would otherwise align it to 16 bytes there and
// move every field after it. HLSL reads one with unpack().
#ifndef PRISM_SHADER_INTERFACES_H
#define PRISM_SHADER_INTERFACES_H

#ifdef __cplusplus
#include <cstddef>
#include <cstdint>
#include "common/vector_types.h"
namespace Prism::interop {
using uint = uint32_t;
struct uint2 { uint x, y; };
struct int2 { int32_t x, y; };
struct packed_int3 { int32_t x, y, z; };
using Prism::float2;
using Prism::float4;
using Prism::float4x4;
using packed_float3 = Prism::float3;
#else
struct packed_int3 { int x; int y; int z; };
struct packed_float3 { float x; float y; float z; };
int3 unpack(packed_int3 v) { return int3(v.x, v.y, v.z); }
float3 unpack(packed_float3 v) { return float3(v.x, v.y, v.z); }
#define PRISM_PUSH_CONSTANTS(Type) [[vk::push_constant]] ConstantBuffer<Type> gConstants
#endif

// ---------------------------------------------------------------- push-constant blocks

struct BicubicCB {
    uint2 InputResolution;
    uint2 OutputResolution;
};

struct BoxFilterCB {
    int2 Resolution;
    int2 ResolutionScale;
    int2 Misalignment;
};

// Writers send all 32 bytes, the padding included.
struct GapFillCB {
    int2 Resolution;
    int MaxGap;
    int MaxGapBelow;
    int HorizonY;
    packed_int3 Padding;
};

struct FbCommonCB {
    uint2 offset;
    uint2 resolution;
    uint fmt;
    uint siz;
    uint ditherPattern;
    uint ditherRandomSeed;
    uint usesHDR;
};

struct FbReinterpretCB {
    uint2 resolution;
    float sampleScale;
    uint srcSiz;
    uint srcFmt;
    uint dstSiz;
    uint dstFmt;
    uint tlutFormat;
    uint ditherPattern;
    uint ditherRandomSeed;
    uint2 ditherOffset;
    uint usesHDR;
};

struct FbChangesDrawCommonCB {
    uint2 Resolution;
};

struct TextureCB {
    uint2 TextureSize;
    float2 TexelSize;
};

struct TextureCopyCB {
    float2 uvScroll;
    float2 uvScale;
};

struct TextureDecodeCB {
    uint2 Resolution;
    uint fmt;
    uint siz;
    uint address;
    uint stride;
    uint tlut;
    uint palette;
};

struct RenderTargetCopyCB {
    uint usesHDR;
};

struct VideoInterfaceCB {
    float2 videoResolution;
    float2 textureResolution;
    float gamma;
};

struct HistogramAverageCB {
    uint pixelCount;
    float minLuminance;
    float luminanceRange;
    float timeDelta;
    float tau;
};

struct HistogramSetCB {
    float luminanceValue;
};

struct LuminanceHistogramCB {
    uint inputWidth;
    uint inputHeight;
    float minLuminance;
    float oneOverLuminanceRange;
};

struct RSPModifyCB {
    uint modifyCount;
};

struct RSPProcessCB {
    uint vertexStart;
    uint vertexCount;
    float prevFrameWeight;
    float curFrameWeight;
};

struct RSPWorldCB {
    uint vertexStart;
    uint vertexCount;
    float prevFrameWeight;
    float curFrameWeight;
};

struct RSPSmoothNormalCB {
    uint indexStart;
    uint indexCount;
};

struct RSPVertexTestZCB {
    float2 resolutionScale;
    uint vertexIndex;
    uint srcIndexStart;
    uint dstIndexStart;
    uint indexCount;
};

// ---------------------------------------------------------------- constant buffer

struct RaytracingParams {
    float4x4 view;
    float4x4 viewI;
    float4x4 projection;
    float4x4 projectionI;
    float4x4 viewProj;
    float4x4 prevViewProj;
    float4 cameraU;
    float4 cameraV;
    float4 cameraW;
    float4 viewport;
    float4 resolution;
    float4 ambientBaseColor;
    float4 ambientNoGIColor;
    float4 eyeLightDiffuseColor;
    float4 eyeLightSpecularColor;
    float2 pixelJitter;
    float fovRadians;
    float nearDist;
    float farDist;
    float giDiffuseStrength;
    float giBackgroundStrength;
    float motionBlurStrength;
    float tonemapExposure;
    float tonemapWhite;
    float tonemapBlack;
    uint diSamples;
    uint giSamples;
    uint diReproject;
    uint giReproject;
    uint binaryLockMask;
    uint maxLights;
    uint motionBlurSamples;
    uint lightsCount;
    uint interleavedRastersCount;
    int visualizationMode;
};

// ---------------------------------------------------------------- structured elements
// (matrices are plain float4x4 elements, 64 bytes each)

struct RSPViewport {
    packed_float3 scale;
    packed_float3 translate;
};

struct RSPFog {
    float mul;
    float offset;
};

struct RSPLight {
    packed_float3 posDir;
    packed_float3 col;
    packed_float3 colc;
    uint kc;
    uint kl;
    uint kq;
};

struct RSPLookAt {
    packed_float3 x;
    packed_float3 y;
};

#ifdef __cplusplus
}  // namespace Prism::interop

namespace Prism::interop::layout_checks {
#define PRISM_AT(T, field, at) static_assert(offsetof(T, field) == (at), #T "." #field " is not at " #at)
static_assert(sizeof(BicubicCB) == 16);
PRISM_AT(BicubicCB, OutputResolution, 8);
static_assert(sizeof(BoxFilterCB) == 24);
PRISM_AT(BoxFilterCB, ResolutionScale, 8);
PRISM_AT(BoxFilterCB, Misalignment, 16);
static_assert(sizeof(GapFillCB) == 32);
PRISM_AT(GapFillCB, MaxGap, 8);
PRISM_AT(GapFillCB, MaxGapBelow, 12);
PRISM_AT(GapFillCB, HorizonY, 16);
PRISM_AT(GapFillCB, Padding, 20);
static_assert(sizeof(FbCommonCB) == 36);
PRISM_AT(FbCommonCB, resolution, 8);
PRISM_AT(FbCommonCB, fmt, 16);
PRISM_AT(FbCommonCB, siz, 20);
PRISM_AT(FbCommonCB, ditherPattern, 24);
PRISM_AT(FbCommonCB, ditherRandomSeed, 28);
PRISM_AT(FbCommonCB, usesHDR, 32);
static_assert(sizeof(FbReinterpretCB) == 52);
PRISM_AT(FbReinterpretCB, sampleScale, 8);
PRISM_AT(FbReinterpretCB, srcSiz, 12);
PRISM_AT(FbReinterpretCB, srcFmt, 16);
PRISM_AT(FbReinterpretCB, dstSiz, 20);
PRISM_AT(FbReinterpretCB, dstFmt, 24);
PRISM_AT(FbReinterpretCB, tlutFormat, 28);
PRISM_AT(FbReinterpretCB, ditherPattern, 32);
PRISM_AT(FbReinterpretCB, ditherRandomSeed, 36);
PRISM_AT(FbReinterpretCB, ditherOffset, 40);
PRISM_AT(FbReinterpretCB, usesHDR, 48);
static_assert(sizeof(FbChangesDrawCommonCB) == 8);
static_assert(sizeof(TextureCB) == 16);
PRISM_AT(TextureCB, TexelSize, 8);
static_assert(sizeof(TextureCopyCB) == 16);
PRISM_AT(TextureCopyCB, uvScale, 8);
static_assert(sizeof(TextureDecodeCB) == 32);
PRISM_AT(TextureDecodeCB, fmt, 8);
PRISM_AT(TextureDecodeCB, siz, 12);
PRISM_AT(TextureDecodeCB, address, 16);
PRISM_AT(TextureDecodeCB, stride, 20);
PRISM_AT(TextureDecodeCB, tlut, 24);
PRISM_AT(TextureDecodeCB, palette, 28);
static_assert(sizeof(RenderTargetCopyCB) == 4);
static_assert(sizeof(VideoInterfaceCB) == 20);
PRISM_AT(VideoInterfaceCB, textureResolution, 8);
PRISM_AT(VideoInterfaceCB, gamma, 16);
static_assert(sizeof(HistogramAverageCB) == 20);
PRISM_AT(HistogramAverageCB, tau, 16);
static_assert(sizeof(HistogramSetCB) == 4);
static_assert(sizeof(LuminanceHistogramCB) == 16);
PRISM_AT(LuminanceHistogramCB, oneOverLuminanceRange, 12);
static_assert(sizeof(RSPModifyCB) == 4);
static_assert(sizeof(RSPProcessCB) == 16);
PRISM_AT(RSPProcessCB, curFrameWeight, 12);
static_assert(sizeof(RSPWorldCB) == 16);
PRISM_AT(RSPWorldCB, curFrameWeight, 12);
static_assert(sizeof(RSPSmoothNormalCB) == 8);
static_assert(sizeof(RSPVertexTestZCB) == 24);
PRISM_AT(RSPVertexTestZCB, vertexIndex, 8);
PRISM_AT(RSPVertexTestZCB, indexCount, 20);

static_assert(sizeof(RaytracingParams) == 612);
PRISM_AT(RaytracingParams, viewI, 64);
PRISM_AT(RaytracingParams, prevViewProj, 320);
PRISM_AT(RaytracingParams, cameraU, 384);
PRISM_AT(RaytracingParams, eyeLightSpecularColor, 512);
PRISM_AT(RaytracingParams, pixelJitter, 528);
PRISM_AT(RaytracingParams, fovRadians, 536);
PRISM_AT(RaytracingParams, tonemapBlack, 568);
PRISM_AT(RaytracingParams, diSamples, 572);
PRISM_AT(RaytracingParams, interleavedRastersCount, 604);
PRISM_AT(RaytracingParams, visualizationMode, 608);

static_assert(sizeof(RSPViewport) == 24);
PRISM_AT(RSPViewport, translate, 12);
static_assert(sizeof(RSPFog) == 8);
static_assert(sizeof(RSPLight) == 48);
PRISM_AT(RSPLight, col, 12);
PRISM_AT(RSPLight, colc, 24);
PRISM_AT(RSPLight, kc, 36);
PRISM_AT(RSPLight, kq, 44);
static_assert(sizeof(RSPLookAt) == 24);
PRISM_AT(RSPLookAt, y, 12);
static_assert(sizeof(float4x4) == 64);
#undef PRISM_AT
}  // namespace Prism::interop::layout_checks
#endif

#endif  // PRISM_SHADER_INTERFACES_H
