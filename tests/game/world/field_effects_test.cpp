// The field's effects: bursts with their fade record and map object, drifting and rising
// emitters with their spawn callbacks, the emitter a broken container leaves and the map
// object that follows it until it runs out, the row of twelve, every maker with no slot
// free, and the shift of every live particle on a recentre, the weather's aim points too.
#include "weather_fixture.h"
#include "memory/memory.h"

namespace {

using namespace weathertest;

// Each test plants inputs in the emulated memory, runs one of the game's makers or spawn callbacks
// through kit::call, then reads the emitter and particle records back by field offset. Makers that
// return nothing are followed through live(), and temp objects through the recorder, so a test can
// also prove that a call was not made. Directions and offsets drawn at random are checked by
// length or range, the rest by exact float equality.
class FieldEffectsTest : public WeatherTest {
protected:
    // Floats and doubles are mixed in this block. kDriftFloor, kRisingColour and kRowStep are
    // written with wf64 and take eight bytes each: kDriftFloor at 0x800CDC70 ends just where
    // kDriftStepW begins at 0x800CDC78. Writing a neighbour with the wrong width would overwrite
    // part of the next constant.
    static constexpr uint32_t kBurstStepW = 0x800CDC60, kBurstSize = 0x800CDC64, kBurstObject = 0x800CDC68,
                              kDriftSize = 0x800CDC6C, kDriftFloor = 0x800CDC70, kDriftStepW = 0x800CDC78,
                              kRisingSize = 0x800CDC7C, kRisingStepW = 0x800CDC80, kRisingColour = 0x800CDC88,
                              kObjectColour = 0x800CDC90, kObjectValue = 0x800CDC98, kRowStep = 0x800CDCA0,
                              kRowSize = 0x800CDCA8, kRowK = 0x800CDCAC, kRowE = 0x800CDCB0;
    // The expectations below repeat these values, so changing one here means changing the tests
    // that read it: 0.25 comes back as the fourth delta of a burst's template, 0.3 as the size of
    // its particles, and 0.5 at kRowStep as the spacing of the row.
    void SetUp() override {
        WeatherTest::SetUp();
        kit::wf32(kBurstStepW, 0.25f);
        kit::wf32(kBurstSize, 0.3f);
        kit::wf32(kBurstObject, 0.75f);
        kit::wf32(kDriftSize, 0.4f);
        kit::wf64(kDriftFloor, 2.0);
        kit::wf32(kDriftStepW, 0.5f);
        kit::wf32(kRisingSize, 0.6f);
        kit::wf32(kRisingStepW, 0.125f);
        kit::wf64(kRisingColour, 0.5);
        kit::wf32(kObjectColour, 0.9f);
        kit::wf32(kObjectValue, 1.25f);
        kit::wf64(kRowStep, 0.5);
        kit::wf32(kRowSize, 0.7f);
        kit::wf32(kRowK, 0.2f);
        kit::wf32(kRowE, 0.1f);
    }
    // Fixes everything but the place, the count and the object flag: floor height -4, life 31,
    // texture 3, launch speed between 0.5 and 2.0, and a vertical velocity change of -0.01. Floats
    // go in as their bit patterns because they share the integer argument list. The result is the
    // address of the colour, not of the slot, so callers find the slot with live().
    uint32_t burst(uint32_t position, int16_t count, uint16_t object = 0) {
        const uint32_t colour = objtest::floats({1.0f, 0.5f, 0.25f, 1.0f});
        kit::call(game::SpawnParticleBurst, position, bits(-4.0f), colour, 31, 3, count, bits(0.5f), bits(2.0f),
                  bits(-0.01f), object);
        return colour;
    }
    uint32_t slot(uint32_t i) const { return emitter(i); }
    // The live slots, in slot order.
    std::vector<uint32_t> live() const {
        std::vector<uint32_t> v;
        // Reads the in_use flag straight from each of the 16 records, so a slot whose life is zero
        // still counts as long as the flag is set.
        for (uint32_t i = 0; i < 16; i++)
            if (kit::r16(emitter(i) + game::mem::particle_emitter::flags) & game::mem::particle_emitter::in_use) v.push_back(emitter(i));
        return v;
    }
    // The assertion also ends the loop: if new_emitter() gave 0 while fewer than 16 slots were
    // taken, it returns from this helper instead of spinning forever. It leaves only the helper,
    // so the calling test goes on.
    void fill_slots() {
        while (emitters_used() < 16) ASSERT_NE(new_emitter(), 0u);
    }
};

// A burst puts three kinds of record on one emitter: the template at its head, which carries the
// velocity change, a fade record that carries the colour change, and the flying particles
// themselves.
TEST_F(FieldEffectsTest, ABurstFliesOutAndFades) {
    const uint32_t pos = objtest::floats({1.0f, 2.0f, 3.0f});
    burst(pos, 3);
    ASSERT_EQ(live().size(), 1u);
    const uint32_t e = live()[0];
    EXPECT_EQ(kit::rs16(e + game::mem::particle_emitter::life), 31);
    EXPECT_EQ(kit::r16(e + game::mem::particle_emitter::texture), 3);
    EXPECT_EQ(fv(e + game::mem::particle_emitter::floor_y), -4.0f);
    EXPECT_NE(kit::r16(e + game::mem::particle_emitter::flags) & game::mem::particle_emitter::floor_bounce, 0);
    // The head is the template, and spawned() leaves it out. Its delta holds the -0.01 passed by
    // burst() in the vertical place and the planted kBurstStepW in the fourth.
    const uint32_t tmpl = kit::r32(e + game::mem::particle_emitter::head);
    EXPECT_NE(flags(tmpl) & game::mem::particle::delta_velocity, 0);
    EXPECT_EQ(fvs(tmpl + game::mem::particle::delta, 4), (std::vector<float>{0.0f, -0.01f, 0.0f, 0.25f}));
    const auto ps = spawned(e);
    ASSERT_EQ(ps.size(), 4u) << "three particles and the fade record";
    // The list runs newest first, so the last entry is the oldest: the fade record is made before
    // the three particles.
    const uint32_t fade = ps.back();
    EXPECT_NE(flags(fade) & game::mem::particle::delta_colour, 0);
    const float share = 1.0f / 30.0f;  // the life step: numerator 1 over life - 1
    // Each channel loses its own start value times the share, so the 0.5 channel drops by about
    // 0.0167 a step. The expectation multiplies by the rounded share rather than dividing by 30,
    // since the comparison is exact and the two can differ in the last bit.
    EXPECT_EQ(fvs(fade + game::mem::particle::delta, 4), (std::vector<float>{-1.0f * share, -0.5f * share, -0.25f * share, -1.0f * share}));
    for (size_t i = 0; i < 3; i++) {
        const uint32_t p = ps[i];
        EXPECT_EQ(fvs(p + game::mem::particle::position, 3), (std::vector<float>{1.0f, 2.0f, 3.0f}));
        EXPECT_EQ(fvs(p + game::mem::particle::quad_size, 2), (std::vector<float>{0.3f, 0.3f}));
        EXPECT_EQ(fvs(p + game::mem::particle::colour, 4), (std::vector<float>{1.0f, 0.5f, 0.25f, 1.0f}));
        // The direction is random, so only the length of the velocity can be checked. It must lie
        // within the 0.5 to 2.0 given to burst(), with 0.0001 of slack for the rounding of the
        // squares and the root.
        const float speed = std::sqrt(fv(p + game::mem::particle::velocity) * fv(p + game::mem::particle::velocity) +
                                      fv(p + game::mem::particle::velocity + 4) * fv(p + game::mem::particle::velocity + 4) +
                                      fv(p + game::mem::particle::velocity + 8) * fv(p + game::mem::particle::velocity + 8));
        EXPECT_GE(speed, 0.4999f);
        EXPECT_LE(speed, 2.0001f);
    }
    EXPECT_TRUE(rec_.calls_of("temp object").empty());
}

// A count of zero and a negative one must both end the particle loop at once, while the slot, the
// fade record and the requested object are still made. Were -2 taken as unsigned, it would ask for
// 65534 particles.
TEST_F(FieldEffectsTest, ABurstOfNothingMakesTheSlotAndFadeOnlyAndAnObjectWhenAsked) {
    const uint32_t pos = objtest::floats({1.0f, 2.0f, 3.0f});
    for (const int16_t count : {int16_t{0}, int16_t{-2}}) {
        burst(pos, count, 1);
        // The first burst keeps its slot, so the second pass takes another one and live().back()
        // is read afresh each time.
        EXPECT_EQ(spawned(live().back()).size(), 1u) << "the fade record alone";
    }
    const auto obj = rec_.calls_of("temp object");
    ASSERT_EQ(obj.size(), 2u);
    // The recorder keeps raw 32-bit words, which is why the floats are compared through bits().
    // The position is handed on as the caller's own address, and 0.75 is the value planted at
    // kBurstObject.
    EXPECT_EQ(obj[0].args, (std::vector<uint32_t>{game::mem::entry_map_lights, 120, pos, bits(10.0f), 1, bits(0.75f), 0xFF800000u, 0}));
}

// With all 16 slots taken, each maker has to give up before it takes a particle or asks for a map
// object. An object made first would have no emitter to go with it.
TEST_F(FieldEffectsTest, NoFreeSlotMakesNothing) {
    fill_slots();
    const uint32_t pos = objtest::floats({1.0f, 2.0f, 3.0f});
    // The snapshot is taken after the slots are filled, since that uses particles too. The local
    // hides the method of the same name, hence the this-> here and in the comparison below.
    const uint32_t used = this->used();
    burst(pos, 3, 1);
    kit::call(game::CreateObjectEmitter, pos, bits(1.0f), 50, 1);
    // One vector stands in for several arguments, since nothing is built from its values when the
    // maker fails.
    const uint32_t v = objtest::floats({0.1f, 0.2f, 0.3f, 0.4f});
    kit::call(game::CreateDriftEmitter, pos, v, v, bits(1.0f), 40, 1, bits(0.0f));
    // This maker returns the emitter's address, so failure shows as 0. The other three calls are
    // judged by the unchanged count and the empty object record.
    EXPECT_EQ(kit::call(game::CreateRisingEmitter, pos, 40, 1, 0, 90, bits(1.0f), v, v, v, v).u32(), 0u);
    EXPECT_EQ(this->used(), used);
    EXPECT_TRUE(rec_.calls_of("temp object").empty());
    EXPECT_TRUE(pools_consistent());
}

// Checks the maker first, with its template and two modifier records, then calls the spawn
// callback by hand to see what one particle inherits from the emitter's stored values.
TEST_F(FieldEffectsTest, ARisingEmitterGrowsAndFadesItsParticles) {
    const uint32_t pos = objtest::floats({5.0f, 1.0f, -2.0f});
    const uint32_t a = objtest::floats({1.0f, 0.8f, 0.6f, 1.0f}), b = objtest::floats({0.5f, 0.0f, 0.0f, 0.0f});
    const uint32_t range = objtest::floats({0.2f, 0.1f, 0.0f, 0.0f}), vec = objtest::floats({0.05f, 0.4f, 0.0025f});
    // The emitter's own life is 200 and its particles' life 80; the divisions below use the 80.
    // The period is negative, so it has to be read back signed: unsigned, -2 would come out as
    // 65534.
    const uint32_t e = kit::call(game::CreateRisingEmitter, pos, 200, 2, -2, 80, bits(4.0f), a, b, range, vec).u32();
    ASSERT_NE(e, 0u);
    EXPECT_EQ(kit::rs16(e + game::mem::particle_emitter::emit_period), -2);
    EXPECT_EQ(kit::r32(e + game::mem::particle_emitter::on_emit), game::fn::SpawnRisingParticle);
    EXPECT_EQ(fvs(e + game::mem::particle_emitter::base, 3), (std::vector<float>{5.0f, 1.0f, -2.0f}));
    EXPECT_EQ(kit::rs16(e + game::mem::particle_emitter::spawn_life), 80);
    // The 0.125 is the value planted at kRisingStepW. The small vertical change of 0.00006 is
    // neither planted here nor passed in.
    EXPECT_EQ(fvs(kit::r32(e + game::mem::particle_emitter::head) + game::mem::particle::delta, 4), (std::vector<float>{0.0f, 0.00006f, 0.0f, 0.125f}));
    const auto mods = spawned(e);
    ASSERT_EQ(mods.size(), 2u);
    const uint32_t colour = mods[0], growth = mods[1];  // newest first
    EXPECT_NE(flags(growth) & game::mem::particle::delta_size, 0);
    // The growth is spread over a particle's life: 4.0 over 80 steps gives 0.05 a step, the same
    // on each of the three axes.
    EXPECT_EQ(fvs(growth + game::mem::particle::delta, 4), (std::vector<float>{0.05f, 0.05f, 0.05f, 0.0f}));
    // The planted kRisingColour, 0.5, is divided by the life of 80 as a double and only then
    // narrowed, giving 0.00625. Each channel's change is the first colour minus the second, times
    // this: red (1.0 - 0.5) * 0.00625 = 0.003125, green 0.8 * 0.00625 = 0.005.
    const float k = static_cast<float>(0.5 / 80.0);
    EXPECT_EQ(fvs(colour + game::mem::particle::delta, 4), (std::vector<float>{(1.0f - 0.5f) * k, 0.8f * k, 0.6f * k, 1.0f * k}));

    // Calling the callback directly gives exactly one particle, without having to step the system
    // until the emission period comes round.
    kit::call(game::SpawnRisingParticle, system_, e);
    const uint32_t p = spawned(e).front();
    EXPECT_EQ(life(p), 80);
    EXPECT_EQ(fvs(p + game::mem::particle::quad_size, 2), (std::vector<float>{0.6f, 0.6f}));
    EXPECT_EQ(fv(p + game::mem::particle::position + 4), 1.0f);
    // The start is scattered around the base at x 5, z -2 within the 0.05 from the first entry of
    // vec, plus a little for rounding. The height is not scattered, so the line above can compare
    // it exactly.
    EXPECT_LE(std::hypot(fv(p + game::mem::particle::position) - 5.0f, fv(p + game::mem::particle::position + 8) + 2.0f), 0.0501f);
    EXPECT_GE(fv(p + game::mem::particle::velocity + 4), 0.0f);
    // The second entry of vec is the greatest rise over a whole life, so one step gets at most 0.4
    // / 80 = 0.005. The red change is limited the same way by range, to 0.2 / 80 = 0.0025, and the
    // blue one is exactly zero because its range is zero.
    EXPECT_LE(fv(p + game::mem::particle::velocity + 4), 0.4f / 80.0f);
    EXPECT_LE(fv(p + game::mem::particle::delta), 0.2f / 80.0f);
    EXPECT_EQ(fv(p + game::mem::particle::delta + 8), 0.0f);
    EXPECT_EQ(fvs(p + game::mem::particle::colour, 4), (std::vector<float>{1.0f, 0.8f, 0.6f, 1.0f}));
    // The particle names itself as the target, so the colour change held in its own delta applies
    // to itself.
    EXPECT_EQ(kit::rs16(p + game::mem::particle::target), id(p));
    EXPECT_NE(flags(p) & game::mem::particle::delta_colour, 0);
}

// The emitter keeps the address of its map object in its user word. Each call of the spawn
// callback copies the emitter's place to that object, and the word is cleared once the object's
// handle is no longer active.
TEST_F(FieldEffectsTest, TheBrokenContainersEmitterLeadsItsMapObjectUntilItRunsOut) {
    const uint32_t pos = objtest::floats({3.0f, 0.5f, 4.0f});
    // The last argument makes the emitter move: it sets moves_body and gives the sphere body a
    // place and a velocity. The 150 is handed on to the map object as well, as the recorded call
    // below shows.
    kit::call(game::CreateObjectEmitter, pos, bits(2.0f), 150, 1);
    ASSERT_EQ(live().size(), 1u);
    const uint32_t e = live()[0];
    EXPECT_EQ(kit::r16(e + game::mem::particle_emitter::texture), 2);
    EXPECT_EQ(kit::rs16(e + game::mem::particle_emitter::spawn_life), 120);
    // The planted 0.9 fills the first, second and fourth channel; the third stays zero.
    EXPECT_EQ(fvs(e + game::mem::particle_emitter::colour, 4), (std::vector<float>{0.9f, 0.9f, 0.0f, 0.9f}));
    EXPECT_EQ(fvs(e + game::mem::particle_emitter::spawn_offset, 3), (std::vector<float>{0.05f, 0.4f, 0.0025f}));
    EXPECT_NE(kit::r16(e + game::mem::particle_emitter::flags) & game::mem::particle_emitter::moves_body, 0);
    EXPECT_EQ(fvs(e + game::mem::particle_emitter::sphere_body + game::mem::collision_body::position, 3), (std::vector<float>{3.0f, 0.5f, 4.0f}));
    EXPECT_EQ(fv(e + game::mem::particle_emitter::sphere_body + game::mem::collision_body::velocity + 4), 0.12f);
    // The sideways direction is random but its speed is fixed, so the length of x and z is
    // compared with 0.036. The upward speed of 0.12 has no random part and is compared exactly.
    EXPECT_NEAR(std::hypot(fv(e + game::mem::particle_emitter::sphere_body + game::mem::collision_body::velocity), fv(e + game::mem::particle_emitter::sphere_body + game::mem::collision_body::velocity + 8)), 0.036f, 1e-6f);
    const auto obj = rec_.calls_of("temp object");
    ASSERT_EQ(obj.size(), 1u);
    EXPECT_EQ(obj[0].args, (std::vector<uint32_t>{game::mem::entry_map_lights, 150, pos, bits(5.0f), 3, bits(1.25f), 0x60000000u, 0xFFFF0000u}));
    // The object's position is its first three floats, so the address in this word is read
    // directly as a vector below.
    const uint32_t object = kit::r32(e + game::mem::particle_emitter::user);
    ASSERT_NE(object, 0u);

    kit::wf32(e + game::mem::particle_emitter::sphere_body + game::mem::collision_body::position, 7.0f);  // the emitter has moved
    kit::call(game::SpawnRisingParticle, system_, e);
    EXPECT_EQ(fvs(object, 3), (std::vector<float>{7.0f, 0.5f, 4.0f}));
    // Clearing the handle's active word plays the part of the object running out. The body is then
    // moved to 9, so a callback that still wrote to the object would show.
    kit::w16(kit::r32(object + game::mem::light_slot::handle) + game::mem::light_handle::active, 0);
    kit::wf32(e + game::mem::particle_emitter::sphere_body + game::mem::collision_body::position, 9.0f);
    kit::call(game::SpawnRisingParticle, system_, e);
    EXPECT_EQ(kit::r32(e + game::mem::particle_emitter::user), 0u) << "forgotten once it runs out";
    // The object keeps the 7 from the earlier call: the callback checks the handle before it
    // writes, so a slot that may since serve another object is not moved.
    EXPECT_EQ(fv(object), 7.0f);
}

// Without moves_body the callback takes the emitter's base as the place for both the particle and
// the map object. Only the particle's height is compared, as x and z carry the random scatter.
TEST_F(FieldEffectsTest, AStillContainerEmitterSpawnsAtItsBase) {
    const uint32_t pos = objtest::floats({3.0f, 0.5f, 4.0f});
    kit::call(game::CreateObjectEmitter, pos, bits(2.0f), 150, 0);
    const uint32_t e = live()[0];
    EXPECT_EQ(kit::r16(e + game::mem::particle_emitter::flags) & game::mem::particle_emitter::moves_body, 0);
    kit::call(game::SpawnRisingParticle, system_, e);
    EXPECT_EQ(fv(spawned(e).front() + game::mem::particle::position + 4), 0.5f);
    EXPECT_EQ(fvs(kit::r32(e + game::mem::particle_emitter::user), 3), (std::vector<float>{3.0f, 0.5f, 4.0f}));
}

// The row goes against the direction given: each emitter lies one step further along minus dir,
// and even the first is a step away from the start.
TEST_F(FieldEffectsTest, ARowIsTwelveEmittersStepsApart) {
    // The direction has two entries, x and z. The height comes from the start alone and is the
    // same along the row.
    const uint32_t start = objtest::floats({10.0f, 1.0f, 20.0f}), dir = objtest::floats({1.0f, -2.0f});
    kit::call(game::CreateEmitterRow, start, dir, 77);
    const auto slots = live();
    ASSERT_EQ(slots.size(), 12u);
    float x = 10.0f, z = 20.0f;
    for (uint32_t i = 0; i < 12; i++) {
        // The place is carried on from emitter to emitter and narrowed to float after each step,
        // as the exact comparison requires. With a step of 0.5, x runs 9.5, 9.0 down to 4.0 and z
        // runs 21, 22 up to 32.
        x = static_cast<float>(static_cast<double>(x) - 1.0 * 0.5);
        z = static_cast<float>(static_cast<double>(z) - -2.0 * 0.5);
        // Pairing slot i with step i relies on an empty table at the start, so that the makers
        // fill the slots in order.
        const uint32_t e = slots[i];
        EXPECT_EQ(fvs(e + game::mem::particle_emitter::base, 3), (std::vector<float>{x, 1.0f, z})) << i;
        EXPECT_EQ(kit::rs16(e + game::mem::particle_emitter::life), 77);
        EXPECT_EQ(kit::rs16(e + game::mem::particle_emitter::spawn_life), 90);
    }
    EXPECT_EQ(fvs(slots[0] + game::mem::particle_emitter::colour, 4), (std::vector<float>{0.0f, 0.2f, 0.8f, 0.2f}));
    EXPECT_EQ(fvs(slots[0] + game::mem::particle_emitter::spawn_offset, 3), (std::vector<float>{0.5f, 0.2f, 0.0f}));
    EXPECT_EQ(fvs(slots[0] + game::mem::particle_emitter::spawn_range, 4), (std::vector<float>{0.6f, 0.3f, 0.2f, 0.0f}));
}

// The emitter stores the address of the base, not a copy, so a later change to the vector moves
// the place where particles start. The vector must therefore live as long as the emitter.
TEST_F(FieldEffectsTest, ADriftingEmitterFollowsItsBaseAndTheWind) {
    const uint32_t base = objtest::floats({1.0f, 6.0f, 2.0f});
    const uint32_t offset = objtest::floats({0.5f, 1.0f, -0.5f}), colour = objtest::floats({0.2f, 0.4f, 0.6f, 0.8f});
    kit::call(game::CreateDriftEmitter, base, offset, colour, bits(3.0f), 100, 1, bits(0.02f));
    ASSERT_EQ(live().size(), 1u);
    const uint32_t e = live()[0];
    EXPECT_EQ(kit::r32(e + game::mem::particle_emitter::on_emit), game::fn::SpawnDriftParticle);
    EXPECT_EQ(kit::r32(e + game::mem::particle_emitter::user), base);
    // The floor starts at the base's height less the planted kDriftFloor: 6 - 2 = 4.
    EXPECT_EQ(fv(e + game::mem::particle_emitter::floor_y), static_cast<float>(6.0 - 2.0));
    EXPECT_EQ(fvs(kit::r32(e + game::mem::particle_emitter::head) + game::mem::particle::delta, 4), (std::vector<float>{0.0f, 0.02f, 0.0f, 0.5f}));
    const uint32_t fade = spawned(e).front();
    // The factor is minus one over the particle life of 120, rounded to float. Multiplying by the
    // rounded value matches the result to the last bit, which a division by 120 might not.
    EXPECT_EQ(fvs(fade + game::mem::particle::delta, 4),
              (std::vector<float>{0.2f * -0.008333334f, 0.4f * -0.008333334f, 0.6f * -0.008333334f, 0.8f * -0.008333334f}));

    // A fall of 1 and a push of 2 along z are far larger than the particle's own velocity, so the
    // one-sided bounds below, with 0.03 of slack, prove that the wind was added.
    kit::wf32(clock_ + game::mem::world_clock::drift, 0.0f), kit::wf32(clock_ + game::mem::world_clock::drift + 4, -1.0f), kit::wf32(clock_ + game::mem::world_clock::drift + 8, 2.0f);
    kit::wf32(base + 4, 0.5f);  // the base went down: the limit follows it down
    kit::call(game::SpawnDriftParticle, system_, e);
    const uint32_t p = spawned(e).front();
    EXPECT_EQ(life(p), 120);
    EXPECT_EQ(fvs(p + game::mem::particle::quad_size, 2), (std::vector<float>{0.4f, 0.4f}));
    // Base plus offset, with the base as it is now: 1 + 0.5, 0.5 + 1.0 and 2 - 0.5 all come to
    // 1.5. The base's old height of 6 would have given 7.
    EXPECT_EQ(fvs(p + game::mem::particle::position, 3), (std::vector<float>{1.5f, 1.5f, 1.5f}));
    EXPECT_EQ(fvs(p + game::mem::particle::colour, 4), (std::vector<float>{0.2f, 0.4f, 0.6f, 0.8f}));
    EXPECT_LT(fv(p + game::mem::particle::velocity + 4), -0.97f) << "the wind's fall added";
    EXPECT_GT(fv(p + game::mem::particle::velocity + 8), 1.97f);
    // The maker's rule, base less 2, would give -1.5 here, so the callback lowers the floor by a
    // rule of its own. It also only lowers it: with the base back at 6 the 3.5 stays.
    EXPECT_EQ(fv(e + game::mem::particle_emitter::floor_y), 3.5f);
    kit::wf32(base + 4, 6.0f);
    kit::call(game::SpawnDriftParticle, system_, e);
    EXPECT_EQ(fv(e + game::mem::particle_emitter::floor_y), 3.5f) << "never raised";
}

// A recentre adds one offset to whole particle chains. Three emitters tell the cases apart: an
// ordinary burst, the weather's emitter whose aim points move too, and a slot in use but without
// life.
TEST_F(FieldEffectsTest, ShiftingMovesEveryLiveParticleAndTheWeathersAimPoints) {
    const uint32_t pos = objtest::floats({1.0f, 2.0f, 3.0f});
    burst(pos, 2);
    const uint32_t anchor = objtest::floats({0.0f, 0.0f, 0.0f});
    const uint32_t v = objtest::floats({0.0f, 9.0f, 0.0f, 0.0f});
    const uint32_t drop = kit::call(game::CreateWeatherEmitter, anchor, v, v, 4, 16, 0).u32();
    // This word is how the shift knows the weather's emitter. The same slot without it would have
    // only its positions moved.
    kit::w32(game::mem::exits_place_word, drop);
    kit::w16(drop + game::mem::particle_emitter::spawn_life, 10);
    kit::call(game::SpawnWeatherDrop, system_, drop);
    const uint32_t burst_slot = live()[0];
    const uint32_t dead = new_emitter();
    // The slot stays in use with a life of zero, so it proves that the shift goes by the life and
    // not by the in_use flag alone.
    kit::w16(dead + game::mem::particle_emitter::life, 0);
    const uint32_t dead_head = kit::r32(dead + game::mem::particle_emitter::head);
    kit::wf32(dead_head + game::mem::particle::position, 5.0f);

    // Takes every record on the two chains, not just the spawned ones, before the shift, so that
    // each can be compared with its own old place.
    std::vector<std::pair<uint32_t, std::vector<float>>> before;
    for (const uint32_t e : {burst_slot, drop})
        for (int16_t k : chain(e)) before.push_back({particle(k), fvs(particle(k) + game::mem::particle::position, 3)});
    const uint32_t drop_particle = spawned(drop).front();
    const auto aim = fvs(drop_particle + game::mem::particle::impact, 3);
    const auto burst_second = fvs(spawned(burst_slot).front() + game::mem::particle::impact, 3);

    // The three offsets differ, so a swapped axis or one applied twice would fail the comparison.
    kit::call(game::ShiftEffectParticles, system_, objtest::floats({10.0f, -1.0f, 100.0f}));
    for (const auto& [p, was] : before)
        EXPECT_EQ(fvs(p + game::mem::particle::position, 3), (std::vector<float>{was[0] + 10.0f, was[1] + -1.0f, was[2] + 100.0f}));
    EXPECT_EQ(fvs(drop_particle + game::mem::particle::impact, 3), (std::vector<float>{aim[0] + 10.0f, aim[1] + -1.0f, aim[2] + 100.0f}));
    EXPECT_EQ(fvs(spawned(burst_slot).front() + game::mem::particle::impact, 3), burst_second) << "only the weather's slot";
    EXPECT_EQ(fv(dead_head + game::mem::particle::position), 5.0f) << "a slot without life is left";
    // Guards against the loop above passing on short or empty chains.
    EXPECT_GT(before.size(), 5u);
}

}  // namespace
