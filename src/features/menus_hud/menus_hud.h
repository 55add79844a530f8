#pragma once
// The combat HUD's bookkeeping: the rounds of a fight and combat-log.txt, the battle message
// log, the regrouping of each round's turns and the next round's prediction, and the steering
// of a combatant's approach.
//   combat_log.cpp         the round counter, the tie-break ranks and their shuffle, a fight's
//                          fresh start and the combat-log.txt lines
//   battle_log.cpp         the combat messages caught, filtered, coloured, wrapped and stored
//   turn_groups.cpp        each round's turns ordered by rank inside their phases, and the
//                          next round as it will be played
//   approach_steering.cpp  the walk step's progress threshold, steering around combatants,
//                          free places beside a target, the close count and the movement log
//   hooks.cpp              the hooks put in their game slots
//   menus_hud_local.h      the game addresses and helpers the files share (inside the area)
#include <array>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "recomp/context.h"

namespace morva::menus_hud {

// ---- Rounds and combat-log.txt ----

// 0 until the first fight starts, 1 at each fight's start, one more each new round.
int32_t combat_round_counter();
// Entry i is the rank of combatant index i: a permutation of 0..31, lower acts earlier.
const std::array<uint8_t, 32>& turn_tiebreak_ranks();
// Refills the ranks with 0..31 and shuffles them with the process's generator.
void shuffle_turn_tiebreak();
// Seeds the generator (tests); without it the first shuffle seeds it from std::random_device.
void seed_turn_tiebreak(uint32_t seed);
// A fight starts: the battle log and its repeat filter emptied, combat-log.txt begun anew in
// the settings folder (none when it cannot be opened).
void reset_battle_log();
// One line of combat-log.txt, flushed at once; nothing when the file is not open.
void write_combat_log_line(std::string_view text);
// The game's round calls: 0 at a fight's set-up, non-zero at each next round.
void morva_combat_round(int32_t next);

// ---- Battle message log ----

// Colours of the log (0xRRGGBB).
inline constexpr uint32_t colour_header = 0xD8B070, colour_plain = 0xEADFC8, colour_party = 0x8CBCFF,
                          colour_enemy = 0xFF8A78, colour_loses = 0xFFA040, colour_gains = 0x86DC86,
                          colour_number = 0xD8B070;

// One coloured piece of a line, in the game's character set.
struct BattleLogRun {
    std::string text;
    uint32_t colour = 0;
    bool operator==(const BattleLogRun&) const = default;
};
using BattleLogLine = std::vector<BattleLogRun>;

// Appends `text` to the line: joined to the last run when that has the same colour.
void append_battle_log_run(BattleLogLine& line, std::string_view text, uint32_t colour);
// Wraps the runs (one message or one header) to the wrap width and stores the lines, the
// oldest dropped beyond 64. `font` has sheet 28 selected; widths are the menu kit's at 0.62.
void append_battle_log_lines(uint8_t* rdram, recomp_context* ctx, uint32_t font, const std::vector<BattleLogRun>& runs);
// For the log's drawer: the stored lines, oldest first, and the width it wraps to (design
// units), which the drawer sets.
const std::deque<BattleLogLine>& battle_log_lines();
std::size_t battle_log_line_count();
float battle_log_wrap_width();
void set_battle_log_wrap_width(float width);

// ---- Turn-order groups ----

// Sorts combatant indices by ascending tie-break rank.
void sort_by_tiebreak(uint8_t* first, uint8_t* last);
// The next round's turn list as the game will build it and the regrouping will order it.
std::vector<uint8_t> predict_next_round(uint8_t* rdram, recomp_context* ctx);

// ---- Approach steering ----

// A place on a ring around `target` that no other combatant takes, nearest to `mover`.
bool find_free_spot_near(uint8_t* rdram, uint32_t mover, uint32_t target, float& x, float& z);
// The file MORVA_COMBAT_MOVE_LOG names, opened for writing; none when unset, empty or not
// writable. The caller owns it.
std::FILE* open_combat_move_log();

// Puts the hooks in their slots (rounds, regrouping, battle log, steering, close count).
void install_menus_hud_hooks();
// Every record as at program start, the file closed (tests).
void reset_menus_hud();

}  // namespace morva::menus_hud

namespace game {
// At the start of ShowCombatMessage: a0 the combat record, a1 the message.
GAME_FUNC(morva_battle_log);
// After a round's turn list is built.
GAME_FUNC(morva_turn_order_regroup);
// In the walk step: s0 the walker, sp+0x10 the direction, FPR 0 the least progress and FPR 2
// this frame's progress (doubles).
GAME_FUNC(morva_combat_steer);
// In the acting combatant's walk: v0 the close count, s7 the frame's ticks.
GAME_FUNC(morva_combat_close_count);
}  // namespace game
