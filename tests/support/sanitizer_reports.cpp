// Linked into every test program of the sanitizer build (MORVA_SANITIZE=ON).
//
// Many tests capture standard error (refused entries are logged, messages are compared), and a
// sanitizer that stops the program inside such a stretch would write its report into the
// capture, which nobody prints: the test would end with exit code 1 and no word of why. So both
// runtimes write their reports to a copy of standard error taken before any test runs.
//
// GCC links AddressSanitizer and UBSan as two runtimes, each with its own report file, and a
// report path set through the common entry point only reaches the first of them: UBSan's is
// set through its own library.
#include <dlfcn.h>
#include <fcntl.h>
#include <sanitizer/common_interface_defs.h>

#include <cstdint>

// Defaults of the test programs; ASAN_OPTIONS and UBSAN_OPTIONS still override them.
extern "C" const char* __asan_default_options() { return "halt_on_error=1:detect_leaks=1:print_summary=1"; }
extern "C" const char* __ubsan_default_options() { return "halt_on_error=1:print_stacktrace=1:print_summary=1"; }

namespace {

// A copy of standard error that outlives any redirection of descriptor 2. Close-on-exec:
// programs a test starts have their own runtimes.
void* copy_of_standard_error() {
    const int fd = fcntl(2, F_DUPFD_CLOEXEC, 3);
    return fd < 0 ? nullptr : reinterpret_cast<void*>(static_cast<intptr_t>(fd));
}

__attribute__((constructor)) void keep_reports_on_the_real_standard_error() {
    if (void* fd = copy_of_standard_error()) __sanitizer_set_report_fd(fd);
    // UBSan gets a copy of its own: its runtime starts on its first report and then resets
    // the other runtime's report file (closing that descriptor) through the shared entry point.
    if (void* ubsan = dlopen("libubsan.so.1", RTLD_NOW | RTLD_NOLOAD)) {
        using SetReportFd = void (*)(void*);
        auto set = reinterpret_cast<SetReportFd>(dlsym(ubsan, "__sanitizer_set_report_fd"));
        if (void* fd = set ? copy_of_standard_error() : nullptr) set(fd);
        dlclose(ubsan);
    }
}

}  // namespace
