#pragma once
// The player's interaction on the map and the party's move to a safe place.
//   target.cpp       SelectInteractionTarget with its distance and ground-position queries
//   relocation.cpp   CheckPartyRelocation, RelocateParty, RelocateToFallbackMarker, and
//                    IsIdInList over the event code's id list
#include <cstdint>

#include "memory/records/map_objects.h"
#include "recomp/context.h"
#include "memory/memory.h"

namespace game {

namespace interaction {

// Player record.
inline constexpr uint32_t p_action = 0x14;     // u16
inline constexpr uint32_t p_facing = 0x20;     // f32 x, z
inline constexpr uint32_t p_position = 0x68;   // f32 x, y, z
inline constexpr uint32_t p_target = 0x104;    // s16, -1 for none
inline constexpr uint32_t p_reach = 0x108;     // f32: the distance of objects of kind 5
// The map record and its objects are the map's (memory/records/map_objects.h: mem::section_record,
// mem::map_object; a marker is an event trigger, mem::map_object_trigger); the u16 whose bit says
// an object is not linked, and the flag bits read here.
inline constexpr uint32_t o_link_flags = 0x58;
inline constexpr uint16_t interactive = 0x8000, disabled = 0x2000, unlinked = 0x0004;
// Grid cell: a list of u16 object indexes.
inline constexpr uint32_t c_objects = 0x08, c_count = 0x10;
// Target record (1920 bytes): its ground position.
inline constexpr uint32_t target_size = 1920, t_x = 0x68, t_z = 0x70;

inline constexpr uint32_t max_candidates = 16;
inline constexpr uint32_t fallback_asset = 6236, relocating_flag = 4240;

}  // namespace interaction

GAME_FUNC(SelectInteractionTarget);   // ()
GAME_FUNC(GetObjectDistance);         // (map object, point) -> f0
GAME_FUNC(GetObjectPosition2D);       // (map object, out x z)
GAME_FUNC(CheckPartyRelocation);      // ()
GAME_FUNC(RelocateParty);             // ()
GAME_FUNC(RelocateToFallbackMarker);  // ()
GAME_FUNC(IsIdInList);                // (u32 id) -> 1 or 0

}  // namespace game
