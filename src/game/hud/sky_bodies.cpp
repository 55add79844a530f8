// The sun, the moon and the stars over the field: a table of records in the game's data, one
// picture per record, the sun's and the moon's angles and light directions from the time of
// day, and their drawing from the camera's view direction.
#include "characters/characters.h"
#include "hud/local.h"
#include "objects/objects.h"
#include "world/world.h"
#include "memory/memory.h"

namespace game {

using namespace hud;

namespace {

// These match the kind byte in the sky records and select the picture, motion, fading and colour.
constexpr uint32_t kSun = 0, kMoon = 1, kStar = 2;

// The index is not checked, so callers keep it below the count that SkyBodiesInit stores.
uint32_t body(uint32_t i) { return mem::hud_sky_bodies + mem::sky_body::size * i; }

// The moon's picture for a phase: by the phase, and for the half moons by bit 1 of the
// clock's second calendar field; none above phase 3.
uint32_t moon_picture_id(uint8_t* rdram, recomp_context* ctx, uint32_t phase) {
    StackFrame frame(ctx, 8);
    call_game(rdram, ctx, GetClockDate, {mem_u32(rdram, mem::clock_record), frame.base()});
    // The mask gives true for weeks 2 and 3 and false for 0, 1, 4 and 5, the same choice as the
    // panel's moon icon makes.
    const bool variant = (mem_u8(rdram, frame.base() + mem::clock_date::week) & 2u) != 0;
    switch (phase) {
        case 0: return 404;
        case 1: return variant ? 405 : 14239;
        case 2: return variant ? 406 : 14240;
        case 3: return 408;
        default: return 0;
    }
}

// Loads the moon's picture for the phase into its word. Without a picture for the phase the
// word and the shown picture are both cleared, so nothing freed is ever drawn.
uint32_t load_moon_picture(uint8_t* rdram, recomp_context* ctx, uint32_t phase) {
    // An id of 0 means no picture and must not reach load_image. The old word is overwritten
    // without being freed, so UpdateMoon queues the old picture before calling this.
    const uint32_t id = moon_picture_id(rdram, ctx, phase);
    const uint32_t picture = id == 0 ? 0 : load_image(rdram, ctx, id);
    mem_u32(rdram, mem::hud_moon_picture) = picture;
    return picture;
}

// Takes `period` off the angle while it stays above it. A period that cannot bring it down
// (not above 0, or lost against an infinite or huge angle) ends the loop at once.
float wrap_down(float angle, float period) {
    // An angle equal to the period stays as it is, and one below 0 is not raised. With a period of
    // 360, 800 goes to 440 and then to 80.
    while (angle > period) {
        const float next = angle - period;
        // The negated test also catches a NaN, which is what infinity minus infinity gives.
        if (!(next < angle)) break;
        angle = next;
    }
    return angle;
}

// The unit vector (0, 0, 1) turned by b about the x axis and then by a about the y axis.
void store_light(uint8_t* rdram, recomp_context* ctx, uint32_t out, float a, float b) {
    const float sa = sin_of(rdram, ctx, a), ca = cos_of(rdram, ctx, a);
    const float sb = sin_of(rdram, ctx, b), cb = cos_of(rdram, ctx, b);
    st(rdram, out, cb * sa);
    st(rdram, out + 4, -sb);
    st(rdram, out + 8, cb * ca);
}

// The light direction of a body from its tilt and angle, with its own degree constant.
void body_light(uint8_t* rdram, recomp_context* ctx, uint32_t record, uint32_t deg_at, uint32_t out) {
    const float deg = ld(rdram, deg_at);
    const float a = deg * ld(rdram, record + mem::sky_body::tilt);
    // The angle is negated here and store_light negates the sine again, so the light's y equals
    // the sine of the angle: 0 at 0 degrees and 1 at 90.
    const float b = -deg * ld(rdram, record + mem::sky_body::angle);
    store_light(rdram, ctx, out, a, b);
}

float time_of_day(uint8_t* rdram, recomp_context* ctx) {
    call_game(rdram, ctx, GetTimeOfDay, {mem_u32(rdram, mem::clock_record)});
    // The result is a float left in register 0, so it is read before another call can overwrite
    // it.
    return recomp::fpr_float(ctx, 0);
}

uint8_t scaled(uint32_t v, float f) { return to_unsigned_byte(static_cast<float>(v) * f); }

}  // namespace

// The shared pictures are loaded before the record loop because the loop copies their addresses
// into the per-record array. The sun and moon records are remembered for the update methods; if a
// kind occurs twice, the last record wins.
GAME_FUNC(SkyBodiesInit) {
    const uint32_t count = count_until_end(rdram, mem::hud_sky_bodies, mem::sky_body::size);
    mem_u16(rdram, mem::hud_body_count) = static_cast<uint16_t>(count);
    mem_u32(rdram, mem::hud_sun_picture) = load_image(rdram, ctx, 418);
    const uint32_t phase = mem_u8(rdram, mem_u32(rdram, mem::clock_record) + mem::world_clock::cycle);
    // Remembering the phase lets UpdateMoon reload the picture on a change of phase and not on
    // every call.
    mem_u8(rdram, mem::hud_moon_phase_shown) = static_cast<uint8_t>(phase);
    const uint32_t moon = load_moon_picture(rdram, ctx, phase);
    mem_u32(rdram, mem::hud_moon_picture_shown) = moon;
    mem_u32(rdram, mem::hud_star_picture) = load_image(rdram, ctx, 417);
    const uint32_t array = call_game(rdram, ctx, HeapAlloc, {count * 4, mem::hud_sky_bodies_tag, 0});
    mem_u32(rdram, mem::hud_body_pictures) = array;
    for (uint32_t i = 0; i < count; i++) {
        const uint32_t record = body(i), slot = array + 4 * i;
        switch (mem_u8(rdram, record + mem::sky_body::kind)) {
            case kMoon:
                mem_u32(rdram, slot) = moon;
                mem_u32(rdram, mem::hud_moon_record) = record;
                // UpdateMoon needs this index to replace the moon's entry in the picture array.
                mem_u16(rdram, mem::hud_moon_index) = static_cast<uint16_t>(i);
                mem_u32(rdram, mem::hud_moon_picture_shown) = moon;
                break;
            case kSun:
                mem_u32(rdram, slot) = mem_u32(rdram, mem::hud_sun_picture);
                mem_u32(rdram, mem::hud_sun_record) = record;
                break;
            case kStar:
                mem_u32(rdram, slot) = mem_u32(rdram, mem::hud_star_picture);
                // Stars take one common scale, copied as a raw word over whatever the record held.
                mem_u32(rdram, record + mem::sky_body::scale) = mem_u32(rdram, mem::hud_star_scale);
                break;
            default:
                mem_u32(rdram, slot) = 0;  // a kind the sky does not know draws nothing
                break;
        }
    }
    // Both light directions stay zero until the first update computes them.
    for (uint32_t k = 0; k < 3; k++) {
        st(rdram, mem::hud_sun_light + 4 * k, 0.0f);
        st(rdram, mem::hud_moon_light + 4 * k, 0.0f);
    }
}

GAME_FUNC(SkyBodiesFree) {
    // Records share pictures, so the three picture words are passed for freeing rather than the
    // array's entries, which would name the star picture once per star.
    free_pictures(rdram, ctx, {mem::hud_sun_picture, mem::hud_moon_picture, mem::hud_star_picture}, mem::hud_body_pictures, mem_u16(rdram, mem::hud_body_count),
                  mem::hud_sky_bodies_tag);
    mem_u32(rdram, mem::hud_moon_picture_shown) = 0;
}

GAME_FUNC(UpdateSun) {
    const uint32_t record = mem_u32(rdram, mem::hud_sun_record);
    const float rate = ld(rdram, mem::hud_c_sun_rate);
    // The rate is also the wrapping period, so one unit of time is one full turn. With a rate of
    // 360 and an offset of 90, time 0.75 gives 180, while time 0 gives -90, which wrap_down leaves
    // negative.
    const float angle = wrap_down(time_of_day(rdram, ctx) * rate - ld(rdram, mem::hud_c_sun_offset), rate);
    // The angle must be stored first, because body_light reads it back from the record.
    st(rdram, record + mem::sky_body::angle, angle);
    body_light(rdram, ctx, record, mem::hud_c_sun_deg, mem::hud_sun_light);
}

GAME_FUNC(UpdateMoon) {
    const uint32_t record = mem_u32(rdram, mem::hud_moon_record);
    const float rate = ld(rdram, mem::hud_c_moon_rate);
    // The doubling comes before the wrap, so the moon's angle advances by two periods per unit of
    // time and may need more than one subtraction.
    const float angle = wrap_down(2.0f * (time_of_day(rdram, ctx) * rate + ld(rdram, mem::hud_c_moon_offset)), rate);
    st(rdram, record + mem::sky_body::angle, angle);
    body_light(rdram, ctx, record, mem::hud_c_moon_deg, mem::hud_moon_light);
    const uint32_t phase = mem_u8(rdram, mem_u32(rdram, mem::clock_record) + mem::world_clock::cycle);
    // The angle and light are already up to date here; what follows is needed when the phase has
    // changed.
    if (phase == mem_u8(rdram, mem::hud_moon_phase_shown)) return;
    // The old picture has to be queued while its word still holds it, before load_moon_picture
    // writes the new one.
    queue_picture(rdram, ctx, mem::hud_moon_picture);
    mem_u8(rdram, mem::hud_moon_phase_shown) = static_cast<uint8_t>(phase);
    const uint32_t moon = load_moon_picture(rdram, ctx, phase);
    mem_u32(rdram, mem::hud_moon_picture_shown) = moon;
    // Drawing takes its pictures from the array, so without this the moon would still use the
    // picture just queued for freeing.
    mem_u32(rdram, mem_u32(rdram, mem::hud_body_pictures) + 4u * mem_u16(rdram, mem::hud_moon_index)) = moon;
}

// Stars have no update of their own; their visibility follows the sun's angle while drawing.
GAME_FUNC(UpdateSkyBodies) {
    const uint32_t count = mem_u16(rdram, mem::hud_body_count);
    for (uint32_t i = 0; i < count; i++) {
        const uint32_t kind = mem_u8(rdram, body(i) + mem::sky_body::kind);
        if (kind == kMoon) UpdateMoon(rdram, ctx);
        else if (kind == kSun) UpdateSun(rdram, ctx);
    }
}

GAME_FUNC(DrawSkyBodies) {
    uint32_t gfx = abi::a0(ctx);
    if (mem_u16(rdram, mem::sky_state) != 3) {
        abi::ret(ctx, gfx);
        return;
    }
    // The update comes before the loop because the stars depend on the sun's angle, whatever the
    // order of the records.
    UpdateSkyBodies(rdram, ctx);
    const float vx = ld(rdram, mem::hud_camera_view), vy = ld(rdram, mem::hud_camera_view + 4), vz = ld(rdram, mem::hud_camera_view + 8);
    float nx, nz;
    {
        StackFrame frame(ctx, 16);
        st(rdram, frame.base(), vx);
        // A zero y makes the normalized vector a pure compass heading, while h below keeps the
        // horizontal length. A view with x 3 and z 4 gives the heading (0.6, 0.8) and h = 5.
        st(rdram, frame.base() + 4, 0.0f);
        st(rdram, frame.base() + 8, vz);
        call_game(rdram, ctx, Vec3Normalize, {frame.base()});
        nx = ld(rdram, frame.base());
        nz = ld(rdram, frame.base() + 8);
    }
    const float h = sqrt_of(rdram, ctx, vx * vx + vz * vz);
    gfx = begin_pictures(rdram, ctx, gfx);

    const float deg = ld(rdram, mem::hud_c_deg), day = ld(rdram, mem::hud_c_day);
    const uint32_t sun = mem_u32(rdram, mem::hud_sun_record);
    // Without a sun record the angle is 0, which passes the daytime test below but gives the stars
    // an alpha of 0 through the sine.
    const float s = sun == 0 ? 0.0f : ld(rdram, sun + mem::sky_body::angle);
    const uint32_t count = mem_u16(rdram, mem::hud_body_count), array = mem_u32(rdram, mem::hud_body_pictures);
    for (uint32_t i = 0; i < count; i++) {
        const uint32_t record = body(i), kind = mem_u8(rdram, record + mem::sky_body::kind);
        if (kind == kStar && s > 0.0f && s < day) continue;
        const float angle = ld(rdram, record + mem::sky_body::angle);
        float t = ld(rdram, record + mem::sky_body::tilt);
        // Inside this range of angles every body is lifted, and the moon also loses a sine term.
        // Outside it the moon alone is shifted, with the sine term added.
        if (ld(rdram, mem::hud_c_low) < angle && angle < ld(rdram, mem::hud_c_high)) {
            t = t + ld(rdram, mem::hud_c_lift);
            if (kind == kMoon) t = t - ld(rdram, mem::hud_c_bob_in) * sin_of(rdram, ctx, deg * angle);
        } else if (kind == kMoon) {
            t = t + ld(rdram, mem::hud_c_bob_out) * sin_of(rdram, ctx, deg * angle);
        }
        const float a = deg * t;
        const float sin_a = sin_of(rdram, ctx, a), cos_a = cos_of(rdram, ctx, a);
        // The heading is turned by the tilt: the sideways part sets x and the forward part becomes
        // facing. For the heading (0, 1), a tilt of 0 gives 0 sideways and 1 forward, while 90
        // degrees gives -1 and 0, which is not drawn.
        const float x = ld(rdram, mem::hud_c_x_centre) + ld(rdram, mem::hud_c_x_scale) * (nx * cos_a - nz * sin_a);
        const float facing = nx * sin_a + nz * cos_a;
        // The elevation follows the sine of the body's angle, so it is 0 at 0 and 180 degrees and
        // largest in size at 90. The final factor turns degrees into radians.
        const float b = -ld(rdram, mem::hud_c_y_angle) * sin_of(rdram, ctx, deg * angle) * deg;
        const float sin_b = sin_of(rdram, ctx, b), cos_b = cos_of(rdram, ctx, b);
        const float y = ld(rdram, mem::hud_c_y_centre) + ld(rdram, mem::hud_c_y_scale) * (h * sin_b + vy * cos_b);
        // This is the forward part after the vertical turn, the counterpart of facing; both must
        // be positive for the body to lie ahead of the camera.
        const float height = h * cos_b - vy * sin_b;

        const uint32_t most = mem_u8(rdram, record + mem::sky_body::alpha);
        const float light = ld(rdram, mem::hud_daylight), m = static_cast<float>(most);
        uint32_t alpha;
        if (kind == kMoon) {
            double d = ld64(rdram, mem::hud_c_moon_alpha) * static_cast<double>(light) * static_cast<double>(m);
            // Clamping to between 0 and m keeps the subtraction from wrapping below zero: with a
            // ceiling of 200, d = 50 leaves 150 and d = 300 leaves 0.
            if (d < 0.0) d = 0.0;
            if (d > static_cast<double>(m)) d = m;
            alpha = most - static_cast<uint32_t>(recomp::trunc_w_d(d));
        } else {
            // Stars fade twice as fast as the sun: with a ceiling of 200 and daylight 0.5, a star
            // reaches 0 while the sun keeps 100.
            float d = kind == kStar ? 2.0f * light * m : light * m;
            if (d < 0.0f) d = 0.0f;
            if (d > m) d = m;
            alpha = most - static_cast<uint32_t>(recomp::trunc_w_s(d));
        }
        alpha &= 0xFFu;
        // The sine brings stars in with the sun's distance from the horizon: the factor is 0 at a
        // sun angle of 0 and about 1 at -90 or 270.
        if (kind == kStar)
            alpha = static_cast<uint32_t>(recomp::trunc_w_s(static_cast<float>(alpha) *
                                                            sin_of(rdram, ctx, -deg * s))) & 0xFFu;
        // Bodies behind the view stop here, so a hidden star draws no random number and a hidden
        // sun leaves its stored screen position unchanged.
        if (!(facing > 0.0f && height > 0.0f)) continue;

        const uint32_t picture = array == 0 ? 0 : mem_u32(rdram, array + 4 * i);
        uint32_t r = mem_u8(rdram, record + mem::sky_body::red), g = mem_u8(rdram, record + mem::sky_body::green),
                 bl = mem_u8(rdram, record + mem::sky_body::blue);
        const float scale = ld(rdram, record + mem::sky_body::scale);
        if (kind == kStar) {
            // One random value serves all three channels, so a star flickers in shades of grey,
            // with a new value at each draw.
            r = g = bl = call_game(rdram, ctx, RandomInRange, {160, 255}) & 0xFFu;
        } else if (kind == kSun) {
            // The sun's colour comes from a shared word in place of the colour in its record.
            r = mem_u8(rdram, mem::hud_sun_colour + mem::rgba::red);
            g = mem_u8(rdram, mem::hud_sun_colour + mem::rgba::green);
            bl = mem_u8(rdram, mem::hud_sun_colour + mem::rgba::blue);
            if (picture != 0) {
                // The stored position is the picture's centre: half the width, in whole pixels,
                // times the scale. A width of 33 at scale 2 adds 32 to x.
                st(rdram, mem::hud_sun_screen_x, x + static_cast<float>(image_width(rdram, picture) >> 1) * scale);
                st(rdram, mem::hud_sun_screen_y, y + static_cast<float>(image_height(rdram, picture) >> 1) * scale);
            }
        }
        const float bright = ld(rdram, mem::fade_level);
        // At or above this threshold nothing is dimmed. Below it both colour and alpha are scaled,
        // so the body darkens and turns transparent together.
        if (bright < ld(rdram, mem::hud_c_dim)) {
            r = scaled(r, bright);
            g = scaled(g, bright);
            bl = scaled(bl, bright);
            alpha = scaled(alpha, bright);
        }
        if (picture == 0) continue;  // no picture for this moon phase: no moon
        gfx = draw_image(rdram, ctx, gfx, picture, x, y, scale, r, g, bl, alpha);
    }
    abi::ret(ctx, gfx);
}

}  // namespace game
