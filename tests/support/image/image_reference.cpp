/*
 * Computes on the CPU what a set of image passes produce: scaling filters, gap filling, copies,
 * exposure, composition, tone mapping, debug views and the final presentation. Passes read their
 * inputs through Image::fetch, which takes whole texel coordinates, or through sample, which takes
 * normalized ones and applies a filter and an address mode. Those written as full-screen draws go
 * through fullScreen, which evaluates a function at every texel centre. Exposure runs in two
 * steps, since histogramAverage undoes the bin layout luminanceBin sets up, so the two must change
 * together. Results depend on 32-bit float arithmetic, so reordering operations can change them.
 */
#include "image_reference.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include "framebuffers/matrix_math.h"
#include "framebuffers/pixel_conversions.h"

namespace imageref {

using namespace Prism::interop;

namespace {

float4 add(const float4& a, const float4& b) { return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w}; }
float4 sub(const float4& a, const float4& b) { return {a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w}; }
float4 mul(const float4& a, float s) { return {a.x * s, a.y * s, a.z * s, a.w * s}; }
float4 divide(const float4& a, float s) { return {a.x / s, a.y / s, a.z / s, a.w / s}; }
// p + (q - p) * t, per channel.
float4 mix(const float4& p, const float4& q, float t) { return add(p, mul(sub(q, p), t)); }
// The exponent is about 0.4545 (1 / 2.2), given as bits so that the float is exact. A negative
// channel would give NaN.
float encodeGamma(float c) { return std::pow(c, std::bit_cast<float>(0x3EE8BA2Fu)); }
// The device's clamp: max first, then min (a range with lo above hi gives hi).
float clampf(float v, float lo, float hi) { return std::min(std::max(v, lo), hi); }
float saturate(float v) { return clampf(v, 0.0f, 1.0f); }

// The texel of one axis a filter reads, or -1 for the border.
int32_t address(int32_t i, uint32_t size, Address mode) {
    // Only indices outside the axis depend on the mode: with size 4, index 4 becomes 3 when
    // clamping and -1 for the border.
    if (i >= 0 && i < int32_t(size)) return i;
    if (mode == Address::BorderBlack) return -1;
    return std::clamp(i, 0, int32_t(size) - 1);
}

// One axis at the border is enough to make the whole texel opaque black.
float4 texelOrBorder(const Image& image, int32_t x, int32_t y) {
    if (x < 0 || y < 0) return {0.0f, 0.0f, 0.0f, 1.0f};
    return image.at(uint32_t(x), uint32_t(y));
}

// TEXCOORD0 of the centre of texel (x, y) of a full-screen pass into a width x height target.
float2 centre(uint32_t x, uint32_t y, uint32_t width, uint32_t height) {
    // The half-texel offset keeps later truncation to a whole coordinate away from texel edges. At
    // width 4 the centres are 0.125, 0.375, 0.625 and 0.875.
    return {(float(x) + 0.5f) / float(width), (float(y) + 0.5f) / float(height)};
}

}  // namespace

// Reads outside the image give an empty float4, the same value the filters start their sums from,
// instead of repeating the edge.
float4 Image::fetch(int32_t x, int32_t y, uint32_t s) const {
    if (x < 0 || y < 0 || x >= int32_t(width) || y >= int32_t(height)) return {};
    return at(uint32_t(x), uint32_t(y), s);
}

Image fromRGBA8(const std::vector<uint32_t>& texels, uint32_t width, uint32_t height) {
    Image image(width, height);
    // Surplus input texels are ignored, and with too few the remaining ones keep the value the
    // Image was constructed with.
    for (size_t i = 0; i < texels.size() && i < image.texels.size(); i++) {
        // The device keeps red in the low byte; the console order has it in the high one.
        const Prism::Float4 c = Prism::decodeRGBA32(__builtin_bswap32(texels[i]));
        image.texels[i] = {c.x, c.y, c.z, c.w};
    }
    return image;
}

// Mirrors the byte swap in fromRGBA8, so red ends up in the low byte again.
uint32_t packRGBA8(const float4& c) {
    return __builtin_bswap32(Prism::encodeRGBA32(Prism::Float4(c.x, c.y, c.z, c.w)));
}

std::vector<uint32_t> toRGBA8(const Image& image) {
    std::vector<uint32_t> out;
    out.reserve(image.texels.size());
    for (const float4& c : image.texels) out.push_back(packRGBA8(c));
    return out;
}

