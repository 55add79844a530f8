// A texture's replacement controls on the live application's texture cache, with packs made
// in a temporary folder: the refusals of an archive and of an old database, a replacement
// chosen in a fake dialog (inside the pack, outside it, and not UTF-8 text), the hash copied,
// the pack loaded last winning, and the shift and operation of a replacement.
#include <fstream>
#include <mutex>

#include "imgui_driver.h"
#include "inspector/texture_replacement.h"
#include "kit.h"
#include "renderer/application/live_application.h"
#include "renderer/texture_cache/png_file.h"
#include "texture_cache/texture_cache.h"
#include "zip_builder.h"

namespace livetest {
namespace {

using inspectortest::ImGuiDriver;

// The number must match the text 00000000000000a1 in databaseText: the panel is drawn for this
// hash and firstPackEntry looks it up, so changing only one of the two leaves every lookup empty.
constexpr uint64_t kHash = 0xa1;
const char* const kOutdated =
    "The texture database must be upgraded before being able to do manual replacements (use the texture hasher tool).";
const char* const kDirectoryOnly = "Textures can only be replaced when loading a texture pack as a single directory.";
const char* const kOutside = "The texture must be relative to the current texture pack's directory.";
const char* const kPropertiesLine = "Properties can only be edited when loading a texture pack as a single directory.";

// The path goes into the JSON without its extension and without escaping, so it must hold no quote
// or backslash. For the path "a" the panel later shows "a.png", the name of the file that
// folderPack writes beside the database.
std::string databaseText(uint32_t version, const char* path) {
    return std::string(R"({"configuration": {"hashVersion": )") + std::to_string(version) +
           R"(}, "textures": [{"path": ")" + path + R"(", "hashes": {"prism": "00000000000000a1"}, "operation": "stall", "shift": "none"}]})";
}

// Parent folders are made first, so that a pack's root and a path such as "sub/new.png" need no
// setup of their own. Binary mode keeps the PNG and zip bytes from newline translation.
void writeBytes(const std::filesystem::path& file, const std::vector<uint8_t>& bytes) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::vector<uint8_t> textBytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// Each test builds a pack under `folder`, loads it into the live texture cache, draws the panel
// with frame(), and then works it through the driver. What a click did is checked on the panel,
// after a further frame(), or in the cache itself through firstPackEntry().
class TextureReplacement : public LiveApplication {
protected:
    void SetUp() override {
        LiveApplication::SetUp();
        start();
    }
    // A folder pack whose database (of that hash version) replaces kHash by `file`.
    std::filesystem::path folderPack(const char* name, uint32_t version, const char* file) {
        // Each pack gets its own subfolder by name, so one test can hold several packs at once.
        const std::filesystem::path root = folder / name;
        writeBytes(root / "prism.json", textBytes(databaseText(version, file)));
        writeBytes(root / (std::string(file) + ".png"), texturetest::makePNG(4, 4));
        return root;
    }
    // The order of the paths is the order of loading, which decides the winner when two packs
    // replace the same hash. The assertion needs a void function, and when it fails it leaves only
    // this helper, not the calling test.
    void load(std::vector<std::filesystem::path> paths) {
        std::vector<ReplacementPack> packs;
        for (auto& p : paths) packs.push_back(ReplacementPack{p, ""});
        ASSERT_TRUE(app->textureCache->loadReplacementPacks(packs));
    }
    void frame() {
        driver.begin();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(1300, 700));
        ImGui::Begin("Texture");
        // The popup state lives in the fixture and is passed in again on each frame, so a popup
        // opened by a click is still there for the next one. The 2 is the shift that a newly
        // chosen replacement receives.
        drawTextureReplacement(popups, *app->textureCache, kHash, 2);
        ImGui::End();
        driver.end();
    }
    // The driver is handed this callable so that it can draw the frames that a click or a choice
    // needs. It captures the fixture by pointer and must not outlive the test.
    std::function<void()> frames() {
        return [this] { frame(); };
    }
    // Returns a copy made under the map's mutex, so the caller can read it after the lock is gone.
    // It looks only at the first resolved map, so tests call it with a single pack loaded; no pack
    // or no entry for kHash gives nullopt.
    std::optional<ResolvedReplacement> firstPackEntry() {
        std::lock_guard lock(app->textureCache->textureMapMutex);
        const ReplacementMap& map = app->textureCache->textureMap.replacementMap;
        if (map.resolvedMaps.empty()) return std::nullopt;
        auto found = map.resolvedMaps[0].find(kHash);
        if (found == map.resolvedMaps[0].end()) return std::nullopt;
        return found->second;
    }

