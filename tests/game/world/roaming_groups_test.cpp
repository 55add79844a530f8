// The roaming groups' table: spawning from placements, the free-slot stack against a host
// model, releases, a full table, routes and their branches.
#include <random>

#include "roaming_groups_fixture.h"
#include "memory/memory.h"

namespace motest {
namespace {

// Calls the game's roaming group functions on planted placements and route points, then reads the
// slots, the table and the recorded calls back. Slot numbers come from a stack: a spawn takes the
// entry at the used count and raises the count, a release lowers it and writes the slot number
// there. The spawn puts an actor at its placement, loads the first route point and sends the actor
// walking; the route functions later work on the same slot. A placement has to be planted before
// the spawn that reads it, and the recorder is cleared where setup calls would spoil a count.
TEST_F(GroupsTest, RandomSpawnsAndReleasesKeepTheStackLikeAHostModel) {
    for (uint32_t i = 0; i < 39; i++) put_placement(i);
    std::vector<uint16_t> model(39);
    for (uint16_t i = 0; i < 39; i++) model[i] = i;
    uint32_t model_used = 0;
    std::vector<bool> in_use(39, false);
    std::mt19937 pick(74);
    for (int step = 0; step < 400; step++) {
        // An empty table must spawn, since the release branch would take a remainder by a busy
        // list of size zero, and a full one must release. In both cases pick() is not drawn, so
        // changing this condition changes the whole sequence that follows from the seed.
        const bool spawn_one = model_used == 0 || (model_used < 39 && pick() % 2 == 0);
        if (spawn_one) {
            // The stack entry at the old count names the slot the game must hand out. After taking
            // slots 0, 1, 2 and releasing 1, the count is 2 and entry 2 holds 1, so the next spawn
            // gets slot 1 again.
            const uint16_t expect = model[model_used++];
            // The placement is drawn freely and may already have a group. That must not matter:
            // the slot depends on the stack alone.
            const uint32_t s = spawn(pick() % 39);
            ASSERT_EQ(s, slot(expect)) << step;
            in_use[expect] = true;
        } else {
            std::vector<uint16_t> busy;
            for (uint16_t i = 0; i < 39; i++)
                if (in_use[i]) busy.push_back(i);
            const uint16_t which = busy[pick() % busy.size()];
            kit::call(game::ReleaseRoamingGroup, game::mem::map_object_groups, slot(which));
            in_use[which] = false;
            model[--model_used] = which;
        }
        ASSERT_EQ(used(), model_used) << step;
        // Only entries from the used count up are free slots. Those below belong to slots already
        // taken and are not compared.
        for (uint32_t i = model_used; i < 39; i++) ASSERT_EQ(stack(i), model[i]) << step << " " << i;
        for (uint16_t i = 0; i < 39; i++) {
            ASSERT_EQ(kit::rs16(slot(i) + game::mem::roaming_group::in_use), in_use[i] ? 1 : 0) << step;
            // The slot's own number has to survive spawns and releases, because it is what a
            // release pushes back on the stack.
            ASSERT_EQ(kit::r16(slot(i) + game::mem::roaming_group::index), i);
        }
    }
}

TEST_F(GroupsTest, SpawnOnAFullTableIsRefusedAndWritesNothing) {
    // One placement more than there are slots: 0 to 38 fill the table and 39 is left for the spawn
    // that has to fail.
    for (uint32_t i = 0; i < 40; i++) put_placement(i);
    for (uint32_t i = 0; i < 39; i++) ASSERT_NE(spawn(i), 0u);
    // The 0x58 bytes cover the whole table: the array pointer, 39 two-byte stack entries from
    // offset 4, and the used, capacity and allocated halfwords from 0x52.
    const auto table = kit::read_bytes(game::mem::map_object_groups, 0x58);
    // The slots and what lies past them on the heap.
    const auto slots = kit::read_bytes(array_, 39 * game::mem::roaming_group::size + 256);
    // A successful spawn writes its slot number into the placement, so a refused one is also
    // checked for leaving the placement as it was.
    const auto placement = kit::read_bytes(object(39), game::mem::map_object::size);
    rec().clear();
    EXPECT_EQ(spawn(39), 0u);
    // The full table has to be noticed before an actor is asked for, or that actor would belong to
    // no slot.
    EXPECT_TRUE(rec().calls_of("SpawnActor").empty());
    EXPECT_EQ(kit::read_bytes(game::mem::map_object_groups, 0x58), table);
    EXPECT_EQ(kit::read_bytes(array_, 39 * game::mem::roaming_group::size + 256), slots);
    EXPECT_EQ(kit::read_bytes(object(39), game::mem::map_object::size), placement);
}

TEST_F(GroupsTest, SpawnSetsUpTheSlotAndTheActor) {
    struct Case {
        uint32_t conversation;
        int16_t behaviour;
        bool party_value;
    };
    // The conversation decides both other columns: without one the group chases and its actor gets
    // the party value, with one it only watches and the value stays 0.
    const Case cases[] = {{0, mo::chase, true}, {0x1234, mo::watch, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.conversation);
        // Gives the previous case's slot back, so that both cases expect slot 0.
        kit::call(game::ReleaseAllRoamingGroups, game::mem::map_object_groups);
        rec().clear();
        const uint32_t p = put_placement(4, {30.0f, 2.0f, -20.0f}, c.conversation);
        put_point(kPoint, {10.0f, 0.0f, 5.0f}, mo::route_walk, kPoint, kPoint, 0.0f, 3.0f);
        const uint32_t s = spawn(4, 0x5150);
        ASSERT_EQ(s, slot(0));
        const uint32_t a = actor_of(s);
        EXPECT_EQ(kit::r16(p + game::mem::map_object_placement::slot), 0u);
        EXPECT_EQ(kit::rs16(s + game::mem::roaming_group::in_use), 1);
        EXPECT_EQ(kit::r16(s + game::mem::roaming_group::placement), 4u);
        EXPECT_EQ(kit::rs16(s + game::mem::roaming_group::behaviour), c.behaviour);
        EXPECT_EQ(kit::r32(s + game::mem::roaming_group::serial), 0x5150u);
        EXPECT_EQ(spawn_size_, 1.5f);
        EXPECT_EQ(rec().calls_of("SpawnActor")[0].args[4], 0x3204u);  // the id's model
        EXPECT_EQ(kit::r8(a + game::mem::actor::code), 0x11u);
        EXPECT_EQ(kit::r16(a + game::mem::actor::timing_id), 0x204u);
        // Masked, because only this one flag is required and other body flags may be set as well.
        EXPECT_EQ(kit::r16(a + game::mem::actor::body_flags) & mo::a_no_push, mo::a_no_push);
        EXPECT_EQ(kit::rf32(a + game::mem::actor::scale), 2.0f);
        // The effective size is the spawn size times the scale: 1.5 * 2.0 = 3.0.
        EXPECT_EQ(kit::rf32(a + game::mem::actor::effective_size), 3.0f);
        EXPECT_EQ(kit::r16(a + game::mem::actor::database_index), 77u);
        EXPECT_EQ(kit::r16(a + game::mem::actor::party_value), c.party_value ? 0x99u : 0u);
        if (c.party_value) {
            EXPECT_EQ(rec().calls_of("PartyValue")[0].args, (std::vector<uint32_t>{party_, 6}));
        }
        // Home and leash from the placement; the actor stands there, placed from its height.
        EXPECT_EQ(kit::rf32(s + game::mem::roaming_group::home), 30.0f);
        EXPECT_EQ(kit::rf32(s + game::mem::roaming_group::home + 4), -20.0f);
        EXPECT_EQ(kit::rf32(s + game::mem::roaming_group::leash), kLeash);
        EXPECT_EQ(kit::rf32(a + game::mem::actor::position), 30.0f);
        EXPECT_EQ(kit::rf32(a + game::mem::actor::position + 8), -20.0f);
        // The second argument is the bit pattern of 2.0f, the height given to the placement above.
        EXPECT_EQ(rec().calls_of("PlaceActor")[0].args, (std::vector<uint32_t>{a, 0x40000000u, 1, 0}));
        // The first point is the target, far enough to walk to.
        EXPECT_EQ(kit::rf32(s + game::mem::roaming_group::target), 10.0f);
        EXPECT_EQ(kit::rf32(s + game::mem::roaming_group::target + 4), 5.0f);
        EXPECT_EQ(kit::rf32(s + game::mem::roaming_group::arrival), 3.0f);
        const auto moves = rec().calls_of("ActorMoveTo");
        ASSERT_EQ(moves.size(), 1u);
        // The floats arrive as bit patterns: 10.0 and 5.0 for the target, 3.0 for the arrival
        // radius. From (30, -20) to (10, 5) is about 32 units, well beyond that radius, so the
        // actor is sent off at once.
        EXPECT_EQ(moves[0].args, (std::vector<uint32_t>{a, 0x41200000u, 0x40A00000u, 0x40400000u, 0}));
    }
}

TEST_F(GroupsTest, AFirstPointWithoutTheWalkFlagStopsAfterPlacing) {
    put_placement(0);
    put_point(kPoint, {0, 0, 0}, mo::route_face);
    // The spawn insists on a walk flag at its first point and stops the game at this address
    // otherwise. The two checks below fix the moment: the actor has been placed, but the facing
    // flag has not been acted on yet.
    EXPECT_EQ(kit::crashed([&] { spawn(0); }), 0x8000F008u);
    EXPECT_EQ(rec().calls_of("PlaceActor").size(), 1u);
    EXPECT_TRUE(rec().calls_of("ActorSetFacing").empty());
}

TEST_F(GroupsTest, FindingAGroupByActorIdOrStoppingWithTheId) {
    kit::write_string(game::mem::map_object_lost_actor_format, "no group %d");
    put_placement(0);
    put_placement(1);
    spawn(0);
    const uint32_t second = spawn(1);
    // A slot in use without an actor is passed over.
    kit::w32(slot(0) + game::mem::roaming_group::actor, 0);
    // The id is the first halfword of the actor. Slot 0 comes first in the table and is still
    // marked in use, so the search has to skip its null actor to reach the second group.
    EXPECT_EQ(kit::call(game::FindRoamingGroupByActor, kit::r16(actor_of(second))).u32(), second);
    // Only the low 16 bits of the id count: 0x10000 + 999 is reported as 999 in the text written
    // before the stop.
    EXPECT_EQ(kit::crashed([&] { kit::call(game::FindRoamingGroupByActor, 0x10000 + 999); }), 0x8000ECC8u);
    EXPECT_EQ(kit::read_string(game::mem::text_buffer), "no group 999");
}

TEST_F(GroupsTest, SectionSpawnsSkipDialogueTheThirdWorldKindAndChartedGroups) {
    struct Case {
        const char* what;
        uint8_t mode;
        int16_t world_kind;
        std::set<uint32_t> charted;
        std::vector<uint32_t> spawned;  // placement indexes
    };
    const std::vector<Case> cases = {
        {"walking", mo::mode_walking, 0, {}, {0, 2}},
        {"dialogue", mo::mode_dialogue, 0, {}, {}},
        {"world kind 2", mo::mode_walking, 2, {}, {}},
        {"world kind 1", mo::mode_walking, 1, {}, {0, 2}},
        {"charted", mo::mode_walking, 0, {2}, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kit::call(game::ReleaseAllRoamingGroups, game::mem::map_object_groups);
        put_placement(0);
        put_placement(1, {0, 0, 0}, 0, 0);  // disabled
        put_placement(2);
        // An object of another kind among the placements, which the section spawn has to pass
        // over.
        put(3, game::mem::map_object::kind_trigger);
        kit::w8(game::mem::game_mode, c.mode);
        kit::w16(game::mem::entry_world_kind, static_cast<uint16_t>(c.world_kind));
        kit::w8(game::mem::map_object_map_byte, 9);
        // Indexes in this set count as charted when the game asks through ChartHasEntry, so in the
        // last case placement 2 is refused and only 0 spawns.
        charted_ = c.charted;
        rec().clear();
        kit::call(game::SpawnSectionGroups, game::mem::map_object_groups, section_, 0x77, 0x11);
        std::vector<uint32_t> spawned;
        for (uint32_t i = 0; i < 39; i++) {
            if (kit::rs16(slot(i) + game::mem::roaming_group::in_use) == 0) continue;
            spawned.push_back(kit::r16(slot(i) + game::mem::roaming_group::placement));
            EXPECT_EQ(kit::r32(slot(i) + game::mem::roaming_group::serial), 0x77u);
        }
        // Releases of the earlier case can change the order in which slots are handed out, so the
        // placements found are compared without regard to it.
        std::sort(spawned.begin(), spawned.end());
        EXPECT_EQ(spawned, c.spawned);
        if (c.mode == mo::mode_walking && c.world_kind != 2) {
            const auto asked = rec().calls_of("ChartHasEntry");
            // Two questions, for placements 0 and 2: the disabled placement and the trigger are
            // dropped before the chart is asked. The arguments of the second carry the placement
            // index 2, the planted map byte 9 and the 0x11 passed to the call.
            ASSERT_EQ(asked.size(), 2u);
            EXPECT_EQ(asked[1].args, (std::vector<uint32_t>{2, 9, 0, 0, 0x11, 5}));
        }
    }
}

TEST_F(GroupsTest, ReleasingASectionKeepsTheOthersAndDetachingKeepsTheActor) {
    // What lies after the 39 slots looks like a slot of the section in use: it is not one.
    const uint32_t past = slot(39);
    // Cleared first, so that the false slot holds nothing but its in-use mark and serial. A loop
    // running one slot too far would then match serial 5 and release it.
    for (uint32_t k = 0; k < game::mem::roaming_group::size; k += 4) kit::w32(past + k, 0);
    kit::w16(past + game::mem::roaming_group::in_use, 1);
    kit::w32(past + game::mem::roaming_group::serial, 5);
    for (uint32_t i = 0; i < 5; i++) put_placement(i);
    const uint32_t serials[] = {5, 6, 5, 6, 5};
    std::vector<uint32_t> actors;
    for (uint32_t i = 0; i < 5; i++) actors.push_back(actor_of(spawn(i, serials[i])));
    rec().clear();
    kit::call(game::ReleaseSectionGroups, game::mem::map_object_groups, 5);
    std::vector<uint32_t> gone;
    for (const auto& c : rec().calls_of("DespawnActor")) gone.push_back(c.args[0]);
    EXPECT_EQ(gone, (std::vector<uint32_t>{actors[0], actors[2], actors[4]}));
    EXPECT_EQ(used(), 2u);
    EXPECT_EQ(kit::rs16(past + game::mem::roaming_group::in_use), 1);
    for (uint32_t i = 0; i < 5; i++) EXPECT_EQ(kit::rs16(slot(i) + game::mem::roaming_group::in_use), serials[i] == 6 ? 1 : 0) << i;
    // The free slots were pushed in release order on top of the untouched ones.
    EXPECT_EQ(stack(2), 4u);
    EXPECT_EQ(stack(3), 2u);
    EXPECT_EQ(stack(4), 0u);
    EXPECT_EQ(stack(5), 5u);

    rec().clear();
    // Detaching frees the slot like a release but returns the actor instead of despawning it, so
    // the caller has it from here on. The count falls from 2 to 1 and entry 1 receives slot 3.
    EXPECT_EQ(kit::call(game::DetachRoamingGroup, game::mem::map_object_groups, slot(3)).u32(), actors[3]);
    EXPECT_TRUE(rec().calls_of("DespawnActor").empty());
    EXPECT_EQ(kit::r32(slot(3) + game::mem::roaming_group::actor), 0u);
    EXPECT_EQ(kit::rs16(slot(3) + game::mem::roaming_group::in_use), 0);
    EXPECT_EQ(used(), 1u);
    EXPECT_EQ(stack(1), 3u);
}

TEST_F(GroupsTest, AlternativeProbabilityZeroOrOneChoosesTheBranch) {
    put_placement(0);
    put_point(61, {20.0f, 0, 1.0f}, mo::route_walk, 61, 61);
    put_point(62, {-7.0f, 0, 3.0f}, mo::route_walk, 62, 62);
    const uint32_t s = spawn(0);
    for (auto [chance, x, z] : {std::tuple{0.0f, 20.0f, 1.0f}, std::tuple{1.0f, -7.0f, 3.0f}}) {
        SCOPED_TRACE(chance);
        // The two point numbers are the normal and the alternative branch: chance 0 has to lead to
        // 61 and chance 1 to 62.
        put_point(kPoint, {0, 0, 0}, mo::route_walk, 61, 62, chance);
        // The branch is drawn at random, so one pass could be right by luck. The starting point is
        // loaded again each time because 61 and 62 lead back to themselves and the group would
        // never return to the fork.
        for (int i = 0; i < 25; i++) {
            kit::call(game::LoadRoutePoint, game::mem::map_object_groups, s, kPoint);
            kit::call(game::NextRoutePoint, game::mem::map_object_groups, s);
            // No wander radius: the point itself.
            ASSERT_EQ(kit::rf32(s + game::mem::roaming_group::target), x);
            ASSERT_EQ(kit::rf32(s + game::mem::roaming_group::target + 4), z);
        }
    }
}

TEST_F(GroupsTest, WanderingStaysWithinTheRadius) {
    // sinf and cosf read their series from game data: Taylor terms over the range reduced by pi.
    const double pi = 3.14159265358979323846;
    const double series[7] = {-1.0 / 6, 1.0 / 120, -1.0 / 5040, 1.0 / 362880, 1.0 / pi, pi, 0.0};
    for (uint32_t i = 0; i < 7; i++) {
        kit::wf64(0x800D6E28 + 8 * i, series[i]);
        kit::wf64(0x800D6BC8 + 8 * i, series[i]);
    }
    for (uint32_t a : {0x800D6E68u, 0x800D6E70u, 0x800D6C08u, 0x800D6C10u}) kit::wf64(a, 0.5);
    put_placement(0);
    put_point(61, {20.0f, 0, 1.0f}, mo::route_walk, 61, 61, 0.0f, 1.0f, 4.0f);
    // Both branches lead to 61, and 61 leads to itself, so each step below picks a target around
    // (20, 1) with a wander radius of 4.
    put_point(kPoint, {0, 0, 0}, mo::route_walk, 61, 61);
    const uint32_t s = spawn(0);
    float farthest = 0.0f;
    for (int i = 0; i < 50; i++) {
        kit::call(game::NextRoutePoint, game::mem::map_object_groups, s);
        const float dx = kit::rf32(s + game::mem::roaming_group::target) - 20.0f, dz = kit::rf32(s + game::mem::roaming_group::target + 4) - 1.0f;
        const float d = std::sqrt(dx * dx + dz * dz);
        // The small excess over 4 allows for float rounding in the sine, the cosine and the
        // distance.
        ASSERT_LE(d, 4.0001f);
        farthest = std::max(farthest, d);
    }
    // Guards against a wander that does nothing: a target always on the point itself would pass
    // the upper bound with a distance of 0.
    EXPECT_GT(farthest, 0.5f);
}

TEST_F(GroupsTest, GoingToAPointWalksWhenFarAndFacesAFacingPoint) {
    put_placement(0);
    const uint32_t s = spawn(0);
    const uint32_t a = actor_of(s);
    struct Case {
        uint16_t route;
        V3 actor;
        float arrival;
        uint16_t group_flags;
        bool moves;
        std::vector<uint32_t> facing;  // empty: none
    };
    // Walking needs a distance above the arrival radius: 4 against 3 moves, 4 against 4 does not.
    // From (3, 0, 4) the distance is 5, which gives the facing (0.6, 0.8). In the last case the
    // actor is 2 away with an arrival radius of 1, yet it only turns: the facing flag wins over
    // the walk flag.
    const std::vector<Case> cases = {
        {mo::route_walk, {4, 0, 0}, 3.0f, 0, true, {}},
        {mo::route_walk, {4, 0, 0}, 4.0f, 0, false, {}},  // within the arrival radius
        {mo::route_walk, {0, 0, -5}, 3.0f, 3, true, {}},
        // The unit vector from the point to the actor.
        {mo::route_face, {3, 0, 4}, 1.0f, 0, false, {0x3F19999Au, 0x3F4CCCCDu}},
        {mo::route_walk | mo::route_face, {0, 0, 2}, 1.0f, 0, false, {0, 0x3F800000u}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.route);
        put_point(kPoint, {0, 0, 0}, c.route, kPoint, kPoint, 0.0f, c.arrival);
        kit::w16(object(0) + game::mem::map_object_placement::group_flags, c.group_flags);
        place(a, c.actor);
        kit::call(game::LoadRoutePoint, game::mem::map_object_groups, s, kPoint);
        kit::w16(s + game::mem::roaming_group::held, 3);
        // The spawn already sent the actor walking, and that move must not be counted here.
        rec().clear();
        kit::call(game::GoToRoutePoint, s);
        // The held value goes from 3 to 2 in each case, whether the actor walks, turns or does
        // neither.
        EXPECT_EQ(kit::r16(s + game::mem::roaming_group::held), 2u);
        const auto moves = rec().calls_of("ActorMoveTo");
        ASSERT_EQ(moves.size(), c.moves ? 1u : 0u);
        if (c.moves) {
            // Of the placement's group flags only bit 2 is handed on, so flags of 3 arrive as 2.
            EXPECT_EQ(moves[0].args, (std::vector<uint32_t>{a, 0, 0, kit::r32(s + game::mem::roaming_group::arrival), c.group_flags & 2u}));
        }
        const auto faces = rec().calls_of("ActorSetFacing");
        ASSERT_EQ(faces.size(), c.facing.empty() ? 0u : 1u);
        if (!c.facing.empty()) {
            EXPECT_EQ(faces[0].args, (std::vector<uint32_t>{a, c.facing[0], c.facing[1]}));
        }
    }
}

TEST_F(GroupsTest, CentredPositionAddsTheSectionsOffset) {
    put_placement(0);
    const uint32_t s = spawn(0);
    const uint32_t a = actor_of(s);
    place(a, {1.0f, 2.0f, 3.0f});
    // The high digit is the column and the low digit the row. Column 0 moves x by minus one
    // extent, row 2 moves z by plus one, and the height stays as it is.
    kit::w8(a + game::mem::actor::code, 0x02);  // west column, south row
    const uint32_t out = kit::alloc(12);
    kit::call(game::GetRoamingGroupCentredPos, s, out);
    EXPECT_EQ(kit::rf32(out), 1.0f - kExtent);
    EXPECT_EQ(kit::rf32(out + 4), 2.0f);
    EXPECT_EQ(kit::rf32(out + 8), 3.0f + kExtent);
}

TEST_F(GroupsTest, ASmallTableTouchesOnlyItsOwnEntries) {
    // The dialogue scene's table of 8: stack entries and slots past the 8th are not written.
    const uint32_t table = kit::alloc(0x58);
    // A marker that no slot number of this table can equal, so an entry written past the eighth
    // shows up.
    for (uint32_t i = 0; i < 39; i++) kit::w16(table + 4 + 2 * i, 0xEEEE);
    kit::call(game::InitRoamingGroupTable, table, 8);
    const uint32_t array = kit::r32(table);
    for (uint32_t i = 0; i < 8; i++) {
        EXPECT_EQ(kit::r16(table + 4 + 2 * i), i);
        EXPECT_EQ(kit::r16(array + game::mem::roaming_group::size * i + 0x22), i);
    }
    for (uint32_t i = 8; i < 39; i++) EXPECT_EQ(kit::r16(table + 4 + 2 * i), 0xEEEEu) << i;
    EXPECT_EQ(kit::r16(table + 0x52), 0u);
    EXPECT_EQ(kit::rs16(table + 0x54), 8);
}

TEST_F(GroupsTest, FreeingTheTableReleasesEveryGroup) {
    EXPECT_EQ(kit::r16(0x800D80D8 + 0x56), 1u);
    EXPECT_EQ(kit::rs16(0x800D80D8 + 0x54), 39);
    for (uint32_t i = 0; i < 3; i++) put_placement(i);
    // Each group gets a serial of its own, so the release cannot depend on the section they belong
    // to.
    for (uint32_t i = 0; i < 3; i++) spawn(i, i);
    rec().clear();
    const uint32_t before = kit::r32(game::mem::bytes_used);
    kit::call(game::FreeRoamingGroupTable, game::mem::map_object_groups);
    EXPECT_EQ(rec().calls_of("DespawnActor").size(), 3u);
    EXPECT_EQ(used(), 0u);
    EXPECT_EQ(kit::r16(game::mem::map_object_groups + game::mem::roaming_group_table::allocated), 0u);
    // The slot array goes back to the heap as well, which shows as fewer bytes in use.
    EXPECT_LT(kit::r32(game::mem::bytes_used), before);
}

}  // namespace
}  // namespace motest
