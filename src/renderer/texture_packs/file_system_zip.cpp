/*
 * Serves the files of one zip archive by name from an index built once in the constructor.
 * readDirectory fetches the central directory, the constructor puts its entries through name,
 * range, size and overlap checks, and what passes lands in State::index with a limit its bytes
 * must stay under. readFile then looks a name up, finds the data through the local header and
 * copies or decompresses it into the caller's buffer. The index does not change after
 * construction, which keeps the map iterators held by the begin and end handles valid.
 */
#include "texture_packs/file_system_zip.h"

#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

#include "texture_packs/path_safety.h"
#include "platform/zip.h"

namespace Prism {

namespace {

using ZipIndex = std::unordered_map<std::string, ZipEntry>;

constexpr uint64_t LocalHeaderSize = 30;
// Deflate cannot produce more than 1032 bytes per input byte (a 258-byte match in two
// bits); Zstandard not more than one 128 KiB block per four-byte RLE block.
constexpr uint64_t DeflateMaxRatio = 1032;
constexpr uint64_t ZstdMaxRatio = 32768;
constexpr uint64_t RatioSlack = 1024;

// A method outside these three answers false and leaves `compression` untouched; the constructor
// then skips the entry without a message.
bool compressionOf(uint16_t method, ZipCompression& compression) {
    switch (method) {
    case 0: compression = ZipCompression::Stored; return true;
    case 8: compression = ZipCompression::Deflate; return true;
    case 93: compression = ZipCompression::Zstd; return true;
    default: return false;
    }
}

// Whether `produced` is more than `ratio` bytes per input byte (plus a little slack).
bool beyondRatio(uint64_t produced, uint64_t input, uint64_t ratio) {
    // Same as produced > RatioSlack + ratio * input, but dividing avoids an overflow of the
    // product. With input 1 and ratio 1032 the limit is 2056: 2056 gives 1031 / 1032 = 0, which
    // passes, and 2057 gives 1032 / 1032 = 1, which is beyond.
    return produced > RatioSlack && (produced - RatioSlack - 1) / ratio >= input;
}

// Why an entry's declared sizes cannot be trusted, or null when they can.
const char* sizeProblem(const ZipEntry& entry) {
    if (entry.uncompressedSize > ZipMaxEntryBytes) {
        return "declared size too large";
    }
    switch (entry.compression) {
    case ZipCompression::Stored:
        // readFile reads uncompressedSize bytes for a stored entry, while the range checks use
        // compressedSize, so the two must agree.
        if (entry.compressedSize != entry.uncompressedSize) return "stored sizes differ";
        break;
    case ZipCompression::Deflate:
        if (entry.compressedSize > UINT_MAX) return "compressed size too large";
        if (beyondRatio(entry.uncompressedSize, entry.compressedSize, DeflateMaxRatio))
            return "declared size beyond what deflate can produce";
        break;
    case ZipCompression::Zstd:
        if (beyondRatio(entry.uncompressedSize, entry.compressedSize, ZstdMaxRatio))
            return "declared size beyond what Zstandard can produce";
        break;
    }
    return nullptr;
}

// Compressed bytes are read a piece at a time: memory stays small whatever the entry.
constexpr uint64_t ReadPiece = 256 << 10;

// Feeds the compressed bytes at `offset` to `step` a piece at a time; `step` (piece, size,
// last) answers whether to go on. False when a read fails or `step` stops.
template <typename Step>
bool readPieces(const ArchiveFile& file, uint64_t offset, uint64_t size, std::vector<uint8_t>& piece, Step&& step) {
    piece.resize(size_t(std::min(size, ReadPiece)));
    uint64_t done = 0;
    // The body runs at least once, so an empty source still reaches `step`, with count 0 and last
    // set. A 600 KiB source arrives as 256, 256 and 88 KiB.
    do {
        const uint64_t count = std::min(size - done, ReadPiece);
        if (!file.read(offset + done, piece.data(), count)) return false;
        done += count;
        if (!step(piece.data(), count, done == size)) return false;
    } while (done < size);
    return true;
}

// Succeeds only when the deflate stream reaches its own end and has produced exactly
// destinationSize bytes. On failure the destination may already hold part of the output.
bool inflateRaw(const ArchiveFile& file, uint64_t offset, uint64_t sourceSize, uint8_t* destination, uint64_t destinationSize) {
    uint8_t spare = 0;
    z_stream stream{};
    // Negative window bits select raw deflate: zip entries carry no zlib header or checksum.
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) {
        return false;
    }
    // zlib rejects a null output pointer even when there is no room to fill, so an empty entry
    // points at `spare`. avail_out stays 0, so nothing is written there.
    stream.next_out = destinationSize != 0 ? destination : &spare;
    // The cast loses nothing: sizeProblem has already held the size to ZipMaxEntryBytes, 256 MiB.
    stream.avail_out = static_cast<uInt>(destinationSize);
    bool ended = false;
    std::vector<uint8_t> piece;
    // The result is ignored on purpose: the step also answers false on reaching the stream's end,
    // so `ended` is what tells success from failure.
    readPieces(file, offset, sourceSize, piece, [&](uint8_t* bytes, uint64_t count, bool) {
        stream.next_in = bytes;
        stream.avail_in = static_cast<uInt>(count);
        while (stream.avail_in > 0) {
            const int result = inflate(&stream, Z_NO_FLUSH);
            if (result == Z_STREAM_END) {
                ended = true;   // what follows the stream's end is not looked at
                return false;
            }
            // No progress (output full, more to come: more than declared) or bad data.
            if (result != Z_OK) return false;
        }
        return true;
    });
    // Taken before inflateEnd, which releases the stream's state.
    const uint64_t produced = stream.total_out;
    inflateEnd(&stream);
    // Output shorter than declared would leave stale bytes in the caller's buffer.
    return ended && produced == destinationSize;
}

// The Zstandard counterpart of inflateRaw. The source may hold several frames in a row; the
// decoder starts the next one when input is left after a frame's end.
bool decompressZstd(const ArchiveFile& file, uint64_t offset, uint64_t sourceSize, uint8_t* destination,
                    uint64_t destinationSize) {
    ZSTD_DCtx* context = ZSTD_createDCtx();
    if (context == nullptr) {
        return false;
    }
    uint8_t spare = 0;
    ZSTD_outBuffer output{destinationSize != 0 ? destination : &spare, size_t(destinationSize), 0};
    // Starting at 1 makes a source with no bytes fail, since the loop below then never sets it.
    size_t remaining = 1;   // bytes the current frame still needs; 0 at a frame's end
    std::vector<uint8_t> piece;
    const bool read = readPieces(file, offset, sourceSize, piece, [&](uint8_t* bytes, uint64_t count, bool) {
        ZSTD_inBuffer input{bytes, size_t(count), 0};
        while (input.pos < input.size) {
            const size_t before = output.pos;
            const size_t consumed = input.pos;
            remaining = ZSTD_decompressStream(context, &output, &input);
            if (ZSTD_isError(remaining)) return false;
            // Input left with no output room and no progress: more output than declared.
            if (output.pos == output.size && input.pos == consumed && output.pos == before) return false;
        }
        return true;
    });
    ZSTD_freeDCtx(context);
    // A source cut off inside a frame leaves `remaining` above 0, and output shorter than declared
    // leaves output.pos below destinationSize; either one fails the read.
    return read && remaining == 0 && output.pos == destinationSize;
}

}  // namespace

