# The user configuration's JSON form.
find_package(nlohmann_json 3.11 REQUIRED)
target_link_libraries(morva_renderer_config PUBLIC nlohmann_json::nlohmann_json)
