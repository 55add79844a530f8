#include "recomp/bps.h"

#include <cstring>

#include "recomp/games.h"

namespace recomp::mods {
namespace {

// No number a valid patch holds comes near this; larger ones are malformed, which also keeps
// every sum below from overflowing.
constexpr uint64_t max_bps_number = uint64_t{1} << 48;
constexpr std::size_t footer_size = 12;

class PatchReader {
public:
    explicit PatchReader(std::span<const uint8_t> patch) : patch_(patch) {}

    // A BPS number: seven bits a byte, low first, the last byte marked by bit 7; each
    // continuation adds the next shift so that every value has one encoding.
    bool number(uint64_t& out) {
        uint64_t value = 0, shift = 1;
        for (;;) {
            if (pos_ >= patch_.size()) return false;
            const uint8_t b = patch_[pos_++];
            value += (b & 0x7F) * shift;
            if (value > max_bps_number) return false;
            if (b & 0x80) break;
            shift <<= 7;
            value += shift;
            if (value > max_bps_number) return false;
        }
        out = value;
        return true;
    }
    // A signed offset: bit 0 the sign, the rest the magnitude.
    bool offset(int64_t& out) {
        uint64_t n = 0;
        if (!number(n)) return false;
        const auto magnitude = static_cast<int64_t>(n >> 1);
        out = (n & 1) ? -magnitude : magnitude;
        return true;
    }
    bool skip(uint64_t count) {
        if (count > patch_.size() - pos_) return false;
        pos_ += static_cast<std::size_t>(count);
        return true;
    }
    const uint8_t* here() const { return patch_.data() + pos_; }
    std::size_t position() const { return pos_; }

private:
    std::span<const uint8_t> patch_;
    std::size_t pos_ = 0;
};

// Moves a cursor by a signed offset; false when it would go below 0.
bool move_cursor(uint64_t& cursor, int64_t offset) {
    if (offset < 0 && static_cast<uint64_t>(-offset) > cursor) return false;
    cursor += static_cast<uint64_t>(offset);
    return true;
}

}  // namespace

BpsResult apply_bps_patch(std::span<const uint8_t> source, std::span<const uint8_t> patch,
                          std::vector<uint8_t>& target) {
    if (patch.size() < 4 || std::memcmp(patch.data(), "BPS1", 4) != 0) return BpsResult::Malformed;
    PatchReader in(patch);
    in.skip(4);
    uint64_t source_size = 0, target_size = 0, metadata_size = 0;
    if (!in.number(source_size) || !in.number(target_size) || !in.number(metadata_size) || !in.skip(metadata_size))
        return BpsResult::Malformed;
    if (source_size != source.size()) return BpsResult::SourceSize;
    if (target_size > max_image_size) return BpsResult::Malformed;
    if (patch.size() < footer_size) return BpsResult::Malformed;
    const std::size_t actions_end = patch.size() - footer_size;

    std::vector<uint8_t> out;
    out.reserve(static_cast<std::size_t>(target_size));
    uint64_t source_cursor = 0, target_cursor = 0;
    while (in.position() < actions_end) {
        uint64_t n = 0;
        if (!in.number(n)) return BpsResult::Malformed;
        const uint64_t length = (n >> 2) + 1;
        // Every action appends `length` bytes: never past the size the patch declared.
        if (length > target_size - out.size()) return BpsResult::Malformed;
        switch (n & 3) {
            case 0: {  // source read: the source's bytes at the output's own position
                if (out.size() + length > source.size()) return BpsResult::Malformed;
                const uint8_t* from = source.data() + out.size();
                out.insert(out.end(), from, from + length);
                break;
            }
            case 1: {  // target read: bytes from the patch
                const uint8_t* from = in.here();
                if (!in.skip(length)) return BpsResult::Malformed;
                out.insert(out.end(), from, from + length);
                break;
            }
            case 2: {  // source copy
                int64_t offset = 0;
                if (!in.offset(offset) || !move_cursor(source_cursor, offset)) return BpsResult::Malformed;
                if (source_cursor > source.size() || length > source.size() - source_cursor)
                    return BpsResult::Malformed;
                const uint8_t* from = source.data() + source_cursor;
                out.insert(out.end(), from, from + length);
                source_cursor += length;
                break;
            }
            default: {  // target copy: from the output itself, a run may repeat what it wrote
                int64_t offset = 0;
                if (!in.offset(offset) || !move_cursor(target_cursor, offset)) return BpsResult::Malformed;
                if (target_cursor >= out.size()) return BpsResult::Malformed;
                // Byte by byte in effect: copied in runs no longer than the distance between
                // the cursor and the end, so every byte read was written before.
                uint64_t left = length;
                uint64_t cursor = target_cursor;
                while (left != 0) {
                    const std::size_t chunk = static_cast<std::size_t>(std::min<uint64_t>(left, out.size() - cursor));
                    const std::size_t end = out.size();
                    out.resize(end + chunk);
                    std::memcpy(out.data() + end, out.data() + cursor, chunk);
                    cursor += chunk;
                    left -= chunk;
                }
                target_cursor += length;
                break;
            }
        }
    }
    if (in.position() != actions_end) return BpsResult::Malformed;
    target = std::move(out);
    return BpsResult::Patched;
}

}  // namespace recomp::mods
