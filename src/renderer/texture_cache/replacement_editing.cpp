// Editing the database of a pack loaded as one folder, and writing it back to prism.json.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <system_error>

#include "texture_cache/replacement_map.h"
#include "texture_cache/texture_cache.h"

namespace Prism {

namespace {

// Pack 0's resolved record of a hash, or null.
ResolvedReplacement* firstPackRecord(ReplacementMap& map, uint64_t hash) {
    if (map.resolvedMaps.empty()) return nullptr;
    auto found = map.resolvedMaps[0].find(hash);
    return found == map.resolvedMaps[0].end() ? nullptr : &found->second;
}

// The result is false whatever the error, so a caller can print the system's message and leave in
// one statement: return reportFailure(error).
bool reportFailure(const std::error_code& error) {
    fprintf(stderr, "%s\n", error.message().c_str());
    return false;
}

// Flushes a closed file's contents to the disk, so a crash after the renames below cannot
// leave prism.json empty or partly written.
bool syncFile(const std::filesystem::path& path) {
    // Opened again by path because a std::ofstream gives no descriptor. Reading access is enough,
    // as fsync works on the file and not on what this descriptor wrote.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return reportFailure(std::error_code(errno, std::generic_category()));
    // errno is copied before close, which may overwrite it.
    const int result = ::fsync(fd) != 0 ? errno : 0;
    ::close(fd);
    return result == 0 || reportFailure(std::error_code(result, std::generic_category()));
}

// Changes a copy of the database entry of a hash the database lists, and stores it.
template <class Change>
bool editEntry(ReplacementMap& map, uint64_t hash, Change change) {
    // The changes go through a copy: the entry is fetched, altered by the callback and handed to
    // updateEntry, which stores it and brings the resolved record in line. An entry that comes
    // back without a hash string counts as not listed, and the database stays as it was.
    if (!map.singleDirectory) return false;
    ReplacementTexture entry = map.database.getReplacement(hash);
    if (entry.hashes.prism.empty()) return false;
    change(entry);
    return map.updateEntry(hash, entry);
}

}  // namespace

// The database takes the entry before the record is looked up. A false result therefore means only
// that pack 0 has no resolved record of the hash; the entry is stored all the same and a later
// save writes it.
bool ReplacementMap::updateEntry(uint64_t hash, const ReplacementTexture& entry) {
    database.addReplacement(entry);
    ResolvedReplacement* record = firstPackRecord(*this, hash);
    if (record == nullptr) return false;
    // The record holds both forms: the original fields repeat what the entry says, the other two
    // what the database makes of it for this file's path.
    record->originalOperation = entry.operation;
    record->originalShift = entry.shift;
    record->operation = database.resolveOperation(record->relativePath, entry.operation);
    record->shift = database.resolveShift(record->relativePath, entry.shift);
    return true;
}

bool ReplacementMap::setEntryShift(uint64_t hash, ReplacementShift shift) {
    return editEntry(*this, hash, [&](ReplacementTexture& entry) { entry.shift = shift; });
}

bool ReplacementMap::setEntryOperation(uint64_t hash, ReplacementOperation operation) {
    return editEntry(*this, hash, [&](ReplacementTexture& entry) { entry.operation = operation; });
}

// True even if the value equals the old default or no pack is resolved; false only without a
// single folder. The filters run over all of pack 0's records because a default belongs to no one
// hash.
bool ReplacementMap::setDefaultShift(ReplacementShift shift) {
    if (!singleDirectory) return false;
    database.configuration.defaultShift = shift;
    if (!resolvedMaps.empty()) database.applyShiftFilters(resolvedMaps[0]);
    return true;
}

bool ReplacementMap::setDefaultOperation(ReplacementOperation operation) {
    if (!singleDirectory) return false;
    database.configuration.defaultOperation = operation;
    if (!resolvedMaps.empty()) database.applyOperationFilters(resolvedMaps[0]);
    return true;
}

// Works in two steps: entries worth keeping are moved to a new list, which then replaces the old
// one. An entry with a path stays even if its file was not found; one without a path needs a
// record in pack 0 that names a file.
void ReplacementMap::removeUnusedEntries() {
    if (!singleDirectory) return;
    std::vector<ReplacementTexture> kept;
    for (ReplacementTexture& texture : database.textures) {
        bool used = !texture.path.empty();
        if (!used && !resolvedMaps.empty()) {
            auto found = resolvedMaps[0].find(ReplacementDatabase::stringToHash(texture.hashes.prism));
            used = found != resolvedMaps[0].end() && !found->second.relativePath.empty();
        }
        if (used) kept.push_back(std::move(texture));
    }
    database.textures = std::move(kept);
    // The entries have moved to new positions, so the index has to be built again before the next
    // lookup by hash.
    database.buildIndex();
}

bool ReplacementMap::saveDatabase(std::ostream& stream) const { return writeReplacementDatabase(stream, database); }

bool ReplacementMap::saveDatabaseFile() const {
    if (!singleDirectory || packs.empty()) return false;
    const std::filesystem::path target = packs[0].path / ReplacementDatabaseFilename;
    // The += operator appends to the file name itself, giving prism.json.new beside the target;
    // the / operator would start a new path component. Being in the same folder, the files can be
    // swapped by plain renames.
    std::filesystem::path temporary = target;
    temporary += ".new";
    std::filesystem::path backup = target;
    backup += ".old";

    std::ofstream file(temporary, std::ios::out | std::ios::trunc);
    if (!saveDatabase(file)) {
        file.close();
        return false;
    }
    // Closing writes out what the stream still buffers, so a full disk may show only now. That is
    // why fail() is asked after close, and why the sync comes last.
    file.close();
    if (file.fail() || !syncFile(temporary)) {
        return false;
    }

    std::error_code error;
    const bool targetExists = std::filesystem::exists(target, error);
    if (error) return reportFailure(error);
    // On a first save there is nothing to back up, and the new file is simply renamed into place.
    if (targetExists) {
        const bool backupExists = std::filesystem::exists(backup, error);
        if (error) return reportFailure(error);
        if (backupExists && !std::filesystem::remove(backup, error)) return reportFailure(error);
        std::filesystem::rename(target, backup, error);
        if (error) return reportFailure(error);
    }
    // If this rename fails, the previous database is still in prism.json.old and the new one in
    // prism.json.new.
    std::filesystem::rename(temporary, target, error);
    return !error || reportFailure(error);
}

// The changes below are shown at once: the textures they concern are resolved again.

void TextureCache::setReplacementShift(uint64_t hash, uint32_t shift) {
    std::lock_guard lock(textureMapMutex);
    if (textureMap.replacementMap.setEntryShift(hash, ReplacementShift(shift))) refreshReplacements(false, hash);
}

void TextureCache::setReplacementOperation(uint64_t hash, uint32_t operation) {
    std::lock_guard lock(textureMapMutex);
    if (textureMap.replacementMap.setEntryOperation(hash, ReplacementOperation(operation))) refreshReplacements(false, hash);
}

void TextureCache::setReplacementDefaultShift(uint32_t shift) {
    std::lock_guard lock(textureMapMutex);
    // A default can alter many records at once, so 0 is passed where the setters for one entry
    // pass their hash.
    if (textureMap.replacementMap.setDefaultShift(ReplacementShift(shift))) refreshReplacements(false, 0);
}

void TextureCache::setReplacementDefaultOperation(uint32_t operation) {
    std::lock_guard lock(textureMapMutex);
    if (textureMap.replacementMap.setDefaultOperation(ReplacementOperation(operation))) refreshReplacements(false, 0);
}

void TextureCache::updateReplacementEntry(uint64_t hash, const ReplacementTexture& entry) {
    if (textureMap.replacementMap.updateEntry(hash, entry)) refreshReplacements(false, hash);
}

void TextureCache::removeUnusedReplacementEntries() {
    std::lock_guard lock(textureMapMutex);
    // No refresh follows: only the database's list shrinks, and the resolved records that textures
    // use are left alone.
    textureMap.replacementMap.removeUnusedEntries();
}

bool TextureCache::saveReplacementDatabase() {
    std::lock_guard lock(textureMapMutex);
    // The mutex stays held through the disk sync, so texture lookups wait until the file is
    // written.
    return textureMap.replacementMap.saveDatabaseFile();
}

}  // namespace Prism
