#pragma once
// Fixture for the field HUD, the world areas and the map view: the widget fixture's console
// memory, heap and widget classes, the deferred free queue, the game's float constants of the
// panel, compass and bar planted with values chosen for the tests, and recording doubles for
// what these routines call of areas not built here:
//   LoadBundleImage       a fresh 16 x 16 image item per call (picture id kept in pictures_)
//   BeginImageDrawing, DrawImage   recorded; each advances the display list by 8 (or, for
//                         the picture test, DrawImage recorded and drawn for real)
//   GetScreenWidth/Height 320 x 240
//   GetTimeOfDay          f0 = time_ (the clock's date comes from the built GetClockDate)
//   sinf, cosf            the host's
//   CheckFlagStat         recorded
//   RandomBelow           answers random_answer_
//   the map view's icon release and other entry tests   recorded (the tests as "Test<address>");
//                         the tests answer entry_test_answer_ (unless double_minimap_ is cleared)
// The game's crash check records the text its a0 points at (crash_text_) and throws.
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "game/widgets/widget_fixture.h"
#include "memory/prelude.h"
#include "crash/crash.h"
#include "gfx/gfx.h"
#include "hooks/hooks.h"
#include "hud/hud.h"
#include "libs/math/math.h"
#include "queues/queues.h"
#include "screens/screens.h"
#include "memory/memory.h"

namespace fieldhud {

inline constexpr uint32_t kQueue = 0x800D96B0, kClock = 0x80280000;
inline constexpr uint32_t kBeginImage = 0x8009A814, kDrawImage = 0x8009CAF4, kScreenWidth = 0x80006960,
                          kScreenHeight = 0x8000696C, kTimeOfDay = 0x8007C2C4, kCheckFlagStat = 0x8007B828,
                          kRandomBelow = 0x800931C0, kReleaseIcons = 0x8004B530, kGetGameFlag = 0x8001FD5C;
inline constexpr uint32_t kEntryTests[] = {0x8004BADC, 0x8004BB54, 0x8004BC54, 0x8004BDC8, 0x8004BE74, 0x8004BFAC};

// A recorded DrawImage call.
struct Image {
    uint32_t gfx, image;
    float x, y, sx, sy;
    uint32_t r, g, b, a;
};
// What a test expects of one: the picture (by slot word or item), place, scale and colour.
struct Want {
    uint32_t image;
    float x, y, scale;
    uint32_t r, g, b, a;
};
inline void expect_draws(const std::vector<Image>& got, const std::vector<Want>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); i++) {
        SCOPED_TRACE("draw " + std::to_string(i));
        EXPECT_EQ(got[i].image, want[i].image);
        EXPECT_FLOAT_EQ(got[i].x, want[i].x);
        EXPECT_FLOAT_EQ(got[i].y, want[i].y);
        EXPECT_FLOAT_EQ(got[i].sx, want[i].scale);
        EXPECT_FLOAT_EQ(got[i].sy, want[i].scale);
        EXPECT_EQ(got[i].r, want[i].r);
        EXPECT_EQ(got[i].g, want[i].g);
        EXPECT_EQ(got[i].b, want[i].b);
        EXPECT_EQ(got[i].a, want[i].a);
    }
}

// The crash check's text: what a0 pointed at when the game stopped.
inline std::string& crash_text() {
    static std::string text;
    return text;
}
// Its first two arguments.
inline std::pair<uint32_t, uint32_t>& crash_args() {
    static std::pair<uint32_t, uint32_t> args;
    return args;
}
inline void recording_crash_check(uint8_t*, recomp_context* ctx) {
    const uint32_t a0 = static_cast<uint32_t>(ctx->gpr[reg::a0]);
    crash_args() = {a0, static_cast<uint32_t>(ctx->gpr[reg::a1])};
    crash_text() = a0 >= 0x80000000u && a0 < 0xA0000000u - 256 ? kit::read_string(a0, 256) : std::string();
    throw kit::GameCrash{static_cast<uint32_t>(ctx->gpr[reg::ra])};
}

// Edge hooks of the edition as a test installs them: the begin hook notes its flag and writes
// 40 bytes, the end hook 24.
inline uint32_t& edge_flag() {
    static uint32_t flag = 99;
    return flag;
}
inline uint32_t edges_begin(uint8_t* rdram, recomp_context*, uint32_t cursor, uint32_t flag) {
    edge_flag() = flag;
    for (uint32_t i = 0; i < 40; i += 4) recomp::mem_u32(rdram, cursor + i) = 0x64000000u + i;
    return cursor + 40;
}
inline uint32_t edges_end(uint8_t* rdram, recomp_context*, uint32_t cursor) {
    for (uint32_t i = 0; i < 24; i += 4) recomp::mem_u32(rdram, cursor + i) = 0xED000000u + i;
    return cursor + 24;
}

