#pragma once
// A host reference of the combat grid on plain arrays, written from the grid's rules: cells
// on and off the grid, footprints, height rises, the straight grid line (with the game's
// float steps and truncation toward zero) and the cell distance. The differential tests
// compare the game functions with it; the grid benchmark's A* anchor uses its blocking and
// climb rules.
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

namespace combattest {

struct HostField {
    int width = 0, height = 0;
    std::vector<uint8_t> t = std::vector<uint8_t>(100 * 100, 0);  // x * 100 + y

    uint8_t at(int x, int y) const { return t[static_cast<std::size_t>(x * 100 + y)]; }
    uint8_t& at(int x, int y) { return t[static_cast<std::size_t>(x * 100 + y)]; }
    bool on(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }

    // The size x size square at signed-byte (x, y): every cell on the grid, counting in
    // signed bytes (past 127 is off). Size 0 is never off.
    bool area_off(int x, int y, int size) const {
        if (size == 0) return false;
        for (int r = y; r < y + size; r++)
            for (int c = x; c < x + size; c++)
                if (c < 0 || r < 0 || c > 127 || r > 127 || !on(c, r)) return true;
        return false;
    }
    // Unsigned-byte corner; cells off the grid (and past 255) do not count.
    bool area_blocked(int x, int y, int size) const {
        for (int r = y; r < y + size && r < 256; r++)
            for (int c = x; c < x + size && c < 256; c++)
                if (!area_off(static_cast<int8_t>(c), static_cast<int8_t>(r), 1) && (at(c, r) & 0x80) != 0) return true;
        return false;
    }
    bool area_free(int x, int y, int size) const {
        return !area_off(x, y, size) && !area_blocked(static_cast<uint8_t>(x), static_cast<uint8_t>(y), size);
    }
    // Byte coordinates, taken as signed bytes for the on-grid test.
    int rise(int x1, int y1, int x2, int y2) const {
        if (area_off(static_cast<int8_t>(x1), static_cast<int8_t>(y1), 1) ||
            area_off(static_cast<int8_t>(x2), static_cast<int8_t>(y2), 1))
            return 127;
        return (at(x2, y2) & 0x7F) - (at(x1, y1) & 0x7F);
    }

    // The cells the straight line from (x1, y1) to (x2, y2) tests, in order (byte coordinates).
    static std::vector<std::pair<int, int>> line_cells(int x1, int y1, int x2, int y2) {
        std::vector<std::pair<int, int>> cells;
        const int dx = static_cast<int8_t>(x1 - x2), dy = static_cast<int8_t>(y1 - y2);
        if (dx == 0 && dy == 0) return cells;
        if (std::abs(dy) < std::abs(dx)) {
            const float slope = static_cast<float>(dy) / static_cast<float>(dx);
            const float base = static_cast<float>(y1) - static_cast<float>(x1) * slope;
            const int step = x1 < x2 ? 1 : -1;
            for (int x = x1 + step; x != x2; x += step) cells.push_back({x, byte_of(static_cast<float>(x) * slope + base)});
        } else {
            const float slope = static_cast<float>(dx) / static_cast<float>(dy);
            const float base = static_cast<float>(x1) - static_cast<float>(y1) * slope;
            const int step = y1 < y2 ? 1 : -1;
            for (int y = y1 + step; y != y2; y += step) cells.push_back({byte_of(static_cast<float>(y) * slope + base), y});
        }
        return cells;
    }
    bool line_clear(int x1, int y1, int x2, int y2) const {
        int px = x1, py = y1;
        for (auto [x, y] : line_cells(x1, y1, x2, y2)) {
            if (area_off(static_cast<int8_t>(x), static_cast<int8_t>(y), 1)) return false;
            if ((at(x, y) & 0x80) != 0 && rise(x, y, x2, y2) < 2) return false;
            if (!(rise(px, py, x, y) < 2) && rise(px, py, x2, y2) < 2) return false;
            px = x, py = y;
        }
        return true;
    }

    // Distance of two byte cells: the square root of the 16-bit squared distance, truncated.
    static uint32_t distance(int x1, int y1, int x2, int y2) {
        const uint32_t squared = static_cast<uint32_t>((x1 - x2) * (x1 - x2) + (y1 - y2) * (y1 - y2)) & 0xFFFFu;
        return static_cast<uint32_t>(std::sqrt(static_cast<float>(squared))) & 0xFFFFu;
    }

private:
    // Truncation toward zero, the low byte (the values here are far below the threshold).
    static int byte_of(float v) {
        const int32_t i = std::isnan(v) || v >= 2147483648.0f || v < -2147483648.0f ? INT32_MIN : static_cast<int32_t>(v);
        return static_cast<uint8_t>(i);
    }
};

}  // namespace combattest
