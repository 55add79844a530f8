/*
 * Drives an update from start to finish without a user, printing its progress to standard output,
 * and opens the release page in a browser. The self-test calls start_up, then polls copies of the
 * shared status: worker threads advance the state, and this thread answers what it sees by
 * starting the download, restarting into the ready update or returning the exit code.
 */
#include <chrono>
#include <cstdio>
#include <thread>

#include <SDL.h>

#include "internal.h"

#ifndef MORVA_RELEASES_PAGE
#define MORVA_RELEASES_PAGE ""
#endif

namespace updater {

int run_selftest(const std::string& mode) {
    start_up();
    std::printf("SELFTEST: this is %s; %s\n", running_version().c_str(), mode.c_str());
    std::fflush(stdout);

    if (mode == "undo") {
        UpdateStatus s = get_status();
        if (s.undo_version.empty()) {
            std::printf("SELFTEST: nothing to undo: done\n");
            std::fflush(stdout);
            return 0;
        }
        std::printf("SELFTEST: undoing to %s\n", s.undo_version.c_str());
        std::fflush(stdout);
        // Returns only when the undo failed, so everything after it is the failure report.
        undo_update();
        s = get_status();
        std::printf("SELFTEST: undo failed: %s\n", s.message.c_str());
        std::fflush(stdout);
        return 1;
    }

    if (get_status().state == idle) check_for_update();
    int printed = idle;
    for (int polls = 0; polls < 1200;) {
        UpdateStatus s = get_status();
        // Downloading is printed at every poll to show the bytes moving, another state only when
        // it is entered. Either way `printed` equals s.state afterwards, which the switch relies
        // on.
        if (s.state == downloading || s.state != printed) {
            std::printf("SELFTEST: phase %d %s%s (%llu of %llu bytes)\n", static_cast<int>(s.state),
                        s.new_version.c_str(), s.message.empty() ? "" : (": " + s.message).c_str(),
                        static_cast<unsigned long long>(s.bytes_done), static_cast<unsigned long long>(s.bytes_total));
            std::fflush(stdout);
            printed = s.state;
        }
        switch (printed) {
        case up_to_date:
            std::printf("SELFTEST: up to date: done\n");
            std::fflush(stdout);
            return 0;
        case update_available: {
            if (!s.can_download) {
                std::printf("SELFTEST: can't download (no curl or no manifest)\n");
                std::fflush(stdout);
                return 1;
            }
            std::lock_guard lock(mutex());
            // Checked again under the lock, since `s` is an older copy. While the check's worker
            // still holds the slot, start_worker does nothing and the next poll tries again.
            if (shared().status.state == update_available && shared().status.can_download)
                start_worker(run_download);
            break;
        }
        case ready: {
            std::fflush(stdout);
            restart_with_update();
            UpdateStatus after = get_status();
            std::printf("SELFTEST: restart failed: %s\n", after.message.c_str());
            std::fflush(stdout);
            return 1;
        }
        case error:
            // The phase line above has already shown the message.
            return 1;
        default:
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ++polls;
    }
    // 1200 polls with 100 ms between them: at least two minutes for check and download together.
    std::printf("SELFTEST: timed out\n");
    std::fflush(stdout);
    return 1;
}

bool open_release_page() {
    std::string page;
    {
        std::lock_guard lock(mutex());
        page = shared().status.release_page;
    }
    if (page.empty()) page = MORVA_RELEASES_PAGE;
    // The page address comes from the unsigned listing: only web addresses are opened.
    if (page.rfind("https://", 0) != 0 && !(test_source() && page.rfind("http://", 0) == 0)) return false;
    return SDL_OpenURL(page.c_str()) == 0;
}

} // namespace updater
