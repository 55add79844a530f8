// Virtual and physical voices, voice stealing and the event functions.
#include "audio.h"
#include "call.h"

namespace game {

using namespace audio;

namespace {

// Queues an event of `type` on the voice's physical voice; `fill` writes the fields.
template <typename Fill>
void queue_event(uint8_t* rdram, recomp_context* ctx, uint32_t synth, uint32_t voice, int16_t type, Fill fill) {
    const uint32_t pv = mem_u32(rdram, voice + 0x08);
    if (pv == 0) return;
    const uint32_t e = abi::call(__allocParam, rdram, ctx);
    if (e == 0) return;
    mem_u32(rdram, e + 0x00) = 0;
    mem_s16(rdram, e + 0x08) = type;
    fill(e);
    mem_u32(rdram, e + 0x04) = mem_u32(rdram, synth + kParamSamples) + mem_u32(rdram, pv + 0xD8);
    set_param(rdram, ctx, mem_u32(rdram, pv + 0x0C), param::add_event, e);
}

// Moves the first voice of the list headed at `from` after the head `to`.
uint32_t move_first(uint8_t* rdram, recomp_context* ctx, uint32_t from, uint32_t to) {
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
    for (uint32_t list : {kReleased, kFree}) {
        if (const uint32_t v = move_first(rdram, ctx, s + list, s + kAllocated)) {
            mem_u32(rdram, out) = v;
            abi::ret(ctx, 0);
            return;
        }
    }
    int32_t threshold = priority;
    uint32_t chosen = 0;
    for (uint32_t v = mem_u32(rdram, s + kAllocated); v != 0; v = mem_u32(rdram, v)) {
        const uint32_t vv = mem_u32(rdram, v + 0x08);
        if (vv == 0) continue;
        const int16_t p = mem_s16(rdram, vv + 0x16);
        if (p <= threshold && mem_s32(rdram, v + 0xD8) == 0) {
            chosen = v;
            threshold = p;
        }
    }
    if (chosen) mem_u32(rdram, out) = chosen;
    abi::ret(ctx, chosen ? 1 : 0);
}

// (synthesiser, virtual voice, configuration) -> 1 when a physical voice was bound
GAME_FUNC(alSynAllocVoice) {
    const uint32_t s = abi::arg(rdram, ctx, 0), voice = abi::arg(rdram, ctx, 1), config = abi::arg(rdram, ctx, 2);
    const int16_t priority = mem_s16(rdram, config + 0x00);
    mem_s16(rdram, voice + 0x16) = priority;
    mem_u16(rdram, voice + 0x18) = mem_u16(rdram, config + 0x02);
    mem_s16(rdram, voice + 0x1A) = mem_u8(rdram, config + 0x04);
    mem_u32(rdram, voice + 0x08) = 0;
    mem_u32(rdram, voice + 0x0C) = 0;
    mem_s16(rdram, voice + 0x14) = 0;

    StackFrame frame(ctx, 0x30);
    const uint32_t pv_var = frame.base() + 0x18;
    mem_u32(rdram, pv_var) = 0;
    const uint32_t stolen = abi::call(_allocPVoice, rdram, ctx, s, pv_var, static_cast<uint32_t>(priority));
    const uint32_t pv = mem_u32(rdram, pv_var);
    if (pv == 0) {
        abi::ret(ctx, 0);
        return;
    }
    if (stolen == 1) {
        mem_s32(rdram, pv + 0xD8) = 512;
        const uint32_t old = mem_u32(rdram, pv + 0x08);
        if (old) mem_u32(rdram, old + 0x08) = 0;
        const uint32_t ctrl = mem_u32(rdram, pv + 0x0C);
        const int32_t now = mem_s32(rdram, s + kParamSamples);
        if (const uint32_t e = abi::call(__allocParam, rdram, ctx)) {
            mem_s32(rdram, e + 0x04) = now;
            mem_s16(rdram, e + 0x08) = 11;
            mem_s32(rdram, e + 0x0C) = 0;
            mem_s32(rdram, e + 0x10) = 512 - 64;
            set_param(rdram, ctx, ctrl, param::add_event, e);
        }
        if (const uint32_t e = abi::call(__allocParam, rdram, ctx)) {
            mem_s32(rdram, e + 0x04) = now + 512;
            mem_s16(rdram, e + 0x08) = 15;
            set_param(rdram, ctx, ctrl, param::add_event, e);
        }
    }
    mem_u32(rdram, pv + 0x08) = voice;
    mem_u32(rdram, voice + 0x08) = pv;
    abi::ret(ctx, 1);
}

// (synthesiser, voice, wave table, f32 pitch; stack: volume, pan, effect mix, t)
GAME_FUNC(alSynStartVoiceParams) {
    const uint32_t s = abi::arg(rdram, ctx, 0), voice = abi::arg(rdram, ctx, 1), table = abi::arg(rdram, ctx, 2);
    const uint32_t pitch = abi::arg(rdram, ctx, 3);
    const int16_t volume = static_cast<int16_t>(abi::arg(rdram, ctx, 4));
    const uint8_t pan = static_cast<uint8_t>(abi::arg(rdram, ctx, 5));
    uint8_t mix = static_cast<uint8_t>(abi::arg(rdram, ctx, 6));
    const uint32_t t = abi::arg(rdram, ctx, 7);
    if (mix & 0x80) mix = 127;
    queue_event(rdram, ctx, s, voice, 13, [&](uint32_t e) {
        mem_s16(rdram, e + 0x0A) = mem_s16(rdram, voice + 0x1A);
        mem_u32(rdram, e + 0x0C) = pitch;
        mem_s16(rdram, e + 0x10) = volume;
        mem_u8(rdram, e + 0x12) = pan;
        mem_u8(rdram, e + 0x13) = mix;
        mem_u32(rdram, e + 0x14) = abi::call(_timeToSamples, rdram, ctx, s, t);
        mem_u32(rdram, e + 0x18) = table;
    });
}

GAME_FUNC(alSynStopVoice) {
    const uint32_t s = abi::arg(rdram, ctx, 0), voice = abi::arg(rdram, ctx, 1);
    queue_event(rdram, ctx, s, voice, 15, [](uint32_t) {});
}

// (synthesiser, voice, f32 pitch in the third integer argument register)
GAME_FUNC(alSynSetPitch) {
    const uint32_t s = abi::arg(rdram, ctx, 0), voice = abi::arg(rdram, ctx, 1), pitch = abi::arg(rdram, ctx, 2);
    queue_event(rdram, ctx, s, voice, 7, [&](uint32_t e) { mem_u32(rdram, e + 0x0C) = pitch; });
}

// (synthesiser, voice, volume, t)
GAME_FUNC(alSynSetVol) {
    const uint32_t s = abi::arg(rdram, ctx, 0), voice = abi::arg(rdram, ctx, 1);
    const int16_t volume = static_cast<int16_t>(abi::arg(rdram, ctx, 2));
    const uint32_t t = abi::arg(rdram, ctx, 3);
    queue_event(rdram, ctx, s, voice, 11, [&](uint32_t e) {
        mem_s32(rdram, e + 0x0C) = volume;
        mem_u32(rdram, e + 0x10) = abi::call(_timeToSamples, rdram, ctx, s, t);
    });
}

GAME_FUNC(alSynSetPan) {
    const uint32_t s = abi::arg(rdram, ctx, 0), voice = abi::arg(rdram, ctx, 1), pan = abi::arg(rdram, ctx, 2) & 0xFF;
    queue_event(rdram, ctx, s, voice, 12, [&](uint32_t e) { mem_u32(rdram, e + 0x0C) = pan; });
}

GAME_FUNC(_freePVoice) {
    const uint32_t s = abi::arg(rdram, ctx, 0), pv = abi::arg(rdram, ctx, 1);
    abi::call(alUnlink, rdram, ctx, pv);
    abi::call(alLink, rdram, ctx, pv, s + kReleased);
}

GAME_FUNC(_collectPVoices) {
    const uint32_t s = abi::arg(rdram, ctx, 0);
    while (move_first(rdram, ctx, s + kReleased, s + kFree) != 0) {
    }
}

}  // namespace game
