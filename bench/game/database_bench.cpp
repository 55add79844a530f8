// LookupDatabaseIndex on random ids of every type over full id-number lists (each as long as
// the game data leaves room for) against std::find over host copies of the same lists, and
// GetIdModel against a host walk of the same visual keys. The ratios (game / host) are printed
// at the end. Without an anchor: the eight table loads of a world entry through the loader
// thread, with a cartridge DMA that copies from a host image (time and number of reads).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <random>
#include <vector>

#include "audio/os_calls.h"
#include "combat/combat.h"
#include "console.h"
#include "console_context.h"
#include "consoleos/threads.h"
#include "heap/heap.h"
#include "kit.h"
#include "loader/loader.h"
#include "ratio_reporter.h"
#include "recorder.h"
#include "memory/memory.h"

namespace {

namespace cb = game::combat;
// Fetched through the kit at each use rather than kept in a global, so it can be called from setup
// code and from inside game threads alike.
uint8_t* mem() { return kit::rdram(); }

// The lists, by id type, with the room the game data leaves each of them.
struct ListSpec {
    // `global` is the address that holds the pointer to the table's header, `count_at` the byte of
    // that header with the number of entries, `list` the array of id numbers and `room` its
    // length.
    uint32_t type, global, count_at, list, room;
};
// The count is written as a single byte, so `room` must stay at or below 255. The armour row
// differs from the others in keeping its count at byte 2 of the header.
const ListSpec kLists[] = {{2, game::mem::entity_table, 0, game::mem::entity_numbers, 224},
                           {3, game::mem::spell_table, 0, game::mem::spell_numbers, 64},
                           {5, game::mem::armour_table, 2, game::mem::armour_numbers, 80},
                           {7, game::mem::weapon_table, 0, game::mem::weapon_numbers, 112},
                           {8, game::mem::loot_table, 0, game::mem::loot_numbers, 64},
                           {20, game::mem::figure_table, 0, game::mem::figure_numbers, 48}};
constexpr uint32_t kIds = 4096;
// Fewer keys than the lists have entries (224 and 48), so ids near the end of a list find no model
// and walk all the keys.
constexpr uint32_t kEntityKeys = 200, kFigureKeys = 34;

struct Host {
    std::map<uint32_t, std::vector<uint8_t>> lists;  // by type (6 shares 5's)
    std::vector<uint16_t> ids;
    std::vector<uint16_t> entity_keys, figure_keys;
    std::vector<uint32_t> entity_models, figure_models;
};

// Builds the console tables and their host copies together from one random stream, once, on the
// first call. Later calls return the same object and write nothing to console memory, so tables
// that a benchmark has replaced are not put back.
Host& host() {
    static Host h = [] {
        Host s;
        kit::reset();
        kit::load_game_functions();
        std::mt19937 rng(79);
        // Headers are laid out 0x20 bytes apart from here, the sixth at 0x804000A0.
        uint32_t header_at = 0x80400000;
        for (const ListSpec& l : kLists) {
            std::vector<uint8_t> numbers(l.room);
            for (uint8_t& n : numbers) n = static_cast<uint8_t>(rng());
            recomp::mem_u32(mem(), l.global) = header_at;
            recomp::mem_u8(mem(), header_at + l.count_at) = static_cast<uint8_t>(l.room);
            header_at += 0x20;
            for (uint32_t i = 0; i < l.room; i++) recomp::mem_u8(mem(), l.list + i) = numbers[i];
            s.lists[l.type] = numbers;
        }
        // The game finds type 6 through its own code; the host map needs an entry of its own, or
        // host_index would answer 0 for those ids.
        s.lists[6] = s.lists[5];
        // Ids of every type 0..24; most name a listed number.
        for (uint32_t i = 0; i < kIds; i++) {
            const uint32_t type = rng() % 25;
            const auto list = s.lists.find(type);
            // For a type with a list, one id in eight takes any number from 0 to 255 and may miss,
            // which costs a scan of the whole list. Types without a list take such a number too.
            const uint32_t number = list != s.lists.end() && rng() % 8 != 0 ? list->second[rng() % list->second.size()]
                                                                           : rng() % 256;
            // Type in the high byte, number in the low one: type 2 with number 0x35 gives 0x0235.
            s.ids.push_back(static_cast<uint16_t>(type << 8 | number));
        }
        // Visual records: keys of a shuffled order, each with its model.
        const auto visuals = [&](uint32_t table, uint32_t stride, uint32_t n, std::vector<uint16_t>& keys,
                                 std::vector<uint32_t>& models) {
            // Keys start at 1, which leaves 0 free for the closing row.
            for (uint16_t k = 1; k <= n; k++) keys.push_back(k);
            std::shuffle(keys.begin(), keys.end(), rng);
            // Writes n + 1 rows. The last has key 0 and model 5000 and stays out of the host
            // vectors, so the host walk ends by length instead.
            for (uint32_t i = 0; i <= n; i++) {
                const uint16_t key = i < n ? keys[i] : 0;
                recomp::mem_u16(mem(), table + stride * i) = key;
                // The model follows from the key, not the row: key 17 gets 5017 wherever the
                // shuffle put it.
                recomp::mem_u32(mem(), table + stride * i + 4) = 5000 + key;
                if (i < n) models.push_back(5000 + key);
            }
        };
        visuals(game::mem::entity_visuals, game::mem::entity_visual::size, kEntityKeys, s.entity_keys, s.entity_models);
        visuals(game::mem::figure_visuals, game::mem::figure_visual::size, kFigureKeys, s.figure_keys, s.figure_models);
        return s;
    }();
    return h;
}

uint32_t host_index(const Host& h, uint32_t id) {
    const uint32_t type = id >> 8, number = id & 0xFF;
    // These types have no list; the number is itself the index.
    if (type == 16 || (type >= 21 && type <= 24)) return number;
    const auto l = h.lists.find(type);
    if (l == h.lists.end()) return 0;
    const auto it = std::find(l->second.begin(), l->second.end(), static_cast<uint8_t>(number));
    // The first match wins when the random list holds a number twice. A miss gives 0, the same
    // answer as a match on the first entry.
    return it == l->second.end() ? 0 : static_cast<uint32_t>(it - l->second.begin());
}

uint32_t host_model(const Host& h, uint32_t id) {
    const uint32_t type = id >> 8;
    if (type != 2 && type != 20) return cb::no_model;
    const auto& keys = type == 2 ? h.entity_keys : h.figure_keys;
    const auto& models = type == 2 ? h.entity_models : h.figure_models;
    // Visual keys are the index plus one, kept to a byte. Index 16 looks for key 17 and gives
    // 5017; index 210 looks for key 211, past the 200 entity keys, and gives no_model. A number
    // missing from the list has index 0 and so gets the model of key 1.
    const uint16_t key = static_cast<uint16_t>((host_index(h, id) + 1) & 0xFF);
    const auto it = std::find(keys.begin(), keys.end(), key);
    return it == keys.end() ? cb::no_model : models[static_cast<std::size_t>(it - keys.begin())];
}

// `f` on every id (in argument register `reg`) against `plain` on every id.
void run_game(benchmark::State& state, GameFunction f, int reg) {
    const Host& h = host();
    recomp_context ctx = bench::console_context();
    uint8_t* rdram = mem();
    for (auto _ : state) {
        uint32_t sum = 0;
        for (uint16_t id : h.ids) {
            // Set again before each call, because the context is shared by all calls and the game
            // function may overwrite its argument registers.
            recomp::set_gpr32(&ctx, reg, id);
            f(rdram, &ctx);
            // Summing the results makes each one count, so the work cannot be dropped as unused.
            sum += static_cast<uint32_t>(ctx.gpr[reg::v0]);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * h.ids.size()));
}
// The host function is a template argument, not a run-time pointer, so the compiler can inline it
// into the loop.
template <uint32_t (*plain)(const Host&, uint32_t)>
void run_host(benchmark::State& state) {
    const Host& h = host();
    for (auto _ : state) {
        uint32_t sum = 0;
        for (uint16_t id : h.ids) sum += plain(h, id);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * h.ids.size()));
}

