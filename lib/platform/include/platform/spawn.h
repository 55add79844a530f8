#pragma once
#include <filesystem>
#include <string>
#include <vector>

namespace platform {

// Starts `program` with `args` (argv[1..]) as an argument array: nothing is quoted or
// interpreted by a shell. Returns 0 or the system's error number.
int start_process(const std::filesystem::path& program, const std::vector<std::string>& args);

}  // namespace platform
