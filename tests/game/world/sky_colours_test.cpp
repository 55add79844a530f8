// The sky's colours: the line count and first line from the horizon shift, the columns of the
// day wrapping from the last to the first, the lines and the five lights bit for bit against
// a host reference that follows the documented order of single-precision steps, the clamp
// left out without haze and flash, and the stop when a fade has no second picture.
#include "sky_fixture.h"

#include <algorithm>
#include "memory/memory.h"

namespace {

using namespace skytest;

// The inputs of one computation besides the pictures.
struct Inputs {
    float shift = 0, t = 7.3f, fade = 0, flash = 0, haze = 0, brightness = 1, blend = 1;
    uint8_t light_c[3] = {40, 90, 200};
};

// Keep this form. x * (1 - f) + y * f rounds differently and would break the bit-for-bit
// comparison. With f = 0 the result is exactly x.
inline float lerp(float x, float y, float f) { return x - (x - y) * f; }
// Constants are read from console memory at each use, so a test that overwrites one changes the
// reference along with the code under test.
inline float c32(uint32_t a) { return kit::rf32(a); }
inline uint8_t host_byte(float v) {
    // Inside 0..2^31 the console's unsigned conversion is a truncation; the low byte is kept.
    return static_cast<uint8_t>(static_cast<uint32_t>(static_cast<int32_t>(v)));
}

// The sky lines: n and the R, G, B bytes of each.
std::vector<std::array<uint8_t, 3>> host_rows(const std::vector<uint8_t>& p1, const std::vector<uint8_t>* p2,
                                              const Inputs& in) {
    auto T = [](const std::vector<uint8_t>& p, int row, int col, int ch) {
        // A picture has 12 texels per row and 4 bytes per texel, so row 1, column 2 starts at byte
        // 4 * 14 = 56.
        return static_cast<float>(p[4 * (12 * row + col) + ch]);
    };
    float h = 2.0f * in.haze;
    if (c32(game::mem::sky_haze_limit) < h) h = c32(game::mem::sky_haze_limit);
    float m[3];
    // The haze colour is already multiplied by h here, and h is also the weight when it is mixed
    // in below, so it takes effect twice.
    for (int ch = 0; ch < 3; ch++) m[ch] = static_cast<float>(in.light_c[ch]) / c32(game::mem::sky_haze_divisor) * h;
    // The shift is truncated before the subtraction: 150.9 gives 200 - 150 = 50 lines, and 200.7
    // gives 0.
    int n = static_cast<int16_t>(200 - static_cast<int32_t>(in.shift));
    if (n < 0) return {};
    if (n > 199) n = 199;
    const int start = 200 - n;
    const float u = in.t * c32(game::mem::sky_row_time);
    const int c = static_cast<int16_t>(static_cast<int32_t>(u)) % 12, c2 = (c + 1) % 12;
    // c is already wrapped here, so fc is a fraction only while u is below 12. Inputs must keep t
    // within one day.
    const float fc = u - static_cast<float>(c);
    std::vector<std::array<uint8_t, 3>> out;
    for (int i = 0; i < n; i++) {
        const float y = c32(game::mem::sky_line_scale) * (static_cast<float>(i + start) / c32(game::mem::sky_line_divisor));
        const int r = static_cast<int32_t>(y);
        const float fr = y - static_cast<float>(r);
        std::array<uint8_t, 3> px{};
        for (int ch = 0; ch < 3; ch++) {
            // The separate blue divisor applies only to the second column of picture one. Picture
            // two uses a single divisor throughout.
            const float d = c32(game::mem::sky_divisor_1), db = ch == 2 ? c32(game::mem::sky_divisor_1_blue) : d;
            // The order of the blends matters for rounding: first between the rows within each
            // column, then between the two columns, and only then between the pictures.
            float v = lerp(lerp(T(p1, r, c, ch) / d, T(p1, r + 1, c, ch) / d, fr),
                           lerp(T(p1, r, c2, ch) / db, T(p1, r + 1, c2, ch) / db, fr), fc);
            if (in.fade > 0) {
                const float e = c32(game::mem::sky_divisor_2);
                const float v2 = lerp(lerp(T(*p2, r, c, ch) / e, T(*p2, r + 1, c, ch) / e, fr),
                                      lerp(T(*p2, r, c2, ch) / e, T(*p2, r + 1, c2, ch) / e, fr), fc);
                v = lerp(v, v2, in.fade);
            }
            // Flash is added first, then haze is mixed in, then the result is clamped. With
            // neither present the value keeps whatever it has, even above the ceiling.
            if (in.flash != 0 || h != 0) {
                if (in.flash != 0) v = v + in.flash;
                if (h != 0) v = lerp(v, m[ch], h);
                v = std::min(std::max(v, 0.0f), c32(game::mem::sky_row_ceiling));
            }
            // Dimming follows the clamp, so it also darkens colours held at the ceiling. A factor
            // that is not below the limit is skipped, not multiplied.
            if (in.brightness < c32(game::mem::sky_dim_below)) v = v * in.brightness;
            if (in.blend < c32(game::mem::sky_dim_below)) v = v * in.blend;
            px[ch] = host_byte(v * c32(game::mem::sky_row_scales + 8 * ch));
        }
        out.push_back(px);
    }
    return out;
}

// Band `row` of the pictures at time t (0..1 scale).
std::array<float, 3> host_band(const std::vector<uint8_t>& p1, const std::vector<uint8_t>& p2, float t, float fade,
                               int row) {
    const float u = t * c32(game::mem::sky_band_time), d = c32(game::mem::sky_band_divisor);
    const int c = static_cast<int16_t>(static_cast<int32_t>(u)) % 12, c2 = (c + 1) % 12;
    const float fc = u - static_cast<float>(c);
    auto T = [&](const std::vector<uint8_t>& p, int col, int ch) { return static_cast<float>(p[4 * (12 * row + col) + ch]) / d; };
    std::array<float, 3> out{};
    for (int ch = 0; ch < 3; ch++) {
        out[ch] = lerp(T(p1, c, ch), T(p1, c2, ch), fc);
        if (fade > 0) out[ch] = lerp(out[ch], lerp(T(p2, c, ch), T(p2, c2, ch), fc), fade);
    }
    return out;
}

// The five lights' R, G, B bytes.
std::array<std::array<uint8_t, 3>, 5> host_lights(const std::vector<uint8_t>& p1, const std::vector<uint8_t>& p2,
                                                  float t, float fade, float flash_term, float g, float s) {
    std::array<std::array<float, 3>, 5> b{};
    // The five lights come from rows 32 to 36, below the rows read for the sky lines.
    for (int k = 0; k < 5; k++) b[k] = host_band(p1, p2, t, fade, 32 + k);
    const double d1 = kit::rf64(game::mem::sky_ambient_scale), d2 = kit::rf64(game::mem::sky_ambient_offset);
    // Computed in double and rounded to float once at the end. Both ambient terms come from band
    // 32: the first from its red, the second from its green.
    float amb1 = static_cast<float>(static_cast<double>(b[0][0]) * d1 + d2 + static_cast<double>(flash_term));
    float amb2 = static_cast<float>(static_cast<double>(b[0][1]) * d1 + d2 + static_cast<double>(flash_term));
    // g and s are applied one after the other, each with its own rounding; multiplying by g * s
    // could differ in the last bit. The flash is already part of the ambient terms, so it is
    // dimmed too.
    for (const float k : {g, s}) {
        for (auto& band : b)
            for (float& v : band) v = v * k;
        amb1 = amb1 * k;
        amb2 = amb2 * k;
    }
    // w contains g and s as well, so band 33, scaled in the loop above, enters the first two
    // lights with both factors twice.
    const float w = static_cast<float>(kit::rf64(game::mem::sky_band_weight) * static_cast<double>(g) * static_cast<double>(s));
    std::array<std::array<uint8_t, 3>, 5> out{};
    for (int ch = 0; ch < 3; ch++) {
        const float a = std::min(std::max(b[1][ch] * w + amb1, 0.0f), c32(game::mem::sky_ceiling_a));
        const float bb = std::min(std::max(b[1][ch] * w + amb2, 0.0f), c32(game::mem::sky_ceiling_b));
        // Only the first two lights are clamped; the other three go from their band straight to
        // the scaling.
        const float v[5] = {a, bb, b[2][ch], b[3][ch], b[4][ch]};
        for (int k = 0; k < 5; k++) out[k][ch] = host_byte(v[k] * c32(sk::light_scales[k] + 8 * ch));
    }
    return out;
}

class SkyColoursTest : public SkyTest {
protected:
    static constexpr uint8_t kUntouched = 0xA5;
    uint32_t rows_ = 0;
    std::vector<uint8_t> host1_ = host_picture(0), host2_ = host_picture(1);

