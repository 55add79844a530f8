#pragma once
// The widget tree under a root as console memory holds it: one node per widget, depth first
// (children through the first-child and next-sibling links), with its place, size, clip
// rectangle, colour, window state, picture and class table; and the same as text, one line a
// widget indented by depth, for failure messages.
//
//   const std::vector<kit::WidgetNode> tree = kit::widget_tree(window);
//   EXPECT_EQ(tree[1].x, 20) << kit::dump_widget_tree(window);
#include <cstdint>
#include <string>
#include <vector>

struct recomp_context;

namespace kit {

struct WidgetNode {
    uint32_t address = 0;
    int depth = 0;  // 0 for the root
    int16_t x = 0, y = 0;
    uint16_t width = 0, height = 0;
    int16_t clip_left = 0, clip_right = 0, clip_top = 0, clip_bottom = 0;
    uint8_t red = 0, green = 0, blue = 0, alpha = 0;
    uint8_t state = 0;
    uint32_t image = 0, vtable = 0;
};

// The tree under `root` (0: empty). A tree of more than 4096 widgets or a link loop stops the
// walk there (the test's own expectations then fail on what it found).
std::vector<WidgetNode> widget_tree(uint32_t root);
// The children of `w` in order (their addresses).
std::vector<uint32_t> widget_children(uint32_t w);
std::string dump_widget_tree(uint32_t root);

// What a call of WidgetSetColour (widget, r, g, b, a) writes: the four argument bytes into the
// widget's colour. For tests that put a stand-in in its place to force the called path.
void colour_widget_as_called(recomp_context* ctx);

}  // namespace kit
