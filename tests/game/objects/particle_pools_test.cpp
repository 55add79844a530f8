// The particle system's records and pools: creation (pools, textures, the shared emitter
// body records, the random seed), the particle pool with its spare, last-released-first
// indices, chains, claiming and releasing emitters (deferred, by owner), destruction and the
// field setters.
#include "game/objects/particles_fixture.h"
#include "memory/memory.h"

namespace {

using namespace objtest;

// The expected state is checked in three stages: the pools right after creation, the texture table
// against the ids given, then the heap and the cleared pointers after destruction.
TEST_F(ParticlesTest, CreationFillsThePoolsLoadsTheTexturesAndSeedsTheRandomState) {
    const uint32_t grid = kit::alloc(0x50);
    std::vector<uint32_t> ids;
    // Entries 3 and 10 hold the empty marker 0xFFFFFFFF and the rest hold 100 + i, so 15 of the 17
    // ids are to be loaded, starting 100, 101, 102, 104.
    for (uint32_t i = 0; i < 17; i++) ids.push_back(i == 3 || i == 10 ? 0xFFFFFFFFu : 100 + i);
    const uint32_t id_table = kit::alloc(4 * 17);
    for (uint32_t i = 0; i < 17; i++) kit::w32(id_table + 4 * i, ids[i]);
    // Read after the test's own two allocations, so that the comparisons below measure what
    // creation takes and destruction gives back.
    const uint32_t heap_before = kit::r32(game::mem::bytes_used);
    kit::call(game::ParticleSystemCreate, system_, grid, 384, 17, id_table);

    EXPECT_EQ(count(), 384u);
    EXPECT_EQ(used(), 0u);
    // The bound is inclusive: a pool of 384 has 385 records and 385 free-stack entries, the last
    // being the spare at index 384.
    for (uint32_t i = 0; i <= 384; i++) {
        ASSERT_EQ(kit::r16(system_ + game::mem::particle_system::particle_free + 2 * i), i);
        const uint32_t p = particle(static_cast<int32_t>(i));
        ASSERT_EQ(id(p), static_cast<int16_t>(i));
        // A fresh record targets its own index, while -1 in both links means it is in no chain.
        ASSERT_EQ(kit::rs16(p + game::mem::particle::target), static_cast<int16_t>(i));
        ASSERT_EQ(kit::rs16(p + game::mem::particle::next), -1);
        ASSERT_EQ(kit::rs16(p + game::mem::particle::prev), -1);
        ASSERT_TRUE(same_bits(get<2>(p + game::mem::particle::quad_size), std::array<float, 2>{1, 1}));
    }
    // The sum is 16 emitter slots of 528 bytes (8448), 385 particles of 416 bytes (160160) and 17
    // texture pointers of 4 bytes (68), 168676 in all. It is a lower bound, which leaves room for
    // the heap's own overhead.
    EXPECT_GE(kit::r32(game::mem::bytes_used) - heap_before, 8448u + 385u * 416u + 17u * 4u);

    EXPECT_EQ(emitters_used(), 0u);
    // Emitters have 16 slots and no spare, unlike the particles, so a full emitter pool has to
    // refuse.
    for (uint32_t i = 0; i < 16; i++) {
        EXPECT_EQ(kit::r16(system_ + game::mem::particle_system::emitter_free + 2 * i), i);
        const uint32_t e = emitter(i);
        EXPECT_EQ(kit::rs16(e + game::mem::particle_emitter::id), static_cast<int16_t>(i));
        EXPECT_EQ(kit::r16(e + game::mem::particle_emitter::flags), 0u);
        EXPECT_EQ(kit::rf32(e + game::mem::particle_emitter::sphere_body + game::mem::collision_body::radius), 0.25f);
        EXPECT_EQ(kit::r32(e + game::mem::particle_emitter::sphere_body + game::mem::collision_body::profile), 0x800E6AB0u);
    }
    // The profile every emitter body shares, with the emitters' own gravity.
    EXPECT_EQ(kit::r32(0x800E6AB0), 0x800E6AC0u);
    // The shared profile is two pointers: the first leads to the seven floats checked next, the
    // second to the material with elasticity 0.75.
    EXPECT_EQ(kit::r32(0x800E6AB4), 0x800E6AE0u);
    EXPECT_TRUE(same_bits(get<7>(0x800E6AC0), std::array<float, 7>{0, -0.5f, 0, 0, 0, 0, 0.9f}));
    EXPECT_EQ(kit::rf32(0x800E6AE0 + game::mem::collision_material::elasticity), 0.75f);

    EXPECT_EQ(kit::rf32(system_ + game::mem::particle_system::brightness), 1.0f);
    EXPECT_EQ(kit::r32(system_ + game::mem::particle_system::grid), grid);
    EXPECT_EQ(kit::rs16(system_ + game::mem::particle_system::texture_count), 17);
    const uint32_t table = kit::r32(system_ + game::mem::particle_system::texture_table);
    std::vector<uint32_t> loaded;
    // Comparing the whole list of load arguments checks the order, the number of loads and the
    // skipped entries at once.
    for (const kit::Call& c : assets_.calls_of("load")) loaded.push_back(c.args[0]);
    std::vector<uint32_t> wanted;
    for (uint32_t id : ids)
        if (id != 0xFFFFFFFFu) wanted.push_back(id);
    EXPECT_EQ(loaded, wanted);
    for (uint32_t i = 0; i < 17; i++) {
        // An empty id keeps its place as a null pointer, so a texture index still matches its
        // position in the id table. A loaded item carries its id in its first word.
        const uint32_t item = kit::r32(table + 4 * i);
        if (ids[i] == 0xFFFFFFFFu)
            EXPECT_EQ(item, 0u) << i;
        else
            EXPECT_EQ(kit::r32(item), ids[i]) << i;
    }
    // The time in microseconds: (t x 64) / 3000, its low word.
    EXPECT_EQ(kit::r32(0x800E4AB0), static_cast<uint32_t>((kTime * 64) / 3000));

    // Destroying frees the arrays and the textures (skipping the empty entries), in order.
    kit::call(game::ParticleSystemDestroy, system_);
    // Equality is needed here, not a bound: one array or texture left behind would keep the count
    // above the baseline.
    EXPECT_EQ(kit::r32(game::mem::bytes_used), heap_before);
    EXPECT_EQ(kit::r32(system_ + game::mem::particle_system::particles), 0u);
    EXPECT_EQ(kit::r32(system_ + game::mem::particle_system::emitters), 0u);
    EXPECT_EQ(kit::r32(system_ + game::mem::particle_system::texture_table), 0u);
    EXPECT_EQ(kit::rs16(system_ + game::mem::particle_system::texture_count), 0);
    std::vector<uint32_t> freed;
    // The recorded argument is the item's address. Its id is read only now, after destruction, so
    // this relies on the first word still being in memory.
    for (const kit::Call& c : assets_.calls_of("free")) freed.push_back(kit::r32(c.args[0]));
    EXPECT_EQ(freed, wanted);
}

TEST_F(ParticlesTest, MoreThan384ParticlesStopTheGame) {
    // The expected value names the particular stop, so a crash somewhere else would not pass for
    // the size check.
    EXPECT_EQ(kit::crashed([&] { create(385); }), 0x800A7E2Cu);
}

TEST_F(ParticlesTest, AFullPoolGivesTheSpareAndIndicesComeBackLastReleasedFirst) {
    create(384);
    std::set<int16_t> seen;
    for (int i = 0; i < 384; i++) {
        const uint32_t p = kit::call(game::ParticleAlloc, system_, 7).u32();
        // The insertion fails on a repeated index, so the loop proves that 384 claims give 384
        // different records.
        ASSERT_TRUE(seen.insert(id(p)).second);
        // 0x0031 is the state of a newly claimed particle. Its 0x0020 bit is gone after the first
        // frame step, which is why that step does not draw it.
        ASSERT_EQ(flags(p), 0x0031u);
        ASSERT_EQ(life(p), 7);
    }
    EXPECT_EQ(used(), 384u);
    // The 385th claim finds the stack empty and gets record 384 instead of null, so a caller can
    // write to the result without a check. The used count stays at 384.
    const uint32_t spare = kit::call(game::ParticleAlloc, system_, 9).u32();
    EXPECT_EQ(id(spare), 384);
    EXPECT_EQ(used(), 384u);
    EXPECT_EQ(life(spare), 9) << "still a writable record";
    // Were the spare pushed like other records, the count would drop to 383 and index 384 could
    // later be handed out as a normal particle.
    kit::call(game::ParticleRelease, system_, spare);
    EXPECT_EQ(used(), 384u) << "the spare never enters the stack";

    // Releasing 5 and then 9 leaves 9 on top of the stack, so the next two claims give 9 and then
    // 5.
    kit::call(game::ParticleRelease, system_, particle(5));
    kit::call(game::ParticleRelease, system_, particle(9));
    EXPECT_EQ(used(), 382u);
    EXPECT_EQ(flags(particle(9)), 0u);
    EXPECT_EQ(id(kit::call(game::ParticleAlloc, system_, 1).u32()), 9);
    EXPECT_EQ(id(kit::call(game::ParticleAlloc, system_, 1).u32()), 5);
}

TEST_F(ParticlesTest, NewParticlesGoRightAfterTheHead) {
    create(16);
    const uint32_t e = new_emitter();
    const uint32_t head = kit::r32(e + game::mem::particle_emitter::head);
    const uint32_t a = kit::call(game::ParticleAlloc, system_, 5).u32(), b = kit::call(game::ParticleAlloc, system_, 5).u32();
    // Linking a gives head, a; linking b then puts it between them, giving head, b, a. The chain
    // therefore runs from newest to oldest behind the head.
    EXPECT_EQ(kit::call(game::ParticleLink, system_, e, a).u32(), 1u);
    EXPECT_EQ(kit::call(game::ParticleLink, system_, e, b).u32(), 1u);
    EXPECT_EQ(chain(e), (std::vector<int16_t>{id(head), id(b), id(a)}));
    // Inserting b must also rewrite the back link of a, which pointed at the head until then. A
    // stale link would break a later unlinking.
    EXPECT_EQ(kit::rs16(a + game::mem::particle::prev), id(b));
    EXPECT_EQ(kit::rs16(b + game::mem::particle::prev), id(head));
    EXPECT_TRUE(pools_consistent());

    // Moving b to another emitter unlinks it first.
    const uint32_t other = new_emitter();
    kit::call(game::ParticleMoveToEmitter, system_, other, b);
    EXPECT_EQ(chain(e), (std::vector<int16_t>{id(head), id(a)}));
    // The other chain holds its own head and b. In the old chain, a has to point back at the head
    // again.
    EXPECT_EQ(chain(other).size(), 2u);
    EXPECT_EQ(kit::rs16(a + game::mem::particle::prev), id(head));

    // An emitter without a head gives the particle back; the spawn still returns it.
    const uint32_t headless = kit::alloc(game::mem::particle_emitter::size);
    const uint16_t before = used();
    // The particle is claimed first and handed back when linking fails, so the used count ends
    // where it began. The returned pointer refers to a released record with flags 0, which a later
    // claim may reuse.
    const uint32_t p = spawn(headless, 5);
    EXPECT_EQ(used(), before);
    EXPECT_EQ(flags(p), 0u);
    EXPECT_TRUE(pools_consistent());
}

TEST_F(ParticlesTest, EmitterCreateFillsTheSlotOrRefusesWithoutTakingOne) {
    create(20);
    // The arguments after the system are life 40, texture 1 and emission period -3, then the
    // update, emit and particle callbacks and two user words. The texture comes before the period,
    // and both are small integers that are easily swapped.
    const uint32_t e = kit::call(game::EmitterCreate, system_, 40, 1, -3, 0x80710000u, 0x80710010u, 0x80710020u,
                                 0x1111u, 0x2222u)
                           .u32();
    ASSERT_NE(e, 0u);
    // The free stack starts in index order, so the first emitter takes slot 0.
    EXPECT_EQ(e, emitter(0));
    EXPECT_EQ(kit::rs16(e + game::mem::particle_emitter::life), 40);
    EXPECT_EQ(kit::r16(e + game::mem::particle_emitter::flags), 0x8007u);
    EXPECT_EQ(kit::rs16(e + game::mem::particle_emitter::emit_period), -3);
    EXPECT_EQ(kit::rs16(e + game::mem::particle_emitter::texture), 1);
    EXPECT_EQ(kit::r32(e + game::mem::particle_emitter::on_update), 0x80710000u);
    EXPECT_EQ(kit::r32(e + game::mem::particle_emitter::on_emit), 0x80710010u);
    EXPECT_EQ(kit::r32(e + game::mem::particle_emitter::on_particle), 0x80710020u);
    EXPECT_EQ(kit::r32(e + game::mem::particle_emitter::user), 0x1111u);
    EXPECT_EQ(kit::r32(e + game::mem::particle_emitter::user2), 0x2222u);
    for (uint32_t field : {game::mem::particle_emitter::delay, game::mem::particle_emitter::emit_countdown}) EXPECT_EQ(kit::rs16(e + field), 0);
    EXPECT_EQ(kit::r32(e + game::mem::particle_emitter::owner), 0u);
    const uint32_t head = kit::r32(e + game::mem::particle_emitter::head);
    // The head is an ordinary record from the particle pool that takes over the emitter's life. It
    // lacks 0x0010, the bit the step tests add to get a head drawn.
    EXPECT_EQ(flags(head), 0xC00Au);
    EXPECT_EQ(life(head), 40);

    // Sixteen slots in use: the seventeenth is refused and nothing is taken.
    for (int i = 1; i < 16; i++) ASSERT_NE(new_emitter(), 0u);
    // A refusal must leave the particle count alone: a head claimed before the slot check and not
    // returned would be lost at each failed attempt.
    const uint16_t particles_before = used();
    EXPECT_EQ(new_emitter(), 0u);
    EXPECT_EQ(emitters_used(), 16u);
    EXPECT_EQ(used(), particles_before) << "no head taken";
}

TEST_F(ParticlesTest, AFullParticlePoolRefusesAnEmitter) {
    // Three particles are used up by one emitter's head and the two claims below, while 15 emitter
    // slots remain free.
    create(3);
    ASSERT_NE(new_emitter(), 0u);
    for (int i = 0; i < 2; i++) kit::call(game::ParticleAlloc, system_, 1);
    // The spare must not serve as a head, since two emitters could then share one record. Creation
    // fails instead, and the emitter count stays at 1.
    EXPECT_EQ(new_emitter(), 0u);
    EXPECT_EQ(emitters_used(), 1u);
    EXPECT_EQ(used(), 3u);
}

TEST_F(ParticlesTest, ATextureIndexOutOfRangeStopsTheGame) {
    create(8);
    // Index 1 is accepted in the creation test above, so -1 and 2 are the nearest values on either
    // side of the valid range.
    for (int16_t texture : {int16_t{-1}, int16_t{2}})
        EXPECT_EQ(kit::crashed([&] {
                      kit::call(game::EmitterCreate, system_, 10, texture, 0, 0u, 0u, 0u, 0u, 0u);
                  }),
                  0x800A8B64u)
            << texture;
}

TEST_F(ParticlesTest, ADeferredReleaseWaitsForLiveParticlesAndReleaseNowDoesNot) {
    create(16);
    const uint32_t e = new_emitter();
    const uint32_t live = spawn(e, 5);
    const uint32_t kept = spawn(e, 5);
    // A particle with 0x0008 does not hold back a deferred release, and heads carry the same bit
    // in 0xC00A. Only the other particle blocks the release below.
    kit::call(game::ParticleSetFlags, kept, 0x0008);
    // Whole records are compared, so a postponed release that had already touched a count, the
    // free stack or the slot would show up.
    const auto before = kit::read_bytes(system_, game::mem::particle_system::size);
    const auto slot_before = kit::read_bytes(e, 528);
    kit::call(game::EmitterRelease, system_, e);
    EXPECT_EQ(kit::read_bytes(system_, game::mem::particle_system::size), before);
    EXPECT_EQ(kit::read_bytes(e, 528), slot_before);

    // Once the last holding particle lets go, the release goes through.
    kit::call(game::ParticleSetFlags, live, 0x0008);
    // Both particles now carry 0x0008, so the same call succeeds and returns them with the head,
    // bringing both pools to 0.
    kit::call(game::EmitterRelease, system_, e);
    EXPECT_EQ(emitters_used(), 0u);
    EXPECT_EQ(used(), 0u);
    // The head pointer is cleared because the particle it named is back in the pool and may soon
    // belong to another emitter.
    EXPECT_EQ(kit::r32(e + game::mem::particle_emitter::head), 0u);
    EXPECT_EQ(kit::r16(e + game::mem::particle_emitter::flags), 0u);
    EXPECT_TRUE(pools_consistent());

    // Released at once, live particles and all.
    const uint32_t e2 = new_emitter();
    spawn(e2, 5);
    spawn(e2, 5);
    kit::call(game::EmitterReleaseNow, system_, e2);
    EXPECT_EQ(emitters_used(), 0u);
    EXPECT_EQ(used(), 0u);
    EXPECT_TRUE(pools_consistent());
}

TEST_F(ParticlesTest, EmittersAreReleasedAndFoundByOwnerOrLife) {
    create(32);
    const uint32_t model = 0x80123450, other = 0x80123460;
    const uint32_t a = new_emitter(), b = new_emitter(), c = new_emitter();
    // The comma keeps both actions in the loop body. The spawned particle would hold back a
    // deferred release, so the release by owner below has to take effect at once.
    for (uint32_t e : {a, b}) kit::w32(e + game::mem::particle_emitter::owner, model), spawn(e, 3);
    kit::w32(c + game::mem::particle_emitter::owner, other);
    kit::w16(c + game::mem::particle_emitter::life, 0);  // run out: not live

    // Two emitters belong to the model but the result is 1: the answer is yes or no, not a number
    // of emitters.
    EXPECT_EQ(kit::call(game::EmittersOwnedBy, system_, model).u32(), 1u);
    EXPECT_EQ(kit::call(game::EmittersOwnedBy, system_, 0x80999990u).u32(), 0u);
    // A newly created emitter has owner 0, so treating 0 as a real owner would release emitters
    // nobody has claimed.
    kit::call(game::EmittersReleaseOwned, system_, 0u);
    kit::call(game::EmittersReleaseOwned, 0u, model);
    EXPECT_EQ(emitters_used(), 3u) << "owner 0 or no system: nothing";
    kit::call(game::EmittersReleaseOwned, system_, model);
    // Of three heads and two spawned particles, only the head of c remains in use.
    EXPECT_EQ(emitters_used(), 1u);
    EXPECT_EQ(used(), 1u);
    // A released slot still matches by its owner word, so the search must also look at the flags.
    EXPECT_EQ(kit::call(game::EmittersOwnedBy, system_, model).u32(), 0u) << "the slots keep the owner word, not the flag";
    EXPECT_EQ(kit::r32(a + game::mem::particle_emitter::owner), model);
    EXPECT_TRUE(pools_consistent());

    // Only live emitters go with EmittersReleaseLive.
    const uint32_t d = new_emitter();
    kit::call(game::EmittersReleaseLive, system_);
    EXPECT_EQ(kit::r16(d + game::mem::particle_emitter::flags), 0u);
    // The emitter c has life 0 but still holds its slot, with its flags unchanged, so the release
    // of live emitters passes it by.
    EXPECT_EQ(kit::r16(c + game::mem::particle_emitter::flags), 0x8007u);
    EXPECT_TRUE(pools_consistent());
}

TEST_F(ParticlesTest, SettersWriteTheirFields) {
    create(4);
    const uint32_t e = new_emitter();
    const uint32_t p = spawn(e, 5);
    kit::call(game::ParticleSetPosition, p, 1.0f, 2.0f, 3.0f);
    kit::call(game::ParticleSetVelocity, p, 4.0f, 5.0f, 6.0f);
    kit::call(game::ParticleSetSize, p, 7.0f, 8.0f);
    kit::call(game::ParticleSetColour, p, 0.1f, 0.2f, 0.3f, 0.4f);
    kit::call(game::ParticleSetDelta, p, -1.0f, -2.0f, -3.0f, -4.0f);
    // The 18 floats lie in a row: position 3, velocity 3, size 2, colour 4, delta 4, then two more
    // that must still be 0. A setter writing past its own group would show here.
    EXPECT_TRUE(same_bits(get<18>(p + game::mem::particle::position),
                          std::array<float, 18>{1, 2, 3, 4, 5, 6, 7, 8, 0.1f, 0.2f, 0.3f, 0.4f, -1, -2, -3, -4, 0, 0}));
    // Setting adds to the flags already there: 0x0031 with 0x0100 gives 0x0131, and the 0x1234 in
    // the upper half is dropped.
    kit::call(game::ParticleSetFlags, p, 0x12340000u | 0x0100u);
    EXPECT_EQ(flags(p), 0x0131u) << "the low half only";
    // Clearing removes just the named bits: 0x0131 without 0x0011 leaves 0x0120.
    kit::call(game::ParticleClearFlags, p, 0x0011u);
    EXPECT_EQ(flags(p), 0x0120u);

    kit::call(game::EmitterSetFloor, e, -2.5f);
    EXPECT_EQ(kit::rf32(e + game::mem::particle_emitter::floor_y), -2.5f);
    // Setting a floor also raises 0x4000, turning 0x8007 into 0xC007, and clearing the floor takes
    // that bit away again.
    EXPECT_EQ(kit::r16(e + game::mem::particle_emitter::flags), 0xC007u);
    kit::call(game::EmitterClearFloor, e);
    EXPECT_EQ(kit::r16(e + game::mem::particle_emitter::flags), 0x8007u);
    kit::call(game::EmitterSetFlags, e, 0x1000u);
    // The two calls build on each other: 0x8007 with 0x1000 is 0x9007, and without 0x0003 it is
    // 0x9004.
    kit::call(game::EmitterClearFlags, e, 0x0003u);
    EXPECT_EQ(kit::r16(e + game::mem::particle_emitter::flags), 0x9004u);

    // The per-frame share of the remaining life: 1 / (life - 1).
    EXPECT_EQ(kit::call(game::ParticleLifeStep, p).f0, 0.25f);
}

}  // namespace
