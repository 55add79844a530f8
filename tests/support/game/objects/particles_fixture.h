/*
 * Runs the game's own particle routines on a system record in console memory and reads the
 * resulting pools back. SetUp builds on the collision fixture, initialises the heap, plants the
 * constants, installs the doubles and reserves the system record, but leaves it unfilled. A test
 * calls create before it uses the record accessors, because they follow pointers and counts kept
 * in that record. Emitters and particles then come from new_emitter and spawn, while chain walks
 * one emitter's particles and pools_consistent checks the links against the free tables.
 */
#pragma once
// Fixture for the particle system: a game heap, the particle, drawing, random and effect
// constants planted, and doubles for what the system takes from the engine: texture items
// (every one 64 x 32 texels), their release, the console's clock, and the two texture
// builders, which append one marker command each (0xAAAA0000 prepare, 0xBBBB0000 load, with
// the item as w1).
#include <set>
#include <vector>

#include "collision_fixture.h"
#include "heap/heap.h"
#include "random/random.h"
#include "memory/memory.h"

namespace objtest {

class ParticlesTest : public CollisionTest {
protected:
    // The heap covers 0x80200000 up to, but not including, 0x80400000.
    static constexpr uint32_t kHeap = 0x80200000, kHeapSize = 0x200000;
    // The halves are 0x00000123 and 0x45678ABC, both non-zero and different, so a swapped or
    // dropped half shows in a result.
    static constexpr uint64_t kTime = 0x0000012345678ABCull;
    static constexpr uint32_t kPrepareMarker = 0xAAAA0000, kLoadMarker = 0xBBBB0000;
    static constexpr uint32_t kTextureW = 64, kTextureH = 32;

    kit::Recorder assets_;  // "load" (id) and "free" (item)
    uint32_t system_ = 0;

    void SetUp() override {
        // Must come first: it plants the vector and collision constants, and the particle ones are
        // written after them.
        CollisionTest::SetUp();
        kit::load_game_functions();
        kit::write_string(game::mem::failure_format, "%d");
        kit::call(game::HeapInit, kHeap, kHeapSize);
        plant_particle_constants();
        // Each load builds its own item, so the item passed to "free" identifies one particular
        // load even when two used the same id.
        assets_.at(0x80098D14, "load", 1, [](uint8_t*, recomp_context* ctx) { return texture_item(kit::arg_u32(ctx, 0)); });
        assets_.at(0x80099544, "free", 1);
        doubles_.at(0x800B9140, clock);
        doubles_.at(0x800938B0, prepare_marker);
        doubles_.at(0x80094104, load_marker);
        system_ = kit::alloc(game::mem::particle_system::size);
    }

    // A texture item: +0x10 its header, whose bytes +4 and +5 are the width and height.
    static uint32_t texture_item(uint32_t id) {
        // The id is kept in the item's first word, which lets a test tell from an item which
        // texture was asked for.
        const uint32_t item = kit::alloc(0x20), header = kit::alloc(0x10);
        kit::w32(item, id);
        kit::w32(item + 0x10, header);
        // Sizes are single bytes here, so neither may exceed 255. Width and height differ, which
        // exposes a mix-up of the two.
        kit::w8(header + 4, kTextureW);
        kit::w8(header + 5, kTextureH);
        return item;
    }
    // A 64-bit result is returned in two registers under o32, the high word in v0 and the low word
    // in v1.
    static void clock(uint8_t*, recomp_context* ctx) {
        recomp::set_gpr32(ctx, reg::v0, static_cast<uint32_t>(kTime >> 32));
        recomp::set_gpr32(ctx, reg::v1, static_cast<uint32_t>(kTime));
    }
    // Acts as a display-list builder: a0 is the write position and a1 the item. It writes one
    // eight-byte command and returns the position after it, so a list at 0x80300100 continues at
    // 0x80300108. Returning anything else would make the caller overwrite the marker or leave a
    // gap.
    static void marker(recomp_context* ctx, uint32_t w0) {
        const uint32_t dl = static_cast<uint32_t>(ctx->gpr[reg::a0]);
        kit::w32(dl, w0);
        kit::w32(dl + 4, static_cast<uint32_t>(ctx->gpr[reg::a1]));
        recomp::set_gpr32(ctx, reg::v0, dl + 8);
    }
    static void prepare_marker(uint8_t*, recomp_context* ctx) { marker(ctx, kPrepareMarker); }
    static void load_marker(uint8_t*, recomp_context* ctx) { marker(ctx, kLoadMarker); }

