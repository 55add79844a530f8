/*
 * Pins the JSON form of the replacement database and the operations on it. The first group of
 * tests parses literal documents, checks the resulting members and writes them back, covering
 * defaults, older layouts, odd enumeration values and malformed input. The second group works on
 * databases built in memory: hash texts, the index from hash to texture position, wildcard
 * matching and the choice of operation and shift. The index is derived from the texture list:
 * parsing fills it, while code that sets the list directly has to call buildIndex before looking
 * anything up.
 */
#include <gtest/gtest.h>

#include <sstream>

#include <nlohmann/json.hpp>

#include "texture_packs/replacement_database.h"

using namespace Prism;

namespace {

ReplacementDatabase parse(const std::string& text) {
    return parseReplacementDatabase(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

// The expectation only records a failure; the text written so far is still returned, so the
// caller's comparison runs as well.
std::string write(const ReplacementDatabase& database) {
    std::ostringstream stream;
    EXPECT_TRUE(writeReplacementDatabase(stream, database));
    return stream.str();
}

// Compared byte for byte, so the four-space indent, the sorted keys, the unescaped non-ASCII name
// and the final newline are all part of the format. The first texture has no "operation" or
// "shift" because both are Auto, while empty paths and hash texts are written out.
const char* const Golden = R"({
    "configuration": {
        "autoPath": "rice",
        "configurationVersion": 3,
        "defaultOperation": "stall",
        "defaultShift": "none",
        "hashVersion": 4
    },
    "extraFiles": [
        "readme.txt",
        "ünïcode.txt"
    ],
    "operationFilters": [
        {
            "operation": "preload",
            "wildcard": "ui/*"
        }
    ],
    "shiftFilters": [
        {
            "shift": "none",
            "wildcard": "world/*.png"
        }
    ],
    "textures": [
        {
            "hashes": {
                "prism": "0123456789abcdef",
                "rice": "a1b2c3d4#0#2"
            },
            "path": "ui/menu.png"
        },
        {
            "hashes": {
                "prism": "00000000000000ff",
                "rice": ""
            },
            "operation": "stream",
            "path": "",
            "shift": "half"
        }
    ]
}
)";

// What a default-constructed database writes: empty lists stay as [] on one line and are not left
// out.
const char* const GoldenEmpty = R"({
    "configuration": {
        "autoPath": "prism",
        "configurationVersion": 3,
        "defaultOperation": "stream",
        "defaultShift": "half",
        "hashVersion": 5
    },
    "extraFiles": [],
    "operationFilters": [],
    "shiftFilters": [],
    "textures": []
}
)";

TEST(ReplacementDatabaseJson, GoldenDocumentsRoundTripByteForByte) {
    for (const char* golden : {Golden, GoldenEmpty}) {
        ReplacementDatabase database = parse(golden);
        EXPECT_EQ(write(database), golden);
    }
    ReplacementDatabase database = parse(Golden);
    ASSERT_EQ(database.textures.size(), 2u);
    EXPECT_EQ(database.textures[1].operation, ReplacementOperation::Stream);
    EXPECT_EQ(database.textures[0].operation, ReplacementOperation::Auto);
    // Parsing has already built the index: hash 0xff belongs to the second texture, position 1.
    EXPECT_EQ(database.index.at(0xff), 1u);
    EXPECT_EQ(write(ReplacementDatabase()), GoldenEmpty);
}

