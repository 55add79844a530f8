// EnvelopeMix, MixBuffers and PoleFilter.
#include "asp.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace rsp {
namespace {

inline int32_t clamp16(int32_t v) { return v > 32767 ? 32767 : (v < -32768 ? -32768 : v); }

// d * K + x * gain in Q15 with rounding, saturated: (2dK + 2xg + 0x8000) >> 16, which is
// (dK + xg + 0x4000) >> 15. Each product fits 31 bits; their sum leaves 32 bits only when it
// is exactly 2^31 (both products (-32768)^2), which saturates to 32767.
inline int16_t mix(int32_t d, int32_t k, int32_t x, int32_t gain) {
    const int32_t sum = static_cast<int32_t>(static_cast<uint32_t>(d * k) + static_cast<uint32_t>(x * gain));
    const int32_t r = (sum >> 15) + (((sum & 0x7FFF) + 0x4000) >> 15);
    return static_cast<int16_t>(sum == INT32_MIN ? 32767 : clamp16(r));
}

// a * b in Q15 with rounding, saturated (only -32768 * -32768 saturates).
inline int16_t q15(int32_t a, int32_t b) { return static_cast<int16_t>(clamp16((a * b + 0x4000) >> 15)); }

// Eight samples of a 16-byte aligned line as they lie in host memory: position j holds the
// sample at j ^ 1. Element-wise work can run on lines in this order unchanged.
inline bool line_ok(uint32_t a) { return (a & 15) == 0; }
inline int16_t* line(uint8_t* mem, uint32_t a) { return reinterpret_cast<int16_t*>(mem + (a & 0xFF0)); }

#if defined(__SSE2__)
// mix() on eight lanes at once: the two products summed by one multiply-add. The sum can
// only leave 32 bits when K is -32768, where the callers take the scalar path.
inline __m128i mix8(__m128i d, __m128i x, __m128i k, __m128i g) {
    const __m128i round = _mm_set1_epi32(0x4000);
    const __m128i lo = _mm_madd_epi16(_mm_unpacklo_epi16(d, x), _mm_unpacklo_epi16(k, g));
    const __m128i hi = _mm_madd_epi16(_mm_unpackhi_epi16(d, x), _mm_unpackhi_epi16(k, g));
    return _mm_packs_epi32(_mm_srai_epi32(_mm_add_epi32(lo, round), 15), _mm_srai_epi32(_mm_add_epi32(hi, round), 15));
}
inline __m128i load_line(uint8_t* mem, uint32_t a) { return _mm_load_si128(reinterpret_cast<const __m128i*>(mem + (a & 0xFF0))); }
inline void store_line(uint8_t* mem, uint32_t a, __m128i v) { _mm_store_si128(reinterpret_cast<__m128i*>(mem + (a & 0xFF0)), v); }
constexpr bool kVector = true;
#else
constexpr bool kVector = false;
#endif

// One ramp step of a lane's 32-bit volume towards `target` by the 16.16 factor `rate`.
inline uint32_t ramp(uint32_t volume, uint32_t rate, int32_t target) {
    uint64_t p = (static_cast<uint64_t>(volume) * rate) >> 16;
    if (p > 0x7FFFFFFFu) p = 0x7FFFFFFFu;
    int32_t hi = static_cast<int32_t>(p >> 16);
    if (rate >= 0x10000u)
        hi = hi < target ? hi : target;
    else
        hi = hi > target ? hi : target;
    return (static_cast<uint32_t>(static_cast<uint16_t>(hi)) << 16) | static_cast<uint32_t>(p & 0xFFFF);
}

}  // namespace

