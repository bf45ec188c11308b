#pragma once

#include <cstdint>

#include "base/text.h"

namespace velbrook {

// Why a song of a run has no file of its own after it.
enum class SongFailure {
  kNone,
  kNoMediaAddress,       // the resolver gave no media address (none of its shapes, a null or empty "url")
  kHttpStatus,           // the media server answered a status that does not carry the whole song
  kConnection,           // no connection, or the transfer broke without a known length to fall short of
  kShortBody,            // the body ended before the length that its server announced
  kWriteFailed,          // the song's file could not be opened or written whole
  kErrorPage,            // a success answer whose body is a web page or JSON, not a song
  kTooLarge,             // the body would pass the largest file a song may become
  kEmpty,                // the answer carried no byte at all
  kNotMoved,             // the complete file could not take the song's name
  kInterrupted,          // the run was asked to stop while the song was under way
  kResolverFailed,       // no answer from the resolver, or an error status without an address
  kResolverTooLarge,     // the resolver's answer passed the size bound of one
  kTagFailed,            // the song's tag could not be written into its file
  kUnusableId,           // the song's id on the page is no whole number within 64 bits: nothing to ask for
  kUnreadAnswer,         // reading the resolver's answer failed, for another reason than a want of memory
  kMembersOnly,          // the service's own song link led to a web page: members only may play the song
  kResolverUnknownHost,  // the resolver's host name does not resolve
  kResolverRefused,      // the resolver's address is no request that can be made
  kNotTried,             // the run ended before the song, since its resolver cannot work; it was not tried
};

struct SongResult {
  enum class Kind { kSaved, kSkipped, kFailed };
  Kind kind = Kind::kFailed;
  SongFailure failure = SongFailure::kNone;
  // The media server's final status when the failure lies in its answer (kHttpStatus, kErrorPage), the
  // resolver's with kResolverFailed; 0 otherwise.
  int httpStatus = 0;
  int tries = 1;  // how many times the song was tried, retries included
};

// Follows a run song by song, for front ends that report more than the window shows. Every call
// comes on the thread of the run, from inside RunDownloads.
class RunObserver {
 public:
  virtual ~RunObserver() = default;
  virtual void SongStarted(int /*index*/, int /*count*/, const Text& /*line*/) {}
  virtual void SongProgress(int /*index*/, std::int32_t /*total*/, std::int32_t /*done*/) {}
  virtual void SongEnded(int /*index*/, const SongResult& /*result*/) {}
  // Checked before each song and after a failed one: true abandons the song under way (it ends with
  // kInterrupted) and takes up no further song.
  virtual bool ShouldStop() { return false; }
};

}  // namespace velbrook
