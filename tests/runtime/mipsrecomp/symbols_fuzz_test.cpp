// mod_syms.bin from outside: seeded mutations of a valid file (counts, name ranges, target
// sections, offsets, trailing bytes) give a result from 0 to 4, and no parse allocates more
// than a small multiple of the files' sizes.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "fuzz.h"
#include "mod_files.h"

// Every allocation of this test program passes through here; while a parse is being measured
// the bytes asked for are added up.
namespace {
std::atomic<bool> g_counting{false};
std::atomic<std::size_t> g_requested{0};
}  // namespace

void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    if (g_counting.load(std::memory_order_relaxed)) g_requested.fetch_add(size, std::memory_order_relaxed);
    return std::malloc(size == 0 ? 1 : size);
}
void* operator new(std::size_t size) {
    if (void* p = operator new(size, std::nothrow)) return p;
    throw std::bad_alloc();
}
// The allocation above is malloc's, so its release is free (GCC's check sees only the names).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

using MipsRecomp::ModSymbolsError;

// Parses with the allocations counted; returns the bytes asked for.
std::size_t measured_parse(const std::vector<uint8_t>& syms, const std::vector<uint8_t>& binary,
                           MipsRecomp::SymbolContext& context, ModSymbolsError& result) {
    testing::internal::CaptureStdout();
    g_requested = 0;
    g_counting = true;
    result = MipsRecomp::parse_mod_symbols(syms, binary, modfiles::game_sections, context);
    g_counting = false;
    testing::internal::GetCapturedStdout();
    return g_requested;
}

TEST(ModSymbolsAllocationTest, CountsNearTwoToTheThirtyTwoAllocateNothingLarge) {
    for (uint32_t count : {0xFFFFFFFFu, 0xFFFFFFF0u, 0x80000000u, 0x10000000u}) {
        for (std::size_t field = kit::symbol_file::section_count; field < kit::symbol_file::string_data_size; field += 4) {
            std::vector<uint8_t> file = kit::SymbolFileBuilder{}.build();
            kit::put_u32(file, field, count);
            MipsRecomp::SymbolContext context;
            ModSymbolsError result;
            const std::size_t requested = measured_parse(file, {}, context, result);
            EXPECT_EQ(result, ModSymbolsError::CorruptSymbolFile) << field;
            EXPECT_LT(requested, 4096u) << "count " << count << " at " << field;
        }
    }
    // Every count near 2^32 at once.
    std::vector<uint8_t> file = kit::SymbolFileBuilder{}.build();
    for (std::size_t field = kit::symbol_file::section_count; field < kit::symbol_file::string_data_size; field += 4)
        kit::put_u32(file, field, 0xFFFFFFFC);
    MipsRecomp::SymbolContext context;
    ModSymbolsError result;
    EXPECT_LT(measured_parse(file, {}, context, result), 4096u);
    EXPECT_EQ(result, ModSymbolsError::CorruptSymbolFile);
}

// A value worth trying in a 32-bit field of the file.
uint32_t interesting(std::mt19937& rng, uint32_t old, std::size_t file_size) {
    switch (rng() % 12) {
        case 0: return 0;
        case 1: return 1;
        case 2: return old + 1;
        case 3: return old - 1;
        case 4: return 0xFFFFFFFF;
        case 5: return 0x7FFFFFFF;
        case 6: return 0x80000000u | (rng() % 5);  // own sections, some out of range
        case 7: return 0xFFFFFFFEu - (rng() % 2);  // import or event
        case 8: return static_cast<uint32_t>(file_size - rng() % 8);
        case 9: return old * 2 + 1;
        case 10: return rng() % 256;
        default: return static_cast<uint32_t>(rng());
    }
}

void mutate(std::vector<uint8_t>& file, std::mt19937& rng) {
    const std::size_t fields = file.size() / 4;
    switch (rng() % 8) {
        case 0:
        case 1:  // a header count or the string data size
            kit::put_u32(file, 12 + 4 * (rng() % 10), interesting(rng, 0, file.size()));
            break;
        case 2:
        case 3:
        case 4: {  // any field of the tables: a name range, a target section, an offset, a size, an index
            const std::size_t at = 4 * (13 + rng() % (fields - 13));
            kit::put_u32(file, at, interesting(rng, kit::get_u32(file, at), file.size()));
            break;
        }
        case 5:  // bytes added at the end
            for (uint32_t n = 1 + rng() % 8; n > 0; n--) file.push_back(static_cast<uint8_t>(rng()));
            break;
        case 6:  // cut short
            file.resize(file.size() - 1 - rng() % std::min<std::size_t>(file.size(), 24));
            break;
        default:  // a bit flipped anywhere
            file[rng() % file.size()] ^= static_cast<uint8_t>(1u << (rng() % 8));
            break;
    }
}

TEST(ModSymbolsFuzzTest, MutatedFilesGiveAResultAndAllocateLittle) {
    const std::vector<uint8_t> valid = modfiles::full_file().build();
    const std::vector<uint8_t> binary = modfiles::full_binary();
    kit::Fuzz fuzz(9801, 20000);
    std::size_t most = 0;
    int results[5] = {};
    for (int i = 0; i < fuzz.cases; i++) {
        SCOPED_TRACE(fuzz.at(i));
        std::vector<uint8_t> file = valid;
        for (uint32_t n = 1 + fuzz.rng() % 3; n > 0 && file.size() > 16; n--) mutate(file, fuzz.rng);
        MipsRecomp::SymbolContext context;
        ModSymbolsError result;
        const std::size_t requested = measured_parse(file, binary, context, result);
        const int code = static_cast<int>(result);
        ASSERT_TRUE(code >= 0 && code <= 4) << code;
        results[code]++;
        if (result != ModSymbolsError::Good) {
            ASSERT_TRUE(context.sections.empty() && context.functions.empty());
        }
        // Names and words are copies of the files' bytes, some overlapping: a few times their size.
        ASSERT_LT(requested, 64 * (file.size() + binary.size()) + 16384);
        most = std::max(most, requested);
    }
    std::printf("results 0..4: %d %d %d %d %d; most bytes asked for by one parse: %zu\n", results[0], results[1],
                results[2], results[3], results[4], most);
    // The mutations reach past the header checks and leave some files valid.
    EXPECT_GT(results[0], 0);
    EXPECT_GT(results[3], fuzz.cases / 4);
}

}  // namespace