    ImGuiDriver driver;
    ReplacementPopups popups;
    inspectortest::FakeDialogs dialogs;
    // A reference into the fake dialogs, so `dialogs` must be declared above it: members are
    // initialised in the order of their declaration. Assigning to it sets what the next dialog
    // answers.
    std::vector<std::filesystem::path>& answers = dialogs.answers;
    const std::vector<FileFilter>& filtersAsked = dialogs.lastFilters;
    kit::TempDir folder;
};

TEST_F(TextureReplacement, AnArchivePackOnlyExplainsAndShowsItsReplacementDisabled) {
    const std::filesystem::path zip = folder / "pack.rtz";
    // The database has version 5, so the archive is the only reason left for a refusal, and the
    // message about an outdated database must stay away.
    writeBytes(zip, kit::buildZip({{"prism.json", 0, textBytes(databaseText(5, "a"))}, {"a.png", 0, texturetest::makePNG(4, 4)}}));
    load({zip});
    frame();
    EXPECT_TRUE(driver.shows("Hash: 0x00000000000000a1"));
    ASSERT_TRUE(driver.click(frames(), "Replace", "button"));
    frame();
    EXPECT_TRUE(driver.shows(kDirectoryOnly));
    EXPECT_NE(driver.find("Close##replaceDirectoryOnly", "button"), nullptr);
    EXPECT_FALSE(driver.shows(kOutdated));
    EXPECT_EQ(dialogs.asked, 0);  // no dialog
    ASSERT_TRUE(driver.click(frames(), "Close##replaceDirectoryOnly", "button"));
    frame();
    EXPECT_FALSE(driver.shows(kDirectoryOnly));
    // This has to be an assertion that stops the test, because the next line dereferences what
    // find returns.
    ASSERT_TRUE(driver.shows("Replacement: a.png"));
    EXPECT_TRUE(driver.find("Replacement: a.png", "text")->disabled);
    EXPECT_FALSE(driver.find(kPropertiesLine, "text")->disabled);
    EXPECT_TRUE(driver.find("Shift", "combo")->disabled);
    EXPECT_TRUE(driver.find("Operation", "combo")->disabled);
    EXPECT_TRUE(driver.shows(kPropertiesLine));
}

// The pack is a plain folder, so only its database version, 4 instead of 5, can cause the refusal.
TEST_F(TextureReplacement, AFolderWithAnOldDatabaseIsOutdatedWordForWord) {
    load({folderPack("old", 4, "a")});
    frame();
    ASSERT_TRUE(driver.click(frames(), "Replace", "button"));
    frame();
    EXPECT_TRUE(driver.shows(kOutdated));
    EXPECT_NE(driver.find("Close##replaceOutdated", "button"), nullptr);
    EXPECT_EQ(dialogs.asked, 0);
}

TEST_F(TextureReplacement, AFileChosenInThePackBecomesItsReplacementWithTheShiftGiven) {
    const std::filesystem::path pack = folderPack("pack", 5, "a");
    writeBytes(pack / "sub" / "new.png", texturetest::makePNG(8, 8));
    load({pack});
    frame();
    EXPECT_FALSE(driver.find("Shift", "combo")->disabled);
    EXPECT_FALSE(driver.shows(kPropertiesLine));
    // The detour through ".." checks that the path is normalised before it is stored: the entry
    // must read "sub/new.png".
    answers = {folder / "pack" / "sub" / ".." / "sub" / "new.png"};
    ASSERT_TRUE(driver.click(frames(), "Replace", "button"));
    ASSERT_EQ(filtersAsked.size(), 1u);
    EXPECT_EQ(filtersAsked[0].name, "Image Files");
    EXPECT_EQ(filtersAsked[0].pattern, "dds,png");
    // The cache is read straight after the click, while the label needs one more frame() before it
    // shows the new file.
    const std::optional<ResolvedReplacement> entry = firstPackEntry();
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->relativePath, "sub/new.png");
    EXPECT_EQ(entry->originalShift, ReplacementShift::Auto);  // the shift handed in: 2
    frame();
    EXPECT_TRUE(driver.shows("Replacement: sub/new.png"));
}

