#pragma once
// Fixture for the in-game menu over the screen mode: the title fixture with controller 0's
// ring, the paged menu's and the system menu's classes planted (the button slots where the
// button dispatch calls them: Z 17, L 18, R 19, Start 20), white pictures and a font sheet of
// solid glyphs so that every page can be drawn, the main list's texts, and doubles of what
// lies outside these screens: the model (frames advancing one an update, the instance's
// playing word +0x0C clearing at the animation's end), the system menu's page opener and
// destructor as their owner describes them, the party page and the calendar as plain groups,
// and the screen's backdrop, sounds, map and save-picture services.
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "game/gfx/image_data.h"
#include "controller_rings.h"
#include "gfx/gfx.h"
#include "hooks/hooks.h"
#include "hud/hud.h"
#include "screens/screens.h"
#include "game/screens/title_fixture.h"
#include "video/video.h"
#include "memory/memory.h"

namespace kittest::menuflow {

inline constexpr uint32_t kMenuVtable = 0x800CF2E8, kSystemVtable = 0x800D0A48;
inline constexpr uint32_t kLoadModel = 0x800960E0, kSelectAnimation = 0x80096530, kAnimate = 0x800967A4;
inline constexpr uint32_t kDrawModel = 0x80096AE4, kReleaseModel = 0x80096154;
inline constexpr uint32_t kPartyPageInit = 0x80030030, kPartyBusy = 0x800304B4;
inline constexpr uint32_t kSystemOpen = 0x8003F594, kSystemDestroy = 0x8003F454, kCalendarNew = 0x80040600;
inline constexpr uint32_t kDrawBackdrop = 0x800484CC, kBackdropFaded = 0x8004847C, kOpenScreen = 0x800483B0;
inline constexpr uint32_t kUpdateSources = 0x8004ECA0, kFreeSavePicture = 0x8001A448, kLoadMapSection = 0x8000B05C;
inline constexpr uint32_t kStopAll = 0x8004E738, kOptionsDestroy = 0x8004119C;
inline constexpr uint32_t kKind = 0x800D9550, kMain = 0x800D9558, kMode = 0x800D80C8;
inline constexpr uint32_t kOnZ = 0x800ADED0, kOnL = 0x800ADF04, kOnR = 0x800ADF38, kOnStart = 0x800ADE9C;
inline constexpr uint16_t kAnimationLength = 40;
inline constexpr uint16_t kWhite = 0xFFFF;
inline constexpr uint32_t kPixels = 0x80500000;

class MenuFlowTest : public TitleTest {
protected:
    void SetUp() override {
        TitleTest::SetUp();
        rings::plant();
        gfxtest::plant_image_drawing_data();
        kit::w16(game::mem::gfx_width, 320);
        kit::w16(game::mem::gfx_height, 240);
        const uint32_t sheet = kit::r32(font_ + 0x04);
        kit::w16(sheet + 0x08, 2);
        kit::w32(sheet + 0x14, gfxtest::plant_pixels(next_pixels_, kit::r16(sheet + 0x0A), kit::r16(sheet + 0x0C), kWhite));
        plant_base_slots(kMenuVtable);
        plant_vtable(kMenuVtable, {{1, 0x8002E4AC}, {2, fn::group_kind}, {5, 0x8002EE38}, {8, 0x8002EDB4},
                                   {10, 0x8002F088}, {17, kOnZ}, {18, kOnL}, {19, kOnR}, {20, kOnStart}});
        plant_base_slots(kSystemVtable);
        plant_vtable(kSystemVtable, {{1, kSystemDestroy}, {2, fn::group_kind}, {5, fn::group_update},
                                     {8, 0x8003F6E0}, {17, kOnZ}, {18, kOnL}, {19, kOnR}, {20, kOnStart}});
        plant_text_data();
        const uint32_t table = kit::r32(kTextTable);
        for (uint32_t k : {161u, 378u}) {
            const uint32_t t = kit::alloc(16, 8);
            kit::write_string(t, "text " + std::to_string(k));
            kit::w32(table + 4 * k, t);
        }
        for (uint32_t p = 0; p < 3; p++) {
            kit::w16(0x800DE9C0 + 2 * p, static_cast<uint16_t>(0x500 + p));
            kit::wf32(0x800DE9C8 + 4 * p, -40.0f + 40.0f * static_cast<float>(p));
        }
        kit::wf32(0x800CF2C0, -40.0f);
        kit::wf32(0x800CF2C4, 40.0f);
        // The model: frames advance one an update; at the animation's end it stops playing
        // (the instance's word +0x0C clears), which is what A and B wait for.
        model_ = kit::alloc(0x40, 8);
        const uint32_t object = kit::alloc(0x200, 8), r1 = kit::alloc(8, 8), r2 = kit::alloc(0x24, 8);
        const uint32_t anim = kit::alloc(0x10, 8);
        kit::w32(model_ + 8, object);
        kit::w32(model_ + 0x1C, r1);
        kit::w32(r1 + 4, r2);
        kit::w32(r2 + 0x20, anim);
        kit::w32(anim + 0x0C, kAnimationLength);
        rec().at(kLoadModel, "LoadModelInstance", 2, [this](uint8_t*, recomp_context*) { return model_; });
        rec().at(kSelectAnimation, "SelectAnimation", 2, [this](uint8_t*, recomp_context* ctx) {
            kit::w16(model_ + 0x0C, static_cast<uint16_t>(kit::arg_u32(ctx, 1)));
            kit::w16(kit::r32(model_ + 8) + 0x1F8, 0);
            return 0u;
        });
        rec().at(kAnimate, "AnimateModel", 2, [this](uint8_t*, recomp_context*) {
            const uint32_t o = kit::r32(model_ + 8);
            const uint16_t f = static_cast<uint16_t>(kit::r16(o + 0x1F8) + 1);
            kit::w16(o + 0x1F8, f);
            if (f >= kAnimationLength) kit::w16(model_ + 0x0C, 0);
            return 0u;
        });
        rec().at(kDrawModel, "DrawModel", 2, [](uint8_t*, recomp_context* ctx) { return kit::arg_u32(ctx, 0); });
        rec().at(kReleaseModel, "ReleaseModel", 1);
        // The model's placing and flags (the image drawing's start stays the game's own).
        for (uint32_t a : {0x8009E234u, 0x8009E3D8u, 0x8009E3FCu, 0x8009E3B4u, 0x8009E71Cu, 0x8009D960u, 0x8009DFB0u})
            rec().at(a, "model " + std::to_string(a), 10, [](uint8_t*, recomp_context* ctx) { return kit::arg_u32(ctx, 0); });
        // The system menu's page opener and destructor, as their owners describe them: the
        // 28-byte page record, the main list shown, the callbacks installed; on destruction the
        // four pages removed and deleted, then the record.
        rec().at(kSystemOpen, "SystemOpen", 2, [](uint8_t*, recomp_context* ctx) {
            const uint32_t m = kit::arg_u32(ctx, 0), r = kit::call(game::operator_new, 28).u32();
            for (uint32_t i = 0; i < 28; i++) kit::w8(r + i, 0);
            kit::w32(m + game::mem::widget::class_data, r);
            const uint32_t callbacks[] = {0x80040290, 0x800402C0, 0x80040230, 0x80040260, 0x800403AC, 0x800402F0};
            for (uint32_t i = 0; i < 6; i++) kit::w32(m + 0x08 + 4 * i, callbacks[i]);
            kit::call(game::SystemMenuShowMain, m);
            kit::call(game::WidgetSetAlphaTree, kit::r32(r + 0x10), 255);  // shown at full alpha
            kit::w8(m + 0x7C, 255);
            kit::w8(m + 0x7D, 0);
            return 0u;
        });
        rec().at(kSystemDestroy, "SystemDestroy", 2, [](uint8_t* rdram, recomp_context* ctx) {
            const uint32_t m = kit::arg_u32(ctx, 0), r = kit::r32(m + game::mem::widget::class_data);
            kit::w32(m + game::mem::widget::vtable, kSystemVtable);
            if (r != 0) {
                for (uint32_t o = 0; o < 16; o += 4) {
                    const uint32_t page = kit::r32(r + o);
                    if (page == 0) continue;
                    kit::call(game::WidgetRemoveChild, m, page);
                    game::widgets::call_virtual(rdram, ctx, page, game::widgets::slot_destructor, 3);
                    kit::w32(r + o, 0);
                }
                kit::call(game::operator_delete, r);
                kit::w32(m + game::mem::widget::class_data, 0);
            }
            kit::call(game::WidgetGroupDestroy, m, kit::arg_u32(ctx, 1));
            return 0u;
        });
        // The options page's destructor: its row record deleted, then the group's.
        plant_vtable(kOptionsVtable, {{1, kOptionsDestroy}});
        rec().at(kOptionsDestroy, "OptionsDestroy", 2, [](uint8_t*, recomp_context* ctx) {
            const uint32_t page = kit::arg_u32(ctx, 0);
            kit::w32(page + game::mem::widget::vtable, kOptionsVtable);
            if (const uint32_t rows = kit::r32(page + game::mem::widget::class_data); rows != 0) {
                kit::call(game::operator_delete, rows);
                kit::w32(page + game::mem::widget::class_data, 0);
            }
            kit::call(game::WidgetGroupDestroy, page, kit::arg_u32(ctx, 1));
            return 0u;
        });
        rec().at(kPartyPageInit, "PartyPageInit", 3, [](uint8_t*, recomp_context* ctx) {
            return kit::call(game::WidgetGroupInit, kit::arg_u32(ctx, 0)).u32();
        });
        rec().at(kPartyBusy, "PartyPageIsBusy", 1);
        rec().at(kCalendarNew, "CalendarNew", 1, [](uint8_t*, recomp_context* ctx) {
            return kit::call(game::WidgetGroupInit, kit::arg_u32(ctx, 0)).u32();
        });
        rec().at(kDrawBackdrop, "DrawBackdrop", 2, [](uint8_t*, recomp_context* ctx) { return kit::arg_u32(ctx, 0); });
        rec().at(kBackdropFaded, "BackdropFaded", 0, [](uint8_t*, recomp_context*) { return 1u; });
        rec().at(kOpenScreen, "OpenScreen", 0);
        rec().at(kUpdateSources, "UpdateSoundSources", 3);
        rec().at(kFreeSavePicture, "FreeSavePicture", 0);
        rec().at(kLoadMapSection, "LoadMapSection", 2);
        rec().at(kStopAll, "StopAllSounds", 2);
        gfx_ = kit::alloc(0x20000, 8);
        dl_ = kit::alloc(8, 8);
        rec().clear();
    }

