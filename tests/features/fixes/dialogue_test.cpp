// Dialogue guards and the journal dump.
#include "fixes_fixture.h"
#include "events/hooks.h"
#include "memory/memory.h"

namespace {

using namespace fixtest;

// Feeds the dialogue hooks missing points, null actors, a text window and journal texts, then
// checks what they return, write and print. DialogueTest puts the party at (1, 2, 3), the place
// copied into the substitute point. Message counts, the recorded band and the texts already
// written carry over between calls, so tests that change the environment reset the fixes
// afterwards.
constexpr uint32_t kActor = 0x80450000;

class DialogueTest : public FixesTest {
protected:
    void SetUp() override {
        FixesTest::SetUp();
        kit::w32(0x800D8130, kActor);
        kit::wf32(kActor + 0x68, 1), kit::wf32(kActor + 0x6C, 2), kit::wf32(kActor + 0x70, 3);
    }
    uint32_t lookup(uint32_t found) {
        ctx_.gpr[reg::v0] = found;
        game::hooks::events::morva_refpoint_fallback(kit::rdram(), &ctx_);
        return static_cast<uint32_t>(ctx_.gpr[reg::v0]);
    }
};

TEST_F(DialogueTest, AllLookupsMissingGiveTheSubstituteAndTheTwentyFirstIsSilent) {
    kit::ScopedEnv env("MORVA_REFPOINT_TEST_MISSING", "");
    morva::reset_fixes();
    testing::internal::CaptureStdout();
    // The lookup did find 0x80460000, yet the variable makes it count as missing. After 20
    // messages only the printing stops; the 21st call still gets the substitute.
    for (int i = 0; i < 21; i++) EXPECT_EQ(lookup(0x80460000), game::mem::refpoint_substitute);
    std::string out = testing::internal::GetCapturedStdout();
    std::string line = "Dialogue: a point the map doesn't have is looked up: the party's own place stands in\n";
    std::string twenty;
    for (int i = 0; i < 20; i++) twenty += line;
    EXPECT_EQ(out, twenty);
    EXPECT_FLOAT_EQ(kit::rf32(game::mem::refpoint_substitute), 1);
    EXPECT_FLOAT_EQ(kit::rf32(game::mem::refpoint_substitute + 4), 2);
    EXPECT_FLOAT_EQ(kit::rf32(game::mem::refpoint_substitute + 8), 3);
}

TEST_F(DialogueTest, AFoundPointStaysAndNoPartyGivesTheOrigin) {
    EXPECT_EQ(lookup(0x80460000), 0x80460000u);
    kit::w32(0x800D8130, 0x80E6A000);
    // Filled beforehand, so that the zero read back must have been written by the hook.
    kit::w32(game::mem::refpoint_substitute, 0x12345678);
    testing::internal::CaptureStdout();
    EXPECT_EQ(lookup(0), game::mem::refpoint_substitute);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(kit::r32(game::mem::refpoint_substitute), 0u);
}

// s3 holds the point and s5 the actor. A return of 0 lets the walk go on, with a null s3 replaced
// by the actor's own position; 1 means skipped, as without an actor there is no position to use.
TEST_F(DialogueTest, WalksToAMissingPoint) {
    testing::internal::CaptureStdout();
    ctx_.gpr[reg::s3] = 0x80460000, ctx_.gpr[reg::s5] = kActor;
    EXPECT_EQ(game::hooks::events::morva_dialogue_walk_fallback(kit::rdram(), &ctx_), 0u);
    EXPECT_EQ(static_cast<uint32_t>(ctx_.gpr[reg::s3]), 0x80460000u);
    ctx_.gpr[reg::s3] = 0;
    EXPECT_EQ(game::hooks::events::morva_dialogue_walk_fallback(kit::rdram(), &ctx_), 0u);
    EXPECT_EQ(static_cast<uint32_t>(ctx_.gpr[reg::s3]), kActor + 0x68);  // walks to where it stands
    ctx_.gpr[reg::s3] = 0, ctx_.gpr[reg::s5] = 0;
    EXPECT_EQ(game::hooks::events::morva_dialogue_walk_fallback(kit::rdram(), &ctx_), 1u);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Dialogue: a walk to a point the map doesn't have (the actor stays where it is)\n"
              "Dialogue: a walk to a point the map doesn't have (no actor either: skipped)\n");
}

