// The world map's pieces under the redrawn art: the pack "velmaran-art" may redraw them in
// colour, and then the game's reddish-brown tint would spoil them. Its morva-pages.txt says
// whether it does.
#include <algorithm>
#include <string_view>
#include <vector>

#include "memory/bounds.h"
#include "memory/records/maps.h"
#include "memory/records/screens.h"
#include "memory/records/widgets.h"
#include "hd_text/hd_text.h"
#include "recomp/memory.h"

namespace morva {
namespace {

// Caps a count read from game memory: a count of 40 still touches only slots 0 to 31.
constexpr uint32_t kMost = 32;

int g_in_pack = -1;  // -1 until the first call has looked

// An unfilled service slot answers `none`, so each caller chooses what an absent service means.
bool service(bool (*f)(), bool none) { return f ? f() : none; }

}  // namespace

bool art_pack_has_map_pieces() {
    const auto read = hd_text_services().packs.read_pack_file;
    std::vector<uint8_t> bytes;
    // A missing reader or a failed read counts as a pack without the pieces.
    if (read == nullptr || !read("velmaran-art", "morva-pages.txt", bytes)) return false;
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return text.find("MapPieces") != std::string_view::npos;
}

void morva_map_pieces_tint(uint8_t* rdram, recomp_context* ctx) {
    // A failed read is kept as 0 too, so the file isn't tried again before a reset.
    if (g_in_pack < 0) g_in_pack = art_pack_has_map_pieces() ? 1 : 0;
    const uint32_t screen = static_cast<uint32_t>(ctx->gpr[reg::a0]);
    if (!game::mem::valid_game_pointer(screen)) return;
    const uint32_t pieces = recomp::mem_u32(rdram, screen + game::mem::world_map_screen::pieces);
    if (!game::mem::valid_game_pointer(pieces)) return;
    const HdTextServices& s = hd_text_services();
    // The switches are asked on every call, so a change shows at the next one. Without a
    // textures_on service textures count as on; the other two default to off and keep the game's
    // tint.
    const bool hd = g_in_pack == 1 && service(s.settings.textures_on, true) && service(s.settings.redrawn_art_on, false) &&
                    service(s.packs.redrawn_art_available, false);
    const uint32_t n = std::min<uint32_t>(recomp::mem_u16(rdram, screen + game::mem::world_map_screen::piece_count), kMost);
    for (uint32_t i = 0; i < n; i++) {
        const uint32_t w = recomp::mem_u32(rdram, pieces + game::mem::world_map_screen::piece_size * i + game::mem::map_piece_slot::widget);
        // A bad widget pointer skips only its own slot; later pieces are still coloured.
        if (!game::mem::valid_game_pointer(w)) continue;
        // Written in both cases, because a widget may still hold white from an earlier call.
        recomp::mem_u8(rdram, w + game::mem::widget::red) = hd ? 255 : 130;
        recomp::mem_u8(rdram, w + game::mem::widget::green) = hd ? 255 : 80;
        recomp::mem_u8(rdram, w + game::mem::widget::blue) = hd ? 255 : 80;
    }
}

void reset_map_pieces_tint() { g_in_pack = -1; }

}  // namespace morva
