// What both AI drivers share, below the export: the JSON strings they write, the test that lets a
// request body through unchanged, and the settings file.
#include "ai/Driver.AI.h"

#include <gtest/gtest.h>

using namespace Driver::AI;

TEST(AIJSONStringTest, EscapesQuotesBackslashesAndEveryCharacterOutsidePrintableASCII) {
    // The text is a string_view so that the NUL row can state its length of 3; a plain pointer
    // would end at "a". In the surrogate row, U+1F600 less 0x10000 is 0xF600, whose upper ten bits
    // 0x3D and lower ten bits 0x200 give d83d and de00. In the malformed rows every byte gets its
    // own U+FFFD, so ED A0 80 gives three.
    const struct {
        const char* name;
        std::string_view text;
        const char* json;
    } rows[] = {
        {"plain", "hi there", R"("hi there")"},
        {"quote and backslash", R"(say "x" \ y)", R"("say \"x\" \\ y")"},
        {"controls", "a\tb\r\nc", R"("a\u0009b\u000d\u000ac")"},
        {"NUL inside", std::string_view("a\0b", 3), R"("a\u0000b")"},
        {"DEL and slash stay", "\x7f/", "\"\x7f/\""},
        {"two-byte", "gr\xC3\xBC\xC3\x9F!", R"("gr\u00fc\u00df!")"},
        {"three-byte", "\xE2\x82\xAC", R"("\u20ac")"},
        {"outside the BMP as a surrogate pair", "\xF0\x9F\x98\x80", R"("\ud83d\ude00")"},
        {"stray byte", "a\xFF!", R"("a\ufffd!")"},
        {"cut sequence", "\xE2\x82", R"("\ufffd\ufffd")"},
        {"overlong form", "\xC0\xAF", R"("\ufffd\ufffd")"},
        {"encoded surrogate", "\xED\xA0\x80", R"("\ufffd\ufffd\ufffd")"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(JSONString(row.text), row.json);
    }
}

TEST(AIJSONStringTest, OnlyBracesAtBothEndsMakeARequestBody) {
    // Only the two ends count: "{x}" passes although it is no JSON, and "{" fails because one byte
    // cannot be both braces.
    const struct {
        const char* text;
        bool object;
    } rows[] = {
        {nullptr, false}, {"", false},    {"{", false},  {"}", false},    {"{}", true},
        {" {}", false},   {"{} ", false}, {"{x}", true}, {"[{}]", false}, {"{\"a\":[1]}", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text ? row.text : "<null>");
        EXPECT_EQ(IsJSONObject(row.text), row.object);
    }
}

TEST(AIIniFileTest, SectionsAndKeysIgnoreCaseAndTheFirstValueOfAKeyHolds) {
    // One text covers the byte-order mark, CR LF ends, both comment signs, spaces around "=", a
    // repeated key and a line without "=".
    const TIniFile ini = TIniFile::Parse("\xEF\xBB\xBF; a comment\r\n[OpenAI]\r\nDefault-Model = gpt-x \r\n"
                                         "# default-model=commented\r\ndefault-model=second\r\nnoequals\r\n"
                                         "[Other]\r\nendpoint=https://other\r\n");
    EXPECT_EQ(ini.ReadString("openai", "default-model", "built-in"), "gpt-x");
    // The only endpoint stands under [Other], so this shows that a key is not picked up from
    // another section.
    EXPECT_EQ(ini.ReadString("OpenAI", "endpoint", "built-in"), "built-in");
    EXPECT_EQ(ini.ReadString("other", "ENDPOINT", "built-in"), "https://other");
    // A file that does not exist reads like an empty one, so the built-in value comes back.
    EXPECT_EQ(TIniFile::Load("/nonexistent/quorvane.openai.ini").ReadString("OpenAI", "default-model", "b"),
              "b");
}

TEST(AISettingsTest, MissingKeysKeepTheBuiltInValuesAndABadTimeOutIsReported) {
    const TSettings defaults =
        ReadSettings(TIniFile::Parse(""), "OpenAI", "https://service.example", "model-1");
    EXPECT_EQ(defaults.Endpoint, "https://service.example");
    EXPECT_EQ(defaults.Model, "model-1");
    EXPECT_EQ(defaults.CAFile, "");
    EXPECT_EQ(defaults.TimeoutMs, 0);
    EXPECT_EQ(defaults.Error, "");

    const TSettings set = ReadSettings(
        TIniFile::Parse("[OpenAI]\nendpoint=https://localhost:1/\nca-file=ca.pem\ntimeout-ms=2500\n"),
        "OpenAI", "https://service.example", "model-1");
    // The slash at the end of the configured endpoint is dropped, because the drivers' paths begin
    // with one.
    EXPECT_EQ(set.Endpoint, "https://localhost:1");
    EXPECT_EQ(set.CAFile, LibraryFolder() + "ca.pem");
    EXPECT_EQ(set.TimeoutMs, 2500);

    // Not a number, a negative number, and a number with something after it: "10s" must not be
    // read as 10.
    for (const char* bad : {"abc", "-5", "10s"}) {
        SCOPED_TRACE(bad);
        const TSettings wrong = ReadSettings(TIniFile::Parse(std::string("[OpenAI]\ntimeout-ms=") + bad),
                                             "OpenAI", "https://service.example", "model-1");
        EXPECT_EQ(wrong.Error, std::string("Invalid timeout-ms \"") + bad + "\" in section [OpenAI]");
    }
}
