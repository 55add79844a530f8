#include "kit.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include "crash/crash.h"

namespace kit {
namespace {
uint32_t g_next = fixture_base;
// Per host thread: console threads make calls while the test thread does.
thread_local recomp_context g_last{};

// Each host thread calls on its own stretch of the kit's console stack.
uint32_t call_stack_pointer() {
    // Slots are 0x1000 bytes apart: the first thread starts at stack_top - 0x400, the second at
    // stack_top - 0x1400. Numbers wrap after 1024 threads.
    static std::atomic<uint32_t> next_slot{0};
    thread_local const uint32_t slot = next_slot++ % 1024;
    return stack_top - 0x400 - slot * 0x1000;
}
}  // namespace

uint8_t* rdram() {
    // The static initialiser runs once even when several threads arrive together, so all of them
    // share one reservation.
    static uint8_t* base = [] {
        uint8_t* p = recomp::reserve_rdram();
        if (!p) {
            std::fprintf(stderr, "test kit: console memory could not be reserved\n");
            std::abort();
        }
        return p;
    }();
    return base;
}

// Puts the constant tables at fixed console addresses. reset clears console memory, so they have
// to be planted again after it.
void plant_printf_tables() {
    write_string(0x800D7060, " +-#0");
    const uint32_t bits[5] = {1, 2, 4, 8, 16};
    for (uint32_t i = 0; i < 5; i++) w32(0x800D7068 + 4 * i, bits[i]);
    write_string(0x800D7080, "hlL");
    for (uint32_t i = 0; i < 32; i++) {
        w8(0x800E6460 + i, ' ');
        w8(0x800E6484 + i, '0');
    }
    write_bytes(0x800E64B0, "0123456789abcdef", 16);
    write_bytes(0x800E64C4, "0123456789ABCDEF", 16);
    double p = 10.0;
    // Squaring each time gives 10, 1e2, 1e4, 1e8 and so on up to 1e256 in the ninth entry. The
    // squaring after that overflows to infinity but is not stored.
    for (uint32_t i = 0; i < 9; i++, p *= p) wf64(0x800D71E0 + 8 * i, p);
    write_bytes(0x800D7228, "NaN", 3);
    write_bytes(0x800D722C, "Inf", 3);
    wf64(0x800D7230, 1.0);
    wf64(0x800D7238, 1e8);
    w8(0x800D7240, '0');
}

void reset() {
    // The first call reserves the memory, which must exist before it is cleared.
    rdram();
    recomp::clear_rdram();
    g_next = fixture_base;
}

void write_bytes(uint32_t a, const void* data, std::size_t size) {
    recomp::copy_to_rdram(rdram(), a, static_cast<const uint8_t*>(data), static_cast<uint32_t>(size));
}

std::vector<uint8_t> read_bytes(uint32_t a, std::size_t size) {
    std::vector<uint8_t> out(size);
    recomp::copy_from_rdram(rdram(), out.data(), a, static_cast<uint32_t>(size));
    return out;
}

// The extra byte writes the terminating zero.
void write_string(uint32_t a, const std::string& s) { write_bytes(a, s.c_str(), s.size() + 1); }

// Stops at the first zero byte, or after max characters when there is none.
std::string read_string(uint32_t a, std::size_t max) {
    std::string s;
    for (std::size_t i = 0; i < max; i++) {
        const char c = static_cast<char>(r8(a + static_cast<uint32_t>(i)));
        if (c == 0) break;
        s.push_back(c);
    }
    return s;
}

uint32_t alloc(uint32_t size, uint32_t align) {
    // Rounds up to the alignment, which must be a power of two: with align 8, an address ending in
    // 0x5 moves to 0x8, and one ending in 0x8 stays.
    uint32_t a = (g_next + align - 1) & ~(align - 1);
    // The second test catches a size so large that the 32-bit end address wraps round to below the
    // start.
    if (a + size > fixture_end || a + size < a) {
        ADD_FAILURE() << "test kit: fixture area exhausted";
        std::abort();
    }
    g_next = a + size;
    for (uint32_t i = 0; i < size; i++) w8(a + i, 0);
    return a;
}

uint32_t alloc_string(const std::string& s) {
    const uint32_t a = alloc(static_cast<uint32_t>(s.size() + 1), 4);
    write_string(a, s);
    return a;
}

uint32_t alloc_words(std::initializer_list<uint32_t> words) {
    const uint32_t a = alloc(static_cast<uint32_t>(words.size() * 4), 4);
    uint32_t p = a;
    for (uint32_t w : words) {
        w32(p, w);
        p += 4;
    }
    return a;
}

// Returns the address of the first function entry, not of the block. The header words before it
// stay zero from alloc; with two of them the entries start 8 bytes into the block.
uint32_t vtable(std::initializer_list<uint32_t> functions, uint32_t header_words) {
    const uint32_t a = alloc(static_cast<uint32_t>((functions.size() + header_words) * 4), 8);
    uint32_t p = a + header_words * 4;
    for (uint32_t f : functions) {
        w32(p, f);
        p += 4;
    }
    return a + header_words * 4;
}

recomp_context& last_context() { return g_last; }

CallResult call_with(GameFunction f, std::initializer_list<Arg> args) {
    recomp_context ctx;
    recomp::init_context(&ctx);
    const uint32_t sp = call_stack_pointer();
    // Registers are 64 bits wide and hold 32-bit values sign-extended, so 0x80001000 becomes
    // 0xFFFFFFFF80001000.
    ctx.gpr[reg::sp] = static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(sp)));
    unsigned slot = 0;
    unsigned index = 0;
    bool all_float_so_far = true;
    // Slots 0 to 3 travel in a0 to a3. Later ones go to memory at sp + 4 * slot, so slot 4 lands
    // at sp + 16, above the 16 bytes the convention keeps for the register arguments.
    auto put_word = [&](unsigned s, uint32_t w) {
        if (s < 4)
            ctx.gpr[reg::a0 + s] = static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(w)));
        else
            w32(sp + 4 * s, w);
    };
    for (const Arg& a : args) {
        const bool floating = a.kind == Arg::single || a.kind == Arg::dbl;
        const bool wide = a.kind == Arg::dword || a.kind == Arg::dbl;
        // A 64-bit value starts on an even slot. For a word followed by a dword, the word takes
        // a0, a1 is skipped and the dword fills a2 and a3.
        if (wide && (slot & 1)) slot++;
        // Only the first two arguments can use f12 and f14, and only while no integer came before.
        // For (single, word, single) the first goes to f12, the word to a1 and the last, as raw
        // bits, to a2.
        if (floating && all_float_so_far && index < 2) {
            const int fr = index == 0 ? 12 : 14;
            if (a.kind == Arg::single)
                ctx.fpr[fr].u32.lo = static_cast<uint32_t>(a.bits);
            else
                ctx.fpr[fr].u64 = a.bits;
        } else if (wide) {
            // Big-endian order: the high word takes the lower slot.
            put_word(slot, static_cast<uint32_t>(a.bits >> 32));
            put_word(slot + 1, static_cast<uint32_t>(a.bits));
        } else {
            put_word(slot, static_cast<uint32_t>(a.bits));
        }
        if (!floating) all_float_so_far = false;
        // Arguments passed in float registers use up their slots too, so a word after two singles
        // goes to a2.
        slot += wide ? 2 : 1;
        index++;
    }
    f(rdram(), &ctx);
    // Not reached when the function throws, as it does through the crash check; last_context then
    // still shows the previous completed call.
    g_last = ctx;
    CallResult r;
    r.v0 = ctx.gpr[reg::v0];
    r.v1 = ctx.gpr[reg::v1];
    r.f0 = ctx.fpr[0].fl;
    r.d0 = ctx.fpr[0].d;
    return r;
}

