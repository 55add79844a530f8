// The resampler: changes a voice's samples to the output rate by its pitch ratio.
#include "audio.h"
#include "call.h"
#include "recomp/float_conv.h"
#include "memory/memory.h"

namespace game {

using namespace audio;

namespace rs = mem::al_resampler;

// (resampler, heap)
GAME_FUNC(alResampleNew) {
    const uint32_t r = abi::arg(rdram, ctx, 0), heap = abi::arg(rdram, ctx, 1);
    // Registers the pull and parameter functions first; the ratio of 1 and the zero fraction below
    // hold until a pitch is set.
    abi::call(alFilterNew, rdram, ctx, r, fn::alResamplePull, fn::alResampleParam, 1);
    mem_u32(rdram, r + rs::state) = setup_alloc(rdram, ctx, heap, 1, 32, "a resampler state");
    recomp::store_f32(rdram, r + rs::ratio, 1.0f);
    recomp::store_f32(rdram, r + rs::delta, 0.0f);
    mem_s32(rdram, r + rs::first) = 1;
    mem_s32(rdram, r + rs::motion) = 0;
    mem_s32(rdram, r + rs::upitch) = 0;
    mem_u32(rdram, r + rs::unused1) = 0;
    mem_u32(rdram, r + rs::unused2) = 0;
}

// (resampler, id, value)
GAME_FUNC(alResampleParam) {
    const uint32_t r = abi::arg(rdram, ctx, 0), id = abi::arg(rdram, ctx, 1), value = abi::arg(rdram, ctx, 2);
    switch (id) {
    case param::set_source: mem_u32(rdram, r) = value; break;
    // A reset keeps the ratio but drops unity pitch, and passes on to the source so that the
    // loader rewinds too.
    case param::reset:
        recomp::store_f32(rdram, r + rs::delta, 0.0f);
        mem_s32(rdram, r + rs::first) = 1;
        mem_s32(rdram, r + rs::motion) = 0;
        mem_s32(rdram, r + rs::upitch) = 0;
        set_param(rdram, ctx, stage_source(rdram, r), param::reset, 0);
        break;
    // `value` holds the bits of a float, so it is stored as a plain word and read back with
    // load_f32.
    case param::pitch: mem_u32(rdram, r + rs::ratio) = value; break;
    case param::unity_pitch: mem_s32(rdram, r + rs::upitch) = 1; break;
    case param::start:
        mem_s32(rdram, r + rs::motion) = 1;
        set_param(rdram, ctx, stage_source(rdram, r), param::start, 0);
        break;
    // Parameters this stage does not use travel up the chain; this is how a wave table reaches the
    // loader.
    default: set_param(rdram, ctx, stage_source(rdram, r), id, value); break;
    }
    abi::ret(ctx, 0);
}

// (resampler, outp, n, sampleOffset, cmd) -> cmd'
GAME_FUNC(alResamplePull) {
    const uint32_t r = abi::arg(rdram, ctx, 0), outp = abi::arg(rdram, ctx, 1);
    const int32_t n = static_cast<int32_t>(abi::arg(rdram, ctx, 2)), offset = static_cast<int32_t>(abi::arg(rdram, ctx, 3));
    uint32_t cmd = abi::arg(rdram, ctx, 4);
    if (n == 0) {
        abi::ret(ctx, cmd);
        return;
    }
    StackFrame frame(ctx, 0x30);
    const uint32_t in_var = frame.base() + 0x20;  // where the loader writes; it may move it
    mem_u16(rdram, in_var) = 0x140;
    const uint32_t source = stage_source(rdram, r);
    const uint32_t out = mem_u16(rdram, outp);
    // At unity pitch one input sample makes one output sample, so the samples are only moved to
    // the output.
    if (mem_s32(rdram, r + rs::upitch) != 0) {
        cmd = pull(rdram, ctx, source, in_var, n, offset, cmd);
        cmd = put(rdram, cmd, 0x0A000000 | mem_u16(rdram, in_var), out << 16 | static_cast<uint32_t>(2 * n));
        abi::ret(ctx, cmd);
        return;
    }
    float ratio = recomp::load_f32(rdram, r + rs::ratio);
    // The replacement lies just under 2, so q is at most 65534 for it and fits the command's
    // 16-bit field.
    if (static_cast<double>(ratio) > recomp::load_f64(rdram, mem::resampler_ratio_limit))
        ratio = word_float(0x3FFFFEB0u);
    const int32_t q = recomp::trunc_w_s(ratio * 32768.0f);
    // The rounded ratio is stored back so that the input count below is worked out from the same
    // step the command carries.
    ratio = static_cast<float>(q) / 32768.0f;
    recomp::store_f32(rdram, r + rs::ratio, ratio);
    // delta carries the fraction of an input sample between pulls. With q 32832 and n 160 each
    // pull needs 160.3125 samples: three pulls take 160 and the fourth takes 161, leaving 0.25.
    const float x = static_cast<float>(n) * ratio + recomp::load_f32(rdram, r + rs::delta);
    const int32_t need = recomp::trunc_w_s(x);
    recomp::store_f32(rdram, r + rs::delta, x - static_cast<float>(need));
    cmd = pull(rdram, ctx, source, in_var, need, offset, cmd);
    // Written only after the pull, because the loader may have moved the input offset, for example
    // from 0x140 to 0x148.
    cmd = put(rdram, cmd, 0x08000000 | mem_u16(rdram, in_var), out << 16 | static_cast<uint32_t>(2 * n));
    cmd = put(rdram, cmd, 0x05000000 | (static_cast<uint32_t>(mem_s32(rdram, r + rs::first)) & 0xFF) << 16 | (static_cast<uint32_t>(q) & 0xFFFF),
              physical(mem_u32(rdram, r + rs::state)));
    // Later pulls continue from the saved state, until a reset sets this again.
    mem_s32(rdram, r + rs::first) = 0;
    abi::ret(ctx, cmd);
}

}  // namespace game
