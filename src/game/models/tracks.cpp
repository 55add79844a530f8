// Animation tracks and channels. A track's four floats (value and its first, second and third
// difference) follow cubic curves between keys by forward differencing; a channel's tracks
// drive the components its mask names: the rotation, translation and scale of a model node
// (with the node's difference accumulators) or a run of floats inside another item. Every
// update steps each linked record's channels, clears their targets and adds back the
// weighted values of every record.
#include <cstring>

#include "models/models.h"
#include "objects/geometry.h"
#include "objects/objects.h"

namespace game {

using namespace objects;
using namespace models;

namespace {

using recomp::mem_s16;
using recomp::mem_s32;
using recomp::mem_u16;
using recomp::mem_u8;

namespace key = mem::animation_key;
namespace desc = mem::channel_description;

// Channel description fields.
uint32_t description(uint8_t* rdram, uint32_t channel) { return mem_u32(rdram, channel + mem::animation_channel::description); }
int32_t channel_kind(uint8_t* rdram, uint32_t channel) { return mem_s32(rdram, description(rdram, channel) + desc::kind); }
uint32_t channel_mask(uint8_t* rdram, uint32_t channel) { return mem_u32(rdram, description(rdram, channel) + desc::mask); }
int32_t track_count(uint8_t* rdram, uint32_t channel) { return mem_s32(rdram, description(rdram, channel) + desc::track_count); }
uint32_t tracks_of(uint8_t* rdram, uint32_t channel) { return mem_u32(rdram, channel + mem::animation_channel::tracks); }
uint32_t target_of(uint8_t* rdram, uint32_t channel) { return mem_u32(rdram, channel + mem::animation_channel::target); }

// The mask bits of a node channel: rotation, translation and scale, three each.
constexpr int kNodeBits = 9;

// A node channel's components: value target in the node (angle word b for mask bit b), and for
// the rotation's and translation's bits (b < 6) difference accumulators in its data, by bit.
constexpr int kDifferenceBits = 6;
struct DifferenceTargets {
    uint32_t first[kDifferenceBits], second[kDifferenceBits];
};
constexpr DifferenceTargets kDifferences = [] {
    namespace r = mem::model_node_record;
    DifferenceTargets t{};
    for (int b = 0; b < kDifferenceBits; b++) {
        const uint32_t c = 4u * static_cast<uint32_t>(b % 3);
        t.first[b] = (b < 3 ? r::rotation_first : r::translation_first) + c;
        t.second[b] = (b < 3 ? r::rotation_second : r::translation_second) + c;
    }
    return t;
}();

template <typename F>
void each_channel(uint8_t* rdram, uint32_t record, F f) {
    const uint32_t channels = mem_u32(rdram, record + mem::animation_record::channels);
    const int32_t n = mem_s32(rdram, mem_u32(rdram, record + mem::animation_record::header) + mem::animation_header::channel_count);
    for (int32_t i = 0; i < n; i++) f(channels + mem::animation_channel::size * static_cast<uint32_t>(i));
}

// Every linked record of the instance, newest first.
template <typename F>
void each_record(uint8_t* rdram, uint32_t instance, F f) {
    for (uint32_t r = mem_u32(rdram, instance + mem::model_instance::last_animation); r != 0; r = mem_u32(rdram, r + mem::animation_record::previous)) f(r);
}

// A key's packed floats into the track's floats: from the mask's lowest set bit on, a set
// bit takes the next packed value and a clear one 0.0; below it the floats stay.
void load_key(uint8_t* rdram, uint32_t values, uint32_t at) {
    const uint32_t mask = static_cast<uint32_t>(mem_s16(rdram, at + key::mask)) & 0xFu;
    if (mask == 0) return;
    uint32_t packed = mem_u32(rdram, at + key::values);
    for (uint32_t b = static_cast<uint32_t>(__builtin_ctz(mask)); b < 4; b++) {
        if (mask & (1u << b)) {
            mem_u32(rdram, values + 4 * b) = mem_u32(rdram, packed);
            packed += 4;
        } else {
            st(rdram, values + 4 * b, 0.0f);
        }
    }
}

// A track at its last step: end modes 0 to 2 restart it, the others hold it. Once an
// animation, kept out of the step's loop.
[[gnu::noinline, gnu::cold]] void track_end(uint8_t* rdram, recomp_context* ctx, uint32_t header, uint32_t at) {
    const int32_t mode = mem_s32(rdram, header + mem::track_header::end_mode);
    if (mode >= 0 && mode <= 2) abi::call(func_80096BB4, rdram, ctx, at);
}

// The step, the blend and the clearing run for every track and channel of every instance each
// frame: they are inlined into the frame's loops (the compiler would otherwise call them).
[[gnu::always_inline]] inline void step_track(uint8_t* rdram, recomp_context* ctx, uint32_t at) {
    const uint32_t header = mem_u32(rdram, at + mem::animation_track::header);
    const int32_t counter = mem_u16(rdram, at + mem::animation_track::counter);
    if (counter == mem_s16(rdram, header + mem::track_header::last_step)) {
        track_end(rdram, ctx, header, at);
        return;
    }
    const uint32_t values = mem_u32(rdram, at + mem::animation_track::values);
    const uint32_t next = mem_u32(rdram, at + mem::animation_track::key) + key::size;
    if (mem_s16(rdram, next + key::step) == counter) {
        mem_u32(rdram, at + mem::animation_track::key) = next;
        load_key(rdram, values, next);
    }
    const int32_t mask = mem_s16(rdram, mem_u32(rdram, at + mem::animation_track::key) + key::mask);
    if (mask & 2) {
        // Value 0 plus 1, then (bit 4) 1 plus 2, then (bit 8) 2 plus 3: each sum is of two
        // floats no earlier sum has changed, so the four are added as one row and the lanes
        // the mask leaves alone are put back as they were.
        static constexpr int32_t kLanes[4][4] = {{-1, 0, 0, 0}, {-1, -1, 0, 0}, {-1, 0, 0, 0}, {-1, -1, -1, 0}};
        typedef int32_t Lanes __attribute__((vector_size(16)));
        const Float4 v = load_row(rdram, values);
        const Float4 sums = v + __builtin_shuffle(v, Lanes{1, 2, 3, 3});
        Lanes taken;
        std::memcpy(&taken, kLanes[(mask >> 2) & 3], 16);
        Lanes bits, sum_bits;
        std::memcpy(&bits, &v, 16);
        std::memcpy(&sum_bits, &sums, 16);
        bits = (sum_bits & taken) | (bits & ~taken);
        std::memcpy(&recomp::mem_u32(rdram, values), &bits, 16);
    }
    mem_u16(rdram, at + mem::animation_track::counter) = static_cast<uint16_t>(counter + 1);
}

void add_weighted(uint8_t* rdram, uint32_t at, float weight, float v) { st(rdram, at, ld(rdram, at) + weight * v); }

[[gnu::always_inline]] inline void step_tracks(uint8_t* rdram, recomp_context* ctx, uint32_t channel) {
    const uint32_t tracks = tracks_of(rdram, channel);
    for (int32_t j = 0; j < track_count(rdram, channel); j++) step_track(rdram, ctx, tracks + mem::animation_track::size * static_cast<uint32_t>(j));
}

void apply_to_floats(uint8_t* rdram, uint32_t channel, float weight) {
    const uint32_t mask = channel_mask(rdram, channel), target = target_of(rdram, channel);
    uint32_t track = tracks_of(rdram, channel);
    for (uint32_t b = 0; b < 32; b++) {
        if (!(mask & (1u << b))) continue;
        add_weighted(rdram, target + 4 * b, weight, ld(rdram, mem_u32(rdram, track + mem::animation_track::values)));
        track += mem::animation_track::size;
    }
}

[[gnu::always_inline]] inline void apply_to_node(uint8_t* rdram, uint32_t channel, float weight) {
    const uint32_t mask = channel_mask(rdram, channel), node = target_of(rdram, channel);
    const uint32_t data = mem_u32(rdram, node + mem::model_node::record);
    uint32_t track = tracks_of(rdram, channel);
    // The set bits in order, lowest first.
    for (uint32_t bits = mask & ((1u << kNodeBits) - 1); bits != 0; bits &= bits - 1) {
        const uint32_t b = static_cast<uint32_t>(__builtin_ctz(bits));
        const uint32_t values = mem_u32(rdram, track + mem::animation_track::values);
        add_weighted(rdram, node + mem::model_node::angles + 4 * b, weight, ld(rdram, values));
        if (b < kDifferenceBits) {
            add_weighted(rdram, data + kDifferences.first[b], weight, ld(rdram, values + 4));
            add_weighted(rdram, data + kDifferences.second[b], weight, ld(rdram, values + 8));
        }
        track += mem::animation_track::size;
    }
}

[[gnu::always_inline]] inline void clear_targets(uint8_t* rdram, uint32_t channel) {
    const uint32_t mask = channel_mask(rdram, channel), target = target_of(rdram, channel);
    if (channel_kind(rdram, channel) == 1) {
        const uint32_t data = mem_u32(rdram, target + mem::model_node::record);
        // The twelve difference accumulators to 0.0.
        std::memset(&recomp::mem_u32(rdram, data + mem::model_node_record::accumulators), 0, mem::model_node_record::accumulators_size);
        for (uint32_t bits = mask & ((1u << kNodeBits) - 1); bits != 0; bits &= bits - 1)
            st(rdram, target + mem::model_node::angles + 4 * static_cast<uint32_t>(__builtin_ctz(bits)), 0.0f);
        return;
    }
    for (uint32_t b = 0; b < 32; b++)
        if (mask & (1u << b)) st(rdram, target + 4 * b, 0.0f);
}

// The frame's calls on channels, made in place while none of the functions is patched (with
// the argument registers each call would leave), else called.
struct ChannelCalls {
    bool native = abi::unpatched({StepChannelTracks, func_80096DE0, ApplyChannel, func_80096CA0, func_80096C50});

