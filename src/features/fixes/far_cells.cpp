// Far map cells: with draw_distance above 1, up to four rings of cells beyond the game's own
// nine are loaded (terrain, and props within three cells), drawn offset from the current cell
// and released again through the game's free queue as the party moves on.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <vector>

#include "fixes/fixes.h"
#include "fixes/local.h"
#include "platform/env.h"
#include "memory/records/collision.h"
#include "memory/memory.h"
#include "memory/records/events.h"
#include "memory/records/map_objects.h"
#include "memory/records/models.h"

namespace morva {
namespace {

using namespace fixes;

// Cell numbers start at 1 on both axes, so these are the last valid ones, not counts.
constexpr int most_x = 21, most_z = 29;
// The largest free heap piece must be at least this big before a terrain model (512 KB) or a prop
// block (1 MB) is loaded.
constexpr uint32_t terrain_memory = 0x80000, props_memory = 0x100000;
// The free-queue length above which further prop releases wait for a later frame.
constexpr uint32_t queue_room = 200;

// State kept between frames. Index i ties together three things: `slots[i]` names the cell,
// `blocks[i]` holds its prop block, and word i of the game's far model table holds its terrain
// instance. A block leaving a slot moves to `release` and stays there until the free queue can
// take its models.
struct FarCells {
    FarCellSlot slots[far_slot_count];
    uint32_t blocks[far_slot_count] = {};
    std::vector<uint32_t> release;
    // The current cell when terrain was last placed. No real cell is -1000, so the first call
    // counts as a change.
    int placed_x = -1000, placed_z = -1000;
    // The current cell on the last drawn frame. INT_MIN means there was none, so the first frame
    // gets no interpolation mark.
    int marked_x = INT_MIN, marked_z = INT_MIN;
};
FarCells g_far;

bool recentre_log() {
    // The environment is read once, on the first call; later changes to the variable have no
    // effect.
    static const bool on = platform::env_switch("MORVA_RECENTRE_LOG").has_value();
    return on;
}

uint32_t table_word(int i) { return game::mem::far_models_table + 4u * static_cast<uint32_t>(i); }
uint32_t queue_count(uint8_t* rdram) { return recomp::mem_u16(rdram, game::mem::cinematic_hold); }
uint32_t map_entry(int x, int z) {
    return game::mem::hud_section_grid + game::mem::section_table_entry::row_size * static_cast<uint32_t>(x) +
           game::mem::section_table_entry::size * static_cast<uint32_t>(z);
}
// The game's own terrain instance or prop block of its neighbour (dx, dz), each −1..1.
uint32_t neighbour_word(uint8_t* rdram, uint32_t base, int dx, int dz) {
    // `base` is the centre of a 3 x 3 block stored by x and then z, so the step runs from -4 to 4
    // slots. A negative step wraps in unsigned arithmetic and still lands below `base`: (-1, 1) is
    // two slots before it.
    return game::mem_u32(rdram, base + game::mem::map_section_slot::size * static_cast<uint32_t>(3 * dx + dz));
}
bool near_ring(int dx, int dz) { return std::abs(dx) <= 1 && std::abs(dz) <= 1; }

uint32_t largest_free(GameCalls& call) { return call(game::fn::HeapLargestFree, {}); }
void queue_free(GameCalls& call, uint32_t holder, uint32_t kind) { call(game::fn::QueueFree, {game::mem::far_cells_free_queue, holder, kind, 0}); }

// The objects of a prop block, when its array lies in game memory.
bool block_objects(uint8_t* rdram, uint32_t block, uint32_t& objects, uint32_t& count) {
    const uint32_t record = block + game::mem::resource_item::body;
    objects = game::mem_u32(rdram, record + game::mem::section_record::objects);
    count = recomp::mem_u16(rdram, record + game::mem::section_record::object_count);
    // The last object's address is checked as well as the first. The zero test has to come before
    // `count - 1`, which would wrap.
    return game::mem::valid_game_pointer(objects) && count != 0 && game::mem::valid_game_pointer(objects + game::mem::map_object::size * (count - 1));
}
// The count comes from game memory, so it is capped at the three levels that are walked.
uint32_t levels_of(uint8_t* rdram, uint32_t object) { return std::min<uint32_t>(recomp::mem_u16(rdram, object + game::mem::map_object_model::count), 3); }

// Hands one waiting prop block's models to the free queue and the block back to the game;
// false when the queue has no room for them this frame.
bool release_block(uint8_t* rdram, GameCalls& call, uint32_t block) {
    // Works in two passes, first counting the models and then queueing them, so a block is
    // released whole or not at all and can be tried again later.
    uint32_t objects, count;
    if (block_objects(rdram, block, objects, count)) {
        uint32_t models = 0;
        for (uint32_t i = 0; i < count; i++) {
            const uint32_t o = objects + game::mem::map_object::size * i;
            if (recomp::mem_u16(rdram, o + game::mem::map_object::kind) != 0) continue;
            for (uint32_t l = 0; l < levels_of(rdram, o); l++)
                if (game::mem_u32(rdram, o + game::mem::map_object_model::instance + game::mem::map_object_model::entry_size * l) != 0) models++;
        }
        const uint32_t queued = queue_count(rdram);
        // With 150 queued, a block of 60 models waits, since 210 is over 200. An empty queue takes
        // a block of any size; otherwise one with more than 200 models would never be released.
        if (queued != 0 && models + queued > queue_room) return false;
        for (uint32_t i = 0; i < count; i++) {
            const uint32_t o = objects + game::mem::map_object::size * i;
            if (recomp::mem_u16(rdram, o + game::mem::map_object::kind) != 0) continue;
            const uint32_t kind = (recomp::mem_u8(rdram, o + game::mem::map_object_model::prop_flags_low) & 2u) != 0 ? 0 : 1;
            for (uint32_t l = 0; l < levels_of(rdram, o); l++)
                if (game::mem_u32(rdram, o + game::mem::map_object_model::instance + game::mem::map_object_model::entry_size * l) != 0) queue_free(call, o + game::mem::map_object_model::instance + game::mem::map_object_model::entry_size * l, kind);
        }
    } else if (queue_count(rdram) > queue_room) {
        return false;
    }
    // The block goes last, because the loops above find the models through its record.
    call(game::fn::FreeBundleResource, {block});
    return true;
}

// Frees the slot at once but leaves its table word as it is. Step 7 of `morva_recentre` won't fill
// a slot whose word is still nonzero, so the old terrain must be gone before the slot is used
// again.
void drop_slot(uint8_t* rdram, GameCalls& call, int i) {
    g_far.slots[i].in_use = 0;
    if (g_far.blocks[i] != 0) g_far.release.push_back(g_far.blocks[i]);
    g_far.blocks[i] = 0;
    if (game::mem_u32(rdram, table_word(i)) != 0) queue_free(call, table_word(i), 1);
}

// Puts a terrain instance l cells along x and k cells along z from the current cell. Both matrices
// become the identity (elements 0, 5, 10 and 15 are 1), then elements 12 and 14 of the model
// matrix take the offset: l = -2 with cells of 100 gives -200.
void place_instance(uint8_t* rdram, uint32_t instance, int l, int k) {
    if (!game::mem::valid_game_pointer(instance) || !game::mem::valid_game_pointer(instance + game::mem::model_instance::flags)) return;
    game::mem_u32(rdram, instance + game::mem::model_instance::flags) = 0x11C;
    for (uint32_t m : {game::mem::model_instance::matrix, game::mem::model_instance::camera_matrix})
        for (uint32_t e = 0; e < 16; e++) game::st(rdram, instance + m + 4 * e, e % 5 == 0 ? 1.0f : 0.0f);
    game::st(rdram, instance + game::mem::model_instance::matrix + 4 * 12, static_cast<float>(l) * game::ld(rdram, game::mem::section_grid_extent_x));
    game::st(rdram, instance + game::mem::model_instance::matrix + 4 * 14, static_cast<float>(k) * game::ld(rdram, game::mem::section_grid_extent_z));
}

// Marks the objects of a new prop block that are drawn as far props.
void mark_far_objects(uint8_t* rdram, uint32_t block) {
    uint32_t objects, count;
    if (!block_objects(rdram, block, objects, count)) return;
    for (uint32_t i = 0; i < count; i++) {
        const uint32_t o = objects + game::mem::map_object::size * i;
        uint16_t& flags = recomp::mem_u16(rdram, o + game::mem::map_object::flags);
        const uint32_t n = recomp::mem_u16(rdram, o + game::mem::map_object_model::count);
        // A far prop is an object of kind 0 with flag 0x20 clear whose second level is not model
        // 0x374A. The second level is read only when the object has more than one.
        const bool far = recomp::mem_u16(rdram, o + game::mem::map_object::kind) == 0 && (flags & 0x20) == 0 &&
                         (n <= 1 || game::mem_u32(rdram, o + game::mem::map_object_model::model_id + game::mem::map_object_model::entry_size) != 0x374A);
        // Bit 0x8000 is written both ways, so a value already in the loaded data can't pass for a
        // mark.
        flags = static_cast<uint16_t>(far ? (flags | 0x8000) : (flags & 0x7FFF));
    }
}

}  // namespace

namespace fixes {
void reset_far_cells() { g_far = {}; }

// What the visibility test of far cells takes from the view, worked out once a frame.
FarView far_view(uint8_t* rdram, float half_tangent) {
    // The early returns below leave `all` as FarView starts it; only a fully worked out view
    // clears it, on the last step.
    FarView v;
    v.ex = game::ld(rdram, game::mem::camera_rig);
    v.ez = game::ld(rdram, game::mem::camera_rig + 8);
    v.sx = game::ld(rdram, game::mem::section_grid_extent_x);
    v.sz = game::ld(rdram, game::mem::section_grid_extent_z);
    const float ey = game::ld(rdram, game::mem::camera_rig + 4);
    // The view direction flattened onto the ground, from the camera towards its aim point.
    const float hx = game::ld(rdram, game::mem::sky_aim) - v.ex, hz = game::ld(rdram, game::mem::sky_aim + 8) - v.ez;
    const float flat = std::sqrt(hx * hx + hz * hz);
    if (flat < 0.0001f) return v;  // no direction: everything is drawn
    v.ux = hx / flat;
    v.uz = hz / flat;
    const float p = std::atan2(std::fabs(game::ld(rdram, game::mem::sky_aim + 4) - ey), flat);
    // Shrinks from 1 for a level view towards 0 as the view tilts, and it divides the half tangent
    // below, so a tilted view gets a wider cone on the ground. The cut-off at 0.05 is reached at
    // about 65 degrees.
    const float q = std::cos(p) - 0.41421357f * std::sin(p);
    if (q <= 0.05f) return v;  // looking down steeply: everything is drawn
    const float h = std::atan(half_tangent);
    // Adds 15 degrees of margin to the half angle. A level view with a half tangent of 1 gives 45
    // + 15 = 60 degrees, so `c0` is 0.5.
    v.c0 = std::cos(std::min(3.14159265f, std::atan2(std::tan(h), q) + 0.2617994f));
    v.reach = current_far_distance() + 10.0f;
    v.all = false;
    return v;
}

// Whether the cell at offset (dx, dz) from the current one may be seen: nine points of it
// tested against the view cone out to the far distance.
bool far_cell_in_view(const FarView& v, int dx, int dz) {
    if (v.all) return true;
    for (float a : {0.0f, 0.5f, 1.0f})
        for (float b : {0.0f, 0.5f, 1.0f}) {
            // A cell reaches from its offset to the next one. With dx = 2 and cells of 100, the
            // points lie at x = 200, 250 and 300, taken relative to the camera.
            const float px = (static_cast<float>(dx) + a) * v.sx - v.ex, pz = (static_cast<float>(dz) + b) * v.sz - v.ez;
            const float d = std::sqrt(px * px + pz * pz);
            // A point this close to the camera counts as seen, which also keeps the division below
            // away from zero.
            if (d < 1.0f) return true;
            const float c = (px * v.ux + pz * v.uz) / d;
            // `d * c` is the depth along the view direction, so the reach ends at a flat plane, as
            // a far plane does, and not at a circle.
            if (d * c <= v.reach && c >= v.c0) return true;
        }
    return false;
}
}  // namespace fixes

// The index isn't checked: it must be from 0 to `far_slot_count` - 1. `far_prop_block` does check
// its own.
const FarCellSlot& far_cell_slot(int i) { return g_far.slots[i]; }
std::size_t far_release_waiting() { return g_far.release.size(); }
uint32_t far_prop_block(uint8_t*, int slot) {
    return slot >= 0 && slot < far_slot_count ? g_far.blocks[slot] : 0;
}

// Runs once a frame inside a game routine and works on that routine's stack frame: the display
// list cursor is at sp + 0x64 and a pointer to the eye position at sp + 0xB4. Releases come before
// loads so that memory and slots are freed first, and loads come before drawing so that new cells
// show in the same frame.
void morva_recentre(uint8_t* rdram, recomp_context* ctx) {
    const uint32_t sp = recomp::gpr32(ctx, reg::sp);
    const FixesSettings s = fixes_settings();
    GameCalls call(rdram, ctx);

    // 1. Release waiting prop blocks, newest first, while the free queue has room.
    while (!g_far.release.empty() && release_block(rdram, call, g_far.release.back())) g_far.release.pop_back();

    // 2. The ring of far cells.
    int R = 1;
    // Far cells are used only on map id 0 with cells 100 wide. The ring is the draw distance over
    // 180 units, counted in cells: 1.2 gives 2.16, so 3 rings, while 3.0 gives 5.4, rounded up to
    // 6 and held at 4.
    if (recomp::mem_u16(rdram, game::mem::section_grid_map_id) == 0 && game::ld(rdram, game::mem::section_grid_extent_x) == 100.0f && s.draw_distance > 1.0f)
        R = std::clamp(static_cast<int>(std::ceil(s.draw_distance * 180.0f / 100.0f)), 2, 4);
    const int x = recomp::mem_s16(rdram, game::mem::section_grid_centre_x), z = recomp::mem_s16(rdram, game::mem::section_grid_centre_z);

    // 3. Drop what lies outside it.
    for (int i = 0; i < far_slot_count; i++) {
        const FarCellSlot& slot = g_far.slots[i];
        if (!slot.in_use) continue;
        // The current cell is dropped too, as the far ring leaves out its centre. R below 2 drops
        // everything, which is how the feature empties itself when it is turned off.
        if (std::abs(slot.x - x) > R || std::abs(slot.z - z) > R || (slot.x == x && slot.z == z) || R < 2)
            drop_slot(rdram, call, i);
    }

    // 4. Has the current cell changed since the cells were last placed?
    const bool changed = x != g_far.placed_x || z != g_far.placed_z;
    g_far.placed_x = x;
    g_far.placed_z = z;
    if (R < 2) {
        // No far cells are wanted, so the far plane goes back to the game's own ring and the
        // cursor stays untouched.
        set_far_ring(1);
        return;
    }

    // 5. Gather the cells that should be loaded; place the kept ones for the new offsets.
    struct Missing {
        int x, z, l, k;
    };
    std::vector<Missing> missing;
    // Offsets of -4 to 4 are stored at 0 to 8, with z as the first index. This saves a search
    // through all slots for each cell of the ring.
    int held_at[9][9];  // the slot holding the cell at each offset, −1: none
    for (auto& row : held_at)
        for (int& h : row) h = -1;
    for (int i = 0; i < far_slot_count; i++) {
        const FarCellSlot& slot = g_far.slots[i];
        if (slot.in_use && std::abs(slot.x - x) <= 4 && std::abs(slot.z - z) <= 4) held_at[slot.z - z + 4][slot.x - x + 4] = i;
    }
    for (int k = -R; k <= R; k++)
        for (int l = -R; l <= R; l++) {
            if (l == 0 && k == 0) continue;
            const int cx = x + l, cz = z + k;
            if (cx < 1 || cx > most_x || cz < 1 || cz > most_z) continue;
            // A zero model number marks a map position without terrain. It must not count as
            // missing, or the ring would never be complete.
            if (recomp::mem_u16(rdram, map_entry(cx, cz)) == 0) continue;
            const int held = held_at[k + 4][l + 4];
            if (held >= 0) {
                // Positions are relative to the current cell, so kept terrain needs moving only
                // when that cell changes. New terrain is placed as it is loaded.
                if (changed) place_instance(rdram, game::mem_u32(rdram, table_word(held)), l, k);
            } else {
                missing.push_back({cx, cz, l, k});
            }
        }

    // 6. The ring counted loaded for the far plane, and the nearest missing cells first.
    set_far_ring(missing.empty() ? R : R - 1);
    // Orders by ring first and then by distance along the axes: (2, 0) gives 202, (2, 2) gives 204
    // and (3, 0) gives 303. The second part is at most 8, so it never outweighs a ring.
    const auto key = [](const Missing& m) { return std::max(std::abs(m.l), std::abs(m.k)) * 100 + std::abs(m.l) + std::abs(m.k); };
    std::stable_sort(missing.begin(), missing.end(), [&](const Missing& a, const Missing& b) { return key(a) < key(b); });

    // 7. Load a few terrain models.
    const int j = static_cast<int>(missing.size());
    // Loads nothing for 0 missing cells, 1 for 1, 2 for 2 to 12, and 6 from 13 up. A large gap
    // fills faster, while small ones cost each frame little.
    const int loads = j < 13 ? std::min(j - 1, 1) + 1 : std::min(j - 1, 5) + 1;
    for (int n = 0; n < loads; n++) {
        const Missing& m = missing[static_cast<std::size_t>(n)];
        if (largest_free(call) < terrain_memory) break;
        int free_slot = -1;
        for (int i = 0; i < far_slot_count && free_slot < 0; i++)
            if (!g_far.slots[i].in_use) free_slot = i;
        // A nonzero word means the slot's former terrain is still waiting to be freed; overwriting
        // it would lose that instance. Loading stops until a later frame.
        if (free_slot < 0 || game::mem_u32(rdram, table_word(free_slot)) != 0) break;
        const uint16_t model = recomp::mem_u16(rdram, map_entry(m.x, m.z));
        const uint32_t instance = call(game::fn::CreateModelInstance, {model});
        // Nothing has been recorded yet, so the cell stays missing and is tried again next frame.
        if (instance == 0) break;
        game::mem_u32(rdram, table_word(free_slot)) = instance;
        g_far.slots[free_slot] = {m.x, m.z, model, 1};
        place_instance(rdram, instance, m.l, m.k);
    }

    // 8. Prop blocks within three cells, one new block a frame.
    bool block_loaded = false;
    for (int i = 0; i < far_slot_count; i++) {
        const FarCellSlot& slot = g_far.slots[i];
        if (!slot.in_use) continue;
        const int dx = slot.x - x, dz = slot.z - z;
        // A neighbouring cell needs a far block only while the game holds no prop block of its own
        // for it; two would draw the same props twice.
        const bool wanted = std::abs(dx) <= 3 && std::abs(dz) <= 3 && !(dx == 0 && dz == 0) &&
                            !(near_ring(dx, dz) && neighbour_word(rdram, game::mem::terrain_record, dx, dz) != 0);
        if (wanted) {
            if (g_far.blocks[i] != 0 || block_loaded) continue;
            const uint16_t set = recomp::mem_u16(rdram, map_entry(slot.x, slot.z) + game::mem::section_table_entry::record_id);
            if (set == 0 || largest_free(call) < props_memory) continue;
            const uint32_t block = call(game::fn::LoadBundleResource, {set});
            // A failed load is stored as 0 and tried again on a later frame, but it still uses up
            // this frame's one load.
            g_far.blocks[i] = game::mem::valid_game_pointer(block) ? block : 0;
            block_loaded = true;
            if (g_far.blocks[i] != 0) mark_far_objects(rdram, block);
        } else if (g_far.blocks[i] != 0) {
            // The slot keeps its terrain, which is wanted in all rings, and gives up only its
            // props.
            g_far.release.push_back(g_far.blocks[i]);
            g_far.blocks[i] = 0;
        }
    }

    // 9. A new current cell: the renderer is told not to interpolate into this frame.
    uint32_t cursor = game::mem_u32(rdram, sp + 0x64);
    // Far cells are placed relative to the current cell, so when it changes their offsets jump by
    // whole cells, and blending the two frames would show them sliding.
    if (g_far.marked_x != INT_MIN && (x != g_far.marked_x || z != g_far.marked_z)) {
        if (recentre_log()) std::fprintf(stderr, "recentre: cell %d,%d, no interpolation into this frame\n", x, z);
        if (words_at(cursor, 16)) {
            game::mem_u32(rdram, cursor) = 0xE0525464;
            game::mem_u32(rdram, cursor + 4) = 0x10000064;
            game::mem_u32(rdram, cursor + 8) = 0x64000034;
            game::mem_u32(rdram, cursor + 12) = 0;
            cursor += 16;
        }
    }
    // Updated even when the list had no room for the mark, so a change is announced once or not at
    // all.
    g_far.marked_x = x;
    g_far.marked_z = z;

    // 10. Terrain in view, not where the game draws its own.
    const FarView view = far_view(rdram, half_view_tangent(s));
    for (int i = 0; i < far_slot_count; i++) {
        const FarCellSlot& slot = g_far.slots[i];
        const uint32_t instance = game::mem_u32(rdram, table_word(i));
        if (!slot.in_use || instance == 0) continue;
        const int dx = slot.x - x, dz = slot.z - z;
        // Once the game has its own ground for a neighbouring cell, the far copy stays loaded but
        // is not drawn over it.
        if (near_ring(dx, dz) && neighbour_word(rdram, game::mem::field_view_centre_ground, dx, dz) != 0) continue;
        if (!far_cell_in_view(view, dx, dz)) continue;
        call(game::fn::SetupModelFog, {instance, 255, 1, 0});
        // Each draw call returns the cursor after its commands, and the next call must continue
        // from there.
        cursor = call(game::fn::DrawModelInstance, {cursor, instance});
    }

    // 11. Props, drawn by the game's prop pass as from each far cell.
    const uint32_t eye = game::mem_u32(rdram, sp + 0xB4);
    if (game::mem::valid_game_pointer(eye)) {
        for (int i = 0; i < far_slot_count; i++) {
            const FarCellSlot& slot = g_far.slots[i];
            const uint32_t block = g_far.blocks[i];
            if (!slot.in_use || block == 0) continue;
            const int dx = slot.x - x, dz = slot.z - z;
            // The slots haven't changed since step 8, but a block is drawn only if its cell passes
            // the same distance and neighbour tests.
            if (std::abs(dx) > 3 || std::abs(dz) > 3 || (dx == 0 && dz == 0)) continue;
            if (near_ring(dx, dz) && neighbour_word(rdram, game::mem::terrain_record, dx, dz) != 0) continue;
            // Moves the eye into the far cell's own coordinates. For a cell two to the east (dx =
            // 2, cells of 100), ox is -200, so an eye at x = 250 becomes 50.
            const float ox = static_cast<float>(-dx) * game::ld(rdram, game::mem::section_grid_extent_x);
            const float oz = static_cast<float>(-dz) * game::ld(rdram, game::mem::section_grid_extent_z);
            // Converting a NaN or a very large float to int is undefined in C++, so NaN becomes 0
            // and the rest is clamped first.
            const auto grid = [](float v) {
                if (!(v == v)) return 0;
                return static_cast<int>(std::clamp(std::floor(v), -1000.0f, 1000.0f));
            };
            // The eye's column in the block's collision grid. It may lie outside the grid, as the
            // eye stands in another cell. A cell size below 1 counts as 1, which avoids dividing
            // by zero.
            const int gx = grid((game::ld(rdram, eye) + ox - game::ld(rdram, block + game::mem::resource_item::body + game::mem::collision_grid::origin_x)) /
                               std::max(game::ld(rdram, block + game::mem::resource_item::body + game::mem::collision_grid::cell_x), 1.0f));
            const int gz = grid((game::ld(rdram, eye + 8) + oz - game::ld(rdram, block + game::mem::resource_item::body + game::mem::collision_grid::origin_z)) /
                               std::max(game::ld(rdram, block + game::mem::resource_item::body + game::mem::collision_grid::cell_z), 1.0f));
            cursor = call(game::fn::DrawCellProps,
                          {cursor, block + game::mem::resource_item::body, eye, static_cast<uint32_t>(gx), static_cast<uint32_t>(gz), game::float_word(ox),
                                 game::float_word(oz)});
        }
    }

    // 12. The cursor back to the caller.
    game::mem_u32(rdram, sp + 0x64) = cursor;
}

// Empties every slot. Terrain goes to the free queue here, but prop blocks only join the waiting
// list, which `morva_recentre` works through on later calls.
void morva_flush_far_props(uint8_t* rdram, recomp_context* ctx) {
    GameCalls call(rdram, ctx);
    for (int i = 0; i < far_slot_count; i++)
        if (g_far.slots[i].in_use) drop_slot(rdram, call, i);
    // Makes the next `morva_recentre` treat the current cell as new.
    g_far.placed_x = g_far.placed_z = -1000;
    set_far_ring(1);
}

}  // namespace morva
