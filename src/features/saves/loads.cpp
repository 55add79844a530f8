// Loading saves: the variant a save was made by, the newest usable slot for Quick Load and
// Continue, loads chosen in a fight (kept and made on the first walking frame after it), the
// per-save state restored on every load, and the Quick Load and fight-menu entries.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "saves_local.h"
#include "memory/memory.h"

namespace morva {

using namespace saves;

namespace {
// What a load does to the achievements' tracking; set once by the achievements.
void (*g_achievements_load_reset)() = nullptr;
}  // namespace

void set_achievements_load_reset(void (*reset)()) { g_achievements_load_reset = reset; }

std::string save_variant_of(uint8_t* rdram, uint32_t address) {
    read_save_versions();
    uint8_t bytes[save_size];
    read_save_bytes(rdram, address, bytes);
    NativeSaveState& s = state();
    s.pending_load_id = save_id(bytes);
    s.pending_load_alternatives = save_id_alternatives(bytes);
    std::optional<std::string> variant = recorded_variant(s.pending_load_id);
    for (const SaveId alt : {s.pending_load_alternatives.whole, s.pending_load_alternatives.sealed})
        if (!variant && alt != 0) variant = recorded_variant(alt);
    if (!variant || *variant == current_variant_id()) return "";
    return *variant;
}

const std::string& passed_over_variant() { return state().passed_over_variant; }

bool load_latest_save(uint8_t* rdram, recomp_context* ctx, std::initializer_list<int> slots) {
    NativeSaveState& s = state();
    s.passed_over_variant.clear();
    struct Candidate {
        int64_t time;
        int slot;
    };
    std::vector<Candidate> candidates;
    for (const int slot : slots)
        if (save_slot_usable(slot)) candidates.push_back({slot_write_time(slot).value_or(INT64_MIN), slot});
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.time > b.time; });

    // A candidate passed over leaves the edition's buffer and the ids of a load that waits
    // (one chosen in a fight) as they were: only a save that is going to be loaded takes them.
    uint8_t kept[save_size];
    read_save_bytes(rdram, game::mem::save_buffer, kept);
    const SaveId kept_id = s.pending_load_id;
    const SaveIdAlternatives kept_alternatives = s.pending_load_alternatives;
    auto put_back = [&] {
        write_save_bytes(rdram, game::mem::save_buffer, kept);
        s.pending_load_id = kept_id;
        s.pending_load_alternatives = kept_alternatives;
    };

    uint8_t bytes[save_size];
    for (const Candidate& c : candidates) {
        const std::string path = save_slot_path(c.slot).string();
        if (!read_slot(c.slot, bytes)) continue;
        write_save_bytes(rdram, game::mem::save_buffer, bytes);
        const std::string variant = save_variant_of(rdram, game::mem::save_buffer);
        if (!variant.empty()) {
            std::fprintf(stderr, "Saves: %s is from %s, passed over\n", path.c_str(), variant_display_name(variant).c_str());
            std::fflush(stderr);
            s.passed_over_variant = variant;
            put_back();
            continue;
        }
        const bool build_table = recomp::mem_u32(rdram, game::mem::crc_table_pointer) == 0;
        if (build_table) call_game(rdram, ctx, game::fn::BuildCrcTable, {});
        const bool valid = call_game(rdram, ctx, game::fn::IsSaveBufferValid, {game::mem::save_buffer}) != 0;
        if (build_table) call_game(rdram, ctx, game::fn::FreeCrcTable, {});
        if (valid) {
            if (save_log_enabled()) {
                std::printf("Saves: loading %s\n", path.c_str());
                std::fflush(stdout);
            }
            return true;
        }
        std::fprintf(stderr, "Saves: %s is damaged (its checksum), passed over\n", path.c_str());
        std::fflush(stderr);
        put_back();
    }
    return false;
}

