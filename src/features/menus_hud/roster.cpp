// The party bar at the bottom of the screen drawn from the edition's plates while the redrawn
// art is shown: four plates with the members' portraits, an end piece on each side, sliding in
// and out by the game's own rule so that either side can finish a slide the other began.
#include <bit>
#include <cmath>

#include "front_end/front_end.h"
#include "local.h"
#include "recomp/float_conv.h"
#include "memory/memory.h"

namespace morva::menus_hud {

namespace fe = morva::front_end;

namespace {

constexpr float kFirstSlot = 105, kSlotStep = 38;

bool roster_allowed() {
    const MenusHudServices& s = menus_hud_services();
    const bool textures = s.settings.textures_on ? s.settings.textures_on() : true;
    const bool on = s.settings.redrawn_art_on ? s.settings.redrawn_art_on() : true;
    const bool available = s.packs.redrawn_art_available ? s.packs.redrawn_art_available() : false;
    return textures && on && available;
}

}  // namespace

uint32_t morva_party_roster(uint8_t* rdram, recomp_context* ctx) {
    // 1. Only with the plates there and the redrawn art shown; the game's bar otherwise.
    if (!roster_allowed()) return 0;
    const PlateGeometry& slot = plate_geometry("pr_slot");
    const PlateGeometry& end_l = plate_geometry("pr_end_l");
    const PlateGeometry& end_r = plate_geometry("pr_end_r");
    if (slot.index < 0 || end_l.index < 0 || end_r.index < 0) return 0;
    const PlateGeometry& leader_plate = plate_geometry("pr_slot_leader");
    const PlateGeometry& leader = leader_plate.index >= 0 ? leader_plate : slot;

    // 2, 3. The slide, by the game's rule; out of sight nothing is drawn by either side.
    uint32_t cursor = recomp::gpr32(ctx, reg::a0);
    const uint32_t direction = recomp::gpr32(ctx, reg::a1);
    uint32_t y = recomp::mem_u16(rdram, game::mem::hud_roster_position);
    if (direction == 1 && y >= 186) y -= 4;
    else if (direction == 0 && y < 240) y += 4;
    recomp::mem_u16(rdram, game::mem::hud_roster_position) = static_cast<uint16_t>(y);
    if (y >= 240) {
        recomp::set_gpr32(ctx, reg::v0, cursor);
        return 1;
    }

    const float fade = std::clamp(recomp::load_f32(rdram, game::mem::fade_level), 0.0f, 1.0f);
    const uint32_t level = static_cast<uint32_t>(recomp::round_w_s(fade * 255.0f));
    const float sx = static_cast<float>(fe::screen_width(rdram)) / 320.0f;
    const float sy = static_cast<float>(fe::screen_height(rdram)) / 240.0f;

    // 4. Slot placement.
    const float cx = (slot.x0 + slot.x1) / 2.0f, cy = (slot.y0 + slot.y1) / 2.0f;
    const float top = static_cast<float>(static_cast<int16_t>(static_cast<uint16_t>(y + 21))) - cy;
    auto left = [&](int i) { return kFirstSlot + kSlotStep * static_cast<float>(i) - cx; };

    // 5. Dark boxes under every slot, empty or not.
    uint32_t c = put_flat_fill_state(rdram, cursor);
    for (int i = 0; i < 4; i++) {
        c = put_command(rdram, c, 0xFA000000u, 0x14141400u | level);
        c = put_fill_rect(rdram, c, left(i) + slot.x0 - 1, top + slot.y0 - 1, left(i) + slot.x1 + 1, top + slot.y1 + 1, sx, sy);
    }
    // 6, 7. The portraits, each filling a square centred on its window, darkened with the fade.
    c = fe::begin_game_image_mode(rdram, ctx, c);
    const uint32_t party = recomp::mem_u32(rdram, game::mem::party_record);
    if (game::mem::valid_game_pointer(party)) {
        const float side = std::max(slot.x1 - slot.x0, slot.y1 - slot.y0) + 1.0f;
        for (uint32_t i = 0; i < 4; i++) {
            const uint32_t member = recomp::mem_u32(rdram, party + mem::party::members + 4 * i);
            if (!game::mem::valid_game_pointer(member)) continue;
            const uint32_t portrait = recomp::mem_u32(rdram, member + mem::character::portrait);
            if (!game::mem::valid_game_pointer(portrait)) continue;
            const uint32_t w = recomp::mem_u16(rdram, portrait + mem::image_item::width),
                           h = recomp::mem_u16(rdram, portrait + mem::image_item::height);
            if (w == 0 || h == 0) continue;
            const float x = kFirstSlot + kSlotStep * static_cast<float>(i) - side / 2.0f;
            const float py = static_cast<float>(y + 21) - side / 2.0f;
            c = fe::game_call_at(rdram, ctx, game::fn::DrawImage,
                                 {c, portrait, float_word(x), float_word(py), float_word(side / static_cast<float>(w)),
                                  float_word(side / static_cast<float>(h)), level, level, level, 255u});
        }
    }
    // 8, 9. The plates.
    upload_strip_art(rdram);
    const uint32_t tint = level << 24 | level << 16 | level << 8 | 0xFFu;
    auto plate = [&](const PlateGeometry& g, float x, float py) {
        c = fe::emit_sprite_mode(rdram, c, 0xFFFFFFFFu);
        c = put_command(rdram, c, 0xFA000000u, tint);
        c = draw_strip_art(rdram, c, g.index, x * sx, py * sy, sx, sy);
    };
    plate(end_l, left(0) - end_l.width, top + slot.anchor_y - end_l.anchor_y);
    plate(leader, left(0), top);
    for (int i = 1; i < 4; i++) plate(slot, left(i), top);
    plate(end_r, left(3) + slot.width, top + slot.anchor_y - end_r.anchor_y);
    recomp::set_gpr32(ctx, reg::v0, c);
    return 1;
}

}  // namespace morva::menus_hud
