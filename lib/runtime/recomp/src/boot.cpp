// The "Game Start Thread": waits for the game to be selected, then boots it and calls its
// entry on this same thread.
#include <cstdio>

#include "consoleos/events.h"
#include "consoleos/threads.h"
#include "recomp/errors.h"
#include "recomp/games.h"
#include "recomp/heap.h"
#include "recomp/memory.h"
#include "recomp/mods.h"
#include "recomp/pi.h"
#include "recomp/runtime.h"
#include "recomp/sections.h"
#include "runtime_state.h"

namespace recomp::detail {
namespace {

constexpr uint32_t code_rom_offset = 0x1000;
constexpr uint32_t code_copy_size = 0x100000;
constexpr uint32_t patch_data_address = 0x80801000;
constexpr uint32_t mod_code_address = 0x81000000;

// Loads the selected game's mods; false (with the errors shown) when any failed.
bool load_mods(const GameEntry& entry, uint8_t* rdram, uint32_t& mod_area_end) {
    // Set before any return, so a game without mods still gets a heap start: the first address of
    // the mod area.
    mod_area_end = mod_code_address;
    if (entry.mod_game_id.empty()) return true;
    std::string game_mode;
    {
        // The mode is copied out and this lock released before the mod context's lock is taken, so
        // the two are never held together here.
        std::lock_guard selection(g_selection_mutex);
        game_mode = g_game_mode;
    }
    std::lock_guard lock(mods::mod_context_mutex());
    uint32_t ram_used = 0;
    const auto errors = mods::mod_context().load_mods(entry, game_mode, rdram, mod_code_address, ram_used);
    if (errors.empty()) {
        // The heap begins where the mods end: with ram_used 0x2400 this gives 0x81002400.
        mod_area_end = mod_code_address + ram_used;
        return true;
    }
    std::string text = "Error loading mods:\n\n";
    for (const auto& e : errors) {
        const auto details = mods::mod_context().get_details_for_mod(e.mod_id);
        // Falls back to the raw id when the context has no details for the mod.
        text += details ? details->display_name : e.mod_id;
        text += ": " + mods::mod_load_error_text(e.error);
        if (!e.error_param.empty()) text += " (" + e.error_param + ")";
        text += "\n";
    }
    show_error_message(text);
    return false;
}

}  // namespace

// Returns false only when the mods failed to load, which sends the caller back to waiting; true
// ends the caller's loop, whether the game ran or not.
bool run_game_once(uint8_t* rdram, recomp_context* ctx) {
    constexpr int32_t waiting = static_cast<int32_t>(GameStatus::Waiting);
    // The wait returns at once if the status has already left Waiting, so a start signalled
    // between the load and the wait is not lost.
    for (int32_t s = g_status.load(); s == waiting; s = g_status.load()) g_status.wait(waiting);
    if (g_status.load() != static_cast<int32_t>(GameStatus::Started)) return true;
    std::string game_id;
    {
        std::lock_guard lock(g_selection_mutex);
        if (!g_selected_game) return true;
        // Copied so that the lock is not held while the game boots and runs.
        game_id = *g_selected_game;
    }

    // Everything below reads the image: a boot without it would read nothing, so it stops
    // here and the player can only quit.
    if (!reopen_stored_rom(game_id)) {
        show_error_message("Error opening stored ROM! Please restart this program.");
        return true;
    }
    // Not null: reopen_stored_rom has just succeeded, and it fails for an unregistered id.
    const GameEntry* entry = find_game(game_id);
    const uint32_t entry_address = static_cast<uint32_t>(entry->entrypoint_address);

    // Must come before load_code_sections: it sorts the section table that the range search relies
    // on and drops the functions of an earlier attempt.
    clear_function_map();
    load_code_sections(code_rom_offset, entry_address, code_copy_size);
    // ROM offset 0x1000 + n lands at entry_address + n, the same mapping load_code_sections used
    // for the native functions.
    do_rom_read(rdram, entry_address, phys_rom_base + code_rom_offset, code_copy_size);
    const auto [patch, patch_size] = patch_data();
    if (patch_size != 0) copy_to_rdram(rdram, patch_data_address, patch, static_cast<uint32_t>(patch_size));

    // The same pairing cop0_status_write sets when the FR bit is clear: odd floats live in the
    // high halves of the even registers.
    ctx->odd_float = &ctx->fpr[0].u32.hi;
    ctx->float_mode = 0;
    mem_u32(rdram, 0x80000300) = 1;                        // TV type: NTSC
    store_u64(rdram, 0x80000308, 0xB0000000ull << 32);     // cartridge ROM base, reset type 0
    mem_u32(rdram, 0x80000318) = 0x800000;                 // memory size
    // Runs once the image and the boot words are in memory, so it can change either before the
    // mods load.
    if (entry->on_init_callback) entry->on_init_callback(rdram, ctx);

    uint32_t mod_area_end = 0;
    if (!load_mods(*entry, rdram, mod_area_end)) {
        // Without this the next call would still find Started and retry at once instead of waiting
        // for a new request.
        g_status.store(static_cast<int32_t>(GameStatus::Waiting));
        return false;
    }
    init_recomp_heap(rdram, mod_area_end);
    set_save_type(entry->save_type);
    init_saving(rdram, game_id);
    // Installed before the entry point runs, so it is in place when the game creates its first
    // thread.
    consoleos::set_thread_start_hook(entry->thread_create_callback);

    try {
        // The game runs inside this call; a thread_terminated thrown through it counts as a normal
        // end.
        entry->entrypoint(rdram, ctx);
    } catch (const consoleos::thread_terminated&) {
    }
    return true;
}

void game_start_thread_body(uint8_t* rdram, consoleos::renderer::WindowHandle window) {
    consoleos::set_host_thread_name("Game Start Thread");
    consoleos::runtime_preinit(rdram, window);
    recomp_context ctx{};
    while (!run_game_once(rdram, &ctx)) {
    }
}

}  // namespace recomp::detail
