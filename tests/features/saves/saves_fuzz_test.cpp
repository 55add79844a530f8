// Seeded fuzz of what the native saves read from disk: the three record files (good lines
// among random ones, random cuts and line ends) and the slot files (random sizes and bytes).
// No crash, nothing read out of bounds, every good line kept.
#include <random>

#include "fuzz.h"
#include "native_fixture.h"

namespace {

using namespace nstest;

class SavesFuzzTest : public NativeSaveTest {
protected:
    std::string garbage(std::mt19937& rng) {
        static constexpr char alphabet[] = "0123456789abcdefxzX|,;- _\t\r\xff\x00";
        std::string s(std::uniform_int_distribution<int>(0, 90)(rng), ' ');
        for (char& c : s) c = alphabet[std::uniform_int_distribution<std::size_t>(0, sizeof alphabet - 2)(rng)];
        return s;
    }
};

TEST_F(SavesFuzzTest, RecordFilesKeepTheirGoodLines) {
    kit::Fuzz fuzz(103, 300);
    for (int i = 0; i < fuzz.cases; i++) {
        SCOPED_TRACE(fuzz.at(i));
        std::mt19937& rng = fuzz.rng;
        // Good lines with ids no random line can spell (random lines hold at most 90 bytes
        // from a small alphabet, and the good ids are drawn from all 64 bits).
        std::vector<uint64_t> ids;
        std::string versions_text, rules_text, bestiary_text;
        for (int line = 0; line < 40; line++) {
            const bool good = std::uniform_int_distribution<int>(0, 2)(rng) == 0;
            const char* end = std::uniform_int_distribution<int>(0, 1)(rng) ? "\r\n" : "\n";
            if (good) {
                const uint64_t id = (uint64_t{rng()} << 32 | rng()) | 0x8000000000000000ull;
                ids.push_back(id);
                versions_text += hex16(id) + " morva-plus" + end;
                rules_text += hex16(id) + " 1010101 5,7fffffff -" + end;
                bestiary_text += hex16(id) + " Giant_Rat|3|1|12|641,7|2" + end;
            } else {
                versions_text += garbage(rng) + end;
                rules_text += garbage(rng) + end;
                bestiary_text += garbage(rng) + end;
            }
        }
        // A torn last line.
        const std::string torn = garbage(rng);
        kit::write_file(versions(), versions_text + torn);
        kit::write_file(dir / "save-rules.txt", rules_text + torn);
        kit::write_file(dir / "save-bestiary.txt", bestiary_text + torn);
        morva::reset_native_saves();
        morva_saves_set_path(pack());
        morva::read_save_versions();
        testing::internal::CaptureStdout();
        for (uint64_t id : ids) {
            ASSERT_EQ(morva::recorded_variant(id), "morva-plus");
            morva::fair_play_load_for_save(id);
            ASSERT_EQ(morva::fair_play_rules_word(), "1010101");
            ASSERT_EQ(morva::fair_play_rules().groups_beaten, (std::set<uint32_t>{5, 0x7fffffff}));
            morva::bestiary_load_for_save(id);
            ASSERT_EQ(morva::bestiary_kinds().size(), 1u);
            ASSERT_EQ(morva::bestiary_kinds().at("Giant Rat"), (morva::BestiaryKind{3, 2, 1, 12, {7, 641}}));
        }
        // Random records themselves, loaded as a save's bestiary and rules.
        kit::write_file(dir / "save-bestiary.txt", "0000000000000001 " + garbage(rng) + garbage(rng) + "\n");
        kit::write_file(dir / "save-rules.txt", "0000000000000001 " + garbage(rng) + "\n");
        morva::reset_native_saves();
        morva_saves_set_path(pack());
        morva::bestiary_load_for_save(1);
        morva::fair_play_load_for_save(1);
        testing::internal::GetCapturedStdout();
    }
}

TEST_F(SavesFuzzTest, SlotFilesOfAnySizeAndContent) {
    kit::Fuzz fuzz(7168, 200);
    const uint32_t sizes[] = {0, 1, 4, 7164, 7167, 7168, 7168, 7168, 7169, 8192};
    for (int i = 0; i < fuzz.cases; i++) {
        SCOPED_TRACE(fuzz.at(i));
        std::mt19937& rng = fuzz.rng;
        int intact = 0;
        for (int s = 0; s < 4; s++) {
            const uint32_t size = sizes[std::uniform_int_distribution<std::size_t>(0, std::size(sizes) - 1)(rng)];
            Bytes b(size);
            for (auto& x : b) x = static_cast<uint8_t>(rng());
            const bool good = size == kSize && std::uniform_int_distribution<int>(0, 1)(rng);
            if (good) b = save_image(static_cast<uint8_t>(rng()));
            intact += good;
            put_file(morva::save_slot_path(s), b);
            set_time(morva::save_slot_path(s), static_cast<int>(rng() % 1000));
            EXPECT_EQ(morva::save_slot_usable(s), size == kSize);
        }
        testing::internal::CaptureStderr();
        const bool found = morva::load_latest_save(rdram_, &kit::last_context(), {0, 1, 2, 3});
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(found, intact > 0);
    }
}

}  // namespace
