#pragma once
// Private state of one aspMain run and the access rules of the two memories.
//
// Data memory addresses always wrap at 4096 and console memory is only reached through the
// copy primitives, whose addresses are cut to 24 bits: no command, whatever its fields, can
// touch memory outside these two.
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "recomp/memory.h"
#include "recomp/rsp.h"
#include "rsp/rsp.h"

namespace rsp {

// Data memory is the runtime's: its task thread fills it before it calls aspMain.
inline uint8_t* data_memory() { return recomp::rsp::dmem(); }

// Fixed data-memory layout.
namespace dm {
inline constexpr uint32_t adpcm_scale = 0x008;     // S
inline constexpr uint32_t adpcm_weight = 0x00A;    // W
inline constexpr uint32_t unity_gain = 0x00C;      // K
inline constexpr uint32_t handler_table = 0x010;
inline constexpr uint32_t nibble_masks = 0x030;    // M[0..3]
inline constexpr uint32_t nibble_mults = 0x038;    // N[0..3]
inline constexpr uint32_t lane_units = 0x050;      // U[0..7]
inline constexpr uint32_t resample_table = 0x0C0;  // 64 entries of 4 coefficients
inline constexpr uint32_t segment_table = 0x320;
inline constexpr uint32_t reg_in = 0x360;
inline constexpr uint32_t reg_out = 0x362;
inline constexpr uint32_t reg_count = 0x364;
inline constexpr uint32_t reg_vol_l = 0x366;
inline constexpr uint32_t reg_vol_r = 0x368;
inline constexpr uint32_t reg_dry_r = 0x36A;
inline constexpr uint32_t reg_wet_l = 0x36C;
inline constexpr uint32_t reg_wet_r = 0x36E;
inline constexpr uint32_t reg_tgt_l = 0x370;
inline constexpr uint32_t reg_loop = 0x370;  // shares storage with the left target and rate
inline constexpr uint32_t reg_rate_l = 0x372;
inline constexpr uint32_t reg_tgt_r = 0x376;
inline constexpr uint32_t reg_rate_r = 0x378;
inline constexpr uint32_t reg_dry = 0x37C;
inline constexpr uint32_t reg_wet = 0x37E;
inline constexpr uint32_t chunk = 0x380;
inline constexpr uint32_t chunk_size = 320;
inline constexpr uint32_t codebook = 0x4C0;
inline constexpr uint32_t samples = 0x5C0;
inline constexpr uint32_t staging = 0xF90;
inline constexpr uint32_t scratch_line = 0xFE0;
inline constexpr uint32_t task_list = 0xFF0;
inline constexpr uint32_t task_list_size = 0xFF4;
}  // namespace dm

inline int16_t sat16(int64_t v) {
    return static_cast<int16_t>(v > 32767 ? 32767 : (v < -32768 ? -32768 : v));
}

struct Asp {
    uint8_t* rdram;
    uint8_t* mem = data_memory();
    uint32_t r[32] = {};  // the scalar registers the dispatcher and the copies keep

    // Data memory, big-endian values at wrapping addresses.
    uint8_t& b(uint32_t a) { return mem[(a & 0xFFF) ^ 3]; }
    uint16_t uh(uint32_t a) {
        if ((a & 1) == 0) return *reinterpret_cast<uint16_t*>(mem + ((a & 0xFFF) ^ 2));
        return static_cast<uint16_t>((b(a) << 8) | b(a + 1));
    }
    int16_t h(uint32_t a) { return static_cast<int16_t>(uh(a)); }
    void sh(uint32_t a, uint16_t v) {
        if ((a & 1) == 0) {
            *reinterpret_cast<uint16_t*>(mem + ((a & 0xFFF) ^ 2)) = v;
        } else {
            b(a) = static_cast<uint8_t>(v >> 8);
            b(a + 1) = static_cast<uint8_t>(v);
        }
    }
    uint32_t w(uint32_t a) {
        if ((a & 3) == 0) return *reinterpret_cast<uint32_t*>(mem + (a & 0xFFC));
        return (static_cast<uint32_t>(uh(a)) << 16) | uh(a + 2);
    }
    void sw(uint32_t a, uint32_t v) {
        if ((a & 3) == 0) {
            *reinterpret_cast<uint32_t*>(mem + (a & 0xFFC)) = v;
        } else {
            sh(a, static_cast<uint16_t>(v >> 16));
            sh(a + 2, static_cast<uint16_t>(v));
        }
    }
    // n samples from / to data memory.
    void load_samples(uint32_t a, int16_t* out, uint32_t n) {
        a &= 0xFFF;
        if ((a & 1) == 0 && a + 2 * n <= dmem_size) {  // even and not wrapping: direct halfwords
            uint32_t i = 0;
#if defined(__SSE2__)
            // Word-aligned: each host word holds two samples, the first in its upper half.
            for (; (a & 2) == 0 && i + 8 <= n; i += 8) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(mem + a + 2 * i));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, 0xB1), 0xB1));
            }
