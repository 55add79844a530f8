// One options-overlay frame of 15 rows (fully shown, no input), judged by its time a frame
// against the menu frame budget (0.1 ms) and as a share of the console's 16.7 ms frame. No
// outside code does this frame's job: a copy of its display list is a floor no command builder
// reaches, so none is measured.
#include <benchmark/benchmark.h>

#include "frame_budget.h"
#include "front_end/front_end.h"
#include "gfx/gfx.h"
#include "kit.h"
#include "overlay/overlay.h"
#include "saves/saves.h"
#include "video/video.h"
#include "memory/memory.h"

namespace {

namespace fe = morva::front_end;
constexpr uint32_t kList = 0x80300000, kRoot = 0x80600000, kData = 0x80600100, kMenu = 0x80600200,
                   kEntry = 0x80600300, kWindow = 0x80600400;

bool g_values[15];
std::vector<fe::SettingRow> rows(int) {
    static const char* const labels[] = {"rc_vsync", "rc_fps", "rc_widescreen"};
    std::vector<fe::SettingRow> out(15);
    for (int i = 0; i < 15; i++) {
        out[static_cast<std::size_t>(i)].label = labels[i % 3];
        out[static_cast<std::size_t>(i)].value = &g_values[i];
    }
    return out;
}
void nothing(uint8_t*, recomp_context* ctx) { ctx->gpr[2] = 0; }

struct Frame {
    recomp_context ctx{};
    kit::Doubles doubles;
    uint32_t bytes = 0;
    Frame() {
        kit::reset();
        morva::set_overlay_services({});
        morva::reset_overlay();
        fe::reset_front_end();
        fe::set_ui_art_table(morva::overlay_ui_art_table());
        doubles.at(0x800B2928, nothing);  // WidgetSetAlphaTree
        ctx.gpr[29] = 0xFFFFFFFF80180000ull;
        kit::w16(game::mem::gfx_width, 640);
        kit::w16(game::mem::gfx_height, 480);
        kit::w32(0x800D8068, 640);
        kit::w32(0x800D806C, 480);
        kit::w32(game::mem::smode_main_window, kRoot);
        kit::w32(kRoot + 0x40, kData);
        kit::w32(kData, kMenu);
        kit::w32(kEntry + 0x10, kWindow);
        morva::options_pieces().build_rows = rows;
        fe::InGameSettingsState& s = fe::ingame_settings();
        s.open = 1;
        s.menu_s2 = kMenu;
        s.menu_s0 = kEntry;
        s.menu_word = kWindow;
        s.fade = 255;
        s.previous = 0;
        morva::upload_ui_art(kit::rdram());
        bytes = morva::draw_options_overlay(kit::rdram(), &ctx, kList) - kList;
    }
};

void BM_OptionsOverlayFrame(benchmark::State& state) {
    Frame f;
    uint32_t end = 0;
    for (auto _ : state) {
        end = morva::draw_options_overlay(kit::rdram(), &f.ctx, kList);
        benchmark::DoNotOptimize(end);
        benchmark::ClobberMemory();
    }
    state.counters["bytes"] = end - kList;
}
BENCHMARK(BM_OptionsOverlayFrame);

}  // namespace

int main(int argc, char** argv) {
    return bench::run_with_budgets(argc, argv, {{"options overlay, frame of 15 rows:", "BM_OptionsOverlayFrame"}});
}
