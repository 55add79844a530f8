// DecodeAdpcm and Resample.
#include "asp.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace rsp {

void cmd_decode_adpcm(Asp& s, uint32_t w0, uint32_t w1) {
    const uint32_t flags = flags_of(w0);
    const uint32_t in = s.reg(dm::reg_in);
    const uint32_t out = s.reg(dm::reg_out);
    const uint32_t count = s.reg(dm::reg_count);
    const uint32_t state = s.resolve(w1);

    if (flags & flag_fresh) {
        for (uint32_t i = 0; i < 32; i += 4) s.sw(out + i, 0);
    } else {
        s.dma_read(out, (flags & flag_loop_state) ? s.w(dm::reg_loop) : state, 32);
    }

    // Lane constants of the microcode data.
    uint16_t mask[4], mult[4];
    for (int k = 0; k < 4; k++) {
        mask[k] = s.uh(dm::nibble_masks + 2 * k);
        mult[k] = s.uh(dm::nibble_mults + 2 * k);
    }
    const int32_t scale_out = s.h(dm::adpcm_scale);
    const int32_t weight = s.h(dm::adpcm_weight);

    int32_t p6 = s.h(out + 28);
    int32_t p7 = s.h(out + 30);
    const uint32_t frames = (count + 31) / 32;
    uint32_t loaded_book = ~0u;
#if defined(__SSE2__)
    // Every term of the prediction is a product of two 16-bit values and the sum is taken
    // modulo 2^32, so pairs of terms go through one multiply-add (exact modulo 2^32). For
    // lane i: (b0[i], b1[i]) x (p6, p7), (W, m0[i]) x (r[i], r[0]), then (m1[i], m2[i]) x
    // (r1, r2), (m3[i], m4[i]) x (r3, r4), (m5[i], m6[i]) x (r5, r6), where
    // mj[i] = b1[i - 1 - j] for i > j, else 0. coef[q][t]: lanes 4q..4q+3, term pair t.
    __m128i coef[2][5];
    const __m128i mask_v = _mm_set_epi16(static_cast<int16_t>(mask[3]), static_cast<int16_t>(mask[2]), static_cast<int16_t>(mask[1]),
                                         static_cast<int16_t>(mask[0]), static_cast<int16_t>(mask[3]), static_cast<int16_t>(mask[2]),
                                         static_cast<int16_t>(mask[1]), static_cast<int16_t>(mask[0]));
    const __m128i mult_v = _mm_set_epi16(static_cast<int16_t>(mult[3]), static_cast<int16_t>(mult[2]), static_cast<int16_t>(mult[1]),
                                         static_cast<int16_t>(mult[0]), static_cast<int16_t>(mult[3]), static_cast<int16_t>(mult[2]),
                                         static_cast<int16_t>(mult[1]), static_cast<int16_t>(mult[0]));
    const __m128i scale_v = _mm_set1_epi16(static_cast<int16_t>(scale_out));
    for (uint32_t f = 0; f < frames; f++) {
        const uint32_t frame = in + 9 * f;
        const uint32_t header = s.b(frame);
        const uint32_t scale = header >> 4;
        const uint32_t book = dm::codebook + 32 * (header & 0xF);
        int16_t word[4];
        for (int m = 0; m < 4; m++)
            word[m] = static_cast<int16_t>((static_cast<uint32_t>(s.b(frame + 1 + 2 * m)) << 8) | s.b(frame + 2 + 2 * m));
        // Residuals: (word & M[k]) * N[k] kept to 16 bits; below scale 12 the Q16 product
        // with 2^(4 + scale) is an arithmetic shift right by 12 - scale.
        __m128i res[2];
        for (int half = 0; half < 2; half++) {
            const __m128i wv = _mm_set_epi16(word[2 * half + 1], word[2 * half + 1], word[2 * half + 1], word[2 * half + 1],
                                             word[2 * half], word[2 * half], word[2 * half], word[2 * half]);
            __m128i v = _mm_mullo_epi16(_mm_and_si128(wv, mask_v), mult_v);
            if (scale < 12) v = _mm_sra_epi16(v, _mm_cvtsi32_si128(static_cast<int>(12 - scale)));
            res[half] = v;
        }
        if (book != loaded_book) {
            int16_t b0[8], b1[8];
            for (int i = 0; i < 8; i++) {
                b0[i] = s.h(book + 2 * i);
                b1[i] = s.h(book + 16 + 2 * i);
            }
            auto mj = [&b1](int j, int i) -> int16_t { return i > j ? b1[i - 1 - j] : 0; };
            for (int q = 0; q < 2; q++) {
                int16_t c[5][8];
                for (int l = 0; l < 4; l++) {
                    const int i = 4 * q + l;
                    c[0][2 * l] = b0[i], c[0][2 * l + 1] = b1[i];
                    c[1][2 * l] = static_cast<int16_t>(weight), c[1][2 * l + 1] = mj(0, i);
                    c[2][2 * l] = mj(1, i), c[2][2 * l + 1] = mj(2, i);
                    c[3][2 * l] = mj(3, i), c[3][2 * l + 1] = mj(4, i);
                    c[4][2 * l] = mj(5, i), c[4][2 * l + 1] = mj(6, i);
                }
                for (int t = 0; t < 5; t++) coef[q][t] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c[t]));
            }
            loaded_book = book;
        }
        __m128i decoded[2];
        for (int half = 0; half < 2; half++) {
            const __m128i rv = res[half];
            const __m128i prev = _mm_set1_epi32(static_cast<int32_t>((static_cast<uint32_t>(p6) & 0xFFFF) | (static_cast<uint32_t>(p7) << 16)));
            const __m128i r0 = _mm_shufflelo_epi16(rv, 0);
            const __m128i r0v = _mm_unpacklo_epi64(r0, r0);
            const __m128i shifted = _mm_srli_si128(rv, 2);  // (r1, r2), (r3, r4), (r5, r6), (r7, 0)
            const __m128i d2 = _mm_shuffle_epi32(shifted, 0x00), d3 = _mm_shuffle_epi32(shifted, 0x55),
                          d4 = _mm_shuffle_epi32(shifted, 0xAA);
            __m128i acc[2];
            for (int q = 0; q < 2; q++) {
                const __m128i d1 = q == 0 ? _mm_unpacklo_epi16(rv, r0v) : _mm_unpackhi_epi16(rv, r0v);
                __m128i a = _mm_madd_epi16(prev, coef[q][0]);
                a = _mm_add_epi32(a, _mm_madd_epi16(d1, coef[q][1]));
                a = _mm_add_epi32(a, _mm_madd_epi16(d2, coef[q][2]));
                a = _mm_add_epi32(a, _mm_madd_epi16(d3, coef[q][3]));
                a = _mm_add_epi32(a, _mm_madd_epi16(d4, coef[q][4]));
                acc[q] = a;
            }
            // (acc * S) >> 16 exactly: acc = hi * 2^16 + lo (lo unsigned 16 bits) gives
            // hi * S + ((lo * S) >> 16); the second term fits 16 bits and is the signed high
            // product of lo plus S where lo's top bit is set. Then saturated to 16 bits.
            const __m128i hi16 = _mm_packs_epi32(_mm_srai_epi32(acc[0], 16), _mm_srai_epi32(acc[1], 16));
            const __m128i lo16 = _mm_packs_epi32(_mm_srai_epi32(_mm_slli_epi32(acc[0], 16), 16),
                                                 _mm_srai_epi32(_mm_slli_epi32(acc[1], 16), 16));
            const __m128i ml = _mm_mullo_epi16(hi16, scale_v), mh = _mm_mulhi_epi16(hi16, scale_v);
            const __m128i t = _mm_add_epi16(_mm_mulhi_epi16(lo16, scale_v), _mm_and_si128(_mm_srai_epi16(lo16, 15), scale_v));
            const __m128i sum_lo = _mm_add_epi32(_mm_unpacklo_epi16(ml, mh), _mm_srai_epi32(_mm_unpacklo_epi16(t, t), 16));
            const __m128i sum_hi = _mm_add_epi32(_mm_unpackhi_epi16(ml, mh), _mm_srai_epi32(_mm_unpackhi_epi16(t, t), 16));
            const __m128i d = _mm_packs_epi32(sum_lo, sum_hi);
            decoded[half] = d;
            p6 = static_cast<int16_t>(_mm_extract_epi16(d, 6));
            p7 = static_cast<int16_t>(_mm_extract_epi16(d, 7));
        }
        int16_t out16[16];
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out16), decoded[0]);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out16 + 8), decoded[1]);
        const uint32_t written = (out + 32 + 32 * f) & 0xFFF;
        s.store_samples(written, out16, 16);
        // Predictors 8-15 lie in the sample area: re-read them if this frame wrote over them.
        if (((loaded_book - written) & 0xFFF) < 32 || ((written - loaded_book) & 0xFFF) < 32) loaded_book = ~0u;
    }
