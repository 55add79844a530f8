// Exits, event triggers, switches, the trigger tests, the gate on using objects and the field
// message box.
#include "map_objects_fixture.h"
#include "memory/memory.h"
#include "memory/records/text.h"

namespace motest {
namespace {

// One distinct flag number per role, so that setting one of them in flags_ cannot satisfy another
// condition by accident. Switch rows use 1400 for the same reason.
constexpr uint16_t kDiscovered = 1300, kMessagesVoid = 1301, kCheckVoid = 1302, kUsedFlag = 1303, kCondition = 1304;
constexpr uint32_t kSelectAnimation = 0x80096530;

// Adds two recording doubles and an exit planter to the map object fixture. A test plants an
// object, sets flags_ and found_, calls the game routine, then reads the recorded calls and the
// object's memory.
class TriggersTest : public MapObjectsTest {
protected:
    void SetUp() override {
        MapObjectsTest::SetUp();
        texts_ = kit::alloc(0x800);
        kit::w32(texts_ + game::mem::main_texts::discovery, kit::alloc_string("You found a way"));
        kit::w32(game::mem::text_table, texts_);
        // A recognisable value: a later 4321 in map_object_exit_stamp shows that the stamp was
        // taken from this counter.
        kit::w32(game::mem::frame_counter, 4321);
        // The double reads found_ at the time of the call, so a test can change the answer between
        // calls without registering it again.
        rec().at(game::fn::PartyThiefCheck, "PartyDiscoveryCheck", 1, [this](uint8_t*, recomp_context*) { return found_; });
        rec().at(kSelectAnimation, "SelectAnimation", 2);
    }
    // A button exit at index 1 with messages, check and discovery fields.
    uint32_t exit(uint16_t flags = game::mem::map_object::enabled) {
        // The contact flag is left out of the default flags, which is what makes this a button
        // exit. It stands at the origin with radius 5.
        const uint32_t o = put(1, game::mem::map_object::kind_exit, flags, {0, 0, 0}, 5.0f);
        kit::w16(o + game::mem::map_object_exit::messages, mo::no_messages);
        kit::w16(o + game::mem::map_object_exit::check_void, kCheckVoid);
        kit::w16(o + game::mem::map_object_exit::messages_void, kMessagesVoid);
        kit::w16(o + game::mem::map_object_exit::discovered, kDiscovered);
        kit::w16(o + game::mem::map_object::presence, 1);
        kit::w16(o + game::mem::map_object::done, kUsedFlag);
        return o;
    }
    // True for exactly one request, made for this object. Two requests, or one for another exit,
    // give false, and the count runs from the last rec().clear(), so clear the recorder before the
    // call under test.
    bool exited(uint32_t o) const {
        const auto e = rec_->calls_of("RequestMapExit");
        return e.size() == 1 && e[0].args[0] == o;
    }
    uint32_t texts_ = 0, found_ = 0;
};

// With a required level of 5, a found value of 5 or 9 answers 1 and zeroes the level, while 4
// answers 0 and leaves 5 in place. A set discovered flag also zeroes the level, but without asking
// the party check.
TEST_F(TriggersTest, DiscoveryNeedsExactlyTheRequiredLevel) {
    struct Case {
        const char* what;
        // A presence of 0 refuses before the party check is reached: the last row finds 9, which
        // would be enough, yet expects no recorded check and an untouched level.
        uint32_t found, discovered, presence;
        uint32_t answer;
        uint16_t level_after;
        bool checked;
    };
    const Case cases[] = {
        {"exactly the level", 5, 0, 1, 1, 0, true},
        {"one level lower", 4, 0, 1, 0, 5, true},
        {"above", 9, 0, 1, 1, 0, true},
        {"already discovered", 0, 1, 1, 1, 0, false},
        {"not there", 9, 0, 0, 0, 5, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const uint32_t o = exit();
        // The level has to be written again in each pass, because a successful case zeroes it in
        // the record.
        kit::w16(o + game::mem::map_object_exit::level, 5);
        kit::w16(o + game::mem::map_object::presence, static_cast<uint16_t>(c.presence));
        flags_[kDiscovered] = c.discovered;
        found_ = c.found;
        // Drops the calls of earlier rows, so the count of party checks below belongs to this row
        // alone.
        rec().clear();
        EXPECT_EQ(kit::call(game::ExitMayUse, o, leader_).u32(), c.answer);
        EXPECT_EQ(kit::r16(o + game::mem::map_object_exit::level), c.level_after);
        EXPECT_EQ(rec().calls_of("PartyDiscoveryCheck").size(), c.checked ? 1u : 0u);
        if (c.checked) {
            // The check is asked about the party, not about the leader_ that was passed to
            // ExitMayUse.
            EXPECT_EQ(rec().calls_of("PartyDiscoveryCheck")[0].args[0], party_);
        }
    }
}

// ExitMayUse changes the record as a side effect: show and check keep their values while their
// void flags are 0, and become 0 in the call that finds the flags set. The answer is 1 both times,
// so a waiting message or check does not by itself refuse the exit here.
TEST_F(TriggersTest, MayUseClearsMessagesAndCheckOnceTheirFlagsAreSet) {
    const uint32_t o = exit();
    kit::w16(o + game::mem::map_object_exit::show, 1);
    kit::w16(o + game::mem::map_object_exit::check, 3);
    EXPECT_EQ(kit::call(game::ExitMayUse, o, leader_).u32(), 1u);
    EXPECT_EQ(kit::r16(o + game::mem::map_object_exit::show), 1u);
    EXPECT_EQ(kit::r16(o + game::mem::map_object_exit::check), 3u);
    flags_[kMessagesVoid] = 1;
    flags_[kCheckVoid] = 1;
    EXPECT_EQ(kit::call(game::ExitMayUse, o, leader_).u32(), 1u);
    EXPECT_EQ(kit::r16(o + game::mem::map_object_exit::show), 0u);
    EXPECT_EQ(kit::r16(o + game::mem::map_object_exit::check), 0u);
}

// Runs one object and one actor through the whole family of trigger tests, to pin down which of
// them look at the radius, which at the condition flag and which at both.
TEST_F(TriggersTest, TriggerTestsMeasureTheRadiusAndTheCondition) {
    struct Case {
        const char* what;
        float distance;
        uint16_t condition, flags;
        uint32_t measure;
        // radius_check and exit_test always need the condition, and the radius only when measure
        // is 1. point_in needs both whatever measure is. within ignores the condition, so "inside,
        // condition clear" expects 0, 0, 0, 1, and "outside, not measured" expects 1, 0, 1, 0.
        uint32_t radius_check, point_in, exit_test, within;
    };
    // Radius 5; the condition is flag kCondition, inverted by flag bit 0x100.
    const Case cases[] = {
        {"inside, condition set", 4.0f, 1, 0, 1, 1, 1, 1, 1},
        {"on the edge", 5.0f, 1, 0, 1, 1, 1, 1, 1},
        {"outside", 5.5f, 1, 0, 1, 0, 0, 0, 0},
        {"outside, not measured", 50.0f, 1, 0, 0, 1, 0, 1, 0},
        {"inside, condition clear", 1.0f, 0, 0, 1, 0, 0, 0, 1},
        {"inside, inverted", 1.0f, 0, game::mem::map_object::condition_inverted, 1, 1, 1, 1, 1},
        {"outside, not measured, clear", 50.0f, 0, 0, 0, 0, 0, 0, 0},
    };
    const uint32_t actor = new_actor(2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const uint32_t o = put(4, game::mem::map_object::kind_trigger, static_cast<uint16_t>(game::mem::map_object::enabled | c.flags), {1, 2, 3}, 5.0f);
        kit::w16(o + game::mem::map_object::condition, kCondition);
        flags_[kCondition] = c.condition;
        // The actor is moved along y only, so its distance from the centre (1, 2, 3) is exactly
        // c.distance. A distance of 5 puts it at (1, 7, 3), which still counts as inside; 5.5 does
        // not.
        place(actor, {1, 2 + c.distance, 3});
        const uint32_t point = actor + game::mem::actor::position;
        EXPECT_EQ(kit::call(game::CheckTriggerRadius, o, point, c.measure).u32(), c.radius_check);
        EXPECT_EQ(kit::call(game::PointInTrigger, o, point).u32(), c.point_in);
        EXPECT_EQ(kit::call(game::TestExitTrigger, o, actor, c.measure).u32(), c.exit_test);
        EXPECT_EQ(kit::call(game::TestTriggerB, o, actor, c.measure).u32(), c.exit_test);
        EXPECT_EQ(kit::call(game::ActorWithinRadius, o, actor).u32(), c.within);
        // These four take no measure argument and are expected to agree with the measured results,
        // so the rows with measure 0 have no matching expectation for them.
        if (c.measure) {
            EXPECT_EQ(kit::call(game::ActorInTrigger, o, actor).u32(), c.radius_check);
            EXPECT_EQ(kit::call(game::ActorInTriggerHandler, o, actor).u32(), c.radius_check);
            EXPECT_EQ(kit::call(game::ActorInExitTrigger, o, actor).u32(), c.exit_test);
            EXPECT_EQ(kit::call(game::ActorInTriggerB, o, actor).u32(), c.exit_test);
        }
    }
}

// Checks what each switch action touches and what it leaves alone. Action 1 sets the flag named by
// value, 2 selects an animation on the linked object, and 4 rewrites the flags of matching parts.
// Actions 3 and 5 are expected to change only the done flag.
TEST_F(TriggersTest, SwitchActions) {
    const uint32_t part_flags[] = {0x00F0, 0x00F0, 0x00F0, 0x00F0};
    // Parts: switchable id 9, switchable id 8, linked id 9, switchable id 9.
    const uint16_t part_kinds[] = {0x1000 | (9 << 5), 0x1000 | (8 << 5), 0x2000 | (9 << 5), 0x1000 | (9 << 5) | 3};
    const uint32_t parts = kit::r32(section_ + game::mem::section_record::parts);
    struct Case {
        uint16_t action, value, flags;
        // The done flag normally goes from 0 to 1. With done_inverted it goes from 1 to 0, so
        // those rows have to start at 1 for the change to show.
        uint32_t done_before, done_after;
        uint32_t flag_set;  // flag `value` set by action 1
        bool animates;
        std::vector<uint16_t> parts_after;
    };
    const std::vector<Case> cases = {
        {1, 1400, 0, 0, 1, 1, false, {0xF0, 0xF0, 0xF0, 0xF0}},
        {1, 1400, game::mem::map_object::done_inverted, 1, 0, 1, false, {0xF0, 0xF0, 0xF0, 0xF0}},
        {2, 0xFFFE, 0, 0, 1, 0, true, {0xF0, 0xF0, 0xF0, 0xF0}},
        {4, 9, 0, 0, 1, 0, false, {0x3C, 0xF0, 0xF0, 0x3C}},
        {3, 9, 0, 0, 1, 0, false, {0xF0, 0xF0, 0xF0, 0xF0}},
        {5, 9, game::mem::map_object::done_inverted, 1, 0, 0, false, {0xF0, 0xF0, 0xF0, 0xF0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        // Removes flag 1400 left by an earlier action 1 row; otherwise the rows expecting it clear
        // would fail.
        flags_.clear();
        kit::w16(section_ + game::mem::section_record::part_count, 4);
        for (uint32_t i = 0; i < 4; i++) {
            kit::w16(parts + gr::part_size * i + 0x1C, static_cast<uint16_t>(part_flags[i]));
            // The id sits above the low five bits, which take no part in the match: the last part
            // is 0x1123 and still counts as id 9. Part 1 fails on its id, and part 2 on its 0x2000
            // kind.
            kit::w16(parts + gr::part_size * i + 0x1E, part_kinds[i]);
        }
        const uint32_t o = put(2, game::mem::map_object::kind_switch, static_cast<uint16_t>(game::mem::map_object::enabled | c.flags));
        kit::w16(o + game::mem::map_object_switch::action, c.action);
        kit::w16(o + game::mem::map_object_switch::value, c.value);
        // Action 4 applies the and mask first, then the or mask: 0xF0 & 0x30 is 0x30, and 0x30 |
        // 0x0C is 0x3C, the value expected in parts 0 and 3.
        kit::w16(o + game::mem::map_object_switch::and_mask, 0x0030);
        kit::w16(o + game::mem::map_object_switch::or_mask, 0x000C);
        kit::w16(o + game::mem::map_object::done, kUsedFlag);
        // The animation goes to the object linked to the switch, not to the switch itself, so the
        // model is planted on object 3 and its address is expected as the first argument.
        link(2, 3);
        put_model(3, 0x80706000);
        flags_[kUsedFlag] = c.done_before;
        rec().clear();
        kit::call(game::UseSwitch, o);
        EXPECT_EQ(flag(kUsedFlag), c.done_after);
        EXPECT_EQ(flag(1400), c.flag_set);
        const auto anim = rec().calls_of("SelectAnimation");
        // An ASSERT, because anim[0] is read next and must not be taken from an empty list.
        ASSERT_EQ(anim.size(), c.animates ? 1u : 0u);
        if (c.animates) {
            // The 16-bit value 0xFFFE is passed on sign-extended, as 0xFFFFFFFE.
            EXPECT_EQ(anim[0].args, (std::vector<uint32_t>{0x80706000u, 0xFFFFFFFEu}));
        }
        for (uint32_t i = 0; i < 4; i++) EXPECT_EQ(kit::r16(parts + gr::part_size * i + 0x1C), c.parts_after[i]) << i;
    }
    // An animation switch whose model is not loaded does nothing but its done flag.
    const uint32_t o = put(2, game::mem::map_object::kind_switch);
    kit::w16(o + game::mem::map_object_switch::action, 2);
    kit::w16(o + game::mem::map_object::done, kUsedFlag);
    link(2, 3);
    put_model(3, 0);
    flags_[kUsedFlag] = 0;
    rec().clear();
    kit::call(game::UseSwitch, o);
    EXPECT_TRUE(rec().calls_of("SelectAnimation").empty());
    EXPECT_EQ(flag(kUsedFlag), 1u);
}

// The first row is the one state in which objects may be used. Each later row changes a single
// condition from it, so a failure points to the gate that let the call through.
TEST_F(TriggersTest, ExitsAndTriggersWaitForAFreeField) {
    struct Case {
        const char* what;
        uint8_t mode, action;
        bool box;
        uint32_t pending;
        bool acts;
    };
    const Case cases[] = {{"free walking", 1, 3, false, 0, true},  {"box open", 1, 3, true, 0, false},
                          {"quiet walk mode", 9, 3, false, 0, false}, {"field state 2", 1, 2, false, 0, false},
                          {"action pending", 1, 3, false, 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kit::w8(game::mem::game_mode, c.mode);
        kit::w8(game::mem::field_action, c.action);
        kit::w32(game::mem::map_object_message_box, c.box ? 0x80123400 : 0);
        pending_ = c.pending;
        // Zeroed in each pass, or the 4321 of the first row would still be there when a blocked
        // row expects 0.
        kit::w32(game::mem::map_object_exit_stamp, 0);
        const uint32_t contact = put(1, game::mem::map_object::kind_exit, game::mem::map_object::enabled | game::mem::map_object::contact);
        const uint32_t trigger = put(2, game::mem::map_object::kind_trigger);
        kit::w16(trigger + game::mem::map_object_trigger::target, 0x8123);
        kit::w16(trigger + game::mem::map_object_trigger::map, 0xFFFF);
        kit::w16(trigger + game::mem::map_object_trigger::section_x, 4);
        kit::w16(trigger + game::mem::map_object_trigger::section_z, 0x8000);
        kit::w16(trigger + game::mem::map_object_trigger::entry, 0x77);
        rec().clear();
        EXPECT_EQ(kit::call(game::CanUseObjectsNow).u32(), c.acts ? 1u : 0u);
        // Both routines are called in the same state, and their results must agree with
        // CanUseObjectsNow: either both act or neither does.
        kit::call(game::UseExit, contact, 0, 0);
        kit::call(game::UseEventTrigger, trigger, 0, 0x17FFF);
        EXPECT_EQ(exited(contact), c.acts);
        // Read after both calls, so this does not tell which of the two wrote the stamp.
        EXPECT_EQ(kit::r32(game::mem::map_object_exit_stamp), c.acts ? 4321u : 0u);
        const auto walks = rec().calls_of("StoreWalkState");
        ASSERT_EQ(walks.size(), c.acts ? 1u : 0u);
        if (c.acts) {
            // Shows how the halfwords are widened. The target 0x8123 stays unsigned, while the map
            // 0xFFFF and section z 0x8000 are sign-extended. The last argument keeps only its low
            // 16 bits, so 0x17FFF arrives as 0x7FFF.
            EXPECT_EQ(walks[0].args, (std::vector<uint32_t>{0x8123, 0x77, 0xFFFFFFFFu, 4, 0xFFFF8000u, 0x7FFF}));
        }
    }
}

// Takes one exit with every stage still waiting through repeated uses. Each use stops at the first
// unfinished stage, so the order of the steps below matters: discovery, message list, check, then
// the map exit.
TEST_F(TriggersTest, AButtonExitWalksThroughDiscoveryMessagesCheckAndExit) {
    const uint32_t o = exit();
    kit::w16(o + game::mem::map_object_exit::show, 1);
    kit::w16(o + game::mem::map_object_exit::messages, 4);
    kit::w16(o + game::mem::map_object_exit::check, 3);
    kit::w16(o + game::mem::map_object_exit::level, 6);
    // Not discovered: the discovery message.
    kit::call(game::UseExit, o, 0, 0);
    const auto widget = rec().calls_of("NewTextWidget");
    ASSERT_EQ(widget.size(), 1u);
    EXPECT_EQ(kit::read_string(widget[0].args[0]), "You found a way");
    EXPECT_EQ(std::vector<uint32_t>(widget[0].args.begin() + 1, widget[0].args.end()),
              (std::vector<uint32_t>{150, 0xE1E1E1FFu, 0x32323296u, 1}));
    const uint32_t box = kit::r32(game::mem::map_object_message_box);
    ASSERT_NE(box, 0u);
    // Both close fields hold the same address, which differs from the one a plain field message
    // gets.
    EXPECT_EQ(kit::r32(box + game::mem::field_message_box::close_a), 0x80011558u);
    EXPECT_EQ(kit::r32(box + game::mem::field_message_box::close_b), 0x80011558u);
    // The box remembers its exit. CloseDiscoveryMessage is given only the box, and finds the
    // object to use again through this field.
    EXPECT_EQ(kit::r32(box + game::mem::field_message_box::object), o);
    // The level is cleared and the flag set when the message opens, not when it closes, so the
    // next use no longer stops at discovery.
    EXPECT_EQ(kit::r16(o + game::mem::map_object_exit::level), 0u);
    EXPECT_EQ(flag(kDiscovered), 1u);
    EXPECT_TRUE(rec().calls_of("RequestMapExit").empty());
    // While the box is open the exit is not used.
    rec().clear();
    kit::call(game::UseExit, o, 0, 0);
    EXPECT_TRUE(rec().calls_of("BuildTextListScreen").empty());
    EXPECT_TRUE(rec().calls_of("NewTextWidget").empty());
    EXPECT_TRUE(rec().calls_of("RequestMapExit").empty());
    // Closing it uses the exit again at once: the message list comes first.
    kit::call(game::CloseDiscoveryMessage, 0, box);
    EXPECT_EQ(kit::r8(box + kWidgetState), mo::widget_closing);
    // The global box must be cleared before the exit is used again, since an open box blocks
    // UseExit and the message list would never be built.
    EXPECT_EQ(kit::r32(game::mem::map_object_message_box), 0u);
    EXPECT_EQ(rec().calls_of("BuildTextListScreen").size(), 1u);
    // Then the check, then the way out.
    flags_[kMessagesVoid] = 1;
    rec().clear();
    kit::call(game::UseExit, o, 0, 0);
    // The void flag for messages skips the list, and check is still 3 with its own void flag
    // clear, so this use stops at the panel.
    ASSERT_EQ(rec().calls_of("HudStatsPanel").size(), 1u);
    EXPECT_EQ(rec().calls_of("HudStatsPanel")[0].args[0], o);
    flags_[kCheckVoid] = 1;
    rec().clear();
    kit::call(game::UseExit, o, 0, 0);
    EXPECT_TRUE(exited(o));
    EXPECT_EQ(kit::r32(game::mem::map_object_exit_stamp), 4321u);
}

// With show and check both 0, nothing is left between the discovery message and the way out, so
// closing the box alone must produce the map exit request.
TEST_F(TriggersTest, ClosingTheDiscoveryOfAClearedExitTakesItAtOnce) {
    const uint32_t o = exit();
    kit::w16(o + game::mem::map_object_exit::show, 0);
    kit::w16(o + game::mem::map_object_exit::check, 0);
    // Opened directly, without UseExit, so the level and the party check play no part here.
    kit::call(game::ShowDiscoveryMessage, o);
    const uint32_t box = kit::r32(game::mem::map_object_message_box);
    rec().clear();
    EXPECT_EQ(kit::call(game::CloseDiscoveryMessage, 0, box).u32(), 0u);
    EXPECT_TRUE(exited(o));
}

TEST_F(TriggersTest, FieldMessageBoxOpensAndCloses) {
    const uint32_t text = kit::alloc_string("Hello");
    const uint32_t box = kit::call(game::ShowFieldMessage, text).u32();
    EXPECT_EQ(kit::r32(game::mem::map_object_message_box), box);
    EXPECT_EQ(kit::r32(box + game::mem::field_message_box::close_a), 0x8001152Cu);
    EXPECT_EQ(kit::r32(box + game::mem::field_message_box::close_b), 0x8001152Cu);
    EXPECT_EQ(kit::r32(box + game::mem::field_message_box::word_30), 0u);
    EXPECT_EQ(kit::r32(box + game::mem::field_message_box::word_34), 0u);
    // The widget gets the caller's own text address, not that of a copy.
    EXPECT_EQ(rec().calls_of("NewTextWidget")[0].args[0], text);
    EXPECT_EQ(kit::call(game::CloseFieldMessage, 0, box).u32(), 0u);
    EXPECT_EQ(kit::r8(box + kWidgetState), mo::widget_closing);
    EXPECT_EQ(kit::r32(game::mem::map_object_message_box), 0u);
}

// A discovery is pending only while the level is non-zero and the discovered flag is clear. Level
// 3 with the flag set and level 0 with it clear both give 0.
TEST_F(TriggersTest, DiscoveryIsPendingUntilTheFlagIsSet) {
    const uint32_t o = exit();
    const struct {
        uint16_t level;
        uint32_t discovered, pending;
    } cases[] = {{3, 0, 1}, {3, 1, 0}, {0, 0, 0}};
    for (const auto& c : cases) {
        kit::w16(o + game::mem::map_object_exit::level, c.level);
        flags_[kDiscovered] = c.discovered;
        EXPECT_EQ(kit::call(game::IsDiscoveryPending, o).u32(), c.pending);
    }
}

}  // namespace
}  // namespace motest
