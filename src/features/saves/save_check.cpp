// The walking-frame save check: a quick save on the quick-save action, an autosave on arrival
// somewhere new and on the autosave timer, each written two walking frames after its request
// once the save picture is taken; the copy of each save made in the game's own save screen; a
// load deferred out of a fight and the pause menu's Quit to Title, carried out here.
#include <algorithm>
#include <charconv>
#include <csignal>
#include <cstdio>

#include "characters/hooks.h"
#include "events/hooks.h"
#include "pak_screens/hooks.h"
#include "save/hooks.h"
#include "screens/hooks.h"
#include "world/hooks.h"
#include "pak.h"
#include "platform/env.h"
#include "saves_local.h"
#include "memory/memory.h"

namespace morva {
namespace saves {
namespace {

// Every walking frame passes through morva_save_check, which works on one shared NativeSaveState.
// The autosave timer, an arrival or the quick-save press asks for a save through
// request_native_save, which sets the pending kind and a countdown; when that runs out,
// write_pending has the game serialise itself and writes a slot. Leaving the walking state drops
// whatever is pending. The quit request, and the deferred load that other code prepares, are flags
// in the same state, acted on by the check. Nothing here locks, so calls must come one at a time.
NativeSaveState g_state;

// Read once per run. The whole text must be a number above 0: "90" gives 90 seconds, while "90s",
// "0" and "-5" all fall back to 600.
double autosave_interval_s() {
    static const double interval = [] {
        const auto text = platform::env_switch("MORVA_AUTOSAVE_EVERY");
        if (!text) return 600.0;
        double v = 0;
        const char* end = text->data() + text->size();
        const auto [at, ec] = std::from_chars(text->data(), end, v);
        return ec == std::errc() && at == end && v > 0 ? v : 600.0;
    }();
    return interval;
}

std::optional<std::string> crash_test() {
    static const std::optional<std::string> value = platform::env_switch("MORVA_CRASH_TEST");
    return value;
}

// The slot an autosave replaces: a missing one first, else the older one (ties: slot 1).
int autosave_slot() {
    if (!save_slot_usable(autosave_1_slot)) return autosave_1_slot;
    if (!save_slot_usable(autosave_2_slot)) return autosave_2_slot;
    const auto one = slot_write_time(autosave_1_slot);
    // An unreadable time counts as the oldest for slot 2, and an unreadable slot 1 is itself
    // chosen. Times of 200 and 100 give slot 2.
    const int64_t two = slot_write_time(autosave_2_slot).value_or(INT64_MIN);
    return one && *one > two ? autosave_2_slot : autosave_1_slot;
}

// Serialises the game and writes the slot for `kind`. The request is cleared first, so a failed
// write ends it rather than leaving it pending.
void write_pending(uint8_t* rdram, recomp_context* ctx, int kind) {
    NativeSaveState& s = g_state;
    s.pending_kind = 0;
    set_native_save_in_progress(true);
    // Only a table built here is freed again; one the game already holds stays in place.
    const bool build_table = recomp::mem_u32(rdram, game::mem::crc_table_pointer) == 0;
    if (build_table) call_game(rdram, ctx, game::fn::BuildCrcTable, {});
    call_game(rdram, ctx, game::fn::SaveGameToBuffer, {game::mem::save_buffer});
    if (build_table) call_game(rdram, ctx, game::fn::FreeCrcTable, {});
    set_native_save_in_progress(false);
    free_our_picture(rdram, ctx);

    const int slot = kind == 1 ? quick_save_slot : autosave_slot();
    if (!write_save_slot(rdram, game::mem::save_buffer, slot)) {
        show_toast("Could not save", 2500);
        return;
    }
    // Reached only after a successful write, by either kind: a quick save also puts off the next
    // timed autosave, and a failed autosave that was due stays due.
    s.walk_timer_s = 0;
    show_toast(kind == 1 ? "Quicksaved" : "Autosaved", 2500);
    if (kind == 1) play_sound(rdram, ctx, quicksaved_sound);
}

}  // namespace

NativeSaveState& state() { return g_state; }

// A picture the game already had when the save was requested is left alone. Clearing the mark
// makes a second call do nothing.
void free_our_picture(uint8_t* rdram, recomp_context* ctx) {
    if (!g_state.picture_ours) return;
    call_game(rdram, ctx, game::fn::FreeSavePicture, {});
    g_state.picture_ours = false;
}

const SaveIdAlternatives& pending_alternatives() { return g_state.pending_load_alternatives; }

}  // namespace saves

using namespace saves;

// Holds one request at a time. A second one keeps the running countdown and the picture, and the
// lower kind wins: a quick save (1) asked for during a pending autosave (2) turns it into a quick
// save. `kind` must not be 0, which stands for no request.
void request_native_save(uint8_t* rdram, recomp_context* ctx, int kind) {
    NativeSaveState& s = state();
    if (s.pending_kind != 0) {
        s.pending_kind = std::min(s.pending_kind, kind);
        return;
    }
    s.pending_kind = kind;
    // A request made inside the check is counted down in that same frame: 3 becomes 2, then 1 on
    // the next frame and 0 on the one after, when the save is written.
    s.countdown = 3;
    // Must be read before TakeSavePicture runs, as it decides who frees the picture.
    s.picture_ours = recomp::mem_u32(rdram, game::mem::save_picture) == 0;
    if (s.picture_ours) call_game(rdram, ctx, game::fn::TakeSavePicture, {});
}

// Only leaves a mark, which waits until the check finds the player able to save.
void request_quit_to_title() { state().quit_to_title_requested = true; }
void set_continue_in_progress(bool on) { state().continue_in_progress = on; }
bool continue_in_progress() { return state().continue_in_progress; }
bool native_save_in_progress() { return state().native_save_in_progress; }

void install_save_hooks() {
    game::hooks::set(game::hooks::save::morva_load_game, morva_load_game);
    game::hooks::set(game::hooks::world::morva_save_check, game::morva_save_check);
    game::hooks::set(game::hooks::pak_screens::morva_game_saved, game::morva_game_saved);
    game::hooks::set(game::hooks::pak_screens::morva_check_save_variant, morva_check_save_variant);
    game::hooks::set(game::hooks::save::morva_save_picture_taken, morva_save_picture_taken);
    game::hooks::set(game::hooks::save::morva_save_picture_saved, morva_save_picture_saved);
    game::hooks::set(game::hooks::world::morva_fair_fight, game::morva_fair_fight);
    game::hooks::set(game::hooks::world::morva_fair_container, game::morva_fair_container);
    game::hooks::set(game::hooks::events::morva_fair_chart, game::morva_fair_chart);
    game::hooks::set(game::hooks::events::morva_fair_container_still_empty, morva_fair_container_still_empty);
    game::hooks::set(game::hooks::events::morva_fair_group_in_chart, morva_fair_group_in_chart);
    game::hooks::set(game::hooks::characters::morva_fair_heal, morva_fair_heal);
    game::hooks::set(game::hooks::characters::morva_fair_rest, game::morva_fair_rest);
    game::hooks::set(game::hooks::screens::morva_fair_price, game::morva_fair_price);
    game::hooks::set(game::hooks::screens::add_quick_load_entry, add_quick_load_entry);
    game::hooks::set(game::hooks::screens::morva_fight_menu_entries, morva_fight_menu_entries);
}

// Replacing the whole record also resets any field added later with a default value; the other
// calls clear what is kept outside it.
void reset_native_saves() {
    state() = NativeSaveState{};
    reset_save_versions();
    reset_fair_play();
    reset_bestiary();
    morva_saves_set_path({});
}

}  // namespace morva

