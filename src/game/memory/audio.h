/*
 * Gives names to fixed console addresses, so that audio code can reach the game's own records,
 * tables and microcode in emulated memory. Each constant is an address and not the value stored
 * there, so the reader must choose an access of the right width. Two runs of fields start at
 * 0x800E3EC0 and 0x800E41F0, while the 0x800D addresses lie apart from them.
 */
#pragma once
// Console addresses of the audio code: its global words and tables, and the game data it reads.
#include <cstdint>

namespace game::mem {

// AudioManager at 0x800E3EC0.
inline constexpr uint32_t audio_mgr_record = 0x800E3EC0;
inline constexpr uint32_t al_heap = 0x800E3ED4;
inline constexpr uint32_t synth = 0x800E3EE4;
inline constexpr uint32_t output_rate = 0x800E3F28;  // the synthesiser's output rate
inline constexpr uint32_t audio_mgr_stack = 0x800E3F30;
inline constexpr uint32_t retrace_buf = 0x800E3F34;
inline constexpr uint32_t audio_mgr_scheduler = 0x800E3F38;
inline constexpr uint32_t command_list = 0x800E3F3C;
inline constexpr uint32_t voices = 0x800E3F40;
// Word i is at this address + 4 * i: index 2 is 0x800E3F4C, and index 3 would already be
// pool_base.
inline constexpr uint32_t buffers = 0x800E3F44;  // three words
inline constexpr uint32_t pool_base = 0x800E3F50;
inline constexpr uint32_t pool_cursor = 0x800E3F54;
inline constexpr uint32_t free_voices = 0x800E3F58;
inline constexpr uint32_t audio_mgr_thread = 0x800E3F60;
inline constexpr uint32_t audio_mgr_client = 0x800E4110;
inline constexpr uint32_t task = 0x800E4118;
inline constexpr uint32_t done_msg = 0x800E4180;
inline constexpr uint32_t done_buf = 0x800E41A0;
// The 24 bytes up to done_q are the size of a libultra message queue, so the queue itself lies
// here.
inline constexpr uint32_t retrace_q = 0x800E41A4;
inline constexpr uint32_t done_q = 0x800E41BC;
// Only four bytes separate this from command_count, so it is a single word and not a whole queue
// record.
inline constexpr uint32_t command_q = 0x800E41D4;
inline constexpr uint32_t command_count = 0x800E41D8;
inline constexpr uint32_t voice_ids = 0x800E41DC;
// Five halfwords follow one another from here, then four bytes; a wider access would take in its
// neighbours.
inline constexpr uint32_t rate = 0x800E41E0;  // u16
inline constexpr uint32_t frame_samples = 0x800E41E2;  // u16
inline constexpr uint32_t nominal = 0x800E41E4;  // u16
inline constexpr uint32_t minimum = 0x800E41E6;  // u16
inline constexpr uint32_t maximum = 0x800E41E8;  // u16
inline constexpr uint32_t voices_used = 0x800E41EA;  // u8
inline constexpr uint32_t fill_index = 0x800E41EB;  // u8
inline constexpr uint32_t play_index = 0x800E41EC;  // u8
inline constexpr uint32_t stopped = 0x800E41ED;  // u8
inline constexpr uint32_t stack_tag = 0x800D5270;
inline constexpr uint32_t pitch_bound = 0x800D5274;
inline constexpr uint32_t pitch_at_start = 0x800D5278;
inline constexpr uint32_t pitch_on_change = 0x800D527C;
inline constexpr uint32_t boot_ucode = 0x80000470;
inline constexpr uint32_t ucode = 0x80000540;
inline constexpr uint32_t ucode_data = 0x800D7260;
inline constexpr uint32_t sound_seq_record = 0x800E41F0;
inline constexpr uint32_t entries = 0x800E4204;
inline constexpr uint32_t free_entries = 0x800E4208;
inline constexpr uint32_t ids = 0x800E420C;
inline constexpr uint32_t sound_seq_in_use = 0x800E4210;  // u8

// Game data: the pitch table (four words).
inline constexpr uint32_t pitch_table = 0x800D5284;

}  // namespace game::mem
