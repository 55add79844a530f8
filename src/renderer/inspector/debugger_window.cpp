// The "Debugger" tab: view switches, frame statistics, VI registers, warnings, S2D commands,
// the RSP lists, the framebuffer-pair tree, the picked-call popup and the contents of one
// draw call with its dumps.
#include <imgui.h>
#include <SDL2/SDL_scancode.h>

#include <cstdio>
#include <cstring>
#include <fstream>

#include "framebuffers/framebuffer_manager.h"
#include "framebuffers/workload.h"
#include "inspector/debugger.h"
#include "inspector/editor_widgets.h"
#include "inspector/texture_replacement.h"
#include "texture_cache/texture.h"
#include "texture_cache/texture_cache.h"
#include "vi/vi.h"

namespace Prism {

namespace {

using editor::text;

// Takes `count` bits of `word` starting at bit `low`, shifted down to bit 0: bits(0x00030000, 16,
// 12) is 3. `low` and `count` must both stay below 32, since shifting a 32-bit value by its full
// width is undefined.
uint32_t bits(uint32_t word, uint32_t low, uint32_t count) { return (word >> low) & ((1u << count) - 1u); }

// Each line carries its own depth. The indent is applied before the text and taken back after it,
// so a list leaves the caller's indentation as it found it, whatever depth its last line has.
void showLines(const std::vector<TextLine>& lines) {
    for (const TextLine& line : lines) {
        for (int i = 0; i < line.indent; i++) ImGui::Indent();
        text("%s", line.text.c_str());
        for (int i = 0; i < line.indent; i++) ImGui::Unindent();
    }
}

// Callers ask ImGui::IsItemHovered() right after this returns and mean the header, so nothing that
// submits another ImGui item may be added after CollapsingHeader. An open header needs no matching
// pop, unlike treeNode.
bool header(const char* label) {
    const bool open = ImGui::CollapsingHeader(label);
    editor::logItem(label, "header");
    return open;
}

// The id is separate from the label because several labels contain values that change from frame
// to frame, such as the combine words. With a fixed id the node keeps its open state while its
// text changes. A caller must call ImGui::TreePop() when this returns true, and only then.
bool treeNode(const char* id, const char* label) {
    const bool open = ImGui::TreeNode(id, "%s", label);
    editor::logItem(label, "tree node");
    return open;
}

// These two types have a viewport and transforms, and their triangles are read through
// faceIndices. Calls of the other types are listed from the rdp arrays instead.
bool is3D(uint32_t type) { return type == Projection::TypePerspective || type == Projection::TypeOrthographic; }

// Every call of a projection (or only calls first..first+count-1) tinted by the hover colour.
void tintCalls(Projection& projection, uint64_t first = 0, uint64_t count = UINT64_MAX) {
    // The loop is bounded by the stored count and by the vector's real size, whichever is smaller,
    // so a count that disagrees with the storage cannot index past its end. The other walks over
    // pairs, projections and calls in this code use the same bound.
    const uint32_t calls = std::min<uint32_t>(projection.drawCallCount, uint32_t(projection.drawCalls.size()));
    // The range is tested as k - first < count because first + count could wrap: with first = 5
    // and the default count of UINT64_MAX the sum would be 4 and nothing would be tinted. The
    // subtraction cannot go negative, since k starts at `first`.
    for (uint64_t k = first; k < calls && k - first < count; k++) projection.drawCalls[k].tag = hoverColor();
}

// Checked lookup for indices that come from captured commands or from picks: null when the pair or
// the projection is out of range. The pointer refers into the workload's vectors and lasts only as
// long as they are not resized.
Projection* projectionAt(Workload& w, uint32_t pair, uint32_t projection) {
    if (pair >= std::min<uint32_t>(w.fbPairCount, uint32_t(w.fbPairs.size()))) return nullptr;
    FramebufferPair& p = w.fbPairs[pair];
    if (projection >= std::min<uint32_t>(p.projectionCount, uint32_t(p.projections.size()))) return nullptr;
    return &p.projections[projection];
}

// Picked calls are kept in the debugger state between inspector frames, while the workload passed
// in may hold fewer calls than when they were picked. The indices are therefore checked again at
// each lookup, and null means the call is not there.
DrawCall* callAt(Workload& w, const PickedCall& c) {
    Projection* projection = projectionAt(w, c.pair, c.projection);
    if (projection == nullptr || c.call >= std::min<uint32_t>(projection->drawCallCount, uint32_t(projection->drawCalls.size()))) return nullptr;
    return &projection->drawCalls[c.call];
}

// Writes `bytes` to the path the save dialog gives for one filter; silent when nothing is
// chosen or the file cannot be written.
void dumpThroughDialog(const char* filterName, const char* extensions, const void* bytes, size_t size, bool asText) {
    // The dialog callback may be unset, in which case the dump buttons do nothing.
    if (!editor::dialogs().saveFile) return;
    const std::filesystem::path chosen = editor::dialogs().saveFile({FileFilter{filterName, extensions}});
    if (chosen.empty()) return;
    // Text mode lets the platform translate line ends in shader source. TMEM bytes need binary
    // mode, because there a translated 0x0A would change the data. Both modes replace the contents
    // of an existing file.
    std::ofstream out(chosen, asText ? std::ios::out | std::ios::trunc : std::ios::binary | std::ios::trunc);
    if (!out) return;
    out.write(static_cast<const char*>(bytes), std::streamsize(size));
}

// The RDRAM synchronizations, totals and colours come first, then the lines.
void frameStatsLines(const FrameStats& stats) {
    text("Frame stats");
    text("Draw calls: %u", stats.drawCalls);
    text("Triangles: %u", stats.triangles);
    text("Framebuffer Pairs: %u", stats.framebufferPairs);
    text("RDRAM Synchronizations: %u", stats.rdramSynchronizations);
    ImGui::NewLine();
}

// One text line per row index r, with the elements m[r][0] to m[r][3] from left to right, so the
// listing follows the storage order of float4x4.
void rowsOf(const float4x4& m) {
    ImGui::Indent();
    for (int r = 0; r < 4; r++) text("%f %f %f %f", m.m[r][0], m.m[r][1], m.m[r][2], m.m[r][3]);
    ImGui::Unindent();
}

void groupLine(const MatrixGroup& g) {
    text("0x%08X (POS %u ROT %u SCA %u SKEW %u PERSP %u VERT %u TC %u TILE %u LOOKAT %u ORDER %u ASPECT %u EDIT %u)", g.id, g.position,
         g.rotation, g.scale, g.skew, g.perspective, g.vertices, g.texcoords, g.tile, g.lookAt, g.order, g.aspect, g.editable);
}

// Tile corners are fixed point with two fraction bits, so the raw value is shown with its quarter
// beside it: a raw 6 is 1.50 and a raw 124 is 31.00.
void cornerLines(const TileDescriptor& t) {
    text("Upper left S %u (%0.2f)", t.uls, t.uls / 4.0f);
    text("Upper left T %u (%0.2f)", t.ult, t.ult / 4.0f);
    text("Lower right S %u (%0.2f)", t.lrs, t.lrs / 4.0f);
    text("Lower right T %u (%0.2f)", t.lrt, t.lrt / 4.0f);
}

void namedLine(const char* label, const std::string& name) { text("%s %s", label, name.c_str()); }

// A tile descriptor's lines, as a load operation's tile and a sampled tile show them.
void tileDescriptorLines(const TileDescriptor& t) {
    namedLine("Addressing S", addressingName(t.cms));
    namedLine("Addressing T", addressingName(t.cmt));
    text("Mask S %u", t.masks);
    text("Mask T %u", t.maskt);
    text("Shift S %u", t.shifts);
    text("Shift T %u", t.shiftt);
    cornerLines(t);
    namedLine("Color format:", pixelFormatName(t.fmt));
    namedLine("Pixel size:", pixelSizeName(t.siz));
    text("Line %u", t.line);
    text("TMEM %u", t.tmem);
    text("Palette %u", t.palette);
}

// Jump handling of a load operation or tile node: its open state forced, and a scroll to it.
void forceOpen(const DebuggerState& state, bool target) {
    // ImGuiCond_Always overrides what the user opened or closed, so this acts only in the frame
    // that carries a jump request. In that frame nodes that are not the target are closed as well.
    // It has to run directly before the node is submitted, because the setting applies to the next
    // item.
    if (state.jumpRequested) ImGui::SetNextItemOpen(target, ImGuiCond_Always);
}

// What the functions below need to show one draw call, held by reference. pairTree builds it as a
// temporary around a single callContents call, so it must not be stored: its references point into
// the workload and into drawDebugger's arguments. `key` and `create` are outputs, filled by the
// "Create draw call mod" button.
struct CallContext {
    DebuggerState& state;
    Workload& w;
    FramebufferManager* manager;
    TextureCache* cache;
    const ReplacementPopups& popups;
    const FramebufferPair& pair;
    const Projection& projection;
    const DrawCall& call;
    DrawCallKey& key;
    bool& create;
};

void vertexLines(const CallContext& c) {
    const Workload& w = c.w;
    // Three consecutive face indices make a triangle, so a call with indexStart3D = 30 and 2
    // triangles covers entries 30 to 35. The arithmetic is done in 64 bits so that a large start
    // or count cannot wrap round to a small index.
    for (uint64_t j = c.call.indexStart3D; j < uint64_t(c.call.indexStart3D) + 3ull * c.call.triangleCount; j++) {
        // Leaving the loop is right here, since the later entries lie past the end too. A vertex
        // that fails the next check is only skipped, because the index after it may still be
        // valid.
        if (j >= w.faceIndices.size()) break;
        const uint32_t v = w.faceIndices[j];
        // The vertex index is used with a different stride in each array: three floats per
        // position, two per texture coordinate, four bytes of normal or colour, one entry
        // elsewhere. Vertex 10 thus needs positions up to 32, texcoords up to 21 and normColors up
        // to 43. All the arrays are checked before any is read, so a partly filled vertex produces
        // no line.
        if (uint64_t(v) * 3 + 2 >= w.positions.size() || uint64_t(v) * 2 + 1 >= w.texcoords.size() || uint64_t(v) * 4 + 3 >= w.normColors.size() ||
            v >= w.viewProjIndices.size() || v >= w.worldIndices.size() || v >= w.fogIndices.size() || v >= w.lightIndices.size() ||
            v >= w.lightCounts.size() || v >= w.lookAtIndices.size() || v >= w.transformedPositions.size() || v >= w.screenPositions.size()) {
            continue;
        }
        const float4& tf = w.transformedPositions[v];
        const float4& scr = w.screenPositions[v];
        text("#%u: INDEX %u POS %0.2f %0.2f %0.2f TC %0.2f %0.2f NORM/COL %u %u %u %u VIEWPROJ %u WORLD %u FOG %u LIGHT %u/%u LOOKAT %u "
             "POS_TF %0.2f %0.2f %0.2f %0.2f POS_SCR %0.2f %0.2f %0.4f",
             uint32_t(j), v, w.positions[v * 3], w.positions[v * 3 + 1], w.positions[v * 3 + 2], w.texcoords[v * 2], w.texcoords[v * 2 + 1],
             w.normColors[v * 4], w.normColors[v * 4 + 1], w.normColors[v * 4 + 2], w.normColors[v * 4 + 3], w.viewProjIndices[v],
             w.worldIndices[v], w.fogIndices[v], w.lightIndices[v], w.lightCounts[v], w.lookAtIndices[v], tf.x, tf.y, tf.z, tf.w, scr.x,
             scr.y, scr.z);
    }
}

void matrixLines(const Workload& w, const char* which, uint32_t t) {
    // An address that is not recorded for this transform reads as 0, so the two address lines are
    // printed in every case. The group and the matrix rows are left out when their index is out of
    // range, and only their headings remain.
    const auto at = [](const std::vector<uint32_t>& list, uint32_t i) { return i < list.size() ? list[i] : 0u; };
    text("%s matrix segmented address: 0x%08X", which, at(w.worldSegmentedAddresses, t));
    text("%s matrix physical address: 0x%08X", which, at(w.worldPhysicalAddresses, t));
    text("%s matrix group:", which);
    if (t < w.worldGroupIndices.size() && w.worldGroupIndices[t] < w.matrixGroups.size()) {
        ImGui::Indent();
        groupLine(w.matrixGroups[w.worldGroupIndices[t]]);
        ImGui::Unindent();
    }
    text("%s matrix:", which);
    if (t < w.worldTransforms.size()) rowsOf(w.worldTransforms[t]);
}

void loadOperationNode(const CallContext& c, uint32_t i) {
    // `i` counts within the call, while `index` is the position in the workload-wide list. Jump
    // targets are stored as workload-wide positions, so the comparison below uses `index`.
    const uint64_t index = uint64_t(c.call.loadOperationIndex) + i;
    if (index >= c.w.loadOperations.size()) return;
    const LoadOperation& op = c.w.loadOperations[index];
    ImGui::PushID(int(i));
    // A negative target means that no load operation is wanted. It is tested before the cast
    // because -1 converted to uint64_t becomes a huge positive number.
    const bool target = c.state.targetLoadOperation >= 0 && index == uint64_t(c.state.targetLoadOperation);
    forceOpen(c.state, target);
    char label[48];
    std::snprintf(label, sizeof(label), "Load operation #%d:", int(i));
    if (treeNode("load", label)) {
        // The scroll position is taken where the cursor stands, so this belongs right after the
        // node and before its contents; 0.0f puts that spot at the top of the view.
        if (c.state.jumpRequested && target) ImGui::SetScrollHereY(0.0f);
        ImGui::Indent();
        text("Texture");
        ImGui::Indent();
        text("Address: 0x%08X", op.texture.address);
        namedLine("Color format:", pixelFormatName(op.texture.fmt));
        namedLine("Pixel size:", pixelSizeName(op.texture.siz));
        text("Width: %u", op.texture.width);
        ImGui::Unindent();
        text("Tile");
        ImGui::Indent();
        tileDescriptorLines(op.tile);
        ImGui::Unindent();
        text("Operation");
        ImGui::Indent();
        static const char* const types[3] = {"Tile", "Block", "TLUT"};
        // The range check guards the lookup in `types`. An operation of any other type shows an
        // empty "Type:" line and none of its coordinates, since their meaning depends on the type.
        if (op.type >= 0 && op.type <= 2) {
            text("Type: %s", types[op.type]);
            text("Tile #%u", op.tileIndex);
            text("Upper left S %u (%0.2f)", op.uls, op.uls / 4.0f);
            text("Upper left T %u (%0.2f)", op.ult, op.ult / 4.0f);
            text("Lower right S %u (%0.2f)", op.lrs, op.lrs / 4.0f);
            // For a block load the fourth coordinate field carries the DXT step rather than a
            // lower right T, so it is printed raw and not divided by 4.
            if (op.type == 1) text("DXT %u", op.lrt);
            else text("Lower right T %u (%0.2f)", op.lrt, op.lrt / 4.0f);
        } else {
            text("Type:");
        }
        ImGui::Unindent();
        ImGui::Unindent();
        ImGui::TreePop();
    }
    ImGui::PopID();
}

void dumpTMEM(const CallContext& c, uint64_t hash) {
    if (c.cache == nullptr) return;
    uint32_t slot = 0;
    // The replacement lookup yields the cache slot for this hash as of the workload's submission
    // frame, and the texture in that slot holds the TMEM bytes. A miss at either step ends the
    // dump before the save dialog opens.
    if (!c.cache->getTextureReplacement(hash, c.w.submissionFrame, slot)) return;
    const Texture* texture = c.cache->getTexture(slot);
    if (texture == nullptr) return;
    dumpThroughDialog("BIN File", "bin", texture->bytesTMEM.data(), texture->bytesTMEM.size(), false);
}

void tileNode(const CallContext& c, uint32_t i) {
    const uint64_t index = uint64_t(c.call.tileIndex) + i;
    if (index >= c.w.drawCallTiles.size()) return;
    const DrawCallTile& tile = c.w.drawCallTiles[index];
    const TileDescriptor& t = tile.tile;
    ImGui::PushID(int(i));
    // The same scheme as for load operations: the target is a position in drawCallTiles, and a
    // negative value stands for none.
    const bool target = c.state.targetTile >= 0 && index == uint64_t(c.state.targetTile);
    forceOpen(c.state, target);
    char label[48];
    std::snprintf(label, sizeof(label), "Texture tile #%d:", int(i));
    if (treeNode("tile", label)) {
        if (c.state.jumpRequested && target) ImGui::SetScrollHereY(0.0f);
        ImGui::Indent();
        tileDescriptorLines(t);
        text("Sample Width %u", tile.sampledWidth);
        text("Sample Height %u", tile.sampledHeight);
        // A range whose minimum lies above its maximum contains no coordinate, so its two lines
        // are left out.
        if (tile.maxS >= tile.minS && tile.maxT >= tile.minT) {
            text("Min Texcoord: %d %d", tile.minS, tile.minT);
            text("Max Texcoord: %d %d", tile.maxS, tile.maxT);
        }
        // The tile's hash has two uses. For an ordinary texture it identifies the entry in the
        // texture cache, and the replacement controls are offered. For a tile taken from a
        // framebuffer it is the key into the manager's tile copies, and the copy's source area is
        // listed if it is still present.
        if (tile.fromFramebuffer == 0) {
            // The other mode is one 64-bit value with the low register word in the lower half.
            // Cycle type and texture filter, on which the shift depends, are in the high word,
            // hence the shift by 32.
            if (c.cache != nullptr) drawTextureReplacement(c.popups, *c.cache, tile.textureHash, replacementShift(uint32_t(c.call.otherMode >> 32)));
        } else if (c.manager != nullptr) {
            auto found = c.manager->tileCopies.find(tile.textureHash);
            if (found != c.manager->tileCopies.end()) {
                const TileCopy& copy = found->second;
                char copyLabel[48];
                std::snprintf(copyLabel, sizeof(copyLabel), "Tile Copy ID %llu", (unsigned long long)copy.id);
                if (treeNode("Tile Copy", copyLabel)) {
                    ImGui::Indent();
                    text("Address %u / 0x%X", copy.address, copy.address);
                    text("Left %u", copy.left);
                    text("Top %u", copy.top);
                    text("Width %u", copy.width);
                    text("Height %u", copy.height);
                    ImGui::Unindent();
                    ImGui::TreePop();
                }
            }
        }
        if (editor::button("Dump TMEM")) dumpTMEM(c, tile.textureHash);
        ImGui::Unindent();
        ImGui::TreePop();
    }
    ImGui::PopID();
}

void callContents(const CallContext& c) {
    const DrawCall& call = c.call;
    const Workload& w = c.w;
    if (editor::button("Create draw call mod")) {
        // The key is reset first, so tiles without a hash keep the default entry instead of one
        // left by an earlier request.
        c.key = DrawCallKey();
        // The loop stops at eight tiles whatever tileCount says, which keeps the index into
        // tmemHashes below 8. Each hash goes to the slot of its tile number, so a skipped tile
        // leaves a gap and does not move the later ones.
        for (uint32_t t = 0; t < call.tileCount && t < 8; t++) {
            const uint64_t index = uint64_t(call.tileIndex) + t;
            if (index < w.drawCallTiles.size() && w.drawCallTiles[index].textureHash != 0) c.key.tmemHashes[t] = w.drawCallTiles[index].textureHash;
        }
        c.key.combineL = uint32_t(call.combine);
        c.key.combineH = uint32_t(call.combine >> 32);
        c.key.otherModeL = uint32_t(call.otherMode);
        c.key.otherModeH = uint32_t(call.otherMode >> 32);
        c.key.geometryMode = call.geometryMode;
        // This is drawDebugger's createPreset output. It is cleared at the start of each
        // drawDebugger call, so the request is seen for a single frame.
        c.create = true;
    }
    // The mask covers the same 28 bits that the loop visits. A word with only bits 28 to 31 set
    // therefore shows no section, rather than a heading with nothing under it.
    if ((call.attributeChanges & 0x0FFFFFFFu) != 0) {
        text("Draw Attributes Changed");
        ImGui::Indent();
        for (uint32_t b = 0; b < 28; b++) {
            if (testBit(call.attributeChanges, b)) text("%s", drawAttributeName(b));
        }
        ImGui::Unindent();
    }
    if (c.projection.type == Projection::TypeRectangle) {
        ImGui::NewLine();
        const FixedRect& r = call.rect;
        // Rectangle coordinates are in quarter pixels: a raw lrx of 1280 is shown as 320.00.
        text("Rect: %d %d %d %d (%0.2f %0.2f %0.2f %0.2f)", r.ulx, r.uly, r.lrx, r.lry, r.ulx * 0.25f, r.uly * 0.25f, r.lrx * 0.25f, r.lry * 0.25f);
        // The step is a signed 16-bit value with ten fraction bits. The raw field prints as
        // unsigned, while the cast restores the sign before scaling: 1024 gives 1.000000 and 64512
        // gives -1.000000.
        text("Dsdx: %u (%0.6f)", call.rectStepS, int16_t(call.rectStepS) / 1024.0f);
        text("Dtdy: %u (%0.6f)", call.rectStepT, int16_t(call.rectStepT) / 1024.0f);
    }
    ImGui::NewLine();
    text("Triangle count: %u", call.triangleCount);
    if (is3D(c.projection.type)) {
        text("Face Indices Start: %u", call.indexStart3D);
        if (treeNode("Vertex contents", "Vertex contents")) {
            ImGui::Indent();
            vertexLines(c);
            ImGui::Unindent();
            ImGui::TreePop();
        }
        char label[64];
        std::snprintf(label, sizeof(label), "Min/Max model matrix: %u/%u", call.minWorldMatrix, call.maxWorldMatrix);
        if (treeNode("Min/Max model matrix", label)) {
            ImGui::Indent();
            matrixLines(w, "Min", call.minWorldMatrix);
            matrixLines(w, "Max", call.maxWorldMatrix);
            ImGui::Unindent();
            ImGui::TreePop();
        }
        ImGui::NewLine();
    } else if (treeNode("Triangle contents", "Triangle contents")) {
        ImGui::Indent();
        // These vertices are stored already in triangle order, so j addresses the arrays directly
        // without an index list. Vertex 5 uses positions 20 to 23, texcoords 10 and 11 and colours
        // 20 to 23. Once one array is exhausted the later vertices cannot be complete either, so
        // the loop ends.
        for (uint64_t j = call.secondIndexStart; j < uint64_t(call.secondIndexStart) + 3ull * call.triangleCount; j++) {
            if (j * 4 + 3 >= w.rdpPositions.size() || j * 2 + 1 >= w.rdpTexcoords.size() || j * 4 + 3 >= w.rdpColors.size()) break;
            const float* p = &w.rdpPositions[j * 4];
            const float* t = &w.rdpTexcoords[j * 2];
            const float* col = &w.rdpColors[j * 4];
            text("#%u: POS %0.3f %0.3f %0.3f %0.3f TC %0.3f %0.3f COL %0.3f %0.3f %0.3f %0.3f", uint32_t(j), p[0], p[1], p[2], p[3], t[0], t[1],
                 col[0], col[1], col[2], col[3]);
        }
        ImGui::Unindent();
        ImGui::TreePop();
    }
    for (uint32_t i = 0; i < call.loadOperationCount; i++) {
        // The entries of one call are contiguous, so the first index past the end means the
        // remaining ones are past it too. Without this stop a damaged count could keep the loop
        // running for a very long time.
        if (uint64_t(call.loadOperationIndex) + i >= w.loadOperations.size()) break;
        loadOperationNode(c, i);
    }
    for (uint32_t i = 0; i < call.tileCount; i++) {
        if (uint64_t(call.tileIndex) + i >= w.drawCallTiles.size()) break;
        tileNode(c, i);
    }
    char label[64];
    std::snprintf(label, sizeof(label), "Combine: %u %u", uint32_t(call.combine), uint32_t(call.combine >> 32));
    if (treeNode("Combine", label)) {
        ImGui::Indent();
        // Both cycles are listed whatever the cycle type is, so the second one also appears for a
        // call that runs a single cycle.
        for (uint32_t cycle = 0; cycle < 2; cycle++) {
            text("Cycle #%u:", cycle);
            ImGui::Indent();
            text("Color: %s", colorCombinerText(call.combine, cycle).c_str());
            text("Alpha: %s", alphaCombinerText(call.combine, cycle).c_str());
            ImGui::Unindent();
        }
        ImGui::Unindent();
        ImGui::TreePop();
    }
    std::snprintf(label, sizeof(label), "Other mode low: %u", uint32_t(call.otherMode));
    if (treeNode("Other mode low", label)) {
        ImGui::Indent();
        showLines(otherModeLowLines(uint32_t(call.otherMode)));
        text("Force blender: %d", int(bits(uint32_t(call.otherMode), 14, 1)));
        // The blender lines take the whole 64-bit mode rather than just the low word shown in this
        // node.
        showLines(blenderLines(call.otherMode));
        ImGui::Unindent();
        ImGui::TreePop();
    }
    std::snprintf(label, sizeof(label), "Other mode high: %u", uint32_t(call.otherMode >> 32));
    if (treeNode("Other mode high", label)) {
        ImGui::Indent();
        showLines(otherModeHighLines(uint32_t(call.otherMode >> 32)));
        ImGui::Unindent();
        ImGui::TreePop();
    }
    std::snprintf(label, sizeof(label), "Geometry mode: %u", call.geometryMode);
    if (treeNode("Geometry mode", label)) {
        ImGui::Indent();
        const uint32_t g = call.geometryMode;
        // The flags are read at fixed bit positions: a geometry mode of 0x00020004 shows Lighting
        // 1 and Shading 1, and the other fixed flags 0.
        text("Lighting: %d", int(bits(g, 17, 1)));
        text("Point lighting: %d", int(bits(g, 22, 1)));
        text("Texture gen: %d", int(bits(g, 18, 1)));
        text("Texture gen linear: %d", int(bits(g, 19, 1)));
        text("Fog: %d", int(bits(g, 16, 1)));
        // Culling and smooth shading have no fixed position here; the call brings the masks that
        // locate them. The cull value is printed as the masked bits, not shifted down, so it reads
        // as a large number when the mask sits high in the word.
        text("Cull flags: %u", g & call.cullMask);
        text("Shading: %u", bits(g, 2, 1));
        text("Shading smooth: %u", (g & call.smoothShadingMask) != 0 ? 1u : 0u);
        ImGui::Unindent();
        ImGui::TreePop();
    }
    text("Prim color: %f %f %f %f", call.primColor.x, call.primColor.y, call.primColor.z, call.primColor.w);
    text("Prim LOD (Frac/Min): %f %f", call.primLOD.x, call.primLOD.y);
    text("Prim depth (Z/DZ): %f %f", call.primDepth.x, call.primDepth.y);
    text("Env color: %f %f %f %f", call.envColor.x, call.envColor.y, call.envColor.z, call.envColor.w);
    text("Fog color: %f %f %f %f", call.fogColor.x, call.fogColor.y, call.fogColor.z, call.fogColor.w);
    // The fill colour word has no format of its own. How it splits into channels depends on the
    // pixel size of the colour image it is written to, which is why the pair is consulted.
    const float4 fill = decodeFillColor(call.fillColor, c.pair.colorSiz);
    text("Fill color: %f %f %f %f", fill.x, fill.y, fill.z, fill.w);
    text("Blend color: %f %f %f %f", call.blendColor.x, call.blendColor.y, call.blendColor.z, call.blendColor.w);
    text("Convert K: %d %d %d %d %d %d", call.convert[0], call.convert[1], call.convert[2], call.convert[3], call.convert[4], call.convert[5]);
    text("Key center: %f %f %f", call.keyCenter.x, call.keyCenter.y, call.keyCenter.z);
    text("Key scale: %f %f %f", call.keyScale.x, call.keyScale.y, call.keyScale.z);
    text("Scissor: %d %d %d %d", call.scissor.ulx, call.scissor.uly, call.scissor.lrx, call.scissor.lry);
    text("Scissor Mode: %u", call.scissorMode);
    // Both buttons are submitted before either result is tested. Calling them inside the condition
    // would skip the second one in the frame where the first is clicked, and it would vanish for
    // that frame.
    const bool pixel = editor::button("Dump Pixel Shader");
    const bool vertex = editor::button("Dump Vertex Shader");
    if (pixel || vertex) {
        // The shader text is generated only after a click, not for each frame the call is open.
        // `chosen` refers into `shader`, so the dump has to happen inside this block.
        const RasterShaderText shader = rasterShaderText(call.shaderDescription);
        const std::string& chosen = pixel ? shader.pixel : shader.vertex;
        dumpThroughDialog("HLSL", "hlsl", chosen.data(), chosen.size(), true);
    }
}

// Reads a value out of the operation's raw byte record. memcpy is used because the bytes carry no
// alignment guarantee for T. T must be trivially copyable, and offset + sizeof(T) must stay within
// `fields`; neither is checked here.
template <class T>
T operationField(const FramebufferOperation& op, size_t offset) {
    T value{};
    std::memcpy(&value, op.fields + offset, sizeof(T));
    return value;
}

void operationLines(const FramebufferOperation& op) {
    // `kind` decides how the byte record is laid out, so the offsets in each case must match the
    // code that writes the records. Kinds 1 and 2 both start with an address at byte 0 and a tile
    // id at byte 8; kind 3 has a layout of its own.
    switch (op.kind) {
        case 1:
            text("WriteChanges");
            text("Address: 0x%08X", operationField<uint32_t>(op, 0));
            text("Tile ID: %llu", (unsigned long long)operationField<uint64_t>(op, 8));
            break;
        case 2: {
            const TileCopyRegion region = operationField<TileCopyRegion>(op, 16);
            text("CreateTileCopy");
            text("Address (Operation): 0x%08X", operationField<uint32_t>(op, 0));
            text("Tile ID: %llu", (unsigned long long)operationField<uint64_t>(op, 8));
            text("Address (Tile): 0x%08X", region.address);
            text("Left: %u", region.left);
            text("Top: %u", region.top);
            text("Right: %u", region.right);
            text("Bottom: %u", region.bottom);
            namedLine("Pixel Size:", pixelSizeName(region.siz));
            namedLine("Pixel Format:", pixelFormatName(region.fmt));
            break;
        }
        case 3: {
            uint32_t shift[2] = {}, mask[2] = {};
            // Shift and mask are pairs of 32-bit words lying next to each other, at bytes 28 to 35
            // and 36 to 43. The hash follows at byte 48, so bytes 44 to 47 are not read.
            std::memcpy(shift, op.fields + 28, 8);
            std::memcpy(mask, op.fields + 36, 8);
            text("ReinterpretTile");
            text("Source Tile ID: %llu", (unsigned long long)operationField<uint64_t>(op, 0));
            namedLine("Source Pixel Size:", pixelSizeName(op.fields[8]));
            namedLine("Source Pixel Format:", pixelFormatName(op.fields[9]));
            text("Destination Tile ID: %llu", (unsigned long long)operationField<uint64_t>(op, 16));
            namedLine("Destination Pixel Size:", pixelSizeName(op.fields[24]));
            namedLine("Destination Pixel Format:", pixelFormatName(op.fields[25]));
            text("UL Scale S: %d", int(op.fields[26]));
            text("UL Scale T: %d", int(op.fields[27]));
            text("Texel Shift: %u %u", shift[0], shift[1]);
            text("Texel Mask: 0x%X 0x%X", mask[0], mask[1]);
            text("TLUT Hash: 0x%016llx", (unsigned long long)operationField<uint64_t>(op, 48));
            break;
        }
        default: text("Unknown"); break;
    }
}

// The inner nodes use the fixed ids "ops" and "op", so `id` and the operation number are pushed to
// tell the lists and their entries apart. A second list under the same pair needs a different
// `id`, or the two would open and close together. An empty list draws nothing.
void operationList(const std::vector<FramebufferOperation>& ops, int id, const char* label) {
    if (ops.empty()) return;
    ImGui::PushID(id);
    if (treeNode("ops", label)) {
        ImGui::Indent();
        for (size_t k = 0; k < ops.size(); k++) {
            const std::string name = "Operation #" + std::to_string(k);
            ImGui::PushID(int(k));
            if (treeNode("op", name.c_str())) {
                ImGui::Indent();
                operationLines(ops[k]);
                ImGui::Unindent();
                ImGui::TreePop();
            }
            ImGui::PopID();
        }
        ImGui::Unindent();
        ImGui::TreePop();
    }
    ImGui::PopID();
}

void projectionDetails(Workload& w, const Projection& projection) {
    const FixedRect& s = projection.scissor;
    text("Scissor: %d %d %d %d", s.ulx, s.uly, s.lrx, s.lry);
    ImGui::NewLine();
    // The projection's index selects a viewport, a group and transforms only for the two 3D types,
    // so other projections end with their scissor.
    if (!is3D(projection.type)) return;
    const uint32_t t = projection.index;
    // There are four clip ratios per viewport: viewport 3 uses entries 12 to 15. The product is
    // formed in 64 bits so that a large index fails the test instead of wrapping past it.
    if (t < w.viewports.size() && uint64_t(t) * 4 + 3 < w.viewportClipRatios.size()) {
        const RSPViewport& v = w.viewports[t];
        const int16_t* clip = reinterpret_cast<const int16_t*>(&w.viewportClipRatios[t * 4]);
        // Each edge is the viewport centre minus clip ratio times half extent, multiplied by 4 to
        // give quarter pixels like the scissor. With translate.x = 160, scale.x = 160 and ratios 1
        // and -1, the edges are 0 and 1280, which is 0 to 320 pixels.
        const int32_t x1 = int32_t(std::lround(4.0f * (v.translate.x - clip[0] * v.scale.x)));
        const int32_t y1 = int32_t(std::lround(4.0f * (v.translate.y - clip[1] * v.scale.y)));
        const int32_t x2 = int32_t(std::lround(4.0f * (v.translate.x - clip[2] * v.scale.x)));
        const int32_t y2 = int32_t(std::lround(4.0f * (v.translate.y - clip[3] * v.scale.y)));
        ImGui::NewLine();
        text("Viewport Scale: %f %f %f", v.scale.x, v.scale.y, v.scale.z);
        text("Viewport Translate: %f %f %f", v.translate.x, v.translate.y, v.translate.z);
        text("Viewport Clip Ratios: %d %d %d %d", clip[0], clip[1], clip[2], clip[3]);
        // Which edge comes out smaller depends on the signs of the ratios and the scale, so the
        // corners are sorted before printing.
        text("Viewport Rect: %d %d %d %d", std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2));
        ImGui::NewLine();
    }
    text("Matrix group:");
    if (t < w.viewProjGroupIndices.size() && w.viewProjGroupIndices[t] < w.matrixGroups.size()) {
        ImGui::Indent();
        groupLine(w.matrixGroups[w.viewProjGroupIndices[t]]);
        ImGui::Unindent();
    }
    // The table holds references, so the three transform lists are not copied each frame. A list
    // too short for this index leaves its heading without rows.
    const struct {
        const char* label;
        const std::vector<float4x4>& list;
    } matrices[3] = {{"View (estimate):", w.viewTransforms}, {"Projection (estimate):", w.projTransforms}, {"Merged projection (RSP):", w.viewProjTransforms}};
    for (const auto& m : matrices) {
        text("%s", m.label);
        if (t < m.list.size()) rowsOf(m.list[t]);
        ImGui::NewLine();
    }
    ImGui::NewLine();
}

// Draws the tree of pairs, projections and calls. Besides listing, it writes hover colours into
// the calls' tags, so it must run after the statistics pass, which rewrites those tags. During a
// jump each level compares itself with the same target fields, so the whole path down to the call
// opens in one frame and other headers met on the way are closed.
void pairTree(DebuggerState& state, Workload& w, FramebufferManager* manager, TextureCache* cache, const ReplacementPopups& popups,
              DrawCallKey& key, bool& create) {
    const uint32_t pairs = std::min<uint32_t>(w.fbPairCount, uint32_t(w.fbPairs.size()));
    for (uint32_t p = 0; p < pairs; p++) {
        FramebufferPair& pair = w.fbPairs[p];
        ImGui::PushID(int(p));
        if (state.jumpRequested) ImGui::SetNextItemOpen(p == state.targetPair, ImGuiCond_Always);
        const std::string name = framebufferPairName(p);
        const bool open = header(name.c_str());
        // The hover state belongs to the last submitted item, so it is saved here before any text
        // follows the header.
        const bool pairHovered = ImGui::IsItemHovered();
        const uint32_t projections = std::min<uint32_t>(pair.projectionCount, uint32_t(pair.projections.size()));
        if (!open) {
            if (pairHovered) {
                // A closed pair does not reach the loops below, so its calls are tinted here. For
                // an open pair the hover is passed down through projectionHovered.
                for (uint32_t j = 0; j < projections; j++) tintCalls(pair.projections[j]);
            }
            // The early exit has to undo the PushID from the top of the loop, or the ids of all
            // later items would change.
            ImGui::PopID();
            continue;
        }
        ImGui::Indent();
        text("Flush Reason: %s", flushReasonText(pair.endReason));
        ImGui::NewLine();
        text("Color:");
        ImGui::Indent();
        text("Address: %u / 0x%X", pair.colorAddress, pair.colorAddress);
        namedLine("Color format:", pixelFormatName(pair.colorFmt));
        namedLine("Pixel size:", pixelSizeName(pair.colorSiz));
        text("Width: %u", pair.colorWidth);
        ImGui::Unindent();
        text("Depth:");
        ImGui::Indent();
        text("Address: %u / 0x%X", pair.depthAddress, pair.depthAddress);
        text("Read: %d", int(pair.depthTested));
        text("Write: %d", int(pair.depthWritten));
        ImGui::Unindent();
        text("Draw Color Area: %d %d %d %d", pair.colorRect.ulx, pair.colorRect.uly, pair.colorRect.lrx, pair.colorRect.lry);
        text("Draw Depth Area: %d %d %d %d", pair.depthRect.ulx, pair.depthRect.uly, pair.depthRect.lrx, pair.depthRect.lry);
        ImGui::Unindent();
        ImGui::NewLine();
        operationList(pair.framebufferOperations, 0, "Framebuffer Operations(Start)");
        ImGui::Indent();
        for (uint32_t j = 0; j < projections; j++) {
            Projection& projection = pair.projections[j];
            ImGui::PushID(int(j));
            if (state.jumpRequested) ImGui::SetNextItemOpen(p == state.targetPair && j == state.targetProjection, ImGuiCond_Always);
            const std::string pname = projectionName(w, p, j);
            const bool projectionOpen = header(pname.c_str());
            // Hovering the pair counts as hovering each of its projections, and the call loop
            // below extends that to each call.
            const bool projectionHovered = pairHovered || ImGui::IsItemHovered();
            if (!projectionOpen) {
                if (projectionHovered) tintCalls(projection);
                ImGui::PopID();
                continue;
            }
            ImGui::Indent();
            projectionDetails(w, projection);
            const uint32_t calls = std::min<uint32_t>(projection.drawCallCount, uint32_t(projection.drawCalls.size()));
            for (uint32_t k = 0; k < calls; k++) {
                ImGui::PushID(int(k));
                const bool target = p == state.targetPair && j == state.targetProjection && k == state.targetCall;
                if (state.jumpRequested) ImGui::SetNextItemOpen(target, ImGuiCond_Always);
                const std::string cname = "Call #" + std::to_string(k);
                const bool callOpen = header(cname.c_str());
                // This scrolls to the call's header. If the jump also names a load operation or a
                // tile, its node is drawn later within the same call and requests its own scroll;
                // ImGui keeps the last request, so the more specific target wins.
                if (state.jumpRequested && target) ImGui::SetScrollHereY(0.0f);
                // The test comes before the contents are drawn, because afterwards the last item
                // would be something inside the call rather than its header.
                if (projectionHovered || ImGui::IsItemHovered()) projection.drawCalls[k].tag = hoverColor();
                if (callOpen) {
                    ImGui::Indent();
                    callContents(CallContext{state, w, manager, cache, popups, pair, projection, projection.drawCalls[k], key, create});
                    ImGui::Unindent();
                }
                ImGui::PopID();
            }
            ImGui::Unindent();
            ImGui::PopID();
        }
        ImGui::Unindent();
        ImGui::PopID();
    }
}

// Every draw call of the frame with its pair, projection and index, in frame order.
template <class F>
void eachDrawCall(const Workload& w, F&& visit) {
    // There is no way to stop the walk early: the visitor is called for each remaining call too.
    // One that wants only the first match must remember that it has found it, as jumpToWarning
    // does for blender warnings.
    const uint32_t pairs = std::min<uint32_t>(w.fbPairCount, uint32_t(w.fbPairs.size()));
    for (uint32_t p = 0; p < pairs; p++) {
        const FramebufferPair& pair = w.fbPairs[p];
        for (uint32_t j = 0; j < std::min<uint32_t>(pair.projectionCount, uint32_t(pair.projections.size())); j++) {
            const Projection& projection = pair.projections[j];
            for (uint32_t k = 0; k < std::min<uint32_t>(projection.drawCallCount, uint32_t(projection.drawCalls.size())); k++) {
                visit(PickedCall{p, j, k}, projection.drawCalls[k]);
            }
        }
    }
}

void warningsHeader(DebuggerState& state, const Workload& w) {
    // The emptiness test comes first, so without messages the header is not submitted at all.
    if (w.messages.empty() || !header("Warnings")) return;
    ImGui::Indent();
    for (size_t i = 0; i < w.messages.size(); i++) {
        const WorkloadMessage& m = w.messages[i];
        // Two warnings may have the same text, and a selectable takes its id from its text, so the
        // position is pushed to keep them distinct.
        ImGui::PushID(int(i));
        const bool clicked = ImGui::Selectable(m.text.c_str());
        editor::logItem(m.text.c_str(), "selectable");
        ImGui::PopID();
        // The jump takes effect in the same frame, because drawDebugger draws the pair tree after
        // the warnings.
        if (clicked) jumpToWarning(state, w, m);
    }
    ImGui::Unindent();
}

void s2dHeader(DebuggerState& state, Workload& w, TextureCache* cache, const ReplacementPopups& popups) {
    if (w.s2dCommands.empty()) return;
    const bool open = header("S2D Commands");
    // A command covers a run of draw calls in one projection: with call = 4 and flushCount = 3 it
    // tints calls 4, 5 and 6. A command whose pair or projection is out of range is passed over,
    // and tintCalls cuts the run at the projection's end.
    const auto tintCommand = [&w](const DrawCallCapture& command) {
        if (Projection* projection = projectionAt(w, command.framebufferPair, command.projection)) {
            tintCalls(*projection, command.call, command.flushCount);
        }
    };
    // Tested before the early return, so hovering the closed header still highlights the calls of
    // all S2D commands.
    if (ImGui::IsItemHovered()) {
        for (const DrawCallCapture& command : w.s2dCommands) tintCommand(command);
    }
    if (!open) return;
    ImGui::Indent();
    for (size_t i = 0; i < w.s2dCommands.size(); i++) {
        ImGui::PushID(int(i));
        const std::string label = "Command #" + std::to_string(i);
        const bool commandOpen = header(label.c_str());
        if (ImGui::IsItemHovered()) tintCommand(w.s2dCommands[i]);
        // The 2 is the value replacementShift returns for a call that is neither in copy mode nor
        // point sampled. No such choice is made for S2D commands.
        if (commandOpen && cache != nullptr) drawTextureReplacement(popups, *cache, w.s2dCommands[i].active, 2);
        ImGui::PopID();
    }
    ImGui::Unindent();
}

void rspListHeaders(const Workload& w) {
    if (!w.fogs.empty() && header("Fog")) {
        ImGui::Indent();
        for (size_t i = 0; i < w.fogs.size(); i++) text("Fog #%zu: Mul %f Offset %f", i, w.fogs[i].mul, w.fogs[i].offset);
        ImGui::Unindent();
    }
    if (!w.lights.empty() && header("Lights")) {
        ImGui::Indent();
        for (size_t i = 0; i < w.lights.size(); i++) {
            const RSPLight& l = w.lights[i];
            text("Light #%zu: DirPos %f %f %f COL %f %f %f COLC %f %f %f KC %u KL %u KQ %u", i, l.posDir.x, l.posDir.y, l.posDir.z, l.col.x,
                 l.col.y, l.col.z, l.colc.x, l.colc.y, l.colc.z, l.kc, l.kl, l.kq);
        }
        ImGui::Unindent();
    }
    if (!w.lookAts.empty() && header("LookAt")) {
        ImGui::Indent();
        for (size_t i = 0; i < w.lookAts.size(); i++) {
            const RSPLookAt& l = w.lookAts[i];
            text("LookAt #%zu: X %f %f %f Y %f %f %f", i, l.x.x, l.x.y, l.x.z, l.y.x, l.y.y, l.y.z);
        }
        ImGui::Unindent();
    }
    // The list is a sequence of two-word entries: a target word and a raw value. Fewer than two
    // words hold no complete entry, so no header appears, and the loop likewise ignores an odd
    // word at the end.
    if (w.modifyPositions.size() >= 2 && header("Modify")) {
        ImGui::Indent();
        for (size_t i = 0; i + 1 < w.modifyPositions.size(); i += 2) {
            const uint32_t which = w.modifyPositions[i];
            // Bit 0 of the target word selects Z or XY and the remaining bits are the vertex
            // number: 25 means "Modify Z" on #12, and 24 means "Modify XY" on the same vertex.
            text("%s", (which & 1u) ? "Modify Z" : "Modify XY");
            ImGui::SameLine();
            text("#%u: %u (Raw value)", which >> 1, w.modifyPositions[i + 1]);
        }
        ImGui::Unindent();
    }
}

}  // namespace

