/*
 * Turns a pack's database document into records and back, and answers queries on the loaded
 * result. Reading goes from bytes to a JSON tree and then through the from_json functions, which
 * fill in defaults for absent keys, turn filter wildcards to '/' separators and finish by building
 * the hash index. The index holds positions in the texture list, so code that changes that list
 * directly must call buildIndex before it uses addReplacement or getReplacement. An operation or
 * shift stored as Auto is settled later from the filters and the configured default.
 */
#include "texture_packs/replacement_database.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <iomanip>
#include <ostream>
#include <utility>

#include <nlohmann/json.hpp>

#include "texture_packs/json_numbers.h"

using nlohmann::json;

namespace Prism {

namespace {

template <typename Enum, size_t N>
void enumToJson(json& j, Enum value, const std::array<std::pair<Enum, const char*>, N>& table) {
    for (const auto& [entry, text] : table) {
        if (entry == value) {
            j = text;
            return;
        }
    }
    j = table[0].second;  // a value outside the table writes the first string
}

// Differs from an absent key, for which the callers supply their own default: "operation": "foo"
// on a texture reads as Preload, the first of OperationNames, while no "operation" at all reads as
// Auto.
template <typename Enum, size_t N>
void enumFromJson(const json& j, Enum& value, const std::array<std::pair<Enum, const char*>, N>& table) {
    for (const auto& [entry, text] : table) {
        if (j.is_string() && j.get_ref<const std::string&>() == text) {
            value = entry;
            return;
        }
    }
    value = table[0].first;  // any other value reads as the first of the table
}

// The first row of each table doubles as the fallback of enumToJson and enumFromJson, so
// reordering rows changes how unknown values are read.
constexpr std::array<std::pair<ReplacementAutoPath, const char*>, 2> AutoPathNames = {{
    {ReplacementAutoPath::Prism, "prism"},
    {ReplacementAutoPath::Rice, "rice"},
}};
constexpr std::array<std::pair<ReplacementOperation, const char*>, 4> OperationNames = {{
    {ReplacementOperation::Preload, "preload"},
    {ReplacementOperation::Stream, "stream"},
    {ReplacementOperation::Stall, "stall"},
    {ReplacementOperation::Auto, "auto"},
}};
constexpr std::array<std::pair<ReplacementShift, const char*>, 3> ShiftNames = {{
    {ReplacementShift::None, "none"},
    {ReplacementShift::Half, "half"},
    {ReplacementShift::Auto, "auto"},
}};

std::string slashed(std::string text) {
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
}

}  // namespace

// Without these overloads the library would store the enums as their numbers instead of the
// strings in the tables.
void to_json(json& j, const ReplacementAutoPath& value) { enumToJson(j, value, AutoPathNames); }
void from_json(const json& j, ReplacementAutoPath& value) { enumFromJson(j, value, AutoPathNames); }
void to_json(json& j, const ReplacementOperation& value) { enumToJson(j, value, OperationNames); }
void from_json(const json& j, ReplacementOperation& value) { enumFromJson(j, value, OperationNames); }
void to_json(json& j, const ReplacementShift& value) { enumToJson(j, value, ShiftNames); }
void from_json(const json& j, ReplacementShift& value) { enumFromJson(j, value, ShiftNames); }

void to_json(json& j, const ReplacementHashes& value) {
    j = json::object();
    j["prism"] = value.prism;
    j["rice"] = value.rice;
}

void from_json(const json& j, ReplacementHashes& value) {
    // "prism" replaced the older "prismv1"; the newer key wins when both are given.
    value.prism = j.value("prismv1", std::string());
    if (auto found = j.find("prism"); found != j.end()) {
        value.prism = found->get<std::string>();
    }
    value.rice = j.value("rice", std::string());
}

void to_json(json& j, const ReplacementTexture& value) {
    j = json::object();
    j["path"] = value.path;
    j["hashes"] = value.hashes;
    // Auto is left out, and from_json reads a missing key as Auto, so the value survives a round
    // trip.
    if (value.operation != ReplacementOperation::Auto) {
        j["operation"] = value.operation;
    }
    if (value.shift != ReplacementShift::Auto) {
        j["shift"] = value.shift;
    }
}

void from_json(const json& j, ReplacementTexture& value) {
    value.path = j.value("path", std::string());
    value.hashes = j.value("hashes", ReplacementHashes());
    value.operation = j.value("operation", ReplacementOperation::Auto);
    value.shift = j.value("shift", ReplacementShift::Auto);
}

void to_json(json& j, const ReplacementOperationFilter& value) {
    j = json::object();
    j["wildcard"] = value.wildcard;
    j["operation"] = value.operation;
}

void from_json(const json& j, ReplacementOperationFilter& value) {
    value.wildcard = slashed(j.value("wildcard", std::string()));
    value.operation = j.value("operation", ReplacementOperation::Stream);
}

void to_json(json& j, const ReplacementShiftFilter& value) {
    j = json::object();
    j["wildcard"] = value.wildcard;
    j["shift"] = value.shift;
}

void from_json(const json& j, ReplacementShiftFilter& value) {
    value.wildcard = slashed(j.value("wildcard", std::string()));
    value.shift = j.value("shift", ReplacementShift::Half);
}

void to_json(json& j, const ReplacementConfiguration& value) {
    j = json::object();
    j["configurationVersion"] = 3u;  // always the current layout
    j["autoPath"] = value.autoPath;
    j["defaultOperation"] = value.defaultOperation;
    // Written out even when it came from a fallback: a version 2 document without the key loads as
    // None, and since it is saved as version 3, leaving the key out would make it load as Half
    // next time.
    j["defaultShift"] = value.defaultShift;
    j["hashVersion"] = value.hashVersion;
}

void from_json(const json& j, ReplacementConfiguration& value) {
    // Has to be read before defaultShift, whose fallback depends on it.
    value.configurationVersion = json_numbers::unsignedOr(j, "configurationVersion", 1);
    value.autoPath = j.value("autoPath", ReplacementAutoPath::Prism);
    value.defaultOperation = j.value("defaultOperation", ReplacementOperation::Stream);
    // Layouts before version 3 had no half-texel shift by default.
    value.defaultShift = j.value("defaultShift", value.configurationVersion >= 3
                                                     ? ReplacementShift::Half
                                                     : ReplacementShift::None);
    value.hashVersion = json_numbers::unsignedOr(j, "hashVersion", 1);
}

void to_json(json& j, const ReplacementDatabase& value) {
    j = json::object();
    j["configuration"] = value.configuration;
    j["textures"] = value.textures;
    j["operationFilters"] = value.operationFilters;
    j["shiftFilters"] = value.shiftFilters;
    j["extraFiles"] = value.extraFiles;
}

void from_json(const json& j, ReplacementDatabase& value) {
    // With no "configuration" object at all the struct's own defaults apply (version 3, hash
    // version 5, Half), not the fallbacks used for single missing keys.
    value.configuration = j.value("configuration", ReplacementConfiguration());
    value.textures = j.value("textures", std::vector<ReplacementTexture>());
    value.operationFilters = j.value("operationFilters", std::vector<ReplacementOperationFilter>());
    value.shiftFilters = j.value("shiftFilters", std::vector<ReplacementShiftFilter>());
    value.extraFiles = j.value("extraFiles", std::vector<std::string>());
    // Needs the textures in place. The index is not stored in the document, so without this call
    // getReplacement would find nothing.
    value.buildIndex();
}

ReplacementDatabase parseReplacementDatabase(const uint8_t* bytes, size_t size) {
    // The parser is given both ends of the range, so the bytes need no terminating zero.
    json document = json::parse(bytes, bytes + size);
    return document.get<ReplacementDatabase>();
}

bool writeReplacementDatabase(std::ostream& stream, const ReplacementDatabase& database) {
    try {
        json document = database;
        // The library takes the stream width as the indentation. It throws on a string that is not
        // valid UTF-8, by which time part of the document may already be in the stream. std::endl
        // flushes before the state is checked below.
        stream << std::setw(4) << document << std::endl;
    } catch (const json::exception& error) {
        fprintf(stderr, "JSON writing error: %s\n", error.what());
        return false;
    }
    return !stream.bad();
}

std::string ReplacementDatabase::hashToString(uint64_t hash) {
    // Sixteen digits and the terminating zero; short values are padded, so 0xab gives
    // "00000000000000ab".
    char text[17];
    snprintf(text, sizeof(text), "%016" PRIx64, hash);
    return text;
}

uint64_t ReplacementDatabase::stringToHash(const std::string& text) {
    // Upper and lower case digits give the same value. Parsing stops at the first character that
    // is not a hexadecimal digit, and text without digits gives 0.
    return strtoull(text.c_str(), nullptr, 16);
}

std::string ReplacementDatabase::removeKnownExtension(const std::string& path) {
    if (path.size() >= 4) {
        // Only this copy of the last four characters is lowered, so "UI/Logo.PNG" gives "UI/Logo"
        // with its case kept. Other endings stay: "wall.v2" is returned whole.
        std::string tail = path.substr(path.size() - 4);
        std::transform(tail.begin(), tail.end(), tail.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (tail == ".dds" || tail == ".png") {
            return path.substr(0, path.size() - 4);
        }
    }
    return path;
}

void ReplacementDatabase::buildIndex() {
    index.clear();
    for (size_t i = 0; i < textures.size(); i++) {
        // Entries without a hash would all parse to 0 and share one slot. When a hash is listed
        // twice, the later position replaces the earlier one.
        if (!textures[i].hashes.prism.empty()) {
            index[stringToHash(textures[i].hashes.prism)] = static_cast<uint32_t>(i);
        }
    }
}

uint32_t ReplacementDatabase::addReplacement(const ReplacementTexture& texture) {
    uint64_t hash = stringToHash(texture.hashes.prism);
    if (auto found = index.find(hash); found != index.end()) {
        // Overwriting in place keeps every position stored in the index valid.
        textures[found->second] = texture;
        return found->second;
    }
    // Taken before push_back, when the size is still the position the new entry will get.
    uint32_t position = static_cast<uint32_t>(textures.size());
    index[hash] = position;
    textures.push_back(texture);
    return position;
}

ReplacementTexture ReplacementDatabase::getReplacement(uint64_t hash) const {
    auto found = index.find(hash);
    // Returns a copy; an unknown hash gives a default record with an empty path.
    return found == index.end() ? ReplacementTexture() : textures[found->second];
}

ReplacementOperation ReplacementDatabase::resolveOperation(const std::string& path,
                                                           ReplacementOperation operation) const {
    // An operation set on the texture itself bypasses both the filters and the default.
    if (operation != ReplacementOperation::Auto) {
        return operation;
    }
    ReplacementOperation result = configuration.defaultOperation;
    for (const ReplacementOperationFilter& filter : operationFilters) {
        if (matchWildcard(filter.wildcard, path)) {
            result = filter.operation;  // the last matching filter wins
        }
    }
    return result;
}

// Follows the same precedence as resolveOperation: own value, then last matching filter, then
// default.
ReplacementShift ReplacementDatabase::resolveShift(const std::string& path, ReplacementShift shift) const {
    if (shift != ReplacementShift::Auto) {
        return shift;
    }
    ReplacementShift result = configuration.defaultShift;
    for (const ReplacementShiftFilter& filter : shiftFilters) {
        if (matchWildcard(filter.wildcard, path)) {
            result = filter.shift;
        }
    }
    return result;
}

bool matchWildcard(std::string_view wildcard, std::string_view path) {
    if (path.empty()) {
        return wildcard.find_first_not_of('*') == std::string_view::npos;
    }
    // Greedy matching that remembers only the latest '*'. Earlier ones need no second try, because
    // the latest can absorb whatever a longer earlier run would have taken.
    size_t w = 0;
    size_t p = 0;
    bool backtrackSet = false;
    size_t backtrackWildcard = 0;
    size_t backtrackPath = 0;
    while (p < path.size()) {
        // The comparison is by byte and case-sensitive. '?' also accepts '/', and takes just one
        // byte of a multi-byte UTF-8 character.
        if (w < wildcard.size() && (wildcard[w] == '?' || wildcard[w] == path[p])) {
            w++;
            p++;
        } else if (w < wildcard.size() && wildcard[w] == '*') {
            backtrackSet = true;
            backtrackWildcard = w;
            // The '*' starts out matching nothing; the position is kept so that its run can grow
            // later.
            backtrackPath = p;
            w++;
        } else {
            if (!backtrackSet) {
                return false;
            }
            // Lets the '*' take one more byte and retries the rest. For "*ab" on "aab", 'b' fails
            // against the second 'a', so the run grows to "a" and "ab" then matches the remainder.
            backtrackPath++;
            p = backtrackPath;
            w = backtrackWildcard + 1;
        }
    }
    // A '*' left at the end matches an empty run, so "a*" accepts "a". Anything else left over
    // means the path was too short.
    while (w < wildcard.size() && wildcard[w] == '*') {
        w++;
    }
    return w == wildcard.size();
}

}  // namespace Prism
