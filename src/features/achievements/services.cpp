// What the shell hands to the achievements at start.
#include "achievements/achievements.h"

namespace morva {
namespace {
AchievementsServices g_achievements_services;
}  // namespace

void set_achievements_services(const AchievementsServices& services) { g_achievements_services = services; }
const AchievementsServices& achievements_services() { return g_achievements_services; }

}  // namespace morva
