/*
 * Computes on the CPU what one fragment of a draw leaves in a render target. shade() takes the
 * fragment through tile addressing, texel fetch, the colour combiner, the discard tests and the
 * blender, and returns a colour, a keep factor and an exactness flag. blendInto() then merges that
 * result into a packed pixel, using the state pipelineState() derives from the same mode words.
 * Colours are integers from 0 to 255 up to the combiner's output and floats on that scale in the
 * blender. The thread-local hardwareFiltered links sampling to the exactness flag: shade() clears
 * it first and nativeSample() sets it.
 */
#include "raster_model.h"

#include <algorithm>
#include <cmath>

namespace rastermodel {
namespace {

using I4 = std::array<int, 4>;
using Prism::float4;

// The width must stay below 32, since shifting 1u by 32 is undefined. bitsOf(omH, 20, 2) reads
// bits 20 and 21.
uint32_t bitsOf(uint32_t word, uint32_t shift, uint32_t width) { return (word >> shift) & ((1u << width) - 1u); }

float saturate(float v) { return std::min(std::max(v, 0.0f), 1.0f); }
// Rounds to nearest after clamping: 0.5 gives floor(127.5 + 0.5) = 128.
int toInt255(float c) { return int(std::floor(saturate(c) * 255.0f + 0.5f)); }
I4 toInt255(const float4& c) { return {toInt255(c.x), toInt255(c.y), toInt255(c.z), toInt255(c.w)}; }
I4 toInt255(const Color& c) { return {toInt255(c.r), toInt255(c.g), toInt255(c.b), toInt255(c.a)}; }

uint32_t hashOf(uint32_t x) {
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    x *= 0x846CA68Bu;
    x ^= x >> 16;
    return x;
}

// On odd rows the two 4-byte words of each 8-byte group are swapped. With stride 8, offset 9 is
// byte 1 of row 1: rowStart is 8, word 0 becomes word 1, and the result is address + 8 + 4 + 1.
// The mask wraps the address inside its region before upperHalf is added, and the last mask keeps
// the index within 4096 bytes.
uint32_t tmemAddress(uint32_t address, uint32_t stride, uint32_t offset, uint32_t y, uint32_t mask, uint32_t upperHalf) {
    uint32_t a = address + offset;
    if ((y & 1u) != 0u) {
        uint32_t rowStart = stride != 0u ? (offset / stride) * stride : 0u;
        a = address + rowStart + ((((offset - rowStart) >> 2) ^ 1u) << 2) + (offset & 3u);
    }
    return ((a & mask) | upperHalf) & 4095u;
}

// The top bits are repeated at the bottom so that the range ends meet: 31 becomes 248 + 7 = 255
// and 0 stays 0.
uint32_t expand5(uint32_t c) { return (c << 3) | (c >> 2); }
uint32_t expand4(uint32_t c) { return (c << 4) | c; }
std::array<uint32_t, 4> rgba16(uint32_t w) {
    return {expand5((w >> 11) & 31u), expand5((w >> 6) & 31u), expand5((w >> 1) & 31u), (w & 1u) * 255u};
}

struct Tile {
    const RDPTile* rdp;
    const GPUTile* gpu;
};

// ul and lr are in quarter texels, so ul = 0 and lr = 124 clamp to texel 31. A zero mask width
// clamps whatever the mode says, because wrapAxis() then has no period to wrap by.
float clampAxis(float c, uint32_t mode, uint32_t maskWidth, float ul, float lr) {
    if ((mode & 2u) != 0u || maskWidth == 0u) {
        float limit = std::floor(std::max(lr - ul, 0.0f) * 0.25f);
        c = std::min(std::max(c, 0.0f), limit);
    }
    return c;
}

// maskWidth is the period in texels and must be a power of two for the bit tests to work.
// Mirroring flips the odd periods: with a width of 8, index 8 becomes ~8 & 7 = 7 and index 9
// becomes 6. Without a mask a negative index becomes 0.
int wrapAxis(int i, uint32_t mode, uint32_t maskWidth) {
    if (maskWidth != 0u) {
        if ((mode & 1u) != 0u && (uint32_t(i) & maskWidth) != 0u) i = ~i;
        i = int(uint32_t(i) & (maskWidth - 1u));
    }
    return std::max(i, 0);
}

// Wrapping is done in the tile's own coordinates, before any scaling to the decoded image, so a
// larger image still repeats at the tile's period. A tile without the decoded flag is read from
// its TMEM copy instead.
I4 fetchTexel(const Draw& d, Tile t, int s0, int t0, uint32_t tlut) {
    uint32_t s = uint32_t(wrapAxis(s0, t.rdp->cms, t.rdp->masks));
    uint32_t u = uint32_t(wrapAxis(t0, t.rdp->cmt, t.rdp->maskt));
    if ((t.gpu->flags & GPU_TILE_FLAG_DECODED) != 0u) {
        if ((t.gpu->flags & GPU_TILE_FLAG_FRAMEBUFFER) != 0u) {
            s = (s >> t.gpu->texelShift.x) & t.gpu->texelMask.x;
            u = (u >> t.gpu->texelShift.y) & t.gpu->texelMask.y;
        }
        int limitX = std::max(int(t.gpu->textureDimensions.x) - 1, 0);
        int limitY = std::max(int(t.gpu->textureDimensions.y) - 1, 0);
        int px = std::min(std::max(int(float(s) * t.gpu->tcScale.x), 0), limitX);
        int py = std::min(std::max(int(float(u) * t.gpu->tcScale.y), 0), limitY);
        const Image& image = d.images.at(t.gpu->textureIndex);
        uint32_t texel = 0;
        // The limits above come from the tile's dimensions, which may exceed the image held here;
        // a texel outside the image reads as 0.
        if (uint32_t(px) < image.width && uint32_t(py) < image.height) texel = image.texels[size_t(py) * image.width + px];
        return {int(texel & 255), int((texel >> 8) & 255), int((texel >> 16) & 255), int(texel >> 24)};
    }
    auto c = decodeTMEMTexel(d.tmem.at(t.gpu->textureIndex).data(), t.rdp->fmt, t.rdp->siz, t.rdp->address, t.rdp->stride, tlut,
                             t.rdp->palette, s, u);
    return {int(c[0]), int(c[1]), int(c[2]), int(c[3])};
}

// Set when a texel came from a hardware bilinear filter, whose rounding the model does not copy.
thread_local bool hardwareFiltered = false;

// A hardware sampler on the decoded image: addressing by the tile's sampler bits (wrap,
// mirror, clamp per axis), nearest or bilinear at the image's texel centres. A mipmapped image
// reads by its level of detail: log2 of the pixel's footprint in image texels (the longer of
// the two screen steps) with the console samplers' bias of -0.25, blending the two nearest
// levels.
I4 nativeSample(const Draw& d, Tile t, float cx, float cy, float footprint, bool linear) {
    const Image& image = d.images.at(t.gpu->textureIndex);
    // Values 1 to 9 encode a pair of modes, across first, each 0 wrap, 1 mirror or 2 clamp. A
    // value of 6 gives m = 5, so mirror across and clamp down. Zero and values above 9 end at m =
    // 8, clamp on both axes.
    uint32_t m = t.rdp->nativeSampler == 0 ? 8 : std::min<uint32_t>(t.rdp->nativeSampler, 9) - 1;
    uint32_t modes[2] = {m / 3, m % 3};
    auto address = [&](int i, int size, uint32_t mode) {
        if (mode == 2) return std::clamp(i, 0, size - 1);
        if (mode == 1) {
            // The second modulo is needed because % keeps the sign of a negative index. With size
            // 4, index 5 reflects to 8 - 1 - 5 = 2 and index -1 gives r = 7, which reflects to 0.
            int period = 2 * size, r = ((i % period) + period) % period;
            return r < size ? r : period - 1 - r;
        }
        return ((i % size) + size) % size;
    };
    auto sampleLevel = [&](uint32_t level) {
        // mips starts at level 1, so level n is stored at n - 1.
        const std::vector<uint32_t>& texels = level == 0 ? image.texels : image.mips.at(level - 1);
        int w = std::max(int(image.width) >> level, 1), h = std::max(int(image.height) >> level, 1);
        auto texel = [&](int x, int y) {
            uint32_t v = texels[size_t(address(y, h, modes[1])) * size_t(w) + address(x, w, modes[0])];
            return std::array<float, 4>{float(v & 255) / 255.0f, float((v >> 8) & 255) / 255.0f, float((v >> 16) & 255) / 255.0f,
                                        float(v >> 24) / 255.0f};
        };
        float x = cx * t.gpu->tcScale.x / float(1u << level), y = cy * t.gpu->tcScale.y / float(1u << level);
        if (!linear) return texel(int(std::floor(x)), int(std::floor(y)));
        // Texel centres lie at half coordinates; after this shift the floor gives the upper left
        // of the four neighbours and the fraction gives their weights.
        x -= 0.5f;
        y -= 0.5f;
        int ix = int(std::floor(x)), iy = int(std::floor(y));
        float fx = x - float(ix), fy = y - float(iy);
        auto a = texel(ix, iy), b = texel(ix + 1, iy), c = texel(ix, iy + 1), e = texel(ix + 1, iy + 1);
        std::array<float, 4> r{};
        for (int k = 0; k < 4; k++) r[k] = (a[k] * (1 - fx) + b[k] * fx) * (1 - fy) + (c[k] * (1 - fx) + e[k] * fx) * fy;
        return r;
    };
    std::array<float, 4> c = sampleLevel(0);
    if ((t.gpu->flags & GPU_TILE_FLAG_MIPMAPS) != 0 && !image.mips.empty() && footprint > 0.0f) {
        // A footprint of 4 gives 2 - 0.25 = 1.75: level 1 with weight 0.75 towards level 2. The
        // level is capped one below the last so that level + 1 exists; at the largest lod the
        // weight is then 1 and the last level is read alone.
        float lod = std::clamp(std::log2(footprint) - 0.25f, 0.0f, float(image.mips.size()));
        uint32_t level = std::min(uint32_t(lod), uint32_t(image.mips.size()) - 1);
        float weight = lod - float(level);
        auto lower = sampleLevel(level), upper = sampleLevel(level + 1);
        for (int k = 0; k < 4; k++) c[k] = lower[k] * (1 - weight) + upper[k] * weight;
        hardwareFiltered = hardwareFiltered || weight != 0.0f;
    }
    // The flag is only ever raised here, so a second, unfiltered texel of the same fragment cannot
    // hide that the first was filtered.
    hardwareFiltered = hardwareFiltered || linear;
    return {toInt255(c[0]), toInt255(c[1]), toInt255(c[2]), toInt255(c[3])};
}

// The texel arithmetic shifts right arithmetically, as the shader's signed shifts do.
// f: the fragment, for the screen derivatives of (u, v).
I4 sampleTile(const Draw& d, Tile t, const Fragment& f, float u, float v, uint32_t filterMode, uint32_t tlut) {
    // The tile's upper left corner is in quarter texels, hence the 0.25. The coordinate stays in
    // tile texels here; tcScale takes it to image texels later.
    float cx = u * t.rdp->shifts - t.rdp->uls * 0.25f * t.gpu->ulScale.x / t.gpu->tcScale.x;
    float cy = v * t.rdp->shiftt - t.rdp->ult * 0.25f * t.gpu->ulScale.y / t.gpu->tcScale.y;
    bool decoded = (t.gpu->flags & GPU_TILE_FLAG_DECODED) != 0;
    // A decoded image whose scale differs from 1 and that is not a framebuffer copy also takes the
    // sampler path. Filter modes 1 and 3 stay on the manual path below, which works in tile
    // texels.
    bool replacement = decoded && (t.gpu->tcScale.x != 1.0f || t.gpu->tcScale.y != 1.0f) && (t.gpu->flags & GPU_TILE_FLAG_FRAMEBUFFER) == 0;
    if (decoded && (t.rdp->nativeSampler != 0 || replacement) && filterMode != 1 && filterMode != 3) {
        if (filterMode == 0) {
            // Nearest sampling snaps to the centre of the tile texel, so 3.7 becomes 3.5 and an
            // enlarged image is read at the middle of the block that stands for that texel.
            cx = std::floor(cx) + 0.5f;
            cy = std::floor(cy) + 0.5f;
        }
        // The derivatives are per pixel in unscaled texture coordinates, so they need the same
        // shift and scale as the position to measure image texels.
        float sx = t.rdp->shifts * t.gpu->tcScale.x, sy = t.rdp->shiftt * t.gpu->tcScale.y;
        float footprint = std::max(std::hypot(f.dudx * sx, f.dvdx * sy), std::hypot(f.dudy * sx, f.dvdy * sy));
        return nativeSample(d, t, cx, cy, footprint, filterMode == 2);
    }
    if (filterMode != 0u) {
        cx -= 0.5f;
        cy -= 0.5f;
    }
    // Clamping comes before the split into index and fraction: a coordinate held at the edge has
    // fraction 0 and does not blend with the texel beyond it.
    cx = clampAxis(cx, t.rdp->cms, t.rdp->masks, t.rdp->uls, t.rdp->lrs);
    cy = clampAxis(cy, t.rdp->cmt, t.rdp->maskt, t.rdp->ult, t.rdp->lrt);
    float bx = std::floor(cx), by = std::floor(cy);
    int ix = int(bx), iy = int(by);
    I4 t00 = fetchTexel(d, t, ix, iy, tlut);
    if (filterMode == 0u) return t00;
    // Fractions are cut to 1/32 texel, so fx and fy lie between 0 and 31.
    int fx = int(std::floor((cx - bx) * 32.0f)), fy = int(std::floor((cy - by) * 32.0f));
    I4 t10 = fetchTexel(d, t, ix + 1, iy, tlut);
    I4 t01 = fetchTexel(d, t, ix, iy + 1, tlut);
    I4 t11 = fetchTexel(d, t, ix + 1, iy + 1, tlut);
    I4 r{};
    for (int k = 0; k < 4; k++) {
        if (filterMode == 3u) {
            r[k] = (t00[k] + t10[k] + t01[k] + t11[k] + 2) >> 2;
        } else if (filterMode == 2u) {
            // The four weights add up to 32 x 32 = 1024; adding 512 before the shift by 10 rounds
            // to nearest.
            r[k] = (t00[k] * ((32 - fx) * (32 - fy)) + t10[k] * (fx * (32 - fy)) + t01[k] * ((32 - fx) * fy) + t11[k] * (fx * fy) + 512) >> 10;
        } else if (fx + fy < 32) {
            // Three texels are used, those of the triangle the point falls in. Here it is the
            // upper left one, based on t00: with fx = 16, fy = 0, t00 = 0 and t10 = 100 the result
            // is (1600 + 16) >> 5 = 50. The other branch measures back from t11.
            r[k] = t00[k] + ((fx * (t10[k] - t00[k]) + fy * (t01[k] - t00[k]) + 16) >> 5);
        } else {
            r[k] = t11[k] + (((32 - fx) * (t01[k] - t11[k]) + (32 - fy) * (t10[k] - t11[k]) + 16) >> 5);
        }
    }
    return r;
}

// The channels arrive as Y, U, V, and the factors have seven fraction bits: a factor of 175 with v
// = 64 adds 11200 >> 7 = 87 to red. The products can be negative, so the sums are clamped at both
// ends.
I4 convertYUV(I4 c, const RDPParams& p) {
    int u = c[1] - 128, v = c[2] - 128, y = c[0];
    int r = y + ((p.convertK[0] * v) >> 7);
    int g = y + ((p.convertK[1] * u + p.convertK[2] * v) >> 7);
    int b = y + ((p.convertK[3] * u) >> 7);
    return {std::clamp(r, 0, 255), std::clamp(g, 0, 255), std::clamp(b, 0, 255), c[3]};
}

// The combined colour starts at zero, and that is what the first combiner cycle run on a fragment
// reads if it selects it.
struct Inputs {
    I4 combined{}, texel0{}, texel1{}, prim{}, shade{}, env{};
    I4 keyCenter{}, keyScale{};
    int lodFraction = 0, primLodFraction = 0, noise = 0, k4 = 0, k5 = 0;
};

int colorInput(const Inputs& c, uint32_t code, int ch) {
    switch (code) {
        case 0: return c.combined[ch];
        case 1: return c.texel0[ch];
        case 2: return c.texel1[ch];
        case 3: return c.prim[ch];
        case 4: return c.shade[ch];
        case 5: return c.env[ch];
        case 6: return c.keyCenter[ch];
        case 7: return c.keyScale[ch];
        case 8: return c.combined[3];
        case 9: return c.texel0[3];
        case 10: return c.texel1[3];
        case 11: return c.prim[3];
        case 12: return c.shade[3];
        case 13: return c.env[3];
        case 14: return c.lodFraction;
        case 15: return c.primLodFraction;
        case 16: return c.noise;
        case 17: return c.k4;
        case 18: return c.k5;
        case 19: return 255;
        default: return 0;
    }
}

int alphaInput(const Inputs& c, uint32_t code) {
    switch (code) {
        case 0: return c.combined[3];
        case 1: return c.texel0[3];
        case 2: return c.texel1[3];
        case 3: return c.prim[3];
        case 4: return c.shade[3];
        case 5: return c.env[3];
        case 6: return c.lodFraction;
        case 7: return c.primLodFraction;
        case 8: return 255;
        default: return 0;
    }
}

// Canonical input codes of the combiner's raw selector fields.
uint32_t mapColorA(uint32_t raw) { return raw <= 5 ? raw : raw == 6 ? 19 : raw == 7 ? 16 : 20; }
uint32_t mapColorB(uint32_t raw) { return raw <= 5 ? raw : raw == 6 ? 6 : raw == 7 ? 17 : 20; }
// Raw codes 6 to 14 move up by one because canonical code 6, the key centre, cannot be chosen in
// this slot: raw 6 is the key scale and raw 7 the combined alpha.
uint32_t mapColorC(uint32_t raw) { return raw <= 5 ? raw : raw <= 14 ? raw + 1 : raw == 15 ? 18 : 20; }
uint32_t mapColorD(uint32_t raw) { return raw <= 5 ? raw : raw == 6 ? 19 : 20; }
uint32_t mapAlphaABD(uint32_t raw) { return raw <= 5 ? raw : raw == 6 ? 8 : 9; }
// This slot differs from the other alpha slots: raw 0 selects the LOD fraction instead of the
// combined alpha, and raw 6 the primitive LOD fraction instead of one.
uint32_t mapAlphaC(uint32_t raw) { return raw == 0 ? 6 : raw <= 5 ? raw : raw == 6 ? 7 : 9; }

// Adding c >> 7 turns 255 into 256, so a full factor keeps its operand: a = 200, b = 0, c = 255, d
// = 0 gives (51200 + 128) >> 8 = 200. The clamp comes after d is added, so a negative product can
// still lower d.
int combineTerm(int a, int b, int c, int d) { return std::clamp((((a - b) * (c + (c >> 7)) + 128) >> 8) + d, 0, 255); }

// The two cycles keep their selectors in different bits of the two combiner words. shade() passes
// second = true for a one-cycle draw as well, so such a draw uses the second set.
I4 combineCycle(const RenderParams& rp, const Inputs& c, bool second) {
    uint32_t a, b, cc, dd, aa, ab, ac, ad;
    if (second) {
        a = bitsOf(rp.ccL, 5, 4); cc = bitsOf(rp.ccL, 0, 5);
        b = bitsOf(rp.ccH, 24, 4); dd = bitsOf(rp.ccH, 6, 3);
        aa = bitsOf(rp.ccH, 21, 3); ac = bitsOf(rp.ccH, 18, 3); ab = bitsOf(rp.ccH, 3, 3); ad = bitsOf(rp.ccH, 0, 3);
    } else {
        a = bitsOf(rp.ccL, 20, 4); cc = bitsOf(rp.ccL, 15, 5);
        b = bitsOf(rp.ccH, 28, 4); dd = bitsOf(rp.ccH, 15, 3);
        aa = bitsOf(rp.ccL, 12, 3); ac = bitsOf(rp.ccL, 9, 3); ab = bitsOf(rp.ccH, 12, 3); ad = bitsOf(rp.ccH, 9, 3);
    }
    I4 r{};
    for (int ch = 0; ch < 3; ch++) {
        r[ch] = combineTerm(colorInput(c, mapColorA(a), ch), colorInput(c, mapColorB(b), ch), colorInput(c, mapColorC(cc), ch),
                            colorInput(c, mapColorD(dd), ch));
    }
    r[3] = combineTerm(alphaInput(c, mapAlphaABD(aa)), alphaInput(c, mapAlphaABD(ab)), alphaInput(c, mapAlphaC(ac)),
                       alphaInput(c, mapAlphaABD(ad)));
    return r;
}

// Stands for x + k times the memory colour, with x on the 0 to 255 scale. The memory colour is
// unknown while shading, so its share is carried along as k and settled in blendInto().
struct BlendValue {
    float x[3];
    float k;
};

BlendValue blendColorInput(uint32_t code, const BlendValue& combined, const RDPParams& p) {
    switch (code) {
        case 0: return combined;
        case 1: return {{0, 0, 0}, 1.0f};
        case 2: {
            I4 c = toInt255(p.blendColor);
            return {{float(c[0]), float(c[1]), float(c[2])}, 0.0f};
        }
        default: {
            I4 c = toInt255(p.fogColor);
            return {{float(c[0]), float(c[1]), float(c[2])}, 0.0f};
        }
    }
}

// The console's blender weighs its two colours by five bits: the first weight is the top five
// bits of the chosen alpha (alpha >> 3); the second, for the "1 - alpha" choice, is the top five
// bits of 255 - alpha plus one, so the two add up to 32 and a full alpha still lets 1/32 of
// the second colour through; "one" (and memory alpha, which the renderer takes as full) weighs
// 32, "zero" 0. The sum is divided out with a shift, which truncates.
int firstWeight(int alpha) { return alpha / 8; }
int secondWeight(uint32_t selB, int alpha) {
    if (selB == 0) return (255 - alpha) / 8 + 1;
    return selB == 3 ? 0 : 32;
}

BlendValue blendCycle(uint32_t omL, uint32_t cycle, bool full, const BlendValue& combined, int combinedAlpha, int shadeAlpha,
                      const RDPParams& p) {
    // The first cycle's selectors sit two bits above the second's: the first colour is at bit 30
    // for cycle 0 and at bit 28 for cycle 1.
    uint32_t shift = cycle == 0 ? 2 : 0;
    uint32_t selP = bitsOf(omL, 28 + shift, 2), selA = bitsOf(omL, 24 + shift, 2);
    uint32_t selM = bitsOf(omL, 20 + shift, 2), selB = bitsOf(omL, 16 + shift, 2);
    BlendValue vp = blendColorInput(selP, combined, p);
    if (!full) return vp;
    BlendValue vm = blendColorInput(selM, combined, p);
    int alpha = selA == 0 ? combinedAlpha : selA == 1 ? toInt255(p.fogColor)[3] : selA == 2 ? shadeAlpha : 0;
    int a = firstWeight(alpha), b = secondWeight(selB, alpha);
    // Both weights are 0 when the second is "zero" and alpha is below 8; returning the first
    // colour avoids dividing by zero.
    if (a + b == 0) return vp;
    BlendValue r;
    if (vp.k == 0.0f && vm.k == 0.0f) {
        for (int ch = 0; ch < 3; ch++) r.x[ch] = float((int(vp.x[ch]) * a + int(vm.x[ch]) * b) / (a + b));
        r.k = 0.0f;
        return r;
    }
    // With the memory colour in it the sum is left to the blend unit, which rounds.
    float fa = float(a), fb = float(b), sum = float(a + b);
    for (int ch = 0; ch < 3; ch++) r.x[ch] = (vp.x[ch] * fa + vm.x[ch] * fb) / sum;
    r.k = (vp.k * fa + vm.k * fb) / sum;
    return r;
}

// Tells whether the blender's selectors take in the memory colour, which decides both the keep
// factor in shade() and alphaBlend in pipelineState(). A memory input whose weight selector is 3
// (zero) does not count.
bool readsMemory(uint32_t omL, uint32_t omH) {
    uint32_t cycleType = bitsOf(omH, 20, 2);
    if (cycleType >= 2) return false;
    bool forceBlend = (omL & 0x4000u) != 0;
    if (cycleType == 1) {
        uint32_t p2 = bitsOf(omL, 28, 2), a2 = bitsOf(omL, 24, 2), m2 = bitsOf(omL, 20, 2), b2 = bitsOf(omL, 16, 2);
        bool second = forceBlend ? ((p2 == 1 && a2 != 3) || (m2 == 1 && b2 != 3)) : p2 == 1;
        if (second) return true;
    } else if (!forceBlend) {
        // One cycle without forced blending passes its first colour through, so that selector
        // alone decides.
        return bitsOf(omL, 30, 2) == 1;
    }
    // In two-cycle mode the first cycle is tested without looking at forceBlend, matching shade(),
    // which runs that cycle in full.
    uint32_t p1 = bitsOf(omL, 30, 2), a1 = bitsOf(omL, 26, 2), m1 = bitsOf(omL, 22, 2), b1 = bitsOf(omL, 18, 2);
    return (p1 == 1 && a1 != 3) || (m1 == 1 && b1 != 3);
}

// A threshold of 0 still rejects alpha 0.
bool alphaPasses(int alpha, int threshold) { return threshold == 0 ? alpha > 0 : alpha >= threshold; }

}  // namespace

// Multiplying the frame by 4 leaves room for salts 0 to 3, so the combiner, the alpha test, the
// dither and postBlendNoise() draw from separate sequences at the same pixel and frame.
uint32_t noise(uint32_t x, uint32_t y, uint32_t frameCount, uint32_t salt) {
    return hashOf(x + hashOf(y + hashOf(frameCount * 4u + salt))) & 255u;
}

float postBlendNoise(uint32_t x, uint32_t y, const FrameParams& frame, uint32_t pass) {
    float n = float(noise(x, y, frame.frameCount, 3) & 7u);
    // Passes 0 and 1 split n - 3.5 into its positive and negative parts, both as amounts of at
    // least 0: n = 6 gives 2.5 and 0, n = 1 gives 0 and 2.5.
    float amount = pass == 0 ? std::max(n - 3.5f, 0.0f) : pass == 1 ? std::max(3.5f - n, 0.0f) : n;
    return amount * frame.ditherNoiseStrength / 255.0f;
}

std::array<uint32_t, 4> decodeTMEMTexel(const uint8_t* tmem, uint32_t fmt, uint32_t siz, uint32_t address, uint32_t stride,
                                        uint32_t tlut, uint32_t palette, uint32_t x, uint32_t y) {
    bool rgba32 = fmt == 0 && siz == 3;
    // A 32-bit RGBA texel is split, with two bytes in each half of TMEM at the same offset, so it
    // is addressed like a 16-bit one.
    uint32_t size = rgba32 ? 2 : siz;
    // Shifting up by the size and down by one gives bytes for each size code: x / 2 for 4 bits, x
    // for 8, 2x for 16 and 4x for 32.
    uint32_t offset = y * stride + ((x << size) >> 1);
    // Texels stay in the lower 2048 bytes when the upper half holds the palette or the other half
    // of the RGBA texels.
    uint32_t mask = (rgba32 || tlut != 0) ? 2047 : 4095;
    uint32_t b0 = tmem[tmemAddress(address, stride, offset, y, mask, 0)];
    uint32_t b1 = tmem[tmemAddress(address, stride, offset + 1, y, mask, 0)];
    uint32_t n = (b0 >> ((x & 1u) == 0 ? 4 : 0)) & 15u;
    if (tlut != 0) {
        // Palette entries lie 8 bytes apart from byte 2048 on, and a 4-bit palette spans 16 of
        // them: palette 2, index 3 is at 2048 + 256 + 24 = 2328. The palette number is ignored for
        // the other sizes.
        uint32_t entry = siz == 0 ? 2048 + (palette << 7) + (n << 3) : 2048 + (b0 << 3);
        uint32_t p = (uint32_t(tmem[entry & 4095u]) << 8) | tmem[(entry + 1) & 4095u];
        if (tlut == 0x8000) return rgba16(p);
        if (tlut == 0xC000) return {p >> 8, p >> 8, p >> 8, p & 255u};
        return {0, 0, 0, 255};
    }
    uint32_t b2, b3;
    if (rgba32) {
        b2 = tmem[tmemAddress(address, stride, offset, y, mask, 2048)];
        b3 = tmem[tmemAddress(address, stride, offset + 1, y, mask, 2048)];
    } else {
        b2 = tmem[tmemAddress(address, stride, offset + 2, y, mask, 0)];
        b3 = tmem[tmemAddress(address, stride, offset + 3, y, mask, 0)];
    }
    bool odd = (x & 1u) != 0;
    switch (siz) {
        case 0:
            if (fmt == 0 || fmt == 4) return {expand4(n), expand4(n), expand4(n), expand4(n)};
            if (fmt == 3) {
                // Three bits of intensity are repeated to fill eight, and the lowest bit is alpha:
                // n = 14 gives 224 + 28 + 3 = 255 with alpha 0.
                uint32_t c = n & 14u, i = (c << 4) | (c << 1) | (c >> 2);
                return {i, i, i, (n & 1u) * 255u};
            }
            if (fmt == 2) {
                uint32_t v = ((palette << 4) | n) & 255u;
                return {v, v, v, v};
            }
            break;
        case 1:
            if (fmt == 0 || fmt == 2 || fmt == 4) return {b0, b0, b0, b0};
            if (fmt == 3) return {expand4(b0 >> 4), expand4(b0 >> 4), expand4(b0 >> 4), expand4(b0 & 15u)};
            break;
        case 2:
            if (fmt == 0) return rgba16((b0 << 8) | b1);
            if (fmt == 3) return {b0, b0, b0, b1};
            if (fmt == 2 || fmt == 4) return {b0, b1, b0, b1};
            break;
        case 3:
            if (fmt == 0) return {b0, b1, b2, b3};
            if (fmt == 2 || fmt == 3 || fmt == 4) return odd ? std::array<uint32_t, 4>{b0, b1, b0, b1} : std::array<uint32_t, 4>{b2, b3, b2, b3};
            break;
        default:
            break;
    }
    return {0, 0, 0, 255};
}

// The order of the steps matters: a discard returns early with written = false, the combiner needs
// both texels, and the blender needs the coverage worked out from the combined alpha. The tile
// lists must not be empty for a draw that samples, since at() would throw.
PixelResult shade(const Draw& d, const Fragment& f) {
    PixelResult out;
    hardwareFiltered = false;
    const RenderParams& rp = d.rp;
    const RDPParams& p = d.params;
    uint32_t px = uint32_t(std::max(f.x, 0.0f)), py = uint32_t(std::max(f.y, 0.0f));
    uint32_t cycleType = bitsOf(rp.omH, 20, 2);
    uint32_t tlut = rp.omH & 0xC000u;
    bool hdr = (rp.flags & DRAW_FLAG_USES_HDR) != 0;
    float coverageRange = hdr ? 65535.0f : 255.0f;
    bool cvgAdd = (rp.omL & 0x100u) != 0;
    uint32_t tileCount = std::max<uint32_t>(uint32_t(d.rdpTiles.size()), 1u);
    // Addressing modes and samplers come from the draw flags unless the tiles are dynamic.
    std::array<RDPTile, 2> fromFlags{};
    auto tile = [&](uint32_t slot) {
        // A slot past the end repeats the last tile, which happens when the detail level picks the
        // last tile and asks for the next one.
        uint32_t i = std::min(slot, tileCount - 1);
        Tile t{&d.rdpTiles.at(i), &d.gpuTiles.at(i)};
        if ((rp.flags & DRAW_FLAG_DYNAMIC_TILES) == 0) {
            bool second = slot > 0;
            // The returned Tile points into this array, and slots above 0 share one copy. A Tile
            // must therefore be used before the next call for such a slot, as the sampling calls
            // below do.
            RDPTile& copy = fromFlags[second ? 1 : 0];
            copy = *t.rdp;
            copy.cms = bitsOf(rp.flags, second ? 13 : 9, 2);
            copy.cmt = bitsOf(rp.flags, second ? 15 : 11, 2);
            copy.nativeSampler = bitsOf(rp.flags, second ? 23 : 19, 4);
            t.rdp = &copy;
        }
        return t;
    };

    out.written = true;
    if (cycleType == 3) return out;

    // A rectangle's fragment carries the console pixel's own coordinate (textureRectangleAt).
    float u = f.u, v = f.v;

    // This cycle type samples the nearest texel and skips the combiner and blender. Its alpha test
    // is fixed at 128, and the stored alpha is a coverage of 7 or 0, not the texel's alpha.
    if (cycleType == 2) {
        I4 texel = sampleTile(d, tile(0), f, u, v, 0, tlut);
        if ((rp.omL & 1u) != 0 && texel[3] < 128) {
            out.written = false;
            return out;
        }
        out.color = {texel[0] / 255.0f, texel[1] / 255.0f, texel[2] / 255.0f, (texel[3] >= 128 ? 7.0f : 0.0f) / coverageRange};
        return out;
    }

    uint32_t filterBits = bitsOf(rp.omH, 12, 2), filterMode = 0;
    // Modes for sampleTile(): 0 nearest, 1 three-texel triangle, 2 bilinear, 3 average of four.
    if (filterBits >= 2) filterMode = filterBits == 3 ? 3 : ((rp.flags & DRAW_FLAG_LINEAR_FILTERING) != 0 ? 2 : 1);
    uint32_t tile0 = 0, tile1 = 1;
    int lodFraction = 0;
    if ((rp.flags & DRAW_FLAG_TEXTURE_LOD) != 0 && d.rdpTiles.size() > 1) {
        float dx0 = f.dudx / d.fb.resolutionScale.x, dx1 = f.dvdx / d.fb.resolutionScale.x;
        float dy0 = f.dudy / d.fb.resolutionScale.y, dy1 = f.dvdy / d.fb.resolutionScale.y;
        float lod = std::max(std::max(std::fabs(dx0), std::fabs(dx1)), std::max(std::fabs(dy0), std::fabs(dy1)));
        if (lod >= 1.0f) {
            // The level is the whole part of log2 and the fraction is how far lod lies towards the
            // next power of two: lod = 3 gives level 1 and 3 / 2 - 1 = 0.5, stored as 127. Below 1
            // the first two tiles are used with fraction 0.
            uint32_t level = std::min(uint32_t(std::floor(std::log2(lod))), uint32_t(d.rdpTiles.size()) - 1);
            tile0 = level;
            tile1 = level + 1;
            lodFraction = int(std::floor(saturate(lod / std::exp2(float(level)) - 1.0f) * 255.0f));
        }
    }
    I4 texel0{}, texel1{};
    if ((rp.flags & (DRAW_FLAG_READS_TEXEL0 | DRAW_FLAG_READS_TEXEL1)) != 0) texel0 = sampleTile(d, tile(tile0), f, u, v, filterMode, tlut);
    if ((rp.flags & DRAW_FLAG_READS_TEXEL1) != 0) texel1 = sampleTile(d, tile(tile1), f, u, v, filterMode, tlut);
    uint32_t textConv = bitsOf(rp.omH, 9, 3);
    if (textConv == 0 || textConv == 5) {
        texel0 = convertYUV(texel0, p);
        texel1 = convertYUV(texel1, p);
    }

    Inputs c;
    c.texel0 = texel0;
    c.texel1 = texel1;
    c.prim = toInt255(p.primColor);
    c.shade = toInt255((rp.flags & DRAW_FLAG_SMOOTH_SHADING) != 0 ? f.smooth : f.flat);
    c.env = toInt255(p.envColor);
    c.keyCenter = toInt255(float4{p.keyCenter.x, p.keyCenter.y, p.keyCenter.z, 0});
    c.keyScale = toInt255(float4{p.keyScale.x, p.keyScale.y, p.keyScale.z, 0});
    c.lodFraction = lodFraction;
    c.primLodFraction = toInt255(p.primLOD.x);
    // Raw code 7 means noise in the first colour slot alone, so that slot is checked for both
    // cycles.
    bool noiseUsed = bitsOf(rp.ccL, 20, 4) == 7 || bitsOf(rp.ccL, 5, 4) == 7;
    c.noise = noiseUsed ? int(noise(px, py, d.frame.frameCount, 0)) : 0;
    c.k4 = p.convertK[4];
    c.k5 = p.convertK[5];
    I4 combined;
    if (cycleType == 1) {
        c.combined = combineCycle(rp, c, false);
        // The second cycle sees the texels exchanged: its texel 0 selector reads the sample of
        // tile1.
        std::swap(c.texel0, c.texel1);
        combined = combineCycle(rp, c, true);
    } else {
        combined = combineCycle(rp, c, true);
    }

    if ((rp.omH & 0x100u) != 0) {
        const float center[3] = {p.keyCenter.x, p.keyCenter.y, p.keyCenter.z}, scale[3] = {p.keyScale.x, p.keyScale.y, p.keyScale.z};
        bool inside = true;
        // The fragment is dropped when red, green and blue are all near the key centre. A scale of
        // 4 accepts a distance below 0.25, and a scale of 0 accepts any value in that channel.
        for (int ch = 0; ch < 3; ch++) inside = inside && std::fabs(float(combined[ch]) / 255.0f - center[ch]) * scale[ch] < 1.0f;
        if (inside) {
            out.written = false;
            return out;
        }
    }

    int coverage = 8;
    if ((rp.omL & 0x1000u) != 0) {
        // Alpha scales the full coverage of 8 with rounding: 255 gives 8, 16 gives 1, and 15 gives
        // (120 + 128) >> 8 = 0, which discards the fragment.
        coverage = (combined[3] * 8 + 128) >> 8;
        if (coverage == 0) {
            out.written = false;
            return out;
        }
    }
    if ((rp.omL & 1u) != 0) {
        int threshold = (rp.omL & 2u) != 0 ? int(noise(px, py, d.frame.frameCount, 1)) : toInt255(p.blendColor.w);
        if (!alphaPasses(combined[3], threshold)) {
            out.written = false;
            return out;
        }
    }
    // Depth mode 3 keeps fragments close to the depth already there. The test is made here because
    // pipelineState() leaves zCmp off for this mode.
    if (bitsOf(rp.omL, 10, 2) == 3 && std::fabs(f.z - f.backgroundDepth) > 1.0f / 1024.0f) {
        out.written = false;
        return out;
    }

    // Coverage can stand in for alpha in steps of 32; full coverage would give 256, hence the cap.
    int blendAlpha = (rp.omL & 0x2000u) != 0 ? std::min(coverage * 32, 255) : combined[3];
    bool forceBlend = (rp.omL & 0x4000u) != 0;
    BlendValue value{{float(combined[0]), float(combined[1]), float(combined[2])}, 0.0f};
    if (cycleType == 1) {
        value = blendCycle(rp.omL, 0, true, value, blendAlpha, c.shade[3], p);
        value = blendCycle(rp.omL, 1, forceBlend, value, blendAlpha, c.shade[3], p);
    } else {
        value = blendCycle(rp.omL, 0, forceBlend, value, blendAlpha, c.shade[3], p);
    }
    float keep = readsMemory(rp.omL, rp.omH) ? saturate(1.0f - value.k) : 1.0f;
    float source[3];
    // The colour is divided by keep because blendInto() multiplies by it again. With x = 50 and k
    // = 0.5 the source is 100; over a memory value of 200 that gives 50 + 100 = 150, the same as x
    // + k x 200.
    for (int ch = 0; ch < 3; ch++) source[ch] = keep > 0.0f ? value.x[ch] / keep : 0.0f;
    if (d.highlightColor != 0) {
        // The highlight has red in the top byte and its weight in the lowest, the reverse of the
        // packed texels; a value of 0 turns it off.
        float h[3] = {float((d.highlightColor >> 24) & 255u), float((d.highlightColor >> 16) & 255u), float((d.highlightColor >> 8) & 255u)};
        float weight = float(d.highlightColor & 255u) / 255.0f;
        for (int ch = 0; ch < 3; ch++) source[ch] = source[ch] * (1.0f - weight) + h[ch] * weight;
    }
    if (d.ubershader && d.frame.viewUbershaders != 0) {
        const float tint[3] = {255.0f, 0.0f, 255.0f};
        for (int ch = 0; ch < 3; ch++) source[ch] = (source[ch] + tint[ch]) * 0.5f;
    }
    if (bitsOf(rp.omH, 6, 2) == 2) {
        // The offset runs from -3.5 to 3.5, on the 0 to 255 scale that source still has here.
        float n = float(noise(px, py, d.frame.frameCount, 2) & 7u) - 3.5f;
        for (int ch = 0; ch < 3; ch++) source[ch] = source[ch] + n * d.frame.ditherNoiseStrength;
    }
    // The stored coverage is three bits: added coverage counts modulo 8 (full coverage adds 0).
    float alpha = (cvgAdd ? float(coverage % 8) : float(std::max(coverage, 1) - 1)) / coverageRange;
    out.color = {std::clamp(source[0], 0.0f, 255.0f) / 255.0f, std::clamp(source[1], 0.0f, 255.0f) / 255.0f,
                 std::clamp(source[2], 0.0f, 255.0f) / 255.0f, alpha};
    out.keep = keep;
    // Exact means that a target can be compared without tolerance: no memory colour, no hardware
    // filtering and whole numbers in the three colour channels.
    out.exact = keep == 1.0f && !hardwareFiltered;
    for (float v : source) out.exact = out.exact && v == std::floor(v);
    return out;
}

TexelCoordinate textureRectangleAt(const TextureRectangle& r, int32_t dx, int32_t dy) {
    // s and t are s10.5 (1/32 texel), the steps s5.10 (1/1024 texel); copy mode steps a
    // quarter of dsdx per pixel. At column dx and row dy of the rectangle S = s + dx x step,
    // T = t + dy x step in 1/1024 texel (a flipped rectangle swaps the pixel's column and row).
    const int32_t stepS = r.copy ? int32_t(r.dsdx) >> 2 : int32_t(r.dsdx);
    const int32_t alongS = r.flip ? dy : dx, alongT = r.flip ? dx : dy;
    // Multiplying by 32 brings 1/32 texel to 1/1024. With s = 64, a step of 1024 and column 3 the
    // sum is 2048 + 3072 = 5120, which is texel 5.
    const int64_t s = int64_t(r.s) * 32 + int64_t(stepS) * alongS;
    const int64_t t = int64_t(r.t) * 32 + int64_t(r.dtdy) * alongT;
    return {float(double(s) / 1024.0), float(double(t) / 1024.0)};
}

// Packs the addressing modes and samplers of the first two tiles at the bit positions from which
// shade() reads them when the tiles are not dynamic. A single tile fills both places.
uint32_t tileFlags(const std::vector<RDPTile>& tiles) {
    if (tiles.empty()) return 0;
    const RDPTile& a = tiles[0];
    const RDPTile& b = tiles.size() > 1 ? tiles[1] : tiles[0];
    return ((a.cms & 3u) << 9) | ((a.cmt & 3u) << 11) | ((b.cms & 3u) << 13) | ((b.cmt & 3u) << 15) | ((a.nativeSampler & 15u) << 19) |
           ((b.nativeSampler & 15u) << 23);
}

PipelineState pipelineState(const RenderParams& rp) {
    PipelineState s;
    uint32_t cycleType = bitsOf(rp.omH, 20, 2);
    // Cycle type 2 keeps the state's defaults for blending, culling and depth, whatever the mode
    // bits say.
    if (cycleType != 2) {
        s.alphaBlend = readsMemory(rp.omL, rp.omH);
        s.culling = (rp.flags & DRAW_FLAG_CULLING) != 0;
        s.zCmp = (rp.omL & 0x10u) != 0 && bitsOf(rp.omL, 10, 2) != 3;
        s.zUpd = (rp.omL & 0x20u) != 0;
    }
    s.cvgAdd = (rp.omL & 0x100u) != 0;
    s.noNearClipping = (rp.flags & DRAW_FLAG_NO_NEAR_CLIPPING) != 0;
    s.usesHDR = (rp.flags & DRAW_FLAG_USES_HDR) != 0;
    return s;
}

// Applies a shaded result to one RGBA8 pixel with red in the low byte. A discarded fragment
// returns the memory value unchanged.
uint32_t blendInto(const PipelineState& state, const PixelResult& result, uint32_t memory) {
    if (!result.written) return memory;
    auto unorm = [](float v) { return uint32_t(std::floor(saturate(v) * 255.0f + 0.5f)); };
    float src[4] = {saturate(result.color.r), saturate(result.color.g), saturate(result.color.b), saturate(result.color.a)};
    float dst[4];
    for (int ch = 0; ch < 4; ch++) dst[ch] = float((memory >> (8 * ch)) & 255u) / 255.0f;
    float out[4];
    for (int ch = 0; ch < 3; ch++) out[ch] = state.alphaBlend ? src[ch] * result.keep + dst[ch] * (1.0f - result.keep) : src[ch];
    // Alpha holds coverage, so it is added or replaced but not weighted by keep. The sum saturates
    // at 255 when packed.
    out[3] = state.cvgAdd ? src[3] + dst[3] : src[3];
    uint32_t packed = 0;
    for (int ch = 0; ch < 4; ch++) packed |= unorm(out[ch]) << (8 * ch);
    return packed;
}

}  // namespace rastermodel
