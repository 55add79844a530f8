/*
 * Calls the game's pause-menu report function and checks what it hands to the report writer, what
 * it leaves in game memory and what the player is told. A recorder answers at the game's save, CRC
 * table and sound routines and logs the order of the calls, while a writer double keeps the reason
 * and the entries in globals. The fixture clears those globals, the save pictures and the notice
 * before each test, because they outlive a single one.
 */
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "diagnostics/diagnostics.h"
#include "kit.h"
#include "recorder.h"
#include "saves/saves.h"

namespace {

constexpr uint32_t kSaveBuffer = 0x80F84000, kSaveSize = 7168;
constexpr uint32_t kSmallPicture = 0x80400000, kTable = 0x80500000, kPlayer = 0x80100000;

using Entries = std::vector<std::pair<std::string, std::vector<uint8_t>>>;
Entries g_entries;
std::string g_reason;
bool g_writer_works = true;
int g_writer_calls = 0;

// A path means the report was written and an empty path means it was not; the second test switches
// between them through g_writer_works.
std::filesystem::path writer_double(const std::string& reason, const Entries& extra) {
    g_writer_calls++;
    g_reason = reason;
    g_entries = extra;
    return g_writer_works ? std::filesystem::path("/reports/report-1.zip") : std::filesystem::path();
}

class PauseReportTest : public kit::RdramTest {
protected:
    void SetUp() override {
        RdramTest::SetUp();
        morva::reset_save_pictures();
        morva::reset_native_saves();
        g_entries.clear();
        g_reason.clear();
        g_writer_works = true;
        g_writer_calls = 0;
        morva::DiagnosticsServices services;
        services.session.write_problem_report = writer_double;
        morva::set_diagnostics_services(services);
        morva::show_toast("", 0);
        // This routine sets the table pointer and the next one clears it, so a test can see
        // whether a table existed while the save ran and whether it was taken away afterwards.
        rec.at(0x800CBC94, "BuildCrcTable", 4, [](uint8_t*, recomp_context*) {
            kit::w32(0x800E6560, kTable);
            return 0u;
        });
        rec.at(0x800CBD28, "FreeCrcTable", 4, [](uint8_t*, recomp_context*) {
            kit::w32(0x800E6560, 0);
            return 0u;
        });
        // Overwrites the whole buffer with words counting up from 0x11223344, and notes the table
        // pointer and the in-progress flag at that moment, since both can have changed back by the
        // time the report returns.
        rec.at(0x8001A08C, "SaveGameToBuffer", 4, [this](uint8_t*, recomp_context* ctx) {
            table_at_save = kit::r32(0x800E6560);
            in_progress_at_save = morva::native_save_in_progress();
            const uint32_t b = kit::arg_u32(ctx, 0);
            for (uint32_t i = 0; i < kSaveSize; i += 4) kit::w32(b + i, 0x11223344u + i);
            return 1u;
        });
        rec.at(0x8004E150, "PlaySoundEffect", 6);
    }
    void TearDown() override {
        morva::set_diagnostics_services({});
        morva::reset_save_pictures();
        morva::reset_native_saves();
        morva::show_toast("", 0);
        RdramTest::TearDown();
    }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& e : g_entries) out.push_back(e.first);
        return out;
    }
    kit::Recorder rec;
    uint32_t table_at_save = 0;
    bool in_progress_at_save = false;
};

