// The effect unit: a circular delay memory with delay-line sections (feed-forward and
// feedback taps, optional low-pass and chorus modulation) over the wet bus.
#include <utility>

#include "audio.h"
#include "call.h"
#include "recomp/float_conv.h"
#include "memory/memory.h"

namespace game {

using namespace audio;

namespace {

namespace fx = mem::al_fx;
namespace dl = mem::al_delay;
namespace low = mem::al_low_pass;
namespace rsm = mem::al_resampler;
namespace preset = mem::al_fx_preset;

// Picks the table alFxNew builds from. Selector 6 takes the address held in the configuration
// itself; values outside 1 to 6, including 0, fall back to the default table.
uint32_t preset_table(uint8_t* rdram, uint32_t config) {
    switch (mem_u8(rdram, config + mem::al_syn_config::fx_type)) {
    case 1: return mem::fx_preset1_params;
    case 2: return mem::fx_preset2_params;
    case 3: return mem::fx_preset3_params;
    case 4: return mem::fx_preset4_params;
    case 5: return mem::fx_preset5_params;
    case 6: return mem_u32(rdram, config + mem::al_syn_config::fx_params);
    default: return mem::fx_default_params;
    }
}

// The low-pass coefficients: a one-pole filter with pole fc / 2 / k (k the scale constant).
void init_low_pass(uint8_t* rdram, uint32_t lp, uint32_t scale_constant) {
    // A set flag makes the next filter command start fresh; _filterBuffer sends it and then clears
    // it, so recomputing the coefficients also restarts the filter.
    mem_s32(rdram, lp + low::first) = 1;
    // Needs fc to be stored already. With fc = 0x2000, h is 0x1000 and fgain 0x3000, so the two
    // add up to 0x4000 for every fc.
    const int16_t h = static_cast<int16_t>(mem_s16(rdram, lp + low::fc) >> 1);
    mem_s16(rdram, lp + low::fgain) = static_cast<int16_t>(0x4000 - h);
    // The table has two halves of eight: zeros first, then h followed by the rising powers of the
    // pole.
    for (uint32_t k = 0; k < 8; k++) mem_s16(rdram, lp + low::coef + 2 * k) = 0;
    mem_s16(rdram, lp + low::coef + 16) = h;
    const double scale = recomp::load_f64(rdram, scale_constant);
    const double b = h / scale;
    // p stays a double, so truncating one entry doesn't disturb the next. Entry 9 gets b squared
    // and entry 15 gets b to the eighth; with b = 0.5 these are a quarter and 1/256 of the scale.
    double p = b;
    for (uint32_t k = 9; k < 16; k++) {
        p *= b;
        mem_s16(rdram, lp + low::coef + 2 * k) = static_cast<int16_t>(recomp::trunc_w_d(p * scale));
    }
}

// The modulation depth in samples: depth / divisor times the section's tap distance taken
// as an unsigned 32-bit value.
float chorus_gain(uint8_t* rdram, int32_t depth, uint32_t distance, uint32_t divisor, uint32_t wrap) {
    double d = static_cast<double>(static_cast<int32_t>(distance));
    // A distance with its top bit set, as when the output tap is smaller than the input tap, has
    // just been converted as negative; adding the wrap constant moves it to its unsigned value.
    if (static_cast<int32_t>(distance) < 0) d += recomp::load_f64(rdram, wrap);
    return static_cast<float>(static_cast<double>(static_cast<float>(depth)) / recomp::load_f64(rdram, divisor) * d);
}

// How far rsval moves per output sample; _doModFunc multiplies it by the block length. A rate of
// 1000 at 32000 samples per second gives 2 / 32000, so rsval advances by 2 in a second.
float chorus_step(int32_t rate, double output_rate) {
    return static_cast<float>(static_cast<double>(static_cast<float>(rate)) / 1000.0 * 2 / output_rate);
}

// Shared call shape of _saveBuffer, _loadBuffer and _loadOutputBuffer. The fifth argument, cmd,
// has to lie in the stack frame at offset 16, where the callee reads it as argument 4. For
// _loadOutputBuffer, ptr carries the section address instead of a delay-memory address.
uint32_t save_or_load(uint8_t* rdram, recomp_context* ctx, GameFunction f, uint32_t unit, uint32_t ptr, uint32_t buff,
                      int32_t n, uint32_t cmd) {
    StackFrame frame(ctx, 0x30);
    mem_u32(rdram, frame.base() + 16) = cmd;
    return abi::call(f, rdram, ctx, unit, ptr, buff, static_cast<uint32_t>(n));
}

}  // namespace

// (unit, configuration, heap)
GAME_FUNC(alFxNew) {
    const uint32_t unit = abi::arg(rdram, ctx, 0), config = abi::arg(rdram, ctx, 1), heap = abi::arg(rdram, ctx, 2);
    // The handler is passed as 0 here and filled in by the next statement.
    abi::call(alFilterNew, rdram, ctx, unit, 0, fn::alFxParam, 5);
    mem_u32(rdram, unit + mem::al_filter::handler) = fn::alFxPull;
    mem_u32(rdram, unit + fx::param_hdl) = fn::alFxParamHdl;
    const uint32_t table = preset_table(rdram, config);
    // Narrowed to a byte because the unit keeps it in a byte field. The allocation and the loop
    // below use the narrowed value too, so they agree with what alFxPull later walks.
    const uint8_t count = static_cast<uint8_t>(mem_u32(rdram, table + preset::section_count));
    const int32_t length = mem_s32(rdram, table + preset::length);
    mem_u8(rdram, unit + fx::section_count) = count;
    mem_s32(rdram, unit + fx::length) = length;
    const uint32_t delay = setup_alloc(rdram, ctx, heap, count, dl::size, "the effect sections");
    mem_u32(rdram, unit + fx::delay) = delay;
    const uint32_t base = setup_alloc(rdram, ctx, heap, static_cast<uint32_t>(length), 2, "the effect delay memory");
    mem_u32(rdram, unit + fx::base) = base;
    // The write position starts at the base, so taps behind it fall below the memory until
    // _saveBuffer and _loadBuffer wrap them to the far end. Clearing the memory makes those early
    // reads silent.
    mem_u32(rdram, unit + fx::input) = base;
    // A 32-bit counter: delay memories of 65536 samples or more are cleared too.
    for (uint32_t i = 0; i < static_cast<uint32_t>(length); i++) mem_u16(rdram, base + 2 * i) = 0;

    const double rate = static_cast<double>(mem_s32(rdram, config + mem::al_syn_config::output_rate));
    for (uint32_t i = 0; i < count; i++) {
        const uint32_t w = table + preset::sections + preset::section_size * i;
        const uint32_t d = delay + dl::size * i;
        mem_s32(rdram, d + dl::input) = mem_s32(rdram, w + preset::input);
        mem_s32(rdram, d + dl::output) = mem_s32(rdram, w + preset::output);
        // The table keeps coefficients as 32-bit words while the section has 16-bit fields; just
        // the low half is kept.
        mem_s16(rdram, d + dl::fbcoef) = static_cast<int16_t>(mem_u32(rdram, w + preset::fbcoef));
        mem_s16(rdram, d + dl::ffcoef) = static_cast<int16_t>(mem_u32(rdram, w + preset::ffcoef));
        mem_s16(rdram, d + dl::gain) = static_cast<int16_t>(mem_u32(rdram, w + preset::gain));
        const int32_t chorus = mem_s32(rdram, w + preset::chorus_rate);
        // A nonzero rate decides that the section gets a resampler. The pull code tests the rs
        // pointer, not the rate, so a section built without one stays unmodulated even if
        // alFxParamHdl sets a rate later.
        if (chorus != 0) {
            recomp::store_f32(rdram, d + dl::rsinc, chorus_step(chorus, rate));
            // Unsigned subtraction of the taps in samples, which chorus_gain then reads as an
            // unsigned distance.
            const uint32_t distance = mem_u32(rdram, w + preset::output) - mem_u32(rdram, w + preset::input);
            recomp::store_f32(rdram, d + dl::rsgain,
                              chorus_gain(rdram, mem_s32(rdram, w + preset::chorus_depth), distance, mem::effect_chorus_divisor,
                                          mem::effect_chorus_wrap));
            recomp::store_f32(rdram, d + dl::rsval, 1.0f);
            mem_s32(rdram, d + dl::rsdelta) = 0;
            const uint32_t rs = setup_alloc(rdram, ctx, heap, 1, rsm::size, "an effect modulation resampler");
            mem_u32(rdram, d + dl::rs) = rs;
            mem_u32(rdram, rs + rsm::state) = setup_alloc(rdram, ctx, heap, 1, 32, "an effect modulation state");
            recomp::store_f32(rdram, rs + rsm::delta, 0.0f);
            // Makes the first resample command start without earlier state; _loadOutputBuffer
            // clears it once that command is written.
            mem_s32(rdram, rs + rsm::first) = 1;
        } else {
            // Zero is the mark for no modulation, so it must be written explicitly for the later
            // tests.
            mem_u32(rdram, d + dl::rs) = 0;
        }
        const uint32_t cutoff = mem_u32(rdram, w + preset::cutoff);
        if (cutoff != 0) {
            const uint32_t lp = setup_alloc(rdram, ctx, heap, 1, low::size, "an effect low-pass");
            mem_u32(rdram, d + dl::lp) = lp;
            mem_u32(rdram, lp + low::state) = setup_alloc(rdram, ctx, heap, 1, 8, "an effect low-pass state");
            // The cutoff must be in place before init_low_pass, which derives the gain and the
            // whole coefficient table from it.
            mem_s16(rdram, lp + low::fc) = static_cast<int16_t>(cutoff);
            init_low_pass(rdram, lp, mem::effect_low_pass_scale);
        } else {
            mem_u32(rdram, d + dl::lp) = 0;
        }
    }
}

// Same computation as at set-up, but with its own scale constant; alFxParamHdl calls it after
// changing a cutoff.
GAME_FUNC(_initLowPass) { init_low_pass(rdram, abi::arg(rdram, ctx, 0), mem::low_pass_scale); }

// Takes a new source stage, kept in the unit's first word, and ignores other ids. The result is 0
// in either case.
GAME_FUNC(alFxParam) {
    const uint32_t unit = abi::arg(rdram, ctx, 0), id = abi::arg(rdram, ctx, 1), value = abi::arg(rdram, ctx, 2);
    if (id == param::set_source) mem_u32(rdram, unit) = value;
    abi::ret(ctx, 0);
}

// (unit, id, address of a 32-bit value): field (id - 2) % 8 of section (id - 2) / 8
GAME_FUNC(alFxParamHdl) {
    const uint32_t unit = abi::arg(rdram, ctx, 0), id = abi::arg(rdram, ctx, 1), value_addr = abi::arg(rdram, ctx, 2);
    abi::ret(ctx, 0);
    // The signed test also drops ids with the top bit set. Below 2 the subtraction would wrap
    // round to a huge section number.
    if (static_cast<int32_t>(id) < 2) return;
    const uint32_t j = id - 2;
    // Example: id 12 gives j = 10, which is section 1, field 2, the feedback coefficient.
    const uint32_t d = mem_u32(rdram, unit + fx::delay) + dl::size * (j / 8);
    const uint32_t v = mem_u32(rdram, value_addr);
    switch (j % 8) {
    // Taps are rounded down to a multiple of 8 samples, so 325 becomes 320. That is 16 bytes in
    // the delay memory, which keeps a tap at the same 16-byte alignment as the write position.
    case 0: mem_u32(rdram, d + dl::input) = v & ~7u; break;
    case 1: mem_u32(rdram, d + dl::output) = v & ~7u; break;
    case 2: mem_s16(rdram, d + dl::fbcoef) = static_cast<int16_t>(v); break;
    case 3: mem_s16(rdram, d + dl::ffcoef) = static_cast<int16_t>(v); break;
    case 4: mem_s16(rdram, d + dl::gain) = static_cast<int16_t>(v); break;
    case 5: {
        // The output rate comes from the running synthesiser here, as the configuration used by
        // alFxNew is not at hand.
        const uint32_t synth = mem_u32(rdram, mem::synth_word);
        recomp::store_f32(rdram, d + dl::rsinc, chorus_step(static_cast<int32_t>(v), mem_s32(rdram, synth + syn::output_rate)));
        break;
    }
    case 6: {
        // The depth is scaled by the taps as they are now. Moving a tap afterwards leaves rsgain
        // at the old distance until the depth is set again, so set taps first.
        const uint32_t distance = mem_u32(rdram, d + dl::output) - mem_u32(rdram, d + dl::input);
        recomp::store_f32(
            rdram, d + dl::rsgain,
            chorus_gain(rdram, static_cast<int32_t>(v), distance, mem::param_chorus_divisor, mem::param_chorus_wrap));
        break;
    }
    default: {
        const uint32_t lp = mem_u32(rdram, d + dl::lp);
        // A cutoff takes effect just where alFxNew built a low-pass; a section without one ignores
        // it.
        if (lp) {
            mem_s16(rdram, lp + low::fc) = static_cast<int16_t>(v);
            abi::call(_initLowPass, rdram, ctx, lp);
        }
        break;
    }
    }
}

// (unit, delay-memory address, buffer offset, n; stack: cmd) -> cmd'
GAME_FUNC(_saveBuffer) {
    const uint32_t unit = abi::arg(rdram, ctx, 0), buff = abi::arg(rdram, ctx, 2);
    uint32_t ptr = abi::arg(rdram, ctx, 1);
    const int32_t n = static_cast<int32_t>(abi::arg(rdram, ctx, 3));
    uint32_t cmd = abi::arg(rdram, ctx, 4);
    const uint32_t base = mem_u32(rdram, unit + fx::base);
    const uint32_t span = 2 * mem_u32(rdram, unit + fx::length);
    const uint32_t end = base + span;
    const uint32_t bytes = static_cast<uint32_t>(2 * n);
    // Taps are formed as the write position minus a delay and may lie below the base. A single
    // span is added, so a delay must not exceed the length of the memory.
    if (ptr < base) ptr += span;
    // Splits a block that crosses the end. Example: base 0x1000, span 0x200, ptr 0x1180 and 0xA0
    // bytes end at 0x1220, past 0x1200; first is 0x80 bytes and rest 0x10 samples, which go to the
    // base.
    if (ptr + bytes > end) {
        const uint32_t first = (end - ptr) & ~1u;
        const uint32_t rest = (ptr + bytes - end) / 2;
        // Commands go in pairs, the first giving buffer offset and byte count and the second the
        // memory address, so their order matters.
        cmd = put(rdram, cmd, 0x08000000, buff << 16 | (first & 0xFFFF));
        cmd = put(rdram, cmd, 0x06000000, physical(ptr));
        cmd = put(rdram, cmd, 0x08000000, ((buff + first) & 0xFFFF) << 16 | (2 * (rest & 0x7FFF)));
        cmd = put(rdram, cmd, 0x06000000, physical(base));
        // The split left the count at the size of the second piece. The mix commands in alFxPull
        // carry no length of their own, so the full block count is put back.
        cmd = put(rdram, cmd, 0x08000000, bytes & 0xFFFF);
    } else {
        cmd = put(rdram, cmd, 0x08000000, buff << 16 | (bytes & 0xFFFF));
        cmd = put(rdram, cmd, 0x06000000, physical(ptr));
    }
    abi::ret(ctx, cmd);
}

GAME_FUNC(_loadBuffer) {
    const uint32_t unit = abi::arg(rdram, ctx, 0), buff = abi::arg(rdram, ctx, 2);
    uint32_t ptr = abi::arg(rdram, ctx, 1);
    const int32_t n = static_cast<int32_t>(abi::arg(rdram, ctx, 3));
    uint32_t cmd = abi::arg(rdram, ctx, 4);
    const uint32_t base = mem_u32(rdram, unit + fx::base);
    const uint32_t span = 2 * mem_u32(rdram, unit + fx::length);
    const uint32_t end = base + span;
    const uint32_t bytes = static_cast<uint32_t>(2 * n);
    // Wraps and splits exactly as _saveBuffer does, so an address names the same samples for both.
    // The pairs differ in carrying the buffer offset in the first word rather than the second.
    if (ptr < base) ptr += span;
    if (ptr + bytes > end) {
        const uint32_t first = (end - ptr) & ~1u;
        const uint32_t rest = (ptr + bytes - end) / 2;
        cmd = put(rdram, cmd, 0x08000000 | (buff & 0xFFFF), first & 0xFFFF);
        cmd = put(rdram, cmd, 0x04000000, physical(ptr));
        cmd = put(rdram, cmd, 0x08000000 | ((buff + first) & 0xFFFF), (2 * rest) & 0xFFFF);
        cmd = put(rdram, cmd, 0x04000000, physical(base));
    } else {
        cmd = put(rdram, cmd, 0x08000000 | (buff & 0xFFFF), bytes & 0xFFFF);
        cmd = put(rdram, cmd, 0x04000000, physical(ptr));
    }
    // Written after both branches: it restores the full count after a split and resets the buffer
    // offsets to 0.
    cmd = put(rdram, cmd, 0x08000000, bytes & 0xFFFF);
    abi::ret(ctx, cmd);
}

// (section, n) -> f32 modulation offset in samples
GAME_FUNC(_doModFunc) {
    const uint32_t d = abi::arg(rdram, ctx, 0);
    const int32_t n = static_cast<int32_t>(abi::arg(rdram, ctx, 1));
    float rsval = recomp::load_f32(rdram, d + dl::rsval);
    const float step = recomp::load_f32(rdram, d + dl::rsinc) * static_cast<float>(n);
    rsval = rsval + step;
    // One subtraction is made at most, so a block's step has to stay small against the wrap step
    // for rsval to remain in range.
    if (static_cast<double>(rsval) > recomp::load_f64(rdram, mem::mod_wrap_limit))
        rsval = static_cast<float>(static_cast<double>(rsval) - recomp::load_f64(rdram, mem::mod_wrap_step));
    recomp::store_f32(rdram, d + dl::rsval, rsval);
    // Dropping the sign folds the rising ramp into a triangle: rsval going from -0.5 through 0 to
    // 0.5 gives 0.5, 0, 0.5. Subtracting the centre then lets the offset swing to both sides.
    const float magnitude = rsval < 0 ? -rsval : rsval;
    const float centred = magnitude - static_cast<float>(recomp::load_f64(rdram, mem::mod_centre));
    ctx->fpr[0].fl = recomp::load_f32(rdram, d + dl::rsgain) * centred;
}

// (unit, section, buffer offset, n; stack: cmd) -> cmd'
GAME_FUNC(_loadOutputBuffer) {
    const uint32_t unit = abi::arg(rdram, ctx, 0), d = abi::arg(rdram, ctx, 1), buff = abi::arg(rdram, ctx, 2);
    const int32_t n = static_cast<int32_t>(abi::arg(rdram, ctx, 3));
    uint32_t cmd = abi::arg(rdram, ctx, 4);
    const uint32_t input = mem_u32(rdram, unit + fx::input);
    const uint32_t rs = mem_u32(rdram, d + dl::rs);
    if (rs == 0) {
        abi::ret(ctx, save_or_load(rdram, ctx, _loadBuffer, unit, input - 2 * mem_u32(rdram, d + dl::output), buff, n, cmd));
        return;
    }
    const int32_t length = mem_s32(rdram, d + dl::output) - mem_s32(rdram, d + dl::input);
    // Advances the section's modulation phase as a side effect, so it must run once per block.
    abi::call(_doModFunc, rdram, ctx, d, static_cast<uint32_t>(n));
    const float m = ctx->fpr[0].fl;
    const float share = m / static_cast<float>(length);
    // The relative change is cut to steps of 1/32768. With m = 16 and length = 320 the share is
    // 0.05, which gives q = 1638.
    const int32_t q = recomp::trunc_w_s(share * 32768.0f);
    const float step = static_cast<float>(q) / 32768.0f;
    const float ratio = static_cast<float>(recomp::load_f64(rdram, mem::mod_ratio_base) - static_cast<double>(step));
    const float x = static_cast<float>(n) * ratio + recomp::load_f32(rdram, rs + rsm::delta);
    // Whole samples to read for n output samples; the fraction is carried over. With n = 160 and
    // ratio 0.955, x is 152.8, so 152 are read and 0.8 kept; the next block reaches 153.6 and
    // reads 153.
    const int32_t need = recomp::trunc_w_s(x);
    recomp::store_f32(rdram, rs + rsm::delta, x - static_cast<float>(need));
    const uint32_t tap = input + 2 * (mem_u32(rdram, d + dl::rsdelta) - mem_u32(rdram, d + dl::output));
    // The load starts at a multiple of 8 bytes. For tap 0x1006, align is 3: reading begins at
    // 0x1000 with 3 extra samples, and the resample command skips them by starting 6 bytes into
    // the buffer at 0x280.
    const uint32_t align = (tap >> 1) & 3;
    cmd = save_or_load(rdram, ctx, _loadBuffer, unit, tap - 2 * align, 0x280, need + static_cast<int32_t>(align), cmd);
    cmd = put(rdram, cmd, 0x08000000 | (0x280 + 2 * align), buff << 16 | (static_cast<uint32_t>(2 * n) & 0xFFFF));
    const uint32_t pitch = static_cast<uint32_t>(recomp::trunc_w_s(ratio * 32768.0f)) & 0xFFFF;
    cmd = put(rdram, cmd, 0x05000000 | (static_cast<uint32_t>(mem_s32(rdram, rs + rsm::first)) & 0xFF) << 16 | pitch,
              physical(mem_u32(rdram, rs + rsm::state)));
    mem_s32(rdram, rs + rsm::first) = 0;
    // The write position moves on by n per block but just need samples were consumed. Adding the
    // difference makes the next tap start where this read stopped: with n = 160 and need = 152,
    // rsdelta drops by 8.
    mem_s32(rdram, d + dl::rsdelta) += need - n;
    abi::ret(ctx, cmd);
}

// (low-pass, buffer offset, n, cmd) -> cmd'
GAME_FUNC(_filterBuffer) {
    const uint32_t lp = abi::arg(rdram, ctx, 0), buff = abi::arg(rdram, ctx, 1);
    const int32_t n = static_cast<int32_t>(abi::arg(rdram, ctx, 2));
    uint32_t cmd = abi::arg(rdram, ctx, 3);
    // Input and output offset are the same, so the filter works in place.
    cmd = put(rdram, cmd, 0x08000000 | buff, buff << 16 | (static_cast<uint32_t>(2 * n) & 0xFFFF));
    // Loads this filter's 16 coefficients, 0x20 bytes, before the filter command that uses them;
    // sections have separate tables, so this is repeated per call.
    cmd = put(rdram, cmd, 0x0B000020, physical(lp + low::coef));
    cmd = put(rdram, cmd,
              0x0E000000 | (static_cast<uint32_t>(mem_s32(rdram, lp + low::first)) & 0xFF) << 16 | mem_u16(rdram, lp + low::fgain),
              physical(mem_u32(rdram, lp + low::state)));
    mem_s32(rdram, lp + low::first) = 0;
    abi::ret(ctx, cmd);
}

// (unit, outp, n, sampleOffset, cmd) -> cmd'
GAME_FUNC(alFxPull) {
    const uint32_t unit = abi::arg(rdram, ctx, 0), outp = abi::arg(rdram, ctx, 1);
    const int32_t n = static_cast<int32_t>(abi::arg(rdram, ctx, 2)), offset = static_cast<int32_t>(abi::arg(rdram, ctx, 3));
    uint32_t cmd = abi::arg(rdram, ctx, 4);
    const uint32_t bytes = static_cast<uint32_t>(2 * n) & 0xFFFF;
    cmd = pull(rdram, ctx, stage_source(rdram, unit), outp, n, offset, cmd);
    // Sets the byte count that the two mixes below work with.
    cmd = put(rdram, cmd, 0x08000000, bytes);
    // Folds the two wet buffers into the one at 0x6C0. As a signed gain 0xDA83 is about -0.293, so
    // mixing the buffer into itself leaves 0.707 of it; 0x800 is then added at 0x5A82, also about
    // 0.707.
    cmd = put(rdram, cmd, 0x0C00DA83, 0x06C006C0);
    cmd = put(rdram, cmd, 0x0C005A82, 0x080006C0);
    // The new input goes into the delay memory before the sections run, so a tap with a delay
    // shorter than the block finds the current samples.
    cmd = save_or_load(rdram, ctx, _saveBuffer, unit, mem_u32(rdram, unit + fx::input), 0x6C0, n, cmd);
    // Clears 0x800, already folded in, so that it can gather the sections' output.
    cmd = put(rdram, cmd, 0x02000800, bytes);

    uint32_t in = 0, out = 0x140, prev = 0;
    const uint32_t count = mem_u8(rdram, unit + fx::section_count);
    for (uint32_t i = 0; i < count; i++) {
        const uint32_t d = mem_u32(rdram, unit + fx::delay) + dl::size * i;
        const uint32_t input = mem_u32(rdram, unit + fx::input);
        const uint32_t in_tap = input - 2 * mem_u32(rdram, d + dl::input);
        const uint32_t out_tap = input - 2 * mem_u32(rdram, d + dl::output);
        // When a section starts at the tap where the previous one ended, its input is already in
        // the out buffer, so the two buffers change roles and a load is saved. Example: output 320
        // followed by input 320.
        if (in_tap == prev) {
            std::swap(in, out);
        } else {
            cmd = save_or_load(rdram, ctx, _loadBuffer, unit, in_tap, in, n, cmd);
        }
        cmd = save_or_load(rdram, ctx, _loadOutputBuffer, unit, d, out, n, cmd);
        const uint32_t lp = mem_u32(rdram, d + dl::lp), rs = mem_u32(rdram, d + dl::rs);
        // Read as unsigned so that a negative coefficient doesn't extend its sign into the upper
        // bits of the command word.
        const uint32_t ff = mem_u16(rdram, d + dl::ffcoef), fb = mem_u16(rdram, d + dl::fbcoef), gain = mem_u16(rdram, d + dl::gain);
        if (ff != 0) {
            cmd = put(rdram, cmd, 0x0C000000 | ff, in << 16 | out);
            if (rs == 0 && lp == 0) cmd = save_or_load(rdram, ctx, _saveBuffer, unit, out_tap, out, n, cmd);
        }
        // Feedback takes out after the feed-forward mix and before the low-pass, so moving these
        // steps changes the sound. The result replaces the samples at the input tap.
        if (fb != 0) {
            cmd = put(rdram, cmd, 0x0C000000 | fb, out << 16 | in);
            cmd = save_or_load(rdram, ctx, _saveBuffer, unit, in_tap, in, n, cmd);
        }
        if (lp != 0) {
            abi::call(_filterBuffer, rdram, ctx, lp, out, static_cast<uint32_t>(n), cmd);
            cmd = static_cast<uint32_t>(ctx->gpr[reg::v0]);
        }
        // A modulated section isn't written back, because its resampled samples no longer match
        // the positions at the output tap one for one.
        if (rs == 0) cmd = save_or_load(rdram, ctx, _saveBuffer, unit, out_tap, out, n, cmd);
        if (gain != 0) cmd = put(rdram, cmd, 0x0C000000 | gain, out << 16 | 0x800);
        prev = out_tap;
    }
    // Moved on after the loop, since the sections' taps for this block are measured from the old
    // position.
    uint32_t input = mem_u32(rdram, unit + fx::input) + 2 * static_cast<uint32_t>(n);
    const uint32_t span = 2 * mem_u32(rdram, unit + fx::length);
    if (input > mem_u32(rdram, unit + fx::base) + span) input -= span;
    mem_u32(rdram, unit + fx::input) = input;
    // Copies the gathered output from 0x800 to 0x6C0, so both wet buffers leave with the same
    // signal.
    cmd = put(rdram, cmd, 0x0A000800, 0x06C00000 | bytes);
    abi::ret(ctx, cmd);
}

}  // namespace game
