// A texture's replacement controls. Changes go through the texture cache, which edits the
// database of a pack loaded as a single folder only.
#include "inspector/texture_replacement.h"

#include <imgui.h>

#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

#include "inspector/editor_widgets.h"
#include "texture_cache/texture_cache.h"

namespace Prism {

namespace {

// The oldest database that cannot take a replacement chosen by hand.
constexpr uint32_t kLastOutdatedHashVersion = 4;

// Copies of what the controls need from the cache, so that drawing and the file dialog run without
// holding the texture map's mutex.
struct CacheView {
    bool singleDirectory = false;
    uint32_t hashVersion = 0;
    std::filesystem::path directory;
    std::optional<ResolvedReplacement> entry;
};

// Fills the view under a single lock, so its fields all describe the same moment. With no pack
// loaded, the directory stays empty.
CacheView readCache(TextureCache& cache, uint64_t hash) {
    CacheView view;
    std::lock_guard lock(cache.textureMapMutex);
    const ReplacementMap& map = cache.textureMap.replacementMap;
    view.singleDirectory = map.singleDirectory;
    view.hashVersion = map.database.configuration.hashVersion;
    // The first pack's folder is enough, because replaceClicked uses it only when the packs are a
    // single directory.
    if (!map.packs.empty()) view.directory = map.packs[0].path;
    // The pack loaded last wins.
    for (auto it = map.resolvedMaps.rbegin(); it != map.resolvedMaps.rend(); ++it) {
        // With maps A and B loaded in that order and both holding the hash, B is searched first
        // and A is never consulted.
        auto found = it->find(hash);
        if (found != it->end()) {
            view.entry = found->second;
            break;
        }
    }
    return view;
}

// The chosen file's path relative to the pack's folder, '/'-separated; empty when it lies
// outside the folder (the pack's file system never reads there, so it could never load).
std::string relativeToPack(const std::filesystem::path& file, const std::filesystem::path& directory) {
    std::error_code error;
    // Resolves links and dot segments on both sides, so that two spellings of one folder compare
    // equal. The error_code overloads report failures without throwing.
    const std::filesystem::path canonicalFile = std::filesystem::weakly_canonical(file, error);
    if (error) return {};
    const std::filesystem::path canonicalDirectory = std::filesystem::weakly_canonical(directory, error);
    if (error) return {};
    // For the folder /packs/a, the file /packs/a/tex/x.png gives tex/x.png, while /packs/b/x.png
    // gives ../b/x.png and is refused below.
    const std::filesystem::path relative = canonicalFile.lexically_relative(canonicalDirectory);
    if (relative.empty()) return {};
    for (const std::filesystem::path& part : relative) {
        // Compares whole path components, so a file named a..b.png still passes.
        if (part == "..") return {};
    }
    return relative.generic_string();
}

// Checks the pack before asking for a file, so the user isn't sent through a dialog for a choice
// that can't be stored. Refusals only open a popup here; drawTextureReplacement draws it later in
// the same frame.
void replaceClicked(const ReplacementPopups& popups, TextureCache& cache, const CacheView& view, uint64_t hash, uint32_t shift) {
    if (!view.singleDirectory) {
        ImGui::OpenPopup(popups.directoryOnly);
        return;
    }
    // Version 4 is refused and version 5 is accepted.
    if (view.hashVersion <= kLastOutdatedHashVersion) {
        ImGui::OpenPopup(popups.replaceOutdated);
        return;
    }
    const std::filesystem::path chosen = editor::dialogs().openFile({FileFilter{"Image Files", "dds,png"}});
    // An empty path means no file was chosen, so nothing changes and no popup appears.
    if (chosen.empty()) return;
    const std::optional<std::filesystem::path> checked = editor::checkedDialogPath(chosen);
    if (!checked) return;
    const std::string relative = relativeToPack(*checked, view.directory);
    if (relative.empty()) {
        ImGui::OpenPopup(popups.replaceError);
        return;
    }
    cache.addReplacement(hash, relative, shift);
}

// Runs every frame for each popup and draws only while that popup is open. EndPopup may be called
// only when BeginPopupModal returned true, hence the early return.
void modal(const char* name, const char* message, const char* close) {
    if (!ImGui::BeginPopupModal(name, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
    editor::text("%s", message);
    if (editor::button(close)) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
}

}  // namespace

// Works from one view read at the start, so a replacement made by this frame's click shows up in
// the next frame.
void drawTextureReplacement(const ReplacementPopups& popups, TextureCache& cache, uint64_t hash, uint32_t shift) {
    const CacheView view = readCache(cache, hash);
    // Sixteen hex digits and the terminator. A hash of 0x1a2b is shown as 0x0000000000001a2b and
    // copied without the 0x.
    char digits[17];
    std::snprintf(digits, sizeof(digits), "%016" PRIx64, hash);
    editor::text("Hash: 0x%s", digits);
    ImGui::SameLine();
    if (editor::button("Replace")) replaceClicked(popups, cache, view, hash, shift);
    ImGui::SameLine();
    if (editor::button("Copy hash")) ImGui::SetClipboardText(digits);
    // These calls have to stay at the same ImGui ID level as the Replace button, since a popup's
    // identity depends on the ID stack it was opened in.
    modal(popups.replaceError, "The texture must be relative to the current texture pack's directory.", "Close##replaceError");
    modal(popups.replaceOutdated,
          "The texture database must be upgraded before being able to do manual replacements (use the texture hasher tool).",
          "Close##replaceOutdated");
    modal(popups.directoryOnly, "Textures can only be replaced when loading a texture pack as a single directory.",
          "Close##replaceDirectoryOnly");

    // Leaves before BeginDisabled, which needs its matching EndDisabled.
    if (!view.entry || view.entry->relativePath.empty()) return;
    ImGui::BeginDisabled(!view.singleDirectory);
    editor::text("Replacement: %s", view.entry->relativePath.c_str());
    // The position in the list is the value handed to the cache, so the order matters: Auto is 2
    // here but 3 among the operations.
    static const char* const shifts[] = {"None", "Half", "Auto"};
    // The combo edits a local copy; the entry changes only through the cache's setter, when a
    // selection is made.
    int32_t declaredShift = int32_t(view.entry->originalShift);
    if (editor::combo("Shift", &declaredShift, shifts, 3)) cache.setReplacementShift(hash, uint32_t(declaredShift));
    static const char* const operations[] = {"Preload", "Stream", "Stall", "Auto"};
    int32_t declaredOperation = int32_t(view.entry->originalOperation);
    if (editor::combo("Operation", &declaredOperation, operations, 4)) cache.setReplacementOperation(hash, uint32_t(declaredOperation));
    ImGui::EndDisabled();
    if (!view.singleDirectory) editor::text("Properties can only be edited when loading a texture pack as a single directory.");
}

}  // namespace Prism
