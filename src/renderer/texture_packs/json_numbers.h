#pragma once
// Number reads shared by the JSON forms: any JSON number or a boolean, converted without
// undefined behaviour for fractional or out-of-range values.
#include <cstdint>

#include <nlohmann/json.hpp>

namespace Prism::json_numbers {

// Integers wrap to 32 bits, fractions are cut toward zero, booleans give 0 or 1; a value
// of another type raises the library's "type must be number" error.
uint32_t toUnsigned(const nlohmann::json& value);

// The same at 64 bits: integers as they are (negative ones wrap), fractions cut toward zero,
// a fraction outside the 64-bit range 0, booleans 0 or 1.
uint64_t toUnsigned64(const nlohmann::json& value);

// `key` of `object`, or `missing` when absent; a non-object raises the library's
// "cannot use value() with ..." error.
uint32_t unsignedOr(const nlohmann::json& object, const char* key, uint32_t missing);

}  // namespace Prism::json_numbers
