// A model instance's own lights, the asset's attachment slots, parts, nodes and camera
// record, and the console addresses of the whole family.
#include "model_fixture.h"
#include "memory/memory.h"

namespace {

using namespace objtest;
using V3 = std::array<float, 3>;

// Runs the game's model functions through kit::call on the instance and asset that the fixture
// builds in console memory, then compares returned values, written bytes and crash addresses with
// results worked out here. The light tests need only the bare instance. The slot, transparency and
// material tests first call add_parts, which links parts to the asset and fills the slot table.
// The camera tests check the answers without a camera record before add_camera supplies one.
// Expected matrices come from the fixture's rpy and product, with sums in a fixed order because
// floats are compared bit for bit.
class ModelAssetTest : public ModelTest {
protected:
    // ModelAddLight(i, -, dx, dy, dz, r, g, b, -, first).
    uint32_t add_light(uint8_t r, uint8_t g, uint8_t b, int16_t first = 0, float dx = 0, float dy = 0, float dz = 0) {
        // 0xDEAD and 0xBEEF fill two arguments that are expected to have no effect. The result is
        // the index of the entry written, or 0xFFFF when the light was refused.
        return kit::call(game::ModelAddLight, inst, 0xDEAD, dx, dy, dz, r, g, b, 0xBEEF, first).u32();
    }
    // Entries are 16 bytes apart, so light(2) lies 32 bytes into the table. k is not range
    // checked.
    uint32_t light(int k) const { return inst + game::mem::model_instance::lights + 16u * static_cast<uint32_t>(k); }
    uint32_t used() const { return kit::r32(inst + game::mem::model_instance::lights_used); }
};

TEST_F(ModelAssetTest, ResetLightsThenFillTheTable) {
    // Bit 0x01 is there to prove that unrelated flags survive: 0x81 loses 0x80, gains 0x8000 and
    // ends as 0x8001.
    kit::w32(inst + game::mem::model_instance::flags, 0x00000081u);
    // A marker planted before the reset shows that resetting only drops the count to zero and
    // leaves old entry bytes in place.
    kit::w32(light(2), 0x11223344u);
    kit::call(game::ModelResetLights, inst);
    EXPECT_EQ(kit::rs32(inst + game::mem::model_instance::light_limit), 7);
    EXPECT_EQ(used(), 0u);
    EXPECT_EQ(kit::r32(inst + game::mem::model_instance::flags), 0x00008001u) << "0x80 cleared, 0x8000 set";
    EXPECT_EQ(kit::r32(inst + game::mem::model_instance::ambient), 0xFFFFFF00u);
    EXPECT_EQ(kit::r32(inst + game::mem::model_instance::ambient + 4), 0xFFFFFF00u);
    EXPECT_EQ(kit::r32(inst + game::mem::model_instance::ambient + 8), 0u);
    EXPECT_EQ(kit::r32(light(2)), 0x11223344u) << "directional entries are not cleared";

    // Below the limit of 7 lights are appended, so the returned index equals the number already in
    // use, 0 to 6.
    for (uint32_t k = 0; k < 7; k++) EXPECT_EQ(add_light(10, 20, static_cast<uint8_t>(30 + k)), k);
    EXPECT_EQ(used(), 7u);
    // The entry: four zero bytes, the colour, then the direction bytes (dx x 127 truncated).
    kit::call(game::ModelResetLights, inst);
    // The second reset makes index 0 free again. The directions come out as -63.5 to -63 (0xC1),
    // 127 (0x7F) and 12.7 to 12 (0x0C).
    EXPECT_EQ(add_light(1, 2, 3, 0, -0.5f, 1.0f, 0.1f), 0u);
    EXPECT_EQ(kit::r32(light(0)), 0u);
    EXPECT_EQ(kit::r32(light(0) + 4), 0x01020300u);
    EXPECT_EQ(kit::r32(light(0) + 8), 0xC17F0C00u);  // -63, 127, 12, 0
    // At or above the conversion bound the bound is taken off first (bit 31 is set above
    // the byte that is kept).
    kit::wf32(game::mem::light_bound_x, 100.0f);
    // With the bound lowered to 100, 1.0 x 127 = 127 lies above it, so 127 - 100 = 27 is
    // converted. Bit 31 is then added, which the stored low byte loses.
    EXPECT_EQ(add_light(1, 2, 3, 0, 1.0f, 0.0f, 0.0f), 1u);
    EXPECT_EQ(kit::r8(light(1) + 8), 27u);
    // Only the low byte of an argument counts, so 0x1FA gives 0xFA. Both copies of the ambient
    // colour change and the word after them stays zero.
    kit::call(game::ModelSetLightColour, inst, 0x1FA, 0xFB, 0xFC);
    EXPECT_EQ(kit::r32(inst + game::mem::model_instance::ambient), 0xFAFBFC00u);
    EXPECT_EQ(kit::r32(inst + game::mem::model_instance::ambient + 4), 0xFAFBFC00u);
    EXPECT_EQ(kit::r32(inst + game::mem::model_instance::ambient + 8), 0u);
}

TEST_F(ModelAssetTest, FullTableReplacesTheDimmestFromFirst) {
    // Magnitudes: entry k has blue 10 + 10k, except entries 2 and 5 which are the dimmest
    // (blue 5, equal).
    auto fill = [&] {
        // Produces blues 10, 20, 5, 40, 50, 5, 70. Red and green are zero, so blue alone decides
        // which entry is dimmest.
        kit::call(game::ModelResetLights, inst);
        for (int k = 0; k < 7; k++) add_light(0, 0, static_cast<uint8_t>(k == 2 || k == 5 ? 5 : 10 + 10 * k));
    };
    // want is the index of the replaced entry, or 0xFFFF when the new light is not brighter than
    // the dimmest candidate.
    struct Case {
        uint8_t blue;
        int16_t first;
        uint32_t want;
    };
    const Case cases[] = {
        {100, 0, 2},       // brighter than the dimmest: the first of two equal minima
        {100, 3, 5},       // entries below `first` are spared
        {100, 6, 6},       // only entry 6 (blue 70) is looked at
        {5, 0, 0xFFFF},    // equal to the dimmest: nothing is dimmer
        {1, 0, 0xFFFF},    // dimmer than all
        {100, 7, 0xFFFF},  // nothing from `first` up
    };
    for (const Case& c : cases) {
        // Refilled for each case, because a successful replacement would change which entry is
        // dimmest for the next one.
        fill();
        const auto before = kit::read_bytes(light(0), 7 * 16);
        EXPECT_EQ(add_light(0, 0, c.blue, c.first), c.want) << int(c.blue) << " from " << c.first;
        EXPECT_EQ(used(), 7u);
        // A refusal must leave all 112 bytes as they were. Otherwise byte 6 of the chosen entry,
        // the blue byte of the colour word at offset 4, holds the new light.
        if (c.want == 0xFFFF)
            EXPECT_EQ(kit::read_bytes(light(0), 7 * 16), before) << "the table is left alone";
        else
            EXPECT_EQ(kit::r8(light(static_cast<int>(c.want)) + 6), c.blue);
    }
    // The arguments are cut to bytes before squaring: 0x103 becomes 3 and 0xFF05 becomes 5, giving
    // 9 + 16 + 25 = 50.
    EXPECT_EQ(kit::call(game::ColourMagnitudeSq, 0x103, 4, 0xFF05).u32(), 9u + 16 + 25) << "low bytes";
}

TEST_F(ModelAssetTest, LightLimitBelowTheCountInUse) {
    kit::call(game::ModelResetLights, inst);
    // Blues 50, 51 and 52 go into entries 0 to 2, so entry 0 is the dimmest whichever range is
    // searched.
    for (int k = 0; k < 3; k++) add_light(0, 0, static_cast<uint8_t>(50 + k));
    // Lowering the limit to 2 drops no light: the count stays 3, above the limit. The next add
    // therefore replaces an entry instead of appending.
    kit::call(game::ModelSetLightCount, inst, 0x302);  // low byte 2
    EXPECT_EQ(kit::rs32(inst + game::mem::model_instance::light_limit), 2);
    EXPECT_EQ(used(), 3u);
    EXPECT_EQ(add_light(0, 0, 200), 0u) << "search over entries 0..1";
    EXPECT_EQ(used(), 3u);

    // 8 exceeds the seven entries and stops the game. The check comes before the store, so the
    // limit of 2 set above must survive.
    const auto stop = kit::crashed([&] { kit::call(game::ModelSetLightCount, inst, 8); });
    ASSERT_TRUE(stop.has_value());
    EXPECT_EQ(*stop, 0x8009E7D0u);
    EXPECT_EQ(kit::rs32(inst + game::mem::model_instance::light_limit), 2) << "no store after the crash check";
}

// A turn of a radians about the y axis with the translation (5, -6, 7) in elements 12 to 14, the
// row layout that product expects.
Mat4 turned(float a) {
    const float c = std::cos(a), s = std::sin(a);
    return {c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 5, -6, 7, 1};
}

TEST_F(ModelAssetTest, SlotsAndTheirPlacement) {
    // List order gives the part index: slot 3 maps to part 1 and slot 0 to part 3. Part 0 carries
    // no slot.
    add_parts({{-1, identity(), 1, {}, {}},
               {3, turned(0.3f), 2.0f, {1, 2, 3}, {10, 20, 30}},
               {3, identity(), 1, {}, {}},  // a second carrier of slot 3: the first one wins
               {0, turned(-1.1f), 0.5f, {-4, 0.5f, 2}, {0, 90, 0}}});
    // Slots 1 and 7 are valid but empty, while 8, -1 and 100 lie outside the table of eight. This
    // query answers 0 for both kinds, whereas the slot getters stop the game.
    for (auto [slot, has] : {std::pair{3, 1u}, {0, 1u}, {1, 0u}, {7, 0u}, {8, 0u}, {-1, 0u}, {100, 0u}})
        EXPECT_EQ(kit::call(game::ModelHasSlot, inst, slot).u32(), has) << slot;

    // R x T x the part's matrix, the upper 3x3 divided by the part's scale and the
    // translation scaled by the game's factor.
    for (int slot : {3, 0}) {
        const int index = slot == 3 ? 1 : 3;
        const uint32_t info = infos[index];
        const V3 rot = get<3>(info + game::mem::model_part_info::rotation), tr = get<3>(info + game::mem::model_part_info::translation);
        const Mat4 r = rpy(rot[0], rot[1], rot[2]);
        Mat4 t = identity();
        t[12] = tr[0], t[13] = tr[1], t[14] = tr[2];
        // product(a, b) yields b x a, so the inner call is R x T and the outer one multiplies that
        // by the part's matrix on the right.
        Mat4 want = product(get(parts[index] + game::mem::model_part::matrix), product(t, r));
        const float scale = kit::rf32(info + game::mem::model_part_info::scale);
        // Skipping column 3 leaves the nine rotation elements. The translation is not divided by
        // the scale.
        for (int i = 0; i < 12; i++)
            if (i % 4 != 3) want[i] = want[i] / scale;
        // The matrix getter is expected to scale the translation by 0.5, while the position getter
        // below uses 0.25.
        for (int c = 0; c < 3; c++) want[12 + c] = want[12 + c] * 0.5f;
        const uint32_t out = floats(Mat4{});
        EXPECT_EQ(kit::call(game::ModelGetSlotMatrix, inst, out, slot).u32(), 1u);
        EXPECT_TRUE(same_bits(get(out), want)) << slot;

        // The position: the translation through the part's matrix, scaled; no rotation.
        const uint32_t pos = floats(V3{});
        EXPECT_EQ(kit::call(game::ModelGetSlotPosition, inst, pos, slot).u32(), 1u);
        const Mat4 pm = get(parts[index] + game::mem::model_part::matrix);
        V3 p{};
        for (int c = 0; c < 3; c++)
            p[c] = (((tr[0] * pm[c] + tr[1] * pm[4 + c]) + tr[2] * pm[8 + c]) + pm[12 + c]) * 0.25f;
        EXPECT_TRUE(same_bits(get<3>(pos), p)) << slot;

        // Up and forward: the local y and z directions of R x the part's matrix, without
        // translation, divided by the scale.
        Mat4 m = product(pm, r);
        // Clearing the translation makes the transform act on directions, so where the part stands
        // cannot leak into up or forward.
        m[12] = m[13] = m[14] = 0.0f;
        for (int i = 0; i < 12; i++)
            if (i % 4 != 3) m[i] = m[i] / scale;
        const uint32_t up = floats(V3{}), fwd = floats(V3{});
        EXPECT_EQ(kit::call(game::ModelGetSlotUp, inst, up, slot).u32(), 1u);
        EXPECT_EQ(kit::call(game::ModelGetSlotForward, inst, fwd, slot).u32(), 1u);
        V3 want_up{}, want_fwd{};
        for (int c = 0; c < 3; c++) {
            // Up is the local vector (0, 1, 0) and forward is (0, 0, 2), both taken through m. The
            // zero terms are kept so that rounding and signs of zero follow the same steps.
            want_up[c] = ((0.0f * m[c] + 1.0f * m[4 + c]) + 0.0f * m[8 + c]) + m[12 + c];
            want_fwd[c] = ((0.0f * m[c] + 0.0f * m[4 + c]) + 2.0f * m[8 + c]) + m[12 + c];
            // A component equal to zero is replaced by a small value that depends on its axis:
            // 0.125, 0.25, 0.375 for up and -0.25, -0.5, -0.75 for forward.
            if (want_up[c] == 0.0f) want_up[c] = 0.125f * static_cast<float>(c + 1);
            if (want_fwd[c] == 0.0f) want_fwd[c] = -0.25f * static_cast<float>(c + 1);
        }
        EXPECT_TRUE(same_bits(get<3>(up), want_up)) << slot;
        EXPECT_TRUE(same_bits(get<3>(fwd), want_fwd)) << slot;
    }
}

// Held at namespace scope because the replacement function below has a fixed signature and can
// take no data from the test.
V3 g_direction;
// Takes the place of guMtxXFMF, whose arguments 4 to 6 are the addresses of the three results. It
// ignores the matrix and the input vector.
void fixed_direction(uint8_t*, recomp_context* ctx) {
    for (int c = 0; c < 3; c++) kit::wf32(kit::arg_u32(ctx, 4 + c), g_direction[c]);
}

TEST_F(ModelAssetTest, ZeroDirectionComponentsOfEitherSignAreReplaced) {
    add_parts({{5, identity(), 1, {}, {}}});
    // Fixing the transform's output allows exact zeros of either sign and a NaN, which real
    // matrices would rarely give.
    doubles_.replace(game::guMtxXFMF, fixed_direction);
    // Negative zero compares equal to zero, so x becomes 0.125 and z becomes 0.375, while 0.5
    // passes through.
    g_direction = {-0.0f, 0.5f, 0.0f};
    const uint32_t out = floats(V3{});
    kit::call(game::ModelGetSlotUp, inst, out, 5);
    EXPECT_TRUE(same_bits(get<3>(out), V3{0.125f, 0.5f, 0.375f}));
    // The NaN is not equal to zero and must be kept. The two zeros become -0.25 and -0.5.
    g_direction = {0.0f, -0.0f, kNaN};
    kit::call(game::ModelGetSlotForward, inst, out, 5);
    EXPECT_TRUE(same_bits(get<3>(out), V3{-0.25f, -0.5f, kNaN}));
}

TEST_F(ModelAssetTest, MissingSlotsStopTheGameAndWriteNothing) {
    // Only slot 2 is filled, so in the loop below slot 3 is valid but empty, and 8 and -1 are out
    // of range.
    add_parts({{2, identity(), 1, {}, {}}});
    struct Case {
        GameFunction f;
        uint32_t address;
    };
    const Case cases[] = {{game::ModelGetSlotMatrix, 0x8009EB10}, {game::ModelGetSlotPosition, 0x8009ECD0},
                          {game::ModelGetSlotUp, 0x8009EDD0}, {game::ModelGetSlotForward, 0x8009EFCC}};
    for (const Case& c : cases)
        for (int32_t slot : {8, 3, -1}) {
            const uint32_t out = floats(Mat4{});
            // A known matrix in the output buffer makes a write before the stop visible.
            put(out, identity());
            const auto stop = kit::crashed([&] { kit::call(c.f, inst, out, slot); });
            ASSERT_TRUE(stop.has_value()) << std::hex << c.address << " slot " << std::dec << slot;
            EXPECT_EQ(*stop, c.address);
            EXPECT_TRUE(same_bits(get(out), identity()));
        }
    // The position also checks the instance and the part address.
    const uint32_t out = floats(V3{});
    EXPECT_EQ(kit::crashed([&] { kit::call(game::ModelGetSlotPosition, 0, out, 2); }), 0x8009ECD0u);
    // Slot 2 still maps to part 0, but that part's entry in the array is now null, so the lookup
    // passes and the part check must stop the game.
    kit::w32(kit::r32(asset + game::mem::model_asset::parts), 0);
    EXPECT_EQ(kit::crashed([&] { kit::call(game::ModelGetSlotPosition, inst, out, 2); }), 0x8009ECD0u);
}

TEST_F(ModelAssetTest, PartTransparencyAndMaterialColours) {
    add_parts({{-1, identity(), 1, {}, {}}, {-1, identity(), 1, {}, {}}});
    // With two parts, indices 2 and -1 are out of range. They are ignored without stopping the
    // game, unlike a missing slot.
    for (auto [part, written] : {std::pair{0, true}, {1, true}, {2, false}, {-1, false}}) {
        // Both parts are set back to 9.0 for each index, so a value written by an earlier round
        // cannot hide a missing or stray write.
        for (uint32_t info : infos) kit::wf32(info + game::mem::model_part_info::transparency, 9.0f);
        kit::call(game::ModelSetPartTransparency, inst, part, 0.25f);
        for (int k = 0; k < 2; k++)
            EXPECT_EQ(kit::rf32(infos[k] + game::mem::model_part_info::transparency), written && k == part ? 0.25f : 9.0f) << part;
    }

    // Both constants live in console memory. An alpha of exactly 0 stores the clear value, and the
    // 0.3 tried later stores the opaque value minus alpha.
    kit::wf32(game::mem::material_clear, 0.125f);
    kit::wf64(game::mem::material_opaque, 1.0);
    const uint32_t rgba = floats({0.1f, 0.2f, 0.3f, 0.0f});
    kit::call(game::ModelSetPartMaterialColour, inst, 1, 1, rgba);
    // Material records are 20 bytes long, so this is record 1 of part 1, the last one the fixture
    // allocates. Its colour starts at offset 4 and its alpha is at offset 16.
    const uint32_t record = kit::r32(infos[1] + game::mem::model_part_info::materials) + 20;
    EXPECT_TRUE(same_bits(get<4>(record + 4), std::array<float, 4>{0.1f, 0.2f, 0.3f, 0.125f}));
    kit::wf32(rgba + 12, 0.3f);
    kit::call(game::ModelSetPartMaterialColour, inst, 1, 1, rgba);
    // The subtraction is done in double and rounded to float once at the end. Doing it in float
    // could change the last bit.
    EXPECT_TRUE(same_bits(kit::rf32(record + 16), static_cast<float>(1.0 - static_cast<double>(0.3f))));
}

TEST_F(ModelAssetTest, NodesAndCameraVectors) {
    // Nodes are 64 bytes apart, so node 2 starts 128 bytes in. A node's position sits at 0x1C,
    // straight after the three angles at 0x10.
    EXPECT_EQ(kit::call(game::ModelGetNode, inst, 2).u32(), nodes + 128);
    const uint32_t in = floats(V3{1, 2, 3}), out = floats(V3{});
    kit::call(game::ModelSetNodePosition, inst, in, 1);
    EXPECT_TRUE(same_bits(get<3>(nodes + 64 + 0x1C), V3{1, 2, 3}));
    kit::call(game::ModelGetNodePosition, inst, out, 1);
    EXPECT_TRUE(same_bits(get<3>(out), V3{1, 2, 3}));

    // Node 0: position (4, 5, 6), angles pitch 30, roll -20, heading 75.
    put(nodes + 0x10, std::array<float, 6>{30, -20, 75, 4, 5, 6});
    kit::wf32(game::mem::camera_vector_length, 2.0f);
    const uint32_t eye = floats(V3{}), target = floats(V3{}), up = floats(V3{});
    EXPECT_EQ(kit::call(game::ModelGetCameraVectors, inst, eye, target, up).u32(), 1u) << "no camera record needed";
    EXPECT_TRUE(same_bits(get<3>(eye), V3{4, 5, 6}));
    // rpy takes roll, pitch, heading. The target depends only on roll and pitch, and the up vector
    // only on heading.
    const Mat4 r1 = rpy(-20, 30, 0), r2 = rpy(0, 0, 75);
    V3 want_target{}, want_up{};
    for (int c = 0; c < 3; c++) {
        const float d = (0.0f * r1[c] + 0.0f * r1[4 + c]) + 2.0f * r1[8 + c];
        // The target is the eye minus the local vector (0, 0, 2) turned by r1, so it lies 2 units
        // from the eye.
        want_target[c] = (c == 0 ? 4.0f : c == 1 ? 5.0f : 6.0f) - d;
        want_up[c] = (0.0f * r2[c] + 2.0f * r2[4 + c]) + 0.0f * r2[8 + c];
    }
    EXPECT_TRUE(same_bits(get<3>(target), want_target));
    EXPECT_TRUE(same_bits(get<3>(up), want_up));

    // Without a node array the call returns 0, and the 9s placed in eye must still be there.
    kit::w32(asset + game::mem::model_asset::nodes, 0);
    put(eye, V3{9, 9, 9});
    EXPECT_EQ(kit::call(game::ModelGetCameraVectors, inst, eye, target, up).u32(), 0u);
    EXPECT_TRUE(same_bits(get<3>(eye), V3{9, 9, 9}));
}

TEST_F(ModelAssetTest, CameraRecordFieldsWithAndWithoutARecord) {
    // offset is the field's place in the camera record, and fallback is what the getter returns
    // while the asset has no record.
    struct Field {
        GameFunction set, get;
        uint32_t offset;
        float fallback;
    };
    const Field fields[] = {
        {game::ModelSetFieldOfView, game::ModelGetFieldOfView, 0x14, 45.0f},
        {game::ModelSetAspect, game::ModelGetAspect, 0x24, 4.0f / 3.0f},
        {game::ModelSetCameraField10, game::ModelGetCameraField10, 0x10, 0.0f},
    };
    EXPECT_EQ(kit::call(game::ModelGetCameraNode, inst).u32(), 0u);
    for (const Field& f : fields) {
        kit::call(f.set, inst, 12.5f);  // no record: nothing to write
        EXPECT_EQ(kit::call(f.get, inst).f0, f.fallback);
    }
    // These setters must also do nothing without a record; the near and far getters then give
    // their defaults, 1 and 1000.
    kit::call(game::ModelSetClipRange, inst, 2.0f, 50.0f);
    kit::call(game::ModelSetViewport, inst, 0.0f, 0.0f, 320.0f, 240.0f);
    EXPECT_EQ(kit::call(game::ModelGetNearClip, inst).f0, 1.0f);
    EXPECT_EQ(kit::call(game::ModelGetFarClip, inst).f0, 1000.0f);

    // From here the asset has a record, so the same setters must reach memory and the getters must
    // read it back instead of the fallback.
    add_camera();
    EXPECT_EQ(kit::call(game::ModelGetCameraNode, inst).u32(), nodes);
    for (const Field& f : fields) {
        kit::call(f.set, inst, 12.5f);
        EXPECT_EQ(kit::rf32(camera + f.offset), 12.5f);
        EXPECT_EQ(kit::call(f.get, inst).f0, 12.5f);
    }
    kit::call(game::ModelSetCameraField20, inst, -3.0f);
    EXPECT_EQ(kit::rf32(camera + game::mem::model_camera::field20), -3.0f);
    kit::call(game::ModelSetClipRange, inst, 2.0f, 50.0f);
    EXPECT_EQ(kit::call(game::ModelGetNearClip, inst).f0, 2.0f);
    EXPECT_EQ(kit::call(game::ModelGetFarClip, inst).f0, 50.0f);

    struct Viewport {
        float x0, y0, x1, y1;
        int16_t sx, sy, tx, ty;
    };
    // Scale is twice the corner difference and translation twice the sum. In the second row (30.1
    // - 10.3) x 2 = 39.6 is stored as 39 and (10.3 + 30.1) x 2 = 80.8 as 80. Swapped corners, as
    // in the third row, give a negative scale.
    const Viewport viewports[] = {
        {0, 0, 320, 240, 640, 480, 640, 480},
        {10.3f, 20.7f, 30.1f, 25.0f, 39, 8, 80, 91},  // truncated toward zero
        {100, 50, 20, 40, -160, -20, 240, 180},
    };
    for (const Viewport& v : viewports) {
        kit::w32(viewport + 4, 0x5A5A5A5Au);
        kit::call(game::ModelSetViewport, inst, v.x0, v.y0, v.x1, v.y1);
        EXPECT_EQ(kit::rs16(viewport), v.sx) << v.x0;
        EXPECT_EQ(kit::rs16(viewport + 2), v.sy) << v.x0;
        EXPECT_EQ(kit::rs16(viewport + 8), v.tx) << v.x0;
        EXPECT_EQ(kit::rs16(viewport + 10), v.ty) << v.x0;
        EXPECT_EQ(kit::r32(viewport + 4), 0x5A5A5A5Au) << "the other halves are not written";
    }
}

TEST(ObjectsAddressesTest, EveryConsoleAddressResolves) {
    // This test has no fixture, so it resets the kit and registers the game's functions itself
    // before looking up addresses.
    kit::reset();
    kit::load_game_functions();
    const uint32_t addresses[] = {
        0x8005F000, 0x8009D960, 0x8009D970, 0x8009D9A4, 0x8009DA48, 0x8009DAC4, 0x8009DB40, 0x8009DB5C, 0x8009DBCC,
        0x8009DC6C, 0x8009DCA0, 0x8009DD2C, 0x8009DD3C, 0x8009DD70, 0x8009DE14, 0x8009DE90, 0x8009DF0C, 0x8009DF48,
        0x8009DF58, 0x8009DF6C, 0x8009DF7C, 0x8009DF90, 0x8009DFB0, 0x8009E1B4, 0x8009E1F8, 0x8009E214, 0x8009E234,
        0x8009E25C, 0x8009E27C, 0x8009E29C, 0x8009E2B8, 0x8009E2D4, 0x8009E2F0, 0x8009E310, 0x8009E398, 0x8009E3B4,
        0x8009E3C4, 0x8009E3D8, 0x8009E3E8, 0x8009E3FC, 0x8009E40C, 0x8009E420, 0x8009E430, 0x8009E444, 0x8009E454,
        0x8009E468, 0x8009E478, 0x8009E48C, 0x8009E49C, 0x8009E4B0, 0x8009E4BC, 0x8009E4E0, 0x8009E4E8, 0x8009E4FC,
        0x8009E528, 0x8009E554, 0x8009E590, 0x8009E5A0, 0x8009E5B4, 0x8009E61C, 0x8009E66C, 0x8009E6F8, 0x8009E708,
        0x8009E71C, 0x8009E778, 0x8009E7D0, 0x8009E800, 0x8009E838, 0x8009EAA4, 0x8009EAE8, 0x8009EB10, 0x8009ECD0,
        0x8009EDD0, 0x8009EFCC, 0x8009F1C8, 0x8009F1E8, 0x8009F1F0, 0x8009F1F8, 0x8009F200, 0x800A0F80, 0x800A0FAC,
        0x800A0FE4, 0x800A1008, 0x800A103C, 0x800A1080, 0x800A10A4, 0x800A10D8, 0x800A1108, 0x800A1138, 0x800A1158,
        0x800A1188, 0x800A11EC, 0x800A125C, 0x800A12E4, 0x800A1384, 0x800A13F8, 0x800A15AC, 0x800A1664, 0x800A16F0,
        0x800A173C, 0x800A17B8, 0x800A17CC, 0x800A17E8, 0x800A180C, 0x800A1840, 0x800A1860, 0x800A188C, 0x800A18C4,
        0x800A18D0, 0x800A18E0, 0x800A18F8, 0x800A1998, 0x800A19E0, 0x800A1B54, 0x800A1BF0, 0x800A1D9C, 0x800A1F2C,
        0x800A1FA8, 0x800A2104, 0x800A2378, 0x800A2658, 0x800A280C, 0x800A2C10, 0x800A2DC4, 0x800A2E70, 0x800A2F04,
        0x800A2F0C, 0x800A2F14, 0x800A2FB0, 0x800A310C, 0x800A3180, 0x800A32D4, 0x800A331C, 0x800A3398, 0x800A34E4,
        0x800A367C, 0x800A36FC, 0x800A3790, 0x800A380C, 0x800A387C, 0x800A3B8C, 0x800A3C48, 0x800A3CE4, 0x800A3D4C,
    };
    for (uint32_t a : addresses) EXPECT_NE(recomp::find_function(a), nullptr) << std::hex << a;
    // One body at two addresses.
    const std::pair<uint32_t, uint32_t> shared[] = {{0x800A18C4, 0x8005F000}, {0x8009DF48, 0x8009E444},
                                                    {0x8009DF58, 0x8009E454}, {0x8009DF6C, 0x8009E468},
                                                    {0x8009DF7C, 0x8009E478}};
    // Equal lookup results prove that both addresses lead to one function. Four of the pairs are
    // the doubled setters and clearers of flags 0x40 and 0x80.
    for (auto [a, b] : shared) EXPECT_EQ(recomp::find_function(a), recomp::find_function(b)) << std::hex << a;
}

}  // namespace
