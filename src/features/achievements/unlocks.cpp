// Recording an earned achievement with its date, the fair-play awards at the end of the
// story, and the queue of notices shown one at a time on the field.
#include <chrono>
#include <cstdio>
#include <ctime>

#include "achievements.h"
#include "platform/clock.h"
#include "platform/env.h"
#include "recomp/memory.h"
#include "saves/saves.h"
#include "memory/memory.h"

namespace morva::achievements {

namespace {

// Takes an achievement from being earned to its notice leaving the screen, through two lists in
// the one shared state. unlock_achievement records the id and adds it to the pending list;
// hand_over_notices saves and turns pending entries into notices; start_notice begins the front
// one when the field is showing. Drawing then ages that notice on each frame and removes it after
// five seconds, which lets start_notice begin the next.
constexpr int64_t notice_ns = 5'000'000'000;

int64_t clock_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(platform::clock().now().time_since_epoch()).count();
}

bool log_on() {
    static const bool on = platform::env_switch("MORVA_ACH_LOG").has_value();
    return on;
}

std::string date_now() {
    std::tm tm{};
    // The shell's clock comes first; the system's local time is used only when the shell gave
    // none.
    if (achievements_services().session.local_time) {
        tm = achievements_services().session.local_time();
    } else {
        const std::time_t t = std::time(nullptr);
        localtime_r(&t, &tm);
    }
    char text[64];
    // The text has a space between day and time. The achievements file still reads back whole,
    // since its reader splits at the first space, the one after the id.
    const std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &tm);
    return std::string(text, n);
}

}  // namespace

AchievementState& achievement_state() {
    static AchievementState s;
    return s;
}

void reset_achievements() { achievement_state() = AchievementState{}; }

bool achievement_unlocked(const UnlockedMap& map, std::string_view id) { return map.find(std::string(id)) != map.end(); }

void unlock_achievement(const std::string& id) {
    AchievementState& s = achievement_state();
    // A second unlock keeps the first date and queues no further notice.
    if (achievement_unlocked(s.unlocked, id)) return;
    s.unlocked[id] = date_now();
    // The fair-play awards are judged at this moment, from the rules in force now. The nested
    // calls pass other ids, so they go no deeper than one level.
    if (id == "story_named") {
        const FairPlayRules& r = fair_play_rules();
        const uint32_t variant = achievements_services().settings.rom_patch ? achievements_services().settings.rom_patch() : 0;
        if (r.chosen && r.healer_rule) unlock_achievement("fair_healer");
        if (r.chosen && r.fair_trade_rule && variant != 3) unlock_achievement("fair_trade");
        if (r.chosen && r.honest_alchemy) unlock_achievement("fair_alchemy");
        if (r.chosen && !r.treasure_sparkle) unlock_achievement("fair_keen_eye");
        if (r.chosen && r.chests_stay_empty) unlock_achievement("fair_chests");
        if (r.chosen && r.fights_stay_won) unlock_achievement("fair_stay_won");
        if (r.chosen && !r.better_shops && variant == 0) unlock_achievement("fair_shops");
    }
    // An id that the catalogue does not hold stays recorded but gets no notice, as there is no
    // title to show.
    for (const AchievementDef& d : achievement_defs())
        if (d.id == id) {
            s.pending.push_back({d.title, achievement_class(id)});
            break;
        }
    if (log_on()) {
        std::printf("Achievement: %s\n", id.c_str());
        std::fflush(stdout);
    }
}

void hand_over_notices() {
    AchievementState& s = achievement_state();
    if (s.pending.empty()) return;
    // Saved before the notices are queued; they are shown even when the write fails.
    save_achievements();
    for (const PendingUnlock& p : s.pending)
        s.notices.push_back({notice_heading, p.title, achievement_class_label(p.achievement_class)});
    s.pending.clear();
}

void start_notice(uint8_t game_mode) {
    AchievementState& s = achievement_state();
    if (s.notice_showing || game_mode != 1 || s.notices.empty()) return;
    s.notice_showing = true;
    s.notice_start = clock_ns();
    if (log_on()) {
        std::printf("Achievement toast: %s / %s\n", s.notices.front().heading.c_str(), s.notices.front().title.c_str());
        std::fflush(stdout);
    }
}

int achievement_notice_step(bool field_mode) {
    AchievementState& s = achievement_state();
    if (!s.notice_showing) return -1;
    // Age follows the clock, not the frames drawn, so time spent away from the field counts too
    // and a notice can run out unseen.
    const int64_t age_ns = clock_ns() - s.notice_start;
    if (age_ns >= notice_ns) {
        if (!s.notices.empty()) s.notices.pop_front();
        s.notice_showing = false;
        return -1;
    }
    if (!field_mode) return -1;
    const float age = static_cast<float>(age_ns) / 1e9f;
    // Rises over the first quarter second and falls over the last half: 0.1 s gives 102, 4.9 s
    // gives 51, and between 0.25 s and 4.5 s it is held at 255.
    float o = 255.0f * std::min(4.0f * age, 2.0f * (5.0f - age));
    if (o < 0) o = 0;
    if (o > 255) o = 255;
    return static_cast<int>(o);
}

namespace {
AchievementPlate g_plate = nullptr;
}

void set_achievement_plate(AchievementPlate plate) { g_plate = plate; }

uint32_t draw_achievement_notice(uint8_t* rdram, recomp_context* ctx, uint32_t cursor) {
    if (!achievements_on()) return cursor;
    constexpr uint32_t game_mode = game::mem::game_mode;
    // Stepped before the plate is checked, so notices still run out and make room when no plate is
    // set.
    const int opacity = achievement_notice_step(recomp::mem_u8(rdram, game_mode) == 1);
    AchievementState& s = achievement_state();
    if (opacity < 0 || !g_plate || s.notices.empty()) return cursor;
    return g_plate(rdram, ctx, cursor, s.notices.front(), opacity);
}

}  // namespace morva::achievements
