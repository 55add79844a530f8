// Virtual and physical voices, voice stealing and the event functions.
#include "audio.h"
#include "call.h"

namespace game {

using namespace audio;

namespace {

// Queues an event of `type` on the voice's physical voice; `fill` writes the fields.
template <typename Fill>
void queue_event(uint8_t* rdram, recomp_context* ctx, uint32_t synth, uint32_t voice, int16_t type, Fill fill) {
    // Without a physical voice, because none was granted or it was stolen since, the request is
    // dropped and no event is allocated.
    const uint32_t pv = mem_u32(rdram, voice + mem::al_voice::pvoice);
    if (pv == 0) return;
    // When no event can be had the change is lost silently: `fill` is not run and the caller gets
    // no error.
    const uint32_t e = abi::call(__allocParam, rdram, ctx);
    if (e == 0) return;
    mem_u32(rdram, e + mem::al_param::next) = 0;
    mem_s16(rdram, e + mem::al_param::type) = type;
    fill(e);
    // The time stamp is taken after `fill`, which may itself make console calls. The offset holds
    // back events for a voice that was just stolen: with param_samples at 1000 and an offset of
    // 512 the event is due at 1512, the very sample at which the previous sound is stopped.
    mem_u32(rdram, e + mem::al_param::delta) =
        mem_u32(rdram, synth + syn::param_samples) + mem_u32(rdram, pv + mem::al_pvoice::offset);
    set_param(rdram, ctx, mem_u32(rdram, pv + mem::al_pvoice::channel), param::add_event, e);
}

// Moves the first voice of the list headed at `from` after the head `to`.
uint32_t move_first(uint8_t* rdram, recomp_context* ctx, uint32_t from, uint32_t to) {
    // The first word of a head, as of a node, is the link to the next node, so 0 means an empty
    // list.
    const uint32_t v = mem_u32(rdram, from);
    if (v == 0) return 0;
    abi::call(alUnlink, rdram, ctx, v);
    abi::call(alLink, rdram, ctx, v, to);
    return v;
}

}  // namespace

// (synthesiser, address of a physical-voice pointer, priority) -> 1 when the voice found
// must be taken from another virtual voice
GAME_FUNC(_allocPVoice) {
    const uint32_t s = abi::arg(rdram, ctx, 0), out = abi::arg(rdram, ctx, 1);
    const int16_t priority = static_cast<int16_t>(abi::arg(rdram, ctx, 2));
    // Voices nobody uses come first, released ones before free ones. Returning 0 tells the caller
    // that there is no old sound to fade out.
    for (uint32_t list : {syn::released_list, syn::free_list}) {
        if (const uint32_t v = move_first(rdram, ctx, s + list, s + syn::allocated_list)) {
            mem_u32(rdram, out) = v;
            abi::ret(ctx, 0);
            return;
        }
    }
    // The threshold starts at the caller's priority and drops to that of each candidate taken, so
    // the search ends on the lowest. Equal values pass too: for priority 5 and voices of 7, 4 and
    // 4 in list order, the second 4 is chosen.
    int32_t threshold = priority;
    uint32_t chosen = 0;
    for (uint32_t v = mem_u32(rdram, s + syn::allocated_list); v != 0; v = mem_u32(rdram, v)) {
        const uint32_t vv = mem_u32(rdram, v + mem::al_pvoice::vvoice);
        // The priority is kept in the virtual voice, so a physical voice without one cannot be
        // compared.
        if (vv == 0) continue;
        const int16_t p = mem_s16(rdram, vv + mem::al_voice::priority);
        // A non-zero offset marks a voice still set to 512 by an earlier steal, which is not taken
        // again.
        if (p <= threshold && mem_s32(rdram, v + mem::al_pvoice::offset) == 0) {
            chosen = v;
            threshold = p;
        }
    }
    // On failure the output word is left untouched and the result is 0, as for an unused voice.
    // The caller must therefore clear the word first and test it afterwards.
    if (chosen) mem_u32(rdram, out) = chosen;
    abi::ret(ctx, chosen ? 1 : 0);
}

// (synthesiser, virtual voice, configuration) -> 1 when a physical voice was bound
GAME_FUNC(alSynAllocVoice) {
    const uint32_t s = abi::arg(rdram, ctx, 0), voice = abi::arg(rdram, ctx, 1), config = abi::arg(rdram, ctx, 2);
    const int16_t priority = mem_s16(rdram, config + mem::al_voice_config::priority);
    // Kept in the voice because later calls of _allocPVoice compare against it there.
    mem_s16(rdram, voice + mem::al_voice::priority) = priority;
    mem_u16(rdram, voice + mem::al_voice::fx_bus) = mem_u16(rdram, config + mem::al_voice_config::fx_bus);
    mem_s16(rdram, voice + mem::al_voice::unity) = mem_u8(rdram, config + mem::al_voice_config::unity);
    // Cleared before the search, so that after a failure the voice is unbound and its events are
    // ignored by queue_event.
    mem_u32(rdram, voice + mem::al_voice::pvoice) = 0;
    mem_u32(rdram, voice + mem::al_voice::node) = 0;
    mem_s16(rdram, voice + mem::al_voice::state) = 0;

    StackFrame frame(ctx, 0x30);
    // The pointer is returned through console memory, so its variable needs a console stack
    // address and not a native one.
    const uint32_t pv_var = frame.base() + 0x18;
    mem_u32(rdram, pv_var) = 0;
    const uint32_t stolen = abi::call(_allocPVoice, rdram, ctx, s, pv_var, static_cast<uint32_t>(priority));
    const uint32_t pv = mem_u32(rdram, pv_var);
    if (pv == 0) {
        abi::ret(ctx, 0);
        return;
    }
    if (stolen == 1) {
        // Delays the new owner's events by 512 samples, leaving that time for the old sound to
        // fade and stop.
        mem_s32(rdram, pv + mem::al_pvoice::offset) = 512;
        const uint32_t old = mem_u32(rdram, pv + mem::al_pvoice::vvoice);
        // Cuts off the previous owner, whose later events would otherwise reach the new owner's
        // sound.
        if (old) mem_u32(rdram, old + mem::al_voice::pvoice) = 0;
        const uint32_t ctrl = mem_u32(rdram, pv + mem::al_pvoice::channel);
        const int32_t now = mem_s32(rdram, s + syn::param_samples);
        // Both events are built by hand, since queue_event would add the offset just set. The
        // volume falls to 0 over 448 samples from now and the stop follows at 512, which leaves 64
        // silent samples between them. Each is skipped separately if its allocation fails.
        if (const uint32_t e = abi::call(__allocParam, rdram, ctx)) {
            mem_s32(rdram, e + mem::al_param::delta) = now;
            mem_s16(rdram, e + mem::al_param::type) = mem::al_param::type_volume;
            mem_s32(rdram, e + mem::al_param::data) = 0;
            mem_s32(rdram, e + mem::al_param::more_data) = 512 - 64;
            set_param(rdram, ctx, ctrl, param::add_event, e);
        }
        if (const uint32_t e = abi::call(__allocParam, rdram, ctx)) {
            mem_s32(rdram, e + mem::al_param::delta) = now + 512;
            mem_s16(rdram, e + mem::al_param::type) = mem::al_param::type_stop;
            set_param(rdram, ctx, ctrl, param::add_event, e);
        }
    }
    // Bound in both directions, and only after the old owner was detached: were that owner this
    // same voice, the reverse order would erase the new link.
    mem_u32(rdram, pv + mem::al_pvoice::vvoice) = voice;
    mem_u32(rdram, voice + mem::al_voice::pvoice) = pv;
    abi::ret(ctx, 1);
}

// (synthesiser, voice, wave table, f32 pitch; stack: volume, pan, effect mix, t)
GAME_FUNC(alSynStartVoiceParams) {
    const uint32_t s = abi::arg(rdram, ctx, 0), voice = abi::arg(rdram, ctx, 1), table = abi::arg(rdram, ctx, 2);
    // The pitch stays a raw 32-bit pattern all the way into the event, with no float conversion.
    const uint32_t pitch = abi::arg(rdram, ctx, 3);
    const int16_t volume = static_cast<int16_t>(abi::arg(rdram, ctx, 4));
    const uint8_t pan = static_cast<uint8_t>(abi::arg(rdram, ctx, 5));
    uint8_t mix = static_cast<uint8_t>(abi::arg(rdram, ctx, 6));
    const uint32_t t = abi::arg(rdram, ctx, 7);
    // Mixes of 128 to 255 are held at 127, so bit 7 is never set in the event.
    if (mix & 0x80) mix = 127;
    queue_event(rdram, ctx, s, voice, mem::al_param::type_start_params, [&](uint32_t e) {
        mem_s16(rdram, e + mem::al_param::unity) = mem_s16(rdram, voice + mem::al_voice::unity);
        mem_u32(rdram, e + mem::al_param::pitch) = pitch;
        mem_s16(rdram, e + mem::al_param::volume) = volume;
        mem_u8(rdram, e + mem::al_param::pan) = pan;
        mem_u8(rdram, e + mem::al_param::fx_mix) = mix;
        // Converted only once an event has been granted. `s` and `t` were copied out earlier
        // because console calls reuse the argument registers.
        mem_u32(rdram, e + mem::al_param::ramp) = abi::call(_timeToSamples, rdram, ctx, s, t);
        mem_u32(rdram, e + mem::al_param::wave) = table;
    });
}

// Needs no field beyond the type. The voice keeps its physical voice; only the sound is told to
// stop.
GAME_FUNC(alSynStopVoice) {
    const uint32_t s = abi::arg(rdram, ctx, 0), voice = abi::arg(rdram, ctx, 1);
    queue_event(rdram, ctx, s, voice, mem::al_param::type_stop, [](uint32_t) {});
}

// (synthesiser, voice, f32 pitch in the third integer argument register)
GAME_FUNC(alSynSetPitch) {
    const uint32_t s = abi::arg(rdram, ctx, 0), voice = abi::arg(rdram, ctx, 1), pitch = abi::arg(rdram, ctx, 2);
    queue_event(rdram, ctx, s, voice, mem::al_param::type_pitch,
                [&](uint32_t e) { mem_u32(rdram, e + mem::al_param::data) = pitch; });
}

// (synthesiser, voice, volume, t)
GAME_FUNC(alSynSetVol) {
    const uint32_t s = abi::arg(rdram, ctx, 0), voice = abi::arg(rdram, ctx, 1);
    const int16_t volume = static_cast<int16_t>(abi::arg(rdram, ctx, 2));
    const uint32_t t = abi::arg(rdram, ctx, 3);
    queue_event(rdram, ctx, s, voice, mem::al_param::type_volume, [&](uint32_t e) {
        // The volume was cut to 16 bits and is sign-extended here to fill the 32-bit data word.
        mem_s32(rdram, e + mem::al_param::data) = volume;
        mem_u32(rdram, e + mem::al_param::more_data) = abi::call(_timeToSamples, rdram, ctx, s, t);
    });
}

GAME_FUNC(alSynSetPan) {
    const uint32_t s = abi::arg(rdram, ctx, 0), voice = abi::arg(rdram, ctx, 1), pan = abi::arg(rdram, ctx, 2) & 0xFF;
    queue_event(rdram, ctx, s, voice, mem::al_param::type_pan,
                [&](uint32_t e) { mem_u32(rdram, e + mem::al_param::data) = pan; });
}

// Changes only the list the voice is in, not its link to a virtual voice. From the released list
// _allocPVoice can hand it out again at once, ahead of the free ones.
GAME_FUNC(_freePVoice) {
    const uint32_t s = abi::arg(rdram, ctx, 0), pv = abi::arg(rdram, ctx, 1);
    abi::call(alUnlink, rdram, ctx, pv);
    abi::call(alLink, rdram, ctx, pv, s + syn::released_list);
}

// Ends because each pass takes one voice off the released list.
GAME_FUNC(_collectPVoices) {
    const uint32_t s = abi::arg(rdram, ctx, 0);
    while (move_first(rdram, ctx, s + syn::released_list, s + syn::free_list) != 0) {
    }
}

}  // namespace game
