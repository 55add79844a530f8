// The music log, the intro log and the title music's read-ahead. Everything here runs on the
// game's audio thread; only the read-ahead request comes from another thread.
#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <mutex>

#include "audio/audio.h"
#include "memory/bounds.h"
#include "platform/env.h"
#include "sound/sound.h"
#include "memory/memory.h"
#include "memory/records/audio.h"

namespace morva {
namespace {

using recomp::mem_u16;
using recomp::mem_u32;
using recomp::mem_u8;

// The low byte of a sound definition's track count, all the step reads.
constexpr uint32_t track_count_byte = game::mem::sound_def::tracks + 3;
// The tick the title music has reached when a full intro ends: the read-ahead goes past it.
constexpr uint32_t read_ahead_tick = 12946;

// One track as the sequencer leaves it: a is the sample offset, b the pitch, c the instrument, d
// the volume and e the pan. wait counts the steps the track still sits out before it reads its
// next event. The default comparison covers all of them, which the intro log relies on.
struct TrackFields {
    int32_t a = 0;
    int16_t b = 0;
    uint8_t c = 0, d = 0, e = 0, wait = 0;
    bool operator==(const TrackFields&) const = default;
};
// A private copy of a player that music_player_step can run forward without touching the game. It
// is filled by music_player_snapshot, and write_snapshot puts it back for the read-ahead; the
// intro log just compares it. ended has no counterpart in game memory and is set by the step
// alone.
struct MusicPlayerSnapshot {
    uint32_t tick = 0, offset = 0;
    uint8_t step_length = 0, step_counter = 0;
    bool ended = false;
    std::array<TrackFields, 32> tracks{};
};

// The request flag and the tick are atomic because they are also reached through functions other
// threads may call. The remaining fields have no lock and must stay on the audio thread.
struct MusicState {
    std::atomic<bool> read_ahead_requested{false};
    std::atomic<uint64_t> tick{0};
    std::once_flag log_once;
    std::FILE* log = nullptr;
    uint32_t start_slot = 0, start_id = 0;
    char noted[161] = {};
    bool have_start = false, compared = false;
    MusicPlayerSnapshot start;
};
MusicState& music() {
    static MusicState s;
    return s;
}

// The file is opened once, on first use, and a failed open is not tried again. Null means no log,
// and callers test for it.
std::FILE* open_music_log() {
    MusicState& m = music();
    std::call_once(m.log_once, [&] {
        const auto name = platform::env_switch("MORVA_MUSIC_LOG");
        if (name && !name->empty()) m.log = std::fopen(name->c_str(), "w");
    });
    return m.log;
}

// The mask limits the count to 31, which keeps loops over it within the 32 tracks of a snapshot.
uint32_t track_count(uint8_t* rdram, uint32_t player) {
    return mem_u8(rdram, mem_u32(rdram, player + game::mem::sound_entry::def) + track_count_byte) & 0x1Fu;
}

MusicPlayerSnapshot music_player_snapshot(uint8_t* rdram, uint32_t player) {
    MusicPlayerSnapshot s;
    s.tick = mem_u32(rdram, player + game::mem::sound_entry::elapsed);
    s.offset = mem_u32(rdram, player + game::mem::sound_entry::cursor);
    s.step_length = mem_u8(rdram, player + game::mem::sound_entry::divider);
    s.step_counter = mem_u8(rdram, player + game::mem::sound_entry::counter);
    const uint32_t tracks = mem_u32(rdram, player + game::mem::sound_entry::tracks);
    // Reads the full 32 entries whatever the song uses. The step changes just the song's own
    // tracks, apart from clearing waits at the song's end, so the rest go back as they were read.
    for (uint32_t t = 0; t < 32; t++) {
        const uint32_t tr = tracks + game::mem::sound_track::size * t;
        s.tracks[t] = {static_cast<int32_t>(mem_u32(rdram, tr + game::mem::sound_track::offset)),
                       static_cast<int16_t>(mem_u16(rdram, tr + game::mem::sound_track::pitch)),
                       mem_u8(rdram, tr + game::mem::sound_track::instrument),
                       mem_u8(rdram, tr + game::mem::sound_track::volume),
                       mem_u8(rdram, tr + game::mem::sound_track::pan),
                       mem_u8(rdram, tr + game::mem::sound_track::wait)};
    }
    return s;
}

// Must mirror music_player_snapshot field by field; a field missing in one of them would be lost
// in the read-ahead.
void write_snapshot(uint8_t* rdram, uint32_t player, const MusicPlayerSnapshot& s) {
    mem_u32(rdram, player + game::mem::sound_entry::elapsed) = s.tick;
    mem_u32(rdram, player + game::mem::sound_entry::cursor) = s.offset;
    mem_u8(rdram, player + game::mem::sound_entry::divider) = s.step_length;
    mem_u8(rdram, player + game::mem::sound_entry::counter) = s.step_counter;
    const uint32_t tracks = mem_u32(rdram, player + game::mem::sound_entry::tracks);
    for (uint32_t t = 0; t < 32; t++) {
        const uint32_t tr = tracks + game::mem::sound_track::size * t;
        const TrackFields& f = s.tracks[t];
        mem_u32(rdram, tr + game::mem::sound_track::offset) = static_cast<uint32_t>(f.a);
        mem_u16(rdram, tr + game::mem::sound_track::pitch) = static_cast<uint16_t>(f.b);
        mem_u8(rdram, tr + game::mem::sound_track::instrument) = f.c;
        mem_u8(rdram, tr + game::mem::sound_track::volume) = f.d;
        mem_u8(rdram, tr + game::mem::sound_track::pan) = f.e;
        mem_u8(rdram, tr + game::mem::sound_track::wait) = f.wait;
    }
}

// One tick of the player's sequencer on the snapshot: the song's events are read from game
// memory, nothing is written there.
void music_player_step(uint8_t* rdram, uint32_t player, MusicPlayerSnapshot& s) {
    // Between steps only the counters move. With a step length of 19 the counter climbs from 0 to
    // 19 in 19 ticks and the 20th tick reads events, so a step takes 20 ticks.
    if (s.step_counter < s.step_length) {
        s.step_counter++;
        s.tick++;
        return;
    }
    static constexpr int32_t pitch_base[4] = {0, 16384, -16384, -16384};
    const uint32_t header = mem_u32(rdram, player + game::mem::sound_entry::def);
    const uint32_t events = mem_u32(rdram, header + game::mem::sound_def::stream);
    const uint32_t n = mem_u8(rdram, header + track_count_byte) & 0x1Fu;
    // The tracks share one event stream and one offset. A byte read too many or too few in one
    // track would shift the events of the tracks after it, so the order of the reads below is
    // fixed.
    auto next = [&] { return mem_u8(rdram, events + s.offset++); };
    for (uint32_t t = 0; t < n; t++) {
        TrackFields& tr = s.tracks[t];
        if (tr.wait != 0) {
            tr.wait--;
            continue;
        }
        const uint8_t g = next();
        if (g >= 0x80) {
            // A byte of 0x80 or more is a rest: 0x85 sets wait to 6, and the track reads again on
            // the seventh step from here.
            tr.wait = static_cast<uint8_t>((g & 0x7F) + 1);
            continue;
        }
        if (g & 0x40) {
            const uint32_t lo = next(), hi = next();
            // The top two bits of the high byte choose a shift and a base for the 14-bit value.
            // For lo 0x10 and hi 0x01 the result is 272; with hi 0x41 it is 272 * 2 + 16384 =
            // 16928.
            const uint32_t value = ((((hi & 0x3Fu) << 8) | lo) << (hi >> 6)) + static_cast<uint32_t>(pitch_base[hi >> 6]);
            tr.b = static_cast<int16_t>(value & 0xFFFFu);
        }
        // The volume is the square root of the byte, cut to a whole number: 100 gives 10 and 127
        // gives 11.
        if (g & 0x20) tr.d = static_cast<uint8_t>(std::sqrt(static_cast<double>(next())));
        if (g & 0x10) tr.e = next();
        if (g & 0x08) tr.c = next();
        // The offset comes in units of 256, so 3 means 768. An event without this bit sets it back
        // to 0 and does not keep the old one.
        tr.a = (g & 0x04) ? static_cast<int32_t>(next()) << 8 : 0;
        if (g & 0x01) {
            const uint8_t c = next();
            if (c & 0x40) {
                const uint32_t tempo = next();
                // The length is stored as one less than the ticks per step: tempo 120 gives 125000
                // / 6000 = 20, stored as 19. Tempo 0 is caught before the division and makes each
                // tick a step.
                s.step_length = tempo == 0 ? 0 : static_cast<uint8_t>(static_cast<uint8_t>(125000u / (tempo * 50u)) - 1u);
            }
            // A byte belongs to this flag; it has no use here but must be passed over to keep the
            // stream in line.
            if (c & 0x20) s.offset++;
        }
    }
    // Tested after the last track, so a step is read in full before the song wraps. The offset
    // goes to the loop point even when the song does not loop; ended is then what tells the caller
    // to stop. Waits are cleared so that the tracks read events at once from the new position.
    if (s.offset >= mem_u32(rdram, header + game::mem::sound_def::length)) {
        if (mem_u8(rdram, player + game::mem::sound_entry::loop) == 0) s.ended = true;
        s.offset = mem_u32(rdram, header + game::mem::sound_def::loop);
        for (TrackFields& tr : s.tracks) tr.wait = 0;
    }
    s.step_counter = 0;
    s.tick++;
}

// Compares just the given number of tracks, at most 32, since the step does not play the others.
// ended is left out because a snapshot taken from the game always has it false.
bool music_player_snapshot_equal(const MusicPlayerSnapshot& x, const MusicPlayerSnapshot& y, uint32_t tracks) {
    if (x.tick != y.tick || x.offset != y.offset || x.step_length != y.step_length || x.step_counter != y.step_counter)
        return false;
    for (uint32_t t = 0; t < tracks && t < 32; t++)
        if (!(x.tracks[t] == y.tracks[t])) return false;
    return true;
}

bool intro_log_on() {
    static const bool on = platform::env_switch("MORVA_INTRO_LOG").has_value();
    return on;
}

// Checks the step code against the game itself. It keeps a snapshot from tick 0, and when the
// intro screen byte becomes 0 it runs a copy up to the game's current tick and compares the two.
// Without a snapshot from tick 0 there is nothing to compare, and the check is made once per run.
void intro_log(uint8_t* rdram, uint32_t player, MusicState& m) {
    if (!m.have_start) {
        if (mem_u32(rdram, player + game::mem::sound_entry::elapsed) != 0) return;
        m.start = music_player_snapshot(rdram, player);
        m.have_start = true;
    }
    if (m.compared || mem_u8(rdram, game::mem::intro_screen) != 0) return;
    m.compared = true;
    const MusicPlayerSnapshot now = music_player_snapshot(rdram, player);
    MusicPlayerSnapshot ahead = m.start;
    while (ahead.tick < now.tick) music_player_step(rdram, player, ahead);
    const bool same = music_player_snapshot_equal(ahead, now, track_count(rdram, player));
    std::fprintf(stderr, "intro music: title screen at tick %u (offset %u); reading ahead %s\n", now.tick, now.offset,
                 same ? "matches" : "DIFFERS");
}

}  // namespace

// Only leaves a request; the jump happens in morva_intro_music, on the audio thread, once the
// title music is playing.
void request_intro_read_ahead() { music().read_ahead_requested.store(true); }
uint64_t music_ticks() { return music().tick.load(); }

}  // namespace morva

