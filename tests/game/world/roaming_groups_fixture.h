/*
 * Sets up roaming groups so that a test can run the game's own group code against planted memory
 * and recorded actor calls. SetUp plants the constants, lets the game build its table, reads back
 * the array address and adds one route point before the doubles go in. A test then plants a
 * placement, spawns a group from it by index, and looks at the slot, its actor and the recorded
 * calls. The doubles take their answers from fields of the fixture, so a test steers the game code
 * by changing those fields between calls.
 */
#pragma once
// Fixture for the roaming groups: the table made by the game's own InitRoamingGroupTable on
// a heap, placements and route points in the centre section, the groups' game data planted
// with round values, and recording doubles for the actor routines (spawn, despawn, place,
// move, facing), the combat data, the characters and the ray cast.
#include "map_objects_fixture.h"
#include "memory/memory.h"

namespace motest {

// The planted game data of the groups, by role.
struct GroupConstants {
    // The type of each field must match the write in plant(): floats go through wf32 and doubles
    // through wf64, which differ in the number of bytes written.
    float notice_a = 10.0f, notice_b = 2.0f, notice_arg = 0.5f;
    double eye_factor = 0.0;
    double k990 = 0.0, k998 = 0.5, k9a0 = 2.0, k9a8 = 0.75, k9b0 = 0.25;
    float leash_margin = 5.0f, watch_distance = 8.0f, catch_distance = 3.0f;
    float eye_height = 1.0f, eye_above = 3.0f, eye_below = 2.0f;
};

class GroupsTest : public MapObjectsTest {
protected:
    // An index in the same object array as the placements, so a placement put at 60 would
    // overwrite this point.
    static constexpr uint32_t kPoint = 60;  // the first route point of every placement
    static constexpr float kLeash = 50.0f;

    void SetUp() override {
        MapObjectsTest::SetUp();
        plant(GroupConstants{});
        kit::w32(game::mem::window_list, kit::alloc(16));
        kit::w32(game::mem::entity_table, 0x80600000);
        kit::call(game::InitRoamingGroupTable, game::mem::map_object_groups, 39);
        // Read only after the init call, which fills in the table; slot() depends on this address.
        array_ = kit::r32(game::mem::map_object_groups + game::mem::roaming_group_table::array);
        // next and alternative default to kPoint, so this point leads back to itself and a group
        // has a valid route even if the test adds no other points.
        put_point(kPoint, {0, 0, 0}, mo::route_walk);
        plant_group_doubles();
    }

    // Writes the whole set each time. To change one constant, alter a default GroupConstants and
    // pass that; any values planted earlier are replaced.
    static void plant(const GroupConstants& c) {
        kit::wf32(game::mem::map_object_notice_a, c.notice_a);
        kit::wf32(game::mem::map_object_notice_b, c.notice_b);
        kit::wf32(game::mem::map_object_notice_arg, c.notice_arg);
        kit::wf64(game::mem::map_object_eye_factor, c.eye_factor);
        kit::wf64(game::mem::map_object_k990, c.k990);
        kit::wf64(game::mem::map_object_k998, c.k998);
        kit::wf64(game::mem::map_object_k9a0, c.k9a0);
        kit::wf64(game::mem::map_object_k9a8, c.k9a8);
        kit::wf64(game::mem::map_object_k9b0, c.k9b0);
        kit::wf32(game::mem::map_object_leash_margin, c.leash_margin);
        kit::wf32(game::mem::map_object_watch_distance, c.watch_distance);
        kit::wf32(game::mem::map_object_catch_distance, c.catch_distance);
        kit::wf32(game::mem::map_object_eye_height, c.eye_height);
        kit::wf32(game::mem::map_object_eye_above, c.eye_above);
        kit::wf32(game::mem::map_object_eye_below, c.eye_below);
    }