float4 sample(const Image& image, float u, float v, Filter filter, Address mode) {
    if (filter == Filter::Nearest) {
        // A coordinate of exactly 1.0 lands one past the last texel, and the address mode decides
        // what is read there.
        const int32_t x = address(int32_t(std::floor(u * float(image.width))), image.width, mode);
        const int32_t y = address(int32_t(std::floor(v * float(image.height))), image.height, mode);
        return texelOrBorder(image, x, y);
    }
    // Texel centres lie at half coordinates, so subtracting 0.5 makes the fraction the weight of
    // the further texel. At width 4, u = 0.5 gives 1.5: texels 1 and 2 with weight 0.5 each.
    const float fx = u * float(image.width) - 0.5f, fy = v * float(image.height) - 0.5f;
    const float x0f = std::floor(fx), y0f = std::floor(fy);
    const float a = fx - x0f, b = fy - y0f;
    const int32_t x0 = int32_t(x0f), y0 = int32_t(y0f);
    // Each of the two neighbours is addressed separately, so near an edge one may be the border
    // while the other is a real texel.
    const int32_t xs[2] = {address(x0, image.width, mode), address(x0 + 1, image.width, mode)};
    const int32_t ys[2] = {address(y0, image.height, mode), address(y0 + 1, image.height, mode)};
    const float4 top = add(mul(texelOrBorder(image, xs[0], ys[0]), 1.0f - a), mul(texelOrBorder(image, xs[1], ys[0]), a));
    const float4 bottom = add(mul(texelOrBorder(image, xs[0], ys[1]), 1.0f - a), mul(texelOrBorder(image, xs[1], ys[1]), a));
    return add(mul(top, 1.0f - b), mul(bottom, b));
}

// ---------------------------------------------------------------- filters

Image boxFilter(const Image& input, const BoxFilterCB& cb, uint32_t outWidth, uint32_t outHeight) {
    Image out(outWidth, outHeight);
    // Last readable column and row; blocks reaching past them read that edge again.
    const uint32_t lastX = uint32_t(cb.Resolution.x) - 1, lastY = uint32_t(cb.Resolution.y) - 1;
    for (uint32_t y = 0; y < outHeight; y++) {
        for (uint32_t x = 0; x < outWidth; x++) {
            float4 sum{};
            for (int32_t j = 0; j < cb.ResolutionScale.y; j++) {
                for (int32_t i = 0; i < cb.ResolutionScale.x; i++) {
                    // Each output texel covers a block of ResolutionScale input texels, shifted by
                    // Misalignment. At scale 2 with no shift, output x = 1 reads columns 2 and 3.
                    const int32_t ax = int32_t(x) * cb.ResolutionScale.x + i + cb.Misalignment.x;
                    const int32_t ay = int32_t(y) * cb.ResolutionScale.y + j + cb.Misalignment.y;
                    sum = add(sum, input.fetch(int32_t(std::min(uint32_t(ax), lastX)), int32_t(std::min(uint32_t(ay), lastY))));
                }
            }
            // The divisor is the full block size even at the edge, so a repeated edge texel counts
            // once per read.
            out.at(x, y) = divide(sum, float(cb.ResolutionScale.x * cb.ResolutionScale.y));
        }
    }
    return out;
}

Image bicubicScaling(const Image& input, const BicubicCB& cb) {
    // About 0.3864, -0.25 and 0.9167: two tap offsets and the blend weight, given as bits to fix
    // the exact floats.
    const float a = std::bit_cast<float>(0x3EC5D175u), b = std::bit_cast<float>(0xBE800000u), w = std::bit_cast<float>(0x3F6AAAABu);
    const float ow = float(cb.OutputResolution.x), oh = float(cb.OutputResolution.y);
    Image out(cb.OutputResolution.x, cb.OutputResolution.y);
    for (uint32_t y = 0; y < out.height; y++) {
        for (uint32_t x = 0; x < out.width; x++) {
            // Tap positions are in output texels, and dividing by the output size normalizes them.
            // For x = 4 the taps lie near 3.886 and 5.25.
            const float x0 = float(x) - 0.5f + a, x1 = float(x) + 1.5f + b;
            const float y0 = float(y) - 0.5f + a, y1 = float(y) + 1.5f + b;
            auto at = [&](float px, float py) { return sample(input, px / ow, py / oh, Filter::Nearest, Address::Clamp); };
            const float4 s00 = at(x0, y0), s10 = at(x1, y0), s01 = at(x0, y1), s11 = at(x1, y1);
            // mix moves towards its second argument, so s00 gets w * w, about 0.84, s10 and s01
            // about 0.076 each, and s11 about 0.007.
            out.at(x, y) = mix(mix(s11, s01, w), mix(s10, s00, w), w);
        }
    }
    return out;
}

