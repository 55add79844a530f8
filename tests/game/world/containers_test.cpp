// Containers and plants: may-open, presence after a load, opening with the item-taking screen
// or the gold message, picking plants, breaking, and the fair-play hook.
#include "map_objects_fixture.h"
#include "databases/databases.h"
#include "world/hooks.h"
#include "memory/memory.h"
#include "memory/records/text.h"

namespace motest {
namespace {

// Runs the game's container functions against emulated memory and checks what they leave behind.
// The fixture fills the tables those functions read and puts recorders in place of the routines
// they call. Each test builds a container at index 2 linked to a model at index 3, writes the
// fields it cares about, calls one function, then compares memory, game flags and recorded calls.
// Flags, gold and records carry over between calls within a test, so the loops reset whatever the
// next case depends on.
constexpr uint32_t kListAdd = 0x80F60000, kBurst = 0x80016C00, kEmitter = 0x800174F8;
// Three different flag numbers, so a check can tell which one the code set.
constexpr uint16_t kOpened = 1200, kDestroyed = 1201, kDone = 1202;
// Kept as raw float bits because recorded call arguments are compared as 32-bit words.
constexpr uint32_t kVolume = 0x3F400000;  // 0.75

class ContainersTest : public MapObjectsTest {
protected:
    void SetUp() override {
        // Has to come first: the lines below write through party_, which the base fixture
        // provides.
        MapObjectsTest::SetUp();
        // Every row gets its own sound id, so the recorded id shows which row was read: type 0
        // must play 1800.
        for (uint32_t t = 0; t < 8; t++) kit::w32(game::mem::map_object_opening_sounds + 4 * t, 1800 + t);
        for (uint32_t s = 0; s < 4; s++) kit::w32(game::mem::map_object_breaking_sounds + 4 * s, 1900 + s);
        // Quarters are exact in binary, so the burst colour can later be compared with plain
        // equality.
        for (uint32_t i = 0; i < 4; i++) kit::wf32(game::mem::map_object_break_colour + 4 * i, 0.25f * static_cast<float>(i + 1));
        // These two come back as raw bits in the burst arguments: 0.5 is 0x3F000000 and 1.5 is
        // 0x3FC00000.
        kit::wf32(game::mem::map_object_break_least, 0.5f);
        kit::wf32(game::mem::map_object_break_most, 1.5f);
        // Not exact in binary, so the breaking test reads the bits back from memory instead of
        // spelling them out.
        kit::wf32(game::mem::map_object_break_step, -0.01f);
        kit::wf32(game::mem::map_object_crop_threshold, 2147483648.0f);
        kit::w32(game::mem::effect_volume, kVolume);
        kit::w32(party_ + game::mem::party::gold, 100);
        // Map 3 and section 4, 5 reappear in this order, after the object index 2, in the chart
        // calls the tests expect.
        kit::w8(game::mem::map_object_map_byte, 3);
        kit::w8(game::mem::map_object_section_x_byte, 4);
        kit::w8(game::mem::map_object_section_z_byte, 5);
        // Crops: the item record of crop c holds the item id 0x700 + c.
        for (uint32_t t = 0; t < 8; t++) kit::w16(game::mem::map_object_crops + 2 * t, static_cast<uint16_t>(t + 1));
        // Container type t looks up crop t + 1, and crop c gives item 0x700 + c. Type 5 therefore
        // yields crop 6 and item 0x706, type 4 yields 0x705. The two steps use different offsets,
        // so skipping either lookup gives a wrong id.
        const uint32_t items = kit::alloc(game::databases::misc_item_size * 10), holder = kit::alloc(0x20);
        for (uint32_t c = 0; c < 10; c++) kit::w16(items + game::databases::misc_item_size * c, static_cast<uint16_t>(0x700 + c));
        // The table is reached through two pointers: the global points to the holder, and the
        // holder's word at +0x18 points to the records.
        kit::w32(holder + 0x18, items);
        kit::w32(game::mem::misc_item_table, holder);
        const uint32_t texts = kit::alloc(0x800);
        kit::w32(texts + game::mem::main_texts::gold_format, kit::alloc_string("Found %d gold"));
        kit::w32(game::mem::text_table, texts);

        // Stands in for the loot roll. It reads loot_ when called, not when registered, so a test
        // can set loot_ after SetUp. Pair slots past loot_.size() keep what they held.
        rec().at(game::fn::FillContainerLoot, "FillContainerLoot", 2, [this](uint8_t*, recomp_context* ctx) {
            // The pairs offset counts from the start of the object, but the argument points at the
            // object's data, so the data offset is taken off again.
            const uint32_t pairs = kit::arg_u32(ctx, 1) + (game::mem::map_object_container::pairs - game::mem::map_object::data);
            for (uint32_t i = 0; i < loot_.size(); i++) {
                // A pair takes four bytes: a 16-bit item id, then a 16-bit count.
                kit::w16(pairs + 4 * i, loot_[i].first);
                kit::w16(pairs + 4 * i + 2, loot_[i].second);
            }
            return 0u;
        });
        // The item list: a vtable whose add slot (at +0x30, +0x34) is a recorder.
        rec().at(game::fn::NewGameObject, "NewGameObject", 1, [this](uint8_t*, recomp_context* ctx) {
            // Remembers the address the game passed in, so later checks can confirm that the adds
            // and the item screen use this same list.
            list_ = kit::arg_u32(ctx, 0);
            const uint32_t vtable = kit::alloc(0x40);
            kit::w32(vtable + 0x34, kListAdd);
            // The first word of the list is its vtable pointer; the game's virtual add call goes
            // through it and ends in the ListAdd recorder.
            kit::w32(list_, vtable);
            return list_;
        });
        rec().at(kListAdd, "ListAdd", 3);
        rec().at(game::fn::OpenLootState, "ItemScreen", 3);
        rec().at(kBurst, "SpawnParticleBurst", 10, [this](uint8_t*, recomp_context* ctx) {
            burst_colour_.clear();
            // The recorder keeps only the pointer argument, so the four floats are copied while
            // the call is still running and the caller's buffer still holds them.
            for (uint32_t k = 0; k < 4; k++) burst_colour_.push_back(kit::rf32(kit::arg_u32(ctx, 2) + 4 * k));
            return 0u;
        });
        rec().at(kEmitter, "CreateObjectEmitter", 4);
    }