void cmd_mix_buffers(Asp& s, uint32_t w0, uint32_t w1) {
    const uint32_t count = s.reg(dm::reg_count);
    if (count == 0) return;
    const int32_t gain = static_cast<int16_t>(w0);
    const int32_t k = s.h(dm::unity_gain);
    uint32_t src = dm::samples + (w1 >> 16);
    uint32_t dst = dm::samples + (w1 & 0xFFFF);
    const uint32_t blocks = (count + 31) / 32;
#if defined(__SSE2__)
    if (line_ok(src) && line_ok(dst) && k != -32768) {
        const __m128i kv = _mm_set1_epi16(static_cast<int16_t>(k)), gv = _mm_set1_epi16(static_cast<int16_t>(gain));
        for (uint32_t blk = 0; blk < 2 * blocks; blk++, src += 16, dst += 16)
            store_line(s.mem, dst, mix8(load_line(s.mem, dst), load_line(s.mem, src), kv, gv));
        return;
    }
#endif
    if (line_ok(src) && line_ok(dst)) {
        for (uint32_t blk = 0; blk < 2 * blocks; blk++, src += 16, dst += 16) {
            const int16_t* a = line(s.mem, src);
            int16_t* d = line(s.mem, dst);
            int16_t r[8];
            for (int i = 0; i < 8; i++) r[i] = mix(d[i], k, a[i], gain);
            std::memcpy(d, r, 16);
        }
        return;
    }
    for (uint32_t blk = 0; blk < blocks; blk++, src += 32, dst += 32) {
        int16_t a[16], d[16];
        s.load_samples(src, a, 16);
        s.load_samples(dst, d, 16);
        for (int i = 0; i < 16; i++) d[i] = mix(d[i], k, a[i], gain);
        s.store_samples(dst, d, 16);
    }
}

