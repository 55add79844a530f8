#pragma once
// The emulated state of the rasteriser: texture memory, tile descriptors, the texture,
// colour and depth images, colour registers, other modes, the combiner, the scissor, the
// convert and key registers, and the stacks and alignment records the extended commands add
// on top of the console's registers. It does not draw: every setter records the value and
// marks the draw attribute that changed in the renderer state.
#include <cstdint>
#include <vector>

#include "common/fixed_rect.h"
#include "common/vector_types.h"
#include "gbi/display_list.h"
#include "records/console_records.h"

namespace Prism {

struct GBI;
struct RendererState;
struct TMEMRange;

// Where extended commands place scissors and rectangles relative to the colour image. An
// origin below 2048 moves an x coordinate by (image width x origin) >> 8 quarter pixels
// (1024 is the full width); 2048 or more is no origin. Offsets and bounds are 10.2 fixed
// point.
struct AlignmentRecord {
    uint16_t originLeft = 2048;
    uint16_t originRight = 2048;
    int32_t offsetLeft = 0;
    int32_t offsetTop = 0;
    int32_t offsetRight = 0;
    int32_t offsetBottom = 0;
    int32_t minX = INT32_MIN;
    int32_t minY = INT32_MIN;
    int32_t maxX = INT32_MAX;
    int32_t maxY = INT32_MAX;
};

struct RDP {
    static constexpr int32_t stackDepth = 16;

    explicit RDP(RendererState* state);

    void reset();
    // Extended alignment and flags; run at the end of every frame submission.
    void resetExtended();
    // Takes the raw-RDP command set of the renderer's interpreter.
    void setCommandTable();

    // ---- register setters (one per command)
    void setColorImage(uint8_t fmt, uint8_t siz, uint16_t width, uint32_t address);
    void setDepthImage(uint32_t address);
    void setTextureImage(uint8_t fmt, uint8_t siz, uint16_t width, uint32_t address);
    // w0 (opcode byte included) in bits 0-31, w1 in bits 32-63.
    void setCombine(uint64_t combine);
    void setTile(uint8_t tile, uint8_t fmt, uint8_t siz, uint16_t line, uint16_t tmem, uint8_t palette, uint8_t cmt,
                 uint8_t cms, uint8_t maskt, uint8_t masks, uint8_t shiftt, uint8_t shifts);
    void setTileSize(uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t lrt);
    void setOtherMode(uint32_t high, uint32_t low);
    void setEnvColor(uint32_t rgba);
    void setPrimColor(uint8_t lodFraction, uint8_t minLevel, uint32_t rgba);
    void setBlendColor(uint32_t rgba);
    void setFogColor(uint32_t rgba);
    void setFillColor(uint32_t value);
    void setPrimDepth(uint16_t z, uint16_t dz);
    void setScissor(uint8_t mode, int32_t ulx, int32_t uly, int32_t lrx, int32_t lry);
    void setConvert(int32_t k0, int32_t k1, int32_t k2, int32_t k3, int32_t k4, int32_t k5);
    void setKeyR(uint32_t center, uint32_t scale, uint32_t width);
    void setKeyGB(uint32_t centerG, uint32_t scaleG, uint32_t widthG, uint32_t centerB, uint32_t scaleB,
                  uint32_t widthB);
    void setTileHashOverride(uint8_t tile, uint64_t hash);
    void clearTileHashOverride(uint8_t tile);

    // ---- extended commands
    void pushCombine();
    void pushEnvColor();
    void pushPrimColor();
    void pushBlendColor();
    void pushFogColor();
    void pushFillColor();
    void pushScissor();
    void popCombine();
    void popEnvColor();
    void popPrimColor();
    void popBlendColor();
    void popFogColor();
    void popFillColor();
    void popScissor();
    void setScissorAligned(uint8_t mode, int32_t ulx, int32_t uly, int32_t lrx, int32_t lry,
                           const AlignmentRecord& align);
    void setRectAlign(const AlignmentRecord& align) { rectAlign = align; }
    void setScissorAlign(const AlignmentRecord& align) { scissorAlign = align; }
    void setExtendedMode(uint8_t mode) { extendedMode = mode & 3u; }
    void setExtendedFlag0(bool on);
    void setExtendedFlags12(uint32_t value);
    void setExtendedFlag3(bool on);

