#pragma once
// Record layouts of the console libraries linked into the game: the formatter's field record
// (in _Printf's stack frame), the scheduler (one, at mem::boot_scheduler) with the tasks its clients
// submit and the signal-processor task inside each, and the Controller Pak file system's
// records: the card handle (one per controller, in its controller record), a directory
// entry, a file description and the identity block (in buffers the caller gives); and the audio
// synthesis library's records. Field offsets, sizes and the values of flag fields two areas share.
#include <cstdint>

namespace game::mem {

// PrintfField (56 bytes, one per _Printf call in its stack frame). Words are 32-bit.
namespace printf_field {
inline constexpr uint32_t size = 0x38;
inline constexpr uint32_t value = 0x00;       // s64 or double, high word first
inline constexpr uint32_t text = 0x08;        // word: the field's main characters
inline constexpr uint32_t lead = 0x0C;        // s32: leading characters of the work buffer
inline constexpr uint32_t lead_zeros = 0x10;  // s32: zeros after them
inline constexpr uint32_t body = 0x14;        // s32: characters from text
inline constexpr uint32_t body_zeros = 0x18;  // s32: zeros after them
inline constexpr uint32_t tail = 0x1C;        // s32: characters from text + body
inline constexpr uint32_t tail_zeros = 0x20;  // s32: zeros after them
inline constexpr uint32_t precision = 0x24;   // s32: -1 when the format gives none
inline constexpr uint32_t width = 0x28;       // s32: the minimum width
inline constexpr uint32_t count = 0x2C;       // s32: characters emitted so far by the call
inline constexpr uint32_t flags = 0x30;       // u32: the flag bits of the conversion
inline constexpr uint32_t qualifier = 0x34;   // u8: 0, or 'h', 'l' or 'L'
}  // namespace printf_field

// OSSched (0x284 bytes, at mem::boot_scheduler).
namespace os_sched {
inline constexpr uint32_t size = 0x284;
inline constexpr uint32_t retrace_msg = 0x000;    // OSScMsg: type 1
inline constexpr uint32_t prenmi_msg = 0x020;     // OSScMsg: type 4
inline constexpr uint32_t interrupt_q = 0x040;    // OSMesgQueue: the platform's events
inline constexpr uint32_t interrupt_buf = 0x058;  // 8 messages
inline constexpr uint32_t command_q = 0x078;      // OSMesgQueue: clients send sc_task addresses here
inline constexpr uint32_t command_buf = 0x090;    // 8 messages
inline constexpr uint32_t thread = 0x0B0;         // OSThread: the scheduler thread
inline constexpr uint32_t clients = 0x260;        // word: head of the OSScClient list
inline constexpr uint32_t audio_head = 0x264;     // word: sc_task
inline constexpr uint32_t gfx_head = 0x268;       // word: sc_task
inline constexpr uint32_t audio_tail = 0x26C;     // word: sc_task
inline constexpr uint32_t gfx_tail = 0x270;       // word: sc_task
inline constexpr uint32_t cur_rsp = 0x274;        // word: the sc_task on the RSP, 0 free
inline constexpr uint32_t cur_rdp = 0x278;        // word: the sc_task on the RDP, 0 free
inline constexpr uint32_t retrace_count = 0x27C;  // s32
inline constexpr uint32_t audio_pending = 0x280;  // s32: an audio task waits in the audio list
}  // namespace os_sched

// OSScClient (8 bytes, owned by the client): a link of the scheduler's client list.
namespace sc_client {
inline constexpr uint32_t size = 8;
inline constexpr uint32_t next = 0x0;   // word: the next client, 0 at the end
inline constexpr uint32_t queue = 0x4;  // word: the client's OSMesgQueue
}  // namespace sc_client

// OSScTask (104 bytes, owned by the client that submits it).
namespace sc_task {
inline constexpr uint32_t size = 104;
inline constexpr uint32_t next = 0x00;         // word: the next sc_task in the scheduler's list
inline constexpr uint32_t state = 0x04;        // u32: 0x01 needs the RDP, 0x02 the RSP, 0x10 and 0x20 yield
inline constexpr uint32_t flags = 0x08;        // u32: bits 0-2 the kind, 0x10 may run past audio, 0x20 last, 0x40 swap
inline constexpr uint32_t framebuffer = 0x0C;  // word: shown when the task is done
inline constexpr uint32_t task = 0x10;         // os_task (64 bytes)
inline constexpr uint32_t queue = 0x50;        // word: the OSMesgQueue of the completion message
inline constexpr uint32_t message = 0x54;      // u32: the completion message
inline constexpr uint32_t start = 0x58;        // u64: stamped when the task is started
inline constexpr uint32_t total = 0x60;        // u64: accumulated run time
}  // namespace sc_task

// OSTask (64 bytes, inside an sc_task): the signal-processor task handed to the platform.
namespace os_task {
inline constexpr uint32_t type = 0x00;             // u32: 1 graphics, 2 audio
inline constexpr uint32_t flags = 0x04;            // u32
inline constexpr uint32_t ucode_boot = 0x08;       // word
inline constexpr uint32_t ucode_boot_size = 0x0C;  // u32
inline constexpr uint32_t ucode = 0x10;            // word
inline constexpr uint32_t ucode_size = 0x14;       // u32
inline constexpr uint32_t ucode_data = 0x18;       // word
inline constexpr uint32_t ucode_data_size = 0x1C;  // u32
inline constexpr uint32_t dram_stack = 0x20;       // word
inline constexpr uint32_t dram_stack_size = 0x24;  // u32
inline constexpr uint32_t output_buff = 0x28;      // word
inline constexpr uint32_t output_buff_size = 0x2C; // word: for graphics the end of the output buffer
inline constexpr uint32_t data_ptr = 0x30;         // word: the command list
inline constexpr uint32_t data_size = 0x34;        // u32: its bytes
inline constexpr uint32_t yield_data_ptr = 0x38;   // word
inline constexpr uint32_t yield_data_size = 0x3C;  // u32
}  // namespace os_task

// The completion message of a graphics task (8 bytes, one per frame at mem::gfx_messages): the
// sc_task's message points at it.
namespace gfx_message {
inline constexpr uint32_t size = 8;
inline constexpr uint32_t type = 0x0;  // u16: 2
inline constexpr uint32_t task = 0x4;  // word: the sc_task
}  // namespace gfx_message

// OSViMode (80 bytes): a video mode record given to osViSetMode.
namespace os_vi_mode {
inline constexpr uint32_t size = 80;
inline constexpr uint32_t type = 0x00;     // u8
inline constexpr uint32_t ctrl = 0x04;     // u32: the common registers from here
inline constexpr uint32_t width = 0x08;    // u32: pixels in a line of the frame buffer
inline constexpr uint32_t x_scale = 0x20;  // u32: horizontal scale
inline constexpr uint32_t origin = 0x28;   // u32: the first field's origin
inline constexpr uint32_t y_scale = 0x2C;  // u32: the first field's vertical scale
}  // namespace os_vi_mode

// Vp (16 bytes): a viewport, scale then translation, each s16 x, y, z and a 0.
namespace gfx_vp {
inline constexpr uint32_t size = 16;
inline constexpr uint32_t scale = 0x0, trans = 0x8;    // s16[4]
inline constexpr uint32_t x = 0x0, y = 0x2, z = 0x4, w = 0x6;  // in each
}  // namespace gfx_vp

// OSThread: the fields of a console thread record the fault screen reads.
namespace os_thread {
inline constexpr uint32_t id = 0x14;       // s32: the thread id
inline constexpr uint32_t ra_low = 0x104;  // u32: the low word of the saved return address
inline constexpr uint32_t pc = 0x11C;      // u32: the saved program counter
inline constexpr uint32_t cause = 0x120;   // u32: the saved cause register
}  // namespace os_thread

// An entry of the fault screen's cause table (12 bytes, game data at mem::status_table); a mask
// of 0 ends the table.
namespace fault_cause_entry {
inline constexpr uint32_t size = 12;
inline constexpr uint32_t mask = 0x0;   // u32: ANDed with the cause
inline constexpr uint32_t value = 0x4;  // u32: what the masked cause must equal
inline constexpr uint32_t text = 0x8;   // word: the cause's text
}  // namespace fault_cause_entry

// OSPfs (104 bytes): a Controller Pak handle.
namespace pfs_handle {
inline constexpr uint32_t size = 104;
inline constexpr uint32_t status = 0x00;        // s32: status bits below
inline constexpr uint32_t queue = 0x04;         // word: the serial message queue given at start-up
inline constexpr uint32_t channel = 0x08;       // s32: the controller, 0 to 3
inline constexpr uint32_t id = 0x0C;            // 32 bytes: a copy of the pfs_id block
inline constexpr uint32_t label = 0x2C;         // 32 bytes: a copy of the label block
inline constexpr uint32_t version = 0x4C;       // s32: from the identity block
inline constexpr uint32_t dir_size = 0x50;      // s32: directory entries, 16
inline constexpr uint32_t inode_table = 0x54;   // s32: block of bank 0's inode page
inline constexpr uint32_t minode_table = 0x58;  // s32: block of the first mirror page
inline constexpr uint32_t dir_table = 0x5C;     // s32: block of the directory
inline constexpr uint32_t first_page = 0x60;    // s32: first data page of bank 0, 2B + 3
inline constexpr uint32_t banks = 0x64;         // u8: B
inline constexpr uint32_t active_bank = 0x65;   // u8: the bank last selected
inline constexpr uint32_t initialized = 0x1, id_broken = 0x4, motor_initialized = 0x8, gbpak_initialized = 0x10;
}  // namespace pfs_handle

// __OSDir (32 bytes): one directory entry; 32 zero bytes when deleted.
namespace pfs_dir {
inline constexpr uint32_t size = 32;
inline constexpr uint32_t game = 0x00;      // u32: the game code, 0 in an empty entry
inline constexpr uint32_t company = 0x04;   // u16: 0 in an empty entry
inline constexpr uint32_t start = 0x06;     // u16: the first page as a link (bank x 256 + page)
inline constexpr uint32_t status = 0x08;    // u8: status_written once data was written
inline constexpr uint32_t reserved = 0x09;  // u8
inline constexpr uint32_t sum = 0x0A;       // u16: 0
inline constexpr uint32_t ext = 0x0C;       // 4 bytes: the extension in Pak character codes
inline constexpr uint32_t name = 0x10;      // 16 bytes: the file name in Pak character codes
inline constexpr uint32_t status_written = 0x02;
}  // namespace pfs_dir

// OSPfsState (32 bytes): a file's description.
namespace pfs_state {
inline constexpr uint32_t size = 32;
inline constexpr uint32_t file_size = 0x00;  // u32: bytes, pages x 256
inline constexpr uint32_t game = 0x04;       // u32
inline constexpr uint32_t company = 0x08;    // u16
inline constexpr uint32_t ext = 0x0A;        // 4 bytes
inline constexpr uint32_t name = 0x0E;       // 16 bytes
}  // namespace pfs_state

// __OSPackId (32 bytes): the card's identity block.
namespace pfs_id {
inline constexpr uint32_t size = 32;
inline constexpr uint32_t repaired = 0x00;      // u32: 0xFFFFFFFF when rebuilt by the library
inline constexpr uint32_t random = 0x04;        // u32: the console counter when rebuilt
inline constexpr uint32_t serial = 0x08;        // 16 bytes, kept when rebuilt
inline constexpr uint32_t device = 0x18;        // u16: bit 0 at least one usable bank
inline constexpr uint32_t banks = 0x1A;         // u8
inline constexpr uint32_t version = 0x1B;       // u8
inline constexpr uint32_t sum = 0x1C;           // u16: of the 14 halfwords before it
inline constexpr uint32_t inverted_sum = 0x1E;  // u16: of their complements
}  // namespace pfs_id

// The inode page (256 bytes, 128 u16 entries, one per page of a bank): entry 0 holds the
// checksum of the page's entries in its low byte.
namespace pfs_inode_page {
inline constexpr uint32_t size = 256;
inline constexpr uint32_t checksum = 0x01;  // u8
}  // namespace pfs_inode_page

// LookAt (32 bytes): the two direction lights guLookAtReflect fills, x then y.
namespace gfx_look_at {
inline constexpr uint32_t size = 32;
inline constexpr uint32_t x = 0x00;  // gfx_light
inline constexpr uint32_t y = 0x10;  // gfx_light
}  // namespace gfx_look_at

// Light (16 bytes): a directional light of the graphics library.
namespace gfx_light {
inline constexpr uint32_t size = 16;
inline constexpr uint32_t col = 0x00;   // u8[3]: the colour
inline constexpr uint32_t pad1 = 0x03;  // u8
inline constexpr uint32_t colc = 0x04;  // u8[3]: a copy of the colour
inline constexpr uint32_t pad2 = 0x07;  // u8
inline constexpr uint32_t dir = 0x08;   // s8[3]: the direction, x y z
inline constexpr uint32_t pad3 = 0x0B;  // u8
}  // namespace gfx_light

// ldiv_t (8 bytes) and lldiv_t (16 bytes): what ldiv and lldiv write.
namespace ldiv_result {
inline constexpr uint32_t quot = 0x0;  // s32
inline constexpr uint32_t rem = 0x4;   // s32
}  // namespace ldiv_result
namespace lldiv_result {
inline constexpr uint32_t quot = 0x0;  // s64
inline constexpr uint32_t rem = 0x8;   // s64
}  // namespace lldiv_result

// The audio synthesis library's records. The synthesiser (one, whose address is in
// mem::synth_word) with its configuration and heap, the players its clients own, the stages
// of its chain (each begins with an al_filter head), the virtual and physical voices with
// their event records, and the client data a voice plays: wave tables, loops, codebooks and
// the effect presets.

// ALHeap (16 bytes): the audio heap; allocations only move current forward.
namespace al_heap_record {
inline constexpr uint32_t size = 16;
inline constexpr uint32_t base = 0x00;     // word: a multiple of 16
inline constexpr uint32_t current = 0x04;  // word: where the next allocation starts
inline constexpr uint32_t length = 0x08;   // u32: bytes from base
inline constexpr uint32_t count = 0x0C;    // u32: set to 0, not read
}  // namespace al_heap_record

// ALSynConfig: what alSynNew builds.
namespace al_syn_config {
inline constexpr uint32_t max_vvoices = 0x00;  // s32: not read (the game stores 0)
inline constexpr uint32_t max_pvoices = 0x04;  // s32: physical voices
inline constexpr uint32_t max_updates = 0x08;  // s32: event records in the pool
inline constexpr uint32_t dma_proc = 0x10;     // word: the DMA procedure, a game function
inline constexpr uint32_t heap = 0x14;         // word: the al_heap_record
inline constexpr uint32_t output_rate = 0x18;  // s32: Hz
inline constexpr uint32_t fx_type = 0x1C;      // u8: 0 none, 1 to 5 built-in presets, 6 custom
inline constexpr uint32_t fx_params = 0x20;    // word: the custom al_fx_preset (fx_type 6)
}  // namespace al_syn_config

// ALSynth (at the start of the globals record given to alInit).
namespace al_synth {
inline constexpr uint32_t head = 0x00;             // word: the first al_player
inline constexpr uint32_t free_list = 0x04;        // al_link: head of the free physical voices
inline constexpr uint32_t allocated_list = 0x0C;   // al_link: head of the allocated ones
inline constexpr uint32_t released_list = 0x14;    // al_link: head of the released ones
inline constexpr uint32_t param_samples = 0x1C;    // s32: the sample time events are stamped with
inline constexpr uint32_t cur_samples = 0x20;      // s32: samples rendered since set-up
inline constexpr uint32_t dma_new = 0x24;          // word: the DMA procedure
inline constexpr uint32_t heap = 0x28;             // word: the al_heap_record
inline constexpr uint32_t param_list = 0x2C;       // word: the first free al_param
inline constexpr uint32_t main_bus = 0x30;         // word: al_bus (main_size bytes)
inline constexpr uint32_t aux_bus = 0x34;          // word: al_bus (aux_size bytes)
inline constexpr uint32_t output_filter = 0x38;    // word: al_save
inline constexpr uint32_t num_pvoices = 0x3C;      // s32
inline constexpr uint32_t max_aux_busses = 0x40;   // s32: always 1
inline constexpr uint32_t output_rate = 0x44;      // s32: Hz
inline constexpr uint32_t max_out_samples = 0x48;  // s32: always 160, the largest chunk
}  // namespace al_synth

// A list link (8 bytes): the physical voice lists.
namespace al_link {
inline constexpr uint32_t size = 8;
inline constexpr uint32_t next = 0x0;  // word
inline constexpr uint32_t prev = 0x4;  // word
}  // namespace al_link

// ALPlayer (at least 20 bytes, owned by the client): a client the synthesiser calls back
// while it builds a frame. The game has two: the audio manager's voice player and the sound
// sequencer's.
namespace al_player {
inline constexpr uint32_t size = 20;
inline constexpr uint32_t next = 0x00;          // word: the next player, 0 at the end
inline constexpr uint32_t client_data = 0x04;   // word: not touched by the library
inline constexpr uint32_t handler = 0x08;       // word: game function (player) -> microseconds to its next call
inline constexpr uint32_t call_time = 0x0C;     // word: not touched by the library
inline constexpr uint32_t samples_left = 0x10;  // s32: the sample time the handler is next due
}  // namespace al_player

// ALFilter (20 bytes): the head every chain stage begins with.
namespace al_filter {
inline constexpr uint32_t size = 20;
inline constexpr uint32_t source = 0x00;     // word: the stage this one pulls from
inline constexpr uint32_t handler = 0x04;    // word: the pull function
inline constexpr uint32_t set_param = 0x08;  // word: the parameter function
inline constexpr uint32_t inp = 0x0C;        // s16: not used
inline constexpr uint32_t outp = 0x0E;       // s16: not used
inline constexpr uint32_t kind = 0x10;       // s32: the stage kind
}  // namespace al_filter

// ALMainBus (32 bytes) and ALAuxBus (76 bytes): an al_filter head, then the sources.
namespace al_bus {
inline constexpr uint32_t main_size = 32, aux_size = 76;
inline constexpr uint32_t source_count = 0x14;  // s32
inline constexpr uint32_t max_sources = 0x18;   // s32
inline constexpr uint32_t sources = 0x1C;       // word: array of stage addresses
inline constexpr uint32_t fx = 0x20;            // the auxiliary bus's al_fx (44 bytes)
}  // namespace al_bus

// ALSave (28 bytes): the output stage, an al_filter head and its output address.
namespace al_save {
inline constexpr uint32_t size = 28;
inline constexpr uint32_t output = 0x14;  // word: where the next chunk is saved
inline constexpr uint32_t first = 0x18;   // s32: 1 at set-up, not read
}  // namespace al_save

// ALVoice (at least 28 bytes, owned by the client; the voice_slot's voice).
namespace al_voice {
inline constexpr uint32_t pvoice = 0x08;    // word: the bound al_pvoice, 0 none
inline constexpr uint32_t node = 0x0C;      // word: cleared when bound
inline constexpr uint32_t state = 0x14;     // s16: cleared when bound
inline constexpr uint32_t priority = 0x16;  // s16: higher keeps its physical voice
inline constexpr uint32_t fx_bus = 0x18;    // s16: copied from the configuration, not read
inline constexpr uint32_t unity = 0x1A;     // s16: copied into start events
}  // namespace al_voice

// ALVoiceConfig: given to alSynAllocVoice.
namespace al_voice_config {
inline constexpr uint32_t size = 8;
inline constexpr uint32_t priority = 0x00;  // s16
inline constexpr uint32_t fx_bus = 0x02;    // u16
inline constexpr uint32_t unity = 0x04;     // u8
}  // namespace al_voice_config

// PVoice (220 bytes, maxPVoices in an array from the audio heap): a chain of three stages.
namespace al_pvoice {
inline constexpr uint32_t size = 220;
inline constexpr uint32_t link = 0x00;       // al_link: on one of the synthesiser's voice lists
inline constexpr uint32_t vvoice = 0x08;     // word: the bound al_voice, 0 none
inline constexpr uint32_t channel = 0x0C;    // word: the control stage (the envelope mixer)
inline constexpr uint32_t decoder = 0x10;    // al_load_filter
inline constexpr uint32_t resampler = 0x58;  // al_resampler
inline constexpr uint32_t envmixer = 0x8C;   // al_env_mixer
inline constexpr uint32_t offset = 0xD8;     // s32: samples added to every event's time, 512 after a steal
}  // namespace al_pvoice

// ALParam (28 bytes, maxUpdates in the synthesiser's pool): a timed event of a voice.
namespace al_param {
inline constexpr uint32_t size = 28;
inline constexpr uint32_t next = 0x00;     // word: the next event in the queue, 0 last
inline constexpr uint32_t delta = 0x04;    // s32: the sample time it applies at
inline constexpr uint32_t type = 0x08;     // s16: the type_* values
inline constexpr uint32_t unity = 0x0A;    // s16: start events
inline constexpr uint32_t data = 0x0C;     // 32 bits: integer, f32 or address by type
inline constexpr uint32_t more_data = 0x10;  // 32 bits: by type
inline constexpr uint32_t ramp = 0x14;     // s32: ramp samples (start with parameters)
inline constexpr uint32_t wave = 0x18;     // word: the al_wave_table (start with parameters)
// The start-with-parameters event's fields over data and more_data.
inline constexpr uint32_t pitch = 0x0C;   // f32
inline constexpr uint32_t volume = 0x10;  // s16
inline constexpr uint32_t pan = 0x12;     // u8: 0 to 127
inline constexpr uint32_t fx_mix = 0x13;  // u8: 0 to 127
inline constexpr int16_t type_free_voice = 0, type_pitch = 7, type_volume = 11, type_pan = 12, type_start_params = 13,
                         type_start = 14, type_stop = 15, type_fx_mix = 16;
}  // namespace al_param

// ALLoadFilter (72 bytes, the al_pvoice's decoder): the sample loader.
namespace al_load_filter {
inline constexpr uint32_t size = 72;
inline constexpr uint32_t state = 0x14;       // word: 32-byte decoder state
inline constexpr uint32_t loop_state = 0x18;  // word: 32-byte decoder state at the loop start
inline constexpr uint32_t loop_start = 0x1C;  // s32: sample index
inline constexpr uint32_t loop_end = 0x20;    // s32: sample index
inline constexpr uint32_t loop_count = 0x24;  // s32: -1 forever, 0 plays through
inline constexpr uint32_t loop_count_low = 0x27;  // u8: loop_count's low byte
inline constexpr uint32_t table = 0x28;       // word: the al_wave_table, 0 none
inline constexpr uint32_t book_size = 0x2C;   // s32: codebook bytes
inline constexpr uint32_t dma = 0x30;         // word: the DMA callback, a game function
inline constexpr uint32_t dma_state = 0x34;   // word: given to the callback for compressed loads
inline constexpr uint32_t sample = 0x38;      // s32: the next sample to produce
inline constexpr uint32_t lastsam = 0x3C;     // s32: samples of the current 16-sample frame produced
inline constexpr uint32_t first = 0x40;       // s32: 1 until the first decode after a reset
inline constexpr uint32_t memin = 0x44;       // word: the next byte of sample data to load
}  // namespace al_load_filter

// ALWaveTable (20 bytes, client data).
namespace al_wave_table {
inline constexpr uint32_t size = 20;
inline constexpr uint32_t base = 0x00;  // word: the sample data
inline constexpr uint32_t len = 0x04;   // s32: bytes
inline constexpr uint32_t type = 0x08;  // u8: 0 compressed, 1 16-bit, 2 8-bit samples
inline constexpr uint32_t loop = 0x0C;  // word: the al_adpcm_loop, 0 none
inline constexpr uint32_t book = 0x10;  // word: the al_adpcm_book (compressed data)
}  // namespace al_wave_table

// ALADPCMloop (12 bytes, then for compressed data the 32-byte decoder state at the loop start).
namespace al_adpcm_loop {
inline constexpr uint32_t size = 12;     // without the state
inline constexpr uint32_t start = 0x00;  // s32
inline constexpr uint32_t end = 0x04;    // s32
inline constexpr uint32_t count = 0x08;  // s32: repetitions, -1 forever
inline constexpr uint32_t state = 0x0C;  // 32 bytes
}  // namespace al_adpcm_loop

// ALADPCMBook: order x predictors x 16 bytes of coefficients.
namespace al_adpcm_book {
inline constexpr uint32_t order = 0x00;        // s32
inline constexpr uint32_t npredictors = 0x04;  // s32
inline constexpr uint32_t book = 0x08;         // the coefficients
}  // namespace al_adpcm_book

// ALResampler (52 bytes, the al_pvoice's resampler; also an effect section's modulation).
namespace al_resampler {
inline constexpr uint32_t size = 52;
inline constexpr uint32_t state = 0x14;   // word: 32-byte resample state
inline constexpr uint32_t ratio = 0x18;   // f32: the pitch ratio
inline constexpr uint32_t upitch = 0x1C;  // s32: non-zero copies samples unchanged
inline constexpr uint32_t delta = 0x20;   // f32: the fractional input position carried over
inline constexpr uint32_t first = 0x24;   // s32: 1 until the first resample after a reset
inline constexpr uint32_t unused1 = 0x28, unused2 = 0x2C;  // s32: 0 at set-up
inline constexpr uint32_t motion = 0x30;  // s32: 1 after a start, 0 after a reset
}  // namespace al_resampler

// ALEnvMixer (76 bytes, the al_pvoice's envmixer): the voice's control stage.
namespace al_env_mixer {
inline constexpr uint32_t size = 76;
inline constexpr uint32_t state = 0x14;      // word: 80-byte mix state
inline constexpr uint32_t pan = 0x18;        // s16: 0 to 127
inline constexpr uint32_t volume = 0x1A;     // s16: already squared
inline constexpr uint32_t cvol_l = 0x1C;     // s16
inline constexpr uint32_t cvol_r = 0x1E;     // s16
inline constexpr uint32_t dryamt = 0x20;     // s16
inline constexpr uint32_t wetamt = 0x22;     // s16
inline constexpr uint32_t lratl = 0x24;      // u16: left ramp factor, fraction
inline constexpr uint32_t lratm = 0x26;      // s16: integer part
inline constexpr uint32_t ltgt = 0x28;       // s16: left target
inline constexpr uint32_t rratl = 0x2A;      // u16
inline constexpr uint32_t rratm = 0x2C;      // s16
inline constexpr uint32_t rtgt = 0x2E;       // s16
inline constexpr uint32_t delta = 0x30;      // s32: samples since the ramp began
inline constexpr uint32_t seg_end = 0x34;    // s32: the ramp's length
inline constexpr uint32_t first = 0x38;      // s32: 1 when targets and rates must be sent again
inline constexpr uint32_t ctrl_list = 0x3C;  // word: the first queued al_param
inline constexpr uint32_t ctrl_tail = 0x40;  // word: the last
inline constexpr uint32_t unused = 0x44;     // u32: 0 at set-up
inline constexpr uint32_t motion = 0x48;     // s32: 1 playing
}  // namespace al_env_mixer

// ALFx (44 bytes, the auxiliary bus's fx): the effect unit.
namespace al_fx {
inline constexpr uint32_t size = 44;
inline constexpr uint32_t base = 0x14;       // word: the delay memory, length 16-bit samples
inline constexpr uint32_t input = 0x18;      // word: where the next chunk's input goes
inline constexpr uint32_t length = 0x1C;     // s32: samples
inline constexpr uint32_t delay = 0x20;      // word: the al_delay sections
inline constexpr uint32_t section_count = 0x24;  // u8
inline constexpr uint32_t param_hdl = 0x28;  // word: alFxParamHdl
}  // namespace al_fx

// ALDelay (40 bytes): one delay-line section.
namespace al_delay {
inline constexpr uint32_t size = 40;
inline constexpr uint32_t input = 0x00;    // s32: input tap, samples behind the write position
inline constexpr uint32_t output = 0x04;   // s32: output tap
inline constexpr uint32_t ffcoef = 0x08;   // s16
inline constexpr uint32_t fbcoef = 0x0A;   // s16
inline constexpr uint32_t gain = 0x0C;     // s16
inline constexpr uint32_t rsinc = 0x10;    // f32: modulation phase step
inline constexpr uint32_t rsval = 0x14;    // f32: modulation phase
inline constexpr uint32_t rsdelta = 0x18;  // s32: drift of the modulated tap
inline constexpr uint32_t rsgain = 0x1C;   // f32: modulation depth
inline constexpr uint32_t lp = 0x20;       // word: al_low_pass, 0 none
inline constexpr uint32_t rs = 0x24;       // word: al_resampler of the modulated tap, 0 none
}  // namespace al_delay

// ALLowPass (48 bytes).
namespace al_low_pass {
inline constexpr uint32_t size = 48;
inline constexpr uint32_t fc = 0x00;     // s16: the cut-off value
inline constexpr uint32_t fgain = 0x02;  // s16
inline constexpr uint32_t coef = 0x08;   // s16[16]
inline constexpr uint32_t state = 0x28;  // word: 8-byte filter state
inline constexpr uint32_t first = 0x2C;  // s32
}  // namespace al_low_pass

// An effect preset table (game data, 32-bit words): the count and length, then one
// section_size row per section.
namespace al_fx_preset {
inline constexpr uint32_t section_count = 0x00;  // low 8 bits
inline constexpr uint32_t length = 0x04;         // delay memory samples
inline constexpr uint32_t sections = 0x08;
inline constexpr uint32_t section_size = 32;
inline constexpr uint32_t input = 0x00, output = 0x04, fbcoef = 0x08, ffcoef = 0x0C, gain = 0x10, chorus_rate = 0x14,
                          chorus_depth = 0x18, cutoff = 0x1C;  // a section row's words
}  // namespace al_fx_preset

}  // namespace game::mem
