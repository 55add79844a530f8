// The section grid on a generated cartridge: a crossing keeps the sections still in the grid
// and loads one column, slots outside the table stay reset, the first of two equal old slots
// is taken over, hidden neighbours are released, the ground swaps of flag 0x1399, a centre
// without ids stops with its text, the heap gate, and arrived models placed once.
#include "fuzz.h"
#include "objects/objects.h"
#include "sections_fixture.h"
#include "memory/memory.h"

namespace sectiontest {
namespace {

namespace o = game::objects;

class GridTest : public SectionsTest {};

// Loads the grid around (5, 7), lets the models arrive, then loads around (6, 7), one step along
// x. Map x 5 and 6 must shift down one slot column with their contents, x 7 must be loaded, and x
// 4 released.
TEST_F(GridTest, CrossingKeepsTwoColumnsLoadsTheNewOneAndReleasesTheOld) {
    add_area(3, 8, 5, 9);
    // The arguments are first x, last x, first z, last z. The area covers x 4 to 7 and z 6 to 8,
    // which both loads need, with a margin around it.
    load(5, 7);
    // The centre at once (serial 0), then the others in grid order; neighbours' models queued.
    EXPECT_EQ(kit::r32(slot(1, 1) + game::mem::map_section_slot::serial), 0u);
    // The centre takes serial 0 and the other eight follow: slots (0, 0) to (0, 2) get 1 to 3, (1,
    // 0) gets 4, (1, 2) gets 5 and column 2 gets 6 to 8.
    EXPECT_EQ(kit::r32(slot(2, 2) + game::mem::map_section_slot::serial), 8u);
    EXPECT_NE(kit::r32(slot(1, 1) + game::mem::map_section_slot::ground), 0u);
    EXPECT_EQ(kit::r32(game::mem::current_map), record(slot(1, 1)));
    EXPECT_EQ(queued().size(), 8u + 2u);  // eight grounds, two seconds of x 5 (the centre's is made)
    settle();

    struct Kept {
        uint32_t item, serial, ground, second;
    };
    Kept before[3][3];
    // The snapshot has to be taken before the second load, which rewrites the slots in place. The
    // released column can only be checked from it.
    for (uint32_t x = 0; x < 3; x++)
        for (uint32_t z = 0; z < 3; z++) {
            const uint32_t s = slot(x, z);
            before[x][z] = {item(s), kit::r32(s + game::mem::map_section_slot::serial), kit::r32(s + game::mem::map_section_slot::ground), kit::r32(s + game::mem::map_section_slot::second)};
        }
    // From here the recorder holds only calls of the second load, so the counts and call indices
    // below start at 0.
    rec().clear();
    load(6, 7);

    EXPECT_EQ(kit::rs16(game::mem::section_grid_centre_x), 6);
    EXPECT_EQ(kit::rs16(game::mem::section_grid_centre_z), 7);
    for (uint32_t x = 0; x < 2; x++)
        for (uint32_t z = 0; z < 3; z++) {
            SCOPED_TRACE("slot " + std::to_string(x) + ", " + std::to_string(z));
            const uint32_t s = slot(x, z);
            // Old slot column x + 1 is new column x: map x 5 sat in column 1 and now sits in
            // column 0.
            const Kept& k = before[x + 1][z];
            EXPECT_EQ(item(s), k.item);
            EXPECT_EQ(kit::r32(s + game::mem::map_section_slot::serial), k.serial);
            EXPECT_EQ(kit::r32(s + game::mem::map_section_slot::ground), k.ground);
            EXPECT_EQ(kit::r32(s + game::mem::map_section_slot::second), k.second);
            EXPECT_EQ(kit::r8(s + game::mem::map_section_slot::state), gr::kept_state);
            // The code belongs to the position and does not travel with the section. Map section
            // (6, 8) had code 0x22 and now has 0x12.
            EXPECT_EQ(kit::r8(s + game::mem::map_section_slot::code), 16 * x + z);
        }
    // x 7: records at once with the next serials, their models queued; the centre moved.
    std::vector<std::pair<uint32_t, uint32_t>> want_queue;
    for (uint32_t z = 0; z < 3; z++) {
        const uint32_t s = slot(2, z);
        // The centre's z is 7, so slot z 0 is map z 6.
        EXPECT_EQ(kit::r32(s + game::mem::map_section_slot::record_id), static_cast<uint32_t>(records_[{7, 6 + static_cast<int>(z)}]));
        EXPECT_NE(item(s), 0u);
        // The first load used serials 0 to 8. Kept sections use up no new ones, so the new column
        // continues with 9, 10 and 11.
        EXPECT_EQ(kit::r32(s + game::mem::map_section_slot::serial), 9u + z);
        EXPECT_EQ(kit::r8(s + game::mem::map_section_slot::fade), 255);
        // A queue entry names the address of the slot field that receives the model. The order
        // counts as well: ground before second, slot by slot.
        want_queue.push_back({s + game::mem::map_section_slot::ground, static_cast<uint32_t>(ground_)});
        want_queue.push_back({s + game::mem::map_section_slot::second, static_cast<uint32_t>(second_)});
    }
    // Equality of the whole list also shows that kept sections are not asked for a second time.
    EXPECT_EQ(queued(), want_queue);
    EXPECT_EQ(kit::r32(game::mem::current_map), record(slot(1, 1)));
    EXPECT_EQ(kit::r32(game::mem::section_grid_current_map_copy), record(slot(1, 1)));
    // x 4 released: groups and sounds by serial, its models to the free queue.
    std::vector<std::pair<uint32_t, uint16_t>> want_freed;
    for (uint32_t z = 0; z < 3; z++) {
        // The serial comes from the snapshot because slot column 0 already holds map x 5 by now.
        EXPECT_EQ(args_of("ReleaseSectionGroups", z), (std::vector<uint32_t>{game::mem::map_object_groups, before[0][z].serial}));
        EXPECT_EQ(args_of("StopSoundsOfKey", z).at(1), before[0][z].serial);
        // One model per slot is expected here, since the sections of x 4 have no second model.
        want_freed.push_back({before[0][z].ground, 1});
    }
    EXPECT_EQ(freed(), want_freed);
    EXPECT_EQ(count("ReleaseSectionGroups"), 3u);
    // Each loaded record registered its contents with its serial and grid code.
    for (uint32_t z = 0; z < 3; z++) {
        // The last argument is the grid code: column 2 gives 16 * 2 + z, so 0x20 to 0x22.
        EXPECT_EQ(args_of("PlayVoiceSamples", z),
                  (std::vector<uint32_t>{game::mem::sound_manager, record(slot(2, z)), 9u + z, 0x20u + z}));
        EXPECT_EQ(args_of("SpawnSectionGroups", z),
                  (std::vector<uint32_t>{game::mem::map_object_groups, record(slot(2, z)), 9u + z, 0x20u + z}));
    }
}

TEST_F(GridTest, SlotsOutsideTheTableStayResetAndLoadNothing) {
    struct Case {
        int x, z;
        std::vector<std::pair<uint32_t, uint32_t>> outside;  // slots (x slot, z slot)
    };
    // Centre (1, 1) covers x 0 to 2 and z 0 to 2, and its five slots with x 0 or z 0 are outside.
    // Centre (21, 29) reaches x 22 and z 30, while (1, 15) loses only the column of x 0.
    const Case cases[] = {
        {1, 1, {{0, 0}, {0, 1}, {0, 2}, {1, 0}, {2, 0}}},
        {21, 29, {{2, 0}, {2, 1}, {2, 2}, {0, 2}, {1, 2}}},
        {1, 15, {{0, 0}, {0, 1}, {0, 2}}},
    };
    // These areas plant every section that lies inside the table around the three centres. A slot
    // found empty is therefore empty because of its position, not for lack of data.
    add_area(1, 2, 1, 2);
    add_area(20, 21, 28, 29);
    add_area(1, 2, 14, 16);
    open();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.z));
        // Each case starts with reset slots and an empty queue. Otherwise sections of the previous
        // centre could be taken over, or its requests counted again.
        kit::call(game::ResetSectionSlots);
        kit::call(game::InitAssetLoadQueue, game::mem::load_queue);
        load(c.x, c.z);
        for (const auto& [x, z] : c.outside) {
            const uint32_t s = slot(x, z);
            for (uint32_t field : {game::mem::map_section_slot::ground_id, game::mem::map_section_slot::ground, game::mem::map_section_slot::record_id, game::mem::map_section_slot::item, game::mem::map_section_slot::second_id})
                EXPECT_EQ(kit::r32(s + field), 0u);
            EXPECT_EQ(kit::r8(s + game::mem::map_section_slot::state), gr::reset_state);
            EXPECT_EQ(kit::r8(s + game::mem::map_section_slot::code), 16 * x + z);
        }
        uint32_t grounds = 0;
        for (const auto& [destination, id] : queued()) {
            // The remainder of the distance from the first slot is the field's offset within its
            // slot, so destination - field is the address of the slot itself.
            const uint32_t field = (destination - game::mem::section_grid_slots) % game::mem::map_section_slot::size;
            grounds += field == game::mem::map_section_slot::ground ? 1 : 0;
            for (const auto& [x, z] : c.outside) EXPECT_NE(destination - field, slot(x, z));
        }
        // A corner leaves 9 - 5 - 1 = 3 queued grounds, the edge case 9 - 3 - 1 = 5.
        EXPECT_EQ(grounds, 9u - c.outside.size() - 1);  // the others but the centre, whose is made
        kit::call(game::FreeAllMapSections);
    }
}

