#pragma once
// Fixture for the code words and the name entry's buttons: the name-entry fixture plus a
// code-word block on the "cartridge", its texts scrambled by the game's own ScrambleText and
// restored by a text-table loader double, and doubles for what the words reach in other
// areas (flags, the leader's body, experience, the text pop-up, the sound).
#include <map>
#include <set>
#include <string>
#include <vector>

#include "game/hud/name_entry_fixture.h"
#include "text/text.h"

namespace kittest {

inline constexpr uint32_t kCodeTableRom = 0xB1FEE6C0, kCodeTableWord = 0x800DEAB0;
inline constexpr uint32_t kSwitchA = 0x800DA494, kSwitchB = 0x800DA490, kLeader = 0x800D8130, kLeaderBody = 0x800D8134;
inline constexpr uint32_t kPartyWord = 0x800D9684, kShownMember = 0x800DE9F0, kReportShown = 0x800DACA6;
inline constexpr uint32_t kLabelFormat = 0x800D0970, kReportFormat = 0x800D0978;
// The block values the loader double scrambles and restores with (the loader's own are its
// area's business).
inline constexpr uint8_t kBlockA = 0x31;
inline constexpr uint16_t kBlockB = 0x0457;

// The table's texts: 13 code words at the texts the pairs name, the rest not words. The name
// entry compares a name in title case: the first word is kept that way.
inline const std::vector<std::string> kCodeTexts = {"Swa", "SWB", "SWC", "FLAG", "FLAGB", "BODYA", "BODYB", "BODYC",
                                                    "XP", "GOLD", "SHOW", "Shown", "SHOWB", "ShownB", "NOTA",
                                                    "NOTB", "REPORT", "NOTC"};

class CodeWordTest : public NameEntryTest {
protected:
    void SetUp() override {
        NameEntryTest::SetUp();
        kit::plant_printf_tables();
        plant_table(kCodeTexts);
        rec().at(0x80083450, "LoadTextTable", 2, [this](uint8_t*, recomp_context* ctx) { return load(kit::arg_u32(ctx, 0)); });
        rec().at(0x800835C4, "FreeTextTable", 1);
        rec().at(0x8004E150, "PlaySoundEffect", 2);
        rec().at(0x80044C80, "FinishTextWidget", 12);
        rec().at(0x8001FD5C, "GetGameFlag", 1, [this](uint8_t*, recomp_context* ctx) {
            return flags_.count(kit::arg_u32(ctx, 0)) ? 1u : 0u;
        });
        rec().at(0x8001FDA8, "SetGameFlag", 2, [this](uint8_t*, recomp_context* ctx) {
            flags_.insert(kit::arg_u32(ctx, 0));
            return 0u;
        });
        rec().at(0x80014978, "ReleaseModel", 1);
        rec().at(0x800147E8, "ActorSetModel", 2);
        rec().at(0x80071528, "AddExperience", 2);
        rec().at(0x800717A4, "GetLevel", 1, [](uint8_t*, recomp_context*) { return 12345u; });
        rec().at(0x8006E93C, "GetHP", 1, [](uint8_t*, recomp_context*) { return 77u; });
        rec().at(0x8006E8D4, "GetMaxHP", 1, [](uint8_t*, recomp_context*) { return 1500u; });
        rec().at(0x8003159C, "UpdateChildPanels", 2);
        // The other area's effects: the flag, the third body, the gold gift and the second text.
        if (!own_actions_) plant_action_doubles();
        kit::write_string(kLabelFormat, "%d");
        kit::w32(kMainWindow, main_window());
        rec().clear();
    }
    void plant_action_doubles() {
        rec().at(0x8003ED48, "FlagB", 0, [](uint8_t*, recomp_context*) { return 1u; });
        rec().at(0x8003EE0C, "BodyC", 0, [](uint8_t*, recomp_context*) { return 1u; });
        rec().at(0x8003EFA4, "GoldGift", 0, [this](uint8_t*, recomp_context*) {
            if (flags_.count(0xE6E)) return 0u;
            flags_.insert(0xE6E);
            return 1u;
        });
        rec().at(0x8003F094, "ShowB", 0, [](uint8_t*, recomp_context*) { return 1u; });
    }

    // The block as the cartridge keeps it: a u16 count, then {u8 length, the scrambled bytes}.
    void plant_table(const std::vector<std::string>& texts) {
        std::vector<uint8_t> block{static_cast<uint8_t>(texts.size() >> 8), static_cast<uint8_t>(texts.size())};
        for (const std::string& t : texts) {
            const uint32_t scratch = kit::alloc_string(t);
            kit::call(game::ScrambleText, scratch, kBlockA, kBlockB, static_cast<uint32_t>(t.size()));
            block.push_back(static_cast<uint8_t>(t.size()));
            for (uint32_t i = 0; i < t.size(); i++) block.push_back(kit::r8(scratch + i));
        }
        cartridge_[kCodeTableRom] = block;
    }
    // The loader double: each entry copied out and restored by the game's UnscrambleText.
    uint32_t load(uint32_t rom) {
        const std::vector<uint8_t>& b = cartridge_.at(rom);
        const uint32_t count = static_cast<uint32_t>(b[0]) << 8 | b[1];
        const uint32_t array = kit::alloc(4 * count + 4, 8);
        size_t at = 2;
        for (uint32_t k = 0; k < count; k++) {
            const uint32_t n = b[at++];
            const uint32_t text = kit::alloc(n + 1, 8);
            for (uint32_t i = 0; i < n; i++) kit::w8(text + i, b[at++]);
            kit::call(game::UnscrambleText, text, kBlockA, kBlockB, n);
            kit::w32(array + 4 * k, text);
        }
        loaded_.push_back(array);
        return array;
    }
    uint32_t match(const std::string& typed) { return kit::call(game::MatchCodeWord, kit::alloc_string(typed)).u32(); }
    std::vector<uint32_t> sounds() {
        std::vector<uint32_t> out;
        for (const kit::Call& c : rec().calls_of("PlaySoundEffect")) out.push_back(c.args[1]);
        return out;
    }
    // A stand-in main window: record +0x40 whose +0x04 is the party page (offsets as the menu
    // screens lay them out), with nothing else in it.
    uint32_t main_window() {
        if (main_ == 0) {
            main_ = kit::alloc(0x80, 8);
            record_ = kit::alloc(0x10, 8);
            kit::w32(main_ + 0x40, record_);
        }
        return main_;
    }
    uint32_t main_ = 0, record_ = 0;
    bool own_actions_ = false;  // set before SetUp: the four actions run as themselves
    std::map<uint32_t, std::vector<uint8_t>> cartridge_;
    std::set<uint32_t> flags_;
    std::vector<uint32_t> loaded_;
};

}  // namespace kittest
