#pragma once
// Record layouts of the map events and scenes: the map object chart's entries, the scene record
// (its address in the word at 0x800DFE00). The dialogue records the scenes read are in
// records/dialog.h.
#include <cstdint>

namespace game::mem {

// Map object chart entry (12 bytes): a place the party has met, aged each visit.
namespace chart_entry {
inline constexpr uint32_t object = 0x0;    // u16
inline constexpr uint32_t in_use = 0x2;    // u8
inline constexpr uint32_t lifetime = 0x3;  // u8: agings left
inline constexpr uint32_t map = 0x4, x = 0x5, y = 0x6, kind = 0x7;  // u8
inline constexpr uint32_t value = 0x8;     // word: what the dialogue code keeps for the place
inline constexpr uint32_t size = 12;
}  // namespace chart_entry

// Scene record (460 bytes).
namespace scene_record {
inline constexpr uint32_t ops = 0x00;            // u32[30]: operation k of kind j at 0x14 k + 4 j
inline constexpr uint32_t object = 0x78;         // word: the map object talked to (+0 its actor)
inline constexpr uint32_t key = 0x7C;            // u16: object key of the place, 0x7FFF none
inline constexpr uint32_t checks = 0x80;         // word: 12 party-check results, 255 not yet drawn
inline constexpr uint32_t record = 0x84;         // word: the dialogue tree (mem::dialog_tree)
inline constexpr uint32_t gesture_actor = 0x88;  // word
inline constexpr uint32_t text_id = 0x8C;        // u32
inline constexpr uint32_t outcome = 0x90;        // u32
inline constexpr uint32_t entry = 0x94;          // u16
inline constexpr uint32_t map = 0x96, row = 0x98, column = 0x9A;  // s16: the place
inline constexpr uint32_t pause_ticks = 0x9C;    // u16
inline constexpr uint32_t box_hidden = 0xA0;     // u32
inline constexpr uint32_t paused = 0xA4;         // u32
inline constexpr uint32_t joined = 0xA8;         // u8
inline constexpr uint32_t kind = 0xAA;           // u8
inline constexpr uint32_t phase = 0xAB;          // u8: 0 new, 1 running, 2 closing, 3 done
inline constexpr uint32_t gesture = 0xAC;        // u8: a gesture runs
inline constexpr uint32_t gesture_new = 0xAD;    // u8: started this pass
inline constexpr uint32_t rested = 0xB0;         // u32
inline constexpr uint32_t state = 0xB4;          // the dialogue state (mem::dialog_state)
inline constexpr uint32_t size = 460;
}  // namespace scene_record

}  // namespace game::mem
