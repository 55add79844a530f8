// DecodeAdpcm, Resample, EnvelopeMix and MixBuffers in vector form (SSSE3 and SSE4.1), eight
// samples a step. Each gives the bytes of its plain form: the parts they share (the starting
// state, the record at the end) are the same functions, and a layout the vector steps do not
// take (lines not aligned, a sample run that wraps, a rare constant) goes the plain way.
#include "asp.h"

#if defined(__x86_64__)
#include <immintrin.h>

// Only the functions below are built for these processors; aspMain calls them only where the
// processor has both.
#pragma GCC push_options
#pragma GCC target("ssse3,sse4.1")

namespace rsp {
namespace {

inline __m128i load_line(const uint8_t* mem, uint32_t a) {
    return _mm_load_si128(reinterpret_cast<const __m128i*>(mem + (a & 0xFF0)));
}
inline __m128i load_at(const uint8_t* mem, uint32_t a) { return _mm_load_si128(reinterpret_cast<const __m128i*>(mem + a)); }
inline void store_line(uint8_t* mem, uint32_t a, __m128i v) { _mm_store_si128(reinterpret_cast<__m128i*>(mem + (a & 0xFF0)), v); }

// Eight samples: sat16((d * K + x * gain + 0x4000) >> 15) with (K, gain) as the halves of
// each 32-bit lane of `kg`. One multiply-add takes both products; their sum leaves 32 bits
// only when K is -32768, which the callers send the plain way.
inline __m128i mix8(__m128i d, __m128i x, __m128i kg) {
    const __m128i round = _mm_set1_epi32(0x4000);
    const __m128i lo = _mm_madd_epi16(_mm_unpacklo_epi16(d, x), kg);
    const __m128i hi = _mm_madd_epi16(_mm_unpackhi_epi16(d, x), kg);
    return _mm_packs_epi32(_mm_srai_epi32(_mm_add_epi32(lo, round), 15), _mm_srai_epi32(_mm_add_epi32(hi, round), 15));
}
inline __m128i k_and_gain(int32_t k, int32_t gain) {
    return _mm_set1_epi32(static_cast<int32_t>((static_cast<uint32_t>(k) & 0xFFFF) | (static_cast<uint32_t>(gain) << 16)));
}

// (acc * S) >> 16 of four 32-bit lanes: the products are 64 bits wide and the results fit 32.
inline __m128i scale4(__m128i acc, __m128i s) {
    const __m128i even = _mm_srli_epi64(_mm_mul_epi32(acc, s), 16);
    const __m128i odd = _mm_slli_epi64(_mm_mul_epi32(_mm_srli_epi64(acc, 32), s), 16);
    return _mm_blend_epi16(even, odd, 0xCC);
}

// Swaps the two samples of each word: host order to sample order and back.
inline __m128i swap_pairs(__m128i v) { return _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, 0xB1), 0xB1); }

// Rounded Q15 products sat16((a * b + 0x4000) >> 15) of eight lanes. The multiply gives
// -32768 for (-32768)^2 where saturation gives 32767; `fix` mends that lane.
inline __m128i q15x8(__m128i a, __m128i b, bool fix) {
    const __m128i p = _mm_mulhrs_epi16(a, b);
    if (!fix) return p;
    const __m128i most_negative = _mm_set1_epi16(-32768);
    return _mm_xor_si128(p, _mm_and_si128(_mm_cmpeq_epi16(a, most_negative), _mm_cmpeq_epi16(b, most_negative)));
}

// `n` samples from the word-aligned data-memory address `a` (the run not wrapping) into `out`
// in sample order, eight a step.
inline void load_run(const uint8_t* mem, uint32_t a, int16_t* out, uint32_t n) {
    uint32_t i = 0;
    for (; i + 8 <= n; i += 8)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), swap_pairs(_mm_loadu_si128(reinterpret_cast<const __m128i*>(mem + a + 2 * i))));
    for (; i < n; i++) out[i] = *reinterpret_cast<const int16_t*>(mem + ((a + 2 * i) ^ 2));
}

}  // namespace

