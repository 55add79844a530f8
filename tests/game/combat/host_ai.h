#pragma once
// A host reference of an AI combatant's cell choices, written from the rules on plain arrays:
// the cells it can walk to (within R cells, footprint free with its own lifted), whom a thrown
// weapon reaches from a cell (an enemy alive, within the weapon's range by truncated distance,
// the grid line clear), the nearest of them, the spacing rule and the striking cells' scores.
#include <cmath>
#include <cstdint>
#include <functional>
#include <set>
#include <utility>
#include <vector>

#include "host_grid.h"

namespace combattest {

struct HostFighter {
    bool present = true;
    int x = 0, y = 0, size = 1;
    bool hostile = false, alive = true, in_fight = true;
    int range = 9;
    bool ranged_item = false;  // the item it holds ready has a range
    float fraction = 1.0f;     // hit points over their maximum
};

struct HostCell {
    int x, y;
    bool operator==(const HostCell& o) const { return x == o.x && y == o.y; }
};

struct HostAi {
    HostField field;  // the grid with every footprint marked
    std::vector<HostFighter> f;
    int me = 0;
    int moves = 0;

    // The field with the AI's own footprint lifted (a footprint that leaves the grid was
    // never marked and is not lifted).
    HostField lifted() const {
        HostField g = field;
        const HostFighter& c = f[static_cast<std::size_t>(me)];
        if (g.area_off(c.x, c.y, c.size)) return g;
        for (int yy = c.y; yy < c.y + c.size; yy++)
            for (int xx = c.x; xx < c.x + c.size; xx++)
                if (!g.area_off(static_cast<int8_t>(xx), static_cast<int8_t>(yy), 1)) g.at(xx, yy) &= 0x7F;
        return g;
    }
    // The cells the AI can walk to, in scan order.
    std::vector<HostCell> walkable() const {
        const HostField g = lifted();
        const HostFighter& c = f[static_cast<std::size_t>(me)];
        std::vector<HostCell> out;
        for (int y = c.y - moves; y <= c.y + moves; y++)
            for (int x = c.x - moves; x <= c.x + moves; x++) {
                if (HostField::distance(x & 0xFF, y & 0xFF, c.x, c.y) > static_cast<uint32_t>(moves)) continue;
                if (!g.area_free(x, y, c.size)) continue;
                out.push_back({x, y});
            }
        return out;
    }
    // Whether fighter t is in the AI's thrown reach with the AI standing on (x, y).
    bool reaches(const HostField& g, int x, int y, int t) const {
        const HostFighter& c = f[static_cast<std::size_t>(me)];
        const HostFighter& o = f[static_cast<std::size_t>(t)];
        if (!o.present || t == me || !o.alive || o.hostile == c.hostile) return false;
        const float d = std::sqrt(static_cast<float>((x - o.x) * (x - o.x) + (y - o.y) * (y - o.y)));
        if (static_cast<int>(d) > c.range) return false;
        return g.line_clear(x & 0xFF, y & 0xFF, o.x, o.y);
    }
    // The attack cells: each walkable cell that reaches someone, with the nearest reached
    // (first slot among equals); at most `capacity`.
    std::vector<std::pair<HostCell, int>> attack_cells(std::size_t capacity) const {
        const HostField g = lifted();
        std::vector<std::pair<HostCell, int>> out;
        for (HostCell cell : walkable()) {
            int best = 255, b = -1;
            for (int t = 0; t < static_cast<int>(f.size()); t++) {
                if (!reaches(g, cell.x, cell.y, t)) continue;
                const int d = static_cast<int>(HostField::distance(cell.x, cell.y, f[static_cast<std::size_t>(t)].x,
                                                                   f[static_cast<std::size_t>(t)].y) & 0xFF);
                if (d < best) best = d, b = t;
            }
            if (b >= 0 && out.size() < capacity) out.push_back({cell, b});
        }
        return out;
    }
    // The spacing rule: the score moved by 5 for each live ally (not the AI) within `radius`.
    uint32_t adjust(int x, int y, uint32_t s, bool add, int radius) const {
        for (int i = 0; i < static_cast<int>(f.size()); i++) {
            const HostFighter& t = f[static_cast<std::size_t>(i)];
            if (i == me || !t.present || !t.alive || t.hostile != f[static_cast<std::size_t>(me)].hostile) continue;
            if (HostField::distance(x, y, t.x, t.y) > static_cast<uint32_t>(radius)) continue;
            if (add) {
                s = (s + 5) & 0xFF;
            } else {
                if (s < 5) return 0;
                s -= 5;
            }
        }
        return s;
    }
    // The best striking cell of target t starting from (score, cell): every corner cell whose
    // footprint touches t's, free, from which t is reached; `faces` says where the facing
    // test holds.
    std::pair<uint32_t, HostCell> best_strike(int t, uint32_t score, HostCell cell, int radius, float k1, float k2,
                                              const std::function<bool(int, int)>& faces) const {
        const HostField g = lifted();
        const HostFighter& c = f[static_cast<std::size_t>(me)];
        const HostFighter& o = f[static_cast<std::size_t>(t)];
        for (int y = o.y - c.size; y <= o.y + o.size; y++)
            for (int x = o.x - c.size; x <= o.x + o.size; x++) {
                if (!g.area_free(x, y, c.size) || !reaches(g, x, y, t)) continue;
                uint32_t s = x == c.x && y == c.y ? 25 : 0;
                if (faces(x, y)) s += 20;
                if (g.rise(x, y, o.x, o.y) < 0) s += 50;
                s &= 0xFF;
                const float w = (k1 - o.fraction) * k2;
                s = (s + static_cast<uint32_t>(static_cast<int32_t>(w))) & 0xFF;
                if (o.ranged_item) s = (s + 10) & 0xFF;
                if (radius != 0) s = adjust(x, y, s, false, radius);
                if (s > score) score = s, cell = {x, y};
            }
        return {score, cell};
    }
};

}  // namespace combattest