float4 decodeFillColor(uint32_t word, uint32_t colorSiz) {
    if (colorSiz == 3) {
        return {bits(word, 24, 8) / 255.0f, bits(word, 16, 8) / 255.0f, bits(word, 8, 8) / 255.0f, bits(word, 0, 8) / 255.0f};
    }
    // Five bits are widened to eight by repeating the top three bits below, so the full range is
    // reached: 31 becomes 255 and 16 becomes 132. A plain shift would stop at 248. The word 0xF801
    // thus decodes to pure red with alpha 1.
    const auto widen = [](uint32_t x) { return float((x << 3) | (x >> 2)) / 255.0f; };
    return {widen(bits(word, 11, 5)), widen(bits(word, 6, 5)), widen(bits(word, 1, 5)), bits(word, 0, 1) ? 1.0f : 0.0f};
}

uint32_t replacementShift(uint32_t otherModeH) {
    // Bits 20 and 21 of the high word are the cycle type, where 2 is copy, and bits 12 and 13 are
    // the texture filter, where 0 is point sampling. So 0x00002000 gives 2, while 0x00202000 gives
    // 0 because copy mode decides regardless of the filter.
    const bool copyMode = bits(otherModeH, 20, 2) == 2, pointFilter = bits(otherModeH, 12, 2) == 0;
    return copyMode || pointFilter ? 0 : 2;
}

