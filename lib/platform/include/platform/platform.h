#pragma once
// The platform layer: one header per concern.
//   memory.h         address-space reservation, protection, code patching
//   code_memory.h    blocks for generated code, written read-write then sealed read-execute
//   threads.h        host thread names and semaphores
//   clock.h          steady clock with an injectable source
//   env.h            MORVA_ environment switches, each read once
//   known_folders.h  home, XDG data and config folders, executable path
//   spawn.h          starting a process with an argument array
//   process.h        a watched child process (output to a file, bounded waits, kill), replacing the program
//   files.h          whole-file replacement through a .tmp sibling
//   file_dialog.h    folder, open and save pickers (zenity)
//   cpu.h            processor features beyond the x86-64 baseline
#include "platform/memory.h"
#include "platform/code_memory.h"
#include "platform/threads.h"
#include "platform/clock.h"
#include "platform/env.h"
#include "platform/known_folders.h"
#include "platform/spawn.h"
#include "platform/process.h"
#include "platform/files.h"
#include "platform/file_dialog.h"
#include "platform/cpu.h"
