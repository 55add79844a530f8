// The trapped-object prompt: the description by level, the window's two entries, disarming
// by the party's skill test, the damage of a sprung trap by level and dice, members kept at 1
// point, the dead left out, and what the object does when its message closes (a trap object
// sets its flag and runs its handler, a container's sprung trap does not).
//
// The party's skill test, the dice and the characters' statistics are doubles written from
// their descriptions: the skill test passes when the best skill reaches the level or the
// level is 0; GetStat reads the current value (signed byte +0x15 + i) clamped to 0..255,
// AddStatDelta adds to the adjustment (+0x07 + i) and the current value, IsDead is true for a
// member with a statistics record whose hit points (statistic 3) are 0.
#include <deque>

#include "cinematic_fixture.h"
#include "memory/memory.h"

namespace traptest {
namespace {

using namespace cinetest;

namespace tat {
inline constexpr uint32_t roll_dice = 0x800085E0, is_dead = 0x8006EA54, get_stat = 0x8007B4FC,
                          add_stat_delta = 0x8007B3BC;
inline constexpr uint32_t list_append = 0x800AD320;
}  // namespace tat

constexpr uint32_t kMap = 0x80ABCDE0;

class TrapTest : public CinematicTest {
protected:
    void SetUp() override {
        CinematicTest::SetUp();
        kit::plant_printf_tables();
        const uint32_t texts = kit::alloc(4 * 440);
        const std::pair<uint32_t, const char*> strings[] = {
            {ev::text_leave, "Leave"},          {ev::text_disarm, "Disarm"},   {ev::text_disarmed, "Disarmed"},
            {ev::text_level_low, "weak"},       {ev::text_level_middle, "fair"}, {ev::text_level_high, "deadly"},
            {ev::text_trap_format, "Trap: %s"}, {ev::text_damage_line, "%s takes %d"},
            {ev::text_damage_heading, "Ouch!"}};
        for (auto [n, s] : strings) kit::w32(texts + 4 * n, kit::alloc_string(s));
        kit::w32(game::mem::text_table, texts);
        kit::write_string(game::mem::trap_join_format, "%s|%s");
        kit::w32(game::mem::current_map, kMap);
        kit::w32(game::mem::window_list, kit::alloc(8));
        party_ = kit::alloc(0x28);
        kit::w32(game::mem::party_record, party_);

        auto& r = rec();
        r.at(game::fn::ItemWindowLayout, "ItemWindowLayout", 9, [](uint8_t*, recomp_context* ctx) {
            kit::call(game::WidgetInit, kit::arg_u32(ctx, 0));
            return 0u;
        });
        r.at(game::fn::ScreenListAdd, "ScreenListAdd", 2);
        r.at(game::fn::CentreScreenWidgets, "CentreScreenWidgets", 1);
        r.at(tat::list_append, "WidgetListAppend", 2, [](uint8_t*, recomp_context*) { return 1u; });
        r.at(game::fn::NewTextWidget, "NewTextWidget", 4,
             [](uint8_t*, recomp_context*) { return kit::call(game::WidgetInit, new_widget()).u32(); });
        r.at(game::fn::MechanicCheckAtLeast, "PartySkillTest", 2, [this](uint8_t*, recomp_context* ctx) {
            const uint32_t level = kit::arg_u32(ctx, 1) & 0xFF;
            return level == 0 || best_skill_ >= level ? 1u : 0u;
        });
        r.at(tat::roll_dice, "RollDice", 2, [this](uint8_t*, recomp_context*) {
            if (rolls_.empty()) {
                ADD_FAILURE() << "a roll more than scripted";
                return 1u;
            }
            const uint32_t v = rolls_.front();
            rolls_.pop_front();
            return v;
        });
        r.at(tat::get_stat, "GetStat", 2, [](uint8_t*, recomp_context* ctx) {
            const int32_t v = kit::rs8(kit::arg_u32(ctx, 0) + 0x15 + (kit::arg_u32(ctx, 1) & 0xFF));
            return static_cast<uint32_t>(v < 0 ? 0 : v);
        });
        r.at(tat::add_stat_delta, "AddStatDelta", 3, [](uint8_t*, recomp_context* ctx) {
            const uint32_t stats = kit::arg_u32(ctx, 0), i = kit::arg_u32(ctx, 1) & 0xFF;
            const int32_t d = static_cast<int32_t>(kit::arg_u32(ctx, 2));
            kit::w8(stats + 0x07 + i, static_cast<uint8_t>(kit::rs8(stats + 0x07 + i) + d));
            kit::w8(stats + 0x15 + i, static_cast<uint8_t>(kit::rs8(stats + 0x15 + i) + d));
            return 0u;
        });
        r.at(tat::is_dead, "IsDead", 1, [](uint8_t*, recomp_context* ctx) {
            const uint32_t stats = kit::r32(kit::arg_u32(ctx, 0) + game::mem::character::stats);
            return stats != 0 && kit::rs8(stats + 0x15 + 3) <= 0 ? 1u : 0u;
        });
        r.at(game::fn::BreakContainer, "ContainerSprung", 2);
        r.at(game::fn::CallObjectHandler, "CallObjectHandler", 3);
    }

