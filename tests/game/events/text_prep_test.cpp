// Dialogue text preparation: the escapes, the name runs, the leader's name over them, and
// random texts and names against the host model of the same rules.
#include <random>

#include "events/events.h"
#include "text/text.h"
#include "fuzz.h"
#include "kit.h"
#include "recorder.h"
#include "text_model.h"
#include "memory/memory.h"

namespace {

namespace ev = game::events;

class TextPrepTest : public kit::RdramTest {
protected:
    void SetUp() override {
        kit::RdramTest::SetUp();
        kit::load_game_functions();
        party_ = kit::alloc(0x28);
        kit::w32(game::mem::party_record, party_);
    }
    void leader(const std::string& name) {
        const uint32_t m = kit::alloc(72);
        kit::w32(m + game::mem::character::name, kit::alloc_string(name));
        kit::w32(party_, m);
    }
    // A string in a buffer whose bytes after the NUL are guards; gives its address.
    uint32_t plant(const std::string& s) {
        at_ = kit::alloc(static_cast<uint32_t>(s.size()) + 1 + kGuard);
        kit::write_string(at_, s);
        for (uint32_t k = 0; k < kGuard; k++) kit::w8(at_ + static_cast<uint32_t>(s.size()) + 1 + k, 0xA5);
        size_ = static_cast<uint32_t>(s.size());
        return at_;
    }
    // The string's bytes up to where its NUL was, and whether that NUL and the guards held.
    std::string bytes() const {
        const auto b = kit::read_bytes(at_, size_);
        return std::string(b.begin(), b.end());
    }
    bool guards_hold() const {
        if (kit::r8(at_ + size_) != 0) return false;
        for (uint32_t k = 0; k < kGuard; k++)
            if (kit::r8(at_ + size_ + 1 + k) != 0xA5) return false;
        return true;
    }
    static constexpr uint32_t kGuard = 16;
    uint32_t party_ = 0, at_ = 0, size_ = 0;
};

std::string hashes(std::size_t n) { return std::string(n, '#'); }

TEST_F(TextPrepTest, Escapes) {
    const struct {
        std::string in, out;
    } cases[] = {
        {"\\x41", "A###"},
        {"\\xA0", std::string("\xA0###")},
        {"ab\\x4", "ab\\x4"},  // a digit short at the end: left as it is
        {"\\x", "\\x"},
        {"end\\", "end\\"},
        {"A\\nB", std::string("A\n#B")},
        {"\\q\\\\n", "\\q\\\n#"},  // the first backslash of the pair is plain; the second starts "\n"
        {"\\x4g1", "p###1"},  // 'g' counts as 'g' - 'A' + 10 = 48: 0x40 + 48
        {"\\x41\\x42", "A###B###"},
        {"", ""},
    };
    for (const auto& c : cases) {
        kit::call(game::UnescapeText, plant(c.in));
        EXPECT_EQ(bytes(), c.out) << c.in;
        EXPECT_TRUE(guards_hold()) << c.in;
    }
    kit::call(game::UnescapeText, 0);  // nothing to do, nothing read
}

TEST_F(TextPrepTest, NameRunsNotEndingTheString) {
    const struct {
        std::string in;
        int32_t at;  // -1: none
    } cases[] = {
        {hashes(20), -1},
        {hashes(21), 0},
        {"ab" + hashes(20), -1},
        {"ab" + hashes(20) + "!", 2},
        {hashes(19) + "x" + hashes(20) + "y", 20},
        {hashes(19), -1},
        {"", -1},
    };
    for (const auto& c : cases) {
        const uint32_t s = plant(c.in);
        const uint32_t found = kit::call(game::FindNamePlaceholder, s).u32();
        EXPECT_EQ(found, c.at < 0 ? 0u : s + static_cast<uint32_t>(c.at)) << c.in;
    }
}

TEST_F(TextPrepTest, TheLeadersNameGoesOverEveryRun) {
    const struct {
        std::string name, in, out;
    } cases[] = {
        {"Tamsin", "Hi " + hashes(20) + "!", "Hi Tamsin" + hashes(14) + "!"},
        {"Irvel", hashes(20) + " and " + hashes(20) + ".", "Irvel" + hashes(15) + " and Irvel" + hashes(15) + "."},
        {"Irvel", hashes(20), hashes(20)},  // a run ending the string is not one
        // A name longer than the run takes the run's twenty places only.
        {"Abcdefghijklmnopqrstuvwxy", hashes(20) + "!", "Abcdefghijklmnopqrst!"},
        {"", "a" + hashes(20) + "b", "a" + hashes(20) + "b"},
    };
    for (const auto& c : cases) {
        leader(c.name);
        kit::call(game::InsertLeaderName, plant(c.in));
        EXPECT_EQ(bytes(), c.out) << c.name;
        EXPECT_TRUE(guards_hold()) << c.name;
    }
}

TEST_F(TextPrepTest, WithoutAFirstMemberTheRunsStay) {
    const std::string text = "Hi " + hashes(20) + "!";
    kit::w32(party_, 0);
    kit::call(game::InsertLeaderName, plant(text));
    EXPECT_EQ(bytes(), text);
    kit::w32(game::mem::party_record, 0);
    kit::call(game::InsertLeaderName, plant(text));
    EXPECT_EQ(bytes(), text);
    kit::call(game::InsertLeaderName, 0);
}

// Texts ending in a backslash, "\x" or "\x4", runs of 19 to 41 '#', names of 0 to 40
// characters: the game matches the model and never writes past the NUL.
TEST_F(TextPrepTest, RandomTextsMatchTheRulesAndStayInTheirBytes) {
    kit::Fuzz fuzz(8107, 3000);
    const std::string pieces[] = {"\\x41", "\\xa0", "\\n", "\\", "\\x", "\\x4", "ab", " ", "\\q", "#", "xyz"};
    const std::string endings[] = {"", "\\", "\\x", "\\x4", "#", "!"};
    for (int i = 0; i < fuzz.cases; i++) {
        SCOPED_TRACE(fuzz.at(i));
        std::string name;
        for (uint32_t n = fuzz.rng() % 41; n > 0; n--) name += static_cast<char>('A' + fuzz.rng() % 26);
        std::string text;
        for (uint32_t n = fuzz.rng() % 6; n > 0; n--) {
            if (fuzz.rng() % 3 == 0)
                text += hashes(19 + fuzz.rng() % 23);
            else
                text += pieces[fuzz.rng() % std::size(pieces)];
        }
        text += endings[fuzz.rng() % std::size(endings)];
        leader(name);
        const uint32_t s = plant(text);
        kit::call(game::InsertLeaderName, s);
        kit::call(game::UnescapeText, s);
        std::string want = text;
        textmodel::insert_name(want, name);
        textmodel::unescape(want);
        ASSERT_EQ(bytes(), want) << text << " / " << name;
        ASSERT_TRUE(guards_hold()) << text;
    }
}

}  // namespace
