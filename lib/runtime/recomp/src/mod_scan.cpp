// Scanning the mods folder and opening one mod.
#include <algorithm>
#include <cstdio>

#include "recomp/mods.h"

namespace recomp::mods {
namespace fs = std::filesystem;

// Replaces the opened mods with those found in the folder. An entry that fails to open adds an
// error and the scan goes on, so the result lists failures only and is empty when none occurred.
std::vector<ModOpenErrorDetails> ModContext::scan_mod_folder(const fs::path& mods_folder) {
    close_mods();
    std::vector<ModOpenErrorDetails> errors;
    // Listed by name: the file system's own order is arbitrary, and a new mod's place in the
    // mod order is its place in this scan.
    std::vector<fs::directory_entry> entries;
    // The error_code forms keep the iterator from throwing. A failed construction or increment
    // leaves the code set and ends the loop.
    std::error_code ec;
    for (fs::directory_iterator it(mods_folder, ec), end; !ec && it != end; it.increment(ec)) entries.push_back(*it);
    // A listing that broke off is not used in part: one error for the folder is returned and no
    // mod is opened.
    if (ec) {
        errors.push_back({mods_folder, ModOpenError::FileError, ec.message()});
        return errors;
    }
    std::sort(entries.begin(), entries.end(),
              [](const fs::directory_entry& a, const fs::directory_entry& b) { return a.path() < b.path(); });

    for (const fs::directory_entry& entry : entries) {
        const fs::path& path = entry.path();
        const fs::path name = path.filename();
        // These defaults hold for folders: an empty list puts no limit on content types, and
        // mod.json is required.
        std::vector<ModContentTypeId> supported;
        bool requires_manifest = true;
        std::error_code status_error;
        const fs::file_status status = entry.status(status_error);
        if (!status_error && fs::is_regular_file(status)) {
            // The extension keeps its dot, as the registry's keys do: "pack.zip" is looked up as
            // ".zip". The match is case-sensitive.
            auto container = container_types_.find(name.extension().string());
            if (container == container_types_.end()) {
                std::printf("Skipping non-mod %s%s\n", name.stem().c_str(), name.extension().c_str());
                continue;
            }
            supported = container->second.supported_content_types;
            requires_manifest = container->second.requires_manifest;
        } else if (!status_error && !fs::is_directory(status)) {
            // Something that is neither a regular file nor a folder, such as a socket.
            std::printf("Skipping non-mod %s%s\n", name.stem().c_str(), name.extension().c_str());
            continue;
        }
        // An entry whose status cannot be read (a dangling link, a loop) is tried too, so that
        // its failure is reported.
        std::printf("Opening mod %s\n", name.stem().c_str());
        std::string error_param;
        const ModOpenError e = open_mod_from_path(path, error_param, supported, requires_manifest);
        if (e != ModOpenError::Good) errors.push_back({path, e, std::move(error_param)});
    }
    return errors;
}

// Chooses the file handle by what the path is, a zip handle for a file and a loose one for a
// folder, and leaves the rest to open_mod_from_manifest. On failure error_param may stay empty,
// since it is cleared here and not set for path errors.
ModOpenError ModContext::open_mod_from_path(const fs::path& path, std::string& error_param,
                                            const std::vector<ModContentTypeId>& supported_content_types,
                                            bool requires_manifest) {
    error_param.clear();
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    // A missing path comes back with its own type beside the error code, which tells it apart from
    // one that could not be examined.
    if (ec) return status.type() == fs::file_type::not_found ? ModOpenError::DoesNotExist : ModOpenError::FileError;
    ModManifest manifest;
    manifest.mod_root_path = path;
    // Passed to the handle constructors, which report failure through it, so it has to be checked
    // before the handle is used.
    ModOpenError e = ModOpenError::Good;
    if (fs::is_regular_file(status))
        manifest.file_handle = std::make_unique<ZipModFileHandle>(path, e);
    else if (fs::is_directory(status))
        manifest.file_handle = std::make_unique<LooseModFileHandle>(path, e);
    else
        return ModOpenError::NotAFileOrFolder;
    if (e != ModOpenError::Good) return e;
    return open_mod_from_manifest(manifest, error_param, supported_content_types, requires_manifest);
}

// Needs manifest.file_handle to be set. The mod is added as the last step, after its checks have
// passed; the manifest is then moved from and must not be used by the caller.
ModOpenError ModContext::open_mod_from_manifest(ModManifest& manifest, std::string& error_param,
                                                const std::vector<ModContentTypeId>& supported_content_types,
                                                bool requires_manifest) {
    config::Config config;
    bool exists = false;
    const std::vector<uint8_t> manifest_bytes = manifest.file_handle->read_file("mod.json", exists);
    if (exists) {
        if (ModOpenError e = parse_mod_manifest(manifest, manifest_bytes, error_param, config); e != ModOpenError::Good)
            return e;
    } else if (requires_manifest) {
        return ModOpenError::NoManifest;
    }

    // The insertion is the duplicate test: it reports false if the id is already in the set.
    if (!mod_ids_.insert(manifest.id).second) {
        error_param = manifest.id;
        return ModOpenError::DuplicateMod;
    }
    std::vector<std::size_t> game_indices;
    // One unknown game id rejects the mod, even if its others are registered. A manifest without
    // game ids passes with an empty list.
    for (const std::string& game_id : manifest.game_ids) {
        auto found = mod_game_ids_.find(game_id);
        if (found == mod_game_ids_.end()) {
            error_param = game_id;
            return ModOpenError::WrongGame;
        }
        game_indices.push_back(found->second);
    }

    std::vector<ModContentTypeId> content_types;
    auto detect = [&](ModContentTypeId id) {
        // A mod has a content type if the file that type names is present. Ids index
        // content_types_, so they must come from registration.
        if (manifest.file_handle->file_exists(content_types_[id].content_filename)) content_types.push_back(id);
    };
    // An empty list means that every registered type is looked for, not that none is allowed.
    if (supported_content_types.empty())
        for (ModContentTypeId id = 0; id < content_types_.size(); id++) detect(id);
    else
        for (ModContentTypeId id : supported_content_types) detect(id);

    config.set_mod_id(manifest.id);
    config.set_mod_version(version_to_text(manifest.version));
    config::parse_mod_config_storage(manifest.id, config);

    // The DDS file wins if both exist; PNG is read only without it. A mod with neither still
    // opens.
    std::vector<uint8_t> thumbnail = manifest.file_handle->read_file("thumb.dds", exists);
    if (!exists) thumbnail = manifest.file_handle->read_file("thumb.png", exists);

    // Must come after the last read through manifest.file_handle, as the handle moves away with
    // the manifest.
    add_opened_mod(std::move(manifest), std::move(config), std::move(game_indices), std::move(content_types),
                   std::move(thumbnail));
    return ModOpenError::Good;
}

}  // namespace recomp::mods
