// The envelope mixer: a voice's control stage. It applies the voice's timed events at their
// sample times, keeps volume, pan and dry/wet amounts with their ramps, and mixes the voice
// into the dry and wet buffers.
#include "audio.h"
#include "call.h"
#include "recomp/float_conv.h"
#include "memory/memory.h"

namespace game {

using namespace audio;

namespace {

namespace env = mem::al_env_mixer;
namespace prm = mem::al_param;

// The index has to stay within 0 to 127. Callers pair index i with 127 - i to get the opposite
// side, so pan 64 reads entries 64 and 63.
int16_t pan_gain(uint8_t* rdram, int32_t index) { return mem_s16(rdram, mem::pan_table + 2 * static_cast<uint32_t>(index)); }

// A view of the mixer record in game memory. It holds no copy: the accessors return references by
// width, so assignments land in the record at once and last until the next pull.
struct Mixer {
    uint8_t* rdram;
    uint32_t at;
    int16_t& h(uint32_t f) { return mem_s16(rdram, at + f); }
    uint16_t& uh(uint32_t f) { return mem_u16(rdram, at + f); }
    int32_t& w(uint32_t f) { return mem_s32(rdram, at + f); }
    // Gain of one side: the pan table entry scaled by the (squared) volume.
    int16_t side(int32_t pan_index) { return static_cast<int16_t>((pan_gain(rdram, pan_index) * h(env::volume)) >> 15); }
};

double fpr_double(recomp_context* ctx, int n) { return ctx->fpr[n].d; }

// The two doubles use up the four argument words, which is why count and the fraction's address
// must be in the stack frame, where _getRate reads them as arguments 4 and 5. The integer part is
// returned and the fraction is written to ratel.
int16_t get_rate(uint8_t* rdram, recomp_context* ctx, double vol, double tgt, int32_t count, uint32_t ratel) {
    StackFrame frame(ctx, 0x30);
    mem_u32(rdram, frame.base() + 16) = static_cast<uint32_t>(count);
    mem_u32(rdram, frame.base() + 20) = ratel;
    ctx->fpr[12].d = vol;
    ctx->fpr[14].d = tgt;
    return static_cast<int16_t>(abi::call(_getRate, rdram, ctx, 0, 0, static_cast<uint32_t>(count), ratel));
}

// The volume travels in a float register both ways; the argument words are numbered as if it took
// the first.
float get_vol(uint8_t* rdram, recomp_context* ctx, float vol, int32_t samples, int16_t ratem, uint16_t ratel) {
    ctx->fpr[12].fl = vol;
    abi::call(_getVol, rdram, ctx, 0, static_cast<uint32_t>(samples), static_cast<uint32_t>(ratem), ratel);
    return ctx->fpr[0].fl;
}

uint32_t pull_sub_frame(uint8_t* rdram, recomp_context* ctx, uint32_t mixer, uint32_t inp, uint32_t outp, int32_t count,
                        int32_t offset, uint32_t cmd) {
    StackFrame frame(ctx, 0x30);
    mem_u32(rdram, frame.base() + 16) = static_cast<uint32_t>(offset);
    mem_u32(rdram, frame.base() + 20) = cmd;
    return abi::call(_pullSubFrame, rdram, ctx, mixer, inp, outp, static_cast<uint32_t>(count));
}

// Goes through the mixer's own parameter handler, so that start and reset change the mixer's
// motion as well as reaching the source.
void own_param(uint8_t* rdram, recomp_context* ctx, uint32_t mixer, uint32_t id, uint32_t value) {
    abi::call(recomp::get_function(stage_param(rdram, mixer)), rdram, ctx, mixer, id, value);
}

}  // namespace

// (mixer, heap)
GAME_FUNC(alEnvmixerNew) {
    const uint32_t e = abi::arg(rdram, ctx, 0), heap = abi::arg(rdram, ctx, 1);
    abi::call(alFilterNew, rdram, ctx, e, fn::alEnvmixerPull, fn::alEnvmixerParam, 4);
    Mixer m{rdram, e};
    // The mix commands get this address, and later sub-frames continue from what is kept there.
    m.w(env::state) = static_cast<int32_t>(setup_alloc(rdram, ctx, heap, 1, 80, "an envelope mixer state"));
    m.w(env::first) = 1;
    // The mixer gives no samples until a start parameter sets motion to 1.
    m.w(env::motion) = 0;
    m.h(env::volume) = 1;
    m.h(env::ltgt) = m.h(env::rtgt) = 1;
    // Volumes start at 1, not 0, because ramps multiply: a volume of 0 could not grow by any
    // factor.
    m.h(env::cvol_l) = m.h(env::cvol_r) = 1;
    m.h(env::dryamt) = m.h(env::wetamt) = 0;
    m.h(env::lratm) = m.h(env::rratm) = 1;
    m.uh(env::lratl) = m.uh(env::rratl) = 0;
    m.w(env::delta) = m.w(env::seg_end) = 0;
    m.h(env::pan) = 0;
    m.w(env::ctrl_list) = m.w(env::ctrl_tail) = 0;
    m.w(env::unused) = 0;
}

// (mixer, id, value)
GAME_FUNC(alEnvmixerParam) {
    const uint32_t e = abi::arg(rdram, ctx, 0), id = abi::arg(rdram, ctx, 1), value = abi::arg(rdram, ctx, 2);
    Mixer m{rdram, e};
    switch (id) {
    case param::add_event:
        // Appends by writing the new event's address into the first word of the last one, its
        // link. The new event's own link isn't touched, so it must arrive as 0 if it is to end the
        // list.
        if (m.w(env::ctrl_tail) != 0)
            mem_u32(rdram, static_cast<uint32_t>(m.w(env::ctrl_tail))) = value;
        else
            m.w(env::ctrl_list) = static_cast<int32_t>(value);
        m.w(env::ctrl_tail) = static_cast<int32_t>(value);
        break;
    case param::set_source: mem_u32(rdram, e) = value; break;
    case param::reset:
        // Stops the voice and has the next sub-frame send its settings afresh. Events still queued
        // stay in the list.
        m.w(env::first) = 1;
        m.w(env::motion) = 0;
        m.h(env::volume) = 1;
        set_param(rdram, ctx, stage_source(rdram, e), param::reset, value);
        break;
    case param::start:
        m.w(env::motion) = 1;
        set_param(rdram, ctx, stage_source(rdram, e), param::start, value);
        break;
    // Pitch, wave table and the like are of no use to the mixer itself and pass on to the source.
    default: set_param(rdram, ctx, stage_source(rdram, e), id, value); break;
    }
    abi::ret(ctx, 0);
}

// (mixer, input offset address, output offset address, count; stack: sampleOffset, cmd)
GAME_FUNC(_pullSubFrame) {
    const uint32_t e = abi::arg(rdram, ctx, 0), inp = abi::arg(rdram, ctx, 1), outp = abi::arg(rdram, ctx, 2);
    const int32_t count = static_cast<int32_t>(abi::arg(rdram, ctx, 3)), offset = static_cast<int32_t>(abi::arg(rdram, ctx, 4));
    uint32_t cmd = abi::arg(rdram, ctx, 5);
    Mixer m{rdram, e};
    // While the voice is stopped no commands are written and the ramp position stands still. The
    // caller moves the output offset regardless, so later sound still falls at its proper time.
    if (count == 0 || m.w(env::motion) != 1) {
        abi::ret(ctx, cmd);
        return;
    }
    cmd = pull(rdram, ctx, stage_source(rdram, e), inp, count, offset, cmd);
    // Read after the pull, since the source was handed the address of the input offset and may
    // change it.
    const uint32_t in = mem_u16(rdram, inp), out = mem_u16(rdram, outp);
    // The four mix targets start 0x140 bytes apart, room for 160 samples. The sub-frame is placed
    // at the same offset in each, so that events split a block without gaps.
    cmd = put(rdram, cmd, 0x08000000 | in, ((0x440 + out) & 0xFFFF) << 16 | (static_cast<uint32_t>(2 * count) & 0xFFFF));
    cmd = put(rdram, cmd, 0x08080000 | ((0x580 + out) & 0xFFFF), ((0x6C0 + out) & 0xFFFF) << 16 | ((0x800 + out) & 0xFFFF));
    const uint32_t state = physical(static_cast<uint32_t>(m.w(env::state)));
    if (m.w(env::first) != 0) {
        m.w(env::first) = 0;
        // The targets must be stored before the rates, which are worked out from them. Left uses
        // the pan and right its mirror, and the ramp lasts seg_end samples.
        m.h(env::ltgt) = m.side(m.h(env::pan));
        m.h(env::lratm) = get_rate(rdram, ctx, m.h(env::cvol_l), m.h(env::ltgt), m.w(env::seg_end), e + env::lratl);
        m.h(env::rtgt) = m.side(127 - m.h(env::pan));
        m.h(env::rratm) = get_rate(rdram, ctx, m.h(env::cvol_r), m.h(env::rtgt), m.w(env::seg_end), e + env::rratl);
        // Passing through 16 unsigned bits keeps a negative value from filling the upper half of
        // the command word.
        auto u = [](int16_t v) { return static_cast<uint32_t>(static_cast<uint16_t>(v)); };
        cmd = put(rdram, cmd, 0x09060000 | u(m.h(env::cvol_l)), 0);
        cmd = put(rdram, cmd, 0x09040000 | u(m.h(env::cvol_r)), 0);
        cmd = put(rdram, cmd, 0x09020000 | u(m.h(env::ltgt)), u(m.h(env::lratm)) << 16 | m.uh(env::lratl));
        cmd = put(rdram, cmd, 0x09000000 | u(m.h(env::rtgt)), u(m.h(env::rratm)) << 16 | m.uh(env::rratl));
        cmd = put(rdram, cmd, 0x09080000 | u(m.h(env::dryamt)), u(m.h(env::wetamt)));
        cmd = put(rdram, cmd, 0x03090000, state);
    } else {
        // With no settings changed, the mix goes on from the saved state and the volumes need not
        // be sent again.
        cmd = put(rdram, cmd, 0x03080000, state);
    }
    mem_u16(rdram, inp) = static_cast<uint16_t>(in + 2 * static_cast<uint32_t>(count));
    // Counts samples into the current ramp; alEnvmixerPull compares it with seg_end.
    m.w(env::delta) += count;
    abi::ret(ctx, cmd);
}

// (mixer, outp, n, sampleOffset, cmd) -> cmd'
GAME_FUNC(alEnvmixerPull) {
    const uint32_t e = abi::arg(rdram, ctx, 0);
    int32_t n = static_cast<int32_t>(abi::arg(rdram, ctx, 2));
    const int32_t offset = static_cast<int32_t>(abi::arg(rdram, ctx, 3));
    uint32_t cmd = abi::arg(rdram, ctx, 4);
    Mixer m{rdram, e};
    StackFrame frame(ctx, 0x40);
    // The offsets live in the game's stack frame because _pullSubFrame and the source take their
    // addresses. They sit above the argument slots.
    const uint32_t in_var = frame.base() + 0x28, out_var = frame.base() + 0x2C;
    mem_u16(rdram, in_var) = 0;
    mem_u16(rdram, out_var) = 0;
    int32_t last = offset;
    while (m.w(env::ctrl_list) != 0) {
        const uint32_t ev = static_cast<uint32_t>(m.w(env::ctrl_list));
        const int32_t delta = mem_s32(rdram, ev + prm::delta);
        // Event times count in the same samples as offset. With offset 1000 and n 160, events at
        // 1040 and 1100 give sub-frames of 40 and 60, and the last pull covers the remaining 60.
        const int32_t samples = delta - last;
        last = delta;
        // The event lies beyond this block, so it stays at the head of the list for a later pull.
        if (samples > n) break;
        const int16_t type = mem_s16(rdram, ev + prm::type);
        const uint32_t data = mem_u32(rdram, ev + prm::data);
        switch (type) {
        case prm::type_free_voice: {
            mem_s32(rdram, data + mem::al_pvoice::offset) = 0;
            abi::call(_freePVoice, rdram, ctx, mem_u32(rdram, mem::synth_word), data);
            break;
        }
        case prm::type_volume:
        case prm::type_pan:
        case prm::type_fx_mix: {
            // The samples before the event are produced with the old settings, so this has to come
            // before the changes below.
            cmd = pull_sub_frame(rdram, ctx, e, in_var, out_var, samples, offset, cmd);
            // A ramp still under way is evaluated at the present position, so the new ramp starts
            // from the volume reached. A finished ramp has simply arrived at its targets.
            if (m.w(env::delta) < m.w(env::seg_end)) {
                m.h(env::cvol_l) = static_cast<int16_t>(recomp::trunc_w_s(
                    get_vol(rdram, ctx, static_cast<float>(m.h(env::cvol_l)), m.w(env::delta), m.h(env::lratm), m.uh(env::lratl))));
                m.h(env::cvol_r) = static_cast<int16_t>(recomp::trunc_w_s(
                    get_vol(rdram, ctx, static_cast<float>(m.h(env::cvol_r)), m.w(env::delta), m.h(env::rratm), m.uh(env::rratl))));
            } else {
                m.h(env::ltgt) = m.side(m.h(env::pan));
                m.h(env::rtgt) = m.side(127 - m.h(env::pan));
                m.w(env::delta) = m.w(env::seg_end);
                m.h(env::cvol_l) = m.h(env::ltgt);
                m.h(env::cvol_r) = m.h(env::rtgt);
            }
            // A volume truncated to 0 is raised to 1, as the next ramp multiplies from it.
            if (m.h(env::cvol_l) == 0) m.h(env::cvol_l) = 1;
            if (m.h(env::cvol_r) == 0) m.h(env::cvol_r) = 1;
            if (type == prm::type_pan) {
                m.h(env::pan) = static_cast<int16_t>(data);
            } else if (type == prm::type_volume) {
                m.w(env::delta) = 0;
                const int32_t v = static_cast<int32_t>(data);
                // The volume is squared in 1/32768 units: 0x4000, one half, becomes 0x2000, one
                // quarter.
                m.h(env::volume) = static_cast<int16_t>((v * v) >> 15);
                m.w(env::seg_end) = mem_s32(rdram, ev + prm::more_data);
            } else {
                // Dry and wet read the same table from opposite ends, so raising one amount moves
                // the other the opposite way.
                m.h(env::dryamt) = pan_gain(rdram, static_cast<int32_t>(data));
                m.h(env::wetamt) = pan_gain(rdram, 127 - static_cast<int32_t>(data));
            }
            // Makes the next sub-frame work out new targets and rates and send them.
            m.w(env::first) = 1;
            break;
        }
        case prm::type_start_params: {
            // Samples before this event get no pull; the output offset just moves past them. Start
            // comes after the wave table so that the source has its data when it begins.
            if (mem_s16(rdram, ev + prm::unity) != 0) own_param(rdram, ctx, e, param::unity_pitch, 0);
            own_param(rdram, ctx, e, param::wave_table, mem_u32(rdram, ev + prm::wave));
            own_param(rdram, ctx, e, param::start, 0);
            m.w(env::first) = 1;
            m.w(env::delta) = 0;
            m.w(env::seg_end) = mem_s32(rdram, ev + prm::ramp);
            const int32_t v = mem_s16(rdram, ev + prm::volume);
            m.h(env::volume) = static_cast<int16_t>((v * v) >> 15);
            m.h(env::pan) = mem_u8(rdram, ev + prm::pan);
            const int32_t mix = mem_u8(rdram, ev + prm::fx_mix);
            m.h(env::dryamt) = pan_gain(rdram, mix);
            m.h(env::wetamt) = pan_gain(rdram, 127 - mix);
            // With a ramp, the volume climbs from 1 to its target. Without one, it is put at the
            // final value at once.
            if (m.w(env::seg_end) != 0) {
                m.h(env::cvol_l) = m.h(env::cvol_r) = 1;
            } else {
                m.h(env::cvol_l) = m.side(m.h(env::pan));
                m.h(env::cvol_r) = m.side(127 - m.h(env::pan));
            }
            // Pitch goes straight to the source, and is skipped if none is attached.
            if (stage_source(rdram, e) != 0) set_param(rdram, ctx, stage_source(rdram, e), param::pitch, data);
            break;
        }
        // Starts a wave table with volume, pan and mix left as they were.
        case prm::type_start: {
            if (mem_s16(rdram, ev + prm::unity) != 0) own_param(rdram, ctx, e, param::unity_pitch, 0);
            own_param(rdram, ctx, e, param::wave_table, data);
            own_param(rdram, ctx, e, param::start, 0);
            break;
        }
        case prm::type_stop: {
            // Plays up to the stop time first; after the reset the mixer would yield nothing.
            cmd = pull_sub_frame(rdram, ctx, e, in_var, out_var, samples, offset, cmd);
            own_param(rdram, ctx, e, param::reset, 0);
            break;
        }
        default: {
            cmd = pull_sub_frame(rdram, ctx, e, in_var, out_var, samples, offset, cmd);
            // The event type doubles as the parameter id, so an event without a case of its own
            // becomes a plain parameter change at its sample time.
            own_param(rdram, ctx, e, static_cast<uint32_t>(type), data);
            break;
        }
        }
        n -= samples;
        mem_u16(rdram, out_var) = static_cast<uint16_t>(mem_u16(rdram, out_var) + 2 * samples);
        // The link is read before the event is freed. Once the list is empty the tail must be
        // cleared too, or the next add_event would write into a freed event.
        const uint32_t next = mem_u32(rdram, ev + prm::next);
        m.w(env::ctrl_list) = static_cast<int32_t>(next);
        if (next == 0) m.w(env::ctrl_tail) = 0;
        abi::call(__freeParam, rdram, ctx, ev);
    }
    cmd = pull_sub_frame(rdram, ctx, e, in_var, out_var, n, offset, cmd);
    // Keeps the position from running past the ramp's end, however long the voice plays.
    if (m.w(env::seg_end) < m.w(env::delta)) m.w(env::delta) = m.w(env::seg_end);
    abi::ret(ctx, cmd);
}

// (f64 volume, f64 target; stack: count, address of the u16 fraction) -> s16 integer part of
// the per-8-sample factor that takes the volume to the target over count samples
GAME_FUNC(_getRate) {
    double vol = fpr_double(ctx, 12), tgt = fpr_double(ctx, 14);
    const int32_t count = static_cast<int32_t>(abi::arg(rdram, ctx, 4));
    const uint32_t ratel = abi::arg(rdram, ctx, 5);
    // No ramp, so the division below is avoided and the most extreme factor is given: the largest
    // for a rise or an equal target, 0 for a fall.
    if (count == 0) {
        const bool up = tgt >= vol;
        mem_u16(rdram, ratel) = up ? 0xFFFF : 0;
        abi::ret(ctx, up ? 0x7FFF : 0);
        return;
    }
    auto c = [&](int i) { return recomp::load_f64(rdram, mem::envmixer_constants + 8 * static_cast<uint32_t>(i)); };
    const double invn = c(0) / count;
    // Floors both volumes, so that the ratio has no zero divisor.
    if (tgt < c(0)) tgt = c(0);
    if (vol <= 0) vol = c(0);
    const double a = tgt / vol;
    uint32_t k = static_cast<uint32_t>(recomp::trunc_w_d(c(1) * invn));
    int32_t ex = 0;
    double m = a;
    if (a != 0) {
        // Splits the ratio into mantissa and exponent with the same loops as _frexp; the sign is
        // set aside and put back afterwards.
        double t = a < 0 ? -a : a;
        while (t >= c(2)) {
            t *= c(3);
            ex++;
        }
        while (t < c(4)) {
            t *= 2;
            ex--;
        }
        m = a < 0 ? -t : t;
    }
    // The mantissa picks a table entry. The table begins at i = 8, hence the subtraction.
    const int32_t i = recomp::trunc_w_d(c(5) * m);
    const double table = recomp::load_f64(rdram, mem::envmixer_powers + 8 * static_cast<uint32_t>(i - 8));
    // Adding ex to the entry works like adding logarithms: a doubling or halving of the ratio
    // counts as one.
    const double b = (table + ex) * c(6) / c(7);
    double r = c(8), base = b + c(8);
    // Raises base to the power k by squaring. With k = 5, binary 101, r is multiplied by base and
    // by its fourth power.
    while (k != 0) {
        if (k & 1) r *= base;
        base *= base;
        k >>= 1;
    }
    // Three squarings give the eighth power, which turns a factor per sample into one per 8
    // samples.
    r *= r;
    r *= r;
    r *= r;
    // Splits the factor for the command: the integer part is returned and the scaled fraction
    // stored through ratel.
    const int32_t whole = recomp::trunc_w_d(r);
    mem_u16(rdram, ratel) = static_cast<uint16_t>(recomp::trunc_w_d((r - whole) * c(9)));
    abi::ret(ctx, static_cast<uint32_t>(static_cast<int16_t>(whole)));
}

// (f32 volume, samples, rate integer part, rate fraction) -> f32 volume after the samples
GAME_FUNC(_getVol) {
    const float vol = ctx->fpr[12].fl;
    const int32_t samples = static_cast<int32_t>(abi::arg(rdram, ctx, 1));
    const int16_t ratem = static_cast<int16_t>(abi::arg(rdram, ctx, 2));
    const uint16_t ratel = static_cast<uint16_t>(abi::arg(rdram, ctx, 3));
    // The factor covers 8 samples, so a remainder is dropped: 20 samples give k = 2, and fewer
    // than 8 leave the volume unchanged.
    uint32_t k = static_cast<uint32_t>(samples / 8);
    if (k == 0) {
        ctx->fpr[0].fl = vol;
        return;
    }
    // Joins the two parts again: ratem 1 with ratel 0x8000 is 1.5. A volume of 100 over 16 samples
    // then becomes 100 x 1.5 x 1.5 = 225.
    float f = static_cast<float>(ratem * 65536 + ratel) * (1.0f / 65536.0f);
    float p = 1.0f;
    for (int bit = 0; bit < 32 && k != 0; bit++, k >>= 1) {
        if (k & 1) p *= f;
        f *= f;
    }
    ctx->fpr[0].fl = vol * p;
}

// (f64 x, address of the exponent) -> f64 mantissa
GAME_FUNC(_frexp) {
    const double x = fpr_double(ctx, 12);
    // The double takes up argument words 0 and 1, so the address is argument 2.
    const uint32_t ex_addr = abi::arg(rdram, ctx, 2);
    int32_t ex = 0;
    double result = x;
    // Zero is returned as it is with exponent 0; doubling it would never reach the lower bound.
    if (x != 0) {
        double t = x < 0 ? -x : x;
        while (t >= recomp::load_f64(rdram, mem::frexp_high)) {
            t *= recomp::load_f64(rdram, mem::frexp_shrink);
            ex++;
        }
        while (t < recomp::load_f64(rdram, mem::frexp_low)) {
            t *= 2;
            ex--;
        }
        result = x < 0 ? -t : t;
    }
    mem_s32(rdram, ex_addr) = ex;
    ctx->fpr[0].d = result;
}

// (f64 x, n) -> x scaled by the 32-bit integer 1 << (n mod 32)
GAME_FUNC(_ldexp) {
    const double x = fpr_double(ctx, 12);
    // Argument 2, again because the double fills the first two words. With n = 3, x is multiplied
    // by 8.
    const int32_t n = static_cast<int32_t>(abi::arg(rdram, ctx, 2));
    ctx->fpr[0].d = n != 0 ? x * static_cast<double>(static_cast<int32_t>(1u << (static_cast<uint32_t>(n) & 31))) : x;
}

}  // namespace game
