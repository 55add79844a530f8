// What the shell hands to the sound at start.
#include "sound/sound.h"

namespace morva {
namespace {
SoundServices g_sound_services;
}  // namespace

void set_sound_services(const SoundServices& services) { g_sound_services = services; }
const SoundServices& sound_services() { return g_sound_services; }

}  // namespace morva