#endif
            for (; i < n; i++) out[i] = *reinterpret_cast<const int16_t*>(mem + ((a + 2 * i) ^ 2));
            return;
        }
        for (uint32_t i = 0; i < n; i++) out[i] = h(a + 2 * i);
    }
    void store_samples(uint32_t a, const int16_t* in, uint32_t n) {
        a &= 0xFFF;
        if ((a & 1) == 0 && a + 2 * n <= dmem_size) {
            uint32_t i = 0;
#if defined(__SSE2__)
            for (; (a & 2) == 0 && i + 8 <= n; i += 8) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(mem + a + 2 * i), _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, 0xB1), 0xB1));
            }
#endif
            for (; i < n; i++) *reinterpret_cast<int16_t*>(mem + ((a + 2 * i) ^ 2)) = in[i];
            return;
        }
        for (uint32_t i = 0; i < n; i++) sh(a + 2 * i, static_cast<uint16_t>(in[i]));
    }

    // A command register (an absolute data-memory address or a count).
    uint16_t reg(uint32_t a) { return uh(a); }

    // Physical address of a segmented address: the segment number indexes the table
    // without masking (numbers above 15 read what follows it).
    uint32_t resolve(uint32_t seg_address) {
        return w(dm::segment_table + 4 * (seg_address >> 24)) + (seg_address & 0xFFFFFF);
    }

    // The signal processor's DMA: console memory address cut to 24 bits and rounded down to
    // a multiple of 8, data-memory address wrapping, exactly `length` bytes in order.
    void dma_read(uint32_t dmem_address, uint32_t address, uint32_t length);
    void dma_write(uint32_t dmem_address, uint32_t address, uint32_t length);
};

// The commands (w0, w1 the command's two words).
void cmd_clear_buffer(Asp& s, uint32_t w0, uint32_t w1);
void cmd_load_buffer(Asp& s, uint32_t w0, uint32_t w1);
void cmd_save_buffer(Asp& s, uint32_t w0, uint32_t w1);
void cmd_set_segment(Asp& s, uint32_t w0, uint32_t w1);
void cmd_set_buffers(Asp& s, uint32_t w0, uint32_t w1);
void cmd_set_volume(Asp& s, uint32_t w0, uint32_t w1);
void cmd_move_buffer(Asp& s, uint32_t w0, uint32_t w1);
void cmd_load_adpcm_book(Asp& s, uint32_t w0, uint32_t w1);
void cmd_interleave(Asp& s, uint32_t w0, uint32_t w1);
void cmd_set_loop_state(Asp& s, uint32_t w0, uint32_t w1);
void cmd_pole_filter(Asp& s, uint32_t w0, uint32_t w1);
// The signal-processing commands in their plain form: the stated arithmetic sample by sample.
void cmd_decode_adpcm(Asp& s, uint32_t w0, uint32_t w1);
void cmd_resample(Asp& s, uint32_t w0, uint32_t w1);
void cmd_envelope_mix(Asp& s, uint32_t w0, uint32_t w1);
void cmd_mix_buffers(Asp& s, uint32_t w0, uint32_t w1);
// ... and in their vector form (asp_vector.cpp, SSSE3 and SSE4.1): the same bytes, eight
// samples a step on the layouts the library uses; other layouts go the plain way.
void cmd_decode_adpcm_vector(Asp& s, uint32_t w0, uint32_t w1);
void cmd_resample_vector(Asp& s, uint32_t w0, uint32_t w1);
void cmd_envelope_mix_vector(Asp& s, uint32_t w0, uint32_t w1);
void cmd_mix_buffers_vector(Asp& s, uint32_t w0, uint32_t w1);
// ... and where the processor has AVX2, EnvelopeMix two groups a step.
void cmd_envelope_mix_wide(Asp& s, uint32_t w0, uint32_t w1);

