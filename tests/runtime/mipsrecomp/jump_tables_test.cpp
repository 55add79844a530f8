// Jump-table analysis: the switch patterns found, the stack and move tracking, where a table
// ends, and the failures with their messages.
#include <gtest/gtest.h>

#include <map>

#include "mips_encoder.h"
#include "mipsrecomp/analysis.h"
#include "recomp/context.h"

namespace {

using namespace kit::mips;
using MipsRecomp::JumpTable;

// With the 16 words that padded() gives by default, the function spans 0x80011000 up to, but not
// including, 0x80011040. A table word counts as a case while it points into that span.
constexpr uint32_t function_vram = 0x80011000;
constexpr uint32_t function_rom = 0x100;  // where the function lies in the binary

// What one run of analyze() gave: the return value, the tables found, and whatever was printed,
// with stdout and stderr kept apart because the failures use both.
struct Result {
    bool ok = false;
    std::vector<JumpTable> tables;
    std::string out, err;
};

// The function's words at function_vram (at function_rom in the binary), tables of words at
// console addresses after it; `binary_end` cuts the binary at a console address.
Result analyze(const std::vector<uint32_t>& code, const std::map<uint32_t, std::vector<uint32_t>>& data,
               uint32_t binary_end = 0) {
    // The decoder is set up before the first decode() below; calling this again for each analysis
    // keeps the tests independent of their order.
    MipsRecomp::configure_decoder();
    MipsRecomp::SymbolContext context;
    std::vector<uint8_t>& binary = context.binary;
    const auto place = [&](uint32_t address, const std::vector<uint32_t>& words) {
        const std::vector<uint8_t> bytes = big_endian_bytes(words);
        // Maps a console address to its offset in the binary: 0x80011230 - 0x80011000 + 0x100 =
        // 0x330. Code and tables share this one mapping, so a table's distance from the function
        // is the same in both.
        const std::size_t at = address - function_vram + function_rom;
        // The binary just grows here, and the gaps are filled with zeros, so pieces can be placed
        // in any order without cutting an earlier one.
        if (binary.size() < at + bytes.size()) binary.resize(at + bytes.size());
        std::copy(bytes.begin(), bytes.end(), binary.begin() + at);
    };
    place(function_vram, code);
    for (const auto& [address, words] : data) place(address, words);
    // The cut comes after all the placing, since place() would grow the binary again. An end of
    // 0x80011238 leaves 0x338 bytes, which is two words of a table at 0x80011230.
    if (binary_end != 0) binary.resize(binary_end - function_vram + function_rom);

    MipsRecomp::Function function;
    function.vram = function_vram;
    function.rom = function_rom;
    // An arbitrary index that differs from the default of zero, so a test can tell that it was
    // carried into the table.
    function.section_index = 2;
    std::vector<MipsRecomp::Instruction> instructions;
    for (std::size_t i = 0; i < code.size(); i++) {
        // The function keeps its words in the console's byte order, so they are swapped on a
        // little-endian host, while decode() takes the plain value together with the instruction's
        // address.
        function.words.push_back(__builtin_bswap32(code[i]));
        instructions.push_back(MipsRecomp::decode(code[i], function_vram + 4 * static_cast<uint32_t>(i)));
    }
    Result r;
    // Both streams are captured around the analysis alone and taken back before returning, so that
    // a failed check in the caller prints normally and the next capture can start.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    r.ok = MipsRecomp::analyze_function(context, function, instructions, r.tables);
    r.err = testing::internal::GetCapturedStderr();
    r.out = testing::internal::GetCapturedStdout();
    return r;
}

// Pads the code to `words` with nops: the cases' targets lie in the padding.
std::vector<uint32_t> padded(std::vector<uint32_t> code, std::size_t words = 16) {
    // resize() would also cut code longer than `words`, so a longer sequence needs a larger count.
    code.resize(words, nop());
    return code;
}

// The closing 0 points outside the function and so ends the table after three entries.
const std::vector<uint32_t> three_cases = {0x80011020, 0x80011028, 0x80011030, 0};

TEST(JumpTableTest, TheLuiAdduLwJrPatternFindsItsTable) {
    // The address is put together from two halves: 0x8001 << 16 is 0x80010000, plus the load's
    // offset 0x1230 gives 0x80011230. Register 14 is first the index and then receives the loaded
    // entry, so the index must be taken from the addu and not from the load.
    const Result r = analyze(padded({lui(1, 0x8001), addu(1, 1, 14), lw(14, 0x1230, 1), jr(14), nop()}),
                             {{0x80011230, three_cases}});
    ASSERT_TRUE(r.ok) << r.out << r.err;
    ASSERT_EQ(r.tables.size(), 1u);
    const JumpTable& t = r.tables[0];
    EXPECT_EQ(t.address, 0x80011230u);
    EXPECT_EQ(t.index_register, 14u);
    EXPECT_EQ(t.addu_address, 0x80011004u);
    EXPECT_EQ(t.lw_address, 0x80011008u);
    EXPECT_EQ(t.jr_address, 0x8001100Cu);
    EXPECT_EQ(t.file_offset, 0x330u);
    EXPECT_EQ(t.section_index, 2);
    EXPECT_EQ(t.entries, (std::vector<uint32_t>{0x80011020, 0x80011028, 0x80011030}));
}

// One instruction sequence and what it should yield. When `table` is 0 the index register is not
// looked at.
struct PatternCase {
    const char* what;
    std::vector<uint32_t> code;
    uint32_t table;  // 0: no table is found
    uint32_t index_register;
};

TEST(JumpTableTest, PatternsAndTheirTrackedRegisters) {
    // The sequences that yield a table differ in how the address is built or carried; the others
    // break one link of the chain. The load's offset is signed: lui 0x8002 with -0x8000 gives
    // 0x80020000 - 0x8000 = 0x80018000. In the stack case register 1 is overwritten after the
    // store, so the table can be found through slot 16 alone.
    const PatternCase cases[] = {
        {"addiu before the addu, lw offset 0",
         {lui(1, 0x8001), addiu(1, 1, 0x1230), addu(1, 1, 14), lw(14, 0, 1), jr(14)}, 0x80011230, 14},
        {"index as the first operand", {lui(1, 0x8001), addu(1, 14, 1), lw(14, 0x1230, 1), jr(14)}, 0x80011230, 14},
        {"unrelated instructions between",
         {lui(1, 0x8001), sll(15, 4, 2), addu(1, 1, 15), addiu(reg::sp, reg::sp, -8), lw(2, 0x1230, 1), or_(3, 4, 5),
          jr(2)},
         0x80011230, 15},
        {"addiu and a non-zero lw offset",
         {lui(1, 0x8001), addiu(1, 1, 0x1230), addu(1, 1, 14), lw(14, 4, 1), jr(14)}, 0, 0},
        {"lw offset 0x8000 is -0x8000", {lui(1, 0x8002), addu(1, 1, 14), lw(14, -0x8000, 1), jr(14)}, 0x80018000, 14},
        {"through stack slot 16",
         {lui(1, 0x8001), addu(1, 1, 14), sw(1, 16, reg::sp), addiu(1, 0, 5), lw(2, 16, reg::sp), lw(14, 0x1230, 2),
          jr(14)},
         0x80011230, 14},
        {"moves through or, addu and daddu with $zero",
         {lui(3, 0x8001), or_(4, 0, 3), addu(5, 4, 0), addu(5, 5, 14), daddu(6, 5, 0), lw(7, 0x1230, 6), or_(8, 7, 0),
          jr(8)},
         0x80011230, 14},
        {"the base overwritten by a load", {lui(1, 0x8001), addu(1, 1, 14), lh(1, 0, 4), lw(14, 0x1230, 1), jr(14)},
         0, 0},
        {"the entry overwritten before the jr",
         {lui(1, 0x8001), addu(1, 1, 14), lw(14, 0x1230, 1), addu(14, 14, 2), jr(14)}, 0, 0},
        {"two registers with an upper half", {lui(1, 0x8001), lui(2, 4), addu(1, 1, 2), lw(14, 0x1230, 1), jr(14)}, 0,
         0},
        {"a second addiu", {lui(1, 0x8001), addiu(1, 1, 0x30), addiu(1, 1, 0x1200), addu(1, 1, 14), lw(14, 0, 1), jr(14)},
         0, 0},
        {"jr $ra is a return", {lui(31, 0x8001), addu(31, 31, 14), lw(31, 0x1230, 31), jr(reg::ra)}, 0, 0},
        // $zero holds 0 whatever is written to it.
        {"lui into $zero", {lui(0, 0x8001), addu(1, 0, 14), lw(14, 0x1230, 1), jr(14)}, 0, 0},
    };
    for (const PatternCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Both tables are present in every case, so a sequence that yields nothing was turned down
        // for its instructions and not for want of table data.
        const Result r = analyze(padded(c.code), {{0x80011230, three_cases}, {0x80018000, three_cases}});
        // A jr that matches no pattern is no failure: the analysis still succeeds and just reports
        // no table.
        ASSERT_TRUE(r.ok) << r.out << r.err;
        if (c.table == 0) {
            EXPECT_TRUE(r.tables.empty());
            continue;
        }
        ASSERT_EQ(r.tables.size(), 1u);
        EXPECT_EQ(r.tables[0].address, c.table);
        EXPECT_EQ(r.tables[0].index_register, c.index_register);
        EXPECT_EQ(r.tables[0].entries.size(), 3u);
    }
}

// A sequence that must fail, with the exact text expected on each stream; an empty string means
// that nothing may be printed there.
struct FailureCase {
    const char* what;
    std::vector<uint32_t> code;
    std::map<uint32_t, std::vector<uint32_t>> data;
    const char* err;
    const char* out;
};

TEST(JumpTableTest, FailuresAndTheirMessages) {
    // The stack slot checks report to stderr, the table size to stdout. Alignment is checked
    // before the sign: -14 is both negative and no multiple of 4, and gets the alignment message.
    // A table whose first word is outside the function fails even when the second word,
    // 0x80011020, is a good target.
    const FailureCase cases[] = {
        {"sw at 18", {sw(1, 18, reg::sp)}, {}, "Invalid alignment on offset for sw to stack: 18\n", ""},
        {"sw at 0xFFF0", {sw(1, -16, reg::sp)}, {}, "Negative offset for sw to stack: -16\n", ""},
        {"sw at 0xFFF2", {sw(1, -14, reg::sp)}, {}, "Invalid alignment on offset for sw to stack: -14\n", ""},
        {"lw at 6", {lw(1, 6, reg::sp)}, {}, "Invalid alignment on offset for lw from stack: 6\n", ""},
        {"lw at 0x8000", {lw(1, -0x8000, reg::sp)}, {}, "Negative offset for lw from stack: -32768\n", ""},
        {"a first word outside the function",
         {lui(1, 0x8001), addu(1, 1, 14), lw(14, 0x1230, 1), jr(14)},
         {{0x80011230, {0x80012000, 0x80011020}}},
         "",
         "Failed to determine size of jump table at 0x80011230 for instruction at 0x8001100C\n"},
        {"two jr through one table",
         {lui(1, 0x8001), addu(1, 1, 14), lw(14, 0x1230, 1), jr(14), nop(), lui(2, 0x8001), addu(2, 2, 15),
          lw(15, 0x1230, 2), jr(15)},
         {{0x80011230, three_cases}},
         "",
         "Failed to determine size of jump table at 0x80011230 for instruction at 0x8001100C\n"},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.what);
        const Result r = analyze(padded(c.code), c.data);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, c.out);
    }
    // A stack slot far out is tracked like any other.
    EXPECT_TRUE(analyze(padded({sw(1, 0x7FFC, reg::sp), lw(2, 0x7FFC, reg::sp)}), {}).ok);
    // Through another base register nothing is checked.
    EXPECT_TRUE(analyze(padded({sw(1, 18, reg::a0), lw(2, -16, reg::a0)}), {}).ok);
}

