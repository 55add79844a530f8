// The combat HUD's hooks in their game slots. The walk step hands its threshold and the
// remaining way as values; the steering reads them where the game's own registers and stack
// hold them, so the values are put there for it and the registers put back after.
#include <cmath>

#include "combat/hooks.h"
#include "combat_screens/hooks.h"
#include "hud/hooks.h"
#include "screens/hooks.h"
#include "world/hooks.h"
#include "local.h"
#include "draw_kit/draw_kit.h"

namespace morva::menus_hud {

namespace {

void combat_move(uint8_t* rdram, recomp_context* ctx, uint32_t actor, uint32_t way, double& least) {
    const recomp_context saved = *ctx;
    const float x = recomp::load_f32(rdram, way), y = recomp::load_f32(rdram, way + 4);
    const float remaining = std::sqrt(x * x + y * y);
    recomp::set_gpr32(ctx, reg::s0, actor);
    recomp::set_gpr32(ctx, reg::sp, way - 0x10);
    ctx->fpr[0].d = least;
    ctx->fpr[2].d = static_cast<double>(recomp::load_f32(rdram, actor + game::mem::actor::last_distance)) - static_cast<double>(remaining);
    game::morva_combat_steer(rdram, ctx);
    least = ctx->fpr[0].d;
    *ctx = saved;
}

}  // namespace

void install_menus_hud_hooks() {
    game::hooks::set(game::hooks::combat::morva_combat_round, morva_combat_round);
    game::hooks::set(game::hooks::combat::morva_turn_order_regroup, game::morva_turn_order_regroup);
    game::hooks::set(game::hooks::combat::morva_battle_log, game::morva_battle_log);
    game::hooks::set(game::hooks::world::morva_combat_move, combat_move);
    game::hooks::set(game::hooks::world::morva_combat_close_count, game::morva_combat_close_count);
    game::hooks::set(game::hooks::combat_screens::morva_turn_order, morva_turn_order);
    game::hooks::set(game::hooks::hud::morva_party_roster, morva_party_roster);
    game::hooks::set(game::hooks::screens::morva_status_panel_place, game::morva_hp_bar_begin);
    game::hooks::set(game::hooks::screens::morva_status_panel_draw, game::morva_hp_bar_rows);
    // The overlay draws the battle log's last lines and tells it where to wrap them.
    CombatLogServices& log = combat_log_services();
    log.line_count = battle_log_line_count;
    log.line = [](std::size_t i) -> const CombatLogLine* {
        const auto& lines = battle_log_lines();
        return i < lines.size() ? &lines[i] : nullptr;
    };
    log.set_wrap_width = set_battle_log_wrap_width;
    log.open_combat_move_log = open_combat_move_log;
    // The field HUD reaches the menu, its hint bar and the attributes page through its pieces.
    install_menu_pieces();
}

}  // namespace morva::menus_hud
