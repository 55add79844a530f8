#pragma once
// Zip archives built by hand for tests: any method, crafted sizes, offsets, signatures and
// flags, zip64 fields.
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace kit {

using Bytes = std::vector<uint8_t>;

// One entry of a hand-built archive.
struct ZipBuildEntry {
    std::string name;
    uint16_t method = 0;  // 0 stored, 8 raw deflate, 93 Zstandard; others store the content
    Bytes content;        // uncompressed
    std::optional<Bytes> compressed{};       // given instead of compressing `content`
    std::optional<uint64_t> declaredSize{};  // uncompressed size written in the headers
    std::optional<uint64_t> centralOffset{};  // local header offset written in the directory
    bool zip64 = false;                      // sizes and offset through the zip64 extra field
    uint32_t localSignature = 0x04034B50;
    uint16_t flags = 0;  // general-purpose bits in both headers (bit 0: encrypted)
    std::optional<uint32_t> declaredCrc{};  // CRC-32 written in the headers
};

struct ZipBuildOptions {
    bool zip64End = false;  // zip64 end record and locator
};

Bytes buildZip(const std::vector<ZipBuildEntry>& entries, ZipBuildOptions options = {});
Bytes deflateRaw(const Bytes& content);
Bytes compressZstd(const Bytes& content);

// One random change to bytes, aimed mostly at their last 160 (where an archive keeps its
// directory and end records): a bit flipped, a byte set, a field set to an interesting
// value, the bytes cut short, or a copy of some of them spliced in elsewhere.
void mutate_bytes(Bytes& archive, std::mt19937& random);

}  // namespace kit
