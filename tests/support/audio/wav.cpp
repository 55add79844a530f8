// WAV files and tone analysis.
#include <cmath>
#include <cstdio>

#include "audio_kit.h"

namespace audiokit {

void write_wav(const std::string& path, const std::vector<int16_t>& interleaved, int rate) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return;
    auto u32 = [&](uint32_t v) { std::fwrite(&v, 4, 1, f); };  // the host is little-endian
    auto u16 = [&](uint16_t v) { std::fwrite(&v, 2, 1, f); };
    // Two bytes per 16-bit sample, counted over both channels.
    const uint32_t data = static_cast<uint32_t>(interleaved.size() * 2);
    std::fwrite("RIFF", 1, 4, f);
    // The RIFF size leaves out its own eight-byte chunk header, so it is the 44-byte header less
    // 8, plus the samples.
    u32(36 + data);
    std::fwrite("WAVEfmt ", 1, 8, f);
    u32(16);
    u16(1);
    u16(2);
    u32(static_cast<uint32_t>(rate));
    u32(static_cast<uint32_t>(rate) * 4);
    u16(4);
    u16(16);
    std::fwrite("data", 1, 4, f);
    u32(data);
    std::fwrite(interleaved.data(), 2, interleaved.size(), f);
    std::fclose(f);
}

double zero_crossing_frequency(const std::vector<double>& x, int rate) {
    long first = -1, last = -1, crossings = 0;
    for (size_t i = 1; i < x.size(); i++) {
        // Only rising crossings count, and a sample of exactly zero belongs to the upper side, so
        // a wave resting on zero is not counted twice. The first crossing just opens the span:
        // crossings at samples 100, 200 and 300 give 2 periods over 200 samples, which is 441 Hz
        // at a rate of 44100.
        if (x[i - 1] < 0 && x[i] >= 0) {
            if (first < 0) first = static_cast<long>(i);
            else crossings++;
            last = static_cast<long>(i);
        }
    }
    // With fewer than two rising crossings there is no full period, and the span below would be
    // zero.
    if (crossings == 0) return 0;
    return crossings * static_cast<double>(rate) / static_cast<double>(last - first);
}

double dft_amplitude(const std::vector<double>& x, double freq, int rate) {
    double re = 0, im = 0;
    for (size_t i = 0; i < x.size(); i++) {
        const double a = 2 * M_PI * freq * static_cast<double>(i) / rate;
        re += x[i] * std::cos(a);
        im -= x[i] * std::sin(a);
    }
    // The factor 2 / N makes a sine of amplitude A read as A when `x` holds whole periods of it.
    // `x` must not be empty.
    return 2 * std::sqrt(re * re + im * im) / static_cast<double>(x.size());
}

double max_step(const std::vector<double>& x) {
    double m = 0;
    for (size_t i = 1; i < x.size(); i++) m = std::max(m, std::fabs(x[i] - x[i - 1]));
    return m;
}

double rms(const std::vector<double>& x) {
    double s = 0;
    for (double v : x) s += v * v;
    return x.empty() ? 0 : std::sqrt(s / static_cast<double>(x.size()));
}

}  // namespace audiokit
