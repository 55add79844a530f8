// Every check, wrapper and dialogue check against the host model over 10,000 seeded parties:
// the same results and the same Stamina left, with the game's own generator and dice.
#include <random>

#include "checks_fixture.h"

namespace chartest {
namespace {

// Keeps the model and the game's memory in step: plant() copies a party into both the statistics
// and the skill records, and the test then runs each check on both sides.
class ChecksDifferentialTest : public ChecksTest {
protected:
    // Game memory made from the model's party: members at fixed records, rewritten each case.
    void plant(const checkmodel::Model& model) {
        for (uint32_t n = 0; n < 4; n++) {
            if (!model.m[n].present) {
                // A null pointer marks the slot as empty for the game.
                kit::w32(party_ + 4 * n, 0);
                continue;
            }
            // A record is allocated the first time its slot is filled and reused afterwards, so
            // all its statistics and skill levels are rewritten below, including Stamina spent by
            // the previous party.
            if (records_[n] == 0) records_[n] = member(n, {});
            const uint32_t c = records_[n], s = kit::r32(c + game::mem::character::stats), k = kit::r32(c + game::mem::character::skills);
            for (uint32_t i = 0; i < 7; i++) {
                const uint8_t v = static_cast<uint8_t>(model.m[n].stat[i]);
                kit::w8(s + game::mem::stats_record::trained + i, v);
                kit::w8(s + game::mem::stats_record::persistent + i, v);
                kit::w8(s + game::mem::stats_record::base + i, v);
                kit::w8(s + game::mem::stats_record::current + i, v);
            }
            for (uint32_t j = 0; j < 12; j++) kit::w8(k + 0x18 + j, static_cast<uint8_t>(model.m[n].skill[j]));
            kit::w32(party_ + 4 * n, c);
        }
    }
    std::array<uint32_t, 4> records_{};
};

TEST_F(ChecksDifferentialTest, SeededPartiesAgreeWithTheModel) {
    const uint32_t seed = 0x68u;
    std::mt19937 gen(seed);
    std::printf("seed %u, 10000 parties\n", seed);
    checkmodel::Model model;
    // Must equal the thresholds that ChecksTest::SetUp plants in game memory, or the levels would
    // differ.
    for (uint32_t i = 0; i < 21; i++) model.thresholds[i] = static_cast<uint16_t>(5 * i);
    // The standard fixes the output of mt19937 but not that of the distribution, so the same seed
    // can give other parties with another standard library.
    const auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(gen); };
    for (int run = 0; run < 10000; run++) {
        for (auto& m : model.m) {
            m.present = pick(0, 4) != 0;
            for (auto& v : m.stat) v = pick(0, 3) == 0 ? pick(0, 127) : pick(0, 25);
            // Makes members who are present but dead, which party_sums must leave out and best_in
            // must not.
            if (pick(0, 5) == 0) m.stat[checkmodel::End] = m.stat[checkmodel::Sta] = m.stat[checkmodel::Lvl] = 0;
            for (auto& l : m.skill) l = pick(0, 3) == 0 ? 0 : pick(0, 15);
        }
        if (run % 500 == 0) for (auto& m : model.m) m.present = false;  // four empty slots now and then
        model.set_bases();
        plant(model);
        model.state = static_cast<uint32_t>(gen());
        // Both generators start from the same state, so every roll can be matched.
        kit::w32(0x800D8088, model.state);
        // Empty slots are skipped because their record may be 0 or left from an earlier party.
        const auto stamina_agrees = [&](const char* what) {
            for (uint32_t n = 0; n < 4; n++)
                if (model.m[n].present) {
                    ASSERT_EQ(stamina(records_[n]), static_cast<uint32_t>(model.m[n].stat[checkmodel::Sta]))
                        << what << ", party " << run << ", slot " << n;
                }
        };
        for (const auto& c : checkmodel::kChecks) {
            uint32_t slot = static_cast<uint32_t>(pick(0, 3));
            if (c.address == 0x800782BC) {  // needs a member in the slot
                // Moves to the next filled slot, wrapping after 3. Four steps without a hit mean
                // an empty party, and the check is left out on both sides.
                uint32_t k = 0;
                while (k < 4 && !model.m[slot].present) slot = (slot + 1) % 4, k++;
                if (k == 4) continue;
            }
            const uint32_t expected = model.check(c.address, slot);
            // Only the low byte of the game's result is compared. Stamina and generator state
            // carry over to the next check.
            ASSERT_EQ(kit::call(c.address, party_, c.member ? slot : 0u).u32() & 0xFF, expected)
                << std::hex << c.address << std::dec << ", party " << run << ", slot " << slot;
            stamina_agrees("check");
        }
        // Includes 0, which the two wrappers treat differently when nobody is able.
        const uint32_t required = static_cast<uint32_t>(pick(0, 6));
        ASSERT_EQ(kit::call(game::MechanicCheckAtLeast, party_, required).u32(), model.mechanic_at_least(required)) << run;
        ASSERT_EQ(kit::call(game::ThiefCheckAtLeast, party_, required).u32(), model.thief_at_least(required)) << run;
        stamina_agrees("wrapper");
        // Goes past the named skills: 7 and 12 must give 0.
        for (uint32_t skill = 0; skill < 13; skill++) {
            const uint32_t got = kit::call(game::func_80078E88, party_, skill).u32();
            const uint32_t expected = model.dialogue(skill);
            ASSERT_EQ(got, expected) << "skill " << skill << ", party " << run;
        }
        // The dialogue checks charge nothing, so Stamina must be as the wrappers left it.
        stamina_agrees("dialogue");
        // Equal states show that both sides made the same number of rolls, even where an extra
        // roll would not have changed a result.
        ASSERT_EQ(kit::r32(0x800D8088), model.state) << run;
    }
}

}  // namespace
}  // namespace chartest
