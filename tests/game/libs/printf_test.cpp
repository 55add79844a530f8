// sprintf and the formatting engine: the library's cases, and agreement with glibc where the
// two libraries mean the same thing.
#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstring>
#include <random>

#include "function_table.h"
#include "kit.h"
#include "libs/memory/memory.h"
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

// game::strchr as a double: patched, it keeps sprintf in the engine, which it serves the same.
void engine_strchr(uint8_t* rdram, recomp_context* ctx) {
    const uint8_t c = static_cast<uint8_t>(ctx->gpr[reg::a1]);
    uint32_t p = static_cast<uint32_t>(ctx->gpr[reg::a0]);
    while (recomp::mem_u8(rdram, p) != c && recomp::mem_u8(rdram, p) != 0) p++;
    recomp::set_gpr32(ctx, reg::v0, recomp::mem_u8(rdram, p) == c ? p : 0);
}

// sprintf made on the host while the engine runs as built gives all the engine gives: the
// text and the bytes around it, the count, every register (the argument registers as the
// engine's last call leaves them) and the home and stack words. The engine is kept running by a
// patched strchr; whether the host made the text shows in the engine's frames below sp, which
// it leaves alone. Rows the host must leave to the engine: conversions it does not make, a
// negative '*' width, texts past its room, and any overlap of what is written with what is read.
TEST_F(PrintfTest, HostRunGivesWhatTheEngineGives) {
    const uint32_t name = kit::alloc_string("Brannoch"), empty = kit::alloc_string("");
    const uint32_t long_text = kit::alloc_string(std::string(300, 'z')), counted = kit::alloc(8);
    const auto u = [](int32_t v) { return static_cast<uint32_t>(v); };
    const struct {
        const char* f;
        std::vector<uint32_t> args;
        bool host;
        int32_t format_at = -1;  // >= 0: the format lies in the buffer at this offset
        const char* planted = nullptr;  // a string written in the buffer at `planted_at`
        uint32_t planted_at = 0;
        int32_t out_at_slot = -1;  // >= 0: the text goes to the caller's argument words from this slot
    } cases[] = {
        {"%s takes %d points of damage", {name, 40}, true},
        {"", {}, true},
        {"plain words only, long enough for whole words", {}, true},
        {"%d|%i|%u|%o|%x|%X|", {u(-42), 7, 0xFFFFFFFFu, 8, 0xBEEF, 0xBEEF}, true},
        {"%d %i %d %u", {u(INT32_MIN), u(INT32_MIN), u(INT32_MAX), u(INT32_MIN)}, true},
        {"%-6d|%06d|%+d|% d|%+ d|%-+5d|%0-5d|", {42, u(-42), 7, 7, u(-7), 3, 3}, true},
        {"%#x %#X %#o %#u %#x %#5x %#05x", {255, 255, 8, 5, 0, 10, 10}, true},
        {"%.0d|%.0x|%#.0o|%.3d|%08.3d|%-08d|%.5x|", {0, 0, 0, 5, 5, u(-5), 0xAB}, true},
        {"%hd %hu %hx %lx %lu %ld %lo %hi", {65535, u(-1), 0x12345, u(-1), u(-1), u(-1), u(-8), 0x18000}, true},
        {"%5s|%-5s|%.3s|%.0s|%s|%8.2s|%-12s|%ls", {name, name, name, name, empty, name, name, name}, true},
        {"%s", {empty}, true},
        {"ab%.0d", {0}, true},
        {"%c%c|%3c|%-3c|%hc", {'A', 0, 'b', 'c', 0x1234}, true},
        {"%%|%5%|%-5%|%q|%5q|%-3!|%05%", {}, true},
        {"%*d|%.*d|%.*s|%-*d|%.*d", {6, 42, 4, 7, 2, name, 4, 1, u(-3), 9}, true},
        {"%40d|%-70s|%033d|%.40d", {1, name, u(-2), 3}, true},
        {"%-40d", {1}, true},
        {"%40s", {empty}, true},
        {"ab%", {}, true},
        {"ab%-0+ #", {}, true},
        {"ab%12", {}, true},
        {"ab%.", {}, true},
        {"ab%.3l", {}, true},
        {"ab%ll", {}, true},
        {"%*d", {u(-4), 7}, false},
        {"%f", {0x400921FB, 0x54442D18}, false},
        {"x%e", {0, 0x40091EB8, 0x51EB851F}, false},
        {"%p", {0x80123456u}, false},
        {"abc%n!", {counted}, false},
        {"%Ld", {0xFFFFFEDC, 0x12345678}, false},
        {"%llx", {0x12, 0x3456789A}, false},
        {"%s", {long_text}, false},
        {"%300d", {1}, false},
        {"%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d", std::vector<uint32_t>(29, u(INT32_MIN)), false},
        // Overlaps: the format in the buffer, or just after the text; a string inside the text,
        // one that begins at its end (apart: only the NUL comes after it), one a byte earlier.
        {"ab%dcd", {1}, false, 0},
        {"%d!", {123456}, false, 4},
        {"%d!", {12}, true, 4},
        {"ab%s", {kBuffer + 3}, false, -1, "xyz", 3},
        {"ab%s", {kBuffer + 5}, true, -1, "xyz", 5},
        {"ab%s", {kBuffer + 4}, false, -1, "xyz", 4},
        {"%d%d%d", {1, 22, 333}, false, -1, nullptr, 0, 4},
        {"%d%d%d", {1, 22, 333}, true, -1, nullptr, 0, 5},
    };
    kit::call(game::strlen, empty);  // the kit's stack pointer, where the arguments go
    const uint32_t sp = static_cast<uint32_t>(kit::last_context().gpr[reg::sp]);
    struct Run {
        std::vector<uint8_t> bytes;
        std::vector<uint64_t> gpr;
        std::vector<uint32_t> stack;
        bool frames_untouched = true;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.f);
        const uint32_t outside = c.format_at < 0 ? kit::alloc_string(c.f) : 0;
        const auto run = [&] {
            for (uint32_t i = 0; i < 512; i++) kit::w8(kBuffer + i, 0xEE);
            for (uint32_t i = 4; i <= 256; i++) kit::w8(sp - i, 0xA5);
            const uint32_t format = c.format_at < 0 ? outside : kBuffer + static_cast<uint32_t>(c.format_at);
            if (c.format_at >= 0) kit::write_string(format, c.f);
            if (c.planted) kit::write_string(kBuffer + c.planted_at, c.planted);
            const uint32_t out = c.out_at_slot < 0 ? kBuffer : sp + 4 * static_cast<uint32_t>(c.out_at_slot);
            std::vector<uint32_t> words = {out, format};
            words.insert(words.end(), c.args.begin(), c.args.end());
            words.resize(std::max<std::size_t>(words.size(), 4));
            for (uint32_t i = 4; i < words.size() + 8; i++) kit::w32(sp + 4 * i, i < words.size() ? words[i] : 0);
            kit::call(game::sprintf, words[0], words[1], words[2], words[3]);
            Run r;
            r.bytes = kit::read_bytes(kBuffer, 512);
            const recomp_context& ctx = kit::last_context();
            r.gpr.assign(std::begin(ctx.gpr), std::end(ctx.gpr));
            for (uint32_t i = 1; i < words.size() + 8; i++) r.stack.push_back(kit::r32(sp + 4 * i));
            for (uint32_t i = 4; i <= 256; i++) r.frames_untouched = r.frames_untouched && kit::r8(sp - i) == 0xA5;
            return r;
        };
        const Run as_built = run();
        Run engine;
        {
            kit::Doubles doubles;
            doubles.replace(game::strchr, engine_strchr);
            engine = run();
        }
        EXPECT_EQ(as_built.frames_untouched, c.host);
        EXPECT_FALSE(engine.frames_untouched);
        EXPECT_EQ(as_built.bytes, engine.bytes);
        EXPECT_EQ(as_built.gpr, engine.gpr);
        EXPECT_EQ(as_built.stack, engine.stack);
    }
}

