// The flat sky sprites over the open field: records around the party that drift with the
// world clock's drift vector, wrap to the far side when they drift too far, fade against the
// cover value and are placed on screen from the camera's heading and pitch. The edition may
// widen their drawing through its edge hooks.
#include "hud/hooks.h"
#include "hud/local.h"
#include "objects/objects.h"
#include "memory/memory.h"
#include "memory/records/models.h"

namespace game {

using namespace hud;

namespace {

uint32_t sprite(uint32_t i) { return mem::hud_sky_sprites + mem::sky_sprite::size * i; }

// The image of a sprite kind (399, 400, 401), or none for a kind without one.
uint32_t sprite_picture(uint8_t* rdram, uint32_t kind) { return kind < 3 ? mem_u32(rdram, mem::hud_sprite_pictures + 4 * kind) : 0; }

}  // namespace

// The cover value is copied first because the loop at the end compares each record's threshold
// with it. The count comes from the record table itself and then sizes the per-sprite picture
// array.
GAME_FUNC(LoadSkySprites) {
    mem_u32(rdram, mem::hud_sky_cover) = mem_u32(rdram, mem::hud_cover_start);
    mem_u16(rdram, mem::hud_sprite_count) = 0;
    const uint32_t count = count_until_end(rdram, mem::hud_sky_sprites, mem::sky_sprite::size);
    mem_u16(rdram, mem::hud_sprite_count) = static_cast<uint16_t>(count);
    for (uint32_t k = 0; k < 3; k++) mem_u32(rdram, mem::hud_sprite_pictures + 4 * k) = load_image(rdram, ctx, 399 + k);
    // One word per sprite, in table order, so drawing finds a picture by sprite index and need not
    // look at the kind again.
    const uint32_t array = call_game(rdram, ctx, HeapAlloc, {count * 4, mem::hud_sprites_tag, 0});
    mem_u32(rdram, mem::hud_sprite_images) = array;
    const float cover = ld(rdram, mem::hud_sky_cover);
    for (uint32_t i = 0; i < count; i++) {
        const uint32_t s = sprite(i);
        mem_u32(rdram, array + 4 * i) = sprite_picture(rdram, mem_u8(rdram, s + mem::sky_sprite::kind));
        // A sprite whose threshold lies above the cover starts invisible instead of fading out
        // over the first updates; the others keep the visibility their record already holds.
        if (ld(rdram, s + mem::sky_sprite::threshold) > cover) mem_u8(rdram, s + mem::sky_sprite::visibility) = 0;
    }
}

GAME_FUNC(FreeSkySprites) {
    free_pictures(rdram, ctx, {mem::hud_sprite_pictures, mem::hud_sprite_pictures + 4, mem::hud_sprite_pictures + 8}, mem::hud_sprite_images,
                  mem_u16(rdram, mem::hud_sprite_count), mem::hud_sprites_tag);
}

// Runs once per drawn frame from DrawSkySprites, so drift and fading advance by calls and not by
// elapsed time.
GAME_FUNC(UpdateSkySprites) {
    const float k = ld(rdram, mem::hud_s_drift), far = ld(rdram, mem::hud_s_wrap);
    const uint32_t clock = mem_u32(rdram, mem::clock_record);
    const float wx = ld(rdram, clock + mem::world_clock::drift), wz = ld(rdram, clock + mem::world_clock::drift + 8);
    const float cover = ld(rdram, mem::hud_sky_cover);
    const uint32_t count = mem_u16(rdram, mem::hud_sprite_count);
    for (uint32_t i = 0; i < count; i++) {
        const uint32_t s = sprite(i);
        float x = ld(rdram, s + mem::sky_sprite::x) + k * wx;
        float z = ld(rdram, s + mem::sky_sprite::z) + k * wz;
        // x and z already include this step's drift, so subtracting them from the drift gives the
        // old position negated. With a limit of 100, an old x of 99 and a drift of 2, x becomes
        // 101 and then 2 - 101 = -99: the sprite reappears opposite, inside the circle, and drifts
        // across again.
        if (sqrt_of(rdram, ctx, x * x + z * z) > far) {
            x = k * wx - x;
            z = k * wz - z;
        }
        st(rdram, s + mem::sky_sprite::x, x);
        st(rdram, s + mem::sky_sprite::z, z);
        uint8_t& vis = mem_u8(rdram, s + mem::sky_sprite::visibility);
        // Visibility moves one unit per call, so a full fade takes 255 calls. The checks against 0
        // and 255 keep the byte from wrapping round; a threshold equal to the cover counts as
        // visible.
        if (ld(rdram, s + mem::sky_sprite::threshold) > cover) {
            if (vis != 0) vis--;
        } else if (vis != 255) {
            vis++;
        }
    }
}

GAME_FUNC(DrawSkySprites) {
    uint32_t gfx = abi::a0(ctx);
        if (mem_u16(rdram, mem::sky_state) == 3) {
        gfx = hooks::hud::morva_portrait_edges_begin(rdram, gfx);
        // Positions are moved before any are read, so the sprites are drawn where this frame's
        // drift puts them.
        UpdateSkySprites(rdram, ctx);
        const float hx = ld(rdram, mem::camera_rig + mem::camera::ground_forward), hz = ld(rdram, mem::camera_rig + mem::camera::ground_forward + 4);
        const float vx = ld(rdram, mem::camera_rig + mem::camera::forward), vy = ld(rdram, mem::camera_rig + mem::camera::forward + 4), vz = ld(rdram, mem::camera_rig + mem::camera::forward + 8);
        const float hl = sqrt_of(rdram, ctx, vx * vx + vz * vz);
        gfx = begin_pictures(rdram, ctx, gfx);
        const uint32_t count = mem_u16(rdram, mem::hud_sprite_count), array = mem_u32(rdram, mem::hud_sprite_images);
        for (uint32_t i = 0; i < count; i++) {
            const uint32_t s = sprite(i);
            float ux, uy, uz, len, nx, nz;
            {
                // The normalise routines work on vectors in emulated memory, so both are built in
                // a 24-byte frame: u takes the first 12 bytes and n the 8 bytes from offset 16.
                StackFrame frame(ctx, 24);
                const uint32_t u = frame.base(), n = frame.base() + 16;
                st(rdram, u, -ld(rdram, s + mem::sky_sprite::x));
                st(rdram, u + 4, 0.0f);
                st(rdram, u + 8, -ld(rdram, s + mem::sky_sprite::z));
                call_game(rdram, ctx, Vec3Normalize, {u});
                // The length comes back in f0 and has to be picked up before Vec2Normalize is
                // called, since another call may overwrite that register.
                len = recomp::fpr_float(ctx, 0);
                ux = ld(rdram, u);
                uy = ld(rdram, u + 4);
                uz = ld(rdram, u + 8);
                st(rdram, n, ux);
                st(rdram, n + 4, uz);
                call_game(rdram, ctx, Vec2Normalize, {n});
                nx = ld(rdram, n);
                nz = ld(rdram, n + 4);
            }
            const float uh = sqrt_of(rdram, ctx, ux * ux + uz * uz);
            // d is a nearness that falls in a straight line with distance, and it drives size,
            // lift and opacity alike. If near were 1 and distance 200, a sprite 50 away would get
            // 0.75.
            const float d = ld(rdram, mem::hud_s_near) - len / ld(rdram, mem::hud_s_distance);
            // This bracket and the one in facing are the cosine and sine of the summed angles of
            // the two ground vectors. One gives the sideways place, the other tells front from
            // back; sy and height form the same kind of pair for pitch.
            const float sx = ld(rdram, mem::hud_s_x_centre) + ld(rdram, mem::hud_s_x_scale) * (hx * nx - nz * hz);
            const float sy = ld(rdram, mem::hud_s_y_centre) + ld(rdram, mem::hud_s_y_scale) * (hl * uy + vy * uh);
            const float facing = hx * nz + nx * hz;
            const float height = uh * hl - vy * uy;

            const float vis = static_cast<float>(mem_u8(rdram, s + mem::sky_sprite::visibility));
            // The daylight share is clamped to 0..vis, so vis - fade cannot go negative: with vis
            // 200 and a product of 250, fade becomes 200 and alpha 0.
            float fade = static_cast<float>(ld64(rdram, mem::hud_s_daylight) * static_cast<double>(ld(rdram, mem::hud_daylight) * vis));
            if (fade < 0.0f) fade = 0.0f;
            if (fade > vis) fade = vis;
            const float alpha = (vis - fade) * sqrt_of(rdram, ctx, d);

            const uint32_t image = array == 0 ? 0 : mem_u32(rdram, array + 4 * i);
            if (image == 0) continue;
            const float size = ld(rdram, mem::hud_s_size);
            const float x = sx - static_cast<float>(image_width(rdram, image)) * d * size;
            const float y = sy - ld(rdram, mem::hud_s_lift) * d - static_cast<float>(image_height(rdram, image)) * d * size;
            // sx and sy alone would also give plausible screen places to sprites behind the
            // camera, so both companion terms must be positive. Written as a negated test, it also
            // drops a sprite whose terms are NaN.
            if (!(facing > 0.0f && height > 0.0f)) continue;
            const float scale = static_cast<float>(static_cast<double>(d) + ld64(rdram, mem::hud_s_scale));
            // The edition may move the sprite sideways: x travels in a2, y in a3.
            recomp::set_gpr32(ctx, reg::a2, float_word(x));
            recomp::set_gpr32(ctx, reg::a3, float_word(y));
            // Only a2 is read back after the hook, so a change it made to y in a3 would have no
            // effect on the drawing.
            hooks::hud::morva_portrait_edges_shift(rdram, ctx);
            const float shifted = abi::arg_float_word(abi::a2(ctx));
            gfx = draw_image(rdram, ctx, gfx, image, shifted, y, scale, mem_u8(rdram, mem::hud_sprite_colour + mem::rgba::red),
                             mem_u8(rdram, mem::hud_sprite_colour + mem::rgba::green), mem_u8(rdram, mem::hud_sprite_colour + mem::rgba::blue),
                             to_unsigned(alpha) & 0xFFu);
        }
    }
    abi::ret(ctx, hooks::hud::morva_portrait_edges_end(rdram, gfx));
}

}  // namespace game
