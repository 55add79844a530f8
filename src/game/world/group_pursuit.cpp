// The roaming groups' frame: a group near the party's leader works out how far it notices the
// party, then watches, chases or flees; a chase that catches the leader with a clear line
// starts a fight; a group that loses the party walks back to its route. Using a group's
// placement object starts its conversation or its fight at once.
#include "objects/objects.h"
#include "widgets/widgets.h"
#include "world/map_objects_local.h"
#include "memory/memory.h"

namespace game {
namespace {

using namespace world;
namespace m = world::mo;

// Each frame UpdateRoamingGroups checks that the field is free, works out the party's notice
// factor once and runs update_group on the slots in use. There the distance to the leader drives
// two flags kept in the slot: near, which fixes the notice distances for one approach, and
// pursuing, which lasts from noticing until the group gives up. A chase that gets close goes
// through try_catch to StartMapFight, while UseGroupPlacement reaches the same call when the
// placement is used directly. Both leave who_met and how_noticed for the fight, so these must be
// written before it is started.
struct Point3 {
    float x, y, z;
};
Point3 load3(uint8_t* rdram, uint32_t a) { return {ld(rdram, a), ld(rdram, a + 4), ld(rdram, a + 8)}; }
// Height counts here, so a leader on a ledge above is farther away than the ground plan suggests.
float between(const Point3& p, const Point3& q) {
    const float dx = p.x - q.x, dy = p.y - q.y, dz = p.z - q.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}
uint32_t group_at(uint8_t* rdram, uint32_t table, uint32_t i) { return mem_u32(rdram, table + mem::roaming_group_table::array) + mem::roaming_group::size * i; }

// The distances a group notices the leader at, worked out once per approach.
void set_notice_distances(uint8_t* rdram, uint32_t slot, float v, float s) {
    // v is the group's own sense value and s the party's notice factor. The daylight value scales
    // the base distance, from which the others are derived.
    const double r = ld(rdram, mem::hud_daylight);
    const float base = static_cast<float>(static_cast<double>(v) * (ld64(rdram, mem::map_object_k998) - ld64(rdram, mem::map_object_k990) * r));
    st(rdram, slot + mem::roaming_group::notice_2, base);
    st(rdram, slot + mem::roaming_group::notice_3, static_cast<float>(ld64(rdram, mem::map_object_k9a0) * base));
    // Only this distance and the default one carry s; those for animations 2 and 3 ignore the
    // party's skill. With s at 0 these two shrink to 0.
    st(rdram, slot + mem::roaming_group::notice_25, static_cast<float>(ld64(rdram, mem::map_object_k9a8) * base * s));
    st(rdram, slot + mem::roaming_group::notice, static_cast<float>(ld64(rdram, mem::map_object_k9b0) * base * s));
    // Giving up takes twice the base distance: a base of 12 means a chase is dropped at 24.
    st(rdram, slot + mem::roaming_group::give_up, 2.0f * base);
    // Marks the approach as begun. The caller skips this function until the flag is cleared, so
    // the distances stay fixed even if the daylight or the factor changes meanwhile.
    mem_s16(rdram, slot + mem::roaming_group::near) = 1;
}

// Whether the group notices the leader this frame, by the leader's requested animation; notes
// how in the fight's byte.
bool notices(uint8_t* rdram, uint32_t slot, uint32_t leader, float d) {
    uint32_t field = mem::roaming_group::notice;
    uint8_t how = 0;
    // The animation picks both the distance and the code left for the fight: 3 gives 3, 2 gives 2,
    // 25 gives 1, and others use the general distance with 0.
    switch (mem_s16(rdram, leader + mem::actor::anim)) {
        case 3: field = mem::roaming_group::notice_3, how = 3; break;
        case 2: field = mem::roaming_group::notice_2, how = 2; break;
        case 25: field = mem::roaming_group::notice_25, how = 1; break;
        default: break;
    }
    // A distance exactly equal to the limit counts as noticed. The byte is written only on
    // success, so a failed test leaves the earlier value.
    if (!(ld(rdram, slot + field) >= d)) return false;
    mem_u8(rdram, mem::map_object_how_noticed) = how;
    return true;
}

// A chase that is near enough: a fight when the line between the two eyes is clear.
void try_catch(uint8_t* rdram, recomp_context* ctx, uint32_t slot, uint32_t actor, uint32_t section, uint32_t placement,
               const Point3& p) {
    const float h = ld(rdram, mem::map_object_eye_height);
    const Point3 a{ld(rdram, actor + mem::actor::position), ld(rdram, actor + mem::actor::position + 4) + h,
                   ld(rdram, actor + mem::actor::position + 8)};
    const Point3 b{p.x, p.y + h, p.z};
    const float dy = a.y - b.y;
    // The height limit depends on which side is higher. With limits of 4 above and 2 below, a
    // group standing 3 higher passes and one standing 3 lower does not.
    if (dy > 0.0f ? !(dy < ld(rdram, mem::map_object_eye_above)) : !(-dy < ld(rdram, mem::map_object_eye_below))) return;
    StackFrame frame(ctx, 24);
    const uint32_t from = frame.base(), to = from + 12;
    for (auto [at, q] : {std::pair{from, a}, std::pair{to, b}}) {
        st(rdram, at, q.x);
        st(rdram, at + 4, q.y);
        st(rdram, at + 8, q.z);
    }
    // A non-zero result means something lies between the two eyes; the chase then goes on and
    // tries again on a later frame.
    if (call_game(rdram, ctx, RayCastCollision, {section, from, to, float_word(0.5f), 0, 0, 0}) != 0) return;
    mem_u8(rdram, mem::map_object_who_met) = m::met_caught;
    abi::call_at(rdram, ctx, fn::StartMapFight,
         {placement, mem_u16(rdram, placement + mem::map_object::done), mem_u16(rdram, slot + mem::roaming_group::placement)});
    // A watching group neither notices nor chases, so the group cannot start this fight a second
    // time in later frames.
    mem_s16(rdram, slot + mem::roaming_group::behaviour) = m::watch;
    abi::call_at(rdram, ctx, fn::RequestFieldAction, {m::field_fight});
}

// The offset of a section from the centre section (GetSectionOffset; slots out of range
// give 0). The centre's own is 0: no call for it.
struct Offset {
    float x, z;
};
Offset section_offset(uint8_t* rdram, recomp_context* ctx, uint8_t code) {
    if (code == m::centre_code) return {0.0f, 0.0f};
    StackFrame frame(ctx, 8);
    // Zeroed first, so that a call that writes nothing for a slot out of range yields no offset
    // instead of leftover stack contents.
    mem_u32(rdram, frame.base()) = 0;
    mem_u32(rdram, frame.base() + 4) = 0;
    abi::call(GetSectionOffset, rdram, ctx, code, frame.base());
    return {ld(rdram, frame.base()), ld(rdram, frame.base() + 4)};
}

// One group's frame. The order matters: distances first, then the start of an approach, the loss
// of the party, noticing, and last either the pursuit or the route. A pursuit returns early, so
// the route is walked only by a group that is not after the leader.
void update_group(uint8_t* rdram, recomp_context* ctx, GameFunction sense, uint32_t table, uint32_t slot,
                  uint32_t leader, float s, int16_t ticks) {
    const uint32_t actor = mem_u32(rdram, slot + mem::roaming_group::actor);
    const uint8_t code = mem_u8(rdram, actor + mem::actor::code);
    const uint32_t section = abi::call(GetMapTableEntry, rdram, ctx, code);
    const uint32_t placement = object_at(rdram, section, mem_u16(rdram, slot + mem::roaming_group::placement));
    const float v = call_f(rdram, ctx, sense, {mem_u32(rdram, mem::entity_table), mem_u16(rdram, placement + mem::map_object_placement::entity)});
    const float near = 2.0f * v;

    // The leader in the group's section frame (P), the group in the centre's (E): the section
    // frames differ by the section's offset from the centre.
    const Offset off = section_offset(rdram, ctx, code);
    // p is used for movement orders and facing, which work in the group's own section; e and l are
    // compared in the centre's. With an offset of (64, 0), a leader at x 70 becomes x 6 for the
    // group.
    const Point3 l = load3(rdram, leader + mem::actor::position);
    Point3 p = l;
    if (code != m::centre_code) p.x = p.x - off.x, p.z = p.z - off.z;
    // Counts down during a pursuit too, so a pause may already be over when the group returns to
    // its route.
    mem_s16(rdram, slot + mem::roaming_group::wait) = static_cast<int16_t>(mem_s16(rdram, slot + mem::roaming_group::wait) - ticks);

    const float ax = ld(rdram, actor + mem::actor::position), az = ld(rdram, actor + mem::actor::position + 8);
    Point3 e{ax + off.x, ld(rdram, actor + mem::actor::position + 4), az + off.z};
    const float d0 = between(e, l);
    const double k = ld64(rdram, mem::map_object_eye_factor);
    const float fx = ld(rdram, actor + mem::actor::facing), fz = ld(rdram, actor + mem::actor::facing + 4);
    // The sensing point is moved off the body against the stored facing, which points backward:
    // the watch branch below sets it from the leader toward the group. With v * k = 3 and a facing
    // of (-1, 0), e.x goes from 0 to 3. d is measured from there, d0 from the body.
    e.x = static_cast<float>(static_cast<double>(e.x) - static_cast<double>(v * fx) * k);
    e.z = static_cast<float>(static_cast<double>(e.z) - static_cast<double>(v * fz) * k);
    const float d = between(e, l);

    const float home_x = ld(rdram, slot + mem::roaming_group::home), home_z = ld(rdram, slot + mem::roaming_group::home + 4);
    // h tells how far the group is from home, measured in its own section; g tells how far the
    // leader is from that home, so the home is shifted into the centre's frame.
    const float h = m::distance2(home_x, home_z, ax, az);
    const float g = m::distance2(home_x + off.x, home_z + off.z, l.x, l.z);

    if (d <= near && mem_s16(rdram, slot + mem::roaming_group::near) == 0) set_notice_distances(rdram, slot, v, s);

    // Read after set_notice_distances, which may just have rewritten give_up for this approach.
    const float leash = ld(rdram, slot + mem::roaming_group::leash), give_up = ld(rdram, slot + mem::roaming_group::give_up);
    // Both must be beyond the leash. With a leash of 20, a group at 25 goes on while the leader is
    // still at 15 from its home.
    const bool far_from_home = h >= leash && g >= leash;
    if (((d >= give_up || far_from_home) && mem_s16(rdram, slot + mem::roaming_group::pursuing) != 0) ||
        (d >= near && mem_s16(rdram, slot + mem::roaming_group::near) != 0)) {
        // Too far from home, the group stops and waits, and the paused bit keeps its present route
        // point for the walk back. A pursuit lost by distance alone heads for the route point at
        // once.
        if (far_from_home) {
            abi::call(ActorClearWaypoints, rdram, ctx, actor);
            mem_s16(rdram, slot + mem::roaming_group::wait) = m::pause_ticks;
            mem_u16(rdram, slot + mem::roaming_group::route) |= m::route_paused;
        } else if (mem_s16(rdram, slot + mem::roaming_group::pursuing) != 0) {
            abi::call(GoToRoutePoint, rdram, ctx, slot);
        }
        mem_s16(rdram, slot + mem::roaming_group::near) = 0;
        // The pursuit flag outlives the leash by a margin: with a leash of 20 and a margin of 5, a
        // group at 22 keeps it, and one at 25 loses it.
        if (d >= give_up || h >= leash + ld(rdram, mem::map_object_leash_margin)) mem_s16(rdram, slot + mem::roaming_group::pursuing) = 0;
    }

    const int16_t behaviour = mem_s16(rdram, slot + mem::roaming_group::behaviour);
    bool noticed = false;
    if (behaviour != m::watch) {
        // New notice is taken only within the leash and with the held bit clear; a pursuit already
        // running does not depend on this test.
        if (h <= leash && (mem_u16(rdram, slot + mem::roaming_group::held) & 1) == 0) noticed = notices(rdram, slot, leader, d);
    } else if (d0 < ld(rdram, mem::map_object_watch_distance)) {
        mem_s16(rdram, actor + mem::actor::anim) = 0;
        call_game(rdram, ctx, ActorSetFacing, {actor, float_word(ax - p.x), float_word(az - p.z)});
    }

    if (noticed || mem_s16(rdram, slot + mem::roaming_group::pursuing) != 0) {
        mem_s16(rdram, slot + mem::roaming_group::pursuing) = 1;
        if (behaviour == m::flee) {
            StackFrame frame(ctx, 8);
            const uint32_t away = frame.base();
            // A fleeing group aims one unit away on the far side from the leader: from (0, 0) with
            // the leader at (3, 4), the unit vector is (0.6, 0.8) and the goal (-0.6, -0.8). The
            // goal is renewed every frame, so the group keeps turning away.
            st(rdram, away, p.x - ax);
            st(rdram, away + 4, p.z - az);
            abi::call(Vec2Normalize, rdram, ctx, away);
            call_game(rdram, ctx, ActorMoveTo,
                      {actor, float_word(ax - ld(rdram, away)), float_word(az - ld(rdram, away + 4)), float_word(1.0f), 0});
        } else if (behaviour == m::chase) {
            call_game(rdram, ctx, ActorMoveTo, {actor, float_word(p.x), float_word(p.z), float_word(2.0f), 0});
            // The catch uses the distance from the body, not from the sensing point. A group with
            // a conversation may chase but does not start a fight here.
            if (d0 < ld(rdram, mem::map_object_catch_distance) && mem_u16(rdram, mem::map_object_fights_allowed) != 0 &&
                mem_u32(rdram, placement + mem::map_object_placement::conversation) == 0)
                try_catch(rdram, ctx, slot, actor, section, placement, p);
        }
        return;
    }
    if ((mem_u16(rdram, actor + mem::actor::flags) & m::a_busy) == 0 && mem_s16(rdram, slot + mem::roaming_group::wait) < 1) {
        uint16_t& route = mem_u16(rdram, slot + mem::roaming_group::route);
        // After a leash break the bit is used up once and the old route point kept; otherwise the
        // route moves on to its next point.
        if (route & m::route_paused)
            route = static_cast<uint16_t>(route & ~m::route_paused);
        else
            abi::call(NextRoutePoint, rdram, ctx, table, slot);
        abi::call(GoToRoutePoint, rdram, ctx, slot);
    }
}

}  // namespace

// Takes x in f12 and returns b - min(level / a, b) * x in f0, with the level of the party member
// best in the notice skill. With a = 10, b = 1 and x = 0.5, level 5 gives 0.75, and level 20 is
// capped and gives 0.5. Without a party or a member the factor is 0.
GAME_FUNC(GetNoticeFactor) {
    const float x = recomp::fpr_float(ctx, 12);
    const uint32_t party = mem_u32(rdram, mem::party_record);
    float factor = 0.0f;
    if (party != 0) {
        const uint32_t member_index = abi::call_at(rdram, ctx, fn::PartyBestInSkill, {party, m::skill_notice}) & 0xFF;
        // The party record begins with four member words; an index of 4 or more stands for no
        // member.
        const uint32_t member = member_index < 4 ? mem_u32(rdram, party + 4 * member_index) : 0;
        if (member != 0) {
            const float level = static_cast<float>(static_cast<int32_t>(abi::call_at(rdram, ctx, fn::GetSkillLevel, {member, m::skill_notice})));
            const float a = ld(rdram, mem::map_object_notice_a), b = ld(rdram, mem::map_object_notice_b);
            const float q = level / a;
            factor = b - (b < q ? b : q) * x;
        }
    }
    abi::ret_float(ctx, factor);
}

GAME_FUNC(UpdateRoamingGroups) {
    const uint32_t table = abi::a0(ctx);
    const int16_t ticks = static_cast<int16_t>(abi::a1(ctx));
    recomp::set_fpr_float(ctx, 12, ld(rdram, mem::map_object_notice_arg));
    abi::call(GetNoticeFactor, rdram, ctx);
    const float s = abi::f0(ctx);
    const uint32_t leader = mem_u32(rdram, mem::field_state);
    // While any of these checks holds, no group is updated, so waits and pursuits stand still and
    // resume where they were.
    if (mem_u16(rdram, mem::fade_state) != 0) return;
    if (abi::call_at(rdram, ctx, fn::IsFieldBusy, {}) != 0) return;
    if (mem_u8(rdram, mem::field_action) != m::walking) return;
    if (abi::call(WidgetListGetLast, rdram, ctx, mem_u32(rdram, mem::window_list)) != 0) return;
    const GameFunction sense = recomp::get_function(fn::GetIdFloatFromByte32);
    const int16_t capacity = mem_s16(rdram, table + mem::roaming_group_table::capacity);
    for (int16_t i = 0; i < capacity; i++) {
        const uint32_t slot = group_at(rdram, table, static_cast<uint32_t>(i));
        // Slots may be empty anywhere in the table, so the loop runs over the whole capacity
        // instead of stopping at the first free one.
        if (mem_s16(rdram, slot + mem::roaming_group::in_use) != 0) update_group(rdram, ctx, sense, table, slot, leader, s, ticks);
    }
}

GAME_FUNC(UseGroupPlacement) {
    const uint32_t placement = abi::a0(ctx), c = abi::a2(ctx) & 0xFFFFu;
    const uint32_t slot = group_at(rdram, mem::map_object_groups, mem_u16(rdram, placement + mem::map_object_placement::slot));
    const uint32_t conversation = mem_u32(rdram, placement + mem::map_object_placement::conversation);
    if (conversation != 0) {
        // The bit suppresses only the event; the partners still turn and the done flag is still
        // set.
        if ((mem_u16(rdram, placement + mem::map_object_placement::group_flags) & m::group_no_talk_walk) == 0)
            abi::call_at(rdram, ctx, fn::StartMapEvent,
                 {conversation, 0, mem_u16(rdram, mem::section_grid_map_id), s16_word(mem_s16(rdram, mem::section_grid_centre_x)),
                  s16_word(mem_s16(rdram, mem::section_grid_centre_z)), c});
        abi::call_at(rdram, ctx, fn::FaceConversationPartners, {slot});
        m::set_game_flag(rdram, ctx, mem_u16(rdram, placement + mem::map_object::done), 1);
        return;
    }
    const uint32_t actor = mem_u32(rdram, slot + mem::roaming_group::actor), leader = mem_u32(rdram, mem::field_state);
    const Point3 l = load3(rdram, leader + mem::actor::position), cpos = load3(rdram, actor + mem::actor::position);
    StackFrame frame(ctx, 24);
    const uint32_t to_group = frame.base(), ahead = to_group + 12;
    st(rdram, to_group, cpos.x - l.x);
    st(rdram, to_group + 4, cpos.y - l.y);
    st(rdram, to_group + 8, cpos.z - l.z);
    // The call normalizes in place and returns the former length, so d is the distance to the
    // group.
    const float d = call_f(rdram, ctx, Vec3Normalize, {to_group});
    // The stored facing points backward, so its negative is the direction the group looks in.
    st(rdram, ahead, -ld(rdram, actor + mem::actor::facing));
    st(rdram, ahead + 4, 0.0f);
    st(rdram, ahead + 8, -ld(rdram, actor + mem::actor::facing + 4));
    abi::call(Vec3Normalize, rdram, ctx, ahead);
    const Point3 q{cpos.x + d * ld(rdram, ahead), cpos.y + d * ld(rdram, ahead + 4), cpos.z + d * ld(rdram, ahead + 8)};
    // q lies d ahead of the group, so the test gives 1 when the leader is at least 60 degrees off
    // its line of sight. At d = 10, a leader straight ahead is 0 from q and gives 0; one directly
    // behind is 20 from q and gives 1.
    mem_u8(rdram, mem::map_object_who_met) = d <= between(q, l) ? 1 : 0;
    // No noticing took place here, so a code left by an earlier chase must not reach this fight.
    mem_u8(rdram, mem::map_object_how_noticed) = 0;
    abi::call_at(rdram, ctx, fn::StartMapFight,
         {placement, mem_u16(rdram, placement + mem::map_object::done), mem_u16(rdram, slot + mem::roaming_group::placement)});
    mem_u8(rdram, mem::field_action) = m::field_fight;
}

GAME_FUNC(GroupPlacementCondition) {
    const uint32_t placement = abi::a0(ctx);
    uint32_t r = abi::call(TestFlagXorBit8, rdram, ctx, mem_u16(rdram, placement + mem::map_object::condition), m::flags_of(rdram, placement));
    // A group that fights is gone once its done flag is set. One with a conversation skips this
    // test, so it stays available although UseGroupPlacement sets the same flag.
    if (mem_u32(rdram, placement + mem::map_object_placement::conversation) == 0)
        r = r != 0 && m::game_flag(rdram, ctx, mem_u16(rdram, placement + mem::map_object::done)) == 0 ? 1 : 0;
    abi::ret(ctx, r);
}

}  // namespace game
