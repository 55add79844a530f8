// The staging and condition callbacks of a conversation. Staging aims camera shots at a
// speaker, turns a speaker toward a reference point or places a figure at one; conditions
// ask the party and the game flags. The speaker slots of the dialogue state hold each
// speaker's actor and id; the speaker in focus is the state's +0x10A.
#include "combat/combat.h"
#include "crash/crash.h"
#include "events/local.h"
#include "objects/objects.h"
#include "recomp/fatal.h"
#include "memory/memory.h"

namespace game {

using namespace events;

namespace {

// The camera shot of staging codes 4 to 14: the state's shot mode or 1, the step's point or
// none, and the shot's flags.
struct Shot {
    bool state_mode, with_point;
    uint16_t flags;
};
constexpr Shot kShots[] = {
    {false, true, 0x8001},  {false, false, 0x8001}, {false, true, 0x4001}, {false, false, 0x4001},
    {true, true, 0x4002},   {true, false, 0x4004},  {true, true, 0x4004},  {true, false, 0x4002},
    {true, true, 0x8004},   {true, false, 0x8004},  {true, false, 0x2000},
};
constexpr uint8_t kFirstShot = 4, kLastShot = 14, kTurn = 17, kFigure = 18;

// The byte list at `list` (game data, copied to the frame at `copy` as the game keeps it as a
// local array): whether it holds `code` before its 255 end.
bool listed(uint8_t* rdram, uint32_t list, uint32_t copy, uint8_t code) {
    for (uint32_t k = 0; k < stage_list_length; k++) mem_u8(rdram, copy + k) = mem_u8(rdram, list + k);
    for (uint32_t k = 0; k < stage_list_length; k++) {
        const uint8_t c = mem_u8(rdram, copy + k);
        if (c == 0xFF) return false;
        if (c == code) return true;
    }
    return false;
}

uint32_t entities(uint8_t* rdram) { return mem_u32(rdram, mem::entity_table); }

// The chart's key of the running scene's place: (object key, map, row, column) as bytes but
// the key.
struct Place {
    uint32_t key, map, row, column;
};
Place place_of(uint8_t* rdram, uint32_t s) {
    return {mem_u16(rdram, s + mem::scene_record::key), mem_u8(rdram, s + mem::scene_record::map + 1), mem_u8(rdram, s + mem::scene_record::row + 1),
            mem_u8(rdram, s + mem::scene_record::column + 1)};
}

}  // namespace

namespace events {
uint32_t focus_slot(uint8_t* rdram, recomp_context* ctx, uint32_t state, uint32_t record) {
    return abi::call(FindDialogueSpeakerSlot, rdram, ctx, state, record, mem_u16(rdram, state + mem::dialog_state::speaker));
}
uint32_t find_place_entry(uint8_t* rdram, recomp_context* ctx, uint32_t s, uint32_t kind) {
    const Place p = place_of(rdram, s);
    return call_game(rdram, ctx, FindChartEntry, {p.key, p.map, p.row, p.column, chart_in_place, kind});
}
uint32_t chart_place_entry(uint8_t* rdram, recomp_context* ctx, uint32_t s, uint32_t kind) {
    const Place p = place_of(rdram, s);
    return call_game(rdram, ctx, ChartObjectAt, {p.key, p.map, p.row, p.column, chart_in_place, kind, chart_keep});
}
}  // namespace events

// A slot that is missing or holds no actor stands for actor 0: the height is 0 and no camera
// target moves; the shots then stop in their own check, and turning or placing a figure
// without a slot or a point does nothing.
GAME_FUNC(DialogStageCallback) {
    const uint32_t state = abi::a0(ctx), record = abi::a1(ctx);
    const uint8_t code = static_cast<uint8_t>(abi::a2(ctx));
    const uint16_t argument = static_cast<uint16_t>(abi::a3(ctx));
    StackFrame frame(ctx, 0x30);
    const uint32_t lists = frame.base(), pair = frame.base() + 0x10, other = frame.base() + 0x18;

    if (listed(rdram, mem::stage_clear_codes, lists, code)) abi::call_at(rdram, ctx, fn::ClearAllActorsHidden, {});
    uint32_t slot, actor;
    float height = 0.0f;
    if (listed(rdram, mem::stage_behind_codes, lists + 8, code)) {
        slot = abi::call(FindDialogueSpeakerSlot, rdram, ctx, state, record, argument);
        actor = slot_actor(rdram, slot);
        if (actor != 0) {
            const uint32_t id = mem_u16(rdram, slot + mem::dialog_table_entry::id);
            height = call_f(rdram, ctx, GetIdHeightMinus, {entities(rdram), id}) - ld(rdram, actor + mem::actor::effective_size);
            // Behind the speaker: its facing pair points from what it looks at toward it.
            mem_u32(rdram, pair) = mem_u32(rdram, actor + mem::actor::facing);
            mem_u32(rdram, pair + 4) = mem_u32(rdram, actor + mem::actor::facing + 4);
            abi::call(Vec2Scale, rdram, ctx, pair, float_word(behind_scale));
            const uint32_t p = actor + mem::actor::position, t = actor + mem::actor::camera_target;
            st(rdram, t, ld(rdram, p) + ld(rdram, pair));
            mem_u32(rdram, t + 4) = mem_u32(rdram, p + 4);
            st(rdram, t + 8, ld(rdram, p + 8) + ld(rdram, pair + 4));
            if (code == 5) mem_u16(rdram, actor + mem::actor::flags) |= actor_behind;
        }
    } else {
        slot = focus_slot(rdram, ctx, state, record);
        actor = slot_actor(rdram, slot);
        if (actor != 0) abi::call(Vec3Copy, rdram, ctx, actor + mem::actor::position, actor + mem::actor::camera_target);
    }

    uint32_t point = 0;
    if (argument != 0) {
        abi::call_at(rdram, ctx, fn::FindRefPoint, {mem_u32(rdram, mem::current_map), argument});
        hooks::events::morva_refpoint_fallback(rdram, ctx);
        point = abi::v0(ctx);
    }

    if (code >= kFirstShot && code <= kLastShot) {
        const Shot& shot = kShots[code - kFirstShot];
        const uint32_t mode = shot.state_mode ? static_cast<uint32_t>(static_cast<int32_t>(recomp::mem_s16(rdram, state + mem::dialog_state::wait))) : 1;
        call_game(rdram, ctx, StartSpeakerCameraShot,
                  {mode, shot.with_point ? argument : 0u, actor, shot.flags, float_word(height)});
        return;
    }
    if (code == kTurn) {
        if (actor == 0 || point == 0) return;
        mem_u32(rdram, pair) = mem_u32(rdram, actor + mem::actor::position);
        mem_u32(rdram, pair + 4) = mem_u32(rdram, actor + mem::actor::position + 8);
        mem_u32(rdram, other) = mem_u32(rdram, point);
        mem_u32(rdram, other + 4) = mem_u32(rdram, point + 8);
        abi::call(Vec2Sub, rdram, ctx, pair, pair, other);
        abi::call(Vec2Normalize, rdram, ctx, pair);
        abi::call_at(rdram, ctx, fn::ActorSetFacing, {actor, mem_u32(rdram, pair), mem_u32(rdram, pair + 4)});
        return;
    }
    if (code == kFigure) {
        if (slot == 0 || point == 0) return;
        const uint32_t id = mem_u16(rdram, slot + mem::dialog_table_entry::id);
        const uint32_t model = abi::call(GetIdModel, rdram, ctx, entities(rdram), id);
        const float radius = call_f(rdram, ctx, GetEntityVisualField14, {entities(rdram), id});
        recomp::set_fpr_float(ctx, 12, radius);
        recomp::set_fpr_float(ctx, 14, ld(rdram, point));
        const uint32_t figure =
            abi::call_at(rdram, ctx, fn::SpawnActor, {0, 0, mem_u32(rdram, point + 4), mem_u32(rdram, point + 8), model});
        mem_u32(rdram, slot + mem::dialog_table_entry::actor) = figure;
        abi::call_at(rdram, ctx, fn::PlaceActor, {figure, 0, 0, 0});
        const float scale = call_f(rdram, ctx, GetIdVisualScale, {entities(rdram), id});
        st(rdram, figure + mem::actor::scale, scale);
        mem_u16(rdram, figure + mem::actor::flags) |= actor_figure;
        st(rdram, figure + mem::actor::effective_size, ld(rdram, figure + mem::actor::height) * scale);
        return;
    }
    // Codes 15 and 16 are the engine's own, and no other code is a staging code.
    crash_from(rdram, ctx, fn::DialogStageCallback);
}

GAME_FUNC(StartSpeakerCameraShot) {
    const uint32_t mode = abi::arg(rdram, ctx, 0), point = abi::arg(rdram, ctx, 1) & 0xFFFF, actor = abi::arg(rdram, ctx, 2);
    const uint16_t flags = static_cast<uint16_t>(abi::arg(rdram, ctx, 3));
    const uint32_t height = abi::arg(rdram, ctx, 4);
    const uint32_t shot = abi::call_at(rdram, ctx, fn::StartCameraShot,
                                  {mem::camera_director, static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(mode)))});
    mem_u32(rdram, shot + mem::camera_shot::followed) = actor + mem::actor::camera_target;
    mem_u16(rdram, shot + mem::camera_shot::object + mem::map_object::data + mem::map_object_camera::ref) = static_cast<uint16_t>(point);
    mem_u16(rdram, shot + mem::camera_shot::flags) = shot_aimed;
    mem_u16(rdram, shot + mem::camera_shot::object + mem::map_object::data + mem::map_object_camera::flags) |= flags;
    mem_u32(rdram, shot + mem::camera_shot::height) = height;
    mem_u16(rdram, mem::shots_running) = static_cast<uint16_t>(mem_u16(rdram, mem::shots_running) + 1);
    mem_u16(rdram, mem::camera_busy) = static_cast<uint16_t>(mem_u16(rdram, mem::camera_busy) + 1);
    if (actor == 0) crash_from(rdram, ctx, fn::StartSpeakerCameraShot);
    abi::call_at(rdram, ctx, fn::SetCurrentActor, {actor});
}

