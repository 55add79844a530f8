// LoadNextCaption of a caption stored in 510 bytes: the read through the loader thread (one
// cartridge DMA copying from a host image), the LZO1X unpacking and the unscrambling, on a
// console thread; against liblzo2's decompression of the same stream plus one message round
// trip between two console threads, the cost of any read through the loader. Both run in
// batches inside a console game; only the batch is timed. Before timing, the caption the game
// loads is checked against the text it was made from.
#include <benchmark/benchmark.h>
#include <lzo/lzo1x.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "audio/os_calls.h"
#include "console.h"
#include "consoleos/threads.h"
#include "events/events.h"
#include "heap/heap.h"
#include "kit.h"
#include "loader/loader.h"
#include "ratio_reporter.h"
#include "recomp/memory.h"
#include "recorder.h"
#include "text/text.h"
#include "memory/memory.h"

namespace {

namespace ev = game::events;

constexpr uint32_t kBatch = 2000;
constexpr uint32_t kStoredSize = 510;
constexpr uint32_t kRecord = 0x80500000, kIndex = 0x80500400, kScratch = 0x80501000;
constexpr uint32_t kPing = 0x80502000, kPong = 0x80502040;

uint8_t* mem() { return kit::rdram(); }

struct Caption {
    std::string text;
    std::vector<uint8_t> unpacked, packed;
};
Caption g_caption;
std::vector<uint8_t> g_image;  // the caption data as the cartridge holds it

std::vector<uint8_t> pack(const std::vector<uint8_t>& in) {
    std::vector<uint8_t> out(in.size() + in.size() / 16 + 64 + 3), work(LZO1X_1_MEM_COMPRESS);
    lzo_uint len = out.size();
    lzo1x_1_compress(in.data(), in.size(), out.data(), &len, work.data());
    out.resize(len);
    return out;
}

// The caption stream of a text: times, then the text and its NUL scrambled with the captions'
// selector pair (by the game's own ScrambleText).
std::vector<uint8_t> stream_of(const std::string& text) {
    const uint32_t n = static_cast<uint32_t>(text.size()) + 1;
    kit::write_string(kScratch, text);
    kit::call(game::ScrambleText, kScratch, game::text::caption_select_a, game::text::caption_select_b, n);
    std::vector<uint8_t> s = {0, 10, 0, 90};
    const auto bytes = kit::read_bytes(kScratch, n);
    s.insert(s.end(), bytes.begin(), bytes.end());
    return s;
}

// The longest caption text whose stream is stored in at most 510 bytes (scrambled text hardly
// packs), padded so that its stored size is 510.
void make_caption() {
    static const char* words[] = {"the", "tower", "fell", "at", "dawn", "and", "<n>", "rode", "north", "alone"};
    std::string text;
    for (uint32_t i = 0; text.size() < 600; i++) text += std::string(words[(i * 7) % 10]) + " ";
    uint32_t length = 600;
    while (length > 0 && pack(stream_of(text.substr(0, length))).size() > kStoredSize) length--;
    g_caption.text = text.substr(0, length);
    g_caption.unpacked = stream_of(g_caption.text);
    g_caption.packed = pack(g_caption.unpacked);
    g_image = g_caption.packed;
    g_image.resize(kStoredSize, 0);
}

// (io, priority, direction, cartridge address, destination, count, queue): copies from the image.
void cartridge_dma(uint8_t* rdram, recomp_context* ctx) {
    const uint32_t rom = game::abi::arg(rdram, ctx, 3), dst = game::abi::arg(rdram, ctx, 4);
    const uint32_t count = game::abi::arg(rdram, ctx, 5), queue = game::abi::arg(rdram, ctx, 6);
    for (uint32_t i = 0; i < count; i++) {
        const uint32_t at = rom - ev::caption_data_rom + i;
        recomp::mem_u8(rdram, dst + i) = at < g_image.size() ? g_image[at] : 0;
    }
    kit::send(queue, 0, false);
    recomp::set_gpr32(ctx, reg::v0, 0);
}

void setup() {
    static bool done = [] {
        kit::reset();
        kit::load_game_functions();
        for (uint32_t i = 0; i < game::text::key_size; i++) recomp::mem_u8(mem(), game::mem::base_key + i) = static_cast<uint8_t>(31 * i + 7);
        lzo_init();
        make_caption();
        return true;
    }();
    (void)done;
}

// The record with one page of one caption, its cursor at the entry.
void plant_record() {
    recomp::mem_u32(mem(), game::mem::captions) = kRecord;
    recomp::mem_u32(mem(), kRecord + game::mem::caption_record::index) = kIndex;
    recomp::mem_u16(mem(), kIndex) = 1;
    recomp::mem_u16(mem(), kIndex + 2) = 1;
    recomp::mem_u16(mem(), kIndex + 4) = 0;
    recomp::mem_u16(mem(), kIndex + 8) = kStoredSize;
}
void rewind() {
    recomp::mem_u32(mem(), kRecord + game::mem::caption_record::cursor) = kIndex + 4;
    recomp::mem_u16(mem(), kRecord + game::mem::caption_record::count) = 1;
    recomp::mem_u16(mem(), kRecord + game::mem::caption_record::loaded) = 0;
}

// Runs `batch` on a console thread beside the loader thread and an echo thread; gives its time.
template <typename Batch>
double in_console_game(benchmark::State& state, Batch batch) {
    kit::Doubles doubles;
    doubles.at(game::fn::osPiStartDma_recomp, cartridge_dma);
    kit::call(game::HeapInit, 0x80400000u, 0x100000u);
    double seconds = 0;
    kit::ConsoleGame game;
    const uint32_t idle = game.create_idle();
    const uint32_t ping = kit::mesg_queue(1), pong = kit::mesg_queue(1);
    recomp::mem_u32(mem(), kPing) = ping;
    recomp::mem_u32(mem(), kPong) = pong;
    const uint32_t echo = game.create(4, 9, [](uint8_t*, recomp_context*) {
        const uint32_t in = recomp::mem_u32(mem(), kPing), out = recomp::mem_u32(mem(), kPong);
        for (;;) kit::send(out, kit::recv(in, true).message + 1, true);
    });
    const uint32_t first = game.create(2, 8, [&](uint8_t*, recomp_context*) {
        kit::call(game::osStartThread_recomp, idle);
        kit::call(game::osStartThread_recomp, echo);
        kit::call(game::StartLoaderThread, 10u, 3u);
        const auto start = std::chrono::steady_clock::now();
        batch();
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        game.done();
    });
    game.start_first(first);
    if (!game.wait(std::chrono::seconds(60))) state.SkipWithError("the batch did not finish");
    game.finish();
    return seconds;
}

void BM_LoadNextCaption(benchmark::State& state) {
    setup();
    for (auto _ : state) {
        const double seconds = in_console_game(state, [] {
            plant_record();
            for (uint32_t i = 0; i < kBatch; i++) {
                rewind();
                kit::call(game::LoadNextCaption);
            }
        });
        state.SetIterationTime(seconds / kBatch);
    }
}

// The anchor: the host library's decompression of the same stored bytes, and one round trip.
void BM_HostLzoAndRoundTrip(benchmark::State& state) {
    setup();
    std::vector<uint8_t> out(4096);
    for (auto _ : state) {
        const double seconds = in_console_game(state, [&] {
            const uint32_t ping = recomp::mem_u32(mem(), kPing), pong = recomp::mem_u32(mem(), kPong);
            for (uint32_t i = 0; i < kBatch; i++) {
                kit::send(ping, i, true);
                kit::recv(pong, true);
                lzo_uint len = out.size();
                lzo1x_decompress(g_image.data(), g_image.size(), out.data(), &len, nullptr);
                benchmark::DoNotOptimize(out.data());
            }
        });
        state.SetIterationTime(seconds / kBatch);
    }
}

BENCHMARK(BM_LoadNextCaption)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(10)->Repetitions(bench::repetitions(3));
BENCHMARK(BM_HostLzoAndRoundTrip)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(10)->Repetitions(bench::repetitions(3));

// The game's load gives the caption's text, cut to 255 characters, and its times.
bool same_caption() {
    setup();
    bool ok = false;
    kit::Doubles doubles;
    doubles.at(game::fn::osPiStartDma_recomp, cartridge_dma);
    kit::call(game::HeapInit, 0x80400000u, 0x100000u);
    kit::ConsoleGame game;
    const uint32_t idle = game.create_idle();
    const uint32_t first = game.create(2, 8, [&](uint8_t*, recomp_context*) {
        kit::call(game::osStartThread_recomp, idle);
        kit::call(game::StartLoaderThread, 10u, 3u);
        plant_record();
        rewind();
        kit::call(game::LoadNextCaption);
        const std::string got = kit::read_string(kRecord + game::mem::caption_record::text, 300);
        ok = got == g_caption.text.substr(0, 255) && recomp::mem_u16(mem(), kRecord + game::mem::caption_record::show_at) == 20;
        game.done();
    });
    game.start_first(first);
    ok = game.wait(std::chrono::seconds(60)) && ok;
    game.finish();
    std::printf("caption: %zu characters, stream %zu bytes, stored %zu bytes (read %u): %s\n", g_caption.text.size(),
                g_caption.unpacked.size(), g_caption.packed.size(), kStoredSize, ok ? "loaded as made" : "NOT as made");
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (!same_caption()) return 1;
    return bench::run_with_ratios(argc, argv,
                                  {{"LoadNextCaption / host LZO + round trip", "BM_LoadNextCaption", "BM_HostLzoAndRoundTrip"}});
}
