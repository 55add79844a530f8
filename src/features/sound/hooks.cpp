// The sound-effect hooks: the distance falloff held within 0..1 outside fights, the sound log
// (MORVA_SFX_LOG) and the sound test (MORVA_SOUND_TEST), which plays a chosen sound in place of
// the title theme and keeps other sub-sounds out of it.
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "audio/audio.h"
#include "audio/hooks.h"
#include "events/hooks.h"
#include "world/hooks.h"
#include "platform/env.h"
#include "recomp/context.h"
#include "recomp/memory.h"
#include "sound/sound.h"
#include "memory/memory.h"
#include "memory/records/events.h"

namespace morva {

namespace {
// Reads the game's registers and memory at fixed points in its sound code, and changes them in two
// places: the falloff in f0 and the answer in v0 that refuses a sub-sound. The other handlers just
// print, and return at once or skip the print when the log is off. Both environment switches are
// read on first use and then kept, so later changes to them have no effect. install_sound_hooks
// connects these handlers, together with the music handlers, to the game's hook points.
constexpr uint32_t fight_mode = 2;

bool sfx_log() {
    static const bool on = platform::env_switch("MORVA_SFX_LOG").has_value();
    return on;
}
}  // namespace

// Gives -1 when the switch is unset or empty, and callers take any negative number as off. Base 0
// accepts decimal, hex and octal, so 0x1F is 31 and 010 is 8. Text that does not start with a
// number gives 0, which counts as a chosen sound.
int64_t sound_test_id() {
    static const int64_t id = [] {
        const auto v = platform::env_switch("MORVA_SOUND_TEST");
        if (!v || v->empty()) return int64_t{-1};
        return static_cast<int64_t>(std::strtoll(v->c_str(), nullptr, 0));
    }();
    return id;
}

// Returns the theme unchanged when the test is off; otherwise the chosen id takes its place.
uint32_t morva_sound_test(uint32_t theme) {
    const int64_t id = sound_test_id();
    if (id < 0) return theme;
    std::fprintf(stderr, "sound test: Bundle12 %d (0x%X) in place of the title theme %u\n", static_cast<int>(id),
                 static_cast<unsigned>(id), theme);
    return static_cast<uint32_t>(id);
}

}  // namespace morva

namespace game {

GAME_FUNC(morva_sfx_dcm_add) {
    const uint32_t sub = recomp::gpr32(ctx, reg::a2);
    if (morva::sfx_log()) {
        const uint32_t volume = recomp::gpr32(ctx, reg::a3) & 0xFFu;
        // The fifth argument lies on the stack at sp + 0x10. Its low byte is signed, so 0xF0
        // prints as -16.
        const int pan = static_cast<int8_t>(recomp::mem_u32(rdram, recomp::gpr32(ctx, reg::sp) + 0x10) & 0xFFu);
        std::fprintf(stderr, "sfx dcm add: sub %08X vol %u pan %d\n", sub, volume, pan);
    }
    uint32_t refuse = 0;
    if (morva::sound_test_id() >= 0) {
        const uint32_t p = recomp::mem_u32(rdram, game::mem::title_sound_item);
        // With the title item's data at 0x80200000, just sub-sound 0x80200008 is let through.
        // While there is no title item, kept is 0 and any nonzero sub-sound is refused.
        const uint32_t kept = p == 0 ? 0 : recomp::mem_u32(rdram, p + game::mem::sound_item::data) + 8;  // its samples follow an 8-byte header
        refuse = sub != kept ? 1 : 0;
    }
    // Set on each call, 1 to refuse and 0 to let the sound through, so no leftover value in v0 is
    // taken for the answer.
    recomp::set_gpr32(ctx, reg::v0, refuse);
}

GAME_FUNC(morva_sfx_play_log) {
    if (morva::sfx_log()) std::fprintf(stderr, "sfx play: bundle12 %u\n", recomp::gpr32(ctx, reg::a1));
}

// Rewrites the falloff in f0 in place: 1.3 becomes 1 and -0.2 becomes 0. In fights the value is
// left as the game computed it.
GAME_FUNC(morva_sound_distance_clamp) {
    if (recomp::mem_u8(rdram, game::mem::game_mode) == morva::fight_mode) return;
    // fmax and fmin give 0 for a falloff that is not a number.
    recomp::set_fpr_float(ctx, 0, std::fmin(std::fmax(recomp::fpr_float(ctx, 0), 0.0f), 1.0f));
}

// The values sit in saved registers and at sp + 0x68 at the point where the hook is called, so the
// handler is bound to that place in the game's code.
GAME_FUNC(morva_sfx_key_log) {
    if (!morva::sfx_log()) return;
    std::fprintf(stderr, "sfx key: actor %08X anim %u frame %u/%u prox %u\n", recomp::gpr32(ctx, reg::s0),
                 recomp::gpr32(ctx, reg::s1), recomp::gpr32(ctx, reg::s2), recomp::gpr32(ctx, reg::s3),
                 recomp::mem_u8(rdram, recomp::gpr32(ctx, reg::sp) + 0x68));
}

// Its registers differ from those of the key log because it is called from another place. The
// masks cut the printed values to the 16 or 8 bits that matter.
GAME_FUNC(morva_sfx_attack_log) {
    if (!morva::sfx_log()) return;
    std::fprintf(stderr, "sfx attack: actor %08X anim %u frame %u/%u vol8 %u VolSFX %.2f\n", recomp::gpr32(ctx, reg::s2),
                 recomp::gpr32(ctx, reg::t4) & 0xFFFFu, recomp::gpr32(ctx, reg::t3) & 0xFFFFu,
                 recomp::gpr32(ctx, reg::t2) & 0xFFFFu, recomp::gpr32(ctx, reg::s1) & 0xFFu,
                 static_cast<double>(recomp::load_f32(rdram, game::mem::effect_volume)));
}

GAME_FUNC(morva_sfx_attack_match_log) {
    if (!morva::sfx_log()) return;
    std::fprintf(stderr, "sfx attack match: actor %08X sound %u\n", recomp::gpr32(ctx, reg::s2),
                 recomp::gpr32(ctx, reg::v0));
}

}  // namespace game

namespace morva {
void install_sound_hooks() {
    namespace hooks = game::hooks;
    // These two work as a pair: the first notes the call's arguments before the voice starts, the
    // second writes the log line once the slot and id can be read.
    hooks::set(hooks::audio::voice_play_begin, game::morva_music_voice_start);
    hooks::set(hooks::audio::voice_play_end, music_voice_started);
    hooks::set(hooks::audio::music_log_event, music_log_event);
    hooks::set(hooks::audio::music_log_stop, music_log_stop);
    hooks::set(hooks::audio::sound, game::morva_sfx_dcm_add);
    hooks::set(hooks::audio::intro_music, game::morva_intro_music);
    hooks::set(hooks::events::sfx_play_log, game::morva_sfx_play_log);
    hooks::set(hooks::events::sound_distance_clamp, game::morva_sound_distance_clamp);
    hooks::set(hooks::events::sfx_key_log, game::morva_sfx_key_log);
    hooks::set(hooks::events::sfx_attack_log, game::morva_sfx_attack_log);
    hooks::set(hooks::events::sfx_attack_match_log, game::morva_sfx_attack_match_log);
    // Unlike the register-based handlers, this one takes the theme as a plain argument and returns
    // the one to play.
    hooks::set(hooks::world::morva_sound_test, morva_sound_test);
}
}  // namespace morva
