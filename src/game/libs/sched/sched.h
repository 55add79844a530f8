#pragma once
// The console library's scheduler: a thread that takes clients' tasks at each retrace and
// starts them on the signal and display processors, audio first.
//   scheduler.cpp   creation, clients, the thread and its retrace / RSP / RDP handlers
//   schedule.cpp    list handling, the choice of tasks, their start and completion
#include <cstdint>

#include "recomp/context.h"

namespace game {

namespace sched {
// OSSched offsets.
inline constexpr uint32_t retrace_msg = 0x000, prenmi_msg = 0x020;
inline constexpr uint32_t interrupt_q = 0x040, interrupt_buf = 0x058;
inline constexpr uint32_t command_q = 0x078, command_buf = 0x090;
inline constexpr uint32_t thread = 0x0B0;
inline constexpr uint32_t clients = 0x260;
inline constexpr uint32_t audio_head = 0x264, gfx_head = 0x268, audio_tail = 0x26C, gfx_tail = 0x270;
inline constexpr uint32_t cur_rsp = 0x274, cur_rdp = 0x278;
inline constexpr uint32_t retrace_count = 0x27C, audio_pending = 0x280;
// OSScTask offsets.
inline constexpr uint32_t t_next = 0x00, t_state = 0x04, t_flags = 0x08, t_framebuffer = 0x0C;
inline constexpr uint32_t t_task = 0x10, t_queue = 0x50, t_message = 0x54, t_start = 0x58, t_total = 0x60;
// Interrupt messages.
inline constexpr uint32_t msg_retrace = 666, msg_rsp_done = 667, msg_rdp_done = 668, msg_prenmi = 669;

// Native forms of the handlers' steps.
void append(uint8_t* rdram, uint32_t sc, uint32_t task);
uint32_t schedule(uint8_t* rdram, recomp_context* ctx, uint32_t sc, uint32_t& sp, uint32_t& dp, uint32_t mask);
void exec(uint8_t* rdram, recomp_context* ctx, uint32_t sc, uint32_t sp, uint32_t dp);
void task_complete(uint8_t* rdram, recomp_context* ctx, uint32_t sc, uint32_t task);
uint32_t free_mask(uint8_t* rdram, uint32_t sc);
// Schedules from the free mask and starts what was chosen.
void schedule_and_exec(uint8_t* rdram, recomp_context* ctx, uint32_t sc);
}  // namespace sched

GAME_FUNC(osCreateScheduler);  // (sc, stack top, priority, u8 mode, u8 retraces per message)
GAME_FUNC(osScAddClient);      // (sc, client, queue)
GAME_FUNC(osScRemoveClient);   // (sc, client)
GAME_FUNC(osScGetCmdQ);        // (sc) -> command queue
GAME_FUNC(__scMain);           // thread entry (sc)
GAME_FUNC(__scHandleRetrace);  // (sc)
GAME_FUNC(__scHandleRSP);      // (sc)
GAME_FUNC(__scHandleRDP);      // (sc)
GAME_FUNC(__scTaskReady);      // (task) -> task or 0
GAME_FUNC(__scTaskComplete);   // (sc, task)
GAME_FUNC(__scAppendList);     // (sc, task)
GAME_FUNC(__scExec);           // (sc, sp task, dp task)
GAME_FUNC(__scYield);          // (sc)
GAME_FUNC(__scSchedule);       // (sc, sp slot, dp slot, free mask) -> free mask left

}  // namespace game
