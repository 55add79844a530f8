// Fights stay won and chests stay empty. The game forgets its chart of beaten groups and
// emptied containers after a while; these hooks note what kind of fight or container the
// party just met, copy the chart entries the game makes for them into the rules' key sets,
// and answer the game's chart questions from those sets, so that the sets last the game.
#include <cstdio>

#include "memory/prelude.h"
#include "saves_local.h"
#include "memory/memory.h"

namespace morva {

using namespace saves;

namespace {

constexpr uint8_t chart_kind_container = 1, chart_kind_group = 5;
constexpr uint8_t emptied_count = 10, beaten_count = 3;
constexpr int still_empty_most_lines = 40;

// A chart call's arguments, as the game passes them to the chart's add and questions.
struct ChartCall {
    uint32_t a0, a1, a2, a3;
    uint8_t position, kind, count;
    uint32_t key() const { return chart_object_key(a0, a1, a2, a3, position); }
};

ChartCall chart_call(uint8_t* rdram, recomp_context* ctx, bool with_count) {
    ChartCall c{};
    c.a0 = game::abi::a0(ctx);
    c.a1 = game::abi::a1(ctx);
    c.a2 = game::abi::a2(ctx);
    c.a3 = game::abi::a3(ctx);
    c.position = static_cast<uint8_t>(game::abi::arg(rdram, ctx, 4));
    c.kind = static_cast<uint8_t>(game::abi::arg(rdram, ctx, 5));
    c.count = with_count ? static_cast<uint8_t>(game::abi::arg(rdram, ctx, 6)) : 0;
    return c;
}

}  // namespace

uint32_t chart_object_key(uint32_t a0, uint32_t a1, uint32_t a2, uint32_t a3, uint8_t position) {
    // Bits 2 and 3 of the position byte take no part.
    const uint32_t x = ((position >> 4) + a2 - 1u) & 0xFFu;
    const uint32_t y = ((position & 3u) + a3 - 1u) & 0xFFu;
    return (a0 & 0xFFu) << 24 | (a1 & 0xFFu) << 16 | x << 8 | y;
}

uint32_t morva_fair_container_still_empty(uint8_t* rdram, recomp_context* ctx) {
    const ChartCall c = chart_call(rdram, ctx, false);
    if (fair_log_on() && c.kind == chart_kind_container) {
        FairPlayState& s = fair_state();
        if (s.still_empty_lines < still_empty_most_lines) {
            s.still_empty_lines++;
            print_line("Fair play: a container still empty? voxel %u map %u cell %u,%u bcd %02x\n", c.a0 & 0xFFFFu,
                       c.a1 & 0xFFu, c.a2 & 0xFFu, c.a3 & 0xFFu, unsigned{c.position});
        }
    }
    const std::set<uint32_t>& emptied = fair_play_rules().containers_emptied;
    if (!rule_on(&FairPlayRules::chests_stay_empty) || emptied.empty() || c.kind != chart_kind_container ||
        !emptied.contains(c.key()))
        return 0;
    // The game finds a chart entry (of zeros) and takes the container for still emptied.
    for (uint32_t k = 0; k < 16; k += 4) recomp::mem_u32(rdram, game::mem::empty_chart_entry + k) = 0;
    game::abi::ret(ctx, game::mem::empty_chart_entry);
    return 1;
}

uint32_t morva_fair_group_in_chart(uint8_t* rdram, recomp_context* ctx) {
    const ChartCall c = chart_call(rdram, ctx, false);
    if (fair_log_on())
        print_line("Fair play: a group appears? voxel %u map %u cell %u,%u bcd %02x type %u\n", c.a0 & 0xFFFFu,
                   c.a1 & 0xFFu, c.a2 & 0xFFu, c.a3 & 0xFFu, unsigned{c.position}, unsigned{c.kind});
    const std::set<uint32_t>& beaten = fair_play_rules().groups_beaten;
    if (!rule_on(&FairPlayRules::fights_stay_won) || beaten.empty() || c.kind != chart_kind_group ||
        !beaten.contains(c.key()))
        return 0;
    game::abi::ret(ctx, 1);
    return 1;
}

}  // namespace morva

namespace game {

using namespace morva;
using namespace morva::saves;

GAME_FUNC(morva_fair_fight) {
    const uint32_t group = abi::a0(ctx);
    const bool valid = game::mem::valid_game_pointer(group);
    FairPlayState& s = fair_state();
    // A group that carries a conversation, or whose middle flag word is set, comes back by
    // the game's own design: never kept.
    s.last_fight_keepable = valid && recomp::mem_u16(rdram, group + mem::map_object::done) == 0 &&
                            recomp::mem_u32(rdram, group + mem::map_object_placement::conversation) == 0;
    if (fair_log_on() && valid)
        print_line("Fair play: a fight, group flags %u %u %u, conversation %x, voxel %u%s\n",
                   unsigned{recomp::mem_u16(rdram, group + mem::map_object::condition)},
                   unsigned{recomp::mem_u16(rdram, group + mem::map_object::done)},
                   unsigned{recomp::mem_u16(rdram, group + mem::map_object::presence)},
                   recomp::mem_u32(rdram, group + mem::map_object_placement::conversation),
                   abi::a2(ctx) & 0xFFFFu, s.last_fight_keepable ? " (kept once won)" : "");
}

GAME_FUNC(morva_fair_container) {
    const uint32_t container = abi::a0(ctx);
    const bool valid = game::mem::valid_game_pointer(container);
    const uint16_t loot = valid ? recomp::mem_u16(rdram, container + mem::map_object_container::type) : 0;
    const bool plant = loot == 4 || loot == 5 || loot == 6;
    fair_state().last_container_chest = valid && !plant;
    if (fair_log_on() && valid)
        print_line("Fair play: a container opened, opened flag %u, loot type %u%s\n",
                   unsigned{recomp::mem_u16(rdram, container + mem::map_object_container::opened)}, unsigned{loot}, plant ? " (a plant)" : " (a chest)");
}

GAME_FUNC(morva_fair_chart) {
    const ChartCall c = chart_call(rdram, ctx, true);
    if (fair_log_on())
        print_line("Fair play: voxel chart: voxel %u map %u cell %u,%u bcd %02x type %u count %u\n", c.a0 & 0xFFFFu,
                   c.a1 & 0xFFu, c.a2 & 0xFFu, c.a3 & 0xFFu, unsigned{c.position}, unsigned{c.kind}, unsigned{c.count});
    FairPlayState& s = fair_state();
    FairPlayRules& rules = fair_play_rules();
    if (c.kind == chart_kind_container && c.count == emptied_count && s.last_container_chest &&
        rule_on(&FairPlayRules::chests_stay_empty)) {
        s.last_container_chest = false;
        if (rules.containers_emptied.insert(c.key()).second)
            print_line("Fair play: container %08x emptied for good\n", c.key());
    } else if (c.kind == chart_kind_group && c.count == beaten_count && s.last_fight_keepable &&
               rule_on(&FairPlayRules::fights_stay_won)) {
        s.last_fight_keepable = false;
        if (rules.groups_beaten.insert(c.key()).second) print_line("Fair play: group %08x beaten for good\n", c.key());
    }
}

}  // namespace game
