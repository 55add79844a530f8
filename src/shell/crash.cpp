#include "crash.h"

#include <execinfo.h>
#include <fcntl.h>
#include <link.h>
#include <signal.h>
#include <sys/wait.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "paths.h"
#include "platform/threads.h"
#include "recomp/errors.h"
#include "session.h"
#include "session_log.h"
#include "settings.h"

extern char** environ;

namespace morva {

namespace {

std::atomic<CrashBoxHook> g_box{nullptr};
std::atomic<bool> g_entered{false};

// Everything the signal handler needs is prepared at install time, so that the handler
// itself only makes async-signal-safe calls.
struct Module {
    uintptr_t start = 0, end = 0, base = 0;
    char name[128] = {};
};
constexpr int kMaxModules = 256;
Module g_modules[kMaxModules];
int g_module_count = 0;
char g_note_path[4096];
char g_exe_path[4096];   // the program a crash starts for its report
char g_self_path[4096];  // this executable, for naming its module
char g_marker_path[4096];

int collect_module(dl_phdr_info* info, size_t, void*) {
    if (g_module_count >= kMaxModules) return 1;
    for (int i = 0; i < info->dlpi_phnum; i++) {
        const ElfW(Phdr)& ph = info->dlpi_phdr[i];
        if (ph.p_type != PT_LOAD || !(ph.p_flags & PF_X)) continue;
        Module& m = g_modules[g_module_count++];
        m.start = info->dlpi_addr + ph.p_vaddr;
        m.end = m.start + ph.p_memsz;
        m.base = info->dlpi_addr;
        const char* path = info->dlpi_name && *info->dlpi_name ? info->dlpi_name : g_self_path;
        const char* slash = std::strrchr(path, '/');
        // The file name, cut to the record's size.
        const char* file = slash ? slash + 1 : path;
        const size_t length = std::strlen(file), kept = length < sizeof m.name ? length : sizeof m.name - 1;
        std::memcpy(m.name, file, kept);
        m.name[kept] = '\0';
        if (g_module_count >= kMaxModules) break;
    }
    return 0;
}

const Module* module_of(uintptr_t a) {
    for (int i = 0; i < g_module_count; i++)
        if (a >= g_modules[i].start && a < g_modules[i].end) return &g_modules[i];
    return nullptr;
}

// Async-signal-safe text building.
struct Text {
    char buf[8192];
    std::size_t n = 0;
    void add(const char* s) {
        while (*s && n + 1 < sizeof buf) buf[n++] = *s++;
    }
    void hex(unsigned long long v, int min_digits) {
        char tmp[20];
        int k = 0;
        do {
            tmp[k++] = "0123456789abcdef"[v & 15];
            v >>= 4;
        } while (v || k < min_digits);
        while (k > 0 && n + 1 < sizeof buf) buf[n++] = tmp[--k];
    }
    void hex_upper8(unsigned long v) {
        for (int i = 7; i >= 0; i--)
            if (n + 1 < sizeof buf) buf[n++] = "0123456789ABCDEF"[(v >> (4 * i)) & 15];
    }
};

void add_location(Text& t, uintptr_t a) {
    const Module* m = module_of(a);
    t.add(m ? m->name : "?");
    t.add("(+0x");
    t.hex(m ? a - m->base : a, 1);
    t.add(")");
}

void write_all(int fd, const char* p, std::size_t n) {
    while (n > 0) {
        const ssize_t w = ::write(fd, p, n);
        if (w <= 0) return;
        p += w;
        n -= static_cast<std::size_t>(w);
    }
}

unsigned long code_for(int sig) {
    switch (sig) {
        case SIGSEGV:
        case SIGBUS: return 0xC0000005ul;  // access violation
        case SIGILL: return 0xC000001Dul;  // illegal instruction
        case SIGFPE: return 0xC0000094ul;  // integer divide by zero
        default: return 0x40000015ul;      // fatal application exit (abort, terminate)
    }
}

[[noreturn]] void handle_fault(int sig, siginfo_t* info, void* uc_void) {
    if (g_entered.exchange(true)) {
        signal(sig, SIG_DFL);
        raise(sig);
        _exit(1);
    }
    const unsigned long code = code_for(sig);
    uintptr_t pc = 0;
    bool have_access = false;
    bool writing = false;
    uintptr_t accessed = 0;
    if (uc_void) {
        const auto* uc = static_cast<const ucontext_t*>(uc_void);
        pc = static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_RIP]);
        if (sig == SIGSEGV || sig == SIGBUS) {
            have_access = true;
            writing = (uc->uc_mcontext.gregs[REG_ERR] & 2) != 0;  // page-fault error code: write bit
            accessed = reinterpret_cast<uintptr_t>(info->si_addr);
        }
    }
    Text t;
    t.add("CRASH (exception 0x");
    t.hex_upper8(code);
    t.add(") at ");
    add_location(t, pc);
    if (have_access) {
        t.add(writing ? ", writing address 0x" : ", reading address 0x");
        t.hex(accessed, 1);
    }
    t.add("\n");
    void* frames[25];
    const int count = backtrace(frames, 25);
    for (int i = 0; i < count && i < 24; i++) {
        t.add("    ");
        add_location(t, reinterpret_cast<uintptr_t>(frames[i]));
        t.add(" [0x");
        t.hex(reinterpret_cast<uintptr_t>(frames[i]), 1);
        t.add("]\n");
    }
    write_all(2, t.buf, t.n);
    const int fd = ::open(g_note_path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) {
        write_all(fd, t.buf, t.n);
        ::close(fd);
    }
    // No minidump is written on this platform: the reason names the crash note alone.
    Text reason;
    reason.add("The game crashed (exception 0x");
    reason.hex_upper8(code);
    reason.add(", game-crash.txt)");
    reason.buf[reason.n] = 0;
    // The report and the box come from a fresh process of this program; this one only waits
    // for it, removes the session marker and ends.
    char env_box[] = "MORVA_CRASH_BOX=1";
    char** env = environ;
    int env_count = 0;
    while (env && env[env_count]) env_count++;
    char* child_env[1024];
    int k = 0;
    child_env[k++] = env_box;
    for (int i = 0; i < env_count && k < 1023; i++) child_env[k++] = env[i];
    child_env[k] = nullptr;
    char arg_report[] = "--report";
    char* argv[] = {g_exe_path, arg_report, reason.buf, nullptr};
    const pid_t pid = fork();
    if (pid == 0) {
        execve(g_exe_path, argv, child_env);
        _exit(127);
    }
    if (pid > 0) {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    if (g_marker_path[0]) ::unlink(g_marker_path);
    flush_terminal_echo();  // the note, the report's line and the message, for a terminal
    _exit(1);
}

void on_signal(int sig, siginfo_t* info, void* uc) { handle_fault(sig, info, uc); }

void on_terminate() {
    // An exception nothing caught: handled like a fault, without a faulting address.
    handle_fault(SIGABRT, nullptr, nullptr);
}

}  // namespace

