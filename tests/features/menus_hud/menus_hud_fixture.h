#pragma once
// The combat HUD on console memory: a combat record with combatants and characters the test
// names (the cartridge's names are not here), a placeholder font behind recording doubles of
// the game's font routines, doubles of the combatant routines answering from tables, the
// settings folder in a scratch folder and a seeded tie-break generator.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "features/feature_test.h"
#include "front_end/front_end.h"
#include "menus_hud/menus_hud.h"
#include "recorder.h"

namespace mhtest {

namespace mh = morva::menus_hud;

inline constexpr uint32_t kFontWord = 0x800D968C, kRecordWord = 0x800E0BF0;
inline constexpr uint32_t kFont = 0x80300000;

inline bool g_turn_order = true;

class MenusHudTest : public ftest::FeatureTest {
protected:
    morva::MenusHudServices services_;  // the feature's services: the settings folder is set
    std::unique_ptr<kit::Recorder> rec;
    recomp_context ctx_{};
    uint32_t record = 0;
    // Per combatant index: its class, flags bit 1 and bit 6, dead.
    std::map<uint32_t, uint32_t> classes;  // combatant address -> class
    std::map<uint32_t, bool> dead, bit1, bit6;
    std::vector<uint32_t> flags_seen;  // the alternate flag at each class query
    std::map<char, int32_t> widths{{' ', 3}};
    int32_t default_width = 5;
    std::vector<uint32_t> combatants;
    uint32_t next_game_ = 0x80400000;

    // Zeroed records inside the game's own memory (the kit's fixture area lies above it).
    uint32_t game_alloc(uint32_t size) {
        const uint32_t a = next_game_;
        next_game_ += (size + 15u) & ~15u;
        for (uint32_t i = 0; i < size; i += 4) kit::w32(a + i, 0);
        return a;
    }
    uint32_t game_string(const std::string& s) {
        const uint32_t a = game_alloc(static_cast<uint32_t>(s.size()) + 1);
        kit::write_string(a, s);
        return a;
    }

    void SetUp() override {
        FeatureTest::SetUp();
        services_ = {};
        services_.settings = settings_;
        g_turn_order = true;
        services_.settings.turn_order_setting = [] { return g_turn_order; };
        morva::set_menus_hud_services(services_);
        mh::reset_menus_hud();
        morva::front_end::forget_text_advances();
        mh::seed_turn_tiebreak(1234);
        recomp::init_context(&ctx_);
        ctx_.gpr[reg::sp] = static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(kit::stack_top - 0x1000)));
        kit::w32(kFontWord, kFont);
        for (uint32_t i = 0; i < 0x40; i += 4) kit::w32(kFont + i, 0x01020304u * (i + 1));
        record = game_alloc(0x5400);
        kit::w32(kRecordWord, record);
        rec = std::make_unique<kit::Recorder>();
        rec->at(0x800AA5D4, "FontSelectSheet", 2, [](uint8_t*, recomp_context* ctx) {
            const uint32_t font = kit::arg_u32(ctx, 0);
            for (uint32_t i = 0x04; i < 0x24; i += 4) kit::w32(font + i, 0xA0A0A0A0u);
            return 1u;
        });
        rec->at(0x800AB308, "FontTextWidth", 3, [this](uint8_t*, recomp_context* ctx) {
            const char c = static_cast<char>(kit::r8(kit::arg_u32(ctx, 1)));
            const auto it = widths.find(c);
            return static_cast<uint32_t>(it == widths.end() ? default_width : it->second);
        });
        rec->at(0x8005F4D0, "CombatantSpeedClass", 1, [this](uint8_t*, recomp_context* ctx) {
            flags_seen.push_back(kit::r32(record + 0x34));
            return classes[kit::arg_u32(ctx, 0)];
        });
        rec->at(0x8005F024, "CombatantFlagBit1", 1, [this](uint8_t*, recomp_context* ctx) {
            const auto it = bit1.find(kit::arg_u32(ctx, 0));
            return it == bit1.end() || it->second ? 1u : 0u;
        });
        rec->at(0x8005F074, "CombatantFlagBit6", 1,
                [this](uint8_t*, recomp_context* ctx) { return bit6[kit::arg_u32(ctx, 0)] ? 1u : 0u; });
        rec->at(0x8006EA54, "IsDead", 1,
                [this](uint8_t*, recomp_context* ctx) { return dead[kit::arg_u32(ctx, 0)] ? 1u : 0u; });
    }
    void TearDown() override {
        rec.reset();
        mh::reset_menus_hud();
        morva::front_end::forget_text_advances();
        morva::set_menus_hud_services({});
        FeatureTest::TearDown();
    }

    uint8_t* rdram() { return kit::rdram(); }
    recomp_context* ctx() { return &ctx_; }

    // Adds a combatant with a character named `name` (nothing planted for an empty name).
    uint32_t add_combatant(const std::string& name, bool party, uint32_t cls = 1) {
        const uint32_t index = static_cast<uint32_t>(combatants.size());
        const uint32_t c = game_alloc(0x60), ch = game_alloc(0x20);
        kit::w32(c + 0x40, ch);
        if (!name.empty()) kit::w32(ch + 0x04, game_string(name));
        kit::w32(record + 0x52D0 + 4 * index, c);
        combatants.push_back(c);
        classes[c] = cls;
        kit::w8(record + 0x01, static_cast<uint8_t>(combatants.size()));
        if (party) kit::w8(record + 0x03, static_cast<uint8_t>(kit::r8(record + 0x03) + 1));
        return c;
    }

    // Shows a message as the game does at ShowCombatMessage's entry.
    void show(const std::string& text, uint8_t turn = 0) {
        kit::w8(record + 0x31, turn);
        const uint32_t t = game_string(text);
        recomp::set_gpr32(&ctx_, reg::a0, record);
        recomp::set_gpr32(&ctx_, reg::a1, t);
        game::morva_battle_log(rdram(), &ctx_);
    }

    std::string log_file() const {
        std::ifstream in(dir_.path() / "combat-log.txt");
        if (!in) return "<none>";
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // The stored lines as text, runs joined.
    std::vector<std::string> line_texts() const {
        std::vector<std::string> out;
        for (const auto& line : mh::battle_log_lines()) {
            std::string t;
            for (const auto& r : line) t += r.text;
            out.push_back(t);
        }
        return out;
    }
};

}  // namespace mhtest