    // ---- texture-memory loads (rdp_loads.cpp). The commands record the load; the same record
    // is replayed into `tmem` (copy mode) when the frame's textures are loaded.
    void loadTile(uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t lrt);
    void loadBlock(uint8_t tile, uint16_t sl, uint16_t tl, uint16_t sh, uint16_t dxt);
    void loadTLUT(uint8_t tile, uint16_t sl, uint16_t tl, uint16_t sh, uint16_t th);
    // Record mode: which TMEM words the load fills and whether a framebuffer is their
    // source. Copy mode: the texels are written into `tmem` as the console's RDP would.
    void loadTileOperation(const TileDescriptor& tile, const ImageDescriptor& image, bool record);
    void loadBlockOperation(const TileDescriptor& tile, const ImageDescriptor& image, bool record);
    void loadTLUTOperation(const TileDescriptor& tile, const ImageDescriptor& image, bool record);
    // Replays a recorded load into `tmem`.
    void replayLoad(const LoadOperation& load);
    // When the memory [start, end) is what the current framebuffer pair drew this frame,
    // the pair is closed so the load reads the drawn result.
    void checkFramebufferOverlap(uint32_t start, uint32_t end);
    // Records TMEM words filled from a GPU framebuffer, with a tile copy when the load is a
    // rectangle of it.
    void loadFromFramebuffer(uint32_t tmemWord, uint32_t words, uint32_t mask, uint32_t start, uint32_t end,
                             uint32_t lineTexels, uint32_t rows, bool split, bool tryTileCopy);
    // Whether a tile-sized load from the current texture image can be served from a
    // framebuffer; changes no TMEM tracking.
    bool probeTileFramebuffer(uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t lrt);
    // The hash of a tile-sized load as texture replacements are keyed; true when a
    // replacement exists.
    bool hashTileLoad(uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t lrt, uint8_t fmt, uint8_t siz,
                      uint16_t value1, uint16_t value2, uint64_t& hashOut);

    // ---- rectangles and triangles (rdp_draws.cpp). Coordinates are 10.2 fixed point;
    // s and t signed 10.5, dsdx and dtdy signed 5.10.
    void fillRect(int32_t ulx, int32_t uly, int32_t lrx, int32_t lry);
    void fillRectAligned(int32_t ulx, int32_t uly, int32_t lrx, int32_t lry, const AlignmentRecord& align);
    void texRect(int32_t ulx, int32_t uly, int32_t lrx, int32_t lry, uint8_t tile, int16_t s, int16_t t, int16_t dsdx,
                 int16_t dtdy, bool flip);
    void texRectAligned(int32_t ulx, int32_t uly, int32_t lrx, int32_t lry, uint8_t tile, int16_t s, int16_t t,
                        int16_t dsdx, int16_t dtdy, bool flip, const AlignmentRecord& align);
    // Appends `count` triangles, three vertices each, already in screen space.
    void drawTriangles(uint32_t count, const float4* positions, const float2* texcoords, const float4* colors,
                       uint8_t tile, uint8_t levels);
    // Widens the texture-coordinate bounds of the pending draw call's tiles to (s, t).
    void extendTileBounds(float s, float t);
    // The same for several coordinates at once, as their least s and t toward zero and their
    // greatest s and t rounded up (each saturated to int32 as extendTileBounds takes it).
    void extendTileBoundsTo(int32_t lowS, int32_t lowT, int32_t highS, int32_t highT);

    // ---- helpers for the other paths
    // x moved by the colour image's width times origin / 256 (no move from 2048 up).
    int32_t movedFromOrigin(int32_t x, uint16_t origin) const;
    // Opens a new framebuffer pair when the colour or depth image changed since the current
    // one began. Inline: every triangle asks, and the answer is nearly always no.
    void checkFramebufferPair() {
        if (colorImageChanged || depthImageChanged) openFramebufferPair();
    }
    void openFramebufferPair();
    // The address of a colour, depth or texture image as the RDP keeps it.
    uint32_t maskAddress(uint32_t address) const;

