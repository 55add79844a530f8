// The combat messages: which text each formatter fills with which names and amounts, and which
// line (the message line shown at once, the pending line) gets it.
#include <functional>

#include "attack_fixture.h"
#include "combat/combat.h"

namespace combattest {
namespace {

// The expected strings name a_ as n0 and b_ as n1, and each t number tells which text was used, so
// one string comparison checks the text, the names and the amount together.
class MessagesTest : public AttackTest {
protected:
    void SetUp() override {
        AttackTest::SetUp();
        a_ = fighter_with(0, 2, 2, {});
        b_ = fighter_with(1, 3, 3, {});
        spell_ = kit::alloc(36);
        // The spell's name is reached through the pointer at +4; "Ember" in the cast and resisted
        // texts comes from here.
        kit::w32(spell_ + 4, kit::alloc_string("Ember"));
        // Twelve 4-byte pointers indexed by reason code, so code 7 is read at byte 28. Only the
        // codes listed below get a string.
        reasons_ = kit::alloc(4 * 12);
        for (uint32_t code : {3u, 4u, 7u, 8u, 9u, 10u})
            kit::w32(reasons_ + 4 * code, kit::alloc_string("why" + std::to_string(code)));
        kit::w32(attack::kReasons, reasons_);
    }
    uint32_t a_ = 0, b_ = 0, spell_ = 0, reasons_ = 0;
};

// An empty `shown` means that the formatter must show nothing at once and set only the pending
// line.
struct LineCase {
    const char* what;
    std::function<void(uint32_t a, uint32_t b, uint32_t spell)> run;
    std::vector<std::string> shown;  // the message line, in order
    std::string pending;
};

TEST_F(MessagesTest, EachFormatterFillsItsTextsAndLines) {
    // Amounts count as signed 16-bit values, and below 2 the text without a number is used: 0xFFF9
    // is -7 and gives t13, while 0x10000 + 300 keeps 300 and gives t12. The reason code is cut to
    // its low byte, so 0x103 finds why3.
    const std::vector<LineCase> cases = {
        {"damage 1 names only", [](uint32_t, uint32_t b, uint32_t) { kit::call(game::ShowDamageMessage, 0xDEAD, b, 1); }, {}, "t13 n1"},
        {"damage 0 names only", [](uint32_t, uint32_t b, uint32_t) { kit::call(game::ShowDamageMessage, 0xDEAD, b, 0); }, {}, "t13 n1"},
        {"negative damage names only",
         [](uint32_t, uint32_t b, uint32_t) { kit::call(game::ShowDamageMessage, 0xDEAD, b, 0xFFF9); }, {}, "t13 n1"},
        {"damage 2 with the amount", [](uint32_t, uint32_t b, uint32_t) { kit::call(game::ShowDamageMessage, 0, b, 2); }, {}, "t12 n1=2"},
        {"damage only its low half counts",
         [](uint32_t, uint32_t b, uint32_t) { kit::call(game::ShowDamageMessage, 0, b, 0x10000 + 300); }, {}, "t12 n1=300"},
        {"heal 1 names only", [](uint32_t, uint32_t b, uint32_t) { kit::call(game::ShowHealMessage, 0, b, 1); }, {}, "t6 n1"},
        {"heal 9 with the amount", [](uint32_t, uint32_t b, uint32_t) { kit::call(game::ShowHealMessage, 0, b, 9); }, {}, "t5 n1+9"},
        {"weapon without damage", [](uint32_t a, uint32_t b, uint32_t) { kit::call(game::ShowWeaponNoDamageMessages, a, b); },
         {"t9 n0>n1"}, "t8 n1"},
        {"missile without damage", [](uint32_t a, uint32_t b, uint32_t) { kit::call(game::ShowMissileNoDamageMessages, a, b); },
         {"t9 n0>n1"}, "t14 n0~n1"},
        {"cast", [](uint32_t a, uint32_t b, uint32_t s) { kit::call(game::ShowCastMessages, a, b, s); }, {"t27 n0:Ember"}, "t28 Ember@n1"},
        {"resisted", [](uint32_t a, uint32_t b, uint32_t s) { kit::call(game::ShowResistedMessages, a, b, s); }, {"t27 n0:Ember"}, "t26 n1"},
        {"cast failed", [](uint32_t a, uint32_t, uint32_t) { kit::call(game::ShowCastFailedMessage, a); }, {"t25 n0"}, "t25 n0"},
        {"cannot use, code 7", [](uint32_t, uint32_t, uint32_t) { kit::call(game::ShowCannotUseMessage, 0, 0, 7, 0); }, {"t56 why7"}, "t56 why7"},
        {"cannot use, code 3", [](uint32_t, uint32_t, uint32_t) { kit::call(game::ShowCannotUseMessage, 0, 0, 0x103, 0); }, {"t56 why3"}, "t56 why3"},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.what);
        shown_.clear();
        // Emptied because neighbouring cases expect the same text: a formatter that wrote nothing
        // would otherwise pass on what the case before it left.
        kit::w8(record_ + attack::kPendingLine, 0);
        c.run(a_, b_, spell_);
        EXPECT_EQ(shown_, c.shown);
        EXPECT_EQ(pending_line(), c.pending);
        // The message line is not reset between cases, so after a formatter that shows nothing it
        // still holds older text and is not compared.
        if (!c.shown.empty()) { EXPECT_EQ(message_line(), c.shown.back()); }
    }
}

// Code 7 shows "t56 why7" in the table above; here only the last argument differs. The three
// marker strings would reveal a write to the shared buffer or to either line.
TEST_F(MessagesTest, QuietCannotUseFormatsNothing) {
    kit::write_string(attack::kMessage, "before");
    kit::write_string(record_ + attack::kMessageLine, "line");
    kit::write_string(record_ + attack::kPendingLine, "pending");
    kit::call(game::ShowCannotUseMessage, 0, 0, 7, 1);
    EXPECT_EQ(kit::read_string(attack::kMessage), "before");
    EXPECT_EQ(message_line(), "line");
    EXPECT_EQ(pending_line(), "pending");
    EXPECT_TRUE(shown_.empty());
}

// The lines keep copies: the next formatter changes the buffer and only the line it sets.
TEST_F(MessagesTest, SecondFormatterKeepsTheLinesAlreadySet) {
    kit::call(game::ShowCastFailedMessage, a_);
    // The amount 4 selects the text with a number, and only the pending line takes it; the message
    // line keeps the failed cast.
    kit::call(game::ShowDamageMessage, 0, b_, 4);
    EXPECT_EQ(kit::read_string(attack::kMessage), "t12 n1=4");
    EXPECT_EQ(message_line(), "t25 n0");
    EXPECT_EQ(pending_line(), "t12 n1=4");
    kit::call(game::ShowHealMessage, 0, a_, 1);
    EXPECT_EQ(message_line(), "t25 n0");
    EXPECT_EQ(pending_line(), "t6 n0");
    // One entry after three formatters: neither the damage nor the heal text was shown at once.
    EXPECT_EQ(shown_, (std::vector<std::string>{"t25 n0"}));
}

}  // namespace
}  // namespace combattest
