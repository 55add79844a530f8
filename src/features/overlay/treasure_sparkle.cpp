// Treasure sparkle: unopened treasure near where the camera looks twinkles with a small
// pulsing picture, projected from the game's camera onto the screen.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "fixes/fixes.h"
#include "front_end/front_end.h"
#include "memory/bounds.h"
#include "gfx/gfx.h"
#include "video/video.h"
#include "overlay/overlay.h"
#include "memory/prelude.h"
#include "platform/clock.h"
#include "recomp/memory.h"
#include "saves/saves.h"
#include "memory/memory.h"
#include "memory/records/map_objects.h"

namespace morva {
namespace {

using recomp::mem_u16;
using recomp::mem_u32;
using recomp::mem_u8;

// The environment is looked up once, guarded by `read`. `frame` counts only the frames that pass
// the checks, and `shown` holds the last count printed.
struct SparkleState {
    bool read = false, forced = false, debug = false;
    uint32_t frame = 0;
    int shown = 0;
};
SparkleState g_sparkle;

struct Vec {
    float x, y, z;
};
Vec sub(Vec a, Vec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
float dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec floats_at(uint8_t* rdram, uint32_t a) {
    return {recomp::load_f32(rdram, a), recomp::load_f32(rdram, a + 4), recomp::load_f32(rdram, a + 8)};
}

// Bit 15 of the flags must be set on a container. Types 4 to 6 then count whatever they hold,
// while another type needs gold, loot or an item: type 2 with 50 gold counts, type 2 with all
// three at zero does not.
bool is_treasure(uint8_t* rdram, uint32_t o) {
    if (mem_u16(rdram, o + game::mem::map_object::kind) != game::mem::map_object::kind_container ||
        (mem_u16(rdram, o + game::mem::map_object::flags) & 0x8000u) == 0)
        return false;
    const uint16_t k = mem_u16(rdram, o + game::mem::map_object_container::type);
    return (k >= 4 && k <= 6) || mem_u16(rdram, o + game::mem::map_object_container::gold) != 0 ||
           mem_u16(rdram, o + game::mem::map_object_container::loot) != 0 || mem_u16(rdram, o + game::mem::map_object_container::item) != 0;
}

}  // namespace

// Clears `read` as well, so the next draw looks at the environment variables again.
void reset_treasure_sparkle() { g_sparkle = {}; }

// Returns the cursor untouched when a check fails or nothing is visible. Otherwise it builds the
// camera's axes, projects each candidate and returns the cursor behind the closing commands.
uint32_t draw_treasure_sparkle(uint8_t* rdram, recomp_context* ctx, uint32_t cursor) {
    SparkleState& st = g_sparkle;
    if (!st.read) {
        st.read = true;
        st.forced = std::getenv("MORVA_SPARKLE") != nullptr;
        st.debug = std::getenv("MORVA_SPARKLE_DEBUG") != nullptr;
    }
    // 1. Checks.
    if (!fair_play_rules().treasure_sparkle && !st.forced) return cursor;
    if (mem_u8(rdram, game::mem::game_mode) != 1) return cursor;
    if (game::mem::valid_game_pointer(mem_u32(rdram, game::mem::title_screen_word))) return cursor;
    if (game::mem::valid_game_pointer(mem_u32(rdram, game::mem::smode_main_window))) return cursor;
    const uint32_t map = mem_u32(rdram, game::mem::map_record_word);
    // The range must reach the end of the 4-byte objects word, which is read from the record next.
    if (!game::mem::valid_game_pointer(map) || !game::mem::in_console_memory(map, game::mem::section_record::objects + 4)) return cursor;
    const uint32_t objects = mem_u32(rdram, map + game::mem::section_record::objects);
    const uint32_t count = mem_u16(rdram, map + game::mem::section_record::object_count);
    // The cap bounds the work and the number of sight tests per frame, whatever count the record
    // holds.
    const uint32_t looked = count < sparkle_object_limit ? count : sparkle_object_limit;
    // A record whose objects do not lie in game memory draws nothing.
    const uint64_t bytes = static_cast<uint64_t>(looked) * map_object_size;
    // `bytes` is 64 bits wide, so the sum with `objects` is too, and a large address cannot wrap
    // round and pass the comparison with the end of game memory.
    if (!game::mem::valid_game_pointer(objects) || !game::mem::in_console_memory(objects, bytes) || objects + bytes > game::mem::game_end)
        return cursor;
    const int art = find_ui_art_literal("sparkle");
    if (art < 0) return cursor;
    st.frame++;

    // 2. The camera's frame.
    const Vec p = floats_at(rdram, game::mem::camera_rig), a = floats_at(rdram, game::mem::sky_aim);
    const Vec view = sub(a, p);
    const float len = std::sqrt(dot(view, view));
    // Written as a negated comparison so that a NaN length leaves here too, along with a camera
    // sitting on its own aim point.
    if (!(len >= 0.0001f)) return cursor;
    const Vec f = {view.x / len, view.y / len, view.z / len};
    // Length of the view direction on the ground plane. It nears zero when the camera looks
    // straight up or down, where the right axis below would divide by zero.
    const float h = std::sqrt(f.x * f.x + f.z * f.z);
    if (!(h >= 0.0001f)) return cursor;
    // `r` points right and stays level, `u` points up, and both are perpendicular to `f`. Looking
    // along -z, f = (0, 0, -1) gives h = 1, r = (1, 0, 0) and u = (0, 1, 0).
    const Vec r = {-f.z / h, 0.0f, f.x / h};
    const Vec u = {-f.x * f.y / h, h, -f.y * f.z / h};
    const FixesSettings fs = fixes_settings();
    const float aspect = fs.aspect_mode == 2 ? 2.4f : fs.aspect_mode == 1 ? static_cast<float>(fs.aspect_ratio) : 4.0f / 3.0f;
    const double t =
        std::chrono::duration<double>(platform::clock().now().time_since_epoch()).count();
    // Positions are worked out on a 320 by 240 screen and scaled when drawn: a 640 pixel wide
    // frame gives sx = 2.
    const float sx = static_cast<float>(mem_u16(rdram, game::mem::gfx_width)) / 320.0f;
    const float sy = static_cast<float>(mem_u16(rdram, game::mem::gfx_height)) / 240.0f;

    uint32_t c = cursor;
    int drawn = 0;
    auto candidate = [&](int index, uint32_t object, Vec q) {
        const float gx = q.x - a.x, gz = q.z - a.z;
        // Keeps what lies within 20 units of the aim point, measured on x and z only, so height
        // does not count and the camera's own distance does not matter.
        if (gx * gx + gz * gz > 400.0f) return;
        const Vec d3 = sub(q, p);
        const float d = dot(d3, f);
        // Drops points behind the camera or nearer than 0.5, which also keeps the divisions by `d`
        // below away from zero.
        if (!(d >= 0.5f)) return;
        // The view's half height at depth d is 0.41421357 * d, so a point 10 deep and 4.14 above
        // the centre line gives ny = 1, the top edge. nx is divided by the aspect as well, since
        // the view is that much wider.
        const float ny = dot(d3, u) / (d * 0.41421357f);
        const float nx = dot(d3, r) / (aspect * d * 0.41421357f);
        // The margin past 1 keeps a picture whose centre is just off the screen but whose edge may
        // still show. NaN fails here too.
        if (!(std::fabs(nx) <= 1.1f) || !(std::fabs(ny) <= 1.1f)) return;
        const float screen_x = 160.0f + 120.0f * aspect * nx, screen_y = 120.0f - 120.0f * ny;
        // The sight test comes last, after the cheap rejections, because it calls with the game's
        // context. The debug mark has index -1 and skips it.
        if (index >= 0 &&
            !sparkle_in_sight(rdram, ctx, map, index, game::abi::float_bits(q.x), game::abi::float_bits(q.y),
                              game::abi::float_bits(q.z), static_cast<int>(st.frame)))
            return;
        if (st.debug && st.frame % 60 == 0) {
            std::printf("Sparkle %d: at %.2f %.2f %.2f, camera %.2f %.2f %.2f aim %.2f %.2f %.2f, depth %.2f, screen "
                        "%.1f %.1f, bits %04x open %u\n",
                        index, q.x, q.y, q.z, p.x, p.y, p.z, a.x, a.y, a.z, d, screen_x, screen_y,
                        object ? mem_u16(rdram, object + game::mem::map_object::flags) : 0u,
                        object ? mem_u16(rdram, object + game::mem::map_object_container::opened) : 0u);
            std::fflush(stdout);
        }
        // The opening commands go out with the first picture only, so a frame without sparkles
        // adds nothing to the list. The epilogue after the loop depends on the same count.
        if (drawn == 0) {
            upload_ui_art(rdram);
            c = edge_prologue(rdram, c, false);
            // Rectangles placed from the screen's centre.
            game::append_command(rdram, c, 0x64000006, 0x00200200);
            game::append_command(rdram, c, 0xFD800000, 0xFD800000);
        }
        drawn++;
        // Size falls with depth and is held to 8..24: depth 10 gives 12, anything nearer than 5
        // gives 24, anything beyond 15 gives 8.
        const float near = std::fmin(std::fmax(120.0f / d, 8.0f), 24.0f);
        // The pulse runs between 0.6 and 1.0 of that size. Adding the index shifts the phase, so
        // neighbouring treasures do not beat together.
        const float s = near * static_cast<float>(0.8 + 0.2 * std::sin(4.0 * t + index));
        // Swings between 135 and 255, so the value fits the alpha byte and the mask below cuts
        // nothing off.
        const double wave = 195.0 + 60.0 * std::sin(3.0 * t + 1.7 * index);
        const uint32_t alpha = static_cast<uint32_t>(static_cast<int32_t>(wave)) & 0xFFu;
        c = emit_sprite_mode(rdram, c, 0xFFF0C000u | alpha);
        // Half the size is taken off both coordinates to centre the picture on the point, and s /
        // 16 turns the wanted size into a scale.
        c = draw_ui_art(rdram, c, art, (screen_x - s / 2.0f) * sx, (screen_y - s / 2.0f) * sy, s / 16.0f * sx,
                        s / 16.0f * sy);
    };

    // 3, 4. The candidates.
    if (st.debug) candidate(-1, 0, a);
    for (uint32_t i = 0; i < looked; i++) {
        const uint32_t o = objects + i * map_object_size;
        if (!is_treasure(rdram, o)) continue;
        const uint16_t flag = mem_u16(rdram, o + game::mem::map_object_container::opened);
        // A word of 2 or more is passed on as a flag number, and a non-zero answer drops the
        // treasure. 0 and 1 are not looked up, so those treasures stay candidates.
        if (flag >= 2 && front_end::game_call_at(rdram, ctx, game::fn::GetGameFlag, {flag}) != 0) continue;
        Vec q = floats_at(rdram, o);
        // Raises the point above the object's own position, for the sight test as well as for the
        // drawing.
        q.y += 0.6f;
        candidate(static_cast<int>(i), o, q);
    }

    // 7, 8. The count line and the close.
    if (drawn != st.shown) {
        std::printf("Sparkle: %d shown (map %d voxels)\n", drawn, static_cast<int>(count));
        std::fflush(stdout);
        st.shown = drawn;
    }
    if (drawn > 0) c = edge_epilogue(rdram, c);
    return c;
}

}  // namespace morva
