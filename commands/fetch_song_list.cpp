#include "commands/fetch_song_list.h"

#include <chrono>
#include <cstdint>
#include <limits>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/command_texts.h"
#include "commands/member_array.h"
#include "commands/response_status.h"
#include "commands/song_array_count.h"
#include "commands/song_array_numbers.h"
#include "commands/song_id.h"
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
// The service's public playlist interface, which answers JSON for the pages that hold no song array.
constexpr char kInterfacePath[] = "/api/playlist/detail?id=";
constexpr char kArrayOpening[] = "[{";
constexpr char kArrayClosing[] = "}]";
constexpr std::size_t kClosingTagBytes = sizeof "</textarea>" - 1;
constexpr std::size_t kArrayBracketBytes = sizeof kArrayOpening - 1 + sizeof kArrayClosing - 1;
// The most that a playlist page may hold and take: far above the service's largest pages, and
// within what a fetch can parse and list in bounded time and memory.
constexpr std::uint64_t kMaxPageBytes = std::uint64_t{256} << 20;
constexpr std::chrono::milliseconds kPageTimeLimit = std::chrono::minutes(5);
// The bounds of a song's track number and length: far beyond any real album or song, and within
// an int once in seconds.
constexpr std::size_t kMaxWholeNumberDigits = 18;
constexpr std::int64_t kMaxTrackNumber = 9999;
constexpr std::int64_t kMaxArtists = 100;
constexpr std::int64_t kMaxDurationMs = std::int64_t{1000} * 1000 * 1000 * 1000;
constexpr std::int64_t kMillisecondsPerSecond = 1000;

// The array text "[{" + the first group + "}]" of the first match. The match is exactly that text
// followed by the closing tag, so the array is cut from the match's own copy of a large page rather
// than built anew.
Text ArrayText(const RegexMatcher& matcher) {
  Text array = matcher.GetMatch(1);
  if (array.size() >= kClosingTagBytes) array.resize(array.size() - kClosingTagBytes);
  if (array.size() >= kArrayBracketBytes && array.ends_with(kArrayClosing)) return array;
  return kArrayOpening + matcher.GetSubMatch(1, 1) + kArrayClosing;
}

Text ItemPath(std::int32_t index) {
  Text path = "[";
  path += std::to_string(index);
  path += ']';
  return path;
}

// A whole number written in decimal digits alone; nullopt for anything else (a fraction, a sign,
// nothing at all) or beyond `most`.
std::optional<std::int64_t> WholeNumber(const Text& text, std::int64_t most) {
  if (text.empty() || text.size() > kMaxWholeNumberDigits) return std::nullopt;
  std::int64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value > most) return std::nullopt;
  return value;
}

SongRecord ReadRecord(const JsonDocument& document, const Text& item) {
  SongRecord record;
  // As the engine reads it; AddSongs puts the page's own digits in its place.
  const Text id = document.GetText(item + ".id");
  if (WholeNumber(id, std::numeric_limits<std::int64_t>::max())) record.id = id;
  record.title = document.GetText(item + ".name");
  // Count() takes no index path; an array's length reads as text like any member.
  const std::int64_t artists =
      WholeNumber(document.GetText(item + ".artists.length"), kMaxArtists).value_or(0);
  for (std::int32_t k = 0; k < artists; ++k) {
    Text name = document.GetText(item + ".artists" + ItemPath(k) + ".name");
    if (!name.empty()) record.artists.push_back(std::move(name));
  }
  record.album = document.GetText(item + ".album.name");
  record.pictureUrl = document.GetText(item + ".album.picUrl");
  if (const auto track = WholeNumber(document.GetText(item + ".no"), kMaxTrackNumber); track && *track > 0) {
    record.track = static_cast<int>(*track);
  }
  if (const auto milliseconds = WholeNumber(document.GetText(item + ".duration"), kMaxDurationMs)) {
    record.durationMs = *milliseconds;
    record.durationSeconds =
        static_cast<int>((*milliseconds + kMillisecondsPerSecond / 2) / kMillisecondsPerSecond);
  }
  return record;
}

// The page's own text of each item's "id" number, in item order, so that ids past 2^53, which the
// engine's numbers round, keep every digit; empty for an item whose id is no number. Should the scan
// and the parse ever disagree on the items, there are none, and the ids are read from the engine.
std::vector<std::string> SourceIds(const Text& array, std::int32_t count) {
  std::vector<std::string> ids = TopLevelNumberMembers(array, "id");
  if (count < 0 || ids.size() != static_cast<std::size_t>(count)) ids.clear();
  return ids;
}

