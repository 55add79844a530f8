#pragma once
// The edition's fixes to the game's world, pace and 2D drawing: repeated controller events, the
// right-stick camera, draw distance, far map cells, model marks and animation loops, dialogue
// guards, field pop-ups, the HUD on a wide picture, portraits, combat frames, item pictures,
// the sky, and small fixes to the game's screens.
//   pace.cpp        repeated controller events, combat steps, the stick scale, the flags fix
//   camera.cpp      right-stick turn and tilt, the camera's placement, wall and lift guards
//   distance.cpp    draw distance: far plane, character limits and fade, prop distances, the
//                   prop list, the translucent list, the memory size
//   far_cells.cpp   far map cells: their slots, terrain, prop blocks, releases and drawing
//   models.cpp      the model check, matrix marks, animation loops and frame-1 sound keys
//   dialogue.cpp    reference-point and walk fallbacks, the band cover, the journal dump
//   popups.cpp      field pop-ups, the window tree, sparkle sight, the combat picture test
//   edges.cpp       HUD pieces at the edges of a wide picture, the display-list room, the
//                   view cones and the menu view range
//   portraits.cpp   portrait damage states (the overlay's pass and the save slots')
//   frames.cpp      combat frame decorations: frame pictures, glows, bars, the target pulse
//   items.cpp       item pictures: school and kind tints, per-item markers, row icons
//   sky.cpp         the sky's fill below the horizon and the storm's lightning chances
//   notes.cpp       what the native screens learn from the game's screens; two menu fixes
//   screens.cpp     menu-frame mark, widened record, tile clip, title card, portrait bar,
//                   text palette, intro-skip mark
//   services.cpp    the settings and input the fixes read, and the installer of their hooks
#include <cstdint>
#include <vector>

