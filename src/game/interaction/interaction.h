#pragma once
// The player's interaction on the map and the party's move to a safe place.
//   target.cpp       SelectInteractionTarget with its distance and ground-position queries
//   relocation.cpp   CheckPartyRelocation, RelocateParty, RelocateToFallbackMarker, and
//                    IsIdInList over the event code's id list
#include <cstdint>

#include "recomp/context.h"

namespace game {

namespace interaction {
// Game state block.
inline constexpr uint32_t state = 0x800D8088;
inline constexpr uint32_t gate = state + 0x0008;       // u32: objects gated above it wait
inline constexpr uint32_t player = state + 0x00A8;     // word: the player record
inline constexpr uint32_t outcome = state + 0x00DC;    // u8: 2 stayed, 3 relocated
inline constexpr uint32_t map = state + 0x0200;        // word: the current map
inline constexpr uint32_t targets = state + 0x03C4;    // word: 1920-byte target records
inline constexpr uint32_t lock = state + 0x204C;       // u16: non-zero blocks interaction
inline constexpr uint32_t party_record = 0x800D9684;   // word: the Party
inline constexpr uint32_t chose_kind7 = 0x800DA3D8;    // u16: set when a kind-7 object is chosen

// Game data.
inline constexpr uint32_t rise_limit = 0x800CD134, drop_limit = 0x800CD138;  // f32
inline constexpr uint32_t facing_bias = 0x800CD13C, facing_weight = 0x800CD140;  // f32
inline constexpr uint32_t id_list = 0x800D7A04;  // u32 ids ended by 0xFFFFFFFF

// Player record.
inline constexpr uint32_t p_action = 0x14;     // u16
inline constexpr uint32_t p_facing = 0x20;     // f32 x, z
inline constexpr uint32_t p_position = 0x68;   // f32 x, y, z
inline constexpr uint32_t p_target = 0x104;    // s16, -1 for none
inline constexpr uint32_t p_reach = 0x108;     // f32: the distance of objects of kind 5
// Map record.
inline constexpr uint32_t m_object_count = 0x28, m_objects = 0x44;
// Map object (108 bytes).
inline constexpr uint32_t object_size = 108;
inline constexpr uint32_t o_gate = 0x10, o_flags = 0x14, o_kind = 0x16, o_condition = 0x1C, o_link_flags = 0x58;
inline constexpr uint32_t o_location = 0x28;  // u16 +0x28, s16 +0x2A, +0x2C, +0x2E, u16 +0x30
inline constexpr uint16_t interactive = 0x8000, disabled = 0x2000, unlinked = 0x0004;
inline constexpr uint16_t marker_kind = 9;
// Grid cell: a list of u16 object indexes.
inline constexpr uint32_t c_objects = 0x08, c_count = 0x10;
// Target record (1920 bytes): its ground position.
inline constexpr uint32_t target_size = 1920, t_x = 0x68, t_z = 0x70;

inline constexpr uint32_t max_candidates = 16;
inline constexpr uint32_t fallback_asset = 6236, relocating_flag = 4240;

// Console addresses of the routines of other areas called here.
inline constexpr uint32_t world_busy = 0x8001FEF0;
inline constexpr uint32_t call_object_handler = 0x800101A4, call_object_handler_b = 0x80010214;
inline constexpr uint32_t check_trigger_radius = 0x800113BC;
inline constexpr uint32_t set_game_flag = 0x8001FDA8;
inline constexpr uint32_t store_walk_state = 0x8004FF80;
inline constexpr uint32_t party_check = 0x80078D14;
}  // namespace interaction

GAME_FUNC(SelectInteractionTarget);   // ()
GAME_FUNC(GetObjectDistance);         // (map object, point) -> f0
GAME_FUNC(GetObjectPosition2D);       // (map object, out x z)
GAME_FUNC(CheckPartyRelocation);      // ()
GAME_FUNC(RelocateParty);             // ()
GAME_FUNC(RelocateToFallbackMarker);  // ()
GAME_FUNC(IsIdInList);                // (u32 id) -> 1 or 0

}  // namespace game
