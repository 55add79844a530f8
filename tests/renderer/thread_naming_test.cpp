// Renderer threads name themselves and lower their own priority; the system's view of both is
// read back per thread.
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include "common/thread_naming.h"
#include "common/utf8.h"

using namespace Prism;

namespace {

// Runs `body` on a new thread (with the process's default name and priority) and returns
// what `probe` reads on that thread afterwards.
template <typename T>
T onNewThread(const std::function<void()>& body, const std::function<T(pid_t)>& probe) {
  // The new thread writes this and the caller reads it only after join, so no lock is needed.
  T result{};
  std::thread thread([&] {
    body();
    // Must run before the thread ends, because the system drops a thread's name and scheduling
    // data once it is gone.
    result = probe(gettid());
  });
  thread.join();
  return result;
}

std::string comm(pid_t tid) {
  // Linux ends this file with a newline, which getline removes. If the file can't be opened, the
  // name stays empty.
  std::ifstream file("/proc/self/task/" + std::to_string(tid) + "/comm");
  std::string name;
  std::getline(file, name);
  return name;
}

// Linux keeps 15 bytes of a thread name plus a terminating zero, so the 19 characters of the
// second name are cut after "Wo".
TEST(ThreadNaming, AThreadReadsItsNameBackAsTheSystemKeepsIt) {
  const struct { const char* given; const char* kept; } cases[] = {
      {"Prism Present", "Prism Present"},
      {"Prism Stream Worker", "Prism Stream Wo"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(onNewThread<std::string>([&] { setCurrentThreadName(c.given); }, comm), c.kept) << c.given;
  }
}

TEST(ThreadNaming, AnInvalidNameThrowsBeforeAnythingIsSet) {
  const std::string name = onNewThread<std::string>(
      [] {
        // A valid name goes in first, so that the failed call has something to leave untouched.
        // The lone \xC3 opens a two-byte sequence that never finishes.
        setCurrentThreadName("Prism Before");
        EXPECT_THROW(setCurrentThreadName("Prism \xC3"), win32::Utf8ConversionException);
      },
      comm);
  EXPECT_EQ(name, "Prism Before");
}

// A larger nice value means a lower priority.
struct Scheduling {
  int policy;
  int nice;
};

Scheduling scheduling(pid_t tid) {
  errno = 0;
  // On Linux, PRIO_PROCESS with a thread id reads the nice value of that one thread.
  return {sched_getscheduler(tid), getpriority(PRIO_PROCESS, static_cast<id_t>(tid))};
}

TEST(ThreadPriority, PrioritiesKeepTheirOrderOnTheCallingThreadOnly) {
  const Scheduling before = scheduling(gettid());
  // Uses a new thread for each priority, so one setting can't affect the next.
  auto at = [](ThreadPriority p) { return onNewThread<Scheduling>([p] { setCurrentThreadPriority(p); }, scheduling); };
  const Scheduling idle = at(ThreadPriority::Idle), lowest = at(ThreadPriority::Lowest),
                   below = at(ThreadPriority::BelowNormal), normal = at(ThreadPriority::Normal),
                   above = at(ThreadPriority::AboveNormal), highest = at(ThreadPriority::Highest),
                   other = at(static_cast<ThreadPriority>(42));
  EXPECT_EQ(idle.policy, SCHED_IDLE);
  for (const Scheduling& s : {lowest, below, normal, above, highest, other}) EXPECT_EQ(s.policy, SCHED_OTHER);
  EXPECT_GT(lowest.nice, below.nice);
  EXPECT_GT(below.nice, before.nice);
  EXPECT_EQ(normal.nice, before.nice);
  EXPECT_EQ(other.nice, before.nice);
  // Raising needs a privilege; without it the thread keeps its priority.
  EXPECT_LE(above.nice, before.nice);
  EXPECT_LE(highest.nice, above.nice);
  // The calling thread was left alone.
  const Scheduling after = scheduling(gettid());
  EXPECT_EQ(after.policy, before.policy);
  EXPECT_EQ(after.nice, before.nice);
}

TEST(ThreadPriority, AnIdleThreadReturnsToNormalScheduling) {
  const Scheduling s = onNewThread<Scheduling>(
      [] {
        // Idle changes the policy itself, so BelowNormal has to restore SCHED_OTHER as well as set
        // a nice value.
        setCurrentThreadPriority(ThreadPriority::Idle);
        setCurrentThreadPriority(ThreadPriority::BelowNormal);
      },
      scheduling);
  EXPECT_EQ(s.policy, SCHED_OTHER);
  EXPECT_GT(s.nice, 0);
}

} // namespace
