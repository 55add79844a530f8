// The Controller Pak manager and the start-up check on crafted and mutated card images, made as
// the card library's own bad-input test makes them, read through the real Pak wrappers and card
// library on the page store: every frame ends, only dialogs result, once the card library's
// own checker has mended a card nothing writes its pages, the console heap stays whole and
// returns to what it held, and the rows' texts stay inside their record fields (the sanitizers
// watch the host side).
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "game/pfs/pfs_fixture.h"
#include "fuzz.h"
#include "heap/heap.h"
#include "os/os.h"
#include "pak_manager_fixture.h"
#include "memory/memory.h"

namespace paktest {
namespace {

namespace pfs = game::pfs;
namespace ct = game::controller;
using pfstest::dir_at;
using pfstest::g_counts;
using pfstest::inode_at;
using pfstest::mirror_at;

// Every block of the console heap, walked from its start: each header matches its footer and
// the blocks tile the heap exactly, so nothing wrote past a record or buffer the screens took
// from it.
std::string heap_fault() {
    const uint32_t start = kit::r32(game::mem::heap_record), end = start + kit::r32(game::mem::size);
    for (uint32_t block = start; block < end;) {
        const uint32_t word = kit::r32(block), length = word & ~1u;
        if (length < 4 || length % 4 != 0 || length > end - block) return "a heap block's header broken at " + std::to_string(block);
        if (kit::r32(block + length - 4) != word) return "a heap block's footer broken at " + std::to_string(block);
        block += length;
    }
    return "";
}

void put_be16(Bytes& b, std::size_t at, uint16_t v) {
    b[at] = static_cast<uint8_t>(v >> 8);
    b[at + 1] = static_cast<uint8_t>(v);
}
void seal_id(Bytes& b) {
    uint32_t sum = 0, inv = 0;
    for (int i = 0; i < 0x1C; i += 2) {
        const uint16_t w = pfstest::be16_at(b, 0x20 + i);
        sum += w;
        inv += static_cast<uint16_t>(~w);
    }
    put_be16(b, 0x20 + 0x1C, static_cast<uint16_t>(sum));
    put_be16(b, 0x20 + 0x1E, static_cast<uint16_t>(inv));
    for (std::size_t at : {0x60, 0x80, 0xC0}) std::copy(b.begin() + 0x20, b.begin() + 0x40, b.begin() + at);
}
void seal_inode(Bytes& b) {
    uint32_t sum = 0;
    for (int i = 10; i < 256; i++) sum += b[inode_at + i];
    b[inode_at + 1] = static_cast<uint8_t>(sum);
    std::copy(b.begin() + inode_at, b.begin() + inode_at + 256, b.begin() + mirror_at);
}

// A sound card: this game's one-page note in entry 0, another game's 6-page note in entry 1
// (pages 5 and 6-11), the other entries empty.
Bytes sound_card() {
    Bytes b = formatted_pack(9, 0x33);
    for (uint32_t p = 5; p < 128; p++) put_be16(b, inode_at + 2 * p, pfs::page_free);
    put_be16(b, inode_at + 2 * 5, pfs::page_end);
    for (uint32_t p = 6; p < 11; p++) put_be16(b, inode_at + 2 * p, static_cast<uint16_t>(p + 1));
    put_be16(b, inode_at + 22, pfs::page_end);
    seal_inode(b);
    std::fill(b.begin() + dir_at, b.begin() + dir_at + 512, 0);
    const Bytes ours = {0x4E, 0x51, 0x4B, 0x45, 0x51, 0x34, 0x00, 0x05, 2, 0, 0, 0, 26, 0, 0, 0, 38, 40};
    const Bytes other = {0x4E, 0x4D, 0x56, 0x45, 0x34, 0x30, 0x00, 0x06, 2, 0, 0, 0, 27, 0, 0, 0, 39, 41};
    std::copy(ours.begin(), ours.end(), b.begin() + dir_at);
    std::copy(other.begin(), other.end(), b.begin() + dir_at + 32);
    return b;
}

class PakManagerOnCards : public PakManager {
protected:
    bool double_pak() const override { return false; }
    void SetUp() override {
        PakManager::SetUp();
        morva::reset_pak_store();
        morva::SavesServices services;
        services.settings.save_backups = [] { return 0; };
        services.session.local_time = [] { return std::tm{}; };
        morva::set_saves_services(services);
        morva_pak_set_path(pack());
        consoleos::set_pak_store({game::osPfsIsPlug_recomp, pfstest::counted_status, pfstest::counted_read, pfstest::counted_write});
        const std::string table = pfstest::pak_characters();
        kit::write_bytes(game::mem::pak_characters, table.data(), table.size());
        kit::w32(game::mem::records, kit::alloc(game::mem::controller_record::size * 4));
        kit::on_game_thread([] {
            kit::call(game::fn::osCreateMesgQueue_recomp, game::mem::lock, game::mem::lock_buffer, 1u);
            kit::call(game::fn::osCreateMesgQueue_recomp, game::mem::controller_serial_queue, game::mem::controller_serial_buffer, 1u);
        });
        // The controller query answers as the runtime does for a standard controller holding
        // a Controller Pak on every channel.
        rec().at(game::fn::osContStartQuery_recomp, "osContStartQuery", 1, [](uint8_t*, recomp_context*) {
            kit::send(game::mem::controller_serial_queue, 1, false);
            return 0u;
        });
        rec().at(game::fn::osContGetQuery_recomp, "osContGetQuery", 1, [](uint8_t*, recomp_context* ctx) {
            for (uint32_t k = 0; k < 4; k++) {
                const uint32_t s = kit::arg_u32(ctx, 0) + 4 * k;
                kit::w16(s, 5);
                kit::w8(s + 2, 1);
                kit::w8(s + 3, 0);
            }
            return 0u;
        });
        // The check's texts and its dialogs for every status.
        const uint32_t texts = kit::alloc(4 * 20, 8);
        for (uint32_t k = 0; k < 20; k++) kit::w32(texts + 4 * k, kit::alloc_string("C" + std::to_string(k)));
        kit::w32(kCheckTexts, texts);
        texts_ = texts;  // put back after each run: the check's end lets its table go
        for (uint32_t s = 1; s <= 13; s++) kit::w32(0x800D4290 + 4 * s, 0x80082DA0);
        rec().at(0x800835C4, "FreeTextTable", 1);
        rec().clear();
    }
    void TearDown() override {
        consoleos::set_pak_store({});
        morva::reset_pak_store();
        morva::set_saves_services({});
        PakManager::TearDown();
    }
    std::filesystem::path pack() const { return dir_ / "morva.mpk"; }

