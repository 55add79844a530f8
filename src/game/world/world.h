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
//   empty_bodies.cpp  the game's one empty function, which many console addresses share
//   standins.cpp    the least bodies of the routines the boot and frame code call, until
//                   this area's own code takes their place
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
}  // namespace calls

// Game data: the format that appends a text to a label.
inline constexpr uint32_t label_format = 0x800CD488;
inline constexpr uint32_t map_screen_code = 0xFFFF;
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

// Least bodies.
GAME_FUNC(func_8001C17C);  // the world's one-time set-up

}  // namespace game
