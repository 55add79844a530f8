// A turn's end in its order (ending in the next turn), the spent item dropped, the item
// effect of an item throw; leaving the field once (its counters, grid marks, actor and the
// screens); falling (effects undone, counters, the first creature's fall, flag 622, the
// stance); the two-handed hold against the sky state.
#include "targets_fixture.h"

namespace combattest {
namespace {

// Runs the ends of a combatant's part in a fight: the turn's end, leaving the field and falling.
// It plants counters, a readied item and grid marks in game memory, calls one game routine, then
// compares the memory and the recorded calls. Tables that reuse the combat record have to plant
// the counters again for each row, because each removal or fall lowers them.
class TurnEndTest : public TargetsTest {
protected:
    void SetUp() override {
        TargetsTest::SetUp();
        // The counters of all combatants (+0x02), the party's side (+0x04) and the enemies
        // (+0x06). Starting at 5 lets a test tell a counter lowered once (4) from one lowered
        // twice (3) or left alone (5). The base setup must run first, since it provides the
        // record.
        for (uint32_t at : {0x02u, 0x04u, 0x06u}) kit::w8(record_ + at, 5);
        kit::w32(record_ + 0x08, 0);
    }
    // The names of the recorded calls among `names`, in order.
    std::vector<std::string> calls_among(const std::set<std::string>& names) {
        std::vector<std::string> out;
        // Calls outside the given set are skipped, so a test fixes the order of the steps it names
        // without depending on other recorded calls. Repeats are kept, so a step that ran twice
        // still fails the comparison.
        for (const std::string& n : rec().names())
            if (names.count(n) != 0) out.push_back(n);
        return out;
    }
    // Puts an item of this type and charges at entry `index` of the character's item list and
    // readies it (source kind 5).
    static void ready_item(uint32_t c, uint32_t index, uint8_t type, uint8_t charges) {
        const uint32_t ch = character_of(c);
        // The array holds eight entries, so the index must be below 8. The charges are not in the
        // item itself but behind its pointer at +0x10, and the character reaches the item through
        // its list at +0x28 and the index at +0x3E.
        const uint32_t array = kit::alloc(4 * 8), list = kit::alloc(8);
        const uint32_t item = kit::alloc(40), source = kit::alloc(8);
        kit::w8(item + 1, type);
        kit::w32(item + 0x10, source);
        kit::w8(source + 4, charges);
        kit::w32(array + 4 * index, item);
        kit::w32(list, array);
        kit::w8(list + 4, 8);
        kit::w32(ch + 0x28, list);
        kit::w8(ch + 0x3D, 5);
        kit::w8(ch + 0x3E, static_cast<uint8_t>(index));
    }
    // Uses the game's own marking routine with the rounded position and the size at +0x23, so the
    // marks cover the same cells that a later removal has to clear.
    void mark(uint32_t c) {
        kit::call(game::GridMarkArea, grid_, static_cast<uint32_t>(std::lround(kit::rf32(c))),
                  static_cast<uint32_t>(std::lround(kit::rf32(c + 4))), kit::r8(c + 0x23));
    }
    bool marked(uint32_t x, uint32_t y) const { return (cell(x, y) & 0x80) != 0; }
};

TEST_F(TurnEndTest, EndingATurnInOrder) {
    const uint32_t c = fighter_at(1, 4.0f, 4.0f, 0x0003, 3, 2);
    // The bit 0x08 in the AI flags is what brings about ResetAiTargets. The next test shows it
    // from the other side: 0x0F resets the targets and 0x07 does not.
    const uint32_t ai = give_ai(c, 0x08);
    kit::w8(c + 0x27, 2);
    ready_item(c, 3, 17, 0);
    kit::w8(character_of(c) + 0x3C, 7);
    kit::w16(actor_of(c) + 0x14, 9);
    kit::w8(turn::kCombatState, 6);
    kit::call(game::EndCombatantTurn, c);
    // AdvanceTurn must come last, because it hands over to the next combatant while the steps
    // before it still work on this one. The spent item is removed before the item mode ends.
    EXPECT_EQ(calls_among({"CombatCameraClearPair", "ResetAiTargets", "CharacterRemoveWornItem", "StoreWordAtDB0CC",
                           "EndItemMode", "ApplyItemEffect", "AdvanceTurn"}),
              (std::vector<std::string>{"CombatCameraClearPair", "ResetAiTargets", "CharacterRemoveWornItem",
                                        "StoreWordAtDB0CC", "EndItemMode", "ApplyItemEffect", "AdvanceTurn"}));
    EXPECT_EQ(args_of("ResetAiTargets"), (std::vector<std::vector<uint32_t>>{{ai}}));
    // Entry 3 is the index given to ready_item, so the removal goes by the readied index and not
    // by the first item in the list.
    EXPECT_EQ(args_of("CharacterRemoveWornItem"), (std::vector<std::vector<uint32_t>>{{character_of(c), 3}}));
    EXPECT_EQ(args_of("StoreWordAtDB0CC"), (std::vector<std::vector<uint32_t>>{{0}}));
    EXPECT_EQ(args_of("EndItemMode"), (std::vector<std::vector<uint32_t>>{{c}}));
    EXPECT_EQ(args_of("ApplyItemEffect"), (std::vector<std::vector<uint32_t>>{{party_, 1}}));
    EXPECT_EQ(args_of("AdvanceTurn"), (std::vector<std::vector<uint32_t>>{{record_ + 0x30}}));
    EXPECT_EQ(kit::r8(character_of(c) + 0x3C), 0xFFu);
    EXPECT_EQ(kit::r8(character_of(c) + 0x3D), 0u) << "the spent item is no longer readied";
    EXPECT_EQ(kit::r16(c + 0x2C), 0x0002u) << "the readied action cleared";
    EXPECT_EQ(kit::r8(turn::kCombatState), 1u);
    // The figure's word was 9 before the call, so 0 shows that the turn's end cleared it.
    EXPECT_EQ(kit::r16(actor_of(c) + 0x14), 0u);
}

TEST_F(TurnEndTest, SpentItemsAndItemEffects) {
    struct Case {
        const char* what;
        uint8_t type, charges, source_kind;
        uint8_t mode, item_kind;
        bool weapon;
        int ai_flags;
        bool dropped, effect, ai_reset;
    };
    // An item is dropped only with type 13 or 17, no charge left and source kind 5; rows break
    // these conditions in turn. The item effect follows other rules: it comes with mode 3, a
    // weapon and item kind 0 or 3, but not with kind 4, mode 1 or a missing weapon. So the second
    // row keeps its item and still has the effect.
    const Case cases[] = {
        {"type 13, no charge left", 13, 0, 5, 3, 0, true, -1, true, true, false},
        {"type 17 with a charge left", 17, 1, 5, 3, 3, true, 0x0F, false, true, true},
        {"another type, no charge left", 12, 0, 5, 3, 4, true, 0x07, false, false, false},
        {"a type byte read signed", 0x91, 0, 5, 1, 0, true, -1, false, false, false},
        {"a weapon source", 17, 0, 4, 3, 0, false, -1, false, false, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        rec().clear();
        const uint32_t c = fighter_at(0, 4.0f, 4.0f, 0x0002, k.mode, k.weapon ? 2 : -1);
        kit::w8(c + 0x27, k.item_kind);
        // A negative value means that the combatant gets no AI record at all, which must also pass
        // without a reset.
        if (k.ai_flags >= 0) give_ai(c, static_cast<uint8_t>(k.ai_flags));
        ready_item(c, 0, k.type, k.charges);
        // Must follow ready_item, which writes source kind 5 and would undo the row's own value.
        kit::w8(character_of(c) + 0x3D, k.source_kind);
        kit::call(game::EndCombatantTurn, c);
        EXPECT_EQ(rec().calls_of("CharacterRemoveWornItem").size(), k.dropped ? 1u : 0u);
        // An item that is kept also stays readied: the source kind is left as planted, and only a
        // drop sets it to 0.
        EXPECT_EQ(kit::r8(character_of(c) + 0x3D), k.dropped ? 0u : k.source_kind);
        EXPECT_EQ(rec().calls_of("ApplyItemEffect").size(), k.effect ? 1u : 0u);
        EXPECT_EQ(rec().calls_of("ResetAiTargets").size(), k.ai_reset ? 1u : 0u);
        EXPECT_EQ(rec().calls_of("AdvanceTurn").size(), 1u);
    }
}

TEST_F(TurnEndTest, FallenOrGoneCombatantsKeepTheirActorButEndTheTurn) {
    struct Case {
        const char* what;
        bool dead;
        uint16_t flags;
        uint16_t expect;
    };
    const Case cases[] = {{"fallen", true, 0x0002, 9}, {"off the field", false, 0x0042, 9}, {"standing", false, 0x0002, 0}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        rec().clear();
        // Forgets the combatant that the row before marked as fallen, so that the fallen state
        // cannot reach the later rows.
        fallen_.clear();
        const uint32_t c = fighter_at(0, 4.0f, 4.0f, k.flags, 1, 0);
        if (k.dead) fall(c);
        // A marker for the figure's word: a standing combatant's is cleared to 0, while a fallen
        // one or one off the field (flag 0x0040) keeps the 9.
        kit::w16(actor_of(c) + 0x14, 9);
        kit::call(game::EndCombatantTurn, c);
        EXPECT_EQ(kit::r16(actor_of(c) + 0x14), k.expect);
        EXPECT_EQ(rec().calls_of("AdvanceTurn").size(), 1u);
    }
    // Without a figure the turn still ends.
    rec().clear();
    const uint32_t c = fighter_at(0, 4.0f, 4.0f, 0x0002, 1, 0, false);
    kit::call(game::EndCombatantTurn, c);
    EXPECT_EQ(rec().calls_of("AdvanceTurn").size(), 1u);
}

TEST_F(TurnEndTest, LeavingTheFieldOnce) {
    struct Case {
        const char* what;
        uint16_t flags;
        uint8_t party_left, enemies_left;
    };
    const Case cases[] = {
        {"a party member", 0x0002, 4, 5},
        {"an enemy", 0x0012, 5, 4},
        {"a creature on the party's side", 0x0022, 4, 5},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        rec().clear();
        // Each row lowers these counters, so they go back to 5 for the expected 4 to hold in every
        // row.
        for (uint32_t at : {0x02u, 0x04u, 0x06u}) kit::w8(record_ + at, 5);
        make_grid(20, 20);
        const uint32_t c = fighter_at(2, 6.0f, 7.0f, k.flags, 1, 0);
        // Size 2 at (6, 7) covers x 6 to 7 and y 7 to 8. The check of the far corner (7, 8) proves
        // that the marks were there, as the later test for cleared cells would otherwise pass on
        // an empty grid.
        kit::w8(c + 0x23, 2);
        mark(c);
        ASSERT_TRUE(marked(7, 8));
        // Read before the removal, which clears the slot's word in the actor table; the recorded
        // calls are compared with this address afterwards.
        const uint32_t actor = actor_of(c);
        // The second call must find the flag 0x0040 and change nothing. If it ran in full, the
        // total would drop to 3 and the calls below would be recorded twice.
        for (int twice = 0; twice < 2; twice++) kit::call(game::RemoveCombatantFromField, c);
        EXPECT_EQ(kit::r8(record_ + 0x02), 4u);
        EXPECT_EQ(kit::r8(record_ + 0x04), k.party_left);
        EXPECT_EQ(kit::r8(record_ + 0x06), k.enemies_left);
        EXPECT_EQ(kit::r16(c + 0x2C), k.flags | 0x0040);
        for (uint32_t x : {6u, 7u})
            for (uint32_t y : {7u, 8u}) EXPECT_FALSE(marked(x, y)) << x << "," << y;
        EXPECT_EQ(kit::r32(kActorTable + 8), 0u);
        EXPECT_EQ(calls_among({"EquipCombatantSlots", "ForEachStatUpdate", "EffectActorDetach", "EffectActorDetachAgain",
                               "ActorStartFadeOut", "CombatantGone"}),
                  (std::vector<std::string>{"EquipCombatantSlots", "ForEachStatUpdate", "EffectActorDetach",
                                            "EffectActorDetachAgain", "ActorStartFadeOut", "CombatantGone"}));
        for (const char* name : {"EffectActorDetach", "EffectActorDetachAgain", "ActorStartFadeOut"})
            EXPECT_EQ(args_of(name), (std::vector<std::vector<uint32_t>>{{actor}})) << name;
        EXPECT_EQ(args_of("CombatantGone"), (std::vector<std::vector<uint32_t>>{{kit::r16(character_of(c)), 2}}));
        EXPECT_EQ(args_of("ForEachStatUpdate"), (std::vector<std::vector<uint32_t>>{{character_of(c)}}));
    }
    // A combatant without a figure leaves without the screens' actor calls.
    rec().clear();
    const uint32_t c = fighter_at(3, 9.0f, 9.0f, 0x0002, 1, 0, false);
    kit::call(game::RemoveCombatantFromField, c);
    EXPECT_EQ(kit::r16(c + 0x2C), 0x0042u);
    EXPECT_TRUE(rec().calls_of("ActorStartFadeOut").empty());
    EXPECT_EQ(rec().calls_of("CombatantGone").size(), 1u);
}

TEST_F(TurnEndTest, FallingCreaturesAndTheFirstFall) {
    struct Case {
        const char* what;
        uint16_t flags;
        bool with_ai, listed;
        uint8_t expect_ai;
    };
    // The mark is the bit 0x02 in the AI record's byte +9, so 0x09 becomes 0x0B. It needs a
    // hostile creature, an AI record and a place in the combatant list; the other rows each lack
    // one of these.
    const Case cases[] = {
        {"a hostile creature", 0x0032, true, true, 0x0B},
        {"a creature on the party's side", 0x0022, true, true, 0x09},
        {"a hostile creature without an AI record", 0x0032, false, true, 0},
        {"a hostile creature not in the list", 0x0032, true, false, 0x09},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        for (uint32_t at : {0x02u, 0x04u, 0x06u}) kit::w8(record_ + at, 5);
        kit::w32(record_ + 0x08, 0);
        rec().clear();
        const uint32_t c = fighter_at(1, 6.0f, 6.0f, k.flags, 1, 0);
        const uint32_t ai = k.with_ai ? give_ai(c, 0x09) : 0;
        // Takes slot 1 out of the combatant list while the combatant's own record stays intact, so
        // the fall still lowers the counters but finds no creature to mark.
        if (!k.listed) kit::w32(record_ + 0x52D0 + 4, 0);
        kit::call(game::CombatantFalls, c);
        EXPECT_EQ(kit::r8(record_ + 0x02), 4u);
        EXPECT_EQ(kit::r8(record_ + 0x06), 4u) << "the hostile count, whatever the side";
        // The party's count stays at 5 even for a creature on the party's side. That differs from
        // RemoveCombatantFromField, which takes such a creature from the party's count.
        EXPECT_EQ(kit::r8(record_ + 0x04), 5u);
        EXPECT_EQ(kit::r32(record_ + 0x08), 1u);
        if (k.with_ai) { EXPECT_EQ(kit::r8(ai + 9), k.expect_ai); }
        EXPECT_TRUE(rec().calls_of("UpdateDeadFlags").empty());

        // A second creature falling later leaves its record unmarked.
        const uint32_t d = fighter_at(2, 9.0f, 9.0f, 0x0032, 1, 0);
        const uint32_t second = give_ai(d, 0x08);
        kit::call(game::CombatantFalls, d);
        // The count of fallen creatures at +0x08 is already 1 from the first fall, so this record
        // keeps 0x08 although the creature is hostile and listed.
        EXPECT_EQ(kit::r8(second + 9), 0x08u);
        EXPECT_EQ(kit::r8(record_ + 0x06), 3u);
    }
}

TEST_F(TurnEndTest, FallingPartyMembersEffectsAndTheFlag) {
    const uint32_t c = fighter_at(0, 6.0f, 6.0f, 0x0006, 1, 0);
    kit::w8(record_ + 0x13, 3);
    // Slot entries of kinds 7, (none), 9, 7 at 0, 1, 2, 5: kind 7 is an active effect.
    const uint32_t table = kit::alloc(60);
    for (const auto& [i, kind] : std::vector<std::pair<uint32_t, uint8_t>>{{0, 7}, {2, 9}, {5, 7}}) {
        const uint32_t e = kit::alloc(24);
        kit::w8(e, kind);
        kit::w32(table + 4 * i, e);
    }
    kit::w32(character_of(c) + 0x34, table);
    // Only kind 7 counts as active. The entry of kind 9 is looked up but not undone.
    active_indexes_ = {7};
    // The flag depends on the low byte of the character's number matching this byte, so planting
    // it makes this combatant the one whose fall sets flag 622.
    kit::w8(0x800E28E4, static_cast<uint8_t>(kit::r16(character_of(c))));
    make_grid(20, 20);
    mark(c);
    kit::call(game::CombatantFalls, c);
    EXPECT_EQ(args_of("ApplySlotEntry"),
              (std::vector<std::vector<uint32_t>>{{character_of(c), 0, c}, {character_of(c), 5, c}}));
    // Three lookups for the three filled entries: empty words in the table are skipped without
    // asking about a kind.
    EXPECT_EQ(args_of("IsActiveEffectIndex").size(), 3u);
    EXPECT_FALSE(marked(6, 6));
    EXPECT_EQ(args_of("SetGameFlag"), (std::vector<std::vector<uint32_t>>{{622, 1}}));
    EXPECT_EQ(kit::r8(record_ + 0x02), 4u);
    EXPECT_EQ(kit::r8(record_ + 0x04), 4u);
    EXPECT_EQ(kit::r8(record_ + 0x06), 5u);
    EXPECT_EQ(kit::r32(record_ + 0x08), 0u);
    EXPECT_EQ(args_of("UpdateDeadFlags"), (std::vector<std::vector<uint32_t>>{{party_}}));
    EXPECT_EQ(kit::r16(c + 0x2C), 0x0002u) << "the stance ended";
    EXPECT_EQ(kit::r8(record_ + 0x13), 0u);

    // Another character: no flag.
    rec().clear();
    const uint32_t d = fighter_at(1, 9.0f, 9.0f, 0x0002, 1, 0);
    kit::call(game::CombatantFalls, d);
    EXPECT_TRUE(rec().calls_of("SetGameFlag").empty());
    EXPECT_EQ(kit::r8(record_ + 0x13), 0u);
}

TEST_F(TurnEndTest, TwoHandedHoldAgainstTheSky) {
    struct Case {
        uint8_t hands_bit, sky;
        uint32_t fits;
    };
    // Bit 2 of the experience record's byte +0x0C: two hands.
    const Case cases[] = {{0x04, 4, 1}, {0x04, 0, 0}, {0x04, 3, 0}, {0x00, 4, 0}, {0x00, 0, 1}, {0x00, 5, 1}};
    const uint32_t c = fighter_at(0, 6.0f, 6.0f, 0x0002, 1, 0);
    const uint32_t experience = kit::alloc(16);
    kit::w32(character_of(c) + 0x14, experience);
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.hands_bit) + " in sky " + std::to_string(k.sky));
        // The two lowest bits are set in every row, giving 0x07 or 0x03, so a check that read more
        // than bit 2 would fail.
        kit::w8(experience + 0x0C, static_cast<uint8_t>(k.hands_bit | 0x03));
        kit::w8(clock_ + 2, k.sky);
        const uint32_t n = k.hands_bit != 0 ? 2 : 1;
        EXPECT_EQ(kit::call(game::FitsSkyState, n).u32(), k.fits);
        EXPECT_EQ(kit::call(game::CombatantFitsSkyState, c).u32(), k.fits);
        EXPECT_EQ(kit::call(game::CombatantOutOfSkyState, c).u32(), 1 - k.fits);
    }
    for (const uint8_t sky : {0, 4}) {
        kit::w8(clock_ + 2, sky);
        // Three hands fit neither kind of sky, so the count is compared with 1 and 2 and not
        // merely split into one and more.
        EXPECT_EQ(kit::call(game::FitsSkyState, 3).u32(), 0u);
        // 0x102 is cut to its low byte 2 and so behaves as two hands: it fits in sky 4 and not in
        // sky 0.
        EXPECT_EQ(kit::call(game::FitsSkyState, 0x102).u32(), sky == 4 ? 1u : 0u) << "a byte argument";
    }
}

}  // namespace
}  // namespace combattest
