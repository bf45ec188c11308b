// The file names of a run's songs are taken in list order: the later song of a name waits until every
// earlier one has ended, whichever asks first, and names that differ only in letter case are one.
#include <string>

#include <gtest/gtest.h>

#include "base/code_page.h"
#include "commands/name_turns.h"

namespace velbrook {
namespace {

TEST(NameTurnsTest, TheLaterSongOfANameWaitsForTheEarlierWhicheverAsksFirst) {
  NameTurns turns;
  const Text earlier = turns.Join(Utf8ToText("/m/A - émile.mp3"), 4);
  const Text later = turns.Join(Utf8ToText("/m/A - Émile.mp3"), 9);
  const Text other = turns.Join(Utf8ToText("/m/A - emile.mp3"), 10);
  ASSERT_EQ(earlier, later);
  ASSERT_NE(earlier, other);

  // The later song asks first: it waits, asking whether to stop, until the earlier has left.
  int asked = 0;
  const bool turn = turns.WaitTurn(later, 9, [&] {
    if (++asked == 1) turns.Leave(earlier, 4);
    return false;
  });
  EXPECT_TRUE(turn);
  EXPECT_EQ(asked, 1);

  // A song of another name, and the first of a name, go on at once.
  EXPECT_TRUE(turns.WaitTurn(other, 10, [] {
    ADD_FAILURE() << "a song without an earlier one of its name waited";
    return true;
  }));
}

TEST(NameTurnsTest, ASongThatStopsWaitingLeavesItsPlaceToTheNext) {
  NameTurns turns;
  const Text key = turns.Join("/m/x.mp3", 0);
  (void)turns.Join("/m/x.mp3", 1);
  (void)turns.Join("/m/x.mp3", 2);
  EXPECT_FALSE(turns.WaitTurn(key, 1, [] { return true; }));
  turns.Leave(key, 1);  // as the song that stopped ends
  turns.Leave(key, 0);
  EXPECT_TRUE(turns.WaitTurn(key, 2, [] {
    ADD_FAILURE() << "the last song waited for songs that had left";
    return true;
  }));
  turns.Leave(key, 2);
  // The name is free again for a song that joins later.
  const Text again = turns.Join("/m/X.mp3", 7);
  EXPECT_TRUE(turns.WaitTurn(again, 7, [] { return true; }));
}

TEST(NameTurnsTest, NamesThatDifferOnlyInLetterCaseAreOne) {
  const std::pair<const char*, const char*> same[] = {
      {"/m/Queen - Bohemian Rhapsody.mp3", "/m/QUEEN - bohemian rhapsody.mp3"},
      {"/m/Émile.mp3", "/m/émile.mp3"},
      {"/m/ΣΊΣΥΦΟΣ.mp3", "/m/σίσυφος.mp3"},
      {"/m/ＡＢ.mp3", "/m/ａｂ.mp3"},
  };
  for (const auto& [one, other] : same) {
    EXPECT_EQ(NameTurns::Key(Utf8ToText(one)), NameTurns::Key(Utf8ToText(other))) << one;
  }
  const std::pair<const char*, const char*> different[] = {
      {"/m/e.mp3", "/m/é.mp3"},
      {"/m/晴天.mp3", "/m/晴天 .mp3"},
  };
  for (const auto& [one, other] : different) {
    EXPECT_NE(NameTurns::Key(Utf8ToText(one)), NameTurns::Key(Utf8ToText(other))) << one;
  }
}

}  // namespace
}  // namespace velbrook
