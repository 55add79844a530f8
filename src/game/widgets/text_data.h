#pragma once
// What the three text classes (TextBox, ShadowTextBox, TextLabel) share: their TextData
// record, the copying of texts into their buffers, construction and destruction, replacing
// the text, the fade of a colour channel, and measuring and drawing through the widget font.
#include <cstdint>

#include "widgets/widget_call.h"
#include "widgets/widgets.h"
#include "memory/memory.h"
#include "memory/records/widgets.h"

namespace game::widgets {

inline bool is_text_kind(uint32_t kind) { return kind <= kind_shadow_text_box; }

// The game data of one text class.
struct TextClass {
    uint32_t vtable;
    uint32_t data_size;
    uint32_t tag;             // source-file tag of its heap blocks
    uint32_t default_text;    // copied in when the constructor gets no text
    uint32_t default_scale;   // f32
    uint32_t fade_bounds[4];  // f32 bounds of the colour fade: red, green, blue, alpha
    uint32_t set_text;        // console address of its set-text method (names the crash caller)
};
inline constexpr TextClass text_box_class{
    mem::text_box_vtable,
    20,
    mem::text_box_tag,
    mem::text_box_default_text,
    mem::text_box_default_scale,
    {mem::text_box_fade_red, mem::text_box_fade_green, mem::text_box_fade_blue, mem::text_box_fade_alpha},
    fn::TextBoxSetText};
inline constexpr TextClass shadow_text_box_class{mem::shadow_text_box_vtable,
                                                 32,
                                                 mem::shadow_text_box_tag,
                                                 mem::shadow_text_box_default_text,
                                                 mem::shadow_text_box_default_scale,
                                                 {mem::shadow_text_box_fade_red, mem::shadow_text_box_fade_green,
                                                  mem::shadow_text_box_fade_blue, mem::shadow_text_box_fade_alpha},
                                                 fn::ShadowTextBoxSetText};
inline constexpr TextClass text_label_class{
    mem::text_label_vtable,
    16,
    mem::text_label_tag,
    mem::text_label_default_text,
    mem::text_label_default_scale,
    {mem::text_label_fade_red, mem::text_label_fade_green, mem::text_label_fade_blue, mem::text_label_fade_alpha},
    fn::TextLabelSetText};
// The shadow's own fade bounds, and the factors of the shadow box's text alpha.
inline constexpr uint32_t shadow_fade_bounds[4] = {mem::shadow_fade_red, mem::shadow_fade_green, mem::shadow_fade_blue,
                                                   mem::shadow_fade_alpha};

// Bytes before the NUL of a text in console memory.
uint32_t text_length(uint8_t* rdram, uint32_t text);

// How a text is copied into a buffer. The game's set-text code formats the text with
// itself as the format and no argument, which in the game's texts only ever folds "%%" into
// "%"; the text is copied as that and nothing else, so a stray conversion reads and writes
// nothing. The one plain copy of the game (a text box's grown buffer) keeps every byte.
enum class Copy { format, plain };
// Copies `text` into the `size` bytes at `dst`, cut so that it and its NUL fit; nothing
// when `size` is 0.
void copy_text(uint8_t* rdram, uint32_t dst, uint32_t size, uint32_t text, Copy mode);

// The buffer size of a text box: size 400 asks for one just large enough for the text (20
// bytes without a text); any other size is the buffer's size, at least 2.
inline uint32_t text_box_buffer_size(uint8_t* rdram, uint32_t text, uint16_t size) {
    if (size != 400) return size < 2 ? 2u : size;
    if (text == 0) return 20;
    const uint32_t n = text_length(rdram, text) + 1;
    return n < 2 ? 2u : n;
}

// The constructor steps after WidgetInit: the class's table, a TextData of its size with
// the default scales, an `n`-byte buffer holding the text (the class's default text when
// `text` is 0), the class-data word. Gives the TextData.
uint32_t init_text_widget(uint8_t* rdram, recomp_context* ctx, uint32_t self, uint32_t text, uint32_t n,
                          const TextClass& c);
// The constructor steps after the state: width and height 0, position (80, 30), colour
// (225, 225, 225, 255).
void finish_text_widget(uint8_t* rdram, recomp_context* ctx, uint32_t self);
// The same with WidgetSetPosition's and WidgetSetColour's writes in place, the registers and
// stack word as their calls leave them: for while both are unpatched.
void finish_text_widget_in_place(uint8_t* rdram, recomp_context* ctx, uint32_t self);
// The destructor: the class's table again, the buffer and the TextData freed, then
// WidgetDestroy with the flags.
void destroy_text_widget(uint8_t* rdram, recomp_context* ctx, uint32_t self, uint32_t flags, const TextClass& c);
// Replaces the text: in place when it fits the capacity; otherwise, with `grow`, in a new
// buffer of its length + 1 bytes (never more than a 16-bit capacity holds). 1 when the
// text was taken, 0 when it does not fit and may not grow (nothing changed).
uint32_t set_widget_text(uint8_t* rdram, recomp_context* ctx, uint32_t self, uint32_t text, uint32_t grow,
                         const TextClass& c);
// Frees the buffer and gives the widget one of the text's length + 1 bytes (at most 65535,
// the capacity's limit), the text not yet copied in. Gives the new capacity.
uint32_t regrow_buffer(uint8_t* rdram, recomp_context* ctx, uint32_t data, uint32_t text, uint32_t tag);

// A colour channel times the fade factor `fade`, converted as the game does with the float
// bound at `bound`; the low byte is the faded channel.
inline uint8_t faded(uint8_t* rdram, float value, uint32_t bound) {
    return static_cast<uint8_t>(to_unsigned(value, recomp::load_f32(rdram, bound)));
}
inline float fade_factor(uint8_t* rdram) { return recomp::load_f32(rdram, mem::fade); }
inline uint32_t font_of_widgets(uint8_t* rdram) { return recomp::mem_u32(rdram, mem::widget_font); }
// Red, green and blue at `rgb` (three bytes) times the fade factor, and `alpha` (a value
// already faded), each converted with its bound, into the widget font's colour.
void fade_into_font(uint8_t* rdram, uint32_t rgb, float alpha, const uint32_t bounds[4]);

// Width of the text measured as one line, at most right - left; 0 when right < left.
int32_t measured_text_width(uint8_t* rdram, recomp_context* ctx, uint32_t data, int32_t left, int32_t right);
// Height of the text wrapped between left and right.
int32_t measured_text_height(uint8_t* rdram, recomp_context* ctx, uint32_t data, int32_t left, int32_t right);
// Stores a measured width or height in its field of the widget and answers it as a u16.
inline void answer_measure(recomp_context* ctx, uint8_t* rdram, uint32_t field, int32_t value) {
    recomp::mem_u16(rdram, field) = static_cast<uint16_t>(value);
    abi::ret(ctx, static_cast<uint16_t>(value));
}

// Draws the text wrapped between wrap_left and wrap_right and clipped to the rectangle,
// advancing the display-list end in `gfx`; gives the height drawn.
struct TextPlace {
    int32_t x, y, wrap_left, wrap_right;
};
struct Bounds {
    int32_t left, top, right, bottom;
};
int32_t draw_wrapped(uint8_t* rdram, recomp_context* ctx, uint32_t data, uint32_t& gfx, TextPlace at, Bounds clip);

// The visible rectangle: the widget's clip cut by the rectangle given.
Rect visible_rect(uint8_t* rdram, uint32_t self, Rect r);

// Asks the list-highlight hook whether it draws this text widget itself (class flag 1 for a
// text box, 0 for a label); true when it did, v0 then holding the end to return.
bool highlight_hook_drew(uint8_t* rdram, recomp_context* ctx, uint32_t flag);

}  // namespace game::widgets