    static void plant_particle_constants() {
        namespace r = game::random;
        kit::wf32(game::mem::particle_start_size, 1.0f);
        kit::wf32(game::mem::emitter_gravity, -0.5f);
        kit::wf32(game::mem::start_brightness, 1.0f);
        kit::wf32(game::mem::delta_multiplier, 1.0f);
        kit::wf32(game::mem::colour_ceiling, 1.0f);
        // The two factors differ in sign and size, so a result tells which one was applied to an
        // axis.
        kit::wf64(game::mem::bounce_xz, 0.5);
        kit::wf64(game::mem::bounce_y, -0.75);
        kit::wf32(game::mem::life_step_numerator, 1.0f);
        kit::wf32(game::mem::billboard_view_x, 0.0f);
        kit::wf32(game::mem::vertex_scale, 100.0f);
        kit::wf32(game::mem::quad_corner_a, -1.0f);
        kit::wf32(game::mem::quad_corner_b, 1.0f);
        kit::wf32(game::mem::brightness_threshold, 1.0f);
        // Four pairs, eight bytes apart: the factor 255 at +0 and 2 to the 31st at +4.
        for (uint32_t i = 0; i < 4; i++) {
            kit::wf32(game::mem::colour_byte_factors + 8 * i, 255.0f);
            kit::wf32(game::mem::colour_byte_factors + 8 * i + 4, 2147483648.0f);
        }
        kit::wf64(game::mem::size_scale, 0.01);
        kit::wf32(game::mem::position_scale, 1.0f);
        kit::w16(game::mem::quad_pending, 1);

        kit::wf64(game::mem::colour_divisor, 255.0);
        kit::wf64(game::mem::homing_numerator, 1.0);
        kit::wf64(game::mem::end_colour_divisor, 255.0);
        kit::wf64(game::mem::fade_numerator, 1.0);
        // The two scales differ by a factor of two, so using one for the other changes the result.
        kit::wf32(game::mem::accel_scale, 0.001f);
        kit::wf32(game::mem::accel2_scale, 0.002f);
        kit::wf64(game::mem::body_speed_factor, 0.01);

        // The bias is 2 to the 32nd and unit_scale its reciprocal. The word 0x80000000 read as
        // signed is -2147483648; adding the bias gives 2147483648, and multiplying by unit_scale
        // gives 0.5.
        kit::wf64(game::mem::unsigned_bias, 4294967296.0);
        kit::wf32(game::mem::unit_scale, 1.0f / 4294967296.0f);
        kit::wf32(game::mem::dir3_low, -1.0f);
        kit::wf32(game::mem::dir3_high, 1.0f);
        kit::wf32(game::mem::dir3_nonzero, 1.0f);
    }

    // Creates the system with `count` particles and texture ids 1..n; gives the system.
    uint32_t create(int16_t count, uint32_t grid = 0, int16_t textures = 2) {
        std::vector<uint32_t> ids;
        for (int i = 0; i < textures; i++) ids.push_back(static_cast<uint32_t>(i + 1));
        // The extra word keeps the table non-empty when textures is 0.
        const uint32_t id_table = kit::alloc(static_cast<uint32_t>(4 * ids.size() + 4));
        for (std::size_t i = 0; i < ids.size(); i++) kit::w32(id_table + 4 * static_cast<uint32_t>(i), ids[i]);
        // The grid goes before the count in the game's argument order, and its default of 0 passes
        // a null address. A second create in the same test works on the same system record.
        kit::call(game::ParticleSystemCreate, system_, grid, count, textures, id_table);
        return system_;
    }

    // Record accessors.
    uint32_t particle(int32_t k) const { return kit::r32(system_ + game::mem::particle_system::particles) + game::mem::particle::size * static_cast<uint32_t>(k); }
    // The pool's base is read from the system on each call, so nothing here goes stale after
    // create. Neither index is checked: slot has to be 0 to 15, and a link of -1 must be caught
    // before it reaches particle.
    uint32_t emitter(uint32_t slot) const { return kit::r32(system_ + game::mem::particle_system::emitters) + game::mem::particle_emitter::size * slot; }
    uint16_t used() const { return kit::r16(system_ + game::mem::particle_system::particles_used); }
    uint16_t count() const { return kit::r16(system_ + game::mem::particle_system::particle_count); }
    uint16_t emitters_used() const { return kit::r16(system_ + game::mem::particle_system::emitters_used); }
    static int16_t id(uint32_t p) { return kit::rs16(p + game::mem::particle::id); }
    static uint16_t flags(uint32_t p) { return kit::r16(p + game::mem::particle::flags); }
    static int16_t life(uint32_t p) { return kit::rs16(p + game::mem::particle::life); }