    void SetUp() override {
        SkyTest::SetUp();
        rows_ = kit::alloc(4 * 240);
        // The buffer has room for 240 lines while at most 199 are written, so the entry after the
        // last line exists and shows any overrun.
        for (uint32_t i = 0; i < 4 * 240; i++) kit::w8(rows_ + i, kUntouched);
    }
    // Plants the inputs that live in memory and computes the lines.
    uint32_t compute(const Inputs& in, uint32_t p2) {
        kit::wf32(game::mem::hud_daylight, in.haze);
        kit::wf32(game::mem::fade_level, in.brightness);
        kit::wf32(game::mem::sky_state + game::mem::sky_record::blend, in.blend);
        for (int ch = 0; ch < 3; ch++) kit::w8(game::mem::sky_state + game::mem::sky_record::light_c + ch, in.light_c[ch]);
        return kit::call(game::ComputeSkyRows, texels_[0], p2, bits(in.shift), bits(in.t), bits(in.fade), rows_,
                         bits(in.flash))
            .u32();
    }
    uint8_t row_byte(uint32_t i, uint32_t ch) const { return kit::r8(rows_ + 4 * i + ch); }
};

TEST_F(SkyColoursTest, TheHorizonShiftDecidesHowManyLinesAndFromWhichLine) {
    struct Case {
        float shift;
        uint32_t n;
    };
    for (const Case c : {Case{0.0f, 199}, Case{200.7f, 0}, Case{250.0f, 0}, Case{-30.0f, 199}, Case{150.9f, 50}}) {
        SCOPED_TRACE(c.shift);
        // Filled again for each case; otherwise lines from a longer earlier case would hide the
        // end of a shorter one.
        for (uint32_t i = 0; i < 4 * 240; i++) kit::w8(rows_ + i, kUntouched);
        Inputs in;
        in.shift = c.shift;
        EXPECT_EQ(compute(in, texels_[1]), c.n);
        const auto want = host_rows(host1_, &host2_, in);
        ASSERT_EQ(want.size(), c.n);
        for (uint32_t i = 0; i < c.n; i++)
            for (uint32_t ch = 0; ch < 3; ch++) ASSERT_EQ(row_byte(i, ch), want[i][ch]) << "line " << i << " ch " << ch;
        EXPECT_EQ(row_byte(c.n, 0), kUntouched) << "nothing past the last line";
    }
}

TEST_F(SkyColoursTest, TheFirstLineOfAFullSkyIsPictureLineOne) {
    // 199 lines start at line 1: row coordinate 30 x 1 / 200 = 0.15 between rows 0 and 1.
    Inputs in;
    in.t = 0.0f;  // column 0 exactly
    compute(in, 0);
    // 0.15 truncates to row 0, so it is also the fraction between the two rows.
    const float y = 30.0f * (1.0f / 200.0f);
    const float r0 = static_cast<float>(texel_byte(0, 0, 0, 0)) / 255.0f, r1 = static_cast<float>(texel_byte(0, 1, 0, 0)) / 255.0f;
    EXPECT_EQ(row_byte(0, 0), host_byte(lerp(lerp(r0, r1, y), lerp(r0, r1, y), 0.0f) * 255.0f));
}

TEST_F(SkyColoursTest, LinesMatchTheHostReferenceBitForBit) {
    std::vector<Inputs> cases(4);
    // Together the four cases take each optional step: fade, haze, flash, both dimmings and the
    // shift. The last has a flash of -0.4 to push dark colours below 0 and 200 - 37 = 163 lines.
    cases[0].fade = 0.5f, cases[0].haze = 0.3f;
    cases[1].fade = 0.5f, cases[1].haze = 0.3f, cases[1].flash = 0.1f, cases[1].brightness = 0.7f, cases[1].blend = 0.8f;
    cases[2].t = 23.0f, cases[2].fade = 0.25f, cases[2].haze = 0.9f;  // column 11.5, haze held to its limit
    cases[3].t = 13.9f, cases[3].flash = -0.4f, cases[3].shift = 37.5f;
    for (const Inputs& in : cases) {
        SCOPED_TRACE(testing::Message() << "t " << in.t << " fade " << in.fade << " haze " << in.haze << " flash " << in.flash);
        const uint32_t n = compute(in, texels_[1]);
        const auto want = host_rows(host1_, &host2_, in);
        ASSERT_EQ(n, want.size());
        for (uint32_t i = 0; i < n; i++) {
            for (uint32_t ch = 0; ch < 3; ch++) ASSERT_EQ(row_byte(i, ch), want[i][ch]) << "line " << i << " ch " << ch;
            ASSERT_EQ(row_byte(i, 3), kUntouched) << "byte 3 is never written";
        }
    }
}

TEST_F(SkyColoursTest, WithoutHazeAndFlashTheClampIsLeftOut) {
    // The lowered ceiling gives 0.5 * 255 = 127.5, which truncates to 127. A byte above that can
    // only come from an unclamped line.
    kit::wf32(game::mem::sky_row_ceiling, 0.5f);
    Inputs in;
    const uint32_t n = compute(in, 0);
    uint8_t most = 0;
    for (uint32_t i = 0; i < n; i++)
        for (uint32_t ch = 0; ch < 3; ch++) most = std::max(most, row_byte(i, ch));
    EXPECT_GT(most, 128) << "colours above the ceiling stay";
    // Far too small to change a colour visibly, but not 0, which is what switches the clamp on.
    in.flash = 1e-6f;
    compute(in, 0);
    for (uint32_t i = 0; i < n; i++)
        for (uint32_t ch = 0; ch < 3; ch++) ASSERT_LE(row_byte(i, ch), 127) << "clamped to 0.5 once a flash is there";
    in.flash = 0.0f;
    in.brightness = 0.5f;  // the dimming still applies
    compute(in, 0);
    const auto want = host_rows(host1_, nullptr, in);
    for (uint32_t i = 0; i < n; i++) ASSERT_EQ(row_byte(i, 1), want[i][1]);
}

TEST_F(SkyColoursTest, ColumnElevenAndAHalfLiesHalfWayToColumnZero) {
    const uint32_t out = kit::alloc(12);
    // The second picture is 0, which is allowed because the fade is 0 as well.
    kit::call(game::SampleSkyBand, texels_[0], 0, bits(23.0f), bits(0.0f), 33, out);  // u = 11.5
    for (uint32_t ch = 0; ch < 3; ch++) {
        const float a = static_cast<float>(texel_byte(0, 33, 11, ch)) / 255.0f;
        const float b = static_cast<float>(texel_byte(0, 33, 0, ch)) / 255.0f;
        EXPECT_EQ(kit::rf32(out + 4 * ch), a - (a - b) * 0.5f) << ch;
    }
}

TEST_F(SkyColoursTest, NoFadeNeverReadsPictureTwoAndAFadeWithoutItStops) {
    Inputs in;
    in.haze = 0.2f;
    const uint32_t n = compute(in, 0);
    const auto want = host_rows(host1_, nullptr, in);
    ASSERT_EQ(n, want.size());
    for (uint32_t i = 0; i < n; i++) ASSERT_EQ(row_byte(i, 2), want[i][2]);
    const uint32_t lights = kit::alloc(20);
    EXPECT_FALSE(kit::crashed([&] {
        kit::call(game::ComputeSkyLight, texels_[0], 0, bits(7.0f), bits(0.0f), lights, lights + 4, lights + 8,
                  lights + 12, lights + 16, bits(0.0f));
    }));

    in.fade = 0.5f;
    // The same call with a fade has to read the second picture, and address 0 stops the game.
    EXPECT_TRUE(kit::crashed([&] { compute(in, 0); }));
    EXPECT_TRUE(kit::crashed([&] {
        kit::call(game::ComputeSkyLight, texels_[0], 0, bits(7.0f), bits(0.5f), lights, lights + 4, lights + 8,
                  lights + 12, lights + 16, bits(0.0f));
    }));
}

TEST_F(SkyColoursTest, LightsMatchTheHostReferenceWithAlpha255AndOnlyAAndBClamped) {
    // The ceilings are lowered so that the clamp takes effect: 0.3 * 255 = 76.5 gives byte 76 for
    // light A, and 0.2 * 255 gives 51 for light B.
    kit::wf32(game::mem::sky_ceiling_a, 0.3f);
    kit::wf32(game::mem::sky_ceiling_b, 0.2f);
    const uint32_t lights = kit::alloc(20);
    struct Case {
        float t, fade, flash, g, s;
    };
    for (const Case c : {Case{7.0f, 0.0f, 0.0f, 1.0f, 1.0f}, Case{23.0f, 0.4f, -0.2f, 0.8f, 0.6f},
                         Case{15.5f, 0.9f, 0.05f, 0.3f, 1.0f}}) {
        SCOPED_TRACE(c.t);
        kit::wf32(game::mem::fade_level, c.g);
        kit::wf32(game::mem::sky_state + game::mem::sky_record::blend, c.s);
        // Zeroed before each case, so an alpha of 255 must have been written by this call.
        for (uint32_t i = 0; i < 20; i++) kit::w8(lights + i, 0);
        kit::call(game::ComputeSkyLight, texels_[0], texels_[1], bits(c.t), bits(c.fade), lights, lights + 4,
                  lights + 8, lights + 12, lights + 16, bits(c.flash));
        const auto want = host_lights(host1_, host2_, c.t, c.fade, c.flash, c.g, c.s);
        for (uint32_t k = 0; k < 5; k++) {
            for (uint32_t ch = 0; ch < 3; ch++) EXPECT_EQ(kit::r8(lights + 4 * k + ch), want[k][ch]) << k << " " << ch;
            EXPECT_EQ(kit::r8(lights + 4 * k + 3), 255);
        }
    }
    // With full brightness light C to E carry bytes above light A's and B's ceilings.
    kit::wf32(game::mem::fade_level, 1.0f);
    kit::wf32(game::mem::sky_state + game::mem::sky_record::blend, 1.0f);
    kit::call(game::ComputeSkyLight, texels_[0], texels_[1], bits(7.0f), bits(0.0f), lights, lights + 4, lights + 8,
              lights + 12, lights + 16, bits(0.0f));
    uint8_t high = 0;
    for (uint32_t k = 2; k < 5; k++)
        for (uint32_t ch = 0; ch < 3; ch++) high = std::max(high, kit::r8(lights + 4 * k + ch));
    // Above 76, so lights C to E would fail here if light A's ceiling were applied to them.
    EXPECT_GT(high, 77);
    for (uint32_t ch = 0; ch < 3; ch++) {
        EXPECT_LE(kit::r8(lights + ch), 76);
        EXPECT_LE(kit::r8(lights + 4 + ch), 51);
    }
}

TEST_F(SkyColoursTest, DrawSkyRowsDrawsOneRectanglePerLine) {
    // Each line is a word of four bytes: 0x10, 0x20, 0x30 and 0x40 + i. Only the last differs,
    // which ties each rectangle to its line.
    for (uint32_t i = 0; i < 3; i++) kit::w32(rows_ + 4 * i, 0x10203040u + i);
    const uint32_t dl = kit::alloc(64);
    // Each rectangle takes 8 bytes of the display list, and the function returns the position
    // after the last one. With no lines that is the start itself.
    EXPECT_EQ(kit::call(game::DrawSkyRows, dl, rows_, 3).u32(), dl + 24);
    const auto r = rec_->calls_of("rect");
    ASSERT_EQ(r.size(), 3u);
    for (uint32_t i = 0; i < 3; i++)
        EXPECT_EQ(r[i].args, (std::vector<uint32_t>{dl + 8 * i, 0, i, 320, i + 1, 0x10, 0x20, 0x30, 0x40 + i}));
    EXPECT_EQ(kit::call(game::DrawSkyRows, dl, rows_, 0).u32(), dl);
}

}  // namespace
