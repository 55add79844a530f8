// sprintf and the formatting engine: the library's cases, and agreement with glibc where the
// two libraries mean the same thing.
#include <cinttypes>
#include <cmath>
#include <cstring>
#include <random>

#include "function_table.h"
#include "kit.h"
#include "libs/printf/printf.h"
#include "memory/memory.h"

namespace {

class PrintfTest : public kit::RdramTest {
protected:
    static constexpr uint32_t kBuffer = 0x80300000;

    void SetUp() override {
        kit::RdramTest::SetUp();
        recomp::register_code_sections(game::code_section(), 1, game::total_section_count);
        recomp::clear_function_map();
        recomp::load_code_sections(game::code_rom_offset, game::mem::game_code_start, game::code_size);
        kit::plant_printf_tables();
    }

    // sprintf into the buffer: the text (NULs kept, up to the result) and the result.
    template <typename... A>
    std::pair<std::string, int32_t> format(const std::string& f, A... args) {
        const uint32_t fa = kit::alloc_string(f);
        for (uint32_t i = 0; i < 64; i++) kit::w8(kBuffer + i, 0xEE);
        const int32_t n = kit::call(game::sprintf, kBuffer, fa, args...).s32();
        const auto bytes = kit::read_bytes(kBuffer, static_cast<std::size_t>(n > 0 ? n : 0) + 1);
        EXPECT_EQ(bytes.back(), 0) << "no NUL after the text of " << f;
        return {std::string(bytes.begin(), bytes.end() - 1), n};
    }
    template <typename... A>
    std::string text(const std::string& f, A... args) {
        return format(f, args...).first;
    }
};

TEST_F(PrintfTest, IntegerConversions) {
    const struct {
        const char* f;
        int32_t v;
        const char* out;
    } cases[] = {
        {"%-5d|", 42, "42   |"}, {"%05d", -42, "-0042"}, {"%+d", 7, "+7"},     {"% d", 7, " 7"},
        {"%x", -1, "ffffffff"},  {"%lx", -1, "ffffffffffffffff"},            {"%hu", -1, "65535"},
        {"%hd", 65535, "-1"},    {"%#x", 255, "0xff"},  {"%#x", 0, "0x0"},     {"%#o", 8, "010"},
        {"%#u", 5, "05"},        {"%.0d", 0, ""},       {"%#.0o", 0, "0"},     {"%08.3d", 5, "     005"},
        {"%X", 0xBEEF, "BEEF"},  {"%d", INT32_MIN, "-2147483648"},           {"%i", 0, "0"},
    };
    for (const auto& c : cases) EXPECT_EQ(text(c.f, c.v), c.out) << c.f;
    EXPECT_EQ(text("%p", 0x80123456u), "ffffffff80123456");
    EXPECT_EQ(text("%Ld", static_cast<int64_t>(-1234567890123LL)), "-1234567890123");
    EXPECT_EQ(text("%llx", static_cast<int64_t>(0x123456789ALL)), "123456789a");
}

TEST_F(PrintfTest, FloatConversions) {
    const struct {
        const char* f;
        double v;
        const char* out;
    } cases[] = {
        {"%5.2f", 3.14159, " 3.14"}, {"%.1f", 0.96, "1.0"},     {"%e", 0.0, "0.000000e+00"},
        {"%g", 0.0, "0"},            {"%g", 100000.0, "100000"}, {"%g", 1000000.0, "1e+06"},
        {"%G", 0.0001, "0.0001"},    {"%G", 0.00001, "1E-05"},   {"%#g", 1.0, "1.00000"},
        {"%f", -0.0, "-0.000000"},   {"%f", 4.9e-324, "0.000000"}, {"%f", -4.9e-324, "-0.000000"},
        {"%8.3e", 123456.0, "1.235e+05"}, {"%010.2f", -3.5, "-000003.50"}, {"%.0f", 2.5, "3"},
        {"%g", 1e100, "1e+100"},     {"%.3g", 99.96, "100"},
    };
    for (const auto& c : cases) EXPECT_EQ(text(c.f, c.v), c.out) << c.f;
    EXPECT_EQ(text("%5f|", static_cast<double>(INFINITY)), "  Inf|");
    EXPECT_EQ(text("%-5f|", -static_cast<double>(INFINITY)), "-Inf |");
    EXPECT_EQ(text("%05f", -static_cast<double>(NAN)), " -NaN");
}

TEST_F(PrintfTest, CharactersStringsAndOddConversions) {
    EXPECT_EQ(format("a%cb", 0), (std::pair<std::string, int32_t>{std::string("a\0b", 3), 3}));
    EXPECT_EQ(text("%.3s", kit::alloc_string("abcdef")), "abc");
    EXPECT_EQ(text("%5%"), "    %");
    EXPECT_EQ(text("%q"), "q");
    EXPECT_EQ(text("%12345d|", 1).size(), 1235u);
    EXPECT_EQ(text("%*d|", -4, 7), "7   |");
    EXPECT_EQ(text("%.*s|", 2, kit::alloc_string("xyz")), "xy|");
    const uint32_t counted = kit::alloc(8);
    EXPECT_EQ(text("abc%n!", counted), "abc!");
    EXPECT_EQ(kit::r32(counted), 3u);
    EXPECT_EQ(format("%d apples and %s", 12, kit::alloc_string("pears")).second, 19);
}

// A format that ends inside a conversion stops there and reads nothing past its NUL.
TEST_F(PrintfTest, FormatEndingInsideAConversionStopsAtItsEnd) {
    const char* cases[] = {"ab%", "ab%-", "ab%-0+ #", "ab%12", "ab%.", "ab%.3", "ab%l", "ab%ll", "ab%5.2h"};
    for (const char* f : cases) {
        const uint32_t fa = kit::alloc_string(f);
        // What lies after the NUL must never be read as format.
        kit::write_string(fa + static_cast<uint32_t>(std::strlen(f)) + 1, "XYZ%d");
        const int32_t n = kit::call(game::sprintf, kBuffer, fa, 5).s32();
        EXPECT_EQ(n, 2) << f;
        EXPECT_EQ(kit::read_string(kBuffer), "ab") << f;
    }
}

TEST_F(PrintfTest, OutputRoutineZeroStopsTheEngine) {
    static int calls;
    calls = 0;
    doubles_.at(0x80FF0000u, [](uint8_t*, recomp_context* ctx) {
        calls++;
        ctx->gpr[reg::v0] = calls < 3 ? ctx->gpr[reg::a0] : 0;
    });
    const uint32_t fa = kit::alloc_string("one %d three %d");
    const uint32_t args = kit::alloc_words({2, 4});
    EXPECT_EQ(kit::call(game::_Printf, 0x80FF0000u, 1, fa, args).s32(), 5);  // "one " + "2"
    EXPECT_EQ(calls, 3);
}

TEST_F(PrintfTest, LdivCorrectsTheSignOfANegativeQuotient) {
    const uint32_t r = kit::alloc(16);
    const int32_t cases[][4] = {{17, 5, 3, 2}, {-17, 5, -3, -2}, {7, -2, -2, 3}, {0, 10, 0, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(kit::call(game::ldiv, r, c[0], c[1]).u32(), r);
        EXPECT_EQ(kit::rs32(r), c[2]);
        EXPECT_EQ(kit::rs32(r + 4), c[3]);
    }
    kit::call(game::lldiv, r, static_cast<int64_t>(-100000000000LL), static_cast<int64_t>(7));
    EXPECT_EQ(static_cast<int64_t>(kit::r64(r)), -14285714285LL);
    EXPECT_EQ(static_cast<int64_t>(kit::r64(r + 8)), -5LL);
    const auto child = kit::run_forked([&] { kit::call(game::ldiv, r, 1, 0); });
    EXPECT_EQ(child.exit_code, 1);
}

// Random formats on which both libraries mean the same: no "#" on integers, no "p", finite
// normal doubles with few enough digits that the game's 19-digit generation is exact, and
// no "f" value that lies wholly below the last printed place (the game rounds those down).
TEST_F(PrintfTest, AgreesWithGlibcWhereBothMeanTheSame) {
    std::mt19937 rng(2026);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<uint32_t>(n)); };
    const std::string int_convs = "diuxXoc", float_convs = "eEfgG";
    int checked = 0;
    for (int i = 0; i < 4000; i++) {
        const bool is_float = pick(2) == 0;
        std::string f = pick(3) == 0 ? "<" : "";
        f += '%';
        const char* flag_chars = is_float ? "-+ #0" : "-+ 0";
        for (const char* c = flag_chars; *c; c++)
            if (pick(4) == 0) f += *c;
        if (pick(2)) f += std::to_string(pick(25));
        const int precision = pick(3) ? -1 : pick(is_float ? 11 : 12);
        if (precision >= 0) f += "." + std::to_string(precision);
        char snp[512];
        std::string ours;
        if (is_float) {
            const char conv = float_convs[static_cast<std::size_t>(pick(5))];
            f += conv;
            const int places = precision < 0 ? 6 : precision;
            const int low = places > 6 ? -6 : 1 - places;
            const double mag = conv == 'f' ? std::pow(10.0, low + pick(6 - low)) : std::pow(10.0, pick(60) - 30);
            double v = mag * std::uniform_real_distribution<double>(1.0, 10.0)(rng);
            if (pick(2)) v = -v;
            std::snprintf(snp, sizeof snp, f.c_str(), v);
            ours = text(f, v);
        } else {
            const char conv = int_convs[static_cast<std::size_t>(pick(7))];
            if (conv != 'c' && pick(4) == 0) f += 'h';
            f += conv;
            int32_t v = static_cast<int32_t>(rng());
            if (pick(3) == 0) v %= 1000;
            if (conv == 'c') v = 'A' + pick(26);
            std::snprintf(snp, sizeof snp, f.c_str(), v);
            ours = text(f, v);
        }
        EXPECT_EQ(ours, std::string(snp)) << "format " << f;
        checked++;
    }
    EXPECT_EQ(checked, 4000);
}

}  // namespace