// Calls ReuseLoadedSection directly on a hand-made array of nine old slots, so that duplicates can
// be planted which a normal load would not give.
TEST_F(GridTest, TheFirstOfTwoEqualOldSlotsIsTakenOver) {
    const uint32_t old = kit::alloc(9 * game::mem::map_section_slot::size);
    // Ground, second and serial are derived from item, so each copied value shows which old slot
    // and which field it came from. The planted code 0x22 differs from both targets' codes, which
    // would expose a copied code.
    auto plant = [&](uint32_t k, uint32_t ground, uint32_t record, uint32_t second, uint32_t item) {
        const uint32_t s = old + game::mem::map_section_slot::size * k;
        kit::w32(s + game::mem::map_section_slot::ground_id, ground);
        kit::w32(s + game::mem::map_section_slot::record_id, record);
        kit::w32(s + game::mem::map_section_slot::second_id, second);
        kit::w32(s + game::mem::map_section_slot::item, item);
        kit::w32(s + game::mem::map_section_slot::ground, item + 1);
        kit::w32(s + game::mem::map_section_slot::second, item + 2);
        kit::w32(s + game::mem::map_section_slot::serial, item + 3);
        kit::w8(s + game::mem::map_section_slot::fade, static_cast<uint8_t>(item));
        kit::w8(s + game::mem::map_section_slot::code, 0x22);
    };
    plant(2, 40, 41, 0, 0x100);
    plant(5, 40, 41, 7, 0x200);  // the same ids (the second model is not compared)
    // Same ground as the other two but another record, so neither lookup with record 41 may take
    // it.
    plant(7, 40, 42, 0, 0x300);
    const uint32_t s = slot(1, 1);
    // The reset has to come before the ids are written, because it clears them. It also gives the
    // slot its own code 0x11.
    kit::call(game::ResetSectionSlot, s, 1, 1);
    kit::w32(s + game::mem::map_section_slot::ground_id, 40);
    kit::w32(s + game::mem::map_section_slot::record_id, 41);
    // 9 matches neither planted second id (0 and 7). The takeover must still succeed, and must
    // leave this id as it is.
    kit::w32(s + game::mem::map_section_slot::second_id, 9);
    kit::call(game::ReuseLoadedSection, old, s);
    EXPECT_EQ(item(s), 0x100u);
    EXPECT_EQ(kit::r32(s + game::mem::map_section_slot::ground), 0x101u);
    EXPECT_EQ(kit::r32(s + game::mem::map_section_slot::second), 0x102u);
    EXPECT_EQ(kit::r32(s + game::mem::map_section_slot::serial), 0x103u);
    EXPECT_EQ(kit::r8(s + game::mem::map_section_slot::fade), 0x00);
    EXPECT_EQ(kit::r8(s + game::mem::map_section_slot::state), gr::kept_state);
    EXPECT_EQ(kit::r8(s + game::mem::map_section_slot::code), 0x11);  // its own code stays
    EXPECT_EQ(kit::r32(s + game::mem::map_section_slot::second_id), 9u);
    // The old slot is zeroed once taken, so its models and serial have one owner and the same slot
    // cannot match again.
    EXPECT_EQ(kit::read_bytes(old + 2 * game::mem::map_section_slot::size, game::mem::map_section_slot::size), std::vector<uint8_t>(game::mem::map_section_slot::size, 0));
    EXPECT_EQ(kit::r32(old + 5 * game::mem::map_section_slot::size + game::mem::map_section_slot::item), 0x200u);
    // The next new slot with those ids takes the second.
    const uint32_t t = slot(0, 0);
    kit::call(game::ResetSectionSlot, t, 0, 0);
    kit::w32(t + game::mem::map_section_slot::ground_id, 40);
    kit::w32(t + game::mem::map_section_slot::record_id, 41);
    kit::call(game::ReuseLoadedSection, old, t);
    EXPECT_EQ(item(t), 0x200u);
    // A slot without a ground model takes nothing.
    const uint32_t u = slot(2, 2);
    kit::call(game::ResetSectionSlot, u, 2, 2);
    // The ground id is still 0 after the reset. Old slot 7 has the same record id 42, but that
    // alone is not enough for a match.
    kit::w32(u + game::mem::map_section_slot::record_id, 42);
    kit::call(game::ReuseLoadedSection, old, u);
    EXPECT_EQ(item(u), 0u);
    EXPECT_EQ(kit::r32(old + 7 * game::mem::map_section_slot::size + game::mem::map_section_slot::item), 0x300u);
}