// Walks the index in the hash map's order, which is unspecified. It holds plain map iterators, so
// it must not outlive the file system that made it.
class FileSystemZipIterator : public FileSystemIteratorImplementation {
public:
    FileSystemZipIterator(ZipIndex::const_iterator position, ZipIndex::const_iterator end)
        : position_(position), end_(end) {}

    // Must not be called at the end position, where there is no element to refer to.
    const std::string& currentPath() override { return position_->first; }
    void increment() override {
        if (position_ != end_) ++position_;
    }
    bool equals(const FileSystemIteratorImplementation& other) const override {
        // The cast is unchecked: `other` has to be a zip iterator too, and from the same index, as
        // iterators of different maps cannot be compared.
        return position_ == static_cast<const FileSystemZipIterator&>(other).position_;
    }

private:
    ZipIndex::const_iterator position_;
    ZipIndex::const_iterator end_;
};

// Lives on the heap behind state_, so the index keeps its address for the iterators that point
// into it.
struct FileSystemZip::State {
    ZipIndex index;
    // Can only be made once the index is filled, because a rehash during insertion invalidates map
    // iterators.
    FileSystemIterator endHandle;
    std::filesystem::path archivePath;
    ArchiveFile archiveFile;
    std::string rootPrefix;
    bool opened = false;
};

