/*
 * Sets up the renderer application from the settings and the runtime's graphics configuration,
 * then passes the runtime's calls on to it. A frame enters through send_dl, which runs the frame
 * work; that calls back through the RendererPort methods, with process_task handing over the
 * display list. Captures from other threads reach the application through one pointer guarded by a
 * mutex, published late in construction and withdrawn before destruction. A failed set-up leaves
 * the context without an application, and the runtime's calls then do nothing or return neutral
 * values.
 */
#include "prism_context.h"

#include <SDL.h>

#include <atomic>
#include <cstdio>
#include <mutex>

#include "queues/present_queue.h"
#include "application/prism_application.h"
#include "queues/queue_shared_state.h"
#include "consoleos/graphics_config.h"
#include "consoleos/vi.h"
#include "gbi/interpreter.h"
#include "gbi/renderer_state.h"
#include "inspector/imgui_inspector.h"
#include "texture_cache/texture_cache.h"
#include "platform/env.h"
#include "session_log.h"
#include "settings.h"

namespace morva {

namespace {

using User = Prism::UserConfiguration;

// The renderer's own copies of what the console's signal processor would hold; nothing reads
// them but the renderer.
struct HostBlocks {
    uint8_t header[64] = {};
    uint8_t dmem[4096] = {};
    uint8_t imem[4096] = {};
    // Index 0 serves as the interrupt register, 1 to 8 as the DPC registers in the order the
    // constructor lists them.
    uint32_t registers[9] = {};
};
HostBlocks g_blocks;

// The application other threads reach (captures); the mutex keeps it alive while they use it.
std::mutex g_current_mutex;
// Not owned: it points into the context that published itself last, and is null before that and
// after that context is destroyed.
Prism::Application* g_current = nullptr;

// Worked out from the created device, so it stays 0 until a set-up has succeeded.
int32_t g_highest_msaa = 0;

// The function-local static is built on first use, so a loader can be installed even during static
// initialisation.
PackLoader& pack_loader() {
    static PackLoader loader;
    return loader;
}

// Not owned. Each context loads the pointer once while it is constructed, so a later change does
// not touch existing contexts.
std::atomic<const Prism::GBIDatabase*> g_microcodes{nullptr};

void no_interrupts() {}

}  // namespace

// Passing an empty function restores the default, because load_packs tests the loader before
// calling it.
void set_pack_loader(PackLoader loader) { pack_loader() = std::move(loader); }

void set_microcode_database(const Prism::GBIDatabase* database) { g_microcodes.store(database); }

// The order matters: the core's pointers come first, then the configuration that set-up reads,
// then set-up itself, and after it whatever needs the device, texture cache or swap chain.
PrismContext::PrismContext(uint8_t* rdram, consoleos::renderer::WindowHandle window, int32_t presentation_mode,
                           bool developer_mode) {
    Prism::ApplicationCore core;
    core.window = static_cast<SDL_Window*>(window.window);
    core.header = g_blocks.header;
    core.rdram = rdram;
    core.dmem = g_blocks.dmem;
    core.imem = g_blocks.imem;
    core.miInterruptRegister = &g_blocks.registers[0];
    // These are the addresses of the core's own pointer members, so the loop can aim each one at
    // its register: DPC_START gets registers[1] and DPC_TMEM gets registers[8].
    uint32_t** dpc[8] = {&core.DPC_START, &core.DPC_END,   &core.DPC_CURRENT,  &core.DPC_STATUS,
                         &core.DPC_CLOCK, &core.DPC_BUFBUSY, &core.DPC_PIPEBUSY, &core.DPC_TMEM};
    for (int i = 0; i < 8; i++) *dpc[i] = &g_blocks.registers[i + 1];
    // The video registers are not private copies like the blocks above: the core points straight
    // at the runtime's set, so it sees the values the runtime keeps there.
    consoleos::ViRegisters& vi = consoleos::last_screen_vi_registers();
    for (int i = 0; i < 14; i++) core.viRegisters[i] = &vi[size_t(i)];
    core.checkInterrupts = &no_interrupts;
    application_ = std::make_unique<Prism::Application>(core, Prism::ApplicationConfiguration{"prism", "", false, false});
    application_->microcodeDatabase = g_microcodes.load();
    // F1 in developer mode opens Dear ImGui's inspector over the game's picture.
    application_->inspectorFactory = &Prism::makeImGuiInspector;

    const consoleos::renderer::GraphicsConfig config = consoleos::renderer::get_graphics_config();
    // Written straight into the user configuration with no updateUserConfig, since set-up has not
    // run yet. The lines below adjust fields after this call, so that it cannot overwrite them.
    apply_renderer_settings(*application_, config);
    application_->userConfig.developerMode = developer_mode;
    application_->enhancementConfig.f3dex.forceBranch = true;
    application_->enhancementConfig.textureLOD.scale = true;
    application_->enhancementConfig.presentation.mode = Prism::EnhancementConfiguration::PresentationMode(presentation_mode);
    application_->userConfig.graphicsAPI = graphics_api_for_option(config.graphics_api_option);

    log_start_milestone("renderer setting up");
    const int32_t result = int32_t(application_->setup(window.thread_id));
    check_setup_result(result);
    setup_result_ = result;
    log_start_milestone("renderer ready");
    // Read before the reset below, while the application still exists. It can differ from the
    // requested option, which may have been Automatic.
    chosen_api_ = runtime_api_number(int32_t(application_->createdGraphicsAPI));
    // Dropping the application is what makes valid() return false. The result and the chosen API
    // are already stored, so the caller can still ask why set-up failed.
    if (result != 0) {
        application_.reset();
        return;
    }

    if (config.window_mode == 1) application_->setFullScreen(true);

    // The sample masks can only be asked for now, as the device comes from set-up. The colour
    // format depends on whether HDR was chosen, so that choice has to be settled too.
    const rhi::RenderDevice& device = *application_->device;
    const bool multisampling = device.getCapabilities().sampleLocations;
    const uint32_t color = device.getSampleCountsSupported(Prism::RenderTarget::colorBufferFormat(application_->choices.usesHDR));
    const uint32_t depth = device.getSampleCountsSupported(Prism::RenderTarget::depthBufferFormat());
    g_highest_msaa = highest_msaa_option(multisampling, color, depth);
    const int32_t requested = int32_t(config.msaa_option);
    // With 8x requested (option 3) and option 2 the highest, the line names 8x and 4x and option 2
    // is used. Set-up already ran with the larger request, so the multisampling has to be updated
    // again.
    if (requested > g_highest_msaa) {
        std::fprintf(stderr, "MSAA: %ux not supported here, using %ux\n", msaa_samples(requested), msaa_samples(g_highest_msaa));
        application_->userConfig.antialiasing = User::Antialiasing(g_highest_msaa);
        application_->updateMultisampling();
    }

    // Megabytes to bytes. The value is widened to 64 bits before the shift, so 4096 MB gives
    // 4294967296 instead of wrapping to 0.
    application_->textureCache->setReplacementImageLimit(uint64_t(settings::graphics().texture_image_limit_mb) << 20);
    const std::vector<std::filesystem::path> packs = build_texture_pack_list(true, true);
    // A pack that cannot be opened is left out (with a line naming it); the others are used.
    if (!packs.empty() && !load_packs(packs)) std::fprintf(stderr, "Texture packs: not every pack could be loaded (see above)\n");
    log_start_milestone("texture packs loaded");

    // The features' pictures for game textures reach the renderer through the shell's hook.
    application_->rendererState->dynamicReplacementCallback = [](uint64_t hash, uint32_t address, uint16_t width, uint16_t height,
                                                                  uint8_t fmt, uint8_t siz, Prism::DynamicReplacement& out) {
        // Returning false leaves the output untouched. On success the pixels are moved, not
        // copied, into the renderer's structure.
        DynamicReplacement picture;
        if (!dynamic_texture_replacement(hash, address, width, height, fmt, siz, picture)) return false;
        out.bytes = std::move(picture.pixels);
        out.width = picture.width;
        out.height = picture.height;
        return true;
    };

    // Vertical sync follows the setting from the start, not only after a change in the options.
    set_vsync(settings::graphics().vsync);

    {
        // Publishing comes after the failure return above, so a capture can never find an
        // application whose set-up failed.
        std::lock_guard lock(g_current_mutex);
        g_current = application_.get();
    }
    if (gap_fill_disabled(platform::env_switch("MORVA_GAP_FILL"))) application_->sharedQueueState->gapFillEnabled = false;
    // An unset variable and an empty one both leave dumping off.
    if (const auto dump = platform::env_switch("MORVA_DUMP_TEXTURES"); dump && !dump->empty()) {
        // The error code overload keeps a bad path from throwing out of the constructor; a folder
        // that already exists is no error.
        std::error_code error;
        std::filesystem::create_directories(*dump, error);
        if (error) {
            std::printf("Texture dump folder %s cannot be made (%s); not dumping\n", dump->c_str(), error.message().c_str());
        } else {
            application_->rendererState->textureDumpPath = *dump;
            std::printf("Dumping textures to %s\n", dump->c_str());
        }
        std::fflush(stdout);
    }
}

PrismContext::~PrismContext() {
    {
        // Withdrawn under the lock before the application is destroyed, so a capture being queued
        // finishes first and later ones find null. The comparison leaves the pointer alone when
        // another context has published itself since.
        std::lock_guard lock(g_current_mutex);
        if (g_current == application_.get()) g_current = nullptr;
    }
    application_.reset();
}

bool PrismContext::update_config(const consoleos::renderer::GraphicsConfig& old_config,
                                 const consoleos::renderer::GraphicsConfig& new_config) {
    // False means nothing changed. A real change returns true even without an application to apply
    // it to.
    if (old_config == new_config) return false;
    if (!application_) return true;
    if (old_config.window_mode != new_config.window_mode) application_->setFullScreen(new_config.window_mode == 1);
    apply_renderer_settings(*application_, new_config);
    // Only these four options ask for the render targets to be discarded; a change of window mode
    // alone passes false and keeps them.
    const bool discard = old_config.resolution_option != new_config.resolution_option ||
                         old_config.aspect_option != new_config.aspect_option ||
                         old_config.downsample_option != new_config.downsample_option ||
                         old_config.msaa_option != new_config.msaa_option;
    application_->updateUserConfig(discard);
    // Runs after updateUserConfig, once the new antialiasing value has been handed over.
    if (old_config.msaa_option != new_config.msaa_option) application_->updateMultisampling();
    return true;
}

void PrismContext::switch_presentation_mode() {
    if (!application_) return;
    application_->enhancementConfig.presentation.mode = Prism::EnhancementConfiguration::PresentationMode::PresentEarly;
    application_->updateEnhancementConfig();
}

void PrismContext::send_dl(const consoleos::renderer::OSTask* task) {
    if (!application_ || task == nullptr) return;
    // The frame work calls back into this object. Several of those methods use the application
    // without a null check and rely on the test above.
    frame_work_.run(*task);
}

double PrismContext::run_dummy_workload(uint32_t framebuffer_origin) {
    if (!application_) return 0.0;
    // The mask keeps the low 26 bits, turning a console address into an offset: 0x80200000 becomes
    // 0x200000.
    return application_->rendererState->renderDummyWorkload(framebuffer_origin & 0x3FFFFFFu);
}

void PrismContext::update_screen() {
    if (application_) application_->updateScreen();
}

void PrismContext::shutdown() {
    if (application_) application_->end();
}

uint32_t PrismContext::display_refresh_rate() {
    if (!application_ || !application_->sharedQueueState) return 0;
    // The rate is shared with the renderer's threads, so it is read under the configuration mutex.
    std::lock_guard lock(application_->sharedQueueState->configMutex);
    return application_->sharedQueueState->displayRefreshRate;
}

float PrismContext::resolution_scale() {
    if (!application_) return 1.0f;
    // The qualified name is needed: inside the class, the member of the same name hides the free
    // function.
    return morva::resolution_scale(application_->userConfig, window_height());
}

bool PrismContext::set_vsync(bool on) {
    if (!application_ || !application_->swapChain) return false;
    application_->swapChain->setVsync(on);
    return true;
}

void PrismContext::apply_settings(bool discard_targets) {
    apply_renderer_settings(*application_, consoleos::renderer::get_graphics_config());
    application_->updateUserConfig(discard_targets);
}

void PrismContext::store_horizon_row(int32_t row) {
    if (application_->sharedQueueState) application_->sharedQueueState->gapFillRow.exchange(row);
}

uint32_t PrismContext::window_height() {
    if (!application_ || !application_->sharedQueueState) return 0;
    std::lock_guard lock(application_->sharedQueueState->configMutex);
    return application_->sharedQueueState->swapChainHeight;
}

double PrismContext::mean_frame_ms() {
    if (!application_ || !application_->presentQueue) return 0.0;
    return application_->presentQueue->presentProfiler.average();
}

bool PrismContext::load_packs(const std::vector<std::filesystem::path>& packs) {
    // An installed loader takes precedence and gets the list even when there is no application.
    if (pack_loader()) return pack_loader()(application_.get(), packs);
    // Without a texture cache there is nothing to remove, so an empty list succeeds and any other
    // list fails.
    if (!application_ || !application_->textureCache) return packs.empty();
    // The shell's packs start at their archive's root.
    std::vector<Prism::ReplacementPack> list;
    list.reserve(packs.size());
    for (const std::filesystem::path& pack : packs) list.push_back({pack, std::string()});
    return application_->textureCache->loadReplacementPacks(list);
}

std::vector<std::pair<uint32_t, uint32_t>> PrismContext::framebuffer_ranges() {
    std::vector<std::pair<uint32_t, uint32_t>> ranges;
    for (const auto& [address, framebuffer] : application_->rendererState->framebufferManager.framebuffers) {
        ranges.emplace_back(framebuffer.addressStart, framebuffer.addressEnd);
    }
    return ranges;
}

void PrismContext::process_task(const consoleos::renderer::OSTask& task) {
    // The signal processor state is reset first, then the microcode is selected, because the
    // display list's commands are interpreted by it. The three addresses are masked to offsets as
    // in run_dummy_workload.
    application_->rendererState->rsp->reset();
    application_->interpreter->loadUCodeGBI(task.ucode & 0x3FFFFFFu, task.ucode_data & 0x3FFFFFFu, true);
    application_->processDisplayLists(application_->core.rdram, task.data_ptr & 0x3FFFFFFu, 0, true);
}

std::unique_ptr<consoleos::renderer::RendererContext> make_prism_context(
    uint8_t* rdram, consoleos::renderer::WindowHandle window, bool developer_mode) {
    return std::make_unique<PrismContext>(rdram, window, 2, developer_mode);
}

void capture_framebuffer_region(uint32_t address, float x, float y, float width, float height, CaptureCallback callback) {
    {
        // Held until the request is queued, so the application cannot be destroyed in between. The
        // capture mutex is always taken second here; taking the two in the opposite order
        // elsewhere could deadlock.
        std::lock_guard lock(g_current_mutex);
        if (g_current != nullptr && g_current->sharedQueueState) {
            Prism::FramebufferCaptureRequest request;
            request.address = address;
            request.rect[0] = x;
            request.rect[1] = y;
            request.rect[2] = width;
            request.rect[3] = height;
            request.callback = [callback](const uint8_t* pixels, uint32_t w, uint32_t h) {
                std::vector<uint8_t> bytes;
                // Copied because the callback takes its own vector. Four bytes a pixel make 320 by
                // 240 come to 307200 bytes; null pixels give an empty vector with the size still
                // passed on.
                if (pixels != nullptr) bytes.assign(pixels, pixels + size_t(w) * h * 4);
                callback(std::move(bytes), w, h);
            };
            std::lock_guard captureLock(g_current->sharedQueueState->captureMutex);
            g_current->sharedQueueState->captureRequests.push_back(std::move(request));
            return;
        }
    }
    // Called after the lock's scope has ended, so a callback that asks for another capture does
    // not block on the mutex.
    callback({}, 0, 0);
}

}  // namespace morva