#else
    // The predictor's rows and the residual matrix m[j][i] = b1[i - 1 - j] (j < i), all as
    // wrapping 32-bit values: the prediction is taken modulo 2^32.
    uint32_t b0[8], b1[8], m[7][8];
    for (uint32_t f = 0; f < frames; f++) {
        const uint32_t frame = in + 9 * f;
        const uint32_t header = s.b(frame);
        const uint32_t scale = header >> 4;
        const uint32_t book = dm::codebook + 32 * (header & 0xF);
        int32_t r[16];
        for (int m = 0; m < 4; m++) {
            const uint32_t word = (static_cast<uint32_t>(s.b(frame + 1 + 2 * m)) << 8) | s.b(frame + 2 + 2 * m);
            for (int k = 0; k < 4; k++) {
                int32_t v = static_cast<int16_t>(static_cast<uint16_t>((word & mask[k]) * mult[k]));
                if (scale < 12) {
                    const int32_t factor = static_cast<uint16_t>(0x8000u >> (11 - scale));
                    v = (v * factor) >> 16;
                }
                r[4 * m + k] = v;
            }
        }
        if (book != loaded_book) {
            for (int i = 0; i < 8; i++) {
                b0[i] = static_cast<uint32_t>(static_cast<int32_t>(s.h(book + 2 * i)));
                b1[i] = static_cast<uint32_t>(static_cast<int32_t>(s.h(book + 16 + 2 * i)));
            }
            for (int j = 0; j < 7; j++)
                for (int i = 0; i < 8; i++) m[j][i] = i > j ? b1[i - 1 - j] : 0;
            loaded_book = book;
        }
        int16_t decoded[16];
        for (int half = 0; half < 2; half++) {
            const int32_t* rh = r + 8 * half;
            const uint32_t u6 = static_cast<uint32_t>(p6), u7 = static_cast<uint32_t>(p7);
            const uint32_t uw = static_cast<uint32_t>(weight);
            uint32_t acc[8];
            for (int i = 0; i < 8; i++) acc[i] = b0[i] * u6 + b1[i] * u7 + static_cast<uint32_t>(rh[i]) * uw;
            for (int j = 0; j < 7; j++) {
                const uint32_t rj = static_cast<uint32_t>(rh[j]);
                for (int i = 0; i < 8; i++) acc[i] += m[j][i] * rj;
            }
            for (int i = 0; i < 8; i++)
                decoded[8 * half + i] = sat16((static_cast<int64_t>(static_cast<int32_t>(acc[i])) * scale_out) >> 16);
            p6 = decoded[8 * half + 6];
            p7 = decoded[8 * half + 7];
        }
        const uint32_t written = (out + 32 + 32 * f) & 0xFFF;
        s.store_samples(written, decoded, 16);
        // Predictors 8-15 lie in the sample area: re-read them if this frame wrote over them.
        if (((loaded_book - written) & 0xFFF) < 32 || ((written - loaded_book) & 0xFFF) < 32) loaded_book = ~0u;
    }
