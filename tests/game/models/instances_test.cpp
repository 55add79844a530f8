// Model instances: creation over a private model, the stop on a failed load, the list of
// linked animation records and the one-time binding of their targets, the camera matrix
// commands, drawing with the anchor at the origin, preparing once per frame, the viewport.
#include "game/models/models_fixture.h"
#include "memory/memory.h"

namespace {

using namespace modeltest;

constexpr uint32_t kTag = game::mem::instance_tag;

bool all_zero(uint32_t a, uint32_t size) {
    for (uint32_t i = 0; i < size; i += 4)
        if (kit::r32(a + i) != 0) return false;
    return true;
}

TEST_F(ModelsTest, CreatedInstanceStartsZeroedWithItsDefaultsAndSlots) {
    // Slot bytes of the model's attachments, and the slot table they give.
    const struct {
        std::vector<uint8_t> slots;
        std::array<int32_t, 8> table;
    } cases[] = {
        {{0xFF, 9}, {-1, -1, -1, -1, -1, -1, -1, -1}},
        {{2, 5, 2, 0}, {3, -1, 0, -1, -1, 1, -1, -1}},
    };
    std::vector<int32_t> ids;
    for (const auto& c : cases) {
        ModelDesc desc;
        desc.nodes = {NodeDesc{}};
        for (uint8_t s : c.slots) desc.meshes.push_back(add_mesh({.slot = s}));
        ids.push_back(add_model(desc));
    }
    open();
    dirty_heap(0x2000, kTag, 0xCDCDCDCDu);
    for (std::size_t k = 0; k < 2; k++) {
        SCOPED_TRACE(k);
        const uint32_t inst = kit::call(game::CreateModelInstance, ids[k]).u32();
        const uint32_t model = kit::r32(inst);
        EXPECT_EQ(kit::rs32(model), -1) << "the instance has its own copy of the model";
        EXPECT_EQ(kit::r32(inst + 0x004), 0u);
        EXPECT_TRUE(all_zero(inst + 0x008, 0x80));
        EXPECT_TRUE(objtest::same_bits(objtest::get(inst + 0x088), objtest::identity()));
        EXPECT_TRUE(objtest::same_bits(objtest::get(inst + 0x0C8), objtest::identity()));
        EXPECT_TRUE(all_zero(inst + 0x108, 0xC0));
        for (uint32_t c = 0; c < 3; c++) EXPECT_EQ(kit::rf32(inst + 0x1C8 + 4 * c), 2.0f);
        for (uint32_t s = 0; s < 8; s++) EXPECT_EQ(kit::rs32(inst + 0x1D4 + 4 * s), cases[k].table[s]) << "slot " << s;
        EXPECT_EQ(kit::r32(inst + 0x1F4), 0u);
        EXPECT_EQ(kit::r16(inst + 0x1F8), 1u);
        EXPECT_EQ(kit::r8(inst + 0x1FA), 0u);
        EXPECT_EQ(kit::r8(inst + 0x1FB), 0u);
        for (uint32_t c = 0; c < 4; c++) EXPECT_EQ(kit::rf32(inst + 0x1FC + 4 * c), 0.75f);
        EXPECT_TRUE(all_zero(inst + 0x20C, 0xA0));
        EXPECT_EQ(kit::r8(inst + 0x2AC), 0u);
        EXPECT_EQ(kit::read_string(inst + 0x2AD), std::to_string(ids[k]));
        kit::call(game::func_8009605C, inst);
    }
    EXPECT_TRUE(all_returned());
}

TEST_F(ModelsTest, FailedModelLoadFreesTheInstanceAndStops) {
    open();
    const uint32_t before = in_use();
    doubles_.replace(game::LoadBundleItem, [](uint8_t*, recomp_context* ctx) { ctx->gpr[reg::v0] = 0; });
    const auto stop = kit::crashed([] { kit::call(game::CreateModelInstance, 4); });
    ASSERT_TRUE(stop.has_value());
    EXPECT_EQ(*stop, 0x80095EA0u);
    EXPECT_EQ(in_use(), before);
}

class LinkTest : public ModelsTest {
protected:
    // A model of three nodes, a camera item loaded shared (kind-0 and kind-3 targets) and a
    // loose kind-10 item (a type past the headers of kind-0 targets) whose word +0x58 holds a
    // record of 20-byte entries (a kind-2 target).
    void SetUp() override {
        ModelsTest::SetUp();
        camera_ = add_camera();
        loose_ = cart_.add(10, Bytes(0x60));
        ModelDesc desc;
        desc.nodes = {NodeDesc{}, NodeDesc{}, NodeDesc{}};
        model_ = add_model(desc);
        const Track t{9, 0, {{1, 1, {0.5f}}, {9, 0, {}}}};
        anim_ = add_animation({model_, 9,
                               {{camera_, 0, 0x8, 1, {t}},
                                {0, 1, 2, 1, {t}},
                                {loose_, 2, 2, 1, {t}},
                                {camera_, 3, 0x44, 1, {t}},
                                {loose_, 0, 0x8, 1, {t}},
                                {0, 7, 0x55, 1, {t}}}});
        open();
        camera_item_ = load_shared(camera_);
        loose_item_ = load_shared(loose_);
        entries_ = kit::alloc(0x100);
        const uint32_t holder = kit::alloc(0x44);
        kit::w32(holder + 0x40, entries_);
        kit::w32(loose_item_ + 0x58, holder);
        inst_ = kit::call(game::CreateModelInstance, model_).u32();
    }
    uint32_t record() { return load_shared(anim_); }
    static uint32_t channel(uint32_t rec, uint32_t c) { return kit::r32(rec + 0x14) + 24 * c; }
    static uint32_t target(uint32_t rec, uint32_t c) { return kit::r32(channel(rec, c) + 0x10); }
    static uint32_t reference(uint32_t rec, uint32_t c) { return kit::r32(kit::r32(channel(rec, c))); }

