// Map objects: dispatch through the kind handler tables, the model switch, the flag
// conditions, the shared bodies at every address, and the presence pass of a loaded section.
#include "map_objects_fixture.h"
#include "recomp/sections.h"
#include "world/map_objects.h"
#include "memory/memory.h"

namespace motest {
namespace {

constexpr uint32_t kUseBase = 0x80F10000, kMayBase = 0x80F20000, kPresenceBase = 0x80F30000;

class ObjectDispatchTest : public MapObjectsTest {
protected:
    // Handlers of kinds 0, 5 and 12 in each table, each answering its own mark.
    void plant_handlers() {
        // Kinds 0, 5 and 12 cover the first, a middle and the last entry of tables that hold
        // thirteen words, so a wrong index scale or base shows up.
        for (uint32_t kind : {0u, 5u, 12u})
            for (auto [base, table, name] : {std::tuple{kUseBase, game::mem::map_object_use_table, "Use"},
                                             std::tuple{kMayBase, game::mem::map_object_may_use_table, "May"},
                                             std::tuple{kPresenceBase, game::mem::map_object_presence_table, "Presence"}}) {
                // Gives every planted handler its own address. The bases have zero low halves, so
                // the answer is 0x10 times the kind: the use handler of kind 5 sits at 0x80F10050
                // and answers 0x50. The answer is the same in all three tables, so only the
                // recorded name tells which table was used.
                const uint32_t address = base + 0x10 * kind;
                kit::w32(table + 4 * kind, address);
                // Records four arguments, the object and the three that follow it. The lambda
                // captures the address by value because the loop variable is gone when the handler
                // runs.
                rec().at(address, std::string(name) + std::to_string(kind), 4,
                         [address](uint8_t*, recomp_context*) { return address & 0xFFFF; });
            }
    }
};

// Sends the same arguments through the three dispatchers and checks both the answer and the order
// in which the handler received them.
TEST_F(ObjectDispatchTest, EachTableCallsItsKindsHandlerWithItsArgumentOrder) {
    plant_handlers();
    struct Case {
        uint16_t kind;
        GameFunction via;
        std::string name;
        std::vector<uint32_t> args;  // what the handler receives after the object
        uint32_t answer;
    };
    // The use dispatch moves the caller's a1 (masked to 16 bits) to the last place.
    const std::vector<Case> cases = {
        {5, game::CallObjectHandler, "Use5", {7, 9, 0x2345}, 0x50},
        {12, game::CallObjectHandler, "Use12", {7, 9, 0x2345}, 0xC0},
        {0, game::CallObjectHandlerB, "May0", {0x12345, 7, 9}, 0},
        {5, game::CallObjectHandlerB, "May5", {0x12345, 7, 9}, 0x50},
        {12, game::CallObjectHandlerC, "Presence12", {0x12345, 7, 9}, 0xC0},
    };
    // An answer of 0, as for May0, would not prove that a handler ran, so the call count is
    // checked as well.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Drops the calls of the previous case; otherwise a name that comes up again could be
        // counted twice.
        rec().clear();
        const uint32_t o = put(3, c.kind);
        EXPECT_EQ(kit::call(c.via, o, 0x12345, 7, 9).u32(), c.answer);
        const auto calls = rec().calls_of(c.name);
        ASSERT_EQ(calls.size(), 1u);
        // For the use dispatch 0x12345 becomes 0x2345 and arrives last, after 7 and 9. The other
        // two dispatchers pass it whole and in its original place.
        EXPECT_EQ(calls[0].args, (std::vector<uint32_t>{o, c.args[0], c.args[1], c.args[2]}));
    }
}

TEST_F(ObjectDispatchTest, AKindPastTheTablesEndsInTheMissingFunctionStop) {
    // Kind 13 reads the word after the use table: the first word of the may-use table, here an
    // address with no function behind it.
    kit::w32(game::mem::map_object_may_use_table, 0x80F40000);
    // Kind 13 is one more than the last valid index, so the lookup reads 4 * 13 = 0x34 bytes past
    // the start of the use table.
    const uint32_t o = put(0, 13);
    // The lookup failure ends the process, so the call runs in a forked child and the parent
    // checks its exit code and error text.
    const kit::ChildResult r = kit::run_forked([&] { kit::call(game::CallObjectHandler, o, 0, 0, 0); });
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "Failed to find function at 0x80F40000\n");
}