void BM_LookupDatabaseIndex(benchmark::State& state) { run_game(state, game::LookupDatabaseIndex, reg::a0); }
BENCHMARK(BM_LookupDatabaseIndex);
void BM_HostFind(benchmark::State& state) { run_host<host_index>(state); }
BENCHMARK(BM_HostFind);
// GetIdModel takes the id as its second argument, hence a1 where the lookup uses a0.
void BM_GetIdModel(benchmark::State& state) { run_game(state, game::GetIdModel, reg::a1); }
BENCHMARK(BM_GetIdModel);
void BM_HostModelWalk(benchmark::State& state) { run_host<host_model>(state); }
BENCHMARK(BM_HostModelWalk);

// The world entry: data files of a full game's size in a host image.
struct FileSpec {
    // `groups` is the number of record groups that carry their own count; 0 means the records
    // follow the file's count directly.
    uint32_t global, header_size, file, file_size, groups, records;
    GameFunction load;
};
const FileSpec kFiles[] = {
    {game::mem::spell_table, 20, 0xB1FCC1F0, 36, 6, 59, game::LoadSpellTable},
    {game::mem::weapon_table, 28, 0xB1FCA140, 48, 11, 100, game::LoadWeaponTable},
    {game::mem::misc_item_table, 28, 0xB1FCCA60, 44, 11, 200, game::LoadMiscItemTable},
    {game::mem::entity_table, 20, 0xB1FC2BB0, 136, 7, 200, game::LoadEntityTable},
    {game::mem::armour_table, 8, 0xB1FCB520, 48, 2, 67, game::LoadArmourTable},
    {game::mem::loot_table, 8, 0xB1FD23E0, 56, 0, 62, game::LoadLootTable},
    {game::mem::shop_table, 8, 0xB1FD31B0, 108, 0, 74, game::LoadShopTable},
    {game::mem::figure_table, 8, 0xB1FD5160, 24, 0, 48, game::LoadFigureTable},
};
constexpr uint32_t kImageBase = 0xB1FC0000;
std::vector<uint8_t> g_image;
uint32_t g_reads = 0;

