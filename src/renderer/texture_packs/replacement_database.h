#pragma once
// The texture pack database (prism.json at a pack's root): the records, their JSON form,
// and the operations on a loaded database (hash index, hash text, filters, path matching).
#include <array>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace Prism {

class FileSystem;

inline constexpr char ReplacementDatabaseFilename[] = "prism.json";
inline constexpr char ReplacementLowMipCacheFilename[] = "prism-low-mip-cache.bin";
// In the order in which a path without extension tries them.
inline constexpr std::array<const char*, 2> ReplacementKnownExtensions = {".dds", ".png"};

enum class ReplacementAutoPath : uint32_t { Prism = 0, Rice = 1 };
enum class ReplacementOperation : uint32_t { Preload = 0, Stream = 1, Stall = 2, Auto = 3 };
enum class ReplacementShift : uint32_t { None = 0, Half = 1, Auto = 2 };

struct ReplacementHashes {
    std::string prism;  // 16 lower-case hexadecimal digits, or empty
    std::string rice;   // the rice naming scheme's identification, lower-case, or empty
};

struct ReplacementTexture {
    std::string path;  // '/' or '\' separators, extension optional; empty: find by auto path
    ReplacementHashes hashes;
    ReplacementOperation operation = ReplacementOperation::Auto;
    ReplacementShift shift = ReplacementShift::Auto;
};

struct ReplacementOperationFilter {
    std::string wildcard;
    ReplacementOperation operation = ReplacementOperation::Stream;
};

struct ReplacementShiftFilter {
    std::string wildcard;
    ReplacementShift shift = ReplacementShift::Half;
};

struct ReplacementConfiguration {
    ReplacementAutoPath autoPath = ReplacementAutoPath::Prism;
    ReplacementOperation defaultOperation = ReplacementOperation::Stream;
    ReplacementShift defaultShift = ReplacementShift::Half;
    uint32_t configurationVersion = 3;
    uint32_t hashVersion = 5;
};

// One texture hash of one pack resolved to a file of that pack.
struct ResolvedReplacement {
    uint32_t packIndex = 0;
    uint64_t hash = 0;
    std::string relativePath;  // '/' separators, with extension
    ReplacementOperation operation = ReplacementOperation::Auto;
    ReplacementOperation originalOperation = ReplacementOperation::Auto;
    ReplacementShift shift = ReplacementShift::Auto;
    ReplacementShift originalShift = ReplacementShift::Auto;
    // The pack list it was resolved against (the renderer's count of pack loads): a record
    // that outlives a reload is not applied to the packs loaded after it.
    uint64_t generation = 0;
};

using ResolvedReplacementMap = std::unordered_map<uint64_t, ResolvedReplacement>;
using ReplacementPreloadSet = std::unordered_set<std::string>;

// '*' any run of characters, '?' exactly one; everything else matches the same byte.
bool matchWildcard(std::string_view wildcard, std::string_view path);

struct ReplacementDatabase {
    ReplacementConfiguration configuration;
    std::vector<ReplacementTexture> textures;
    std::vector<ReplacementOperationFilter> operationFilters;
    std::vector<ReplacementShiftFilter> shiftFilters;
    std::vector<std::string> extraFiles;
    // Hash → position in `textures`; not part of the document.
    std::unordered_map<uint64_t, uint32_t> index;

    static std::string hashToString(uint64_t hash);
    static uint64_t stringToHash(const std::string& text);
    static std::string removeKnownExtension(const std::string& path);

    void buildIndex();
    uint32_t addReplacement(const ReplacementTexture& texture);
    ReplacementTexture getReplacement(uint64_t hash) const;
    ReplacementOperation resolveOperation(const std::string& path, ReplacementOperation operation) const;
    ReplacementShift resolveShift(const std::string& path, ReplacementShift shift) const;

    // Ties the database's entries to the files the pack holds (replacement_paths.cpp).
    void resolvePaths(const FileSystem& fileSystem, uint32_t packIndex,
                      ResolvedReplacementMap& resolvedMap, ReplacementPreloadSet* preloadSet) const;
    void applyOperationFilters(ResolvedReplacementMap& resolvedMap) const;
    void applyShiftFilters(ResolvedReplacementMap& resolvedMap) const;
};

// Parses the document (strict JSON) and converts it; raises the JSON library's exceptions.
ReplacementDatabase parseReplacementDatabase(const uint8_t* bytes, size_t size);

// Writes the document (sorted keys, four-space indentation, a line end after it). A JSON
// failure is written to standard error as "JSON writing error: ..." and gives false, as
// does a stream left in a bad state.
bool writeReplacementDatabase(std::ostream& stream, const ReplacementDatabase& database);

void to_json(nlohmann::json& j, const ReplacementAutoPath& value);
void from_json(const nlohmann::json& j, ReplacementAutoPath& value);
void to_json(nlohmann::json& j, const ReplacementOperation& value);
void from_json(const nlohmann::json& j, ReplacementOperation& value);
void to_json(nlohmann::json& j, const ReplacementShift& value);
void from_json(const nlohmann::json& j, ReplacementShift& value);
void to_json(nlohmann::json& j, const ReplacementHashes& value);
void from_json(const nlohmann::json& j, ReplacementHashes& value);
void to_json(nlohmann::json& j, const ReplacementTexture& value);
void from_json(const nlohmann::json& j, ReplacementTexture& value);
void to_json(nlohmann::json& j, const ReplacementOperationFilter& value);
void from_json(const nlohmann::json& j, ReplacementOperationFilter& value);
void to_json(nlohmann::json& j, const ReplacementShiftFilter& value);
void from_json(const nlohmann::json& j, ReplacementShiftFilter& value);
void to_json(nlohmann::json& j, const ReplacementConfiguration& value);
void from_json(const nlohmann::json& j, ReplacementConfiguration& value);
void to_json(nlohmann::json& j, const ReplacementDatabase& value);
void from_json(const nlohmann::json& j, ReplacementDatabase& value);

}  // namespace Prism
