#pragma once
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// A child process started from a full program path with an argument array. The program is
// never looked up through PATH and no shell takes part, so an argument always reaches the
// child as one argument, whatever characters it holds. Standard input reads the null device.
class ChildProcess {
public:
    ChildProcess() = default;
    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&& other) noexcept;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    // A child still running is killed and reaped: none outlives its owner.
    ~ChildProcess();

    // Starts argv[0] (a full path) with `argv`. Standard output and standard error go to
    // `output` (created or truncated; the null device when it can't be created); with an
    // empty `output` the child shares the parent's. Returns nothing when the child could not
    // be started, with the system's error code in `error` when given.
    static std::optional<ChildProcess> start(const std::vector<std::string>& argv,
                                             const std::filesystem::path& output, int* error = nullptr);

    bool running() const { return pid_ > 0; }
    int pid() const { return pid_; }
    // Waits up to `timeout` for the child to end. Its exit code once it has ended (128 plus
    // the signal number when a signal ended it), nothing while it still runs.
    std::optional<int> wait_for(std::chrono::milliseconds timeout);
    // Ends the child at once (SIGKILL); wait_for then collects it.
    void kill();

private:
    int pid_ = -1;
    int pidfd_ = -1;
    std::optional<int> exit_code_;
    void reset();
};

// Replaces the running program by `program` with `argv` (argv[0] first), keeping the process,
// its environment and current folder. Returns only on failure, with the system's error code.
int replace_process(const std::filesystem::path& program, const std::vector<std::string>& argv);

} // namespace platform
