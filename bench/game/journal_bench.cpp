// JournalLoadEntries on a full 8,336-byte journal block of 300 records, a quarter of whose
// flags are set (75 entries in the list), against a host parse of the same block: the record
// lengths, the copies into a cleared 8,192-byte buffer, the same unscrambling routine called
// natively, the decimal parse and a flag array. The cartridge read is a copy from a host
// image and the game flags a host array on both sides. Only the load is timed; the window
// around it is made and destroyed outside the timing. Before timing, the entries the game
// shows are checked against the records.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "events/events.h"
#include "heap/heap.h"
#include "kit.h"
#include "loader/loader.h"
#include "ratio_reporter.h"
#include "recomp/memory.h"
#include "recorder.h"
#include "text/text.h"
#include "widget_bench_data.h"
#include "memory/records/widgets.h"
#include "widgets/widget_call.h"
#include "memory/memory.h"

namespace {

namespace ev = game::events;

constexpr uint32_t kRecords = 300, kScratch = 0x80600000, kAnchorBuffer = 0x80602000;
constexpr uint32_t kGetGameFlag = 0x8001FD5C, kRomRead = 0x80092EF4;

uint8_t* mem() { return kit::rdram(); }

std::vector<uint8_t> g_block;  // the journal block as the cartridge holds it
std::vector<std::string> g_plain;
std::vector<uint8_t> g_flags(65536);
uint32_t g_expected = 0;

void rom_read(uint8_t* rdram, recomp_context* ctx) {
    const uint32_t dst = game::abi::arg(rdram, ctx, 0), length = game::abi::arg(rdram, ctx, 2);
    for (uint32_t i = 0; i < length && i < g_block.size(); i++) recomp::mem_u8(rdram, dst + i) = g_block[i];
}
void get_game_flag(uint8_t*, recomp_context* ctx) {
    recomp::set_gpr32(ctx, reg::v0, g_flags[static_cast<uint32_t>(ctx->gpr[reg::a0]) & 0xFFFF]);
}

// 300 records filling the block with its marker: 231 of 26 characters and 69 of 25.
void make_block() {
    for (uint32_t i = 0; i < kRecords; i++) {
        const uint32_t flag = 1000 + i;
        std::string text = std::to_string(flag) + " Note of the journal " + std::string(1, 'a' + i % 26);
        text.resize(i < 231 ? 26 : 25, 'x');
        if (i % 4 == 0) {
            g_flags[flag] = 1;
            g_expected++;
        }
        g_plain.push_back(text);
        const uint32_t n = static_cast<uint32_t>(text.size());
        kit::write_bytes(kScratch, text.data(), n);
        kit::call(game::ScrambleText, kScratch, game::text::journal_select_a, game::text::journal_select_b, n);
        g_block.push_back(static_cast<uint8_t>(n >> 8));
        g_block.push_back(static_cast<uint8_t>(n));
        const auto bytes = kit::read_bytes(kScratch, n);
        g_block.insert(g_block.end(), bytes.begin(), bytes.end());
    }
    for (int i = 0; i < 5; i++) g_block.push_back('*');
    if (g_block.size() != ev::journal_block_size) std::printf("journal block: %zu bytes\n", g_block.size());
    g_block.resize(ev::journal_block_size);
}

void setup() {
    static bool done = [] {
        kit::reset();
        kit::load_game_functions();
        for (uint32_t i = 0; i < game::text::key_size; i++)
            recomp::mem_u8(mem(), game::mem::base_key + i) = static_cast<uint8_t>(29 * i + 5);
        widgetbench::plant_widget_classes();
        widgetbench::plant_draw_data();
        for (uint32_t slot = 1; slot <= 9; slot++) {
            recomp::mem_u16(mem(), game::mem::journal_vtable + 8 * slot) = 0;
            recomp::mem_u32(mem(), game::mem::journal_vtable + 8 * slot + 4) = recomp::mem_u32(mem(), 0x800D60C0 + 8 * slot + 4);
        }
        kit::write_string(game::mem::journal_spacer, "~");
        make_block();
        return true;
    }();
    (void)done;
}

uint32_t new_screen() {
    const uint32_t s = kit::call(game::operator_new, game::mem::journal_screen::size).u32();
    kit::call(game::WidgetGroupInit, s);
    recomp::mem_u32(mem(), s + game::mem::widget::vtable) = game::mem::journal_vtable;
    return s;
}

void BM_JournalLoadEntries(benchmark::State& state) {
    setup();
    kit::Doubles doubles;
    doubles.at(kRomRead, rom_read);
    doubles.at(kGetGameFlag, get_game_flag);
    kit::call(game::HeapInit, 0x80300000u, 0x100000u);
    for (auto _ : state) {
        const uint32_t screen = new_screen();
        const auto start = std::chrono::steady_clock::now();
        kit::call(game::JournalLoadEntries, screen, -1);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        kit::call(game::WidgetGroupDestroy, screen, 3);
    }
}

// The anchor: the same walk of the block on the host, with the game's unscrambling routine
// called natively on a console buffer.
void BM_HostJournalParse(benchmark::State& state) {
    setup();
    std::vector<uint8_t> block(ev::journal_block_size);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        std::memcpy(block.data(), g_block.data(), block.size());
        uint32_t end = 0;
        while (end + 5 <= block.size() && std::memcmp(block.data() + end, "*****", 5) != 0) end++;
        uint32_t shown = 0;
        for (uint32_t offset = 0; offset < end;) {
            const uint32_t n = block[offset] * 256u + block[offset + 1];
            for (uint32_t i = 0; i < ev::journal_record_size; i += 4) recomp::mem_u32(mem(), kAnchorBuffer + i) = 0;
            for (uint32_t i = 0; i < n; i++) recomp::mem_u8(mem(), kAnchorBuffer + i) = block[offset + 2 + i];
            kit::call(game::UnscrambleText, kAnchorBuffer, game::text::journal_select_a, game::text::journal_select_b, n);
            uint32_t value = 0;
            for (uint32_t i = 0; i < n; i++) {
                const uint8_t c = recomp::mem_u8(mem(), kAnchorBuffer + i);
                if (c == ' ') break;
                value = value * 10 + (c - '0');
            }
            shown += g_flags[value & 0xFFFF];
            offset += 2 + n;
        }
        benchmark::DoNotOptimize(shown);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}

BENCHMARK(BM_JournalLoadEntries)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(200)->Repetitions(bench::repetitions(3));
BENCHMARK(BM_HostJournalParse)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(200)->Repetitions(bench::repetitions(3));

// The game's list: the head spacer and the 75 entries whose flags are set, in order.
bool same_entries() {
    setup();
    kit::Doubles doubles;
    doubles.at(kRomRead, rom_read);
    doubles.at(kGetGameFlag, get_game_flag);
    kit::call(game::HeapInit, 0x80300000u, 0x100000u);
    const uint32_t screen = new_screen();
    kit::call(game::JournalLoadEntries, screen, -1);
    const uint32_t list = recomp::mem_u32(mem(), screen + game::mem::journal_screen::list);
    const uint32_t data = recomp::mem_u32(mem(), list + game::mem::widget::class_data);
    const uint32_t count = recomp::mem_u8(mem(), data + game::mem::pane_data::count);
    bool ok = count == 1 + g_expected;
    for (uint32_t i = 0; ok && i < g_expected; i++) {
        const uint32_t e = recomp::mem_u32(mem(), recomp::mem_u32(mem(), data + game::mem::pane_data::entries) + 4 * (i + 1));
        const std::string text = kit::read_string(kit::call(game::WidgetGetText, e).u32());
        ok = text == g_plain[4 * i].substr(5);
    }
    kit::call(game::WidgetGroupDestroy, screen, 3);
    std::printf("journal: %u records, %u shown: %s\n", kRecords, g_expected, ok ? "as made" : "NOT as made");
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (!same_entries()) return 1;
    return bench::run_with_ratios(argc, argv,
                                  {{"JournalLoadEntries / host parse", "BM_JournalLoadEntries", "BM_HostJournalParse"}});
}
