#pragma once
// Audio fixtures shared by the microcode tests, the synthesis library tests and the audio
// benchmark. What it offers:
//   plant_ucode_data   the microcode data segment (handler table and lane constants)
//   run_list           one audio task on a list of commands, through rsp::run_audio_task
//   dmem access        typed reads and writes of the signal processor's data memory
//   audio_alloc        bump allocation below 8 MiB (the microcode sees 24-bit addresses)
//   plant_synth_data   the synthesis library's game data (pan table, doubles, presets)
//   adpcm_encode       an ADPCM encoder for test sounds (adpcm_encoder.cpp)
//   write_wav, tone    WAV files and tone analysis (wav.cpp)
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace audiokit {

inline constexpr uint32_t ucode_data_address = 0x80010000u;
inline constexpr uint32_t task_address = 0x80011000u;
inline constexpr uint32_t list_address = 0x80020000u;  // lists up to 0x80080000
inline constexpr uint32_t area_base = 0x80100000u;
inline constexpr uint32_t area_end = 0x80800000u;

enum class ResampleTable {
    pass,   // every entry (0, 0x7FFF, 0, 0): each output is its second tap
    cubic,  // a cubic interpolation table
};

// Lane constants the tests choose (the rest are fixed by the microcode's schedule).
struct UcodeValues {
    int16_t output_scale = 0x20;      // S
    int16_t residual_weight = 0x800;  // W
    int16_t unity_gain = 0x7FFF;      // K
    ResampleTable table = ResampleTable::cubic;
};

// Writes the microcode data segment at ucode_data_address: the handler table binding opcodes
// 0-15 to their handlers, the ADPCM masks and multipliers, the resampler's lane constants and
// coefficient table, the envelope unit multipliers.
void plant_ucode_data(const UcodeValues& v = {});
// Overwrites one 16-bit entry of the planted segment (handler table slot = 0x10 + 2 * opcode).
void set_ucode_half(uint32_t offset, uint16_t value);

using Command = std::pair<uint32_t, uint32_t>;
// Writes the list at `list` and runs one audio task on it; returns aspMain's result.
int32_t run_list(const std::vector<Command>& cmds, uint32_t list = list_address);
// Runs a task on `size` bytes at `list` as they are.
int32_t run_raw(uint32_t list, int32_t size);

// Signal-processor data memory, big-endian values.
uint8_t dmem_b(uint32_t a);
int16_t dmem_h(uint32_t a);
uint32_t dmem_w(uint32_t a);
void dmem_sb(uint32_t a, uint8_t v);
void dmem_sh(uint32_t a, int16_t v);
// Samples of the sample area (offsets relative to 0x5C0).
std::vector<int16_t> sample_area(uint32_t offset, uint32_t n);
// Data-memory content for the next run: the runner fills 0x000-0xF7F from the microcode data,
// so these write into the planted segment.
void set_sample_area(uint32_t offset, const std::vector<int16_t>& v);
void plant_dmem_h(uint32_t a, int16_t v);
void plant_dmem_b(uint32_t a, uint8_t v);

// Bump allocation in [area_base, area_end), zeroed.
uint32_t audio_alloc(uint32_t size, uint32_t align = 16);
void audio_reset();
// Samples in console memory.
void write_samples(uint32_t address, const std::vector<int16_t>& v);
std::vector<int16_t> read_samples(uint32_t address, uint32_t n);

// Game data of the synthesis library the tests choose: a falling cosine pan table, the
// time, rate and effect constants, and effect preset `kind` (1-5, 7+) when given.
void plant_synth_data();
// Writes a preset table (count, length, then 8 words per section) for effect kind `kind`.
struct Section {
    int32_t input, output, fbcoef, ffcoef, gain, chorus_rate, chorus_depth, lowpass;
};
uint32_t preset_address(int kind);
void plant_preset(int kind, int32_t length, const std::vector<Section>& sections);

// ADPCM: a one-predictor, order-2 codebook for a tone whose phase advances `omega`
// radians per sample, and an encoder that picks every nibble by decoding exactly as the
// microcode does with the given lane constants.
std::vector<int16_t> tone_codebook(double omega);
// `decoded`, when given, receives the samples the frames decode to.
std::vector<uint8_t> adpcm_encode(const std::vector<int16_t>& pcm, const std::vector<int16_t>& book,
                                  const UcodeValues& v = {}, std::vector<int16_t>* decoded = nullptr);

// 16-bit stereo WAV.
void write_wav(const std::string& path, const std::vector<int16_t>& interleaved, int rate);
// Frequency of a tone by counting rising zero crossings.
double zero_crossing_frequency(const std::vector<double>& x, int rate);
// Magnitude of the DFT of x at `freq` (normalised to the amplitude of a sine).
double dft_amplitude(const std::vector<double>& x, double freq, int rate);
// Largest change between neighbouring samples.
double max_step(const std::vector<double>& x);
double rms(const std::vector<double>& x);

}  // namespace audiokit
