// The cinematic player of main mode 14: a cinematic is a run of shots, each an animated model
// with its sound, under the fade track and the captions. Start or B stops it; at its end it
// sets its game flag and runs one of its end actions, which gives the next main mode.
//
// The record goes: StartCinematic (shot 0 wanted) -> CinematicEnter (playing) -> shots, each
// started on the frame after the one before ended -> stop requested (after the last shot, or
// on Start or B) -> the shot released, stopped -> finished on the next call.
#include "assets/assets.h"
#include "controller/controller.h"
#include "events/local.h"
#include "libs/memory/memory.h"
#include "models/models.h"
#include "objects/objects.h"
#include "queues/queues.h"
#include "video/video.h"
#include "widgets/text_data.h"
#include "memory/memory.h"

namespace game {

using namespace events;

namespace {

constexpr uint32_t field(uint32_t offset) { return mem::cinematic + offset; }
uint16_t state(uint8_t* rdram) { return mem_u16(rdram, field(mem::cinematic_record::state)); }
void set_state(uint8_t* rdram, uint16_t s) { mem_u16(rdram, field(mem::cinematic_record::state)) = s; }

// Entry i of a shot list (words or halfwords) the record points at.
uint32_t word_of_list(uint8_t* rdram, uint32_t list_field, uint32_t i) {
    return mem_u32(rdram, mem_u32(rdram, field(list_field)) + 4 * i);
}
uint16_t page_of(uint8_t* rdram, uint32_t i) { return mem_u16(rdram, mem_u32(rdram, field(mem::cinematic_record::pages)) + 2 * i); }

// The low byte of a volume setting scaled to the engine's range.
uint32_t volume_byte(uint8_t* rdram, uint32_t setting, uint32_t factor, uint32_t bound) {
    return to_unsigned(ld(rdram, setting) * ld(rdram, factor), ld(rdram, bound)) & 0xFF;
}

}  // namespace

GAME_FUNC(StartCinematic) {
    const uint32_t n = abi::a0(ctx) & 0xFFFF, action = abi::a1(ctx) & 0xFFFF, mode = abi::a2(ctx);
    abi::call(bzero, rdram, ctx, mem::cinematic, mem::cinematic_record::size);
    const uint32_t entry = mem::cinematic_table + mem::cinematic_entry::size * n;
    mem_u32(rdram, field(mem::cinematic_record::models)) = mem_u32(rdram, entry + mem::cinematic_entry::models);
    mem_u32(rdram, field(mem::cinematic_record::pages)) = mem_u32(rdram, entry + mem::cinematic_entry::pages);
    mem_u32(rdram, field(mem::cinematic_record::sounds)) = mem_u32(rdram, entry + mem::cinematic_entry::sounds);
    mem_u32(rdram, field(mem::cinematic_record::places)) = mem_u32(rdram, entry + mem::cinematic_entry::places);
    mem_u16(rdram, field(mem::cinematic_record::start_shot)) = 1;
    mem_u16(rdram, field(mem::cinematic_record::action)) = static_cast<uint16_t>(action);
    mem_u32(rdram, field(mem::cinematic_record::return_mode)) = mode;
    abi::call(events::StopAllSounds, rdram, ctx, mem::sound_manager, 1);
    abi::call(ResetCinematicFade, rdram, ctx, n);
}

// While the word 0x800D9EB0 holds the entry back, the call changes nothing. A shot ends when
// its animation would reach its last frame: that frame is never drawn, and the next shot
// starts on the next call.
GAME_FUNC(CinematicModeStep) {
    const uint32_t pdl = abi::a0(ctx);
    uint32_t list = mem_u32(rdram, pdl);
    uint32_t mode = mem_u8(rdram, mem::game_mode);
    if (mem_u8(rdram, mem::enter_pending) == 1) {
        if (mem_u16(rdram, mem::cinematic_hold) != 0) return abi::ret(ctx, mode);
        mem_u8(rdram, mem::enter_pending) = 0;
        abi::call(CinematicEnter, rdram, ctx);
    }
    const uint32_t n = abi::call(CinematicReadInput, rdram, ctx);
    const uint16_t now = state(rdram);
    if (now == playing) {
        if (mem_u16(rdram, field(mem::cinematic_record::start_shot)) != 0) {
            mem_u16(rdram, field(mem::cinematic_record::start_shot)) = 0;
            abi::call(CinematicStartShot, rdram, ctx);
        }
        const uint32_t model = mem_u32(rdram, field(mem::cinematic_record::model)), instance = mem_u32(rdram, field(mem::cinematic_record::instance));
        if (model != 0 && instance != 0) {
            const int32_t frame = mem_u16(rdram, instance + mem::model_instance::frame);
            const int32_t frames = static_cast<int32_t>(mem_u32(rdram, mem_u32(rdram, model + mem::animation_record::header) + mem::animation_header::length));
            if (frame + static_cast<int32_t>(n) < frames - 1) {
                list = abi::call(CinematicDrawFrame, rdram, ctx, list, n);
                list = abi::call(DrawCinematicFade, rdram, ctx, list, n);
            } else {
                abi::call(CinematicReleaseShot, rdram, ctx);
                mem_u16(rdram, field(mem::cinematic_record::start_shot)) = 1;
            }
        }
    } else if (now == stop_requested) {
        abi::call(CinematicReleaseShot, rdram, ctx);
        set_state(rdram, stopped);
    } else if (now == stopped) {
        mem_u8(rdram, mem::finish_now) = 1;
    }
    if (mem_u8(rdram, mem::finish_now) == 1) {
        mem_u8(rdram, mem::enter_pending) = 1;
        mem_u8(rdram, mem::finish_now) = 0;
        mode = abi::call(CinematicFinish, rdram, ctx) & 0xFFFF;
    }
    list = abi::call_at(rdram, ctx, fn::ReturnArg0, {list, n});
    mem_u32(rdram, pdl) = list;
    abi::ret(ctx, mode);
}

// The model item is what was linked to the instance, and what is unlinked from it.
GAME_FUNC(CinematicReleaseShot) {
    if (const uint32_t model = mem_u32(rdram, field(mem::cinematic_record::model)); model != 0) {
        abi::call(UnlinkModelInstance, rdram, ctx, model);
        abi::call(QueueFree, rdram, ctx, mem::far_cells_free_queue, field(mem::cinematic_record::model), free_kind_model, 0);
    }
    if (mem_u32(rdram, field(mem::cinematic_record::instance)) != 0)
        abi::call(QueueFree, rdram, ctx, mem::far_cells_free_queue, field(mem::cinematic_record::instance), free_kind_instance, 0);
    if (mem_u32(rdram, field(mem::cinematic_record::sound)) != 0) {
        abi::call(StopSoundSlot, rdram, ctx, mem_u8(rdram, field(mem::cinematic_record::voice)), mem_u32(rdram, field(mem::cinematic_record::handle)));
        abi::call(QueueFree, rdram, ctx, mem::far_cells_free_queue, field(mem::cinematic_record::sound), free_kind_sound, 0);
    }
}

// The captions take the first party member's name (none without one).
GAME_FUNC(CinematicEnter) {
    set_state(rdram, playing);
    abi::call_at(rdram, ctx, fn::SetUpSky, {sky_cinematic_mode, 0, 0});
    if (mem_u32(rdram, mem::entry_ambient) != 0) {
        const uint16_t kept = mem_u16(rdram, mem::world_view_keep);
        abi::call_at(rdram, ctx, fn::StopAmbientSound, {1});
        mem_u16(rdram, mem::hud_area_sound) = kept;
    }
    StackFrame frame(ctx, name_size);
    const uint32_t name = frame.base();
    abi::call(bzero, rdram, ctx, name, name_size);
    const uint32_t party = party_of(rdram);
    const uint32_t first = party == 0 ? 0 : mem_u32(rdram, party + mem::party::members);
    if (first != 0) widgets::copy_text(rdram, name, name_size, mem_u32(rdram, first + mem::character::name), widgets::Copy::plain);
    abi::call_at(rdram, ctx, fn::SuspendWorld, {});
    abi::call(CaptionsOpen, rdram, ctx, name);
    abi::call(FlushControllerInput, rdram, ctx, 0);
}

// The entry after the last caption page is the cinematic's game flag.
GAME_FUNC(CinematicFinish) {
    abi::call(CaptionsClose, rdram, ctx);
    abi::call_at(rdram, ctx, fn::ResumeWorld, {});
    uint32_t shots = 0;
    while (word_of_list(rdram, mem::cinematic_record::models, shots) != 0) shots++;
    abi::call_at(rdram, ctx, fn::SetGameFlag, {page_of(rdram, shots), 1});
    abi::call_at(rdram, ctx, fn::ResetSky, {});
    uint32_t mode;
    switch (mem_u16(rdram, field(mem::cinematic_record::action))) {
        case end_event: mode = abi::call(CinematicEndStartEvent, rdram, ctx); break;
        case end_credits: mode = abi::call(CinematicEndAction2, rdram, ctx); break;
        case end_mark: mode = abi::call(CinematicEndMarkMember, rdram, ctx); break;
        case end_default:
        case end_default_b: mode = abi::call(CinematicEndDefault, rdram, ctx); break;
        default: mode = mem_u32(rdram, field(mem::cinematic_record::return_mode)); break;
    }
    abi::ret(ctx, mode);
}

// Drains controller 0: one event per elapsed frame; Start or B requests the stop.
GAME_FUNC(CinematicReadInput) {
    StackFrame frame(ctx, 8);
    uint32_t n = 0;
    while (abi::call(GetControllerEvent, rdram, ctx, frame.base(), 0) != 0) {
        n++;
        if (mem_u32(rdram, mem_u32(rdram, frame.base()) + mem::input_event::pressed) & (mem::button::start | mem::button::b))
            set_state(rdram, stop_requested);
    }
    abi::ret(ctx, n == 0 ? 1 : n);
}

GAME_FUNC(CinematicDrawFrame) {
    const uint32_t n = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(abi::a1(ctx))));
    uint32_t list = abi::call_at(rdram, ctx, fn::UpdateSky, {abi::a0(ctx), n});
    list = call_game(rdram, ctx, FillRect, {list, 0, 0, screen_width, screen_height});
    const uint32_t instance = mem_u32(rdram, field(mem::cinematic_record::instance));
    abi::call(ModelSetAnimationSpeed, rdram, ctx, instance, n);
    abi::call(PrepareModelInstance, rdram, ctx, instance);
    list = abi::call(EmitModelMatrix, rdram, ctx, list, instance);
    list = abi::call(DrawModelInstance, rdram, ctx, list, instance);
    abi::call(AdvanceCinematicClock, rdram, ctx, 0, n);
    abi::call(UpdateCaption, rdram, ctx);
    StackFrame frame(ctx, 8);
    mem_u32(rdram, frame.base()) = list;
    abi::call(DrawCaption, rdram, ctx, frame.base(), n);
    abi::ret(ctx, mem_u32(rdram, frame.base()));
}

