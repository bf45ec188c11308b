// velbrook_fetch_bench --host HOST:PORT --id PLAYLIST --expect SONGS
// Clicks 按钮1 of the real, shown window once and prints how long the click took until the list was
// filled, and the process's peak resident set up to then; then clicks once more and prints how long
// that second click took.
#include <QApplication>

#include <cstdio>
#include <optional>

#include "base/code_page.h"
#include "bench/bench_arguments.h"
#include "bench/bench_window.h"
#include "bench/process_memory.h"

namespace {

int Usage() {
  std::fprintf(stderr, "usage: velbrook_fetch_bench --host HOST:PORT --id PLAYLIST --expect SONGS\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace velbrook::bench;
  const std::optional<std::string> host = ArgumentAfter(argc, argv, "--host");
  const std::optional<std::string> id = ArgumentAfter(argc, argv, "--id");
  const std::optional<long long> expected = NumberAfter(argc, argv, "--expect");
  if (!host || !id || !expected) return Usage();

  QApplication application(argc, argv);
  BenchWindow window(velbrook::Utf8ToText(*host), velbrook::Utf8ToText(*host));
  if (!window.Exposed()) {
    std::fprintf(stderr, "velbrook_fetch_bench: the window was not exposed\n");
    return 1;
  }
  window.Window().SetCaption(velbrook::Control::编辑框1, *id);
  window.Settle();

  const std::optional<std::int64_t> idleKib = ResidentKib();
  const double fetchMs = window.ClickMs(QStringLiteral("按钮1"));
  const std::optional<std::int64_t> peakKib = PeakResidentKib();
  const int listed = window.Window().ListCount();
  if (fetchMs < 0 || !idleKib || !peakKib || listed != *expected) {
    std::fprintf(stderr, "velbrook_fetch_bench: %d songs listed, %lld expected\n", listed, *expected);
    return 1;
  }
  // The script engine started with the window, as in the program; a second click shows what the
  // first one still paid once (the first use of the library, the fonts and the list).
  const double againMs = window.ClickMs(QStringLiteral("按钮1"));
  PrintFigure("fetch_ms", fetchMs);
  PrintFigure("fetch_again_ms", againMs);
  PrintFigure("listed", listed);
  PrintFigure("idle_rss_kib", static_cast<double>(*idleKib));
  PrintFigure("peak_rss_kib", static_cast<double>(*peakKib));
  return 0;
}
