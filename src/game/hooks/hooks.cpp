#include "hooks/hooks.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include "consoleos/threads.h"
#include "libs/math/math.h"
#include "objects/objects.h"
#include "recomp/memory.h"
#include "recomp/run_state.h"

namespace game::hooks {
namespace {

uint32_t own_memory_size(uint32_t size) { return size; }
uint32_t own_display_list_size(uint32_t size) { return size; }
uint32_t own_command_limit(uint32_t, uint32_t limit) { return limit; }
uint32_t own_frame_overlay(uint8_t* rdram, recomp_context*, uint32_t cursor) { return end_display_list(rdram, cursor); }
// Sleeps until the run ends, then ends the thread the entry ran on.
void own_end_wait(uint8_t*) {
    while (!recomp::exit_requested()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    throw consoleos::thread_terminated();
}
void own_input_begin(uint8_t*, uint32_t) {}
uint32_t own_input_end(uint8_t*, uint32_t, uint32_t result) { return result; }
void own_font_sheet_added(uint8_t*, uint32_t, uint64_t) {}
uint32_t own_image_widget_draw(uint8_t*, recomp_context*) { return 0; }
void own_ui_palette_color(uint8_t* rdram, uint32_t index, uint32_t red, uint32_t green, uint32_t blue) {
    const uint32_t entry = 0x800E4B2Cu + 3u * (index & 0xFFu);
    recomp::mem_u8(rdram, red) = recomp::mem_u8(rdram, entry);
    recomp::mem_u8(rdram, green) = recomp::mem_u8(rdram, entry + 1);
    recomp::mem_u8(rdram, blue) = recomp::mem_u8(rdram, entry + 2);
}
void own_field_popups(uint8_t*, recomp_context*) {}
uint32_t own_list_highlight(uint8_t*, recomp_context*) { return 0; }
uint32_t own_list_entry_in_tab(uint8_t*, recomp_context*) { return 0; }
void own_list_hover(uint8_t*, recomp_context*) {}
void own_potion_brewed(uint8_t*, recomp_context*) {}
uint32_t own_sound_test(uint32_t id) { return id; }
void own_intro_skip_mark(uint8_t*) {}
void own_battle_log(uint8_t*, recomp_context*) {}
void own_party_hit(uint8_t*, recomp_context*) {}

void own_fair_chart(uint8_t*, recomp_context*) {}
uint32_t own_fair_chart_query(uint8_t*, recomp_context*) { return 0; }

// The lines each fallback logs: the first 20 of a run.
constexpr int kFallbackLines = 20;
void log_fallback(int& written, const char* line) {
    if (written >= kFallbackLines) return;
    written++;
    std::fputs(line, stdout);
    std::fflush(stdout);
}

void own_refpoint_fallback(uint8_t* rdram, recomp_context* ctx) {
    static int written = 0;
    if (static_cast<uint32_t>(ctx->gpr[reg::v0]) != 0) return;
    for (uint32_t off = 0; off < refpoint_substitute_size; off += 4) recomp::mem_u32(rdram, refpoint_substitute + off) = 0;
    const uint32_t actor = recomp::mem_u32(rdram, 0x800D8130);
    if (actor != 0)
        for (uint32_t k = 0; k < 12; k += 4)
            recomp::mem_u32(rdram, refpoint_substitute + k) = recomp::mem_u32(rdram, actor + 0x68 + k);
    recomp::set_gpr32(ctx, reg::v0, refpoint_substitute);
    log_fallback(written, "Dialogue: a point the map doesn't have is looked up: the party's own place stands in\n");
}

uint32_t own_dialogue_walk_fallback(uint8_t*, recomp_context* ctx) {
    static int written = 0;
    if (static_cast<uint32_t>(ctx->gpr[reg::s3]) != 0) return 0;
    const uint32_t actor = static_cast<uint32_t>(ctx->gpr[reg::s5]);
    log_fallback(written, actor != 0 ? "Dialogue: a walk to a point the map doesn't have (the actor stays where it is)\n"
                                     : "Dialogue: a walk to a point the map doesn't have (no actor either: skipped)\n");
    if (actor == 0) return 1;
    recomp::set_gpr32(ctx, reg::s3, actor + 0x68);
    return 0;
}

void own_camera_position(uint8_t* rdram, recomp_context* ctx) {
    using namespace objects;
    const uint32_t camera = static_cast<uint32_t>(ctx->gpr[reg::a0]), out = static_cast<uint32_t>(ctx->gpr[reg::a1]),
                   facing = static_cast<uint32_t>(ctx->gpr[reg::a2]);
    const auto f = [rdram](uint32_t a) { return recomp::load_f32(rdram, a); };
    const float factor = f(eye_goal_angle_factor), distance = f(camera + cam_distance);
    const float yaw = f(camera + cam_yaw) * factor;
    const float c = call_float_fn(rdram, ctx, cosf, yaw), s = call_float_fn(rdram, ctx, sinf, yaw);
    const float fx = f(facing), fz = f(facing + 8);
    const float gx = c * fx + s * fz, gz = c * fz - s * fx;
    const float rise =
        call_float_fn(rdram, ctx, sinf, factor * (f(eye_goal_angle_offset) - f(camera + cam_height)));
    recomp::store_f32(rdram, out, gx * distance + f(camera + cam_look_at));
    recomp::store_f32(rdram, out + 4, rise * distance + f(camera + cam_look_at + 4));
    recomp::store_f32(rdram, out + 8, gz * distance + f(camera + cam_look_at + 8));
}
void own_camera_wall(uint8_t*, recomp_context*) {}
void own_flush_far_props(uint8_t*, recomp_context*) {}
void own_combat_round(int32_t) {}
void own_turn_order_regroup(uint8_t*, recomp_context*) {}
void own_actor_distance(uint8_t*, uint32_t) {}
int32_t own_walk_speed(uint8_t*, uint32_t, int32_t ticks) { return ticks; }
uint32_t own_anim_frame_one(uint8_t*, uint32_t, uint32_t frame) { return frame; }
void own_anim_sound_keys(uint8_t*, recomp_context*, uint32_t, uint32_t) {}
void own_combat_move(uint8_t*, recomp_context*, uint32_t, uint32_t, double&) {}
void own_combat_pace(uint8_t*, recomp_context*) {}
void own_note_stick_vector(uint8_t*, recomp_context*) {}
uint32_t own_stick_scale(uint8_t*, recomp_context* ctx) { return static_cast<uint32_t>(ctx->gpr[reg::a1]); }
void own_flags_fix(uint8_t*, recomp_context*) {}
uint32_t own_load_game(uint8_t*, recomp_context*) { return 0; }
void own_save_picture(uint8_t*, recomp_context*) {}
void own_journal_dump(uint8_t*, recomp_context*) {}
void own_storm(uint8_t*, recomp_context*) {}
void own_sky_fill(uint8_t*, recomp_context*) {}
void own_save_check(uint8_t*, recomp_context*) {}
void own_camera_limits(uint8_t*, recomp_context*) {}
// An eye on its aim leaves the view without a direction: lift it off before the view is set.
void own_camera_lift(uint8_t* rdram, recomp_context* ctx) {
    const uint32_t rig = static_cast<uint32_t>(ctx->gpr[reg::a1]);
    const auto f = [rdram](uint32_t a) { return recomp::load_f32(rdram, a); };
    const float dx = f(rig) - f(rig + 12), dy = f(rig + 4) - f(rig + 16), dz = f(rig + 8) - f(rig + 20);
    if (dx * dx + dy * dy + dz * dz >= 0.0036f) return;
    recomp::store_f32(rdram, rig + 4, f(rig + 16) + 0.5f);
    std::fputs("Camera: the eye sat on its aim and was lifted off it\n", stdout);
    std::fflush(stdout);
}
void own_fair_container(uint8_t*, recomp_context*) {}
void own_sense_aura(uint8_t*, recomp_context*) {}
uint32_t own_frame_edges_begin(uint8_t*, recomp_context*, uint32_t, uint32_t cursor) { return cursor; }
uint32_t own_hud_edges_begin(uint8_t*, recomp_context*, uint32_t cursor, uint32_t) { return cursor; }
uint32_t own_party_roster(uint8_t*, recomp_context*) { return 0; }
uint32_t own_title_hook(uint8_t*, recomp_context*) { return 0; }
uint32_t own_combat_cursor(uint8_t*, recomp_context*, uint32_t cursor) { return cursor; }
uint32_t own_bar_edges_begin(uint8_t*, recomp_context*, uint32_t cursor, int32_t) { return cursor; }
void own_combat_panels(uint8_t*, recomp_context*) {}
uint32_t own_redrawn_combat_bars(uint8_t*, recomp_context*) { return 0; }
void own_view_cone(uint8_t*, recomp_context*) {}
void own_prop_list(uint8_t*, recomp_context*) {}
void own_prop_lod_distance(uint8_t*, recomp_context*) {}
uint32_t own_far_props(uint8_t*, recomp_context*, uint32_t far_bits) { return far_bits; }
void own_recentre(uint8_t*, recomp_context*) {}
// The list's entries end where the leader's trail begins: a 33rd would overwrite it.
uint32_t own_translucent_list_full(uint8_t* rdram, recomp_context*) {
    return recomp::mem_u16(rdram, translucent_count) >= translucent_most ? 1 : 0;
}
void own_fair_fight(uint8_t*, recomp_context*) {}
uint32_t own_fair_heal(uint8_t*, recomp_context*) { return 0; }
void own_fair_rest(uint8_t*, recomp_context*) {}
void own_fair_price(uint8_t*, recomp_context*) {}
void own_combat_close_count(uint8_t*, recomp_context*) {}
void own_note_combat_menu(uint8_t*, uint32_t, uint32_t) {}
void own_combat_menu_hint(uint8_t*, recomp_context*) {}
void own_note_combat_item_tint(uint8_t*, recomp_context*) {}
uint32_t own_edges_cursor(uint8_t*, uint32_t cursor) { return cursor; }
void own_edges_shift(uint8_t*, recomp_context*) {}
void own_note_item_picture(uint8_t*, recomp_context*) {}
void own_character_screen_hook(uint8_t*, recomp_context*) {}
void own_menu_list_hook(uint8_t*, recomp_context*) {}
uint32_t own_menu_choose(uint8_t*, recomp_context*) { return 0; }
void own_menu_view_range(uint8_t*, recomp_context*) {}
void own_wide_span(uint8_t* rdram, recomp_context*, uint32_t record) {
    recomp::mem_u16(rdram, record + 0x18) = 0;
    recomp::mem_u16(rdram, record + 0x1A) = 320;
}
void own_status_panel_place(uint8_t*, recomp_context*) {}
void own_status_panel_draw(uint8_t*, recomp_context* ctx) { ctx->gpr[reg::v0] = ctx->gpr[reg::a1]; }
void own_map_pieces_tint(uint8_t*, recomp_context*) {}
void own_minimap_begin(uint8_t*, recomp_context*) {}

constexpr Hooks kOwn{own_memory_size,      own_display_list_size,  own_command_limit,
                     own_frame_overlay,    own_end_wait,           own_input_begin,
                     own_input_end,        own_font_sheet_added,   own_image_widget_draw,
                     own_ui_palette_color, own_field_popups,       own_camera_position,
                     own_camera_wall, own_list_highlight, own_list_entry_in_tab,
                     own_list_hover,       own_potion_brewed,
                     own_sound_test,
                     own_intro_skip_mark,
                     own_battle_log,
                     own_fair_chart,
                     own_fair_chart_query,
                     own_fair_chart_query,
                     own_refpoint_fallback,
                     own_dialogue_walk_fallback,
                     own_party_hit,
                     own_flush_far_props,
                     own_combat_round,
                     own_turn_order_regroup,
                     own_actor_distance,
                     own_walk_speed,
                     own_walk_speed,
                     own_anim_frame_one,
                     own_anim_sound_keys,
                     own_combat_move,
                     own_combat_pace,
                     own_note_stick_vector,
                     own_stick_scale,
                     own_flags_fix,
                     own_load_game,
                     own_save_picture,
                     own_save_picture,
                     own_journal_dump,
                     own_storm,
                     own_sky_fill,
                     own_save_check,
                     own_camera_limits,
                     own_camera_lift,
                     own_fair_container,
                     own_sense_aura,
                     own_frame_edges_begin,
                     own_combat_cursor,
                     own_combat_cursor,
                     own_combat_cursor,
                     own_combat_panels,
                     own_combat_panels,
                     own_redrawn_combat_bars,
                     own_bar_edges_begin,
                     own_combat_cursor,
                     own_combat_cursor,
                     own_view_cone,
                     own_view_cone,
                     own_view_cone,
                     own_prop_list,
                     own_prop_lod_distance,
                     own_far_props,
                     own_recentre,
                     own_translucent_list_full,
                     own_actor_fade,
                     own_fair_fight,
                     own_fair_heal,
                     own_fair_rest,
                     own_combat_close_count,
                     own_note_combat_menu,
                     own_combat_menu_hint,
                     own_note_combat_item_tint,
                     own_edges_cursor,
                     own_edges_cursor,
                     own_edges_shift,
                     own_hud_edges_begin,
                     own_combat_cursor,
                     own_party_roster,
                     own_title_hook,
                     own_title_hook,
                     own_note_item_picture,
                     own_note_item_picture,
                     own_character_screen_hook,
                     own_character_screen_hook,
                     own_character_screen_hook,
                     own_status_panel_place,
                     own_status_panel_draw,
                     own_character_screen_hook,
                     own_character_screen_hook,
                     own_map_pieces_tint,
                     own_minimap_begin,
                     own_combat_cursor,
                     own_fair_price,
                     own_save_picture,
                     own_load_game,
                     own_menu_list_hook,
                     own_menu_list_hook,
                     own_menu_list_hook,
                     own_menu_list_hook,
                     own_menu_list_hook,
                     own_menu_choose,
                     own_menu_choose,
                     own_menu_view_range,
                     own_wide_span,
                     own_character_screen_hook,
                     own_menu_list_hook,
                     own_menu_list_hook,
                     own_menu_list_hook,
                     own_menu_list_hook,
                     own_menu_list_hook,
                     own_menu_choose,
                     own_menu_choose,
                     own_menu_list_hook};
Hooks g_hooks = kOwn;

template <typename T>
void pick(T& slot, T value, T own) { slot = value ? value : own; }

}  // namespace

// Within the last tenth of the draw distance (at least 2 units) the actor fades out toward the
// edge; elsewhere the default. Never above the actor's own alpha.
uint32_t own_actor_fade(uint8_t* rdram, uint32_t table, uint32_t actor, float distance, uint32_t alpha) {
    const float far = recomp::load_f32(rdram, table + 0x64);
    const float band = std::max(0.1f * far, 2.0f);
    uint32_t a = alpha & 0xFFu;
    if (distance > far - band) a = static_cast<uint32_t>(std::clamp((far - distance) / band * 255.0f, 0.0f, 255.0f));
    return std::min<uint32_t>(a, recomp::mem_u8(rdram, actor + 0x70C));
}

const Hooks& get() { return g_hooks; }

void set(const Hooks& h) {
    pick(g_hooks.memory_size, h.memory_size, kOwn.memory_size);
    pick(g_hooks.display_list_size, h.display_list_size, kOwn.display_list_size);
    pick(g_hooks.command_limit, h.command_limit, kOwn.command_limit);
    pick(g_hooks.frame_overlay, h.frame_overlay, kOwn.frame_overlay);
    pick(g_hooks.end_wait, h.end_wait, kOwn.end_wait);
    pick(g_hooks.input_begin, h.input_begin, kOwn.input_begin);
    pick(g_hooks.input_end, h.input_end, kOwn.input_end);
    pick(g_hooks.hd_text_font_sheet_added, h.hd_text_font_sheet_added, kOwn.hd_text_font_sheet_added);
    pick(g_hooks.morva_image_widget_draw, h.morva_image_widget_draw, kOwn.morva_image_widget_draw);
    pick(g_hooks.morva_ui_palette_color, h.morva_ui_palette_color, kOwn.morva_ui_palette_color);
    pick(g_hooks.morva_field_popups, h.morva_field_popups, kOwn.morva_field_popups);
    pick(g_hooks.morva_camera_position, h.morva_camera_position, kOwn.morva_camera_position);
    pick(g_hooks.morva_camera_wall, h.morva_camera_wall, kOwn.morva_camera_wall);
    pick(g_hooks.morva_list_highlight, h.morva_list_highlight, kOwn.morva_list_highlight);
    pick(g_hooks.morva_list_entry_in_tab, h.morva_list_entry_in_tab, kOwn.morva_list_entry_in_tab);
    pick(g_hooks.morva_list_hover, h.morva_list_hover, kOwn.morva_list_hover);
    pick(g_hooks.morva_ach_potion_brewed, h.morva_ach_potion_brewed, kOwn.morva_ach_potion_brewed);
    pick(g_hooks.morva_sound_test, h.morva_sound_test, kOwn.morva_sound_test);
    pick(g_hooks.morva_intro_skip_mark, h.morva_intro_skip_mark, kOwn.morva_intro_skip_mark);
    pick(g_hooks.morva_battle_log, h.morva_battle_log, kOwn.morva_battle_log);
    pick(g_hooks.morva_fair_chart, h.morva_fair_chart, kOwn.morva_fair_chart);
    pick(g_hooks.morva_fair_container_still_empty, h.morva_fair_container_still_empty,
         kOwn.morva_fair_container_still_empty);
    pick(g_hooks.morva_fair_group_in_chart, h.morva_fair_group_in_chart, kOwn.morva_fair_group_in_chart);
    pick(g_hooks.morva_refpoint_fallback, h.morva_refpoint_fallback, kOwn.morva_refpoint_fallback);
    pick(g_hooks.morva_dialogue_walk_fallback, h.morva_dialogue_walk_fallback, kOwn.morva_dialogue_walk_fallback);
    pick(g_hooks.morva_ach_party_hit, h.morva_ach_party_hit, kOwn.morva_ach_party_hit);
    pick(g_hooks.morva_flush_far_props, h.morva_flush_far_props, kOwn.morva_flush_far_props);
    pick(g_hooks.morva_combat_round, h.morva_combat_round, kOwn.morva_combat_round);
    pick(g_hooks.morva_turn_order_regroup, h.morva_turn_order_regroup, kOwn.morva_turn_order_regroup);
    pick(g_hooks.morva_actor_distance, h.morva_actor_distance, kOwn.morva_actor_distance);
    pick(g_hooks.morva_walk_speed_begin, h.morva_walk_speed_begin, kOwn.morva_walk_speed_begin);
    pick(g_hooks.morva_walk_speed_end, h.morva_walk_speed_end, kOwn.morva_walk_speed_end);
    pick(g_hooks.morva_anim_frame_one, h.morva_anim_frame_one, kOwn.morva_anim_frame_one);
    pick(g_hooks.morva_anim_sound_keys, h.morva_anim_sound_keys, kOwn.morva_anim_sound_keys);
    pick(g_hooks.morva_combat_move, h.morva_combat_move, kOwn.morva_combat_move);
    pick(g_hooks.morva_combat_pace, h.morva_combat_pace, kOwn.morva_combat_pace);
    pick(g_hooks.morva_note_stick_vector, h.morva_note_stick_vector, kOwn.morva_note_stick_vector);
    pick(g_hooks.morva_stick_scale, h.morva_stick_scale, kOwn.morva_stick_scale);
    pick(g_hooks.morva_flags_fix, h.morva_flags_fix, kOwn.morva_flags_fix);
    pick(g_hooks.morva_load_game, h.morva_load_game, kOwn.morva_load_game);
    pick(g_hooks.morva_save_picture_taken, h.morva_save_picture_taken, kOwn.morva_save_picture_taken);
    pick(g_hooks.morva_save_picture_saved, h.morva_save_picture_saved, kOwn.morva_save_picture_saved);
    pick(g_hooks.morva_journal_dump, h.morva_journal_dump, kOwn.morva_journal_dump);
    pick(g_hooks.morva_storm, h.morva_storm, kOwn.morva_storm);
    pick(g_hooks.morva_sky_fill, h.morva_sky_fill, kOwn.morva_sky_fill);
    pick(g_hooks.morva_save_check, h.morva_save_check, kOwn.morva_save_check);
    pick(g_hooks.morva_camera_limits, h.morva_camera_limits, kOwn.morva_camera_limits);
    pick(g_hooks.morva_camera_lift, h.morva_camera_lift, kOwn.morva_camera_lift);
    pick(g_hooks.morva_fair_container, h.morva_fair_container, kOwn.morva_fair_container);
    pick(g_hooks.morva_bestiary_sense_aura, h.morva_bestiary_sense_aura, kOwn.morva_bestiary_sense_aura);
    pick(g_hooks.morva_frame_edges_begin, h.morva_frame_edges_begin, kOwn.morva_frame_edges_begin);
    pick(g_hooks.morva_combat_frames, h.morva_combat_frames, kOwn.morva_combat_frames);
    pick(g_hooks.morva_combat_edges_begin, h.morva_combat_edges_begin, kOwn.morva_combat_edges_begin);
    pick(g_hooks.morva_combat_edges_end, h.morva_combat_edges_end, kOwn.morva_combat_edges_end);
    pick(g_hooks.morva_combat_panels_shift, h.morva_combat_panels_shift, kOwn.morva_combat_panels_shift);
    pick(g_hooks.morva_combat_panels_unshift, h.morva_combat_panels_unshift, kOwn.morva_combat_panels_unshift);
    pick(g_hooks.morva_redrawn_combat_bars, h.morva_redrawn_combat_bars, kOwn.morva_redrawn_combat_bars);
    pick(g_hooks.morva_bar_edges_begin, h.morva_bar_edges_begin, kOwn.morva_bar_edges_begin);
    pick(g_hooks.morva_bar_edges_end, h.morva_bar_edges_end, kOwn.morva_bar_edges_end);
    pick(g_hooks.morva_turn_order, h.morva_turn_order, kOwn.morva_turn_order);
    pick(g_hooks.morva_view_cone_c, h.morva_view_cone_c, kOwn.morva_view_cone_c);
    pick(g_hooks.morva_view_cone_b, h.morva_view_cone_b, kOwn.morva_view_cone_b);
    pick(g_hooks.morva_view_cone_a, h.morva_view_cone_a, kOwn.morva_view_cone_a);
    pick(g_hooks.morva_prop_list, h.morva_prop_list, kOwn.morva_prop_list);
    pick(g_hooks.morva_prop_lod_distance, h.morva_prop_lod_distance, kOwn.morva_prop_lod_distance);
    pick(g_hooks.morva_far_props, h.morva_far_props, kOwn.morva_far_props);
    pick(g_hooks.morva_recentre, h.morva_recentre, kOwn.morva_recentre);
    pick(g_hooks.morva_translucent_list_full, h.morva_translucent_list_full, kOwn.morva_translucent_list_full);
    pick(g_hooks.morva_actor_fade, h.morva_actor_fade, kOwn.morva_actor_fade);
    pick(g_hooks.morva_fair_fight, h.morva_fair_fight, kOwn.morva_fair_fight);
    pick(g_hooks.morva_fair_heal, h.morva_fair_heal, kOwn.morva_fair_heal);
    pick(g_hooks.morva_fair_rest, h.morva_fair_rest, kOwn.morva_fair_rest);
    pick(g_hooks.morva_combat_close_count, h.morva_combat_close_count, kOwn.morva_combat_close_count);
    pick(g_hooks.morva_note_combat_menu, h.morva_note_combat_menu, kOwn.morva_note_combat_menu);
    pick(g_hooks.morva_combat_menu_hint, h.morva_combat_menu_hint, kOwn.morva_combat_menu_hint);
    pick(g_hooks.morva_note_combat_item_tint, h.morva_note_combat_item_tint, kOwn.morva_note_combat_item_tint);
    pick(g_hooks.morva_portrait_edges_begin, h.morva_portrait_edges_begin, kOwn.morva_portrait_edges_begin);
    pick(g_hooks.morva_portrait_edges_end, h.morva_portrait_edges_end, kOwn.morva_portrait_edges_end);
    pick(g_hooks.morva_portrait_edges_shift, h.morva_portrait_edges_shift, kOwn.morva_portrait_edges_shift);
    pick(g_hooks.morva_hud_edges_begin, h.morva_hud_edges_begin, kOwn.morva_hud_edges_begin);
    pick(g_hooks.morva_hud_edges_end, h.morva_hud_edges_end, kOwn.morva_hud_edges_end);
    pick(g_hooks.morva_party_roster, h.morva_party_roster, kOwn.morva_party_roster);
    pick(g_hooks.morva_title_choose, h.morva_title_choose, kOwn.morva_title_choose);
    pick(g_hooks.morva_title_back, h.morva_title_back, kOwn.morva_title_back);
    pick(g_hooks.morva_note_item_picture, h.morva_note_item_picture, kOwn.morva_note_item_picture);
    pick(g_hooks.morva_note_item_tint, h.morva_note_item_tint, kOwn.morva_note_item_tint);
    pick(g_hooks.morva_note_character_screen, h.morva_note_character_screen, kOwn.morva_note_character_screen);
    pick(g_hooks.morva_list_fix_entry_state, h.morva_list_fix_entry_state, kOwn.morva_list_fix_entry_state);
    pick(g_hooks.morva_tabs_hide_fourth, h.morva_tabs_hide_fourth, kOwn.morva_tabs_hide_fourth);
    pick(g_hooks.morva_status_panel_place, h.morva_status_panel_place, kOwn.morva_status_panel_place);
    pick(g_hooks.morva_status_panel_draw, h.morva_status_panel_draw, kOwn.morva_status_panel_draw);
    pick(g_hooks.morva_note_merchant_screen, h.morva_note_merchant_screen, kOwn.morva_note_merchant_screen);
    pick(g_hooks.morva_mark_menu_frame, h.morva_mark_menu_frame, kOwn.morva_mark_menu_frame);
    pick(g_hooks.morva_map_pieces_tint, h.morva_map_pieces_tint, kOwn.morva_map_pieces_tint);
    pick(g_hooks.morva_minimap_begin, h.morva_minimap_begin, kOwn.morva_minimap_begin);
    pick(g_hooks.morva_minimap_end, h.morva_minimap_end, kOwn.morva_minimap_end);
    pick(g_hooks.morva_fair_price, h.morva_fair_price, kOwn.morva_fair_price);
    pick(g_hooks.morva_game_saved, h.morva_game_saved, kOwn.morva_game_saved);
    pick(g_hooks.morva_check_save_variant, h.morva_check_save_variant, kOwn.morva_check_save_variant);
    pick(g_hooks.add_quick_load_entry, h.add_quick_load_entry, kOwn.add_quick_load_entry);
    pick(g_hooks.morva_fight_menu_entries, h.morva_fight_menu_entries, kOwn.morva_fight_menu_entries);
    pick(g_hooks.morva_menu_add_settings, h.morva_menu_add_settings, kOwn.morva_menu_add_settings);
    pick(g_hooks.morva_menu_add_entries, h.morva_menu_add_entries, kOwn.morva_menu_add_entries);
    pick(g_hooks.morva_menu_shift_long_list, h.morva_menu_shift_long_list, kOwn.morva_menu_shift_long_list);
    pick(g_hooks.morva_menu_choose, h.morva_menu_choose, kOwn.morva_menu_choose);
    pick(g_hooks.morva_pause_menu_choose, h.morva_pause_menu_choose, kOwn.morva_pause_menu_choose);
    pick(g_hooks.morva_menu_view_range, h.morva_menu_view_range, kOwn.morva_menu_view_range);
    pick(g_hooks.morva_wide_span, h.morva_wide_span, kOwn.morva_wide_span);
    pick(g_hooks.morva_skill_icon, h.morva_skill_icon, kOwn.morva_skill_icon);
    pick(g_hooks.morva_title_add_continue, h.morva_title_add_continue, kOwn.morva_title_add_continue);
    pick(g_hooks.morva_title_menu_entries, h.morva_title_menu_entries, kOwn.morva_title_menu_entries);
    pick(g_hooks.morva_title_menu_box, h.morva_title_menu_box, kOwn.morva_title_menu_box);
    pick(g_hooks.morva_menu_rows_fix, h.morva_menu_rows_fix, kOwn.morva_menu_rows_fix);
    pick(g_hooks.morva_title_box_layout, h.morva_title_box_layout, kOwn.morva_title_box_layout);
    pick(g_hooks.morva_pause_menu_up, h.morva_pause_menu_up, kOwn.morva_pause_menu_up);
    pick(g_hooks.morva_pause_menu_down, h.morva_pause_menu_down, kOwn.morva_pause_menu_down);
    pick(g_hooks.morva_dialogue_band_cover, h.morva_dialogue_band_cover, kOwn.morva_dialogue_band_cover);
}


void reset() { g_hooks = kOwn; }

uint32_t end_display_list(uint8_t* rdram, uint32_t cursor) {
    recomp::mem_u32(rdram, cursor) = 0xE9000000;  // full sync
    recomp::mem_u32(rdram, cursor + 4) = 0;
    recomp::mem_u32(rdram, cursor + 8) = 0xDF000000;  // end of list
    recomp::mem_u32(rdram, cursor + 12) = 0;
    return cursor + 16;
}

}  // namespace game::hooks
