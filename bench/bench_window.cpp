#include "bench/bench_window.h"

#include <QCoreApplication>
#include <QPushButton>
#include <QThread>
#include <QWindow>

#include <chrono>

#include "app/run_main_window.h"

namespace velbrook::bench {
namespace {

// Enough rounds for the first show, its layout and its paint to have gone through.
constexpr int kSettleRounds = 5;
// A display server maps a window within a few frames; one that takes this long is not answering.
constexpr double kExposeLimitSeconds = 10.0;
constexpr unsigned long kExposePollMs = 5;
constexpr char kTitleDomain[] = "bench.invalid";

}  // namespace

BenchWindow::BenchWindow(const Text& playlistHost, const Text& resolverHost)
    : window_(std::make_unique<MainWindow>(state_, ProgramSettings{playlistHost, resolverHost, kTitleDomain},
                                           dialogs_)) {
  StartScriptEngine();  // as the program does before it shows its window
  window_->show();
  exposed_ = WaitUntilExposed();
  Settle();
}

bool BenchWindow::WaitUntilExposed() {
  const QWindow* handle = window_->windowHandle();
  if (handle == nullptr) return false;
  const double deadline = MonotonicSeconds() + kExposeLimitSeconds;
  while (!handle->isExposed()) {
    if (MonotonicSeconds() > deadline) return false;
    QCoreApplication::processEvents();
    QThread::msleep(kExposePollMs);
  }
  // The expose event asks for the first paint; it goes through here, before any clock starts.
  window_->repaint();
  return true;
}

void BenchWindow::Settle() {
  for (int round = 0; round < kSettleRounds; ++round) QCoreApplication::processEvents();
}

double BenchWindow::ClickMs(const QString& buttonName) {
  auto* button = window_->findChild<QPushButton*>(buttonName);
  if (button == nullptr) return -1;
  const double start = MonotonicSeconds();
  button->click();
  return (MonotonicSeconds() - start) * 1000.0;
}

double MonotonicSeconds() {
  using Clock = std::chrono::steady_clock;
  return std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
}

}  // namespace velbrook::bench
