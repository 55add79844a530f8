// One open bestiary book frame with 300 kinds in the table: the list rebuilt and sorted, the
// visible rows' names, the selected kind's facts from the game's entity records (through the
// database lookup) and fact rows, and its three drawing tiles copied and drawn; against its
// anchor, std::sort of 300 std::string copies of the same names.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "bestiary/bestiary.h"
#include "kit.h"
#include "recorder.h"
#include "ratio_reporter.h"
#include "saves/saves.h"
#include "memory/memory.h"

namespace {

// Times one frame of the book on planted data against sorting 300 names. Book fills emulated
// memory with entity records and the saves with kinds, installs a file reader that serves the
// bytes in g_file, and resets the saves and services when destroyed. g_file must be filled before
// the drawings are loaded, and its tiles are named after the selected kind, so the entries are
// built once beforehand to learn that name.
constexpr uint32_t kTable = 0x80600000, kRecords = 0x80600100, kList = 0x80700000;
constexpr int kKinds = 300, kEntities = 200;

// Ids start at 0x200, so the record index is the id less that: 0x205 gives 5. Every planted id
// falls within the 200 records.
void lookup(uint8_t*, recomp_context* ctx) { recomp::set_gpr32(ctx, reg::v0, recomp::gpr32(ctx, reg::a0) - 0x200u); }

std::vector<uint8_t> g_file;
bool read_file(const std::string&, const std::string&, std::vector<uint8_t>& bytes) {
    bytes = g_file;
    return true;
}

// 7919 shares no factor with 300, so the names are all different and come in scrambled order, 000,
// 119, 238, 057 and so on, which leaves the sort real work.
std::string kind_name(int i) {
    char name[32];
    std::snprintf(name, sizeof name, "Creature %03d", (i * 7919) % kKinds);
    return name;
}

// The drawings file: three 42 x 40 tiles of the selected kind at stage 1.
std::vector<uint8_t> drawings(const std::string& key) {
    std::vector<uint8_t> b = {'B', 'S', 'D', '1', 0, 0, 0, 3};
    for (uint32_t i = 0; i < 3; i++) {
        // An entry is a zero-padded name, then big-endian width, height and pixel offset. A tile
        // takes 42 * 40 * 2 = 3360 bytes, so tile 2 starts at 6720, 0x1A40, counted from the end
        // of the entries.
        std::vector<uint8_t> e(56, 0);
        const std::string name = "bsd_" + key + "_1_" + std::to_string(i);
        std::copy(name.begin(), name.end(), e.begin());
        e[49] = 42, e[51] = 40;
        const uint32_t offset = i * 42 * 40 * 2;
        e[52] = static_cast<uint8_t>(offset >> 24), e[53] = static_cast<uint8_t>(offset >> 16);
        e[54] = static_cast<uint8_t>(offset >> 8), e[55] = static_cast<uint8_t>(offset);
        b.insert(b.end(), e.begin(), e.end());
    }
    for (uint32_t i = 0; i < 3 * 42 * 40 * 2; i++) b.push_back(static_cast<uint8_t>(i * 31));
    return b;
}

struct Book {
    kit::Doubles doubles;
    recomp_context ctx{};
    Book() {
        kit::reset();
        kit::load_game_functions();
        doubles.at(game::fn::LookupDatabaseIndex, lookup);
        morva::reset_native_saves();
        kit::w32(game::mem::entity_table, kTable);
        kit::w8(kTable, kEntities);
        kit::w32(kTable + 0x10, kRecords);
        for (uint32_t i = 0; i < kEntities; i++) {
            const uint32_t r = kRecords + 128 * i;
            kit::w16(r, static_cast<uint16_t>(0x200 + i));
            kit::w8(r + 0x1C, static_cast<uint8_t>(i % 30));
            kit::w8(r + 0x2E + i % 11, 1);
            kit::w8(r + 0x63, static_cast<uint8_t>(1 + i % 16));
            kit::wf32(r + 0x68, 1.5f);
        }
        for (int i = 0; i < kKinds; i++) {
            morva::BestiaryKind& k = morva::bestiary_kind_entry(kind_name(i));
            k.fought = k.meetings = 12;
            // The 300 kinds share 200 records, and each kind has two different ones: kind 250 gets
            // 0x232 and 0x239.
            k.ids = {static_cast<uint16_t>(0x200 + i % kEntities), static_cast<uint16_t>(0x200 + (i + 7) % kEntities)};
        }
        morva::BestiaryServices s;
        s.packs.read_pack_file = read_file;
        morva::set_bestiary_services(s);
        morva::bestiary::reset_bestiary_drawings();
        // The emulated registers are 64 bits wide, so the 32-bit stack address is stored
        // sign-extended.
        ctx.gpr[reg::sp] = 0xFFFFFFFF80F70000ull;
    }
    ~Book() {
        morva::set_bestiary_services({});
        morva::reset_native_saves();
    }
    // Returns a total built from the output of each step, so the compiler cannot drop the work.
    // The entries are rebuilt on every call; there must be at least 15, and selection must be an
    // index into them.
    std::size_t frame(int selection) {
        namespace b = morva::bestiary;
        const std::vector<b::BookEntry> entries = b::build_book_entries(kit::rdram(), &ctx);
        std::size_t bytes = 0;
        for (int i = 0; i < 15; i++) bytes += entries[static_cast<std::size_t>(i)].shown_name().size();
        const b::BookEntry& e = entries[static_cast<std::size_t>(selection)];
        const b::KindFacts facts = b::compute_kind_facts(kit::rdram(), &ctx, e.kind->ids);
        for (const b::StatRow& row : b::book_fact_rows(e, facts)) bytes += row.value.size();
        bytes += b::book_footer(e).size() + b::book_description(e).size();
        bool drawn = false;
        const uint32_t end =
            b::draw_kind_drawing(kit::rdram(), kList, b::drawing_key(e.name), b::drawing_stage(e), 1, {}, drawn);
        return bytes + (end - kList) + drawn;
    }
};

void BM_OpenBookFrame(benchmark::State& state) {
    Book book;
    const std::string selected = morva::bestiary::build_book_entries(kit::rdram(), &book.ctx)[150].name;
    g_file = drawings(morva::bestiary::drawing_key(selected));
    morva::bestiary::load_bestiary_drawings();
    // An untimed frame checks the set-up: a total below 264 marks the benchmark as failed, and the
    // loop below then runs no iterations.
    if (book.frame(150) < 3 * 88) state.SkipWithError("the drawing was not drawn");
    for (auto _ : state) benchmark::DoNotOptimize(book.frame(150));
}
BENCHMARK(BM_OpenBookFrame);

void BM_SortNameCopies(benchmark::State& state) {
    std::vector<std::string> names;
    for (int i = 0; i < kKinds; i++) names.push_back(kind_name(i));
    for (auto _ : state) {
        // Each iteration sorts a new copy, since sorting in place would hand the next one names
        // already in order.
        std::vector<std::string> copy = names;
        std::sort(copy.begin(), copy.end());
        benchmark::DoNotOptimize(copy.data());
    }
}
BENCHMARK(BM_SortNameCopies);

}  // namespace

int main(int argc, char** argv) {
    return bench::run_with_ratios(argc, argv,
                                  {{"open book frame of 300 kinds vs std::sort of 300 name copies:", "BM_OpenBookFrame",
                                    "BM_SortNameCopies"}});
}
