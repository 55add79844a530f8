#pragma once
#include <filesystem>

// Saves and fair play: where the Controller Pak file and the save pictures live.
//   paths.cpp   morva_pak_set_path, morva_pictures_set_path and their readers

// The Controller Pak file (kept under the Controller Pak mutex).
void morva_pak_set_path(const std::filesystem::path& path);
std::filesystem::path morva_pak_path();
// The save-pictures folder (kept under the save-pictures mutex).
void morva_pictures_set_path(const std::filesystem::path& folder);
std::filesystem::path morva_pictures_path();