// Weights are ordered as the taps in textureFilter: own texel, right, below, diagonal. Each set
// sums to 1 within rounding. On the right edge the right and diagonal weights are 0, and on the
// bottom edge the below and diagonal ones, their share having moved to the remaining taps.
std::array<float, 4> textureFilterWeights(uint32_t x, uint32_t y, uint32_t width, uint32_t height) {
    const bool left = x == 0, right = x == width - 1, top = y == 0, bottom = y == height - 1;
    if (!left && !right && !top && !bottom) return {0.519827f, 0.201164f, 0.201164f, 0.0778470f};
    // Corners must be tested before single edges, because a corner texel also satisfies the edge
    // tests.
    if (left && top) return {0.3757904f, 0.237227f, 0.237227f, 0.1497556f};
    if (right && top) return {0.6130174f, 0.0f, 0.3869826f, 0.0f};
    if (left && bottom) return {0.6130174f, 0.3869826f, 0.0f, 0.0f};
    if (right && bottom) return {1.0f, 0.0f, 0.0f, 0.0f};
    if (left) return {0.4419792f, 0.2790104f, 0.1710382f, 0.1079722f};
    if (right) return {0.7209896f, 0.0f, 0.2790104f, 0.0f};
    if (top) return {0.4419792f, 0.1710382f, 0.2790104f, 0.1079722f};
    return {0.7209896f, 0.2790104f, 0.0f, 0.0f};
}

Image textureFilter(const Image& input, const TextureCB& cb) {
    const uint32_t w = cb.TextureSize.x, h = cb.TextureSize.y;
    Image out(w, h);
    for (uint32_t y = 0; y < h; y++) {
        for (uint32_t x = 0; x < w; x++) {
            auto at = [&](float dx, float dy) {
                return sample(input, (float(x) + dx) * cb.TexelSize.x, (float(y) + dy) * cb.TexelSize.y, Filter::Nearest, Address::Clamp);
            };
            // The order must match textureFilterWeights. The first three taps go through
            // normalized coordinates, while the diagonal one is fetched by index and held inside
            // the texture by the min.
            const float4 taps[4] = {at(0.1130175f, 0.1130175f), at(1.5f, 0.1130172f), at(0.1130172f, 1.5f),
                                    input.fetch(int32_t(std::min(x + 1, w - 1)), int32_t(std::min(y + 1, h - 1)))};
            const auto wt = textureFilterWeights(x, y, w, h);
            float4 r{};
            float* rc[4] = {&r.x, &r.y, &r.z, &r.w};
            for (int c = 0; c < 4; c++) {
                float sum = 0.0f;
                for (int t = 0; t < 4; t++) {
                    const float channel[4] = {taps[t].x, taps[t].y, taps[t].z, taps[t].w};
                    sum += channel[c] * wt[t];
                }
                *rc[c] = sum;
            }
            out.at(x, y) = r;
        }
    }
    return out;
}

namespace {

// Result of one walk away from a gap texel, in steps: stop is where the gap ends, found is the
// texel whose colour is used. Zero means none, which works because steps start at 1.
struct GapWalk {
    int32_t stop = 0, found = 0;
};

}  // namespace

