#pragma once
// Fixture for the sound effects in the world: the game heap, a generated cartridge of sound
// items (asset kind 12, loaded by the real loader), the engine's real sound slots (the
// sequencer set up without a synthesiser), the sound manager at 0x800D9380 set up by
// InitSoundManager, the constants planted, a listener, and recording doubles for the world's
// routines that are not built here. The engine's DcmAddSound entry hook records each start.
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "game/assets/cartridge.h"
#include "assets/assets.h"
#include "audio/audio.h"
#include "audio/hooks.h"
#include "events/events.h"
#include "events/hooks.h"
#include "heap/heap.h"
#include "kit.h"
#include "loader/loader.h"
#include "objects/objects.h"
#include "queues/queues.h"
#include "random/random.h"
#include "recorder.h"
#include "memory/memory.h"

namespace soundtest {

namespace ev = game::events;

// The world's routines, at their console addresses.
namespace at {
inline constexpr uint32_t rebase_area = 0x8000B8FC, area_offset = 0x800118C8, load_gate = 0x80009D60;
inline constexpr uint32_t kind_handler = 0x800101E0, actor_position = 0x8001197C, object_effect = 0x80012610;
inline constexpr uint32_t weapon_sound = 0x800876E8;
}  // namespace at

// World globals the doubles read.
inline constexpr uint32_t kBlockWidth = 0x800D8404, kBlockDepth = 0x800D8408;  // f32
inline constexpr uint32_t kOriginRow = 0x800D83FA, kOriginColumn = 0x800D83FC;  // u16
inline constexpr float kW = 100.0f, kD = 200.0f;
inline constexpr uint32_t kSoundItems = 8;  // cartridge items 0..7 are sounds
inline constexpr uint32_t kHeap = 0x80200000, kHeapSize = 0x200000;

// The planted constants.
inline constexpr float kEffectVolume = 0.5f, kAmbientVolume = 0.25f, kEffectRange = 10000.0f;
inline constexpr double kVolScale = 255.0, kFade = 10.0, kRepeat = 60.0;
inline constexpr float kPanBias = 1.0f, kPanScale = 0.5f, kGainMax = 1.0f;

struct Start {
    uint32_t slot_field, handle_field, data, volume, pan, loop, length, steal;
};
// Starts seen at DcmAddSound's entry (the engine hook), in order.
inline std::vector<Start> g_starts;
inline void record_start(uint8_t* rdram, recomp_context* ctx) {
    auto a = [&](int i) { return kit::arg_u32(ctx, i); };
    (void)rdram;
    g_starts.push_back({a(0), a(1), a(2), a(3), a(4), a(5), a(6), a(7)});
    recomp::set_gpr32(ctx, reg::v0, 0);
}
inline void no_player(uint8_t*, recomp_context*) {}

struct V3 {
    float x, y, z;
};

// A sound object of a map block.
struct SoundObject {
    V3 at{0, 0, 0};
    float range = 50.0f;
    uint32_t sound = 1;
    uint16_t play = 0;        // play flags
    uint16_t flags = 0;       // object flags
    float volume = 1.0f, pan = 0.0f, repeat_min = 0.0f, repeat_max = 0.0f;
};

class SoundTest : public kit::RdramTest {
protected:
    void SetUp() override {
        kit::RdramTest::SetUp();
        kit::load_game_functions();
        gate_ = 1, handler_ = 1, weapon_sound_ = 0, effect_item_ = 0;
        kit::write_string(game::mem::failure_format, "%d");
        kit::call(game::HeapInit, kHeap, kHeapSize);
        plant_cartridge();
        doubles_.replace(game::AudioAddPlayer, no_player);
        kit::call(game::SoundSeqInit);
        plant_constants();
        install_world();
        g_starts.clear();
        game::hooks::set(game::hooks::audio::sound, record_start);
        kit::call(game::InitSoundManager, game::mem::sound_manager);
    }
    void TearDown() override {
        game::hooks::reset();
        rec_.reset();
        carttest::g_cart = nullptr;
        kit::RdramTest::TearDown();
    }

