#pragma once

#include <string>

#include "base/text.h"
#include "commands/run_summary.h"
#include "commands/song_result.h"

namespace velbrook {

// The most failed songs that the closing box names one by one; the rest are counted.
inline constexpr int kFailedSongsNamed = 10;

// Why a song failed, in the window's language: the command line's reasons in Chinese.
Text FailureText(const SongResult& result);

// The run's closing box: "下载完成！", then how many songs failed, each failed song's line with its
// reason (the first kFailedSongsNamed, then how many more), how many of them the service gives to
// members only, how many were there already, why the run ended early (naming `resolverPattern`, the
// resolver in use, and counting the songs not tried), and whether the playlist file could not be
// written; each on a line of its own.
Text ClosingMessage(const RunSummary& summary, const std::string& resolverPattern);

}  // namespace velbrook
