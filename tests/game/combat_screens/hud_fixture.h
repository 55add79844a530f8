#pragma once
// Fixture for the combat HUD: the widget fixture's console memory, heap and widget classes,
// plus the HUD's own classes planted where the game keeps their tables, the timed-effect
// classes, the deferred free queue, a party of up to 4, a combat record with 12 foe ids,
// 64 actor records for the radar, and recording doubles for what the HUD calls of areas not
// built here. Doubles that the HUD's behaviour depends on do what their owners describe:
//   LoadBundleImage      a fresh image item per call, sized by picture id (kept in pictures_)
//   GetIdImage           picture 1000 + the id's low byte
//   ReleaseImageAt6C     queues the widget's picture on the free queue (kind 4)
//   ScaleRgba            each byte times the scale, truncated
//   GetHP, GetMaxHP      from hp_ by character
//   the backdrop of a text frame   a plain widget added to the frame
//   DrawTintedRect, DrawImageRegion, BeginImageDrawing   advance the display list by 8
#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "game/widgets/widget_fixture.h"
#include "combat_screens/combat_screens.h"
#include "events/events.h"
#include "heap/heap.h"
#include "libs/math/math.h"
#include "objects/objects.h"
#include "hooks/hooks.h"
#include "queues/queues.h"
#include "game/combat_screens/hud_world.h"

namespace hudtest {

using widgettest::kGfx;

using namespace hudworld;
// Doubles of the panel's update and render (its class table names them).
inline constexpr uint32_t kPanelUpdate = 0x80F10050, kPanelRender = 0x80F10080;
// Entry and slot fields.
inline constexpr uint32_t kPortrait = 0x00, kOverlay = 0x04, kId = 0x08, kIndex = 0x0A, kState = 0x0B,
                          kPartySide = 0x0C, kSlot = 0x10, kBeaten = 0x14;
inline constexpr uint32_t kFrame = 0x00, kBoxX = 0x04, kBoxY = 0x06, kBoxW = 0x08, kBoxH = 0x0A, kFree = 0x0C,
                          kSide = 0x10, kReserved = 0x14;

// The size of the image item LoadBundleImage gives for a picture id.
inline std::pair<uint16_t, uint16_t> picture_size(uint32_t id) {
    switch (id) {
        case 454: return {27, 27};
        case 455: return {13, 12};
        case 365: return {30, 30};
        case 27: return {64, 48};
        case 223: return {56, 56};
        default: return {24, 26};
    }
}

class HudTest : public widgettest::WidgetTest {
public:
    using TintedRect = widgettest::WidgetTest::TintedRect;

protected:
    void SetUp() override {
        WidgetTest::SetUp();
        doubles_.replace(game::sinf, host_sin);
        plant_hud_tables();
        plant_effect_classes();
        plant_data();
        kit::call(game::InitFreeQueue, kFreeQueue);
        const uint32_t windows = kit::alloc(8);
        kit::w32(kWindowList, windows);
        kit::w32(kEntityTable, kit::alloc(16));
        record_ = kit::alloc(0x5450);
        kit::w32(kRecord, record_);
        foe_ids_ = kit::alloc(24);
        kit::w32(record_ + 0x28, foe_ids_);
        party_ = kit::alloc(0x28);
        kit::w32(kParty, party_);
        actors_ = kit::alloc(64 * kActorBytes);
        kit::w32(kActorRecords, actors_);
        kit::w16(kActorCount, 0);
        kit::w16(kLeader, 0);
        kit::w8(kGameMode, 2);
        kit::wf32(kWidgetScale, 1.0f);
        doubles();
    }

    static void host_sin(uint8_t*, recomp_context* ctx) {
        recomp::set_fpr_float(ctx, 0, std::sin(recomp::fpr_float(ctx, 12)));
    }

