#pragma once
// Record layouts of the game's audio engine: the audio manager's voice slots (an array from the
// game heap at the manager's mem::voices word) and the sound sequencer's entries (at its
// mem::entries word) with their tracks, and the game data a sound is played from: its
// definition and the instruments it names. Field offsets and sizes.
#include <cstdint>

namespace game::mem {

// VoiceSlot (76 bytes, 32 in an array): one synthesiser voice the game's functions drive by
// requests that the voice handler carries out on the audio thread.
namespace voice_slot {
inline constexpr uint32_t size = 76;
inline constexpr uint32_t voice = 0x00;             // the synthesiser's ALVoice (40 bytes)
inline constexpr uint32_t pvoice = 0x08;            // word: the ALVoice's physical voice, 0 none yet
inline constexpr uint32_t table = 0x1C;             // the al_wave_table the handler builds from the wave at a start
inline constexpr uint32_t loop = 0x28;              // word: the 12-byte loop record from the audio heap
inline constexpr uint32_t wave = 0x30;              // word: the sound_wave to play
inline constexpr uint32_t id = 0x34;                // u32: callers present it to touch the slot
inline constexpr uint32_t position = 0x38;          // u32: the start offset, then the play position
inline constexpr uint32_t instrument_word1 = 0x3C;  // u32: copied into the loop record at a start
inline constexpr uint32_t instrument_word2 = 0x40;  // u32: likewise
inline constexpr uint32_t pitch = 0x44;             // u16
inline constexpr uint32_t instrument_byte = 0x46;   // s8: kept up to date from the voice; 0 at the end of the wave
inline constexpr uint32_t state = 0x47;             // u8: 0 free, 1 playing
inline constexpr uint32_t volume = 0x48;            // u8: 0-255
inline constexpr uint32_t pan = 0x49;               // u8: 0-255
inline constexpr uint32_t requests = 0x4A;          // u8: request_* bits for the voice handler
inline constexpr uint32_t steal = 0x4B;             // u8: the steal flag given to VoicePlay
inline constexpr uint8_t request_stop = 0x02, request_start = 0x04, request_pitch = 0x08, request_volume = 0x10,
                         request_pan = 0x20;
}  // namespace voice_slot

// SoundEntry (32 bytes, 32 in an array): one sound the sequencer plays.
namespace sound_entry {
inline constexpr uint32_t size = 32;
inline constexpr uint32_t tracks = 0x00;   // word: 32 sound_track records (512 bytes from the game heap)
inline constexpr uint32_t def = 0x04;      // word: the sound_def
inline constexpr uint32_t length = 0x08;   // s32: length in ticks; negative unlimited
inline constexpr uint32_t elapsed = 0x0C;  // s32: ticks elapsed
inline constexpr uint32_t cursor = 0x10;   // u32: byte offset into the event stream, shared by all tracks
inline constexpr uint32_t id = 0x14;       // u32: the sound id
inline constexpr uint32_t state = 0x18;    // u8: 0 free, 2 playing
inline constexpr uint32_t divider = 0x19;  // u8: a step every divider + 1 ticks
inline constexpr uint32_t counter = 0x1A;  // u8: ticks since the last step
inline constexpr uint32_t volume = 0x1B;   // u8
inline constexpr uint32_t pan = 0x1C;      // u8: 128 the centre
inline constexpr uint32_t loop = 0x1D;     // u8: the loop flag
inline constexpr uint32_t steal = 0x1E;    // u8: the steal flag for the sound's voices
}  // namespace sound_entry

// SoundTrack (16 bytes, 32 per sound_entry).
namespace sound_track {
inline constexpr uint32_t size = 16;
inline constexpr uint32_t voice_id = 0x00;    // u32: the id of the track's voice (written by VoicePlay)
inline constexpr uint32_t offset = 0x04;      // u32: start offset for the next start, an event byte x 256
inline constexpr uint32_t pitch = 0x08;       // u16
inline constexpr uint32_t slot = 0x0A;        // u8: the voice slot index (written by VoicePlay)
inline constexpr uint32_t instrument = 0x0B;  // u8: index into the definition's instruments
inline constexpr uint32_t volume = 0x0C;      // u8: 0 to 15
inline constexpr uint32_t pan = 0x0D;         // u8
inline constexpr uint32_t wait = 0x0E;        // u8: steps still to wait before the next event
}  // namespace sound_track

// SoundDef (game data): a sound's program.
namespace sound_def {
inline constexpr uint32_t tracks = 0x00;       // u32: number of tracks, at most 32 (its low byte at +3 is what the step reads)
inline constexpr uint32_t length = 0x08;       // u32: stream length in bytes
inline constexpr uint32_t loop = 0x0C;         // u32: loop point, a cursor value
inline constexpr uint32_t instruments = 0x10;  // word: the sound_instrument array
inline constexpr uint32_t stream = 0x14;       // word: the event stream
}  // namespace sound_def

// SoundInstrument (16 bytes, game data).
namespace sound_instrument {
inline constexpr uint32_t size = 16;
inline constexpr uint32_t wave = 0x00;             // word: the sound_wave
inline constexpr uint32_t instrument_word1 = 0x04;  // u32: goes unchanged into the voice slot
inline constexpr uint32_t instrument_word2 = 0x08;  // u32
inline constexpr uint32_t instrument_byte = 0x0F;   // s8
}  // namespace sound_instrument

// SoundWave (16 bytes, game data): the samples a voice slot plays (VoicePlay's third argument);
// the voice handler turns it into the slot's al_wave_table at a start.
namespace sound_wave {
inline constexpr uint32_t size = 16;
inline constexpr uint32_t flags = 0x00;   // u32: flag_8bit for 8-bit samples, else 16-bit
inline constexpr uint32_t length = 0x04;  // u32: bytes of sample data
inline constexpr uint32_t end = 0x08;     // u32: the play position at which the sound has ended
inline constexpr uint32_t data = 0x0C;    // word: the sample data
inline constexpr uint32_t flag_8bit = 0x4;
}  // namespace sound_wave

}  // namespace game::mem
