// Animation tracks and channels. A track's four floats (value and its first, second and third
// difference) follow cubic curves between keys by forward differencing; a channel's tracks
// drive the components its mask names: the rotation, translation and scale of a model node
// (with the node's difference accumulators) or a run of floats inside another item. Every
// update steps each linked record's channels, clears their targets and adds back the
// weighted values of every record.
#include <cstring>
#include <utility>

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

// The differences a key's mask names (bit 1 set), added to the track's four floats at `v`:
// value 0 plus 1, then (bit 2) 1 plus 2, then (bit 3) 2 plus 3. Each sum is of two floats no
// earlier sum has changed, so the four are added as one row and the lanes the mask leaves alone
// are put back as they were.
[[gnu::always_inline]] inline void add_differences(uint8_t* v, int32_t mask) {
    static constexpr int32_t kLanes[4][4] = {{-1, 0, 0, 0}, {-1, -1, 0, 0}, {-1, 0, 0, 0}, {-1, -1, -1, 0}};
    typedef int32_t Lanes __attribute__((vector_size(16)));
    Lanes bits, next_bits, taken, sum_bits;
    std::memcpy(&bits, v, 16);
    next_bits = __builtin_shuffle(bits, Lanes{1, 2, 3, 3});
    Float4 row, next;
    std::memcpy(&row, &bits, 16);
    std::memcpy(&next, &next_bits, 16);
    const Float4 sums = row + next;
    // The row for bits 2 and 3: (mask & 0xC) * 4 is the row's byte offset.
    std::memcpy(&taken, reinterpret_cast<const uint8_t*>(kLanes) + 4 * (mask & 0xC), 16);
    std::memcpy(&sum_bits, &sums, 16);
    bits = (sum_bits & taken) | (bits & ~taken);
    std::memcpy(v, &bits, 16);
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
    if (mask & 2) add_differences(reinterpret_cast<uint8_t*>(&mem_u32(rdram, values)), mask);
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

// The frame's update in place reads each record through a host pointer to its first byte and
// each field at its offset from it (a halfword where the word-swapped memory keeps it), rather
// than working out every field's console address anew. The records lie on word boundaries (the
// console reads their words whole), so a halfword's place in the word-swapped memory is the same
// counted from the record's pointer as from its own address. The loads and stores, and their
// order, are those of the functions it stands in for: a field is read again after any store
// that might have changed it.
struct Rec {
    uint8_t* p;
    uint32_t word(size_t o) const {
        uint32_t v;
        std::memcpy(&v, p + o, 4);
        return v;
    }
    int32_t sword(size_t o) const { return static_cast<int32_t>(word(o)); }
    int32_t half(size_t o) const {
        int16_t v;
        std::memcpy(&v, p + (o ^ 2), 2);
        return v;
    }
    int32_t uhalf(size_t o) const {
        uint16_t v;
        std::memcpy(&v, p + (o ^ 2), 2);
        return v;
    }
    float f(size_t o) const {
        float v;
        std::memcpy(&v, p + o, 4);
        return v;
    }
    void put_word(size_t o, uint32_t v) const { std::memcpy(p + o, &v, 4); }
    void put_half(size_t o, uint16_t v) const { std::memcpy(p + (o ^ 2), &v, 2); }
    void put_f(size_t o, float v) const { std::memcpy(p + o, &v, 4); }
    void add_weighted(size_t o, float weight, float v) const { put_f(o, f(o) + weight * v); }
    Rec operator+(size_t o) const { return {p + o}; }
};
Rec rec(uint8_t* rdram, uint32_t a) { return {rdram + recomp::rdram_offset(a)}; }
static_assert(mem::animation_track::header % 4 == 0 && mem::animation_track::key % 4 == 0 && mem::animation_track::values % 4 == 0 &&
                  mem::animation_track::counter % 2 == 0 && mem::track_header::last_step % 2 == 0 && key::step % 2 == 0 &&
                  key::mask % 2 == 0,
              "the fields lie on their own boundaries within the record");

// step_track, through the track's pointer.
[[gnu::always_inline]] inline void step_track_at(uint8_t* rdram, recomp_context* ctx, Rec t, uint32_t at) {
    namespace tr = mem::animation_track;
    const uint32_t header = t.word(tr::header);
    const int32_t counter = t.uhalf(tr::counter);
    if (counter == rec(rdram, header).half(mem::track_header::last_step)) {
        track_end(rdram, ctx, header, at);
        return;
    }
    const uint32_t values = t.word(tr::values);
    const uint32_t current = t.word(tr::key);
    const Rec k = rec(rdram, current);
    int32_t mask;
    if (k.half(key::size + key::step) == counter) {
        t.put_word(tr::key, current + key::size);
        load_key(rdram, values, current + key::size);
        mask = rec(rdram, t.word(tr::key)).half(key::mask);
    } else {
        mask = k.half(key::mask);
    }
    if (mask & 2) add_differences(rec(rdram, values).p, mask);
    t.put_half(tr::counter, static_cast<uint16_t>(counter + 1));
}

// step_tracks: the tracks' address read once, their count again before each track.
[[gnu::always_inline]] inline void step_tracks_at(uint8_t* rdram, recomp_context* ctx, Rec channel) {
    uint32_t at = channel.word(mem::animation_channel::tracks);
    Rec t = rec(rdram, at);
    for (int32_t j = 0; rec(rdram, channel.word(mem::animation_channel::description)).sword(desc::track_count) > j; j++) {
        step_track_at(rdram, ctx, t, at);
        at += mem::animation_track::size;
        t = t + mem::animation_track::size;
    }
}

// The node's angle words that a node channel's mask names, each set bit's set to 0.0 in order
// and each (its offset a constant) tested on its own.
template <size_t... B>
[[gnu::always_inline]] inline void clear_angles(Rec node, uint32_t mask, std::index_sequence<B...>) {
    ((mask & (1u << B) ? node.put_f(mem::model_node::angles + 4 * B, 0.0f) : void()), ...);
}
// The rotation's bits, then the translation's and the scale's where the mask names any.
[[gnu::always_inline]] inline void clear_angles(Rec node, uint32_t mask) {
    clear_angles(node, mask, std::index_sequence<0, 1, 2>());
    if (mask & 0x38u) clear_angles(node, mask, std::index_sequence<3, 4, 5>());
    if (mask & 0x1C0u) clear_angles(node, mask, std::index_sequence<6, 7, 8>());
}

// clear_targets of a node channel, through the channel's pointer; a float run's as it is.
[[gnu::always_inline]] inline void clear_targets_at(uint8_t* rdram, uint32_t channel_at, Rec channel) {
    const Rec d = rec(rdram, channel.word(mem::animation_channel::description));
    if (d.sword(desc::kind) != 1) {
        clear_targets(rdram, channel_at);
        return;
    }
    const uint32_t mask = d.word(desc::mask);
    const Rec node = rec(rdram, channel.word(mem::animation_channel::target));
    const Rec data = rec(rdram, node.word(mem::model_node::record));
    std::memset(data.p + mem::model_node_record::accumulators, 0, mem::model_node_record::accumulators_size);
    clear_angles(node, mask);
}

// apply_to_node's step for mask bit B, through the records' pointers, its targets' offsets
// constants: the bit's track adds into the angle word and, for the rotation's and
// translation's bits, into the difference accumulators; the next set bit takes the next track.
template <size_t B>
[[gnu::always_inline]] inline void apply_bit(uint8_t* rdram, uint32_t mask, Rec node, Rec data, Rec& track, float weight) {
    if (!(mask & (1u << B))) return;
    const Rec values = rec(rdram, track.word(mem::animation_track::values));
    node.add_weighted(mem::model_node::angles + 4 * B, weight, values.f(0));
    if constexpr (B < kDifferenceBits) {
        data.add_weighted(kDifferences.first[B], weight, values.f(4));
        data.add_weighted(kDifferences.second[B], weight, values.f(8));
    }
    track = track + mem::animation_track::size;
}

template <size_t... B>
[[gnu::always_inline]] inline void apply_bits(uint8_t* rdram, uint32_t mask, Rec node, Rec data, Rec& track, float weight, std::index_sequence<B...>) {
    (apply_bit<B>(rdram, mask, node, data, track, weight), ...);
}
// The rotation's bits, then the translation's and the scale's where the mask names any.
[[gnu::always_inline]] inline void apply_to_node_at(uint8_t* rdram, Rec channel, float weight) {
    const uint32_t mask = rec(rdram, channel.word(mem::animation_channel::description)).word(desc::mask);
    const Rec node = rec(rdram, channel.word(mem::animation_channel::target));
    const Rec data = rec(rdram, node.word(mem::model_node::record));
    Rec track = rec(rdram, channel.word(mem::animation_channel::tracks));
    apply_bits(rdram, mask, node, data, track, weight, std::index_sequence<0, 1, 2>());
    if (mask & 0x38u) apply_bits(rdram, mask, node, data, track, weight, std::index_sequence<3, 4, 5>());
    if (mask & 0x1C0u) apply_bits(rdram, mask, node, data, track, weight, std::index_sequence<6, 7, 8>());
}

// each_channel, giving each channel's address and pointer.
template <typename F>
[[gnu::always_inline]] inline void each_channel_at(uint8_t* rdram, uint32_t record, F f) {
    const uint32_t channels = mem_u32(rdram, record + mem::animation_record::channels);
    const int32_t n = mem_s32(rdram, mem_u32(rdram, record + mem::animation_record::header) + mem::animation_header::channel_count);
    Rec c = rec(rdram, channels);
    for (int32_t i = 0; i < n; i++, c = c + mem::animation_channel::size) f(channels + mem::animation_channel::size * static_cast<uint32_t>(i), c);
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
            each_channel_at(rdram, record, [&](uint32_t channel, Rec c) {
                for (uint32_t k = 0; k < steps; k++) step_tracks_at(rdram, ctx, c);
                clear_targets_at(rdram, channel, c);
                last_channel = channel, last_weight = 0, called = true;
            });
        });
        each_record(rdram, instance, [&](uint32_t record) {
            const uint32_t weight = mem_u32(rdram, record + mem::animation_record::weight);
            if (word_float(weight) == 0.0f) return;
            each_channel_at(rdram, record, [&](uint32_t channel, Rec c) {
                if (rec(rdram, c.word(mem::animation_channel::description)).sword(desc::kind) == 1)
                    apply_to_node_at(rdram, c, word_float(weight));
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