void cmd_mix_buffers_vector(Asp& s, uint32_t w0, uint32_t w1) {
    const uint32_t count = s.reg(dm::reg_count);
    if (count == 0) return;
    const int32_t k = s.h(dm::unity_gain);
    uint32_t src = dm::samples + (w1 >> 16);
    uint32_t dst = dm::samples + (w1 & 0xFFFF);
    if (!line_ok(src) || !line_ok(dst) || k == -32768) return cmd_mix_buffers(s, w0, w1);
    const __m128i kg = k_and_gain(k, static_cast<int16_t>(w0));
    // Blocks of two lines, both read before either is written, as the plain form does.
    for (uint32_t blk = 0; blk < (count + 31) / 32; blk++, src += 32, dst += 32) {
        const __m128i a0 = load_line(s.mem, src), a1 = load_line(s.mem, src + 16);
        const __m128i d0 = load_line(s.mem, dst), d1 = load_line(s.mem, dst + 16);
        store_line(s.mem, dst, mix8(d0, a0, kg));
        store_line(s.mem, dst + 16, mix8(d1, a1, kg));
    }
}

namespace {

// Two groups a step (AVX2), from group 0 for as many whole pairs as there are; returns the
// groups done. The volumes advance as the plain form's do. The caller has made sure that no
// line written in one group is read or written as another buffer's line of the next group,
// so that reading both groups before writing either changes nothing.
__attribute__((target("avx2"))) uint32_t envelope_pairs(uint8_t* mem, uint32_t groups, bool fresh, bool aux, const uint32_t at[5],
                                                        const Envelope& e, uint32_t& vol_l, uint32_t& vol_r, __m128i kv128,
                                                        __m128i amounts128, bool fix) {
    const __m256i kv = _mm256_broadcastsi128_si256(kv128), amounts = _mm256_broadcastsi128_si256(amounts128);
    const __m256i round = _mm256_set1_epi32(0x4000), most_negative = _mm256_set1_epi16(-32768);
    auto mix16 = [round](__m256i d, __m256i x, __m256i kg) {
        const __m256i lo = _mm256_madd_epi16(_mm256_unpacklo_epi16(d, x), kg);
        const __m256i hi = _mm256_madd_epi16(_mm256_unpackhi_epi16(d, x), kg);
        return _mm256_packs_epi32(_mm256_srai_epi32(_mm256_add_epi32(lo, round), 15), _mm256_srai_epi32(_mm256_add_epi32(hi, round), 15));
    };
    auto load = [mem](uint32_t a) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(mem + a)); };
    auto store = [mem](uint32_t a, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(mem + a), v); };
    uint32_t g = 0;
    for (; g + 2 <= groups; g += 2) {
        if (g > 0 || !fresh) {
            vol_l = envelope_ramp(vol_l, e.rate_l, e.tgt_l);
            vol_r = envelope_ramp(vol_r, e.rate_r, e.tgt_r);
        }
        const int32_t first = static_cast<int32_t>((vol_l >> 16) | (vol_r & 0xFFFF0000u));
        vol_l = envelope_ramp(vol_l, e.rate_l, e.tgt_l);
        vol_r = envelope_ramp(vol_r, e.rate_r, e.tgt_r);
        const int32_t second = static_cast<int32_t>((vol_l >> 16) | (vol_r & 0xFFFF0000u));
        const __m256i volumes = _mm256_setr_epi32(first, first, first, first, second, second, second, second);
        __m256i gains = _mm256_mulhrs_epi16(volumes, amounts);
        if (fix) gains = _mm256_xor_si256(gains, _mm256_and_si256(_mm256_cmpeq_epi16(volumes, most_negative), _mm256_cmpeq_epi16(amounts, most_negative)));
        const __m256i kg = _mm256_unpacklo_epi16(kv, gains);  // per group: (K, gDL), (K, gDR), (K, gWL), (K, gWR)
        const uint32_t i = 16 * g;
        const __m256i x = load(at[0] + i);
        const __m256i a = mix16(load(at[1] + i), x, _mm256_shuffle_epi32(kg, 0x00));
        const __m256i b = mix16(load(at[2] + i), x, _mm256_shuffle_epi32(kg, 0x55));
        const __m256i c = mix16(load(at[3] + i), x, _mm256_shuffle_epi32(kg, 0xAA));
        const __m256i d = mix16(load(at[4] + i), x, _mm256_shuffle_epi32(kg, 0xFF));
        store(at[1] + i, a);
        store(at[2] + i, b);
        if (aux) {
            store(at[3] + i, c);
            store(at[4] + i, d);
        } else {
            // The scratch line keeps the last group's right wet result.
            _mm_store_si128(reinterpret_cast<__m128i*>(mem + dm::scratch_line), _mm256_extracti128_si256(d, 1));
        }
    }
    return g;
}

