#pragma once
// Record layouts of the crash thread: the fault information record (at mem::info, inside the
// crash record) that the crash thread hands its callback and the fault screen reads.
#include <cstdint>

namespace game::mem {

// The fault information record (at mem::info): the callback's argument, then the flag that
// says which form the fault screen takes.
namespace crash_info {
inline constexpr uint32_t argument = 0x000;   // word: CrashHandlerInit's argument
inline constexpr uint32_t form_flag = 0x104;  // u8: 0 shows the faulted thread's registers
}  // namespace crash_info

}  // namespace game::mem
