/*
 * Converts JSON values to unsigned integers by way of range checks and signed intermediates,
 * because casting a negative or too large double straight to an unsigned type is undefined.
 * unsignedOr adds the lookup by key and a fallback.
 */
#include "texture_packs/json_numbers.h"

#include <cmath>

namespace Prism::json_numbers {

uint32_t toUnsigned(const nlohmann::json& value) {
    if (value.is_number_float()) {
        double number = std::trunc(value.get<double>());
        // Written as a negated range so that NaN, for which both comparisons are false, also gives
        // 0.
        if (!(number > -9.2e18 && number < 9.2e18)) {
            return 0;
        }
        // -1.5 is cut to -1 and wraps to 4294967295.
        return static_cast<uint32_t>(static_cast<int64_t>(number));
    }
    // is_number_integer() is true for unsigned numbers too, hence the second test.
    if (value.is_number_integer() && !value.is_number_unsigned()) {
        return static_cast<uint32_t>(value.get<int64_t>());
    }
    if (value.is_number_unsigned()) {
        return static_cast<uint32_t>(value.get<uint64_t>());
    }
    return value.get<uint32_t>();  // booleans; anything else raises
}

uint64_t toUnsigned64(const nlohmann::json& value) {
    if (value.is_number_float()) {
        const double number = std::trunc(value.get<double>());
        // The upper bound is 2^64, the first double that no longer fits. NaN fails both range
        // tests and ends at 0.
        if (number >= 0.0 && number < 18446744073709551616.0) return static_cast<uint64_t>(number);
        if (number < 0.0 && number >= -9223372036854775808.0) return static_cast<uint64_t>(static_cast<int64_t>(number));
        return 0;
    }
    if (value.is_number_integer() && !value.is_number_unsigned()) return static_cast<uint64_t>(value.get<int64_t>());
    if (value.is_boolean()) return value.get<bool>() ? 1u : 0u;
    return value.get<uint64_t>();  // unsigned numbers; anything else raises
}

uint32_t unsignedOr(const nlohmann::json& object, const char* key, uint32_t missing) {
    if (!object.is_object()) {
        return object.value(key, missing);  // raises for a non-object
    }
    auto found = object.find(key);
    return found == object.end() ? missing : toUnsigned(*found);
}

}  // namespace Prism::json_numbers