    // A container of a type at index 2 with its model object at index 3.
    uint32_t container(uint16_t type, uint16_t flags = game::mem::map_object::enabled) {
        // The x of 4 matters to the reach test, which places its actor relative to it.
        const uint32_t o = put(2, game::mem::map_object::kind_container, flags, {4.0f, 1.0f, 0.0f});
        kit::w16(o + game::mem::map_object_container::type, type);
        kit::w16(o + game::mem::map_object_container::opened, kOpened);
        kit::w16(o + game::mem::map_object_container::destroyed, kDestroyed);
        // By default there is no message list, so opening goes straight on unless a test sets one.
        kit::w16(o + game::mem::map_object_container::messages, mo::no_messages);
        kit::w16(o + game::mem::map_object::done, kDone);
        // Presence and condition 1 count as met even after flags_ is cleared, so a default
        // container stays present until a test gives it another condition.
        kit::w16(o + game::mem::map_object::presence, 1);
        kit::w16(o + game::mem::map_object::condition, 1);
        link(2, 3);
        // The model id starts at 100; the tests expect 101 once opened and 102 once broken.
        put_model(3, 0x80705000);
        return o;
    }
    bool enabled(uint32_t o) const { return (kit::r16(o + game::mem::map_object::flags) & game::mem::map_object::enabled) != 0; }
    // Returns the (item, count) pairs in the order they were added since the records were last
    // cleared. EXPECT is used because the fatal ASSERT macros cannot appear in a function that
    // returns a value.
    std::vector<std::pair<uint32_t, uint32_t>> added() const {
        std::vector<std::pair<uint32_t, uint32_t>> out;
        for (const auto& c : rec_->calls_of("ListAdd")) {
            EXPECT_EQ(c.args[0], list_);
            out.emplace_back(c.args[1], c.args[2]);
        }
        return out;
    }

