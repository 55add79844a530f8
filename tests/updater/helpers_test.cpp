// Versions, path checks, release notes, signatures and curl's command line.
#include <gtest/gtest.h>

#include <algorithm>

#include "fixture.h"
#include "internal.h"

namespace {

using updater::Version;

// The fourth number ranks the kind (0 for a pre-release, 1 for a plain release, 2 for a patch) and
// the fifth is the suffix's number. So "1.2.3-beta.2" gives 1, 2, 3, 0, 2. Text that doesn't fit
// gives no version at all.
TEST(UpdaterVersion, ParsesReleaseVersionsOnly) {
    struct Case { const char* text; std::optional<Version> want; };
    const Case cases[] = {
        {"1.2.3", Version{1, 2, 3, 1, 0}},
        {"v1.2.3", Version{1, 2, 3, 1, 0}},
        {"01.002.3", Version{1, 2, 3, 1, 0}},
        {"1.2.3-rc", Version{1, 2, 3, 0, 0}},
        {"1.2.3-beta.2", Version{1, 2, 3, 0, 2}},
        {"1.2.3-patch2", Version{1, 2, 3, 2, 2}},
        {"1.2.3-patch.2", Version{1, 2, 3, 2, 2}},
        {"1.2", std::nullopt},
        {"1.2.3.4", std::nullopt},
        {"1.2.3-Beta", std::nullopt},
        {"release-5", std::nullopt},
        {"1.2.3+build", std::nullopt},
        {"vv1.2.3", std::nullopt},
        {"99999999999.0.0", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(updater::parse_version(c.text), c.want) << c.text;
}

TEST(UpdaterVersion, OrdersPreReleasesReleasesAndPatches) {
    // Dereferencing without a check means this helper may only be given texts that parse.
    auto v = [](const char* t) { return *updater::parse_version(t); };
    // Pre-releases are ordered by number and not by name, so rc.1 comes before beta.2. Parts
    // compare as numbers, which puts 1.10.0 after 1.2.1.
    const char* ascending[] = {"1.2.0-rc.1", "1.2.0-beta.2", "1.2.0", "1.2.0-patch", "1.2.0-patch.1", "1.2.1", "1.10.0"};
    // Neighbouring pairs are compared, so the loop stops one short of the end: seven texts give
    // six comparisons.
    for (std::size_t i = 0; i + 1 < std::size(ascending); ++i)
        EXPECT_LT(v(ascending[i]), v(ascending[i + 1])) << ascending[i] << " < " << ascending[i + 1];
    EXPECT_EQ(v("1.2.0-alpha.3"), v("1.2.0-rc.3"));
    // A suffix without a number counts as 0.
    EXPECT_EQ(v("1.2.0-patch"), v("1.2.0-patch.0"));
}

TEST(UpdaterVersion, RunningVersionTakesTheVariableUnchanged) {
    ut::set_env("MORVA_UPDATE_VERSION", "");
    EXPECT_EQ(updater::running_version(), "1.1.0");
    ut::set_env("MORVA_UPDATE_VERSION", "v9.9.9-x");
    // The text comes back with its "v" and suffix, not in a parsed or normalised form.
    EXPECT_EQ(updater::running_version(), "v9.9.9-x");
    ut::set_env("MORVA_UPDATE_VERSION", "");
}

TEST(UpdaterPaths, OnlyPlainRelativePathsBelowTheInstallFolder) {
    // ".update" is refused only at the start of a path, so "x/.update/y" passes; "..a" is an
    // ordinary name because only a whole ".." part climbs up.
    for (const char* ok : {"a", "a/b", "a/b/", "x/.update/y", "lib/libmorva.so", "..a/b"})
        EXPECT_TRUE(updater::is_safe_update_path(ok)) << ok;
    // ".updates" is refused as well: the start of the path is compared with ".update", not the
    // whole first folder name.
    for (const char* bad : {"", "/a", "\\a", "a\\b", "C:/a", "a:b", "a//b", "./a", "a/./b", "a/../b", "..", "a/..",
                            ".update/x", ".updates", ".update"})
        EXPECT_FALSE(updater::is_safe_update_path(bad)) << bad;
    // The length is given because a plain literal would end at the zero byte and leave "a", which
    // is accepted.
    EXPECT_FALSE(updater::is_safe_update_path(std::string("a\0b", 3)));
}

TEST(UpdaterNotes, MarkdownBecomesShortPlainText) {
    const std::string body =
        "Built from abc123 on the build machine\n"
        "\n"
        "## Changes\n"
        "\n"
        "* Faster [saves](https://example.org/saves)\n"
        "  continued\n"
        "\n"
        "**Fixed** `crash`\n";
    // The line before the first heading is dropped, the indented line joins its list item, and
    // links and emphasis keep only their text. The blank line after the heading goes, while the
    // one between the item and the paragraph stays.
    EXPECT_EQ(updater::clean_release_notes(body), "Changes\n- Faster saves continued\n\nFixed crash\n");
    // Without any heading or list item everything stays, CR LF line ends included.
    EXPECT_EQ(updater::clean_release_notes("one\r\ntwo\r\n\r\nthree"), "one two\n\nthree\n");
    // A heading needs a space and text after its # signs. Neither line has both, so they are
    // joined as one ordinary paragraph.
    EXPECT_EQ(updater::clean_release_notes("#nohash\n###"), "#nohash ###\n");
}

TEST(UpdaterSignature, Base64SkipsEverythingOutsideTheAlphabet) {
    EXPECT_EQ(updater::decode_base64("TWFu"), (std::vector<uint8_t>{'M', 'a', 'n'}));
    // The line break inside the group is skipped, so this decodes like "TWE=".
    EXPECT_EQ(updater::decode_base64("TW\r\nE=\n"), (std::vector<uint8_t>{'M', 'a'}));
    EXPECT_EQ(updater::decode_base64(" T W E = = "), (std::vector<uint8_t>{'M', 'a'}));
    EXPECT_TRUE(updater::decode_base64("=").empty());
}

TEST(UpdaterSignature, AcceptsOnlyTheExactListUnderTheKey) {
    ut::Keys keys, other;
    const std::string list = "{\"format\": 1}\n";
    std::string sig = keys.sign(list);
    // A break after 40 characters stands for a signature file that was wrapped on the way.
    std::string wrapped = sig.substr(0, 40) + "\r\n" + sig.substr(40);
    // Cutting at the first '=' drops the padding and the final line break, leaving 86 characters
    // that still hold all 64 bytes.
    std::string bare = sig.substr(0, sig.find('='));
    EXPECT_TRUE(updater::signature_valid(list, sig, keys.public_hex()));
    EXPECT_TRUE(updater::signature_valid(list, wrapped, keys.public_hex()));
    EXPECT_TRUE(updater::signature_valid(list, bare, keys.public_hex()));
    std::string upper = keys.public_hex();
    std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
    EXPECT_TRUE(updater::signature_valid(list, sig, upper));

    std::string flipped = list;
    // This changes the 'o' of "format" (0x6f) to 'n' (0x6e); a single bit is enough to break the
    // signature.
    flipped[3] ^= 1;
    EXPECT_FALSE(updater::signature_valid(flipped, sig, keys.public_hex()));
    EXPECT_FALSE(updater::signature_valid(list + " ", sig, keys.public_hex()));
    EXPECT_FALSE(updater::signature_valid(list, sig, other.public_hex()));
    // The key has to be exactly 64 hex digits: this one has 63, the next 65, and the third has the
    // right length but starts with 'g'.
    EXPECT_FALSE(updater::signature_valid(list, sig, keys.public_hex().substr(1)));
    EXPECT_FALSE(updater::signature_valid(list, sig, keys.public_hex() + "0"));
    EXPECT_FALSE(updater::signature_valid(list, sig, "g" + keys.public_hex().substr(1)));
    EXPECT_FALSE(updater::signature_valid(list, "AAAA" + sig, keys.public_hex()));  // 67 bytes
    EXPECT_FALSE(updater::signature_valid(list, sig.substr(4), keys.public_hex()));  // 61 bytes
    EXPECT_FALSE(updater::signature_valid(list, "", keys.public_hex()));
}

TEST(UpdaterSignature, KeyFromTheVariableOnlyWithATestServer) {
    ut::set_env("MORVA_UPDATE_URL", "");
    ut::set_env("MORVA_UPDATE_KEY", std::string(64, 'a'));
    // The variable holds a well-formed key, but with no test server address set it is ignored.
    EXPECT_NE(updater::update_key_text(), std::string(64, 'a'));
    ut::set_env("MORVA_UPDATE_URL", "http://127.0.0.1:1");
    EXPECT_EQ(updater::update_key_text(), std::string(64, 'a'));
    // The base gets a closing slash that the variable doesn't have.
    EXPECT_EQ(updater::download_base(), "http://127.0.0.1:1/");
    ut::set_env("MORVA_UPDATE_URL", "");
    ut::set_env("MORVA_UPDATE_KEY", "");
}

// Matches whole arguments and returns end() when there is none. The iterator points into `args`,
// so it is no longer valid once that vector is assigned again.
std::vector<std::string>::const_iterator find_arg(const std::vector<std::string>& args, const std::string& a) {
    return std::find(args.begin(), args.end(), a);
}

TEST(UpdaterFetch, AddressesReachCurlOnlyAsTheValueOfUrl) {
    ut::set_env("MORVA_UPDATE_URL", "");
    ut::set_env("MORVA_UPDATE_RATE", "10k");
    // Standing alone, this would be read by curl as its -K option, naming a config file. As the
    // value after --url it is only an address.
    const std::string hostile = "-K/etc/passwd";
    auto args = updater::curl_arguments("/usr/bin/curl", hostile, "/tmp/out", true);
    // Without two arguments, size() - 2 would wrap round to a huge index.
    ASSERT_GE(args.size(), 2u);
    EXPECT_EQ(args[args.size() - 2], "--url");
    EXPECT_EQ(args.back(), hostile);
    // The address appears once, so it isn't also passed somewhere curl could take it for an
    // option.
    EXPECT_EQ(std::count(args.begin(), args.end(), hostile), 1);
    EXPECT_NE(find_arg(args, "--globoff"), args.end());
    EXPECT_NE(find_arg(args, "=https"), args.end());
    EXPECT_EQ(find_arg(args, "--limit-rate"), args.end());  // the rate alone does nothing
    EXPECT_NE(find_arg(args, "Accept: application/vnd.github+json"), args.end());
    EXPECT_NE(find_arg(args, "MorvaVelmaran/1.1.0"), args.end());

    ut::set_env("MORVA_UPDATE_URL", "http://127.0.0.1:1");
    args = updater::curl_arguments("/usr/bin/curl", "http://127.0.0.1:1/x", "/tmp/out", false);
    // The https-only restriction has to go with a test server, which speaks plain http.
    EXPECT_EQ(find_arg(args, "=https"), args.end());
    auto rate = find_arg(args, "--limit-rate");
    // This has to be fatal, because the next line reads the argument after `rate`.
    ASSERT_NE(rate, args.end());
    EXPECT_EQ(*(rate + 1), "10k");
    EXPECT_EQ(find_arg(args, "--max-time"), args.end());
    ut::set_env("MORVA_UPDATE_URL", "");
    ut::set_env("MORVA_UPDATE_RATE", "");
}

TEST(UpdaterFetch, OnlyWebAddressesAndPlainHttpOnlyForATestServer) {
    ut::set_env("MORVA_UPDATE_URL", "");
    EXPECT_TRUE(updater::address_allowed("https://example.org/a"));
    for (const char* bad : {"http://example.org/a", "file:///etc/passwd", "-o/tmp/x", "", "ftp://h/x", "HTTPS://h"})
        EXPECT_FALSE(updater::address_allowed(bad)) << bad;
    ut::set_env("MORVA_UPDATE_URL", "http://127.0.0.1:1");
    EXPECT_TRUE(updater::address_allowed("http://127.0.0.1:1/a"));
    // A test server adds plain http and nothing else.
    EXPECT_FALSE(updater::address_allowed("file:///etc/passwd"));
    ut::set_env("MORVA_UPDATE_URL", "");
}

TEST(UpdaterFetch, ExitCodesBecomeShortReasons) {
    // The output matters only for code 22, where the text after "error: " becomes the reason with
    // its line breaks removed ("a\nb\n" gives "ab"). Without that marker a general sentence is
    // used. The negative codes are not curl's own.
    struct Case { int code; const char* output; const char* want; };
    const Case cases[] = {
        {-2, "", "stopped"},
        {-1, "", "couldn't run curl"},
        {6, "", "no connection (couldn't find the server)"},
        {7, "", "no connection (couldn't reach the server)"},
        {22, "curl: (22) The requested URL returned error: 404\n", "404"},
        {22, "curl: (22) error: a\nb\n", "ab"},
        {22, "no reason here", "the server refused"},
        {22, "", "the server refused"},
        {28, "", "the connection timed out"},
        {35, "", "a secure connection couldn't be made"},
        {60, "", "a secure connection couldn't be made"},
        {3, "", "curl failed (3)"},
    };
    for (const auto& c : cases) EXPECT_EQ(updater::curl_result_text(c.code, c.output), c.want) << c.code;
}

TEST(UpdaterFiles, AtomicWriteCreatesFoldersAndReplaces) {
    ut::TempDir t;
    auto target = t.path / "a" / "b" / "record.json";
    // The first text is longer than the second, so an overwrite that didn't shorten the file would
    // leave a visible tail.
    ASSERT_TRUE(updater::write_file_atomic(target, "first, longer text"));
    ASSERT_TRUE(updater::write_file_atomic(target, "second"));
    EXPECT_EQ(ut::read_file(target), "second");
    // No temporary file may stay beside the target after a successful write.
    EXPECT_FALSE(std::filesystem::exists(t.path / "a" / "b" / "record.json.tmp"));
    EXPECT_EQ(updater::read_whole_file(t.path / "missing"), "");
}

TEST(UpdaterFiles, DigestIsBlake2b256InLowerCaseHex) {
    ut::TempDir t;
    ut::write_file(t.path / "f", "abc");
    EXPECT_EQ(updater::file_blake2b(t.path / "f"), ut::blake2b_hex("abc"));
    // The fixed BLAKE2b-256 digest of "abc" catches a mistake that the updater and the test helper
    // might share.
    EXPECT_EQ(updater::file_blake2b(t.path / "f"),
              "bddd813c634239723171ef3fee98579b94964e3bb1cb3e427262c8c068d52319");
    // A missing file gives an empty string, not the digest of empty input, so callers can tell the
    // two apart.
    EXPECT_EQ(updater::file_blake2b(t.path / "missing"), "");
}

} // namespace
