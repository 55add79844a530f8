#pragma once
#include <cstdint>
#include <iosfwd>

#include <nlohmann/json_fwd.hpp>

namespace Prism {

// The renderer's persistent user settings. Out-of-range values are clamped by validate,
// never rejected.
struct UserConfiguration {
    enum class GraphicsAPI : int32_t { D3D12 = 0, Vulkan = 1, Metal = 2, Automatic = 3 };
    enum class Resolution : int32_t { Original = 0, WindowIntegerScale = 1, Manual = 2 };
    enum class DisplayBuffering : int32_t { Double = 0, Triple = 1 };
    enum class Antialiasing : int32_t { None = 0, MSAA2X = 1, MSAA4X = 2, MSAA8X = 3 };
    enum class Filtering : int32_t { Nearest = 0, Linear = 1, AntiAliasedPixelScaling = 2 };
    enum class AspectRatio : int32_t { Original = 0, Expand = 1, Manual = 2 };
    enum class Upscale2D : int32_t { Original = 0, ScaledOnly = 1, All = 2 };
    enum class RefreshRate : int32_t { Original = 0, Display = 1, Manual = 2 };
    enum class InternalColorFormat : int32_t { Standard = 0, High = 1, Automatic = 2 };
    enum class HardwareResolve : int32_t { Disabled = 0, Enabled = 1, Automatic = 2 };

    // 16/9 and 0.1 as single-precision values widened to double.
    static constexpr double defaultAspectTarget = static_cast<double>(16.0f / 9.0f);
    static constexpr double minAspectTarget = static_cast<double>(0.1f);

    GraphicsAPI graphicsAPI = GraphicsAPI::Automatic;
    Resolution resolution = Resolution::WindowIntegerScale;
    DisplayBuffering displayBuffering = DisplayBuffering::Double;
    Antialiasing antialiasing = Antialiasing::None;
    double resolutionMultiplier = 2.0;
    int32_t downsampleMultiplier = 1;
    Filtering filtering = Filtering::AntiAliasedPixelScaling;
    AspectRatio aspectRatio = AspectRatio::Original;
    double aspectTarget = defaultAspectTarget;
    AspectRatio extAspectRatio = AspectRatio::Original;
    double extAspectTarget = defaultAspectTarget;
    Upscale2D upscale2D = Upscale2D::ScaledOnly;
    bool threePointFiltering = true;
    RefreshRate refreshRate = RefreshRate::Original;
    int32_t refreshRateTarget = 60;
    InternalColorFormat internalColorFormat = InternalColorFormat::Automatic;
    HardwareResolve hardwareResolve = HardwareResolve::Automatic;
    bool idleWorkActive = true;
    bool developerMode = false;

    // Clamps every field into its range, in field order; Metal becomes Automatic.
    void validate();
    uint32_t msaaSampleCount() const;
    static uint32_t sampleCountFor(Antialiasing antialiasing);
    // Every interface but Metal can be asked for.
    static bool isGraphicsAPISupported(GraphicsAPI api);
    // Automatic becomes the interface this platform renders with (Vulkan); other values
    // are returned unchanged.
    static GraphicsAPI resolveGraphicsAPI(GraphicsAPI api);

    // The Manual render scale for a computation that divides by it: resolutionMultiplier
    // clamped to 1..32 (NaN gives 1), whether or not validate ran.
    double resolutionScaleMultiplier() const;

    // The configuration file's body: {"configuration": {...}}, pretty-printed with four
    // spaces and a final line break. read resets the record to defaults and prints
    // "JSON parsing error: ..." on a malformed text or a member of the wrong type.
    static bool read(UserConfiguration& config, std::istream& stream);
    static bool write(const UserConfiguration& config, std::ostream& stream);
};

// JSON form of the record (the "configuration" object). from_json raises the JSON
// library's type errors; it does not clamp.
void to_json(nlohmann::json& j, const UserConfiguration& config);
void from_json(const nlohmann::json& j, UserConfiguration& config);

// Live switches of the console emulation; never stored.
struct EmulatorConfiguration {
    struct {
        bool postBlendNoise = true;
        bool postBlendNoiseNegative = false;
    } dither;
    struct {
        bool renderToRAM = true;
        bool copyWithGPU = true;
    } framebuffer;
};

// Live switches of the edition's enhancements; never stored.
struct EnhancementConfiguration {
    enum class PresentationMode : int32_t { Console = 0, SkipBuffering = 1, PresentEarly = 2 };

    struct {
        bool reinterpretationFixULS = true;
    } framebuffer;
    struct {
        PresentationMode mode = PresentationMode::SkipBuffering;
        bool removeBlackBorders = true;
    } presentation;
    struct {
        bool fixRectLR = true;
    } rect;
    struct {
        bool forceBranch = false;
    } f3dex;
    struct {
        bool fixBilerpMismatch = true;
        bool framebufferFastPath = true;
    } s2dex;
    struct {
        bool scale = false;
    } textureLOD;
};

}  // namespace Prism
