#include "sound/sound.h"

#include "audio/audio.h"
#include "recomp/context.h"

namespace game {

GAME_FUNC(morva_voice_play_begin) {}
GAME_FUNC(morva_sound_hook) { recomp::set_gpr32(ctx, reg::v0, 0); }
GAME_FUNC(morva_intro_music) {}
GAME_FUNC(morva_sfx_play_log) {}
GAME_FUNC(morva_sound_distance_clamp) {}
GAME_FUNC(morva_sfx_key_log) {}
GAME_FUNC(morva_sfx_attack_log) {}
GAME_FUNC(morva_sfx_attack_match_log) {}

namespace {
void voice_play_end(uint8_t*, uint32_t, uint32_t, uint32_t) {}
void music_log_event(uint8_t*, const char*, uint32_t, uint32_t, uint32_t) {}
void music_log_stop(uint8_t*, uint32_t, uint32_t) {}
}  // namespace

}  // namespace game

namespace morva {
void install_sound_hooks() {
    game::sound_hooks::Hooks h;
    h.voice_play_begin = game::morva_voice_play_begin;
    h.voice_play_end = game::voice_play_end;
    h.music_log_event = game::music_log_event;
    h.music_log_stop = game::music_log_stop;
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
