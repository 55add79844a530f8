// The world's light table (set-up, release, the empty-table stop), state bits, wrapping by a
// period, the lights of an actor's cell, the map object chain and the proximity pass.
#include <gtest/gtest.h>

#include <memory>

#include "kit.h"
#include "recorder.h"
#include "world/world.h"

namespace {

// The spacing leaves room for what is planted: 0x3000 bytes from kObjects to kCell hold 113
// records of 108 bytes, and the longest chain below uses 61.
constexpr uint32_t kLightTable = 0x80290000, kActor = 0x80291000, kSection = 0x80292000, kObjects = 0x80293000,
                   kCell = 0x80296000, kIndices = 0x80296100;
constexpr uint32_t kMapWord = 0x800D8288, kCounter = 0x800D8090;
constexpr uint32_t kReachStart = 0x800D4308;

// Cases fill this by position, so the field order matters. A case that names four values gets
// threshold 0 and next 0xFFFF, the end of a chain.
struct Object {
    uint16_t kind, flags;
    float x, reach;
    uint32_t threshold = 0;
    uint16_t next = 0xFFFF;
};

// Builds one section with one cell in console memory and answers the game's lookups with it.
// Objects lie on the x axis, and the distances expected below equal x, so the actor counts as
// standing at the origin.
class MapHelpersTest : public kit::RdramTest {
protected:
    void SetUp() override {
        RdramTest::SetUp();
        kit::load_game_functions();
        rec_ = std::make_unique<kit::Recorder>();
        // The lambda reads section_ at call time, so a test can change it between two calls, for
        // example to 0 for no section.
        rec_->at(0x8000A1F8, "GetMapTableEntry", 1, [this](uint8_t*, recomp_context*) { return section_; });
        // Writes 3 and 4 through the two output pointers; the same pair must turn up later as
        // GridGetCell's arguments.
        rec_->at(0x800A4110, "GridCellAt", 4, [](uint8_t*, recomp_context* ctx) {
            kit::w16(kit::arg_u32(ctx, 2), 3);
            kit::w16(kit::arg_u32(ctx, 3), 4);
            return 0u;
        });
        rec_->at(0x800A568C, "GridGetCell", 3, [](uint8_t*, recomp_context*) { return kCell; });
        // Left out for CellLightsTest, so the game's own ApplyLights runs and ModelAddLight is the
        // call to look at.
        if (double_lights_) rec_->at(0x8004D384, "ApplyLights", 6);
        rec_->at(0x8009E838, "ModelAddLight", 10);
        rec_->at(0x800520BC, "IsDialogueMode", 0, [this](uint8_t*, recomp_context*) { return dialogue_; });
        // Both checks answer 1, and the cases below expect the matching Use call right after them.
        rec_->at(0x80010214, "CallObjectHandlerB", 2, [](uint8_t*, recomp_context*) { return 1u; });
        rec_->at(0x8001132C, "ActorInExitTrigger", 2, [](uint8_t*, recomp_context*) { return 1u; });
        rec_->at(0x800102C0, "UseExit", 3);
        rec_->at(0x80010BC4, "UseSwitch", 3);
        rec_->at(0x80010D68, "UseEventTrigger", 3);
        rec_->at(0x800160D4, "UpdateCameraObject", 4);
        kit::w32(kSection + 0x44, kObjects);
        kit::w32(kMapWord, kSection);
        kit::w32(kCell + 0x08, kIndices);
        // The counter is compared with an object's threshold and is also the stamp a lit object
        // receives, so 100 appears in both kinds of test.
        kit::w32(kCounter, 100);
        kit::wf32(kReachStart, 1000.0f);
    }
    void TearDown() override {
        rec_.reset();
        RdramTest::TearDown();
    }
    static uint32_t object(uint32_t i) { return kObjects + 108 * i; }
    // Writes only the position, +0x0C and +0x10 to +0x19. Fields further on, such as a light's
    // handle at +0x24, keep their old content and must be set by the test itself.
    static void plant(uint32_t i, const Object& o) {
        kit::wf32(object(i), o.x);
        kit::wf32(object(i) + 4, 0);
        kit::wf32(object(i) + 8, 0);
        kit::wf32(object(i) + 0x0C, o.reach);
        kit::w32(object(i) + 0x10, o.threshold);
        kit::w16(object(i) + 0x14, o.flags);
        kit::w16(object(i) + 0x16, o.kind);
        kit::w16(object(i) + 0x18, o.next);
    }
    // Packs the indices as halfwords from the start of the list, then stores how many there are.
    // After {2, 1, 0} the count is 3; entries left from a longer earlier list lie past the count.
    static void cell(std::initializer_list<uint16_t> indices) {
        uint32_t a = kIndices;
        for (uint16_t i : indices) {
            kit::w16(a, i);
            a += 2;
        }
        kit::w16(kCell + 0x10, static_cast<uint16_t>(indices.size()));
    }
    // Drops the four lookups, leaving only the calls that show what the game decided, in the order
    // made.
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& n : rec_->names())
            if (n != "GetMapTableEntry" && n != "GridCellAt" && n != "GridGetCell" && n != "IsDialogueMode") out.push_back(n);
        return out;
    }

    std::unique_ptr<kit::Recorder> rec_;
    uint32_t section_ = kSection, dialogue_ = 0;
    bool double_lights_ = true;
};

