// The native saves killed at any moment: a child makes quick saves and autosaves through the
// walking-frame save check, the game's own save routine serialising a small game in play; the
// parent kills it at random times and just before and after each step of a slot write and
// of each record append (through the writers' probe). Every slot is then a whole save, the
// one before or the one being written, and loads through the game's own routines with the
// records it was saved with.
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <random>
#include <thread>

#include "game/save/save_fixture.h"
#include "killed_writer.h"
#include "platform/files.h"
#include "walking_state.h"
#include "saves/saves.h"
#include "saves/saves_local.h"
#include "memory/memory.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

bool g_kill_press = false;
bool take_kill_press() { return std::exchange(g_kill_press, false); }

constexpr uint32_t kLeader = 0x80700000;   // the party's actor, moved into the game's memory
constexpr uint32_t kPictureAt = 0x80710000;

class SavesKillTest : public savetest::SaveTest {
protected:
    void SetUp() override {
        SaveTest::SetUp();
        // The hooks follow the player only inside the game's memory.
        const Bytes leader = kit::read_bytes(leader_, 1920);
        kit::write_bytes(kLeader, leader.data(), leader.size());
        kit::w32(0x800D8130, kLeader);
        kit::w32(0x800DA4F0, kPictureAt);  // a picture held: the save carries it
        for (uint32_t i = 0; i < 4096; i += 4) kit::w32(kPictureAt + i, 0x01020304u * (i + 1));
        rec().at(0x8004E150, "PlaySoundEffect", 6);
        morva::reset_native_saves();
        morva::SavesServices services;
        services.input.take_quicksave_press = take_kill_press;
        morva::set_saves_services(services);
        morva::install_save_hooks();
    }
    void TearDown() override {
        morva::reset_native_saves();
        morva::set_saves_services({});
        game::hooks::reset();
        SaveTest::TearDown();
    }
    // The state of save number i of a round: its game ticks, one group beaten, one kind met.
    void set_state(uint32_t round, uint32_t i) {
        kit::w32(clock_ + game::mem::world_clock::counter, round * 1000 + i);
        morva::fair_play_rules().groups_beaten = {round * 1000 + i};
        morva::bestiary_kinds().clear();
        morva::bestiary_kind_entry("Giant Rat").fought = static_cast<int32_t>(round * 1000 + i);
    }
    // Save i: a quick save, or every third an autosave; written on the second frame after.
    void one_save(uint32_t round, uint32_t i) {
        set_state(round, i);
        if (i % 3 == 2)
            morva::request_native_save(kit::rdram(), &kit::last_context(), 2);
        else
            g_kill_press = true;
        for (int f = 0; f < 3; f++) kit::call(game::morva_save_check);
    }
    static uint32_t ticks_of(const Bytes& b) {
        return uint32_t{b[0]} << 24 | uint32_t{b[1]} << 16 | uint32_t{b[2]} << 8 | b[3];
    }

    kit::TempDir dir = kit::TempDir::in_memory();
};

TEST_F(SavesKillTest, AKilledSaverLeavesWholeSlotsThatLoadWithTheirRecords) {
    const fs::path pack = dir / "morva.mpk";
    std::mt19937 rng(103);
    // A save passes the probe 30 times (a slot write of five steps, three appends of three,
    // one sync; each before and after): the seam rounds cover three saves, the random kills
    // fall anywhere.
    constexpr uint32_t seam_rounds = 90, random_rounds = 110;
    int slots_checked = 0;
    std::map<int, uint32_t> last_ticks;  // per slot: the save it held after the last round

    for (uint32_t round = 1; round <= seam_rounds + random_rounds; round++) {
        SCOPED_TRACE(round);
        morva::reset_native_saves();
        morva_saves_set_path(pack);
        nstest::walking_state(kLeader);
        const bool by_seam = round <= seam_rounds;
        const int status = killtest::run_killed_writer(
            [&] {
                kit::call(game::morva_save_check);
                for (uint32_t i = 1;; i++) {
                    one_save(round, i);
                    killtest::finished().store(i);
                }
            },
            by_seam ? static_cast<int>(round - 1) : -1, rng, 4000);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
        const uint32_t done = killtest::finished().load();

        for (int slot = 0; slot < 3; slot++) {
            SCOPED_TRACE(slot);
            const fs::path path = morva::save_slot_path(slot);
            if (!fs::exists(path)) continue;
            ASSERT_EQ(fs::file_size(path), 7168u);
            const std::string text = kit::read_file(path);
            const Bytes bytes(text.begin(), text.end());
            const uint32_t ticks = ticks_of(bytes);
            // This round's save, at most the one under way, or the slot as the last round left it.
            if (ticks / 1000 == round)
                ASSERT_LE(ticks % 1000, done + 1);
            else
                ASSERT_EQ(ticks, last_ticks[slot]);
            last_ticks[slot] = ticks;

            // It loads, through the game's own check and load, with its records.
            morva::reset_native_saves();
            morva_saves_set_path(pack);
            testing::internal::CaptureStdout();
            testing::internal::CaptureStderr();
            const bool found = morva::load_latest_save(kit::rdram(), &kit::last_context(), {slot});
            kit::w32(clock_ + game::mem::world_clock::counter, 0);
            kit::call(game::LoadGame, game::mem::save_buffer);
            testing::internal::GetCapturedStdout();
            testing::internal::GetCapturedStderr();
            ASSERT_TRUE(found);
            EXPECT_EQ(kit::r32(clock_ + game::mem::world_clock::counter), ticks);
            EXPECT_EQ(morva::fair_play_rules().groups_beaten, (std::set<uint32_t>{ticks}));
            ASSERT_EQ(morva::bestiary_kinds().count("Giant Rat"), 1u);
            EXPECT_EQ(morva::bestiary_kinds().at("Giant Rat").fought, static_cast<int32_t>(ticks));
            slots_checked++;
        }
    }
    EXPECT_GT(slots_checked, 300);
}

}  // namespace
