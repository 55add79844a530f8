// One combat message through the battle log (copied, checked against the last, measured with
// the menu kit's kept advances, coloured for 8 named combatants, wrapped, stored and written to
// combat-log.txt) against fputs and fflush of the same line to the same file, in the same run.
// The goal: within 3x.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "front_end/front_end.h"
#include "kit.h"
#include "menus_hud/menus_hud.h"
#include "ratio_reporter.h"
#include "saves/saves.h"

namespace {

namespace mh = morva::menus_hud;

constexpr uint32_t kFont = 0x80300000, kRecord = 0x80400000, kText = 0x80410000, kNames = 0x80420000;
const char* const kCombatants[8] = {"Ann", "Bertil", "Corwin", "Dagny", "Eskil", "Frode", "Gunnar", "Hilde"};

// 80 characters naming all eight.
std::string message() {
    std::string m = "Ann hits Corwin for 12; Bertil loses 7, Dagny, Eskil, Frode, Gunnar, Hilde cheer";
    m.resize(80, '!');
    return m;
}

kit::TempDir* g_dir = nullptr;
std::filesystem::path settings_folder() { return g_dir->path(); }

GAME_FUNC(select_sheet_double) { recomp::set_gpr32(ctx, reg::v0, 1); }
GAME_FUNC(text_width_double) {
    const uint8_t c = kit::r8(static_cast<uint32_t>(ctx->gpr[reg::a1]));
    recomp::set_gpr32(ctx, reg::v0, c == ' ' ? 3u : 3u + c % 5u);
}

void plant_fight() {
    kit::w32(0x800D968C, kFont);
    for (uint32_t i = 0; i < 0x40; i += 4) kit::w32(kFont + i, 0x01020304u * (i + 1));
    kit::w8(kRecord + 0x01, 8);
    kit::w8(kRecord + 0x03, 4);
    for (uint32_t k = 0; k < 8; k++) {
        const uint32_t c = kNames + 0x200 * k, ch = c + 0x80, name = c + 0x100;
        kit::w32(kRecord + 0x52D0 + 4 * k, c);
        kit::w32(c + 0x40, ch);
        kit::w32(ch + 0x04, name);
        kit::write_string(name, kCombatants[k]);
    }
    kit::write_string(kText, message());
}

void BM_BattleLogMessage(benchmark::State& state) {
    kit::reset();
    kit::TempDir dir;
    g_dir = &dir;
    morva::MenusHudServices services;
    services.settings.settings_folder = settings_folder;
    morva::set_menus_hud_services(services);
    kit::Doubles doubles;
    doubles.at(0x800AA5D4, select_sheet_double);
    doubles.at(0x800AB308, text_width_double);
    plant_fight();
    recomp_context ctx{};
    recomp::init_context(&ctx);
    recomp::set_gpr32(&ctx, reg::sp, kit::stack_top - 0x1000);
    mh::reset_menus_hud();
    mh::morva_combat_round(0);  // the fight's file opened
    uint8_t turn = 0;
    for (auto _ : state) {
        // A new turn each time: the message is not a repeat.
        kit::w8(kRecord + 0x31, turn++);
        recomp::set_gpr32(&ctx, reg::a0, kRecord);
        recomp::set_gpr32(&ctx, reg::a1, kText);
        game::morva_battle_log(kit::rdram(), &ctx);
    }
    benchmark::DoNotOptimize(mh::battle_log_line_count());
    mh::reset_menus_hud();
    morva::front_end::forget_text_advances();
    morva::set_menus_hud_services({});
    g_dir = nullptr;
}
BENCHMARK(BM_BattleLogMessage);

void BM_FputsFflush(benchmark::State& state) {
    kit::TempDir dir;
    std::FILE* f = std::fopen((dir / "combat-log.txt").c_str(), "w");
    const std::string line = message() + "\n";
    for (auto _ : state) {
        std::fputs(line.c_str(), f);
        std::fflush(f);
    }
    std::fclose(f);
}
BENCHMARK(BM_FputsFflush);

}  // namespace

int main(int argc, char** argv) {
    return bench::run_with_ratios(argc, argv,
                                  {{"morva_battle_log / fputs and fflush", "BM_BattleLogMessage", "BM_FputsFflush", 3}});
}