// The centre's record carries one bit per neighbour to hide. The test makes one hidden neighbour
// already loaded and the other new, because only the loaded one has groups to release.
TEST_F(GridTest, AHiddenNeighbourBitReleasesThatNeighbour) {
    // Neighbour pair k names slot k in grid order, the centre skipped.
    const std::pair<uint16_t, uint16_t> pairs[8] = {{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 2}, {2, 0}, {2, 1}, {2, 2}};
    for (uint32_t k = 0; k < 8; k++) {
        // An entry of the neighbour table is two 16-bit values, slot x then slot z, so entries lie
        // 4 bytes apart.
        kit::w16(game::mem::section_grid_neighbours + 4 * k, pairs[k].first);
        kit::w16(game::mem::section_grid_neighbours + 4 * k + 2, pairs[k].second);
    }
    // 0x41 has bits 0 and 6 set. Around (5, 7) neighbour 0 is (4, 6) and neighbour 6, slot (2, 1),
    // is (6, 7).
    add_section(5, 7, SectionDesc{0x41, {}, {}, 0});  // hides neighbours 0 and 6
    add_area(3, 6, 6, 8);
    // With this centre (4, 6) sits in slot (1, 0), the fourth neighbour in grid order, hence
    // serial 4. Section (6, 7) is not in the grid yet.
    load(4, 7);  // (4, 6), neighbour 0 of (5, 7), is loaded now (serial 4)
    settle();
    rec().clear();
    load(5, 7);
    for (uint32_t k = 0; k < 8; k++) {
        SCOPED_TRACE("neighbour " + std::to_string(k));
        const uint32_t s = slot(pairs[k].first, pairs[k].second);
        const bool hidden = k == 0 || k == 6;
        EXPECT_EQ(kit::r32(s + game::mem::map_section_slot::ground_id) == 0, hidden);
        EXPECT_EQ(kit::r32(s + game::mem::map_section_slot::record_id) == 0, hidden);
        EXPECT_EQ(item(s) == 0, hidden);
        bool queued_ground = false;
        for (const auto& [destination, id] : queued()) queued_ground |= destination == s + game::mem::map_section_slot::ground;
        // Slot columns 0 and 1 were kept from the first load and have their grounds after
        // settle(), so only column 2 still needs requests.
        EXPECT_EQ(queued_ground, !hidden && pairs[k].first == 2);  // only the new column's are missing
        if (hidden) {
            EXPECT_EQ(kit::r32(s + game::mem::map_section_slot::ground), 0u);
        }
    }
    // The old x 3 column, then the loaded hidden neighbour with its groups and sounds.
    ASSERT_EQ(count("ReleaseSectionGroups"), 4u);
    EXPECT_EQ(args_of("ReleaseSectionGroups", 3), (std::vector<uint32_t>{game::mem::map_object_groups, 4}));
}