// Fills the image with random bytes, then writes over them just the counts that the loaders need
// to find their way. The records themselves stay random.
std::vector<uint8_t> make_image() {
    std::vector<uint8_t> image(0x18000);
    std::mt19937 rng(7);
    for (uint8_t& b : image) b = static_cast<uint8_t>(rng());
    for (const FileSpec& f : kFiles) {
        // From cartridge address to image offset: 0xB1FCC1F0 becomes 0xC1F0. A file must end
        // before 0x18000.
        uint32_t at = f.file - kImageBase;
        const auto count = [&](uint32_t n) {
            // The count takes four bytes in the file but has its value in the first; the other
            // three keep their random contents.
            image[at] = static_cast<uint8_t>(n);
            at += 4;
        };
        count(f.records);
        const uint32_t groups = f.groups == 0 ? 1 : f.groups;
        for (uint32_t g = 0; g < groups; g++) {
            // Spreads the remainder over the first groups. The 59 spells in 6 groups give 59 / 6 =
            // 9 with 5 left over, so five groups of 10 and one of 9.
            const uint32_t n = f.records / groups + (g < f.records % groups ? 1 : 0);
            if (f.groups != 0) count(n);
            at += n * f.file_size;
        }
    }
    return image;
}

// (io, priority, direction, cartridge address, destination, count, queue)
void cartridge_dma(uint8_t* rdram, recomp_context* ctx) {
    const uint32_t rom = game::abi::arg(rdram, ctx, 3), dst = game::abi::arg(rdram, ctx, 4);
    const uint32_t count = game::abi::arg(rdram, ctx, 5), queue = game::abi::arg(rdram, ctx, 6);
    // The source must lie within the image, since the offset is taken from kImageBase without a
    // test.
    for (uint32_t i = 0; i < count; i++) recomp::mem_u8(rdram, dst + i) = g_image[rom - kImageBase + i];
    g_reads++;
    // Sent after the copy, so a thread that wakes on this message finds the bytes in place.
    kit::send(queue, 0, false);
    recomp::set_gpr32(ctx, reg::v0, 0);
}

void BM_WorldEntryLoads(benchmark::State& state) {
    // Called for its side effects: it resets the kit and loads the game functions. Doing it here
    // keeps a later first call from wiping the state set up below.
    host();
    g_image = make_image();
    kit::Doubles doubles;
    doubles.at(game::fn::osPiStartDma_recomp, cartridge_dma);
    uint32_t reads = 0;
    for (auto _ : state) {
        // Starting the heap afresh each round gives all rounds the same free space.
        kit::call(game::HeapInit, 0x80400000u, 0x400000u);
        double seconds = 0;
        {
            kit::ConsoleGame game;
            const uint32_t idle = game.create_idle();
            // Runs as a game thread, because the loads work through the loader thread and its
            // queues. The idle and loader threads are started and the eight headers allocated
            // before the clock starts, so neither is timed.
            const uint32_t first = game.create(2, 8, [&](uint8_t*, recomp_context*) {
                kit::call(game::osStartThread_recomp, idle);
                kit::call(game::StartLoaderThread, 9u, 3u);
                for (const FileSpec& f : kFiles) recomp::mem_u32(mem(), f.global) = kit::call(game::HeapAlloc, f.header_size, 0u, 0u).u32();
                // Cleared just before the loads, so the counter holds the reads of these eight
                // tables.
                g_reads = 0;
                const auto start = std::chrono::steady_clock::now();
                for (const FileSpec& f : kFiles) kit::call(f.load, recomp::mem_u32(mem(), f.global));
                seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                reads = g_reads;
                game.done();
            });
            game.start_first(first);
            if (!game.wait(std::chrono::seconds(60))) state.SkipWithError("the loads did not finish");
            // The thread writes `seconds` and `reads` through references, so the game is finished
            // before either is used.
            game.finish();
        }
        state.SetIterationTime(seconds);
    }
    state.counters["reads"] = reads;
}
// Registered last because it replaces the table pointers that the lookups use, and its heap starts
// at 0x80400000, where host() put their headers. Manual time reports the span measured inside the
// thread, without the thread setup around it.
BENCHMARK(BM_WorldEntryLoads)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

int main(int argc, char** argv) {
    return bench::run_with_ratios(argc, argv,
                                  {{"LookupDatabaseIndex / std::find", "BM_LookupDatabaseIndex", "BM_HostFind"},
                                   {"GetIdModel / host key walk", "BM_GetIdModel", "BM_HostModelWalk"}});
}
