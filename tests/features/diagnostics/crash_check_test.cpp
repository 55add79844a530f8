/*
 * Provokes the game's own crash stop in a forked child, since the stop ends the process, and
 * examines what the child leaves behind. The parent plants the queue and heap figures, which the
 * child inherits; the child then adds waiting entries, installs the check and calls the crash
 * routine, in that order. Afterwards the parent compares the exit code, the output and the note
 * file in the test's folder, once with a report service and once without.
 */
#include <unistd.h>

#include <regex>

#include "crash/crash.h"
#include "diag_fixture.h"
#include "memory/memory.h"

namespace {

using namespace diagtest;

// Flushes by hand because _exit skips the stdio buffers; without it the line could be lost when
// output goes to a pipe.
void report_double(const std::string& reason) {
    std::printf("report: %s\n", reason.c_str());
    std::fflush(stdout);
    _exit(1);
}

using CrashCheckTest = DiagTest;

// The note (first line and the native stack, four spaces in), the same note in
// game-crash.txt, then the report with its reason; exit code 1, whether or not the shell's
// report is there.
TEST_F(CrashCheckTest, WritesTheNoteAndTheReportAndExitsWithOne) {
    kit::w16(0x800D9EB0, 17);
    kit::w32(game::mem::bytes_free, 123456);
    for (bool with_report : {true, false}) {
        SCOPED_TRACE(with_report ? "with the report" : "without it");
        // Removes the previous round's note, so the file read below must come from this child.
        std::filesystem::remove(dir_ / "game-crash.txt");
        const kit::ChildResult r = kit::run_forked([&] {
            morva::DiagnosticsServices s = morva::diagnostics_services();
            if (with_report) s.session.crash_stop = report_double;
            morva::set_diagnostics_services(s);
            // Three entries wait natively.
            kit::w16(0x80100800, 240);
            // Each call leaves one entry waiting, which makes the "3 waiting" in the first line.
            for (uint32_t i = 0; i < 3; i++) {
                kit::w32(0x80102000, 0x80300000 + 8 * i);
                morva::free_queue_overflow(kit::rdram(), &ctx_, 0x80100000, 0x80102000, 7, 0);
            }
            morva::install_crash_check();
            recomp_context ctx{};
            // A 32-bit address is held sign-extended in a 64-bit register; the note prints its low
            // half, 8008e7ec.
            ctx.gpr[reg::ra] = 0xFFFFFFFF8008E7ECull;
            game::Crash::ManualCrash(kit::rdram(), &ctx);
            // Reached only if the crash routine comes back; the text would then follow the note
            // and break the comparison of what remains.
            std::printf("returned\n");
        });
        EXPECT_EQ(r.exit_code, 1);
        const std::string first =
            "GAME CRASH (Crash::ManualCrash), called from 8008e7ec; free queue 17/256, 3 waiting; heap free 123456 bytes\n";
        // Skips anything the child printed before the note.
        const std::string out = r.out.substr(r.out.find("GAME CRASH"));
        ASSERT_EQ(out.rfind(first, 0), 0u) << out;
        const std::string note = kit::read_file(dir_ / "game-crash.txt");
        EXPECT_EQ(out.substr(0, note.size()), note);
        EXPECT_EQ(out.substr(note.size()),
                  with_report ? "report: The game stopped at its own crash check (game-crash.txt)\n" : "");
        // Stack lines: at least the check itself, each "    <file>(+0x..) [0x..]" or "    ? [0x..]".
        const std::string stack = note.substr(first.size());
        const std::regex line("    (\\S+\\(\\+0x[0-9a-f]+\\)|\\?) \\[0x[0-9a-f]+\\]\n");
        int lines = 0;
        for (std::sregex_iterator it(stack.begin(), stack.end(), line), end; it != end; ++it) lines++;
        EXPECT_GT(lines, 2);
        EXPECT_LE(lines, 24);
        // Equal counts mean every line of the stack matched the pattern, so a malformed line
        // cannot slip through.
        EXPECT_EQ(static_cast<std::size_t>(std::count(stack.begin(), stack.end(), '\n')), static_cast<std::size_t>(lines));
        EXPECT_NE(stack.find("test_features_diagnostics(+0x"), std::string::npos);
    }
}

}  // namespace
