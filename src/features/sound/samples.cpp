// Restored samples: a folder of plain 16-bit mono recordings that take the place of the
// game's instrument samples, swapped into the game's wave records as voices start.
#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "memory/bounds.h"
#include "memory/records/audio.h"
#include "heap/heap.h"
#include "platform/clock.h"
#include "platform/known_folders.h"
#include "sound/sound.h"

namespace morva {
namespace fs = std::filesystem;

namespace {

using recomp::mem_u16;
using recomp::mem_u32;
using recomp::mem_u8;

// Points a wave record at a 16-bit buffer filled from a WAV file, and puts the game's own fields
// back when the setting is off. restore_sample does this at a voice start: it loads the folder
// once, names the record by its contents with sample_name and, on a match, copies the samples into
// game memory. The former fields wait in the replacements table, which game_wave_fields and
// forget_sample_record consult too. A buffer swapped out is retired, and a later voice start frees
// it. Where load_lock and lock are held together, load_lock is taken first.
constexpr uint32_t encoding_bits = 0xC, plain_16_bit = 0x8;
// A retired buffer is freed only once it is older than this: voices started from it may still
// be sounding.
constexpr int64_t retire_ns = 4'000'000'000;
// The largest file the pack reader takes: every sample the game could hold plus room for
// chunks around them.
constexpr uint64_t largest_file = 2ull * largest_sample_count + (1u << 20);

// The record's three fields as they were before the swap, and the game-heap buffer its data word
// was given instead.
struct Replacement {
    uint32_t flags, length, data, buffer;
};
struct Retired {
    uint32_t buffer;
    int64_t at_ns;
};

struct SampleState {
    // Held while the folder is read and during a reset, so two first voice starts cannot both fill
    // the samples.
    std::mutex load_lock;
    std::atomic<bool> loaded{false};  // read without the lock at every voice start
    // Keyed by file name without extension, which has to equal the text sample_name builds for the
    // record.
    std::unordered_map<std::string, std::vector<int16_t>> samples;
    // Recursive, so that a call into the game's heap made while it is held may come back to
    // forget_sample_record on the same thread.
    std::recursive_mutex lock;  // the replacements and the retired list
    // Keyed by the record's game address. An entry counts only while the record's data word still
    // equals its buffer.
    std::unordered_map<uint32_t, Replacement> replacements;
    std::vector<Retired> retired;
};
SampleState& samples_state() {
    static SampleState s;
    return s;
}

uint32_t le32(const uint8_t* p) {
    // Each byte is widened to unsigned before the shift: a top byte of 0x80 or more shifted by 24
    // would not fit a signed int.
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}
uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

int64_t now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(platform::clock().now().time_since_epoch()).count();
}

bool feature_on() {
    const auto f = sound_services().settings.restored_samples;
    // With no setting supplied by the shell the feature counts as on.
    return f ? f() : true;
}

// The game's operator new / delete on a copy of the caller's registers.
uint32_t game_new(uint8_t* rdram, const recomp_context* ctx, uint32_t size) {
    // The copy keeps the caller's stack pointer, so the callee works below the same stack, while
    // its register changes, v0 among them, are dropped with the copy.
    recomp_context c = *ctx;
    recomp::set_gpr32(&c, reg::a0, size);
    game::operator_new(rdram, &c);
    return static_cast<uint32_t>(c.gpr[reg::v0]);
}
void game_delete(uint8_t* rdram, const recomp_context* ctx, uint32_t pointer) {
    recomp_context c = *ctx;
    recomp::set_gpr32(&c, reg::a0, pointer);
    for (int r : {reg::a1, reg::a2, reg::a3}) recomp::set_gpr32(&c, r, 0);
    game::operator_delete(rdram, &c);
}

std::optional<std::vector<int16_t>> read_sample_file(const fs::path& path) {
    std::error_code ec;
    const uintmax_t size = fs::file_size(path, ec);
    // The size is tested before the buffer is made, so a huge file costs no memory.
    if (ec || size > largest_file) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::vector<uint8_t> bytes(static_cast<std::size_t>(size));
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // After a short read just the bytes that arrived are parsed. An empty file leaves size 0,
    // which parse_wav refuses before it touches the pointer.
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return parse_wav(bytes.data(), bytes.size());
}

void load_samples(SampleState& s) {
    std::lock_guard<std::mutex> guard(s.load_lock);
    // Tested again under the lock: another thread may have finished the load while this one
    // waited.
    if (s.loaded) return;
    const fs::path folder = restored_samples_folder();
    std::error_code ec;
    // A missing folder sets ec and ends the loop at once. The pack then counts as loaded and
    // empty, and is not looked for again until a reset.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path& p = it->path();
        if (p.extension() != ".wav") continue;
        if (auto samples = read_sample_file(p)) s.samples.emplace(p.stem().string(), std::move(*samples));
    }
    if (!s.samples.empty())
        std::fprintf(stderr, "Restored samples: %zu from %s\n", s.samples.size(), folder.string().c_str());
    s.loaded = true;  // the table is whole before any voice start looks at it
}

