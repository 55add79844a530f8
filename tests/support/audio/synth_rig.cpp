/*
 * Runs the game's synthesis library and the audio microcode together, so tests can play voices and
 * look at the samples. Rig::start plants the data, builds the heap and configuration and calls
 * alInit; players, sample tables and voices are added after that. Rig::render lets alAudioFrame
 * write a command list, runs it as an audio task and returns the interleaved stereo output. The
 * library reaches back through functions registered here, which fetch sample data and run the
 * players' bodies. Such a body is given the live context, which start_voice, set_pitch and the
 * like need for their nested calls.
 */
#include "synth_rig.h"

#include <cstring>
#include <map>

#include "function_table.h"
#include "kit.h"
#include "libs/audio/audio.h"
#include "recomp/sections.h"
#include "memory/memory.h"

namespace synthkit {
namespace {

// Keyed by the player's address in console memory, which the handler receives as its first
// argument.
std::map<uint32_t, Rig::Body> g_players;
// Start of the scratch block and the next free place in it; the block is used as a ring for
// widened 8-bit data.
uint32_t g_scratch = 0, g_scratch_next = 0;
constexpr uint32_t kScratchSize = 0x20000;

// Drops the segment bits, so 0x80100000 becomes 0x00100000.
uint32_t physical(uint32_t a) { return a & 0x1FFFFFFFu; }

void dma_procedure_fn(uint8_t*, recomp_context* ctx) { recomp::set_gpr32(ctx, reg::v0, dma_callback); }

// (address, bytes, mode) -> where the bytes can be loaded from; 8-bit data comes back widened.
void dma_callback_fn(uint8_t*, recomp_context* ctx) {
    const uint32_t address = static_cast<uint32_t>(ctx->gpr[reg::a0]);
    const uint32_t bytes = static_cast<uint32_t>(ctx->gpr[reg::a1]);
    const uint32_t mode = static_cast<uint32_t>(ctx->gpr[reg::a2]);
    // Data in the other modes is already in a loadable form, so its own address is returned and
    // nothing is copied.
    if (mode != 2) {
        recomp::set_gpr32(ctx, reg::v0, physical(address));
        return;
    }
    // Each byte becomes two, and 16 more are kept for rounding. When the rest is too short the
    // ring starts over, so earlier data lasts only until later requests have gone round the 128
    // KiB.
    if (g_scratch_next + 2 * bytes + 16 > g_scratch + kScratchSize) g_scratch_next = g_scratch;
    const uint32_t to = g_scratch_next;
    // The byte becomes the high half of a 16-bit sample: 0x81, which is -127, becomes 0x8100, or
    // -32512.
    for (uint32_t i = 0; i < bytes; i++) kit::w16(to + 2 * i, static_cast<uint16_t>(kit::r8(address + i) << 8));
    g_scratch_next = (to + 2 * bytes + 15) & ~15u;
    recomp::set_gpr32(ctx, reg::v0, physical(to));
}

void player_fn(uint8_t*, recomp_context* ctx) {
    const uint32_t player = static_cast<uint32_t>(ctx->gpr[reg::a0]);
    // at() throws for an address that add_player did not enter. The body's result goes back to the
    // library as a time in microseconds.
    const uint32_t us = g_players.at(player)(ctx);
    recomp::set_gpr32(ctx, reg::v0, us);
}

void register_once() {
    // The registered functions outlast a single rig, so later starts skip this.
    static bool done = false;
    if (done) return;
    done = true;
    recomp::register_code_sections(game::code_section(), 1, game::total_section_count);
    // The map is cleared before the game's code is loaded and the three functions are added last,
    // or clearing would remove them.
    recomp::clear_function_map();
    recomp::load_code_sections(game::code_rom_offset, game::mem::game_code_start, game::code_size);
    recomp::add_function(dma_procedure, dma_procedure_fn);
    recomp::add_function(dma_callback, dma_callback_fn);
    recomp::add_function(player_handler, player_fn);
}

// Arguments travel as 32-bit words, so a float is passed by its bit pattern: 1.0 becomes
// 0x3F800000.
uint32_t float_bits(float f) {
    uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}

uint32_t loop_record(const Loop* loop) {
    // Address 0 in the table record means the sample does not loop.
    if (!loop) return 0;
    const uint32_t l = audiokit::audio_alloc(0x30);
    kit::w32(l + 0, static_cast<uint32_t>(loop->start));
    kit::w32(l + 4, static_cast<uint32_t>(loop->end));
    kit::w32(l + 8, static_cast<uint32_t>(loop->count));
    // At most 16 state values are written; missing ones stay zero because audio_alloc clears the
    // block.
    for (size_t i = 0; i < loop->state.size() && i < 16; i++) kit::w16(l + 0x0C + 2 * static_cast<uint32_t>(i), static_cast<uint16_t>(loop->state[i]));
    return l;
}

// The kind is 0 for ADPCM, 1 for 16-bit and 2 for 8-bit samples, and len counts bytes. Only ADPCM
// has a book.
uint32_t table_record(uint32_t base, uint32_t len, uint8_t kind, uint32_t loop, uint32_t book) {
    const uint32_t t = audiokit::audio_alloc(0x20);
    kit::w32(t + 0x00, base);
    kit::w32(t + 0x04, len);
    kit::w8(t + 0x08, kind);
    kit::w32(t + 0x0C, loop);
    kit::w32(t + 0x10, book);
    return t;
}

}  // namespace

// Calls a game function from within a running one, on a frame 0x40 bytes below the caller's stack.
// The first four words go in registers and the fifth starts at sp + 0x10, so the eighth word of
// start_voice lies at sp + 0x1C. Only the stack pointer is put back: argument registers and v0 are
// changed afterwards, so a player body should read what it needs from them beforehand.
uint32_t nested_call(recomp_context* ctx, GameFunction f, std::initializer_list<uint32_t> words) {
    const uint64_t saved = ctx->gpr[reg::sp];
    const uint32_t sp = static_cast<uint32_t>(saved) - 0x40;
    int i = 0;
    for (uint32_t w : words) {
        if (i < 4)
            recomp::set_gpr32(ctx, reg::a0 + i, w);
        else
            kit::w32(sp + 4 * static_cast<uint32_t>(i), w);
        i++;
    }
    recomp::set_gpr32(ctx, reg::sp, sp);
    f(kit::rdram(), ctx);
    ctx->gpr[reg::sp] = saved;
    return static_cast<uint32_t>(ctx->gpr[reg::v0]);
}

// Takes new blocks without calling audio_reset, so a caller that starts many rigs must reset the
// fixture area in between or it runs out.
void Rig::start(const Options& o) {
    register_once();
    g_players.clear();
    audiokit::plant_ucode_data();
    audiokit::plant_synth_data();
    g_scratch = g_scratch_next = audiokit::audio_alloc(kScratchSize);
    list_ = audiokit::list_address;
    count_ = audiokit::audio_alloc(16);
    // Room for 4096 stereo frames of four bytes, which is the most one render may ask for.
    out_ = audiokit::audio_alloc(4 * 4096);
    heap_ = audiokit::audio_alloc(16);
    const uint32_t buffer = audiokit::audio_alloc(o.heap_size);
    // The heap must be ready before alInit, which gets it through the configuration.
    kit::call(game::alHeapInit, heap_, buffer, o.heap_size);
    config_ = audiokit::audio_alloc(0x30);
    kit::w32(config_ + 0x04, static_cast<uint32_t>(o.voices));
    kit::w32(config_ + 0x08, static_cast<uint32_t>(o.updates));
    kit::w32(config_ + 0x10, dma_procedure);
    kit::w32(config_ + 0x14, heap_);
    kit::w32(config_ + 0x18, static_cast<uint32_t>(o.rate));
    kit::w8(config_ + 0x1C, o.fx_kind);
    synth_ = audiokit::audio_alloc(0x50);
    kit::w32(0x800E4E70u, 0);
    kit::call(game::alInit, synth_, config_);
    all.clear();
}

std::vector<int16_t> Rig::render(int32_t samples) {
    // The output address is passed as a physical one, unlike the list and the counter.
    kit::call(game::alAudioFrame, list_, count_, physical(out_), samples);
    last_command_count = kit::rs32(count_);
    // With no commands no task is run, and the samples returned are whatever the output block
    // already held.
    if (last_command_count > 0) {
        const int32_t result = audiokit::run_raw(list_, 8 * last_command_count);
        // A result other than 1 fails the test but does not stop it, so the samples are still
        // returned.
        if (result != 1) ADD_FAILURE() << "aspMain returned " << result;
    }
    std::vector<int16_t> out = audiokit::read_samples(out_, static_cast<uint32_t>(2 * samples));
    // all gathers the output of successive renders until the next start.
    all.insert(all.end(), out.begin(), out.end());
    return out;
}

uint32_t Rig::add_player(Body body) {
    const uint32_t player = audiokit::audio_alloc(0x20);
    kit::w32(player + 0x08, player_handler);
    // Entered before alSynAddPlayer, so the body can be found as soon as the library calls the
    // handler.
    g_players[player] = std::move(body);
    kit::call(game::alSynAddPlayer, synth_, player);
    return player;
}

uint32_t Rig::new_voice(int16_t priority, uint8_t unity) {
    const uint32_t voice = audiokit::audio_alloc(0x20);
    const uint32_t cfg = audiokit::audio_alloc(0x10);
    kit::w16(cfg + 0, static_cast<uint16_t>(priority));
    kit::w8(cfg + 4, unity);
    // Returns 0 when the library has no voice to give, so callers can test the result.
    return kit::call(game::alSynAllocVoice, synth_, voice, cfg).u32() ? voice : 0;
}

uint32_t Rig::pcm16_table(const std::vector<int16_t>& samples, const Loop* loop) {
    // The 16 extra bytes are zero, so a load rounded up past the last sample reads silence.
    const uint32_t base = audiokit::audio_alloc(static_cast<uint32_t>(2 * samples.size() + 16));
    audiokit::write_samples(base, samples);
    return table_record(base, static_cast<uint32_t>(2 * samples.size()), 1, loop_record(loop), 0);
}

uint32_t Rig::pcm8_table(const std::vector<int8_t>& samples, const Loop* loop) {
    const uint32_t base = audiokit::audio_alloc(static_cast<uint32_t>(samples.size() + 16));
    for (size_t i = 0; i < samples.size(); i++) kit::w8(base + static_cast<uint32_t>(i), static_cast<uint8_t>(samples[i]));
    return table_record(base, static_cast<uint32_t>(samples.size()), 2, loop_record(loop), 0);
}

uint32_t Rig::adpcm_table(const std::vector<uint8_t>& frames, const std::vector<int16_t>& book, const Loop* loop) {
    const uint32_t base = audiokit::audio_alloc(static_cast<uint32_t>(frames.size() + 16));
    for (size_t i = 0; i < frames.size(); i++) kit::w8(base + static_cast<uint32_t>(i), frames[i]);
    const uint32_t b = audiokit::audio_alloc(static_cast<uint32_t>(8 + 2 * book.size()));
    kit::w32(b + 0, 2);
    // Order 2 takes 16 values per predictor, so a book from tone_codebook counts as one.
    kit::w32(b + 4, static_cast<uint32_t>(book.size() / 16));
    for (size_t i = 0; i < book.size(); i++) kit::w16(b + 8 + 2 * static_cast<uint32_t>(i), static_cast<uint16_t>(book[i]));
    return table_record(base, static_cast<uint32_t>(frames.size()), 0, loop_record(loop), b);
}

void Rig::start_voice(recomp_context* ctx, uint32_t voice, uint32_t table, float pitch, int16_t volume, uint8_t pan,
                      uint8_t mix, int32_t ramp_us) {
    nested_call(ctx, game::alSynStartVoiceParams,
                {synth_, voice, table, float_bits(pitch), static_cast<uint32_t>(volume), pan, mix, static_cast<uint32_t>(ramp_us)});
}
void Rig::stop_voice(recomp_context* ctx, uint32_t voice) { nested_call(ctx, game::alSynStopVoice, {synth_, voice}); }
void Rig::set_pitch(recomp_context* ctx, uint32_t voice, float pitch) {
    nested_call(ctx, game::alSynSetPitch, {synth_, voice, float_bits(pitch)});
}
void Rig::set_volume(recomp_context* ctx, uint32_t voice, int16_t volume, int32_t ramp_us) {
    nested_call(ctx, game::alSynSetVol, {synth_, voice, static_cast<uint32_t>(volume), static_cast<uint32_t>(ramp_us)});
}
void Rig::set_pan(recomp_context* ctx, uint32_t voice, uint8_t pan) { nested_call(ctx, game::alSynSetPan, {synth_, voice, pan}); }

// from and to count stereo frames, with to left out and cut at the end of the data. For which = 1,
// frame 3 is read from index 7.
std::vector<double> channel(const std::vector<int16_t>& interleaved, int which, size_t from, size_t to) {
    std::vector<double> v;
    const size_t frames = interleaved.size() / 2;
    for (size_t i = from; i < frames && i < to; i++) v.push_back(interleaved[2 * i + static_cast<size_t>(which)]);
    return v;
}

}  // namespace synthkit
