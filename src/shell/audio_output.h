#pragma once
#include <cstdint>
#include <cstdio>
#include <vector>

// The shell's sound output: the game's 16-bit stereo buffers become float stereo, optionally
// enhanced (treble shelf, loudness gain, 64-frame look-ahead limiter), resampled to the device
// rate with history across buffers, and queued on an SDL device in queue mode.
namespace morva::audio {

// The sample path without the device: tests drive it with the amount "queued" they choose.
class Pipeline {
public:
    // Returns false when SDL cannot build a converter for the rates.
    bool set_rates(uint32_t input_rate, uint32_t output_rate);
    uint32_t input_rate() const { return input_rate_; }
    uint32_t output_rate() const { return output_rate_; }
    // Processes one game buffer (`count` 16-bit samples as the console's stereo words) and
    // returns the float window to queue, given the bytes already queued on the device.
    // Returns false when the converter fails.
    // `processed_dump`, when given, receives the new floats before resampling.
    bool process(const uint32_t* frames, uint32_t count, uint64_t queued_bytes, bool enhanced, float loudness_db,
                 float brightness_db, std::vector<float>& window, std::FILE* processed_dump = nullptr);
    // What the game may fill next, from the bytes queued and the reserve in retraces.
    uint32_t frames_remaining(uint64_t queued_bytes, int ahead) const;

private:
    void reset_enhancement();
    void enhance(float& left, float& right);

    uint32_t input_rate_ = 48000;
    uint32_t output_rate_ = 44100;
    uint32_t margin_ = 0;
    std::vector<float> buffer_;
    float tail_[8] = {};
    // Enhancement.
    float b0_ = 1, b1_ = 0, b2_ = 0, a1_ = 0, a2_ = 0;
    float z1_[2] = {}, z2_[2] = {};
    float gain_ = 1, attack_ = 1, release_ = 1;
    uint32_t cached_rate_ = 0;
    float cached_brightness_ = -1, cached_gain_ = 1;
    float delay_[64][2] = {};
    float targets_[64] = {};
    int index_ = 0;
    float smoothed_ = 1;
    bool converter_ok_ = false;
    int cvt_mult_ = 1;
    bool cvt_needed_ = false;
};

void open_device(uint32_t rate);
void set_frequency(uint32_t rate);
void queue_samples(int16_t* samples, uint32_t count);
uint32_t frames_remaining();
// MORVA_AUDIO_AHEAD as the reserve in retraces (default 3, clamped to 0..4).
int ahead_retraces(const char* text);

}  // namespace morva::audio
