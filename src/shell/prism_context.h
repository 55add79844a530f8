#pragma once
// The renderer glue the graphics thread drives: it owns the renderer application, sets it up
// from the edition's settings and the runtime's graphics configuration, and hands it each
// frame's work. Which file holds what:
//   prism_context.h/.cpp     PrismContext (construction, the slots), the current application,
//                            framebuffer captures
//   renderer_settings.cpp    apply_renderer_settings, resolution_scale, the API and MSAA tables
//   renderer_frame.cpp       FrameWork: what send_dl does before the display list is walked
//   renderer_requests.h/.cpp requests from other threads, the pack list, the feature hooks
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "config/user_configuration.h"
#include "consoleos/renderer_context.h"
#include "renderer_requests.h"

namespace Prism {
class Application;
class GBIDatabase;
}

namespace morva {

// ---- settings into the renderer's user configuration

// Writes the renderer configuration from the graphics settings and `config`; the caller hands
// it on (Application::updateUserConfig) where needed.
void apply_renderer_settings(Prism::UserConfiguration& user, const consoleos::renderer::GraphicsConfig& config);
void apply_renderer_settings(Prism::Application& application, const consoleos::renderer::GraphicsConfig& config);
// The renderer's graphics API for the runtime's option (1, 2, 3: D3D12, Vulkan, Metal; else
// Automatic), and the runtime's number for the API the renderer chose (exits with status 1,
// after its line on standard error, for a value it does not know).
Prism::UserConfiguration::GraphicsAPI graphics_api_for_option(int32_t option);
int32_t runtime_api_number(int32_t api);
// Exits with status 1, after its line, for a set-up result above 4.
void check_setup_result(int32_t result);
// The scale the renderer draws at for a window `window_height` lines high.
float resolution_scale(const Prism::UserConfiguration& user, uint32_t window_height);
// The highest antialiasing option (0 none .. 3 8x) the device gives both multisampled formats
// (masks whose bits are the supported counts); 0 without multisampling support.
int32_t highest_msaa_option(bool multisampling, uint32_t color_counts, uint32_t depth_counts);
uint32_t msaa_samples(int32_t option);

// ---- the renderer as the frame work sees it

class RendererPort {
public:
    virtual ~RendererPort() = default;
    // False without a swap chain: nothing to switch.
    virtual bool set_vsync(bool on) = 0;
    // Applies the settings and the runtime's configuration, then publishes them.
    virtual void apply_settings(bool discard_targets) = 0;
    virtual void store_horizon_row(int32_t row) = 0;
    virtual uint32_t display_refresh_rate() = 0;
    virtual float resolution_scale() = 0;
    virtual uint32_t window_height() = 0;
    // The presenter's mean frame time in milliseconds.
    virtual double mean_frame_ms() = 0;
    // False when a pack failed to load; an empty list removes every pack.
    virtual bool load_packs(const std::vector<std::filesystem::path>& packs) = 0;
    // [start, end) of each framebuffer the renderer tracks.
    virtual std::vector<std::pair<uint32_t, uint32_t>> framebuffer_ranges() = 0;
    // The graphics task's display list, with the microcode selected first.
    virtual void process_task(const consoleos::renderer::OSTask& task) = 0;
};

// What send_dl does, in order: the requests of other threads (vertical sync, configuration,
// texture reload), the horizon row, the display and statistics lines, the 4:3 picture of
// full-screen menus, then the task's display list.
class FrameWork {
public:
    explicit FrameWork(RendererPort& port) : port_(port) {}
    void run(const consoleos::renderer::OSTask& task);

    // Frames in a row without a menu mark.
    int32_t frames_without_menu = 0;
    // Steady-clock nanoseconds; injectable for tests.
    std::function<uint64_t()> clock;

private:
    uint64_t now();
    RendererPort& port_;
    uint32_t last_logged_rate_ = 0xFFFFFFFFu;
    bool first_frame_seen_ = false;
    bool switches_read_ = false;
    bool fps_on_ = false;
    bool page_log_ = false;
    uint64_t last_sample_ = 0;
    uint64_t last_report_ = 0;
    uint32_t frames_ = 0;
    uint32_t largest_list_ = 0;
    std::string last_page_line_;
};

// Whether the 4:3 override for full-screen menus is on (the next settings apply it).
bool menus_4_3_override();
void set_menus_4_3_override(bool on);

// ---- the context

class PrismContext final : public consoleos::renderer::RendererContext, public RendererPort {
public:
    PrismContext(uint8_t* rdram, consoleos::renderer::WindowHandle window, int32_t presentation_mode, bool developer_mode);
    ~PrismContext() override;
    PrismContext(const PrismContext&) = delete;
    PrismContext& operator=(const PrismContext&) = delete;

    bool valid() override { return application_ != nullptr; }
    int32_t setup_result() override { return setup_result_; }
    int32_t chosen_api() override { return chosen_api_; }
    bool update_config(const consoleos::renderer::GraphicsConfig& old_config,
                       const consoleos::renderer::GraphicsConfig& new_config) override;
    void switch_presentation_mode() override;
    void send_dl(const consoleos::renderer::OSTask* task) override;
    double run_dummy_workload(uint32_t framebuffer_origin) override;
    void update_screen() override;
    void shutdown() override;
    uint32_t display_refresh_rate() override;
    float resolution_scale() override;

    Prism::Application* application() const { return application_.get(); }
    FrameWork& frame_work() { return frame_work_; }

private:
    bool set_vsync(bool on) override;
    void apply_settings(bool discard_targets) override;
    void store_horizon_row(int32_t row) override;
    uint32_t window_height() override;
    double mean_frame_ms() override;
    bool load_packs(const std::vector<std::filesystem::path>& packs) override;
    std::vector<std::pair<uint32_t, uint32_t>> framebuffer_ranges() override;
    void process_task(const consoleos::renderer::OSTask& task) override;

    int32_t setup_result_ = 0;
    int32_t chosen_api_ = 0;
    std::unique_ptr<Prism::Application> application_;
    FrameWork frame_work_{*this};
};

std::unique_ptr<consoleos::renderer::RendererContext> make_prism_context(
    uint8_t* rdram, consoleos::renderer::WindowHandle window, bool developer_mode);

// Reads back a framebuffer region: the renderer calls back with RGBA pixels later, on its own
// thread; with no renderer set up the callback runs at once with nothing.
using CaptureCallback = std::function<void(std::vector<uint8_t> pixels, uint32_t width, uint32_t height)>;
void capture_framebuffer_region(uint32_t address, float x, float y, float width, float height, CaptureCallback callback);

// Where the packs go instead of the texture cache's replacement packs (the default); tests set it
// to see the lists the frame work hands over.
using PackLoader = std::function<bool(Prism::Application*, const std::vector<std::filesystem::path>&)>;
void set_pack_loader(PackLoader loader);

// The signature rows the renderer identifies microcodes by, for every context made after the
// call (null: the shipped rows). A host with a microcode of its own (a stand-in game) adds its
// row to a copy of the shipped ones; the rows must outlive the contexts.
void set_microcode_database(const Prism::GBIDatabase* database);

}  // namespace morva
