// Wrapping 2 kB of game text with the kit (the UTF-8 marks mapped, each character's advance
// kept per font state, words measured and joined into lines) against a plain greedy wrap of
// the same text on the host over a table of the same widths, in the same run. The kit's goal:
// within 2x of the host wrap.
#include <benchmark/benchmark.h>

#include <array>
#include <string>
#include <vector>

#include "front_end/front_end.h"
#include "kit.h"
#include "ratio_reporter.h"
#include "memory/memory.h"

namespace {

constexpr uint32_t kFont = 0x80300000;
constexpr float kScale = 0.55f, kWidth = 220.0f;

// The placeholder font's widths at scale 1: 3 to 8 units by character.
int32_t glyph_width(uint8_t c) { return c < 0x21 ? (c == ' ' ? 3 : 0) : 3 + c % 6; }

GAME_FUNC(width_double) {
    recomp::set_gpr32(ctx, reg::v0, static_cast<uint32_t>(glyph_width(kit::r8(static_cast<uint32_t>(ctx->gpr[reg::a1])))));
}

std::string text_2k() {
    const char* words[] = {"healer", "can't", "lay", "hands", "on", "someone", "who", "\xE2\x80\x9Chealed\xE2\x80\x9D",
                           "them", "since", "the", "party", "last", "rested", "\xE2\x80\x94", "a", "chest", "stays",
                           "empty...", "\n", "- bullet", "point", "\n\n"};
    std::string t;
    for (unsigned i = 0; t.size() < 2048; i++) {
        t += words[(i * 7) % (sizeof words / sizeof *words)];
        t += ' ';
    }
    t.resize(2048);
    return t;
}

// The host's greedy wrap over a width table (the text already in the game's characters).
std::vector<std::string> host_wrap(const std::string& text, const std::array<int32_t, 256>& adv, int32_t max_width) {
    std::vector<std::string> lines;
    std::size_t i = 0;
    while (i <= text.size()) {
        const std::size_t nl = text.find('\n', i);
        const std::size_t end = nl == std::string::npos ? text.size() : nl;
        std::string line;
        int32_t w = 0;
        for (std::size_t k = i; k < end;) {
            while (k < end && text[k] == ' ') k++;
            std::size_t j = k;
            int32_t ww = 0;
            while (j < end && text[j] != ' ') ww += adv[static_cast<uint8_t>(text[j++])];
            if (j == k) break;
            if (line.empty()) {
                line.assign(text, k, j - k);
                w = ww;
            } else if (w + adv[' '] + ww > max_width) {
                lines.push_back(std::move(line));
                line.assign(text, k, j - k);
                w = ww;
            } else {
                line += ' ';
                line.append(text, k, j - k);
                w += adv[' '] + ww;
            }
            k = j;
        }
        if (!line.empty()) lines.push_back(std::move(line));
        if (nl == std::string::npos) break;
        i = nl + 1;
    }
    return lines;
}

void BM_WrapGameText(benchmark::State& state) {
    kit::reset();
    kit::Doubles doubles;
    doubles.at(0x800AB308, width_double);
    kit::w32(game::mem::game_font_pointer, kFont);
    recomp_context ctx{};
    recomp::init_context(&ctx);
    recomp::set_gpr32(&ctx, reg::sp, kit::stack_top - 0x1000);
    const std::string text = text_2k();
    for (auto _ : state) {
        auto lines = morva::front_end::wrap_game_text(kit::rdram(), &ctx, text, kWidth, kScale);
        benchmark::DoNotOptimize(lines.data());
    }
    morva::front_end::forget_text_advances();
}
BENCHMARK(BM_WrapGameText);

void BM_HostGreedyWrap(benchmark::State& state) {
    std::array<int32_t, 256> adv{};
    for (int c = 0; c < 256; c++) adv[c] = morva::front_end::char_advance(glyph_width(static_cast<uint8_t>(c)), kScale);
    const std::string text = morva::front_end::to_game_charset(text_2k());
    for (auto _ : state) {
        auto lines = host_wrap(text, adv, static_cast<int32_t>(kWidth));
        benchmark::DoNotOptimize(lines.data());
    }
}
BENCHMARK(BM_HostGreedyWrap);

}  // namespace

int main(int argc, char** argv) {
    return bench::run_with_ratios(argc, argv, {{"wrap_game_text / host greedy wrap", "BM_WrapGameText", "BM_HostGreedyWrap", 2}});
}