// A save goes in only outside a fight and with a word-aligned player pointer that is not null. The
// CRC table is built for the save and freed after it only when none was there; a table already
// built is used and kept. The picture goes in whenever one is known for the current save, in a
// fight too.
TEST_F(PauseReportTest, ReportHoldsThePictureAndASaveOutsideAFight) {
    struct Case {
        const char* what;
        uint8_t mode;
        uint32_t player, table;
        bool picture;
        std::vector<std::string> entries;
        std::vector<std::string> calls;
    } cases[] = {
        {"walking, no CRC table", 1, kPlayer, 0, true, {"screen.jpg", "saves/this-moment.sav"},
         {"BuildCrcTable", "SaveGameToBuffer", "FreeCrcTable", "PlaySoundEffect"}},
        {"walking, the table built", 1, kPlayer, kTable, true, {"screen.jpg", "saves/this-moment.sav"},
         {"SaveGameToBuffer", "PlaySoundEffect"}},
        {"in a fight", 3, kPlayer, 0, true, {"screen.jpg"}, {"PlaySoundEffect"}},
        {"no game loaded", 1, 0, 0, true, {"screen.jpg"}, {"PlaySoundEffect"}},
        {"a player pointer off the word grid", 1, kPlayer + 2, 0, true, {"screen.jpg"}, {"PlaySoundEffect"}},
        {"no picture of the current save", 1, kPlayer, 0, false, {"saves/this-moment.sav"},
         {"BuildCrcTable", "SaveGameToBuffer", "FreeCrcTable", "PlaySoundEffect"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rec.clear();
        // The small picture has the same bytes in each case and so the same id; without this reset
        // the last case would find the picture of an earlier one.
        morva::reset_save_pictures();
        kit::w8(0x800D80C8, c.mode);
        kit::w32(0x800D8130, c.player);
        kit::w32(0x800E6560, c.table);
        for (uint32_t i = 0; i < 4096; i++) kit::w8(kSmallPicture + i, uint8_t(i * 5 + 1));
        kit::w32(0x800DA4F0, kSmallPicture);
        if (c.picture) {
            std::vector<uint8_t> rgba(48 * 24 * 4, 200);
            morva::take_picture_done(morva::save_picture_id(kit::rdram(), kSmallPicture), rgba, 48, 24);
        }
        // A load chosen in a fight waits in the save buffer.
        for (uint32_t i = 0; i < kSaveSize; i += 4) kit::w32(kSaveBuffer + i, 0xCAFE0000u + i);
        // The save routine writes over these bytes, so finding them again afterwards means the
        // report kept a copy and put it back.
        const std::vector<uint8_t> waiting = kit::read_bytes(kSaveBuffer, kSaveSize);

        kit::call(game::report_problem_from_pause);

        EXPECT_EQ(g_reason, "Report a problem (the pause menu)");
        EXPECT_EQ(names(), c.entries);
        EXPECT_EQ(rec.names(), c.calls);
        EXPECT_EQ(kit::r32(0x800E6560), c.table) << "the CRC table is left as found";
        EXPECT_TRUE(kit::read_bytes(kSaveBuffer, kSaveSize) == waiting) << "the waiting load's bytes are back";
        for (const auto& [name, bytes] : g_entries) {
            if (name == "saves/this-moment.sav") {
                ASSERT_EQ(bytes.size(), kSaveSize);
                EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 8),
                          (std::vector<uint8_t>{0x11, 0x22, 0x33, 0x44, 0x11, 0x22, 0x33, 0x48}))
                    << "big-endian words, as the game sees them";
                EXPECT_EQ(table_at_save, kTable) << "the save ran with a CRC table";
                EXPECT_TRUE(in_progress_at_save) << "no picture file for this save";
            } else {
                ASSERT_GT(bytes.size(), 2u);
                EXPECT_EQ(bytes[0], 0xFF);
                EXPECT_EQ(bytes[1], 0xD8) << "a JPEG";
            }
        }
        EXPECT_FALSE(morva::native_save_in_progress());
    }
}

TEST_F(PauseReportTest, NoticeAndSoundSayWhetherTheReportWasWritten) {
    struct Case {
        bool works;
        const char* notice;
        uint32_t sound;
    } cases[] = {{true, "Report saved in the reports folder", 0x740}, {false, "Could not write the report", 0x741}};
    // In mode 3 no save is made, which leaves the sound as the only recorded game call.
    kit::w8(0x800D80C8, 3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.notice);
        rec.clear();
        g_writer_works = c.works;
        kit::call(game::report_problem_from_pause);
        const auto notice = morva::current_notice();
        ASSERT_TRUE(notice);
        EXPECT_EQ(notice->text, c.notice);
        // The notice starts with at most 2.5 seconds and its time is already running, so the test
        // allows half a second to have gone by.
        EXPECT_GT(notice->ns_left, 2'000'000'000);
        EXPECT_LE(notice->ns_left, 2'500'000'000);
        const auto sounds = rec.calls_of("PlaySoundEffect");
        ASSERT_EQ(sounds.size(), 1u);
        EXPECT_EQ(sounds[0].args, (std::vector<uint32_t>{0x800D9380, c.sound, 0, 0x3F800000, 60, 0}));
    }
}

}  // namespace
