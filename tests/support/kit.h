#pragma once
// The test kit. What it offers:
//   RdramTest       fixture on the real console-memory reservation, reset between tests
//   read/write      typed access at console addresses (u8 .. u64, floats, strings)
//   alloc           bump allocator for fixture records, returns console addresses
//   call            calls a game function by the console calling convention
//   Doubles         puts a test double in the place of a game function for one test
//   vtable          builds a virtual table of console function addresses
//   run_forked      runs a fatal path in a child and captures its streams and exit code,
//                   with a deadline where a hang must fail the test
//   run_on_small_tmpfs  runs a child on a small tmpfs of its own that fills up
//   ManualClock     an injectable clock stepped by hand
//   wait_until      polls a condition that another thread or process makes true, with a
//                   generous deadline
//   plant_printf_tables  the console's formatted-output tables, for the game's sprintf
// null_renderer.h: a renderer context that draws nothing, for runtime start-ups.
//   TempDir         a scratch folder removed with its contents at the end
//   ScopedEnv       an environment variable set or unset for one test
//   GameCrash       what the game's own crash check throws under test (RdramTest installs it)
// console.h: console threads whose entries run host callables, queue calls, game threads.
// recorder.h: recording doubles at console addresses, the game's whole function table.
// stack_overflow.h: overflow_stack, recursion until the calling thread's stack runs out.
// fuzz.h: a fuzz run's seed and number of cases, stated in the output; names each case.
// zip_builder.h: zip archives built by hand (crafted sizes, offsets, flags, CRCs, zip64) and
//   a byte mutator for fuzzing them (morva_zip_testkit).
// mod_builder.h: small mods (a mod.json of raw members and files) as folders or .nrm archives
//   (morva_zip_testkit).
// bps_writer.h: BPS patches from actions, with their CRC footer, or crafted (morva_zip_testkit).
// start/start_game.h: the generated test game start_runtime boots, with its fixture
//   (morva_start_testkit).
// sanitizer_reports.cpp: in the sanitizer build, keeps reports visible where a test captures
//   standard error.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/clock.h"
#include "recomp/context.h"
#include "recomp/memory.h"
#include "recomp/mod_patches.h"
#include "recomp/sections.h"

