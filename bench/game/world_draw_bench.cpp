// One frame of the world's drawing on console memory: DrawCellProps over a cell of 200 props
// (three levels of detail each, a third of them translucent and so kept for the frame's list)
// and DrawActors over 40 actors, with the draw calls as counting doubles and the models as
// stand-in instance records. The anchor is a plain C++ loop on host arrays doing the same
// distance, cone, level and alpha arithmetic. The ratio (game / plain loop) and the game's time
// per frame are printed at the end.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "heap/heap.h"
#include "kit.h"
#include "models/models.h"
#include "objects/objects.h"
#include "ratio_reporter.h"
#include "recomp/memory.h"
#include "recorder.h"
#include "world/world.h"
#include "memory/memory.h"

namespace {

namespace ac = game::world::actor;
namespace gr = game::world::grid;
namespace dr = game::world::drawing;
namespace o = game::objects;
constexpr int kProps = 200, kActors = 40;
// The regions must not overlap: the heap ends at 0x80600000, and the 640 instance records (3 * 200
// for props, then 40 for actors) run from 0x80700000 to 0x80778000.
constexpr uint32_t kHeap = 0x80400000, kHeapSize = 0x200000;
constexpr uint32_t kInstances = 0x80700000, kInstanceSize = 0x300;
constexpr uint32_t kCursor = 0x80300000;
constexpr float kDeg = 3.14159265f / 180.0f;

uint8_t* mem() { return kit::rdram(); }
void w32(uint32_t a, uint32_t v) { recomp::mem_u32(mem(), a) = v; }
void w16(uint32_t a, uint16_t v) { recomp::mem_u16(mem(), a) = v; }
void wf(uint32_t a, float v) { recomp::store_f32(mem(), a, v); }
void wd(uint32_t a, double v) { recomp::store_f64(mem(), a, v); }

uint64_t g_draws = 0;
// Stands in for both model drawing functions. It returns the cursor from a0 advanced by 8, so the
// callers go on with a moving display list although nothing is written to it.
void draw(uint8_t*, recomp_context* ctx) {
    g_draws++;
    recomp::set_gpr32(ctx, reg::v0, static_cast<uint32_t>(ctx->gpr[reg::a0]) + 8);
}
void nothing(uint8_t*, recomp_context*) {}

struct Place {
    float x, z;
};
// The same seed gives the same points, which is how the game and the host loop get identical
// scenes: seed 11 for props, 5 for actors. The braces guarantee that x is drawn before z.
std::vector<Place> places(int n, float spread, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> d(-spread, spread);
    std::vector<Place> out;
    for (int i = 0; i < n; i++) out.push_back({d(rng), d(rng)});
    return out;
}
uint32_t instance_at(uint32_t i) { return kInstances + kInstanceSize * i; }

// host_frame repeats several of these as literals (the cone angles, the overlap, the fade bands
// and slopes), so change both together. A slope of 127.5 over a band of 2 covers the full alpha
// range, 2 * 127.5 = 255. Values written with wd take 8 bytes, those with wf 4.
void plant_constants() {
    wf(game::mem::vec2_min_divisor, 0.001f);
    wf(game::mem::vec3_min_divisor, 0.001f);
    wf(game::mem::angle_between_c1, 2.0f);
    wf(game::mem::angle_between_c2, 0.5f);
    wf(game::mem::objects_colour_scale, 255.0f);
    wf(game::mem::drawing_cone_inner, 37.5f * kDeg);
    wf(game::mem::drawing_cone_outer, 42.5f * kDeg);
    wd(game::mem::drawing_near_factor, 0.5);
    wd(game::mem::drawing_cone_alpha, 255.0);
    wd(game::mem::drawing_sight_factor, 0.5);
    wf(game::mem::drawing_sight_alpha, 100.0f);
    wf(game::mem::drawing_level_overlap, 2.0f);
    wf(game::mem::drawing_fade_out_band, 2.0f);
    wf(game::mem::drawing_fade_out_slope, 127.5f);
    wf(game::mem::drawing_fade_in_band, 2.0f);
    wf(game::mem::drawing_fade_in_slope, 127.5f);
    wf(game::mem::drawing_angle_scale, 1.0f);
    wf(game::mem::drawing_fog_scale, 1.0f);
    wf(game::mem::fade_level, 1.0f);
    wf(game::mem::drawing_cone_half, 42.5f * kDeg);
    wf(game::mem::drawing_near_radius, 3.0f);
    for (uint32_t a : {game::mem::drawing_light_r, game::mem::drawing_light_g, game::mem::drawing_light_b}) wf(a, 1.0f);
    wf(game::mem::actor_unit, 1.0f);
    wf(game::mem::actor_distance_default, 100.0f);
    wf(game::mem::section_grid_extent_x, 64.0f);
    wf(game::mem::section_grid_extent_z, 64.0f);
    kit::write_string(game::mem::failure_format, "%d");
}

// The eye behind the origin looking along +z.
void plant_camera() {
    wf(game::mem::camera_rig, 0.0f);
    wf(game::mem::camera_rig + 4, 5.0f);
    wf(game::mem::camera_rig + 8, -10.0f);
    for (uint32_t k = 0; k < 12; k += 4) wf(game::mem::sky_aim + k, 0.0f);
}

uint32_t g_record = 0, g_view = 0;

// A cell of 200 props over 40 x 40 around the origin, levels to 10, 20 and 30, with their
// models made; every third always translucent.
void plant_props() {
    // A grid of one column and one row, so the single cell holds all the props. The cell does not
    // hold the objects themselves but a list of 16-bit indices into the object array.
    g_record = kit::alloc(0x50, 8);
    w16(g_record + game::mem::collision_grid::columns, 1);
    w16(g_record + game::mem::collision_grid::rows, 1);
    w16(g_record + game::mem::section_record::object_count, kProps);
    const uint32_t objects = kit::alloc(game::mem::map_object::size * kProps, 8), list = kit::alloc(2 * kProps);
    w32(g_record + game::mem::section_record::objects, objects);
    const uint32_t cell = kit::alloc(game::mem::collision_cell::size, 8);
    w32(cell + game::mem::collision_cell::objects, list);
    w16(cell + game::mem::collision_cell::object_count, kProps);
    w32(g_record + game::mem::collision_grid::cells, cell);
    const auto at = places(kProps, 20.0f, 11);
    for (uint32_t i = 0; i < kProps; i++) {
        const uint32_t p = objects + game::mem::map_object::size * i;
        w16(list + 2 * i, static_cast<uint16_t>(i));
        wf(p, at[i].x);
        wf(p + 8, at[i].z);
        wf(p + game::mem::map_object::radius, 40.0f);
        w16(p + game::mem::map_object::flags, game::mem::map_object::enabled);
        // Each level gets its own instance record: prop 5 uses records 15, 16 and 17, for
        // distances up to 10, 20 and 30.
        for (uint32_t v = 0; v < 3; v++) {
            const uint32_t l = p + game::mem::map_object_model::levels + game::mem::map_object_level::size * v;
            wf(l + game::mem::map_object_level::far, 10.0f * static_cast<float>(v + 1));
            w32(l + game::mem::map_object_level::model_id, 1);
            w32(l + game::mem::map_object_level::instance, instance_at(3 * i + v));
        }
        for (uint32_t k = 0; k < 12; k += 4) wf(p + game::mem::map_object_model::scale + k, 1.0f);
        w16(p + game::mem::map_object_model::count, 3);
        // Indices 0, 3, 6 up to 198, 67 props in all. BM_HostWorldDraw marks its props by the same
        // rule.
        w16(p + game::mem::map_object_model::prop_flags, i % 3 == 0 ? game::mem::map_object_model::always_deferred : 0);
    }
    g_view = kit::alloc(12, 8);
}

// 40 actors round the aim with stand-in models, in the camera pass.
void plant_actors() {
    const uint32_t rig = kit::alloc(0x100);
    kit::call(game::InitActorTable, rig, kActors, 0);
    // Written after InitActorTable so that the table's setup cannot replace it; host_frame tests
    // against the same 20.
    wf(game::mem::world_actor_table + game::mem::actor_table::draw_distance, 20.0f);
    const auto at = places(kActors, 15.0f, 5);
    for (uint32_t i = 0; i < kActors; i++) {
        const uint32_t a = kit::call(game::SpawnActor, 0.5f, at[i].x, 0.5f, at[i].z, 1).u32();
        const uint32_t model = kit::alloc(0x40, 8);
        // The props use records 0 to 599, so the actors' records start at 600.
        w32(model + 0x08, instance_at(3 * kProps + i));
        w32(a + game::mem::actor::model, model);
        recomp::mem_u8(mem(), a + game::mem::actor::alpha) = 255;
        wf(a + game::mem::actor::scale, 1.0f);
    }
}

// Global, so that the doubles outlive set_up and serve every frame.
kit::Doubles* g_doubles = nullptr;

void set_up() {
    // The library may enter the benchmark several times while it settles the iteration count; the
    // world is planted only the first time. kit::reset has to come before anything is planted, and
    // HeapInit before the game functions that build the actors.
    static bool done = false;
    if (done) return;
    done = true;
    kit::reset();
    kit::install_throwing_crash_check();
    kit::load_game_functions();
    plant_constants();
    plant_camera();
    kit::call(game::HeapInit, kHeap, kHeapSize);
    g_doubles = new kit::Doubles();
    g_doubles->replace(game::DrawModelInstance, draw);
    g_doubles->replace(game::DrawModelInstanceAt, draw);
    for (uint32_t a : {game::fn::ApplyWorldLights, game::fn::func_8004D878, game::fn::func_8004D9B0, 0x80053000u, 0x800530B4u})
        g_doubles->at(a, nothing);
    plant_props();
    plant_actors();
    // Streaming held: props out of view keep their models, as they do while memory allows.
    w16(game::mem::streaming_hold, 1);
}

uint32_t g_frame = 1;
void game_frame() {
    recomp::mem_u32(mem(), game::mem::frame_counter) = ++g_frame;
    // Without this the list of deferred props would keep growing from one frame to the next.
    recomp::mem_u16(mem(), game::mem::drawing_deferred_count) = 0;
    // The cursor returned here goes on to DrawActors, so props and actors form one display list.
    const uint32_t cursor = kit::call(game::DrawCellProps, kCursor, g_record, g_view, 0, 0, 0.0f, 0.0f).u32();
    benchmark::DoNotOptimize(kit::call(game::DrawActors, game::mem::world_actor_table, cursor, 1, 0, 0).u32());
}

void BM_WorldDrawFrame(benchmark::State& state) {
    set_up();
    for (auto _ : state) game_frame();
    state.counters["draws"] = benchmark::Counter(static_cast<double>(g_draws), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_WorldDrawFrame)->Unit(benchmark::kMicrosecond);

// The same frame on host arrays: per prop the distance, the two-cosine cone, the level bands
// with their fades and the alpha kept; per actor the cone, the near radius and the distance.
struct HostProp {
    float x, z;
    bool translucent;
};
struct HostDraws {
    uint32_t drawn = 0, deferred = 0;
};
HostDraws host_frame(const std::vector<HostProp>& props, const std::vector<Place>& actors) {
    HostDraws out;
    const float ex = 0.0f, ez = -10.0f, ax = 0.0f, az = 0.0f;
    // Cosines fall as angles grow, so inner (about 0.793) is larger than outer (about 0.737):
    // above inner a prop is fully visible, at or below outer it is hidden.
    const float inner = std::cos(37.5f * kDeg), outer = std::cos(42.5f * kDeg);
    const float lx = ax - ex, lz = az - ez, ll = std::sqrt(lx * lx + lz * lz);
    // Gets the cosine of the angle at the eye without a dot product: for unit vectors the squared
    // difference is 2 - 2 cos. Equal directions give 0.5 * (2 - 0) = 1, a right angle 0.5 * (2 -
    // 2) = 0.
    auto cone = [&](float x, float z) {
        const float px = x - ex, pz = z - ez, pl = std::sqrt(px * px + pz * pz);
        const float ux = lx / ll - px / pl, uz = lz / ll - pz / pl;
        return 0.5f * (2.0f - (ux * ux + uz * uz));
    };
    for (const HostProp& p : props) {
        // Measured from the aim at the origin, while the cone is measured from the eye. Props lie
        // within 20 on each axis, so the farthest is about 28.3 away and the limit of 40 drops
        // none.
        const float dist = std::sqrt(p.x * p.x + p.z * p.z);
        if (dist >= 40.0f) continue;
        const float c = cone(p.x, p.z);
        uint32_t view = 255;
        // Fades across the edge of the cone: halfway between outer and inner, 255 * 0.5 is cut to
        // 127.
        if (c <= inner) view = c <= outer ? 0 : static_cast<uint32_t>(255.0 * (c - outer) / (inner - outer)) & 0xFF;
        if (view == 0) continue;
        // Neighbouring levels overlap by 2, so one fades in while the other fades out. At distance
        // 9, level 1 (8 to 20) gets 127.5 * (9 - 8) = 127 and level 0 (up to 10) gets (10 - 9) *
        // 127.5 = 127, so this prop counts twice.
        for (int v = 2; v >= 0; v--) {
            const float far = 10.0f * static_cast<float>(v + 1), near = (v > 0 ? 10.0f * static_cast<float>(v) : 0.0f) - 2.0f;
            if (dist < near || dist > far) continue;
            uint32_t level = 255;
            if (dist > far - 2.0f) level = static_cast<uint32_t>((far - dist) * 127.5f) & 0xFF;
            if (dist < near + 2.0f) level = static_cast<uint32_t>(127.5f * (dist - near)) & 0xFF;
            // The weaker of the level fade and the cone fade decides. Anything below 255 is
            // deferred, even for a prop that is not marked translucent.
            const uint32_t alpha = level < view ? level : view;
            if (alpha < 255 || p.translucent)
                out.deferred++;
            else
                out.drawn++;
        }
    }
    const float g = std::cos(42.5f * kDeg);
    for (const Place& a : actors) {
        const float c = cone(a.x, a.z);
        const float dq = std::sqrt((a.x - ax) * (a.x - ax) + (a.z - az) * (a.z - az));
        if (c <= g) continue;
        if (dq > 3.0f && c <= g) continue;
        // Actors lie within 15 on each axis, so this can drop those near a corner: (14.5, 14.5) is
        // about 20.5 away, (10, 10) about 14.1.
        if (!(dq < 20.0f)) continue;
        out.drawn++;
    }
    return out;
}

void BM_HostWorldDraw(benchmark::State& state) {
    // The scene is built before the timed loop, from the same counts, spreads and seeds as
    // plant_props and plant_actors; a change there has to be made here too.
    const auto at = places(kProps, 20.0f, 11);
    std::vector<HostProp> props;
    for (int i = 0; i < kProps; i++) props.push_back({at[i].x, at[i].z, i % 3 == 0});
    const auto actors = places(kActors, 15.0f, 5);
    for (auto _ : state) benchmark::DoNotOptimize(host_frame(props, actors));
}
BENCHMARK(BM_HostWorldDraw)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    return bench::run_with_ratios(
        argc, argv, {{"World drawing, 200 props and 40 actors, vs a host loop:", "BM_WorldDrawFrame", "BM_HostWorldDraw"}});
}