namespace {

// An entry that has passed its own checks and waits for the comparison with its neighbours. Its
// fields reach the index only if `refused` stays false.
struct Candidate {
    std::string name;
    ZipEntry entry;
    uint64_t minimumEnd = 0;  // local header + name + data, without the local extra field
    bool refused = false;
};

// Only writes the message; the caller has to drop the entry itself.
void refuse(const std::filesystem::path& archive, const std::string& name, const char* why) {
    fprintf(stderr, "Texture pack %s: entry %s refused: %s.\n", utf8FromPath(archive).c_str(),
            name.c_str(), why);
}

// Reads the end records and the central directory from the archive's last bytes: first the
// part where the end record can lie, then from where the records say the directory starts.
bool readDirectory(const std::filesystem::path& archive, const ArchiveFile& file, platform::ZipCentralDirectory& directory) {
    constexpr uint64_t Tail = 22 + 0xFFFF + 20;   // end record, longest comment, zip64 locator
    const uint64_t size = file.size();
    uint64_t base = size > Tail ? size - Tail : 0;
    std::vector<uint8_t> bytes;
    // Each pass reads from lower down: the zip64 end record, then the directory.
    for (int pass = 0; pass < 3; pass++) {
        // Tested before the resize, so a directory position taken from the archive cannot force a
        // larger allocation. The bound allows for a full-size directory plus the records behind
        // it.
        if (size - base > ZipMaxDirectoryBytes + Tail + 56) {
            fprintf(stderr, "Texture pack %s: central directory larger than %llu MiB.\n", utf8FromPath(archive).c_str(),
                    static_cast<unsigned long long>(ZipMaxDirectoryBytes >> 20));
            return false;
        }
        bytes.resize(size_t(size - base));
        if (!file.read(base, bytes.data(), bytes.size())) return false;
        uint64_t needFrom = base;
        if (platform::read_zip_central_directory(bytes.data(), base, size, directory, &needFrom)) return true;
        // Each further pass must start lower than the last. If the parser fails without asking for
        // earlier bytes, reading again would give the same answer.
        if (needFrom >= base) return false;
        base = needFrom;
    }
    return false;
}

}  // namespace