TEST_F(GridTest, Flag1399SwapsTwoGroundModels) {
    struct Case {
        int32_t ground;
        uint32_t flag;
        int32_t loaded;
        bool asked;
    };
    // The last two rows are ids that must not even read the flag: one beside a swapped id, and one
    // that is itself the result of a swap.
    const Case cases[] = {
        {0x11F9, 1, 0x35AF, true}, {0xEA9, 1, 0x35BA, true}, {0x11F9, 0, 0x11F9, true},
        {0xEA9, 0, 0xEA9, true},   {0x11FA, 1, 0x11FA, false}, {0x35AF, 1, 0x35AF, false},
    };
    uint32_t flag = 0;
    // The hook captures flag by reference, so a case changes the answer by assigning the variable
    // and no new hook is needed.
    rec().at(0x8001FD5C, "GetGameFlag", 1, [&flag](uint8_t*, recomp_context*) { return flag; });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ground);
        rec().clear();
        flag = c.flag;
        set_table(9, 9, c.ground, 5, 0);
        // SetSectionGrid only has to fill in the ids here. The centre's slot (1, 1) then shows the
        // id after the swap.
        kit::call(game::SetSectionGrid, 9, 9);
        EXPECT_EQ(kit::rs32(slot(1, 1) + game::mem::map_section_slot::ground_id), c.loaded);
        const auto asked = rec().calls_of("GetGameFlag");
        EXPECT_EQ(asked.size(), c.asked ? 1u : 0u);
        if (!asked.empty()) {
            EXPECT_EQ(asked[0].args.at(0), 0x1399u);
        }
    }
    // A slot whose ground model is already there stops the game.
    kit::w32(slot(1, 1) + game::mem::map_section_slot::ground, 0x80300000);
    EXPECT_EQ(kit::crashed([] { kit::call(game::ApplySectionModelSwaps, slot(1, 1)); }), 0x8000AA14u);
}