GAME_FUNC(FindDialogueSpeakerSlot) {
    const uint32_t state = abi::a0(ctx), record = abi::a1(ctx);
    const uint16_t id = static_cast<uint16_t>(abi::a2(ctx));
    const uint32_t n = speaker_count(rdram, record);
    for (uint32_t i = 0; i < n; i++) {
        const uint32_t slot = speaker_slot(state, i);
        if (mem_u16(rdram, slot + mem::dialog_table_entry::id) == id) return abi::ret(ctx, slot);
    }
    abi::ret(ctx, 0);
}

GAME_FUNC(DespawnDialogueSpeakers) {
    const uint32_t state = abi::a0(ctx), record = abi::a1(ctx);
    const uint32_t n = speaker_count(rdram, record);
    for (uint32_t i = 0; i < n; i++) {
        const uint32_t slot = speaker_slot(state, i);
        if (const uint32_t actor = mem_u32(rdram, slot + mem::dialog_table_entry::actor); actor != 0) {
            abi::call_at(rdram, ctx, fn::DespawnActor, {actor});
            mem_u32(rdram, slot + mem::dialog_table_entry::actor) = 0;
        }
    }
    const uint8_t kind = mem_u8(rdram, record + mem::dialog_tree::replay);
    if (kind != 0 && kind != 3) mem_u32(rdram, mem::field_state) = 0;
}

