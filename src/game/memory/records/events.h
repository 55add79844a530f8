#pragma once
// Record layouts of the map events and scenes, the cinematics and the event windows: the map
// object chart's entries, the scene record (its address in the word at 0x800DFE00), the shops'
// rows a scene opens, the animation sound table with its kind entries and sound keys, the
// cinematic record (at mem::cinematic) with its table entries, fade events and captions, the
// text frame, pop-up window and journal screen, a trapped object's trap record, the title
// screen's backdrop views, and the loaded items these read. The dialogue records the scenes
// read are in records/dialog.h.
#include <cstdint>

namespace game::mem {

// Map object chart entry (12 bytes): a place the party has met, aged each visit.
namespace chart_entry {
inline constexpr uint32_t object = 0x0;    // u16
inline constexpr uint32_t in_use = 0x2;    // u8
inline constexpr uint32_t lifetime = 0x3;  // u8: agings left
inline constexpr uint32_t map = 0x4, x = 0x5, y = 0x6, kind = 0x7;  // u8
inline constexpr uint32_t value = 0x8;     // word: what the dialogue code keeps for the place
inline constexpr uint32_t size = 12;
}  // namespace chart_entry

// Scene record (460 bytes).
namespace scene_record {
inline constexpr uint32_t ops = 0x00;            // u32[30]: operation k of kind j at 0x14 k + 4 j
inline constexpr uint32_t object = 0x78;         // word: the map object talked to (+0 its actor)
inline constexpr uint32_t key = 0x7C;            // u16: object key of the place, 0x7FFF none
inline constexpr uint32_t checks = 0x80;         // word: 12 party-check results, 255 not yet drawn
inline constexpr uint32_t record = 0x84;         // word: the dialogue tree (mem::dialog_tree)
inline constexpr uint32_t gesture_actor = 0x88;  // word
inline constexpr uint32_t text_id = 0x8C;        // u32
inline constexpr uint32_t outcome = 0x90;        // u32
inline constexpr uint32_t entry = 0x94;          // u16
inline constexpr uint32_t map = 0x96, row = 0x98, column = 0x9A;  // s16: the place
inline constexpr uint32_t pause_ticks = 0x9C;    // u16
inline constexpr uint32_t box_hidden = 0xA0;     // u32
inline constexpr uint32_t paused = 0xA4;         // u32
inline constexpr uint32_t joined = 0xA8;         // u8
inline constexpr uint32_t kind = 0xAA;           // u8
inline constexpr uint32_t phase = 0xAB;          // u8: 0 new, 1 running, 2 closing, 3 done
inline constexpr uint32_t gesture = 0xAC;        // u8: a gesture runs
inline constexpr uint32_t gesture_new = 0xAD;    // u8: started this pass
inline constexpr uint32_t rested = 0xB0;         // u32
inline constexpr uint32_t state = 0xB4;          // the dialogue state (mem::dialog_state)
inline constexpr uint32_t size = 460;
}  // namespace scene_record

// A shop's row (108 bytes): the goods a trader offers.
namespace shop_row {
inline constexpr uint32_t size = 108;
inline constexpr uint32_t trader = 0x00;   // u16: the trader's id
inline constexpr uint32_t goods = 0x02;    // u16[23]: item ids, twenty with a count, then three extras
inline constexpr uint32_t bytes_30 = 0x30;  // u8[20]: a byte of each counted good, copied from the file, not named
inline constexpr uint32_t factors = 0x44;  // u8[20]: the price factor number of each counted good
inline constexpr uint32_t counts = 0x58;   // u8[20]: how many of each
}  // namespace shop_row

// The animation sound table (5,120 bytes read from the cartridge onto the game heap; its address
// in the word at mem::anim_table): three header words, offsets made absolute at load.
namespace anim_sound_table {
inline constexpr uint32_t size = 5120;
inline constexpr uint32_t kinds = 0x00;        // word: the anim_sound_kind entries
inline constexpr uint32_t attack_keys = 0x04;  // word: the attack keys (sound_key records)
inline constexpr uint32_t key_lists = 0x08;    // word: u16 numbers of attack keys
}  // namespace anim_sound_table

// A kind entry of the table (8 bytes), numbered by the actor's sound kind (actor::database_index).
namespace anim_sound_kind {
inline constexpr uint32_t size = 8;
inline constexpr uint32_t mode = 0x0;   // u16: 0 silent, 1 to 5 mode keys, 6 on attack and one-shot sounds only
inline constexpr uint32_t count = 0x2;  // u16: the attack keys
inline constexpr uint32_t first = 0x4;  // u16: the first of them in the key lists
}  // namespace anim_sound_kind

// SoundKey (8 bytes): an attack key, or a record of the mode key table (game data).
namespace sound_key {
inline constexpr uint32_t size = 8;
inline constexpr uint32_t position = 0x0;  // u16: the place in the animation, in units of the divisor
inline constexpr uint32_t anim = 0x2;      // u8: the animation it belongs to
inline constexpr uint32_t choices = 0x3;   // u8: the alternative sounds
inline constexpr uint32_t sounds = 0x4;    // u8[4]: sound numbers, one of the first `choices` drawn
}  // namespace sound_key

// PlayAnimationSoundKeys's stack frame: the actor's centre, then the volume and pan bytes the
// level computation writes (the key log reads the volume there).
namespace anim_keys_frame {
inline constexpr uint32_t size = 0x70;
inline constexpr uint32_t position = 0x58;  // f32[3]
inline constexpr uint32_t volume = 0x68;    // u8
inline constexpr uint32_t pan = 0x69;       // u8
}  // namespace anim_keys_frame

// CinematicRecord (48 bytes, at mem::cinematic): the cinematic playing.
namespace cinematic_record {
inline constexpr uint32_t size = 48;
inline constexpr uint32_t instance = 0x00;  // word: the current shot's model instance, 0 none
inline constexpr uint32_t model = 0x04;     // word: its loaded model item
inline constexpr uint32_t sound = 0x08;     // word: the loaded sound item of the shot's sound
inline constexpr uint32_t pages = 0x0C;     // word: u16 caption page per shot, then the end flag
inline constexpr uint32_t places = 0x10;    // word: 8-byte records per shot
inline constexpr uint32_t models = 0x14;    // word: u32 model item id per shot, 0 ends
inline constexpr uint32_t sounds = 0x18;    // word: u32 sound item id per shot
inline constexpr uint32_t next_shot = 0x1C;   // u16
inline constexpr uint32_t start_shot = 0x1E;  // u16: 1 starts a shot on the next frame
inline constexpr uint32_t state = 0x20;       // u16: 1 playing, 0 stop requested, 2 stopped
inline constexpr uint32_t action = 0x22;      // u16: the end action
inline constexpr uint32_t handle = 0x24;      // u32: the running sound's handle
inline constexpr uint32_t return_mode = 0x28; // u32: the main mode the default end actions answer
inline constexpr uint32_t voice = 0x2C;       // u8: the running sound's voice
}  // namespace cinematic_record

// An entry of the cinematic table (16 bytes, game data at mem::cinematic_table): the lists
// copied into the record.
namespace cinematic_entry {
inline constexpr uint32_t size = 16;
inline constexpr uint32_t models = 0x0, pages = 0x4, sounds = 0x8, places = 0xC;  // words
}  // namespace cinematic_entry

// A fade event (8 bytes) of a cinematic's fade track (game data).
namespace fade_event {
inline constexpr uint32_t size = 8;
inline constexpr uint32_t shot = 0x0;    // u8: the shot it belongs to
inline constexpr uint32_t kind = 0x1;    // u8: 0 clear, 1 black, 2 white, 3 red
inline constexpr uint32_t time = 0x2;    // u16: within the shot, in units of 2 frames
inline constexpr uint32_t length = 0x4;  // u16: the fade's length code
inline constexpr uint32_t hold = 0x6;    // u16: the hold's length code
}  // namespace fade_event

// CaptionRecord (540 bytes, game heap; its address in the word at mem::captions).
namespace caption_record {
inline constexpr uint32_t size = 540;
inline constexpr uint32_t left = 0x000;     // s32: frames the shown caption stays
inline constexpr uint32_t frame = 0x004;    // word: the text_frame
inline constexpr uint32_t index = 0x008;    // word: the caption index block (game heap)
inline constexpr uint32_t cursor = 0x00C;   // word: the next caption_entry in it
inline constexpr uint32_t pages = 0x010;    // u16: pages in the index
inline constexpr uint32_t count = 0x012;    // u16: captions of the selected page
inline constexpr uint32_t loaded = 0x014;   // u16: of them already loaded
inline constexpr uint32_t show_at = 0x016;  // u16: the clock time the loaded caption shows, 0xFFFF none
inline constexpr uint32_t stay = 0x018;     // u16: frames it stays
inline constexpr uint32_t text = 0x01A;     // char[256]: the loaded caption
inline constexpr uint32_t name = 0x11A;     // char[]: the name put in place of the tokens
}  // namespace caption_record

// A caption entry (6 bytes) of the caption index: where the caption lies on the cartridge.
namespace caption_entry {
inline constexpr uint32_t size = 6;
inline constexpr uint32_t offset = 0x0;  // u16: from the captions' cartridge block
inline constexpr uint32_t stored = 0x4;  // u16: its packed size
}  // namespace caption_entry

// An unpacked caption (in the reader's frame): its times, then the scrambled text.
namespace unpacked_caption {
inline constexpr uint32_t start = 0x0, end = 0x2;  // u16: in units of 2 frames
inline constexpr uint32_t text = 0x4;
}  // namespace unpacked_caption

// TextFrame (152 bytes, a widget group): a framed text label that may grow upward.
namespace text_frame {
inline constexpr uint32_t size = 152;
inline constexpr uint32_t label = 0x7C;     // word: the TextLabel
inline constexpr uint32_t backdrop = 0x80;  // word: the background frame widget
inline constexpr uint32_t picture = 0x84;   // word: the picture along its top
inline constexpr uint32_t rect = 0x88;      // u16 left, top, right, bottom
inline constexpr uint32_t margin_x = 0x90, margin_y = 0x92;  // u16
inline constexpr uint32_t style = 0x94;     // u32: 0 a fixed frame, else it grows to fit
}  // namespace text_frame

// The pop-up window (a widget group): the value it was made with (its low byte a party member)
// and the list it forwards Up and Down to.
namespace popup_window {
inline constexpr uint32_t value = 0x7C;  // u32
inline constexpr uint32_t list = 0x80;   // word
}  // namespace popup_window

// The message box of BuildTextBox (a text widget): the widget it tells when it closes.
namespace popup_box {
inline constexpr uint32_t owner = 0x40;  // word
}  // namespace popup_box

// JournalScreen (144 bytes, a widget group).
namespace journal_screen {
inline constexpr uint32_t size = 144;
inline constexpr uint32_t list = 0x7C;         // word: the entry list (a scroll list)
inline constexpr uint32_t arrow_low = 0x80;    // word: an ImageWidget of the scroll bar
inline constexpr uint32_t arrow_high = 0x84;   // word: the other one
inline constexpr uint32_t bar = 0x88;          // word: the scroll bar (a mem::linked_widget)
inline constexpr uint32_t background = 0x8C;   // word: the full-screen ImageWidget
}  // namespace journal_screen

// A trapped object's trap record (4 bytes), inside the map object: at the message list word of
// an exit (map_object_exit::messages) or a container (map_object_container::messages).
namespace trap_record {
inline constexpr uint32_t state = 0x0;       // u16: 255 spent
inline constexpr uint32_t level = 0x2;       // u16: 0 no trap
inline constexpr uint32_t level_byte = 0x3;  // u8: the level's low byte, as the disarming test reads it
}  // namespace trap_record

// A backdrop view of the title screen (20 bytes, game data at mem::backdrop_views).
namespace backdrop_view_entry {
inline constexpr uint32_t size = 20;
inline constexpr uint32_t item = 0x00;                  // u32: the model item id
inline constexpr uint32_t map_x = 0x06, map_z = 0x0A;   // u16: the view's map position
inline constexpr uint32_t row = 0x0E, column = 0x12;    // u16: the section grid's centre
}  // namespace backdrop_view_entry

// Loaded items as the events read them: a resource's body (a map's section record), a sound
// item's data, a text item's data (a dialogue tree). A scene's model is an animation_record
// (memory/records/models.h), its header's length the frames the scene plays.
namespace resource_item {
inline constexpr uint32_t body = 0x08;  // the item's data, in place
}  // namespace resource_item
namespace sound_item {
inline constexpr uint32_t data = 0x08;  // word: the sound data, its samples 8 bytes in
}  // namespace sound_item
namespace text_item_record {
inline constexpr uint32_t words = 0x08;  // word: one word per dialog_tree::table_count entry, 0 none
inline constexpr uint32_t data = 0x10;  // word: the dialogue tree (mem::dialog_tree) or text list
}  // namespace text_item_record

// An after-scene action entry (8 bytes, one of the six at mem::after_actions; a text id of -1
// ends them).
namespace after_action_entry {
inline constexpr uint32_t size = 8;
inline constexpr uint32_t text = 0x00;   // u32: the event's text id
inline constexpr uint32_t value = 0x06;  // u16: the action
}  // namespace after_action_entry

}  // namespace game::mem
