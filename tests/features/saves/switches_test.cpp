// The save check's switches, each read once per run: every case runs in a child of a parent
// that never reads them.
#include <csignal>

#include "native_fixture.h"

namespace {

using namespace nstest;

class SaveSwitchTest : public NativeSaveTest {};

TEST_F(SaveSwitchTest, TheAutosaveInterval) {
    // Frames of an eighth of a second after a first one of a quarter: the interval is reached
    // after (interval - 0.25) * 8 of them, the save written two frames later.
    const struct {
        const char* value;
        int frames;
    } cases[] = {{"30", 240}, {"0", 4800}, {"often", 4800}, {"-5", 4800}, {nullptr, 4800}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "unset");
        const kit::ChildResult r = kit::run_forked([&] {
            kit::ScopedEnv env("MORVA_AUTOSAVE_EVERY", c.value);
            frame();
            int f = 0;
            while (count("SaveGameToBuffer") == 0 && f < 7000) {
                frame(0.125);
                f++;
            }
            std::printf("%d\n", f);
        });
        EXPECT_EQ(r.out, std::to_string(c.frames) + "\n");
    }
}

TEST_F(SaveSwitchTest, TheSaveLogFollowsTheWalkStateAndTheSaves) {
    const kit::ChildResult r = kit::run_forked([&] {
        kit::ScopedEnv env("MORVA_SAVE_LOG", "1");
        frame();
        frame();  // nothing changed: no line
        kit::w16(0x800DA0D4, 1);
        g_press = true;
        frame();
        // The fade's top bit and the scene change's low high-byte bit are told apart.
        kit::w16(0x800DA0D4, 0x80);
        kit::w16(0x800DB064, 0);
        frame();
        kit::w16(0x800DA0D4, 0);
        kit::w16(0x800DB064, 0x100);
        frame();
        walking();
        place(5, -2, 7);
        g_press = true;
        frames(3);
    });
    const std::string quick = slot("-quicksave.sav").string();
    EXPECT_EQ(r.out,
              "Saves: walk state B 3, set up 0, fade 0, toggle -1; map 4 cell 10,20\n"
              "Saves: walk state B 3, set up 0, fade 1, toggle -1; map 4 cell 10,20\n"
              "Saves: not walking about: state 1/3 fade 1 toggle -1 trek init 0 player 80100000\n"
              "Saves: walk state B 3, set up 0, fade 128, toggle 0; map 4 cell 10,20\n"
              "Saves: walk state B 3, set up 0, fade 0, toggle 256; map 4 cell 10,20\n"
              "Saves: walk state B 3, set up 0, fade 0, toggle -1; map 5 cell -2,7\n"
              "Saves: wrote " + quick + "\n");
}

TEST_F(SaveSwitchTest, TheCrashTestStopsTheGameAfterTenSecondsOfWalking) {
    const kit::ChildResult game_crash = kit::run_forked([&] {
        kit::ScopedEnv env("MORVA_CRASH_TEST", "1");
        frame();
        int f = 0;
        while (count("ManualCrash") == 0 && f < 1000) {
            frame(0.125);
            f++;
        }
        std::printf("%d\n", f);
    });
    // A quarter second, then 78 eighths: ten seconds.
    EXPECT_EQ(game_crash.out, "78\n");
    const kit::ChildResult native = kit::run_forked([&] {
        kit::ScopedEnv env("MORVA_CRASH_TEST", "native");
        std::signal(SIGSEGV, SIG_DFL);
        frame();
        for (int f = 0; f < 1000; f++) {
            std::printf("%d\n", f);
            std::fflush(stdout);
            frame(0.125);
        }
    });
    EXPECT_EQ(native.signal, SIGSEGV);
    EXPECT_EQ(native.out.substr(native.out.size() - 3), "77\n");
}

}  // namespace
