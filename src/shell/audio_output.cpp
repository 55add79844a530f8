/*
 * Takes the game's 16-bit stereo sound, optionally brightens and limits it, converts it to the
 * device's rate and queues it with SDL. open_device sets the output rate and set_frequency the
 * input rate; both rebuild the shared g_pipeline's converter. Each queue_samples call then runs
 * Pipeline::process into g_window and queues the result, while frames_remaining tells how much
 * sound is still waiting beyond a reserve. The pipeline carries filter state and the last few
 * samples from one call to the next, so blocks must arrive in playing order.
 */
#include "audio_output.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "platform/env.h"
#include "recomp/errors.h"
#include "session.h"
#include "settings.h"

namespace morva::audio {

namespace {
SDL_AudioCVT build_cvt(uint32_t in, uint32_t out, bool* ok) {
    // SDL returns 0 when no conversion is needed and a negative value on error, so 0 counts as
    // success. Both sides are stereo float; only the rate differs.
    SDL_AudioCVT cvt{};
    *ok = SDL_BuildAudioCVT(&cvt, AUDIO_F32LSB, 2, static_cast<int>(in), AUDIO_F32LSB, 2, static_cast<int>(out)) >= 0;
    return cvt;
}
}  // namespace

bool Pipeline::set_rates(uint32_t input_rate, uint32_t output_rate) {
    input_rate_ = input_rate;
    output_rate_ = output_rate;
    bool ok = false;
    SDL_AudioCVT cvt = build_cvt(input_rate, output_rate, &ok);
    converter_ok_ = ok;
    cvt_mult_ = ok ? cvt.len_mult : 1;
    cvt_needed_ = ok && cvt.needed;
    // Four input frames expressed in output frames, used by process to trim the overlap: 32000 to
    // 48000 Hz gives 6. An input rate of zero gives 0 instead of dividing by it.
    margin_ = input_rate ? output_rate * 4 / input_rate : 0;
    return ok;
}

void Pipeline::reset_enhancement() {
    // These coefficients pass sound through unchanged. The zero cached rate makes process compute
    // new ones when enhancement is next switched on.
    b0_ = 1, b1_ = b2_ = a1_ = a2_ = 0;
    z1_[0] = z1_[1] = z2_[0] = z2_[1] = 0;
    gain_ = attack_ = release_ = 1;
    cached_rate_ = 0;
    cached_brightness_ = -1;
    cached_gain_ = 1;
    std::memset(delay_, 0, sizeof delay_);
    std::memset(targets_, 0, sizeof targets_);
    index_ = 0;
    smoothed_ = 1;
}

// Runs one frame through a two-pole filter and gain, then through a limiter with a 64-frame delay.
// The frame handed back is the one stored 64 calls earlier, so the limiter sees a peak before it
// is heard.
void Pipeline::enhance(float& left, float& right) {
    float* ch[2] = {&left, &right};
    for (int c = 0; c < 2; c++) {
        const float x = *ch[c];
        const float y = b0_ * x + z1_[c];
        z1_[c] = b1_ * x - a1_ * y + z2_[c];
        z2_[c] = b2_ * x - a2_ * y;
        *ch[c] = y * gain_;
    }
    // Both channels share one gain, taken from the louder, so limiting does not shift the stereo
    // balance. A peak of 1.782 gives a target of 0.5.
    const float peak = std::max(std::fabs(left), std::fabs(right));
    const float target = peak > 0.891f ? 0.891f / peak : 1.0f;
    targets_[index_] = target;
    float m = 1.0f;
    for (float t : targets_) m = std::min(m, t);
    // The gain falls at the attack rate and recovers at the release rate.
    smoothed_ = smoothed_ + (m - smoothed_) * (m >= smoothed_ ? release_ : attack_);
    const float out_l = delay_[index_][0], out_r = delay_[index_][1];
    delay_[index_][0] = left;
    delay_[index_][1] = right;
    index_ = (index_ + 1) % 64;
    // The smoothed gain may not have reached its target yet, so the clamp enforces the ceiling.
    left = std::clamp(out_l * smoothed_, -0.891f, 0.891f);
    right = std::clamp(out_r * smoothed_, -0.891f, 0.891f);
}

// The count is in single samples, two to a frame. The buffer starts with eight samples kept from
// the previous call, so the rate converter has context across the seam; the matching excess is
// trimmed after conversion. False means SDL could not convert.
bool Pipeline::process(const uint32_t* frames, uint32_t count, uint64_t queued_bytes, bool enhanced, float loudness_db,
                       float brightness_db, std::vector<float>& window, std::FILE* processed_dump) {
    // SDL converts in place and may need len_mult times the input length, so the buffer is sized
    // for that before it is filled.
    const std::size_t needed = std::max<std::size_t>(static_cast<std::size_t>(count + 8) * cvt_mult_, count + 8);
    if (buffer_.size() < needed) buffer_.resize(needed, 0.0f);
    std::memcpy(buffer_.data(), tail_, sizeof tail_);

    if (enhanced) {
        const float gain = std::pow(10.0f, loudness_db / 20.0f);
        if (cached_rate_ != input_rate_ || cached_brightness_ != brightness_db || cached_gain_ != gain) {
            cached_rate_ = input_rate_;
            cached_brightness_ = brightness_db;
            cached_gain_ = gain;
            gain_ = gain;
            // Coefficients of a high shelf at 3000 Hz, since 18849.557 is 2 pi times 3000. A
            // brightness of 0 dB makes A equal 1, numerator and denominator match, and the filter
            // changes nothing.
            const float A = std::pow(10.0f, brightness_db / 40.0f);
            const float w0 = 18849.557f / static_cast<float>(input_rate_);
            const float cw = std::cos(w0);
            const float alpha = std::sin(w0) * 0.5f * 1.4142135f;
            const float sa = 2.0f * std::sqrt(A) * alpha;
            const float b0 = A * ((A + 1) + (A - 1) * cw + sa);
            const float b1 = -2 * A * ((A - 1) + (A + 1) * cw);
            const float b2 = A * ((A + 1) + (A - 1) * cw - sa);
            const float a0 = (A + 1) - (A - 1) * cw + sa;
            const float a1 = 2 * ((A - 1) - (A + 1) * cw);
            const float a2 = (A + 1) - (A - 1) * cw - sa;
            b0_ = b0 / a0, b1_ = b1 / a0, b2_ = b2 / a0, a1_ = a1 / a0, a2_ = a2 / a0;
            uint32_t attack_bits = 0x3D782A00u;
            std::memcpy(&attack_, &attack_bits, 4);
            // A time constant of 0.15 seconds: at 32000 Hz the gain closes about 63 percent of its
            // gap in 4800 frames.
            release_ = 1.0f - std::exp(-1.0f / (0.15f * static_cast<float>(input_rate_)));
        }
    } else {
        reset_enhancement();
    }

    for (uint32_t i = 0; 2 * i < count; i++) {
        const uint32_t w = frames[i];
        // The left sample is in the upper half of the word and the right in the lower. The factor
        // maps full scale to half, so -32768 becomes -0.5, before any gain.
        float left = static_cast<float>(static_cast<int16_t>(w >> 16)) * (1.0f / 65536.0f);
        float right = static_cast<float>(static_cast<int16_t>(w & 0xFFFF)) * (1.0f / 65536.0f);
        if (enhanced) enhance(left, right);
        buffer_[8 + 2 * i] = left;
        buffer_[8 + 2 * i + 1] = right;
    }
    if (processed_dump) {
        std::fwrite(buffer_.data() + 8, sizeof(float), count, processed_dump);
        std::fflush(processed_dump);
    }
    // Keeps the end of this block for the next call. It must happen before the conversion, which
    // overwrites the buffer.
    std::memcpy(tail_, buffer_.data() + count, sizeof tail_);

    SDL_AudioCVT cvt{};
    bool ok = false;
    if (cvt_needed_) {
        cvt = build_cvt(input_rate_, output_rate_, &ok);
        if (!ok) return false;
        cvt.buf = reinterpret_cast<Uint8*>(buffer_.data());
        cvt.len = static_cast<int>((count + 8) * sizeof(float));
        if (SDL_ConvertAudio(&cvt) != 0) return false;
    } else {
        cvt.len_cvt = static_cast<int>((count + 8) * sizeof(float));
    }
    const std::size_t start = margin_;
    // Lengths are in bytes, eight per stereo frame. For 32000 to 48000 Hz, 48 bytes go in total:
    // start skips six floats, or 24 bytes, and the other 24 are dropped from the end.
    int64_t length = static_cast<int64_t>(cvt.len_cvt) - static_cast<int64_t>(margin_) * 8;
    if (length < 0) length = 0;

    // Tenths of a second waiting, reckoned at the input rate: 25600 bytes are 3200 frames, which
    // at 32000 Hz gives 1.
    const uint64_t tenths = ((queued_bytes / 8) * 1000000ull / input_rate_) / 100000ull;
    if (tenths >= 1) {
        // Each waiting tenth halves the output by keeping every 2^n-th frame, so a backlog shrinks
        // rather than growing into lag. The cap of 31 bounds the shift.
        const unsigned n = static_cast<unsigned>(std::min<uint64_t>(tenths, 31));
        length >>= n;
        const std::size_t frames_out = static_cast<std::size_t>(length) / 8;
        window.resize(frames_out * 2);
        for (std::size_t j = 0; j < frames_out; j++) {
            window[2 * j] = buffer_[start + 2 * (j << n)];
            window[2 * j + 1] = buffer_[start + 2 * (j << n) + 1];
        }
    } else {
        window.assign(buffer_.begin() + static_cast<std::ptrdiff_t>(start),
                      buffer_.begin() + static_cast<std::ptrdiff_t>(start) + length / 4);
    }
    return true;
}

int ahead_retraces(const char* text) {
    if (!text) return 3;
    // Text that is not a number reads as 0, and "9" is held to 4.
    const long v = std::strtol(text, nullptr, 10);
    return static_cast<int>(std::clamp<long>(v, 0, 4));
}

uint32_t Pipeline::frames_remaining(uint64_t queued_bytes, int ahead) const {
    // Converts queued bytes from the output rate to the input rate. With 24000 bytes at 48000 Hz
    // and input at 32000 Hz this gives 16000; three retraces of 533 frames reserve 12792 bytes, so
    // 401 frames are reported.
    const int64_t in_bytes = static_cast<int64_t>(((queued_bytes * input_rate_ * 2) / output_rate_) / 2);
    const uint32_t per_retrace = input_rate_ / 60;
    const float reserve = static_cast<float>(per_retrace) * static_cast<float>(ahead * 8);
    if (static_cast<float>(in_bytes) <= reserve) return 0;
    const int64_t beyond = static_cast<int64_t>(static_cast<float>(in_bytes) - reserve) / 8;
    return static_cast<uint32_t>(std::min<int64_t>(per_retrace, beyond));
}

namespace {
SDL_AudioDeviceID g_device = 0;
Pipeline g_pipeline;
std::vector<float> g_window;
std::FILE* g_raw_dump = nullptr;
std::FILE* g_out_dump = nullptr;
uint32_t g_logged_rate = 0;
long long g_previous_call_ns = 0;
unsigned g_dry = 0, g_reported_dry = 0;
double g_longest_gap_ms = 0;
long long g_last_report_ns = 0;

std::FILE* dump_file(const char* variable) {
    auto name = platform::env_switch(variable);
    if (!name || name->empty()) return nullptr;
    return std::fopen(name->c_str(), "wb");
}

long long steady_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void rebuild_converter() {
    if (!g_pipeline.set_rates(g_pipeline.input_rate(), g_pipeline.output_rate())) {
        std::printf("Error creating SDL audio converter: %s\n", SDL_GetError());
        recomp::end_process(EXIT_FAILURE);
    }
}
}  // namespace

void open_device(uint32_t rate) {
    if (!SDL_WasInit(SDL_INIT_AUDIO)) SDL_InitSubSystem(SDL_INIT_AUDIO);
    SDL_AudioSpec want{}, have{};
    want.freq = static_cast<int>(rate);
    want.format = AUDIO_F32LSB;
    want.channels = 2;
    want.samples = 256;
    // Without a callback SDL plays from its own queue, which SDL_QueueAudio fills. Allowing no
    // changes below makes SDL keep this format whatever the hardware uses.
    want.callback = nullptr;
    g_device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (g_device == 0) {
        std::fprintf(stderr, "SDL error opening audio device: %s\n", SDL_GetError());
        recomp::end_process(EXIT_FAILURE);
    }
    SDL_PauseAudioDevice(g_device, 0);
    // The result can be ignored because rebuild_converter repeats the call with the same rates and
    // ends the process on failure.
    g_pipeline.set_rates(g_pipeline.input_rate(), rate);
    rebuild_converter();
    g_raw_dump = dump_file("MORVA_AUDIO_DUMP");
    g_out_dump = dump_file("MORVA_AUDIO_DUMP_OUTPUT");
}

void set_frequency(uint32_t rate) {
    g_pipeline.set_rates(rate, g_pipeline.output_rate());
    rebuild_converter();
}

uint32_t frames_remaining() {
    static const int ahead = [] {
        auto v = platform::env_switch("MORVA_AUDIO_AHEAD");
        return ahead_retraces(v ? v->c_str() : nullptr);
    }();
    return g_pipeline.frames_remaining(g_device ? SDL_GetQueuedAudioSize(g_device) : 0, ahead);
}

void queue_samples(int16_t* samples, uint32_t count) {
    note_audio_queued();
    const auto* frames = reinterpret_cast<const uint32_t*>(samples);
    if (g_raw_dump) {
        if (g_logged_rate != g_pipeline.input_rate()) {
            g_logged_rate = g_pipeline.input_rate();
            std::fprintf(stderr, "audio dump: %u Hz\n", g_logged_rate);
        }
        for (uint32_t i = 0; 2 * i < count; i++) {
            const uint32_t w = frames[i];
            // Swaps the halves and writes each low byte first, so the dump is plain little-endian
            // 16-bit stereo, left then right.
            const uint8_t b[4] = {static_cast<uint8_t>(w >> 16), static_cast<uint8_t>(w >> 24),
                                  static_cast<uint8_t>(w), static_cast<uint8_t>(w >> 8)};
            std::fwrite(b, 1, 4, g_raw_dump);
        }
        std::fflush(g_raw_dump);
    }
    const auto& a = settings::audio();
    const uint64_t queued = g_device ? SDL_GetQueuedAudioSize(g_device) : 0;
    if (!g_pipeline.process(frames, count, queued, a.enhanced, a.loudness_db, a.brightness_db, g_window, g_out_dump)) {
        std::printf("Error using SDL audio converter: %s\n", SDL_GetError());
        recomp::end_process(EXIT_FAILURE);
    }
    const long long now = steady_ns();
    // Must be read before this block is queued, or the queue would not look empty. The first call
    // is left out, since nothing had been queued yet.
    if (g_previous_call_ns != 0 && g_device && SDL_GetQueuedAudioSize(g_device) == 0) {
        g_dry++;
        g_longest_gap_ms = std::max(g_longest_gap_ms, static_cast<double>(now - g_previous_call_ns) / 1e6);
    }
    g_previous_call_ns = now;
    if (g_dry != g_reported_dry && now - g_last_report_ns >= 10'000'000'000ll) {
        std::printf("Sound: ran dry %u time%s so far (the longest wait for the game's sound %.0f ms)\n", g_dry,
                    g_dry == 1 ? "" : "s", g_longest_gap_ms);
        std::fflush(stdout);
        g_reported_dry = g_dry;
        g_last_report_ns = now;
    }
    static const bool mute = [] {
        auto v = platform::env_switch("MORVA_MUTE");
        return v && !v->empty() && (*v)[0] != '0';
    }();
    // Silence is still queued when muted, so the queue length that frames_remaining reports on
    // behaves as usual.
    if (mute) std::fill(g_window.begin(), g_window.end(), 0.0f);
    if (g_device && !g_window.empty())
        SDL_QueueAudio(g_device, g_window.data(), static_cast<Uint32>(g_window.size() * sizeof(float)));
}

}  // namespace morva::audio
