// Reference points by number and by name in a record planted in console memory, and the map
// point nearest to or farthest from a place across sections.
#include "libs/memory/memory.h"
#include "sections_fixture.h"
#include "memory/memory.h"

namespace sectiontest {
namespace {

// A SectionRecord in fixture memory with these objects (kind, number, name).
struct Planted {
    uint16_t kind, number;
    std::string name;
};
uint32_t plant_record(const std::vector<Planted>& objects, uint16_t count) {
    const uint32_t rec = kit::alloc(0x50);
    const uint32_t array = kit::alloc(game::mem::map_object::size * static_cast<uint32_t>(objects.size() + 1));
    for (std::size_t i = 0; i < objects.size(); i++) {
        const uint32_t o = array + game::mem::map_object::size * static_cast<uint32_t>(i);
        kit::w16(o + game::mem::map_object::kind, objects[i].kind);
        kit::w16(o + game::mem::map_object_ref_point::number, objects[i].number);
        kit::write_string(o + game::mem::map_object_ref_point::name, objects[i].name);
    }
    kit::w16(rec + game::mem::section_record::object_count, count);
    kit::w32(rec + game::mem::section_record::objects, array);
    return rec;
}
uint32_t object(uint32_t rec, uint32_t i) { return kit::r32(rec + game::mem::section_record::objects) + game::mem::map_object::size * i; }

class RefPointTest : public SectionsTest {};

TEST_F(RefPointTest, ByNumberTheFirstReferencePointWins) {
    const uint32_t rec = plant_record({{5, 7, ""}, {6, 3, ""}, {6, 7, ""}, {6, 7, ""}}, 4);
    struct Case {
        uint16_t number;
        int index;  // -1: none
    };
    for (const Case c : {Case{7, 2}, Case{3, 1}, Case{9, -1}, Case{0, -1}})
        EXPECT_EQ(kit::call(game::FindRefPoint, rec, c.number).u32(), c.index < 0 ? 0u : object(rec, c.index)) << c.number;
    // The same body at its second address.
    EXPECT_EQ(kit::call(0x8000B75Cu, rec, 7).u32(), object(rec, 2));
    // A count of 0 finds nothing, however the array reads.
    kit::w16(rec + game::mem::section_record::object_count, 0);
    EXPECT_EQ(kit::call(game::FindRefPoint, rec, 7).u32(), 0u);
    // Past the count nothing is looked at.
    kit::w16(rec + game::mem::section_record::object_count, 2);
    EXPECT_EQ(kit::call(game::FindRefPoint, rec, 7).u32(), 0u);
}

TEST_F(RefPointTest, ByNameTheWholeNameMustMatch) {
    const uint32_t rec = plant_record(
        {{6, 1, "gate"}, {5, 2, "tower"}, {6, 3, "tower"}, {6, 4, ""}, {6, 5, "towers"}, {6, 6, "tower"}, {6, 7, ""}}, 7);
    struct Case {
        std::string name;
        int index;
    };
    const Case cases[] = {{"tower", 2}, {"gate", 0}, {"", 3}, {"towers", 4}, {"towe", -1}, {"Gate", -1}, {"gates", -1}};
    for (const Case& c : cases) {
        const uint32_t name = kit::alloc_string(c.name);
        EXPECT_EQ(kit::call(game::FindRefPointByName, rec, name, 0).u32(), c.index < 0 ? 0u : object(rec, c.index))
            << "'" << c.name << "'";
    }
    // Asked to exist: a missing name stops the game.
    const uint32_t missing = kit::alloc_string("well");
    EXPECT_EQ(kit::crashed([&] { kit::call(game::FindRefPointByName, rec, missing, 1); }), 0x8000B7C8u);
    EXPECT_FALSE(kit::crashed([&] { kit::call(game::FindRefPointByName, rec, kit::alloc_string("gate"), 1); }));
}

class MapPointTest : public SectionsTest {
protected:
    void SetUp() override {
        SectionsTest::SetUp();
        kit::wf32(game::mem::entry_nearest_start, 1.0e6f);
        // Every ring record belongs to map 99 unless planted.
        for (uint32_t i = 0; i < en::point_count; i++) kit::w16(point(i) + game::mem::map_point::map, 99);
    }
    static uint32_t point(uint32_t i) { return game::mem::entry_points + game::mem::map_point::size * i; }
    static void plant(uint32_t i, float x, float y, float z, int16_t sx, int16_t sz, int16_t map) {
        objtest::put(point(i), std::array<float, 3>{x, y, z});
        kit::w16(point(i) + game::mem::map_point::x, static_cast<uint16_t>(sx));
        kit::w16(point(i) + game::mem::map_point::z, static_cast<uint16_t>(sz));
        kit::w16(point(i) + game::mem::map_point::map, static_cast<uint16_t>(map));
    }
    static uint32_t find(float x, float y, float z, int16_t sx, int16_t sz, int16_t map, uint16_t nearest) {
        const uint32_t pos = objtest::floats({x, y, z});
        return kit::call(game::FindMapPoint, pos, sx, sz, map, nearest).u32();
    }
};

TEST_F(MapPointTest, PlacesAreComparedAcrossSectionsAndTiesGoToTheLater) {
    plant(1, 50.0f, 0.0f, 50.0f, 5, 7, 3);   // (550, 0, 750)
    plant(4, 10.0f, 0.0f, 50.0f, 6, 7, 3);   // (610, 0, 750)
    plant(6, 90.0f, 0.0f, 50.0f, 5, 7, 3);   // (590, 0, 750)
    plant(9, 70.0f, 0.0f, 50.0f, 5, 7, 4);   // another map: never chosen
    plant(11, 30.0f, 0.0f, 50.0f, 6, 7, 3);  // (630, 0, 750)
    // From (600, 0, 750): 50, 10, 10, 30 away on map 3.
    EXPECT_EQ(find(0.0f, 0.0f, 50.0f, 6, 7, 3, 1), point(6)) << "nearest: the later of two at 10";
    EXPECT_EQ(find(0.0f, 0.0f, 50.0f, 6, 7, 3, 0), point(1)) << "farthest";
    EXPECT_EQ(find(70.0f, 0.0f, 50.0f, 5, 7, 4, 1), point(9));
    EXPECT_EQ(find(70.0f, 0.0f, 50.0f, 5, 7, 7, 1), 0u) << "no point of the map";
    EXPECT_EQ(find(70.0f, 0.0f, 50.0f, 5, 7, 7, 0), 0u);
    // Farthest ties go to the later too; a point as far as the start distance is still taken.
    plant(13, 50.0f, 0.0f, 50.0f, 7, 7, 3);  // (750, 0, 750): 150 from (600, 0, 750), as is point 1
    plant(1, 50.0f, 0.0f, 50.0f, 4, 7, 3);   // (450, 0, 750)
    EXPECT_EQ(find(0.0f, 0.0f, 50.0f, 6, 7, 3, 0), point(13));
    kit::wf32(game::mem::entry_nearest_start, 10.0f);
    EXPECT_EQ(find(0.0f, 0.0f, 50.0f, 6, 7, 3, 1), point(6));
    kit::wf32(game::mem::entry_nearest_start, 9.5f);
    EXPECT_EQ(find(0.0f, 0.0f, 50.0f, 6, 7, 3, 1), 0u) << "nothing nearer than the start distance";
    // Height counts.
    plant(6, 90.0f, 20.0f, 50.0f, 5, 7, 3);
    kit::wf32(game::mem::entry_nearest_start, 1.0e6f);
    EXPECT_EQ(find(0.0f, 0.0f, 50.0f, 6, 7, 3, 1), point(4));
}

}  // namespace
}  // namespace sectiontest
