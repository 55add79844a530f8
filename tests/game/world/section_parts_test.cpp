// Section parts and surface kinds: the three surface blocks made and freed, every stored part
// kind made ready (the debug switch, the counted index that wraps), a record without parts
// left alone, and what touching a part does for each linked object and field state.
#include "heap/heap.h"
#include "sections_fixture.h"
#include "memory/memory.h"

namespace sectiontest {
namespace {

// Plants inputs at the game's fixed addresses, runs the game's own functions through kit::call and
// reads the results back from the same memory. AllocSurfaceTables has to run before parts are made
// ready, because each part receives a pointer into the table whose address it leaves in
// parts_kinds. plant_parts builds a bare record for the test that calls PrepareSectionParts
// directly; another test reaches the same step through a section load. TouchTest adds a current
// map, a body and an actor, and judges a touch by memory words and by the calls the doubles
// recorded.
class PartsTest : public SectionsTest {
protected:
    void SetUp() override {
        SectionsTest::SetUp();
        kit::wf32(game::mem::parts_a1_value, 0.5f);
        kit::wf32(game::mem::parts_b0_far, 1.0f);
        kit::wf32(game::mem::parts_b0_near, 2.0f);
        kit::wf32(game::mem::parts_b1_far, 3.0f);
        kit::wf32(game::mem::parts_b1_near, 4.0f);
        // Two bytes per kind: the first picks its A record, the second its B record. Going by 2
        // and by 3 gives every pairing within the first four kinds: (0, 1), (1, 0), (0, 0) and (1,
        // 1).
        for (uint32_t k = 0; k < pt::kind_count; k++) {
            kit::w8(game::mem::parts_assignment + 2 * k, static_cast<uint8_t>(k % 2));
            kit::w8(game::mem::parts_assignment + 2 * k + 1, static_cast<uint8_t>(k % 3 == 0 ? 1 : 0));
        }
    }
    // A record in fixture memory with these parts (index, flags, kind) and objects.
    static uint32_t plant_parts(const std::vector<PartDesc>& parts) {
        const uint32_t rec = kit::alloc(0x50);
        const uint32_t array = kit::alloc(gr::part_size * static_cast<uint32_t>(parts.size() + 1));
        for (std::size_t i = 0; i < parts.size(); i++) {
            const uint32_t p = array + gr::part_size * static_cast<uint32_t>(i);
            kit::w16(p + game::mem::collision_triangle::surface_index, parts[i].index);
            kit::w16(p + game::mem::collision_triangle::flags, parts[i].flags);
            kit::w16(p + game::mem::collision_triangle::kind, parts[i].kind);
        }
        kit::w16(rec + game::mem::section_record::part_count, static_cast<uint16_t>(parts.size()));
        kit::w32(rec + game::mem::section_record::parts, array);
        return rec;
    }
    static uint32_t part(uint32_t rec, uint32_t i) { return kit::r32(rec + game::mem::section_record::parts) + gr::part_size * i; }
};

TEST_F(PartsTest, SurfaceKindsPointAtTheirTwoRecords) {
    const uint32_t used = kit::r32(game::mem::bytes_used);
    kit::call(game::AllocSurfaceTables);
    const uint32_t a = kit::r32(game::mem::parts_records_a), b = kit::r32(game::mem::parts_records_b), k = kit::r32(game::mem::parts_kinds);
    ASSERT_NE(a, 0u);
    EXPECT_LT(a, b) << "allocated in order";
    EXPECT_LT(b, k);
    // A is two records of 10 floats and B two of 7. Apart from the planted values each word must
    // be zero: A's lone value is word 1 of its second record, and in both B records word 6 is the
    // far value and word 1 the near one.
    std::vector<float> want_a(20, 0.0f), want_b(14, 0.0f);
    want_a[10 + 1] = 0.5f;
    want_b[6] = 1.0f, want_b[1] = 2.0f, want_b[7 + 6] = 3.0f, want_b[7 + 1] = 4.0f;
    for (uint32_t i = 0; i < 20; i++) EXPECT_EQ(kit::rf32(a + 4 * i), want_a[i]) << "A word " << i;
    for (uint32_t i = 0; i < 14; i++) EXPECT_EQ(kit::rf32(b + 4 * i), want_b[i]) << "B word " << i;
    // An entry is 12 bytes: a pointer to an A record, a pointer to a B record and a zero word.
    // Kind 3 was assigned 1 and 1, so it points at a + 40 and b + 28.
    for (uint32_t i = 0; i < pt::kind_count; i++) {
        EXPECT_EQ(kit::r32(k + 12 * i + game::mem::physics_profile::material), a + 40 * (i % 2)) << i;
        EXPECT_EQ(kit::r32(k + 12 * i + game::mem::physics_profile::motion), b + 28 * (i % 3 == 0 ? 1 : 0)) << i;
        EXPECT_EQ(kit::r32(k + 12 * i + 8), 0u);
    }
    kit::call(game::FreeSurfaceTables);
    for (uint32_t w : {game::mem::parts_records_a, game::mem::parts_records_b, game::mem::parts_kinds}) EXPECT_EQ(kit::r32(w), 0u);
    EXPECT_EQ(kit::r32(game::mem::bytes_used), used);
}

TEST_F(PartsTest, EachStoredKindTakesItsRunTimeForm) {
    struct Case {
        const char* what;
        uint16_t debug, kind, index, flags;
        uint16_t want_kind, want_flags;
    };
    // The top four bits choose the case, and the counted and linked forms pack a 7-bit number
    // above the 5-bit surface index. Counted adds one first: 0x1005 with index 25 gives (6 << 5) +
    // 25, so 0x10D9, and 0x7F + 1 drops back to 0. Linked keeps its number: 0x2003 with index 14
    // gives 0x206E. A converted part gains flag 0x1000, but a debug part with the switch off has
    // its flags replaced by 1.
    const Case cases[] = {
        {"plain", 0, 0x0000, 7, 0x0040, 0x3007, 0x1040},
        {"counted", 0, 0x1005, 25, 0, 0x1000 + (6 << 5) + 25, 0x1000},
        {"counted at 0x7F wraps", 0, 0x107F, 3, 0, 0x1003, 0x1000},
        {"counted, high bits dropped", 0, 0x1F81, 2, 0, 0x1000 + (2 << 5) + 2, 0x1000},
        {"linked", 0, 0x2003, 14, 0, 0x2000 + (3 << 5) + 14, 0x1000},
        {"linked at 0x7F", 0, 0x207F, 1, 0, 0x2000 + (0x7F << 5) + 1, 0x1000},
        {"debug, switch off", 0, 0x4001, 5, 0x0200, 0x0000, 0x0001},
        {"debug, switch on", 1, 0x4001, 5, 0x0200, 0x3005, 0x1200},
        {"ready already", 0, 0x3004, 4, 0x1000, 0x3004, 0x1000},
        {"another kind", 0, 0x5123, 2, 0x0008, 0x5123, 0x0008},
        {"the last kind", 0, 0xF000, 0, 0, 0xF000, 0},
    };
    kit::call(game::AllocSurfaceTables);
    const uint32_t kinds = kit::r32(game::mem::parts_kinds);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kit::w16(game::mem::streaming_hold, c.debug);
        // The second part is plain with index 1; its profile shows that the walk goes on past the
        // first part, whichever case that one took.
        const uint32_t rec = plant_parts({{c.index, c.flags, c.kind}, {1, 0, 0}});
        kit::call(game::PrepareSectionParts, rec);
        EXPECT_EQ(kit::r16(part(rec, 0) + game::mem::collision_triangle::kind), c.want_kind);
        EXPECT_EQ(kit::r16(part(rec, 0) + game::mem::collision_triangle::flags), c.want_flags);
        EXPECT_EQ(kit::r32(part(rec, 0) + game::mem::collision_triangle::profile), kinds + 12u * c.index);
        EXPECT_EQ(kit::r32(part(rec, 1) + game::mem::collision_triangle::profile), kinds + 12u);
    }
    // A record without parts is left as it is, array and all.
    const uint32_t rec = plant_parts({{3, 0, 0}});
    // Only the count goes to zero. The array pointer stays good, so a loop that handled one part
    // before testing the count would change the bytes compared below.
    kit::w16(rec + game::mem::section_record::part_count, 0);
    const auto before = kit::read_bytes(part(rec, 0), gr::part_size);
    kit::call(game::PrepareSectionParts, rec);
    EXPECT_EQ(kit::read_bytes(part(rec, 0), gr::part_size), before);
}

TEST_F(PartsTest, ALoadedSectionsPartsAreMadeReady) {
    SectionDesc s;
    s.parts = {{2, 0, 0x0000}, {9, 0, 0x2001}};
    add_section(5, 7, s);
    add_area(4, 6, 6, 8);
    // Before the load, since loading is what makes the parts ready and they take their profile
    // from these tables.
    kit::call(game::AllocSurfaceTables);
    load(5, 7);
    const uint32_t rec = record(slot(1, 1));
    EXPECT_EQ(kit::r16(part(rec, 0) + game::mem::collision_triangle::kind), 0x3002);
    // Linked number 1 with index 9: 0x2000 + (1 << 5) + 9 = 0x2029.
    EXPECT_EQ(kit::r16(part(rec, 1) + game::mem::collision_triangle::kind), 0x2029);
    EXPECT_EQ(kit::r32(part(rec, 1) + game::mem::collision_triangle::profile), kit::r32(game::mem::parts_kinds) + 12 * 9);
}

// Starts from the state in which a touch can start objects: walking, no action requested (0xFFFF
// is -1 as a signed word) and a body with an owner.
class TouchTest : public PartsTest {
protected:
    void SetUp() override {
        PartsTest::SetUp();
        // The centre's objects: 0 an exit, 1 a camera object, 2 an event trigger, 3 an inactive
        // exit, 4 another kind.
        rec_ = kit::alloc(0x50);
        objects_ = kit::alloc(5 * game::mem::map_object::size);
        const uint16_t kinds[5] = {game::mem::map_object::kind_exit, game::mem::map_object::kind_camera, game::mem::map_object::kind_trigger, game::mem::map_object::kind_exit, 3};
        for (uint32_t i = 0; i < 5; i++) {
            kit::w16(object(i) + game::mem::map_object::kind, kinds[i]);
            kit::w16(object(i) + game::mem::map_object::flags, i == 3 ? 0x7FFF : game::mem::map_object::enabled);
        }
        kit::w16(rec_ + game::mem::section_record::object_count, 5);
        kit::w32(rec_ + game::mem::section_record::objects, objects_);
        kit::w32(game::mem::current_map, rec_);
        body_ = kit::alloc(0x40);
        actor_ = make_actor(0, 0, 0);
        kit::w32(body_ + game::mem::collision_body::owner, actor_);
        kit::w8(game::mem::field_action, pt::action_walking);
        kit::w16(game::mem::field_request, 0xFFFF);
        kit::wf32(game::mem::fade_level, 1.0f);
        kit::w32(game::mem::frame_counter, 100);
    }
    uint32_t object(uint32_t i) const { return objects_ + game::mem::map_object::size * i; }
    void touch(uint16_t kind) {
        const uint32_t p = kit::alloc(gr::part_size);
        kit::w16(p + game::mem::collision_triangle::kind, kind);
        kit::call(game::OnTouchSectionPart, body_, p);
    }
    // Packs the same run-time form that PrepareSectionParts gives a linked part: the surface in
    // the low five bits, the object's number above them. Object 2 with surface 7 adds 0x47 to
    // kind_linked.
    static uint16_t linked(uint32_t object, uint16_t surface) {
        return static_cast<uint16_t>(pt::kind_linked + (object << 5) + surface);
    }
    uint32_t rec_ = 0, objects_ = 0, body_ = 0, actor_ = 0;
};

TEST_F(TouchTest, TheActorLearnsItsSurface) {
    struct Case {
        uint16_t kind;
        uint8_t no_fall;
        uint16_t countdown;
    };
    // The surface is the low five bits of the kind. The countdown of 20 starts for surfaces 14
    // (0x0E) and 25 (0x19) when no_fall_check is set; 13 and 26 are near misses. 0x1FEE also ends
    // in 14, so the bits above do not matter here.
    const Case cases[] = {{0x3005, 0, 0}, {0x300E, 1, 20}, {0x3019, 1, 20}, {0x301A, 1, 0}, {0x300D, 1, 0},
                          {0x300E, 0, 0}, {0x1FEE, 1, 20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        kit::w16(game::mem::field_view_pre_pass, 0);
        kit::w8(actor_ + game::mem::actor::no_fall_check, c.no_fall);
        touch(c.kind);
        EXPECT_EQ(kit::r16(actor_ + game::mem::actor::surface), c.kind & 0x1F);
        EXPECT_EQ(kit::r16(game::mem::field_view_pre_pass), c.countdown);
    }
    // A body without an actor only starts objects.
    kit::w32(body_ + game::mem::collision_body::owner, 0);
    touch(linked(0, 3));
    EXPECT_EQ(kit::r32(game::mem::entry_pending_exit), object(0));
    EXPECT_TRUE(rec().calls_of("ActorInTrigger").empty());
}

TEST_F(TouchTest, ALinkedPartStartsItsObjectByKind) {
    touch(linked(0, 1));
    EXPECT_EQ(kit::r32(game::mem::entry_pending_exit), object(0));
    EXPECT_EQ(kit::r16(game::mem::fade_state), wd::fade_out);
    touch(linked(1, 1));
    EXPECT_EQ(args_of("SetContactCamera"), (std::vector<uint32_t>{object(1), body_ + 4}));
    touch(linked(2, 1));
    EXPECT_EQ(args_of("ActorInTrigger"), (std::vector<uint32_t>{object(2), actor_, 0}));
    EXPECT_EQ(args_of("UseEventTrigger"), (std::vector<uint32_t>{object(2), 0, 0x7FFF}));
    in_trigger_ = 0;
    touch(linked(2, 1));
    EXPECT_EQ(count("UseEventTrigger"), 1u);
    // Forgets the earlier starts, so that the empty results below belong to objects 3 and 4 alone.
    rec().clear();
    kit::w32(game::mem::entry_pending_exit, 0);
    touch(linked(3, 1));  // inactive
    touch(linked(4, 1));  // a kind that does nothing on touch
    EXPECT_EQ(kit::r32(game::mem::entry_pending_exit), 0u);
    EXPECT_TRUE(rec().calls().empty());
}

TEST_F(TouchTest, OutsideTheWalkingStateOnlyTheSurfaceChanges) {
    struct Case {
        const char* what;
        uint8_t action;
        int16_t request;
        uint16_t body_flags;
    };
    // Each case departs from the starting state in one respect only, which shows that this respect
    // alone is enough to stop the objects.
    const Case cases[] = {
        {"an action is requested", pt::action_walking, 4, 0},
        {"not walking", 2, -1, 0},
        {"a body that starts nothing", pt::action_walking, -1, 0x400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rec().clear();
        kit::w32(game::mem::entry_pending_exit, 0);
        kit::w8(game::mem::field_action, c.action);
        kit::w16(game::mem::field_request, static_cast<uint16_t>(c.request));
        kit::w16(body_ + game::mem::collision_body::flags, c.body_flags);
        // Objects 0 to 2 are an exit, a camera object and a trigger, the kinds that do start in
        // the walking state, so an empty record here is telling.
        for (uint32_t i = 0; i < 3; i++) touch(linked(i, 7));
        EXPECT_EQ(kit::r16(actor_ + game::mem::actor::surface), 7);
        EXPECT_EQ(kit::r32(game::mem::entry_pending_exit), 0u);
        EXPECT_TRUE(rec().calls().empty());
    }
}

}  // namespace
}  // namespace sectiontest
