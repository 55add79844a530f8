// The operations of the scene kinds, which the scene runner calls through the table in the
// scene record: kind 0 a talk with a person on the map, held inside the field; kind 1 a staged
// scene with camera shots; kind 3 narration in the box; kinds 2 and 4 box scenes over their own
// main mode. Talks and staged scenes share the entering and leaving of the field; leaving
// may start the cinematic the event asks for or the event of a trigger the party stands in.
#include "assets/assets.h"
#include "events/local.h"
#include "interaction/interaction.h"
#include "objects/objects.h"
#include "queues/queues.h"
#include "memory/memory.h"

namespace game {

using namespace events;

namespace {

// In a talk the party's figure is framed by the camera; the person talked to is framed too and
// keeps facing its point.
constexpr uint16_t talk_partner = mem::actor::flag_framed | mem::actor::flag_faced;

uint32_t record_of(uint8_t* rdram, uint32_t s) { return mem_u32(rdram, s + mem::scene_record::record); }
uint32_t actor_of_object(uint8_t* rdram, uint32_t object) { return object == 0 ? 0 : mem_u32(rdram, object); }
void set_gesture(uint8_t* rdram, uint32_t actor, uint16_t gesture) {
    if (actor != 0) mem_u16(rdram, actor + mem::actor::anim) = gesture;
}
void set_flags(uint8_t* rdram, recomp_context* ctx, uint32_t actor, uint16_t mask) {
    if (actor != 0) abi::call_at(rdram, ctx, fn::ActorSetFlags, {actor, mask});
}
void clear_flags(uint8_t* rdram, recomp_context* ctx, uint32_t actor, uint16_t mask) {
    if (actor != 0) abi::call_at(rdram, ctx, fn::ActorClearFlags, {actor, mask});
}
uint32_t s16_word(uint8_t* rdram, uint32_t a) { return static_cast<uint32_t>(static_cast<int32_t>(mem_s16(rdram, a))); }

// The message box over the scene's script: (box, record, state, kind; flag).
void build_box(uint8_t* rdram, recomp_context* ctx, uint32_t s, uint32_t kind, uint32_t flag) {
    abi::call_at(rdram, ctx, fn::MessageBoxBuild, {box_of(rdram), record_of(rdram, s), state_of_scene(s), kind, flag});
}

void free_scene(uint8_t* rdram, recomp_context* ctx) {
    abi::call(FreeSceneRecord, rdram, ctx);
    abi::call(ReleaseSceneText, rdram, ctx);
}

void start_fade(uint8_t* rdram, uint16_t mode, uint32_t speed) {
    mem_u16(rdram, mem::fade_state) = mode;
    mem_u32(rdram, mem::fade_speed) = mem_u32(rdram, speed);
}

// The event of the first trigger object of the party's block whose radius the party stands
// in, started as a chained event: true when one started.
bool start_chained_event(uint8_t* rdram, recomp_context* ctx) {
    if (mem_s16(rdram, mem::party_block_none) == -1) return false;
    const uint32_t id = abi::call_at(rdram, ctx, fn::GetAreaSectionValue,
                                {mem_u16(rdram, mem::party_block_map), mem_u16(rdram, mem::party_block_row), mem_u16(rdram, mem::party_block_column)});
    const uint32_t r = abi::call(LoadBundleResource, rdram, ctx, id);
    const uint32_t map = r + mem::resource_item::body;
    const uint32_t count = mem_u16(rdram, map + mem::section_record::object_count), objects = mem_u32(rdram, map + mem::section_record::objects);
    bool started = false;
    for (uint32_t i = 0; i < count && !started; i++) {
        const uint32_t o = objects + mem::map_object::size * i;
        if (mem_u16(rdram, o + mem::map_object::kind) != mem::map_object::kind_trigger || (mem_u16(rdram, o + mem::map_object::flags) & trigger_flag) == 0) continue;
        if (abi::call_at(rdram, ctx, fn::CheckTriggerRadius, {o, mem::entry_point, 1}) == 0) continue;
        mem_u32(rdram, mem::chained_event) = 1;
        call_game(rdram, ctx, StartMapEvent,
                  {mem_u16(rdram, o + mem::map_object_trigger::target), mem_u16(rdram, o + mem::map_object_trigger::entry), s16_word(rdram, o + mem::map_object_trigger::map),
                   s16_word(rdram, o + mem::map_object_trigger::section_x), s16_word(rdram, o + mem::map_object_trigger::section_z), i});
        mem_u32(rdram, mem::chained_event) = 0;
        started = true;
    }
    abi::call(FreeBundleResource, rdram, ctx, r);
    return started;
}

void play_cinematic(uint8_t* rdram, recomp_context* ctx, uint32_t n, uint32_t action, uint32_t mode) {
    abi::call(StartCinematic, rdram, ctx, n, action, mode);
    mem_u32(rdram, mem::next_mode) = cinematic_mode;
}

}  // namespace

// ---- Kind 0: a talk with a person on the map ----

GAME_FUNC(StartNpcTalk) {
    const uint32_t s = scene_of(rdram), actor = mem_u32(rdram, mem::field_state);
    if (s == 0) return;
    set_gesture(rdram, actor, gesture_idle);
    set_flags(rdram, ctx, actor, mem::actor::flag_framed);
    build_box(rdram, ctx, s, 0, 0);
    abi::call_at(rdram, ctx, fn::ClearCurrentActor, {});
    if (actor != 0) abi::call(PlaceSetPosition, rdram, ctx, mem_u32(rdram, mem::field_rig_pointer), actor + mem::actor::position);
}

GAME_FUNC(HoldNpcTalk) {
    const uint32_t s = scene_of(rdram);
    const uint32_t object = s == 0 ? 0 : mem_u32(rdram, s + mem::scene_record::object);
    if (object == 0) return;
    const uint32_t partner = actor_of_object(rdram, object), actor = mem_u32(rdram, mem::field_state);
    abi::call_at(rdram, ctx, fn::SetObjectFlag0, {object});
    set_flags(rdram, ctx, partner, talk_partner);
    set_flags(rdram, ctx, actor, mem::actor::flag_framed);
    set_gesture(rdram, partner, gesture_idle);
    set_gesture(rdram, actor, gesture_idle);
}

GAME_FUNC(NpcTalkChoice) {
    const uint32_t answer = abi::a0(ctx);
    const uint32_t s = scene_of(rdram);
    if (s == 0) return;
    set_gesture(rdram, actor_of_object(rdram, mem_u32(rdram, s + mem::scene_record::object)), gesture_idle);
    set_gesture(rdram, mem_u32(rdram, mem::field_state), gesture_idle);
    abi::call_at(rdram, ctx, fn::MessageBoxText, {box_of(rdram), answer});
    if (mem_u8(rdram, s + mem::scene_record::gesture) == 0) set_gesture(rdram, abi::call(GetSpeakerActor, rdram, ctx), gesture_talk);
}

// The whole talk goes at its end: the outcome is applied, the person talked to stays with the
// party when it joined (its object leaves the map) or goes back to its own ways, and the
// party's figure is the current actor again.
GAME_FUNC(EndNpcTalk) {
    const uint32_t s = scene_of(rdram);
    if (s == 0) return;
    abi::call_at(rdram, ctx, fn::MessageBoxClose, {box_of(rdram)});
    const uint32_t object = mem_u32(rdram, s + mem::scene_record::object);
    const bool joined = mem_u8(rdram, s + mem::scene_record::joined) != 0;
    abi::call(ApplySceneOutcome, rdram, ctx);
    const uint32_t actor = mem_u32(rdram, mem::field_state), place = mem_u32(rdram, mem::field_rig_pointer);
    if (actor != 0 && place != 0) {
        abi::call(PlaceSetPosition, rdram, ctx, place, actor + mem::actor::position);
        mem_u16(rdram, place + mem::camera::settle) = place_hold_after_talk;
    }
    if (object != 0) {
        if (joined) {
            abi::call_at(rdram, ctx, fn::ReleaseRoamingGroup, {mem::map_object_groups, object});
        } else {
            clear_flags(rdram, ctx, actor_of_object(rdram, object), talk_partner);
            abi::call_at(rdram, ctx, fn::GoToRoutePoint, {object});
        }
    }
    if (actor != 0) {
        clear_flags(rdram, ctx, actor, mem::actor::flag_framed);
        abi::call_at(rdram, ctx, fn::ClearCurrentActor, {});
        abi::call_at(rdram, ctx, fn::SetCurrentActor, {actor});
    }
    free_scene(rdram, ctx);
}

// The world's talk code binds the person talked to and turns the two to face each other.
GAME_FUNC(FaceConversationPartners) {
    const uint32_t object = abi::a0(ctx);
    const uint32_t s = scene_of(rdram);
    if (s != 0) mem_u32(rdram, s + mem::scene_record::object) = object;
    abi::call_at(rdram, ctx, fn::SetObjectFlag0, {object});
    const uint32_t partner = actor_of_object(rdram, object), actor = mem_u32(rdram, mem::field_state);
    set_flags(rdram, ctx, partner, talk_partner);
    set_gesture(rdram, partner, gesture_idle);
    set_gesture(rdram, actor, gesture_idle);
    if (partner == 0 || actor == 0) return;
    StackFrame frame(ctx, 16);
    const uint32_t d = frame.base();
    abi::call(Vec3Sub, rdram, ctx, d, partner + mem::actor::position, actor + mem::actor::position);
    abi::call(Vec3Normalize, rdram, ctx, d);
    const float x = ld(rdram, d), z = ld(rdram, d + 8);
    abi::call_at(rdram, ctx, fn::ActorSetFacing, {partner, float_word(x), float_word(z)});
    abi::call_at(rdram, ctx, fn::ActorSetFacing, {actor, float_word(-x), float_word(-z)});
}

// ---- Kind 1: a staged scene ----

// A chained event keeps the music of the scene before it.
GAME_FUNC(StartCutscene) {
    if (mem_u32(rdram, mem::chained_event) == 0) abi::call_at(rdram, ctx, fn::RequestFieldAction, {staged_music});
}

GAME_FUNC(StepCutscene) {
    const uint32_t s = scene_of(rdram);
    if (s == 0) return;
    const uint32_t state = state_of_scene(s);
    const uint32_t n = speaker_count(rdram, record_of(rdram, s));
    const bool gesture = mem_u8(rdram, s + mem::scene_record::gesture) != 0;
    const uint32_t gesturing = mem_u32(rdram, s + mem::scene_record::gesture_actor);
    for (uint32_t i = 0; i < n; i++) {
        const uint32_t actor = slot_actor(rdram, speaker_slot(state, i));
        if (actor == 0 || (gesture && actor == gesturing)) continue;
        set_gesture(rdram, actor, gesture_idle);
    }
    if (mem_u16(rdram, mem::camera_busy) == 0 && mem_u32(rdram, mem::show_box_request) != 0) {
        mem_u32(rdram, mem::show_box_request) = 0;
        abi::call(ShowChoiceWhenReady, rdram, ctx);
    }
}

// While camera shots run the answer is dropped, not kept for later.
GAME_FUNC(CutsceneChoice) {
    const uint32_t answer = abi::a0(ctx);
    if (mem_u16(rdram, mem::shots_running) != 0) return;
    abi::call_at(rdram, ctx, fn::MessageBoxText, {box_of(rdram), answer});
    const uint32_t s = scene_of(rdram);
    if (s == 0 || mem_u8(rdram, s + mem::scene_record::phase) != phase_running) return;
    const uint32_t actor = abi::call(FindSpeakerActor, rdram, ctx);
    if (actor != 0 && mem_u8(rdram, s + mem::scene_record::gesture) == 0) set_gesture(rdram, actor, gesture_talk);
}

// Kinds 1, 2 and 4: the script's end flag, then the closing phase under a fade out.
GAME_FUNC(EndFadingScene) {
    const uint32_t s = scene_of(rdram);
    if (s == 0) return;
    abi::call_at(rdram, ctx, fn::SetGameFlag, {mem_u16(rdram, record_of(rdram, s) + mem::dialog_tree::end_flag), 1});
    mem_u8(rdram, s + mem::scene_record::phase) = phase_closing;
    mem_u8(rdram, s + mem::scene_record::joined) = 1;
    start_fade(rdram, fade_mode_out, mem_u8(rdram, s + mem::scene_record::kind) == 2 ? mem::box_fade_speed : mem::scene_fade_speed);
}

// ---- Kinds 2, 3 and 4: the box ----

GAME_FUNC(StartBoxScene) { mem_u8(rdram, mem::field_action) = request_box_mode; }

GAME_FUNC(BoxSceneChoice) { abi::call_at(rdram, ctx, fn::MessageBoxText, {box_of(rdram), abi::a0(ctx)}); }

GAME_FUNC(StartNarration) {
    const uint32_t s = scene_of(rdram);
    if (s == 0) return;
    set_gesture(rdram, mem_u32(rdram, mem::field_state), gesture_idle);
    build_box(rdram, ctx, s, box_kind_narration, 0);
}

GAME_FUNC(LeaveBoxScene) {
    abi::call_at(rdram, ctx, fn::MessageBoxClose, {box_of(rdram)});
    free_scene(rdram, ctx);
}

GAME_FUNC(EnterBoxScene) {
    const uint32_t s = scene_of(rdram);
    if (s == 0) return;
    mem_u32(rdram, mem::close_handler) = fn::CallSceneChoice;
    const uint32_t record = record_of(rdram, s);
    build_box(rdram, ctx, s, mem_u8(rdram, record + mem::dialog_tree::replay), mem_u8(rdram, record + mem::dialog_tree::box_flag));
}

// ---- Talks and staged scenes in main mode 12: the field around them ----

// The map is moved to the event's place; the camera is set looking along x from the origin
// the scene's shots start from, and the picture fades in.
GAME_FUNC(EnterTalkScene) {
    const uint32_t s = scene_of(rdram);
    if (s == 0) return;
    mem_u32(rdram, mem::close_handler) = fn::CallSceneChoice;
    abi::call_at(rdram, ctx, fn::InitRoamingGroupTable, {mem::map_object_groups, 8});
    abi::call_at(rdram, ctx, fn::EnterWorld, {0, 0});
    abi::call(MoveMapOrigin, rdram, ctx, s16_word(rdram, s + mem::scene_record::map), s16_word(rdram, s + mem::scene_record::row),
              s16_word(rdram, s + mem::scene_record::column));
    {
        StackFrame frame(ctx, 24);
        const uint32_t points = frame.base(), place = mem_u32(rdram, mem::field_rig_pointer);
        for (uint32_t k = 0; k < 3; k++) mem_u32(rdram, points + 4 * k) = 0;
        abi::call(CameraSetEye, rdram, ctx, place, points);
        st(rdram, points, ld(rdram, points) + ld(rdram, mem::talk_look_offset));
        abi::call(CameraSetLookAt, rdram, ctx, place, points);
    }
    const uint32_t record = record_of(rdram, s);
    build_box(rdram, ctx, s, mem_u8(rdram, s + mem::scene_record::kind), mem_u8(rdram, record + mem::dialog_tree::box_flag));
    start_fade(rdram, fade_mode_in, mem::talk_fade_speed);
    st(rdram, mem::fade_level, 0.0f);
}

// The field is restored; then the event's after-scene action: 2 the title (mode 0), 1 and 3
// (with game flag 3442) a cinematic, and otherwise, after a plain end, the event of a trigger
// the party stands in.
GAME_FUNC(LeaveTalkScene) {
    const uint32_t s = scene_of(rdram);
    if (s == 0) return;
    abi::call(DespawnDialogueSpeakers, rdram, ctx, state_of_scene(s), record_of(rdram, s));
    abi::call(ProcessAssetLoadQueue, rdram, ctx, mem::load_queue, 1);
    abi::call_at(rdram, ctx, fn::LeaveWorld, {1});
    abi::call(events::StopAllSounds, rdram, ctx, mem::sound_manager, 1);
    abi::call_at(rdram, ctx, fn::FreeRoamingGroupTable, {mem::map_object_groups});
    abi::call_at(rdram, ctx, fn::MessageBoxClose, {box_of(rdram)});
    if (abi::call(IsIdInList, rdram, ctx, mem_u32(rdram, s + mem::scene_record::text_id)) != 0)
        abi::call_at(rdram, ctx, fn::AdvanceClockEightHours, {mem_u32(rdram, mem::clock_record)});
    free_scene(rdram, ctx);

    const uint16_t after = mem_u16(rdram, mem::after_action);
    if (after == after_none_mode) {
        mem_u32(rdram, mem::next_mode) = 0;
        return;
    }
    if (after == after_cinematic) return play_cinematic(rdram, ctx, 3, 2, 0);
    if (after == after_flagged_cinematic && abi::call_at(rdram, ctx, fn::GetGameFlag, {cinematic_flag}) != 0)
        return play_cinematic(rdram, ctx, 2, 3, 1);
    if (mem_u32(rdram, mem::next_mode) == field_mode && start_chained_event(rdram, ctx)) mem_u32(rdram, mem::next_mode) = scene_mode;
}

// The sound sources are re-based while the origin words still hold the old origin.
GAME_FUNC(MoveMapOrigin) {
    const uint32_t map = static_cast<uint32_t>(static_cast<int16_t>(abi::a0(ctx)));
    const uint32_t row = static_cast<uint32_t>(static_cast<int16_t>(abi::a1(ctx)));
    const uint32_t column = static_cast<uint32_t>(static_cast<int16_t>(abi::a2(ctx)));
    abi::call_at(rdram, ctx, fn::RebaseActorGridCodes, {row, column});
    abi::call(ShiftSoundSourceAreas, rdram, ctx, mem::sound_manager, row, column);
    mem_u16(rdram, mem::section_grid_map_id) = static_cast<uint16_t>(map);
    mem_u16(rdram, mem::section_grid_centre_x) = static_cast<uint16_t>(row);
    mem_u16(rdram, mem::section_grid_centre_z) = static_cast<uint16_t>(column);
    mem_u16(rdram, mem::map_id_2) = 0xFFFF;
    mem_u16(rdram, mem::section_grid_map_id_3) = 0xFFFF;
    abi::call_at(rdram, ctx, fn::EnterArea, {map, 0xFFFFFFFFu, 0xFFFFFFFFu, 0});
    mem_u16(rdram, mem::section_grid_flush_request) = 1;
    abi::call_at(rdram, ctx, fn::LoadMapSection, {row, column});
    abi::call_at(rdram, ctx, fn::ApplySectionKind, {row, column});
    mem_u16(rdram, mem::exits_rig_settle) = map_settle_frames;
}

}  // namespace game
