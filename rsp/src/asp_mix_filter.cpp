// EnvelopeMix, MixBuffers and PoleFilter.
#include "asp.h"

namespace rsp {
namespace {

inline int32_t clamp16(int32_t v) { return v > 32767 ? 32767 : (v < -32768 ? -32768 : v); }

// d * K + x * gain in Q15 with rounding, saturated: (2dK + 2xg + 0x8000) >> 16, which is
// (dK + xg + 0x4000) >> 15. Each product fits 31 bits; their sum leaves 32 bits only when it
// is exactly 2^31 (both products (-32768)^2), which saturates to 32767.
inline int16_t mix(int32_t d, int32_t k, int32_t x, int32_t gain) {
    // Added as unsigned so that the one overflowing case wraps to INT32_MIN. With d = 1000, k =
    // 32767, x = 2000 and gain = 16384 the sum is 65535000, which rounds to 2000.
    const int32_t sum = static_cast<int32_t>(static_cast<uint32_t>(d * k) + static_cast<uint32_t>(x * gain));
    const int32_t r = (sum >> 15) + (((sum & 0x7FFF) + 0x4000) >> 15);
    // The lowest true sum of 16-bit factors is -2^31 + 2^16, so INT32_MIN can only be the wrapped
    // 2^31.
    return static_cast<int16_t>(sum == INT32_MIN ? 32767 : clamp16(r));
}

}  // namespace

// The count is in bytes and is rounded up to blocks of 32, so 40 bytes mix 64. Where the buffers
// overlap across blocks, a later block reads what an earlier one wrote, so another block size
// could change the result.
void cmd_mix_buffers(Asp& s, uint32_t w0, uint32_t w1) {
    const uint32_t count = s.reg(dm::reg_count);
    if (count == 0) return;
    const int32_t gain = static_cast<int16_t>(w0);
    const int32_t k = s.h(dm::unity_gain);
    uint32_t src = dm::samples + (w1 >> 16);
    uint32_t dst = dm::samples + (w1 & 0xFFFF);
    // Blocks of sixteen samples: both read whole before the destination is written.
    for (uint32_t blk = 0; blk < (count + 31) / 32; blk++, src += 32, dst += 32) {
        int16_t a[16], d[16];
        for (uint32_t i = 0; i < 16; i++) {
            a[i] = s.h(src + 2 * i);
            d[i] = s.h(dst + 2 * i);
        }
        for (uint32_t i = 0; i < 16; i++) s.sh(dst + 2 * i, static_cast<uint16_t>(mix(d[i], k, a[i], gain)));
    }
}

Envelope envelope_begin(Asp& s, bool fresh, uint32_t state) {
    const uint32_t st = dm::staging;
    Envelope e{};
    if (fresh) {
        e.tgt_l = s.h(dm::reg_tgt_l);
        e.rate_l = s.w(dm::reg_rate_l);
        e.tgt_r = s.h(dm::reg_tgt_r);
        e.rate_r = s.w(dm::reg_rate_r);
        e.dry = s.h(dm::reg_dry);
        e.wet = s.h(dm::reg_wet);
        const int32_t start_l = s.h(dm::reg_vol_l);
        const int32_t start_r = s.h(dm::reg_vol_r);
        for (uint32_t lane = 0; lane < 8; lane++) {
            const int32_t u = s.h(dm::lane_units + 2 * lane);
            int32_t l = start_l * u;
            int32_t r = start_r * u;
            // A rate of 0x10000 or more makes the target a ceiling, a smaller one makes it a
            // floor: a product of 100 with target 80 starts at 80 in the first case and at 100 in
            // the second.
            l = e.rate_l >= 0x10000u ? (l < e.tgt_l ? l : e.tgt_l) : (l > e.tgt_l ? l : e.tgt_l);
            r = e.rate_r >= 0x10000u ? (r < e.tgt_r ? r : e.tgt_r) : (r > e.tgt_r ? r : e.tgt_r);
            e.vol_l[lane] = static_cast<uint32_t>(static_cast<uint16_t>(l)) << 16;
            e.vol_r[lane] = static_cast<uint32_t>(static_cast<uint16_t>(r)) << 16;
        }
    } else {
        s.dma_read(st, state, 80);
        for (uint32_t lane = 0; lane < 8; lane++) {
            e.vol_l[lane] = (static_cast<uint32_t>(s.uh(st + 2 * lane)) << 16) | s.uh(st + 0x10 + 2 * lane);
            e.vol_r[lane] = (static_cast<uint32_t>(s.uh(st + 0x20 + 2 * lane)) << 16) | s.uh(st + 0x30 + 2 * lane);
        }
        e.tgt_l = s.h(st + 0x40);
        e.rate_l = s.w(st + 0x42);
        e.tgt_r = s.h(st + 0x46);
        e.rate_r = s.w(st + 0x48);
        e.dry = s.h(st + 0x4C);
        e.wet = s.h(st + 0x4E);
    }
    return e;
}

// Must keep the layout that envelope_begin reads. Each volume is split, so 0x12345678 puts 0x1234
// in one row and 0x5678 in the row 16 bytes later. The rates at 0x42 and 0x48 from the start are
// 32-bit values packed between halfwords.
void envelope_end(Asp& s, const Envelope& e, uint32_t state) {
    const uint32_t st = dm::staging;
    for (uint32_t lane = 0; lane < 8; lane++) {
        s.sh(st + 2 * lane, static_cast<uint16_t>(e.vol_l[lane] >> 16));
        s.sh(st + 0x10 + 2 * lane, static_cast<uint16_t>(e.vol_l[lane]));
        s.sh(st + 0x20 + 2 * lane, static_cast<uint16_t>(e.vol_r[lane] >> 16));
        s.sh(st + 0x30 + 2 * lane, static_cast<uint16_t>(e.vol_r[lane]));
    }
    s.sh(st + 0x40, static_cast<uint16_t>(e.tgt_l));
    s.sw(st + 0x42, e.rate_l);
    s.sh(st + 0x46, static_cast<uint16_t>(e.tgt_r));
    s.sw(st + 0x48, e.rate_r);
    s.sh(st + 0x4C, static_cast<uint16_t>(e.dry));
    s.sh(st + 0x4E, static_cast<uint16_t>(e.wet));
    s.dma_write(st, state, 80);
}

void cmd_envelope_mix(Asp& s, uint32_t w0, uint32_t w1) {
    const uint32_t flags = flags_of(w0);
    const bool fresh = flags & flag_fresh;
    const uint32_t state = s.resolve(w1);
    const int32_t k = s.h(dm::unity_gain);
    Envelope e = envelope_begin(s, fresh, state);
    const uint32_t groups = envelope_groups(s.reg(dm::reg_count), fresh);
    const bool aux = flags & flag_aux;
    uint32_t in = s.reg(dm::reg_in);
    uint32_t dl = s.reg(dm::reg_out), dr = s.reg(dm::reg_dry_r);
    uint32_t wl = s.reg(dm::reg_wet_l), wr = s.reg(dm::reg_wet_r);
    for (uint32_t g = 0; g < groups; g++, in += 16, dl += 16, dr += 16, wl += 16, wr += 16) {
        // A fresh run mixes its first group at the starting volumes. A record holds the volumes of
        // the last group already mixed, so a continued run must ramp first or it would use them
        // twice.
        if (g > 0 || !fresh) {
            for (uint32_t lane = 0; lane < 8; lane++) {
                e.vol_l[lane] = envelope_ramp(e.vol_l[lane], e.rate_l, e.tgt_l);
                e.vol_r[lane] = envelope_ramp(e.vol_r[lane], e.rate_r, e.tgt_r);
            }
        }
        // Every line is read before any is written; the wet results go to the scratch line
        // without the auxiliary outputs.
        int16_t x[8], a[8], b[8], c[8], d[8];
        for (uint32_t i = 0; i < 8; i++) {
            x[i] = s.h(in + 2 * i);
            a[i] = s.h(dl + 2 * i);
            b[i] = s.h(dr + 2 * i);
            c[i] = s.h(wl + 2 * i);
            d[i] = s.h(wr + 2 * i);
        }
        for (uint32_t i = 0; i < 8; i++) {
            const int32_t vl = static_cast<int16_t>(e.vol_l[i] >> 16);
            const int32_t vr = static_cast<int16_t>(e.vol_r[i] >> 16);
            a[i] = mix(a[i], k, x[i], q15(vl, e.dry));
            b[i] = mix(b[i], k, x[i], q15(vr, e.dry));
            c[i] = mix(c[i], k, x[i], q15(vl, e.wet));
            d[i] = mix(d[i], k, x[i], q15(vr, e.wet));
        }
        // Without the auxiliary outputs both wet results share one line, so the right one
        // overwrites the left. The order of the four stores also decides which result stays when
        // output lines coincide.
        const uint32_t wet_l = aux ? wl : dm::scratch_line, wet_r = aux ? wr : dm::scratch_line;
        for (uint32_t i = 0; i < 8; i++) s.sh(dl + 2 * i, static_cast<uint16_t>(a[i]));
        for (uint32_t i = 0; i < 8; i++) s.sh(dr + 2 * i, static_cast<uint16_t>(b[i]));
        for (uint32_t i = 0; i < 8; i++) s.sh(wet_l + 2 * i, static_cast<uint16_t>(c[i]));
        for (uint32_t i = 0; i < 8; i++) s.sh(wet_r + 2 * i, static_cast<uint16_t>(d[i]));
    }
    envelope_end(s, e, state);
}

void cmd_pole_filter(Asp& s, uint32_t w0, uint32_t w1) {
    const uint32_t count = s.reg(dm::reg_count);
    if (count == 0) return;
    const uint32_t flags = flags_of(w0);
    const int32_t gain = static_cast<int16_t>(w0);
    const uint32_t state = s.resolve(w1);
    const uint32_t st = dm::staging;

    int32_t h1[8], h2[8], h2s[8];
    // Scales in Q14: a gain of 0x1000 gives factor 0x4000, and the later shift by 16 leaves a
    // quarter of h2.
    const int32_t factor = static_cast<uint16_t>(4u * static_cast<uint32_t>(gain));
    for (int i = 0; i < 8; i++) {
        h1[i] = s.h(dm::codebook + 2 * i);
        h2[i] = s.h(dm::codebook + 16 + 2 * i);
        h2s[i] = (h2[i] * factor) >> 16;
        // The scaled row replaces the second row in data memory, so filtering again without
        // reloading the book scales it twice. h2 keeps the unscaled values that the l2 term needs.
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
            // Earlier outputs feed back only through l1 and l2, the last two of the previous
            // group. Within the group the scaled row is applied to the inputs: for i = 2 the loop
            // adds h2s[1] * x[0] and h2s[0] * x[1]. The sum wraps modulo 2^32 before the shift and
            // saturation.
            uint32_t acc = static_cast<uint32_t>(x[i] * gain) + static_cast<uint32_t>(h1[i] * l1) +
                           static_cast<uint32_t>(h2[i] * l2);
            for (int j = 0; j < i; j++) acc += static_cast<uint32_t>(h2s[i - 1 - j] * x[j]);
            y[i] = sat16(static_cast<int32_t>(acc) >> 14);
        }
        s.store_samples(out, y, 8);
        l1 = y[6];
        l2 = y[7];
    }
    // The last four outputs form the record, so y[6] and y[7] land at offsets 4 and 6, where the
    // next continued run reads l1 and l2. A zero count returns early and leaves the saved record
    // as it was.
    s.store_samples(st, y + 4, 4);
    s.dma_write(st, state, 8);
}

}  // namespace rsp
