// The title screen, game mode 15: the title menu over a moving view of the world. Each of the
// six backdrop views is an animated model steering the camera while the map streams in around
// it; near the end of its animation the screen fades out, the next view is placed and the
// screen fades in again. Choosing the cinematic fades out into cinematic 0 (mode 14), choosing
// to play fades out into mode 1.
//
// The frames elapsed in a step are the controller events it took: a step without one counts
// 0, so neither the windows nor the backdrop advance.
#include "assets/assets.h"
#include "controller/controller.h"
#include "events/local.h"
#include "gfx/gfx.h"
#include "heap/heap.h"
#include "libs/printf/printf.h"
#include "models/models.h"
#include "objects/objects.h"
#include "queues/queues.h"
#include "video/video.h"
#include "widgets/widget_call.h"
#include "widgets/widgets.h"
#include "memory/memory.h"

namespace game {

using namespace events;

namespace {

float elapsed_frames(uint8_t* rdram) { return ld(rdram, mem::ticks); }
// The elapsed frames as the s16 the model and camera steps take.
uint32_t elapsed_s16(uint8_t* rdram) {
    return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(recomp::trunc_w_s(elapsed_frames(rdram)))));
}
float fade_now(uint8_t* rdram) { return ld(rdram, mem::fade_level); }

void start_title_fade(uint8_t* rdram, uint16_t mode, uint32_t speed) {
    mem_u16(rdram, mem::fade_state) = mode;
    mem_u32(rdram, mem::fade_speed) = mem_u32(rdram, speed);
}

// The kind of the title menu's chosen entry (byte +0x24 of its data).
uint32_t chosen_kind(uint8_t* rdram, uint32_t menu) {
    return mem_u8(rdram, mem_u32(rdram, menu + mem::widget::class_data) + mem::title_screen::page_record::number);
}

// The place the world is drawn from, as the next view's entry gives it.
void place_view(uint8_t* rdram, uint32_t entry) {
    mem_u16(rdram, mem::section_grid_map_id) = 0;
    mem_u16(rdram, mem::section_grid_map_id_3) = 0;
    mem_u16(rdram, mem::map_id_2) = 0xFFFF;
    mem_u32(rdram, mem::entry_x) = 0;
    mem_u32(rdram, mem::entry_z) = 0;
    mem_u16(rdram, mem::section_grid_centre_x) = mem_u16(rdram, entry + mem::backdrop_view_entry::row);
    mem_u16(rdram, mem::section_grid_centre_z) = mem_u16(rdram, entry + mem::backdrop_view_entry::column);
    mem_u16(rdram, mem::view_x) = mem_u16(rdram, entry + mem::backdrop_view_entry::map_x);
    mem_u16(rdram, mem::view_z) = mem_u16(rdram, entry + mem::backdrop_view_entry::map_z);
}

// The camera and the sound listener follow the model; a map change the world asks for is
// made here, else the camera steps.
uint32_t follow_backdrop(uint8_t* rdram, recomp_context* ctx, uint32_t instance, uint32_t list) {
    StackFrame frame(ctx, 3 * camera_buffer + 8);
    const uint32_t eye = frame.base(), target = eye + camera_buffer, up = target + camera_buffer;
    const uint32_t cursor = up + camera_buffer;
    abi::call(ModelGetCameraVectors, rdram, ctx, instance, eye, target, up);
    abi::call_at(rdram, ctx, fn::PlaceViewInCell, {mem::camera_record, mem::camera_rig, eye, target});
    if (abi::call_at(rdram, ctx, fn::CheckMapHeap, {}) != 0) {
        abi::call_at(rdram, ctx, fn::FlushMapMemory, {});
        mem_u32(rdram, mem::section_grid_heap_short) = 1;
        abi::call_at(rdram, ctx, fn::LoadMapSection,
                {static_cast<uint32_t>(static_cast<int32_t>(mem_s16(rdram, mem::section_grid_centre_x))),
                 static_cast<uint32_t>(static_cast<int32_t>(mem_s16(rdram, mem::section_grid_centre_z))), 1});
        return list;
    }
    // The camera step takes the display-list word by address.
    mem_u32(rdram, cursor) = list;
    abi::call_at(rdram, ctx, fn::UpdateFieldView, {cursor, elapsed_s16(rdram), 0});
    return mem_u32(rdram, cursor);
}

}  // namespace

