#pragma once
// Command sets (GBI) and the identification of a task's graphics microcode by the hashes of
// its text and data segments.
#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "gbi/display_list.h"
#include "recomp/memory.h"

namespace Prism {

// GBI kinds; a kind is also the index of the slot that serves it.
enum GBIKind : uint32_t {
    GBIKindNone = 0,      // recognised but not supported: only the RDP commands
    GBIKindRDP = 1,       // raw RDP lists
    GBIKindF3D = 2,
    GBIKindF3DGE = 3,     // F3D with the changes of the "GE007" version
    GBIKindF3DPD = 4,     // F3D with the changes of the "PD" version
    GBIKindF3DWave = 5,   // F3D with the changes of the "Wave Race" version
    GBIKindF3DEX = 6,
    GBIKindF3DEX2 = 7,
    GBIKindF3DZEX2 = 8,
    GBIKindS2DEX = 9,
    GBIKindS2DEX2 = 10,
    GBIKindL3DEX2 = 11,
    GBIKindCount = 12
};

// The four flag bytes of a microcode version. As one word (byte 0 lowest) NoN is bits 8-15.
struct GBIFlags {
    uint8_t lx = 0;   // F3DLX and F3DLP versions
    uint8_t non = 0;  // no near clipping
    uint8_t rej = 0;  // rejection versions
    uint8_t h = 0;    // F3DEX2 2.04H and 2.08H

    uint32_t word() const { return uint32_t(lx) | uint32_t(non) << 8 | uint32_t(rej) << 16 | uint32_t(h) << 24; }
};

// One known microcode version.
struct GBIDescription {
    const char* name;
    uint32_t kind;
    GBIFlags flags;
    uint8_t pointLighting;  // 1 for the versions with positional lights
};

// Keys of a command set's constants map.
enum class GBIConstant : uint32_t {
    mtxModelView = 0,
    mtxProjection = 1,
    mtxMul = 2,
    mtxLoad = 3,
    mtxNoPush = 4,
    mtxPush = 5,
    textureEnable = 6,
    shadingSmooth = 7,
    cullFront = 8,
    cullBack = 9,
    cullBoth = 10
};

// One signature row: the XXH3-64 of the first `size` bytes of a segment as the memory image
// stores it, and the versions whose segment starts with those bytes.
struct MicrocodeSignature {
    uint32_t size = 0;
    uint64_t hash = 0;
    std::vector<const GBIDescription*> candidates;
};

// The two signature tables, each sorted by size (ascending; rows of equal size keep the
// order they were added in). A row whose hash is all ones prints the digest found at its
// size, which is how a maintainer reads the hash of a new microcode.
class GBIDatabase {
public:
    // The shipped rows, sorted on first use.
    static const GBIDatabase& builtIn();
    // One of the known versions by name, or null.
    static const GBIDescription* findDescription(std::string_view name);
    static const std::vector<GBIDescription>& descriptions();

    // Adds a row at its place by size; every name must be a known version.
    void addTextSignature(uint32_t size, uint64_t hash, std::initializer_list<std::string_view> candidates);
    void addDataSignature(uint32_t size, uint64_t hash, std::initializer_list<std::string_view> candidates);

    const std::vector<MicrocodeSignature>& textSignatures() const { return text_; }
    const std::vector<MicrocodeSignature>& dataSignatures() const { return data_; }

private:
    static void insertSorted(std::vector<MicrocodeSignature>& table, uint32_t size, uint64_t hash,
                             std::initializer_list<std::string_view> candidates);
    std::vector<MicrocodeSignature> text_;
    std::vector<MicrocodeSignature> data_;
};

// One command set.
struct GBI {
    uint32_t kind = 0;  // 0: the slot is not set up yet
    GBIResetHandler resetFromTask = nullptr;
    GBIResetHandler resetFromLoad = nullptr;
    GBIHandler commands[256] = {};
    std::unordered_map<uint32_t, uint32_t> constants;
    GBIFlags flags;
    uint8_t pointLighting = 0;

    // The microcode's value of a constant; 0 when the family did not set it.
    uint32_t constant(GBIConstant key) const;
};

// Where the command sets come from: the RDP handlers (at their display-list opcodes for a
// microcode slot, at their raw opcodes for the raw-RDP slot), the set-up of each microcode
// family by kind, and the dispatcher of the extended commands. A family without a set-up
// yet leaves its slot with the RDP handlers alone.
struct GBICommandSets {
    void (*setupRDPCommands)(GBI& gbi, bool microcodePositions) = nullptr;
    void (*setupFamily[GBIKindCount])(GBI& gbi) = {};
    GBIHandler extendedHandler = nullptr;
};

// The command sets the renderer ships (command_sets.cpp lists them).
const GBICommandSets& builtInCommandSets();

class GBIManager {
public:
    explicit GBIManager(const GBIDatabase& database = GBIDatabase::builtIn(),
                        const GBICommandSets& sets = builtInCommandSets());

    // The command set of the microcode whose segments start at the two (masked) physical
    // addresses, or null with the reasons on standard error. Segment bytes past
    // `rdramSize` are never read: rows longer than what is left cannot match.
    GBI* getGBIForRDRAM(const uint8_t* rdram, uint32_t textAddress, uint32_t dataAddress,
                        uint32_t rdramSize = recomp::rdram_usable_size);
    // The raw-RDP command set (slot 1), set up on first use.
    GBI* getRDPGBI();
    GBIHandler getExtendedHandler() const { return sets_.extendedHandler; }

    // Index of the longest row whose prefix hash matches the segment, or -1.
    static int matchSignature(const std::vector<MicrocodeSignature>& table, const uint8_t* segment, uint32_t available);
    // Looks for a version name in an unknown data segment and prints what it finds.
    static void reportUnknownMicrocode(const uint8_t* rdram, uint32_t dataAddress, uint32_t rdramSize = recomp::rdram_usable_size);

    GBI gbis[GBIKindCount];

private:
    const GBIDatabase* database_;
    GBICommandSets sets_;
};

}  // namespace Prism
