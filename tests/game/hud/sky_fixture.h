#pragma once
// Fixture for the field sky (sun, moon and stars, lens flare, sky sprites): the vector
// routines' constants and the host's sine and cosine (objects fixture), the sky's own game data
// planted with round values, and recording doubles for what the sky calls of other areas:
//   LoadBundleImage   a fresh image item per call, sized by picture id (ids kept in ids_)
//   HeapAlloc         a fixture block filled with 0xA5 (as a reused heap block may be)
//   QueueFree         recorded; clears the owner's word as the queue does
//   BeginImageDrawing, DrawImage   recorded, each advancing the display list by 8
//   GetTimeOfDay      time_ ; GetClockDate  week_ in byte 1; RandomInRange  200
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "game/objects/objects_fixture.h"
#include "memory/prelude.h"
#include "hooks/hooks.h"
#include "hud/hud.h"
#include "kit.h"
#include "recorder.h"
#include "memory/memory.h"

namespace skytest {

namespace h = game::hud;
using objtest::kPi;

inline constexpr uint32_t kGfx = 0x80400000u;
inline constexpr uint32_t kLoadBundleImage = 0x8009A7E8, kBeginImage = 0x8009A814, kDrawImage = 0x8009CAF4,
                          kHeapAlloc = 0x8008E6B0, kHeapFree = 0x8008E7EC, kQueueFree = 0x800CC120,
                          kScreenWidth = 0x80006960, kScreenHeight = 0x8000696C, kTimeOfDay = 0x8007C2C4,
                          kClockDate = 0x8007BA30, kRandomInRange = 0x800085B0;

inline float as_float(uint32_t w) { return game::abi::arg_float_word(w); }

// A recorded DrawImage: where, which image, scale and colour.
struct Draw {
    uint32_t gfx, image;
    float x, y, sx, sy;
    uint32_t r, g, b, a;
};

// The width and height of the image item LoadBundleImage gives for a picture id.
inline std::pair<uint16_t, uint16_t> picture_size(uint32_t id) {
    switch (id) {
        case 418: return {32, 16};   // sun
        case 417: return {4, 4};     // star
        case 402: return {32, 32};   // flare ring
        case 403: return {16, 16};   // flare dot
        case 399: return {64, 32};
        case 400: return {48, 24};
        case 401: return {40, 20};
        default: return {24, 24};    // moons
    }
}

class SkyTest : public objtest::ObjectsTest {
protected:
    void SetUp() override {
        ObjectsTest::SetUp();
        kit::load_game_functions();
        game::hooks::reset();
        rec_ = std::make_unique<kit::Recorder>();
        clock_ = kit::alloc(0x40);
        // The world's globals at their console addresses: the clock, the sky state, the brightness.
        kit::w32(0x800E303C, clock_);
        kit::w16(0x800D94D8, 3);
        kit::wf32(0x800DA0C8, 1.0f);
        doubles();
    }
    void TearDown() override {
        rec_.reset();
        game::hooks::reset();
        ObjectsTest::TearDown();
    }
    kit::Recorder& rec() { return *rec_; }

    // Where an image item's pixels are: none here (the picture test plants them).
    virtual uint32_t pixels_for(uint32_t, uint16_t, uint16_t) { return 0; }
    virtual bool record_drawing() const { return true; }

    void doubles() {
        rec().at(kLoadBundleImage, "LoadBundleImage", 1, [this](uint8_t*, recomp_context* ctx) {
            const uint32_t id = kit::arg_u32(ctx, 0);
            const auto [w, hgt] = picture_size(id);
            const uint32_t item = kit::alloc(0x18, 8);
            kit::w16(item + 0x08, 2);
            kit::w16(item + 0x0A, w);
            kit::w16(item + 0x0C, hgt);
            kit::w32(item + 0x14, pixels_for(id, w, hgt));
            ids_[item] = id;
            return item;
        });
        rec().at(kHeapAlloc, "HeapAlloc", 3, [](uint8_t*, recomp_context* ctx) {
            const uint32_t size = kit::arg_u32(ctx, 0);
            if (size == 0) return 0u;
            const uint32_t block = kit::alloc(size, 8);
            for (uint32_t i = 0; i < size; i++) kit::w8(block + i, 0xA5);
            return block;
        });
        rec().at(kHeapFree, "HeapFree", 3);
        rec().at(kQueueFree, "QueueFree", 4, [this](uint8_t*, recomp_context* ctx) {
            const uint32_t holder = kit::arg_u32(ctx, 1);
            queued_.push_back(kit::r32(holder));
            kit::w32(holder, 0);
            return 0u;
        });
        rec().at(kScreenWidth, "GetScreenWidth", 0, [](uint8_t*, recomp_context*) { return 320u; });
        rec().at(kScreenHeight, "GetScreenHeight", 0, [](uint8_t*, recomp_context*) { return 240u; });
        rec().at(kTimeOfDay, "GetTimeOfDay", 1, [this](uint8_t*, recomp_context* ctx) {
            recomp::set_fpr_float(ctx, 0, time_);
            return 0u;
        });
        rec().at(kClockDate, "GetClockDate", 2, [this](uint8_t*, recomp_context* ctx) {
            const uint32_t out = kit::arg_u32(ctx, 1);
            for (uint32_t i = 0; i < 6; i++) kit::w8(out + i, i == 1 ? week_ : 0);
            return 0u;
        });
        rec().at(kRandomInRange, "RandomInRange", 2, [](uint8_t*, recomp_context*) { return 200u; });
        if (record_drawing()) {
            rec().at(kBeginImage, "BeginImageDrawing", 4, [](uint8_t*, recomp_context* ctx) { return kit::arg_u32(ctx, 0) + 8; });
            rec().at(kDrawImage, "DrawImage", 10, [](uint8_t*, recomp_context* ctx) { return kit::arg_u32(ctx, 0) + 8; });
        }
    }

