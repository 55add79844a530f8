#pragma once
// Routines of the console libraries that no path of the game reaches: the development-host
// input/output layer over the cartridge bus, a few register and device routines, and some
// whose callers the runtime replaced. They stand in the function table so that it is
// complete.
//   routines.cpp   the bodies: the few that only compute answer as the console's did; every
//                  one that would touch the cartridge bus, the debug interface, the
//                  signal processor's registers, the status register's interrupt bits or
//                  the host-I/O server does nothing here, as no such hardware exists
#include <cstdint>

#include "recomp/context.h"

namespace game {


// Answering routines.
GAME_FUNC(func_800B7034);  // (text) -> its length counting the terminating zero
GAME_FUNC(__osGetSR);      // () -> the status register
GAME_FUNC(func_800BF5C0);  // () -> the word at 0x800E513C

// Routines that do nothing here (one body each).
GAME_FUNC(func_800B5E90);  // interrupt disable
GAME_FUNC(func_800B5EC4);  // interrupt restore
GAME_FUNC(func_800B5EF0);  // cartridge-bus register write
GAME_FUNC(func_800B5F24);  // cartridge-bus register read
GAME_FUNC(func_800B5F5C);  // busy wait
GAME_FUNC(func_800B5F90);  // debug-interface mapping table
GAME_FUNC(func_800B60E0);  // byte read out of a cartridge I/O word (also at 0x800B611C)
GAME_FUNC(func_800B6158);  // copy out of the debug-interface window
GAME_FUNC(func_800B6230);  // debug-interface window read
GAME_FUNC(func_800B63A8);  // byte merged into a word
GAME_FUNC(func_800B63E4);  // unaligned copy out of the debug-interface window
GAME_FUNC(func_800B64F4);  // byte write into a cartridge I/O word (also at 0x800B6568)
GAME_FUNC(func_800B65DC);  // copy into the debug-interface window
GAME_FUNC(func_800B66C4);  // debug-interface window write
GAME_FUNC(func_800B6854);  // debug-interface window write routine
GAME_FUNC(func_800B691C);  // debug-interface window read-modify-write
GAME_FUNC(func_800B698C);  // debug-interface mapping set-up
GAME_FUNC(func_800B6BA8);  // debug-interface handshake
GAME_FUNC(func_800B6CA4);  // debug-interface reset
GAME_FUNC(func_800B6E04);  // debug-interface probe and start
GAME_FUNC(osCreatePiManager);  // the host-I/O server thread and its queues
GAME_FUNC(func_800B713C);  // one debug-interface command
GAME_FUNC(func_800B71F0);  // the host-I/O server thread
GAME_FUNC(func_800B73F8);  // a request to the host-I/O server
GAME_FUNC(func_800B7478);  // host-I/O commands with a name
GAME_FUNC(func_800B7590);
GAME_FUNC(func_800B76A8);  // further host-I/O commands
GAME_FUNC(func_800B7788);  // host-I/O read
GAME_FUNC(func_800B7904);  // host-I/O write
GAME_FUNC(func_800B7A7C);
GAME_FUNC(func_800B7CB0);  // status-register write
GAME_FUNC(func_800B95AC);  // cartridge-bus timing records
GAME_FUNC(func_800B9690);  // development-host link buffer record
GAME_FUNC(func_800BD0D0);  // controllers' status answers
GAME_FUNC(func_800BDC3C);  // development-host cartridge-image thread
GAME_FUNC(func_800BE790);  // development-host read request
GAME_FUNC(func_800BEA3C);  // development-host one-byte packet
GAME_FUNC(func_800C0CF0);  // signal-processor status test

}  // namespace game
