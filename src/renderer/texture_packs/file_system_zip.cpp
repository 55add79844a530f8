#include "texture_packs/file_system_zip.h"

#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

#include "texture_packs/path_safety.h"
#include "texture_packs/zip_directory.h"

namespace Prism {

namespace {

using ZipIndex = std::unordered_map<std::string, ZipEntry>;

constexpr uint32_t LocalSignature = 0x04034B50;
constexpr uint64_t LocalHeaderSize = 30;
// Deflate cannot produce more than 1032 bytes per input byte (a 258-byte match in two
// bits); Zstandard not more than one 128 KiB block per four-byte RLE block.
constexpr uint64_t DeflateMaxRatio = 1032;
constexpr uint64_t ZstdMaxRatio = 32768;
constexpr uint64_t RatioSlack = 1024;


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
    return produced > RatioSlack && (produced - RatioSlack - 1) / ratio >= input;
}

// Why an entry's declared sizes cannot be trusted, or null when they can.
const char* sizeProblem(const ZipEntry& entry) {
    if (entry.uncompressedSize > ZipMaxEntryBytes) {
        return "declared size too large";
    }
    switch (entry.compression) {
    case ZipCompression::Stored:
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

bool inflateRaw(const uint8_t* source, uint64_t sourceSize, uint8_t* destination,
                uint64_t destinationSize) {
    uint8_t spare = 0;
    z_stream stream{};
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) {
        return false;
    }
    stream.next_in = const_cast<Bytef*>(source);
    stream.avail_in = static_cast<uInt>(sourceSize);
    stream.next_out = destinationSize != 0 ? destination : &spare;
    stream.avail_out = static_cast<uInt>(destinationSize);
    int result = inflate(&stream, Z_FINISH);
    uint64_t produced = stream.total_out;
    inflateEnd(&stream);
    // Output shorter than declared would leave stale bytes in the caller's buffer.
    return result == Z_STREAM_END && produced == destinationSize;
}

bool decompressZstd(const uint8_t* source, uint64_t sourceSize, uint8_t* destination,
                    uint64_t destinationSize) {
    uint8_t spare = 0;
    size_t result = ZSTD_decompress(destinationSize != 0 ? destination : &spare, destinationSize,
                                    source, sourceSize);
    return !ZSTD_isError(result) && result == destinationSize;
}

}  // namespace

class FileSystemZipIterator : public FileSystemIteratorImplementation {
public:
    FileSystemZipIterator(ZipIndex::const_iterator position, ZipIndex::const_iterator end)
        : position_(position), end_(end) {}

    const std::string& currentPath() override { return position_->first; }
    void increment() override {
        if (position_ != end_) ++position_;
    }
    bool equals(const FileSystemIteratorImplementation& other) const override {
        return position_ == static_cast<const FileSystemZipIterator&>(other).position_;
    }

private:
    ZipIndex::const_iterator position_;
    ZipIndex::const_iterator end_;
};

struct FileSystemZip::State {
    ZipIndex index;
    FileSystemIterator endHandle;
    std::filesystem::path archivePath;
    MappedFile mappedFile;
    std::string rootPrefix;
    bool opened = false;
};

namespace {

struct Candidate {
    std::string name;
    ZipEntry entry;
    uint64_t minimumEnd = 0;  // local header + name + data, without the local extra field
    bool refused = false;
};

void refuse(const std::filesystem::path& archive, const std::string& name, const char* why) {
    fprintf(stderr, "Texture pack %s: entry %s refused: %s.\n", utf8FromPath(archive).c_str(),
            name.c_str(), why);
}

}  // namespace

FileSystemZip::FileSystemZip(const std::filesystem::path& archivePath, const std::string& rootFolder)
    : state_(std::make_unique<State>()) {
    State& state = *state_;
    state.archivePath = archivePath;
    state.rootPrefix = rootFolder.empty() ? std::string() : rootFolder + "/";
    if (state.mappedFile.open(archivePath)) {
        const uint8_t* data = state.mappedFile.data();
        const uint64_t size = static_cast<uint64_t>(state.mappedFile.size());
        ZipCentralDirectory directory;
        state.opened = readZipCentralDirectory(data, size, directory);
        if (state.opened) {
            // Name → candidate; a later entry of the same name replaces an earlier one.
            std::vector<Candidate> candidates;
            std::unordered_map<std::string, size_t> byName;
            for (ZipCentralEntry& central : directory.entries) {
                if (central.folder) {
                    continue;
                }
                std::string name = std::move(central.name);
                std::replace(name.begin(), name.end(), '\\', '/');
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
                entry.localHeaderOffset = central.localHeaderOffset;
                entry.compressedSize = central.compressedSize;
                entry.uncompressedSize = central.uncompressedSize;
                entry.crc32 = central.crc32;
                // The local name has the central name's length in a sound archive.
                uint64_t nameBytes = name.size() + state.rootPrefix.size();
                uint64_t room = directory.offset;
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
                candidate.minimumEnd =
                    entry.localHeaderOffset + LocalHeaderSize + nameBytes + entry.compressedSize;
                candidate.name = std::move(name);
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
                uint64_t limit = i + 1 < order.size() ? order[i + 1]->entry.localHeaderOffset
                                                      : directory.offset;
                order[i]->entry.dataLimit = limit;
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
    state.endHandle = FileSystemIterator(
        std::make_shared<FileSystemZipIterator>(state.index.end(), state.index.end()));
}

FileSystemZip::~FileSystemZip() { state_->mappedFile.close(); }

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

bool FileSystemZip::readFile(const std::string& path, uint8_t* destination, size_t capacity) const {
    auto found = state_->index.find(path);
    if (found == state_->index.end()) {
        return false;
    }
    const ZipEntry& entry = found->second;
    if (capacity < entry.uncompressedSize) {
        return false;
    }
    const uint8_t* archive = state_->mappedFile.data();
    const uint64_t limit = entry.dataLimit;
    if (limit - entry.localHeaderOffset < LocalHeaderSize) {
        return false;
    }
    const uint8_t* header = archive + entry.localHeaderOffset;
    if (le32(header) != LocalSignature) {
        return false;
    }
    uint64_t dataStart =
        entry.localHeaderOffset + LocalHeaderSize + le16(header + 26) + le16(header + 28);
    if (dataStart > limit || limit - dataStart < entry.compressedSize) {
        return false;
    }
    const uint8_t* data = archive + dataStart;
    switch (entry.compression) {
    case ZipCompression::Deflate:
        return inflateRaw(data, entry.compressedSize, destination, entry.uncompressedSize);
    case ZipCompression::Zstd:
        return decompressZstd(data, entry.compressedSize, destination, entry.uncompressedSize);
    case ZipCompression::Stored:
        if (entry.uncompressedSize != 0) {
            memcpy(destination, data, entry.uncompressedSize);
        }
        return true;
    }
    return false;
}

uint64_t FileSystemZip::fileSize(const std::string& path) const {
    auto found = state_->index.find(path);
    return found == state_->index.end() ? 0 : found->second.uncompressedSize;
}

bool FileSystemZip::exists(const std::string& path) const {
    return state_->index.find(path) != state_->index.end();
}

std::string FileSystemZip::canonicalPath(const std::string& path) const { return path; }

}  // namespace Prism