    // A party member in slot `slot` named `name` with `hp` hit points.
    uint32_t member(uint32_t slot, const std::string& name, int8_t hp) {
        const uint32_t m = kit::alloc(0x40), stats = kit::alloc(0x20);
        kit::w32(m + game::mem::character::name, kit::alloc_string(name));
        kit::w32(m + game::mem::character::stats, stats);
        kit::w8(stats + 0x15 + 3, static_cast<uint8_t>(hp));
        kit::w32(party_ + 4 * slot, m);
        return m;
    }
    static int32_t hp(uint32_t m) { return kit::rs8(kit::r32(m + game::mem::character::stats) + 0x15 + 3); }

    // A map object of `kind` whose trap has `level`; a kind-7 object's flag is 812.
    static uint32_t object(uint16_t kind, uint16_t level) {
        const uint32_t o = kit::alloc(game::mem::map_object::size);
        kit::w16(o + game::mem::map_object::kind, kind);
        const uint32_t t = o + (kind == ev::kind_trap ? game::mem::map_object_exit::messages : game::mem::map_object_container::messages);
        kit::w16(t + game::mem::trap_record::state, 1);
        kit::w16(t + game::mem::trap_record::level, level);
        kit::w16(o + game::mem::map_object_exit::trap_flag, 812);
        return o;
    }
    static uint32_t trap_of(uint32_t o) { return kit::call(game::ObjectTrapRecord, o).u32(); }