namespace kit {

// Where fixture records and the console stack live: far above anything the game uses.
inline constexpr uint32_t fixture_base = 0x90000000u;
inline constexpr uint32_t fixture_end = 0x9F000000u;
inline constexpr uint32_t stack_top = 0x9FFFFF00u;

// Console memory for this test process (reserved on first use).
uint8_t* rdram();

// Typed access at console addresses.
inline uint8_t r8(uint32_t a) { return recomp::mem_u8(rdram(), a); }
inline uint16_t r16(uint32_t a) { return recomp::mem_u16(rdram(), a); }
inline uint32_t r32(uint32_t a) { return recomp::mem_u32(rdram(), a); }
inline int8_t rs8(uint32_t a) { return recomp::mem_s8(rdram(), a); }
inline int16_t rs16(uint32_t a) { return recomp::mem_s16(rdram(), a); }
inline int32_t rs32(uint32_t a) { return recomp::mem_s32(rdram(), a); }
inline uint64_t r64(uint32_t a) { return recomp::load_u64(rdram(), a); }
inline float rf32(uint32_t a) { return recomp::load_f32(rdram(), a); }
inline double rf64(uint32_t a) { return recomp::load_f64(rdram(), a); }
inline void w8(uint32_t a, uint8_t v) { recomp::mem_u8(rdram(), a) = v; }
inline void w16(uint32_t a, uint16_t v) { recomp::mem_u16(rdram(), a) = v; }
inline void w32(uint32_t a, uint32_t v) { recomp::mem_u32(rdram(), a) = v; }
inline void w64(uint32_t a, uint64_t v) { recomp::store_u64(rdram(), a, v); }
inline void wf32(uint32_t a, float v) { recomp::store_f32(rdram(), a, v); }
inline void wf64(uint32_t a, double v) { recomp::store_f64(rdram(), a, v); }
// Bytes in console order.
void write_bytes(uint32_t a, const void* data, std::size_t size);
std::vector<uint8_t> read_bytes(uint32_t a, std::size_t size);
// A NUL-terminated string (the terminator is written).
void write_string(uint32_t a, const std::string& s);
std::string read_string(uint32_t a, std::size_t max = 4096);

// Bump allocation of fixture records (zeroed), `align` a power of two.
uint32_t alloc(uint32_t size, uint32_t align = 8);
// Allocates and fills a string; returns its address.
uint32_t alloc_string(const std::string& s);
// Allocates a table of words; returns its address.
uint32_t alloc_words(std::initializer_list<uint32_t> words);

// A virtual table: consecutive console function addresses (with `header_words` zero words
// before them, as the game's tables have). Returns the address of the first entry.
uint32_t vtable(std::initializer_list<uint32_t> functions, uint32_t header_words = 0);

// Result of a call: the registers the convention returns in.
struct CallResult {
    uint64_t v0 = 0;
    uint64_t v1 = 0;
    float f0 = 0;
    double d0 = 0;
    int32_t s32() const { return static_cast<int32_t>(v0); }
    uint32_t u32() const { return static_cast<uint32_t>(v0); }
};

// One argument of a call. Integers and pointers (console addresses) take one 4-byte slot;
// int64/uint64 and double take an aligned pair; floats take a slot and go in f12/f14 when
// every earlier argument was floating.
struct Arg {
    enum Kind { word, dword, single, dbl } kind;
    uint64_t bits;
    template <typename T>
    Arg(T v) {  // NOLINT: implicit by design
        if constexpr (std::is_same_v<T, float>) {
            kind = single;
            uint32_t b;
            std::memcpy(&b, &v, 4);
            bits = b;
        } else if constexpr (std::is_same_v<T, double>) {
            kind = dbl;
            std::memcpy(&bits, &v, 8);
        } else if constexpr (std::is_integral_v<T> && sizeof(T) == 8) {
            kind = dword;
            bits = static_cast<uint64_t>(v);
        } else {
            static_assert(std::is_integral_v<T> || std::is_enum_v<T>, "argument must be an integer or float");
            kind = word;
            bits = static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(v)));
        }
    }
};

// The context the calling host thread's last call ran with (for tests that look at more
// registers).
recomp_context& last_context();

// Calls a game function (or the function mapped at a console address) with the console
// calling convention, on the kit's console stack (a stretch of it per host thread).
CallResult call_with(GameFunction f, std::initializer_list<Arg> args);
template <typename... A>
CallResult call(GameFunction f, A... args) {
    return call_with(f, {Arg(args)...});
}
template <typename... A>
CallResult call(uint32_t address, A... args) {
    return call_with(recomp::get_function(address), {Arg(args)...});
}

// Argument i (0-based, by slot) of the call a double is handling: a0..a3 then the stack.
uint32_t arg_u32(recomp_context* ctx, int i);

// Doubles: put a native function in the place of a game function for the life of the
// object. The original's first bytes are patched to jump to the double (so direct calls
// arrive there), and the console address maps to the double (so get_function does too).
// Everything is put back when the object goes away. The patch makes the function's page
// writable and not executable for a moment: place doubles before the test starts console
// threads (and drop them after those threads end), never while game code may run.
class Doubles {
public:
    Doubles() = default;
    Doubles(const Doubles&) = delete;
    Doubles& operator=(const Doubles&) = delete;
    ~Doubles();
    // Redirects the native function `original` to `replacement`.
    void replace(GameFunction original, GameFunction replacement);
    // Maps a console address to `replacement` (and patches what it mapped to, if anything).
    void at(uint32_t address, GameFunction replacement);
    void restore();

private:
    struct Patch {
        GameFunction original;
        std::array<uint8_t, 16> bytes;
    };
    struct Mapping {
        uint32_t address;
        GameFunction previous;
    };
    std::vector<Patch> patches_;
    std::vector<Mapping> mappings_;
};