    void plant_cartridge() {
        cart_ = carttest::Cartridge{};
        for (uint32_t i = 0; i < kSoundItems; i++) {
            // A sound of no tracks: the definition 8 bytes into the data, all offsets 0.
            carttest::Bytes data(0x20);
            carttest::put32(data, 0x10, 100 + i);
            cart_.add(12, data);
        }
        carttest::g_cart = &cart_;
        doubles_.replace(game::RomRead, carttest::rom_read_double);
        namespace A = game::assets;
        kit::w32(game::mem::relocate_table + 4 * 12, 0x8009D230);
        kit::w32(game::mem::setup_table + 4 * 12, 0x8009D2E0);
        kit::w32(game::mem::header_sizes + 4 * 12, 0x0C);
        kit::call(game::InitAssetDirectory, carttest::Cartridge::kDirectory, carttest::Cartridge::kDataBase);
    }

    static void plant_constants() {
        kit::wf32(game::mem::effect_range, kEffectRange);
        kit::wf64(game::mem::volume_scale, kVolScale);
        kit::wf32(game::mem::pan_bias, kPanBias);
        kit::wf32(game::mem::pan_scale, kPanScale);
        kit::wf32(game::mem::gain_base, 1.0f);
        kit::wf32(game::mem::pan_gain_base, 1.0f);
        kit::wf32(game::mem::byte_pan_bias, 1.0f);
        kit::wf32(game::mem::byte_pan_scale, 0.5f);
        kit::wf64(game::mem::byte_pan_factor, 255.0);
        kit::wf64(game::mem::byte_volume_factor, 255.0);
        kit::wf64(game::mem::fade_ticks, kFade);
        kit::wf32(game::mem::gain_max, kGainMax);
        kit::wf64(game::mem::repeat_ticks, kRepeat);
        kit::wf32(game::mem::effect_volume, kEffectVolume);
        kit::wf32(game::mem::ambient_volume, kAmbientVolume);
        kit::w16(game::mem::streaming_hold, 1);
        namespace o = game::objects;
        kit::wf32(game::mem::vec2_min_divisor, 0.001f);
        kit::wf32(game::mem::vec3_min_divisor, 0.001f);
        kit::wf32(game::mem::turn_sign_c1, 2.0f);
        kit::wf32(game::mem::turn_sign_c2, 0.5f);
        kit::wf32(game::mem::turn_sign_k, 1.0f);
        kit::wf32(game::mem::turn_sign_scale, 10.0f);
        kit::wf64(game::mem::unsigned_bias, 4294967296.0);
        kit::wf32(game::mem::unit_scale, 1.0f / 4294967296.0f);
        kit::w32(game::mem::random_state, 12345);
        kit::wf32(kBlockWidth, kW);
        kit::wf32(kBlockDepth, kD);
        kit::w16(kOriginRow, 5);
        kit::w16(kOriginColumn, 7);
        // The listener looks from (0, 0, 10) toward the origin.
        listen_from({0, 0, 10}, {0, 0, 0});
    }

    static void listen_from(V3 eye, V3 target) {
        put3(game::mem::camera_rig + game::mem::camera::eye, eye);
        put3(game::mem::camera_rig + game::mem::camera::look_at, target);
    }
    static void put3(uint32_t a, V3 v) {
        kit::wf32(a, v.x);
        kit::wf32(a + 4, v.y);
        kit::wf32(a + 8, v.z);
    }
    static V3 get3(uint32_t a) { return {kit::rf32(a), kit::rf32(a + 4), kit::rf32(a + 8)}; }

