// Statistics and skills read from damaged saves: seeded random 80- and 72-bit streams stay
// inside their records, take exactly their bits, and read back within the caps and limits.
#include <random>

#include "character_fixture.h"
#include "fuzz.h"

namespace chartest {
namespace {

// Known filler for the bytes around a record; a changed byte there means a write ran outside it.
constexpr uint8_t kGuard = 0x5A;
constexpr uint32_t kGuardBytes = 16;

// Each case builds a guarded record and a random stream, runs the game's loader on them, then
// checks the guards, the cursor's bit position and the values read back. The streams come from a
// seeded generator, so a failing case can be repeated.
class SaveFuzzTest : public CharacterTest {
protected:
    // A record of `size` bytes with guard bytes on both sides; gives the record.
    static uint32_t guarded(uint32_t size) {
        const uint32_t at = kit::alloc(size + 2 * kGuardBytes);
        // The record itself is filled too. A 5- or 6-bit statistic the loader failed to write
        // would still hold 0x5A, which is 90, and fail the width check.
        for (uint32_t i = 0; i < size + 2 * kGuardBytes; i++) kit::w8(at + i, kGuard);
        return at + kGuardBytes;
    }
    static void expect_guards(uint32_t record, uint32_t size) {
        // Counting from 1 covers record - 1 down to record - 16, and record + size up to record +
        // size + 15.
        for (uint32_t i = 1; i <= kGuardBytes; i++) {
            EXPECT_EQ(kit::r8(record - i), kGuard) << "before, " << i;
            EXPECT_EQ(kit::r8(record + size - 1 + i), kGuard) << "after, " << i;
        }
    }
    // A stream of random bytes, its cursor at bit 0.
    static uint32_t random_stream(std::mt19937& rng, uint32_t bytes) {
        const uint32_t cursor = new_stream(bytes + 8);
        std::vector<uint8_t> b(bytes);
        // About a third of the bytes are forced to 0xFF, so fields with all their bits set turn up
        // far more often than in uniform data.
        for (uint8_t& x : b) x = static_cast<uint8_t>(rng() % 3 == 0 ? 0xFF : rng());
        fill_stream(cursor, b);
        return cursor;
    }
};

TEST_F(SaveFuzzTest, RandomStatisticStreams) {
    kit::Fuzz fuzz(0x80B175u, 2000);
    std::mt19937& rng = fuzz.rng;
    // The widths add up to 40 bits, and two sets of seven statistics make the 80 bits, or 10
    // bytes, of the stream.
    const uint32_t widths[7] = {5, 5, 5, 6, 5, 8, 6};  // by statistic
    for (int n = 0; n < fuzz.cases; n++) {
        SCOPED_TRACE(fuzz.at(n));
        std::array<uint32_t, 7> trained_caps, current_caps;
        // Caps run from 0 to 299: some force a reading of 0, others lie above anything an 8-bit
        // field can hold.
        for (uint32_t i = 0; i < 7; i++) trained_caps[i] = rng() % 300, current_caps[i] = rng() % 300;
        set_caps(trained_caps, current_caps);
        const uint32_t s = guarded(game::mem::stats_record::size), cursor = random_stream(rng, 10);
        kit::call(game::LoadStats, s, cursor);
        expect_guards(s, game::mem::stats_record::size);
        EXPECT_EQ(kit::r32(cursor + 4), 80u);
        const Stats v = read_stats(s);
        // The stream holds two sets but the record four: base must equal trained, and current must
        // equal persistent.
        EXPECT_EQ(v.base, v.trained);
        EXPECT_EQ(v.current, v.persistent);
        for (uint32_t i = 0; i < 7; i++) {
            // The stored values are held only to their bit widths; the caps are checked below, on
            // what the getters return.
            EXPECT_LT(v.trained[i], 1u << widths[i]) << i;
            EXPECT_LT(v.persistent[i], 1u << widths[i]) << i;
            // Results are taken as signed so that a negative one fails the lower bound instead of
            // passing as a huge number.
            const int32_t stat = kit::call(game::GetStat, s, i).s32(), base = kit::call(game::GetBaseStat, s, i).s32();
            const int32_t raw = kit::call(game::GetRawStat, s, i).s32();
            EXPECT_GE(stat, 0);
            EXPECT_LE(stat, static_cast<int32_t>(current_caps[i]));
            EXPECT_GE(base, 0);
            EXPECT_LE(base, static_cast<int32_t>(trained_caps[i]));
            EXPECT_EQ(raw, base);
        }
        // The hit point calls take a character, not a statistics record, so the loaded record is
        // hung on a new one.
        const uint32_t c = kit::alloc(game::mem::character::size);
        kit::w32(c + game::mem::character::stats, s);
        EXPECT_LE(kit::call(game::GetHP, c).u32(), kit::call(game::GetMaxHP, c).u32());
        // EXPECT does not stop the loop, so this ends the run at the first failing case and keeps
        // its trace readable.
        if (HasFailure()) break;
    }
}

TEST_F(SaveFuzzTest, RandomSkillStreams) {
    plant_characters({0x50});
    // The planted row is edited in place in every case, so it must be drawn before InitSkills
    // runs.
    const uint32_t row = kit::r32(kit::r32(0x800E2830) + 0x10);
    kit::Fuzz fuzz(0x72B175u, 2000);
    std::mt19937& rng = fuzz.rng;
    for (int n = 0; n < fuzz.cases; n++) {
        SCOPED_TRACE(fuzz.at(n));
        // A row with some skills the character can never have.
        for (uint32_t i = 0; i < 23; i++)
            kit::w8(row + 0x22 + i, static_cast<uint8_t>(rng() % 4 == 0 ? 0xFF : rng() % 11));
        // One more skill byte lies apart from the other 23. Draws give 0 to 10, or 0xFF, which is
        // -1 when read as signed.
        kit::w8(row + 0x62, static_cast<uint8_t>(rng() % 4 == 0 ? 0xFF : rng() % 11));
        const uint32_t k = guarded(game::mem::skill_record::size);
        kit::call(game::InitSkills, k, 0x0250u);
        // The snapshot has to be taken between InitSkills and LoadSkills: it tells which skills
        // were unavailable and what the load must leave alone.
        std::vector<uint8_t> before = kit::read_bytes(k, game::mem::skill_record::size);
        const uint32_t cursor = random_stream(rng, 9);
        kit::call(game::LoadSkills, k, cursor);
        expect_guards(k, game::mem::skill_record::size);
        // Leaving out the six skills below, 18 of the 24 remain; 72 bits over 18 is four each,
        // which fits the 0 to 15 range checked for stored ranks.
        EXPECT_EQ(kit::r32(cursor + 4), 72u);
        const auto unavailable = [&](uint32_t at) { return static_cast<int8_t>(before[at]) < 0; };
        // The load must leave both bytes of these six as they were; a skill's level lies 0x18
        // bytes after its rank.
        for (uint32_t at : {0x0Cu, 0x0Du, 0x0Eu, 0x12u, 0x13u, 0x16u}) {  // Bite, Breath, Claw, Spit, Sting, Tusk
            EXPECT_EQ(kit::r8(k + at), before[at]) << at;
            EXPECT_EQ(kit::r8(k + at + 0x18), before[at + 0x18]) << at;
        }
        for (uint32_t at = 0; at < 0x18; at++) {
            const int8_t rank = kit::rs8(k + at), level = kit::rs8(k + at + 0x18);
            // An unavailable skill stays at -1 with level 0, whatever bits the stream held for it.
            if (unavailable(at)) {
                EXPECT_EQ(rank, -1) << at;
                EXPECT_EQ(level, 0) << at;
            } else {
                EXPECT_GE(rank, 0) << at;
                // A stored rank may reach 15, though GetSkillRank must not return more than 10.
                EXPECT_LE(rank, 15) << at;
                EXPECT_GE(level, 0) << at;
            }
        }
        // The reads stay within their limits, before and after a change of any size.
        const uint32_t i = rng() % 12;
        // The inner cast keeps eight bits as a signed value and the outer one extends the sign, so
        // changes run from -128 to 127.
        kit::call(game::ChangeSkill, k, i, static_cast<int32_t>(static_cast<int8_t>(rng())));
        for (uint32_t j = 0; j < 12; j++) {
            // Only the upper bound is checked for ranks, while levels are held to both ends, 0 and
            // 15.
            EXPECT_LE(kit::call(game::GetSkillRank, k, j).s32(), 10) << j;
            const int32_t level = kit::call(game::GetSkillLevel, k, j).s32();
            EXPECT_GE(level, 0) << j;
            EXPECT_LE(level, 15) << j;
        }
        if (HasFailure()) break;
    }
}

}  // namespace
}  // namespace chartest
