// Paying a spell's Stamina cost from the Stamina reserves of a weapon, armour, shield and 12
// worn items, then from current Stamina (PaySpellCost: a trial pass, then the paying pass),
// against a plain C++ loop doing the same on host values. Each iteration first puts the
// reserves and Stamina back.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>

#include "characters/characters.h"
#include "kit.h"
#include "ratio_reporter.h"
#include "recorder.h"
#include "memory/memory.h"

namespace {

namespace ch = game::characters;

constexpr int kItems = 15;  // weapon, armour, shield, 12 worn
constexpr int16_t kCost = 95;  // the last worn reserve keeps 3: no Stamina drawn
constexpr uint8_t kStamina = 30;

// Gives 3, 8, 13, 7, 12, 6, 11, 5, 10, 4, 9, 3, 8, 13, 7, a total of 119. None is zero and all fit
// a signed byte.
std::array<int8_t, kItems> start_reserves() {
    std::array<int8_t, kItems> r{};
    for (int i = 0; i < kItems; i++) r[i] = static_cast<int8_t>(3 + (i * 5) % 11);
    return r;
}

// The console-side character, built once. modifiers[i] is the address of item i's two bytes, the
// stat at + 0 and the reserve at + 1, in the same order as the host's reserves.
struct Caster {
    uint32_t c = 0, stats = 0;
    std::array<uint32_t, kItems> modifiers{};
    Caster() {
        kit::reset();
        kit::install_throwing_crash_check();
        kit::load_game_functions();
        for (uint32_t i = 0; i < 7; i++) {
            kit::w32(game::mem::trained_caps + 4 * i, 255);
            kit::w32(game::mem::current_caps + 4 * i, 255);
        }
        c = kit::alloc(game::mem::character::size);
        stats = kit::alloc(game::mem::stats_record::size);
        kit::w32(c + game::mem::character::stats, stats);
        // The weapon's pointer lies in the character itself, but armour and shield share a
        // separate pair of pointers, and the worn items hang off a small list record with the
        // array's address and two count bytes.
        const uint32_t pair = kit::alloc(8), worn = kit::alloc(8), array = kit::alloc(4 * 12);
        kit::w32(c + game::mem::character::armour, pair);
        kit::w32(worn, array);
        kit::w8(worn + 4, 12);
        kit::w8(worn + 5, 12);
        kit::w32(c + game::mem::character::worn, worn);
        const uint32_t places[3] = {c + game::mem::character::weapon, pair, pair + 4};
        for (int i = 0; i < kItems; i++) {
            const uint32_t item = kit::alloc(game::mem::item_record::size), m = kit::alloc(2);
            kit::w8(m, ch::stamina);
            kit::w32(item + game::mem::item_base::modifier, m);
            // Items 0 to 2 go to the weapon, armour and shield places, 3 to 14 into the worn
            // array. agree() compares reserve by reserve after partial payments, so this order
            // must be the order in which they are drawn.
            kit::w32(i < 3 ? places[i] : array + 4 * (i - 3), item);
            modifiers[i] = m;
        }
    }
    // As the host side does: straight stores, no look-ups.
    void refill(uint8_t* rdram) const {
        static const auto r = start_reserves();
        for (int i = 0; i < kItems; i++) recomp::mem_u8(rdram, modifiers[i] + 1) = static_cast<uint8_t>(r[i]);
        recomp::mem_u8(rdram, stats + game::mem::stats_record::base + ch::stamina) = kStamina;
        recomp::mem_u8(rdram, stats + game::mem::stats_record::current + ch::stamina) = kStamina;
    }
};
const Caster& caster() {
    static const Caster k;
    return k;
}

// Sets the argument registers by hand and sign-extends the cost to 32 bits. The caller must have
// set sp in ctx beforehand.
uint32_t pay(uint8_t* rdram, recomp_context& ctx, uint32_t c, int16_t cost) {
    ctx.gpr[reg::a0] = c;
    ctx.gpr[reg::a1] = static_cast<uint32_t>(static_cast<int32_t>(cost));
    game::PaySpellCost(rdram, &ctx);
    return static_cast<uint32_t>(ctx.gpr[reg::v0]);
}

void BM_GamePaySpellCost(benchmark::State& state) {
    const Caster& k = caster();
    recomp_context ctx{};
    ctx.gpr[reg::sp] = kit::stack_top;
    uint8_t* rdram = kit::rdram();
    for (auto _ : state) {
        // A payment changes the reserves, so each pass needs them refilled. The refill is timed on
        // both sides.
        k.refill(rdram);
        benchmark::DoNotOptimize(pay(rdram, ctx, k.c, kCost));
    }
}
BENCHMARK(BM_GamePaySpellCost);

// The anchor: the same reserves and Stamina as host values.
struct HostCaster {
    std::array<int8_t, kItems> reserves;
    int32_t stamina;
};
// Returns the part of the cost that could not be paid. With apply false it changes nothing and
// only answers whether the cost can be met. noinline keeps the two passes as separate calls.
__attribute__((noinline)) int16_t host_draw(HostCaster& h, int16_t cost, bool apply) {
    for (int8_t& r : h.reserves) {
        if (cost == 0) break;
        if (r == 0) continue;
        const int16_t rest = static_cast<int16_t>(cost - r);
        // A reserve equal to the remaining cost takes the else branch and ends at 0. For a cost of
        // 95 the first twelve reserves give 91 and the thirteenth pays 4 of its 8; the last two
        // stay untouched.
        if (rest < 0) {
            // Uses the cost still due, so it has to come before cost is cleared.
            if (apply) r = static_cast<int8_t>(r - cost);
            cost = 0;
        } else {
            if (apply) r = 0;
            cost = rest;
        }
    }
    if (cost < 1) return 0;
    const int16_t rest = static_cast<int16_t>(cost - h.stamina);
    if (rest < 0) {
        if (apply) h.stamina -= cost;
        return 0;
    }
    if (apply) h.stamina = 0;
    return rest;
}
__attribute__((noinline)) uint32_t host_pay(HostCaster& h, int16_t cost) {
    // All or nothing: if the trial leaves anything unpaid, the caster keeps every reserve.
    if (host_draw(h, cost, false) != 0) return 0;
    host_draw(h, cost, true);
    return 1;
}

void BM_HostPaySpellCost(benchmark::State& state) {
    HostCaster h;
    static const auto start = start_reserves();
    for (auto _ : state) {
        h.reserves = start;
        h.stamina = kStamina;
        benchmark::ClobberMemory();
        benchmark::DoNotOptimize(host_pay(h, kCost));
    }
}
BENCHMARK(BM_HostPaySpellCost);

// Both sides pay the same and leave the same reserves and Stamina.
bool agree() {
    const Caster& k = caster();
    recomp_context ctx{};
    ctx.gpr[reg::sp] = kit::stack_top;
    // The costs cover the separate paths: 1 takes part of the first reserve, 60 empties exactly
    // seven, 140 empties all and takes 21 Stamina, and 200 exceeds the 149 available and must
    // leave everything as it was.
    for (int16_t cost : {int16_t{1}, int16_t{60}, kCost, int16_t{140}, int16_t{200}}) {
        k.refill(kit::rdram());
        HostCaster h{start_reserves(), kStamina};
        if (pay(kit::rdram(), ctx, k.c, cost) != host_pay(h, cost)) return false;
        for (int i = 0; i < kItems; i++)
            if (kit::rs8(k.modifiers[i] + 1) != h.reserves[i]) return false;
        if (kit::r8(k.stats + game::mem::stats_record::current + ch::stamina) != h.stamina) return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (!agree()) {
        std::fprintf(stderr, "the game's payment and the host's disagree\n");
        return 1;
    }
    return bench::run_with_ratios(
        argc, argv, {{"PaySpellCost over 15 reserves vs host:", "BM_GamePaySpellCost", "BM_HostPaySpellCost"}});
}
