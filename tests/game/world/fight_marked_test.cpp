// The two marked creatures: the aura's amount (r - d, squared without the ward item), nothing at
// exactly the radius, hit points equal to the amount ending the fight instead, the combatants the
// aura passes by, the fifth turn without the item ending the fight with nobody near; contact of
// the two actors in 3-D against both radii and the margin; the ending with and without the item;
// the nearness tests, strict on the diagonal and false when one axis alone is too far.
#include "fight_fixture.h"
#include "memory/memory.h"

namespace fighttest {
namespace {

constexpr uint32_t kTextTable = 0x80F60000, kMarkedText = 0x80F60400;
constexpr float kRadius = 4.0f;
constexpr uint16_t kFlagOutOfAura = 0x40;

class MarkedTest : public FightTest {
protected:
    void SetUp() override {
        FightTest::SetUp();
        kit::wf32(game::mem::fight_aura_radius, kRadius);
        kit::wf32(game::mem::fight_contact_margin, 0.25f);
        kit::w16(game::mem::fight_ward_item, 0x0321);
        kit::w32(cs_ + game::mem::combat_state::texts, kTextTable);
        kit::w32(kTextTable + 4 * fg::text_marked_end, kMarkedText);
        rec().at(0x80079BCC, "PartyHasId", 2, [this](uint8_t*, recomp_context*) { return ward_; });
        rec().at(0x8006035C, "CombatDistance", 2, [this](uint8_t*, recomp_context* ctx) {
            ctx->fpr[0].u32.lo = bits(distance_[kit::arg_u32(ctx, 1)]);
            return 0u;
        });
        rec().at(0x8006E93C, "GetHP", 1, [this](uint8_t*, recomp_context* ctx) { return hp_[kit::arg_u32(ctx, 0)]; });
        rec().at(0x8006EA54, "IsDead", 1, [this](uint8_t*, recomp_context* ctx) {
            return dead_.count(kit::arg_u32(ctx, 0)) ? 1u : 0u;
        });
        stub(0x8006EB8C, "TakeDamage", 3);
        stub(0x8008A128, "ShowFloatingNumber", 3);
        stub(0x8005E604, "ShowCombatMessage", 3);
        stub(0x80053880, "StartCinematic", 3);
        for (uint32_t i = 0; i < 4; i++) {
            c_[i] = combatant(i);
            // Entity ids i + 0x10: their records are entries 0x10.. of the entity table.
            kit::w16(kit::r32(c_[i] + game::mem::combatant::character), static_cast<uint16_t>(0x10 + i));
            hp_[character(i)] = 100;
            distance_[c_[i]] = 50.0f;
        }
        kit::w8(game::mem::fight_marked_a, 0);
        kit::w8(game::mem::fight_marked_b, 0xFF);
        kit::w8(game::mem::fight_state, 7);
    }
    uint32_t character(uint32_t i) const { return kit::r32(c_[i] + game::mem::combatant::character); }
    void set_kind(uint32_t i, uint8_t kind) {
        kit::w8(kit::r32(entities_ + game::mem::character_header::rows) + game::mem::character_row::size * (0x10 + i) + game::mem::character_row::category, kind);
    }
    uint32_t aura() { return kit::call(game::ApplyMarkedAura).u32(); }

