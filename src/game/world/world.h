#pragma once
// The game world.
//   dice.cpp        random integers in a range, dice rolls, success levels
//   game_flags.cpp  game flags by id: read, write, bit ranges, the calendar ranges, loading
//                   and freeing the flag table, the flag groups
//   modes.cpp       the in-game frame: beginning and ending a game, the screen fade, the
//                   handler of each in-game mode, the choice panel's mode
//   game_data.cpp   what a game in play holds: databases, flags, party, clock, and its release
//   title.cpp       the title state's frame: the windows left over, the title theme, the
//                   intro's steps and its resources (images, model, logo, texts)
//   intro_screens.cpp  the five intro screens, their fade paced by controller events, and
//                   the image and text-line drawing they share
//   labels.cpp      appending to a multi-line label text, the map screen's steps
//   sections.cpp    the 3 x 3 grid of map sections round the party: its slots, the section
//                   table, re-centring it on a section, loading a section's record at once and
//                   its neighbours' models through the load queue, placing arrived models
//   section_memory.cpp  releasing a section, dropping the grid's models to defragment the
//                   heap, and the heap watches of the walking mode and of fights on the map
//   world_entry.cpp entering and leaving the world, the ring of remembered map points, the
//                   map's ambient sound loop
//   ref_points.cpp  reference points of a section by number or name, the remembered map
//                   point nearest to or farthest from a place
//   map_helpers.cpp the light table's set-up and release, the lights of an actor's cell,
//                   the map object chain, an actor's pass over its cell's objects
//   map_exits.cpp   map exits and walking over a section's edge: pending exits, grid codes
//                   re-based on a new centre, the party moved and the camera placed
//   section_parts.cpp  the surface kinds, a loaded section's parts made ready, and what
//                   touching a part does
//   actors.cpp      the actor table: creating and freeing it, spawning and despawning
//                   records, releasing their models, their flag bits
//   actor_place.cpp section frames and dropping an actor onto its section's ground
//   actor_update.cpp  the frame's actor update: camera, scale, light, fade-out, models by
//                   distance, movement, physics, the leader's trail, animation, section
//                   clamp, leash and pushing actors apart
//   actor_moves.cpp destinations, the waypoint ring, facing, the leash and finishing moves
//   actor_looks.cpp models, companion, attachment slots, sounds, scale, tint and fade-out
//   local.h         the helpers these files share
//   empty_bodies.cpp  the game's one empty function, which many console addresses share
//   sky.cpp         the sky record: its kind, its two pictures and their cross-fade, the row
//                   buffer, the dimming ramp, the reset of the light colours
//   sky_update.cpp  the sky's frame: backdrop by kind, lightning and thunder, the fill below
//                   the sky lines, the cross-fade's end, the dimming ramp
//   sky_colours.cpp the sky lines' colours and the five light colours from the pictures and
//                   the time of day, and drawing the lines
//   weather.cpp     the weather following the clock's targets: kind, intensity, sound, haze
//   weather_particles.cpp  the drop and splash slots of a weather effect and their callbacks
//   map_objects.h   map objects, the roaming groups and the routines that use them; it lists
//                   their files (map_objects, object_presence, roaming_groups, group_pursuit,
//                   containers, object_triggers)
//   field_effects.cpp  bursts, drifting and rising emitters, the emitter a broken container
//                   leaves, a row of emitters, the shift of every particle on a recentre
//   walking.cpp     the walking mode's frame: map entry and leave, the heap check, the field
//                   actions, requests, the frame's controller events and ticks, busy checks
//   field_step.cpp  one field frame: the world, the HUD and the windows, groups and scripts,
//                   the party's ageing, the one-shot field timer, the high-flag notice
//   map_entry.cpp   entering and leaving a map with the party's actor, the field picture for
//                   the screens, sending the party to a fixed map's marker, a view by cells
//   field_view.cpp  the world's frame: section, sound, exits, actors, map points, camera
//                   shots, view, sky, ring, actors drawn, overlays, effects, weather
//   actor_control.cpp  the stick applied to an actor and the camera, camera-relative
//                   directions, the camera rig's set-up, tracked points and shift
//   cell_props.cpp  a cell's props: distance and cone culling, the see-through fade, levels of
//                   detail made on first sight and let go, the frame's translucent list
//   section_ring.cpp  the nine sections drawn: planes, the view fan, streaming and release,
//                   grounds with their fade, the cell each neighbour faces, the second models
//   model_fog.cpp   the map's fog and the sky-lit colour of a model, the combat screens' models
//   actor_draw.cpp  actors drawn with their lighting, attachments and companion, their shadows
//   camera_shots.cpp  the current actor, camera objects driving the rig, the camera director's
//                   eight shots and the contact camera
//   fights.h        fights on the map: the fight request, the fight mode's frame, set-up and
//                   tear-down, strikes; it lists their files (map_fights, fight_mode,
//                   fight_setup, fight_strikes)
#include <cstdint>

#include "recomp/context.h"

