#include "platform/threads.h"

#include <algorithm>
#include <cerrno>

#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

namespace platform {

namespace {

// The calling thread's alternate signal stack, with a guard page below it; given back when
// the thread ends.
struct SignalStack {
    void* mapping = nullptr;
    std::size_t size = 0;
    ~SignalStack() {
        if (!mapping) return;
        stack_t off{};
        off.ss_flags = SS_DISABLE;
        sigaltstack(&off, nullptr);
        munmap(mapping, size);
    }
};
thread_local SignalStack t_signal_stack;

}  // namespace

std::string shorten_thread_name(std::string_view name) {
    if (name.size() <= max_thread_name) return std::string(name);
    std::size_t cut = max_thread_name;
    // Never cut inside a UTF-8 sequence: back up over continuation bytes.
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    return std::string(name.substr(0, cut));
}

void set_thread_name(std::string_view name) {
    use_alternate_signal_stack();
    const std::string s = shorten_thread_name(name);
    pthread_setname_np(pthread_self(), s.c_str());
}

std::string thread_name() {
    char buf[64] = {};
    pthread_getname_np(pthread_self(), buf, sizeof buf);
    return buf;
}

namespace {
// Offsets from the process's nice value (its main thread's), as priorities are relative to
// the process elsewhere.
int nice_offset(ThreadPriority priority) {
    switch (priority) {
        case ThreadPriority::Lowest: return 10;
        case ThreadPriority::BelowNormal: return 5;
        case ThreadPriority::AboveNormal: return -5;
        case ThreadPriority::Highest: return -10;
        default: return 0;
    }
}
} // namespace

void set_thread_priority(ThreadPriority priority) {
    // On Linux both the policy and the nice value belong to the thread, named by its id.
    const pid_t tid = gettid();
    sched_param param{};
    if (priority == ThreadPriority::Idle) {
        sched_setscheduler(tid, SCHED_IDLE, &param);
        return;
    }
    if (sched_getscheduler(tid) == SCHED_IDLE) sched_setscheduler(tid, SCHED_OTHER, &param);
    errno = 0;
    int base = getpriority(PRIO_PROCESS, static_cast<id_t>(getpid()));
    if (base == -1 && errno != 0) base = 0;
    const int nice = std::clamp(base + nice_offset(priority), -20, 19);
    setpriority(PRIO_PROCESS, static_cast<id_t>(tid), nice);
}

void use_alternate_signal_stack() {
    if (t_signal_stack.mapping) return;
    stack_t current{};
    if (sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE)) return;  // one is in place
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const long minimum = sysconf(_SC_SIGSTKSZ);
    std::size_t usable = std::max<std::size_t>(signal_stack_size, minimum > 0 ? static_cast<std::size_t>(minimum) : 0);
    usable = (usable + page - 1) / page * page;
    void* m = mmap(nullptr, usable + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (m == MAP_FAILED) return;
    mprotect(m, page, PROT_NONE);  // an overrun of the handler faults instead of writing past
    stack_t ss{};
    ss.ss_sp = static_cast<char*>(m) + page;
    ss.ss_size = usable;
    if (sigaltstack(&ss, nullptr) != 0) {
        munmap(m, usable + page);
        return;
    }
    t_signal_stack.mapping = m;
    t_signal_stack.size = usable + page;
}

bool has_alternate_signal_stack() {
    stack_t current{};
    return sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE);
}

} // namespace platform
