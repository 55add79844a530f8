// Sounds: programs of up to 32 tracks whose event streams start, change and stop voices,
// stepped by the sequencer's handler in milliseconds of audio time.
#include "audio/audio.h"
#include "audio/hooks.h"
#include "memory/prelude.h"
#include "heap/heap.h"
#include "libs/memory/memory.h"
#include "memory/memory.h"
#include "memory/records/libs.h"

namespace game {

using recomp::mem_s32;
using recomp::mem_s8;
using recomp::mem_u16;
using recomp::mem_u32;
using recomp::mem_u8;
using namespace sound_seq;

namespace {

// The index is cut to its low byte but not checked against entry_count, so callers must pass 0 to
// 31.
uint32_t entry(uint8_t* rdram, uint32_t i) { return mem_u32(rdram, mem::entries) + (i & 0xFFu) * mem::sound_entry::size; }
uint32_t track(uint8_t* rdram, uint32_t e, uint32_t t) { return mem_u32(rdram, e + mem::sound_entry::tracks) + t * mem::sound_track::size; }
// The count comes from the sound's definition, so the entry must have been given one by
// DcmAddSound.
uint32_t track_count(uint8_t* rdram, uint32_t e) { return mem_u32(rdram, mem_u32(rdram, e + mem::sound_entry::def) + mem::sound_def::tracks); }
// State 2 is a playing entry. Entries are reused, so the id must match too; this keeps a caller
// with an old handle from changing the sound that now has the entry.
bool plays(uint8_t* rdram, uint32_t e, uint32_t id) { return mem_u8(rdram, e + mem::sound_entry::state) == 2 && mem_u32(rdram, e + mem::sound_entry::id) == id; }

// Track volumes come from integer_sqrt and lie between 0 and 15, so the product shifted by 4 fits
// a byte: 15 with a sound volume of 128 gives 1920 >> 4 = 120, and 15 with 255 gives 239.
uint8_t voice_volume(uint8_t* rdram, uint32_t e, uint32_t tr) {
    return static_cast<uint8_t>((static_cast<int32_t>(mem_u8(rdram, tr + mem::sound_track::volume)) * mem_u8(rdram, e + mem::sound_entry::volume)) >> 4);
}

// The sound's pan sets the centre and the track's pan moves around it, with less room the further
// the sound is from 128. For a sound at 192, track pans 0, 128 and 255 give 129, 192 and 255.
// Below 128 the offset is subtracted instead: for a sound at 64 they give 127, 64 and 1.
uint8_t voice_pan(uint8_t* rdram, uint32_t e, uint32_t tr) {
    const int32_t p = mem_u8(rdram, e + mem::sound_entry::pan), t = mem_u8(rdram, tr + mem::sound_track::pan);
    const int32_t d = p >= 128 ? 2 * p - 256 : 256 - 2 * p;
    const int32_t w = 255 - d;
    const int32_t v = (w * t) >> 8, h = w >> 1;
    return static_cast<uint8_t>(p >= 128 ? p + v - h : p + h - v);
}

// Uses the slot and id that VoicePlay last wrote into the track. Both stay in the track
// afterwards.
void stop_voice(uint8_t* rdram, recomp_context* ctx, uint32_t tr) {
    abi::call(VoiceStop, rdram, ctx, mem_u8(rdram, tr + mem::sound_track::slot), mem_u32(rdram, tr + mem::sound_track::voice_id));
}

void stop_tracks(uint8_t* rdram, recomp_context* ctx, uint32_t e) {
    const uint32_t n = track_count(rdram, e);
    for (uint32_t t = 0; t < n; t++) stop_voice(rdram, ctx, track(rdram, e, t));
}

// Reads one stream byte at the entry's cursor and advances it.
uint8_t next_byte(uint8_t* rdram, uint32_t e) {
    // All tracks of a sound share this one cursor, so their events lie interleaved in the stream
    // and each byte must be read in exactly the order it was written. The end of the stream is not
    // tested here; SoundSeqTick does that after a whole row.
    const uint32_t stream = mem_u32(rdram, mem_u32(rdram, e + mem::sound_entry::def) + mem::sound_def::stream);
    const uint32_t cursor = mem_u32(rdram, e + mem::sound_entry::cursor);
    mem_u32(rdram, e + mem::sound_entry::cursor) = cursor + 1;
    return mem_u8(rdram, stream + cursor);
}

// Gives the largest k whose square is not above b: 99 gives 9, 100 gives 10, and the highest byte,
// 255, gives 15.
uint8_t integer_sqrt(uint32_t b) {
    uint32_t k = 0;
    while ((k + 1) * (k + 1) <= b) k++;
    return static_cast<uint8_t>(k);
}

// Starts a new voice from the track's current settings. The old voice must be stopped first,
// because VoicePlay overwrites the slot and id that are needed to reach it.
void start_track(uint8_t* rdram, recomp_context* ctx, uint32_t e, uint32_t tr) {
    stop_voice(rdram, ctx, tr);
    const uint32_t def = mem_u32(rdram, e + mem::sound_entry::def);
    namespace si = mem::sound_instrument;
    const uint32_t inst = mem_u32(rdram, def + mem::sound_def::instruments) + mem_u8(rdram, tr + mem::sound_track::instrument) * si::size;
    // The first two arguments are the addresses of the track's own fields, so the new voice's slot
    // and id land there directly.
    call_game(rdram, ctx, VoicePlay,
              {tr + mem::sound_track::slot, tr + mem::sound_track::voice_id, mem_u32(rdram, inst + si::wave), mem_u32(rdram, tr + mem::sound_track::offset),
               mem_u32(rdram, inst + si::instrument_word1), mem_u32(rdram, inst + si::instrument_word2),
               static_cast<uint32_t>(static_cast<int32_t>(mem_s8(rdram, inst + si::instrument_byte))),
               mem_u16(rdram, tr + mem::sound_track::pitch), voice_volume(rdram, e, tr), voice_pan(rdram, e, tr), mem_u8(rdram, e + mem::sound_entry::steal)});
}

// One event of a track whose wait is over.
void track_event(uint8_t* rdram, recomp_context* ctx, uint32_t e, uint32_t tr, const uint16_t pitches[4]) {
    const uint8_t ev = next_byte(rdram, e);
    if (ev & 0x80) {
        // The wait is counted in rows after this one: 0x80 gives 1, so the next row is passed over
        // and the track reads again on the row after that.
        mem_u8(rdram, tr + mem::sound_track::wait) = static_cast<uint8_t>((ev & 0x7F) + 1);
        return;
    }
    // When a new voice is about to start, the setters below only store their values, since
    // start_track passes them all to VoicePlay.
    const bool start = (ev & 0x02) != 0;
    const uint32_t s = mem_u8(rdram, tr + mem::sound_track::slot), id = mem_u32(rdram, tr + mem::sound_track::voice_id);
    if (ev & 0x40) {
        // The low byte is read in its own statement because C++ does not fix the order of two
        // calls within one expression.
        const uint32_t lo = next_byte(rdram, e);
        const uint32_t l = lo | static_cast<uint32_t>(next_byte(rdram, e)) << 8;
        // The top two bits choose a range and the other 14 are the position in it. For 0x5234 the
        // shift is 1, and 0x1234 << 1 = 0x2468 is added to pitches[1].
        const uint32_t shift = l >> 14;
        const uint16_t pitch = static_cast<uint16_t>(((l & 0x3FFFu) << shift) + pitches[shift]);
        mem_u16(rdram, tr + mem::sound_track::pitch) = pitch;
        if (!start) abi::call(func_8008F968, rdram, ctx, s, id, pitch);
    }
    if (ev & 0x20) {
        mem_u8(rdram, tr + mem::sound_track::volume) = integer_sqrt(next_byte(rdram, e));
        if (!start) abi::call(VoiceSetVolume, rdram, ctx, s, id, voice_volume(rdram, e, tr));
    }
    if (ev & 0x10) {
        mem_u8(rdram, tr + mem::sound_track::pan) = next_byte(rdram, e);
        if (!start) abi::call(VoiceSetPan, rdram, ctx, s, id, voice_pan(rdram, e, tr));
    }
    if (ev & 0x08) mem_u8(rdram, tr + mem::sound_track::instrument) = next_byte(rdram, e);
    // The offset counts in steps of 256, so a byte of 3 means 768. An event without this bit sets
    // it back to 0, so an offset does not carry over to later starts.
    mem_u32(rdram, tr + mem::sound_track::offset) = (ev & 0x04) ? static_cast<uint32_t>(next_byte(rdram, e)) * 256u : 0u;
    if (ev & 0x01) {
        const uint8_t c = next_byte(rdram, e);
        if (c & 0x80) stop_voice(rdram, ctx, tr);
        if (c & 0x40) {
            const uint32_t t = next_byte(rdram, e);
            // A row lasts divider + 1 ticks of a millisecond. A tempo of 125 gives 125000 / 6250 -
            // 1 = 19, a row every 20 ms, the same as the starting value in DcmAddSound.
            mem_u8(rdram, e + mem::sound_entry::divider) = static_cast<uint8_t>(t == 0 ? 0u : 125000u / (t * 50u) - 1u);
        }
        // This byte has no effect but must be consumed to keep the shared cursor in step.
        if (c & 0x20) next_byte(rdram, e);
    }
    // Comes last so that the new voice gets everything this event has set, and so that a stop in
    // the control byte hits the old voice.
    if (start) start_track(rdram, ctx, e, tr);
}

}  // namespace

// Needs the synthesiser, so AudioInit must have run before it.
GAME_FUNC(SoundSeqInit) {
    // The sequencer's player, at the start of its record.
    mem_u32(rdram, mem::sound_seq_record + mem::al_player::next) = 0;
    mem_u32(rdram, mem::sound_seq_record + mem::al_player::client_data) = 0;
    mem_u32(rdram, mem::sound_seq_record + mem::al_player::handler) = fn::SoundSeqTick;
    const uint32_t table = heap_alloc(rdram, ctx, entry_count * mem::sound_entry::size, mem::stack_tag, 600);
    abi::call(bzero, rdram, ctx, table, entry_count * mem::sound_entry::size);
    mem_u32(rdram, mem::entries) = table;
    for (uint32_t i = 0; i < entry_count; i++) {
        // Each entry gets room for 32 tracks whatever sound it later plays, so a definition must
        // not ask for more.
        const uint32_t tracks = heap_alloc(rdram, ctx, 32 * mem::sound_track::size, mem::stack_tag, 604);
        abi::call(bzero, rdram, ctx, tracks, 32 * mem::sound_track::size);
        mem_u32(rdram, table + i * mem::sound_entry::size + mem::sound_entry::tracks) = tracks;
        mem_u8(rdram, table + i * mem::sound_entry::size + mem::sound_entry::state) = 0;
    }
    const uint32_t free_table = heap_alloc(rdram, ctx, entry_count, mem::stack_tag, 610);
    mem_u32(rdram, mem::free_entries) = free_table;
    for (uint32_t i = 0; i < entry_count; i++) mem_u8(rdram, free_table + i) = static_cast<uint8_t>(i);
    mem_u8(rdram, mem::sound_seq_in_use) = 0;
    // Added last, because the synthesiser may call SoundSeqTick from then on and the tick walks
    // the entry table.
    abi::call(AudioAddPlayer, rdram, ctx, mem::sound_seq_record);
}

// The hook is asked first, and a nonzero result refuses the sound without touching the two output
// words. When all entries are taken both outputs are set to 0 instead.
GAME_FUNC(DcmAddSound) {
    hooks::audio::sound(rdram, ctx);
    if (abi::v0(ctx) != 0) {
        abi::ret(ctx, 0);
        return;
    }
    const uint32_t slot_out = abi::arg(rdram, ctx, 0), id_out = abi::arg(rdram, ctx, 1);
    const uint32_t def = abi::arg(rdram, ctx, 2);
    const uint8_t volume = static_cast<uint8_t>(abi::arg(rdram, ctx, 3));
    const uint8_t pan = static_cast<uint8_t>(abi::arg(rdram, ctx, 4));
    const uint8_t loop = static_cast<uint8_t>(abi::arg(rdram, ctx, 5));
    const uint32_t length = abi::arg(rdram, ctx, 6);
    const uint8_t steal = static_cast<uint8_t>(abi::arg(rdram, ctx, 7));
    const uint8_t used = mem_u8(rdram, mem::sound_seq_in_use);
    if (used >= entry_count) {
        mem_u8(rdram, slot_out) = 0;
        mem_u32(rdram, id_out) = 0;
        abi::ret(ctx, 0);
        return;
    }
    // The free table works as a stack: positions from the in-use count upwards hold free entries.
    // With 3 in use this takes the index at position 3, and the next StopSoundSlot writes the
    // freed index back there.
    const uint32_t index = mem_u8(rdram, mem_u32(rdram, mem::free_entries) + used);
    mem_u8(rdram, mem::sound_seq_in_use) = static_cast<uint8_t>(used + 1);
    const uint32_t id = mem_u32(rdram, mem::ids) + 1;
    mem_u32(rdram, mem::ids) = id;

    const uint32_t e = entry(rdram, index);
    mem_u8(rdram, e + mem::sound_entry::divider) = 19;
    // Starting the counter level with the divider makes the first tick play a row at once instead
    // of 19 ticks later.
    mem_u8(rdram, e + mem::sound_entry::counter) = 19;
    mem_u32(rdram, e + mem::sound_entry::elapsed) = 0;
    mem_u32(rdram, e + mem::sound_entry::cursor) = 0;
    mem_u8(rdram, e + mem::sound_entry::volume) = volume;
    mem_u8(rdram, e + mem::sound_entry::pan) = pan;
    mem_u8(rdram, e + mem::sound_entry::loop) = loop;
    mem_u8(rdram, e + mem::sound_entry::steal) = steal;
    mem_u32(rdram, e + mem::sound_entry::length) = length;
    mem_u32(rdram, e + mem::sound_entry::def) = def;
    const uint32_t n = mem_u32(rdram, def + mem::sound_def::tracks);
    // Only the waits are reset. Pitch, volume, pan and instrument keep what the entry's last sound
    // left, until the stream sets them.
    for (uint32_t t = 0; t < n; t++) mem_u8(rdram, track(rdram, e, t) + mem::sound_track::wait) = 0;
    // State 2 makes SoundSeqTick step this entry, so it is set after the cursor, the definition
    // and the waits.
    mem_u8(rdram, e + mem::sound_entry::state) = 2;
    mem_u32(rdram, e + mem::sound_entry::id) = id;
    mem_u8(rdram, slot_out) = static_cast<uint8_t>(index);
    mem_u32(rdram, id_out) = id;
    abi::ret(ctx, 1);
}

// Runs once per millisecond of audio time and steps each playing sound. The returned 1000 is the
// number of microseconds until the next call.
GAME_FUNC(SoundSeqTick) {
    hooks::audio::intro_music(rdram, ctx);
    uint16_t pitches[4];
    for (uint32_t i = 0; i < 4; i++) pitches[i] = static_cast<uint16_t>(mem_u32(rdram, mem::pitch_table + 4 * i));

    for (uint32_t i = 0; i < entry_count; i++) {
        const uint32_t e = entry(rdram, i);
        if (mem_u8(rdram, e + mem::sound_entry::state) != 2) continue;
        const int32_t length = mem_s32(rdram, e + mem::sound_entry::length);
        // A negative length means no time limit. A length of 500 stops the sound on the tick that
        // finds 500 already elapsed, and a length of 0 stops it before its first row.
        if (length >= 0 && mem_s32(rdram, e + mem::sound_entry::elapsed) >= length) {
            abi::call(StopSoundSlot, rdram, ctx, i, mem_u32(rdram, e + mem::sound_entry::id));
        } else if (mem_u8(rdram, e + mem::sound_entry::counter) < mem_u8(rdram, e + mem::sound_entry::divider)) {
            mem_u8(rdram, e + mem::sound_entry::counter) += 1;
        } else {
            const uint32_t n = track_count(rdram, e) & 0xFFu;
            // Tracks must be visited in ascending order, since that is the order of their events
            // in the shared stream. A waiting track reads nothing.
            for (uint32_t t = 0; t < n; t++) {
                const uint32_t tr = track(rdram, e, t);
                if (mem_u8(rdram, tr + mem::sound_track::wait) != 0)
                    mem_u8(rdram, tr + mem::sound_track::wait) -= 1;
                else
                    track_event(rdram, ctx, e, tr, pitches);
            }
            const uint32_t def = mem_u32(rdram, e + mem::sound_entry::def);
            // Tested after the whole row, so that no track is cut off from its event in the middle
            // of one.
            if (mem_u32(rdram, e + mem::sound_entry::cursor) >= mem_u32(rdram, def + mem::sound_def::length)) {
                if (mem_u8(rdram, e + mem::sound_entry::loop) != 0) {
                    // The loop position must be the start of a row, because every track's wait is
                    // cleared below and all of them read from there on the next row.
                    mem_u32(rdram, e + mem::sound_entry::cursor) = mem_u32(rdram, def + mem::sound_def::loop);
                    const uint32_t all = track_count(rdram, e);
                    for (uint32_t t = 0; t < all; t++) {
                        stop_voice(rdram, ctx, track(rdram, e, t));
                        mem_u8(rdram, track(rdram, e, t) + mem::sound_track::wait) = 0;
                    }
                } else {
                    abi::call(StopSoundSlot, rdram, ctx, i, mem_u32(rdram, e + mem::sound_entry::id));
                }
            }
            mem_u8(rdram, e + mem::sound_entry::counter) = 0;
        }
        // Counts every tick, whether or not a row was played, so the length is measured in time
        // and does not depend on the tempo.
        mem_s32(rdram, e + mem::sound_entry::elapsed) += 1;
    }
    abi::ret(ctx, 1000);
}

// The new volume is stored before the loop because voice_volume reads it from the entry. Voices
// started later use it as well.
GAME_FUNC(SetSoundVolume) {
    const uint32_t e = entry(rdram, abi::a0(ctx)), id = abi::a1(ctx);
    if (!plays(rdram, e, id)) return abi::ret(ctx, 0);
    mem_u8(rdram, e + mem::sound_entry::volume) = static_cast<uint8_t>(abi::a2(ctx));
    const uint32_t n = track_count(rdram, e);
    for (uint32_t t = 0; t < n; t++) {
        const uint32_t tr = track(rdram, e, t);
        abi::call(VoiceSetVolume, rdram, ctx, mem_u8(rdram, tr + mem::sound_track::slot), mem_u32(rdram, tr + mem::sound_track::voice_id), voice_volume(rdram, e, tr));
    }
    abi::ret(ctx, 1);
}

GAME_FUNC(SetSoundPan) {
    const uint32_t e = entry(rdram, abi::a0(ctx)), id = abi::a1(ctx);
    if (!plays(rdram, e, id)) return abi::ret(ctx, 0);
    mem_u8(rdram, e + mem::sound_entry::pan) = static_cast<uint8_t>(abi::a2(ctx));
    const uint32_t n = track_count(rdram, e);
    for (uint32_t t = 0; t < n; t++) {
        const uint32_t tr = track(rdram, e, t);
        abi::call(VoiceSetPan, rdram, ctx, mem_u8(rdram, tr + mem::sound_track::slot), mem_u32(rdram, tr + mem::sound_track::voice_id), voice_pan(rdram, e, tr));
    }
    abi::ret(ctx, 1);
}

// The time starts again from 0, so the sound lasts the given number of ticks from now. Its place
// in the stream does not change.
GAME_FUNC(SetSoundDuration) {
    const uint32_t e = entry(rdram, abi::a0(ctx)), id = abi::a1(ctx);
    if (!plays(rdram, e, id)) return abi::ret(ctx, 0);
    mem_u32(rdram, e + mem::sound_entry::length) = abi::a2(ctx);
    mem_u32(rdram, e + mem::sound_entry::elapsed) = 0;
    abi::ret(ctx, 1);
}

// The state is not looked at, so a stopped sound still reports its time until its entry is used
// again. A result of 0 can also mean that the sound has just started.
GAME_FUNC(func_80090AC0) {
    const uint32_t e = entry(rdram, abi::a0(ctx));
    abi::ret(ctx, mem_u32(rdram, e + mem::sound_entry::id) == abi::a1(ctx) ? mem_u32(rdram, e + mem::sound_entry::elapsed) : 0);
}

// A result of 0 means either that the sound has stopped or that the entry now belongs to another
// one.
GAME_FUNC(func_80090AEC) {
    const uint32_t e = entry(rdram, abi::a0(ctx));
    abi::ret(ctx, mem_u32(rdram, e + mem::sound_entry::id) == abi::a1(ctx) ? mem_u8(rdram, e + mem::sound_entry::state) : 0);
}

GAME_FUNC(StopSoundSlot) {
    const uint32_t index = abi::a0(ctx) & 0xFFu, id = abi::a1(ctx);
    const uint32_t e = entry(rdram, index);
    // A second stop of the same sound ends here, which keeps its index from being put on the free
    // stack twice.
    if (!plays(rdram, e, id)) return abi::ret(ctx, 0);
    const uint8_t used = static_cast<uint8_t>(mem_u8(rdram, mem::sound_seq_in_use) - 1);
    mem_u8(rdram, mem::sound_seq_in_use) = used;
    mem_u8(rdram, mem_u32(rdram, mem::free_entries) + used) = static_cast<uint8_t>(index);
    mem_u8(rdram, e + mem::sound_entry::state) = 0;
    stop_tracks(rdram, ctx, e);
    abi::ret(ctx, 1);
}

GAME_FUNC(StopAllSounds) {
    for (uint32_t i = 0; i < entry_count; i++) {
        const uint32_t e = entry(rdram, i);
        if (mem_u8(rdram, e + mem::sound_entry::state) != 2) continue;
        // With the state cleared, SoundSeqTick passes over the entry and the setters return 0 for
        // its old id.
        mem_u8(rdram, e + mem::sound_entry::state) = 0;
        stop_tracks(rdram, ctx, e);
    }
}

GAME_FUNC(ReadU8) { abi::ret(ctx, mem_u8(rdram, abi::a0(ctx))); }
// Reads byte by byte, so the address may be odd and the console's big-endian order does not
// matter: bytes 34 12 give 0x1234.
GAME_FUNC(ReadU16LE) {
    const uint32_t a = abi::a0(ctx);
    abi::ret(ctx, mem_u8(rdram, a) | static_cast<uint32_t>(mem_u8(rdram, a + 1)) << 8);
}
// Put together in the same way, so no alignment is needed: bytes 78 56 34 12 give 0x12345678.
GAME_FUNC(func_8009127C) {
    const uint32_t a = abi::a0(ctx);
    abi::ret(ctx, mem_u8(rdram, a) | static_cast<uint32_t>(mem_u8(rdram, a + 1)) << 8 |
                      static_cast<uint32_t>(mem_u8(rdram, a + 2)) << 16 | static_cast<uint32_t>(mem_u8(rdram, a + 3)) << 24);
}

}  // namespace game
