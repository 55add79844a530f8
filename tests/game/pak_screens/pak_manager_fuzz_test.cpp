// The Controller Pak manager and the start-up check on bad input: statuses 12, 13 and 200 from
// every Pak call, and note records of random bytes (names and extensions without a terminator):
// every frame ends, only dialogs result, and the rows' texts stay inside their record fields.
#include <gtest/gtest.h>

#include "fuzz.h"
#include "pak_manager_fixture.h"

namespace paktest {
namespace {

class PakManagerBadInput : public PakManager {
protected:
    void SetUp() override {
        PakManager::SetUp();
        rec().at(0x800921BC, "PakGetFreePages", 2, [this](uint8_t*, recomp_context* ctx) {
            kit::w8(kit::arg_u32(ctx, 0), 200);
            return free_code_;
        });
        rec().clear();
    }
    uint32_t free_code_ = 0;
};

TEST_F(PakManagerBadInput, EveryPakCallFailingOpensOnlyDialogs) {
    for (uint32_t code : {12u, 13u, 200u}) {
        SCOPED_TRACE(code);
        // The open fails: the error dialog.
        open_codes_ = {code};
        const uint32_t m = open(3, 2, 0);
        update(m, 3);
        ASSERT_NE(mlast(m), 0u);
        EXPECT_EQ(shown(mlast(m)).title, "T401");
        // Opened, then every note read fails: empty rows; then the free pages fail: the dialog.
        kit::call(game::func_80080EB0, m);
        kit::w8(m + 0x84, 0);
        for (uint32_t n = 0; n < 16; n++) {
            notes_[n] = Note{};
            notes_[n].state_codes = {code, code};
        }
        free_code_ = code;
        update(m, 24);
        ASSERT_EQ(rows(m).size(), 16u);
        for (uint32_t r : rows(m)) EXPECT_EQ(kit::r32(r + game::mem::widget::first_button_callback + 16), 0u);
        ASSERT_NE(mlast(m), 0u);
        EXPECT_EQ(shown(mlast(m)).title, "T401");
        // A delete and a repair that fail lead to dialogs too.
        delete_codes_ = {code, code};
        check_code_ = code;
        kit::call(game::func_8007FCD4, m, rows(m)[0]);
        EXPECT_EQ(mstate(m), 1);
        kit::call(game::func_8007FD54, m, rows(m)[0]);
        EXPECT_EQ(shown(mlast(m)).title, "T408");
        kit::call(game::func_80081108, 0, 0);
        drain();
        notes_.clear();
        free_code_ = 0;
        check_code_ = 0;
    }
    // The start-up check: the scan's failure goes to its error dispatch (200: its own dialog).
    const uint32_t table = kit::alloc(4 * 20, 8);
    for (uint32_t k = 0; k < 20; k++) kit::w32(table + 4 * k, kit::alloc_string("C" + std::to_string(k)));
    kit::w32(0x800E3118, table);
    for (uint32_t s = 1; s <= 13; s++) kit::w32(0x800D4290 + 4 * s, 0x80082DA0);
    for (uint32_t code : {12u, 13u, 200u}) {
        notes_[0] = Note{};
        notes_[0].state_codes = {code, code};
        kit::call(game::func_800825C4, 0x1000);
        EXPECT_EQ(kit::r32(0x800E3110), 2u);
        ASSERT_FALSE(windows().empty());
        kit::call(game::func_80082798);
        drain();
    }
}

TEST_F(PakManagerBadInput, RandomNoteRecordsStayInTheirFields) {
    kit::Fuzz fuzz(0x129u, 24);
    rec().at(0x80092474, "PakGetFileState", 3, [&fuzz](uint8_t*, recomp_context* ctx) {
        const uint32_t out = kit::arg_u32(ctx, 0);
        for (uint32_t k = 0; k < 32; k++) kit::w8(out + k, static_cast<uint8_t>(fuzz.rng() % 3 == 0 ? 0x41 : fuzz.rng()));
        // Every byte set: no terminator in the name or the extension.
        for (uint32_t k = 8; k < 32; k++)
            if (kit::r8(out + k) == 0) kit::w8(out + k, 0x42);
        return 0u;
    });
    for (int i = 0; i < fuzz.cases; i++) {
        SCOPED_TRACE(fuzz.at(i));
        const uint32_t m = open(3, 2, 0);
        update(m, 20);
        ASSERT_EQ(mstate(m), 4);
        ASSERT_EQ(rows(m).size(), 16u);
        for (uint32_t r : rows(m)) {
            EXPECT_EQ(row_text(r, 1).size(), 16u);
            EXPECT_EQ(row_text(r, 2).size(), 7u);
        }
        kit::call(game::func_80081108, 0, 0);
        drain();
    }
}

}  // namespace
}  // namespace paktest
