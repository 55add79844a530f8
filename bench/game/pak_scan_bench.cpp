// The Pak screens' scan of the first controller's notes on the real card library and page
// store: every note number's state, and for each of the game's notes its 7,168 bytes read and
// their CRC-32 checked, as the screen does one note a frame. The card holds four of the game's
// notes, as many as its 123 pages take. Against bare reads of the same bytes (inode page,
// directory, the four notes) from the image file with zlib's crc32 over each note.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <string>
#include <vector>

#include "console.h"
#include "consoleos/controllers.h"
#include "controller/controller.h"
#include "heap/heap.h"
#include "kit.h"
#include "pak_store_bench.h"
#include "ratio_reporter.h"
#include "recorder.h"
#include "save/save.h"
#include "saves/saves.h"
#include "memory/memory.h"

namespace {

namespace ct = game::controller;

// Measures a full scan of a card's 16 note numbers through the game's card library, against plain
// file reads of as many bytes with zlib's crc32. The first benchmark makes and seals four notes
// before timing starts, then on each iteration looks up, reads and checks them, and fails unless
// all four are intact. The second writes an image file of its own and reads the same kinds of
// areas from it. A note takes 28 pages of 256 bytes, so four use 112 of the 123 pages and a fifth
// would not fit.
constexpr uint32_t kNoteBytes = 7168, kNotes = 4;
constexpr uint16_t kCompany = 0x5134;      // "Q4"
constexpr uint32_t kGame = 0x4E514B45;     // "NQKE"

// The card's text characters, so that the notes' names and extensions convert: code 15 a
// space, 16-25 digits, 26-51 capitals.
void plant_pak_characters() {
    // Codes not assigned below stay NUL. The letter M, for example, gets code 26 + 12 = 38.
    std::string t(66, '\0');
    t[15] = ' ';
    for (int i = 0; i < 10; i++) t[16 + i] = static_cast<char>('0' + i);
    for (int i = 0; i < 26; i++) t[26 + i] = static_cast<char>('A' + i);
    kit::write_bytes(game::mem::pak_characters, t.data(), t.size());
}

void BM_PakScreenScan(benchmark::State& state) {
    kit::TempDir dir;
    pakbench::open_pak_store(dir);
    plant_pak_characters();
    const uint32_t data = kit::alloc(kNoteBytes), block = kit::alloc(kNoteBytes), file = kit::alloc(4);
    const uint32_t record = kit::alloc(32), slot = kit::alloc(32);
    const uint32_t name = kit::alloc_string("MORVA");
    kit::on_game_thread([&] {
        kit::call(0x800B4F60u, game::mem::lock, game::mem::lock_buffer, 1u);
        kit::call(game::HeapInit, 0x80200000u, 0x100000u);
        kit::call(game::BuildCrcTable);
        if (kit::call(game::PakInitFileSystem, 0u).u32() != 0) {
            state.SkipWithError("the card did not start");
            // Leaves only the lambda, so the store is still reset at the end of the function.
            return;
        }
        for (uint32_t i = 0; i < kNotes; i++) {
            // The factor i + 1 gives each note different contents; the product wraps modulo 2^32.
            for (uint32_t k = 0; k < kNoteBytes; k += 4) kit::w32(data + k, (i + 1) * k * 2654435761u);
            // Sealing has to follow the fill, which writes every word of the buffer.
            kit::call(game::SealBufferCrc, data, kNoteBytes);
            // The four notes share name, company and game codes, so the extension, A to D, is what
            // tells them apart.
            const uint32_t ext = kit::alloc_string(std::string(1, static_cast<char>('A' + i)));
            const uint32_t created = kit::call(game::PakCreateFile, file, name, ext, kCompany, kGame, kNoteBytes, 0u).u32();
            // The write uses the file number that creation stored in the first byte of file, so it
            // is tried only after a successful creation. In the error message, a nonzero first
            // number means creation failed and a nonzero second one that writing did.
            const uint32_t written =
                created == 0 ? kit::call(game::PakWriteFile, data, kit::r8(file), 0u, kNoteBytes, 0u).u32() : 0;
            if (created != 0 || written != 0) {
                state.SkipWithError(("note " + std::to_string(i) + " could not be made: " + std::to_string(created) +
                                     ", " + std::to_string(written))
                                        .c_str());
                return;
            }
        }
        for (auto _ : state) {
            uint32_t intact = 0;
            for (uint32_t n = 0; n < 16; n++) {
                // The checks run from cheap to costly, so a note number without one of the game's
                // notes is dropped before its 7,168 bytes are read.
                if (kit::call(game::PakGetFileState, record, 0u, n).u32() != 0) continue;
                if (kit::r16(record + 2) != kCompany || kit::r32(record + 4) != kGame) continue;
                if (kit::call(game::PakReadFile, block, n, 0u, kNoteBytes, 0u).u32() != 0) continue;
                if (kit::call(game::IsSaveBufferValid, block).u32() == 0) continue;
                kit::call(game::SetSaveLayout, block, slot);
                intact++;
            }
            if (intact != kNotes) {
                state.SkipWithError("the scan did not find every note intact");
                // Breaks instead of returning, so that FreeCrcTable below still runs.
                break;
            }
        }
        kit::call(game::FreeCrcTable);
    });
    // The store is detached while dir still exists; its destructor runs only when the function
    // ends.
    morva::reset_pak_store();
    consoleos::set_pak_store({});
}
// Wall time, so that waiting for the file counts as well.
BENCHMARK(BM_PakScreenScan)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_BareReadsWithZlibCrc(benchmark::State& state) {
    kit::TempDir dir;
    const std::string path = (dir / "anchor.mpk").string();
    // 128 pages of 256 bytes.
    std::vector<uint8_t> image(32768);
    for (std::size_t i = 0; i < image.size(); i++) image[i] = static_cast<uint8_t>(i * 31 + 7);
    {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0 || ::write(fd, image.data(), image.size()) != static_cast<ssize_t>(image.size()) || ::close(fd) != 0) {
            state.SkipWithError("the anchor's image could not be written");
            return;
        }
    }
    std::vector<uint8_t> buffer(kNoteBytes);
    for (auto _ : state) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        uint8_t table[256 + 512];
        // One 256-byte page at 0x100, then the 512-byte directory at 0x300, which ends where the
        // first note begins.
        bool ok = fd >= 0 && ::pread(fd, table, 256, 0x100) == 256 && ::pread(fd, table + 256, 512, 0x300) == 512;
        uLong sum = 0;
        for (uint32_t i = 0; ok && i < kNotes; i++) {
            // Notes lie back to back from page 5; the last one ends at 1280 + 4 * 7168 = 29952,
            // inside the 32768-byte image.
            ok = ::pread(fd, buffer.data(), kNoteBytes, 0x500 + i * kNoteBytes) == static_cast<ssize_t>(kNoteBytes);
            // Leaves out the note's last four bytes. The sums are not compared with anything, only
            // combined so that the work has a result to keep.
            sum ^= crc32(0L, buffer.data(), kNoteBytes - 4);
        }
        // Closed before the check, so the error return does not leave the descriptor open.
        if (fd >= 0) ::close(fd);
        if (!ok) {
            state.SkipWithError("the anchor's read failed");
            return;
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_BareReadsWithZlibCrc)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    return bench::run_with_ratios(argc, argv,
                                  {{"Pak screen scan of 16 notes vs bare reads and zlib crc32:", "BM_PakScreenScan",
                                    "BM_BareReadsWithZlibCrc"}});
}
