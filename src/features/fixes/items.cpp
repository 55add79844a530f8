// Item pictures: scrolls and wands tinted by their spell's school, kind-15 items tinted by their
// number, invisible per-item markers on shared pictures, and category icons on item rows.
#include <algorithm>
#include <cstdio>

#include "fixes/fixes.h"
#include "fixes/local.h"
#include "memory/memory.h"
#include "memory/records/characters.h"
#include "memory/records/events.h"
#include "memory/records/items.h"
#include "memory/records/screens.h"
#include "memory/records/widgets.h"
#include "memory/records/world.h"
#include "memory/records/databases.h"

namespace morva {
namespace fixes {
namespace {

constexpr uint32_t scroll_picture = 0x35E9, wand_picture = 0x35F1, kind15_picture = 0x35E5;

struct Rgb {
    uint8_t r, g, b;
};
// Indexed by school. Entry 4 is a filler that keeps the later index in place; spell_school does
// not return 4.
constexpr Rgb kSchoolTints[6] = {{235, 45, 45}, {255, 150, 30}, {60, 210, 90}, {150, 60, 210}, {0, 0, 0}, {70, 120, 255}};
// Indexed by the noted tint number, 0 to 16. Entry 4 is again a filler, which morva_item_icon
// leaves out.
constexpr Rgb kItemTints[17] = {{255, 140, 30}, {255, 60, 20},  {190, 150, 255}, {170, 255, 40}, {0, 0, 0},
                                {255, 230, 60}, {255, 110, 190}, {60, 220, 90},  {225, 235, 255}, {205, 110, 45},
                                {40, 230, 230}, {255, 200, 80}, {150, 255, 150}, {110, 180, 255}, {240, 80, 255},
                                {120, 140, 210}, {95, 75, 140}};

// What the note hooks learned about the item whose picture comes next; -1 means not noted.
// morva_item_icon takes the notes and clears them.
struct Notes {
    int32_t tint = -1, school = -1, variant = -1, shared = -1;
};
struct ItemState {
    Notes notes;
    // True while morva_item_icon is inside its own picture load, so that the nested call of the
    // hook steps aside.
    bool loading = false;
    LazySwitch log{"MORVA_ICON_LOG"};
};
ItemState g_items;

// The cartridge's shared pictures and the items that share each, in variant order.
struct VariantGroup {
    uint16_t picture;
    std::initializer_list<uint16_t> items;
};
// An item's place in its list is its variant number, so reordering a list changes the markers:
// under 0x35BD, item 0x1307 is variant 0 and 0x1303 is variant 1.
const VariantGroup kGroups[] = {
    {0x35BD, {0x1307, 0x1303, 0x1304, 0x1305, 0x1306, 0x1309}},
    {0x35C2, {0x0503, 0x050A, 0x050B, 0x050C, 0x050D, 0x051C}},
    {0x35C3, {0x0500, 0x0501, 0x0502, 0x0507, 0x0508, 0x0509, 0x051E, 0x051F, 0x0520, 0x053D}},
    {0x35C4, {0x0504, 0x0505, 0x0506, 0x050E, 0x050F, 0x0510, 0x053F, 0x0541}},
    {0x35C5, {0x070F, 0x0710, 0x0713, 0x072F, 0x0736, 0x073B, 0x0762}},
    {0x35C7, {0x0E00, 0x0E01, 0x0E02, 0x0E07}},
    {0x35C9, {0x0F00, 0x0F01, 0x0F04, 0x0F05, 0x0F2A}},
    {0x35CA, {0x0718, 0x0719, 0x071A, 0x071C, 0x0755, 0x075E, 0x075F, 0x0760}},
    {0x35CB, {0x0A00, 0x0A01}},
    {0x35CE, {0x0711, 0x074E}},
    {0x35CF, {0x0726, 0x0750, 0x0765}},
    {0x35D0, {0x071B, 0x075D, 0x0763}},
    {0x35D1, {0x0B03, 0x0B04}},
    {0x35D2, {0x010E, 0x0113}},
    {0x35D4, {0x0D1B, 0x0D1C}},
    {0x35D5, {0x0B00, 0x0B01, 0x0B02, 0x0B29}},
    {0x35D9, {0x0901, 0x0902, 0x0903, 0x0904, 0x0926}},
    {0x35DB, {0x0121, 0x0122, 0x0123, 0x0124}},
    {0x35DD, {0x1200, 0x1205}},
    {0x35DE, {0x1206, 0x1207}},
    {0x35DF, {0x1201, 0x1202, 0x1203, 0x1204}},
    {0x35E1, {0x0714, 0x0715, 0x0716, 0x0717, 0x073F, 0x0754, 0x0761}},
    {0x35E3, {0x071E, 0x0720, 0x0730}},
    {0x35E6, {0x0C08, 0x0C09, 0x0C0A, 0x0C1F, 0x0C27}},
    {0x35E9, {0x0100}},
    {0x35EA, {0x0712, 0x0737}},
    {0x35EB, {0x0611, 0x0612, 0x0613, 0x0614, 0x0615, 0x0616, 0x0617, 0x0618, 0x0619, 0x061A,
              0x061B, 0x061D, 0x0621, 0x0622, 0x0623, 0x063C, 0x063E, 0x0640, 0x0642, 0x0643}},
    {0x35ED, {0x0721, 0x0735, 0x0739, 0x073E, 0x0753, 0x0764, 0x0766}},
    {0x35EE, {0x0729, 0x072A, 0x072B, 0x072C, 0x072D, 0x0731, 0x073A, 0x073C, 0x0752, 0x0756}},
    {0x35EF, {0x0725, 0x0727, 0x0728, 0x0734, 0x0738, 0x0757, 0x0759}},
    {0x35F0, {0x071D, 0x075A}},
};

// Flattens the groups into one row per item, with the numbering starting again at 0 for each
// picture. The helmets are added by hand because several of them share a number, which the list
// form cannot express.
std::vector<ItemPictureVariant> cartridge_variants() {
    std::vector<ItemPictureVariant> v;
    for (const VariantGroup& g : kGroups) {
        uint8_t n = 0;
        for (uint16_t item : g.items) v.push_back({item, g.picture, n++});
    }
    // The eighteen helmets of 0x35E2 share variant 0, and two more variant 1.
    for (uint16_t item : {0x0105, 0x0106, 0x0107, 0x0108, 0x0109, 0x010A, 0x010B, 0x010C, 0x010D, 0x010F, 0x0114, 0x011A,
                          0x011B, 0x011C, 0x011D, 0x011F, 0x0120, 0x011E})
        v.push_back({item, 0x35E2, 0});
    for (uint16_t item : {0x0102, 0x0103}) v.push_back({item, 0x35E2, 1});
    return v;
}
// Has to stay below kGroups: globals in one source file are initialised in order of definition,
// and this call reads that table.
std::vector<ItemPictureVariant> g_variants = cartridge_variants();

// The school of a scroll's or wand's spell, or -1.
int32_t spell_school(uint8_t* rdram, uint32_t id) {
    // Finds the item's row by id, takes the spell index from it and reads that spell's school.
    // Unusable tables, an unknown id or a spell index past the table all give -1, which the caller
    // treats as no tint.
    const uint32_t items = game::mem_u32(rdram, game::mem::misc_item_table), spells = game::mem_u32(rdram, game::mem::spell_table);
    if (!game::mem::valid_game_pointer(items) || !game::mem::valid_game_pointer(spells)) return -1;
    const uint32_t count = recomp::mem_u8(rdram, items + game::mem::general_item_header::count),
                   array = game::mem_u32(rdram, items + game::mem::general_item_header::rows);
    const uint32_t spell_count = recomp::mem_u8(rdram, spells + game::mem::spell_header::count),
                   spell_array = game::mem_u32(rdram, spells + game::mem::spell_header::rows);
    // Both arrays are checked over their full length here, so the loop and the school lookup need
    // no tests of their own beyond the spell index.
    if (!game::mem::valid_game_pointer(array) || !game::mem::valid_game_pointer(spell_array) || !game::mem::in_console_memory(array, uint64_t{game::mem::general_item_row::size} * count) ||
        !game::mem::in_console_memory(spell_array, uint64_t{game::mem::spell_row::size} * spell_count))
        return -1;
    for (uint32_t i = 0; i < count; i++) {
        const uint32_t rec = array + game::mem::general_item_row::size * i;
        if (recomp::mem_u16(rdram, rec + game::mem::general_item_row::id) != id) continue;
        const uint32_t spell = recomp::mem_u8(rdram, rec + game::mem::general_item_row::spell);
        if (spell >= spell_count) return -1;
        const int32_t school = recomp::mem_u8(rdram, spell_array + game::mem::spell_row::size * spell + game::mem::spell_row::school);
        // Lets through 0 to 3 and 5, the schools that have a colour, which also keeps the result
        // inside the six-entry tint table.
        return (school <= 3 || school == 5) ? school : -1;
    }
    return -1;
}

// Adds the tint's five-bit channel c5, scaled by w out of 31 and rounded to nearest, and caps the
// sum at 31. With base 4, c5 29 and w 20 that is 4 + 595 / 31 = 4 + 19 = 23.
uint32_t tint_channel(uint32_t base, uint32_t c5, uint32_t w) { return std::min(31u, base + (c5 * w + 15) / 31); }

}  // namespace

// Drops pending notes and any table given to set_item_picture_variants, going back to the built-in
// one.
void reset_items() {
    g_items = {};
    g_variants = cartridge_variants();
}

}  // namespace fixes

using namespace fixes;

// Replaces the whole table until the next call or reset_items; an empty one turns the markers off.
// If an item is listed twice, morva_note_item_picture uses the first row.
void set_item_picture_variants(const std::vector<ItemPictureVariant>& table) { g_variants = table; }
const std::vector<ItemPictureVariant>& item_picture_variants() { return g_variants; }

// Starts a fresh set of notes for the item id in a0. Because it wipes everything, a tint noted
// before it is lost; the tint hooks have to run after it and before the picture is loaded.
void morva_note_item_picture(uint8_t* rdram, recomp_context* ctx) {
    g_items.notes = {};
    const uint32_t id = recomp::gpr32(ctx, reg::a0) & 0xFFFF;
    for (const ItemPictureVariant& v : g_variants)
        if (v.item == id) {
            g_items.notes.variant = v.variant;
            g_items.notes.shared = v.picture;
            break;
        }
    // The high byte of the id is its kind: 0x0D1B is kind 13. The table search is made just for
    // the two kinds that can carry a school.
    if ((id >> 8) == 13 || (id >> 8) == 17) g_items.notes.school = spell_school(rdram, id);
}
void morva_note_item_tint(uint8_t*, recomp_context* ctx) { g_items.notes.tint = static_cast<int32_t>(recomp::gpr32(ctx, reg::a2) & 0xFF); }
// Same note as morva_note_item_tint, but here the number sits in s1 instead of a2.
void morva_note_combat_item_tint(uint8_t*, recomp_context* ctx) {
    g_items.notes.tint = static_cast<int32_t>(recomp::gpr32(ctx, reg::s1) & 0xFF);
}

// Returns 0 to stand aside, or a picture it loaded itself and, where possible, altered. The
// alteration is either a recoloured palette or a hidden marker, chosen from the notes taken for
// this item.
uint32_t morva_item_icon(uint8_t* rdram, recomp_context* ctx, uint32_t id) {
    if (g_items.loading) return 0;  // the game's own load, asked for by this hook
    const Notes notes = g_items.notes;
    // The notes serve a single load. Left in place, they would colour or mark the next picture
    // asked for, whichever item it belongs to.
    g_items.notes = {};
    const uint32_t p = id;
    const bool blue = (p == scroll_picture || p == wand_picture) && notes.school >= 0;
    // The item's group must name the very picture being loaded; a noted item can be followed by a
    // load of something else.
    const bool own = notes.variant >= 0 && static_cast<uint32_t>(notes.shared) == p;
    if (g_items.log.set() && (p == scroll_picture || p == wand_picture))
        std::fprintf(stderr, "scroll/wand icon %04X: school %d blue %d\n", p, notes.school, blue ? 1 : 0);
    // Keeps the index inside the 17 tints and passes over 4, which has no colour.
    const bool tinted = p == kind15_picture && notes.tint >= 0 && notes.tint <= 16 && notes.tint != 4;
    if (!own && !blue && !tinted) return 0;

    uint32_t picture;
    {
        GameCalls calls(rdram, ctx);
        g_items.loading = true;
        try {
            picture = calls(game::fn::LoadBundleImage, {p});
        } catch (...) {
            // The flag must be cleared on the failing path too, or the hook would return 0 for
            // every later picture.
            g_items.loading = false;
            throw;
        }
        g_items.loading = false;
    }
    // From here on the picture is already loaded, so the early exits return it unchanged instead
    // of 0.
    if (!game::mem::valid_game_pointer(picture) || game::mem_u32(rdram, picture + game::mem::image_item::id) != 0xFFFFFFFFu ||
        recomp::mem_u16(rdram, picture + game::mem::image_item::format) != 4)
        return picture;
    const uint32_t palette = game::mem_u32(rdram, picture + game::mem::image_item::palette);
    // 256 colours of two bytes each, the full span the tint loop rewrites.
    if (!game::mem::valid_game_pointer(palette) || !words_at(palette, 512)) return picture;

    // A marker takes precedence: a picture that qualifies for both gets the marker and no tint.
    if (!own) {
        const Rgb t = blue ? kSchoolTints[notes.school] : kItemTints[notes.tint];
        const uint32_t R5 = t.r >> 3, G5 = t.g >> 3, B5 = t.b >> 3;
        for (uint32_t i = 0; i < 256; i++) {
            // Entries hold five bits each of red, green and blue from the top down, with one alpha
            // bit last. The reference writes straight into the palette, and the alpha bit is put
            // back as it was.
            uint16_t& c = recomp::mem_u16(rdram, palette + 2 * i);
            uint32_t r = (c >> 11) & 31, g = (c >> 6) & 31, b = (c >> 1) & 31;
            const uint32_t a = c & 1;
            if (blue) {
                // Only the blue in excess of the smaller other channel is swapped for the tint, so
                // greys and warm colours stay as they are. For school 0, (4, 6, 24) has m 4 and w
                // 20 and turns into (23, 9, 7): strong blue becomes red with its shading kept.
                const uint32_t m = std::min(r, g);
                if (m >= b) continue;
                const uint32_t w = b - m;
                r = tint_channel(r, R5, w), g = tint_channel(g, G5, w), b = tint_channel(m, B5, w);
            } else {
                // The same swap for red artwork. With tint 7, (24, 4, 6) has m 4 and w 20 and
                // becomes (9, 21, 13).
                const uint32_t m = std::min(b, g);
                if (m >= r) continue;
                const uint32_t w = r - m;
                r = tint_channel(m, R5, w), g = tint_channel(g, G5, w), b = tint_channel(b, B5, w);
            }
            c = static_cast<uint16_t>(r << 11 | g << 6 | b << 1 | a);
        }
        return picture;
    }
    IndexedPicture pic;
    if (!indexed_picture(rdram, picture, pic)) return picture;
    // Asking with variant + 1 gives items that share a picture different requests, starting from 1
    // for variant 0. If no index can be had, the picture goes out unmarked.
    const int slot = unused_index(rdram, pic, notes.variant + 1);
    if (slot < 0) return picture;
    const uint32_t centre = centre_of(pic);
    // Copies the centre pixel's colour to the spare palette entry, then points the pixel at that
    // entry. The picture looks the same but its data now differs per variant. The copy must come
    // first, since it finds the colour through the index that the next statement overwrites.
    recomp::mem_u16(rdram, pic.palette + 2u * static_cast<uint32_t>(slot)) =
        recomp::mem_u16(rdram, pic.palette + 2u * recomp::mem_u8(rdram, centre));
    recomp::mem_u8(rdram, centre) = static_cast<uint8_t>(slot);
    return picture;
}

// Gives an item row a small category picture when it has none yet; a row whose icon is already set
// is left alone, so repeated calls do not stack widgets. Mode 2 uses the default picture for any
// category, while mode 1 chooses by category and adds nothing for those not listed.
void morva_item_row_icon(uint8_t* rdram, recomp_context* ctx) {
    const uint32_t row = recomp::gpr32(ctx, reg::s3), category = recomp::gpr32(ctx, reg::s4), mode = recomp::gpr32(ctx, reg::s6);
    if (!game::mem::valid_game_pointer(row) || game::mem_u32(rdram, row + game::mem::skills_panel::icon) != 0 || (mode != 1 && mode != 2)) return;
    uint32_t picture_id = 0x35EB;
    if (mode == 1) {
        switch (category) {
            case 3: picture_id = 0x35C5; break;
            case 4: picture_id = 0x35CA; break;
            case 5: picture_id = 0x35E3; break;
            case 8: picture_id = 0x35EE; break;
            case 9: picture_id = 0x35F0; break;
            default: return;
        }
    }
    GameCalls calls(rdram, ctx);
    const uint32_t widget = calls(game::fn::operator_new, {game::mem::widget::size});
    if (!game::mem::valid_game_pointer(widget)) return;
    const uint32_t picture = calls(game::fn::LoadBundleImage, {picture_id});
    if (!game::mem::valid_game_pointer(picture)) return;
    const uint32_t made = calls(game::fn::ImageWidgetInit, {widget, picture});
    if (!game::mem::valid_game_pointer(made)) return;
    recomp::mem_u16(rdram, made + game::mem::widget::width) = 10;
    recomp::mem_u16(rdram, made + game::mem::widget::height) = 10;
    // Stored last, after every step has succeeded, so the row holds either no icon or a finished,
    // sized widget.
    game::mem_u32(rdram, row + game::mem::skills_panel::icon) = made;
}

}  // namespace morva
