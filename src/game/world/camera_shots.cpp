// The current actor, which the camera follows and the stick steers, and the camera objects that
// take the rig over while a point lies within their radius: a jump, a straight line or an eased
// curve for the eye or the aim, an aim at the point, a distance, a height angle. Dialogue runs
// such shots through the camera director's eight slots; a camera object the party touches
// keeps driving the camera for 60 ticks.
#include "events/events.h"
#include "heap/heap.h"
#include "events/hooks.h"
#include "libs/math/math.h"
#include "objects/objects.h"
#include "world/local.h"
#include "memory/memory.h"

namespace game {
namespace {

using namespace world;
using namespace world::camera;
namespace dr = mem::director_record;
namespace cs = mem::camera_shot;
namespace co = mem::map_object_camera;

// Object and shot stamps in this code are compared against this one frame counter.
uint32_t frame_now(uint8_t* rdram) { return mem_u32(rdram, mem::frame_counter); }
// Slots lie end to end in one heap block whose address the director keeps, so this holds only
// between InitCameraDirector and FreeCameraDirector.
uint32_t slot_of(uint8_t* rdram, uint32_t d, uint32_t i) { return mem_u32(rdram, d + dr::slots) + cs::size * i; }

// The point `p` raised by `rise` into `out`.
void raised(uint8_t* rdram, uint32_t p, float rise, uint32_t out) {
    // The copy comes first because it also writes the unraised height, which the next line then
    // replaces.
    copy_words(rdram, p, out, 12);
    st(rdram, out + 4, ld(rdram, p + 4) + rise);
}

// Where a move ends: a reference point of the centre section, or the target point brought to
// the rig's height (or the dialogue's).
void move_end(uint8_t* rdram, recomp_context* ctx, uint32_t p, uint32_t rig, uint32_t s) {
    // The result goes into the object's own `end` field, where eased_point and the straight-line
    // setup read it.
    const uint32_t end = s + co::end;
    const uint16_t id = mem_u16(rdram, s + co::ref);
    if (id != 0) {
        // The found point is left in v0 for the hook and read back from v0 afterwards, so a hook
        // that changes the register changes the end point.
        recomp::set_gpr32(ctx, reg::v0, abi::call(FindRefPoint, rdram, ctx, mem_u32(rdram, mem::current_map), id));
        hooks::events::morva_refpoint_fallback(rdram, ctx);
        copy_words(rdram, abi::v0(ctx) + mem::map_object::position, end, 12);
        return;
    }
    copy_words(rdram, p, end, 12);
    const uint32_t leader = mem_u32(rdram, mem::field_state);
    // The target's height loses the leader's size, or a fixed drop when there is no leader, and
    // then gains the dialogue rise or the rig's height offset. With a target at 100, a leader of
    // size 10 and an offset of 25, the end height is 115.
    float y = ld(rdram, end + 4);
    if (leader != 0)
        y = y - ld(rdram, leader + mem::actor::effective_size);
    else
        y = static_cast<float>(static_cast<double>(y) - ld64(rdram, mem::camera_no_leader_drop));
    if (abi::call(IsDialogueMode, rdram, ctx) != 0)
        y = static_cast<float>(static_cast<double>(y) + ld64(rdram, mem::camera_dialogue_rise));
    else
        y = y + ld(rdram, rig + mem::camera::height_offset);
    st(rdram, end + 4, y);
}

// One step of an eased move: the rig point = start + n * |end - start| * f, n and the length
// taken afresh from end - start.
void eased_point(uint8_t* rdram, recomp_context* ctx, uint32_t rig, uint16_t flags, uint32_t s, float f) {
    // The result equals start + (end - start) * f, so f = 0 leaves the point at the start and f =
    // 1 puts it at the end. From x = 0 to x = 10, f = 0.5 gives 5. The position is built from the
    // fixed start each time, not from the previous step, so rounding does not pile up over a move.
    StackFrame frame(ctx, 16);
    const uint32_t n = frame.base();
    abi::call(Vec3Sub, rdram, ctx, n, s + co::end, s + co::start);
    const float length = call_f(rdram, ctx, Vec3Length, {n});
    abi::call(Vec3Normalize, rdram, ctx, n);
    abi::call(Vec3Scale, rdram, ctx, n, float_word(length * f));
    abi::call(Vec3Add, rdram, ctx, n, s + co::start, n);
    // The flags choose whether the eye, the aim or both receive the point.
    abi::call(SetCameraPoint, rdram, ctx, rig, flags, n);
}

// Progress of an eased move toward `end` (f64), clamped to the f32 at `clamp` once past it.
// Returns true while the move still runs this call.
bool advance_double(uint8_t* rdram, uint32_t s, double end, uint32_t clamp, float duration, float ticks) {
    // The step is end / duration * ticks, so progress covers the range from 0 to `end` in
    // `duration` ticks. With an end of 1.5 and a duration of 30, 2 ticks add 0.1. The call that
    // reaches the end still returns true, so the caller places the camera there once; the
    // following call returns false.
    const float progress = ld(rdram, s + co::progress);
    if (!(static_cast<double>(progress) < end)) return false;
    float next = static_cast<float>(static_cast<double>(progress) + end / static_cast<double>(duration) * static_cast<double>(ticks));
    if (static_cast<double>(next) > end) next = ld(rdram, clamp);
    st(rdram, s + co::progress, next);
    return true;
}

// Steps the move of a camera object; true when it has run out.
bool step_move(uint8_t* rdram, recomp_context* ctx, uint32_t rig, uint16_t flags, uint32_t s, float ticks) {
    // The move kinds are tested in the order line, eased, in, out, and the first flag found wins.
    // A shot with none of them, such as a plain jump, returns false and so never asks for a
    // restart.
    const float duration = ld(rdram, s + co::duration);
    if ((flags & mv_line) != 0) {
        // For a line, progress counts down the ticks left, while for the curves below it counts up
        // as an angle. By now `start` no longer holds a point but the travel per tick, put there
        // by UpdateCameraObject.
        float progress = ld(rdram, s + co::progress);
        if (progress > 0.0f) {
            progress = progress - ticks;
            st(rdram, s + co::progress, progress);
            StackFrame frame(ctx, 16);
            const uint32_t p = frame.base();
            abi::call(GetCameraPoint, rdram, ctx, rig, flags, p);
            // Each axis moves by its speed times the ticks: a speed of 2 over 1.5 ticks moves it
            // 3. The step is added to the rig's present point, so whatever else moved the rig in
            // between is kept.
            for (uint32_t k = 0; k < 12; k += 4) st(rdram, p + k, ld(rdram, p + k) + ld(rdram, s + co::start + k) * ticks);
            abi::call(SetCameraPoint, rdram, ctx, rig, flags, p);
        }
        // Progress is read again from the object, so this is true both on the call that uses up
        // the ticks and on later calls.
        return !(ld(rdram, s + co::progress) > 0.0f);
    }
    if ((flags & mv_eased) != 0) {
        const float end = ld(rdram, mem::camera_eased_end);
        float progress = ld(rdram, s + co::progress);
        if (progress < end) {
            progress = progress + end / duration * ticks;
            // The clamp makes the last step land exactly on the end angle, and the test on return
            // relies on that to report the move as finished.
            if (progress > end) progress = end;
            st(rdram, s + co::progress, progress);
            const float c = call_float_fn(rdram, ctx, cosf, progress);
            // The fraction of the way is scale * (offset - cos(progress)), which grows as the
            // cosine falls.
            eased_point(rdram, ctx, rig, flags, s, -ld(rdram, mem::camera_eased_scale) * (c - ld(rdram, mem::camera_eased_offset)));
            return !(progress < end);
        }
        return true;
    }
    if ((flags & mv_in) != 0) {
        // A false result means the angle was already at its end, so nothing is moved and the move
        // counts as run out.
        if (!advance_double(rdram, s, ld64(rdram, mem::camera_in_end), mem::camera_in_clamp, duration, ticks)) return true;
        const float progress = ld(rdram, s + co::progress);
        // The fraction is offset - cos(progress). The cosine is flat near an angle of 0, so the
        // move gathers speed slowly.
        eased_point(rdram, ctx, rig, flags, s, ld(rdram, mem::camera_in_offset) - call_float_fn(rdram, ctx, cosf, progress));
        return !(static_cast<double>(progress) < ld64(rdram, mem::camera_in_end));
    }
    if ((flags & mv_out) != 0) {
        if (!advance_double(rdram, s, ld64(rdram, mem::camera_out_end), mem::camera_out_clamp, duration, ticks)) return true;
        const float progress = ld(rdram, s + co::progress);
        // The fraction is sin(progress), which is 0 at the start and climbs fastest there, so the
        // move sets off quickly and slows toward a quarter turn.
        eased_point(rdram, ctx, rig, flags, s, call_float_fn(rdram, ctx, sinf, progress));
        return !(static_cast<double>(progress) < ld64(rdram, mem::camera_out_end));
    }
    return false;
}

}  // namespace

// Makes the actor in a0 the current one and resets the rig's yaw and height angle for it. A null
// actor crashes on purpose.
GAME_FUNC(SetCurrentActor) {
    const uint32_t a = abi::a0(ctx);
    if (a == 0) crash_from(rdram, ctx, fn::SetCurrentActor);
    const int16_t now = mem_s16(rdram, mem::camera_current);
    // The old actor must be released before the new index is stored, because ReleaseCurrentActor
    // writes -1 over the index. Passing the actor that is already current simply releases it and
    // sets it again.
    if (now != -1) abi::call(ReleaseCurrentActor, rdram, ctx, actor_at(rdram, static_cast<uint32_t>(now)));
    const uint32_t rig = mem_u32(rdram, mem::field_rig_pointer);
    mem_u32(rdram, rig + mem::camera::grid) = abi::call(GetMapTableEntry, rdram, ctx, mem_u8(rdram, a + mem::actor::code));
    st(rdram, rig + mem::camera::yaw, 0.0f);
    // The angle is copied as a raw word, so its bits arrive unchanged.
    mem_u32(rdram, rig + mem::camera::height_angle) = mem_u32(rdram, rig + mem::camera::default_height_angle);
    abi::call(ActorSetFlags, rdram, ctx, a, mem::actor::flag_current);
    mem_s16(rdram, mem::camera_current) = mem_s16(rdram, a + mem::actor::index);
}

// Only the index is dropped. The flag on the actor stays set, unlike in ReleaseCurrentActor.
GAME_FUNC(ClearCurrentActor) { mem_s16(rdram, mem::camera_current) = -1; }

GAME_FUNC(ReleaseCurrentActor) {
    const uint32_t a = abi::a0(ctx);
    // The flag on the actor decides, not the index, so releasing an actor that does not carry it
    // leaves the current index alone.
    if ((actor_flags(rdram, a) & mem::actor::flag_current) == 0) return;
    abi::call(ActorClearFlags, rdram, ctx, a, mem::actor::flag_current);
    mem_s16(rdram, mem::camera_current) = -1;
}

GAME_FUNC(GetCameraPoint) {
    const uint32_t rig = abi::a0(ctx), flags = abi::a1(ctx) & 0xFFFF, out = abi::a2(ctx);
    if ((flags & move_aim) != 0) copy_words(rdram, rig + mem::camera::look_at, out, 12);
    // The eye is copied last, so it wins when both flags are set. With neither flag, `out` keeps
    // what it held.
    if ((flags & move_eye) != 0) copy_words(rdram, rig + mem::camera::eye, out, 12);
}

// Unlike GetCameraPoint, both flags together have a full effect here: the same point goes to the
// eye and to the aim.
GAME_FUNC(SetCameraPoint) {
    const uint32_t rig = abi::a0(ctx), flags = abi::a1(ctx) & 0xFFFF, p = abi::a2(ctx);
    if ((flags & move_aim) != 0) copy_words(rdram, p, rig + mem::camera::look_at, 12);
    if ((flags & move_eye) != 0) copy_words(rdram, p, rig + mem::camera::eye, 12);
}

// A target point of 0 (a shot that follows nothing) drives nothing.
GAME_FUNC(UpdateCameraObject) {
    const uint32_t p = abi::a0(ctx), o = abi::a1(ctx), rig = abi::a2(ctx);
    const float ticks = word_float(abi::a3(ctx));
    const uint32_t s = o + mem::map_object::data;
    const uint16_t flags = mem_u16(rdram, s + co::flags);
    if (p == 0 || mem_u16(rdram, o + mem::map_object::kind) != mem::map_object::kind_camera || !(mem_u32(rdram, o + mem::map_object::ready) < frame_now(rdram)) ||
        (mem_u16(rdram, o + mem::map_object::flags) & mem::map_object::enabled) == 0)
        return;
    // The object's position is its first field, so its address serves as a point. A target exactly
    // on the radius still counts as inside.
    if (call_f(rdram, ctx, Vec3Distance, {p, o}) > ld(rdram, o + mem::map_object::radius)) return;
    if (mem_u8(rdram, mem::game_mode) == mode_dialogue && (flags & mv_any) != 0)
        mem_u16(rdram, mem::camera_busy) = static_cast<uint16_t>(mem_u16(rdram, mem::camera_busy) + 1);

    bool restart = false;
    if ((flags & (move_eye | move_aim)) != 0) {
        abi::call(CameraSetMode, rdram, ctx, rig, rig_mode_shot);
        // The stamp is set two frames ahead on each full call, so it only falls behind after a
        // gap. A call on frame 100 stores 102; a next call on 101 or 102 carries the move on,
        // while one on 103 starts it again. A fresh shot has a stamp of 0 and so starts at once.
        if (mem_u32(rdram, s + co::stamp) < frame_now(rdram)) {
            // The start must be read before anything below moves the rig.
            abi::call(GetCameraPoint, rdram, ctx, rig, flags, s + co::start);
            move_end(rdram, ctx, p, rig, s);
            st(rdram, s + co::progress, 0.0f);
            if ((flags & aim_target) != 0) {
                StackFrame frame(ctx, 16);
                raised(rdram, p, ld(rdram, rig + mem::camera::height_offset), frame.base());
                abi::call(CameraSetLookAt, rdram, ctx, rig, frame.base());
            }
            if ((flags & mv_jump) != 0) {
                // Making the start equal to the end leaves no distance between them, so the test
                // below does not ask for a restart after a jump.
                copy_words(rdram, s + co::end, s + co::start, 12);
                abi::call(SetCameraPoint, rdram, ctx, rig, flags, s + co::end);
            }
            if ((flags & mv_line) != 0) {
                const uint32_t v = s + co::start;
                // `start` is turned from a point into a speed per tick, length / duration along
                // the line: 60 units in 30 ticks give 2. The end point stays as it is.
                abi::call(Vec3Sub, rdram, ctx, v, s + co::end, s + co::start);
                const float length = call_f(rdram, ctx, Vec3Length, {v});
                abi::call(Vec3Normalize, rdram, ctx, v);
                const float duration = ld(rdram, s + co::duration);
                abi::call(Vec3Scale, rdram, ctx, v, float_word(length / duration));
                st(rdram, s + co::progress, duration);
            }
        }
        const bool far = (flags & mv_any) != 0 &&
                         static_cast<double>(call_f(rdram, ctx, Vec3Distance, {s + co::start, s + co::end})) > ld64(rdram, mem::camera_far_apart);
        // step_move stands first because && would otherwise skip the step whenever the points lie
        // close. On an eased move with a target that keeps moving, a restart takes a new start and
        // end and goes on following it; once the two lie close together, the restarts stop.
        restart = step_move(rdram, ctx, rig, flags, s, ticks) && far;
    }
    if ((flags & aim_target) != 0) {
        raised(rdram, p, ld(rdram, rig + mem::camera::height_offset), rig + mem::camera::look_goal);
        // The aim is drawn toward the goal rather than set to it. The ticks are passed as a whole
        // number, so 1.9 counts as 1.
        call_game(rdram, ctx, Vec3MoveToward,
                  {rig + mem::camera::look_at, rig + mem::camera::look_goal, float_word(aim_divisor), s16_word(static_cast<int16_t>(recomp::trunc_w_s(ticks))),
                   mem_u32(rdram, mem::camera_aim_follow)});
    }
    if ((flags & set_distance) != 0) {
        const float d = ld(rdram, s + co::distance), least = ld(rdram, rig + mem::camera::least_ground_distance);
        // The distance never goes below the rig's least ground distance: a wish for 50 with a
        // least of 80 gives 80.
        st(rdram, rig + mem::camera::distance, d < least ? least : d);
        mem_u16(rdram, rig + mem::camera::distance_timer) = timer_object;
    }
    if ((flags & set_angle) != 0) {
        mem_u32(rdram, rig + mem::camera::height_angle) = mem_u32(rdram, s + co::angle);
        abi::call(PlaceSetPosition, rdram, ctx, rig, p);
    }
    // The forward direction is derived from the eye and aim, so it has to wait until both have
    // been written.
    if ((flags & (move_eye | move_aim)) != 0) abi::call(CameraUpdateForward, rdram, ctx, rig);
    // A move that ran out short of its end starts again from where the rig is on the next call.
    mem_u32(rdram, s + co::stamp) = restart ? 0 : frame_now(rdram) + 2;
}

GAME_FUNC(InitCameraDirector) {
    const uint32_t d = abi::a0(ctx);
    // A second setup without a FreeCameraDirector in between crashes, since it would lose the
    // address of the slot block.
    if (mem_u16(rdram, d + dr::made) != 0) crash_from(rdram, ctx, fn::InitCameraDirector);
    mem_u16(rdram, d + dr::made) = 1;
    mem_u32(rdram, d + dr::slots) = abi::call(HeapAlloc, rdram, ctx, dr::slot_count * cs::size, mem::camera_shot_tag, 0);
    mem_u16(rdram, d + dr::running) = 0;
    for (uint32_t i = 0; i < dr::slot_count; i++) {
        const uint32_t slot = slot_of(rdram, d, i);
        // Each slot is cleared before its index is written, because the index lies inside the
        // cleared bytes.
        zero_words(rdram, slot, cs::size);
        mem_u16(rdram, d + dr::stack + 2 * i) = static_cast<uint16_t>(i);
        mem_u16(rdram, slot + cs::index) = static_cast<uint16_t>(i);
    }
}

GAME_FUNC(FreeCameraDirector) {
    const uint32_t d = abi::a0(ctx);
    if (mem_u16(rdram, d + dr::made) == 0) crash_from(rdram, ctx, fn::FreeCameraDirector);
    // The shots are stopped while the slots still exist, since StopCameraShot reads them and may
    // clear the current actor.
    for (uint32_t i = 0; i < dr::slot_count; i++) abi::call(StopCameraShot, rdram, ctx, d, slot_of(rdram, d, i));
    mem_u16(rdram, d + dr::made) = 0;
    abi::call(HeapFree, rdram, ctx, mem_u32(rdram, d + dr::slots), mem::camera_shot_tag, 0);
    mem_u32(rdram, d + dr::slots) = 0;
}

// Takes a duration in ticks and returns the slot's address. The slot follows nothing and has no
// shot flags until they are filled in.
GAME_FUNC(StartCameraShot) {
    const uint32_t d = abi::a0(ctx);
    const int16_t duration = static_cast<int16_t>(abi::a1(ctx));
    const uint16_t n = static_cast<uint16_t>(mem_u16(rdram, d + dr::running) + 1);
    mem_u16(rdram, d + dr::running) = n;
    // The count goes up before the test, so the call that would bring it to eight crashes.
    if (n >= dr::slot_count) crash_from(rdram, ctx, fn::StartCameraShot);
    const uint32_t slot = slot_of(rdram, d, mem_u16(rdram, d + dr::stack + 2u * n));
    // The index is saved across the clearing because StopCameraShot needs it later.
    const uint16_t own = mem_u16(rdram, slot + cs::index);
    zero_words(rdram, slot, cs::size);
    mem_u16(rdram, slot + cs::index) = own;
    mem_u16(rdram, slot + cs::running) = 1;
    mem_s16(rdram, slot + cs::time) = duration;
    const uint32_t o = slot + cs::object;
    mem_u16(rdram, o + mem::map_object::kind) = mem::map_object::kind_camera;
    mem_u16(rdram, o + mem::map_object::flags) = mem::map_object::enabled;
    mem_u32(rdram, o + mem::map_object::radius) = mem_u32(rdram, mem::camera_shot_radius);
    // The same duration sets the shot's life and the length of its move, so by default the move
    // ends as the shot does.
    st(rdram, o + mem::map_object::data + co::duration, static_cast<float>(duration));
    abi::ret(ctx, slot);
}

GAME_FUNC(StopCameraShot) {
    const uint32_t d = abi::a0(ctx), slot = abi::a1(ctx);
    // A slot that is not running is passed over, which lets FreeCameraDirector call this for every
    // slot.
    if (mem_u16(rdram, slot + cs::running) == 0) return;
    const uint16_t flags = mem_u16(rdram, slot + cs::flags);
    if ((flags & clear_on_stop) != 0) abi::call(ClearCurrentActor, rdram, ctx);
    const uint16_t n = static_cast<uint16_t>(mem_u16(rdram, d + dr::running) - 1);
    mem_u16(rdram, d + dr::running) = n;
    mem_u16(rdram, d + dr::stack + 2u * n) = mem_u16(rdram, slot + cs::index);
    mem_u16(rdram, slot + cs::running) = 0;
    // This flag waits for the last running shot, while clear_on_stop above acts whichever shots
    // remain.
    if ((flags & clear_on_last) != 0 && n == 0) abi::call(ClearCurrentActor, rdram, ctx);
}

GAME_FUNC(UpdateCameraDirector) {
    const uint32_t d = abi::a0(ctx), t = abi::a1(ctx);
    const float ticks = word_float(t);
    const int32_t whole = recomp::trunc_w_s(ticks);
    // Last call's count is kept before this one's starts from zero. Only shots that run in
    // dialogue mode are counted.
    mem_u16(rdram, d + dr::previous) = mem_u16(rdram, d + dr::count);
    mem_u16(rdram, d + dr::count) = 0;
    if (mem_u16(rdram, d + dr::made) != 0) {
        for (uint32_t i = 0; i < dr::slot_count; i++) {
            const uint32_t slot = slot_of(rdram, d, i);
            if (mem_u16(rdram, slot + cs::running) == 0) continue;
            if (mem_u8(rdram, mem::game_mode) == mode_dialogue) mem_u16(rdram, d + dr::count) = static_cast<uint16_t>(mem_u16(rdram, d + dr::count) + 1);
            StackFrame frame(ctx, 16);
            const uint32_t followed = mem_u32(rdram, slot + cs::followed);
            // A shot that follows nothing passes 0, which UpdateCameraObject turns away, but its
            // time still runs down.
            uint32_t target = 0;
            if (followed != 0) {
                target = frame.base();
                raised(rdram, followed, ld(rdram, slot + cs::height), target);
            }
            abi::call(UpdateCameraObject, rdram, ctx, target, slot + cs::object, mem::camera_rig, t);
            int16_t& left = mem_s16(rdram, slot + cs::time);
            // The time goes down after the update, so the shot gets its last step before it stops.
            // With 5 left and 2 ticks a call, it is updated three times, leaving 3, 1 and -1.
            left = static_cast<int16_t>(left - whole);
            if (left <= 0) abi::call(StopCameraShot, rdram, ctx, d, slot);
        }
    }
    // A pending field request ends the contact camera at once.
    if (mem_s16(rdram, mem::field_request) != -1) mem_u16(rdram, mem::camera_contact_countdown) = 0;
    uint16_t& countdown = mem_u16(rdram, mem::camera_contact_countdown);
    if (countdown != 0) {
        // Comparing first keeps the unsigned count from wrapping: 1 left and 2 ticks give 0, not
        // 65535. The object is still driven on the call that reaches 0. It runs after the shots,
        // so its writes to the shared rig come last.
        countdown = static_cast<int32_t>(countdown) > whole ? static_cast<uint16_t>(countdown - whole) : 0;
        const uint32_t object = mem_u32(rdram, mem::camera_contact_object);
        if (object != 0) abi::call(UpdateCameraObject, rdram, ctx, mem_u32(rdram, mem::camera_contact_point), object, mem::camera_rig, t);
    }
}

GAME_FUNC(SetContactCamera) {
    const uint32_t object = abi::a0(ctx);
    mem_u32(rdram, mem::camera_contact_object) = object;
    // The address of the point is kept, not its values, so the point must stay valid while the
    // countdown runs. Each new call starts the countdown again, and a null object stops it.
    mem_u32(rdram, mem::camera_contact_point) = abi::a1(ctx);
    mem_u16(rdram, mem::camera_contact_countdown) = object != 0 ? contact_ticks : 0;
}

GAME_FUNC(ClearContactCamera) {
    mem_u32(rdram, mem::camera_contact_object) = 0;
    mem_u32(rdram, mem::camera_contact_point) = 0;
    mem_u16(rdram, mem::camera_contact_countdown) = 0;
}

}  // namespace game
