// Party relocation: the party check's outcome, the first enabled marker within reach, the
// fallback map's first marker (and a fallback without one), flag 4240 around it all; and
// the id list test.
#include "game/interaction/interaction_fixture.h"
#include "memory/memory.h"

namespace interactiontest {
namespace {

constexpr uint32_t kConditions = 0x800D79F0;  // the marker condition's enabled ids

class RelocationTest : public InteractionTest {
protected:
    void SetUp() override {
        InteractionTest::SetUp();
        kit::w32(game::mem::party_record, party_);
        rec().at(at::party_check, "PartyCheck", 1, [this](uint8_t*, recomp_context*) { return stays_; });
        rec().at(at::set_flag, "SetGameFlag", 2);
        rec().at(at::store_walk_state, "StoreWalkState", 6);
        // Reach is looked up by object address, so a test picks the objects in reach without
        // working out distances; the second argument must be the address of the player's position.
        rec().at(at::trigger_radius, "CheckTriggerRadius", 3, [this](uint8_t*, recomp_context* ctx) {
            EXPECT_EQ(kit::arg_u32(ctx, 1), player_ + game::mem::actor::position);
            return in_reach_.count(kit::arg_u32(ctx, 0)) ? 1u : 0u;
        });
        rec().at(at::load_resource, "LoadBundleResource", 1, [this](uint8_t*, recomp_context*) { return fallback_; });
        rec().at(at::free_resource, "FreeBundleResource", 1);
        kit::w16(kConditions, 0xFFFF);
        // The fallback item: its map record 8 bytes in, with a plain object and then a marker.
        fallback_ = kit::alloc(0x60);
        const uint32_t objects = kit::alloc(game::mem::map_object::size * 3);
        kit::w16(fallback_ + 8 + game::mem::section_record::object_count, 3);
        kit::w32(fallback_ + 8 + game::mem::section_record::objects, objects);
        kit::w16(objects + game::mem::map_object::kind, 4);
        fallback_marker_ = objects + game::mem::map_object::size;
        marker_at(fallback_marker_, 77, {7, 8, 9, 10, 11});
        marker_at(objects + 2 * game::mem::map_object::size, 78, {1, 1, 1, 1, 1});
    }
    // A marker with its condition id and location (+0x28, +0x2A, +0x2C, +0x2E, +0x30).
    static void marker_at(uint32_t o, uint16_t condition, std::array<int16_t, 5> location) {
        kit::w16(o + game::mem::map_object::kind, game::mem::map_object::kind_trigger);
        kit::w16(o + game::mem::map_object::condition, condition);
        for (uint32_t k = 0; k < 5; k++) kit::w16(o + game::mem::map_object_trigger::target + 2 * k, static_cast<uint16_t>(location[k]));
    }
    // Writes from the start of the list and ends it with 0xFFFF, which also cuts off ids left by a
    // longer earlier list: enable({11}) leaves 11, 0xFFFF.
    static void enable(std::initializer_list<uint16_t> conditions) {
        uint32_t p = kConditions;
        for (uint16_t c : conditions) kit::w16(p, c), p += 2;
        kit::w16(p, 0xFFFF);
    }
    // StoreWalkState's arguments for a marker's location.
    static std::vector<uint32_t> stored(std::array<int16_t, 5> l) {
        // The first and last fields are passed zero-extended and the three between them
        // sign-extended, with the last moved to second place: {40, -2, 300, -32768, -5536} gives
        // 40, 60000, 0xFFFFFFFE, 300, 0xFFFF8000, 0x7FFF.
        const auto w = [](int16_t v) { return static_cast<uint32_t>(static_cast<int32_t>(v)); };
        return {static_cast<uint16_t>(l[0]), static_cast<uint16_t>(l[4]), w(l[1]), w(l[2]), w(l[3]), 0x7FFF};
    }
    // The flag calls, in order.
    std::vector<std::vector<uint32_t>> flags() const {
        std::vector<std::vector<uint32_t>> out;
        for (const auto& c : rec_->calls_of("SetGameFlag")) out.push_back(c.args);
        return out;
    }
    const std::vector<std::vector<uint32_t>> kFlagAround{{4240, 1}, {4240, 0}};

