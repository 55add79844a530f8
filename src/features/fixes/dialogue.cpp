// Dialogue guards: conversations and map events that name a reference point the map lacks get
// a stand-in at the party's place instead of a null pointer; a walk to such a point is left
// out; the last conversation band is covered on the screen that follows it; and, for
// diagnosis, the journal's texts are written to a file.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

#include "fixes/fixes.h"
#include "fixes/local.h"
#include "memory/memory.h"
#include "memory/records/map_objects.h"
#include "memory/records/widgets.h"
#include "memory/records/world.h"

namespace morva {
namespace {

using namespace fixes;

// Each kind of message has its own counter, so one kind can't use up the lines of the other.
constexpr int most_lines = 20;
constexpr std::size_t journal_most = 8192;

struct DialogueState {
    DialogueBand band;
    uint8_t previous_mode = 0;
    bool cover = false;
    int refpoint_lines = 0, walk_lines = 0;
    // Set to any value, even an empty one: every lookup counts as missing.
    LazySwitch all_missing{"MORVA_REFPOINT_TEST_MISSING"};
    LazySwitch journal_path{"MORVA_JOURNAL_DUMP"};
    // Texts already taken for the journal file, so that one shown again isn't written twice.
    std::set<std::string> journal_texts;
};
DialogueState g_dialogue;

// Flushed at once, so the line is out even if the game stops right after it.
void log_line(int& written, const char* line) {
    if (written >= most_lines) return;
    written++;
    std::fputs(line, stdout);
    std::fflush(stdout);
}

int to_int(float v) { return static_cast<int>(v); }

}  // namespace

namespace fixes {
// Also clears the line counters and the known journal texts, so both can be written anew.
void reset_dialogue() { g_dialogue = {}; }
}  // namespace fixes

DialogueBand& dialogue_band() { return g_dialogue.band; }

// Right and bottom are the position plus the size. The frame is noted as well, because
// morva_dialogue_band_cover accepts only a recent band. A bad window pointer leaves the last band
// as it was.
void record_dialogue_band(uint8_t* rdram, uint32_t window) {
    if (!game::mem::valid_game_pointer(window)) return;
    DialogueBand& b = g_dialogue.band;
    b.left = recomp::mem_u16(rdram, window + game::mem::widget::x);
    b.top = recomp::mem_u16(rdram, window + game::mem::widget::y);
    b.right = b.left + recomp::mem_u16(rdram, window + game::mem::widget::width);
    b.bottom = b.top + recomp::mem_u16(rdram, window + game::mem::widget::height);
    b.seen = true;
    b.band_frame = b.frame;
}

// v0 holds the lookup's result, and a found point passes through unchanged. Otherwise v0 is
// pointed at one shared substitute record.
void morva_refpoint_fallback(uint8_t* rdram, recomp_context* ctx) {
    if (g_dialogue.all_missing.set()) recomp::set_gpr32(ctx, reg::v0, 0);
    if (recomp::gpr32(ctx, reg::v0) != 0) return;
    // The record is reused for each missing point, so it is cleared first. If the field state has
    // no valid actor, the position stays at zero.
    for (uint32_t off = 0; off < game::mem::map_object::size; off += 4) game::mem_u32(rdram, game::mem::refpoint_substitute + off) = 0;
    const uint32_t actor = game::mem_u32(rdram, game::mem::field_state);
    if (game::mem::valid_game_pointer(actor))
        for (uint32_t k = 0; k < 12; k += 4) game::mem_u32(rdram, game::mem::refpoint_substitute + k) = game::mem_u32(rdram, actor + game::mem::actor::position + k);
    recomp::set_gpr32(ctx, reg::v0, game::mem::refpoint_substitute);
    log_line(g_dialogue.refpoint_lines,
             "Dialogue: a point the map doesn't have is looked up: the party's own place stands in\n");
}

// s3 is the point to walk to and s5 the actor. Returns 1 when the walk must be skipped, 0 when it
// can go on.
uint32_t morva_dialogue_walk_fallback(uint8_t*, recomp_context* ctx) {
    if (recomp::gpr32(ctx, reg::s3) != 0) return 0;
    const uint32_t actor = recomp::gpr32(ctx, reg::s5);
    log_line(g_dialogue.walk_lines, actor != 0
                                        ? "Dialogue: a walk to a point the map doesn't have (the actor stays where it is)\n"
                                        : "Dialogue: a walk to a point the map doesn't have (no actor either: skipped)\n");
    if (actor == 0) return 1;
    // With its own position as the goal, the actor has no distance to walk and the code after this
    // reads a real address.
    recomp::set_gpr32(ctx, reg::s3, actor + game::mem::actor::position);
    return 0;
}

void morva_dialogue_band_cover(uint8_t* rdram, recomp_context* ctx) {
    const uint8_t s = recomp::mem_u8(rdram, game::mem::game_mode);
    const DialogueBand& b = g_dialogue.band;
    // Decided once, on entering mode 5 or 7, and kept until the mode changes. A band noted at
    // frame 100 counts from frame 101 to 120; at 121 the difference is 20 and it is too old.
    if ((s == 5 || s == 7) && s != g_dialogue.previous_mode)
        g_dialogue.cover = b.seen && b.frame - (b.band_frame + 1u) < 20u;
    g_dialogue.previous_mode = s;
    if ((s != 5 && s != 7) || !g_dialogue.cover) return;
    uint32_t at = recomp::gpr32(ctx, reg::v0);
    // The twelve words below take 48 bytes.
    if (!words_at(at, 48)) return;
    const float sx = static_cast<float>(game::mem_u32(rdram, game::mem::gfx_req_width) & 0xFFFFu) / 320.0f;
    const float sy = static_cast<float>(game::mem_u32(rdram, game::mem::gfx_req_height) & 0xFFFFu) / 240.0f;
    // The band is kept on a 320 by 240 screen, while the rectangle command takes quarter pixels of
    // the real size. It grows by one pixel a side, held to the screen: right 299 at width 640
    // gives 300 * 2 * 4 = 2400.
    const int lrx = to_int(std::min(b.right + 1.0f, 320.0f) * sx * 4.0f);
    const int lry = to_int(std::min(b.bottom + 1.0f, 240.0f) * sy * 4.0f);
    int ulx = to_int(std::max(b.left - 1.0f, 0.0f) * sx * 4.0f), uly = to_int(std::max(b.top - 1.0f, 0.0f) * sy * 4.0f);
    if (ulx < 1) ulx = 0;
    if (uly < 1) uly = 0;
    // The last two words carry the corners, 12 bits a coordinate: lower right first, then upper
    // left.
    const uint32_t words[12] = {0xE7000000, 0,          0xE3000A01, 0, 0xE200001C, 0x00504240, 0xFCFFFFFF, 0xFFFDF6FB,
                                0xFA000000, 0x000000FF,
                                0xF6000000u | (static_cast<uint32_t>(lrx) & 0xFFFu) << 12 | (static_cast<uint32_t>(lry) & 0xFFFu),
                                (static_cast<uint32_t>(ulx) & 0xFFFu) << 12 | (static_cast<uint32_t>(uly) & 0xFFFu)};
    for (uint32_t w : words) {
        game::mem_u32(rdram, at) = w;
        at += 4;
    }
    // The caller goes on writing after the rectangle, not over it.
    recomp::set_gpr32(ctx, reg::v0, at);
}

void morva_journal_dump(uint8_t* rdram, recomp_context* ctx) {
    const char* path = g_dialogue.journal_path.get();
    if (path == nullptr) return;
    const uint32_t text = recomp::gpr32(ctx, reg::a1);
    if (text < game::fn::GameBootEntry || text >= game::mem::game_end) return;
    std::string s;
    // Stops at the zero byte, at journal_most bytes or at the end of game memory, so a text
    // without an end can't run on.
    for (uint32_t a = text; a < game::mem::game_end && s.size() < journal_most; a++) {
        const char c = static_cast<char>(recomp::mem_u8(rdram, a));
        if (c == 0) break;
        s.push_back(c);
    }
    if (!g_dialogue.journal_texts.insert(s).second) return;
    // Appending keeps the texts of earlier runs.
    std::FILE* f = std::fopen(path, "ab");
    if (f == nullptr) return;
    std::fwrite(s.data(), 1, s.size(), f);
    std::fputc('\n', f);
    std::fclose(f);
}

}  // namespace morva