#endif
    s.dma_write(out + 32 * frames, state, 32);
}

void cmd_resample(Asp& s, uint32_t w0, uint32_t w1) {
    const uint32_t flags = flags_of(w0);
    const uint32_t pitch = w0 & 0xFFFF;
    const uint32_t in = s.reg(dm::reg_in);
    const uint32_t out = s.reg(dm::reg_out);
    const uint32_t count = s.reg(dm::reg_count);
    const uint32_t state = s.resolve(w1);
    const uint32_t st = dm::staging;

    if (flags & flag_fresh) {
        for (uint32_t i = 0; i < 10; i += 2) s.sh(st + i, 0);  // history and phase
    } else {
        s.dma_read(st, state, 32);
    }

    uint32_t history = in - 8;
    if (flags & flag_resume_tail) {
        for (uint32_t i = 0; i < 16; i++) s.b(in - 16 + i) = s.b(st + 16 + i);
        history = in - s.uh(st + 10) - 8;
    }
    for (uint32_t i = 0; i < 8; i += 2) s.sh(history + i, s.uh(st + i));

    const uint32_t groups = count == 0 ? 1 : (count + 15) / 16;
    const uint32_t outputs = 8 * groups;
    const uint32_t step = 2 * pitch;
    const uint32_t start = s.uh(st + 8);
    // Coefficient rows read in place: halfword t of a row lies at element t ^ 1.
    const int16_t* table = reinterpret_cast<const int16_t*>(s.mem + dm::resample_table);
    auto output = [&](const int16_t* tap, uint32_t position) {
        const int16_t* c = table + 4 * ((position & 0xFFFF) >> 10);
        const int32_t coef[4] = {c[1], c[0], c[3], c[2]};
        int32_t prod[4];
        // (2 x c + 0x8000) >> 16 is (x c + 0x4000) >> 15; only (-32768)^2 saturates.
        for (uint32_t t = 0; t < 4; t++) prod[t] = sat16((tap[t] * coef[t] + 0x4000) >> 15);
        return sat16(sat16(prod[0] + prod[1]) + sat16(prod[2] + prod[3]));
    };

    // Fast path: taps and outputs in unwrapped, even ranges of data memory. The taps are read
    // once up front; an output that lands on a tap not yet used is written into that copy as
    // well, so every output still sees the ones before it, as when each is stored in turn.
    const uint64_t last = (static_cast<uint64_t>(start) + static_cast<uint64_t>(step) * (outputs - 1)) >> 16;
    const uint32_t hist = history & 0xFFF, o = out & 0xFFF;
    const uint32_t span = static_cast<uint32_t>(last) + 4;
    const bool fast = last < 2044 && outputs <= 2048 && (hist & 1) == 0 && (o & 1) == 0 &&
                      hist + 2 * span <= dmem_size && o + 2 * outputs <= dmem_size;
    uint32_t position = start;
    if (fast) {
        int16_t x[2048];
        s.load_samples(hist, x, span);
        int16_t result[2048];
        const int32_t shift = (static_cast<int32_t>(o) - static_cast<int32_t>(hist)) / 2;  // output n lands on tap n + shift
        const bool overlap = o < hist + 2 * span && hist < o + 2 * outputs;
#if !defined(__SSE2__)
        const bool overlap_or_scalar = true;
#endif
        // Does any output land on a tap that a later output reads?
        bool interferes = false;
        for (uint32_t n = 0; overlap && n + 1 < outputs && !interferes; n++) {
            const int32_t w = static_cast<int32_t>(n) + shift;
            interferes = w >= 0 && w < static_cast<int32_t>(span) &&
                         w >= static_cast<int32_t>((start + step * (n + 1)) >> 16);
        }
#if defined(__SSE2__)
        const bool overlap_or_scalar = interferes;
        if (!interferes) {
            // Two outputs per vector: four taps each, times their coefficient rows (stored
            // with each pair of halfwords swapped), rounded Q15 products saturated, then the
            // pairs and the two pair sums added with saturation.
            const __m128i round = _mm_set1_epi32(0x4000);
            for (uint32_t n = 0; n < outputs; n += 2, position += 2 * step) {
                const uint32_t p1 = position + step;
                const __m128i taps = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(x + (position >> 16))),
                                                        _mm_loadl_epi64(reinterpret_cast<const __m128i*>(x + (p1 >> 16))));
                __m128i coef = _mm_unpacklo_epi64(
                    _mm_loadl_epi64(reinterpret_cast<const __m128i*>(table + 4 * ((position & 0xFFFF) >> 10))),
                    _mm_loadl_epi64(reinterpret_cast<const __m128i*>(table + 4 * ((p1 & 0xFFFF) >> 10))));
                coef = _mm_shufflehi_epi16(_mm_shufflelo_epi16(coef, 0xB1), 0xB1);
                const __m128i lo = _mm_mullo_epi16(taps, coef), hi = _mm_mulhi_epi16(taps, coef);
                const __m128i p_lo = _mm_srai_epi32(_mm_add_epi32(_mm_unpacklo_epi16(lo, hi), round), 15);
                const __m128i p_hi = _mm_srai_epi32(_mm_add_epi32(_mm_unpackhi_epi16(lo, hi), round), 15);
                const __m128i prod = _mm_packs_epi32(p_lo, p_hi);
                const __m128i pairs = _mm_adds_epi16(prod, _mm_shufflehi_epi16(_mm_shufflelo_epi16(prod, 0xB1), 0xB1));
                const __m128i sum = _mm_adds_epi16(pairs, _mm_shuffle_epi32(pairs, 0xB1));
                result[n] = static_cast<int16_t>(_mm_extract_epi16(sum, 0));
                result[n + 1] = static_cast<int16_t>(_mm_extract_epi16(sum, 4));
            }
        }