// Fills narrow holes in the depth coverage by blending the colours on either side, along the row
// or the column, whichever passes the width test with the smaller span. Texels without a gap keep
// their own colour, as do holes that are too wide or open on one side.
Image gapFill(const Image& input, const Image& depth, const GapFillCB& cb, const Image& outside) {
    auto gap = [&](int32_t x, int32_t y) {
        // Positions outside the resolution count as pure gap, so a walk off the image finds no
        // end.
        if (x < 0 || y < 0 || x >= cb.Resolution.x || y >= cb.Resolution.y) return 1.0f;
        uint32_t gaps = 0;
        // A sample at depth 1 or beyond counts as a gap. With 4 samples, one such sample gives
        // 0.25, so 0 means fully covered.
        for (uint32_t s = 0; s < depth.samples; s++) gaps += depth.at(uint32_t(x), uint32_t(y), s).x >= 1.0f ? 1 : 0;
        return float(gaps) / float(depth.samples);
    };
    // Starting from `outside` leaves texels beyond cb.Resolution as they were.
    Image out = outside;
    for (int32_t y = 0; y < cb.Resolution.y; y++) {
        for (int32_t x = 0; x < cb.Resolution.x; x++) {
            const float4 own = input.fetch(x, y);
            if (gap(x, y) == 0.0f) {
                out.at(uint32_t(x), uint32_t(y)) = own;
                continue;
            }
            // A negative HorizonY turns the separate treatment of the lower region off.
            const bool below = cb.HorizonY >= 0 && y >= cb.HorizonY;
            const int32_t limit = std::min(below ? cb.MaxGapBelow : cb.MaxGap, 40);
            // One above the limit stands for "nothing found yet"; the final test rejects it.
            int32_t best = limit + 1;
            float4 color = own;
            const int32_t axes[2][2] = {{1, 0}, {0, 1}};
            for (const auto& axis : axes) {
                auto walk = [&](int32_t dir) {
                    GapWalk w;
                    for (int32_t k = 1; k <= limit; k++) {
                        const float g = gap(x + dir * axis[0] * k, y + dir * axis[1] * k);
                        // From the horizon down a partly covered texel already ends the gap; above
                        // it the texel must be fully covered.
                        if (below ? g < 1.0f : g == 0.0f) {
                            w.stop = k;
                            break;
                        }
                    }
                    if (w.stop == 0) return w;
                    // The colour has to come from a fully covered texel, so the search may go up
                    // to two steps past a partly covered stop.
                    for (int32_t k = w.stop; k <= w.stop + 2; k++) {
                        if (gap(x + dir * axis[0] * k, y + dir * axis[1] * k) == 0.0f) {
                            w.found = k;
                            break;
                        }
                    }
                    return w;
                };
                const GapWalk back = walk(-1), forward = walk(1);
                // Stops 2 back and 3 forward enclose 2 + 3 - 1 = 4 gap texels. Both sides are
                // required, so a hole is not extended from one side alone.
                if (back.found > 0 && forward.found > 0 && back.stop + forward.stop - 1 < best) {
                    const float4 from = input.fetch(x - axis[0] * back.found, y - axis[1] * back.found);
                    const float4 to = input.fetch(x + axis[0] * forward.found, y + axis[1] * forward.found);
                    // Weighted by distance: with found at 2 back and 3 forward, t is 2 / 5, so the
                    // nearer back colour keeps 0.6.
                    color = mix(from, to, float(back.found) / float(back.found + forward.found));
                    // best holds the distance between the two colour texels. The column, walked
                    // second, must have a gap narrower than this to replace the row's result, and
                    // the final test compares this distance with the limit.
                    best = back.found + forward.found;
                }
            }
            out.at(uint32_t(x), uint32_t(y)) = best <= limit ? color : own;
        }
    }
    return out;
}

// ---------------------------------------------------------------- copies

namespace {

// Stands in for a draw covering the whole target: `texel` gets the normalized centre of each
// output texel and returns its colour.
template <typename Texel>
Image fullScreen(uint32_t width, uint32_t height, Texel texel) {
    Image out(width, height);
    for (uint32_t y = 0; y < height; y++) {
        for (uint32_t x = 0; x < width; x++) {
            const float2 uv = centre(x, y, width, height);
            out.at(x, y) = texel(uv.x, uv.y);
        }
    }
    return out;
}

}  // namespace

Image textureCopy(const Image& input, const TextureCopyCB& cb, uint32_t width, uint32_t height) {
    return fullScreen(width, height, [&](float u, float v) {
        // uvScale and uvScroll are in input texels, and the cast drops the fraction. With width
        // and uvScale.x both 4 and no scroll, x = 2 gives 2.5 and reads texel 2.
        return input.fetch(int32_t(u * cb.uvScale.x + cb.uvScroll.x), int32_t(v * cb.uvScale.y + cb.uvScroll.y));
    });
}

