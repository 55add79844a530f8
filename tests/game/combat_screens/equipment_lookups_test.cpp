// From an actor to its combatant's equipment and the weapon's hit sound.
#include <gtest/gtest.h>

#include <set>

#include "hud_fixture.h"

namespace hudtest {
namespace {

constexpr uint32_t kSounds = 0x800D44D0, kWeaponIndices = 0x800E2920, kGenerator = 0x800D8088;

class LookupsTest : public HudTest {
protected:
    void SetUp() override {
        HudTest::SetUp();
        kit::wf32(0x800D52E8, 2.3283064e-10f);  // the generator's fraction: 2^-32
        kit::w32(kGenerator, 12345);
        // Weapon ids 0x7nn are row nn of the weapon table.
        rec().at(kLookupIndex, "LookupDatabaseIndex", 3,
                 [](uint8_t*, recomp_context* ctx) { return kit::arg_u32(ctx, 0) & 0xFFu; });
        for (uint32_t row = 0; row < 67; row++)
            for (uint32_t col = 0; col < 4; col++) kit::w16(kSounds + 8 * row + 2 * col, static_cast<uint16_t>(100 * row + col + 1));
        const uint8_t list[] = {3, 7, 7, 12, 255};
        for (uint32_t i = 0; i < sizeof list; i++) kit::w8(kWeaponIndices + i, list[i]);
        kit::w8(record_ + 1, 0);
    }
    // Combatant `index` with its actor and a character holding the given items (0: none).
    uint32_t armed(uint8_t index, uint16_t weapon, uint16_t armour, uint16_t shield, bool pair = true) {
        const uint32_t ch = character(0x201);
        const auto item = [](uint16_t id) {
            if (id == 0) return 0u;
            const uint32_t r = kit::alloc(0x28);
            kit::w16(r, id);
            return r;
        };
        kit::w32(ch + 0x24, item(weapon));
        if (pair) {
            const uint32_t p = kit::alloc(8);
            kit::w32(p, item(armour));
            kit::w32(p + 4, item(shield));
            kit::w32(ch + 0x20, p);
        }
        combatant(index, ch);
        const uint32_t a = kit::alloc(kActorBytes);
        kit::w32(kActorTable + 4 * index, a);
        return a;
    }
    static uint32_t ask(GameFunction f, uint32_t actor) { return kit::call(f, actor).u32(); }
};

TEST_F(LookupsTest, EachLookupFindsItsItemInAFightAndNothingOutside) {
    const uint32_t a0 = armed(0, 0x703, 0x511, 0x622);
    const uint32_t a1 = armed(1, 0, 0, 0, false);  // unarmed, no armour pair
    const uint32_t a2 = armed(2, 0x707, 0x512, 0);
    const uint32_t stranger = kit::alloc(kActorBytes);
    struct Case {
        uint32_t actor;
        uint32_t index, weapon, armour, shield;
    } cases[] = {{a0, 0, 0x703, 0x511, 0x622}, {a1, 1, 0, 0, 0}, {a2, 2, 0x707, 0x512, 0},
                 {stranger, 0xFFFFFFFF, 0, 0, 0}};
    for (uint8_t mode : {2, 0, 3}) {
        kit::w8(kGameMode, mode);
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "mode " << int(mode) << " actor " << c.index);
            const bool fighting = mode == 2;
            EXPECT_EQ(ask(game::CombatantIndexOfActor, c.actor), fighting ? c.index : 0xFFFFFFFFu);
            EXPECT_EQ(ask(game::ActorWeaponId, c.actor), fighting ? c.weapon : 0u);
            EXPECT_EQ(ask(game::ActorArmourId, c.actor), fighting ? c.armour : 0u);
            EXPECT_EQ(ask(game::ActorShieldId, c.actor), fighting ? c.shield : 0u);
            if (!fighting || c.weapon == 0) { EXPECT_EQ(ask(game::ActorWeaponSound, c.actor), 0u); }
        }
    }
    // A combatant slot without a combatant, or a combatant without a character.
    kit::w8(kGameMode, 2);
    kit::w32(record_ + 0x52D0 + 4, 0);
    EXPECT_EQ(ask(game::ActorWeaponId, a1), 0u);
    kit::w32(kit::r32(record_ + 0x52D0) + 0x40, 0);
    EXPECT_EQ(ask(game::ActorArmourId, a0), 0u);
    EXPECT_EQ(ask(game::ActorWeaponSound, a0), 0u);
    // A fight's mode without its combat record: no combatant to find.
    kit::w32(kRecord, 0);
    EXPECT_EQ(ask(game::CombatantIndexOfActor, a2), 0xFFFFFFFFu);
    EXPECT_EQ(ask(game::ActorWeaponId, a2), 0u);
}

TEST_F(LookupsTest, TheWeaponSoundComesFromTheFirstListedRow) {
    kit::w8(kGameMode, 2);
    struct Case {
        uint16_t weapon;
        std::set<uint32_t> sounds;  // both columns of the row, or 0
    } cases[] = {{0x703, {1, 2}},      // index 3: row 0
                 {0x707, {101, 102}},  // index 7, listed at rows 1 and 2: the first
                 {0x70C, {301, 302}},  // index 12: row 3
                 {0x705, {0}},         // not listed
                 {0x700, {0}}};        // index 0, not listed
    for (const Case& c : cases) {
        SCOPED_TRACE(c.weapon);
        const uint32_t a = armed(0, c.weapon, 0, 0);
        std::set<uint32_t> seen;
        for (int i = 0; i < 200; i++) seen.insert(ask(game::ActorWeaponSound, a));
        EXPECT_EQ(seen, c.sounds);
    }
    // A list that names a row for every table row and no end: the walk stops with the table.
    for (uint32_t i = 0; i < 80; i++) kit::w8(kWeaponIndices + i, 9);
    EXPECT_EQ(ask(game::ActorWeaponSound, armed(0, 0x70A, 0, 0)), 0u);
    EXPECT_EQ(ask(game::ActorWeaponSound, armed(0, 0x709, 0, 0)) / 100, 0u);
}

}  // namespace
}  // namespace hudtest
