// Loading: the newest usable slot of the running variant, damaged and other-variant slots
// passed over, the variant check of the game's load screen, lookups through the alternative
// ids, per-save state restored on a load, a load that waits kept whole, and the menu entries.
#include "native_fixture.h"

namespace {

using namespace nstest;

// The helpers plant slot files with fixed times, write variant records and run a load with its
// messages captured. The tests then compare the bytes left at kBuffer and the pending load id with
// the images they planted.
class LoadTest : public NativeSaveTest {
protected:
    // A slot file holding `image`, written `seconds` into the fixed day.
    void plant(const char* suffix, const Bytes& image, int seconds) {
        // The file is written before its time is set, since writing it afterwards would replace
        // the planted time with the current one.
        put_file(slot(suffix), image);
        set_time(slot(suffix), seconds);
    }
    void record(const Bytes& image, const char* variant) {
        // The whole file is rewritten with one line added, the id as hex, a space and the variant.
        // The old text is read while the arguments are evaluated, so before write_file replaces
        // it.
        kit::write_file(versions(), (fs::exists(versions()) ? kit::read_file(versions()) : "") + hex16(id_of(image)) +
                                        " " + variant + "\n");
    }
    // Slot 3, the last save, is the only difference between the two: Continue may take it, Quick
    // Load must not.
    bool quick_load(std::string* err = nullptr) { return latest({0, 1, 2}, err); }
    bool continue_game(std::string* err = nullptr) { return latest({0, 1, 2, 3}, err); }
    bool latest(std::initializer_list<int> slots, std::string* err) {
        // The capture ends before the result is returned, so a failing load still hands its
        // messages to the caller, and the next capture can start.
        testing::internal::CaptureStderr();
        const bool ok = morva::load_latest_save(rdram_, &kit::last_context(), slots);
        const std::string e = testing::internal::GetCapturedStderr();
        if (err) *err = e;
        return ok;
    }
    Bytes buffer() const { return kit::read_bytes(kBuffer, kSize); }
    // The buffer as the validity double leaves it: the checksum word lowered by 8.
    static Bytes tested(Bytes image) {
        // The word lies in the last four bytes, highest byte first: the shifts run 24, 16, 8, 0
        // for kSize - 4 to kSize - 1. A loaded buffer is therefore compared with tested(image) and
        // not with the image as planted.
        const uint32_t lowered = kGoodSeal - 8;
        for (int i = 0; i < 4; i++) image[kSize - 4 + i] = static_cast<uint8_t>(lowered >> (24 - 8 * i));
        return image;
    }
};

TEST_F(LoadTest, QuickLoadTakesTheNewestSlotAndContinueTheLastSaveToo) {
    const Bytes quick = save_image(1), auto1 = save_image(2), auto2 = save_image(3), last = save_image(4);
    struct Case {
        const char* what;
        int quick_t, auto1_t, auto2_t, last_t;
        const Bytes* quick_load;
        const Bytes* continue_game;
    };
    // In the first case the times are 10, 3600, 20 and 7200: among slots 0 to 2 the first autosave
    // wins with 3600, and with slot 3 added the last save wins with 7200. With equal times the
    // lowest slot number must win, so the quick save is expected twice.
    const Case cases[] = {
        {"an autosave newer than the quick save", 10, 3600, 20, 7200, &auto1, &last},
        {"the quick save newest", 9000, 3600, 20, 7200, &quick, &quick},
        {"equal times: the slot order", 50, 50, 50, 50, &quick, &quick},
        {"the second autosave", 10, 20, 30, 5, &auto2, &auto2},
    };
    // Each case rewrites all four slots, so no file or time from the case before can decide the
    // result.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        plant("-quicksave.sav", quick, c.quick_t);
        plant("-autosave-1.sav", auto1, c.auto1_t);
        plant("-autosave-2.sav", auto2, c.auto2_t);
        plant("-lastsave.sav", last, c.last_t);
        ASSERT_TRUE(quick_load());
        // Both loads fill the same buffer, so each result is checked before the next load runs.
        EXPECT_EQ(buffer(), tested(*c.quick_load));
        ASSERT_TRUE(continue_game());
        EXPECT_EQ(buffer(), tested(*c.continue_game));
        // The id must follow the latest load, replacing the one quick_load left a moment before.
        EXPECT_EQ(morva::saves::state().pending_load_id, id_of(*c.continue_game));
    }
}

