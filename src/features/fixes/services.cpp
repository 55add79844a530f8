// The settings and input the fixes read, and the installer of their hook slots.
#include "diagnostics/diagnostics.h"
#include "fixes/fixes.h"
#include "fixes/local.h"
#include "hooks/hooks.h"

namespace morva {
namespace {
FixesServices g_services;
}  // namespace

void set_fixes_services(const FixesServices& services) { g_services = services; }
const FixesServices& fixes_services() { return g_services; }
FixesSettings fixes_settings() { return g_services.settings ? g_services.settings() : FixesSettings{}; }

void reset_fixes() {
    fixes::reset_pace();
    fixes::reset_camera();
    fixes::reset_distance();
    fixes::reset_far_cells();
    fixes::reset_models();
    fixes::reset_dialogue();
    fixes::reset_popups();
    fixes::reset_edges();
    fixes::reset_portraits();
    fixes::reset_frames();
    fixes::reset_items();
    fixes::reset_sky();
    fixes::reset_notes();
    fixes::reset_screens();
}

void install_fixes_hooks() {
    game::hooks::Hooks h = game::hooks::get();
    h.memory_size = morva_ram_size;
    h.input_begin = morva_note_event_channel;
    h.input_end = morva_repeat_controller_event;
    h.morva_field_popups = morva_field_popups;
    h.morva_camera_position = morva_camera_position;
    h.morva_camera_wall = morva_camera_wall;
    h.morva_camera_limits = morva_camera_limits;
    h.morva_camera_lift = morva_camera_lift;
    h.morva_combat_pace = morva_combat_pace;
    h.morva_note_stick_vector = morva_note_stick_vector;
    h.morva_stick_scale = morva_stick_scale;
    h.morva_flags_fix = morva_flags_fix;
    h.morva_refpoint_fallback = morva_refpoint_fallback;
    h.morva_dialogue_walk_fallback = morva_dialogue_walk_fallback;
    h.morva_journal_dump = morva_journal_dump;
    h.morva_flush_far_props = morva_flush_far_props;
    h.morva_recentre = morva_recentre;
    h.morva_far_props = morva_far_props;
    h.morva_actor_distance = morva_actor_distance;
    h.morva_actor_fade = morva_actor_fade;
    h.morva_prop_lod_distance = morva_prop_lod_distance;
    h.morva_prop_list = morva_prop_list;
    h.morva_translucent_list_full = morva_translucent_list_full;
    h.morva_anim_frame_one = morva_anim_frame_one;
    h.morva_anim_sound_keys = morva_anim_sound_keys;
    h.display_list_size = morva_display_list_size;
    h.command_limit = morva_display_list_limit;
    h.morva_ui_palette_color = morva_ui_palette_color;
    h.morva_hud_edges_begin = morva_hud_edges_begin;
    h.morva_hud_edges_end = morva_hud_edges_end;
    h.morva_frame_edges_begin = morva_frame_edges_begin;
    h.morva_combat_frames = morva_combat_frames;
    h.morva_combat_edges_begin = morva_combat_edges_begin;
    h.morva_combat_edges_end = morva_combat_edges_end;
    h.morva_bar_edges_begin = morva_bar_edges_begin;
    h.morva_bar_edges_end = morva_bar_edges_end;
    h.morva_combat_panels_shift = morva_combat_panels_shift;
    h.morva_combat_panels_unshift = morva_combat_panels_unshift;
    h.morva_redrawn_combat_bars = morva_redrawn_combat_bars;
    h.morva_view_cone_a = morva_view_cone_a;
    h.morva_view_cone_b = morva_view_cone_b;
    h.morva_view_cone_c = morva_view_cone_c;
    h.morva_sky_fill = morva_sky_fill;
    h.morva_storm = morva_storm;
    h.morva_note_combat_menu = morva_note_combat_menu;
    h.morva_combat_menu_hint = morva_combat_menu_hint;
    h.morva_menu_view_range = morva_menu_view_range;
    h.morva_wide_span = [](uint8_t* rdram, recomp_context*, uint32_t record) { morva_wide_span(rdram, record); };
    h.morva_skill_icon = morva_item_row_icon;
    h.morva_menu_rows_fix = morva_menu_rows_fix;
    h.morva_dialogue_band_cover = morva_dialogue_band_cover;
    h.morva_note_combat_item_tint = morva_note_combat_item_tint;
    h.morva_note_item_picture = morva_note_item_picture;
    h.morva_note_item_tint = morva_note_item_tint;
    h.morva_portrait_edges_begin = morva_portrait_edges_begin;
    h.morva_portrait_edges_end = morva_portrait_edges_end;
    h.morva_portrait_edges_shift = morva_portrait_edges_shift;
    h.morva_intro_skip_mark = morva_intro_skip_mark;
    h.morva_title_back = morva_menu_back;
    h.morva_note_merchant_screen = morva_note_screen_widget;
    h.morva_mark_menu_frame = morva_mark_menu_frame;
    h.morva_minimap_begin = morva_map_edges_begin;
    h.morva_minimap_end = morva_map_edges_end;
    game::hooks::set(h);
}

}  // namespace morva
