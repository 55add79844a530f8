#pragma once
// The console library's scheduler: a thread that takes clients' tasks at each retrace and
// starts them on the signal and display processors, audio first.
//   scheduler.cpp   creation, clients, the thread and its retrace / RSP / RDP handlers
//   schedule.cpp    list handling, the choice of tasks, their start and completion
#include <cstdint>

#include "memory/records/libs.h"
#include "recomp/context.h"

namespace game {

namespace sched {
// The scheduler's records: mem::os_sched, mem::sc_client, mem::sc_task (memory/records/libs.h).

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