TEST_F(LoadTest, ANewerDamagedQuickSaveIsPassedOver) {
    // The checksum is off by one and the file is the newer one (200 against 100), so the search
    // has to meet it first and go on to the autosave.
    const Bytes damaged = save_image(1, kGoodSeal + 1), older = save_image(2);
    plant("-quicksave.sav", damaged, 200);
    plant("-autosave-1.sav", older, 100);
    std::string err;
    ASSERT_TRUE(quick_load(&err));
    EXPECT_EQ(err, "Saves: " + slot("-quicksave.sav").string() + " is damaged (its checksum), passed over\n");
    EXPECT_EQ(buffer(), tested(older));
    // Two slots get tested here, the damaged one and then the older one, and each test builds and
    // frees its own table, hence 2.
    EXPECT_EQ(count("BuildCrcTable"), count("FreeCrcTable"));
    EXPECT_EQ(count("BuildCrcTable"), 2u) << "a table for each test, none held by the game";
}

TEST_F(LoadTest, SavesOfAnotherVariantArePassedOver) {
    const Bytes plus = save_image(5), vantor = save_image(6), ours = save_image(7);
    record(plus, "morva-plus");
    record(vantor, "vantor-edition");
    record(ours, "original");
    // The newest file is tried first, so the messages name Morva Plus (300) before Vantor Edition
    // (100), and the variant remembered is that of the quick save, the last one refused.
    plant("-quicksave.sav", vantor, 100);
    plant("-autosave-1.sav", plus, 300);
    std::string err;
    EXPECT_FALSE(continue_game(&err));
    EXPECT_EQ(err, "Saves: " + slot("-autosave-1.sav").string() + " is from Morva Plus, passed over\n" + "Saves: " +
                       slot("-quicksave.sav").string() + " is from Vantor Edition, passed over\n");
    EXPECT_EQ(morva::passed_over_variant(), "vantor-edition") << "the last one passed over";
    EXPECT_EQ(morva::variant_display_name(morva::passed_over_variant()), "Vantor Edition");
    // Under Morva Plus its own save is found; a save without a record belongs to any variant.
    g_patch = 2;
    // The matching save is also the newest, so the search ends before it reaches the other
    // variant's quick save. The name kept from the failed search must be cleared by this one.
    ASSERT_TRUE(continue_game());
    EXPECT_EQ(buffer(), tested(plus));
    EXPECT_TRUE(morva::passed_over_variant().empty());
    // At 400 this save without a record is newer than the other two, so it is what a load under
    // patch 3 must take, although the quick save belongs to that variant.
    plant("-autosave-2.sav", save_image(8), 400);
    g_patch = 3;
    ASSERT_TRUE(continue_game());
    EXPECT_EQ(buffer(), tested(save_image(8)));
    // No usable slot: nothing, and no variant named.
    fs::remove_all(dir.path());
    fs::create_directories(dir.path());
    std::string quiet;
    // Missing slot files are skipped without a message, unlike damaged ones or those of another
    // variant.
    EXPECT_FALSE(continue_game(&quiet));
    EXPECT_EQ(quiet, "");
    EXPECT_TRUE(morva::passed_over_variant().empty());
}

TEST_F(LoadTest, VariantNamesForThePlayer) {
    const std::pair<const char*, const char*> cases[] = {{"morva-plus", "Morva Plus"},
                                                         {"vantor-edition", "Vantor Edition"},
                                                         {"morva-patch", "Morva Patch"},
                                                         {"original", "the original game"},
                                                         {"", "the original game"}};
    for (const auto& [id, name] : cases) EXPECT_EQ(morva::variant_display_name(id), name);
    // Patch number 4 has no variant of its own and falls back to "original", the same id as 0.
    const std::pair<uint32_t, const char*> ids[] = {{0, "original"}, {1, "morva-patch"}, {2, "morva-plus"},
                                                    {3, "vantor-edition"}, {4, "original"}};
    for (const auto& [patch, id] : ids) {
        g_patch = patch;
        EXPECT_STREQ(morva::current_variant_id(), id);
    }
}

