// Crafted and mutated card images through every operation: each call answers a code from 0
// to 11 within a bounded number of store requests, and writes nothing around the handle
// and the caller's buffers.
#include <functional>
#include <map>
#include <random>

#include "game/pfs/pfs_fixture.h"
#include "memory/memory.h"

namespace {
using namespace pfstest;

constexpr uint16_t company = 0x3430;
constexpr uint32_t game_code = 0x4E4D5645;
// Fills the test's memory around the areas that a call may write. A word that no longer holds this
// value shows a stray write.
constexpr uint32_t guard_word = 0xA5C3E10F;
// The most any single call may ask of the store: every bank an identity can name (255) with
// its inode page read twice and written twice, plus a directory scan and a file's blocks.
constexpr uint32_t most_requests = 255 * 8 * 4 + 16 * 2 + 1024 + 200;

void put_be16(Bytes& b, std::size_t at, uint16_t v) {
    b[at] = static_cast<uint8_t>(v >> 8);
    b[at + 1] = static_cast<uint8_t>(v);
}
// Recomputes both identity checksums and the three copies, so that a crafted field passes
// validation and reaches the code behind it. The second sum adds the complements of the same 14
// words, so the two add up to 0xFFF2 modulo 65536: 0x1234 goes with 0xEDBE.
void seal_id(Bytes& b) {
    uint32_t sum = 0, inv = 0;
    for (int i = 0; i < 0x1C; i += 2) {
        const uint16_t w = be16_at(b, 0x20 + i);
        sum += w;
        inv += static_cast<uint16_t>(~w);
    }
    put_be16(b, 0x20 + 0x1C, static_cast<uint16_t>(sum));
    put_be16(b, 0x20 + 0x1E, static_cast<uint16_t>(inv));
    for (std::size_t at : {0x60, 0x80, 0xC0}) std::copy(b.begin() + 0x20, b.begin() + 0x40, b.begin() + at);
}
// Makes a changed inode page valid again. Only bytes 10 to 255 count, and the sum is cut to a
// byte: 400 is stored as 0x90. The primary page replaces the mirror, so damage done to the mirror
// alone is lost here.
void seal_inode(Bytes& b) {
    uint32_t sum = 0;
    for (int i = 10; i < 256; i++) sum += b[inode_at + i];
    b[inode_at + 1] = static_cast<uint8_t>(sum);
    std::copy(b.begin() + inode_at, b.begin() + inode_at + 256, b.begin() + mirror_at);
}

// A card held in memory, answering as the page store does (channel 0 only, blocks past the
// card read as zeros and take no writes), for rounds by the thousand.
Bytes g_card;
// The arguments arrive in registers: a1 is the channel, a2 the block and a3 the address to fill.
// The result goes to v0, 0 for success and 1 for a channel without a card.
void memory_read(uint8_t* rdram, recomp_context* ctx) {
    g_counts.reads++;
    const uint32_t block = static_cast<uint32_t>(ctx->gpr[reg::a2]) & 0xFFFF;
    uint8_t bytes[32] = {};
    if (block < 1024) std::copy_n(g_card.begin() + block * 32, 32, bytes);
    recomp::copy_to_rdram(rdram, static_cast<uint32_t>(ctx->gpr[reg::a3]), bytes, 32);
    recomp::set_gpr32(ctx, reg::v0, ctx->gpr[reg::a1] == 0 ? 0 : 1);
}
void memory_write(uint8_t* rdram, recomp_context* ctx) {
    g_counts.writes++;
    const uint32_t block = static_cast<uint32_t>(ctx->gpr[reg::a2]) & 0xFFFF;
    // Another channel is refused before the card is touched.
    if (ctx->gpr[reg::a1] != 0) return recomp::set_gpr32(ctx, reg::v0, 1);
    // 1024 blocks of 32 bytes are the whole card. A write past them still answers 0 but is
    // dropped, so it can't land outside g_card.
    if (block < 1024) recomp::copy_from_rdram(rdram, g_card.data() + block * 32, static_cast<uint32_t>(ctx->gpr[reg::a3]), 32);
    recomp::set_gpr32(ctx, reg::v0, 0);
}

class PfsFuzzTest : public PfsTest {
protected:
    // Calls directly, since every_operation already puts its whole round on a console thread.
    template <typename... A>
    static uint32_t call(A... args) {
        return kit::call(args...).u32();
    }
    // A sound card with one written 7-page file at pages 5-11 in entry 0.
    Bytes sound_card() {
        Bytes b = formatted_pack(9, 0x33);
        // Pages 5 to 11 are chained and the rest are free. Entry 11, at byte 22, ends the chain,
        // and the page is sealed once all its links are in place.
        for (uint32_t p = 5; p < 128; p++) put_be16(b, inode_at + 2 * p, pfs::page_free);
        for (uint32_t p = 5; p < 11; p++) put_be16(b, inode_at + 2 * p, static_cast<uint16_t>(p + 1));
        put_be16(b, inode_at + 22, pfs::page_end);
        seal_inode(b);
        std::fill(b.begin() + dir_at, b.begin() + dir_at + 512, 0);
        // Byte 12 is the extension's first character, A as 26, and byte 16 starts the name, M and
        // O as 38 and 40. The search below uses the same codes.
        const Bytes entry = {0x4E, 0x4D, 0x56, 0x45, 0x34, 0x30, 0x00, 0x05, 2, 0, 0, 0, 26, 0, 0, 0, 38, 40};
        std::copy(entry.begin(), entry.end(), b.begin() + dir_at);
        return b;
    }

