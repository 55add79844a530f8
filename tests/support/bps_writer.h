#pragma once
// BPS patches (format version 1) for tests: the header, actions given one by one, and the
// footer with the three CRC-32 values (of the source, the target and the patch before them),
// or crafted bytes where a test needs a malformed patch.
#include <cstdint>
#include <span>
#include <string>

#include "zip_builder.h"

namespace kit {

// Appends a BPS number (seven bits a byte, low first, bit 7 on the last byte).
void put_bps_number(Bytes& out, uint64_t value);

class BpsWriter {
public:
    BpsWriter(uint64_t source_size, uint64_t target_size, const std::string& metadata = "");
    // Copies `length` bytes of the source at the output's own position.
    BpsWriter& source_read(uint64_t length);
    // Bytes carried in the patch.
    BpsWriter& target_read(const Bytes& bytes);
    // Moves the source cursor by `offset`, then copies `length` bytes from there.
    BpsWriter& source_copy(int64_t offset, uint64_t length);
    // Moves the target cursor by `offset`, then copies `length` bytes of the output from there.
    BpsWriter& target_copy(int64_t offset, uint64_t length);
    // Bytes as they are (a crafted number or action).
    BpsWriter& raw(const Bytes& bytes);
    // The patch with its footer: the CRC-32 of `source`, of `target` and of the patch so far.
    Bytes build(std::span<const uint8_t> source = {}, std::span<const uint8_t> target = {}) const;

private:
    void action(uint64_t length, unsigned command);
    void signed_number(int64_t value);
    Bytes bytes_;
};

}  // namespace kit