namespace game {

namespace world {
// The game-state block and the words after it.
inline constexpr uint32_t random_state = 0x800D8088;  // the game's one generator
inline constexpr uint32_t ticks = 0x800D8094;         // f32: 1/60 s steps this frame covers
inline constexpr uint32_t mode = 0x800D80C8;          // u8: the in-game mode
inline constexpr uint32_t fade_copy = 0x800D87EC;     // f32
inline constexpr uint32_t field_state = 0x800D8130;   // 56 bytes, then the 4632 cleared with it
inline constexpr uint32_t field_state_size = 56, field_block_size = 4632;
inline constexpr uint32_t sound_manager = 0x800D9380;
inline constexpr uint32_t fight_state = 0x800D9454;   // u8
inline constexpr uint32_t fight_byte_56 = 0x800D9456;  // u8, cleared when a game begins
inline constexpr uint32_t map_screen = 0x800D9598;     // the map-screen record
inline constexpr uint32_t choice = 0x800D9584;         // u8: the choice panel's answer
inline constexpr uint32_t party_record = 0x800D9684;  // word: the party, 40 bytes
inline constexpr uint32_t window_list = 0x800D9690;   // word: the main window list
inline constexpr uint32_t fade_level = 0x800DA0C8;    // f32: 0 black, the full level a whole picture
inline constexpr uint32_t fade_position = 0x800DA0CC;  // f32: signed, for fade state 3
inline constexpr uint32_t fade_speed = 0x800DA0D0;     // f32: level change per tick
inline constexpr uint32_t fade_state = 0x800DA0D4;     // u16: 0 none, 1 out, 2 in, 3 in from a position
inline constexpr uint32_t start_request = 0x800DAEF0;  // u8: the next frame begins a game
inline constexpr uint32_t end_request = 0x800DAEF1;    // u8
inline constexpr uint32_t black_frames = 0x800DAEF2;   // u8: frames held at black after a fade-out
inline constexpr uint32_t choice_request = 0x800DAEF3;  // u8
inline constexpr uint32_t choice_panel = 0x800DAEF4;    // word: the open choice panel or 0
inline constexpr uint32_t clock_record = 0x800E303C;  // word: the game clock, 0 while no game
inline constexpr uint32_t drawing_fade = 0x800E4B78;  // f32: the fade level the drawing code reads

// Game data: the least tick count of a frame, which is also the full fade level.
inline constexpr uint32_t least_ticks = 0x800CE184;

// Fade states.
inline constexpr uint16_t fade_none = 0, fade_out = 1, fade_in = 2, fade_in_from = 3;

// In-game modes.
inline constexpr uint8_t mode_ended = 0, mode_walking = 1, mode_fight = 2, mode_screen_fight = 3, mode_quiet_walk = 9;
inline constexpr uint8_t mode_first = 15, mode_choice = 19;
inline constexpr uint8_t fight_state_after_screen = 16;

// The choice panel: its block size and its state byte (4 once a choice is made).
inline constexpr uint32_t panel_size = 160, panel_state = 0x7C;
inline constexpr uint8_t panel_chosen = 4, panel_closing = 5;

// What a game in play holds.
inline constexpr uint32_t party_size = 40, party_counter = 0x14;
inline constexpr uint32_t clock_size = 56;
inline constexpr uint32_t first_character = 0x800E28D9;  // u8 (game data): its id's low byte
inline constexpr uint32_t character_type = 0x200;       // type 2 in the high byte
// The field words cleared for a new game, and the bytes set to 255.
inline constexpr uint32_t field_picture = 0x800D9560;
inline constexpr uint32_t field_byte_5c = 0x800D955C, field_byte_5d = 0x800D955D;
inline constexpr uint32_t field_words[5] = {0x800D956C, 0x800D9570, 0x800D9574, 0x800D9578, 0x800D9588};
inline constexpr uint32_t field_bytes_ff = 0x800D9564;  // four bytes

// Dice: 21 u16 success-level thresholds (game data); threshold i belongs to level i + 1.
inline constexpr uint32_t success_thresholds = 0x800DA348;
inline constexpr uint32_t success_levels = 21;

// Game flags.
inline constexpr uint32_t flag_table = 0x800DAF00;        // word: the FlagTable, 0 while no game
inline constexpr uint32_t latest_high_flag = 0x800DB05C;  // u16: the latest raised high flag less 5556
inline constexpr uint32_t flag_image = 0xB1FDACD0;        // the table's image on the cartridge
inline constexpr uint32_t flag_image_size = 47792;
// Flag groups (game data): 8-byte records {u16 first flag, u16 last flag, u16 stored value,
// u8 key}, one array for statistics and one for skills.
inline constexpr uint32_t stat_flag_groups = 0x800DAF04;
inline constexpr uint32_t skill_flag_groups = 0x800DAF2C;
inline constexpr uint32_t group_key = 6;
// The calendar's flag ranges, first and last id.
inline constexpr uint32_t clock_byte_flags = 2301, weekday_flags = 2313, week_flags = 2316, period_flags = 2310;
inline constexpr uint32_t clock_byte3_flags = 2299, day_flags = 2304;
inline constexpr uint32_t weather_flags = 2319, weather_flags_last = 2320;
inline constexpr uint32_t flags_2321 = 2321, flags_2324 = 2324;

// The source-file tag of the world's heap blocks and cartridge reads (game data).
inline constexpr uint32_t tag = 0x800CE180;

// The title theme and the intro.
namespace intro {
inline constexpr uint32_t state = 0x800D8098;       // u32: 1 while the intro runs
inline constexpr uint32_t theme_item = 0x800D809C;  // the theme's sound item
inline constexpr uint32_t theme_slot = 0x800D80A0;  // u32: the sound slot
inline constexpr uint32_t theme_result = 0x800D80A4;
inline constexpr uint32_t screen = 0x800D80A8;      // u8: 5, 4, 1, 2, 3, then 0 (ended)
inline constexpr uint32_t image_257 = 0x800D80AC, image_222 = 0x800D80B0;
inline constexpr uint32_t hold = 0x800D80BC;        // u32: ticks the current screen has held
inline constexpr uint32_t byte_c0 = 0x800D80C0;     // u8
inline constexpr uint32_t half_c2 = 0x800D80C2, half_c4 = 0x800D80C4, half_c6 = 0x800D80C6;  // u16
inline constexpr uint32_t theme_request = 0x800DAE90;  // u8: start the theme
inline constexpr uint32_t ended = 0x800DAE91;          // u8: the intro ended this frame
inline constexpr uint32_t texts = 0x800DAEA0;          // word: the intro's text table
inline constexpr uint32_t model = 0x800DAEA4;          // word: the model instance
inline constexpr uint32_t logo = 0x800DAEA8;           // word: the logo's image widget
inline constexpr uint32_t first_image = 0x800DAEAC;    // word: screen 5's image
inline constexpr uint32_t black = 0x800DAEB0;          // u16: ticks at black in a fade-out
inline constexpr uint32_t load_request = 0x800DAEB2;   // u8
inline constexpr uint32_t free_request = 0x800DAEB3;   // u8
inline constexpr uint32_t angle = 0x800DAEBC;          // f32: the model screen's turn
inline constexpr uint32_t eye = 0x800E6840;            // f32 x 3: the model screen's eye
// Each screen's fade: u16 phase (0 in, 1 hold, 2 out), then its u8 alpha two bytes on.
inline constexpr uint32_t fade_5 = 0x800DAEB4, fade_4 = 0x800DAEB8, fade_1 = 0x800DAEC0, fade_2 = 0x800DAEC4,
                          fade_3 = 0x800DAEC8;
inline constexpr uint32_t alpha_of = 2;
inline constexpr uint32_t hold_short = 30, hold_long = 120;
inline constexpr uint32_t black_ticks = 20;

// Game data.
inline constexpr uint32_t near_plane = 0x800CDF00;  // word: the model's near plane, the first fade level
inline constexpr uint32_t image_offset = 0x800CDF20, image_scale = 0x800CDF24;  // f32
inline constexpr uint32_t angle_wrap = 0x800CDF28, radius = 0x800CDF2C, angle_factor = 0x800CDF30;  // f32
inline constexpr uint32_t height = 0x800CDF34;      // f32
inline constexpr uint32_t angle_step = 0x800CDF38;  // f64, per controller event
inline constexpr uint32_t up_y = 0x800CDF40;        // f32
inline constexpr float far_plane = 256.0f;
inline constexpr uint32_t text_table_address = 0xB1FEA3B0, text_table_size = 384;
inline constexpr uint32_t text_lines = 12;

// Assets.
inline constexpr uint32_t theme = 1497, test_theme = 1586;
inline constexpr uint32_t screen_2_image = 257, screen_3_image = 222, screen_5_image = 0x3758, logo_image = 250;
inline constexpr uint32_t model_id = 9640;
inline constexpr uint32_t logo_y = 190;
inline constexpr uint8_t theme_volume = 165, theme_pan = 128;

// Font sheets: the game's and the intro's.
inline constexpr uint32_t game_sheet = 28, intro_sheet = 29;
}  // namespace intro

inline constexpr uint32_t streaming_hold = 0x800D7EA4;  // u16: also picks the test theme and image
inline constexpr uint32_t font = 0x800D968C;            // word: the game's font
inline constexpr uint32_t free_queue = 0x800D96B0;      // the deferred free queue

// Console addresses of the routines of other areas the world calls.
namespace calls {
// The handlers of the in-game modes: (cursor*) -> the next mode.
inline constexpr uint32_t walking_mode = 0x8001FFD8, fight_mode = 0x80022BA4, screen_mode = 0x80048744;
inline constexpr uint32_t scene_mode = 0x8005039C, cinematic_mode = 0x80053934, story_mode = 0x800551C0;
inline constexpr uint32_t screen_global_mode = 0x8007F5CC;
inline constexpr uint32_t add_clock_counter = 0x8007C0D8;  // (clock, ticks)
inline constexpr uint32_t choice_panel_init = 0x8002C0B0;  // (160-byte block) -> panel
inline constexpr uint32_t draw_window_layer = 0x8004FEB0;  // (cursor) -> cursor
// The text engine's callbacks a game registers.
inline constexpr uint32_t dialog_stage = 0x8004F1D8, dialog_eval = 0x8004F680, dialog_node_action = 0x8004F7B8;
// Game data set-up and release.
inline constexpr uint32_t clear_screen_request = 0x80026DE0;
inline constexpr uint32_t new_party = 0x800746E0, free_party = 0x80074720;                  // (party)
inline constexpr uint32_t add_party_member = 0x80074AC4;                                   // (party, id)
inline constexpr uint32_t alloc_character_copies = 0x80017CB0, free_character_copies = 0x80017CF0;
inline constexpr uint32_t init_world_clock = 0x8007B7A0;   // (clock)
inline constexpr uint32_t set_clock_from_date = 0x8007B914;  // (clock, 6-byte date)
inline constexpr uint32_t map_view_init = 0x80049964, map_view_reset = 0x800499E8;  // (map screen)
inline constexpr uint32_t load_lens_flare = 0x80026E20, sky_bodies_init = 0x800293E0, load_sky_sprites = 0x80027390;
inline constexpr uint32_t free_lens_flare = 0x80026F20, free_sky_sprites = 0x8002759C, sky_bodies_free = 0x800296A4;
inline constexpr uint32_t reset_chart = 0x80056740;
inline constexpr uint32_t load_potion_names = 0x80079E50, free_potion_names = 0x80079E8C;
// The intro's text table: (cartridge address, size) -> array of texts; (array).
inline constexpr uint32_t load_text_table = 0x80083450, free_text_table = 0x800835C4;
// What the map sections call of the world's actors, groups, camera, sky and weather, of the
// HUD and of the map screen.
inline constexpr uint32_t refresh_section_objects = 0x80017AF8;  // (record, u8 code)
inline constexpr uint32_t spawn_section_groups = 0x8000EEE0;     // (groups, record, serial, u8 code)
inline constexpr uint32_t release_section_groups = 0x8000F294;   // (groups, serial)
inline constexpr uint32_t unload_actor_resources = 0x80014EB0;   // ()
inline constexpr uint32_t init_actor_table = 0x80011E2C;         // (rig, capacity, 3)
inline constexpr uint32_t free_actor_table = 0x80011FA8;         // ()
inline constexpr uint32_t place_actor = 0x80011A64;              // (actor, f32 height, u16, u16) -> 0 failed
inline constexpr uint32_t clear_current_actor = 0x80015DDC, set_current_actor = 0x80015E30;  // (), (actor)
inline constexpr uint32_t init_camera_rig = 0x80015DB8;          // (rig, record, eye, u16 mode)
inline constexpr uint32_t shift_camera_rig = 0x80015EC8;         // (rig, offset)
inline constexpr uint32_t init_camera_director = 0x8001678C, free_camera_director = 0x80016860;  // (director)
inline constexpr uint32_t clear_contact_camera = 0x80015D9C;     // ()
inline constexpr uint32_t set_contact_camera = 0x80015D70;       // (object, point)
inline constexpr uint32_t shift_effect_particles = 0x80017918;   // (system, offset)
inline constexpr uint32_t actor_in_trigger = 0x8001141C;         // (object, actor, 0) -> 1 inside
inline constexpr uint32_t use_event_trigger = 0x80010D68;        // (object, 0, u16 0x7FFF)
inline constexpr uint32_t set_up_sky = 0x8001DEA8;               // (s16 kind, u16 picture, f32 fade)
inline constexpr uint32_t clear_weather = 0x8001E010, stop_weather = 0x8001E030;  // (weather)
inline constexpr uint32_t apply_section_kind = 0x80025CA0;       // (s16 x, s16 z): region and sky
inline constexpr uint32_t enter_area = 0x80026264;               // (s16 map, s16, s16, 0): the HUD
inline constexpr uint32_t set_hud_shown_a = 0x800254B4, set_hud_shown_b = 0x800254C8;  // (u8)
inline constexpr uint32_t map_lights_init = 0x8004DA20, map_lights_free = 0x8004DAA0;  // (lights)
inline constexpr uint32_t map_screen_place = 0x8004AF0C;         // (map screen, s16 x, s16 z)
inline constexpr uint32_t map_piece_found = 0x8004960C;          // (s16 x, s16 z)
}  // namespace calls

// Game data: the format that appends a text to a label.
inline constexpr uint32_t label_format = 0x800CD488;
inline constexpr uint32_t map_screen_code = 0xFFFF;

// ---- Map sections ----
// The grid: nine MapSectionSlot records, x slot outer, z slot inner.
namespace grid {
inline constexpr uint32_t slots = 0x800D8168, slot_size = 32, centre_slot = 0x800D81E8;
inline constexpr uint32_t slot_count = 9;
// MapSectionSlot.
inline constexpr uint32_t sl_ground_id = 0x00;  // s32
inline constexpr uint32_t sl_ground = 0x04;     // ModelInstance
inline constexpr uint32_t sl_record_id = 0x08;  // s32
inline constexpr uint32_t sl_item = 0x0C;       // loaded item, its SectionRecord 8 bytes in
inline constexpr uint32_t sl_second_id = 0x10;  // s32
inline constexpr uint32_t sl_second = 0x14;     // ModelInstance
inline constexpr uint32_t sl_serial = 0x18;     // u32 load serial
inline constexpr uint32_t sl_fade = 0x1C;       // u8, 255 fully shown
inline constexpr uint32_t sl_code = 0x1D;       // u8 grid code
inline constexpr uint32_t sl_state = 0x1E;      // u8 state bits
inline constexpr uint8_t ground_unplaced = 1, second_unplaced = 2, reset_state = 7, kept_state = 3;
inline constexpr uint8_t centre_code = 0x11, fully_shown = 255;
inline constexpr uint32_t record_offset = 8;  // a loaded item's SectionRecord

// SectionRecord fields.
inline constexpr uint32_t r_hidden = 0x1A;        // u8 hidden-neighbour mask
inline constexpr uint32_t r_shown = 0x1B;         // u8
inline constexpr uint32_t r_part_count = 0x24;    // u16
inline constexpr uint32_t r_object_count = 0x28;  // u16
inline constexpr uint32_t r_parts = 0x3C;         // word: 32-byte SectionPart entries
inline constexpr uint32_t r_objects = 0x44;       // word: 108-byte MapObject records
inline constexpr uint32_t object_size = 108, part_size = 32;
// MapObject fields read here.
inline constexpr uint32_t o_position = 0x00, o_flags = 0x14, o_kind = 0x16;  // f32[3], u16, u16
inline constexpr uint32_t o_number = 0x28;        // u16: a reference point's number
inline constexpr uint32_t o_name = 0x2C;          // a reference point's name
inline constexpr uint32_t o_facing = 0x3C;        // f32[3]: a reference point's facing
inline constexpr uint32_t o_models = 0x30, model_entry_size = 12;  // a kind-0 object's instances
inline constexpr uint32_t o_model_count = 0x68, o_model_flags = 0x6A;  // u16 each
inline constexpr uint16_t object_active = 0x8000, models_as_records = 2;
inline constexpr uint16_t kind_prop = 0, kind_ref_point = 6, kind_exit = 7, kind_camera = 8, kind_trigger = 9;

// The section table (game data): 22 rows of 30 entries {s16 ground, s16 record, s16 second}.
inline constexpr uint32_t table = 0x800DCBD0, table_row = 180, table_entry = 6;
inline constexpr int16_t first_x = 1, last_x = 21, first_z = 1, last_z = 29;
// Eight {u16 x slot, u16 z slot} pairs: the neighbour bit k of the hidden mask names.
inline constexpr uint32_t neighbours = 0x800CD59C, neighbours_size = 32;
// Ground ids swapped while game flag 0x1399 is set.
inline constexpr uint32_t swap_flag = 0x1399;
inline constexpr int32_t swap_from_a = 0x11F9, swap_to_a = 0x35AF, swap_from_b = 0xEA9, swap_to_b = 0x35BA;
// Load kinds of HeapHasRoomFor: five u32 free-memory minima, then five largest-block minima.
inline constexpr uint32_t free_minima = 0x800CD4C8, block_minima = 0x800CD4DC;
inline constexpr uint32_t load_ground = 3, load_second = 4;
inline constexpr uint32_t load_type_model = 1;  // the load queue makes a model instance

// The grid's globals.
inline constexpr uint32_t centre_x = 0x800D83FA, centre_z = 0x800D83FC;  // s16 section indices
inline constexpr uint32_t map_id = 0x800D8414, map_id_2 = 0x800D8416, map_id_3 = 0x800D8418;  // s16
inline constexpr uint32_t current_map = 0x800D8288, current_map_copy = 0x800D87F0;  // the centre's record
inline constexpr uint32_t extent_x = 0x800D8404, extent_z = 0x800D8408;  // f32 W and D
inline constexpr uint32_t next_serial = 0x800DA0C4;
inline constexpr uint32_t flush_request = 0x800DA39A;   // u16
inline constexpr uint32_t heap_short = 0x800DA398;      // u16
inline constexpr uint32_t sounds_again = 0x800DA394;    // u16: register the sections' sounds again
inline constexpr uint32_t load_queue = 0x800D9EB4;
inline constexpr uint32_t groups = 0x800D80D8;          // the roaming groups' table
inline constexpr uint32_t sky_kind = 0x800D94D8;        // s16
inline constexpr uint32_t sky_picture = 0x800D842C;     // u16
inline constexpr uint32_t weather = 0x800D841C;         // s16 requested kind, then the active one
inline constexpr uint32_t fog_amount = 0x800D8428;      // word
inline constexpr uint32_t clock_haze = 0x0C;            // the clock record's haze word
inline constexpr int16_t sky_open = 3, sky_inside = 4;
inline constexpr float sky_settle = 600.0f;
inline constexpr uint16_t sky_picture_weather = 2;
// A centre section without ids: the crash text, with the party's place.
inline constexpr uint32_t crash_text = 0x800DA104, crash_format = 0x800CD5BC;
inline constexpr uint32_t combatants = 0x800D9488;      // the fight's actor per combatant
inline constexpr uint32_t fight_record = 0x800E0BF0;    // word: its +0x2C the acting combatant
inline constexpr uint32_t fr_acting = 0x2C, cb_slot = 0x20;

// The memory watch.
inline constexpr uint32_t flush_cooldown = 0x800DA39C;    // u16
inline constexpr uint32_t trigger_cooldown = 0x800DA39E;  // u16
inline constexpr uint32_t fight_cooldown = 0x800DA396;    // u16
inline constexpr uint32_t frame_skip = 0x800DACA4;        // u16, read by the main loop
inline constexpr uint32_t flush_stamp = 0x800DA384, view_stamp = 0x800DA388;  // u32 frame stamps
inline constexpr uint32_t frame_counter = 0x800D8090;
inline constexpr uint32_t ratio_limit = 0x800CD4C0;       // f64: largest block / free memory
inline constexpr uint32_t fight_free_limit = 0x800CD4A0, fight_block_limit = 0x800CD4A4;  // f32
inline constexpr uint32_t fragmented_blocks = 41;
inline constexpr uint16_t flush_quiet = 120, trigger_quiet = 180;
inline constexpr uint16_t skip_frames = 2;
}  // namespace grid

// Entering and leaving the world, map points, the ambient sound.
namespace entry {
inline constexpr uint32_t world_active = 0x800D8298;  // u16
inline constexpr uint32_t world_kind = 0x800D90A6;    // s16: 0, 1 or 2
inline constexpr uint32_t pending_exit = 0x800D9064, pending_offset = 0x800D9068;
inline constexpr uint32_t entry_x = 0x800D840C, entry_z = 0x800D8410;  // f32
inline constexpr uint32_t effect_a = 0x800D84A4, effect_b = 0x800D84A8;  // f32
inline constexpr uint32_t camera_rig = 0x800D829C;
inline constexpr uint32_t camera_director = 0x800D9694;
inline constexpr uint32_t effects = 0x800D84B8;       // the field's particle system
inline constexpr uint32_t map_lights = 0x800D8900;
inline constexpr uint32_t cleared_on_entry = 0x800DB154;  // u16
inline constexpr uint32_t recording = 0x800DA38C;     // u16: map points are recorded
inline constexpr uint32_t entry_stamp = 0x800DA390;   // u32: the frame the world was entered
// Game data.
inline constexpr uint32_t effect_textures = 0x800CD860, effect_textures_size = 68, effect_texture_count = 17;
inline constexpr uint32_t effect_kind1 = 0x800CD8A4, effect_kind0_b = 0x800CD8A8, effect_kind0_a = 0x800CD8AC;
// Actor and effect capacities per world kind.
inline constexpr uint32_t effects_default = 384;
inline constexpr uint32_t actor_table_mode = 3;
inline constexpr uint16_t rig_mode_kind2 = 3;

// The ring of map points and the entry point.
inline constexpr uint32_t points = 0x800D90E0, point_count = 15, point_size = 44;
inline constexpr uint32_t point_index = 0x800D9374, point_spare = 0x800D9376, point_countdown = 0x800D9378;
inline constexpr uint32_t entry_point = 0x800D906C;
// MapPoint.
inline constexpr uint32_t mp_position = 0x00, mp_facing = 0x0C, mp_eye = 0x14;
inline constexpr uint32_t mp_x = 0x20, mp_z = 0x22, mp_map = 0x24, mp_map_2 = 0x26, mp_map_3 = 0x28;
inline constexpr uint32_t nearest_start = 0x800CD4A8;  // f32 (game data)
inline constexpr int32_t point_scale = 100;

// The ambient sound record.
inline constexpr uint32_t ambient = 0x800D9098;
inline constexpr uint32_t am_item = 0x00, am_handle = 0x04, am_slot = 0x08, am_requested = 0x0A, am_current = 0x0C;
inline constexpr uint32_t ambient_level = 0x800DA0E4;  // f32
inline constexpr uint32_t start_volume = 0x800CD8B0, frame_volume = 0x800CD8B8;  // f32 (game data)
inline constexpr uint32_t ambient_pan = 128;
}  // namespace entry

// Map exits and the section crossing.
namespace exits {
inline constexpr uint32_t edge_exit = 0x800E6620, edge_offset = 0x800E6690, load_exit = 0x800E66A0;
// An exit object.
inline constexpr uint32_t e_map = 0x28, e_x = 0x2A, e_z = 0x2C, e_arrive = 0x2E, e_look = 0x36;  // 16-bit
inline constexpr uint16_t no_arrival = 0x7FF8;
// The camera rig.
inline constexpr uint32_t rig_height = 0x800D8308;   // f32: rig +0x6C
inline constexpr uint32_t rig_forward = 0x30;
inline constexpr uint32_t rig_settle = 0x800D831C;   // u16: rig +0x80
inline constexpr uint16_t settle_after_exit = 5;
inline constexpr uint32_t place_word = 0x800D8430;
inline constexpr uint32_t map_screen_position = 0x800D95A4;  // f32[3] in the map-screen record
// The fade an exit starts.
inline constexpr uint32_t fade_speed_word = 0x800CD508;
inline constexpr uint32_t recent_frames = 3;
// Game data.
inline constexpr uint32_t lowest_height = 0x800CD618, put_back_height = 0x800CD628, put_back_speed = 0x800CD62C;
inline constexpr uint32_t lowest_speed = 0x800CD620;    // f64
inline constexpr uint32_t shortest_facing = 0x800CD608; // f64
inline constexpr uint32_t camera_back = 0x800CD610, camera_rise = 0x800CD614;
}  // namespace exits

// Actors (1920-byte records): the fields the section code reads and writes.
namespace actor {
inline constexpr uint32_t count = 0x800D8440;  // s16
inline constexpr uint32_t array = 0x800D844C;  // word
inline constexpr uint32_t size = 1920;
inline constexpr uint32_t in_use = 0x02;       // s16
inline constexpr uint32_t flags = 0x1E;        // u16: bit 0 the current actor
inline constexpr uint32_t facing = 0x20;       // f32 x, z
inline constexpr uint32_t height = 0x64;       // f32
inline constexpr uint32_t position = 0x68, velocity = 0x74;  // f32[3]
inline constexpr uint32_t surface = 0x100;     // u16
inline constexpr uint32_t keep_code = 0x70A, no_fall_check = 0x70B, code = 0x70D;  // u8

// The actor table (0x78 bytes).
inline constexpr uint32_t table = 0x800D8440, table_size = 0x78;
inline constexpr uint32_t t_capacity = 0x00, t_exists = 0x02, t_rig = 0x04, t_current = 0x08;  // s16, u16, word, s16
inline constexpr uint32_t t_array = 0x0C, t_free = 0x10, t_count = 0x60, t_idle = 0x62;  // word, s16[40], s16, u16
inline constexpr uint32_t t_draw = 0x64, t_update = 0x68;                                // f32
inline constexpr uint32_t t_shadow = 0x6C, t_item = 0x70, t_keys = 0x74;                 // words
inline constexpr int16_t most = 40;
// Record fields.
inline constexpr uint32_t index = 0x000;                              // s16
inline constexpr uint32_t model = 0x004, companion = 0x008;           // words
inline constexpr uint32_t asset = 0x00C, next_asset = 0x010;          // s32
inline constexpr uint32_t anim = 0x014, anim_begun = 0x016, anim_done = 0x018;  // 16-bit
inline constexpr uint32_t anim_done_1 = 0x01A, anim_done_2 = 0x01C;
inline constexpr uint32_t wanted_facing = 0x028;                      // f32 x, z
inline constexpr uint32_t scale = 0x030, effective_size = 0x034, spawn_size = 0x038;  // f32
inline constexpr uint32_t companion_target = 0x03C, companion_smoothed = 0x048;        // f32[3]
inline constexpr uint32_t scale_target = 0x054, scale_saved = 0x058, scale_step = 0x05C;  // f32
inline constexpr uint32_t scale_active = 0x060;                       // u16
inline constexpr uint32_t body = 0x064;                               // the collision body
inline constexpr uint32_t body_flags = 0x080, body_contacts = 0x082;  // u16
inline constexpr uint32_t body_forces = 0x09C, body_owner = 0x0A0;    // words
inline constexpr uint32_t force_list = 0x0B0, force_second = 0x0B4;   // words
inline constexpr uint32_t material = 0x0BC, motion = 0x0E4, motion_damping = 0x0E8;
inline constexpr uint32_t nearest = 0x104, nearest_distance = 0x108;  // s16, f32
inline constexpr uint32_t companion_parameter = 0x10C;                // f32
inline constexpr uint32_t control = 0x11C, control_size = 52;
inline constexpr uint32_t stick_x = 0x11C, stick_y = 0x120;           // f32
inline constexpr uint32_t pressed = 0x124, held = 0x128, held_before = 0x150;  // u32
inline constexpr uint32_t ring = 0x154, ring_entries = 16, ring_entry = 16;
inline constexpr uint32_t w_x = 0x0, w_z = 0x4, w_radius = 0x8, w_queued = 0xC, w_speed = 0xE;
inline constexpr uint32_t ring_write = 0x254, ring_read = 0x256;      // u16
inline constexpr uint32_t last_distance = 0x258;                      // f32
inline constexpr uint32_t stuck_ticks = 0x25C;                        // u16
inline constexpr uint32_t destination = 0x260, arrival_radius = 0x268, turn_target = 0x26C;  // f32
inline constexpr uint32_t leash_centre = 0x274, leash_radius = 0x280;  // f32[3], f32
inline constexpr uint32_t fade_timer = 0x708;                         // s16
inline constexpr uint32_t alpha = 0x70C, idle_static = 0x70E;         // u8
inline constexpr uint32_t sounds = 0x710, sound_entry = 12, sound_last = 0x728;
inline constexpr uint32_t s_item = 0x0, s_handle = 0x4, s_voice = 0x8;
inline constexpr uint32_t slots = 0x730, slot_entry = 12, slot_count = 3;
inline constexpr uint32_t sl_item = 0x0, sl_instance = 0x4, sl_point = 0x8;
inline constexpr uint32_t timing_id = 0x756, field_758 = 0x758;       // u16
inline constexpr uint32_t tint_blend = 0x75C, tint_rate = 0x760, tint_colour = 0x764;  // f32
inline constexpr uint32_t light = 0x770;                              // f32[3]
inline constexpr uint32_t hold_last = 0x77C;                          // u8
// Flags.
inline constexpr uint16_t f_current = 0x0001, f_control = 0x0002, f_leashed = 0x0004, f_speed_a = 0x0008;
inline constexpr uint16_t f_moving = 0x0010, f_turning = 0x0020, f_faced = 0x0040, f_fading = 0x0100;
inline constexpr uint16_t f_no_push = 0x0400, f_framed = 0x0800, f_instant_facing = 0x1000, f_scene_hidden = 0x2000;
inline constexpr uint16_t body_off = 0x8000;
inline constexpr int32_t leader_asset = 9721, no_asset = -1;
inline constexpr uint16_t fade_ticks = 120, fade_shown = 60;
inline constexpr uint16_t first_attack = 12, last_attack = 18, fallen = 9, late_key_a = 14, late_key_b = 15;

// Globals.
inline constexpr uint32_t model_context = 0x800D84B8;   // the model and effect context
inline constexpr uint32_t camera_points = 0x800D83B8, camera_point_count = 0x800D83F8;  // words, u16
inline constexpr uint32_t trail_newer = 0x800E6810, trail_older = 0x800E681C;  // f32[3]
inline constexpr uint32_t trail_newer_pair = 0x800E6828, trail_older_pair = 0x800E682C;  // u16 x, z
inline constexpr uint32_t scaled_count = 0x800DA49C;    // u16
inline constexpr uint32_t sky_light = 0x800D94FC;       // u8[3]
inline constexpr uint32_t game_data = 0x800E2830;       // word
inline constexpr uint32_t scene_running = 0x800DFE14;   // word
inline constexpr uint32_t combat_state = 0x800E0BF0;    // word, +0x4FBC cleared by a stuck combatant
inline constexpr uint32_t combat_walk = 0x4FBC;
inline constexpr uint32_t companion_item = 0x800DA4A0;  // word (game data)
inline constexpr uint32_t listed_assets = 0x800CDA50, listed_most = 10;  // u16, 0-terminated (game data)
inline constexpr uint32_t default_points = 0x800CDC0C;  // u16[3] (game data)
inline constexpr uint32_t point_format = 0x800CDC14;    // the attach-point failure text's format
inline constexpr uint32_t key_sounds = 0x800E0128, sounds_b = 0x800E02A8, sounds_c = 0x800E04A0;  // words
inline constexpr uint16_t view_walking = 0, view_fight = 1;
inline constexpr uint8_t field_walking = 3;
inline constexpr uint32_t attach_points = 8;

// Game data (f32 unless marked).
inline constexpr uint32_t table_tag = 0x800CDA94;
inline constexpr uint32_t unit = 0x800CDA88, motion_value = 0x800CDA8C, companion_value = 0x800CDA90;
inline constexpr uint32_t distance_default = 0x800CDA98;
inline constexpr uint32_t hint_span = 0x800CDA68, rest_lift = 0x800CDA78;  // f64
inline constexpr uint32_t ray_top = 0x800CDA70, ray_bottom = 0x800CDA74;
inline constexpr uint32_t scatter_m = 0x800CDA80, scatter_k = 0x800CDA84;
inline constexpr uint32_t frame_parameter = 0x800CDB10, frame_least = 0x800CDB14, c255 = 0x800CDB18;
inline constexpr uint32_t colour_factor = 0x800CDB20;  // f64
inline constexpr uint32_t tint_most = 0x800CDB28, fade_divisor = 0x800CDB2C, keep_factor = 0x800CDB34;
inline constexpr uint32_t trail_spacing = 0x800CDB38;
inline constexpr uint32_t probe_depth = 0x800CDB40, slow_down = 0x800CDB48;  // f64
inline constexpr uint32_t anim_distance = 0x800CDB50;
inline constexpr uint32_t fall_threshold = 0x800CDB60, fall_reset = 0x800CDB68, section_margin = 0x800CDB70;  // f64
inline constexpr uint32_t low_x = 0x800CDB78, low_z = 0x800CDB7C, nearest_start = 0x800CDB80;
inline constexpr uint32_t push_height = 0x800CDB84;
inline constexpr uint32_t tint_rise = 0x800CDB88, tint_fall = 0x800CDB90;  // f64
inline constexpr uint32_t move_start = 0x800CDCC0;
inline constexpr uint32_t least_progress = 0x800CDCC8;  // f64
inline constexpr uint32_t patience = 30, scene_patience = 300;
inline constexpr uint16_t idle_limit = 30;
inline constexpr float turn_step = 0.17453f;  // the float 0x3E32B7FE

// Routines of other areas the actors call.
inline constexpr uint32_t control_actor = 0x80014FEC;        // (actor, control record)
inline constexpr uint32_t clear_move_record = 0x80015510;    // (record)
inline constexpr uint32_t stop_motion = 0x80015530;          // (actor)
inline constexpr uint32_t velocity_a = 0x80015638, velocity_b = 0x80015690;  // (out, in)
inline constexpr uint32_t rig_add_point = 0x80015FEC;        // (position)
inline constexpr uint32_t choice_after_idle = 0x80050714;    // ()
inline constexpr uint32_t key_fraction = 0x8006C7FC, late_key_fraction = 0x8006C884;  // (data, id) -> f0
inline constexpr uint32_t drop_screen_refs = 0x80089EAC;     // (actor)
inline constexpr uint32_t fight_camera = 0x8008D8BC;         // (table)
}  // namespace actor

// Section parts and surface kinds.
namespace parts {
inline constexpr uint32_t kinds = 0x800D828C, records_a = 0x800D8290, records_b = 0x800D8294;  // words
inline constexpr uint32_t kind_count = 26, kind_size = 12, record_a_size = 40, record_b_size = 28;
inline constexpr uint32_t k_record_b = 0x00, k_record_a = 0x04;
inline constexpr uint32_t assignment = 0x800DA3A4;  // 26 byte pairs {A index, B index} (game data)
inline constexpr uint32_t tag = 0x800CD4F0;
inline constexpr uint32_t a1_value = 0x800CD4F4;  // f32 at record A1 +0x04
inline constexpr uint32_t b0_far = 0x800CD4F8, b0_near = 0x800CD4FC, b1_far = 0x800CD500, b1_near = 0x800CD504;
inline constexpr uint32_t ra_value = 0x04, rb_near = 0x04, rb_far = 0x18;
// SectionPart.
inline constexpr uint32_t p_surface = 0x18;  // word, over the u16 index at +0x1A
inline constexpr uint32_t p_index = 0x1A, p_flags = 0x1C, p_kind = 0x1E;  // u16 each
inline constexpr uint16_t prepared = 0x1000, hidden = 1;
inline constexpr uint16_t kind_plain = 0x0000, kind_counted = 0x1000, kind_linked = 0x2000, kind_ready = 0x3000,
                          kind_debug = 0x4000;
// Touching a part.
inline constexpr uint32_t body_flags = 0x1C, body_owner = 0x3C, body_position = 0x04;
inline constexpr uint16_t body_no_objects = 0x400;
inline constexpr uint32_t slippery_countdown = 0x800DA380;  // u16
inline constexpr uint16_t slippery_first = 14, slippery_last = 25, slippery_ticks = 20;
inline constexpr uint32_t field_action = 0x800D8164;  // u8: 3 walking
inline constexpr uint32_t action_request = 0x800DB064;  // s16: -1 none
inline constexpr uint8_t action_walking = 3;
}  // namespace parts

// ---- Sky and weather ----
namespace sky {
// SkyState.
inline constexpr uint32_t state = 0x800D94D8;
inline constexpr uint32_t s_kind = 0x00, s_current = 0x04, s_next = 0x10, s_rows = 0x1C;  // s16, slots, word
inline constexpr uint32_t s_light_a = 0x20, s_light_b = 0x24, s_light_c = 0x28, s_light_d = 0x2C, s_light_e = 0x30;
inline constexpr uint32_t s_fade_position = 0x34, s_fade_step = 0x38, s_flash = 0x3C;  // f32
inline constexpr uint32_t s_blend = 0x40, s_blend_target = 0x44, s_blend_step = 0x48;  // f32
// SkyPictureSlot: image item, its texels (12 RGBA texels a row), picture index.
inline constexpr uint32_t ps_image = 0x00, ps_texels = 0x04, ps_index = 0x08;
inline constexpr uint32_t image_texels = 0x14;  // an image item's texel word
inline constexpr int16_t kind_black = 2, kind_open = 3, kind_covered = 4;
inline constexpr uint32_t reset_request = 0x800DAED0;      // u32
inline constexpr uint32_t lightning_counter = 0x800DAED4;  // s16, 0..19
inline constexpr int16_t lightning_cycle = 20;
// Game data.
inline constexpr uint32_t pictures = 0x800CDF50, picture_count = 9;  // image ids of pictures 0..8
inline constexpr uint32_t row_tag = 0x800CDF74;                      // the row buffer's file tag
inline constexpr uint32_t blend_start = 0x800CDF78;
inline constexpr uint32_t fade_numerator = 0x800CE084, fade_end = 0x800CE080;
inline constexpr uint32_t chance_factor = 0x800CE060;  // f64
inline constexpr uint32_t flash_lightning = 0x800CE068, flash_open = 0x800CE070, flash_covered = 0x800CE078;  // f64
// The clock record's storm strength.
inline constexpr uint32_t clock_storm = 0x10;
// The camera rig's eye and aim point.
inline constexpr uint32_t eye = 0x800D829C, aim = 0x800D82A8;
inline constexpr uint32_t effect_volume = 0x800DA0E0;  // f32
// Where the sky draws: the 320 x 240 space, and the thunder of a lightning frame.
inline constexpr uint32_t space_w = 320, space_h = 240;
inline constexpr uint32_t thunder_first = 1820;
inline constexpr uint32_t get_time_of_day = 0x8007C2C4;  // (clock) -> f0

// The colours: texel divisors, clamps and byte scales (game data, floats unless marked).
inline constexpr uint32_t haze_limit = 0x800CDF7C, haze_divisor = 0x800CDF80, row_time = 0x800CDF84;
inline constexpr uint32_t line_divisor = 0x800CDF88, line_scale = 0x800CDF8C;
inline constexpr uint32_t divisor_1 = 0x800CDF90, divisor_1_blue = 0x800CDF94, divisor_2 = 0x800CDF98;
inline constexpr uint32_t row_ceiling = 0x800CDF9C, dim_below = 0x800CDFA0;
inline constexpr uint32_t row_scales = 0x800CDFA4;  // R, G, B, each scale then its 2^31 threshold
inline constexpr uint32_t band_time = 0x800CDFBC, band_divisor = 0x800CDFC0;
inline constexpr uint32_t ambient_scale = 0x800CDFC8, ambient_offset = 0x800CDFD0, band_weight = 0x800CDFD8;  // f64
inline constexpr uint32_t ceiling_a = 0x800CDFE0, ceiling_b = 0x800CDFFC;
inline constexpr uint32_t light_scales[5] = {0x800CDFE4, 0x800CE000, 0x800CE018, 0x800CE030, 0x800CE048};
inline constexpr uint32_t columns = 12, first_band = 32, bands = 5, lines = 199;
inline constexpr uint32_t haze = 0x800D8428;  // f32: the weather's haze
}  // namespace sky

namespace weather {
// WeatherState.
inline constexpr uint32_t record = 0x800D841C, size = 36;
inline constexpr uint32_t w_requested = 0x00, w_active = 0x02, w_intensity = 0x04, w_haze = 0x0C;
inline constexpr uint32_t w_map_picture = 0x10, w_emitter = 0x14, w_sound_item = 0x18, w_sound_handle = 0x1C,
                          w_sound_slot = 0x20;
// The clock record's targets.
inline constexpr uint32_t c_kind = 0x06, c_intensity = 0x08, c_haze = 0x0C, c_fall = 0x14;
inline constexpr uint32_t sky_switched = 0x800DAEE0;  // s16: weather has put the sky on picture 2
inline constexpr uint32_t forward_x = 0x800D82CC, forward_z = 0x800D82D0;
inline constexpr int16_t kind_rain = 1, kind_flakes = 2;
inline constexpr uint16_t weather_picture = 2;
inline constexpr uint32_t rain_sound = 1819;
inline constexpr int16_t keep_alive = 300, rain_drop_life = 240;
// Game data.
inline constexpr uint32_t spawn_y = 0x800CE0CC, rain_colour = 0x800CE0D0, flake_colour = 0x800CE0E0;
inline constexpr uint32_t spawn_radius = 0x800CE0E4, spawn_ahead = 0x800CE0E8;
inline constexpr uint32_t height_base = 0x800CE0EC, height_top = 0x800CE0F0;
inline constexpr uint32_t rain_fall = 0x800CE0F8;  // f64
inline constexpr uint32_t rain_period_k = 0x800CE100, rain_period = 0x800CE104;
inline constexpr uint32_t flake_fall_k = 0x800CE108, flake_fall = 0x800CE118;  // f64
inline constexpr uint32_t flake_period = 0x800CE110, flake_life_k = 0x800CE120, flake_life = 0x800CE124;
inline constexpr uint32_t fall_rate = 0x800CE128, rise_rate = 0x800CE130;  // f64
inline constexpr uint32_t intensity_max = 0x800CE138;
inline constexpr uint32_t volume_k = 0x800CE140, volume_scale = 0x800CE148;                     // f64
inline constexpr uint32_t haze_snap = 0x800CE160, haze_rise = 0x800CE168, haze_fall = 0x800CE170;  // f64

// The two effect slots (emitter fields beyond the particle system's own).
inline constexpr uint32_t em_offset = 0x30, em_radius = 0x54;  // with the field effects' fields
inline constexpr uint32_t pt_impact = 0x4C, pt_closest = 0x58;
inline constexpr int16_t slot_life = 60, splash_life = 120;
inline constexpr uint16_t drop_image_rain = 4, splash_image_rain = 16;
// Game data of the drops and splashes.
inline constexpr uint32_t normal_bias = 0x800CE090, impact_half = 0x800CE094, splash_reach = 0x800CE098,
                          splash_half = 0x800CE09C, splash_size = 0x800CE0A0, drop_size = 0x800CE0B0,
                          closest_hit = 0x800CE0B4, closest_miss = 0x800CE0B8, drop_fade = 0x800CE0C0,  // f64
                          splash_growth = 0x800CE0C8;
// Console addresses of the callbacks the slots hold.
inline constexpr uint32_t update_weather = 0x8001E7C0, update_drop = 0x8001E138, spawn_splash = 0x8001E274,
                          spawn_drop = 0x8001E444;
}  // namespace weather

// The field's small effects on the particle system.
namespace field_fx {
inline constexpr uint32_t particle_system = 0x800D84B8;
inline constexpr uint32_t weather_emitter = 0x800D8430;  // word: the weather's drop slot
inline constexpr uint32_t temp_objects = 0x800D8900;     // the 16 temporary map objects
inline constexpr uint32_t add_temp_object = 0x8004DB1C;  // (table, u16 life, pos, radius; u16, f32, rgba, rgba)
inline constexpr uint32_t to_alive = 0x24, alive = 0x02;  // a temporary object's record word, its s16
// Emitter fields.
inline constexpr uint32_t em_particle_life = 0x1A, em_base = 0x24, em_vector = 0x30, em_above = 0x40,
                          em_colour = 0x44, em_range = 0x54, em_position = 0x1D4, em_velocity = 0x1E0;
inline constexpr uint32_t spawn_drift = 0x80016E94, spawn_rising = 0x80017138;
}  // namespace field_fx
}  // namespace world

// Dice.
GAME_FUNC(RandomInRange);    // (a, b) -> integer between them, both included
GAME_FUNC(RollDice);         // (u8 dice, u8 sides) -> u16 sum
GAME_FUNC(GetSuccessLevel);  // (s16 margin) -> level 1..21

// Game flags.
GAME_FUNC(GetGameFlag);         // (u16 id) -> 0 or 1
GAME_FUNC(SetGameFlag);         // (u16 id, u8 value)
GAME_FUNC(SetGameFlagBits);     // (u16 first, u16 last, u16 value): the bits, lowest first
GAME_FUNC(WriteFlagGroups);     // (u8 clock byte, u8 weekday, u8 week, u8 period)
GAME_FUNC(SetFlags2319To2320);  // (u8 value)
GAME_FUNC(SetFlags2321To2324);  // (u8 value)
GAME_FUNC(LoadFlagTable);       // () -> 1
GAME_FUNC(FreeFlagTable);       // () -> 1
GAME_FUNC(FindFlagGroup);       // (u8 key, records, u8 count) -> index, count when none
GAME_FUNC(FlagsFromPartyEvent); // (u8 statistic) -> 0
GAME_FUNC(FlagsFromPartySkill); // (u8 skill) -> 0
GAME_FUNC(SetLatestHighFlag);   // (u16 number)

// In-game modes and fades.
GAME_FUNC(InGameModeStep);       // (cursor*) -> 1 to stay in the game, 0 when it ended
GAME_FUNC(BeginGame);
GAME_FUNC(EndGame);
GAME_FUNC(ChoicePanelModeStep);  // (cursor*) -> the next mode

// Game data.
GAME_FUNC(LoadGameData);
GAME_FUNC(UnloadGameData);

// Title theme and intro.
GAME_FUNC(TitleModeStep);       // (cursor*) -> 0 to stay in the title state, 1 to enter the game
GAME_FUNC(StartTitleTheme);
GAME_FUNC(IntroStep);           // (cursor*) -> 1 while the intro runs, 0 when it ended
GAME_FUNC(LoadIntroResources);
GAME_FUNC(FreeIntroResources);
GAME_FUNC(CreateIntroModel);
GAME_FUNC(FreeIntroModel);
GAME_FUNC(IntroFadeStep);       // (u16* phase, u8* alpha, u8* second alpha or 0, hold; u8* screen, next)
GAME_FUNC(IntroDrawImage);      // (cursor*, u8 alpha, image)
GAME_FUNC(IntroDrawTextLine);   // (cursor*, s16* y, text)
GAME_FUNC(IntroImageScreen5);   // screens: (cursor*) -> the screen for the next frame
GAME_FUNC(IntroTextScreen);
GAME_FUNC(IntroModelScreen);
GAME_FUNC(IntroImageScreen2);
GAME_FUNC(IntroImageScreen3);

// Label text and the map screen's steps.
GAME_FUNC(AppendLabelText);    // (buffer, text, widest) -> the wider of widest and the text
GAME_FUNC(StepMapScreen);      // (mode, code): code 0xFFFF runs a step, others nothing
GAME_FUNC(MapPiecesCallback);  // reached by address from game data
GAME_FUNC(MapScreenCallback);  // reached by address from game data

// Map sections: the grid and section loading.
GAME_FUNC(LoadMapSection);          // (s16 x, s16 z): re-centres the grid
GAME_FUNC(GetMapTableEntry);        // (u8 code) -> the slot's SectionRecord or 0
GAME_FUNC(ResetSectionSlot);        // (slot, x slot, z slot)
GAME_FUNC(ResetSectionSlots);       // ()
GAME_FUNC(SetSectionGrid);          // (s16 x, s16 z)
GAME_FUNC(ApplySectionModelSwaps);  // (slot)
GAME_FUNC(ReuseLoadedSection);      // (old nine slots, slot)
GAME_FUNC(LoadSectionData);         // (slot)
GAME_FUNC(HeapHasRoomFor);          // (load kind) -> 1/0
GAME_FUNC(PlaceSectionModel);       // (instance or 0, u8 code)
GAME_FUNC(FinishSectionLoads);      // ()

// Section release and the memory watch.
GAME_FUNC(FreeMapSection);          // (slot, use the free queue, keep)
GAME_FUNC(FreeAllMapSections);      // ()
GAME_FUNC(ReleaseSectionGrid);      // ()
GAME_FUNC(FlushMapMemory);          // ()
GAME_FUNC(CheckMapHeap);            // () -> 1 when the walking mode is to flush
GAME_FUNC(CheckFightHeap);          // () -> 1 when it reloaded the actors' models

// Entering and leaving the world, map points, the ambient sound.
GAME_FUNC(EnterWorld);              // (s16 kind, s16 resume)
GAME_FUNC(LeaveWorld);              // (u16 keep ambient)
GAME_FUNC(ResetMapPoints);          // (point)
GAME_FUNC(RecordMapPoint);          // (leader or 0, point)
GAME_FUNC(StopAmbientSound);        // (u16 forget)
GAME_FUNC(CheckAmbientChange);      // ()
GAME_FUNC(UpdateAmbientSound);      // ()

// Reference points and map points.
GAME_FUNC(FindRefPoint);            // (record, u16 number) -> object or 0
GAME_FUNC(FindRefPointByName);      // (record, name, must exist) -> object or 0
GAME_FUNC(FindMapPoint);            // (position, x, s16 z, s16 map; u16 nearest) -> point or 0

// Map exits and section crossing.
GAME_FUNC(TakeMapExit);             // (actor or 0, exit, offset or 0)
GAME_FUNC(CheckLeaderLeftSection);  // (actor)
GAME_FUNC(MakeEdgeExit);            // (map, x, z, offset)
GAME_FUNC(MakeLoadExit);            // (map, x, z, position)
GAME_FUNC(RequestMapExit);          // (exit)
GAME_FUNC(ShiftActorAndView);       // (offset, actor)
GAME_FUNC(RebaseGridCode);          // (s16 x, s16 z, u8 code) -> the code round the new centre
GAME_FUNC(RebaseActorGridCodes);    // (s16 x, s16 z)

// Section parts and surface kinds.
GAME_FUNC(AllocSurfaceTables);      // ()
GAME_FUNC(FreeSurfaceTables);       // ()
GAME_FUNC(PrepareSectionParts);     // (record)
GAME_FUNC(OnTouchSectionPart);      // (body, part): the collision code's touch callback

// The actor table and records.
GAME_FUNC(InitActorTable);          // (rig, s16 capacity, shadow item id or 0)
GAME_FUNC(FreeActorTable);          // ()
GAME_FUNC(InitActor);               // (record, s16 index)
GAME_FUNC(SpawnActor);              // (f12 size, f14 x, y, z; asset id) -> actor
GAME_FUNC(DespawnActor);            // (actor)
GAME_FUNC(DespawnAllActors);        // ()
GAME_FUNC(ActorReleaseModels);      // (actor)
GAME_FUNC(ActorUnloadResources);    // (actor): models and sounds, the asset id kept
GAME_FUNC(UnloadAllActorResources); // ()
GAME_FUNC(ActorSetFlags);           // (actor, u16 mask) -> flags
GAME_FUNC(ActorClearFlags);         // (actor, u16 mask) -> flags
GAME_FUNC(ClearAllActorsHidden);    // ()

// Placing actors and section frames.
GAME_FUNC(GetSectionOffset);         // (u8 code, f32[2] out)
GAME_FUNC(ActorGetCentredPosition);  // (actor, f32[3] out)
GAME_FUNC(SectionToCentred2);        // (u8 code, f32[2] point)
GAME_FUNC(CentredToSection3);        // (u8 code, f32[3] point)
GAME_FUNC(PlaceActor);               // (actor, f32 height hint, s16 mode, u16 attempt) -> 1 placed

// The frame's update.
GAME_FUNC(UpdateActors);             // (table, s16 ticks)

// Movement.
GAME_FUNC(ActorStop);                // (actor)
GAME_FUNC(ActorMoveTo);              // (actor, f32 x, f32 z, f32 radius; u16 speed flag)
GAME_FUNC(ActorQueueWaypoint);       // (actor, f32 x, f32 z, f32 radius; u16 speed flag)
GAME_FUNC(ActorClearWaypoints);      // (actor)
GAME_FUNC(ActorNextWaypoint);        // (actor)
GAME_FUNC(ActorSetFacing);           // (actor, f32 dx, f32 dz)
GAME_FUNC(ActorFacePoint);           // (actor, f32[3] point)
GAME_FUNC(ActorClearFacePoint);      // (actor)
GAME_FUNC(ActorInjectButtons);       // (actor, bits)
GAME_FUNC(ActorMovementStep);        // (actor)
GAME_FUNC(ActorSetTarget);           // (actor, f32[3] centre, f32 radius)
GAME_FUNC(ActorClearTarget);         // (actor)
GAME_FUNC(ActorApplyTarget);         // (actor, centre)
GAME_FUNC(ActorFinishMove);          // (actor)
GAME_FUNC(FinishAllActorMoves);      // ()

// Models, attachments, sounds and looks.
GAME_FUNC(ActorSetModel);            // (actor, asset id)
GAME_FUNC(ActorSetSlot);             // (actor, slot, model item id)
GAME_FUNC(ActorReleaseSlot);         // (actor, slot)
GAME_FUNC(ActorSetSlotAttachPoint);  // (actor, slot, u16 point, a3; word): the last two for the failure text
GAME_FUNC(ReleaseSlotInstance);      // (slot entry)
GAME_FUNC(ActorReleaseSlotInstances);  // (actor)
GAME_FUNC(ActorLoadSound);           // (actor, key record or 0, kind 0..2, index) -> sound entry
GAME_FUNC(ActorReleaseSound);        // (actor, entry 0 or 1)
GAME_FUNC(ActorReleaseSounds);       // (actor)
GAME_FUNC(ActorModelSetFlag100);     // (actor)
GAME_FUNC(ActorModelClearFlag100);   // (actor)
GAME_FUNC(ActorChangeScale);         // (actor, f32 factor, f32 ticks)
GAME_FUNC(ActorRestoreScale);        // (actor, f32 ticks)
GAME_FUNC(ActorStartTint);           // (actor, f32 ticks, f32 red, f32 green; f32 blue)
GAME_FUNC(ActorEndTint);             // (actor, f32 ticks)
GAME_FUNC(ActorStartFadeOut);        // (actor)
GAME_FUNC(ActorHasListedAsset);      // (actor) -> 1 listed
GAME_FUNC(ActorIsIdleStatic);        // (actor) -> 1 static and idle

// Least bodies.
GAME_FUNC(func_8000A234);  // the game's one empty function (empty_bodies.cpp)

// Sky state and pictures.
GAME_FUNC(ClearSkyPicture);   // (slot)
GAME_FUNC(FreeSkyPicture);    // (slot)
GAME_FUNC(SetSkyPicture);     // (slot, s16 index)
GAME_FUNC(AllocSkyRowBuffer); // ()
GAME_FUNC(FreeSkyPictures);   // ()
GAME_FUNC(InitSky);           // ()
GAME_FUNC(ShutDownSky);       // ()
GAME_FUNC(SetUpSky);          // (s16 kind, s16 picture, f32 fade frames as a word)
GAME_FUNC(SetSkyBlend);       // (f12 target, f14 frames)
GAME_FUNC(ClearSkyColours);   // ()
GAME_FUNC(ResetSky);          // ()

// The sky's frame and its colours.
GAME_FUNC(UpdateSky);         // (dl, s16 frames) -> dl
GAME_FUNC(ComputeSkyRows);    // (P1, P2, shift, time; fade, rows, flash) -> lines written
GAME_FUNC(SampleSkyBand);     // (P1, P2, time, fade; s16 row, float out[3])
GAME_FUNC(ComputeSkyLight);   // (P1, P2, time, fade; &A, &B, &C, &D, &E, flash term)
GAME_FUNC(DrawSkyRows);       // (dl, rows, u16 n) -> dl
GAME_FUNC(ClearSkyRows);      // (rows)

// Weather.
GAME_FUNC(UpdateWeather);     // (weather, s16 frames)
GAME_FUNC(ClearWeather);      // (weather)
GAME_FUNC(StopWeather);       // (weather)
GAME_FUNC(StopWeatherSound);  // (weather)
GAME_FUNC(CreateWeatherEmitter);  // (anchor, offset, colour, s16 drop image; s16 splash image, splash spawn) -> drop slot
GAME_FUNC(SpawnWeatherDrop);      // (system, drop slot)
GAME_FUNC(UpdateWeatherDrop);     // (system, drop slot, particle)
GAME_FUNC(SpawnWeatherSplash);    // (system, splash slot)
GAME_FUNC(MakeWeatherSplash);     // (particle, point, normal)

// Field particle effects.
GAME_FUNC(SpawnParticleBurst);    // (pos, limit, colour, s16 life; s16 image, s16 count, min, max, step, u16 object)
GAME_FUNC(SpawnDriftParticle);    // (system, slot)
GAME_FUNC(CreateDriftEmitter);    // (base*, offset, colour, above; s16 life, s16 image, step)
GAME_FUNC(SpawnRisingParticle);   // (system, slot)
GAME_FUNC(CreateRisingEmitter);   // (pos, s16 life, s16 image, s16 period; s16 particle life, size, A, B, range, vector) -> slot
GAME_FUNC(CreateObjectEmitter);   // (pos, size, s16 life, u16 moving)
GAME_FUNC(CreateEmitterRow);      // (start, direction x z, s16 life)
GAME_FUNC(func_8001790C);         // nothing
GAME_FUNC(ShiftEffectParticles);  // (system, offset)

// ---- Walking on the map ----
namespace world {
namespace field {
// FieldState fields.
inline constexpr uint32_t fs_leader = 0x00, fs_asset = 0x04, fs_spawn = 0x08, fs_hud = 0x0C, fs_entered = 0x0E;
inline constexpr uint32_t fs_from_black = 0x10, fs_busy_first = 0x14, fs_busy_last = 0x2C, fs_message = 0x30;
inline constexpr uint32_t action = 0x800D8164;        // u8: the field action
// The walking mode's words.
inline constexpr uint32_t frames = 0x800DB060;        // u32: frames since the map was entered
inline constexpr uint32_t request = 0x800DB064;       // u16: requested action, 0xFFFF none
inline constexpr uint32_t entry_pending = 0x800DB066, leave_request = 0x800DB067, reload_request = 0x800DB068;  // u8
inline constexpr uint32_t event_count = 0x800DB06A;   // u16: controller events of this frame
inline constexpr uint32_t quiet_fade = 0x800DB06C;    // u32: mode 9 fades in next frame
inline constexpr uint32_t screen_prepared = 0x800DB070;  // u32: screen preparation done
inline constexpr uint32_t wait_counter = 0x800DB074;  // u16
inline constexpr uint16_t no_request = 0xFFFF;
inline constexpr uint32_t loader_busy = 0x800D9EB0;   // u16: the free queue's count
inline constexpr uint32_t sky_kind_copy = 0x800D955E; // u16
inline constexpr uint32_t message_record = 0x800D964C;  // word: the field message record (+4 shown)
inline constexpr uint32_t input_handler = 0x800DE9A0, busy_extra = 0x800DE9A4;  // words
inline constexpr uint32_t on_map = 0x800DB080, clear_first_busy = 0x800DB084, first_action_menu = 0x800DFE18;
inline constexpr uint32_t rig_pointer = 0x800D8444;   // word: the actor table's camera rig
inline constexpr uint32_t rig_aim = 0x800D82A8, rig_goal = 0x800D82C0;
inline constexpr uint32_t map_screen_toggle = 0x800D813C;
// The field timer.
inline constexpr uint32_t timer = 0x800DB050, timer_function = 0x800DB054, timer_argument = 0x800DB058;
inline constexpr uint8_t timer_frames = 3;
inline constexpr uint16_t notice_flag = 3617;
// Game data.
inline constexpr uint32_t request_speed = 0x800CE210, quiet_speed = 0x800CE214, entry_speed = 0x800CE2CC;  // f32
inline constexpr uint32_t entry_format = 0x800CE2B0, notice_text = 0x800CE28C, marker_key = 0x800CE1E0;
// Field actions.
inline constexpr uint8_t act_end = 0, act_fight = 2, act_walk = 3, act_reenter = 4, act_menu = 8, act_reload = 15;
inline constexpr uint8_t act_relocate = 17, act_event = 18, act_quiet_step = 19, act_wait = 22, act_after_wait = 23;
inline constexpr uint16_t button_a = 0x8000, button_start = 0x1000;
inline constexpr uint32_t e_buttons = 0x08;           // a controller event's buttons
// The field picture record.
inline constexpr uint32_t picture_size = 24, picture_pixels = 0x14, picture_bytes = 153600;
inline constexpr uint32_t picture_least_block = 40, picture_room = 153616;
inline constexpr uint32_t marker_asset = 3423;
inline constexpr uint16_t event_map = 1355;
// The view record of PlaceViewInCell.
inline constexpr uint32_t v_first = 0x00, v_second = 0x0C, v_first_cell = 0x18, v_second_cell = 0x24;
inline constexpr uint32_t v_cell_x = 0x30, v_cell_z = 0x32, v_base_x = 0x34, v_base_z = 0x36;

// Routines of other areas the walking mode calls (console addresses).
inline constexpr uint32_t snapshot_out = 0x80026C78, snapshot_in = 0x80026D08;  // ()
inline constexpr uint32_t message_input = 0x800505A0;  // (answer)
inline constexpr uint32_t hud_portraits = 0x80026FB4;  // (cursor) -> cursor
inline constexpr uint32_t hud_layer_a = 0x800248A4, hud_layer_b = 0x8002569C;  // (cursor[, u16]) -> cursor
inline constexpr uint32_t map_screen_update = 0x8004A5A8, map_screen_draw = 0x8004AD14;
inline constexpr uint32_t hud_overlay = 0x800240B8;    // (cursor, forward) -> cursor
inline constexpr uint32_t overlay_forward = 0x800D82CC;
inline constexpr uint32_t pass_through = 0x8007F94C;   // (x) -> x
inline constexpr uint32_t update_groups = 0x8000F6A4;  // (groups, ticks)
inline constexpr uint32_t advance_clock = 0x8007C054, status_effects = 0x80071444, party_ticks = 0x80078D64;
inline constexpr uint32_t show_message = 0x800115A0;   // (text)
inline constexpr uint32_t map_screen_set = 0x8004B6F0; // (map screen, u16 shown)
inline constexpr uint32_t hud_set_up[3] = {0x80024030, 0x800247C0, 0x80025640};
inline constexpr uint32_t hud_tear_down[3] = {0x800246F8, 0x800254DC, 0x80025C64};
inline constexpr uint32_t init_groups = 0x8000EDD4, free_groups = 0x8000EEA4, release_groups = 0x8000F330;
inline constexpr uint32_t sound_event = 0x8004E738;    // (manager, u16)
}  // namespace field

// The field-view frame.
namespace view {
inline constexpr uint32_t centre_ground = 0x800D81EC;  // word: the centre slot's ground instance
inline constexpr uint32_t exit_mark = 0x800DA3D8;      // u16
inline constexpr uint32_t pre_pass = 0x800DA380;       // u16 ticks
inline constexpr uint32_t ring_forward = 0x800D82D4;
inline constexpr uint32_t debug_text = 0x800DA104;
inline constexpr uint16_t point_countdown_reset = 120;
// Game data.
inline constexpr uint32_t exit_fade = 0x800CD940, point_spacing = 0x800CD944, least_apart = 0x800CD948;  // f32, f32, f64
inline constexpr uint32_t formats[5] = {0x800CD8C0, 0x800CD8DC, 0x800CD908, 0x800CD914, 0x800CD928};
// Routines of other areas (console addresses).
inline constexpr uint32_t leader_note = 0x80083838;    // (leader)
inline constexpr uint32_t sky_overlay_a = 0x80029764, sky_overlay_b = 0x80027654;  // (cursor) -> cursor
inline constexpr uint32_t draw_ring = 0x8000D574;      // (cursor*, centre, s16 ticks)
inline constexpr uint32_t draw_actors = 0x80013DCC;    // (table, cursor, s16 ticks, 0; 0) -> cursor
inline constexpr uint32_t draw_overlays = 0x8000DD44, draw_deferred = 0x8000DC98;  // (cursor*)
inline constexpr uint32_t temp_objects_step = 0x8004DC74;  // (objects, ticks)
}  // namespace view

// The camera rig, actor control and camera shots.
namespace camera {
inline constexpr uint32_t rig = 0x800D829C;
// CameraRig fields.
inline constexpr uint32_t r_eye = 0x00, r_aim = 0x0C, r_third = 0x18, r_look = 0x24, r_forward = 0x30;
inline constexpr uint32_t r_difference = 0x38;
inline constexpr uint32_t r_spring = 0x46, r_height_angle = 0x48, r_base_angle = 0x4C, r_turn = 0x58;
inline constexpr uint32_t r_distance = 0x5C, r_least_distance = 0x64, r_timer = 0x68, r_follow = 0x6A;
inline constexpr uint32_t r_height = 0x6C, r_focus = 0x70, r_section = 0x88, r_sixth = 0x90;
inline constexpr uint32_t r_tracked = 0x11C, r_tracked_count = 0x15C;
inline constexpr uint32_t tracked = 0x800D83B8, tracked_count = 0x800D83F8, tracked_most = 16;
inline constexpr uint16_t follow_turn = 1, follow_taken = 3, timer_object = 30;
// Control input record.
inline constexpr uint32_t i_stick_x = 0x00, i_stick_y = 0x04, i_buttons = 0x08, i_flags = 0x0C, i_alt_byte = 0x0D;
inline constexpr uint32_t modifier = 0x10, alt_move = 0x20;
inline constexpr uint32_t button_nudge = 0x8000, button_map = 0x4000;
// Actor fields.
inline constexpr uint32_t a_control_off = 0x0C, a_state = 0x14, a_nudge = 0x74, a_nudge_allowed = 0x82;
inline constexpr uint32_t a_slow_turn = 0x70A, a_nudge_on = 0x70B, a_lift = 0x34;
inline constexpr int16_t st_idle = 0, st_walk = 2, st_run = 3, st_kept = 9, st_alt = 25;
inline constexpr uint32_t turn_normal = 0x3EB2B7FE, turn_slow = 0x3E32B7FE;  // f32 bits
inline constexpr float nudge_scale = -0.06f;
// Globals.
inline constexpr uint32_t look_mode = 0x800DA4B0, nudge_switch = 0x800DA498;
inline constexpr uint16_t look_entering = 1, look_on = 2;
// Game data (f32 unless marked).
inline constexpr uint32_t direction_scale = 0x800CDC50, nudge_lift = 0x800CDC58;  // f32, f64
inline constexpr uint32_t look_angle = 0x800CDC60, look_turn = 0x800CDC64, look_tilt = 0x800CDC68;  // f32, f32, f64
inline constexpr uint32_t look_pan = 0x800CDC70, modifier_turn = 0x800CDC78;  // f64, f32
inline constexpr uint32_t dead_zone = 0x800CDC80, run_threshold = 0x800CDC88;  // f64
inline constexpr uint32_t facing_least = 0x800CDC90, facing_least_neg = 0x800CDC94, facing_neg = 0x800CDC98;
inline constexpr uint32_t step_drop = 0x800CDCA0;  // f64
inline constexpr uint32_t axis_length = 0x800CDCA8;
inline constexpr uint32_t speed_a = 0x800CDCB0, speed_b = 0x800CDCB8;  // f64

// The current actor and the shots.
inline constexpr uint32_t current = 0x800D8448;  // s16
inline constexpr uint32_t director = 0x800D9694;
inline constexpr uint32_t d_slots = 0x00, d_stack = 0x04, d_running = 0x14, d_made = 0x16, d_count = 0x18,
                          d_previous = 0x1A;
inline constexpr uint32_t dialogue_count = 0x800D96AC, previous_count = 0x800D96AE;  // u16
inline constexpr uint32_t shot_slots = 8, shot_size = 124, slots_bytes = 992;
inline constexpr uint32_t sh_running = 0x00, sh_index = 0x02, sh_time = 0x04, sh_flags = 0x06, sh_followed = 0x08,
                          sh_height = 0x0C, sh_object = 0x10;
inline constexpr uint16_t clear_on_stop = 1, clear_on_last = 2;
// Camera object fields.
inline constexpr uint32_t o_radius = 0x0C, o_gate = 0x10, o_data = 0x28;
inline constexpr uint32_t s_ref = 0x00, s_flags = 0x02, s_stamp = 0x04, s_angle = 0x08, s_distance = 0x0C,
                          s_duration = 0x10, s_start = 0x14, s_end = 0x20, s_progress = 0x2C;
inline constexpr uint16_t mv_jump = 1, mv_line = 2, mv_eased = 4, mv_in = 8, mv_out = 0x10, mv_any = 0x1F;
inline constexpr uint16_t set_distance = 0x100, set_angle = 0x200, aim_target = 0x2000, move_aim = 0x4000,
                          move_eye = 0x8000;
inline constexpr uint16_t rig_mode_shot = 2;
inline constexpr uint8_t mode_dialogue = 12;
// The contact camera.
inline constexpr uint32_t contact_object = 0x800DA4C0, contact_point = 0x800DA4C4, contact_countdown = 0x800DA4C8;
inline constexpr uint16_t contact_ticks = 60;
// Game data.
inline constexpr uint32_t no_leader_drop = 0x800CDCD0, dialogue_rise = 0x800CDCD8, far_apart = 0x800CDCE0;  // f64
inline constexpr uint32_t eased_end = 0x800CDCE8, eased_offset = 0x800CDCEC, eased_scale = 0x800CDCF0;
inline constexpr uint32_t in_end = 0x800CDCF8, in_clamp = 0x800CDD00, in_offset = 0x800CDD04;  // f64, f32, f32
inline constexpr uint32_t out_end = 0x800CDD08, out_clamp = 0x800CDD10;  // f64, f32
inline constexpr uint32_t aim_follow = 0x800CDD14, shot_radius = 0x800CDD1C, shot_tag = 0x800CDD18;
inline constexpr float aim_divisor = 24.0f;
}  // namespace camera

// The world drawn: the props of a section's cells, the section ring, model fog, the actors
// and their shadows.
namespace drawing {
// The prop pass. MapObject fields of a prop (kind 0), then its level sub-record at +0x28.
inline constexpr uint32_t prop_radius = 0x0C, o_stamp = 0x10, o_game_flag = 0x1E;
inline constexpr uint32_t o_levels = 0x28, level_size = 12;
inline constexpr uint32_t lv_far = 0x0, lv_asset = 0x4, lv_instance = 0x8;  // within a level
inline constexpr uint32_t o_angles = 0x4C, o_scale = 0x58, o_light = 0x64;   // f32[3], f32[3], word
inline constexpr uint32_t o_level_count = 0x68, o_prop_flags = 0x6A;         // u16 each
inline constexpr uint16_t anim_inverted = 0x200;                             // object flag
inline constexpr uint16_t p_no_see_through = 1, p_animated = 2, p_near_exempt = 4, p_light_word = 0x10,
                          p_always_deferred = 0x40;
inline constexpr uint32_t cell_list = 0x08, cell_count = 0x10;               // a section cell's
inline constexpr uint32_t r_cell_x = 0x0C, r_cell_z = 0x10;                  // SectionRecord f32
// The frame's translucent list: 8-byte entries {word instance, u16 flags}.
inline constexpr uint32_t deferred = 0x800E6710, deferred_count = 0x800DA38E, deferred_most = 32;
inline constexpr uint16_t deferred_placed = 2;
inline constexpr uint32_t chart_asset = 14154;  // a level-1 model that marks a charted place
inline constexpr uint32_t map_id_low = 0x800D8415, centre_x_low = 0x800D83FB, centre_z_low = 0x800D83FD;
using sky::aim;  // the camera rig's vec3s (one definition: units of both areas meet in one batch)
using sky::eye;
// Game data of the prop pass (f32 unless marked).
inline constexpr uint32_t cone_inner = 0x800CD6A0, cone_outer = 0x800CD6A4, near_factor = 0x800CD6A8;  // near: f64
inline constexpr uint32_t cone_alpha = 0x800CD6B0, sight_factor = 0x800CD6C0, sight_alpha = 0x800CD6C8;  // f64, f64, f32
inline constexpr uint32_t level_overlap = 0x800CD6D0, fade_out_band = 0x800CD6D4, fade_out_slope = 0x800CD6D8;
inline constexpr uint32_t fade_in_band = 0x800CD6E0, fade_in_slope = 0x800CD6E4, angle_scale = 0x800CD6EC;
inline constexpr uint32_t see_through_alpha = 96;
// Routines of other areas the props call.
inline constexpr uint32_t chart_object = 0x80056950;  // (index, map, x, z; 17, 0, 16)
inline constexpr uint32_t map_lights = 0x800D8900;
inline constexpr uint32_t map_record_load = 0x8004D9E0;   // (lights, instance, position, s16 ticks)
inline constexpr uint32_t prop_lights = 0x8004D9B0;       // (instance, record, object, s16 ticks)
inline constexpr uint32_t actor_lights = 0x8004D878;      // (actor, instance, s16 ticks)
inline constexpr uint32_t scale_colour = 0x8004D220;      // (rgba*, factor bits)
inline constexpr uint32_t ground_quad_state = 0x8004C350; // (cursor, mode) -> cursor
inline constexpr uint32_t ground_quad_draw = 0x8004C4A4;  // (cursor, record, pos, normal; size) -> cursor
inline constexpr uint32_t effect_slots = 0x800A842C;      // (cursor*, effects, forward, ticks; frame, pass)
inline constexpr uint32_t shadow_quad_mode = 10;

// The section ring.
inline constexpr uint32_t ring_neighbours = 0x800CD700, overlay_table = 0x800CD83C;  // {s16 r, s16 c}
inline constexpr uint32_t view_length = 0x800CD6F4, rect_margin = 0x800CD6F8, half_angle = 0x800CD6FC;
inline constexpr uint32_t no_new_loads = 0x800DA0B4;  // u16
inline constexpr uint32_t release_above = 0x17FFF;    // free bytes at most which unseen neighbours go
inline constexpr float dialogue_near = 0.1f, dialogue_far = 125.0f, world_near = 1.0f, world_far = 180.0f;
inline constexpr uint32_t ring_frame = 176, ring_cursor = 0x64;  // the ring's frame and its cursor word

// Model fog and colour.
inline constexpr uint32_t fog_switch = 0x800DFE14;  // word: the fog counts as none
inline constexpr uint32_t light_a = 0x800D94F8, light_b_alpha = 0x800D94FF, fog_colour = 0x800D9500;  // u8s
inline constexpr uint32_t light_e = 0x800D9508;     // u8[3]: the sky's directional light
inline constexpr uint32_t brightness = 0x800DA0C8;  // f32
inline constexpr uint32_t fog_scale = 0x800CD630;   // f32
inline constexpr int32_t fog_far = 1000, fog_near = 996;

// Actors drawn.
inline constexpr uint32_t sun_direction = 0x800D9524;  // three words
inline constexpr uint32_t second_x = 0x800D9538, second_strength = 0x800D953C, second_z = 0x800D9540;
inline constexpr uint32_t light_counter = 0x800DFD50;  // u16
inline constexpr uint32_t attach_scaling = 0x800DA490, companion_scaling = 0x800DA494, leader_scaling = 0x800DA498;
inline constexpr uint32_t cone_half = 0x800CDBD8, near_radius = 0x800CDBDC, near_radius_wide = 0x800CDBE0;
inline constexpr int32_t wide_near_asset = 0xDC3;
inline constexpr uint32_t attach_scale = 0x800CDBE4, leader_scale_on = 0x800CDBF4, leader_scale_off = 0x800CDBF8;
inline constexpr uint32_t companion_least = 0x800CDBFC, companion_turn = 0x800CDC00, companion_ease = 0x800CDC04;
inline constexpr uint32_t companion_scale = 0x800CDC08;
inline constexpr uint32_t light_r = 0x800CDB98, light_g = 0x800CDBA0, light_b = 0x800CDBA8;  // f32 each
inline constexpr uint32_t second_g = 0x800CDBB0, second_b = 0x800CDBB8;
inline constexpr uint32_t companion_settle = 0x3FB2B7FE;  // the float 1.39624
inline constexpr uint32_t companion_point = 3;
// Shadows.
inline constexpr uint32_t shadow_lift = 0x800CDAA0, shadow_length = 0x800CDAA8, shadow_cap = 0x800CDAAC;  // f64, f32, f32
inline constexpr uint32_t shadow_dark = 0x800CDAB0, shadow_divisor = 0x800CDAB8;  // f32, f64
inline constexpr uint32_t shadow_radius = 0x800CDAD4, shadow_base = 0x800CDAD8;
inline constexpr uint32_t shadow = 0x288;  // the actor's ground-quad record
inline constexpr uint32_t sq_colours = 0x208, sq_position = 0x218, sq_normal = 0x224, sq_size = 0x230,
                          sq_grounded = 0x238;  // within it
inline constexpr uint32_t a_attached = 0x01A, a_wanted = 0x01C;  // u16: an animation id pair the cone reads
inline constexpr uint32_t a_last_point = 0x110;                   // f32[3]: the companion's last point
}  // namespace drawing
}  // namespace world

// Walking mode and field actions.
GAME_FUNC(WalkingModeStep);       // (cursor*) -> the next in-game mode
GAME_FUNC(RequestFieldAction);    // (u16 action)
GAME_FUNC(IsFieldActionPending);  // () -> 1/0
GAME_FUNC(IsFieldBusy);           // () -> 1/0
GAME_FUNC(FieldHandleInput);      // (event)
GAME_FUNC(FieldWalkInput);        // (event)
GAME_FUNC(FieldWaitStep);         // (cursor*) -> 1 when its counter passed 9
GAME_FUNC(FieldStepNoInput);      // (cursor) -> cursor

// Field step.
GAME_FUNC(FieldStep);             // (cursor, u8 ticks) -> cursor
GAME_FUNC(DrawFieldHud);          // (cursor, ticks) -> cursor
GAME_FUNC(FieldTickParty);        // (u8 ticks)
GAME_FUNC(RunFieldTimer);         // ()
GAME_FUNC(SetFieldTimer);         // (function, argument)
GAME_FUNC(FieldCheckNoticeFlag);  // ()

// Entering and leaving maps.
GAME_FUNC(EnterMap);              // ()
GAME_FUNC(LeaveMap);              // (u16 keep)
GAME_FUNC(CaptureFieldPicture);   // () -> 1 taken, 0 short of memory
GAME_FUNC(SendPartyToMapMarker);  // ()
GAME_FUNC(PlaceViewInCell);       // (view, camera or 0, first, second)

// The field-view frame.
GAME_FUNC(UpdateFieldView);       // (cursor*, s16 ticks, leader or 0)

// The props of a section's cells.
GAME_FUNC(DrawCellProps);       // (cursor, record, view*, s16 column; s16 row, f32 dx, f32 dz) -> cursor
GAME_FUNC(ProjectOnSightLine);  // (prop xz, eye xz, aim xz, f32* lateral; f32* to aim) -> 1 nearer than the aim
GAME_FUNC(ReleasePropLevel);    // (prop + 0x28, u16 level)
GAME_FUNC(ReleasePropLevels);   // (prop + 0x28)
GAME_FUNC(DrawDeferredProps);   // (cursor*)
// The section ring.
GAME_FUNC(DrawSectionRing);      // (cursor*, view*, s16 ticks)
GAME_FUNC(DrawSectionGround);    // (cursor, slot) -> cursor
GAME_FUNC(DrawSectionOverlay);   // (cursor, slot) -> cursor
GAME_FUNC(DrawSectionOverlays);  // (cursor*)
GAME_FUNC(IsSectionOutOfView);   // (s16 r, s16 c) -> 1 when no line of the view fan crosses it
GAME_FUNC(SegmentCrossesSide);   // (p, q, side start, side end; u16 swapped) -> 1 on a crossing
// Model fog and colour.
GAME_FUNC(SetupModelFog);     // (instance, alpha, sky-light flag, rgba* or 0)
GAME_FUNC(SetupCombatModel);  // (as CreateModelInstance) -> instance
// Actors drawn.
GAME_FUNC(DrawActors);          // (table, cursor, s16 ticks, s16 world; s16 translucent) -> cursor
GAME_FUNC(ActorSetupLighting);  // (actor, instance, -, alpha; s16 ticks)
GAME_FUNC(LightMapModel);       // (instance, flags, -, alpha)
GAME_FUNC(DrawActorShadows);    // (table, cursor) -> cursor
GAME_FUNC(DrawActorShadow);     // (actor, cursor, f32 lift, u8 alpha) -> cursor
GAME_FUNC(ActorShadowAlpha);    // (table, actor, f32 distance, default alpha) -> alpha

// Actor control and the camera rig.
GAME_FUNC(ControlActor);             // (actor, control input)
GAME_FUNC(StickToCameraDirection);   // (f12 u, f14 v, forward, out)
GAME_FUNC(CameraRelativeDirection);  // (out, in)
GAME_FUNC(CameraRelativeVelocityA);  // (out, in)
GAME_FUNC(CameraRelativeVelocityB);  // (out, in)
GAME_FUNC(GetCameraLookMode);        // () -> u16
GAME_FUNC(StoreHalfAtDA4B0);         // (u16 look mode)
GAME_FUNC(InitCameraRig);            // (rig, record, start, u16 mode)
GAME_FUNC(CameraRigAddPoint);        // (position)
GAME_FUNC(ShiftCameraRig);           // (rig, delta)
GAME_FUNC(ClearMoveRecord);          // (record)
GAME_FUNC(ActorStopMotion);          // (actor)

// The current actor and camera shots.
GAME_FUNC(SetCurrentActor);          // (actor)
GAME_FUNC(ClearCurrentActor);        // ()
GAME_FUNC(ReleaseCurrentActor);      // (actor)
GAME_FUNC(GetCameraPoint);           // (rig, u16 flags, out)
GAME_FUNC(SetCameraPoint);           // (rig, u16 flags, point)
GAME_FUNC(UpdateCameraObject);       // (target or 0, object, rig, f32 ticks)
GAME_FUNC(InitCameraDirector);       // (director)
GAME_FUNC(FreeCameraDirector);       // (director)
GAME_FUNC(StartCameraShot);          // (director, s16 duration) -> slot
GAME_FUNC(StopCameraShot);           // (director, slot)
GAME_FUNC(UpdateCameraDirector);     // (director, f32 ticks)
GAME_FUNC(SetContactCamera);         // (object, target point)
GAME_FUNC(ClearContactCamera);       // ()

// Other names other code knows these addresses by.
inline constexpr auto& UpdateWorldFrame = EnterWorld;
inline constexpr auto& SetMapLoadState = LeaveWorld;
inline constexpr auto& func_8000AE84 = FlushMapMemory;
inline constexpr auto& func_8000B8FC = RebaseGridCode;
inline constexpr auto& func_80009D60 = HeapHasRoomFor;
inline constexpr auto& func_8001C17C = InitSky;
inline constexpr auto& BeginSceneChange = RequestFieldAction;
inline constexpr auto& SetMapMusicTrack = RequestFieldAction;
inline constexpr auto& SaveGameWithPicture = CaptureFieldPicture;
inline constexpr auto& UpdateCamera = UpdateFieldView;

// The world's light table and the map object helpers (map_helpers.cpp).
GAME_FUNC(func_8004DA20);        // (table): set-up
GAME_FUNC(func_8004DBE0);        // (table, u16 index): gives a record back
GAME_FUNC(func_8004D878);        // (actor, contact argument, u16 extra): the lights of its cell
GAME_FUNC(func_8004D36C);        // (record, u16 mask) -> the state bits left
GAME_FUNC(func_8004D150);        // (f12 value, f14 period) -> wrapped; f0 and f12 the value
GAME_FUNC(FindMapObjectOfKind);  // (map, start object, u16 kind) -> object; none stops the game
GAME_FUNC(func_80083838);        // (actor): the proximity pass over its cell

}  // namespace game
