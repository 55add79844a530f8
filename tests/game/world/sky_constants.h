/*
 * Fills the addresses the sky code reads its constants from with round numbers, which keeps
 * expected steps and colours easy to work out by hand. plant_sky_constants writes straight into
 * game memory through the kit helpers, so that memory must be ready before the call. A test that
 * needs another value overwrites the single address afterwards; a second call would put the values
 * here back.
 */
#pragma once
// The sky's game constants planted with easy values (shared by the sky's tests and its
// benchmark): picture i's image id is 100 + i, a screen and an image space of 320 x 240.
#include "kit.h"
#include "video/video.h"
#include "world/world.h"
#include "memory/memory.h"

namespace skytest {

namespace sk = game::world::sky;
namespace wd = game::world;
// Even, so an image id keeps the parity of its picture index: picture 5 becomes id 105, still odd.
inline constexpr uint32_t kFirstImageId = 100;

// The sky's game constants.
inline void plant_sky_constants() {
    for (uint32_t i = 0; i < sk::picture_count; i++) kit::w32(game::mem::sky_pictures + 4 * i, kFirstImageId + i);
    kit::wf32(game::mem::sky_blend_start, 1.0f);
    kit::wf32(game::mem::sky_fade_numerator, 1.0f);
    kit::wf32(game::mem::sky_fade_end, 1.0f);
    kit::wf64(game::mem::sky_chance_factor, 0.5);
    kit::wf64(game::mem::sky_flash_lightning, 2.0);
    kit::wf64(game::mem::sky_flash_open, 1.0);
    kit::wf64(game::mem::sky_flash_covered, 0.5);
    kit::wf32(game::mem::sky_haze_limit, 0.5f);
    kit::wf32(game::mem::sky_haze_divisor, 255.0f);
    kit::wf32(game::mem::sky_row_time, 0.5f);
    kit::wf32(game::mem::sky_line_divisor, 200.0f);
    kit::wf32(game::mem::sky_line_scale, 30.0f);
    kit::wf32(game::mem::sky_divisor_1, 255.0f);
    kit::wf32(game::mem::sky_divisor_1_blue, 250.0f);
    kit::wf32(game::mem::sky_divisor_2, 260.0f);
    kit::wf32(game::mem::sky_row_ceiling, 1.0f);
    kit::wf32(game::mem::sky_dim_below, 1.0f);
    // Each channel owns a pair of floats 8 bytes apart from the next pair: channel 2 writes at
    // offsets 16 and 20. The five light tables share this layout.
    for (uint32_t ch = 0; ch < 3; ch++) {
        kit::wf32(game::mem::sky_row_scales + 8 * ch, 255.0f);
        kit::wf32(game::mem::sky_row_scales + 8 * ch + 4, 2147483648.0f);
        for (uint32_t k = 0; k < 5; k++) {
            kit::wf32(sk::light_scales[k] + 8 * ch, 255.0f);
            kit::wf32(sk::light_scales[k] + 8 * ch + 4, 2147483648.0f);
        }
    }
    kit::wf32(game::mem::sky_band_time, 0.5f);
    kit::wf32(game::mem::sky_band_divisor, 255.0f);
    kit::wf64(game::mem::sky_ambient_scale, 0.5);
    kit::wf64(game::mem::sky_ambient_offset, 0.1);
    kit::wf64(game::mem::sky_band_weight, 0.8);
    kit::wf32(game::mem::sky_ceiling_a, 1.0f);
    kit::wf32(game::mem::sky_ceiling_b, 0.9f);
    kit::wf32(game::mem::fade_level, 1.0f);
    kit::w16(game::mem::gfx_width, 320);
    kit::w16(game::mem::gfx_height, 240);
    kit::wf32(0x800D5524, 320.0f);  // the image-drawing space
    kit::wf32(0x800D5528, 240.0f);
}

}  // namespace skytest
