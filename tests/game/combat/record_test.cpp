// The combat record's set-up and its three message lines: what each function copies, which
// bits it adds or clears, what the screen is handed, and what the battle-log hook sees first.
#include "field_fixture.h"
#include "combat/hooks.h"

namespace combattest {
namespace {

constexpr uint32_t kTexts = 0x80700000;  // what the LoadTextTable double answers
// The three line buffers and the bits word start 0x100 bytes apart, so a line has room for 255
// characters and its ending zero before it runs into the next field.
constexpr uint32_t kMessage = 0x4FC4, kPending = 0x50C4, kNext = 0x51C4, kBits = 0x52C4;

// The screen's message line: the text pointer it was handed and the text there at the time.
struct Shown {
    // Kept beside the text because two buffers can hold the same words: only the address tells the
    // caller's string from the record's copy.
    uint32_t pointer;
    std::string text;
    bool operator==(const Shown&) const = default;
};

class CombatRecordTest : public FieldTest {
protected:
    void SetUp() override {
        FieldTest::SetUp();
        rec().at(kLoadTextTable, "LoadTextTable", 2, [](uint8_t*, recomp_context*) { return kTexts; });
        // The string is read during the call, since the record's buffers are written again later
        // and the pointer alone would then lead to other words.
        rec().at(kShowText, "ShowText", 1, [this](uint8_t*, recomp_context* ctx) {
            shown_.push_back({kit::arg_u32(ctx, 0), kit::read_string(kit::arg_u32(ctx, 0))});
            return 0u;
        });
        game::hooks::reset();
    }
    void TearDown() override {
        // The battle-log hook below writes through pointers to its test's locals, so it must be
        // gone before the next test runs.
        game::hooks::reset();
        FieldTest::TearDown();
    }
    std::string line(uint32_t at) const { return kit::read_string(record_ + at); }
    uint32_t bits() const { return kit::r32(record_ + kBits); }
    std::vector<Shown> shown_;
};

TEST_F(CombatRecordTest, InitialisationClearsTheRecordAndLoadsTheTexts) {
    // Zeroed first, so that the 1 read back below can only come from the call.
    kit::w16(0x800E325A, 0);
    kit::w8(record_ + kRecordSize, kGuard);
    kit::call(game::InitCombatRecord, record_);
    EXPECT_EQ(rec().calls_of("LoadTextTable").at(0).args, (std::vector<uint32_t>{0xB1FED950, 1280}));
    EXPECT_EQ(kit::r32(record_ + 0x4FC0), kTexts);
    EXPECT_EQ(kit::r16(0x800E325A), 1u);
    for (uint32_t i = 0; i < kRecordSize; i++) {
        if (i >= 0x4FC0 && i < 0x4FC4) continue;
        ASSERT_EQ(kit::r8(record_ + i), 0u) << "record byte +0x" << std::hex << i;
    }
    EXPECT_EQ(kit::r8(record_ + kRecordSize), kGuard) << "nothing past the record";
    EXPECT_TRUE(shown_.empty());
}

TEST_F(CombatRecordTest, ThePendingLineTakesTheNextOneOnlyWhenItWaits) {
    struct Case {
        uint32_t bits_before;
        const char* shown;
        const char* next_after;
        uint32_t bits_after;
    };
    const Case cases[] = {
        {0x00, "pending line", "next line", 0x00},   // bit 0x4 clear: shown as it is, next stays
        {0x04, "next line", "next line", 0x00},      // bit 0x4 set: the next line is copied over
        {0x35, "next line", "next line", 0x31},      // and only 0x4 clears
        {0x31, "pending line", "next line", 0x31},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bits_before);
        // Each case needs all three buffers written afresh, because a case with bit 0x4 set leaves
        // the next line's words in the pending buffer.
        kit::write_string(record_ + kPending, "pending line");
        kit::write_string(record_ + kNext, "next line");
        kit::write_string(record_ + kMessage, "old");
        kit::w32(record_ + kBits, c.bits_before);
        shown_.clear();
        kit::call(game::ShowPendingCombatMessage, record_);
        // The pointer is the pending buffer even where the words came from the next line: they are
        // copied there first and shown from there.
        EXPECT_EQ(shown_, (std::vector<Shown>{{record_ + kPending, c.shown}}));
        EXPECT_EQ(line(kPending), c.shown);
        EXPECT_EQ(line(kMessage), c.shown);
        EXPECT_EQ(line(kNext), c.next_after);
        EXPECT_EQ(bits(), c.bits_after);
    }
}

TEST_F(CombatRecordTest, ShowingHandsTheCallersTextToTheScreenAfterTheBattleLog) {
    struct Seen {
        uint32_t a0, a1, a2;
        // How many lines the screen had when the hook ran. For the n-th message this must be n -
        // 1, which proves that the hook comes before ShowText.
        std::size_t shown_before;
        bool operator==(const Seen&) const = default;
    };
    // The hook lambda captures nothing, so it reaches this test's locals through static pointers.
    static std::vector<Seen>* seen;
    static std::vector<Shown>* screen;
    std::vector<Seen> log;
    seen = &log;
    screen = &shown_;
    game::hooks::set(game::hooks::combat::morva_battle_log, [](uint8_t*, recomp_context* ctx) {
        seen->push_back({kit::arg_u32(ctx, 0), kit::arg_u32(ctx, 1), kit::arg_u32(ctx, 2), screen->size()});
        // The game function goes on with its own arguments, whatever the hook leaves.
        ctx->gpr[reg::a0] = ctx->gpr[reg::a1] = ctx->gpr[reg::a2] = 0;
    });

    const uint32_t text = kit::alloc_string("The ogre strikes.");
    kit::w32(record_ + kBits, 0x11);
    kit::call(game::ShowCombatMessage, record_, text, 0);
    EXPECT_EQ(log, (std::vector<Seen>{{record_, text, 0, 0}}));
    EXPECT_EQ(shown_, (std::vector<Shown>{{text, "The ogre strikes."}})) << "the caller's pointer, not the copy";
    EXPECT_EQ(line(kMessage), "The ogre strikes.");
    EXPECT_EQ(bits(), 0x11u) << "a2 = 0 leaves the bits";

    kit::call(game::ShowCombatMessage, record_, text, 0x40);
    // The third argument is added to the bits and replaces nothing: 0x11 | 0x40 = 0x51.
    EXPECT_EQ(bits(), 0x51u);
    EXPECT_EQ(log.at(1), (Seen{record_, text, 0x40, 1}));

    // The next line is shown from its own buffer, through the same function.
    kit::write_string(record_ + kNext, "Then it flees.");
    kit::call(game::ShowNextCombatMessage, record_);
    EXPECT_EQ(shown_.back(), (Shown{record_ + kNext, "Then it flees."}));
    EXPECT_EQ(log.at(2), (Seen{record_, record_ + kNext, 0, 2}));
    EXPECT_EQ(line(kMessage), "Then it flees.");
}

TEST_F(CombatRecordTest, SettingALineShowsNothingAndRedrawShowsTheCurrentOne) {
    const uint32_t text = kit::alloc_string("A second line");
    kit::w32(record_ + kBits, 0x1);
    kit::call(game::SetPendingCombatMessage, record_, text, 0x2);
    kit::call(game::SetNextCombatMessage, record_, text, 0x4);
    EXPECT_EQ(line(kPending), "A second line");
    EXPECT_EQ(line(kNext), "A second line");
    // Both setters add to the bits already there: 0x1 | 0x2 | 0x4 = 0x7.
    EXPECT_EQ(bits(), 0x7u);
    EXPECT_TRUE(shown_.empty());

    // Written straight into the buffer, so the words differ from the pending and next lines and
    // show which of the three a redraw uses.
    kit::write_string(record_ + kMessage, "current");
    kit::call(game::RedrawCombatMessage, record_);
    EXPECT_EQ(shown_, (std::vector<Shown>{{record_ + kMessage, "current"}}));
}

TEST_F(CombatRecordTest, CounterAboveThree) {
    // 3 and 4 pin the boundary. 0xFFFFFFFF must count as above, so the comparison is unsigned;
    // read as a signed number it would be -1 and give 0.
    for (auto [counter, above] : {std::pair{0u, 0u}, {3u, 0u}, {4u, 1u}, {0xFFFFFFFFu, 1u}}) {
        kit::w32(record_ + 0x5448, counter);
        EXPECT_EQ(kit::call(game::CombatCounterAboveThree, record_).u32(), above) << counter;
    }
}

}  // namespace
}  // namespace combattest
