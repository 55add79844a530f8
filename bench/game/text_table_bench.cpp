// LoadTextTable and FreeTextTable of a main-table-sized block (10,288 bytes stored, 900 texts)
// against liblzo2's lzo1x_decompress of the same stream plus a host copy of the entries into
// an array of pointers. The cartridge reads are copies from a host image. Before timing, the
// loaded texts are checked against the texts made.
#include <benchmark/benchmark.h>
#include <lzo/lzo1x.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "memory/prelude.h"
#include "heap/heap.h"
#include "kit.h"
#include "recorder.h"
#include "ratio_reporter.h"
#include "recomp/memory.h"
#include "text/text.h"
#include "memory/memory.h"

namespace {

namespace T = game::text;

// kRom only has to agree with rom_read, which subtracts it to get an offset into g_block. kScratch
// lies outside the heap that HeapInit sets up at 0x80300000 with 0x100000 bytes.
constexpr uint32_t kTexts = 900, kStored = 10288, kRom = 0xB1FE7B80, kScratch = 0x80600000;
constexpr uint32_t kRomRead = 0x80092EF4;

std::vector<uint8_t> g_block;  // {u16 length, stream}, padded to the stored size
std::vector<uint8_t> g_stream;
// The texts before scrambling, in table order, kept for the comparison in same_texts.
std::vector<std::string> g_plain;
uint32_t g_unpacked = 0;

uint8_t* mem() { return kit::rdram(); }

// Takes the place of the game function at kRomRead, with the destination, the cartridge address
// and the length as its arguments.
void rom_read(uint8_t* rdram, recomp_context* ctx) {
    const uint32_t dst = game::abi::arg(rdram, ctx, 0), address = game::abi::arg(rdram, ctx, 1);
    const uint32_t length = game::abi::arg(rdram, ctx, 2);
    // Whole words where the block has them (the game's reads are word-aligned), then bytes.
    const uint32_t from = address - kRom;
    uint32_t i = 0;
    for (; i + 4 <= length && from + i + 4 <= g_block.size(); i += 4) {
        const uint8_t* b = g_block.data() + from + i;
        // The first byte becomes the highest of the word, so bytes 12 34 56 78 are stored as
        // 0x12345678.
        recomp::mem_u32(rdram, dst + i) = uint32_t{b[0]} << 24 | uint32_t{b[1]} << 16 | uint32_t{b[2]} << 8 | b[3];
    }
    // Also serves the tail of a read that runs past the block, where the missing bytes are given
    // as 0.
    for (; i < length; i++) recomp::mem_u8(rdram, dst + i) = from + i < g_block.size() ? g_block[from + i] : 0;
}

// Builds the unpacked table as a big-endian count followed by entries of a length byte and that
// many scrambled bytes, then compresses it. The fixed seed gives the same texts on every run.
void make_block() {
    std::mt19937 rng(124);
    const char* words[] = {"Sword", "of", "the", "north", "Gold", "gate", "guard", "Stone", "old", "waits"};
    std::vector<uint8_t> data = {static_cast<uint8_t>(kTexts >> 8), static_cast<uint8_t>(kTexts & 0xFF)};
    for (uint32_t i = 0; i < kTexts; i++) {
        std::string t = words[rng() % 10];
        // One or two words, so at most 11 characters and a terminator, which fits the single
        // length byte.
        for (uint32_t k = rng() % 2; k > 0; k--) t += std::string(" ") + words[rng() % 10];
        g_plain.push_back(t);
        const uint32_t n = static_cast<uint32_t>(t.size()) + 1;
        for (uint32_t k = 0; k < n; k++) recomp::mem_u8(mem(), kScratch + k) = k + 1 < n ? t[k] : 0;
        // Scrambling happens in place in game memory, which is why each text is written to
        // kScratch first and read back afterwards. The terminator is scrambled too, as n includes
        // it: "Gold" gives a length of 5.
        kit::call(game::ScrambleText, kScratch, T::table_select_a, T::table_select_b, n);
        data.push_back(static_cast<uint8_t>(n));
        for (uint32_t k = 0; k < n; k++) data.push_back(recomp::mem_u8(mem(), kScratch + k));
    }
    g_unpacked = static_cast<uint32_t>(data.size());
    // LZO requires this call before any other use of the library.
    lzo_init();
    std::vector<uint8_t> work(LZO1X_1_MEM_COMPRESS);
    // Room for the worst case, as data that does not compress grows slightly. The compressor then
    // sets len to the size really used.
    g_stream.resize(data.size() + data.size() / 16 + 64 + 3);
    lzo_uint len = g_stream.size();
    lzo1x_1_compress(data.data(), data.size(), g_stream.data(), &len, work.data());
    g_stream.resize(len);
    g_block = {static_cast<uint8_t>(g_unpacked >> 8), static_cast<uint8_t>(g_unpacked)};
    g_block.insert(g_block.end(), g_stream.begin(), g_stream.end());
    std::printf("text table: %u texts, %u bytes unpacked, %zu bytes stored in a block of %u\n", kTexts, g_unpacked,
                g_block.size(), kStored);
    // Pads with zeros up to the size given to LoadTextTable, after the real size has been printed.
    g_block.resize(kStored);
}

void setup() {
    static bool done = [] {
        kit::reset();
        kit::load_game_functions();
        // The key has to be in place before make_block scrambles with it. Values wrap at 256:
        // entry 0 is 5, entry 1 is 34, entry 9 is 266 - 256 = 10.
        for (uint32_t i = 0; i < T::key_size; i++) recomp::mem_u8(mem(), game::mem::base_key + i) = static_cast<uint8_t>(29 * i + 5);
        make_block();
        return true;
    }();
    (void)done;
}

void BM_LoadTextTable(benchmark::State& state) {
    setup();
    kit::Doubles doubles;
    doubles.at(kRomRead, rom_read);
    kit::call(game::HeapInit, 0x80300000u, 0x100000u);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const uint32_t table = kit::call(game::LoadTextTable, kRom, kStored).u32();
        // Freeing is part of the timed span and pairs with each load, so the tables do not pile up
        // in the heap over the 300 iterations.
        kit::call(game::FreeTextTable, table);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}

// The anchor: the stream unpacked by liblzo2 on host memory and each entry copied into a
// host block of texts with an array of pointers to them.
void BM_HostLzoAndCopy(benchmark::State& state) {
    // Needed here as well, since a filter may run this benchmark alone and g_unpacked sizes the
    // output buffer.
    setup();
    std::vector<uint8_t> out(g_unpacked + 64);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        std::vector<uint8_t> block(g_block.begin(), g_block.end());
        lzo_uint len = out.size();
        // Skips the two length bytes. Decoding ends at the stream's own end marker, before the
        // zero padding, and len becomes the unpacked size.
        lzo1x_decompress(block.data() + 2, block.size() - 2, out.data(), &len, nullptr);
        const uint32_t count = out[0] * 256u + out[1];
        std::vector<uint8_t> texts(len);
        std::vector<const uint8_t*> table(count);
        // Starts after the two count bytes and steps over the length byte plus the text: an entry
        // of length 5 at 2 has its text at 3, and the next entry begins at 8.
        for (uint32_t i = 0, at = 2; i < count; i++) {
            const uint32_t n = out[at];
            std::memcpy(texts.data() + at + 1, out.data() + at + 1, n);
            table[i] = texts.data() + at + 1;
            at += n + 1;
        }
        benchmark::DoNotOptimize(table.data());
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}

// Manual timing makes the library use the seconds passed to SetIterationTime, so both loops must
// set it in every iteration.
BENCHMARK(BM_LoadTextTable)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(300)->Repetitions(bench::repetitions(3));
BENCHMARK(BM_HostLzoAndCopy)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(300)->Repetitions(bench::repetitions(3));

bool same_texts() {
    setup();
    kit::Doubles doubles;
    doubles.at(kRomRead, rom_read);
    kit::call(game::HeapInit, 0x80300000u, 0x100000u);
    const uint32_t table = kit::call(game::LoadTextTable, kRom, kStored).u32();
    bool ok = true;
    // The table starts with one 32-bit address per text. The loop stops at the first text that
    // differs.
    for (uint32_t i = 0; ok && i < kTexts; i++) ok = kit::read_string(recomp::mem_u32(mem(), table + 4 * i)) == g_plain[i];
    kit::call(game::FreeTextTable, table);
    std::printf("text table: %s\n", ok ? "texts as made" : "texts NOT as made");
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    // A mismatch ends the program with status 1 before anything is timed.
    if (!same_texts()) return 1;
    return bench::run_with_ratios(argc, argv, {{"LoadTextTable / liblzo2 and host copy", "BM_LoadTextTable", "BM_HostLzoAndCopy"}});
}