Image textureResolve(const Image& input, const TextureCopyCB& cb, uint32_t width, uint32_t height) {
    return fullScreen(width, height, [&](float u, float v) {
        const int32_t x = int32_t(u * cb.uvScale.x + cb.uvScroll.x), y = int32_t(v * cb.uvScale.y + cb.uvScroll.y);
        float4 sum{};
        // All samples weigh the same in the resolved colour.
        for (uint32_t s = 0; s < input.samples; s++) sum = add(sum, input.fetch(x, y, s));
        return divide(sum, float(input.samples));
    });
}

// ---------------------------------------------------------------- exposure

float luminance(const float4& c) { return c.x * 0.2127f + c.y * 0.7152f + c.z * 0.0722f; }

uint32_t luminanceBin(float l, float minLuminance, float oneOverLuminanceRange) {
    // Bin 0 is reserved for near-black, which histogramAverage leaves out. Everything else falls
    // in bins 1 to 63; the middle of the range gives 0.5 * 62 + 1 = 32.
    if (l < 0.000001f) return 0;
    return uint32_t(saturate((l - minLuminance) * oneOverLuminanceRange) * 62.0f + 1.0f);
}

Histogram luminanceHistogram(const Image& hdr, const LuminanceHistogramCB& cb) {
    Histogram h{};
    // The bounds are the smaller of the constants and the image, so neither can cause a read
    // outside it.
    for (uint32_t y = 0; y < std::min(cb.inputHeight, hdr.height); y++) {
        for (uint32_t x = 0; x < std::min(cb.inputWidth, hdr.width); x++) {
            h[luminanceBin(luminance(hdr.at(x, y)), cb.minLuminance, cb.oneOverLuminanceRange)]++;
        }
    }
    return h;
}

float histogramAverage(const Histogram& histogram, const HistogramAverageCB& cb, float previous) {
    float weighted[64];
    // Weighting by index makes bin 0 contribute nothing to the sum.
    for (uint32_t i = 0; i < 64; i++) weighted[i] = float(histogram[i]) * float(i);
    // Folds the array in half until the total is in weighted[0]: 32 to 63 are added onto 0 to 31,
    // then 16 to 31 onto 0 to 15, and so on. Float sums depend on this order.
    for (uint32_t stride = 32; stride > 0; stride >>= 1) {
        for (uint32_t i = 0; i < stride; i++) weighted[i] += weighted[i + stride];
    }
    // Black pixels are taken out of the count, and the minimum of 1 avoids dividing by zero for an
    // all-black image.
    const int32_t counted = std::max(int32_t(cb.pixelCount) - int32_t(histogram[0]), 1);
    // The 1 undoes the offset added in luminanceBin. With all counted pixels in bin 32 the mean is
    // 31, and 31 / 62 puts the target halfway through the range.
    const float meanBin = weighted[0] / float(counted) - 1.0f;
    const float target = meanBin / 62.0f * cb.luminanceRange + cb.minLuminance;
    // Without this, one NaN or infinity in the previous value would carry over into each later
    // average.
    if (!std::isfinite(previous)) previous = 1.0f;
    // Moves towards the target by a share that grows with elapsed time; a timeDelta of 0 keeps the
    // previous value.
    const float adapted = previous + (target - previous) * (1.0f - std::exp(-cb.timeDelta * cb.tau));
    // The positive floor matters to a caller that divides by the average, as postProcess does with
    // lumaAvg.
    return std::max(adapted, 0.000001f);
}

// Marks which words a clear dispatched in 8x8 groups reaches when it derives the address from x *
// y. Coverage has holes: one group marks word 12 through 7 * 7 = 49, but not word 11, since none
// of 44 to 47 is a product of two numbers below 8.
std::vector<bool> histogramClearWords(uint32_t groupsX, uint32_t groupsY, uint32_t wordCount) {
    std::vector<bool> cleared(wordCount, false);
    for (uint32_t y = 0; y < groupsY * 8; y++) {
        for (uint32_t x = 0; x < groupsX * 8; x++) {
            const uint32_t word = (x * y) >> 2;
            if (word < wordCount) cleared[word] = true;
        }
    }
    return cleared;
}

// ---------------------------------------------------------------- composition

