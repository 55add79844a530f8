#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "recomp/mod_manifest.h"

// Access to the files of one mod by their path inside it ("mod.json"): a zip archive or a
// folder. Everything read here is outside input: names are checked before they become paths,
// archives are read within their bounds, and no file larger than max_mod_file_bytes is read.
namespace platform {
struct ZipCentralEntry;
}

namespace recomp::mods {

inline constexpr uint64_t max_mod_file_bytes = uint64_t(512) << 20;
// Larger archives are not opened.
inline constexpr uint64_t max_mod_archive_bytes = uint64_t(1) << 30;

class ModFileHandle {
public:
    virtual ~ModFileHandle() = default;
    // The whole file; `exists` false and nothing when it cannot be read.
    virtual std::vector<uint8_t> read_file(const std::string& relative_path, bool& exists) const = 0;
    virtual bool file_exists(const std::string& relative_path) const = 0;
};

// An archive, read whole when the mod is opened (so that a file replaced or cut short later
// cannot harm the reads) and kept for the handle's life. Names match stored entry names
// exactly, case included; only stored and deflated entries that pass their CRC check are read.
class ZipModFileHandle : public ModFileHandle {
public:
    ZipModFileHandle(const std::filesystem::path& archive_path, ModOpenError& error);
    ~ZipModFileHandle() override;
    std::vector<uint8_t> read_file(const std::string& relative_path, bool& exists) const override;
    bool file_exists(const std::string& relative_path) const override;

private:
    std::string archive_;
    std::unordered_map<std::string, std::unique_ptr<platform::ZipCentralEntry>> entries_;
    uint64_t directory_offset_ = 0;
};

// A folder. Only regular files are read (a FIFO or device is refused, never waited on), and
// only names whose every '/'-separated part is a plain file name.
class LooseModFileHandle : public ModFileHandle {
public:
    LooseModFileHandle(const std::filesystem::path& root, ModOpenError& error);
    std::vector<uint8_t> read_file(const std::string& relative_path, bool& exists) const override;
    bool file_exists(const std::string& relative_path) const override;

private:
    std::filesystem::path root_;
};

// A path inside a mod that may be joined to a folder: '/'-separated plain file names (none
// empty, ".", "..", or holding '\', ':' or NUL).
bool is_safe_mod_relative_path(const std::string& relative_path);

}  // namespace recomp::mods
