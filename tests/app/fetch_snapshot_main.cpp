// velbrook_fetch_snapshot [--songs N] [--png OUT.png] [--download] [--piece-delay MS [--hold FILE]]
// Drives the real main window (offscreen unless QT_QPA_PLATFORM names a platform) against the
// fixture services: fetches a playlist with 按钮1 and prints how long the click took. The playlist is
// the demo's sample, or N generated songs of about 1.2 kB each in the page. --png saves a picture of
// the window after the fetch; --download then runs 按钮2 into a fresh folder, with small songs, and
// prints how long the run took. --piece-delay makes the media host send each generated song in
// pieces of 1000 bytes, MS milliseconds apart, so that a run lasts long enough to watch. --hold keeps
// each such song trickling for as long as FILE does not exist (up to kHeldPieces pieces), and sends
// the rest at once after: a test that watches the run creates FILE once it has seen what it waits for.
#include <QApplication>
#include <QElapsedTimer>
#include <QPixmap>
#include <QPushButton>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>

#include "app/main_window.h"
#include "base/code_page.h"
#include "commands/program_settings.h"
#include "commands/program_state.h"
#include "tests/app/recording_dialogs.h"
#include "tests/support/encoding.h"
#include "tests/support/fixture_services.h"
#include "tests/support/response_builders.h"

namespace {

constexpr char kGeneratedPlaylistId[] = "1";
constexpr std::size_t kGeneratedPaddingBytes = 1000;
constexpr std::uint64_t kGeneratedSongBytes = 20000;
constexpr std::int64_t kFirstGeneratedId = 1800000000;
constexpr std::size_t kPacedPieceBytes = 1000;
constexpr long kMaxPieceDelayMs = 10000;
constexpr std::uint64_t kHeldPieces = 600;

struct Options {
  long songs = 0;  // 0: the sample playlist
  const char* png = nullptr;
  bool download = false;
  long pieceDelayMs = 0;  // 0: every song's body at once
  const char* hold = nullptr;
};

bool ReadOptions(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--songs") == 0 && i + 1 < argc) {
      options.songs = std::strtol(argv[++i], nullptr, 10);
      if (options.songs <= 0) return false;
    } else if (std::strcmp(argv[i], "--png") == 0 && i + 1 < argc) {
      options.png = argv[++i];
    } else if (std::strcmp(argv[i], "--download") == 0) {
      options.download = true;
    } else if (std::strcmp(argv[i], "--piece-delay") == 0 && i + 1 < argc) {
      options.pieceDelayMs = std::strtol(argv[++i], nullptr, 10);
      if (options.pieceDelayMs <= 0 || options.pieceDelayMs > kMaxPieceDelayMs) return false;
    } else if (std::strcmp(argv[i], "--hold") == 0 && i + 1 < argc) {
      options.hold = argv[++i];
    } else {
      return false;
    }
  }
  return options.hold == nullptr || options.pieceDelayMs > 0;
}

// A generated song's media: whole, paced, or held back until the hold file exists.
velbrook::test_support::Response GeneratedSong(long index, const Options& options) {
  const auto seed = static_cast<std::uint32_t>(index);
  const std::chrono::milliseconds delay(options.pieceDelayMs);
  if (options.hold != nullptr) {
    return velbrook::test_support::TrickledWhile(
        velbrook::test_support::PatternBody(kHeldPieces * kPacedPieceBytes, seed), kPacedPieceBytes, delay,
        [hold = std::string(options.hold)] {
          std::error_code error;
          return !std::filesystem::exists(hold, error);
        });
  }
  std::string body = velbrook::test_support::PatternBytes(kGeneratedSongBytes, seed);
  if (options.pieceDelayMs > 0) return velbrook::test_support::Slow(std::move(body), kPacedPieceBytes, delay);
  return velbrook::test_support::OkResponse(std::move(body));
}

void ServeGenerated(velbrook::test::FixtureServices& services, long count, const Options& options) {
  std::vector<velbrook::test::FixtureSong> songs;
  for (long i = 0; i < count; ++i) {
    const std::int64_t id = kFirstGeneratedId + i;
    songs.push_back(velbrook::test::FixtureSong::Of(id, "第" + std::to_string(i) + "首歌 🎵",
                                                    {"歌手" + std::to_string(i % 97), "合唱"}));
    if (options.download) services.ServeSong(id, GeneratedSong(i, options));
  }
  velbrook::test::PageOptions pageOptions;
  pageOptions.paddingBytesPerSong = kGeneratedPaddingBytes;
  const std::string page = velbrook::test::PlaylistPage(songs, pageOptions);
  std::printf("page: %ld songs, %zu bytes\n", count, page.size());
  services.ServePlaylist(kGeneratedPlaylistId, page);
}

double ClickMs(QPushButton* button) {
  QElapsedTimer timer;
  timer.start();
  button->click();
  return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ReadOptions(argc, argv, options)) {
    std::fprintf(stderr,
                 "usage: velbrook_fetch_snapshot [--songs N] [--png OUT.png] [--download] "
                 "[--piece-delay MS [--hold FILE]]\n");
    return 2;
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);

  velbrook::test::FixtureServices services;
  QTemporaryDir folder;
  if (!services.Started() || !folder.isValid()) {
    std::fprintf(stderr, "velbrook_fetch_snapshot: the fixture services or the folder are not there\n");
    return 1;
  }
  if (options.songs > 0) {
    ServeGenerated(services, options.songs, options);
  } else {
    velbrook::test::ServeSamplePlaylist(services);
  }

  velbrook::ProgramState state;
  velbrook::test::RecordingDialogs dialogs;
  dialogs.folderToChoose = velbrook::Utf8ToText(folder.path().toStdString());
  velbrook::MainWindow window(state, {services.PlaylistHost(), services.ResolverHost(), "example.test"},
                              dialogs);
  window.show();
  window.SetCaption(velbrook::Control::编辑框1,
                    options.songs > 0 ? kGeneratedPlaylistId : velbrook::test::kSamplePlaylistId);

  QElapsedTimer shown;
  shown.start();
  const double fetchMs = ClickMs(window.findChild<QPushButton*>(QStringLiteral("按钮1")));
  QApplication::processEvents();  // lays the list out and paints the window
  std::printf("fetch: %d songs listed in %.1f ms, shown after %.1f ms\n", window.ListCount(), fetchMs,
              static_cast<double>(shown.nsecsElapsed()) / 1e6);
  if (options.png != nullptr && !window.grab().save(QString::fromLocal8Bit(options.png), "PNG")) {
    std::fprintf(stderr, "velbrook_fetch_snapshot: cannot write %s\n", options.png);
    return 1;
  }
  if (options.download) {
    const double runMs = ClickMs(window.findChild<QPushButton*>(QStringLiteral("按钮2")));
    std::printf(
        "run: %d songs taken up in %.1f ms; %s\n", window.ListCount(), runMs,
        dialogs.messages.empty() ? "no message" : velbrook::TextToUtf8(dialogs.messages.back()).c_str());
  }
  return 0;
}