// The warning's `index` is read according to `kind`: 0 is a position in the load operations, 1 a
// position in the draw call tiles, 2 a frame-wide call number. When no call matches, the state
// stays untouched and no jump is requested.
void jumpToWarning(DebuggerState& state, const Workload& w, const WorkloadMessage& warning) {
    if (warning.kind > 2) return;
    // A blender warning names its call by the frame-wide number; the first match is the target.
    bool blenderCallFound = false;
    eachDrawCall(w, [&](const PickedCall& at, const DrawCall& call) {
        if (warning.kind == 2) {
            if (blenderCallFound || call.callIndex != warning.index) return;
            blenderCallFound = true;
        } else {
            const uint64_t first = warning.kind == 0 ? call.loadOperationIndex : call.tileIndex;
            const uint64_t count = warning.kind == 0 ? call.loadOperationCount : call.tileCount;
            // The range is half open: first = 40 and count = 3 accept 40 to 42, and a count of 0
            // accepts nothing. Unlike the blender case there is no stop at the first match, so if
            // several calls share the entry, the last one in frame order becomes the target.
            if (warning.index < first || warning.index >= first + count) return;
        }
        state.targetPair = at.pair;
        state.targetProjection = at.projection;
        state.targetCall = at.call;
        if (warning.kind != 1) state.targetLoadOperation = warning.kind == 0 ? int32_t(warning.index) : -1;
        if (warning.kind != 0) state.targetTile = warning.kind == 1 ? int32_t(warning.index) : -1;
        state.jumpRequested = true;
    });
}

