#include "gbi/gbi_manager.h"

// The streaming state lives on the stack; its updates take the library's entry that picks the
// widest vector unit of the processor.
#define XXH_STATIC_LINKING_ONLY
#include <xxhash.h>
#include <xxh_x86dispatch.h>

#include <cstdio>
#include <cstring>
#include <string_view>

namespace Prism {

uint32_t GBI::constant(GBIConstant key) const {
    auto it = constants.find(static_cast<uint32_t>(key));
    return it == constants.end() ? 0u : it->second;
}

GBIManager::GBIManager(const GBIDatabase& database, const GBICommandSets& sets) : database_(&database), sets_(sets) {}

int GBIManager::matchSignature(const std::vector<MicrocodeSignature>& table, const uint8_t* segment, uint32_t available) {
    // One streaming pass: rows are sorted by size, so each longer row continues from the
    // shorter prefix and rows of equal size share one digest.
    XXH3_state_t hashState;
    XXH3_64bits_reset(&hashState);
    uint32_t count = 0;
    uint64_t digest = XXH3_64bits(nullptr, 0);
    int match = -1;
    for (size_t i = 0; i < table.size(); i++) {
        const MicrocodeSignature& row = table[i];
        if (row.size > count) {
            // Rows that reach past the memory image cannot match; neither can the longer ones.
            if (row.size > available) break;
            XXH3_64bits_update(&hashState, segment + count, row.size - count);
            digest = XXH3_64bits_digest(&hashState);
            count = row.size;
        }
        if (digest == row.hash) match = static_cast<int>(i);
        if (row.hash == ~0ull) {
            std::printf("HASH: 0x%016llXULL SIZE: 0x%X\n", static_cast<unsigned long long>(digest), count);
        }
    }
    return match;
}

namespace {

uint32_t bytesAvailable(uint32_t address, uint32_t rdramSize) { return address < rdramSize ? rdramSize - address : 0u; }

}  // namespace

void GBIManager::reportUnknownMicrocode(const uint8_t* rdram, uint32_t dataAddress, uint32_t rdramSize) {
    constexpr uint32_t scanBytes = 2048;
    // The memory image keeps 32-bit words in host order: console byte i of an aligned
    // segment is host byte i ^ 3.
    if (bytesAvailable(dataAddress, rdramSize) < scanBytes) return;
    const uint8_t* data = rdram + dataAddress;
    char buffer[scanBytes];
    for (uint32_t i = 0; i < scanBytes; i++) buffer[i] = static_cast<char>(data[i ^ 3u]);

    std::string_view text(buffer, scanBytes);
    size_t start = text.find("RSP");
    if (start == std::string_view::npos) return;
    size_t end = start;
    while (end < scanBytes && static_cast<uint8_t>(buffer[end]) > 10) end++;
    std::string_view name = text.substr(start, end - start);
    if (name.empty()) return;
    std::fprintf(stderr, "Detected name in data: %.*s\n", static_cast<int>(name.size()), name.data());

    auto word = [&](uint32_t offset) {
        uint32_t v;
        std::memcpy(&v, data + offset, 4);
        return v;
    };
    auto half = [&](uint32_t offset) {
        uint16_t v;
        std::memcpy(&v, data + (offset ^ 2u), 2);
        return v;
    };
    const bool versionTwo = name.size() > 4 && name.find("2.") != std::string_view::npos;
    if (versionTwo && name.find("F3DEX") != std::string_view::npos) {
        std::fprintf(stderr, "Detected text size is 0x%X\n", word(0x410) + half(0x414) + 1u);
        std::fprintf(stderr, "Estimated data size is 0x%X\n", static_cast<uint32_t>(half(0x380)));
    }
    if (versionTwo && name.find("S2DEX") != std::string_view::npos) {
        std::fprintf(stderr, "Detected text size is 0x%X\n", word(0x31C) + half(0x320) + 1u);
    }
}

GBI* GBIManager::getGBIForRDRAM(const uint8_t* rdram, uint32_t textAddress, uint32_t dataAddress, uint32_t rdramSize) {
    const auto& textTable = database_->textSignatures();
    const auto& dataTable = database_->dataSignatures();
    const int textMatch = matchSignature(textTable, rdram + textAddress, bytesAvailable(textAddress, rdramSize));
    const int dataMatch = matchSignature(dataTable, rdram + dataAddress, bytesAvailable(dataAddress, rdramSize));
    if (textMatch < 0 || dataMatch < 0) {
        std::fprintf(stderr, "Unable to find a matching GBI in the current database. This game is not supported in HLE.\n");
        reportUnknownMicrocode(rdram, dataAddress, rdramSize);
        return nullptr;
    }

    // The last text candidate that the data row also lists.
    const GBIDescription* found = nullptr;
    const auto& dataCandidates = dataTable[dataMatch].candidates;
    for (const GBIDescription* candidate : textTable[textMatch].candidates) {
        for (const GBIDescription* d : dataCandidates) {
            if (d == candidate) found = candidate;
        }
    }
    if (found == nullptr || found->kind >= GBIKindCount) {
        std::fprintf(stderr,
                     "Unable to find a GBI that is shared between the text and data segment. Is the GBI database "
                     "configured incorrectly?\n");
        return nullptr;
    }

    GBI& slot = gbis[found->kind];
    if (slot.kind == 0) {
        // A kind-0 version leaves the kind at 0, so its RDP-only set-up runs at every selection.
        slot.kind = found->kind;
        if (sets_.setupRDPCommands != nullptr) sets_.setupRDPCommands(slot, true);
        if (found->kind >= GBIKindF3D && sets_.setupFamily[found->kind] != nullptr) sets_.setupFamily[found->kind](slot);
    }
    slot.flags = found->flags;
    slot.pointLighting = found->pointLighting;
    return &slot;
}

GBI* GBIManager::getRDPGBI() {
    GBI& slot = gbis[GBIKindRDP];
    if (slot.kind == 0) {
        slot.kind = GBIKindRDP;
        if (sets_.setupRDPCommands != nullptr) sets_.setupRDPCommands(slot, false);
    }
    return &slot;
}

}  // namespace Prism
