// The action-button scan as built, over the interaction tests' one-cell map, reaching the
// world's own dispatch and may-use handlers through the kind handler tables.
#include "game/interaction/interaction_fixture.h"
#include "world/map_objects.h"
#include "memory/memory.h"

namespace interactiontest {
namespace {

namespace mo = game::world::mo;

class ScanReachesHandlersTest : public InteractionTest {
protected:
    void SetUp() override {
        InteractionTest::SetUp();
        // Only the world's busy test and the linked object stay doubles.
        rec_ = std::make_unique<kit::Recorder>();
        rec().at(at::world_busy, "WorldBusy", 0, [](uint8_t*, recomp_context*) { return 0u; });
        rec().at(at::linked_object, "LinkedObject", 1, [](uint8_t*, recomp_context*) { return 0xFFFFu; });
        rec().at(kUseKind1, "UseContainer", 4);
        kit::w32(game::mem::map_object_may_use_table + 4 * game::mem::map_object::kind_container, 0x800111E0);  // ContainerMayOpen
        kit::w32(game::mem::map_object_use_table + 4 * game::mem::map_object::kind_container, kUseKind1);
    }
    static constexpr uint32_t kUseKind1 = 0x80F70000;
};

TEST_F(ScanReachesHandlersTest, OnlyAContainerWithSomethingInsideIsUsed) {
    place_player({0, 0, 0});
    const uint32_t empty = put_object(3, {1.0f, 0, 0}, game::mem::map_object::kind_container);
    const uint32_t full = put_object(5, {0, 0, 1.5f}, game::mem::map_object::kind_container);
    for (uint32_t o : {empty, full}) kit::wf32(o + game::mem::map_object_container::reach, 2.0f);
    kit::w16(full + game::mem::map_object_container::gold, 12);
    cell_lists({3, 5});
    kit::call(game::SelectInteractionTarget);
    const auto used = rec().calls_of("UseContainer");
    ASSERT_EQ(used.size(), 1u);
    // The use dispatch hands the scan's index over as the last argument.
    EXPECT_EQ(used[0].args[0], full);
    EXPECT_EQ(used[0].args[3], 5u);
}

}  // namespace
}  // namespace interactiontest
