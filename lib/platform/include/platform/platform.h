#pragma once
// The platform layer: one header per concern.
//   memory.h   address-space reservation, protection, code patching
//   threads.h  host thread names and semaphores
//   clock.h    steady clock with an injectable source
//   env.h      MORVA_ environment switches, each read once
#include "platform/memory.h"
#include "platform/threads.h"
#include "platform/clock.h"
#include "platform/env.h"