    // The manager through its reading and a rescan, then the start-up check from its opening
    // of the Pak to its end, on `card` (`settled`: a card the library has already checked);
    // the first fault found is answered.
    std::string run_card(const Bytes& card, bool settled) {
        write_bytes(pack(), card);
        morva::reset_pak_store();
        morva_pak_set_path(pack());
        kit::w32(game::mem::pak_files_cache_channel, 0xFFFFFFFFu);
        kit::w8(game::mem::pak_files_cache_bank, 250);
        g_counts.reset();
        const uint32_t used = heap_used();
        std::string fault;
        kit::on_game_thread([&] {
            const uint32_t m = open(3, 2, 0);
            update(m, 24);
            if (mstate(m) > 5) fault = "manager state " + std::to_string(mstate(m));
            // A rescan from the list's state.
            kit::w8(m + 0x84, 0);
            update(m, 24);
            if (fault.empty() && mstate(m) > 5) fault = "manager state after the rescan " + std::to_string(mstate(m));
            if (fault.empty() && rows(m).size() > 16) fault = std::to_string(rows(m).size()) + " rows";
            for (uint32_t r : rows(m)) {
                if (!fault.empty()) break;
                if (kit::r32(r + 0x7C) == 0) continue;  // an empty row
                if (row_text(r, 1).size() > 16 || row_text(r, 2).size() > 7) fault = "a row's text past its field";
            }
            outcome_.manager_state = mstate(m);
            outcome_.manager_dialog = mlast(m) != 0;
            outcome_.rows = static_cast<uint32_t>(rows(m).size());
            kit::call(game::func_80081108, 0, 0);
            // The check: open, scan, free pages, as far as the card lets it go.
            kit::w32(kCheckResult, 3);
            kit::w32(kCheckState, 2);
            kit::call(game::func_800824D0, 0x1000);
            if (kit::r32(kCheckState) == 4) kit::call(game::func_800825C4, 0x1000);
            if (kit::r32(kCheckState) == 3) kit::call(game::func_80082534, 0x1000);
            const uint32_t state = kit::r32(kCheckState), result = kit::r32(kCheckResult);
            // Ended, waiting to try again, or showing its dialog.
            const bool dialog = !windows().empty();
            outcome_.check_state = state;
            outcome_.check_dialog = dialog;
            if (fault.empty() && !(state == 0 || state == 2 || state == 3 || (state == 4 && dialog)))
                fault = "check state " + std::to_string(state) + (dialog ? " with a dialog" : "");
            if (fault.empty() && (result != 0 && result != 3)) fault = "check result " + std::to_string(result);
            if (fault.empty() && state == 0 && result != 0) fault = "check ended without its result";
            kit::call(game::func_80082798);
        });
        drain();
        // The card library's checker, run as the Pak opens, may mend the card's pages; once it
        // has, nothing the screens do writes a page: the bank register and the library's check
        // of the card's memory (which puts back what it found) are all a second run writes.
        const uint32_t page_writes = g_counts.writes - g_counts.writes_at[pfs::ram_check_block] - g_counts.writes_at[1024];
        if (fault.empty() && settled && page_writes != 0) fault = std::to_string(page_writes) + " writes to the card's pages";
        if (fault.empty()) fault = heap_fault();
        if (fault.empty() && heap_used() != used) fault = "heap bytes in use " + std::to_string(heap_used()) + ", not " + std::to_string(used);
        if (fault.empty() && settled && read_bytes(pack()) != card) fault = "the card changed";
        kit::w32(kCheckTexts, texts_);
        return fault;
    }
    // How the last run ended.
    struct Outcome {
        uint32_t manager_state = 99, rows = 0, check_state = 99;
        bool manager_dialog = false, check_dialog = false;
    } outcome_;
    kit::TempDir dir_;
    uint32_t texts_ = 0;
};

TEST_F(PakManagerOnCards, CraftedCards) {
    struct Case {
        const char* what;
        std::function<void(Bytes&)> craft;
    };
    const Case cases[] = {
        {"sound", [](Bytes&) {}},
        {"random bytes",
         [](Bytes& b) {
             std::mt19937 rng(7);
             for (auto& x : b) x = static_cast<uint8_t>(rng());
         }},
        {"all zeros", [](Bytes& b) { std::fill(b.begin(), b.end(), 0); }},
        {"all ones", [](Bytes& b) { std::fill(b.begin(), b.end(), 0xFF); }},
        {"banks 0", [](Bytes& b) { b[0x20 + 0x1A] = 0; seal_id(b); }},
        {"banks 62", [](Bytes& b) { b[0x20 + 0x1A] = 62; seal_id(b); }},
        {"banks 255", [](Bytes& b) { b[0x20 + 0x1A] = 255; seal_id(b); }},
        {"device bit clear", [](Bytes& b) { b[0x20 + 0x19] = 0; seal_id(b); }},
        {"chain cycles", [](Bytes& b) { put_be16(b, inode_at + 22, 6); seal_inode(b); }},
        {"chain links into a system page", [](Bytes& b) { put_be16(b, inode_at + 16, 2); seal_inode(b); }},
        {"chain without an end", [](Bytes& b) { put_be16(b, inode_at + 22, pfs::page_free); seal_inode(b); }},
        {"chain past the inode page", [](Bytes& b) { put_be16(b, inode_at + 22, 0x00C8); seal_inode(b); }},
        {"start link 0x0001", [](Bytes& b) { put_be16(b, dir_at + 6, 0x0001); }},
        {"start link 0xFFFF", [](Bytes& b) { put_be16(b, dir_at + 32 + 6, 0xFFFF); }},
        {"names and extensions without a terminator, every entry",
         [](Bytes& b) {
             for (std::size_t e = 0; e < 16; e++) {
                 const std::size_t at = dir_at + 32 * e;
                 std::copy_n(sound_card().begin() + dir_at + 32, 16, b.begin() + at);
                 for (std::size_t k = 12; k < 32; k++) b[at + k] = static_cast<uint8_t>(26 + (k + e) % 40);
                 b[at + 10] = 0;
                 b[at + 11] = 0;
             }
         }},
        {"characters past the table", [](Bytes& b) {
             for (std::size_t k = 12; k < 32; k++) b[dir_at + k] = static_cast<uint8_t>(0xC0 + k);
         }},
    };
    for (const Case& c : cases) {
        Bytes b = sound_card();
        c.craft(b);
        ASSERT_EQ(run_card(b, false), "") << c.what;
        ASSERT_EQ(run_card(read_bytes(pack()), true), "") << c.what << ", checked";
        if (std::string(c.what) == "sound") {
            // The sound card: its list watched without a dialog, and the check ends on the
            // game's note.
            EXPECT_EQ(outcome_.manager_state, 4u);
            EXPECT_FALSE(outcome_.manager_dialog);
            EXPECT_EQ(outcome_.rows, 16u);
            EXPECT_EQ(outcome_.check_state, 0u);
        }
        if (std::string(c.what) == "random bytes") {
            EXPECT_TRUE(outcome_.manager_dialog);
            EXPECT_TRUE(outcome_.check_dialog);
        }
    }
}

TEST_F(PakManagerOnCards, MutatedCards) {
    kit::Fuzz fuzz(0x129Bu, 300);
    const Bytes base = sound_card();
    int listed = 0, refused = 0, ended = 0;
    for (int i = 0; i < fuzz.cases; i++) {
        Bytes b = base;
        const int flips = std::uniform_int_distribution<int>(1, 12)(fuzz.rng);
        for (int k = 0; k < flips; k++) {
            // Mostly the system area, where damage changes what the library answers.
            const std::size_t at = fuzz.rng() % 4 == 0 ? fuzz.rng() % pack_size : fuzz.rng() % 0x500;
            b[at] = static_cast<uint8_t>(fuzz.rng());
        }
        if (fuzz.rng() % 2) seal_inode(b);
        if (fuzz.rng() % 4 == 0) seal_id(b);
        ASSERT_EQ(run_card(b, false), "") << fuzz.at(i);
        ASSERT_EQ(run_card(read_bytes(pack()), true), "") << fuzz.at(i) << ", checked";
        (outcome_.manager_state == 4 && !outcome_.manager_dialog ? listed : refused)++;
        if (outcome_.check_state == 0) ended++;
    }
    // The mutations leave enough readable cards, and enough refused ones, for both paths.
    EXPECT_GT(listed, 30);
    EXPECT_GT(refused, 30);
    EXPECT_GT(ended, 30);
}

}  // namespace
}  // namespace paktest
