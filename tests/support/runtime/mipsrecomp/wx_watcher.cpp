/*
 * Polls this process's memory map from a background thread and fails the program if a mapping was
 * ever seen both writable and executable. The watcher registers itself as a GoogleTest environment
 * during static initialisation, starts its thread before the first test and joins it after the
 * last. The thread and the query functions share the text found and the count of passes under one
 * mutex.
 */
#include "wx_watcher.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cinttypes>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

namespace wxwatch {
namespace {

// Calls `line` with each line of /proc/self/maps.
template <typename F>
void each_mapping(F&& line) {
    std::FILE* f = std::fopen("/proc/self/maps", "r");
    // Without the file there are no callbacks, so mapping_count gives 0 and permissions_at gives
    // "".
    if (f == nullptr) return;
    char buf[512];
    while (std::fgets(buf, sizeof buf, f) != nullptr) line(buf);
    std::fclose(f);
}

class Watcher : public ::testing::Environment {
public:
    void SetUp() override {
        thread_ = std::thread([this] {
            while (!stop_.load()) {
                each_mapping([this](const char* line) {
                    char perms[5] = {};
                    // The starred address fields are not counted, so a parsed line returns 1. In
                    // "rwxp", index 1 is the write flag and index 2 the execute flag.
                    if (std::sscanf(line, "%*[0-9a-f]-%*[0-9a-f] %4s", perms) == 1 && perms[1] == 'w' &&
                        perms[2] == 'x') {
                        std::lock_guard lock(m_);
                        seen_ += line;
                    }
                });
                {
                    // Counted only after the whole file has been read, so reads_ means finished
                    // passes.
                    std::lock_guard lock(m_);
                    reads_++;
                }
                cv_.notify_all();
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        });
    }
    void TearDown() override {
        // One more whole read after the last test, so that even a program whose tests end
        // before the thread first gets to run is checked.
        wait(1);
        stop_ = true;
        // Joined before the checks, so a pass still under way adds its findings first.
        thread_.join();
        EXPECT_EQ(seen(), "") << "mappings both writable and executable";
        EXPECT_GT(read_count(), 0u);
    }
    std::string seen() {
        std::lock_guard lock(m_);
        return seen_;
    }
    std::size_t read_count() {
        std::lock_guard lock(m_);
        return reads_;
    }
    void wait(std::size_t more) {
        std::unique_lock lock(m_);
        // With 7 passes done and more = 2 the target is 9. Pass 8 may already be under way at the
        // call; pass 9 is sure to start after it. The wait gives up silently after 30 s.
        const std::size_t target = reads_ + more;
        cv_.wait_for(lock, std::chrono::seconds(30), [&] { return reads_ >= target || stop_.load(); });
    }

private:
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::mutex m_;
    std::condition_variable cv_;
    std::string seen_;
    std::size_t reads_ = 0;
};

// GoogleTest owns the environment and deletes it; this pointer only borrows it.
Watcher* const g_watcher = static_cast<Watcher*>(::testing::AddGlobalTestEnvironment(new Watcher));

}  // namespace

std::string writable_executable_seen() { return g_watcher->seen(); }
std::size_t reads() { return g_watcher->read_count(); }
void wait_for_reads(std::size_t more) { g_watcher->wait(more); }

std::size_t mapping_count() {
    std::size_t count = 0;
    each_mapping([&](const char*) { count++; });
    return count;
}

std::string permissions_at(const void* address) {
    const auto a = reinterpret_cast<uintptr_t>(address);
    std::string found;
    each_mapping([&](const char* line) {
        uintptr_t lo = 0, hi = 0;
        char perms[5] = {};
        // The end address is exclusive: 0x1000-0x2000 holds 0x1fff but not 0x2000.
        if (std::sscanf(line, "%" SCNxPTR "-%" SCNxPTR " %4s", &lo, &hi, perms) == 3 && a >= lo && a < hi) found = perms;
    });
    return found;
}

}  // namespace wxwatch