    // The world's routines: the block grid's offsets and re-basing as the world defines them,
    // the loading gate and the kind handler answering what the test sets, an actor's sound
    // position from its +0x68, and the actor's two sound slots used in turn.
    void install_world() {
        rec_ = std::make_unique<kit::Recorder>();
        rec_->at(at::area_offset, "AreaOffset", 2, [](uint8_t*, recomp_context* ctx) {
            const uint32_t area = kit::arg_u32(ctx, 0) & 0xFF, out = kit::arg_u32(ctx, 1);
            auto offset = [](uint32_t n, float size) { return n == 0 ? -size : n == 2 ? size : 0.0f; };
            kit::wf32(out, offset(area >> 4, kit::rf32(kBlockWidth)));
            kit::wf32(out + 4, offset(area & 0xF, kit::rf32(kBlockDepth)));
            return 0u;
        });
        rec_->at(at::rebase_area, "RebaseArea", 3, [](uint8_t*, recomp_context* ctx) {
            const int32_t row = static_cast<int16_t>(kit::arg_u32(ctx, 0));
            const int32_t column = static_cast<int16_t>(kit::arg_u32(ctx, 1));
            const uint32_t area = kit::arg_u32(ctx, 2) & 0xFF;
            const int32_t r = static_cast<int32_t>(area >> 4) + kit::r16(kOriginRow) - row;
            const int32_t c = static_cast<int32_t>(area & 0xF) + kit::r16(kOriginColumn) - column;
            if (r < 0 || r > 2 || c < 0 || c > 2) return 0x11u;
            return static_cast<uint32_t>(r << 4 | c);
        });
        rec_->at(at::load_gate, "LoadGate", 1, [this](uint8_t*, recomp_context*) { return gate_; });
        rec_->at(at::kind_handler, "KindHandler", 2, [this](uint8_t*, recomp_context*) { return handler_; });
        rec_->at(at::actor_position, "ActorSoundPosition", 2, [](uint8_t*, recomp_context* ctx) {
            const uint32_t actor = kit::arg_u32(ctx, 0), out = kit::arg_u32(ctx, 1);
            for (uint32_t k = 0; k < 12; k += 4) kit::w32(out + k, kit::r32(actor + 0x68 + k));
            return 0u;
        });
        rec_->at(at::object_effect, "CallObjectEffect", 4, [this](uint8_t*, recomp_context* ctx) {
            const uint32_t actor = kit::arg_u32(ctx, 0);
            const uint16_t turn = kit::r16(actor + 0x728);
            kit::w16(actor + 0x728, static_cast<uint16_t>(turn ^ 1));
            const uint32_t slot = actor + 0x710 + 12 * turn;
            kit::w32(slot, effect_item());
            return slot;
        });
        rec_->at(at::weapon_sound, "ActorWeaponSound", 2, [this](uint8_t*, recomp_context*) { return weapon_sound_; });
    }
    kit::Recorder& rec() { return *rec_; }

    // The item CallObjectEffect loads for every sound: a sound of no tracks.
    uint32_t effect_item() {
        if (effect_item_ == 0) {
            effect_item_ = kit::alloc(16);
            kit::w32(effect_item_ + 8, kit::alloc(0x20));
        }
        return effect_item_;
    }

    // The manager.
    static uint32_t m() { return game::mem::sound_manager; }
    static uint32_t source(uint32_t i) { return kit::r32(m() + game::mem::sound_manager_record::sources) + game::mem::sound_source::size * i; }
    static uint32_t voice(uint32_t i) { return kit::r32(m() + game::mem::sound_manager_record::voices) + game::mem::sound_voice::size * i; }
    static uint32_t source_count() { return kit::r16(m() + game::mem::sound_manager_record::source_count); }
    static uint32_t voice_count() { return kit::r16(m() + game::mem::sound_manager_record::voice_count); }
    static uint32_t block(uint32_t s) { return kit::r32(s + game::mem::sound_source::block); }
    static uint32_t voice_source(uint32_t v) { return kit::r32(v + game::mem::sound_voice::source); }
    static uint32_t voice_block(uint32_t v) { return v + game::mem::sound_voice::emitter + game::mem::map_object::data; }

    static uint32_t play(uint32_t id, float pan = 0.0f, float volume = 1.0f, int32_t lifetime = 30, int32_t delay = 0) {
        return kit::call(game::PlaySoundEffect, m(), id, pan, volume, lifetime, delay).u32();
    }
    static void update(int32_t elapsed) {
        kit::call(game::UpdateSoundSources, m(), game::mem::camera_rig + game::mem::camera::look_at, elapsed);
    }

    // A map block of sound objects (room for 64).
    struct Block {
        uint32_t record = 0, objects = 0;
    };
    static Block new_block() {
        Block b;
        b.record = kit::alloc(0x48);
        b.objects = kit::alloc(game::mem::map_object::size * 64);
        kit::w32(b.record + game::mem::section_record::objects, b.objects);
        return b;
    }
    static uint32_t add(const Block& b, const SoundObject& s, uint16_t kind = ev::kind_sound) {
        const uint16_t n = kit::r16(b.record + game::mem::section_record::object_count);
        kit::w16(b.record + game::mem::section_record::object_count, static_cast<uint16_t>(n + 1));
        const uint32_t o = b.objects + game::mem::map_object::size * n;
        put3(o, s.at);
        kit::wf32(o + game::mem::map_object::radius, s.range);
        kit::w16(o + game::mem::map_object::flags, s.flags);
        kit::w16(o + game::mem::map_object::kind, kind);
        const uint32_t p = o + game::mem::map_object::data;
        kit::w32(p + game::mem::sound_play_block::sound, s.sound);
        kit::wf32(p + game::mem::sound_play_block::pan0, s.pan);
        kit::wf32(p + game::mem::sound_play_block::volume, s.volume);
        kit::wf32(p + game::mem::sound_play_block::repeat_min, s.repeat_min);
        kit::wf32(p + game::mem::sound_play_block::repeat_max, s.repeat_max);
        kit::w16(p + game::mem::sound_play_block::flags, s.play);
        return o;
    }
    static void start(const Block& b, uint32_t key, uint32_t area = 0x11) {
        kit::call(game::StartMapSoundObjects, m(), b.record, key, area);
    }
    // The source bound to a map object (by the index its play block keeps).
    static uint32_t source_of(uint32_t object) { return source(kit::r16(object + game::mem::map_object::data + game::mem::sound_play_block::source)); }

