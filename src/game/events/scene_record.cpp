// A map event becomes the scene record: one at a time, made by StartMapEvent from the event's
// text item, with the dialogue engine's state inside it and a table of the six operations of
// its kind. The scene's outcome, once it ends, says what the game does next.
#include <cstdio>

#include "assets/assets.h"
#include "events/local.h"
#include "heap/heap.h"
#include "libs/memory/memory.h"
#include "queues/queues.h"
#include "recomp/sections.h"
#include "util/util.h"
#include "widgets/dialogue.h"
#include "memory/memory.h"

namespace game {

using namespace events;

namespace {

// Operation `op` of the scene's kind, with a0 as given.
void call_op(uint8_t* rdram, recomp_context* ctx, uint32_t s, uint32_t op, uint32_t a0 = 0) {
    const uint32_t kind = mem_u8(rdram, s + mem::scene_record::kind);
    const uint32_t f = mem_u32(rdram, s + mem::scene_record::ops + 4 * kind_count * op + 4 * kind);
    recomp::set_gpr32(ctx, reg::a0, a0);
    recomp::get_function(f)(rdram, ctx);
}

// The value a table keyed by text id gives `id`: the event-value pairs {u16 id, u16 value}
// (copied into a frame, as the game keeps them as a local array), ended by 0xFFFF.
bool event_value(uint8_t* rdram, recomp_context* ctx, uint32_t id, uint16_t& value) {
    StackFrame frame(ctx, 4 * event_value_count);
    for (uint32_t k = 0; k < event_value_count; k++) mem_u32(rdram, frame.base() + 4 * k) = mem_u32(rdram, mem::event_values + 4 * k);
    for (uint32_t k = 0; k < event_value_count; k++) {
        const uint16_t key = mem_u16(rdram, frame.base() + 4 * k);
        if (key == 0xFFFF) return false;
        if (key == id) {
            value = mem_u16(rdram, frame.base() + 4 * k + 2);
            return true;
        }
    }
    return false;
}

// The after-scene action of event `id`: the entry of the six {u32 id, u16, u16 value} whose
// id it is, before the -1 end.
uint16_t after_action_of(uint8_t* rdram, uint32_t id) {
    for (uint32_t k = 0; k < after_action_count; k++) {
        const uint32_t e = mem::after_actions + mem::after_action_entry::size * k;
        const uint32_t key = mem_u32(rdram, e + mem::after_action_entry::text);
        if (key == 0xFFFFFFFFu) break;
        if (key == id) return mem_u16(rdram, e + mem::after_action_entry::value);
    }
    return 0;
}

}  // namespace

// Without a text item there is nothing to run: the event does not start.
GAME_FUNC(StartMapEvent) {
    if (scene_of(rdram) != 0) return;
    const uint32_t id = abi::arg(rdram, ctx, 0) & 0xFFFF, entry = abi::arg(rdram, ctx, 1) & 0xFFFF;
    const uint32_t map = abi::arg(rdram, ctx, 2), row = abi::arg(rdram, ctx, 3), column = abi::arg(rdram, ctx, 4);
    const uint32_t key = abi::arg(rdram, ctx, 5) & 0xFFFF;
    abi::call(LoadSceneText, rdram, ctx, id);
    if (mem_u32(rdram, mem::text_item) == 0) {
        std::printf("Dialogue: map event %u has no text item: it does not start\n", static_cast<unsigned>(id));
        std::fflush(stdout);
        return;
    }
    if (uint16_t value = 0; event_value(rdram, ctx, id, value)) mem_u16(rdram, mem::encounter_value) = value;
    call_game(rdram, ctx, CreateSceneRecord, {id, entry, map, row, column, key});
    const uint32_t s = scene_of(rdram);
    prepare_texts(rdram, ctx, mem_u32(rdram, s + mem::scene_record::record));
    call_op(rdram, ctx, s, op_start);
    mem_u16(rdram, mem::after_action) = after_action_of(rdram, id);
}

GAME_FUNC(LoadSceneText) {
    const uint32_t item = abi::call(LoadTextItem, rdram, ctx, abi::a0(ctx) & 0xFFFF);
    mem_u32(rdram, mem::text_item) = item;
    if (item == 0) mem_u16(rdram, mem::encounter_value) = 0;
}

GAME_FUNC(CreateSceneRecord) {
    const uint32_t id = abi::arg(rdram, ctx, 0), entry = abi::arg(rdram, ctx, 1) & 0xFFFF;
    const uint32_t map = abi::arg(rdram, ctx, 2), row = abi::arg(rdram, ctx, 3), column = abi::arg(rdram, ctx, 4);
    const uint32_t key = abi::arg(rdram, ctx, 5) & 0xFFFF;
    const uint32_t s = heap_alloc(rdram, ctx, mem::scene_record::size, mem::scene_tag, 0);
    abi::call(bzero, rdram, ctx, s, mem::scene_record::size);
    mem_u32(rdram, mem::scene) = s;
    mem_u8(rdram, s + mem::scene_record::phase) = phase_new;
    mem_u32(rdram, s + mem::scene_record::text_id) = id;
    mem_u16(rdram, s + mem::scene_record::map) = static_cast<uint16_t>(map);
    mem_u16(rdram, s + mem::scene_record::row) = static_cast<uint16_t>(row);
    mem_u16(rdram, s + mem::scene_record::column) = static_cast<uint16_t>(column);
    mem_u16(rdram, s + mem::scene_record::entry) = static_cast<uint16_t>(entry);
    mem_u32(rdram, s + mem::scene_record::outcome) = outcome_plain;
    const uint32_t record = mem_u32(rdram, mem_u32(rdram, mem::text_item) + mem::text_item_record::data);
    mem_u32(rdram, s + mem::scene_record::record) = record;
    mem_u16(rdram, s + mem::scene_record::key) = static_cast<uint16_t>(key);
    const uint32_t checks = heap_alloc(rdram, ctx, check_count, mem::scene_tag, 0);
    abi::call(game::memset, rdram, ctx, checks, no_check, check_count);
    mem_u32(rdram, s + mem::scene_record::checks) = checks;
    abi::call(DialogStateInit, rdram, ctx, state_of_scene(s), record, entry);
    mem_u8(rdram, s + mem::scene_record::kind) = mem_u8(rdram, record + mem::dialog_tree::replay);
    abi::call(FillSceneKindTable, rdram, ctx);
    abi::ret(ctx, 1);
}

GAME_FUNC(FillSceneKindTable) {
    const uint32_t s = scene_of(rdram);
    for (uint32_t op = 0; op < op_count; op++)
        for (uint32_t kind = 0; kind < kind_count; kind++)
            mem_u32(rdram, s + mem::scene_record::ops + 4 * kind_count * op + 4 * kind) = scene_ops[op][kind];
}

GAME_FUNC(CallSceneStep) {
    const uint32_t s = scene_of(rdram);
    if (mem_u32(rdram, mem::text_item) == 0 || s == 0) return;
    call_op(rdram, ctx, s, op_step);
    if (const uint32_t after = scene_of(rdram); after != 0) mem_u8(rdram, after + mem::scene_record::gesture) = 0;
}

GAME_FUNC(CallSceneChoice) {
    if (const uint32_t s = scene_of(rdram); s != 0) call_op(rdram, ctx, s, op_choice, abi::a0(ctx));
}

GAME_FUNC(CallSceneEnd) {
    mem_u32(rdram, mem::close_handler) = 0;
    if (const uint32_t s = scene_of(rdram); s != 0) call_op(rdram, ctx, s, op_end);
}

GAME_FUNC(CallSceneEnter) {
    if (const uint32_t s = scene_of(rdram); s != 0) call_op(rdram, ctx, s, op_enter);
}

GAME_FUNC(CallSceneLeave) {
    if (const uint32_t s = scene_of(rdram); s != 0) call_op(rdram, ctx, s, op_leave);
}

GAME_FUNC(ApplySceneOutcome) {
    const uint32_t s = scene_of(rdram);
    if (s == 0) return;
    switch (mem_u32(rdram, s + mem::scene_record::outcome)) {
        case outcome_trainer: mem_u8(rdram, mem::field_action) = outcome_trainer; break;
        case outcome_shop: mem_u8(rdram, mem::field_action) = outcome_shop; break;
        case outcome_fight: abi::call(StartSceneFight, rdram, ctx); break;
        default: break;
    }
}

// The fight of the group talked to: the talked-to slot names it by its index among the
// objects of the block its actor stands in.
GAME_FUNC(StartSceneFight) {
    const uint32_t s = scene_of(rdram);
    const uint32_t object = s == 0 ? 0 : mem_u32(rdram, s + mem::scene_record::object);
    const uint32_t actor = object == 0 ? 0 : mem_u32(rdram, object);
    if (actor == 0) return;
    const uint32_t block = abi::call_at(rdram, ctx, fn::GetMapTableEntry, {mem_u8(rdram, actor + mem::actor::code)});
    mem_u8(rdram, mem::field_action) = request_fight;
    mem_u8(rdram, mem::map_object_who_met) = 0;
    mem_u8(rdram, mem::map_object_how_noticed) = 0;
    const uint32_t n = mem_u16(rdram, object + mem::roaming_group::placement);
    const uint32_t fight = mem_u32(rdram, block + mem::section_record::objects) + mem::map_object::size * n;
    abi::call_at(rdram, ctx, fn::StartMapFight, {fight, mem_u16(rdram, fight + mem::map_object::presence), n});
}

GAME_FUNC(ReleaseSceneText) {
    if (mem_u32(rdram, mem::text_item) != 0) abi::call(QueueFree, rdram, ctx, mem::far_cells_free_queue, mem::text_item, free_kind_text, 0);
}

GAME_FUNC(FreeSceneRecord) {
    const uint32_t s = scene_of(rdram);
    if (s == 0) return;
    if (mem_u32(rdram, s + mem::scene_record::rested) != 0) abi::call_at(rdram, ctx, fn::AdvanceClockEightHours, {mem_u32(rdram, mem::clock_record)});
    heap_free(rdram, ctx, mem_u32(rdram, s + mem::scene_record::checks), mem::scene_tag, 0);
    heap_free(rdram, ctx, s, mem::scene_tag, 0);
    mem_u32(rdram, mem::scene) = 0;
}

GAME_FUNC(IsDialogueMode) {
    abi::ret(ctx, mem_u8(rdram, mem::game_mode) == scene_mode || scene_of(rdram) != 0 ? 1 : 0);
}

}  // namespace game
