/*
 * Builds inputs for the texture pack tests and reads file systems back into a form that can be
 * compared. The archive builder appends to one growing byte vector: local headers with their data,
 * then the central directory, then the end records, with offsets noted in the first pass feeding
 * the second. Single header fields can be overridden, so a test can get an archive whose headers
 * contradict its data. The in-memory file system hands out iterators that point into its own path
 * list, so it has to outlive them.
 */
#include "pack_fixture.h"

#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <random>
#include <stdexcept>

namespace packs_test {

Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }
std::string textOf(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

TempFolder::TempFolder(const std::filesystem::path& base) {
    // mkdtemp needs the six trailing X characters and overwrites them in place, so the string
    // holds the real folder name only after the call.
    std::string pattern = (base / "morva-packs-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    path_ = pattern;
    // mkdtemp creates the folder with mode 0700; this also lets other users list and enter it.
    std::filesystem::permissions(path_, std::filesystem::perms(0755));
}

TempFolder::~TempFolder() {
    // The error_code overload reports a failed removal without throwing, since an exception
    // leaving a destructor would end the program.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

void writeFile(const std::filesystem::path& path, const Bytes& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream stream(path, std::ios::binary | std::ios::trunc);
    stream.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void writeFile(const std::filesystem::path& path, const std::string& text) { writeFile(path, bytesOf(text)); }

bool run(const std::string& command) { return std::system(command.c_str()) == 0; }

Bytes deflateRaw(const Bytes& content) {
    z_stream stream{};
    // Negative window bits give raw deflate without the zlib header and checksum, which is the
    // form zip method 8 holds.
    deflateInit2(&stream, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // The bound is the worst case for these settings, so a single deflate call with Z_FINISH can
    // complete; the vector is cut to the produced length afterwards.
    Bytes out(deflateBound(&stream, content.size()));
    stream.next_in = const_cast<Bytef*>(content.data());
    stream.avail_in = static_cast<uInt>(content.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

Bytes compressZstd(const Bytes& content) {
    Bytes out(ZSTD_compressBound(content.size()));
    size_t size = ZSTD_compress(out.data(), out.size(), content.data(), content.size(), 3);
    out.resize(size);
    return out;
}

namespace {

// Low byte first, as zip requires. The wider writers are built on this one, so 0x04034B50 comes
// out as 50 4B 03 04.
void put16(Bytes& out, uint16_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
void put32(Bytes& out, uint32_t v) {
    put16(out, uint16_t(v));
    put16(out, uint16_t(v >> 16));
}
void put64(Bytes& out, uint64_t v) {
    put32(out, uint32_t(v));
    put32(out, uint32_t(v >> 32));
}
void putText(Bytes& out, const std::string& text) { out.insert(out.end(), text.begin(), text.end()); }

}  // namespace

Bytes buildZip(const std::vector<ZipBuildEntry>& entries, ZipBuildOptions options) {
    Bytes out;
    struct Written {
        uint64_t offset, compressed, uncompressed;
        uint32_t crc;
    };
    std::vector<Written> written;
    for (const ZipBuildEntry& entry : entries) {
        // Bytes supplied by the test win over the method, so an entry can hold data that its
        // method could not have produced.
        Bytes data = entry.compressed ? *entry.compressed
                     : entry.method == 8  ? deflateRaw(entry.content)
                     : entry.method == 93 ? compressZstd(entry.content)
                                          : entry.content;
        uint64_t uncompressed = entry.declaredSize.value_or(entry.content.size());
        // The checksum covers the plain content even when the compressed bytes or the declared
        // size are overridden.
        uint32_t crc = uint32_t(crc32(0, entry.content.data(), uInt(entry.content.size())));
        // Recorded before the header is appended, while out.size() is still the offset of this
        // entry's local header.
        written.push_back({out.size(), data.size(), uncompressed, crc});
        put32(out, entry.localSignature);
        put16(out, entry.method == 93 ? 63 : 20);
        put16(out, 0);
        put16(out, entry.method);
        put32(out, 0);
        put32(out, crc);
        // All ones marks a size held elsewhere. The local extra field length below is 0, so the
        // real sizes of a zip64 entry appear only in the central directory.
        put32(out, entry.zip64 ? 0xFFFFFFFF : uint32_t(data.size()));
        put32(out, entry.zip64 ? 0xFFFFFFFF : uint32_t(uncompressed));
        put16(out, uint16_t(entry.name.size()));
        put16(out, 0);
        putText(out, entry.name);
        out.insert(out.end(), data.begin(), data.end());
    }
    uint64_t directoryOffset = out.size();
    for (size_t i = 0; i < entries.size(); i++) {
        const ZipBuildEntry& entry = entries[i];
        const Written& w = written[i];
        // An override changes only what the directory claims; the local header stays where it was
        // written.
        uint64_t offset = entry.centralOffset.value_or(w.offset);
        put32(out, 0x02014B50);
        put16(out, 0x031E);
        put16(out, entry.method == 93 ? 63 : 20);
        put16(out, 0);
        put16(out, entry.method);
        put32(out, 0);
        put32(out, w.crc);
        put32(out, entry.zip64 ? 0xFFFFFFFF : uint32_t(w.compressed));
        put32(out, entry.zip64 ? 0xFFFFFFFF : uint32_t(w.uncompressed));
        put16(out, uint16_t(entry.name.size()));
        // 28 is the 4-byte extra field header plus three 8-byte values.
        put16(out, entry.zip64 ? 28 : 0);
        put16(out, 0);
        put16(out, 0);
        put16(out, 0);
        // The upper 16 bits are the Unix mode: 0x81A4 is octal 100644, a regular file.
        put32(out, 0x81A40000);
        put32(out, entry.zip64 ? 0xFFFFFFFF : uint32_t(offset));
        putText(out, entry.name);
        if (entry.zip64) {
            put16(out, 1);
            put16(out, 24);
            // The format fixes this order: uncompressed size, compressed size, then offset.
            put64(out, w.uncompressed);
            put64(out, w.compressed);
            put64(out, offset);
        }
    }
    uint64_t directorySize = out.size() - directoryOffset;
    if (options.zip64End) {
        uint64_t zip64Offset = out.size();
        put32(out, 0x06064B50);
        // This size leaves out the signature and the size field itself: 2+2+4+4+8+8+8+8 = 44.
        put64(out, 44);
        put16(out, 45);
        put16(out, 45);
        put32(out, 0);
        put32(out, 0);
        put64(out, entries.size());
        put64(out, entries.size());
        put64(out, directorySize);
        put64(out, directoryOffset);
        put32(out, 0x07064B50);
        put32(out, 0);
        put64(out, zip64Offset);
        put32(out, 1);
    }
    put32(out, 0x06054B50);
    put16(out, 0);
    put16(out, 0);
    // All ones sends the reader to the zip64 end record for the real counts, size and offset.
    put16(out, options.zip64End ? 0xFFFF : uint16_t(entries.size()));
    put16(out, options.zip64End ? 0xFFFF : uint16_t(entries.size()));
    put32(out, options.zip64End ? 0xFFFFFFFF : uint32_t(directorySize));
    put32(out, options.zip64End ? 0xFFFFFFFF : uint32_t(directoryOffset));
    put16(out, 0);
    return out;
}

std::map<std::string, ListedFile> listAndRead(const Prism::FileSystem& fileSystem) {
    std::map<std::string, ListedFile> files;
    for (auto it = fileSystem.begin(), end = fileSystem.end(); it != end; ++it) {
        std::string path = *it;
        ListedFile file;
        // A failed read leaves `size` zero bytes in the content, so `read` has to be checked to
        // tell that from a real file of zeros.
        file.size = fileSystem.fileSize(path);
        file.content.assign(file.size, 0);
        file.read = fileSystem.readFile(path, file.content.data(), file.content.size());
        // Done after the reads, because the file system must be asked with the path exactly as it
        // listed it. Paths that become equal here share one entry, and the later one wins.
        std::replace(path.begin(), path.end(), '\\', '/');
        files[path] = std::move(file);
    }
    return files;
}

namespace {

class MemoryIterator : public Prism::FileSystemIteratorImplementation {
public:
    MemoryIterator(const std::vector<std::string>* paths, size_t position) : paths_(paths), position_(position) {}
    const std::string& currentPath() override { return (*paths_)[position_]; }
    void increment() override { position_++; }
    // Compares positions only, so both iterators must be of this type and come from the same path
    // list.
    bool equals(const Prism::FileSystemIteratorImplementation& other) const override {
        return position_ == static_cast<const MemoryIterator&>(other).position_;
    }

private:
    const std::vector<std::string>* paths_;
    size_t position_;
};

}  // namespace

Prism::FileSystemIterator MemoryFileSystem::begin() const {
    return Prism::FileSystemIterator(std::make_shared<MemoryIterator>(&paths_, 0));
}
Prism::FileSystemIterator MemoryFileSystem::end() const {
    return Prism::FileSystemIterator(std::make_shared<MemoryIterator>(&paths_, paths_.size()));
}
// The listing and the contents are separate, so a listed path without contents fails here, as does
// a buffer smaller than the file.
bool MemoryFileSystem::readFile(const std::string& path, uint8_t* destination, size_t capacity) const {
    auto found = contents.find(path);
    if (found == contents.end() || capacity < found->second.size()) return false;
    std::copy(found->second.begin(), found->second.end(), destination);
    return true;
}
// 0 stands for both a missing and an empty file; `exists` tells them apart.
uint64_t MemoryFileSystem::fileSize(const std::string& path) const {
    auto found = contents.find(path);
    return found == contents.end() ? 0 : found->second.size();
}
// A path counts as present if it is listed, hidden or has contents, so the three can disagree in a
// test.
bool MemoryFileSystem::exists(const std::string& path) const {
    return std::find(paths_.begin(), paths_.end(), path) != paths_.end() ||
           std::find(hidden.begin(), hidden.end(), path) != hidden.end() || contents.count(path) != 0;
}
std::string MemoryFileSystem::canonicalPath(const std::string& path) const { return exists(path) ? path : std::string(); }

}  // namespace packs_test