// Does not report failure itself: if the archive cannot be opened or its directory read, `opened`
// stays false and the index stays empty, so every lookup misses. An entry that fails a check is
// dropped alone, and the rest of the archive remains usable.
FileSystemZip::FileSystemZip(const std::filesystem::path& archivePath, const std::string& rootFolder)
    : state_(std::make_unique<State>()) {
    State& state = *state_;
    state.archivePath = archivePath;
    state.rootPrefix = rootFolder.empty() ? std::string() : rootFolder + "/";
    if (state.archiveFile.open(archivePath)) {
        platform::ZipCentralDirectory directory;
        state.opened = readDirectory(archivePath, state.archiveFile, directory);
        if (state.opened) {
            // Name → candidate; a later entry of the same name replaces an earlier one.
            std::vector<Candidate> candidates;
            std::unordered_map<std::string, size_t> byName;
            for (platform::ZipCentralEntry& central : directory.entries) {
                if (central.folder) {
                    continue;
                }
                std::string name = std::move(central.name);
                // Must come before the prefix and path checks, which know only '/': otherwise a
                // name such as a\..\b would count as one harmless segment.
                std::replace(name.begin(), name.end(), '\\', '/');
                // Index names are relative to the root folder. With rootFolder "pack",
                // "pack/a.dds" becomes "a.dds" and "other/b.dds" is skipped; the slash in the
                // prefix keeps "package/c.dds" out.
                if (!state.rootPrefix.empty()) {
                    if (name.size() < state.rootPrefix.size() ||
                        name.compare(0, state.rootPrefix.size(), state.rootPrefix) != 0) {
                        continue;
                    }
                    name.erase(0, state.rootPrefix.size());
                }
                Candidate candidate;
                if (!compressionOf(central.method, candidate.entry.compression)) {
                    continue;
                }
                if (!isSafeRelativePath(name)) {
                    refuse(archivePath, name, "path leaves the pack");
                    continue;
                }
                ZipEntry& entry = candidate.entry;
                entry.localHeaderOffset = central.local_header_offset;
                entry.compressedSize = central.compressed_size;
                entry.uncompressedSize = central.uncompressed_size;
                entry.crc32 = central.crc32;
                // The local name has the central name's length in a sound archive.
                uint64_t nameBytes = name.size() + state.rootPrefix.size();
                uint64_t room = directory.offset;
                // Each subtraction is made only after the comparison before it has shown that it
                // cannot wrap. With the directory at 1000, a header at 900 and a 10-byte name, 60
                // bytes are left for data, so a compressed size of 61 is refused.
                if (entry.localHeaderOffset > room ||
                    room - entry.localHeaderOffset < LocalHeaderSize + nameBytes ||
                    room - entry.localHeaderOffset - LocalHeaderSize - nameBytes <
                        entry.compressedSize) {
                    refuse(archivePath, name, "data lies past the end of the archive");
                    continue;
                }
                if (const char* problem = sizeProblem(entry)) {
                    refuse(archivePath, name, problem);
                    continue;
                }
                // Cannot overflow: the check above has shown that this sum is at most
                // directory.offset.
                candidate.minimumEnd =
                    entry.localHeaderOffset + LocalHeaderSize + nameBytes + entry.compressedSize;
                candidate.name = std::move(name);
                // Reached only after all the entry's own checks, so a refused duplicate does not
                // displace an earlier good one. The map stores positions rather than pointers
                // because `candidates` may move its elements as it grows.
                auto [it, inserted] = byName.try_emplace(candidate.name, candidates.size());
                if (inserted) {
                    candidates.push_back(std::move(candidate));
                } else {
                    candidates[it->second] = std::move(candidate);
                }
            }

            // Entries whose bytes overlap another's are refused: no two readable entries
            // share archive bytes, and none reaches into the central directory.
            std::vector<Candidate*> order;
            order.reserve(candidates.size());
            for (Candidate& candidate : candidates) {
                order.push_back(&candidate);
            }
            std::sort(order.begin(), order.end(), [](const Candidate* a, const Candidate* b) {
                return a->entry.localHeaderOffset < b->entry.localHeaderOffset;
            });
            for (size_t i = 0; i < order.size(); i++) {
                // After sorting, looking at the next header is enough: an entry that stays below
                // it also stays below the later ones. The last entry is bounded by the central
                // directory.
                uint64_t limit = i + 1 < order.size() ? order[i + 1]->entry.localHeaderOffset
                                                      : directory.offset;
                order[i]->entry.dataLimit = limit;
                // With headers at 0 and 120 and a first entry that needs 150 bytes, both are
                // refused, as nothing tells which one is genuine. Two entries with the same offset
                // fail in the same way. The last entry needs no test here, since its range was
                // already checked against the directory.
                if (order[i]->minimumEnd > limit && i + 1 < order.size()) {
                    order[i]->refused = true;
                    order[i + 1]->refused = true;
                }
            }
            state.index.reserve(candidates.size());
            for (Candidate& candidate : candidates) {
                if (candidate.refused) {
                    refuse(archivePath, candidate.name, "overlaps another entry");
                    continue;
                }
                state.index.emplace(std::move(candidate.name), candidate.entry);
            }
        }
    }
    // Built even when opening failed, so begin() equals end() and a walk simply finds nothing.
    state.endHandle = FileSystemIterator(
        std::make_shared<FileSystemZipIterator>(state.index.end(), state.index.end()));
}