GAME_FUNC(events::TitleModeStep) {
    const uint32_t pdl = abi::a0(ctx);
    uint32_t list = mem_u32(rdram, pdl);
    uint32_t next = mem_u8(rdram, mem::game_mode);
    if (mem_u8(rdram, mem::title_setup_due) == 1) {
        abi::call(events::TitleScreenSetup, rdram, ctx);
        mem_u8(rdram, mem::title_setup_due) = 0;
    }
    abi::call(TitleReadInput, rdram, ctx);
    list = abi::call_at(rdram, ctx, fn::UpdateSky, {list, elapsed_s16(rdram)});
    list = call_game(rdram, ctx, FillRect, {list, 0, 0, screen_width, screen_height});
    if (mem_u16(rdram, mem::entry_world_kind) == 2) {
        StackFrame frame(ctx, 16);
        for (uint32_t k = 0; k < 16; k += 4) mem_u32(rdram, frame.base() + k) = 0;
        abi::call_at(rdram, ctx, fn::StoreClockRecord, {mem_u32(rdram, mem::clock_record), frame.base()});
    }

    const uint8_t choice = mem_u8(rdram, mem::title_choice);
    if (choice == choice_none || (choice == choice_cinematic && fade_now(rdram) > 0.0f) ||
        (choice == choice_field && fading(rdram))) {
        list = abi::call(TitleBackdropStep, rdram, ctx, list);
        if (mem_u8(rdram, mem::backdrop_fading) == 1) mem_u32(rdram, mem::fade) = mem_u32(rdram, mem::title_text_fade);
        const uint32_t width = abi::call(GetScreenWidth, rdram, ctx), height = abi::call(GetScreenHeight, rdram, ctx);
        list = abi::call(BeginImageDrawing, rdram, ctx, list, image_mode_full, width, height);
        const uint32_t passes = to_unsigned(elapsed_frames(rdram), volume_bound);
        for (uint32_t i = 0; i < passes; i++) abi::call(WidgetListUpdate, rdram, ctx, windows_of(rdram), 1);
        list = call_game(rdram, ctx, WidgetListRender, {windows_of(rdram), list, 0, 0, screen_width, screen_height});
        list = abi::call_at(rdram, ctx, fn::ReturnArg0, {list, 1});
    }

    if (choice == choice_cinematic && fade_now(rdram) == 0.0f) {
        mem_u8(rdram, mem::title_leave_due) = 1;
        next = cinematic_mode;
        abi::call(StartCinematic, rdram, ctx, 0, 1, 1);
    } else if (choice == choice_field && !fading(rdram)) {
        mem_u8(rdram, mem::title_leave_due) = 1;
        next = field_mode;
    }

    if (mem_u32(rdram, mem::title_sound_item) != 0) {
        const float v = ld(rdram, mem::ambient_volume) * ld(rdram, mem::title_volume_factor);
        abi::call(SetSoundVolume, rdram, ctx, mem_u8(rdram, mem::title_sound_voice), mem_u32(rdram, mem::title_sound_handle),
                  to_unsigned(v, volume_bound) & 0xFF);
    }
    call_game(rdram, ctx, sprintf, {mem::text_buffer, mem::title_status_text});

    {
        StackFrame frame(ctx, 16);
        uint32_t point = frame.base();
        for (uint32_t k = 0; k < 12; k += 4) mem_u32(rdram, point + k) = 0;
        if (const uint32_t actor = mem_u32(rdram, mem::field_state); actor != 0) point = actor + mem::actor::position;
        abi::call(UpdateSoundSources, rdram, ctx, mem::sound_manager, point, 1);
    }

    if (mem_u8(rdram, mem::title_leave_due) == 1) {
        abi::call(TitleScreenLeave, rdram, ctx);
        mem_u8(rdram, mem::title_leave_due) = 0;
        mem_u8(rdram, mem::title_setup_due) = 1;
    }
    mem_u32(rdram, pdl) = list;
    abi::ret(ctx, next);
}

