// The roaming groups' frame: the notice factor, noticing by the leader's animation, watching,
// chasing and fleeing, the fight a chase starts, giving up, resting; using a placement.
//
// With the planted data (sense value v = 10, C998 0.5, C990 0, C9A0 2, C9A8 0.75, C9B0 0.25,
// notice factor S = 2 for a party without skill 7): near = 2v = 20, base = 5, and the notice
// distances are 10 (animation 3), 5 (animation 2), 7.5 (animation 25), 2.5 (others); the
// give-up distance is 10.
#include "roaming_groups_fixture.h"
#include "memory/memory.h"

namespace motest {
namespace {

// Drives one spawned roaming group through single frames of UpdateRoamingGroups and checks how it
// reacts to the party leader. A test puts the leader at a distance and in an animation, runs a
// frame, then reads the group's slot in memory and the calls the recorder caught, above all
// ActorMoveTo. The slot keeps its state from frame to frame, so a table row that may start a
// pursuit is preceded by reset_group. Three tests run no frame and call GetNoticeFactor,
// UseGroupPlacement or GroupPlacementCondition directly.
class PursuitTest : public GroupsTest {
protected:
    void SetUp() override {
        GroupsTest::SetUp();
        member_ = kit::alloc(0x100);
        // Goes with best_ = 1 below: the member found is the one whose pointer sits here. With
        // this word zero the notice factor drops to 0, and the distances that depend on it shrink
        // to nothing.
        kit::w32(party_ + 4, member_);
        best_ = 1;
        placement_ = put_placement(0);
        slot_ = spawn(0);
        actor_ = actor_of(slot_);
        place(actor_, {0, 0, 0});
        kit::wf32(actor_ + game::mem::actor::facing + 4, -1.0f);
        // Fights are allowed by default, so a test that wants to see a plain chase at close range
        // has to clear this word first.
        kit::w16(game::mem::map_object_fights_allowed, 1);
    }
    // The default animation 0 has the shortest notice distance, 2.5, so a test that wants the
    // leader noticed from further off passes 3, which reaches 10.
    void leader_at(V3 p, int16_t anim = 0) {
        place(leader_, p);
        kit::w16(leader_ + game::mem::actor::anim, static_cast<uint16_t>(anim));
    }
    // The recorder is emptied first, so the calls read afterwards belong to this frame alone. The
    // ticks are what a group's wait counts down by.
    void frame(int16_t ticks = 1) {
        rec().clear();
        kit::call(game::UpdateRoamingGroups, game::mem::map_object_groups, ticks);
    }
    // The arguments are the actor, x, z, the radius and a last word of 0. Coordinates and radius
    // are raw float bits, so 2.0 reads as 0x40000000.
    std::vector<kit::Call> moves() const { return rec_->calls_of("ActorMoveTo"); }
    // The group back to walking its route, nothing computed, not pursuing.
    void reset_group() {
        kit::w16(slot_ + game::mem::roaming_group::pursuing, 0);
        // Zero marks the distances as not yet computed, so the next frame near the leader works
        // them out again from the planted data.
        kit::w16(slot_ + game::mem::roaming_group::near, 0);
        kit::w16(slot_ + game::mem::roaming_group::held, 0);
        // Far more than the one tick of a default frame, so the wait cannot run out and send the
        // group along its route; a move recorded in that frame then comes from the pursuit.
        kit::w16(slot_ + game::mem::roaming_group::wait, 1000);
        kit::w16(slot_ + game::mem::roaming_group::behaviour, mo::chase);
        kit::w16(slot_ + game::mem::roaming_group::route, mo::route_walk);
    }

