// The two widgets heading the character screens: the party selector (the shown member's large
// portrait and name, the others small in party order, the two badges) with its update and busy
// word, and the character summary (level, gold, hit points and their bar) with its destructor.
#include "memory/prelude.h"
#include "characters/characters.h"
#include "combat/combat.h"
#include "queues/queues.h"
#include "recomp/float_conv.h"
#include "screens/rows_local.h"
#include "hud/hud.h"
#include "screens/screens.h"
#include "widgets/widget_call.h"
#include "widgets/widgets.h"
#include "memory/memory.h"

namespace game {

using namespace screens;
using namespace widgets;
using recomp::mem_u16;
using recomp::mem_u32;
using recomp::mem_u8;

namespace {

// Picture loaded for the hit point bar; func_8003BB20 sets it to 80 by 10 whatever its own size.
constexpr uint32_t bar_picture = 224;

// Portraits are indexed by party position, not by place on screen. The index must be below the
// member count, because the constructor fills no words beyond it.
uint32_t portrait_of(uint8_t* rdram, uint32_t s, uint32_t i) { return mem_u32(rdram, s + mem::portrait_carousel::portraits + 4 * i); }

void place_at(uint8_t* rdram, recomp_context* ctx, uint32_t w, uint32_t x, uint32_t y) {
    abi::call(WidgetSetPosition, rdram, ctx, w, x, y);
}

// A summary text: formatted, in a box of `size` bytes, coloured, placed and added.
uint32_t summary_text(uint8_t* rdram, recomp_context* ctx, uint32_t m, uint32_t format, uint32_t value, uint32_t size,
                      uint32_t x, uint32_t y) {
    // This frame holds the formatted text until the box is built. sprintf has no length limit, so
    // the text and its terminator must fit in 32 bytes.
    StackFrame local(ctx, 32);
    call_game(rdram, ctx, sprintf, {local.base(), format, value});
    // Unlike rows::new_text, which measures the text, the buffer size comes from the caller and
    // must include the terminator: size 4 leaves room for three characters.
    const uint32_t box = abi::call(TextBoxInit, rdram, ctx, abi::call(operator_new, rdram, ctx, mem::widget::size), local.base(), size);
    rows::set_colour(rdram, ctx, box, rows::text_colour);
    place_at(rdram, ctx, box, x, y);
    abi::call(WidgetAddChild, rdram, ctx, m, box);
    return box;
}

}  // namespace

// Builds a name and a portrait for each member, starting from the shown one, then places the
// portraits by their distance from it and hangs up to two badges under the large one. Widgets are
// stored by party position, so later code finds a member's widgets without knowing who was shown
// at the start.
GAME_FUNC(func_8003AD50) {
    const uint32_t s = abi::a0(ctx), party_record = abi::a1(ctx);
    // Both counts are bytes passed in 32-bit registers, so the upper bits are dropped before use.
    const uint32_t n = abi::a2(ctx) & 0xFFu, c = abi::a3(ctx) & 0xFFu;
    abi::call(WidgetGroupInit, rdram, ctx, s);
    // Written after the group's set-up so that this widget's own table is the one left in place.
    mem_u32(rdram, s + mem::widget::vtable) = mem::portrait_carousel_vtable;
    mem_u8(rdram, s + mem::portrait_carousel::count) = static_cast<uint8_t>(n);
    mem_u8(rdram, s + mem::portrait_carousel::shown) = static_cast<uint8_t>(c);
    abi::call(InitTimedEffectList, rdram, ctx, s + mem::portrait_carousel::effects, 22);
    for (uint32_t k = 0; k < n; k++) {
        // Walks the party as a ring: with n = 4 and c = 2 the order is 2, 3, 0, 1. An empty party
        // never enters the loop, so the remainder never divides by zero.
        const uint32_t i = (c + k) % n;
        const uint32_t character = mem_u32(rdram, party_record + 4 * i);
        const uint32_t name = rows::new_text(rdram, ctx, mem_u32(rdram, character + mem::character::name));
        mem_u32(rdram, s + mem::portrait_carousel::names + 4 * i) = name;
        // Names share one spot and start with alpha 0; only the shown member's is raised to 255
        // further down. Two visible names would overlap.
        place_at(rdram, ctx, name, 69, 28);
        rows::set_colour(rdram, ctx, name, {130, 80, 80, 0});
        abi::call(WidgetAddChild, rdram, ctx, s, name);
        const uint16_t id = mem_u16(rdram, character + mem::character::id);
        const uint32_t picture = abi::call(GetIdImage, rdram, ctx, mem_u32(rdram, mem::entity_table), id);
        const uint32_t portrait = rows::new_picture(rdram, ctx, picture);
        mem_u32(rdram, s + mem::portrait_carousel::portraits + 4 * i) = portrait;
        // The sizes are also kept in the selector because func_8003BA60 copies them to the
        // portraits on each update. A size set on the portrait alone would be overwritten there.
        const uint16_t size = i == c ? 40 : 24;
        mem_u16(rdram, s + mem::portrait_carousel::widths + 2 * i) = size;
        mem_u16(rdram, s + mem::portrait_carousel::heights + 2 * i) = size;
        abi::call(WidgetSetHeight, rdram, ctx, portrait, size);
        abi::call(WidgetSetWidth, rdram, ctx, portrait, size);
        // The tag is the party position i, not the step k at which the portrait was added.
        mem_u8(rdram, portrait + mem::widget::byte_5c) = static_cast<uint8_t>(i);
        mem_u16(rdram, portrait + mem::widget::half_5e) = static_cast<uint16_t>(abi::call(LookupDatabaseIndex, rdram, ctx, id, 0, 0));
        abi::call(WidgetAddChild, rdram, ctx, s, portrait);
    }
    // Places go by distance from the shown member. With n = 3 and c = 1, member 0 goes to x 96,
    // member 2 to x 67 and member 1 to the large place at x 22. A party above four gets no placing
    // here.
    if (n >= 1 && n <= 4) {
        if (n == 4) place_at(rdram, ctx, portrait_of(rdram, s, (c + 3) % 4), 125, 39);
        if (n >= 3) place_at(rdram, ctx, portrait_of(rdram, s, (c + 2) % n), 96, 39);
        if (n >= 2) place_at(rdram, ctx, portrait_of(rdram, s, (c + 1) % n), 67, 39);
        place_at(rdram, ctx, portrait_of(rdram, s, c), 22, 26);
    }
    // Zero means no badge. Both words are cleared before the early return, so they are defined on
    // every path.
    mem_u32(rdram, s + mem::portrait_carousel::first_picture) = 0;
    mem_u32(rdram, s + mem::portrait_carousel::school_picture) = 0;
    // Without a valid shown member there is no name to reveal and no portrait to hang badges on,
    // so the selector is returned as built so far.
    if (n == 0 || c >= n) {
        abi::ret(ctx, s);
        return;
    }
    mem_u8(rdram, mem_u32(rdram, s + mem::portrait_carousel::names + 4 * c) + mem::widget::alpha) = 255;
    const uint32_t shown = portrait_of(rdram, s, c);
    const uint32_t experience = mem_u32(rdram, mem_u32(rdram, party_record + 4 * c) + mem::character::experience);
    const uint16_t key = static_cast<uint16_t>(abi::call(GetHandsNeeded, rdram, ctx, experience));
    // A key missing from the first table has no picture: no badge (the second one then takes
    // the first one's place).
    bool found = false;
    const uint32_t first_id = rows::table_picture(rdram, ctx, func_80044FE8, key, &found);
    // Badges start at the large portrait's left edge, 4 below its bottom: placed at 22, 26 with a
    // height of 40, it puts them at x 22, y 70.
    uint32_t x = mem_u16(rdram, shown + mem::widget::x);
    const uint32_t y = (mem_u16(rdram, shown + mem::widget::y) + call_virtual(rdram, ctx, shown, slot_get_height) + 4) & 0xFFFFu;
    if (found) {
        const uint32_t badge = rows::new_picture(rdram, ctx, first_id);
        place_at(rdram, ctx, badge, x, y);
        mem_u16(rdram, badge + mem::widget::half_5e) = key;
        abi::call(WidgetAddChild, rdram, ctx, s, badge);
        mem_u32(rdram, s + mem::portrait_carousel::first_picture) = badge;
        // The second badge follows after a gap of 2: a first badge 16 wide moves x from 22 to 40.
        x = (x + call_virtual(rdram, ctx, badge, slot_get_width) + 2) & 0xFFFFu;
    }
    // A school missing from its table has no badge (never the first badge's picture again).
    const uint8_t school = mem_u8(rdram, experience + mem::experience_record::school);
    const uint32_t second_id = rows::table_picture(rdram, ctx, func_80045050, school, &found);
    // A school that is found but has picture 0 gets no badge either.
    if (found && second_id != 0) {
        const uint32_t badge = rows::new_picture(rdram, ctx, second_id);
        place_at(rdram, ctx, badge, x, y);
        mem_u16(rdram, badge + mem::widget::half_5e) = school;
        abi::call(WidgetAddChild, rdram, ctx, s, badge);
        mem_u32(rdram, s + mem::portrait_carousel::school_picture) = badge;
    }
    abi::ret(ctx, s);
}

// Steps the timed effects first, then copies the kept sizes to the portraits, then updates the
// children, so a size changed by an effect reaches its portrait in the same update.
GAME_FUNC(func_8003BA60) {
    const uint32_t s = abi::a0(ctx);
    abi::call(UpdateTimedEffects, rdram, ctx, s + mem::portrait_carousel::effects, 1);
    const uint32_t n = mem_u8(rdram, s + mem::portrait_carousel::count);
    // The count is a byte and could exceed four; the loop stops at the four places the constructor
    // lays out.
    for (uint32_t i = 0; i < n && i < 4; i++) {
        const uint32_t portrait = portrait_of(rdram, s, i);
        if (portrait == 0) continue;
        abi::call(WidgetSetHeight, rdram, ctx, portrait, mem_u16(rdram, s + mem::portrait_carousel::heights + 2 * i));
        abi::call(WidgetSetWidth, rdram, ctx, portrait, mem_u16(rdram, s + mem::portrait_carousel::widths + 2 * i));
    }
    abi::call(WidgetUpdateChildren, rdram, ctx, s);
    abi::ret(ctx, 0);
}

// Hands back the whole word, not reduced to 0 or 1.
GAME_FUNC(func_8003B3C4) { abi::ret(ctx, mem_u32(rdram, abi::a0(ctx) + mem::portrait_carousel::running)); }

// Builds the bar and four texts from the values at this moment. Level and hit points belong to the
// character passed in, but gold is read from the party record and is the same for each member.
GAME_FUNC(func_8003BB20) {
    const uint32_t m = abi::a0(ctx), character = abi::a1(ctx);
    abi::call(WidgetGroupInit, rdram, ctx, m);
    mem_u32(rdram, m + mem::widget::vtable) = mem::summary_vtable;
    abi::call(InitTimedEffectList, rdram, ctx, m + mem::status_panel::effects, 7);
    // Set first so that the length is defined even when the maximum is 0 and the ratio is skipped.
    mem_u16(rdram, m + mem::status_panel::bar_length) = 0;
    const int32_t hp = static_cast<int32_t>(abi::call(GetHP, rdram, ctx, character));
    const int32_t most = static_cast<int32_t>(abi::call(GetMaxHP, rdram, ctx, character));
    // Without a maximum there is no ratio: an empty bar.
    if (most != 0) {
        // Divided as floats, since integer division would give 0 for anything below full. 15 of 60
        // gives 0.25, so a quarter of bar_scale, with the fraction cut off on storing.
        const float ratio = static_cast<float>(hp) / static_cast<float>(most);
        const float length = recomp::load_f32(rdram, mem::bar_scale) * ratio;
        mem_u16(rdram, m + mem::status_panel::bar_length) = static_cast<uint16_t>(recomp::trunc_w_s(length));
    }
    const uint32_t bar = rows::new_picture(rdram, ctx, bar_picture);
    // The picture's width stays 80; the part that depends on hit points is kept apart in
    // bar_length.
    abi::call(WidgetSetWidth, rdram, ctx, bar, 80);
    abi::call(WidgetSetHeight, rdram, ctx, bar, 10);
    place_at(rdram, ctx, bar, 220, 27);
    abi::call(WidgetAddChild, rdram, ctx, m, bar);
    mem_u32(rdram, m + mem::status_panel::bar) = bar;
    mem_u32(rdram, m + mem::status_panel::level) =
        summary_text(rdram, ctx, m, mem::status_panel_format, abi::call(GetLevel, rdram, ctx, character), 5, 223, 55);
    mem_u32(rdram, m + mem::status_panel::gold) =
        summary_text(rdram, ctx, m, mem::party_selector_gold_format, mem_u32(rdram, mem_u32(rdram, mem::party_record) + mem::party::gold), 10, 223, 69);
    // Current and maximum hit points share the line at y 41, at x 223 and 255; level and gold
    // follow at steps of 14.
    mem_u32(rdram, m + mem::status_panel::hp) = summary_text(rdram, ctx, m, mem::hp_format, abi::call(GetHP, rdram, ctx, character), 4, 223, 41);
    mem_u32(rdram, m + mem::status_panel::max_hp) =
        summary_text(rdram, ctx, m, mem::hp_format, abi::call(GetMaxHP, rdram, ctx, character), 4, 255, 41);
    abi::ret(ctx, m);
}

// The effect list lies inside the summary, so it is taken down before the group, whose destructor
// gets the caller's flags and may release that memory. The bar and texts are children and are left
// to the group.
GAME_FUNC(func_8003BE0C) {
    const uint32_t m = abi::a0(ctx), flags = abi::a1(ctx);
    mem_u32(rdram, m + mem::widget::vtable) = mem::summary_vtable;
    abi::call(DestroyTimedEffectList, rdram, ctx, m + mem::status_panel::effects, 2);
    abi::call(WidgetGroupDestroy, rdram, ctx, m, flags);
}

}  // namespace game