GAME_FUNC(events::TitleScreenSetup) {
    abi::call(FlushControllerInput, rdram, ctx, 0);
    mem_u8(rdram, mem::backdrop_fading) = 0;
    st(rdram, mem::ticks, 0.0f);
    mem_u8(rdram, mem::title_choice) = choice_none;
    if (mem_u32(rdram, mem::title_screen_word) == 0) {
        const uint32_t menu = abi::call(operator_new, rdram, ctx, mem::title_screen::size);
        abi::call_at(rdram, ctx, fn::func_800427B0, {menu});
        mem_u32(rdram, mem::title_screen_word) = menu;
        abi::call(WidgetListAppend, rdram, ctx, windows_of(rdram), menu);
    }
    abi::call(TitleStartBackdropView, rdram, ctx);
}

// A choice made while another screen has set the shared choice callback goes to that
// callback instead.
GAME_FUNC(TitleReadInput) {
    StackFrame frame(ctx, 8);
    uint32_t n = 0;
    while (abi::call(GetControllerEvent, rdram, ctx, frame.base(), 0) != 0) {
        n++;
        const uint32_t event = mem_u32(rdram, frame.base());
        if (abi::call(WidgetListSendInput, rdram, ctx, windows_of(rdram), event) == 0) continue;
        if (const uint32_t callback = mem_u32(rdram, mem::close_handler); callback != 0) {
            abi::call_at(rdram, ctx, callback, {});
            continue;
        }
        const uint32_t menu = mem_u32(rdram, mem::title_screen_word);
        if (menu == 0) continue;
        switch (chosen_kind(rdram, menu)) {
            case kind_cinematic:
                start_title_fade(rdram, fade_mode_out, mem::title_cinematic_speed);
                mem_u8(rdram, mem::title_choice) = choice_cinematic;
                break;
            case kind_field:
                start_title_fade(rdram, fade_mode_out, mem::title_field_speed);
                mem_u8(rdram, mem::title_choice) = choice_field;
                break;
            case kind_menu_action: abi::call_at(rdram, ctx, fn::func_800439A8, {menu}); break;
            default: break;
        }
    }
    st(rdram, mem::ticks, static_cast<float>(n));
}

GAME_FUNC(TitleBackdropStep) {
    const uint32_t list = abi::a0(ctx);
    const uint32_t instance = mem_u32(rdram, mem::backdrop_instance);
    if (instance == 0) {
        // The next view waits until the free queue (its count at 0x800D9EB0) is empty.
        if (mem_u16(rdram, mem::cinematic_hold) == 0 && fade_now(rdram) == 0.0f) {
            abi::call(TitleStartBackdropView, rdram, ctx);
            start_title_fade(rdram, fade_mode_in, mem::backdrop_next_speed);
        }
        return abi::ret(ctx, list);
    }
    abi::call(ModelSetAnimationSpeed, rdram, ctx, instance, elapsed_s16(rdram));
    abi::call(UpdateModelAnimation, rdram, ctx, instance);
    const uint32_t item = mem_u32(rdram, mem::backdrop_item);
    const int32_t frames = static_cast<int32_t>(mem_u32(rdram, mem_u32(rdram, item + mem::animation_record::header) + mem::animation_header::length));
    const double left = static_cast<double>(frames) - ld64(rdram, mem::backdrop_end_frames) -
                        static_cast<double>(elapsed_frames(rdram));
    const double level = static_cast<double>(fade_now(rdram));
    if (mem_u8(rdram, mem::backdrop_fading) == 0 && left <= static_cast<double>(mem_u16(rdram, instance + mem::model_instance::frame)) &&
        level == ld64(rdram, mem::backdrop_fade_from)) {
        // The view is near its end: fade out before the next one.
        mem_u8(rdram, mem::backdrop_fading) = 1;
        start_title_fade(rdram, fade_mode_out, mem::backdrop_fade_speed);
    } else if (!fading(rdram) && fade_now(rdram) == 0.0f) {
        abi::call(TitleStopBackdrop, rdram, ctx);
        return abi::ret(ctx, list);
    }
    const uint32_t out = follow_backdrop(rdram, ctx, instance, list);
    if (!fading(rdram) && fade_now(rdram) == ld(rdram, mem::backdrop_faded_in)) mem_u8(rdram, mem::backdrop_fading) = 0;
    abi::ret(ctx, out);
}