namespace game {

using namespace morva;

// Runs in the game's audio code, counts ticks, and serves the intro log and the read-ahead. A
// request stays pending through the early returns until the title music is found playing.
GAME_FUNC(morva_intro_music) {
    MusicState& m = music();
    // Counted before the early returns, so the log's time stamps advance whatever is playing.
    m.tick.fetch_add(1);
    if (!intro_log_on() && !m.read_ahead_requested.load()) return;
    const uint32_t n = mem_u32(rdram, game::mem::title_sound_slot);
    // The number is unsigned, so a slot of -1 is turned away here too, before it is used as an
    // index.
    if (n > 31) return;
    const uint32_t player = mem_u32(rdram, game::mem::entries) + game::mem::sound_entry::size * n;
    // The slot may have passed to another sound, so the entry's id must still match the title
    // handle before its state is touched.
    if (mem_u8(rdram, player + game::mem::sound_entry::state) != 2 || mem_u32(rdram, player + game::mem::sound_entry::id) != mem_u32(rdram, game::mem::title_sound_handle))
        return;
    if (intro_log_on()) intro_log(rdram, player, m);
    // The exchange takes the request and clears it in one move, so one request gives one jump.
    if (!m.read_ahead_requested.exchange(false)) return;

    // The loop runs while the tick is at most 12946 and so stops at 12947, or earlier if the song
    // ends. The work is done on the copy, and the game's player changes only when the result is
    // written back.
    MusicPlayerSnapshot s = music_player_snapshot(rdram, player);
    while (s.tick <= read_ahead_tick && !s.ended) music_player_step(rdram, player, s);
    write_snapshot(rdram, player, s);
    const uint32_t tracks = mem_u32(rdram, player + game::mem::sound_entry::tracks);
    for (uint32_t t = 0, count = track_count(rdram, player); t < count; t++) {
        const uint32_t tr = tracks + game::mem::sound_track::size * t;
        // The call gets its own copy of the context, so the a0 and a1 set here do not leak into
        // the game code that called the hook.
        recomp_context c = *ctx;
        recomp::set_gpr32(&c, reg::a0, mem_u8(rdram, tr + game::mem::sound_track::slot));
        recomp::set_gpr32(&c, reg::a1, mem_u32(rdram, tr + game::mem::sound_track::voice_id));
        VoiceStop(rdram, &c);
    }
}

GAME_FUNC(morva_music_voice_start) {
    // Stands before the log test because it is needed whether or not a log is kept.
    restore_sample(rdram, ctx);
    if (!open_music_log()) return;
    MusicState& m = music();
    const uint32_t record = static_cast<uint32_t>(ctx->gpr[reg::a2]);
    // Both arguments are addresses. They are kept, not read here, because music_voice_started
    // reads the slot and id through them after the start.
    m.start_slot = static_cast<uint32_t>(ctx->gpr[reg::a0]);
    m.start_id = static_cast<uint32_t>(ctx->gpr[reg::a1]);
    const WaveFields own = game::mem::valid_game_pointer(record) ? game_wave_fields(rdram, record) : WaveFields{0, 0, 0};
    const uint32_t count = game::mem::valid_game_pointer(record) ? mem_u32(rdram, record + game::mem::sound_wave::end) : 0;
    const uint32_t sp = static_cast<uint32_t>(ctx->gpr[reg::sp]);
    // Arguments from the fifth on lie on the stack from sp + 0x10. An address outside console
    // memory gives 0 in the log instead of a bad read.
    auto stack = [&](uint32_t offset) { return game::mem::in_console_memory(sp + offset, 4) ? mem_u32(rdram, sp + offset) : 0u; };
    std::snprintf(m.noted, sizeof m.noted, "%08X %u %u %u %u %u %u %u %u %u", record, own.length, count, own.flags,
                  stack(0x10), stack(0x14), stack(0x18) & 0xFFu, stack(0x1C) & 0xFFFFu, stack(0x20) & 0xFFu,
                  stack(0x24) & 0xFFu);
}

}  // namespace game

