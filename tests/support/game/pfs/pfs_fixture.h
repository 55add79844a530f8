/*
 * Runs the game's card file routines against a store whose read, write and status entries bump one
 * shared set of counters before handing over to the game's own routines. A test reaches a routine
 * by address or handle through lib or game, which run it on a console thread and gather its
 * standard error in err. SetUp clears the counters and plants what those routines read, but leaves
 * init to the test. The file helpers work on channel 0's handle.
 */
#pragma once
// The card library on the real page store in a scratch folder: the game's function table,
// the store installed, the inode cache empty, the card character table planted, the
// controller lock created and one controller record per channel.
#include <array>
#include <atomic>
#include <string>

#include "features/saves/pak_fixture.h"
#include "console.h"
#include "consoleos/controllers.h"
#include "controller/controller.h"
#include "libs/pfs/pfs.h"
#include "recorder.h"
#include "memory/memory.h"

namespace pfstest {

using namespace paktest;
namespace pfs = game::pfs;
namespace ct = game::controller;

// What the store was asked since the last reset: reads, writes, status queries, and the
// writes per block.
struct StoreCounts {
    // Atomic because the counting happens on console threads while the test reads from its own.
    std::atomic<uint32_t> reads{0}, writes{0}, statuses{0};
    std::array<std::atomic<uint32_t>, 1025> writes_at{};
    void reset() {
        reads = 0;
        writes = 0;
        statuses = 0;
        for (auto& w : writes_at) w = 0;
    }
    uint32_t total() const { return reads + writes + statuses; }
};
inline StoreCounts g_counts;

inline void counted_read(uint8_t* rdram, recomp_context* ctx) {
    g_counts.reads++;
    game::__osContRamRead_recomp(rdram, ctx);
}
inline void counted_write(uint8_t* rdram, recomp_context* ctx) {
    g_counts.writes++;
    // Only the low 16 bits number the block, so 0x10005 counts as block 5; numbers from 1024 up
    // share the last entry.
    const uint32_t block = static_cast<uint32_t>(ctx->gpr[reg::a2]) & 0xFFFF;
    g_counts.writes_at[block < 1024 ? block : 1024]++;
    game::__osContRamWrite_recomp(rdram, ctx);
}
inline void counted_status(uint8_t* rdram, recomp_context* ctx) {
    g_counts.statuses++;
    game::__osPfsGetStatus_recomp(rdram, ctx);
}

// The card's text characters: code 0 is the end, 15 a space, 16-25 digits, 26-51 capitals,
// 52-65 signs.
inline std::string pak_characters() {
    std::string t(66, '\0');
    // Codes 1-14 get 0x81-0x8E, outside ASCII, so they cannot be mistaken for a real letter or
    // sign.
    for (int i = 1; i < 15; i++) t[i] = static_cast<char>(0x80 + i);
    t[15] = ' ';
    for (int i = 0; i < 10; i++) t[16 + i] = static_cast<char>('0' + i);
    for (int i = 0; i < 26; i++) t[26 + i] = static_cast<char>('A' + i);
    const std::string signs = "!\"#'*+,-./:=?@";
    for (int i = 0; i < 14; i++) t[52 + i] = signs[i];
    return t;
}

// Byte offsets in the image.
inline constexpr std::size_t inode_at = 0x100, mirror_at = 0x200, dir_at = 0x300;
inline uint16_t be16_at(const Bytes& b, std::size_t at) { return static_cast<uint16_t>(b[at] << 8 | b[at + 1]); }
// Entries are two bytes wide: page 5 is at 0x100 + 10 = 0x10A.
inline uint16_t inode_of(const Bytes& b, uint32_t page) { return be16_at(b, inode_at + 2 * page); }

class PfsTest : public PakTest {
protected:
    void SetUp() override {
        PakTest::SetUp();
        kit::load_game_functions();
        // The plug query goes in uncounted, so total() leaves it out.
        consoleos::set_pak_store({game::osPfsIsPlug_recomp, counted_status, counted_read, counted_write});
        g_counts.reset();
        empty_cache();
        const std::string table = pak_characters();
        kit::write_bytes(game::mem::pak_characters, table.data(), table.size());
        records = kit::alloc(game::mem::controller_record::size * 4);
        kit::w32(game::mem::records, records);
        run([] { kit::call(0x800B4F60u, game::mem::lock, game::mem::lock_buffer, 1u); });
        handle = pfs_of(0);
    }
    void TearDown() override {
        consoleos::set_pak_store({});
        PakTest::TearDown();
    }
    static void empty_cache() {
        // This channel is none of the four that have records.
        kit::w32(game::mem::pak_files_cache_channel, 0xFFFFFFFFu);
        kit::w8(game::mem::pak_files_cache_bank, 250);
    }
    uint32_t pfs_of(uint32_t channel) const { return records + game::mem::controller_record::size * channel + game::mem::controller_record::pfs; }

    // Runs on a console thread, with standard error kept in `err`.
    template <typename F>
    void run(F&& body) {
        testing::internal::CaptureStderr();
        kit::on_game_thread(body);
        err += testing::internal::GetCapturedStderr();
    }
    template <typename... A>
    uint32_t lib(uint32_t address, A... args) {
        // 0xDEAD is what comes back if the body never stores a result.
        uint32_t r = 0xDEAD;
        run([&] { r = kit::call(address, args...).u32(); });
        return r;
    }
    template <typename... A>
    uint32_t game(GameFunction f, A... args) {
        uint32_t r = 0xDEAD;
        run([&] { r = kit::call(f, args...).u32(); });
        return r;
    }

    uint32_t init(uint32_t channel = 0) { return lib(0x800BC4C0u, game::mem::controller_serial_queue, pfs_of(channel), channel); }
    int32_t free_bytes() {
        const uint32_t out = kit::alloc(4);
        // Seeded so that a call that leaves the word alone shows up as a large negative count
        // instead of a believable one.
        kit::w32(out, 0xAAAAAAAA);
        EXPECT_EQ(lib(0x800BC1A0u, handle, out), 0u);
        return kit::rs32(out);
    }
    // Library-level file calls with the names as card codes.
    uint32_t codes(const std::string& s, std::size_t n) {
        // The string holds card codes, not ASCII: "\x1A" is 26, the letter A. Short names are
        // padded with 0, the end code; a name of n or more codes is cut and has no end code.
        std::string b(n, '\0');
        for (std::size_t i = 0; i < s.size() && i < n; i++) b[i] = s[i];
        const uint32_t a = kit::alloc(static_cast<uint32_t>(n));
        kit::write_bytes(a, b.data(), n);
        return a;
    }
    uint32_t allocate(uint16_t company, uint32_t game_code, const std::string& name, int32_t size, int32_t* file = nullptr) {
        const uint32_t out = kit::alloc(4);
        // The seed lets a test see whether a failed call touched the file number.
        kit::w32(out, 0x77777777);
        const uint32_t r = lib(0x800BAE10u, handle, company, game_code, codes(name, 16), codes("\x1A", 4), size, out);
        if (file) *file = kit::rs32(out);
        return r;
    }
    uint32_t rw(int32_t file, uint32_t flag, int32_t offset, int32_t count, uint32_t buffer) {
        return lib(0x800BD190u, handle, file, flag, offset, count, buffer);
    }
    Bytes image() const { return read_bytes(pack()); }

    uint32_t records = 0, handle = 0;
};

}  // namespace pfstest
