// Checks of what a download brings: the update list's signature and every file's digest.
#include <fstream>
#include <mutex>

#include <sodium.h>

#include "internal.h"

#ifndef MORVA_UPDATE_PUBLIC_KEY
#define MORVA_UPDATE_PUBLIC_KEY ""
#endif
#ifndef MORVA_DOWNLOAD_BASE
#define MORVA_DOWNLOAD_BASE ""
#endif

namespace updater {

namespace {
bool sodium_ready() {
    // sodium_init returns 0 the first time, 1 if already set up and -1 on failure. The static
    // keeps that one answer for the whole run, a failure included.
    static const bool ok = sodium_init() >= 0;
    return ok;
}

int base64_value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
} // namespace

// Standard alphabet; every other character (padding, line breaks, blanks) is passed over.
std::vector<uint8_t> decode_base64(const std::string& text) {
    std::vector<uint8_t> out;
    uint32_t bits = 0;
    int count = 0;
    for (char c : text) {
        int v = base64_value(c);
        if (v < 0) continue;
        // Each character adds six bits, and a byte leaves as soon as eight are there. For "TWFu",
        // T (19) and W (22) make 1238 with count 12: 1238 >> 4 gives 77, 'M', and the low four
        // bits, 6, wait for F. Bits left at the end are dropped.
        bits = (bits << 6) | static_cast<uint32_t>(v);
        count += 6;
        if (count >= 8) {
            count -= 8;
            out.push_back(static_cast<uint8_t>(bits >> count));
            bits &= (1u << count) - 1;
        }
    }
    return out;
}

// Takes exactly 64 hex digits. A bad digit may leave key partly filled, so it must not be used
// after false.
bool decode_key(const std::string& hex, uint8_t key[32]) {
    if (hex.size() != 64) return false;
    for (std::size_t i = 0; i < 32; ++i) {
        int hi = hex_value(hex[2 * i]), lo = hex_value(hex[2 * i + 1]);
        if (hi < 0 || lo < 0) return false;
        key[i] = static_cast<uint8_t>(hi << 4 | lo);
    }
    return true;
}

std::string update_key_text() {
    std::string url = env_text("MORVA_UPDATE_URL"), key = env_text("MORVA_UPDATE_KEY");
    // The key from the environment counts only together with a URL from there; a URL alone leaves
    // the built-in key in force.
    if (!url.empty() && !key.empty()) return key;
    return MORVA_UPDATE_PUBLIC_KEY;
}

std::string download_base() {
    std::string url = env_text("MORVA_UPDATE_URL");
    return url.empty() ? std::string(MORVA_DOWNLOAD_BASE) : url + "/";
}

bool signature_valid(const std::string& list, const std::string& signature_text, const std::string& key_text) {
    uint8_t key[32];
    if (!decode_key(key_text, key)) return false;
    std::vector<uint8_t> signature = decode_base64(signature_text);
    // The verify call takes no signature length and reads crypto_sign_BYTES bytes, so the size has
    // to be checked first.
    if (signature.size() != crypto_sign_BYTES || !sodium_ready()) return false;
    return crypto_sign_verify_detached(signature.data(), reinterpret_cast<const unsigned char*>(list.data()),
                                       list.size(), key) == 0;
}

// Gives 64 lower-case hex digits, or an empty string when the file can't be opened, sodium isn't
// ready or a stop was requested.
std::string file_blake2b(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in || !sodium_ready()) return {};
    crypto_generichash_state state;
    crypto_generichash_init(&state, nullptr, 0, 32);
    std::vector<char> buffer(1 << 20);
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        // The last read usually falls short and ends the stream, yet still delivers bytes: in a
        // file of 1.5 MiB the second read brings 524288. Hashing by gcount before the loop tests
        // the stream again keeps that tail.
        std::streamsize got = in.gcount();
        if (got > 0) crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(buffer.data()),
                                               static_cast<unsigned long long>(got));
        if (stop_requested().load()) return {};
    }
    unsigned char digest[32];
    crypto_generichash_final(&state, digest, sizeof digest);
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char b : digest) {
        hex += digits[b >> 4];
        hex += digits[b & 15];
    }
    return hex;
}

} // namespace updater
