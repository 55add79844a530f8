#pragma once
// What the Controller Pak manager's and the start-up check's files share: the manager's record,
// the game words around it and the console addresses of its actions.
#include "memory/prelude.h"
#include "pak_screens/local.h"
#include "memory/records/pak_screens.h"
#include "memory/records/widgets.h"

namespace game::pak_screens {

inline bool manager_dialog_open(uint8_t* rdram, uint32_t self) {
    return recomp::mem_u32(rdram, self + mem::pak_manager::dialogs + mem::widget_list::last) != 0;
}

}  // namespace game::pak_screens
