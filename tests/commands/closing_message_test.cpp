/*
 * Checks the text of the box that closes a run: the Chinese reason for each failure kind, how
 * failed and already-present songs are named or counted, how a title's control characters are
 * shown, and the lines for members-only songs and a resolver's early end. Each test fills a
 * RunSummary through Add, or sets its fields, and compares ClosingMessage's UTF-8 text with the
 * expected lines.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/code_page.h"
#include "commands/closing_message.h"
#include "commands/run_summary.h"

namespace velbrook {
namespace {

// Status 0 stands for a failure that carries no HTTP status.
SongResult Failure(SongFailure failure, int status = 0) {
  return SongResult{SongResult::Kind::kFailed, failure, status};
}

TEST(ClosingMessageTest, EveryFailureHasItsOwnChineseReason) {
  struct Row {
    SongResult result;
    const char* text;
  };
  // kResolverFailed appears twice because its wording depends on the status: with 503 it names the
  // HTTP answer, with 0 it says the resolver did not answer.
  const Row rows[] = {
      {Failure(SongFailure::kNoMediaAddress), "解析服务没有给出歌曲地址"},
      {Failure(SongFailure::kHttpStatus, 404), "音乐服务器回应HTTP 404"},
      {Failure(SongFailure::kConnection), "连接失败或中断"},
      {Failure(SongFailure::kShortBody), "收到的数据比声明的少"},
      {Failure(SongFailure::kWriteFailed), "文件无法写入"},
      {Failure(SongFailure::kErrorPage, 200), "音乐服务器发来的是网页，不是歌曲"},
      {Failure(SongFailure::kTooLarge), "数据太大，不像一首歌"},
      {Failure(SongFailure::kEmpty), "音乐服务器什么也没有发来"},
      {Failure(SongFailure::kNotMoved), "文件无法改成歌曲的名字"},
      {Failure(SongFailure::kInterrupted), "已中断"},
      {Failure(SongFailure::kResolverFailed, 503), "解析服务回应HTTP 503"},
      {Failure(SongFailure::kResolverFailed), "解析服务没有回应"},
      {Failure(SongFailure::kResolverTooLarge), "解析服务的回应太大"},
      {Failure(SongFailure::kTagFailed), "标签无法写入"},
      {Failure(SongFailure::kUnusableId), "歌曲ID不是64位以内的整数"},
      {Failure(SongFailure::kUnreadAnswer), "解析服务的回应无法读取"},
      {Failure(SongFailure::kMembersOnly), "仅限会员收听"},
      {Failure(SongFailure::kResolverUnknownHost), "解析服务的主机名无法解析"},
      {Failure(SongFailure::kResolverRefused), "解析服务的地址无法请求"},
      {Failure(SongFailure::kNotTried), "未尝试：解析服务无法使用，下载提前结束"},
      {Failure(SongFailure::kNone), "原因不明"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(TextToUtf8(FailureText(row.result)), row.text);
  }
}

// Failed songs are named with their reasons up to a bound, then counted; the songs that were there
// already are counted; every part stands on a line of its own.
TEST(ClosingMessageTest, NamesTheFirstTenFailedSongsAndCountsTheRest) {
  struct Row {
    int failedSongs;
    int skipped;
    bool playlistFileFailed;
    std::vector<std::string> lines;
  };
  const auto failedLine = [](int i) { return "歌手 - 歌" + std::to_string(i) + "：连接失败或中断"; };
  std::vector<std::string> tenNamed{"下载完成！", "其中12首下载失败"};
  // With 12 failures, songs 0 to 9 are named and the rest is counted as "……另有2首", that is 12 minus
  // 10.
  for (int i = 0; i < kFailedSongsNamed; ++i) tenNamed.push_back(failedLine(i));
  tenNamed.push_back("……另有2首");
  tenNamed.push_back("其中3首已存在，未重新下载");
  tenNamed.push_back("播放列表文件无法写入");
  std::vector<std::string> exactlyTen{"下载完成！", "其中10首下载失败"};
  for (int i = 0; i < kFailedSongsNamed; ++i) exactlyTen.push_back(failedLine(i));

  // Exactly ten failures name all ten and add no "另有" line, so the count line appears only once
  // the bound is passed.
  const Row rows[] = {
      {0, 0, false, {"下载完成！"}},
      {0, 5, false, {"下载完成！", "其中5首已存在，未重新下载"}},
      {1, 0, false, {"下载完成！", "其中1首下载失败", failedLine(0)}},
      {10, 0, false, exactlyTen},
      {12, 3, true, tenNamed},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.failedSongs << " failed, " << row.skipped << " skipped");
    RunSummary summary;
    for (int i = 0; i < row.skipped; ++i) {
      // Skipped songs take indexes 0 to skipped-1 and the failed songs follow them, so no two
      // songs share an index.
      summary.Add(i, Utf8ToText("已有"), SongResult{SongResult::Kind::kSkipped, SongFailure::kNone, 0});
    }
    for (int i = 0; i < row.failedSongs; ++i) {
      summary.Add(row.skipped + i, Utf8ToText("歌手 - 歌" + std::to_string(i)),
                  Failure(SongFailure::kConnection));
    }
    // A saved song is added in every row to show that it adds no line and changes neither count.
    summary.Add(99, Utf8ToText("存下"), SongResult{SongResult::Kind::kSaved, SongFailure::kNone, 0});
    summary.playlistFileFailed = row.playlistFileFailed;
    // Add keeps the failed and skipped tallies itself; the test never sets them.
    EXPECT_EQ(summary.failed, row.failedSongs);
    EXPECT_EQ(summary.skipped, row.skipped);

    std::string expected;
    // Joins the lines with single newlines and leaves no newline at the end.
    for (const std::string& line : row.lines) expected += (expected.empty() ? "" : "\n") + line;
    // No early end is set here, so the resolver text is passed empty.
    EXPECT_EQ(TextToUtf8(ClosingMessage(summary, "")), expected);
  }
}

// A title may hold control characters; in the box each is a blank, so that a song stays one line.
TEST(ClosingMessageTest, AFailedSongStaysOnOneLine) {
  RunSummary summary;
  // The newline, the tab and DEL each become a blank, which is why a blank stands before the
  // full-width colon.
  summary.Add(0, Utf8ToText("A - 一\n二\t三\x7f"), Failure(SongFailure::kEmpty));
  EXPECT_EQ(TextToUtf8(ClosingMessage(summary, "")),
            "下载完成！\n其中1首下载失败\nA - 一 二 三 ：音乐服务器什么也没有发来");
}

// Songs that only members may hear are counted with what to set, and a run that its resolver ended
// early names the resolver and counts the songs it never tried.
TEST(ClosingMessageTest, TellsMembersSongsAndAnEarlyEnd) {
  RunSummary summary;
  summary.Add(0, Utf8ToText("A - 会员"), Failure(SongFailure::kMembersOnly));
  // notTried is set directly, not counted from Add calls; the message reports it as "其余7首未尝试".
  summary.earlyEnd = EarlyEnd::kUnknownHost;
  summary.notTried = 7;
  EXPECT_EQ(summary.membersOnly, 1);
  // The resolver text passed in is shown unchanged at the end of the early-end line.
  EXPECT_EQ(
      TextToUtf8(ClosingMessage(summary, "http://r.invalid/{id}")),
      "下载完成！\n"
      "其中1首下载失败\n"
      "A - 会员：仅限会员收听\n"
      "其中1首仅限会员收听：请设置解析服务（velbrook.conf 中的 resolver = URL，或 --resolver URL）\n"
      "解析服务的主机名无法解析，下载提前结束：http://r.invalid/{id}\n"
      "其余7首未尝试；请更改解析服务的设置（velbrook.conf 中的 resolver = URL 或 resolver-host = HOST）");
}

}  // namespace
}  // namespace velbrook
