// The sky's colours from its two pictures and the time of day: one colour per sky line, drawn
// as one rectangle per line, and the five light colours from the picture's rows 32 to 36.
// Every sample lies between two columns of the day (the last followed by the first), two
// picture rows, and the current and next picture by the cross-fade position.
#include "gfx/gfx.h"
#include "video/video.h"
#include "world/local.h"
#include "memory/memory.h"

namespace game {
namespace {

using namespace world;
using namespace world::sky;
namespace sr = mem::sky_record;

inline float lerp(float x, float y, float f) { return x - (x - y) * f; }

// Channel ch (0 R, 1 G, 2 B) of texel (row, col) of a picture.
inline float texel(uint8_t* rdram, uint32_t texels, int32_t row, int32_t col, uint32_t ch) {
    return static_cast<float>(mem_u8(rdram, texels + 4u * static_cast<uint32_t>(12 * row + col) + ch));
}

// The console's float to unsigned word with the threshold kept beside the scale; the low
// byte is what is stored.
inline uint8_t to_byte(float f, float threshold) {
    const uint32_t u = to_unsigned(f, threshold);
    return static_cast<uint8_t>(u);
}

// Column c and the next one, and the fraction between them, for a column coordinate.
struct Columns {
    int32_t c, c2;
    float fc;
};
inline Columns columns_of(float u) {
    const int32_t c = static_cast<int16_t>(recomp::trunc_w_s(u)) % static_cast<int32_t>(columns);
    return {c, (c + 1) % static_cast<int32_t>(columns), u - static_cast<float>(c)};
}

// A picture's divisors: every channel's, and the second column's blue apart.
struct Divisors {
    float d, blue2;
};

// One channel of one picture between rows r and r + 1 and the two columns.
inline float sample_rows(uint8_t* rdram, uint32_t texels, int32_t r, float fr, const Columns& col, uint32_t ch,
                         const Divisors& d) {
    const float d2 = ch == 2 ? d.blue2 : d.d;
    const float a = lerp(texel(rdram, texels, r, col.c, ch) / d.d, texel(rdram, texels, r + 1, col.c, ch) / d.d, fr);
    const float b = lerp(texel(rdram, texels, r, col.c2, ch) / d2, texel(rdram, texels, r + 1, col.c2, ch) / d2, fr);
    return lerp(a, b, col.fc);
}

inline float clamp_to(float v, float high) {
    if (v < 0.0f) return 0.0f;
    if (v > high) return high;
    return v;
}

}  // namespace

GAME_FUNC(SampleSkyBand) {
    const uint32_t p1 = abi::a0(ctx), p2 = abi::a1(ctx);
    const float t = word_float(abi::a2(ctx)), fade = word_float(abi::a3(ctx));
    const int32_t row = static_cast<int16_t>(arg_word(rdram, ctx, 4));
    const uint32_t out = arg_word(rdram, ctx, 5);
    const Columns col = columns_of(t * ld(rdram, mem::sky_band_time));
    const float d = ld(rdram, mem::sky_band_divisor);
    float c1[3];
    for (uint32_t ch = 0; ch < 3; ch++)
        c1[ch] = lerp(texel(rdram, p1, row, col.c, ch) / d, texel(rdram, p1, row, col.c2, ch) / d, col.fc);
    if (fade > 0.0f) {
        if (p2 == 0) crash_from(rdram, ctx, fn::SampleSkyBand);
        for (uint32_t ch = 0; ch < 3; ch++) {
            const float c2 = lerp(texel(rdram, p2, row, col.c, ch) / d, texel(rdram, p2, row, col.c2, ch) / d, col.fc);
            c1[ch] = lerp(c1[ch], c2, fade);
        }
    }
    for (uint32_t ch = 0; ch < 3; ch++) st(rdram, out + 4 * ch, c1[ch]);
}

GAME_FUNC(ComputeSkyLight) {
    const uint32_t p1 = abi::a0(ctx), p2 = abi::a1(ctx), t = abi::a2(ctx), fade = abi::a3(ctx);
    uint32_t lights[bands];
    for (uint32_t k = 0; k < bands; k++) lights[k] = arg_word(rdram, ctx, 4 + static_cast<int>(k));
    const float flash = word_float(arg_word(rdram, ctx, 9));

    StackFrame frame(ctx, 12 * bands);
    float band[bands][3];
    for (uint32_t k = 0; k < bands; k++) {
        call_game(rdram, ctx, SampleSkyBand, {p1, p2, t, fade, first_band + k, frame.base() + 12 * k});
        for (uint32_t ch = 0; ch < 3; ch++) band[k][ch] = ld(rdram, frame.base() + 12 * k + 4 * ch);
    }
    const double d1 = ld64(rdram, mem::sky_ambient_scale), d2 = ld64(rdram, mem::sky_ambient_offset);
    float amb1 = static_cast<float>(static_cast<double>(band[0][0]) * d1 + d2 + static_cast<double>(flash));
    float amb2 = static_cast<float>(static_cast<double>(band[0][1]) * d1 + d2 + static_cast<double>(flash));
    const float g = ld(rdram, mem::fade_level), s = ld(rdram, mem::sky_state + sr::blend);
    for (const float k : {g, s}) {
        for (auto& b : band)
            for (float& v : b) v = v * k;
        amb1 = amb1 * k;
        amb2 = amb2 * k;
    }
    const float w = static_cast<float>(ld64(rdram, mem::sky_band_weight) * static_cast<double>(g) * static_cast<double>(s));
    const float ceiling_1 = ld(rdram, mem::sky_ceiling_a), ceiling_2 = ld(rdram, mem::sky_ceiling_b);
    float out[bands][3];
    for (uint32_t ch = 0; ch < 3; ch++) {
        out[0][ch] = clamp_to(band[1][ch] * w + amb1, ceiling_1);
        out[1][ch] = clamp_to(band[1][ch] * w + amb2, ceiling_2);
        for (uint32_t k = 2; k < bands; k++) out[k][ch] = band[k][ch];
    }
    for (uint32_t k = 0; k < bands; k++) {
        for (uint32_t ch = 0; ch < 3; ch++) {
            const uint32_t scale = light_scales[k] + 8 * ch;
            mem_u8(rdram, lights[k] + ch) = to_byte(out[k][ch] * ld(rdram, scale), ld(rdram, scale + 4));
        }
        mem_u8(rdram, lights[k] + 3) = 255;
    }
}

// Byte 3 of each line's word is never written: the drawing mode ignores it.
GAME_FUNC(ComputeSkyRows) {
    const uint32_t p1 = abi::a0(ctx), p2 = abi::a1(ctx);
    const float shift = word_float(abi::a2(ctx)), t = word_float(abi::a3(ctx));
    const float fade = word_float(arg_word(rdram, ctx, 4));
    const uint32_t rows = arg_word(rdram, ctx, 5);
    const float flash = word_float(arg_word(rdram, ctx, 6));

    float h = 2.0f * ld(rdram, mem::hud_daylight);
    if (ld(rdram, mem::sky_haze_limit) < h) h = ld(rdram, mem::sky_haze_limit);
    const float haze_div = ld(rdram, mem::sky_haze_divisor);
    float m[3];
    for (uint32_t ch = 0; ch < 3; ch++)
        m[ch] = static_cast<float>(mem_u8(rdram, mem::sky_state + sr::light_c + ch)) / haze_div * h;

    int32_t n = static_cast<int16_t>(200u - static_cast<uint32_t>(recomp::trunc_w_s(shift)));
    if (n < 0) return abi::ret(ctx, 0);
    if (n > static_cast<int32_t>(lines)) n = static_cast<int32_t>(lines);
    const int32_t start = 200 - n;
    // The next picture is read only while a cross-fade runs; without one the record is broken.
    if (n > 0 && fade > 0.0f && p2 == 0) crash_from(rdram, ctx, fn::ComputeSkyRows);

    const Columns col = columns_of(t * ld(rdram, mem::sky_row_time));
    const float line_div = ld(rdram, mem::sky_line_divisor), line_k = ld(rdram, mem::sky_line_scale);
    const Divisors div1{ld(rdram, mem::sky_divisor_1), ld(rdram, mem::sky_divisor_1_blue)};
    const float d2 = ld(rdram, mem::sky_divisor_2);
    const Divisors div2{d2, d2};
    const float ceiling = ld(rdram, mem::sky_row_ceiling), dim = ld(rdram, mem::sky_dim_below);
    const float brightness = ld(rdram, mem::fade_level), blend = ld(rdram, mem::sky_state + sr::blend);
    float scale[3], threshold[3];
    for (uint32_t ch = 0; ch < 3; ch++) {
        scale[ch] = ld(rdram, mem::sky_row_scales + 8 * ch);
        threshold[ch] = ld(rdram, mem::sky_row_scales + 8 * ch + 4);
    }

    for (int32_t i = 0; i < n; i++) {
        const float y = line_k * (static_cast<float>(i + start) / line_div);
        const int32_t r = recomp::trunc_w_s(y);
        const float fr = y - static_cast<float>(r);
        float c[3];
        for (uint32_t ch = 0; ch < 3; ch++) {
            c[ch] = sample_rows(rdram, p1, r, fr, col, ch, div1);
            if (fade > 0.0f) c[ch] = lerp(c[ch], sample_rows(rdram, p2, r, fr, col, ch, div2), fade);
        }
        if (flash != 0.0f || h != 0.0f) {
            for (uint32_t ch = 0; ch < 3; ch++) {
                if (flash != 0.0f) c[ch] = c[ch] + flash;
                if (h != 0.0f) c[ch] = lerp(c[ch], m[ch], h);
                c[ch] = clamp_to(c[ch], ceiling);
            }
        }
        if (brightness < dim)
            for (float& v : c) v = v * brightness;
        if (blend < dim)
            for (float& v : c) v = v * blend;
        const uint32_t at = rows + 4u * static_cast<uint32_t>(i);
        for (uint32_t ch = 0; ch < 3; ch++) mem_u8(rdram, at + ch) = to_byte(c[ch] * scale[ch], threshold[ch]);
    }
    abi::ret(ctx, static_cast<uint32_t>(n));
}

GAME_FUNC(DrawSkyRows) {
    uint32_t dl = abi::a0(ctx);
    const uint32_t rows = abi::a1(ctx);
    const uint32_t n = abi::a2(ctx) & 0xFFFF;
    for (uint32_t i = 0; i < n; i++) {
        const uint32_t at = rows + 4 * i;
        dl = call_game(rdram, ctx, DrawTintedRect,
                       {dl, 0, i, space_w, i + 1, mem_u8(rdram, at), mem_u8(rdram, at + 1), mem_u8(rdram, at + 2),
                        mem_u8(rdram, at + 3)});
    }
    abi::ret(ctx, dl);
}

// The height is asked again for every line.
GAME_FUNC(ClearSkyRows) {
    const uint32_t rows = abi::a0(ctx);
    for (uint32_t i = 0; i < abi::call(GetScreenHeight, rdram, ctx); i++) mem_u32(rdram, rows + 4 * i) = 0;
}

}  // namespace game
