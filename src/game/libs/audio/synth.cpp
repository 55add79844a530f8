// The synthesiser: set-up, players, the audio frame, event records, time conversion.
#include "audio.h"
#include "call.h"
#include "recomp/float_conv.h"
#include "memory/memory.h"

namespace game {

using namespace audio;

namespace {

// Multiplies by the output rate, divides by the first double at `constants`, adds the second and
// cuts off the fraction. The two callers differ in the pair they pass. The product is single
// precision and the rest double; changing either can change the sample count.
int32_t time_to_samples(uint8_t* rdram, uint32_t synth, int32_t t, uint32_t constants) {
    const float x = static_cast<float>(t) * static_cast<float>(mem_s32(rdram, synth + syn::output_rate));
    const double y = static_cast<double>(x) / recomp::load_f64(rdram, constants) + recomp::load_f64(rdram, constants + 8);
    return recomp::trunc_w_s(static_cast<float>(y));
}

}  // namespace

// (globals, configuration)
GAME_FUNC(alInit) {
    const uint32_t globals = abi::arg(rdram, ctx, 0), config = abi::arg(rdram, ctx, 1);
    // A second call while a synthesiser is registered does nothing. alClose clears the word and so
    // allows a new one.
    if (mem_u32(rdram, mem::synth_word) != 0) return;
    mem_u32(rdram, mem::synth_word) = globals;
    abi::call(alSynNew, rdram, ctx, globals, config);
}

GAME_FUNC(alClose) {
    const uint32_t globals = abi::arg(rdram, ctx, 0);
    if (mem_u32(rdram, mem::synth_word) == 0) return;
    abi::call(alSynDelete, rdram, ctx, globals);
    mem_u32(rdram, mem::synth_word) = 0;
}

// (node, after): inserts node after `after`.
GAME_FUNC(alLink) {
    const uint32_t node = abi::arg(rdram, ctx, 0), after = abi::arg(rdram, ctx, 1);
    // `after` may be a list head inside the synthesiser, since a head has the same two links as a
    // node. Its next link must be valid or zero before the call.
    const uint32_t next = mem_u32(rdram, after);
    mem_u32(rdram, node) = next;
    mem_u32(rdram, node + mem::al_link::prev) = after;
    if (next) mem_u32(rdram, next + mem::al_link::prev) = node;
    mem_u32(rdram, after) = node;
}

// (node): joins the node's neighbours; the node keeps its own links.
GAME_FUNC(alUnlink) {
    const uint32_t node = abi::arg(rdram, ctx, 0);
    const uint32_t next = mem_u32(rdram, node), prev = mem_u32(rdram, node + mem::al_link::prev);
    // Either neighbour may be missing, so both ends are tested.
    if (next) mem_u32(rdram, next + mem::al_link::prev) = prev;
    if (prev) mem_u32(rdram, prev) = next;
}

// (stage, handler, parameter function, kind)
GAME_FUNC(alFilterNew) {
    // Common start of each stage: no source and zero offsets. The caller connects the stage later
    // with a set_source parameter.
    const uint32_t stage = abi::arg(rdram, ctx, 0);
    mem_u32(rdram, stage + mem::al_filter::source) = 0;
    mem_u32(rdram, stage + mem::al_filter::handler) = abi::arg(rdram, ctx, 1);
    mem_u32(rdram, stage + mem::al_filter::set_param) = abi::arg(rdram, ctx, 2);
    mem_u16(rdram, stage + mem::al_filter::inp) = 0;
    mem_u16(rdram, stage + mem::al_filter::outp) = 0;
    mem_u32(rdram, stage + mem::al_filter::kind) = abi::arg(rdram, ctx, 3);
}

// (synthesiser, configuration)
GAME_FUNC(alSynNew) {
    const uint32_t s = abi::arg(rdram, ctx, 0), config = abi::arg(rdram, ctx, 1);
    const uint32_t voices = mem_u32(rdram, config + mem::al_syn_config::max_pvoices);
    const uint32_t updates = mem_u32(rdram, config + mem::al_syn_config::max_updates);
    const uint32_t heap = mem_u32(rdram, config + mem::al_syn_config::heap);
    mem_u32(rdram, s + syn::head) = 0;
    mem_u32(rdram, s + syn::cur_samples) = 0;
    mem_u32(rdram, s + syn::param_samples) = 0;
    mem_u32(rdram, s + syn::num_pvoices) = voices;
    mem_u32(rdram, s + syn::output_rate) = mem_u32(rdram, config + mem::al_syn_config::output_rate);
    // Upper limit for one pass of the output loop in alAudioFrame; longer frames are built in
    // several passes.
    mem_u32(rdram, s + syn::max_out_samples) = 160;
    mem_u32(rdram, s + syn::dma_new) = mem_u32(rdram, config + mem::al_syn_config::dma_proc);

    const uint32_t save = setup_alloc(rdram, ctx, heap, 1, mem::al_save::size, "the output stage");
    mem_u32(rdram, s + syn::output_filter) = save;
    abi::call(alSaveNew, rdram, ctx, save);

    const uint32_t aux = setup_alloc(rdram, ctx, heap, 1, mem::al_bus::aux_size, "the auxiliary bus");
    mem_u32(rdram, s + syn::aux_bus) = aux;
    mem_u32(rdram, s + syn::max_aux_busses) = 1;
    // One 4-byte source entry per voice, enough for each mixer to be attached to the bus.
    const uint32_t aux_sources = setup_alloc(rdram, ctx, heap, voices, 4, "the auxiliary bus sources");
    abi::call(alAuxBusNew, rdram, ctx, aux, aux_sources, voices);

    const uint32_t main = setup_alloc(rdram, ctx, heap, 1, mem::al_bus::main_size, "the main bus");
    mem_u32(rdram, s + syn::main_bus) = main;
    const uint32_t main_sources = setup_alloc(rdram, ctx, heap, voices, 4, "the main bus sources");
    abi::call(alMainBusNew, rdram, ctx, main, main_sources, voices);

    // The auxiliary bus reaches the main bus either through the effect unit or directly. Both
    // buses must already be stored in the synthesiser, because alSynAllocFX looks them up there.
    if (mem_u8(rdram, config + mem::al_syn_config::fx_type) != 0)
        abi::call(alSynAllocFX, rdram, ctx, s, 0, config, heap);
    else
        set_param(rdram, ctx, main, param::add_source, aux);

    // alLink reads the head's next link, so the heads have to be cleared before the voices are
    // added.
    for (uint32_t list : {syn::free_list, syn::allocated_list, syn::released_list}) {
        mem_u32(rdram, s + list + mem::al_link::next) = 0;
        mem_u32(rdram, s + list + mem::al_link::prev) = 0;
    }

    const uint32_t pvoices = setup_alloc(rdram, ctx, heap, voices, mem::al_pvoice::size, "the physical voices");
    // Wires each voice as loader, resampler, mixer, auxiliary bus. Samples are pulled the other
    // way: the bus asks the mixer, and the request works back to the loader.
    for (uint32_t i = 0; i < voices; i++) {
        const uint32_t pv = pvoices + mem::al_pvoice::size * i;
        // Each voice goes in right behind the head, so the last one made is the first in the free
        // list.
        abi::call(alLink, rdram, ctx, pv, s + syn::free_list);
        mem_u32(rdram, pv + mem::al_pvoice::vvoice) = 0;
        const uint32_t loader = pv + mem::al_pvoice::decoder, resampler = pv + mem::al_pvoice::resampler,
                       mixer = pv + mem::al_pvoice::envmixer;
        abi::call(alLoadNew, rdram, ctx, loader, mem_u32(rdram, s + syn::dma_new), heap);
        set_param(rdram, ctx, loader, param::set_source, 0);
        abi::call(alResampleNew, rdram, ctx, resampler, heap);
        set_param(rdram, ctx, resampler, param::set_source, loader);
        abi::call(alEnvmixerNew, rdram, ctx, mixer, heap);
        set_param(rdram, ctx, mixer, param::set_source, resampler);
        set_param(rdram, ctx, aux, param::add_source, mixer);
        // The mixer is the end of the voice's chain, so a parameter sent to it can pass back
        // through the stages before it.
        mem_u32(rdram, pv + mem::al_pvoice::channel) = mixer;
    }

    set_param(rdram, ctx, save, param::set_source, main);

    const uint32_t events = setup_alloc(rdram, ctx, heap, updates, mem::al_param::size, "the event records");
    mem_u32(rdram, s + syn::param_list) = 0;
    // Pushes each record on the front of a singly linked free list, which __allocParam and
    // __freeParam then use as a stack.
    for (uint32_t i = 0; i < updates; i++) {
        const uint32_t e = events + mem::al_param::size * i;
        mem_u32(rdram, e + mem::al_param::next) = mem_u32(rdram, s + syn::param_list);
        mem_u32(rdram, s + syn::param_list) = e;
    }
    mem_u32(rdram, s + syn::heap) = heap;
}

// Only empties the player list, after which alAudioFrame writes no commands. The heap blocks are
// not given back.
GAME_FUNC(alSynDelete) { mem_u32(rdram, abi::arg(rdram, ctx, 0) + syn::head) = 0; }

// (synthesiser, player)
GAME_FUNC(alSynAddPlayer) {
    const uint32_t s = abi::arg(rdram, ctx, 0), player = abi::arg(rdram, ctx, 1);
    // samples_left holds an absolute time on the cur_samples scale, not a remainder. Setting it to
    // the current time makes the player due at once.
    mem_u32(rdram, player + mem::al_player::samples_left) = mem_u32(rdram, s + syn::cur_samples);
    mem_u32(rdram, player + mem::al_player::next) = mem_u32(rdram, s + syn::head);
    mem_u32(rdram, s + syn::head) = player;
}

GAME_FUNC(alSynRemovePlayer) {
    const uint32_t s = abi::arg(rdram, ctx, 0), player = abi::arg(rdram, ctx, 1);
    uint32_t prev = 0;
    for (uint32_t p = mem_u32(rdram, s + syn::head); p != 0; prev = p, p = mem_u32(rdram, p)) {
        // `continue` still runs the loop's step, which keeps prev one node behind p. A player that
        // is not in the list leaves it unchanged.
        if (p != player) continue;
        if (prev)
            mem_u32(rdram, prev) = mem_u32(rdram, p);
        else
            mem_u32(rdram, s + syn::head) = mem_u32(rdram, p);
        mem_u32(rdram, p) = 0;
        return;
    }
}

// (synthesiser, address of a player pointer) -> due time of the player due first
GAME_FUNC(__nextSampleTime) {
    const uint32_t s = abi::arg(rdram, ctx, 0), out = abi::arg(rdram, ctx, 1);
    const int32_t cur = mem_s32(rdram, s + syn::cur_samples);
    mem_u32(rdram, out) = 0;
    int32_t best = 0x7FFFFFFF;
    for (uint32_t p = mem_u32(rdram, s + syn::head); p != 0; p = mem_u32(rdram, p)) {
        // Compares distances from the current time as signed numbers, so the order survives a wrap
        // of the counter: due time 0x10 with cur 0xFFFFFFF0 is 32 samples ahead. On a tie the
        // player nearer the head wins.
        const int32_t delta = static_cast<int32_t>(mem_u32(rdram, p + mem::al_player::samples_left) - static_cast<uint32_t>(cur));
        if (delta < best) {
            mem_u32(rdram, out) = p;
            best = delta;
        }
    }
    const uint32_t first = mem_u32(rdram, out);
    abi::ret(ctx, first ? mem_u32(rdram, first + mem::al_player::samples_left) : 0);  // callers never ask with no players
}

GAME_FUNC(_timeToSamplesNoRound) {
    const uint32_t s = abi::arg(rdram, ctx, 0);
    const int32_t t = static_cast<int32_t>(abi::arg(rdram, ctx, 1));
    abi::ret(ctx, static_cast<uint32_t>(time_to_samples(rdram, s, t, mem::time_to_samples_no_round)));
}

GAME_FUNC(_timeToSamples) {
    const uint32_t s = abi::arg(rdram, ctx, 0);
    const int32_t t = static_cast<int32_t>(abi::arg(rdram, ctx, 1));
    // Rounds down to a multiple of 16, so 175 becomes 160.
    abi::ret(ctx, static_cast<uint32_t>(time_to_samples(rdram, s, t, mem::time_to_samples_round)) & ~15u);
}

GAME_FUNC(__allocParam) {
    const uint32_t s = mem_u32(rdram, mem::synth_word);
    const uint32_t e = mem_u32(rdram, s + syn::param_list);
    // An empty list gives 0, which the caller has to test. A record taken out has its link
    // cleared, so it does not lead back into the free list.
    if (e != 0) {
        mem_u32(rdram, s + syn::param_list) = mem_u32(rdram, e);
        mem_u32(rdram, e) = 0;
    }
    abi::ret(ctx, e);
}

GAME_FUNC(__freeParam) {
    const uint32_t e = abi::arg(rdram, ctx, 0);
    const uint32_t s = mem_u32(rdram, mem::synth_word);
    // The first word is overwritten as the free-list link, so the record must already be out of
    // any other list.
    mem_u32(rdram, e) = mem_u32(rdram, s + syn::param_list);
    mem_u32(rdram, s + syn::param_list) = e;
}

// (command list, address of the command count, output buffer, output samples) -> list end
GAME_FUNC(alAudioFrame) {
    const uint32_t cmd = abi::arg(rdram, ctx, 0), count_out = abi::arg(rdram, ctx, 1);
    uint32_t out_buf = abi::arg(rdram, ctx, 2);
    int32_t out_len = static_cast<int32_t>(abi::arg(rdram, ctx, 3));
    const uint32_t s = mem_u32(rdram, mem::synth_word);

    StackFrame frame(ctx, 0x40);
    const uint32_t offset_var = frame.base() + 0x28;  // s16 output offset, read by the stages
    const uint32_t client_var = frame.base() + 0x2C;  // the player due first
    mem_u16(rdram, offset_var) = 0;

    // With no players the list is empty and the sample clock stands still.
    if (mem_u32(rdram, s + syn::head) == 0) {
        mem_u32(rdram, count_out) = 0;
        abi::ret(ctx, cmd);
        return;
    }

    auto param_samples = [&]() -> int32_t& { return mem_s32(rdram, s + syn::param_samples); };
    param_samples() = static_cast<int32_t>(abi::call(__nextSampleTime, rdram, ctx, s, client_var));
    // Runs each handler due before the end of this frame, so their events exist before any samples
    // are pulled. A player may run more than once: at time 1600 with 320 samples to make, one due
    // at 1700 that asks for 200-sample steps runs for 1700 and 1900, then waits at 2100.
    while (static_cast<int32_t>(static_cast<uint32_t>(param_samples()) - mem_u32(rdram, s + syn::cur_samples)) < out_len) {
        // Handlers see the event time on a multiple of 16. The player's own due time keeps its
        // exact value.
        param_samples() &= ~15;
        const uint32_t client = mem_u32(rdram, client_var);
        const uint32_t us = abi::call(recomp::get_function(mem_u32(rdram, client + mem::al_player::handler)), rdram, ctx, client);
        const uint32_t samples = abi::call(_timeToSamplesNoRound, rdram, ctx, s, us);
        // The step is added to the old due time, not to the current time, so rounding the event
        // time causes no drift.
        mem_u32(rdram, client + mem::al_player::samples_left) += samples;
        // Asked again after each handler, as another player may now be due first.
        param_samples() = static_cast<int32_t>(abi::call(__nextSampleTime, rdram, ctx, s, client_var));
    }
    param_samples() &= ~15;

    uint32_t p = cmd;
    // Builds the frame in passes of at most max_out_samples: 400 samples with a limit of 160
    // become 160, 160 and 80.
    while (out_len > 0) {
        const int32_t max_out = mem_s32(rdram, s + syn::max_out_samples);
        const int32_t n = out_len < max_out ? out_len : max_out;
        p = put(rdram, p, 0x07000000, 0);
        const uint32_t save = mem_u32(rdram, s + syn::output_filter);
        // The output stage must know the buffer address before the pull that writes its commands.
        set_param(rdram, ctx, save, param::output, out_buf);
        p = pull(rdram, ctx, save, offset_var, n, mem_s32(rdram, s + syn::cur_samples), p);
        out_len -= n;
        // Each output sample takes 4 bytes in the buffer.
        out_buf += 4 * static_cast<uint32_t>(n);
        // Advanced only after the pull, which receives the time of the pass's first sample.
        mem_u32(rdram, s + syn::cur_samples) += static_cast<uint32_t>(n);
    }
    // Each command is 8 bytes long, so the distance covered gives the count.
    mem_s32(rdram, count_out) = static_cast<int32_t>((p - cmd) / 8);
    abi::call(_collectPVoices, rdram, ctx, s);
    abi::ret(ctx, p);
}

// (synthesiser, bus index, configuration, heap) -> the effect unit
GAME_FUNC(alSynAllocFX) {
    const uint32_t s = abi::arg(rdram, ctx, 0), b = abi::arg(rdram, ctx, 1), config = abi::arg(rdram, ctx, 2), heap = abi::arg(rdram, ctx, 3);
    // The effect unit lies inside the bus record, so it needs no block of its own here. alSynNew
    // makes one auxiliary bus, so its call passes index 0.
    const uint32_t bus = mem_u32(rdram, s + syn::aux_bus) + mem::al_bus::aux_size * b;
    const uint32_t unit = bus + mem::al_bus::fx;
    abi::call(alFxNew, rdram, ctx, unit, config, heap);
    // Puts the unit between the two buses: it reads from the auxiliary bus, and the main bus takes
    // the unit as a source.
    set_param(rdram, ctx, unit, param::set_source, bus);
    set_param(rdram, ctx, mem_u32(rdram, s + syn::main_bus), param::add_source, unit);
    abi::ret(ctx, unit);
}

}  // namespace game