// A shot of sound 0xFFFFFFFF starts no sound of its own.
GAME_FUNC(CinematicStartShot) {
    const uint32_t s = mem_u16(rdram, field(mem::cinematic_record::next_shot));
    const uint32_t model_id = word_of_list(rdram, mem::cinematic_record::models, s);
    if (model_id == 0) return set_state(rdram, stop_requested);
    abi::call(SelectCaptionPage, rdram, ctx, page_of(rdram, s));
    abi::call(CinematicCountShot, rdram, ctx);
    if (const uint32_t id = word_of_list(rdram, mem::cinematic_record::sounds, s); id != keep_sound) {
        const uint32_t item = abi::call(LoadBundleItemPlain, rdram, ctx, id);
        mem_u32(rdram, field(mem::cinematic_record::sound)) = item;
        call_game(rdram, ctx, DcmAddSound,
                  {field(mem::cinematic_record::voice), field(mem::cinematic_record::handle), mem_u32(rdram, item + mem::sound_item::data) + sound_data_skip,
                   cinematic_volume, cinematic_pan, 1, 0xFFFFFFFFu, 0});
        const uint32_t music = volume_byte(rdram, mem::ambient_volume, mem::music_volume_factor, mem::music_volume_bound);
        const uint32_t effects = volume_byte(rdram, mem::effect_volume, mem::effect_volume_factor, mem::effect_volume_bound);
        abi::call(SetSoundVolume, rdram, ctx, mem_u8(rdram, field(mem::cinematic_record::voice)), mem_u32(rdram, field(mem::cinematic_record::handle)),
                  music > effects ? music : effects);
    }
    const uint32_t model = abi::call(LoadBundleItemPlain, rdram, ctx, model_id);
    mem_u32(rdram, field(mem::cinematic_record::model)) = model;
    const uint32_t instance =
        abi::call(CreateModelInstance, rdram, ctx, mem_u32(rdram, mem_u32(rdram, model + mem::animation_record::header)));
    mem_u32(rdram, field(mem::cinematic_record::instance)) = instance;
    abi::call(LinkModelInstance, rdram, ctx, instance, model);
    abi::call(ModelSetFlag10, rdram, ctx, instance);
    abi::call(ModelClearFlag80, rdram, ctx, instance);
    const uint32_t place = mem_u32(rdram, field(mem::cinematic_record::places)) + 8 * s;
    abi::call(ModelSetClipRange, rdram, ctx, instance, mem_u32(rdram, place), mem_u32(rdram, place + 4));
    mem_u16(rdram, field(mem::cinematic_record::next_shot)) = static_cast<uint16_t>(s + 1);
}