// For replacement functions reading their caller's arguments. The index counts 32-bit slots, not
// arguments, and slots from 4 up are right only while sp is as it was on entry.
uint32_t arg_u32(recomp_context* ctx, int i) {
    if (i < 4) return static_cast<uint32_t>(ctx->gpr[reg::a0 + i]);
    return r32(static_cast<uint32_t>(ctx->gpr[reg::sp]) + 4 * i);
}

Doubles::~Doubles() { restore(); }

void Doubles::replace(GameFunction original, GameFunction replacement) {
    void* fn = reinterpret_cast<void*>(original);
    // The original bytes must be saved before the jump overwrites them.
    patches_.push_back({original, recomp::mods::read_function_bytes(fn)});
    recomp::mods::write_jump_patch(fn, reinterpret_cast<void*>(replacement));
}

// Covers both ways to reach a function: the code of the one registered now is patched to jump to
// the replacement, and the address lookup is pointed at it.
void Doubles::at(uint32_t address, GameFunction replacement) {
    GameFunction previous = recomp::find_function(address);
    mappings_.push_back({address, previous});
    if (previous) replace(previous, replacement);
    recomp::add_function(address, replacement);
}

void Doubles::restore() {
    // Newest first: when a function was replaced twice, the later patch saved the earlier jump,
    // and only undoing it first brings the original bytes back. The lists are then cleared, so the
    // destructor may run this again after TearDown.
    for (auto it = patches_.rbegin(); it != patches_.rend(); ++it)
        recomp::mods::restore_function_bytes(reinterpret_cast<void*>(it->original), it->bytes);
    patches_.clear();
    for (auto it = mappings_.rbegin(); it != mappings_.rend(); ++it) {
        if (it->previous)
            recomp::add_function(it->address, it->previous);
        else
            recomp::remove_function(it->address);
    }
    mappings_.clear();
}