    uint32_t party_ = 0, best_skill_ = 0;
    std::deque<uint32_t> rolls_;
};

TEST_F(TrapTest, TheRecordLiesByKind) {
    const uint32_t o = kit::alloc(game::mem::map_object::size);
    for (auto [kind, offset] : {std::pair<uint16_t, uint32_t>{7, 0x30}, {1, 0x34}}) {
        kit::w16(o + game::mem::map_object::kind, kind);
        EXPECT_EQ(trap_of(o), o + offset) << kind;
    }
    for (uint16_t kind : {0, 2, 3, 9}) {
        kit::w16(o + game::mem::map_object::kind, kind);
        EXPECT_EQ(trap_of(o), 0u) << kind;
    }
}

TEST_F(TrapTest, ThePromptDescribesTheLevelAndOffersTwoEntries) {
    struct Case {
        uint16_t kind, level;
        const char* text;
    } cases[] = {
        {7, 0, "Trap: weak"}, {1, 2, "Trap: weak"},   {7, 3, "Trap: fair"},
        {1, 5, "Trap: fair"}, {7, 6, "Trap: deadly"}, {1, 300, "Trap: deadly"},
        {3, 9, "Trap: weak"},  // a kind without a trap record reads level 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text + std::string(" level ") + std::to_string(c.level));
        rec().clear();
        const uint32_t o = object(c.kind, c.level);
        kit::call(game::BuildTextListScreen, o);
        EXPECT_EQ(kit::r32(game::mem::trap_object), o);
        EXPECT_EQ(kit::read_string(game::mem::text_buffer), c.text);
        const auto layout = args_of("ItemWindowLayout");
        ASSERT_EQ(layout.size(), 1u);
        const uint32_t window = layout[0][0];
        EXPECT_EQ(std::vector<uint32_t>(layout[0].begin() + 1, layout[0].begin() + 4),
                  (std::vector<uint32_t>{2, game::mem::text_buffer, 180}));
        for (int k : {4, 5}) EXPECT_EQ(kit::read_bytes(layout[0][k], 4), (std::vector<uint8_t>{225, 255, 225, 255}));
        EXPECT_EQ(std::vector<uint32_t>(layout[0].begin() + 6, layout[0].end()), (std::vector<uint32_t>{1, 10, 0}));
        const auto entries = args_of("ScreenListAdd");
        ASSERT_EQ(entries.size(), 2u);
        EXPECT_EQ(label_text(entries[0][1]), "Disarm");
        EXPECT_EQ(kit::r32(entries[0][1] + 0x18), 0x800561ECu);
        EXPECT_EQ(label_text(entries[1][1]), "Leave");
        EXPECT_EQ(kit::r32(entries[1][1] + 0x18), 0u);
        EXPECT_EQ(args_of("CentreScreenWidgets"), (std::vector<std::vector<uint32_t>>{{window}}));
        EXPECT_EQ(args_of("WidgetListAppend"), (std::vector<std::vector<uint32_t>>{{kit::r32(game::mem::window_list), window}}));
    }
}

// Level 0 passes the skill test at once; a skill that reaches the level passes too. The trap
// is spent and the message closing lets the object act: a container opens (its handler), a
// trap object also sets its flag.
TEST_F(TrapTest, ADisarmedTrapIsSpentAndItsObjectActsWhenTheMessageCloses) {
    struct Case {
        uint16_t kind, level;
        uint32_t skill;
        std::size_t flags_set;
    } cases[] = {{7, 0, 0, 1}, {1, 0, 0, 0}, {7, 4, 4, 1}, {1, 9, 12, 0}};
    member(0, "Ada", 10);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + "/" + std::to_string(c.level));
        rec().clear();
        best_skill_ = c.skill;
        const uint32_t o = object(c.kind, c.level);
        kit::call(game::BuildTextListScreen, o);
        EXPECT_EQ(kit::call(game::TrapTryDisarm, 0, 0, 0).u32(), 0u);
        EXPECT_EQ(args_of("PartySkillTest"), (std::vector<std::vector<uint32_t>>{{party_, c.level}}));
        const auto msgs = args_of("NewTextWidget");
        ASSERT_EQ(msgs.size(), 1u);
        EXPECT_EQ(kit::read_string(msgs[0][0]), "Disarmed");
        EXPECT_EQ(msgs[0][1], 120u);
        EXPECT_EQ(kit::read_bytes(msgs[0][2], 4), (std::vector<uint8_t>{225, 225, 225, 255}));
        EXPECT_EQ(kit::read_bytes(msgs[0][3], 4), (std::vector<uint8_t>{0, 0, 0, 255}));
        const uint32_t box = kit::r32(game::mem::map_object_message_box);
        EXPECT_EQ(kit::r32(box + 0x18), 0x80056248u);
        EXPECT_EQ(kit::r32(box + 0x1C), 0x80056248u);
        EXPECT_EQ(kit::r16(trap_of(o) + game::mem::trap_record::state), 255);
        EXPECT_EQ(kit::r16(trap_of(o) + game::mem::trap_record::level), 0);
        EXPECT_EQ(count_of("RollDice"), 0u);
        EXPECT_EQ(hp(kit::r32(party_)), 10);

        kit::call(game::TrapMessageClose, 0, box, 0);
        EXPECT_EQ(kit::r8(box + game::mem::widget::state), 5);
        EXPECT_EQ(kit::r32(game::mem::map_object_message_box), 0u);
        EXPECT_EQ(args_of("SetGameFlag").size(), c.flags_set);
        if (c.flags_set) {
            EXPECT_EQ(args_of("SetGameFlag")[0], (std::vector<uint32_t>{812, 1}));
        }
        EXPECT_EQ(args_of("CallObjectHandler"), (std::vector<std::vector<uint32_t>>{{o, 0x7FFF, 0}}));
        EXPECT_EQ(kit::r32(game::mem::trap_object), 0u);
    }
}

