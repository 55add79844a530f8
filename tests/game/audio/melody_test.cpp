// A short melody started with DcmAddSound, played by the audio thread on console threads,
// first with a stand-in scheduler that sends retraces, takes the audio task from its command
// queue and runs it through aspMain as the task thread does, then through the game's own
// scheduler. The audio-interface double keeps what it was handed and drains one video frame
// per retrace. The results are kept as WAV files; the checks hold for those files.
#include <cmath>

#include "audio/os_calls.h"
#include "audio_fixture.h"
#include "console.h"
#include "consoleos/threads.h"
#include "libs/sched/sched.h"
#include "os/os.h"
#include "rsp/rsp.h"
#include "memory/memory.h"

namespace {

using namespace audiotest;
namespace am = game::audio_mgr;
namespace sq = game::sound_seq;

uint32_t g_cmd_q = 0, g_client_q = 0, g_ready_q = 0;

void sc_get_cmd_q(uint8_t*, recomp_context* ctx) { recomp::set_gpr32(ctx, reg::v0, g_cmd_q); }
void sc_add_client(uint8_t*, recomp_context* ctx) {
    g_client_q = static_cast<uint32_t>(ctx->gpr[reg::a2]);
    kit::send(g_ready_q, 0, false);
    recomp::set_gpr32(ctx, reg::v0, 0);
}

// The runtime's side of the game's scheduler: video calls do nothing, the clock stands
// still, and a task start runs aspMain at once and posts the signal processor's completion.
uint32_t g_interrupt_q = 0;
void nothing(uint8_t*, recomp_context* ctx) { recomp::set_gpr32(ctx, reg::v0, 0); recomp::set_gpr32(ctx, reg::v1, 0); }
void vi_set_event(uint8_t*, recomp_context* ctx) {
    g_interrupt_q = static_cast<uint32_t>(ctx->gpr[reg::a0]);
    recomp::set_gpr32(ctx, reg::v0, 0);
}
int g_tasks = 0;
void sp_task_start_go(uint8_t* rdram, recomp_context* ctx) {
    const uint32_t t = static_cast<uint32_t>(ctx->gpr[reg::a0]);
    EXPECT_EQ(kit::r32(t), 2u);  // audio
    EXPECT_EQ(rsp::run_audio_task(rdram, t), 1);
    g_tasks++;
    kit::send(g_interrupt_q, game::sched::msg_rsp_done, false);
    recomp::set_gpr32(ctx, reg::v0, 0);
}

std::vector<double> window(const std::vector<int16_t>& out, int which, double from_s, double to_s) {
    std::vector<double> v;
    const size_t from = static_cast<size_t>(from_s * kRate), to = static_cast<size_t>(to_s * kRate);
    for (size_t i = from; i < to && 2 * i + 1 < out.size(); i++) v.push_back(out[2 * i + static_cast<size_t>(which)]);
    return v;
}

// First frame from `from_s` on whose channel goes past `level`.
double onset(const std::vector<int16_t>& out, int which, double from_s, int level) {
    for (size_t i = static_cast<size_t>(from_s * kRate); 2 * i + 1 < out.size(); i++)
        if (std::abs(out[2 * i + static_cast<size_t>(which)]) > level) return static_cast<double>(i) / kRate;
    return -1;
}

class MelodyTest : public AudioTest {
protected:
    // The checks on what the audio interface was handed, kept as a WAV first.
    void check(const char* wav, const std::vector<uint32_t>& frame_sizes, int retraces, uint32_t entry, uint32_t sound_id) {
        const auto& out = ai().played;
        audiokit::write_wav(wav, out, kRate);

        // One frame per retrace, sized from the queue: 816 with nothing queued, then the
        // interface holds about one frame plus 80 samples.
        ASSERT_EQ(frame_sizes.size(), static_cast<size_t>(retraces));
        EXPECT_EQ(frame_sizes[0], 816u);
        for (uint32_t n : frame_sizes) {
            EXPECT_EQ(n % 16, 0u);
            EXPECT_GE(n, 736u);
            EXPECT_LE(n, 816u);
        }
        EXPECT_EQ(ai().handed_bytes.size(), static_cast<size_t>(retraces - 1));
        EXPECT_LE(ai().queued_bytes, 2u * 816u * 4u);  // the queue does not grow
        ASSERT_GT(out.size(), static_cast<size_t>(2 * 1.7 * kRate));

        // Pitch of each note.
        EXPECT_NEAR(audiokit::zero_crossing_frequency(window(out, 0, 0.05, 0.45), kRate), 441.0, 2.0);
        EXPECT_NEAR(audiokit::zero_crossing_frequency(window(out, 1, 0.55, 0.95), kRate), 330.75, 2.0);
        EXPECT_NEAR(audiokit::zero_crossing_frequency(window(out, 1, 1.05, 1.45), kRate), 220.5, 2.0);
        // Pan: note 1 on the left, notes 2 and 3 on the right.
        EXPECT_GT(audiokit::rms(window(out, 0, 0.05, 0.45)), 20 * audiokit::rms(window(out, 1, 0.05, 0.45)) + 1);
        EXPECT_GT(audiokit::rms(window(out, 1, 0.55, 0.95)), 20 * audiokit::rms(window(out, 0, 0.55, 0.95)) + 1);
        // Volume 64 of 255 is track volume 8 of 15: voice volume 127 against 239 for the second
        // note; the envelope mixer's gain goes with the square of the volume.
        const double ratio = audiokit::rms(window(out, 1, 1.05, 1.45)) / audiokit::rms(window(out, 1, 0.55, 0.95));
        EXPECT_NEAR(ratio, (127.0 / 239.0) * (127.0 / 239.0), 0.03);
        // Timing: notes start on their steps (100 ms apart) within a millisecond tick and ramp.
        EXPECT_NEAR(onset(out, 0, 0.0, 2000), 0.0, 0.005);
        EXPECT_NEAR(onset(out, 1, 0.2, 2000), 0.5, 0.005);
        EXPECT_LT(audiokit::rms(window(out, 1, 1.52, 1.7)), 50.0);
        EXPECT_LT(audiokit::rms(window(out, 0, 1.52, 1.7)), 50.0);
        // The stream ended without a loop: the sound's entry went back.
        EXPECT_EQ(kit::call(game::func_80090AEC, entry, sound_id).u32(), 0u);
        EXPECT_EQ(kit::r8(game::mem::sound_seq_in_use), 0);
    }
};

TEST_F(MelodyTest, AudioThreadPlaysASoundDefinitionOneFramePerRetrace) {
    const uint32_t def = melody_definition();
    constexpr int kRetraces = 110;  // 1.83 s at 60 per second
    constexpr uint32_t kPerRetrace = 735;
    std::vector<uint32_t> frame_sizes;
    uint32_t entry = 99, sound_id = 0;
    {
        kit::ConsoleGame game;
        g_cmd_q = kit::mesg_queue(8);
        g_ready_q = kit::mesg_queue(1);
        doubles_.at(game::fn::osScGetCmdQ, sc_get_cmd_q);
        doubles_.at(game::fn::osScAddClient, sc_add_client);
        const uint32_t retrace = kit::alloc(8, 8);
        kit::w16(retrace, 1);
        const uint32_t idle = game.create_idle();
        const uint32_t sched = game.create(4, 12, [&](uint8_t*, recomp_context*) {
            kit::call(game::osStartThread_recomp, idle);
            kit::call(game::StartAudioThread, 0x800DAA00u, static_cast<uint32_t>(kRate), 11u, 5u);
            kit::recv(g_ready_q, true);  // the audio thread has set up and registered
            kit::call(game::SoundSeqInit);
            const uint32_t out = kit::alloc(8, 8);
            kit::call(game::DcmAddSound, out, out + 4, def, 255u, 128u, 0u, 0xFFFFFFFFu, 0u);
            entry = kit::r8(out);
            sound_id = kit::r32(out + 4);
            for (int r = 0; r < kRetraces; r++) {
                ai().drain(kPerRetrace);
                kit::send(g_client_q, retrace, false);
                const uint32_t task = kit::recv(g_cmd_q, true).message;
                frame_sizes.push_back(kit::r16(game::mem::frame_samples));
                EXPECT_EQ(rsp::run_audio_task(kit::rdram(), task + game::mem::sc_task::task), 1);
                kit::send(kit::r32(task + game::mem::sc_task::queue), kit::r32(task + game::mem::sc_task::message), true);
            }
            game.done();
        });
        game.start_first(sched);
        ASSERT_TRUE(game.wait(std::chrono::seconds(60)));
        game.finish();
    }
    check("game_audio_melody.wav", frame_sizes, kRetraces, entry, sound_id);
}

// The same melody through the game's own scheduler: retraces reach it as the VI interrupt
// message, it hands them to the audio thread, takes the audio task at the next retrace and
// starts it; the task's completion comes back as the signal processor's interrupt.
TEST_F(MelodyTest, AudioTasksGoThroughTheGamesScheduler) {
    const uint32_t def = melody_definition();
    doubles_.at(game::fn::osViSetMode_recomp, nothing);
    doubles_.at(game::fn::osViBlack_recomp, nothing);
    doubles_.at(game::fn::osGetTime_recomp, nothing);
    doubles_.at(game::fn::osViSetEvent_recomp, vi_set_event);
    doubles_.at(game::fn::osSpTaskStartGo_recomp, sp_task_start_go);
    g_tasks = 0;
    constexpr int kRetraces = 111;
    constexpr uint32_t kPerRetrace = 735;
    constexpr uint32_t sc = 0x800DAA00u;
    std::vector<uint32_t> frame_sizes;
    uint32_t entry = 99, sound_id = 0;
    {
        kit::ConsoleGame game;
        const uint32_t idle = game.create_idle();
        // The driver runs below every game thread, so each retrace it posts is taken in full.
        const uint32_t driver = game.create(1, 5, [&](uint8_t*, recomp_context*) {
            kit::call(game::osStartThread_recomp, idle);
            const uint32_t stack = kit::alloc(0x1000, 16);
            kit::call(game::osCreateScheduler, sc, stack + 0x1000, 12u, 2u, 1u);
            kit::call(game::StartAudioThread, sc, static_cast<uint32_t>(kRate), 11u, 5u);
            kit::call(game::SoundSeqInit);
            const uint32_t out = kit::alloc(8, 8);
            kit::call(game::DcmAddSound, out, out + 4, def, 255u, 128u, 0u, 0xFFFFFFFFu, 0u);
            entry = kit::r8(out);
            sound_id = kit::r32(out + 4);
            for (int r = 0; r < kRetraces; r++) {
                ai().drain(kPerRetrace);
                kit::send(g_interrupt_q, game::sched::msg_retrace, false);
                frame_sizes.push_back(kit::r16(game::mem::frame_samples));
            }
            game.done();
        });
        game.start_first(driver);
        ASSERT_TRUE(game.wait(std::chrono::seconds(60)));
        game.finish();
    }
    // Each retrace after the first starts the task built on the one before.
    EXPECT_EQ(g_tasks, kRetraces - 1);
    check("game_audio_melody_scheduler.wav", frame_sizes, kRetraces, entry, sound_id);
}

}  // namespace
