#pragma once
// Plain C++ models of the shader library's filter, copy, exposure, composition and
// presentation shaders, for the GPU tests to compare read-backs against. Every model works in
// 32-bit floats in the order the shader does its arithmetic; samplers follow the device's
// rules for nearest and bilinear filtering at level 0.
#include <array>
#include <cstdint>
#include <vector>
#include "common/vector_types.h"
#include "shaders/shader_interfaces.h"

namespace imageref {

using Prism::float2;
using Prism::float4;

// A 2D image of float4 texels, `samples` per texel (texel-major: all samples of a texel lie
// together).
struct Image {
    uint32_t width = 0, height = 0, samples = 1;
    std::vector<float4> texels;

    Image() = default;
    Image(uint32_t w, uint32_t h, uint32_t s = 1) : width(w), height(h), samples(s), texels(size_t(w) * h * s) {}
    float4& at(uint32_t x, uint32_t y, uint32_t s = 0) { return texels[(size_t(y) * width + x) * samples + s]; }
    const float4& at(uint32_t x, uint32_t y, uint32_t s = 0) const { return texels[(size_t(y) * width + x) * samples + s]; }
    // Unfiltered read; outside the image every channel is 0.
    float4 fetch(int32_t x, int32_t y, uint32_t s = 0) const;
};

// 8-bit RGBA texels as the device stores them (red in the low byte), to floats in 0..1 and back.
Image fromRGBA8(const std::vector<uint32_t>& texels, uint32_t width, uint32_t height);
std::vector<uint32_t> toRGBA8(const Image& image);
// 8-bit quantisation of a float texel, as an 8-bit unsigned-normalised target stores it.
uint32_t packRGBA8(const float4& c);

enum class Filter { Nearest, Linear };
enum class Address { Clamp, BorderBlack };
// A sample at normalised (u, v), level 0.
float4 sample(const Image& image, float u, float v, Filter filter, Address address);

// ---------------------------------------------------------------- filters
Image boxFilter(const Image& input, const Prism::interop::BoxFilterCB& cb, uint32_t outWidth, uint32_t outHeight);
Image bicubicScaling(const Image& input, const Prism::interop::BicubicCB& cb);
// The weights textureFilter gives the texel (x, y) of a width x height texture.
std::array<float, 4> textureFilterWeights(uint32_t x, uint32_t y, uint32_t width, uint32_t height);
Image textureFilter(const Image& input, const Prism::interop::TextureCB& cb);
// depth: one channel (x) per sample; samples > 1 for the multisampled variant. Texels outside
// Resolution keep `outside`'s value.
Image gapFill(const Image& input, const Image& depth, const Prism::interop::GapFillCB& cb, const Image& outside);

// ---------------------------------------------------------------- copies
// Full-screen passes: the output texel (x, y) of a width x height target drawn at TEXCOORD0 of
// its centre.
Image textureCopy(const Image& input, const Prism::interop::TextureCopyCB& cb, uint32_t width, uint32_t height);
Image textureResolve(const Image& input, const Prism::interop::TextureCopyCB& cb, uint32_t width, uint32_t height);

// ---------------------------------------------------------------- exposure
using Histogram = std::array<uint32_t, 64>;
float luminance(const float4& c);
uint32_t luminanceBin(float luminance, float minLuminance, float oneOverLuminanceRange);
Histogram luminanceHistogram(const Image& hdr, const Prism::interop::LuminanceHistogramCB& cb);
// The luminance histogramAverage stores, given what LuminanceOutput held before.
float histogramAverage(const Histogram& histogram, const Prism::interop::HistogramAverageCB& cb, float previous);
// The words a histogramClear dispatch of groupsX x groupsY groups of 8 x 8 zeroes.
std::vector<bool> histogramClearWords(uint32_t groupsX, uint32_t groupsY, uint32_t wordCount);

// ---------------------------------------------------------------- composition
struct ComposeInputs {
    const Image* diffuse;
    const Image* directLight;
    const Image* indirectLight;
    const Image* reflection;
    const Image* refraction;
    const Image* transparent;
};
float4 compose(const ComposeInputs& in, float u, float v);
Image compose(const ComposeInputs& in, uint32_t width, uint32_t height);

struct PostProcessParams {
    float2 resolution;
    float motionBlurStrength = 0.0f;
    uint32_t motionBlurSamples = 0;
    float tonemapExposure = 1.0f, tonemapWhite = 1.0f, tonemapBlack = 0.0f;
};
float4 postProcess(const Image& input, const Image& flow, float lumaAvg, const PostProcessParams& p, float u, float v);
Image postProcess(const Image& input, const Image& flow, float lumaAvg, const PostProcessParams& p, uint32_t width, uint32_t height);

// Sixteen rounds of the TEA permutation on (a, b); returns a.
uint32_t initRand(uint32_t a, uint32_t b);
// The colour the visualization gives an instance id.
float4 instanceColor(int32_t id);
// The flow arrows of the visualization: white where (x, y) lies within one texel of the arrow
// of its 32 x 32 cell, else transparent black. flow holds one float2 per texel in x and y.
float4 flowArrow(const Image& flow, int32_t x, int32_t y);
// Every other mode: the buffer the mode shows, at (x, y).
float4 visualizationOf(int32_t mode, const Image& buffer, uint32_t x, uint32_t y);

// ---------------------------------------------------------------- presentation
// The presentation shaders at TEXCOORD0 (u, v). fwidth is the change of TEXCOORD0 ×
// videoResolution between neighbouring pixels (only the pixel-scaling variant reads it).
enum class Presentation { Nearest, Linear, PixelScaling };
float4 videoInterface(const Image& input, const Prism::interop::VideoInterfaceCB& cb, Presentation mode, float u, float v,
                      float2 fwidth);

}  // namespace imageref