TEST_F(LoadTest, TheGamesLoadScreenRefusesAnotherVariantsSave) {
    const Bytes vantor = save_image(9), mine = save_image(10);
    record(vantor, "vantor-edition");
    const uint32_t screen = game_alloc(0x200), a = 0x80200000, b = 0x80210000;
    kit::write_bytes(a, vantor.data(), kSize);
    kit::write_bytes(b, mine.data(), kSize);
    // Entries are 32 bytes apart with the buffer pointer at 0x7C: slot 2 is read at screen + 0xBC,
    // slot 1 at + 0x9C and slot 3 at + 0xDC.
    kit::w32(screen + 2 * 32 + 0x7C, a);
    kit::w32(screen + 1 * 32 + 0x7C, b);
    kit::w32(screen + 3 * 32 + 0x7C, 0x80000003);
    recomp_context ctx = hook_context();
    ctx.gpr[reg::s0] = screen;
    // 0x102 must select entry 2, the save recorded for another variant. Used whole, 258 would
    // index far beyond the 0x200 bytes allocated for the screen.
    ctx.gpr[reg::s1] = 0x102;  // the chosen slot is the low byte
    // A result of 1 refuses the save, with a notice and a sound; 0 lets the game go ahead.
    EXPECT_EQ(morva::morva_check_save_variant(rdram_, &ctx), 1u);
    EXPECT_EQ(notice(), "This save is from Vantor Edition: switch on the title screen");
    ASSERT_EQ(count("PlaySoundEffect"), 1u);
    EXPECT_EQ(rec->calls_of("PlaySoundEffect")[0].args, (std::vector<uint32_t>{0x800D9380, 1857, 0, 0x3F800000, 60, 0}));
    ctx.gpr[reg::s1] = 1;
    // This save has no record, so it is accepted, and accepting it also sets the pending id that
    // the later load relies on.
    EXPECT_EQ(morva::morva_check_save_variant(rdram_, &ctx), 0u);
    EXPECT_EQ(morva::saves::state().pending_load_id, id_of(mine));
    ctx.gpr[reg::s1] = 3;  // a buffer pointer that is not valid: the game goes ahead
    EXPECT_EQ(morva::morva_check_save_variant(rdram_, &ctx), 0u);
    EXPECT_EQ(count("PlaySoundEffect"), 1u);
}

TEST_F(LoadTest, ARecordIsFoundThroughTheAlternativeIds) {
    // Records keyed by the id over all bytes of the save: one for the save as sealed (found
    // once the game's test lowered its word, through the second alternative), one for the
    // bytes as they are (the first alternative).
    const Bytes sealed = save_image(11, kGoodSeal);
    Bytes lowered = sealed;
    // Changing the last byte alone equals lowering the whole word by 8 only while the low byte of
    // kGoodSeal is at least 8; otherwise the byte before it would change too.
    lowered[kSize - 1] = static_cast<uint8_t>(kGoodSeal - 8);
    kit::write_file(versions(), hex16(fnv(sealed, kSize)) + " morva-plus\n");
    kit::write_bytes(0x80200000, lowered.data(), kSize);
    EXPECT_EQ(morva::save_variant_of(rdram_, 0x80200000), "morva-plus");
    // The records file is replaced by hand below, so the module is reset and given its path again
    // before the second lookup.
    morva::reset_native_saves();
    morva_saves_set_path(pack());
    kit::write_file(versions(), hex16(fnv(lowered, kSize)) + " vantor-edition\n" + hex16(fnv(sealed, kSize)) + " morva-plus\n");
    EXPECT_EQ(morva::save_variant_of(rdram_, 0x80200000), "vantor-edition") << "the first alternative first";
    g_patch = 3;
    // The first alternative matches the running variant, and that settles it: the search must not
    // go on to the morva-plus record that the second alternative would find.
    EXPECT_EQ(morva::save_variant_of(rdram_, 0x80200000), "") << "its own variant";
}