TEST_F(GridTest, ACentreWithoutIdsWritesItsTextAndStops) {
    struct Case {
        const char* what;
        int32_t ground;
        bool record;
        uint8_t mode;
        int x;
        char letter;
    };
    // The letter stands for the x index counted from 'A' at 1: 5 gives 'E' and 21 gives 'U'.
    const Case cases[] = {
        {"no ground model", 0, true, wd::mode_walking, 5, 'E'},
        {"no record", 7, false, wd::mode_walking, 1, 'A'},
        {"in a fight on the map", 0, true, wd::mode_fight, 21, 'U'},
    };
    // The two actors stand at different places, so the printed position tells whose was used: the
    // leader's when walking, the fighter's in a fight.
    const uint32_t leader = make_actor(12.5f, 3.0f, -7.25f), fighter = make_actor(-4.0f, 0.0f, 30.5f);
    kit::w32(game::mem::field_state, leader);
    const uint32_t fight = kit::alloc(0x40), combatant = kit::alloc(0x40);
    // In a fight the position is found through the combat record, its current combatant and that
    // one's actor slot. Slot 3 of a table of 4-byte pointers is at offset 12.
    kit::w32(game::mem::combat_record, fight);
    kit::w32(fight + game::mem::combat_state::current, combatant);
    kit::w8(combatant + game::mem::combatant::actor_slot, 3);
    kit::w32(game::mem::combat_actor_table + 12, fighter);
    // A negative id shows that the 16-bit value is sign-extended on its way into the text.
    kit::w16(game::mem::section_grid_map_id, static_cast<uint16_t>(-2));
    // Nine argument words: buffer, format, two doubles of two words each, map id, letter and z
    // index.
    rec().at(0x800C2F80, "sprintf", 9);
    const int32_t record_id = cart_.add(kSectionKind, section_record({}));
    open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rec().clear();
        kit::w8(game::mem::game_mode, c.mode);
        kit::call(game::ResetSectionSlots);
        set_table(c.x, 4, c.ground, c.record ? record_id : 0, 0);
        const auto stop = kit::crashed([&] { kit::call(game::LoadMapSection, c.x, 4); });
        ASSERT_EQ(stop, 0x8000B05Cu);
        const auto args = args_of("sprintf");
        ASSERT_EQ(args.size(), 9u);
        const float x = c.mode == wd::mode_fight ? -4.0f : 12.5f, z = c.mode == wd::mode_fight ? 30.5f : -7.25f;
        // A float passed to a variadic function is widened to a double and arrives as two words,
        // the high one first. The copy rebuilds its bits without converting the value.
        auto as_double = [&](uint32_t hi, uint32_t lo) {
            const uint64_t bits = (static_cast<uint64_t>(hi) << 32) | lo;
            double d;
            std::memcpy(&d, &bits, 8);
            return d;
        };
        EXPECT_EQ(args[0], game::mem::text_buffer);
        EXPECT_EQ(args[1], game::mem::section_grid_crash_format);
        EXPECT_EQ(as_double(args[2], args[3]), static_cast<double>(x));
        EXPECT_EQ(as_double(args[4], args[5]), static_cast<double>(z));
        EXPECT_EQ(static_cast<int32_t>(args[6]), -2);
        EXPECT_EQ(args[7], static_cast<uint32_t>(c.letter));
        EXPECT_EQ(args[8], 4u);
        set_table(c.x, 4, 0, 0, 0);
    }
}