    int32_t camera_ = 0, loose_ = 0, model_ = 0, anim_ = 0;
    uint32_t camera_item_ = 0, loose_item_ = 0, entries_ = 0, inst_ = 0;
};

TEST_F(LinkTest, BindingResolvesEachTargetKindOnce) {
    const uint32_t rec = record();
    kit::call(game::BindModelAnimation, inst_, 0);  // no record: nothing
    kit::call(game::LinkModelInstance, inst_, rec);
    EXPECT_EQ(kit::r32(rec + 0x18) & 1, 1u);
    EXPECT_EQ(kit::r32(rec + 0x08), inst_);
    // Kind 0: data inside an item, after the header of the item's type (16 for kind 3).
    EXPECT_EQ(target(rec, 0), 0x8 + 16 + camera_item_);
    EXPECT_EQ(reference(rec, 0), camera_item_);
    // Kind 1: a node of this instance's model.
    const uint32_t node2 = node(kit::r32(inst_), 2);
    EXPECT_EQ(target(rec, 1), node2);
    EXPECT_EQ(reference(rec, 1), node2);
    // Kind 2: entry 2 of the table its item's record holds, past the entry's first word.
    EXPECT_EQ(target(rec, 2), entries_ + 2 * 20 + 4);
    EXPECT_EQ(reference(rec, 2), loose_item_);
    // Kind 3: the item only.
    EXPECT_EQ(target(rec, 3), 0x44u);
    EXPECT_EQ(reference(rec, 3), camera_item_);
    // A type of 7 or more keeps its offset; an unknown kind is left alone.
    EXPECT_EQ(target(rec, 4), 0x8u);
    EXPECT_EQ(reference(rec, 4), loose_item_);
    EXPECT_EQ(target(rec, 5), 0x55u);
    EXPECT_EQ(reference(rec, 5), 0u);

    // Unlinked and linked again: bound once, the node target stays a node address.
    kit::call(game::UnlinkModelInstance, rec);
    EXPECT_EQ(kit::r32(inst_ + 0x004), 0u);
    EXPECT_EQ(kit::r32(rec + 0x08), inst_) << "the owner stays";
    kit::call(game::LinkModelInstance, inst_, rec);
    EXPECT_EQ(target(rec, 1), node2);
    EXPECT_EQ(target(rec, 0), 0x8 + 16 + camera_item_);
}

// Records made from the same animation data share its target references: the first binding
// writes the items into them, and a later record must still find the same targets.
TEST_F(LinkTest, LaterRecordsOfTheSameDataBindToTheSameItems) {
    const uint32_t first = record(), second = record();
    ASSERT_EQ(kit::r32(first + 0x20), kit::r32(second + 0x20)) << "one data block";
    const uint32_t other = kit::call(game::CreateModelInstance, model_).u32();
    kit::call(game::LinkModelInstance, inst_, first);
    kit::call(game::LinkModelInstance, other, second);
    for (uint32_t c : {0u, 2u, 3u, 4u}) EXPECT_EQ(target(second, c), target(first, c)) << "channel " << c;
    EXPECT_EQ(target(second, 1), node(kit::r32(other), 2)) << "its own instance's node";
    EXPECT_EQ(kit::r32(second + 0x08), other);
}

TEST_F(LinkTest, RecordsJoinAfterTheNewestAndLeaveFromAnywhere) {
    const uint32_t a = record(), b = record(), c = record();
    auto newest = [&] { return kit::r32(inst_ + 0x004); };
    auto newer = [](uint32_t r) { return kit::r32(r + 0x0C); };
    auto older = [](uint32_t r) { return kit::r32(r + 0x10); };
    kit::call(game::LinkModelInstance, inst_, a);
    EXPECT_EQ(newest(), a);
    EXPECT_EQ(older(a), 0u);
    kit::call(game::LinkModelInstance, inst_, b);
    kit::call(game::LinkModelInstance, inst_, c);
    EXPECT_EQ(newest(), c);
    EXPECT_EQ(older(c), b);
    EXPECT_EQ(older(b), a);
    EXPECT_EQ(newer(a), b);
    EXPECT_EQ(newer(b), c);

    kit::call(game::UnlinkModelInstance, b);  // from the middle
    EXPECT_EQ(older(c), a);
    EXPECT_EQ(newer(a), c);
    EXPECT_EQ(newer(b), 0u);
    EXPECT_EQ(older(b), 0u);
    kit::call(game::UnlinkModelInstance, c);  // the newest
    EXPECT_EQ(newest(), a);
    EXPECT_EQ(newer(a), 0u);

    // A record that has no owner, and no record at all, change nothing.
    const uint32_t loose = record();
    kit::w32(loose + 0x0C, 0x1234);
    kit::call(game::UnlinkModelInstance, loose);
    kit::call(game::UnlinkModelInstance, 0);
    EXPECT_EQ(kit::r32(loose + 0x0C), 0x1234u);
    EXPECT_EQ(newest(), a);
}

TEST_F(ModelsTest, EmitModelMatrixLoadsTheCameraMatrixOfTheBufferParity) {
    ModelDesc with_camera, without;
    with_camera.nodes = without.nodes = {NodeDesc{}};
    with_camera.camera = add_camera();
    const int32_t ids[2] = {add_model(with_camera), add_model(without)};
    open();
    const uint32_t inst = kit::call(game::CreateModelInstance, ids[0]).u32();
    const uint32_t cam = kit::r32(kit::r32(inst) + 0x34);
    kit::w16(cam + game::mem::model_camera::norms, 0x1111);
    kit::w16(cam + game::mem::model_camera::norms + 2, 0x2222);
    objtest::put(inst + 0xF8, std::array<float, 3>{1.5f, -2.0f, 8.0f});
    const uint32_t gfx = kit::alloc(64);
    for (uint32_t parity : {0u, 1u}) {
        SCOPED_TRACE(parity);
        kit::w8(inst + 0x1FB, static_cast<uint8_t>(parity));
        EXPECT_EQ(kit::call(game::EmitModelMatrix, gfx, inst).u32(), gfx + 16);
        EXPECT_EQ(kit::r32(gfx), 0xDA380007u);
        EXPECT_EQ(kit::r32(gfx + 4), kit::r32(cam + game::mem::model_camera::fixed) + 64 * parity);
        EXPECT_EQ(kit::r32(gfx + 8), 0xDB0E0000u);
        EXPECT_EQ(kit::r32(gfx + 12), parity ? 0x2222u : 0x1111u);
    }
    EXPECT_TRUE(objtest::same_bits(objtest::get<3>(game::mem::viewer_position), std::array<float, 3>{1.5f, -2.0f, 8.0f}));

    const uint32_t bare = kit::call(game::CreateModelInstance, ids[1]).u32();
    for (uint32_t i = 0; i < 16; i += 4) kit::w32(gfx + i, 0x5A5A5A5A);
    EXPECT_EQ(kit::call(game::EmitModelMatrix, gfx, bare).u32(), gfx);
    for (uint32_t i = 0; i < 16; i += 4) EXPECT_EQ(kit::r32(gfx + i), 0x5A5A5A5Au);
}

TEST_F(ModelsTest, DrawModelInstanceAtDrawsWithTheAnchorAtTheOriginAndPutsItBack) {
    ModelDesc desc;
    NodeDesc anchor;
    anchor.translation = {3.0f, 4.0f, 5.0f};
    desc.nodes = {NodeDesc{}, anchor};
    desc.camera = add_camera();
    const int32_t model = add_model(desc);
    const int32_t anim = add_animation({model, 10, {}});
    const int32_t animator = add_animator({{anim, {}}}, 1);
    open();
    const uint32_t am = kit::call(game::LoadModelInstance, animator, 0).u32();
    const uint32_t inst = kit::r32(am + 0x08);
    const uint32_t anchor_node = node(kit::r32(inst), 1);
    // The emitter's double notes the anchor node's position while it draws.
    std::array<float, 3> drawn_anchor{};
    kit::Recorder rec;
    rec.at(game::fn::func_80097A90, "emit", 2, [&](uint8_t*, recomp_context* ctx) {
        drawn_anchor = objtest::get<3>(anchor_node + 0x1C);
        return kit::arg_u32(ctx, 0) + 8;
    });
    objtest::put(game::mem::zero_vector, std::array<float, 3>{7, 7, 7});
    const uint32_t gfx = kit::alloc(64);

    EXPECT_EQ(kit::call(game::DrawModelInstanceAt, gfx, am).u32(), gfx + 16 + 8);
    EXPECT_EQ(kit::r32(gfx), 0xDA380007u) << "the camera matrix first";
    ASSERT_EQ(rec.calls_of("emit").size(), 1u);
    EXPECT_EQ(rec.calls_of("emit")[0].args, (std::vector<uint32_t>{gfx + 16, inst}));
    EXPECT_TRUE(objtest::same_bits(drawn_anchor, std::array<float, 3>{0, 0, 0}));
    EXPECT_TRUE(objtest::same_bits(objtest::get<3>(anchor_node + 0x1C), std::array<float, 3>{3, 4, 5}));
    EXPECT_EQ(kit::r8(inst + 0x2AC), 1u) << "the node matrices were made";

    kit::call(game::ModelSetFlag40, inst);  // the camera is neither computed nor emitted
    EXPECT_EQ(kit::call(game::DrawModelInstanceAt, gfx, am).u32(), gfx + 8);

    kit::w32(am + 0x08, 0);  // no instance: nothing drawn
    rec.clear();
    EXPECT_EQ(kit::call(game::DrawModelInstanceAt, gfx, am).u32(), gfx);
    EXPECT_TRUE(rec.calls().empty());
    kit::w32(am + 0x08, inst);
}

TEST_F(ModelsTest, ViewportHalfSizesAndCentresRoundTowardZero) {
    ModelDesc desc;
    desc.nodes = {NodeDesc{}};
    desc.camera = add_camera();
    const int32_t id = add_model(desc);
    open();
    const uint32_t inst = kit::call(game::CreateModelInstance, id).u32();
    const uint32_t vp = kit::alloc(16);
    kit::call(game::SetModelCameraParam, inst, vp);
    const uint32_t model = kit::r32(inst);
    const struct {
        int32_t x0, y0, x1, y1;
        int16_t sx, sy, cx, cy;
    } cases[] = {
        {-7, 2, 0, 10, 3, 4, -3, 6},
        {10, -5, 4, -9, 3, 2, 7, -7},
        {-3, -3, 0, 0, 1, 1, -1, -1},
        {0, 0, 320, 240, 160, 120, 160, 120},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x0);
        kit::call(game::func_80095DF0, model, c.x0, c.y0, c.x1, c.y1);
        EXPECT_EQ(kit::rs16(vp + 0), c.sx);
        EXPECT_EQ(kit::rs16(vp + 2), c.sy);
        EXPECT_EQ(kit::rs16(vp + 8), c.cx);
        EXPECT_EQ(kit::rs16(vp + 10), c.cy);
    }
    // Without a camera nothing is written.
    const uint32_t holder = kit::alloc(0x40);
    kit::call(game::func_80095DF0, holder, 0, 0, 100, 100);
    EXPECT_EQ(kit::rs16(vp + 0), 160);
    kit::call(game::SetModelCameraParam, inst, 0x1234);
    EXPECT_EQ(kit::r32(kit::r32(model + 0x34) + 0x28), 0x1234u);
}

}  // namespace
