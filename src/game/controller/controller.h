#pragma once
// The controller thread: one poll of every controller each retrace, turned into input
// events in a 128-entry ring per controller, and the Controller Pak helpers that share its
// lock over the serial interface.
//   thread.cpp   StartControllerThread, the thread, its set-up and the poll
//   events.cpp   taking and flushing events, connection queries, the valid-reading byte
//   pak.cpp      Controller Pak check, free pages and file deletion
//   pak_access.cpp  the other Controller Pak wrappers, name conversions, presence queries
//                   and the stick dead zones
#include <cstdint>

#include "recomp/context.h"
#include "memory/memory.h"
#include "memory/records/controller.h"

namespace game {

namespace controller {

// The card handle (OSPfs) in the channel's record.
uint32_t pak_handle(uint8_t* rdram, uint32_t channel);

// The lock: a one-message queue, full while held.
void take_lock(uint8_t* rdram, recomp_context* ctx);
void release_lock(uint8_t* rdram, recomp_context* ctx);
}  // namespace controller

GAME_FUNC(StartControllerThread);   // (scheduler, u8 controllers, u8 priority, u8 id)
GAME_FUNC(ControllerThreadMain);    // thread entry
GAME_FUNC(func_80091420);           // the thread's set-up
GAME_FUNC(func_800915D8);           // one poll of every controller
GAME_FUNC(GetControllerEvent);      // (event** out, u8 channel) -> 1/0
GAME_FUNC(FlushControllerInput);    // (u8 channel) -> u16 events discarded
GAME_FUNC(func_80091E4C);           // (u8 channel) -> valid-reading byte
GAME_FUNC(IsControllerConnected);   // (u8 channel) -> 1/0
GAME_FUNC(GetControllerPakStatus);  // (u8 channel, u8* out) -> 1/0
GAME_FUNC(PakCheck);                // (u8 channel) -> status
GAME_FUNC(PakGetFreePages);         // (u8* out, u8 channel) -> status
GAME_FUNC(PakDeleteFile);           // (u8 channel, file number) -> status
GAME_FUNC(IsControllerPresent);     // (u8 channel) -> 1/0
GAME_FUNC(PakInitFileSystem);       // (u8 channel) -> code
GAME_FUNC(PakInitRumble);           // (u8 channel) -> code
GAME_FUNC(PakInitTransfer);         // (u8 channel) -> code
GAME_FUNC(OpenControllerPak);       // (u8 channel) -> 0, 10, 11 or a library code
GAME_FUNC(PakGetFreeBytes);         // (u16* out, u8 channel) -> code
GAME_FUNC(PakCreateFile);           // (u8* file, name, ext, u16 company, u32 game, u16 size, u8 channel) -> code
GAME_FUNC(PakFindFile);             // (u8* file, name, ext, u16 company, u32 game, u8 channel) -> code
GAME_FUNC(PakGetFileState);         // (32-byte description, u8 channel, file) -> code
GAME_FUNC(PakWriteFile);            // (buffer, file, u16 offset, u16 count, u8 channel) -> code
GAME_FUNC(PakReadFile);             // (buffer, file, u16 offset, u16 count, u8 channel) -> code
GAME_FUNC(IsPakPlugged);            // (u8 channel) -> 1/0
GAME_FUNC(IsControllerPakReady);    // (u8 channel) -> 1 when a standard controller's card ID is broken
GAME_FUNC(SetStickDeadZone);        // (f32 x, f32 y, u8 channel)
GAME_FUNC(PakTextFromCodes);        // (text out, codes, u8 count)
GAME_FUNC(PakCodesFromText);        // (codes out, text, u8 count)

}  // namespace game
