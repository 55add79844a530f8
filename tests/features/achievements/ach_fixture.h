#pragma once
// Achievements on a small game in play: the real flag table with every flag the catalogue
// names, a party of character records whose levels a GetBaseStat double answers, a combat
// record, a manual clock, the saves folder on a scratch folder, and the variant and fair-play
// rules as the test sets them.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "achievements/achievements.h"
#include "characters/characters.h"
#include "features/feature_test.h"
#include "flags/flags.h"
#include "kit.h"
#include "saves/saves.h"
#include "world/world.h"
#include "memory/memory.h"

namespace achtest {

namespace ach = morva::achievements;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

inline constexpr uint32_t kParty = 0x80100000, kCombat = 0x80100100, kStats = 0x80100200, kMembers = 0x80100400;
inline constexpr uint32_t kPartyPointer = 0x800D9684, kMode = 0x800D80C8, kTitle = 0x800D9590,
                          kFieldState = 0x800D8164, kCombatPointer = 0x800E0BF0, kCombatState = 0x800D9454;
inline constexpr uint32_t kFlagCount = 6000;

inline uint32_t g_patch = 0;
inline uint32_t rom_patch() { return g_patch; }
inline std::tm fixed_time() {
    std::tm t{};
    t.tm_year = 126;
    t.tm_mon = 2;
    t.tm_mday = 1;
    t.tm_hour = 18;
    t.tm_min = 45;
    return t;
}
inline std::map<uint32_t, int32_t> g_levels;  // statistics record -> level
inline void base_stat_double(uint8_t*, recomp_context* ctx) {
    const uint32_t stats = static_cast<uint32_t>(ctx->gpr[4]);
    ctx->gpr[2] = ctx->gpr[5] == 6 && g_levels.count(stats) ? g_levels[stats] : 0;
}

inline std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}
inline void write_file(const fs::path& p, const std::string& text) {
    std::ofstream out(p, std::ios::binary);
    out << text;
}

class AchTest : public ftest::FeatureTest {
protected:
    morva::AchievementsServices services_;  // the feature's services: the settings folder is set
    kit::ManualClock clock_;
    std::unique_ptr<kit::ScopedClock> scoped_;

    void SetUp() override {
        ftest::FeatureTest::SetUp();
        services_ = {};
        services_.settings = settings_;
        scoped_ = std::make_unique<kit::ScopedClock>(clock_);
        clock_.set(platform::steady_time{} + 1000s);
        g_patch = 0;
        g_levels.clear();
        services_.settings.rom_patch = rom_patch;
        services_.session.local_time = fixed_time;
        morva::set_achievements_services(services_);
        morva::fair_play_rules() = {};
        morva_saves_set_path(dir_.path() / "morva.mpk");
        ach::reset_achievements();
        doubles_.replace(game::GetBaseStat, base_stat_double);
        plant_flag_table();
        kit::w32(kPartyPointer, kParty);
        for (uint32_t i = 0; i < 4; i++) kit::w32(kParty + 4 * i, kMembers + 0x40 * i);
        set_party(4);
        kit::w32(kCombatPointer, kCombat);
        kit::w8(kMode, 1);
    }
    void TearDown() override {
        ach::reset_achievements();
        morva_saves_set_path({});
        scoped_.reset();
        morva::set_achievements_services({});
        ftest::FeatureTest::TearDown();
    }

    static void plant_flag_table() {
        namespace fl = game::flags;
        for (uint32_t p = 0; p < 16; p++) kit::w16(game::mem::position_masks + 2 * p, static_cast<uint16_t>(1u << p));
        for (uint32_t n = 0; n <= 16; n++) kit::w16(game::mem::count_masks + 2 * n, static_cast<uint16_t>((1u << n) - 1));
        constexpr uint32_t entries = 0x10;
        const uint32_t size = entries + 8 * kFlagCount;
        const uint32_t t = kit::alloc(size);
        kit::w16(t + game::mem::game_flag_table::total, kFlagCount);
        kit::w16(t + game::mem::game_flag_table::plain, kFlagCount);
        kit::w32(t + game::mem::game_flag_table::nodes, entries);
        kit::w32(t + game::mem::game_flag_table::inputs, size);
        for (uint32_t i = 0; i < kFlagCount; i++) kit::w8(t + entries + 8 * i + game::mem::flag_node::kind, game::mem::flag_node::kind_plain);
        kit::call(game::FlagTableInit, t);
        kit::w32(game::mem::flag_table, t);
    }
    static void set_flag(uint32_t f, uint32_t v = 1) { kit::call(game::SetGameFlag, f, v); }
    static bool flag(uint32_t f) { return kit::call(game::GetGameFlag, f).u32() != 0; }

    // Party size; the members' levels (statistics records at kStats + 0x10 i).
    static void set_party(uint32_t size) { kit::w8(kParty + 0x24, static_cast<uint8_t>(size)); }
    static void set_gold(uint32_t gold) { kit::w32(kParty + 0x14, gold); }
    static void set_level(uint32_t member, int32_t level) {
        kit::w32(kMembers + 0x40 * member + 0x18, kStats + 0x10 * member);
        g_levels[kStats + 0x10 * member] = level;
    }

    // One frame of the overlay pass in `mode`.
    static void frame(uint8_t mode) {
        kit::w8(kMode, mode);
        kit::call(ach::check_achievements);
    }
    // Frames a second apart until the baseline and its grace are over (the first judging
    // pass is the next frame).
    void through_grace() {
        for (int i = 0; i < 4; i++) {
            frame(1);
            clock_.advance(1s);
        }
    }
    // A pass one second later.
    void pass(uint8_t mode = 1) {
        clock_.advance(1s);
        frame(mode);
    }
    // A fight: begins in mode 2 with `enemies`, ends in `end_mode`.
    void fight(int enemies, uint8_t end_mode = 6, int32_t damage = 0, uint8_t state = 0) {
        kit::w8(kCombat + 1, static_cast<uint8_t>(4 + enemies));
        kit::w8(kCombat + 3, 4);
        kit::w8(kCombatState, state);
        frame(2);
        frame(3);
        if (damage != 0) kit::call(ach::morva_ach_party_hit, kMembers + 0x40, damage);
        frame(end_mode);
    }

    static bool unlocked(const std::string& id) { return ach::achievement_unlocked(ach::achievement_state().unlocked, id); }
    static std::vector<std::string> notice_titles() {
        std::vector<std::string> t;
        for (const auto& n : ach::achievement_state().notices) t.push_back(n.title);
        return t;
    }
    fs::path file() const { return dir_.path() / "achievements-morva.txt"; }
};

}  // namespace achtest