// Switches the linked model to another state and checks three effects: the new model id, the
// cleared instance word and the entry added to the free queue.
TEST_F(MapObjectsTest, ModelStateQueuesTheLoadedModelAndTakesTheStatesId) {
    struct Case {
        uint32_t state, instance;
        uint16_t model_flags;
        uint32_t id_after;
        // The queued kind follows the model's flags: 0 for an animated model, 1 for one without
        // that flag. An instance of 0 queues nothing, even though the id still changes.
        uint32_t queued_kind;  // 0xFF: nothing queued
    };
    const Case cases[] = {
        {0, 0x80701000, 0, 100, 1},  // state 0 keeps the id but still frees the instance
        {1, 0x80702000, 0, 101, 1},
        {2, 0x80703000, game::mem::map_object_model::animated, 102, 0},
        {2, 0, 0, 102, 0xFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        // Empties the queue by its count alone, so each case finds its entry at index 0.
        kit::w16(game::mem::far_cells_free_queue + game::mem::free_queue::count, 0);
        put(0, game::mem::map_object::kind_container);
        const uint32_t model = put_model(1, c.instance);
        kit::w16(model + game::mem::map_object_model::prop_flags, c.model_flags);
        // Ties object 0 to the model in slot 1. The switch is called on the container, yet the
        // fields it changes are in the model.
        link(0, 1);
        kit::call(game::SetObjectModelState, object(0), c.state, section_);
        EXPECT_EQ(kit::r32(model + game::mem::map_object_model::model_id), c.id_after);
        // The instance word ends at 0 in every case, so the model no longer points at what was
        // handed to the queue.
        EXPECT_EQ(kit::r32(model + game::mem::map_object_model::instance), 0u);
        const uint32_t queued = kit::r16(game::mem::far_cells_free_queue + game::mem::free_queue::count);
        if (c.queued_kind == 0xFF) {
            EXPECT_EQ(queued, 0u);
        } else {
            ASSERT_EQ(queued, 1u);
            // A queue entry holds the instance in its first word, the kind in the halfword at 4
            // and a wait count in the halfword at 6.
            EXPECT_EQ(kit::r32(game::mem::far_cells_free_queue), c.instance);
            EXPECT_EQ(kit::r16(game::mem::far_cells_free_queue + 4), c.queued_kind);
            EXPECT_EQ(kit::r16(game::mem::far_cells_free_queue + 6), 0u);  // freed at the next drain
        }
    }
}

// Presence is the flag's value exclusive-or the invert bit 0x80. Stored flag 500 is 1, so it gives
// 1 with flags 0 and 0 with 0x80. The row with 0x8080 shows that the upper bit plays no part.
TEST_F(MapObjectsTest, FlagConditionsFollowTheFlagsAndTheirInvertBits) {
    flags_[500] = 1;
    struct Case {
        uint16_t id, flags;
        uint32_t present;
    };
    // Flag 0 is absent unless inverted, flag 1 the reverse; a stored flag is read.
    const Case cases[] = {{0, 0, 0}, {0, 0x80, 1}, {1, 0, 1}, {1, 0x80, 0},
                          {500, 0, 1}, {500, 0x80, 0}, {501, 0, 0}, {501, 0x8080, 1}};
    // The presence handler of kind 6 agrees.
    kit::w32(game::mem::map_object_presence_table + 4 * game::mem::map_object::kind_ref_point, 0x800111D0);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.id << " " << c.flags);
        const uint32_t o = put(0, game::mem::map_object::kind_ref_point, c.flags);
        kit::w16(o + game::mem::map_object::presence, c.id);
        // The same condition is read by four routes, and they must agree. The last one also asks
        // the kind's presence handler, which answers yes here, so the flag alone decides.
        EXPECT_EQ(kit::call(game::IsObjectPresent, o).u32(), c.present);
        EXPECT_EQ(kit::call(0x80010E24u, o).u32(), c.present);  // ObjectPresenceHandler
        EXPECT_EQ(kit::call(game::ObjectConditionHandler, o).u32(), c.present);
        EXPECT_EQ(kit::call(game::TestObjectFlagAndPresence, o, 0).u32(), c.present);
    }
    // A presence handler that says no makes the joined test false.
    kit::w32(game::mem::map_object_presence_table + 4 * game::mem::map_object::kind_ref_point, 0x80F50000);
    // Planted without an answer function, this handler reports 0.
    rec().at(0x80F50000, "No", 2);
    // The invert bit on an unset flag makes the flag half of the test true, so the result depends
    // on the handler.
    const uint32_t o = put(0, game::mem::map_object::kind_ref_point, 0x80);
    EXPECT_EQ(kit::call(game::TestObjectFlagAndPresence, o, 0x77).u32(), 0u);
    ASSERT_EQ(rec().calls_of("No").size(), 1u);
    // The handler receives the object and the caller's second argument unchanged.
    EXPECT_EQ(rec().calls_of("No")[0].args, (std::vector<uint32_t>{o, 0x77}));
}