void set_crash_box_hook(CrashBoxHook hook) { g_box.store(hook); }

void show_crash_box(const std::string& text) {
    if (CrashBoxHook hook = g_box.load()) hook(text.c_str());
}

std::string crash_message(const std::string& report_path) {
    std::string m = "Morva Velmaran ran into a problem and has to close.\n\n";
    if (!report_path.empty())
        m += "A problem report was saved:\n" + report_path +
             "\n\nTo help fix it, send that file with a few words on what you were doing (the manual's \"Reporting a "
             "problem\" says how).";
    else
        m += "The details are in game-crash.txt in the data folder.";
    return m;
}

void report_crash_and_exit(const std::string& reason, const std::vector<ReportFile>& extra) {
    const std::filesystem::path report = write_problem_report(reason, extra);
    const std::string message = crash_message(report.string());
    std::fprintf(stderr, "%s\n", message.c_str());
    std::fflush(stderr);
    end_session();
    show_crash_box(message);
    // Other threads (the game's among them) still run: no destructors under them.
    recomp::end_process(1);
}

namespace {
std::string g_report_program_override;
}

void set_crash_report_program_for_test(const std::string& program) { g_report_program_override = program; }

void install_crash_filter() {
    std::snprintf(g_exe_path, sizeof g_exe_path, "%s",
                  g_report_program_override.empty() ? exe_path().c_str() : g_report_program_override.c_str());
    std::snprintf(g_self_path, sizeof g_self_path, "%s", exe_path().c_str());
    std::snprintf(g_note_path, sizeof g_note_path, "%s", (settings::folder() / "game-crash.txt").c_str());
    std::snprintf(g_marker_path, sizeof g_marker_path, "%s", (settings::folder() / "session-running").c_str());
    g_module_count = 0;
    dl_iterate_phdr(collect_module, nullptr);
    void* prime[2];
    backtrace(prime, 2);  // loads the unwinder now, not inside the handler
    // The main thread's own signal stack; every other thread gets its own as it names itself.
    platform::use_alternate_signal_stack();
    struct sigaction sa{};
    sa.sa_sigaction = on_signal;
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT}) sigaction(sig, &sa, nullptr);
    std::set_terminate(on_terminate);
}

}  // namespace morva
