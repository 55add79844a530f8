/*
 * Answers the game's audio-interface calls by passing the rate and the sample buffers on to host
 * callbacks. The last requested rate is shared in an atomic: audio_preinit sets it to 48000, a
 * frequency call replaces it, and the length query takes its reserve from it. A callback that is
 * not set is skipped, and the game still gets an answer.
 */
#include "consoleos/audio_interface.h"

#include <atomic>

#include "recomp/float_conv.h"
#include "recomp/memory.h"

namespace consoleos {
namespace {
recomp::AudioCallbacks g_audio;
std::atomic<uint32_t> g_sample_rate{48000};
// How much of one retrace's worth of sound the queued length keeps in reserve.
constexpr float buffering_factor = 0.5f;
}  // namespace

void set_audio_callbacks(const recomp::AudioCallbacks& callbacks) { g_audio = callbacks; }

void audio_preinit() {
    if (g_audio.set_frequency) g_audio.set_frequency(48000);
    g_sample_rate.store(48000);
}

uint32_t sample_rate() { return g_sample_rate.load(); }

}  // namespace consoleos

namespace game {
using namespace consoleos;

GAME_FUNC(osAiSetFrequency_recomp) {
    const uint32_t rate = static_cast<uint32_t>(ctx->gpr[reg::a0]);
    if (g_audio.set_frequency) g_audio.set_frequency(rate);
    g_sample_rate.store(rate);
    ctx->gpr[reg::v0] = rate;
}

GAME_FUNC(osAiSetNextBuffer_recomp) {
    const uint32_t address = static_cast<uint32_t>(ctx->gpr[reg::a0]);
    const uint32_t size = static_cast<uint32_t>(ctx->gpr[reg::a1]);
    const uint32_t samples = size / 2;
    // A buffer that does not lie inside usable console memory is dropped, never read.
    const uint64_t offset = static_cast<uint32_t>(address - recomp::rdram_base_address);
    // The sum is taken in 64 bits, so a huge size cannot wrap round and pass the limit.
    const bool inside = address >= recomp::rdram_base_address && offset + size <= recomp::rdram_usable_size;
    if (samples >= 1 && g_audio.queue_samples && inside)
        g_audio.queue_samples(reinterpret_cast<int16_t*>(rdram + offset), samples);
    ctx->gpr[reg::v0] = 0;
}

GAME_FUNC(osAiGetLength_recomp) {
    const uint32_t queued = g_audio.get_frames_remaining ? g_audio.get_frames_remaining() * 4 : 100;
    const float per_retrace = static_cast<float>(g_sample_rate.load() / 60);
    const float factor = buffering_factor * 2.0f;
    // At 48000 the reserve is 800 * 1.0 = 800, so 1000 queued frames (4000) are answered as 3200.
    // Less than the reserve reads as 0 instead of wrapping.
    const uint32_t offset = static_cast<uint32_t>(recomp::trunc_w_s(per_retrace * factor));
    ctx->gpr[reg::v0] = queued < offset ? 0 : queued - offset;
}

}  // namespace game