std::vector<TextLine> viRegisterLines(const VI& vi) {
    // Both tables have four entries for a two-bit field, so the lookups below cannot leave them.
    static const char* const types[4] = {"BLANK", "RESERVED", "16_BIT", "TYPE_32_BIT"};
    static const char* const modes[4] = {"RESAMP_ALWAYS_FETCH", "RESAMP_FETCH_IF_NEEDED", "RESAMP_ONLY", "Unknown"};
    // snprintf cuts a line at the buffer's 127 characters, and the text is copied into the
    // returned TextLine, so the local buffer does not outlive its use. Format and arguments must
    // agree, as they are not checked through this wrapper.
    const auto line = [](int indent, const char* format, auto... values) {
        char buffer[128];
        std::snprintf(buffer, sizeof(buffer), format, values...);
        return TextLine{indent, buffer};
    };
    const uint32_t s = vi.status;
    // The register holds the source step per output pixel with ten fraction bits, so the
    // magnification is its inverse: a step of 512 gives 2.0 and 1024 gives 1.0. The division is in
    // floating point, so a step of 0 yields infinity rather than a trap.
    const float xScale = 1024.0f / float(bits(vi.xScale, 0, 12)), yScale = 1024.0f / float(bits(vi.yScale, 0, 12));
    return {
        {0, "Status:"},
        line(1, "Type: %s", types[bits(s, 0, 2)]),
        line(1, "Gamma Dither Enable: %u", bits(s, 2, 1)),
        line(1, "Gamma Correction Enable: %u", bits(s, 3, 1)),
        line(1, "Divot Enable: %u", bits(s, 4, 1)),
        line(1, "V Bus Clock Enable: %u", bits(s, 5, 1)),
        line(1, "Serrate: %u", bits(s, 6, 1)),
        line(1, "Test Mode: %u", bits(s, 7, 1)),
        line(1, "Anti-Aliasing Mode: %s", modes[bits(s, 8, 2)]),
        line(1, "Reserved: %u", bits(s, 10, 1)),
        line(1, "Diagnostics: %u", bits(s, 11, 1)),
        line(1, "Pixel Advance: %u", bits(s, 12, 4)),
        line(1, "Dither Filter: %u", bits(s, 16, 1)),
        line(0, "Origin: %u / 0x%X", vi.origin, vi.origin),
        line(0, "Width: %u", vi.width),
        line(0, "Intr: %u", vi.vIntr),
        line(0, "V Current Line: %u", vi.vCurrent),
        {0, "Burst:"},
        line(1, "H Sync Width: %u", bits(vi.burst, 0, 8)),
        line(1, "Color Width: %u", bits(vi.burst, 8, 8)),
        line(1, "V Sync Width: %u", bits(vi.burst, 16, 4)),
        line(1, "Color Start: %u", bits(vi.burst, 20, 10)),
        line(0, "V Sync: %u", vi.vSync),
        {0, "H Sync:"},
        line(1, "H Sync: %u", bits(vi.hSync, 0, 12)),
        line(1, "Leap: %u", bits(vi.hSync, 16, 5)),
        {0, "Leap:"},
        line(1, "Leap A: %u", bits(vi.leap, 16, 12)),
        line(1, "Leap B: %u", bits(vi.leap, 0, 12)),
        {0, "H Region:"},
        line(1, "H Start: %u", bits(vi.hStart, 16, 10)),
        line(1, "H End: %u", bits(vi.hStart, 0, 10)),
        {0, "V Region:"},
        line(1, "V Start: %u", bits(vi.vStart, 16, 10)),
        line(1, "V End: %u", bits(vi.vStart, 0, 10)),
        // The colour-burst enable window, in half lines, as the console's register holds it.
        {0, "V Burst:"},
        line(1, "V Burst Start: %u", bits(vi.vBurst, 16, 10)),
        line(1, "V Burst End: %u", bits(vi.vBurst, 0, 10)),
        {0, "X Transform:"},
        line(1, "X Scale: %f", xScale),
        line(1, "X Offset: %f", float(bits(vi.xScale, 16, 12)) / 1024.0f),
        {0, "Y Transform:"},
        line(1, "Y Scale: %f", yScale),
        line(1, "Y Offset: %f", float(bits(vi.yScale, 16, 12)) / 1024.0f),
    };
}