    uint32_t c_[4] = {};
    uint32_t ward_ = 1;
    std::map<uint32_t, float> distance_;
    std::map<uint32_t, uint32_t> hp_;
    std::set<uint32_t> dead_;
};

TEST_F(MarkedTest, TheAuraHurtsByNearnessFarMoreWithoutTheWard) {
    struct Case {
        float d;
        uint32_t ward, hp;
        int32_t damage;  // -1: no damage
        uint32_t result;
        uint8_t state;
    };
    const Case cases[] = {
        {4.0f, 1, 100, -1, 0, 7},   // exactly the radius: nothing
        {4.0f, 0, 100, -1, 0, 7},
        {0.0f, 1, 100, 4, 0, 7},    // r with the item
        {0.0f, 0, 100, 16, 0, 7},   // r squared without
        {2.5f, 0, 100, 2, 0, 7},    // 1.5 squared, truncated
        {1.0f, 1, 100, 3, 0, 7},
        {3.99f, 1, 100, 0, 0, 7},   // the amount falls towards 0 at the radius
        {0.0f, 0, 16, -1, 1, 29},   // hit points equal to the amount: the fight ends instead
        {0.0f, 0, 17, 16, 0, 7},
        {0.0f, 1, 4, -1, 1, 17},    // with the item the ending is state 17
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.d * 1000 + c.ward * 100 + c.hp);
        rec().clear();
        kit::w8(game::mem::fight_state, 7);
        kit::w32(cs_ + game::mem::combat_state::fight_counter, 0);
        ward_ = c.ward;
        distance_[c_[2]] = c.d;
        hp_[character(2)] = c.hp;
        EXPECT_EQ(aura(), c.result);
        EXPECT_EQ(kit::r8(game::mem::fight_state), c.state);
        if (c.damage < 0) {
            EXPECT_EQ(count_of("TakeDamage"), 0u);
        } else {
            EXPECT_EQ(args_of("TakeDamage"), (std::vector<uint32_t>{character(2), static_cast<uint32_t>(c.damage), c_[2]}));
            // The number floats over the victim's actor when it is non-zero.
            EXPECT_EQ(args_of("ShowFloatingNumber"),
                      c.damage ? (std::vector<uint32_t>{actor_of(2), 0, static_cast<uint32_t>(c.damage)})
                               : std::vector<uint32_t>{});
        }
        // A is never measured against itself; the others far away are not touched.
        for (const auto& call : rec_->calls_of("CombatDistance")) {
            EXPECT_EQ(call.args[0], c_[0]);
            EXPECT_NE(call.args[1], c_[0]);
        }
    }
}

TEST_F(MarkedTest, TheAuraPassesSomeCombatantsBy) {
    struct Case {
        const char* why;
        std::function<void()> plant;
    };
    const Case cases[] = {
        {"flag bit 6", [this] { kit::w16(c_[2] + game::mem::combatant::flags, kFlagOutOfAura); }},
        {"dead", [this] { dead_ = {character(2)}; }},
        {"kind 5", [this] { set_kind(2, 5); }},
        {"no character", [this] { kit::w32(c_[2] + game::mem::combatant::character, 0); }},
        {"no entry", [this] { kit::w32(cs_ + game::mem::combat_state::combatants + 8, 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const uint32_t character2 = character(2);
        rec().clear();
        distance_[c_[2]] = 0.0f;
        c.plant();
        EXPECT_EQ(aura(), 0u);
        EXPECT_EQ(count_of("TakeDamage"), 0u);
        // Put the combatant back.
        kit::w16(c_[2] + game::mem::combatant::flags, 0);
        dead_.clear();
        set_kind(2, 0);
        kit::w32(c_[2] + game::mem::combatant::character, character2);
        kit::w32(cs_ + game::mem::combat_state::combatants + 8, c_[2]);
    }
    // Kind 4 is not immune.
    set_kind(2, 4);
    aura();
    EXPECT_EQ(count_of("TakeDamage"), 1u);
}

TEST_F(MarkedTest, TheFifthTurnWithoutTheItemEndsTheFightThoughNoOneIsNear) {
    ward_ = 0;
    kit::w32(cs_ + game::mem::combat_state::fight_counter, 0);
    for (int turn = 1; turn <= 4; turn++) {
        EXPECT_EQ(aura(), 0u) << turn;
        EXPECT_EQ(kit::r8(game::mem::fight_state), 7);
    }
    EXPECT_EQ(aura(), 1u);
    EXPECT_EQ(kit::r8(game::mem::fight_state), fg::st_marked_end);
    EXPECT_EQ(args_of("ShowCombatMessage"), (std::vector<uint32_t>{cs_, kMarkedText, 0}));
    // With the item the turns are not counted; without a mark nothing happens.
    ward_ = 1;
    kit::w32(cs_ + game::mem::combat_state::fight_counter, 4);
    kit::w8(game::mem::fight_state, 7);
    EXPECT_EQ(aura(), 0u);
    EXPECT_EQ(kit::r32(cs_ + game::mem::combat_state::fight_counter), 4u);
    ward_ = 0;
    kit::w8(game::mem::fight_marked_a, 0xFF);
    EXPECT_EQ(aura(), 0u);
    EXPECT_EQ(kit::r32(cs_ + game::mem::combat_state::fight_counter), 4u);
    EXPECT_EQ(kit::r8(game::mem::fight_state), 7);
}

TEST_F(MarkedTest, TheTwoActorsTouchIn3DWithBothRadiiAndTheMargin) {
    kit::w8(game::mem::fight_marked_b, 1);
    kit::wf32(actor_of(0) + game::mem::actor::effective_size, 1.0f);
    kit::wf32(actor_of(1) + game::mem::actor::effective_size, 0.5f);
    put3(actor_of(0) + game::mem::actor::position, {2.0f, 0.0f, 3.0f});
    kit::w16(actor_of(0) + game::mem::actor::anim, 5);
    kit::w16(actor_of(3) + game::mem::actor::anim, 12);
    struct Case {
        std::array<float, 3> b;
        uint32_t ward;
        uint8_t state;
    };
    // Touching at 1.0 + 0.5 + 0.25 = 1.75 or nearer.
    const Case cases[] = {
        {{2.0f, 1.75f, 3.0f}, 0, fg::st_marked_end},   // exactly touching
        {{2.0f, 1.76f, 3.0f}, 0, 7},
        {{3.0f, 1.5f, 3.0f}, 0, 7},                    // 1.0 apart on the ground, 1.8 in 3-D
        {{3.0f, 1.0f, 3.5f}, 1, fg::st_marked_ward},  // 1.5 in 3-D, with the item
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.b[1] * 100 + c.ward);
        rec().clear();
        kit::w8(game::mem::fight_state, 7);
        ward_ = c.ward;
        put3(actor_of(1) + game::mem::actor::position, c.b);
        kit::call(game::CheckMarkedContact);
        EXPECT_EQ(kit::r8(game::mem::fight_state), c.state);
        EXPECT_EQ(args_of("StartCinematic"),
                  c.state == fg::st_marked_ward ? (std::vector<uint32_t>{1, 4, 1}) : std::vector<uint32_t>{});
        EXPECT_EQ(count_of("ShowCombatMessage"), c.state == fg::st_marked_end ? 1u : 0u);
    }
    // The marked ending stops every combatant's requested animation.
    EXPECT_EQ(kit::rs16(actor_of(0) + game::mem::actor::anim), 0);
    EXPECT_EQ(kit::rs16(actor_of(3) + game::mem::actor::anim), 0);
    // No test in states 17, 29 and 30, without either mark or without either actor.
    put3(actor_of(1) + game::mem::actor::position, {2.0f, 0.0f, 3.0f});
    for (uint8_t s : {fg::st_marked_ward, fg::st_marked_end, fg::st_count_fade}) {
        rec().clear();
        kit::w8(game::mem::fight_state, s);
        kit::call(game::CheckMarkedContact);
        EXPECT_EQ(kit::r8(game::mem::fight_state), s);
        EXPECT_TRUE(rec_->calls_of("ShowCombatMessage").empty());
    }
    kit::w8(game::mem::fight_state, 7);
    kit::w8(game::mem::fight_marked_b, 0xFF);
    kit::call(game::CheckMarkedContact);
    kit::w8(game::mem::fight_marked_b, 1);
    kit::w32(game::mem::combat_actor_table + 4, 0);
    kit::call(game::CheckMarkedContact);
    EXPECT_EQ(kit::r8(game::mem::fight_state), 7);
}

TEST_F(MarkedTest, NearnessIsStrictOnTheDiagonalAndPerAxis) {
    const uint32_t p = c_[1], q = c_[2];
    struct Case {
        float dx, dy;
        uint32_t within;
    };
    const Case cases[] = {
        {6.0f, 8.0f, 0},   {-6.0f, -8.0f, 0}, {5.9f, 8.0f, 1}, {10.5f, 0.0f, 0}, {0.0f, -10.5f, 0},
        {10.0f, 0.0f, 0}, {9.99f, 0.0f, 1},  {0.0f, 0.0f, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dx * 100 + c.dy);
        kit::wf32(p + 0, 3.0f);
        kit::wf32(p + 4, -2.0f);
        kit::wf32(q + 0, 3.0f + c.dx);
        kit::wf32(q + 4, -2.0f + c.dy);
        EXPECT_EQ(kit::call(game::CombatantsWithin, p, q, bits(10.0f)).u32(), c.within);
    }
    // Near A: another combatant within 10 of it; A itself is near when anyone is.
    for (uint32_t i = 0; i < 4; i++) {
        kit::wf32(c_[i] + 0, 20.0f * static_cast<float>(i));
        kit::wf32(c_[i] + 4, 0.0f);
    }
    EXPECT_EQ(kit::call(game::IsNearMarkedCombatant, c_[2]).u32(), 0u);
    EXPECT_EQ(kit::call(game::IsNearMarkedCombatant, c_[0]).u32(), 0u);
    kit::wf32(c_[3] + 0, 7.0f);
    EXPECT_EQ(kit::call(game::IsNearMarkedCombatant, c_[3]).u32(), 1u);
    EXPECT_EQ(kit::call(game::IsNearMarkedCombatant, c_[0]).u32(), 1u);
    EXPECT_EQ(kit::call(game::AnyCombatantNear, c_[0]).u32(), 1u);
    kit::w32(cs_ + game::mem::combat_state::combatants + 12, 0);  // an empty entry is skipped
    EXPECT_EQ(kit::call(game::AnyCombatantNear, c_[0]).u32(), 0u);
    kit::w8(game::mem::fight_marked_a, 0xFF);
    EXPECT_EQ(kit::call(game::IsNearMarkedCombatant, c_[3]).u32(), 0u);
}

}  // namespace
}  // namespace fighttest
