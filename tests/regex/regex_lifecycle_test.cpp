/*
 * Tests the RegexMatcher lifecycle: before any Create, after a failed Create, after runs with and
 * without matches, and across copies. Create both compiles the pattern and runs it over the
 * subject. MatchCount, GetMatch, GetSubMatch and Replace all read that stored run, so a failed
 * Create must clear it while GetPattern keeps the new pattern. Copies share a run until one of
 * them creates again. Reserved must leave every reading unchanged, positions included.
 */
#include <gtest/gtest.h>

#include "regex/regex_matcher.h"
#include "tests/support/test_text.h"

namespace velbrook {
namespace {

using test_support::Gb;

// The playlist marker pattern; its one group holds what lies between "[{" and the "}]" directly
// before the closing tag.
const char kProgramPattern[] = R"(\[{(.*?)}\]</textarea>)";

// Every reading operation gives its empty result.
void ExpectEmptyResults(const RegexMatcher& matcher) {
  EXPECT_EQ(matcher.MatchCount(), 0);
  EXPECT_EQ(matcher.SubMatchCount(), 0);
  // Starting at 7 shows that a failed read writes kNoPosition rather than leaving the position
  // untouched.
  int position = 7;
  EXPECT_EQ(matcher.GetMatch(1, &position), "");
  EXPECT_EQ(position, RegexMatcher::kNoPosition);
  EXPECT_EQ(matcher.GetSubMatch(1, 1), "");
  // With no run, Replace gives empty text; a run without matches gives the subject back instead,
  // as a later test shows.
  EXPECT_EQ(matcher.Replace("x"), "");
}

TEST(RegexLifecycle, GivesEmptyResultsBeforeCreate) {
  RegexMatcher matcher;
  ExpectEmptyResults(matcher);
  EXPECT_EQ(matcher.GetPattern(), "");
  EXPECT_EQ(matcher.Status(), RegexStatus::kNotCreated);
}

TEST(RegexLifecycle, FailedCreateLeavesNoMatchesButKeepsThePattern) {
  RegexMatcher matcher;
  ASSERT_TRUE(matcher.Create("b", "abc"));
  ASSERT_EQ(matcher.MatchCount(), 1);

  EXPECT_FALSE(matcher.Create("(b", "abc"));
  EXPECT_EQ(matcher.Status(), RegexStatus::kBadPattern);
  // The rejected pattern replaces the old one even though the old matches are dropped.
  EXPECT_EQ(matcher.GetPattern(), "(b");
  ExpectEmptyResults(matcher);
}

TEST(RegexLifecycle, RefusesTextsThatAreNotGb18030) {
  RegexMatcher matcher;
  // An invalid subject and an invalid pattern both report kBadText.
  EXPECT_FALSE(matcher.Create("a", "a\x80"));
  EXPECT_EQ(matcher.Status(), RegexStatus::kBadText);
  ExpectEmptyResults(matcher);
  EXPECT_FALSE(matcher.Create("\xFF", "a"));
  EXPECT_EQ(matcher.Status(), RegexStatus::kBadText);
}

TEST(RegexLifecycle, NoMatchIsStillASuccessfulRun) {
  RegexMatcher matcher;
  EXPECT_TRUE(matcher.Create(kProgramPattern, "<html>no songs here</html>"));
  EXPECT_EQ(matcher.Status(), RegexStatus::kOk);
  EXPECT_EQ(matcher.MatchCount(), 0);
  EXPECT_EQ(matcher.SubMatchCount(), 0);
  EXPECT_EQ(matcher.GetMatch(1), "");
  EXPECT_EQ(matcher.Replace("x"), "<html>no songs here</html>");
}

TEST(RegexLifecycle, CountsMatchesAndGroupsFromOne) {
  RegexMatcher matcher;
  // The optional second group lets a letter match alone, giving three matches: a1, b and c3.
  ASSERT_TRUE(matcher.Create(R"((\w)(\d)?)", "a1 b c3"));
  EXPECT_EQ(matcher.MatchCount(), 3);
  EXPECT_EQ(matcher.SubMatchCount(), 2);
  EXPECT_EQ(matcher.GetMatch(1), "a1");
  EXPECT_EQ(matcher.GetMatch(3), "c3");
  EXPECT_EQ(matcher.GetSubMatch(3, 2), "3");
  EXPECT_EQ(matcher.GetSubMatch(2, 2), "");  // the optional group took no part
  // Match and group indexes count from 1, so 0, negatives and one past the end (match 4, group 3)
  // give empty text.
  const int kOutOfRange[][2] = {{0, 1}, {-1, 1}, {4, 1}, {1, 0}, {1, -1}, {1, 3}};
  for (const auto& index : kOutOfRange) {
    SCOPED_TRACE(testing::Message() << index[0] << "," << index[1]);
    EXPECT_EQ(matcher.GetSubMatch(index[0], index[1]), "");
  }
  EXPECT_EQ(matcher.GetMatch(0), "");
  EXPECT_EQ(matcher.GetMatch(4), "");
}

TEST(RegexLifecycle, ProgramPatternHasOneGroupWhenItMatches) {
  RegexMatcher matcher;
  ASSERT_TRUE(matcher.Create(kProgramPattern, "<textarea>[{\"id\":1}]</textarea>"));
  EXPECT_EQ(matcher.SubMatchCount(), 1);
  EXPECT_EQ(matcher.GetSubMatch(1, 1), "\"id\":1");
  ASSERT_TRUE(matcher.Create(kProgramPattern, "<textarea></textarea>"));
  // With no match SubMatchCount is 0, even though the pattern has a group.
  EXPECT_EQ(matcher.SubMatchCount(), 0);
}

TEST(RegexLifecycle, QuoteMarkerStandsForADoubleQuote) {
  const Text pattern = Gb(R"(#引号(\w+)#引号)");
  const Text subject = Gb(R"(say "hi" or #引号yo#引号)");
  RegexMatcher matcher;
  // The sixth argument turns the marker on: the marker becomes a double quote before compiling,
  // and GetPattern returns the replaced text.
  ASSERT_TRUE(matcher.Create(pattern, subject, std::nullopt, true, true, true));
  EXPECT_EQ(matcher.GetPattern(), R"re("(\w+)")re");
  ASSERT_EQ(matcher.MatchCount(), 1);
  EXPECT_EQ(matcher.GetSubMatch(1, 1), "hi");

  // Without that argument the marker stays literal, so the marked "yo" matches instead of the
  // quoted "hi".
  ASSERT_TRUE(matcher.Create(pattern, subject));
  EXPECT_EQ(matcher.GetPattern(), pattern);
  ASSERT_EQ(matcher.MatchCount(), 1);
  EXPECT_EQ(matcher.GetSubMatch(1, 1), "yo");
}

TEST(RegexLifecycle, CopiesShareTheRunUntilOneCreatesAgain) {
  RegexMatcher original;
  ASSERT_TRUE(original.Create("a(.)", "ab ac"));
  // The copy shares the original's run, and a later Create on the original must not change what
  // the copy reads.
  RegexMatcher copy = original;
  EXPECT_EQ(copy.MatchCount(), 2);
  EXPECT_EQ(copy.GetSubMatch(2, 1), "c");
  EXPECT_EQ(copy.GetPattern(), "a(.)");

  ASSERT_TRUE(original.Create("x", "xyz"));
  EXPECT_EQ(original.MatchCount(), 1);
  EXPECT_EQ(copy.MatchCount(), 2);
  EXPECT_EQ(copy.GetMatch(1), "ab");
  // Each of the copy's two matches, "ab" and "ac", becomes "-", and the space between them stays.
  EXPECT_EQ(copy.Replace("-"), "- -");
}

// Everything that the reading operations give, one line each, including every match's and group's
// position and one index past the last of each.
std::string Describe(const RegexMatcher& matcher) {
  // $1 and $& in the template cover both group and whole-match substitution.
  std::string out = "status " + std::to_string(static_cast<int>(matcher.Status())) + "\npattern " +
                    matcher.GetPattern() + "\nmatches " + std::to_string(matcher.MatchCount()) + "\ngroups " +
                    std::to_string(matcher.SubMatchCount()) + "\nreplaced " + matcher.Replace("<$1|$&>") +
                    "\n";
  // Going one past the last match and group also records what out-of-range reads give.
  for (int match = 1; match <= matcher.MatchCount() + 1; ++match) {
    int position = 0;
    const Text text = matcher.GetMatch(match, &position);
    out += "match " + text + " at " + std::to_string(position) + "\n";
    for (int group = 1; group <= matcher.SubMatchCount() + 1; ++group) {
      const Text groupText = matcher.GetSubMatch(match, group, &position);
      out += " group " + groupText + " at " + std::to_string(position) + "\n";
    }
  }
  return out;
}

TEST(RegexLifecycle, ReservedChangesNothing) {
  // Before any run, after a run whose positions are worked out lazily (a double-byte character comes
  // first), after a failed run, and on a copy that shares its run with the original.
  RegexMatcher fresh;
  RegexMatcher found;
  // The two-byte character comes first, and the final check pins position 2 for the match "ab"
  // that follows it.
  ASSERT_TRUE(found.Create("(.)b", Gb("歌ab 中cb")));
  RegexMatcher failed;
  EXPECT_FALSE(failed.Create("(b", "abc"));
  const RegexMatcher shared = found;
  const struct {
    const char* name;
    const RegexMatcher& matcher;
  } kCases[] = {{"fresh", fresh}, {"found", found}, {"failed", failed}, {"copy", shared}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string before = Describe(c.matcher);
    // Reserved is const, and the description taken before and after must be identical in every
    // state.
    c.matcher.Reserved();
    EXPECT_EQ(Describe(c.matcher), before);
    // found and shared must still describe alike, so Reserved on either one cannot split the run
    // they share.
    EXPECT_EQ(Describe(found), Describe(shared)) << "the copy still shares its run";
  }
  EXPECT_NE(Describe(found).find("match " + Gb("ab") + " at 2\n"), std::string::npos) << Describe(found);
}

}  // namespace
}  // namespace velbrook
