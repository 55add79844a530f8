#pragma once
#include <cstdint>

#include "consoleos/renderer_context.h"
#include "recomp/runtime_config.h"

// The signal processor as native microcode sees it: its 4 KiB data memory, the reciprocal
// tables, and the two operations the operating-system layer uses (initialise, run a task).
namespace recomp::rsp {

inline constexpr uint32_t dmem_size = 0x1000;
inline constexpr uint32_t dmem_task = 0xFC0;       // the 64-byte task record during a run
inline constexpr uint32_t dmem_data_size = 0xF80;  // microcode data copied to 0x000
inline constexpr uint32_t table_size = 512;

// Data memory, in the word layout of rdram: logical byte i is element i ^ 3.
uint8_t* dmem();
// Reciprocal and reciprocal-square-root tables for microcode that emulates those
// instructions; filled by constants_init.
uint16_t* rcp_table();
uint16_t* rsq_table();

// Fills the two tables.
void constants_init();
// Runs a non-graphics task through the microcode the host names for it: copies the task
// record and the microcode data into data memory and calls the microcode. False (with a
// line on standard error) when there is no microcode or it did not end normally.
bool run_task(uint8_t* rdram, const consoleos::renderer::OSTask* task);

// The host's microcode lookup (signal-processor group of the start record).
void set_callbacks(const RspCallbacks& callbacks);

}  // namespace recomp::rsp
