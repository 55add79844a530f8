// Voice slots and the voice handler. The voice functions only leave requests in a slot; the
// handler, which the synthesiser runs on the audio thread, carries them out.
#include "audio/audio.h"
#include "audio/hooks.h"
#include "memory/prelude.h"
#include "libs/audio/audio.h"
#include "memory/memory.h"
#include "memory/records/libs.h"

namespace game {

using recomp::mem_s8;
using recomp::mem_u16;
using recomp::mem_u32;
using recomp::mem_u8;
using namespace audio_mgr;

namespace {

void log_event(uint8_t* rdram, const char* word, uint32_t s, uint32_t id, uint32_t value) {
    hooks::audio::music_log_event(rdram, word, s, id, value);
}

// Guards against stale handles. A slot number is reused once its voice stops or is stolen, but
// VoicePlay gives each new voice a higher id, so a caller still holding the old id no longer
// matches and its request is refused.
bool holds(uint8_t* rdram, uint32_t v, uint32_t id) { return mem_u8(rdram, v + mem::voice_slot::state) == 1 && mem_u32(rdram, v + mem::voice_slot::id) == id; }

// (slot, id, value) setters: store the value and leave the request.
void set_field(uint8_t* rdram, recomp_context* ctx, const char* word, uint32_t field, uint8_t request, bool halfword) {
    const uint32_t s = abi::a0(ctx) & 0xFFu, id = abi::a1(ctx), value = abi::a2(ctx);
    log_event(rdram, word, s, id, value);
    const uint32_t v = slot(rdram, s);
    if (!holds(rdram, v, id)) {
        abi::ret(ctx, 0);
        return;
    }
    // Pitch is a 16-bit field while volume and pan are single bytes, so a larger value loses its
    // high bits: a volume of 300 is stored as 44.
    if (halfword)
        mem_u16(rdram, v + field) = static_cast<uint16_t>(value);
    else
        mem_u8(rdram, v + field) = static_cast<uint8_t>(value);
    // The bit is added to those already waiting, so a change made before the handler has run keeps
    // the voice's pending start. The handler then does both in one pass.
    mem_u8(rdram, v + mem::voice_slot::requests) |= request;
    abi::ret(ctx, 1);
}

// pitch / output rate; 0 when not above 0; above the game's bound replaced by `replacement`.
float pitch_ratio(uint8_t* rdram, uint32_t v, uint32_t replacement) {
    // The result is relative to the output rate: a pitch of 22050 against an output rate of 44100
    // gives 0.5. `replacement` is an address, not a ratio, which lets a start and a later pitch
    // change fall back to different stored values.
    const float hz = static_cast<float>(mem_u16(rdram, v + mem::voice_slot::pitch));
    const float out = static_cast<float>(static_cast<int32_t>(mem_u32(rdram, mem::output_rate)));
    float ratio = hz / out;
    // Written as a negated test so that the NaN from 0 / 0 also becomes 0. A nonzero pitch over a
    // zero rate gives infinity, which the bound check below replaces.
    if (!(ratio > 0.0f)) ratio = 0.0f;
    if (ratio > recomp::load_f32(rdram, mem::pitch_bound)) ratio = recomp::load_f32(rdram, replacement);
    return ratio;
}

}  // namespace

// Claims a slot, fills it and leaves a start request for func_800900E4; no sound begins here.
// Returns 1 with the slot number and id written through the first two arguments. When every slot
// is taken and `steal` is 0 it returns 0 and leaves both outputs unwritten.
GAME_FUNC(VoicePlay) {
    hooks::audio::voice_play_begin(rdram, ctx);
    const uint32_t slot_out = abi::arg(rdram, ctx, 0), id_out = abi::arg(rdram, ctx, 1);
    const uint32_t wave = abi::arg(rdram, ctx, 2), offset = abi::arg(rdram, ctx, 3);
    const uint32_t word1 = abi::arg(rdram, ctx, 4), word2 = abi::arg(rdram, ctx, 5);
    const uint8_t byte = static_cast<uint8_t>(abi::arg(rdram, ctx, 6));
    const uint16_t pitch = static_cast<uint16_t>(abi::arg(rdram, ctx, 7));
    const uint8_t volume = static_cast<uint8_t>(abi::arg(rdram, ctx, 8));
    const uint8_t pan = static_cast<uint8_t>(abi::arg(rdram, ctx, 9));
    const uint8_t steal = static_cast<uint8_t>(abi::arg(rdram, ctx, 10));

    uint32_t index;
    uint8_t request;
    const uint8_t used = mem_u8(rdram, mem::voices_used);
    if (used < voice_count) {
        // The free list works as a stack: entries from voices_used upward name the free slots.
        // With 3 in use, entry 3 is taken and the count becomes 4. The next VoiceStop lowers the
        // count to 3 and writes its own slot into entry 3, so that slot is the next one handed
        // out.
        index = mem_u8(rdram, mem_u32(rdram, mem::free_voices) + used);
        mem_u8(rdram, mem::voices_used) = static_cast<uint8_t>(used + 1);
        request = mem::voice_slot::request_start;
    } else if (steal != 0) {
        // Ids count upward, so the lowest id among the active slots marks the voice that started
        // first. The slot passes straight from one voice to the other, which is why voices_used
        // and the free list stay as they are.
        index = 0;
        bool found = false;
        uint32_t oldest = 0;
        for (uint32_t i = 0; i < voice_count; i++) {
            const uint32_t v = slot(rdram, i);
            if (mem_u8(rdram, v + mem::voice_slot::state) != 1) continue;
            if (!found || mem_u32(rdram, v + mem::voice_slot::id) < oldest) {
                found = true;
                oldest = mem_u32(rdram, v + mem::voice_slot::id);
                index = i;
            }
        }
        // Both bits are needed: the handler tests stop before start, so the old sound ends and the
        // new one begins in the same pass.
        request = mem::voice_slot::request_stop | mem::voice_slot::request_start;
    } else {
        hooks::audio::voice_play_end(rdram, 0, 0, 0);
        abi::ret(ctx, 0);
        return;
    }
    const uint32_t id = mem_u32(rdram, mem::voice_ids) + 1;
    mem_u32(rdram, mem::voice_ids) = id;

    const uint32_t v = slot(rdram, index);
    mem_u8(rdram, v + mem::voice_slot::instrument_byte) = byte;
    mem_u32(rdram, v + mem::voice_slot::wave) = wave;
    mem_u32(rdram, v + mem::voice_slot::position) = offset;
    mem_u32(rdram, v + mem::voice_slot::instrument_word1) = word1;
    mem_u32(rdram, v + mem::voice_slot::instrument_word2) = word2;
    mem_u8(rdram, v + mem::voice_slot::volume) = volume;
    mem_u16(rdram, v + mem::voice_slot::pitch) = pitch;
    mem_u8(rdram, v + mem::voice_slot::pan) = pan;
    // Assigned rather than added, so changes still waiting for the slot's previous voice are not
    // applied to this one.
    mem_u8(rdram, v + mem::voice_slot::requests) = request;
    mem_u8(rdram, v + mem::voice_slot::state) = 1;
    mem_u32(rdram, v + mem::voice_slot::id) = id;
    mem_u8(rdram, v + mem::voice_slot::steal) = steal;
    mem_u8(rdram, slot_out) = static_cast<uint8_t>(index);
    mem_u32(rdram, id_out) = id;
    hooks::audio::voice_play_end(rdram, index, id, 1);
    abi::ret(ctx, 1);
}

GAME_FUNC(func_8008F968) { set_field(rdram, ctx, "pitch", mem::voice_slot::pitch, mem::voice_slot::request_pitch, true); }
GAME_FUNC(VoiceSetVolume) { set_field(rdram, ctx, "vol", mem::voice_slot::volume, mem::voice_slot::request_volume, false); }
GAME_FUNC(VoiceSetPan) { set_field(rdram, ctx, "pan", mem::voice_slot::pan, mem::voice_slot::request_pan, false); }

// Frees the slot at once but leaves silencing the sound to the handler. A wrong or outdated id
// returns 0 and changes nothing.
GAME_FUNC(VoiceStop) {
    const uint32_t s = abi::a0(ctx) & 0xFFu, id = abi::a1(ctx);
    hooks::audio::music_log_stop(rdram, s, id);
    const uint32_t v = slot(rdram, s);
    if (!holds(rdram, v, id)) {
        abi::ret(ctx, 0);
        return;
    }
    const uint8_t used = static_cast<uint8_t>(mem_u8(rdram, mem::voices_used) - 1);
    mem_u8(rdram, mem::voices_used) = used;
    mem_u8(rdram, mem_u32(rdram, mem::free_voices) + used) = static_cast<uint8_t>(s);
    // Replaces whatever was waiting, including a start, so a voice stopped before the handler has
    // run never begins to sound.
    mem_u8(rdram, v + mem::voice_slot::requests) = mem::voice_slot::request_stop;
    // With the state at 0, holds() refuses a second stop for the same id, which would otherwise
    // put the slot on the free list twice.
    mem_u8(rdram, v + mem::voice_slot::state) = 0;
    abi::ret(ctx, 1);
}

// These three readers take a slot number without an id, so the answer belongs to whichever voice
// has the slot now. The position is the offset given to VoicePlay until the handler replaces it
// with the decoder's progress.
GAME_FUNC(VoiceGetState) { abi::ret(ctx, mem_u8(rdram, slot(rdram, abi::a0(ctx)) + mem::voice_slot::state)); }
GAME_FUNC(func_8008FB64) { abi::ret(ctx, mem_u32(rdram, slot(rdram, abi::a0(ctx)) + mem::voice_slot::id)); }
GAME_FUNC(VoiceGetPosition) { abi::ret(ctx, mem_u32(rdram, slot(rdram, abi::a0(ctx)) + mem::voice_slot::position)); }

// For each slot, first copies the decoder's progress and retires a voice that has finished, then
// carries out the requests in a fixed order: stop, start, pitch, volume, pan. Later steps rely on
// that order, since a start must follow the stop of the voice it replaces.
GAME_FUNC(func_800900E4) {
    for (uint32_t i = 0; i < voice_count; i++) {
        const uint32_t v = slot(rdram, i);
        uint8_t requests = mem_u8(rdram, v + mem::voice_slot::requests);
        const uint32_t wave = mem_u32(rdram, v + mem::voice_slot::wave);
        const uint32_t pv = mem_u32(rdram, v + mem::voice_slot::pvoice);
        // A slot with a start pending is skipped because the decoder still describes the slot's
        // earlier sound. Reading it would overwrite the requested start offset and could retire
        // the new voice before it played. A zero pvoice means there is no decoder to read.
        if (mem_u8(rdram, v + mem::voice_slot::state) == 1 && (requests & mem::voice_slot::request_start) == 0 && pv != 0) {
            const uint32_t position = mem_u32(rdram, pv + mem::al_pvoice::decoder + mem::al_load_filter::sample);
            mem_u32(rdram, v + mem::voice_slot::position) = position;
            const uint8_t end_check = mem_u8(rdram, pv + mem::al_pvoice::decoder + mem::al_load_filter::loop_count_low);
            mem_u8(rdram, v + mem::voice_slot::instrument_byte) = end_check;
            // Reaching the end only finishes the voice when the low byte of the loop count is 0; a
            // voice with loops left carries on.
            if (end_check == 0 && position >= mem_u32(rdram, wave + mem::sound_wave::end)) {
                // The same return to the free list as in VoiceStop. The state set to 0 below keeps
                // a later VoiceStop with this id from returning the slot again.
                const uint8_t used = static_cast<uint8_t>(mem_u8(rdram, mem::voices_used) - 1);
                mem_u8(rdram, mem::voices_used) = used;
                mem_u8(rdram, mem_u32(rdram, mem::free_voices) + used) = static_cast<uint8_t>(i);
                // Drops pitch, volume and pan changes meant for the finished voice. The stop is
                // carried out just below, in this same pass.
                requests = mem::voice_slot::request_stop;
                mem_u8(rdram, v + mem::voice_slot::state) = 0;
                mem_u32(rdram, v + mem::voice_slot::position) = mem_u32(rdram, wave + mem::sound_wave::end);
            }
        }
        if (requests & mem::voice_slot::request_stop) {
            abi::call(alSynStopVoice, rdram, ctx, mem::synth, v);
            requests &= static_cast<uint8_t>(~mem::voice_slot::request_stop);
        }
        if (requests & mem::voice_slot::request_start) {
            const uint32_t t = v + mem::voice_slot::table;
            mem_u32(rdram, t + mem::al_wave_table::base) = mem_u32(rdram, wave + mem::sound_wave::data);
            mem_u32(rdram, t + mem::al_wave_table::len) = mem_u32(rdram, wave + mem::sound_wave::length);
            mem_u8(rdram, t + mem::al_wave_table::type) = (mem_u32(rdram, wave + mem::sound_wave::flags) & mem::sound_wave::flag_8bit) ? 2 : 1;
            const uint32_t loop = mem_u32(rdram, v + mem::voice_slot::loop);
            // The loop points are the two instrument words given to VoicePlay, and they have to be
            // in place before the voice is started with this table.
            mem_u32(rdram, loop + mem::al_adpcm_loop::start) = mem_u32(rdram, v + mem::voice_slot::instrument_word1);
            mem_u32(rdram, loop + mem::al_adpcm_loop::end) = mem_u32(rdram, v + mem::voice_slot::instrument_word2);
            // A slot taken from the free list carries no stop bit, and its earlier stop request
            // may have been overwritten by the new start. Stopping here covers that case; for a
            // stolen slot it repeats the stop above.
            abi::call(alSynStopVoice, rdram, ctx, mem::synth, v);
            const float ratio = pitch_ratio(rdram, v, mem::pitch_at_start);
            // Scales the volume byte up for the synthesiser: 127 becomes 8128 and 255 becomes
            // 16320. Pan is halved instead, so 0 to 255 becomes 0 to 127.
            const uint32_t volume = static_cast<uint32_t>(mem_u8(rdram, v + mem::voice_slot::volume)) * 64u;
            call_game(rdram, ctx, alSynStartVoiceParams,
                      {mem::synth, v, t, abi::float_bits(ratio), volume, static_cast<uint32_t>(mem_u8(rdram, v + mem::voice_slot::pan) >> 1), 0, 1000});
            requests &= static_cast<uint8_t>(~mem::voice_slot::request_start);
        }
        // Runs after the start, so a change requested while the start was waiting reaches the new
        // voice. Above the bound, it uses the pitch_on_change value rather than the one for
        // starts.
        if (requests & mem::voice_slot::request_pitch) {
            call_game(rdram, ctx, alSynSetPitch, {mem::synth, v, abi::float_bits(pitch_ratio(rdram, v, mem::pitch_on_change))});
            requests &= static_cast<uint8_t>(~mem::voice_slot::request_pitch);
        }
        if (requests & mem::voice_slot::request_volume) {
            call_game(rdram, ctx, alSynSetVol, {mem::synth, v, static_cast<uint32_t>(mem_u8(rdram, v + mem::voice_slot::volume)) * 64u, 1000});
            requests &= static_cast<uint8_t>(~mem::voice_slot::request_volume);
        }
        if (requests & mem::voice_slot::request_pan) {
            call_game(rdram, ctx, alSynSetPan, {mem::synth, v, static_cast<uint32_t>(mem_u8(rdram, v + mem::voice_slot::pan) >> 1)});
            requests &= static_cast<uint8_t>(~mem::voice_slot::request_pan);
        }
        mem_u8(rdram, v + mem::voice_slot::requests) = requests;
    }
    // In the console's audio library, a handler returns the number of microseconds until it is to
    // be called again.
    abi::ret(ctx, 1000);
}

}  // namespace game
