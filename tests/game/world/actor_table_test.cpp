// The actor table: capacity limits, spawning and despawning through the free-index stack, a
// reused record starting clean, the leader's trail on spawn, releasing and reloading models.
#include "actors_fixture.h"
#include "memory/memory.h"

namespace actortest {
namespace {

// Checks how the actor table is made, filled, emptied and freed by running the game's own routines
// through kit::call and reading the records back from emulated memory. A test makes a table,
// spawns actors into it and keeps their record addresses, which record(i) computes from the array
// base. Where the game is meant to stop, kit::crashed yields the address it stopped at. Releases
// are followed through the free queue and the calls kept by the recorder.
class ActorTableTest : public ActorsTest {};

TEST_F(ActorTableTest, CapacityUpToFortyMakesTheTableAndMore) {
    const struct {
        int16_t capacity;
        bool crashes;
    } cases[] = {{40, false}, {0, false}, {1, false}, {41, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.capacity);
        // Taken before the table exists, so the end of the round can ask for exactly this amount
        // again after FreeActorTable.
        const uint32_t before = in_use();
        const auto stop = kit::crashed([&] { kit::call(game::InitActorTable, 0x800D829C, c.capacity, 0); });
        if (c.crashes) {
            EXPECT_EQ(stop, 0x80011E2Cu);
            EXPECT_EQ(kit::r16(game::mem::world_actor_table + game::mem::actor_table::exists), 0u);
            // The refused capacity leaves no table behind, so there are no fields to read and
            // nothing to free.
            continue;
        }
        ASSERT_EQ(stop, std::nullopt);
        EXPECT_EQ(kit::r16(game::mem::world_actor_table + game::mem::actor_table::exists), 1u);
        EXPECT_EQ(kit::rs16(game::mem::world_actor_table + game::mem::actor_table::capacity), c.capacity);
        EXPECT_EQ(kit::rs16(game::mem::world_actor_table + game::mem::actor_table::current), -1);
        EXPECT_EQ(kit::r32(game::mem::world_actor_table + game::mem::actor_table::rig), 0x800D829Cu);
        EXPECT_EQ(kit::rf32(game::mem::world_actor_table + game::mem::actor_table::draw_distance), 20.0f);
        EXPECT_EQ(kit::rf32(game::mem::world_actor_table + game::mem::actor_table::update_distance), 20.0f);
        EXPECT_EQ(kit::r32(game::mem::world_actor_table + game::mem::actor_table::sound_keys), kSoundKeys);
        // Capacity 0 still makes a table: exists is set, but the array pointer stays null and the
        // heap use does not change.
        if (c.capacity == 0) {
            EXPECT_EQ(kit::r32(game::mem::world_actor_table + game::mem::actor_table::array), 0u) << "no array";
            EXPECT_EQ(in_use(), before);
        } else {
            EXPECT_GE(in_use() - before, game::mem::actor::size * static_cast<uint32_t>(c.capacity)) << "one heap block of records";
            for (int16_t i = 0; i < c.capacity; i++) {
                // The free stack holds 16-bit indices and starts as 0, 1, 2 and so on, which is
                // why the first spawns get the records in array order.
                EXPECT_EQ(kit::rs16(game::mem::world_actor_table + game::mem::actor_table::free_stack + 2 * static_cast<uint32_t>(i)), i);
                EXPECT_EQ(kit::rs16(record(static_cast<uint32_t>(i)) + game::mem::actor::index), i);
            }
        }
        // Capacity 1 passes on its own, as the cases show, so the table already present is what
        // causes this stop.
        EXPECT_EQ(kit::crashed([&] { kit::call(game::InitActorTable, 0x800D829C, 1, 0); }), 0x80011E2Cu)
            << "a second table stops the game";
        kit::call(game::FreeActorTable);
        EXPECT_EQ(kit::r16(game::mem::world_actor_table + game::mem::actor_table::exists), 0u);
        EXPECT_EQ(in_use(), before) << "the records went back to the heap";
    }
    EXPECT_EQ(kit::crashed([] { kit::call(game::FreeActorTable); }), 0x80011FA8u) << "no table to free";
    // Three tables were made and freed, for capacities 40, 0 and 1. The refused inits and the
    // failed free add no call.
    EXPECT_EQ(calls("FreeAnimSoundTable"), 3u);
    EXPECT_EQ(rec().calls_of("FreeAnimSoundTable")[0].args[0], kSoundKeys);
}

TEST_F(ActorTableTest, SpawnPastCapacityAndDespawnOfNoneStop) {
    make_table(2);
    spawn(1, 1, 1, asset_);
    spawn(2, 1, 2, asset_);
    // Both records are taken, so the third spawn stops the game without being counted.
    EXPECT_EQ(kit::crashed([&] { spawn(3, 1, 3, asset_); }), 0x80014598u);
    EXPECT_EQ(count(), 2);
    kit::call(game::DespawnAllActors);
    EXPECT_EQ(count(), 0);
    // Despawning all actors keeps the table and its array, so record(0) is still a valid address,
    // now of a record that is not in use.
    EXPECT_EQ(kit::crashed([] { kit::call(game::DespawnActor, record(0)); }), 0x800146E0u);
}

TEST_F(ActorTableTest, TheLastFreedRecordIsReusedAndStartsClean) {
    // The fixture plants 0 here. A nonzero value, set before the spawns, lets the motion_damping
    // check below tell a value taken from this constant from a field that was merely cleared.
    kit::wf32(game::mem::actor_motion_value, -0.25f);
    make_table(4);
    const uint32_t a0 = spawn(1, 1, 1, asset_), a1 = spawn(2, 1, 2, asset_), a2 = spawn(3, 1, 3, asset_);
    EXPECT_EQ(std::vector<uint32_t>({a0, a1, a2}), std::vector<uint32_t>({record(0), record(1), record(2)}));
    // A life that leaves marks on the record.
    kit::w16(a1 + game::mem::actor::flags, 0x0421);
    // Each mark differs from what a fresh spawn must hold, such as alpha 10 against 255 or scale 3
    // against 1, so a field the spawn forgets to write shows up.
    kit::w8(a1 + game::mem::actor::alpha, 10);
    kit::w8(a1 + game::mem::actor::code, 0x02);
    kit::wf32(a1 + game::mem::actor::scale, 3.0f);
    kit::wf32(a1 + game::mem::actor::facing, -0.5f);
    kit::w16(a1 + game::mem::actor::anim, 7);
    objtest::put(a1 + game::mem::actor::tint_colour, std::array<float, 3>{0.25f, 0.5f, 0.75f});
    kit::wf32(a1 + game::mem::actor::tint_blend, 0.5f);
    kit::call(game::DespawnActor, a1);
    EXPECT_EQ(count(), 2);
    EXPECT_EQ(kit::rs16(a1 + game::mem::actor::in_use), 0);
    EXPECT_EQ(kit::r16(a1 + game::mem::actor::body_flags) & ac::body_off, ac::body_off) << "the physics leaves a free record alone";

    // Asset, size and position all differ from the first life, so leftovers cannot pass the
    // checks.
    const uint32_t again = spawn(5, 2, 6, other_asset_, 0.75f);
    // Last in, first out: the stack starts as 0, 1, 2, 3 and three spawns take 0, 1 and 2. Freeing
    // record 1 puts it on top, so this spawn gets 1 and the one at the end gets 3.
    ASSERT_EQ(again, a1);
    EXPECT_EQ(kit::rs16(again + game::mem::actor::in_use), 1);
    EXPECT_EQ(flags(again), 0u);
    EXPECT_EQ(kit::rs32(again + game::mem::actor::asset), other_asset_);
    EXPECT_EQ(kit::rs32(again + game::mem::actor::next_asset), -1);
    EXPECT_EQ(kit::r8(again + game::mem::actor::alpha), 255u);
    EXPECT_EQ(kit::r8(again + game::mem::actor::code), 0x11u);
    EXPECT_EQ(kit::rf32(again + game::mem::actor::scale), 1.0f);
    EXPECT_EQ(kit::rf32(again + game::mem::actor::facing), 1.0f);
    EXPECT_EQ(kit::rf32(again + game::mem::actor::facing + 4), 1.0f);
    EXPECT_EQ(kit::r16(again + game::mem::actor::anim), 0u);
    EXPECT_EQ(objtest::get<3>(again + game::mem::actor::tint_colour), (std::array<float, 3>{1, 1, 1}));
    EXPECT_EQ(kit::rf32(again + game::mem::actor::tint_blend), 0.0f);
    EXPECT_EQ(kit::r16(again + game::mem::actor::anim_done_2), 1u);
    EXPECT_EQ(kit::r16(again + game::mem::actor::body_flags), 0u);
    EXPECT_EQ(kit::rf32(again + game::mem::actor::height), 0.75f);
    EXPECT_EQ(kit::rf32(again + game::mem::actor::effective_size), 0.75f);
    EXPECT_EQ(position(again), (std::array<float, 3>{5, 2, 6}));
    EXPECT_EQ(kit::rs16(again + game::mem::actor::index), 1);
    EXPECT_EQ(kit::r16(again + game::mem::actor::timing_id), 0x231u);
    EXPECT_EQ(kit::r32(again + game::mem::actor::body_owner), again);
    // Owner and force list point into the record itself, so they depend on its address and not on
    // the actor living in it.
    EXPECT_EQ(kit::r32(again + game::mem::actor::force_list), again + game::mem::actor::motion);
    EXPECT_EQ(kit::rf32(again + game::mem::actor::motion_damping), -0.25f);
    EXPECT_EQ(spawn(0, 0, 0, asset_), record(3)) << "then the never used one";
}

TEST_F(ActorTableTest, TheLeaderAssetResetsTheTrail) {
    make_table(4);
    kit::w16(game::mem::section_grid_centre_x, 7);
    kit::w16(game::mem::section_grid_centre_z, 9);
    const std::array<float, 3> old{-1, -2, -3};
    objtest::put(game::mem::actor_trail_newer, old);
    objtest::put(game::mem::actor_trail_older, old);
    spawn(4, 5, 6, asset_);
    EXPECT_EQ(objtest::get<3>(game::mem::actor_trail_newer), old) << "another asset leaves the trail alone";
    EXPECT_EQ(kit::r16(game::mem::actor_trail_newer_pair), 0u);
    spawn(4, 5, 6, ac::leader_asset);
    // Both points start at the spawn position, so a fall before the trail has moved on has a valid
    // place to return to.
    for (uint32_t point : {game::mem::actor_trail_newer, game::mem::actor_trail_older}) EXPECT_EQ(objtest::get<3>(point), (std::array<float, 3>{4, 5, 6}));
    for (uint32_t pair : {game::mem::actor_trail_newer_pair, game::mem::actor_trail_older_pair}) {
        EXPECT_EQ(kit::r16(pair), 7u);
        EXPECT_EQ(kit::r16(pair + 2), 9u);
    }
}

TEST_F(ActorTableTest, DespawnQueuesTheModelsAndUnloadingKeepsTheAssetIds) {
    make_table(4);
    const uint32_t a = spawn(4, 0.5f, 4, asset_), b = spawn(6, 0.5f, 6, other_asset_);
    EXPECT_EQ(kit::r32(a + game::mem::actor::model), 0u) << "the update loads the model";
    // Both actors stand well within the distance of 20 from the origin, so one update loads both
    // models.
    update();
    const uint32_t model_a = kit::r32(a + game::mem::actor::model), model_b = kit::r32(b + game::mem::actor::model);
    ASSERT_NE(model_a, 0u);
    ASSERT_NE(model_b, 0u);

    kit::call(game::UnloadAllActorResources);
    EXPECT_EQ(kit::r32(a + game::mem::actor::model), 0u);
    EXPECT_EQ(kit::rs32(a + game::mem::actor::asset), asset_);
    EXPECT_EQ(kit::rs32(b + game::mem::actor::asset), other_asset_);
    // The models are queued in record order, not freed on the spot.
    EXPECT_EQ(freed(), (std::vector<std::pair<uint32_t, uint16_t>>{{model_a, 0}, {model_b, 0}}));
    EXPECT_EQ(calls("DropScreenRefs"), 2u);
    update();
    EXPECT_NE(kit::r32(a + game::mem::actor::model), 0u) << "loaded again within range";
    EXPECT_EQ(kit::rs32(b + game::mem::actor::asset), other_asset_);

    const uint32_t again = kit::r32(a + game::mem::actor::model);
    kit::call(game::DespawnActor, a);
    EXPECT_EQ(kit::r32(a + game::mem::actor::model), 0u);
    // Unlike unloading, a despawn also drops the asset id, so a later update has nothing to load
    // and ActorReleaseModels stops below.
    EXPECT_EQ(kit::rs32(a + game::mem::actor::asset), -1);
    EXPECT_EQ(freed().back(), (std::pair<uint32_t, uint16_t>{again, 0}));
    // The queued model's memory can still be read, so the word at offset 8, its instance, can be
    // compared with what was passed on.
    EXPECT_EQ(rec().calls_of("EffectSlotsRelease").back().args, (std::vector<uint32_t>{game::mem::entry_effects, kit::r32(again + 8)}));
    EXPECT_EQ(kit::crashed([&] { kit::call(game::ActorReleaseModels, a); }), 0x80014978u) << "no asset to release";
}

TEST_F(ActorTableTest, FlagBitsAndTheSceneFlagOfAll) {
    make_table(3);
    const uint32_t a = spawn(1, 1, 1, asset_);
    EXPECT_EQ(kit::call(game::ActorSetFlags, a, 0x2801).u32(), 0x2801u);
    // Both calls return the new flag word: 0x2801 without 0x0801 leaves 0x2000.
    EXPECT_EQ(kit::call(game::ActorClearFlags, a, 0x0801).u32(), 0x2000u);
    kit::w16(record(2) + game::mem::actor::flags, 0x2004);  // a free record too
    kit::call(game::ClearAllActorsHidden);
    EXPECT_EQ(flags(a), 0u);
    // Only bit 0x2000 is cleared, and in records never spawned as well: 0x2004 becomes 0x0004.
    EXPECT_EQ(flags(record(2)), 0x0004u);
}

}  // namespace
}  // namespace actortest
