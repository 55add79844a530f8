#pragma once
// The party HUD and the field sky drawn over the 3D view.
//   standins.cpp     the least bodies of the routines the boot and frame code call, until
//                    this area's own code takes their place
//   local.h          what the sky files share: argument words, floats, calls
//   sky_bodies.cpp   the sun, the moon and the stars: their table, pictures, light directions
//                    and drawing
//   lens_flare.cpp   the sun's lens flare and the glare it leaves
//   sky_sprites.cpp  the flat sky sprites that drift around the party
#include <cstdint>

#include "recomp/context.h"

namespace game {

namespace hud {
// Shared with the world: the sky state (3 open field, 4 field icons hidden), the brightness
// factor, the world clock, the deferred free queue, the camera record.
inline constexpr uint32_t sky_state = 0x800D94D8;       // u16
inline constexpr uint32_t brightness = 0x800DA0C8;      // f32
inline constexpr uint32_t daylight = 0x800D8428;        // f32
inline constexpr uint32_t clock_record = 0x800E303C;    // word: the world clock (byte +3 moon phase)
inline constexpr uint32_t free_queue = 0x800D96B0;
inline constexpr uint32_t camera = 0x800D829C;          // record: +0x30 heading, +0x38 view
inline constexpr uint32_t camera_view = 0x800D82D4;     // f32 x 3: the camera's view vector

// The sun, the moon and the stars.
inline constexpr uint32_t sky_bodies = 0x800DE248;      // 20-byte records ended by kind 3
inline constexpr uint32_t sky_body_size = 20;
inline constexpr uint32_t body_kind = 0x00, body_scale = 0x04, body_angle = 0x08, body_tilt = 0x0C,
                          body_rgb = 0x10, body_alpha = 0x13;
inline constexpr uint32_t moon_index = 0x800DE230;      // u16
inline constexpr uint32_t body_count = 0x800DE232;      // u16
inline constexpr uint32_t moon_phase_shown = 0x800DE234;  // u8
inline constexpr uint32_t body_pictures = 0x800DE238;   // word: one picture per record
inline constexpr uint32_t moon_picture_shown = 0x800DE23C;
inline constexpr uint32_t sun_record = 0x800DE240, moon_record = 0x800DE244;
inline constexpr uint32_t sun_picture = 0x800E68B0, moon_picture = 0x800E68B4, star_picture = 0x800E68B8;
inline constexpr uint32_t sun_light = 0x800D9524, moon_light = 0x800D9538;  // f32 x 3 each
inline constexpr uint32_t sun_colour = 0x800D9508;      // u8 x 3
inline constexpr uint32_t sky_bodies_tag = 0x800CEC60, star_scale = 0x800CEC64;
// Float constants of the sky bodies (game data).
inline constexpr uint32_t c_deg = 0x800CEC68, c_day = 0x800CEC6C, c_low = 0x800CEC70, c_high = 0x800CEC74,
                          c_lift = 0x800CEC78, c_bob_in = 0x800CEC7C, c_bob_out = 0x800CEC80,
                          c_x_scale = 0x800CEC84, c_x_centre = 0x800CEC88, c_y_angle = 0x800CEC8C,
                          c_y_scale = 0x800CEC90, c_y_centre = 0x800CEC94, c_moon_alpha = 0x800CEC98 /* f64 */,
                          c_dim = 0x800CECA8, c_sun_rate = 0x800CECBC, c_sun_offset = 0x800CECC0,
                          c_sun_deg = 0x800CECC8, c_moon_rate = 0x800CECCC, c_moon_offset = 0x800CECD0,
                          c_moon_deg = 0x800CECD8;

// The lens flare.
inline constexpr uint32_t flare_elements = 0x800DDB70;  // 8 x 16 bytes (game data)
inline constexpr uint32_t flare_images = 0x800DDBF8;    // word: 8 image pointers
inline constexpr uint32_t sun_screen_x = 0x800DDBF0, sun_screen_y = 0x800DDBF4;  // f32
inline constexpr uint32_t sun_in_view = 0x800DA0BC;     // word
inline constexpr uint32_t flare_fade = 0x800E6890;      // u8
inline constexpr uint32_t flare_sky = 0x800D94F8;       // u8
inline constexpr uint32_t glare = 0x800D9514;           // f32
inline constexpr uint32_t flare_tag = 0x800CE840, flare_start = 0x800CE844;
inline constexpr uint32_t f_low = 0x800CE848, f_high_x = 0x800CE84C, f_high_y = 0x800CE850, f_fixed_x = 0x800CE854,
                          f_fixed_y = 0x800CE858, f_sky_full = 0x800CE860 /* f64 */, f_one = 0x800CE868 /* f64 */,
                          f_near = 0x800CE870, f_glare_k = 0x800CE878 /* f64 */, f_glare_div = 0x800CE880 /* f64 */,
                          f_grow = 0x800CE888, f_grow_most = 0x800CE890 /* f64 */, f_grow_cap = 0x800CE898,
                          f_least_size = 0x800CE8A0 /* f64 */;

// The sky sprites.
inline constexpr uint32_t sky_sprites = 0x800DDC08;     // 28-byte records ended by kind 3
inline constexpr uint32_t sky_sprite_size = 28;
inline constexpr uint32_t sprite_kind = 0x00, sprite_x = 0x04, sprite_z = 0x0C, sprite_visibility = 0x17,
                          sprite_threshold = 0x18;
inline constexpr uint32_t sprite_count = 0x800DDC00;    // u16
inline constexpr uint32_t sprite_images = 0x800DDC04;   // word: per-sprite image pointers
inline constexpr uint32_t sprite_pictures = 0x800E68A0; // words: images 399, 400, 401
inline constexpr uint32_t sky_cover = 0x800DA0E8;       // f32
inline constexpr uint32_t sprite_colour = 0x800D9504;   // u8 x 3
inline constexpr uint32_t sprites_tag = 0x800CE8B0, cover_start = 0x800CE8B4;
inline constexpr uint32_t s_distance = 0x800CE8B8, s_near = 0x800CE8BC, s_x_scale = 0x800CE8C0,
                          s_x_centre = 0x800CE8C4, s_daylight = 0x800CE8C8 /* f64 */, s_y_scale = 0x800CE8D0,
                          s_y_centre = 0x800CE8D4, s_lift = 0x800CE8D8, s_size = 0x800CE8DC,
                          s_scale = 0x800CE8E8 /* f64 */, s_drift = 0x800CE8F0, s_wrap = 0x800CE8F4;
}  // namespace hud

GAME_FUNC(func_80026BF0);  // the HUD's one-time set-up

// The sun, the moon and the stars.
GAME_FUNC(SkyBodiesInit);
GAME_FUNC(SkyBodiesFree);
GAME_FUNC(DrawSkyBodies);    // (gfx) -> gfx
GAME_FUNC(UpdateSkyBodies);
GAME_FUNC(UpdateSun);
GAME_FUNC(UpdateMoon);

// The lens flare.
GAME_FUNC(LoadLensFlare);
GAME_FUNC(FreeLensFlare);
GAME_FUNC(DrawLensFlare);    // (gfx) -> gfx

// The sky sprites.
GAME_FUNC(LoadSkySprites);
GAME_FUNC(FreeSkySprites);
GAME_FUNC(DrawSkySprites);   // (gfx) -> gfx
GAME_FUNC(UpdateSkySprites);

}  // namespace game
