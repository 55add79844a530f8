// The HUD's records: the HUD object and the compass record on the heap, the portrait frame in
// its word. The field view makes them at its start and releases them at its end; pictures and
// the HUD object go through the deferred free queue, so they outlive the frame that drew them.
#include "gfx/gfx.h"
#include "heap/heap.h"
#include "hud/local.h"
#include "queues/queues.h"
#include "memory/memory.h"

namespace game {
namespace hud_records {
namespace {

using namespace hud;

// The pictures of each record, in slot order.
constexpr uint16_t kCompassPictures[] = {27, 24, 25, 26, 23};
constexpr uint32_t kCompassSlots[] = {mem::compass_record::frame, mem::compass_record::letters,
                                      mem::compass_record::letters + 4, mem::compass_record::letters + 8,
                                      mem::compass_record::letters + 12};
constexpr uint16_t kHudPictures[mem::hud_object::slots] = {27, 442, 440, 435, 436, 438, 439, 437, 443, 441};
constexpr uint16_t kPictureKind = 4, kBlockKind = 7;

uint32_t load_picture(uint8_t* rdram, recomp_context* ctx, uint16_t id) {
    return abi::call(LoadBundleImage, rdram, ctx, id);
}
// Queues the picture in the slot word as it is (the queue clears the word).
void queue_slot(uint8_t* rdram, recomp_context* ctx, uint32_t slot) {
    abi::call(QueueFree, rdram, ctx, mem::far_cells_free_queue, slot, kPictureKind, 0);
}

}  // namespace
}  // namespace hud_records

using namespace hud;
using namespace hud_records;

GAME_FUNC(LoadCompassRecord) {
    const uint32_t record = abi::call(HeapAlloc, rdram, ctx, mem::compass_record::size, mem::hud_compass_tag, 0);
    mem_u32(rdram, mem::hud_compass_record) = record;
    for (uint32_t i = 0; i < 5; i++) mem_u32(rdram, record + kCompassSlots[i]) = load_picture(rdram, ctx, kCompassPictures[i]);
}

GAME_FUNC(FreeCompassRecord) {
    const uint32_t record = mem_u32(rdram, mem::hud_compass_record);
    for (uint32_t slot : kCompassSlots) queue_slot(rdram, ctx, record + slot);
    abi::call(HeapFree, rdram, ctx, record, mem::hud_compass_tag, 0);
    mem_u32(rdram, mem::hud_compass_record) = 0;
}

GAME_FUNC(CreateHudObject) {
    const uint32_t object = abi::call(HeapAlloc, rdram, ctx, mem::hud_object::size, mem::hud_object_tag, 0);
    mem_u32(rdram, mem::hud_object_record) = object;
    for (uint32_t i = 0; i < mem::hud_object::slots; i++) mem_u32(rdram, object + 4 * i) = load_picture(rdram, ctx, kHudPictures[i]);
    mem_u8(rdram, object + mem::hud_object::hide_markers) = 0;
    mem_u8(rdram, object + mem::hud_object::hide_moon) = 0;
}

GAME_FUNC(FreeHudObject) {
    const uint32_t object = mem_u32(rdram, mem::hud_object_record);
    for (uint32_t i = 0; i < mem::hud_object::slots; i++) queue_slot(rdram, ctx, object + 4 * i);
    abi::call(QueueFree, rdram, ctx, mem::far_cells_free_queue, mem::hud_object_record, kBlockKind, 0);
}

GAME_FUNC(SetHudShownA) { mem_u8(rdram, mem_u32(rdram, mem::hud_object_record) + mem::hud_object::hide_moon) = static_cast<uint8_t>(abi::a0(ctx) ^ 1u); }
GAME_FUNC(SetHudShownB) {
    mem_u8(rdram, mem_u32(rdram, mem::hud_object_record) + mem::hud_object::hide_markers) = static_cast<uint8_t>(abi::a0(ctx) ^ 1u);
}

GAME_FUNC(LoadRosterFrame) { mem_u32(rdram, mem::hud_roster_frame) = load_picture(rdram, ctx, 223); }
GAME_FUNC(FreeRosterFrame) { queue_slot(rdram, ctx, mem::hud_roster_frame); }

}  // namespace game