#endif
        for (uint32_t n = 0; n < outputs && overlap_or_scalar; n++, position += step) {
            result[n] = output(x + (position >> 16), position);
            if (interferes) {
                const int32_t w = static_cast<int32_t>(n) + shift;
                if (w >= 0 && w < static_cast<int32_t>(span)) x[w] = result[n];
            }
        }
        s.store_samples(o, result, outputs);
    } else {
        for (uint32_t n = 0; n < outputs; n++, position += step) {
            const uint32_t taps = history + 2 * (position >> 16);
            const int16_t tap[4] = {s.h(taps), s.h(taps + 2), s.h(taps + 4), s.h(taps + 6)};
            s.sh(out + 2 * n, static_cast<uint16_t>(output(tap, position)));
        }
    }

    const uint32_t i = position >> 16;
    const uint32_t a = history + 2 * i;
    const uint32_t v = (2 * i) & 15;
    for (uint32_t k = 0; k < 8; k += 2) s.sh(st + k, s.uh(a + k));
    s.sh(st + 8, static_cast<uint16_t>(position));
    s.sh(st + 10, static_cast<uint16_t>(v == 0 ? 0 : 16 - v));
    const uint32_t tail = a - v + 8;
    uint8_t bytes[16];
    for (uint32_t k = 0; k < 16; k++) bytes[k] = s.b(tail + k);
    for (uint32_t k = 0; k < 16; k++) s.b(st + 16 + k) = bytes[k];
    s.dma_write(st, state, 32);
}

}  // namespace rsp
