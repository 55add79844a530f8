// Portrait damage states: the centre pixel of a known portrait moved to a spare palette slot of
// the same colour, one slot per state, so each state has its own texture digest for the packs.
#include <cstdio>
#include <cstdlib>
#include <map>
#include <vector>

#include "fixes/fixes.h"
#include "fixes/local.h"
#include "memory/memory.h"
#include "memory/records/characters.h"
#include "memory/records/events.h"
#include "memory/records/pak_screens.h"
#include "memory/records/save.h"
#include "memory/records/widgets.h"
#include "memory/records/world.h"

namespace morva {
namespace fixes {
namespace {

// Gives a portrait in console memory a different digest for each damage level while the screen
// shows the same colours. damage_state turns hit points into a level from 0 to 4, and
// apply_portrait_state recognises the picture, undoes an older mark and writes the new one.
// portrait_pass feeds it the live characters and records their levels; morva_save_slot_portrait
// feeds it hit points read from a save's bit stream. Both share g_portraits, whose markers hold
// what is needed to put a picture back.
constexpr KnownPortrait kCartridgePortraits[] = {
    {0x84F4294D132DBBC2ull, 0x1E}, {0x368C0689F865FA67ull, 0x1E}, {0x6A411BC6D00CA7DAull, 0x1E},
    {0xB10A6F568C90D6ACull, 0x1E}, {0x3CFD7371B1B896E5ull, 0x1E}, {0xAA06A7635335A047ull, 0x1E},
    {0xAE5128208B405121ull, 0x1E}, {0x12BD1FB4834CC007ull, 0x00}, {0x561629421038040Aull, 0x1E},
    {0x518BCE9CAF8C6320ull, 0x1E}, {0x5719B259BADDDAF9ull, 0x1E}, {0xAF3474A142CFD2D0ull, 0x1E},
    {0xA7050C85F950EC9Aull, 0x1E},
};

// What one picture held before its mark, enough to undo it. While state is 0 there is no mark and
// the other fields mean nothing.
struct PortraitMarker {
    int32_t state = 0;
    int32_t slot = -1;
    uint16_t saved_colour = 0;
    uint8_t saved_pixel = 0;
};

struct PortraitState {
    std::vector<KnownPortrait> known{std::begin(kCartridgePortraits), std::end(kCartridgePortraits)};
    // Keyed by the picture's address, so an entry can outlive the pixels it describes;
    // apply_portrait_state checks for that before it trusts the saved values.
    std::map<uint32_t, PortraitMarker> markers;
    // -1 means the portrait was not seen in the last pass. The values are spelt out because
    // elements left out of the list would start as 0, which reads as undamaged.
    int32_t last_state[portrait_numbers] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    bool table_filled = false;
    LazySwitch cycle{"MORVA_PORTRAIT_CYCLE"}, none{"MORVA_NO_PORTRAIT_STATES"}, forced{"MORVA_PORTRAIT_STATE"},
        log{"MORVA_PORTRAIT_LOG"};
};
PortraitState g_portraits;

inline uint8_t& px(uint8_t* rdram, uint32_t a) { return recomp::mem_u8(rdram, a); }

}  // namespace

// Forgets the markers and brings back the built-in table, but writes nothing to console memory.
void reset_portraits() { g_portraits = {}; }

// Where a picture record may be read and changed: its kind, size, palette and pixels.
bool indexed_picture(uint8_t* rdram, uint32_t picture, IndexedPicture& p) {
    if (!game::mem::valid_game_pointer(picture)) return false;
    if (recomp::mem_u16(rdram, picture + game::mem::image_item::format) != 4) return false;
    p.width = recomp::mem_u16(rdram, picture + game::mem::image_item::width);
    p.height = recomp::mem_u16(rdram, picture + game::mem::image_item::height);
    p.palette = game::mem_u32(rdram, picture + game::mem::image_item::palette);
    p.pixels = game::mem_u32(rdram, picture + game::mem::image_item::texels);
    // The 4096 limit bounds the pixel walks below; a 40 by 40 portrait needs 1600. The palette
    // must be readable for 512 bytes, 256 colours of two bytes, because unused_index may return
    // any index up to 255.
    const uint32_t n = p.width * p.height;
    if (n == 0 || n > 4096) return false;
    return game::mem::valid_game_pointer(p.palette) && game::mem::valid_game_pointer(p.pixels) && words_at(p.palette, 512) &&
           game::mem::in_console_memory(p.pixels, n);
}
// The n-th (from 1) palette index no pixel uses, or -1.
int unused_index(uint8_t* rdram, const IndexedPicture& p, int n) {
    // Marks the indices in use, then counts n down over the free ones. With 0, 1 and 3 used, n = 2
    // passes over 2 and returns 4.
    bool used[256] = {};
    const uint32_t count = p.width * p.height;
    for (uint32_t i = 0; i < count; i++) used[px(rdram, p.pixels + i)] = true;
    for (int i = 0; i < 256; i++)
        if (!used[i] && --n == 0) return i;
    return -1;
}
// Must stay the same pixel that portrait_digest skips: offset 40 * 20 + 20 = 820 in a 40 by 40
// picture.
uint32_t centre_of(const IndexedPicture& p) { return p.pixels + p.width * (p.height / 2) + p.width / 2; }

}  // namespace fixes

using namespace fixes;

// A portrait's number is its position in this table, so the order of the entries decides which
// last_state element it uses.
void set_known_portraits(const std::vector<KnownPortrait>& table) { g_portraits.known = table; }
void restore_known_portraits() {
    g_portraits.known.assign(std::begin(kCartridgePortraits), std::end(kCartridgePortraits));
}

// FNV-1a over the pixel indices, leaving out the centre. A marked portrait therefore still matches
// its table entry; the palette takes no part.
uint64_t portrait_digest(uint8_t* rdram, uint32_t pixels, uint32_t width, uint32_t height) {
    const uint32_t n = width * height, centre = width * (height / 2) + width / 2;
    uint64_t h = 0xCBF29CE484222325ull;
    for (uint32_t i = 0; i < n; i++) {
        if (i == centre) continue;
        h ^= px(rdram, pixels + i);
        h *= 0x100000001B3ull;
    }
    return h;
}

// The percentage is cut down to a whole number before the comparison: 30 of 50 is 60, so state 2,
// while 31 of 50 is 62, so state 1.
int damage_state(uint32_t hp, uint32_t most) {
    // With no maximum there is nothing to divide by, and the portrait counts as undamaged.
    if (most == 0) return 0;
    const uint64_t p = static_cast<uint64_t>(hp) * 100u / most;
    return p >= 81 ? 0 : p >= 61 ? 1 : p >= 41 ? 2 : p >= 21 ? 3 : 4;
}

// Returns 0 to 4 to impose a state, -1 to use the measured one, or -2 to leave pictures alone. The
// cycle switch wins over the setting. A setting that is off gives 0, so existing marks are undone,
// while -2 makes the callers return before touching anything.
int portrait_state_override() {
    if (g_portraits.cycle.set()) {
        const int64_t frame = fixes_services().overlay_frame ? fixes_services().overlay_frame() : 0;
        // Each state lasts 120 frames. Adding 5 keeps a negative frame in range: -120 gives -1,
        // then 4.
        return static_cast<int>(((frame / 120) % 5 + 5) % 5);
    }
    if (!fixes_settings().damaged_portraits) return 0;
    if (g_portraits.none.set()) return -2;
    if (const char* text = g_portraits.forced.get()) {
        char* end = nullptr;
        const long v = std::strtol(text, &end, 10);
        // Junk, or a number below 0, forces nothing.
        if (end == text || v < 0) return -1;
        return v > 4 ? 4 : static_cast<int>(v);
    }
    return -1;
}

// Returns the portrait's number, or -1 if the picture is not a known one. The state argument
// counts only when forced is true and no override is given.
int apply_portrait_state(uint8_t* rdram, uint32_t picture, int override_state, bool forced, int state) {
    IndexedPicture p;
    if (!indexed_picture(rdram, picture, p)) return -1;
    PortraitMarker& m = g_portraits.markers[picture];
    const uint32_t centre = centre_of(p);
    // The saved colour and pixel belong to the old contents; restoring them here would damage the
    // fresh picture.
    if (m.state > 0 && px(rdram, centre) != m.slot) m.state = 0;  // the game loaded the picture again
    if (p.width != 40 || p.height != 40) return -1;
    const uint64_t digest = portrait_digest(rdram, p.pixels, p.width, p.height);
    int number = -1;
    for (std::size_t i = 0; i < g_portraits.known.size(); i++)
        if (g_portraits.known[i].digest == digest) {
            number = static_cast<int>(i);
            break;
        }
    if (number < 0) return -1;
    const uint8_t mask = g_portraits.known[number].state_mask;

    // An override comes first, then the caller's state, then what the last pass recorded. Before
    // the first pass the last choice stays 0.
    int wanted = 0;
    if (override_state >= 0)
        wanted = override_state > 4 ? 4 : override_state;
    else if (forced)
        wanted = state;
    else if (g_portraits.table_filled && number < portrait_numbers)
        wanted = g_portraits.last_state[number] < 0 ? 0 : g_portraits.last_state[number];
    // Bit n of the mask allows state n, and a state that is not allowed falls to the next lower
    // one that is: with mask 0x06, state 4 becomes 2. Mask 0x00 always ends at 0.
    if (wanted > 4) wanted = 4;
    while (wanted > 0 && (mask & (1u << wanted)) == 0) wanted--;

    if (wanted == m.state) return number;
    // The undo comes before the search for a slot. Otherwise the old slot would count as used and
    // the same state could land on another index, giving another digest.
    if (m.state > 0) {
        recomp::mem_u16(rdram, p.palette + 2u * static_cast<uint32_t>(m.slot)) = m.saved_colour;
        px(rdram, centre) = m.saved_pixel;
        m.state = 0;
    }
    if (wanted == 0) return number;
    // State 1 takes the first unused index, state 2 the second, and so on. A picture with too few
    // free indices stays unmarked.
    const int slot = unused_index(rdram, p, wanted);
    if (slot < 0) return number;
    m.slot = slot;
    // Both old values are read before the writes below replace them. The slot then receives the
    // centre's colour, so moving the pixel to it does not show.
    m.saved_colour = recomp::mem_u16(rdram, p.palette + 2u * static_cast<uint32_t>(slot));
    m.saved_pixel = px(rdram, centre);
    recomp::mem_u16(rdram, p.palette + 2u * static_cast<uint32_t>(slot)) =
        recomp::mem_u16(rdram, p.palette + 2u * m.saved_pixel);
    px(rdram, centre) = static_cast<uint8_t>(slot);
    m.state = wanted;
    return number;
}

int portrait_table_state(int number) {
    if (number < 0 || number >= portrait_numbers) return -1;
    return g_portraits.last_state[number];
}

// Handles at most four characters. A null or invalid pointer is skipped and leaves its element of
// found as it was, so the caller should set the array up first.
void portrait_pass(uint8_t* rdram, recomp_context* ctx, const uint32_t* characters, int count, PortraitPassEntry* found) {
    const int o = portrait_state_override();
    if (o == -2) return;
    // Cleared on each pass, so a portrait no longer among the characters reads as -1 and not as
    // its old state.
    for (int32_t& s : g_portraits.last_state) s = -1;
    g_portraits.table_filled = true;
    GameCalls calls(rdram, ctx);
    for (int i = 0; i < count && i < 4; i++) {
        const uint32_t character = characters[i];
        if (!game::mem::valid_game_pointer(character)) continue;
        const uint32_t hp = calls(game::fn::GetHP, {character});
        const uint32_t most = calls(game::fn::GetMaxHP, {character}) & 0xFF;
        const int state = damage_state(hp, most);
        const int number = apply_portrait_state(rdram, game::mem_u32(rdram, character + game::mem::character::portrait), o, true, state);
        // Keeps the measured state, not the override or the one the mask lowered it to.
        if (number >= 0 && number < portrait_numbers) g_portraits.last_state[number] = state;
        if (found) found[i] = {true, hp, most, state, number};
    }
}

namespace {
// `bits` bits of the save's bit stream from bit `at`, least significant first.
uint32_t stream_bits(uint8_t* rdram, uint32_t data, uint32_t at, uint32_t bits) {
    // Bytes are crossed freely: four bits from bit 6 take bits 6 and 7 of the first byte, then
    // bits 0 and 1 of the next.
    uint32_t v = 0;
    for (uint32_t i = 0; i < bits; i++) {
        const uint32_t b = at + i;
        v |= static_cast<uint32_t>((px(rdram, data + b / 8) >> (b % 8)) & 1u) << i;
    }
    return v;
}
}  // namespace

void morva_save_slot_portrait(uint8_t* rdram, uint32_t widget) {
    const int o = portrait_state_override();
    if (o == -2 || !game::mem::valid_game_pointer(widget)) return;
    const uint32_t picture = game::mem_u32(rdram, widget + game::mem::widget::image);
    if (!game::mem::valid_game_pointer(picture) || recomp::mem_u16(rdram, picture + game::mem::image_item::width) != 40 ||
        recomp::mem_u16(rdram, picture + game::mem::image_item::height) != 40)
        return;
    const uint32_t box = game::mem_u32(rdram, widget + game::mem::widget::parent);
    // The widget's place among the panel's four portrait pointers tells which member it shows.
    int member = -1;
    if (game::mem::valid_game_pointer(box))
        for (int l = 0; l < 4; l++)
            if (game::mem_u32(rdram, box + game::mem::info_panel::portraits + 4u * static_cast<uint32_t>(l)) == widget) {
                member = l;
                break;
            }
    // A portrait outside such a panel has no hit points to read here, so it takes the last pass's
    // state. Past this point box is known to be valid.
    if (member < 0) {
        apply_portrait_state(rdram, picture, o, false, 0);
        return;
    }
    const uint32_t record = game::mem_u32(rdram, box + game::mem::info_panel::record);
    if (!game::mem::valid_game_pointer(record)) return;
    const uint32_t data = game::mem_u32(rdram, record + game::mem::save_layout::stream);
    // Comes to 552 bytes, or 4416 bits. The last bit read below is 4411, for member 3.
    constexpr uint32_t stream_bytes = (512 + 1280 * 3 + 62 + 7) / 8;
    if (!game::mem::valid_game_pointer(data) || !game::mem::in_console_memory(data, stream_bytes)) return;
    // Member 0 has its own offset; members 1 to 3 start at bits 1792, 3072 and 4352.
    const uint32_t area = member == 0 ? 156u : 512u + 1280u * static_cast<uint32_t>(member);
    // The maximum is the sum of three fields, kept to its low byte as portrait_pass does: 250 + 10
    // + 0 becomes 4. The current value has the same layout 40 bits further on.
    const uint32_t most =
        (stream_bits(rdram, data, area, 8) + stream_bits(rdram, data, area + 8, 6) + stream_bits(rdram, data, area + 14, 6)) & 0xFF;
    const uint32_t now =
        (stream_bits(rdram, data, area + 40, 8) + stream_bits(rdram, data, area + 48, 6) + stream_bits(rdram, data, area + 54, 6)) & 0xFF;
    const uint32_t hp = now < most ? now : most;
    const int state = damage_state(hp, most);
    if (g_portraits.log.set()) {
        std::printf("Portrait: save slot member %d hp %u / %u -> state %d\n", member, hp, most, state);
        std::fflush(stdout);
    }
    apply_portrait_state(rdram, picture, o, true, state);
}

}  // namespace morva