// Damage by level and dice: a first roll times the level below 2 deals 1 (no second roll);
// otherwise the second roll times the level.
TEST_F(TrapTest, DamageComesFromTheLevelAndTheDice) {
    struct Case {
        int16_t level;
        std::deque<uint32_t> rolls;
        int32_t damage;
    } cases[] = {
        {1, {1}, 1}, {1, {2, 3}, 3}, {1, {4, 4}, 4}, {2, {1, 3}, 6}, {0, {4}, 1}, {5, {3, 2}, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("level " + std::to_string(c.level));
        rec().clear();
        const uint32_t m = member(0, "Ada", 100);
        rolls_ = c.rolls;
        const uint32_t box = kit::call(game::TrapDamageParty, c.level, 0).u32();
        EXPECT_TRUE(rolls_.empty()) << "every scripted roll was taken";
        for (const auto& a : args_of("RollDice")) EXPECT_EQ(a, (std::vector<uint32_t>{1, 4}));
        EXPECT_EQ(hp(m), 100 - c.damage);
        const auto finish = args_of("FinishTextWidget");
        ASSERT_EQ(finish.size(), 1u);
        EXPECT_EQ(kit::read_string(finish[0][0]), "Ada takes " + std::to_string(c.damage));
        EXPECT_EQ(kit::r32(game::mem::map_object_message_box), box);
    }
}

// Sprung with level 3 (every first roll 2, second rolls 1, 2, 2): Ada (3 points, hit for 3)
// keeps 1, Bo is dead and left out, slot 2 is empty, Cy (20 points) takes 6. The message
// joins the heading and the lines; its width is the widest line's and 16, its height from
// its three lines.
TEST_F(TrapTest, ASprungTrapHurtsTheLivingAndKeepsThemAtOnePoint) {
    const uint32_t ada = member(0, "Ada", 3), bo = member(1, "Bo", 0), cy = member(3, "Cy", 20);
    best_skill_ = 1;
    const uint32_t o = object(ev::kind_trap, 3);
    kit::call(game::BuildTextListScreen, o);
    rolls_ = {2, 1, 2, 2};
    kit::call(game::TrapTryDisarm, 0, 0, 0);
    EXPECT_EQ(hp(ada), 1);
    EXPECT_EQ(hp(bo), 0);
    EXPECT_EQ(hp(cy), 14);
    EXPECT_EQ(kit::rs8(kit::r32(ada + game::mem::character::stats) + 0x07 + 3), -2);
    EXPECT_TRUE(rolls_.empty());
    const auto finish = args_of("FinishTextWidget");
    ASSERT_EQ(finish.size(), 1u);
    const std::string text = kit::read_string(finish[0][0]);
    EXPECT_EQ(text, "Ouch!|Ada takes 3|Cy takes 6");
    uint32_t widest = 0;
    for (const char* s : {"Ouch!", "Ada takes 3", "Cy takes 6"})
        widest = std::max(widest, kit::call(game::FontTextWidth, font_, kit::alloc_string(s), 1.0f).u32());
    EXPECT_EQ(finish[0][1], widest + 16);
    EXPECT_EQ(finish[0][2], 3 * ev::trap_line_height + 10);
    const uint32_t box = kit::r32(game::mem::map_object_message_box);
    EXPECT_EQ(kit::r32(box + 0x18), 0x80056248u) << "a trap object's message lets it act";
    EXPECT_EQ(kit::r32(game::mem::trap_object), o);
    EXPECT_EQ(kit::r16(trap_of(o) + game::mem::trap_record::state), 255);
    EXPECT_EQ(kit::r16(trap_of(o) + game::mem::trap_record::level), 0);
    EXPECT_EQ(count_of("ContainerSprung"), 0u);
    kit::call(game::TrapMessageClose, 0, box, 0);
    EXPECT_EQ(args_of("SetGameFlag"), (std::vector<std::vector<uint32_t>>{{812, 1}}));
    EXPECT_EQ(args_of("CallObjectHandler"), (std::vector<std::vector<uint32_t>>{{o, 0x7FFF, 0}}));
}

TEST_F(TrapTest, ASprungContainerClosesPlainlyAndDoesNotAct) {
    const uint32_t ada = member(0, "Ada", 9);
    const uint32_t o = object(ev::kind_container, 1);
    kit::call(game::BuildTextListScreen, o);
    rolls_ = {3, 2};
    kit::call(game::TrapTryDisarm, 0, 0, 0);
    EXPECT_EQ(hp(ada), 7);
    EXPECT_EQ(args_of("ContainerSprung"), (std::vector<std::vector<uint32_t>>{{o, kMap}}));
    const uint32_t box = kit::r32(game::mem::map_object_message_box);
    EXPECT_EQ(kit::r32(box + 0x18), 0x8001152Cu);
    EXPECT_EQ(kit::r32(box + 0x1C), 0x8001152Cu);
    EXPECT_EQ(kit::r32(game::mem::trap_object), 0u);
    kit::call(game::TrapMessageClose, 0, box, 0);
    EXPECT_EQ(count_of("SetGameFlag"), 0u);
    EXPECT_EQ(count_of("CallObjectHandler"), 0u);
}

}  // namespace
}  // namespace traptest