    void plant_group_doubles() {
        // Returns a real actor record in fixture memory, numbered 1, 2 and so on, so the game code
        // can go on to read and write it. The float argument is stored bit for bit as the actor's
        // height and also kept in spawn_size_.
        rec().at(at::spawn_actor, "SpawnActor", 5, [this](uint8_t*, recomp_context* ctx) {
            const uint32_t a = new_actor(next_actor_id_++, 0);
            kit::w32(a + game::mem::actor::height, recomp::fpr_word(ctx, 12));
            spawn_size_ = recomp::fpr_float(ctx, 12);
            return a;
        });
        rec().at(at::despawn_actor, "DespawnActor", 1);
        rec().at(at::place_actor, "PlaceActor", 4, [](uint8_t*, recomp_context*) { return 1u; });
        // Recorded only: the actor's position does not change by this call, so a test that needs
        // it elsewhere must move it.
        rec().at(at::move_to, "ActorMoveTo", 5);
        rec().at(at::set_facing, "ActorSetFacing", 3);
        rec().at(at::clear_waypoints, "ActorClearWaypoints", 1);
        rec().at(at::ray_cast, "RayCastCollision", 7, [this](uint8_t*, recomp_context*) { return ray_hit_; });
        // The result is a float handed back in floating-point register 0; the returned 0u only
        // fills the integer result. The other float doubles work the same way.
        rec().at(game::fn::GetEntityVisualField14, "GetEntityVisualField14", 2, [](uint8_t*, recomp_context* ctx) {
            recomp::set_fpr_float(ctx, 0, 1.5f);
            return 0u;
        });
        // Derived from the argument, so a test can tell which one was asked for: 5 gives 0x3005.
        rec().at(game::fn::GetIdModel, "GetIdModel", 2, [](uint8_t*, recomp_context* ctx) { return 0x3000 + kit::arg_u32(ctx, 1); });
        rec().at(game::fn::GetIdVisualScale, "GetIdVisualScale", 1, [](uint8_t*, recomp_context* ctx) {
            recomp::set_fpr_float(ctx, 0, 2.0f);
            return 0u;
        });
        rec().at(game::fn::LookupDatabaseIndex, "LookupDatabaseIndex", 3, [](uint8_t*, recomp_context*) { return 77u; });
        // Recorded under a name other than the routine's, and calls_of needs the recorded one. The
        // same holds for "SenseValue" and "BestMember".
        rec().at(game::fn::EncounterGroupSize, "PartyValue", 2, [](uint8_t*, recomp_context*) { return 0x99u; });
        rec().at(game::fn::GetIdFloatFromByte32, "SenseValue", 2, [this](uint8_t*, recomp_context* ctx) {
            recomp::set_fpr_float(ctx, 0, sense_);
            return 0u;
        });
        rec().at(game::fn::PartyBestInSkill, "BestMember", 2, [this](uint8_t*, recomp_context*) { return best_; });
        rec().at(game::fn::GetSkillLevel, "GetSkillLevel", 2, [this](uint8_t*, recomp_context*) { return level_; });
    }

    // A route point: position and route record.
    uint32_t put_point(uint32_t i, V3 p, uint16_t route, int16_t next = kPoint, int16_t alternative = kPoint,
                       float chance = 0.0f, float arrival = 1.0f, float wander = 0.0f, int16_t wait = 1000) {
        const uint32_t o = put(i, 3, 0, p);
        kit::wf32(o + 0x30, arrival);
        kit::wf32(o + 0x34, wander);
        kit::wf32(o + 0x38, chance);
        // The signed fields are cast to their 16-bit pattern, so a next of -1 is stored as 0xFFFF.
        kit::w16(o + 0x3C, static_cast<uint16_t>(wait));
        kit::w16(o + 0x3E, route);
        kit::w16(o + 0x40, static_cast<uint16_t>(next));
        kit::w16(o + 0x42, static_cast<uint16_t>(alternative));
        return o;
    }
    // A placement at index i: entity id, home, leash radius, first route point, conversation.
    uint32_t put_placement(uint32_t i, V3 home = {0, 0, 0}, uint32_t conversation = 0, uint16_t flags = game::mem::map_object::enabled) {
        const uint32_t o = put(i, game::mem::map_object::kind_group, flags, home, kLeash);
        // The entity id and the done flag both follow from the index, so each placement can be
        // told apart: index 3 gives entity 0x203 and flag 903.
        kit::w16(o + game::mem::map_object_placement::entity, static_cast<uint16_t>(0x200 + i));
        kit::w16(o + 0x56, kPoint);  // the first route point
        kit::w8(o + game::mem::map_object_placement::party_arg, 6);
        kit::w32(o + game::mem::map_object_placement::conversation, conversation);
        kit::w16(o + game::mem::map_object::done, static_cast<uint16_t>(900 + i));
        return o;
    }
    // The serial defaults to 1 for every call, so groups that must differ in it need it passed
    // explicitly.
    uint32_t spawn(uint32_t placement_index, uint32_t serial = 1) {
        return kit::call(game::SpawnRoamingGroup, game::mem::map_object_groups, placement_index, serial, 0x11).u32();
    }
    uint32_t slot(uint32_t i) const { return array_ + game::mem::roaming_group::size * i; }
    uint32_t actor_of(uint32_t s) const { return kit::r32(s + game::mem::roaming_group::actor); }
    uint16_t used() const { return kit::r16(game::mem::map_object_groups + game::mem::roaming_group_table::used); }
    // Entries are 16 bits wide, hence the step of 2 bytes.
    uint16_t stack(uint32_t i) const { return kit::r16(game::mem::map_object_groups + game::mem::roaming_group_table::stack + 2 * i); }

    uint32_t array_ = 0;
    uint16_t next_actor_id_ = 1;
    float spawn_size_ = 0.0f, sense_ = 10.0f;
    // With these defaults the ray cast, the best member and the skill level all answer 0 until a
    // test sets them.
    uint32_t ray_hit_ = 0, best_ = 0, level_ = 0;
};

}  // namespace motest