TEST_F(GridTest, HeapGateComparesFreeMemoryThenTheLargestBlock) {
    kit::w8(game::mem::largest_stale, 1);  // the cache is made when first asked
    // The limits below are built from the live heap's own figures, so the cases fall exactly on
    // the boundary whatever the fixture has allocated.
    const uint32_t free_bytes = kit::call(game::HeapGetFree).u32(), largest = kit::call(game::HeapLargestFree).u32();
    ASSERT_GT(largest, 0u);
    struct Case {
        const char* what;
        uint16_t hold;
        uint32_t min_free, min_block;
        uint32_t room;
    };
    // Both comparisons are strict: a figure equal to its minimum does not pass. One passing
    // comparison is enough, so each of the first two cases makes the other fail. A hold lets even
    // the highest minima through.
    const Case cases[] = {
        {"free above its minimum", 0, free_bytes - 1, 0xFFFFFFFFu, 1},
        {"largest block above its minimum", 0, free_bytes, largest - 1, 1},
        {"neither", 0, free_bytes, largest, 0},
        {"held streaming", 1, 0xFFFFFFFFu, 0xFFFFFFFFu, 1},
    };
    for (uint32_t kind = 0; kind < 5; kind++)
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + ", kind " + std::to_string(kind));
            for (uint32_t k = 0; k < 5; k++) {
                // The other kinds get minima of 0, which the free memory exceeds. Reading the
                // wrong kind's entry would then report room in the \"neither\" case.
                kit::w32(game::mem::section_grid_free_minima + 4 * k, k == kind ? c.min_free : 0);
                kit::w32(game::mem::section_grid_block_minima + 4 * k, k == kind ? c.min_block : 0);
            }
            kit::w16(game::mem::streaming_hold, c.hold);
            // Cleared before each call, so a 1 afterwards comes from this refusal and not from an
            // earlier case.
            kit::w16(game::mem::section_grid_heap_short, 0);
            EXPECT_EQ(kit::call(game::HeapHasRoomFor, kind).u32(), c.room);
            EXPECT_EQ(kit::r16(game::mem::section_grid_heap_short), c.room ? 0 : 1);
        }
}