// Returns the pending jump flag and not merely a click made here, so it is also true while a jump
// requested elsewhere has not yet been carried out.
bool drawCallIndicesPopup(DebuggerState& state, Workload& w) {
    // The hover is worked out afresh each frame. Leaving the old value would keep the last hovered
    // call marked after the mouse has moved away or the popup has closed.
    state.hovered = false;
    if (!ImGui::BeginPopup("##popupCallindices")) {
        // Once the popup is closed its picks have no further use, so they are dropped here,
        // whichever way it was closed. EndPopup must not be called on this path, because
        // BeginPopup returned false.
        state.pickedCalls.clear();
        return state.jumpRequested;
    }
    for (const PickedCall& picked : state.pickedCalls) {
        DrawCall* call = callAt(w, picked);
        if (call == nullptr) continue;
        const std::string label = framebufferPairName(picked.pair) + " - " + projectionName(w, picked.pair, picked.projection) + " - Call #" +
                                  std::to_string(picked.call);
        const bool clicked = ImGui::Selectable(label.c_str());
        editor::logItem(label.c_str(), "selectable");
        if (ImGui::IsItemHovered()) {
            // The tag is set here and the call is also recorded in the state, because the
            // statistics pass spares the hovered call when it rewrites the highlight colours.
            call->tag = hoverColor();
            state.hovered = true;
            state.hoveredCall = picked;
        }
        if (clicked) {
            state.targetPair = picked.pair;
            state.targetProjection = picked.projection;
            state.targetCall = picked.call;
            // Both finer targets are cleared so that the jump ends at the call itself. Values left
            // from an earlier warning would otherwise open a load operation or a tile.
            state.targetLoadOperation = -1;
            state.targetTile = -1;
            state.jumpRequested = true;
            ImGui::CloseCurrentPopup();
            break;
        }
    }
    ImGui::EndPopup();
    return state.jumpRequested;
}

