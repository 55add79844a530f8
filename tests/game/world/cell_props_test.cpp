// The prop pass: each prop handled once a frame whatever cells list it, the see-through fade
// on the sight line, flag 4 near the camera, two levels cross-faded in their overlap band, the
// translucent list that never grows past its 32 entries, a model the heap refused made on a
// later frame, the chart marker's level, and nothing let go while streaming is held.
#include "world_draw_fixture.h"
#include "memory/memory.h"

namespace drawtest {
namespace {

class CellPropsTest : public DrawTest {
protected:
    void SetUp() override {
        DrawTest::SetUp();
        record_ = make_record(1, 2);
    }
    uint32_t one_level(std::array<float, 3> at, float radius = 40.0f, uint16_t flags = 0) {
        return put_prop(record_, 0, at, radius, {{40.0f, static_cast<uint32_t>(companion_model_)}}, flags);
    }
    uint32_t record_ = 0;
};

TEST_F(CellPropsTest, APropInTwoDrawnCellsIsDrawnOnceAFrame) {
    const uint32_t p = one_level({0, 0, 5});
    EXPECT_EQ(draw_props(record_, 0), kCursor + 8);
    EXPECT_EQ(draw_props(record_, 1), kCursor);  // the second cell lists it too
    EXPECT_EQ(count_of("DrawModelInstance"), 1u);
    EXPECT_EQ(kit::r32(p + game::mem::map_object::ready), 10u);
    kit::w32(game::mem::frame_counter, 11);
    EXPECT_EQ(draw_props(record_, 1), kCursor + 8);
    EXPECT_EQ(count_of("DrawModelInstance"), 2u);
}

TEST_F(CellPropsTest, APropOnTheSightLineIsSeenThrough) {
    // Between the eye (z = -10) and the aim (z = 0) on the line: lateral distance 0.
    const uint32_t p = one_level({0, 0, -5});
    EXPECT_EQ(draw_props(record_), kCursor);  // translucent: kept for the list
    ASSERT_EQ(kit::r16(game::mem::drawing_deferred_count), 1u);
    const uint32_t model = level_instance(p, 0);
    EXPECT_EQ(kit::r32(game::mem::drawing_deferred), model);
    EXPECT_EQ(alpha_of(model), 96u);
    // At (1, -5): 5.0990 from the eye, so the line's point is (0, -4.9010), lateral 1.0049 and
    // 4.9010 from the aim: 96 + (u32)(100 x 1.0049 / (0.5 x 4.9010)) = 96 + 41.
    kit::w16(game::mem::drawing_deferred_count, 0);
    kit::w32(game::mem::frame_counter, 11);
    objtest::put<3>(p, {1.0f, 0.0f, -5.0f});
    draw_props(record_);
    EXPECT_EQ(alpha_of(model), 137u);
}

TEST_F(CellPropsTest, FlagFourKeepsANearPropBehindTheCamera) {
    struct Case {
        uint16_t flags;
        float radius;
        bool drawn;
    } const cases[] = {
        {game::mem::map_object_model::near_exempt, 40.0f, true},   // 15 <= 0.5 x 40: no cone test
        {0, 40.0f, false},                  // behind the eye: outside the cone
        {game::mem::map_object_model::near_exempt, 25.0f, false},  // 15 > 0.5 x 25: the cone test runs
    };
    uint32_t frame = 10;
    for (const Case& c : cases) {
        rec_->clear();
        kit::w32(game::mem::frame_counter, ++frame);
        const uint32_t p = one_level({0, 0, -15}, c.radius, c.flags);
        draw_props(record_);
        EXPECT_EQ(count_of("DrawModelInstance"), c.drawn ? 1u : 0u) << c.flags << " " << c.radius;
        if (c.drawn) { EXPECT_EQ(alpha_of(level_instance(p, 0)), 255u); }
        EXPECT_EQ(kit::r16(game::mem::drawing_deferred_count), 0u);
    }
}

TEST_F(CellPropsTest, InTheOverlapBandTwoLevelsCrossFade) {
    // Levels to 10 and to 30, overlap 2: at 8.5 level 1 fades in over [8, 10] and level 0
    // fades out over [8, 10]: (8.5 - 8) x 127.5 = 63 and (10 - 8.5) x 127.5 = 191.
    const uint32_t p = put_prop(record_, 0, {0, 0, 8.5f}, 50.0f,
                                {{10.0f, static_cast<uint32_t>(companion_model_)}, {30.0f, static_cast<uint32_t>(companion_model_)}});
    draw_props(record_);
    ASSERT_EQ(kit::r16(game::mem::drawing_deferred_count), 2u);
    EXPECT_EQ(kit::r32(game::mem::drawing_deferred), level_instance(p, 1));  // the farther level first
    EXPECT_EQ(kit::r32(game::mem::drawing_deferred + 8), level_instance(p, 0));
    EXPECT_EQ(alpha_of(level_instance(p, 1)), 63u);
    EXPECT_EQ(alpha_of(level_instance(p, 0)), 191u);
    // Out of the band, one level at full alpha and the other given back.
    kit::w16(game::mem::drawing_deferred_count, 0);
    kit::w32(game::mem::frame_counter, 11);
    objtest::put<3>(p, {0, 0, 5});
    draw_props(record_);
    EXPECT_EQ(kit::r16(game::mem::drawing_deferred_count), 0u);
    EXPECT_EQ(level_instance(p, 1), 0u);  // queued for freeing, the word cleared
    EXPECT_EQ(drawn("DrawModelInstance").back(), level_instance(p, 0));
}

TEST_F(CellPropsTest, TheTranslucentListStopsAtItsThirtySecondEntry) {
    // The leader's trail lies right after the list's 32 entries.
    kit::w32(game::mem::actor_trail_newer, 0xA5A5A5A5);
    struct Case {
        uint16_t count_before;
        bool deferred;
    } const cases[] = {{31, true}, {32, false}};
    uint32_t frame = 10;
    for (const Case& c : cases) {
        rec_->clear();
        kit::w32(game::mem::frame_counter, ++frame);
        kit::w16(game::mem::drawing_deferred_count, c.count_before);
        const uint32_t p = one_level({0, 0, 5}, 40.0f, game::mem::map_object_model::always_deferred);
        draw_props(record_);
        EXPECT_EQ(kit::r16(game::mem::drawing_deferred_count), c.deferred ? 32u : 32u);
        EXPECT_EQ(count_of("DrawModelInstance"), c.deferred ? 0u : 1u) << c.count_before;
        if (c.deferred) { EXPECT_EQ(kit::r32(game::mem::drawing_deferred + 8 * 31), level_instance(p, 0)); }
    }
    EXPECT_EQ(kit::r32(game::mem::actor_trail_newer), 0xA5A5A5A5u);
}

TEST_F(CellPropsTest, AModelTheHeapRefusedIsMadeOnALaterFrame) {
    const uint32_t p = one_level({0, 0, 5});
    kit::w32(game::mem::section_grid_free_minima + 4, 0x7FFFFFFF);  // load kind 1 never fits
    kit::w32(game::mem::section_grid_block_minima + 4, 0x7FFFFFFF);
    EXPECT_EQ(draw_props(record_), kCursor);
    EXPECT_EQ(level_instance(p, 0), 0u);
    EXPECT_EQ(count_of("DrawModelInstance"), 0u);
    kit::w32(game::mem::section_grid_free_minima + 4, 0);
    kit::w32(game::mem::section_grid_block_minima + 4, 0);
    kit::w32(game::mem::frame_counter, 11);
    EXPECT_EQ(draw_props(record_), kCursor + 8);
    EXPECT_NE(level_instance(p, 0), 0u);
}

// An animated prop asks the heap for an animated model's room (load kind 0).
TEST_F(CellPropsTest, AnAnimatedModelTheHeapRefusedIsMadeOnALaterFrame) {
    const uint32_t p = put_prop(record_, 0, {0, 0, 5}, 40.0f, {{40.0f, static_cast<uint32_t>(asset_)}}, game::mem::map_object_model::animated);
    kit::w32(game::mem::section_grid_free_minima, 0x7FFFFFFF);  // load kind 0 never fits
    kit::w32(game::mem::section_grid_block_minima, 0x7FFFFFFF);
    EXPECT_EQ(draw_props(record_), kCursor);
    EXPECT_EQ(level_instance(p, 0), 0u);
    kit::w32(game::mem::section_grid_free_minima, 0);
    kit::w32(game::mem::section_grid_block_minima, 0);
    kit::w32(game::mem::frame_counter, 11);
    EXPECT_EQ(draw_props(record_), kCursor + 8);
    EXPECT_NE(level_instance(p, 0), 0u);
}

TEST_F(CellPropsTest, TheChartMarkerLevelTakesTheMarkerOffTheMap) {
    kit::w8(game::mem::map_object_map_byte, 3);
    kit::w8(game::mem::map_object_section_x_byte, 4);
    kit::w8(game::mem::map_object_section_z_byte, 5);
    const uint32_t p = put_prop(record_, 0, {0, 0, 3}, 50.0f,
                                {{10.0f, static_cast<uint32_t>(companion_model_)}, {30.0f, dr::chart_asset}});
    draw_props(record_);
    EXPECT_EQ(kit::r16(p + game::mem::map_object::flags) & game::mem::map_object::enabled, 0u);
    ASSERT_EQ(count_of("ChartObjectAt"), 1u);
    EXPECT_EQ(rec_->calls_of("ChartObjectAt")[0].args, (std::vector<uint32_t>{0, 3, 4, 5, 17, 0, 16}));
    // Another level-1 model marks nothing.
    rec_->clear();
    kit::w32(game::mem::frame_counter, 11);
    const uint32_t q = put_prop(record_, 0, {0, 0, 3}, 50.0f,
                                {{10.0f, static_cast<uint32_t>(companion_model_)}, {30.0f, 14155}});
    draw_props(record_);
    EXPECT_EQ(kit::r16(q + game::mem::map_object::flags) & game::mem::map_object::enabled, game::mem::map_object::enabled);
    EXPECT_EQ(count_of("ChartObjectAt"), 0u);
}

TEST_F(CellPropsTest, NothingIsLetGoWhileStreamingIsHeld) {
    for (uint16_t hold : {1, 0}) {
        kit::w16(game::mem::streaming_hold, hold);
        const uint32_t p = one_level({0, 0, 45});  // beyond its radius of 40
        const uint32_t slot = p + game::mem::map_object_model::levels + game::mem::map_object_level::instance;
        kit::w32(slot, 0x80456000);
        kit::w32(game::mem::frame_counter, 21u - hold);
        draw_props(record_);
        const auto f = freed();
        if (hold != 0) {
            EXPECT_TRUE(f.empty());
            EXPECT_EQ(kit::r32(slot), 0x80456000u);
        } else {
            ASSERT_EQ(f.size(), 1u);
            EXPECT_EQ(f[0], (std::pair<uint32_t, uint16_t>{0x80456000, 1}));
            EXPECT_EQ(kit::r32(slot), 0u);
        }
    }
}

TEST_F(CellPropsTest, AnAnimatedPropIsLitAsAMapModelAndGoesAsAnAnimatedModel) {
    kit::wf32(game::mem::ticks, 2.0f);
    const uint32_t p = put_prop(record_, 0, {0, 0, 5}, 40.0f, {{40.0f, static_cast<uint32_t>(asset_)}}, game::mem::map_object_model::animated);
    EXPECT_EQ(draw_props(record_), kCursor + 8);
    const uint32_t model = level_instance(p, 0), inst = kit::r32(model + 0x08);
    ASSERT_NE(model, 0u);
    EXPECT_EQ(drawn("DrawModelInstanceAt"), (std::vector<uint32_t>{model}));
    EXPECT_EQ(rec_->calls_of("MapRecordLoad").at(0).args, (std::vector<uint32_t>{game::mem::entry_map_lights, inst, p, 2}));
    EXPECT_EQ(rec_->calls_of("PropLights").at(0).args, (std::vector<uint32_t>{inst, record_, p, 2}));
    EXPECT_EQ(kit::rs32(inst + game::mem::model_instance::light_limit), 2);  // its own light set, two lights
    EXPECT_EQ(alpha_of(inst), 255u);
    // Out of its radius it goes to the free queue as an animated model (kind 0).
    kit::w32(game::mem::frame_counter, 11);
    objtest::put<3>(p, {0, 0, 45});
    draw_props(record_);
    EXPECT_EQ(freed(), (std::vector<std::pair<uint32_t, uint16_t>>{{model, 0}}));
}

TEST_F(CellPropsTest, TheListIsDrawnAfterTheWorldAndEmptied) {
    kit::w16(game::mem::drawing_deferred_count, 3);
    kit::w32(game::mem::drawing_deferred, 0x80456000);
    kit::w16(game::mem::drawing_deferred + 4, 0);
    kit::w32(game::mem::drawing_deferred + 8, 0);  // its model was not made this frame
    kit::w32(game::mem::drawing_deferred + 16, 0x80457000);
    kit::w16(game::mem::drawing_deferred + 20, dr::deferred_placed);
    kit::call(game::DrawDeferredProps, cursor_word_);
    EXPECT_EQ(kit::r32(cursor_word_), kCursor + 16);
    EXPECT_EQ(drawn("DrawModelInstance"), (std::vector<uint32_t>{0x80456000}));
    EXPECT_EQ(drawn("DrawModelInstanceAt"), (std::vector<uint32_t>{0x80457000}));
    EXPECT_EQ(kit::r16(game::mem::drawing_deferred_count), 0u);
}

}  // namespace
}  // namespace drawtest