TEST_F(GridTest, RefusedNeighbourModelsAreNotQueuedButTheCentresAreMade) {
    add_area(4, 6, 6, 8);
    // No 32-bit figure can be above 0xFFFFFFFF, so the gate refuses every kind.
    for (uint32_t k = 0; k < 5; k++) kit::w32(game::mem::section_grid_free_minima + 4 * k, 0xFFFFFFFFu);
    for (uint32_t k = 0; k < 5; k++) kit::w32(game::mem::section_grid_block_minima + 4 * k, 0xFFFFFFFFu);
    load(5, 7);
    EXPECT_TRUE(queued().empty());
    EXPECT_EQ(kit::r16(game::mem::section_grid_heap_short), 1);
    // The centre's two models are made at once and do not depend on the gate. Only the neighbours'
    // models pass through it.
    EXPECT_NE(kit::r32(slot(1, 1) + game::mem::map_section_slot::ground), 0u);
    EXPECT_NE(kit::r32(slot(1, 1) + game::mem::map_section_slot::second), 0u);
    EXPECT_NE(item(slot(0, 0)), 0u);  // the records load all the same
}

TEST_F(GridTest, ArrivedModelsArePlacedOnceByTheirGridCode) {
    add_area(4, 6, 6, 8);
    load(5, 7);
    // The queue must be processed before FinishSectionLoads, which places only models that have
    // arrived.
    kit::call(game::ProcessAssetLoadQueue, game::mem::load_queue, 1);
    kit::call(game::FinishSectionLoads);
    for (uint32_t x = 0; x < 3; x++)
        for (uint32_t z = 0; z < 3; z++) {
            SCOPED_TRACE(std::to_string(x) + ", " + std::to_string(z));
            const uint32_t s = slot(x, z), model = kit::r32(s + game::mem::map_section_slot::ground);
            ASSERT_NE(model, 0u);
            // Column 1 is map x 5, whose sections have a second model, so both low bits are
            // cleared. Columns 0 and 2 keep bit 1, which leaves 2.
            EXPECT_EQ(kit::r8(s + game::mem::map_section_slot::state) & 3, x == 1 ? 0 : 2) << "the second model's bit stays without one";
            // Places are relative to the centre section, which lies at the origin. Slot (0, 0)
            // therefore goes to (-kW, -kD).
            const float ox[3] = {-kW, 0.0f, kW}, oz[3] = {-kD, 0.0f, kD};
            EXPECT_EQ(kit::rf32(model + game::mem::model_instance::matrix + 0x30), ox[x]);
            EXPECT_EQ(kit::rf32(model + game::mem::model_instance::matrix + 0x34), 0.0f);
            EXPECT_EQ(kit::rf32(model + game::mem::model_instance::matrix + 0x38), oz[z]);
            EXPECT_EQ(kit::rf32(model + game::mem::model_instance::matrix + 0x00), 1.0f);
            // The two values differ only in bit 0x4, which the centre's model lacks.
            EXPECT_EQ(kit::r32(model + game::mem::model_instance::flags), x == 1 && z == 1 ? 0x118u : 0x11Cu);
        }
    // Placed once: moved models stay where they are.
    const uint32_t model = kit::r32(slot(0, 0) + game::mem::map_section_slot::ground);
    // 1.5 is a value that placing would replace, so finding it unchanged shows that the second
    // call skipped the model.
    kit::wf32(model + game::mem::model_instance::matrix + 0x30, 1.5f);
    rec().clear();
    kit::call(game::FinishSectionLoads);
    EXPECT_EQ(kit::rf32(model + game::mem::model_instance::matrix + 0x30), 1.5f);
    EXPECT_EQ(count("PlayVoiceSamples"), 0u);
    // With the sound flag every loaded section registers its sounds again, once.
    kit::w16(game::mem::section_grid_sounds_again, 1);
    kit::call(game::FinishSectionLoads);
    EXPECT_EQ(count("PlayVoiceSamples"), 9u);
    EXPECT_EQ(args_of("PlayVoiceSamples", 0),
              (std::vector<uint32_t>{game::mem::sound_manager, record(slot(0, 0)), kit::r32(slot(0, 0) + game::mem::map_section_slot::serial), 0x00}));
    EXPECT_EQ(kit::r16(game::mem::section_grid_sounds_again), 0);
    // A code outside the grid sets the model up but leaves its place.
    kit::call(game::PlaceSectionModel, model, 0x23);
    EXPECT_EQ(kit::rf32(model + game::mem::model_instance::matrix + 0x30), 0.0f) << "the identity's translation";
    kit::call(game::PlaceSectionModel, 0, 0x11);  // no model: nothing
}

