// Editing the database of a pack loaded as one folder, and saving it through ".new" and
// ".old" siblings.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "kit.h"
#include "test_files.h"
#include "texture_cache/replacement_map.h"
#include "texture_cache/texture_cache.h"

namespace {

using namespace Prism;
namespace fs = std::filesystem;
using filetest::readBytes;
using filetest::readText;

// Edits the database of a pack through ReplacementMap and checks that two views of it stay in
// step: the entries as written in the database, where Auto means undecided, and the resolved
// records, which hold the final operation and shift. An Auto value is settled by a matching path
// filter first and by the configured default otherwise. Setters change both views, removal of
// unused entries consults the records to judge the entries, and saving writes the entries to
// prism.json. The fixture fills both views by hand, so they have to be kept consistent here.
ReplacementTexture entry(const std::string& path, const std::string& hash, ReplacementOperation operation = ReplacementOperation::Auto,
                         ReplacementShift shift = ReplacementShift::Auto) {
    ReplacementTexture texture;
    texture.path = path;
    texture.hashes.prism = hash;
    texture.operation = operation;
    texture.shift = shift;
    return texture;
}

// Sets the original and the current values alike, which describes a value chosen explicitly. Where
// an entry left it at Auto, the caller overwrites the original afterwards, because that is what
// decides whether a new default or filter may change it.
ResolvedReplacement record(uint64_t hash, const std::string& relativePath, ReplacementOperation operation, ReplacementShift shift) {
    ResolvedReplacement resolved;
    resolved.hash = hash;
    resolved.relativePath = relativePath;
    resolved.originalOperation = resolved.operation = operation;
    resolved.originalShift = resolved.shift = shift;
    return resolved;
}

// A single folder with three entries: two with paths, one found by its hash's file name,
// and an operation filter and a shift filter on "ui/*".
class ReplacementEditingTest : public ::testing::Test {
protected:
    void SetUp() override {
        map.singleDirectory = true;
        map.packs.push_back({folder.path(), ""});
        ReplacementDatabase& db = map.database;
        db.configuration.defaultOperation = ReplacementOperation::Stream;
        db.configuration.defaultShift = ReplacementShift::Half;
        db.operationFilters.push_back({"ui/*", ReplacementOperation::Stall});
        db.shiftFilters.push_back({"ui/*", ReplacementShift::None});
        db.textures = {entry("ui/a", "00000000000000a1"), entry("world/b", "00000000000000b2", ReplacementOperation::Preload),
                       entry("", "00000000000000c3")};
        // The index maps each hash to its position in textures, so it has to be rebuilt after
        // entries are added or their hashes change.
        db.buildIndex();
        map.resolvedMaps.resize(1);
        map.resolvedMaps[0][0xa1] = record(0xa1, "ui/a.png", ReplacementOperation::Stall, ReplacementShift::None);
        map.resolvedMaps[0][0xa1].originalOperation = ReplacementOperation::Auto;
        map.resolvedMaps[0][0xa1].originalShift = ReplacementShift::Auto;
        map.resolvedMaps[0][0xb2] = record(0xb2, "world/b.dds", ReplacementOperation::Preload, ReplacementShift::Half);
        map.resolvedMaps[0][0xb2].originalShift = ReplacementShift::Auto;
        map.resolvedMaps[0][0xc3] = record(0xc3, "00000000000000c3.png", ReplacementOperation::Stream, ReplacementShift::Half);
    }

