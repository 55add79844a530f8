// The HUD's records: made with their pictures in slot order, the hide flags written as the
// shown value flipped, and released through the deferred free queue in slot order.
#include <gtest/gtest.h>

#include "game/hud/field_hud_fixture.h"
#include "hud/hud.h"
#include "memory/memory.h"

namespace fieldhud {
namespace {

using namespace game::hud;

// Compares records by picture id: each slot holds an image address, and pictures_ turns that
// address back into the id it was loaded under, so the expected lists do not depend on where the
// heap placed anything.
class HudRecordsTest : public FieldHudTest {
protected:
    std::vector<uint32_t> picture_ids(uint32_t record, std::initializer_list<uint32_t> slots) {
        std::vector<uint32_t> out;
        for (uint32_t s : slots) out.push_back(pictures_[kit::r32(record + s)]);
        return out;
    }
};

TEST_F(HudRecordsTest, TheHudObjectHoldsItsTenPicturesInSlotOrderAndShowsEverything) {
    // 44 bytes are ten 4-byte picture slots (0x00 to 0x27), the two hide bytes at 0x28 and 0x29,
    // and two bytes left over. The 0xEE fill makes a byte that creation skips stand out from one
    // it sets to 0.
    const uint32_t block = kit::alloc(44);
    for (uint32_t i = 0; i < 44; i++) kit::w8(block + i, 0xEE);  // the heap does not clear
    rec().at(0x8008E6B0, "HeapAlloc", 3, [block](uint8_t*, recomp_context*) { return block; });
    kit::call(game::CreateHudObject);
    EXPECT_EQ(kit::r32(game::mem::hud_object_record), block);
    EXPECT_EQ(rec().calls_of("HeapAlloc")[0].args, (std::vector<uint32_t>{44, game::mem::hud_object_tag, 0}));
    EXPECT_EQ(picture_ids(block, {0x00, 0x04, 0x08, 0x0C, 0x10, 0x14, 0x18, 0x1C, 0x20, 0x24}),
              (std::vector<uint32_t>{27, 442, 440, 435, 436, 438, 439, 437, 443, 441}));
    EXPECT_EQ(kit::r8(block + 0x28), 0);
    EXPECT_EQ(kit::r8(block + 0x29), 0);
    EXPECT_EQ(kit::r8(block + 0x2A), 0xEE);  // not written
}

// The slot at 0x04 is missing from the list and the load count is exactly five, so a picture
// loaded for that word would fail here.
TEST_F(HudRecordsTest, TheCompassRecordLeavesItsSecondWordAlone) {
    kit::call(game::LoadCompassRecord);
    const uint32_t record = kit::r32(game::mem::hud_compass_record);
    ASSERT_NE(record, 0u);
    EXPECT_EQ(picture_ids(record, {0x00, 0x08, 0x0C, 0x10, 0x14}), (std::vector<uint32_t>{27, 24, 25, 26, 23}));
    EXPECT_EQ(rec().calls_of("LoadBundleImage").size(), 5u);
}

// The stored byte is the argument with its lowest bit flipped: 0 gives 1, 1 gives 0, and 3 gives
// 2, which is still nonzero.
TEST_F(HudRecordsTest, HideFlagsAreTheShownValueFlipped) {
    kit::call(game::CreateHudObject);
    const uint32_t o = kit::r32(game::mem::hud_object_record);
    struct Case {
        GameFunction f;
        uint32_t shown, offset, other;
        uint8_t want;
    } cases[] = {
        {game::SetHudShownA, 0, 0x29, 0x28, 1}, {game::SetHudShownA, 1, 0x29, 0x28, 0},
        {game::SetHudShownB, 0, 0x28, 0x29, 1}, {game::SetHudShownB, 1, 0x28, 0x29, 0},
        {game::SetHudShownA, 3, 0x29, 0x28, 2},  // other values hide too
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset * 10 + c.shown);
        // 0x77 is none of the wanted values, so a setter that misses its own byte or touches its
        // neighbour is caught.
        kit::w8(o + 0x28, 0x77);
        kit::w8(o + 0x29, 0x77);
        kit::call(c.f, c.shown);
        EXPECT_EQ(kit::r8(o + c.offset), c.want);
        EXPECT_EQ(kit::r8(o + c.other), 0x77);
    }
}

TEST_F(HudRecordsTest, FreeingQueuesPicturesInSlotOrderThenTheBlock) {
    kit::call(game::CreateHudObject);
    kit::call(game::LoadCompassRecord);
    kit::call(game::LoadRosterFrame);
    const uint32_t o = kit::r32(game::mem::hud_object_record), c = kit::r32(game::mem::hud_compass_record), frame = kit::r32(game::mem::hud_roster_frame);
    EXPECT_EQ(pictures_[frame], 223u);
    // The queue is not drained between the three releases, so this list keeps growing and is
    // compared whole each time. Each entry pairs an address with its kind: 4 for a picture, 7 for
    // the object's block.
    std::vector<std::pair<uint32_t, uint32_t>> want;
    // The slots must be read before the release, which sets them to 0.
    for (uint32_t s = 0; s < 10; s++) want.push_back({kit::r32(o + 4 * s), 4});
    want.push_back({o, 7});
    kit::call(game::FreeHudObject);
    EXPECT_EQ(queued(), want);
    EXPECT_EQ(kit::r32(game::mem::hud_object_record), 0u);
    // The block is still readable here because it was queued, not yet freed.
    for (uint32_t s = 0; s < 10; s++) EXPECT_EQ(kit::r32(o + 4 * s), 0u) << s;

    kit::w32(c + 0x04, 0x12345678);  // never loaded, never released
    for (uint32_t s : {0x00u, 0x08u, 0x0Cu, 0x10u, 0x14u}) want.push_back({kit::r32(c + s), 4});
    // The compass block gets no kind 7 entry in the queue; the drop in heap use is what shows its
    // release.
    const uint32_t used = heap_used();
    kit::call(game::FreeCompassRecord);
    EXPECT_EQ(queued(), want);
    EXPECT_EQ(kit::r32(game::mem::hud_compass_record), 0u);
    EXPECT_LT(heap_used(), used);  // freed at once

    // The roster frame's global holds the picture itself, so one entry is added and no block
    // follows.
    want.push_back({frame, 4});
    kit::call(game::FreeRosterFrame);
    EXPECT_EQ(queued(), want);
    EXPECT_EQ(kit::r32(game::mem::hud_roster_frame), 0u);
    // Everything is released at the queue's next pass.
    for (uint32_t i = 0; i < want.size(); i++) EXPECT_EQ(kit::r16(kQueue + 8 * i + 6), 0u) << i;
}

}  // namespace
}  // namespace fieldhud
