#pragma once
// The game's audio manager, its 32 voices and the sound sequencer. Which file holds what:
//   manager.cpp    the audio thread, set-up, the per-retrace frame step, the audio task,
//                  the DMA callback that widens 8-bit samples, shutdown and queries
//   voices.cpp     voice slots (play, pitch, volume, pan, stop, queries) and the voice
//                  handler the synthesiser calls every millisecond of audio time
//   sequencer.cpp  sounds: DcmAddSound, the sequencer's tick, its setters and stops, the
//                  byte readers of event streams
//   hooks.inc      the edition's hook points (set by the features; hooks.h, hooks.cpp); the
//                  sound effects in the world call theirs in events/hooks.inc
//   os_calls.h     calls to the runtime's and the scheduler's functions by console address
#include <cstdint>

#include "recomp/context.h"
#include "memory/memory.h"
#include "memory/records/audio.h"

namespace game {

namespace audio_mgr {

inline constexpr uint32_t voice_count = 32;
inline constexpr uint32_t heap_size = 0x12000, pool_size = 20480, list_size = 0x4000, stack_size = 1096;
inline constexpr uint32_t command_limit = 2048;

// Address of voice slot `i`.
uint32_t slot(uint8_t* rdram, uint32_t i);
}  // namespace audio_mgr

namespace sound_seq {
// The sequencer (mem::sound_seq_record): 32 sound entries of 32 tracks (memory/records/audio.h).
inline constexpr uint32_t entry_count = 32;
}  // namespace sound_seq

// Audio thread and frame.
GAME_FUNC(StartAudioThread);     // (scheduler, u16 rate, u8 priority, u8 id)
GAME_FUNC(AudioInit);            // () on the audio thread
GAME_FUNC(AudioThreadMain);      // thread entry; never returns
GAME_FUNC(AudioFrameStep);       // () -> end of the command list built
GAME_FUNC(BuildAudioTask);       // (end of the command list)
GAME_FUNC(AudioDmaNew);          // () -> the DMA callback 0x8009001C
GAME_FUNC(func_8009001C);        // (samples, count, format) -> where to load them from
GAME_FUNC(AudioShutdown);        // ()
GAME_FUNC(AudioAddPlayer);       // (player)
GAME_FUNC(AudioGetFrameSamples); // () -> samples of the frame last built
GAME_FUNC(func_80090664);        // () -> commands in the last list
GAME_FUNC(AudioGetDmaBytesUsed); // () -> pool bytes used this frame
GAME_FUNC(VoiceGetFreeCount);    // () -> free voices

// Voices.
GAME_FUNC(VoicePlay);         // (slot out, id out, wave, start offset; w1, w2, byte, pitch, volume, pan, steal)
GAME_FUNC(func_8008F968);     // (slot, id, pitch) -> 1/0
GAME_FUNC(VoiceSetVolume);    // (slot, id, volume) -> 1/0
GAME_FUNC(VoiceSetPan);       // (slot, id, pan) -> 1/0
GAME_FUNC(VoiceStop);         // (slot, id) -> 1/0
GAME_FUNC(VoiceGetState);     // (slot) -> state
GAME_FUNC(func_8008FB64);     // (slot) -> id
GAME_FUNC(VoiceGetPosition);  // (slot) -> play position
GAME_FUNC(func_800900E4);     // the voice handler: (player) -> 1000

// Sounds.
GAME_FUNC(SoundSeqInit);      // ()
GAME_FUNC(DcmAddSound);       // (entry out, id out, definition, volume; pan, loop, length, steal) -> 1/0
GAME_FUNC(SoundSeqTick);      // the sequencer's handler: (player) -> 1000
GAME_FUNC(SetSoundVolume);    // (entry, id, volume) -> 1/0
GAME_FUNC(SetSoundPan);       // (entry, id, pan) -> 1/0
GAME_FUNC(SetSoundDuration);  // (entry, id, ticks) -> 1/0
GAME_FUNC(func_80090AC0);     // (entry, id) -> elapsed ticks or 0
GAME_FUNC(func_80090AEC);     // (entry, id) -> state or 0
GAME_FUNC(StopSoundSlot);     // (entry, id) -> 1/0
GAME_FUNC(StopAllSounds);     // ()
GAME_FUNC(ReadU8);            // (address) -> byte
GAME_FUNC(ReadU16LE);         // (address) -> little-endian halfword
GAME_FUNC(func_8009127C);     // (address) -> little-endian word

}  // namespace game
