#pragma once
// What the sound tests share: WAV files built chunk by chunk, the game heap, the shell's
// settings folder and switch, and the name a wave record's sample goes by, worked out from
// the naming rule (count, flags, FNV-1a of the first 256 data bytes).
#include <cstdio>
#include <string>
#include <vector>

#include "features/feature_test.h"
#include "sound/sound.h"

namespace sndtest {

inline std::string le32(uint32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; i++) s[i] = static_cast<char>(v >> (8 * i));
    return s;
}
inline std::string le16(uint16_t v) { return std::string{static_cast<char>(v), static_cast<char>(v >> 8)}; }

inline std::string chunk(const std::string& id, const std::string& body, int64_t size = -1) {
    std::string c = id + le32(size < 0 ? static_cast<uint32_t>(body.size()) : static_cast<uint32_t>(size)) + body;
    if (body.size() & 1) c += '\0';
    return c;
}
inline std::string fmt_chunk(uint16_t channels, uint16_t bits) {
    return chunk("fmt ", le16(1) + le16(channels) + le32(22050) + le32(44100) + le16(2) + le16(bits));
}
inline std::string data_chunk(const std::vector<int16_t>& samples) {
    std::string b;
    for (int16_t s : samples) b += le16(static_cast<uint16_t>(s));
    return chunk("data", b);
}
inline std::string wav(const std::string& chunks) { return "RIFF" + le32(static_cast<uint32_t>(4 + chunks.size())) + "WAVE" + chunks; }
inline std::string mono16(const std::vector<int16_t>& samples) { return wav(fmt_chunk(1, 16) + data_chunk(samples)); }

// The name of a record's sample by the rule, from the values the test planted.
inline std::string expected_name(uint32_t count, uint32_t flags, const std::vector<uint8_t>& data) {
    uint32_t h = 0x811C9DC5u;
    for (std::size_t i = 0; i < data.size() && i < 256; i++) h = (h ^ data[i]) * 16777619u;
    char text[64];
    std::snprintf(text, sizeof text, "%u-%u-%08x", count, flags, h);
    return text;
}

inline bool g_restored = true;
inline bool restored_setting() { return g_restored; }

class SoundTest : public ftest::FeatureTest {
protected:
    morva::SoundServices services_;  // the feature's services: the settings folder is set
    std::filesystem::path pack_ = dir_ / "sample-packs" / "velmaran-samples";

    void SetUp() override {
        ftest::FeatureTest::SetUp();
        services_ = {};
        services_.settings = settings_;
        g_restored = true;
        services_.settings.restored_samples = restored_setting;
        morva::set_sound_services(services_);
        std::filesystem::create_directories(pack_);
        morva::reset_restored_samples();
    }
    void TearDown() override {
        morva::reset_restored_samples();
        morva::set_sound_services({});
        ftest::FeatureTest::TearDown();
    }
    // A wave record at `at` whose data (at `data`) holds `bytes`.
    static void plant_record(uint32_t at, uint32_t flags, uint32_t count, uint32_t data, const std::vector<uint8_t>& bytes) {
        kit::w32(at + 0x0, flags);
        kit::w32(at + 0x4, static_cast<uint32_t>(bytes.size()));
        kit::w32(at + 0x8, count);
        kit::w32(at + 0xC, data);
        kit::write_bytes(data, bytes.data(), bytes.size());
    }
    static void voice_start(uint32_t record) {
        recomp_context ctx{};
        ctx.gpr[reg::sp] = 0xFFFFFFFF80180000ull;
        recomp::set_gpr32(&ctx, reg::a2, record);
        morva::restore_sample(kit::rdram(), &ctx);
    }
};

}  // namespace sndtest