uint32_t morva_check_save_variant(uint8_t* rdram, recomp_context* ctx) {
    const uint32_t screen = static_cast<uint32_t>(ctx->gpr[reg::s0]);
    const uint32_t chosen = static_cast<uint32_t>(ctx->gpr[reg::s1]) & 0xFF;
    if (!game::mem::valid_game_pointer(screen)) return 0;
    const uint32_t buffer = recomp::mem_u32(rdram, screen + mem::pak_screen::slots + chosen * mem::pak_screen::slot_size);
    if (!game::mem::valid_game_pointer(buffer)) return 0;
    // A refused save leaves the ids of a load that waits as they were.
    NativeSaveState& s = state();
    const SaveId kept_id = s.pending_load_id;
    const SaveIdAlternatives kept_alternatives = s.pending_load_alternatives;
    const std::string variant = save_variant_of(rdram, buffer);
    if (variant.empty()) return 0;
    s.pending_load_id = kept_id;
    s.pending_load_alternatives = kept_alternatives;
    show_toast(("This save is from " + variant_display_name(variant) + ": switch on the title screen").c_str(), 2500);
    play_sound(rdram, ctx, refused_sound);
    return 1;
}

uint32_t morva_load_game(uint8_t* rdram, recomp_context* ctx) {
    NativeSaveState& s = state();
    const uint32_t buffer = static_cast<uint32_t>(ctx->gpr[reg::a0]);
    // The edition's own buffer lies beyond the game's memory but is where Quick Load leaves
    // its save: a Quick Load chosen in a fight waits like any other load.
    if (recomp::mem_u8(rdram, game::mem::game_mode) == 3 && (buffer == game::mem::save_buffer || game::mem::valid_game_pointer(buffer))) {
        if (buffer != game::mem::save_buffer) {
            uint8_t bytes[save_size];
            read_save_bytes(rdram, buffer, bytes);
            write_save_bytes(rdram, game::mem::save_buffer, bytes);
        }
        s.deferred_load_pending = true;
        if (save_log_enabled()) {
            std::printf("Saves: a load chosen in a fight, made once the fight is cleared away\n");
            std::fflush(stdout);
        }
        return 1;
    }
    s.quit_to_title_requested = false;
    if (g_achievements_load_reset) g_achievements_load_reset();
    fair_play_load_for_save(s.pending_load_id);
    bestiary_load_for_save(s.pending_load_id);
    s.pending_load_id = 0;
    s.pending_load_alternatives = {};
    s.place_reset = true;
    s.walk_timer_s = 0;
    s.pending_kind = 0;
    free_our_picture(rdram, ctx);
    return 0;
}

namespace {
// A TextBox menu entry with this text and action code, appended to the list.
void append_entry(uint8_t* rdram, recomp_context* ctx, uint32_t list, uint32_t text, uint16_t action) {
    const uint32_t widget = call_game(rdram, ctx, game::fn::operator_new, {mem::widget::size});
    if (!game::mem::valid_game_pointer(widget)) return;
    call_game(rdram, ctx, game::fn::TextBoxInit, {widget, text, 400});
    recomp::mem_u16(rdram, widget + mem::widget::half_5e) = action;
    call_game(rdram, ctx, game::fn::ListAppend, {list, widget});
}
// The menu list: the word at the game address held in s1.
uint32_t menu_list(uint8_t* rdram, recomp_context* ctx) {
    const uint32_t at = static_cast<uint32_t>(ctx->gpr[reg::s1]);
    return game::mem::valid_game_pointer(at) ? recomp::mem_u32(rdram, at) : 0;
}
}  // namespace

void add_quick_load_entry(uint8_t* rdram, recomp_context* ctx) {
    const uint32_t list = menu_list(rdram, ctx);
    if (!game::mem::valid_game_pointer(list)) return;
    if (!save_slot_usable(quick_save_slot) && !save_slot_usable(autosave_1_slot) && !save_slot_usable(autosave_2_slot))
        return;
    static constexpr char text[] = "Quick Load";
    recomp::copy_to_rdram(rdram, game::mem::quick_load_text, reinterpret_cast<const uint8_t*>(text), sizeof text);
    append_entry(rdram, ctx, list, game::mem::quick_load_text, quick_load_action);
}

void morva_fight_menu_entries(uint8_t* rdram, recomp_context* ctx) {
    if (recomp::mem_u8(rdram, game::mem::game_mode) != 3) return;
    const uint32_t list = menu_list(rdram, ctx);
    const uint32_t table = recomp::mem_u32(rdram, game::mem::text_table);
    if (!game::mem::valid_game_pointer(list) || !game::mem::valid_game_pointer(table)) return;
    append_entry(rdram, ctx, list, recomp::mem_u32(rdram, table + mem::main_texts::load_game), load_game_action);
    add_quick_load_entry(rdram, ctx);
}

}  // namespace morva
