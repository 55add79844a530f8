// Field pop-ups: the overlay's field HUD is drawn between the game's open menu and a window
// drawn over it; plus the window-tree test, the sparkle sight line and the combat picture test
// the overlay and the native menus use.
#include <cstdio>
#include <cstdlib>
#include <map>

#include "fixes/fixes.h"
#include "fixes/local.h"
#include "memory/memory.h"
#include "memory/records/characters.h"
#include "memory/records/combat.h"
#include "memory/records/hud.h"
#include "memory/records/widgets.h"

namespace morva {
namespace {

using namespace fixes;

// Tracks, within a frame, whether a window was drawn over the open menu, and answers questions
// about widgets, sparkles and the acting combatant. morva_field_popups sees the windows in drawing
// order and sets flags that popup_flags exposes and fixes_frame_end clears, so the latter has to
// run between frames. Sparkle answers outlive the frame: sparkle_in_sight keeps them by number to
// save ray casts. The widget and combat tests keep no state and just follow pointers in game
// memory.
struct SparkleEntry {
    uint64_t owner;
    int frame;
    bool answer;
};
struct PopupState {
    PopupFlags flags;
    std::map<int, SparkleEntry> sparkles;
    LazySwitch debug{"MORVA_SPARKLE_DEBUG"};
};
PopupState g_popups;

}  // namespace

namespace fixes {
void reset_popups() { g_popups = {}; }
}  // namespace fixes

const PopupFlags& popup_flags() { return g_popups.flags; }

void fixes_frame_end() {
    g_popups.flags = {};
    reset_frame_area();
}

// s0 the window about to be drawn, a1 the display-list cursor.
void morva_field_popups(uint8_t* rdram, recomp_context* ctx) {
    const uint32_t menu = game::mem_u32(rdram, game::mem::smode_main_window), w = recomp::gpr32(ctx, reg::s0);
    PopupFlags& f = g_popups.flags;
    if (game::mem::valid_game_pointer(menu)) {
        if (w == menu) {
            f.menu_window_drawn = true;
            return;
        }
        // Windows drawn before the menu lie beneath it and do not count as pop-ups.
        if (w == 0 || !f.menu_window_drawn) return;
        f.popup_drawn = true;
        if (f.hud_drawn_under_popup) return;
        const auto draw = fixes_services().draw_field_hud;
        // The HUD's commands go in ahead of the window's own, so a1 must move on to the cursor
        // that draw returns, or the window would write over them.
        if (draw) recomp::set_gpr32(ctx, reg::a1, draw(rdram, ctx, recomp::gpr32(ctx, reg::a1)));
        // Set even without a draw service; it limits the HUD to one drawing however many windows
        // follow.
        f.hud_drawn_under_popup = true;
        return;
    }
    if (w == 0) return;
    const uint8_t mode = recomp::mem_u8(rdram, game::mem::game_mode);
    if ((mode != 2 && mode != 3) || game::mem::valid_game_pointer(game::mem_u32(rdram, game::mem::title_screen_word))) return;
    if (std::getenv("MORVA_NO_FIELD_POPUPS") == nullptr) f.popup_drawn = true;
}

bool widget_in_tree(uint8_t* rdram, uint32_t window) {
    const uint32_t root = game::mem_u32(rdram, game::mem::menus_open_widget);
    if (!game::mem::valid_game_pointer(root) || !game::mem::valid_game_pointer(window)) return false;
    if (window == root) return true;
    uint32_t w = window;
    // The climb stops after six parents, which also ends it if the parent links form a ring; a
    // window deeper than that counts as outside.
    for (int i = 0; i < 6; i++) {
        w = game::mem_u32(rdram, w + game::mem::widget::parent);
        if (!game::mem::valid_game_pointer(w)) return false;
        if (w == root) return true;
    }
    return false;
}

bool sparkle_in_sight(uint8_t* rdram, recomp_context* ctx, uint64_t grid_owner, int n, uint32_t x, uint32_t y,
                      uint32_t z, int frame) {
    const auto it = g_popups.sparkles.find(n);
    if (it != g_popups.sparkles.end() && it->second.owner == grid_owner) {
        const int64_t age = static_cast<int64_t>(frame) - it->second.frame;
        // An answer from frame 100 serves through frame 107 and is cast again at 108. A negative
        // age, as after the frame count starts over, also casts again.
        if (age >= 0 && age < 8) return it->second.answer;
    }
    // The coordinates arrive as float bits and are stored unchanged; the ray cast takes the point
    // by address, so they must be in game memory before the call.
    game::mem_u32(rdram, game::mem::sparkle_point) = x;
    game::mem_u32(rdram, game::mem::sparkle_point + 4) = y;
    game::mem_u32(rdram, game::mem::sparkle_point + 8) = z;
    const uint32_t hit = call_saved(rdram, ctx, game::fn::RayCastCollision,
                                    {static_cast<uint32_t>(grid_owner), game::mem::eye_point, game::mem::sparkle_point, 0x3D4CCCCD,
                                     game::mem::sparkle_hit, game::mem::sparkle_second, 1}) & 0xFFu;
    bool answer = true;
    if (hit != 0) {
        float d2 = 0;
        for (uint32_t i = 0; i < 3; i++) {
            const float d = game::ld(rdram, game::mem::sparkle_hit + 4 * i) - game::ld(rdram, game::mem::sparkle_point + 4 * i);
            d2 += d * d;
        }
        // A hit less than one unit from the sparkle does not hide it: offsets of 0.5 on the three
        // axes give 0.75, still in sight.
        answer = d2 < 1.0f;
    }
    // Compares with the old entry, so it has to come before the new answer is stored.
    if (g_popups.debug.set() && (it == g_popups.sparkles.end() || it->second.answer != answer)) {
        std::printf("Sparkle %d: %s\n", n, answer ? "in sight" : "behind a wall");
        std::fflush(stdout);
    }
    g_popups.sparkles[n] = {grid_owner, frame, answer};
    return answer;
}

bool combat_picture_variant(uint8_t* rdram) {
    const uint32_t c = game::mem_u32(rdram, game::mem::combat_record);
    if (!game::mem::valid_game_pointer(c)) return false;
    const uint32_t t = game::mem_u32(rdram, c + game::mem::combat_state::current);
    if (!game::mem::valid_game_pointer(t)) return false;
    const uint32_t ch = game::mem_u32(rdram, t + game::mem::combatant::character);
    if (!game::mem::valid_game_pointer(ch)) return false;
    const uint32_t table = game::mem_u32(rdram, game::mem::hud_entries);
    const uint32_t count = recomp::mem_u8(rdram, game::mem::hud_roster_size);
    // A count of 0 is ruled out first because count - 1 would wrap; then the start of the last
    // entry is tested as well as the table's.
    if (game::mem::valid_game_pointer(table) && count != 0 && game::mem::valid_game_pointer(table + game::mem::combat_hud_entry::size * (count - 1))) {
        const uint16_t id = recomp::mem_u16(rdram, ch + game::mem::character::id);
        for (uint32_t i = 0; i < count; i++) {
            const uint32_t e = table + game::mem::combat_hud_entry::size * i;
            if (recomp::mem_u16(rdram, e + game::mem::combat_hud_entry::id) == id) return game::mem_u32(rdram, e + game::mem::combat_hud_entry::party) == 0;
        }
    }
    // Reached when the table is unusable or does not list the character; the combatant's own ai
    // word then decides.
    return game::mem_u32(rdram, t + game::mem::combatant::ai) != 0;
}

}  // namespace morva
