#pragma once
// The display-list interpreter's RDP tile and texture-image records, as the texture dumps
// write them.
#include <cstdint>

#include <nlohmann/json_fwd.hpp>

struct TileDescriptor {
    uint8_t fmt = 0;
    uint8_t siz = 0;
    uint16_t line = 0;  // in 64-bit words
    uint16_t tmem = 0;  // texture-memory address in 64-bit words
    uint8_t palette = 0;
    uint8_t cms = 0;
    uint8_t cmt = 0;
    uint8_t masks = 0;
    uint8_t maskt = 0;
    uint8_t shifts = 0;
    uint8_t shiftt = 0;
    uint16_t uls = 0;
    uint16_t ult = 0;
    uint16_t lrs = 0;
    uint16_t lrt = 0;
};

struct TextureImageDescriptor {
    uint32_t address = 0;
    uint8_t fmt = 0;
    uint8_t siz = 0;
    uint16_t width = 0;
};

void to_json(nlohmann::json& j, const TileDescriptor& value);
void to_json(nlohmann::json& j, const TextureImageDescriptor& value);