    // A plain emitter: life, texture 0, period, callbacks at console addresses (0: none).
    uint32_t new_emitter(int16_t life_frames = 100, int16_t period = 0, uint32_t on_update = 0, uint32_t on_emit = 0,
                         uint32_t on_particle = 0) {
        // The result is the emitter's record address, not its slot number; spawn and chain take
        // that address, and emitter turns a slot into one.
        return kit::call(game::EmitterCreate, system_, life_frames, 0, period, on_update, on_emit, on_particle, 0x1111u,
                         0x2222u)
            .u32();
    }
    uint32_t spawn(uint32_t e, int16_t life_frames) {
        return kit::call(game::ParticleSpawn, system_, e, life_frames).u32();
    }

    // The ids of an emitter's chain from its head.
    std::vector<int16_t> chain(uint32_t e) const {
        std::vector<int16_t> ids;
        const uint32_t head = kit::r32(e + game::mem::particle_emitter::head);
        // The head is an address but the links after it are particle ids, so the walk begins with
        // the head's own id and then indexes the pool. An id of -1 ends it. The size test stops a
        // looped chain: with 4 particles at most 5 ids are collected. An unused slot has a null
        // head, so check its flags before calling this.
        for (int16_t k = id(head); k != -1 && ids.size() <= count(); k = kit::rs16(particle(k) + game::mem::particle::next)) ids.push_back(k);
        return ids;
    }

    // The pools' invariants: the used counts in range, the free entries distinct and free,
    // every chain doubly linked, and every particle in use in exactly one chain.
    ::testing::AssertionResult pools_consistent() const {
        const uint32_t n = count(), u = used();
        if (u > n) return ::testing::AssertionFailure() << "particles used " << u << " > " << n;
        // Checked before the loops: with a count above 16 the free-slot loop below would not run
        // at all and would report nothing.
        if (emitters_used() > 16) return ::testing::AssertionFailure() << "emitters used " << emitters_used();
        std::set<int> free_particles, free_slots;
        // Entries below the used count are taken and their contents are ignored. With 4 particles
        // and 1 used, entries 1 to 3 must hold three different ids below 4. They are read
        // unsigned, so a stored -1 becomes 65535 and fails the range test.
        for (uint32_t i = u; i < n; i++) {
            const int k = kit::r16(system_ + game::mem::particle_system::particle_free + 2 * i);
            if (k >= static_cast<int>(n) || !free_particles.insert(k).second)
                return ::testing::AssertionFailure() << "free particle entry " << i << " = " << k;
        }
        for (uint32_t i = emitters_used(); i < 16; i++) {
            const int k = kit::r16(system_ + game::mem::particle_system::emitter_free + 2 * i);
            if (k >= 16 || !free_slots.insert(k).second)
                return ::testing::AssertionFailure() << "free emitter entry " << i << " = " << k;
        }
        std::set<int> chained;
        uint32_t in_use = 0;
        for (uint32_t slot = 0; slot < 16; slot++) {
            const uint32_t e = emitter(slot);
            const bool free_slot = free_slots.count(static_cast<int>(slot)) != 0;
            // Bit 0x8000 marks a slot in use. Without it the slot must be in the free table and
            // have a null head; with it, the slot must be absent from that table.
            if ((kit::r16(e + game::mem::particle_emitter::flags) & 0x8000) == 0) {
                if (!free_slot || kit::r32(e + game::mem::particle_emitter::head) != 0)
                    return ::testing::AssertionFailure() << "slot " << slot << " neither free nor in use";
                continue;
            }
            if (free_slot) return ::testing::AssertionFailure() << "slot " << slot << " in use and free";
            in_use++;
            // The first particle must have -1 as its prev and each later one the id before it: in
            // a chain 3, 5, particle 5 must point back to 3.
            int16_t prev = -1;
            for (int16_t k : chain(e)) {
                if (kit::rs16(particle(k) + game::mem::particle::prev) != prev)
                    return ::testing::AssertionFailure() << "particle " << k << " prev " << kit::rs16(particle(k) + game::mem::particle::prev)
                                                         << ", want " << prev;
                // Id n lies just past the counted particles and may not be chained. The chained
                // set is shared by all the slots, so a particle held by two emitters fails at its
                // second insertion.
                if (k == static_cast<int16_t>(n) || free_particles.count(k) || !chained.insert(k).second)
                    return ::testing::AssertionFailure() << "particle " << k << " of slot " << slot << " spare, free or twice";
                prev = k;
            }
        }
        if (in_use != emitters_used()) return ::testing::AssertionFailure() << in_use << " slots in use, count " << emitters_used();
        // Catches a particle that was taken from the free table but linked into no chain, which
        // the walks above cannot see.
        if (chained.size() != u) return ::testing::AssertionFailure() << chained.size() << " chained, " << u << " used";
        return ::testing::AssertionSuccess();
    }
};

}  // namespace objtest
