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
#include <array>
#include <cmath>
#include <random>

#include "fuzz.h"
#include "libs/math/math.h"
#include "recomp/float_conv.h"
#include "targets_fixture.h"

namespace combattest {
namespace {

// Stand-ins doing what the grid, cell, vector and flag routines do, put in their places so
// that every reach test calls them instead of working their answers out in place.
uint32_t word(recomp_context* ctx, int i) { return kit::arg_u32(ctx, i); }
void answer(recomp_context* ctx, uint32_t v) { recomp::set_gpr32(ctx, reg::v0, v); }
void off_grid_called(uint8_t*, recomp_context* ctx) {
    const uint32_t grid = word(ctx, 0), size = word(ctx, 3) & 0xFFu;
    const int32_t x = static_cast<int8_t>(word(ctx, 1)), y = static_cast<int8_t>(word(ctx, 2));
    const int32_t lx = x + static_cast<int32_t>(size) - 1, ly = y + static_cast<int32_t>(size) - 1;
    const bool off = size != 0 && (x < 0 || y < 0 || lx > 127 || ly > 127 || lx >= kit::r8(grid + game::mem::combat_grid::width) ||
                                   ly >= kit::r8(grid + game::mem::combat_grid::height));
    answer(ctx, off ? 1 : 0);
}
uint32_t cell_of(float v, uint32_t doubles) {
    const double d = v;
    if (d > 0.0) return static_cast<uint8_t>(recomp::trunc_w_d(d + kit::rf64(doubles)));
    return static_cast<uint8_t>(0u - static_cast<uint32_t>(recomp::trunc_w_d(kit::rf64(doubles + 8) - d)));
}
void cell_x_called(uint8_t*, recomp_context* ctx) { answer(ctx, cell_of(kit::rf32(word(ctx, 0) + game::mem::combatant::x), game::mem::round_x)); }
void cell_y_called(uint8_t*, recomp_context* ctx) { answer(ctx, cell_of(kit::rf32(word(ctx, 0) + game::mem::combatant::y), game::mem::round_y)); }
// Vec2RoundCell: x's byte written before y is read, v0 left as its y call leaves it.
void cells_called(uint8_t*, recomp_context* ctx) {
    kit::w8(word(ctx, 1), static_cast<uint8_t>(cell_of(kit::rf32(word(ctx, 0) + game::mem::combatant::x), game::mem::round_x)));
    const uint32_t y = cell_of(kit::rf32(word(ctx, 0) + game::mem::combatant::y), game::mem::round_y);
    kit::w8(word(ctx, 2), static_cast<uint8_t>(y));
    answer(ctx, y);
}
void set2_called(uint8_t*, recomp_context* ctx) {
    kit::w32(word(ctx, 0), word(ctx, 1));
    kit::w32(word(ctx, 0) + 4, word(ctx, 2));
    answer(ctx, word(ctx, 2));
}
template <uint32_t N>
void sub_called(uint8_t*, recomp_context* ctx) {
    for (uint32_t i = 0; i < N; i++) kit::wf32(word(ctx, 0) + 4 * i, kit::rf32(word(ctx, 1) + 4 * i) - kit::rf32(word(ctx, 2) + 4 * i));
}
void bit6_called(uint8_t*, recomp_context* ctx) { answer(ctx, (kit::r16(word(ctx, 0) + game::mem::combatant::flags) >> 6) & 1u); }
void help_called(uint8_t*, recomp_context* ctx) { answer(ctx, (kit::r16(word(ctx, 0) + game::mem::combatant::flags) & 0x300u) != 0 ? 1 : 0); }
void sqrt_called(uint8_t*, recomp_context* ctx) { recomp::set_fpr_float(ctx, 0, std::sqrt(recomp::fpr_float(ctx, 12))); }
void squared_called(uint8_t*, recomp_context* ctx) {
    const int32_t dx = static_cast<int32_t>(word(ctx, 0) & 0xFFu) - static_cast<int32_t>(word(ctx, 2) & 0xFFu);
    const int32_t dy = static_cast<int32_t>(word(ctx, 1) & 0xFFu) - static_cast<int32_t>(word(ctx, 3) & 0xFFu);
    answer(ctx, static_cast<uint32_t>(dx * dx + dy * dy) & 0xFFFFu);
}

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

// The reach tests answer their small callees in place while those run as built: on damaged
// line-ups, with a figure moved off its cell now and then (along x, y or both) and the grid
// lines' conversion threshold changed now and then, both maps, the enemy and reach tests, the
// distance and random grid lines leave the same bytes, results, f0 and ray casts as with every
// one of those callees (sqrtf among them) called.
TEST_F(ReachFuzzTest, InPlaceAnswersAgreeWithTheCalls) {
    kit::Fuzz fuzz(0x5EC0A11Du, 150);
    std::mt19937& rng = fuzz.rng;
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (int n = 0; n < fuzz.cases; n++) {
        SCOPED_TRACE(fuzz.at(n));
        const uint32_t slots = n % 2 == 0 ? 17 : 18;
        line_up(rng, slots);
        // Heights on the ground, some of them walls, and figures thick enough to stand in a
        // line of fire.
        for (int i = 0; i < 160; i++)
            set_cell(static_cast<uint32_t>(pick(0, 19)), static_cast<uint32_t>(pick(0, 19)),
                     static_cast<uint8_t>((pick(0, 5) == 0 ? 0x80 : 0) | pick(0, 3)));
        for (uint32_t i = 0; i < slots; i++) {
            const uint32_t actor = actor_of(kit::r32(record_ + 0x52D0 + 4 * i));
            if (actor != 0) kit::wf32(actor + game::mem::actor::height, std::uniform_real_distribution<float>(0.0f, 3.0f)(rng));
        }
        // Now and then a threshold of the grid lines' conversion that the stepped values pass
        // (near one end of a line or in its middle), that sends them out of range, or that no
        // value compares with (NaN).
        for (uint32_t at : {0x800D2BB4u, 0x800D2BB8u}) {
            static const float kThresholds[] = {2147483648.0f, 2147483648.0f, 3.0f, 10.0f, -3e9f, std::nanf("")};
            kit::wf32(at, kThresholds[pick(0, 5)]);
        }
        kit::call(game::InitReachMap, record_ + turn::kWeaponReach, 0);
        kit::call(game::InitReachMap, record_ + turn::kSpellReach, 1);
        const auto fighter = [&](int i) { return kit::r32(record_ + 0x52D0 + 4 * static_cast<uint32_t>(i)); };
        const uint32_t c = fighter(pick(0, static_cast<int>(slots) - 1)), o = fighter(pick(0, static_cast<int>(slots) - 1));
        const uint32_t moved = fighter(pick(0, static_cast<int>(slots) - 1));
        if (pick(0, 2) == 0 && actor_of(moved) != 0) kit::wf32(actor_of(moved) + 0x68, coordinate(rng));
        if (pick(0, 2) == 0 && actor_of(moved) != 0) kit::wf32(actor_of(moved) + 0x70, coordinate(rng));
        kit::w32(record_ + 0x2C, c);
        std::vector<uint32_t> lines;
        for (int i = 0; i < 6; i++) lines.push_back(static_cast<uint32_t>(pick(-2, 21)));
        const float radius = static_cast<float>(pick(0, 12)), cx = coordinate(rng), cy = coordinate(rng);
        const uint32_t top = kit::alloc(8);
        const std::vector<uint8_t> before = kit::read_bytes(kit::fixture_base, top - kit::fixture_base);

        struct Run {
            std::vector<uint64_t> results;
            std::vector<uint8_t> bytes;
            std::vector<std::vector<uint32_t>> rays;
        };
        const auto run = [&] {
            Run r;
            rec().clear();
            const auto keep = [&](const kit::CallResult& k) {
                uint32_t f0;
                std::memcpy(&f0, &k.f0, 4);
                r.results.push_back((static_cast<uint64_t>(f0) << 32) | static_cast<uint32_t>(k.v0));
            };
            keep(kit::call(game::ComputeCombatantReach, record_ + turn::kWeaponReach, c));
            keep(kit::call(game::ComputeCombatantReach, record_ + turn::kSpellReach, c));
            keep(kit::call(game::NoEnemyInReach, c));
            keep(kit::call(game::CombatantsInReach, c, o));
            keep(kit::call(game::CombatDistance, c, o));
            keep(kit::call(game::MoveCombatantCellToActor, moved));
            keep(kit::call(game::IsInsideArea, 0u, o, radius, cx, cy));
            keep(kit::call(game::GridLineClear, record_ + 0x3C, lines[0], lines[1], lines[2], lines[3]));
            keep(kit::call(game::GridRiseBelow2, record_ + 0x3C, lines[4], lines[5], lines[0], lines[1]));
            keep(kit::call(game::GridDistance, lines[2], lines[3], lines[4], lines[5]));
            r.bytes = kit::read_bytes(kit::fixture_base, top - kit::fixture_base);
            for (const kit::Call& k : rec().calls_of("RayCastCollision")) r.rays.push_back(k.args);
            return r;
        };
        const Run in_place = run();
        kit::write_bytes(kit::fixture_base, before.data(), before.size());
        Run called;
        {
            kit::Doubles calls;
            calls.replace(game::GridAreaOffGrid, off_grid_called);
            calls.replace(game::Vec2RoundX, cell_x_called);
            calls.replace(game::Vec2RoundY, cell_y_called);
            calls.replace(game::Vec2Set, set2_called);
            calls.replace(game::Vec2Sub, sub_called<2>);
            calls.replace(game::Vec3Sub, sub_called<3>);
            calls.replace(game::CombatantFlagBit6, bit6_called);
            calls.replace(game::CombatantHelpMode, help_called);
            calls.replace(game::GridSquaredDistance, squared_called);
            calls.replace(game::sqrtf, sqrt_called);
            // In half the cases the pair's cells come from Vec2RoundCell itself.
            if (n % 4 >= 2) calls.replace(game::Vec2RoundCell, cells_called);
            called = run();
        }
        EXPECT_EQ(in_place.results, called.results);
        EXPECT_TRUE(in_place.bytes == called.bytes);
        EXPECT_EQ(in_place.rays, called.rays);
    }
}

// The reach tests of one fighter against each enemy, with the character code's own IsDead
// (the other fixtures stand one in): a fighter's square found settled is not tested again
// from enemy to enemy while nothing runs between the pairs that may write. Whatever IsDead
// and sqrtf are, the answers and the bytes after the loops are those of the calls; the
// doubles that stand in for them here move the tested fighter's figure (its x word) at every
// third call, so a square kept as settled past them leaves the fighter's cell behind its
// figure. An enemy whose pair stands on the fighter's cell away from its figure takes the
// fighter's mark off with its own when it moves: the fighter's square is tested again after.
class ReachOwnCharactersTest : public ReachFuzzTest {
protected:
    ReachOwnCharactersTest() { real_characters_ = true; }
    static inline uint32_t moved_figure_ = 0, nudges_ = 0;
    static void nudge() {
        if (moved_figure_ != 0 && nudges_++ % 3 == 0) kit::wf32(moved_figure_ + 0x68, kit::rf32(moved_figure_ + 0x68) + 0.75f);
    }
    static void dead_nudging(uint8_t*, recomp_context* ctx) {
        nudge();
        answer(ctx, 0);
    }
    static void sqrt_nudging(uint8_t* rdram, recomp_context* ctx) {
        nudge();
        sqrt_called(rdram, ctx);
    }
};

TEST_F(ReachOwnCharactersTest, EnemyLoopAgreesWithTheCallsWhateverRunsBetweenThePairs) {
    // The function a case puts a double in place of: none, IsDead (by its console address: it
    // is the character code's) or sqrtf.
    struct Case {
        const char* name;
        uint32_t address;
        GameFunction original, double_;
    };
    const Case cases[] = {{"as built", 0, nullptr, nullptr},
                          {"IsDead moves the figure", kIsDead, nullptr, dead_nudging},
                          {"sqrtf moves the figure", 0, game::sqrtf, sqrt_nudging}};
    std::mt19937 rng(0x5E77);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    uint32_t pairs_checked = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        for (int n = 0; n < 20; n++) {
            line_up(rng, static_cast<uint32_t>(pick(10, 17)));
            // Everyone on the grid and alive, half on each side, all in the fight: the loop
            // tests the fighter against every enemy.
            uint32_t c = 0;
            for (uint32_t i = 0; i < kit::r8(record_ + 0x01); i++) {
                const uint32_t f = kit::r32(record_ + 0x52D0 + 4 * i);
                if (f == 0 || actor_of(f) == 0) continue;
                const float x = static_cast<float>(pick(0, 19)), y = static_cast<float>(pick(0, 19));
                kit::wf32(actor_of(f) + 0x68, x);
                kit::wf32(actor_of(f) + 0x70, y);
                kit::wf32(f + game::mem::combatant::x, x);
                kit::wf32(f + game::mem::combatant::y, y);
                set_hp(f, 5, 10);
                const uint16_t flags = static_cast<uint16_t>((kit::r16(f + game::mem::combatant::flags) & ~uint32_t{game::mem::combatant::flag_hostile}) |
                                                             game::mem::combatant::flag_in_fight |
                                                             (i % 2 != 0 ? game::mem::combatant::flag_hostile : 0));
                kit::w16(f + game::mem::combatant::flags, flags);
                if (c == 0) c = f;
            }
            ASSERT_NE(c, 0u);
            // The first pass marks every square; the tested ones find them settled, but for
            // an enemy's pair put on the fighter's cell now and then.
            kit::call(game::NoEnemyInReach, c);
            // The last enemy with a figure, so that the fighter was found settled before it.
            uint32_t e = 0;
            for (uint32_t i = 1; i < kit::r8(record_ + 0x01); i += 2) {
                const uint32_t f = kit::r32(record_ + 0x52D0 + 4 * i);
                if (f != 0 && actor_of(f) != 0) e = f;
            }
            if (pick(0, 1) == 0 && e != 0) {
                kit::w32(e + game::mem::combatant::x, kit::r32(c + game::mem::combatant::x));
                kit::w32(e + game::mem::combatant::y, kit::r32(c + game::mem::combatant::y));
            }
            const uint32_t top = kit::alloc(8);
            const std::vector<uint8_t> before = kit::read_bytes(kit::fixture_base, top - kit::fixture_base);
            const auto run = [&](bool plain) {
                std::vector<uint64_t> results;
                std::vector<std::vector<uint8_t>> bytes;
                kit::Doubles calls;
                if (k.address != 0) calls.at(k.address, k.double_);
                if (k.original != nullptr) calls.replace(k.original, k.double_);
                if (plain) {
                    calls.replace(game::GridAreaOffGrid, off_grid_called);
                    calls.replace(game::Vec2RoundX, cell_x_called);
                    calls.replace(game::Vec2RoundY, cell_y_called);
                }
                moved_figure_ = k.double_ != nullptr ? actor_of(c) : 0;
                nudges_ = 0;
                for (int i = 0; i < 3; i++) {
                    const kit::CallResult r = kit::call(game::NoEnemyInReach, c);
                    uint32_t f0;
                    std::memcpy(&f0, &r.f0, 4);
                    results.push_back((static_cast<uint64_t>(f0) << 32) | static_cast<uint32_t>(r.v0));
                    if (i != 1) bytes.push_back(kit::read_bytes(kit::fixture_base, top - kit::fixture_base));
                }
                moved_figure_ = 0;
                return std::make_pair(results, bytes);
            };
            const auto in_place = run(false);
            kit::write_bytes(kit::fixture_base, before.data(), before.size());
            const auto called = run(true);
            EXPECT_EQ(in_place.first, called.first) << "line-up " << n;
            EXPECT_TRUE(in_place.second == called.second) << "line-up " << n;
            pairs_checked += in_place.first[0] & 1u;
        }
    }
    // Most line-ups leave the fighter clear of every enemy, so that the loop runs through all.
    EXPECT_GT(pairs_checked, 20u);
}

// The grid line walks its cells in place while the grid routines run as built: on a random
// terrain, for each pair of conversion thresholds (one per axis: past every value, crossed
// near an end or in the middle of a line, 0, below every value, NaN), random lines, their ends
// mostly on the grid, give the same answers as with GridAreaOffGrid called.
TEST_F(ReachFuzzTest, GridLinesWalkedInPlaceAgreeWithTheCalls) {
    std::mt19937 rng(0x6C1D);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    constexpr int kWidth = 15, kHeight = 13;
    make_grid(kWidth, kHeight);
    for (int x = 0; x < kWidth; x++)
        for (int y = 0; y < kHeight; y++)
            set_cell(static_cast<uint32_t>(x), static_cast<uint32_t>(y), static_cast<uint8_t>((pick(0, 7) == 0 ? 0x80 : 0) | pick(0, 4)));
    const float nan = std::nanf("");
    const std::pair<float, float> thresholds[] = {
        {2147483648.0f, 2147483648.0f}, {3.0f, 2147483648.0f}, {2147483648.0f, 6.5f}, {9.5f, 1.0f},
        {0.0f, 0.0f},                   {-3e9f, 12.0f},        {nan, 4.0f},           {7.0f, nan}};
    const auto end = [&](int side) { return static_cast<uint32_t>(pick(0, 9) != 0 ? pick(0, side - 1) : pick(-1, side)); };
    for (const auto& [along_x, along_y] : thresholds) {
        SCOPED_TRACE(testing::Message() << "thresholds " << along_x << ", " << along_y);
        kit::wf32(game::mem::line_x_threshold, along_x);
        kit::wf32(game::mem::line_y_threshold, along_y);
        std::vector<std::array<uint32_t, 4>> lines;
        for (int i = 0; i < 3000; i++) lines.push_back({end(kWidth), end(kHeight), end(kWidth), end(kHeight)});
        const auto answers = [&] {
            std::vector<uint32_t> out;
            for (const auto& l : lines) out.push_back(kit::call(game::GridLineClear, grid_, l[0], l[1], l[2], l[3]).u32());
            return out;
        };
        const std::vector<uint32_t> in_place = answers();
        kit::Doubles calls;
        calls.replace(game::GridAreaOffGrid, off_grid_called);
        const std::vector<uint32_t> called = answers();
        for (size_t i = 0; i < lines.size(); i++)
            ASSERT_EQ(in_place[i], called[i]) << lines[i][0] << "," << lines[i][1] << " -> " << lines[i][2] << "," << lines[i][3];
    }
}

}  // namespace
}  // namespace combattest
