/*
 * Gathers the shell's functions into the one record the runtime is started with. The runtime then
 * calls back through it for audio, input, the window, the renderer and error messages, so the
 * record itself holds almost no logic. Small adapters stand where a shell function's signature
 * differs from the slot's.
 */
#include "runtime_callbacks.h"

#include <cstdio>
#include <cstdlib>

#include "audio_output.h"
#include "input/controllers.h"
#include "prism_context.h"
#include "recomp/errors.h"
#include "window.h"

namespace morva {

// Only task type 2 has microcode here. Any other type is reported with its addresses and ends the
// process with a failure code, as there is nothing to run it with.
recomp::RspUcodeFunc* rsp_microcode(const consoleos::renderer::OSTask* task) {
    if (task->type == 2) return audio_microcode();
    std::fprintf(stderr, "Unknown RSP task type %u: ucode 0x%08X, ucode_data 0x%08X, data_ptr 0x%08X\n", task->type,
                 task->ucode, task->ucode_data, task->data_ptr);
    recomp::end_process(EXIT_FAILURE);
}

recomp::ControllerDeviceInfo controller_device_info(int port) {
    if (port == 0) return {1, 1};  // one standard controller with a Controller Pak
    return {0, 0};
}

namespace {
void show_error(const char* text) { show_error_box(text); }
// Adapter for a slot that expects a pointer back; no state is passed this way, so it is null, and
// update_gfx ignores its argument.
void* init_sdl_value() {
    init_sdl();
    return nullptr;
}
}  // namespace

recomp::RuntimeConfig make_runtime_config() {
    recomp::RuntimeConfig c;
    c.argc = 0;
    c.argv = nullptr;
    c.version = {0, 1, 0, "-dev"};
    c.window_handle = {nullptr, 0xFFFFFFFFu};
    c.rsp.get_rsp_microcode = rsp_microcode;
    c.renderer.create_render_context = make_prism_context;
    c.renderer.get_graphics_api_name = nullptr;
    c.audio.queue_samples = audio::queue_samples;
    c.audio.get_frames_remaining = audio::frames_remaining;
    c.audio.set_frequency = audio::set_frequency;
    c.input.poll_input = input::poll_input;
    c.input.get_input = input::get_input;
    c.input.set_rumble = input::set_rumble;
    c.input.get_connected_device_info = controller_device_info;
    c.window.create_gfx = init_sdl_value;
    c.window.create_window = create_window;
    c.window.update_gfx = [](void*) { pump_events(); };
    c.events = {};
    c.error.message_box = show_error;
    c.threads = {};
    // One entry per slot of retry_when_full, matched by index; only index 4 is false. The loop
    // bound and this list must change together.
    const bool retry[7] = {true, true, true, true, false, true, true};
    for (int i = 0; i < 7; i++) c.retry_when_full[i] = retry[i];
    return c;
}

}  // namespace morva
