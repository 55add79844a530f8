#pragma once
// Fixture for the end credits: the window kit's fixture with the credits' virtual table, a
// credit text of 133 planted texts grouped by a planted section-end table, the hold constant
// and volume scales planted, the world's music on, and doubles for the text table, the sound
// calls, the music item, the sky reset and the sound sources.
#include <string>
#include <vector>

#include "hud/hud.h"
#include "game/hud/window_kit_fixture.h"

namespace kittest {

inline constexpr uint32_t kCreditsVtable = 0x800CF0C0, kEndTable = 0x800CF060;
inline constexpr uint32_t kStepsF = 0x800D8094, kClosingWanted = 0x800D9584, kClosingShown = 0x800DE9B0;
inline constexpr uint32_t kMusicOn = 0x800D9098, kWorldSlot = 0x800D90A0, kWorldId = 0x800D909C;
inline constexpr uint32_t kWorldVolume = 0x800DA0E4, kWorldOther = 0x800DA0E0;
inline constexpr uint32_t kMusicScale = 0x800CF084, kRestoreScale = 0x800CF08C, kHold = 0x800CF094;
inline constexpr uint32_t kPartyActor = 0x800D8130;
// Sections: 0-3, a heading alone (4), 5-9, then 10-28 (the first that scrolls), and on.
inline const std::vector<uint8_t> kEnds = {0, 4, 5, 10, 29, 40, 60, 80, 100, 120, 132};

class CreditsTest : public WindowKitTest {
protected:
    void SetUp() override {
        WindowKitTest::SetUp();
        plant_base_slots(kCreditsVtable);
        plant_vtable(kCreditsVtable, {{1, 0x8002C5A0}, {2, 0x8002CE04}, {5, 0x8002C6D8}, {8, 0x8002C6A0}});
        plant_ends(kEnds);
        kit::wf32(kHold, 30.0f);
        kit::wf32(kMusicScale, 2.0f);
        kit::wf32(kRestoreScale, 3.0f);
        kit::wf32(kWorldVolume, 50.0f);
        kit::wf32(kWorldOther, 7.0f);
        kit::wf32(kStepsF, 1.0f);
        kit::w32(kMusicOn, 1);
        kit::w8(kWorldSlot, 3);
        kit::w32(kWorldId, 0x77);
        texts_ = kit::alloc(4 * 133, 8);
        // The texts in console memory, where the text boxes take their texts from.
        for (uint32_t i = 0; i < 133; i++) {
            const std::string t = "t" + std::to_string(i);
            const uint32_t a = kit::call(game::operator_new, static_cast<uint32_t>(t.size()) + 1).u32();
            kit::write_string(a, t);
            kit::w32(texts_ + 4 * i, a);
        }
        rec().at(0x80083450, "LoadTextTable", 2, [this](uint8_t*, recomp_context*) { return texts_; });
        rec().at(0x800835C4, "FreeTextTable", 1);
        rec().at(0x80090898, "SetSoundVolume", 3);
        rec().at(0x800907A4, "DcmAddSound", 8, [](uint8_t*, recomp_context* ctx) {
            kit::w8(kit::arg_u32(ctx, 0), 5);
            kit::w32(kit::arg_u32(ctx, 1), 0x1234);
            return 1u;
        });
        rec().at(0x80090B18, "StopSoundSlot", 2);
        item_ = kit::alloc(16, 8);
        kit::w32(item_ + 8, 0x80300000);
        rec().at(0x8009D914, "LoadBundleItemPlain", 1, [this](uint8_t*, recomp_context*) { return item_; });
        rec().at(0x8009D46C, "ReleaseItemGroup", 1);
        rec().at(0x8001DFE4, "ResetSky", 0);
        rec().at(0x8004ECA0, "UpdateSoundSources", 3);
        heap_start_ = heap_used();
    }
    static void plant_ends(const std::vector<uint8_t>& ends) {
        for (uint32_t k = 0; k < 33; k++) kit::w8(kEndTable + k, k < ends.size() ? ends[k] : 0);
    }
    static uint32_t make() {
        return kit::call(game::CreditsScreenInit, kit::call(game::operator_new, 160).u32()).u32();
    }
    static std::vector<uint32_t> sections(uint32_t s) {
        std::vector<uint32_t> out;
        for (uint32_t c = kit::r32(s + game::mem::widget::first_child); c != 0; c = kit::r32(c + game::mem::widget::next)) out.push_back(c);
        return out;
    }
    static uint8_t state(uint32_t s) { return kit::r8(s + 0x7C); }
    static uint32_t current(uint32_t s) { return kit::r32(s + 0x80); }
    static int bottom(uint32_t section) { return kit::rs16(section + game::mem::widget::y) + kit::r16(section + 0x5E); }
    static void update(uint32_t s) { kit::call(game::func_8002C6D8, s); }
    uint32_t texts_ = 0, item_ = 0;
};

}  // namespace kittest