TEST_F(LoadTest, ALoadRestoresTheSavesRulesAndBestiaryAndRestartsTheTimers) {
    const Bytes image = save_image(12);
    plant("-quicksave.sav", image, 100);
    // After the id come the rules word and then the groups beaten, read as hexadecimal: "a"
    // becomes 0xa in the set checked below.
    kit::write_file(dir / "save-rules.txt", hex16(id_of(image)) + " 1000000 a b\n");
    kit::write_file(dir / "save-bestiary.txt", hex16(id_of(image)) + " Wolf|2|0|9|-|1\n");
    frame();
    g_press = true;
    // The save has to be waiting before the load starts; otherwise the checks on the freed picture
    // and on the dropped save would have nothing to show.
    frame();  // a quick save waits, its picture taken
    ASSERT_TRUE(quick_load());
    testing::internal::CaptureStdout();
    // quick_load only fills the buffer and notes the pending id. The rules and bestiary are
    // checked after this call, which takes the buffer and uses up the id, leaving it 0.
    kit::call(0x8001A20Cu, kBuffer);
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(morva::fair_play_rules_word(), "1000000");
    EXPECT_EQ(morva::fair_play_rules().groups_beaten, (std::set<uint32_t>{0xa}));
    EXPECT_EQ(morva::bestiary_kinds().count("Wolf"), 1u);
    EXPECT_EQ(morva::saves::state().pending_load_id, 0u);
    EXPECT_EQ(count("FreeSavePicture"), 1u);
    frames(5);
    EXPECT_EQ(count("SaveGameToBuffer"), 0u) << "the save that waited is dropped";
}

TEST_F(LoadTest, ALoadThatWaitsKeepsItsBytesAndIds) {
    const Bytes chosen = save_image(13), plus = save_image(14), damaged = save_image(15, 1), vantor = save_image(16);
    record(plus, "morva-plus");
    record(vantor, "vantor-edition");
    // Chosen in the game's load screen during a fight: checked, then deferred.
    const uint32_t screen = game_alloc(0x200), game_buffer = 0x80200000;
    kit::write_bytes(game_buffer, chosen.data(), kSize);
    kit::w32(screen + 0x7C, game_buffer);
    recomp_context ctx = hook_context();
    ctx.gpr[reg::s0] = screen;
    ASSERT_EQ(morva::morva_check_save_variant(rdram_, &ctx), 0u);
    // The value 3 here puts the game in a fight, so the load requested next is held back instead
    // of reaching the game at once.
    kit::w8(0x800D80C8, 3);
    kit::call(0x8001A20Cu, game_buffer);
    const auto& s = morva::saves::state();
    const uint64_t id = s.pending_load_id;
    // The alternatives and the id are copies, while s refers to the live state: comparing through
    // s alone would not notice a change.
    const auto alternatives = s.pending_load_alternatives;
    EXPECT_EQ(id, id_of(chosen));
    // Quick Load finds only saves it passes over; another save refused on the load screen.
    plant("-quicksave.sav", plus, 100);
    plant("-autosave-1.sav", damaged, 200);
    EXPECT_FALSE(quick_load());
    // The game's own buffer now holds another save, so the waiting load can only come out right if
    // its bytes were copied when it was deferred.
    kit::write_bytes(game_buffer, vantor.data(), kSize);
    EXPECT_EQ(morva::morva_check_save_variant(rdram_, &ctx), 1u);
    // The bytes are compared with the image itself and not with tested(image): neither the
    // passed-over slots nor the refused save may leave a trace in the buffer.
    EXPECT_EQ(buffer(), chosen);
    EXPECT_EQ(s.pending_load_id, id);
    EXPECT_EQ(s.pending_load_alternatives.whole, alternatives.whole);
    EXPECT_EQ(s.pending_load_alternatives.sealed, alternatives.sealed);
    // Once the fight is over a single frame must carry out the waiting load, once and with the
    // bytes first chosen.
    walking();
    testing::internal::CaptureStdout();
    frame();
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded[0], chosen);
}

