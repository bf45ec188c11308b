/*
 * Builds lyric addresses, fetches and reads one lyric answer, and caches one song's lyrics so that
 * its tag and its ".lrc" share a single fetch; WriteBeside calls Get before it reads text_.
 */
#include "commands/song_lyrics.h"

#include "commands/response_status.h"
#include "commands/utf8_body.h"
#include "web/visit_web_page.h"

namespace velbrook {

Text LyricsAddress(const LyricsSource& source, const std::string& songId) {
  if (source.urlTemplate.empty()) return HostLyricUrl(source.playlistHost, songId);
  return LyricUrlOfTemplate(source.urlTemplate, songId);
}

Lyrics FetchLyrics(const LyricsSource& source, const std::string& songId, const LyricReading& read) {
  Lyrics none;
  none.outcome = LyricsOutcome::kUnreadable;
  if (songId.empty()) return none;
  Text rawHeaders;
  BodyEnd end = BodyEnd::kNoAnswer;
  VisitOptions options;
  options.returnedHeaders = &rawHeaders;
  options.maxBodyBytes = kMaxLyricAnswerBytes;
  options.timeLimit = kLyricTimeLimit;
  options.bodyEnd = &end;
  Bytes body = VisitWebPage(LyricsAddress(source, songId), options);
  // A cut-off body or a non-success final status gives kUnreadable rather than reading a partial
  // answer.
  if (end != BodyEnd::kWhole || !IsSuccessStatus(FinalStatus(rawHeaders))) return none;
  const std::optional<LyricAnswerValues> values = read(TextOfUtf8Body(std::move(body)));
  if (!values) return none;
  return LyricsOfAnswer(*values);
}

const Text& SongLyrics::Get() {
  // Caches even an empty text, so a song without lyrics, or whose fetch failed, is never asked for
  // again.
  if (!text_) text_ = source_ == nullptr ? Text() : FetchLyrics(*source_, songId_, read_).text;
  return *text_;
}

LyricsFileOutcome SongLyrics::WriteBeside(const Text& songPath) {
  if (Get().empty()) return LyricsFileOutcome::kWritten;
  return WriteLyricsFile(LyricsFileOf(songPath), *text_);
}

}  // namespace velbrook
