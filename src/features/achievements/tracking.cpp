// Watching play and judging the catalogue once a second: flags that became set after the
// baseline, fights won, fled and fought without a scratch, the party's size, gold and levels.
#include <chrono>
#include <cstdlib>

#include "achievements.h"
#include "characters/characters.h"
#include "memory/bounds.h"
#include "characters/hooks.h"
#include "party_menu/hooks.h"
#include "platform/clock.h"
#include "platform/env.h"
#include "saves/saves.h"
#include "world/world.h"
#include "memory/memory.h"
#include "memory/records/characters.h"
#include "memory/records/combat.h"

namespace morva::achievements {

namespace {

// Each call of check_achievements follows the game mode into and out of a fight, then at most once
// a second compares flags, party size, gold and level with the evaluation before. The hooks only
// leave marks in the shared achievement state, which the next evaluation or the end of the fight
// reads. A load or the title screen drops the baseline; the next evaluation takes a new one and
// spends three seconds collecting flags that are already set, so that judge rewards only what
// happens afterwards. What is earned waits in the pending list until hand_over_notices saves it
// and queues its notice.
constexpr uint8_t camped = 17, fleeing = 20, fight_won_mode = 6;
constexpr int64_t second = 1'000'000'000;

int64_t now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(platform::clock().now().time_since_epoch()).count();
}

uint8_t game_byte(uint8_t* rdram, uint32_t a) { return recomp::mem_u8(rdram, a); }

bool flag_set(uint8_t* rdram, recomp_context* ctx, uint16_t flag) {
    // The game function runs on a copy of the registers, so the caller's context stays as it was;
    // the answer is read from the copy.
    recomp_context c = *ctx;
    c.gpr[reg::a0] = flag;
    game::GetGameFlag(rdram, &c);
    return (c.gpr[reg::v0] & 0xFF) != 0;
}

void set_flag(uint8_t* rdram, recomp_context* ctx, uint16_t flag) {
    recomp_context c = *ctx;
    c.gpr[reg::a0] = flag;
    c.gpr[reg::a1] = 1;
    game::SetGameFlag(rdram, &c);
}

int32_t member_level(uint8_t* rdram, recomp_context* ctx, uint32_t character) {
    recomp_context c = *ctx;
    // The signed cast extends the address into the 64-bit register: 0x80100000 becomes
    // 0xFFFFFFFF80100000, the form a 32-bit address has there.
    c.gpr[reg::a0] = static_cast<int32_t>(recomp::mem_u32(rdram, character + game::mem::character::stats));
    c.gpr[reg::a1] = 6;
    game::GetBaseStat(rdram, &c);
    // The level is a signed byte, so 0xFF reads as -1 and cannot raise the highest level, which
    // starts at 0.
    return static_cast<int8_t>(c.gpr[reg::v0] & 0xFF);
}

// A decimal number at the start of `s`, as the C library reads one (blanks and a sign first,
// nothing readable: 0), kept to 32 bits.
int32_t leading_number(const std::string& s) { return static_cast<int32_t>(std::strtoll(s.c_str(), nullptr, 10)); }

// Empty pieces are kept: "a,,b" gives three, and a text without a comma gives itself as the only
// piece.
std::vector<std::string> split_commas(const std::string& s) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = s.find(',', start);
        out.push_back(s.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) return out;
        start = comma + 1;
    }
}

void take_baseline(uint8_t* rdram, recomp_context* ctx, AchievementState& s, int64_t now) {
    s.baseline_taken = true;
    s.grace_end = now + 3 * second;
    s.seen_flags.clear();
    // As unsigned numbers these -1 values are above every threshold in judge, so an unknown
    // earlier level or party size never counts as a crossing.
    s.previous_level = -1;
    s.previous_party_size = -1;
    s.previous_gold = 0;
    if (const auto set = platform::env_switch("MORVA_SET_FLAGS"))
        for (const std::string& piece : split_commas(*set))
            set_flag(rdram, ctx, static_cast<uint16_t>(leading_number(piece)));
}

