#pragma once
// Fixture for the party page and its children: the character screens' fixture plus the fading
// entries' class tables, the remove-after entry's table and a double of its finish that does
// what the finish does (the widget taken from its parent and destroyed, the inner entry
// destroyed, the entry ended), the status panel and the doll built by hand as their
// constructors lay them out, and doubles of the character rules they read.
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "character_screens_fixture.h"
#include "queues/queues.h"
#include "gfx/gfx.h"
#include "memory/memory.h"

namespace kittest {

inline constexpr uint32_t kStatusVtable = 0x800D0580, kDollVtable = 0x800D08A0, kRemoveVtable = 0x800D09E8;
inline constexpr uint32_t kTiming = 0x800E6590, kRemoveDuration = 0x800D09E0, kPanelFormat = 0x800D0570;
inline constexpr uint32_t kEmptyPictures = 0x800DEA70, kCombatRecord = 0x800E0BF0;

namespace pfn {
inline constexpr uint32_t status_update = 0x8003C368, status_render = 0x8003C3B4;
inline constexpr uint32_t remove_destroy = 0x8003F1DC, remove_step = 0x8003F2E8;
// Doubles.
inline constexpr uint32_t remove_finish = 0x8003F254, find_carried = 0x80074584, place_picture = 0x8003E7E0;
inline constexpr uint32_t get_hp = 0x8006E93C, get_max_hp = 0x8006E8D4;
}  // namespace pfn

class PartyPageTest : public CharacterScreensTest {
protected:
    void SetUp() override {
        CharacterScreensTest::SetUp();
        namespace Q = game::queues;
        const uint32_t byte_curve[4] = {0x800CCC08, 0x800CCD70, 0x800CCE0C, 0x800CCC88};
        for (uint32_t i = 0; i < 4; i++) kit::w32(game::mem::class_byte_curve + 8 * (i + 1) + 4, byte_curve[i]);
        const double pi = 3.14159265358979323846;
        const double curve[6] = {0.5, pi, 0.5, 0.5, 0.0, 1.0};
        for (uint32_t i = 0; i < 6; i++) kit::wf64(kTiming + 8 * i, curve[i]);
        plant_vtable(kRemoveVtable, {{1, pfn::remove_destroy}, {2, pfn::remove_step}});
        kit::wf32(kRemoveDuration, 1.0f);
        kit::write_string(kPanelFormat, "%d");
        plant_base_slots(kStatusVtable);
        plant_vtable(kStatusVtable, {{2, fn::group_kind}, {5, pfn::status_update}, {8, pfn::status_render}});
        plant_base_slots(kDollVtable);
        plant_vtable(kDollVtable, {{2, fn::group_kind}});
        for (uint32_t p = 0; p < 15; p++) kit::w32(kEmptyPictures + 4 * p, 900 + p);
        rec().at(pfn::remove_finish, "RemoveFinish", 1, [this](uint8_t*, recomp_context* ctx) {
            finish(kit::arg_u32(ctx, 0));
            return 0u;
        });
        rec().at(pfn::find_carried, "FindCarried", 3, [this](uint8_t*, recomp_context* ctx) {
            const auto it = carried_.find({kit::arg_u32(ctx, 0), kit::arg_u32(ctx, 1) & 0xFF, kit::arg_u32(ctx, 2) & 0xFF});
            return it != carried_.end() ? it->second : 0u;
        });
        rec().at(pfn::place_picture, "PlacePicture", 3, [](uint8_t*, recomp_context* ctx) {
            kit::call(game::WidgetSetPosition, kit::arg_u32(ctx, 2), 10 * kit::arg_u32(ctx, 1), 5);
            return 0u;
        });
        rec().at(pfn::get_hp, "GetHP", 1, [this](uint8_t*, recomp_context* ctx) { return hp_[kit::arg_u32(ctx, 0)]; });
        rec().at(pfn::get_max_hp, "GetMaxHP", 1, [this](uint8_t*, recomp_context* ctx) { return max_hp_[kit::arg_u32(ctx, 0)]; });
        rec().clear();
    }

    // What the finish does, in the fixture until the game's own lands.
    static void finish(uint32_t e) {
        const uint32_t w = kit::r32(e + 0x10);
        if (w != 0) {
            const uint32_t parent = kit::r32(w + game::mem::widget::parent);
            if (parent != 0) kit::call(kit::r32(kit::r32(parent + game::mem::widget::vtable) + 8 * 7 + 4), parent, w);
            destroy(w);
            kit::w32(e + 0x10, 0);
        }
        if (const uint32_t inner = kit::r32(e + 0x0C); inner != 0) {
            kit::call(kit::r32(kit::r32(inner + 0x08) + 8 + 4), inner, 3);
            kit::w32(e + 0x0C, 0);
        }
        kit::wf32(e, kit::rf32(e + 4));
    }

    static std::vector<uint32_t> children(uint32_t w) {
        std::vector<uint32_t> out;
        for (uint32_t c = kit::r32(w + game::mem::widget::first_child); c != 0; c = kit::r32(c + game::mem::widget::next)) out.push_back(c);
        return out;
    }
    static bool has_child(uint32_t w, uint32_t c) {
        for (uint32_t x : children(w))
            if (x == c) return true;
        return false;
    }
    static std::string text_of(uint32_t box) { return kit::read_string(kit::call(game::WidgetGetText, box).u32()); }

    // The status panel as its constructor lays it out: three labels, the gold label and the
    // 80-wide bar, the panel at x 100.
    uint32_t status_panel() {
        const uint32_t p = kit::call(game::WidgetGroupInit, new_widget(164)).u32();
        kit::w32(p + game::mem::widget::vtable, kStatusVtable);
        kit::call(game::InitTimedEffectList, p + 0x90, 7);
        kit::call(game::WidgetSetPosition, p, 100, 20);
        size_of(224, 80, 10);
        const uint32_t bar = kit::call(game::ImageWidgetInit, new_widget(), picture(224)).u32();
        kit::w32(p + 0x8C, bar);
        kit::call(game::WidgetSetPosition, bar, 150, 30);
        kit::call(game::WidgetAddChild, p, bar);
        const uint32_t fields[4] = {0x7C, 0x80, 0x84, 0x88};
        for (uint32_t f : fields) {
            const uint32_t l = text_box("0000000000");
            kit::w32(p + f, l);
            kit::call(game::WidgetAddChild, p, l);
        }
        return p;
    }
    uint32_t doll() {
        const uint32_t d = kit::call(game::WidgetGroupInit, new_widget(236)).u32();
        kit::w32(d + game::mem::widget::vtable, kDollVtable);
        kit::call(game::InitTimedEffectList, d + 0x7C, 30);
        for (uint32_t i = 0; i < 15; i++) {
            kit::w32(d + 0x90 + 4 * i, 0);
            kit::w16(d + 0xCC + 2 * i, 0);
        }
        return d;
    }
    static void update_status(uint32_t panel, int frames) {
        for (int i = 0; i < frames; i++) kit::call(game::func_8003C368, panel);
    }
    static void update_doll(uint32_t d, int frames) {
        for (int i = 0; i < frames; i++) kit::call(game::UpdateTimedEffects, d + 0x7C, 1);
    }

    std::map<uint32_t, uint32_t> hp_, max_hp_;
    std::map<std::tuple<uint32_t, uint32_t, uint32_t>, uint32_t> carried_;  // (list, kind, nth) -> item
};

}  // namespace kittest
