// One frame of the in-game menu over a 220-entry shop (rows by kind with headings, details on,
// 9 rows in the window, the shop's value asked for each of them) with its item details card,
// against the same visible texts drawn with one FontDrawText call each, in the same run.
// Goal: within 4x.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "font_doubles.h"
#include "frame_budget.h"
#include "front_end/front_end.h"
#include "kit.h"
#include "menus_hud/menus_hud.h"
#include "saves/saves.h"

namespace {

namespace mh = morva::menus_hud;

using namespace fontbench;

constexpr uint32_t kTable = 0x800C4000,
                   kValue = 0x80071240, kNoImage = 0x80044F10, kNoText = 0x80083450;
uint32_t g_next = 0x80400000;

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
        plant_font(doubles, 5);
        doubles.at(kValue, shop_value);
        doubles.at(kNoImage, answer_zero);
        doubles.at(kNoText, answer_zero);
        recomp::init_context(&ctx);
        recomp::set_gpr32(&ctx, reg::sp, kit::stack_top - 0x1000);
        morva::MenusHudServices s;
        s.settings.graphics_flag = [](const char* key) { return std::string(key) == "details"; };
        morva::set_menus_hud_services(s);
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
        morva::set_menus_hud_services({});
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
    draw_one_call_per_string(state, &setup.ctx, strings);
}
BENCHMARK(BM_OneCallPerString);

}  // namespace

int main(int argc, char** argv) {
    return bench::run_with_budgets(argc, argv, {{"in-game menu over 220 goods, frame:", "BM_GameMenuFrame"}},
                                  {{"game menu frame / one FontDrawText per visible string", "BM_GameMenuFrame",
                                    "BM_OneCallPerString"}});
}
