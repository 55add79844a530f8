#include "audio/audio.h"
#include "recomp/context.h"
#include "sound/sound.h"

namespace game {

GAME_FUNC(morva_sound_hook) { recomp::set_gpr32(ctx, reg::v0, 0); }
GAME_FUNC(morva_sfx_play_log) {}
GAME_FUNC(morva_sound_distance_clamp) {}
GAME_FUNC(morva_sfx_key_log) {}
GAME_FUNC(morva_sfx_attack_log) {}
GAME_FUNC(morva_sfx_attack_match_log) {}

}  // namespace game

namespace morva {
void install_sound_hooks() {
    game::sound_hooks::Hooks h;
    h.voice_play_begin = game::morva_music_voice_start;
    h.voice_play_end = music_voice_started;
    h.music_log_event = music_log_event;
    h.music_log_stop = music_log_stop;
    h.sound = game::morva_sound_hook;
    h.intro_music = game::morva_intro_music;
    h.sfx_play_log = game::morva_sfx_play_log;
    h.sound_distance_clamp = game::morva_sound_distance_clamp;
    h.sfx_key_log = game::morva_sfx_key_log;
    h.sfx_attack_log = game::morva_sfx_attack_log;
    h.sfx_attack_match_log = game::morva_sfx_attack_match_log;
    game::sound_hooks::install(h);
}
}  // namespace morva
