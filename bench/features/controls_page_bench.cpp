// One frame of the controls page (layout 1: its panel, title, 12 rows of a label and two
// bindings, the row counter and the prompt, about 40 strings drawn glyph by glyph through the
// game's font routines) against the same strings drawn with one FontDrawText call each, in
// the same run. Goal: within 2.5x.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "font_doubles.h"
#include "frame_budget.h"
#include "front_end/front_end.h"
#include "kit.h"
#include "saves/saves.h"

namespace {

using namespace fontbench;

const char* kLabels[] = {"Move up", "Move down", "Move left", "Move right", "A  Talk, confirm", "B  Back, cancel",
                         "X  Details, spells", "Y  Items", "View  Controls card", "LT  Sneak, end turn",
                         "RT  Next member", "LB  Quicksave, page back", "RB  Page forward", "Menu  Pause"};

struct Setup {
    kit::Doubles doubles;
    recomp_context ctx{};
    Setup() {
        kit::reset();
        plant_font(doubles, 5);
        recomp::init_context(&ctx);
        recomp::set_gpr32(&ctx, reg::sp, kit::stack_top - 0x1000);
        morva::FrontEndServices s;
        s.controls.binding = [](int action, int slot) { return slot == 0 || action < 4 ? 0x00040001u + (static_cast<uint32_t>(action) << 16) : 0u; };
        s.controls.binding_name = [](uint32_t w) { return w == 0 ? std::string("-") : "Key " + std::to_string(w >> 16); };
        s.controls.action_label = [](int action) { return kLabels[action % 14]; };
        morva::set_front_end_services(s);
        morva::front_end::reset_front_end();
    }
    ~Setup() {
        morva::set_front_end_services({});
        morva::front_end::reset_front_end();
    }
};

void BM_ControlsPageFrame(benchmark::State& state) {
    Setup setup;
    morva::front_end::ControlsPageHost host{1, 255, false, 0, 0};
    const morva::front_end::MenuInput none{};
    for (auto _ : state) {
        uint32_t cursor = kList;
        morva::front_end::draw_controls_page(kit::rdram(), &setup.ctx, cursor, host, none);
        benchmark::DoNotOptimize(cursor);
    }
}
BENCHMARK(BM_ControlsPageFrame);

void BM_OneCallPerString(benchmark::State& state) {
    Setup setup;
    std::vector<std::string> strings{"Controls", "1 / 28", "A: bind   Y: clear   B: back"};
    for (int i = 0; i < 12; i++) {
        strings.push_back(kLabels[i % 14]);
        strings.push_back("Key " + std::to_string(i));
        strings.push_back(i < 4 ? "Key " + std::to_string(i) : std::string("-"));
    }
    draw_one_call_per_string(state, &setup.ctx, strings);
}
BENCHMARK(BM_OneCallPerString);

}  // namespace

int main(int argc, char** argv) {
    return bench::run_with_budgets(argc, argv, {{"controls page, frame:", "BM_ControlsPageFrame"}},
                                  {{"controls page frame / one FontDrawText per string", "BM_ControlsPageFrame",
                                    "BM_OneCallPerString"}});
}
