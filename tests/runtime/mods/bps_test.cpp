// BPS patches: every action, the results for malformed patches and sizes, and a fuzz run over
// damaged patches. Expected outputs are worked out from the format's rules by hand.
#include <gtest/gtest.h>

#include <random>

#include "bps_writer.h"
#include "fuzz.h"
#include "recomp/bps.h"

namespace {

using kit::Bytes;
using recomp::mods::BpsResult;

// Checks apply_bps_patch in three ways: a table of hand-made patches with their expected results,
// damaged copies of one good patch, and random actions compared with a small model. The tests
// share a 32-byte source, and BpsWriter turns a chain of actions into the bytes of a patch.
// Malformed patches come from actions with bad ranges, from raw() bytes, or from edits made after
// build(). The table and the damaged patches also check that a refused patch leaves the target as
// the caller passed it.
Bytes bps_source() {
    Bytes s(32);
    // Byte i is 0x10 + i, up to 0x2F, so a value in the output tells which source offset it came
    // from: 0x2E is offset 30.
    for (std::size_t i = 0; i < s.size(); i++) s[i] = static_cast<uint8_t>(0x10 + i);
    return s;
}

// Encodes a lone number for raw(), so that a case can write an action header whose length does not
// match the bytes after it. A header is ((length - 1) << 2) | action, where action 1 is a target
// read.
Bytes number_bytes(uint64_t v) {
    Bytes out;
    kit::put_bps_number(out, v);
    return out;
}

// The output is compared only when the result is Patched, so the rows for refused patches leave it
// empty.
struct BpsCase {
    const char* what;
    Bytes patch;
    BpsResult result;
    Bytes output;  // when patched
};

TEST(BpsPatchTest, ActionsBuildTheTargetAndMalformedPatchesAreRefused) {
    const Bytes src = bps_source();
    const Bytes eight_mib(8 << 20, 0x5A);
    // The header asks for 14 bytes but only 2 are carried. With the 12 bytes of the footer that
    // makes exactly 14, so the read would end on the patch's last byte. A bound on the whole patch
    // size would let it through; the bound has to be the start of the footer.
    Bytes tail_in_footer = kit::BpsWriter(32, 14).raw(number_bytes((13u << 2) | 1)).raw({1, 2}).build();
    Bytes short_footer = kit::BpsWriter(32, 0).build();
    // The footer is three checksums of 4 bytes each, so dropping one byte leaves 11.
    short_footer.pop_back();
    Bytes bad_magic = kit::BpsWriter(32, 32).source_read(32).build(src, src);
    bad_magic[3] = '2';
    // 7 continuation bytes of 0x7F then a last one: far above 2^48.
    Bytes huge_number = kit::BpsWriter(32, 32).raw({0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0xFF}).build();
    Bytes truncated_number = kit::BpsWriter(32, 32).build();
    // Keeps just the four magic bytes. A number ends at a byte with its high bit set, and 0x20 has
    // it clear, so the source size runs off the end of the patch.
    truncated_number.resize(4);
    truncated_number.push_back(0x20);  // a number that never ends

    // Checksums that do not match are no reason to refuse, as one row states. Nor is an output
    // shorter than the declared size: the row of mixed actions declares 10 bytes and writes 2 + 1
    // + 2 + 1 + 3 = 9. Writing past the declared size is refused.
    const BpsCase cases[] = {
        {"3 bytes", {'B', 'P', 'S'}, BpsResult::Malformed, {}},
        {"fourth magic byte not 1", bad_magic, BpsResult::Malformed, {}},
        {"truncated size number", truncated_number, BpsResult::Malformed, {}},
        {"a 16 MiB patch on 8 MiB", kit::BpsWriter(16 << 20, 16 << 20).source_read(16 << 20).build(),
         BpsResult::SourceSize, {}},
        {"one source read of the whole source", kit::BpsWriter(32, 32).source_read(32).build(src, src),
         BpsResult::Patched, src},
        {"metadata is skipped", kit::BpsWriter(32, 2, "<xml/>").source_read(2).build(), BpsResult::Patched, {0x10, 0x11}},
        {"target copy of 8 after one byte repeats it",
         kit::BpsWriter(32, 9).target_read({0xAB}).target_copy(0, 8).build(), BpsResult::Patched, Bytes(9, 0xAB)},
        {"target copy of 4 two back repeats a pair",
         kit::BpsWriter(32, 6).target_read({1, 2}).target_copy(0, 4).build(), BpsResult::Patched, {1, 2, 1, 2, 1, 2}},
        {"mixed actions and cursors",
         // source read 0x10 0x11; target read 9; source copy from 30 (31 32 become 0x2E 0x2F);
         // source copy back to 4 (cursor 32 - 28); target copy of 3 from 1 (0x11 9 0x2E).
         kit::BpsWriter(32, 10)
             .source_read(2)
             .target_read({9})
             .source_copy(30, 2)
             .source_copy(-28, 1)
             .target_copy(1, 3)
             .build(),
         BpsResult::Patched, {0x10, 0x11, 9, 0x2E, 0x2F, 0x14, 0x11, 9, 0x2E}},
        {"wrong checksums, valid actions", kit::BpsWriter(32, 3).source_read(3).build(), BpsResult::Patched,
         {0x10, 0x11, 0x12}},
        {"last action ends inside the footer", tail_in_footer, BpsResult::Malformed, {}},
        {"footer of 11 bytes", short_footer, BpsResult::Malformed, {}},
        {"source read past the source", kit::BpsWriter(32, 40).source_read(33).build(), BpsResult::Malformed, {}},
        {"target read past the patch", kit::BpsWriter(32, 40).raw(number_bytes((39u << 2) | 1)).build(),
         BpsResult::Malformed, {}},
        {"source copy before the source", kit::BpsWriter(32, 4).source_copy(-1, 1).build(), BpsResult::Malformed, {}},
        {"source copy past the source", kit::BpsWriter(32, 4).source_copy(30, 3).build(), BpsResult::Malformed, {}},
        {"source copy at an offset near 2^48",
         kit::BpsWriter(32, 4).source_copy((int64_t{1} << 46) - 1, 2).build(), BpsResult::Malformed, {}},
        {"target copy from the output's end", kit::BpsWriter(32, 4).target_read({1}).target_copy(1, 1).build(),
         BpsResult::Malformed, {}},
        {"target copy before the output", kit::BpsWriter(32, 4).target_read({1}).target_copy(-1, 1).build(),
         BpsResult::Malformed, {}},
        {"target copy with nothing written", kit::BpsWriter(32, 4).target_copy(0, 1).build(), BpsResult::Malformed, {}},
        {"a number above 2^48", huge_number, BpsResult::Malformed, {}},
        {"output past the declared target size", kit::BpsWriter(32, 4).source_read(8).build(), BpsResult::Malformed, {}},
        {"endless target copy past the declared size",
         kit::BpsWriter(32, 16).target_read({7}).target_copy(0, uint64_t{1} << 40).build(), BpsResult::Malformed, {}},
        {"a target above 64 MiB, refused before reserving", kit::BpsWriter(32, (64u << 20) + 1).build(),
         BpsResult::Malformed, {}},
    };
    for (const BpsCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The SourceSize row declares a 16 MiB source, so it gets one that is large but half that
        // size. The 32-byte source fits the size declared by the other rows that reach that check.
        const Bytes& source = c.result == BpsResult::SourceSize ? eight_mib : src;
        // Starts with a marker byte, not empty, so a refusal that cleared the target or left
        // partial output in it would show.
        Bytes target{0xEE};
        EXPECT_EQ(recomp::mods::apply_bps_patch(source, c.patch, target), c.result);
        if (c.result == BpsResult::Patched)
            EXPECT_EQ(target, c.output);
        else
            EXPECT_EQ(target, Bytes{0xEE});  // left as it was
    }
}

TEST(BpsPatchTest, FuzzedPatchesGiveAResultAndStayInBounds) {
    const Bytes src = bps_source();
    // The actions write 4 + 3 + 6 + 20 + 15 = 48 bytes, the declared size. The first source copy
    // leaves its cursor at 16, so the second, at -5, reads offsets 11 to 25. The target copy
    // starts at 2 with 13 bytes written and so overlaps its own output.
    const Bytes good = kit::BpsWriter(32, 48)
                           .source_read(4)
                           .target_read({1, 2, 3})
                           .source_copy(10, 6)
                           .target_copy(2, 20)
                           .source_copy(-5, 15)
                           .build(src);
    kit::Fuzz fuzz(0xB95, 4000);
    for (int i = 0; i < fuzz.cases; i++) {
        SCOPED_TRACE(fuzz.at(i));
        Bytes patch = good;
        // Kinds 0 to 2 each have their own damage; 3 and 4 both fall to the last branch, so byte
        // mutations get two cases in five.
        const int kind = static_cast<int>(fuzz.rng() % 5);
        if (kind == 0) {
            // The new size is 0 to size - 1, so an empty patch can come up too.
            patch.resize(fuzz.rng() % patch.size());  // truncated
        } else if (kind == 1) {
            // An overlong number spliced in: continuation bytes at a random place.
            const std::size_t at = 4 + fuzz.rng() % (patch.size() - 4);
            // Puts in 2 to 11 bytes with the high bit clear, which lengthen a number if they land
            // in one. The place is at least 4, past the magic, since a broken magic would end the
            // run before any number is decoded.
            patch.insert(patch.begin() + static_cast<std::ptrdiff_t>(at), 2 + fuzz.rng() % 10, 0x7F);
        } else if (kind == 2) {
            // Short footers.
            patch.resize(patch.size() - 1 - fuzz.rng() % 12);
        } else {
            // Four mutation calls for kind 3 and five for kind 4.
            for (int k = 0; k < 1 + kind; k++) kit::mutate_bytes(patch, fuzz.rng);
        }
        Bytes target;
        const BpsResult r = recomp::mods::apply_bps_patch(src, patch, target);
        EXPECT_TRUE(r == BpsResult::Patched || r == BpsResult::Malformed || r == BpsResult::SourceSize);
        // The target went in empty, so it has to come back empty after a refusal.
        if (r != BpsResult::Patched) { EXPECT_TRUE(target.empty()); }
        // Damage can change the declared target size; whatever it says, the output may not exceed
        // the 64 MiB limit.
        EXPECT_LE(target.size(), std::size_t{64} << 20);
    }
}

// Random actions with lengths and cursor moves around the ends of the source and the output,
// applied by a byte-at-a-time model of the rules as they are written; the patcher must agree.
TEST(BpsPatchTest, RandomActionsNearTheEndsMatchAByteModel) {
    const Bytes src = bps_source();
    kit::Fuzz fuzz(0xB96, 3000);
    for (int i = 0; i < fuzz.cases; i++) {
        SCOPED_TRACE(fuzz.at(i));
        // The target is 1 to 96 bytes while six actions of up to 40 can ask for 240, so running
        // past the declared size comes up as well as fitting in it.
        const uint64_t target_size = 1 + fuzz.rng() % 96;
        kit::BpsWriter w(src.size(), target_size);
        Bytes model;
        bool valid = true;
        // Both cursors last across actions, and copy offsets are relative to where the previous
        // copy of the same kind stopped. Source reads and target reads move neither.
        int64_t source_cursor = 0, target_cursor = 0;
        const int actions = 1 + static_cast<int>(fuzz.rng() % 6);
        // Stops after the first bad action, so one refusal is expected and nothing after it
        // matters.
        for (int a = 0; a < actions && valid; a++) {
            const uint64_t length = 1 + fuzz.rng() % 40;
            const int64_t offset = static_cast<int64_t>(fuzz.rng() % 81) - 40;
            // The action is still given to the writer below, so the patcher meets it; the model's
            // content no longer counts once valid is false.
            if (model.size() + length > target_size) valid = false;
            switch (fuzz.rng() % 4) {
                case 0:
                    w.source_read(length);
                    // A source read takes its offset from the output position, not from the source
                    // cursor: with 20 bytes written, 12 more reach the end of the 32-byte source
                    // and 13 are refused.
                    if (model.size() + length > src.size()) valid = false;
                    for (uint64_t k = 0; valid && k < length; k++) model.push_back(src[model.size()]);
                    break;
                case 1: {
                    Bytes carried(length);
                    for (auto& b : carried) b = static_cast<uint8_t>(fuzz.rng());
                    w.target_read(carried);
                    model.insert(model.end(), carried.begin(), carried.end());
                    break;
                }
                case 2:
                    w.source_copy(offset, length);
                    source_cursor += offset;
                    // The range may end exactly at the source's end: a cursor of 30 allows a
                    // length of 2 but not 3.
                    if (source_cursor < 0 || source_cursor + static_cast<int64_t>(length) > static_cast<int64_t>(src.size()))
                        valid = false;
                    for (uint64_t k = 0; valid && k < length; k++) model.push_back(src[source_cursor++]);
                    break;
                default:
                    w.target_copy(offset, length);
                    target_cursor += offset;
                    // Just the start is checked, because each byte pushed extends what can be
                    // read. With one byte written, a copy of 8 from 0 repeats it. An empty output
                    // has no valid start, not even 0.
                    if (target_cursor < 0 || target_cursor >= static_cast<int64_t>(model.size())) valid = false;
                    for (uint64_t k = 0; valid && k < length; k++) model.push_back(model[target_cursor++]);
                    break;
            }
        }
        // A bad action is the writer's last one.
        Bytes target;
        ASSERT_EQ(recomp::mods::apply_bps_patch(src, w.build(), target), valid ? BpsResult::Patched : BpsResult::Malformed);
        // Comparing whole vectors also fixes the size: a valid run that stops short of target_size
        // must return only the bytes written.
        if (valid) { EXPECT_EQ(target, model); }
    }
}

}  // namespace