    void step(uint8_t* rdram, recomp_context* ctx, uint32_t channel, uint32_t steps) const {
        for (uint32_t k = 0; k < steps; k++) {
            if (!native) {
                abi::call(StepChannelTracks, rdram, ctx, channel);
                continue;
            }
            abi::set_args(ctx, channel);
            step_tracks(rdram, ctx, channel);
        }
    }
    void clear(uint8_t* rdram, recomp_context* ctx, uint32_t channel) const {
        if (!native) {
            abi::call(func_80096DE0, rdram, ctx, channel);
            return;
        }
        abi::set_args(ctx, channel);
        clear_targets(rdram, channel);
    }
    // ApplyChannel passes its own arguments on: the registers are the same for both calls.
    void apply(uint8_t* rdram, recomp_context* ctx, uint32_t channel, uint32_t weight) const {
        if (!native) {
            abi::call(ApplyChannel, rdram, ctx, channel, weight);
            return;
        }
        abi::set_args(ctx, channel, weight);
        if (channel_kind(rdram, channel) == 1)
            apply_to_node(rdram, channel, word_float(weight));
        else
            apply_to_floats(rdram, channel, word_float(weight));
    }
};

}  // namespace

GAME_FUNC(func_80096BB4) {
    const uint32_t at = abi::a0(ctx);
    const uint32_t first = mem_u32(rdram, mem_u32(rdram, at + mem::animation_track::header) + mem::track_header::first_key);
    mem_u32(rdram, at + mem::animation_track::key) = first;
    mem_u16(rdram, at + mem::animation_track::counter) = 1;
    const uint32_t values = mem_u32(rdram, at + mem::animation_track::values);
    const int32_t mask = mem_s16(rdram, first + key::mask);
    uint32_t packed = mem_u32(rdram, first + key::values);
    for (uint32_t b = 0; b < 4; b++)
        if (mask & (1 << b)) {
            mem_u32(rdram, values + 4 * b) = mem_u32(rdram, packed);
            packed += 4;
        }
}

GAME_FUNC(StepChannelTracks) { step_tracks(rdram, ctx, abi::a0(ctx)); }

GAME_FUNC(ApplyChannel) {
    const uint32_t channel = abi::a0(ctx), weight = abi::a1(ctx);
    abi::call(channel_kind(rdram, channel) == 1 ? func_80096CA0 : func_80096C50, rdram, ctx, channel, weight);
}

GAME_FUNC(func_80096C50) { apply_to_floats(rdram, abi::a0(ctx), word_float(abi::a1(ctx))); }

GAME_FUNC(func_80096CA0) { apply_to_node(rdram, abi::a0(ctx), word_float(abi::a1(ctx))); }

GAME_FUNC(func_80096DE0) { clear_targets(rdram, abi::a0(ctx)); }

GAME_FUNC(ResetChannelTracks) {
    const uint32_t channel = abi::a0(ctx);
    const uint32_t tracks = tracks_of(rdram, channel);
    for (int32_t j = 0; j < track_count(rdram, channel); j++)
        abi::call(func_80096BB4, rdram, ctx, tracks + mem::animation_track::size * static_cast<uint32_t>(j));
}

GAME_FUNC(ResetModelAnimation) {
    const uint32_t instance = abi::a0(ctx);
    mem_u16(rdram, instance + mem::model_instance::frame) = 1;
    each_record(rdram, instance, [&](uint32_t record) {
        each_channel(rdram, record, [&](uint32_t channel) { abi::call(ResetChannelTracks, rdram, ctx, channel); });
    });
}

GAME_FUNC(UpdateModelAnimation) {
    const uint32_t instance = abi::a0(ctx);
    const uint32_t steps = mem_u8(rdram, instance + mem::model_instance::anim_steps);
    if (steps == 0) return;
    const ChannelCalls calls;
    if (calls.native) {
        // Every call in place. Between them nothing reads the argument registers (a track's
        // end calls func_80096BB4 with its own), so they are set once, at the end, to what the
        // last call would leave.
        uint32_t last_channel = 0, last_weight = 0;
        bool called = false;
        each_record(rdram, instance, [&](uint32_t record) {
            each_channel(rdram, record, [&](uint32_t channel) {
                for (uint32_t k = 0; k < steps; k++) step_tracks(rdram, ctx, channel);
                clear_targets(rdram, channel);
                last_channel = channel, last_weight = 0, called = true;
            });
        });
        each_record(rdram, instance, [&](uint32_t record) {
            const uint32_t weight = mem_u32(rdram, record + mem::animation_record::weight);
            if (word_float(weight) == 0.0f) return;
            each_channel(rdram, record, [&](uint32_t channel) {
                if (channel_kind(rdram, channel) == 1)
                    apply_to_node(rdram, channel, word_float(weight));
                else
                    apply_to_floats(rdram, channel, word_float(weight));
                last_channel = channel, last_weight = weight, called = true;
            });
        });
        if (called) abi::set_args(ctx, last_channel, last_weight);
        mem_u16(rdram, instance + mem::model_instance::frame) = static_cast<uint16_t>(mem_u16(rdram, instance + mem::model_instance::frame) + steps);
        return;
    }
    each_record(rdram, instance, [&](uint32_t record) {
        each_channel(rdram, record, [&](uint32_t channel) {
            calls.step(rdram, ctx, channel, steps);
            calls.clear(rdram, ctx, channel);
        });
    });
    each_record(rdram, instance, [&](uint32_t record) {
        const uint32_t weight = mem_u32(rdram, record + mem::animation_record::weight);
        if (word_float(weight) == 0.0f) return;
        each_channel(rdram, record, [&](uint32_t channel) { calls.apply(rdram, ctx, channel, weight); });
    });
    mem_u16(rdram, instance + mem::model_instance::frame) = static_cast<uint16_t>(mem_u16(rdram, instance + mem::model_instance::frame) + steps);
}

GAME_FUNC(StepAnimationRecord) {
    const uint32_t record = abi::a0(ctx), steps = abi::a1(ctx);
    const ChannelCalls calls;
    each_channel(rdram, record, [&](uint32_t channel) { calls.step(rdram, ctx, channel, steps); });
}

}  // namespace game
