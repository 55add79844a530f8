/*
 * Checks the text scrambler from the outside in: first the round trip, then the two derived key
 * bytes, the mixing of a 16-byte key and the two stream loops. The fixture plants a known base key
 * before each test, because the scrambled result depends on those 16 bytes of shared game memory.
 * Random input comes from fixed seeds, so a failure repeats on the next run. The stream loops
 * rewrite both the buffer and the key they are given, so a comparison that expects equal results
 * needs fresh copies of both.
 */
#include <random>

#include "kit.h"
#include "text/text.h"
#include "memory/memory.h"

namespace {

namespace t = game::text;

class TextTest : public kit::RdramTest {
protected:
    void SetUp() override {
        kit::RdramTest::SetUp();
        plant_base_key(0x3C);
    }
    static void plant_base_key(uint8_t seed) {
        // The sum wraps at 256, and since 37 is odd the 16 bytes are all different. Seed 0x3C
        // gives 0x3C, 0x61, 0x86 and so on.
        for (uint32_t i = 0; i < 16; i++) kit::w8(game::mem::base_key + i, static_cast<uint8_t>(seed + 37 * i));
    }
    static std::vector<uint8_t> random_bytes(std::size_t n, unsigned seed) {
        std::mt19937 rng(seed);
        std::vector<uint8_t> v(n);
        for (auto& x : v) x = static_cast<uint8_t>(rng());
        return v;
    }
    static uint32_t place(const std::vector<uint8_t>& bytes) {
        // The 8 spare bytes let a test look just past the block for a stray write.
        const uint32_t a = kit::alloc(static_cast<uint32_t>(bytes.size()) + 8);
        kit::write_bytes(a, bytes.data(), bytes.size());
        return a;
    }
};

TEST_F(TextTest, ScrambleThenUnscrambleRestoresEveryByte) {
    // 15, 16 and 17 sit around the key's length of 16, where an index that fails to wrap would
    // show.
    for (uint32_t length : {1u, 15u, 16u, 17u, 1000u, 40000u}) {
        const auto plain = random_bytes(length, length);
        const uint32_t buffer = place(plain);
        EXPECT_EQ(kit::call(game::ScrambleText, buffer, 0x5D, 0x1234, length).u32(), buffer);
        EXPECT_NE(kit::read_bytes(buffer, length), plain) << length;
        EXPECT_EQ(kit::call(game::UnscrambleText, buffer, 0x5D, 0x1234, length).u32(), buffer);
        EXPECT_EQ(kit::read_bytes(buffer, length), plain) << length;
        EXPECT_EQ(kit::r8(buffer + length), 0u) << "nothing past the block";
    }
}

TEST_F(TextTest, ResultDependsOnTheBaseKeyAndTheBlockValues) {
    const auto stored = random_bytes(64, 1);
    // Unscrambling works in place, so each run gets its own copy of the stored bytes.
    auto unscramble = [&](uint32_t a, uint32_t b) {
        const uint32_t buffer = place(stored);
        kit::call(game::UnscrambleText, buffer, a, b, 64u);
        return kit::read_bytes(buffer, 64);
    };
    const auto first = unscramble(7, 0x0203);
    EXPECT_EQ(unscramble(7, 0x0203), first);  // a fresh key every call
    EXPECT_NE(unscramble(8, 0x0203), first);
    EXPECT_NE(unscramble(7, 0x0303), first);
    EXPECT_EQ(unscramble(7 + 0x100, 0x10203), first);  // A is a byte, B 16 bits
    plant_base_key(0x3D);
    EXPECT_NE(unscramble(7, 0x0203), first);

    const uint32_t buffer = place(stored);
    // Length 0 must still return the buffer's address while leaving its contents alone.
    EXPECT_EQ(kit::call(game::UnscrambleText, buffer, 7, 0x0203, 0u).u32(), buffer);
    EXPECT_EQ(kit::read_bytes(buffer, 64), stored);
}

TEST_F(TextTest, KeySetupMixesEvenAndOddBytesDifferently) {
    const uint32_t a = 0x30, b = 0x4152;
    // With these values the sum is 0x30 + 0x41 = 0x71 before the mask is applied.
    const uint8_t k1 = static_cast<uint8_t>((a + (b >> 8)) ^ t::first_mask);
    // 0x4152 - 0x30 = 0x4122, of which 0x22 is kept. Passing only 0x52 gives 0x52 - 0x30 = 0x22 as
    // well, so B's high byte has no effect here.
    const uint8_t k2 = static_cast<uint8_t>(((b - a) & 0xFF) ^ t::second_mask);
    EXPECT_EQ(kit::call(game::TextKeyFirstByte, a, b).u32(), k1);
    EXPECT_EQ(kit::call(game::TextKeySecondByte, a, b).u32(), k2);
    EXPECT_EQ(kit::call(game::TextKeySecondByte, a, b & 0xFF).u32(), k2);  // only B's low byte
    const uint32_t key = kit::alloc(16);
    for (uint32_t i = 0; i < 16; i++) kit::w8(key + i, static_cast<uint8_t>(i * 11));
    kit::call(game::TextKeySetup, key, a, b);
    for (uint32_t i = 0; i < 16; i++) {
        const uint8_t w = static_cast<uint8_t>(i * 11);
        // Even positions add k1 and then XOR k2; odd ones subtract k2 and then XOR k1. The casts
        // wrap each result to a byte, which matters when w - k2 is negative.
        const uint8_t expected = (i & 1) == 0 ? static_cast<uint8_t>(static_cast<uint8_t>(w + k1) ^ k2)
                                              : static_cast<uint8_t>(static_cast<uint8_t>(w - k2) ^ k1);
        EXPECT_EQ(kit::r8(key + i), expected) << i;
    }
}

TEST_F(TextTest, EncodingStreamStepsAndKeyUpdates) {
    const uint32_t key = kit::alloc(16);
    for (uint32_t i = 0; i < 16; i++) kit::w8(key + i, static_cast<uint8_t>(i + 1));
    const uint32_t buffer = place({0x10, 0x20});
    // The second step must see the key as the first one left it: with the old key[1] of 2 it would
    // give (0x20 + 2 - 3) ^ 4 = 0x1B instead of 0x2F.
    kit::call(game::func_800CB774, buffer, key, 2u);
    // i = 0: (0x10 + 1 - 2) ^ 3 = 0x0C; key[1] = 2 ^ 0x0C, key[2] = 3 ^ 0.
    // i = 1: (0x20 + 0x0E - 3) ^ 4 = 0x2F; key[2] = 3 ^ 0x2F, key[3] = 4 ^ 1.
    EXPECT_EQ(kit::read_bytes(buffer, 2), (std::vector<uint8_t>{0x0C, 0x2F}));
    EXPECT_EQ(kit::read_bytes(key, 4), (std::vector<uint8_t>{1, 0x0E, 0x2C, 5}));
}

TEST_F(TextTest, DecodingChangesTheKeyAsItGoes) {
    const uint32_t key = kit::alloc(16);
    for (uint32_t i = 0; i < 16; i++) kit::w8(key + i, static_cast<uint8_t>(0x90 + i));
    const auto stored = random_bytes(20, 5);
    const uint32_t x = place(stored), y = place(stored);
    kit::call(game::TextStreamDecode, x, key, 20u);
    kit::call(game::TextStreamDecode, y, key, 20u);  // same key copy, now changed
    EXPECT_NE(kit::read_bytes(x, 20), kit::read_bytes(y, 20));

    // The first byte depends only on the first stored byte and key bytes 0, 1 and 2.
    const uint32_t k1 = kit::alloc(16), k2 = kit::alloc(16);
    // The two keys agree in bytes 0 to 2 and differ from byte 3 on, so the first output byte must
    // match while the whole blocks must not.
    for (uint32_t i = 0; i < 16; i++) {
        kit::w8(k1 + i, static_cast<uint8_t>(i));
        kit::w8(k2 + i, static_cast<uint8_t>(i < 3 ? i : 0xEE));
    }
    const uint32_t p = place(stored), q = place(stored);
    kit::call(game::TextStreamDecode, p, k1, 20u);
    kit::call(game::TextStreamDecode, q, k2, 20u);
    EXPECT_EQ(kit::r8(p), kit::r8(q));
    EXPECT_NE(kit::read_bytes(p, 20), kit::read_bytes(q, 20));

    const uint32_t untouched = place(stored), key0 = kit::alloc(16);
    kit::w8(key0, 0x77);
    kit::call(game::TextStreamDecode, untouched, key0, 0u);
    EXPECT_EQ(kit::read_bytes(untouched, 20), stored);
    EXPECT_EQ(kit::r8(key0), 0x77);
}

}  // namespace
