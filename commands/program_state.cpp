/*
 * Creates the shared downloader together with the state, and destroys it first when the state
 * ends.
 */
#include "commands/program_state.h"

#include <utility>

#include "download/file_downloader.h"

namespace velbrook {

ProgramState::ProgramState(DownloaderDestroyedHook onDownloaderDestroyed)
    : globalDownloader_(std::make_unique<FileDownloader>()),
      onDownloaderDestroyed_(std::move(onDownloaderDestroyed)) {}

ProgramState::~ProgramState() {
  // Reset before the hook, so the hook runs only once the downloader is gone.
  globalDownloader_.reset();
  if (onDownloaderDestroyed_) onDownloaderDestroyed_();
}

}  // namespace velbrook
