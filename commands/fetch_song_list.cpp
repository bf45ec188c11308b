#include "commands/fetch_song_list.h"

#include <chrono>
#include <cstdint>
#include <new>
#include <string>
#include <string_view>

#include "base/text_routines.h"
#include "commands/command_texts.h"
#include "commands/song_array_count.h"
#include "commands/utf8_body.h"
#include "commands/window_operations.h"
#include "json/json_document.h"
#include "regex/regex_matcher.h"
#include "web/visit_web_page.h"

namespace velbrook {
namespace {

// The song array that the page embeds right before the closing tag of a textarea, without its
// outer "[{" and "}]".
constexpr char kMarkerPattern[] = R"(\[{(.*?)}\]</textarea>)";
constexpr char kPlaylistPath[] = "/playlist?id=";
constexpr char kArrayOpening[] = "[{";
constexpr char kArrayClosing[] = "}]";
constexpr std::size_t kClosingTagBytes = sizeof "</textarea>" - 1;
constexpr std::size_t kArrayBracketBytes = sizeof kArrayOpening - 1 + sizeof kArrayClosing - 1;
constexpr char kStatusLineStart[] = "HTTP/";
// The most that a playlist page may hold and take: far above the service's largest pages, and
// within what a fetch can parse and list in bounded time and memory.
constexpr std::uint64_t kMaxPageBytes = std::uint64_t{256} << 20;
constexpr std::chrono::milliseconds kPageTimeLimit = std::chrono::minutes(5);
constexpr int kFirstSuccessStatus = 200;
constexpr int kFirstNonSuccessStatus = 300;

// The array text "[{" + the first group + "}]" of the first match. The match is exactly that text
// followed by the closing tag, so the array is cut from the match's own copy of a large page rather
// than built anew.
Text ArrayText(const RegexMatcher& matcher) {
  Text array = matcher.GetMatch(1);
  if (array.size() >= kClosingTagBytes) array.resize(array.size() - kClosingTagBytes);
  if (array.size() >= kArrayBracketBytes && array.ends_with(kArrayClosing)) return array;
  return kArrayOpening + matcher.GetSubMatch(1, 1) + kArrayClosing;
}

// The status of the last response in a raw header block ("HTTP/1.1 404 Not Found..."); 0 when the
// block holds none.
int FinalStatus(const Text& rawHeaders) {
  std::size_t at = rawHeaders.rfind(std::string("\n") + kStatusLineStart);
  at = at == Text::npos ? 0 : at + 1;
  if (rawHeaders.compare(at, sizeof kStatusLineStart - 1, kStatusLineStart) != 0) return 0;
  const std::size_t space = rawHeaders.find(' ', at);
  if (space == Text::npos) return 0;
  int status = 0;
  for (std::size_t i = space + 1; i < rawHeaders.size() && i < space + 4; ++i) {
    if (rawHeaders[i] < '0' || rawHeaders[i] > '9') return 0;
    status = status * 10 + (rawHeaders[i] - '0');
  }
  return status;
}

bool IsSuccess(int status) { return status >= kFirstSuccessStatus && status < kFirstNonSuccessStatus; }

void AddSongs(WindowOperations& window, const JsonDocument& document) {
  const std::int32_t count = document.Count();
  const Text separator = " - ";
  for (std::int32_t i = 0; i < count; ++i) {
    Text item = "[";
    item += std::to_string(i);
    item += ']';
    Text line = document.GetText(item + ".artists[0].name");
    line += separator;
    line += document.GetText(item + ".name");
    window.AddListItem(line, ReadInt64(document.GetText(item + ".id")));
  }
}

// Requests the page and fills the list; the failure when there is nothing to list.
FetchResult FillList(WindowOperations& window, const Text& playlistHost) {
  RegexMatcher matcher;
  JsonDocument document;
  const Text url = "http://" + playlistHost + kPlaylistPath + window.EditText();
  Text rawHeaders;
  VisitOptions options;
  options.returnedHeaders = &rawHeaders;
  options.maxBodyBytes = kMaxPageBytes;
  options.timeLimit = kPageTimeLimit;
  Bytes body = VisitWebPage(url, options);
  const int status = FinalStatus(rawHeaders);
  FetchResult result;
  // A page that answers an error is reported as such unless it lists songs all the same.
  if (body.empty() || !IsSuccess(status)) {
    result.failure = FetchFailure::kPageNotFetched;
    result.httpStatus = IsSuccess(status) ? 0 : status;
  }
  if (body.empty()) return result;

  // A run stopped at a limit leaves no match, just like a page without the array.
  (void)matcher.Create(kMarkerPattern, TextOfUtf8Body(std::move(body)));
  // Without a match there is no song array at all: the list stays empty rather than showing one
  // song made of nothing.
  if (matcher.MatchCount() == 0) {
    if (result.failure == FetchFailure::kNone) result.failure = FetchFailure::kNoSongArray;
    return result;
  }
  const Text array = ArrayText(matcher);
  matcher = RegexMatcher();  // the page's copy in the match goes before the parse needs its memory
  // The items are counted before the parse, which an array of millions would keep busy for minutes.
  if (CountTopLevelItems(array, kMaxListedSongs) > kMaxListedSongs) {
    if (result.failure == FetchFailure::kNone) result.failure = FetchFailure::kTooManySongs;
    return result;
  }
  if (!document.Parse(array)) {
    if (result.failure == FetchFailure::kNone) result.failure = FetchFailure::kArrayNotEvaluable;
    return result;
  }
  AddSongs(window, document);
  if (window.ListCount() > 0) result = FetchResult{};
  return result;
}

}  // namespace

FetchResult FetchSongList(WindowOperations& window, const Text& playlistHost) {
  window.ClearList();
  FetchResult result;
  try {
    window.SetCaption(Control::按钮2, AnsiText(kReadyCaption));
    result = FillList(window, playlistHost);
  } catch (const std::bad_alloc&) {
    // Ends like any fetch that found nothing to list.
    window.ClearList();
    result = FetchResult{0, FetchFailure::kOutOfMemory, 0};
  }
  result.listed = window.ListCount();
  try {
    window.SetCaption(Control::标签2, AnsiText(kSongCountPrefix) + std::to_string(result.listed) +
                                          AnsiText(kSongCountSuffix));
  } catch (const std::bad_alloc&) {
    // Too little memory even for the count: the label keeps its text, and the program goes on.
  }
  return result;
}

}  // namespace velbrook