TEST_F(MapObjectsTest, FlagHelpersAtEveryAddress) {
    flags_[700] = 1;
    // The five addresses must behave alike, so each gets the same set flag and the same unset one.
    for (uint32_t address : {0x80011620u, 0x8001163Cu, 0x80011658u, 0x80011674u, 0x80011690u}) {
        EXPECT_EQ(kit::call(address, 700).u32(), 1u);
        EXPECT_EQ(kit::call(address, 0x10000 + 701).u32(), 0u);  // only the low 16 bits name the flag
    }
    // Bit 8 inverts the flag: 700 is 1 and gives 0, while 701 is 0 and gives 1. The 0x80 on the
    // third line is a different bit, so 701 stays 0.
    EXPECT_EQ(kit::call(game::TestFlagXorBit8, 700, 0x100).u32(), 0u);
    EXPECT_EQ(kit::call(game::TestFlagXorBit8, 701, 0x100).u32(), 1u);
    EXPECT_EQ(kit::call(game::TestFlagXorBit8, 701, 0x80).u32(), 0u);
    // Here the caller names the invert mask. Flags 0x10100 keep 0x100 after the cut to 16 bits and
    // invert the 1 to 0; flags 0x10000 become 0, so nothing matches the mask and the 1 stands.
    EXPECT_EQ(kit::call(game::TestFlagXorMask, 700, 0x10100, 0x100).u32(), 0u);
    EXPECT_EQ(kit::call(game::TestFlagXorMask, 700, 0x10000, 0x10000).u32(), 1u);  // flags taken as 16 bits
}