// Under test the game's own stop (Crash::ManualCrash) throws this instead of ending the
// process; `caller` is the return address register it was called with.
struct GameCrash {
    uint32_t caller;
};
// Installs the throwing crash check (RdramTest does this before every test).
void install_throwing_crash_check();
// Runs `body`; gives the caller the crash check named when the game stopped, or nothing.
std::optional<uint32_t> crashed(const std::function<void()>& body);

// Fixture: console memory zeroed, the fixture allocator reset and the throwing crash check
// installed before every test.
class RdramTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    uint8_t* rdram_ = nullptr;
    Doubles doubles_;
};

// Runs `body` in a forked child with its standard output and error captured: for fatal
// exits, whose exact text and exit code are checked (gtest's death tests only see stderr).
struct ChildResult {
    int exit_code = -1;  // -1 when the child ended by a signal
    int signal = 0;
    std::string out;
    std::string err;
    bool timed_out = false;  // killed at the deadline
};
ChildResult run_forked(const std::function<void()>& body);
// The same with a deadline, for what must never wait: a child still running after `limit` is
// killed and `timed_out` set, so that a hang fails the test instead of hanging it.
ChildResult run_forked(const std::function<void()>& body, std::chrono::milliseconds limit);
// Runs `body` as run_forked does (with `limit`), in a mount namespace of the child's own with
// a fresh tmpfs of `bytes` on `folder`: a real file system that fills up, seen by no one else
// and gone with the child. A system that lets no test mount one ends the child with
// `cannot_mount` (the reason in `err`) before `body` runs.
inline constexpr int cannot_mount = 77;
ChildResult run_on_small_tmpfs(const std::filesystem::path& folder, uint64_t bytes, const std::function<void()>& body,
                               std::chrono::milliseconds limit = std::chrono::seconds(60));

// Resets console memory and the allocator (what RdramTest does before each test).
void reset();

// Plants the tables of the console's formatted output where the game's data keeps them (flag
// and qualifier characters, runs of spaces and zeros, both digit sets, powers of ten, "NaN"
// and "Inf"), for tests that run the game's sprintf.
void plant_printf_tables();

// A clock that moves only when told to. sleep_until blocks until advance() passes the time.
class ManualClock final : public platform::Clock {
public:
    platform::steady_time now() override;
    void sleep_until(platform::steady_time when) override;
    void advance(std::chrono::nanoseconds d);
    // Waits until some thread sleeps on this clock; gives the time it sleeps until, or
    // nothing after `timeout` of real time.
    std::optional<platform::steady_time> next_wakeup(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Moves the clock to `when` (never backwards).
    void set(platform::steady_time when);
private:
    std::mutex m_;
    std::condition_variable cv_;
    platform::steady_time now_{};
    std::vector<platform::steady_time> sleepers_;
};

// Polls `done` every few milliseconds until it holds or `timeout` passes: for what another
// thread or process makes true, late on a busy machine. Whether it held.
bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(30));

class ScopedClock {
public:
    explicit ScopedClock(platform::Clock& c) { platform::set_clock(&c); }
    ~ScopedClock() { platform::set_clock(nullptr); }
};

// A fresh folder under the system's temporary folder; removed with everything in it when
// the object goes away.
class TempDir {
public:
    TempDir();
    // A folder in memory (/dev/shm) when the system has one: for tests that sync files
    // hundreds of times, where a disk would take seconds.
    static TempDir in_memory();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::filesystem::path& p) const { return path_ / p; }
private:
    explicit TempDir(const std::filesystem::path& parent);
    std::filesystem::path path_;
};

// Sets an environment variable (nullptr: unsets it) and puts the old value back at the end.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;
private:
    std::string name_;
    std::optional<std::string> old_;
};

// Whole-file helpers for fixtures.
std::string read_file(const std::filesystem::path& p);
void write_file(const std::filesystem::path& p, const std::string& text);

}  // namespace kit
