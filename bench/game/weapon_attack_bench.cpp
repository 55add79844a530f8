// ResolveWeaponAttack of one fighter at another (hit chance, the d100 with its critical band,
// damage dice, protection, a damage-kind factor, learning, both messages formatted by the
// game's sprintf and shown to a recorder at the combat screen's message line) against the host
// reference of the attack tests computing the same hit chance and damage from the same
// console memory. The character code's statistics and skills, the dice and the spell code are
// plain stand-ins in their places. The ratio is printed at the end; the goal is 5x.
#include <benchmark/benchmark.h>

#include <array>

#include "memory/prelude.h"
#include "combat/combat.h"
#include "console_context.h"
#include "host_attack.h"
#include "kit.h"
#include "ratio_reporter.h"
#include "recomp/memory.h"
#include "recorder.h"
#include "memory/memory.h"

namespace {

namespace cb = game::combat;

// One fight is built in console memory and shared by both benchmarks: the game's attack routine
// and the host reference read the same fighters, weapon and tables. fight() loads the game's
// functions, then puts small C++ functions at the addresses below; these take arguments from the
// registers and answer through v0. The dice walk through kRolls in order, so the blows repeat from
// run to run. A recorder takes the place of the message line and is emptied after each blow.
constexpr uint32_t kGetStat = 0x8007B4FC, kGetBaseStat = 0x8007B4D0, kSkill = 0x8007A85C, kSkillB = 0x8007A884,
                   kSkillC = 0x8007A8AC, kChangeSkillB = 0x8007A688, kRollDice = 0x800085E0,
                   kSuccess = 0x80008654, kBehind = 0x8005FB54, kFits = 0x800615F4, kOutOf = 0x8006161C,
                   kActiveIndex = 0x800639AC, kShowText = 0x80087A00;
// The rolls the stand-in dice answer in turn: hits, a critical, misses; damage dice among them.
constexpr std::array<uint32_t, 12> kRolls = {50, 4, 16, 2, 30, 5, 70, 9, 20, 6, 99, 40};

uint32_t a0(recomp_context* ctx) { return static_cast<uint32_t>(ctx->gpr[reg::a0]); }
// The second argument is used as a byte index, so the upper bits of the register are dropped.
uint32_t a1(recomp_context* ctx) { return static_cast<uint32_t>(ctx->gpr[reg::a1]) & 0xFFu; }
void answer(recomp_context* ctx, uint32_t v) { recomp::set_gpr32(ctx, reg::v0, v); }
// Levels stay within 0 to 15: -3 gives 0 and 20 gives 15.
uint32_t clamp_level(int32_t v) { return static_cast<uint32_t>(v < 0 ? 0 : v > 15 ? 15 : v); }

void get_stat(uint8_t* rdram, recomp_context* ctx) {
    // The byte is signed, so both ends need a clamp. fighter() writes the same values at 0x15 and
    // 0x0E, so this and get_base_stat agree: index 4 of the first fighter gives 12 from either.
    const int32_t v = recomp::mem_s8(rdram, a0(ctx) + 0x15 + a1(ctx));
    answer(ctx, static_cast<uint32_t>(v < 0 ? 0 : v > 99 ? 99 : v));
}
void get_base_stat(uint8_t* rdram, recomp_context* ctx) {
    // Read unsigned, the byte cannot be negative and needs just the upper limit.
    const uint32_t v = recomp::mem_u8(rdram, a0(ctx) + 0x0E + a1(ctx));
    answer(ctx, v < 99 ? v : 99);
}
// The three skill readers differ in where they look: 0x18 plus the index, the index alone, and the
// fixed byte 0x2C. With the bytes fight() plants for the attacker, skill answers 3 for index 10
// and 2 for index 8, and skill_b answers 4 for index 2.
void skill(uint8_t* rdram, recomp_context* ctx) { answer(ctx, clamp_level(recomp::mem_s8(rdram, a0(ctx) + 0x18 + a1(ctx)))); }
void skill_b(uint8_t* rdram, recomp_context* ctx) { answer(ctx, clamp_level(recomp::mem_s8(rdram, a0(ctx) + a1(ctx)))); }
void skill_c(uint8_t* rdram, recomp_context* ctx) { answer(ctx, clamp_level(recomp::mem_s8(rdram, a0(ctx) + 0x2C))); }
// The position is kept between calls and is not reset when a benchmark is entered again, so
// successive blows meet different rolls.
uint32_t next_roll = 0;
// The dice arguments are ignored; hit rolls and damage rolls draw from the same list in the order
// the game asks.
void roll_dice(uint8_t*, recomp_context* ctx) { answer(ctx, kRolls[next_roll++ % kRolls.size()]); }
// BM_HostReference sets its success answer to the same 3, so the two must be changed together.
void success(uint8_t*, recomp_context* ctx) { answer(ctx, 3); }
void answer_zero(uint8_t*, recomp_context* ctx) { answer(ctx, 0); }

// The doubles and the recorder must outlive the calls that go through them, so they are held here
// beside the context. a and b are console addresses of the two combatants.
struct Fight {
    recomp_context ctx;
    kit::Doubles doubles;
    std::unique_ptr<kit::Recorder> screen;
    uint32_t a = 0, b = 0;
};

uint32_t fighter(uint32_t slot, float x, const std::array<uint8_t, 7>& stats) {
    // The stats block is just large enough: seven bytes from 0x15 end at 0x1B, the last of its 28.
    // The skills block has 48 bytes, which covers the readers' 0x2C and, for skill, indexes up to
    // 23.
    const uint32_t c = kit::alloc(game::mem::combatant::size), ch = kit::alloc(72), st = kit::alloc(28), sk = kit::alloc(48);
    for (uint32_t i = 0; i < 7; i++) {
        kit::w8(st + 0x0E + i, stats[i]);
        kit::w8(st + 0x15 + i, stats[i]);
    }
    kit::w32(ch + game::mem::character::name, kit::alloc_string(slot == 0 ? "Avel" : "Brannoch"));
    kit::w32(ch + game::mem::character::stats, st);
    kit::w32(ch + game::mem::character::skills, sk);
    kit::w32(ch + game::mem::character::experience, kit::alloc(16));
    // The combatant reaches its stats and skills through the character record, so fight() follows
    // the same pointers to add weapon, armour and skill levels later.
    kit::w32(c + game::mem::combatant::character, ch);
    kit::wf32(c + game::mem::combatant::x, x);
    kit::wf32(c + game::mem::combatant::y, 5.0f);
    kit::w8(c + game::mem::combatant::actor_slot, static_cast<uint8_t>(slot));
    return c;
}

Fight& fight() {
    // The setup runs on the first call, whichever benchmark makes it, and the object is kept for
    // the rest of the process.
    static Fight* f = [] {
        auto* s = new Fight;
        kit::reset();
        kit::install_throwing_crash_check();
        kit::load_game_functions();
        kit::plant_printf_tables();
        s->ctx = bench::console_context();
        const std::pair<uint32_t, GameFunction> stand_ins[] = {
            {kGetStat, get_stat}, {kGetBaseStat, get_base_stat}, {kSkill, skill}, {kSkillB, skill_b},
            {kSkillC, skill_c}, {kChangeSkillB, answer_zero}, {kRollDice, roll_dice}, {kSuccess, success},
            {kBehind, answer_zero}, {kFits, answer_zero}, {kOutOf, answer_zero}, {kActiveIndex, answer_zero}};
        for (const auto& [at, fn] : stand_ins) s->doubles.at(at, fn);
        s->screen = std::make_unique<kit::Recorder>();
        s->screen->at(kShowText, "ShowText", 1);
        for (uint32_t pair : {game::mem::round_x, game::mem::round_y}) {
            kit::wf64(pair, 0.5);
            kit::wf64(pair + 8, 0.5);
        }
        namespace h = hostattack;
        for (uint32_t at : {h::kKindStart, h::kF1, h::kF3, h::kF4, h::kF8, h::kStanceHostile, h::kStanceFriendly,
                            h::kSkyFit, h::kSkyMisfit})
            kit::wf32(at, 1.0f);
        kit::wf32(h::kF2, 0.1f);
        kit::wf32(h::kStanceStep, 0.1f);
        kit::wf32(game::mem::critical_band, 0.1f);
        kit::wf32(game::mem::learning_scale, 0.5f);
        kit::wf32(game::mem::learning_threshold, 2147483648.0f);
        // The eight thresholds are 10, 20 and so on up to 80.
        for (uint32_t i = 0; i < 8; i++) kit::w8(game::mem::dice_thresholds + i, static_cast<uint8_t>(10 * (i + 1)));
        const uint32_t sky = kit::alloc(16);
        kit::w32(game::mem::clock_record, sky);
        const uint32_t record = kit::alloc(game::mem::combat_state::size);
        kit::w32(game::mem::combat_record, record);
        kit::w8(record + game::mem::combat_state::stance_level, 2);
        kit::w8(record + game::mem::combat_state::grid + game::mem::combat_grid::width, 20);
        kit::w8(record + game::mem::combat_state::grid + game::mem::combat_grid::height, 20);
        // The stride is 100 although the grid is 20 wide, so cell (5, 5), where the first fighter
        // stands, is at offset 505.
        kit::w8(record + game::mem::combat_state::grid + 5 * 100 + 5, 2);
        const uint32_t texts = kit::alloc(4 * 64);
        // All 64 entries get a text that takes two names, so any message index leads to a valid
        // string. The entries replaced below take other arguments, so they must be written after
        // this loop.
        for (uint32_t i = 0; i < 64; i++) kit::w32(texts + 4 * i, kit::alloc_string("%s strikes %s"));
        kit::w32(texts + 4 * cb::text_damage, kit::alloc_string("%s takes %d points of damage"));
        for (uint32_t i : {cb::text_no_damage, cb::text_little_damage})
            kit::w32(texts + 4 * i, kit::alloc_string("%s is unhurt"));
        kit::w32(record + game::mem::combat_state::texts, texts);

        s->a = fighter(0, 5.0f, {0, 0, 0, 10, 12, 8, 5});
        const uint32_t w = kit::alloc(44);
        kit::w8(w + game::mem::weapon_record::skill, 2);
        kit::w8(w + game::mem::weapon_record::hit_bonus, 7);
        kit::w8(w + game::mem::weapon_record::dice, 1);
        kit::w8(w + game::mem::weapon_record::damage_kind, 5);
        kit::w32(kit::r32(s->a + game::mem::combatant::character) + game::mem::character::weapon, w);
        const uint32_t sa = kit::r32(kit::r32(s->a + game::mem::combatant::character) + game::mem::character::skills);
        kit::w8(sa + 2, 4);
        kit::w8(sa + 0x18 + 10, 3);
        kit::w8(sa + 0x18 + 8, 2);
        s->b = fighter(1, 6.0f, {0, 0, 6, 0, 0, 9, 4});
        const uint32_t hands = kit::alloc(8), hand = kit::alloc(44);
        kit::w8(hand + game::mem::armour_record::shield_value, 3);
        kit::w8(hand + game::mem::armour_record::protection, 6);
        // The block holds two pointers; the record goes into the second.
        kit::w32(hands + 4, hand);
        kit::w32(kit::r32(s->b + game::mem::combatant::character) + game::mem::character::armour, hands);
        kit::w8(s->b + game::mem::combatant::kind_a, 9);
        kit::wf32(s->b + game::mem::combatant::factor_a, 1.5f);
        return s;
    }();
    return *f;
}

void BM_ResolveWeaponAttack(benchmark::State& state) {
    Fight& f = fight();
    uint8_t* rdram = kit::rdram();
    uint32_t total = 0;
    for (auto _ : state) {
        total += game::abi::call(game::ResolveWeaponAttack, rdram, &f.ctx, f.a, f.b);
        // Without this the recorded messages would pile up over the iterations. The clearing is
        // inside the timed loop.
        f.screen->clear();
    }
    benchmark::DoNotOptimize(total);
    // The sum keeps the results in use and also shows that at least one blow got through to
    // damage.
    if (total == 0) state.SkipWithError("no blow did damage");
    // kIsRate divides the count by the elapsed time.
    state.counters["calls/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ResolveWeaponAttack);

// The host reference on the same memory: the hit chance, the roll against it, the damage.
void BM_HostReference(benchmark::State& state) {
    Fight& f = fight();
    hostattack::Answers an;
    an.success = 3;
    uint32_t roll = 0, total = 0;
    for (auto _ : state) {
        // The damage roll is the entry after the hit roll, and the position moves on by one per
        // iteration: first 50 with 4, then 4 with 16, then 16 with 2. It is set before the
        // reference is built from these answers.
        an.damage_roll = kRolls[(roll + 1) % kRolls.size()];
        const hostattack::Reference ref(an);
        const int16_t chance = ref.hit_chance(f.a, f.b, 6, 5, 0);
        // The comparison is strict, so a roll equal to the chance misses. Both sides are signed
        // 16-bit values, so a chance of zero or below never hits with these rolls.
        if (static_cast<int16_t>(kRolls[roll++ % kRolls.size()]) < chance) total += ref.weapon_damage(f.a, f.b, 0).value;
        benchmark::DoNotOptimize(total);
    }
    state.counters["calls/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_HostReference);

}  // namespace

int main(int argc, char** argv) {
    // The names must be those of the registered functions, as the ratio is formed from their
    // results.
    return bench::run_with_ratios(
        argc, argv, {{"ResolveWeaponAttack vs host reference:", "BM_ResolveWeaponAttack", "BM_HostReference", 5}});
}