namespace {
// Forks `body` with its streams captured; waits for it, killing it once `limit` (when given)
// has passed.
ChildResult run_child(const std::function<void()>& body, std::optional<std::chrono::milliseconds> limit) {
    char out_path[] = "/tmp/morva-child-out-XXXXXX";
    char err_path[] = "/tmp/morva-child-err-XXXXXX";
    const int out_fd = mkstemp(out_path);
    const int err_fd = mkstemp(err_path);
    // Text still buffered at the fork would be copied into the child and end up in its captured
    // output.
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out_fd, 1);
        dup2(err_fd, 2);
        body();
        std::fflush(stdout);
        std::fflush(stderr);
        // _exit skips the exit handlers and static destructors inherited from the test process. It
        // also skips stdio flushing, hence the flushes above.
        _exit(0);
    }
    ChildResult r;
    int status = 0;
    if (!limit) {
        waitpid(pid, &status, 0);
    } else {
        const auto end = std::chrono::steady_clock::now() + *limit;
        while (waitpid(pid, &status, WNOHANG) != pid) {
            if (std::chrono::steady_clock::now() > end) {
                kill(pid, SIGKILL);
                // Reaps the killed child and fills in status, so the result normally reports
                // SIGKILL as well as timed_out.
                waitpid(pid, &status, 0);
                r.timed_out = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    if (WIFEXITED(status)) r.exit_code = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) r.signal = WTERMSIG(status);
    auto slurp = [](const char* path) {
        std::ifstream f(path, std::ios::binary);
        std::stringstream ss;
        ss << f.rdbuf();
        return ss.str();
    };
    r.out = slurp(out_path);
    r.err = slurp(err_path);
    close(out_fd);
    close(err_fd);
    unlink(out_path);
    unlink(err_path);
    return r;
}

// One write call carries the whole text, as the kernel demands for the id map files.
bool write_text(const char* path, const std::string& text) {
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    return ok;
}
}  // namespace

ChildResult run_forked(const std::function<void()>& body) { return run_child(body, std::nullopt); }

ChildResult run_forked(const std::function<void()>& body, std::chrono::milliseconds limit) {
    return run_child(body, limit);
}

ChildResult run_on_small_tmpfs(const std::filesystem::path& folder, uint64_t bytes, const std::function<void()>& body,
                               std::chrono::milliseconds limit) {
    return run_child(
        [&] {
            // Read before unshare, because in a new user namespace without a mapping the ids show
            // up as the overflow id.
            const uid_t uid = ::geteuid();
            const gid_t gid = ::getegid();
            // Root takes a mount namespace of its own; anyone else one inside a user namespace
            // of their own, where they are root.
            if (::unshare(CLONE_NEWNS) != 0) {
                // A process can enter a new user namespace only while it has a single thread,
                // which holds for a freshly forked child.
                if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
                    std::fprintf(stderr, "no mount namespace of its own: %s", std::strerror(errno));
                    std::fflush(stderr);
                    _exit(cannot_mount);
                }
                // Without privileges the kernel accepts a gid_map only once setgroups is denied.
                write_text("/proc/self/setgroups", "deny");
                // With uid 1000 the line reads "0 1000 1": id 0 inside stands for 1000 outside,
                // for a range of one id.
                if (!write_text("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
                    !write_text("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")) {
                    std::fprintf(stderr, "no user mapping in a new user namespace: %s", std::strerror(errno));
                    std::fflush(stderr);
                    _exit(cannot_mount);
                }
            }
            // Nothing mounted here reaches the test's own namespace, and it goes with the child.
            if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                ::mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV,
                        ("size=" + std::to_string(bytes) + ",mode=0755").c_str()) != 0) {
                std::fprintf(stderr, "cannot mount a tmpfs on %s: %s", folder.c_str(), std::strerror(errno));
                std::fflush(stderr);
                _exit(cannot_mount);
            }
            body();
        },
        limit);
}

