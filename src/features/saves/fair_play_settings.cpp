// The settings page's two fair-play rows. The sparkle row turns the treasure sparkle on for
// the rest of the game; because that is for good (and closes an achievement) it takes two
// choices within four seconds. The fair-play row sums up the rules of the game in play.
#include <cstdio>
#include <string>

#include "pak.h"
#include "saves_local.h"

namespace morva {

using namespace saves;

namespace {
constexpr int64_t confirm_window_ns = 4'000'000'000;
constexpr uint32_t explained_sound = 1856, stays_on_sound = 1857;
}  // namespace

bool fair_sparkle_on() { return fair_play_rules().treasure_sparkle; }

void fair_play_sparkle_choice(uint8_t* rdram, recomp_context* ctx) {
    const int64_t now = pak::now_ns();
    FairPlayRules& rules = fair_play_rules();
    FairPlayState& s = fair_state();
    if (rules.treasure_sparkle) {
        show_toast("The treasure sparkle stays on for this game", 3000);
        play_sound(rdram, ctx, stays_on_sound);
        return;
    }
    // 0 stands for no choice waiting.
    if (s.sparkle_asked_ns != 0 && now - s.sparkle_asked_ns <= confirm_window_ns) {
        s.sparkle_asked_ns = 0;
        rules.treasure_sparkle = true;
        std::printf("Fair play: the treasure sparkle turned on\n");
        std::fflush(stdout);
        show_toast("The treasure sparkle is on for this game", 3000);
    } else {
        s.sparkle_asked_ns = now;
        show_toast("Choose it again: on for good, and no Keen Eye", 4000);
    }
    play_sound(rdram, ctx, explained_sound);
}

void fair_play_summary(uint8_t* rdram, recomp_context* ctx) {
    const FairPlayRules& r = fair_play_rules();
    std::string text;
    if (!r.chosen) {
        text = "Fair play: none (an older game)";
    } else {
        const uint32_t patch = rom_patch_now();
        const struct {
            bool on;
            const char* name;
        } names[] = {{r.healer_rule, "Healer"},
                     {r.fair_trade_rule && patch != 3, "Trade"},
                     {r.honest_alchemy, "Alchemy"},
                     {r.fights_stay_won, "Stay won"},
                     {r.chests_stay_empty, "Chests"},
                     {better_shops_test_on() || (r.better_shops && patch == 0), "Shops"}};
        std::string joined;
        for (const auto& n : names) {
            if (!n.on) continue;
            if (!joined.empty()) joined += ", ";
            joined += n.name;
        }
        text = "Fair play: " + (joined.empty() ? std::string("none") : joined);
    }
    if (r.treasure_sparkle) text += " + sparkle";
    show_toast(text.c_str(), 6000);
    play_sound(rdram, ctx, explained_sound);
}

}  // namespace morva
