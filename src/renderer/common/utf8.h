#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace Prism {

namespace win32 {

// Code of an invalid UTF-8 sequence (the value callers compare against).
inline constexpr uint32_t errorNoUnicodeTranslation = 1113;

// A UTF-8 text that cannot be converted.
class Utf8ConversionException : public std::runtime_error {
public:
    Utf8ConversionException(const std::string& message, uint32_t errorCode)
        : std::runtime_error(message), errorCode_(errorCode) {}
    uint32_t errorCode() const { return errorCode_; }

private:
    uint32_t errorCode_;
};

}  // namespace win32

// UTF-8 to the platform's wide characters (one wchar_t per code point here). Every byte is
// converted, an embedded zero included. Invalid sequences (stray continuation bytes,
// overlong forms, surrogates, values above U+10FFFF, cut-off sequences) raise
// win32::Utf8ConversionException; an input longer than INT_MAX bytes raises
// std::overflow_error.
std::wstring utf8ToWide(std::string_view utf8);

}  // namespace Prism
