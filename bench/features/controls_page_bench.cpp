// One frame of the controls page (layout 1: its panel, title, 12 rows of a label and two
// bindings, the row counter and the prompt, about 40 strings drawn glyph by glyph through the
// game's font routines) against the same strings drawn with one FontDrawText call each, in
// the same run. Goal: within 2.5x.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "front_end/front_end.h"
#include "kit.h"
#include "ratio_reporter.h"
#include "saves/saves.h"

namespace {

constexpr uint32_t kFont = 0x80300000, kList = 0x80310000, kText = 0x80380000;

GAME_FUNC(select_sheet) { recomp::set_gpr32(ctx, reg::v0, 1); }
GAME_FUNC(text_width) { recomp::set_gpr32(ctx, reg::v0, 5); }
GAME_FUNC(draw_text) {
    // The game's routine appends one command per call at the list cell's cursor.
    const uint32_t cell = static_cast<uint32_t>(ctx->gpr[reg::a1]);
    const uint32_t cursor = kit::r32(cell);
    kit::w32(cursor, 0xE4000000u | static_cast<uint32_t>(ctx->gpr[reg::a3]));
    kit::w32(cursor + 4, 0);
    kit::w32(cell, cursor + 8 < kList + 0x10000 ? cursor + 8 : kList);
    recomp::set_gpr32(ctx, reg::v0, 0);
}
GAME_FUNC(begin_images) { recomp::set_gpr32(ctx, reg::v0, static_cast<uint32_t>(ctx->gpr[reg::a0]) + 8); }

const char* kLabels[] = {"Move up", "Move down", "Move left", "Move right", "A  Talk, confirm", "B  Back, cancel",
                         "X  Details, spells", "Y  Items", "View  Controls card", "LT  Sneak, end turn",
                         "RT  Next member", "LB  Quicksave, page back", "RB  Page forward", "Menu  Pause"};

struct Setup {
    kit::Doubles doubles;
    recomp_context ctx{};
    Setup() {
        kit::reset();
        doubles.at(0x800AA5D4, select_sheet);
        doubles.at(0x800AB308, text_width);
        doubles.at(0x800AA6E8, draw_text);
        doubles.at(0x8009A814, begin_images);
        kit::w32(morva::front_end::game_font_word, kFont);
        kit::w32(0x800D8068, 320);
        kit::w32(0x800D806C, 240);
        recomp::init_context(&ctx);
        recomp::set_gpr32(&ctx, reg::sp, kit::stack_top - 0x1000);
        morva::ShellServices s;
        s.binding = [](int action, int slot) { return slot == 0 || action < 4 ? 0x00040001u + (static_cast<uint32_t>(action) << 16) : 0u; };
        s.binding_name = [](uint32_t w) { return w == 0 ? std::string("-") : "Key " + std::to_string(w >> 16); };
        s.action_label = [](int action) { return kLabels[action % 14]; };
        morva::set_shell_services(s);
        morva::front_end::reset_front_end();
    }
    ~Setup() {
        morva::set_shell_services({});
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
    for (auto _ : state) {
        kit::w32(0x80F81300, kList);
        for (const std::string& s : strings) {
            recomp::copy_to_rdram(kit::rdram(), kText, reinterpret_cast<const uint8_t*>(s.c_str()),
                                  static_cast<uint32_t>(s.size() + 1));
            morva::front_end::game_call_at(kit::rdram(), &setup.ctx, 0x800AA6E8, {kFont, 0x80F81300, kText, 54, 56, 0x3F19999A, 0});
        }
        benchmark::DoNotOptimize(kit::r32(0x80F81300));
    }
}
BENCHMARK(BM_OneCallPerString);

}  // namespace

int main(int argc, char** argv) {
    return bench::run_with_ratios(argc, argv,
                                  {{"controls page frame / one FontDrawText per string", "BM_ControlsPageFrame",
                                    "BM_OneCallPerString"}});
}
