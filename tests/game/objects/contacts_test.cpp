// The sphere contact tests (point in triangle, the two swept-face tests, heading against an
// edge, sphere against a point) and the collision bodies with their contact handlers.
#include "game/objects/collision_fixture.h"

namespace {

using namespace objtest;

class ContactsTest : public CollisionTest {
protected:
    static uint32_t triangle(const HostTriangle& t) {
        const uint32_t a = kit::alloc(32);
        for (uint32_t k = 0; k < 3; k++) kit::w32(a + 4 * k, floats(t.v[k]));
        put(a + game::mem::collision_triangle::normal, t.normal);
        return a;
    }
    static uint32_t body_at(V3f origin, V3f velocity = {0, 0, 0}) {
        const uint32_t b = kit::alloc(64);
        put(b + game::mem::collision_body::position, origin);
        put(b + game::mem::collision_body::velocity, velocity);
        return b;
    }
};

// Triangle (0, 0), (1, 0), (0, 1) in the plane the normal leaves; the dropped coordinate
// differs per corner and for the point, to show that it is not read.
TEST_F(ContactsTest, PointInTriangleWorksInThePlaneOfTheNormal) {
    struct Plane {
        V3f normal;
        int u, w;  // the coordinates kept, in order
    };
    const Plane planes[] = {{{0, 1, 0}, 0, 2},  {{0, -1, 0}, 0, 2},       {{1, 0, 0}, 2, 1},
                            {{0, 0, 1}, 0, 1},  {{0.6f, 0, 0.8f}, 0, 1},  {{0.5f, 0.5f, 0.5f}, 0, 1}};
    struct Point {
        float u, w;
        bool inside_a, inside_b;  // winding V0 V1 V2, and V0 V2 V1
    };
    const Point points[] = {{0.25f, 0.25f, true, true},
                            {1.0f, 1.0f, false, false},
                            {0.5f, 0.0f, true, false},  // on each edge: the zero counts as +1
                            {0.5f, 0.5f, true, false},
                            {0.0f, 0.5f, true, false},
                            {0.0f, 0.0f, true, false}};  // on a corner
    for (const Plane& pl : planes) {
        const int dropped = 3 - pl.u - pl.w;
        auto at = [&](float u, float w, float other) {
            V3f v{};
            v[pl.u] = u, v[pl.w] = w, v[dropped] = other;
            return v;
        };
        HostTriangle a{{at(0, 0, 10), at(1, 0, -20), at(0, 1, 30)}, pl.normal};
        HostTriangle b{{a.v[0], a.v[2], a.v[1]}, pl.normal};
        const uint32_t ta = triangle(a), tb = triangle(b);
        for (const Point& p : points) {
            const uint32_t point = floats(at(p.u, p.w, 500.0f));
            EXPECT_EQ(kit::call(game::TrianglePointInside, point, ta).u32(), p.inside_a ? 1u : 0u)
                << pl.normal[0] << pl.normal[1] << pl.normal[2] << " (" << p.u << "," << p.w << ")";
            EXPECT_EQ(kit::call(game::TrianglePointInside, point, tb).u32(), p.inside_b ? 1u : 0u)
                << pl.normal[0] << pl.normal[1] << pl.normal[2] << " (" << p.u << "," << p.w << ") reversed";
        }
    }
}

HostTriangle ground() { return {{V3f{-10, 0, -10}, V3f{10, 0, -10}, V3f{0, 0, 10}}, {0, 1, 0}}; }

TEST_F(ContactsTest, BodySweepLetsTheCentreStartUpToARadiusBehindThePlane) {
    const uint32_t tri = triangle(ground());
    const uint32_t end = floats({99.0f}), hit = floats(V3f{7, 7, 7});
    const float r = 1.0f;
    struct Case {
        V3f p, d;
        uint32_t result;
        float d1;
        bool writes_hit;
    };
    const Case cases[] = {
        {{0.5f, -0.5f, 0.25f}, {0.25f, -1.0f, 0.5f}, 1, -2.5f, true},  // half a radius behind, going in
        {{0.5f, 1.5f, 0.25f}, {0.0f, -2.0f, 0.0f}, 1, -1.5f, true},    // d0 + d1 = 0: t = 0
        {{0.5f, -0.5f, 0.25f}, {0.0f, 3.0f, 0.0f}, 0, 1.5f, false},    // ends in front: d1 still written
        {{0.5f, -1.5f, 0.25f}, {0.0f, -1.0f, 0.0f}, 0, -3.5f, false},  // more than a radius behind
        {{30.0f, -0.5f, 0.25f}, {0.0f, -1.0f, 0.0f}, 0, -2.5f, true},  // crosses outside the triangle
    };
    for (const Case& c : cases) {
        put(hit, V3f{7, 7, 7});
        const auto res = kit::call(game::BodySweepTriangle, floats(c.p), floats(c.d), r, tri, end, hit);
        EXPECT_EQ(res.u32(), c.result) << c.p[1];
        EXPECT_EQ(kit::rf32(end), c.d1) << c.p[1];
        if (!c.writes_hit) {
            EXPECT_TRUE(same_bits(get<3>(hit), V3f{7, 7, 7})) << c.p[1];
            continue;
        }
        const float d0 = c.p[1];  // the centre's height over the plane y = 0
        const float s = c.d1 + d0;
        const float t = s == 0.0f ? 0.0f : d0 / s;
        EXPECT_TRUE(same_bits(get<3>(hit), V3f{t * c.d[0] + c.p[0], t * c.d[1] + c.p[1], t * c.d[2] + c.p[2]}));
    }
}

TEST_F(ContactsTest, SphereSweepStartsFromTheLeadingPoint) {
    const uint32_t tri = triangle(ground());
    const uint32_t end = floats({99.0f}), hit = floats(V3f{});
    const float r = 0.5f;
    // From above, straight down: the leading point (y - r) crosses at t = 0.5.
    EXPECT_EQ(kit::call(game::SphereSweepTriangle, floats(V3f{1, 2, 1}), floats(V3f{0, -3, 0}), r, tri, end, hit).u32(), 1u);
    EXPECT_TRUE(same_bits(get<3>(hit), V3f{1, 0, 1}));
    EXPECT_EQ(kit::rf32(end), -1.5f);
    // The leading point starting behind the plane is no hit, even with the centre in front.
    EXPECT_EQ(kit::call(game::SphereSweepTriangle, floats(V3f{1, 0.25f, 1}), floats(V3f{0, -3, 0}), r, tri, end, hit).u32(), 0u);
    EXPECT_EQ(kit::rf32(end), -3.25f);

    // Gliding on the plane (d0 = d1 = 0): t = 0 and the leading point itself is tested, not
    // where the move ends.
    EXPECT_EQ(kit::call(game::SphereSweepTriangle, floats(V3f{0, r, 0}), floats(V3f{40, 0, 0}), r, tri, end, hit).u32(), 1u);
    EXPECT_TRUE(same_bits(get<3>(hit), V3f{0, 0, 0}));
    EXPECT_EQ(kit::rf32(end), 0.0f);
    EXPECT_EQ(kit::call(game::SphereSweepTriangle, floats(V3f{40, r, 0}), floats(V3f{-40, 0, 0}), r, tri, end, hit).u32(), 0u);
    EXPECT_TRUE(same_bits(get<3>(hit), V3f{40, 0, 0}));
}

TEST_F(ContactsTest, HeadingAgainstAnEdgeTakesTheEdgePointAtTheHeadingsParameter) {
    const uint32_t dist = floats({99.0f}), dir = floats(V3f{7, 7, 7});
    // Heading (0, 0, 2) from the origin; edge from (-1, 0, 1) to (3, 0, 1): u = 0.25 along the
    // edge, t = 0.5 along the heading; the point taken is A + e * t = (1, 0, 1).
    const uint32_t body = body_at({0, 0, 0}, {0, 0, 5});
    const uint32_t a = floats(V3f{-1, 0, 1}), b = floats(V3f{3, 0, 1});
    EXPECT_EQ(kit::call(game::SphereSweepEdge, body, 2.0f, a, b, dist, dir).u32(), 1u);
    const float inv = 1.0f / std::sqrt(2.0f);
    EXPECT_NEAR(kit::rf32(dist), std::sqrt(2.0f), 1e-6);
    EXPECT_NEAR(kit::rf32(dir), inv, 1e-6);
    EXPECT_EQ(kit::rf32(dir + 4), 0.0f);
    EXPECT_NEAR(kit::rf32(dir + 8), inv, 1e-6);
    // Farther than the reach: the outputs are written, the answer is 0.
    EXPECT_EQ(kit::call(game::SphereSweepEdge, body, 1.2f, a, b, dist, dir).u32(), 0u);
    // t = 1.2 / 1.44 along the shorter heading: the point is (-1 + 4t, 0, 1).
    EXPECT_NEAR(kit::rf32(dist), std::sqrt((-1.0f + 4.0f / 1.2f) * (-1.0f + 4.0f / 1.2f) + 1.0f), 1e-5);

    struct Case {
        const char* what;
        V3f a, b;
    };
    const Case misses[] = {{"parallel to the heading", {1, 0, 0}, {1, 0, 4}},
                           {"parallel, offset", {0, 0, 0}, {0, 0, 3}},
                           {"beyond the edge's end", {0.5f, 0, 1}, {3, 0, 1}},
                           // The heading crosses x = 0 past B: u = 3 / 2.5 = 1.2 along AB.
                           {"beyond the edge's far end", {-3, 0, 1}, {-0.5f, 0, 1}},
                           {"beyond the heading", {-1, 0, 3}, {1, 0, 3}},
                           {"behind", {-1, 0, -1}, {1, 0, -1}}};
    for (const Case& c : misses) {
        put(dir, V3f{7, 7, 7});
        kit::wf32(dist, 99.0f);
        EXPECT_EQ(kit::call(game::SphereSweepEdge, body, 2.0f, floats(c.a), floats(c.b), dist, dir).u32(), 0u) << c.what;
        EXPECT_EQ(kit::rf32(dist), 99.0f) << c.what << ": nothing written";
        EXPECT_TRUE(same_bits(get<3>(dir), V3f{7, 7, 7})) << c.what;
    }
}

TEST_F(ContactsTest, SphereAgainstAPointInSpaceAndInTheGroundPlane) {
    const uint32_t body = body_at({1, 5, 1});
    const uint32_t point = floats(V3f{4, 9, 1});  // (3, 4, 0) away
    const uint32_t gap = floats({0.0f}), dir = floats(V3f{}), contact = floats(V3f{7, 7, 7});
    struct Case {
        GameFunction f;
        float limit;
        uint32_t result;
        float gap;
        V3f dir, contact;
    };
    const Case cases[] = {
        {game::SphereTouchPoint, 10.0f, 1, 4.0f, {0.6f, 0.8f, 0.0f}, {1 + 0.6f * 4, 5 + 0.8f * 4, 1}},
        {game::SphereTouchPointFlat, 10.0f, 1, 2.0f, {1, 0, 0}, {3, 5, 1}},  // the height is ignored
        {game::SphereTouchPoint, 3.5f, 0, 4.0f, {0.6f, 0.8f, 0.0f}, {7, 7, 7}},
        {game::SphereTouchPointFlat, 2.0f, 1, 2.0f, {1, 0, 0}, {3, 5, 1}},  // a gap equal to the limit touches
    };
    for (const Case& c : cases) {
        put(contact, V3f{7, 7, 7});
        EXPECT_EQ(kit::call(c.f, body, c.limit, point, 1.0f, gap, dir, contact).u32(), c.result) << c.limit;
        EXPECT_FLOAT_EQ(kit::rf32(gap), c.gap);
        for (int i = 0; i < 3; i++) {
            EXPECT_FLOAT_EQ(kit::rf32(dir + 4 * i), c.dir[i]) << i;
            EXPECT_FLOAT_EQ(kit::rf32(contact + 4 * i), c.contact[i]) << i;
        }
    }
}

// ---- Bodies, materials, motion parameters and contact handlers ----

TEST_F(ContactsTest, SetUpOfBodiesMaterialsAndMotion) {
    const uint32_t body = kit::alloc(64);
    for (uint32_t i = 0; i < 64; i += 4) kit::w32(body + i, 0xDEADBEEF);
    kit::call(game::BodyInit, body, 0.5f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f);
    EXPECT_TRUE(same_bits(get<7>(body), std::array<float, 7>{0.5f, 1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(kit::r32(body + game::mem::collision_body::flags), 0u) << "flags and contact count";
    EXPECT_TRUE(same_bits(get<6>(body + game::mem::collision_body::contact_normal), std::array<float, 6>{}));
    EXPECT_EQ(kit::r32(body + game::mem::collision_body::profile), 0xDEADBEEFu) << "the owner sets the profile";
    EXPECT_EQ(kit::r32(body + game::mem::collision_body::owner), 0xDEADBEEFu);

    const uint32_t material = kit::alloc(0x28), motion = kit::alloc(0x1C);
    for (uint32_t i = 0; i < 0x28; i += 4) kit::w32(material + i, 0xDEADBEEF);
    for (uint32_t i = 0; i < 0x1C; i += 4) kit::w32(motion + i, 0xDEADBEEF);
    kit::call(game::MaterialInit, material);
    EXPECT_EQ(kit::rf32(material + game::mem::collision_material::elasticity), 0.75f);
    EXPECT_EQ(kit::rf32(material + game::mem::collision_material::retention), 0.75f);
    for (uint32_t a : {0x08u, 0x0Cu, 0x10u, 0x18u, 0x1Cu, 0x20u, 0x24u}) EXPECT_EQ(kit::r32(material + a), 0u) << a;
    EXPECT_EQ(kit::r16(material + 0x14), 0u);
    EXPECT_EQ(kit::r16(material + 0x16), 0xBEEFu) << "the halfword after the mask is not the material's";
    kit::call(game::MotionParamsInit, motion);
    EXPECT_TRUE(same_bits(get<7>(motion), std::array<float, 7>{0, 0, 0, 0, 0, 0, 0.9f}));

    put(body + game::mem::collision_body::velocity, V3f{1, 2, 3});
    const uint32_t v = floats(V3f{0.5f, -1, 2});
    kit::call(game::BodyAccelerate, body, v);
    EXPECT_TRUE(same_bits(get<3>(body + game::mem::collision_body::velocity), V3f{1.5f, 1, 5}));
    kit::call(game::BodyDecelerate, body, v);
    kit::call(game::BodyDecelerate, body, v);
    EXPECT_TRUE(same_bits(get<3>(body + game::mem::collision_body::velocity), V3f{0.5f, 3, 1}));
}

class HandlersTest : public ContactsTest {
protected:
    uint32_t material_ = 0, profile_ = 0, body_ = 0;
    kit::Recorder rec_;
    void SetUp() override {
        ContactsTest::SetUp();
        kit::load_game_functions();
        record_contact_handlers(rec_);
        material_ = kit::alloc(0x28);
        profile_ = kit::alloc(8);
        kit::w32(profile_ + game::mem::physics_profile::material, material_);
        body_ = new_body();
    }
    uint32_t new_body() {
        const uint32_t b = kit::alloc(64);
        kit::w32(b + game::mem::collision_body::profile, profile_);
        return b;
    }
};

TEST_F(HandlersTest, HandlersAreCalledWithTheBodyAndTheArgument) {
    kit::call(game::BodySetHandler1, body_, kHandler1);
    kit::call(game::BodySetHandler4, body_, kHandler4);
    kit::call(game::SetGlobalContactHandler, kGlobal);
    EXPECT_EQ(kit::r16(material_ + game::mem::collision_material::handler_mask), 0x5u);
    EXPECT_EQ(kit::r32(0x800E4AA0), kGlobal);

    struct Case {
        uint32_t kind;
        const char* called;  // nullptr: nothing
    };
    // Kind 2 has no handler (though setting its mask bit by hand does not matter).
    kit::w16(material_ + game::mem::collision_material::handler_mask, 0x7);
    const Case cases[] = {{1, "handler1"}, {2, nullptr}, {4, "handler4"}, {8, "global"}, {0x10001, "handler1"}};
    for (const Case& c : cases) {
        rec_.clear();
        kit::call(game::BodyCallHandler, c.kind, body_, 0x1234);
        const auto calls = rec_.calls();
        if (!c.called) {
            EXPECT_TRUE(calls.empty()) << c.kind;
            continue;
        }
        ASSERT_EQ(calls.size(), 1u) << c.kind;
        EXPECT_EQ(calls[0].name, c.called);
        EXPECT_EQ(calls[0].args, (std::vector<uint32_t>{body_, 0x1234}));
    }

    // Flag 0x1000 silences every handler, the global one too.
    kit::w16(body_ + game::mem::collision_body::flags, 0x1000);
    rec_.clear();
    for (uint32_t kind : {1u, 4u, 8u}) kit::call(game::BodyCallHandler, kind, body_, 0);
    EXPECT_TRUE(rec_.calls().empty());

    // The global handler needs no profile.
    const uint32_t bare = kit::alloc(64);
    kit::call(game::BodyCallHandler, 8, bare, 5);
    EXPECT_EQ(rec_.names(), std::vector<std::string>{"global"});
}

TEST_F(HandlersTest, HandlersLiveOnTheSharedMaterial) {
    const uint32_t other = new_body();
    kit::call(game::BodySetHandler1, body_, kHandler1);
    kit::call(game::BodySetHandler1, other, kHandler2);
    kit::call(game::BodySetHandler2, other, kHandler4);
    EXPECT_EQ(kit::r16(material_ + game::mem::collision_material::handler_mask), 0x3u);
    kit::call(game::BodyCallHandler, 1, body_, 0);
    kit::call(game::BodyCallHandler, 2, body_, 0);
    EXPECT_EQ(rec_.names(), (std::vector<std::string>{"handler2", "handler4"}));
}

TEST_F(HandlersTest, AnUnknownKindStopsTheGame) {
    for (uint32_t kind : {0u, 3u, 5u, 16u})
        EXPECT_EQ(kit::crashed([&] { kit::call(game::BodyCallHandler, kind, body_, 0); }), 0x800A5A2Cu) << kind;
    EXPECT_TRUE(rec_.calls().empty());
}

}  // namespace
