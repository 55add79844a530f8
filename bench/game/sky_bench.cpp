// The sky's lines of one frame: ComputeSkyRows and DrawSkyRows (199 lines, a cross-fade half
// way, haze 0.3, the real DrawTintedRect) against a plain C++ loop doing the same lerps on host
// arrays and writing the same 199 rectangles of 13 commands into a host buffer. The budget is
// 1% of a 16.7 ms frame.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "gfx/gfx.h"
#include "kit.h"
#include "ratio_reporter.h"
#include "recorder.h"
#include "sky_constants.h"
#include "world/world.h"
#include "memory/memory.h"

namespace {

namespace sk = game::world::sky;

constexpr uint32_t kPictures = 0x80400000, kRows = 0x80410000, kList = 0x80420000;
// 12 columns by 37 rows of four bytes is 1776 bytes, which fits in the 0x2000 between the two
// pictures.
constexpr uint32_t kPictureBytes = 12 * 37 * 4;
constexpr float kFade = 0.5f, kHaze = 0.3f, kTime = 9.25f;

// Both sides fill their pictures from this formula, so they blend the same colours. Byte 10 of
// picture 1 is (370 + 101 + 7) & 0xFF = 222.
uint8_t texel_byte(uint32_t picture, uint32_t i) { return static_cast<uint8_t>((i * 37 + picture * 101 + 7) & 0xFF); }

// The benchmark library may enter a benchmark function several times, so the flag keeps the reset
// and the planting to the first entry.
void plant() {
    static bool done = false;
    if (done) return;
    done = true;
    kit::reset();
    kit::install_throwing_crash_check();
    kit::load_game_functions();
    for (uint32_t p = 0; p < 2; p++)
        for (uint32_t i = 0; i < kPictureBytes; i++) kit::w8(kPictures + p * 0x2000 + i, texel_byte(p, i));
    skytest::plant_sky_constants();
    kit::wf32(game::mem::hud_daylight, kHaze);
    kit::wf32(game::mem::sky_state + game::mem::sky_record::blend, 1.0f);
    // The top three bytes are the haze colour that the host loop repeats in haze_colour.
    kit::w32(game::mem::sky_state + game::mem::sky_record::light_c, 0x405060FF);
    kit::wf32(game::mem::gfx_image_scale_x, 1.0f);
    kit::wf32(game::mem::gfx_image_scale_y, 1.0f);
    kit::wf32(0x800D55E0, 1.0f);
    kit::wf32(0x800D55DC, 1024.0f);
}

// Gives the raw bits of a float, so it can be passed as a 32-bit argument word.
uint32_t bits(float f) {
    uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}

void BM_SkyRowsGame(benchmark::State& state) {
    plant();
    uint8_t* rdram = kit::rdram();
    for (auto _ : state) {
        // The returned count goes straight into DrawSkyRows, which reads the rows left at kRows.
        const uint32_t n = kit::call(game::ComputeSkyRows, kPictures, kPictures + 0x2000, bits(0.0f), bits(kTime),
                                     bits(kFade), kRows, bits(0.0f))
                               .u32();
        const uint32_t end = kit::call(game::DrawSkyRows, kList, kRows, n).u32();
        benchmark::DoNotOptimize(end);
        benchmark::DoNotOptimize(rdram);
    }
}
BENCHMARK(BM_SkyRowsGame)->Unit(benchmark::kMicrosecond);

// The same colours from host copies of the pictures and the same 13 commands a line.
void BM_SkyRowsHost(benchmark::State& state) {
    std::vector<uint8_t> p1(kPictureBytes), p2(kPictureBytes);
    for (uint32_t i = 0; i < kPictureBytes; i++) p1[i] = texel_byte(0, i), p2[i] = texel_byte(1, i);
    std::vector<uint32_t> list(199 * 30);
    std::vector<uint32_t> rows(240);
    auto lerp = [](float x, float y, float f) { return x - (x - y) * f; };
    const uint8_t haze_colour[3] = {0x40, 0x50, 0x60};
    for (auto _ : state) {
        benchmark::DoNotOptimize(p1.data());
        // The haze weight is twice the haze, capped at one half: 0.3 gives 0.6, so 0.5 is used
        // here.
        const float h = 2.0f * kHaze > 0.5f ? 0.5f : 2.0f * kHaze;
        float m[3];
        // The haze colour is scaled by the weight here and weighted again in the last lerp: red
        // 0x40 is 0.251, m is 0.125, and about 0.063 reaches the line.
        for (int ch = 0; ch < 3; ch++) m[ch] = static_cast<float>(haze_colour[ch]) / 255.0f * h;
        const float u = kTime * 0.5f;
        // Time 9.25 gives u = 4.625: columns 4 and 5, with fraction 0.625. The neighbour wraps
        // from 11 to 0. The fraction is right only while u is below 12, because c is already
        // wrapped when it is subtracted.
        const int c = static_cast<int>(u) % 12, c2 = (c + 1) % 12;
        const float fc = u - static_cast<float>(c);
        for (int i = 0; i < 199; i++) {
            const float y = 30.0f * (static_cast<float>(i + 1) / 200.0f);
            const int r = static_cast<int>(y);
            const float fr = y - static_cast<float>(r);
            uint32_t word = 0;
            for (int ch = 0; ch < 3; ch++) {
                auto t = [&](const std::vector<uint8_t>& p, int row, int col, float d) {
                    return static_cast<float>(p[4 * (12 * row + col) + ch]) / d;
                };
                // The divisors differ by picture, and for blue in the first picture's second
                // column. A byte of 255 over 250 is 1.02, so a sample can start above 1.
                const float d1 = 255.0f, d1b = ch == 2 ? 250.0f : 255.0f, d2 = 260.0f;
                // Blends down the rows in each column first, then across the two columns.
                float v = lerp(lerp(t(p1, r, c, d1), t(p1, r + 1, c, d1), fr), lerp(t(p1, r, c2, d1b), t(p1, r + 1, c2, d1b), fr), fc);
                const float v2 =
                    lerp(lerp(t(p2, r, c, d2), t(p2, r + 1, c, d2), fr), lerp(t(p2, r, c2, d2), t(p2, r + 1, c2, d2), fr), fc);
                v = lerp(v, v2, kFade);
                v = lerp(v, m[ch], h);
                v = v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
                // Truncates rather than rounds, so 0.5 becomes 127. Red lands in the top byte,
                // then green and blue, and the low byte stays 0.
                word |= (static_cast<uint32_t>(static_cast<int32_t>(v * 255.0f)) & 0xFF) << (24 - 8 * ch);
            }
            rows[i] = word;
        }
        uint32_t* out = list.data();
        for (uint32_t i = 0; i < 199; i++) {
            const uint32_t lry = i + 1, uly = i;
            const uint32_t cmds[30] = {0xE7000000, 0, 0xFA000000, rows[i], 0xE3001001, 0, 0xFD680007, 0x80300000,
                                       0xF5680800, 0x07080200, 0xE6000000, 0, 0xF4000000, 0x07070070, 0xE7000000, 0,
                                       0xF5680800, 0x00080200, 0xF2000000, 0x00070070,
                                       0xE4000000 | (320u * 4) << 12 | lry * 4, uly * 4, 0xE1000000, 0,
                                       0xF1000000, static_cast<uint32_t>(1024 / 320) << 16 | 1024u, 0, 0, 0, 0};
            // Only 26 words are copied, 13 commands of two words each. The step of 30 matches the
            // list's size of 199 * 30, and the four words between lines keep their initial zeros.
            std::memcpy(out, cmds, 26 * 4);
            out += 30;
        }
        benchmark::DoNotOptimize(list.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_SkyRowsHost)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    return bench::run_with_ratios(argc, argv, {{"Sky lines (compute and draw) vs host loop:", "BM_SkyRowsGame", "BM_SkyRowsHost"}});
}
