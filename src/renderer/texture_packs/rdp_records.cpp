/*
 * Writes the two RDP records as flat JSON objects with one key per field. The overloads sit in the
 * records' own namespace, where the JSON library finds them by argument-dependent lookup.
 */
#include "texture_packs/rdp_records.h"

#include <nlohmann/json.hpp>

void to_json(nlohmann::json& j, const TileDescriptor& value) {
    j = nlohmann::json::object();
    // The uint8_t fields come out as JSON numbers, not as characters.
    j["fmt"] = value.fmt;
    j["siz"] = value.siz;
    j["line"] = value.line;
    j["tmem"] = value.tmem;
    j["palette"] = value.palette;
    j["cms"] = value.cms;
    j["cmt"] = value.cmt;
    j["masks"] = value.masks;
    j["maskt"] = value.maskt;
    j["shifts"] = value.shifts;
    j["shiftt"] = value.shiftt;
    j["uls"] = value.uls;
    j["ult"] = value.ult;
    j["lrs"] = value.lrs;
    j["lrt"] = value.lrt;
}

void to_json(nlohmann::json& j, const TextureImageDescriptor& value) {
    j = nlohmann::json::object();
    j["address"] = value.address;
    j["fmt"] = value.fmt;
    j["siz"] = value.siz;
    j["width"] = value.width;
}