FileSystemZip::~FileSystemZip() { state_->archiveFile.close(); }

// Turns a failed open into null. An archive that opened but had its entries refused still gives a
// file system, just an empty one.
std::unique_ptr<FileSystem> FileSystemZip::create(const std::filesystem::path& archivePath,
                                                  const std::string& rootFolder) {
    auto fileSystem = std::make_unique<FileSystemZip>(archivePath, rootFolder);
    if (!fileSystem->opened()) {
        return nullptr;
    }
    return fileSystem;
}

bool FileSystemZip::opened() const { return state_->opened; }

FileSystemIterator FileSystemZip::begin() const {
    return FileSystemIterator(
        std::make_shared<FileSystemZipIterator>(state_->index.begin(), state_->index.end()));
}

FileSystemIterator FileSystemZip::end() const { return state_->endHandle; }

// `path` must match an index name exactly: '/' separators, relative to the root folder, same case.
// False means the destination must not be used, since a decompressor may have filled part of it.
bool FileSystemZip::readFile(const std::string& path, uint8_t* destination, size_t capacity) const {
    auto found = state_->index.find(path);
    if (found == state_->index.end()) {
        return false;
    }
    const ZipEntry& entry = found->second;
    if (capacity < entry.uncompressedSize) {
        return false;
    }
    const ArchiveFile& file = state_->archiveFile;
    const uint64_t limit = entry.dataLimit;
    uint8_t header[platform::zip_local_header_size];
    // The offset is compared with the limit first, so the subtraction cannot wrap and the header
    // read stays within this entry's share of the archive.
    if (entry.localHeaderOffset > limit || limit - entry.localHeaderOffset < sizeof header ||
        !file.read(entry.localHeaderOffset, header, sizeof header)) {
        return false;
    }
    uint64_t dataStart = 0;
    // The data position has to come from the local header, because its extra field can differ in
    // length from the one in the central directory. This is where dataLimit bounds the real
    // position, which minimumEnd could only estimate.
    if (!platform::zip_local_data_start(header, entry.localHeaderOffset, entry.compressedSize, limit, dataStart)) {
        return false;
    }
    switch (entry.compression) {
    case ZipCompression::Deflate:
        return inflateRaw(file, dataStart, entry.compressedSize, destination, entry.uncompressedSize);
    case ZipCompression::Zstd:
        return decompressZstd(file, dataStart, entry.compressedSize, destination, entry.uncompressedSize);
    case ZipCompression::Stored:
        // An empty stored entry succeeds without a read, so `destination` may be null for it.
        return entry.uncompressedSize == 0 || file.read(dataStart, destination, entry.uncompressedSize);
    }
    return false;
}

// 0 stands for a missing file as well as an empty one; exists() tells them apart.
uint64_t FileSystemZip::fileSize(const std::string& path) const {
    auto found = state_->index.find(path);
    return found == state_->index.end() ? 0 : found->second.uncompressedSize;
}

bool FileSystemZip::exists(const std::string& path) const {
    return state_->index.find(path) != state_->index.end();
}

// Index names were already normalized in the constructor, so the path comes back as given, whether
// or not it names an entry.
std::string FileSystemZip::canonicalPath(const std::string& path) const { return path; }

}  // namespace Prism