    std::vector<Draw> draws() const {
        std::vector<Draw> out;
        for (const kit::Call& c : rec_->calls_of("DrawImage")) {
            const auto& a = c.args;
            out.push_back({a[0], a[1], as_float(a[2]), as_float(a[3]), as_float(a[4]), as_float(a[5]), a[6], a[7], a[8], a[9]});
        }
        return out;
    }
    std::vector<uint32_t> loaded_ids() const {
        std::vector<uint32_t> out;
        for (const kit::Call& c : rec_->calls_of("LoadBundleImage")) out.push_back(c.args[0]);
        return out;
    }
    uint32_t id_of(uint32_t item) const {
        const auto it = ids_.find(item);
        return it == ids_.end() ? 0 : it->second;
    }
    void set_moon_phase(uint8_t phase) { kit::w8(clock_ + 3, phase); }

    std::unique_ptr<kit::Recorder> rec_;
    std::map<uint32_t, uint32_t> ids_;
    std::vector<uint32_t> queued_;
    uint32_t clock_ = 0;
    float time_ = 0.0f;
    uint8_t week_ = 0;
};

// The sun, moon and stars' constants: angles in degrees, a day of 360 degrees per unit of
// time, stars hidden while the sun is between 0 and 180.
inline const float kDeg = kPi / 180.0f;
inline void plant_body_constants() {
    kit::wf32(0x800CEC64, 0.5f);  // star scale
    kit::wf32(0x800CEC68, kDeg);  // Cdeg
    kit::wf32(0x800CEC6C, 180.0f);  // Cday
    kit::wf32(0x800CEC70, 10.0f);  // Clow
    kit::wf32(0x800CEC74, 170.0f);  // Chigh
    kit::wf32(0x800CEC78, 5.0f);  // Clift
    kit::wf32(0x800CEC7C, 10.0f);  // Cbob_in
    kit::wf32(0x800CEC80, 3.0f);  // Cbob_out
    kit::wf32(0x800CEC84, 160.0f);  // Cx_scale
    kit::wf32(0x800CEC88, 160.0f);  // Cx_centre
    kit::wf32(0x800CEC8C, 60.0f);  // Cy_angle
    kit::wf32(0x800CEC90, 100.0f);  // Cy_scale
    kit::wf32(0x800CEC94, 120.0f);  // Cy_centre
    kit::wf64(0x800CEC98, 1.5);  // Cmoon_alpha
    kit::wf32(0x800CECA8, 1.0f);  // Cdim
    kit::wf32(0x800CECBC, 360.0f);  // Csun_rate
    kit::wf32(0x800CECC0, 85.0f);  // Csun_offset
    kit::wf32(0x800CECC8, kDeg);  // Csun_deg
    kit::wf32(0x800CECCC, 360.0f);  // Cmoon_rate
    kit::wf32(0x800CECD0, 30.0f);  // Cmoon_offset
    kit::wf32(0x800CECD8, kDeg);  // Cmoon_deg
}

// A sky body record.
struct Body {
    uint8_t kind;
    float scale, angle, tilt;
    uint8_t r, g, b, alpha;
};
inline void plant_bodies(std::initializer_list<Body> bodies) {
    uint32_t i = 0;
    for (const Body& b : bodies) {
        const uint32_t r = game::mem::hud_sky_bodies + game::mem::sky_body::size * i++;
        kit::w8(r + game::mem::sky_body::kind, b.kind);
        kit::wf32(r + game::mem::sky_body::scale, b.scale);
        kit::wf32(r + game::mem::sky_body::angle, b.angle);
        kit::wf32(r + game::mem::sky_body::tilt, b.tilt);
        kit::w8(r + game::mem::sky_body::red, b.r);
        kit::w8(r + game::mem::sky_body::green, b.g);
        kit::w8(r + game::mem::sky_body::blue, b.b);
        kit::w8(r + game::mem::sky_body::alpha, b.alpha);
    }
}
// The lens flare's constants: visible inside (0, 320) x (0, 240); fixed point (160, 120); full
// strength at sky 255; glare within 100 of the point; sizes grow with distance / 100, at most
// x2; elements not above 0.125 in size are left out.
inline void plant_flare_constants() {
    kit::wf32(0x800CE844, -1000.0f);  // flare start
    kit::wf32(0x800CE848, 0.0f);  // f low
    kit::wf32(0x800CE84C, 320.0f);  // f high x
    kit::wf32(0x800CE850, 240.0f);  // f high y
    kit::wf32(0x800CE854, 160.0f);  // f fixed x
    kit::wf32(0x800CE858, 120.0f);  // f fixed y
    kit::wf64(0x800CE860, 255.0);  // f sky full
    kit::wf64(0x800CE868, 1.0);  // f one
    kit::wf32(0x800CE870, 100.0f);  // f near
    kit::wf64(0x800CE878, 1.0);  // f glare k
    kit::wf64(0x800CE880, 50.0);  // f glare div
    kit::wf32(0x800CE888, 100.0f);  // f grow
    kit::wf64(0x800CE890, 2.0);  // f grow most
    kit::wf32(0x800CE898, 2.0f);  // f grow cap
    kit::wf64(0x800CE8A0, 0.125);  // f least size
    kit::w8(0x800D94F8, 255);  // flare sky
}
// A flare element: kind, place along the line, size factor, colour.
inline uint32_t flare_element(uint32_t e) { return game::mem::hud_flare_elements + 16 * e; }
inline void plant_flare_element(uint32_t e, uint8_t kind, float pos, float size, uint8_t r, uint8_t g, uint8_t b) {
    const uint32_t el = flare_element(e);
    kit::w8(el, kind);
    kit::wf32(el + 4, pos);
    kit::wf32(el + 8, size);
    kit::w8(el + 0x0C, r);
    kit::w8(el + 0x0D, g);
    kit::w8(el + 0x0E, b);
}

// The sky sprites' constants: cover 0.5, nearness 1 - distance / 100, the screen centre
// (160, 120) with scales 160 and 100, half the daylight off, a lift of 10, half-size pictures
// scaled by the nearness, drift factor 1, wrap beyond 50; the camera heading along +x and
// looking level along +z; the sprite colour (90, 100, 110).
inline void plant_sprite_constants() {
    kit::wf32(0x800CE8B4, 0.5f);  // cover start
    kit::wf32(0x800CE8B8, 100.0f);  // s distance
    kit::wf32(0x800CE8BC, 1.0f);  // s near
    kit::wf32(0x800CE8C0, 160.0f);  // s x scale
    kit::wf32(0x800CE8C4, 160.0f);  // s x centre
    kit::wf64(0x800CE8C8, 0.5);  // s daylight
    kit::wf32(0x800CE8D0, 100.0f);  // s y scale
    kit::wf32(0x800CE8D4, 120.0f);  // s y centre
    kit::wf32(0x800CE8D8, 10.0f);  // s lift
    kit::wf32(0x800CE8DC, 0.5f);  // s size
    kit::wf64(0x800CE8E8, 0.0);  // s scale
    kit::wf32(0x800CE8F0, 1.0f);  // s drift
    kit::wf32(0x800CE8F4, 50.0f);  // s wrap
    kit::wf32(0x800D829C + 0x30, 1.0f);  // the camera's heading x
    kit::wf32(0x800D829C + 0x34, 0.0f);  // the camera's heading z
    kit::wf32(0x800D829C + 0x38, 0.0f);  // the camera's view x
    kit::wf32(0x800D829C + 0x3C, 0.0f);  // the camera's view y
    kit::wf32(0x800D829C + 0x40, 1.0f);  // the camera's view z
    kit::w8(0x800D9504, 90);  // the sprite colour
    kit::w8(0x800D9504 + 1, 100);  // the sprite colour
    kit::w8(0x800D9504 + 2, 110);  // the sprite colour
}
inline uint32_t sprite_at(uint32_t i) { return game::mem::hud_sky_sprites + game::mem::sky_sprite::size * i; }
struct Sprite {
    uint8_t kind;
    float x, z;
    uint8_t visibility;
    float threshold;
};
inline void plant_sprites(std::initializer_list<Sprite> sprites) {
    uint32_t i = 0;
    for (const Sprite& s : sprites) {
        const uint32_t r = sprite_at(i++);
        kit::w8(r + game::mem::sky_sprite::kind, s.kind);
        kit::wf32(r + game::mem::sky_sprite::x, s.x);
        kit::wf32(r + game::mem::sky_sprite::z, s.z);
        kit::w8(r + game::mem::sky_sprite::visibility, s.visibility);
        kit::wf32(r + game::mem::sky_sprite::threshold, s.threshold);
    }
}

// The camera looking straight ahead along +z.
inline void look_ahead() {
    kit::wf32(game::mem::hud_camera_view, 0.0f);
    kit::wf32(game::mem::hud_camera_view + 4, 0.0f);
    kit::wf32(game::mem::hud_camera_view + 8, 1.0f);
}

}  // namespace skytest
