// One frame of the in-game menu over a 220-entry shop (rows by kind with headings, details on,
// 9 rows in the window, the shop's value asked for each of them) with its item details card,
// against the same visible texts drawn with one FontDrawText call each, in the same run.
// Goal: within 4x.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "front_end/front_end.h"
#include "kit.h"
#include "menus_hud/menus_hud.h"
#include "ratio_reporter.h"
#include "saves/saves.h"

namespace {

namespace mh = morva::menus_hud;

constexpr uint32_t kFont = 0x80300000, kList = 0x80310000, kText = 0x80380000, kTable = 0x800C4000,
                   kValue = 0x80071240, kNoImage = 0x80044F10, kNoText = 0x80083450;
uint32_t g_next = 0x80400000;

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
GAME_FUNC(shop_value) { recomp::set_gpr32(ctx, reg::v0, 25); }
GAME_FUNC(answer_zero) { recomp::set_gpr32(ctx, reg::v0, 0); }

uint32_t put(uint32_t size) {
    const uint32_t a = g_next;
    g_next += (size + 15u) & ~15u;
    return a;
}

struct Setup {
    kit::Doubles doubles;
    recomp_context ctx{};
    uint32_t shop = 0, list = 0;
    Setup() {
        kit::reset();
        g_next = 0x80400000;
        doubles.at(0x800AA5D4, select_sheet);
        doubles.at(0x800AB308, text_width);
        doubles.at(0x800AA6E8, draw_text);
        doubles.at(0x8009A814, begin_images);
        doubles.at(kValue, shop_value);
        doubles.at(kNoImage, answer_zero);
        doubles.at(kNoText, answer_zero);
        kit::w32(morva::front_end::game_font_word, kFont);
        kit::w32(0x800D8068, 320);
        kit::w32(0x800D806C, 240);
        recomp::init_context(&ctx);
        recomp::set_gpr32(&ctx, reg::sp, kit::stack_top - 0x1000);
        morva::ShellServices s;
        s.graphics_flag = [](const char* key) { return std::string(key) == "details"; };
        morva::set_shell_services(s);
        morva::front_end::reset_front_end();
        mh::reset_menus_hud();
        mh::menu_page() = {0, 0, 1, 1, 255};
        // 220 goods of twelve kinds.
        list = put(0x90);
        const uint32_t record = put(0x50), data = put(0x30), array = put(220 * 4);
        kit::w32(list + 0x78, kTable);
        kit::w16(kTable + 29 * 8, 0);
        kit::w32(kTable + 29 * 8 + 4, kValue);
        kit::w32(list + 0x80, record);
        kit::w32(record + 0x40, data);
        kit::w32(data + 0x18, array);
        kit::w16(data + 0x1E, 40);
        kit::w16(data + 0x20, 220);
        const uint8_t kinds[] = {1, 5, 6, 7, 9, 10, 11, 12, 13, 16, 17, 19};
        for (uint32_t i = 0; i < 220; i++) {
            const uint32_t item = put(0x40), name = put(16), entry = put(0x90);
            const std::string text = "Goods " + std::to_string(i);
            kit::write_string(name, text);
            kit::w16(item, static_cast<uint16_t>(kinds[i % 12] << 8 | (i & 0xFF)));
            kit::w32(item + 4, name);
            kit::w32(entry + 0x7C, item);
            kit::w8(entry + 0x80, 1);
            kit::w8(entry + 0x81, 0xFF);
            kit::w32(array + 4 * i, entry);
        }
        shop = put(0x90);
        kit::w32(shop + 0x80, list);
        kit::w32(shop + 0x84, put(0x90));
        kit::w32(shop + 0x88, list);
    }
    ~Setup() {
        mh::reset_menus_hud();
        morva::set_shell_services({});
        morva::front_end::reset_front_end();
    }
};

uint64_t wide(uint32_t p) { return static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(p))); }

void BM_GameMenuFrame(benchmark::State& state) {
    Setup setup;
    for (auto _ : state) {
        const uint32_t cursor = mh::draw_game_menu(kit::rdram(), &setup.ctx, kList, 0, wide(setup.list), 0, wide(setup.shop), 0);
        benchmark::DoNotOptimize(cursor);
    }
}
BENCHMARK(BM_GameMenuFrame);

void BM_OneCallPerString(benchmark::State& state) {
    Setup setup;
    // The visible texts: the tab label and six counts, two chip texts, nine rows of a name and
    // a value, the card's title, kind, price label and value.
    std::vector<std::string> strings{"All", "18", "18", "18", "18", "18", "55", "Appraise", "Buy", "Sell"};
    for (int i = 0; i < 9; i++) {
        strings.push_back("Goods " + std::to_string(i * 12));
        strings.push_back("25");
    }
    for (const char* s : {"Goods 40", "Ring", "Price", "25"}) strings.push_back(s);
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
                                  {{"game menu frame / one FontDrawText per visible string", "BM_GameMenuFrame",
                                    "BM_OneCallPerString"}});
}