// The cell's kind-2 objects given to the world's ApplyLights as it is: there "kind 2" is the
// state of a light that shines, and a record lights only with its on bit (0x8000) and its
// handle (+0x24) without delay.
class CellLightsTest : public MapHelpersTest {
protected:
    // Must happen in the constructor: gtest constructs the fixture before it calls SetUp, where
    // the flag is read.
    CellLightsTest() { double_lights_ = false; }
};

TEST_F(CellLightsTest, ApplyLightsLightsTheActorFromEachShiningObjectInReach) {
    // All four records share this handle, so only kind, flags and distance can tell them apart.
    const uint32_t handle = kit::alloc(8);
    kit::w16(handle + 6, 0);
    plant(0, {2, 0x8000, 1, 4});  // shines, 1 away, radius 4
    plant(1, {2, 0x0000, 1, 4});  // off
    plant(2, {3, 0x8000, 1, 4});  // not kind 2
    plant(3, {2, 0x8000, 5, 4});  // out of its radius
    for (uint32_t i = 0; i < 4; i++) {
        kit::w32(object(i) + 0x24, handle);
        kit::w16(object(i) + 0x34, 0);        // a steady light
        kit::w32(object(i) + 0x2C, 0xC8643200);  // 200, 100, 50
    }
    kit::wf32(0x800DA0C8, 1.0f);
    kit::wf32(0x800D1D04, 100.0f);
    cell({0, 1, 2, 3});
    kit::w8(kActor + 0x70A, 1);
    kit::call(game::func_8004D878, kActor, 0x80299000, 1);
    const auto lit = rec_->calls_of("ModelAddLight");
    ASSERT_EQ(lit.size(), 1u);
    EXPECT_EQ(lit[0].args[0], 0x80299000u);
    EXPECT_EQ(lit[0].args[1], 75u);  // (radius - distance) / radius of the intensity 100
    EXPECT_EQ(kit::r32(object(0) + 0x10), 100u);  // stamped with the frame
}

// The table is laid out as 16 records of 108 bytes (0x6C0), 16 handles of 8 bytes up to 0x740, 16
// stacked indices up to 0x760, then the number taken at 0x760.
TEST_F(MapHelpersTest, SetUpStacksEveryIndexAndReleaseGivesOneBack) {
    // A nonzero fill over all 1892 bytes, so the zeros expected below can only come from the
    // set-up.
    for (uint32_t i = 0; i < 1892; i += 4) kit::w32(kLightTable + i, 0xA5A5A5A5);
    kit::call(game::func_8004DA20, kLightTable);
    EXPECT_EQ(kit::rs16(kLightTable + 0x760), 0);
    EXPECT_EQ(kit::r16(kLightTable + 0x762), 1u);
    for (uint32_t i = 0; i < 16; i++) {
        EXPECT_EQ(kit::r16(kLightTable + 0x740 + 2 * i), i);
        EXPECT_EQ(kit::r32(kLightTable + 108 * i + 0x24), kLightTable + 0x6C0 + 8 * i);
        EXPECT_EQ(kit::r16(kLightTable + 0x6C0 + 8 * i), i);
        EXPECT_EQ(kit::r16(kLightTable + 108 * i + 0x14), 0u);
    }
    // An empty table stops the game.
    EXPECT_EQ(kit::crashed([] { kit::call(game::func_8004DBE0, kLightTable, 5); }), std::optional<uint32_t>(0x8004DBE0));

    // Pretends three lights are taken. Releasing light 5 lowers the number to 2 and puts index 5
    // in stack slot 2, at 0x740 + 4.
    kit::w16(kLightTable + 0x760, 3);
    kit::w16(kLightTable + 0x6C0 + 8 * 5 + 2, 1);
    kit::w16(kLightTable + 0x6C0 + 8 * 5 + 4, 40);
    kit::w16(kLightTable + 108 * 5 + 0x14, 0x8001);
    kit::call(game::func_8004DBE0, kLightTable, 5);
    EXPECT_EQ(kit::rs16(kLightTable + 0x760), 2);
    EXPECT_EQ(kit::r16(kLightTable + 0x740 + 4), 5u);
    EXPECT_EQ(kit::r16(kLightTable + 0x6C0 + 8 * 5 + 2), 0u);
    EXPECT_EQ(kit::r16(kLightTable + 0x6C0 + 8 * 5 + 4), 0u);
    EXPECT_EQ(kit::r16(kLightTable + 108 * 5 + 0x14), 0u);
}

