#pragma once
// Player input: what the console game's first controller reads, and what the edition's
// native menus and hooks read besides. Which file holds what:
//   controllers.h     game controllers, the runtime's input callbacks, published flags
//   controls.h        the 24 rebindable keyboard-and-mouse actions, the controls section
//   pointer.h         mouse look, the pointer in the game screen, clicks, binding events
//   scripted_input.h  the scripted input and gamepad files of test drivers
//   menu_rules.h      what native menus and conversations take from or add to a sample
//   buttons.h         the console button word
//   input_clock.h     the steady time all input rules use (internal)
#include "buttons.h"
#include "controllers.h"
#include "controls.h"
#include "menu_rules.h"
#include "pointer.h"
#include "scripted_input.h"