TEST_F(TextureReplacement, AFileOutsideThePackOrNotUtf8IsRefusedAndNothingChanges) {
    const std::filesystem::path pack = folderPack("pack", 5, "a");
    writeBytes(folder / "elsewhere.png", texturetest::makePNG(4, 4));
    load({pack});
    frame();
    answers = {folder / "elsewhere.png"};  // "../elsewhere.png" from the pack: never readable there
    ASSERT_TRUE(driver.click(frames(), "Replace", "button"));
    frame();
    EXPECT_TRUE(driver.shows(kOutside));
    EXPECT_NE(driver.find("Close##replaceError", "button"), nullptr);
    EXPECT_EQ(firstPackEntry()->relativePath, "a.png");
    // The popup is closed here so that the later checks for kOutside can only see a new one.
    ASSERT_TRUE(driver.click(frames(), "Close##replaceError", "button"));

    // The bytes 0xff and 0xfe never occur in UTF-8, so this path cannot be turned into text for
    // the database.
    answers = {std::filesystem::path("/tmp/\xff\xfe.png")};
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(driver.click(frames(), "Replace", "button"));
    const std::string errors = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(errors.find("Inspector: the chosen path is not UTF-8 text; nothing is loaded"), std::string::npos) << errors;
    EXPECT_EQ(firstPackEntry()->relativePath, "a.png");
    frame();
    // This refusal goes to stderr alone and opens no error popup.
    EXPECT_FALSE(driver.shows(kOutside));

    answers = {};  // cancelled: nothing
    ASSERT_TRUE(driver.click(frames(), "Replace", "button"));
    frame();
    EXPECT_FALSE(driver.shows(kOutside));
    EXPECT_EQ(firstPackEntry()->relativePath, "a.png");
}

TEST_F(TextureReplacement, CopyHashPutsSixteenDigitsOnTheClipboard) {
    load({folderPack("pack", 5, "a")});
    frame();
    ASSERT_TRUE(driver.click(frames(), "Copy hash", "button"));
    // The clipboard gets the digits as the database writes them, without the 0x that the panel
    // shows in front.
    EXPECT_STREQ(ImGui::GetClipboardText(), "00000000000000a1");
}

TEST_F(TextureReplacement, ThePackLoadedLastWinsAndItsShiftAndOperationCanBeChanged) {
    load({folderPack("first", 5, "first"), folderPack("second", 5, "second")});
    frame();
    EXPECT_TRUE(driver.shows("Replacement: second.png"));
    EXPECT_FALSE(driver.shows("Replacement: first.png"));

    // One pack is loaded now because firstPackEntry reads the first map only. Its database starts
    // with shift "none" and operation "stall", so each choice below is a real change.
    load({folderPack("only", 5, "a")});
    frame();
    ASSERT_TRUE(driver.choose(frames(), "Shift", "Half"));
    EXPECT_EQ(firstPackEntry()->originalShift, ReplacementShift::Half);
    ASSERT_TRUE(driver.choose(frames(), "Shift", "Auto"));
    EXPECT_EQ(firstPackEntry()->originalShift, ReplacementShift::Auto);
    ASSERT_TRUE(driver.choose(frames(), "Operation", "Preload"));
    EXPECT_EQ(firstPackEntry()->originalOperation, ReplacementOperation::Preload);
}

}  // namespace
}  // namespace livetest
