#pragma once

#include "base/text.h"
#include "commands/song_result.h"
#include "download/file_downloader.h"

namespace velbrook {

// Downloads `mediaUrl` with `downloader` into `targetPath` + ".part" and gives the complete file the
// name `targetPath`, never replacing an existing file; after any other ending the temporary file is
// removed. A temporary file left by an earlier run is removed first. Every received chunk reaches
// `progress`. Gives kSaved, or kFailed with the reason (and the status when the server answered one
// that does not carry the song).
SongResult SaveSong(FileDownloader& downloader, const Text& mediaUrl, const Text& targetPath,
                    const ProgressCallback& progress);

}  // namespace velbrook
