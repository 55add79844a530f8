// What the glue does for each graphics task before the renderer walks its display list.
#include <algorithm>
#include <chrono>
#include <cstdio>

#include "platform/env.h"
#include "prism_context.h"
#include "session_log.h"
#include "settings.h"

namespace morva {

// The test clock, when set, takes the place of the steady clock. Every interval below is a
// difference of two readings in nanoseconds, so only the spacing matters, not where zero lies.
uint64_t FrameWork::now() {
    if (clock) return clock();
    return uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count());
}

// Runs once for each graphics task. Requests made elsewhere are taken first, then the statistics
// and logs are served, then the 4:3 menu state is settled, and the task itself is handed over
// last.
void FrameWork::run(const consoleos::renderer::OSTask& task) {
    const settings::GraphicsSettings& graphics = settings::graphics();

    // Each take clears its request before the work starts, so a request that arrives during the
    // work stays set for the next task.
    if (take_vsync_request()) port_.set_vsync(graphics.vsync);
    if (take_renderer_config_request()) port_.apply_settings(true);
    port_.store_horizon_row(horizon_row());

    const uint32_t rate = port_.display_refresh_rate();
    // A rate of 0 is not logged, and a known rate is logged once until it changes, for example
    // when the window moves from a 60 Hz display to a 144 Hz one.
    if (rate != 0 && rate != last_logged_rate_) {
        last_logged_rate_ = rate;
        std::printf("Display: %u Hz as Prism reads it%s; frame rate %d (0 unlimited)\n", rate, "", graphics.fps_limit);
        std::fflush(stdout);
    }

    if (take_texture_reload_request()) {
        // With textures off the list comes back empty, and that empty list is still passed on.
        port_.load_packs(build_texture_pack_list(redrawn_art_on(), false));
        if (graphics.textures) {
            std::printf("Textures: on, redrawn art %s\n", redrawn_art_on() ? "on" : "off");
        } else {
            std::printf("Textures: off (the game's own, as on the N64)\n");
        }
        std::fflush(stdout);
    }

    if (!first_frame_seen_) {
        first_frame_seen_ = true;
        log_start_milestone("first game frame");
    }

    const uint64_t t = now();
    // Zero means no sample has been taken yet: the first task only starts the half-second
    // interval.
    if (last_sample_ == 0) last_sample_ = t;
    if (t - last_sample_ >= 500'000'000ull) {
        last_sample_ = t;
        const double mean = port_.mean_frame_ms();
        // A mean of 16 ms gives 62.5 frames per second; a mean of 0 has no rate and is shown as 0
        // instead of being divided by.
        set_shown_fps(mean > 0.0 ? float(1000.0 / mean) : 0.0f);
    }

    // The environment is read at the first task only, so a later change to either variable has no
    // effect.
    if (!switches_read_) {
        switches_read_ = true;
        fps_on_ = fps_statistics_on(platform::env_switch("MORVA_FPS"));
        page_log_ = page_log_on(platform::env_switch("MORVA_PAGE_LOG"));
    }
    if (fps_on_) {
        frames_++;
        largest_list_ = std::max(largest_list_, task.data_size);
        // The first task starts the measuring period, so no report comes before two seconds have
        // passed.
        if (last_report_ == 0) last_report_ = t;
        const double seconds = double(t - last_report_) / 1e9;
        if (seconds >= 2.0) {
            const double mean = port_.mean_frame_ms();
            const double shown = mean > 0.0 ? 1000.0 / mean : 0.0;
            // Tasks and game ticks are divided by the measured length, not by a flat 2: 126 tasks
            // in 2.1 s give 60.0. The list size is in bytes at 8 per command, so 40000 bytes print
            // as 5000 commands. Taking the ticks also clears them for the next period.
            std::printf("fps: %.1f (shown %.1f), game ticks %.0f/s, display list up to %u commands, scale %.2f, window %u\n",
                        frames_ / seconds, shown, take_game_ticks() / seconds, largest_list_ / 8, port_.resolution_scale(),
                        port_.window_height());
            std::fflush(stdout);
            frames_ = 0;
            largest_list_ = 0;
            last_report_ = t;
        }
    }
    if (page_log_) {
        std::vector<std::pair<uint32_t, uint32_t>> ranges = port_.framebuffer_ranges();
        // Sorting makes the text independent of the order the ranges arrive in; otherwise the same
        // set could look like a change below.
        std::sort(ranges.begin(), ranges.end());
        std::string line = "framebuffers:";
        char text[64];
        for (const auto& [start, end] : ranges) {
            std::snprintf(text, sizeof(text), " %06X-%06X", start, end);
            line += text;
        }
        const TextureHooks& hooks = texture_hooks();
        if (hooks.last_page) {
            if (const auto page = hooks.last_page()) {
                bool overlap = false;
                // Ranges that only touch do not overlap: 100-200 and 200-300 fail the strict
                // comparison, 100-201 and 200-300 pass it.
                for (const auto& [start, end] : ranges) overlap |= start < page->second && end > page->first;
                std::snprintf(text, sizeof(text), " | page %06X-%06X%s", page->first, page->second, overlap ? " OVERLAP" : "");
                line += text;
            }
        }
        // Printed only when the text differs from the last one printed, so an unchanged set of
        // buffers does not fill the log on every task.
        if (line != last_page_line_) {
            last_page_line_ = line;
            std::printf("%s\n", line.c_str());
            std::fflush(stdout);
        }
    }

    // Full-screen menus in 4:3: at once with a mark, back on the tenth frame without one.
    const bool mark = take_menu_mark();
    // The mark was already taken above, whatever the option says, so an old one can't linger until
    // the option is switched on.
    if (graphics.menus_4_3 && graphics.aspect_mode != 0) {
        if (mark) {
            frames_without_menu = 0;
            // The override is checked on both edges so that the settings are applied once per
            // change and not on every frame of an open menu.
            if (!menus_4_3_override()) {
                set_menus_4_3_override(true);
                port_.apply_settings(true);
            }
        } else if (++frames_without_menu >= 10 && menus_4_3_override()) {
            set_menus_4_3_override(false);
            port_.apply_settings(true);
        }
    } else if (menus_4_3_override()) {
        // The option went off while a menu held the 4:3 picture: the wide picture returns.
        set_menus_4_3_override(false);
        port_.apply_settings(true);
    }

    // Last, so that the settings, packs and horizon row chosen above are handed over before this
    // task is processed.
    port_.process_task(task);
}

}  // namespace morva