// Checks the write with an explicit mask against the one that takes flags and flag number from the
// object; both must leave the same value.
TEST_F(MapObjectsTest, DoneFlagIsSetUnlessTheInvertBitClearsIt) {
    struct Case {
        uint16_t flags;
        uint32_t before, after;
    };
    // With 0x200 clear the flag is set, as 0x8000 shows. With it present a flag of 1 goes to 0,
    // and a flag of 0 remains 0.
    const Case cases[] = {{0x8000, 0, 1}, {0x8200, 1, 0}, {0x0200, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        flags_[800] = c.before;
        kit::call(game::SetFlagUnlessMask, 800, c.flags, 0x200);
        EXPECT_EQ(flag(800), c.after);
        // Puts the starting value back, so the second function is judged on its own write and not
        // on what the first one left.
        flags_[800] = c.before;
        const uint32_t o = put(0, game::mem::map_object::kind_switch, c.flags);
        kit::w16(o + game::mem::map_object::done, 800);
        kit::call(game::WriteObjectDoneFlag, o);
        EXPECT_EQ(flag(800), c.after);
    }
}

TEST_F(MapObjectsTest, EnabledBitIsSetAndCleared) {
    const uint32_t o = put(0, game::mem::map_object::kind_exit, 0x0421);
    // Any nonzero argument tested here, such as 2, turns on bit 0x8000 and leaves the rest: 0x0421
    // becomes 0x8421. The new flags are also the return value.
    EXPECT_EQ(kit::call(game::SetObjectEnabled, o, 2).u32(), 0x8421u);
    EXPECT_EQ(kit::call(game::SetObjectEnabled, o, 0).u32(), 0x0421u);
    EXPECT_EQ(kit::r16(o + game::mem::map_object::flags), 0x0421u);
}

TEST_F(MapObjectsTest, EveryHandlerAndSharedBodyResolves) {
    const uint32_t handlers[] = {
        0x8000EC20, 0x8000ECC8, 0x8000ED6C, 0x8000EDD4, 0x8000EEA4, 0x8000EEE0, 0x8000F008, 0x8000F230, 0x8000F294,
        0x8000F330, 0x8000F3B4, 0x8000F3E0, 0x8000F4C8, 0x8000F5B4, 0x8000F694, 0x8000F6A4, 0x8000FE90, 0x8000FF30,
        0x8000FFE4, 0x800101A4, 0x800101E0, 0x80010214, 0x80010250, 0x800102C0, 0x800103D0, 0x800105EC, 0x800109FC,
        0x80010BC4, 0x80010D08, 0x80010D68, 0x80010DCC, 0x80010E24, 0x80010E40, 0x80010F00, 0x8001108C, 0x80011144,
        0x800111A8, 0x800111E0, 0x80011288, 0x800112D8, 0x8001132C, 0x80011350, 0x800113A0, 0x800113BC, 0x8001141C,
        0x8001143C, 0x80011458, 0x800114A0, 0x800114CC, 0x8001152C, 0x80011558, 0x800115A0, 0x800116AC, 0x80011704,
        0x80011760, 0x80011790, 0x800117C0, 0x80017A20, 0x80017A4C, 0x80017ACC, 0x80017AF8, 0x80017C88};
    // Only looks the addresses up, without calling them, since these handlers would need objects
    // of their own kinds.
    for (uint32_t a : handlers) EXPECT_NE(recomp::find_function(a), nullptr) << std::hex << a;
    // One body of "yes" at six addresses; the text box's kind query at 0x800AE680 answers the same.
    for (uint32_t a : {0x800111D0u, 0x800111D8u, 0x80011348u, 0x8006FFA8u, 0x8009F6B8u, 0x8009F6C0u, 0x800AE680u}) {
        // Stops before the call if the lookup finds nothing, because calling an unresolved address
        // would end the whole test process.
        ASSERT_NE(recomp::find_function(a), nullptr) << std::hex << a;
        EXPECT_EQ(kit::call(a, 0, 0).u32(), 1u) << std::hex << a;
    }
    // Comparing the function pointers shows that the addresses share one body, which equal answers
    // alone could not.
    EXPECT_EQ(recomp::find_function(0x800111D0), recomp::find_function(0x8009F6C0));
    EXPECT_EQ(recomp::find_function(0x80011620), recomp::find_function(0x80011690));
}

// The presence pass with the game's own presence handlers in the table.
class PresencePassTest : public MapObjectsTest {
protected:
    void SetUp() override {
        MapObjectsTest::SetUp();
        // Fills all thirteen entries with yes first; the three real handlers written next must
        // come after this loop or it would overwrite them.
        for (uint32_t k = 0; k < 13; k++) kit::w32(game::mem::map_object_presence_table + 4 * k, 0x800111D0);  // ReturnTrue
        kit::w32(game::mem::map_object_presence_table + 4 * game::mem::map_object::kind_container, 0x80010F00);  // ContainerPresenceHandler
        kit::w32(game::mem::map_object_presence_table + 4 * game::mem::map_object::kind_ref_point, 0x80010E24);  // ObjectPresenceHandler
        kit::w32(game::mem::map_object_presence_table + 4 * game::mem::map_object::kind_exit, 0x800111A8);       // ObjectConditionHandler
        // Three different values, so the chart call can show that map, x and z arrive in the right
        // places.
        kit::w8(game::mem::map_object_map_byte, 0x21);
        kit::w8(game::mem::map_object_section_x_byte, 0x05);
        kit::w8(game::mem::map_object_section_z_byte, 0x07);
    }
    bool enabled(uint32_t i) { return (kit::r16(object(i) + game::mem::map_object::flags) & game::mem::map_object::enabled) != 0; }
};

// Refreshes one section twice, with the hold word at 0 and at 1, and compares the enabled bit of
// nine objects with the row's column for that value.
TEST_F(PresencePassTest, ConditionsHidingBitsAndTheChartDecide) {
    flags_[600] = 1;
    struct Row {
        uint16_t kind, flags, presence;
        bool free, held;  // present with 0x800D7EA4 at 0, and at 1
    };
    const Row rows[] = {
        {game::mem::map_object::kind_ref_point, 0, 0, false, false},
        {game::mem::map_object::kind_ref_point, 0x80, 0, true, true},
        {game::mem::map_object::kind_ref_point, 0, 1, true, true},
        {game::mem::map_object::kind_trigger, game::mem::map_object::hidden_when_free, 0, false, true},
        {game::mem::map_object::kind_trigger, game::mem::map_object::hidden_when_held, 0, true, false},
        {game::mem::map_object::kind_model, 0, 0, false, false},  // the chart says its container was emptied
        {game::mem::map_object::kind_model, 0, 0, true, true},
        {game::mem::map_object::kind_exit, 0, 600, true, true},
        {game::mem::map_object::kind_exit, 0x80, 600, false, false},
    };
    // Number 5 is the row index of the first model object, so that one is hidden while the
    // otherwise equal row 6 stays.
    emptied_ = {5};
    for (uint16_t hold : {0, 1}) {
        SCOPED_TRACE(hold);
        kit::w16(game::mem::streaming_hold, hold);
        for (uint32_t i = 0; i < std::size(rows); i++) {
            // Each starts with the opposite of what it should end with.
            const bool want = hold ? rows[i].held : rows[i].free;
            // Starting from the opposite state means that an object the pass skipped would fail
            // the check.
            const uint32_t o = put(i, rows[i].kind, static_cast<uint16_t>(rows[i].flags | (want ? 0 : game::mem::map_object::enabled)));
            kit::w16(o + game::mem::map_object::presence, rows[i].presence);
        }
        rec().clear();
        kit::call(game::RefreshSectionObjects, section_, 0x1F3);
        for (uint32_t i = 0; i < std::size(rows); i++) EXPECT_EQ(enabled(i), hold ? rows[i].held : rows[i].free) << i;
        // The chart is asked for each model object with the place and the byte passed in.
        const auto charts = rec().calls_of("ChartContainer");
        ASSERT_EQ(charts.size(), 2u);
        // The byte argument 0x1F3 reaches the chart as 0xF3, after the object's index and the
        // three place bytes.
        EXPECT_EQ(charts[0].args, (std::vector<uint32_t>{5, 0x21, 0x05, 0x07, 0xF3, 0}));
        EXPECT_EQ(charts[1].args[0], 6u);
    }
}

// With this word set, kind alone decides: both exits end enabled and the other four objects end
// disabled, whatever their conditions say.
TEST_F(PresencePassTest, ExitsOnlyWordEnablesExactlyTheExits) {
    kit::w32(game::mem::map_object_exits_only, 1);
    put(0, game::mem::map_object::kind_exit, game::mem::map_object::hidden_when_free);  // hidden and without its condition, yet there
    kit::w16(object(0) + game::mem::map_object::presence, 0);
    // Starts enabled with a condition that holds, so only the exits-only rule can turn it off.
    put(1, game::mem::map_object::kind_ref_point, game::mem::map_object::enabled | 0x80);
    const uint32_t plant = put(2, game::mem::map_object::kind_container, game::mem::map_object::enabled | 0x80);
    kit::w16(plant + game::mem::map_object_container::type, 5);
    link(2, 3);
    put_model(3);
    put(4, game::mem::map_object::kind_exit, 0);
    put(5, game::mem::map_object::kind_trigger, game::mem::map_object::enabled);
    kit::call(game::RefreshSectionObjects, section_, 0);
    const bool want[] = {true, false, false, false, true, false};
    for (uint32_t i = 0; i < 6; i++) EXPECT_EQ(enabled(i), want[i]) << i;
    // The linked model would normally lead to a chart question; in this mode none may be asked.
    EXPECT_TRUE(rec().calls_of("ChartContainer").empty());
}

// With no object placed, the one recorded call must be the party skill query, and its answer is
// stored as the factor.
TEST_F(PresencePassTest, NoObjectsOnlyUpdatesThePartyFactor) {
    skill6_ = 2.5f;
    kit::call(game::RefreshSectionObjects, section_, 0);
    EXPECT_EQ(rec().names(), (std::vector<std::string>{"PartySkill6"}));
    EXPECT_EQ(rec().calls_of("PartySkill6")[0].args[0], party_);
    EXPECT_EQ(kit::rf32(game::mem::map_object_party_factor), 2.5f);
}

}  // namespace
}  // namespace motest