void AddSongs(WindowOperations& window, const JsonDocument& document, SongRecords* records,
              const std::vector<std::string>& sourceIds) {
  const std::int32_t count = document.Count();
  const Text separator = " - ";
  for (std::int32_t i = 0; i < count; ++i) {
    const Text item = ItemPath(i);
    Text line = document.GetText(item + ".artists[0].name");
    line += separator;
    line += document.GetText(item + ".name");
    const auto at = static_cast<std::size_t>(i);
    const std::string* source = at < sourceIds.size() && !sourceIds[at].empty() ? &sourceIds[at] : nullptr;
    window.AddListItem(
        line, source != nullptr ? SongIdOfNumber(*source) : SongIdOfText(document.GetText(item + ".id")));
    if (records == nullptr) continue;
    records->songs.push_back(ReadRecord(document, item));
    if (source != nullptr) records->songs.back().id = *source;
  }
}

VisitOptions PageRequestOptions(Text* rawHeaders) {
  VisitOptions options;
  options.returnedHeaders = rawHeaders;
  options.maxBodyBytes = kMaxPageBytes;
  options.timeLimit = kPageTimeLimit;
  return options;
}

// The song array of the playlist's public interface on the page's host, for a page that holds none:
// the JSON answer's result.tracks, which holds the same song objects. nullopt when the interface
// gives no such array.
std::optional<Text> InterfaceSongArray(const Text& playlistHost, const Text& playlistId) {
  Text rawHeaders;
  const Bytes body =
      VisitWebPage("http://" + playlistHost + kInterfacePath + playlistId, PageRequestOptions(&rawHeaders));
  if (body.empty() || !IsSuccessStatus(FinalStatus(rawHeaders))) return std::nullopt;
  const Text answer = TextOfUtf8Body(body);
  const std::optional<std::string_view> tracks = MemberArrayText(answer, {"result", "tracks"});
  if (!tracks) return std::nullopt;
  return Text(*tracks);
}

// Lists the songs of the array text; the failure when there is nothing to list.
FetchFailure ListArray(WindowOperations& window, const Text& array, SongRecords* records) {
  // The items are counted before the parse, which an array of millions would keep busy for minutes.
  if (CountTopLevelItems(array, kMaxListedSongs) > kMaxListedSongs) return FetchFailure::kTooManySongs;
  JsonDocument document;
  if (!document.Parse(array)) return FetchFailure::kArrayNotEvaluable;
  AddSongs(window, document, records, SourceIds(array, document.Count()));
  return FetchFailure::kNone;
}

// Requests the page and fills the list; the failure when there is nothing to list.
FetchResult FillList(WindowOperations& window, const Text& playlistHost, SongRecords* records) {
  const Text playlistId = window.EditText();
  Text rawHeaders;
  Bytes body =
      VisitWebPage("http://" + playlistHost + kPlaylistPath + playlistId, PageRequestOptions(&rawHeaders));
  const int status = FinalStatus(rawHeaders);
  FetchResult result;
  // A page that answers an error is reported as such unless it lists songs all the same.
  if (body.empty() || !IsSuccessStatus(status)) {
    result.failure = FetchFailure::kPageNotFetched;
    result.httpStatus = IsSuccessStatus(status) ? 0 : status;
  }
  if (body.empty()) return result;

  Text array;
  {
    RegexMatcher matcher;
    // A run stopped at a limit leaves no match, just like a page without the array.
    (void)matcher.Create(kMarkerPattern, TextOfUtf8Body(std::move(body)));
    // The page's copy in the match goes before the parse needs its memory.
    if (matcher.MatchCount() > 0) array = ArrayText(matcher);
  }
  // Without a match there is no song array at all: the list stays empty rather than showing one
  // song made of nothing. A page that answered without one leaves the interface to list the songs.
  if (array.empty()) {
    if (result.failure != FetchFailure::kNone) return result;
    std::optional<Text> tracks = InterfaceSongArray(playlistHost, playlistId);
    if (!tracks) {
      result.failure = FetchFailure::kNoSongArray;
      return result;
    }
    array = std::move(*tracks);
  }
  const FetchFailure listed = ListArray(window, array, records);
  if (result.failure == FetchFailure::kNone) result.failure = listed;
  if (window.ListCount() > 0) result = FetchResult{};
  return result;
}

}  // namespace

FetchResult FetchSongList(WindowOperations& window, const Text& playlistHost, SongRecords* records) {
  window.ClearList();
  if (records != nullptr) *records = SongRecords{window.EditText(), {}};
  FetchResult result;
  try {
    window.SetCaption(Control::按钮2, AnsiText(kReadyCaption));
    result = FillList(window, playlistHost, records);
  } catch (const std::bad_alloc&) {
    // Ends like any fetch that found nothing to list.
    window.ClearList();
    if (records != nullptr) records->songs.clear();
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
