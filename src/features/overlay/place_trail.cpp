// Where the game is, in a few words, once a frame: a trail of place changes on standard output
// for problem reports, the freeze watchdog's heartbeat and place, whether the mouse may look
// around, the freeze test that stops the game thread on purpose, and the watchdog's message.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "front_end/front_end.h"
#include "memory/bounds.h"
#include "overlay/overlay.h"
#include "platform/clock.h"
#include "recomp/memory.h"
#include "saves/pak.h"
#include "saves/saves.h"
#include "memory/memory.h"

namespace morva {
namespace {

using recomp::mem_u16;
using recomp::mem_u32;
using recomp::mem_u8;

// What must outlast a frame: the last text keeps the trail to changes, and the previous time feeds
// the freeze test's sum. A reset replaces the whole record, so the switch is read anew and the
// test may fire again.
struct pt_TrailState {
    std::string last;
    bool have_previous = false;
    int64_t previous = 0;
    double freeze_total = 0.0;  // seconds; -1 once the test has fired
    bool freeze_read = false, freeze_set = false, freeze_start = false;
    int64_t program_start = pak::now_ns();
};
pt_TrailState pt_g_trail;

const OverlayServices& pt_sv() { return overlay_services(); }

// Null for a mode without a name; the caller then writes the number, so mode 4 reads "state 4".
const char* pt_mode_name(uint8_t mode) {
    switch (mode) {
    case 0: return "to the title";
    case 1:
    case 9: return "walking";
    case 2: return "fight";
    case 3: return "fight, paused";
    case 5: return "trainer";
    case 6: return "after a fight";
    case 7: return "shop or treasure";
    case 8: return "pause menu";
    case 12: return "conversation";
    case 14: return "scene";
    case 15: return "starting";
    case 17: return "Controller Pak";
    default: return nullptr;
    }
}

bool pt_title_up(uint8_t* rdram) { return game::mem::valid_game_pointer(mem_u32(rdram, game::mem::title_screen_word)); }

// MORVA_FREEZE_TEST: unset, empty or "0" is off; "start" counts every frame, anything else
// counts time spent walking.
void pt_read_freeze_switch() {
    // This runs once a frame, but the environment is looked up only on the first call after a
    // reset.
    if (pt_g_trail.freeze_read) return;
    pt_g_trail.freeze_read = true;
    const char* v = std::getenv("MORVA_FREEZE_TEST");
    const std::string s = v ? v : "";
    pt_g_trail.freeze_set = !s.empty() && s != "0";
    pt_g_trail.freeze_start = s == "start";
}

}  // namespace

// A change in any part of this text prints a trail line, so a fast-changing value added here would
// flood the trail. Mode 1 with action 3 on map 5 gives "walking (3), map 5 cell -2,7"; the signed
// casts turn 0xFFFE into -2.
std::string game_place_text(uint8_t* rdram) {
    if (pt_title_up(rdram)) return "title screen";
    const uint8_t mode = mem_u8(rdram, game::mem::game_mode);
    const char* name = pt_mode_name(mode);
    std::string text = name ? name : "state " + std::to_string(mode);
    if (mode == 1) text += " (" + std::to_string(mem_u8(rdram, game::mem::field_action)) + ")";
    text += ", map " + std::to_string(mem_u16(rdram, game::mem::section_grid_map_id)) + " cell " +
            std::to_string(static_cast<int16_t>(mem_u16(rdram, game::mem::section_grid_centre_z))) + "," +
            std::to_string(static_cast<int16_t>(mem_u16(rdram, game::mem::hud_section_row_copy)));
    return text;
}

void track_game_place(uint8_t* rdram) {
    pt_TrailState& t = pt_g_trail;
    const int64_t now = pak::now_ns();
    const uint8_t mode = mem_u8(rdram, game::mem::game_mode);
    const std::string place = game_place_text(rdram);

    // The stored text starts empty and a place never is, so the first frame after a reset always
    // prints.
    if (place != t.last) {
        t.last = place;
        // 3,725 seconds print as 1:02:05.
        const int64_t secs = (now - t.program_start) / 1'000'000'000;
        std::printf("Trail %ld:%02ld:%02ld %s\n", static_cast<long>(secs / 3600), static_cast<long>(secs / 60 % 60),
                    static_cast<long>(secs % 60), place.c_str());
        std::fflush(stdout);
    }

    // Mode 9 also reads "walking" in the trail, but only mode 1 lets the mouse look around.
    const bool look = mode == 1 && !pt_title_up(rdram) && !front_end::return_to_title_requested();
    if (pt_sv().input.set_mouse_look_wanted) pt_sv().input.set_mouse_look_wanted(look);

    // The fight state goes to the watchdog alone; as part of the place, each of its changes would
    // print a trail line.
    std::string watch = place;
    if (mode == 2 || mode == 3) watch += ", fight state " + std::to_string(mem_u8(rdram, game::mem::fight_state));
    // Marked before the freeze test below, so the watchdog already holds this frame's place when
    // the thread stops.
    if (pt_sv().session.mark_game_frame) pt_sv().session.mark_game_frame(watch);

    pt_read_freeze_switch();
    if (t.freeze_set && (mode == 1 || t.freeze_start) && t.freeze_total >= 0.0) {
        // Only counted frames add their time: 6 s of walking, a fight and 4 s more of walking
        // reach the 10 s limit.
        if (t.have_previous) t.freeze_total += static_cast<double>(now - t.previous) / 1e9;
        if (t.freeze_total >= (t.freeze_start ? 20.0 : 10.0)) {
            // A negative total fails the test above, so the stop happens once until a reset.
            t.freeze_total = -1.0;
            std::printf("Freeze test: the game thread stops for 25 s\n");
            std::fflush(stdout);
            platform::Clock& clock = platform::clock();
            clock.sleep_until(clock.now() + std::chrono::seconds(25));
        }
    }
    // Updated in every mode, or the first walking frame after a fight would add the whole fight.
    t.previous = now;
    t.have_previous = true;

    // Asked every frame; an empty message means there is nothing to show.
    if (pt_sv().session.take_session_notice) {
        const std::string message = pt_sv().session.take_session_notice();
        if (!message.empty()) show_toast(message.c_str(), 8000);
    }
}

void reset_game_place_trail(int64_t program_start_ns) {
    pt_g_trail = {};
    pt_g_trail.program_start = program_start_ns;
}

}  // namespace morva
