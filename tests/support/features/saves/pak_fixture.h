#pragma once
// The Controller Pak store on a scratch folder: a pack path, a manual clock, a settable local
// time and backup count, calls of the four accesses by the console convention, and packs
// built for fixtures.
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "kit.h"
#include "saves/saves.h"

namespace paktest {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
inline constexpr std::size_t pack_size = 32768;

// Backups kept and the wall clock the store's local time reads (UTC, as the test's "local").
inline int g_keep = 20;
inline std::time_t g_wall = 1714564800;  // 2024-05-01 12:00:00
inline int keep() { return g_keep; }
inline std::tm wall() {
    std::tm tm{};
    gmtime_r(&g_wall, &tm);
    return tm;
}

// A formatted pack: a valid identity block (`id` varies its random words) in its four places,
// blocks past the system area filled from `fill`, and a note entry holding the game's code
// when `game_note`.
inline Bytes formatted_pack(uint8_t id, uint8_t fill, bool game_note = false) {
    Bytes p(pack_size, 0);
    uint8_t block[32] = {};
    for (int i = 4; i < 0x18; i++) block[i] = static_cast<uint8_t>(id * 7 + i);
    block[0x19] = 1;
    block[0x1A] = 1;
    block[0x1B] = 1;
    uint32_t sum = 0;
    for (int i = 0; i < 0x1C; i += 2) sum += static_cast<uint32_t>(block[i] << 8 | block[i + 1]);
    sum &= 0xFFFF;
    const uint32_t inverse = (0xFFF2u - sum) & 0xFFFF;
    block[0x1C] = static_cast<uint8_t>(sum >> 8);
    block[0x1D] = static_cast<uint8_t>(sum);
    block[0x1E] = static_cast<uint8_t>(inverse >> 8);
    block[0x1F] = static_cast<uint8_t>(inverse);
    for (std::size_t at : {0x20, 0x60, 0x80, 0xC0}) std::copy(block, block + 32, p.begin() + static_cast<long>(at));
    for (std::size_t i = 0x500; i < pack_size; i++) p[i] = static_cast<uint8_t>(fill + i * 13);
    if (game_note) std::copy_n("NMVE", 4, p.begin() + 0x300 + 2 * 32);
    return p;
}

inline Bytes read_bytes(const fs::path& p) {
    const std::string s = kit::read_file(p);
    return Bytes(s.begin(), s.end());
}
inline void write_bytes(const fs::path& p, const Bytes& b) { kit::write_file(p, std::string(b.begin(), b.end())); }
inline Bytes block_of(const Bytes& image, uint32_t block) {
    return Bytes(image.begin() + block * 32, image.begin() + block * 32 + 32);
}

// Things other than a pack put in the pack's place.
inline void make_folder(const fs::path& p) { fs::create_directory(p); }
inline void make_fifo(const fs::path& p) { ::mkfifo(p.c_str(), 0644); }
inline void make_sparse_4gib(const fs::path& p) {
    write_bytes(p, {});
    fs::resize_file(p, 4ull << 30);
}
// A file of `size` patterned bytes.
inline std::function<void(const fs::path&)> make_sized(uint64_t size) {
    return [size](const fs::path& p) {
        Bytes b(size);
        for (std::size_t i = 0; i < b.size(); i++) b[i] = static_cast<uint8_t>(i * 31 + 7);
        write_bytes(p, b);
    };
}

class PakTest : public kit::RdramTest {
protected:
    void SetUp() override {
        RdramTest::SetUp();
        g_keep = 20;
        g_wall = 1714564800;
        morva::reset_pak_store();
        morva::SavesServices services;
        services.settings.save_backups = keep;
        services.session.local_time = wall;
        morva::set_saves_services(services);
        morva_pak_set_path(pack());
        buffer = kit::alloc(32);
    }
    void TearDown() override {
        morva::reset_pak_store();
        morva::set_saves_services({});
        RdramTest::TearDown();
    }

    fs::path pack() const { return dir / "morva.mpk"; }
    fs::path backups() const { return dir / "backups"; }
    // A new run for each case of a table: no pack file, no backups, nothing open, the wall
    // clock back at 12:00:00.
    void start_over() {
        std::error_code ec;
        fs::remove_all(backups(), ec);
        fs::remove_all(pack(), ec);
        morva::reset_pak_store();
        morva_pak_set_path(pack());
        wall_ns = 0;
        g_wall = 1714564800;
        take_err();
    }
    // Moves the monotonic clock and the wall clock together.
    void advance(double seconds) {
        clock.advance(std::chrono::nanoseconds(static_cast<int64_t>(seconds * 1e9)));
        wall_ns += static_cast<int64_t>(seconds * 1e9);
        g_wall = 1714564800 + static_cast<std::time_t>(wall_ns / 1'000'000'000);
    }

    // The accesses, by the console convention; what they print on standard error is kept in
    // `err` (added up until taken).
    uint32_t read_block(uint32_t block, uint32_t channel = 0) {
        return quietly([&] { return call_read(block, channel); });
    }
    uint32_t write_block(uint32_t block, const Bytes& bytes, uint32_t channel = 0) {
        return quietly([&] { return call_write(block, bytes, channel); });
    }
    // The same without catching standard error (for children, whose streams the kit reads).
    uint32_t call_read(uint32_t block, uint32_t channel = 0) {
        return kit::call(game::__osContRamRead_recomp, 0u, channel, block, buffer).u32();
    }
    uint32_t call_write(uint32_t block, const Bytes& bytes, uint32_t channel = 0) {
        kit::write_bytes(buffer, bytes.data(), 32);
        return kit::call(game::__osContRamWrite_recomp, 0u, channel, block, buffer, 0u).u32();
    }
    Bytes buffer_bytes() const { return kit::read_bytes(buffer, 32); }
    std::string take_err() { return std::exchange(err, std::string()); }

    // The backups folder's file names, sorted.
    std::vector<std::string> backup_names() const {
        std::vector<std::string> names;
        std::error_code ec;
        for (fs::directory_iterator it(backups(), ec), end; !ec && it != end; it.increment(ec))
            names.push_back(it->path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    template <typename F>
    uint32_t quietly(F&& body) {
        testing::internal::CaptureStderr();
        const uint32_t r = body();
        err += testing::internal::GetCapturedStderr();
        return r;
    }

    kit::TempDir dir = kit::TempDir::in_memory();
    kit::ManualClock clock;
    kit::ScopedClock scoped{clock};
    int64_t wall_ns = 0;
    uint32_t buffer = 0;
    std::string err;
};

}  // namespace paktest
