/*
 * Checks that text crosses between the document and its callers as GB18030 without loss. Each
 * case's UTF-8 literal goes through Gb before parsing and again before comparison. The document's
 * own GetJson output is then parsed a second time to show that the round trip holds. Further tests
 * cover a zero character inside a value, CJK keys and paths, and input that is not valid GB18030.
 */
#include <gtest/gtest.h>

#include <vector>

#include "json/json_document.h"
#include "tests/support/test_text.h"

namespace velbrook {
namespace {

using test_support::Gb;

// One parse-and-read case; what only labels the failure message.
struct RoundTripCase {
  const char* what;
  std::string json;   // UTF-8, converted to GB18030 before parsing
  std::string value;  // UTF-8 of the text GetText should give
};

TEST(JsonText, CharactersCrossAsGb18030BothWays) {
  // Escaped surrogate pairs must join into one character, while a lone or reversed half does not
  // fail the parse: each unpaired half is read as the same substitute sequence, two of them for
  // the reversed pair.
  const RoundTripCase cases[] = {
      {"CJK", R"(["中文歌曲 周杰伦"])", "中文歌曲 周杰伦"},
      {"CJK escaped", R"(["\u4e2d\u6587"])", "中文"},
      {"four-byte GB18030 in the BMP", R"(["ᠮᠣᠩᠭᠣᠯ €"])", "ᠮᠣᠩᠭᠣᠯ €"},
      {"outside the BMP", R"(["𠀀𪚥"])", "𠀀𪚥"},
      {"emoji", R"(["夜曲 😀🎵"])", "夜曲 😀🎵"},
      {"emoji escaped", R"(["\ud83d\ude00\uD83C\uDFB5"])", "😀🎵"},
      {"lone high surrogate", R"(["a\ud800b"])",
       "a\xEF\xBF\xBD"
       "b"},
      {"lone low surrogate at the end", R"(["a\udc00"])", "a\xEF\xBF\xBD"},
      {"reversed pair", R"(["\ude00\ud83d"])", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"controls", R"(["tab\tline\nquote\"back\\"])", "tab\tline\nquote\"back\\"},
  };
  for (const RoundTripCase& c : cases) {
    JsonDocument document;
    ASSERT_TRUE(document.Parse(Gb(c.json))) << c.what;
    EXPECT_EQ(document.GetText("[0]"), Gb(c.value)) << c.what;
    // The document's own JSON text parses back to the same value.
    JsonDocument again;
    // The text the document writes, escapes and characters outside the BMP included, must be JSON
    // that Parse accepts again with the same value.
    ASSERT_TRUE(again.Parse(document.GetJson())) << c.what;
    EXPECT_EQ(again.GetText("[0]"), Gb(c.value)) << c.what;
  }
}

TEST(JsonText, ZeroCharactersStayInsideATextRead) {
  JsonDocument document;
  ASSERT_TRUE(document.Parse(R"(["a\u0000b"])"));
  // The length-3 string keeps the zero byte; compared as a C string it would stop after "a".
  EXPECT_EQ(document.GetText("[0]"), std::string("a\0b", 3));
}

TEST(JsonText, KeysPathsAndValuesInCjk) {
  JsonDocument document;
  ASSERT_TRUE(document.Parse(Gb(R"({"歌名":"晴天","列表":[{"名":"甲"}]})")));
  EXPECT_EQ(document.GetText(Gb("歌名")), Gb("晴天"));
  EXPECT_EQ(document.GetText(Gb("列表[0].名")), Gb("甲"));
  std::vector<Text> keys;
  document.GetKeys(keys);
  // GetKeys lists toJSONString and parseJSON after the parsed keys, so the expected list has four
  // entries in this order.
  EXPECT_EQ(keys, (std::vector<Text>{Gb("歌名"), Gb("列表"), "toJSONString", "parseJSON"}));

  document.SetMember("artist", Gb("周杰伦 😀"));
  EXPECT_EQ(document.GetText("artist"), Gb("周杰伦 😀"));
  // GetMemberJson shows the stored value quoted, so SetMember stores text rather than parsing it
  // as JSON.
  EXPECT_EQ(document.GetMemberJson("artist"), Gb(R"("周杰伦 😀")"));
}

TEST(JsonText, TextThatIsNotGb18030IsAFailure) {
  JsonDocument document;
  EXPECT_FALSE(document.Parse("[\"\x81\"]"));  // a lead byte with nothing after it
  EXPECT_EQ(document.GetJson(), "null");
  // A path holding the same bad byte reads as empty text.
  EXPECT_EQ(document.GetText("x\x81"), "");
}

}  // namespace
}  // namespace velbrook
