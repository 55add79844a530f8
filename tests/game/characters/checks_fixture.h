#pragma once
// Fixture for the skill checks, craft actions, rest and dialogue checks: the character
// fixture with caps of 255, success thresholds 0, 5, 10, ... 100 (level = margin / 5 + 1 from
// a margin of 0, 1 below it), party members in fixture memory (statistics with current = base
// = trained, skill levels), the game's text table with texts of their own, and a scripted
// d100 (a double in RollDice's place answering the queued rolls) when a test asks for one.
#include <deque>
#include <string>

#include "character_fixture.h"
#include "check_model.h"
#include "world/world.h"

namespace chartest {

inline constexpr uint32_t kRollDice = 0x800085E0;
inline constexpr uint32_t kTexts = 0x800DA0D8, kMessageBuffer = 0x800DA104;

class ChecksTest : public CharacterTest {
protected:
    void SetUp() override {
        CharacterTest::SetUp();
        set_all_caps(255);
        for (uint32_t i = 0; i < 21; i++) kit::w16(0x800DA348 + 2 * i, static_cast<uint16_t>(5 * i));
        texts_ = kit::alloc(4 * 0x200);
        kit::w32(kTexts, texts_);
        kit::plant_printf_tables();
        for (uint32_t n = 0; n < 4; n++) kit::w32(party_ + 4 * n, 0);
    }

    // The level of a margin under the planted thresholds.
    static uint32_t level(int32_t margin) { return margin < 0 ? 1 : std::min(21, margin / 5 + 1); }

    // A member: statistics Int, Wil, Dex, End, Str, Sta, level and skill levels by number.
    uint32_t member(uint32_t slot, const std::array<int32_t, 7>& stat, const std::map<uint32_t, int32_t>& skills = {}) {
        Stats v;
        for (uint32_t i = 0; i < 7; i++)
            v.trained[i] = v.persistent[i] = v.base[i] = v.current[i] = static_cast<uint8_t>(stat[i]);
        const uint32_t c = new_character(v), k = kit::alloc(game::mem::skill_record::size);
        for (auto [i, l] : skills) kit::w8(k + 0x18 + i, static_cast<uint8_t>(l));
        kit::w32(c + game::mem::character::skills, k);
        kit::w32(c + game::mem::character::name, kit::alloc_string("member" + std::to_string(slot)));
        kit::w16(c, static_cast<uint16_t>(0x200 + slot));
        if (slot < 4) kit::w32(party_ + 4 * slot, c);
        return c;
    }
    static int32_t stat_now(uint32_t c, uint32_t i) { return kit::r8(kit::r32(c + game::mem::character::stats) + game::mem::stats_record::current + i); }
    static uint32_t stamina(uint32_t c) { return static_cast<uint32_t>(stat_now(c, 5)); }

    // Text n of the table: "T<n> " and one %s / %d per value the action formats.
    uint32_t plant_text(uint32_t offset, const std::string& s) {
        const uint32_t t = kit::alloc_string(s);
        kit::w32(texts_ + offset, t);
        return t;
    }
    uint32_t text(uint32_t offset) const { return kit::r32(texts_ + offset); }
    static std::string buffer() { return kit::read_string(kMessageBuffer); }

    // The d100 answers these rolls in turn (the test fails when they run out).
    void script_rolls(std::initializer_list<int32_t> rolls) {
        if (!scripted_) {
            scripted_ = true;
            rec().at(kRollDice, "RollDice", 2, [this](uint8_t*, recomp_context* ctx) {
                EXPECT_EQ(kit::arg_u32(ctx, 0), 1u);
                EXPECT_EQ(kit::arg_u32(ctx, 1), 100u);
                if (rolls_.empty()) {
                    ADD_FAILURE() << "a roll nobody scripted";
                    return 100u;
                }
                const int32_t r = rolls_.front();
                rolls_.pop_front();
                return static_cast<uint32_t>(r);
            });
        }
        rolls_.insert(rolls_.end(), rolls);
    }
    size_t rolls_made() const { return rec_->calls_of("RollDice").size(); }

    uint32_t texts_ = 0;
    bool scripted_ = false;
    std::deque<int32_t> rolls_;
};

}  // namespace chartest