// Frees the retired buffers older than four seconds; the list keeps its order.
void free_retired(uint8_t* rdram, const recomp_context* ctx, SampleState& s) {
    if (s.retired.empty()) return;
    const int64_t now = now_ns();
    std::size_t kept = 0;
    for (const Retired& r : s.retired) {
        // Kept entries move down over freed ones. The write index never passes the read index, so
        // no entry is overwritten before it is read: with ages of 5, 3 and 1 seconds the first is
        // freed and the others land in slots 0 and 1.
        if (now - r.at_ns > retire_ns)
            game_delete(rdram, ctx, r.buffer);
        else
            s.retired[kept++] = r;
    }
    s.retired.resize(kept);
}

}  // namespace

// Walks the chunks after the 12-byte header until "data". In a 46-byte file with one sample, "fmt
// " starts at 12 with a 16-byte body, so "data" starts at 12 + 8 + 16 = 36; its body at 44 has 2
// bytes left, giving a count of 1.
std::optional<std::vector<int16_t>> parse_wav(const uint8_t* data, std::size_t size) {
    if (size < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WAVE", 4) != 0) return std::nullopt;
    uint16_t channels = 0, bits = 0;
    uint64_t at = 12;
    for (;;) {
        // Running out of bytes before a "data" chunk ends here. The first test keeps the
        // subtraction from wrapping when a chunk's size led past the end.
        if (at > size || size - at < 8) return std::nullopt;
        const uint8_t* head = data + at;
        const uint32_t chunk = le32(head + 4);
        const uint64_t body = at + 8, left = size - body;
        if (std::memcmp(head, "data", 4) == 0) {
            // Both are still 0 if no "fmt " chunk came before the data, so such a file is refused
            // too.
            if (channels != 1 || bits != 16) return std::nullopt;
            // The size is the file's word: a count beyond what the game could hold or beyond the
            // bytes present is refused rather than padded.
            const uint64_t count = chunk / 2;
            if (count == 0 || count > largest_sample_count || 2 * count > left) return std::nullopt;
            std::vector<int16_t> out(static_cast<std::size_t>(count));
            for (uint64_t i = 0; i < count; i++) out[i] = static_cast<int16_t>(le16(data + body + 2 * i));
            return out;
        }
        if (std::memcmp(head, "fmt ", 4) == 0) {
            // The fields read below end at byte 16 of the body, so a shorter chunk would send the
            // reads beyond it.
            if (chunk < 16 || chunk > left) return std::nullopt;
            channels = le16(data + body + 2);
            bits = le16(data + body + 14);
        }
        // Chunks are padded to an even length: a size of 5 moves on by 6. The sum is 64-bit, so a
        // size near 2^32 cannot wrap back into the file.
        at = body + chunk + (chunk & 1u);
    }
}

fs::path restored_samples_folder() {
    const auto folder_of = sound_services().settings.settings_folder;
    const fs::path in_settings = (folder_of ? folder_of() : fs::path(".")) / "sample-packs" / "velmaran-samples";
    std::error_code ec;
    if (fs::is_directory(in_settings, ec)) return in_settings;
    // Returned without a check that it exists; both users in this file list it with an error code
    // and find nothing if it is missing.
    return platform::executable_path().parent_path() / "sample-packs" / "velmaran-samples";
}

bool has_restored_samples() {
    std::error_code ec;
    for (fs::directory_iterator it(restored_samples_folder(), ec), end; !ec && it != end; it.increment(ec))
        if (it->path().extension() == ".wav") return true;
    return false;
}

bool sample_name(uint8_t* rdram, uint32_t record, std::string& out) {
    const uint32_t length = mem_u32(rdram, record + game::mem::sound_wave::length), data = mem_u32(rdram, record + game::mem::sound_wave::data);
    // Up to 256 bytes are hashed, so the cost at a voice start stays small whatever the sample's
    // length.
    const uint32_t n = length < 256 ? length : 256;
    if (!game::mem::in_console_memory(data, n)) return false;
    // 32-bit FNV-1a: each byte is xored in before the multiplication. Changing the step or the
    // seed would change the names, and the pack's files would no longer match.
    uint32_t digest = 0x811C9DC5u;
    for (uint32_t i = 0; i < n; i++) digest = (digest ^ mem_u8(rdram, data + i)) * 16777619u;
    // The longest text is 10 + 1 + 10 + 1 + 8 = 30 characters, so it always fits with its
    // terminator.
    char text[40];
    const int len = std::snprintf(text, sizeof text, "%u-%u-%08x", mem_u32(rdram, record + game::mem::sound_wave::end),
                                  mem_u32(rdram, record + game::mem::sound_wave::flags), digest);
    out.assign(text, static_cast<std::size_t>(len));
    return true;
}

void restore_sample(uint8_t* rdram, recomp_context* ctx) {
    const uint32_t record = static_cast<uint32_t>(ctx->gpr[reg::a2]);
    if (!game::mem::valid_game_pointer(record)) return;
    SampleState& s = samples_state();
    if (!s.loaded) load_samples(s);
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    // Runs before the early returns below, so old buffers are freed even by voice starts that swap
    // nothing.
    free_retired(rdram, ctx, s);
    if (s.samples.empty()) return;

    auto found = s.replacements.find(record);
    if (found != s.replacements.end() && found->second.buffer != mem_u32(rdram, record + game::mem::sound_wave::data)) {
        // The game has written the record anew: its buffer is no longer ours to free.
        s.replacements.erase(found);
        found = s.replacements.end();
    }
    const bool on = feature_on();
    if (found != s.replacements.end()) {
        // Already swapped and still wanted. Going on would name the record by the restored data.
        if (on) return;
        // A copy, because the erase below ends the entry's life.
        const Replacement r = found->second;
        mem_u32(rdram, record + game::mem::sound_wave::flags) = r.flags;
        mem_u32(rdram, record + game::mem::sound_wave::length) = r.length;
        mem_u32(rdram, record + game::mem::sound_wave::data) = r.data;
        // The voice starting now gets the game's data again, but earlier ones may still read this
        // buffer, so it is retired rather than freed.
        s.retired.push_back({r.buffer, now_ns()});
        s.replacements.erase(found);
        return;
    }
    if (!on) return;

    thread_local std::string name;
    if (!sample_name(rdram, record, name)) return;
    const auto sample = s.samples.find(name);
    if (sample == s.samples.end()) return;
    const uint32_t count = mem_u32(rdram, record + game::mem::sound_wave::end), flags = mem_u32(rdram, record + game::mem::sound_wave::flags);
    // The file must have exactly the record's sample count, as the record's end field is left
    // unchanged by the swap. A record with neither encoding bit set is left alone.
    if (sample->second.size() != count || (flags & encoding_bits) == 0) return;
    const uint32_t buffer = game_new(rdram, ctx, count * 2);
    // If the heap gives no usable block the record is still untouched, and the game's own sample
    // plays.
    if (!game::mem::valid_game_pointer(buffer) || !game::mem::in_console_memory(buffer, uint64_t{count} * 2)) return;
    for (uint32_t i = 0; i < count; i++) mem_u16(rdram, buffer + 2 * i) = static_cast<uint16_t>(sample->second[i]);
    // Saved before the three writes below, which overwrite the values that switching back needs.
    s.replacements[record] = {flags, mem_u32(rdram, record + game::mem::sound_wave::length), mem_u32(rdram, record + game::mem::sound_wave::data), buffer};
    // Only the two encoding bits change: flags of 0x5 become 0x1 | 0x8 = 0x9.
    mem_u32(rdram, record + game::mem::sound_wave::flags) = (flags & ~encoding_bits) | plain_16_bit;
    mem_u32(rdram, record + game::mem::sound_wave::length) = count * 2;
    mem_u32(rdram, record + game::mem::sound_wave::data) = buffer;
}

// Looks through the swap: while the record points at its restored buffer the saved fields are
// given, otherwise the record's own words.
WaveFields game_wave_fields(uint8_t* rdram, uint32_t record) {
    SampleState& s = samples_state();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    const auto found = s.replacements.find(record);
    if (found != s.replacements.end() && mem_u32(rdram, record + game::mem::sound_wave::data) == found->second.buffer)
        return {found->second.flags, found->second.length, found->second.data};
    return {mem_u32(rdram, record + game::mem::sound_wave::flags), mem_u32(rdram, record + game::mem::sound_wave::length), mem_u32(rdram, record + game::mem::sound_wave::data)};
}

void forget_sample_record(uint8_t* rdram, recomp_context* ctx, uint32_t record) {
    SampleState& s = samples_state();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    const auto found = s.replacements.find(record);
    if (found == s.replacements.end()) return;
    const uint32_t buffer = found->second.buffer;
    // Erased before the free, so a nested call for the same record finds no entry and cannot free
    // the buffer twice.
    s.replacements.erase(found);
    if (!game::mem::valid_game_pointer(record) || mem_u32(rdram, record + game::mem::sound_wave::data) != buffer) return;
    game_delete(rdram, ctx, buffer);
}

// Works on the host's tables alone; no block in game memory is freed. With loaded cleared, the
// next voice start reads the folder again.
void reset_restored_samples() {
    SampleState& s = samples_state();
    std::lock_guard<std::mutex> load_guard(s.load_lock);
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    s.loaded = false;
    s.samples.clear();
    s.replacements.clear();
    s.retired.clear();
}

}  // namespace morva