TEST(JumpTableTest, ATableEndsWhereTheNextBegins) {
    // Both tables' words point into the function; the first stops at the second's address.
    const Result r = analyze(padded({lui(1, 0x8001), addu(1, 1, 14), lw(14, 0x123C, 1), jr(14), nop(), lui(2, 0x8001),
                                     addu(2, 2, 15), lw(15, 0x1230, 2), jr(15)}),
                             {{0x80011230, {0x80011024, 0x80011028, 0x8001102C, 0x80011030, 0x80011034, 0x80011038, 0}}});
    ASSERT_TRUE(r.ok) << r.out;
    ASSERT_EQ(r.tables.size(), 2u);
    EXPECT_EQ(r.tables[0].address, 0x80011230u);
    EXPECT_EQ(r.tables[0].jr_address, 0x80011020u);
    // Three words fit between the tables: (0x8001123C - 0x80011230) / 4 = 3. The fourth word also
    // points into the function, so its value alone could not have ended the table.
    EXPECT_EQ(r.tables[0].entries, (std::vector<uint32_t>{0x80011024, 0x80011028, 0x8001102C}));
    EXPECT_EQ(r.tables[1].address, 0x8001123Cu);
    EXPECT_EQ(r.tables[1].jr_address, 0x8001100Cu);
    EXPECT_EQ(r.tables[1].entries, (std::vector<uint32_t>{0x80011030, 0x80011034, 0x80011038}));
}

