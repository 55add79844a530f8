#include "audio_fixture.h"

#include <cmath>
#include <cstring>

#include "audio/os_calls.h"
#include "function_table.h"
#include "heap/heap.h"
#include "recomp/sections.h"
#include "memory/memory.h"

namespace audiotest {
namespace {

Interface g_ai;

void ai_set_frequency(uint8_t*, recomp_context* ctx) { recomp::set_gpr32(ctx, reg::v0, static_cast<uint32_t>(ctx->gpr[reg::a0])); }
void ai_get_length(uint8_t*, recomp_context* ctx) { recomp::set_gpr32(ctx, reg::v0, g_ai.queued_bytes); }
void ai_set_next_buffer(uint8_t*, recomp_context* ctx) {
    const uint32_t address = static_cast<uint32_t>(ctx->gpr[reg::a0]), bytes = static_cast<uint32_t>(ctx->gpr[reg::a1]);
    const auto samples = audiokit::read_samples(address, bytes / 2);
    g_ai.played.insert(g_ai.played.end(), samples.begin(), samples.end());
    g_ai.handed_bytes.push_back(bytes);
    if (g_ai.queues) g_ai.queued_bytes += bytes;
    recomp::set_gpr32(ctx, reg::v0, 0);
}

void register_once() {
    static bool done = false;
    if (done) return;
    done = true;
    recomp::register_code_sections(game::code_section(), 1, game::total_section_count);
    recomp::clear_function_map();
    recomp::load_code_sections(game::code_rom_offset, game::mem::game_code_start, game::code_size);
}

}  // namespace

Interface& ai() { return g_ai; }

void plant_audio_data() {
    audiokit::audio_reset();
    audiokit::plant_ucode_data();
    // The task names the game's own microcode data: the same segment there.
    for (uint32_t i = 0; i < 0xF80; i += 4) kit::w32(game::mem::ucode_data + i, kit::r32(audiokit::ucode_data_address + i));
    audiokit::plant_synth_data();
    // The effect the manager asks for (kind 1): one silent section.
    audiokit::plant_preset(1, 2048, {{0, 1024, 0, 0, 0, 0, 0, 0}});
    kit::w32(0x800E4E70u, 0);
    kit::w32(game::mem::tv_type, 1);
    float bound = 1.25f, at_start = 1.125f, on_change = 1.0625f;
    uint32_t w;
    std::memcpy(&w, &bound, 4);
    kit::w32(game::mem::pitch_bound, w);
    std::memcpy(&w, &at_start, 4);
    kit::w32(game::mem::pitch_at_start, w);
    std::memcpy(&w, &on_change, 4);
    kit::w32(game::mem::pitch_on_change, w);
    for (uint32_t i = 0; i < 4; i++) kit::w32(game::mem::pitch_table + 4 * i, 0);
    const uint32_t heap = audiokit::audio_alloc(0x100000);
    kit::call(game::HeapInit, heap, 0x100000u);
}

void AudioTest::SetUp() {
    kit::RdramTest::SetUp();
    register_once();
    g_ai = {};
    plant_audio_data();
    doubles_.at(game::fn::osAiSetFrequency_recomp, ai_set_frequency);
    doubles_.at(game::fn::osAiGetLength_recomp, ai_get_length);
    doubles_.at(game::fn::osAiSetNextBuffer_recomp, ai_set_next_buffer);
}

void AudioTest::init_manager() {
    kit::w16(game::mem::rate, static_cast<uint16_t>(kRate));
    kit::call(game::AudioInit);
}

void AudioTest::init_sequencer() { kit::call(game::SoundSeqInit); }

uint32_t sine_wave(uint32_t period, uint32_t periods, int16_t amplitude) {
    const uint32_t n = period * periods;
    std::vector<int16_t> v(n);
    for (uint32_t i = 0; i < n; i++) v[i] = static_cast<int16_t>(std::lround(amplitude * std::sin(2 * M_PI * i / period)));
    const uint32_t base = audiokit::audio_alloc(2 * n + 16);
    audiokit::write_samples(base, v);
    const uint32_t record = audiokit::audio_alloc(16);
    kit::w32(record + 0x00, 0);
    kit::w32(record + 0x04, 2 * n);
    kit::w32(record + 0x08, 0xFFFFFFFFu);  // the handler never finds its end: the tests stop voices
    kit::w32(record + 0x0C, base);
    return record;
}

uint32_t voice_play(uint32_t wave, uint16_t pitch, uint8_t volume, uint8_t pan, uint8_t steal, uint32_t* slot, uint32_t* id) {
    const uint32_t out = kit::alloc(8);
    kit::w8(out, 0xEE);
    kit::w32(out + 4, 0xEEEEEEEEu);
    const uint32_t r = kit::call(game::VoicePlay, out, out + 4, wave, 0u, 0u, 0u, 0u, static_cast<uint32_t>(pitch),
                                 static_cast<uint32_t>(volume), static_cast<uint32_t>(pan), static_cast<uint32_t>(steal)).u32();
    if (slot) *slot = kit::r8(out);
    if (id) *id = kit::r32(out + 4);
    return r;
}

uint32_t melody_definition() {
    // The instrument: a 16-bit sine of 100 samples per period, 2 s long; at the output rate
    // a pitch of 44100 plays it at 441 Hz.
    const uint32_t wave = sine_wave(100, 882, 12000);
    const uint32_t instruments = kit::alloc(16, 16);
    kit::w32(instruments + 0x00, wave);
    kit::w32(game::mem::pitch_table + 8, 3);  // pitch words with shift 2 add 3
    // Tempo 25: a step every 100 ticks (100 ms). Note 1 left at 441 Hz; after 500 ms note 2
    // right at 330.75 Hz ((8268 << 2) + 3 = 33075); after 1 s the same voice drops to
    // 220.5 Hz at half the volume; after 1.5 s it stops.
    const std::vector<uint8_t> stream = {
        0x7B, 0x11, 0xAB, 255, 0, 0, 0x40, 25,  // pitch 0x8000|11025, volume, pan 0, instrument 0, tempo, start
        0x82,                                   // wait: steps 2-4
        0x52, 0x4C, 0xA0, 255,                  // pitch 0x8000|8268, pan 255, start
        0x82,
        0x60, 0x11, 0x6B, 64,                   // pitch 0x4000|11025 and volume 64 on the playing voice
        0x82,
        0x01, 0x80,                             // stop the voice
    };
    const uint32_t bytes = kit::alloc(static_cast<uint32_t>(stream.size()), 8);
    for (size_t i = 0; i < stream.size(); i++) kit::w8(bytes + static_cast<uint32_t>(i), stream[i]);
    const uint32_t def = kit::alloc(0x18, 8);
    kit::w32(def + game::mem::sound_def::tracks, 1);
    kit::w32(def + game::mem::sound_def::length, static_cast<uint32_t>(stream.size()));
    kit::w32(def + game::mem::sound_def::instruments, instruments);
    kit::w32(def + game::mem::sound_def::stream, bytes);
    return def;
}

}  // namespace audiotest