TEST_F(DialogueTest, BandCoverWithinNineteenFramesAndTheRightEdge) {
    constexpr uint32_t kWindow = 0x80470000, kList = 0x80480000;
    kit::w32(0x800D8068, 640), kit::w32(0x800D806C, 480);
    kit::w16(kWindow + 0x60, 20), kit::w16(kWindow + 0x62, 180);
    kit::w16(kWindow + 0x74, 300), kit::w16(kWindow + 0x72, 40);  // right = 320, bottom = 220
    // Returns how far the hook advanced the display list: 48 bytes are six commands of 8, and 0
    // means none were added.
    const auto run = [&](uint8_t mode) {
        kit::w8(0x800D80C8, mode);
        ctx_.gpr[reg::v0] = kList;
        morva::morva_dialogue_band_cover(kit::rdram(), &ctx_);
        return static_cast<uint32_t>(ctx_.gpr[reg::v0]) - kList;
    };
    const struct {
        uint32_t frames_after;
        uint32_t written;
    } cases[] = {{19, 48}, {20, 0}, {0, 48}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frames_after);
        auto& band = morva::dialogue_band();
        band.frame = 100;
        morva::record_dialogue_band(kit::rdram(), kWindow);
        // With the band recorded at 100, a counter of 120 still gets the cover and 121 does not.
        band.frame = 101 + c.frames_after;  // the counter moved on once past the band's own frame
        // Mode 1 ends the held decision; otherwise the next case would repeat the previous answer.
        run(1);
        EXPECT_EQ(run(5), c.written);
        EXPECT_EQ(run(5), c.written);  // held while the mode stays
    }
    // Leaving to mode 1 and entering mode 7 decides again.
    morva::dialogue_band().frame = 101;
    run(1);
    EXPECT_EQ(run(7), 48u);
    // lrx = int(320 × 2 × 4) = 2560, lry = int(221 × 2 × 4), ulx = 19 × 8, uly = 179 × 8.
    EXPECT_EQ(kit::r32(kList + 40), 0xF6000000u | (2560u & 0xFFF) << 12 | (221u * 8));
    EXPECT_EQ(kit::r32(kList + 44), (19u * 8) << 12 | (179u * 8));
    EXPECT_EQ(kit::r32(kList), 0xE7000000u);
    EXPECT_EQ(kit::r32(kList + 36), 0x000000FFu);
}

TEST_F(DialogueTest, JournalTextsWrittenOnceAndCut) {
    const auto path = dir_ / "journal.txt";
    kit::ScopedEnv env("MORVA_JOURNAL_DUMP", path.c_str());
    morva::reset_fixes();
    const auto add = [&](uint32_t text) {
        ctx_.gpr[reg::a1] = text;
        game::hooks::events::morva_journal_dump(kit::rdram(), &ctx_);
    };
    kit::write_string(0x80490000, "12 The mill burned");
    kit::write_string(0x80490100, "13 A letter");
    std::string longer(9000, 'x');
    kit::write_string(0x804A0000, longer);
    // The repeated text is not written again, and the last two addresses leave no line, not even
    // an empty one.
    add(0x80490000), add(0x80490100), add(0x80490000), add(0x804A0000), add(0x80E6A000), add(0x80000100);
    EXPECT_EQ(kit::read_file(path), "12 The mill burned\n13 A letter\n" + std::string(8192, 'x') + "\n");
    // An unwritable file: silent.
    kit::ScopedEnv bad("MORVA_JOURNAL_DUMP", (dir_ / "no-such-folder" / "j.txt").c_str());
    // This text was already written above, so without the reset it could be skipped as a repeat
    // and the silence would prove nothing.
    morva::reset_fixes();
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    add(0x80490000);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

}  // namespace
