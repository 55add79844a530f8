#pragma once
// The player's interaction on the map and the party's move to a safe place.
//   target.cpp       SelectInteractionTarget with its distance and ground-position queries
//   relocation.cpp   CheckPartyRelocation, RelocateParty, RelocateToFallbackMarker, and
//                    IsIdInList over the event code's id list
#include <cstdint>

#include "memory/records/collision.h"
#include "memory/records/map_objects.h"
#include "memory/records/world.h"
#include "recomp/context.h"
#include "memory/memory.h"

namespace game {

namespace interaction {

// The player and the current target are actor records (memory/records/world.h: mem::actor; the
// target is actor::nearest, actor::nearest_distance the reach of objects of kind 5). The map
// record and its objects are the map's (memory/records/map_objects.h: mem::section_record,
// mem::map_object; a marker is an event trigger, mem::map_object_trigger; the linked object a
// placement, mem::map_object_placement::group_flags with its bit that says it is not linked);
// the flag bits read here.
inline constexpr uint16_t interactive = 0x8000, disabled = 0x2000, unlinked = 0x0004;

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
