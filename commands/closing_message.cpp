/*
 * Builds the text of the box shown at the end of a run, and the reason text for each song's
 * failure. Fixed texts come from the command texts through AnsiText, and counts go between a
 * prefix and a suffix. ClosingMessage starts with the finished text and adds each further item on
 * a new line. It adds the failed count, then up to kFailedSongsNamed failed songs with their
 * reasons and a count of the rest. Then come the members-only and skipped counts, the early end
 * with the resolver pattern and the not-tried count, and a failed playlist file.
 */
#include "commands/closing_message.h"

#include <string>

#include "commands/command_texts.h"

namespace velbrook {
namespace {

// The status is appended in decimal, so 404 adds "404".
Text WithStatus(const char* prefix, int status) { return AnsiText(prefix) + std::to_string(status); }

void AddLine(Text& message, const Text& line) {
  // The line feed comes before each line, so the message never ends with one.
  message += '\n';
  message += line;
}

// A list line keeps the control characters of its title; in the box each would break or garble it.
// No byte of a GB18030 character but a single one lies below 0x20 or is 0x7F.
Text OnOneLine(Text line) {
  for (char& c : line) {
    // Each such byte is replaced in place, so the length of the line stays the same.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  }
  return line;
}

const char* EarlyEndText(EarlyEnd end) {
  switch (end) {
    case EarlyEnd::kUnknownHost:
      return kEarlyEndUnknownHost;
    case EarlyEnd::kRefused:
      return kEarlyEndRefused;
    // kUnreachable and kNone both get the unreachable text. ClosingMessage asks only when earlyEnd
    // is not kNone.
    case EarlyEnd::kUnreachable:
    case EarlyEnd::kNone:
      break;
  }
  return kEarlyEndUnreachable;
}

}  // namespace

// Every failure has a text of its own: this file is built with -Werror=switch, so a failure added
// without one stops the build.
Text FailureText(const SongResult& result) {
  switch (result.failure) {
    case SongFailure::kNoMediaAddress:
      return AnsiText(kReasonNoMediaAddress);
    case SongFailure::kHttpStatus:
      return WithStatus(kReasonMediaStatus, result.httpStatus);
    case SongFailure::kConnection:
      return AnsiText(kReasonConnection);
    case SongFailure::kShortBody:
      return AnsiText(kReasonShortBody);
    case SongFailure::kWriteFailed:
      return AnsiText(kReasonWriteFailed);
    case SongFailure::kErrorPage:
      return AnsiText(kReasonErrorPage);
    case SongFailure::kTooLarge:
      return AnsiText(kReasonTooLarge);
    case SongFailure::kEmpty:
      return AnsiText(kReasonEmpty);
    case SongFailure::kNotMoved:
      return AnsiText(kReasonNotMoved);
    case SongFailure::kInterrupted:
      return AnsiText(kReasonInterrupted);
    case SongFailure::kResolverFailed:
      // A nonzero status means the resolver answered with a status. Zero means no answer came.
      if (result.httpStatus != 0) return WithStatus(kReasonResolverStatus, result.httpStatus);
      return AnsiText(kReasonNoResolverAnswer);
    case SongFailure::kResolverTooLarge:
      return AnsiText(kReasonResolverTooLarge);
    case SongFailure::kTagFailed:
      return AnsiText(kReasonTagFailed);
    case SongFailure::kUnusableId:
      return AnsiText(kReasonUnusableId);
    case SongFailure::kUnreadAnswer:
      return AnsiText(kReasonUnreadAnswer);
    case SongFailure::kMembersOnly:
      return AnsiText(kReasonMembersOnly);
    case SongFailure::kResolverUnknownHost:
      return AnsiText(kReasonResolverUnknownHost);
    case SongFailure::kResolverRefused:
      return AnsiText(kReasonResolverRefused);
    case SongFailure::kNotTried:
      return AnsiText(kReasonNotTried);
    // A song recorded without a failure kind gets the unknown reason.
    case SongFailure::kNone:
      return AnsiText(kReasonUnknown);
  }
  return AnsiText(kReasonUnknown);  // a value outside the enumeration
}

Text ClosingMessage(const RunSummary& summary, const std::string& resolverPattern) {
  Text message = AnsiText(kFinishedMessage);
  // The failed count line appears only when something failed.
  if (summary.failed > 0) {
    AddLine(message,
            AnsiText(kFailedCountPrefix) + std::to_string(summary.failed) + AnsiText(kFailedCountSuffix));
  }
  const Text separator = AnsiText(kFailedSongSeparator);
  int named = 0;
  for (const FailedSong& song : summary.failedSongs) {
    // The loop stops at kFailedSongsNamed songs. For example, with a limit of 10 and 12 failed
    // songs, 10 are named and more below is 2.
    if (named == kFailedSongsNamed) break;
    AddLine(message, OnOneLine(song.line) + separator + FailureText(song.result));
    ++named;
  }
  // Zero or less adds no line.
  const int more = static_cast<int>(summary.failedSongs.size()) - named;
  if (more > 0) {
    AddLine(message, AnsiText(kMoreFailedPrefix) + std::to_string(more) + AnsiText(kMoreFailedSuffix));
  }
  if (summary.membersOnly > 0) {
    AddLine(message, AnsiText(kFailedCountPrefix) + std::to_string(summary.membersOnly) +
                         AnsiText(kMembersOnlyCountSuffix));
  }
  if (summary.skipped > 0) {
    AddLine(message,
            AnsiText(kSkippedCountPrefix) + std::to_string(summary.skipped) + AnsiText(kSkippedCountSuffix));
  }
  // The not-tried count is written only with an early end, even when it is zero.
  if (summary.earlyEnd != EarlyEnd::kNone) {
    // The template is ASCII: its other characters are percent-encoded.
    AddLine(message, AnsiText(EarlyEndText(summary.earlyEnd)) + resolverPattern);
    AddLine(message,
            AnsiText(kNotTriedPrefix) + std::to_string(summary.notTried) + AnsiText(kNotTriedSuffix));
  }
  // A failed playlist file is always the last line.
  if (summary.playlistFileFailed) AddLine(message, AnsiText(kPlaylistFileFailed));
  return message;
}

}  // namespace velbrook