GAME_FUNC(FindPartyMemberById) {
    const uint16_t id = static_cast<uint16_t>(abi::a0(ctx));
    const uint32_t party = party_of(rdram);
    for (uint32_t i = 0; party != 0 && i < mem::party::member_slots; i++) {
        const uint32_t member = mem_u32(rdram, party + mem::party::members + 4 * i);
        if (member != 0 && mem_u16(rdram, member + mem::character::id) == id) return abi::ret(ctx, member);
    }
    abi::ret(ctx, 0);
}

GAME_FUNC(DialogEvalCallback) {
    const uint32_t state = abi::a0(ctx), code = abi::a2(ctx) & 0xFF, argument = abi::a3(ctx) & 0xFFFF;
    const uint32_t party = party_of(rdram), stat = argument & 0xFF;
    const uint32_t index = code - 23;
    if (index > 8) return abi::ret(ctx, 0);
    uint32_t value = 0;
    switch (index) {
        case 0: value = abi::call_at(rdram, ctx, fn::HasMember, {party, argument}) != 0 ? 1 : 0; break;
        case 1: value = abi::call_at(rdram, ctx, fn::GetGameFlag, {argument}); break;
        case 2:
            if (abi::call_at(rdram, ctx, fn::GetGameFlag, {3717}) != 0)
                value = abi::call_at(rdram, ctx, fn::RandomInRange, {0, 21});
            else
                value = abi::call(GetSceneCheckResult, rdram, ctx, stat);
            break;
        case 3: value = abi::call_at(rdram, ctx, fn::PartyHasId, {party, argument}); break;
        case 4: value = abi::call_at(rdram, ctx, fn::PartyHighestStat, {party, stat}); break;
        case 5: value = abi::call_at(rdram, ctx, fn::PartyLowestStat, {party, stat}); break;
        case 6: value = abi::call_at(rdram, ctx, fn::MemberStatById, {party, mem_u16(rdram, state + mem::dialog_state::speaker), stat}); break;
        case 7: value = mem_u8(rdram, party + mem::party::member_count); break;
        case 8: value = mem_u16(rdram, party + mem::party::gold + 2); break;
        default: recomp::switch_error("DialogEvalCallback", mem::eval_jump, mem::eval_table);
    }
    abi::ret(ctx, value);
}