// Whether two groups can be read before either is written: no written line is another
// buffer's line one group further on, and the scratch line lies in no buffer.
bool pairs_safe(const uint32_t at[5], uint32_t bytes, bool aux) {
    for (int p = 1; p < 5; p++) {
        if (!aux && p >= 3) break;
        for (int q = 0; q < 5; q++)
            if (at[p] - at[q] == 16 || at[q] - at[p] == 16) return false;
    }
    if (!aux)
        for (int q = 0; q < 5; q++)
            if (at[q] < dm::scratch_line + 16 && dm::scratch_line < at[q] + bytes) return false;
    return true;
}

}  // namespace

namespace {
void envelope_mix(Asp& s, uint32_t w0, uint32_t w1, bool wide) {
    const uint32_t flags = flags_of(w0);
    const bool fresh = flags & flag_fresh;
    const bool aux = flags & flag_aux;
    const uint32_t in = s.reg(dm::reg_in) & 0xFFF;
    const uint32_t dl = s.reg(dm::reg_out) & 0xFFF, dr = s.reg(dm::reg_dry_r) & 0xFFF;
    const uint32_t wl = s.reg(dm::reg_wet_l) & 0xFFF, wr = s.reg(dm::reg_wet_r) & 0xFFF;
    const int32_t k = s.h(dm::unity_gain);
    const uint32_t groups = envelope_groups(s.reg(dm::reg_count), fresh);
    // Aligned lines in runs that do not wrap.
    const uint32_t bytes = 16 * groups;
    auto fits = [bytes](uint32_t a) { return line_ok(a) && a + bytes <= dmem_size; };
    if (k == -32768 || !fits(in) || !fits(dl) || !fits(dr) || !fits(wl) || !fits(wr)) return cmd_envelope_mix(s, w0, w1);
    // The lanes start from one unit multiplier or one record: when they agree they take the
    // same steps throughout, and one lane stands for all eight.
    const uint32_t state = s.resolve(w1);
    Envelope e = envelope_begin(s, fresh, state);
    bool uniform = true;
    for (uint32_t lane = 1; lane < 8; lane++) uniform = uniform && e.vol_l[lane] == e.vol_l[0] && e.vol_r[lane] == e.vol_r[0];
    // Lanes that differ go the plain way; reading the record once more gives the same.
    if (!uniform) return cmd_envelope_mix(s, w0, w1);

    uint32_t vol_l = e.vol_l[0], vol_r = e.vol_r[0];
    const uint32_t rate_l = e.rate_l, rate_r = e.rate_r;
    const int32_t tgt_l = e.tgt_l, tgt_r = e.tgt_r;
    // The four gains of a group at once: (vL, vR, vL, vR) times (dry, dry, wet, wet).
    const __m128i amounts = _mm_set_epi16(static_cast<int16_t>(e.wet), static_cast<int16_t>(e.wet), static_cast<int16_t>(e.dry),
                                          static_cast<int16_t>(e.dry), static_cast<int16_t>(e.wet), static_cast<int16_t>(e.wet),
                                          static_cast<int16_t>(e.dry), static_cast<int16_t>(e.dry));
    const bool fix = e.dry == -32768 || e.wet == -32768;
    const __m128i kv = _mm_set1_epi16(static_cast<int16_t>(k));
    uint8_t* mem = s.mem;
    // Without the auxiliary outputs the wet results go to the scratch line, again and again.
    const uint32_t wet_l_step = aux ? 16 : 0, wet_l = aux ? wl : dm::scratch_line;
    const uint32_t wet_r = aux ? wr : dm::scratch_line;
    const uint32_t at[5] = {in, dl, dr, wl, wr};
    uint32_t g = 0;
    if (wide && pairs_safe(at, bytes, aux)) g = envelope_pairs(mem, groups, fresh, aux, at, e, vol_l, vol_r, kv, amounts, fix);
    for (uint32_t i = 16 * g; g < groups; g++, i += 16) {
        if (g > 0 || !fresh) {
            vol_l = envelope_ramp(vol_l, rate_l, tgt_l);
            vol_r = envelope_ramp(vol_r, rate_r, tgt_r);
        }
        const __m128i volumes = _mm_cvtsi32_si128(static_cast<int32_t>((vol_l >> 16) | (vol_r & 0xFFFF0000u)));
        const __m128i gains = q15x8(_mm_shuffle_epi32(volumes, 0), amounts, fix);  // gDL, gDR, gWL, gWR
        const __m128i kg = _mm_unpacklo_epi16(kv, gains);                          // (K, gain) pairs
        const __m128i x = load_at(mem, in + i);
        const __m128i a = mix8(load_at(mem, dl + i), x, _mm_shuffle_epi32(kg, 0x00));
        const __m128i b = mix8(load_at(mem, dr + i), x, _mm_shuffle_epi32(kg, 0x55));
        const __m128i c = mix8(load_at(mem, wl + i), x, _mm_shuffle_epi32(kg, 0xAA));
        const __m128i d = mix8(load_at(mem, wr + i), x, _mm_shuffle_epi32(kg, 0xFF));
        const uint32_t wet_at = g * wet_l_step;
        _mm_store_si128(reinterpret_cast<__m128i*>(mem + dl + i), a);
        _mm_store_si128(reinterpret_cast<__m128i*>(mem + dr + i), b);
        _mm_store_si128(reinterpret_cast<__m128i*>(mem + wet_l + wet_at), c);
        _mm_store_si128(reinterpret_cast<__m128i*>(mem + wet_r + wet_at), d);
    }
    for (uint32_t lane = 0; lane < 8; lane++) {
        e.vol_l[lane] = vol_l;
        e.vol_r[lane] = vol_r;
    }
    envelope_end(s, e, state);
}
}  // namespace

