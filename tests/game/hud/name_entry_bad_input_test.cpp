// Names from saves and mods and damaged key sets reaching the name entry: any length and any
// bytes, key sets with no terminator in their 54 bytes or with no keys at all. The edit
// buffer is never written past its 11 bytes (guarded heap), the cursor stays within it, the
// grid never holds more than 53 keys, the line draws and everything is released.
#include <random>

#include "game/hud/name_entry_fixture.h"

namespace kittest {
namespace {

class NameEntryBadInputTest : public NameEntryTest {};

TEST_F(NameEntryBadInputTest, AnyNameAnyKeySet) {
    std::mt19937 random(113);
    GuardedHeap heap(rec());
    record_glyphs();
    for (int round = 0; round < 300; round++) {
        SCOPED_TRACE(round);
        // Key sets: 0 to 70 bytes of any non-NUL value, the terminator (when it comes) after.
        const uint32_t key_bytes = round % 7 == 0 ? 0 : random() % 71;
        std::string keys;
        for (uint32_t i = 0; i < key_bytes; i++) keys += static_cast<char>(1 + random() % 255);
        for (uint32_t i = 0; i < 80; i++) kit::w8(kKeySet + i, i < keys.size() ? static_cast<uint8_t>(keys[i]) : 0);
        const uint32_t expected_keys = std::min<uint32_t>(key_bytes, 53);
        // Names: 0 to 60 bytes of any non-NUL value; now and then none at all.
        const uint32_t name_bytes = random() % 61;
        std::string name;
        for (uint32_t i = 0; i < name_bytes; i++) name += static_cast<char>(1 + random() % 255);
        const uint32_t buffer = round % 11 == 0 ? 0 : name_buffer(name);
        const uint32_t w = make(buffer);
        ASSERT_EQ(key_count(w), expected_keys);
        EXPECT_LE(position(w), 9);
        const uint32_t e = edit(w);
        const std::string text = kit::read_string(e, 11);
        EXPECT_LE(text.size(), 10u);
        EXPECT_EQ(kit::r8(e + 10), 0);
        if (buffer != 0) { EXPECT_EQ(text.substr(0, std::min<size_t>(name.size(), 9)), name.substr(0, std::min<size_t>(name.size(), 9))); }
        // Restarts with a new name, with none, and the line drawn.
        kit::call(game::NameEntrySetName, w, name_buffer(name + name));
        kit::call(game::NameEntrySetName, w, 0);
        kit::call(game::NameEntrySetName, w, name_buffer(name));
        kit::call(game::func_8002D464, w, kGfx, 0, 0, 320, 240);
        kit::call(game::func_8002D7E4, w);
        EXPECT_LE(position(w), 9);
        kit::call(game::func_8002CE5C, w, 1);
        drain();
        ASSERT_TRUE(heap.guards_intact());
        EXPECT_EQ(heap.live(), 0u);
    }
}

}  // namespace
}  // namespace kittest
