// The world-state buffer (allocation, suspend and resume in their call orders, the mode word
// that stops them, a missing message box), the one-level flag save, the identity body at its
// eight addresses, and the lock check of map objects through the window list.
#include "game/hud/window_kit_fixture.h"

namespace kittest {
namespace {

inline constexpr uint32_t kBufferWord = 0x800DDB50, kModeWord = 0x800D7EA4, kBoxWord = 0x800D964C;
inline constexpr uint32_t kPartyWord = 0x800D9684, kFieldWindow = 0x800D8160, kTextBuffer = 0x800DA104;

class WorldStateTest : public WindowKitTest {
protected:
    void SetUp() override {
        WindowKitTest::SetUp();
        rec().at(0x80017D9C, "SerializeCharacterLists", 1);
        rec().at(0x8001A124, "Layout", 2);
        rec().at(0x8001A024, "StoreState", 2);
        rec().at(0x8001A158, "RestoreState", 2);
        rec().at(0x8001F0E8, "TearDownView", 0);
        rec().at(0x8001EE70, "BuildView", 0);
        rec().at(0x80047764, "DeleteBox", 2);
        rec().at(0x8008374C, "FreeTexts", 0);
        rec().at(0x80083620, "LoadTextScreen", 0);
        rec().at(0x80046FE4, "InitBox", 2, [](uint8_t*, recomp_context* ctx) { return kit::arg_u32(ctx, 0); });
        kit::w32(kPartyWord, 0x80123450);
        kit::w16(kModeWord, 0);
        rec().clear();
    }
    uint32_t buffer() {
        kit::call(game::func_80026BF0);
        const uint32_t b = kit::r32(kBufferWord);
        for (uint32_t i = 0; i < 3072; i++) kit::w8(b + i, 0xA5);
        return b;
    }
    static bool all_zero(uint32_t b) {
        for (uint32_t i = 0; i < 3072; i++)
            if (kit::r8(b + i) != 0) return false;
        return true;
    }
};

TEST_F(WorldStateTest, BufferFollowsTheModeWord) {
    const uint32_t before = heap_used();
    kit::call(game::func_80026BF0);
    const uint32_t b = kit::r32(kBufferWord);
    EXPECT_NE(b, 0u);
    EXPECT_GE(heap_used() - before, 3072u);
    kit::w16(kModeWord, 1);
    kit::call(game::func_80026C34);
    EXPECT_EQ(kit::r32(kBufferWord), b);
    kit::w16(kModeWord, 0);
    kit::call(game::func_80026C34);
    EXPECT_EQ(kit::r32(kBufferWord), 0u);
    EXPECT_EQ(heap_used(), before);
    kit::w16(kModeWord, 2);
    kit::call(game::func_80026BF0);
    EXPECT_EQ(kit::r32(kBufferWord), 0u);
}

// Suspend: the character lists, the buffer cleared, the state stored through a layout over
// it, the view torn down, the box deleted with 3, the texts freed; with no box the word is
// still cleared and the texts freed; with the mode word set nothing happens.
TEST_F(WorldStateTest, SuspendOrder) {
    struct Case {
        uint16_t mode;
        bool box;
        std::vector<std::string> calls;
    } cases[] = {
        {0, true, {"SerializeCharacterLists", "Layout", "StoreState", "TearDownView", "DeleteBox", "FreeTexts"}},
        {0, false, {"SerializeCharacterLists", "Layout", "StoreState", "TearDownView", "FreeTexts"}},
        {1, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " box " << c.box);
        const uint32_t b = buffer();
        const uint32_t box = c.box ? 0x80234560u : 0u;
        kit::w32(kBoxWord, box);
        kit::w16(kModeWord, c.mode);
        rec().clear();
        kit::call(game::SuspendWorld);
        EXPECT_EQ(rec().names(), c.calls);
        if (c.mode != 0) {
            EXPECT_EQ(kit::r32(kBoxWord), box);
            EXPECT_EQ(kit::r8(b), 0xA5);
            kit::w16(kModeWord, 0);
            continue;
        }
        EXPECT_EQ(kit::r32(kBoxWord), 0u);
        EXPECT_TRUE(all_zero(b));
        EXPECT_EQ(rec().calls_of("SerializeCharacterLists")[0].args[0], 0x80123450u);
        const auto layout = rec().calls_of("Layout")[0].args;
        EXPECT_EQ(layout[0], b);
        EXPECT_EQ(rec().calls_of("StoreState")[0].args, (std::vector<uint32_t>{layout[1], 0}));
        if (c.box) { EXPECT_EQ(rec().calls_of("DeleteBox")[0].args, (std::vector<uint32_t>{box, 3})); }
    }
}

// Resume: the texts loaded, a 40-byte box made with the window list's word, the view built,
// the state restored through a layout, the buffer cleared after.
TEST_F(WorldStateTest, ResumeOrder) {
    const uint32_t b = buffer();
    std::vector<uint8_t> at_restore;
    rec().at(0x8001A158, "RestoreState", 2, [&](uint8_t*, recomp_context*) {
        at_restore.push_back(kit::r8(b + 100));
        return 0u;
    });
    rec().clear();
    kit::call(game::ResumeWorld);
    EXPECT_EQ(rec().names(), (std::vector<std::string>{"LoadTextScreen", "InitBox", "BuildView", "Layout", "RestoreState"}));
    const uint32_t box = kit::r32(kBoxWord);
    EXPECT_NE(box, 0u);
    EXPECT_EQ(rec().calls_of("InitBox")[0].args, (std::vector<uint32_t>{box, window_list_}));
    EXPECT_EQ(rec().calls_of("RestoreState")[0].args[1], 0u);
    EXPECT_EQ(at_restore, std::vector<uint8_t>{0xA5}) << "restored before the buffer is cleared";
    EXPECT_TRUE(all_zero(b));
    kit::w16(kModeWord, 1);
    rec().clear();
    kit::call(game::ResumeWorld);
    EXPECT_TRUE(rec().names().empty());
}

TEST_F(WorldStateTest, FlagSaveAndRestoreAndIdentity) {
    kit::w16(0x800DDB64, 1);
    kit::call(game::func_80026DA0, 0, 6);
    EXPECT_EQ(kit::r16(0x800DDB64), 0);
    EXPECT_EQ(kit::r16(0x800DDB66), 1);
    kit::call(game::func_80026DBC);
    EXPECT_EQ(kit::r16(0x800DDB64), 1);
    kit::call(game::func_80026DA0, 0, 3);
    kit::call(game::func_80026DA0, 0, 0);  // a second save overwrites the first
    kit::call(game::func_80026DBC);
    EXPECT_EQ(kit::r16(0x800DDB64), 1);
    kit::w32(0x800DDB60, 77);
    kit::call(game::ClearScreenRequest);
    EXPECT_EQ(kit::r32(0x800DDB60), 0u);
    for (uint32_t a : {0x80026E0Cu, 0x8002AFE8u, 0x8007F94Cu, 0x80082750u, 0x8008338Cu, 0x8008AA44u, 0x800988CCu,
                       0x8009F360u})
        EXPECT_EQ(kit::call(a, 0x80ABCDEFu, 1, 2, 3).u32(), 0x80ABCDEFu) << std::hex << a;
}

// The lock check: the check's verdict text shown in the field message; a failure leaves the
// lock and the message's own buttons; a success clears the lock at once and A or B opens the
// object exactly once (a kind-7 object also sets its flag).
class LockTest : public WorldStateTest {
protected:
    void SetUp() override {
        WorldStateTest::SetUp();
        rec().at(0x80078100, "LockCheck", 3, [this](uint8_t*, recomp_context*) { return verdict_; });
        rec().at(0x800115A0, "ShowFieldMessage", 1, [this](uint8_t*, recomp_context*) {
            const uint32_t m = new_group();
            kit::w32(m + 0x18, kOwnClose);
            kit::w32(m + 0x1C, kOwnClose);
            kit::w32(kFieldWindow, m);
            kit::call(game::WidgetListAppend, window_list_, m);
            for (int i = 0; i < 8 && kit::r8(m + game::mem::widget::state) != 3; i++) list_update();
            return m;
        });
        rec().at(0x800101A4, "CallObjectHandler", 3);
        rec().at(0x8001FDA8, "SetGameFlag", 2);
        rec().clear();
    }
    static constexpr uint32_t kOwnClose = 0x8001152C;
    uint32_t verdict_ = 0;
};

TEST_F(LockTest, FailureAndSuccessByKind) {
    struct Case {
        uint16_t kind;
        uint32_t ok;
        uint32_t button;
    } cases[] = {{1, 0, button::a}, {7, 0, button::b}, {1, 1, button::a}, {1, 1, button::b}, {7, 1, button::a},
                 {7, 1, button::b}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " ok " << c.ok);
        verdict_ = c.ok;
        const uint32_t object = kit::alloc(108, 8);
        kit::w16(object + 0x16, c.kind);
        const uint32_t lock = object + (c.kind == 1 ? 0x3C : 0x34);
        kit::w16(lock, 0x0123);
        kit::w16(object + 0x3A, 0x0456);
        rec().clear();
        kit::call(game::TryUnlockObject, object);
        EXPECT_EQ(rec().calls_of("LockCheck")[0].args, (std::vector<uint32_t>{0x80123450, 0x23, kTextBuffer}));
        EXPECT_EQ(rec().calls_of("ShowFieldMessage")[0].args[0], kTextBuffer);
        const uint32_t m = kit::r32(kFieldWindow);
        EXPECT_EQ(kit::r16(lock), c.ok ? 0 : 0x0123);
        EXPECT_EQ(kit::r32(m + 0x18), c.ok ? 0x8002A3B0u : kOwnClose);
        EXPECT_EQ(kit::r32(m + 0x1C), c.ok ? 0x8002A3B0u : kOwnClose);
        if (!c.ok) {
            EXPECT_EQ(kit::r32(m + game::mem::widget::class_data), 0u);
            kit::call(game::WidgetListClose, window_list_, m);
            continue;
        }
        EXPECT_EQ(kit::r32(m + game::mem::widget::class_data), object);
        rec().clear();
        press(c.button);
        press(button::a);
        press(button::b);
        EXPECT_EQ(rec().calls_of("CallObjectHandler").size(), 1u);
        EXPECT_EQ(rec().calls_of("CallObjectHandler")[0].args, (std::vector<uint32_t>{object, 0x7FFF, 0}));
        EXPECT_EQ(rec().calls_of("SetGameFlag").size(), c.kind == 7 ? 1u : 0u);
        if (c.kind == 7) { EXPECT_EQ(rec().calls_of("SetGameFlag")[0].args, (std::vector<uint32_t>{0x0456, 1})); }
        EXPECT_EQ(kit::r32(kFieldWindow), 0u);
        EXPECT_EQ(kit::r8(m + game::mem::widget::state), 5);
        for (int i = 0; i < 8 && !windows().empty(); i++) list_update();
    }
}

}  // namespace
}  // namespace kittest