float4 compose(const ComposeInputs& in, float u, float v) {
    auto at = [&](const Image* image) { return sample(*image, u, v, Filter::Linear, Address::Clamp); };
    const float4 d = at(in.diffuse);
    const float4 unlit{encodeGamma(d.x), encodeGamma(d.y), encodeGamma(d.z), 0.0f};
    // Diffuse alpha says how far a texel is lit. At zero the function returns before lights,
    // reflection, refraction or transparency are sampled.
    if (d.w <= 0.000001f) return {unlit.x, unlit.y, unlit.z, 1.0f};
    const float4 direct = at(in.directLight), indirect = at(in.indirectLight);
    const float4 lit{encodeGamma(d.x * (direct.x + indirect.x)), encodeGamma(d.y * (direct.y + indirect.y)),
                     encodeGamma(d.z * (direct.z + indirect.z)), 0.0f};
    // The last three layers are added after gamma encoding, so they go in unencoded. Alpha is
    // overwritten afterwards because the additions also summed the layers' alphas.
    float4 r = add(add(add(mix(unlit, lit, d.w), at(in.reflection)), at(in.refraction)), at(in.transparent));
    r.w = 1.0f;
    return r;
}

Image compose(const ComposeInputs& in, uint32_t width, uint32_t height) {
    return fullScreen(width, height, [&](float u, float v) { return compose(in, u, v); });
}

float4 postProcess(const Image& input, const Image& flow, float lumaAvg, const PostProcessParams& p, float u, float v) {
    auto at = [&](float su, float sv) { return sample(input, su, sv, Filter::Linear, Address::Clamp); };
    const float4 fs = sample(flow, u, v, Filter::Linear, Address::Clamp);
    // Flow is in pixels; dividing by the resolution turns it into a texture offset.
    const float fx = fs.x / p.resolution.x, fy = fs.y / p.resolution.y;
    float4 color;
    // Blur needs a positive strength, at least one sample and visible motion, which also keeps the
    // sample count from being a zero divisor.
    if (p.motionBlurStrength > 0.0f && p.motionBlurSamples > 0 && std::sqrt(fx * fx + fy * fy) > 0.000001f) {
        color = {};
        const float step = p.motionBlurStrength / float(p.motionBlurSamples);
        for (uint32_t i = 0; i < p.motionBlurSamples; i++) {
            // Taps start half the blur length behind the texel and end one step short of half
            // ahead. With strength 1 and 4 samples the offsets are -0.5, -0.25, 0 and 0.25 of the
            // flow.
            const float su = saturate(u - fx * p.motionBlurStrength * 0.5f + fx * float(i) * step);
            const float sv = saturate(v - fy * p.motionBlurStrength * 0.5f + fy * float(i) * step);
            color = add(color, at(su, sv));
        }
        color = divide(color, float(p.motionBlurSamples));
    } else {
        color = at(u, v);
    }
    const float scale = p.tonemapExposure / lumaAvg;
    // After exposure, tonemapBlack maps to 0 and tonemapWhite to 1, with the rest clipped. With
    // black 0 and white 4, an exposed value of 1 gives 0.25.
    auto map = [&](float c) { return saturate((std::max(c, 0.0f) * scale - p.tonemapBlack) / (p.tonemapWhite - p.tonemapBlack)); };
    return {map(color.x), map(color.y), map(color.z), 1.0f};
}

Image postProcess(const Image& input, const Image& flow, float lumaAvg, const PostProcessParams& p, uint32_t width, uint32_t height) {
    return fullScreen(width, height, [&](float u, float v) { return postProcess(input, flow, lumaAvg, p, u, v); });
}

// Sixteen rounds of TEA-style mixing of two words, relying on unsigned wraparound. The second line
// of a round uses the `a` just updated, so the two cannot be swapped. Only `a` is returned.
uint32_t initRand(uint32_t a, uint32_t b) {
    uint32_t sum = 0;
    for (int i = 0; i < 16; i++) {
        sum += 0x9E3779B9u;
        a += ((b << 4) + 0xA341316Cu) ^ (b + sum) ^ ((b >> 5) + 0xC8013EA4u);
        b += ((a << 4) + 0xAD90777Du) ^ (a + sum) ^ ((a >> 5) + 0x7E95761Eu);
    }
    return a;
}

