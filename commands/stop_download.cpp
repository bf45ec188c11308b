/*
 * Passes the stop command on to Stop of the downloader that ProgramState shares.
 */
#include "commands/stop_download.h"

#include "commands/program_state.h"
#include "download/file_downloader.h"

namespace velbrook {

void StopDownload(ProgramState& state) { state.GlobalDownloader().Stop(); }

}  // namespace velbrook
