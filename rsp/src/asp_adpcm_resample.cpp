// DecodeAdpcm and Resample: the parts both forms share and the plain form.
#include "asp.h"

namespace rsp {

// Decodes ADPCM frames and resamples sample runs in data memory, keeping each command's history in
// a 32-byte record in console memory between runs. Both commands have the same shape: a begin step
// reads the registers and puts the history in place, a middle step produces samples, and an end
// step writes the record for the next command to continue from. The begin step must come first,
// because the sample loops read their history from data memory just like ordinary samples.
AdpcmRun adpcm_begin(Asp& s, uint32_t w0, uint32_t w1) {
    const uint32_t flags = flags_of(w0);
    AdpcmRun run{};
    run.in = s.reg(dm::reg_in);
    run.out = s.reg(dm::reg_out);
    // The byte count is rounded up to whole frames of 32 output bytes: 33 gives (33 + 31) / 32 = 2
    // frames.
    run.frames = (s.reg(dm::reg_count) + 31u) / 32u;
    run.state = s.resolve(w1);
    if (flags & flag_fresh) {
        for (uint32_t i = 0; i < 32; i += 4) s.sw(run.out + i, 0);
    } else {
        // These 32 bytes sit ahead of the first decoded frame, which starts at out + 32. A loop
        // state is read from the address in reg_loop, but adpcm_end still writes to run.state.
        s.dma_read(run.out, (flags & flag_loop_state) ? s.w(dm::reg_loop) : run.state, 32);
    }
    // Lane constants of the microcode data, read after the starting state is in place.
    for (int k = 0; k < 4; k++) {
        run.mask[k] = s.uh(dm::nibble_masks + 2 * k);
        run.mult[k] = s.uh(dm::nibble_mults + 2 * k);
    }
    run.scale_out = s.h(dm::adpcm_scale);
    run.weight = s.h(dm::adpcm_weight);
    return run;
}

// The last 32 bytes of output are the next state. With no frames this is the starting state
// itself.
void adpcm_end(Asp& s, const AdpcmRun& run) { s.dma_write(run.out + 32 * run.frames, run.state, 32); }

void adpcm_residuals(Asp& s, const AdpcmRun& run, uint32_t frame, int32_t r[16]) {
    const uint32_t scale = s.b(frame) >> 4;
    for (int m = 0; m < 4; m++) {
        const uint32_t word = (static_cast<uint32_t>(s.b(frame + 1 + 2 * m)) << 8) | s.b(frame + 2 + 2 * m);
        for (int k = 0; k < 4; k++) {
            // The product is cut to 16 bits and read as signed, so bit 15 gives the residual its
            // sign.
            int32_t v = static_cast<int16_t>(static_cast<uint16_t>((word & run.mask[k]) * run.mult[k]));
            if (scale < 12) {
                // Scale 11 gives 0x8000, which halves the value, and scale 0 gives 16, a shift
                // right by 12: 0x7000 becomes 7. Scales 12 to 15 leave it unchanged.
                const int32_t factor = static_cast<uint16_t>(0x8000u >> (11 - scale));
                v = (v * factor) >> 16;
            }
            r[4 * m + k] = v;
        }
    }
}

void cmd_decode_adpcm(Asp& s, uint32_t w0, uint32_t w1) {
    const AdpcmRun run = adpcm_begin(s, w0, w1);
    int32_t p6 = s.h(run.out + 28);
    int32_t p7 = s.h(run.out + 30);
    for (uint32_t f = 0; f < run.frames; f++) {
        const uint32_t frame = run.in + 9 * f;
        const uint32_t book = dm::codebook + 32 * (s.b(frame) & 0xF);
        int32_t r[16];
        adpcm_residuals(s, run, frame, r);
        int16_t decoded[16];
        for (int half = 0; half < 2; half++) {
            const int32_t* rh = r + 8 * half;
            for (int i = 0; i < 8; i++) {
                // Every product and the sum are taken modulo 2^32.
                uint32_t acc = static_cast<uint32_t>(s.h(book + 2 * i) * p6) + static_cast<uint32_t>(s.h(book + 16 + 2 * i) * p7) +
                               static_cast<uint32_t>(rh[i] * run.weight);
                // Earlier residuals of this half go through the second coefficient row in reverse:
                // for i = 2 the terms are row[1] * rh[0] and row[0] * rh[1]. Decoded samples are
                // not fed back until the half is done.
                for (int j = 0; j < i; j++) acc += static_cast<uint32_t>(s.h(book + 16 + 2 * (i - 1 - j)) * rh[j]);
                decoded[8 * half + i] = sat16((static_cast<int64_t>(static_cast<int32_t>(acc)) * run.scale_out) >> 16);
            }
            // The second half, and then the next frame, predict from these saturated outputs.
            p6 = decoded[8 * half + 6];
            p7 = decoded[8 * half + 7];
        }
        for (uint32_t i = 0; i < 16; i++) s.sh(run.out + 32 + 32 * f + 2 * i, static_cast<uint16_t>(decoded[i]));
    }
    adpcm_end(s, run);
}

ResampleRun resample_begin(Asp& s, uint32_t w0, uint32_t w1) {
    const uint32_t flags = flags_of(w0);
    const uint32_t in = s.reg(dm::reg_in);
    const uint32_t count = s.reg(dm::reg_count);
    const uint32_t st = dm::staging;
    ResampleRun run{};
    run.out = s.reg(dm::reg_out);
    run.state = s.resolve(w1);
    if (flags & flag_fresh) {
        for (uint32_t i = 0; i < 10; i += 2) s.sh(st + i, 0);  // history and phase
    } else {
        s.dma_read(st, run.state, 32);
    }
    run.history = in - 8;
    if (flags & flag_resume_tail) {
        for (uint32_t i = 0; i < 16; i++) s.b(in - 16 + i) = s.b(st + 16 + i);
        // The saved tail now lies in the 16 bytes before the input, and the record says how many
        // of them are still unread, so the history starts that much earlier.
        run.history = in - s.uh(st + 10) - 8;
    }
    for (uint32_t i = 0; i < 8; i += 2) s.sh(run.history + i, s.uh(st + i));
    // Eight outputs per started 16 bytes, and at least eight: a count of 0 gives 8, 17 gives 16.
    run.outputs = 8 * (count == 0 ? 1 : (count + 15) / 16);
    // Positions are 16.16 in input samples, so a field of 0x8000 becomes 0x10000, one input sample
    // per output.
    run.step = 2 * (w0 & 0xFFFF);
    run.start = s.uh(st + 8);
    return run;
}

int16_t resample_output(const int16_t tap[4], const int16_t coef[4]) {
    // (2 x c + 0x8000) >> 16 is (x c + 0x4000) >> 15; only (-32768)^2 saturates.
    int32_t prod[4];
    for (int t = 0; t < 4; t++) prod[t] = sat16((tap[t] * coef[t] + 0x4000) >> 15);
    return sat16(sat16(prod[0] + prod[1]) + sat16(prod[2] + prod[3]));
}

void resample_outputs(Asp& s, const ResampleRun& run) {
    uint32_t position = run.start;
    for (uint32_t n = 0; n < run.outputs; n++, position += run.step) {
        const uint32_t taps = run.history + 2 * (position >> 16);
        // The top six bits of the fraction choose one of 64 rows: 0x8000 gives row 32.
        const uint32_t row = dm::resample_table + 8 * ((position & 0xFFFF) >> 10);
        const int16_t tap[4] = {s.h(taps), s.h(taps + 2), s.h(taps + 4), s.h(taps + 6)};
        const int16_t coef[4] = {s.h(row), s.h(row + 2), s.h(row + 4), s.h(row + 6)};
        s.sh(run.out + 2 * n, static_cast<uint16_t>(resample_output(tap, coef)));
    }
}

void resample_end(Asp& s, const ResampleRun& run) {
    const uint32_t st = dm::staging;
    const uint32_t position = run.start + run.step * run.outputs;
    const uint32_t i = position >> 16;
    const uint32_t a = run.history + 2 * i;
    const uint32_t v = (2 * i) & 15;
    for (uint32_t k = 0; k < 8; k += 2) s.sh(st + k, s.uh(a + k));
    s.sh(st + 8, static_cast<uint16_t>(position));
    // Bytes of the tail line left to read. For i = 5, v is 10 and 6 is stored; the tail is taken
    // from a - 2, so on resuming it lands at in - 16 and the history at in - 14, two bytes further
    // on as before.
    s.sh(st + 10, static_cast<uint16_t>(v == 0 ? 0 : 16 - v));
    const uint32_t tail = a - v + 8;
    uint8_t bytes[16];
    for (uint32_t k = 0; k < 16; k++) bytes[k] = s.b(tail + k);
    for (uint32_t k = 0; k < 16; k++) s.b(st + 16 + k) = bytes[k];
    s.dma_write(st, run.state, 32);
}

void cmd_resample(Asp& s, uint32_t w0, uint32_t w1) {
    const ResampleRun run = resample_begin(s, w0, w1);
    resample_outputs(s, run);
    resample_end(s, run);
}

}  // namespace rsp
