#pragma once
// A thread that reads this process's memory mappings (/proc/self/maps) over and over for as long
// as the test program runs, and keeps every mapping it saw both writable and executable.
// Started before the first test; at the end the program fails if it saw any.
#include <cstddef>
#include <string>

namespace wxwatch {

// The writable-and-executable mappings seen so far, one line each ("" when none).
std::string writable_executable_seen();
// How many times the mappings have been read.
std::size_t reads();
// Waits until the watcher has read the mappings `more` more times (it keeps reading while a
// test makes and seals code, so that a short-lived state is caught).
void wait_for_reads(std::size_t more);
// The number of mappings of this process now.
std::size_t mapping_count();
// The permissions ("r-xp", ...) of the mapping holding `address`, "" when none does.
std::string permissions_at(const void* address);

}  // namespace wxwatch
