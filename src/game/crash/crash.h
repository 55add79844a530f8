#pragma once
// The game's own stop on an impossible state.
//   crash.cpp         Crash::ManualCrash, the installable crash check it hands over to, and
//                     crash_from for native game code
//   crash_thread.cpp  the crash thread that waits for a processor fault, its callback that
//                     shows the fault picture, and the picture's fill and text-centring helpers
#include <cstdint>

#include "recomp/context.h"
#include "memory/memory.h"

namespace game {

namespace Crash {
// Never returns: hands the register set (ra names the caller) to the installed crash check.
[[noreturn]] GAME_FUNC(ManualCrash);
}  // namespace Crash

// The check Crash::ManualCrash hands over to. It must not return: it ends the program (the
// edition's crash report) or, under test, throws.
using CrashCheck = void (*)(uint8_t* rdram, recomp_context* ctx);
// Installs the check; nullptr puts back the plain fatal stop used when none is installed.
void set_crash_check(CrashCheck check);
CrashCheck crash_check();

// Stops the game from native game code: ra := `caller` (the console address of the
// calling game function), then Crash::ManualCrash.
[[noreturn]] void crash_from(uint8_t* rdram, recomp_context* ctx, uint32_t caller);

// The crash record and the fault picture.
namespace crash {
inline constexpr uint32_t record_size = 2848;
}  // namespace crash

GAME_FUNC(CrashHandlerInit);      // (callback, argument, u8 priority, u16 id)
GAME_FUNC(CrashThreadMain);       // thread entry
GAME_FUNC(CrashThreadInitQueue);
GAME_FUNC(FaultCallback);         // (fault information) -> never returns
GAME_FUNC(FillFaultScreen);       // (picture, u16 colour)
GAME_FUNC(FaultTextCenterX);      // (text) -> u16 x
GAME_FUNC(FaultTextWidth);        // (text) -> u16 width

}  // namespace game
