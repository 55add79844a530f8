#pragma once
// Helpers shared by the files of this area: typed fields, floats at console addresses, calls
// by console address and calls that give back f0, the unsigned conversions and the edition's
// hook points; the scene record, the party and the dialogue box.
#include <cstdint>
#include <initializer_list>

#include "memory/prelude.h"
#include "audio/audio.h"
#include "events/events.h"
#include "events/hooks.h"
#include "recomp/float_conv.h"
#include "recomp/memory.h"
#include "memory/memory.h"

namespace game::events {

using recomp::mem_s16;
using recomp::mem_u16;
using recomp::mem_u32;
using recomp::mem_u8;




// The one-shot volume and pan bytes keep their bound in no named constant: the value itself.
inline constexpr double unsigned_bound = 2147483648.0;

// Fields of a source's play block and owner.
inline uint32_t block_of(uint8_t* rdram, uint32_t source) { return mem_u32(rdram, source + mem::sound_source::block); }
inline uint32_t owner_of(uint8_t* rdram, uint32_t source) { return mem_u32(rdram, source + mem::sound_source::owner); }
inline uint16_t play_flags(uint8_t* rdram, uint32_t block) { return mem_u16(rdram, block + mem::sound_play_block::flags); }
inline bool in_use(uint8_t* rdram, uint32_t source) { return mem_u8(rdram, source + mem::sound_source::in_use) != 0; }
inline bool voice_in_use(uint8_t* rdram, uint32_t voice) { return mem_u16(rdram, voice + mem::sound_voice::in_use) != 0; }

// The engine slot field and handle field of a play block, as StopSoundSlot takes them.
void stop_block_sound(uint8_t* rdram, recomp_context* ctx, uint32_t block);

// ---- Map events and conversations ----

// The running scene (0 when none), the party, the dialogue box and the window list.
inline uint32_t scene_of(uint8_t* rdram) { return mem_u32(rdram, mem::scene); }
inline uint32_t party_of(uint8_t* rdram) { return mem_u32(rdram, mem::party_record); }
inline uint32_t box_of(uint8_t* rdram) { return mem_u32(rdram, mem::message_box_word); }
inline uint32_t windows_of(uint8_t* rdram) { return mem_u32(rdram, mem::window_list); }
inline uint32_t state_of_scene(uint32_t s) { return s + mem::scene_record::state; }
inline bool fading(uint8_t* rdram) { return mem_u16(rdram, mem::fade_state) != 0; }

// The speaker slots a record names, at most the sixteen the state holds.
inline uint32_t speaker_count(uint8_t* rdram, uint32_t record) {
    const uint32_t n = mem_u8(rdram, record + mem::dialog_tree::table_count);
    return n < speaker_limit ? n : speaker_limit;
}
inline uint32_t speaker_slot(uint32_t state, uint32_t i) { return state + mem::dialog_state::table + mem::dialog_table_entry::size * i; }
// The actor of a speaker slot, 0 for no slot.
inline uint32_t slot_actor(uint8_t* rdram, uint32_t slot) { return slot == 0 ? 0 : mem_u32(rdram, slot + mem::dialog_table_entry::actor); }
// The slot of the speaker in focus (state +0x10A).
uint32_t focus_slot(uint8_t* rdram, recomp_context* ctx, uint32_t state, uint32_t record);

// A dialogue sound: PlaySoundEffect at the centre with the effect volume, 300 ticks.
void play_dialogue_sound(uint8_t* rdram, recomp_context* ctx, uint32_t id);
// A chart query or add over the place of the running scene: (object key, map, row, column,
// code 0x11, kind), and for the add the lifetime 10.
uint32_t find_place_entry(uint8_t* rdram, recomp_context* ctx, uint32_t s, uint32_t kind);
uint32_t chart_place_entry(uint8_t* rdram, recomp_context* ctx, uint32_t s, uint32_t kind);

// A method of an object whose first word is its method table (8-byte entries {s16
// this-delta, s16, u32 function}); gives back v0.
uint32_t call_method(uint8_t* rdram, recomp_context* ctx, uint32_t object, uint32_t slot, uint32_t x1 = 0,
                     uint32_t x2 = 0);

// ---- Text frames, pop-ups and cinematics ----

// A widget's virtual slot (entry `slot` of the table at its +0x78, the this-delta applied) with
// its further argument words: a1..a3, then the stack; gives back v0.
uint32_t call_widget(uint8_t* rdram, recomp_context* ctx, uint32_t widget, uint32_t slot,
                     std::initializer_list<uint32_t> args = {});
// A widget's SetColour (slot 9).
inline void set_widget_colour(uint8_t* rdram, recomp_context* ctx, uint32_t widget, uint32_t r, uint32_t g,
                              uint32_t b, uint32_t a) {
    call_widget(rdram, ctx, widget, slot_colour, {r, g, b, a});
}
inline uint32_t caption_record(uint8_t* rdram) { return mem_u32(rdram, mem::captions); }

// ---- Journal, trapped objects and the title screen ----

// Entry n of the game's common text table.
inline uint32_t common_text(uint8_t* rdram, uint32_t n) { return mem_u32(rdram, mem_u32(rdram, mem::text_table) + 4 * n); }

}  // namespace game::events