    uint32_t member_ = 0, placement_ = 0, slot_ = 0, actor_ = 0;
};

// The party pointer, the member found and the member's pointer are each taken away in turn, and
// each loss gives 0 rather than B. Level 10 gives 2 - min(2, 10 / 10) x 0.5 = 1.5; level 40 would
// give a quotient of 4, which is cut to 2, so the factor stops at 1.
TEST_F(PursuitTest, NoticeFactorFollowsTheBestSkillSevenLevel) {
    struct Case {
        const char* what;
        bool party;
        uint32_t best, level;
        bool member;
        float factor;
    };
    // B - min(B, L / A) * x with A = 10, B = 2, x = 0.5.
    const Case cases[] = {
        {"level 0 gives B", true, 1, 0, true, 2.0f},
        {"level 10", true, 1, 10, true, 1.5f},
        {"level 40 stops at B", true, 1, 40, true, 1.0f},
        {"no party", false, 1, 10, true, 0.0f},
        {"no member found", true, 255, 10, true, 0.0f},
        {"empty member slot", true, 1, 10, false, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kit::w32(game::mem::party_record, c.party ? party_ : 0);
        kit::w32(party_ + 4, c.member ? member_ : 0);
        best_ = c.best;
        level_ = c.level;
        EXPECT_EQ(kit::call(game::GetNoticeFactor, 0.5f).f0, c.factor);
    }
}

// Without a party the factor is 0, which tells the distances that scale with it from those that do
// not: the ones for animation 25 and for other animations fall to 0, while those for animations 2
// and 3 and the give-up distance keep their values.
TEST_F(PursuitTest, NoticeDistancesFollowTheRegionAndTheFactor) {
    kit::wf64(game::mem::map_object_k990, 0.25);
    kit::wf32(game::mem::hud_daylight, 2.0f);
    kit::wf64(game::mem::map_object_k998, 1.0);  // base = 10 x (1 - 0.25 x 2) = 5
    // Inside near (20), so the distances get computed, but outside the longest notice distance
    // (10), so no pursuit starts.
    leader_at({15, 0, 0});
    kit::w32(game::mem::party_record, 0);             // factor 0
    frame();
    EXPECT_EQ(kit::rs16(slot_ + game::mem::roaming_group::near), 1);
    EXPECT_EQ(kit::rf32(slot_ + game::mem::roaming_group::notice_2), 5.0f);
    EXPECT_EQ(kit::rf32(slot_ + game::mem::roaming_group::notice_3), 10.0f);
    EXPECT_EQ(kit::rf32(slot_ + game::mem::roaming_group::notice_25), 0.0f);
    EXPECT_EQ(kit::rf32(slot_ + game::mem::roaming_group::notice), 0.0f);
    EXPECT_EQ(kit::rf32(slot_ + game::mem::roaming_group::give_up), 10.0f);
}

// The rows sit on each distance and just past it: a leader exactly at the limit is still noticed.
// Animations 3, 2 and 25 are reported as 3, 2 and 1, and the others as 0.
TEST_F(PursuitTest, NoticingDependsOnTheLeadersAnimation) {
    // Keeps a leader noticed at close range from starting a fight, so the frame ends in a chase
    // that the move can show.
    kit::w16(game::mem::map_object_fights_allowed, 0);
    struct Case {
        int16_t anim;
        float distance;
        bool noticed;
        uint8_t how;
    };
    const Case cases[] = {{3, 10.0f, true, 3}, {3, 10.5f, false, 0},   {2, 5.0f, true, 2},  {2, 5.5f, false, 0},
                          {25, 7.5f, true, 1}, {25, 8.0f, false, 0}, {0, 2.5f, true, 0}, {7, 3.0f, false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.anim << " at " << c.distance);
        reset_group();
        // A value none of the outcomes writes. It has to survive a frame without a notice, which
        // also tells "not written" apart from the valid answer 0.
        kit::w8(game::mem::map_object_how_noticed, 0xEE);
        leader_at({c.distance, 0, 0}, c.anim);
        frame();
        EXPECT_EQ(kit::rs16(slot_ + game::mem::roaming_group::pursuing), c.noticed ? 1 : 0);
        EXPECT_EQ(kit::r8(game::mem::map_object_how_noticed), c.noticed ? c.how : 0xEE);
        const auto m = moves();
        ASSERT_EQ(m.size(), c.noticed ? 1u : 0u);
        if (c.noticed) {
            // The chase runs at the leader with radius 2.
            EXPECT_EQ(m[0].args, (std::vector<uint32_t>{actor_, kit::r32(leader_ + game::mem::actor::position), 0, 0x40000000u, 0}));
        }
    }
}

// The group's coordinates and the leader's are in different frames, so 100 must be taken into
// account before measuring. The group at 105 in the west is at 5 in the centre's frame, 5 from the
// leader at 10. Comparing the raw numbers would give 95 and no notice.
TEST_F(PursuitTest, AGroupOfAnotherSectionMeasuresInTheCentresFrame) {
    // The group from SetUp has to go, since a second group near the leader would add its own move
    // to the single one expected below.
    kit::call(game::ReleaseAllRoamingGroups, game::mem::map_object_groups);
    kit::w16(game::mem::map_object_fights_allowed, 0);
    // The west section: its frame lies 100 further along x than the centre's.
    const uint32_t west = make_section(0x01);
    const uint32_t p = put(0, game::mem::map_object::kind_group, game::mem::map_object::enabled, {105.0f, 0, 0}, kLeash, west);
    kit::w16(p + game::mem::map_object_placement::first_point, 1);
    const uint32_t point = put(1, 3, 0, {105.0f, 0, 0}, 1.0f, west);
    kit::wf32(point + 0x30, 1.0f);
    kit::w16(point + 0x3C, 1000);
    kit::w16(point + 0x3E, mo::route_walk);
    const uint32_t s = kit::call(game::SpawnRoamingGroup, game::mem::map_object_groups, 0, 1, 0x01).u32();
    const uint32_t a = actor_of(s);
    place(a, {105.0f, 0, 0});
    leader_at({10.0f, 0, 0}, 3);  // 5 from the group, 10 from its eye
    frame();
    EXPECT_EQ(kit::rs16(s + game::mem::roaming_group::pursuing), 1);
    ASSERT_EQ(moves().size(), 1u);
    // The chase runs at the leader in the group's own frame.
    EXPECT_EQ(moves()[0].args[1], 0x42DC0000u);  // 110
    // Led 100 away from home: the home is 5 from the leader in the centre's frame, so the
    // group does not pause, it only goes back to its route.
    place(a, {205.0f, 0, 0});
    frame();
    // Now the group is at 105 in the centre's frame and the leader at 10, so 95 is past the
    // give-up distance of 10 and the pursuit ends. The pause is decided apart from that:
    // subtracting raw coordinates would put the home 95 from the leader instead of 5.
    EXPECT_TRUE(rec().calls_of("ActorClearWaypoints").empty());
    EXPECT_EQ(kit::r16(s + game::mem::roaming_group::route) & mo::route_paused, 0u);
    EXPECT_EQ(kit::rs16(s + game::mem::roaming_group::pursuing), 0);
}

TEST_F(PursuitTest, AHeldGroupNoticesNoOneButKeepsPursuing) {
    kit::w16(game::mem::map_object_fights_allowed, 0);
    kit::w16(slot_ + game::mem::roaming_group::held, 1);
    // Within the notice distance of any animation, so the held word is what stops the notice.
    leader_at({1.0f, 0, 0}, 3);
    frame();
    EXPECT_EQ(kit::rs16(slot_ + game::mem::roaming_group::pursuing), 0);
    EXPECT_TRUE(moves().empty());
    // Set by hand, because a held group cannot get here by noticing. The second frame shows that
    // being held blocks the start of a pursuit and not its continuation.
    kit::w16(slot_ + game::mem::roaming_group::pursuing, 1);
    frame();
    EXPECT_EQ(kit::rs16(slot_ + game::mem::roaming_group::pursuing), 1);
    EXPECT_EQ(moves().size(), 1u);
}

// Each refusing row changes one thing against the clear line. The height limits are not symmetric:
// 2.5 above is refused, 2.5 below is accepted and 3 below is refused. They are separate from the
// catch distance, since 2 across and 3 down is about 3.6, still inside 5.
TEST_F(PursuitTest, AChaseThatCatchesTheLeaderFightsOnlyWithAClearLineAndLeave) {
    struct Case {
        const char* what;
        uint16_t allowed;
        uint32_t hit;
        uint32_t conversation;
        float leader_y;
        bool fight;
    };
    const Case cases[] = {
        {"clear line", 1, 0, 0, 0.0f, true},
        {"fights not allowed", 0, 0, 0, 0.0f, false},
        {"line blocked", 1, 1, 0, 0.0f, false},
        {"a group that talks", 1, 0, 0x55, 0.0f, false},
        {"leader 1.9 above", 1, 0, 0, 1.9f, true},
        {"leader 2.5 above", 1, 0, 0, 2.5f, false},
        {"leader 2.5 below", 1, 0, 0, -2.5f, true},
        {"leader 3 below", 1, 0, 0, -3.0f, false},
    };
    kit::wf32(game::mem::map_object_catch_distance, 5.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reset_group();
        kit::w16(0x800DA3E0, c.allowed);  // fights allowed
        kit::w32(placement_ + game::mem::map_object_placement::conversation, c.conversation);
        // Cleared so that the value checked after a fight must have been written by this row's
        // frame.
        kit::w8(game::mem::map_object_who_met, 0);
        ray_hit_ = c.hit;
        leader_at({2.0f, c.leader_y, 0}, 3);
        frame();
        const auto fights = rec().calls_of("StartMapFight");
        ASSERT_EQ(fights.size(), c.fight ? 1u : 0u);
        if (c.fight) {
            // 900 is the number of the placement's done flag, the one the placement tests below
            // read and set through flags_.
            EXPECT_EQ(fights[0].args, (std::vector<uint32_t>{placement_, 900, 0}));
            EXPECT_EQ(kit::r8(game::mem::map_object_who_met), mo::met_caught);
            EXPECT_EQ(kit::rs16(slot_ + game::mem::roaming_group::behaviour), mo::watch);
            ASSERT_EQ(rec().calls_of("RequestFieldAction").size(), 1u);
            EXPECT_EQ(rec().calls_of("RequestFieldAction")[0].args[0], 2u);
            // The ray from the group's eye to the leader's, radius 0.5, nothing asked back.
            const auto ray = rec().calls_of("RayCastCollision")[0].args;
            EXPECT_EQ(ray[0], section_);
            // The eyes are 1 above the actors' positions: the group stands at height 0, and the
            // leader's end of the ray rises and falls with leader_y.
            EXPECT_EQ(kit::rf32(ray[1] + 4), 1.0f);
            EXPECT_EQ(kit::rf32(ray[2]), 2.0f);
            EXPECT_EQ(kit::rf32(ray[2] + 4), c.leader_y + 1.0f);
            EXPECT_EQ(ray[3], 0x3F000000u);
            EXPECT_EQ(std::vector<uint32_t>(ray.begin() + 4, ray.end()), (std::vector<uint32_t>{0, 0, 0}));
        } else {
            EXPECT_EQ(kit::rs16(slot_ + game::mem::roaming_group::behaviour), mo::chase);
            EXPECT_TRUE(rec().calls_of("RequestFieldAction").empty());
        }
    }
}

// The pause is a bit laid over the walking mode in the route word, so it is tested with a mask.
// The frame that starts the pause leaves wait at the full 300; its own tick is not taken off.
TEST_F(PursuitTest, ALostChasePausesThreeHundredTicksThenWalksToItsPointAgain) {
    kit::w16(slot_ + game::mem::roaming_group::pursuing, 1);
    kit::w16(slot_ + game::mem::roaming_group::near, 1);
    place(actor_, {60.0f, 0, 0});  // beyond the leash and its margin
    leader_at({200.0f, 0, 0});
    frame();
    EXPECT_EQ(rec().calls_of("ActorClearWaypoints").size(), 1u);
    EXPECT_EQ(kit::rs16(slot_ + game::mem::roaming_group::wait), 300);
    EXPECT_EQ(kit::r16(slot_ + game::mem::roaming_group::route) & mo::route_paused, mo::route_paused);
    EXPECT_EQ(kit::rs16(slot_ + game::mem::roaming_group::pursuing), 0);
    EXPECT_EQ(kit::rs16(slot_ + game::mem::roaming_group::near), 0);
    EXPECT_TRUE(moves().empty());

    // 300 - 299 leaves 1, so the group is still one tick short of moving.
    frame(299);
    EXPECT_EQ(kit::rs16(slot_ + game::mem::roaming_group::wait), 1);
    EXPECT_TRUE(moves().empty());
    // The pause over: back to the same point, without advancing the route.
    frame(1);
    EXPECT_EQ(kit::r16(slot_ + game::mem::roaming_group::route) & mo::route_paused, 0u);
    ASSERT_EQ(moves().size(), 1u);
    EXPECT_EQ(moves()[0].args[1], 0u);
    EXPECT_EQ(moves()[0].args[2], 0u);
}

TEST_F(PursuitTest, AGroupThatFallsBehindGoesBackToItsRoute) {
    kit::w16(slot_ + game::mem::roaming_group::pursuing, 1);
    kit::w16(slot_ + game::mem::roaming_group::near, 1);
    // Planted by hand to go with near = 1, which says that the distances are already computed. The
    // leader is 30 - 5 = 25 away, past both this and the near distance of 20.
    kit::wf32(slot_ + game::mem::roaming_group::give_up, 10.0f);
    kit::w16(slot_ + game::mem::roaming_group::behaviour, 0x7);  // acts on nothing
    place(actor_, {5.0f, 0, 0});
    leader_at({30.0f, 0, 0});
    frame();
    // Inside the leash: no pause, it walks to its point; out of the give-up distance: no pursuit.
    EXPECT_TRUE(rec().calls_of("ActorClearWaypoints").empty());
    ASSERT_EQ(moves().size(), 1u);
    EXPECT_EQ(kit::rs16(slot_ + game::mem::roaming_group::pursuing), 0);
    EXPECT_EQ(kit::rs16(slot_ + game::mem::roaming_group::near), 0);
}

// Fleeing aims one unit from the group's own position, whatever the leader's distance: a leader 2
// away along +z gives z = -1.0 (0xBF800000). Watching passes the vector from the leader to the
// group unscaled, (-3, -4) for a leader at (3, 4), since a model looks the opposite way to its
// facing.
TEST_F(PursuitTest, FleeingAndWatching) {
    kit::w16(slot_ + game::mem::roaming_group::behaviour, mo::flee);
    leader_at({0, 0, 2.0f}, 3);
    frame();
    ASSERT_EQ(moves().size(), 1u);
    // Away from the leader by one unit, radius 1.
    EXPECT_EQ(moves()[0].args, (std::vector<uint32_t>{actor_, 0, 0xBF800000u, 0x3F800000u, 0}));

    reset_group();
    kit::w16(slot_ + game::mem::roaming_group::behaviour, mo::watch);
    kit::w16(actor_ + game::mem::actor::anim, 9);
    leader_at({3.0f, 0, 4.0f}, 3);
    frame();
    EXPECT_EQ(kit::rs16(actor_ + game::mem::actor::anim), 0);
    ASSERT_EQ(rec().calls_of("ActorSetFacing").size(), 1u);
    EXPECT_EQ(rec().calls_of("ActorSetFacing")[0].args, (std::vector<uint32_t>{actor_, 0xC0400000u, 0xC0800000u}));
    EXPECT_TRUE(moves().empty());
    // Out of the watch distance it does not turn.
    leader_at({0, 0, 9.0f}, 3);
    frame();
    EXPECT_TRUE(rec().calls_of("ActorSetFacing").empty());
}

TEST_F(PursuitTest, TheEyeLooksAheadAlongTheModelsFacing) {
    kit::wf64(game::mem::map_object_eye_factor, 0.25);
    kit::w16(game::mem::map_object_fights_allowed, 0);
    // Facing (0, -1): the eye moves v x 0.25 = 2.5 toward +z.
    leader_at({0, 0, 12.5f}, 3);  // 10 from the eye: noticed
    frame();
    EXPECT_EQ(kit::rs16(slot_ + game::mem::roaming_group::pursuing), 1);
    // The first frame left the group pursuing, which would hide whether the second one notices
    // anything.
    reset_group();
    leader_at({0, 0, -7.6f}, 3);  // 10.1 from the eye
    frame();
    EXPECT_EQ(kit::rs16(slot_ + game::mem::roaming_group::pursuing), 0);
}

// Each row raises one obstacle and leaves the others at their free values, with field action 3 as
// the free one. The leader stands 1 away, close enough to be noticed, and wait staying at 50 after
// 5 ticks shows that the group's clock stops too.
TEST_F(PursuitTest, GroupsRestWhileTheFieldIsNotFree) {
    struct Case {
        const char* what;
        uint16_t fade;
        uint32_t busy;
        uint8_t action;
        bool window;
    };
    const Case cases[] = {{"fading", 1, 0, 3, false},
                          {"busy", 0, 1, 3, false},
                          {"field action", 0, 0, 2, false},
                          {"window open", 0, 0, 3, true}};
    const uint32_t list = kit::r32(game::mem::window_list);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kit::w16(slot_ + game::mem::roaming_group::wait, 50);
        kit::w16(game::mem::fade_state, c.fade);
        busy_ = c.busy;
        kit::w8(game::mem::field_action, c.action);
        kit::w32(list + 4, c.window ? 0x80123450 : 0);
        leader_at({1.0f, 0, 0}, 3);
        frame(5);
        EXPECT_EQ(kit::rs16(slot_ + game::mem::roaming_group::wait), 50);
        EXPECT_TRUE(moves().empty());
    }
}

// The grid centre is read as signed, so 0xFFFE is passed on as -2 (0xFFFFFFFE), and the last
// argument loses its high bits, 0x10033 becoming 0x33. The no-walk flag drops the stored walk
// state only: the partners are still turned to each other and the done flag is still set.
TEST_F(PursuitTest, UsingAPlacementTalksOrFights) {
    kit::w16(game::mem::section_grid_map_id, 12);
    kit::w16(game::mem::section_grid_centre_x, 0xFFFE);
    kit::w16(game::mem::section_grid_centre_z, 7);
    struct Case {
        uint32_t conversation;
        uint16_t group_flags;
        bool walks;
    };
    for (const Case c : {Case{0x4444, 0, true}, Case{0x4444, mo::group_no_talk_walk, false}}) {
        SCOPED_TRACE(c.group_flags);
        kit::w32(placement_ + game::mem::map_object_placement::conversation, c.conversation);
        kit::w16(placement_ + game::mem::map_object_placement::group_flags, c.group_flags);
        flags_[900] = 0;
        rec().clear();
        kit::call(game::UseGroupPlacement, placement_, 0, 0x10033);
        const auto walks = rec().calls_of("StoreWalkState");
        ASSERT_EQ(walks.size(), c.walks ? 1u : 0u);
        if (c.walks) {
            EXPECT_EQ(walks[0].args, (std::vector<uint32_t>{0x4444, 0, 12, 0xFFFFFFFEu, 7, 0x33}));
        }
        EXPECT_EQ(rec().calls_of("FaceConversationPartners")[0].args[0], slot_);
        EXPECT_EQ(flag(900), 1u);
        EXPECT_TRUE(rec().calls_of("StartMapFight").empty());
    }
    // Without a conversation: a fight; who met whom by whether the party came from behind.
    kit::w32(placement_ + game::mem::map_object_placement::conversation, 0);
    // The facing (0, -1) means the model looks toward +z, so a leader at z = 5 stands in front of
    // it and one at z = -5 behind.
    for (auto [z, met] : {std::pair{5.0f, 0}, std::pair{-5.0f, 1}}) {
        SCOPED_TRACE(z);
        leader_at({0, 0, z});
        kit::w8(game::mem::field_action, 3);
        kit::w8(game::mem::map_object_how_noticed, 9);
        rec().clear();
        kit::call(game::UseGroupPlacement, placement_, 0, 0);
        EXPECT_EQ(kit::r8(game::mem::map_object_who_met), met);
        EXPECT_EQ(kit::r8(game::mem::map_object_how_noticed), 0u);
        EXPECT_EQ(kit::r8(game::mem::field_action), 2u);
        EXPECT_EQ(rec().calls_of("StartMapFight")[0].args, (std::vector<uint32_t>{placement_, 900, 0}));
    }
}

// Flag 0x100 inverts the condition: with it 0 answers 1 and 1 answers 0. A done flag refuses a
// placement without a conversation, while one with a conversation can be used again.
TEST_F(PursuitTest, PlacementConditionNeedsTheDoneFlagClearWithoutAConversation) {
    struct Case {
        uint16_t condition, flags;
        uint32_t conversation, done;
        uint32_t answer;
    };
    const Case cases[] = {{1, 0, 0, 0, 1}, {1, 0, 0, 1, 0},      {1, 0, 7, 1, 1},
                          {0, 0, 7, 0, 0}, {0, 0x100, 0, 0, 1}, {1, 0x100, 0, 0, 0}};
    for (const Case& c : cases) {
        kit::w16(placement_ + game::mem::map_object::condition, c.condition);
        kit::w16(placement_ + game::mem::map_object::flags, c.flags);
        kit::w32(placement_ + game::mem::map_object_placement::conversation, c.conversation);
        flags_[900] = c.done;
        EXPECT_EQ(kit::call(game::GroupPlacementCondition, placement_).u32(), c.answer);
    }
}

}  // namespace
}  // namespace motest
