// SelectInteractionTarget: when it does nothing, which objects are candidates (the target's
// linked object by height, the cell's interactive objects, at most 16), the single
// candidate, the scoring among several (ties to the later, not-a-number scores choose
// nothing) and the action states; the distance and ground-position queries.
#include "game/interaction/interaction_fixture.h"
#include "memory/memory.h"

namespace interactiontest {
namespace {

constexpr uint16_t kActionBefore = 5;

class TargetTest : public InteractionTest {
protected:
    void SetUp() override {
        InteractionTest::SetUp();
        kit::w16(player_ + game::mem::actor::anim, kActionBefore);
    }
    void select() { kit::call(game::SelectInteractionTarget); }
};

TEST_F(TargetTest, NothingHappensWhenLockedBusyOrWithoutPlayerOrMap) {
    put_object(0, {0, 0, 5}, 1);
    cell_lists({0});
    struct Case {
        const char* what;
        uint16_t lock;
        uint32_t busy, player, map;
        bool asks_world;
    };
    const Case cases[] = {
        {"locked", 1, 0, 1, 1, false},
        {"world busy", 0, 1, 1, 1, true},
        {"no player", 0, 0, 0, 1, true},
        {"no map", 0, 0, 1, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rec().clear();
        kit::w16(game::mem::fade_state, c.lock);
        busy_ = c.busy;
        kit::w32(game::mem::field_state, c.player ? player_ : 0);
        kit::w32(game::mem::current_map, c.map ? map_ : 0);
        select();
        EXPECT_EQ(rec().calls_of("WorldBusy").size(), c.asks_world ? 1u : 0u);
        EXPECT_TRUE(rec().calls_of("CallObjectHandlerB").empty());
        EXPECT_TRUE(chosen().empty());
    }
    // Unlocked and free, the same object is used.
    kit::w16(game::mem::fade_state, 0);
    busy_ = 0;
    kit::w32(game::mem::field_state, player_);
    kit::w32(game::mem::current_map, map_);
    select();
    EXPECT_EQ(chosen(), std::vector<uint32_t>{0});
}

TEST_F(TargetTest, CandidatesOfTheCell) {
    // Objects failing one condition each, then one that passes with its gate equal.
    put_object(0, {0, 0, 1}, 1, 0);                                      // not interactive
    put_object(1, {0, 0, 1}, 1, in::interactive | in::disabled);         // disabled
    put_object(2, {0, 0, 1}, 1, in::interactive, 101);                   // gated above
    put_object(3, {0, 0, 1}, 1, in::interactive | 0x0004);               // refused below
    put_object(4, {0, 0, 1}, 1, in::interactive | 0x1000, 100);          // passes
    refused_.insert(object(3));
    cell_lists({0, 1, 2, 3, 4});
    select();
    std::vector<uint32_t> asked;
    for (const auto& c : rec().calls_of("CallObjectHandlerB")) asked.push_back(c.args[0]);
    EXPECT_EQ(asked, (std::vector<uint32_t>{object(3), object(4)}));
    EXPECT_EQ(chosen(), std::vector<uint32_t>{4});
}

TEST_F(TargetTest, OneCandidateRunsWithoutChangingTheActionState) {
    for (uint16_t kind : {1, 7, 3}) {
        SCOPED_TRACE(kind);
        rec().clear();
        kit::w16(game::mem::chose_kind7, 0);
        put_object(6, {3, 0, 4}, kind);
        cell_lists({6});
        select();
        EXPECT_EQ(chosen(), std::vector<uint32_t>{6});
        EXPECT_EQ(action(), kActionBefore);
        EXPECT_EQ(kit::r16(game::mem::chose_kind7), kind == 7 ? 1u : 0u);
    }
}

// Player at the origin facing +z, constants 1 and 0.5: score = (dot + 1) / 2 + nearness,
// where the dot is taken with the direction from the object to the player.
TEST_F(TargetTest, SeveralCandidatesScoreAndSetTheActionState) {
    struct Case {
        const char* what;
        uint16_t winner_kind;
        uint16_t action;
        uint16_t kind7_flag;
    };
    const Case cases[] = {
        {"kind 1", 1, 11, 0},
        {"kind 7", 7, 19, 1},
        {"other kind", 4, kActionBefore, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rec().clear();
        kit::w16(player_ + game::mem::actor::anim, kActionBefore);
        kit::w16(game::mem::chose_kind7, 0);
        put_object(0, {0, 0, 5}, 7);    // ahead, halfway: 0 + 0.5
        put_object(1, {0, 0, -2}, c.winner_kind);  // behind, near: 1 + 0.8
        put_object(2, {10, 0, 0}, 1);   // aside, farthest: 0.5 + 0
        cell_lists({0, 1, 2});
        select();
        EXPECT_EQ(chosen(), std::vector<uint32_t>{1});
        EXPECT_EQ(action(), c.action);
        EXPECT_EQ(kit::r16(game::mem::chose_kind7), c.kind7_flag);
    }
}

TEST_F(TargetTest, EqualScoresChooseTheLaterAndZeroDistancesChooseNothing) {
    // Two objects mirrored about the facing line score alike; a far one scores 0.
    put_object(0, {1, 0, -1}, 3);
    put_object(1, {-1, 0, -1}, 3);
    put_object(2, {0, 0, 10}, 3);
    for (const auto& [order, expected] : {std::pair{std::vector<uint16_t>{0, 1, 2}, 1u}, {{1, 0, 2}, 0u}}) {
        rec().clear();
        cell_lists(order);
        select();
        EXPECT_EQ(chosen(), std::vector<uint32_t>{expected});
    }

    // Every candidate on the player: every nearness is 0 / 0, no choice.
    rec().clear();
    put_object(3, {0, 0, 0}, 1);
    put_object(4, {0, 0, 0}, 7);
    cell_lists({3, 4});
    select();
    EXPECT_TRUE(chosen().empty());
    EXPECT_EQ(action(), kActionBefore);
    EXPECT_EQ(kit::r16(game::mem::chose_kind7), 0u);
}

TEST_F(TargetTest, AtMostSixteenCandidates) {
    // Twenty qualifying objects; the 17th is the one a player would pick.
    std::vector<uint16_t> all;
    for (uint16_t i = 0; i < 20; i++) {
        put_object(i, {static_cast<float>(i + 1), 0, 20}, 3);
        all.push_back(i);
    }
    put_object(16, {0, 0, -1}, 3);
    cell_lists(all);
    select();
    EXPECT_EQ(rec().calls_of("CallObjectHandlerB").size(), 16u);
    ASSERT_EQ(chosen().size(), 1u);
    EXPECT_LT(chosen()[0], 16u);

    // With the target's linked object first, fifteen of the cell's.
    rec().clear();
    put_object(30, {0, 0, 2}, 3);
    const uint32_t actor = kit::alloc(0x80), record = kit::alloc_words({actor});
    linked_index_ = 30;
    linked_record_ = record;
    select();
    EXPECT_EQ(rec().calls_of("CallObjectHandlerB").size(), 15u);
}

TEST_F(TargetTest, TheTargetsLinkedObjectByHeight) {
    put_object(9, {0, 0, 3}, 3);
    cell_lists({});
    const uint32_t actor = kit::alloc(0x80);
    linked_record_ = kit::alloc_words({actor});
    linked_index_ = 9;
    struct Case {
        float actor_y;
        uint16_t link_flags;
        bool candidate;
    };
    const Case cases[] = {
        {-4.9f, 0, true},    // 4.9 above: under the rise limit 5
        {-5.0f, 0, false},   // at the rise limit
        {2.9f, 0, true},     // 2.9 below: under the drop limit 3
        {0.0f, 0, true},     // level
        {3.0f, 0, false},    // at the drop limit
        {0.0f, 0x0004, false},
        {0.0f, 0x0008, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.actor_y);
        rec().clear();
        kit::wf32(actor + game::mem::actor::position + 4, c.actor_y);
        kit::w16(object(9) + game::mem::map_object_placement::group_flags, c.link_flags);
        select();
        EXPECT_EQ(chosen(), c.candidate ? std::vector<uint32_t>{9} : std::vector<uint32_t>{});
        EXPECT_TRUE(rec().calls_of("CallObjectHandlerB").empty());
    }
    // No linked object.
    rec().clear();
    linked_index_ = 0xFFFF;
    select();
    EXPECT_TRUE(chosen().empty());
}

TEST_F(TargetTest, DistanceAndGroundPosition) {
    const uint32_t point = kit::alloc(12);
    kit::wf32(point, 1);
    kit::wf32(point + 4, 2);
    kit::wf32(point + 8, 3);
    const uint32_t plain = put_object(0, {4, 6, 15}, 3), reach = put_object(1, {4, 6, 15}, 5);
    kit::wf32(player_ + game::mem::actor::nearest_distance, 2.5f);
    EXPECT_EQ(kit::call(game::GetObjectDistance, plain, point).f0, 13.0f);
    EXPECT_EQ(kit::call(game::GetObjectDistance, reach, point).f0, 2.5f);

    const uint32_t targets = kit::alloc(game::mem::actor::size * 3);
    kit::w32(game::mem::cell_table, targets);
    kit::wf32(targets + 2 * game::mem::actor::size + game::mem::actor::position, -7.0f);
    kit::wf32(targets + 2 * game::mem::actor::size + game::mem::actor::position + 8, 8.0f);
    const uint32_t out = kit::alloc(8);
    struct Case {
        uint32_t object;
        int16_t target;
        float x, z;
    };
    const Case cases[] = {{plain, 2, 4, 15}, {reach, 2, -7, 8}, {reach, -1, 4, 15}};
    for (const Case& c : cases) {
        kit::w16(player_ + game::mem::actor::nearest, static_cast<uint16_t>(c.target));
        kit::call(game::GetObjectPosition2D, c.object, out);
        EXPECT_EQ(kit::rf32(out), c.x);
        EXPECT_EQ(kit::rf32(out + 4), c.z);
    }
}

}  // namespace
}  // namespace interactiontest
