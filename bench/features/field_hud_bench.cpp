// One busy frame of the field HUD pass: the map's controls card of 8 pictures, two hint rows
// (the combat menu's and the book's), 4 scroll-marker prompts and a key cap built for
// "Backspace", judged by its time a frame against the HUD frame budget (0.1 ms) and as a share
// of the console's 16.7 ms frame. No outside code does this pass's job: a copy of its display
// list is a floor no command builder reaches, so none is measured.
#include <benchmark/benchmark.h>

#include "frame_budget.h"
#include "gfx/gfx.h"
#include "hd_text/hd_text.h"
#include "kit.h"
#include "overlay/overlay.h"
#include "saves/saves.h"
#include "video/video.h"
#include "memory/memory.h"

namespace {

constexpr uint32_t kList = 0x80300000;

uint32_t hint_row(uint8_t* rdram, uint32_t c, const morva::PanelSighting& panel, const int* p, int n, float x, float y,
                  bool, bool) {
    for (int i = 0; i < n; i++)
        if (p[i] >= 0) {
            c = morva::draw_ui_art(rdram, c, p[i], panel.origin_x + x * panel.scale_x, panel.origin_y + y * panel.scale_y,
                                   0.85f * panel.scale_x, 0.85f * panel.scale_y);
            x += morva::ui_art_ink_width(p[i]) * 0.85f + 6.0f;
        }
    return c;
}

struct Busy {
    recomp_context ctx{};
    Busy() {
        kit::reset();
        morva::OverlayServices s;
        s.controls.binding = [](int action, int slot) { return action == 9 && slot == 0 ? 0x10001u : 0u; };
        s.controls.binding_name = [](uint32_t) { return std::string("Backspace"); };
        morva::set_overlay_services(s);
        morva::reset_overlay();
        morva::page_sightings() = {};
        morva::hud_pieces().draw_hint_bar = hint_row;
        morva::overlay_state().game_context = &ctx;
        kit::w16(game::mem::gfx_width, 640);
        kit::w16(game::mem::gfx_height, 480);
        kit::w32(game::mem::game_font_pointer, 0x80400000);
        kit::w8(game::mem::game_mode, 1);
        kit::w32(0x800E49A0, 0x40000000);  // the game's 2D scale: 2.0
        kit::w32(0x800E49A4, 0x40000000);
        morva::upload_ui_art(kit::rdram());
    }
    void plant() {
        morva::PageSightings& s = morva::page_sightings();
        for (int i = 0; i < 4; i++) s.prompt_sightings.push_back({i % 2 == 0, i % 2 == 1, 100.0f + 40 * i, 300, 12, 8, 2, 0xFF});
        s.book_panel = {1, 0, 2, 2, 0, 0, 0xFF};
        auto& box = morva::field_hud_state().combat_menu_box;
        box.seen = true;
        box.x = 100, box.y = 60, box.w = 120, box.h = 80;
    }
    uint32_t frame() {
        plant();
        uint32_t c = morva::draw_field_hud(kit::rdram(), &ctx, kList);
        // "B" bound to Backspace in a box too narrow for its picture: a built cap.
        return morva::draw_key_label(kit::rdram(), c, "B", 40, 40, 2, 2, 20, 9, false, false);
    }
};

void BM_FieldHud(benchmark::State& state) {
    Busy busy;
    for (auto _ : state) {
        benchmark::DoNotOptimize(busy.frame());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FieldHud);

}  // namespace

int main(int argc, char** argv) {
    return bench::run_with_budgets(argc, argv, {{"field HUD pass, busy frame:", "BM_FieldHud"}});
}
