// Spell and item targeting: the source's side rule, the focus combatant, effects already
// carried and refusals, the per-spell entity rules, the caster's stamina, charges and sky
// (only for a combatant that drives its own turns), the area around the caster or the aimed
// point, spells 12 and 21, the grid line and the line of sight from the eye point, and the
// number of targets.
#include "game/objects/collision_fixture.h"
#include "targets_fixture.h"

namespace combattest {
namespace {

using objtest::HostGrid;
using objtest::HostTriangle;

// Checks which combatants a spell or item source can reach. Tests place a source with give_source,
// set up the grid, rays, stamina or refusals, and then ask SpellReachesTarget through reaches();
// several also call the single rule behind the answer, to show that rule and whole agree. Most
// tests loop over a table of cases on one fixture, so each pass must reset whatever the last one
// changed. A derived fixture swaps the scripted rays for the real ray cast over a planted floor
// and wall.
class SpellTargetTest : public TargetsTest {
protected:
    void SetUp() override {
        TargetsTest::SetUp();
        // Slots 0 to 4 in order. The enemies' flag word differs from the caster's and the friend's
        // by bit 0x10, which sets the sides apart. Along x the enemies stand 3, 6 and 11 cells
        // from the caster, distances the area cases rely on.
        caster_ = fighter_at(0, 5.0f, 5.0f, 0x0002, 3);
        enemy_ = fighter_at(1, 8.0f, 5.0f, 0x0012, 1);
        friend_ = fighter_at(2, 5.0f, 8.0f, 0x0002, 1);
        far_ = fighter_at(3, 11.0f, 5.0f, 0x0012, 1);
        aimed_far_ = fighter_at(4, 16.0f, 5.0f, 0x0012, 1);
    }
    uint32_t reaches(uint32_t b) { return kit::call(game::SpellReachesTarget, caster_, b).u32(); }
    // The entity id is the first halfword of the character.
    static void set_id(uint32_t c, uint16_t id) { kit::w16(character_of(c), id); }
    // The character's slot entries: one of kind `kind`.
    static void carries(uint32_t c, uint8_t kind) {
        // Room for 15 entry addresses, of which the first is filled; an entry's first byte is its
        // kind.
        const uint32_t table = kit::alloc(60), e = kit::alloc(24);
        kit::w8(e, kind);
        kit::w32(table, e);
        kit::w32(character_of(c) + 0x34, table);
    }

