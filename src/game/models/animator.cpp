// The animated model (asset kind 7): an instance, a list of animation slots with their branch
// lists, and a small cache of loaded animations. Each frame the current animation advances;
// at its end, or when the request may interrupt it, a branch entry is drawn at random
// (weights in percent) and the animation switches to that entry's slot. The anchor node's
// movement between frames is the model's root motion, reported as zero on a switch frame and
// the two frames after it.
#include "assets/assets.h"
#include "crash/crash.h"
#include "heap/heap.h"
#include "models/hooks.h"
#include "models/models.h"
#include "objects/geometry.h"
#include "objects/objects.h"
#include "random/random.h"
#include "memory/memory.h"

namespace game {

using namespace objects;
using namespace models;

namespace {

using recomp::mem_s16;
using recomp::mem_s32;
using recomp::mem_s8;
using recomp::mem_u16;
using recomp::mem_u8;
namespace A = assets;

// Largest cache size func_800962B4 accepts from the byte at mem::slot_count. A larger value raises
// the crash there before any cache word is read or moved.
constexpr uint32_t kCacheSlots = 3;

// These accessors follow one chain: the animator's current word is the address of a slot, the
// slot's first word is the address of its branch list, and the list's first word is the animation
// id. The slot's animation word holds the loaded record and is 0 unless func_800962B4 or the setup
// filled it.
uint32_t instance_of(uint8_t* rdram, uint32_t animator) { return mem_u32(rdram, animator + mem::animated_model::instance); }
uint32_t current_slot(uint8_t* rdram, uint32_t animator) { return mem_u32(rdram, animator + mem::animated_model::current); }
uint32_t branch_list(uint8_t* rdram, uint32_t animator) { return mem_u32(rdram, current_slot(rdram, animator)); }
uint32_t current_record(uint8_t* rdram, uint32_t animator) {
    return mem_u32(rdram, current_slot(rdram, animator) + mem::animation_slot::animation);
}

// Read before and after a load or a release, so that the difference is what that one operation
// took or gave back.
uint32_t bytes_in_use(uint8_t* rdram, recomp_context* ctx) { return abi::call(func_8008E974, rdram, ctx); }
uint32_t& kind7_bytes(uint8_t* rdram) { return mem_u32(rdram, mem::stat_bytes + 4 * 7); }

// Draws 0..99 and walks the current branch list: at the end of an animation every entry for
// the request (or for any request, 255) competes; otherwise only the entries for the request
// that may interrupt. The first entry that brings the draw to 0 or below is taken.
uint32_t draw_branch(uint8_t* rdram, recomp_context* ctx, uint32_t animator, uint32_t random, bool at_end) {
    // The entry weights are subtracted from this draw in list order. With weights 50 and 50, draws
    // 0 to 50 take the first entry, as 50 - 50 = 0, and draws 51 to 99 take the second.
    int32_t r = static_cast<int32_t>(abi::call(RandomBetween, rdram, ctx, random, 0, 99));
    const uint32_t list = branch_list(rdram, animator);
    const uint32_t entries = mem_u32(rdram, list + mem::branch_list::entries);
    const uint32_t request = mem_u16(rdram, animator + mem::animated_model::request);
    for (int32_t i = 0; i < mem_s16(rdram, list + mem::branch_list::count); i++) {
        const uint32_t e = entries + mem::branch_entry::size * static_cast<uint32_t>(i);
        const uint32_t from = mem_u8(rdram, e + mem::branch_entry::request);
        // Bit 0 of the flags is what permits an interruption. Before the end of an animation, an
        // entry marked 255 does not stand in for other requests.
        const bool competes = at_end ? (from == 0xFF || from == request) : (from == request && (mem_u8(rdram, e + mem::branch_entry::flags) & 1));
        // Entries that do not compete leave the draw untouched, so weights add up among the
        // competing ones only.
        if (!competes) continue;
        r -= mem_u8(rdram, e + mem::branch_entry::weight);
        if (r <= 0) return e;
    }
    // Reached when nothing competes or the weights fall short of the draw: weights 30 and 40 with
    // a draw of 71 leave 1. Callers read 0 as "no entry".
    return 0;
}

// What differs between the two entry points: AnimateModel passes its own generator and no hooks,
// AnimateModelWithMotion another generator with the hooks on.
struct Variant {
    uint32_t random;  // generator the branches are drawn from
    bool edition;     // the edition's hooks run
};

// Must run before animate_frame puts the default request back, because StartAnimationEffects picks
// the emitters by the request that is current now.
void after_switch(uint8_t* rdram, recomp_context* ctx, uint32_t animator, const Variant& v) {
    abi::call(StartAnimationEffects, rdram, ctx, animator);
    if (v.edition) hooks::models::animation_step(rdram, ctx, animator);
}

// One frame; `switched` stays set once a frame of the call switched.
void animate_frame(uint8_t* rdram, recomp_context* ctx, uint32_t animator, const Variant& v, bool& switched) {
    const uint32_t instance = instance_of(rdram, animator);
    // The end test comes first, so a finished animation branches even when the request has not
    // changed.
    if (abi::call(func_80096504, rdram, ctx, animator)) {
        const uint32_t e = draw_branch(rdram, ctx, animator, v.random, true);
        // Without an entry the same animation starts again from its first frame. This still counts
        // as a switch, so effects start and the root motion is zeroed.
        if (e != 0)
            abi::call(func_800962B4, rdram, ctx, animator, e);
        else
            abi::call(func_80096298, rdram, ctx, animator);
        switched = true;
        after_switch(rdram, ctx, animator, v);
    } else if (mem_s16(rdram, animator + mem::animated_model::request) == mem_s16(rdram, animator + mem::animated_model::previous_request)) {
        // Only this path advances the animation. A frame that switches shows the new animation at
        // its start instead.
        abi::call(ResumeAnimation, rdram, ctx, animator);
        abi::call(UpdateModelAnimation, rdram, ctx, instance);
    } else if (const uint32_t e = draw_branch(rdram, ctx, animator, v.random, false); e != 0) {
        // An interruption is drawn only in a frame whose request differs from the previous one. If
        // the draw finds no entry, nothing is advanced in this frame.
        abi::call(func_800962B4, rdram, ctx, animator, e);
        switched = true;
        after_switch(rdram, ctx, animator, v);
    }

    // The request is remembered before the default replaces it, so the next frame can tell whether
    // it changed. A request therefore lasts one frame unless SelectAnimation sets it again; in a
    // call for several frames only the first one sees it.
    mem_s16(rdram, animator + mem::animated_model::previous_request) = mem_s16(rdram, animator + mem::animated_model::request);
    mem_s16(rdram, animator + mem::animated_model::request) = mem_s16(rdram, animator + mem::animated_model::default_request);
    // Room on the game's stack for the anchor position; three floats of it are read below.
    StackFrame frame(ctx, 16);
    const uint32_t point = frame.base();
    call_game(rdram, ctx, ModelGetNodePosition, {instance, point, mem_u32(rdram, animator + mem::animated_model::anchor)});

    // When the motion hook returns true, the default motion and its countdown are skipped for this
    // frame.
    if (!(v.edition && hooks::models::motion(rdram, ctx, animator, switched))) {
        int16_t& countdown = mem_s16(rdram, animator + mem::animated_model::countdown);
        for (uint32_t c = 0; c < 3; c++) {
            const uint32_t motion = animator + mem::animated_model::motion + 4 * c;
            // After a switch the anchor jumps to the new animation's pose, and the difference
            // would move the model by that jump. Traced: the switch frame gives 0 and sets the
            // countdown to 2, the next two frames give 0 while it falls to 1 and then 0, and the
            // third reports the difference again.
            if (countdown == 0 && !switched)
                st(rdram, motion, ld(rdram, point + 4 * c) - ld(rdram, animator + mem::animated_model::last_anchor + 4 * c));
            else
                st(rdram, motion, 0.0f);
        }
        // Changed only after all three components are written, since each of them tests the
        // countdown.
        if (switched)
            countdown = 2;
        else if (countdown != 0)
            countdown = static_cast<int16_t>(countdown - 1);
    }
    if (v.edition) hooks::models::branch_log(rdram, ctx, animator, switched);
    // Stored even when the motion was reported as zero, so the first real difference covers one
    // frame and not the whole pause.
    for (uint32_t c = 0; c < 3; c++) mem_u32(rdram, animator + mem::animated_model::last_anchor + 4 * c) = mem_u32(rdram, point + 4 * c);
}

// The cache slot holding the animation id, or -1. Only slots that hold an item count.
int32_t cached_slot(uint8_t* rdram, uint32_t animator, uint32_t id, uint32_t size) {
    // Cleared cache slots have id 0 as well as record 0; without the record test, a search for
    // animation id 0 would match an empty slot.
    for (uint32_t i = 0; i < size; i++)
        if (mem_u32(rdram, animator + mem::animated_model::cache_records + 4 * i) != 0 && mem_u32(rdram, animator + mem::animated_model::cache_ids + 4 * i) == id)
            return static_cast<int32_t>(i);
    return -1;
}

// Loads an animation the cache does not hold into its first slot: the last slot's animation
// is released (when there is one) and the others move down. The kind-7 byte statistic
// follows what the cache gives back and takes.
uint32_t load_into_cache(uint8_t* rdram, recomp_context* ctx, uint32_t animator, uint32_t id, uint32_t size) {
    // A size of 0 is treated as a cache of one. With size 3, slot 2 is released, 1 moves to 2, 0
    // moves to 1, and the new animation goes into 0.
    const uint32_t last = size == 0 ? 0 : size - 1;
    const uint32_t items = animator + mem::animated_model::cache_records, ids = animator + mem::animated_model::cache_ids;
    const uint32_t evicted = mem_u32(rdram, items + 4 * last);
    if (evicted != 0) {
        const uint32_t before = bytes_in_use(rdram, ctx);
        // Released before the load, so the two are not held at the same time.
        abi::call(FreeAnimationRecord, rdram, ctx, evicted);
        kind7_bytes(rdram) -= before - bytes_in_use(rdram, ctx);
    }
    // Runs from the last slot down, so each pair is copied before it is overwritten.
    for (uint32_t i = last; i > 0; i--) {
        mem_u32(rdram, items + 4 * i) = mem_u32(rdram, items + 4 * (i - 1));
        mem_u32(rdram, ids + 4 * i) = mem_u32(rdram, ids + 4 * (i - 1));
    }
    const uint32_t before = bytes_in_use(rdram, ctx);
    const uint32_t item = A::load_shared(rdram, ctx, static_cast<int32_t>(id));
    kind7_bytes(rdram) += bytes_in_use(rdram, ctx) - before;
    mem_u32(rdram, items) = item;
    mem_u32(rdram, ids) = id;
    return item;
}

}  // namespace

// Prepares an animator whose slot count, branch lists, start index and anchor are already in its
// block. It allocates one slot per branch list, empties the cache, loads the first list's
// animation into the first slot and clears the playback state. The instance is left 0, so it has
// to be set before the animation is advanced.
GAME_FUNC(func_8009A514) {
    const uint32_t animator = abi::a0(ctx);
    const int32_t n = mem_s32(rdram, animator + mem::animated_model::slot_count);
    const uint32_t slots = heap_alloc(rdram, ctx, mem::animation_slot::size * static_cast<uint32_t>(n), mem::module_tag, 0);
    mem_u32(rdram, animator + mem::animated_model::slots) = slots;
    for (int32_t i = 0; i < n; i++) {
        const uint32_t slot = slots + mem::animation_slot::size * static_cast<uint32_t>(i);
        // Slot i belongs to branch list i; the lists lie inside the animator's own block.
        mem_u32(rdram, slot) = animator + mem::animated_model::branches + mem::branch_list::size * static_cast<uint32_t>(i);
        mem_u32(rdram, slot + mem::animation_slot::animation) = 0;
    }
    // Clears the cache words up to the anchor field, which keeps its value.
    for (uint32_t off = mem::animated_model::cache_records; off < mem::animated_model::anchor; off += 4) mem_u32(rdram, animator + off) = 0;
    // A model without slots has no animation to start with.
    if (n > 0) {
        // The first word of the first branch list is its animation id.
        const uint32_t id = mem_u32(rdram, animator + mem::animated_model::branches);
        const uint32_t item = A::load_shared(rdram, ctx, static_cast<int32_t>(id));
        mem_u32(rdram, animator + mem::animated_model::cache_records) = item;
        mem_u32(rdram, animator + mem::animated_model::cache_ids) = id;
        mem_u32(rdram, slots + mem::animation_slot::animation) = item;
    }
    mem_u32(rdram, animator + mem::animated_model::instance) = 0;
    mem_s16(rdram, animator + mem::animated_model::request) = 0;
    mem_s16(rdram, animator + mem::animated_model::previous_request) = 0;
    mem_s16(rdram, animator + mem::animated_model::default_request) = 0;
    for (uint32_t off = mem::animated_model::last_anchor; off < mem::animated_model::cache_records; off += 4) mem_u32(rdram, animator + off) = 0;
    // The last anchor was just zeroed, so a difference on the first frame would be the whole
    // anchor position. A countdown of 1 makes that frame report zero.
    mem_s16(rdram, animator + mem::animated_model::countdown) = 1;
    mem_u32(rdram, animator + mem::animated_model::current) = slots + mem::animation_slot::size * static_cast<uint32_t>(mem_s32(rdram, animator + mem::animated_model::start));
    abi::ret(ctx, 1);
}

// Links the current record to the instance once; the flag in the branch list makes repeated calls
// harmless. func_80096244 undoes it.
GAME_FUNC(func_800961EC) {
    const uint32_t animator = abi::a0(ctx);
    const uint32_t list = branch_list(rdram, animator);
    if (!(mem_u16(rdram, list + mem::branch_list::flags) & mem::branch_list::linked))
        abi::call(LinkModelInstance, rdram, ctx, instance_of(rdram, animator), current_record(rdram, animator));
    mem_u16(rdram, list + mem::branch_list::flags) |= mem::branch_list::linked;
}

// Does nothing for a record that is not linked. It works on the current slot, so it must be called
// before that slot is changed or its record word cleared.
GAME_FUNC(func_80096244) {
    const uint32_t animator = abi::a0(ctx);
    const uint32_t list = branch_list(rdram, animator);
    if (!(mem_u16(rdram, list + mem::branch_list::flags) & mem::branch_list::linked)) return;
    abi::call(UnlinkModelInstance, rdram, ctx, current_record(rdram, animator));
    mem_u16(rdram, list + mem::branch_list::flags) &= static_cast<uint16_t>(~mem::branch_list::linked);
}

// The reset sets the frame counter to 1, not 0, and resets the channels of the records linked at
// that moment.
GAME_FUNC(func_80096298) { abi::call(ResetModelAnimation, rdram, ctx, instance_of(rdram, abi::a0(ctx))); }

// Switches to the slot a branch entry names: the old record is unlinked, the new one is taken from
// the cache or loaded, then linked and restarted.
GAME_FUNC(func_800962B4) {
    const uint32_t animator = abi::a0(ctx), entry = abi::a1(ctx);
    const uint32_t size = mem_u8(rdram, mem::slot_count);
    if (size > kCacheSlots) crash_from(rdram, ctx, fn::func_800962B4);
    abi::call(func_80096244, rdram, ctx, animator);
    // A slot that is left gives up its record address, because a later load may evict that record
    // from the cache.
    mem_u32(rdram, current_slot(rdram, animator) + mem::animation_slot::animation) = 0;
    // The entry's slot index is a signed byte and is not checked against the slot count.
    const uint32_t slot = mem_u32(rdram, animator + mem::animated_model::slots) + mem::animation_slot::size * static_cast<uint32_t>(mem_s8(rdram, entry + mem::branch_entry::slot));
    mem_u32(rdram, animator + mem::animated_model::current) = slot;
    const uint32_t id = mem_u32(rdram, mem_u32(rdram, slot));
    // A hit does not reorder the cache, so the animation evicted is the one loaded longest ago,
    // not the one used least recently.
    const int32_t hit = cached_slot(rdram, animator, id, size);
    mem_u32(rdram, slot + mem::animation_slot::animation) = hit >= 0 ? mem_u32(rdram, animator + mem::animated_model::cache_records + 4u * static_cast<uint32_t>(hit))
                                                  : load_into_cache(rdram, ctx, animator, id, size);
    // Linking comes before the restart, which only reaches linked records; in the other order the
    // new record's channels would keep their old state.
    abi::call(func_800961EC, rdram, ctx, animator);
    abi::call(func_80096298, rdram, ctx, animator);
}

GAME_FUNC(func_80096504) {
    const uint32_t animator = abi::a0(ctx);
    const int32_t length = mem_s32(rdram, mem_u32(rdram, current_record(rdram, animator) + mem::animation_record::header) + mem::animation_header::length);
    const int32_t frame = mem_u16(rdram, instance_of(rdram, animator) + mem::model_instance::frame);
    // Ended once the frame counter reaches the length: with length 30, frame 29 gives 0 and frame
    // 30 gives 1.
    abi::ret(ctx, length <= frame ? 1 : 0);
}

GAME_FUNC(func_80096A2C) { abi::ret(ctx, mem_u16(rdram, instance_of(rdram, abi::a0(ctx)) + mem::model_instance::frame)); }

// Sets the request only if the current branch list has an entry for exactly this id; otherwise the
// request stays as it was. Entries for any request (255) do not make other ids acceptable, and ids
// above 255 never match the byte.
GAME_FUNC(SelectAnimation) {
    const uint32_t animator = abi::a0(ctx), id = abi::a1(ctx) & 0xFFFFu;
    const uint32_t list = branch_list(rdram, animator);
    const uint32_t entries = mem_u32(rdram, list + mem::branch_list::entries);
    for (int32_t i = 0; i < mem_s16(rdram, list + mem::branch_list::count); i++)
        if (mem_u8(rdram, entries + 4u * static_cast<uint32_t>(i)) == id) {
            mem_u16(rdram, animator + mem::animated_model::request) = static_cast<uint16_t>(id);
            return;
        }
}

// Links the current record again if it was unlinked, then sets the speed to 1.
GAME_FUNC(ResumeAnimation) {
    const uint32_t animator = abi::a0(ctx);
    if (!(mem_u16(rdram, branch_list(rdram, animator) + mem::branch_list::flags) & mem::branch_list::linked)) abi::call(func_800961EC, rdram, ctx, animator);
    abi::call(ModelSetAnimationSpeed, rdram, ctx, instance_of(rdram, animator), 1);
}

GAME_FUNC(StartAnimationEffects) {
    const uint32_t animator = abi::a0(ctx);
    const uint32_t instance = instance_of(rdram, animator);
    const uint32_t model = mem_u32(rdram, instance + mem::model_instance::asset);
    const int32_t count = mem_s32(rdram, model + mem::model_asset::effect_count);
    const uint32_t context = mem_u32(rdram, instance + mem::model_instance::effects);
    // Emitters need the instance's effects context; without one, no effect starts.
    if (count <= 0 || context == 0) return;
    const uint32_t entries = mem_u32(rdram, model + mem::model_asset::effects);
    const uint32_t request = mem_u16(rdram, animator + mem::animated_model::request);
    for (int32_t i = 0; i < count; i++) {
        const uint32_t e = entries + mem::emitter_desc::size * static_cast<uint32_t>(i);
        // An emitter starts only if it is flagged as started by animations and names the current
        // request. It is matched by request, not by animation id.
        if ((mem_u16(rdram, e + mem::emitter_desc::flags) & mem::emitter_desc::from_animation) &&
            mem_u16(rdram, e + mem::emitter_desc::animation) == request)
            abi::call_at(rdram, ctx, fn::EmitterSpawnFromDesc, {context, instance, e});
    }
}

GAME_FUNC(AnimateModel) {
    const uint32_t animator = abi::a0(ctx);
    const int32_t frames = static_cast<int32_t>(abi::a1(ctx));
    if (mem_u32(rdram, mem::animate_started) == 0) mem_u32(rdram, mem::animate_started) = 1;
    // Shared by all frames of the call, so the result is 1 if any of them switched. Frames after
    // the switch in the same call also report zero motion and set the countdown to 2 again. A
    // count of 0 or less does nothing and returns 0.
    bool switched = false;
    for (int32_t f = 0; f < frames; f++) animate_frame(rdram, ctx, animator, {mem::animate_random, false}, switched);
    abi::ret(ctx, switched ? 1 : 0);
}

GAME_FUNC(AnimateModelWithMotion) {
    const uint32_t animator = abi::a0(ctx);
    if (mem_u32(rdram, mem::motion_started) == 0) mem_u32(rdram, mem::motion_started) = 1;
    // Asked before the frame runs, because the switch or restart at the end sets the frame counter
    // back. An interruption is not an end, so it returns 0 here although the animation switched.
    const bool ended = abi::call(func_80096504, rdram, ctx, animator) != 0;
    bool switched = false;
    animate_frame(rdram, ctx, animator, {mem::motion_random, true}, switched);
    abi::ret(ctx, ended ? 1 : 0);  // the animation completed with this frame
}

// An animator without an instance has only its own item to give back.
GAME_FUNC(func_80096154) {
    const uint32_t animator = abi::a0(ctx);
    const uint32_t instance = instance_of(rdram, animator);
    if (instance != 0) {
        // The instance's emitters go first, while the instance and its effects word can still be
        // read.
        abi::call_at(rdram, ctx, fn::EmittersReleaseOwned, {mem_u32(rdram, instance + mem::model_instance::effects), instance});
        const uint32_t slots = mem_u32(rdram, animator + mem::animated_model::slots);
        // Tests every slot's own flag instead of only the current one, so no record stays linked
        // to the instance being given up.
        for (int32_t i = 0; i < mem_s32(rdram, animator + mem::animated_model::slot_count); i++) {
            const uint32_t slot = slots + mem::animation_slot::size * static_cast<uint32_t>(i);
            if (mem_u16(rdram, mem_u32(rdram, slot) + mem::branch_list::flags) & mem::branch_list::linked)
                abi::call(UnlinkModelInstance, rdram, ctx, mem_u32(rdram, slot + mem::animation_slot::animation));
        }
        abi::call(func_8009605C, rdram, ctx, instance);
    }
    // Comes last, since the instance, the slots and the branch lists are all reached through the
    // animator.
    abi::call(FreeAnimatedModel, rdram, ctx, animator);
}

}  // namespace game
