/*
 * Prepares the application, shows the main window and returns the event loop's exit code once the
 * last window closes; StartScriptEngine only builds and drops a JsonDocument.
 */
#include "app/run_main_window.h"

#include <QApplication>

#include "app/main_window.h"
#include "app/window_settings.h"
#include "json/json_document.h"

namespace velbrook {

int RunMainWindow(ProgramState& state, const ProgramSettings& settings, Dialogs& dialogs) {
  QApplication::setQuitOnLastWindowClosed(true);
  PrepareApplication();
  MainWindow window(state, settings, dialogs);
  window.show();
  return QApplication::exec();
}

void StartScriptEngine() { const JsonDocument engineStart; }

}  // namespace velbrook
