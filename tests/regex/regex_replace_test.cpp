/*
 * Checks RegexMatcher::Replace against a table of replacement strings: group references, $&, $$,
 * $` and $', and dollars that stay literal. Each case is created with its own global flag and the
 * result is converted back to UTF-8 for comparison.
 */
#include <gtest/gtest.h>

#include <string>

#include "regex/regex_matcher.h"
#include "tests/support/test_text.h"

namespace velbrook {
namespace {

using test_support::Gb;
using test_support::Repeat;

struct ReplaceCase {
  const char* name;
  std::string pattern;
  std::string subject;
  std::string replacement;
  std::string result;
  // True replaces every match; false replaces only the first.
  bool global = true;
};

// A reference takes two digits only when the pattern has that many groups: "$10" with one group is
// group 1 followed by a literal 0. The pattern "x*" over "ab" matches empty at 0, 1 and 2, which
// gives "-a-b-".
const ReplaceCase kReplaceCases[] = {
    {"groups swapped", R"((\w+) (\w+))", "ab cd", "$2 $1", "cd ab"},
    {"the whole match", "b", "abc", "[$&]", "a[b]c"},
    {"a dollar sign", "b", "abc", "$$", "a$c"},
    {"the texts before and after the match", "b", "abc", "<$`|$'>", "a<a|c>c"},
    {"$0 is literal", "b", "abc", "$0", "a$0c"},
    {"a dollar before a letter and at the end", "b", "abc", "$x$", "a$x$c"},
    {"a group the pattern lacks is literal", "(a)(b)", "ab", "$3", "$3"},
    {"$10 with one group is group 1 then 0", "(a)", "a", "$10", "a0"},
    {"$10 with ten groups is group 10", Repeat("(.)", 10), "abcdefghij", "$10$1", "ja"},
    {"$01 is group 1", "(a)", "a", "$01", "a"},
    {"$99 with 99 groups", Repeat("(.)", 98) + "(z)", Repeat("a", 98) + "z", "$99$1", "za"},
    {"a group that took no part is empty", "(x)?b", "ab", "[$1]", "a[]"},
    {"every match when global", "a", "aaa", "b", "bbb"},
    {"the first match only when not global", "a", "aaa", "b", "baa", false},
    {"empty matches", "x*", "ab", "-", "-a-b-"},
    {"CJK matches", "文", "中文字", "$&$&", "中文文字"},
    {"CJK around a reference", "(a)", "a", "中$1文", "中a文"},
    {"no match keeps the subject", "z", "abc", "$&", "abc"},
};

TEST(RegexReplace, FollowsTheReplacementSyntax) {
  for (const ReplaceCase& c : kReplaceCases) {
    SCOPED_TRACE(c.name);
    RegexMatcher matcher;
    // Arguments after the subject: no case choice, multiline on, then the case's global flag.
    ASSERT_TRUE(matcher.Create(Gb(c.pattern), Gb(c.subject), std::nullopt, true, c.global));
    EXPECT_EQ(TextToUtf8(matcher.Replace(Gb(c.replacement))), c.result);
  }
}

}  // namespace
}  // namespace velbrook
