/*
 * Builds a patch as one growing byte string: the constructor writes the header, each chained call
 * appends its action at once, and build() adds the footer. The order of calls is therefore the
 * order in the patch. Lengths and offsets are not checked against the declared sizes, which lets a
 * test write a patch that does not add up.
 */
#include "bps_writer.h"

#include <zlib.h>

namespace kit {

void put_bps_number(Bytes& out, uint64_t value) {
    for (;;) {
        const uint8_t low = value & 0x7F;
        value >>= 7;
        if (value == 0) {
            out.push_back(0x80 | low);
            return;
        }
        out.push_back(low);
        // Going on to another byte already implies at least one more, so that one is taken off and
        // each value has a single encoding: 128 becomes 0x00 0x80.
        value--;
    }
}

BpsWriter::BpsWriter(uint64_t source_size, uint64_t target_size, const std::string& metadata)
    : bytes_{'B', 'P', 'S', '1'} {
    put_bps_number(bytes_, source_size);
    put_bps_number(bytes_, target_size);
    put_bps_number(bytes_, metadata.size());
    bytes_.insert(bytes_.end(), metadata.begin(), metadata.end());
}

// The length is stored less one above the two command bits, so it must be at least 1. Five literal
// bytes give (4 << 2) | 1 = 17, written as 0x91.
void BpsWriter::action(uint64_t length, unsigned command) { put_bps_number(bytes_, ((length - 1) << 2) | command); }

void BpsWriter::signed_number(int64_t value) {
    // The sign goes in the lowest bit, below the magnitude: 3 is written as 6 and -3 as 7.
    const uint64_t magnitude = value < 0 ? static_cast<uint64_t>(-value) : static_cast<uint64_t>(value);
    put_bps_number(bytes_, (magnitude << 1) | (value < 0 ? 1 : 0));
}

BpsWriter& BpsWriter::source_read(uint64_t length) {
    action(length, 0);
    return *this;
}
BpsWriter& BpsWriter::target_read(const Bytes& bytes) {
    action(bytes.size(), 1);
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return *this;
}
BpsWriter& BpsWriter::source_copy(int64_t offset, uint64_t length) {
    action(length, 2);
    signed_number(offset);
    return *this;
}
BpsWriter& BpsWriter::target_copy(int64_t offset, uint64_t length) {
    action(length, 3);
    signed_number(offset);
    return *this;
}
BpsWriter& BpsWriter::raw(const Bytes& bytes) {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return *this;
}

Bytes BpsWriter::build(std::span<const uint8_t> source, std::span<const uint8_t> target) const {
    // Works on a copy, so the writer can take more actions and be built again.
    Bytes out = bytes_;
    const auto put32 = [&](uint32_t v) {
        for (int i = 0; i < 4; i++) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    put32(static_cast<uint32_t>(crc32(0, source.data(), static_cast<uInt>(source.size()))));
    put32(static_cast<uint32_t>(crc32(0, target.data(), static_cast<uInt>(target.size()))));
    // This sum covers the two before it, so it has to be taken after they are appended.
    put32(static_cast<uint32_t>(crc32(0, out.data(), static_cast<uInt>(out.size()))));
    return out;
}

}  // namespace kit
