// Potions on a character: the usability test over every kind with its message, the seven
// potion slots with the changes each kind makes and takes back, the countdown, the two cures,
// and a character made without potion slots.
#include "effects_fixture.h"
#include "memory/memory.h"

namespace chartest {
namespace {

// Planted where the game keeps its two messages. They differ, so a case can tell which one the
// call wrote to its buffer.
constexpr char kNoEffect[] = "It would do nothing", kRefused[] = "Not here";
// Fills the message buffer before a call. Reading it back means the call wrote no message, which
// is a result some cases expect.
constexpr char kSentinel[] = "untouched";

// The tests and can_use act on the hero in c_. SetUp makes one for every test, and a test that
// needs a clean character for each case puts a new one in its place.
class PotionsTest : public EffectsTest {
protected:
    void SetUp() override {
        EffectsTest::SetUp();
        kit::write_string(game::mem::potion_no_effect_text, kNoEffect);
        kit::write_string(game::mem::potion_refused_text, kRefused);
        // 0xFF ends the list. The 5s behind it catch a scan that runs on: it would take effect
        // kind 5 for curable, and the cure test expects that kind to stay.
        kit::write_bytes(game::mem::curable_kinds, "\x0c\x24\xff\x05\x05\x05\x05", 7);  // 12 and 36
        c_ = fresh_hero();
    }
    // Every statistic is 20, so a change shows as a plain difference from 20. Skills 3, 1 and 7
    // are the ones potion kinds 13, 14 and 16 raise; rank 1 makes them available, since a skill of
    // negative rank keeps its level when adjusted.
    static uint32_t fresh_hero() {
        const uint32_t c = hero(even(20));
        for (uint32_t i : {1u, 3u, 7u}) kit::w8(kit::r32(c + game::mem::character::skills) + game::mem::skill_record::ranks + i, 1);
        return c;
    }
    // Asks twice, with a buffer and with a null one, and returns the answer together with what the
    // buffer holds afterwards. The text is the sentinel if nothing was written.
    std::pair<uint32_t, std::string> can_use(uint32_t kind) {
        const uint32_t m = kit::alloc(64);
        kit::write_string(m, kSentinel);
        const uint32_t r = kit::call(game::can_use_potion, c_, kind, m).u32();
        EXPECT_EQ(kit::call(game::can_use_potion, c_, kind, 0).u32(), r) << kind;  // no buffer: same answer
        return {r, kit::read_string(m)};
    }
    uint32_t c_ = 0;
};

// Kinds 4 to 8 mend something, so a character who lacks nothing gets 0 for them. Kinds 9, 10 and
// 13 to 16 answer 1 and still leave the no-effect text in the buffer, so a caller must go by the
// return value and not by the text.
TEST_F(PotionsTest, UsabilityOfEveryKindWithItsMessage) {
    struct Case {
        uint32_t kind, usable;
        const char* text;
    };
    // A character at full health and Stamina, with no effects.
    const Case fresh[] = {
        {0, 0, kRefused},  {1, 0, kRefused},  {2, 0, kRefused},  {3, 0, kRefused},    {4, 0, kNoEffect},
        {5, 0, kNoEffect}, {6, 0, kNoEffect}, {7, 0, kNoEffect}, {8, 0, kNoEffect},   {9, 1, kNoEffect},
        {10, 1, kNoEffect}, {11, 0, kRefused}, {12, 0, kRefused}, {13, 1, kNoEffect}, {14, 1, kNoEffect},
        {15, 1, kNoEffect}, {16, 1, kNoEffect}, {17, 0, kRefused}, {255, 0, kRefused},
    };
    for (const Case& c : fresh) {
        const auto [r, text] = can_use(c.kind);
        EXPECT_EQ(r, c.usable) << c.kind;
        EXPECT_EQ(text, c.text) << c.kind;
    }
}

// Each case gives the character one need, or one active potion, and asks about a single kind.
// Usable answers come with either text: a lowered statistic leaves the no-effect message, while a
// matching effect leaves the buffer untouched.
TEST_F(PotionsTest, UsabilityFollowsWhatTheCharacterNeeds) {
    struct Case {
        const char* what;
        std::function<void()> make;
        uint32_t kind, usable;
        const char* text;
    };
    // The lambdas capture s by reference, so they write to the address it holds when they run, not
    // to the 0 it has while the table is built.
    uint32_t s = 0;
    // The arguments of give_effect are the character, effect slot, effect kind and rank. Effect
    // kinds and potion kinds are separate numberings: potion kind 7 answers to effect 36, and
    // potion kind 5 to effect 31.
    const Case cases[] = {
        {"one hit point down", [&] { kit::w8(s + game::mem::stats_record::current + ch::level, 19); }, 4, 1, kNoEffect},
        {"one hit point down, kind 6", [&] { kit::w8(s + game::mem::stats_record::current + ch::level, 19); }, 6, 1, kNoEffect},
        {"Stamina below base", [&] { kit::w8(s + game::mem::stats_record::current + ch::stamina, 19); }, 5, 1, kNoEffect},
        {"effect 31 at full Stamina", [&] { give_effect(c_, 4, 31, 1); }, 5, 1, kSentinel},
        {"effect 36", [&] { give_effect(c_, 14, 36, 1); }, 7, 1, kSentinel},
        {"a curable effect", [&] { give_effect(c_, 9, 12, 1); }, 8, 1, kSentinel},
        {"kind 9 already active", [&] { kit::call(game::AddPotionEffect, c_, 9, 0, 100); }, 9, 0, kNoEffect},
        {"kind 16 active, kind 13 not", [&] { kit::call(game::AddPotionEffect, c_, 16, 0, 100); }, 13, 1, kNoEffect},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The order matters: the new character comes first, then the address of its statistics,
        // and only then the change, which uses both.
        c_ = fresh_hero();
        s = kit::r32(c_ + game::mem::character::stats);
        c.make();
        const auto [r, text] = can_use(c.kind);
        EXPECT_EQ(r, c.usable);
        EXPECT_EQ(text, c.text);
    }
}

// Follows each lasting kind through one add and one remove. Kind 9, for example, takes Strength
// from 20 to 30 in both current and base, and removing it brings both back to 20. Kind 15 moves
// nothing that is read here, hence its change of 0.
TEST_F(PotionsTest, LastingEffectsChangeAndGiveBackAndTheEighthIsRefused) {
    struct Case {
        uint32_t kind;
        uint32_t stat_or_skill;
        bool skill;
        int32_t change;
    };
    const Case cases[] = {{9, ch::strength, false, 10}, {10, ch::dexterity, false, 10}, {13, 3, true, 3},
                          {14, 1, true, 3},            {16, 7, true, 3},              {15, 1, true, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        // Skills have one value to compare and statistics two. The fixed 0 gives both the same
        // pair type, so a single comparison with the earlier reading serves either.
        const auto read = [&] {
            return c.skill ? std::pair<uint32_t, uint32_t>{skill_level(c_, c.stat_or_skill), 0}
                           : std::pair<uint32_t, uint32_t>{cur(c_, c.stat_or_skill), base(c_, c.stat_or_skill)};
        };
        const auto before = read();
        kit::call(game::AddPotionEffect, c_, c.kind, 3, 648000);
        // Slot 0 is free again in every round because the round before removed its potion, so the
        // new block is found there.
        const uint32_t r = potion(c_, 0);
        ASSERT_NE(r, 0u);
        // The slot points to a 12-byte heap block: kind at 0, the fourth argument at 1, the
        // remaining time at 4 and the visual's word at 8, which starts as 0xFFFF.
        EXPECT_EQ(heap_.live().at(r).size, 12u);
        EXPECT_EQ(kit::r8(r + 0), c.kind);
        EXPECT_EQ(kit::r8(r + 1), 3);
        EXPECT_EQ(kit::r32(r + 4), 648000u);
        EXPECT_EQ(kit::r32(r + 8), 0xFFFFu);
        const auto during = read();
        EXPECT_EQ(during.first, before.first + c.change);
        // A statistic's base must move with its current value, or the character would count as
        // above or below base while the potion lasts.
        if (!c.skill) { EXPECT_EQ(during.second, before.second + c.change); }
        EXPECT_EQ(kit::call(game::HasPotionEffect, c_, c.kind).u32(), 1u);
        kit::call(game::RemovePotionEffect, c_, 0);
        EXPECT_EQ(potion(c_, 0), 0u);
        EXPECT_FALSE(heap_.holds(r));
        EXPECT_EQ(read(), before);
        EXPECT_EQ(kit::call(game::HasPotionEffect, c_, c.kind).u32(), 0u);
    }
    // Seven slots full: an eighth adds nothing and changes nothing.
    for (uint32_t i = 0; i < 7; i++) kit::call(game::AddPotionEffect, c_, 15, 0, 100);
    // The slots were filled with kind 15 because it leaves Strength alone. The checks below can
    // then expect exactly 20, and any rise could only come from the refused kind 9.
    const size_t blocks = heap_.live().size();
    kit::call(game::AddPotionEffect, c_, 9, 0, 100);
    EXPECT_EQ(heap_.live().size(), blocks);
    EXPECT_EQ(cur(c_, ch::strength), 20u);
    EXPECT_EQ(kit::call(game::HasPotionEffect, c_, 9).u32(), 0u);
}

TEST_F(PotionsTest, CountdownRemovesAnEffectTheCallAfterItRanOut) {
    kit::call(game::AddPotionEffect, c_, 9, 0, 648000);
    // In a fight (f = 0) a call takes 600 ticks: 1080 calls reach 0, the 1081st removes it.
    for (int i = 0; i < 1080; i++) ASSERT_EQ(kit::call(game::TickPotionEffects, c_, 0, 5).u32(), 0u);
    // At 0 the potion is still in its slot and Strength is still 30. The multiplier of 5 plays no
    // part in a fight: 1080 calls of 600 make up the whole 648000.
    ASSERT_NE(potion(c_, 0), 0u);
    EXPECT_EQ(kit::r32(potion(c_, 0) + 4), 0u);
    EXPECT_EQ(cur(c_, ch::strength), 30u);
    kit::call(game::TickPotionEffects, c_, 0, 5);
    EXPECT_EQ(potion(c_, 0), 0u);
    EXPECT_EQ(cur(c_, ch::strength), 20u);
    // Outside a fight: the clock's step times the multiplier (72 x 10), never below 0.
    kit::call(game::AddPotionEffect, c_, 15, 0, 1500);
    // 1500 - 720 leaves 780, and 780 - 720 leaves 60. The third step is larger than what is left,
    // so the time must stop at 0; an unsigned subtraction would wrap to a huge value.
    kit::call(game::TickPotionEffects, c_, 1, 10);
    EXPECT_EQ(kit::r32(potion(c_, 0) + 4), 780u);
    kit::call(game::TickPotionEffects, c_, 1, 10);
    EXPECT_EQ(kit::r32(potion(c_, 0) + 4), 60u);
    kit::call(game::TickPotionEffects, c_, 1, 10);
    EXPECT_EQ(kit::r32(potion(c_, 0) + 4), 0u);
    // A dead character's effects do not count down.
    kit::call(game::AddPotionEffect, c_, 14, 0, 5000);
    // Kind 14 went to slot 1 because the run-out kind 15 still holds slot 0. For a living
    // character the next call would remove slot 0, so finding it afterwards shows that the whole
    // call was skipped.
    const uint32_t s = kit::r32(c_ + game::mem::character::stats);
    for (uint32_t i : {ch::endurance, ch::stamina, ch::level}) kit::w8(s + game::mem::stats_record::current + i, 0);
    kit::call(game::TickPotionEffects, c_, 0, 1);
    EXPECT_EQ(kit::r32(potion(c_, 1) + 4), 5000u);
    EXPECT_NE(potion(c_, 0), 0u);
}

TEST_F(PotionsTest, CuresEndTheirEffectsAndUndoThem) {
    // Nothing curable: 0 and nothing changes.
    give_effect(c_, 2, 5, 3);
    EXPECT_EQ(kit::call(game::CureAll, c_).u32(), 0u);
    EXPECT_NE(effect(c_, 2), 0u);
    // Curable kinds 12 and 36 end; kind 5 stays.
    give_effect(c_, 5, 36, 3);
    give_effect(c_, 9, 12, 3);
    // Two effects end, yet the answer is 1: it tells whether anything was cured, not how many.
    EXPECT_EQ(kit::call(game::CureAll, c_).u32(), 1u);
    EXPECT_EQ(effect(c_, 5), 0u);
    EXPECT_EQ(effect(c_, 9), 0u);
    EXPECT_NE(effect(c_, 2), 0u);
    // Stamina: effect 31 (rank 2, Stamina shifted -4) is undone, then Stamina rises to base.
    const uint32_t s = kit::r32(c_ + game::mem::character::stats);
    // The lowered values are written by hand because give_effect places the effect without its
    // shift. Undoing -4 takes base from 16 to 20 and current from 10 to 14, and the recovery then
    // lifts current to 20.
    kit::w8(s + game::mem::stats_record::current + ch::stamina, 10);
    kit::w8(s + game::mem::stats_record::base + ch::stamina, 16);
    give_effect(c_, 7, 31, 2);
    kit::call(game::RecoverStamina, c_);
    EXPECT_EQ(effect(c_, 7), 0u);
    EXPECT_EQ(base(c_, ch::stamina), 20u);
    EXPECT_EQ(cur(c_, ch::stamina), 20u);
}

// ReleasePotionVisual takes the potion's block, not the character. Outside combat it makes no call
// and leaves the 42 in place, so the removal in combat can still pass it on, exactly once.
TEST_F(PotionsTest, VisualEndsOnlyInAFight) {
    kit::call(game::AddPotionEffect, c_, 15, 0, 100);
    kit::w32(potion(c_, 0) + 8, 42);
    kit::call(game::ReleasePotionVisual, potion(c_, 0));
    EXPECT_EQ(calls("func_8008AA4C"), 0u);
    kit::w8(game::mem::game_mode, ch::mode_combat);
    kit::call(game::RemovePotionEffect, c_, 0);
    EXPECT_EQ(args_of("func_8008AA4C"), (std::vector<std::vector<uint32_t>>{{42}}));
}

// Characters made with weapons only have no potion-slot array: they read as seven empty slots.
TEST_F(PotionsTest, CharacterWithoutPotionSlotsHoldsNone) {
    const uint32_t c = hero(even(20), false);
    const size_t blocks = heap_.live().size();
    // The usability answer does not look for a free slot: it is 1 here although the add below has
    // nowhere to put the potion.
    EXPECT_EQ(kit::call(game::can_use_potion, c, 9, 0).u32(), 1u);
    EXPECT_EQ(kit::call(game::HasPotionEffect, c, 9).u32(), 0u);
    kit::call(game::AddPotionEffect, c, 9, 0, 100);
    EXPECT_EQ(heap_.live().size(), blocks);
    EXPECT_EQ(cur(c, ch::strength), 20u);
    // None of these calls may follow the null slot array. They have nothing to do, and the test
    // checks at the end that the pointer is still 0.
    kit::call(game::TickPotionEffects, c, 0, 1);
    kit::call(game::UndoPotionEffect, c, 0);
    kit::call(game::RemovePotionEffect, c, 0);
    kit::call(game::RemoveAllPotionEffects, c);
    // The rebuild has to get past the missing potion slots and still do its own work, which shows
    // in the equipment effect being cleared.
    give_effect(c, 0, 5, 1);
    kit::call(game::RebuildEquipmentEffects, c);
    EXPECT_EQ(effect(c, 0), 0u);
    EXPECT_EQ(kit::r32(c + game::mem::character::potions), 0u);
}

TEST_F(PotionsTest, NameTableLoadsFromTheCartridgeAndIsFreed) {
    rec().at(game::fn::LoadTextTable, "LoadTextTable", 2, [](uint8_t*, recomp_context*) { return 0x80A00000u; });
    rec().at(game::fn::FreeTextTable, "FreeTextTable", 1);
    kit::call(game::LoadPotionNames);
    EXPECT_EQ(args_of("LoadTextTable"), (std::vector<std::vector<uint32_t>>{{0xB1FEEED0u, 256}}));
    EXPECT_EQ(kit::r32(game::mem::potion_names), 0x80A00000u);
    kit::call(game::FreePotionNames);
    EXPECT_EQ(args_of("FreeTextTable"), (std::vector<std::vector<uint32_t>>{{0x80A00000u}}));
}

}  // namespace
}  // namespace chartest
