// A small ADPCM encoder for test sounds. Every nibble is chosen by decoding exactly as the
// microcode does, so the decoded sound follows the source as closely as the format allows.
#include <cmath>
#include <cstdlib>

#include "audio_kit.h"

namespace audiokit {
namespace {

// Clamps to the 16-bit range instead of wrapping, so 40000 becomes 32767.
int16_t sat(int64_t v) { return static_cast<int16_t>(v > 32767 ? 32767 : (v < -32768 ? -32768 : v)); }

// Puts the nibble in the top four bits to extend its sign, then scales it down, which gives nibble
// * 2^scale. For nibble -3 the first step gives -12288; scale 12 keeps that, scale 11 halves it to
// -6144 and scale 0 leaves -3.
int32_t residual(int nibble, int scale) {
    int32_t r = static_cast<int16_t>(static_cast<uint16_t>((nibble & 15) << 12));
    if (scale < 12) r = (r * static_cast<int32_t>(0x8000u >> (11 - scale))) >> 16;
    return r;
}

// Encodes one half (8 samples) at `scale`; returns the squared error and fills nibbles and
// the decoded samples.
double encode_half(const int16_t* x, int scale, int32_t p6, int32_t p7, const int16_t* b0, const int16_t* b1,
                   const UcodeValues& v, int* nibbles, int16_t* out) {
    int32_t r[8];
    double err = 0;
    for (int i = 0; i < 8; i++) {
        int best = 0;
        double best_err = 1e300;
        int16_t best_out = 0;
        for (int n = -8; n < 8; n++) {
            r[i] = residual(n, scale);
            // The sum is kept unsigned so that it wraps at 32 bits, where signed overflow would be
            // undefined.
            uint32_t acc = static_cast<uint32_t>(b0[i] * p6) + static_cast<uint32_t>(b1[i] * p7);
            // Residuals already chosen in this half act through row 1: for i = 2 this adds b1[1] *
            // r[0] and b1[0] * r[1].
            for (int j = 0; j < i; j++) acc += static_cast<uint32_t>(b1[i - 1 - j] * r[j]);
            acc += static_cast<uint32_t>(r[i] * v.residual_weight);
            // With the default constants a residual counts once: 0x800 * 0x20 is 65536, which the
            // shift by 16 takes out again.
            const int16_t y = sat((static_cast<int64_t>(static_cast<int32_t>(acc)) * v.output_scale) >> 16);
            const double e = static_cast<double>(y - x[i]) * (y - x[i]);
            if (e < best_err) {
                best_err = e;
                best = n;
                best_out = y;
            }
        }
        // After the loop r[i] belongs to the last nibble tried, 7; the later samples need the
        // winner's residual.
        r[i] = residual(best, scale);
        nibbles[i] = best & 15;
        out[i] = best_out;
        err += best_err;
    }
    return err;
}

}  // namespace

// Entries are in units of 1/2048. For omega = pi/2, row 0 starts -2048, 0, 2048, 0 and row 1
// starts 0, -2048, 0, 2048.
std::vector<int16_t> tone_codebook(double omega) {
    // y[n] = a1 y[n-1] + a2 y[n-2]: row 0 is the response to y[-2] = 1, row 1 to y[-1] = 1.
    const double a1 = 2 * std::cos(omega), a2 = -1.0;
    std::vector<int16_t> book(16);
    for (int row = 0; row < 2; row++) {
        double ym2 = row == 0 ? 1 : 0, ym1 = row == 0 ? 0 : 1;
        for (int i = 0; i < 8; i++) {
            const double y = a1 * ym1 + a2 * ym2;
            book[8 * row + i] = static_cast<int16_t>(std::lround(y * 2048.0));
            ym2 = ym1;
            ym1 = y;
        }
    }
    return book;
}

// Each 16 samples become 9 bytes, a header and 16 nibbles. The last frame is filled up with zeros,
// so 20 samples give 18 bytes and 32 decoded samples.
std::vector<uint8_t> adpcm_encode(const std::vector<int16_t>& pcm, const std::vector<int16_t>& book,
                                  const UcodeValues& v, std::vector<int16_t>* decoded) {
    std::vector<uint8_t> out;
    int32_t p6 = 0, p7 = 0;
    const size_t frames = (pcm.size() + 15) / 16;
    for (size_t f = 0; f < frames; f++) {
        int16_t x[16] = {};
        for (size_t i = 0; i < 16 && 16 * f + i < pcm.size(); i++) x[i] = pcm[16 * f + i];
        double best_err = 1e300;
        int best_scale = 0;
        int best_nibbles[16] = {};
        int16_t best_out[16] = {};
        for (int scale = 0; scale <= 12; scale++) {
            int nibbles[16];
            int16_t y[16];
            double err = encode_half(x, scale, p6, p7, book.data(), book.data() + 8, v, nibbles, y);
            // The second half is predicted from the decoded end of the first, not from the source,
            // because the decoder has nothing else.
            err += encode_half(x + 8, scale, y[6], y[7], book.data(), book.data() + 8, v, nibbles + 8, y + 8);
            if (err < best_err) {
                best_err = err;
                best_scale = scale;
                std::copy(nibbles, nibbles + 16, best_nibbles);
                std::copy(y, y + 16, best_out);
            }
        }
        // The scale goes in the high nibble; the low one is 0 for the book's single predictor.
        out.push_back(static_cast<uint8_t>(best_scale << 4));
        for (int i = 0; i < 16; i += 2) out.push_back(static_cast<uint8_t>((best_nibbles[i] << 4) | best_nibbles[i + 1]));
        if (decoded) decoded->insert(decoded->end(), best_out, best_out + 16);
        // The next frame starts from decoded samples too, so encoder and decoder do not drift
        // apart.
        p6 = best_out[14];
        p7 = best_out[15];
    }
    return out;
}

}  // namespace audiokit