    uint32_t caster_ = 0, enemy_ = 0, friend_ = 0, far_ = 0, aimed_far_ = 0;
};

TEST_F(SpellTargetTest, SideFocusAndRefusals) {
    struct Case {
        const char* what;
        // 0 allows both sides, 1 the caster's own, 2 the other.
        uint8_t side;
        int target;  // slot
        int focus;   // the focus slot, 255 none
        bool carried, refused, off_field, dead, no_source;
        uint32_t expect;
    };
    const Case cases[] = {
        {"an enemy in the area", 0, 1, 255, false, false, false, false, false, 1},
        {"a friend in the area", 0, 2, 255, false, false, false, false, false, 1},
        {"own side only: an enemy", 1, 1, 255, false, false, false, false, false, 0},
        {"own side only: a friend", 1, 2, 255, false, false, false, false, false, 1},
        {"other side only: a friend", 2, 2, 255, false, false, false, false, false, 0},
        {"other side only: an enemy", 2, 1, 255, false, false, false, false, false, 1},
        {"the target is the focus combatant", 0, 1, 1, false, false, false, false, false, 0},
        {"the caster is the focus combatant", 0, 2, 0, false, false, false, false, false, 0},
        {"the effect carried already", 0, 1, 255, true, false, false, false, false, 0},
        {"the target refuses the source", 0, 1, 255, false, true, false, false, false, 0},
        {"the target off the field", 0, 1, 255, false, false, true, false, false, 0},
        {"the target fallen", 0, 1, 255, false, false, false, true, false, 0},
        {"no source in use", 0, 1, 255, false, false, false, false, true, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const uint32_t b = kit::r32(record_ + 0x52D0 + 4 * static_cast<uint32_t>(k.target));
        // Radius 2 at rank 2 covers 4 cells, enough for the enemy and the friend at 3, so distance
        // decides none of these cases.
        const uint32_t s = give_source(caster_, 3, 2, 1, k.side, 2);
        // The source is given first and then dropped, so the caster is left with none in use.
        if (k.no_source) sources_.clear();
        kit::w8(turn::kFocusSlot, static_cast<uint8_t>(k.focus));
        // Takes away the entry table an earlier case may have planted.
        kit::w32(character_of(b) + 0x34, 0);
        // The kind carried equals the source's index, 3, which is what makes the effect count as
        // already there.
        if (k.carried) carries(b, 3);
        refusals_.clear();
        if (k.refused) refusals_[character_of(b)] = 8;
        fallen_.clear();
        if (k.dead) fall(b);
        // Saved here and put back at the end of the pass, because bit 0x40 takes the combatant off
        // the field for later cases too.
        const uint16_t flags = kit::r16(b + 0x2C);
        if (k.off_field) kit::w16(b + 0x2C, static_cast<uint16_t>(flags | 0x40));
        EXPECT_EQ(reaches(b), k.expect);
        // SpellCanTarget leaves the focus rule out: where a focus slot is set it still answers 1,
        // although SpellReachesTarget answers 0. The other refusals show in both.
        if (!k.no_source) { EXPECT_EQ(kit::call(game::SpellCanTarget, caster_, b, s).u32(), k.focus == 255 ? k.expect : 1u); }
        kit::w16(b + 0x2C, flags);
    }
}

TEST_F(SpellTargetTest, EntityRules) {
    struct Case {
        uint32_t index;
        uint16_t id;
        uint8_t category;
        uint32_t expect;
    };
    // Spells 4, 15, 17 and 27 go by the target's id, spell 16 by its category, where 5 is refused
    // and 4 is not. Spell 5 has no such rule here and accepts category 5.
    const Case cases[] = {
        {4, 0x02BF, 0, 1},  {4, 0x02C2, 0, 1},  {4, 0x02C0, 0, 0},  {15, 0x02C7, 0, 1}, {15, 0x02BE, 0, 0},
        {16, 0x0230, 5, 0}, {16, 0x0230, 4, 1}, {17, 0x02AA, 0, 1}, {17, 0x02AB, 0, 0}, {27, 0x02BE, 0, 1},
        {27, 0x02B6, 0, 1}, {27, 0x02BF, 0, 0}, {5, 0x0230, 5, 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.index) + " on " + std::to_string(k.id));
        set_id(enemy_, k.id);
        // Rows are found by the id's low byte: 0x0230 uses row 0x30.
        kit::w8(entity_rows_ + 128 * (k.id & 0xFF) + 0x17, k.category);
        const uint32_t s = give_source(caster_, k.index, 2, 1, 0, 2);
        // The caster argument is a made-up value, so the answer must come from the target and the
        // source alone.
        EXPECT_EQ(kit::call(game::SpellAllowsEntity, 0xDEAD, enemy_, s).u32(), k.expect);
        EXPECT_EQ(reaches(enemy_), k.expect);
    }
}

TEST_F(SpellTargetTest, CasterStaminaChargesAndSky) {
    struct Case {
        const char* what;
        int ai_flags;  // -1: no AI record
        uint8_t stamina;
        uint32_t charges, sky;
        uint32_t expect;
    };
    // The first two cases have no stamina, no charges and a sky value of 3 and still pass: without
    // AI flag 0x08 these conditions are not applied. The last three each spoil one condition and
    // leave the others good.
    const Case cases[] = {
        {"a party member: never stopped", -1, 0, 0, 3, 1},
        {"AI flag 0x08 clear: never stopped", 0x07, 0, 0, 3, 1},
        {"AI driving its turns, stamina 1 for a cost of 1", 0x08, 1, 1, 0, 1},
        {"AI driving its turns, no stamina", 0x08, 0, 1, 0, 0},
        {"AI driving its turns, no charges", 0x08, 5, 0, 0, 0},
        {"AI driving its turns, the sky refuses", 0x08, 5, 1, 4, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // Drops the AI record of the previous case, so that -1 really means none.
        kit::w32(caster_ + 0x44, 0);
        if (k.ai_flags >= 0) give_ai(caster_, static_cast<uint8_t>(k.ai_flags));
        // Statistic 5 is the stamina the check reads.
        stat(caster_, 5, k.stamina);
        charges_ = k.charges;
        sky_modifier_ = k.sky;
        const uint32_t s = give_source(caster_, 3, 2, 1, 0, 2);
        EXPECT_EQ(kit::call(game::CasterCanCastNow, caster_, enemy_, s).u32(), k.expect);
        EXPECT_EQ(reaches(enemy_), k.expect);
    }
    // The target's own refusal stops a caster that drives its turns here as well.
    give_ai(caster_, 0x08);
    // Stamina, charges and sky are all good now, so a 0 can come only from the refusal.
    stat(caster_, 5, 5);
    charges_ = 1;
    sky_modifier_ = 0;
    refusals_[character_of(enemy_)] = 9;
    EXPECT_EQ(kit::call(game::CasterCanCastNow, caster_, enemy_, give_source(caster_, 3, 2, 1)).u32(), 0u);
}

TEST_F(SpellTargetTest, AreaAndSelfOnlySources) {
    struct Case {
        const char* what;
        uint32_t index;
        uint8_t rank, target_mode, radius, flags;
        int target;  // slot
        bool blocked;
        uint32_t expect;
    };
    // Caster at (5, 5); enemy 3 cells east, far enemy 6, aimed-far enemy 11; figures'
    // half-extent 1; the aimed point (12, 5).
    const Case cases[] = {
        {"radius 2 x 2 = 4 reaches 3 cells", 3, 2, 1, 2, 0, 1, false, 1},
        {"radius 4 + extent 1 falls short of 6 cells", 3, 2, 1, 2, 0, 3, false, 0},
        {"radius 5 + extent 1 reaches 6 cells", 3, 1, 1, 5, 0, 3, false, 1},
        {"spell 21 has no area", 21, 2, 1, 2, 0, 3, false, 1},
        {"spell 21 still needs the grid or the sight", 21, 2, 1, 2, 0, 3, true, 0},
        {"spell 12 on an enemy", 12, 2, 1, 9, 0, 1, false, 0},
        {"spell 12 on the caster", 12, 2, 1, 9, 0, 0, false, 1},
        {"target mode 0 on an enemy", 3, 2, 0, 9, 0, 1, false, 0},
        {"target mode 0 on the caster", 3, 2, 0, 9, 0, 0, false, 1},
        {"aimed: radius rank 2 + 1 reaches the enemy 1 cell from the point", 3, 2, 1, 10, 0x10, 3, true, 1},
        {"aimed: radius rank 2 + 1 falls short of 4 cells", 3, 2, 1, 10, 0x10, 4, false, 0},
        {"aimed: the caster 7 cells off", 3, 2, 1, 10, 0x10, 0, false, 0},
    };
    const float aimed_x = 12.0f, aimed_y = 5.0f;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // A fresh grid for each case clears the cell blocked by an earlier one.
        make_grid(20, 20);
        // Cell (9, 5) lies on the straight line from the caster to the far enemy. The aimed case
        // passes with this cell and the sight both blocked, so it needs neither line.
        if (k.blocked) set_cell(9, 5, 0x80);
        wall_ = true;  // any sight line is blocked: only the grid line lets a spell through
        kit::wf32(record_ + 0x18, aimed_x);
        kit::wf32(record_ + 0x1C, aimed_y);
        const uint32_t b = kit::r32(record_ + 0x52D0 + 4 * static_cast<uint32_t>(k.target));
        give_source(caster_, k.index, k.rank, k.target_mode, 0, k.radius, k.flags);
        EXPECT_EQ(reaches(b), k.expect);
    }
}

// The grid line blocked: the sight line from the eye (the ground under the centre raised by
// the eye height, or height 10 without ground) to the target's figure lifted by its height
// less its half-extent.
TEST_F(SpellTargetTest, EyePointAndSightLine) {
    struct Case {
        const char* what;
        bool ground, wall, target_actor;
        uint32_t expect;
        // Empty when no ray at all should be cast.
        std::vector<float> eye;
    };
    // With ground, the eye takes the x and z of the point the ray hit, 5.25 and 4.75, not the
    // caster's own 5 and 5. Without ground it keeps the caster's centre at height 10.
    const Case cases[] = {
        {"ground under the caster", true, false, true, 1, {5.25f, 1.0f + targets::kEye, 4.75f}},
        {"no ground", false, false, true, 1, {5.0f, 10.0f, 5.0f}},
        {"a wall in sight", true, true, true, 0, {5.25f, 1.0f + targets::kEye, 4.75f}},
        {"a target without a figure", true, false, false, 0, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        make_grid(20, 20);
        // With the grid line closed, the sight line alone decides.
        set_cell(9, 5, 0x80);
        rays_.clear();
        ground_set_ = k.ground;
        ground_[0] = 5.25f, ground_[1] = 1.0f, ground_[2] = 4.75f;
        wall_ = k.wall;
        const uint32_t b = fighter_at(5, 11.0f, 5.0f, 0x0012, 1, -1, k.target_actor);
        // Spell 21 has no area, so the 6 cells to the target cannot be the reason for a refusal.
        give_source(caster_, 21, 2, 1, 0, 2);
        EXPECT_EQ(reaches(b), k.expect);
        if (k.eye.empty()) {
            EXPECT_TRUE(rays_.empty());
            continue;
        }
        // First the ray down through the caster's centre to find the ground, then the sight line
        // that starts from its result.
        ASSERT_EQ(rays_.size(), 2u);
        const std::vector<float> down_from(rays_[0].from, rays_[0].from + 3), down_to(rays_[0].to, rays_[0].to + 3);
        EXPECT_EQ(down_from, (std::vector<float>{5.0f, 50.0f, 5.0f}));
        EXPECT_EQ(down_to, (std::vector<float>{5.0f, -10.0f, 5.0f}));
        const std::vector<float> eye(rays_[1].from, rays_[1].from + 3), target(rays_[1].to, rays_[1].to + 3);
        EXPECT_EQ(eye, k.eye);
        // the figure at height 2.5, half-extent 1, figure height 1.5
        EXPECT_EQ(target, (std::vector<float>{11.0f, 3.0f, 5.0f}));
    }
}

// The real ray cast on a floor at height 1, with a wall standing between caster and target
// or not: the sight line from the eye above the floor decides.
class SpellOnAFloorTest : public SpellTargetTest {
protected:
    // Set in the constructor because googletest runs it before SetUp, so the choice is already
    // made when the fixture is built up.
    SpellOnAFloorTest() { real_rays_ = true; }
    void plant_world(bool with_wall) {
        HostGrid g(20, 20);
        for (const HostTriangle& t : objtest::quad({0, 1.0f, 0}, {20, 1.0f, 0}, {20, 1.0f, 20}, {0, 1.0f, 20}, {0, 1, 0}))
            g.list_everywhere(g.add(t));
        if (with_wall)
            for (const HostTriangle& t : objtest::wall_x(8.5f, -1.0f, 0.0f, 20.0f)) g.list_everywhere(g.add(t));
        const uint32_t built = g.build();
        // Copies the first 0x50 bytes of the built grid, 20 words, over the terrain's own at
        // offset 8. Addresses among them go on pointing at the blocks that build() made.
        for (uint32_t i = 0; i < 0x50; i += 4) kit::w32(terrain_ + 8 + i, kit::r32(built + i));
    }
};

TEST_F(SpellOnAFloorTest, SightOverTheFloor) {
    for (const bool wall : {false, true}) {
        SCOPED_TRACE(wall ? "a wall between" : "open floor");
        plant_world(wall);
        make_grid(20, 20);
        // Closes the grid line, so that the real ray cast has to settle both cases.
        set_cell(9, 5, 0x80);
        give_source(caster_, 21, 2, 1, 0, 2);
        EXPECT_EQ(reaches(far_), wall ? 0u : 1u);
    }
}

TEST_F(SpellTargetTest, NumberOfTargets) {
    struct Case {
        uint8_t target_mode, rank;
        uint32_t expect;
    };
    // Five combatants in the fight.
    const Case cases[] = {{3, 1, 1}, {3, 2, 1}, {3, 3, 2}, {3, 4, 2}, {3, 9, 5}, {2, 1, 5}, {1, 7, 1}, {0, 7, 1}, {4, 7, 1}};
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.target_mode) + " at rank " + std::to_string(k.rank));
        give_source(caster_, 3, k.rank, k.target_mode, 1);
        EXPECT_EQ(kit::call(game::SpellTargetCount, caster_).u32(), k.expect);
        // The side value 1 makes this 1 whatever the mode and rank; the source with side 2 below
        // gives 0.
        EXPECT_EQ(kit::call(game::SpellTargetsFriends, caster_).u32(), 1u);
    }
    give_source(caster_, 3, 2, 1, 2);
    EXPECT_EQ(kit::call(game::SpellTargetsFriends, caster_).u32(), 0u);
    // Without a source in use both questions answer 0.
    sources_.clear();
    EXPECT_EQ(kit::call(game::SpellTargetCount, caster_).u32(), 0u);
    EXPECT_EQ(kit::call(game::SpellTargetsFriends, caster_).u32(), 0u);
}

}  // namespace
}  // namespace combattest
