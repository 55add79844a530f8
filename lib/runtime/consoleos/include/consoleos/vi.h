#pragma once
#include <array>
#include <cstdint>

#include "recomp/context.h"

// The video interface: two VI state records (current and next) that the game's VI calls
// change, and the "VI Thread" that paces retraces at 60 Hz, turns the state into the VI
// registers, asks the graphics thread for a screen update and posts the retrace and
// audio-interface messages.
namespace consoleos {

// OSViMode, the console's video-mode record (console offsets).
namespace os_vi_mode {
inline constexpr uint32_t type = 0x00;  // byte
inline constexpr uint32_t control = 0x04;
inline constexpr uint32_t width = 0x08;
inline constexpr uint32_t burst = 0x0C;
inline constexpr uint32_t v_sync = 0x10;
inline constexpr uint32_t h_sync = 0x14;
inline constexpr uint32_t leap = 0x18;
inline constexpr uint32_t h_start = 0x1C;
inline constexpr uint32_t x_scale = 0x20;
inline constexpr uint32_t v_current = 0x24;
// The first field block (the only one used).
inline constexpr uint32_t origin = 0x28;
inline constexpr uint32_t y_scale = 0x2C;
inline constexpr uint32_t v_start = 0x30;
inline constexpr uint32_t v_burst = 0x34;
inline constexpr uint32_t v_intr = 0x38;
inline constexpr uint32_t size = 0x50;
}  // namespace os_vi_mode

// The 14 VI registers in the console's register order.
namespace vi_reg {
enum : int { status, origin, width, v_intr, current, burst, v_sync, h_sync, leap, h_start, v_start, v_burst, x_scale, y_scale };
}
using ViRegisters = std::array<uint32_t, 14>;

inline constexpr uint32_t vi_state_black = 0x20;
// The two framebuffers of the picture shown before the game starts (320 x 240 x 2 bytes apart).
inline constexpr uint32_t dummy_framebuffer_0 = 0x80700000u;
inline constexpr uint32_t dummy_framebuffer_1 = 0x80725800u;

// The registers of the last screen update, kept by the graphics thread for the renderer
// (which takes the address of each word once, when it is created).
ViRegisters& last_screen_vi_registers();

// Starts the "VI Thread" (from init_events, once the graphics and task threads are up).
// Retraces are paced from the clock origin.
void start_vi_thread(uint8_t* rdram);
// Waits for the VI thread, which ends once the exit flag is set.
void join_vi_thread();
// Puts both VI state records, the retrace counter and the dummy toggle back to their start
// (a new run in the same process).
void reset_vi();

// The host's retrace callback (events group of the start record).
using RetraceCallback = void (*)();
void set_retrace_callback(RetraceCallback callback);

}  // namespace consoleos

namespace game {
GAME_FUNC(osViSetMode_recomp);                // mode
GAME_FUNC(osViBlack_recomp);                  // active (low byte)
GAME_FUNC(osViSetSpecialFeatures_recomp);     // features
GAME_FUNC(osViSwapBuffer_recomp);             // framebuffer
GAME_FUNC(osViGetCurrentFramebuffer_recomp);  // -> v0
GAME_FUNC(osViGetNextFramebuffer_recomp);     // -> v0
GAME_FUNC(osViSetEvent_recomp);               // queue, message, retrace count
}  // namespace game