    void plant_hud_tables() {
        hudworld::plant_hud_classes(kPanelUpdate, kPanelRender);
        rec().at(kPanelUpdate, "PanelUpdate", 1);
        rec().at(kPanelRender, "PanelRender", 6, [](uint8_t*, recomp_context* ctx) { return kit::arg_u32(ctx, 1) + 8; });
    }
    static void plant_effect_classes() { hudworld::plant_effect_classes(); }
    static void plant_data() { hudworld::plant_hud_data(); }

    void doubles() {
        rec().at(widgettest::kLoadBundleImage, "LoadBundleImage", 1, [this](uint8_t*, recomp_context* ctx) {
            const uint32_t id = kit::arg_u32(ctx, 0);
            const auto [w, h] = picture_size(id);
            const uint32_t item = image_item(picture_format(), w, h, pixel_source(id, w, h));
            pictures_[item] = id;
            return item;
        });
        rec().at(kGetIdImage, "GetIdImage", 2,
                 [](uint8_t*, recomp_context* ctx) { return 1000u + (kit::arg_u32(ctx, 1) & 0xFFu); });
        rec().at(kReleaseImage, "ReleaseImageAt6C", 1, [](uint8_t* rdram, recomp_context* ctx) {
            const uint32_t w = kit::arg_u32(ctx, 0);
            if (w != 0 && kit::r32(w + 0x6C) != 0) game::abi::call(game::QueueFree, rdram, ctx, kFreeQueue, w + 0x6C, 4, 0);
            return 0u;
        });
        rec().at(kScaleRgba, "ScaleRgba", 3, [](uint8_t*, recomp_context* ctx) {
            const uint32_t in = kit::arg_u32(ctx, 0), out = kit::arg_u32(ctx, 1);
            const float scale = widgettest::as_float(kit::arg_u32(ctx, 2));
            for (uint32_t i = 0; i < 4; i++)
                kit::w8(out + i, static_cast<uint8_t>(static_cast<int32_t>(static_cast<float>(kit::r8(in + i)) * scale)));
            return 0u;
        });
        rec().at(kHasBit4, "HasBit4AndReady", 1,
                 [this](uint8_t*, recomp_context* ctx) { return ready_.count(kit::arg_u32(ctx, 0)) ? 1u : 0u; });
        rec().at(kBackdrop, "FrameBackdrop", 6, [](uint8_t* rdram, recomp_context* ctx) {
            const uint32_t parent = kit::arg_u32(ctx, 0);
            const uint32_t w = game::abi::call(game::operator_new, rdram, ctx, 0x7C);
            game::abi::call(game::WidgetInit, rdram, ctx, w);
            game::abi::call(game::WidgetAddChild, rdram, ctx, parent, w);
            return w;
        });
        rec().at(kGetHP, "GetHP", 1, [this](uint8_t*, recomp_context* ctx) { return hp_[kit::arg_u32(ctx, 0)].first; });
        rec().at(kGetMaxHP, "GetMaxHP", 1,
                 [this](uint8_t*, recomp_context* ctx) { return hp_[kit::arg_u32(ctx, 0)].second; });
        rec().at(kScreenWidth, "GetScreenWidth", 0, [](uint8_t*, recomp_context*) { return 320u; });
        rec().at(kScreenHeight, "GetScreenHeight", 0, [](uint8_t*, recomp_context*) { return 240u; });
        if (record_drawing_) {
            record_draws();
            record_rects();
            rec().at(kBeginImage, "BeginImageDrawing", 4, [](uint8_t*, recomp_context* ctx) { return kit::arg_u32(ctx, 0) + 8; });
        }
        record_image_release();
    }
    // Where an image item's pixels are: none for the logic tests (the picture test plants them).
    virtual uint32_t pixel_source(uint32_t, uint16_t, uint16_t) { return 0; }
    virtual uint16_t picture_format() { return 0; }

