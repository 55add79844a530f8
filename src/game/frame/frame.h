#pragma once
// The main thread: its start, its one-time set-up, the frame loop and each frame's work.
//   main_thread.cpp   StartMainThread, InitMainThread, HandlePreNmi
//   loop.cpp          MainThreadLoop, the frame header, task-done bookkeeping
//   logic.cpp         RunFrameLogic (queues and the app-mode handlers), RunBootScreen
#include <cstdint>

#include "recomp/context.h"

namespace game {

namespace frame {
// Main-thread globals.
inline constexpr uint32_t stack_copy = 0x800DACA0;
inline constexpr uint32_t skip = 0x800DACA4;        // u16
inline constexpr uint32_t debug_switch = 0x800DACA6;  // u16
inline constexpr uint32_t boot_image = 0x800DACA8;
inline constexpr uint32_t boot_image_pending = 0x800DACAC;  // u8
inline constexpr uint32_t scheduler = 0x800DACB0;
inline constexpr uint32_t command_queue = 0x800DACB4;
inline constexpr uint32_t queue_buffer = 0x800DACB8;
inline constexpr uint32_t stack = 0x800DACBC;
inline constexpr uint32_t thread = 0x800DACC0;
inline constexpr uint32_t queue = 0x800DAE70;
inline constexpr uint32_t client = 0x800DAE88;
inline constexpr uint32_t phase_text = 0x800DA104;
inline constexpr uint32_t probe_visible = 0x800DA0BC;
inline constexpr uint32_t probe_x = 0x800DDBF0, probe_y = 0x800DDBF4;
inline constexpr uint32_t debug_record = 0x800D8130;
inline constexpr uint32_t debug_pos_a = 0x800D83FA, debug_pos_b = 0x800D83FC;  // s16
inline constexpr uint32_t free_queue_pointer = 0x800E4B64;
inline constexpr uint32_t screen_width_copy = 0x800E4B74, screen_height_copy = 0x800E4B76;
inline constexpr uint32_t stack_size = 24648;

// Game state block.
inline constexpr uint32_t state = 0x800D8088;
inline constexpr uint32_t state_size = 8832;
inline constexpr uint32_t app_mode = state + 0x0004;
inline constexpr uint32_t frame_counter = state + 0x0008;
inline constexpr uint32_t state_word_c = state + 0x000C;
inline constexpr uint32_t open_sound = state + 0x15C4;
inline constexpr uint32_t font = state + 0x1604;
inline constexpr uint32_t widget_list = state + 0x1608;
inline constexpr uint32_t free_queue = 0x800D96B0;
inline constexpr uint32_t load_queue = 0x800D9EB4;
inline constexpr uint32_t logic_enabled = state + 0x2030;  // u8
inline constexpr uint32_t float_a = state + 0x2058, float_b = state + 0x205C;

// Game data.
inline constexpr uint32_t tag = 0x800CDE40;
inline constexpr uint32_t fmt_phase_a = 0x800CDE44, fmt_phase_b = 0x800CDE54;
inline constexpr uint32_t fmt_debug = 0x800CDE68, fmt_overflow = 0x800CDE80;
inline constexpr uint32_t probe_bound_x = 0x800CDEC0, probe_bound_y = 0x800CDEC4;
inline constexpr uint32_t scissor_scale = 0x800CD298;
inline constexpr uint32_t floats_source_a = 0x800CDED0, floats_source_b = 0x800CDED4;
inline constexpr uint32_t boot_scale_k = 0x800CDEF0, boot_scale_s = 0x800CDEF4;
inline constexpr uint32_t font_sheets = 0x800DA308;  // 8-byte entries ended by a 0 word
inline constexpr uint32_t boot_image_id = 0x37C3;
inline constexpr uint32_t viewport_address = 0x800D8038;

// Console addresses of the routines the frame calls in other areas.
inline constexpr uint32_t sprintf = 0x800C2F80;
inline constexpr uint32_t world_setup = 0x8001C17C;
inline constexpr uint32_t free_queue_init = 0x800CC0C0, free_queue_run = 0x800CC1B4;
inline constexpr uint32_t load_queue_init = 0x800CBD70, load_queue_run = 0x800CBF24;
inline constexpr uint32_t font_setup = 0x800AA2EC, font_add_sheet = 0x800AA474, font_select = 0x800AA5D4;
inline constexpr uint32_t widget_list_init = 0x800AD060;
inline constexpr uint32_t hud_setup = 0x80026BF0, load_text_screen = 0x80083620;
inline constexpr uint32_t screen_open_sound = 0x80046FE4;
inline constexpr uint32_t mode_handlers[6] = {0x8001B154, 0x8001F330, 0x8007F5CC, 0x80082280, 0x80083290, 0x8001AF50};
inline constexpr uint32_t title_check = 0x8008335C;
inline constexpr uint32_t load_bundle_image = 0x8009A7E8, begin_image_drawing = 0x8009A814, draw_image = 0x8009CAF4;
inline constexpr uint32_t audio_shutdown = 0x8008F714;
inline constexpr uint32_t after_pre_nmi = 0x800B41D0;
inline constexpr uint32_t sc_get_cmdq = 0x800C1C90, sc_add_client = 0x800C1BA8;
inline constexpr uint32_t debug_text = 0x80007598;
inline constexpr uint32_t main_thread_loop = 0x8001A84C;
inline constexpr uint32_t seed_random = 0x80093180;
inline constexpr uint32_t fixed_seed = 0x03DBB6CD;
}  // namespace frame

GAME_FUNC(StartMainThread);  // (scheduler, u8 priority, u8 id)
GAME_FUNC(InitMainThread);
GAME_FUNC(MainThreadLoop);   // thread entry
GAME_FUNC(func_80005A34);    // -> display-list cursor after the frame header
GAME_FUNC(func_80006880);    // (task-done message)
GAME_FUNC(RunFrameLogic);    // (cursor) -> cursor
GAME_FUNC(RunBootScreen);    // (cursor*) -> next app mode
GAME_FUNC(HandlePreNmi);

}  // namespace game