    std::vector<std::pair<uint16_t, uint16_t>> loot_;
    // Colour of the latest burst only, since the recorder clears it on each call.
    std::vector<float> burst_colour_;
    // Zero until NewGameObject is called; each later call replaces it.
    uint32_t list_ = 0;
};

// Chests need gold, a loot table or an item, while the plant and the special type answer 1 with
// all three at zero. The opened flag shuts a chest but not the special type. The limit is
// inclusive: 2 + 1 = 3, so 3.0 passes, and 3.5 fails even for a plant that also has a quantity.
TEST_F(ContainersTest, MayOpenNeedsReachAndSomethingInside) {
    struct Case {
        const char* what;
        uint16_t type, gold, loot, item;
        uint32_t opened;
        float x;  // the actor's distance
        uint32_t answer;
    };
    // Reach 2 plus the actor's effective size 1.
    const Case cases[] = {
        {"empty chest", 0, 0, 0, 0, 0, 1, 0},     {"gold", 0, 5, 0, 0, 0, 1, 1},
        {"loot table", 3, 0, 9, 0, 0, 1, 1},      {"single item", 1, 0, 0, 44, 0, 1, 1},
        {"plant", 5, 0, 0, 0, 0, 1, 1},           {"special", 7, 0, 0, 0, 0, 1, 1},
        {"opened chest", 0, 5, 0, 0, 1, 1, 0},    {"opened special", 7, 0, 0, 0, 1, 1, 1},
        {"at the reach", 0, 5, 0, 0, 0, 3.0f, 1}, {"beyond the reach", 5, 5, 0, 0, 0, 3.5f, 0},
    };
    const uint32_t actor = new_actor(3);
    kit::wf32(actor + game::mem::actor::effective_size, 1.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const uint32_t o = container(c.type);
        kit::wf32(o + game::mem::map_object_container::reach, 2.0f);
        kit::w16(o + game::mem::map_object_container::gold, c.gold);
        kit::w16(o + game::mem::map_object_container::loot, c.loot);
        kit::w16(o + game::mem::map_object_container::item, c.item);
        // Written in every case, zero included, so the opened flag of one case does not leak into
        // the next.
        flags_[kOpened] = c.opened;
        // Only x differs from the container's position, so the distance is exactly c.x: 3.0 puts
        // the actor at x = 7.
        place(actor, {4.0f + c.x, 1.0f, 0.0f});
        EXPECT_EQ(kit::call(game::ContainerMayOpen, o, actor).u32(), c.answer);
    }
}

// With both set, the message list wins over the check. The list needs the show switch and a real
// list number; if either is missing, the check gets its turn. Either screen puts the opening off,
// so no flag is set and no gold is paid yet.
TEST_F(ContainersTest, MessageListFirstThenTheCheck) {
    struct Case {
        int16_t show;
        uint16_t messages, check;
        // Serves as the trace label and as the name of the recorder expected to fire.
        std::string shown;
    };
    const Case cases[] = {{1, 5, 3, "BuildTextListScreen"}, {0, 5, 3, "HudStatsPanel"},
                          {1, mo::no_messages, 3, "HudStatsPanel"}, {1, 5, 0, "BuildTextListScreen"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        const uint32_t o = container(0);
        kit::w16(o + game::mem::map_object_container::gold, 5);
        kit::w16(o + game::mem::map_object_container::show, static_cast<uint16_t>(c.show));
        kit::w16(o + game::mem::map_object_container::messages, c.messages);
        kit::w16(o + game::mem::map_object_container::check, c.check);
        rec().clear();
        kit::call(game::OpenContainer, o);
        const auto shown = rec().calls_of(c.shown);
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].args[0], o);
        if (c.shown == "HudStatsPanel") {
            EXPECT_EQ(shown[0].args[1], 1u);
        }
        // Exactly one call in total, so the other screen did not appear as well.
        EXPECT_EQ(rec().calls_of("BuildTextListScreen").size() + rec().calls_of("HudStatsPanel").size(), 1u);
        EXPECT_EQ(flag(kOpened), 0u);
        EXPECT_EQ(kit::r32(party_ + game::mem::party::gold), 100u);
    }
}

TEST_F(ContainersTest, GoldOnlyShowsTheMessageAndPaysOnce) {
    for (uint16_t type : {0, 7}) {
        SCOPED_TRACE(type);
        // The first round leaves the opened flag set, which would make the second type's container
        // refuse to open.
        flags_.clear();
        kit::w32(party_ + game::mem::party::gold, 100);
        const uint32_t o = container(type);
        kit::w16(o + game::mem::map_object_container::gold, 25);
        rec().clear();
        kit::call(game::OpenContainer, o);
        // The amount is formatted into the shared text buffer, and the widget is handed that same
        // buffer.
        EXPECT_EQ(kit::read_string(game::mem::text_buffer), "Found 25 gold");
        const auto box = rec().calls_of("NewTextWidget");
        ASSERT_EQ(box.size(), 1u);
        EXPECT_EQ(box[0].args[0], game::mem::text_buffer);
        EXPECT_EQ(kit::r32(party_ + game::mem::party::gold), 125u);
        EXPECT_EQ(flag(kOpened), 1u);
        EXPECT_EQ(flag(kDone), 1u);
        const auto sounds = rec().calls_of("PlaySoundEffect");
        if (type == 7) {
            // The special container hides its model instead of playing the opening.
            ASSERT_EQ(sounds.size(), 1u);
            EXPECT_FALSE(enabled(object(3)));
            EXPECT_EQ(kit::r32(object(3) + game::mem::map_object_model::model_id), 100u);
        } else {
            ASSERT_EQ(sounds.size(), 2u);
            // 1800 is the opening sound in row 0, matching type 0.
            EXPECT_EQ(sounds[0].args, (std::vector<uint32_t>{game::mem::sound_manager, 1800, 0, kVolume, 180, 0}));
            EXPECT_EQ(kit::r32(object(3) + game::mem::map_object_model::model_id), 101u);
        }
        // The gold sound comes last for both types. Its final argument is 60 when an opening sound
        // went before it and 0 for the special container, which has none.
        EXPECT_EQ(sounds.back().args, (std::vector<uint32_t>{game::mem::sound_manager, 1837, 0, kVolume, 300, type == 7 ? 0u : 60u}));
        EXPECT_TRUE(rec().calls_of("ItemScreen").empty());
        // The opened flag now reads as set: the chart is not told, and a second use does nothing.
        EXPECT_TRUE(rec().calls_of("ChartObjectAt").empty());
        rec().clear();
        // Enabled is put back by hand, so the check below proves that the second call itself
        // clears it.
        kit::w16(o + game::mem::map_object::flags, kit::r16(o + game::mem::map_object::flags) | game::mem::map_object::enabled);
        kit::call(game::OpenContainer, o);
        EXPECT_EQ(kit::r32(party_ + game::mem::party::gold), 125u);
        EXPECT_FALSE(enabled(o));
        EXPECT_TRUE(rec().calls_of("PlaySoundEffect").empty());
    }
}

// Table loot goes into the list first, then the single item with a count of 1. The gold is passed
// to the item screen and left out of the party's purse here.
TEST_F(ContainersTest, ItemsGoToTheItemScreenWithTheGold) {
    struct Case {
        uint16_t type, loot;
        int16_t item;
        std::vector<std::pair<uint32_t, uint32_t>> added;
        uint8_t field;
    };
    // The gaps are deliberate. {0, 5} has no item and {11, 0} no count, so both are dropped, and
    // the two empty pairs must not end the scan, because {13, 4} in the last slot is still
    // expected.
    loot_ = {{10, 2}, {0, 5}, {11, 0}, {12, 1}, {0, 0}, {0, 0}, {13, 4}};
    const Case cases[] = {
        {0, 6, 40, {{10, 2}, {12, 1}, {13, 4}, {40, 1}}, 19},
        {7, 6, 0, {{10, 2}, {12, 1}, {13, 4}}, 7},
        // Without a loot table the pairs are not looked at.
        {2, 0, 41, {{41, 1}}, 19},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        flags_.clear();
        const uint32_t o = container(c.type);
        for (uint32_t i = 0; i < 7; i++) kit::w32(o + game::mem::map_object_container::pairs + 4 * i, 0x00630063);  // stale pairs
        kit::w16(o + game::mem::map_object_container::loot, c.loot);
        kit::w16(o + game::mem::map_object_container::item, static_cast<uint16_t>(c.item));
        kit::w16(o + game::mem::map_object_container::gold, 30);
        // Starts at a value no case expects, so both 19 and 7 show that the code wrote the field.
        kit::w8(game::mem::field_action, 3);
        rec().clear();
        kit::call(game::OpenContainer, o);
        EXPECT_EQ(rec().calls_of("FillContainerLoot").size(), c.loot ? 1u : 0u);
        if (c.loot) {
            // The second argument is the address of the object's data, not of the object.
            EXPECT_EQ(rec().calls_of("FillContainerLoot")[0].args[1], o + game::mem::map_object::data);
        }
        EXPECT_EQ(added(), c.added);
        const auto screen = rec().calls_of("ItemScreen");
        ASSERT_EQ(screen.size(), 1u);
        EXPECT_EQ(screen[0].args, (std::vector<uint32_t>{list_, 30, 0xFFFF}));
        EXPECT_EQ(kit::r8(game::mem::field_action), c.field);
        EXPECT_EQ(kit::r32(party_ + game::mem::party::gold), 100u);  // the screen pays the gold
        EXPECT_TRUE(rec().calls_of("NewTextWidget").empty());
        // Drawing from a loot table disables it; the special container was disabled first.
        EXPECT_EQ(enabled(o), c.loot == 0 && c.type != 7);
    }
}

TEST_F(ContainersTest, AChestWithoutAnOpenedFlagIsCharted) {
    const uint32_t o = container(0);
    // With flag number 0 the opened flag cannot record the opening, so the chart has to. The gold
    // test, where a real flag is set, expects no chart call.
    kit::w16(o + game::mem::map_object_container::opened, 0);
    kit::w16(o + game::mem::map_object_container::gold, 1);
    kit::call(game::OpenContainer, o);
    const auto charted = rec().calls_of("ChartObjectAt");
    ASSERT_EQ(charted.size(), 1u);
    EXPECT_EQ(charted[0].args, (std::vector<uint32_t>{2, 3, 4, 5, 17, 1, 10}));
}

// Any one of the three signs is enough to refuse: the container is switched off, and no gold is
// paid and no sound played.
TEST_F(ContainersTest, OpenedDestroyedOrChartedContainersAreOnlyDisabled) {
    struct Case {
        const char* what;
        uint32_t opened, destroyed;
        bool charted;
    };
    const Case cases[] = {{"opened", 1, 0, false}, {"destroyed", 0, 1, false}, {"charted", 0, 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const uint32_t o = container(0);
        kit::w16(o + game::mem::map_object_container::gold, 5);
        flags_[kOpened] = c.opened;
        flags_[kDestroyed] = c.destroyed;
        emptied_ = c.charted ? std::set<uint32_t>{2} : std::set<uint32_t>{};
        rec().clear();
        kit::call(game::OpenContainer, o);
        EXPECT_FALSE(enabled(o));
        EXPECT_EQ(kit::r32(party_ + game::mem::party::gold), 100u);
        EXPECT_TRUE(rec().calls_of("PlaySoundEffect").empty());
        // The chart is consulted in all three cases, even when a flag alone would settle the
        // matter.
        EXPECT_EQ(rec().calls_of("ChartContainer")[0].args, (std::vector<uint32_t>{2, 3, 4, 5, 17, 1}));
    }
}

// The quantity times the party factor is cut to a whole number and then to its low byte, and a
// result of 0 becomes 1. So 1.5 x 3 = 4.5 gives 4, 300 gives 300 - 256 = 44, and 2 x 128 = 256
// wraps to 0 and gives 1.
TEST_F(ContainersTest, PlantCountsWrapAtTwoHundredAndFiftySix) {
    struct Case {
        float factor;
        uint16_t quantity;
        uint32_t count;
    };
    const Case cases[] = {{1.0f, 5, 5}, {1.5f, 3, 4}, {2.0f, 128, 1}, {1.0f, 256, 1}, {1.0f, 257, 1},
                          {1.0f, 300, 44}, {0.0f, 9, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.factor << " x " << c.quantity);
        flags_.clear();
        const uint32_t o = container(5);
        // For a plant the gold field holds the quantity, which is why the item screen below is
        // given 0 gold.
        kit::w16(o + game::mem::map_object_container::gold, c.quantity);
        kit::wf32(game::mem::map_object_party_factor, c.factor);
        rec().clear();
        kit::call(game::OpenContainer, o);
        EXPECT_EQ(added(), (std::vector<std::pair<uint32_t, uint32_t>>{{0x706, c.count}}));
        EXPECT_EQ(rec().calls_of("ItemScreen")[0].args, (std::vector<uint32_t>{list_, 0, 0xFFFF}));
        EXPECT_EQ(kit::r8(game::mem::field_action), 7u);
        // Picking leaves the opened flag alone; whether the plant remains is decided by its
        // conditions, covered in the next test.
        EXPECT_EQ(flag(kOpened), 0u);
    }
}

// Picking sets the done flag first and then weighs the condition again. In the second case the
// inverted condition holds while kDone is 0 and fails once it is 1, so plant and model are
// switched off. A plant that stays is charted instead.
TEST_F(ContainersTest, PickingAPlantKeepsItWhileItsConditionsHold) {
    struct Case {
        const char* what;
        uint16_t condition, flags;
        bool stays;
    };
    // A plant whose condition is its own done flag inverted goes once picked.
    const Case cases[] = {{"always there", 1, game::mem::map_object::enabled, true},
                          {"gone once picked", kDone, game::mem::map_object::enabled | game::mem::map_object::condition_inverted, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        flags_.clear();
        const uint32_t o = container(4, c.flags);
        kit::w16(o + game::mem::map_object::condition, c.condition);
        kit::w16(o + game::mem::map_object_container::gold, 2);
        kit::wf32(game::mem::map_object_party_factor, 1.0f);
        rec().clear();
        // PickPlant takes the object and the address of its data as separate arguments.
        kit::call(game::PickPlant, o, o + game::mem::map_object::data);
        EXPECT_EQ(flag(kDone), 1u);
        EXPECT_EQ(enabled(o), c.stays);
        EXPECT_EQ(enabled(object(3)), c.stays);
        EXPECT_EQ(rec().calls_of("ChartObjectAt").size(), c.stays ? 1u : 0u);
        // Type 4 maps to crop 5, hence item 0x705, and 2 x 1.0 gives a count of 2.
        EXPECT_EQ(added(), (std::vector<std::pair<uint32_t, uint32_t>>{{0x705, 2}}));
    }
}

// An opened or charted chest comes back with the open model, a broken one with the broken model;
// in each case the model stays visible while the container is off. A charted plant vanishes
// together with its model, whose id stays 100.
TEST_F(ContainersTest, PresenceAfterALoad) {
    struct Case {
        const char* what;
        uint16_t type;
        uint32_t opened, destroyed;
        bool charted;
        uint32_t answer, model_id;
        bool object_on, model_on;
    };
    const Case cases[] = {
        {"closed chest", 0, 0, 0, false, 1, 100, true, true},
        {"opened chest", 0, 1, 0, false, 0, 101, false, true},
        {"charted chest", 3, 0, 0, true, 0, 101, false, true},
        {"broken chest", 1, 0, 1, false, 0, 102, false, true},
        {"plant", 5, 0, 0, false, 1, 100, true, true},
        {"charted plant", 5, 0, 0, true, 0, 100, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Container and model both start switched off, so any that end up enabled were enabled by
        // the handler.
        const uint32_t o = container(c.type, 0);
        kit::w16(object(3) + game::mem::map_object::flags, 0);
        kit::w16(o + game::mem::map_object_container::check, 3);
        kit::w16(o + game::mem::map_object_container::show, 1);
        kit::w16(o + game::mem::map_object_container::gold, 8);
        flags_[kOpened] = c.opened;
        flags_[kDestroyed] = c.destroyed;
        emptied_ = c.charted ? std::set<uint32_t>{2} : std::set<uint32_t>{};
        EXPECT_EQ(kit::call(game::ContainerPresenceHandler, o, section_).u32(), c.answer);
        EXPECT_EQ(kit::r32(object(3) + game::mem::map_object_model::model_id), c.model_id);
        EXPECT_EQ(enabled(o), c.object_on);
        EXPECT_EQ(enabled(object(3)), c.model_on);
        // An emptied chest loses its check, message switch and gold.
        const bool emptied = c.type < 4 && (c.opened || c.charted);
        EXPECT_EQ(kit::r16(o + game::mem::map_object_container::gold), emptied ? 0u : 8u);
        EXPECT_EQ(kit::r16(o + game::mem::map_object_container::check), emptied ? 0u : 3u);
        EXPECT_EQ(kit::r16(o + game::mem::map_object_container::show), emptied ? 0u : 1u);
    }
}

TEST_F(ContainersTest, BreakingLeavesEffectsTheBrokenModelAndOneOfFourSounds) {
    std::set<uint32_t> heard;
    // Repeated because the sound is picked at random. If the four were equally likely, 40 rounds
    // would miss a given one with a chance of 0.75^40, about 1 in 100,000.
    for (int i = 0; i < 40; i++) {
        const uint32_t o = container(1);
        kit::w16(o + game::mem::map_object_container::gold, 9);
        kit::w16(o + game::mem::map_object_container::loot, 4);
        // The queue count is reset each round, so the 1 expected afterwards is the entry added by
        // this break alone.
        kit::w16(game::mem::far_cells_free_queue + game::mem::free_queue::count, 0);
        rec().clear();
        kit::call(game::BreakContainer, o, section_);
        const auto emitters = rec().calls_of("CreateObjectEmitter");
        ASSERT_EQ(emitters.size(), 4u);
        // One emitter at 1.0 (0x3F800000) comes first, followed by three at 0.35 (0x3EB33333) with
        // a shorter third argument.
        EXPECT_EQ(emitters[0].args, (std::vector<uint32_t>{o, 0x3F800000u, 600, 0}));
        for (int k = 1; k < 4; k++) EXPECT_EQ(emitters[k].args, (std::vector<uint32_t>{o, 0x3EB33333u, 60, 1}));
        const auto burst = rec().calls_of("SpawnParticleBurst");
        ASSERT_EQ(burst.size(), 1u);
        const auto& b = burst[0].args;
        EXPECT_EQ(b[0], o);
        EXPECT_EQ(f32_of(b[1]), 1.0f);
        EXPECT_EQ(burst_colour_, (std::vector<float>{0.25f, 0.5f, 0.75f, 1.0f}));
        // Argument 2 is skipped because it is the address of the colour, whose contents were
        // compared just above.
        EXPECT_EQ(std::vector<uint32_t>(b.begin() + 3, b.end()),
                  (std::vector<uint32_t>{420, 2, 75, 0x3F000000u, 0x3FC00000u, kit::r32(game::mem::map_object_break_step), 1}));
        EXPECT_EQ(kit::r16(o + game::mem::map_object_container::gold), 0u);
        EXPECT_EQ(kit::r16(o + game::mem::map_object_container::loot), 0u);
        EXPECT_EQ(kit::r32(object(3) + game::mem::map_object_model::model_id), 102u);
        EXPECT_EQ(kit::r16(game::mem::far_cells_free_queue + game::mem::free_queue::count), 1u);
        EXPECT_EQ(flag(kDestroyed), 1u);
        EXPECT_FALSE(enabled(o));
        const auto sound = rec().calls_of("PlaySoundEffect");
        ASSERT_EQ(sound.size(), 1u);
        EXPECT_GE(sound[0].args[1], 1900u);
        EXPECT_LE(sound[0].args[1], 1903u);
        EXPECT_EQ(std::vector<uint32_t>(sound[0].args.begin() + 2, sound[0].args.end()),
                  (std::vector<uint32_t>{0, kVolume, 240, 0}));
        heard.insert(sound[0].args[1]);
    }
    // The range check in the loop allows only four ids, so four different ones means each was
    // heard.
    EXPECT_EQ(heard.size(), 4u);
}

// A global because the hook is a plain function and cannot capture the test's state.
uint32_t g_hooked = 0;
// Register a0 carries the first argument, here the container; the register value is cut to a
// 32-bit address.
void note_container(uint8_t*, recomp_context* ctx) { g_hooked = static_cast<uint32_t>(ctx->gpr[reg::a0]); }

// The hook is handed the container and does not replace the opening: the gold goes from 100 to 105
// without it and on to 110 with it.
TEST_F(ContainersTest, TheFairPlayHookSeesTheContainerFirst) {
    const uint32_t o = container(0);
    kit::w16(o + game::mem::map_object_container::gold, 5);
    g_hooked = 0;
    kit::call(game::OpenContainer, o);  // the game's own hook: nothing to see
    EXPECT_EQ(kit::r32(party_ + game::mem::party::gold), 105u);
    game::hooks::set(game::hooks::world::morva_fair_container, note_container);
    // The first opening set the opened flag; unless it is cleared, the second call would only
    // disable the container and pay nothing.
    flags_.clear();
    kit::call(game::OpenContainer, o);
    EXPECT_EQ(g_hooked, o);
    EXPECT_EQ(kit::r32(party_ + game::mem::party::gold), 110u);
}

}  // namespace
}  // namespace motest