// The parts both forms share: reading the starting state, and writing the record at the end.

// DecodeAdpcm: the registers, the starting state placed at the output, the lane constants.
struct AdpcmRun {
    uint32_t in, out, frames, state;
    uint16_t mask[4], mult[4];
    int32_t scale_out, weight;
};
AdpcmRun adpcm_begin(Asp& s, uint32_t w0, uint32_t w1);
void adpcm_end(Asp& s, const AdpcmRun& run);
// The 16 residuals of the frame at `frame`, before prediction.
void adpcm_residuals(Asp& s, const AdpcmRun& run, uint32_t frame, int32_t r[16]);

// Resample: history placed, then outputs from `start` by `step`, then the record.
struct ResampleRun {
    uint32_t history, out, outputs, step, start, state;
};
ResampleRun resample_begin(Asp& s, uint32_t w0, uint32_t w1);
// The plain schedule of the outputs, one stored before the next is taken.
void resample_outputs(Asp& s, const ResampleRun& run);
void resample_end(Asp& s, const ResampleRun& run);
// One output: four rounded Q15 tap products summed in pairs with saturation.
int16_t resample_output(const int16_t tap[4], const int16_t coef[4]);

// EnvelopeMix: the lane volumes and parameters, from the registers or the record.
struct Envelope {
    uint32_t vol_l[8], vol_r[8];
    int32_t tgt_l, tgt_r, dry, wet;
    uint32_t rate_l, rate_r;
};
Envelope envelope_begin(Asp& s, bool fresh, uint32_t state);
void envelope_end(Asp& s, const Envelope& e, uint32_t state);
// One ramp step of a lane's 32-bit volume towards `target` by the 16.16 factor `rate`.
inline uint32_t envelope_ramp(uint32_t volume, uint32_t rate, int32_t target) {
    uint64_t p = (static_cast<uint64_t>(volume) * rate) >> 16;
    if (p > 0x7FFFFFFFu) p = 0x7FFFFFFFu;
    int32_t hi = static_cast<int32_t>(p >> 16);
    if (rate >= 0x10000u)
        hi = hi < target ? hi : target;
    else
        hi = hi > target ? hi : target;
    return (static_cast<uint32_t>(static_cast<uint16_t>(hi)) << 16) | static_cast<uint32_t>(p & 0xFFFF);
}
// a * b in Q15 with rounding, saturated (only -32768 * -32768 saturates).
inline int16_t q15(int32_t a, int32_t b) { return sat16((a * b + 0x4000) >> 15); }
// Groups an EnvelopeMix runs: a fresh command at least two, a continuing one at least one.
inline uint32_t envelope_groups(uint32_t count, bool fresh) {
    const uint32_t groups = (count + 15) / 16, minimum = fresh ? 2 : 1;
    return groups < minimum ? minimum : groups;
}

// Sixteen-byte aligned lines of eight samples as they lie in host memory (position j holds
// the sample at j ^ 1); element-wise work runs on them in this order unchanged.
inline bool line_ok(uint32_t a) { return (a & 15) == 0; }

// Flag bits (w0 bits 16-23).
inline constexpr uint32_t flag_fresh = 0x01;
inline constexpr uint32_t flag_loop_state = 0x02;
inline constexpr uint32_t flag_resume_tail = 0x02;
inline constexpr uint32_t flag_left = 0x02;
inline constexpr uint32_t flag_current = 0x04;
inline constexpr uint32_t flag_aux = 0x08;
inline uint32_t flags_of(uint32_t w0) { return (w0 >> 16) & 0xFF; }

}  // namespace rsp
