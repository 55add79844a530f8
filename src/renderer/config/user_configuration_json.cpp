// The user configuration's JSON form and the configuration file's body.
#include <cstdio>
#include <iomanip>
#include <istream>
#include <ostream>

#include <nlohmann/json.hpp>

#include "config/user_configuration.h"

namespace Prism {

// The first row of each table is what an unknown value is written as and what an
// unmatched member (another string, a number, null, ...) reads as.
NLOHMANN_JSON_SERIALIZE_ENUM(UserConfiguration::GraphicsAPI, {
    {UserConfiguration::GraphicsAPI::D3D12, "D3D12"},
    {UserConfiguration::GraphicsAPI::Vulkan, "Vulkan"},
    {UserConfiguration::GraphicsAPI::Metal, "Metal"},
    {UserConfiguration::GraphicsAPI::Automatic, "Automatic"},
})
NLOHMANN_JSON_SERIALIZE_ENUM(UserConfiguration::Resolution, {
    {UserConfiguration::Resolution::Original, "Original"},
    {UserConfiguration::Resolution::WindowIntegerScale, "WindowIntegerScale"},
    {UserConfiguration::Resolution::Manual, "Manual"},
})
NLOHMANN_JSON_SERIALIZE_ENUM(UserConfiguration::Antialiasing, {
    {UserConfiguration::Antialiasing::None, "None"},
    {UserConfiguration::Antialiasing::MSAA2X, "MSAA2X"},
    {UserConfiguration::Antialiasing::MSAA4X, "MSAA4X"},
    {UserConfiguration::Antialiasing::MSAA8X, "MSAA8X"},
})
NLOHMANN_JSON_SERIALIZE_ENUM(UserConfiguration::Filtering, {
    {UserConfiguration::Filtering::Nearest, "Nearest"},
    {UserConfiguration::Filtering::Linear, "Linear"},
    {UserConfiguration::Filtering::AntiAliasedPixelScaling, "AntiAliasedPixelScaling"},
})
NLOHMANN_JSON_SERIALIZE_ENUM(UserConfiguration::AspectRatio, {
    {UserConfiguration::AspectRatio::Original, "Original"},
    {UserConfiguration::AspectRatio::Expand, "Expand"},
    {UserConfiguration::AspectRatio::Manual, "Manual"},
})
NLOHMANN_JSON_SERIALIZE_ENUM(UserConfiguration::Upscale2D, {
    {UserConfiguration::Upscale2D::Original, "Original"},
    {UserConfiguration::Upscale2D::ScaledOnly, "ScaledOnly"},
    {UserConfiguration::Upscale2D::All, "All"},
})
NLOHMANN_JSON_SERIALIZE_ENUM(UserConfiguration::RefreshRate, {
    {UserConfiguration::RefreshRate::Original, "Original"},
    {UserConfiguration::RefreshRate::Display, "Display"},
    {UserConfiguration::RefreshRate::Manual, "Manual"},
})
NLOHMANN_JSON_SERIALIZE_ENUM(UserConfiguration::InternalColorFormat, {
    {UserConfiguration::InternalColorFormat::Standard, "Standard"},
    {UserConfiguration::InternalColorFormat::High, "High"},
    {UserConfiguration::InternalColorFormat::Automatic, "Automatic"},
})
NLOHMANN_JSON_SERIALIZE_ENUM(UserConfiguration::HardwareResolve, {
    {UserConfiguration::HardwareResolve::Disabled, "Disabled"},
    {UserConfiguration::HardwareResolve::Enabled, "Enabled"},
    {UserConfiguration::HardwareResolve::Automatic, "Automatic"},
})
// DisplayBuffering has no strings: it is a plain JSON number.

void to_json(nlohmann::json& j, const UserConfiguration& c) {
    // Starting from a fresh object drops whatever the target held before, so the result has
    // exactly the members set here. The library's default object keeps its keys sorted, so the
    // order of these lines does not show in the file.
    j = nlohmann::json::object();
    // Enums with a string table are written by name: MSAA4X is stored as "MSAA4X", not as 2.
    // Renumbering such an enum leaves existing files readable; renaming one of its strings does
    // not.
    j["graphicsAPI"] = c.graphicsAPI;
    j["resolution"] = c.resolution;
    // Double is written as 0 and Triple as 1, so changing those values changes the meaning of
    // files already written.
    j["displayBuffering"] = c.displayBuffering;
    j["antialiasing"] = c.antialiasing;
    j["resolutionMultiplier"] = c.resolutionMultiplier;
    j["downsampleMultiplier"] = c.downsampleMultiplier;
    j["filtering"] = c.filtering;
    j["aspectRatio"] = c.aspectRatio;
    // The default is the single-precision quotient, so it is written as about 1.77777779 and not
    // 1.77777778.
    j["aspectTarget"] = c.aspectTarget;
    j["extAspectRatio"] = c.extAspectRatio;
    j["extAspectTarget"] = c.extAspectTarget;
    j["upscale2D"] = c.upscale2D;
    j["threePointFiltering"] = c.threePointFiltering;
    j["refreshRate"] = c.refreshRate;
    j["refreshRateTarget"] = c.refreshRateTarget;
    j["internalColorFormat"] = c.internalColorFormat;
    j["hardwareResolve"] = c.hardwareResolve;
    j["idleWorkActive"] = c.idleWorkActive;
    j["developerMode"] = c.developerMode;
}

// A type error part-way leaves the members before it already assigned. read is not affected,
// because the library converts into a temporary there.
void from_json(const nlohmann::json& j, UserConfiguration& c) {
    // value() raises the library's type error when `j` is not an object and when a member
    // has the wrong type; a missing member keeps the default.
    const UserConfiguration d;
    // A missing member gives Automatic, but an unknown string such as "Other" gives the table's
    // first row, D3D12. The same split applies to the other table enums whose default is not the
    // first row.
    c.graphicsAPI = j.value("graphicsAPI", d.graphicsAPI);
    c.resolution = j.value("resolution", d.resolution);
    // The number is cast without a range check, so 7 is kept as a value that has no enumerator. A
    // string raises a type error.
    c.displayBuffering = j.value("displayBuffering", d.displayBuffering);
    c.antialiasing = j.value("antialiasing", d.antialiasing);
    c.resolutionMultiplier = j.value("resolutionMultiplier", d.resolutionMultiplier);
    // A JSON number with a fraction is accepted and truncated: 2.9 reads as 2. refreshRateTarget
    // behaves the same way.
    c.downsampleMultiplier = j.value("downsampleMultiplier", d.downsampleMultiplier);
    c.filtering = j.value("filtering", d.filtering);
    c.aspectRatio = j.value("aspectRatio", d.aspectRatio);
    c.aspectTarget = j.value("aspectTarget", d.aspectTarget);
    c.extAspectRatio = j.value("extAspectRatio", d.extAspectRatio);
    c.extAspectTarget = j.value("extAspectTarget", d.extAspectTarget);
    c.upscale2D = j.value("upscale2D", d.upscale2D);
    // The boolean members are strict: 1 or "true" raises a type error.
    c.threePointFiltering = j.value("threePointFiltering", d.threePointFiltering);
    c.refreshRate = j.value("refreshRate", d.refreshRate);
    c.refreshRateTarget = j.value("refreshRateTarget", d.refreshRateTarget);
    c.internalColorFormat = j.value("internalColorFormat", d.internalColorFormat);
    c.hardwareResolve = j.value("hardwareResolve", d.hardwareResolve);
    c.idleWorkActive = j.value("idleWorkActive", d.idleWorkActive);
    c.developerMode = j.value("developerMode", d.developerMode);
}

bool UserConfiguration::read(UserConfiguration& config, std::istream& stream) {
    try {
        nlohmann::json j;
        // Only the first JSON value is parsed; whatever follows it is not examined.
        stream >> j;
        // An object without "configuration" gives the defaults and counts as success, while a
        // top-level array or number raises a type error. Nothing on this path clamps, so the
        // caller has to run validate before relying on the ranges.
        config = j.value("configuration", UserConfiguration());
    } catch (const nlohmann::json::exception& e) {
        std::fprintf(stderr, "JSON parsing error: %s\n", e.what());
        // One member of the wrong type discards the whole record, valid members included, so a
        // false return still leaves a complete set of defaults. An empty stream also ends here, as
        // a parse error.
        config = UserConfiguration();
        return false;
    }
    // Reaching the end of the stream sets eof and not bad, so a file that stops right after its
    // JSON counts as read.
    return !stream.bad();
}

bool UserConfiguration::write(const UserConfiguration& config, std::ostream& stream) {
    nlohmann::json j;
    j["configuration"] = config;
    // The library takes the stream width as the indent and resets it to 0, so the line break after
    // it is not padded.
    stream << std::setw(4) << j << '\n';
    // Flushing before the check lets an error that occurs only when the buffer is written out show
    // up in the result.
    stream.flush();
    return !stream.bad();
}

}  // namespace Prism
