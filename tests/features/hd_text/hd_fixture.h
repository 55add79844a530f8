#pragma once
// What the page-draw tests share: image items and their pixels planted in game memory (the
// hook follows only addresses inside it), DrawImageRegion's arguments laid out as the game
// passes them, and the hook's state fresh for each test.
#include <cstring>

#include "features/overlay/overlay_fixture.h"
#include "memory/prelude.h"
#include "gfx/gfx.h"
#include "hd_text/hd_text.h"
#include "memory/memory.h"

namespace hdtest {
using namespace overlaytest;

struct Draw {
    uint32_t image = 0;
    float x = 0, y = 0;
    uint32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    float sx = 1, sy = 1;
    uint32_t alpha = 255;
    uint32_t cursor = 0x80300000;
};

class HdTest : public OverlayTest {
protected:
    // The HD text's services: the overlay's input and settings to start with.
    morva::HdTextServices hd_services_;
    static constexpr uint32_t kStack = 0x80180000;
    uint32_t next_ = 0x80600000;

    void SetUp() override {
        OverlayTest::SetUp();
        hd_services_ = {services_.input, services_.settings, {}};
        morva::set_hd_text_services(hd_services_);
        morva::reset_page_draw();
        morva::reset_page_log_and_dumps();
        kit::wf32(game::mem::gfx_image_scale_x, 2.0f);
        kit::wf32(game::mem::gfx_image_scale_y, 3.0f);
    }
    void TearDown() override {
        morva::reset_page_draw();
        morva::reset_page_log_and_dumps();
        morva::set_hd_text_services({});
        OverlayTest::TearDown();
    }
    // Game memory for fixture records and pixels, 8-aligned.
    uint32_t game_alloc(uint32_t size) {
        const uint32_t a = next_;
        next_ += (size + 7) & ~7u;
        return a;
    }
    uint32_t item(uint16_t format, uint16_t width, uint16_t height, uint32_t pixels, uint32_t palette = 0, int32_t id = 0) {
        const uint32_t a = game_alloc(0x18);
        kit::w32(a, static_cast<uint32_t>(id));
        kit::w16(a + 0x08, format);
        kit::w16(a + 0x0A, width);
        kit::w16(a + 0x0C, height);
        kit::w32(a + 0x10, palette);
        kit::w32(a + 0x14, pixels);
        return a;
    }
    // `n` bytes from a simple sequence seeded by `seed`, in console order.
    uint32_t bytes(uint32_t n, uint32_t seed) {
        const uint32_t a = game_alloc(n);
        for (uint32_t i = 0; i < n; i++) kit::w8(a + i, static_cast<uint8_t>(seed * 31 + i * 7 + (i >> 8)));
        return a;
    }
    int run(const Draw& d) {
        ctx_ = {};
        ctx_.gpr[reg::sp] = static_cast<int64_t>(static_cast<int32_t>(kStack));
        recomp::set_gpr32(&ctx_, reg::a0, d.cursor);
        recomp::set_gpr32(&ctx_, reg::a1, d.image);
        recomp::set_gpr32(&ctx_, reg::a2, game::abi::float_bits(d.x));
        recomp::set_gpr32(&ctx_, reg::a3, game::abi::float_bits(d.y));
        const uint32_t words[10] = {d.x0, d.y0, d.x1, d.y1, game::abi::float_bits(d.sx), game::abi::float_bits(d.sy), 255, 255, 255,
                                    d.alpha};
        for (uint32_t i = 0; i < 10; i++) kit::w32(kStack + 0x10 + 4 * i, words[i]);
        return morva::morva_page_draw(kit::rdram(), &ctx_);
    }
    uint32_t v0() const { return static_cast<uint32_t>(ctx_.gpr[reg::v0]); }
};

}  // namespace hdtest
