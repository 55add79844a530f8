// The reach maps under damaged line-ups: seventeen or eighteen combatants with random sides,
// flags, attack modes, weapons, sources, positions (NaN among them), facings and missing
// figures, remembered targets far past the list, a random focus slot and blocked cells (the
// world's actor table holds 17 words before the focus slot byte: an eighteenth combatant has
// no figure and the focus byte, 0, shares its word), through every rebuild,
// refresh, cycle, focus and switch. After each operation both maps hold: selected slots are
// candidates, the candidate count is the candidates', no more slots are selected than the
// limit (a rebuild's count is its selected slots exactly), the cursor order names slots of the
// map and the cursor stays within it, the focus is a slot of the map; the bytes round both
// maps are untouched.
#include <random>

#include "fuzz.h"
#include "targets_fixture.h"

namespace combattest {
namespace {

class ReachFuzzTest : public TargetsTest {
protected:
    float coordinate(std::mt19937& rng) {
        if (std::uniform_int_distribution<int>(0, 19)(rng) == 0) return std::nanf("");
        return std::uniform_real_distribution<float>(-3.0f, 23.0f)(rng);
    }
    void line_up(std::mt19937& rng, uint32_t slots) {
        auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
        sources_.clear();
        fallen_.clear();
        make_grid(20, 20);
        for (int i = 0; i < 30; i++) set_cell(static_cast<uint32_t>(pick(0, 19)), static_cast<uint32_t>(pick(0, 19)), 0x80);
        static constexpr uint16_t kBits[] = {0x0001, 0x0002, 0x0004, 0x0010, 0x0020, 0x0040, 0x0100, 0x0200};
        kit::w8(record_ + 0x01, 0);
        for (uint32_t i = 0; i < 18; i++) kit::w32(record_ + 0x52D0 + 4 * i, 0);
        for (uint32_t i = 0; i < slots; i++) {
            uint16_t flags = 0;
            for (uint16_t b : kBits)
                if (pick(0, 3) == 0) flags = static_cast<uint16_t>(flags | b);
            const uint32_t c = fighter_at(i, coordinate(rng), coordinate(rng), flags, static_cast<uint8_t>(pick(0, 6)),
                                          pick(-1, 12), i < 17 && pick(0, 3) != 0);
            kit::w8(c + 0x27, static_cast<uint8_t>(pick(0, 7)));
            kit::w32(c + 0x10, static_cast<uint32_t>(pick(-2, 21)));
            set_hp(c, static_cast<uint8_t>(pick(2, 10)), 10);
            if (pick(0, 7) == 0) fall(c);
            if (pick(0, 2) == 0) give_ai(c, static_cast<uint8_t>(pick(0, 255)));
            if (actor_of(c) != 0) face_actor(c, pick(0, 9) == 0 ? std::nanf("") : coordinate(rng) - 10.0f, coordinate(rng) - 10.0f);
            if (pick(0, 3) != 0)
                give_source(c, static_cast<uint32_t>(pick(0, 30)), static_cast<uint8_t>(pick(0, 12)),
                            static_cast<uint8_t>(pick(0, 4)), static_cast<uint8_t>(pick(0, 3)),
                            static_cast<uint8_t>(pick(0, 5)), pick(0, 1) != 0 ? 0x10 : 0);
        }
        kit::wf32(record_ + 0x18, coordinate(rng));
        kit::wf32(record_ + 0x1C, coordinate(rng));
        kit::w32(turn::kFocusSlot, 0);
        if (slots < 18) kit::w8(turn::kFocusSlot, static_cast<uint8_t>(pick(0, 3) == 0 ? pick(0, 20) : 255));
        kit::w8(turn::kCombatState, pick(0, 4) == 0 ? 25 : 0);
        wall_ = pick(0, 1) != 0;
        ground_set_ = pick(0, 1) != 0;
        charges_ = static_cast<uint32_t>(pick(0, 1));
        sky_modifier_ = pick(0, 3) == 0 ? 3u : 0u;
        potion_ok_ = static_cast<uint32_t>(pick(0, 1));
    }

