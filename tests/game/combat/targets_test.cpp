// Attack modes: the range and use of each mode by weapon, switching (a switch ends the turn,
// the same mode or an unusable one changes nothing), the reset; the reach of each mode (the
// missile's least distance and the enemy in reach, the thrown weapon's none, a missing
// weapon); who is a valid target (the excluded character, helping actions on hurt friends,
// combat state 25, side, life and mode rules, the grid line and the line of sight); the
// attack animation pairs.
#include "targets_fixture.h"

namespace combattest {
namespace {

// Stages small fights for the mode and target checks: an attacker in slot 0, other figures placed
// around it, and calls into the game code. The rows of a case table share one game memory, so a
// row begins with reset_fight and then places its own fighters. Without that, figures, recorded
// calls and rays from the row before would count in its result.
class AttackModeTest : public TargetsTest {
protected:
    // Attacker in slot 0 at (5, 5); small figures (reach 0.25 + 0.25 + slack 0.5 = 1 cell).
    uint32_t attacker(uint8_t mode, int range, uint16_t flags = 0x0002) {
        const uint32_t a = fighter_at(0, 5.0f, 5.0f, flags, mode, range);
        shrink(a);
        return a;
    }
    uint32_t other(uint32_t slot, float x, float y, uint16_t flags, uint8_t mode = 1, int range = 0) {
        const uint32_t b = fighter_at(slot, x, y, flags, mode, range);
        shrink(b);
        return b;
    }
    // Writes through the actor found by the combatant's slot, so the combatant must already have a
    // figure. Attacker and target both go through here, because the one-cell reach that the cases
    // rely on needs small figures on both sides.
    static void shrink(uint32_t c) {
        const uint32_t a = actor_of(c);
        kit::wf32(a + 0x34, 0.25f);
        kit::wf32(a + 0x38, 0.25f);
    }
    void reset_fight() {
        rec().clear();
        rays_.clear();
        fallen_.clear();
        kit::w8(record_ + 0x01, 0);
        // Empties the combatant list and the actor table for all 18 slots. Rows that place fewer
        // fighters rely on this: the enemy that one row of ReachOfEachMode puts in slot 2 would
        // otherwise still hinder the missile in the next row.
        for (uint32_t i = 0; i < 18; i++) {
            kit::w32(record_ + 0x52D0 + 4 * i, 0);
            kit::w32(kActorTable + 4 * i, 0);
        }
        make_grid(20, 20);
        kit::w8(turn::kCombatState, 0);
    }
    static uint32_t can_attack(uint32_t a, uint32_t b, bool facing = false) {
        // The target's cell is rounded to the nearest whole number, so a target at x 7.9 is passed
        // as cell 8, which is 3 cells from an attacker at 5. That row still expects a refusal for
        // 2 whole cells, so the distance has to come from the positions, cut down, and not from
        // this cell.
        const uint32_t x = static_cast<uint32_t>(std::lround(kit::rf32(b))), y = static_cast<uint32_t>(std::lround(kit::rf32(b + 4)));
        return kit::call(game::CanAttackTarget, a, b, x, y, facing ? 1u : 0u).u32();
    }
};

TEST_F(AttackModeTest, RangeAndUseByModeAndWeapon) {
    struct Case {
        const char* what;
        uint8_t mode;
        int range;  // -1: no weapon
        bool wieldable;
        uint32_t expect_range, usable;
        bool refreshed;  // the held models are refreshed for a missing weapon
    };
    // Range and use are separate answers. A thrown weapon that can't be wielded still reports its
    // 6 but is unusable, while a hand weapon reports 0 and depends on being wieldable alone. A
    // missile weapon depends on its range alone, and a thrown one needs both. Mode 0 and modes
    // past 4 pass the weapon's range through without becoming usable.
    const Case cases[] = {
        {"item use reaches 400, weapon or not", 3, -1, true, 400, 1, false},
        {"a hand weapon has no range", 1, 5, true, 0, 1, false},
        {"a hand weapon that can't be wielded", 1, 5, false, 0, 0, false},
        {"a missile weapon: its range, usable while ranged", 2, 6, false, 6, 1, false},
        {"a missile weapon of range 0", 2, 0, true, 0, 0, false},
        {"a thrown weapon, wieldable and ranged", 4, 6, true, 6, 1, false},
        {"a thrown weapon that can't be wielded", 4, 6, false, 6, 0, false},
        {"a thrown weapon of range 0", 4, 0, true, 0, 0, false},
        {"mode 0: the weapon's range, never usable", 0, 3, true, 3, 0, false},
        {"a mode past 4 is never usable", 5, 3, true, 3, 0, false},
        {"a missile mode without a weapon", 2, -1, true, 0, 0, true},
        {"a hand mode without a weapon", 1, -1, true, 0, 0, false},
    };
    // Installed once, ahead of the loop. The clearing in reset_fight drops the recorded calls
    // between rows, so the count below belongs to one row.
    rec().at(0x80066AEC, "RefreshCombatantHeldModels", 1);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        reset_fight();
        const uint32_t c = attacker(k.mode, -1);
        if (k.range >= 0) arm(c, static_cast<uint8_t>(k.range), k.wieldable);
        EXPECT_EQ(kit::call(game::CombatantAttackRange, c).u32(), k.expect_range);
        // Counted before AttackModeUsable runs, so a refresh seen here can only come from the
        // range lookup.
        EXPECT_EQ(rec().calls_of("RefreshCombatantHeldModels").size(), k.refreshed ? 1u : 0u);
        EXPECT_EQ(kit::call(game::AttackModeUsable, c).u32(), k.usable);
    }
    reset_fight();
    const uint32_t c = attacker(2, 6);
    // Takes the character away while the weapon of range 6 was already set up, so the 0 comes from
    // the null pointer and not from a lack of range.
    kit::w32(c + 0x40, 0);
    EXPECT_EQ(kit::call(game::CombatantAttackRange, c).u32(), 0u) << "no character";
}

TEST_F(AttackModeTest, SwitchingModes) {
    struct Case {
        const char* what;
        uint8_t from, to;
        int range;
        bool ends_turn;
    };
    const Case cases[] = {
        {"to the same mode", 1, 1, 0, false},
        {"to a missile mode without range: refused", 1, 2, 0, false},
        {"to a mode past 4: refused", 1, 7, 0, false},
        {"to a missile mode with range", 1, 2, 5, true},
        {"to item use", 2, 3, 5, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        reset_fight();
        // The flags 0x0106 hold a stance (0x0004) and a help mode (0x0100) on top of 0x0002. An
        // accepted switch must leave just 0x0002, and a refused one must leave all three bits.
        const uint32_t c = attacker(k.from, k.range, 0x0106);
        other(1, 6.0f, 5.0f, 0x0012);
        kit::w8(record_ + 0x13, 9);
        const uint32_t map = record_ + turn::kWeaponReach;
        kit::w8(map + 0xA2, 0);
        // 0x33 is a marker inside the weapon reach map. A rebuild overwrites it, so its survival
        // shows that a refused switch did not touch the map.
        kit::w8(map + 0xA3, 0x33);
        kit::call(game::SetAttackMode, c, k.to);
        if (k.ends_turn) {
            EXPECT_EQ(kit::r8(c + 0x25), k.to);
            EXPECT_EQ(kit::r16(c + 0x2C), 0x0002u) << "stance and help mode cleared";
            EXPECT_EQ(kit::r8(record_ + 0x13), 0u) << "the stance ended";
            EXPECT_NE(kit::r8(map + 0xA3), 0x33u) << "the weapon reach map rebuilt";
            EXPECT_EQ(args_of("AdvanceTurn"), (std::vector<std::vector<uint32_t>>{{record_ + 0x30}}));
        } else {
            // A refusal must have no partial effect: mode, flags, stance byte and map keep the
            // values set above, and neither the item mode nor the turn ends.
            EXPECT_EQ(kit::r8(c + 0x25), k.from);
            EXPECT_EQ(kit::r16(c + 0x2C), 0x0106u);
            EXPECT_EQ(kit::r8(record_ + 0x13), 9u);
            EXPECT_EQ(kit::r8(map + 0xA3), 0x33u);
            EXPECT_TRUE(rec().calls_of("AdvanceTurn").empty());
            EXPECT_TRUE(rec().calls_of("EndItemMode").empty());
        }
    }
}

TEST_F(AttackModeTest, ResettingTheAction) {
    for (const uint8_t phase_byte : {3, 2}) {
        SCOPED_TRACE(static_cast<int>(phase_byte));
        reset_fight();
        const uint32_t c = attacker(3, 0, 0x0206);
        // Each field starts at a value other than its expected result, so a reset that skipped one
        // would show: 5 must become 1 here, the stance byte 4 must become 0, and mode 3 must
        // become 1.
        kit::w8(c + 0x22, 5);
        kit::w8(record_ + 0x13, 4);
        kit::w8(targets::kResetPhaseByte, phase_byte);
        kit::w8(turn::kTurnPhase, 7);
        kit::call(game::ResetCombatantAction, c);
        EXPECT_EQ(kit::r16(c + 0x2C), 0x0002u);
        EXPECT_EQ(kit::r8(record_ + 0x13), 0u);
        EXPECT_EQ(kit::r8(c + 0x25), 1u) << "a weapon of range 0: the hand";
        EXPECT_EQ(kit::r8(c + 0x22), 1u);
        // The turn phase moves to 19 only when the phase byte is 3. With 2 it keeps the 7 planted
        // above, though the rest of the reset is the same.
        EXPECT_EQ(kit::r8(turn::kTurnPhase), phase_byte == 3 ? 19u : 7u);
    }
}

TEST_F(AttackModeTest, ReachOfEachMode) {
    struct Case {
        const char* what;
        uint8_t mode;
        uint16_t flags;
        float distance;
        bool enemy_near;
        uint32_t expect;
    };
    // The weapon's range is 4 in every row, and distances are cut to whole cells. A missile needs
    // more than 2 and at most 4 cells, so 2.9 counts as 2 and fails while 3 passes. A thrown
    // weapon has no least distance, and 4.9 counts as 4. Helping works in mode 0 because of the
    // flag 0x0100 or 0x0200, and uses the short reach of a hand weapon.
    const Case cases[] = {
        {"missile at 2 cells, in range", 2, 0x0002, 2.0f, false, 0},
        {"missile at 2.9 cells: 2 whole cells", 2, 0x0002, 2.9f, false, 0},
        {"missile at 3 cells", 2, 0x0002, 3.0f, false, 1},
        {"missile at 3 cells, an enemy in reach", 2, 0x0002, 3.0f, true, 0},
        {"missile at its range", 2, 0x0002, 4.0f, false, 1},
        {"missile past its range", 2, 0x0002, 5.0f, false, 0},
        {"thrown at 1 cell", 4, 0x0002, 1.0f, false, 1},
        {"thrown at 2 cells, an enemy in reach", 4, 0x0002, 2.0f, true, 1},
        {"thrown at 4.9 cells: 4", 4, 0x0002, 4.9f, false, 1},
        {"thrown past its range", 4, 0x0002, 5.0f, false, 0},
        {"hand weapon, next to it", 1, 0x0002, 1.0f, false, 1},
        {"hand weapon, 2 cells off", 1, 0x0002, 2.0f, false, 0},
        {"item use anywhere", 3, 0x0002, 15.0f, false, 1},
        {"helping, next to it", 0, 0x0102, 1.0f, false, 1},
        {"helping, 3 cells off", 0, 0x0202, 3.0f, false, 0},
        {"no mode", 0, 0x0002, 1.0f, false, 0},
        {"a mode past 4", 6, 0x0002, 1.0f, false, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        reset_fight();
        const uint32_t a = attacker(k.mode, 4, k.flags);
        const uint32_t b = other(1, 5.0f + k.distance, 5.0f, 0x0012);
        // One cell from the attacker but off the target's row, so it is within reach without
        // standing between the two.
        if (k.enemy_near) other(2, 5.0f, 6.0f, 0x0012);
        EXPECT_EQ(can_attack(a, b), k.expect);
        // With a weapon in hand the check leaves the mode alone, even when it refuses the target.
        EXPECT_EQ(kit::r8(a + 0x25), k.mode);
    }
}

TEST_F(AttackModeTest, AMissingWeaponEndsTheWeaponModes) {
    for (const uint8_t mode : {1, 2, 4, 3}) {
        SCOPED_TRACE(static_cast<int>(mode));
        reset_fight();
        const uint32_t a = attacker(mode, -1);
        const uint32_t b = other(1, 6.0f, 5.0f, 0x0012);
        EXPECT_EQ(can_attack(a, b), mode == 3 ? 1u : 0u);
        // The check has a side effect: without a weapon, modes 1, 2 and 4 are set to 0 in the
        // combatant itself, so a caller must read the mode again afterwards. Item use needs no
        // weapon and stays 3.
        EXPECT_EQ(kit::r8(a + 0x25), mode == 3 ? 3u : 0u);
    }
}

TEST_F(AttackModeTest, FacingCheck) {
    struct Case {
        const char* what;
        float bx;
        bool check;
        uint32_t expect;
    };
    const Case cases[] = {
        {"ahead, checked", 9.0f, true, 1},
        {"behind, checked", 2.0f, true, 0},
        {"behind, not checked", 2.0f, false, 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        reset_fight();
        // Item use without a weapon keeps range out of the result, so 4 cells ahead and 3 cells
        // behind differ only by the facing set below.
        const uint32_t a = attacker(3, -1);
        set_facing(a, 1.0f, 0.0f);
        const uint32_t b = other(1, k.bx, 5.0f, 0x0012);
        EXPECT_EQ(can_attack(a, b, k.check), k.expect);
        EXPECT_EQ(kit::call(game::IsValidTarget, a, b, k.check ? 1u : 0u).u32(), k.expect);
    }
}

TEST_F(AttackModeTest, WhoIsAValidTarget) {
    enum Who { kSelf, kFriend, kEnemy };
    struct Case {
        const char* what;
        uint8_t mode, item_kind;
        uint16_t a_flags;
        Who who;
        uint8_t hp;       // of 10
        uint16_t b_flags; // the target's, when not the attacker
        bool dead, excluded;
        uint8_t state;
        // Passed on to potion_ok_. The two rows of a potion on itself differ in nothing else, so
        // this answer alone turns 1 into 0.
        uint32_t potion_ok, expect;
    };
    // Rows stand close to a neighbour that differs in one respect, which names the rule at work.
    // Helping wants a hurt, standing friend on the field; 0x0200 also admits the helper itself,
    // 0x0100 does not. Item kind 5 is accepted on its user but not on a friend. State 25 overrides
    // the mode rules: the character itself is valid with no mode, and an enemy next to it is not.
    const Case cases[] = {
        {"an enemy next to a hand weapon", 1, 0, 0x0002, kEnemy, 10, 0x0012, false, false, 0, 1, 1},
        {"a friend", 1, 0, 0x0002, kFriend, 10, 0x0002, false, false, 0, 1, 0},
        {"a fallen enemy", 1, 0, 0x0002, kEnemy, 10, 0x0012, true, false, 0, 1, 0},
        {"an enemy off the field", 1, 0, 0x0002, kEnemy, 10, 0x0052, false, false, 0, 1, 0},
        {"the excluded character", 3, 1, 0x0002, kEnemy, 10, 0x0012, false, true, 0, 1, 0},
        {"no mode", 0, 0, 0x0002, kEnemy, 10, 0x0012, false, false, 0, 1, 0},
        {"an item on an enemy", 3, 2, 0x0002, kEnemy, 10, 0x0012, false, false, 0, 1, 1},
        {"an item on a friend", 3, 2, 0x0002, kFriend, 10, 0x0002, false, false, 0, 1, 0},
        {"a potion on itself", 3, 5, 0x0002, kSelf, 10, 0, false, false, 0, 1, 1},
        {"a potion it can't use", 3, 5, 0x0002, kSelf, 10, 0, false, false, 0, 0, 0},
        {"a potion on a friend", 3, 5, 0x0002, kFriend, 10, 0x0002, false, false, 0, 1, 0},
        {"help: a hurt friend", 0, 0, 0x0102, kFriend, 5, 0x0002, false, false, 0, 1, 1},
        {"help: a friend at full hit points", 0, 0, 0x0102, kFriend, 10, 0x0002, false, false, 0, 1, 0},
        {"help: a hurt enemy", 0, 0, 0x0102, kEnemy, 5, 0x0012, false, false, 0, 1, 0},
        {"help: a hurt fallen friend", 0, 0, 0x0202, kFriend, 5, 0x0002, true, false, 0, 1, 0},
        {"help: a hurt friend off the field", 0, 0, 0x0202, kFriend, 5, 0x0042, false, false, 0, 1, 0},
        {"help 0x100: itself hurt", 0, 0, 0x0102, kSelf, 5, 0, false, false, 0, 1, 0},
        {"help 0x200: itself hurt", 0, 0, 0x0202, kSelf, 5, 0, false, false, 0, 1, 1},
        {"help 0x200: itself at full", 0, 0, 0x0202, kSelf, 10, 0, false, false, 0, 1, 0},
        {"state 25: itself, without any mode", 0, 0, 0x0002, kSelf, 10, 0, false, false, 25, 1, 1},
        {"state 25: an enemy in reach", 1, 0, 0x0002, kEnemy, 10, 0x0012, false, false, 25, 1, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        reset_fight();
        const uint32_t a = attacker(k.mode, 0, k.a_flags);
        kit::w8(a + 0x27, k.item_kind);
        uint32_t b = a;
        if (k.who != kSelf) b = other(1, 6.0f, 5.0f, k.b_flags);
        set_hp(b, k.hp, 10);
        if (k.dead) fall(b);
        // The exclusion compares a single byte, so only the low byte of the character's number is
        // planted. Rows without an exclusion plant 0xEE, which must not match a target's number.
        kit::w8(kBoostedNumber, k.excluded ? static_cast<uint8_t>(kit::r16(character_of(b))) : 0xEE);
        kit::w8(turn::kCombatState, k.state);
        potion_ok_ = k.potion_ok;
        EXPECT_EQ(kit::call(game::IsValidTarget, a, b, 0).u32(), k.expect);
        if (k.state == 25) { EXPECT_TRUE(rec().calls_of("RayCastCollision").empty()); }
    }
}

// A missile across a blocked cell: the line of sight between the two figures' sight points
// (world position lifted by the figure height less the half-extent) decides.
TEST_F(AttackModeTest, BlockedGridLineFallsBackOnTheLineOfSight) {
    struct Case {
        const char* what;
        bool blocked, wall, target_actor;
        uint32_t expect;
        size_t rays;
    };
    // The first row has a wall in sight and still expects 1 with no ray, which shows that the
    // sight test runs only after the grid line fails. Without a target figure there is no sight
    // point, so the last row is refused with no ray cast.
    const Case cases[] = {
        {"a clear grid line", false, true, true, 1, 0},
        {"blocked, clear sight", true, false, true, 1, 1},
        {"blocked, a wall in sight", true, true, true, 0, 1},
        {"blocked, the target without a figure", true, false, false, 0, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        reset_fight();
        // The target stands 6 cells away, past a missile's least distance and within the range of
        // 9, so only the blocked cell and the sight can decide.
        const uint32_t a = attacker(2, 9);
        const uint32_t b = other(1, 11.0f, 5.0f, 0x0012);
        if (!k.target_actor) kit::w32(kActorTable + 4, 0);
        if (k.blocked) set_cell(8, 5, 0x80);
        wall_ = k.wall;
        EXPECT_EQ(kit::call(game::IsValidTarget, a, b, 0).u32(), k.expect);
        ASSERT_EQ(rays_.size(), k.rays);
        if (k.rays == 1) {
            // figures at height 2.5, half-extent 0.25, figure height 1.5: 3.75
            const std::vector<float> from(rays_[0].from, rays_[0].from + 3), to(rays_[0].to, rays_[0].to + 3);
            EXPECT_EQ(from, (std::vector<float>{5.0f, 3.75f, 5.0f}));
            // World points are ordered x, height, grid y, so the grid row 5 appears as the third
            // number.
            EXPECT_EQ(to, (std::vector<float>{11.0f, 3.75f, 5.0f}));
        }
    }
}

TEST_F(AttackModeTest, AttackAnimationPairs) {
    struct Case {
        const char* what;
        std::vector<uint8_t> table;  // 14 bytes
        uint8_t key;
        uint32_t expect;
    };
    // Read as seven pairs of key and value. Key 3 gives 30 from the first pair, not the later 99.
    // Key 8 lies behind the mark 255 and gives the default 18. Asking for 255 also gives 18 and
    // not 77, so the end mark is tested before the key.
    const std::vector<uint8_t> listed = {3, 30, 5, 50, 3, 99, 255, 77, 8, 80, 0, 0, 0, 0};
    // No end mark here, so the scan has to stop by itself after seven pairs.
    const std::vector<uint8_t> full = {1, 10, 2, 20, 3, 30, 4, 40, 5, 50, 6, 60, 7, 70};
    const Case cases[] = {
        {"the first pair of a key", listed, 3, 30},
        {"another key", listed, 5, 50},
        {"a key past the end mark", listed, 8, 18},
        {"a missing key", listed, 9, 18},
        {"the end mark itself", listed, 255, 18},
        {"a table that starts with the end mark", {255, 30, 3, 30, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 3, 18},
        {"a full table, its last pair", full, 7, 70},
        {"a full table without the key", full, 9, 18},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        for (uint32_t i = 0; i < 14; i++) kit::w8(targets::kPairTable + i, k.table[i]);
        kit::w8(targets::kPairTable + 14, k.key);  // a pair past the table is never read
        // With this eighth pair in place, a scan that ran too far would answer 1 instead of 18 for
        // key 9 in the full table.
        kit::w8(targets::kPairTable + 15, 1);
        EXPECT_EQ(kit::call(game::LookupPairTable, 0xDEAD, k.key).u32(), k.expect);
    }
}

}  // namespace
}  // namespace combattest
