// The spell and item list screens of the combat quick menus: a framed list of rows, each a
// picture and a coloured name, built from what the openers offer; the highlighted row of
// each party member remembered between openings; and the row actions, which the destructor
// carries out when the menu closes.
#include "characters/characters.h"
#include "combat_screens/local.h"
#include "gfx/gfx.h"
#include "heap/heap.h"
#include "combat_screens/hooks.h"
#include "libs/memory/memory.h"
#include "queues/queues.h"
#include "util/util.h"
#include "widgets/list_data.h"
#include "widgets/sort.h"
#include "widgets/widget_call.h"
#include "widgets/widgets.h"
#include "memory/memory.h"

namespace game {

using namespace combat_screens;
using namespace combat_screens::menus;

namespace {

constexpr uint32_t capacity_spells = 62, capacity_items = 32, screen_width = 120;
constexpr uint32_t height_small = 55, height_expanded = 95;
constexpr uint32_t slot_a_button = 15;
constexpr uint32_t pair_size = 8;

struct Colour {
    uint8_t r, g, b, a;
};
constexpr Colour skill_colour{0, 128, 225, 225}, spell_colour{225, 80, 80, 225};
constexpr Colour potion_colour{0, 200, 0, 225}, item_colour{200, 200, 0, 225};

// A row colour where NewMenuRow reads it: r, g, b, a bytes.
void put_colour(uint8_t* rdram, uint32_t at, Colour c) {
    mem_u8(rdram, at) = c.r;
    mem_u8(rdram, at + 1) = c.g;
    mem_u8(rdram, at + 2) = c.b;
    mem_u8(rdram, at + 3) = c.a;
}

uint32_t new_block(uint8_t* rdram, recomp_context* ctx, uint32_t size) {
    return abi::call(operator_new, rdram, ctx, size);
}

// The width of a bundle picture, loaded for the look and released at once.
uint32_t bundle_picture_width(uint8_t* rdram, recomp_context* ctx, uint32_t id) {
    const uint32_t image = abi::call(LoadBundleImage, rdram, ctx, id);
    const uint32_t w = image == 0 ? 0 : mem_u16(rdram, image + mem::image_item::width);
    abi::call(FreeBundleImage, rdram, ctx, image);
    return w;
}

// What NewMenuRow and MeasureMenuRow reach, checked and looked up once: whether the row's
// widgets are made in place, whether its label is measured in place, whether a width slot that
// is WidgetGetWidth is read in place, and the entry list's functions.
struct RowSteps {
    bool widgets_in_place, label_in_place, width_in_place;
    GameFunction init_entry_list, add_entry;
};
RowSteps row_steps();
uint32_t new_menu_row(uint8_t* rdram, recomp_context* ctx, const RowSteps& steps);
uint32_t measure_menu_row(uint8_t* rdram, recomp_context* ctx, bool width_in_place);

// A screen's builder state: the screen, its icon width and the widest row so far, and a
// colour in the console stack that NewMenuRow reads. While NewMenuRow and MeasureMenuRow run as
// built, their calls are worked out here with the steps they reach checked once for the screen.
class RowBuilder {
public:
    RowBuilder(uint8_t* rdram, recomp_context* ctx, uint32_t screen, uint32_t icon)
        : rdram_(rdram), ctx_(ctx), frame_(ctx, 8), screen_(screen), icon_(icon) {}
    void add(uint32_t text, uint32_t action, uint32_t value, uint32_t index, Colour c, uint32_t picture) {
        // Looked up with the first row, as the calls would first look them up.
        if (list_add_ == nullptr) {
            direct_ = abi::unpatched({NewMenuRow, MeasureMenuRow});
            if (direct_) steps_ = row_steps();
            list_add_ = recomp::get_function(fn::ScreenListAdd);
        }
        const uint32_t at = frame_.base();
        put_colour(rdram_, at, c);
        uint32_t row = 0;
        if (direct_) {
            {
                // The seven words as the call passes them: four in a0..a3, three in its frame.
                StackFrame frame(ctx_, 7 * 4);
                abi::set_args(ctx_, text, action, value & 0xFFFFu, index & 0xFFu);
                mem_u32(rdram_, frame.base() + 16) = at;
                mem_u32(rdram_, frame.base() + 20) = picture & 0xFFFFu;
                mem_u32(rdram_, frame.base() + 24) = icon_;
                row = new_menu_row(rdram_, ctx_, steps_);
            }
            abi::set_args(ctx_, row, width_);
            width_ = measure_menu_row(rdram_, ctx_, steps_.width_in_place);
        } else {
            row = call_game(rdram_, ctx_, NewMenuRow, {text, action, value & 0xFFFFu, index & 0xFFu, at, picture & 0xFFFFu, icon_});
            width_ = abi::call(MeasureMenuRow, rdram_, ctx_, row, width_);
        }
        abi::call_in_frame(rdram_, ctx_, list_add_, {screen_, row});
    }
    // An item's charged spell, through AddItemSpellRow.
    void add_item(uint32_t item, uint32_t kind, uint32_t index) {
        width_ = call_game(rdram_, ctx_, AddItemSpellRow,
                           {screen_, item, fn::ItemRowChosen, kind, index, width_, icon_}) & 0xFFFFu;
    }

private:
    uint8_t* rdram_;
    recomp_context* ctx_;
    StackFrame frame_;
    uint32_t screen_, icon_, width_ = 0;
    bool direct_ = false;
    RowSteps steps_{};
    GameFunction list_add_ = nullptr;
};

// The list screen both screens are made of, with its class word.
void make_list_screen(uint8_t* rdram, recomp_context* ctx, uint32_t screen, uint32_t capacity, uint32_t cls) {
    const uint32_t height = mem_u16(rdram, mem::streaming_hold) != 0 ? height_expanded : height_small;
    abi::call_at(rdram, ctx, fn::func_80045AF4, {screen, capacity, screen_width, height, 0, 0});
    mem_u32(rdram, screen + mem::combat_menu_screen::screen_class) = cls;
}

// The remembered row of the character's party position, or -1 for a character outside the
// party (which has none).
int32_t party_slot(uint8_t* rdram, recomp_context* ctx, uint32_t character) {
    return static_cast<int32_t>(abi::call(PartySlotOf, rdram, ctx, character));
}

// The rows' gap, the list centred, the scroll arrows and the remembered row.
void finish_screen(uint8_t* rdram, recomp_context* ctx, uint32_t screen, uint32_t character, uint32_t remembered) {
    using namespace widgets;
    const uint32_t list = mem_u32(rdram, screen + mem::combat_menu_screen::list);
    abi::call(WidgetSetRowGap, rdram, ctx, list, 3);
    abi::call_at(rdram, ctx, fn::CentreScreenWidgets, {screen});
    const int32_t slot = party_slot(rdram, ctx, character);
    const uint32_t up = widgets::new_bundle_picture(rdram, ctx, picture_up);
    const uint32_t down = widgets::new_bundle_picture(rdram, ctx, picture_down);
    const int32_t x = mem_s16(rdram, list + mem::widget::x), y = mem_s16(rdram, list + mem::widget::y);
    const int32_t up_height = static_cast<int32_t>(call_virtual(rdram, ctx, up, slot_get_height));
    abi::call(WidgetSetPosition, rdram, ctx, up, sext(x - 8), sext(y - up_height - 2));
    abi::call(WidgetSetPosition, rdram, ctx, down, sext(x - 8), sext(mem_s16(rdram, list + mem::widget::clip_bottom) + 2));
    const uint32_t arrows =
        call_game(rdram, ctx, LinkedWidgetInit, {new_block(rdram, ctx, arrows_size), list, up, down, 0});
    mem_u32(rdram, screen + mem::combat_menu_screen::arrows) = arrows;
    widget_call4(rdram, ctx, arrows, slot_set_colour, 255, 255, 255, 255);
    call_virtual(rdram, ctx, list, slot_add_child, arrows);
    if (slot < 0) return;
    int32_t r = static_cast<int8_t>(mem_u8(rdram, remembered + static_cast<uint32_t>(slot)));
    const uint32_t data = data_of(rdram, list);
    const int32_t count = mem_u16(rdram, data + mem::list_data::count);
    // An empty list has no row to come back to.
    if (r == -1 || count == 0) return;
    if (r >= count) r = count - 1;
    mem_u16(rdram, data + mem::list_data::highlight) = static_cast<uint16_t>(r);
    call_virtual(rdram, ctx, list, slot_update);
    mem_s16(rdram, data + mem::list_data::scroll) = mem_s16(rdram, data + mem::list_data::field_16);
}

// Carries out the highlighted row, remembers it for the acting party member and lets the
// list screen go.
void destroy_screen(uint8_t* rdram, recomp_context* ctx, uint32_t screen, uint32_t flags, uint32_t cls,
                    uint32_t remembered) {
    using namespace widgets;
    mem_u32(rdram, screen + mem::combat_menu_screen::screen_class) = cls;
    const uint32_t list = mem_u32(rdram, screen + mem::combat_menu_screen::list);
    const uint32_t row = abi::call(WidgetGetSelectedEntry, rdram, ctx, list);
    // An empty list (an item whose charge has no spell, offered alone) has nothing to carry out.
    if (row != 0) call_virtual(rdram, ctx, row, slot_a_button);
    const int32_t slot = party_slot(rdram, ctx, acting_character(rdram));
    if (slot >= 0) mem_u8(rdram, remembered + static_cast<uint32_t>(slot)) = mem_u8(rdram, data_of(rdram, list) + mem::list_data::highlight + 1);
    mem_u8(rdram, screen + mem::combat_menu_screen::choice) = 0;
    call_virtual(rdram, ctx, list, slot_remove_child, mem_u32(rdram, screen + mem::combat_menu_screen::arrows));
    abi::call(QueueFree, rdram, ctx, mem::far_cells_free_queue, screen + mem::combat_menu_screen::arrows, 6, 0);
    abi::call_at(rdram, ctx, fn::func_80045C5C, {screen, flags});
}

// CompareSpellNames worked out in place (the sort does so while it and StringCompare are
// unpatched): a pair's key is its spell's name, and the registers are as its StringCompare
// call leaves them.
uint32_t spell_name(uint8_t* rdram, uint32_t pair) { return mem_u32(rdram, mem_u32(rdram, pair) + mem::item_base::name); }

// A name's key: its address in the low word, the head of StringCompare's order in the high
// word. StringCompare orders two names as plain byte order would order their sequences "every
// byte but the last, a 0, the last byte": a shorter name whose bytes but the last match the
// longer's comes first, and names of one length are settled by their last bytes. The high word
// packs that sequence's first four bytes, the first in the top byte, 0 past its end. No such
// sequence but the empty one is the start of another (each ends in a non-zero byte after its
// only 0), so where two high words differ, their order is the names' order.
uint64_t name_key(uint8_t* rdram, uint32_t name) {
    const auto byte = [rdram, name](uint32_t i) -> uint32_t { return recomp::mem_u8(rdram, name + i); };
    const auto key = [name](uint32_t head) { return (uint64_t{head} << 32) | name; };
    const uint32_t c0 = byte(0);
    if (c0 == 0) return key(0);
    const uint32_t c1 = byte(1);
    if (c1 == 0) return key(c0 << 16);
    const uint32_t c2 = byte(2);
    if (c2 == 0) return key(c0 << 24 | c1 << 8);
    const uint32_t c3 = byte(3), head = c0 << 24 | c1 << 16;
    if (c3 == 0) return key(head | c2);
    return key(byte(4) == 0 ? head | c2 << 8 : head | c2 << 8 | c3);
}
// Keys whose high words are equal: the names are walked from their first bytes.
int32_t compare_name_keys(uint8_t* rdram, uint64_t x, uint64_t y) {
    const uint32_t ha = static_cast<uint32_t>(x >> 32), hb = static_cast<uint32_t>(y >> 32);
    if (ha != hb) return ha < hb ? -1 : 1;
    return string_compare(rdram, static_cast<uint32_t>(x), static_cast<uint32_t>(y));
}
constexpr DirectCompare spell_names_in_order{
    [](uint8_t* rdram, uint32_t pair) -> uint64_t { return name_key(rdram, spell_name(rdram, pair)); },
    compare_name_keys,
    [](uint8_t* rdram, recomp_context* ctx, uint32_t x, uint32_t y, int32_t answer) {
        abi::set_args(ctx, spell_name(rdram, x), spell_name(rdram, y));
        abi::ret(ctx, static_cast<uint32_t>(answer));
    },
    true,
};

void reset_rows(uint8_t* rdram, uint32_t rows) {
    for (uint32_t i = 0; i < 4; i++) mem_u8(rdram, rows + i) = no_row;
}

}  // namespace

uint32_t combat_screens::widget_call4(uint8_t* rdram, recomp_context* ctx, uint32_t w, uint32_t slot, uint32_t x1,
                                      uint32_t x2, uint32_t x3, uint32_t x4) {
    const widgets::Bound b = widgets::virtual_slot(rdram, w, slot);
    return call_game(rdram, ctx, b.fn, {b.self, x1, x2, x3, x4});
}

GAME_FUNC(NewSpellMenu) {
    const uint32_t flags = abi::a0(ctx), t = abi::a1(ctx), h = abi::a2(ctx), g = abi::a3(ctx);
    abi::ret(ctx, call_game(rdram, ctx, SpellMenuInit, {new_block(rdram, ctx, mem::combat_menu_screen::size), flags, t, h, g}));
}

GAME_FUNC(NewItemMenu) {
    const uint32_t w = abi::a0(ctx), a = abi::a1(ctx), s = abi::a2(ctx), worn = abi::a3(ctx);
    const uint32_t potions = abi::arg(rdram, ctx, 4);
    abi::ret(ctx, call_game(rdram, ctx, ItemMenuInit, {new_block(rdram, ctx, mem::combat_menu_screen::size), w, s, a, worn, potions}));
}

GAME_FUNC(SpellMenuInit) {
    const uint32_t self = abi::a0(ctx), flags = abi::a1(ctx), t = abi::a2(ctx), h = abi::a3(ctx);
    const uint32_t g = abi::arg(rdram, ctx, 4);
    make_list_screen(rdram, ctx, self, capacity_spells, mem::menus_spell_screen_class);
    const uint32_t c = acting_character(rdram);
    RowBuilder rows(rdram, ctx, self, bundle_picture_width(rdram, ctx, picture_troubadour));
    if (h != 0) rows.add(mem::menus_healer_text, fn::HealerRowChosen, 0, 0, skill_colour, picture_healer);
    if (g != 0) rows.add(mem::menus_herb_text, fn::HerbRowChosen, 0, 0, skill_colour, picture_healer);
    if (t != 0) rows.add(mem::menus_troubadour_text, fn::TroubadourRowChosen, 0, 0, skill_colour, picture_troubadour);
    // The spells by name; the picture of the last school found stays for a school the table lacks.
    StackFrame frame(ctx, spell_flags * pair_size + 8);
    const uint32_t pairs = frame.base() + 8, picture = frame.base();
    const uint32_t n = abi::call(CollectMenuSpells, rdram, ctx, flags, pairs, c);
    if (abi::unpatched({CompareSpellNames, StringCompare}))
        sort_array(rdram, ctx, pairs, n, pair_size, fn::CompareSpellNames, CompareSpellNames, spell_names_in_order);
    else
        abi::call(SortArray, rdram, ctx, pairs, n, pair_size, fn::CompareSpellNames);
    mem_u32(rdram, picture) = 0;
    for (uint32_t i = 0; i < n; i++) {
        const uint32_t spell = mem_u32(rdram, pairs + pair_size * i);
        if (spell == 0) continue;
        abi::call_at(rdram, ctx, fn::func_80045050, {mem_u8(rdram, spell + mem::spell_record::school), picture});
        rows.add(mem_u32(rdram, spell + mem::item_base::name), fn::SpellRowChosen, 0,
                 mem_u32(rdram, pairs + pair_size * i + 4), spell_colour, mem_u32(rdram, picture));
    }
    finish_screen(rdram, ctx, self, c, mem::menus_last_spell_row);
    abi::ret(ctx, self);
}

GAME_FUNC(ItemMenuInit) {
    const uint32_t self = abi::a0(ctx), w = abi::a1(ctx), s = abi::a2(ctx), a = abi::a3(ctx);
    const uint32_t worn = abi::arg(rdram, ctx, 4), potions = abi::arg(rdram, ctx, 5);
    make_list_screen(rdram, ctx, self, capacity_items, mem::menus_item_screen_class);
    const uint32_t c = acting_character(rdram);
    RowBuilder rows(rdram, ctx, self, bundle_picture_width(rdram, ctx, picture_potion));
    for (uint32_t i = 0; i < potion_kinds; i++) {
        const int32_t at = mem_s32(rdram, potions + 4 * i);
        if (at == -1) continue;
        {
            SavedRegister kind(ctx, reg::s1, i);
            hooks::combat_screens::morva_note_combat_item_tint(rdram, ctx);
        }
        const uint32_t name = mem_u32(rdram, mem_u32(rdram, mem::potion_names) + 4 * i);
        rows.add(name, fn::PotionRowChosen, 0x1000 + i, static_cast<uint32_t>(at), potion_colour, picture_potion);
    }
    const uint32_t pair = c == 0 ? 0 : mem_u32(rdram, c + mem::character::armour);
    if (w != 0) rows.add_item(mem_u32(rdram, c + mem::character::weapon), source_weapon, 0);
    if (s != 0) rows.add_item(pair == 0 ? 0 : mem_u32(rdram, pair + mem::armour_pair::shield), source_shield, 0);
    if (a != 0) rows.add_item(pair == 0 ? 0 : mem_u32(rdram, pair + mem::armour_pair::armour), source_armour, 0);
    const uint32_t list = c == 0 ? 0 : mem_u32(rdram, c + mem::character::worn);
    const uint32_t array = list == 0 ? 0 : mem_u32(rdram, list + mem::item_list_record::array);
    for (uint32_t i = 0; i < worn_slots; i++)
        if (mem_u8(rdram, worn + i) != 0) rows.add_item(array == 0 ? 0 : mem_u32(rdram, array + 4 * i), source_worn, i);
    finish_screen(rdram, ctx, self, c, mem::menus_last_item_row);
    abi::ret(ctx, self);
}

GAME_FUNC(AddItemSpellRow) {
    const uint32_t screen = abi::a0(ctx), item = abi::a1(ctx), action = abi::a2(ctx), kind = abi::a3(ctx) & 0xFFFFu;
    const uint32_t index = abi::arg(rdram, ctx, 4) & 0xFFu, icon = abi::arg(rdram, ctx, 6) & 0xFFFFu;
    uint32_t width = abi::arg(rdram, ctx, 5) & 0xFFFFu;
    const uint32_t charge = item == 0 ? 0 : mem_u32(rdram, item + mem::item_base::charge);
    const uint32_t spell = charge == 0 ? 0 : mem_u32(rdram, charge);
    if (charge != 0 && mem_u8(rdram, charge + mem::item_spell_charge::charges) != 0 && spell != 0) {
        StackFrame frame(ctx, 8);
        const uint32_t picture = frame.base(), colour = frame.base() + 4;
        mem_u32(rdram, picture) = 0;
        abi::call_at(rdram, ctx, fn::GetItemImage, {mem_u16(rdram, item + mem::item_base::id), picture});
        put_colour(rdram, colour, item_colour);
        const uint32_t row = call_game(rdram, ctx, NewMenuRow,
                                       {mem_u32(rdram, spell + mem::item_base::name), action, kind, index, colour,
                                        mem_u32(rdram, picture) & 0xFFFFu, icon});
        width = abi::call(MeasureMenuRow, rdram, ctx, row, width);
        abi::call_at(rdram, ctx, fn::ScreenListAdd, {screen, row});
    }
    abi::ret(ctx, width);
}

namespace {
// Whether NewMenuRow may make its rows' widgets in place: every function it calls by name for
// them runs as built.
bool row_steps_unpatched() {
    return abi::unpatched(operator_new) && abi::unpatched(ImageWidgetInit) && abi::unpatched(strlen) &&
           abi::unpatched(TextLabelInit) && widgets::base_steps_unpatched();
}
uint32_t heap_object(uint8_t* rdram, recomp_context* ctx, uint32_t size) {
    return abi::call(HeapAlloc, rdram, ctx, size, mem::new_delete_tag, 0);
}
// The row's colour from the r, g, b, a bytes NewMenuRow is given.
void set_row_colour(uint8_t* rdram, recomp_context* ctx, uint32_t row, uint32_t colour) {
    widgets::set_colour(rdram, ctx, row, mem_u8(rdram, colour), mem_u8(rdram, colour + 1), mem_u8(rdram, colour + 2),
                        mem_u8(rdram, colour + 3));
}

// A row's picture and label made in place of NewMenuRow's calls: operator_new's HeapAlloc call
// made directly, the widgets' constructors and strlen worked out here, each step leaving the
// registers its call would (the picture is loaded before its widget's block is taken, as the
// plain calls' arguments are evaluated). The areas above (the entry list) and the heap are
// still called. Gives the label.
uint32_t row_entries_in_place(uint8_t* rdram, recomp_context* ctx, const RowSteps& steps, uint32_t row, uint32_t text,
                              uint32_t picture) {
    if (picture != 0) {
        const uint32_t image = abi::call(LoadBundleImage, rdram, ctx, picture);
        const uint32_t w = heap_object(rdram, ctx, image_widget_size);
        widgets::init_image_widget_in_place(rdram, ctx, w, image);
        abi::call_in_frame(rdram, ctx, steps.add_entry, {row, w, 0, 0, 0});
    }
    const uint32_t n = string_length(rdram, text);
    abi::ret(ctx, n);
    const uint32_t label = heap_object(rdram, ctx, label_size);
    widgets::init_text_label_in_place(rdram, ctx, label, text, (n + 1) & 0xFFFFu);
    return label;
}

RowSteps row_steps() {
    return {row_steps_unpatched(), abi::unpatched({TextLabelGetHeight, FontWrappedTextHeight}),
            abi::unpatched(WidgetGetWidth), recomp::get_function(fn::InitEntryList),
            recomp::get_function(fn::AddEntryToList)};
}

uint32_t new_menu_row(uint8_t* rdram, recomp_context* ctx, const RowSteps& steps) {
    using namespace widgets;
    const uint32_t text = abi::a0(ctx), action = abi::a1(ctx), value = abi::a2(ctx) & 0xFFFFu,
                   index = abi::a3(ctx) & 0xFFu;
    const uint32_t colour = abi::arg(rdram, ctx, 4), picture = abi::arg(rdram, ctx, 5) & 0xFFFFu,
                   icon = abi::arg(rdram, ctx, 6) & 0xFFFFu;
    uint32_t row = 0, label = 0;
    if (steps.widgets_in_place) {
        row = abi::call_in_frame(rdram, ctx, steps.init_entry_list, {heap_object(rdram, ctx, mem::combat_menu_row::size), 2});
        label = row_entries_in_place(rdram, ctx, steps, row, text, picture);
    } else {
        row = abi::call_in_frame(rdram, ctx, steps.init_entry_list, {new_block(rdram, ctx, mem::combat_menu_row::size), 2});
        if (picture != 0) {
            const uint32_t image = widgets::new_bundle_picture(rdram, ctx, picture);
            abi::call_in_frame(rdram, ctx, steps.add_entry, {row, image, 0, 0, 0});
        }
        const uint32_t length = (abi::call(strlen, rdram, ctx, text) + 1) & 0xFFFFu;
        label = abi::call(TextLabelInit, rdram, ctx, new_block(rdram, ctx, label_size), text, length);
    }
    // The label's height, measured in place while its measuring and the font's run as built.
    const Bound measure = virtual_slot(rdram, label, slot_get_height);
    const uint32_t h = (measure.fn == TextLabelGetHeight && steps.label_in_place
                            ? text_label_height_in_place(rdram, ctx, measure.self)
                            : abi::call(measure.fn, rdram, ctx, measure.self)) &
                       0xFFFFu;
    abi::call_in_frame(rdram, ctx, steps.add_entry, {row, label, (icon + 5) & 0xFFFFu, ((icon >> 1) - (h >> 1)) & 0xFFFFu, 1});
    set_row_colour(rdram, ctx, row, colour);
    mem_u32(rdram, row + mem::combat_menu_row::action) = action;
    mem_u8(rdram, row + mem::combat_menu_row::index) = static_cast<uint8_t>(index);
    mem_u16(rdram, row + mem::combat_menu_row::value) = static_cast<uint16_t>(value);
    abi::ret(ctx, row);
    return row;
}

// A width slot that is WidgetGetWidth, while it runs as built, is read here with the registers
// its call leaves.
uint32_t measure_menu_row(uint8_t* rdram, recomp_context* ctx, bool width_in_place) {
    const uint32_t row = abi::a0(ctx), width = abi::a1(ctx) & 0xFFFFu;
    const widgets::Bound slot = widgets::virtual_slot(rdram, row, widgets::slot_get_width);
    uint32_t own = 0;
    if (slot.fn == WidgetGetWidth && width_in_place) {
        own = mem_u16(rdram, slot.self + mem::widget::width);
        abi::set_args(ctx, slot.self);
    } else {
        own = abi::call(slot.fn, rdram, ctx, slot.self) & 0xFFFFu;
    }
    const uint32_t wider = own > width ? own : width;
    abi::ret(ctx, wider);
    return wider;
}
}  // namespace

GAME_FUNC(NewMenuRow) { new_menu_row(rdram, ctx, row_steps()); }
GAME_FUNC(MeasureMenuRow) { measure_menu_row(rdram, ctx, abi::unpatched(WidgetGetWidth)); }

// Positions past the 59 flags have no flag to read (a damaged save's longer list): never offered.
GAME_FUNC(CollectMenuSpells) {
    const uint32_t flags = abi::a0(ctx), pairs = abi::a1(ctx), c = abi::a2(ctx);
    const uint32_t list = c == 0 ? 0 : mem_u32(rdram, c + mem::character::spells);
    uint32_t n = 0;
    if (list != 0) {
        const uint32_t array = mem_u32(rdram, list + mem::spell_list::array);
        const uint32_t count = mem_u8(rdram, list + mem::spell_list::count);
        for (uint32_t p = 0; p < count && p < spell_flags; p++) {
            const uint32_t spell = mem_u32(rdram, array + 4 * p);
            if (mem_u8(rdram, flags + p) == 0 || spell == 0) continue;
            mem_u32(rdram, pairs + pair_size * n) = spell;
            mem_u32(rdram, pairs + pair_size * n + 4) = p;
            n++;
        }
    }
    abi::ret(ctx, n);
}

GAME_FUNC(CompareSpellNames) {
    const uint32_t x = mem_u32(rdram, abi::a0(ctx)), y = mem_u32(rdram, abi::a1(ctx));
    abi::ret(ctx, abi::call(StringCompare, rdram, ctx, mem_u32(rdram, x + mem::item_base::name),
                            mem_u32(rdram, y + mem::item_base::name)));
}

GAME_FUNC(PartySlotOf) {
    const uint32_t c = abi::a0(ctx), p = mem_u32(rdram, mem::party_record);
    int32_t slot = -1;
    if (c != 0 && p != 0)
        for (uint32_t i = 0; i < 4 && slot < 0; i++)
            if (mem_u32(rdram, p + 4 * i) == c) slot = static_cast<int32_t>(i);
    abi::ret(ctx, static_cast<uint32_t>(slot));
}

GAME_FUNC(SpellMenuDestroy) {
    destroy_screen(rdram, ctx, abi::a0(ctx), abi::a1(ctx), mem::menus_spell_screen_class, mem::menus_last_spell_row);
}
GAME_FUNC(ItemMenuDestroy) {
    destroy_screen(rdram, ctx, abi::a0(ctx), abi::a1(ctx), mem::menus_item_screen_class, mem::menus_last_item_row);
}

GAME_FUNC(ResetCombatMenuRows) {
    abi::call(ResetSpellMenuRows, rdram, ctx);
    abi::call(ResetItemMenuRows, rdram, ctx);
}
GAME_FUNC(ResetSpellMenuRows) { reset_rows(rdram, mem::menus_last_spell_row); }
GAME_FUNC(ResetItemMenuRows) { reset_rows(rdram, mem::menus_last_item_row); }

GAME_FUNC(SpellRowChosen) {
    const uint32_t row = abi::a1(ctx), ch = acting_character(rdram);
    const uint32_t index = mem_u8(rdram, row + mem::combat_menu_row::index);
    const uint32_t list = ch == 0 ? 0 : mem_u32(rdram, ch + mem::character::spells);
    if (list != 0 && mem_u32(rdram, mem_u32(rdram, list + mem::spell_list::array) + 4 * index) != 0) {
        mem_u8(rdram, ch + mem::character::spell_source) = 1;
        mem_u8(rdram, ch + mem::character::source_index) = static_cast<uint8_t>(index);
        abi::call(BeginSourceTargeting, rdram, ctx);
    }
    abi::ret(ctx, 0);
}

GAME_FUNC(ItemRowChosen) {
    const uint32_t row = abi::a1(ctx), ch = acting_character(rdram);
    if (ch != 0) {
        mem_u8(rdram, ch + mem::character::spell_source) = static_cast<uint8_t>(mem_u16(rdram, row + mem::combat_menu_row::value));
        mem_u8(rdram, ch + mem::character::source_index) = mem_u8(rdram, row + mem::combat_menu_row::index);
        abi::call(BeginSourceTargeting, rdram, ctx);
    }
    abi::ret(ctx, 0);
}

GAME_FUNC(PotionRowChosen) {
    const uint32_t row = abi::a1(ctx), c = acting_combatant(rdram);
    abi::call_at(rdram, ctx, fn::SelectCombatItem, {c, mem_u16(rdram, row + mem::combat_menu_row::value), mem_u8(rdram, row + mem::combat_menu_row::index)});
    set_mode(rdram, mode_attack_target);
    abi::call_at(rdram, ctx, fn::RefreshAttackTargetsAndLook, {reach_a(record(rdram)), c});
    abi::ret(ctx, 0);
}

namespace {
// The Healer rows: the combatant's help flags cleared, one set, and the attack choice opened.
void choose_help(uint8_t* rdram, recomp_context* ctx, uint32_t set_mode_call) {
    const uint32_t c = acting_combatant(rdram);
    abi::call_at(rdram, ctx, fn::CombatantClearFlags, {c, mem::combatant::help_mode_a});
    abi::call_at(rdram, ctx, fn::CombatantClearFlags, {c, mem::combatant::help_mode_b});
    abi::call_at(rdram, ctx, set_mode_call, {c});
    set_mode(rdram, mode_attack_target);
    abi::call_at(rdram, ctx, fn::RefreshAttackTargets, {reach_a(record(rdram)), c});
    abi::ret(ctx, 0);
}
}  // namespace

GAME_FUNC(HealerRowChosen) { choose_help(rdram, ctx, fn::SetHelpModeA); }
GAME_FUNC(HerbRowChosen) { choose_help(rdram, ctx, fn::SetHelpModeB); }

GAME_FUNC(TroubadourRowChosen) {
    set_mode(rdram, mode_troubadour);
    abi::call_at(rdram, ctx, fn::ComputeCombatantReach, {reach_a(record(rdram)), acting_combatant(rdram)});
    abi::ret(ctx, 0);
}

}  // namespace game