namespace game {

using namespace morva::saves;

GAME_FUNC(morva_save_check) {
    NativeSaveState& s = state();
    const int64_t now = morva::pak::now_ns();
    // The first call and any long stall count for at most 0.25 s, so a 3 s pause cannot push the
    // timers ahead.
    const double dt = std::clamp(static_cast<double>(now - s.last_call_ns) / 1e9, 0.0, 0.25);
    s.last_call_ns = now;
    s.continue_in_progress = false;

    // The mark is cleared before the call so that the load runs once. It comes ahead of the reads
    // below, which then see the state the load leaves.
    if (s.deferred_load_pending) {
        s.deferred_load_pending = false;
        morva::saves::call_game(rdram, ctx, game::fn::LoadGame, {game::mem::save_buffer});
    }
    const auto& services = morva::saves_services();
    // Taken before the test for walking, so that a press at a bad moment is answered with a notice
    // at once.
    const bool key = services.input.take_quicksave_press && services.input.take_quicksave_press();

    const uint8_t mode = recomp::mem_u8(rdram, game::mem::game_mode), sub = recomp::mem_u8(rdram, game::mem::field_action);
    const uint16_t fading = recomp::mem_u16(rdram, game::mem::fade_state);
    const int16_t target = recomp::mem_s16(rdram, game::mem::field_request);
    const uint8_t setup = recomp::mem_u8(rdram, game::mem::field_entry_pending);
    const uint32_t party = recomp::mem_u32(rdram, game::mem::field_state);
    const uint16_t map = recomp::mem_u16(rdram, game::mem::section_grid_map_id);
    const int16_t cell_a = recomp::mem_s16(rdram, game::mem::section_grid_centre_z), cell_b = recomp::mem_s16(rdram, game::mem::hud_section_row_copy);
    const bool log = morva::save_log_enabled();

    if (log) {
        // One byte per value, so a line is printed only when one of these bytes changes. Only the
        // high byte of `target` counts: state 3 with target -1 and the rest 0 gives 0xFF000003.
        const uint32_t log_key = uint32_t{sub} | uint32_t{setup} << 8 | uint32_t{static_cast<uint8_t>(fading)} << 16 |
                                 uint32_t{static_cast<uint8_t>(static_cast<uint16_t>(target) >> 8)} << 24;
        if (log_key != s.log_key) {
            std::printf("Saves: walk state B %u, set up %u, fade %u, toggle %d; map %u cell %d,%d\n", sub, setup, fading,
                        target, map, cell_a, cell_b);
            std::fflush(stdout);
            s.log_key = log_key;
        }
    }

    const bool can_save =
        mode == 1 && sub == 3 && fading == 0 && target == -1 && setup == 0 && game::mem::valid_game_pointer(party);
    if (!can_save) {
        // Only these interruptions can lead to an arrival autosave; other states merely restart
        // the walked time.
        if (fading != 0 || sub == 15 || setup != 0) s.arrival_pending = true;
        s.walked_s = 0;
        // A dropped quick save is announced, a dropped autosave is not. The picture taken for
        // either is released.
        if (s.pending_kind != 0) {
            if (s.pending_kind == 1) morva::show_toast("Can't save now", 2500);
            s.pending_kind = 0;
            free_our_picture(rdram, ctx);
        }
        if (key) {
            morva::show_toast("Can't save now", 2500);
            if (log) {
                std::printf("Saves: not walking about: state %u/%u fade %u toggle %d trek init %u player %08x\n", mode,
                            sub, fading, target, setup, party);
                std::fflush(stdout);
            }
        }
        return;
    }

    // Placed after the walking test, so the request survives frames where quitting must wait. A
    // pending save is dropped, not written.
    if (s.quit_to_title_requested) {
        s.quit_to_title_requested = false;
        s.pending_kind = 0;
        free_our_picture(rdram, ctx);
        morva::saves::call_game(rdram, ctx, game::fn::RequestFieldAction, {0});
        return;
    }

    s.walk_timer_s += dt;
    s.walked_s += dt;

    if (const auto crash = crash_test()) {
        // Tested with this frame's time already added, so "native" raises the signal before the
        // game's own crash routine below can be reached. The time is a total over all walking and
        // is not reset by interruptions.
        if (*crash == "native" && s.crash_test_s + dt >= 10) std::raise(SIGSEGV);
        s.crash_test_s += dt;
        if (s.crash_test_s >= 10) morva::saves::call_game(rdram, ctx, game::fn::Crash::ManualCrash, {});
    }

    const bool same_place = s.known_map == map && s.known_a == cell_a && s.known_b == cell_b;
    auto remember = [&] {
        s.known_map = map;
        s.known_a = cell_a;
        s.known_b = cell_b;
    };
    // With no earlier place to compare, or after a reset, the present one is only remembered and
    // no autosave follows.
    if (!s.place_known || s.place_reset) {
        remember();
        s.place_known = true;
        s.arrival_pending = false;
        s.place_reset = false;
    } else if (s.arrival_pending) {
        // Needs 1.5 s of unbroken walking, at least six checks at 0.25 s each. The old place is
        // kept meanwhile, so going through a door and straight back compares equal and saves
        // nothing.
        if (s.walked_s >= 1.5) {
            s.arrival_pending = false;
            if (!same_place) {
                if (log) {
                    std::printf("Saves: arrived in map %d cell %d,%d (from %d %d,%d)\n", map, cell_a, cell_b,
                                s.known_map, s.known_a, s.known_b);
                    std::fflush(stdout);
                }
                remember();
                morva::request_native_save(rdram, ctx, 2);
            }
        }
    } else {
        // Without an arrival pending the known place follows the player, so walking from cell to
        // cell causes no autosave.
        remember();
    }

    // Repeats each frame while the timer is over the limit, harmlessly, since a pending request
    // keeps its countdown.
    if (s.walk_timer_s >= autosave_interval_s()) morva::request_native_save(rdram, ctx, 2);
    if (key) morva::request_native_save(rdram, ctx, 1);

    if (s.pending_kind == 0) return;
    if (--s.countdown > 0) return;
    write_pending(rdram, ctx, s.pending_kind);
}

// Copies the block the game has just saved into the last-save slot, if both pointers are valid.
// The autosave timer restarts whatever becomes of the copy, as the game's own save has already
// succeeded.
GAME_FUNC(morva_game_saved) {
    const uint32_t screen = static_cast<uint32_t>(ctx->gpr[reg::s0]);
    const uint32_t buffer = game::mem::valid_game_pointer(screen) ? recomp::mem_u32(rdram, screen + mem::pak_save_screen::save_block) : 0;
    if (game::mem::valid_game_pointer(buffer)) morva::write_save_slot(rdram, buffer, morva::last_save_slot);
    state().walk_timer_s = 0;
}

}  // namespace game