    kit::TempDir folder;
    ReplacementMap map;
};

TEST_F(ReplacementEditingTest, EntrySettersChangeTheEntryInPlaceAndTheResolvedRecord) {
    EXPECT_TRUE(map.setEntryShift(0xb2, ReplacementShift::None));
    EXPECT_EQ(map.database.textures.size(), 3u);
    EXPECT_EQ(map.database.textures[1].shift, ReplacementShift::None);
    EXPECT_EQ(map.database.textures[1].operation, ReplacementOperation::Preload);
    EXPECT_EQ(map.resolvedMaps[0][0xb2].shift, ReplacementShift::None);
    // The original has to follow as well, or the next change of the default shift would treat the
    // record as Auto and overwrite the None.
    EXPECT_EQ(map.resolvedMaps[0][0xb2].originalShift, ReplacementShift::None);

    // Back to Auto: resolved through the filters by the record's own path.
    EXPECT_TRUE(map.setEntryOperation(0xa1, ReplacementOperation::Stream));
    EXPECT_EQ(map.resolvedMaps[0][0xa1].operation, ReplacementOperation::Stream);
    EXPECT_TRUE(map.setEntryOperation(0xa1, ReplacementOperation::Auto));
    EXPECT_EQ(map.resolvedMaps[0][0xa1].operation, ReplacementOperation::Stall);
    EXPECT_EQ(map.database.textures[0].operation, ReplacementOperation::Auto);
}

TEST_F(ReplacementEditingTest, UnknownHashesAndPacksOtherThanOneFolderAreLeftAlone) {
    // The serialized database serves as the snapshot, so one string comparison at the end covers
    // all that a save would write.
    const std::string before = [&] {
        std::stringstream text;
        map.saveDatabase(text);
        return text.str();
    }();
    const auto resolvedBefore = map.resolvedMaps[0];
    EXPECT_FALSE(map.setEntryShift(0xdead, ReplacementShift::None));
    EXPECT_FALSE(map.setEntryOperation(0xdead, ReplacementOperation::Stall));
    // From here on the hashes are known, and the flag alone makes the setters refuse.
    map.singleDirectory = false;
    EXPECT_FALSE(map.setEntryShift(0xa1, ReplacementShift::Half));
    EXPECT_FALSE(map.setDefaultShift(ReplacementShift::None));
    EXPECT_FALSE(map.setDefaultOperation(ReplacementOperation::Stall));
    // No record exists for 0xff and the entry has no path, so in a single folder the removal would
    // take it out. That it survives shows that the flag is respected.
    map.database.textures[2].hashes.prism = "00000000000000ff";   // would be dropped
    map.database.buildIndex();
    map.removeUnusedEntries();
    EXPECT_EQ(map.database.textures.size(), 3u);
    EXPECT_FALSE(map.saveDatabaseFile());
    // The refused save leaves neither the target nor a ".new" file behind.
    EXPECT_TRUE(fs::is_empty(folder.path()));
    // The hash is put back before the comparison, since the snapshot was taken with the old one.
    map.database.textures[2].hashes.prism = "00000000000000c3";
    map.database.buildIndex();

    std::stringstream after;
    map.saveDatabase(after);
    EXPECT_EQ(after.str(), before);
    EXPECT_EQ(map.resolvedMaps[0][0xa1].shift, resolvedBefore.at(0xa1).shift);
    EXPECT_EQ(map.database.configuration.defaultShift, ReplacementShift::Half);
}

TEST_F(ReplacementEditingTest, DefaultsReResolveEveryRecordOfTheFolder) {
    EXPECT_TRUE(map.setDefaultShift(ReplacementShift::None));
    EXPECT_EQ(map.database.configuration.defaultShift, ReplacementShift::None);
    // "world/b.dds" matches no filter, so the default decides: Half becomes None.
    EXPECT_EQ(map.resolvedMaps[0][0xb2].shift, ReplacementShift::None);   // Auto: the new default
    EXPECT_EQ(map.resolvedMaps[0][0xc3].shift, ReplacementShift::Half);   // set explicitly

    EXPECT_TRUE(map.setDefaultOperation(ReplacementOperation::Preload));
    EXPECT_EQ(map.resolvedMaps[0][0xa1].operation, ReplacementOperation::Stall);    // the filter still wins
    EXPECT_EQ(map.resolvedMaps[0][0xb2].operation, ReplacementOperation::Preload);
}

TEST_F(ReplacementEditingTest, UnusedEntryRemovalKeepsPathsAndResolvedHashes) {
    // Added: a path whose file is missing (kept), a pathless hash that resolved to nothing
    // (dropped), one that resolved with an empty path (dropped).
    map.database.textures.push_back(entry("gone/file", "00000000000000d4"));
    map.database.textures.push_back(entry("", "00000000000000e5"));
    map.database.textures.push_back(entry("", "00000000000000f6"));
    map.database.buildIndex();
    // This hash does have a record, but one with no file behind it, so a mere lookup of the hash
    // is not enough to keep an entry.
    map.resolvedMaps[0][0xf6] = record(0xf6, "", ReplacementOperation::Stream, ReplacementShift::Half);

    map.removeUnusedEntries();
    std::vector<std::string> hashes;
    for (const auto& t : map.database.textures) hashes.push_back(t.hashes.prism);
    // The survivors keep their order, which matters because the index refers to them by position.
    EXPECT_EQ(hashes, (std::vector<std::string>{"00000000000000a1", "00000000000000b2", "00000000000000c3", "00000000000000d4"}));
    // The index shrinks from six hashes to four along with the entries; a stale one would still
    // point past the end of textures for 0xe5 and 0xf6.
    EXPECT_EQ(map.database.index.size(), 4u);
    EXPECT_EQ(map.database.index.at(0xd4), 3u);
    EXPECT_EQ(map.database.index.count(0xe5), 0u);
}

TEST_F(ReplacementEditingTest, TheFirstSaveMakesNoBackupTheSecondKeepsTheFirst) {
    const fs::path target = folder.path() / "prism.json";
    // There is no prism.json yet, so there is nothing to back up.
    ASSERT_TRUE(map.saveDatabaseFile());
    EXPECT_FALSE(fs::exists(folder.path() / "prism.json.old"));
    EXPECT_FALSE(fs::exists(folder.path() / "prism.json.new"));
    const std::string first = readText(target);
    const std::string text = first;
    // Parsing the written bytes again shows that the file can be loaded, not just that it exists.
    ReplacementDatabase read = parseReplacementDatabase(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    ASSERT_EQ(read.textures.size(), 3u);
    EXPECT_EQ(read.textures[1].path, "world/b");
    EXPECT_EQ(read.operationFilters.size(), 1u);
    EXPECT_EQ(first.substr(0, 6), "{\n    ");   // four-space indentation
    EXPECT_EQ(first.back(), '\n');

    // Without a change both saves would write the same text, and the test could not tell the
    // backup from the new file.
    map.setEntryShift(0xa1, ReplacementShift::Half);
    ASSERT_TRUE(map.saveDatabaseFile());
    EXPECT_EQ(readText(folder.path() / "prism.json.old"), first);
    EXPECT_NE(readText(target), first);
    EXPECT_FALSE(fs::exists(folder.path() / "prism.json.new"));
}

TEST_F(ReplacementEditingTest, AFailedSaveLeavesTheDatabaseFileAsItWas) {
    ASSERT_TRUE(map.saveDatabaseFile());
    const std::string first = readText(folder.path() / "prism.json");
    // A backup that cannot be removed (a folder with a file in it).
    fs::create_directories(folder.path() / "prism.json.old" / "inside");
    // The edit makes the database in memory differ from the file, so a save that got through in
    // spite of the error would be noticed below.
    map.setEntryShift(0xa1, ReplacementShift::Half);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(map.saveDatabaseFile());
    const std::string message = testing::internal::GetCapturedStderr();
    // The wording is left open; what counts is that the failure is reported and that the line is
    // ended.
    EXPECT_FALSE(message.empty());
    EXPECT_EQ(message.back(), '\n');
    // The target must still hold the first save in full: a backup step that fails has to stop the
    // save before the old file is replaced.
    EXPECT_EQ(readText(folder.path() / "prism.json"), first);

    // A folder that is gone: nothing to write into, nothing created.
    map.packs[0].path = folder.path() / "missing";
    // The pack's folder is expected to exist; saving does not create it.
    EXPECT_FALSE(map.saveDatabaseFile());
    EXPECT_FALSE(fs::exists(folder.path() / "missing"));
}

}  // namespace
