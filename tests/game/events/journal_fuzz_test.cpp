// The journal block is cartridge data and may come from an asset override: seeded random
// blocks with records of 8,192 bytes or more, records cut by the block's end, records without
// a space, flags with characters other than digits, empty records, and blocks without the
// "*****" marker (their tail zero) or with noise after it. Every heap block has guard bytes
// after it and the console stack above the call is watched; the entries shown are those a
// model of the rules expects (the copy cut to 8,191 bytes and to the block, a record without
// a space not shown, the records ending at the marker or the block's end); closing gives the
// heap back.
#include <random>

#include "fuzz.h"
#include "journal_fixture.h"

namespace journaltest {
namespace {

class JournalFuzzTest : public JournalTest {};

std::string fuzz_note(std::mt19937& rng, uint32_t length) {
    static const char letters[] = "abcdefghij KLMNOP%.,!";
    std::string s;
    for (uint32_t i = 0; i < length; i++) s += letters[rng() % (sizeof(letters) - 1)];
    return s;
}

// The flag part of a record: digits mostly, sometimes other characters.
std::string fuzz_flag(std::mt19937& rng) {
    static const char* flags[] = {"1", "5", "9", "12", "0", "6", "65541", "x5", "-3", "5a", ""};
    return flags[rng() % (sizeof(flags) / sizeof(flags[0]))];
}

// The model's decimal parse: every character counts, in 32 bits.
uint32_t model_parse(const std::string& s) {
    uint32_t v = 0, p = 1;
    for (std::size_t i = s.size(); i-- > 0;) {
        v += (static_cast<uint32_t>(static_cast<uint8_t>(s[i])) - '0') * p;
        p *= 10;
    }
    return v;
}

TEST_F(JournalFuzzTest, RandomBlocksShowWhatTheRulesGiveAndStayInTheirBuffers) {
    flags_ = {5, 9, 12};
    widgettest::GuardedHeap heap(rec());
    kit::Fuzz fuzz(9201, 150);
    for (int n = 0; n < fuzz.cases; n++) {
        SCOPED_TRACE(fuzz.at(n));
        std::mt19937& rng = fuzz.rng;
        const StackGuard stack;
        // The plain records, their stored form and what the model expects of them.
        Bytes b;
        std::vector<uint32_t> expected;  // flag ids of the entries shown
        const bool marker = rng() % 3 != 0;
        const uint32_t room = ev::journal_block_size - (marker ? 5 : 0);
        while (b.size() + 2 <= room) {
            std::string plain;
            switch (rng() % 8) {
                case 0: plain = fuzz_note(rng, 8192 + rng() % 120); break;           // too long
                case 1: plain = fuzz_flag(rng) + fuzz_note(rng, rng() % 12); break;  // perhaps no space
                case 2: plain = ""; break;
                default: plain = fuzz_flag(rng) + " " + fuzz_note(rng, rng() % 60); break;
            }
            if (plain.size() >= 8192 && rng() % 2) plain.replace(3, 1, " ");
            Bytes rec_bytes = journal_records({{plain}});
            const uint32_t left = room - static_cast<uint32_t>(b.size());
            if (rec_bytes.size() > left) {
                if (marker) break;
                rec_bytes.resize(left);  // cut by the end of the block
            }
            b.insert(b.end(), rec_bytes.begin(), rec_bytes.end());
            // What the window reads of it.
            const uint32_t n_copied = std::min<uint32_t>({static_cast<uint32_t>(plain.size()), 8191u,
                                                          static_cast<uint32_t>(rec_bytes.size()) - 2});
            const std::string restored = plain.substr(0, n_copied);
            const std::size_t space = restored.find(' ');
            if (space == std::string::npos) continue;
            const uint32_t flag = model_parse(restored.substr(0, space)) & 0xFFFF;
            if (flag == 1 || (flag != 0 && flags_.count(flag) != 0)) expected.push_back(flag);
            if (rng() % 40 == 0) break;
        }
        if (marker) {
            for (int i = 0; i < 5; i++) b.push_back('*');
            // Noise after the marker is never read as records.
            while (b.size() < ev::journal_block_size) b.push_back(static_cast<uint8_t>(rng()));
        }
        b.resize(ev::journal_block_size);
        rom(ev::journal_rom, b);

        const uint32_t screen = open(static_cast<int16_t>(rng() % 3 == 0 ? -1 : rng() % 200));
        ASSERT_TRUE(heap.guards_intact());
        ASSERT_TRUE(stack.intact());
        const std::size_t shown = std::min<std::size_t>(expected.size(), 99);
        ASSERT_GE(count(screen), 1 + shown);
        for (std::size_t i = 0; i < shown; i++)
            ASSERT_EQ(static_cast<uint16_t>(kit::rs16(entry(screen, 1 + static_cast<uint32_t>(i)) + game::mem::widget::half_5e)),
                      expected[i])
                << i;
        ASSERT_EQ(count(screen), std::min<std::size_t>(100, 1 + std::max<std::size_t>(shown, 1) + 1));
        for (uint32_t i = 0; i < count(screen); i++) ASSERT_LT(entry_text(entry(screen, i)).size(), 400u);
        destroy(screen);
        ASSERT_TRUE(heap.guards_intact());
        ASSERT_EQ(heap.live(), 0u);
    }
}

}  // namespace
}  // namespace journaltest