#include "host/services.h"
#include "memory/records/world.h"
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
    float window_aspect = 0.0f;  // the window's width over height; 0 when not known
    bool hud_at_edges = true;
    bool menus_4_3 = true;
    bool damaged_portraits = true;
    bool textures = true;
    bool hd_ui = false;        // the texture packs hold "hd-ui"
    bool redrawn_art = false;  // the redrawn art is shown and its pack is there
    bool skip_intro = true;
    int32_t rom_patch = 0;     // the cartridge variant: 0 none, 1 to 3 the patches
    float walk_speed = 1.5f;   // the party's map steps per step the game asks for, 1 to 2
    bool combat_log = true;    // the last combat log lines on the fight's screen
};
// What the fixes take from the shell and the overlay above them; tests put doubles here. A
// member left empty has the default named beside it.
struct FixesServices {
    host::InputServices input;        // fast forward, the camera's stick, mouse and reset, C-up
    host::RendererServices renderer;  // the menu-frame mark
    FixesSettings (*settings)() = nullptr;                 // none: the defaults above
    // The overlay's field HUD drawn at `cursor` on the game's context: the new cursor. None:
    // nothing drawn.
    uint32_t (*draw_field_hud)(uint8_t* rdram, recomp_context* ctx, uint32_t cursor) = nullptr;
    // The overlay's built-in interface pictures: the index of a picture by name (-1 when there
    // is none; the pictures are put in game memory first when not yet done), and one drawn at
    // `cursor` at (x, y) screen pixels with scale (sx, sy): the new cursor. None: no pictures.
    int (*find_ui_art)(uint8_t* rdram, const char* name) = nullptr;
    uint32_t (*draw_ui_art)(uint8_t* rdram, recomp_context* ctx, uint32_t cursor, int index, float x, float y,
                            float sx, float sy) = nullptr;
    // The combat HUD's tired marker for a frame (x, y, width, height in game pixels, the screen
    // size, ux, uy): the new cursor. None: nothing drawn.
    uint32_t (*draw_tired_marker)(uint8_t* rdram, recomp_context* ctx, uint32_t cursor, int x, int y, int w, int h,
                                  int screen_w, int screen_h, float ux, float uy) = nullptr;
    double (*seconds_now)() = nullptr;  // a steady clock in seconds; none: the host's
    int64_t (*overlay_frame)() = nullptr;  // the overlay's frame counter; none: 0
    // The title card's versions panel and the marks beside it (the overlay's). None: the panel
    // reads as closed, and nothing is drawn.
    bool (*versions_panel_open)() = nullptr;
    void (*open_versions_panel)(int choice, int64_t now_ns) = nullptr;
    // `part` 0 draws the version number, 1 the variant line, at the title's scale and RGBA tint.
    uint32_t (*draw_version_marks)(uint8_t* rdram, recomp_context* ctx, uint32_t cursor, int part, float sx, float sy,
                                   uint32_t tint) = nullptr;
    uint32_t (*draw_versions_panel)(uint8_t* rdram, recomp_context* ctx, uint32_t cursor) = nullptr;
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
inline constexpr uint32_t frame_area_end = 0x81000000;
uint32_t frame_area_cursor();

// --- Far map cells ---
void morva_recentre(uint8_t* rdram, recomp_context* ctx);
void morva_flush_far_props(uint8_t* rdram, recomp_context* ctx);
inline constexpr int far_slot_count = 81;
struct FarCellSlot {
    int32_t x = 0, z = 0;
    uint16_t model = 0;
    uint8_t in_use = 0;
};
const FarCellSlot& far_cell_slot(int i);
// The prop block far cell slot `slot` (0 to far_slot_count - 1) holds; 0 when none.
uint32_t far_prop_block(uint8_t* rdram, int slot);
std::size_t far_release_waiting();

// --- Models ---
bool morva_model_is_sound(uint8_t* rdram, uint32_t instance);
// The same check as the heap trace asks it of a model.
bool model_is_sound(uint8_t* rdram, uint32_t model);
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
// The overlay's dialogue step records the band window drawn this frame (its widget position
// and size).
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

// --- HUD at the screen edges and display-list room ---
// The picture's width over height, the edges switch and the shift of HUD pieces (game pixels).
double picture_aspect(const FixesSettings& s);
bool hud_edges_on(const FixesSettings& s);
float hud_edge_shift();
inline constexpr uint32_t edge_align_bytes = 40, edge_reset_bytes = 24;
// The edge-align block (right or left edge) and the edge-reset block at `cursor`: the new cursor.
uint32_t write_edge_align(uint8_t* rdram, uint32_t cursor, bool right);
uint32_t write_edge_reset(uint8_t* rdram, uint32_t cursor);
uint32_t morva_hud_edges_begin(uint8_t* rdram, recomp_context* ctx, uint32_t cursor, uint32_t right);
uint32_t morva_hud_edges_end(uint8_t* rdram, recomp_context* ctx, uint32_t cursor);
void morva_map_edges_begin(uint8_t* rdram, recomp_context* ctx);  // a0 the piece, a1 the cursor
uint32_t morva_map_edges_end(uint8_t* rdram, recomp_context* ctx, uint32_t cursor);
uint32_t morva_frame_edges_begin(uint8_t* rdram, recomp_context* ctx, uint32_t widget, uint32_t cursor);
uint32_t morva_combat_edges_begin(uint8_t* rdram, recomp_context* ctx, uint32_t cursor);
uint32_t morva_combat_edges_end(uint8_t* rdram, recomp_context* ctx, uint32_t cursor);
uint32_t morva_bar_edges_begin(uint8_t* rdram, recomp_context* ctx, uint32_t cursor, int32_t x);
uint32_t morva_bar_edges_end(uint8_t* rdram, recomp_context* ctx, uint32_t cursor);
void morva_combat_panels_shift(uint8_t* rdram, recomp_context* ctx);
void morva_combat_panels_unshift(uint8_t* rdram, recomp_context* ctx);
uint32_t morva_display_list_size(uint32_t size);
uint32_t morva_display_list_limit(uint32_t used, uint32_t limit);
inline constexpr uint32_t display_list_bytes = 409600, display_list_commands = 51200;
// The frame stack's end step (the combat frames' hook): the level just left and whether that
// level wrote an edge-align block.
struct FrameLevel {
    int level = -1;
    bool begun = false;
    uint32_t widget = 0;
};
FrameLevel frame_edges_leave();

// --- Combat frame decorations ---
// The overlay's sprite render state (emit_sprite_mode) with white at `alpha`.
uint32_t emit_sprite_mode_alpha(uint8_t* rdram, uint32_t cursor, uint32_t alpha);
bool combatant_glows(uint8_t r, uint8_t g, uint8_t b, uint8_t a, uint8_t fight_state);
uint32_t morva_combat_frames(uint8_t* rdram, recomp_context* ctx, uint32_t cursor);
uint32_t morva_redrawn_combat_bars(uint8_t* rdram, recomp_context* ctx);

// --- Portrait damage states ---
// One known portrait: its digest and the damage states it has (bit n for state n).
struct KnownPortrait {
    uint64_t digest;
    uint8_t state_mask;
};
inline constexpr int portrait_numbers = 13;
// Tests plant their own table; the cartridge's comes back with restore_known_portraits.
void set_known_portraits(const std::vector<KnownPortrait>& table);
void restore_known_portraits();
// FNV-1a 64 of the pixel bytes, the centre pixel left out.
uint64_t portrait_digest(uint8_t* rdram, uint32_t pixels, uint32_t width, uint32_t height);
int damage_state(uint32_t hp, uint32_t most);
int portrait_state_override();
int apply_portrait_state(uint8_t* rdram, uint32_t picture, int override_state, bool forced, int state);
// What the portrait pass found for one character: its hit points, the low byte of its maximum,
// the damage state and the portrait number (-1 when the picture is not a known portrait).
struct PortraitPassEntry {
    bool done = false;
    uint32_t hp = 0, most = 0;
    int state = 0, number = -1;
};
// The overlay's portrait pass over the party members' characters (up to four); `found`, when
// given, receives one entry per character.
void portrait_pass(uint8_t* rdram, recomp_context* ctx, const uint32_t* characters, int count,
                   PortraitPassEntry* found = nullptr);
// The damage state the last pass stored under a portrait number: 0..4, or -1 for none.
int portrait_table_state(int number);
void morva_save_slot_portrait(uint8_t* rdram, uint32_t widget);

// --- Item pictures ---
struct ItemPictureVariant {
    uint16_t item, picture;
    uint8_t variant;
};
// The cartridge's 175 rows at start; tests plant their own (reset_fixes brings them back).
void set_item_picture_variants(const std::vector<ItemPictureVariant>& table);
const std::vector<ItemPictureVariant>& item_picture_variants();
void morva_note_item_picture(uint8_t* rdram, recomp_context* ctx);
void morva_note_item_tint(uint8_t* rdram, recomp_context* ctx);
void morva_note_combat_item_tint(uint8_t* rdram, recomp_context* ctx);
uint32_t morva_item_icon(uint8_t* rdram, recomp_context* ctx, uint32_t id);
void morva_item_row_icon(uint8_t* rdram, recomp_context* ctx);

// --- Sky fill and storms ---
void morva_sky_fill(uint8_t* rdram, recomp_context* ctx);
void morva_storm(uint8_t* rdram, recomp_context* ctx);
// The last horizon row seen (all ones when none since the overlay cleared it).
uint32_t sky_horizon_row();
void clear_sky_horizon_row();

// --- Notes for the native screens ---
struct CombatMenuBox {
    bool known = false;
    int32_t x = 0, y = 0, width = 0, height = 0;
    bool operator==(const CombatMenuBox&) const = default;
};
void morva_note_combat_menu(uint8_t* rdram, uint32_t widget, uint32_t items);
void morva_combat_menu_hint(uint8_t* rdram, recomp_context* ctx);
uint32_t noted_combat_menu();
uint32_t noted_combat_menu_items();
const CombatMenuBox& combat_menu_box();        // for the hint pictures
const CombatMenuBox& combat_menu_box_debug();  // for the overlay's debug view
// The field HUD has read this frame's box: the next frame's menu notes it again.
void clear_combat_menu_box();
// The box measured since the last take (known false when the menu was not drawn), cleared.
CombatMenuBox take_combat_menu_measurement();
void morva_note_panel_screen(uint8_t* rdram, recomp_context* ctx);
void morva_note_screen_widget(uint8_t* rdram, recomp_context* ctx);
uint32_t noted_panel_screen();
uint32_t noted_screen_widget();
uint32_t field_prompt_kind(uint8_t* rdram);
uint32_t morva_menu_back(uint8_t* rdram, recomp_context* ctx);
void morva_menu_rows_fix(uint8_t* rdram, recomp_context* ctx);

// --- Menu frames, title card, portrait bar, text colours ---
// A tiled image's clip, noted by the page draw's set-up: where its commands begin, the draw
// call's stack pointer and its four source-rectangle halfwords as they were, the clip box in
// quarter pixels, and for the title card its origin and scale in screen pixels.
struct TileClip {
    uint32_t start = 0, sp = 0;
    uint16_t saved[4] = {};
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    bool title_card = false;
    float origin_x = 0, origin_y = 0, scale_x = 1, scale_y = 1;
};
void set_tile_clip(const TileClip& clip);
bool tile_clip_pending();
// Clips the texture rectangles between start and end to the box: the count of rectangles met.
uint32_t clip_texture_rectangles(uint8_t* rdram, uint32_t start, uint32_t end, const TileClip& clip);
void morva_mark_menu_frame(uint8_t* rdram, recomp_context* ctx);
void morva_wide_span(uint8_t* rdram, uint32_t record);
uint32_t wide_span_record();
uint32_t morva_page_clip(uint8_t* rdram, recomp_context* ctx, uint32_t first, uint32_t end);
uint32_t morva_title_branding(uint8_t* rdram, recomp_context* ctx, uint32_t cursor, float ox, float oy, float sx, float sy,
                              uint32_t tint);
uint32_t morva_portrait_edges_begin(uint8_t* rdram, uint32_t cursor);
void morva_portrait_edges_shift(uint8_t* rdram, recomp_context* ctx);
uint32_t morva_portrait_edges_end(uint8_t* rdram, uint32_t cursor);
void morva_ui_palette_color(uint8_t* rdram, uint32_t index, uint32_t red, uint32_t green, uint32_t blue);
void morva_intro_skip_mark(uint8_t* rdram);

// --- View cones and the menu view range ---
void morva_view_cone_a(uint8_t* rdram, recomp_context* ctx);
void morva_view_cone_b(uint8_t* rdram, recomp_context* ctx);
void morva_view_cone_c(uint8_t* rdram, recomp_context* ctx);
void morva_menu_view_range(uint8_t* rdram, recomp_context* ctx);

}  // namespace morva
