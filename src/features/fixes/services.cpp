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
    game::hooks::set(h);
}

}  // namespace morva
