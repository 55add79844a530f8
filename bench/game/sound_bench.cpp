// Sound effects in the world, against plain C++ on host arrays doing the same arithmetic:
//   UpdateSoundSources over 82 bound sources in range (66 map sound objects and the sources of
//   16 voices; 82 is the manager's limit), every one with its item, 32 of them playing in the
//   engine's slots; against a loop over the same sources computing the same distances, gains,
//   listener-side pans and held volume and pan bytes on host floats.
//   PlayAnimationSoundKeys for 14 actors, each of a sound kind with 8 attack keys that do not
//   sound on the frame; against the same volume, pan and key-frame matching on host arrays.
// Before timing, both sides are checked to give the same bytes. The ratios close the output.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "audio/audio.h"
#include "memory/prelude.h"
#include "console_context.h"
#include "events/events.h"
#include "events/hooks.h"
#include "heap/heap.h"
#include "kit.h"
#include "objects/objects.h"
#include "random/random.h"
#include "ratio_reporter.h"
#include "recomp/float_conv.h"
#include "recomp/memory.h"
#include "recorder.h"
#include "memory/memory.h"

namespace {

namespace ev = game::events;

// The heap takes 0x80200000 up to 0x80400000; the records planted by hand sit below it, from
// 0x80100000 to the probe bytes at 0x80140000, so no allocation can land on them. The actors take
// 14 x 0x800 = 0x7000 bytes from kActorBase and end well before kProbeSeen. Raising a count needs
// this spacing checked again.
constexpr uint32_t kHeap = 0x80200000, kHeapSize = 0x200000;
constexpr uint32_t kObjects = 66, kVoices = 16, kActors = 14, kKeys = 8;
constexpr uint32_t kBlock = 0x80100000, kMapObjects = 0x80100100, kItem = 0x80110000, kItemData = 0x80110100;
constexpr uint32_t kTable = 0x80120000, kActorBase = 0x80130000, kProbeSeen = 0x80140000;
// Map objects lie within 200 of the origin on x and z, at most about 283 from the listener, so
// kRange keeps all of them in range. kKeyRange is used only by the host side here; scene() plants
// no such value, and same_results() is what shows that the game works with the same range.
constexpr float kRange = 500.0f, kKeyRange = 15.0f, kEffectVolume = 0.5f, kDivisor = 100.0f;
constexpr uint32_t kAnim = 3, kFrame = 5, kCount = 10;

uint8_t* mem() { return kit::rdram(); }
void wf(uint32_t a, float v) { recomp::store_f32(mem(), a, v); }
void w32(uint32_t a, uint32_t v) { recomp::mem_u32(mem(), a) = v; }
void w16(uint32_t a, uint16_t v) { recomp::mem_u16(mem(), a) = v; }

// The world's routines at their console addresses.
void area_offset(uint8_t* rdram, recomp_context* ctx) {
    // The cast keeps the low 32 bits of the register, which are the console address. Both offsets
    // come back as 0, so the positions planted by scene() serve unchanged as the host's positions.
    const uint32_t out = static_cast<uint32_t>(ctx->gpr[reg::a1]);
    recomp::store_f32(rdram, out, 0.0f);
    recomp::store_f32(rdram, out + 4, 0.0f);
}
void answer_one(uint8_t*, recomp_context* ctx) { recomp::set_gpr32(ctx, reg::v0, 1); }
// Copies the three words at actor + 0x68 as raw bits, so the game gets exactly the floats that
// scene() stored there and no rounding can separate the two sides.
void actor_position(uint8_t* rdram, recomp_context* ctx) {
    const uint32_t actor = static_cast<uint32_t>(ctx->gpr[reg::a0]), out = static_cast<uint32_t>(ctx->gpr[reg::a1]);
    for (uint32_t k = 0; k < 12; k += 4) recomp::mem_u32(rdram, out + k) = recomp::mem_u32(rdram, actor + 0x68 + k);
}
void no_player(uint8_t*, recomp_context*) {}

// scene() reaches y and z by indexing from &x, so the three floats must stay in this order with
// nothing between them.
struct P3 {
    float x, y, z;
};
const P3 kEye{0, 0, 10}, kTarget{0, 0, 0};
// The host side reads the listener from memory each pass, as the game side does.
P3 g_eye = kEye, g_target = kTarget;

// ---- The host side ----

float dist3(P3 a, P3 b) {
    // The sum is grouped as (x + y) + z on purpose: float addition rounds at each step, and the
    // bytes made from this distance are compared for equality with the game's.
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return std::sqrt((dx * dx + dy * dy) + dz * dz);
}
// The listener side of a ground point: the turn from the eye's view direction to the point.
float side(P3 p, P3 eye, P3 target) {
    float ux = target.x - eye.x, uz = target.z - eye.z, wx = p.x - eye.x, wz = p.z - eye.z;
    // The floor of 0.001 keeps a point right at the eye, or a target right above it, from dividing
    // by zero; such a vector simply stays zero. The same value is planted as vec2_min_divisor.
    const float lu = std::fmax(std::sqrt(ux * ux + uz * uz), 0.001f), lw = std::fmax(std::sqrt(wx * wx + wz * wz), 0.001f);
    ux /= lu, uz /= lu, wx /= lw, wz /= lw;
    // e is the chord between the two unit vectors, so c is the cosine of the angle between them
    // and s the size of its sine. At a right angle e * e is 2, c is 0 and s is 1. The fabs covers
    // a c that rounding has pushed slightly past 1.
    const float ex = ux - wx, ez = uz - wz;
    const float e = std::sqrt(ex * ex + ez * ez);
    const float c = 0.5f * (2.0f - e * e);
    const float s = std::sqrt(std::fabs(1.0f - c * c));
    ux *= 10, uz *= 10, wx *= 10, wz *= 10;
    // s has no sign yet, so the view direction is turned by the angle both ways, and the turn that
    // lands nearer the point tells the side. From the eye at z 10 looking at the origin, a point
    // at (10, 0, 10) gives a = (-10, 0) and b = (10, 0); b is nearer, so the result is -1.
    const float ax = s * uz + c * ux, az = c * uz - s * ux;
    const float bx = -s * uz + c * ux, bz = c * uz + s * ux;
    const float da = std::sqrt((ax - wx) * (ax - wx) + (az - wz) * (az - wz));
    const float db = std::sqrt((bx - wx) * (bx - wx) + (bz - wz) * (bz - wz));
    return db > da ? s : -s;
}
uint32_t held(double v) {
    // The value is cut to 16 bits before it is clamped, so the order matters for large input:
    // 300.7 becomes 300 and then 255, but 40000 wraps to -25536 and gives 0.
    const int16_t s = static_cast<int16_t>(recomp::trunc_w_d(v));
    return s < 0 ? 0u : s > 255 ? 255u : static_cast<uint32_t>(s);
}

// fixed_pan picks where the levels come from: an effect voice carries its own gain and pan, while
// a map object has them worked out from its position, and its gain and pan fields are then not
// read.
struct HostSource {
    P3 at;
    float range, base, gain, pan;
    bool fixed_pan;
};
struct HostLevels {
    uint8_t volume, pan;
};

// out must already hold one entry per source. An entry whose source is out of range is left as it
// was, not cleared.
void host_update(const std::vector<HostSource>& sources, std::vector<HostLevels>& out) {
    const P3 eye = g_eye, target = g_target;
    for (size_t i = 0; i < sources.size(); i++) {
        const HostSource& s = sources[i];
        // Voices take this test too; they pass because scene() puts them at the listener's own
        // position. A distance equal to the range still counts as in range.
        if (dist3(s.at, target) > s.range) continue;
        const float g = 1.0f - dist3(s.at, target) / s.range;
        const float gain = s.fixed_pan ? s.gain : g;
        // The pan widens with distance, since 1 - g is the distance as a share of the range. A
        // source at the listener is centred whatever its direction. The minus sign turns the -1 of
        // a point on the +x side into a positive pan, which gives a byte above 127.
        const float pan = s.fixed_pan ? s.pan : -side(s.at, eye, target) * (1.0f - g);
        // The level is clamped to a byte first and scaled by the effect volume after. A product of
        // 1.1 gives 280, held at 255, then 127; scaling first would give 140. A voice with base
        // 0.5 and gain 1 goes from 127 to 63.
        const uint32_t v = held(static_cast<double>(s.base * gain) * 255.0);
        out[i].volume = static_cast<uint8_t>(recomp::trunc_w_s(static_cast<float>(static_cast<int32_t>(v)) * kEffectVolume));
        // Maps a pan of -1 to 1 onto 0 to 255: the first voice's -0.5 gives 63.75 and so 63, and a
        // centred source gives 127.
        out[i].pan = static_cast<uint8_t>(held(static_cast<double>(0.5f * (1.0f + pan)) * 255.0));
    }
}

struct HostActor {
    P3 at;
    uint16_t code, last_code, pending;
    uint16_t positions[kKeys];
    uint8_t anims[kKeys];
};
// matched is -1 when no key fits, the key's index from 0 to 7 when one does, and 100 when the
// pending animation fits instead.
struct HostKeys {
    uint8_t volume, pan;
    int matched;
};

// Writes last_code into the actors, which is why both callers pass a copy of the scene's list. out
// needs one entry per actor.
void host_keys(std::vector<HostActor>& actors, std::vector<HostKeys>& out) {
    const P3 eye = g_eye, target = g_target;
    for (size_t i = 0; i < actors.size(); i++) {
        HostActor& a = actors[i];
        if (a.code >= 3) a.last_code = a.code;
        // There is no range test here, so actors must stay within kKeyRange. Past it g turns
        // negative and the byte mask wraps instead of clamping: g = -0.1 gives -25 and then 231.
        // The farthest actor in the scene is about 7.2 away.
        const float g = 1.0f - dist3(a.at, target) / kKeyRange;
        const float p = -side(a.at, eye, target) * (1.0f - g);
        const uint32_t volume = static_cast<uint32_t>(recomp::trunc_w_d(255.0 * static_cast<double>(g))) & 0xFF;
        // Both bytes are stored before the early exits below, so a silent actor still has levels
        // to compare.
        out[i] = {static_cast<uint8_t>(volume),
                  static_cast<uint8_t>(recomp::trunc_w_d(static_cast<double>((1.0f + p) * 0.5f) * 255.0)), -1};
        if (volume == 0) continue;
        // A second silence test is needed because the scaling can truncate to nothing: a volume of
        // 1 passes the first test, then 0.5 becomes 0.
        const uint32_t v = static_cast<uint32_t>(recomp::trunc_w_s(static_cast<float>(volume) * kEffectVolume)) & 0xFF;
        if (v == 0) continue;
        for (uint32_t k = 0; k < kKeys; k++) {
            // A key's position is a share of the animation in hundredths, turned into a frame:
            // position 65 with 10 frames gives 6.5 and so frame 6.
            uint32_t kf = static_cast<uint32_t>(recomp::trunc_w_s(static_cast<float>(a.positions[k]) / kDivisor *
                                                                  static_cast<float>(kCount))) & 0xFFFF;
            // Position 5 would truncate to frame 0; it is moved to frame 1, so that a key at the
            // very start can still match.
            if (kf == 0) kf = 1;
            if (a.anims[k] == kAnim && kf == kFrame) {
                out[i].matched = static_cast<int>(k);
                break;
            }
        }
        // A pending animation overrides any key found above. The scene leaves pending at 0, so
        // this costs the test alone.
        if (a.pending != 0 && a.pending == kAnim) out[i].matched = 100;
    }
}

// ---- The game side ----

struct Scene {
    // The replacements belong to the scene, which is not freed, so they stay in place for the
    // whole run.
    kit::Doubles doubles;
    recomp_context ctx;
    // sources and source_blocks share an index, as do actors and actor_records. Add to both lists
    // of a pair together, or same_results() compares one source's levels with another's.
    std::vector<HostSource> sources;
    std::vector<uint32_t> source_blocks;  // each host source's play block
    std::vector<HostActor> actors;
    std::vector<uint32_t> actor_records;
};

// The key log's view of the volume and pan bytes, for the check before timing.
uint32_t g_seen = 0;
// Runs as a hook inside PlayAnimationSoundKeys and reads that function's own stack frame through
// sp. Each call appends two bytes, so actor 3 lands at offsets 6 and 7, provided that g_seen
// starts at 0 and the hook fires once per actor in list order.
void key_probe(uint8_t* rdram, recomp_context* ctx) {
    const uint32_t sp = static_cast<uint32_t>(ctx->gpr[reg::sp]);
    recomp::mem_u8(rdram, kProbeSeen + 2 * g_seen) = recomp::mem_u8(rdram, sp + game::mem::anim_keys_frame::volume);
    recomp::mem_u8(rdram, kProbeSeen + 2 * g_seen + 1) = recomp::mem_u8(rdram, sp + game::mem::anim_keys_frame::pan);
    g_seen++;
}

// Built on the first call and shared by the check and all four benchmarks, including its context
// and console memory. main() runs the check first, so none of this setup falls into a timed loop.
Scene& scene() {
    static Scene* sc = [] {
        auto* s = new Scene;
        uint8_t* rdram = mem();
        kit::load_game_functions();
        s->ctx = bench::console_context();
        recomp_context* ctx = &s->ctx;
        auto call = [&](GameFunction f, std::initializer_list<uint32_t> args) { return game::call_game(rdram, ctx, f, args); };
        auto bits = [](float f) { return game::abi::float_bits(f); };

        kit::write_string(game::mem::failure_format, "%d");
        call(game::HeapInit, {kHeap, kHeapSize});
        // Replaced before SoundSeqInit is called, so that the call already meets the empty player
        // routine.
        s->doubles.replace(game::AudioAddPlayer, no_player);
        call(game::SoundSeqInit, {});
        // Game code that calls these console addresses reaches the small routines above, which
        // give zero offsets, an answer of 1 and the planted actor positions.
        recomp::add_function(0x800118C8, area_offset);
        recomp::add_function(0x80009D60, answer_one);
        recomp::add_function(0x800101E0, answer_one);
        recomp::add_function(0x8001197C, actor_position);

        // The constants.
        wf(game::mem::effect_range, 10000.0f);
        // These values repeat the literals in side(), held() and host_update(): 255, 1, 0.5,
        // 0.001, 2 and 10. Change one only together with its host counterpart. The width matters
        // as well: store_f64 writes eight bytes where wf writes four.
        recomp::store_f64(rdram, game::mem::volume_scale, 255.0);
        wf(game::mem::pan_bias, 1.0f);
        wf(game::mem::pan_scale, 0.5f);
        wf(game::mem::gain_base, 1.0f);
        wf(game::mem::pan_gain_base, 1.0f);
        wf(game::mem::byte_pan_bias, 1.0f);
        wf(game::mem::byte_pan_scale, 0.5f);
        recomp::store_f64(rdram, game::mem::byte_pan_factor, 255.0);
        recomp::store_f64(rdram, game::mem::byte_volume_factor, 255.0);
        recomp::store_f64(rdram, game::mem::fade_ticks, 10.0);
        wf(game::mem::gain_max, 1.0f);
        recomp::store_f64(rdram, game::mem::repeat_ticks, 60.0);
        // Effect and ambient volume are the same because host_update() applies one factor to every
        // source, whatever its kind.
        wf(game::mem::effect_volume, kEffectVolume);
        wf(game::mem::ambient_volume, kEffectVolume);
        wf(game::mem::vec2_min_divisor, 0.001f);
        wf(game::mem::vec3_min_divisor, 0.001f);
        wf(game::mem::turn_sign_c1, 2.0f);
        wf(game::mem::turn_sign_c2, 0.5f);
        wf(game::mem::turn_sign_k, 1.0f);
        wf(game::mem::turn_sign_scale, 10.0f);
        for (uint32_t k = 0; k < 3; k++) {
            wf(game::mem::camera_rig + game::mem::camera::eye + 4 * k, (&kEye.x)[k]);
            wf(game::mem::camera_rig + game::mem::camera::look_at + 4 * k, (&kTarget.x)[k]);
        }
        // A sound item of no tracks.
        w32(kItem + 8, kItemData);

        // 66 map sound objects within range, then 16 effect voices held alive.
        call(game::InitSoundManager, {game::mem::sound_manager});
        // A fixed seed gives the same layout on each run, so timings of different runs compare the
        // same work.
        std::mt19937 rng(82);
        std::uniform_real_distribution<float> spread(-200.0f, 200.0f);
        w16(kBlock + game::mem::section_record::object_count, kObjects);
        w32(kBlock + game::mem::section_record::objects, kMapObjects);
        for (uint32_t i = 0; i < kObjects; i++) {
            const uint32_t o = kMapObjects + game::mem::map_object::size * i;
            // A braced list is evaluated from left to right, so x is drawn before z; the same two
            // draws in a function call's arguments could come in either order.
            const P3 at{spread(rng), 0.0f, spread(rng)};
            wf(o, at.x);
            wf(o + 4, at.y);
            wf(o + 8, at.z);
            wf(o + game::mem::map_object::radius, kRange);
            w16(o + game::mem::map_object::kind, ev::kind_sound);
            w32(o + game::mem::map_object::data + game::mem::sound_play_block::sound, 1);
            // The same expression feeds the game and the host, so both hold the same float.
            // Volumes climb from 0.5 to 1.15, which gives each object its own base level and lets
            // a mix-up between sources show in the check.
            wf(o + game::mem::map_object::data + game::mem::sound_play_block::volume, 0.5f + 0.01f * static_cast<float>(i));
            s->sources.push_back({at, kRange, 0.5f + 0.01f * static_cast<float>(i), 0.0f, 0.0f, false});
            s->source_blocks.push_back(o + game::mem::map_object::data);
        }
        call(game::StartMapSoundObjects, {game::mem::sound_manager, kBlock, 1, 0x11});
        for (uint32_t i = 0; i < kVoices; i++) {
            // Steps of 1/16 from -0.5 to 0.4375 are exact in a float, so the pans carry no
            // rounding of their own.
            const float pan = -0.5f + 0.0625f * static_cast<float>(i);
            // Arguments travel as 32-bit words, so the floats are passed as their bit patterns.
            // The result is used below as the voice's address.
            const uint32_t v = call(game::PlaySoundEffect, {game::mem::sound_manager, 1, bits(pan), bits(1.0f), 32766, 0});
            // The range repeats the planted effect_range. The effect volume enters twice for a
            // voice, here as the base and again in host_update(): 0.5 gives 127, then 63.
            s->sources.push_back({{0, 0, 0}, 10000.0f, kEffectVolume, 1.0f, pan, true});
            // A voice's emitter is laid out like a map object, so its play block sits at the same
            // data offset inside it.
            s->source_blocks.push_back(v + game::mem::sound_voice::emitter + game::mem::map_object::data);
        }
        const uint32_t sources = recomp::mem_u32(rdram, game::mem::sound_manager + game::mem::sound_manager_record::sources);
        // Done once all sources are bound, and over the manager's full limit, so each of them has
        // the item.
        for (uint32_t i = 0; i < game::mem::sound_manager_record::source_limit; i++) w32(sources + game::mem::sound_source::size * i + game::mem::sound_source::item, kItem);

        // The keys: 14 actors of sound kind 1 (8 attack keys, none on the frame).
        w32(game::mem::anim_table, kTable);
        w32(kTable + game::mem::anim_sound_table::kinds, kTable + 0x100);
        w32(kTable + game::mem::anim_sound_table::attack_keys, kTable + 0x400);
        w32(kTable + game::mem::anim_sound_table::key_lists, kTable + 0x800);
        // The + 8 steps over record 0 to kind 1, the number each actor gets below as its database
        // index.
        w16(kTable + 0x100 + 8 + game::mem::anim_sound_kind::mode, 6);
        w16(kTable + 0x100 + 8 + game::mem::anim_sound_kind::count, kKeys);
        w16(kTable + 0x100 + 8 + game::mem::anim_sound_kind::first, 0);
        wf(game::mem::attack_key_divisor, kDivisor);
        // 2147483648 is 2^31, one past the largest 32-bit signed integer and far above any volume
        // or frame used here, so neither bound is reached.
        wf(game::mem::attack_volume_bound, 2147483648.0f);
        wf(game::mem::attack_frame_bound, 2147483648.0f);
        HostActor proto{};
        for (uint32_t k = 0; k < kKeys; k++) {
            const uint32_t key = kTable + 0x400 + game::mem::sound_key::size * k;
            const uint16_t position = static_cast<uint16_t>(60 + 5 * k);  // frames 6 to 9
            // List entry k names key k, so the host can walk its keys directly without a look-up.
            w16(kTable + 0x800 + 2 * k, static_cast<uint16_t>(k));
            w16(key + game::mem::sound_key::position, position);
            // Even keys have the played animation and fail only on the frame; odd keys fail on the
            // animation. With no match to stop at, the host loop goes through all eight keys.
            recomp::mem_u8(rdram, key + game::mem::sound_key::anim) = k % 2 == 0 ? kAnim : kAnim + 1;
            recomp::mem_u8(rdram, key + game::mem::sound_key::choices) = 1;
            proto.positions[k] = position;
            proto.anims[k] = static_cast<uint8_t>(k % 2 == 0 ? kAnim : kAnim + 1);
        }
        for (uint32_t i = 0; i < kActors; i++) {
            const uint32_t a = kActorBase + 0x800 * i;
            HostActor h = proto;
            h.at = {-6.0f + static_cast<float>(i), 0.0f, 0.5f * static_cast<float>(i % 5)};
            // Codes run from 0 to 5, so both outcomes of the host's code >= 3 test occur.
            h.code = static_cast<uint16_t>(i % 6);
            wf(a + 0x68, h.at.x);
            wf(a + 0x6C, h.at.y);
            wf(a + 0x70, h.at.z);
            w16(a + game::mem::actor::surface, h.code);
            w16(a + game::mem::actor::database_index, 1);
            s->actors.push_back(h);
            s->actor_records.push_back(a);
        }
        return s;
    }();
    return *sc;
}

void BM_UpdateSoundSources(benchmark::State& state) {
    Scene& s = scene();
    for (auto _ : state) {
        game::call_game(mem(), &s.ctx, game::UpdateSoundSources, {game::mem::sound_manager, game::mem::camera_rig + game::mem::camera::look_at, 1});
        benchmark::ClobberMemory();
    }
}

void BM_HostSourceLevels(benchmark::State& state) {
    const Scene& s = scene();
    std::vector<HostLevels> out(s.sources.size());
    for (auto _ : state) {
        // Handing out the addresses, together with the ClobberMemory at the end of the pass, makes
        // the compiler assume that the listener may have changed. Without that it could compute
        // the levels once and reuse them.
        benchmark::DoNotOptimize(&g_eye);
        benchmark::DoNotOptimize(&g_target);
        host_update(s.sources, out);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}

void BM_PlayAnimationSoundKeys(benchmark::State& state) {
    Scene& s = scene();
    for (auto _ : state) {
        // One iteration covers all 14 actors, as one host_keys() call does, so the two times can
        // be divided directly.
        for (uint32_t a : s.actor_records) game::call_game(mem(), &s.ctx, game::PlayAnimationSoundKeys, {a, kAnim, kFrame, kCount});
        benchmark::ClobberMemory();
    }
}

void BM_HostKeyMatching(benchmark::State& state) {
    Scene& s = scene();
    std::vector<HostActor> actors = s.actors;
    std::vector<HostKeys> out(actors.size());
    for (auto _ : state) {
        benchmark::DoNotOptimize(&g_eye);
        benchmark::DoNotOptimize(&g_target);
        host_keys(actors, out);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}

BENCHMARK(BM_UpdateSoundSources);
BENCHMARK(BM_HostSourceLevels);
BENCHMARK(BM_PlayAnimationSoundKeys);
BENCHMARK(BM_HostKeyMatching);

// Both sides give the same bytes: the playing sources' engine levels, and the keys' volume and
// pan as the key log sees them.
bool same_results() {
    Scene& s = scene();
    uint8_t* rdram = mem();
    game::call_game(rdram, &s.ctx, game::UpdateSoundSources, {game::mem::sound_manager, game::mem::camera_rig + game::mem::camera::look_at, 1});
    game::call_game(rdram, &s.ctx, game::UpdateSoundSources, {game::mem::sound_manager, game::mem::camera_rig + game::mem::camera::look_at, 1});
    std::vector<HostLevels> levels(s.sources.size());
    host_update(s.sources, levels);
    int playing = 0;
    for (size_t i = 0; i < s.sources.size(); i++) {
        const uint32_t b = s.source_blocks[i];
        const uint32_t e = recomp::mem_u32(rdram, game::mem::entries) + game::mem::sound_entry::size * recomp::mem_u8(rdram, b + game::mem::sound_play_block::slot);
        // A block's slot number alone proves nothing, since another source may hold that slot by
        // now. The source counts as playing only if the entry is in state 2 and its id is the
        // block's handle.
        if (recomp::mem_u8(rdram, e + game::mem::sound_entry::state) != 2 || recomp::mem_u32(rdram, e + game::mem::sound_entry::id) != recomp::mem_u32(rdram, b + game::mem::sound_play_block::handle))
            continue;
        playing++;
        if (recomp::mem_u8(rdram, e + game::mem::sound_entry::volume) != levels[i].volume || recomp::mem_u8(rdram, e + game::mem::sound_entry::pan) != levels[i].pan) {
            std::fprintf(stderr, "source %zu: game %u/%u, host %u/%u\n", i, recomp::mem_u8(rdram, e + game::mem::sound_entry::volume),
                         recomp::mem_u8(rdram, e + game::mem::sound_entry::pan), levels[i].volume, levels[i].pan);
            return false;
        }
    }
    // The probe is hooked in for this one pass and taken out again, so the timed runs do not pay
    // for it. g_seen goes back to 0 first because the probe's write position depends on it.
    game::hooks::set(game::hooks::events::sfx_key_log, key_probe);
    g_seen = 0;
    for (uint32_t a : s.actor_records) game::call_game(rdram, &s.ctx, game::PlayAnimationSoundKeys, {a, kAnim, kFrame, kCount});
    game::hooks::set(game::hooks::events::sfx_key_log, nullptr);
    std::vector<HostActor> actors = s.actors;
    std::vector<HostKeys> keys(actors.size());
    host_keys(actors, keys);
    for (size_t i = 0; i < actors.size(); i++) {
        const uint8_t volume = recomp::mem_u8(rdram, kProbeSeen + 2 * i), pan = recomp::mem_u8(rdram, kProbeSeen + 2 * i + 1);
        // Besides the levels, no host key may match: a match would mean that the frame does sound,
        // and the benchmark would time a different path.
        if (volume != keys[i].volume || pan != keys[i].pan || keys[i].matched != -1) {
            std::fprintf(stderr, "actor %zu: game %u/%u, host %u/%u (match %d)\n", i, volume, pan, keys[i].volume, keys[i].pan,
                         keys[i].matched);
            return false;
        }
    }
    std::printf("%d sources playing with the same levels on both sides; %u actors' keys agree\n", playing, kActors);
    // With no source playing the loop above compares nothing, so that case counts as a failure.
    return playing > 0;
}

}  // namespace

int main(int argc, char** argv) {
    bench::initialize(&argc, argv);
    // Stops before any timing if the sides differ, since a ratio between different results would
    // mean nothing.
    if (!same_results()) return 1;
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    // The ratios are looked up by benchmark name, so these strings must follow any renaming of the
    // functions.
    reporter.ratio("82 sources, 16 voices, game vs host loop:", "BM_UpdateSoundSources", "BM_HostSourceLevels");
    reporter.ratio("14 actors x 8 attack keys, game vs host:", "BM_PlayAnimationSoundKeys", "BM_HostKeyMatching");
    benchmark::Shutdown();
    return 0;
}
