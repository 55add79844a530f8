#pragma once
// The S2DEX command sets: object texture loads (s2dex_commands.cpp), the background copy
// (s2dex_commands.cpp) and the scaled background (s2dex_background.cpp).
#include <cstdint>

#include "gbi/display_list.h"

namespace Prism {

struct GBI;
struct RendererState;

namespace S2DEX {

// A background record as the game stores it: 32-bit words in host order, so a 16-bit field
// at console offset k lies at host offset k ^ 2 and a byte at k ^ 3.
struct BackgroundRecord {
    static constexpr uint32_t size = 36;
    static uint16_t half(const uint8_t* bytes, uint32_t offset);
    // False when the record is not wholly inside the memory image.
    bool read(RendererState* state, uint32_t address);

    uint16_t imageX = 0;  // u10.5
    uint16_t imageW = 0;  // u10.2
    int16_t frameX = 0;   // s10.2
    uint16_t frameW = 0;
    uint16_t imageY = 0;
    uint16_t imageH = 0;
    int16_t frameY = 0;
    uint16_t frameH = 0;
    uint32_t imagePtr = 0;
    uint16_t imageLoad = 0;
    uint8_t imageFmt = 0;
    uint8_t imageSiz = 0;
    uint8_t imagePal = 0;
    uint16_t imageFlip = 0;
    uint16_t word28 = 0;  // copy: TMEM width; scaled: scaleW (5.10)
    uint16_t word30 = 0;  // copy: rows per TMEM load (u10.2); scaled: scaleH
    int32_t imageYorig = 0;
};

// What the background commands do to the RDP and the renderer state; the command handlers
// use `RDPBackgroundTarget`, tests record the calls.
class BackgroundTarget {
public:
    virtual ~BackgroundTarget() = default;
    virtual void setTextureImage(uint8_t fmt, uint8_t siz, uint16_t width, uint32_t address) = 0;
    virtual void setTile(uint8_t tile, uint8_t fmt, uint8_t siz, uint16_t line, uint16_t tmem, uint8_t palette,
                         uint8_t clamp, uint8_t mask) = 0;
    virtual void setTileSize(uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t lrt) = 0;
    virtual void loadTile(uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t lrt) = 0;
    virtual void texRect(int32_t ulx, int32_t uly, int32_t lrx, int32_t lry, uint8_t tile, int16_t s, int16_t t,
                         int16_t dsdx, int16_t dtdy) = 0;
    // A hash of the whole image as texture replacements are keyed, or a framebuffer it was
    // drawn into; false when neither.
    virtual bool hashOrProbe(uint16_t lrs, uint16_t lrt, uint8_t fmt, uint8_t siz, uint16_t load, uint8_t palette,
                             uint64_t& hash) = 0;
    virtual void setTileHashOverride(uint8_t tile, uint64_t hash) = 0;
    virtual void clearTileHashOverride(uint8_t tile) = 0;
    virtual void beginCapture() = 0;
    virtual void endCapture() = 0;
};

// What the background commands read besides the record.
struct BackgroundInputs {
    int32_t scissorLeft = 0, scissorTop = 0, scissorRight = 0, scissorBottom = 0;  // 10.2
    uint32_t otherModeH = 0;
    uint32_t objRenderMode = 0;
    bool fixBilerpMismatch = true;
    bool framebufferFastPath = true;
    uint32_t imageAddress = 0;  // the record's image pointer, translated
};

// The background copy and the scaled background on a read record.
void drawBackgroundCopy(const BackgroundRecord& bg, const BackgroundInputs& in, BackgroundTarget& target);
void drawScaledBackground(const BackgroundRecord& bg, const BackgroundInputs& in, BackgroundTarget& target);

void setupS2DEX(GBI& gbi);   // kind 9
void setupS2DEX2(GBI& gbi);  // kind 10

void objLoadTexture(RendererState* state, DisplayListCursor* cursor);
// Runs the texture load of an object texture record (24 bytes, game layout); false when
// it loaded nothing (already loaded, or a status id the state has no word for).
bool loadObjectTexture(RendererState* state, const uint8_t* record);
void bgCopy(RendererState* state, DisplayListCursor* cursor);
void bg1Cycle(RendererState* state, DisplayListCursor* cursor);

}  // namespace S2DEX
}  // namespace Prism
