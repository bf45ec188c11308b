/*
 * Tests the program's life from three sides. The first test runs RunMainWindow with a ProgramState
 * whose callback counts its calls, and closes the shown window from a zero-delay timer. The second
 * feeds MissingDisplayReason a lookup function in place of the environment. The third starts the
 * built program as a child process with no display variables, or with one naming an unserved
 * display, and checks the exit code and the error text. RunProgramWith bounds each child run with
 * kProgramEndMs.
 */
#include <QApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTimer>

#include <gtest/gtest.h>

#include "app/display_check.h"
#include "app/main_window.h"
#include "app/run_main_window.h"
#include "commands/program_state.h"
#include "tests/app/recording_dialogs.h"

namespace velbrook::test {
namespace {

// Limit in milliseconds for each waitForFinished in RunProgramWith; a child still running at 30000
// ms is killed and counted as a failure.
constexpr int kProgramEndMs = 30000;

// Returns the first visible MainWindow among the top-level widgets, or nullptr; hidden MainWindows
// are skipped.
MainWindow* ShownMainWindow() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (auto* window = dynamic_cast<MainWindow*>(widget); window != nullptr && window->isVisible())
      return window;
  }
  return nullptr;
}

TEST(ProgramLifeTest, GlobalDownloaderOutlivesTheWindowAndIsDestroyedOnce) {
  int destroyed = 0;
  bool windowSeen = false;
  {
    // The callback only counts calls; the test expects exactly one, after the window's run has
    // ended and only once state leaves this scope.
    ProgramState state([&destroyed] { ++destroyed; });
    // Preset to 9 so that the check inside the timer, which expects 0 once the window shows,
    // proves the run reset the count.
    state.SetProcessedCount(9);
    RecordingDialogs dialogs;
    // A zero-delay timer fires only when the event loop inside RunMainWindow runs, so the window
    // is already shown by then.
    QTimer::singleShot(0, [&] {
      MainWindow* window = ShownMainWindow();
      windowSeen = window != nullptr;
      EXPECT_EQ(state.ProcessedCount(), 0);
      EXPECT_EQ(destroyed, 0);
      if (window != nullptr) {
        window->close();  // the user closes the window without using any command
      } else {
        // Without a window, quitting still ends RunMainWindow's loop so the test cannot hang;
        // windowSeen stays false and the check after the scope fails.
        QApplication::quit();
      }
    });
    EXPECT_EQ(RunMainWindow(state, ProgramSettings{"a", "b", "c"}, dialogs), 0);
    EXPECT_EQ(destroyed, 0);
  }
  EXPECT_TRUE(windowSeen);
  EXPECT_EQ(destroyed, 1);
}

TEST(ProgramLifeTest, MissingDisplayIsToldApartFromANamedOne) {
  struct Case {
    const char* display;
    const char* wayland;
    const char* platform;
    bool missing;
  };
  // Unset and empty values both count as missing; any one of the three variables with a non-empty
  // value names a display.
  const Case cases[] = {
      {nullptr, nullptr, nullptr, true},      {"", "", "", true},
      {":0", nullptr, nullptr, false},        {nullptr, "wayland-0", nullptr, false},
      {nullptr, nullptr, "offscreen", false},
  };
  for (const Case& entry : cases) {
    // The lambda answers the three variable names from the case and gives nullptr for any other
    // name, as for an unset variable.
    const auto reason = MissingDisplayReason([&entry](const char* name) -> const char* {
      if (std::string(name) == "DISPLAY") return entry.display;
      if (std::string(name) == "WAYLAND_DISPLAY") return entry.wayland;
      if (std::string(name) == "QT_QPA_PLATFORM") return entry.platform;
      return nullptr;
    });
    EXPECT_EQ(reason.has_value(), entry.missing);
  }
}

struct ProgramRun {
  QProcess::ExitStatus exitStatus;
  int exitCode;
  QString errors;
};

ProgramRun RunProgramWith(const QProcessEnvironment& environment) {
  QProcess program;
  program.setProcessEnvironment(environment);
  program.start(QStringLiteral(VELBROOK_PROGRAM_PATH), {});
  // Returns false on timeout, in which case the exit status and code below describe the killed
  // process.
  const bool ended = program.waitForFinished(kProgramEndMs);
  if (!ended) {
    program.kill();
    (void)program.waitForFinished(kProgramEndMs);  // reaps the killed process
    ADD_FAILURE() << "the program did not end by itself";
  }
  // Standard error is decoded with the local 8-bit encoding, the same one the program's messages
  // are compared in.
  return {program.exitStatus(), program.exitCode(), QString::fromLocal8Bit(program.readAllStandardError())};
}

TEST(ProgramLifeTest, WithoutADisplayTheProgramSaysSoAndExitsWithStatusOne) {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  // Removing all three variables gives the first missing case, so the program must stop before
  // trying any window system.
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) environment.remove(name);

  const ProgramRun unset = RunProgramWith(environment);
  EXPECT_EQ(unset.exitStatus, QProcess::NormalExit);
  EXPECT_EQ(unset.exitCode, 1);
  EXPECT_TRUE(unset.errors.contains(QStringLiteral("no display"))) << unset.errors.toStdString();

  // A display that nobody serves: the window system cannot be reached.
  environment.insert(QStringLiteral("DISPLAY"), QStringLiteral(":4093"));
  // This run passes the missing-display check and fails later, so it must end with its own
  // message, not the "no display" one.
  const ProgramRun unreachable = RunProgramWith(environment);
  EXPECT_EQ(unreachable.exitStatus, QProcess::NormalExit);
  EXPECT_EQ(unreachable.exitCode, 1);
  EXPECT_TRUE(unreachable.errors.contains(QStringLiteral("velbrook: cannot open a window")))
      << unreachable.errors.toStdString();
}

}  // namespace
}  // namespace velbrook::test