namespace {
void throwing_crash_check(uint8_t*, recomp_context* ctx) {
    // Unwinds out of the game function to crashed, carrying the return address register as the
    // caller.
    throw GameCrash{static_cast<uint32_t>(ctx->gpr[reg::ra])};
}
}  // namespace

void install_throwing_crash_check() { game::set_crash_check(throwing_crash_check); }

// Returns the caller address if body hit the crash check, or nothing if it ran to its end. Other
// exceptions pass through.
std::optional<uint32_t> crashed(const std::function<void()>& body) {
    try {
        body();
    } catch (const GameCrash& c) {
        return c.caller;
    }
    return std::nullopt;
}

void RdramTest::SetUp() {
    reset();
    install_throwing_crash_check();
    rdram_ = rdram();
}

void RdramTest::TearDown() { doubles_.restore(); }

platform::steady_time ManualClock::now() {
    std::lock_guard lock(m_);
    return now_;
}

void ManualClock::sleep_until(platform::steady_time when) {
    std::unique_lock lock(m_);
    sleepers_.push_back(when);
    // Wakes next_wakeup, which may be waiting for a sleeper to appear.
    cv_.notify_all();
    cv_.wait(lock, [&] { return now_ >= when; });
    sleepers_.erase(std::find(sleepers_.begin(), sleepers_.end(), when));
}

std::optional<platform::steady_time> ManualClock::next_wakeup(std::chrono::milliseconds timeout) {
    std::unique_lock lock(m_);
    // A sleeper whose time has come stays listed until its thread gets the lock again, so only
    // times still ahead count. At time 10 with sleepers at 8, 15 and 20, the answer is 15.
    auto pending = [&] { return std::any_of(sleepers_.begin(), sleepers_.end(), [&](auto t) { return t > now_; }); };
    if (!cv_.wait_for(lock, timeout, pending)) return std::nullopt;
    platform::steady_time first = platform::steady_time::max();
    for (auto t : sleepers_)
        if (t > now_) first = std::min(first, t);
    return first;
}

void ManualClock::set(platform::steady_time when) {
    {
        std::lock_guard lock(m_);
        // Time does not move backwards; an earlier value leaves the clock as it is.
        if (when > now_) now_ = when;
    }
    cv_.notify_all();
}

void ManualClock::advance(std::chrono::nanoseconds d) {
    {
        std::lock_guard lock(m_);
        now_ += d;
    }
    cv_.notify_all();
}

bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // Checked before the deadline, so the condition is tried at least once even with a zero
        // timeout.
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

TempDir::TempDir() : TempDir(std::filesystem::temp_directory_path()) {}

TempDir TempDir::in_memory() {
    const std::filesystem::path shm = "/dev/shm";
    if (::access(shm.c_str(), W_OK | X_OK) == 0) return TempDir(shm);
    return TempDir();
}

TempDir::TempDir(const std::filesystem::path& parent) {
    std::string pattern = (parent / "morva-test-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so pattern holds the real folder name
    // afterwards.
    if (!::mkdtemp(pattern.data())) {
        std::fprintf(stderr, "test kit: cannot make a temporary folder\n");
        std::abort();
    }
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    // The error_code overload reports failures without throwing, which a destructor must not do.
    std::filesystem::remove_all(path_, ignored);
}

ScopedEnv::ScopedEnv(const char* name, const char* value) : name_(name) {
    // Copied before the change, since setenv or unsetenv may invalidate the pointer getenv
    // returned. When the variable was not set, old_ stays empty and the destructor removes it
    // again.
    if (const char* old = std::getenv(name)) old_ = old;
    if (value)
        ::setenv(name, value, 1);
    else
        ::unsetenv(name);
}

ScopedEnv::~ScopedEnv() {
    if (old_)
        ::setenv(name_.c_str(), old_->c_str(), 1);
    else
        ::unsetenv(name_.c_str());
}

// A file that cannot be opened reads as an empty string.
std::string read_file(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_file(const std::filesystem::path& p, const std::string& text) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << text;
}

}  // namespace kit
