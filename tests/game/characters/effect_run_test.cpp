// A seeded run: sixteen characters with random status effects updated over a hundred turns
// with the game's own dice, against a host model of the countdowns, undone shifts, drains,
// healing, damage and rolls written from the rules; statistics and slots must agree each turn.
#include <random>

#include "effects_fixture.h"

namespace chartest {
namespace {

// The game's generator as documented: a linear congruential step, draws below n from the
// high half of the product.
struct HostDice {
    uint32_t state;
    uint32_t below(uint32_t n) {
        state = state * 1664525u + 1013904223u;
        return static_cast<uint32_t>((static_cast<uint64_t>(state) * n) >> 32);
    }
    uint32_t roll(uint32_t dice, uint32_t sides) {
        uint32_t sum = 0;
        for (uint32_t i = 0; i < dice; i++) sum = (sum + 1 + below(sides)) & 0xFFFFu;
        return sum;
    }
};

struct HostEffect {
    // Needed because kind 0 is a real effect that rolls damage and cannot mark an empty slot.
    bool used = false;
    uint8_t kind = 0, rank = 0;
    int8_t strength = 0;
    uint32_t duration = 0;
};

struct HostCharacter {
    std::array<uint8_t, 7> persistent{}, base{}, current{};
    uint8_t experience = 0;
    std::array<HostEffect, 15> slots{};