TEST_F(LoadTest, QuickLoadEntryOnlyWithAUsableQuickOrAutoSave) {
    const uint32_t list = 0x80220000, holder = game_alloc(4);
    kit::w32(holder, list);
    recomp_context ctx = hook_context();
    ctx.gpr[reg::s1] = holder;
    struct Case {
        const char* file;  // the one slot file there; nullptr: none
        std::size_t size;
        bool entry;
    };
    // Files filled with zero bytes are enough for an entry, so what counts is the slot and the
    // size: 7169 bytes gives none, nor does a last save of the right size.
    const Case cases[] = {{nullptr, 0, false},           {"-lastsave.sav", kSize, false},
                          {"-autosave-2.sav", 7169, false}, {"-autosave-2.sav", kSize, true},
                          {"-quicksave.sav", kSize, true},  {"-autosave-1.sav", kSize, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file ? c.file : "none");
        for (int s = 0; s < 4; s++) fs::remove(morva::save_slot_path(s));
        if (c.file) put_file(slot(c.file), Bytes(c.size));
        // The recorder is cleared in each case, so the counts and the first recorded call belong
        // to that case alone.
        rec->clear();
        morva::add_quick_load_entry(rdram_, &ctx);
        ASSERT_EQ(count("ListAppend"), c.entry ? 1u : 0u);
        if (!c.entry) continue;
        const uint32_t widget = rec->calls_of("ListAppend")[0].args[1];
        EXPECT_EQ(rec->calls_of("ListAppend")[0].args[0], list);
        EXPECT_EQ(rec->calls_of("TextBoxInit")[0].args, (std::vector<uint32_t>{widget, 0x80F81140, 400}));
        EXPECT_EQ(kit::read_string(0x80F81140), "Quick Load");
        EXPECT_EQ(kit::r16(widget + 0x5E), 31251u);
        EXPECT_EQ(rec->calls_of("operator_new")[0].args[0], 124u);
    }
    // The holder's word is not a usable list pointer, so the function must leave before it
    // allocates a widget.
    kit::w32(holder, 0x80000002);  // no list
    rec->clear();
    morva::add_quick_load_entry(rdram_, &ctx);
    EXPECT_EQ(count("operator_new"), 0u);
}

TEST_F(LoadTest, InAFightTheMenuGetsTheGamesLoadEntryThenQuickLoad) {
    put_file(slot("-quicksave.sav"), save_image(1));
    const uint32_t list = 0x80220000, holder = game_alloc(4), table = game_alloc(0x300), load_text = kit::alloc_string("Load");
    kit::w32(holder, list);
    // The text of the Load entry is reached in two steps: the word at 0x800DA0D8 points to the
    // table, and the table holds the string pointer at 0x280.
    kit::w32(table + 0x280, load_text);
    kit::w32(0x800DA0D8, table);
    recomp_context ctx = hook_context();
    ctx.gpr[reg::s1] = holder;
    morva::morva_fight_menu_entries(rdram_, &ctx);
    EXPECT_EQ(count("ListAppend"), 0u) << "not in a fight";
    kit::w8(0x800D80C8, 3);
    morva::morva_fight_menu_entries(rdram_, &ctx);
    // The calls come back in the order made, so index 0 must be the Load entry and index 1 Quick
    // Load; the call outside a fight added none before them.
    const auto inits = rec->calls_of("TextBoxInit");
    ASSERT_EQ(inits.size(), 2u);
    EXPECT_EQ(inits[0].args[1], load_text);
    EXPECT_EQ(inits[1].args[1], 0x80F81140u);
    EXPECT_EQ(kit::r16(inits[0].args[0] + 0x5E), 160u);
    EXPECT_EQ(kit::r16(inits[1].args[0] + 0x5E), 31251u);
    kit::w32(0x800DA0D8, 0);  // no text table: nothing
    rec->clear();
    // Without the table neither entry appears, not even Quick Load, though its slot file is still
    // there.
    morva::morva_fight_menu_entries(rdram_, &ctx);
    EXPECT_EQ(count("ListAppend"), 0u);
}

}  // namespace
