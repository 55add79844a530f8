#pragma once
// A synthesiser in console memory, driven frame by frame: the game's function table
// registered, the DMA procedure and callback and the player handler in place, the library's
// game data and the microcode data planted, every frame's list run through aspMain.
#include <cstdint>
#include <functional>
#include <vector>

#include "audio_kit.h"
#include "recomp/context.h"

namespace synthkit {

inline constexpr uint32_t dma_procedure = 0x80F00000u;
inline constexpr uint32_t dma_callback = 0x80F00010u;
inline constexpr uint32_t player_handler = 0x80F00020u;

struct Options {
    int32_t voices = 4;
    int32_t updates = 64;
    uint8_t fx_kind = 0;
    int32_t rate = 44100;
    uint32_t heap_size = 0x80000;
};

// One loop record for a wave table.
struct Loop {
    int32_t start = 0, end = 0, count = 0;
    std::vector<int16_t> state;  // ADPCM: the decoder state at the loop start
};

class Rig {
public:
    // Registers the game's functions once per process, plants data, calls alInit.
    void start(const Options& o = {});
    uint32_t synth() const { return synth_; }
    uint32_t heap() const { return heap_; }
    uint32_t config() const { return config_; }

    // Runs one audio frame of `samples` (a multiple of 16) through alAudioFrame and aspMain;
    // returns the interleaved output (left, right, ...). Appends to `all` as well.
    std::vector<int16_t> render(int32_t samples);
    std::vector<int16_t> all;
    int32_t last_command_count = 0;

    // A player whose handler runs `body` (with the context to call event functions on)
    // and returns the microseconds until its next call.
    using Body = std::function<uint32_t(recomp_context* ctx)>;
    uint32_t add_player(Body body);

    // A virtual voice bound through alSynAllocVoice; returns 0 when none was bound.
    uint32_t new_voice(int16_t priority = 10, uint8_t unity = 0);

    // Wave tables.
    uint32_t pcm16_table(const std::vector<int16_t>& samples, const Loop* loop = nullptr);
    uint32_t pcm8_table(const std::vector<int8_t>& samples, const Loop* loop = nullptr);
    uint32_t adpcm_table(const std::vector<uint8_t>& frames, const std::vector<int16_t>& book, const Loop* loop = nullptr);

    // Event calls from inside a player's body.
    void start_voice(recomp_context* ctx, uint32_t voice, uint32_t table, float pitch, int16_t volume, uint8_t pan,
                     uint8_t mix, int32_t ramp_us);
    void stop_voice(recomp_context* ctx, uint32_t voice);
    void set_pitch(recomp_context* ctx, uint32_t voice, float pitch);
    void set_volume(recomp_context* ctx, uint32_t voice, int16_t volume, int32_t ramp_us);
    void set_pan(recomp_context* ctx, uint32_t voice, uint8_t pan);

private:
    uint32_t synth_ = 0, config_ = 0, heap_ = 0, list_ = 0, count_ = 0, out_ = 0;
};

// Calls a game function from inside another (on the caller's console stack); words beyond
// the fourth go to the stack.
uint32_t nested_call(recomp_context* ctx, GameFunction f, std::initializer_list<uint32_t> words);

// Left or right channel of interleaved output, as doubles.
std::vector<double> channel(const std::vector<int16_t>& interleaved, int which, size_t from = 0, size_t to = SIZE_MAX);

}  // namespace synthkit