TEST(JumpTableTest, ATableEndsAtTheEndOfTheBinary) {
    const std::vector<uint32_t> code = padded({lui(1, 0x8001), addu(1, 1, 14), lw(14, 0x1230, 1), jr(14)});
    // The binary ends after two entries that all point into the function.
    const Result r = analyze(code, {{0x80011230, {0x80011020, 0x80011024, 0x80011028}}}, 0x80011238);
    ASSERT_TRUE(r.ok) << r.out;
    ASSERT_EQ(r.tables.size(), 1u);
    EXPECT_EQ(r.tables[0].entries, (std::vector<uint32_t>{0x80011020, 0x80011024}));
    // A table at or past the end has no entries; so has one whose address lies before the
    // function's place in the binary (its offset wraps around).
    for (uint32_t table_high : {0x8001u, 0x8000u}) {
        // With the upper half 0x8000 the table would be at 0x80001230, and 0x80001230 - 0x80011000
        // + 0x100 wraps to 0xFFFF0330 in 32 bits, far past the end of the binary.
        const std::vector<uint32_t> far = padded({lui(1, static_cast<uint16_t>(table_high)), addu(1, 1, 14),
                                                  lw(14, 0x1230, 1), jr(14)});
        // The cut at 0x80011230 leaves 0x330 bytes, exactly the offset of the first table, so not
        // one of its words remains.
        const Result past = analyze(far, {{0x80011230, three_cases}}, 0x80011230);
        EXPECT_FALSE(past.ok);
        // Just the start of the message is compared, because the table address in it differs
        // between the two rounds.
        EXPECT_NE(past.out.find("Failed to determine size of jump table"), std::string::npos) << past.out;
    }
}

}  // namespace