    // A party of `n` members (ids 0x201..), its characters with full hit points.
    void make_party(uint32_t n) {
        for (uint32_t i = 0; i < 4; i++) kit::w32(party_ + 4 * i, 0);
        for (uint32_t i = 0; i < n; i++) {
            const uint32_t ch = character(static_cast<uint16_t>(0x201 + i));
            members_[i] = ch;
            kit::w32(party_ + 4 * i, ch);
        }
        kit::w8(party_ + 0x24, static_cast<uint8_t>(n));
    }
    // `n` foes with ids 0x231.. (the rest of the 12 ids 0).
    void make_foes(uint32_t n) {
        for (uint32_t i = 0; i < 12; i++) kit::w16(foe_ids_ + 2 * i, i < n ? static_cast<uint16_t>(0x231 + i) : 0);
    }
    uint32_t character(uint16_t id) {
        const uint32_t ch = kit::alloc(0x48);
        kit::w16(ch, id);
        hp_[ch] = {30, 30};
        return ch;
    }
    // Combatant `index` for a character, with its actor word.
    uint32_t combatant(uint8_t index, uint32_t ch) {
        const uint32_t c = kit::alloc(0x90);
        kit::w8(c + 0x20, index);
        kit::w32(c + 0x40, ch);
        kit::w32(record_ + 0x52D0 + 4 * index, c);
        if (kit::r8(record_ + 1) <= index) kit::w8(record_ + 1, static_cast<uint8_t>(index + 1));
        return c;
    }

    void open() { kit::call(game::CombatHudOpen); }
    void close() { kit::call(game::CombatHudClose); }
    uint32_t frame(uint32_t frames, uint32_t gfx = kGfx) { return kit::call(game::CombatHudFrame, gfx, frames).u32(); }
    // Drains the free queue as the frame loop would.
    static void drain() {
        for (int i = 0; i < 4; i++) kit::call(game::func_800CC1B4, kFreeQueue);
    }
    void enter(uint16_t id, uint8_t index, bool foe) { kit::call(game::CombatHudEnter, id, index, foe ? 1 : 0); }

    static uint32_t roster() { return kit::r8(kRosterSize); }
    static uint32_t entry(uint32_t i) { return kit::r32(kEntries) + 24 * i; }
    static uint32_t slot(uint32_t i) { return kit::r32(kSlots) + 24 * i; }
    static uint8_t state(uint32_t i) { return kit::r8(entry(i) + kState); }
    static uint8_t slot_of(uint32_t i) { return kit::r8(entry(i) + kSlot); }
    static uint32_t portrait(uint32_t i) { return kit::r32(entry(i) + kPortrait); }
    static uint32_t frame_widget(uint32_t s) { return kit::r32(slot(s) + kFrame); }
    // A widget's place and size: x, y, width, height.
    struct Box {
        int32_t x, y, w, h;
        bool operator==(const Box&) const = default;
        friend std::ostream& operator<<(std::ostream& o, const Box& b) {
            return o << "(" << b.x << ", " << b.y << ") " << b.w << " x " << b.h;
        }
    };
    static Box box_of_widget(uint32_t w) {
        return {kit::rs16(w + 0x60), kit::rs16(w + 0x62), kit::r16(w + 0x74), kit::r16(w + 0x72)};
    }
    static Box content_box(uint32_t s) {
        return {kit::rs16(slot(s) + kBoxX), kit::rs16(slot(s) + kBoxY), kit::r16(slot(s) + kBoxW),
                kit::r16(slot(s) + kBoxH)};
    }
    static std::array<uint8_t, 4> colour_of(uint32_t w) {
        return {kit::r8(w + 0x58), kit::r8(w + 0x59), kit::r8(w + 0x5A), kit::r8(w + 0x5B)};
    }
    // Runs frames until every animation is over.
    void settle(uint32_t frames = 70) {
        for (uint32_t i = 0; i < frames; i++) frame(1);
    }

    bool record_drawing_ = true;
    uint32_t record_ = 0, foe_ids_ = 0, party_ = 0, actors_ = 0;
    uint32_t members_[4] = {};
    std::map<uint32_t, std::pair<uint32_t, uint32_t>> hp_;  // character -> (hp, most)
    std::map<uint32_t, uint32_t> pictures_;                 // image item -> picture id
    std::map<uint32_t, bool> ready_;                        // records HasBit4AndReady answers 1 for
};

}  // namespace hudtest
