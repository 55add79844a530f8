// Releasing sections and the heap watches: what each use-queue and keep pair releases, an
// empty slot, the grid's models dropped by a flush with only the diagonal keeping theirs, a
// second flush before the field view ran stopping the game, and the walking and fight watches
// with their thresholds and cooldowns.
#include "heap/heap.h"
#include "sections_fixture.h"
#include "world/hooks.h"
#include "memory/memory.h"

namespace sectiontest {
namespace {

namespace hp = game::heap;

// Loads sections into the grid of three by three slots, plants prop models or heap figures in game
// memory, and checks what the release, flush and watch functions do with them. Releases are read
// from the free queue in order, as pairs of an address and a flag, so the queue is emptied between
// loading and releasing where the exact list matters. The watches only read the heap counters,
// which lets planted numbers stand in for a fragmented heap. These four addresses are markers for
// the props' models and are compared, not read.
constexpr uint32_t kModelA = 0x80600010, kModelB = 0x80600020, kModelC = 0x80600030, kModelD = 0x80600040;

// Adds the planting of models and heap counters to the sections fixture. The objects from props()
// and the indexes used in plant_prop_models() have to agree: 0 and 1 are the props whose models
// are released, 2 is the one of another kind.
class MemoryTest : public SectionsTest {
protected:
    // A record with a kind-0 prop holding models A and B (and an empty entry between them), a
    // kind-0 prop whose model C is a model record, and another kind's model D.
    static SectionDesc props() {
        auto of_kind = [](uint16_t kind) {
            ObjectDesc o;
            o.kind = kind;
            return o;
        };
        SectionDesc s;
        s.objects = {of_kind(0), of_kind(0), of_kind(5)};
        return s;
    }
    // Writes the models straight into a loaded record, so the section must have been loaded from
    // props() first. Entry 1 of the first prop is left alone inside a count of 3: the release has
    // to step over the gap and still reach model B.
    static void plant_prop_models(uint32_t rec) {
        const uint32_t objects = kit::r32(rec + game::mem::section_record::objects);
        auto entry = [&](uint32_t i, uint32_t k) { return objects + game::mem::map_object::size * i + game::mem::map_object_model::instance + game::mem::map_object_model::entry_size * k; };
        kit::w16(objects + game::mem::map_object_model::count, 3);
        kit::w32(entry(0, 0), kModelA);
        kit::w32(entry(0, 2), kModelB);
        kit::w16(objects + game::mem::map_object::size + game::mem::map_object_model::count, 1);
        // This flag marks model C as a model record, and it is why C is expected in the queue with
        // 0 where A and B have 1.
        kit::w16(objects + game::mem::map_object::size + game::mem::map_object_model::prop_flags, game::mem::map_object_model::animated);
        kit::w32(entry(1, 0), kModelC);
        kit::w16(objects + 2 * game::mem::map_object::size + game::mem::map_object_model::count, 1);
        kit::w32(entry(2, 0), kModelD);
    }
    static uint32_t model_word(uint32_t rec, uint32_t i, uint32_t k) {
        return kit::r32(kit::r32(rec + game::mem::section_record::objects) + game::mem::map_object::size * i + game::mem::map_object_model::instance + game::mem::map_object_model::entry_size * k);
    }
    // Sets the figures the watches go by. The stale mark is cleared so that the planted largest
    // block counts as current.
    static void plant_heap(uint32_t blocks, uint32_t free_bytes, uint32_t largest) {
        kit::w32(game::mem::free_count, blocks);
        kit::w32(game::mem::bytes_free, free_bytes);
        kit::w32(game::mem::largest_free, largest);
        kit::w8(game::mem::largest_stale, 0);
    }
    static uint32_t check_map() { return kit::call(game::CheckMapHeap).u32(); }
    static uint32_t check_fight() { return kit::call(game::CheckFightHeap).u32(); }
};

TEST_F(MemoryTest, WhatASectionReleaseTakesByQueueAndKeep) {
    struct Case {
        uint32_t use_queue, keep;
    };
    add_section(5, 7, props(), true);
    add_area(4, 6, 6, 8);
    open();
    // The two arguments act independently. The first decides whether the ground and second models
    // go, the second whether the record, its ids, groups and sounds stay. The prop models go in
    // each of the four combinations, even with both at 0.
    for (const Case c : {Case{1, 0}, Case{0, 1}, Case{1, 1}, Case{0, 0}}) {
        SCOPED_TRACE("use queue " + std::to_string(c.use_queue) + ", keep " + std::to_string(c.keep));
        kit::w16(game::mem::free_guard, 0);
        kit::call(game::InitFreeQueue, game::mem::far_cells_free_queue);
        kit::call(game::ResetSectionSlots);
        load(5, 7);
        // Section (5, 7) is the centre of the grid, hence slot (1, 1). Its pointers, ids and
        // serial are noted now because the release clears some of them.
        const uint32_t s = slot(1, 1), r = record(s), it = item(s), serial = kit::r32(s + game::mem::map_section_slot::serial);
        const uint32_t ground = kit::r32(s + game::mem::map_section_slot::ground), second = kit::r32(s + game::mem::map_section_slot::second);
        const std::vector<uint32_t> ids = {kit::r32(s + game::mem::map_section_slot::ground_id), kit::r32(s + game::mem::map_section_slot::record_id),
                                           kit::r32(s + game::mem::map_section_slot::second_id)};
        plant_prop_models(r);
        // Starts from no bits, so that a 3 afterwards can only come from the release.
        kit::w8(s + game::mem::map_section_slot::state, 0);
        // Loading may have queued blocks of its own. Emptying the queue here leaves only what the
        // release adds.
        kit::w16(game::mem::free_guard, 0);
        kit::call(game::InitFreeQueue, game::mem::far_cells_free_queue);
        rec().clear();

        kit::call(game::FreeMapSection, s, c.use_queue, c.keep);

        std::vector<std::pair<uint32_t, uint16_t>> want;
        // Order counts in this comparison: ground, then second, then the prop models object by
        // object.
        if (c.use_queue) want = {{ground, 1}, {second, 1}};
        for (auto f : std::vector<std::pair<uint32_t, uint16_t>>{{kModelA, 1}, {kModelB, 1}, {kModelC, 0}}) want.push_back(f);
        EXPECT_EQ(freed(), want);
        // Without the queue the slot keeps both pointers, since the models behind them were not
        // released.
        EXPECT_EQ(kit::r32(s + game::mem::map_section_slot::ground), c.use_queue ? 0u : ground);
        EXPECT_EQ(kit::r32(s + game::mem::map_section_slot::second), c.use_queue ? 0u : second);
        // Bit 1 stands for a dropped ground and bit 2 for a dropped second model, so losing both
        // gives 3.
        EXPECT_EQ(kit::r8(s + game::mem::map_section_slot::state), c.use_queue ? 3 : 0);
        EXPECT_EQ(model_word(r, 0, 0), 0u);
        EXPECT_EQ(model_word(r, 1, 0), 0u);
        EXPECT_EQ(model_word(r, 2, 0), kModelD) << "another kind's model stays";
        if (c.keep) {
            EXPECT_EQ(item(s), it);
            EXPECT_EQ(count("ReleaseSectionGroups") + count("StopSoundsOfKey"), 0u);
            EXPECT_EQ(kit::r32(s + game::mem::map_section_slot::record_id), ids[1]);
        } else {
            EXPECT_EQ(item(s), 0u);
            // Groups and sounds are found by the serial the slot had before the release, not by
            // its grid position.
            EXPECT_EQ(args_of("ReleaseSectionGroups"), (std::vector<uint32_t>{game::mem::map_object_groups, serial}));
            EXPECT_EQ(args_of("StopSoundsOfKey"), (std::vector<uint32_t>{game::mem::sound_manager, serial}));
            for (uint32_t field : {game::mem::map_section_slot::ground_id, game::mem::map_section_slot::record_id, game::mem::map_section_slot::second_id}) EXPECT_EQ(kit::r32(s + field), 0u);
        }
        // Frees what this combination left loaded, before the next one resets the slots and loads
        // again.
        kit::call(game::FreeAllMapSections);
    }
}

TEST_F(MemoryTest, AnEmptySlotReleasedWithoutKeepOnlyLosesItsIds) {
    const uint32_t s = slot(0, 2);
    kit::call(game::ResetSectionSlot, s, 0, 2);
    kit::w32(s + game::mem::map_section_slot::ground_id, 4);
    kit::w32(s + game::mem::map_section_slot::record_id, 5);
    kit::w32(s + game::mem::map_section_slot::second_id, 6);
    kit::w32(s + game::mem::map_section_slot::serial, 0x1234);
    // The queue is asked for and nothing is to be kept, the combination that releases the most.
    // With nothing loaded, the ids are still cleared, while serial, state and code stay and
    // neither a block nor a call results.
    kit::call(game::FreeMapSection, s, 1, 0);
    for (uint32_t field : {game::mem::map_section_slot::ground_id, game::mem::map_section_slot::record_id, game::mem::map_section_slot::second_id}) EXPECT_EQ(kit::r32(s + field), 0u);
    EXPECT_EQ(kit::r32(s + game::mem::map_section_slot::serial), 0x1234u);
    EXPECT_EQ(kit::r8(s + game::mem::map_section_slot::state), gr::reset_state);
    EXPECT_EQ(kit::r8(s + game::mem::map_section_slot::code), 0x02);
    EXPECT_TRUE(freed().empty());
    EXPECT_TRUE(rec().calls().empty());
}

// Both whole-grid releases free every slot as a map change does. The one without a caller
// hands nothing that is not a heap block to HeapFree: the game would stop on that.
TEST_F(MemoryTest, ReleasingTheWholeGridFreesEverySlot) {
    struct Case {
        const char* name;
        GameFunction release;
    };
    add_area(4, 6, 6, 8);
    open();
    for (const Case& c : {Case{"FreeAllMapSections", game::FreeAllMapSections},
                          Case{"ReleaseSectionGrid", game::ReleaseSectionGrid}}) {
        SCOPED_TRACE(c.name);
        kit::w16(game::mem::free_guard, 0);
        kit::call(game::InitFreeQueue, game::mem::far_cells_free_queue);
        kit::call(game::ResetSectionSlots);
        load(5, 7);
        settle();
        std::vector<std::pair<uint32_t, uint16_t>> want;
        std::vector<uint32_t> serials;
        // Walks the slots in memory order and notes ground before second, the order in which the
        // release has to queue them. A slot without one of the models adds nothing for it.
        for (uint32_t k = 0; k < game::mem::map_section_slot::count; k++) {
            const uint32_t s = game::mem::section_grid_slots + game::mem::map_section_slot::size * k;
            ASSERT_NE(item(s), 0u);
            for (uint32_t field : {game::mem::map_section_slot::ground, game::mem::map_section_slot::second})
                if (kit::r32(s + field) != 0) want.push_back({kit::r32(s + field), 1});
            serials.push_back(kit::r32(s + game::mem::map_section_slot::serial));
        }
        // Nine slots should give at least nine blocks. Without this, a load that brought no models
        // would let the comparison below pass on two empty lists.
        ASSERT_GE(want.size(), 9u);
        kit::w16(game::mem::free_guard, 0);
        kit::call(game::InitFreeQueue, game::mem::far_cells_free_queue);
        rec().clear();

        EXPECT_FALSE(kit::crashed([&] { kit::call(c.release); }));

        EXPECT_EQ(freed(), want);
        const auto groups = rec().calls_of("ReleaseSectionGroups");
        ASSERT_EQ(groups.size(), 9u);
        for (uint32_t k = 0; k < game::mem::map_section_slot::count; k++) {
            const uint32_t s = game::mem::section_grid_slots + game::mem::map_section_slot::size * k;
            // One call per slot, in slot order, with the serial noted before the release.
            EXPECT_EQ(groups[k].args, (std::vector<uint32_t>{game::mem::map_object_groups, serials[k]}));
            EXPECT_EQ(item(s), 0u);
            for (uint32_t field : {game::mem::map_section_slot::ground_id, game::mem::map_section_slot::record_id, game::mem::map_section_slot::second_id, game::mem::map_section_slot::ground, game::mem::map_section_slot::second})
                EXPECT_EQ(kit::r32(s + field), 0u);
        }
    }
}

TEST_F(MemoryTest, AFlushDropsAllButTheDiagonalsModelsAndKeepsEveryRecord) {
    add_section(5, 7, props(), true);
    // The area starts at (4, 6), so this section lands in slot (0, 0). Together with the centre,
    // two slots of the diagonal hold prop models.
    add_section(4, 6, props());
    add_area(4, 6, 6, 8);
    load(5, 7);
    settle();
    plant_prop_models(record(slot(1, 1)));
    plant_prop_models(record(slot(0, 0)));
    struct Before {
        uint32_t ground, second, item;
        std::vector<uint32_t> ids;
    } before[3][3];
    for (uint32_t x = 0; x < 3; x++)
        for (uint32_t z = 0; z < 3; z++) {
            const uint32_t s = slot(x, z);
            // The flush reports dropped models in the state bits, so they start at 0 in each slot.
            kit::w8(s + game::mem::map_section_slot::state, 0);
            before[x][z] = {kit::r32(s + game::mem::map_section_slot::ground), kit::r32(s + game::mem::map_section_slot::second), item(s),
                            {kit::r32(s), kit::r32(s + 8), kit::r32(s + 16)}};
        }
    kit::w32(game::mem::frame_counter, 77);
    // The view stamp is later than the flush stamp, 77 against 70, which tells the flush that the
    // field view has run since the last one.
    kit::w32(game::mem::section_grid_view_stamp, 77);
    kit::w32(game::mem::section_grid_flush_stamp, 70);
    // Static, because the hook is a lambda without captures and can reach only such variables. The
    // start value of 0xFFFF makes the check fail if the hook never runs.
    static uint32_t seen_cooldown;
    static std::size_t seen_freed;
    seen_cooldown = 0xFFFF;
    game::hooks::set(game::hooks::world::morva_flush_far_props, [](uint8_t*, recomp_context*) {
        seen_cooldown = kit::r16(game::mem::section_grid_flush_cooldown);
        seen_freed = kit::r16(game::mem::far_cells_free_queue + game::mem::free_queue::count);
    });
    rec().clear();
    // The load may already have queued blocks, so the hook's count is compared with this number
    // and not with zero.
    const std::size_t queued_before = freed().size();

    kit::call(game::FlushMapMemory);

    EXPECT_EQ(seen_cooldown, 0u) << "the edition's props go first";
    EXPECT_EQ(seen_freed, queued_before);
    EXPECT_EQ(kit::r16(game::mem::section_grid_flush_cooldown), 120);
    EXPECT_EQ(kit::r16(game::mem::section_grid_flush_request), 1);
    EXPECT_EQ(kit::r32(game::mem::section_grid_flush_stamp), 77u);
    EXPECT_EQ(count("UnloadAllActorResources"), 1u);
    EXPECT_EQ(count("ReleaseSectionGroups") + count("StopSoundsOfKey"), 0u);
    for (uint32_t x = 0; x < 3; x++)
        for (uint32_t z = 0; z < 3; z++) {
            SCOPED_TRACE(std::to_string(x) + ", " + std::to_string(z));
            const uint32_t s = slot(x, z);
            const Before& b = before[x][z];
            // The slots (0, 0), (1, 1) and (2, 2) keep their ground and second models, the other
            // six lose them.
            const bool keeps = x == z;
            EXPECT_EQ(kit::r32(s + game::mem::map_section_slot::ground), keeps ? b.ground : 0u);
            EXPECT_EQ(kit::r32(s + game::mem::map_section_slot::second), keeps ? b.second : 0u);
            // Only a model that was there sets its bit: a slot with ground but no second ends at
            // 1, one with both at 3.
            const uint8_t bits = keeps ? 0 : static_cast<uint8_t>((b.ground ? 1 : 0) | (b.second ? 2 : 0));
            EXPECT_EQ(kit::r8(s + game::mem::map_section_slot::state), bits);
            EXPECT_EQ(item(s), b.item);
            EXPECT_EQ((std::vector<uint32_t>{kit::r32(s), kit::r32(s + 8), kit::r32(s + 16)}), b.ids);
        }
    // Keeping the ground does not spare the props: their models are released in the diagonal slots
    // too.
    for (uint32_t s : {slot(1, 1), slot(0, 0)}) {
        EXPECT_EQ(model_word(record(s), 0, 0), 0u);
        EXPECT_EQ(model_word(record(s), 1, 0), 0u);
    }
    // Again before the field view ran in a later frame: the game stops.
    EXPECT_EQ(kit::crashed([] { kit::call(game::FlushMapMemory); }), 0x8000AE84u);
    kit::w32(game::mem::frame_counter, 78);
    kit::w32(game::mem::section_grid_view_stamp, 78);
    EXPECT_FALSE(kit::crashed([] { kit::call(game::FlushMapMemory); }));
}

TEST_F(MemoryTest, TheWalkingWatchTriggersOnFragmentationOnlyOnMapZero) {
    kit::wf64(game::mem::section_grid_ratio_limit, 0.5);
    struct Case {
        const char* what;
        int16_t map;
        uint32_t blocks, free_bytes, largest;
        uint16_t short_flag, hold;
        uint32_t trigger;
    };
    // On map 0 it takes more than 40 free blocks and a largest block below half of the free bytes:
    // 1000 of 4000 is 0.25 and triggers, 2000 of 4000 is exactly 0.5 and does not. A refused load
    // triggers on either map without these conditions, and held streaming blocks even that.
    const Case cases[] = {
        {"41 blocks, a quarter", 0, 41, 4000, 1000, 0, 0, 1},
        {"40 blocks", 0, 40, 4000, 1000, 0, 0, 0},
        {"half is not below the limit", 0, 50, 4000, 2000, 0, 0, 0},
        {"another map", 3, 60, 4000, 400, 0, 0, 0},
        {"another map, a refused load", 3, 2, 4000, 4000, 1, 0, 1},
        {"map 0, a refused load", 0, 2, 4000, 4000, 1, 0, 1},
        {"held streaming", 0, 41, 4000, 1000, 1, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        plant_heap(c.blocks, c.free_bytes, c.largest);
        kit::w16(game::mem::section_grid_map_id, static_cast<uint16_t>(c.map));
        kit::w16(game::mem::section_grid_heap_short, c.short_flag);
        kit::w16(game::mem::streaming_hold, c.hold);
        // Clears the requests and rests left by the case before, which would otherwise keep the
        // watch quiet.
        for (uint32_t a : {game::mem::section_grid_flush_request, game::mem::section_grid_trigger_cooldown, game::mem::section_grid_frame_skip, game::mem::section_grid_flush_cooldown}) kit::w16(a, 0);
        EXPECT_EQ(check_map(), c.trigger);
        // A trigger uses up the refused-load flag. While streaming is held the flag stays set, so
        // the request is not lost.
        EXPECT_EQ(kit::r16(game::mem::section_grid_heap_short), c.trigger ? 0 : c.short_flag);
        EXPECT_EQ(kit::r16(game::mem::section_grid_flush_request), c.trigger);
        EXPECT_EQ(kit::r16(game::mem::section_grid_trigger_cooldown), c.trigger ? 180 : 0);
        EXPECT_EQ(kit::r16(game::mem::section_grid_frame_skip), c.trigger ? 2 : 0);
    }
}

TEST_F(MemoryTest, TheWalkingWatchRestsAfterATriggerAndLongerAfterAFlush) {
    // An unfragmented heap on another map than 0, so only the refused-load flag can cause a
    // trigger here.
    plant_heap(2, 4000, 4000);
    kit::w16(game::mem::section_grid_map_id, 3);
    // Returns the number of the call that triggered, counting from 1. The limit of 1000 ends the
    // loop if the watch never acts.
    auto calls_until_trigger = [&] {
        uint32_t n = 1;
        kit::w16(game::mem::section_grid_heap_short, 1);  // asked for every time
        while (check_map() == 0 && n < 1000) n++;
        return n;
    };
    kit::w16(game::mem::section_grid_heap_short, 1);
    ASSERT_EQ(check_map(), 1u);
    EXPECT_EQ(calls_until_trigger(), 180u);  // 179 quiet calls, the 180th may act
    // A flush right after a trigger: its 120 calls do not count down the trigger's rest.
    kit::w32(game::mem::frame_counter, 5);
    kit::w32(game::mem::section_grid_view_stamp, 5);
    // Empties the grid, since only the flush's cooldown is wanted here and not its releases.
    kit::call(game::ResetSectionSlots);
    kit::call(game::FlushMapMemory);
    // The two rests run one after the other: 120 calls use up the flush cooldown while the other
    // stays at 180, and only then does that one count. The next trigger comes 300 calls after the
    // flush.
    for (uint32_t i = 0; i < 120; i++) ASSERT_EQ(check_map(), 0u) << i;
    EXPECT_EQ(kit::r16(game::mem::section_grid_trigger_cooldown), 180);
    EXPECT_EQ(kit::r16(game::mem::section_grid_flush_cooldown), 0);
    EXPECT_EQ(calls_until_trigger(), 180u);
}

TEST_F(MemoryTest, TheFightWatchReloadsActorsWhenTheHeapIsFragmented) {
    kit::wf32(game::mem::section_grid_fight_free_limit, 1000.0f);
    kit::wf32(game::mem::section_grid_fight_block_limit, 500.0f);
    struct Case {
        const char* what;
        uint32_t blocks, free_bytes, largest;
        uint16_t hold;
        uint32_t acts;
    };
    // The three conditions must hold together, and each limit itself does not count: more than 40
    // blocks, more than 1000 bytes free and a largest block under 500. Each quiet case changes
    // just one value of the first.
    const Case cases[] = {
        {"fragmented", 41, 1001, 499, 0, 1},   {"40 blocks", 40, 1001, 499, 0, 0},
        {"free at its limit", 41, 1000, 499, 0, 0}, {"largest at its limit", 41, 1001, 500, 0, 0},
        {"held streaming", 41, 1001, 499, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rec().clear();
        plant_heap(c.blocks, c.free_bytes, c.largest);
        kit::w16(game::mem::streaming_hold, c.hold);
        kit::w16(game::mem::section_grid_fight_cooldown, 0);
        kit::w16(game::mem::section_grid_frame_skip, 0);
        EXPECT_EQ(check_fight(), c.acts);
        // Unlike the walking watch, which leaves a flush request behind, this one unloads the
        // actors' resources within the call.
        EXPECT_EQ(count("UnloadAllActorResources"), c.acts);
        EXPECT_EQ(kit::r16(game::mem::section_grid_fight_cooldown), c.acts ? 180 : 0);
        EXPECT_EQ(kit::r16(game::mem::section_grid_frame_skip), c.acts ? 2 : 0);
    }
    // Once every 180 calls at most.
    kit::w16(game::mem::streaming_hold, 0);
    plant_heap(41, 1001, 499);
    ASSERT_EQ(check_fight(), 1u);
    // The first call sets the rest to 180. Calls 1 to 179 after it stay quiet, and the 180th
    // brings the rest to 0 and acts in the same call.
    for (uint32_t i = 1; i < 180; i++) ASSERT_EQ(check_fight(), 0u) << i;
    EXPECT_EQ(check_fight(), 1u);
}

}  // namespace
}  // namespace sectiontest