float4 instanceColor(int32_t id) {
    // Negative ids mean no instance and give transparent black. Other ids are the sole seed of
    // their colour, so a given id keeps it.
    if (id < 0) return {0.0f, 0.0f, 0.0f, 0.0f};
    uint32_t s = initRand(uint32_t(id), 0);
    const float r = Prism::randomFloat(s);
    const float g = Prism::randomFloat(s);
    const float b = Prism::randomFloat(s);
    return {r, g, b, 1.0f};
}

float4 flowArrow(const Image& flow, int32_t x, int32_t y) {
    const float px = float(x), py = float(y);
    // The image is cut into 32-texel cells, each drawing the flow found at its centre. x = 40 lies
    // in the cell from 32 to 63, with centre 48.
    const float cx = std::floor(px / 32.0f) * 32.0f + 16.0f, cy = std::floor(py / 32.0f) * 32.0f + 16.0f;
    const float4 f = flow.fetch(int32_t(cx), int32_t(cy));
    // The shader rounds halves away from zero like the device's round().
    const float dx = std::round(f.x), dy = std::round(f.y);
    const float len2 = dx * dx + dy * dy;
    // Position of the nearest point along the arrow, limited to its two ends. Zero flow has no
    // direction, so t stays 0 and a dot is drawn at the centre.
    const float t = len2 > 0.0f ? saturate(((px - cx) * dx + (py - cy) * dy) / len2) : 0.0f;
    const float ex = px - (cx + dx * t), ey = py - (cy + dy * t);
    return std::sqrt(ex * ex + ey * ey) < 1.0f ? float4{1.0f, 1.0f, 1.0f, 1.0f} : float4{0.0f, 0.0f, 0.0f, 0.0f};
}

float4 visualizationOf(int32_t mode, const Image& buffer, uint32_t x, uint32_t y) {
    const float4 c = buffer.at(x, y);
    switch (mode) {
        case 1: case 2: case 3: case 10: case 11: case 12: return {c.x, c.y, c.z, 1.0f};
        // These modes are gamma-encoded for display, whereas the group above shows its values
        // unchanged.
        case 4: case 6: case 7: case 8: case 9: return {encodeGamma(c.x), encodeGamma(c.y), encodeGamma(c.z), 1.0f};
        // Single-channel buffers are shown as grey by repeating x.
        case 14: case 15: case 16: return {c.x, c.x, c.x, 1.0f};
        default: return {0.5f, 0.5f, 0.5f, 1.0f};
    }
}

// ---------------------------------------------------------------- presentation

float4 videoInterface(const Image& input, const VideoInterfaceCB& cb, Presentation mode, float u, float v, float2 fwidth) {
    const float2 video = cb.videoResolution, source = cb.textureResolution;
    // The picture may fill only part of the texture, so coordinates are scaled to that part: 320
    // of 640 texels maps u = 1 to 0.5.
    float2 at{u * video.x / source.x, v * video.y / source.y};
    if (mode == Presentation::PixelScaling) {
        auto snap = [](float t, float width) {
            const float c = std::floor(t + 0.5f);
            // c is the nearest texel border. Dividing by the output pixel's width confines
            // blending to a narrow band around it; elsewhere the clamp lands on a texel centre.
            // With width 0.25, t = 3.4 becomes 3.5, the centre of texel 3, while t = 3.05 becomes
            // 3.2 and blends.
            return clampf((t - c) / width + c, c - 0.5f, c + 0.5f);
        };
        at = {snap(u * video.x, fwidth.x) / source.x, snap(v * video.y, fwidth.y) / source.y};
    }
    const float2 m{video.x / source.x, video.y / source.y};
    const float2 h{0.5f / source.x, 0.5f / source.y};
    const Filter filter = mode == Presentation::Nearest ? Filter::Nearest : Filter::Linear;
    // Staying half a texel inside the picture keeps the linear filter from mixing in the border or
    // unused parts of the texture.
    const float4 s = sample(input, clampf(at.x, h.x, m.x - h.x), clampf(at.y, h.y, m.y - h.y), filter, Address::BorderBlack);
    // Positions past the right or bottom edge turn black. Past both, the sum would be -1, so the
    // max holds it at 0.
    const float inside = std::max(1.0f - (at.x >= m.x ? 1.0f : 0.0f) - (at.y >= m.y ? 1.0f : 0.0f), 0.0f);
    auto channel = [&](float c) { return std::pow(c, cb.gamma) * inside; };
    return {channel(s.x), channel(s.y), channel(s.z), 1.0f};
}

}  // namespace imageref
