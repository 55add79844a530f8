// The section ring: a segment against a rectangle's side and the view fan against a section,
// the projection planes by mode, the centre's ground before or after the neighbours, a
// neighbour's always-draw bit, the cell faced by a neighbour's grid code, releasing unseen
// neighbours only under memory pressure, and the fade-in; then the model fog's set-up.
#include "world_draw_fixture.h"
#include "world/hooks.h"
#include "memory/memory.h"

namespace drawtest {
namespace {

// Plants the grid's slots, the eye and the heap's answer, lets the game draw the ring once, and
// judges it by what came out: recorded draws and loads, the free queue and changed slot fields.
// SetUp leaves a ring whose only model is the centre's ground; a test fills the neighbour it is
// about before it calls ring(). The heap double and the hooks capture nothing, so what they share
// with the tests goes through globals. The two geometry tests and the fog tests call the game's
// function directly instead.
constexpr float kW = 16.0f;
uint32_t g_free = 0;  // what the heap answers as free

// In a slot's (r, c), r runs along x and c along z: (1, 1) is the centre, (1, 2) lies ahead at
// greater z and (0, 1) to the west. From the eye at z 4 a view 20 long reaches z 24, past the
// centre's edge at 16 and into (1, 2).
class SectionRingTest : public DrawTest {
protected:
    void SetUp() override {
        DrawTest::SetUp();
        kit::wf32(game::mem::drawing_view_length, 20.0f);
        kit::wf32(game::mem::drawing_rect_margin, 0.0f);
        kit::wf32(game::mem::drawing_half_angle, 30.0f);
        // The eight neighbours in the order of the grid's codes: 00 01 02 10 12 20 21 22.
        const int16_t table[8][2] = {{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 2}, {2, 0}, {2, 1}, {2, 2}};
        for (uint32_t i = 0; i < 8; i++) {
            // An entry's place in this table is also its bit in the centre record's shown mask:
            // (1, 0) is entry 3 and so bit 3.
            kit::w16(game::mem::drawing_ring_neighbours + 4 * i, static_cast<uint16_t>(table[i][0]));
            kit::w16(game::mem::drawing_ring_neighbours + 4 * i + 2, static_cast<uint16_t>(table[i][1]));
        }
        for (uint32_t r = 0; r < 3; r++)
            for (uint32_t c = 0; c < 3; c++) {
                const uint32_t slot = game::mem::section_grid_slots + 96 * r + 32 * c;
                for (uint32_t k = 0; k < 32; k += 4) kit::w32(slot + k, 0);
                kit::w8(slot + game::mem::map_section_slot::code, static_cast<uint8_t>(r << 4 | c));
                kit::w8(slot + game::mem::map_section_slot::fade, 255);
            }
        centre_ = kit::call(game::CreateModelInstance, ground_model_).u32();
        kit::w32(game::mem::section_grid_centre_slot + game::mem::map_section_slot::ground, centre_);
        centre_record_ = kit::alloc(0x50, 8);
        kit::w32(game::mem::current_map, centre_record_);
        kit::w8(game::mem::game_mode, 1);
        eye({8, 5, 4}, {8, 0, 12});  // looking along +z from inside the centre
        objtest::put<3>(view_, {8, 0, 12});
        // Far above the 0x18000 below which unseen neighbours are released, so they stay in place
        // unless a test lowers it. The double reads the global at each call, which lets a test
        // change it after SetUp.
        g_free = 0x100000;
        doubles_.replace(game::HeapGetFree, [](uint8_t*, recomp_context* ctx) { ctx->gpr[reg::v0] = g_free; });
    }
    static uint32_t slot(uint32_t r, uint32_t c) { return game::mem::section_grid_slots + 96 * r + 32 * c; }
    void ring(int16_t ticks = 1) { kit::call(game::DrawSectionRing, cursor_word_, view_, ticks); }
    float camera_field(uint32_t field) const {
        const uint32_t camera = kit::r32(kit::r32(centre_ + game::mem::model_instance::asset) + game::mem::model_asset::camera);
        return kit::rf32(camera + field);
    }
    uint32_t centre_ = 0, centre_record_ = 0;
};

TEST_F(SectionRingTest, ASegmentCrossesASideOnlyBetweenItsEnds) {
    // The segment runs between p and q, the side between the other two points. With swapped 0 the
    // side has a constant z and the crossing's x must lie between its ends; with 1 it has a
    // constant x and the roles are exchanged. The last case crosses x 0 at z 12, beyond the end at
    // 10.
    struct Case {
        std::array<float, 2> p, q, from, to;
        uint16_t swapped;
        uint32_t crosses;
    } const cases[] = {
        {{5, -1}, {5, 1}, {0, 0}, {10, 0}, 0, 1},
        {{5, 1}, {5, 2}, {0, 0}, {10, 0}, 0, 0},     // both ends on one side
        {{-5, -1}, {-5, 1}, {0, 0}, {10, 0}, 0, 0},  // crossing outside the side
        {{0, -1}, {0, 1}, {0, 0}, {10, 0}, 0, 1},    // at the side's end: inclusive
        {{2, -1}, {8, 3}, {0, 0}, {3.5f, 0}, 0, 1},  // crossing at 2 - (2 - 8) x 1 / 4 = 3.5
        {{2, -1}, {8, 3}, {0, 0}, {3.4f, 0}, 0, 0},
        {{-1, 5}, {1, 5}, {0, 0}, {0, 10}, 1, 1},    // a side of constant x
        {{-1, 12}, {1, 12}, {0, 0}, {0, 10}, 1, 0},
    };
    for (const Case& c : cases) {
        const uint32_t got = kit::call(game::SegmentCrossesSide, objtest::floats<2>(c.p), objtest::floats<2>(c.q),
                                       objtest::floats<2>(c.from), objtest::floats<2>(c.to), c.swapped)
                                 .u32();
        EXPECT_EQ(got, c.crosses) << c.p[0] << "," << c.p[1] << " - " << c.q[0] << "," << c.q[1];
    }
}

TEST_F(SectionRingTest, TheViewFanDecidesWhichSectionsAreOutOfView) {
    // Eye (8, 8) looking along +z, fan 10 long, 30 degrees either side: its corners (8, 18),
    // (3, 16.66) and (13, 16.66).
    eye({8, 5, 8}, {8, 0, 20});
    // A section counts as in view when a line of the fan crosses one of its sides. The tip at z 18
    // passes z 16 into (1, 2), while the corners at x 13 and x 3 stop short of 16 and 0 and leave
    // (2, 1) and (0, 2) out.
    struct Case {
        int16_t r, c;
        float length;
        uint32_t out;
    } const cases[] = {
        {1, 2, 10.0f, 0},  // ahead
        {1, 0, 10.0f, 1},  // behind
        {2, 1, 10.0f, 1},  // beside, not reached
        {0, 2, 10.0f, 1},
        {1, 1, 2.0f, 1},   // the whole fan inside the section: no line crosses a side
    };
    for (const Case& c : cases) {
        kit::wf32(game::mem::drawing_view_length, c.length);
        EXPECT_EQ(kit::call(game::IsSectionOutOfView, c.r, c.c).u32(), c.out) << c.r << c.c;
    }
    // The hook widens the half-angle to 80 degrees: (17.85, 9.74) now reaches x = 16.
    kit::wf32(game::mem::drawing_view_length, 10.0f);
    // The hook delivers its angle in float register 20 and does not touch the half-angle word in
    // memory, which stays at 30.
    game::hooks::set(game::hooks::world::morva_view_cone_b, [](uint8_t*, recomp_context* ctx) { recomp::set_fpr_float(ctx, 20, 80.0f); });
    EXPECT_EQ(kit::call(game::IsSectionOutOfView, 2, 1).u32(), 0u);
}

int g_far_calls = 0;

TEST_F(SectionRingTest, DialogueHasItsOwnPlanesWithoutTheFarHook) {
    struct Case {
        uint8_t mode;
        bool hooked;
        float near, far;
        int calls;
    } const cases[] = {
        {12, true, 0.1f, 125.0f, 0},
        {1, false, 1.0f, 180.0f, 0},  // the game's own hook answers the distance given
        {1, true, 1.0f, 300.0f, 1},
    };
    for (const Case& c : cases) {
        // Comes first in each case, or the hook of one case would still answer in the next. In
        // mode 12 the hook is set and yet must not be called: the far plane is 125, not the hook's
        // 300.
        game::hooks::reset();
        if (c.hooked) {
            game::hooks::set(game::hooks::world::morva_far_props, [](uint8_t*, recomp_context*, uint32_t) {
                g_far_calls++;
                return game::abi::float_bits(300.0f);
            });
        }
        g_far_calls = 0;
        kit::w8(game::mem::game_mode, c.mode);
        ring();
        EXPECT_EQ(camera_field(game::mem::model_camera::near), c.near) << int(c.mode);
        EXPECT_EQ(camera_field(game::mem::model_camera::far), c.far) << int(c.mode);
        EXPECT_EQ(g_far_calls, c.calls);
    }
    EXPECT_EQ(rec_->calls_of("EmitModelMatrix").at(0).args.at(1), centre_);
}

TEST_F(SectionRingTest, TheCentreIsDrawnAfterTheNeighboursOnlyWithTheEyeInside) {
    const uint32_t ahead = 0x80456000;
    kit::w32(slot(1, 2) + game::mem::map_section_slot::ground, kit::call(game::CreateModelInstance, companion_model_).u32());
    const uint32_t neighbour = kit::r32(slot(1, 2) + game::mem::map_section_slot::ground);
    (void)ahead;
    // Both edges, x 0 and x 16, count as inside; half a unit beyond either one puts the centre
    // first.
    struct Case {
        float eye_x;
        bool inside;
    } const cases[] = {{kW, true}, {0.0f, true}, {-0.5f, false}, {16.5f, false}};
    for (const Case& c : cases) {
        rec_->clear();
        // The point looked at moves with the eye, so the view still runs along +z and reaches the
        // neighbour in each case; only the order can differ.
        eye({c.eye_x, 5, 4}, {c.eye_x, 0, 12});
        ring();
        const auto d = drawn("DrawModelInstance");
        ASSERT_EQ(d.size(), 2u) << c.eye_x;
        EXPECT_EQ(d, c.inside ? (std::vector<uint32_t>{neighbour, centre_}) : (std::vector<uint32_t>{centre_, neighbour}))
            << c.eye_x;
    }
}

TEST_F(SectionRingTest, AnAlwaysDrawnNeighbourIsDrawnAndStreamed) {
    // Behind the camera (1, 0): out of view unless its bit (3) is set.
    const uint32_t behind = slot(1, 0);
    kit::w32(behind + game::mem::map_section_slot::ground, kit::call(game::CreateModelInstance, companion_model_).u32());
    kit::w32(behind + game::mem::map_section_slot::second_id, 77);
    // Mask 0 has to leave the ground model in the slot for the second pass. It does because memory
    // is plentiful: the unseen neighbour is skipped, not released.
    for (uint8_t mask : {0, 1 << 3}) {
        rec_->clear();
        kit::w8(centre_record_ + game::mem::section_record::shown, mask);
        ring();
        const auto d = drawn("DrawModelInstance");
        const bool drawn_it = std::find(d.begin(), d.end(), kit::r32(behind + game::mem::map_section_slot::ground)) != d.end();
        EXPECT_EQ(drawn_it, mask != 0);
        EXPECT_EQ(count_of("QueueAssetLoad"), mask != 0 ? 1u : 0u);
        if (mask != 0) {
            EXPECT_EQ(rec_->calls_of("QueueAssetLoad")[0].args,
                      (std::vector<uint32_t>{game::mem::load_queue, behind + game::mem::map_section_slot::second, 0, 77, 1, 0}));
            EXPECT_EQ(kit::r8(behind + game::mem::map_section_slot::state) & gr::second_unplaced, gr::second_unplaced);
        }
    }
    // While streaming is held, or new loads are stopped, it is drawn and nothing is queued.
    struct Stop {
        uint16_t hold, no_loads;
    };
    for (const Stop s : {Stop{1, 0}, Stop{0, 1}}) {
        rec_->clear();
        // Puts the slot back to wanting its second model, so that only the hold or the no-loads
        // word can explain the missing request.
        kit::w32(behind + game::mem::map_section_slot::second, 0);
        kit::w8(behind + game::mem::map_section_slot::state, 0);
        kit::w16(game::mem::streaming_hold, s.hold);
        kit::w16(game::mem::drawing_no_new_loads, s.no_loads);
        ring();
        const auto d = drawn("DrawModelInstance");
        EXPECT_NE(std::find(d.begin(), d.end(), kit::r32(behind + game::mem::map_section_slot::ground)), d.end()) << s.hold;
        EXPECT_EQ(count_of("QueueAssetLoad"), 0u) << s.hold;
    }
}

TEST_F(SectionRingTest, UnseenNeighboursGoOnlyUnderMemoryPressure) {
    const uint32_t behind = slot(1, 0);
    // The limit is strict: 0x17FFF bytes free releases, 0x18000 does not, and a streaming hold
    // prevents it even below the limit.
    struct Case {
        uint32_t free;
        uint16_t hold;
        bool released;
    } const cases[] = {{0x17FFF, 0, true}, {0x18000, 0, false}, {0x17FFF, 1, false}};
    for (const Case& c : cases) {
        // Emptied so that each case sees only its own releases. The two pointers are planted again
        // as well, because the first case gives them up.
        kit::w16(game::mem::far_cells_free_queue + game::mem::free_queue::count, 0);
        kit::w32(behind + game::mem::map_section_slot::ground, 0x80456000);
        kit::w32(behind + game::mem::map_section_slot::second, 0x80457000);
        g_free = c.free;
        kit::w16(game::mem::streaming_hold, c.hold);
        ring();
        const auto f = freed();
        if (c.released) {
            EXPECT_EQ(f, (std::vector<std::pair<uint32_t, uint16_t>>{{0x80456000, 1}, {0x80457000, 1}}));
        } else {
            EXPECT_TRUE(f.empty()) << c.free;
            EXPECT_EQ(kit::r32(behind + game::mem::map_section_slot::ground), 0x80456000u);
        }
    }
}

TEST_F(SectionRingTest, SeenNeighboursFadeInByTwoATick) {
    const uint32_t ahead = slot(1, 2);
    struct Case {
        uint8_t before;
        int16_t ticks;
        uint8_t after;
    } const cases[] = {{0, 1, 2}, {100, 3, 106}, {250, 2, 254}, {254, 1, 255}, {253, 6, 255}, {255, 2, 255}};
    // Twice the ticks is added and the sum stops at 255: 100 + 2 x 3 = 106, while 253 + 12 = 265
    // would come out as 9 in a byte if it were stored uncapped.
    for (const Case& c : cases) {
        kit::w8(ahead + game::mem::map_section_slot::fade, c.before);
        ring(c.ticks);
        EXPECT_EQ(kit::r8(ahead + game::mem::map_section_slot::fade), c.after) << int(c.before) << " " << c.ticks;
    }
}

TEST_F(SectionRingTest, ANeighbourFacesTheViewerWithTheCellItsCodeNames) {
    // West of the centre (0, 1): its last column (16 / 8 = 2, clamped to 1) and the viewer's
    // row, placed 16 to the west; with a code outside the eight, cell (0, 0) unshifted.
    eye({8, 5, 8}, {0, 0, 8});
    objtest::put<3>(view_, {8, 0, 8});
    const uint32_t record = make_record(2, 2);
    kit::wf32(record + game::mem::collision_grid::cell_x, 8.0f);
    // Cell 0 lists prop 0, cell 1 prop 1.
    for (uint32_t c = 0; c < 2; c++) {
        const uint32_t list = kit::alloc(4);
        kit::w16(list, static_cast<uint16_t>(c));
        kit::w32(kit::r32(record + game::mem::collision_grid::cells) + game::mem::collision_cell::size * c + game::mem::collision_cell::objects, list);
        kit::w16(kit::r32(record + game::mem::collision_grid::cells) + game::mem::collision_cell::size * c + game::mem::collision_cell::object_count, 1);
    }
    kit::wf32(record + game::mem::collision_grid::cell_x, 8.0f);
    kit::wf32(record + game::mem::collision_grid::cell_z, 16.0f);
    // Both props stand at the same place with the same model, so which one is made ready tells the
    // cell that was chosen.
    for (uint32_t i = 0; i < 2; i++) put_prop(record, i, {12, 0, 8}, 40.0f, {{40.0f, static_cast<uint32_t>(companion_model_)}},
                                            game::mem::map_object_model::near_exempt);
    const uint32_t west = slot(0, 1);
    // The slot points at the item, and the record starts record_offset bytes into it, hence the
    // subtraction.
    kit::w32(west + game::mem::map_section_slot::item, record - gr::record_offset);
    // Code 0x01 leads to column 1, row 0 (8 / 16), which is cell 1, and moves the prop to 12 - 16
    // = -4. 0x11 is the centre's own code and 0x33 no slot's; both fall back to cell 0 with the
    // prop at x 12.
    struct Case {
        uint8_t code;
        uint32_t prop;
        float x;  // where its model is placed
    } const cases[] = {{0x01, 1, 12.0f - kW}, {0x11, 0, 12.0f}, {0x33, 0, 12.0f}};
    uint32_t frame = 10;
    for (const Case& c : cases) {
        // A new frame number for each case lets the ready stamp tell this case's prop from one
        // stamped earlier; the last two cases both use prop 0.
        kit::w32(game::mem::frame_counter, ++frame);
        kit::w8(west + game::mem::map_section_slot::code, c.code);
        ring();
        const uint32_t model = level_instance(prop(record, c.prop), 0);
        ASSERT_NE(model, 0u) << int(c.code);
        EXPECT_EQ(kit::rf32(model + game::mem::model_instance::matrix + 48), c.x) << int(c.code);
        EXPECT_EQ(kit::r32(prop(record, c.prop) + game::mem::map_object::ready), frame) << int(c.code);
        EXPECT_NE(kit::r32(prop(record, 1 - c.prop) + game::mem::map_object::ready), frame) << int(c.code);
    }
}

class ModelFogTest : public DrawTest {};

TEST_F(ModelFogTest, TheFogRangeFollowsTheMapsAmount) {
    // The start is 996 less the map's amount, and the end stays at 1000. A switch of 1 leaves the
    // amount out: 10 still gives 996, while 10.5 with the switch at 0 gives the whole number 986.
    struct Case {
        float amount;
        uint32_t fog_switch;
        int32_t near;
    } const cases[] = {
        {0.0f, 0, 996}, {10.0f, 1, 996}, {10.5f, 0, 986}, {2000.0f, 0, 0},  // 996 - 2000 clamps to 0
    };
    const uint32_t model = kit::call(game::CreateModelInstance, companion_model_).u32();
    for (const Case& c : cases) {
        kit::wf32(game::mem::hud_daylight, c.amount);
        kit::w32(game::mem::scene_running, c.fog_switch);
        kit::call(game::SetupModelFog, model, 255, 0, 0);
        EXPECT_EQ(kit::rs32(model + game::mem::model_instance::fog_start), c.near) << c.amount;
        EXPECT_EQ(kit::rs32(model + game::mem::model_instance::fog_end), 1000);
    }
}

TEST_F(ModelFogTest, TheColourIsLitByTheSkyAndScaledByTheBrightness) {
    const uint32_t model = kit::call(game::CreateModelInstance, companion_model_).u32();
    for (uint32_t k = 0; k < 3; k++) kit::w8(game::mem::drawing_light_a + k, 100);
    for (uint32_t k = 0; k < 4; k++) kit::w8(game::mem::drawing_fog_colour + k, static_cast<uint8_t>(10 + k));
    kit::wf32(game::mem::fade_level, 0.5f);
    const uint32_t colour = kit::alloc(4);
    // The 7 must not show up in the model: its alpha comes from the second argument, 9 in the
    // loop, and is not scaled by the brightness.
    const uint8_t rgba[4] = {200, 100, 0, 7};
    kit::write_bytes(colour, rgba, 4);
    struct Case {
        uint32_t sky, colour;
        std::array<float, 3> rgb;
    } const cases[] = {
        {1, colour, {75, 50, 25}},    // (200+100)/2, (100+100)/2, (0+100)/2, halved
        {0, colour, {100, 50, 0}},    // the colour alone, halved
        {1, 0, {100, 100, 100}},      // the sky's light, not scaled
    };
    for (const Case& c : cases) {
        kit::call(game::SetupModelFog, model, 9, c.sky, c.colour);
        for (uint32_t k = 0; k < 3; k++)
            EXPECT_FLOAT_EQ(kit::rf32(model + game::mem::model_instance::colour + 4 * k) * 255.0f, c.rgb[k]) << c.sky << " " << k;
        EXPECT_FLOAT_EQ(kit::rf32(model + game::mem::model_instance::colour + 12) * 255.0f, 9.0f);
        // The mixing must not write back: the colour handed in is unchanged afterwards. The fog's
        // own four bytes reach the model as they are, neither lit nor halved.
        EXPECT_EQ(kit::read_bytes(colour, 4), std::vector<uint8_t>(rgba, rgba + 4));
        for (uint32_t k = 0; k < 4; k++) EXPECT_EQ(kit::r8(model + game::mem::model_instance::fog_colour + k), 10 + k);
    }
    // No sky light and no colour: the model keeps its colour.
    kit::call(game::ModelSetColour, model, 1, 2, 3, 4);
    kit::call(game::SetupModelFog, model, 9, 0, 0);
    EXPECT_FLOAT_EQ(kit::rf32(model + game::mem::model_instance::colour) * 255.0f, 1.0f);
}

}  // namespace
}  // namespace drawtest