void cmd_envelope_mix_vector(Asp& s, uint32_t w0, uint32_t w1) { envelope_mix(s, w0, w1, false); }
void cmd_envelope_mix_wide(Asp& s, uint32_t w0, uint32_t w1) { envelope_mix(s, w0, w1, true); }

void cmd_resample_vector(Asp& s, uint32_t w0, uint32_t w1) {
    const ResampleRun run = resample_begin(s, w0, w1);
    // Taps and outputs in even ranges of data memory that do not wrap: the taps are read once
    // into a run of their own, the outputs gathered and stored at the end. Where an output
    // lands on a tap that a later output reads, or on the coefficients, the plain schedule runs
    // instead.
    const uint32_t outputs = run.outputs, step = run.step, start = run.start;
    const uint64_t last = (static_cast<uint64_t>(start) + static_cast<uint64_t>(step) * (outputs - 1)) >> 16;
    const uint32_t hist = run.history & 0xFFF, o = run.out & 0xFFF;
    const uint32_t span = static_cast<uint32_t>(last) + 4;
    // The outputs must also stay off the coefficient table, which is read once up front.
    bool fast = last < 2044 && outputs <= 2048 && (hist & 1) == 0 && (o & 1) == 0 && hist + 2 * span <= dmem_size &&
                o + 2 * outputs <= dmem_size && (o >= dm::resample_table + 512 || o + 2 * outputs <= dm::resample_table);
    if (fast && o < hist + 2 * span && hist < o + 2 * outputs) {
        // Output n lands on tap n + shift; only the outputs that land inside the taps matter.
        const int32_t shift = (static_cast<int32_t>(o) - static_cast<int32_t>(hist)) / 2;
        const int32_t first = shift < 0 ? -shift : 0;
        const int32_t end = static_cast<int32_t>(span) - shift < static_cast<int32_t>(outputs) - 1
                                ? static_cast<int32_t>(span) - shift
                                : static_cast<int32_t>(outputs) - 1;
        for (int32_t n = first; n < end && fast; n++)
            fast = n + shift < static_cast<int32_t>((start + step * static_cast<uint32_t>(n + 1)) >> 16);
    }
    if (!fast) {
        resample_outputs(s, run);
        resample_end(s, run);
        return;
    }
    // The taps from the word below the history when it starts in the middle of one: tap t
    // is then x[1 + t].
    alignas(16) int16_t x[2048 + 16];
    const uint32_t skew = (hist & 2) >> 1;
    load_run(s.mem, hist - 2 * skew, x, span + skew);
    const int16_t* taps = x + skew;
    // The coefficient rows in sample order, and whether any is -32768.
    alignas(16) int16_t coef[256];
    __m128i minus = _mm_setzero_si128();
    for (uint32_t i = 0; i < 256; i += 8) {
        const __m128i row = swap_pairs(_mm_load_si128(reinterpret_cast<const __m128i*>(s.mem + dm::resample_table + 2 * i)));
        _mm_store_si128(reinterpret_cast<__m128i*>(coef + i), row);
        minus = _mm_or_si128(minus, _mm_cmpeq_epi16(row, _mm_set1_epi16(-32768)));
    }
    const bool fix = _mm_movemask_epi8(minus) != 0;
    // Two outputs per vector: four taps each times their coefficients as rounded Q15
    // products; then the pairs and the two pair sums added with saturation, two horizontal
    // saturating adds taking eight outputs to one vector.
    auto two = [&](uint32_t p0) {
        const uint32_t p1 = p0 + step;
        const __m128d t = _mm_loadh_pd(_mm_castsi128_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(taps + (p0 >> 16)))),
                                       reinterpret_cast<const double*>(taps + (p1 >> 16)));
        const __m128d c = _mm_loadh_pd(_mm_castsi128_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(coef + 4 * ((p0 & 0xFFFF) >> 10)))),
                                       reinterpret_cast<const double*>(coef + 4 * ((p1 & 0xFFFF) >> 10)));
        return q15x8(_mm_castpd_si128(t), _mm_castpd_si128(c), fix);
    };
    alignas(16) int16_t result[2048];
    uint32_t position = start;
    for (uint32_t n = 0; n < outputs; n += 8, position += 8 * step) {
        const __m128i a = two(position), b = two(position + 2 * step), c = two(position + 4 * step), d = two(position + 6 * step);
        _mm_store_si128(reinterpret_cast<__m128i*>(result + n), _mm_hadds_epi16(_mm_hadds_epi16(a, b), _mm_hadds_epi16(c, d)));
    }
    s.store_samples(o, result, outputs);
    resample_end(s, run);
}