// Kind 0 needs all its flags set, kind 1 any one of them, and both need at least one flag that was
// not seen during the grace time. With flags 5 and 9, 5 seen and 9 set later, kind 0 unlocks; with
// both seen it does not. Nothing is added to seen_flags here, so a new flag still counts as fresh
// when the others follow much later.
void judge(uint8_t* rdram, recomp_context* ctx, AchievementState& s, int32_t size, uint32_t gold, int32_t level) {
    for (const AchievementDef& d : achievement_defs()) {
        if (d.kind > 1 || d.flags.empty() || achievement_unlocked(s.unlocked, d.id)) continue;
        bool all = true, fresh = false;
        for (uint16_t f : d.flags) {
            if (!flag_set(rdram, ctx, f)) {
                all = false;
                continue;
            }
            if (!s.seen_flags.count(f)) fresh = true;
        }
        if (fresh && (all || d.kind == 1)) unlock_achievement(d.id);
    }
    // These four fire on crossing a threshold, not on being above it: a party going from 3 to 4
    // unlocks, one that was already 4 at the last evaluation does not.
    if (size >= 4 && static_cast<uint32_t>(s.previous_party_size) < 4) unlock_achievement("full_party");
    if (s.previous_gold <= 9999 && gold >= 10000) unlock_achievement("treasure_hoard");
    if (static_cast<uint32_t>(s.previous_level) < 10 && level >= 10) unlock_achievement("veteran");
    if (level >= 20 && static_cast<uint32_t>(s.previous_level) <= 19) unlock_achievement("legend");
    if (s.potion_brewed) unlock_achievement("brewer");
    s.potion_brewed = false;
    int joined = 0;
    // Counted after the flag loop, so a companion unlocked in this same evaluation is included;
    // the thirteenth one completes the set.
    for (const AchievementDef& d : achievement_defs())
        if (d.id.compare(0, 5, "join_") == 0 && achievement_unlocked(s.unlocked, d.id)) joined++;
    if (joined > 12) unlock_achievement("every_companion");
    if (!s.forced_done) {
        s.forced_done = true;
        if (const auto forced = platform::env_switch("MORVA_ACH_FORCE"))
            for (const std::string& id : split_commas(*forced)) unlock_achievement(id);
    }
}

}  // namespace

bool achievements_on() {
    // Read once and kept for the run. Only a value starting with '0' turns the achievements off;
    // unset or empty leaves them on.
    static const bool on = [] {
        const auto v = platform::env_switch("MORVA_ACHIEVEMENTS");
        return !v || v->empty() || (*v)[0] != '0';
    }();
    return on;
}

// One of the four flags is enough. While it is set, fights earn nothing and judge is not called.
bool grant_flags_set(uint8_t* rdram, recomp_context* ctx) {
    for (uint16_t f : {3693, 3694, 3673, 3675})
        if (flag_set(rdram, ctx, f)) return true;
    return false;
}

void morva_ach_potion_brewed(uint8_t*, recomp_context* ctx) {
    if (achievements_on() && ctx->gpr[reg::v0] != 0) achievement_state().potion_brewed = true;
}

void morva_ach_party_hit(uint8_t* rdram, recomp_context* ctx) {
    AchievementState& s = achievement_state();
    // The amount is compared as a signed number, so zero and negative amounts do not spoil a fight
    // without a scratch.
    if (!achievements_on() || !s.in_fight || static_cast<int64_t>(ctx->gpr[reg::a1]) <= 0) return;
    const uint32_t party = recomp::mem_u32(rdram, game::mem::party_record);
    if (!game::mem::valid_game_pointer(party)) return;
    const uint32_t who = static_cast<uint32_t>(ctx->gpr[reg::a0]);
    for (uint32_t i = 0; i < 4; i++)
        if (recomp::mem_u32(rdram, party + game::mem::party::members + 4 * i) == who) s.party_hit = true;
}

// Clearing in_fight keeps a fight that was broken off by a load from being counted as won when the
// loaded game starts in another mode.
void achievements_load_reset() {
    if (!achievements_on()) return;
    AchievementState& s = achievement_state();
    s.baseline_taken = false;
    s.potion_brewed = false;
    s.in_fight = false;
}

bool fair_sparkle_on() { return fair_play_rules().treasure_sparkle; }

void install_achievement_hooks() {
    set_achievements_load_reset(achievements_load_reset);
    game::hooks::set(game::hooks::party_menu::morva_ach_potion_brewed, morva_ach_potion_brewed);
    game::hooks::set(game::hooks::characters::morva_ach_party_hit, morva_ach_party_hit);
}

