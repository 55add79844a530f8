// The roaming groups' frame: a group near the party's leader works out how far it notices the
// party, then watches, chases or flees; a chase that catches the leader with a clear line
// starts a fight; a group that loses the party walks back to its route. Using a group's
// placement object starts its conversation or its fight at once.
#include "objects/objects.h"
#include "widgets/widgets.h"
#include "world/map_objects_local.h"

namespace game {
namespace {

using namespace world;
namespace m = world::mo;

struct Point3 {
    float x, y, z;
};
Point3 load3(uint8_t* rdram, uint32_t a) { return {ld(rdram, a), ld(rdram, a + 4), ld(rdram, a + 8)}; }
float between(const Point3& p, const Point3& q) {
    const float dx = p.x - q.x, dy = p.y - q.y, dz = p.z - q.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}
uint32_t group_at(uint8_t* rdram, uint32_t table, uint32_t i) { return word(rdram, table + m::g_array) + m::slot_size * i; }

// The distances a group notices the leader at, worked out once per approach.
void set_notice_distances(uint8_t* rdram, uint32_t slot, float v, float s) {
    const double r = ld(rdram, m::region_value);
    const float base = static_cast<float>(static_cast<double>(v) * (ld64(rdram, m::k998) - ld64(rdram, m::k990) * r));
    st(rdram, slot + m::r_notice_2, base);
    st(rdram, slot + m::r_notice_3, static_cast<float>(ld64(rdram, m::k9a0) * base));
    st(rdram, slot + m::r_notice_25, static_cast<float>(ld64(rdram, m::k9a8) * base * s));
    st(rdram, slot + m::r_notice, static_cast<float>(ld64(rdram, m::k9b0) * base * s));
    st(rdram, slot + m::r_give_up, 2.0f * base);
    shalf(rdram, slot + m::r_near) = 1;
}

// Whether the group notices the leader this frame, by the leader's requested animation; notes
// how in the fight's byte.
bool notices(uint8_t* rdram, uint32_t slot, uint32_t leader, float d) {
    uint32_t field = m::r_notice;
    uint8_t how = 0;
    switch (shalf(rdram, leader + m::a_anim)) {
        case 3: field = m::r_notice_3, how = 3; break;
        case 2: field = m::r_notice_2, how = 2; break;
        case 25: field = m::r_notice_25, how = 1; break;
        default: break;
    }
    if (!(ld(rdram, slot + field) >= d)) return false;
    byte(rdram, m::how_noticed) = how;
    return true;
}

// A chase that is near enough: a fight when the line between the two eyes is clear.
void try_catch(uint8_t* rdram, recomp_context* ctx, uint32_t slot, uint32_t actor, uint32_t section, uint32_t placement,
               const Point3& p) {
    const float h = ld(rdram, m::eye_height);
    const Point3 a{ld(rdram, actor + m::a_position), ld(rdram, actor + m::a_position + 4) + h,
                   ld(rdram, actor + m::a_position + 8)};
    const Point3 b{p.x, p.y + h, p.z};
    const float dy = a.y - b.y;
    if (dy > 0.0f ? !(dy < ld(rdram, m::eye_above)) : !(-dy < ld(rdram, m::eye_below))) return;
    StackFrame frame(ctx, 24);
    const uint32_t from = frame.base(), to = from + 12;
    for (auto [at, q] : {std::pair{from, a}, std::pair{to, b}}) {
        st(rdram, at, q.x);
        st(rdram, at + 4, q.y);
        st(rdram, at + 8, q.z);
    }
    if (call_game(rdram, ctx, RayCastCollision, {section, from, to, float_word(0.5f), 0, 0, 0}) != 0) return;
    byte(rdram, m::who_met) = m::met_caught;
    call(rdram, ctx, m::at::start_map_fight,
         {placement, half(rdram, placement + m::o_done), half(rdram, slot + m::r_placement)});
    shalf(rdram, slot + m::r_behaviour) = m::watch;
    call(rdram, ctx, m::at::request_field_action, {m::field_fight});
}

// The offset of a section from the centre section (GetSectionOffset; slots out of range
// give 0). The centre's own is 0: no call for it.
struct Offset {
    float x, z;
};
Offset section_offset(uint8_t* rdram, recomp_context* ctx, uint8_t code) {
    if (code == m::centre_code) return {0.0f, 0.0f};
    StackFrame frame(ctx, 8);
    word(rdram, frame.base()) = 0;
    word(rdram, frame.base() + 4) = 0;
    abi::call(GetSectionOffset, rdram, ctx, code, frame.base());
    return {ld(rdram, frame.base()), ld(rdram, frame.base() + 4)};
}

void update_group(uint8_t* rdram, recomp_context* ctx, GameFunction sense, uint32_t table, uint32_t slot,
                  uint32_t leader, float s, int16_t ticks) {
    const uint32_t actor = word(rdram, slot + m::r_actor);
    const uint8_t code = byte(rdram, actor + m::a_code);
    const uint32_t section = abi::call(GetMapTableEntry, rdram, ctx, code);
    const uint32_t placement = object_at(rdram, section, half(rdram, slot + m::r_placement));
    const float v = call_f(rdram, ctx, sense, {word(rdram, m::game_data), half(rdram, placement + m::p_entity)});
    const float near = 2.0f * v;

    // The leader in the group's section frame (P), the group in the centre's (E): the section
    // frames differ by the section's offset from the centre.
    const Offset off = section_offset(rdram, ctx, code);
    const Point3 l = load3(rdram, leader + m::a_position);
    Point3 p = l;
    if (code != m::centre_code) p.x = p.x - off.x, p.z = p.z - off.z;
    shalf(rdram, slot + m::r_wait) = static_cast<int16_t>(shalf(rdram, slot + m::r_wait) - ticks);

    const float ax = ld(rdram, actor + m::a_position), az = ld(rdram, actor + m::a_position + 8);
    Point3 e{ax + off.x, ld(rdram, actor + m::a_position + 4), az + off.z};
    const float d0 = between(e, l);
    const double k = ld64(rdram, m::eye_factor);
    const float fx = ld(rdram, actor + m::a_facing), fz = ld(rdram, actor + m::a_facing + 4);
    e.x = static_cast<float>(static_cast<double>(e.x) - static_cast<double>(v * fx) * k);
    e.z = static_cast<float>(static_cast<double>(e.z) - static_cast<double>(v * fz) * k);
    const float d = between(e, l);

    const float home_x = ld(rdram, slot + m::r_home), home_z = ld(rdram, slot + m::r_home + 4);
    const float h = m::distance2(home_x, home_z, ax, az);
    const float g = m::distance2(home_x + off.x, home_z + off.z, l.x, l.z);

    if (d <= near && shalf(rdram, slot + m::r_near) == 0) set_notice_distances(rdram, slot, v, s);

    const float leash = ld(rdram, slot + m::r_leash), give_up = ld(rdram, slot + m::r_give_up);
    const bool far_from_home = h >= leash && g >= leash;
    if (((d >= give_up || far_from_home) && shalf(rdram, slot + m::r_pursuing) != 0) ||
        (d >= near && shalf(rdram, slot + m::r_near) != 0)) {
        if (far_from_home) {
            abi::call(ActorClearWaypoints, rdram, ctx, actor);
            shalf(rdram, slot + m::r_wait) = m::pause_ticks;
            half(rdram, slot + m::r_route) |= m::route_paused;
        } else if (shalf(rdram, slot + m::r_pursuing) != 0) {
            abi::call(GoToRoutePoint, rdram, ctx, slot);
        }
        shalf(rdram, slot + m::r_near) = 0;
        if (d >= give_up || h >= leash + ld(rdram, m::leash_margin)) shalf(rdram, slot + m::r_pursuing) = 0;
    }

    const int16_t behaviour = shalf(rdram, slot + m::r_behaviour);
    bool noticed = false;
    if (behaviour != m::watch) {
        if (h <= leash && (half(rdram, slot + m::r_held) & 1) == 0) noticed = notices(rdram, slot, leader, d);
    } else if (d0 < ld(rdram, m::watch_distance)) {
        shalf(rdram, actor + m::a_anim) = 0;
        call_game(rdram, ctx, ActorSetFacing, {actor, float_word(ax - p.x), float_word(az - p.z)});
    }

    if (noticed || shalf(rdram, slot + m::r_pursuing) != 0) {
        shalf(rdram, slot + m::r_pursuing) = 1;
        if (behaviour == m::flee) {
            StackFrame frame(ctx, 8);
            const uint32_t away = frame.base();
            st(rdram, away, p.x - ax);
            st(rdram, away + 4, p.z - az);
            abi::call(Vec2Normalize, rdram, ctx, away);
            call_game(rdram, ctx, ActorMoveTo,
                      {actor, float_word(ax - ld(rdram, away)), float_word(az - ld(rdram, away + 4)), float_word(1.0f), 0});
        } else if (behaviour == m::chase) {
            call_game(rdram, ctx, ActorMoveTo, {actor, float_word(p.x), float_word(p.z), float_word(2.0f), 0});
            if (d0 < ld(rdram, m::catch_distance) && half(rdram, m::fights_allowed) != 0 &&
                word(rdram, placement + m::p_conversation) == 0)
                try_catch(rdram, ctx, slot, actor, section, placement, p);
        }
        return;
    }
    if ((half(rdram, actor + m::a_flags) & m::a_busy) == 0 && shalf(rdram, slot + m::r_wait) < 1) {
        uint16_t& route = half(rdram, slot + m::r_route);
        if (route & m::route_paused)
            route = static_cast<uint16_t>(route & ~m::route_paused);
        else
            abi::call(NextRoutePoint, rdram, ctx, table, slot);
        abi::call(GoToRoutePoint, rdram, ctx, slot);
    }
}

}  // namespace

GAME_FUNC(GetNoticeFactor) {
    const float x = recomp::fpr_float(ctx, 12);
    const uint32_t party = word(rdram, m::party);
    float factor = 0.0f;
    if (party != 0) {
        const uint32_t member_index = call(rdram, ctx, m::at::best_member, {party, m::skill_notice}) & 0xFF;
        const uint32_t member = member_index < 4 ? word(rdram, party + 4 * member_index) : 0;
        if (member != 0) {
            const float level = static_cast<float>(static_cast<int32_t>(call(rdram, ctx, m::at::skill_level, {member, m::skill_notice})));
            const float a = ld(rdram, m::notice_a), b = ld(rdram, m::notice_b);
            const float q = level / a;
            factor = b - (b < q ? b : q) * x;
        }
    }
    abi::ret_float(ctx, factor);
}

GAME_FUNC(UpdateRoamingGroups) {
    const uint32_t table = abi::a0(ctx);
    const int16_t ticks = static_cast<int16_t>(abi::a1(ctx));
    recomp::set_fpr_float(ctx, 12, ld(rdram, m::notice_arg));
    abi::call(GetNoticeFactor, rdram, ctx);
    const float s = abi::f0(ctx);
    const uint32_t leader = word(rdram, m::leader);
    if (half(rdram, m::fade_state) != 0) return;
    if (call(rdram, ctx, m::at::is_field_busy, {}) != 0) return;
    if (byte(rdram, m::field_action) != m::walking) return;
    if (abi::call(WidgetListGetLast, rdram, ctx, word(rdram, m::window_list)) != 0) return;
    const GameFunction sense = recomp::get_function(m::at::sense_value);
    const int16_t capacity = shalf(rdram, table + m::g_capacity);
    for (int16_t i = 0; i < capacity; i++) {
        const uint32_t slot = group_at(rdram, table, static_cast<uint32_t>(i));
        if (shalf(rdram, slot + m::r_in_use) != 0) update_group(rdram, ctx, sense, table, slot, leader, s, ticks);
    }
}

GAME_FUNC(UseGroupPlacement) {
    const uint32_t placement = abi::a0(ctx), c = abi::a2(ctx) & 0xFFFFu;
    const uint32_t slot = group_at(rdram, m::groups, half(rdram, placement + m::p_slot));
    const uint32_t conversation = word(rdram, placement + m::p_conversation);
    if (conversation != 0) {
        if ((half(rdram, placement + m::p_group_flags) & m::group_no_talk_walk) == 0)
            call(rdram, ctx, m::at::store_walk_state,
                 {conversation, 0, half(rdram, m::map_id), s16_word(shalf(rdram, m::section_x)),
                  s16_word(shalf(rdram, m::section_z)), c});
        call(rdram, ctx, m::at::face_partners, {slot});
        m::set_game_flag(rdram, ctx, half(rdram, placement + m::o_done), 1);
        return;
    }
    const uint32_t actor = word(rdram, slot + m::r_actor), leader = word(rdram, m::leader);
    const Point3 l = load3(rdram, leader + m::a_position), cpos = load3(rdram, actor + m::a_position);
    StackFrame frame(ctx, 24);
    const uint32_t to_group = frame.base(), ahead = to_group + 12;
    st(rdram, to_group, cpos.x - l.x);
    st(rdram, to_group + 4, cpos.y - l.y);
    st(rdram, to_group + 8, cpos.z - l.z);
    const float d = call_f(rdram, ctx, Vec3Normalize, {to_group});
    st(rdram, ahead, -ld(rdram, actor + m::a_facing));
    st(rdram, ahead + 4, 0.0f);
    st(rdram, ahead + 8, -ld(rdram, actor + m::a_facing + 4));
    abi::call(Vec3Normalize, rdram, ctx, ahead);
    const Point3 q{cpos.x + d * ld(rdram, ahead), cpos.y + d * ld(rdram, ahead + 4), cpos.z + d * ld(rdram, ahead + 8)};
    byte(rdram, m::who_met) = d <= between(q, l) ? 1 : 0;
    byte(rdram, m::how_noticed) = 0;
    call(rdram, ctx, m::at::start_map_fight,
         {placement, half(rdram, placement + m::o_done), half(rdram, slot + m::r_placement)});
    byte(rdram, m::field_action) = m::field_fight;
}

GAME_FUNC(GroupPlacementCondition) {
    const uint32_t placement = abi::a0(ctx);
    uint32_t r = abi::call(TestFlagXorBit8, rdram, ctx, half(rdram, placement + m::o_condition), m::flags_of(rdram, placement));
    if (word(rdram, placement + m::p_conversation) == 0)
        r = r != 0 && m::game_flag(rdram, ctx, half(rdram, placement + m::o_done)) == 0 ? 1 : 0;
    abi::ret(ctx, r);
}

}  // namespace game