TEST_F(MapHelpersTest, StateBitsClearAndValuesWrapByAPeriod) {
    // 0x8C01 without the bits of 0x0C00 is 0x8001, both returned and stored.
    kit::w16(kLightTable + 0x14, 0x8C01);
    EXPECT_EQ(kit::call(game::func_8004D36C, kLightTable, 0x0C00).u32(), 0x8001u);
    EXPECT_EQ(kit::r16(kLightTable + 0x14), 0x8001u);

    // At most one period is added or taken away: -1 with period 0.5 becomes -0.5 and is not
    // wrapped again. A value equal to the period stays, so 360 is not turned into 0.
    struct Case {
        float value, period, result;
        uint32_t wrapped;
    } cases[] = {{-1, 360, 359, 1}, {361, 360, 1, 1}, {100, 360, 100, 0}, {360, 360, 360, 0}, {-1, 0.5f, -0.5f, 1}};
    for (const Case& c : cases) {
        const kit::CallResult r = kit::call(game::func_8004D150, c.value, c.period);
        EXPECT_EQ(r.f0, c.result) << c.value;
        EXPECT_EQ(r.u32(), c.wrapped) << c.value;
        EXPECT_EQ(recomp::fpr_float(&kit::last_context(), 12), c.result) << c.value;
    }
}

// The cell lists 2, 1, 0, so the lights come in that order with object 1 skipped for its kind.
// Flags and reach are zero here, which shows that they do not matter before ApplyLights.
TEST_F(MapHelpersTest, CellLightsApplyEveryKind2ObjectOfTheActorsCell) {
    plant(0, {2, 0, 0, 0});
    plant(1, {3, 0, 0, 0});
    plant(2, {2, 0, 0, 0});
    cell({2, 1, 0});
    kit::w8(kActor + 0x70A, 1);
    kit::w8(kActor + 0x70D, 7);
    kit::call(game::func_8004D878, kActor, 0x80299000, 33);
    ASSERT_EQ(rec_->calls_of("GetMapTableEntry").size(), 1u);
    EXPECT_EQ(rec_->calls_of("GetMapTableEntry")[0].args[0], 7u);
    EXPECT_EQ(rec_->calls_of("GridCellAt")[0].args[1], kActor + 0x68);
    EXPECT_EQ(rec_->calls_of("GridGetCell")[0].args, (std::vector<uint32_t>{kSection, 3, 4}));
    const auto lit = rec_->calls_of("ApplyLights");
    ASSERT_EQ(lit.size(), 2u);
    EXPECT_EQ(lit[0].args, (std::vector<uint32_t>{0x80299000, kSection, kActor + 0x68, object(2), 1, 33}));
    EXPECT_EQ(lit[1].args[3], object(0));

    rec_->clear();
    kit::w8(kActor + 0x70A, 0);
    kit::call(game::func_8004D878, kActor, 0x80299000, 33);
    EXPECT_TRUE(rec_->calls_of("ApplyLights").empty());
    // The count below covers both runs since the clear, so together they look up the grid cell
    // only once.
    section_ = 0;
    kit::call(game::func_8004D878, kActor, 0x80299000, 33);
    EXPECT_EQ(rec_->calls_of("GridCellAt").size(), 1u);
}

