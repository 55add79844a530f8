/*
 * Emulates the console's video interface with a pair of records, one current and one pending. The
 * game functions edit the pending record, and a host thread paced at 60 retraces a second turns it
 * into register values, makes it current and copies it back as the base for further edits. The
 * same thread hands screen updates to the graphics side and, once the game has started, posts
 * retrace and audio messages. The events mutex keeps a flip from landing in the middle of a game
 * function's edit.
 */
#include "consoleos/vi.h"

#include <atomic>
#include <mutex>
#include <thread>

#include "consoleos/events.h"
#include "consoleos/mesgqueue.h"
#include "consoleos/threads.h"
#include "consoleos/timers.h"
#include "gfx_actions.h"
#include "recomp/memory.h"
#include "recomp/run_state.h"
#include "recomp/runtime.h"

namespace consoleos {
namespace {

struct ViState {
    // Not owned, and null until a mode is set; while it is null in the pending record, no flip
    // takes place.
    const uint32_t* mode = nullptr;  // an OSViMode's words (game record or the default mode)
    uint32_t framebuffer = 0;
    uint32_t retrace_queue = 0;
    uint32_t retrace_message = 0;
    uint32_t state = 0;
    uint32_t control = 0;
    uint32_t retrace_count = 1;
};

// The console's standard NTSC low-resolution non-interlaced mode (type 2), in rdram's word
// layout so that it reads like a game record.
constexpr uint32_t kDefaultMode[os_vi_mode::size / 4] = {
    2,          0x311E,     320,        0x03E52239, 0x20D,      0xC15,      0x0C150C15,
    0x006C02EC, 0x200,      0,          0x280,      0x400,      0x002501FF, 0x000E0204,
    2,          0x280,      0x400,      0x002501FF, 0x000E0204, 2};

// Both records are guarded by the events mutex, except for the two framebuffer queries.
ViState g_vi[2];
std::atomic<int> g_current{0};
// Number of the retrace to wait for next, counted from the clock origin.
uint64_t g_retrace_counter = 0;
int g_dummy_toggle = 0;
ViRegisters g_last_screen{};
std::atomic<RetraceCallback> g_retrace_callback{nullptr};
std::thread g_vi_thread;

ViState& current() { return g_vi[g_current.load(std::memory_order_relaxed)]; }
// The index is 0 or 1, so XOR with 1 names the other record.
ViState& next() { return g_vi[g_current.load(std::memory_order_relaxed) ^ 1]; }

uint32_t mode_word(const uint32_t* mode, uint32_t offset) { return mode[offset / 4]; }

// 0x80200000 and 0xA0200000 both give 0x00200000; addresses outside that range pass unchanged.
uint32_t virtual_to_physical(uint32_t address) {
    return address >= 0x80000000u && address < 0xC0000000u ? address & 0x1FFFFFFFu : address;
}

// Needs a non-null mode. The status comes from the record's own control word rather than the
// mode's, so special features set after the mode take effect.
ViRegisters registers_of(const ViState& s) {
    const uint32_t* m = s.mode;
    ViRegisters r{};
    r[vi_reg::status] = s.control;
    r[vi_reg::origin] = virtual_to_physical(s.framebuffer) + mode_word(m, os_vi_mode::origin);
    r[vi_reg::width] = mode_word(m, os_vi_mode::width);
    r[vi_reg::v_intr] = mode_word(m, os_vi_mode::v_intr);
    r[vi_reg::current] = 0;
    r[vi_reg::burst] = mode_word(m, os_vi_mode::burst);
    r[vi_reg::v_sync] = mode_word(m, os_vi_mode::v_sync);
    r[vi_reg::h_sync] = mode_word(m, os_vi_mode::h_sync);
    r[vi_reg::leap] = mode_word(m, os_vi_mode::leap);
    // Blanking zeroes only this register, so the picture returns unchanged when the flag is
    // cleared.
    r[vi_reg::h_start] = (s.state & vi_state_black) ? 0 : mode_word(m, os_vi_mode::h_start);
    r[vi_reg::v_start] = mode_word(m, os_vi_mode::v_start);
    r[vi_reg::v_burst] = mode_word(m, os_vi_mode::v_burst);
    r[vi_reg::x_scale] = mode_word(m, os_vi_mode::x_scale);
    r[vi_reg::y_scale] = mode_word(m, os_vi_mode::y_scale);
    return r;
}

constexpr int64_t retraces_per_second = 60;  // 60 x the speed factor, fixed at 1

void vi_thread_func(uint8_t* rdram, platform::steady_time origin) {
    (void)rdram;
    set_host_thread_name("VI Thread");
    set_host_thread_priority(4);
    if (recomp::exit_requested()) return;
    ViRegisters previous{};
    uint32_t remaining = 1;
    platform::Clock& clock = platform::clock();
    while (true) {
        // Each retrace time comes from the counter and the fixed origin, so rounding never
        // accumulates.
        platform::steady_time target =
            origin + std::chrono::microseconds(static_cast<int64_t>(g_retrace_counter) * 1'000'000 / retraces_per_second);
        platform::steady_time now = clock.now();
        // The cast truncates, so a target 1.9 s ahead is still waited for, while one 2 s or more
        // ahead is treated as due now.
        if (std::chrono::duration_cast<std::chrono::seconds>(target - now).count() > 1) target = now;
        if (target > now) {
            // The host sleep works in whole milliseconds, rounded up.
            clock.sleep_until(now + std::chrono::ceil<std::chrono::milliseconds>(target - now));
        }
        const int64_t since_origin = std::chrono::duration_cast<std::chrono::nanoseconds>(clock.now() - origin).count();
        // A late retrace skips the missed ones instead of catching up.
        g_retrace_counter = static_cast<uint64_t>(retraces_per_second * std::max<int64_t>(since_origin, 0) / 1'000'000'000) + 1;

        // Read once, so that one pass does not mix the placeholder screen with game messages.
        const bool started = recomp::is_game_started();
        if (!started) {
            uint32_t framebuffer;
            {
                std::lock_guard lock(events_mutex());
                ViState& n = next();
                n.mode = kDefaultMode;
                n.control = 0x311E;
                n.framebuffer = framebuffer = g_dummy_toggle == 0 ? dummy_framebuffer_0 : dummy_framebuffer_1;
                g_dummy_toggle ^= 1;
            }
            detail::send_gfx_action(detail::DummyWorkloadAction{framebuffer});
        }
        // These are the registers captured at an earlier flip, so a new state reaches the screen
        // one retrace after it becomes current; the first pass sends zeros.
        detail::send_gfx_action(detail::ScreenUpdateAction{previous});
        {
            std::lock_guard lock(events_mutex());
            if (next().mode != nullptr) {
                // The order matters: the registers are read before the flip, after which next()
                // names the old record. Overwriting that one with the new state lets settings the
                // game does not touch again persist.
                previous = registers_of(next());
                g_current.fetch_xor(1, std::memory_order_relaxed);
                next() = current();
            }
        }
        if (started) {
            std::lock_guard lock(events_mutex());
            // With a retrace count of 2, one pass posts and reloads 2, the following pass only
            // decrements to 1, and the one after posts again.
            if (remaining == 1) {
                const ViState& c = current();
                if (c.retrace_queue != 0) post_host_message(c.retrace_queue, c.retrace_message, false, MessageSource::retrace);
                remaining = c.retrace_count;
            } else {
                remaining--;
            }
            const EventBinding ai = event_binding(os_event::ai);
            if (ai.queue != 0) post_host_message(ai.queue, ai.message, false, MessageSource::audio);
        }
        // Runs on this thread with the events mutex released, so a slow callback delays the next
        // retrace.
        if (RetraceCallback cb = g_retrace_callback.load()) cb();
        if (recomp::exit_requested()) break;
    }
}

}  // namespace

ViRegisters& last_screen_vi_registers() { return g_last_screen; }

void set_retrace_callback(RetraceCallback callback) { g_retrace_callback.store(callback); }

// Join the previous thread first: assigning to a std::thread that is still joinable terminates the
// process.
void start_vi_thread(uint8_t* rdram) { g_vi_thread = std::thread(vi_thread_func, rdram, clock_origin()); }

// Does not ask the thread to stop; it blocks until an exit request is seen at the end of a pass.
void join_vi_thread() {
    if (g_vi_thread.joinable()) g_vi_thread.join();
}

// Call this while the VI thread is not running, since that thread updates the retrace counter
// without the mutex. The retrace callback stays registered.
void reset_vi() {
    std::lock_guard lock(events_mutex());
    g_vi[0] = ViState{};
    g_vi[1] = ViState{};
    g_current.store(0);
    g_retrace_counter = 0;
    g_dummy_toggle = 0;
    g_last_screen = {};
}

}  // namespace consoleos

namespace game {
using consoleos::events_mutex;

GAME_FUNC(osViSetMode_recomp) {
    std::lock_guard lock(events_mutex());
    consoleos::ViState& n = consoleos::next();
    // Keeps a pointer into console memory, so later changes to the game's record show at the next
    // flip. The control word is copied instead, which discards earlier special features.
    n.mode = &recomp::mem_u32(rdram, recomp::gpr32(ctx, reg::a0));
    n.control = consoleos::mode_word(n.mode, consoleos::os_vi_mode::control);
}

GAME_FUNC(osViBlack_recomp) {
    std::lock_guard lock(events_mutex());
    consoleos::ViState& n = consoleos::next();
    // Only the low byte counts: 0x100 means off.
    if ((recomp::gpr32(ctx, reg::a0) & 0xFF) != 0)
        n.state |= consoleos::vi_state_black;
    else
        n.state &= ~consoleos::vi_state_black;
}

// Features come in on/off bit pairs; when both bits of a pair are given, the second test wins.
GAME_FUNC(osViSetSpecialFeatures_recomp) {
    const uint32_t features = recomp::gpr32(ctx, reg::a0);
    std::lock_guard lock(events_mutex());
    consoleos::ViState& n = consoleos::next();
    uint32_t c = n.control;
    if (features & 0x01) c |= 0x08;  // gamma
    if (features & 0x02) c &= ~0x08u;
    if (features & 0x04) c |= 0x04;  // gamma dither
    if (features & 0x08) c &= ~0x04u;
    if (features & 0x10) c |= 0x10;  // divot
    if (features & 0x20) c &= ~0x10u;
    if (features & 0x40) {  // dither filter, in place of the anti-alias mode
        c &= ~(0x300u | 0x10000u);
        c |= 0x10000u;
    }
    // Restores the mode's own bits: from 0x311E, feature 0x40 gives 0x1301E and 0x80 then returns
    // to 0x311E.
    if (features & 0x80) {
        c &= ~0x10000u;
        const uint32_t mode_control = n.mode ? consoleos::mode_word(n.mode, consoleos::os_vi_mode::control) : 0;
        c |= mode_control & 0x300u;
    }
    n.control = c;
}

GAME_FUNC(osViSwapBuffer_recomp) {
    std::lock_guard lock(events_mutex());
    // Shown from the next flip on; of several calls before it, the last one wins.
    consoleos::next().framebuffer = recomp::gpr32(ctx, reg::a0);
}

GAME_FUNC(osViGetCurrentFramebuffer_recomp) {
    recomp::set_gpr32(ctx, reg::v0, consoleos::current().framebuffer);
}

GAME_FUNC(osViGetNextFramebuffer_recomp) {
    recomp::set_gpr32(ctx, reg::v0, consoleos::next().framebuffer);
}

// Takes effect at the next flip, and a countdown already running finishes before the new count is
// loaded.
GAME_FUNC(osViSetEvent_recomp) {
    std::lock_guard lock(events_mutex());
    consoleos::ViState& n = consoleos::next();
    n.retrace_queue = recomp::gpr32(ctx, reg::a0);
    n.retrace_message = recomp::gpr32(ctx, reg::a1);
    n.retrace_count = recomp::gpr32(ctx, reg::a2);
}

}  // namespace game
