/*
 * Reads a tree of widget records out of the game's memory, following first-child and next-sibling
 * addresses, and returns it as a flat list with depths or as indented text. Visited addresses are
 * remembered during a traversal, so damaged or circular links still end. A separate helper writes
 * a widget's colour from a call's arguments.
 */
#include "widget_tree.h"

#include <cstdio>
#include <set>

#include "kit.h"

namespace kit {

namespace {

constexpr uint32_t kNext = 0x4C, kFirstChild = 0x50;
constexpr size_t kMostNodes = 4096;

// Parents are listed before their children. The set is shared by the whole traversal, so a widget
// reachable by two paths appears only at the first.
void walk(uint32_t w, int depth, std::vector<WidgetNode>& out, std::set<uint32_t>& seen) {
    if (w == 0 || out.size() >= kMostNodes || !seen.insert(w).second) return;
    WidgetNode n;
    n.address = w;
    n.depth = depth;
    // Positions and clip edges are read as signed, sizes as unsigned; the height is stored before
    // the width.
    n.x = rs16(w + 0x60);
    n.y = rs16(w + 0x62);
    n.width = r16(w + 0x74);
    n.height = r16(w + 0x72);
    n.clip_left = rs16(w + 0x64);
    n.clip_right = rs16(w + 0x66);
    n.clip_top = rs16(w + 0x68);
    n.clip_bottom = rs16(w + 0x6A);
    n.red = r8(w + 0x58);
    n.green = r8(w + 0x59);
    n.blue = r8(w + 0x5A);
    n.alpha = r8(w + 0x5B);
    n.state = r8(w + 0x70);
    n.image = r32(w + 0x6C);
    n.vtable = r32(w + 0x78);
    out.push_back(n);
    for (uint32_t c = r32(w + kFirstChild); c != 0 && out.size() < kMostNodes; c = r32(c + kNext)) {
        // Following a widget already seen could circle among its siblings forever, so the chain
        // ends here.
        if (seen.count(c) != 0) break;
        walk(c, depth + 1, out, seen);
    }
}

}  // namespace

std::vector<WidgetNode> widget_tree(uint32_t root) {
    std::vector<WidgetNode> out;
    std::set<uint32_t> seen;
    walk(root, 0, out, seen);
    return out;
}

std::vector<uint32_t> widget_children(uint32_t w) {
    std::vector<uint32_t> out;
    std::set<uint32_t> seen;
    // Stops at address 0 or at the first repeated sibling.
    for (uint32_t c = r32(w + kFirstChild); c != 0 && seen.insert(c).second; c = r32(c + kNext)) out.push_back(c);
    return out;
}

std::string dump_widget_tree(uint32_t root) {
    std::string s;
    for (const WidgetNode& n : widget_tree(root)) {
        char line[256];
        std::snprintf(line, sizeof line,
                      "%*s0x%08X class 0x%08X at (%d, %d) %ux%u clip l%d r%d t%d b%d rgba %u %u %u %u state %u "
                      "image 0x%08X\n",
                      2 * n.depth, "", n.address, n.vtable, n.x, n.y, n.width, n.height, n.clip_left, n.clip_right,
                      n.clip_top, n.clip_bottom, n.red, n.green, n.blue, n.alpha, n.state, n.image);
        s += line;
    }
    return s;
}

void colour_widget_as_called(recomp_context* ctx) {
    constexpr uint32_t kRed = 0x58;
    // Arguments 1 to 4 fill the four bytes that walk reads as red, green, blue and alpha; only the
    // low byte of each is kept, so 0x1FF stores 0xFF.
    for (uint32_t i = 0; i < 4; i++) w8(arg_u32(ctx, 0) + kRed + i, static_cast<uint8_t>(arg_u32(ctx, 1 + static_cast<int>(i))));
}

}  // namespace kit