// The scene keeps each party check's result once drawn; outside the event's own place key
// the chart keeps it for the place too, so that coming back does not draw it anew. An index
// beyond the scene's twelve, or a check asked with no scene, is answered by the party check
// without being kept.
GAME_FUNC(GetSceneCheckResult) {
    const uint8_t index = static_cast<uint8_t>(abi::a0(ctx));
    const uint32_t s = scene_of(rdram);
    if (s == 0 || index >= check_count)
        return abi::ret(ctx, abi::call_at(rdram, ctx, fn::func_80078E88, {party_of(rdram), index}) & 0xFF);
    const uint32_t result = mem_u32(rdram, s + mem::scene_record::checks) + index;
    if (mem_u8(rdram, result) == no_check)
        mem_u8(rdram, result) = static_cast<uint8_t>(abi::call_at(rdram, ctx, fn::func_80078E88, {party_of(rdram), index}));
    if (index != 9 && mem_u16(rdram, s + mem::scene_record::key) != no_key) {
        const uint32_t kind = index + chart_check_kinds;
        if (const uint32_t e = find_place_entry(rdram, ctx, s, kind); e != 0) {
            mem_u8(rdram, result) = mem_u8(rdram, e + mem::chart_entry::value + 3);
            mem_u8(rdram, e + mem::chart_entry::lifetime) = chart_keep;
        } else {
            const uint32_t added = chart_place_entry(rdram, ctx, s, kind);
            mem_u32(rdram, added + mem::chart_entry::value) = mem_u8(rdram, result);
        }
    }
    abi::ret(ctx, mem_u8(rdram, result));
}

}  // namespace game
