// The walking-frame save check: quick saves, autosaves on arrival and on the timer, the
// autosave slots, saves refused out of the walking state, failed writes, the last-save copy,
// Quit to Title and a load deferred out of a fight.
#include <cerrno>
#include <cstring>

#include "world/hooks.h"
#include "native_fixture.h"

namespace {

using namespace nstest;

class SaveCheckTest : public NativeSaveTest {
protected:
    void press() { g_press = true; }
};

// A press passes through three frames: the first takes the picture, the second only waits, the
// third writes. Here the press comes before the second frame() call, so the file must be missing
// after the third and present after the fourth.
TEST_F(SaveCheckTest, AQuickSaveIsWrittenOnTheSecondWalkingFrameAfterThePress) {
    frame();
    press();
    frame();
    EXPECT_EQ(count("TakeSavePicture"), 1u);
    frame();
    press();  // a second press in between makes no second save
    EXPECT_FALSE(fs::exists(slot("-quicksave.sav")));
    frame();
    ASSERT_TRUE(fs::exists(slot("-quicksave.sav")));
    EXPECT_EQ(file_bytes(slot("-quicksave.sav")), game_state);
    EXPECT_EQ(notice(), "Quicksaved");
    EXPECT_EQ(count("SaveGameToBuffer"), 1u);
    EXPECT_EQ(rec->calls_of("SaveGameToBuffer")[0].args, (std::vector<uint32_t>{kBuffer}));
    ASSERT_EQ(count("PlaySoundEffect"), 1u);
    EXPECT_EQ(rec->calls_of("PlaySoundEffect")[0].args,
              (std::vector<uint32_t>{0x800D9380, 1856, 0, 0x3F800000, 60, 0}));
    // The picture taken for it is freed, and the CRC table built for it too.
    EXPECT_EQ(count("FreeSavePicture"), 1u);
    // This word holds the address of the current save picture, so zero shows that the free also
    // cleared the pointer and nothing can go on using the released picture.
    EXPECT_EQ(kit::r32(0x800DA4F0), 0u);
    EXPECT_EQ(count("BuildCrcTable"), 1u);
    EXPECT_EQ(count("FreeCrcTable"), 1u);
    // The save is recorded under an id computed from its bytes, so the expected line is derived
    // from game_state. Comparing the whole file also proves that one save adds one line.
    EXPECT_EQ(kit::read_file(versions()), hex16(id_of(game_state)) + " original\n");
    // Ten idle frames would be enough for three more saves, so an unchanged count shows the second
    // press was swallowed, not queued for later.
    frames(10);
    EXPECT_EQ(count("SaveGameToBuffer"), 1u);
}

// The walking frame reaches the check through its hook slot once the edition installs it.
TEST_F(SaveCheckTest, TheInstalledWalkingFrameHookMakesTheQuickSave) {
    morva::install_save_hooks();
    // Calls whatever the hook slot currently holds, not the check itself, so the test fails if the
    // install step leaves the slot alone. The test clock is moved on by hand, by 16,666,666 ns a
    // call.
    const auto hooked_frame = [this] {
        clock.advance(std::chrono::nanoseconds(1'000'000'000 / 60));
        kit::call(game::hooks::world::morva_save_check.current());
    };
    hooked_frame();
    press();
    hooked_frame();
    hooked_frame();
    hooked_frame();
    // The hook slots are global and outlive this test object, so they are put back before the test
    // ends.
    game::hooks::reset();
    EXPECT_TRUE(fs::exists(slot("-quicksave.sav")));
    EXPECT_EQ(notice(), "Quicksaved");
}

// Both words are set to non-zero addresses beforehand, standing for a picture and a CRC table that
// the game already owns. The save has to borrow them: freeing either would leave the game with a
// dangling pointer.
TEST_F(SaveCheckTest, APictureOrTableTheGameHoldsIsNeitherTakenNorFreed) {
    kit::w32(0x800DA4F0, 0x80410000);
    kit::w32(0x800E6560, 0x80510000);
    press();
    frames(3);
    ASSERT_TRUE(fs::exists(slot("-quicksave.sav")));
    // The counts are unsigned, so a sum of zero means that none of the four routines was called.
    EXPECT_EQ(count("TakeSavePicture") + count("FreeSavePicture") + count("BuildCrcTable") + count("FreeCrcTable"), 0u);
    EXPECT_EQ(kit::r32(0x800DA4F0), 0x80410000u);
}

// Each case spoils one condition of an otherwise good walking state, which ties the refusal to
// that condition. The width is in bytes and picks the matching write, so neighbouring fields stay
// untouched.
TEST_F(SaveCheckTest, OutOfTheWalkingStateThePressIsRefused) {
    const struct {
        const char* what;
        uint32_t address;
        int width;
        uint32_t value;
    } cases[] = {
        {"in a fight", 0x800D80C8, 1, 3},       {"in a fade", 0x800DA0D4, 2, 1},
        {"arriving", 0x800D8164, 1, 15},        {"camped", 0x800D8164, 1, 17},
        {"a scene change", 0x800DB064, 2, 0},   {"a map set-up", 0x800DB066, 1, 1},
        {"no player", 0x800D8130, 4, 0},        {"a player off the game's memory", 0x800D8130, 4, 0x80E6A000},
        {"a player not aligned", 0x800D8130, 4, kPlayer + 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Undoes what the previous case spoiled; without it the conditions would pile up and a
        // later case could pass for an earlier reason.
        walking();
        if (c.width == 1) kit::w8(c.address, static_cast<uint8_t>(c.value));
        if (c.width == 2) kit::w16(c.address, static_cast<uint16_t>(c.value));
        if (c.width == 4) kit::w32(c.address, c.value);
        // Clears the notice of the previous case, which has the same text and would otherwise
        // satisfy the check below.
        morva::show_toast("", 0);
        press();
        frames(4);
        EXPECT_EQ(notice(), "Can't save now");
        EXPECT_FALSE(fs::exists(slot("-quicksave.sav")));
        EXPECT_EQ(count("TakeSavePicture"), 0u);
    }
}

// The fade starts after the picture is taken but before the write. The pending save must then
// release its picture and be forgotten, not resumed when walking starts again.
TEST_F(SaveCheckTest, LeavingTheWalkingStateCancelsAPendingSave) {
    press();
    frame();
    kit::w16(0x800DA0D4, 1);
    frame();
    EXPECT_EQ(notice(), "Can't save now");
    EXPECT_EQ(count("FreeSavePicture"), 1u);
    walking();
    frames(5);
    EXPECT_FALSE(fs::exists(slot("-quicksave.sav")));
    EXPECT_EQ(count("SaveGameToBuffer"), 0u);
}

// The press takes over the waiting autosave instead of queuing behind it: one write, to the quick
// save slot, using the picture already taken for the autosave.
TEST_F(SaveCheckTest, APressWhileAnAutosaveWaitsMakesOneQuickSave) {
    frame();
    morva::request_native_save(rdram_, &kit::last_context(), 2);
    frame();
    press();
    frame();
    frames(3);
    EXPECT_TRUE(fs::exists(slot("-quicksave.sav")));
    EXPECT_FALSE(fs::exists(slot("-autosave-1.sav")));
    EXPECT_EQ(count("SaveGameToBuffer"), 1u);
    EXPECT_EQ(count("TakeSavePicture"), 1u);
}

TEST_F(SaveCheckTest, ArrivalAfterAFadeAutosavesAfterOneAndAHalfSecondsOfWalking) {
    frames(5, 0.125);
    kit::w16(0x800DA0D4, 1);  // a fade to another cell
    frames(5, 0.125);
    walking();
    place(4, 11, 20);
    // Steps of 0.125 s are exact in binary, so the sums have no rounding error: 11 frames give
    // 1.375 s, just short, and the twelfth lands on 1.5 s exactly.
    frames(11, 0.125);  // 1.375 s of walking
    EXPECT_EQ(count("TakeSavePicture"), 0u);
    frame(0.125);  // 1.5 s: requested
    EXPECT_EQ(count("TakeSavePicture"), 1u);
    frame(0.125);
    EXPECT_EQ(count("SaveGameToBuffer"), 0u);
    frame(0.125);
    ASSERT_TRUE(fs::exists(slot("-autosave-1.sav")));
    EXPECT_EQ(notice(), "Autosaved");
    EXPECT_EQ(count("PlaySoundEffect"), 0u);
    // Ten more seconds in the same place: one arrival earns one autosave, and the ten-minute timer
    // is still far off.
    frames(100, 0.1);
    EXPECT_EQ(count("SaveGameToBuffer"), 1u);
}

TEST_F(SaveCheckTest, NoAutosaveForAPlaceNotLeftOrLeftWithoutAFade) {
    frames(5, 0.1);
    // Back and forth without a fade.
    place(4, 11, 20);
    // Two seconds of walking, past the 1.5 s that an arrival needs, so a missing autosave is not
    // just a late one.
    frames(20, 0.1);
    place(4, 10, 20);
    frames(20, 0.1);
    // A fade that comes back to the same place.
    kit::w16(0x800DA0D4, 1);
    frames(3, 0.1);
    walking();
    frames(40, 0.1);
    EXPECT_EQ(count("SaveGameToBuffer"), 0u);
}

// A missing first slot is filled first, then a missing second one. With both present the older is
// replaced, and equal times fall to the first slot: times 60 and 50 write slot 2, 50 and 50 write
// slot 1.
TEST_F(SaveCheckTest, AutosavesReplaceTheOlderSlot) {
    struct Case {
        int one, two;  // file times; -1: no file
        const char* written;
    };
    const Case cases[] = {
        {-1, -1, "-autosave-1.sav"}, {-1, 50, "-autosave-1.sav"}, {50, -1, "-autosave-2.sav"},
        {60, 50, "-autosave-2.sav"}, {50, 60, "-autosave-1.sav"}, {50, 50, "-autosave-1.sav"},
    };
    const Bytes old = save_image(0x77);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.one << " " << c.two);
        for (const char* s : {"-autosave-1.sav", "-autosave-2.sav"}) fs::remove(slot(s));
        if (c.one >= 0) put_file(slot("-autosave-1.sav"), old), set_time(slot("-autosave-1.sav"), c.one);
        if (c.two >= 0) put_file(slot("-autosave-2.sav"), old), set_time(slot("-autosave-2.sav"), c.two);
        morva::request_native_save(rdram_, &kit::last_context(), 2);
        frames(3);
        EXPECT_EQ(file_bytes(slot(c.written)), game_state);
        const char* other = std::string(c.written) == "-autosave-1.sav" ? "-autosave-2.sav" : "-autosave-1.sav";
        // Index 10 of the name is the slot digit, which selects the file time this case gave to
        // the slot that must stay untouched.
        const bool other_there = (other[10] == '1' ? c.one : c.two) >= 0;
        EXPECT_EQ(fs::exists(slot(other)), other_there);
        if (other_there) { EXPECT_EQ(file_bytes(slot(other)), old); }
    }
}

TEST_F(SaveCheckTest, AnUnwritableFolderRetriesAnOverdueAutosaveEveryThirdFrame) {
    // A plain file takes the place of the parent folder, so opening anything beneath it fails with
    // ENOTDIR.
    kit::write_file(dir / "blocker", "a file where the saves folder should be");
    morva_saves_set_path(dir / "blocker" / "morva.mpk");
    frame();
    testing::internal::CaptureStderr();
    std::vector<int> tries;
    std::vector<std::string> notices;
    // 7000 frames of 0.1 s are 700 s, enough to pass the ten-minute timer and see four attempts;
    // the loop stops at the fourth.
    for (int f = 0; f < 7000 && tries.size() < 4; f++) {
        const size_t before = count("SaveGameToBuffer");
        frame(0.1);
        if (count("SaveGameToBuffer") > before) {
            tries.push_back(f);
            notices.push_back(notice());
        }
    }
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_EQ(tries.size(), 4u);
    // A failed autosave stays overdue and is requested again on the next frame, so the gap is the
    // usual picture, wait and write.
    EXPECT_EQ(tries[1] - tries[0], 3);
    EXPECT_EQ(tries[2] - tries[1], 3);
    EXPECT_EQ(tries[3] - tries[2], 3);
    for (const auto& n : notices) EXPECT_EQ(n, "Could not save");
    EXPECT_NE(err.find("Saves: could not write " + (dir / "blocker" / "morva-autosave-1.sav").string() + ".tmp: " +
                       std::strerror(ENOTDIR) + "\n"),
              std::string::npos);

    // A quick save that fails is not tried again.
    morva::reset_native_saves();
    morva_saves_set_path(dir / "blocker" / "morva.mpk");
    rec->clear();
    testing::internal::CaptureStderr();
    press();
    frames(20);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(count("SaveGameToBuffer"), 1u);
    EXPECT_EQ(notice(), "Could not save");
}

TEST_F(SaveCheckTest, TheGamesOwnSaveIsCopiedAndRestartsTheTimer) {
    const uint32_t screen = game_alloc(0x300);
    const Bytes saved = save_image(0x33);
    const uint32_t buffer = 0x80200000;
    kit::write_bytes(buffer, saved.data(), kSize);
    kit::w32(screen + 0x2C4, buffer);
    frame();                   // the first frame counts a quarter second
    frames(4790, 0.125);       // 599 s of walking
    recomp_context ctx = hook_context();
    ctx.gpr[reg::s0] = screen;
    game::morva_game_saved(rdram_, &ctx);
    EXPECT_EQ(file_bytes(slot("-lastsave.sav")), saved);
    // Another 2.5 s takes the total to 601.5 s, so a timer that had not restarted would have
    // autosaved by now.
    frames(20, 0.125);
    EXPECT_EQ(count("SaveGameToBuffer"), 0u) << "the ten minutes start again";
    // A screen whose buffer pointer is not valid writes nothing, and still restarts the timer.
    fs::remove(slot("-lastsave.sav"));
    // With the 2.5 s walked since the restart this makes 598.75 s, and the 20 frames after the
    // next save pass 600 s again.
    frames(4770, 0.125);       // 599 s again
    kit::w32(screen + 0x2C4, 0x80000001);
    game::morva_game_saved(rdram_, &ctx);
    frames(20, 0.125);
    EXPECT_FALSE(fs::exists(slot("-lastsave.sav")));
    EXPECT_EQ(count("SaveGameToBuffer"), 0u);
}

// The request is made in a fight and must survive until walking resumes, then fire once. The
// second half makes it again while a quick save is pending, so the total of two includes the
// first.
TEST_F(SaveCheckTest, QuitToTitleWaitsForAWalkingFrame) {
    morva::request_quit_to_title();
    kit::w8(0x800D80C8, 3);
    frame();
    EXPECT_EQ(count("RequestFieldAction"), 0u);
    walking();
    frame();
    ASSERT_EQ(count("RequestFieldAction"), 1u);
    EXPECT_EQ(rec->calls_of("RequestFieldAction")[0].args, (std::vector<uint32_t>{0}));
    frames(5);
    EXPECT_EQ(count("RequestFieldAction"), 1u);
    // A quick save waiting when Quit to Title comes is dropped, its picture freed.
    g_press = true;
    frame();
    morva::request_quit_to_title();
    frame();
    EXPECT_EQ(count("RequestFieldAction"), 2u);
    frames(5);
    EXPECT_FALSE(fs::exists(slot("-quicksave.sav")));
    EXPECT_EQ(count("FreeSavePicture"), 1u);
}

TEST_F(SaveCheckTest, ALoadChosenInAFightIsMadeOnTheFirstWalkingFrame) {
    const Bytes chosen = save_image(0x44), other = save_image(0x45);
    const uint32_t game_buffer = 0x80300000;
    for (const bool quick_load : {false, true}) {
        SCOPED_TRACE(quick_load ? "Quick Load" : "the game's load screen");
        loaded.clear();
        kit::w8(0x800D80C8, 3);
        if (quick_load) {
            put_file(slot("-quicksave.sav"), chosen);
            ASSERT_TRUE(morva::load_latest_save(rdram_, &kit::last_context(), {0, 1, 2}));
            kit::call(0x8001A20Cu, kBuffer);
        } else {
            kit::write_bytes(game_buffer, chosen.data(), kSize);
            // The load is put off because of the fight, so the bytes have to be copied during this
            // call; keeping just the address would later load the other save.
            kit::call(0x8001A20Cu, game_buffer);
            kit::write_bytes(game_buffer, other.data(), kSize);  // the game reuses its buffer meanwhile
        }
        EXPECT_TRUE(loaded.empty());
        walking();
        frame();
        ASSERT_EQ(loaded.size(), 1u);
        // The file's bytes (the validity test lowered the checksum word of the copy).
        EXPECT_TRUE(std::equal(loaded[0].begin(), loaded[0].end() - 4, chosen.begin()));
        // Further walking frames must not repeat the load, which would throw away whatever was
        // played since.
        frames(3);
        EXPECT_EQ(loaded.size(), 1u);
    }
}

}  // namespace
