/*
 * Starts a program with the current environment and returns without waiting for it; the result is
 * 0 or the error number from posix_spawn.
 */
#include "platform/spawn.h"

#include <spawn.h>

extern char** environ;

namespace platform {

int start_process(const std::filesystem::path& program, const std::vector<std::string>& args) {
    std::vector<std::string> storage;
    storage.reserve(args.size() + 1);
    storage.push_back(program.string());
    for (const auto& a : args) storage.push_back(a);
    // Pointers are taken only after the last string is stored.
    std::vector<char*> argv;
    for (auto& s : storage) argv.push_back(s.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    return posix_spawn(&pid, storage[0].c_str(), nullptr, nullptr, argv.data(), environ);
}

}  // namespace platform