namespace morva {

// Completes the line begun by morva_music_voice_start, with the noted text at its end. An address
// outside console memory, or an unaligned one for the id, is logged as 0.
void music_voice_started(uint8_t* rdram, uint32_t, uint32_t, uint32_t) {
    std::FILE* log = open_music_log();
    if (!log) return;
    MusicState& m = music();
    const uint32_t slot = game::mem::in_console_memory(m.start_slot, 1) ? mem_u8(rdram, m.start_slot) : 0;
    const uint32_t id = game::mem::in_console_memory(m.start_id, 4) && (m.start_id & 3u) == 0 ? mem_u32(rdram, m.start_id) : 0;
    std::fprintf(log, "%llu add %u %u %s\n", static_cast<unsigned long long>(m.tick.load()), slot, id, m.noted);
}

// Shares the "tick word slot id" line start with the add and stop lines, so the log can be read as
// one sequence. Slot and value are cut to 8 and 16 bits.
void music_log_event(uint8_t*, const char* word, uint32_t slot, uint32_t id, uint32_t value) {
    if (std::FILE* log = open_music_log())
        std::fprintf(log, "%llu %s %u %u %u\n", static_cast<unsigned long long>(music().tick.load()), word, slot & 0xFFu,
                     id, value & 0xFFFFu);
}

void music_log_stop(uint8_t*, uint32_t slot, uint32_t id) {
    if (std::FILE* log = open_music_log())
        std::fprintf(log, "%llu stop %u %u\n", static_cast<unsigned long long>(music().tick.load()), slot & 0xFFu, id);
}

}  // namespace morva
