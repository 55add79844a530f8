#pragma once
// The edition's fixes to the game's world and pace: repeated controller events, the right-stick
// camera, draw distance, far map cells, model marks and animation loops, dialogue guards and
// field pop-ups.
//   pace.cpp        repeated controller events, combat steps, the stick scale, the flags fix
//   camera.cpp      right-stick turn and tilt, the camera's placement, wall and lift guards
//   distance.cpp    draw distance: far plane, character limits and fade, prop distances, the
//                   prop list, the translucent list, the memory size
//   far_cells.cpp   far map cells: their slots, terrain, prop blocks, releases and drawing
//   models.cpp      the model check, matrix marks, animation loops and frame-1 sound keys
//   dialogue.cpp    reference-point and walk fallbacks, the band cover, the journal dump
//   popups.cpp      field pop-ups, the window tree, sparkle sight, the combat picture test
//   services.cpp    the settings and input the fixes read, and the installer of their hooks
#include <cstdint>

#include "recomp/context.h"

namespace morva {

// The settings the fixes read at each use (the shell's values; defaults as the shell's).
struct FixesSettings {
    int32_t fast_forward_speed = 3;
    float combat_enemy_speed = 2.0f;
    float combat_party_speed = 1.0f;
    bool right_stick_camera = true;
    float camera_sensitivity = 1.0f;
    float battle_camera_sensitivity = 0.5f;
    bool camera_invert_x = false;
    bool camera_invert_y = true;
    float draw_distance = 3.0f;
    int32_t aspect_mode = 1;  // picture width: 0 the 4:3 picture, 1 a fixed ratio, 2 the window's
    double aspect_ratio = 16.0 / 9.0;
    int32_t fps_limit = 240;
    bool smooth_animation_loops = true;
};
// What the fixes take from the shell and the overlay above them; tests put doubles here. A
// member left empty has the default named beside it.
struct FixesServices {
    FixesSettings (*settings)() = nullptr;                 // none: the defaults above
    bool (*fast_forward_active)() = nullptr;               // none: off
    void (*right_stick)(float* x, float* y) = nullptr;     // −1..1 each; none: centred
    void (*mouse_look_delta)(float* x, float* y) = nullptr;  // degrees this frame; none: 0
    bool (*camera_reset_held)() = nullptr;                 // none: not held
    // The overlay's field HUD drawn at `cursor` on the game's context: the new cursor. None:
    // nothing drawn.
    uint32_t (*draw_field_hud)(uint8_t* rdram, recomp_context* ctx, uint32_t cursor) = nullptr;
};
void set_fixes_services(const FixesServices& services);
const FixesServices& fixes_services();
FixesSettings fixes_settings();

// Fills the game's hook slots with the fixes (the model hooks are filled by the diagnostics'
// installer of that record, from the functions below).
void install_fixes_hooks();
// Every fix's state as at the start of a run (tests).
void reset_fixes();

// --- Game pace ---
void morva_note_event_channel(uint8_t* rdram, uint32_t channel);
uint32_t morva_repeat_controller_event(uint8_t* rdram, uint32_t out, uint32_t result);
void morva_combat_pace(uint8_t* rdram, recomp_context* ctx);
void morva_note_stick_vector(uint8_t* rdram, recomp_context* ctx);
uint32_t morva_stick_scale(uint8_t* rdram, recomp_context* ctx);
void morva_flags_fix(uint8_t* rdram, recomp_context* ctx);
inline constexpr uint32_t repeated_event = 0x80F81000, event_bytes = 52;
int combat_steps();
// Events handed to the game so far (its own and repeats); the renderer's frame step reads it.
uint64_t events_handed_out();

// --- Camera ---
void morva_camera_limits(uint8_t* rdram, recomp_context* ctx);
void morva_camera_position(uint8_t* rdram, recomp_context* ctx);
void morva_camera_wall(uint8_t* rdram, recomp_context* ctx);
void morva_camera_lift(uint8_t* rdram, recomp_context* ctx);
// The player has turned the camera since the last reset (read by the renderer's side too).
bool camera_turned();
inline constexpr uint32_t wall_hit_point = 0x80F81480, wall_hit_normal = 0x80F8148C;

// --- Draw distance ---
// S(x) at draw distance dd.
float draw_distance_scale(float x, float dd);
uint32_t morva_far_props(uint8_t* rdram, recomp_context* ctx, uint32_t far_bits);
void morva_actor_distance(uint8_t* rdram, uint32_t table);
uint32_t morva_actor_fade(uint8_t* rdram, uint32_t table, uint32_t actor, float distance, uint32_t alpha);
void morva_prop_lod_distance(uint8_t* rdram, recomp_context* ctx);
void morva_prop_list(uint8_t* rdram, recomp_context* ctx);
uint32_t morva_translucent_list_full(uint8_t* rdram, recomp_context* ctx);
uint32_t morva_ram_size(uint32_t size);
// The far distance now used (180 at start) and the edge estimate of the last frame.
float current_far_distance();
float far_edge_estimate();
// The ring of loaded cells around the current one (1 at start; the far cells set it).
int far_ring();
void set_far_ring(int r);
// The per-frame area of game memory the prop lists are written to.
inline constexpr uint32_t frame_area = 0x80FA0000, frame_area_end = 0x81000000;
uint32_t frame_area_cursor();

// --- Far map cells ---
void morva_recentre(uint8_t* rdram, recomp_context* ctx);
void morva_flush_far_props(uint8_t* rdram, recomp_context* ctx);
inline constexpr uint32_t far_models_table = 0x80F80000;
inline constexpr int far_slot_count = 81;
struct FarCellSlot {
    int32_t x = 0, z = 0;
    uint16_t model = 0;
    uint8_t in_use = 0;
};
const FarCellSlot& far_cell_slot(int i);
std::size_t far_release_waiting();

// --- Models ---
bool morva_model_is_sound(uint8_t* rdram, uint32_t instance);
bool morva_model_check(uint8_t* rdram, recomp_context* ctx, uint32_t instance, uint32_t& gfx);
void morva_model_matrix_mark(uint8_t* rdram, recomp_context* ctx, uint32_t instance, uint32_t node, uint32_t& gfx);
void morva_model_marks_end(uint8_t* rdram, recomp_context* ctx, uint32_t instance, uint32_t& gfx);
bool morva_anim_keep_motion(uint8_t* rdram, recomp_context* ctx, uint32_t instance, bool branched);
void morva_anim_branch(uint8_t* rdram, recomp_context* ctx, uint32_t instance, bool branched);
void morva_anim_branch_frame(uint8_t* rdram, recomp_context* ctx, uint32_t instance);
uint32_t morva_anim_frame_one(uint8_t* rdram, uint32_t actor, uint32_t frame);
void morva_anim_sound_keys(uint8_t* rdram, recomp_context* ctx, uint32_t actor, uint32_t frame);
// Frames are interpolated (fps_limit 0 or above 60): the model marks are written.
bool interpolation_on();

// --- Dialogue ---
void morva_refpoint_fallback(uint8_t* rdram, recomp_context* ctx);
uint32_t morva_dialogue_walk_fallback(uint8_t* rdram, recomp_context* ctx);
void morva_dialogue_band_cover(uint8_t* rdram, recomp_context* ctx);
void morva_journal_dump(uint8_t* rdram, recomp_context* ctx);
inline constexpr uint32_t refpoint_substitute = 0x80F8D000;
// The last conversation text band, kept by the overlay's dialogue step: its rectangle in the
// game's 320 × 240 units, whether one was ever seen, the overlay's dialogue frame counter and
// its value at the last band.
struct DialogueBand {
    float left = 0, top = 0, right = 0, bottom = 0;
    bool seen = false;
    uint32_t frame = 0;
    uint32_t band_frame = 0;
};
DialogueBand& dialogue_band();
// The overlay's dialogue step records the band window drawn this frame (x at +0x60, y at
// +0x62, height at +0x72, width at +0x74, u16 each).
void record_dialogue_band(uint8_t* rdram, uint32_t window);

// --- Pop-ups, sparkles, combat picture ---
void morva_field_popups(uint8_t* rdram, recomp_context* ctx);
bool widget_in_tree(uint8_t* rdram, uint32_t window);
bool sparkle_in_sight(uint8_t* rdram, recomp_context* ctx, uint64_t grid_owner, int n, uint32_t x, uint32_t y,
                      uint32_t z, int frame);
bool combat_picture_variant(uint8_t* rdram);
struct PopupFlags {
    bool menu_window_drawn = false, popup_drawn = false, hud_drawn_under_popup = false;
};
const PopupFlags& popup_flags();
// The overlay's end of frame: the pop-up flags cleared and the per-frame area reset.
void fixes_frame_end();

}  // namespace morva