// Each routine the engine reaches, patched (or another routine mapped at the output routine's
// address), is called: sprintf makes no text on the host then.
TEST_F(PrintfTest, APatchedRoutineOfTheEngineIsReached) {
    struct Reached {};
    const GameFunction reach = [](uint8_t*, recomp_context*) { throw Reached{}; };
    const uint32_t name = kit::alloc_string("Brannoch");
    const struct {
        GameFunction f;
        const char* format;
    } cases[] = {{game::_Printf, "x"}, {game::_SprintfCopy, "x"}, {game::_Putfld, "%d"}, {game::_FmtInteger, "%d"},
                 {game::memcpy, "x"},  {game::strchr, "%d"},       {game::strlen, "%s"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        kit::Doubles doubles;
        doubles.replace(c.f, reach);
        EXPECT_THROW(kit::call(game::sprintf, kBuffer, kit::alloc_string(c.format), name), Reached);
    }
    recomp::add_function(game::fn::_SprintfCopy, reach);
    EXPECT_THROW(kit::call(game::sprintf, kBuffer, kit::alloc_string("x"), 0), Reached);
    recomp::add_function(game::fn::_SprintfCopy, game::_SprintfCopy);
    EXPECT_EQ(kit::call(game::sprintf, kBuffer, kit::alloc_string("x%dy"), 5).s32(), 3);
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
