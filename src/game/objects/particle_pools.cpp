// The particle system: its creation and destruction, the particle pool (with its spare
// record) and the sixteen emitter slots, both kept as stacks of free indices, the chains of
// particles behind each emitter's head, and claiming and releasing emitters and particles.
#include "memory/prelude.h"
#include "assets/assets.h"
#include "crash/crash.h"
#include "gfx/gfx.h"
#include "heap/heap.h"
#include "libs/arith64/arith64.h"
#include "objects/local.h"
#include "objects/objects.h"
#include "os/os.h"
#include "random/random.h"
#include "util/util.h"
#include "memory/memory.h"

namespace game {

using namespace objects;

namespace {

// The emitter array, the particle array and the texture table all come from here and go back
// through free_block, which passes the same tag.
uint32_t alloc_block(uint8_t* rdram, recomp_context* ctx, uint32_t size) {
    return heap_alloc(rdram, ctx, size, mem::particle_tag, 0);
}
void free_block(uint8_t* rdram, recomp_context* ctx, uint32_t block) { heap_free(rdram, ctx, block, mem::particle_tag, 0); }

// Every record of a pool set up with its own index, the free stack holding all of them in
// order, none used.
void fill_pool(uint8_t* rdram, recomp_context* ctx, uint32_t s, uint32_t stack, uint32_t used, uint32_t n,
               uint32_t records, uint32_t record_size, GameFunction init) {
    // init gets the index as well as the address because it clears the whole record before storing
    // its id. With used at 0 and the stack in order, the first take yields record 0, the next
    // record 1.
    for (uint32_t i = 0; i < n; i++) {
        half_u(rdram, s + stack + 2 * i) = static_cast<uint16_t>(i);
        call_game(rdram, ctx, init, {records + record_size * i, i});
    }
    half_u(rdram, s + used) = 0;
}

// The spare is known by its id alone: with a count of 100, ids 0 to 99 belong to the pool and 100
// is the spare. This works because ParticleInit gets the id handed back on every take, so a record
// keeps the one it was given at pool setup.
bool is_spare(uint8_t* rdram, uint32_t s, uint32_t p) {
    return half_s(rdram, p + mem::particle::id) == static_cast<int16_t>(half_u(rdram, s + mem::particle_system::particle_count));
}

}  // namespace

// The order matters: both arrays and the particle count must be stored before the pool setups,
// which read them back from the system record.
GAME_FUNC(ParticleSystemCreate) {
    const uint32_t s = abi::arg(rdram, ctx, 0), grid = abi::arg(rdram, ctx, 1), ids = abi::arg(rdram, ctx, 4);
    const int16_t count = static_cast<int16_t>(abi::arg(rdram, ctx, 2));
    const int16_t textures = static_cast<int16_t>(abi::arg(rdram, ctx, 3));
    mem_u32(rdram, s + mem::particle_system::emitters) = alloc_block(rdram, ctx, mem::particle_emitter::size * mem::particle_system::emitter_slots);
    // The free stack sits at a fixed offset from the system record, not in a block sized by the
    // count, so the count has an upper limit.
    if (count > static_cast<int16_t>(mem::particle_system::max_particles)) crash_from(rdram, ctx, fn::ParticleSystemCreate);
    half_u(rdram, s + mem::particle_system::particle_count) = static_cast<uint16_t>(count);
    // One record more than the count, for the spare: a count of 100 allocates 101 records and the
    // spare is index 100.
    mem_u32(rdram, s + mem::particle_system::particles) = alloc_block(rdram, ctx, (static_cast<uint32_t>(count) + 1u) * mem::particle::size);
    // Copied as a raw word. ParticleDraw reads it as a float and scales a particle's colour by it
    // only while it is below a threshold.
    mem_u32(rdram, s + mem::particle_system::brightness) = mem_u32(rdram, mem::start_brightness);
    call_game(rdram, ctx, EmitterPoolInit, {s});
    call_game(rdram, ctx, ParticlePoolInit, {s});
    call_game(rdram, ctx, ParticleTexturesLoad, {s, s16_word(textures), ids});
    mem_u32(rdram, s + mem::particle_system::grid) = grid;

    // The seed is the console's time in microseconds (the counter runs at 46.875 MHz).
    const uint64_t scaled = abi::call_at64(rdram, ctx, fn::osGetTime_recomp, {}) * 64u;
    // 64/3000 turns ticks into microseconds without a fraction: one second is 46,875,000 ticks,
    // times 64 is 3,000,000,000, divided by 3000 is 1,000,000. Both 64-bit operands are passed as
    // high word, then low word.
    call_game(rdram, ctx, __udivdi3, {static_cast<uint32_t>(scaled >> 32), static_cast<uint32_t>(scaled), 0, 3000});
    // The quotient comes back in a register pair with its low half in v1. Only that half is used,
    // so the seed wraps after 2^32 microseconds, about 71 minutes.
    const uint32_t seed = static_cast<uint32_t>(ctx->gpr[reg::v1]);
    call_game(rdram, ctx, SeedRandom, {mem::particle_random, seed});
}

// Frees the two arrays and the textures; no callback runs and no emitter is touched.
GAME_FUNC(ParticleSystemDestroy) {
    const uint32_t s = abi::arg(rdram, ctx, 0);
    free_block(rdram, ctx, mem_u32(rdram, s + mem::particle_system::particles));
    free_block(rdram, ctx, mem_u32(rdram, s + mem::particle_system::emitters));
    // The zeroed emitter pointer is what EmittersReleaseOwned and EmittersOwnedBy test, so both
    // return early on a destroyed system.
    mem_u32(rdram, s + mem::particle_system::particles) = 0;
    mem_u32(rdram, s + mem::particle_system::emitters) = 0;
    call_game(rdram, ctx, ParticleTexturesFree, {s});
}

// The spare (index particleCount) is set up and stacked too; it is never taken.
GAME_FUNC(ParticlePoolInit) {
    const uint32_t s = abi::arg(rdram, ctx, 0);
    // ParticleAlloc stops taking once the used count equals particle_count, which is why the last
    // stack position, holding the spare's own index, is not reached.
    fill_pool(rdram, ctx, s, mem::particle_system::particle_free, mem::particle_system::particles_used, half_u(rdram, s + mem::particle_system::particle_count) + 1u,
              mem_u32(rdram, s + mem::particle_system::particles), mem::particle::size, ParticleInit);
}

GAME_FUNC(ParticleInit) {
    const uint32_t p = abi::arg(rdram, ctx, 0);
    const int16_t id = static_cast<int16_t>(abi::arg(rdram, ctx, 1));
    // The clear wipes the id too, so callers that reuse a record read its id first and pass it in.
    call_game(rdram, ctx, memset, {p, 0, mem::particle::size});
    half_s(rdram, p + mem::particle::id) = id;
    half_s(rdram, p + mem::particle::target) = id;
    // The end of a chain is -1 because 0 is a valid particle index; the zeros left by the clear
    // would link the record to particle 0.
    half_s(rdram, p + mem::particle::next) = -1;
    half_s(rdram, p + mem::particle::prev) = -1;
    // Width and height start equal; ParticleDraw reads the two words as the x and y scale of the
    // quad.
    mem_u32(rdram, p + mem::particle::quad_size) = mem_u32(rdram, mem::particle_start_size);
    mem_u32(rdram, p + mem::particle::quad_size + 4) = mem_u32(rdram, mem::particle_start_size);
}

// Emitters have no spare: the stack holds exactly the slots, and EmitterCreate turns a request
// down once all are used.
GAME_FUNC(EmitterPoolInit) {
    const uint32_t s = abi::arg(rdram, ctx, 0);
    fill_pool(rdram, ctx, s, mem::particle_system::emitter_free, mem::particle_system::emitters_used, mem::particle_system::emitter_slots, mem_u32(rdram, s + mem::particle_system::emitters),
              mem::particle_emitter::size, EmitterInit);
}

// Clears the slot and sets up its sphere body; the profile, motion parameters and material
// that every emitter body shares are rebuilt on each call, with the emitters' own gravity.
GAME_FUNC(EmitterInit) {
    const uint32_t e = abi::arg(rdram, ctx, 0);
    const int16_t id = static_cast<int16_t>(abi::arg(rdram, ctx, 1));
    call_game(rdram, ctx, memset, {e, 0, mem::particle_emitter::size});
    half_s(rdram, e + mem::particle_emitter::id) = id;
    // The body lies inside the slot, so it can only be set up after the clear above.
    call_game(rdram, ctx, BodyInit, {e + mem::particle_emitter::sphere_body, 0x3E800000u, 0, 0, 0, 0, 0, 0});
    mem_u32(rdram, mem::emitter_profile + mem::physics_profile::motion) = mem::emitter_motion;
    mem_u32(rdram, mem::emitter_profile + mem::physics_profile::material) = mem::emitter_material;
    call_game(rdram, ctx, MaterialInit, {mem::emitter_material});
    call_game(rdram, ctx, MotionParamsInit, {mem::emitter_motion});
    mem_u32(rdram, e + mem::particle_emitter::sphere_body + mem::collision_body::profile) = mem::emitter_profile;
    // Stored after MotionParamsInit so that the emitters' own value is the one left standing in
    // the second word of accel1.
    mem_u32(rdram, mem::emitter_motion + mem::motion_params::accel1 + 4) = mem_u32(rdram, mem::emitter_gravity);
}

// Builds the table that an emitter's texture number indexes. The ids are read from game memory,
// one word for each entry.
GAME_FUNC(ParticleTexturesLoad) {
    const uint32_t s = abi::arg(rdram, ctx, 0), ids = abi::arg(rdram, ctx, 2);
    const int16_t n = static_cast<int16_t>(abi::arg(rdram, ctx, 1));
    const uint32_t table = alloc_block(rdram, ctx, 4u * s16_word(n));
    mem_u32(rdram, s + mem::particle_system::texture_table) = table;
    half_s(rdram, s + mem::particle_system::texture_count) = n;
    for (int32_t i = 0; i < n; i++) {
        const uint32_t id = mem_u32(rdram, ids + 4u * static_cast<uint32_t>(i));
        // An id of all ones loads nothing but still takes its place as a 0 entry, so the entries
        // after it keep their numbers. ParticleTexturesFree skips such entries.
        mem_u32(rdram, table + 4u * static_cast<uint32_t>(i)) =
            id == 0xFFFFFFFFu ? 0 : call_game(rdram, ctx, LoadBundleItem, {id});
    }
}

// The items go first because their addresses are held only in the table, which is freed after
// them.
GAME_FUNC(ParticleTexturesFree) {
    const uint32_t s = abi::arg(rdram, ctx, 0);
    const uint32_t table = mem_u32(rdram, s + mem::particle_system::texture_table);
    for (int32_t i = 0; i < half_s(rdram, s + mem::particle_system::texture_count); i++) {
        const uint32_t item = mem_u32(rdram, table + 4u * static_cast<uint32_t>(i));
        if (item != 0) call_game(rdram, ctx, FreeBundleItem, {item});
    }
    // With a count of 0 no texture number passes the range check in EmitterCreate.
    half_s(rdram, s + mem::particle_system::texture_count) = 0;
    free_block(rdram, ctx, table);
    mem_u32(rdram, s + mem::particle_system::texture_table) = 0;
}

// Taking reads the stack entry at the used count and raises the count; a full pool hands out
// the spare record, which is never linked, so every caller gets a writable record.
GAME_FUNC(ParticleAlloc) {
    const uint32_t s = abi::arg(rdram, ctx, 0);
    const int16_t life = static_cast<int16_t>(abi::arg(rdram, ctx, 1));
    const uint16_t used = half_u(rdram, s + mem::particle_system::particles_used), count = half_u(rdram, s + mem::particle_system::particle_count);
    uint32_t index = count;
    // With a count of 100 and 3 used, stack position 3 is read and the used count becomes 4. At
    // 100 used nothing is popped and index stays at 100, the spare; callers that arrive while the
    // pool is full therefore share that one record, reset each time.
    if (used != count) {
        index = half_u(rdram, s + mem::particle_system::particle_free + 2u * used);
        half_u(rdram, s + mem::particle_system::particles_used) = static_cast<uint16_t>(used + 1);
    }
    const uint32_t p = particle_at(rdram, s, static_cast<int32_t>(index));
    // The id is read before the call clears the record, then written back by it. Anything left
    // from the previous use is gone, including links and colours.
    call_game(rdram, ctx, ParticleInit, {p, s16_word(half_s(rdram, p + mem::particle::id))});
    // The flag word is replaced here, and ParticleSpawnModifier and EmitterCreate replace it again
    // with their own value.
    half_u(rdram, p + mem::particle::flags) = mem::particle::fresh;
    half_s(rdram, p + mem::particle::life) = life;
    abi::ret(ctx, p);
}

// Inserts p right after the head, so the newest particle is second in the chain.
GAME_FUNC(ParticleLink) {
    const uint32_t s = abi::arg(rdram, ctx, 0), e = abi::arg(rdram, ctx, 1), p = abi::arg(rdram, ctx, 2);
    // Linking the shared spare would put one record into several chains, so it is left out and
    // success is reported all the same.
    if (is_spare(rdram, s, p)) return abi::ret(ctx, 1);
    const uint32_t h = mem_u32(rdram, e + mem::particle_emitter::head);
    // Without a head there is no chain to join. The particle goes straight back to the pool, and 0
    // tells the caller it was not kept.
    if (h == 0) {
        call_game(rdram, ctx, ParticleRelease, {s, p});
        return abi::ret(ctx, 0);
    }
    const int16_t id = half_s(rdram, p + mem::particle::id);
    // The old successor must be copied before the head's next is overwritten. With head 5 followed
    // by 8, inserting 12 gives 12 next 8 and prev 5, then 5 next 12, and finally 8 prev 12.
    half_s(rdram, p + mem::particle::next) = half_s(rdram, h + mem::particle::next);
    half_s(rdram, p + mem::particle::prev) = half_s(rdram, h + mem::particle::id);
    half_s(rdram, h + mem::particle::next) = id;
    const int16_t next = half_s(rdram, p + mem::particle::next);
    if (next != -1) half_s(rdram, particle_at(rdram, s, next) + mem::particle::prev) = id;
    abi::ret(ctx, 1);
}

// Joins the two neighbours and resets the links to -1, so a second call, or a call for the spare,
// changes no other record. The emitter's head field is not updated, and the pool count stays as it
// is.
GAME_FUNC(ParticleUnlink) {
    const uint32_t s = abi::arg(rdram, ctx, 0), p = abi::arg(rdram, ctx, 1);
    const int16_t next = half_s(rdram, p + mem::particle::next), prev = half_s(rdram, p + mem::particle::prev);
    if (next != -1) half_s(rdram, particle_at(rdram, s, next) + mem::particle::prev) = prev;
    if (prev != -1) half_s(rdram, particle_at(rdram, s, prev) + mem::particle::next) = next;
    half_s(rdram, p + mem::particle::next) = -1;
    half_s(rdram, p + mem::particle::prev) = -1;
}

// Returns p whatever the link gave: a particle an emitter without a head could not take is
// back in the pool, but still a writable record.
GAME_FUNC(ParticleSpawn) {
    const uint32_t s = abi::arg(rdram, ctx, 0), e = abi::arg(rdram, ctx, 1), life = abi::arg(rdram, ctx, 2);
    const uint32_t p = call_game(rdram, ctx, ParticleAlloc, {s, life});
    call_game(rdram, ctx, ParticleLink, {s, e, p});
    abi::ret(ctx, p);
}

GAME_FUNC(ParticleSpawnModifier) {
    const uint32_t s = abi::arg(rdram, ctx, 0), e = abi::arg(rdram, ctx, 1), life = abi::arg(rdram, ctx, 2);
    const uint32_t p = call_game(rdram, ctx, ParticleAlloc, {s, life});
    // Assigned rather than added, so the fresh flag from ParticleAlloc is dropped. It is set
    // before linking because a link that fails releases the particle, and the flags must then stay
    // 0.
    half_u(rdram, p + mem::particle::flags) = mem::particle::modifier;
    call_game(rdram, ctx, ParticleLink, {s, e, p});
    abi::ret(ctx, p);
}

// Returning lowers the used count and stores the index at that position: indices come back
// last-released first. The spare never enters the stack.
GAME_FUNC(ParticleRelease) {
    const uint32_t s = abi::arg(rdram, ctx, 0), p = abi::arg(rdram, ctx, 1);
    // Neighbours have to be joined before the index can be handed out again, since the next take
    // resets this record's links.
    call_game(rdram, ctx, ParticleUnlink, {s, p});
    if (!is_spare(rdram, s, p)) {
        // With 4 used, releasing particle 7 lowers the count to 3 and writes 7 at position 3,
        // where the next ParticleAlloc reads. Each take must be matched by one release: a second
        // one would lower the count again and stack the same index twice.
        const uint16_t used = static_cast<uint16_t>(half_u(rdram, s + mem::particle_system::particles_used) - 1);
        half_u(rdram, s + mem::particle_system::particles_used) = used;
        half_s(rdram, s + mem::particle_system::particle_free + 2u * used) = half_s(rdram, p + mem::particle::id);
    }
    // The spare gets this reset too, although it did not touch the stack. The id is kept for the
    // next take.
    half_u(rdram, p + mem::particle::flags) = 0;
    half_s(rdram, p + mem::particle::life) = 0;
}

// The particle keeps its record, life and flags and lands right behind the new emitter's head. If
// that emitter has no head, ParticleLink releases the particle instead.
GAME_FUNC(ParticleMoveToEmitter) {
    const uint32_t s = abi::arg(rdram, ctx, 0), e = abi::arg(rdram, ctx, 1), p = abi::arg(rdram, ctx, 2);
    call_game(rdram, ctx, ParticleUnlink, {s, p});
    call_game(rdram, ctx, ParticleLink, {s, e, p});
}

// A full table or a full particle pool rejects the emitter without taking a slot.
GAME_FUNC(EmitterCreate) {
    const uint32_t s = abi::arg(rdram, ctx, 0), life = abi::arg(rdram, ctx, 1), texture = abi::arg(rdram, ctx, 2),
                   period = abi::arg(rdram, ctx, 3);
    const uint16_t used = half_u(rdram, s + mem::particle_system::emitters_used);
    if (used >= mem::particle_system::emitter_slots) return abi::ret(ctx, 0);
    // The head is claimed before the slot, so a full particle pool is noticed while emitters_used
    // is still unchanged. The head is an ordinary pool particle and gets the same life as the
    // emitter.
    const uint32_t head = call_game(rdram, ctx, ParticleAlloc, {s, life});
    // The spare cannot serve as a head: it is shared by all callers that find the pool full.
    // Nothing was popped for it, so there is nothing to give back.
    if (is_spare(rdram, s, head)) return abi::ret(ctx, 0);
    const uint32_t index = half_u(rdram, s + mem::particle_system::emitter_free + 2u * used);
    half_u(rdram, s + mem::particle_system::emitters_used) = static_cast<uint16_t>(used + 1);
    const uint32_t e = emitter_at(rdram, s, index);
    // The slot's id is read before EmitterInit clears the record and is stored again by it. All
    // the fields below must be written after this call.
    call_game(rdram, ctx, EmitterInit, {e, s16_word(half_s(rdram, e + mem::particle_emitter::id))});
    half_u(rdram, e + mem::particle_emitter::life) = static_cast<uint16_t>(life);
    half_u(rdram, e + mem::particle_emitter::flags) = mem::particle_emitter::created;
    half_u(rdram, e + mem::particle_emitter::emit_period) = static_cast<uint16_t>(period);
    mem_u32(rdram, e + mem::particle_emitter::on_update) = abi::arg(rdram, ctx, 4);
    mem_u32(rdram, e + mem::particle_emitter::on_emit) = abi::arg(rdram, ctx, 5);
    mem_u32(rdram, e + mem::particle_emitter::on_particle) = abi::arg(rdram, ctx, 6);
    mem_u32(rdram, e + mem::particle_emitter::user) = abi::arg(rdram, ctx, 7);
    half_u(rdram, e + mem::particle_emitter::texture) = static_cast<uint16_t>(texture);
    mem_u32(rdram, e + mem::particle_emitter::user2) = abi::arg(rdram, ctx, 8);
    // The number is judged as a signed 16-bit value, so 0xFFFF counts as -1 and crashes, as does
    // any number from texture_count upward.
    const int16_t t = static_cast<int16_t>(texture);
    if (t < 0 || t >= half_s(rdram, s + mem::particle_system::texture_count)) crash_from(rdram, ctx, fn::EmitterCreate);
    // From here on ParticleLink accepts particles for this emitter; EmitterInit had left the head
    // at 0.
    mem_u32(rdram, e + mem::particle_emitter::head) = head;
    // Replaces the fresh flag, giving the head the same flag word as a particle from
    // ParticleSpawnModifier.
    half_u(rdram, head + mem::particle::flags) = mem::particle::modifier;
    abi::ret(ctx, e);
}

// A deferred emitter stays while a particle after its head lacks the flag that lets it go.
GAME_FUNC(EmitterRelease) {
    const uint32_t s = abi::arg(rdram, ctx, 0), e = abi::arg(rdram, ctx, 1);
    const uint32_t head = mem_u32(rdram, e + mem::particle_emitter::head);
    // The head itself is not tested, so a chain holding only the head does not delay the release.
    // An early return changes nothing, and the emitter goes only when a later call finds no
    // particle holding it.
    if ((half_u(rdram, e + mem::particle_emitter::flags) & mem::particle_emitter::deferred) != 0 && head != 0) {
        for (int16_t k = half_s(rdram, head + mem::particle::next); k != -1;) {
            const uint32_t p = particle_at(rdram, s, k);
            if ((half_u(rdram, p + mem::particle::flags) & mem::particle::no_hold) == 0) return;
            k = half_s(rdram, p + mem::particle::next);
        }
    }
    if (head != 0) {
        for (int16_t k = half_s(rdram, head + mem::particle::next); k != -1;) {
            const uint32_t p = particle_at(rdram, s, k);
            // The successor is read before the release, which sets the particle's next to -1 and
            // would end the walk after one particle.
            k = half_s(rdram, p + mem::particle::next);
            call_game(rdram, ctx, ParticleRelease, {s, p});
        }
        // The head goes last, as the walk starts from its next link.
        call_game(rdram, ctx, ParticleRelease, {s, head});
    }
    // The slot is given back even when there was no head. With 3 emitters used, the count drops to
    // 2 and this slot's id goes to position 2, to be the next one handed out.
    const uint16_t used = static_cast<uint16_t>(half_u(rdram, s + mem::particle_system::emitters_used) - 1);
    half_u(rdram, s + mem::particle_system::emitters_used) = used;
    mem_u32(rdram, e + mem::particle_emitter::head) = 0;
    half_s(rdram, s + mem::particle_system::emitter_free + 2u * used) = half_s(rdram, e + mem::particle_emitter::id);
    // Zero life makes EmittersReleaseLive pass over the slot, and zero flags do the same for the
    // two owner searches. The owner field itself keeps its old value.
    half_s(rdram, e + mem::particle_emitter::life) = 0;
    half_u(rdram, e + mem::particle_emitter::flags) = 0;
}

// Clearing the deferred flag first skips the scan for holding particles, so EmitterRelease runs to
// its end and every particle in the chain goes at once.
GAME_FUNC(EmitterReleaseNow) {
    const uint32_t s = abi::arg(rdram, ctx, 0), e = abi::arg(rdram, ctx, 1);
    call_game(rdram, ctx, EmitterClearFlags, {e, mem::particle_emitter::deferred});
    call_game(rdram, ctx, EmitterRelease, {s, e});
}

// Walks the slots themselves, not the free stack, so releasing an emitter during the loop does not
// disturb the order. Slots whose signed life is 0 or below are left alone.
GAME_FUNC(EmittersReleaseLive) {
    const uint32_t s = abi::arg(rdram, ctx, 0);
    for (uint32_t i = 0; i < mem::particle_system::emitter_slots; i++) {
        const uint32_t e = emitter_at(rdram, s, i);
        if (half_s(rdram, e + mem::particle_emitter::life) > 0) call_game(rdram, ctx, EmitterReleaseNow, {s, e});
    }
}

GAME_FUNC(EmittersReleaseOwned) {
    const uint32_t s = abi::arg(rdram, ctx, 0), owner = abi::arg(rdram, ctx, 1);
    // An owner of 0 is refused because EmitterInit clears the field: it would match every emitter
    // that has not been given an owner.
    if (s == 0 || owner == 0 || mem_u32(rdram, s + mem::particle_system::emitters) == 0) return;
    for (uint32_t i = 0; i < mem::particle_system::emitter_slots; i++) {
        const uint32_t e = emitter_at(rdram, s, i);
        // The in_use flag is needed beside the owner, since a released slot still carries the
        // owner it had.
        if ((half_u(rdram, e + mem::particle_emitter::flags) & mem::particle_emitter::in_use) != 0 && mem_u32(rdram, e + mem::particle_emitter::owner) == owner)
            call_game(rdram, ctx, EmitterReleaseNow, {s, e});
    }
}

// Answers 1 or 0 by the same test that EmittersReleaseOwned uses, stopping at the first match and
// changing nothing.
GAME_FUNC(EmittersOwnedBy) {
    const uint32_t s = abi::arg(rdram, ctx, 0), owner = abi::arg(rdram, ctx, 1);
    if (s == 0 || owner == 0 || mem_u32(rdram, s + mem::particle_system::emitters) == 0) return abi::ret(ctx, 0);
    for (uint32_t i = 0; i < mem::particle_system::emitter_slots; i++) {
        const uint32_t e = emitter_at(rdram, s, i);
        if ((half_u(rdram, e + mem::particle_emitter::flags) & mem::particle_emitter::in_use) != 0 && mem_u32(rdram, e + mem::particle_emitter::owner) == owner) return abi::ret(ctx, 1);
    }
    abi::ret(ctx, 0);
}

}  // namespace game