    // One frame as the game's dispatcher runs it: the step, its result stored as the mode.
    struct Frame {
        uint8_t kind, mode;
    };
    Frame frame() {
        kit::w32(dl_, gfx_);
        const uint32_t result = kit::call(game::ScreenModeStep, dl_).u32() & 0xFFu;
        kit::w8(kMode, static_cast<uint8_t>(result));
        Frame f{kit::r8(kKind), static_cast<uint8_t>(result)};
        trace_.push_back(f);
        return f;
    }
    // Frames until `done` holds, at most `limit`; the count run.
    template <class Done>
    int frames_until(Done done, int limit = 200) {
        int n = 0;
        while (!done() && n < limit) {
            frame();
            n++;
        }
        return n;
    }
    // The menu's shown page, its sliding flag and the system menu's page number.
    uint32_t menu() const { return kit::r32(kMain); }
    static uint32_t data(uint32_t m) { return kit::r32(m + game::mem::widget::class_data); }
    static uint8_t shown(uint32_t m) { return kit::r8(data(m) + 0x20); }
    static bool sliding(uint32_t m) { return kit::r32(data(m) + 0x4C) != 0; }
    static uint8_t system_page(uint32_t m) { return kit::r8(kit::r32(kit::r32(data(m) + 0x0C) + game::mem::widget::class_data) + 0x18); }
    // The trace with repeated frames folded: each distinct run of (kind, mode) once.
    std::vector<std::pair<int, int>> runs() const {
        std::vector<std::pair<int, int>> out;
        for (const Frame& f : trace_)
            if (out.empty() || out.back() != std::pair<int, int>{f.kind, f.mode}) out.push_back({f.kind, f.mode});
        return out;
    }
    // Every picture white.
    uint32_t picture(uint16_t id) override {
        const auto it = sizes_.find(id);
        const auto [w, h] = it != sizes_.end() ? it->second : std::pair<uint16_t, uint16_t>{8, 8};
        const uint32_t item = image_item(2, w, h, gfxtest::plant_pixels(next_pixels_, w, h, kWhite));
        pictures_[item] = id;
        return item;
    }
    uint32_t model_ = 0, gfx_ = 0, dl_ = 0, next_pixels_ = kPixels;
    std::vector<Frame> trace_;
};

}  // namespace kittest::menuflow
