// The 3 x 3 grid of map sections round the party. Re-centring it keeps every section still in
// the new grid, releases the others, loads the centre's record and models at once and puts
// the neighbours' models on the asset load queue, so that a step into a neighbour loads at
// most one row or column of records and stalls the frame for no model.
#include "assets/assets.h"
#include "events/events.h"
#include "heap/heap.h"
#include "libs/math/math.h"
#include "libs/printf/printf.h"
#include "models/models.h"
#include "objects/objects.h"
#include "queues/queues.h"
#include "world/local.h"
#include "memory/memory.h"

namespace game {
namespace {

using namespace world;
using namespace world::grid;

// The party's place for the crash text: the field's leader, or in a fight on the map the
// acting combatant's actor. Nothing missing on the way is read through.
void crash_place(uint8_t* rdram, float& x, float& z) {
    uint32_t actor = mem_u32(rdram, mem::field_state);
    if (mem_u8(rdram, mem::game_mode) == mode_fight) {
        // In a fight the leader's pointer is dropped first, so that a missing combat record or
        // acting combatant gives 0, 0 and not the leader's place.
        actor = 0;
        const uint32_t fight = mem_u32(rdram, mem::combat_record);
        const uint32_t acting = fight == 0 ? 0 : mem_u32(rdram, fight + mem::combat_state::current);
        if (acting != 0) actor = mem_u32(rdram, mem::combat_actor_table + 4u * mem_u8(rdram, acting + mem::combatant::actor_slot));
    }
    x = actor == 0 ? 0.0f : ld(rdram, actor + mem::actor::position);
    z = actor == 0 ? 0.0f : ld(rdram, actor + mem::actor::position + 8);
}

// A centre without a ground model or a record: the text names the place and the section,
// then the game stops.
[[noreturn]] void missing_centre(uint8_t* rdram, recomp_context* ctx) {
    float x, z;
    crash_place(rdram, x, z);
    const int16_t cx = mem_s16(rdram, mem::section_grid_centre_x), cz = mem_s16(rdram, mem::section_grid_centre_z);
    uint64_t dx, dz;
    const double wx = x, wz = z;
    // The coordinates go to sprintf as doubles, passed as two words with the high word first. They
    // have to start at an even argument word, as the calling convention asks; the two arguments
    // before them keep that alignment.
    __builtin_memcpy(&dx, &wx, 8);
    __builtin_memcpy(&dz, &wz, 8);
    const uint32_t letter = 'A' + static_cast<uint8_t>(static_cast<uint8_t>(cx) - 1);
    call_game(rdram, ctx, sprintf,
              {mem::text_buffer, mem::section_grid_crash_format, static_cast<uint32_t>(dx >> 32), static_cast<uint32_t>(dx),
               static_cast<uint32_t>(dz >> 32), static_cast<uint32_t>(dz), s16_word(mem_s16(rdram, mem::section_grid_map_id)), letter,
               s16_word(cz)});
    crash_from(rdram, ctx, fn::LoadMapSection);
}

// The centre's sky after the HUD has read the section's region.
void set_up_centre_sky(uint8_t* rdram, recomp_context* ctx) {
    // The state is sampled on both sides of ApplySectionKind, since the pair decides: open before
    // and after sets up the sky only when the weather word is zero, and then with sky_settle;
    // other pairs set it up with 0.
    const int16_t before = mem_s16(rdram, mem::sky_state);
    abi::call_at(rdram, ctx, fn::ApplySectionKind, {s16_word(mem_s16(rdram, mem::section_grid_centre_x)), s16_word(mem_s16(rdram, mem::section_grid_centre_z))});
    const int16_t after = mem_s16(rdram, mem::sky_state);
    if (before != sky_open || after != sky_open) {
        uint32_t picture = mem_u16(rdram, mem::hud_area_kind);
        const int16_t requested = mem_s16(rdram, mem::section_grid_weather);
        if (after == sky_open && (requested == 1 || requested == 2)) picture = sky_picture_weather;
        abi::call_at(rdram, ctx, fn::SetUpSky, {s16_word(after), picture, abi::float_bits(0.0f)});
        const uint32_t clock = mem_u32(rdram, mem::clock_record);
        if (clock != 0) mem_u32(rdram, mem::hud_daylight) = mem_u32(rdram, clock + mem::world_clock::fog);
    } else if (mem_u32(rdram, mem::section_grid_weather) == 0) {
        abi::call_at(rdram, ctx, fn::SetUpSky, {s16_word(sky_open), s16_word(mem_s16(rdram, mem::hud_area_kind)), abi::float_bits(sky_settle)});
    }
}

// A slot's model: the centre's made at once, a neighbour's queued when the heap has room.
void load_model(uint8_t* rdram, recomp_context* ctx, uint32_t slot, uint32_t id_field, uint32_t model_field,
                uint32_t load_kind, uint32_t option) {
    // The centre is made without asking the heap. A neighbour the heap refuses is left with a zero
    // model word, which is what stream_in looks for when the section is seen, so the load can be
    // tried again later.
    const uint32_t id = mem_u32(rdram, slot + id_field);
    if (mem_u8(rdram, slot + mem::map_section_slot::code) == centre_code) {
        mem_u32(rdram, slot + model_field) = abi::call(CreateModelInstance, rdram, ctx, id);
    } else if (abi::call(HeapHasRoomFor, rdram, ctx, load_kind) != 0) {
        call_game(rdram, ctx, QueueAssetLoad, {mem::load_queue, slot + model_field, 0, id, load_type_model, option});
    }
}

}  // namespace

// Clears the words without giving anything back, so whoever still needs the old pointers must have
// copied or released them before. The code packs both indices: x 2 and z 1 give 0x21.
GAME_FUNC(ResetSectionSlot) {
    const uint32_t slot = abi::a0(ctx);
    zero_words(rdram, slot, mem::map_section_slot::size);
    mem_u8(rdram, slot + mem::map_section_slot::state) = reset_state;
    mem_u8(rdram, slot + mem::map_section_slot::code) = static_cast<uint8_t>(16 * abi::a1(ctx) + abi::a2(ctx));
}

GAME_FUNC(ResetSectionSlots) {
    for (uint32_t x = 0; x < 3; x++)
        for (uint32_t z = 0; z < 3; z++) abi::call(ResetSectionSlot, rdram, ctx, slot_at(x, z), x, z);
}

// The slot index comes from the packed code as z + 3 * x: 0x21 gives 1 + 6 = 7. Both halves must
// be 0 to 2 to stay within the nine slots. The result is 0 while the slot holds no record.
GAME_FUNC(GetMapTableEntry) {
    const uint32_t code = abi::a0(ctx) & 0xFF;
    const uint32_t item = mem_u32(rdram, mem::section_grid_slots + mem::map_section_slot::item + mem::map_section_slot::size * ((code & 3) + 3 * (code >> 4)));
    abi::ret(ctx, item == 0 ? 0 : item + record_offset);
}

GAME_FUNC(SetSectionGrid) {
    const int16_t x = static_cast<int16_t>(abi::a0(ctx)), z = static_cast<int16_t>(abi::a1(ctx));
    mem_s16(rdram, mem::section_grid_centre_x) = x;
    mem_s16(rdram, mem::section_grid_centre_z) = z;
    for (uint32_t i = 0; i < 3; i++)
        for (uint32_t j = 0; j < 3; j++) {
            const uint32_t slot = slot_at(i, j);
            abi::call(ResetSectionSlot, rdram, ctx, slot, i, j);
            const int32_t row = x + static_cast<int32_t>(i) - 1, column = z + static_cast<int32_t>(j) - 1;
            // A place off the map keeps the zero ids of the reset slot, which the loaders take as
            // nothing to load.
            if (row < first_x || row > last_x || column < first_z || column > last_z) continue;
            namespace te = mem::section_table_entry;
            const uint32_t entry = mem::hud_section_grid + te::row_size * static_cast<uint32_t>(row) + te::size * static_cast<uint32_t>(column);
            mem_u32(rdram, slot + mem::map_section_slot::ground_id) = s16_word(mem_s16(rdram, entry + te::ground_id));
            mem_u32(rdram, slot + mem::map_section_slot::record_id) = s16_word(mem_s16(rdram, entry + te::record_id));
            mem_u32(rdram, slot + mem::map_section_slot::second_id) = s16_word(mem_s16(rdram, entry + te::second_id));
            // The swap comes after the ids are in and before the reuse search compares them, so a
            // ground swapped since the last load does not match the old one and is loaded anew.
            abi::call(ApplySectionModelSwaps, rdram, ctx, slot);
        }
}

GAME_FUNC(ApplySectionModelSwaps) {
    const uint32_t slot = abi::a0(ctx);
    // Changing the id under a loaded model would leave the slot naming one ground and holding
    // another, so this stops the game.
    if (mem_u32(rdram, slot + mem::map_section_slot::ground) != 0) crash_from(rdram, ctx, fn::ApplySectionModelSwaps);
    const int32_t id = static_cast<int32_t>(mem_u32(rdram, slot + mem::map_section_slot::ground_id));
    if (id != swap_from_a && id != swap_from_b) return;
    if (abi::call(GetGameFlag, rdram, ctx, swap_flag) == 0) return;
    mem_u32(rdram, slot + mem::map_section_slot::ground_id) = static_cast<uint32_t>(id == swap_from_a ? swap_to_a : swap_to_b);
}

// Moves a loaded section into its new place, found by its ground and record ids. The new slot
// keeps its own code and ids, while the pointers, serial and fade come over from the old one.
GAME_FUNC(ReuseLoadedSection) {
    const uint32_t old = abi::a0(ctx), slot = abi::a1(ctx);
    const uint32_t ground = mem_u32(rdram, slot + mem::map_section_slot::ground_id), record = mem_u32(rdram, slot + mem::map_section_slot::record_id);
    // Without this an empty new slot would match an empty old one, both having zero ids.
    if (ground == 0) return;
    for (uint32_t k = 0; k < mem::map_section_slot::count; k++) {
        const uint32_t o = old + mem::map_section_slot::size * k;
        if (mem_u32(rdram, o + mem::map_section_slot::ground_id) != ground || mem_u32(rdram, o + mem::map_section_slot::record_id) != record) continue;
        for (uint32_t field : {mem::map_section_slot::ground, mem::map_section_slot::item, mem::map_section_slot::second, mem::map_section_slot::serial}) mem_u32(rdram, slot + field) = mem_u32(rdram, o + field);
        mem_u8(rdram, slot + mem::map_section_slot::fade) = mem_u8(rdram, o + mem::map_section_slot::fade);
        mem_u8(rdram, slot + mem::map_section_slot::state) = kept_state;
        zero_words(rdram, o, mem::map_section_slot::size);  // taken over: not released with the old grid
        return;
    }
}

// Does nothing for a slot that has its record or has no record id. LoadMapSection can therefore
// call it for the centre first and for the whole grid afterwards, and a kept section keeps its
// serial and is not spawned again.
GAME_FUNC(LoadSectionData) {
    const uint32_t slot = abi::a0(ctx);
    const uint32_t id = mem_u32(rdram, slot + mem::map_section_slot::record_id);
    if (mem_u32(rdram, slot + mem::map_section_slot::item) != 0 || id == 0) return;
    const uint32_t serial = mem_u32(rdram, mem::section_grid_next_serial);
    mem_u32(rdram, mem::section_grid_next_serial) = serial + 1;
    mem_u32(rdram, slot + mem::map_section_slot::serial) = serial;
    const uint32_t item = abi::call(LoadBundleResource, rdram, ctx, id);
    mem_u32(rdram, slot + mem::map_section_slot::item) = item;
    const uint32_t record = item + record_offset, code = mem_u8(rdram, slot + mem::map_section_slot::code);
    // This must run once for a loaded record: it rewrites the stored kind words and puts a pointer
    // over the surface index, so a second run would read part of the pointer as an index. The item
    // test above sees to that.
    abi::call(PrepareSectionParts, rdram, ctx, record);
    abi::call_at(rdram, ctx, fn::RefreshSectionObjects, {record, code});
    abi::call_at(rdram, ctx, fn::SpawnSectionGroups, {mem::map_object_groups, record, serial, code});
    abi::call(StartMapSoundObjects, rdram, ctx, mem::sound_manager, record, serial, code);
}

// The order carries this: pending loads are run, the old slots copied, the new grid filled, kept
// sections moved over and the rest handed to FreeMapSection, before new records and models are
// asked for.
GAME_FUNC(LoadMapSection) {
    const int16_t x = static_cast<int16_t>(abi::a0(ctx)), z = static_cast<int16_t>(abi::a1(ctx));
    StackFrame frame(ctx, neighbours_size + mem::map_section_slot::size * mem::map_section_slot::count);
    const uint32_t pairs = frame.base(), old = frame.base() + neighbours_size;
    copy_words(rdram, mem::section_grid_neighbours, pairs, neighbours_size);
    // After a flush the neighbours' models are loaded at the next run, not held back.
    const uint32_t option = mem_u16(rdram, mem::section_grid_flush_request) == 0 ? 1 : 0;
    mem_u16(rdram, mem::section_grid_flush_request) = 0;
    // Queue entries hold the addresses of slot words, so the queue is run before those slots are
    // given to other sections; a load landing later would fill the wrong place.
    abi::call(ProcessAssetLoadQueue, rdram, ctx, mem::load_queue, 1);

    // SetSectionGrid wipes the slots without releasing them, so from there on this copy is what
    // holds the old pointers.
    copy_words(rdram, mem::section_grid_slots, old, mem::map_section_slot::size * mem::map_section_slot::count);
    abi::call(SetSectionGrid, rdram, ctx, s16_word(x), s16_word(z));
    for (uint32_t k = 0; k < mem::map_section_slot::count; k++) abi::call(ReuseLoadedSection, rdram, ctx, old, mem::section_grid_slots + mem::map_section_slot::size * k);
    // Sections taken over by ReuseLoadedSection are zeroed in the copy, so this call finds nothing
    // of theirs to free.
    for (uint32_t k = 0; k < mem::map_section_slot::count; k++) abi::call(FreeMapSection, rdram, ctx, old + mem::map_section_slot::size * k, 1, 0);

    // The centre's record comes in ahead of the loop, because its hidden mask decides which
    // neighbours are dropped before their models are asked for.
    abi::call(LoadSectionData, rdram, ctx, mem::section_grid_centre_slot);
    if (mem_u32(rdram, mem::section_grid_centre_slot + mem::map_section_slot::ground_id) == 0 || mem_u32(rdram, mem::section_grid_centre_slot + mem::map_section_slot::record_id) == 0)
        missing_centre(rdram, ctx);

    const uint8_t hidden = mem_u8(rdram, slot_record(rdram, mem::section_grid_centre_slot) + mem::section_record::hidden);
    for (uint32_t k = 0; k < 8; k++)
        if (hidden & (1u << k))
            abi::call(FreeMapSection, rdram, ctx, slot_at(mem_u16(rdram, pairs + 4 * k), mem_u16(rdram, pairs + 4 * k + 2)), 1, 0);

    for (uint32_t k = 0; k < mem::map_section_slot::count; k++) {
        const uint32_t slot = mem::section_grid_slots + mem::map_section_slot::size * k;
        if (mem_u32(rdram, slot + mem::map_section_slot::ground_id) != 0 && mem_u32(rdram, slot + mem::map_section_slot::ground) == 0) {
            // A ground asked for here starts fully shown, so DrawSectionRing does not raise its
            // fade; a kept section has brought its old value along.
            mem_u8(rdram, slot + mem::map_section_slot::fade) = fully_shown;
            load_model(rdram, ctx, slot, mem::map_section_slot::ground_id, mem::map_section_slot::ground, load_ground, option);
        }
        if (mem_u32(rdram, slot + mem::map_section_slot::second_id) != 0 && mem_u32(rdram, slot + mem::map_section_slot::second) == 0)
            load_model(rdram, ctx, slot, mem::map_section_slot::second_id, mem::map_section_slot::second, load_second, option);
        abi::call(LoadSectionData, rdram, ctx, slot);
        if (slot != mem::section_grid_centre_slot) continue;
        const uint32_t record = slot_record(rdram, slot);
        mem_u32(rdram, mem::current_map) = record;
        mem_u32(rdram, mem::section_grid_current_map_copy) = record;
        set_up_centre_sky(rdram, ctx);
    }
    // Tested after the centre's sky has been set up, so the state read here is that of the new
    // section.
    if (mem_u16(rdram, mem::entry_world_kind) == 0 && mem_u32(rdram, mem::map_screen) == 0 && mem_s16(rdram, mem::sky_state) == sky_open)
        abi::call_at(rdram, ctx, fn::MarkSectionVisited, {s16_word(mem_s16(rdram, mem::section_grid_centre_x)), s16_word(mem_s16(rdram, mem::section_grid_centre_z))});
}

// Refuses only when the free total and the largest block are both at or below the minima of this
// kind: with minima 100 and 50, 90 free with a largest block of 60 passes, and 90 with a largest
// block of 40 does not. A non-zero streaming_hold skips the heap test and grants the room. The
// heap-short word is raised here and not lowered.
GAME_FUNC(HeapHasRoomFor) {
    const uint32_t kind = abi::a0(ctx);
    uint32_t room = 1;
    if (mem_u16(rdram, mem::streaming_hold) == 0 && abi::call(HeapGetFree, rdram, ctx) <= mem_u32(rdram, mem::section_grid_free_minima + 4 * kind) &&
        abi::call(HeapLargestFree, rdram, ctx) <= mem_u32(rdram, mem::section_grid_block_minima + 4 * kind)) {
        mem_u16(rdram, mem::section_grid_heap_short) = 1;
        room = 0;
    }
    abi::ret(ctx, room);
}

GAME_FUNC(PlaceSectionModel) {
    const uint32_t model = abi::a0(ctx), code = abi::a1(ctx) & 0xFF;
    if (model == 0) return;
    // The flag word is cleared ahead of the calls that set single flags; after them it would wipe
    // their work.
    mem_u32(rdram, model + mem::model_instance::flags) = 0;
    abi::call(guMtxIdentF, rdram, ctx, model + mem::model_instance::matrix);
    abi::call(guMtxIdentF, rdram, ctx, model + mem::model_instance::camera_matrix);
    abi::call(ModelSetFlag10, rdram, ctx, model);
    abi::call(ModelSetFlag100, rdram, ctx, model);
    abi::call(ModelSetFlag8, rdram, ctx, model);
    abi::call(code == centre_code ? ModelClearFlag4 : ModelSetFlag4, rdram, ctx, model);
    const uint32_t xs = code >> 4, zs = code & 0xF;
    if (xs > 2 || zs > 2) return;
    const float x = grid_slot_offset(ld(rdram, mem::section_grid_extent_x), xs), z = grid_slot_offset(ld(rdram, mem::section_grid_extent_z), zs);
    abi::call(ModelSetPosition, rdram, ctx, model, abi::float_bits(x), abi::float_bits(0.0f), abi::float_bits(z));
}

// A model still on its way is passed over with its mark left standing, so a later call places it.
// The ground and the second model have separate marks because they may arrive in different calls.
GAME_FUNC(FinishSectionLoads) {
    // Each model is placed once, when it is there and still marked as unplaced.
    const struct {
        uint32_t field;
        uint8_t bit;
    } kModels[] = {{mem::map_section_slot::ground, ground_unplaced}, {mem::map_section_slot::second, second_unplaced}};
    for (uint32_t k = 0; k < mem::map_section_slot::count; k++) {
        const uint32_t slot = mem::section_grid_slots + mem::map_section_slot::size * k;
        const uint32_t code = mem_u8(rdram, slot + mem::map_section_slot::code);
        for (const auto& m : kModels) {
            if (mem_u32(rdram, slot + m.field) == 0 || (mem_u8(rdram, slot + mem::map_section_slot::state) & m.bit) == 0) continue;
            mem_u8(rdram, slot + mem::map_section_slot::state) = static_cast<uint8_t>(mem_u8(rdram, slot + mem::map_section_slot::state) & ~m.bit);
            abi::call(PlaceSectionModel, rdram, ctx, mem_u32(rdram, slot + m.field), code);
        }
        if (mem_u32(rdram, slot + mem::map_section_slot::item) != 0 && mem_u16(rdram, mem::section_grid_sounds_again) != 0)
            abi::call(StartMapSoundObjects, rdram, ctx, mem::sound_manager, slot_record(rdram, slot), mem_u32(rdram, slot + mem::map_section_slot::serial), code);
    }
    // Cleared after the loop, since the nine slots test it in turn; cleared inside, it would leave
    // later slots without their sounds.
    mem_u16(rdram, mem::section_grid_sounds_again) = 0;
}

}  // namespace game