void check_achievements(uint8_t* rdram, recomp_context* ctx) {
    if (!achievements_on()) return;
    AchievementState& s = achievement_state();
    const uint32_t party = recomp::mem_u32(rdram, game::mem::party_record);
    const uint8_t mode = game_byte(rdram, game::mem::game_mode);
    const bool title = game::mem::valid_game_pointer(recomp::mem_u32(rdram, game::mem::title_screen_word));
    if (title) s.baseline_taken = false;
    if (!game::mem::valid_game_pointer(party) || mode == 0 || mode == 15 || title) return;
    // Earned ids must be in the map before anything is judged, or they would be unlocked again
    // with a new date. Once the file has been read this returns at once.
    load_achievements();

    // Fight tracking.
    bool fighting = false;
    // Only a nonzero action is remembered, so the last one is still known when a fight starts;
    // camping as the last action makes that fight an ambush.
    if (mode == 1 && game_byte(rdram, game::mem::field_action) != 0) {
        s.camp_state = game_byte(rdram, game::mem::field_action);
    } else if (mode == 2 && !s.in_fight) {
        s.in_fight = true;
        s.party_hit = false;
        s.fled = false;
        s.ambushed = s.camp_state == camped;
        s.full_party = game_byte(rdram, party + game::mem::party::member_count) >= 4;
        const uint32_t combat = recomp::mem_u32(rdram, game::mem::combat_record);
        // Enemies are the slots in use less the party's: 10 slots with 4 for the party give 6.
        // Without a combat record the count is 0, which rules out "flawless".
        s.enemy_count = game::mem::valid_game_pointer(combat)
                            ? static_cast<int32_t>(game_byte(rdram, combat + game::mem::combat_state::slot_count)) -
                                  game_byte(rdram, combat + game::mem::combat_state::party_slots)
                            : 0;
    }
    if ((mode == 2 || mode == 3) && s.in_fight) {
        // Fleeing may show only for a while, so it is kept until the fight ends.
        if (game_byte(rdram, game::mem::fight_state) == fleeing) s.fled = true;
        fighting = true;
    }
    // The first mode other than 2 and 3 ends the fight, and only mode 6 makes it a win. Modes 0
    // and 15 have returned above and leave the fight open.
    if (!fighting && mode != 2 && mode != 3 && s.in_fight) {
        s.in_fight = false;
        if (mode == fight_won_mode && !grant_flags_set(rdram, ctx)) {
            s.fights_won++;
            if (s.fights_won >= 100) unlock_achievement("seasoned");
            if (s.full_party && s.enemy_count >= 4 && !s.party_hit) unlock_achievement("flawless");
            if (s.ambushed) unlock_achievement("night_watch");
        }
        if (s.fled && !grant_flags_set(rdram, ctx)) unlock_achievement("discretion");
        // Saved even when nothing was unlocked, so that the count of fights won is kept.
        save_achievements();
    }

    const int64_t now = now_ns();
    if (now >= s.next_evaluation) {
        // Counted from now rather than from the missed time, so a long pause is followed by one
        // evaluation, not a burst.
        s.next_evaluation = now + second;
        if (!s.baseline_taken) take_baseline(rdram, ctx, s, now);
        if (grant_flags_set(rdram, ctx)) {
            s.potion_brewed = false;
        } else {
            const int32_t size = game_byte(rdram, party + game::mem::party::member_count);
            const uint32_t gold = recomp::mem_u32(rdram, party + game::mem::party::gold);
            int32_t level = 0;
            // The highest level among the four member slots; empty slots and members without a
            // stats record are passed over.
            for (uint32_t i = 0; i < 4; i++) {
                const uint32_t member = recomp::mem_u32(rdram, party + game::mem::party::members + 4 * i);
                if (!game::mem::valid_game_pointer(member) || !game::mem::valid_game_pointer(recomp::mem_u32(rdram, member + game::mem::character::stats))) continue;
                const int32_t l = member_level(rdram, ctx, member);
                if (l > level) level = l;
            }
            // A baseline taken at 10 s collects flags until 13 s; judging starts from there.
            if (now < s.grace_end) {
                for (const AchievementDef& d : achievement_defs())
                    for (uint16_t f : d.flags)
                        if (flag_set(rdram, ctx, f)) s.seen_flags.insert(f);
            } else {
                judge(rdram, ctx, s, size, gold, level);
            }
            // Stored after judge, which needs the values of the evaluation before.
            s.previous_party_size = size;
            s.previous_gold = gold;
            s.previous_level = level;
        }
        hand_over_notices();
    }
    start_notice(mode);
}

}  // namespace morva::achievements
