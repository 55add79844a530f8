#pragma once
// What the Pak screens' files share: the state byte, the Pak open repeated on bad data and the
// test of the game's own notes.
#include "memory/prelude.h"
#include "controller/controller.h"
#include "memory/records/events.h"
#include "memory/records/save.h"
#include "memory/records/widgets.h"
#include "pak_screens/pak_screens.h"
#include "recomp/memory.h"

namespace game::pak_screens {

inline uint8_t state_of(uint8_t* rdram, uint32_t screen) { return recomp::mem_u8(rdram, screen + mem::pak_screen::state); }
inline void set_state(uint8_t* rdram, uint32_t screen, uint8_t s) { recomp::mem_u8(rdram, screen + mem::pak_screen::state) = s; }

// Every Pak call of the screens is made once more, at once, when it reads bad data.
template <class F>
uint32_t pak_call(F&& f) {
    uint32_t r = f() & 0xFFu;
    if (r == pak_bad_read) r = f() & 0xFFu;
    return r;
}

inline uint32_t open_pak(uint8_t* rdram, recomp_context* ctx) {
    return pak_call([&] { return abi::call(OpenControllerPak, rdram, ctx, 0); });
}

// A note state record of the game's own notes: company "Q4", game code "NQKE".
inline bool games_note(uint8_t* rdram, uint32_t record) {
    return recomp::mem_u16(rdram, record + mem::note_state::company) == company_q4 &&
           recomp::mem_u32(rdram, record + mem::note_state::game_code) == game_nqke;
}

}  // namespace game::pak_screens