// A missing "configuration" gives the current defaults: version 3, hash version 5, shift half. If
// the object is there but lacks keys, both versions fall back to 1, and the default shift depends
// on the layout version: none below 3, half from 3 on. "Half" with a capital is not in the table
// and reads as none. Numbers are converted before that choice: 3.9 becomes 3, -1 wraps to
// 0xFFFFFFFF and so gives half, and 1e300 becomes 0 and gives none.
TEST(ReplacementDatabaseJson, ConfigurationDefaultsFollowTheLayoutVersion) {
    struct Case {
        const char* document;
        ReplacementShift shift;
        uint32_t version;
        uint32_t hashVersion;
    } cases[] = {
        {R"({})", ReplacementShift::Half, 3, 5},
        {R"({"configuration": {}})", ReplacementShift::None, 1, 1},
        {R"({"configuration": {"configurationVersion": 2}})", ReplacementShift::None, 2, 1},
        {R"({"configuration": {"configurationVersion": 3}})", ReplacementShift::Half, 3, 1},
        {R"({"configuration": {"configurationVersion": 7, "hashVersion": 4}})", ReplacementShift::Half, 7, 4},
        {R"({"configuration": {"configurationVersion": 1, "defaultShift": "half"}})", ReplacementShift::Half, 1, 1},
        {R"({"configuration": {"configurationVersion": 3, "defaultShift": "Half"}})", ReplacementShift::None, 3, 1},
        {R"({"configuration": {"configurationVersion": true}})", ReplacementShift::None, 1, 1},
        {R"({"configuration": {"configurationVersion": 3.9}})", ReplacementShift::Half, 3, 1},
        {R"({"configuration": {"configurationVersion": -1}})", ReplacementShift::Half, 0xFFFFFFFF, 1},
        {R"({"configuration": {"configurationVersion": 1e300}})", ReplacementShift::None, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.document);
        ReplacementDatabase database = parse(c.document);
        EXPECT_EQ(database.configuration.defaultShift, c.shift);
        EXPECT_EQ(database.configuration.configurationVersion, c.version);
        EXPECT_EQ(database.configuration.hashVersion, c.hashVersion);
        EXPECT_TRUE(database.textures.empty() && database.extraFiles.empty());
    }
    // An old layout is written as the current one; its shift as read, so a re-read keeps it.
    ReplacementDatabase old = parse(R"({"configuration": {"configurationVersion": 1}})");
    nlohmann::json written = old;
    EXPECT_EQ(written["configuration"]["configurationVersion"], 3);
    // The shift has to be written out: with the version raised to 3, a missing key would read as
    // half and change the meaning of the old file.
    EXPECT_EQ(written["configuration"]["defaultShift"], "none");
    EXPECT_EQ(parse(write(old)).configuration.defaultShift, ReplacementShift::None);
}

TEST(ReplacementDatabaseJson, EntriesFiltersAndTheOldHashKey) {
    // The first texture has only the old hash key and the second has both, where "prism" must win.
    // The third spells out "auto", and the fourth gives values of the wrong type, which are not
    // errors for enumerations. Each filter list has one entry with a missing key.
    ReplacementDatabase database = parse(R"({
        "textures": [
            {"hashes": {"prismv1": "00000000000000aa"}},
            {"hashes": {"prismv1": "00000000000000aa", "prism": "00000000000000bb", "rice": "r"}},
            {"path": "a", "operation": "auto", "shift": "auto"},
            {"operation": 3, "shift": null}
        ],
        "operationFilters": [{"wildcard": "ui\\icons\\*"}, {"operation": "stall"}],
        "shiftFilters": [{"wildcard": "w\\*", "shift": "none"}, {}]
    })");
    ASSERT_EQ(database.textures.size(), 4u);
    EXPECT_EQ(database.textures[0].hashes.prism, "00000000000000aa");
    EXPECT_EQ(database.textures[1].hashes.prism, "00000000000000bb");
    EXPECT_EQ(database.textures[1].hashes.rice, "r");
    // Values outside an enumeration's table read as its first value.
    EXPECT_EQ(database.textures[3].operation, ReplacementOperation::Preload);
    EXPECT_EQ(database.textures[3].shift, ReplacementShift::None);

    // Backslashes in wildcards become forward slashes on reading.
    EXPECT_EQ(database.operationFilters[0].wildcard, "ui/icons/*");
    // A filter without an operation reads as stream, and one without a shift as half.
    EXPECT_EQ(database.operationFilters[0].operation, ReplacementOperation::Stream);
    EXPECT_EQ(database.operationFilters[1].operation, ReplacementOperation::Stall);
    EXPECT_EQ(database.shiftFilters[0].wildcard, "w/*");
    EXPECT_EQ(database.shiftFilters[1].shift, ReplacementShift::Half);

    nlohmann::json written = database;
    // The old key is migrated: only "prism" and "rice" are written.
    EXPECT_EQ(written["textures"][0]["hashes"], (nlohmann::json{{"prism", "00000000000000aa"}, {"rice", ""}}));
    // Auto is written by leaving the key out, so the explicit "auto" values of the input
    // disappear.
    EXPECT_EQ(written["textures"][2], (nlohmann::json{{"path", "a"}, {"hashes", {{"prism", ""}, {"rice", ""}}}}));
    EXPECT_EQ(written["operationFilters"][0]["wildcard"], "ui/icons/*");
    EXPECT_EQ(written["shiftFilters"][0], (nlohmann::json{{"wildcard", "w/*"}, {"shift", "none"}}));

    // Values outside the tables are written as the first string.
    ReplacementDatabase odd;
    odd.configuration.autoPath = static_cast<ReplacementAutoPath>(9);
    odd.textures.push_back({.operation = static_cast<ReplacementOperation>(9)});
    written = odd;
    EXPECT_EQ(written["configuration"]["autoPath"], "prism");
    EXPECT_EQ(written["textures"][0]["operation"], "preload");
}