class FieldHudTest : public widgettest::WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        game::set_crash_check(recording_crash_check);
        crash_text().clear();
        doubles_.replace(game::sinf, host_sin);
        doubles_.replace(game::cosf, host_cos);
        kit::call(game::InitFreeQueue, kQueue);
        rec().at(widgettest::kLoadBundleImage, "LoadBundleImage", 1, [this](uint8_t*, recomp_context* ctx) {
            const uint32_t id = kit::arg_u32(ctx, 0);
            const uint32_t item = picture(id);
            pictures_[item] = id;
            return item;
        });
        if (draw_for_real_) {
            // Recorded, then drawn whole by the image drawing, as DrawImage does.
            rec().at(kDrawImage, "DrawImage", 10, [](uint8_t* rdram, recomp_context* ctx) {
                uint32_t a[10];
                for (int i = 0; i < 10; i++) a[i] = kit::arg_u32(ctx, i);
                const uint32_t w = kit::r16(a[1] + 0x0A), h = kit::r16(a[1] + 0x0C);
                return game::call_game(rdram, ctx, game::DrawImageRegion,
                                 {a[0], a[1], a[2], a[3], 0, 0, w, h, a[4], a[5], a[6], a[7], a[8], a[9]});
            });
        } else {
            rec().at(kBeginImage, "BeginImageDrawing", 4, [](uint8_t*, recomp_context* ctx) { return kit::arg_u32(ctx, 0) + 8; });
            rec().at(kDrawImage, "DrawImage", 10, [](uint8_t*, recomp_context* ctx) { return kit::arg_u32(ctx, 0) + 8; });
        }
        rec().at(kScreenWidth, "GetScreenWidth", 0, [](uint8_t*, recomp_context*) { return 320u; });
        rec().at(kScreenHeight, "GetScreenHeight", 0, [](uint8_t*, recomp_context*) { return 240u; });
        rec().at(kTimeOfDay, "GetTimeOfDay", 1, [this](uint8_t*, recomp_context* ctx) {
            recomp::set_fpr_float(ctx, 0, time_);
            return 0u;
        });
        rec().at(kCheckFlagStat, "CheckFlagStat", 2);
        rec().at(kRandomBelow, "RandomBelow", 2, [this](uint8_t*, recomp_context*) { return random_answer_; });
        rec().at(kGetGameFlag, "GetGameFlag", 1,
                 [this](uint8_t*, recomp_context* ctx) { return flags_.count(kit::arg_u32(ctx, 0) & 0xFFFF) ? 1u : 0u; });
        if (double_minimap_) {
            rec().at(kReleaseIcons, "ReleaseIcons", 1);
            for (uint32_t t : kEntryTests) {
                char name[24];
                std::snprintf(name, sizeof name, "Test%08X", t);
                rec().at(t, name, 2, [this](uint8_t*, recomp_context*) { return entry_test_answer_; });
            }
        }
        kit::w32(game::mem::clock_record, kClock);
        kit::wf32(game::mem::fade_level, 1.0f);
    }

    // The image item LoadBundleImage gives for a picture id: 16 x 16 without pixels.
    virtual uint32_t picture(uint32_t) { return image_item(0, 16, 16); }

    static void host_sin(uint8_t*, recomp_context* ctx) {
        recomp::set_fpr_float(ctx, 0, std::sin(recomp::fpr_float(ctx, 12)));
    }
    static void host_cos(uint8_t*, recomp_context* ctx) {
        recomp::set_fpr_float(ctx, 0, std::cos(recomp::fpr_float(ctx, 12)));
    }

    std::vector<Image> images() const {
        std::vector<Image> out;
        for (const kit::Call& c : rec_->calls_of("DrawImage")) {
            const auto& a = c.args;
            out.push_back({a[0], a[1], widgettest::as_float(a[2]), widgettest::as_float(a[3]), widgettest::as_float(a[4]),
                           widgettest::as_float(a[5]), a[6] & 0xFF, a[7] & 0xFF, a[8] & 0xFF, a[9] & 0xFF});
        }
        return out;
    }

    // The deferred free queue's entries: {object, kind}.
    static std::vector<std::pair<uint32_t, uint32_t>> queued() {
        std::vector<std::pair<uint32_t, uint32_t>> out;
        const uint32_t n = kit::r16(kQueue + game::mem::free_queue::count);
        for (uint32_t i = 0; i < n; i++) out.push_back({kit::r32(kQueue + 8 * i), kit::r16(kQueue + 8 * i + 4)});
        return out;
    }

    // The crash check's caller, or nothing when the body ran through.
    static std::optional<uint32_t> stops(const std::function<void()>& body) { return kit::crashed(body); }

    bool draw_for_real_ = false;  // DrawImage draws into the display list (the picture test)
    bool double_minimap_ = true;  // the minimap's marker release and location rules are doubles
    float time_ = 0.0f;
    uint32_t random_answer_ = 0, entry_test_answer_ = 0;
    std::map<uint32_t, bool> flags_;       // game flags that are set
    std::map<uint32_t, uint32_t> pictures_;  // image item -> picture id
};

}  // namespace fieldhud