// The last event object of text 866 in area 4059 starts its event; an area without one
// starts none, and the scene mode then goes back to the field.
GAME_FUNC(CinematicEndStartEvent) {
    const uint32_t area = abi::call(LoadBundleResource, rdram, ctx, end_event_area);
    const uint32_t map = area + mem::resource_item::body;
    const uint32_t count = mem_u16(rdram, map + mem::section_record::object_count), objects = mem_u32(rdram, map + mem::section_record::objects);
    uint32_t found = 0;
    for (uint32_t i = 0; i < count; i++) {
        const uint32_t o = objects + mem::map_object::size * i;
        if (mem_u16(rdram, o + mem::map_object::kind) == mem::map_object::kind_trigger && mem_u16(rdram, o + mem::map_object_trigger::target) == end_event_text) found = o;
    }
    if (found != 0)
        call_game(rdram, ctx, StartMapEvent,
                  {mem_u16(rdram, found + mem::map_object_trigger::target), mem_u16(rdram, found + mem::map_object_trigger::entry),
                   static_cast<uint32_t>(mem_s16(rdram, found + mem::map_object_trigger::map)),
                   static_cast<uint32_t>(mem_s16(rdram, found + mem::map_object_trigger::section_x)),
                   static_cast<uint32_t>(mem_s16(rdram, found + mem::map_object_trigger::section_z)), no_key});
    abi::call(FreeBundleResource, rdram, ctx, area);
    abi::ret(ctx, scene_mode);
}

GAME_FUNC(CinematicEndAction2) {
    mem_u8(rdram, mem::credits_request) = credits_choice;
    abi::ret(ctx, credits_mode);
}

// The party member the entity rows name is marked.
GAME_FUNC(CinematicEndMarkMember) {
    const uint32_t rows = mem_u32(rdram, mem_u32(rdram, mem::entity_table) + mem::character_header::rows);
    const uint32_t id = mem_u16(rdram, rows + mem::character_row::size * leader_entity + mem::character_row::id);
    const uint32_t member = abi::call_at(rdram, ctx, fn::QueryById, {party_of(rdram), id});
    if (member != 0) mem_u8(rdram, mem_u32(rdram, member + mem::character::experience) + mem::experience_record::flags) |= 1;
    abi::ret(ctx, mark_mode);
}

GAME_FUNC(CinematicEndDefault) { abi::ret(ctx, mem_u32(rdram, mem::default_return)); }

}  // namespace game
