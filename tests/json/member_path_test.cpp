/*
 * Tests ParseMemberPath, which splits a plain chain of identifier names and decimal indexes into a
 * root and steps, and the ScriptSession reads built on it. Any text outside that narrow form is
 * rejected so that the script evaluates it. Each direct read is compared with the same text
 * wrapped in parentheses, which forces the script path. The comparisons run across getters,
 * proxies, throwing members and inherited members. A stack-counting getter then shows which reads
 * compiled script.
 */
#include "json/member_path.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "json/script_session.h"
#include "tests/support/test_text.h"

namespace velbrook {
namespace {

// Steps compare by all three fields, so a name step carries index 0 and an index step an empty
// name, exactly as the expected lists are built.
MemberStep Name(const char* name) { return {false, name, 0}; }
MemberStep Index(std::uint32_t index) { return {true, "", index}; }

struct PathCase {
  const char* code;
  const char* root;
  std::vector<MemberStep> steps;
};

TEST(MemberPath, RecognisesPlainMemberChains) {
  // A nine-digit index is accepted, while the ten-digit one among the rejected texts below is not.
  const PathCase cases[] = {
      {"da", "da", {}},
      {"da.url", "da", {Name("url")}},
      {"da[0].artists[12].name", "da", {Index(0), Name("artists"), Index(12), Name("name")}},
      {"$_.a1._b$", "$_", {Name("a1"), Name("_b$")}},
      {"da[999999999]", "da", {Index(999999999)}},
  };
  for (const PathCase& c : cases) {
    std::optional<MemberPath> path = ParseMemberPath(c.code);
    ASSERT_TRUE(path) << c.code;
    EXPECT_EQ(path->root, c.root) << c.code;
    EXPECT_EQ(path->steps, c.steps) << c.code;
  }
}

TEST(MemberPath, LeavesEveryOtherTextToTheScript) {
  // Rejected are empty steps, leading zeros, signs, spaces, digits after a dot, calls, quoted
  // keys, operators, non-ASCII names, exponents, parentheses and assignment; each of these must go
  // to the script.
  const char* others[] = {
      "",       "da.",    "da..a",          "da[",         "da[]",    "da[01]",  // 01 is octal in script
      "da[-1]", "da[1 ]", "da [1]",         "da. a",       "1da",     "da.1",   "da[0]x", "da.a()", "da['a']",
      "da.a-b", "da.a;",  "da[1234567890]", "da.\xC3\xA9", "da[1e2]", "(da.a)", "da.a=1",
  };
  for (const char* code : others) EXPECT_FALSE(ParseMemberPath(code)) << code;
}

// The direct walk and the script must agree on every read, whatever the chain meets.
TEST(MemberPath, WalkingGivesWhatTheScriptGives) {
  // Open takes the name of the document variable; only a root equal to that name is walked
  // directly, as the last test shows.
  std::unique_ptr<ScriptSession> session = ScriptSession::Open("da");
  ASSERT_TRUE(session);
  ASSERT_TRUE(session->AddCode("var da={}"));
  // The document holds number-like text, null, nested and empty arrays and a key "0", so coercions
  // and missing steps get compared too.
  ASSERT_TRUE(session->ParseJsonIntoDocument(
      test_support::Gb(R"({"url":"u","num":12.5,"numText":" 42 ","word":"w","yes":true,"nothing":null,)"
                       R"("list":[{"k":"v"},7,[]],"deep":{"a":{"b":{"c":"歌"}}},"0":"zero"})")));
  // These members are ones a JSON parse cannot make: a getter, a throwing getter, a proxy that
  // answers every key, a function, and a member inherited from Object.prototype.
  ASSERT_TRUE(
      session->AddCode("Object.defineProperty(da, 'getter', {get: function () { return 'got'; }});"
                       "Object.defineProperty(da, 'thrower', {get: function () { throw new Error('no'); }});"
                       "da.proxy = new Proxy({}, {get: function (t, k) { return 'p:' + String(k); }});"
                       "da.fn = function () {}; Object.prototype.inherited = 'i';"));
  const char* reads[] = {
      "da",
      "da.url",
      "da.num",
      "da.numText",
      "da.word",
      "da.yes",
      "da.nothing",
      "da.nothing.x",
      "da.missing",
      "da.missing.x",
      "da.list",
      "da.list[0].k",
      "da.list[1]",
      "da.list[2]",
      "da.list[3]",
      "da.list[3].k",
      "da.list.length",
      "da.url.length",
      "da.num.toFixed",
      "da.deep.a.b.c",
      "da[0]",
      "da.getter",
      "da.thrower",
      "da.proxy.any",
      "da.proxy[3]",
      "da.fn",
      "da.fn.name",
      "da.inherited",
      "da.list[0].inherited",
      "da.__proto__",
      "da.constructor",
      "da.yes.x",
  };
  for (const char* read : reads) {
    // The parentheses make ParseMemberPath reject the text, so the right-hand side always takes
    // the script path.
    Text viaScript = Text("(") + read + ")";
    EXPECT_EQ(session->EvalText(read), session->EvalText(viaScript)) << read;
    EXPECT_EQ(session->EvalNumber(read), session->EvalNumber(viaScript)) << read;
    EXPECT_EQ(session->EvalTruth(read), session->EvalTruth(viaScript)) << read;
  }
  EXPECT_EQ(session->EvalText("da.deep.a.b.c"), test_support::Gb("歌"));
  // A read through null gives nullopt, not an empty string.
  EXPECT_EQ(session->EvalText("da.nothing.x"), std::nullopt);
}

TEST(MemberPath, PlainReadsOfTheDocumentCompileNoScript) {
  std::unique_ptr<ScriptSession> session = ScriptSession::Open("da");
  ASSERT_TRUE(session);
  ASSERT_TRUE(session->AddCode("var da={}"));
  // The getter counts the frames below it: a script that reads it adds one.
  ASSERT_TRUE(session->AddCode(
      "Object.defineProperty(da, 'frames', {get: function () { return new Error().stack.split('\\n')"
      ".filter(function (line) { return line.length > 0; }).length; }});"
      "da.list = [da];"));
  // Through the script the getter counts two frames; a direct walk leaves only the getter's own
  // frame, so a 1 means no script was compiled.
  EXPECT_EQ(session->EvalText("(da.frames)"), "2");
  EXPECT_EQ(session->EvalText("da.frames"), "1");
  EXPECT_EQ(session->EvalText("da.list[0].frames"), "1");
  // Only the document variable is walked; other globals keep the script path.
  ASSERT_TRUE(session->AddCode("var other = da;"));
  // other is the same object, yet reads through it count 2 because only the root named at Open is
  // walked.
  EXPECT_EQ(session->EvalText("other.frames"), "2");
}

}  // namespace
}  // namespace velbrook
