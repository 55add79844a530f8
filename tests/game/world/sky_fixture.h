#pragma once
// Fixture for the sky and the weather: two synthetic 12 x 37 sky pictures (every texel's
// R, G, B a different byte), the sky's game constants planted with easy values, a screen of
// 320 x 240, a clock record with a settable time of day, and recording doubles for what the
// sky takes from other areas: images ("load" id, "free" item), rectangles ("rect", nine
// words, each appending one 8-byte command), the image-drawing set-up, the time of day and
// the sounds.
#include <array>
#include <cmath>
#include <vector>

#include "game/engine_fixture.h"
#include "memory/prelude.h"
#include "sky_constants.h"
#include "heap/heap.h"
#include "hooks/hooks.h"
#include "random/random.h"
#include "video/video.h"
#include "world/world.h"
#include "memory/memory.h"

namespace skytest {

inline uint32_t bits(float f) { return game::abi::float_bits(f); }

inline constexpr uint32_t kPictureBytes = 12 * 37 * 4;
inline constexpr uint32_t kRect = 0x8009CBE8, kBeginImages = 0x8009A814, kLoadImage = 0x8009A7E8,
                          kFreeImage = 0x8009A754, kPlaySound = 0x8004E150, kRandomUnsigned = 0x80093214;

// A picture's texel bytes: R, G and B differ between texels and between the two pictures.
inline uint8_t texel_byte(uint32_t picture, uint32_t row, uint32_t col, uint32_t ch) {
    return static_cast<uint8_t>((row * 29 + col * 53 + ch * 71 + picture * 97 + 11) & 0xFF);
}

class SkyTest : public enginetest::EngineTest {
protected:
    static constexpr uint32_t kHeap = 0x80400000, kHeapSize = 0x100000;
    std::array<uint32_t, 2> texels_{};  // the two pictures' texels
    uint32_t clock_ = 0;
    float time_of_day_ = 6.0f;
    static inline float* g_time = nullptr;

    void SetUp() override {
        EngineTest::SetUp();
        game::hooks::reset();
        kit::write_string(game::mem::failure_format, "%d");
        kit::call(game::HeapInit, kHeap, kHeapSize);
        plant_sky_constants();
        for (uint32_t p = 0; p < 2; p++) {
            texels_[p] = kit::alloc(kPictureBytes);
            for (uint32_t row = 0; row < 37; row++)
                for (uint32_t col = 0; col < 12; col++)
                    for (uint32_t ch = 0; ch < 4; ch++)
                        kit::w8(texels_[p] + 4 * (12 * row + col) + ch, texel_byte(p, row, col, ch));
        }
        clock_ = kit::alloc(64);
        kit::w32(game::mem::clock_record, clock_);
        g_time = &time_of_day_;
        plant_doubles();
    }
    void TearDown() override {
        game::hooks::reset();
        g_time = nullptr;
        EngineTest::TearDown();
    }

    void plant_doubles() {
        // Picture i loads as an image item whose texels are picture (i % 2)'s; id 0 has none.
        const auto t = texels_;
        rec().at(kLoadImage, "load", 1, [t](uint8_t*, recomp_context* ctx) {
            const uint32_t id = kit::arg_u32(ctx, 0);
            const uint32_t item = kit::alloc(0x20);
            kit::w32(item, id);
            kit::w32(item + game::mem::image_item::texels, t[id % 2]);
            return item;
        });
        rec().at(kFreeImage, "free", 1);
        rec().at(kRect, "rect", 9, [](uint8_t*, recomp_context* ctx) { return kit::arg_u32(ctx, 0) + 8; });
        rec().at(kBeginImages, "begin", 4, [](uint8_t*, recomp_context* ctx) { return kit::arg_u32(ctx, 0) + 8; });
        rec().at(game::fn::GetTimeOfDay, "time", 1, [](uint8_t*, recomp_context* ctx) {
            recomp::set_fpr_float(ctx, 0, *g_time);
            return 0u;
        });
        rec().at(kPlaySound, "sound", 6);
    }

    // A picture index's image item as the load double made it.
    static uint32_t picture_id(uint32_t index) { return kFirstImageId + index; }
    static int16_t slot_index(uint32_t slot) { return kit::rs16(game::mem::sky_state + slot + game::mem::sky_picture_slot::index); }
    static uint32_t slot_image(uint32_t slot) { return kit::r32(game::mem::sky_state + slot + game::mem::sky_picture_slot::image); }
    std::vector<uint32_t> loads() const {
        std::vector<uint32_t> ids;
        for (const auto& c : rec_->calls_of("load")) ids.push_back(c.args[0]);
        return ids;
    }
    size_t frees() const { return rec_->calls_of("free").size(); }
};

// A picture's bytes as the fixture planted them.
inline std::vector<uint8_t> host_picture(uint32_t p) {
    std::vector<uint8_t> b(kPictureBytes);
    for (uint32_t row = 0; row < 37; row++)
        for (uint32_t col = 0; col < 12; col++)
            for (uint32_t ch = 0; ch < 4; ch++) b[4 * (12 * row + col) + ch] = texel_byte(p, row, col, ch);
    return b;
}

}  // namespace skytest