    int32_t now(uint32_t i) const { return std::max<int32_t>(0, static_cast<int8_t>(current[i])); }
    uint32_t hp() const {
        const uint32_t sum = (now(3) + now(5) + now(6)) & 0xFFu, most = (base[3] + base[5] + base[6]) & 0xFFu;
        return std::min(sum, most);
    }
    bool dead() const { return hp() == 0; }
    // Damage, drain and healing go through here and leave base alone, whereas revert moves current
    // and base and leaves persistent alone.
    void delta(uint32_t i, int32_t d) {
        persistent[i] = static_cast<uint8_t>(persistent[i] + d);
        current[i] = static_cast<uint8_t>(current[i] + d);
    }
    // Taking back a shift: guarded statistics are never taken below 1.
    void revert(uint32_t i, int32_t shift) {
        if (dead()) return;
        shift = static_cast<int8_t>(shift);
        // Statistic 3 is guarded throughout, 6 only while the current byte of 3 is 0. With a
        // guarded value of 4, a shift of 6 is cut to 3 and leaves 1; a shift of -6 passes whole
        // and raises the value to 10.
        const bool guarded = i == 3 || (i == 6 && static_cast<int8_t>(current[3]) == 0);
        int32_t d = shift;
        if (guarded) {
            const int32_t v = static_cast<int8_t>(current[i]);
            d = shift < v ? shift : v - 1;
        }
        d = static_cast<int8_t>(d);
        current[i] = static_cast<uint8_t>(current[i] - d);
        base[i] = static_cast<uint8_t>(base[i] - d);
    }
    void undo(const HostEffect& e) {
        // The sign is that of the shift being undone, and revert subtracts it: kind 13 at rank 3
        // takes 6 off statistic 0, kind 14 gives 6 back.
        const int32_t up = 2 * e.rank, down = -2 * e.rank;
        switch (e.kind) {
        case 3: case 35: experience = static_cast<uint8_t>(experience - 2 * e.rank); break;
        case 5: revert(4, down); break;
        case 10: revert(4, up); break;
        case 13: revert(0, up); break;
        case 14: revert(0, down); break;
        case 19: revert(3, up); break;
        case 22: revert(3, down); break;
        // Here strength is the index of the statistic, not an amount, and rank counts once: rank 5
        // gives 5 back.
        case 26: revert(static_cast<uint8_t>(e.strength), -e.rank); break;
        case 31: revert(5, down); break;
        case 32: revert(5, up); break;
        case 51: revert(2, up); break;
        case 52: revert(2, down); break;
        default: break;
        }
    }
    // Spends statistic 6, then 5, then 3: with 6 at 2, 5 at 3 and d = 7, statistic 3 loses the
    // last 2. update passes no more than hp(), which is never above the sum of the three, so the
    // damage is always used up.
    void take_damage(uint32_t d) {
        const int32_t v = now(6);
        if (v >= static_cast<int32_t>(d)) return delta(6, -static_cast<int32_t>(d));
        delta(6, -v);
        const int32_t r = static_cast<int16_t>(d - v), m = now(5);
        if (m >= r) return delta(5, -r);
        delta(5, -m);
        const int32_t r2 = static_cast<int16_t>(r - m);
        if (r2 <= 0) return;
        delta(3, -std::min(r2, now(3)));
    }
    void heal(uint32_t n) {
        for (uint32_t i : {3u, 5u, 6u}) {
            if (n == 0) break;
            const int32_t c = now(i), b = base[i];
            if (c >= b) continue;
            const uint32_t gap = static_cast<uint32_t>(b - c) & 0xFFu;
            if (n < gap) {
                delta(i, static_cast<int32_t>(n));
                n = 0;
            } else {
                delta(i, static_cast<int32_t>(gap));
                n = (n - gap) & 0xFFFFu;
            }
        }
    }
    // One update outside a fight: `elapsed` steps of 72 ticks.
    void update(HostDice& dice, uint32_t elapsed, uint8_t phase) {
        if (dead()) return;
        for (HostEffect& e : slots) {
            if (!e.used) continue;
            if (e.duration != 0xFFFFFFFFu) {
                // Zero is tested before time is taken off, so an effect acts once more at 0 and
                // ends at the next update. With 100 left and 2 steps, 144 is due, the duration
                // stops at 0, the effect acts, and the next update undoes it.
                if (e.duration == 0) {
                    // undo reads kind, rank and strength, so it has to come before the slot is
                    // cleared.
                    undo(e);
                    e = HostEffect{};
                    continue;
                }
                const uint32_t k = 72 * elapsed;
                e.duration = k < e.duration ? e.duration - k : 0;
            }
            uint32_t damage = 0;
            switch (e.kind) {
            case 0: case 24: damage = dice.roll(1, 6); break;
            case 36: {
                // Rank 7 asks for 3 and rank 1 for nothing. The drain goes straight to statistic
                // 3, past 6 and 5, which take_damage would use up first.
                const uint32_t drain = std::min<uint32_t>(e.rank >> 1, static_cast<uint32_t>(now(3)));
                if (drain <= hp()) delta(3, -static_cast<int32_t>(drain));
                break;
            }
            case 46:
                // A strength of -5 turns into 0xFFFB, 65531, which fills all three statistics to
                // base.
                if (phase != 4) heal(static_cast<uint32_t>(static_cast<int32_t>(e.strength)) & 0xFFFFu);
                break;
            case 57:
                // The comparison is strict: with statistic 4 at 30, rolls of 1 to 59 end the
                // effect. That costs one draw, a failed roll three, so the branch also decides the
                // dice of the slots and characters that follow.
                if (static_cast<int32_t>(dice.roll(1, 100)) < 2 * now(4)) {
                    e = HostEffect{};
                    continue;
                }
                damage = dice.roll(2, 6);
                break;
            default: break;
            }
            // Damage above the hit points is dropped whole, not cut: 6 against 4 does nothing, 4
            // against 4 kills. The dice are spent either way.
            if (damage != 0 && damage <= hp()) take_damage(damage);
        }
    }
};

class EffectRunTest : public EffectsTest {};

TEST_F(EffectRunTest, SixteenCharactersOverAHundredTurnsMatchTheHostModel) {
    constexpr uint8_t kKinds[] = {0, 24, 36, 46, 57, 5, 10, 13, 14, 19, 22, 31, 32, 51, 52, 3, 35, 7, 26, 255};
    std::mt19937 rng(109);
    const auto pick = [&](uint32_t n) { return static_cast<uint32_t>(rng() % n); };
    std::vector<uint32_t> chars;
    std::vector<HostCharacter> model(16);
    for (uint32_t n = 0; n < 16; n++) {
        Stats v;
        v.trained = v.persistent = v.base = v.current = {30, 30, 30, 50, 30, 40, 20};
        const uint32_t c = hero(v);
        chars.push_back(c);
        HostCharacter& h = model[n];
        h.persistent = h.base = h.current = v.current;
        const uint32_t count = 4 + pick(11);
        for (uint32_t j = 0; j < 15; j++) {
            if (pick(15) >= count) continue;
            HostEffect e;
            e.used = true;
            e.kind = kKinds[pick(sizeof kKinds)];
            e.rank = static_cast<uint8_t>(1 + pick(10));
            // Kind 26 needs a statistic index from 0 to 6; for the others strength runs from -5 to
            // 20.
            e.strength = e.kind == 26 ? static_cast<int8_t>(pick(7)) : static_cast<int8_t>(static_cast<int>(pick(26)) - 5);
            // The run passes 300 steps of 72 ticks, 21600 in all, so a timed effect can end within
            // it or outlast it.
            e.duration = pick(10) == 0 ? 0xFFFFFFFFu : pick(30000);
            h.slots[j] = e;
            give_effect(c, j, e.kind, e.rank, e.strength, e.duration);
        }
    }
    kit::w32(0x800D8088, 12345);
    HostDice dice{12345};
    for (int turn = 0; turn < 100; turn++) {
        const uint8_t phase = turn % 3 == 0 ? 4 : 2;
        const uint32_t elapsed = 1 + turn % 5;
        kit::w8(clock_ + game::mem::world_clock::phase, phase);
        // The characters draw from one dice stream, so game and model must visit them in the same
        // order; a single extra roll would shift every later one.
        for (uint32_t n = 0; n < 16; n++) {
            kit::call(game::UpdateStatusEffects, chars[n], 0, elapsed);
            model[n].update(dice, elapsed, phase);
            const Stats got = read_stats(kit::r32(chars[n] + game::mem::character::stats));
            const HostCharacter& h = model[n];
            ASSERT_EQ(got.current, h.current) << "turn " << turn << " character " << n;
            ASSERT_EQ(got.base, h.base) << "turn " << turn << " character " << n;
            ASSERT_EQ(got.persistent, h.persistent) << "turn " << turn << " character " << n;
            ASSERT_EQ(kit::r8(kit::r32(chars[n] + game::mem::character::experience) + 2), h.experience);
            for (uint32_t j = 0; j < 15; j++) {
                const uint32_t e = effect(chars[n], j);
                ASSERT_EQ(e != 0, h.slots[j].used) << "turn " << turn << " character " << n << " slot " << j;
                if (e != 0) { ASSERT_EQ(kit::r32(e + game::mem::status_effect::duration), h.slots[j].duration); }
            }
        }
        ASSERT_EQ(kit::r32(0x800D8088), dice.state) << "turn " << turn;
    }
}

}  // namespace
}  // namespace chartest
