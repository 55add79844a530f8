#pragma once
// The renderer's configuration, standing on lib/platform and nlohmann-json alone. Which file
// holds what:
//   user_configuration.h       UserConfiguration (record, validate, queries),
//                              EmulatorConfiguration, EnhancementConfiguration
//   user_configuration.cpp     validate and the queries
//   user_configuration_json.cpp  to_json, from_json, read and write of the file body
//   configuration_file.h       UserPaths, getUserFolder, ConfigurationFile (load and save)
//   renderer_deps.cmake        nlohmann-json
