// Sound objects from map blocks are outside data (asset override files and mods supply map
// blocks): seeded random objects, with ranges of 0, negative or NaN, sound ids the cartridge
// lacks, repeat minimums above their maximums and levels of any value, run through block
// starts, stops, recentring, effects and a thousand updates.
#include <cmath>
#include <random>

#include "fuzz.h"
#include "sound_fixture.h"
#include "memory/memory.h"

namespace {

using namespace soundtest;

constexpr uint32_t kGuard = 16;
constexpr uint8_t kGuardByte = 0xA5;

// Call guard_arrays once, after SetUp has run InitSoundManager, because it copies the records that
// call left behind; guard_fault can then be asked after any step.
class SoundFuzzTest : public SoundTest {
protected:
    // Moves both arrays into fixture memory between guard bytes; the manager reads its array
    // words every time.
    void guard_arrays() {
        for (uint32_t field : {game::mem::sound_manager_record::sources, game::mem::sound_manager_record::voices}) {
            const uint32_t size = field == game::mem::sound_manager_record::sources ? game::mem::sound_manager_record::source_limit * game::mem::sound_source::size : game::mem::sound_manager_record::voice_limit * game::mem::sound_voice::size;
            const uint32_t area = kit::alloc(size + 2 * kGuard, 16);
            // The current records travel with the move: stacks_fault expects each one to hold its
            // own index, which blank memory would not give.
            const auto records = kit::read_bytes(kit::r32(m() + field), size);
            kit::write_bytes(area + kGuard, records.data(), size);
            // The fixture's source() and voice() read this same word, so they follow the arrays to
            // the new place.
            kit::w32(m() + field, area + kGuard);
            guards_.push_back({area, kGuard});
            guards_.push_back({area + kGuard + size, kGuard});
        }
        // The manager record itself stays where it is, so the 16 bytes on either side of it are
        // overwritten in place.
        guards_.push_back({m() - kGuard, kGuard});
        guards_.push_back({m() + game::mem::sound_manager_record::size, kGuard});
        for (const auto& [at, size] : guards_)
            for (uint32_t i = 0; i < size; i++) kit::w8(at + i, kGuardByte);
    }
    // Gives the address of the first changed guard byte in decimal, or an empty string when all
    // are intact.
    std::string guard_fault() const {
        for (const auto& [at, size] : guards_)
            for (uint32_t i = 0; i < size; i++)
                if (kit::r8(at + i) != kGuardByte) return "guard byte written at " + std::to_string(at + i);
        return {};
    }
    std::vector<std::pair<uint32_t, uint32_t>> guards_;
};

// Only about half the draws respect lo and hi. The negative case spans -hi to 0 whatever lo is, so
// hi must not be negative; 3.0e38 is finite but overflows a float when doubled.
float any_float(std::mt19937& rng, float lo, float hi) {
    switch (rng() % 10) {
        case 0: return 0.0f;
        case 1: return -std::uniform_real_distribution<float>(0.0f, hi)(rng);
        case 2: return NAN;
        case 3: return (rng() & 1) ? INFINITY : -INFINITY;
        case 4: return 3.0e38f;
        default: return std::uniform_real_distribution<float>(lo, hi)(rng);
    }
}

TEST_F(SoundFuzzTest, RandomMapBlocksThroughAThousandUpdates) {
    kit::Fuzz fuzz(20260311, 1000);
    auto& rng = fuzz.rng;
    guard_arrays();
    std::vector<Block> blocks;
    for (int k = 0; k < 4; k++) {
        const Block b = new_block();
        // Gives 10 to 40 objects, within the 64 that new_block makes room for.
        const uint32_t n = 10 + rng() % 31;
        for (uint32_t i = 0; i < n; i++) {
            SoundObject s;
            s.at = {std::uniform_real_distribution<float>(-300, 300)(rng), any_float(rng, -5, 5),
                    std::uniform_real_distribution<float>(-300, 300)(rng)};
            s.range = any_float(rng, 1, 200);
            // Three pools of ids: 0 to 7 exist in the cartridge, 8 to 2007 lie past its end, and
            // the last four values of the 32-bit range would read as -4 to -1 if taken as signed.
            // Three picks in four use the first pool.
            const uint32_t ids[] = {static_cast<uint32_t>(rng() % kSoundItems), static_cast<uint32_t>(kSoundItems + rng() % 2000),
                                     static_cast<uint32_t>(0xFFFFFFFFu - rng() % 4)};
            s.sound = ids[rng() % 4 == 0 ? 1 + rng() % 2 : 0];
            s.play = static_cast<uint16_t>(rng() & 0xFFFF);
            s.flags = static_cast<uint16_t>((rng() % 4 == 0) ? ev::needs_small_memory : (rng() % 4 == 0) ? ev::needs_large_memory : 0);
            s.volume = any_float(rng, 0, 2);
            s.pan = any_float(rng, -1, 1);
            s.repeat_min = any_float(rng, 0, 3);
            s.repeat_max = any_float(rng, 0, 3);
            add(b, s, rng() % 8 == 0 ? static_cast<uint16_t>(rng() % 10) : ev::kind_sound);
        }
        blocks.push_back(b);
    }
    uint32_t most_sources = 0, most_voices = 0;
    for (int i = 0; i < fuzz.cases; i++) {
        SCOPED_TRACE(fuzz.at(i));
        // One draw picks the step by weight: 60 in 100 are updates, and the rarer steps disturb
        // the state between them.
        const uint32_t op = rng() % 100;
        // Remembers how many starts came before, so the level checks below cover only this step's.
        const size_t starts = g_starts.size();
        if (op < 60) {
            update(static_cast<int32_t>(rng() % 6));
        } else if (op < 70) {
            const V3 at{std::uniform_real_distribution<float>(-400, 400)(rng), 0.0f,
                        std::uniform_real_distribution<float>(-400, 400)(rng)};
            // The eye stays 10 behind the target along z, so the listener moves but never turns.
            listen_from({at.x, 0, at.z + 10}, at);
        } else if (op < 80) {
            // Lifetimes run from -10 to 109, so zero and negative ones occur too.
            play(rng() % 4 == 0 ? 5000 : rng() % kSoundItems, any_float(rng, -1, 1), any_float(rng, 0, 1),
                 static_cast<int32_t>(rng() % 120) - 10, static_cast<int32_t>(rng() % 12));
        } else if (op < 88) {
            // Four keys are shared by all blocks, so a key can be started again while in use. The
            // area packs row and column, each 0 to 2, into two nibbles: 0x12 is row 1, column 2.
            start(blocks[rng() % blocks.size()], 1 + rng() % 4, static_cast<uint8_t>((rng() % 3) << 4 | rng() % 3));
        } else if (op < 92) {
            kit::call(game::StopSoundsOfKey, m(), 1 + rng() % 4);
        } else if (op < 94) {
            kit::call(game::events::StopAllSounds, m(), 1);
        } else if (op < 96) {
            // Rows 4 to 6 and columns 6 to 8 lie within one of the planted origin (5, 7). In the
            // RebaseArea double, area row 0 with new row 6 gives 0 + 5 - 6 = -1, off the grid, and
            // answers 0x11.
            kit::call(game::ShiftSoundSourceAreas, m(), 4 + rng() % 3, 6 + rng() % 3);
        } else if (op < 98) {
            gate_ = rng() & 1;
        } else {
            kit::w16(game::mem::entry_world_kind, static_cast<uint16_t>(rng() % 3));
            kit::w16(game::mem::streaming_hold, static_cast<uint16_t>(rng() & 1));
        }
        drain();
        most_sources = std::max(most_sources, source_count());
        most_voices = std::max(most_voices, voice_count());
        ASSERT_LE(source_count(), game::mem::sound_manager_record::source_limit);
        ASSERT_LE(voice_count(), game::mem::sound_manager_record::voice_limit);
        ASSERT_EQ(stacks_fault(), "");
        ASSERT_EQ(guard_fault(), "");
        for (size_t k = starts; k < g_starts.size(); k++) {
            // The recorded levels are unsigned, so a negative one would wrap to a huge value and
            // fail this bound as well.
            ASSERT_LE(g_starts[k].volume, 255u);
            ASSERT_LE(g_starts[k].pan, 255u);
        }
    }
    // Both pools must have been full at some step, otherwise the limit checks above never met the
    // boundary. Changing the draws or weights can break this.
    EXPECT_EQ(most_sources, game::mem::sound_manager_record::source_limit);
    EXPECT_EQ(most_voices, game::mem::sound_manager_record::voice_limit);
    EXPECT_FALSE(g_starts.empty());
}

}  // namespace