// An exception from any single bad value ends the whole parse, so no partly filled database is
// returned. A key that is present with null is not treated as missing: null textures, hashes or
// version raise, whereas leaving the key out is accepted elsewhere in these tests. The last case
// shows that comments are not accepted in the document.
TEST(ReplacementDatabaseJson, MalformedDocumentsFailWhole) {
    struct Case {
        const char* document;
        const char* message;
    } cases[] = {
        {R"({"textures": {}})", "type must be array, but is object"},
        {R"({"textures": null})", "type must be array, but is null"},
        {R"([])", "cannot use value() with array"},
        {R"({"configuration": 5})", "cannot use value() with number"},
        {R"({"textures": [{"path": 5}]})", "type must be string, but is number"},
        {R"({"textures": [{"hashes": null}]})", "cannot use value() with null"},
        {R"({"textures": [7]})", "cannot use value() with number"},
        {R"({"operationFilters": ["x"]})", "cannot use value() with string"},
        {R"({"configuration": {"hashVersion": "5"}})", "type must be number, but is string"},
        {R"({"configuration": {"configurationVersion": null}})", "type must be number, but is null"},
        {R"({"extraFiles": [1]})", "type must be string, but is number"},
        {"{/* comment */}", "parse_error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.document);
        try {
            parse(c.document);
            ADD_FAILURE() << "no exception";
        } catch (const nlohmann::json::exception& error) {
            // Searches the whole message, which includes the exception's name; that is how
            // "parse_error" is found.
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
        }
    }
}

TEST(ReplacementDatabaseJson, WritingInvalidTextFailsWithAMessage) {
    ReplacementDatabase database;
    // The byte 0xFF never occurs in valid UTF-8, so the library cannot serialize this string. The
    // space after it also ends the hex escape in the literal.
    database.extraFiles.push_back("bad \xff utf-8");
    std::ostringstream stream;
    // Capturing has to start before the write, since the message goes to stderr while the function
    // itself only returns false.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(writeReplacementDatabase(stream, database));
    // rfind with position 0 can match only at the start, so this checks the prefix and leaves the
    // rest of the message open.
    EXPECT_EQ(testing::internal::GetCapturedStderr().rfind("JSON writing error: ", 0), 0u);
}

// Hashes are written as 16 lower-case digits padded with zeros. Reading is looser: it accepts
// leading spaces, a 0x prefix and upper case, and stops at the first character that is not a hex
// digit, so "12zz" gives 0x12 and text with no digits gives 0.
TEST(ReplacementDatabaseOperations, HashText) {
    EXPECT_EQ(ReplacementDatabase::hashToString(255), "00000000000000ff");
    EXPECT_EQ(ReplacementDatabase::hashToString(0x0123456789ABCDEFull), "0123456789abcdef");
    struct Case {
        const char* text;
        uint64_t hash;
    } cases[] = {
        {"0123456789abcdef", 0x0123456789abcdefull}, {"0x0123456789ABCDEF", 0x0123456789abcdefull},
        {"  ff", 0xff}, {"12zz", 0x12}, {"", 0}, {"zz", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ReplacementDatabase::stringToHash(c.text), c.hash) << c.text;
    }
    // Only the extension is removed; the case of the rest is kept. ".jpg" is not a known
    // extension, and "png" without a dot is a plain name.
    EXPECT_EQ(ReplacementDatabase::removeKnownExtension("Tex/A.PNG"), "Tex/A");
    EXPECT_EQ(ReplacementDatabase::removeKnownExtension("a.dds"), "a");
    EXPECT_EQ(ReplacementDatabase::removeKnownExtension("tex/a.jpg"), "tex/a.jpg");
    EXPECT_EQ(ReplacementDatabase::removeKnownExtension("png"), "png");
}

TEST(ReplacementDatabaseOperations, IndexAddAndGet) {
    ReplacementDatabase database;
    // Both hash texts stand for 0xAA, since case does not matter, so they compete for one index
    // entry. The third texture has no hash text and is left out of the index, which is why its
    // size is 1.
    database.textures = {{.path = "one", .hashes = {.prism = "00000000000000aa"}},
                         {.path = "two", .hashes = {.prism = "00000000000000AA"}},
                         {.path = "nohash"}};
    database.buildIndex();
    EXPECT_EQ(database.index.size(), 1u);
    EXPECT_EQ(database.index.at(0xaa), 1u);  // the later entry of a hash
    EXPECT_EQ(database.getReplacement(0xaa).path, "two");
    // An unknown hash gives a default texture, not an error; its empty path is what tells the
    // caller.
    ReplacementTexture missing = database.getReplacement(0xbb);
    EXPECT_EQ(missing.path, "");
    EXPECT_EQ(missing.operation, ReplacementOperation::Auto);
    EXPECT_EQ(missing.shift, ReplacementShift::Auto);

    // A known hash replaces the texture in place and returns its position, here 1. An unknown one
    // is appended, so "four" lands at 3 after the three existing entries and "zero" at 4.
    EXPECT_EQ(database.addReplacement({.path = "three", .hashes = {.prism = "aa"}}), 1u);
    EXPECT_EQ(database.textures[1].path, "three");
    EXPECT_EQ(database.addReplacement({.path = "four", .hashes = {.prism = "bb"}}), 3u);
    EXPECT_EQ(database.addReplacement({.path = "zero"}), 4u);  // an empty hash text is hash 0
    EXPECT_EQ(database.getReplacement(0).path, "zero");
}

// The pattern has to cover the whole path, so "a*c" does not match "abcd". A star takes any number
// of characters, including none and including '/', while '?' takes exactly one. Case matters, and
// a backslash is an ordinary character, not an escape.
TEST(ReplacementDatabaseOperations, Wildcards) {
    struct Case {
        const char* wildcard;
        const char* path;
        bool match;
    } cases[] = {
        {"*.png", "a.png", true}, {"*.png", "a.PNG", false}, {"a?c", "abc", true}, {"a?c", "ac", false},
        {"", "", true}, {"", "a", false}, {"**", "", true}, {"*", "", true}, {"?", "", false},
        {"ui/*", "ui/a/b.png", true}, {"ui/*", "world/ui/a", false}, {"*b*d", "abcbd", true},
        {"a*b*c", "aXbYbZc", true}, {"a*c", "abcd", false}, {"*", "*", true}, {"a\\b", "a\\b", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(matchWildcard(c.wildcard, c.path), c.match) << c.wildcard << " vs " << c.path;
    }
}

TEST(ReplacementDatabaseOperations, FiltersResolveAutoOnly) {
    ReplacementDatabase database;
    // Both filters match "ui/a.png" and the later one wins, giving preload. Swapping them below
    // gives stream for the same path, so the order of the filters is part of their meaning.
    database.operationFilters = {{"*", ReplacementOperation::Stream}, {"ui/*", ReplacementOperation::Preload}};
    EXPECT_EQ(database.resolveOperation("ui/a.png", ReplacementOperation::Auto), ReplacementOperation::Preload);
    EXPECT_EQ(database.resolveOperation("world/b.png", ReplacementOperation::Auto), ReplacementOperation::Stream);
    // A texture's own operation is kept even though filters match; they apply only to Auto.
    EXPECT_EQ(database.resolveOperation("ui/a.png", ReplacementOperation::Stall), ReplacementOperation::Stall);
    std::swap(database.operationFilters[0], database.operationFilters[1]);
    EXPECT_EQ(database.resolveOperation("ui/a.png", ReplacementOperation::Auto), ReplacementOperation::Stream);

    ReplacementDatabase plain;
    // With no filter matching, the configured default is returned as it is, so the result can
    // still be Auto.
    plain.configuration.defaultOperation = ReplacementOperation::Auto;
    EXPECT_EQ(plain.resolveOperation("x", ReplacementOperation::Auto), ReplacementOperation::Auto);
    plain.shiftFilters = {{"x*", ReplacementShift::None}};
    EXPECT_EQ(plain.resolveShift("xy", ReplacementShift::Auto), ReplacementShift::None);
    // No filter matches "y", so the default shift applies, which is half in a new database.
    EXPECT_EQ(plain.resolveShift("y", ReplacementShift::Auto), ReplacementShift::Half);
    EXPECT_EQ(plain.resolveShift("xy", ReplacementShift::Half), ReplacementShift::Half);
}

}  // namespace
