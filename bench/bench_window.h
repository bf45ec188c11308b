#pragma once

#include <QString>

#include <memory>

#include "app/dialogs.h"
#include "app/main_window.h"
#include "commands/program_state.h"

namespace velbrook::bench {

// Dialogs for a benchmark: the folder browser gives a prepared folder and the message box closes at
// once, keeping what it was asked to show.
class PreparedDialogs : public Dialogs {
 public:
  Text folder;
  Text lastMessage;

  Text BrowseForFolder(const Text& /*title*/) override { return folder; }
  void ShowMessage(const Text& text) override { lastMessage = text; }
};

// The real main window, pointed at local services, shown on whatever platform Qt was started on (a
// display server, or offscreen) and waited for until the platform has exposed it and it has been
// painted, so that no clock starts while the first map and paint are still on their way. A
// QApplication must exist first.
class BenchWindow {
 public:
  BenchWindow(const Text& playlistHost, const Text& resolverHost);

  // False when the platform did not expose the window in time; figures taken then would not be the
  // ones a user sees.
  bool Exposed() const { return exposed_; }

  MainWindow& Window() { return *window_; }
  PreparedDialogs& PreparedDialogsOf() { return dialogs_; }

  // Runs the window's pending events, so that what follows starts from an idle, painted window.
  void Settle();

  // Clicks the named button and gives how long its handler ran, in milliseconds; a negative value
  // when the window has no such button.
  double ClickMs(const QString& buttonName);

 private:
  bool WaitUntilExposed();

  ProgramState state_;
  PreparedDialogs dialogs_;
  std::unique_ptr<MainWindow> window_;
  bool exposed_ = false;
};

// Seconds since an arbitrary start, from a monotonic clock.
double MonotonicSeconds();

}  // namespace velbrook::bench
