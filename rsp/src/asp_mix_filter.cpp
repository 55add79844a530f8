// EnvelopeMix, MixBuffers and PoleFilter.
#include "asp.h"

namespace rsp {
namespace {

// d * K + x * gain in Q15 with rounding, saturated.
inline int16_t mix(int32_t d, int32_t k, int32_t x, int32_t gain) {
    return sat16((2 * static_cast<int64_t>(d) * k + 2 * static_cast<int64_t>(x) * gain + 0x8000) >> 16);
}

inline int16_t q15(int32_t a, int32_t b) { return sat16((2 * static_cast<int64_t>(a) * b + 0x8000) >> 16); }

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
    for (uint32_t g = 0; g < groups; g++, in += 16, dl += 16, dr += 16, wl += 16, wr += 16) {
        if (g > 0 || !fresh) {
            for (uint32_t lane = 0; lane < 8; lane++) {
                vol_l[lane] = ramp(vol_l[lane], rate_l, tgt_l);
                vol_r[lane] = ramp(vol_r[lane], rate_r, tgt_r);
            }
        }
        int16_t x[8], a[8], b[8], c[8], d[8];
        s.load_samples(in, x, 8);
        s.load_samples(dl, a, 8);
        s.load_samples(dr, b, 8);
        s.load_samples(wl, c, 8);
        s.load_samples(wr, d, 8);
        for (int i = 0; i < 8; i++) {
            const int32_t vl = static_cast<int16_t>(vol_l[i] >> 16);
            const int32_t vr = static_cast<int16_t>(vol_r[i] >> 16);
            a[i] = mix(a[i], k, x[i], q15(vl, dry));
            b[i] = mix(b[i], k, x[i], q15(vr, dry));
            c[i] = mix(c[i], k, x[i], q15(vl, wet));
            d[i] = mix(d[i], k, x[i], q15(vr, wet));
        }
        s.store_samples(dl, a, 8);
        s.store_samples(dr, b, 8);
        s.store_samples(aux ? wl : dm::scratch_line, c, 8);
        s.store_samples(aux ? wr : dm::scratch_line, d, 8);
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