void cmd_decode_adpcm_vector(Asp& s, uint32_t w0, uint32_t w1) {
    const AdpcmRun run = adpcm_begin(s, w0, w1);
    int32_t p6 = s.h(run.out + 28);
    int32_t p7 = s.h(run.out + 30);
    const int32_t scale_out = run.scale_out;
    const __m128i mask_v = _mm_set_epi16(static_cast<int16_t>(run.mask[3]), static_cast<int16_t>(run.mask[2]),
                                         static_cast<int16_t>(run.mask[1]), static_cast<int16_t>(run.mask[0]),
                                         static_cast<int16_t>(run.mask[3]), static_cast<int16_t>(run.mask[2]),
                                         static_cast<int16_t>(run.mask[1]), static_cast<int16_t>(run.mask[0]));
    const __m128i mult_v = _mm_set_epi16(static_cast<int16_t>(run.mult[3]), static_cast<int16_t>(run.mult[2]),
                                         static_cast<int16_t>(run.mult[1]), static_cast<int16_t>(run.mult[0]),
                                         static_cast<int16_t>(run.mult[3]), static_cast<int16_t>(run.mult[2]),
                                         static_cast<int16_t>(run.mult[1]), static_cast<int16_t>(run.mult[0]));
    const __m128i scale_v = _mm_set1_epi32(scale_out);
    // Every term of the prediction is a product of two 16-bit values and the sum is taken
    // modulo 2^32, so pairs of terms go through one multiply-add (exact modulo 2^32). For
    // lane i: (b0[i], b1[i]) x (p6, p7), (W, m0[i]) x (r[i], r[0]), then (m1[i], m2[i]) x
    // (r1, r2), (m3[i], m4[i]) x (r3, r4), (m5[i], m6[i]) x (r5, r6), where
    // mj[i] = b1[i - 1 - j] for i > j, else 0. coef[q][t]: lanes 4q..4q+3, term pair t.
    // Lanes 6 and 7 carry the prediction into the next half: they are also worked out on
    // their own, so that the next half waits only for them.
    struct Book {
        __m128i coef[2][5];
        int32_t b0_6, b1_6, b0_7, b1_7;
    };
    Book books[16];
    uint32_t loaded = 0;
    // Byte shuffles. word_order[phase][half]: from the 16 bytes at the word holding a frame's
    // header (the frame starting `phase` bytes into it), the half's two data words, each
    // repeated over four lanes. Console byte j of the frame lies at host byte (phase + j) ^ 3.
    __m128i word_order[4][2];
    for (uint32_t phase = 0; phase < 4; phase++)
        for (int half = 0; half < 2; half++) {
            alignas(16) uint8_t order[16];
            for (int lane = 0; lane < 8; lane++) {
                const uint32_t m = 2 * half + lane / 4;  // data word: frame bytes 1 + 2m (high), 2 + 2m (low)
                order[2 * lane] = static_cast<uint8_t>((phase + 2 + 2 * m) ^ 3);
                order[2 * lane + 1] = static_cast<uint8_t>((phase + 1 + 2 * m) ^ 3);
            }
            word_order[phase][half] = _mm_load_si128(reinterpret_cast<const __m128i*>(order));
        }
    // The residual pairs of the multiply-adds: (r[i], r0) for lanes 0-3 and 4-7, then (r1, r2),
    // (r3, r4), (r5, r6) in every lane.
    const __m128i pick_d1_low = _mm_setr_epi8(0, 1, 0, 1, 2, 3, 0, 1, 4, 5, 0, 1, 6, 7, 0, 1);
    const __m128i pick_d1_high = _mm_setr_epi8(8, 9, 0, 1, 10, 11, 0, 1, 12, 13, 0, 1, 14, 15, 0, 1);
    const __m128i pick_d2 = _mm_setr_epi8(2, 3, 4, 5, 2, 3, 4, 5, 2, 3, 4, 5, 2, 3, 4, 5);
    const __m128i pick_d3 = _mm_setr_epi8(6, 7, 8, 9, 6, 7, 8, 9, 6, 7, 8, 9, 6, 7, 8, 9);
    const __m128i pick_d4 = _mm_setr_epi8(10, 11, 12, 13, 10, 11, 12, 13, 10, 11, 12, 13, 10, 11, 12, 13);  // bit p: predictor p's rows are in books[p]
    for (uint32_t f = 0; f < run.frames; f++) {
        const uint32_t frame = run.in + 9 * f;
        const uint32_t header = s.b(frame);
        const uint32_t scale = header >> 4;
        const uint32_t predictor = header & 0xF;
        Book& bk = books[predictor];
        if (!(loaded & (1u << predictor))) {
            const uint32_t book = dm::codebook + 32 * predictor;
            int16_t b0[8], b1[8];
            for (int i = 0; i < 8; i++) {
                b0[i] = s.h(book + 2 * i);
                b1[i] = s.h(book + 16 + 2 * i);
            }
            for (int q = 0; q < 2; q++) {
                alignas(16) int16_t c[5][8];
                for (int l = 0; l < 4; l++) {
                    const int i = 4 * q + l;
                    auto m = [&b1, i](int j) -> int16_t { return i > j ? b1[i - 1 - j] : 0; };
                    c[0][2 * l] = b0[i], c[0][2 * l + 1] = b1[i];
                    c[1][2 * l] = static_cast<int16_t>(run.weight), c[1][2 * l + 1] = m(0);
                    c[2][2 * l] = m(1), c[2][2 * l + 1] = m(2);
                    c[3][2 * l] = m(3), c[3][2 * l + 1] = m(4);
                    c[4][2 * l] = m(5), c[4][2 * l + 1] = m(6);
                }
                for (int t = 0; t < 5; t++) bk.coef[q][t] = _mm_load_si128(reinterpret_cast<const __m128i*>(c[t]));
            }
            bk.b0_6 = b0[6], bk.b1_6 = b1[6], bk.b0_7 = b0[7], bk.b1_7 = b1[7];
            loaded |= 1u << predictor;
        }
        // The frame's eight data bytes as the words each half needs: from the 16 bytes of
        // data memory around the frame when they do not wrap, else byte by byte.
        __m128i words[2];
        const uint32_t base = frame & 0xFFC;
        if (base + 16 <= dmem_size) {
            const __m128i raw = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.mem + base));
            words[0] = _mm_shuffle_epi8(raw, word_order[frame & 3][0]);
            words[1] = _mm_shuffle_epi8(raw, word_order[frame & 3][1]);
        } else {
            int16_t word[4];
            for (int m = 0; m < 4; m++)
                word[m] = static_cast<int16_t>((static_cast<uint32_t>(s.b(frame + 1 + 2 * m)) << 8) | s.b(frame + 2 + 2 * m));
            for (int half = 0; half < 2; half++)
                words[half] = _mm_set_epi16(word[2 * half + 1], word[2 * half + 1], word[2 * half + 1], word[2 * half + 1],
                                            word[2 * half], word[2 * half], word[2 * half], word[2 * half]);
        }
        alignas(16) int16_t out16[16];
        for (int half = 0; half < 2; half++) {
            // Residuals: (word & M[k]) * N[k] kept to 16 bits; below scale 12 the Q16 product
            // with 2^(4 + scale) is an arithmetic shift right by 12 - scale.
            __m128i rv = _mm_mullo_epi16(_mm_and_si128(words[half], mask_v), mult_v);
            if (scale < 12) rv = _mm_sra_epi16(rv, _mm_cvtsi32_si128(static_cast<int>(12 - scale)));
            // The residual terms, which do not depend on the samples before the half.
            const __m128i d2 = _mm_shuffle_epi8(rv, pick_d2), d3 = _mm_shuffle_epi8(rv, pick_d3), d4 = _mm_shuffle_epi8(rv, pick_d4);
            __m128i part[2];
            for (int q = 0; q < 2; q++) {
                const __m128i d1 = _mm_shuffle_epi8(rv, q == 0 ? pick_d1_low : pick_d1_high);
                __m128i a = _mm_madd_epi16(d1, bk.coef[q][1]);
                a = _mm_add_epi32(a, _mm_madd_epi16(d2, bk.coef[q][2]));
                a = _mm_add_epi32(a, _mm_madd_epi16(d3, bk.coef[q][3]));
                a = _mm_add_epi32(a, _mm_madd_epi16(d4, bk.coef[q][4]));
                part[q] = a;
            }
            const __m128i prev = _mm_set1_epi32(static_cast<int32_t>((static_cast<uint32_t>(p6) & 0xFFFF) | (static_cast<uint32_t>(p7) << 16)));
            const __m128i acc0 = _mm_add_epi32(part[0], _mm_madd_epi16(prev, bk.coef[0][0]));
            const __m128i acc1 = _mm_add_epi32(part[1], _mm_madd_epi16(prev, bk.coef[1][0]));
            _mm_store_si128(reinterpret_cast<__m128i*>(out16 + 8 * half), _mm_packs_epi32(scale4(acc0, scale_v), scale4(acc1, scale_v)));
            // Lanes 6 and 7 on their own, for the next half.
            const uint32_t acc6 = static_cast<uint32_t>(bk.b0_6 * p6) + static_cast<uint32_t>(bk.b1_6 * p7) +
                                  static_cast<uint32_t>(_mm_extract_epi32(part[1], 2));
            const uint32_t acc7 = static_cast<uint32_t>(bk.b0_7 * p6) + static_cast<uint32_t>(bk.b1_7 * p7) +
                                  static_cast<uint32_t>(_mm_extract_epi32(part[1], 3));
            p6 = sat16((static_cast<int64_t>(static_cast<int32_t>(acc6)) * scale_out) >> 16);
            p7 = sat16((static_cast<int64_t>(static_cast<int32_t>(acc7)) * scale_out) >> 16);
        }
        const uint32_t written = (run.out + 32 + 32 * f) & 0xFFF;
        s.store_samples(written, out16, 16);
        // Predictors 8-15 lie in the sample area (and a wrapping output can reach 0-7): forget
        // the rows of any predictor this frame wrote over.
        const uint32_t rel = (written - dm::codebook) & 0xFFF;
        const uint32_t first = rel >> 5, last = ((rel + 31) & 0xFFF) >> 5;
        if (first < 16) loaded &= ~(1u << first);
        if (last < 16) loaded &= ~(1u << last);
    }
    adpcm_end(s, run);
}

}  // namespace rsp

#pragma GCC pop_options

#else
namespace rsp {
// Never chosen without the vector unit; the plain forms stand in.
void cmd_decode_adpcm_vector(Asp& s, uint32_t w0, uint32_t w1) { cmd_decode_adpcm(s, w0, w1); }
void cmd_resample_vector(Asp& s, uint32_t w0, uint32_t w1) { cmd_resample(s, w0, w1); }
void cmd_envelope_mix_vector(Asp& s, uint32_t w0, uint32_t w1) { cmd_envelope_mix(s, w0, w1); }
void cmd_envelope_mix_wide(Asp& s, uint32_t w0, uint32_t w1) { cmd_envelope_mix(s, w0, w1); }
void cmd_mix_buffers_vector(Asp& s, uint32_t w0, uint32_t w1) { cmd_mix_buffers(s, w0, w1); }
}  // namespace rsp
#endif