TEST_F(GridTest, TheTableEntryOfAGridCodeIsItsSlotsRecord) {
    add_area(4, 6, 6, 8);
    load(5, 7);
    for (uint32_t x = 0; x < 3; x++)
        for (uint32_t z = 0; z < 3; z++)
            EXPECT_EQ(kit::call(game::GetMapTableEntry, 16 * x + z).u32(), record(slot(x, z)));
    // Freeing the slot must also empty the lookup: code 0x21 is slot (2, 1), and its entry becomes
    // 0 instead of keeping the old record.
    kit::call(game::FreeMapSection, slot(2, 1), 1, 0);
    EXPECT_EQ(kit::call(game::GetMapTableEntry, 0x21).u32(), 0u);
}

TEST_F(GridTest, SavedIndicesOffTheTableEndInTheCentresCheck) {
    add_area(3, 8, 3, 9);
    rec().at(0x800C2F80, "sprintf", 2);
    open();
    kit::Fuzz fuzz(0x5EC7, 300);
    // The near ranges overshoot the table by a few indices on each side, so its edges are hit
    // often. The wide range covers every signed 16-bit value.
    std::uniform_int_distribution<int> near_x(-2, 24), near_z(-2, 32), any(-32768, 32767);
    for (int i = 0; i < fuzz.cases; i++) {
        SCOPED_TRACE(fuzz.at(i));
        const bool near = fuzz.rng() % 2 == 0;
        const int x = near ? near_x(fuzz.rng) : any(fuzz.rng), z = near ? near_z(fuzz.rng) : any(fuzz.rng);
        rec().clear();
        const auto stop = kit::crashed([&] { kit::call(game::LoadMapSection, x, z); });
        // Only the planted area can serve as a centre. An index inside the table but without ids
        // ends in the same stop as one far outside.
        const bool planted = x >= 3 && x <= 8 && z >= 3 && z <= 9;
        EXPECT_EQ(stop.has_value(), !planted) << x << ", " << z;
        if (stop) {
            EXPECT_EQ(*stop, 0x8000B05Cu);
            EXPECT_EQ(count("sprintf"), 1u);
        }
        // The clean-up runs after stops as well as after loads, so one pair's slots and requests
        // do not reach the next.
        kit::call(game::FreeAllMapSections);
        kit::call(game::InitAssetLoadQueue, game::mem::load_queue);
        kit::call(game::func_800CC1B4, game::mem::far_cells_free_queue);
    }
}

}  // namespace
}  // namespace sectiontest
