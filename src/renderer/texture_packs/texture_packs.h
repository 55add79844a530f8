#pragma once
// Texture packs: where a pack's files come from, and the pack database. Stands on common/
// (and zlib, zstd, nlohmann-json).
//
//   file_system.h            Prism::FileSystem, the one interface to a pack's files, and
//                            the shared iterator handle
//   file_system_directory.h  Prism::FileSystemDirectory: a pack that is a folder on disk
//   mapped_file.h            MappedFile: a read-only memory mapping of a whole file
//   zip_directory.h          the zip central directory reader (end record, zip64, entries)
//   file_system_zip.h        Prism::FileSystemZip: a pack that is a zip archive
//   replacement_database.h   the pack database records, their JSON form and operations
//                            (index, hashes as text, wildcard filters)
//   replacement_paths.cpp    ReplacementDatabase::resolvePaths and the filter re-application
//   pack_database_loader.h   one pack's database read and resolved without ever stopping
//                            the other packs
//   preset_json.h            presets (material, lights) and the small vector JSON forms
//   rdp_records.h            the RDP tile and texture-image records and their JSON form
//   path_safety.h            checks that keep pack paths inside the pack's root
//   json_numbers.h           number reads shared by the JSON forms (no undefined casts)
