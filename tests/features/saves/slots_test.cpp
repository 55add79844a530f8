// The saves folder and slot names, which files count as a usable slot, the identity of a
// save, and writing a slot: through a temporary file, records before the rename, any failed
// step leaving the old slot as it was.
#include <sys/stat.h>

#include "native_fixture.h"
#include "platform/files.h"

namespace {

using namespace nstest;

// Plants save images in console memory or on disk, calls the native save code, and compares
// hashes, paths, files and log lines. The later tests follow one path, from kBuffer through
// write_save_slot to the slot and the record files beside it, with a write-step probe to look in
// or force an error just before a step. The probe stays set until cleared, so a test that sets it
// must clear it before an assertion can end the test.
class SlotTest : public NativeSaveTest {};

// Pins the hashes of one fixed input as numbers, so a change of hash shows even if the fixture's
// own fnv changed with it. The id leaves out the last four bytes, whole takes them as they are,
// and sealed takes them with 8 added.
TEST_F(SlotTest, IdentityOfZeroBytesAndItsAlternatives) {
    const Bytes zeros(kSize, 0);
    EXPECT_EQ(morva::save_id(zeros.data()), 0x0962c050cfc2c755ull);
    const auto alt = morva::save_id_alternatives(zeros.data());
    EXPECT_EQ(alt.whole, 0x9cb60f4a8a4e5325ull);
    EXPECT_EQ(alt.sealed, 0x9cb6174a8a4e60bdull);
}

TEST_F(SlotTest, OnlyTheChecksumWordChangesTheWholeAlternativeNotTheId) {
    const Bytes a = save_image(3, 0x12345678), b = save_image(3, 0x9ABCDEF0);
    EXPECT_EQ(morva::save_id(a.data()), morva::save_id(b.data()));
    EXPECT_EQ(morva::save_id(a.data()), fnv(a, kSize - 4));
    EXPECT_NE(morva::save_id_alternatives(a.data()).whole, morva::save_id_alternatives(b.data()).whole);
    EXPECT_EQ(morva::save_id_alternatives(a.data()).whole, fnv(a, kSize));
    // The sealed alternative: the word raised by 8, carried across bytes and round 2^32.
    for (uint32_t seal : {0x000000F8u, 0xFFFFFFFCu}) {
        // 0xF8 + 8 is 0x100, so the low byte falls to 0 and the next one gains 1; 0xFFFFFFFC + 8
        // wraps to 4 in uint32_t.
        Bytes raised = save_image(3, seal + 8);
        EXPECT_EQ(morva::save_id_alternatives(save_image(3, seal).data()).sealed, fnv(raised, kSize)) << seal;
    }
}

TEST_F(SlotTest, SlotsLieBesideThePackNamedAfterItsStem) {
    morva_saves_set_path("/packs/mine.mpk");
    const char* expected[4] = {"/packs/mine-quicksave.sav", "/packs/mine-autosave-1.sav", "/packs/mine-autosave-2.sav",
                               "/packs/mine-lastsave.sav"};
    for (int s = 0; s < 4; s++) EXPECT_EQ(morva::save_slot_path(s), fs::path(expected[s]));
    // The record files have fixed names in the pack's folder, so packs lying side by side share
    // them; the save id that starts a record line tells their saves apart.
    EXPECT_EQ(morva::save_versions_path(), fs::path("/packs/save-versions.txt"));
    EXPECT_EQ(morva::fair_play_records_path(), fs::path("/packs/save-rules.txt"));
    EXPECT_EQ(morva::bestiary_records_path(), fs::path("/packs/save-bestiary.txt"));
    EXPECT_EQ(morva_save_slot_path("-quicksave.sav"), fs::path(expected[0]));
    for (int s : {-1, 4}) EXPECT_EQ(morva::save_slot_path(s), fs::path("/packs/mine")) << "no such slot: no suffix";
}

TEST_F(SlotTest, OnlyARegularFileOfTheSaveSizeIsUsable) {
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> make;
        bool usable;
    };
    const Case cases[] = {
        {"none", [](const fs::path&) {}, false},
        {"0 bytes", [](const fs::path& p) { put_file(p, {}); }, false},
        {"7167 bytes", [](const fs::path& p) { put_file(p, Bytes(7167)); }, false},
        {"7168 zero bytes", [](const fs::path& p) { put_file(p, Bytes(7168)); }, true},
        {"7169 bytes", [](const fs::path& p) { put_file(p, Bytes(7169)); }, false},
        {"a folder", [](const fs::path& p) { fs::create_directory(p); }, false},
        {"a FIFO", [](const fs::path& p) { ::mkfifo(p.c_str(), 0644); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path p = slot("-autosave-2.sav");
        // A leftover would hold the name: after the folder case mkfifo would fail unnoticed, and
        // the FIFO case would pass on the folder.
        fs::remove_all(p);
        c.make(p);
        // A FIFO without a writer blocks an ordinary open for reading, so the check has to settle
        // the file type first or this call would hang.
        EXPECT_EQ(morva::save_slot_usable(morva::autosave_2_slot), c.usable);
    }
    morva_saves_set_path({});
    EXPECT_FALSE(morva::save_slot_usable(morva::autosave_2_slot)) << "no folder yet";
}

TEST_F(SlotTest, WritingASlotKeepsTheGameByteOrderAndAddsTheRecordsFirst) {
    const Bytes image = save_image(0x40);
    kit::write_bytes(kBuffer, image.data(), kSize);
    morva::bestiary_kind_entry("Wolf").fought = 2;
    morva_saves_set_path(dir / "deeper" / "still" / "morva.mpk");  // made with its parents

    // At the rename the slot's records are there already.
    static fs::path g_folder;
    static std::string g_seen;
    g_folder = dir / "deeper" / "still";
    g_seen.clear();
    platform::set_write_step_probe([](platform::WriteStep step, bool after) {
        // The probe is called before and after a step, and its 0 lets the step go on. Reading at
        // the call before the rename proves the order: a stop in between leaves records without a
        // save, not a save without records.
        if (step == platform::WriteStep::rename && !after)
            g_seen = kit::read_file(g_folder / "save-versions.txt") + kit::read_file(g_folder / "save-rules.txt") +
                     kit::read_file(g_folder / "save-bestiary.txt");
        return 0;
    });
    const bool ok = morva::write_save_slot(rdram_, kBuffer, morva::quick_save_slot);
    // Cleared before ASSERT_TRUE, which returns from the test on failure and would leave the probe
    // in place for later tests.
    platform::set_write_step_probe(nullptr);
    ASSERT_TRUE(ok);
    EXPECT_EQ(file_bytes(dir / "deeper" / "still" / "morva-quicksave.sav"), image);
    const std::string id = hex16(id_of(image));
    EXPECT_EQ(g_seen, id + " original\n" + id + " 1110110 - -\n" + id + " Wolf|2|0|0|-|0\n");
    EXPECT_FALSE(fs::exists(dir / "deeper" / "still" / "morva-quicksave.sav.tmp"));
}

// Each step of the slot's write failing in turn: false, the old slot as it was, no
// temporary file, and no record of a save that was not written.
int g_slot_fail_step = -1;
// Answers with an error only at the call before the chosen step. The value is taken as the step's
// errno, which is why the expected messages end in "Input/output error".
int fail_chosen_slot_step(platform::WriteStep step, bool after) {
    return !after && static_cast<int>(step) == g_slot_fail_step ? EIO : 0;
}

TEST_F(SlotTest, AnyFailedStepOfTheSlotLeavesTheOldOne) {
    const Bytes old = save_image(0x01);
    put_file(slot("-quicksave.sav"), old);
    kit::write_bytes(kBuffer, save_image(0x02).data(), kSize);
    const struct {
        platform::WriteStep step;
        const char* message;
        bool recorded;
    } cases[] = {
        {platform::WriteStep::open, "Saves: could not write %s.tmp: Input/output error\n", false},
        {platform::WriteStep::write, "Saves: could not write %s.tmp: Input/output error\n", false},
        {platform::WriteStep::sync, "Saves: could not write %s.tmp: Input/output error\n", false},
        {platform::WriteStep::close, "Saves: could not write %s.tmp: Input/output error\n", false},
        // The records are on disk before the rename: a rename that fails leaves them for a
        // save that no slot holds, which no load ever looks up.
        {platform::WriteStep::rename, "Saves: could not replace %s: Input/output error\n", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.step));
        // The rename case leaves records behind, so each case starts with no versions file and
        // reset state; the path is set again after the reset.
        fs::remove(versions());
        morva::reset_native_saves();
        morva_saves_set_path(pack());
        g_slot_fail_step = static_cast<int>(c.step);
        platform::set_write_step_probe(fail_chosen_slot_step);
        testing::internal::CaptureStderr();
        const bool ok = morva::write_save_slot(rdram_, kBuffer, morva::quick_save_slot);
        const std::string err = testing::internal::GetCapturedStderr();
        platform::set_write_step_probe(nullptr);
        EXPECT_FALSE(ok);
        EXPECT_EQ(file_bytes(slot("-quicksave.sav")), old);
        EXPECT_FALSE(fs::exists(slot("-quicksave.sav.tmp")));
        char expected[512];
        std::snprintf(expected, sizeof expected, c.message, slot("-quicksave.sav").c_str());
        EXPECT_NE(err.find(expected), std::string::npos) << err;
        EXPECT_EQ(fs::exists(versions()) && !kit::read_file(versions()).empty(), c.recorded);
    }
}

TEST_F(SlotTest, AFailedAppendIsLoggedAndTheSlotStillWritten) {
    const Bytes image = save_image(0x05);
    kit::write_bytes(kBuffer, image.data(), kSize);
    // A folder in the file's place makes the append fail whatever the user's rights, which a
    // read-only file would not do for root.
    fs::create_directory(dir / "save-versions.txt");  // no file can be added to here
    morva::fair_play_rules().treasure_sparkle = true;
    testing::internal::CaptureStderr();
    EXPECT_TRUE(morva::write_save_slot(rdram_, kBuffer, morva::quick_save_slot));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Saves: could not add to save-versions.txt: "), std::string::npos) << err;
    EXPECT_EQ(file_bytes(slot("-quicksave.sav")), image);
    // The fourth digit follows treasure_sparkle: 1110110 in the earlier test, 1111110 with the
    // rule on.
    EXPECT_EQ(kit::read_file(dir / "save-rules.txt"), hex16(id_of(image)) + " 1111110 - -\n") << "the others still added";
}

}  // namespace