    // Runs every operation on the card, checking each answer, the requests it took and the
    // guard words.
    void every_operation(const Bytes& card, const std::string& what, bool in_memory = false) {
        // A card in memory is seen only after the test has installed memory_read and memory_write.
        // Otherwise the image goes through the real store, which is reset so that it reads the new
        // file.
        if (in_memory) {
            g_card = card;
        } else {
            write_bytes(pack(), card);
            morva::reset_pak_store();
            morva_pak_set_path(pack());
        }
        // An inode page cached from the previous card would otherwise hide the one under test.
        empty_cache();
        // The area is allocated once and reused, so thousands of rounds don't use up the console's
        // memory. Its guard words are laid out afresh each time.
        if (area == 0) area = kit::alloc(2048);
        for (uint32_t i = 0; i < 512; i++) kit::w32(area + 4 * i, guard_word);
        const uint32_t h = area + 64, out = area + 256, name = area + 320, ext = area + 400;
        const uint32_t state = area + 448, buffer = area + 576, file_out = area + 1600;
        // The wrapper calls take no handle and find it through the controller records. Pointing
        // the records here makes them use the guarded handle too.
        kit::w32(game::mem::records, h - game::mem::controller_record::pfs);
        for (uint32_t i = 0; i < 16; i++) kit::w8(name + i, static_cast<uint8_t>(i < 2 ? 38 + 2 * i : 0));
        kit::w32(ext, 26u << 24);
        // Compares whole words outside the areas a call may use, so even one changed byte is
        // noticed.
        auto guards_hold = [&] {
            for (uint32_t a = area; a < area + 2048; a += 4) {
                const bool inside = (a >= h && a < h + game::mem::pfs_handle::size) || (a >= out && a < out + 4) ||
                                    (a >= name && a < name + 16) || (a >= ext && a < ext + 4) ||
                                    (a >= state && a < state + 32) || (a >= buffer && a < buffer + 1024) ||
                                    (a >= file_out && a < file_out + 4);
                if (!inside && kit::r32(a) != guard_word) return false;
            }
            return true;
        };
        struct Op {
            const char* name;
            std::function<uint32_t()> call;
        };
        // The order matters: start-up fills the handle that the rest use, and the new file is made
        // before it is deleted. Its 3000 bytes take 12 pages, and its game code differs by one so
        // that it isn't a duplicate.
        const Op ops[] = {
            {"init", [&] { return call(0x800BC4C0u, game::mem::controller_serial_queue, h, 0u); }},
            {"free", [&] { return call(0x800BC1A0u, h, out); }},
            {"find", [&] { return call(0x800BD630u, h, company, game_code, name, ext, out); }},
            {"state 0", [&] { return call(0x800BC000u, h, 0u, state); }},
            {"state 1", [&] { return call(0x800BC000u, h, 1u, state); }},
            {"read", [&] { return call(0x800BD190u, h, 0u, 0u, 0u, 1024u, buffer); }},
            {"read far", [&] { return call(0x800BD190u, h, 0u, 0u, 1536u, 256u, buffer); }},
            {"write", [&] { return call(0x800BD190u, h, 0u, 1u, 256u, 512u, buffer); }},
            {"allocate", [&] { return call(0x800BAE10u, h, company, game_code + 1, name, ext, 3000, out); }},
            {"delete", [&] { return call(0x800BBDE0u, h, company, game_code, 0u, 0u); }},
            {"delete new", [&] { return call(0x800BBDE0u, h, company, game_code + 1, 0u, 0u); }},
            {"repair", [&] { return call(0x800BD5D0u, h); }},
            {"wrapper read", [&] { return call(game::PakReadFile, buffer, 0u, 0u, 512u, 0u); }},
            {"wrapper state", [&] { return call(game::PakGetFileState, state, 0u, 0u); }},
        };
        // One console thread for the whole round; the first fault found is reported.
        std::string fault;
        run([&] {
            for (const Op& op : ops) {
                // Each call is counted by itself. The limit works out as 8160 + 32 + 1024 + 200 =
                // 9416 requests, which a walk caught in a loop would exceed.
                g_counts.reset();
                const uint32_t code = op.call();
                if (code == 0) successes[op.name]++;
                // The code is unsigned, so a negative answer shows up as a huge number and fails
                // here as well.
                if (code > 11) fault = std::string(op.name) + ": code " + std::to_string(code);
                else if (g_counts.total() > most_requests)
                    fault = std::string(op.name) + ": " + std::to_string(g_counts.total()) + " store requests";
                else if (!guards_hold()) fault = std::string(op.name) + ": wrote past its areas";
                if (!fault.empty()) return;
            }
        });
        // The fault is checked out here because an ASSERT inside the lambda would leave only the
        // lambda.
        ASSERT_EQ(fault, "") << what;
        if (!in_memory) {
            // No operation may lengthen or shorten the card's file.
            ASSERT_EQ(read_bytes(pack()).size(), pack_size);
        }
    }
    uint32_t area = 0;
    std::map<std::string, int> successes;  // per operation
};

TEST_F(PfsFuzzTest, CraftedCards) {
    struct Case {
        const char* what;
        std::function<void(Bytes&)> craft;
    };
    // Page 11's entry is at byte 22 and page 8's at byte 16. Link 6 closes a loop over pages 6 to
    // 11, link 2 leaves the file area, and 0x00C8 is page 200 of 128. Start links need no sealing,
    // as they lie outside the inode page.
    const Case cases[] = {
        {"random bytes",
         [](Bytes& b) {
             std::mt19937 rng(7);
             for (auto& x : b) x = static_cast<uint8_t>(rng());
         }},
        {"banks 0", [](Bytes& b) { b[0x20 + 0x1A] = 0; seal_id(b); }},
        {"banks 62", [](Bytes& b) { b[0x20 + 0x1A] = 62; seal_id(b); }},
        {"banks 255", [](Bytes& b) { b[0x20 + 0x1A] = 255; seal_id(b); }},
        {"device bit clear", [](Bytes& b) { b[0x20 + 0x19] = 0; seal_id(b); }},
        {"chain cycles", [](Bytes& b) { put_be16(b, inode_at + 22, 6); seal_inode(b); }},
        {"chain links into a system page", [](Bytes& b) { put_be16(b, inode_at + 16, 2); seal_inode(b); }},
        {"chain without an end", [](Bytes& b) { put_be16(b, inode_at + 22, pfs::page_free); seal_inode(b); }},
        {"chain past the inode page", [](Bytes& b) { put_be16(b, inode_at + 22, 0x00C8); seal_inode(b); }},
        {"start link 0x0001", [](Bytes& b) { put_be16(b, dir_at + 6, 0x0001); }},
        {"start link 0x0003", [](Bytes& b) { put_be16(b, dir_at + 6, 0x0003); }},
        {"start link 0xFFFF", [](Bytes& b) { put_be16(b, dir_at + 6, 0xFFFF); }},
    };
    for (const Case& c : cases) {
        Bytes b = sound_card();
        c.craft(b);
        every_operation(b, c.what);
        // A fatal failure in every_operation returns only from that function, so the loop has to
        // stop itself.
        if (HasFatalFailure()) return;
    }
}

TEST_F(PfsFuzzTest, ChainDamageIsReportedAsInconsistency) {
    struct Case {
        const char* what;
        std::function<void(Bytes&)> craft;
    };
    const Case cases[] = {
        {"cycle", [](Bytes& b) { put_be16(b, inode_at + 22, 6); seal_inode(b); }},
        {"system page", [](Bytes& b) { put_be16(b, inode_at + 16, 2); seal_inode(b); }},
        {"no end", [](Bytes& b) { put_be16(b, inode_at + 22, pfs::page_free); seal_inode(b); }},
    };
    for (const Case& c : cases) {
        Bytes b = sound_card();
        c.craft(b);
        write_bytes(pack(), b);
        morva::reset_pak_store();
        morva_pak_set_path(pack());
        empty_cache();
        // Start-up succeeds on these cards, because the inode page is validly sealed and only
        // following the chain shows the damage.
        ASSERT_EQ(init(), 0u) << c.what;
        // 2048 bytes are eight pages, one more than the file has. In the cycle the eighth page is
        // simply page 6 again, while the other two chains break by then.
        const uint32_t state = kit::alloc(32), buf = kit::alloc(2048);
        EXPECT_EQ(lib(0x800BC000u, handle, 0u, state), 3u) << c.what;
        // A read that stays inside the loop's first round can't tell; one that runs further
        // than the card has pages can.
        EXPECT_EQ(rw(0, 0, 0, 2048, buf), std::string(c.what) == "cycle" ? 0u : 3u) << c.what;
        // Page 129 is further than any chain on a card of 128 pages can reach, so even the cycle
        // has to be noticed.
        EXPECT_EQ(rw(0, 0, 129 * 256, 32, buf), 3u) << c.what;
    }
}

TEST_F(PfsFuzzTest, MutatedCards) {
    consoleos::set_pak_store({game::osPfsIsPlug_recomp, counted_status, memory_read, memory_write});
    std::mt19937 rng(26);
    const Bytes base = sound_card();
    for (int round = 0; round < 2000; round++) {
        Bytes b = base;
        // The generator gives the same numbers everywhere, but the standard leaves this
        // distribution's mapping to the library, so the rounds can differ between toolchains.
        const int flips = std::uniform_int_distribution<int>(1, 12)(rng);
        for (int i = 0; i < flips; i++) {
            // Mostly the system area, where damage changes what the library does.
            const std::size_t at = rng() % 4 == 0 ? rng() % pack_size : rng() % 0x500;
            // The first 0x500 bytes are pages 0 to 4: identity, both inode pages and the
            // directory.
            b[at] = static_cast<uint8_t>(rng());
        }
        // Resealed damage passes the checksum and tests the chain walks. Unsealed damage tests the
        // repair from the mirror. The same split applies to the identity below.
        if (rng() % 2) seal_inode(b);
        if (rng() % 4 == 0) seal_id(b);
        every_operation(b, "round " + std::to_string(round), true);
        if (HasFatalFailure()) return;
    }
    // The mutations leave enough sound cards for every path to be taken.
    for (const char* op : {"init", "free", "find", "state 0", "read", "write", "allocate", "delete", "repair"})
        EXPECT_GT(successes[op], 50) << op;
}

}  // namespace
