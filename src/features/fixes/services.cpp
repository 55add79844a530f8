// The settings and input the fixes read, and the installer of their hook slots.
#include "fixes/fixes.h"
#include "fixes/local.h"
#include "combat_screens/hooks.h"
#include "controller/hooks.h"
#include "events/hooks.h"
#include "frame/hooks.h"
#include "hud/hooks.h"
#include "maps/hooks.h"
#include "objects/hooks.h"
#include "screens/hooks.h"
#include "video/hooks.h"
#include "widgets/hooks.h"
#include "world/hooks.h"

namespace morva {
namespace {
// Holds the one set of callbacks through which the fixes reach settings, input and drawing, and
// connects the fix functions to the game's hook slots. set_fixes_services fills it, and the fixes
// then read it through fixes_services and fixes_settings whenever a hook runs. Installing and
// resetting are separate: reset_fixes clears what the fixes remember between calls and leaves both
// the callbacks and the hooks in place.
FixesServices g_services;
}  // namespace

// Replaces the whole set by copy, so a callback left empty in the new one is gone even if the old
// one had it. Users test a callback before calling it.
void set_fixes_services(const FixesServices& services) { g_services = services; }
// Refers to the shared object itself, so a reference kept across set_fixes_services shows the new
// callbacks.
const FixesServices& fixes_services() { return g_services; }
// Asks the callback again on each call, so a changed setting takes effect at the next hook. Code
// that needs one consistent view should keep the returned copy, as morva_title_branding does.
// Before a callback is set, the defaults apply.
FixesSettings fixes_settings() { return g_services.settings ? g_services.settings() : FixesSettings{}; }

// A new fix that keeps state between calls needs its reset added here, or that state survives into
// the next run.
void reset_fixes() {
    fixes::reset_pace();
    fixes::reset_camera();
    fixes::reset_distance();
    fixes::reset_far_cells();
    fixes::reset_models();
    fixes::reset_dialogue();
    fixes::reset_popups();
    fixes::reset_edges();
    // Also discards a table given to set_known_portraits, which has to be called again afterwards.
    fixes::reset_portraits();
    fixes::reset_frames();
    fixes::reset_items();
    // The horizon row becomes 0xFFFFFFFF again, and the call counts behind the log and the storm
    // start over.
    fixes::reset_sky();
    fixes::reset_notes();
    // Drops a clip still waiting for morva_page_clip, which then returns the list's end unchanged.
    fixes::reset_screens();
}

// Installs the hooks whatever the settings are. Functions such as morva_portrait_edges_begin and
// morva_intro_skip_mark look at their setting when called, so switching a fix on or off needs no
// new installation.
void install_fixes_hooks() {
    game::hooks::set(game::hooks::video::memory_size, morva_ram_size);
    game::hooks::set(game::hooks::controller::input_begin, morva_note_event_channel);
    game::hooks::set(game::hooks::controller::input_end, morva_repeat_controller_event);
    game::hooks::set(game::hooks::widgets::morva_field_popups, morva_field_popups);
    game::hooks::set(game::hooks::objects::morva_camera_position, morva_camera_position);
    game::hooks::set(game::hooks::objects::morva_camera_wall, morva_camera_wall);
    game::hooks::set(game::hooks::world::morva_camera_limits, morva_camera_limits);
    game::hooks::set(game::hooks::world::morva_camera_lift, morva_camera_lift);
    game::hooks::set(game::hooks::combat_screens::morva_combat_pace, morva_combat_pace);
    game::hooks::set(game::hooks::combat_screens::morva_note_stick_vector, morva_note_stick_vector);
    game::hooks::set(game::hooks::combat_screens::morva_stick_scale, morva_stick_scale);
    game::hooks::set(game::hooks::combat_screens::morva_flags_fix, morva_flags_fix);
    game::hooks::set(game::hooks::events::morva_refpoint_fallback, morva_refpoint_fallback);
    game::hooks::set(game::hooks::events::morva_dialogue_walk_fallback, morva_dialogue_walk_fallback);
    game::hooks::set(game::hooks::events::morva_journal_dump, morva_journal_dump);
    game::hooks::set(game::hooks::world::morva_flush_far_props, morva_flush_far_props);
    game::hooks::set(game::hooks::world::morva_recentre, morva_recentre);
    game::hooks::set(game::hooks::world::morva_far_props, morva_far_props);
    game::hooks::set(game::hooks::world::morva_actor_distance, morva_actor_distance);
    game::hooks::set(game::hooks::world::morva_actor_fade, morva_actor_fade);
    game::hooks::set(game::hooks::world::morva_prop_lod_distance, morva_prop_lod_distance);
    game::hooks::set(game::hooks::world::morva_prop_list, morva_prop_list);
    game::hooks::set(game::hooks::world::morva_translucent_list_full, morva_translucent_list_full);
    game::hooks::set(game::hooks::world::morva_anim_frame_one, morva_anim_frame_one);
    game::hooks::set(game::hooks::world::morva_anim_sound_keys, morva_anim_sound_keys);
    game::hooks::set(game::hooks::video::display_list_size, morva_display_list_size);
    game::hooks::set(game::hooks::frame::command_limit, morva_display_list_limit);
    game::hooks::set(game::hooks::widgets::morva_ui_palette_color, morva_ui_palette_color);
    game::hooks::set(game::hooks::hud::morva_hud_edges_begin, morva_hud_edges_begin);
    game::hooks::set(game::hooks::hud::morva_hud_edges_end, morva_hud_edges_end);
    game::hooks::set(game::hooks::combat_screens::morva_frame_edges_begin, morva_frame_edges_begin);
    game::hooks::set(game::hooks::combat_screens::morva_combat_frames, morva_combat_frames);
    game::hooks::set(game::hooks::combat_screens::morva_combat_edges_begin, morva_combat_edges_begin);
    game::hooks::set(game::hooks::combat_screens::morva_combat_edges_end, morva_combat_edges_end);
    game::hooks::set(game::hooks::combat_screens::morva_bar_edges_begin, morva_bar_edges_begin);
    game::hooks::set(game::hooks::combat_screens::morva_bar_edges_end, morva_bar_edges_end);
    game::hooks::set(game::hooks::combat_screens::morva_combat_panels_shift, morva_combat_panels_shift);
    game::hooks::set(game::hooks::combat_screens::morva_combat_panels_unshift, morva_combat_panels_unshift);
    game::hooks::set(game::hooks::combat_screens::morva_redrawn_combat_bars, morva_redrawn_combat_bars);
    game::hooks::set(game::hooks::world::morva_view_cone_a, morva_view_cone_a);
    game::hooks::set(game::hooks::world::morva_view_cone_b, morva_view_cone_b);
    game::hooks::set(game::hooks::world::morva_view_cone_c, morva_view_cone_c);
    // Runs before the game's own fill and hands it changed registers and stack words, so it must
    // sit in a slot where those are still to be used.
    game::hooks::set(game::hooks::world::morva_sky_fill, morva_sky_fill);
    game::hooks::set(game::hooks::world::morva_storm, morva_storm);
    game::hooks::set(game::hooks::combat_screens::morva_note_combat_menu, morva_note_combat_menu);
    game::hooks::set(game::hooks::combat_screens::morva_combat_menu_hint, morva_combat_menu_hint);
    game::hooks::set(game::hooks::hud::morva_menu_view_range, morva_menu_view_range);
    // The slot passes a context that morva_wide_span does not take; the lambda drops it.
    game::hooks::set(game::hooks::hud::morva_wide_span, [](uint8_t* rdram, recomp_context*, uint32_t record) { morva_wide_span(rdram, record); });
    // The slot and the function have different names here, so a search for the slot's name will
    // not find the function. The same holds for the title, merchant and minimap slots below.
    game::hooks::set(game::hooks::screens::morva_skill_icon, morva_item_row_icon);
    game::hooks::set(game::hooks::screens::morva_menu_rows_fix, morva_menu_rows_fix);
    game::hooks::set(game::hooks::screens::morva_dialogue_band_cover, morva_dialogue_band_cover);
    game::hooks::set(game::hooks::combat_screens::morva_note_combat_item_tint, morva_note_combat_item_tint);
    game::hooks::set(game::hooks::hud::morva_note_item_picture, morva_note_item_picture);
    game::hooks::set(game::hooks::hud::morva_note_item_tint, morva_note_item_tint);
    // These three work as a set through one flag. Without the begin, the shift and the end do
    // nothing; without the end, the flag stays set and the shift goes on moving what it is given.
    game::hooks::set(game::hooks::hud::morva_portrait_edges_begin, morva_portrait_edges_begin);
    game::hooks::set(game::hooks::hud::morva_portrait_edges_end, morva_portrait_edges_end);
    game::hooks::set(game::hooks::hud::morva_portrait_edges_shift, morva_portrait_edges_shift);
    game::hooks::set(game::hooks::world::morva_intro_skip_mark, morva_intro_skip_mark);
    game::hooks::set(game::hooks::screens::morva_title_back, morva_menu_back);
    game::hooks::set(game::hooks::screens::morva_note_merchant_screen, morva_note_screen_widget);
    // Does nothing until the renderer callback is supplied, so it may be installed before the
    // services are set.
    game::hooks::set(game::hooks::hud::morva_mark_menu_frame, morva_mark_menu_frame);
    game::hooks::set(game::hooks::maps::morva_minimap_begin, morva_map_edges_begin);
    game::hooks::set(game::hooks::maps::morva_minimap_end, morva_map_edges_end);
}

}  // namespace morva