    // The engine's entry behind a play block, and whether it plays that block's sound.
    static uint32_t engine_entry(uint32_t slot) { return kit::r32(game::mem::entries) + game::mem::sound_entry::size * slot; }
    static bool engine_plays(uint32_t play_block) {
        const uint32_t e = engine_entry(kit::r8(play_block + game::mem::sound_play_block::slot));
        return kit::r8(e + game::mem::sound_entry::state) == 2 && kit::r32(e + game::mem::sound_entry::id) == kit::r32(play_block + game::mem::sound_play_block::handle) &&
               kit::r32(play_block + game::mem::sound_play_block::handle) != 0;
    }
    static uint32_t engine_in_use() { return kit::r8(game::mem::sound_seq_in_use); }

    // One step of the world's frame: the free queue releases what waits in it.
    static void drain() { kit::call(game::func_800CC1B4, game::mem::far_cells_free_queue); }
    // The free queue's entries {object, kind}.
    static std::vector<std::pair<uint32_t, uint16_t>> queued() {
        std::vector<std::pair<uint32_t, uint16_t>> out;
        const uint32_t n = kit::r16(game::mem::far_cells_free_queue + game::mem::free_queue::count);
        for (uint32_t i = 0; i < n; i++) out.emplace_back(kit::r32(game::mem::far_cells_free_queue + 8 * i), kit::r16(game::mem::far_cells_free_queue + 8 * i + 4));
        return out;
    }

    // Both free stacks: the entries from the count up are a permutation of exactly the records
    // not in use (the entries below the count are spent), and each record keeps its own index.
    // Gives what is wrong, or nothing.
    static std::string stacks_fault() {
        struct Pool {
            const char* name;
            uint32_t limit, stack, count;
            uint32_t (*record)(uint32_t);
            uint32_t index_field;
            bool (*used)(uint32_t);
        };
        const Pool pools[] = {
            {"source", game::mem::sound_manager_record::source_limit, game::mem::sound_manager_record::free_sources, source_count(), source, game::mem::sound_source::index,
             [](uint32_t r) { return kit::r8(r + game::mem::sound_source::in_use) != 0; }},
            {"voice", game::mem::sound_manager_record::voice_limit, game::mem::sound_manager_record::free_voices, voice_count(), voice, game::mem::sound_voice::index,
             [](uint32_t r) { return kit::r16(r + game::mem::sound_voice::in_use) != 0; }},
        };
        for (const Pool& p : pools) {
            const std::string name = p.name;
            if (p.count > p.limit) return name + " count " + std::to_string(p.count);
            std::vector<bool> listed(p.limit, false);
            for (uint32_t k = p.count; k < p.limit; k++) {
                const uint32_t i = kit::r16(m() + p.stack + 2 * k);
                if (i >= p.limit || listed[i]) return name + " free stack repeats or leaves its range at " + std::to_string(k);
                listed[i] = true;
            }
            for (uint32_t i = 0; i < p.limit; i++) {
                const uint32_t r = p.record(i);
                if (kit::r16(r + p.index_field) != i) return name + " " + std::to_string(i) + " lost its index";
                if (listed[i] == p.used(r)) return name + " " + std::to_string(i) + (listed[i] ? " free but in use" : " in use but not free");
            }
        }
        return {};
    }

    carttest::Cartridge cart_;
    std::unique_ptr<kit::Recorder> rec_;
    uint32_t gate_ = 1, handler_ = 1, weapon_sound_ = 0, effect_item_ = 0;
};

// Bits of a float, for exact comparisons.
inline uint32_t bits(float f) {
    uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}

}  // namespace soundtest