    // Whether both maps hold their invariants; `rebuilt`: the last operation cleared and
    // rebuilt `map`, so its selected count is exact.
    ::testing::AssertionResult maps_hold(uint32_t map, bool rebuilt) const {
        for (uint32_t m : {record_ + turn::kWeaponReach, record_ + turn::kSpellReach}) {
            uint32_t candidates = 0, chosen = 0;
            for (uint32_t i = 0; i < kit::r8(record_ + 0x01); i++) {
                const bool candidate = kit::r32(m + 4 * i) != 0, selected = kit::r32(m + 0x48 + 4 * i) != 0;
                candidates += candidate ? 1 : 0;
                chosen += selected ? 1 : 0;
                if (selected && !candidate)
                    return ::testing::AssertionFailure() << "slot " << i << " selected, not a candidate";
            }
            const uint32_t count = kit::r8(m + 0xA3), limit = kit::r8(m + 0xA5), selected_count = kit::r8(m + 0xA4);
            if (count != candidates) return ::testing::AssertionFailure() << "count " << count << " of " << candidates;
            if (chosen > limit) return ::testing::AssertionFailure() << chosen << " selected, limit " << limit;
            if (chosen > selected_count) return ::testing::AssertionFailure() << chosen << " selected, counted " << selected_count;
            if (m == map && rebuilt && selected_count != chosen)
                return ::testing::AssertionFailure() << "a rebuild counted " << selected_count << " of " << chosen;
            if (kit::r8(m + 0xA6) >= 18) return ::testing::AssertionFailure() << "focus " << int(kit::r8(m + 0xA6));
            if (kit::r8(m + 0xA7) > count) return ::testing::AssertionFailure() << "cursor " << int(kit::r8(m + 0xA7));
            for (uint32_t p = 0; p < count; p++)
                if (kit::r8(m + 0x90 + p) >= 18) return ::testing::AssertionFailure() << "order names " << int(kit::r8(m + 0x90 + p));
        }
        for (uint32_t at = 0x4FB4; at < 0x4FC0; at++)
            if (kit::r8(record_ + at) != kGuard) return ::testing::AssertionFailure() << "record byte +0x" << std::hex << at;
        for (uint32_t at = 0x3C + 0x4E20; at < 0x3C + 0x4E28; at++)
            if (kit::r8(record_ + at) != grid_tail_[at - (0x3C + 0x4E20)])
                return ::testing::AssertionFailure() << "grid byte +0x" << std::hex << at;
        return ::testing::AssertionSuccess();
    }

    uint8_t grid_tail_[8] = {};
};

TEST_F(ReachFuzzTest, DamagedLineUpsThroughEveryOperation) {
    kit::Fuzz fuzz(0x86A11CE5u, 400);
    std::mt19937& rng = fuzz.rng;
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (int n = 0; n < fuzz.cases; n++) {
        SCOPED_TRACE(fuzz.at(n));
        const uint32_t slots = n % 2 == 0 ? 17 : 18;
        line_up(rng, slots);
        for (uint32_t i = 0; i < 8; i++) grid_tail_[i] = kit::r8(record_ + 0x3C + 0x4E20 + i);
        kit::call(game::InitReachMap, record_ + turn::kWeaponReach, 0);
        kit::call(game::InitReachMap, record_ + turn::kSpellReach, 1);
        for (int step = 0; step < 14; step++) {
            const uint32_t map = record_ + (pick(0, 1) != 0 ? turn::kSpellReach : turn::kWeaponReach);
            const uint32_t c = kit::r32(record_ + 0x52D0 + 4 * static_cast<uint32_t>(pick(0, static_cast<int>(slots) - 1)));
            kit::w32(record_ + 0x2C, pick(0, 5) == 0 ? 0 : c);
            const uint32_t slot = static_cast<uint32_t>(pick(-2, 24));
            const uint32_t by = static_cast<uint32_t>(pick(-3, 3));
            const int op = pick(0, 10);
            bool rebuilt = false;
            switch (op) {
            case 0: kit::call(game::ComputeCombatantReach, map, c); rebuilt = true; break;
            case 1: kit::call(game::RefreshAttackTargets, map, c); break;
            case 2: kit::call(game::RefreshAttackTargetsAndLook, map, c); break;
            case 3: kit::call(game::RefreshSpellTargets, map, c); rebuilt = true; break;
            case 4: kit::call(game::CycleTarget, map, by); break;
            case 5: kit::call(game::CycleTargetAndFocus, map, by); break;
            case 6: kit::call(game::CycleTargetAndLook, map, by); break;
            case 7: kit::call(game::CycleSpellTarget, map, by); break;
            case 8: kit::call(game::FocusTarget, map, slot); break;
            case 9: kit::call(game::SwitchTarget, map, slot); break;
            default: kit::call(game::OrderTargets, map, c); break;
            }
            ASSERT_TRUE(maps_hold(map, rebuilt)) << "operation " << op << " at step " << step;
        }
    }
}

}  // namespace
}  // namespace combattest
