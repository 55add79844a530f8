// Moving the party to a safe place on the map when a party check fails: the first enabled
// location marker within the player's reach, else the first marker of a fixed fallback map.
// Also the event code's test of an id against its fixed list.
#include "memory/prelude.h"
#include "assets/assets.h"
#include "interaction/interaction.h"
#include "recomp/memory.h"
#include "util/util.h"
#include "memory/memory.h"

namespace game {

using namespace interaction;
using recomp::mem_u16;
using recomp::mem_u32;

namespace {

// The walk state takes a marker's location fields.
void store_location(uint8_t* rdram, recomp_context* ctx, uint32_t marker) {
    const auto s16 = [&](uint32_t offset) {
        return static_cast<uint32_t>(static_cast<int32_t>(recomp::mem_s16(rdram, marker + offset)));
    };
    abi::call_at(rdram, ctx, fn::StartMapEvent,
                 {mem_u16(rdram, marker + mem::map_object_trigger::target), mem_u16(rdram, marker + mem::map_object_trigger::entry),
                  s16(mem::map_object_trigger::map), s16(mem::map_object_trigger::section_x),
                  s16(mem::map_object_trigger::section_z), 0x7FFF});
}

bool is_marker(uint8_t* rdram, uint32_t object) { return mem_u16(rdram, object + mem::map_object::kind) == mem::map_object::kind_trigger; }

}  // namespace

GAME_FUNC(CheckPartyRelocation) {
    const uint32_t stays = abi::call_at(rdram, ctx, fn::TryCamp, {mem_u32(rdram, mem::party_record)});
    recomp::mem_u8(rdram, mem::field_action) = 3;
    if (stays != 0) {
        recomp::mem_u8(rdram, mem::field_action) = 2;
        return;
    }
    abi::call(RelocateParty, rdram, ctx);
}

GAME_FUNC(RelocateParty) {
    abi::call_at(rdram, ctx, fn::SetGameFlag, {relocating_flag, 1});
    const uint32_t map_record = mem_u32(rdram, mem::current_map);
    const uint32_t count = map_record == 0 ? 0 : mem_u16(rdram, map_record + mem::section_record::object_count);
    const uint32_t objects = map_record == 0 ? 0 : mem_u32(rdram, map_record + mem::section_record::objects);
    const uint32_t position = mem_u32(rdram, mem::field_state) + mem::actor::position;
    bool placed = false;
    for (uint32_t i = 0; i < count && !placed; i++) {
        const uint32_t object = objects + mem::map_object::size * i;
        if (!is_marker(rdram, object)) continue;
        if (abi::call(func_80004C90, rdram, ctx, mem_u16(rdram, object + mem::map_object::condition)) == 0) continue;
        if (abi::call_at(rdram, ctx, fn::CheckTriggerRadius, {object, position, 0}) == 0) continue;
        store_location(rdram, ctx, object);
        placed = true;
    }
    if (!placed) abi::call(RelocateToFallbackMarker, rdram, ctx);
    abi::call_at(rdram, ctx, fn::SetGameFlag, {relocating_flag, 0});
}

// The fallback map is an asset item whose map record starts 8 bytes in. A fallback without
// any marker leaves the walk state as it is.
GAME_FUNC(RelocateToFallbackMarker) {
    const uint32_t item = abi::call(LoadBundleResource, rdram, ctx, fallback_asset);
    const uint32_t fallback_map = item + 8;
    const uint32_t count = mem_u16(rdram, fallback_map + mem::section_record::object_count), objects = mem_u32(rdram, fallback_map + mem::section_record::objects);
    for (uint32_t i = 0; i < count; i++) {
        const uint32_t object = objects + mem::map_object::size * i;
        if (is_marker(rdram, object)) {
            store_location(rdram, ctx, object);
            break;
        }
    }
    abi::call(FreeBundleResource, rdram, ctx, item);
}

GAME_FUNC(IsIdInList) {
    const uint32_t id = abi::a0(ctx);
    for (uint32_t p = mem::interaction_id_list; mem_u32(rdram, p) != 0xFFFFFFFFu; p += 4)
        if (mem_u32(rdram, p) == id) {
            abi::ret(ctx, 1);
            return;
        }
    abi::ret(ctx, 0);
}

}  // namespace game