    uint32_t party_ = 0x80E40000, stays_ = 0, fallback_ = 0, fallback_marker_ = 0;
    std::set<uint32_t> in_reach_;
};

// An answer of 1 gives action 2 and no flag calls; 0 gives action 3 and the same flag pair that
// RelocateParty makes.
TEST_F(RelocationTest, CheckOutcome) {
    stays_ = 1;
    kit::call(game::CheckPartyRelocation);
    EXPECT_EQ(rec().calls_of("PartyCheck").at(0).args, std::vector<uint32_t>{party_});
    EXPECT_EQ(kit::r8(game::mem::field_action), 2u);
    EXPECT_TRUE(flags().empty());

    stays_ = 0;
    rec().clear();
    kit::call(game::CheckPartyRelocation);
    EXPECT_EQ(kit::r8(game::mem::field_action), 3u);
    EXPECT_EQ(flags(), kFlagAround);
}

// Objects 0 to 2 each fail for a different reason and object 4 would pass as well, so only
// stopping at the first match stores object 3's location.
TEST_F(RelocationTest, TheFirstEnabledMarkerInReachWins) {
    put_object(0, {}, 4);                                   // not a marker
    marker_at(put_object(1, {}, 9), 10, {1, 2, 3, 4, 5});  // condition off
    marker_at(put_object(2, {}, 9), 11, {1, 2, 3, 4, 5});  // out of reach
    marker_at(put_object(3, {}, 9), 12, {40, -2, 300, -32768, 60000 - 65536});
    marker_at(put_object(4, {}, 9), 13, {9, 9, 9, 9, 9});
    enable({11, 12, 13});
    // Object 1 is in reach, so its condition alone rules it out; object 2 is enabled, so it fails
    // on reach alone.
    in_reach_ = {object(1), object(3), object(4)};
    kit::call(game::RelocateParty);
    ASSERT_EQ(rec().calls_of("StoreWalkState").size(), 1u);
    EXPECT_EQ(rec().calls_of("StoreWalkState")[0].args, stored({40, -2, 300, -32768, 60000 - 65536}));
    EXPECT_TRUE(rec().calls_of("LoadBundleResource").empty());
    EXPECT_EQ(flags(), kFlagAround);
    // The flag arguments alone do not show when the flag is cleared; this places the clearing
    // after the store.
    EXPECT_EQ(rec().names().back(), "SetGameFlag");
    // Object 2 was asked about its reach, object 4 never.
    std::vector<uint32_t> asked;
    for (const auto& c : rec().calls_of("CheckTriggerRadius")) asked.push_back(c.args[0]);
    // Object 1 is a marker but was not asked about, which fixes the order: the condition is tested
    // before the reach.
    EXPECT_EQ(asked, (std::vector<uint32_t>{object(2), object(3)}));
}

// in_reach_ stays empty, so no map marker can qualify and each case goes on to resource 6236. The
// last case shows that finding no marker there stores nothing, yet the resource is still freed and
// the flag cleared.
TEST_F(RelocationTest, FallbackMarker) {
    struct Case {
        const char* what;
        bool map_markers;  // markers that fail
        bool fallback_has_marker;
    };
    const Case cases[] = {
        {"markers all fail", true, true},
        {"no objects", false, true},
        {"fallback without a marker", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rec().clear();
        kit::w16(map_ + game::mem::section_record::object_count, 0);
        if (c.map_markers) {
            marker_at(put_object(0, {}, 9), 10, {1, 2, 3, 4, 5});  // condition off
            marker_at(put_object(1, {}, 9), 11, {1, 2, 3, 4, 5});  // out of reach
        }
        enable({11});
        // Both markers have to change kind, or the second would be found once the first no longer
        // counts. The cases share one fallback item, so the kinds are written again each time.
        kit::w16(fallback_marker_ + game::mem::map_object::kind, c.fallback_has_marker ? game::mem::map_object::kind_trigger : 4);
        kit::w16(fallback_marker_ + game::mem::map_object::size + game::mem::map_object::kind, c.fallback_has_marker ? game::mem::map_object::kind_trigger : 5);
        kit::call(game::RelocateParty);
        EXPECT_EQ(rec().calls_of("LoadBundleResource").at(0).args, std::vector<uint32_t>{6236});
        EXPECT_EQ(rec().calls_of("FreeBundleResource").at(0).args, std::vector<uint32_t>{fallback_});
        const auto stores = rec().calls_of("StoreWalkState");
        if (c.fallback_has_marker) {
            ASSERT_EQ(stores.size(), 1u);
            // Conditions 77 and 78 are not enabled and nothing is in reach, so the fallback marker
            // is taken without either test.
            EXPECT_EQ(stores[0].args, stored({7, 8, 9, 10, 11}));
        } else {
            EXPECT_TRUE(stores.empty());
        }
        EXPECT_EQ(flags(), kFlagAround);
        EXPECT_EQ(rec().names().back(), "SetGameFlag");
    }
}

// The list ends at the first 0xFFFFFFFF: later words do not count, and asking for the end mark
// itself answers 0. Zero is an ordinary id, so {0, 0xFFFFFFFF, 5} contains 0 but not 5.
TEST_F(RelocationTest, IdList) {
    const uint32_t list = game::mem::interaction_id_list;
    const std::vector<uint32_t> ids{5, 0x12345678, 0, 0xFFFFFFFF};
    struct Case {
        std::vector<uint32_t> words;
        std::vector<uint32_t> in;  // answers 1
    };
    const Case cases[] = {
        {{5, 0x12345678, 0xFFFFFFFF}, {5, 0x12345678}},
        {{0, 0xFFFFFFFF, 5}, {0}},
        {{0xFFFFFFFF, 5, 0}, {}},
    };
    for (const Case& c : cases)
        for (uint32_t id : ids) {
            for (std::size_t k = 0; k < c.words.size(); k++) kit::w32(list + 4 * static_cast<uint32_t>(k), c.words[k]);
            const bool want = std::find(c.in.begin(), c.in.end(), id) != c.in.end();
            EXPECT_EQ(kit::call(game::IsIdInList, id).u32(), want ? 1u : 0u) << std::hex << c.words[0] << " " << id;
        }
}

}  // namespace
}  // namespace interactiontest
