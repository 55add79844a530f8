#pragma once
// Fixture for the message-box, pop-up and menu-window tests: the window kit's fixture plus
// recording doubles, written from their documented rules, for the message-box services whose
// bodies lie beside these functions and are not built here yet: the pop-up's closing step and
// close request, the box's image cache (16 pictures by id, a seventeenth stopping the game in
// its crash check), its layout and fill steps and the page backdrop.
#include <map>
#include <vector>

#include "game/hud/window_kit_fixture.h"
#include "crash/crash.h"
#include "screens/screens.h"

namespace kittest {

namespace S = game::screens;

// The services' console addresses, as the game has them.
inline constexpr uint32_t kCacheCreate = 0x800467D8, kCacheRelease = 0x800467F4, kCacheGet = 0x80046884;
inline constexpr uint32_t kBoxLayout = 0x80046B08, kBoxFill = 0x800472FC, kPageBackdrop = 0x80045394;

class ScreensTest : public WindowKitTest {
protected:
    void SetUp() override {
        WindowKitTest::SetUp();
        rec().at(kCacheCreate, "CacheCreate", 0, [this](uint8_t*, recomp_context*) {
            cache_.clear();
            return 0u;
        });
        rec().at(kCacheGet, "CacheGet", 1, [this](uint8_t* rdram, recomp_context* ctx) {
            return cached(rdram, ctx, static_cast<uint16_t>(kit::arg_u32(ctx, 0)));
        });
        rec().at(kCacheRelease, "CacheRelease", 0, [this](uint8_t*, recomp_context*) {
            for (const auto& [id, item] : cache_) released_by_cache_.push_back(item);
            cache_.clear();
            return 0u;
        });
        rec().at(kBoxLayout, "BoxLayout", 2);
        rec().at(kBoxFill, "BoxFill", 1, [](uint8_t*, recomp_context*) { return 0x4F11u; });
        rec().at(kPageBackdrop, "PageBackdrop", 6, [](uint8_t*, recomp_context*) {
            const uint32_t w = kit::call(game::ImageWidgetInit, new_widget(), 0).u32();
            kit::call(game::WidgetSetPosition, w, 0, 0);
            return w;
        });
        rec().clear();
        heap_start_ = heap_used();
    }

    // The cache's picture for an id: loaded on first use, the seventeenth id stops the game.
    uint32_t cached(uint8_t* rdram, recomp_context* ctx, uint16_t id) {
        const auto it = cache_.find(id);
        if (it != cache_.end()) return it->second;
        if (cache_.size() >= 16) game::Crash::ManualCrash(rdram, ctx);
        return cache_[id] = picture(id);
    }

    // A message box record listed in the game's window list, of a kind.
    uint32_t box(uint8_t kind) {
        const uint32_t b = kit::alloc(40, 8);
        kit::w32(b + 0x10, window_list_);
        kit::w8(b + 0x24, kind);
        return b;
    }
    static uint32_t parts(uint32_t b) { return kit::r32(kit::r32(b + 0x04) + game::mem::widget::class_data); }
    static uint32_t part(uint32_t b, uint32_t offset) { return kit::r32(parts(b) + offset); }

    std::map<uint16_t, uint32_t> cache_;
    std::vector<uint32_t> released_by_cache_;
};

}  // namespace kittest