// With the u16 at 0x800D7EA4 clear (the smaller memory), view 4 is passed over.
GAME_FUNC(TitleStartBackdropView) {
    uint32_t view = mem_u16(rdram, mem::backdrop_view);
    if (mem_u8(rdram, mem::backdrop_fading) == 1) {
        view = (view + 1) % view_count;
        if (view == view_large_only && mem_u16(rdram, mem::streaming_hold) == 0) view = view_instead;
        mem_u16(rdram, mem::backdrop_view) = static_cast<uint16_t>(view);
    }
    const uint32_t entry = mem::backdrop_views + mem::backdrop_view_entry::size * view;
    place_view(rdram, entry);
    abi::call_at(rdram, ctx, fn::EnterWorld, {2, 0});
    st(rdram, mem::fade_level, 0.0f);
    start_title_fade(rdram, fade_mode_in, mem::title_view_fade_speed);
    const uint32_t item = abi::call(LoadBundleItemPlain, rdram, ctx, mem_u32(rdram, entry + mem::backdrop_view_entry::item));
    mem_u32(rdram, mem::backdrop_item) = item;
    const uint32_t instance =
        abi::call(CreateModelInstance, rdram, ctx, mem_u32(rdram, mem_u32(rdram, item + mem::animation_record::header)));
    mem_u32(rdram, mem::backdrop_instance) = instance;
    abi::call(LinkModelInstance, rdram, ctx, instance, item);
    abi::call(ModelSetFlag10, rdram, ctx, instance);
}

GAME_FUNC(TitleStopBackdrop) {
    abi::call_at(rdram, ctx, fn::LeaveWorld, {0});
    abi::call(events::StopAllSounds, rdram, ctx, mem::sound_manager, 1);
    abi::call(UnlinkModelInstance, rdram, ctx, mem_u32(rdram, mem::backdrop_item));
    abi::call(QueueFree, rdram, ctx, mem::far_cells_free_queue, mem::backdrop_instance, free_kind_instance, 0);
    abi::call(QueueFree, rdram, ctx, mem::far_cells_free_queue, mem::backdrop_item, free_kind_model, 0);
}

// Leaving by an entry of kind 7 keeps a place offset for the world; any other way clears it
// and forgets the block the party stood in.
GAME_FUNC(TitleScreenLeave) {
    uint32_t kind = kind_field;
    if (const uint32_t menu = mem_u32(rdram, mem::title_screen_word); menu != 0) {
        kind = chosen_kind(rdram, menu);
        abi::call(WidgetListRemove, rdram, ctx, windows_of(rdram), menu);
        abi::call(QueueFree, rdram, ctx, mem::far_cells_free_queue, mem::title_screen_word, free_kind_window, 0);
        mem_u32(rdram, mem::title_screen_word) = 0;
    }
    abi::call(TitleStopBackdrop, rdram, ctx);
    mem_u16(rdram, mem::section_grid_map_id) = 0;
    mem_u16(rdram, mem::section_grid_map_id_3) = 0;
    if (kind == kind_keep_origin) {
        mem_u16(rdram, mem::map_id_2) = keep_origin_extra;
    } else {
        mem_u16(rdram, mem::map_id_2) = 0;
        mem_u16(rdram, mem::party_block_none) = 0xFFFF;
    }
    mem_u32(rdram, mem::leave_sound) = leave_sound_value;
    mem_u32(rdram, mem::leave_level) = mem_u32(rdram, mem::leave_level_value);
    abi::call(StopSoundSlot, rdram, ctx, mem_u32(rdram, mem::title_sound_slot), mem_u32(rdram, mem::title_sound_handle));
    abi::call(QueueFree, rdram, ctx, mem::far_cells_free_queue, mem::title_sound_item, free_kind_sound, 0);
}

}  // namespace game