void cmd_envelope_mix(Asp& s, uint32_t w0, uint32_t w1) {
    const uint32_t flags = flags_of(w0);
    const bool fresh = flags & flag_fresh;
    const uint32_t state = s.resolve(w1);
    const uint32_t st = dm::staging;
    const int32_t k = s.h(dm::unity_gain);

    uint32_t vol_l[8], vol_r[8];
    int32_t tgt_l, tgt_r, dry, wet;
    uint32_t rate_l, rate_r;
    if (fresh) {
        tgt_l = s.h(dm::reg_tgt_l);
        rate_l = s.w(dm::reg_rate_l);
        tgt_r = s.h(dm::reg_tgt_r);
        rate_r = s.w(dm::reg_rate_r);
        dry = s.h(dm::reg_dry);
        wet = s.h(dm::reg_wet);
        const int32_t start_l = s.h(dm::reg_vol_l);
        const int32_t start_r = s.h(dm::reg_vol_r);
        for (uint32_t lane = 0; lane < 8; lane++) {
            const int32_t u = s.h(dm::lane_units + 2 * lane);
            int32_t l = start_l * u;
            int32_t r = start_r * u;
            l = rate_l >= 0x10000u ? (l < tgt_l ? l : tgt_l) : (l > tgt_l ? l : tgt_l);
            r = rate_r >= 0x10000u ? (r < tgt_r ? r : tgt_r) : (r > tgt_r ? r : tgt_r);
            vol_l[lane] = static_cast<uint32_t>(static_cast<uint16_t>(l)) << 16;
            vol_r[lane] = static_cast<uint32_t>(static_cast<uint16_t>(r)) << 16;
        }
    } else {
        s.dma_read(st, state, 80);
        for (uint32_t lane = 0; lane < 8; lane++) {
            vol_l[lane] = (static_cast<uint32_t>(s.uh(st + 2 * lane)) << 16) | s.uh(st + 0x10 + 2 * lane);
            vol_r[lane] = (static_cast<uint32_t>(s.uh(st + 0x20 + 2 * lane)) << 16) | s.uh(st + 0x30 + 2 * lane);
        }
        tgt_l = s.h(st + 0x40);
        rate_l = s.w(st + 0x42);
        tgt_r = s.h(st + 0x46);
        rate_r = s.w(st + 0x48);
        dry = s.h(st + 0x4C);
        wet = s.h(st + 0x4E);
    }

    const uint32_t count = s.reg(dm::reg_count);
    uint32_t groups = (count + 15) / 16;
    const uint32_t minimum = fresh ? 2 : 1;
    if (groups < minimum) groups = minimum;
    const bool aux = flags & flag_aux;
    uint32_t in = s.reg(dm::reg_in);
    uint32_t dl = s.reg(dm::reg_out), dr = s.reg(dm::reg_dry_r);
    uint32_t wl = s.reg(dm::reg_wet_l), wr = s.reg(dm::reg_wet_r);
    // Lanes that start equal stay equal (every lane takes the same steps): one lane is
    // stepped and its gains used for all eight.
    bool uniform = true;
    for (uint32_t lane = 1; lane < 8; lane++) uniform = uniform && vol_l[lane] == vol_l[0] && vol_r[lane] == vol_r[0];
    for (uint32_t g = 0; g < groups; g++, in += 16, dl += 16, dr += 16, wl += 16, wr += 16) {
        if (g > 0 || !fresh) {
            for (uint32_t lane = 0; lane < (uniform ? 1u : 8u); lane++) {
                vol_l[lane] = ramp(vol_l[lane], rate_l, tgt_l);
                vol_r[lane] = ramp(vol_r[lane], rate_r, tgt_r);
            }
        }
        int16_t gdl[8], gdr[8], gwl[8], gwr[8];
        for (uint32_t i = 0; i < (uniform ? 1u : 8u); i++) {
            const int32_t vl = static_cast<int16_t>(vol_l[i] >> 16);
            const int32_t vr = static_cast<int16_t>(vol_r[i] >> 16);
            gdl[i] = q15(vl, dry);
            gdr[i] = q15(vr, dry);
            gwl[i] = q15(vl, wet);
            gwr[i] = q15(vr, wet);
        }
#if defined(__SSE2__)
        if (kVector && k != -32768 && line_ok(in) && line_ok(dl) && line_ok(dr) && line_ok(wl) && line_ok(wr)) {
            // Lines in host order hold sample j ^ 1 at position j: lane gains swapped to match.
            auto lanes = [uniform](const int16_t* g) {
                return uniform ? _mm_set1_epi16(g[0]) : _mm_set_epi16(g[6], g[7], g[4], g[5], g[2], g[3], g[0], g[1]);
            };
            const __m128i kv = _mm_set1_epi16(static_cast<int16_t>(k));
            const __m128i x = load_line(s.mem, in);
            const __m128i a = mix8(load_line(s.mem, dl), x, kv, lanes(gdl));
            const __m128i b = mix8(load_line(s.mem, dr), x, kv, lanes(gdr));
            const __m128i c = mix8(load_line(s.mem, wl), x, kv, lanes(gwl));
            const __m128i d = mix8(load_line(s.mem, wr), x, kv, lanes(gwr));
            store_line(s.mem, dl, a);
            store_line(s.mem, dr, b);
            store_line(s.mem, aux ? wl : dm::scratch_line, c);
            store_line(s.mem, aux ? wr : dm::scratch_line, d);
            continue;
        }
#endif
        const uint32_t wet_l = aux ? wl : dm::scratch_line, wet_r = aux ? wr : dm::scratch_line;
        if (line_ok(in) && line_ok(dl) && line_ok(dr) && line_ok(wl) && line_ok(wr)) {
            // Lines in host order: lane gains swapped in pairs to match.
            const int16_t* x = line(s.mem, in);
            int16_t a[8], b[8], c[8], d[8];
            std::memcpy(a, line(s.mem, dl), 16);
            std::memcpy(b, line(s.mem, dr), 16);
            std::memcpy(c, line(s.mem, wl), 16);
            std::memcpy(d, line(s.mem, wr), 16);
            for (int j = 0; j < 8; j++) {
                a[j] = mix(a[j], k, x[j], gdl[j ^ 1]);
                b[j] = mix(b[j], k, x[j], gdr[j ^ 1]);
                c[j] = mix(c[j], k, x[j], gwl[j ^ 1]);
                d[j] = mix(d[j], k, x[j], gwr[j ^ 1]);
            }
            std::memcpy(line(s.mem, dl), a, 16);
            std::memcpy(line(s.mem, dr), b, 16);
            std::memcpy(line(s.mem, wet_l), c, 16);
            std::memcpy(line(s.mem, wet_r), d, 16);
            continue;
        }
        if (uniform) {
            for (int i = 1; i < 8; i++) {
                gdl[i] = gdl[0];
                gdr[i] = gdr[0];
                gwl[i] = gwl[0];
                gwr[i] = gwr[0];
            }
        }
        int16_t x[8], a[8], b[8], c[8], d[8];
        s.load_samples(in, x, 8);
        s.load_samples(dl, a, 8);
        s.load_samples(dr, b, 8);
        s.load_samples(wl, c, 8);
        s.load_samples(wr, d, 8);
        for (int i = 0; i < 8; i++) {
            a[i] = mix(a[i], k, x[i], gdl[i]);
            b[i] = mix(b[i], k, x[i], gdr[i]);
            c[i] = mix(c[i], k, x[i], gwl[i]);
            d[i] = mix(d[i], k, x[i], gwr[i]);
        }
        s.store_samples(dl, a, 8);
        s.store_samples(dr, b, 8);
        s.store_samples(wet_l, c, 8);
        s.store_samples(wet_r, d, 8);
    }

    if (uniform) {
        for (uint32_t lane = 1; lane < 8; lane++) {
            vol_l[lane] = vol_l[0];
            vol_r[lane] = vol_r[0];
        }
    }
    for (uint32_t lane = 0; lane < 8; lane++) {
        s.sh(st + 2 * lane, static_cast<uint16_t>(vol_l[lane] >> 16));
        s.sh(st + 0x10 + 2 * lane, static_cast<uint16_t>(vol_l[lane]));
        s.sh(st + 0x20 + 2 * lane, static_cast<uint16_t>(vol_r[lane] >> 16));
        s.sh(st + 0x30 + 2 * lane, static_cast<uint16_t>(vol_r[lane]));
    }
    s.sh(st + 0x40, static_cast<uint16_t>(tgt_l));
    s.sw(st + 0x42, rate_l);
    s.sh(st + 0x46, static_cast<uint16_t>(tgt_r));
    s.sw(st + 0x48, rate_r);
    s.sh(st + 0x4C, static_cast<uint16_t>(dry));
    s.sh(st + 0x4E, static_cast<uint16_t>(wet));
    s.dma_write(st, state, 80);
}