    // Tops of the stacks.
    uint64_t topCombine() const { return combine[combineStackSize - 1]; }
    const float4& topEnvColor() const { return envColor[envColorStackSize - 1]; }
    const float4& topPrimColor() const { return primColor[primColorStackSize - 1]; }
    const float4& topPrimLOD() const { return primLOD[primColorStackSize - 1]; }
    const float4& topPrimDepth() const { return primDepth[primDepthStackSize - 1]; }
    const float4& topBlendColor() const { return blendColor[blendColorStackSize - 1]; }
    const float4& topFogColor() const { return fogColor[fogColorStackSize - 1]; }
    uint32_t topFillColor() const { return fillColor[fillColorStackSize - 1]; }
    const FixedRect& topScissor() const { return scissor[scissorStackSize - 1]; }

    alignas(8) uint8_t tmem[4096] = {};  // console byte order
    ImageDescriptor texture;
    TileDescriptor tiles[8];
    uint64_t tileHashOverride[8] = {};
    ImageDescriptor colorImage;
    bool colorImageChanged = false;
    uint32_t depthImageAddress = 0;
    bool depthImageChanged = false;
    AlignmentRecord rectAlign;
    AlignmentRecord scissorAlign;
    uint8_t extendedMode = 0;
    uint16_t scissorOriginLeft[stackDepth] = {};
    uint16_t scissorOriginRight[stackDepth] = {};
    uint32_t extendedFlags = 0;
    LoadOperation loadMap[512];  // the last load replayed into each 64-bit TMEM word
    GBI* rdpGBI = nullptr;
    // Length of each raw command in 8-byte units, by opcode; the walk uses the low 6 bits.
    uint8_t commandWords[256] = {};
    RendererState* state;
    uint32_t otherModeL = 0;
    uint32_t otherModeH = 0;
    uint64_t combine[stackDepth] = {};
    float4 envColor[stackDepth];
    float4 primColor[stackDepth];
    float4 primLOD[stackDepth];    // x LOD fraction / 256, y minimum level / 32
    float4 primDepth[stackDepth];  // x z, y delta z
    float4 blendColor[stackDepth];
    float4 fogColor[stackDepth];
    uint32_t fillColor[stackDepth] = {};
    FixedRect scissor[stackDepth];
    uint8_t scissorMode[stackDepth] = {};
    int32_t combineStackSize = 1;
    int32_t envColorStackSize = 1;
    int32_t primColorStackSize = 1;  // shared by primLOD
    int32_t primDepthStackSize = 1;
    int32_t blendColorStackSize = 1;
    int32_t fogColorStackSize = 1;
    int32_t fillColorStackSize = 1;
    int32_t scissorStackSize = 1;  // with scissorMode and both origin arrays
    int32_t convertK[6] = {};
    float4 keyCenter;
    float4 keyScale;
    // A raw command cut off at the end of one list: bytes held and bytes still missing.
    uint32_t partialBytes = 0;
    uint32_t partialMissing = 0;
    alignas(8) uint8_t partialCommand[256] = {};

    // Scratch of the raw triangle command: vertices of the triangles being decoded.
    std::vector<DisplayListCursor> triangleCommands;
    std::vector<float4> trianglePositions;
    std::vector<float2> triangleTexcoords;
    std::vector<float4> triangleColors;
    // The TMEM range records a load from a framebuffer just made (valid until its tile copy
    // is attached).
    std::vector<TMEMRange*> tileCopyTargets;

    // Framebuffer loads and tiles go through GPU copies (the emulator configuration's switch).
    bool copyWithGPU() const;

private:
    // The size fields of a tile; false for a tile number past the eight.
    bool storeTileSize(uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t lrt);
    // Records a load of `type` (0 tile, 1 block, 2 palette) of that tile from the texture
    // image, with the developer messages, and appends it to the workload.
    void recordLoad(int32_t type, uint8_t tile);
    void drawRect(int32_t ulx, int32_t uly, int32_t lrx, int32_t lry, int16_t s, int16_t t, int16_t dsdx, int16_t dtdy,
                  bool flip, const AlignmentRecord& align);
    void storeScissor(uint8_t mode, int32_t ulx, int32_t uly, int32_t lrx, int32_t lry, const AlignmentRecord& align);
};

}  // namespace Prism
