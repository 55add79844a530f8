#pragma once
// Texture packs: where a pack's files come from, and the pack database.
//
//   file_system.h            Prism::FileSystem, the one interface to a pack's files, and
//                            the shared iterator handle
//   file_system_directory.h  Prism::FileSystemDirectory: a pack that is a folder on disk
//   archive_file.h           ArchiveFile: an archive read at offsets, checked for changes
//   file_system_zip.h        Prism::FileSystemZip: a pack that is a zip archive (its central
//                            directory read by platform/zip.h)
//   replacement_database.h   the pack database records, their JSON form and operations
//                            (index, hashes as text, wildcard filters)
//   replacement_paths.cpp    ReplacementDatabase::resolvePaths and the filter re-application
//   pack_database_loader.h   one pack's database read and resolved without ever stopping
//                            the other packs
//   preset_json.h            presets (material, lights) and the small vector JSON forms
//   rdp_records.h            the RDP tile and texture-image records and their JSON form
//   path_safety.h            checks that keep pack paths inside the pack's root
//   json_numbers.h           number reads shared by the JSON forms (no undefined casts)
