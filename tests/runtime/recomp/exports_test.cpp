// The two export tables and the locked queries of the mod context.
#include <thread>

#include "kit.h"
#include "recomp/exports.h"
#include "recomp/games.h"
#include "recomp/heap.h"
#include "recomp/mods.h"

namespace {

void other(uint8_t*, recomp_context*) {}
void indexed(uint8_t*, recomp_context*, uint64_t) {}

TEST(ExportsTest, TablesLookupAndNoReplacement) {
    // The tables outlive a single test, so they are cleared here and again at the end; a name left
    // over from earlier would win over the one registered below.
    recomp::clear_mod_exports();
    recomp::mods::register_heap_exports();
    recomp::register_mod_index_export("recomp_get_config_u32", indexed);
    EXPECT_EQ(recomp::find_mod_export("recomp_alloc"), game::recomp_alloc);
    EXPECT_EQ(recomp::find_mod_export("recomp_free"), game::recomp_free);
    EXPECT_EQ(recomp::find_mod_export("recomp_get_config_u32"), nullptr) << "that name is in the other table";
    EXPECT_EQ(recomp::find_mod_index_export("recomp_get_config_u32"), indexed);
    EXPECT_EQ(recomp::find_mod_index_export("recomp_alloc"), nullptr);
    EXPECT_EQ(recomp::find_mod_export("Recomp_alloc"), nullptr) << "case matters";
    EXPECT_EQ(recomp::find_mod_export("recomp_allo"), nullptr);
    recomp::register_mod_export("recomp_alloc", other);
    EXPECT_EQ(recomp::find_mod_export("recomp_alloc"), game::recomp_alloc) << "the first registration stays";
    recomp::clear_mod_exports();
}

TEST(ExportsTest, QueriesTakeTheModContextMutex) {
    // While another thread holds the mutex, a query waits for it.
    std::unique_lock held(recomp::mods::mod_context_mutex());
    // Atomic because this thread reads it before the join, while the worker may be writing it.
    std::atomic<bool> answered{false};
    std::thread t([&] {
        EXPECT_EQ(recomp::get_mod_id(0), "");  // no mods are opened: every index answers empty
        EXPECT_EQ(recomp::get_dependency_state(0, "x"), recomp::mods::DependencyStatus::NotADependency);
        EXPECT_EQ(recomp::get_mod_config_value(0, "opt").kind, recomp::mods::ConfigValue::Kind::None);
        answered = true;
    });
    // Gives the worker time to reach the mutex; queries that did not lock would let it set the
    // flag within these 30 ms.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    // Must not be an ASSERT: returning here would destroy t while it is still joinable, which
    // calls std::terminate.
    EXPECT_FALSE(answered);
    // Has to come before the join, since the worker cannot finish while this thread holds the
    // mutex.
    held.unlock();
    t.join();
    EXPECT_TRUE(answered);
}

TEST(ModContextTest, RegistersGameIdsOnceInOrder) {
    recomp::mods::ModContext context;
    context.register_mod_game_id("b");
    context.register_mod_game_id("a");
    // The repeated b is dropped and keeps its first place, so the list is b, a.
    context.register_mod_game_id("b");
    EXPECT_EQ(context.mod_game_ids(), (std::vector<std::string>{"b", "a"}));
    // Starts nonzero so that the 0 expected below shows that load_mods wrote it.
    uint32_t size = 123;
    recomp::GameEntry entry;
    entry.mod_game_id = "a";  // a known game with no mods: nothing to load, nothing used
    EXPECT_TRUE(context.load_mods(entry, "", nullptr, 0x81000000, size).empty());
    EXPECT_EQ(size, 0u);
    const auto errors = context.scan_mod_folder("/nonexistent");  // a folder that cannot be listed
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].error, recomp::mods::ModOpenError::FileError);
    EXPECT_EQ(recomp::mods::mod_load_error_text(0), "Good");
}

}  // namespace
