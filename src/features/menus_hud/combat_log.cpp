// The rounds of a fight, the tie-break ranks the turn order is drawn with, and combat-log.txt,
// which holds the last fight's messages only.
#include <filesystem>
#include <memory>
#include <numeric>
#include <optional>
#include <random>

#include "front_end/front_end.h"
#include "local.h"

namespace morva::menus_hud {

void clear_battle_log_store();

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

int32_t g_round = 0;
std::array<uint8_t, 32> g_ranks = [] {
    std::array<uint8_t, 32> r{};
    std::iota(r.begin(), r.end(), uint8_t{0});
    return r;
}();
// One generator for the whole run, seeded at its first use.
std::optional<std::mt19937> g_rng;
// Open from one fight's start to the next; the process's end closes it.
std::unique_ptr<std::FILE, FileCloser> g_file;

std::mt19937& rng() {
    if (!g_rng) g_rng.emplace(std::random_device{}());
    return *g_rng;
}

std::filesystem::path settings_folder() {
    const auto& s = menus_hud_services();
    return s.settings.settings_folder ? s.settings.settings_folder() : std::filesystem::path(".");
}

}  // namespace

int32_t combat_round_counter() { return g_round; }
const std::array<uint8_t, 32>& turn_tiebreak_ranks() { return g_ranks; }

void seed_turn_tiebreak(uint32_t seed) { g_rng.emplace(seed); }

void shuffle_turn_tiebreak() {
    std::iota(g_ranks.begin(), g_ranks.end(), uint8_t{0});
    auto& g = rng();
    for (uint32_t p = 1; p < 32; p++) {
        std::uniform_int_distribution<uint32_t> pick(0, p);
        std::swap(g_ranks[p], g_ranks[pick(g)]);
    }
}

void reset_battle_log() {
    clear_battle_log_store();
    g_file.reset();
    const auto path = settings_folder() / "combat-log.txt";
    // A failure leaves the fight without a file; the log on screen goes on.
    g_file.reset(std::fopen(path.c_str(), "w"));
}

void write_combat_log_line(std::string_view text) {
    if (!g_file) return;
    // The line and its newline in one write.
    static std::string line;
    line.assign(text);
    line.push_back('\n');
    std::fwrite(line.data(), 1, line.size(), g_file.get());
    std::fflush(g_file.get());
}

void morva_combat_round(int32_t next) {
    if (next != 0) {
        g_round++;
        return;
    }
    g_round = 1;
    shuffle_turn_tiebreak();
    reset_battle_log();
}

void reset_rounds() {
    g_round = 0;
    std::iota(g_ranks.begin(), g_ranks.end(), uint8_t{0});
    g_rng.reset();
    g_file.reset();
}

uint32_t game_byte_call(uint8_t* rdram, recomp_context* ctx, uint32_t address, uint32_t argument) {
    return front_end::game_call_at(rdram, ctx, address, {argument}) & 0xFFu;
}

uint32_t game_byte_call(uint8_t* rdram, recomp_context* ctx, GameFunction function, uint32_t argument) {
    return front_end::game_call(rdram, ctx, function, {argument}) & 0xFFu;
}

bool turn_order_setting() {
    const auto& s = menus_hud_services();
    return s.settings.turn_order_setting ? s.settings.turn_order_setting() : true;
}

void reset_menus_hud() {
    reset_card();
    reset_texts();
    reset_stat_table();
    reset_list_hooks();
    reset_menu_frame();
    item_shop_state() = {};
    reset_rounds();
    reset_battle_log_records();
    reset_turn_groups();
    reset_steering();
    reset_turn_strip();
    reset_hp_rows();
    reset_description_box();
}

}  // namespace morva::menus_hud