TEST_F(MapHelpersTest, ChainFindsUpTo52SuccessorsThenStops) {
    // A lone start: itself when of the kind, else the stop.
    plant(0, {5, 0, 0, 0});
    // The start object is tested before any link is followed.
    EXPECT_EQ(kit::call(game::FindMapObjectOfKind, kSection, object(0), 5).u32(), object(0));
    EXPECT_TRUE(kit::crashed([] { kit::call(game::FindMapObjectOfKind, kSection, object(0), 6); }));
    // Start 0, successors 1 .. 60 in order; the wanted kind sits at successor n.
    for (uint32_t n : {1u, 52u, 53u}) {
        // Replants the whole chain each round; otherwise the match left at successor 1 would be
        // found again when n is 52.
        for (uint32_t i = 0; i <= 60; i++) plant(i, {1, 0, 0, 0, 0, static_cast<uint16_t>(i + 1)});
        plant(n, {9, 0, 0, 0, 0, static_cast<uint16_t>(n + 1)});
        // The inner check runs only if the search returns. For successor 53 it stops the game
        // first, and stop then holds a value.
        const auto stop = kit::crashed([n] {
            EXPECT_EQ(kit::call(game::FindMapObjectOfKind, kSection, object(0), 9).u32(), object(n));
        });
        EXPECT_EQ(stop.has_value(), n == 53) << n;
    }
    // A chain that ends before a match stops too.
    plant(0, {1, 0, 0, 0, 0, 1});
    plant(1, {1, 0, 0, 0, 0, 0xFFFF});
    EXPECT_EQ(kit::crashed([] { kit::call(game::FindMapObjectOfKind, kSection, object(0), 9); }),
              std::optional<uint32_t>(0x800837A0));
}

// Only object 1 qualifies, 3 away with reach 4. Object 2 is nearer but its reach of 1 is less than
// its distance of 2, so the smallest distance alone does not decide.
TEST_F(MapHelpersTest, ProximityRecordsTheNearestMarkedObjectWithinReach) {
    plant(0, {1, 0x0400, 5, 4});  // marked, 5 away, reach 4: too far
    plant(1, {1, 0x0400, 3, 4});
    plant(2, {1, 0x0400, 2, 1});  // nearer but out of its reach
    cell({0, 1, 2});
    kit::w8(kActor + 0x70B, 1);
    kit::call(game::func_80083838, kActor);
    EXPECT_EQ(kit::rf32(kActor + 0x10C), 3.0f);
    EXPECT_EQ(kit::rf32(kActor + 0x110), 3.0f);

    // The field at +0x10C is still rewritten, from the 3.0 of the run before to the start value
    // 1000.0.
    kit::w8(kActor + 0x70B, 0);  // not tracking: the start value stays
    kit::call(game::func_80083838, kActor);
    EXPECT_EQ(kit::rf32(kActor + 0x10C), 1000.0f);
}

// An object fires when its distance is at most its reach and the counter has passed its threshold:
// 100 against a threshold of 100 is not enough. Exit, trigger and switch cases fire with 0xA000,
// while the camera fires with 0x8000 alone, even in a dialogue.
TEST_F(MapHelpersTest, ProximityFiresTriggersByKindThresholdReachAndDialogue) {
    struct Case {
        const char* what;
        Object o;
        uint32_t dialogue;
        std::vector<std::string> calls;
    } cases[] = {
        {"exit", {7, 0xA000, 1, 2}, 0, {"ActorInExitTrigger", "UseExit"}},
        {"camera", {8, 0x8000, 1, 2}, 1, {"UpdateCameraObject"}},
        {"trigger", {9, 0xA000, 1, 2}, 0, {"CallObjectHandlerB", "UseEventTrigger"}},
        {"switch", {10, 0xA000, 1, 2}, 0, {"CallObjectHandlerB", "UseSwitch"}},
        {"switch in a dialogue", {10, 0xA000, 1, 2}, 1, {}},
        {"trigger not enabled", {9, 0x8000, 1, 2}, 0, {}},
        {"not a trigger object", {9, 0x2000, 1, 2}, 0, {}},
        {"out of reach", {9, 0xA000, 3, 2}, 0, {}},
        {"at its reach", {9, 0xA000, 2, 2}, 0, {"CallObjectHandlerB", "UseEventTrigger"}},
        {"threshold not passed", {9, 0xA000, 1, 2, 100}, 0, {}},
        {"kind 11", {11, 0xA000, 1, 2}, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A far object of another kind comes first in the cell, so the scan must go on to the
        // second index to reach the one under test.
        plant(0, {1, 0, 50, 1});
        plant(1, c.o);
        cell({0, 1});
        dialogue_ = c.dialogue;
        // Calls pile up in the recorder, so each case starts from an empty log.
        rec_->clear();
        kit::call(game::func_80083838, kActor);
        EXPECT_EQ(names(), c.calls);
        // These loops check arguments only for calls that were made; whether a call was made at
        // all is settled by the list above.
        for (const char* use : {"UseExit", "UseEventTrigger", "UseSwitch"})
            for (const auto& u : rec_->calls_of(use)) EXPECT_EQ(u.args, (std::vector<uint32_t>{object(1), 0, 1}));
        for (const auto& u : rec_->calls_of("UpdateCameraObject"))
            EXPECT_EQ(u.args, (std::vector<uint32_t>{kActor + 0x68, object(1), 0x800D829C, kit::r32(0x800D8094)}));
    }
}

}  // namespace