void drawDebugger(DebuggerState& state, const VI& vi, Workload& w, FramebufferManager* manager, TextureCache* cache, DrawCallKey& key,
                  bool& createPreset) {
    const ReplacementPopups popups;
    // Cleared before anything is drawn, so it can become true only through a button pressed in
    // this frame.
    createPreset = false;
    ImGui::BeginChild("##debugger");
    if (editor::button(state.paused ? "Resume (F4)" : "Pause (F4)") || ImGui::IsKeyPressed(SDL_SCANCODE_F4, true)) state.paused = !state.paused;
    const int32_t pairs = int32_t(std::min<uint32_t>(w.fbPairCount, uint32_t(w.fbPairs.size())));
    ImGui::SliderInt("View Framebuffer", &state.selectedFramebufferPair, -1, pairs - 1, "%d");
    editor::logItem("View Framebuffer", "slider");
    // The selection outlives the frame it was made in, and a later workload may have fewer pairs.
    // It is cut to the last existing one; with no pairs that is -1, the value for no selection.
    state.selectedFramebufferPair = std::min(state.selectedFramebufferPair, pairs - 1);
    ImGui::SameLine();
    // The depth view needs a chosen pair. The checkbox is greyed out instead of hidden, so the
    // layout does not jump, and EndDisabled is needed in both cases.
    ImGui::BeginDisabled(state.selectedFramebufferPair < 0);
    editor::checkbox("View Depth Buffer", &state.viewDepthBuffer);
    ImGui::EndDisabled();
    ImGui::SliderInt("View Draw Call", &state.selectedDrawCall, -1, int32_t(w.drawCallCount), "%d");
    editor::logItem("View Draw Call", "slider");
    state.selectedDrawCall = std::min(state.selectedDrawCall, int32_t(w.drawCallCount));
    ImGui::SliderFloat("Interpolation Weight", &state.interpolationWeight, 0.0f, 1.0f, "%.3f");
    editor::logItem("Interpolation Weight", "slider");
    editor::checkbox("View Transform Groups", &state.viewTransformGroups);
    editor::checkbox("View Native Samplers", &state.viewNativeSamplers);
    ImGui::NewLine();
    // The pass must precede the S2D list and the pair tree: it rewrites the highlight colours of
    // the calls, and the hover tints written by those two would be lost if it ran later.
    frameStatsLines(debuggerStatisticsPass(state, w));
    // The checkbox reports a change, so the camera is set up only in the frame where it is
    // switched on and keeps the user's movements afterwards.
    if (editor::checkbox("Free Camera Enabled", &state.freeCamera) && state.freeCamera) {
        for (uint32_t p = 0; p < uint32_t(pairs); p++) {
            const FramebufferPair& pair = w.fbPairs[p];
            for (uint32_t j = 0; j < std::min<uint32_t>(pair.projectionCount, uint32_t(pair.projections.size())); j++) {
                if (pair.projections[j].type == Projection::TypePerspective) {
                    state.setCameraFromProjection(w, p, j);
                    // This ends the search within one pair only. setCameraFromProjection therefore
                    // runs once for each pair that has a perspective projection, with the first
                    // such projection of that pair, in frame order.
                    break;
                }
            }
        }
    }
    if (header("VI")) {
        ImGui::Indent();
        showLines(viRegisterLines(vi));
        ImGui::Unindent();
    }
    warningsHeader(state, w);
    s2dHeader(state, w, cache, popups);
    rspListHeaders(w);
    ImGui::NewLine();
    pairTree(state, w, manager, cache, popups, key, createPreset);
    // EndChild is required whatever BeginChild returned, so no early return may be added between
    // the two.
    ImGui::EndChild();
    // The request is dropped only after the whole tree has been drawn, since each level of it
    // reads the flag. Left set, it would force the same nodes open and scroll to them in every
    // following frame, and the user could not close them.
    state.jumpRequested = false;
}

}  // namespace Prism
