/*
 * Pins down how a user configuration is written to JSON, read back and brought into range. Reading
 * and validating are separate steps: reading accepts numbers outside their range and replaces
 * unknown enumeration names, and validate then limits the values. Most tests therefore build a
 * record from a short JSON text, or by casting numbers to enumerations, and look at single fields.
 * The last tests cover the queries that turn settings into sample counts, a graphics API and a
 * resolution scale.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>

#include <nlohmann/json.hpp>

#include "config/user_configuration.h"

namespace {

using nlohmann::json;
using Prism::UserConfiguration;
using UC = UserConfiguration;
using ::testing::HasSubstr;

// The library's default object type sorts its keys, so this text is in alphabetical order whatever
// order the fields are declared in. The long aspect value is 16/9 rounded to float and widened to
// double. A new field or a changed default has to be reflected here.
constexpr const char* defaultJson =
    R"({"antialiasing":"None","aspectRatio":"Original","aspectTarget":1.7777777910232544,"developerMode":false,)"
    R"("displayBuffering":0,"downsampleMultiplier":1,"extAspectRatio":"Original","extAspectTarget":1.7777777910232544,)"
    R"("filtering":"AntiAliasedPixelScaling","graphicsAPI":"Automatic","hardwareResolve":"Automatic",)"
    R"("idleWorkActive":true,"internalColorFormat":"Automatic","refreshRate":"Original","refreshRateTarget":60,)"
    R"("resolution":"WindowIntegerScale","resolutionMultiplier":2.0,"threePointFiltering":true,"upscale2D":"ScaledOnly"})";

UC fromText(const char* text) { return json::parse(text).get<UC>(); }

TEST(UserConfigurationJson, DefaultRecordIsWrittenExactly) {
    json j = UC();
    EXPECT_EQ(j.dump(), defaultJson);
}

TEST(UserConfigurationJson, UnlistedValuesAreWrittenAsTheFirstRow) {
    UC c;
    // No enumerator has these values. An enumeration stored by name falls back to the first row of
    // its name table, which for the graphics API is D3D12 and not the default Automatic. Display
    // buffering is stored as a number, so its 5 is written unchanged.
    c.graphicsAPI = static_cast<UC::GraphicsAPI>(9);
    c.antialiasing = static_cast<UC::Antialiasing>(-1);
    c.displayBuffering = static_cast<UC::DisplayBuffering>(5);
    json j = c;
    EXPECT_EQ(j["graphicsAPI"], "D3D12");
    EXPECT_EQ(j["antialiasing"], "None");
    EXPECT_EQ(j["displayBuffering"], 5);
}

TEST(UserConfigurationJson, ReadsWithFallbacks) {
    UC defaults;
    UC empty = fromText("{}");
    EXPECT_EQ(json(empty).dump(), defaultJson);

    // Mixes valid, mistyped, missing and unknown keys in one object. Integer fields accept other
    // numeric input by conversion: 59.9 is cut to 59, and true becomes 1. The unknown key is
    // ignored.
    UC c = fromText(R"({"graphicsAPI":"Metal","resolution":"Manual","antialiasing":2,"filtering":null,)"
                    R"("upscale2D":"all","refreshRateTarget":59.9,"downsampleMultiplier":true,"displayBuffering":5,)"
                    R"("aspectTarget":3,"threePointFiltering":false,"unknownKey":[1,2]})");
    EXPECT_EQ(c.graphicsAPI, UC::GraphicsAPI::Metal);
    EXPECT_EQ(c.resolution, UC::Resolution::Manual);
    EXPECT_EQ(c.antialiasing, UC::Antialiasing::None);  // enumerations match strings only
    EXPECT_EQ(c.filtering, UC::Filtering::Nearest);     // unmatched: first row
    EXPECT_EQ(c.upscale2D, UC::Upscale2D::Original);    // letter case matters
    EXPECT_EQ(c.refreshRateTarget, 59);
    EXPECT_EQ(c.downsampleMultiplier, 1);
    // Reading doesn't check the range; bringing 5 down to Triple is left to validate.
    EXPECT_EQ(static_cast<int32_t>(c.displayBuffering), 5);
    EXPECT_EQ(c.aspectTarget, 3.0);
    EXPECT_FALSE(c.threePointFiltering);
    EXPECT_EQ(c.hardwareResolve, defaults.hardwareResolve);  // missing: default

    // A name that is present but unmatched gives the first row, D3D12, whereas a missing key gives
    // the default, Automatic.
    EXPECT_EQ(fromText(R"({"graphicsAPI":"vulkan"})").graphicsAPI, UC::GraphicsAPI::D3D12);
    EXPECT_EQ(fromText(R"({"graphicsAPI":"Vulkan"})").graphicsAPI, UC::GraphicsAPI::Vulkan);
    EXPECT_EQ(fromText(R"({"resolution":"Original"})").graphicsAPI, UC::GraphicsAPI::Automatic);
}

TEST(UserConfigurationJson, TypeErrorsEndTheRead) {
    struct Case {
        const char* text;
        const char* message;
    };
    // The rows cover mismatches that have no fallback. A boolean is refused for display buffering
    // and for the floating-point multiplier, although the integer downsample multiplier takes it.
    // The last two rows have no object at the top level, so looking up any key fails.
    for (const Case& c : {
             Case{R"({"displayBuffering":"Triple"})", "type must be number, but is string"},
             Case{R"({"displayBuffering":true})", "type must be number, but is boolean"},
             Case{R"({"resolutionMultiplier":true})", "type must be number, but is boolean"},
             Case{R"({"refreshRateTarget":"60"})", "type must be number, but is string"},
             Case{R"({"threePointFiltering":1})", "type must be boolean, but is number"},
             Case{R"({"developerMode":null})", "type must be boolean, but is null"},
             Case{R"([1,2])", "cannot use value() with array"},
             Case{R"("text")", "cannot use value() with string"},
         }) {
        // Caught by hand instead of with EXPECT_THROW, because the message is checked as well.
        // Only a part of it is compared, since the library puts its own prefix in front.
        try {
            fromText(c.text);
            ADD_FAILURE() << "no error for " << c.text;
        } catch (const json::type_error& e) {
            EXPECT_THAT(e.what(), HasSubstr(c.message)) << c.text;
        }
    }
}

TEST(UserConfiguration, ValidateClamps) {
    // Returns the record after both steps, so each expectation below shows what a given JSON value
    // finally becomes.
    auto validated = [](const char* text) {
        UC c = fromText(text);
        c.validate();
        return c;
    };
    // Reading accepts Metal, but validate replaces an unsupported API with Automatic.
    EXPECT_EQ(validated(R"({"graphicsAPI":"Metal"})").graphicsAPI, UC::GraphicsAPI::Automatic);
    EXPECT_EQ(validated(R"({"displayBuffering":5})").displayBuffering, UC::DisplayBuffering::Triple);
    EXPECT_EQ(validated(R"({"displayBuffering":-3})").displayBuffering, UC::DisplayBuffering::Double);
    EXPECT_EQ(validated(R"({"downsampleMultiplier":0})").downsampleMultiplier, 1);
    EXPECT_EQ(validated(R"({"downsampleMultiplier":40})").downsampleMultiplier, 32);
    EXPECT_EQ(validated(R"({"refreshRateTarget":10})").refreshRateTarget, 10);
    EXPECT_EQ(validated(R"({"refreshRateTarget":5})").refreshRateTarget, 10);
    EXPECT_EQ(validated(R"({"refreshRateTarget":5000})").refreshRateTarget, 1000);
    EXPECT_EQ(validated(R"({"resolutionMultiplier":-1.0})").resolutionMultiplier, 0.0);
    EXPECT_EQ(validated(R"({"resolutionMultiplier":64.0})").resolutionMultiplier, 32.0);
    // The lower limit is 0.1 held as a float, and this is that value widened to double.
    EXPECT_EQ(validated(R"({"aspectTarget":0.05})").aspectTarget, 0.10000000149011612);
    EXPECT_EQ(validated(R"({"aspectTarget":250.0})").aspectTarget, 100.0);
    EXPECT_EQ(validated(R"({"extAspectTarget":0.0})").extAspectTarget, 0.10000000149011612);

    // Casts produce values that JSON names can't. They are pulled back into range: antialiasing 9
    // comes down to MSAA8X, and resolution -4 comes up to Original.
    UC c;
    c.graphicsAPI = static_cast<UC::GraphicsAPI>(7);
    c.resolution = static_cast<UC::Resolution>(-4);
    c.antialiasing = static_cast<UC::Antialiasing>(9);
    c.filtering = static_cast<UC::Filtering>(3);
    c.aspectRatio = static_cast<UC::AspectRatio>(-1);
    c.extAspectRatio = static_cast<UC::AspectRatio>(5);
    c.upscale2D = static_cast<UC::Upscale2D>(3);
    c.refreshRate = static_cast<UC::RefreshRate>(3);
    c.internalColorFormat = static_cast<UC::InternalColorFormat>(-2);
    c.hardwareResolve = static_cast<UC::HardwareResolve>(100);
    c.validate();
    EXPECT_EQ(c.graphicsAPI, UC::GraphicsAPI::Automatic);
    EXPECT_EQ(c.resolution, UC::Resolution::Original);
    EXPECT_EQ(c.antialiasing, UC::Antialiasing::MSAA8X);
    EXPECT_EQ(c.filtering, UC::Filtering::AntiAliasedPixelScaling);
    EXPECT_EQ(c.aspectRatio, UC::AspectRatio::Original);
    EXPECT_EQ(c.extAspectRatio, UC::AspectRatio::Manual);
    EXPECT_EQ(c.upscale2D, UC::Upscale2D::All);
    EXPECT_EQ(c.refreshRate, UC::RefreshRate::Manual);
    EXPECT_EQ(c.internalColorFormat, UC::InternalColorFormat::Standard);
    EXPECT_EQ(c.hardwareResolve, UC::HardwareResolve::Automatic);
}

TEST(UserConfiguration, Queries) {
    struct Case {
        int32_t antialiasing;
        uint32_t samples;
    };
    // Values 0 to 3 give 1, 2, 4 and 8 samples, doubling at each step. Values on either side of
    // that range give 1, so the count is usable even before validate has run.
    for (const Case& c : {Case{0, 1}, Case{1, 2}, Case{2, 4}, Case{3, 8}, Case{4, 1}, Case{-1, 1}}) {
        UC config;
        config.antialiasing = static_cast<UC::Antialiasing>(c.antialiasing);
        EXPECT_EQ(config.msaaSampleCount(), c.samples) << c.antialiasing;
        EXPECT_EQ(UC::sampleCountFor(config.antialiasing), c.samples);
    }
    EXPECT_FALSE(UC::isGraphicsAPISupported(UC::GraphicsAPI::Metal));
    EXPECT_TRUE(UC::isGraphicsAPISupported(UC::GraphicsAPI::D3D12));
    // An unlisted value counts as supported, so this query alone doesn't prove that a value is a
    // real enumerator.
    EXPECT_TRUE(UC::isGraphicsAPISupported(static_cast<UC::GraphicsAPI>(7)));
    // Only Automatic is replaced here; an explicit choice is returned as it is.
    EXPECT_EQ(UC::resolveGraphicsAPI(UC::GraphicsAPI::Automatic), UC::GraphicsAPI::Vulkan);
    EXPECT_EQ(UC::resolveGraphicsAPI(UC::GraphicsAPI::D3D12), UC::GraphicsAPI::D3D12);
    EXPECT_EQ(UC::resolveGraphicsAPI(UC::GraphicsAPI::Vulkan), UC::GraphicsAPI::Vulkan);
}

TEST(UserConfiguration, ResolutionScaleIsNeverBelowOne) {
    // A Manual scale is a divisor of render sizes: 0, negative or NaN must not reach it.
    struct Case {
        double multiplier, scale;
    };
    for (const Case& c : {Case{0.0, 1.0}, Case{-1.0, 1.0}, Case{0.5, 1.0}, Case{std::numeric_limits<double>::quiet_NaN(), 1.0},
                          Case{2.5, 2.5}, Case{64.0, 32.0}}) {
        UC config;
        config.resolutionMultiplier = c.multiplier;
        // Checked before and after validate, because neither call may rely on the other. Validate
        // allows a multiplier of 0, so the query itself has to raise it to 1; it also limits 64 to
        // 32 without help.
        EXPECT_EQ(config.resolutionScaleMultiplier(), c.scale) << c.multiplier;
        config.validate();
        EXPECT_EQ(config.resolutionScaleMultiplier(), c.scale) << c.multiplier;
    }
}

}  // namespace
