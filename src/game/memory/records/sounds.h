#pragma once
// Record layouts of the world's sound effects: the sound manager (one, at mem::sound_manager),
// its voices and positional sources, and the play block of a sound's owner (a sound map
// object or a voice's emitter, at its map_object::data). Field offsets, sizes and counts.
#include <cstdint>

namespace game::mem {

// The sound manager (212 bytes, at mem::sound_manager).
namespace sound_manager_record {
inline constexpr uint32_t size = 212;
inline constexpr uint32_t sources = 0x00;       // word: source_limit sound_source records
inline constexpr uint32_t free_sources = 0x04;  // u16[source_limit]: the free indices from the count up
inline constexpr uint32_t source_count = 0xA8;  // u16
inline constexpr uint32_t voices = 0xAC;        // word: voice_limit sound_voice records
inline constexpr uint32_t free_voices = 0xB0;   // u16[voice_limit]
inline constexpr uint32_t voice_count = 0xD0;   // u16
inline constexpr uint32_t ready = 0xD2;         // u16: 1 while set up
inline constexpr uint32_t source_limit = 82, voice_limit = 16;
}  // namespace sound_manager_record

// A voice (120 bytes): a one-shot sound with its own emitter and source.
namespace sound_voice {
inline constexpr uint32_t size = 120;
inline constexpr uint32_t index = 0x00;     // u16: its own index, never cleared
inline constexpr uint32_t lifetime = 0x02;  // s16: ticks left
inline constexpr uint32_t in_use = 0x04;    // u16
inline constexpr uint32_t emitter = 0x08;   // 108 bytes laid out as a sound map object
inline constexpr uint32_t source = 0x74;    // word: its sound_source
}  // namespace sound_voice

// The play block of a sound's owner (at the owner's map_object::data).
namespace sound_play_block {
inline constexpr uint32_t sound = 0x00;       // u32: the sound item id
inline constexpr uint32_t sound_low = 0x02;   // u16: the id detached voices are matched by
inline constexpr uint32_t pan0 = 0x04;        // f32: the initial pan
inline constexpr uint32_t volume = 0x08;      // f32: the base volume
inline constexpr uint32_t repeat_min = 0x0C;  // f32
inline constexpr uint32_t repeat_max = 0x10;  // f32
inline constexpr uint32_t flags = 0x14;       // u16: play flags
inline constexpr uint32_t gain = 0x18;        // f32: the current gain
inline constexpr uint32_t pan = 0x1C;         // f32: the current pan
inline constexpr uint32_t handle = 0x20;      // u32: the engine sound's handle, 0 none
inline constexpr uint32_t source = 0x24;      // u16: the bound source's index
inline constexpr uint32_t slot = 0x26;        // u8: the engine sound slot
}  // namespace sound_play_block

// A positional sound source (36 bytes).
namespace sound_source {
inline constexpr uint32_t size = 36;
inline constexpr uint32_t position = 0x00;  // f32[3]: the world position
inline constexpr uint32_t key = 0x0C;       // u32: 0 a plain effect, -2 a detached voice's, else the map block's key
inline constexpr uint32_t index = 0x10;     // u16: its own index, never cleared
inline constexpr uint32_t area = 0x12;      // u8: row << 4 | column
inline constexpr uint32_t in_use = 0x13;    // u8
inline constexpr uint32_t timer = 0x14;     // s16: ticks
inline constexpr uint32_t flags = 0x16;     // u16
inline constexpr uint32_t item = 0x18;      // word: the loaded sound item
inline constexpr uint32_t owner = 0x1C;     // word: the sound map object or voice emitter
inline constexpr uint32_t block = 0x20;     // word: the owner's sound_play_block
}  // namespace sound_source

}  // namespace game::mem
