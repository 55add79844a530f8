// How ids look: visual records of entities and figures found by key (table index + 1, the
// first equal key wins, key 0 ends), the defaults of the read-only data for everything else,
// and the opacity and list flag fixed by entity index.
#include "game/combat/combat_fixture.h"

namespace combattest {
namespace {

constexpr uint32_t kEntityVisuals = 0x800E0D30, kFigureVisuals = 0x800E2578;

// Visual record values: an entity record of key k has model 1000 + k, picture 2000 + k,
// field +0x0C k / 4, height k, radius k / 2 and scale 1.5; a figure record of key k has model
// 3000 + k, picture 4000 + k, height 2k and scale 0.5.
void entity_visual(uint32_t slot, uint16_t key, uint32_t model_base = 1000) {
    const uint32_t r = kEntityVisuals + 28 * slot;
    kit::w16(r, key);
    kit::w16(r + 2, 0xBEEF);
    kit::w32(r + 4, model_base + key);
    kit::w32(r + 8, model_base + 1000 + key);
    kit::wf32(r + 0x0C, key / 4.0f);
    kit::wf32(r + 0x10, static_cast<float>(key));
    kit::wf32(r + 0x14, key / 2.0f);
    kit::wf32(r + 0x18, 1.5f);
}
void figure_visual(uint32_t slot, uint16_t key) {
    const uint32_t r = kFigureVisuals + 20 * slot;
    kit::w16(r, key);
    kit::w32(r + 4, 3000 + key);
    kit::w32(r + 8, 4000 + key);
    kit::wf32(r + 0x0C, 2.0f * key);
    kit::wf32(r + 0x10, 0.5f);
}

// The defaults: a distinct value at each constant's address.
struct Default {
    uint32_t address;
    float value;
};
constexpr Default kRadiusPlus{0x800D2CE0, 0.125f}, kByte32{0x800D2CE4, 32.5f}, kByte33{0x800D2CE8, 33.5f};
constexpr Default kHeight{0x800D2CEC, 6.0f}, kHeightMinus{0x800D2CF0, 0.25f}, kHeightPlus{0x800D2CF4, 0.75f};
constexpr Default kField0C{0x800D2CF8, 12.5f}, kAny{0x800D2CFC, 99.0f};
constexpr Default kFigureRadius{0x800D2E2C, 7.0f}, kRadius{0x800D2E30, 8.0f}, kScale{0x800D2E34, 1.25f};

class AppearanceTest : public DatabaseTest {
protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        std::vector<uint8_t> numbers(200);
        for (uint32_t i = 0; i < numbers.size(); i++) numbers[i] = static_cast<uint8_t>(i);
        entities_ = plant(kEntity, numbers);  // the entity index is the number
        plant(kFigure, {1, 2, 3, 4});         // the figure index is the number - 1
        plant(kArmour, {});
        // Entity records of keys 1, 5, 3, then the end; past the end a record of key 2 that
        // no search may reach.
        entity_visual(0, 1);
        entity_visual(1, 5);
        entity_visual(2, 3);
        entity_visual(3, 0);
        entity_visual(4, 2, 90000);
        figure_visual(0, 2);
        figure_visual(1, 0);
        figure_visual(2, 1);  // past the end
        for (const Default& d : {kRadiusPlus, kByte32, kByte33, kHeight, kHeightMinus, kHeightPlus, kField0C, kAny,
                                 kFigureRadius, kRadius, kScale})
            kit::wf32(d.address, d.value);
    }
    static uint32_t image(uint32_t id) { return kit::call(game::GetIdImage, 0u, id).u32(); }
    static uint32_t model(uint32_t id) { return kit::call(game::GetIdModel, 0u, id).u32(); }
    static float f0(GameFunction f, uint32_t id, uint32_t a0 = 0) { return kit::call(f, a0, id).f0; }
    uint32_t entities_ = 0;
};

TEST_F(AppearanceTest, PictureAndModelByVisualRecord) {
    struct Case {
        uint32_t id, image, model;
    } cases[] = {
        {0x0202, 2003, 1003},  // key 3: the third record, though the second has a larger key
        {0x0204, 2005, 1005},
        {0x0200, 2001, 1001},
        {0x02FA, 2001, 1001},  // absent from the list: index 0, the record of key 1
        {0x0201, 293, 11594},  // key 2 lies past the end
        {0x02C7, 293, 11594},  // no record of key 200
        {0x1402, 4002, 3002},  // figure index 1
        {0x1401, 293, 11594},  // figure index 0: key 1 lies past the end
        {0x1002, 293, 11594},  // a potion: index 2, but potions have no visual records
        {0x0502, 293, 11594}, {0x0002, 293, 11594},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(image(c.id), c.image) << std::hex << c.id;
        EXPECT_EQ(model(c.id), c.model) << std::hex << c.id;
    }
}

TEST_F(AppearanceTest, ScaleHeightRadiusAndTheirDefaults) {
    struct Case {
        uint32_t id;
        float scale, height, radius, field0c;
    } cases[] = {
        {0x0204, 1.5f, 5 * 1.5f, 2.5f, 1.25f},
        {0x0202, 1.5f, 3 * 1.5f, 1.5f, 0.75f},
        {0x0201, kScale.value, kHeight.value, kRadius.value, kField0C.value},
        {0x1402, 0.5f, 4 * 0.5f, kFigureRadius.value, kField0C.value},
        {0x1401, kScale.value, kHeight.value, kFigureRadius.value, kField0C.value},
        // Scale and height are for entities and figures; radius and field +0x0C take any
        // other id's index as an entity's (a potion of index 2: the record of key 3).
        {0x1002, kScale.value, kHeight.value, 1.5f, 0.75f},
        {0x0905, kScale.value, kHeight.value, 0.5f, 0.25f},  // type 9: index 0, key 1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.id);
        EXPECT_EQ(f0(game::GetIdVisualScale, c.id), c.scale);
        EXPECT_EQ(f0(game::GetIdHeight, c.id), c.height);
        EXPECT_EQ(f0(game::GetIdHeightMinus, c.id), c.height - kHeightMinus.value);
        EXPECT_EQ(f0(game::GetIdHeightPlus, c.id), c.height + kHeightPlus.value);
        EXPECT_EQ(f0(game::GetEntityVisualField14, c.id), c.radius);
        EXPECT_EQ(f0(game::GetIdVisualField14Plus, c.id), c.radius + kRadiusPlus.value);
        EXPECT_EQ(f0(game::GetIdVisualField0C, c.id), c.field0c);
        EXPECT_EQ(f0(game::GetIdDefaultFloat, c.id), kAny.value);
    }
}

TEST_F(AppearanceTest, AnEmptyTableGivesTheDefaults) {
    kit::w16(kEntityVisuals, 0);
    kit::w16(kFigureVisuals, 0);
    for (uint32_t id : {0x0200u, 0x0202u, 0x1402u}) {
        SCOPED_TRACE(testing::Message() << std::hex << id);
        EXPECT_EQ(image(id), 293u);
        EXPECT_EQ(model(id), 11594u);
        EXPECT_EQ(f0(game::GetIdVisualScale, id), kScale.value);
        EXPECT_EQ(f0(game::GetIdHeight, id), kHeight.value);
    }
    EXPECT_EQ(f0(game::GetEntityVisualField14, 0x0202), kRadius.value);
    EXPECT_EQ(f0(game::GetIdVisualField0C, 0x0202), kField0C.value);
}

TEST_F(AppearanceTest, EntityBytesAsFloats) {
    kit::w8(entities_ + 4 * 128 + 0x20, 17);
    kit::w8(entities_ + 4 * 128 + 0x21, 250);
    const uint32_t header = kit::r32(kEntity.global);
    EXPECT_EQ(f0(game::GetIdFloatFromByte32, 0x0204, header), 17.0f);
    EXPECT_EQ(f0(game::GetIdFloatFromByte33, 0x0204, header), 250.0f);
    EXPECT_EQ(f0(game::GetIdFloatFromByte32, 0x1402, header), kByte32.value);
    EXPECT_EQ(f0(game::GetIdFloatFromByte33, 0x1402, header), kByte33.value);
    // The table is the one a0 names.
    const uint32_t other = kit::alloc(20), records = kit::alloc(5 * 128);
    kit::w32(other + 0x10, records);
    kit::w8(records + 4 * 128 + 0x20, 3);
    EXPECT_EQ(f0(game::GetIdFloatFromByte32, 0x0204, other), 3.0f);
}

TEST_F(AppearanceTest, OpacityAndListFlagByEntityIndex) {
    struct Case {
        uint32_t id, opacity, listed;
    } cases[] = {
        {0x02B5, 127, 1},  // 181
        {0x02B6, 255, 1},  // 182
        {0x02AF, 127, 1},  // 175
        {0x02AE, 255, 1},  // 174
        {0x02C0, 127, 1},  // 192
        {0x0259, 255, 0},  // 89
        {0x025A, 255, 1},  // 90
        {0x02A1, 255, 0},  // 161
        {0x02C8, 255, 1},  // 200 is absent: index 0
        {0x1059, 255, 0},  // a potion of number 89: index 89
        {0x14B5, 255, 1},  // figures: 255 and 1 whatever their index
        {0x1401, 255, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kit::call(game::GetIdOpacity, 0u, c.id).u32(), c.opacity) << std::hex << c.id;
        EXPECT_EQ(kit::call(game::GetEntityListFlag, 0u, c.id).u32(), c.listed) << std::hex << c.id;
    }
}

}  // namespace
}  // namespace combattest
