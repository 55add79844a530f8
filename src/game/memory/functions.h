#pragma once
// Every game function's console address under its name: game::fn::<name>. Calls that go through
// the function table (abi::call_at) name their callee this way, and so does code that stores a
// function's address as data (a callback, a class's table of functions). Generated from every
// area's functions.inc.
#include <cstdint>

namespace game::fn {
#include "function_addresses.inc"
}  // namespace game::fn