void cmd_pole_filter(Asp& s, uint32_t w0, uint32_t w1) {
    const uint32_t count = s.reg(dm::reg_count);
    if (count == 0) return;
    const uint32_t flags = flags_of(w0);
    const int32_t gain = static_cast<int16_t>(w0);
    const uint32_t state = s.resolve(w1);
    const uint32_t st = dm::staging;

    int32_t h1[8], h2[8], h2s[8];
    const int32_t factor = static_cast<uint16_t>(4u * static_cast<uint32_t>(gain));
    for (int i = 0; i < 8; i++) {
        h1[i] = s.h(dm::codebook + 2 * i);
        h2[i] = s.h(dm::codebook + 16 + 2 * i);
        h2s[i] = (h2[i] * factor) >> 16;
        s.sh(dm::codebook + 16 + 2 * i, static_cast<uint16_t>(h2s[i]));
    }

    int32_t l1 = 0, l2 = 0;
    if (!(flags & flag_fresh)) {
        s.dma_read(st, state, 8);
        l1 = s.h(st + 4);
        l2 = s.h(st + 6);
    }
    uint32_t in = s.reg(dm::reg_in);
    uint32_t out = s.reg(dm::reg_out);
    const uint32_t groups = (count + 15) / 16;
    int16_t y[8] = {};
    for (uint32_t g = 0; g < groups; g++, in += 16, out += 16) {
        int16_t x[8];
        s.load_samples(in, x, 8);
        for (int i = 0; i < 8; i++) {
            uint32_t acc = static_cast<uint32_t>(x[i] * gain) + static_cast<uint32_t>(h1[i] * l1) +
                           static_cast<uint32_t>(h2[i] * l2);
            for (int j = 0; j < i; j++) acc += static_cast<uint32_t>(h2s[i - 1 - j] * x[j]);
            y[i] = sat16(static_cast<int32_t>(acc) >> 14);
        }
        s.store_samples(out, y, 8);
        l1 = y[6];
        l2 = y[7];
    }
    s.store_samples(st, y + 4, 4);
    s.dma_write(st, state, 8);
}

}  // namespace rsp
